// The table evaluator: formula texts, cell evaluation, free expressions and formula checks.
#include "eval/circular_dependency_checker.h"
#include "eval/formula.h"
#include "table/row_ids.h"

#include <partfam/eval.h>
#include <partfam/family.h>
#include <partfam/table.h>
#include <partfam/util.h>

#include <deque>
#include <memory>
#include <optional>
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

// Whether the host gives the expression a value of another kind than unit's (a status above
// zero), which a read turns into EvalTypeMismatch. false without a host, or when it cannot
// evaluate the expression or throws.
bool OfAnotherKind(IEvaluatorProvider* provider, const wchar_t* expression, const wchar_t* unit)
{
    if (provider == nullptr) return false;
    try {
        double value = 0.0;
        return provider->EvaluateExpression(expression, OrUnitless(unit), value) > 0;
    } catch (...) {
        return false;
    }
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

    void Append(std::wstring_view piece, bool value)
    {
        text += piece;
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
void AppendForHost(std::wstring_view value, std::wstring& out)
{
    const size_t start = out.size();
    out += value;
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

// ---------------------------------------------------------------------------------------------
// Formula texts

bool SplitFormula(const std::wstring& s, std::vector<FormulaToken>& tokens)
{
    tokens.clear();
    auto literal = [&](size_t from, size_t to) {
        std::wstring piece = s.substr(from, to - from);
        if (piece.find(L'}') != std::wstring::npos) return false;
        tokens.push_back(FormulaToken{false, CString(std::move(piece))});
        return true;
    };
    size_t pos = 0;
    for (size_t open = s.find(L'{'); open != std::wstring::npos; open = s.find(L'{', pos)) {
        const size_t close = s.find(L'}', open + 1);
        if ((open > pos && !literal(pos, open)) || close == std::wstring::npos) {
            tokens.clear();
            return false;
        }
        CString id(s.substr(open + 1, close - open - 1));
        id.Trim();
        tokens.push_back(FormulaToken{true, std::move(id)});
        pos = close + 1;
    }
    if (pos < s.size() && !literal(pos, s.size())) {
        tokens.clear();
        return false;
    }
    return true;
}

namespace {

// The pieces of a text; a text without '{' is one literal, whatever else it holds.
bool Tokens(const CString& text, std::vector<FormulaToken>& tokens)
{
    if (text.str().find(L'{') != std::wstring::npos) return SplitFormula(text.str(), tokens);
    tokens.assign(1, FormulaToken{false, text});
    return true;
}

}  // namespace

int CTableEvaluator::TokenizeFormula(const CString& text, std::vector<FormulaToken>& tokens)
{
    return Tokens(text, tokens) ? 0 : 1;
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
    AppendForHost(value.str(), number.str());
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
//
// A cell whose formula refers to other cells needs their values first. The cells still to be
// computed are kept on a stack of frames rather than on the call stack, so a chain of formulas
// of any length evaluates, in time linear in its length: a frame appends the pieces of its text
// until it meets a reference that is neither cached nor read raw, and waits while a frame for
// that cell is computed on top of it.

namespace {

bool Succeeded(CTableEvaluator::EvaluateResult result)
{
    return result == CTableEvaluator::EvalOk || result == CTableEvaluator::EvalUnitlessWarning;
}

}  // namespace

// One cell under evaluation. Frames are used again by later cells, so that their texts keep
// the room they took.
struct CTableEvaluator::Frame {
    void Start(CEncapFamilyColumn* cell, const CString& rowId, CCircularDependencyChecker::Cells* inProgress)
    {
        column = cell;
        guard.emplace(rowId, cell->GetColumnID(), inProgress, &guardNode);
        started = false;
        text.Empty();
        ownFormula.reset();
        formula = nullptr;
        next = 0;
        withUnits.clear();
        fromValue.clear();
        unitsOnly.clear();
        waitingFor = nullptr;
        failed = false;
        result = EvalOk;
        value.Empty();
    }

    CEncapFamilyColumn* column = nullptr;
    // The node of the cells under evaluation that the frame's guards mark the cell in.
    CCircularDependencyChecker::Cells::node_type guardNode;
    std::optional<CCircularDependencyChecker> guard;
    bool started = false;
    // The cell's text, unless it is the column's own formula, and its pieces then.
    CString text;
    std::unique_ptr<ParsedFormula> ownFormula;
    // The pieces being evaluated; null when the text is one literal.
    ParsedFormula* formula = nullptr;
    // The piece to append next.
    size_t next = 0;
    // E with units for the host; the ranges of it that the unitless text leaves out (units,
    // material names and references that are not numbers).
    std::wstring withUnits;
    std::vector<bool> fromValue;
    std::vector<std::pair<size_t, size_t>> unitsOnly;
    // The cell it waits for, while it waits; failed once that cell failed.
    CEncapFamilyColumn* waitingFor = nullptr;
    bool failed = false;
    EvaluateResult result = EvalOk;
    CString value;
};

// The cells of one row and language being evaluated: frames[0] the cell asked for, each
// further one a cell the frame below it waits for. Frames stay in place (a deque) while
// others are added, and past depth they wait to be used again.
struct CTableEvaluator::Evaluation {
    CString rowId;
    CString language;
    // The row's element, found once for every cell of the evaluation; null when there is none.
    CEncapFamilyRow* row = nullptr;
    // The row's value cache as last looked up (null: the row had none); looked up again after
    // anything that may have made or removed it (a raw read, a call of the host).
    CValueCacheLoc* cache = nullptr;
    bool cacheKnown = false;
    std::deque<Frame> frames;
    size_t depth = 0;

    Frame& Push(CEncapFamilyColumn* column, CCircularDependencyChecker::Cells* inProgress)
    {
        if (depth == frames.size()) frames.emplace_back();
        Frame& frame = frames[depth++];
        frame.Start(column, rowId, inProgress);
        return frame;
    }
    void Pop() { frames[--depth].guard.reset(); }
    Frame& Top() { return frames[depth - 1]; }
};

struct CTableEvaluator::State {
    // The (column id, row id) of every cell under evaluation, also of evaluations nested in
    // others (when the host, asked for a value, reads cells itself).
    CCircularDependencyChecker::Cells inProgress;
    // An evaluation for each level of nesting, used again by the next cell asked for.
    std::vector<std::unique_ptr<Evaluation>> evaluations;
    size_t nesting = 0;
    // The row found last, while the table's row map is as it was then (its revision): the
    // cells of a row are mostly read one after another. With it bench_eval's run of 1,000
    // rows counts 812M instructions instead of 826M (callgrind).
    CString lastRowId;
    CEncapFamilyRow* lastRow = nullptr;
    uint64_t lastRowsRevision = 0;
    bool lastRowKnown = false;
};

CEncapFamilyRow* CTableEvaluator::FindRow(const CString& rowId)
{
    State& state = *m_state;
    const uint64_t revision = m_table->m_rows.GetRevision();
    if (state.lastRowKnown && state.lastRowsRevision == revision && state.lastRowId.str() == rowId.str()) {
        return state.lastRow;
    }
    state.lastRow = m_table->GetFamilyRowByID(rowId);
    state.lastRowId = rowId;
    state.lastRowsRevision = revision;
    state.lastRowKnown = true;
    return state.lastRow;
}

CTableEvaluator::CTableEvaluator(CEncapFamilyTable* table) : m_table(table), m_state(std::make_unique<State>())
{
    if (m_table != nullptr && m_table->GetFamily() != nullptr) {
        m_provider = m_table->GetFamily()->GetEvaluatorProvider();
    }
}

CTableEvaluator::~CTableEvaluator() = default;

// Takes an evaluation for a cell asked for, and gives it back when the cell is done, also when
// the host's exception ends it. Evaluations nest only when the host reads cells itself.
struct CTableEvaluator::EvaluationScope {
    EvaluationScope(CTableEvaluator& evaluator) : evaluator(evaluator)
    {
        State& state = *evaluator.m_state;
        if (state.nesting == state.evaluations.size()) state.evaluations.push_back(std::make_unique<Evaluation>());
        evaluation = state.evaluations[state.nesting++].get();
    }
    ~EvaluationScope()
    {
        while (evaluation->depth > 0) evaluation->Pop();
        // A long chain leaves as many frames: only a few are kept for the cells to come.
        if (evaluation->frames.size() > kFramesKept) evaluation->frames.resize(kFramesKept);
        --evaluator.m_state->nesting;
    }
    EvaluationScope(const EvaluationScope&) = delete;
    EvaluationScope& operator=(const EvaluationScope&) = delete;

    static constexpr size_t kFramesKept = 64;
    CTableEvaluator& evaluator;
    Evaluation* evaluation;
};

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
    return EvaluateColumnCell(column, CacheRowId(m_table, rowId).str(), language.str(), valueOut);
}

CTableEvaluator::EvaluateResult CTableEvaluator::EvaluateColumnCell(CEncapFamilyColumn* column, std::wstring_view rowId,
                                                                    std::wstring_view language, CString* valueOut,
                                                                    CValueCacheLoc* const* rowCache)
{
    if (column == nullptr || m_table == nullptr || column->GetTable() != m_table) return EvalNoValue;
    EvaluationScope scope(*this);
    Evaluation& evaluation = *scope.evaluation;
    evaluation.rowId.str().assign(rowId);
    evaluation.language.str().assign(language);
    evaluation.row = FindRow(evaluation.rowId);
    CValueCacheManager* const manager = m_table->GetValueCacheManager();
    evaluation.cache = rowCache != nullptr ? *rowCache : nullptr;
    evaluation.cacheKnown = rowCache != nullptr;
    // What a column's read gives for a value computed in a nested cell: a value is kept only
    // in the cache, and one with a unitless warning not even there.
    const bool kept = manager != nullptr && !rowId.empty();

    evaluation.Push(column, &m_state->inProgress);
    for (;;) {
        Frame& frame = evaluation.Top();
        if (frame.guard->IsCircular()) {
            frame.result = EvalCircularReference;
        } else {
            const bool done = Advance(evaluation, frame);
            // The host may have been asked, and may have read or changed cells meanwhile.
            evaluation.cacheKnown = false;
            if (!done) {
                evaluation.Push(frame.waitingFor, &m_state->inProgress);
                continue;
            }
        }

        // The frame on top is done; it keeps its value until it is used again.
        evaluation.Pop();
        Frame& done = frame;
        const bool top = evaluation.depth == 0;
        if (top) {
            if (Succeeded(done.result)) {
                if (valueOut != nullptr) *valueOut = done.value;
                Store(*done.column, evaluation, std::move(done.value));
            }
            return done.result;
        }

        EvaluateResult read = done.result;
        if (Succeeded(read) && !kept) read = EvalNoValue;
        Frame& waiting = evaluation.Top();
        waiting.waitingFor = nullptr;
        if (Succeeded(read)) {
            AppendReference(waiting, *done.column, done.value.str(), read);
            ++waiting.next;
        } else {
            waiting.result = read;
            waiting.failed = true;
        }
        if (Succeeded(done.result)) Store(*done.column, evaluation, std::move(done.value));
        if (read == EvalUnitlessWarning) {
            manager->RemoveValue(evaluation.rowId, done.column->GetColumnID(), evaluation.language);
        }
    }
}

void CTableEvaluator::Store(const CEncapFamilyColumn& column, Evaluation& evaluation, CString&& value)
{
    CValueCacheManager* manager = m_table->GetValueCacheManager();
    if (manager == nullptr) return;
    if (CValueCacheLoc* cache = RowCache(evaluation, true)) {
        cache->Set(column.m_cacheSlot, evaluation.language.str(), value.str());
    }
}

CValueCacheLoc* CTableEvaluator::RowCache(Evaluation& evaluation, bool create) const
{
    CValueCacheManager* manager = m_table->GetValueCacheManager();
    if (manager == nullptr) return nullptr;
    if (!evaluation.cacheKnown || (create && evaluation.cache == nullptr)) {
        evaluation.cache = manager->GetCache(evaluation.rowId, create);
        evaluation.cacheKnown = true;
    }
    return evaluation.cache;
}

void CTableEvaluator::AppendReference(Frame& frame, const CEncapFamilyColumn& referenced, std::wstring_view value,
                                      EvaluateResult read)
{
    frame.result = read;
    const DataType dataType = frame.column->GetDataType();
    PieceText withUnits(dataType == DataTypes::DataTypeString, frame.withUnits, frame.fromValue);
    const size_t start = frame.withUnits.size();
    if (IsNumericType(dataType) && CStringUtil::IsNumericValue(value.data())) {
        AppendForHost(value, frame.withUnits);
        // An empty value stays empty: a unit standing alone would read as one of it.
        if (!value.empty()) {
            const CString& unit = referenced.GetUnitType();
            const size_t unitStart = frame.withUnits.size();
            withUnits.Append(unit.IsEmpty() ? L"ul" : unit.GetString(), false);
            frame.unitsOnly.emplace_back(unitStart, frame.withUnits.size());
        }
    } else {
        withUnits.Append(value, true);
        frame.unitsOnly.emplace_back(start, frame.withUnits.size());
    }
}

bool CTableEvaluator::Advance(Evaluation& evaluation, Frame& frame)
{
    if (frame.failed) return true;
    CEncapFamilyColumn& column = *frame.column;
    const DataType dataType = column.GetDataType();
    const bool material = column.IsMaterial();

    if (!frame.started) {
        frame.started = true;
        // The cell's text; a column-wide formula that is not localized is the column's own,
        // taken apart when it was written.
        const CString& id = column.GetColumnID();
        const CString& rowId = evaluation.rowId;
        const CString& language = evaluation.language;
        CString& text = frame.text;
        const CString* source = &text;
        ParsedFormula* parsed = nullptr;
        long missing = 1;
        const bool localized = column.IsLocalized();
        if (localized) missing = m_table->GetLocalizedCellValue(rowId, id, language, text);
        if (missing != 0) missing = m_table->ReadRawValue(evaluation.row, id, text);
        if (missing != 0 && localized) missing = m_table->GetLocalizedFormula(id, language, text);
        if (missing != 0) {
            text.Empty();
            if (!localized && m_table->GetFamily() != nullptr) {
                source = &column.m_formula;
                parsed = column.m_parsedFormula.get();
            } else {
                column.GetFormula(text, language);
            }
        }

        if (column.IsCustom()) {
            CString hostValue;
            if (m_table->GetRangeColumnValue(id, hostValue)) {
                text = hostValue;
            } else if (source != &text) {
                text = *source;
            }
            source = &text;
            parsed = nullptr;
            if (CRangeParser::IsRange(text)) text = RangeValue(text);
        }

        if (source->str().find(L'{') != std::wstring::npos) {
            if (parsed == nullptr) {
                frame.ownFormula = std::make_unique<ParsedFormula>(source->str());
                parsed = frame.ownFormula.get();
            }
            if (!parsed->balanced) {
                frame.result = EvalSyntaxError;
                return true;
            }
            ResolveColumns(*parsed);
            frame.formula = parsed;
        } else {
            // A plain number is the value as it stands, without pieces or host: the common raw cell.
            if (IsNumericType(dataType) && !material && CStringUtil::IsNumericValue(*source) &&
                !(dataType == DataTypes::DataTypeReal && m_table->LocalizeDecimalSeparator())) {
                frame.value = *source;
                return true;
            }
            AppendLiteral(frame, *source);
            return Finish(frame);
        }
    }

    const ParsedFormula& formula = *frame.formula;
    for (; frame.next < formula.tokens.size(); ++frame.next) {
        const FormulaToken& token = formula.tokens[frame.next];
        if (!token.isColumnReference) {
            AppendLiteral(frame, token.text);
            continue;
        }
        CEncapFamilyColumn* referenced = formula.columns[frame.next];
        if (referenced == nullptr) {
            frame.result = EvalExpressionError;
            return true;
        }
        // What the column's read does: the cached value, a raw one, else the cell evaluated.
        const CValueCacheLoc* cache = RowCache(evaluation, false);
        std::wstring_view cached;
        if (cache != nullptr && cache->Find(referenced->m_cacheSlot, evaluation.language.str(), cached)) {
            AppendReference(frame, *referenced, cached, EvalOk);
            continue;
        }
        if (!referenced->ReadsRaw()) {
            frame.waitingFor = referenced;
            return false;
        }
        CString raw;
        const EvaluateResult read = referenced->GetValue(evaluation.rowId, evaluation.language, raw);
        if (!Succeeded(read)) {
            frame.result = read;
            return true;
        }
        evaluation.cacheKnown = false;
        AppendReference(frame, *referenced, raw.str(), read);
    }
    return Finish(frame);
}

void CTableEvaluator::AppendLiteral(Frame& frame, const CString& literal)
{
    const DataType dataType = frame.column->GetDataType();
    PieceText withUnits(dataType == DataTypes::DataTypeString, frame.withUnits, frame.fromValue);
    CString localizedNumber;
    if (dataType == DataTypes::DataTypeReal && LocalizedNumber(literal, localizedNumber)) {
        withUnits.Append(localizedNumber, false);
    } else if (frame.column->IsMaterial()) {
        const size_t start = frame.withUnits.size();
        withUnits.Append(MaterialName(literal), true);
        frame.unitsOnly.emplace_back(start, frame.withUnits.size());
    } else {
        withUnits.Append(literal, false);
    }
}

bool CTableEvaluator::Finish(Frame& frame)
{
    const CEncapFamilyColumn& column = *frame.column;
    const DataType dataType = column.GetDataType();
    const CString& columnUnit = column.GetUnitType();
    const wchar_t* unit = columnUnit.IsEmpty() ? L"ul" : columnUnit.GetString();
    const std::wstring& text = frame.withUnits;

    if (dataType == DataTypes::DataTypeString) {
        frame.value = JoinPieces(text, &frame.fromValue);
        return true;
    }
    if (dataType == DataTypes::DataTypeBoolean) {
        frame.value = CString(text);
        if (!CStringUtil::IsLogicalValue(frame.value)) frame.result = EvalTypeMismatch;
        return true;
    }
    if (CStringUtil::IsNumericValue(text.c_str())) {
        frame.value = CString(text);
        return true;
    }
    if (m_provider == nullptr) {
        frame.result = EvalExpressionError;
        return true;
    }
    CString baseUnit;
    if (m_provider->GetBaseUnit(unit, baseUnit) < 0) {
        frame.result = EvalExpressionError;
        return true;
    }
    double number = 0.0;
    const int32_t status = m_provider->EvaluateExpression(text.c_str(), unit, number);
    // A value of another kind is in that kind's base unit: converting it as if it were of the
    // column's kind would give a wrong number.
    if (status > 0) {
        frame.result = EvalTypeMismatch;
        return true;
    }
    if (status < 0) {
        std::wstring unitless;
        size_t from = 0;
        for (auto [begin, end] : frame.unitsOnly) {
            unitless.append(text, from, begin - from);
            from = end;
        }
        unitless.append(text, from, std::wstring::npos);
        if (m_provider->EvaluateExpression(unitless.c_str(), L"ul", number) != 0) {
            frame.result = EvalExpressionError;
            return true;
        }
        frame.result = EvalUnitlessWarning;
    } else if (unit != baseUnit) {
        if (m_provider->ConvertValue(RoundTripText(number).c_str(), baseUnit, unit, number) < 0) {
            frame.result = EvalExpressionError;
            return true;
        }
    }
    frame.value = FormatGeneral(number, 8);
    LocalizeSeparator(frame.value);
    return true;
}

void CTableEvaluator::ResolveColumns(ParsedFormula& formula) const
{
    const uint64_t revision = m_table->GetColumnsRevision();
    if (formula.columnsRevision == revision) return;
    formula.columns.assign(formula.tokens.size(), nullptr);
    for (size_t i = 0; i < formula.tokens.size(); ++i) {
        const FormulaToken& token = formula.tokens[i];
        if (token.isColumnReference) formula.columns[i] = m_table->GetFamilyColumnByID(token.text);
    }
    formula.columnsRevision = revision;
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
    std::vector<FormulaToken> tokens;
    if (!Tokens(text, tokens)) return EvalSyntaxError;

    const CString row(rowId);
    const CString unit(unitText);
    const bool numericContext = dataType != DataTypes::DataTypeString && dataType != DataTypes::DataTypeBoolean;
    std::wstring builtText;
    std::vector<bool> builtMarks;
    PieceText built(dataType == DataTypes::DataTypeString, builtText, builtMarks);
    bool converted = false;
    for (const FormulaToken& token : tokens) {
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
        if (IsNumericType(dataType)) {
            return IsExpressionValid(text, unit) && !OfAnotherKind(m_provider, text, unit) ? EvalOk : EvalTypeMismatch;
        }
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
    // A second sample gives every reference its column's unit, as a read does: a formula whose
    // value is then of another kind than the column's (a length times a length in a length
    // column) fails every read, so it is refused here too.
    std::vector<FormulaToken> tokens;
    Tokens(text, tokens);
    CString sample;
    CString withUnits;
    for (const FormulaToken& token : tokens) {
        if (!token.isColumnReference) {
            sample += token.text;
            withUnits += token.text;
            continue;
        }
        const CEncapFamilyColumn* column = m_table->GetFamilyColumnByID(token.text);
        const DataType type = column->GetDataType();
        const bool fits =
            type == dataType || (type == DataTypes::DataTypeInteger && dataType == DataTypes::DataTypeReal);
        if (fits && IsNumericType(type)) {
            const wchar_t* number = type == DataTypes::DataTypeReal ? L"1.1" : L"1";
            sample += number;
            if (unit.IsEmpty()) sample += column->GetUnitType();
            withUnits += number + OrUnitless(column->GetUnitType());
        } else {
            sample += L"{" + token.text + L"}";
        }
    }
    if (!IsExpressionValid(sample, unit)) return EvalTypeMismatch;
    return OfAnotherKind(m_provider, withUnits, unit) ? EvalTypeMismatch : EvalOk;
}

// ---------------------------------------------------------------------------------------------
// References

CTableEvaluator::EvaluateResult CTableEvaluator::CollectReferencedColumns(const wchar_t* formula,
                                                                          std::set<CEncapFamilyColumn*>& columns)
{
    std::vector<FormulaToken> tokens;
    if (!Tokens(CString(formula), tokens)) return EvalSyntaxError;
    for (const FormulaToken& token : tokens) {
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
