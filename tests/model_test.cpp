// A randomized model test of table editing and evaluation. A seeded generator runs a long
// sequence of edits through the public API (cell values, formulas, rows, columns, titles, XML
// edits through node handles, saving and reopening) and after each step checks the table
// against its document and every value against a small model of its own: the model keeps
// each row's cells and each column's formula and evaluates the formulas itself, over a formula
// language of numbers, + - * /, parentheses and references, in one unit for the whole table.
//
// Environment (for a long run or the replay of a failure, whose message names its seed and step):
//   PARTFAM_MODEL_SEED         one seed instead of the short run's seeds 1, 2 and 3
//   PARTFAM_MODEL_STEPS        steps per seed (default 300)
//   PARTFAM_MODEL_CHECK_EVERY  the full check (document, every cell and value, titles) after
//                              every Nth step only (default 1); the id lists are checked and a
//                              few values read after every step
//   PARTFAM_MODEL_LOG=1        each step's edit on standard error, as it is made
#include "family_fixture.h"
#include "support/table_consistency.h"

#include <partfam/unit_evaluator.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <vector>

using namespace partfam;
using namespace partfam::familytest;

namespace {

using Result = CTableEvaluator::EvaluateResult;

// InitialStrings makes one strings document for each of these, and the title checks read each
// column in each of them.
const std::vector<std::wstring> kLanguages = {L"en-US", L"de-DE"};

// The messages and traces of the test framework take narrow text, so ids and formulas pass through
// here on their way into them.
std::string Utf8(const std::wstring& text)
{
    return ToUtf8(text.c_str());
}

// Ids are equal when they differ in letter case alone. The length test comes first, so the loop
// can index both texts.
bool SameId(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    }
    return true;
}

// The library's rule for a plain number: a sign, digits with at most one separator, an
// exponent after a digit; the empty text counts as one.
bool IsPlainNumber(const std::wstring& text)
{
    if (text.empty()) return true;
    // The scan takes sign, digits and separator and then looks at what stopped it. "-0.75" and
    // "1.50" run to the end and pass; "-" fails for want of a digit; "3 mm" stops at the blank and
    // fails; "1e3" goes on to the exponent.
    size_t p = 0;
    if (text[p] == L'+' || text[p] == L'-') ++p;
    bool digit = false, separator = false;
    for (; p < text.size(); ++p) {
        if (std::iswdigit(text[p])) {
            digit = true;
        } else if (text[p] == L'.' || text[p] == L',') {
            // A point and a comma count alike, so "1.2,3" has two separators and fails.
            if (separator) return false;
            separator = true;
        } else {
            break;
        }
    }
    if (p == text.size()) return digit;
    // The p == 0 test has to come before text[p - 1] is read. The digit must stand directly before
    // the exponent, so "1.e3" is refused.
    if ((text[p] != L'e' && text[p] != L'E') || p == 0 || !std::iswdigit(text[p - 1])) return false;
    ++p;
    if (p < text.size() && (text[p] == L'+' || text[p] == L'-')) ++p;
    while (p < text.size() && std::iswdigit(text[p])) ++p;
    // The exponent's own digits may be missing, but nothing else may follow: "1e" passes and "1e3
    // mm" does not.
    return p == text.size();
}

// Arithmetic over numbers (each may carry a unit name, which is read as the table's one unit),
// + - * /, signs and parentheses. false when the text is not such an expression.
class Arithmetic {
public:
    // Keeps a reference to the text, so the string must outlive the object; Compute uses a
    // temporary object on a local string within one expression.
    explicit Arithmetic(const std::wstring& text) : m_text(text) {}

    // Recursive descent: Sum calls Product, Product calls Signed, and Signed comes back to Sum for
    // a parenthesis. Text left over after the sum is a failure too, so "2 3" is refused. The
    // position is not reset, so an object serves for one evaluation.
    bool Evaluate(double& value)
    {
        value = Sum();
        Skip();
        return m_ok && m_at == m_text.size();
    }

private:
    void Skip()
    {
        while (m_at < m_text.size() && m_text[m_at] == L' ') ++m_at;
    }
    // When the character is not there the position moves past blanks at most, so a caller can try
    // one operator after another at the same place.
    bool Take(wchar_t ch)
    {
        Skip();
        if (m_at < m_text.size() && m_text[m_at] == ch) {
            ++m_at;
            return true;
        }
        return false;
    }
    // Works from left to right, as subtraction needs: "7-2-1" gives (7-2)-1 = 4.
    double Sum()
    {
        double value = Product();
        for (;;) {
            if (Take(L'+'))
                value += Product();
            else if (Take(L'-'))
                value -= Product();
            else
                return value;
        }
    }
    // Collects factors before Sum sees the result, so "1+2*3" gives 7. A division by zero is not
    // caught here; it yields an infinity or a NaN, which Compute turns into an error.
    double Product()
    {
        double value = Signed();
        for (;;) {
            if (Take(L'*'))
                value *= Signed();
            else if (Take(L'/'))
                value /= Signed();
            else
                return value;
        }
    }
    // A sign belongs to the factor that follows it, and signs may be repeated: "-(1+2)*4" is
    // (-3)*4 = -12, and "2*-3" is -6.
    double Signed()
    {
        if (Take(L'-')) return -Signed();
        if (Take(L'+')) return Signed();
        if (Take(L'(')) {
            const double value = Sum();
            // The parse goes on after a missing parenthesis, but m_ok stays false, so Evaluate
            // fails whatever value comes out.
            if (!Take(L')')) m_ok = false;
            return value;
        }
        Skip();
        const size_t start = m_at;
        while (m_at < m_text.size() && (std::iswdigit(m_text[m_at]) || m_text[m_at] == L'.')) ++m_at;
        if (m_at < m_text.size() && (m_text[m_at] == L'e' || m_text[m_at] == L'E')) {
            ++m_at;
            if (m_at < m_text.size() && (m_text[m_at] == L'+' || m_text[m_at] == L'-')) ++m_at;
            while (m_at < m_text.size() && std::iswdigit(m_text[m_at])) ++m_at;
        }
        // Nothing was consumed, so there is no number where one is needed, as in "*2" or at the
        // end of "1+". The 0 returned is just a filler.
        if (m_at == start) {
            m_ok = false;
            return 0;
        }
        // The scan above takes a point and no comma, although IsPlainNumber accepts both as
        // separator.
        const double value = std::wcstod(m_text.substr(start, m_at - start).c_str(), nullptr);
        // The blank and the letters after a number are passed over, so "3 mm*2" is read as 3*2 =
        // 6.
        Skip();
        while (m_at < m_text.size() && std::iswalpha(m_text[m_at])) ++m_at;  // the unit
        return value;
    }

    const std::wstring& m_text;
    size_t m_at = 0;
    // Cleared by the first fault and not set again, so the parsing methods need not pass an error
    // back to each other.
    bool m_ok = true;
};

// Whether two printed numbers agree to the precision of a printed value (8 digits, and a
// little for the host's unit conversions).
bool SameNumber(const std::wstring& a, const std::wstring& b)
{
    // An empty text or one that is no plain number has to match exactly; the empty text is not
    // taken as 0.
    if (a.empty() || b.empty() || !IsPlainNumber(a) || !IsPlainNumber(b)) return a == b;
    const double x = std::wcstod(a.c_str(), nullptr);
    const double y = std::wcstod(b.c_str(), nullptr);
    // The tolerance is relative for large numbers and absolute below 1: near 1000 a difference of
    // 0.001 is accepted, and 0 agrees with 1e-7.
    return std::fabs(x - y) <= 1e-6 * std::max({1.0, std::fabs(x), std::fabs(y)});
}

// A formula taken apart: literal pieces and references, or unbalanced braces.
struct Pieces {
    // When false, pieces holds at most what came before the fault, so callers test this before
    // they use the list.
    bool balanced = true;
    std::vector<std::pair<bool, std::wstring>> pieces;  // (is a reference, text)
};

// "{A}*2+{B}" gives the reference A, the literal "*2+" and the reference B. A "}" without its "{"
// or a "{" that is not closed makes the formula unbalanced. The empty text is balanced and has no
// pieces.
Pieces Split(const std::wstring& formula)
{
    Pieces out;
    std::wstring literal;
    for (size_t i = 0; i < formula.size(); ++i) {
        if (formula[i] == L'}') {
            out.balanced = false;
            return out;
        }
        if (formula[i] != L'{') {
            literal += formula[i];
            continue;
        }
        const size_t end = formula.find(L'}', i + 1);
        if (end == std::wstring::npos) {
            out.balanced = false;
            return out;
        }
        if (!literal.empty()) out.pieces.emplace_back(false, literal);
        literal.clear();
        out.pieces.emplace_back(true, formula.substr(i + 1, end - i - 1));
        // Continues behind the closing brace, which would otherwise be taken for a stray one on
        // the next round.
        i = end;
    }
    if (!literal.empty()) out.pieces.emplace_back(false, literal);
    return out;
}

struct ModelColumn {
    // Kept in the spelling the column was made with; lookups go through SameId, while the cells of
    // a row are keyed by this exact text.
    std::wstring id;
    std::wstring formula;
    std::wstring title;
    // A language without an entry here shows the title above.
    std::map<std::wstring, std::wstring> localizedTitles;  // by language
};

// An empty text is not stored: no entry means no cell. Rows that were inserted or copied also
// carry a cell RID with their id, although the model has no column of that name.
struct ModelRow {
    std::wstring id;
    std::map<std::wstring, std::wstring> cells;  // by exact column id
};

// What a read of a cell should give. exact: the value is a text taken as it stands, to be
// compared as text; otherwise it is a computed number, compared as a number.
struct Expected {
    // The text has a meaning only together with EvalOk; for other results just the result is
    // compared.
    Result result = CTableEvaluator::EvalOk;
    std::wstring text;
    bool exact = true;
};

// The reference: the table as plain lists, and its values computed the obvious way.
class Model {
public:
    // One unit for the whole table lets Arithmetic ignore unit names: no conversion between
    // columns can come up.
    std::wstring unit;  // of every column: "mm", or "ul" for unitless
    std::vector<ModelColumn> columns;
    std::vector<ModelRow> rows;

    // Gives -1 for an id the table lacks. References are resolved by name on each use, so
    // inserting, moving or deleting a column needs no update of the formulas that name it.
    int ColumnIndex(const std::wstring& id) const
    {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (SameId(columns[i].id, id)) return static_cast<int>(i);
        }
        return -1;
    }
    // Lets the edits predict when the library must refuse a row id as taken, also in another
    // letter case.
    int RowIndex(const std::wstring& id) const
    {
        for (size_t i = 0; i < rows.size(); ++i) {
            if (SameId(rows[i].id, id)) return static_cast<int>(i);
        }
        return -1;
    }

    // Whether a column of that formula would depend on column, through the columns' formulas.
    bool WouldDependOn(const std::wstring& formula, int column) const
    {
        // Walks the references depth first. With B = {A}, asking whether {B} depends on A visits
        // B, then finds A and gives true. The seen set makes the walk end on circles already in
        // the table, which a formula written straight into the document can form.
        std::set<int> seen;
        std::vector<int> todo = References(formula);
        while (!todo.empty()) {
            const int next = todo.back();
            todo.pop_back();
            if (next == column) return true;
            if (!seen.insert(next).second) continue;
            for (int further : References(columns[next].formula)) todo.push_back(further);
        }
        return false;
    }

    // The columns a formula names that exist.
    std::vector<int> References(const std::wstring& formula) const
    {
        std::vector<int> found;
        const Pieces pieces = Split(formula);
        // Unbalanced text counts as naming no column, so it adds no dependence.
        if (!pieces.balanced) return found;
        for (const auto& [reference, text] : pieces.pieces) {
            // Names without a column are skipped and the rest still count: "{Missing}+{A}" yields
            // A.
            const int index = reference ? ColumnIndex(text) : -1;
            if (index >= 0) found.push_back(index);
        }
        return found;
    }

    // The values of one row, computed on demand with the cells under way marked.
    class RowValues {
    public:
        // Holds references to the model and the row and remembers results, so an object must not
        // be used after an edit; the checks make new ones.
        RowValues(const Model& model, const ModelRow& row) : m_model(model), m_row(row) {}

        Expected Value(int column)
        {
            // A finished cell is answered from here, so a column that several formulas name is
            // computed once per row.
            auto known = m_done.find(column);
            if (known != m_done.end()) return known->second;
            Expected value;
            // The column is already being computed further up the call chain, so its value depends
            // on itself. With A = {B} and B = {A}, reading A asks for B, which asks for A again
            // and ends here; the error then travels back through both.
            if (!m_underWay.insert(column).second) {
                value.result = CTableEvaluator::EvalCircularReference;
                return value;
            }
            value = Compute(column);
            // The mark is taken off only once the value is known, so a column read twice in one
            // formula, as in "{A}+{A}", is not mistaken for a circle.
            m_underWay.erase(column);
            m_done[column] = value;
            return value;
        }

    private:
        Expected Compute(int column)
        {
            const ModelColumn& c = m_model.columns[column];
            auto own = m_row.cells.find(c.id);
            // A cell of the row's own overrides the column's formula. Without either, the text is
            // empty and the value is an empty text with EvalOk.
            const std::wstring text = own != m_row.cells.end() ? own->second : c.formula;
            Expected value;
            const Pieces pieces = Split(text);
            if (!pieces.balanced) {
                value.result = CTableEvaluator::EvalSyntaxError;
                return value;
            }
            std::wstring expression;
            // References are replaced by their values from left to right and the first one that
            // fails decides the result. With A = 3 in mm, "{A}*2" becomes "3 mm*2"; with A empty
            // it becomes "*2", which is no expression.
            for (const auto& [reference, piece] : pieces.pieces) {
                if (!reference) {
                    expression += piece;
                    continue;
                }
                const int referenced = m_model.ColumnIndex(piece);
                if (referenced < 0) {
                    // Reading a value through a missing column gives EvalExpressionError, whereas
                    // SetFormula reports the same missing column as EvalUnknownColumn.
                    value.result = CTableEvaluator::EvalExpressionError;
                    return value;
                }
                const Expected read = Value(referenced);
                if (read.result != CTableEvaluator::EvalOk) return read;
                // An empty value stays empty, without its unit.
                if (!read.text.empty()) expression += read.text + L" " + m_model.unit;
            }
            // A plain number keeps its spelling: a cell "1.50" reads as "1.50". Through a
            // reference "{A}" the same text becomes "1.50 mm", is computed, and reads as 1.5.
            if (IsPlainNumber(expression)) {
                value.text = expression;
                return value;
            }
            double number = 0;
            // The finite test catches division by zero, as in "1/{A}" with A = 0 in a unitless
            // table.
            if (!Arithmetic(expression).Evaluate(number) || !std::isfinite(number)) {
                value.result = CTableEvaluator::EvalExpressionError;
                return value;
            }
            wchar_t printed[64];
            // Eight significant digits, so 1/3 is printed as 0.33333333. A formula that reads this
            // value goes on with the printed text and not with the full double.
            std::swprintf(printed, 64, L"%.8g", number);
            value.text = printed;
            value.exact = false;
            return value;
        }

        const Model& m_model;
        const ModelRow& m_row;
        // Failures are remembered as well as values.
        std::map<int, Expected> m_done;
        // The columns on the current call chain, which is what tells a circle from a repeated
        // reference.
        std::set<int> m_underWay;
    };

    // The family document of the model, for the start of a run.
    std::wstring FamilyXml() const
    {
        // Texts go in without escaping. That suits the starting model, whose ids, titles, formulas
        // and numbers contain no markup characters; the titles SetTitle makes later would need it.
        std::wstring xml = L"<Family DisplayName=\"Model\"><FamilyTable><Columns>";
        for (const ModelColumn& c : columns) {
            xml += L"<Column ColumnId=\"" + c.id + L"\" Title=\"" + c.title + L"\" ValueType=\"double\" UnitType=\"" +
                   unit + L"\"";
            // A column without a formula has no attribute at all, which is also how
            // WriteFormulaInDocument leaves one.
            if (!c.formula.empty()) xml += L" ColumnwideValue=\"" + c.formula + L"\"";
            xml += L"/>";
        }
        xml += L"</Columns><Rows>";
        for (const ModelRow& r : rows) {
            xml += L"<Row RowId=\"" + r.id + L"\">";
            for (const auto& [id, text] : r.cells) xml += L"<Cell ColumnId=\"" + id + L"\">" + text + L"</Cell>";
            xml += L"</Row>";
        }
        return xml + L"</Rows></FamilyTable></Family>";
    }
};

// Each family gets a unit evaluator of its own. The default empty folder is used for families
// opened without a value-cache file.
std::unique_ptr<CEncapFamily> OpenFromTexts(const std::wstring& familyXml, const std::vector<CString>& strings,
                                           const std::string& cacheFolder = "")
{
    const std::wstring folder = FromUtf8(cacheFolder.data(), cacheFolder.size());
    return std::make_unique<CEncapFamily>(familyXml.c_str(), strings, folder.c_str(), new CUnitEvaluator(), false);
}

// The documents hold no column titles, so at first each language shows the title from the family
// document.
std::vector<CString> InitialStrings()
{
    std::vector<CString> strings;
    for (const std::wstring& language : kLanguages) {
        strings.emplace_back((L"<FamilyStrings xml:lang=\"" + language + L"\"><DisplayName>Model</DisplayName>"
                              L"</FamilyStrings>")
                                 .c_str());
    }
    return strings;
}

// An unset or empty variable gives the default. A text that does not begin with a number gives 0,
// as strtol does.
long EnvNumber(const char* name, long otherwise)
{
    const char* text = std::getenv(name);
    if (text == nullptr || *text == 0) return otherwise;
    return std::strtol(text, nullptr, 10);
}

// At the limit InsertRow and CopyRow delete a row instead, which keeps the full check after each
// step quick.
const size_t kMaxRows = 12;
// InsertColumn and DuplicateColumn likewise turn into a deletion at this limit.
const size_t kMaxColumns = 8;

// One run: the library's family and the model, edited side by side.
class ModelRun {
public:
    // The seed settles the whole run, since each choice is drawn from m_random. Adding, removing
    // or reordering a draw anywhere changes what an existing seed does from that point on.
    explicit ModelRun(uint64_t seed) : m_random(seed)
    {
        m_model.unit = Chance(2) ? L"mm" : L"ul";
        const int columns = Between(2, 6);
        for (int i = 0; i < columns; ++i) {
            ModelColumn c;
            c.id = std::wstring(1, static_cast<wchar_t>(L'A' + i));
            c.title = L"Title " + c.id;
            m_model.columns.push_back(c);
        }
        // A second loop, because a formula picks its references from the full list of columns. The
        // result may name the column itself or close a circle, so a run can start from a family
        // with circular formulas.
        for (ModelColumn& c : m_model.columns) {
            if (Chance(3)) c.formula = AnyFormula();
        }
        const int rows = Between(1, 6);
        for (int i = 0; i < rows; ++i) {
            ModelRow r;
            r.id = L"r" + std::to_wstring(i);
            for (const ModelColumn& c : m_model.columns) {
                // Three in four cells are filled in a column without a formula, and one in four in
                // a column with one, where the cell overrides the formula.
                if (c.formula.empty() ? !Chance(4) : Chance(4)) r.cells[c.id] = Number();
            }
            m_model.rows.push_back(r);
        }
        m_family = OpenFromTexts(m_model.FamilyXml(), InitialStrings());
    }
    // The family goes first: closing one opened with a cache folder writes its value file there,
    // so the folder can be removed only afterwards.
    ~ModelRun()
    {
        m_family.reset();
        RemoveCacheFolder();
    }
    ModelRun(const ModelRun&) = delete;
    ModelRun& operator=(const ModelRun&) = delete;

    // Runs one step: an edit through the library and the model, then the checks. Returns a
    // description of the edit.
    std::string Step(bool fullCheck)
    {
        // A failed ASSERT inside an edit or a check leaves that helper alone, so Step still runs
        // to its end; the test looks for failures after each step.
        m_what.clear();
        Edit();
        {
            SCOPED_TRACE(m_what);
            CheckIds();
            ReadSomeValues();
            // The full check comes after the few reads, so those reads meet the cache as the edit
            // left it.
            if (fullCheck) CheckEverything();
        }
        return m_what;
    }

    // The model as it stands, for a failure message.
    std::string ModelText() const
    {
        std::wstring text = L"the model (unit " + m_model.unit + L"):\n";
        for (const ModelColumn& c : m_model.columns) text += L"  column " + c.id + L" = \"" + c.formula + L"\"\n";
        for (const ModelRow& r : m_model.rows) {
            text += L"  row " + r.id + L":";
            for (const auto& [id, cell] : r.cells) text += L" " + id + L"=" + cell;
            text += L"\n";
        }
        return Utf8(text);
    }

    // The values come last, because reading them fills the cache, while the checks before them
    // look at the document, the cells, the titles and the formulas.
    void CheckEverything()
    {
        ExpectTableMatchesDocument(*m_family);
        CheckCells();
        CheckTitlesAndFormulas();
        CheckValues();
    }

private:
    // --- choices ---------------------------------------------------------------------------------
    bool Chance(int oneIn) { return Between(0, oneIn - 1) == 0; }
    // Both ends are included, and low must not exceed high. The standard leaves the distribution's
    // algorithm to the library, so a seed may give another run with another standard library.
    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    template <class T>
    const T& Pick(const std::vector<T>& from)
    {
        // The list must not be empty. The result refers into the list, so a caller that changes
        // the list afterwards needs a copy.
        return from[static_cast<size_t>(Between(0, static_cast<int>(from.size()) - 1))];
    }

    std::wstring Number()
    {
        // Several spellings, such as "+4", "1.50" and "1e3", differ from what a computed number
        // would print, which shows whether a cell's text is returned as it stands. The 0 allows
        // divisions by zero through references.
        static const std::vector<std::wstring> numbers = {L"0",   L"1",   L"2",    L"3",     L"5",  L"7",
                                                          L"10",  L"12",  L"20",   L"2.5",   L"-3", L"0.125",
                                                          L"1.50", L"+4", L"1e3",  L"-0.75", L"9",  L"42"};
        return Pick(numbers);
    }
    std::wstring Constant()
    {
        // Without a zero, so dividing a reference by a constant stays defined.
        static const std::vector<std::wstring> constants = {L"1", L"2", L"3", L"4", L"7", L"9", L"0.5", L"2.5"};
        return Pick(constants);
    }
    // An id the table may or may not have, in either letter case.
    std::wstring ColumnIdToName()
    {
        // One time in four a letter from A to J is drawn whether or not it is in use; otherwise
        // the id of an existing column. Insertions therefore meet both free and taken ids.
        std::wstring id = m_model.columns.empty() || Chance(4) ? std::wstring(1, static_cast<wchar_t>(L'A' + Between(0, 9)))
                                                               : Pick(m_model.columns).id;
        return Chance(4) ? FlipCase(id) : id;
    }
    std::wstring ExistingColumnReference()
    {
        // With no columns left this still gives a well-formed reference, to a column that does not
        // exist.
        if (m_model.columns.empty()) return L"{A}";
        const std::wstring id = Pick(m_model.columns).id;
        return L"{" + (Chance(5) ? FlipCase(id) : id) + L"}";
    }

    // A formula the table can take: sums and differences of references and numbers, references
    // times or over numbers; unitless tables also multiply references and divide by them.
    std::wstring ValidFormula()
    {
        auto term = [&]() -> std::wstring {
            // The upper bound keeps cases 5 and 6 for unitless tables, because a product of two
            // lengths or a number over a length would not have the unit mm. Cases 3 and 4 share
            // one result, which doubles the weight of a plain reference.
            switch (Between(0, m_model.unit == L"ul" ? 6 : 4)) {
            case 0:
                return Constant();
            case 1:
                return ExistingColumnReference() + L"*" + Constant();
            case 2:
                return ExistingColumnReference() + L"/" + Constant();
            case 3:
            case 4:
                return ExistingColumnReference();
            case 5:
                return ExistingColumnReference() + L"*" + ExistingColumnReference();
            default:
                return Constant() + L"/" + ExistingColumnReference();
            }
        };
        std::wstring formula = term();
        const int more = Between(0, 2);
        for (int i = 0; i < more; ++i) formula += (Chance(2) ? L"+" : L"-") + term();
        // The parentheses go around the whole sum before the factor is added, as in "({A}+{B})*3";
        // without them the factor would apply to the last term alone.
        if (Chance(6)) formula = L"(" + formula + L")*" + Constant();
        if (Chance(8)) formula = L"-" + formula;
        return formula;
    }
    // Also formulas naming columns the table lacks, and unbalanced braces.
    std::wstring AnyFormula()
    {
        // Seven draws in ten give a valid formula. Missing and Z0 to Z3 stay unknown throughout a
        // run, because new columns take their ids from the letters A to J. Case 2 leaves out the
        // closing brace.
        switch (Between(0, 9)) {
        case 0:
            return L"{Missing}+" + Constant();
        case 1:
            return ValidFormula() + L"+{Z" + std::to_wstring(Between(0, 3)) + L"}";
        case 2:
            return L"{" + ColumnIdToName() + L"*2";
        default:
            return ValidFormula();
        }
    }

    // --- the library's side ----------------------------------------------------------------------
    CEncapFamilyTable& Table() { return *m_family->GetEncapFamilyTable(); }

    // The edits call this before they make their change, so a failure within the change is already
    // reported with its description.
    void Describe(const std::wstring& text) { m_what = Utf8(text); }

    // Called once the family using the folder is closed. A failed removal is ignored, since
    // leftover files say nothing about the table.
    void RemoveCacheFolder()
    {
        if (m_cacheFolder.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(m_cacheFolder, ignored);
        m_cacheFolder.clear();
    }

    // The family opened again from its texts. Through the cache file: opened with a folder of
    // its own, every value read, closed (which writes the values into the value-cache file)
    // and opened once more, its values now read from that file.
    void Reopen(bool throughCacheFile = false)
    {
        // The texts of the family and its strings documents are taken while the old family is
        // still open. The strings documents are needed too, because they carry the titles set per
        // language.
        CComBSTR familyText;
        ASSERT_TRUE(m_family->GetFamilyXML().GetXml(familyText));
        std::vector<CString> strings;
        for (int i = 0; i < m_family->GetFamStringsCount(); ++i) {
            XMLParser parser;
            CComBSTR text;
            ASSERT_TRUE(m_family->GetStringsFamilyXML(i, parser) && parser.GetXml(text));
            strings.emplace_back(static_cast<const wchar_t*>(text));
        }
        const std::wstring text(static_cast<const wchar_t*>(familyText));
        // Closed before its folder is removed, for the same reason as in the destructor.
        m_family.reset();
        RemoveCacheFolder();
        if (!throughCacheFile) {
            m_family = OpenFromTexts(text, strings);
            return;
        }
        std::string pattern = ToUtf8(TempFolder().str()) + "partfam-model-XXXXXX";
        // mkdtemp writes the name it chose over the XXXXXX, so it needs a buffer it can change,
        // and the string holds the real folder name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_cacheFolder = pattern;
        m_family = OpenFromTexts(text, strings, m_cacheFolder);
        // Reading each value is what gives the closing family something to write; the same pass
        // checks the values computed without a file.
        CheckValues();
        m_family.reset();
        bool written = false;
        for (const auto& entry : std::filesystem::directory_iterator(m_cacheFolder)) {
            // The search is limited to position 0, which makes it a test for the prefix.
            written = written || entry.path().filename().string().rfind("TableCache_", 0) == 0;
        }
        // A family that cached nothing (every value failed) writes no file.
        bool anyValue = false;
        // The model decides whether a file is due: one value with EvalOk is enough, and a table
        // without rows or columns has none.
        for (const ModelRow& row : m_model.rows) {
            Model::RowValues values(m_model, row);
            for (size_t c = 0; c < m_model.columns.size(); ++c) {
                anyValue = anyValue || values.Value(static_cast<int>(c)).result == CTableEvaluator::EvalOk;
            }
        }
        // Fails in both directions: a file that is missing, and a file written without any value
        // to keep.
        EXPECT_EQ(written, anyValue) << "the value-cache file in " << m_cacheFolder;
        // The same folder as before, so the checks that follow the edit meet the stored values.
        // The folder stays until the next Reopen or the end of the run.
        m_family = OpenFromTexts(text, strings, m_cacheFolder);
    }

    // --- the edits -------------------------------------------------------------------------------
    void Edit()
    {
        // The limits set the weights out of 100: values 28, formulas 14 (28 to 41), and saving and
        // reopening 4 (96 to 99). An edit that does not fit the table, such as deleting from an
        // empty one, is replaced by another or must be refused by the library.
        const int kind = Between(0, 99);
        if (kind < 28) return SetValue();
        if (kind < 42) return SetFormula();
        if (kind < 45) return ClearFormula();
        if (kind < 52) return InsertRow();
        if (kind < 56) return DeleteRow();
        if (kind < 60) return CopyRow();
        if (kind < 64) return PasteRow();
        if (kind < 68) return MoveRow();
        if (kind < 73) return InsertColumn();
        if (kind < 76) return DeleteColumn();
        if (kind < 80) return MoveColumn();
        if (kind < 83) return DuplicateColumn();
        if (kind < 87) return WriteCellInDocument();
        if (kind < 90) return WriteFormulaInDocument();
        if (kind < 96) return SetTitle();
        return SaveAndReopen();
    }

    void SetValue()
    {
        // Also taken when there are rows but no columns; the step is then spent on inserting a
        // row.
        if (m_model.rows.empty() || m_model.columns.empty()) return InsertRow();
        ModelRow& row = m_model.rows[static_cast<size_t>(Between(0, static_cast<int>(m_model.rows.size()) - 1))];
        const ModelColumn& column = Pick(m_model.columns);
        const std::wstring text = Chance(8) ? L"" : Number();
        // Either id may be given in the other letter case; the write must reach the same cell,
        // which the model files under the exact column id.
        const std::wstring rowId = Chance(5) ? FlipCase(row.id) : row.id;
        const std::wstring columnId = Chance(5) ? FlipCase(column.id) : column.id;
        Describe(L"SetValue(" + rowId + L", " + columnId + L", \"" + text + L"\")");
        Table().SetValue(rowId.c_str(), columnId.c_str(), text.c_str(), true);
        // An empty text removes the cell, so a column's formula shows through again in that row.
        if (text.empty())
            row.cells.erase(column.id);
        else
            row.cells[column.id] = text;
    }

    void SetFormula()
    {
        if (m_model.columns.empty()) return InsertColumn();
        const int index = Between(0, static_cast<int>(m_model.columns.size()) - 1);
        ModelColumn& column = m_model.columns[static_cast<size_t>(index)];
        const std::wstring formula = Chance(3) ? AnyFormula() : ValidFormula();
        Describe(L"SetFormula(" + column.id + L", \"" + formula + L"\")");
        Result expected = CTableEvaluator::EvalOk;
        const Pieces pieces = Split(formula);
        // Setting the formula the column already has succeeds without being checked, even one that
        // came in with the document and names a missing column or closes a circle.
        if (formula == column.formula) {
            expected = CTableEvaluator::EvalOk;
        } else if (!pieces.balanced) {
            expected = CTableEvaluator::EvalSyntaxError;
        } else {
            // The order of the tests is the order the library must follow: unbalanced braces, then
            // an unknown column, and a circle only when the formula's names all exist.
            for (const auto& [reference, text] : pieces.pieces) {
                if (reference && m_model.ColumnIndex(text) < 0) expected = CTableEvaluator::EvalUnknownColumn;
            }
            if (expected == CTableEvaluator::EvalOk && m_model.WouldDependOn(formula, index))
                expected = CTableEvaluator::EvalCircularReference;
        }
        CEncapFamilyColumn* target = Table().GetFamilyColumnByID(column.id.c_str());
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(target->SetFormula(formula.c_str()), expected) << m_what;
        // A refused formula changes nothing in the model; the checks after the step show whether
        // the library left its table alone as well.
        if (expected != CTableEvaluator::EvalOk || formula == column.formula) return;
        // A column that gets its first formula loses the cells it had, so the formula holds in
        // each row. Replacing one formula by another keeps the cells that override it.
        if (column.formula.empty()) {
            for (ModelRow& row : m_model.rows) row.cells.erase(column.id);
        }
        column.formula = formula;
    }

    // The cells that overrode the formula stay; rows without one read as empty from then on.
    void ClearFormula()
    {
        if (m_model.columns.empty()) return InsertColumn();
        ModelColumn& column = m_model.columns[static_cast<size_t>(Between(0, static_cast<int>(m_model.columns.size()) - 1))];
        Describe(L"SetEmptyFormula(" + column.id + L")");
        ASSERT_EQ(Table().GetFamilyColumnByID(column.id.c_str())->SetEmptyFormula(), CTableEvaluator::EvalOk);
        column.formula.clear();
    }

    void InsertRow()
    {
        if (m_model.rows.size() >= kMaxRows) return DeleteRow();
        // Reaches one below and one above the valid positions, to see them clamped.
        const int index = Between(-1, static_cast<int>(m_model.rows.size()) + 1);
        std::wstring id;
        // One time in three the id stays empty and the library chooses one. With just 16 numbers
        // to draw from, taken ids come up often.
        if (!Chance(3)) id = L"r" + std::to_wstring(Between(0, 15));
        if (Chance(5)) id = FlipCase(id);
        Describe(L"InsertNewRow(" + std::to_wstring(index) + L", \"" + id + L"\")");
        CEncapFamilyRow* row = Table().InsertNewRow(index, id.c_str());
        // A taken id, in any letter case, must give null and leave the table as it was.
        if (!id.empty() && m_model.RowIndex(id) >= 0) {
            ASSERT_EQ(row, nullptr) << m_what;
            return;
        }
        ASSERT_NE(row, nullptr) << m_what;
        ModelRow added;
        CString written;
        // The id is read back from the row, because the model cannot know one the library chose.
        row->GetRowID(written);
        added.id = written.str();
        if (!id.empty()) {
            ASSERT_EQ(added.id, id) << m_what;
        }
        // The library stores the new row's id in a cell named RID as well, and CheckCells compares
        // whole rows.
        added.cells[L"RID"] = added.id;
        // Follows the library's clamping: -1 inserts at the front and size + 1 at the end.
        const size_t at = std::min(static_cast<size_t>(std::max(index, 0)), m_model.rows.size());
        m_model.rows.insert(m_model.rows.begin() + static_cast<std::ptrdiff_t>(at), added);
    }

    void DeleteRow()
    {
        // Includes one index on either side of the rows, for which the call must return false.
        const int index = Between(-1, static_cast<int>(m_model.rows.size()));
        Describe(L"DeleteRow(" + std::to_wstring(index) + L")");
        const bool inside = index >= 0 && index < static_cast<int>(m_model.rows.size());
        ASSERT_EQ(Table().DeleteRow(index), inside) << m_what;
        if (inside) m_model.rows.erase(m_model.rows.begin() + index);
    }

    // Each column's value in the row as a copy or paste takes it: the value read, else the
    // row's own text (none: empty).
    // computed := the columns whose value is a computed number.
    std::map<std::wstring, std::wstring> ValuesToCopy(const ModelRow& source, std::set<std::wstring>& computed)
    {
        std::map<std::wstring, std::wstring> values;
        Model::RowValues read(m_model, source);
        for (size_t i = 0; i < m_model.columns.size(); ++i) {
            const ModelColumn& column = m_model.columns[i];
            const Expected value = read.Value(static_cast<int>(i));
            auto own = source.cells.find(column.id);
            // A copy takes results and not formulas: with A = 1 and B = {A}*2 the value taken for
            // B is 2. When the value cannot be computed, the cell's raw text is taken, braces
            // included if it has any.
            if (value.result == CTableEvaluator::EvalOk)
                values[column.id] = value.text;
            else
                values[column.id] = own != source.cells.end() ? own->second : L"";
            if (value.result == CTableEvaluator::EvalOk && !value.exact) computed.insert(column.id);
        }
        return values;
    }

    // A computed number copied into a cell is the library's text from then on when it is the
    // model's number: the host's unit conversions may leave a last digit, or a residue where
    // the model has 0, that the model does not reproduce.
    void TakeCopiedNumbers(ModelRow& row, const std::set<std::wstring>& computed)
    {
        // A row that is not found is left to CheckIds and CheckCells to report.
        CEncapFamilyRow* found = Table().GetFamilyRowByID(row.id.c_str());
        if (found == nullptr) return;
        const std::map<std::wstring, std::wstring> cells = DocumentCells(found->GetXMLNode());
        for (const std::wstring& columnId : computed) {
            auto mine = row.cells.find(columnId);
            auto theirs = cells.find(columnId);
            if (mine == row.cells.end() || theirs == cells.end()) continue;
            // Only a number that agrees is taken over. One that differs stays as the model has it,
            // so CheckCells still shows the difference.
            if (SameNumber(theirs->second, mine->second)) mine->second = theirs->second;
        }
    }

    void CopyRow()
    {
        if (m_model.rows.empty() || m_model.rows.size() >= kMaxRows) return DeleteRow();
        const ModelRow& source = Pick(m_model.rows);
        const std::wstring id = Chance(4) ? FlipCase(source.id) : source.id;
        Describe(L"CopyRow(" + id + L")");
        std::set<std::wstring> computed;
        const std::map<std::wstring, std::wstring> values = ValuesToCopy(source, computed);
        ModelRow copy;
        // Only columns with a cell in the source row get one in the copy; a value that comes from
        // the column's formula goes on coming from it.
        for (const auto& [columnId, text] : source.cells) {
            // The copy has an id of its own, so its RID cell is filled from that id below.
            if (columnId == L"RID") continue;
            auto value = values.find(columnId);
            copy.cells[columnId] = value != values.end() ? value->second : text;
        }
        CEncapFamilyRow* row = Table().CopyRow(id.c_str());
        ASSERT_NE(row, nullptr) << m_what;
        CString written;
        row->GetRowID(written);
        copy.id = written.str();
        copy.cells[L"RID"] = copy.id;
        for (auto it = copy.cells.begin(); it != copy.cells.end();) {
            if (it->second.empty())
                it = copy.cells.erase(it);
            else
                ++it;
        }
        // The copy is expected at the end of the table. The push may move the rows in memory, so
        // the source reference must not be used from here on.
        m_model.rows.push_back(copy);
        TakeCopiedNumbers(m_model.rows.back(), computed);
    }

    void PasteRow()
    {
        const int count = static_cast<int>(m_model.rows.size());
        const int target = Between(-1, count);
        // An empty table gives source 0, which the test for inside then rejects.
        const int source = Between(0, std::max(count - 1, 0));
        Describe(L"PasteRow(" + std::to_wstring(target) + L", " + std::to_wstring(source) + L")");
        const bool inside = target >= 0 && target < count && source < count;
        ASSERT_EQ(Table().PasteRow(target, source), inside) << m_what;
        // Pasting a row onto itself reports success and changes nothing, not even turning formula
        // values into cells.
        if (!inside || target == source) return;
        ModelRow& to = m_model.rows[static_cast<size_t>(target)];
        std::set<std::wstring> computed;
        // Unlike CopyRow this covers each column of the table, so a column driven by a formula
        // gets a cell that overrides it in the target row, and an empty value removes the target's
        // cell. The target keeps its RID, which is no column here.
        for (const auto& [columnId, text] : ValuesToCopy(m_model.rows[static_cast<size_t>(source)], computed)) {
            if (text.empty())
                to.cells.erase(columnId);
            else
                to.cells[columnId] = text;
        }
        TakeCopiedNumbers(to, computed);
    }

    void MoveRow()
    {
        if (m_model.rows.empty()) return InsertRow();
        const int count = static_cast<int>(m_model.rows.size());
        const int from = Between(0, count - 1);
        const std::wstring id = Chance(6) ? FlipCase(m_model.rows[static_cast<size_t>(from)].id)
                                          : m_model.rows[static_cast<size_t>(from)].id;
        int to = Between(-1, count + 1);
        const int asked = to;
        Describe(L"ChangeRowIndex(" + id + L", " + std::to_wstring(asked) + L")");
        // Moving needs the exact spelling of the id, unlike reading and writing values. Comparing
        // the texts also covers an id that flipping leaves unchanged.
        const bool moves = asked >= 0 && id == m_model.rows[static_cast<size_t>(from)].id;
        // The index goes in by reference: a successful move stores the position the row ended up
        // at, and a refused one leaves it alone.
        ASSERT_EQ(Table().ChangeRowIndex(id.c_str(), to), moves) << m_what;
        if (!moves) {
            EXPECT_EQ(to, asked);
            return;
        }
        // The position counts after the row has been taken out: of r0, r1, r2, moving r0 to 2
        // gives r1, r2, r0, and asking for 3 or 4 does the same.
        const int final = std::min(asked, count - 1);
        EXPECT_EQ(to, final);
        ModelRow moved = m_model.rows[static_cast<size_t>(from)];
        m_model.rows.erase(m_model.rows.begin() + from);
        m_model.rows.insert(m_model.rows.begin() + final, moved);
    }

    void InsertColumn()
    {
        if (m_model.columns.size() >= kMaxColumns) return DeleteColumn();
        const int index = Between(-1, static_cast<int>(m_model.columns.size()) + 1);
        const std::wstring id = ColumnIdToName();
        Describe(L"InsertNewColumn(" + std::to_wstring(index) + L", " + id + L")");
        CEncapFamilyColumn* column = Table().InsertNewColumn(index, id.c_str());
        // An id in use in either letter case must be refused.
        if (m_model.ColumnIndex(id) >= 0) {
            ASSERT_EQ(column, nullptr) << m_what;
            return;
        }
        ASSERT_NE(column, nullptr) << m_what;
        // A new column is a string column without unit until it is told otherwise.
        column->SetDataType(DataTypes::DataTypeReal);
        // Without the table's unit the new column would not fit the model's rule of one unit for
        // all references.
        column->SetUnitType(m_model.unit.c_str());
        ModelColumn added;
        // A new column shows its id as title until SetTitle is called.
        added.id = id;
        added.title = id;
        const size_t at = std::min(static_cast<size_t>(std::max(index, 0)), m_model.columns.size());
        m_model.columns.insert(m_model.columns.begin() + static_cast<std::ptrdiff_t>(at), added);
    }

    void DeleteColumn()
    {
        const int index = Between(-1, static_cast<int>(m_model.columns.size()));
        Describe(L"DeleteColumn(" + std::to_wstring(index) + L")");
        const bool inside = index >= 0 && index < static_cast<int>(m_model.columns.size());
        ASSERT_EQ(Table().DeleteColumn(index), inside) << m_what;
        if (!inside) return;
        // The cells go first, while the index still leads to the id of the deleted column.
        // Formulas that name the column are kept, and their values fail until a column of that id
        // comes back.
        for (ModelRow& row : m_model.rows) row.cells.erase(m_model.columns[static_cast<size_t>(index)].id);
        m_model.columns.erase(m_model.columns.begin() + index);
    }

    void MoveColumn()
    {
        if (m_model.columns.empty()) return InsertColumn();
        const int count = static_cast<int>(m_model.columns.size());
        const int from = Between(0, count - 1);
        // A reference into the list, so it must not be used once the column has been erased below.
        const std::wstring& exact = m_model.columns[static_cast<size_t>(from)].id;
        const std::wstring id = Chance(6) ? FlipCase(exact) : exact;
        int to = Between(-1, count + 1);
        const int asked = to;
        Describe(L"ChangeColumnIndex(" + id + L", " + std::to_wstring(asked) + L")");
        // The same rule as for rows: another letter case is refused and the index stays as it was
        // given.
        const bool moves = asked >= 0 && id == exact;
        ASSERT_EQ(Table().ChangeColumnIndex(id.c_str(), to), moves) << m_what;
        if (!moves) {
            EXPECT_EQ(to, asked);
            return;
        }
        const int final = std::min(asked, count - 1);
        EXPECT_EQ(to, final);
        ModelColumn moved = m_model.columns[static_cast<size_t>(from)];
        m_model.columns.erase(m_model.columns.begin() + from);
        m_model.columns.insert(m_model.columns.begin() + final, moved);
    }

    void DuplicateColumn()
    {
        if (m_model.columns.empty() || m_model.columns.size() >= kMaxColumns) return DeleteColumn();
        const int index = Between(-1, static_cast<int>(m_model.columns.size()) + 1);
        // A copy and not a reference, since the model's list grows before the method ends.
        const ModelColumn source = Pick(m_model.columns);
        const std::wstring sourceId = Chance(4) ? FlipCase(source.id) : source.id;
        const std::wstring id = ColumnIdToName();
        Describe(L"DuplicateColumn(" + std::to_wstring(index) + L", " + sourceId + L", " + id + L")");
        CEncapFamilyColumn* column = Table().DuplicateColumn(index, sourceId.c_str(), id.c_str());
        // The new id is drawn like that of an inserted column and is often taken, sometimes by the
        // source itself.
        if (m_model.ColumnIndex(id) >= 0) {
            ASSERT_EQ(column, nullptr) << m_what;
            return;
        }
        ASSERT_NE(column, nullptr) << m_what;
        ModelColumn copy;
        copy.id = id;
        // The copy takes the formula text, so it names the same columns as the source. Titles set
        // per language are not carried over: the copy shows the source's latest title in each
        // language.
        copy.formula = source.formula;
        copy.title = source.title;
        // Cells are copied as raw text and only where the source has one, so a row that follows
        // the formula does so in the copy too.
        for (ModelRow& row : m_model.rows) {
            auto own = row.cells.find(source.id);
            if (own != row.cells.end()) row.cells[id] = own->second;
        }
        const size_t at = std::min(static_cast<size_t>(std::max(index, 0)), m_model.columns.size());
        m_model.columns.insert(m_model.columns.begin() + static_cast<std::ptrdiff_t>(at), copy);
    }

    // A cell's text written through its node; the host then drops the column's cached values.
    void WriteCellInDocument()
    {
        std::vector<std::pair<size_t, std::wstring>> cells;  // (row, column id)
        for (size_t r = 0; r < m_model.rows.size(); ++r) {
            for (const auto& [columnId, text] : m_model.rows[r].cells) {
                // Leaves out RID, which belongs to no column and holds the row's id.
                if (m_model.ColumnIndex(columnId) >= 0) cells.emplace_back(r, columnId);
            }
        }
        if (cells.empty()) return SetValue();
        const auto& [r, columnId] = Pick(cells);
        ModelRow& row = m_model.rows[r];
        const std::wstring text = Number();
        Describe(L"Cell text of " + row.id + L"/" + columnId + L" := \"" + text + L"\" in the document");
        std::vector<XMLNode> found = CellsOf(*Table().GetFamilyRowByID(row.id.c_str()), columnId.c_str());
        // A row must hold one Cell element per column; a second one would make it unclear which of
        // them the write should reach.
        ASSERT_EQ(found.size(), 1u) << m_what;
        ASSERT_TRUE(found[0].SetNodeText(CString(text.c_str())));
        // Writing through the node goes past the table, so a value read earlier would still be
        // answered from the cache without this call. The values of formulas that name the column
        // must follow too, which the reads after the step verify.
        Table().ClearColumnCachedValues(columnId.c_str());
        row.cells[columnId] = text;
    }

    // Any formula, also one that makes a circle, written into the column's element; the family
    // is then saved and opened again, as a host does with a document edited outside the table.
    void WriteFormulaInDocument()
    {
        if (m_model.columns.empty()) return InsertColumn();
        ModelColumn& column = m_model.columns[static_cast<size_t>(Between(0, static_cast<int>(m_model.columns.size()) - 1))];
        const std::wstring formula = Chance(5) ? L"" : AnyFormula();
        Describe(L"ColumnwideValue of " + column.id + L" := \"" + formula + L"\" in the document, reopened");
        // Writing the attribute goes round the checks of SetFormula, which is how circles and
        // unknown names get into a table during a run.
        XMLNode node = Table().GetFamilyColumnByID(column.id.c_str())->GetXMLNode();
        if (formula.empty())
            node.RemoveProperty(L"ColumnwideValue");
        else
            ASSERT_TRUE(node.SetProperty(L"ColumnwideValue", formula.c_str()));
        // The cells of the column stay, in contrast to SetFormula: after reopening they override
        // the new formula.
        column.formula = formula;
        Reopen();
    }

    void SetTitle()
    {
        if (m_model.columns.empty()) return InsertColumn();
        ModelColumn& column = m_model.columns[static_cast<size_t>(Between(0, static_cast<int>(m_model.columns.size()) - 1))];
        // One title in four has characters that must be escaped in XML and a letter outside ASCII,
        // to test them through saving and reopening.
        const std::wstring title = L"T" + std::to_wstring(Between(0, 99)) + (Chance(4) ? L" & <\u00e4>" : L"");
        CEncapFamilyColumn* target = Table().GetFamilyColumnByID(column.id.c_str());
        // Holds for both forms of the call: a title set for one language also becomes the column's
        // general title, so a language without a title of its own shows it too.
        column.title = title;
        if (Chance(3)) {
            Describe(L"SetTitle(" + column.id + L", \"" + title + L"\")");
            target->SetTitle(title.c_str());
            // Without a language the title replaces the one in each strings document.
            for (const std::wstring& language : kLanguages) column.localizedTitles[language] = title;
        } else {
            const std::wstring& language = Pick(kLanguages);
            Describe(L"SetTitle(" + column.id + L", \"" + title + L"\", " + language + L")");
            target->SetTitle(title.c_str(), language.c_str());
            column.localizedTitles[language] = title;
        }
    }

    void SaveAndReopen()
    {
        if (Chance(2)) {
            Describe(L"save and reopen");
            return Reopen();
        }
        Describe(L"save, reopen with a value-cache file, read every value, close and reopen from the file");
        Reopen(true);
    }

    // --- the checks ------------------------------------------------------------------------------
    void CheckIds()
    {
        // Compares order and exact spelling, so a wrong position after a move or an insertion
        // shows at once.
        std::vector<CString> columns, rows;
        for (const ModelColumn& c : m_model.columns) columns.emplace_back(c.id.c_str());
        for (const ModelRow& r : m_model.rows) rows.emplace_back(r.id.c_str());
        ASSERT_EQ(Table().GetAllColumnIDs(), columns);
        ASSERT_EQ(Table().GetAllRowIDs(), rows);
    }

    void CheckCells()
    {
        for (const ModelRow& row : m_model.rows) {
            CEncapFamilyRow* found = Table().GetFamilyRowByID(row.id.c_str());
            ASSERT_NE(found, nullptr) << Utf8(row.id);
            const std::map<std::wstring, std::wstring> cells = DocumentCells(found->GetXMLNode());
            // Whole maps are compared, so a cell too many is found as well as one missing or
            // changed.
            EXPECT_EQ(cells, row.cells) << "the cells of row " << Utf8(row.id);
        }
    }

    void CheckTitlesAndFormulas()
    {
        for (const ModelColumn& column : m_model.columns) {
            CEncapFamilyColumn* found = Table().GetFamilyColumnByID(column.id.c_str());
            ASSERT_NE(found, nullptr) << Utf8(column.id);
            CString formula;
            found->GetFormula(formula);
            EXPECT_EQ(formula.str(), column.formula) << "the formula of " << Utf8(column.id);
            for (const std::wstring& language : kLanguages) {
                auto localized = column.localizedTitles.find(language);
                // A language without a title of its own falls back to the general title.
                const std::wstring expected =
                    localized != column.localizedTitles.end() ? localized->second : column.title;
                CString title;
                found->GetTitle(title, language.c_str());
                EXPECT_EQ(title.str(), expected) << "the title of " << Utf8(column.id) << " in " << Utf8(language);
            }
        }
    }

    void CheckValue(const ModelRow& row, int column, Model::RowValues& values, bool otherCase)
    {
        const ModelColumn& c = m_model.columns[static_cast<size_t>(column)];
        const Expected expected = values.Value(column);
        const std::wstring rowId = otherCase ? FlipCase(row.id) : row.id;
        const std::wstring columnId = otherCase ? FlipCase(c.id) : c.id;
        CString value;
        const Result result = Table().GetValue(rowId.c_str(), columnId.c_str(), value);
        const std::string where = "GetValue(" + Utf8(rowId) + ", " + Utf8(columnId) + ")";
        // The result has to match even when it is an error; a failing cell is expected to fail in
        // the same way.
        ASSERT_EQ(result, expected.result) << where;
        if (result != CTableEvaluator::EvalOk) return;
        // Text taken from a cell must come back character by character, so "1.50" is not accepted
        // as "1.5"; computed numbers are compared with a tolerance.
        if (expected.exact) {
            EXPECT_EQ(value.str(), expected.text) << where;
            return;
        }
        EXPECT_TRUE(SameNumber(value.str(), expected.text))
            << where << " gives " << Utf8(value.str()) << ", the model " << Utf8(expected.text);
    }

    // Every value, in an order of its own each time, so that cached and computed values mix.
    void CheckValues()
    {
        std::vector<std::pair<size_t, int>> cells;
        for (size_t r = 0; r < m_model.rows.size(); ++r) {
            for (int c = 0; c < static_cast<int>(m_model.columns.size()); ++c) cells.emplace_back(r, c);
        }
        // The shuffle and the draws below use the same generator as the edits, so the checks
        // affect which edits follow. A replay must therefore use the same
        // PARTFAM_MODEL_CHECK_EVERY as the failing run.
        std::shuffle(cells.begin(), cells.end(), m_random);
        // One object per row serves all its cells, so the model computes each value once, whatever
        // order the library is asked in.
        std::vector<Model::RowValues> values;
        for (const ModelRow& row : m_model.rows) values.emplace_back(m_model, row);
        for (const auto& [r, c] : cells) {
            CheckValue(m_model.rows[r], c, values[r], Chance(6));
            // An ASSERT in CheckValue ends that call alone; without this the loop would report the
            // remaining cells as well.
            if (::testing::Test::HasFatalFailure()) return;
        }
    }

    void ReadSomeValues()
    {
        if (m_model.rows.empty() || m_model.columns.empty()) return;
        // Three cells, drawn with repetition. They leave part of the cache filled and part of it
        // empty before the next edit.
        for (int i = 0; i < 3; ++i) {
            const size_t r = static_cast<size_t>(Between(0, static_cast<int>(m_model.rows.size()) - 1));
            Model::RowValues values(m_model, m_model.rows[r]);
            CheckValue(m_model.rows[r], Between(0, static_cast<int>(m_model.columns.size()) - 1), values, Chance(6));
        }
    }

    // The one source of random choices in a run, shared by the edits and the checks.
    std::mt19937_64 m_random;
    Model m_model;
    std::unique_ptr<CEncapFamily> m_family;
    // Set by Describe during the edit and used for the trace of the checks that follow.
    std::string m_what;
    std::string m_cacheFolder;  // of the family opened with a value-cache file; empty: none
};

TEST(ModelTest, RandomEditsAgreeWithTheModel)
{
    std::vector<uint64_t> seeds = {1, 2, 3};
    // A negative number, like the default of -1, keeps the three seeds.
    if (const long seed = EnvNumber("PARTFAM_MODEL_SEED", -1); seed >= 0) seeds = {static_cast<uint64_t>(seed)};
    const long steps = EnvNumber("PARTFAM_MODEL_STEPS", 300);
    // At least 1, because the step number is divided by it.
    const long checkEvery = std::max(1L, EnvNumber("PARTFAM_MODEL_CHECK_EVERY", 1));
    const bool log = EnvNumber("PARTFAM_MODEL_LOG", 0) != 0;
    for (const uint64_t seed : seeds) {
        ModelRun run(seed);
        {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", the family as opened");
            // Checked before any edit, so a fault in opening is not blamed on the first step.
            run.CheckEverything();
        }
        if (::testing::Test::HasFailure()) return;
        for (long step = 1; step <= steps; ++step) {
            std::ostringstream trace;
            trace << "seed " << seed << ", step " << step << " (replay: PARTFAM_MODEL_SEED=" << seed
                  << " PARTFAM_MODEL_STEPS=" << step << ")";
            SCOPED_TRACE(trace.str());
            // The last step always gets the full check: with 300 steps and a check every 7th, the
            // full checks fall on 7, 14 and so on up to 294, and then on 300.
            const std::string what = run.Step(step % checkEvery == 0 || step == steps);
            if (log) std::fprintf(stderr, "%lu %ld %s\n", static_cast<unsigned long>(seed), step, what.c_str());
            // Stops at the first failing step. The model and the table may differ from here on, so
            // later messages would only repeat the same fault.
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "after " << what << "; " << run.ModelText();
                return;
            }
        }
    }
}

}  // namespace

// --- faults the model test found, each on its smallest family ------------------------------------

namespace {

// A holds the cell 1 and B is computed from it as 2, so one write to A shows both the value itself
// and a cached value that depends on it.
const wchar_t* const kTwoColumns =
    LR"(<Family><FamilyTable><Columns>
  <Column ColumnId="A" ValueType="double" UnitType="ul"/>
  <Column ColumnId="B" ValueType="double" UnitType="ul" ColumnwideValue="{A}*2"/>
</Columns><Rows><Row RowId="r1"><Cell ColumnId="A">1</Cell></Row></Rows></FamilyTable></Family>)";

// Rows are one row whatever the letter case of their id; the value cache must not keep a value
// under one spelling that a write under another leaves behind.
TEST(ModelFaults, ARowIdInAnotherLetterCaseReadsAndWritesTheRowsValues)
{
    struct Case {
        const char* name;
        const wchar_t* readAs;
        const wchar_t* writeAs;
    };
    // The two directions are separate cases, because a value may be cached under the spelling of
    // the read while the write names the other one.
    const Case cases[] = {
        {"written in another case, read as it is", L"r1", L"R1"},
        {"read in another case, written as it is", L"R1", L"r1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto family = OpenFromTexts(kTwoColumns, InitialStrings());
        CEncapFamilyTable& table = *family->GetEncapFamilyTable();
        // These first reads put both values into the cache; without them the later reads could not
        // come upon an outdated one.
        EXPECT_EQ(ValueOf(table, c.readAs, L"A"), L"1");
        EXPECT_EQ(ValueOf(table, c.readAs, L"B"), L"2");
        table.SetValue(c.writeAs, L"A", L"5", true);
        EXPECT_EQ(ValueOf(table, c.readAs, L"A"), L"5");
        // 5*2 = 10; a remaining 2 would be the value cached before the write.
        EXPECT_EQ(ValueOf(table, c.readAs, L"B"), L"10");
        EXPECT_EQ(ValueOf(table, c.writeAs, L"B"), L"10");
        // Dropping a cached value in another case drops the row's.
        std::vector<XMLNode> cells = CellsOf(*table.GetFamilyRowByID(L"r1"), L"A");
        ASSERT_EQ(cells.size(), 1u);
        cells[0].SetNodeText(CString(L"7"));
        // Writing the node does not go through the table, so both values are dropped by hand: A,
        // and B, which still has 10 from before. The next read must give 7*2 = 14.
        table.ClearCachedValue(c.writeAs, L"A");
        table.ClearCachedValue(c.writeAs, L"B");
        EXPECT_EQ(ValueOf(table, c.readAs, L"B"), L"14");
    }
}

// A formula that names a column the table lacks still depends on the columns it names that
// exist: whether the family was opened so, the column was copied, or a further missing column
// came back, a formula that would close a circle through it is refused.
TEST(ModelFaults, AFormulaNamingAMissingColumnStillCountsForCircles)
{
    // H depends on A and also names Z1 and Z2, which do not exist. There are two of them so that
    // one can be inserted while the formula stays incomplete.
    const std::wstring columns = LR"(<Column ColumnId="A" ValueType="double" UnitType="ul"/>)"
                                 LR"(<Column ColumnId="H" ValueType="double" UnitType="ul" ColumnwideValue="{A}+{Z1}+{Z2}"/>)";
    const std::wstring xml = TableXml(columns, LR"(<Row RowId="r1"><Cell ColumnId="A">1</Cell></Row>)");
    struct Case {
        const char* name;
        // Returns the id of the column whose formula names A once the preparation is done; the
        // test then tries to close the circle through it.
        std::function<const wchar_t*(CEncapFamilyTable&)> prepare;  // the column that names A
    };
    const Case cases[] = {
        {"opened so", [](CEncapFamilyTable&) { return L"H"; }},
        {"copied", [](CEncapFamilyTable& t) { return t.DuplicateColumn(9, L"H", L"Copy") ? L"Copy" : L"<none>"; }},
        {"one missing column inserted",
         [](CEncapFamilyTable& t) {
             // Index 9 lies past the end, so the column goes last. Z1 is still missing afterwards,
             // and H must not lose its link to A when its names are looked up again.
             CEncapFamilyColumn* z2 = t.InsertNewColumn(9, L"Z2");
             if (z2 != nullptr) z2->SetDataType(DataTypes::DataTypeReal);
             return L"H";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto family = OpenFromTexts(xml, InitialStrings());
        CEncapFamilyTable& table = *family->GetEncapFamilyTable();
        const std::wstring naming = c.prepare(table);
        CEncapFamilyColumn* a = table.GetFamilyColumnByID(L"A");
        // A would read the prepared column, which reads A. The new formula itself names an
        // existing column, so the circle is the reason for refusing it.
        EXPECT_EQ(a->SetFormula((L"{" + naming + L"}").c_str()), CTableEvaluator::EvalCircularReference);
        CString formula;
        a->GetFormula(formula);
        EXPECT_EQ(formula, L"");
        // The refused formula must leave the cell in place; an accepted first formula would have
        // removed it.
        EXPECT_EQ(ValueOf(table, L"r1", L"A"), L"1");
    }
}

}  // namespace
