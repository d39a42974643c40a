// Column formulas: checking, storing and clearing the "ColumnwideValue" of a column, which
// columns' changes renew the members' revisions, and the rows whose own cells override the
// formula.
#include "eval/formula.h"

#include <partfam/family.h>
#include <partfam/table.h>
#include <partfam/util.h>

#include <vector>

namespace partfam {

namespace {

// Calls visit with the "Row" element of each "Cell" of a "Row" under "Rows" whose "ColumnId" is
// exactly columnId, in document order, while visit returns true. Walked in C++ so that the id
// is compared as a value: an id holding quotes or brackets matches only itself.
template <typename Visit>
void ForEachOverride(const XMLNode& tableNode, const CString& columnId, Visit visit)
{
    CString id;
    tableNode.ForEachChild(L"Rows", [&](const XMLNode& rows) {
        return rows.ForEachChild(L"Row", [&](const XMLNode& row) {
            return row.ForEachChild(L"Cell", [&](const XMLNode& cell) {
                return !(cell.GetProperty(L"ColumnId", id) && id == columnId) || visit(row);
            });
        });
    });
}

}  // namespace

CTableEvaluator::EvaluateResult CEncapFamilyColumn::SetFormula(const wchar_t* formula)
{
    return SetFormula(formula, ActualLanguage());
}

CTableEvaluator::EvaluateResult CEncapFamilyColumn::SetFormula(const wchar_t* formula, const wchar_t* language)
{
    if (m_table == nullptr) return CTableEvaluator::EvalNoValue;
    // Without a language nothing would reach the localized strings, and a localized column would
    // go on reading its old formula there.
    CString lang(language);
    if (lang.IsEmpty()) lang = ActualLanguage();
    const CString text(formula);

    CString old;
    GetFormula(old, lang);
    if (old == text) return CTableEvaluator::EvalOk;

    const CTableEvaluator::EvaluateResult result = ValidateFormulaBeforeSet(text, lang);
    if (result != CTableEvaluator::EvalOk) return result;

    CString stored = text;
    if (m_dataType == DataTypes::DataTypeReal) {
        CStringUtil::ReplaceDecimalPointOfColumnExpression(stored, true);
        // A comma may separate a function's arguments, as in max({A},{B}): a text that the
        // replacement breaks is kept as it was checked.
        const DataTypes::ColumnFormulaType kind = m_custom ? DataTypes::FormulaRange : DataTypes::FormulaNormal;
        if (stored != text &&
            m_table->CheckFormulaSyntax(stored, kind, m_dataType, m_unitType) != CTableEvaluator::EvalOk) {
            stored = text;
        }
    }
    WriteFormula(stored);

    // The formula now applies to every member.
    if (old.IsEmpty()) {
        for (const CString& rowId : m_table->GetAllRowIDs()) {
            CEncapFamilyRow* row = m_table->GetFamilyRowByID(rowId);
            if (row != nullptr) row->DeleteCellsColumnValues(m_columnId, false);
        }
    }
    if (ChangeInColumnCausesRefresh()) m_table->BumpAllMemberRevisions(nullptr);
    CEncapFamily* family = m_table->GetFamily();
    if (family != nullptr && IsLocalized()) {
        family->SetLocalizedColumnPropertyValue(L"ColumnwideValue", m_columnId, lang, text);
    }
    InvalidateCache(CString(), CString());
    return CTableEvaluator::EvalOk;
}

CTableEvaluator::EvaluateResult CEncapFamilyColumn::SetEmptyFormula()
{
    SetIsCustom(false);
    CString current;
    GetFormula(current);
    if (current.IsEmpty()) return CTableEvaluator::EvalOk;

    WriteFormula(CString());
    // The references of the cleared formula go, or a later formula that refers back to this
    // column would be refused as circular. A localized formula still read keeps its own.
    if (m_table != nullptr) {
        CString remaining;
        GetFormula(remaining);
        m_table->UpdateColumnsDependency(this, remaining);
    }
    if (m_table != nullptr && ChangeInColumnCausesRefresh()) m_table->BumpAllMemberRevisions(nullptr);
    InvalidateCache(CString(), CString());
    return CTableEvaluator::EvalOk;
}

CTableEvaluator::EvaluateResult CEncapFamilyColumn::ValidateNormalFormula(const wchar_t* formula,
                                                                          const CString& /*language*/)
{
    return ValidateFormula(formula, DataTypes::FormulaNormal, false);
}

CTableEvaluator::EvaluateResult CEncapFamilyColumn::ValidateFormulaBeforeSet(const wchar_t* formula,
                                                                             const CString& /*language*/)
{
    return ValidateFormula(formula, m_custom ? DataTypes::FormulaRange : DataTypes::FormulaNormal, true);
}

CTableEvaluator::EvaluateResult CEncapFamilyColumn::ValidateFormula(const wchar_t* formula,
                                                                    DataTypes::ColumnFormulaType kind,
                                                                    bool keepReferences)
{
    if (m_table == nullptr) return CTableEvaluator::EvalNoValue;
    const wchar_t* text = formula != nullptr ? formula : L"";
    CTableEvaluator::EvaluateResult result = m_table->CheckFormulaSyntax(text, kind, m_dataType, m_unitType);
    if (result != CTableEvaluator::EvalOk) return result;

    // The sets are put back as they are now rather than from the current formula: that formula
    // may no longer be readable (it names a deleted column), or the sets may hold references of
    // a formula read in another language.
    std::set<CEncapFamilyColumn*> columns;
    std::vector<CEncapFamilyColumn*> referenced;
    for (CEncapFamilyColumn* column : m_table->GetAllColumns(columns)) {
        if (column->IsReferencedDirectlyBy(this)) referenced.push_back(column);
    }

    result = m_table->UpdateColumnsDependency(this, text);
    if (result == CTableEvaluator::EvalOk) result = CheckCircularDependency(nullptr);
    if (result != CTableEvaluator::EvalOk || !keepReferences) {
        m_table->RemoveColumnDependencies(this);
        for (CEncapFamilyColumn* column : referenced) column->AddDependentColumn(this);
    }
    return result;
}

void CEncapFamilyColumn::WriteFormula(const CString& formula)
{
    m_formula = formula;
    m_parsedFormula = std::make_unique<ParsedFormula>(m_formula.str());
    m_columnNode.SetProperty(L"ColumnwideValue", m_formula.GetString());
}

bool CEncapFamilyColumn::ChangeInColumnCausesRefresh()
{
    if (m_custom) return false;
    // Each column once, so that the walk ends on formulas stored in a circle.
    std::set<const CEncapFamilyColumn*> seen{this};
    std::vector<const CEncapFamilyColumn*> pending{this};
    while (!pending.empty()) {
        const CEncapFamilyColumn* column = pending.back();
        pending.pop_back();
        // A custom column ends its chain.
        if (column->m_custom) continue;
        if (column->m_geometry || column->m_vemoProperty) return true;
        for (const CEncapFamilyColumn* dependant : column->m_dependants) {
            if (seen.insert(dependant).second) pending.push_back(dependant);
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Overrides

bool CEncapFamilyColumn::HasExpressionColumnOverrides() const
{
    if (m_table == nullptr || !IsExpressionColumn()) return false;
    bool found = false;
    ForEachOverride(m_table->m_tableNode, m_columnId, [&](const XMLNode&) {
        found = true;
        return false;
    });
    return found;
}

bool CEncapFamilyColumn::GetExpressionColumnOverrides(std::vector<CString>& rowIds) const
{
    return m_table != nullptr && IsExpressionColumn() && GetOverrideRowIds(rowIds);
}

bool CEncapFamilyColumn::GetOverrideRowIds(std::vector<CString>& rowIds) const
{
    if (m_table == nullptr) return false;
    bool found = false;
    CString rowId;
    ForEachOverride(m_table->m_tableNode, m_columnId, [&](const XMLNode& row) {
        found = true;
        if (row.GetProperty(L"RowId", rowId)) rowIds.push_back(rowId);
        return true;
    });
    return found;
}

void CEncapFamilyColumn::GetAllUniqueRawValues(std::set<CString>& texts) const
{
    texts.clear();
    CString formula;
    GetFormula(formula);
    if (!formula.IsEmpty()) texts.insert(formula);
    std::vector<CString> rowIds;
    if (!GetOverrideRowIds(rowIds)) return;
    for (const CString& rowId : rowIds) {
        CString raw;
        if (m_table->GetRawValue(rowId, m_columnId, raw) == 0 && !raw.IsEmpty()) texts.insert(raw);
    }
}

}  // namespace partfam
