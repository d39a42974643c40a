// The row: cells by exact column id, the raw write rules, suppression and row states.
#include "family_fixture.h"

using namespace partfam;
using namespace partfam::familytest;

namespace {

// Each test gets a freshly parsed family, because many tests rewrite cells, row states or ids and
// would otherwise disturb the ones that follow.
class RowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        family = OpenFamily(kFamilyXml);
        table = family->GetEncapFamilyTable();
        ASSERT_NE(table, nullptr);
    }
    // Dereferences the looked-up pointer without a check, so the id must belong to a row of the
    // fixture. An unknown id would be undefined behaviour here, not a failed expectation.
    CEncapFamilyRow& Row(const wchar_t* id) { return *table->GetFamilyRowByID(id); }

    std::unique_ptr<CEncapFamily> family;
    // Belongs to the family above and must not be used after the family is replaced or destroyed.
    CEncapFamilyTable* table = nullptr;
};

// The same text can name a column for the table and still find no cell in the row: L"width" gives
// column Width but no cell. Code that takes an id from a caller must therefore pass the column's
// own spelling on to the row.
TEST_F(RowTest, cells_are_found_by_exact_column_id)
{
    CEncapFamilyRow& r1 = Row(L"r1");
    EXPECT_TRUE(r1.HasRawValue(L"Width"));
    EXPECT_FALSE(r1.HasRawValue(L"width"));  // although the table finds column width
    EXPECT_NE(table->GetFamilyColumnByID(L"width"), nullptr);
    EXPECT_FALSE(r1.HasRawValue(L"Length"));
    EXPECT_FALSE(r1.HasRawValue(L""));
    EXPECT_FALSE(Row(L"r3").HasRawValue(L"RID"));
}

TEST(row_cells_test, ids_with_query_syntax_match_only_themselves)
{
    // Quotes, brackets and the star all have a meaning in XPath. The third id, pasted between
    // quotes in a query, would also select the cell of column y.
    const wchar_t* const ids[] = {L"a'b", L"a\"b", L"x] | //Cell[@ColumnId='y", L"[1]", L"*"};
    std::wstring columns;
    std::wstring cells;
    for (const wchar_t* id : ids) {
        std::wstring escaped;
        // The attributes below are delimited by double quotes, so the double quote is the one
        // character of these ids that needs escaping; the apostrophes can stay.
        for (const wchar_t* p = id; *p; ++p) escaped += *p == L'"' ? std::wstring(L"&quot;") : std::wstring(1, *p);
        columns += L"<Column ColumnId=\"" + escaped + L"\"/>";
        // The text is the length of the cells written so far, starting with 0, so each cell has a
        // different, non-empty value.
        cells += L"<Cell ColumnId=\"" + escaped + L"\">" + std::to_wstring(cells.size()) + L"</Cell>";
    }
    auto family =
        OpenFamily(TableXml(columns + L"<Column ColumnId='y'/>", L"<Row RowId='r'>" + cells + L"</Row>").c_str());
    CEncapFamilyRow& row = *family->GetEncapFamilyTable()->GetFamilyRowByID(L"r");
    for (const wchar_t* id : ids) EXPECT_TRUE(row.HasRawValue(id)) << ToUtf8(id);
    // Column y exists but has no cell. A hit here would mean that part of the third id had been
    // read as a query.
    EXPECT_FALSE(row.HasRawValue(L"y"));
    EXPECT_FALSE(row.HasRawValue(L"a"));
}

TEST_F(RowTest, repeated_look_ups_follow_edits_made_behind_the_row)
{
    CEncapFamilyRow& r1 = Row(L"r1");
    // Repeated look-ups give the row the chance to remember the cell before the node is edited
    // directly, without any call to the row or the table.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(r1.HasRawValue(L"Width"));
    std::vector<XMLNode> cells = CellsOf(r1, L"Width");
    ASSERT_EQ(cells.size(), 1u);
    cells[0].SetProperty(L"ColumnId", L"Depth");
    EXPECT_FALSE(r1.HasRawValue(L"Width"));
    EXPECT_TRUE(r1.HasRawValue(L"Depth"));
    cells[0].RemoveThisNode(false);
    EXPECT_FALSE(r1.HasRawValue(L"Depth"));
    EXPECT_TRUE(r1.HasRawValue(L"Name"));
}

TEST(row_cells_test, a_repeated_cell_shows_once_the_first_is_removed)
{
    // The row may answer its first look-up differently from later ones, so the scenario runs with
    // no look-up, one and several before the first write.
    for (int lookUpsFirst : {0, 1, 3}) {
        SCOPED_TRACE(lookUpsFirst);
        auto family = OpenFamily(TableXml(L"<Column ColumnId='A'/><Column ColumnId='B'/>",
                                          L"<Row RowId='r'><Cell ColumnId='A'>1</Cell><Cell ColumnId='B'>b</Cell>"
                                          L"<Cell ColumnId='A'>2</Cell></Row>")
                                     .c_str());
        CEncapFamilyTable& table = *family->GetEncapFamilyTable();
        CEncapFamilyRow& row = *table.GetFamilyRowByID(L"r");
        for (int i = 0; i < lookUpsFirst; ++i) EXPECT_TRUE(row.HasRawValue(L"A"));
        EXPECT_EQ(ValueOf(table, L"r", L"A"), L"1");
        // Removes the first A cell, holding 1. The second, holding 2, becomes the raw value, but
        // reads go on returning the cached empty text until the cache entry is cleared.
        table.SetValue(L"r", L"A", L"", true);
        EXPECT_TRUE(row.HasRawValue(L"A"));
        EXPECT_EQ(ValueOf(table, L"r", L"A"), L"");  // the value written is cached
        table.ClearCachedValue(L"r", L"A");
        EXPECT_EQ(ValueOf(table, L"r", L"A"), L"2");
        table.SetValue(L"r", L"A", L"3", false);
        EXPECT_EQ(CellText(row, L"A"), L"3");
        EXPECT_TRUE(row.HasRawValue(L"B"));
    }
}

TEST_F(RowTest, raw_writes_never_leave_an_empty_cell)
{
    struct Case {
        const char* name;
        const wchar_t* before;  // nullptr: no cell
        const wchar_t* value;
        const wchar_t* after;
    };
    const Case cases[] = {
        {"new cell", nullptr, L"M8", L"M8"},
        {"replaced text", L"M5", L"M8", L"M8"},
        {"same text twice", L"M8", L"M8", L"M8"},
        {"empty removes", L"M5", L"", L"<none>"},
        {"empty on a missing cell", nullptr, L"", L"<none>"},
        {"null reads as empty", L"M5", nullptr, L"<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEncapFamilyRow& r3 = Row(L"r3");
        // Sets up the starting state through the same write being tested. An empty text removes
        // whatever the previous case left in r3, which is how a null "before" comes to mean no
        // cell.
        table->SetValue(L"r3", L"Name", c.before != nullptr ? c.before : L"", false);
        table->SetValue(L"r3", L"Name", c.value, false);
        EXPECT_EQ(CellText(r3, L"Name"), c.after);
    }
}

TEST_F(RowTest, new_cells_are_appended_as_the_last_child)
{
    // Row r1 starts without a Length cell, so this write has to create one instead of replacing a
    // text.
    table->SetValue(L"r1", L"Length", L"11", false);
    XMLNode last;
    ASSERT_TRUE(Row(L"r1").GetXMLNode().GetLastChildNode(last));
    CString id;
    last.GetProperty(L"ColumnId", id);
    EXPECT_EQ(id, L"Length");
}

TEST_F(RowTest, writes_change_the_state_except_for_the_revision_columns)
{
    struct Case {
        const wchar_t* column;
        CEncapFamilyRow::RowState from;
        CEncapFamilyRow::RowState to;
    };
    const Case cases[] = {
        {L"Name", CEncapFamilyRow::kRowUnchanged, CEncapFamilyRow::kRowModified},
        {L"Name", CEncapFamilyRow::kRowNew, CEncapFamilyRow::kRowModified},
        {L"MEMBER_REVISION", CEncapFamilyRow::kRowNew, CEncapFamilyRow::kRowNew},
        {L"MEMBER_REVISION", CEncapFamilyRow::kRowUnchanged, CEncapFamilyRow::kRowUnchanged},
        {L"SOURCE_MEMBER_REVISION", CEncapFamilyRow::kRowUnchanged, CEncapFamilyRow::kRowUnchanged},
        // The table finds the column, but the row writes the cell under the column's own id.
        {L"member_revision", CEncapFamilyRow::kRowNew, CEncapFamilyRow::kRowNew},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.column));
        CEncapFamilyRow& r1 = Row(L"r1");
        // Overwrites the state left by the previous case, so all cases can share r1. An ordinary
        // write turns even a new row into a modified one.
        r1.SetRowState(c.from);
        table->SetValue(L"r1", c.column, L"v", false);
        EXPECT_EQ(r1.GetRowState(), c.to);
        // IsRowModified also answers true for a new row: the MEMBER_REVISION case stays kRowNew
        // and is still expected to count as modified.
        EXPECT_EQ(r1.IsRowModified(), c.to != CEncapFamilyRow::kRowUnchanged);
    }
    // Writing an empty value into a missing cell still counts as a change.
    Row(L"r3").SetRowState(CEncapFamilyRow::kRowUnchanged);
    table->SetValue(L"r3", L"Name", L"", false);
    EXPECT_EQ(Row(L"r3").GetRowState(), CEncapFamilyRow::kRowModified);
}

// The whole text is compared without regard to case, so SUPPRESSED counts while a trailing blank
// makes it another word. A missing cell means not suppressed.
TEST(row_status_test, suppression_is_read_from_the_status_cell)
{
    struct Case {
        const wchar_t* statusColumn;  // nullptr: the table has no status column
        const wchar_t* cell;          // a cell "<Cell ColumnId=...>" in the row
        bool suppressed;
    };
    const Case cases[] = {
        {L"STATUS", L"<Cell ColumnId='STATUS'>Suppressed</Cell>", true},
        {L"STATUS", L"<Cell ColumnId='STATUS'>SUPPRESSED</Cell>", true},
        {L"Status", L"<Cell ColumnId='Status'>suppressed</Cell>", true},
        {L"STATUS", L"<Cell ColumnId='STATUS'>Suppressed </Cell>", false},
        {L"STATUS", L"<Cell ColumnId='STATUS'>Active</Cell>", false},
        {L"STATUS", L"", false},
        // The cell is found by the status column's exact id.
        {L"Status", L"<Cell ColumnId='STATUS'>Suppressed</Cell>", false},
        // Without a status column only a cell with an empty column id is looked at.
        {nullptr, L"<Cell ColumnId=''>Suppressed</Cell>", true},
        {nullptr, L"<Cell>Suppressed</Cell>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.cell));
        std::wstring columns = L"<Column ColumnId='A'/>";
        if (c.statusColumn != nullptr) columns += std::wstring(L"<Column ColumnId='") + c.statusColumn + L"'/>";
        auto family = OpenFamily(TableXml(columns, std::wstring(L"<Row RowId='r'>") + c.cell + L"</Row>").c_str());
        CEncapFamilyRow& row = *family->GetEncapFamilyTable()->GetFamilyRowByID(L"r");
        EXPECT_EQ(row.IsSuppressed(), c.suppressed);
        // Working out the suppression is a read and must not mark the row as changed.
        EXPECT_EQ(row.GetRowState(), CEncapFamilyRow::kRowUnchanged);
    }
}

TEST_F(RowTest, suppressed_flag_is_memory_only)
{
    CEncapFamilyRow& r2 = Row(L"r2");
    EXPECT_TRUE(r2.IsSuppressed());
    // Overrides the answer taken from the Status cell. The cell keeps its text, so a family parsed
    // again from this XML would show the row as suppressed.
    r2.SetIsSuppressed(false);
    EXPECT_FALSE(r2.IsSuppressed());
    EXPECT_EQ(CellText(r2, L"Status"), L"Suppressed");
}

TEST_F(RowTest, set_row_id_changes_only_the_attribute)
{
    CEncapFamilyRow& r1 = Row(L"r1");
    // The table goes on finding the row under the id it was loaded with, so after this call the
    // row's attribute and the table's key differ.
    r1.SetRowID(L"renamed");
    CString id;
    r1.GetRowID(id);
    EXPECT_EQ(id, L"renamed");
    EXPECT_EQ(table->GetFamilyRowByID(L"r1"), &r1);
    EXPECT_EQ(table->GetFamilyRowByID(L"renamed"), nullptr);
    EXPECT_EQ(table->GetRowIDByIndex(0), L"r1");
}

TEST_F(RowTest, values_through_the_row_use_the_actual_language)
{
    CEncapFamilyRow& r1 = Row(L"r1");
    CString value;
    r1.GetValue(L"Name", value);
    EXPECT_EQ(value, L"M5");
    r1.SetValue(L"Name", L"M6", false);
    EXPECT_EQ(CellText(r1, L"Name"), L"M6");
    CString cached;
    // A return of 0 means found. The row was given no language, and its write shows up under
    // en-US, the language of the fixture.
    EXPECT_EQ(table->GetValueCacheManager()->GetValue(L"r1", L"Name", L"en-US", cached), 0);
    EXPECT_EQ(cached, L"M6");
    value = L"unchanged";
    r1.GetValue(L"Depth", value);
    // An unknown column leaves the output as it was, so callers must initialise it.
    EXPECT_EQ(value, L"unchanged");
}

TEST_F(RowTest, deleting_a_cell_drops_its_cached_value)
{
    CEncapFamilyRow& r1 = Row(L"r1");
    // Fills the cache with M5 first. Without this read the empty value expected after the deletion
    // would not show that the cached entry went away too.
    EXPECT_EQ(ValueOf(*table, L"r1", L"Name"), L"M5");
    r1.DeleteCellsColumnValues(L"Name", true);
    EXPECT_FALSE(r1.HasRawValue(L"Name"));
    EXPECT_EQ(ValueOf(*table, L"r1", L"Name"), L"");
    r1.DeleteCellsColumnValues(L"Depth", false);  // neither cell nor column: nothing happens
}

TEST(row_default_test, a_row_without_element_or_table_is_safe)
{
    // The two getters differ on a row without an element: GetRowID clears its output, while
    // GetValue leaves it untouched. Writes and deletions simply do nothing.
    CEncapFamilyRow row;
    CString id = L"x";
    row.GetRowID(id);
    EXPECT_EQ(id, L"");
    EXPECT_FALSE(row.HasRawValue(L"A"));
    EXPECT_FALSE(row.IsSuppressed());
    EXPECT_EQ(row.GetRowState(), CEncapFamilyRow::kRowUnchanged);
    CString value = L"unchanged";
    row.GetValue(L"A", value);
    EXPECT_EQ(value, L"unchanged");
    row.SetValue(L"A", L"v", true);
    row.DeleteCellsColumnValues(L"A", true);
    CEncapFamilyRow copy(row);
    EXPECT_FALSE(copy.GetXMLNode().IsNode());
}

}  // namespace
