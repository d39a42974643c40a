// The table evaluator: formula texts, cell evaluation, free expressions and formula checks.
#include "eval/circular_dependency_checker.h"

#include <partfam/eval.h>
#include <partfam/family.h>
#include <partfam/table.h>
#include <partfam/util.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace partfam {

namespace {

using DataType = DataTypes::ColumnDataType;

bool IsNumericType(DataType type)
{
    return type == DataTypes::DataTypeReal || type == DataTypes::DataTypeInteger;
}

CString OrUnitless(const wchar_t* unit)
{
    return (unit == nullptr || *unit == 0) ? CString(L"ul") : CString(unit);
}

// The value a range text stands for: its default, else its minimum.
CString RangeValue(const CString& text)
{
    const CRangeParser range(text);
    return range.hasDefault() ? range.getDefault() : range.getMin();
}

// A string value being built, with a mark per character that came from a referenced value or
// the host: those characters are data, never quotes or '&' of the formula.
struct PieceText {
    PieceText(bool marked, std::wstring& text, std::vector<bool>& fromValue)
        : marked(marked), text(text), fromValue(fromValue)
    {
    }

    void Append(const CString& piece, bool value)
    {
        text += piece.str();
        if (marked) fromValue.resize(text.size(), value);
    }
    void Append(const wchar_t* piece, bool value)
    {
        text += piece;
        if (marked) fromValue.resize(text.size(), value);
    }

    // Only string values are joined; the marks of other values are not kept.
    bool marked;
    std::wstring& text;
    std::vector<bool>& fromValue;
};

// A text that reads back as the same number, on the stack: the texts handed to the host between
// its own calls are intermediates, not values shown, so every digit is kept ("%.17g").
class RoundTripText {
public:
    explicit RoundTripText(double value) { FormatExact(value, m_text); }
    const wchar_t* c_str() const { return m_text; }

private:
    wchar_t m_text[kRoundTripChars];
};

// Values may be cached with the user's decimal comma; the host reads C conventions.
void AppendForHost(const CString& value, std::wstring& out)
{
    const size_t start = out.size();
    out += value.str();
    for (size_t i = out.find(L',', start); i != std::wstring::npos; i = out.find(L',', i + 1)) out[i] = L'.';
}

// ConcatenateText over a text whose characters may be marked as data (fromValue null: none).
CString JoinPieces(const std::wstring& text, const std::vector<bool>* fromValue)
{
    auto isSyntax = [&](size_t i) { return fromValue == nullptr || !(*fromValue)[i]; };

    std::vector<std::pair<size_t, size_t>> pieces;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!isSyntax(i)) continue;
        if (text[i] == L'"') {
            quoted = !quoted;
        } else if (text[i] == L'&' && !quoted) {
            if (i > start) pieces.emplace_back(start, i);
            start = i + 1;
        }
    }
    if (start < text.size()) pieces.emplace_back(start, text.size());
    if (pieces.empty() || pieces.front().second == text.size()) return CString(text);

    std::wstring joined;
    joined.reserve(text.size());
    for (auto [begin, end] : pieces) {
        while (begin < end && IsSpaceChar(text[begin])) ++begin;
        while (end > begin && IsSpaceChar(text[end - 1])) --end;
        for (size_t i = begin; i < end; ++i) {
            if (text[i] == L'"' && isSyntax(i)) {
                if (i + 1 < end && text[i + 1] == L'"' && isSyntax(i + 1)) {
                    joined += L'"';
                    ++i;
                }
                continue;
            }
            joined += text[i];
        }
    }
    return CString(std::move(joined));
}

}  // namespace

struct CTableEvaluator::Scratch {
    // The ids of a cell read through EvaluateColumnCell.
    CString rowId;
    CString language;
    CString text;
    std::wstring withUnits;
    std::vector<bool> fromValue;
    // The ranges of withUnits that the unitless text leaves out: units, material names and
    // references that are not numbers.
    std::vector<std::pair<size_t, size_t>> unitsOnly;
    std::wstring unitless;
    CString referencedValue;
    CString baseUnit;
};

CTableEvaluator::CTableEvaluator(CEncapFamilyTable* table) : m_table(table)
{
    if (m_table != nullptr && m_table->GetFamily() != nullptr) {
        m_provider = m_table->GetFamily()->GetEvaluatorProvider();
    }
}

CTableEvaluator::~CTableEvaluator() = default;

// ---------------------------------------------------------------------------------------------
// Formula texts

int CTableEvaluator::TokenizeFormula(const CString& text, std::vector<FormulaToken>& tokens)
{
    std::vector<FormulaToken> scratch;
    const std::vector<FormulaToken>* found = Tokens(text, scratch);
    tokens.clear();
    if (found == nullptr) return 1;
    tokens = *found;
    return 0;
}

const std::vector<FormulaToken>* CTableEvaluator::Tokens(const CString& text, std::vector<FormulaToken>& scratch)
{
    scratch.clear();
    if (text.str().find(L'{') == std::wstring::npos) {
        scratch.push_back(FormulaToken{false, text});
        return &scratch;
    }
    const CachedFormula* formula = Formula(text);
    return formula != nullptr ? &formula->tokens : nullptr;
}

CTableEvaluator::CachedFormula* CTableEvaluator::Formula(const CString& text)
{
    // Entries are never removed, and the map keeps them in place while later texts are added,
    // so a caller may hold one across nested evaluations.
    auto cached = m_tokenCache.find(text);
    if (cached != m_tokenCache.end()) return &cached->second;

    const std::wstring& s = text.str();
    std::vector<FormulaToken> tokens;
    size_t pos = 0;
    for (size_t open = s.find(L'{'); open != std::wstring::npos; open = s.find(L'{', pos)) {
        if (open > pos) {
            std::wstring literal = s.substr(pos, open - pos);
            if (literal.find(L'}') != std::wstring::npos) return nullptr;
            tokens.push_back(FormulaToken{false, CString(std::move(literal))});
        }
        const size_t close = s.find(L'}', open + 1);
        if (close == std::wstring::npos) return nullptr;
        CString id(s.substr(open + 1, close - open - 1));
        id.Trim();
        tokens.push_back(FormulaToken{true, std::move(id)});
        pos = close + 1;
    }
    if (pos < s.size()) {
        std::wstring rest = s.substr(pos);
        if (rest.find(L'}') != std::wstring::npos) return nullptr;
        tokens.push_back(FormulaToken{false, CString(std::move(rest))});
    }
    CachedFormula& formula = m_tokenCache[text];
    formula.tokens = std::move(tokens);
    return &formula;
}

CTableEvaluator::CachedFormula* CTableEvaluator::ColumnFormula(const CString& text)
{
    const uint64_t mixed = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&text)) * 0x9E3779B97F4A7C15ull;
    FormulaMemo& memo = m_formulaMemo[static_cast<size_t>(mixed >> 58)];
    if (memo.source == &text && memo.formula != nullptr && memo.text == text) return memo.formula;
    CachedFormula* formula = Formula(text);
    memo.source = &text;
    memo.text = text;
    memo.formula = formula;
    return formula;
}

void CTableEvaluator::ResolveColumns(CachedFormula& formula) const
{
    const uint64_t revision = m_table->GetColumnsRevision();
    if (formula.resolved && formula.columnsRevision == revision) return;
    formula.columns.assign(formula.tokens.size(), nullptr);
    for (size_t i = 0; i < formula.tokens.size(); ++i) {
        const FormulaToken& token = formula.tokens[i];
        if (token.isColumnReference) formula.columns[i] = m_table->GetFamilyColumnByID(token.text);
    }
    formula.columnsRevision = revision;
    formula.resolved = true;
}

CTableEvaluator::Scratch& CTableEvaluator::ScratchAt(size_t depth)
{
    // Held through unique_ptr: an evaluation keeps its buffers while nested ones add more.
    while (m_scratch.size() <= depth) m_scratch.push_back(std::make_unique<Scratch>());
    return *m_scratch[depth];
}

CString CTableEvaluator::UnquoteText(const CString& text)
{
    const std::wstring& s = text.str();
    std::wstring out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != L'"') {
            out += s[i];
        } else if (i + 1 < s.size() && s[i + 1] == L'"') {
            out += L'"';
            ++i;
        }
    }
    return CString(std::move(out));
}

CString CTableEvaluator::ConcatenateText(const CString& text)
{
    return JoinPieces(text.str(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Helpers

CString CTableEvaluator::ForHost(const CString& value)
{
    CString number;
    AppendForHost(value, number.str());
    return number;
}

void CTableEvaluator::LocalizeSeparator(CString& text) const
{
    if (m_table == nullptr || !m_table->LocalizeDecimalSeparator()) return;
    const wchar_t separator = m_table->GetDecimalSeparator();
    if (separator != 0 && separator != L'.') text.Replace(L'.', separator);
}

bool CTableEvaluator::LocalizedNumber(const CString& literal, CString& out) const
{
    if (m_table == nullptr || !m_table->LocalizeDecimalSeparator() || !CStringUtil::IsNumericValue(literal)) {
        return false;
    }
    wchar_t separator = m_table->GetDecimalSeparator();
    if (separator == 0) separator = L'.';
    out = literal;
    if (out.Find(L'.') >= 0) {
        out.Replace(L'.', separator);
    } else {
        out.Replace(L',', separator);
    }
    return true;
}

CString CTableEvaluator::MaterialName(const CString& key) const
{
    if (m_provider == nullptr) return key;
    CString name;
    m_provider->GetMaterialName(key, name);
    return name;
}

// ---------------------------------------------------------------------------------------------
// Cells

CTableEvaluator::EvaluateResult CTableEvaluator::EvaluateCell(const CString& rowId, const CString& columnId,
                                                              const CString& language)
{
    return EvaluateCell(rowId, columnId, language, nullptr);
}

CTableEvaluator::EvaluateResult CTableEvaluator::EvaluateCell(const CString& rowId, const CString& columnId,
                                                              const CString& language, CString* valueOut)
{
    CEncapFamilyColumn* column = m_table != nullptr ? m_table->GetFamilyColumnByID(columnId) : nullptr;
    if (column == nullptr) return EvalNoValue;
    return EvaluateCellOf(column, rowId, language, valueOut);
}

CTableEvaluator::EvaluateResult CTableEvaluator::EvaluateColumnCell(CEncapFamilyColumn* column, const wchar_t* rowId,
                                                                    const wchar_t* language, CString* valueOut,
                                                                    const RowCache* rowCache)
{
    if (column == nullptr || m_table == nullptr || column->GetTable() != m_table) return EvalNoValue;
    // The buffers of the depth this evaluation will take: its guard holds them by reference.
    Scratch& scratch = ScratchAt(m_inProgress.size() + 1);
    scratch.rowId.str().assign(rowId != nullptr ? rowId : L"");
    if (language == nullptr || *language == 0) {
        scratch.language.Empty();
    } else {
        scratch.language.str().assign(language);
    }
    return EvaluateCellOf(column, scratch.rowId, scratch.language, valueOut, rowCache);
}

CTableEvaluator::EvaluateResult CTableEvaluator::EvaluateCellOf(CEncapFamilyColumn* column, const CString& rowId,
                                                                const CString& language, CString* valueOut,
                                                                const RowCache* foundRowCache)
{
    // The column's own id: a reference written in another letter case is the same cell.
    const CString& id = column->GetColumnID();
    CCircularDependencyChecker guard(rowId, id, &m_inProgress);
    if (guard.IsCircular()) return EvalCircularReference;
    const size_t depth = m_inProgress.size();
    if (depth > kMaxEvaluationDepth) return EvalExpressionError;
    Scratch& scratch = ScratchAt(depth);

    // The cell's text; a column-wide formula that is not localized is read where the column
    // keeps it, without a copy.
    CString& text = scratch.text;
    const CString* source = &text;
    text.Empty();
    long missing = 1;
    const bool localized = column->IsLocalized();
    if (localized) missing = m_table->GetLocalizedCellValue(rowId, id, language, text);
    if (missing != 0) missing = m_table->GetRawValue(rowId, id, text);
    if (missing != 0 && localized) missing = m_table->GetLocalizedFormula(id, language, text);
    if (missing != 0) {
        text.Empty();
        if (!localized && m_table->GetFamily() != nullptr) {
            source = &column->m_formula;
        } else {
            column->GetFormula(text, language);
        }
    }

    const CString& columnUnit = column->GetUnitType();
    const wchar_t* unit = columnUnit.IsEmpty() ? L"ul" : columnUnit.GetString();
    const DataType dataType = column->GetDataType();

    if (column->IsCustom()) {
        CString hostValue;
        if (m_table->GetRangeColumnValue(id, hostValue)) {
            text = hostValue;
        } else if (source != &text) {
            text = *source;
        }
        source = &text;
        if (CRangeParser::IsRange(text)) text = RangeValue(text);
    }

    // A text without '{' is one literal; the others are remembered with their columns.
    CachedFormula* formula = nullptr;
    if (source->str().find(L'{') != std::wstring::npos) {
        formula = source != &text ? ColumnFormula(*source) : Formula(*source);
        if (formula == nullptr) return EvalSyntaxError;
        ResolveColumns(*formula);
    }

    // The row's cache, looked up once for the cell's reads and its write; null until the row
    // has one. A reference evaluated on the way may make it: it is then looked up again.
    CValueCacheManager* const manager = column->m_cacheManager;
    CValueCacheLoc* rowCache = foundRowCache != nullptr ? foundRowCache->cache : nullptr;
    bool rowCacheFound = foundRowCache != nullptr;
    auto cacheOfRow = [&]() {
        if (!rowCacheFound && manager != nullptr) {
            rowCache = manager->FindRowCache(rowId);
            rowCacheFound = true;
        }
        return rowCache;
    };
    // Copied into the caller's buffer, which keeps its room for the next value; the cache
    // takes the text itself.
    auto store = [&](CString value) {
        if (valueOut != nullptr) *valueOut = value;
        if (CValueCacheLoc* cache = cacheOfRow()) {
            cache->Set(column->m_columnId, language, std::move(value));
        } else {
            column->SetCacheValue(rowId, language, std::move(value));
        }
    };
    const bool numericType = IsNumericType(dataType);
    const bool material = column->IsMaterial();
    // A plain number is the value as it stands, without pieces or host: the common raw cell.
    if (formula == nullptr && numericType && !material && CStringUtil::IsNumericValue(*source) &&
        !(dataType == DataTypes::DataTypeReal && m_table->LocalizeDecimalSeparator())) {
        store(*source);
        return EvalOk;
    }

    // E with units for the host; the same without them, for the unitless fallback, is E less
    // the ranges marked, and is only built when the host needs it.
    scratch.withUnits.clear();
    scratch.fromValue.clear();
    scratch.unitsOnly.clear();
    PieceText withUnits(dataType == DataTypes::DataTypeString, scratch.withUnits, scratch.fromValue);
    auto appendUnitsOnly = [&](const auto& piece, bool value) {
        const size_t start = withUnits.text.size();
        withUnits.Append(piece, value);
        scratch.unitsOnly.emplace_back(start, withUnits.text.size());
    };
    EvaluateResult result = EvalOk;

    auto appendLiteral = [&](const CString& literal) {
        CString localizedNumber;
        if (dataType == DataTypes::DataTypeReal && LocalizedNumber(literal, localizedNumber)) {
            withUnits.Append(localizedNumber, false);
        } else if (material) {
            appendUnitsOnly(MaterialName(literal), true);
        } else {
            withUnits.Append(literal, false);
        }
    };

    if (formula == nullptr) {
        appendLiteral(*source);
    } else {
        CString& referencedValue = scratch.referencedValue;
        for (size_t i = 0; i < formula->tokens.size(); ++i) {
            const FormulaToken& token = formula->tokens[i];
            if (!token.isColumnReference) {
                appendLiteral(token.text);
                continue;
            }
            // What the table's GetValue does, with the column looked up once for its unit too.
            // A cached value is read where the cache keeps it, and used before anything is
            // cached again.
            CEncapFamilyColumn* referenced = formula->columns[i];
            if (referenced == nullptr) return EvalExpressionError;
            const CString* value = nullptr;
            EvaluateResult read = EvalOk;
            // The columns of one table share its manager, so the row's cache holds the value.
            if (referenced->m_cacheManager == manager) {
                if (const CValueCacheLoc* cache = cacheOfRow()) {
                    value = cache->FindText(referenced->m_columnId, language, referenced->m_cachePosition);
                }
            }
            if (value == nullptr) {
                read = referenced->GetValue(rowId, language, referencedValue);
                rowCacheFound = false;
                if (read != EvalOk && read != EvalUnitlessWarning) return read;
                value = &referencedValue;
            }
            result = read;
            if (numericType && CStringUtil::IsNumericValue(*value)) {
                AppendForHost(*value, withUnits.text);
                // An empty value stays empty: a unit standing alone would read as one of it.
                if (!value->IsEmpty()) {
                    const CString& referencedUnit = referenced->GetUnitType();
                    appendUnitsOnly(referencedUnit.IsEmpty() ? L"ul" : referencedUnit.GetString(), false);
                }
            } else {
                appendUnitsOnly(*value, true);
            }
        }
    }

    CString value;
    if (dataType == DataTypes::DataTypeString) {
        value = JoinPieces(withUnits.text, &withUnits.fromValue);
    } else if (dataType == DataTypes::DataTypeBoolean) {
        value = CString(withUnits.text);
        if (!CStringUtil::IsLogicalValue(value)) return EvalTypeMismatch;
    } else if (CStringUtil::IsNumericValue(withUnits.text.c_str())) {
        value = CString(withUnits.text);
    } else {
        if (m_provider == nullptr) return EvalExpressionError;
        CString& baseUnit = scratch.baseUnit;
        baseUnit.Empty();
        if (m_provider->GetBaseUnit(unit, baseUnit) < 0) return EvalExpressionError;
        double number = 0.0;
        const int32_t status = m_provider->EvaluateExpression(withUnits.text.c_str(), unit, number);
        // A value of another kind is in that kind's base unit: converting it as if it were of
        // the column's kind would give a wrong number.
        if (status > 0) return EvalTypeMismatch;
        if (status < 0) {
            std::wstring& unitless = scratch.unitless;
            unitless.clear();
            size_t from = 0;
            for (auto [begin, end] : scratch.unitsOnly) {
                unitless.append(withUnits.text, from, begin - from);
                from = end;
            }
            unitless.append(withUnits.text, from, std::wstring::npos);
            if (m_provider->EvaluateExpression(unitless.c_str(), L"ul", number) != 0) return EvalExpressionError;
            result = EvalUnitlessWarning;
        } else if (unit != baseUnit) {
            if (m_provider->ConvertValue(RoundTripText(number).c_str(), baseUnit, unit, number) < 0) {
                return EvalExpressionError;
            }
        }
        value = FormatGeneral(number, 8);
        LocalizeSeparator(value);
    }

    store(std::move(value));
    return result;
}

// ---------------------------------------------------------------------------------------------
// Free expressions

CTableEvaluator::EvaluateResult CTableEvaluator::EvaluateText(const wchar_t* expression,
                                                              DataTypes::ColumnFormulaType formulaType,
                                                              DataTypes::ColumnDataType dataType, const wchar_t* rowId,
                                                              const wchar_t* unitText, CString& value)
{
    CString text(expression);
    if (formulaType == DataTypes::FormulaRange) {
        if (!CRangeParser::IsRange(text)) return EvalRangeError;
        text = RangeValue(text);
    }
    CString language;
    if (m_table != nullptr) m_table->GetActualLanguage(language);
    std::vector<FormulaToken> scratch;
    const std::vector<FormulaToken>* tokens = Tokens(text, scratch);
    if (tokens == nullptr) return EvalSyntaxError;

    const CString row(rowId);
    const CString unit(unitText);
    const bool numericContext = dataType != DataTypes::DataTypeString && dataType != DataTypes::DataTypeBoolean;
    std::wstring builtText;
    std::vector<bool> builtMarks;
    PieceText built(dataType == DataTypes::DataTypeString, builtText, builtMarks);
    bool converted = false;
    for (const FormulaToken& token : *tokens) {
        if (token.isColumnReference) {
            if (m_table == nullptr) return EvalExpressionError;
            CString v;
            const EvaluateResult read = m_table->GetValue(row, token.text, language, v);
            if (read != EvalOk) return read;
            const CEncapFamilyColumn* referenced = m_table->GetFamilyColumnByID(token.text);
            const CString referencedUnit = referenced != nullptr ? referenced->GetUnitType() : CString();
            if (!v.IsEmpty() && CStringUtil::IsNumericValue(v)) {
                if (!unit.IsEmpty() && referencedUnit != unit) {
                    double number = 0.0;
                    if (m_provider == nullptr ||
                        m_provider->ConvertValue(ForHost(v), referencedUnit, unit, number) < 0) {
                        return EvalExpressionError;
                    }
                    if (numericContext) {
                        // Every digit for the host; the value shown is printed at the end.
                        v = FormatRoundTrip(number);
                        converted = true;
                    } else {
                        v = FormatGeneral(number, 8);
                        LocalizeSeparator(v);
                    }
                } else if (numericContext) {
                    v = ForHost(v);
                }
            }
            built.Append(v, true);
            continue;
        }
        CString localizedNumber;
        if (dataType == DataTypes::DataTypeReal && LocalizedNumber(token.text, localizedNumber)) {
            built.Append(localizedNumber, false);
        } else if (formulaType == DataTypes::FormulaMaterial) {
            built.Append(MaterialName(token.text), true);
        } else {
            built.Append(token.text, false);
        }
    }

    if (dataType == DataTypes::DataTypeString) {
        value = JoinPieces(built.text, &built.fromValue);
        return EvalOk;
    }
    if (dataType == DataTypes::DataTypeBoolean) {
        if (!CStringUtil::IsLogicalValue(built.text.c_str())) return EvalTypeMismatch;
        value = CString(std::move(built.text));
        return EvalOk;
    }
    // A converted reference carries every digit: it is printed like a computed value.
    if (!converted && CStringUtil::IsNumericValue(built.text.c_str())) {
        value = CString(std::move(built.text));
        return EvalOk;
    }
    if (m_provider == nullptr) return EvalExpressionError;
    double number = 0.0;
    const int32_t status = m_provider->EvaluateExpression(built.text.c_str(), unit, number);
    if (status < 0) return EvalExpressionError;
    if (status > 0) return EvalTypeMismatch;
    // The host reports lengths in cm; free expressions take that as their base unit.
    if (unit != L"cm" && m_provider->ConvertValue(RoundTripText(number).c_str(), L"cm", unit, number) < 0) {
        return EvalExpressionError;
    }
    CString text8 = FormatGeneral(number, 8);
    LocalizeSeparator(text8);
    value = text8;
    return EvalOk;
}

bool CTableEvaluator::GetValueFromExpression(const wchar_t* expression, const wchar_t* unitText, double& value) const
{
    if (m_provider == nullptr) return false;
    const CString unit = OrUnitless(unitText);
    double number = 0.0;
    if (m_provider->EvaluateExpression(expression != nullptr ? expression : L"", unit, number) < 0) return false;
    if (unit != L"cm" && m_provider->ConvertValue(RoundTripText(number).c_str(), L"cm", unit, number) < 0) return false;
    value = number;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Checks

bool CTableEvaluator::IsExpressionValid(const wchar_t* expression, const wchar_t* unit)
{
    const wchar_t* text = expression != nullptr ? expression : L"";
    if (m_provider == nullptr) {
        size_t used = 0;
        ParseDecimalPrefix(text, &used);
        return used > 0 && text[used] == 0;
    }
    try {
        double value = 0.0;
        return m_provider->EvaluateExpression(text, OrUnitless(unit), value) >= 0;
    } catch (...) {
        return false;
    }
}

double CTableEvaluator::ToUnitValue(const wchar_t* expression, const wchar_t* unitText)
{
    const wchar_t* text = expression != nullptr ? expression : L"";
    if (m_provider == nullptr) return ParseDecimalPrefix(text);
    const CString unit = OrUnitless(unitText);
    try {
        double value = 0.0;
        double one = 0.0;
        if (m_provider->EvaluateExpression(text, unit, value) != 0) return 0.0;
        if (m_provider->EvaluateExpression(L"1.0", unit, one) != 0 || one == 0.0) return 0.0;
        return value / one;
    } catch (...) {
        return 0.0;
    }
}

CTableEvaluator::EvaluateResult CTableEvaluator::CheckSyntax(const wchar_t* formula,
                                                             DataTypes::ColumnFormulaType formulaType,
                                                             DataTypes::ColumnDataType dataType, const wchar_t* unit)
{
    bool hasReferences = false;
    if (formulaType == DataTypes::FormulaNormal) return ValidateExpression(formula, dataType, unit, hasReferences);
    if (formulaType != DataTypes::FormulaRange) return EvalUnknownColumn;

    const CString text(formula);
    if (!CRangeParser::IsRange(text)) return EvalRangeError;
    if (dataType == DataTypes::DataTypeString || dataType == DataTypes::DataTypeBoolean) return EvalTypeMismatch;
    const CRangeParser range(text);
    const CString parts[] = {range.getMin(), range.getMax(), range.getStep(), range.getDefault()};
    bool allPresent = true;
    bool anyReference = false;
    for (const CString& part : parts) {
        if (part.IsEmpty()) {
            allPresent = false;
            continue;
        }
        const EvaluateResult result = ValidateExpression(part, dataType, unit, hasReferences);
        if (result != EvalOk) return result;
        anyReference = anyReference || hasReferences;
    }
    if (!allPresent || anyReference) return EvalOk;

    // In the column's unit, so that parts written with units compare by their size.
    const double minimum = ToUnitValue(parts[0], unit);
    const double maximum = ToUnitValue(parts[1], unit);
    const double step = ToUnitValue(parts[2], unit);
    const double defaultValue = ToUnitValue(parts[3], unit);
    if (maximum < minimum || maximum - minimum < step || defaultValue < minimum || defaultValue > maximum) {
        return EvalRangeError;
    }
    return EvalOk;
}

CTableEvaluator::EvaluateResult CTableEvaluator::ValidateExpression(const wchar_t* expression,
                                                                    DataTypes::ColumnDataType dataType,
                                                                    const wchar_t* unitText, bool& hasReferences)
{
    const CString text(expression);
    std::set<CEncapFamilyColumn*> referenced;
    const EvaluateResult collected = CollectReferencedColumns(text, referenced);
    if (collected != EvalOk) return collected;
    const CString unit(unitText);

    hasReferences = !referenced.empty();
    if (!hasReferences) {
        if (IsNumericType(dataType)) return IsExpressionValid(text, unit) ? EvalOk : EvalTypeMismatch;
        if (dataType == DataTypes::DataTypeBoolean) {
            return CStringUtil::IsLogicalValue(text) ? EvalOk : EvalTypeMismatch;
        }
        return EvalOk;
    }
    if (dataType == DataTypes::DataTypeString) return EvalOk;
    if (dataType == DataTypes::DataTypeBoolean) {
        return referenced.size() == 1 && (*referenced.begin())->GetDataType() == DataTypes::DataTypeBoolean
                   ? EvalOk
                   : EvalTypeMismatch;
    }

    // Sample values stand for references of a fitting type; the others stay and fail. Rebuilt
    // from the pieces, so a reference is replaced however it is spaced or cased.
    std::vector<FormulaToken> scratch;
    const std::vector<FormulaToken>* tokens = Tokens(text, scratch);
    CString sample;
    for (const FormulaToken& token : *tokens) {
        if (!token.isColumnReference) {
            sample += token.text;
            continue;
        }
        const CEncapFamilyColumn* column = m_table->GetFamilyColumnByID(token.text);
        const DataType type = column->GetDataType();
        const bool fits =
            type == dataType || (type == DataTypes::DataTypeInteger && dataType == DataTypes::DataTypeReal);
        if (fits && IsNumericType(type)) {
            sample += type == DataTypes::DataTypeReal ? L"1.1" : L"1";
            if (unit.IsEmpty()) sample += column->GetUnitType();
        } else {
            sample += L"{" + token.text + L"}";
        }
    }
    return IsExpressionValid(sample, unit) ? EvalOk : EvalTypeMismatch;
}

// ---------------------------------------------------------------------------------------------
// References

CTableEvaluator::EvaluateResult CTableEvaluator::CollectReferencedColumns(const wchar_t* formula,
                                                                          std::set<CEncapFamilyColumn*>& columns)
{
    std::vector<FormulaToken> scratch;
    const std::vector<FormulaToken>* tokens = Tokens(CString(formula), scratch);
    if (tokens == nullptr) return EvalSyntaxError;
    for (const FormulaToken& token : *tokens) {
        if (!token.isColumnReference) continue;
        CEncapFamilyColumn* column = m_table != nullptr ? m_table->GetFamilyColumnByID(token.text) : nullptr;
        if (column == nullptr) return EvalUnknownColumn;
        columns.insert(column);
    }
    return EvalOk;
}

CTableEvaluator::EvaluateResult CTableEvaluator::CollectAllReferencedColumns(const wchar_t* formula,
                                                                             std::set<CEncapFamilyColumn*>& columns)
{
    // Newly found columns are followed from a work list, so a long chain of formulas costs no
    // stack and formulas that refer to each other end the walk.
    std::vector<CEncapFamilyColumn*> pending;
    auto collect = [&](const wchar_t* text) {
        std::set<CEncapFamilyColumn*> found;
        const EvaluateResult result = CollectReferencedColumns(text, found);
        for (CEncapFamilyColumn* column : found) {
            if (columns.insert(column).second) pending.push_back(column);
        }
        return result;
    };
    const EvaluateResult result = collect(formula);
    while (!pending.empty()) {
        CEncapFamilyColumn* column = pending.back();
        pending.pop_back();
        if (!column->IsExpressionColumn()) continue;
        CString inner;
        column->GetFormula(inner);
        collect(inner);
    }
    return result;
}

}  // namespace partfam
