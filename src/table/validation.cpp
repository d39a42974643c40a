// Cell and column validation: whether values and formulas suit their columns, whether a
// column's values are unique, whether custom members get file names of their own, and the
// repair of a column whose cells no longer fit its data type.
#include <partfam/family.h>
#include <partfam/table.h>
#include <partfam/util.h>

#include <limits>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace partfam {

namespace {

using Result = CTableEvaluator::EvaluateResult;

constexpr double kIntegerTolerance = 1e-5;

bool IsNumericType(DataTypes::ColumnDataType type)
{
    return type == DataTypes::DataTypeReal || type == DataTypes::DataTypeInteger;
}

const wchar_t* UnitOrUnitless(const CString& unit)
{
    return unit.IsEmpty() ? L"ul" : unit.GetString();
}

bool Succeeded(Result result)
{
    return result == CTableEvaluator::EvalOk || result == CTableEvaluator::EvalUnitlessWarning;
}

// Whether the host gives the expression a value of another kind than unit's (status above
// zero). The evaluator reads such a value as EvalTypeMismatch, so a check that let it pass
// would accept what no read can use. false without a host or when the host cannot evaluate it.
bool OfAnotherKind(IEvaluatorProvider* provider, const wchar_t* expression, const CString& unit)
{
    if (provider == nullptr) return false;
    try {
        double number = 0.0;
        return provider->EvaluateExpression(expression, UnitOrUnitless(unit), number) > 0;
    } catch (...) {
        return false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Cells and formulas

bool CEncapFamilyTable::IsCellValueValid(const wchar_t* rowId, const wchar_t* columnId, CString& value) const
{
    const CEncapFamilyColumn* column = GetFamilyColumnByID(columnId);
    if (column == nullptr) return false;
    switch (column->GetDataType()) {
        case DataTypes::DataTypeString:
            return true;
        case DataTypes::DataTypeBoolean:
            return CStringUtil::IsLogicalValue(value);
        case DataTypes::DataTypeReal:
        case DataTypes::DataTypeInteger:
            break;
        default:
            return false;
    }

    const CString& unit = column->GetUnitType();
    double number = CStringUtil::ToDouble(value);
    if (!CStringUtil::IsNumericValue(value)) {
        if (OfAnotherKind(m_family != nullptr ? m_family->GetEvaluatorProvider() : nullptr, value, unit)) return false;
        if (!GetValueFromExpression(value, unit, number)) return false;
        value = FormatGeneral(number, 8);
    }

    if (!column->IsCustom()) {
        return column->GetDataType() == DataTypes::DataTypeReal ||
               CStringUtil::IsIntegerValue(number, kIntegerTolerance);
    }

    CString formula;
    column->GetFormula(formula);
    const CRangeParser range(formula);
    // A bound the evaluator cannot give is no bound.
    auto evaluated = [&](const CString& part) {
        CString text;
        if (!part.IsEmpty()) {
            m_evaluator->EvaluateText(part, DataTypes::FormulaNormal, DataTypes::DataTypeReal, rowId, unit, text);
        }
        return text;
    };
    const CString minimum = evaluated(range.getMin());
    const CString maximum = evaluated(range.getMax());
    const double low = minimum.IsEmpty() ? -std::numeric_limits<double>::infinity() : CStringUtil::ToDouble(minimum);
    const double high = maximum.IsEmpty() ? std::numeric_limits<double>::infinity() : CStringUtil::ToDouble(maximum);
    if (number < low || number > high) return false;
    if (!range.hasStep() || minimum.IsEmpty()) return true;
    // A step that cannot be evaluated counts as 0, on which no value lies.
    const double step = CStringUtil::ToDouble(evaluated(range.getStep()));
    return CStringUtil::IsIntegerValue((number - low) / step, kIntegerTolerance);
}

CTableEvaluator::EvaluateResult CEncapFamilyTable::IsFormulaValid(const wchar_t* columnId, const wchar_t* formula)
{
    CEncapFamilyColumn* column = GetFamilyColumnByID(columnId);
    if (column == nullptr) return CTableEvaluator::EvalUnknownColumn;
    const CString text(formula);
    const CString noLanguage;

    if (!column->IsCustom()) {
        // The check refuses a formula every read of which gives a value of another kind.
        return column->ValidateNormalFormula(text, noLanguage);
    }

    if (!IsNumericType(column->GetDataType())) return CTableEvaluator::EvalTypeMismatch;
    if (!CRangeParser::IsRange(text)) return CTableEvaluator::EvalRangeError;
    const CRangeParser range(text);
    for (const CString& part : {range.getMin(), range.getMax(), range.getStep(), range.getDefault()}) {
        if (part.IsEmpty()) continue;
        if (column->ValidateNormalFormula(part, noLanguage) != CTableEvaluator::EvalOk) return CTableEvaluator::EvalRangeError;
    }
    return CTableEvaluator::EvalOk;
}

int CEncapFamilyTable::CheckRangeColumnData(const wchar_t* columnId, const wchar_t* /*formula*/)
{
    CEncapFamilyColumn* column = GetFamilyColumnByID(columnId);
    if (column == nullptr) return 0;
    CString language;
    GetActualLanguage(language);
    for (size_t index = 0; index < m_rowIds.size(); ++index) {
        CString value;
        column->GetValue(m_rowIds[index], language, value);
        if (!IsCellValueValid(m_rowIds[index], column->GetColumnID(), value)) return static_cast<int>(index);
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Unique values

bool CEncapFamilyColumn::HasUniqueValues(CTableEvaluator::EvaluateResult& out)
{
    if (m_table == nullptr) {
        out = CTableEvaluator::EvalNoValue;
        return false;
    }
    const bool ignoreCase = m_columnType == kFileNameColumn;
    const CString language = ActualLanguage();
    const std::vector<CString>& rowIds = m_table->GetAllRowIDs();
    std::unordered_set<std::wstring> seen;
    seen.reserve(rowIds.size());
    out = CTableEvaluator::EvalOk;
    for (const CString& rowId : rowIds) {
        CString value;
        out = GetValue(rowId, language, value);
        if (out != CTableEvaluator::EvalOk) return false;
        if (!seen.insert(ignoreCase ? LowerCased(value).str() : value.str()).second) return false;
    }
    return true;
}

bool CEncapFamilyTable::HasColumnUniqueValues(const wchar_t* columnId, CTableEvaluator::EvaluateResult& out)
{
    CEncapFamilyColumn* column = GetFamilyColumnByID(columnId);
    if (column == nullptr) {
        out = CTableEvaluator::EvalUnknownColumn;
        return false;
    }
    return column->HasUniqueValues(out);
}

// ---------------------------------------------------------------------------------------------
// Formulas, overrides and custom columns

bool CEncapFamilyTable::isCellOverride(const CString& rowId, const CString& columnId)
{
    const CEncapFamilyColumn* column = GetFamilyColumnByID(columnId);
    const CEncapFamilyRow* row = GetFamilyRowByID(rowId);
    return column != nullptr && row != nullptr && column->IsExpressionColumn() &&
           row->HasRawValue(column->GetColumnID());
}

bool CEncapFamilyTable::hasColumnExpression(CString& columnId)
{
    const CEncapFamilyColumn* column = GetFamilyColumnByID(columnId);
    return column != nullptr && column->IsExpressionColumn();
}

bool CEncapFamilyTable::HasCustomColumns()
{
    for (const CString& columnId : m_columnIds) {
        const CEncapFamilyColumn* column = GetFamilyColumnByID(columnId);
        if (column != nullptr && column->IsCustom()) return true;
    }
    return false;
}

bool CEncapFamilyTable::FileNameOfCustomPartIsUnique(std::vector<CString>& titles)
{
    titles.clear();
    CEncapFamilyColumn* fileName = GetFamilyColumnByType(CEncapFamilyColumn::kFileNameColumn);
    if (fileName == nullptr) return false;

    std::vector<CEncapFamilyColumn*> custom;
    for (const CString& columnId : m_columnIds) {
        CEncapFamilyColumn* column = GetFamilyColumnByID(columnId);
        if (column == nullptr || !column->IsCustom()) continue;
        custom.push_back(column);
        CString title;
        column->GetTitle(title);
        titles.push_back(title);
    }
    // Without a formula, or with rows naming their own files, the file name does not follow
    // the custom values at all.
    if (!fileName->IsExpressionColumn()) return false;
    for (const CString& rowId : m_rowIds) {
        if (isCellOverride(rowId, fileName->GetColumnID())) return false;
    }

    titles.clear();
    CString formula;
    fileName->GetFormula(formula);
    std::set<CEncapFamilyColumn*> referenced;
    if (m_evaluator->CollectAllReferencedColumns(formula, referenced) != CTableEvaluator::EvalOk) return false;
    for (CEncapFamilyColumn* column : custom) {
        if (referenced.count(column) != 0) continue;
        CString title;
        column->GetTitle(title);
        titles.push_back(title);
    }
    return titles.empty();
}

// ---------------------------------------------------------------------------------------------
// Repair

void CEncapFamilyTable::ValidateAndRepairColumnData(CEncapFamilyColumn* column)
{
    if (column == nullptr || column->GetTable() != this) return;
    column->InvalidateCache(CString(), CString());
    CString language;
    GetActualLanguage(language);
    const CString columnId = column->GetColumnID();
    const bool localized = column->IsLocalized();
    // A copy: the list must not depend on what the reads and deletions do.
    const std::vector<CString> rowIds = m_rowIds;
    for (const CString& rowId : rowIds) {
        CEncapFamilyRow* row = GetFamilyRowByID(rowId);
        if (row == nullptr) continue;
        CString value;
        if (column->GetValue(rowId, language, value) != CTableEvaluator::EvalTypeMismatch) continue;

        // The text the read evaluated when it is the row's own, as the evaluator picks it.
        CString text;
        bool own = localized && GetLocalizedCellValue(rowId, columnId, language, text) == 0;
        if (!own) own = GetRawValue(rowId, columnId, text) == 0;
        CString hostValue;
        if (!own || (column->IsCustom() && GetRangeColumnValue(columnId, hostValue))) continue;
        // A mismatch taken on from a referenced column is that column's fault, not the cell's.
        std::vector<FormulaToken> tokens;
        bool inherited = false;
        if (m_evaluator->TokenizeFormula(text, tokens) == 0) {
            for (const FormulaToken& token : tokens) {
                if (!token.isColumnReference) continue;
                CString referenced;
                if (!Succeeded(GetValue(rowId, token.text, language, referenced))) {
                    inherited = true;
                    break;
                }
            }
        }
        if (!inherited) row->DeleteCellsColumnValues(columnId, true);
    }
}

}  // namespace partfam
