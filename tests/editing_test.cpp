// Table editing: inserting, deleting, copying and moving rows and columns. Every test ends by
// checking the edited table against its own documents (TearDown).
#include "family_fixture.h"

#include <partfam/mapping.h>
#include <partfam/unit_evaluator.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <set>

using namespace partfam;
using namespace partfam::familytest;

namespace {

// A missing attribute becomes the marker <absent>, so a comparison can tell it from one that is
// present but empty, and an element without an id shows up in the lists Ids() builds instead of
// being dropped.
std::wstring Attribute(const XMLNode& node, const wchar_t* name)
{
    CString text;
    if (!node.GetProperty(name, text)) return L"<absent>";
    return text.str();
}

// The path is relative to the context node. EXPECT rather than ASSERT because gtest's fatal
// assertions cannot be used in a function that returns a value; a failing query is recorded and
// the caller goes on with whatever nodes were found.
std::vector<XMLNode> Select(const XMLNode& context, const wchar_t* xpath)
{
    XMLNodeArray nodes;
    EXPECT_TRUE(context.SelectChildNodes(xpath, nodes)) << ToUtf8(xpath);
    return std::vector<XMLNode>(nodes.begin(), nodes.end());
}

// The order and any repeats of the elements are kept, so comparing the result with a table's id
// list checks the positions as well as the members.
std::vector<CString> Ids(const std::vector<XMLNode>& elements, const wchar_t* attribute)
{
    std::vector<CString> ids;
    for (const XMLNode& element : elements) ids.emplace_back(Attribute(element, attribute).c_str());
    return ids;
}

// Ids stand in for the column pointers because the sets of two different tables are compared,
// whose column objects are never the same. The set makes the order of the dependants irrelevant.
std::set<std::wstring> DependantIds(CEncapFamilyColumn& column)
{
    std::set<std::wstring> ids;
    for (CEncapFamilyColumn* dependant : column.GetDependantColumns()) ids.insert(dependant->GetColumnID().str());
    return ids;
}

// Each call creates its own evaluator. Both the edited family and the one reread from its
// documents come through here, so a difference between their values does not stem from a different
// way of opening them.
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
    // This must stop the check when it fails: the loop below pairs the element at position i with
    // the table's column at index i, which means nothing once the two lists differ.
    ASSERT_EQ(Ids(columns, L"ColumnId"), table.GetAllColumnIDs());
    std::set<CEncapFamilyColumn*> all;
    // The set holds distinct pointers, so its size equals the number of elements only if no column
    // object is missing, left over or used for two ids.
    EXPECT_EQ(table.GetAllColumns(all).size(), columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        const CString id = table.GetFamilyColumnIDByIndex(static_cast<int>(i));
        CEncapFamilyColumn* column = table.GetFamilyColumnByID(id);
        ASSERT_NE(column, nullptr) << ToUtf8(id.str());
        EXPECT_EQ(column, table.GetFamilyColumnByIndex(static_cast<int>(i)));
        EXPECT_EQ(column->GetColumnID(), id);
        // Identity of the node is asked for, not equal content: a column that held a detached copy
        // would look right here and then write its next change past the document.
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

    // The strings documents are written out as text again, one per language and in their order,
    // because edits change them too and the reread family has to start from their present state.
    std::vector<CString> strings;
    for (int i = 0; i < family.GetFamStringsCount(); ++i) {
        XMLParser parser;
        CComBSTR text;
        ASSERT_TRUE(family.GetStringsFamilyXML(i, parser) && parser.GetXml(text));
        strings.emplace_back(static_cast<const wchar_t*>(text));
    }
    auto fresh = OpenWithUnits(FamilyXmlOf(family).c_str(), strings);
    CEncapFamilyTable& reread = *fresh->GetEncapFamilyTable();
    // Both lists must match before the loops below, which dereference the row and column found for
    // each id in either table without a null check.
    ASSERT_EQ(reread.GetAllColumnIDs(), table.GetAllColumnIDs());
    ASSERT_EQ(reread.GetAllRowIDs(), table.GetAllRowIDs());
    for (const CString& columnId : table.GetAllColumnIDs()) {
        EXPECT_EQ(DependantIds(*table.GetFamilyColumnByID(columnId)),
                  DependantIds(*reread.GetFamilyColumnByID(columnId)))
            << ToUtf8(columnId.str());
        for (const CString& rowId : table.GetAllRowIDs()) {
            SCOPED_TRACE(ToUtf8(rowId.str()) + "/" + ToUtf8(columnId.str()));
            // A cell and a columnwide formula can yield the same value, so whether the row has a
            // cell of its own is compared separately from the value.
            EXPECT_EQ(table.GetFamilyRowByID(rowId)->HasRawValue(columnId),
                      reread.GetFamilyRowByID(rowId)->HasRawValue(columnId));
            CString value;
            CString expected;
            // The result codes are compared along with the values: a cell that cannot be
            // evaluated, such as one whose formula names a deleted column, has to fail in the same
            // way in both tables.
            EXPECT_EQ(table.GetValue(rowId, columnId, value), reread.GetValue(rowId, columnId, expected));
            EXPECT_EQ(value, expected);
        }
    }
}

// The fixture's family, read with the reference evaluator so that formula columns evaluate.
class EditingTest : public ::testing::Test {
protected:
    void SetUp() override { Open(kFamilyXml); }
    // Only the family open at the end is checked here. Tests that reopen in a loop therefore call
    // the check themselves in each round, and a test whose documents rightly differ from the lists
    // resets the family to skip it.
    void TearDown() override
    {
        if (family != nullptr) ExpectTableMatchesDocument(*family);
    }
    // Replaces the family and destroys the former one, so row, column and mapping pointers taken
    // before the call must not be used after it. The table pointer is renewed here for that
    // reason.
    void Open(const wchar_t* familyXml, const std::vector<CString>& strings = {kStringsEn, kStringsDe})
    {
        family = OpenWithUnits(familyXml, strings);
        table = family->GetEncapFamilyTable();
        // A failure here leaves Open() but not the test that called it.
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
    // Belongs to the current family and is valid only as long as that is. After family.reset() it
    // still holds the old address.
    CEncapFamilyTable* table = nullptr;
};

// --- inserting rows ---------------------------------------------------------------------------------

TEST_F(EditingTest, a_new_row_goes_where_its_index_says)
{
    struct Case {
        int index;
        std::vector<CString> order;
    };
    // An index outside the list is clamped, not refused: -5 acts as 0, and 100 acts as 3, the end
    // of a list of three. Within the list the new row takes the index and pushes the others back,
    // so index 1 gives r1, new, r2, r3.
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
        // Lookup by id ignores case, so the row inserted as "new" is found as "NEW" and must be
        // the same object.
        EXPECT_EQ(table->GetFamilyRowByID(L"NEW"), row);
        EXPECT_EQ(CellText(*row, L"RID"), L"new");
        EXPECT_EQ(row->GetRowState(), CEncapFamilyRow::kRowNew);
        EXPECT_EQ(ValueOf(*table, L"new", L"RID"), L"new");
        // A new row gets a revision of its own in the form of a GUID: 32 hex digits and 4 hyphens
        // make 36 characters.
        EXPECT_EQ(CellText(*row, L"MEMBER_REVISION").size(), 36u);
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
    // The first row went to index 3, the end, and the second to index 0, so the generated ids
    // enclose the three original rows. Two rows without an id must not collide.
    EXPECT_EQ(table->GetAllRowIDs(), (std::vector<CString>{b, L"r1", L"r2", L"r3", a}));
}

// Cells are found by the exact column id: the id cell is written where the table's column reads it.
TEST_F(EditingTest, the_id_cell_of_a_new_row_follows_the_spelling_of_the_id_column)
{
    // The id column is spelled "rid" here. A cell written under a fixed "RID" would exist in the
    // document, but the column would not find it; the lookup of the column itself ignores case, so
    // ValueOf still works with "RID".
    Open(TableXml(L"<Column ColumnId='rid'/><Column ColumnId='A'/>", L"<Row RowId='a'/>").c_str());
    CEncapFamilyRow* row = table->InsertNewRow(1, L"b");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(CellText(*row, L"rid"), L"b");
    EXPECT_EQ(CellText(*row, L"RID"), L"<none>");
    EXPECT_EQ(ValueOf(*table, L"b", L"RID"), L"b");
}

TEST_F(EditingTest, rows_inserted_one_after_another_and_filled_stay_in_step)
{
    for (int i = 0; i < 20; ++i) {
        const std::wstring id = L"n" + std::to_wstring(i);
        // Alternately at the front, in the middle and at the end.
        const int index = i % 3 == 0 ? 0 : i % 3 == 1 ? static_cast<int>(table->GetRowsCount()) / 2 : 1000;
        // For i = 1 the table has four rows and the index is 2; for i = 2 it is 1000, which is
        // clamped to the end. Mixing the places shows index maps that are not shifted properly
        // after an insert.
        ASSERT_NE(table->InsertNewRow(index, id.c_str()), nullptr) << i;
        table->SetValue(id.c_str(), L"Width", std::to_wstring(i).c_str(), true);
    }
    EXPECT_EQ(table->GetRowsCount(), 23u);
    // Twelve more rows are inserted after n7, several of them in front of it, and its value must
    // still be found under its id.
    EXPECT_EQ(ValueOf(*table, L"n7", L"Width"), L"7");
}

TEST_F(EditingTest, an_id_a_row_already_has_in_any_case_is_refused)
{
    // The whole document is kept as text, so a refused insert that had already created an element
    // or a cell before noticing the duplicate would show up below.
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
        LR"(<Family><FamilyTable>
               <Columns><Column ColumnId="RID"/><Column ColumnId="A"/></Columns>
             </FamilyTable></Family>)");
    // The negative index is clamped to the front in the empty list as well. The second insert must
    // find the container the first one created, hence the count of one Rows element at the end.
    ASSERT_NE(table->InsertNewRow(-1, L"first"), nullptr);
    ASSERT_NE(table->InsertNewRow(0, L"second"), nullptr);
    EXPECT_EQ(table->GetAllRowIDs(), (std::vector<CString>{L"second", L"first"}));
    EXPECT_EQ(Select(Root(), L"FamilyTable/Rows").size(), 1u);
}

TEST_F(EditingTest, a_family_without_table_element_takes_no_row_or_column)
{
    // A missing Rows or Columns container is created on demand, but the FamilyTable element around
    // them is not: without it the insert returns null and adds nothing.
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
    // In each case the list has the two rows a and b while the container has a third child. In the
    // first one b is at index 1 in the list but is the third child node, so an index no longer
    // tells a place in the document.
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
        // The refusal does not depend on the index: the front and the end are refused just like
        // the middle, even where list and container would agree on the place.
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
    // This insert succeeds, so the table has seen a container without foreign nodes. Had it kept
    // that result, the insert after the stray element is added would wrongly go through.
    ASSERT_NE(table->InsertNewRow(3, L"n1"), nullptr);
    XMLNode rows = Select(Root(), L"FamilyTable/Rows").front();
    ASSERT_TRUE(table->GetFamilyRowByID(L"r2")->GetXMLNode().GetParentNode().IsSameNode(rows));
    XMLNode stray = rows.AddNode(L"Stray");
    ASSERT_TRUE(stray.IsNode());
    // A cell written since does not hide it.
    table->SetValue(L"r1", L"Name", L"M6", true);
    EXPECT_EQ(table->InsertNewRow(3, L"n2"), nullptr);
    ASSERT_TRUE(stray.RemoveThisNode(true));
    // With the stray node gone the same insert succeeds, so the refusal leaves no lasting state.
    // Index 3 puts n2 in front of n1, which was inserted at 3 before.
    EXPECT_NE(table->InsertNewRow(3, L"n2"), nullptr);
    EXPECT_EQ(table->GetAllRowIDs(), (std::vector<CString>{L"r1", L"r2", L"r3", L"n2", L"n1"}));
}

TEST(editing_default_test, a_table_without_document_refuses_every_edit)
{
    CEncapFamilyTable table;
    EXPECT_EQ(table.InsertNewRow(0, L"r"), nullptr);
    EXPECT_EQ(table.InsertNewColumn(0, L"A"), nullptr);
    EXPECT_EQ(table.DuplicateColumn(0, L"A", L"B"), nullptr);
    EXPECT_EQ(table.CopyRow(L"r"), nullptr);
    EXPECT_FALSE(table.DeleteRow(0));
    EXPECT_FALSE(table.DeleteColumn(0));
    EXPECT_FALSE(table.PasteRow(0, 0));
    // The move functions take the index by reference to hand back the adjusted position, so they
    // need a variable even where the move is refused.
    int index = 0;
    EXPECT_FALSE(table.ChangeRowIndex(L"r", index));
    EXPECT_FALSE(table.ChangeColumnIndex(L"A", index));
    // The name rule needs no document: it looks at the characters of the name and at the ids in
    // use, of which an empty table has none.
    EXPECT_TRUE(table.IsValidNewColumnName(L"A"));
    EXPECT_EQ(table.GetRowsCount() + table.GetColumnsCount(), 0u);
}

// The value is put into the cache under an id the table does not have yet. Inserting the row has
// to drop it; otherwise the new, empty row would answer with "stale".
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
    // The fixture has eight columns, so 8 is the end of the list and 100 is clamped to it. As with
    // rows, a negative index means the front.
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
    // The comparison with the existing ids ignores case, so all three spellings of Width are
    // taken. The empty name is refused too: unlike a row, a column gets no generated id.
    for (const wchar_t* id : {L"width", L"WIDTH", L"Width", L""}) {
        SCOPED_TRACE(ToUtf8(id));
        EXPECT_EQ(table->InsertNewColumn(1, id), nullptr);
    }
    EXPECT_EQ(Xml(), before);
    // The name rule is the caller's.
    EXPECT_NE(table->InsertNewColumn(1, L"1st"), nullptr);
    EXPECT_FALSE(table->IsValidNewColumnName(L"1st"));
}

TEST_F(EditingTest, a_table_without_columns_container_gets_one)
{
    Open(L"<Family><FamilyTable><Rows><Row RowId='r'/></Rows></FamilyTable></Family>");
    ASSERT_NE(table->InsertNewColumn(0, L"B"), nullptr);
    ASSERT_NE(table->InsertNewColumn(0, L"A"), nullptr);
    EXPECT_EQ(table->GetAllColumnIDs(), (std::vector<CString>{L"A", L"B"}));
    // The row was there before either column. Writing to it shows that an inserted column is
    // usable at once by the existing rows.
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
    // The formula of Twice names W before there is such a column. The insert has to search the
    // existing formulas for the new id, since nothing else would link the two later.
    CEncapFamilyColumn* w = table->InsertNewColumn(0, L"W");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(DependantIds(*w), (std::set<std::wstring>{L"Twice"}));
    w->SetUnitType(L"ul");
    table->SetValue(L"r", L"W", L"3", true);
    // This evaluates 3*2 and leaves 6 in the cache. When W becomes 4 the cached 6 must be dropped
    // by way of the dependency, or the next read would return it instead of 8.
    EXPECT_EQ(ValueOf(*table, L"r", L"Twice"), L"6");
    table->SetValue(L"r", L"W", L"4", true);
    EXPECT_EQ(ValueOf(*table, L"r", L"Twice"), L"8");
}

TEST_F(EditingTest, a_new_column_does_not_read_values_cached_under_its_id)
{
    // The row exists but the column does not yet. The insert must clear the column's entry in the
    // rows' caches, not only create the column.
    table->GetValueCacheManager()->SetValue(L"r1", L"Depth", L"en-US", L"stale");
    ASSERT_NE(table->InsertNewColumn(0, L"Depth"), nullptr);
    EXPECT_EQ(Cached(L"r1", L"Depth"), L"<none>");
}

// --- deleting rows ----------------------------------------------------------------------------------

const wchar_t* const kCellStringsEn =
    LR"(<FamilyStrings xml:lang="en-US"><Table>
  <ColumnStrings ColumnId="Name"><Title>Name</Title>
    <Rows><CellString RowId="r1">M5 en</CellString><CellString RowId="r2">M8 en</CellString></Rows>
  </ColumnStrings></Table></FamilyStrings>)";
// The rows stand in the opposite order to the English strings, so deleting a cell string by its
// position instead of its RowId would remove the wrong one in one of the languages.
const wchar_t* const kCellStringsDe =
    LR"(<FamilyStrings xml:lang="de-DE"><Table>
  <ColumnStrings ColumnId="Name"><Title>Name</Title>
    <Rows><CellString RowId="r2">M8 de</CellString><CellString RowId="r1">M5 de</CellString></Rows>
  </ColumnStrings></Table></FamilyStrings>)";

// The language is the index of the strings document in the order in which the documents were
// passed to Open(): 0 is English and 1 German for the strings above.
std::vector<CString> CellStringRows(const CEncapFamily& family, int language)
{
    XMLParser strings;
    EXPECT_TRUE(family.GetStringsFamilyXML(language, strings));
    return Ids(Select(strings.GetRootNode(), L"Table/ColumnStrings/Rows/CellString"), L"RowId");
}

TEST_F(EditingTest, a_deleted_row_takes_its_element_cell_strings_and_cached_values)
{
    Open(kFamilyXml, {kCellStringsEn, kCellStringsDe});
    EXPECT_EQ(ValueOf(*table, L"r2", L"Width"), L"8");
    // Makes sure that the value really is in the cache. Without this, finding nothing there after
    // the deletion would prove nothing.
    ASSERT_EQ(Cached(L"r2", L"Width"), L"8");
    ASSERT_TRUE(table->DeleteRow(1));
    EXPECT_EQ(table->GetAllRowIDs(), (std::vector<CString>{L"r1", L"r3"}));
    EXPECT_EQ(table->GetFamilyRowByID(L"r2"), nullptr);
    EXPECT_EQ(CellStringRows(*family, 0), (std::vector<CString>{L"r1"}));
    EXPECT_EQ(CellStringRows(*family, 1), (std::vector<CString>{L"r1"}));
    EXPECT_EQ(Cached(L"r2", L"Width"), L"<none>");
    EXPECT_EQ(table->GetValueCacheManager()->GetCache(L"r2", false), nullptr);
    // The row can come back under its id, without its former values.
    ASSERT_NE(table->InsertNewRow(1, L"r2"), nullptr);
    // The former r2 had 8 in Width. The new row is a different one that merely has the same id, so
    // no cell may come back with it.
    EXPECT_FALSE(table->GetFamilyRowByID(L"r2")->HasRawValue(L"Width"));
}

TEST_F(EditingTest, rows_deleted_down_to_none_leave_a_table_that_takes_new_ones)
{
    const std::wstring before = Xml();
    // Unlike an insert, a deletion does not clamp its index: with three rows, 3 is already outside
    // the list and is refused instead of removing the last row.
    for (int index : {-1, 3, 100}) EXPECT_FALSE(table->DeleteRow(index)) << index;
    EXPECT_EQ(Xml(), before);
    // Each index applies to the rows left at that moment: 2 removes r3, the first 0 removes r1 and
    // the second 0 removes r2.
    for (int index : {2, 0, 0}) ASSERT_TRUE(table->DeleteRow(index)) << index;
    EXPECT_EQ(table->GetRowsCount(), 0u);
    EXPECT_FALSE(table->DeleteRow(0));
    ASSERT_NE(table->InsertNewRow(5, L"again"), nullptr);
    EXPECT_EQ(table->GetAllRowIDs(), (std::vector<CString>{L"again"}));
}

// --- copying and pasting rows -----------------------------------------------------------------------

// r1 and r2 of the fixture, with cells that show what is copied: an expression, a text the
// evaluator refuses.
const wchar_t* const kCopyXml =
    LR"(<Family><FamilyTable>
  <Columns>
    <Column ColumnId="RID" ValueType="string"/>
    <Column ColumnId="Width" ValueType="double" UnitType="mm" KeyWeight="1"/>
    <Column ColumnId="Count" ValueType="integer" UnitType="ul"/>
    <Column ColumnId="Length" Title="Length" ValueType="double" UnitType="mm" ColumnwideValue="{Width}*2"/>
    <Column ColumnId="Name" ValueType="string"/>
    <Column ColumnId="Status" ValueType="string" Hidden="true"/>
  </Columns>
  <Rows>
    <Row RowId="r1"><Cell ColumnId="RID">r1</Cell><Cell ColumnId="Width">2+3</Cell><Cell ColumnId="Count">2</Cell>
      <Cell ColumnId="Name">M5</Cell></Row>
    <Row RowId="r2"><Cell ColumnId="RID">r2</Cell><Cell ColumnId="Width">8</Cell><Cell ColumnId="Length">20</Cell>
      <Cell ColumnId="Count">many</Cell><Cell ColumnId="Status">Suppressed</Cell></Row>
    <Row RowId="r3"><Cell ColumnId="RID">r3</Cell><Cell ColumnId="Name">M3</Cell></Row>
  </Rows>
</FamilyTable></Family>)";

// The row's cells as column=text, in table order; "-" for a column without a cell.
std::vector<std::wstring> Cells(CEncapFamilyTable& table, const CEncapFamilyRow& row)
{
    std::vector<std::wstring> cells;
    for (const CString& id : table.GetAllColumnIDs()) {
        // The id cell differs from row to row by design and is compared separately, so it would
        // only get in the way here.
        if (id == L"RID") continue;
        const std::wstring text = CellText(row, id);
        cells.push_back(id.str() + L"=" + (text == L"<none>" ? L"-" : text));
    }
    return cells;
}

TEST_F(EditingTest, a_copied_row_holds_the_values_of_the_cells_its_source_has)
{
    Open(kCopyXml);
    struct Case {
        // Given in any case: the second source is written "R2" and must find r2.
        const wchar_t* source;
        std::vector<std::wstring> cells;
    };
    const Case cases[] = {
        // The expression is copied as its value; Length stays the formula's.
        {L"r1", {L"Width=5", L"Count=2", L"Length=-", L"Name=M5", L"Status=-"}},
        // A text the evaluator refuses is copied as it is; the status is not copied.
        {L"R2", {L"Width=8", L"Count=many", L"Length=20", L"Name=-", L"Status=-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.source));
        // The copies add up in the same table. In r1 the cell 2+3 is evaluated and copied as 5,
        // while Length gets no cell and goes on following its formula. In r2 the cell 20 overrides
        // the formula, which would give 16, and is copied as a cell.
        CEncapFamilyRow* copy = table->CopyRow(c.source);
        ASSERT_NE(copy, nullptr);
        CString id;
        copy->GetRowID(id);
        EXPECT_EQ(table->GetRowIDByIndex(static_cast<int>(table->GetRowsCount()) - 1), id);
        EXPECT_EQ(id.GetLength(), 36);
        EXPECT_EQ(CellText(*copy, L"RID"), id.str());
        EXPECT_EQ(Cells(*table, *copy), c.cells);
        // For r2 this shows that the status stays behind: the source is suppressed, its copy is
        // not.
        EXPECT_FALSE(copy->IsSuppressed());
        EXPECT_EQ(copy->GetRowState(), CEncapFamilyRow::kRowNew);
    }
    EXPECT_EQ(table->GetRowsCount(), 5u);
}

// InsertNewRow gives a row a fresh revision, but a row filled from another one carries the
// revision of its source, so here the generated value has to be overwritten.
TEST_F(EditingTest, a_copy_and_a_paste_take_the_sources_revision_cell)
{
    CEncapFamilyRow* copy = table->CopyRow(L"r1");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(CellText(*copy, L"MEMBER_REVISION"), L"rev-1");
    ASSERT_TRUE(table->PasteRow(2, 0));
    EXPECT_EQ(CellText(*table->GetFamilyRowByID(L"r3"), L"MEMBER_REVISION"), L"rev-1");
}

TEST_F(EditingTest, copying_a_row_the_table_does_not_have_changes_nothing)
{
    // The id exists, but in another family that is open at the same time. CopyRow must search its
    // own table's rows only.
    auto other = OpenWithUnits(TableXml(L"<Column ColumnId='A'/>", L"<Row RowId='elsewhere'/>").c_str(), {});
    const std::wstring before = Xml();
    EXPECT_EQ(table->CopyRow(L"elsewhere"), nullptr);
    EXPECT_EQ(table->CopyRow(L""), nullptr);
    EXPECT_EQ(Xml(), before);
}

TEST_F(EditingTest, a_pasted_row_takes_every_value_of_its_source)
{
    Open(kCopyXml);
    // The target comes first: the values of r1 go into r3. Length has no cell in r1, and its
    // formula gives 5*2; CopyRow would leave that column without a cell, while PasteRow writes the
    // 10.
    ASSERT_TRUE(table->PasteRow(2, 0));
    CEncapFamilyRow& r3 = *table->GetFamilyRowByID(L"r3");
    // The formula's value becomes a cell of the target's own; RID and status stay its own.
    EXPECT_EQ(Cells(*table, r3),
              (std::vector<std::wstring>{L"Width=5", L"Count=2", L"Length=10", L"Name=M5", L"Status=-"}));
    EXPECT_EQ(CellText(r3, L"RID"), L"r3");

    // What the source has no value for leaves the target without a cell.
    ASSERT_TRUE(table->PasteRow(1, 2));
    ASSERT_TRUE(table->PasteRow(0, 1));
    // Status is the last column, so back() is its cell. r2 has taken the values of r3 by now and
    // is still suppressed, because pasting does not touch the target's status.
    EXPECT_EQ(Cells(*table, *table->GetFamilyRowByID(L"r2")).back(), L"Status=Suppressed");
    ASSERT_TRUE(table->PasteRow(2, 1));
    EXPECT_EQ(ValueOf(*table, L"r3", L"Length"), L"10");
}

TEST_F(EditingTest, pasting_with_an_index_outside_the_list_or_onto_itself_changes_nothing)
{
    const std::wstring before = Xml();
    // With three rows, 3 is the first index outside the list. The pair 100, 100 shows that the
    // range is checked before equal indexes count as a paste onto itself.
    const std::pair<int, int> cases[] = {{-1, 0}, {0, -1}, {3, 0}, {0, 3}, {100, 100}};
    for (auto [target, source] : cases) EXPECT_FALSE(table->PasteRow(target, source)) << target << " " << source;
    // Success without any change: the values are not written back, which would turn the formula's
    // value in Length into a cell of the row's own.
    EXPECT_TRUE(table->PasteRow(0, 0));
    EXPECT_EQ(Xml(), before);
}

// --- moving rows and columns ------------------------------------------------------------------------

struct MoveCase {
    const wchar_t* id;
    int index;
    bool moved;
    // What the index variable holds after the call. A successful move leaves the position reached,
    // so 7 becomes 2 in a list of three; a refused one leaves the caller's value, so -1 stays -1.
    int adjusted;
    std::vector<CString> order;
};

TEST_F(EditingTest, a_moved_row_ends_at_its_new_index)
{
    // The index is the final position in the resulting list: r1 moved to 1 gives r2, r1, r3. A
    // move to the row's present place counts as done. Stricter than lookup and insertion, a move
    // wants the id in its exact case and refuses a negative index instead of clamping it.
    const MoveCase cases[] = {
        {L"r1", 7, true, 2, {L"r2", L"r3", L"r1"}},  {L"r3", 0, true, 0, {L"r3", L"r1", L"r2"}},
        {L"r1", 1, true, 1, {L"r2", L"r1", L"r3"}},  {L"r2", 1, true, 1, {L"r1", L"r2", L"r3"}},
        {L"R1", 0, false, 0, {L"r1", L"r2", L"r3"}}, {L"r3", -1, false, -1, {L"r1", L"r2", L"r3"}},
        {L"r9", 0, false, 0, {L"r1", L"r2", L"r3"}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(ToUtf8(c.id) + " " + std::to_string(c.index));
        Open(kFamilyXml);
        // Evaluated before the move so that the cache holds 10. A move changes no value, so it
        // must still be there afterwards.
        EXPECT_EQ(ValueOf(*table, L"r1", L"Length"), L"10");
        int index = c.index;
        EXPECT_EQ(table->ChangeRowIndex(c.id, index), c.moved);
        EXPECT_EQ(index, c.adjusted);
        EXPECT_EQ(table->GetAllRowIDs(), c.order);
        // Values and caches stay.
        EXPECT_EQ(Cached(L"r1", L"Length"), L"10");
        EXPECT_EQ(CellText(*table->GetFamilyRowByID(L"r1"), L"Width"), L"5");
        ExpectTableMatchesDocument(*family);
    }
}

TEST_F(EditingTest, a_moved_column_ends_at_its_new_index)
{
    const MoveCase cases[] = {
        {L"A", 7, true, 2, {L"B", L"C", L"A"}},    {L"C", 0, true, 0, {L"C", L"A", L"B"}},
        {L"B", 1, true, 1, {L"A", L"B", L"C"}},    {L"a", 2, false, 2, {L"A", L"B", L"C"}},
        {L"A", -3, false, -3, {L"A", L"B", L"C"}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(ToUtf8(c.id) + " " + std::to_string(c.index));
        // B takes its value from A, so some of the moves put the formula in front of the column it
        // reads. The dependency goes by id and must survive any order.
        Open(TableXml(L"<Column ColumnId='A'/><Column ColumnId='B' ColumnwideValue='{A}'/><Column ColumnId='C'/>",
                      L"<Row RowId='r'><Cell ColumnId='A'>a</Cell></Row>")
                 .c_str());
        int index = c.index;
        EXPECT_EQ(table->ChangeColumnIndex(c.id, index), c.moved);
        EXPECT_EQ(index, c.adjusted);
        EXPECT_EQ(table->GetAllColumnIDs(), c.order);
        ExpectTableMatchesDocument(*family);
    }
}

TEST_F(EditingTest, moves_in_containers_holding_anything_else_change_nothing)
{
    // In the rows the comment stands behind both elements, so the positions of x and y would still
    // agree with the list. The move is refused nevertheless, as inserts are.
    Open(TableXml(L"<Column ColumnId='A'/><!-- c --><Column ColumnId='B'/>",
                  L"<Row RowId='x'/><Row RowId='y'/><!-- r -->")
             .c_str());
    const std::wstring before = Xml();
    int index = 0;
    EXPECT_FALSE(table->ChangeRowIndex(L"y", index));
    EXPECT_FALSE(table->ChangeColumnIndex(L"B", index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(Xml(), before);
    family.reset();  // the documents hold what the lists do not
}

// --- duplicating and deleting columns ---------------------------------------------------------------

const wchar_t* const kTitlesEn =
    LR"(<FamilyStrings xml:lang="en-US"><Table>
  <ColumnStrings ColumnId="Length"><Title>Length en</Title><ColumnwideValue>{Width}*3</ColumnwideValue></ColumnStrings>
</Table></FamilyStrings>)";

TEST_F(EditingTest, a_duplicated_column_copies_the_attributes_and_the_raw_cells)
{
    Open(kCopyXml, {kTitlesEn});
    // The source is found in any case. Index 4 is right behind Length, which is at 3, so the copy
    // pushes Name and Status back.
    CEncapFamilyColumn* copy = table->DuplicateColumn(4, L"length", L"Length2");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(table->GetFamilyColumnIndexByID(L"Length2"), 4);
    EXPECT_EQ(copy->GetColumnID(), L"Length2");
    const XMLNode& node = copy->GetXMLNode();
    // The formula and the types come from the source, whereas id, key weight and visibility are
    // set for the copy.
    for (auto [name, value] : {std::pair{L"ColumnId", L"Length2"}, std::pair{L"ColumnwideValue", L"{Width}*2"},
                               std::pair{L"ValueType", L"double"}, std::pair{L"UnitType", L"mm"},
                               std::pair{L"KeyWeight", L"0"}, std::pair{L"Hidden", L"false"}}) {
        EXPECT_EQ(Attribute(node, name), value) << ToUtf8(name);
    }
    // Neither the localized title nor the localized formula come along.
    CString title;
    copy->GetTitle(title);
    EXPECT_EQ(title, L"Length");
    table->GetFamilyColumnByID(L"Length")->GetTitle(title);
    // Proves that the localized title is in effect for the source; otherwise the plain title of
    // the copy would say nothing about what was left out.
    ASSERT_EQ(title, L"Length en");
    EXPECT_EQ(CellText(*table->GetFamilyRowByID(L"r2"), L"Length2"), L"20");
    EXPECT_EQ(CellText(*table->GetFamilyRowByID(L"r1"), L"Length2"), L"<none>");
    // The row has no cell, so the formula decides: Width is 2+3, and the attribute's {Width}*2
    // gives 10. The localized {Width}*3 would have given 15, which is why the two factors differ.
    EXPECT_EQ(ValueOf(*table, L"r1", L"Length2"), L"10");

    // The copy of a key column is no key column; raw texts are copied as they are.
    CEncapFamilyColumn* width = table->DuplicateColumn(100, L"Width", L"Width2");
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->GetKeyWeight(), 0);
    // The expression stays an expression here, whereas CopyRow would have written its value 5.
    EXPECT_EQ(CellText(*table->GetFamilyRowByID(L"r1"), L"Width2"), L"2+3");
    EXPECT_EQ(table->GetAllColumnIDs().back(), L"Width2");
}

TEST_F(EditingTest, a_duplicated_formula_follows_the_columns_it_names)
{
    ASSERT_NE(table->DuplicateColumn(0, L"Length", L"Length2"), nullptr);
    // Reading the value puts 10 into the cache. Only if the duplicate was registered as a
    // dependant of Width does the change to 6 clear it and give 12.
    EXPECT_EQ(ValueOf(*table, L"r1", L"Length2"), L"10");
    table->SetValue(L"r1", L"Width", L"6", true);
    EXPECT_EQ(ValueOf(*table, L"r1", L"Length2"), L"12");
}

TEST_F(EditingTest, a_duplicate_under_a_name_the_rule_refuses_or_of_no_column_changes_nothing)
{
    const std::wstring before = Xml();
    // The first name is taken in another case, the next three break the rule for names, and in the
    // last pair the name is fine but there is no source column.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"Length", L"length"},  {L"Length", L"2Length"}, {L"Length", L""},
        {L"Length", L"Len gth"}, {L"Depth", L"Depth2"},
    };
    for (auto [source, id] : cases) {
        SCOPED_TRACE(ToUtf8(source) + std::string(" -> ") + ToUtf8(id));
        EXPECT_EQ(table->DuplicateColumn(1, source, id), nullptr);
    }
    EXPECT_EQ(Xml(), before);
}

TEST_F(EditingTest, new_column_names_follow_the_rule)
{
    // A name starts with a letter and goes on with letters, digits, underscores or hyphens.
    // Letters are not limited to ASCII, as the umlaut, the sharp s and the beta show. A name
    // already in use is refused in any case.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"Width_2-b", true}, {L"x", true},       {L"\u00c4u\u00df3", true},
        {L"\u03b2eta", true}, {L"2Width", false}, {L"Width 2", false},
        {L"", false},         {L"_x", false},     {L"-x", false},
        {L"a.b", false},      {L"a{b}", false},   {L"width", false},
        {L"NAME", false},
    };
    for (auto [name, valid] : cases) EXPECT_EQ(table->IsValidNewColumnName(name), valid) << ToUtf8(name);
}

// A column that a formula still names can be deleted: the formula then names no column, and a
// column inserted under the id takes its place in the formula again.
TEST_F(EditingTest, a_column_a_formula_names_can_go_and_come_back)
{
    EXPECT_EQ(ValueOf(*table, L"r1", L"Length"), L"10");
    ASSERT_TRUE(table->DeleteColumn(table->GetFamilyColumnIndexByID(L"Width")));
    CString value;
    // Length had 10 in the cache from the read above. Deleting Width must drop that value as well,
    // or the formula would still appear to work.
    EXPECT_NE(table->GetValue(L"r1", L"Length", value), CTableEvaluator::EvalOk);
    ExpectTableMatchesDocument(*family);

    CEncapFamilyColumn* width = table->InsertNewColumn(1, L"Width");
    ASSERT_NE(width, nullptr);
    width->SetUnitType(L"mm");
    table->SetValue(L"r1", L"Width", L"7", true);
    // The formula {Width}*2 was never touched. It finds the new column by its id and gives 7*2 =
    // 14.
    EXPECT_EQ(ValueOf(*table, L"r1", L"Length"), L"14");
}

// B is tied in from two sides, to a template parameter and to the category parameter p-b, and the
// formula of C reads it as well. This lets one deletion show what happens to each kind of
// reference.
const wchar_t* const kMappedXml =
    LR"(<Family>
  <FamilyTemplates><FamilyTemplate Name="T1" FileName="part.tpl">
    <GeneralizedParameter Id="1" ValueType="double" UnitType="mm" ObjectType="kModelParameterObject"/>
  </FamilyTemplate></FamilyTemplates>
  <ParameterMap><MemberParametersMap>
    <ColumnsToTemplate><ColumnToTemplate TableColumn="B"><TemplatesParameter>
      <TemplateParameter TemplateName="T1" ParameterId="1"/>
    </TemplatesParameter></ColumnToTemplate></ColumnsToTemplate>
    <ParamsToColumn>
      <ParamToColumn TableColumn="B"><CategoryParameterRef Category="c" CategoryParameter="p-b"/></ParamToColumn>
    </ParamsToColumn>
  </MemberParametersMap></ParameterMap>
  <FamilyTable>
    <Columns>
      <Column ColumnId="RID" ValueType="string"/>
      <Column ColumnId="B" ValueType="double" UnitType="mm"/>
      <Column ColumnId="C" ValueType="double" UnitType="mm" ColumnwideValue="{B}+1"/>
    </Columns>
    <Rows><Row RowId="r1"><Cell ColumnId="RID">r1</Cell><Cell ColumnId="B">4</Cell></Row></Rows>
  </FamilyTable>
</Family>)";

// A column the mapping drives: its copy drives nothing, and once it is deleted, a new column
// under its id is not taken for it.
TEST_F(EditingTest, a_mapped_column_can_be_duplicated_deleted_and_inserted_again)
{
    Open(kMappedXml);
    CEncapFamilyMapping& mapping = *family->GetEncapFamilyMapping();
    ASSERT_NE(mapping.GetColumnTemplateRecord(L"B"), nullptr);
    ASSERT_EQ(family->GetCategoryParamColumn(L"p-b"), table->GetFamilyColumnByID(L"B"));

    CEncapFamilyColumn* copy = table->DuplicateColumn(2, L"B", L"B2");
    ASSERT_NE(copy, nullptr);
    // The mapping names its columns by id, and duplicating adds no entry for the new id. Two
    // columns driving the same parameter would contradict each other.
    EXPECT_EQ(mapping.GetColumnTemplateRecord(L"B2"), nullptr);
    EXPECT_EQ(copy->ColIPropertyData(), nullptr);
    EXPECT_FALSE(copy->IsGeometryColumn());
    EXPECT_EQ(CellText(*table->GetFamilyRowByID(L"r1"), L"B2"), L"4");
    ExpectTableMatchesDocument(*family);

    ASSERT_TRUE(table->DeleteColumn(table->GetFamilyColumnIndexByID(L"B")));
    // The mapping's entries go with the column. If they stayed, the column inserted below under
    // the same id would be taken for the mapped one.
    EXPECT_EQ(mapping.GetColumnTemplateRecord(L"B"), nullptr);
    EXPECT_EQ(family->GetCategoryParamColumn(L"p-b"), nullptr);
    CString value;
    EXPECT_NE(table->GetValue(L"r1", L"C", value), CTableEvaluator::EvalOk);
    ExpectTableMatchesDocument(*family);

    ASSERT_NE(table->InsertNewColumn(1, L"B"), nullptr);
    EXPECT_EQ(mapping.GetColumnTemplateRecord(L"B"), nullptr);
    EXPECT_EQ(family->GetCategoryParamColumn(L"p-b"), nullptr);
    // The formula's reference does come back, unlike the mapping's: C still names B in its text,
    // so the new column gets it as a dependant.
    EXPECT_EQ(DependantIds(*table->GetFamilyColumnByID(L"B")), (std::set<std::wstring>{L"C"}));
}

// The cache file is given up by the edits that write cells, a new row's revision included; the
// others leave it to be written at the end, the values it will hold being those of the table as
// it is.
TEST_F(EditingTest, edits_that_write_cells_give_up_the_cache_file)
{
    // mkdtemp replaces the six X in place with a unique suffix. It needs a writable buffer, and
    // afterwards pattern is the real path, used both for the cache folder and for the cleanup.
    std::string pattern = (std::filesystem::temp_directory_path() / "partfam-editing-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::wstring folder = FromUtf8(pattern.data(), pattern.size());
    struct Case {
        const char* name;
        std::function<bool(CEncapFamilyTable&)> edit;
        bool givenUp;
    };
    // The move functions take their index by reference. The assignment inside the call sets this
    // variable first and passes it on as an lvalue, so the value adjusted by an earlier case does
    // not matter.
    int index = 0;
    const Case cases[] = {
        // Its revision is a cell written.
        {"InsertNewRow", [](CEncapFamilyTable& t) { return t.InsertNewRow(0, L"") != nullptr; }, true},
        {"DeleteRow", [](CEncapFamilyTable& t) { return t.DeleteRow(0); }, false},
        {"ChangeRowIndex", [&](CEncapFamilyTable& t) { return t.ChangeRowIndex(L"r1", index = 2); }, false},
        {"InsertNewColumn", [](CEncapFamilyTable& t) { return t.InsertNewColumn(0, L"Depth") != nullptr; }, false},
        {"ChangeColumnIndex", [&](CEncapFamilyTable& t) { return t.ChangeColumnIndex(L"Name", index = 0); }, false},
        {"DuplicateColumn", [](CEncapFamilyTable& t) { return t.DuplicateColumn(0, L"Width", L"W2") != nullptr; },
         true},
        {"CopyRow", [](CEncapFamilyTable& t) { return t.CopyRow(L"r1") != nullptr; }, true},
        {"PasteRow", [](CEncapFamilyTable& t) { return t.PasteRow(2, 0); }, true},
        {"DeleteColumn", [](CEncapFamilyTable& t) { return t.DeleteColumn(1); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens a family of its own with the temporary folder, since a cache file given
        // up by one edit would leave nothing to observe for the next.
        family = std::make_unique<CEncapFamily>(kFamilyXml, std::vector<CString>{kStringsEn, kStringsDe},
                                                folder.c_str(), new CUnitEvaluator(), false);
        table = family->GetEncapFamilyTable();
        const CValueCacheManager& cache = *table->GetValueCacheManager();
        ASSERT_FALSE(cache.GetFilePath().IsEmpty());
        EXPECT_EQ(ValueOf(*table, L"r1", L"Length"), L"10");
        ASSERT_TRUE(c.edit(*table));
        // An empty path is how the cache manager shows that it has given up its file. The
        // assertion before the edit makes sure that the path was set until then.
        EXPECT_EQ(cache.GetFilePath().IsEmpty(), c.givenUp);
        ExpectTableMatchesDocument(*family);
    }
    // The family goes first, because a cache file it has not given up is still to be written at
    // its end; removing the folder earlier would pull it away. TearDown then has no family left to
    // check.
    family.reset();
    std::filesystem::remove_all(pattern);
}

TEST_F(EditingTest, key_weights_above_a_deleted_key_column_move_down)
{
    Open(TableXml(L"<Column ColumnId='A' KeyWeight='1'/><Column ColumnId='B' KeyWeight='2'/>"
                  L"<Column ColumnId='C' KeyWeight='3'/>",
                  L"<Row RowId='r'/>")
             .c_str());
    // B had weight 2. A with 1 stays as it is and C moves from 3 to 2, so the weights of the key
    // columns go on without a gap.
    ASSERT_TRUE(table->DeleteColumn(1));
    EXPECT_EQ(table->GetFamilyColumnByID(L"A")->GetKeyWeight(), 1);
    EXPECT_EQ(table->GetFamilyColumnByID(L"C")->GetKeyWeight(), 2);
    // The weight must change in the document too, not just in the column object, or it would be 3
    // again after the next load.
    EXPECT_EQ(Attribute(table->GetFamilyColumnByID(L"C")->GetXMLNode(), L"KeyWeight"), L"2");
}

}  // namespace
