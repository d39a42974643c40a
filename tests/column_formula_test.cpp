// Column formulas: setting, clearing and checking them with every documented result, which
// changes renew revisions, and the rows whose own cells override a formula.
#include "family_fixture.h"

#include <partfam/unit_evaluator.h>

#include <map>
#include <set>
#include <string>

using namespace partfam;
using namespace partfam::familytest;

namespace {

using Result = CTableEvaluator::EvaluateResult;

// W and H are plain lengths, L = {W}*2 depends on W, S is a string column, R a custom range
// column, N an integer column. Row r1 has cells of its own for H and L, r2 for H only.
const std::wstring kColumns =
    L"<Column ColumnId=\"W\" ValueType=\"double\" UnitType=\"mm\"/>"
    L"<Column ColumnId=\"H\" ValueType=\"double\" UnitType=\"mm\"/>"
    L"<Column ColumnId=\"L\" ValueType=\"double\" UnitType=\"mm\" ColumnwideValue=\"{W}*2\"/>"
    L"<Column ColumnId=\"S\" ValueType=\"string\"/>"
    L"<Column ColumnId=\"R\" ValueType=\"double\" UnitType=\"mm\" Custom=\"true\"/>"
    L"<Column ColumnId=\"N\" ValueType=\"integer\" UnitType=\"mm\"/>";
// W is 5 in r1 and 8 in r2, which makes the results below easy to work out: {W}*2 would be 10 in
// r1, where the row's own 99 wins, and is 16 in r2.
const std::wstring kRows =
    L"<Row RowId=\"r1\"><Cell ColumnId=\"W\">5</Cell><Cell ColumnId=\"H\">3</Cell><Cell ColumnId=\"L\">99</Cell></Row>"
    L"<Row RowId=\"r2\"><Cell ColumnId=\"W\">8</Cell><Cell ColumnId=\"H\">4</Cell></Row>";

// Accepts every expression as 1 in the requested unit and reads ',' as a decimal point; for
// the checks that the reference evaluator would refuse.
class AcceptingProvider : public StubProvider {
public:
    int32_t EvaluateExpression(const wchar_t*, const wchar_t*, double& value) override
    {
        value = 1;
        return 0;
    }
};

// Opens a family from XML text for each test and offers short readers for its document, cache and
// dependency sets. A test may call Open again to start over with other columns, rows or another
// provider; references taken from Column or Row belong to the family that was open at the time.
class Formulas : public ::testing::Test {
protected:
    // The default argument is evaluated at each call, so each family gets an evaluator of its own.
    void Open(const std::wstring& columns = kColumns, const std::wstring& rows = kRows,
              IEvaluatorProvider* provider = new CUnitEvaluator())
    {
        m_xml = TableXml(columns, rows);
        family = std::make_unique<CEncapFamily>(m_xml.c_str(), std::vector<CString>{kStringsEn}, L"", provider, false);
        table = family->GetEncapFamilyTable();
        ASSERT_NE(table, nullptr);
    }
    void SetUp() override { Open(); }

    // The lookup result is dereferenced unchecked, so the id must exist in the table now open. The
    // same holds for Row.
    CEncapFamilyColumn& Column(const wchar_t* id) { return *table->GetFamilyColumnByID(id); }
    CEncapFamilyRow& Row(const wchar_t* id) { return *table->GetFamilyRowByID(id); }
    // Reads the attribute from the column's XML node, to show what was really written to the
    // document. The marker keeps a missing attribute apart from an empty one, which matters after
    // SetEmptyFormula.
    std::wstring Attribute(const wchar_t* column, const wchar_t* name)
    {
        CString text;
        if (!Column(column).GetXMLNode().GetProperty(name, text)) return L"<absent>";
        return text.str();
    }
    std::wstring Formula(const wchar_t* column)
    {
        CString text;
        Column(column).GetFormula(text);
        return text.str();
    }
    // Asks the cache alone and evaluates nothing, so looking does not fill the entry being looked
    // for. A nonzero return becomes the marker, which keeps an uncached value apart from a cached
    // empty text.
    std::wstring Cached(const wchar_t* rowId, const wchar_t* columnId)
    {
        CString value;
        if (table->GetValueCacheManager()->GetValue(rowId, columnId, L"en-US", value) != 0) return L"<none>";
        return value.str();
    }
    // Every column's dependent set by id.
    std::map<std::wstring, std::set<std::wstring>> Sets()
    {
        std::map<std::wstring, std::set<std::wstring>> sets;
        for (const CString& id : table->GetAllColumnIDs()) {
            // Indexing creates the entry even when the column has no dependents, so two snapshots
            // also agree on which sets are empty.
            std::set<std::wstring>& ids = sets[id.str()];
            for (CEncapFamilyColumn* column : Column(id).GetDependantColumns()) ids.insert(column->GetColumnID().str());
        }
        return sets;
    }
    // Every cached value of the table, to tell whether anything was dropped.
    std::map<std::wstring, std::wstring> Cache()
    {
        std::map<std::wstring, std::wstring> values;
        for (const CString& row : table->GetAllRowIDs()) {
            for (const CString& column : table->GetAllColumnIDs()) {
                // Uncached cells are recorded too, as the marker, so a comparison notices values
                // added as well as values dropped.
                values[row.str() + L"/" + column.str()] = Cached(row, column);
            }
        }
        return values;
    }
    // Fills the cache by reading each cell. Without this, a test that compares the cache before
    // and after, or expects an entry to be dropped, could pass simply because nothing had been
    // cached.
    void ReadEverything()
    {
        CString value;
        for (const CString& row : table->GetAllRowIDs()) {
            for (const CString& column : table->GetAllColumnIDs()) table->GetValue(row, column, value);
        }
    }

    std::unique_ptr<CEncapFamily> family;
    // Points into family and is not owned here; it is fetched anew each time Open replaces the
    // family.
    CEncapFamilyTable* table = nullptr;

private:
    std::wstring m_xml;
};

// One fixture, its tests grouped by operation.
using formula_set = Formulas;
using formula_clear = Formulas;
using formula_validate = Formulas;
using formula_refresh = Formulas;
using formula_overrides = Formulas;

TEST_F(formula_set, is_stored_evaluated_and_tracked)
{
    // The row's own cell wins over the formula, which would give 5*2 = 10.
    EXPECT_EQ(ValueOf(*table, L"r1", L"L"), L"99");
    EXPECT_EQ(Column(L"H").SetFormula(L"{W}+1"), CTableEvaluator::EvalOk);
    EXPECT_EQ(Attribute(L"H", L"ColumnwideValue"), L"{W}+1");
    EXPECT_EQ(Formula(L"H"), L"{W}+1");
    EXPECT_TRUE(Column(L"H").IsExpressionColumn());
    // Dependencies are kept on the referenced column: W knows that H uses it, which is how a
    // change of W finds its way to H.
    EXPECT_TRUE(Column(L"W").IsReferencedDirectlyBy(&Column(L"H")));
    // In r2 W is 8, so 8+1 gives 9. This read also comes before the change below, so 11 shows that
    // the earlier result was not reused.
    EXPECT_EQ(ValueOf(*table, L"r2", L"H"), L"9");

    // A change of the referenced cell reaches the new formula column.
    table->SetValue(L"r2", L"W", L"10", true);
    EXPECT_EQ(ValueOf(*table, L"r2", L"H"), L"11");
}

// Turning a plain column into an expression column discards its cells, or they would hide the new
// formula as overrides. Once a formula is there, a cell is a deliberate override and has to
// survive a change of formula.
TEST_F(formula_set, the_first_removes_the_rows_cells_a_later_one_keeps_them)
{
    ASSERT_EQ(CellText(Row(L"r1"), L"H"), L"3");
    ReadEverything();
    ASSERT_EQ(Column(L"H").SetFormula(L"{W}+1"), CTableEvaluator::EvalOk);
    EXPECT_EQ(CellText(Row(L"r1"), L"H"), L"<none>");
    EXPECT_EQ(CellText(Row(L"r2"), L"H"), L"<none>");
    // 5+1, computed from W now that the cell holding 3 is gone.
    EXPECT_EQ(ValueOf(*table, L"r1", L"H"), L"6");

    // Gives r1 a cell of its own again, this time as an override of the existing formula. After
    // the second formula r1 therefore stays at 7, while r2 follows it with 8+2 = 10.
    table->SetValue(L"r1", L"H", L"7", true);
    ASSERT_EQ(Column(L"H").SetFormula(L"{W}+2"), CTableEvaluator::EvalOk);
    EXPECT_EQ(CellText(Row(L"r1"), L"H"), L"7");
    EXPECT_EQ(ValueOf(*table, L"r1", L"H"), L"7");
    EXPECT_EQ(ValueOf(*table, L"r2", L"H"), L"10");
}

// Builds the chain W to H to L. In r2 H is 9 and L is 18; with {W}+2 H becomes 10 and L 20,
// although the formula of L itself was not touched.
TEST_F(formula_set, drops_the_cached_values_of_its_dependents)
{
    ASSERT_EQ(Column(L"H").SetFormula(L"{W}+1"), CTableEvaluator::EvalOk);
    ASSERT_EQ(Column(L"L").SetFormula(L"{H}*2"), CTableEvaluator::EvalOk);
    EXPECT_EQ(ValueOf(*table, L"r2", L"L"), L"18");
    ASSERT_EQ(Column(L"H").SetFormula(L"{W}+2"), CTableEvaluator::EvalOk);
    // Has to come before the next ValueOf, which evaluates the cell again and would hide whether
    // the old 18 had been dropped.
    EXPECT_EQ(Cached(L"r2", L"L"), L"<none>");
    EXPECT_EQ(ValueOf(*table, L"r2", L"L"), L"20");
}

// L already has {W}*2 from the column definition. Setting the same text succeeds, yet the document
// stays identical and the filled cache keeps its values.
TEST_F(formula_set, already_there_changes_nothing_not_even_the_cache)
{
    ReadEverything();
    const std::wstring before = FamilyXmlOf(*family);
    const auto cache = Cache();
    EXPECT_EQ(Column(L"L").SetFormula(L"{W}*2"), CTableEvaluator::EvalOk);
    EXPECT_EQ(FamilyXmlOf(*family), before);
    EXPECT_EQ(Cache(), cache);
}

// A refused formula leaves the document, the cached values and the dependency sets as they were.
TEST_F(formula_set, refused_changes_nothing)
{
    struct Case {
        const wchar_t* column;
        const wchar_t* formula;
        Result result;
    };
    // The cases cover unknown ids, unbalanced braces, wrong types, ranges and circles. R is custom
    // and wants a range: a plain 5 is refused, and so is [10;1;1;5], which has the first two
    // numbers of the accepted [1;10;1;5] swapped. W := {L}+1 closes a circle because L is {W}*2,
    // and a column naming itself is a circle of one.
    const Case cases[] = {
        {L"H", L"{Missing}", CTableEvaluator::EvalUnknownColumn},
        {L"H", L"{W}+{Missing}", CTableEvaluator::EvalUnknownColumn},
        {L"H", L"{W", CTableEvaluator::EvalSyntaxError},
        {L"H", L"{W}}", CTableEvaluator::EvalSyntaxError},
        {L"H", L"abc", CTableEvaluator::EvalTypeMismatch},
        {L"N", L"{S}", CTableEvaluator::EvalTypeMismatch},
        {L"R", L"5", CTableEvaluator::EvalRangeError},
        {L"R", L"[10;1;1;5]", CTableEvaluator::EvalRangeError},
        {L"W", L"{L}+1", CTableEvaluator::EvalCircularReference},
        {L"L", L"{L}", CTableEvaluator::EvalCircularReference},
        {L"W", L"{W}*2", CTableEvaluator::EvalCircularReference},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.column) + " := " + ToUtf8(c.formula));
        // A new family for each case keeps one case from affecting the next. The cache is filled
        // before the snapshots are taken, so a dropped value would show up.
        Open();
        ReadEverything();
        const std::wstring document = FamilyXmlOf(*family);
        const auto cache = Cache();
        const auto sets = Sets();
        EXPECT_EQ(Column(c.column).SetFormula(c.formula), c.result);
        EXPECT_EQ(FamilyXmlOf(*family), document);
        EXPECT_EQ(Cache(), cache);
        EXPECT_EQ(Sets(), sets);
    }
}

// B = {C} already places B in the set of C. Trying C := {B} would place C in the set of B as well;
// the refusal must undo that entry and leave the older one alone.
TEST_F(formula_set, circle_refused_takes_back_only_the_new_references)
{
    Open(
        L"<Column ColumnId=\"B\" ValueType=\"double\" UnitType=\"mm\" ColumnwideValue=\"{C}\"/>"
        L"<Column ColumnId=\"C\" ValueType=\"double\" UnitType=\"mm\"/>");
    EXPECT_EQ(Column(L"C").SetFormula(L"{B}"), CTableEvaluator::EvalCircularReference);
    EXPECT_FALSE(Column(L"B").IsReferencedDirectlyBy(&Column(L"C")));
    EXPECT_TRUE(Column(L"C").IsReferencedDirectlyBy(&Column(L"B")));
    // A leftover reference would still form the circle B, C, B, and this check would find it.
    EXPECT_EQ(Column(L"C").CheckCircularDependency(nullptr), CTableEvaluator::EvalOk);
}

TEST_F(formula_set, circle_refused_restores_sets_its_current_formula_cannot_rebuild)
{
    // A's stored formula names a column that does not exist, so it is in no set; re-entering
    // that formula would fail and leave the refused references in place.
    Open(
        L"<Column ColumnId=\"A\" ValueType=\"double\" UnitType=\"mm\" ColumnwideValue=\"{B}+{Gone}\"/>"
        L"<Column ColumnId=\"B\" ValueType=\"double\" UnitType=\"mm\"/>"
        L"<Column ColumnId=\"C\" ValueType=\"double\" UnitType=\"mm\" ColumnwideValue=\"{A}\"/>");
    // C = {A} makes A := {C} a circle. The sets must return to their earlier state even though the
    // current formula of A cannot be used to derive them.
    EXPECT_EQ(Column(L"A").SetFormula(L"{C}"), CTableEvaluator::EvalCircularReference);
    EXPECT_FALSE(Column(L"C").IsReferencedDirectlyBy(&Column(L"A")));
    EXPECT_EQ(Column(L"C").CheckCircularDependency(nullptr), CTableEvaluator::EvalOk);
    EXPECT_EQ(Formula(L"A"), L"{B}+{Gone}");
}

// The row has no cell for R, so the value comes from the range itself: its last number, 5.
TEST_F(formula_set, custom_column_takes_a_range)
{
    EXPECT_EQ(Column(L"R").SetFormula(L"[1;10;1;5]"), CTableEvaluator::EvalOk);
    EXPECT_EQ(Attribute(L"R", L"ColumnwideValue"), L"[1;10;1;5]");
    EXPECT_EQ(ValueOf(*table, L"r2", L"R"), L"5");
}

TEST_F(formula_set, real_decimal_commas_outside_references_become_points)
{
    struct Case {
        const wchar_t* column;
        const wchar_t* formula;
        const wchar_t* stored;
    };
    // Only the double column has its commas rewritten. The integer and string columns keep theirs,
    // so the stored text equals what was passed in. The accepting provider lets all of these
    // through, which leaves the rewriting as the one thing under test.
    const Case cases[] = {
        {L"H", L"{W}*1,5", L"{W}*1.5"},
        {L"H", L"1,5+2,25", L"1.5+2.25"},
        {L"N", L"{W}*1,5", L"{W}*1,5"},
        {L"S", L"a,b", L"a,b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.formula));
        Open(kColumns, kRows, new AcceptingProvider());
        EXPECT_EQ(Column(c.column).SetFormula(c.formula), CTableEvaluator::EvalOk);
        EXPECT_EQ(Attribute(c.column, L"ColumnwideValue"), c.stored);
    }
}

// Here the comma separates arguments, so turning it into a point would leave max with one argument
// instead of two. With W at 8 in r2, the larger of 8 and 3 is 8.
TEST_F(formula_set, commas_between_function_arguments_are_kept)
{
    EXPECT_EQ(Column(L"H").SetFormula(L"max({W},3)"), CTableEvaluator::EvalOk);
    EXPECT_EQ(Attribute(L"H", L"ColumnwideValue"), L"max({W},3)");
    EXPECT_EQ(ValueOf(*table, L"r2", L"H"), L"8");
}

// Before clearing, r2 shows 8*2 = 16. Afterwards r2 has no cell to fall back on and reads empty,
// while r1 shows its own 99 again. The attribute stays in the document as an empty text, and the
// cached 16 must go or it would still be returned.
TEST_F(formula_clear, reads_the_rows_own_cells_again)
{
    ReadEverything();
    EXPECT_EQ(ValueOf(*table, L"r2", L"L"), L"16");
    EXPECT_EQ(Column(L"L").SetEmptyFormula(), CTableEvaluator::EvalOk);
    EXPECT_EQ(Attribute(L"L", L"ColumnwideValue"), L"");
    EXPECT_FALSE(Column(L"L").IsExpressionColumn());
    EXPECT_EQ(Cached(L"r2", L"L"), L"<none>");
    EXPECT_EQ(ValueOf(*table, L"r2", L"L"), L"");
    EXPECT_EQ(ValueOf(*table, L"r1", L"L"), L"99");
    // Its references are gone: a formula that refers back to it makes no circle now.
    EXPECT_FALSE(Column(L"W").IsReferencedByOther());
    // With L still at {W}*2 this would be refused as a circle, so success shows that the old
    // reference no longer counts.
    EXPECT_EQ(Column(L"W").SetFormula(L"{L}+1"), CTableEvaluator::EvalOk);
}

// R has no formula to begin with, so the custom mark is what the call changes here. It is written
// as false instead of the attribute being removed.
TEST_F(formula_clear, always_clears_the_custom_mark)
{
    ASSERT_TRUE(Column(L"R").IsCustom());
    const auto cache = Cache();
    EXPECT_EQ(Column(L"R").SetEmptyFormula(), CTableEvaluator::EvalOk);
    EXPECT_FALSE(Column(L"R").IsCustom());
    EXPECT_EQ(Attribute(L"R", L"Custom"), L"false");
    EXPECT_EQ(Cache(), cache);
}

TEST_F(formula_validate, changes_nothing)
{
    struct Case {
        const wchar_t* column;
        const wchar_t* formula;
        Result result;
    };
    // An accepted formula must leave as little trace as a refused one. R shows the difference from
    // SetFormula: there a plain number is refused and a range accepted, here it is the other way
    // round.
    const Case cases[] = {
        {L"H", L"{W}+1", CTableEvaluator::EvalOk},
        {L"L", L"{H}", CTableEvaluator::EvalOk},
        {L"H", L"{Missing}", CTableEvaluator::EvalUnknownColumn},
        {L"W", L"{L}", CTableEvaluator::EvalCircularReference},
        // Checked as a plain formula even on a custom column.
        {L"R", L"7", CTableEvaluator::EvalOk},
        {L"R", L"[1;10;1;5]", CTableEvaluator::EvalTypeMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.column) + " := " + ToUtf8(c.formula));
        Open();
        ReadEverything();
        const std::wstring document = FamilyXmlOf(*family);
        const auto cache = Cache();
        const auto sets = Sets();
        EXPECT_EQ(Column(c.column).ValidateNormalFormula(c.formula, L""), c.result);
        EXPECT_EQ(FamilyXmlOf(*family), document);
        EXPECT_EQ(Cache(), cache);
        EXPECT_EQ(Sets(), sets);
    }
}

// W feeds L, and L feeds H. A change of W needs a refresh when a geometry or property column is
// reached along that chain, but a custom column neither counts itself nor lets the search pass
// through it. In the last case the custom L hides the geometry column H from W.
TEST_F(formula_refresh, follows_model_columns_through_columns_that_are_not_custom)
{
    struct Case {
        const char* name;
        bool wCustom;
        bool wGeometry;
        bool lGeometry;
        bool lProperty;
        bool lCustom;
        bool hGeometry;  // H = {L}
        bool wRefreshes;
    };
    const Case cases[] = {
        {"nothing drives the model", false, false, false, false, false, false, false},
        {"geometry itself", false, true, false, false, false, false, true},
        {"custom geometry itself", true, true, false, false, false, false, false},
        {"dependent drives geometry", false, false, true, false, false, false, true},
        {"dependent drives a property", false, false, false, true, false, false, true},
        {"only dependent is custom geometry", false, false, true, false, true, false, false},
        {"two steps away", false, false, false, false, false, true, true},
        {"two steps away behind a custom column", false, false, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        // Adds the second step of the chain; the default columns have only L depending on W.
        ASSERT_EQ(Column(L"H").SetFormula(L"{L}"), CTableEvaluator::EvalOk);
        Column(L"W").SetIsCustom(c.wCustom);
        Column(L"W").SetIsGeometryColumn(c.wGeometry);
        Column(L"L").SetIsGeometryColumn(c.lGeometry);
        Column(L"L").SetIsVemoPropertyColumn(c.lProperty);
        Column(L"L").SetIsCustom(c.lCustom);
        Column(L"H").SetIsGeometryColumn(c.hGeometry);
        EXPECT_EQ(Column(L"W").ChangeInColumnCausesRefresh(), c.wRefreshes);
    }
}

TEST_F(formula_overrides, are_the_rows_own_cells_of_an_expression_column)
{
    // Written as it must appear inside an XML attribute. Once parsed, &quot; is a single quote
    // character, so the column is looked up below as q"x'[1].
    const std::wstring quoted = L"q&quot;x'[1]";
    Open(
        L"<Column ColumnId=\"A\" ValueType=\"double\"/>"
        L"<Column ColumnId=\"F\" ValueType=\"double\" ColumnwideValue=\"{A}+1\"/>"
        L"<Column ColumnId=\"P\" ValueType=\"double\"/>"
        L"<Column ColumnId=\"" +
            quoted + L"\" ValueType=\"string\" ColumnwideValue=\"x\"/>",
        L"<Row RowId=\"r1\"><Cell ColumnId=\"F\">3</Cell><Cell ColumnId=\"P\">3</Cell></Row>"
        L"<Row RowId=\"r2\"><Cell ColumnId=\"f\">8</Cell></Row>"
        L"<Row RowId=\"r3\"><Cell ColumnId=\"F\">3</Cell><Cell ColumnId=\"P\">2</Cell></Row>"
        L"<Row RowId=\"r4\"><Cell ColumnId=\"F\">4</Cell><Cell ColumnId=\"q\">1</Cell></Row>"
        L"<Row RowId=\"r5\"><Cell ColumnId=\"" +
            quoted +
            L"\">y</Cell></Row>"
            L"<Row><Cell ColumnId=\"F\">5</Cell></Row>");

    EXPECT_TRUE(Column(L"F").HasExpressionColumnOverrides());
    // The entry already present must survive, which shows that row ids are appended. r2 is left
    // out because its cell names f, not F, and the last row has no RowId to report.
    std::vector<CString> rowIds{L"earlier"};
    EXPECT_TRUE(Column(L"F").GetExpressionColumnOverrides(rowIds));
    EXPECT_EQ(rowIds, (std::vector<CString>{L"earlier", L"r1", L"r3", L"r4"}));

    // Without a formula the cells are no overrides; a column id matches only exactly.
    EXPECT_FALSE(Column(L"P").HasExpressionColumnOverrides());
    // Emptied first, so that an empty vector afterwards proves nothing was added.
    rowIds.clear();
    EXPECT_FALSE(Column(L"P").GetExpressionColumnOverrides(rowIds));
    EXPECT_TRUE(rowIds.empty());
    // An id holding quotes and brackets matches only itself.
    rowIds.clear();
    EXPECT_TRUE(Column(L"q\"x'[1]").GetExpressionColumnOverrides(rowIds));
    EXPECT_EQ(rowIds, (std::vector<CString>{L"r5"}));

    // Unlike the row ids above, this set is replaced, so the stale entry must vanish. For F the 3
    // of r1 and r3 appears once, and the formula text is listed along with the cells; the 5 of the
    // row without an id is not.
    std::set<CString> texts{L"stale"};
    Column(L"F").GetAllUniqueRawValues(texts);
    EXPECT_EQ(texts, (std::set<CString>{L"3", L"4", L"{A}+1"}));
    Column(L"P").GetAllUniqueRawValues(texts);
    EXPECT_EQ(texts, (std::set<CString>{L"2", L"3"}));
    // A has neither cells nor a formula, so the set left over from P must come back empty.
    Column(L"A").GetAllUniqueRawValues(texts);
    EXPECT_TRUE(texts.empty());
}

}  // namespace
