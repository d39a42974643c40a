// Cell and column validation: values against data types and ranges, formula checks, unique
// values, overrides and custom columns, file names of custom members, and the repair of a
// column's cells.
#include "family_fixture.h"

#include <partfam/unit_evaluator.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace partfam;
using namespace partfam::familytest;

namespace {

using Result = CTableEvaluator::EvaluateResult;

// W and H are lengths, L = {W}*2, A = {W}*{H} an area in a length column (a value of another
// kind in every row that takes the formula), N an integer, B a Boolean, S a string column; the
// custom columns P, Q and T carry the ranges [0;10;2;4], [0;10;;] and [;10;2;], U the range
// [{W};{W}*3;;] whose bounds follow the row.
const std::wstring kColumns =
    L"<Column ColumnId='W' Title='Width' ValueType='double' UnitType='mm'/>"
    L"<Column ColumnId='H' Title='Height' ValueType='double' UnitType='mm'/>"
    L"<Column ColumnId='L' Title='Length' ValueType='double' UnitType='mm' ColumnwideValue='{W}*2'/>"
    L"<Column ColumnId='A' Title='Area' ValueType='double' UnitType='mm' ColumnwideValue='{W}*{H}'/>"
    L"<Column ColumnId='N' Title='Count' ValueType='integer' UnitType='ul'/>"
    L"<Column ColumnId='B' Title='Flag' ValueType='boolean'/>"
    L"<Column ColumnId='S' Title='Name' ValueType='string'/>"
    L"<Column ColumnId='P' Title='Stepped' ValueType='double' UnitType='mm' Custom='true' "
    L"ColumnwideValue='[0;10;2;4]'/>"
    L"<Column ColumnId='Q' Title='Open step' ValueType='double' UnitType='mm' Custom='true' "
    L"ColumnwideValue='[0;10;;]'/>"
    L"<Column ColumnId='T' Title='No minimum' ValueType='double' UnitType='mm' Custom='true' "
    L"ColumnwideValue='[;10;2;]'/>"
    L"<Column ColumnId='U' Title='Follows width' ValueType='double' UnitType='mm' Custom='true' "
    L"ColumnwideValue='[{W};{W}*3;;]'/>";
const std::wstring kRows =
    L"<Row RowId='r1'><Cell ColumnId='W'>5</Cell><Cell ColumnId='H'>3</Cell><Cell ColumnId='N'>2</Cell>"
    L"<Cell ColumnId='B'>Yes</Cell><Cell ColumnId='S'>a</Cell></Row>"
    L"<Row RowId='r2'><Cell ColumnId='W'>8</Cell><Cell ColumnId='H'>4</Cell><Cell ColumnId='N'>3</Cell>"
    L"<Cell ColumnId='B'>maybe</Cell><Cell ColumnId='S'>b</Cell></Row>";

class Validation : public ::testing::Test {
protected:
    void Open(const std::wstring& columns = kColumns, const std::wstring& rows = kRows)
    {
        m_xml = TableXml(columns, rows);
        family = std::make_unique<CEncapFamily>(m_xml.c_str(), std::vector<CString>{kStringsEn}, L"",
                                                new CUnitEvaluator(), false);
        table = family->GetEncapFamilyTable();
        ASSERT_NE(table, nullptr);
    }
    void SetUp() override { Open(); }

    CEncapFamilyColumn& Column(const wchar_t* id) { return *table->GetFamilyColumnByID(id); }
    CEncapFamilyRow& Row(const wchar_t* id) { return *table->GetFamilyRowByID(id); }

    std::unique_ptr<CEncapFamily> family;
    CEncapFamilyTable* table = nullptr;

private:
    std::wstring m_xml;
};

using validation_cell = Validation;
using validation_formula = Validation;
using validation_unique = Validation;
using validation_columns = Validation;
using validation_file_name = Validation;
using validation_repair = Validation;

TEST_F(validation_cell, values_against_data_types_and_ranges)
{
    struct Case {
        const wchar_t* row;
        const wchar_t* column;
        const wchar_t* value;
        bool valid;
        const wchar_t* rewritten;  // the value afterwards
    };
    const Case cases[] = {
        {L"r1", L"N", L"3.000001", true, L"3.000001"},
        {L"r1", L"N", L"2.999999", false, L"2.999999"},
        {L"r1", L"N", L"2.5", false, L"2.5"},
        // A decimal comma counts as numeric but reads as the number before it.
        {L"r1", L"N", L"1,5", true, L"1,5"},
        {L"r1", L"W", L"2.5", true, L"2.5"},
        {L"r1", L"W", L"-1e300", true, L"-1e300"},
        // Not a number: evaluated by the host in the column's unit, and replaced by the result.
        {L"r1", L"W", L"2*3", true, L"6"},
        {L"r1", L"W", L"1 cm + 1", true, L"11"},
        {L"r1", L"N", L"7/2", false, L"3.5"},
        {L"r1", L"W", L"two", false, L"two"},
        // An area is no length: the host gives a value of another kind.
        {L"r1", L"W", L"2 mm * 3 mm", false, L"2 mm * 3 mm"},
        {L"r1", L"B", L"Yes", true, L"Yes"},
        {L"r1", L"B", L"maybe", false, L"maybe"},
        {L"r1", L"S", L"anything {at} all", true, L"anything {at} all"},
        // [0;10;2;4]: bounds and steps from the minimum.
        {L"r1", L"P", L"4", true, L"4"},
        {L"r1", L"P", L"0", true, L"0"},
        {L"r1", L"P", L"10", true, L"10"},
        {L"r1", L"P", L"5", false, L"5"},
        {L"r1", L"P", L"12", false, L"12"},
        {L"r1", L"P", L"-2", false, L"-2"},
        {L"r1", L"P", L"1,5", false, L"1,5"},
        {L"r1", L"P", L"3*2", true, L"6"},
        {L"r1", L"Q", L"5", true, L"5"},
        {L"r1", L"T", L"5", true, L"5"},
        {L"r1", L"T", L"11", false, L"11"},
        // [{W};{W}*3;;] read in the row: 5 to 15 in r1, 8 to 24 in r2.
        {L"r1", L"U", L"6", true, L"6"},
        {L"r2", L"U", L"6", false, L"6"},
        {L"r2", L"U", L"24", true, L"24"},
        {L"r1", L"U", L"16", false, L"16"},
        {L"r1", L"NoSuchColumn", L"1", false, L"1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.column) + std::string(" ") + ToUtf8(c.value));
        CString value(c.value);
        EXPECT_EQ(table->IsCellValueValid(c.row, c.column, value), c.valid);
        EXPECT_EQ(value, CString(c.rewritten));
    }
}

TEST_F(validation_cell, a_step_that_cannot_be_evaluated_admits_no_value)
{
    // A string step: the checks of SetFormula refuse it, a document may hold it.
    Open(kColumns +
         L"<Column ColumnId='V' ValueType='double' UnitType='mm' Custom='true' "
         L"ColumnwideValue='[0;10;{S};4]'/>");
    CString value(L"4");
    EXPECT_FALSE(table->IsCellValueValid(L"r1", L"V", value));
}

TEST_F(validation_cell, check_range_column_data_gives_the_first_failing_row)
{
    // r1 holds 2 and r2 holds 3 in N; W holds 5 and 8.
    EXPECT_EQ(table->CheckRangeColumnData(L"N", L""), -1);
    Column(L"N").SetValue(L"r2", L"3.5", false);
    EXPECT_EQ(table->CheckRangeColumnData(L"N", L"ignored"), 1);
    Column(L"N").SetValue(L"r1", L"0.5", false);
    EXPECT_EQ(table->CheckRangeColumnData(L"N", L""), 0);
    // Each row's value against the range read in that row: U is its minimum {W} in each row.
    EXPECT_EQ(table->CheckRangeColumnData(L"U", L""), -1);
    EXPECT_EQ(table->CheckRangeColumnData(L"NoSuchColumn", L""), 0);

    Open(kColumns, L"");
    EXPECT_EQ(table->CheckRangeColumnData(L"N", L""), -1);
}

TEST_F(validation_formula, results_of_every_kind)
{
    struct Case {
        const wchar_t* column;
        const wchar_t* formula;
        Result expected;
    };
    const Case cases[] = {
        {L"H", L"{W}*2", CTableEvaluator::EvalOk},
        {L"H", L"5", CTableEvaluator::EvalOk},
        {L"H", L"{W", CTableEvaluator::EvalSyntaxError},
        {L"H", L"{Nothing}+1", CTableEvaluator::EvalUnknownColumn},
        {L"H", L"{S}*2", CTableEvaluator::EvalTypeMismatch},
        // Every read would give an area for a length.
        {L"H", L"{W}*{L}", CTableEvaluator::EvalTypeMismatch},
        {L"H", L"4 mm * 2 mm", CTableEvaluator::EvalTypeMismatch},
        {L"H", L"{W}*{L}/{N}/1mm", CTableEvaluator::EvalOk},
        // W would depend on itself through L.
        {L"W", L"{L}+1", CTableEvaluator::EvalCircularReference},
        {L"B", L"{B}", CTableEvaluator::EvalCircularReference},
        {L"B", L"Yes", CTableEvaluator::EvalOk},
        {L"S", L"{W} & \"x\"", CTableEvaluator::EvalOk},
        // A custom column: a range whose every part passes, each part failing as a range error.
        {L"P", L"[0;10;2;4]", CTableEvaluator::EvalOk},
        {L"P", L"[0;10;;]", CTableEvaluator::EvalOk},
        {L"P", L"[{W};{W}*3;;]", CTableEvaluator::EvalOk},
        // The numbers of a range are not compared here.
        {L"P", L"[10;0;20;30]", CTableEvaluator::EvalOk},
        {L"P", L"5", CTableEvaluator::EvalRangeError},
        {L"P", L"[0;{Nothing};;]", CTableEvaluator::EvalRangeError},
        {L"P", L"[0;{W}*{H};;]", CTableEvaluator::EvalRangeError},
        {L"P", L"[0;10;;{P}]", CTableEvaluator::EvalRangeError},
        {L"NoSuchColumn", L"1", CTableEvaluator::EvalUnknownColumn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.column) + std::string(" ") + ToUtf8(c.formula));
        EXPECT_EQ(table->IsFormulaValid(c.column, c.formula), c.expected);
    }

    // A string or Boolean custom column has no range.
    Column(L"S").SetIsCustom(true);
    EXPECT_EQ(table->IsFormulaValid(L"S", L"[0;10;;]"), CTableEvaluator::EvalTypeMismatch);
}

TEST_F(validation_formula, changes_nothing)
{
    const std::wstring before = FamilyXmlOf(*family);
    EXPECT_EQ(table->IsFormulaValid(L"H", L"{W}+{L}"), CTableEvaluator::EvalOk);
    EXPECT_EQ(table->IsFormulaValid(L"W", L"{L}+1"), CTableEvaluator::EvalCircularReference);
    EXPECT_EQ(FamilyXmlOf(*family), before);
    // H still depends on nothing, and W's dependants are L, A and U as loaded.
    EXPECT_FALSE(Column(L"H").IsReferencedDirectlyBy(&Column(L"H")));
    EXPECT_FALSE(Column(L"W").IsReferencedBy(&Column(L"H")));
    EXPECT_FALSE(Column(L"L").IsReferencedBy(&Column(L"W")));
    EXPECT_EQ(Column(L"W").GetDependantColumns(),
              (std::set<CEncapFamilyColumn*>{&Column(L"L"), &Column(L"A"), &Column(L"U")}));
    EXPECT_EQ(ValueOf(*table, L"r1", L"H"), L"3");
}

TEST_F(validation_unique, values_of_a_column)
{
    Result code = CTableEvaluator::EvalNoValue;
    EXPECT_TRUE(table->HasColumnUniqueValues(L"W", code));
    EXPECT_EQ(code, CTableEvaluator::EvalOk);
    // Values from the formula count like the rows' own.
    EXPECT_TRUE(table->HasColumnUniqueValues(L"L", code));

    Column(L"H").SetValue(L"r2", L"3", false);
    EXPECT_FALSE(table->HasColumnUniqueValues(L"H", code));
    EXPECT_EQ(code, CTableEvaluator::EvalOk);

    // A value that cannot be read ends the test with its code.
    EXPECT_FALSE(table->HasColumnUniqueValues(L"B", code));
    EXPECT_EQ(code, CTableEvaluator::EvalTypeMismatch);
    EXPECT_FALSE(table->HasColumnUniqueValues(L"A", code));
    EXPECT_EQ(code, CTableEvaluator::EvalTypeMismatch);

    EXPECT_FALSE(table->HasColumnUniqueValues(L"NoSuchColumn", code));
    EXPECT_EQ(code, CTableEvaluator::EvalUnknownColumn);
}

TEST_F(validation_unique, empty_texts_and_letter_case)
{
    // Two rows without a cell of a plain string column: the empty text twice.
    Result code = CTableEvaluator::EvalNoValue;
    Column(L"S").SetValue(L"r1", L"", false);
    Column(L"S").SetValue(L"r2", L"", false);
    EXPECT_FALSE(Column(L"S").HasUniqueValues(code));
    EXPECT_EQ(code, CTableEvaluator::EvalOk);

    Column(L"S").SetValue(L"r1", L"Bolt-M5.part", false);
    Column(L"S").SetValue(L"r2", L"bolt-m5.PART", false);
    EXPECT_TRUE(Column(L"S").HasUniqueValues(code));
    // File names differing only in case name one file.
    Column(L"S").SetColumnType(CEncapFamilyColumn::kFileNameColumn);
    EXPECT_FALSE(Column(L"S").HasUniqueValues(code));
    EXPECT_EQ(code, CTableEvaluator::EvalOk);

    Open(kColumns, L"");
    EXPECT_TRUE(table->HasColumnUniqueValues(L"S", code));
    EXPECT_EQ(code, CTableEvaluator::EvalOk);
}

TEST_F(validation_columns, overrides_expressions_and_custom_columns)
{
    Row(L"r1").SetValue(L"L", L"99", false);
    struct Case {
        const wchar_t* row;
        const wchar_t* column;
        bool override;
        bool expression;
    };
    const Case cases[] = {
        {L"r1", L"L", true, true},       // a cell of its own over the formula
        {L"r2", L"L", false, true},      // the formula
        {L"r1", L"W", false, false},     // a cell, but no formula to override
        {L"r1", L"l", true, true},       // column ids without regard to case
        {L"nobody", L"L", false, true},  // no such row
        {L"r1", L"NoSuchColumn", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.row) + std::string(" ") + ToUtf8(c.column));
        EXPECT_EQ(table->isCellOverride(c.row, c.column), c.override);
        CString column(c.column);
        EXPECT_EQ(table->hasColumnExpression(column), c.expression);
    }

    EXPECT_TRUE(table->HasCustomColumns());
    for (const wchar_t* id : {L"P", L"Q", L"T", L"U"}) Column(id).SetIsCustom(false);
    EXPECT_FALSE(table->HasCustomColumns());
}

// Size and the custom Length and Angle; File, with the given formula, becomes the file-name
// column. Base = {Size}_{Angle}.
std::wstring FileColumns(const std::wstring& fileFormula)
{
    return L"<Column ColumnId='Size' Title='Size' ValueType='string'/>"
           L"<Column ColumnId='Length' Title='Length' ValueType='double' UnitType='mm' Custom='true' "
           L"ColumnwideValue='[1;100;;10]'/>"
           L"<Column ColumnId='Angle' Title='Angle' ValueType='double' UnitType='deg' Custom='true' "
           L"ColumnwideValue='[0;90;;45]'/>"
           L"<Column ColumnId='Base' Title='Base' ValueType='string' ColumnwideValue='{Size}_{Angle}'/>"
           L"<Column ColumnId='File' Title='File name' ValueType='string' ColumnwideValue='" +
           fileFormula + L"'/>";
}
const std::wstring kFileRows = L"<Row RowId='r1'><Cell ColumnId='Size'>M5</Cell></Row><Row RowId='r2'/>";

TEST_F(validation_file_name, follows_every_custom_column)
{
    struct Case {
        const wchar_t* formula;
        bool unique;
        std::vector<CString> titles;
    };
    const Case cases[] = {
        {L"{Size}_{Length}", false, {L"Angle"}},
        {L"{Size}", false, {L"Length", L"Angle"}},
        // Angle through the formula of Base.
        {L"{Base}_{Length}", true, {}},
        // Without a formula the name follows no custom column.
        {L"", false, {L"Length", L"Angle"}},
        // A formula that cannot be read tells nothing.
        {L"{Size}_{Nothing}", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.formula));
        Open(FileColumns(c.formula), kFileRows);
        Column(L"File").SetColumnType(CEncapFamilyColumn::kFileNameColumn);
        std::vector<CString> titles{L"stale"};
        EXPECT_EQ(table->FileNameOfCustomPartIsUnique(titles), c.unique);
        EXPECT_EQ(titles, c.titles);
    }
}

TEST_F(validation_file_name, overridden_or_missing_file_name_column)
{
    Open(FileColumns(L"{Base}_{Length}"), kFileRows);
    std::vector<CString> titles{L"stale"};
    // No column has the file-name type.
    EXPECT_FALSE(table->FileNameOfCustomPartIsUnique(titles));
    EXPECT_TRUE(titles.empty());

    Column(L"File").SetColumnType(CEncapFamilyColumn::kFileNameColumn);
    EXPECT_TRUE(table->FileNameOfCustomPartIsUnique(titles));
    // A member with a file name of its own.
    Row(L"r2").SetValue(L"File", L"special", false);
    EXPECT_FALSE(table->FileNameOfCustomPartIsUnique(titles));
    EXPECT_EQ(titles, (std::vector<CString>{L"Length", L"Angle"}));
}

TEST_F(validation_repair, deletes_only_cells_of_the_wrong_kind)
{
    // r1 holds Yes and r2 maybe in B.
    table->ValidateAndRepairColumnData(&Column(L"B"));
    EXPECT_EQ(CellText(Row(L"r1"), L"B"), L"Yes");
    EXPECT_EQ(CellText(Row(L"r2"), L"B"), L"<none>");
}

TEST_F(validation_repair, keeps_cells_whose_mismatch_is_not_their_own)
{
    // A's formula gives an area in every row that takes it. r1 holds a length of its own, r2 an
    // area of its own; a row that takes the formula has no cell to lose.
    Open(kColumns, kRows + L"<Row RowId='r3'><Cell ColumnId='W'>1</Cell><Cell ColumnId='H'>2</Cell></Row>");
    Row(L"r1").SetValue(L"A", L"7", false);
    Row(L"r2").SetValue(L"A", L"2 mm * 3 mm", false);
    table->ValidateAndRepairColumnData(&Column(L"A"));
    EXPECT_EQ(CellText(Row(L"r1"), L"A"), L"7");
    EXPECT_EQ(CellText(Row(L"r2"), L"A"), L"<none>");
    EXPECT_EQ(CellText(Row(L"r3"), L"A"), L"<none>");
    EXPECT_EQ(ValueOf(*table, L"r3", L"A", CTableEvaluator::EvalTypeMismatch), L"");

    // L's cell in r1 refers to A, which r1 now reads from the area formula: the mismatch is A's.
    Row(L"r1").SetValue(L"A", L"", true);
    Row(L"r1").SetValue(L"L", L"{A}+1", false);
    Row(L"r2").SetValue(L"L", L"{W}*{H}", false);
    table->ValidateAndRepairColumnData(&Column(L"L"));
    EXPECT_EQ(ValueOf(*table, L"r1", L"L", CTableEvaluator::EvalTypeMismatch), L"");
    EXPECT_EQ(CellText(Row(L"r1"), L"L"), L"{A}+1");
    EXPECT_EQ(CellText(Row(L"r2"), L"L"), L"<none>");

    // A custom column whose value the host gives reads no cell of the row's.
    std::map<CString, CString> hostValues{{L"P", L"2 mm * 3 mm"}};
    table->SetRangeColumnValues(hostValues);
    Row(L"r1").SetValue(L"P", L"4", false);
    table->ValidateAndRepairColumnData(&Column(L"P"));
    EXPECT_EQ(CellText(Row(L"r1"), L"P"), L"4");
}

TEST_F(validation_repair, reads_the_cells_afresh)
{
    // Read and cached while the cell held Yes; the document then changed behind the cache.
    EXPECT_EQ(ValueOf(*table, L"r1", L"B"), L"Yes");
    ASSERT_EQ(CellsOf(Row(L"r1"), L"B").size(), 1u);
    CellsOf(Row(L"r1"), L"B")[0].SetNodeText(CString(L"perhaps"));
    table->ValidateAndRepairColumnData(&Column(L"B"));
    EXPECT_EQ(CellText(Row(L"r1"), L"B"), L"<none>");

    // Null and a column of another table change nothing.
    const std::wstring before = FamilyXmlOf(*family);
    table->ValidateAndRepairColumnData(nullptr);
    auto other = OpenFamily(TableXml(L"<Column ColumnId='B' ValueType='boolean'/>", L"").c_str());
    table->ValidateAndRepairColumnData(other->GetEncapFamilyTable()->GetFamilyColumnByID(L"B"));
    EXPECT_EQ(FamilyXmlOf(*family), before);
}

}  // namespace
