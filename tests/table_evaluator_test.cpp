// The table evaluator through the table's public operations: cell values with units, strings
// and Booleans, circular references, free expressions, formula checks, the calls made to the
// host's evaluator, tables without one, and malformed or huge formula texts.
#include "family_fixture.h"
#include "test_locale.h"

#include <partfam/unit_evaluator.h>

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

using namespace partfam;
using namespace partfam::familytest;

namespace {

using Result = CTableEvaluator::EvaluateResult;
// EvalOk is the only code after which ExpectCells expects a value to have been cached, so a case
// that names this constant also states that the cell is kept.
constexpr Result kOk = CTableEvaluator::EvalOk;

// Reading the unit database is the slow part of a CUnitEvaluator; families share one.
CUnitEvaluator& Units()
{
    // Built on the first call and kept until the program ends. Every provider forwards to this one
    // object, so whatever a test changed in it would be seen by all later tests.
    static CUnitEvaluator units;
    // The initialiser runs once, after units has been built and before any caller gets the
    // reference. The key S235 is therefore known to every test and is added a single time, however
    // often Units() is called.
    static const bool materials = units.AddMaterial(L"S235", L"Steel S235JR");
    (void)materials;
    return units;
}

// Forwards to the shared CUnitEvaluator and records every call, so that tests can see what
// the library asks of the host. A call can be made to throw.
class RecordingProvider : public IEvaluatorProvider {
public:
    // With a null list nothing is recorded. A list that is passed in stays the caller's and is
    // written to on each recorded call, so it has to live as long as the provider is in use.
    explicit RecordingProvider(std::vector<std::wstring>* calls = nullptr) : m_calls(calls) {}

    // The record joins the arguments with bars: B = {A}*2 with A = 5 in mm columns gives
    // "Evaluate(5mm*2|mm)". Tests compare these texts exactly, so a change to the format breaks
    // them.
    int32_t EvaluateExpression(const wchar_t* expression, const wchar_t* unit, double& value) override
    {
        // Recording comes before forwarding. A call that is made to throw is therefore still in
        // the list, and the shared evaluator is not reached.
        Record(L"Evaluate(" + std::wstring(expression) + L"|" + unit + L")");
        return Units().EvaluateExpression(expression, unit, value);
    }
    // The record holds the number's text as the library printed it, which is how
    // intermediate_numbers_keep_every_digit can count its digits.
    int32_t ConvertValue(const wchar_t* text, const wchar_t* from, const wchar_t* to, double& value) override
    {
        Record(L"Convert(" + std::wstring(text) + L"|" + from + L"|" + to + L")");
        return Units().ConvertValue(text, from, to, value);
    }
    int32_t GetBaseUnit(const wchar_t* unit, CString& baseUnit) override
    {
        Record(L"Base(" + std::wstring(unit) + L")");
        return Units().GetBaseUnit(unit, baseUnit);
    }
    int32_t GetMaterialName(const wchar_t* key, CString& name) override
    {
        Record(L"Material(" + std::wstring(key) + L")");
        return Units().GetMaterialName(key, name);
    }
    // Forwarded without a record, so these calls do not show up in a list of calls and throwOn has
    // no effect on them.
    int32_t GetMaterialRefKey(const wchar_t* text, CString& key) override
    {
        return Units().GetMaterialRefKey(text, key);
    }

    // Calls whose record starts with this text throw.
    std::wstring throwOn;

private:
    // Appends first and throws second. throwOn is compared as a prefix: "Evaluate" hits
    // "Evaluate(1/3|in)" but not "Convert(1|cm|mm)".
    void Record(const std::wstring& call)
    {
        if (m_calls != nullptr) m_calls->push_back(call);
        // The check for an empty throwOn is needed because an empty prefix matches every call, and
        // a provider with default settings would throw at once.
        if (!throwOn.empty() && call.compare(0, throwOn.size(), throwOn) == 0) throw std::runtime_error("host");
    }
    // Not owned, and null when the test does not look at the calls.
    std::vector<std::wstring>* m_calls;
};

// A family with one row "r" (cells given as XML) over the given columns.
std::unique_ptr<CEncapFamily> Family(const std::wstring& columns, const std::wstring& cells,
                                     IEvaluatorProvider* provider = new RecordingProvider(),
                                     bool localizeDecimalSeparator = false)
{
    // The cells go into the row as raw XML, so their text must have been escaped already, which
    // Cell() does. The default provider argument is evaluated on each call, so families built
    // without an explicit provider do not share one, nor its throwOn.
    return std::make_unique<CEncapFamily>(TableXml(columns, L"<Row RowId='r'>" + cells + L"</Row>").c_str(),
                                          std::vector<CString>{kStringsEn}, L"", provider, localizeDecimalSeparator);
}

// Builds one Column element. A null formula leaves the ColumnwideValue attribute out, while an
// empty one writes it with empty text; the custom column cases use both forms of input. Id, type,
// unit and extra are inserted unescaped and have to be valid XML as they stand.
std::wstring Col(const wchar_t* id, const wchar_t* type, const wchar_t* unit = L"", const wchar_t* formula = nullptr,
                 const wchar_t* extra = L"")
{
    std::wstring xml = std::wstring(L"<Column ColumnId='") + id + L"' ValueType='" + type + L"'";
    if (*unit) xml += std::wstring(L" UnitType='") + unit + L"'";
    if (formula != nullptr) {
        CString escaped(formula);
        // The ampersand has to be replaced first. Done last, it would also hit the entities made
        // by the other two steps: a quote would become &quot; and then &amp;quot;, and the parser
        // would hand the table the text &quot; instead of a quote.
        escaped.Replace(L"&", L"&amp;");
        escaped.Replace(L"\"", L"&quot;");
        escaped.Replace(L"<", L"&lt;");
        // This attribute is delimited by double quotes, unlike the others, so a formula may
        // contain apostrophes as they are and needs its double quotes escaped.
        xml += L" ColumnwideValue=\"" + escaped.str() + L"\"";
    }
    return xml + L" " + extra + L"/>";
}

// The text becomes element content and not an attribute, so quotes can stay and only the ampersand
// and the opening angle bracket are replaced, again with the ampersand first.
std::wstring Cell(const wchar_t* columnId, const wchar_t* text)
{
    CString escaped(text);
    escaped.Replace(L"&", L"&amp;");
    escaped.Replace(L"<", L"&lt;");
    return std::wstring(L"<Cell ColumnId='") + columnId + L"'>" + escaped.str() + L"</Cell>";
}

// Result code and output text of one read, taken together so that a test can check that a failure
// also left the text alone.
struct Read {
    Result result;
    std::wstring value;
};

Read ReadCell(CEncapFamilyTable& table, const wchar_t* columnId, const wchar_t* rowId = L"r")
{
    // The marker tells an output that was not written from one that was set to empty text. Both
    // occur: an empty real column reads as "" with EvalOk, a failed cell leaves "<unset>".
    CString value(L"<unset>");
    const Result result = table.GetValue(rowId, columnId, value);
    return {result, value.str()};
}

// Asks the cache directly and evaluates nothing, so the answer depends on which reads came before.
// The lookup is made for the language en-US, and a return of 0 means the value was found.
bool IsCached(CEncapFamilyTable& table, const wchar_t* columnId, const wchar_t* rowId = L"r")
{
    CString value;
    return table.GetValueCacheManager()->GetValue(rowId, columnId, L"en-US", value) == 0;
}

// ---------------------------------------------------------------------------------------------
// Cell values

struct CellCase {
    const char* name;
    std::wstring columns;
    // Cell elements of the row, or empty for a row that has no cells; its columns then fall back
    // on their formulas or read as empty.
    std::wstring cells;
    // Id of the column that is read. The other columns exist only to be referenced by it.
    const wchar_t* read;
    Result result;
    const wchar_t* value;  // null: the output is left as it was
};

// Runs each case on a family of its own, so no value cached by one case can answer the read of
// another. After the read it checks the code, the output text and whether the cell was cached.
void ExpectCells(const std::vector<CellCase>& cases)
{
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto family = Family(c.columns, c.cells);
        CEncapFamilyTable& table = *family->GetEncapFamilyTable();
        const Read read = ReadCell(table, c.read);
        EXPECT_EQ(read.result, c.result);
        EXPECT_EQ(read.value, c.value != nullptr ? c.value : L"<unset>");
        // A cell is kept after EvalOk and after no other code. A failure that got cached would be
        // returned on later reads even when the cell it refers to had been corrected in the
        // meantime.
        const bool kept = c.result == kOk;
        EXPECT_EQ(IsCached(table, c.read), kept);
    }
}

// Worked values: 16 / cos(30 deg) = 16 / 0.8660254 = 18.475209, and the chain with A = 5 gives B =
// 10, C = 11 and D = 11*5/5 = 11. Computed results are printed with eight significant digits, so
// 2/3 becomes 0.66666667, whereas a plain number such as 2.50 is returned with its trailing zero
// because it is not computed at all.
TEST(evaluator_cell_test, numbers_with_units)
{
    const std::wstring a5 = Cell(L"A", L"5");
    // A value in the cell goes before the formula of the column: with 7 in the cell, the formula
    // "2 in" is not used. Emptiness is a valid value for numeric columns and passes through a bare
    // reference, so {A} on an empty A gives "" with EvalOk.
    ExpectCells({
        {"reference times two", Col(L"A", L"double", L"mm") + Col(L"B", L"double", L"mm", L"{A}*2"), a5, L"B", kOk,
         L"10"},
        {"corner width", Col(L"s", L"double", L"mm") + Col(L"e", L"double", L"mm", L"{s} / cos(30 deg)"),
         Cell(L"s", L"16"), L"e", kOk, L"18.475209"},
        {"chain three deep",
         Col(L"A", L"double", L"mm") + Col(L"B", L"double", L"mm", L"{A}*2") + Col(L"C", L"double", L"mm", L"{B}+1") +
             Col(L"D", L"double", L"mm", L"{C}*{A}/{A}"),
         a5, L"D", kOk, L"11"},
        {"into another unit", Col(L"A", L"double", L"mm") + Col(L"B", L"double", L"in", L"{A}"), Cell(L"A", L"25.4"),
         L"B", kOk, L"1"},
        {"an area", Col(L"A", L"double", L"mm") + Col(L"B", L"double", L"mm^2", L"{A}*{A}"), Cell(L"A", L"3"), L"B",
         kOk, L"9"},
        {"unitless", Col(L"N", L"integer", L"ul") + Col(L"M", L"integer", L"", L"{N}*3"), Cell(L"N", L"2"), L"M", kOk,
         L"6"},
        {"reference in another case", Col(L"A", L"double", L"mm") + Col(L"B", L"double", L"mm", L"{ a }*2"), a5, L"B",
         kOk, L"10"},
        {"plain number kept as written", Col(L"A", L"double", L"mm"), Cell(L"A", L"2.50"), L"A", kOk, L"2.50"},
        {"formula without references", Col(L"A", L"double", L"mm", L"2 in"), L"", L"A", kOk, L"50.8"},
        {"cell before formula", Col(L"A", L"double", L"mm", L"2 in"), Cell(L"A", L"7"), L"A", kOk, L"7"},
        {"eight significant digits", Col(L"A", L"double", L"mm", L"2/3"), L"", L"A", kOk, L"0.66666667"},
        {"empty real", Col(L"A", L"double", L"mm"), L"", L"A", kOk, L""},
        {"empty integer", Col(L"A", L"integer"), L"", L"A", kOk, L""},
        {"copy of an empty cell", Col(L"A", L"double", L"mm") + Col(L"B", L"double", L"mm", L"{A}"), L"", L"B", kOk,
         L""},
    });
}

// Three codes are told apart here. EvalSyntaxError stands for unbalanced braces, EvalTypeMismatch
// for a result of another kind than the column's, such as 3mm*3mm in a length column, and
// EvalExpressionError for texts or references that give no number.
TEST(evaluator_cell_test, values_the_host_cannot_give)
{
    // Each failing case has null as its value, so the caller's output must be untouched. Balance
    // matters once the text has an opening brace: "a}b{c}" is a syntax error, while a lone "}" is
    // ordinary text.
    ExpectCells({
        // An empty value is no number: it must not read as one of its unit.
        {"empty reference in arithmetic", Col(L"A", L"double", L"mm") + Col(L"B", L"double", L"mm", L"{A}*2"), L"",
         L"B", CTableEvaluator::EvalExpressionError, nullptr},
        {"unknown column", Col(L"B", L"double", L"mm", L"{Nope}*2"), L"", L"B", CTableEvaluator::EvalExpressionError,
         nullptr},
        {"not an expression", Col(L"A", L"double", L"mm", L"five"), L"", L"A", CTableEvaluator::EvalExpressionError,
         nullptr},
        {"text in a number", Col(L"S", L"string") + Col(L"B", L"double", L"mm", L"{S}*2"), Cell(L"S", L"abc"), L"B",
         CTableEvaluator::EvalExpressionError, nullptr},
        {"an area for a length", Col(L"A", L"double", L"mm") + Col(L"B", L"double", L"mm", L"{A}*{A}"),
         Cell(L"A", L"3"), L"B", CTableEvaluator::EvalTypeMismatch, nullptr},
        {"a length for a unitless column", Col(L"A", L"double", L"mm") + Col(L"B", L"double", L"ul", L"{A}*2"),
         Cell(L"A", L"5"), L"B", CTableEvaluator::EvalTypeMismatch, nullptr},
        {"unknown unit", Col(L"A", L"double", L"furlongs per fortnight", L"1+1"), L"", L"A",
         CTableEvaluator::EvalExpressionError, nullptr},
        {"division by zero", Col(L"A", L"double", L"mm", L"1/0"), L"", L"A", CTableEvaluator::EvalExpressionError,
         nullptr},
        {"unbalanced: a}b{c}", Col(L"A", L"double", L"mm", L"a}b{c}"), L"", L"A", CTableEvaluator::EvalSyntaxError,
         nullptr},
        {"unbalanced: {c", Col(L"A", L"double", L"mm", L"{c"), L"", L"A", CTableEvaluator::EvalSyntaxError, nullptr},
        {"unbalanced cell", Col(L"A", L"string"), Cell(L"A", L"{x"), L"A", CTableEvaluator::EvalSyntaxError, nullptr},
        // Without a reference there is nothing to balance: the text is literal.
        {"closing brace alone", Col(L"A", L"string", L"", L"}"), L"", L"A", kOk, L"}"},
    });
}

// In a string column an ampersand outside quotes separates pieces, which are then joined. Blanks
// around unquoted pieces are dropped and empty pieces add nothing, so "a && b &" gives "ab". A
// text that is one quoted piece without an ampersand is not split and keeps its quotes.
TEST(evaluator_cell_test, strings_and_booleans)
{
    // Referenced text is inserted after the formula has been split: a size of 1/2" & "UNC" keeps
    // its own quotes and ampersand. Boolean columns return the word as it was written, Yes or 0,
    // and do not normalise it. Unlike numbers and strings, an empty Boolean is a type mismatch.
    ExpectCells({
        {"designation", Col(L"size", L"string") + Col(L"d", L"string", L"", L"\"Hex nut ISO 4032 - \" & {size}"),
         Cell(L"size", L"M10"), L"d", kOk, L"Hex nut ISO 4032 - M10"},
        {"doubled quote", Col(L"A", L"string", L"", L"\"a\"\"b\" & c"), L"", L"A", kOk, L"a\"bc"},
        {"quoted pieces", Col(L"A", L"string", L"", L"\"A\"&\"B\""), L"", L"A", kOk, L"AB"},
        {"unquoted then quoted", Col(L"A", L"string", L"", L"x&\"y\"z"), L"", L"A", kOk, L"xyz"},
        {"one quoted piece keeps its quotes", Col(L"A", L"string", L"", L"\"abc\""), L"", L"A", kOk, L"\"abc\""},
        {"ampersand inside quotes", Col(L"A", L"string", L"", L"\"Nuts & bolts \" & \"M5\""), L"", L"A", kOk,
         L"Nuts & bolts M5"},
        {"referenced value is data", Col(L"size", L"string") + Col(L"d", L"string", L"", L"\"Nut \" & {size} & \" x\""),
         Cell(L"size", L"1/2\" & \"UNC\""), L"d", kOk, L"Nut 1/2\" & \"UNC\" x"},
        {"leading and doubled ampersands", Col(L"A", L"string", L"", L"a && b &"), L"", L"A", kOk, L"ab"},
        {"number in a string", Col(L"A", L"double", L"mm") + Col(L"S", L"string", L"", L"\"W\" & {A}"),
         Cell(L"A", L"5"), L"S", kOk, L"W5"},
        {"empty string", Col(L"S", L"string"), L"", L"S", kOk, L""},
        {"boolean word", Col(L"F", L"boolean"), Cell(L"F", L"Yes"), L"F", kOk, L"Yes"},
        {"boolean reference", Col(L"F", L"boolean") + Col(L"G", L"boolean", L"", L"{F}"), Cell(L"F", L"true"), L"G",
         kOk, L"true"},
        {"boolean from a number", Col(L"F", L"boolean"), Cell(L"F", L"0"), L"F", kOk, L"0"},
        {"not a boolean", Col(L"F", L"boolean"), Cell(L"F", L"maybe"), L"F", CTableEvaluator::EvalTypeMismatch,
         nullptr},
        {"empty boolean", Col(L"F", L"boolean"), L"", L"F", CTableEvaluator::EvalTypeMismatch, nullptr},
    });
}

// The host's comparisons, logic and conditionals pass through the library as they are; its `&`
// joins texts only in string columns, so `&&` reaches the host intact.
TEST(evaluator_cell_test, conditionals_and_logic_of_the_host)
{
    // Two lengths that every case with bg shares; the column under test, H or N, is appended to
    // them.
    const std::wstring bg = Col(L"B", L"double", L"mm") + Col(L"G", L"double", L"mm");
    // B = 5 and G = 7: the condition {B} > 3 holds, so H takes G, and the remainder 7 % 5 is 2.
    const std::wstring big = Cell(L"B", L"5") + Cell(L"G", L"7");
    // B = 2 makes {B} > 3 false, so the other branch is taken and 1in comes out as 25.4 in the mm
    // column.
    const std::wstring small = Cell(L"B", L"2") + Cell(L"G", L"7");
    // Uses both meanings of the ampersand in one chain. S joins texts and refers to C, whose && is
    // a logical operator: B = 5 lies between 3 and 10 and gives C = 1, so S is "class 1 of 5",
    // while B = 12 gives C = 2.
    const std::wstring size = Col(L"B", L"double", L"mm") +
                              Col(L"C", L"integer", L"ul", L"{B} > 3mm && {B} < 10mm ? 1 : 2") +
                              Col(L"S", L"string", L"", L"\"class \" & {C} & \" of \" & {B}");
    // In the guarded division B is 0, and the result is 0 and no error: dividing by zero in the
    // branch that is not taken does not spoil the expression.
    ExpectCells({
        {"branch taken", bg + Col(L"H", L"double", L"mm", L"{B} > 3 ? {G} : 1in"), big, L"H", kOk, L"7"},
        {"branch not taken", bg + Col(L"H", L"double", L"mm", L"{B} > 3 ? {G} : 1in"), small, L"H", kOk, L"25.4"},
        {"guarded division", bg + Col(L"H", L"double", L"mm", L"{B} != 0mm ? {G} * 2mm / {B} : 0"),
         Cell(L"B", L"0") + Cell(L"G", L"7"), L"H", kOk, L"0"},
        {"remainder", bg + Col(L"H", L"double", L"mm", L"{G} % {B}"), big, L"H", kOk, L"2"},
        {"equality of computed lengths", bg + Col(L"N", L"integer", L"ul", L"{B} * 0.2 == 1mm"), big, L"N", kOk, L"1"},
        {"&& in a number, & in a string", size + Col(L"X", L"string"), Cell(L"B", L"5"), L"S", kOk, L"class 1 of 5"},
        {"&& false", size, Cell(L"B", L"12"), L"S", kOk, L"class 2 of 12"},
        {"kinds that do not compare", bg + Col(L"H", L"double", L"mm", L"2mm > 3deg ? 1 : 2"), big, L"H",
         CTableEvaluator::EvalExpressionError, nullptr},
        {"? without :", bg + Col(L"H", L"double", L"mm", L"{B} > 3 ? {G}"), big, L"H",
         CTableEvaluator::EvalExpressionError, nullptr},
    });
}

// A range has four parts between brackets, separated by semicolons, and the column reads as the
// fourth. With the fourth empty, [1;10;1;] reads as 1. A value set by the host replaces the
// formula, and if it is a range itself it is treated in the same way, so [2;9;1;3] reads as 3.
TEST(evaluator_cell_test, custom_columns_take_the_value_of_their_range)
{
    // Passed as the extra attribute of Col(). Without it the brackets are not understood as a
    // range, as the last check of this test shows.
    const wchar_t* custom = L"Custom='true'";
    struct Case {
        const wchar_t* formula;
        const wchar_t* hostValue;  // null: none set
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"[1;10;1;5]", nullptr, L"5"},
        {L"[1;10;1;]", nullptr, L"1"},
        {L"[2 in;10 in;1 in;3 in]", nullptr, L"76.2"},
        {L"[1;10;1;5]", L"7", L"7"},
        {L"[1;10;1;5]", L"[2;9;1;3]", L"3"},
        {L"", L"8", L"8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.formula) + " " + (c.hostValue != nullptr ? ToUtf8(c.hostValue) : ""));
        auto family = Family(Col(L"R", L"double", L"mm", c.formula, custom), L"");
        if (c.hostValue != nullptr) {
            // The values are handed over before the first read of the family, so no value taken
            // from the formula is in the cache yet. The map is keyed by column id.
            std::map<CString, CString> values{{L"R", c.hostValue}};
            family->SetRangeColumnValues(values);
        }
        EXPECT_EQ(ReadCell(*family->GetEncapFamilyTable(), L"R").value, c.expected);
    }
    // A column that is not custom reads its formula as it is.
    auto family = Family(Col(L"R", L"double", L"mm", L"[1;10;1;5]"), L"");
    // The brackets go to the host as part of an ordinary expression, which it cannot evaluate.
    EXPECT_EQ(ReadCell(*family->GetEncapFamilyTable(), L"R").result, CTableEvaluator::EvalExpressionError);
}

TEST(evaluator_cell_test, material_columns_show_the_material_name)
{
    auto family =
        Family(Col(L"Mat", L"string") + Col(L"Label", L"string", L"", L"\"Made of \" & {Mat}"), Cell(L"Mat", L"S235"));
    CEncapFamilyTable& table = *family->GetEncapFamilyTable();
    // Has to come before the first read, so that neither column can have cached a text made while
    // Mat was still a plain string column. From here on a read of Mat gives the name that Units()
    // registered for the key.
    table.GetFamilyColumnByID(L"Mat")->UpdateColumnType(L"818a152a-d3c3-49ca-80ee-df7d91421b8e");
    EXPECT_EQ(ReadCell(table, L"Mat").value, L"Steel S235JR");
    // A reference takes the value that a read of the column gives, here the name and not the key
    // S235 that is stored in the cell.
    EXPECT_EQ(ReadCell(table, L"Label").value, L"Made of Steel S235JR");
}

TEST(evaluator_cell_test, numbers_with_the_precision_of_the_result)
{
    // 1/3 in reaches the host in cm; printed with six digits on the way back it would come out
    // as 0.33333346.
    struct Case {
        const wchar_t* unit;
        const wchar_t* formula;
        const wchar_t* expected;
    };
    // Very small and very large results switch to exponent form with the same eight digits:
    // 123456789 gives 1.2345679e+08. The "*1" in that case forces a computation, since a plain
    // number would be returned as written.
    const Case cases[] = {
        {L"in", L"1/3", L"0.33333333"},
        {L"mm", L"1/3", L"0.33333333"},
        {L"deg", L"1/3", L"0.33333333"},
        {L"mm", L"1e-7/3", L"3.3333333e-08"},
        {L"mm", L"123456789*1", L"1.2345679e+08"},
        {L"ft", L"2/3", L"0.66666667"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.unit) + " " + ToUtf8(c.formula));
        auto family = Family(Col(L"A", L"double", c.unit, c.formula), L"");
        EXPECT_EQ(ReadCell(*family->GetEncapFamilyTable(), L"A").value, c.expected);
    }
}

TEST(evaluator_cell_test, localized_decimal_separator)
{
    struct Case {
        const char* locale;
        // The separator that must be in force under this locale, checked before anything is read.
        wchar_t separator;
        const wchar_t* cell;  // in a Real column "A" (mm); "B" = {A}*2
        const wchar_t* a;
        const wchar_t* b;
    };
    // Both separators are accepted in a cell, and the output uses the one of the locale. In German
    // 1.25 reads as 1,25 and its double as 2,5; under "C" a cell with 1,5 reads as 1.5. A number
    // without decimals is the same in both.
    const Case cases[] = {
        {partfam_test::kGermanLocale, L',', L"2.5", L"2,5", L"5"},
        {partfam_test::kGermanLocale, L',', L"1,5", L"1,5", L"3"},
        {partfam_test::kGermanLocale, L',', L"10", L"10", L"20"},
        {partfam_test::kGermanLocale, L',', L"1.25", L"1,25", L"2,5"},
        {"C", L'.', L"1,5", L"1.5", L"3"},
        {"C", L'.', L"2.5", L"2.5", L"5"},
    };
    // The skip stands before the loop, so on a system without the German locale the two "C" cases
    // are left out as well.
    if (!partfam_test::LocaleInstalled(partfam_test::kGermanLocale)) GTEST_SKIP() << "no German locale";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + ToUtf8(c.cell));
        // Set before the family is built and read, since the locale decides how its numbers are
        // written.
        partfam_test::ScopedEnvironment locale("LC_ALL", c.locale);
        // Stops the test if the locale did not take effect, because the comparisons below would
        // then fail for a reason that has nothing to do with the evaluator.
        ASSERT_EQ(CStringUtil::GetDecimalSeparator(), c.separator);
        // The final true turns the localised separator on. Family() leaves it off by default, so
        // most tests expect a point.
        auto family = Family(Col(L"A", L"double", L"mm") + Col(L"B", L"double", L"mm", L"{A}*2"), Cell(L"A", c.cell),
                             new RecordingProvider(), true);
        CEncapFamilyTable& table = *family->GetEncapFamilyTable();
        EXPECT_EQ(ReadCell(table, L"A").value, c.a);
        EXPECT_EQ(ReadCell(table, L"B").value, c.b);
    }
}

// A cold read evaluates the chain below it on the way, and every cell of it is kept in the row's
// one cache, under its own id: the row's cache is made deep in the chain and found again above.
TEST(evaluator_cell_test, a_cold_read_keeps_every_cell_of_its_chain)
{
    auto family = Family(Col(L"A", L"double", L"mm") + Col(L"B", L"double", L"mm", L"{A}*2") +
                             Col(L"C", L"double", L"mm", L"{B}+1") + Col(L"D", L"double", L"mm", L"{C}*{A}/{A}"),
                         Cell(L"A", L"5"));
    CEncapFamilyTable& table = *family->GetEncapFamilyTable();
    // The only evaluating read in this test. It has to go through C and B down to A, which gives
    // 5, 10 and 11 on the way back up.
    EXPECT_EQ(ReadCell(table, L"D").value, L"11");
    // These values are looked up in the cache and not read through the table, since a read would
    // evaluate a missing cell and hide that it had not been kept.
    const std::pair<const wchar_t*, const wchar_t*> kept[] = {
        {L"A", L"5"}, {L"B", L"10"}, {L"C", L"11"}, {L"D", L"11"}};
    for (const auto& [id, value] : kept) {
        CString cached;
        EXPECT_EQ(table.GetValueCacheManager()->GetValue(L"r", id, L"en-US", cached), 0) << ToUtf8(id);
        EXPECT_EQ(cached, CString(value)) << ToUtf8(id);
    }
    // Four values but one cache: the count is of caches per row. Two would mean that the cache
    // made while evaluating A was not found again when D was stored.
    EXPECT_EQ(table.GetValueCacheManager()->GetCacheCount(), 1);
}

// A row deleted and made again under the same id is another row: its cells are read from it,
// never from the row the evaluator found before.
TEST(evaluator_cell_test, a_row_made_again_under_its_id_is_read_afresh)
{
    auto family = Family(Col(L"A", L"double", L"mm") + Col(L"B", L"double", L"mm", L"{A}*2"), Cell(L"A", L"5"));
    CEncapFamilyTable& table = *family->GetEncapFamilyTable();
    // Needed for its side effects: it caches A and B and makes the evaluator look up the row that
    // is about to be deleted.
    EXPECT_EQ(ReadCell(table, L"B").value, L"10");
    ASSERT_TRUE(table.DeleteRow(0));
    // The new row takes the same index and the same id, so neither can be used to tell it from the
    // old one.
    ASSERT_NE(table.InsertNewRow(0, L"r"), nullptr);
    table.SetValue(L"r", L"A", L"7", true);
    // 7*2 = 14. A result of 10 would mean that the old row or a value cached for it had answered.
    EXPECT_EQ(ReadCell(table, L"B").value, L"14");
}

TEST(evaluator_cell_test, unitless_fallback_is_returned_but_not_kept)
{
    std::vector<std::wstring> calls;
    // W adds a length and an angle, 5mm+2deg, which has no meaning with units. AfterW and WLast
    // both use W and A and differ only in the order of the two references.
    auto family =
        Family(Col(L"A", L"double", L"mm") + Col(L"C", L"double", L"deg") + Col(L"W", L"double", L"mm", L"{A}+{C}") +
                   Col(L"AfterW", L"double", L"mm", L"{W}+{A}") + Col(L"WLast", L"double", L"mm", L"{A}+{W}"),
               Cell(L"A", L"5") + Cell(L"C", L"2"), new RecordingProvider(&calls));
    CEncapFamilyTable& table = *family->GetEncapFamilyTable();

    // The evaluation with units fails and is repeated on bare numbers: 5 + 2 = 7. The caller gets
    // this number together with a warning code, so unlike a failure the output is written.
    const Read w = ReadCell(table, L"W");
    EXPECT_EQ(w.result, CTableEvaluator::EvalUnitlessWarning);
    EXPECT_EQ(w.value, L"7");
    // The fallback is the same text without the units.
    EXPECT_NE(std::find(calls.begin(), calls.end(), L"Evaluate(5+2|ul)"), calls.end());
    EXPECT_FALSE(IsCached(table, L"W"));
    // Remembered to show that the second read asks the host again. Had the warned value been
    // cached, the later read would have returned it from there.
    const size_t callsAfterFirstRead = calls.size();
    EXPECT_EQ(ReadCell(table, L"W").result, CTableEvaluator::EvalUnitlessWarning);
    EXPECT_GT(calls.size(), callsAfterFirstRead) << "a warned value is evaluated again";

    // The reference read last decides the code of the cell.
    EXPECT_EQ(ReadCell(table, L"AfterW").result, kOk);
    EXPECT_EQ(ReadCell(table, L"AfterW").value, L"12");
    EXPECT_TRUE(IsCached(table, L"AfterW"));
    EXPECT_EQ(ReadCell(table, L"WLast").result, CTableEvaluator::EvalUnitlessWarning);
    EXPECT_FALSE(IsCached(table, L"WLast"));
}

// ---------------------------------------------------------------------------------------------
// Circular references and depth

TEST(evaluator_circular_test, circles_give_circular_reference_and_cache_nothing)
{
    struct Case {
        const char* name;
        const wchar_t* type;
        // The order matters for the end of the test: the last formula is the one replaced to open
        // the circle, and the first is then read through it.
        std::vector<std::pair<const wchar_t*, const wchar_t*>> formulas;  // id, formula
    };
    // The circle of three closes with {a}, in lower case, so finding it depends on ids being
    // compared without regard to case.
    const Case cases[] = {
        {"self", L"double", {{L"A", L"{A}+1"}}},
        {"two", L"double", {{L"A", L"{B}"}, {L"B", L"{A}"}}},
        {"three", L"double", {{L"A", L"{B}+1"}, {L"B", L"{C}*2"}, {L"C", L"{a}-1"}}},
        {"five", L"double", {{L"A", L"{B}"}, {L"B", L"{C}"}, {L"C", L"{D}"}, {L"D", L"{E}"}, {L"E", L"{A}"}}},
        {"strings", L"string", {{L"A", L"\"x\" & {B}"}, {L"B", L"{A} & \"y\""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Free takes no part in the circle and serves to show that a failed evaluation does not
        // disturb other cells of the row.
        std::wstring columns = Col(L"Free", L"double", L"mm");
        for (const auto& [id, formula] : c.formulas) columns += Col(id, c.type, L"mm", formula);
        auto family = Family(columns, Cell(L"Free", L"4"));
        CEncapFamilyTable& table = *family->GetEncapFamilyTable();
        // Every member is tried as the starting point, since the result must not depend on where
        // the circle is entered. Each is also read a second time, after a failed read, and must
        // still leave the output alone.
        for (const auto& entry : c.formulas) {
            EXPECT_EQ(ReadCell(table, entry.first).result, CTableEvaluator::EvalCircularReference)
                << ToUtf8(entry.first);
            EXPECT_EQ(ReadCell(table, entry.first).value, L"<unset>");
        }
        for (const auto& entry : c.formulas) EXPECT_FALSE(IsCached(table, entry.first)) << ToUtf8(entry.first);
        // Nothing stays marked as under evaluation: other cells, and a cell of the circle once
        // it has a value of its own, evaluate.
        EXPECT_EQ(ReadCell(table, L"Free").value, L"4");
        // A value in the cell goes before the formula, so this opens the circle. For three columns
        // C = 3 gives B = 3*2 = 6 and A = 6+1 = 7. In the case of a single column, back and front
        // are the same cell, which then simply reads as 3.
        table.SetValue(L"r", c.formulas.back().first, L"3", true);
        EXPECT_EQ(ReadCell(table, c.formulas.front().first).result, kOk);
    }
}

TEST(evaluator_circular_test, the_same_column_in_two_rows_is_no_circle)
{
    // Built directly, because Family() makes a single row. Both rows hold column A under one id,
    // so a mark or a cached value kept by column alone would mix them up: r1 must give 2 and r2
    // must give 4.
    auto family = std::make_unique<CEncapFamily>(
        TableXml(Col(L"A", L"double", L"mm") + Col(L"B", L"double", L"mm", L"{A}*2"),
                 L"<Row RowId='r1'><Cell ColumnId='A'>1</Cell></Row><Row RowId='r2'><Cell ColumnId='A'>2</Cell></Row>")
            .c_str(),
        std::vector<CString>{kStringsEn}, L"", new RecordingProvider(), false);
    CEncapFamilyTable& table = *family->GetEncapFamilyTable();
    EXPECT_EQ(ReadCell(table, L"B", L"r1").value, L"2");
    EXPECT_EQ(ReadCell(table, L"B", L"r2").value, L"4");
}

// Columns C0 = 1 and Ci = {C(i-1)}+1.
std::wstring ChainColumns(int length)
{
    // Written as a formula and not as a cell, because the circle test below looks for exactly this
    // attribute text and replaces it. Column Ci has the value i + 1, so the last of n columns
    // reads as n.
    std::wstring columns = Col(L"C0", L"double", L"mm", L"1");
    for (int i = 1; i < length; ++i) {
        const std::wstring id = L"C" + std::to_wstring(i);
        const std::wstring formula = L"{C" + std::to_wstring(i - 1) + L"}+1";
        columns += Col(id.c_str(), L"double", L"mm", formula.c_str());
    }
    return columns;
}

// A chain evaluates whatever its length and whichever end is read first; a circle closed at
// the end of a long chain is found from anywhere in it.
TEST(evaluator_circular_test, chains_of_any_length_give_one_result_in_any_order)
{
    // Long enough that an evaluation nesting several function calls for each link could run out of
    // stack.
    const int length = 20000;
    const std::wstring last = L"C" + std::to_wstring(length - 1);
    {
        // First block: the far end is read with nothing cached, so one read has to work through
        // all 20000 columns. C1 is then in the cache, and C999 reads as 999 + 1 = 1000.
        auto family = Family(ChainColumns(length), L"");
        CEncapFamilyTable& table = *family->GetEncapFamilyTable();
        EXPECT_EQ(ReadCell(table, last.c_str()).value, std::to_wstring(length));
        EXPECT_TRUE(IsCached(table, L"C1"));
        EXPECT_EQ(ReadCell(table, L"C999").value, L"1000");
    }
    {
        // A new family, so that nothing cached by the first block can help.
        auto family = Family(ChainColumns(length), L"");
        CEncapFamilyTable& table = *family->GetEncapFamilyTable();
        // Starts at the near end and moves up 97 columns at a time, so each read can build on
        // values cached by the one before. The results are dropped here; what counts is that the
        // last column comes out the same as in a cold read.
        for (int i = 0; i < length; i += 97) ReadCell(table, (L"C" + std::to_wstring(i)).c_str());
        EXPECT_EQ(ReadCell(table, last.c_str()).value, std::to_wstring(length));
    }
    {
        // C0 = {last}+1 closes the circle.
        std::wstring columns = ChainColumns(length);
        // With its closing quote this text fits C0 alone, as the other formulas start with a
        // brace. It must be found, since replace() throws when it is given the position npos.
        const std::wstring first = L"ColumnwideValue=\"1\"";
        columns.replace(columns.find(first), first.size(), L"ColumnwideValue=\"{" + last + L"}+1\"");
        auto family = Family(columns, L"");
        CEncapFamilyTable& table = *family->GetEncapFamilyTable();
        // Read once from the last column and once from the middle: both must report the circle,
        // and C1, which lies on it, must not have been cached by either.
        EXPECT_EQ(ReadCell(table, last.c_str()).result, CTableEvaluator::EvalCircularReference);
        EXPECT_EQ(ReadCell(table, L"C5000").result, CTableEvaluator::EvalCircularReference);
        EXPECT_FALSE(IsCached(table, L"C1"));
    }
}

// ---------------------------------------------------------------------------------------------
// Free expressions

class evaluator_text_test : public ::testing::Test {
protected:
    // Runs before each test on a new fixture object, so the list of calls and the value cache
    // start empty. A is 25.4 mm, exactly one inch, which keeps conversions easy to follow, and W
    // is a cell that reads with the unitless warning.
    void SetUp() override
    {
        family = Family(Col(L"A", L"double", L"mm") + Col(L"Inch", L"double", L"in") + Col(L"N", L"integer") +
                            Col(L"size", L"string") + Col(L"F", L"boolean") + Col(L"Empty", L"double", L"mm") +
                            Col(L"C", L"double", L"deg") + Col(L"W", L"double", L"mm", L"{A}+{C}"),
                        Cell(L"A", L"25.4") + Cell(L"Inch", L"2") + Cell(L"N", L"3") + Cell(L"size", L"M10") +
                            Cell(L"F", L"no") + Cell(L"C", L"2"),
                        new RecordingProvider(&calls));
        table = family->GetEncapFamilyTable();
    }
    // Evaluates a text that belongs to no column, so type, unit and kind come from the caller. The
    // row matters only for the references in the text.
    Read Evaluate(const wchar_t* expression, DataTypes::ColumnDataType type, const wchar_t* unit,
                  DataTypes::ColumnFormulaType kind = DataTypes::FormulaNormal, const wchar_t* rowId = L"r")
    {
        // The same marker as in ReadCell, so untouched output can be recognised here too.
        CString value(L"<unset>");
        const Result result = table->Evaluate(expression, kind, type, rowId, unit, value);
        return {result, value.str()};
    }

    // Declared before family and so destroyed after it, since the provider given to the family
    // keeps a pointer to this list.
    std::vector<std::wstring> calls;
    std::unique_ptr<CEncapFamily> family;
    // Belongs to family and is valid only as long as that is.
    CEncapFamilyTable* table = nullptr;
};

TEST_F(evaluator_text_test, expressions_with_references_of_a_row)
{
    using DT = DataTypes;
    struct Case {
        const wchar_t* expression;
        DT::ColumnDataType type;
        const wchar_t* unit;
        DT::ColumnFormulaType kind;
        Result result;
        // Null means that the output must keep its marker.
        const wchar_t* value;
    };
    // A free expression gets its references as bare numbers converted to the result unit.
    // {Inch}+{A} in mm is 50.8 + 25.4 = 76.2, and {A}*{A} is 25.4 * 25.4 = 645.16 and passes,
    // although the same text as the formula of a length column is a type mismatch. Writing the
    // units out, {A} mm * {A} mm, makes it an area again. References in string expressions are
    // converted too: {A} in inches reads as 1.
    const Case cases[] = {
        {L"{A}*2", DT::DataTypeReal, L"mm", DT::FormulaNormal, kOk, L"50.8"},
        {L"{A}", DT::DataTypeReal, L"in", DT::FormulaNormal, kOk, L"1"},
        {L"{Inch}+{A}", DT::DataTypeReal, L"mm", DT::FormulaNormal, kOk, L"76.2"},
        {L"{A}", DT::DataTypeReal, L"mm", DT::FormulaNormal, kOk, L"25.4"},
        {L"{N}*2", DT::DataTypeInteger, L"", DT::FormulaNormal, kOk, L"6"},
        {L"1/3", DT::DataTypeReal, L"in", DT::FormulaNormal, kOk, L"0.33333333"},
        {L"2.5", DT::DataTypeReal, L"mm", DT::FormulaNormal, kOk, L"2.5"},
        {L"[1;10;1;5]", DT::DataTypeReal, L"mm", DT::FormulaRange, kOk, L"5"},
        {L"[{A};100;1;]", DT::DataTypeReal, L"mm", DT::FormulaRange, kOk, L"25.4"},
        // A unitless value does not become a length.
        {L"{N}", DT::DataTypeReal, L"mm", DT::FormulaNormal, CTableEvaluator::EvalExpressionError, nullptr},
        {L"\"Nut \" & {size}", DT::DataTypeString, L"", DT::FormulaNormal, kOk, L"Nut M10"},
        {L"\"W \" & {A} & \" in\"", DT::DataTypeString, L"in", DT::FormulaNormal, kOk, L"W 1 in"},
        {L"\"W \" & {Inch}", DT::DataTypeString, L"mm", DT::FormulaNormal, kOk, L"W 50.8"},
        {L"{F}", DT::DataTypeBoolean, L"", DT::FormulaNormal, kOk, L"no"},
        {L"{size}", DT::DataTypeBoolean, L"", DT::FormulaNormal, CTableEvaluator::EvalTypeMismatch, nullptr},
        {L"{A}*{A}", DT::DataTypeReal, L"mm", DT::FormulaNormal, kOk, L"645.16"},
        {L"{A} mm * {A} mm", DT::DataTypeReal, L"mm", DT::FormulaNormal, CTableEvaluator::EvalTypeMismatch, nullptr},
        {L"5", DT::DataTypeReal, L"mm", DT::FormulaRange, CTableEvaluator::EvalRangeError, nullptr},
        {L"{A", DT::DataTypeReal, L"mm", DT::FormulaNormal, CTableEvaluator::EvalSyntaxError, nullptr},
        {L"{Nope}", DT::DataTypeReal, L"mm", DT::FormulaNormal, CTableEvaluator::EvalExpressionError, nullptr},
        {L"{A}+", DT::DataTypeReal, L"mm", DT::FormulaNormal, CTableEvaluator::EvalExpressionError, nullptr},
        {L"{Empty}*2", DT::DataTypeReal, L"mm", DT::FormulaNormal, CTableEvaluator::EvalExpressionError, nullptr},
        {L"{size}", DT::DataTypeReal, L"mm", DT::FormulaNormal, CTableEvaluator::EvalExpressionError, nullptr},
        // A referenced value that cannot be converted is an error, not some number.
        {L"{C}", DT::DataTypeReal, L"mm", DT::FormulaNormal, CTableEvaluator::EvalExpressionError, nullptr},
        {L"{W}", DT::DataTypeReal, L"mm", DT::FormulaNormal, CTableEvaluator::EvalUnitlessWarning, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.expression) + " in " + ToUtf8(c.unit));
        // A reference to W gives the warning but writes no value here, in contrast to a read of
        // the cell W itself, which returns the fallback number.
        const Read read = Evaluate(c.expression, c.type, c.unit, c.kind);
        EXPECT_EQ(read.result, c.result);
        EXPECT_EQ(read.value, c.value != nullptr ? c.value : L"<unset>");
    }
}

TEST_F(evaluator_text_test, references_are_read_in_the_row_given)
{
    // The square brackets are text, and make it visible when the reference between them reads as
    // empty.
    EXPECT_EQ(Evaluate(L"\"[\" & {size} & \"]\"", DataTypes::DataTypeString, L"", DataTypes::FormulaNormal, L"r").value,
              L"[M10]");
    // A row without cells: the reference reads empty.
    EXPECT_EQ(
        Evaluate(L"\"[\" & {size} & \"]\"", DataTypes::DataTypeString, L"", DataTypes::FormulaNormal, L"none").value,
        L"[]");
}

TEST_F(evaluator_text_test, values_from_expressions)
{
    // The start value is one that no expression here gives, so a result that was not written would
    // be noticed.
    double value = -1;
    EXPECT_TRUE(table->GetValueFromExpression(L"1 in", L"mm", value));
    EXPECT_DOUBLE_EQ(value, 25.4);
    EXPECT_TRUE(table->GetValueFromExpression(L"1/3", L"in", value));
    // The result is a number and not printed text, so it is not cut to eight digits. The small
    // tolerance leaves room for rounding in the conversion between units.
    EXPECT_NEAR(value, 1.0 / 3.0, 1e-15);
    EXPECT_TRUE(table->GetValueFromExpression(L"2*3", L"", value));
    EXPECT_DOUBLE_EQ(value, 6.0);
    EXPECT_TRUE(table->GetValueFromExpression(L"10 mm", L"cm", value));
    EXPECT_DOUBLE_EQ(value, 1.0);
    // Set again because the last successful call left 1 in it. The check at the end then covers
    // all three failures: a broken expression, an unknown unit and a null pointer.
    value = -1;
    EXPECT_FALSE(table->GetValueFromExpression(L"2 +", L"mm", value));
    EXPECT_FALSE(table->GetValueFromExpression(L"1", L"no such unit", value));
    EXPECT_FALSE(table->GetValueFromExpression(nullptr, L"mm", value));
    EXPECT_EQ(value, -1);
}

// ---------------------------------------------------------------------------------------------
// Formula checks

TEST(evaluator_syntax_test, formulas_are_checked_before_they_are_stored)
{
    using DT = DataTypes;
    // The row has no cells on purpose. A check looks at the types and units of the columns and not
    // at values, so {A}*2 passes here although reading it with an empty A would fail.
    auto family = Family(Col(L"A", L"double", L"mm") + Col(L"N", L"integer", L"ul") + Col(L"S", L"string") +
                             Col(L"F", L"boolean") + Col(L"G", L"boolean"),
                         L"");
    CEncapFamilyTable& table = *family->GetEncapFamilyTable();
    struct Case {
        const wchar_t* formula;
        DT::ColumnFormulaType kind;
        DT::ColumnDataType type;
        const wchar_t* unit;
        Result expected;
    };
    // For ranges the first two parts are the bounds, and the fourth must lie between them: 50 and
    // 0 both fail for 1 to 10. Empty third and fourth parts are accepted, but three parts in place
    // of four are not. [1cm;20mm;1mm;15mm] passes because it is compared as 10, 20 and 15 in mm;
    // by bare numbers 15 would pass too, but so would [10mm;5mm;1mm;7mm] fail either way.
    const Case cases[] = {
        {L"{A}*2", DT::FormulaNormal, DT::DataTypeReal, L"mm", kOk},
        {L"{ A } * 2 + {n}", DT::FormulaNormal, DT::DataTypeReal, L"mm", kOk},
        {L"{A}/cos(30 deg)", DT::FormulaNormal, DT::DataTypeReal, L"mm", kOk},
        // Every read of these gives a value of another kind than the column's.
        {L"{A}/cos(30 deg)", DT::FormulaNormal, DT::DataTypeReal, L"", CTableEvaluator::EvalTypeMismatch},
        {L"{A}*{A}", DT::FormulaNormal, DT::DataTypeReal, L"mm", CTableEvaluator::EvalTypeMismatch},
        {L"5 mm * 2 mm", DT::FormulaNormal, DT::DataTypeReal, L"mm", CTableEvaluator::EvalTypeMismatch},
        {L"{N}+1", DT::FormulaNormal, DT::DataTypeInteger, L"", kOk},
        {L"5 mm + 2", DT::FormulaNormal, DT::DataTypeReal, L"mm", kOk},
        {L"a}b{c}", DT::FormulaNormal, DT::DataTypeReal, L"mm", CTableEvaluator::EvalSyntaxError},
        {L"{c", DT::FormulaNormal, DT::DataTypeReal, L"mm", CTableEvaluator::EvalSyntaxError},
        {L"{c}*2", DT::FormulaNormal, DT::DataTypeReal, L"mm", CTableEvaluator::EvalUnknownColumn},
        {L"{}", DT::FormulaNormal, DT::DataTypeString, L"", CTableEvaluator::EvalUnknownColumn},
        {L"{S}*2", DT::FormulaNormal, DT::DataTypeReal, L"mm", CTableEvaluator::EvalTypeMismatch},
        {L"{A}*2", DT::FormulaNormal, DT::DataTypeInteger, L"", CTableEvaluator::EvalTypeMismatch},
        {L"abc", DT::FormulaNormal, DT::DataTypeReal, L"mm", CTableEvaluator::EvalTypeMismatch},
        {L"5 mm + 2 deg", DT::FormulaNormal, DT::DataTypeReal, L"mm", CTableEvaluator::EvalTypeMismatch},
        {L"{A} > 3 ? {A} : 1in", DT::FormulaNormal, DT::DataTypeReal, L"mm", kOk},
        {L"{A} >= 1mm && {A} <= 2in || !({N} == 0) ? 1 : 0", DT::FormulaNormal, DT::DataTypeReal, L"", kOk},
        {L"{A} > 3deg ? 1 : 2", DT::FormulaNormal, DT::DataTypeReal, L"", CTableEvaluator::EvalTypeMismatch},
        {L"{A} > 3 ? {A}", DT::FormulaNormal, DT::DataTypeReal, L"mm", CTableEvaluator::EvalTypeMismatch},
        {L"mod({A}, 2mm) + {A} % 3 + hypot({A}, 1) * sign({N})", DT::FormulaNormal, DT::DataTypeReal, L"mm", kOk},
        {L"atan2({A}, 2mm)", DT::FormulaNormal, DT::DataTypeReal, L"deg", kOk},
        {L"\"n\" & {N} & \"x\"", DT::FormulaNormal, DT::DataTypeString, L"", kOk},
        {L"\"x\" & {A} & {S}", DT::FormulaNormal, DT::DataTypeString, L"", kOk},
        {L"anything", DT::FormulaNormal, DT::DataTypeString, L"", kOk},
        {L"{F}", DT::FormulaNormal, DT::DataTypeBoolean, L"", kOk},
        {L"{F} {G}", DT::FormulaNormal, DT::DataTypeBoolean, L"", CTableEvaluator::EvalTypeMismatch},
        {L"{A}", DT::FormulaNormal, DT::DataTypeBoolean, L"", CTableEvaluator::EvalTypeMismatch},
        {L"yes", DT::FormulaNormal, DT::DataTypeBoolean, L"", kOk},
        {L"maybe", DT::FormulaNormal, DT::DataTypeBoolean, L"", CTableEvaluator::EvalTypeMismatch},
        {L"S235", DT::FormulaMaterial, DT::DataTypeString, L"", CTableEvaluator::EvalUnknownColumn},
        {L"[1;10;1;5]", DT::FormulaRange, DT::DataTypeReal, L"mm", kOk},
        {L"[1;10;;]", DT::FormulaRange, DT::DataTypeReal, L"mm", kOk},
        {L"[1;{A};1;5]", DT::FormulaRange, DT::DataTypeReal, L"mm", kOk},
        {L"[10;1;1;5]", DT::FormulaRange, DT::DataTypeReal, L"mm", CTableEvaluator::EvalRangeError},
        {L"[1;10;20;5]", DT::FormulaRange, DT::DataTypeReal, L"mm", CTableEvaluator::EvalRangeError},
        {L"[1;10;1;50]", DT::FormulaRange, DT::DataTypeReal, L"mm", CTableEvaluator::EvalRangeError},
        {L"[1;10;1;0]", DT::FormulaRange, DT::DataTypeReal, L"mm", CTableEvaluator::EvalRangeError},
        // Parts with units compare by their size in the column's unit.
        {L"[10mm;5mm;1mm;7mm]", DT::FormulaRange, DT::DataTypeReal, L"mm", CTableEvaluator::EvalRangeError},
        {L"[1cm;20mm;1mm;15mm]", DT::FormulaRange, DT::DataTypeReal, L"mm", kOk},
        {L"[1;10;1]", DT::FormulaRange, DT::DataTypeReal, L"mm", CTableEvaluator::EvalRangeError},
        {L"[1;x;1;5]", DT::FormulaRange, DT::DataTypeReal, L"mm", CTableEvaluator::EvalTypeMismatch},
        {L"[1;{B};1;5]", DT::FormulaRange, DT::DataTypeReal, L"mm", CTableEvaluator::EvalUnknownColumn},
        {L"[1;10;1;5]", DT::FormulaRange, DT::DataTypeString, L"", CTableEvaluator::EvalTypeMismatch},
        {L"[1;10;1;5]", DT::FormulaRange, DT::DataTypeBoolean, L"", CTableEvaluator::EvalTypeMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.formula));
        // The check gets no row, in line with its looking at columns only, and the references in a
        // formula need not have a value.
        EXPECT_EQ(table.CheckFormulaSyntax(c.formula, c.kind, c.type, c.unit), c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// What the host is asked

TEST(evaluator_provider_test, calls_made_for_a_cell_and_its_reference)
{
    std::vector<std::wstring> calls;
    auto family = Family(Col(L"A", L"double", L"mm") + Col(L"B", L"double", L"mm", L"{A}*2"), Cell(L"A", L"5"),
                         new RecordingProvider(&calls));
    CEncapFamilyTable& table = *family->GetEncapFamilyTable();
    EXPECT_EQ(ReadCell(table, L"B").value, L"10");
    // The exact list in its order: the base unit of the column, then the expression with the
    // reference written as a number with its unit, then the answer brought back to the column's
    // unit. The host answers in its base unit, so 5mm*2 is 1 cm and becomes 10 mm. The plain
    // number in A causes no call of its own.
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"Base(mm)", L"Evaluate(5mm*2|mm)", L"Convert(1|cm|mm)"}));
    // Emptied so that anything found after the second read must come from that read.
    calls.clear();
    EXPECT_EQ(ReadCell(table, L"B").value, L"10");
    EXPECT_TRUE(calls.empty()) << "the second read comes from the cache";
}

TEST(evaluator_provider_test, intermediate_numbers_keep_every_digit)
{
    std::vector<std::wstring> calls;
    auto family = Family(Col(L"A", L"double", L"in", L"1/3"), L"", new RecordingProvider(&calls));
    EXPECT_EQ(ReadCell(*family->GetEncapFamilyTable(), L"A").value, L"0.33333333");
    // An assertion and not an expectation, because calls[2] below would be out of range with fewer
    // calls.
    ASSERT_EQ(calls.size(), 3u);
    // Seventeen digits, which read back as the very number the host gave (1/3 in, in cm).
    EXPECT_EQ(calls[2], L"Convert(0.84666666666666668|cm|in)");
    // Confirms the expected text itself: parsed again, it equals 1/3 * 2.54 bit for bit, which a
    // shorter text would not ensure.
    EXPECT_EQ(std::stod("0.84666666666666668"), 1.0 / 3.0 * 2.54);
}

// Checked formulas are not remembered: checking ever new ones keeps no memory that grows with
// them. (Heap figures are the allocator's own, which the sanitizers replace.)
TEST(evaluator_check_test, checking_many_formulas_keeps_no_memory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own figures";
#else
    auto family = Family(Col(L"A", L"double", L"mm"), Cell(L"A", L"5"));
    CEncapFamilyTable& table = *family->GetEncapFamilyTable();
    // The changing factor makes every formula a new text, so a store keyed by text would grow with
    // each call. ASSERT_EQ leaves only this lambda when it fails, not the test around it.
    auto check = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            const std::wstring formula = L"{A}*" + std::to_wstring(i) + L"+{ A }";
            ASSERT_EQ(
                table.CheckFormulaSyntax(formula.c_str(), DataTypes::FormulaNormal, DataTypes::DataTypeReal, L"mm"),
                CTableEvaluator::EvalOk);
        }
    };
    // A first round, so that memory which is set up once, such as the shared unit evaluator, is
    // allocated before the first figure is taken.
    check(0, 1000);
    // The bytes in blocks that are currently allocated. Memory that has been freed does not count,
    // so temporary texts made during a check do not disturb the comparison.
    const size_t before = mallinfo2().uordblks;
    check(1000, 200000);
    const size_t after = mallinfo2().uordblks;
    // One MiB of room against 199,000 new formulas. That is little more than five bytes for each,
    // so keeping even the shortest record per formula would exceed it.
    EXPECT_LT(after, before + (1u << 20)) << before << " -> " << after;
#endif
}

TEST(evaluator_provider_test, exceptions_of_the_host)
{
    // The pointer is kept so that throwOn can be changed while the family is using the provider.
    auto* provider = new RecordingProvider();
    auto family =
        Family(Col(L"A", L"double", L"mm") + Col(L"B", L"double", L"mm", L"{A}*2"), Cell(L"A", L"5"), provider);
    CEncapFamilyTable& table = *family->GetEncapFamilyTable();

    // Checks count them as failure.
    provider->throwOn = L"Evaluate";
    EXPECT_EQ(table.CheckFormulaSyntax(L"{A}*2", DataTypes::FormulaNormal, DataTypes::DataTypeReal, L"mm"),
              CTableEvaluator::EvalTypeMismatch);
    EXPECT_EQ(table.CheckFormulaSyntax(L"[1;10;1;5]", DataTypes::FormulaRange, DataTypes::DataTypeReal, L"mm"),
              CTableEvaluator::EvalTypeMismatch);

    // Evaluation lets them reach the caller, and leaves no cell marked as under evaluation.
    provider->throwOn = L"Convert";
    CString value;
    EXPECT_THROW(table.GetValue(L"r", L"B", value), std::runtime_error);
    // The number was not complete when the exception passed through, so nothing may be stored for
    // B.
    EXPECT_FALSE(IsCached(table, L"B"));
    provider->throwOn.clear();
    // A mark left on B would make this read report a circular reference instead of 10.
    EXPECT_EQ(ReadCell(table, L"B").value, L"10");
}

// ---------------------------------------------------------------------------------------------
// Without a host evaluator

TEST(evaluator_no_provider_test, tables_without_a_host_evaluator)
{
    // Both tables are made from this one text, so their differences come from how they are built
    // and not from their content.
    const std::wstring xml = TableXml(
        Col(L"A", L"double", L"mm") + Col(L"B", L"double", L"mm", L"{A}*2") + Col(L"C", L"double", L"mm", L"{A}") +
            Col(L"size", L"string") + Col(L"d", L"string", L"", L"\"Nut \" & {size}") + Col(L"F", L"boolean"),
        L"<Row RowId='r'>" + Cell(L"A", L"5") + Cell(L"size", L"M5") + Cell(L"F", L"true") + L"</Row>");

    // A table built on the element without a family (it sees no formulas), and a family given
    // no evaluator.
    XMLParser document(xml.c_str());
    XMLNode tableNode;
    // Must succeed before the next line, which builds the table on this node.
    ASSERT_TRUE(document.GetRootNode().GetChildNode(L"FamilyTable", tableNode));
    CEncapFamilyTable orphan(tableNode, nullptr, L"");
    CEncapFamily family(xml.c_str(), {kStringsEn}, L"", nullptr, false);
    CEncapFamilyTable& withoutHost = *family.GetEncapFamilyTable();

    // Joining texts is done by the library itself, so this formula works without a host. Numeric
    // formulas need one, and that includes the bare reference {A} from mm to mm in column C.
    EXPECT_EQ(ReadCell(withoutHost, L"d").value, L"Nut M5");
    EXPECT_EQ(ReadCell(withoutHost, L"B").result, CTableEvaluator::EvalExpressionError);
    EXPECT_EQ(ReadCell(withoutHost, L"C").result, CTableEvaluator::EvalExpressionError);
    // Without a family the table sees no formulas, so these columns count as empty and read as ""
    // instead of failing.
    EXPECT_EQ(ReadCell(orphan, L"B").value, L"");
    EXPECT_EQ(ReadCell(orphan, L"d").value, L"");

    for (CEncapFamilyTable* table : {&orphan, &withoutHost}) {
        SCOPED_TRACE(table == &orphan ? "no family" : "no evaluator");
        EXPECT_EQ(ReadCell(*table, L"A").value, L"5");
        EXPECT_EQ(ReadCell(*table, L"size").value, L"M5");
        EXPECT_EQ(ReadCell(*table, L"F").value, L"true");

        CString value;
        // A plain number needs no evaluation and is returned as it is. An expression, or a
        // reference that has to be converted to another unit, fails below.
        EXPECT_EQ(table->Evaluate(L"7", DataTypes::FormulaNormal, DataTypes::DataTypeReal, L"r", L"mm", value), kOk);
        EXPECT_EQ(value, L"7");
        EXPECT_EQ(
            table->Evaluate(L"{size} & \"!\"", DataTypes::FormulaNormal, DataTypes::DataTypeString, L"r", L"", value),
            kOk);
        EXPECT_EQ(value, L"M5!");
        EXPECT_EQ(table->Evaluate(L"{A}", DataTypes::FormulaNormal, DataTypes::DataTypeReal, L"r", L"in", value),
                  CTableEvaluator::EvalExpressionError);
        EXPECT_EQ(table->Evaluate(L"{A}*2", DataTypes::FormulaNormal, DataTypes::DataTypeReal, L"r", L"mm", value),
                  CTableEvaluator::EvalExpressionError);
        EXPECT_EQ(table->CheckFormulaSyntax(L"2.5", DataTypes::FormulaNormal, DataTypes::DataTypeReal, L"mm"), kOk);
        // With no host to compute 2*3 the check cannot confirm that it is a length, and reports a
        // type mismatch. The plain 2.5 above needs no such confirmation.
        EXPECT_EQ(table->CheckFormulaSyntax(L"2*3", DataTypes::FormulaNormal, DataTypes::DataTypeReal, L"mm"),
                  CTableEvaluator::EvalTypeMismatch);
        // Plain numbers in a range are compared without a host, so 50 is still found to lie
        // outside 1 to 10. The unit is empty in both range checks.
        EXPECT_EQ(table->CheckFormulaSyntax(L"[1;10;1;50]", DataTypes::FormulaRange, DataTypes::DataTypeReal, L""),
                  CTableEvaluator::EvalRangeError);
        EXPECT_EQ(table->CheckFormulaSyntax(L"[1;10;1;5]", DataTypes::FormulaRange, DataTypes::DataTypeReal, L""), kOk);
        double number = -1;
        // Fails even for the plain number 5, unlike Evaluate() above with 7, and leaves the output
        // at its start value.
        EXPECT_FALSE(table->GetValueFromExpression(L"5", L"mm", number));
        EXPECT_EQ(number, -1);
    }

    // The default-constructed table has neither columns nor a value cache.
    CEncapFamilyTable empty;
    // This form takes row, column and language and evaluates a cell. With no columns to look in,
    // it answers with EvalNoValue and not with an error of the expression.
    EXPECT_EQ(empty.Evaluate(CString(L"r"), CString(L"A"), CString(L"en-US")), CTableEvaluator::EvalNoValue);
    CString value;
    EXPECT_EQ(empty.Evaluate(L"{A}", DataTypes::FormulaNormal, DataTypes::DataTypeReal, L"r", L"mm", value),
              CTableEvaluator::EvalExpressionError);
    // The check reports the unknown column by its own code, while the evaluation just above gives
    // the general expression error for the same text.
    EXPECT_EQ(empty.CheckFormulaSyntax(L"{A}", DataTypes::FormulaNormal, DataTypes::DataTypeReal, L"mm"),
              CTableEvaluator::EvalUnknownColumn);
}

// ---------------------------------------------------------------------------------------------
// Malformed and huge formula texts

std::wstring Repeat(const std::wstring& piece, int count)
{
    std::wstring text;
    // Reserves the full length at once, so long texts are built without repeated copying. The cast
    // makes the product a size_t, and count must not be negative.
    text.reserve(piece.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

TEST(evaluator_malformed_test, huge_and_malformed_formulas_give_result_codes)
{
    struct Case {
        const char* name;
        const wchar_t* type;
        // Held as a string and not as a pointer like the other fields, because most of these texts
        // are built at run time.
        std::wstring formula;
        Result result;
    };
    // Ten thousand nested levels around a 1. It is valid as an expression, but it has to end with
    // a result code and not exhaust the stack of a parser that calls itself for each level.
    const std::wstring deep = Repeat(L"(", 10000) + L"1" + Repeat(L")", 10000);
    // The outcome depends on the type of the column: closing braces alone are literal text in a
    // string column, while a text with an opening brace has to balance whatever its length.
    const Case cases[] = {
        {"100 KB literal", L"string", Repeat(L"abcdefghij", 10000), kOk},
        {"100 KB of pieces", L"string", Repeat(L"\"ab\" & ", 15000) + L"\"z\"", kOk},
        {"10,000 references", L"double", L"0" + Repeat(L"+{A}", 10000), kOk},
        {"10,000 string references", L"string", Repeat(L"{S} & ", 10000) + L"\"!\"", kOk},
        {"10,000 unknown references", L"double", Repeat(L"{Nope}+", 10000) + L"1",
         CTableEvaluator::EvalExpressionError},
        {"deep parentheses", L"double", deep, CTableEvaluator::EvalExpressionError},
        {"deep parentheses around a reference", L"double", Repeat(L"(", 5000) + L"{A}" + Repeat(L")", 5000),
         CTableEvaluator::EvalExpressionError},
        {"only opening braces", L"double", Repeat(L"{", 100000), CTableEvaluator::EvalSyntaxError},
        {"only closing braces", L"string", Repeat(L"}", 100000), kOk},
        {"braces inside out", L"double", Repeat(L"}{", 50000), CTableEvaluator::EvalSyntaxError},
        {"nested braces", L"double", Repeat(L"{", 5000) + L"A" + Repeat(L"}", 5000), CTableEvaluator::EvalSyntaxError},
        {"empty references", L"double", Repeat(L"{}", 5000), CTableEvaluator::EvalExpressionError},
        {"operators only", L"double", Repeat(L"+-*/^", 20000), CTableEvaluator::EvalExpressionError},
        {"control characters", L"double",
         L"1\t+\x7f"
         L"2",
         CTableEvaluator::EvalExpressionError},
        {"huge number", L"double", L"1e999999*2", CTableEvaluator::EvalExpressionError},
        {"boolean words", L"boolean", Repeat(L"yes ", 25000), CTableEvaluator::EvalTypeMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text is put in the cell of X and not in the column's formula, so this covers
        // formulas that come from a cell. A and S give the references something to find.
        auto family = Family(Col(L"A", L"double", L"mm") + Col(L"S", L"string") + Col(L"X", c.type, L"mm"),
                             Cell(L"A", L"1") + Cell(L"S", L"s") + Cell(L"X", c.formula.c_str()));
        CEncapFamilyTable& table = *family->GetEncapFamilyTable();
        const Read read = ReadCell(table, L"X");
        EXPECT_EQ(read.result, c.result);
        // The long results are only checked for being there; ten_thousand_references_add_up
        // compares an actual value.
        if (c.result == kOk) {
            EXPECT_FALSE(read.value.empty());
        }
        // The same text as a free expression and as a formula to check.
        CString value;
        // Any type other than string is evaluated as a real here, including the Boolean case.
        const DataTypes::ColumnDataType type =
            std::wstring(c.type) == L"string" ? DataTypes::DataTypeString : DataTypes::DataTypeReal;
        // The codes of this call and the next are not compared, since they may differ from that of
        // the cell. The test is that both return for every text, without an exception or a crash.
        table.Evaluate(c.formula.c_str(), DataTypes::FormulaNormal, type, L"r", L"mm", value);
        table.CheckFormulaSyntax(c.formula.c_str(), DataTypes::FormulaNormal, type, L"mm");
    }
}

TEST(evaluator_malformed_test, ten_thousand_references_add_up)
{
    // Here the long text is the formula of the column. 0 + 10000 * 1.5 = 15000, so a reference
    // that was lost or counted twice would change the result.
    auto family =
        Family(Col(L"A", L"double", L"mm") + Col(L"X", L"double", L"mm", (L"0" + Repeat(L"+{A}", 10000)).c_str()),
               Cell(L"A", L"1.5"));
    EXPECT_EQ(ReadCell(*family->GetEncapFamilyTable(), L"X").value, L"15000");
}

}  // namespace
