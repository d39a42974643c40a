// Table editing: inserting, deleting, copying and moving rows and columns. Every test ends by
// checking the edited table against its own documents (TearDown).
#include "family_fixture.h"

#include <partfam/unit_evaluator.h>

#include <algorithm>
#include <set>

using namespace partfam;
using namespace partfam::familytest;

namespace {

std::wstring Attribute(const XMLNode& node, const wchar_t* name)
{
    CString text;
    if (!node.GetProperty(name, text)) return L"<absent>";
    return text.str();
}

std::vector<XMLNode> Select(const XMLNode& context, const wchar_t* xpath)
{
    XMLNodeArray nodes;
    EXPECT_TRUE(context.SelectChildNodes(xpath, nodes)) << ToUtf8(xpath);
    return std::vector<XMLNode>(nodes.begin(), nodes.end());
}

std::vector<CString> Ids(const std::vector<XMLNode>& elements, const wchar_t* attribute)
{
    std::vector<CString> ids;
    for (const XMLNode& element : elements) ids.emplace_back(Attribute(element, attribute).c_str());
    return ids;
}

std::set<std::wstring> DependantIds(CEncapFamilyColumn& column)
{
    std::set<std::wstring> ids;
    for (CEncapFamilyColumn* dependant : column.GetDependantColumns()) ids.insert(dependant->GetColumnID().str());
    return ids;
}

std::unique_ptr<CEncapFamily> OpenWithUnits(const wchar_t* familyXml, const std::vector<CString>& strings)
{
    return std::make_unique<CEncapFamily>(familyXml, strings, L"", new CUnitEvaluator(), false);
}

// The table agrees with its documents: the ids in document order are the lists, the maps give
// for every id the element at its index, and a table opened afresh from the documents as they
// are now has the same cells, values (none stale in a cache) and dependencies.
void ExpectTableMatchesDocument(CEncapFamily& family)
{
    SCOPED_TRACE("table against its documents");
    CEncapFamilyTable& table = *family.GetEncapFamilyTable();
    const XMLNode root = family.GetFamilyXML().GetRootNode();

    const std::vector<XMLNode> columns = Select(root, L"FamilyTable/Columns/Column");
    ASSERT_EQ(Ids(columns, L"ColumnId"), table.GetAllColumnIDs());
    std::set<CEncapFamilyColumn*> all;
    EXPECT_EQ(table.GetAllColumns(all).size(), columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        const CString id = table.GetFamilyColumnIDByIndex(static_cast<int>(i));
        CEncapFamilyColumn* column = table.GetFamilyColumnByID(id);
        ASSERT_NE(column, nullptr) << ToUtf8(id.str());
        EXPECT_EQ(column, table.GetFamilyColumnByIndex(static_cast<int>(i)));
        EXPECT_EQ(column->GetColumnID(), id);
        EXPECT_TRUE(column->GetXMLNode().IsSameNode(columns[i])) << ToUtf8(id.str());
        EXPECT_EQ(table.GetFamilyColumnIndexByID(id), static_cast<int>(i));
    }

    const std::vector<XMLNode> rows = Select(root, L"FamilyTable/Rows/Row");
    ASSERT_EQ(Ids(rows, L"RowId"), table.GetAllRowIDs());
    for (size_t i = 0; i < rows.size(); ++i) {
        const CString id = table.GetRowIDByIndex(static_cast<int>(i));
        CEncapFamilyRow* row = table.GetFamilyRowByID(id);
        ASSERT_NE(row, nullptr) << ToUtf8(id.str());
        EXPECT_EQ(row, table.GetFamilyRowByIndex(static_cast<int>(i)));
        CString written;
        row->GetRowID(written);
        EXPECT_EQ(written, id);
        EXPECT_TRUE(row->GetXMLNode().IsSameNode(rows[i])) << ToUtf8(id.str());
        EXPECT_EQ(table.GetFamilyRowIndexByID(id), static_cast<int>(i));
    }

    std::vector<CString> strings;
    for (int i = 0; i < family.GetFamStringsCount(); ++i) {
        XMLParser parser;
        CComBSTR text;
        ASSERT_TRUE(family.GetStringsFamilyXML(i, parser) && parser.GetXml(text));
        strings.emplace_back(static_cast<const wchar_t*>(text));
    }
    auto fresh = OpenWithUnits(FamilyXmlOf(family).c_str(), strings);
    CEncapFamilyTable& reread = *fresh->GetEncapFamilyTable();
    ASSERT_EQ(reread.GetAllColumnIDs(), table.GetAllColumnIDs());
    ASSERT_EQ(reread.GetAllRowIDs(), table.GetAllRowIDs());
    for (const CString& columnId : table.GetAllColumnIDs()) {
        EXPECT_EQ(DependantIds(*table.GetFamilyColumnByID(columnId)),
                  DependantIds(*reread.GetFamilyColumnByID(columnId)))
            << ToUtf8(columnId.str());
        for (const CString& rowId : table.GetAllRowIDs()) {
            SCOPED_TRACE(ToUtf8(rowId.str()) + "/" + ToUtf8(columnId.str()));
            EXPECT_EQ(table.GetFamilyRowByID(rowId)->HasRawValue(columnId),
                      reread.GetFamilyRowByID(rowId)->HasRawValue(columnId));
            CString value;
            CString expected;
            EXPECT_EQ(table.GetValue(rowId, columnId, value), reread.GetValue(rowId, columnId, expected));
            EXPECT_EQ(value, expected);
        }
    }
}

// The fixture's family, read with the reference evaluator so that formula columns evaluate.
class EditingTest : public ::testing::Test {
protected:
    void SetUp() override { Open(kFamilyXml); }
    void TearDown() override
    {
        if (family != nullptr) ExpectTableMatchesDocument(*family);
    }
    void Open(const wchar_t* familyXml, const std::vector<CString>& strings = {kStringsEn, kStringsDe})
    {
        family = OpenWithUnits(familyXml, strings);
        table = family->GetEncapFamilyTable();
        ASSERT_NE(table, nullptr);
    }
    std::wstring Xml() const { return FamilyXmlOf(*family); }
    XMLNode Root() const { return family->GetFamilyXML().GetRootNode(); }
    std::wstring Cached(const wchar_t* rowId, const wchar_t* columnId) const
    {
        CString value;
        if (table->GetValueCacheManager()->GetValue(rowId, columnId, L"en-US", value) != 0) return L"<none>";
        return value.str();
    }

    std::unique_ptr<CEncapFamily> family;
    CEncapFamilyTable* table = nullptr;
};

// --- inserting rows ---------------------------------------------------------------------------------

TEST_F(EditingTest, a_new_row_goes_where_its_index_says)
{
    struct Case {
        int index;
        std::vector<CString> order;
    };
    const Case cases[] = {
        {-5, {L"new", L"r1", L"r2", L"r3"}}, {0, {L"new", L"r1", L"r2", L"r3"}}, {1, {L"r1", L"new", L"r2", L"r3"}},
        {2, {L"r1", L"r2", L"new", L"r3"}},  {3, {L"r1", L"r2", L"r3", L"new"}}, {100, {L"r1", L"r2", L"r3", L"new"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Open(kFamilyXml);
        CEncapFamilyRow* row = table->InsertNewRow(c.index, L"new");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(table->GetAllRowIDs(), c.order);
        EXPECT_EQ(table->GetFamilyRowByID(L"NEW"), row);
        EXPECT_EQ(CellText(*row, L"RID"), L"new");
        EXPECT_EQ(row->GetRowState(), CEncapFamilyRow::kRowNew);
        EXPECT_EQ(ValueOf(*table, L"new", L"RID"), L"new");
        ExpectTableMatchesDocument(*family);
    }
}

TEST_F(EditingTest, a_row_without_id_gets_a_new_guid)
{
    CEncapFamilyRow* first = table->InsertNewRow(3, L"");
    CEncapFamilyRow* second = table->InsertNewRow(0, L"");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    CString a;
    CString b;
    first->GetRowID(a);
    second->GetRowID(b);
    EXPECT_EQ(a.GetLength(), 36);
    EXPECT_NE(a, b);
    EXPECT_EQ(CellText(*first, L"RID"), a.str());
    EXPECT_EQ(table->GetAllRowIDs(), (std::vector<CString>{b, L"r1", L"r2", L"r3", a}));
}

TEST_F(EditingTest, rows_inserted_one_after_another_and_filled_stay_in_step)
{
    for (int i = 0; i < 20; ++i) {
        const std::wstring id = L"n" + std::to_wstring(i);
        // Alternately at the front, in the middle and at the end.
        const int index = i % 3 == 0 ? 0 : i % 3 == 1 ? static_cast<int>(table->GetRowsCount()) / 2 : 1000;
        ASSERT_NE(table->InsertNewRow(index, id.c_str()), nullptr) << i;
        table->SetValue(id.c_str(), L"Width", std::to_wstring(i).c_str(), true);
    }
    EXPECT_EQ(table->GetRowsCount(), 23u);
    EXPECT_EQ(ValueOf(*table, L"n7", L"Width"), L"7");
}

TEST_F(EditingTest, an_id_a_row_already_has_in_any_case_is_refused)
{
    const std::wstring before = Xml();
    for (const wchar_t* id : {L"r2", L"R2"}) {
        SCOPED_TRACE(ToUtf8(id));
        EXPECT_EQ(table->InsertNewRow(0, id), nullptr);
    }
    EXPECT_EQ(Xml(), before);
    EXPECT_EQ(table->GetAllRowIDs(), (std::vector<CString>{L"r1", L"r2", L"r3"}));
}

TEST_F(EditingTest, a_table_without_rows_container_gets_one)
{
    Open(
        LR"(<Family><FamilyTable><Columns><Column ColumnId="RID"/><Column ColumnId="A"/></Columns></FamilyTable></Family>)");
    ASSERT_NE(table->InsertNewRow(-1, L"first"), nullptr);
    ASSERT_NE(table->InsertNewRow(0, L"second"), nullptr);
    EXPECT_EQ(table->GetAllRowIDs(), (std::vector<CString>{L"second", L"first"}));
    EXPECT_EQ(Select(Root(), L"FamilyTable/Rows").size(), 1u);
}

TEST_F(EditingTest, a_family_without_table_element_takes_no_row_or_column)
{
    Open(L"<Family DisplayName='empty'/>");
    const std::wstring before = Xml();
    EXPECT_EQ(table->InsertNewRow(0, L"r"), nullptr);
    EXPECT_EQ(table->InsertNewColumn(0, L"A"), nullptr);
    EXPECT_EQ(Xml(), before);
}

// Containers that hold more than the table's own elements: positions there would differ from the
// lists', so nothing is placed.
TEST_F(EditingTest, containers_holding_anything_else_refuse_new_elements)
{
    const wchar_t* const rowsCases[] = {
        L"<Row RowId='a'/><!-- note --><Row RowId='b'/>",    L"<Row RowId='a'/>text<Row RowId='b'/>",
        L"<Row RowId='a'/><Row RowId='b'/><Other/>",
        L"<Row RowId='a'/><Row RowId='A'/><Row RowId='b'/>",  // a repeat in another case, skipped at load
        L"<Row/><Row RowId='a'/><Row RowId='b'/>",            // no id, skipped at load
    };
    for (const wchar_t* rows : rowsCases) {
        SCOPED_TRACE(ToUtf8(rows));
        Open(TableXml(L"<Column ColumnId='RID'/><Column ColumnId='A'/>", rows).c_str());
        const std::wstring before = Xml();
        for (int index : {0, 1, 5}) EXPECT_EQ(table->InsertNewRow(index, L"new"), nullptr) << index;
        EXPECT_EQ(Xml(), before);
        EXPECT_EQ(table->GetRowsCount(), 2u);
    }
    const wchar_t* const columnsCases[] = {
        L"<Column ColumnId='A'/><!-- note --><Column ColumnId='B'/>",
        L"<Column ColumnId='A'/><Column ColumnId='B'/><Column Title='no id'/>",
        L"<Column ColumnId='A'/><Column ColumnId='a'/><Column ColumnId='B'/>",
    };
    for (const wchar_t* columns : columnsCases) {
        SCOPED_TRACE(ToUtf8(columns));
        Open(TableXml(columns, L"<Row RowId='r'/>").c_str());
        const std::wstring before = Xml();
        for (int index : {0, 1, 5}) EXPECT_EQ(table->InsertNewColumn(index, L"New"), nullptr) << index;
        EXPECT_EQ(Xml(), before);
    }
    family.reset();  // the documents hold what the lists do not: no check against them
}

TEST_F(EditingTest, a_node_added_behind_the_tables_back_is_seen_by_the_next_insert)
{
    ASSERT_NE(table->InsertNewRow(3, L"n1"), nullptr);
    XMLNode rows = Select(Root(), L"FamilyTable/Rows").front();
    ASSERT_TRUE(table->GetFamilyRowByID(L"r2")->GetXMLNode().GetParentNode().IsSameNode(rows));
    XMLNode stray = rows.AddNode(L"Stray");
    ASSERT_TRUE(stray.IsNode());
    EXPECT_EQ(table->InsertNewRow(3, L"n2"), nullptr);
    ASSERT_TRUE(stray.RemoveThisNode(true));
    EXPECT_NE(table->InsertNewRow(3, L"n2"), nullptr);
    EXPECT_EQ(table->GetAllRowIDs(), (std::vector<CString>{L"r1", L"r2", L"r3", L"n2", L"n1"}));
}

TEST_F(EditingTest, a_new_row_does_not_read_values_cached_under_its_id)
{
    // As the cache file may hold them for a row deleted since.
    table->GetValueCacheManager()->SetValue(L"again", L"Name", L"en-US", L"stale");
    ASSERT_NE(table->InsertNewRow(0, L"again"), nullptr);
    EXPECT_EQ(Cached(L"again", L"Name"), L"<none>");
}

// --- inserting columns ------------------------------------------------------------------------------

TEST_F(EditingTest, a_new_column_goes_where_its_index_says_with_its_attributes)
{
    struct Case {
        int index;
        int expected;
    };
    for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{2, 2}, Case{8, 8}, Case{100, 8}}) {
        SCOPED_TRACE(c.index);
        Open(kFamilyXml);
        CEncapFamilyColumn* column = table->InsertNewColumn(c.index, L"Depth");
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(table->GetFamilyColumnIndexByID(L"Depth"), c.expected);
        EXPECT_EQ(table->GetColumnsCount(), 9u);
        EXPECT_EQ(table->GetFamilyColumnByID(L"DEPTH"), column);
        const XMLNode& node = column->GetXMLNode();
        for (auto [name, value] : {std::pair{L"ColumnId", L"Depth"}, std::pair{L"Title", L"Depth"},
                                   std::pair{L"KeyWeight", L"0"}, std::pair{L"Hidden", L"false"}}) {
            EXPECT_EQ(Attribute(node, name), value) << ToUtf8(name);
        }
        CString title;
        column->GetTitle(title);
        EXPECT_EQ(title, L"Depth");
        EXPECT_FALSE(column->IsKeyColumn());
        EXPECT_EQ(column->ColIPropertyData(), nullptr);
        EXPECT_FALSE(column->IsStatusColumn());
        ExpectTableMatchesDocument(*family);
    }
}

TEST_F(EditingTest, a_new_column_id_is_refused_only_when_taken_or_empty)
{
    const std::wstring before = Xml();
    for (const wchar_t* id : {L"width", L"WIDTH", L"Width", L""}) {
        SCOPED_TRACE(ToUtf8(id));
        EXPECT_EQ(table->InsertNewColumn(1, id), nullptr);
    }
    EXPECT_EQ(Xml(), before);
    // The name rule is the caller's.
    EXPECT_NE(table->InsertNewColumn(1, L"1st"), nullptr);
}

TEST_F(EditingTest, a_table_without_columns_container_gets_one)
{
    Open(L"<Family><FamilyTable><Rows><Row RowId='r'/></Rows></FamilyTable></Family>");
    ASSERT_NE(table->InsertNewColumn(0, L"B"), nullptr);
    ASSERT_NE(table->InsertNewColumn(0, L"A"), nullptr);
    EXPECT_EQ(table->GetAllColumnIDs(), (std::vector<CString>{L"A", L"B"}));
    table->SetValue(L"r", L"B", L"x", false);
    EXPECT_EQ(CellText(*table->GetFamilyRowByID(L"r"), L"B"), L"x");
}

// A formula may name a column the table does not have; once the column is inserted, changing it
// must reach the formula's cached values.
TEST_F(EditingTest, formulas_naming_a_new_column_depend_on_it)
{
    Open(TableXml(LR"(<Column ColumnId="Twice" ValueType="double" UnitType="ul" ColumnwideValue="{W}*2"/>)",
                  L"<Row RowId='r'/>")
             .c_str());
    CEncapFamilyColumn* w = table->InsertNewColumn(0, L"W");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(DependantIds(*w), (std::set<std::wstring>{L"Twice"}));
    w->SetUnitType(L"ul");
    table->SetValue(L"r", L"W", L"3", true);
    EXPECT_EQ(ValueOf(*table, L"r", L"Twice"), L"6");
    table->SetValue(L"r", L"W", L"4", true);
    EXPECT_EQ(ValueOf(*table, L"r", L"Twice"), L"8");
}

TEST_F(EditingTest, a_new_column_does_not_read_values_cached_under_its_id)
{
    table->GetValueCacheManager()->SetValue(L"r1", L"Depth", L"en-US", L"stale");
    ASSERT_NE(table->InsertNewColumn(0, L"Depth"), nullptr);
    EXPECT_EQ(Cached(L"r1", L"Depth"), L"<none>");
}

}  // namespace
