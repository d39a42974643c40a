// The table: loading, ids in table order, look-ups, value reads and writes, bad input.
#include "family_fixture.h"

using namespace partfam;
using namespace partfam::familytest;

namespace {

// Opens families from XML text and checks the table each one hands out: the order of ids, look-ups
// by id and by index, reads and writes of values, and what bad ids or indexes give. Tests on the
// fixture get a freshly opened family from SetUp, so a write in one cannot reach another; the
// table_load_test cases build their own XML for the layout they need. The table pointer is taken
// from the family and is usable only while that family lives. Calls that must change nothing are
// checked by comparing the text from FamilyXmlOf before and after.
class TableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        family = OpenFamily(kFamilyXml);
        table = family->GetEncapFamilyTable();
        // A fatal failure in SetUp keeps the test body from running, so the tests below can use
        // the pointer without checking it again.
        ASSERT_NE(table, nullptr);
    }

    std::unique_ptr<CEncapFamily> family;
    // Borrowed from the family above and not deleted here.
    CEncapFamilyTable* table = nullptr;
};

TEST_F(TableTest, ids_are_in_table_order_and_agree_with_the_maps)
{
    const std::vector<CString> columns{L"RID",  L"Width",  L"Count",           L"Length",
                                       L"Name", L"Status", L"MEMBER_REVISION", L"SOURCE_MEMBER_REVISION"};
    EXPECT_EQ(table->GetAllColumnIDs(), columns);
    EXPECT_EQ(table->GetAllRowIDs(), (std::vector<CString>{L"r1", L"r2", L"r3"}));

    // A set drops duplicates, so a size equal to the number of ids shows that each column is an
    // object of its own.
    std::set<CEncapFamilyColumn*> all;
    EXPECT_EQ(table->GetAllColumns(all).size(), columns.size());
    for (int i = 0; i < static_cast<int>(table->GetColumnsCount()); ++i) {
        CEncapFamilyColumn* column = table->GetFamilyColumnByIndex(i);
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->GetColumnID(), table->GetFamilyColumnIDByIndex(i));
        // Index, id and set must lead to the same object, not merely to columns with equal ids, so
        // the pointers themselves are compared.
        EXPECT_EQ(column, table->GetFamilyColumnByID(columns[static_cast<size_t>(i)]));
        EXPECT_EQ(table->GetFamilyColumnIndexByID(columns[static_cast<size_t>(i)]), i);
        EXPECT_EQ(all.count(column), 1u);
    }
    for (int i = 0; i < static_cast<int>(table->GetRowsCount()); ++i) {
        CEncapFamilyRow* row = table->GetFamilyRowByIndex(i);
        ASSERT_NE(row, nullptr);
        CString id;
        // The row hands its id out through a parameter. The id is then used for the reverse
        // look-ups, which must come back to the same row and to index i.
        row->GetRowID(id);
        EXPECT_EQ(id, table->GetRowIDByIndex(i));
        EXPECT_EQ(row, table->GetFamilyRowByID(id));
        EXPECT_EQ(table->GetFamilyRowIndexByID(id), i);
    }
}

TEST_F(TableTest, look_ups_ignore_case_and_report_absence)
{
    EXPECT_EQ(table->GetFamilyColumnByID(L"width"), table->GetFamilyColumnByID(L"Width"));
    EXPECT_EQ(table->GetFamilyRowByID(L"R2"), table->GetFamilyRowByID(L"r2"));
    // Indexes count from 0 in table order: Width is the second column, so 1, and r3 is the third
    // row, so 2.
    EXPECT_EQ(table->GetFamilyColumnIndexByID(L"WIDTH"), 1);
    EXPECT_EQ(table->GetFamilyRowIndexByID(L"R3"), 2);

    EXPECT_EQ(table->GetFamilyColumnByID(L"Depth"), nullptr);
    EXPECT_EQ(table->GetFamilyColumnByID(L""), nullptr);
    // A null id is answered like an id that is not in the table: a null column, or -1 where an
    // index is asked for.
    EXPECT_EQ(table->GetFamilyColumnByID(nullptr), nullptr);
    EXPECT_EQ(table->GetFamilyRowByID(L"r9"), nullptr);
    EXPECT_EQ(table->GetFamilyColumnIndexByID(L"Depth"), -1);
    EXPECT_EQ(table->GetFamilyRowIndexByID(L"r9"), -1);
}

// More ids than the table remembers recent look-ups for, asked in turn and in other letter
// cases: each must still find its own column, and an id that names none must find none.
TEST(table_load_test, many_columns_looked_up_in_turn_find_their_own)
{
    std::wstring columns;
    for (int i = 0; i < 150; ++i) columns += L"<Column ColumnId='Col" + std::to_wstring(i) + L"'/>";
    auto family = OpenFamily(TableXml(columns, L"").c_str());
    CEncapFamilyTable& table = *family->GetEncapFamilyTable();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 150; ++i) {
            // The middle round asks in capitals and the last returns to the written case, so an
            // answer remembered from one round is asked for again in another spelling.
            const std::wstring id = (round == 1 ? L"COL" : L"Col") + std::to_wstring(i);
            const CEncapFamilyColumn* column = table.GetFamilyColumnByID(id.c_str());
            ASSERT_NE(column, nullptr) << round << " " << i;
            // The column keeps its id as loaded: asking for COL7 must give a column that still
            // calls itself Col7.
            EXPECT_EQ(column->GetColumnID(), (L"Col" + std::to_wstring(i)).c_str());
            // A miss follows each hit, with an id that differs only by a trailing x. It must
            // neither match the column just found nor disturb the next look-up.
            EXPECT_EQ(table.GetFamilyColumnByID((id + L"x").c_str()), nullptr);
        }
    }
    EXPECT_EQ(table.GetFamilyColumnByID(nullptr), nullptr);
    EXPECT_EQ(table.GetFamilyColumnByID(L""), nullptr);
}

// Rows asked for in table order, backwards, skipping, in another case, repeated and between
// misses: each id must find its own row whatever the look-up before it found.
TEST(table_load_test, rows_looked_up_in_any_order_find_their_own)
{
    std::wstring rows;
    for (int i = 0; i < 6; ++i) rows += L"<Row RowId='r" + std::to_wstring(i) + L"'/>";
    rows += L"<Row RowId='R0'/>";  // a repeat in another case: skipped
    auto family = OpenFamily(TableXml(L"<Column ColumnId='A'/>", rows).c_str());
    CEncapFamilyTable& table = *family->GetEncapFamilyTable();
    // The order matters here: r4 skips ahead after r2, r3 steps back and repeats, R4 changes case,
    // and r6 runs past the last row before r5 is asked for again. Sorting or thinning the list
    // would lose these transitions.
    const wchar_t* const asked[] = {L"r0", L"r1", L"r2", L"r4", L"r3", L"r3", L"R4", L"r5", L"r6",
                                    L"r5", L"r0", L"",   L"r1", L"R0", L"r1", L"r2x", L"r2"};
    for (const wchar_t* id : asked) {
        SCOPED_TRACE(testing::Message() << ToUtf8(id));
        const CEncapFamilyRow* row = table.GetFamilyRowByID(id);
        // Two separate look-ups of one id must agree: a negative index goes with a null row, and
        // an index of 0 or more with the row that stands there.
        const int index = table.GetFamilyRowIndexByID(id);
        if (index < 0) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr);
        CString found;
        row->GetRowID(found);
        EXPECT_EQ(found, table.GetRowIDByIndex(index));
    }
}

TEST_F(TableTest, indexes_outside_the_lists_give_null_or_the_empty_text)
{
    const int rows = static_cast<int>(table->GetRowsCount());
    const int columns = static_cast<int>(table->GetColumnsCount());
    // The row count itself is the first index past the end, and -1 the last one before the start;
    // the far values rule out a check that covers only the neighbours.
    for (int index : {-1, rows, rows + 100, -1000}) {
        EXPECT_EQ(table->GetFamilyRowByIndex(index), nullptr) << index;
        EXPECT_EQ(table->GetRowIDByIndex(index), L"") << index;
    }
    for (int index : {-1, columns, -1000}) {
        EXPECT_EQ(table->GetFamilyColumnByIndex(index), nullptr) << index;
        EXPECT_EQ(table->GetFamilyColumnIDByIndex(index), L"") << index;
    }
    // A write to a row index outside the list must be dropped without creating a row or a cell, so
    // the whole document text has to stay equal.
    const std::wstring before = FamilyXmlOf(*family);
    table->SetValue(-1, L"Name", L"x", true);
    table->SetValue(rows, L"Name", L"x", true);
    EXPECT_EQ(FamilyXmlOf(*family), before);
}

TEST_F(TableTest, status_column_is_the_first_status_id_as_written)
{
    EXPECT_EQ(CString(table->GetStatusColIDStr()), L"Status");
    EXPECT_TRUE(table->GetFamilyColumnByID(L"Status")->IsStatusColumn());
    EXPECT_FALSE(table->GetFamilyColumnByID(L"Name")->IsStatusColumn());

    // Without a status column the id is the empty text.
    auto plain = OpenFamily(TableXml(L"<Column ColumnId='A'/>", L"").c_str());
    EXPECT_EQ(CString(plain->GetEncapFamilyTable()->GetStatusColIDStr()), L"");
}

TEST(table_load_test, elements_without_ids_and_ids_repeated_in_another_case_are_skipped)
{
    // Skipped elements use up no index. The rows read x, no id, y, X, which leaves x and y, so y
    // has index 1 although it is the third element.
    auto family = OpenFamily(TableXml(LR"(<Column ColumnId="A"/><Column Title="no id"/><Column ColumnId="B"/>
                                         <Column ColumnId="a" Title="repeat"/>)",
                                      LR"(<Row RowId="x"/><Row/><Row RowId="y"/><Row RowId="X"/>)")
                                 .c_str());
    CEncapFamilyTable& table = *family->GetEncapFamilyTable();
    EXPECT_EQ(table.GetAllColumnIDs(), (std::vector<CString>{L"A", L"B"}));
    EXPECT_EQ(table.GetAllRowIDs(), (std::vector<CString>{L"x", L"y"}));
    EXPECT_EQ(table.GetFamilyRowIndexByID(L"y"), 1);
    CString title;
    table.GetFamilyColumnByID(L"a")->GetTitle(title);
    EXPECT_EQ(title, L"");  // the first "A", not the repeat
    // Skipped elements stay in the document.
    EXPECT_NE(FamilyXmlOf(*family).find(L"repeat"), std::wstring::npos);
}

TEST(table_load_test, only_columns_and_rows_in_their_containers_are_loaded)
{
    // Both kinds of misplacement are present for columns and for rows: directly under FamilyTable,
    // and one level too deep inside a Group. Only direct children of Columns and Rows count.
    auto family = OpenFamily(
        LR"(<Family><FamilyTable>
        <Column ColumnId="Stray"/>
        <Columns><Column ColumnId="A"/><Group><Column ColumnId="Nested"/></Group></Columns>
        <Rows><Row RowId="r1"/><Group><Row RowId="nested"/></Group></Rows>
        <Row RowId="stray"/>
      </FamilyTable></Family>)");
    CEncapFamilyTable& table = *family->GetEncapFamilyTable();
    EXPECT_EQ(table.GetAllColumnIDs(), (std::vector<CString>{L"A"}));
    EXPECT_EQ(table.GetAllRowIDs(), (std::vector<CString>{L"r1"}));
}

TEST_F(TableTest, values_of_unknown_columns_and_rows)
{
    // The preset text shows that a failed read leaves the caller's variable alone, with and
    // without a language argument.
    CString out = L"unchanged";
    EXPECT_EQ(table->GetValue(L"r1", L"Depth", out), CTableEvaluator::EvalExpressionError);
    EXPECT_EQ(table->GetValue(L"r1", L"Depth", L"de-DE", out), CTableEvaluator::EvalExpressionError);
    EXPECT_EQ(out, L"unchanged");

    const std::wstring before = FamilyXmlOf(*family);
    table->SetValue(L"r1", L"Depth", L"3", true);
    table->SetValue(L"r1", L"Depth", L"de-DE", L"3", true);
    table->ClearCachedValue(L"r1", L"Depth");
    EXPECT_EQ(FamilyXmlOf(*family), before);

    // A row that does not exist: the value is cached, the document is untouched.
    table->SetValue(L"nowhere", L"Name", L"ghost", false);
    EXPECT_EQ(FamilyXmlOf(*family), before);
    EXPECT_EQ(ValueOf(*table, L"nowhere", L"Name"), L"ghost");
}

TEST_F(TableTest, writes_reach_the_document_through_every_form)
{
    table->SetValue(L"r3", L"name", L"M10", false);  // the column is found ignoring case
    table->SetValue(L"r3", L"Count", L"de-DE", L"4", false);
    // This form takes a row index instead of an id; index 2 is r3.
    table->SetValue(2, L"Width", L"12", false);
    CEncapFamilyRow& r3 = *table->GetFamilyRowByID(L"r3");
    EXPECT_EQ(CellText(r3, L"Name"), L"M10");  // written under the column's own id
    EXPECT_EQ(CellText(r3, L"name"), L"<none>");
    EXPECT_EQ(CellText(r3, L"Count"), L"4");
    EXPECT_EQ(CellText(r3, L"Width"), L"12");
    EXPECT_EQ(ValueOf(*table, L"r3", L"Name"), L"M10");
    EXPECT_EQ(ValueOf(*table, L"r3", L"Width"), L"12");

    CComBSTR xml;
    ASSERT_TRUE(table->GetXml(xml));
    const std::wstring text(static_cast<const wchar_t*>(xml));
    // Searching backwards from position 0 can match only at the start, so this checks that the XML
    // begins with the FamilyTable element.
    EXPECT_EQ(text.rfind(L"<FamilyTable", 0), 0u);
    EXPECT_NE(text.find(L"M10"), std::wstring::npos);
}

TEST_F(TableTest, writing_an_empty_value_removes_the_cell)
{
    CEncapFamilyRow& r1 = *table->GetFamilyRowByID(L"r1");
    // An empty text is not stored as an empty cell: the cell goes away, and the row then reports
    // no raw value for the column.
    table->SetValue(L"r1", L"Name", L"", true);
    EXPECT_EQ(CellText(r1, L"Name"), L"<none>");
    EXPECT_FALSE(r1.HasRawValue(L"Name"));
    // Writing it again creates exactly one cell.
    table->SetValue(L"r1", L"Name", L"M6", false);
    table->SetValue(L"r1", L"Name", L"M6", false);
    EXPECT_EQ(CellText(r1, L"Name"), L"M6");
}

TEST_F(TableTest, data_type_and_material_accessors)
{
    EXPECT_EQ(table->GetColumnDataType(L"width"), DataTypes::DataTypeReal);
    EXPECT_EQ(table->GetColumnDataType(L"Count"), DataTypes::DataTypeInteger);
    // An unknown column reads as a string column, so the returned type alone does not tell whether
    // the column exists.
    EXPECT_EQ(table->GetColumnDataType(L"Depth"), DataTypes::DataTypeString);

    // The new type must arrive in two places: in what the table answers and in the ValueType
    // property of the column's XML node, which is read directly below.
    table->SetColumnDataType(L"count", DataTypes::DataTypeBoolean);
    EXPECT_EQ(table->GetColumnDataType(L"Count"), DataTypes::DataTypeBoolean);
    CString written;
    table->GetFamilyColumnByID(L"Count")->GetXMLNode().GetProperty(L"ValueType", written);
    EXPECT_EQ(written, L"boolean");
    const std::wstring before = FamilyXmlOf(*family);
    table->SetColumnDataType(L"Depth", DataTypes::DataTypeBoolean);
    EXPECT_EQ(FamilyXmlOf(*family), before);

    EXPECT_FALSE(table->IsColumnMaterial(L"Name"));
    EXPECT_FALSE(table->IsColumnMaterial(L"Depth"));
    // The type id alone decides: Name is no material column before this call and is one after it,
    // with nothing else changed.
    table->GetFamilyColumnByID(L"Name")->UpdateColumnType(L"818a152a-d3c3-49ca-80ee-df7d91421b8e");
    EXPECT_TRUE(table->IsColumnMaterial(L"NAME"));
}

TEST_F(TableTest, family_settings_are_forwarded)
{
    EXPECT_EQ(table->GetFamily(), family.get());
    EXPECT_NE(table->GetEvaluator(), nullptr);
    EXPECT_NE(table->GetValueCacheManager(), nullptr);
    CString language;
    table->GetActualLanguage(language);
    EXPECT_EQ(language, L"en-US");
    EXPECT_FALSE(table->IsColumnLocalized(L"Name"));
    CString formula = L"unchanged";
    // For this column the call returns 1 and leaves the output text as it was.
    EXPECT_EQ(table->GetLocalizedFormula(L"Length", L"en-US", formula), 1);
    EXPECT_EQ(formula, L"unchanged");
}

TEST(table_default_test, a_table_without_family_is_empty_and_safe)
{
    // The evaluator exists even without a family, while the cache manager is null. Reads therefore
    // end in an error status, and writes must simply return.
    CEncapFamilyTable table;
    EXPECT_EQ(table.GetFamily(), nullptr);
    EXPECT_EQ(table.GetValueCacheManager(), nullptr);
    EXPECT_NE(table.GetEvaluator(), nullptr);
    EXPECT_EQ(table.GetColumnsCount(), 0u);
    EXPECT_EQ(table.GetRowsCount(), 0u);
    EXPECT_EQ(table.GetFamilyRowByIndex(0), nullptr);
    EXPECT_EQ(CString(table.GetStatusColIDStr()), L"");
    EXPECT_FALSE(table.LocalizeDecimalSeparator());
    CString language = L"x";
    table.GetActualLanguage(language);
    // The language is cleared when there is no family, unlike the output of a failed GetValue,
    // which keeps its old text.
    EXPECT_EQ(language, L"");
    CString value;
    EXPECT_EQ(table.GetValue(L"r", L"c", value), CTableEvaluator::EvalExpressionError);
    table.SetValue(L"r", L"c", L"v", true);
    table.SetValue(0, L"c", L"v", true);
    CComBSTR xml;
    EXPECT_FALSE(table.GetXml(xml));
}

}  // namespace
