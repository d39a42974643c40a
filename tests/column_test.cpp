// The column: attributes read at load and written by setters, model flags, column types,
// value reads and writes through the value cache.
#include "family_fixture.h"

#include <partfam/unit_evaluator.h>

using namespace partfam;
using namespace partfam::familytest;

namespace {

// Category parameter ids that UpdateColumnType matches character for character. The lower-case hex
// digits therefore matter: the same material id in capitals yields a normal column in the column
// type test below.
const wchar_t* const kFileNameGuid = L"8b46a4cc-9585-4fed-90c3-899f57e09a73";
const wchar_t* const kMaterialGuid = L"818a152a-d3c3-49ca-80ee-df7d91421b8e";

// Each test gets its own freshly loaded family, so a test may edit cells, flags and dependent sets
// without disturbing the others. Tests that need a different table build their own family and do
// not use this fixture.
class ColumnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A real evaluator: formula columns read their formula when a row has no cell.
        family = std::make_unique<CEncapFamily>(kFamilyXml, std::vector<CString>{kStringsEn, kStringsDe}, L"",
                                                new CUnitEvaluator(), false);
        // The table is borrowed from the family and must not be used after family is reset. A null
        // table fails the assertion, and gtest then skips the test body, so the helpers below may
        // dereference it.
        table = family->GetEncapFamilyTable();
        ASSERT_NE(table, nullptr);
    }
    // The lookup returns null for an unknown id and is dereferenced unchecked, so pass an id the
    // family was loaded with, even after SetColumnID has renamed the column.
    CEncapFamilyColumn& Column(const wchar_t* id) { return *table->GetFamilyColumnByID(id); }
    CEncapFamilyRow& Row(const wchar_t* id) { return *table->GetFamilyRowByID(id); }
    // Reads the attribute from the XML node instead of through the column's getter, so a test sees
    // what a setter really wrote to the document. The marker keeps a missing attribute apart from
    // an empty one.
    std::wstring Attribute(const wchar_t* column, const wchar_t* name)
    {
        CString text;
        if (!Column(column).GetXMLNode().GetProperty(name, text)) return L"<absent>";
        return text.str();
    }
    // Whether the cache holds a value for the cell in the actual language, and which.
    std::wstring Cached(const wchar_t* rowId, const wchar_t* columnId)
    {
        CString value;
        // The cache manager answers 0 for a hit. It is asked directly because a read through the
        // table would itself fill the cache. An empty cached value comes back as empty text, which
        // is different from the marker for a miss.
        if (table->GetValueCacheManager()->GetValue(rowId, columnId, L"en-US", value) != 0) return L"<none>";
        return value.str();
    }
    // Changes a cell behind the model's back, to tell cached answers from fresh reads.
    void EditCellInDocument(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* text)
    {
        std::vector<XMLNode> cells = CellsOf(Row(rowId), columnId);
        // The row must hold exactly one cell for the column, or the index below would be wrong. A
        // failed assertion returns from this helper but not from the calling test, which goes on
        // with the cell unedited.
        ASSERT_EQ(cells.size(), 1u);
        cells[0].SetNodeText(CString(text));
    }

    std::unique_ptr<CEncapFamily> family;
    CEncapFamilyTable* table = nullptr;
};

TEST(column_load_test, attributes_are_read_with_their_defaults)
{
    struct Case {
        const wchar_t* attributes;
        bool custom;
        bool hidden;
        int keyWeight;
        DataTypes::ColumnDataType type;
        const wchar_t* unit;
        const wchar_t* title;
    };
    // Flags accept the word true in any letter case; yes, 1 and empty text count as false. A key
    // weight that is not a number becomes 0, while -2 is kept. Type names also ignore case, and a
    // missing or unknown one such as float falls back to string.
    const Case cases[] = {
        {L"", false, false, 0, DataTypes::DataTypeString, L"", L""},
        {L"Custom='TRUE' Hidden='yes'", true, false, 0, DataTypes::DataTypeString, L"", L""},
        {L"Custom='false' Hidden='True'", false, true, 0, DataTypes::DataTypeString, L"", L""},
        {L"Custom='1' Hidden=''", false, false, 0, DataTypes::DataTypeString, L"", L""},
        {L"KeyWeight='3'", false, false, 3, DataTypes::DataTypeString, L"", L""},
        {L"KeyWeight='abc'", false, false, 0, DataTypes::DataTypeString, L"", L""},
        {L"KeyWeight='-2'", false, false, -2, DataTypes::DataTypeString, L"", L""},
        {L"ValueType='DOUBLE'", false, false, 0, DataTypes::DataTypeReal, L"", L""},
        {L"ValueType='integer'", false, false, 0, DataTypes::DataTypeInteger, L"", L""},
        {L"ValueType='Boolean'", false, false, 0, DataTypes::DataTypeBoolean, L"", L""},
        {L"ValueType='float'", false, false, 0, DataTypes::DataTypeString, L"", L""},
        {L"UnitType='mm' Title='Width'", false, false, 0, DataTypes::DataTypeString, L"mm", L"Width"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.attributes));
        // A family with this one column and no rows is loaded for each case, so nothing carries
        // over. The column belongs to the family, which has to stay in scope while the reference
        // is used.
        auto family = OpenFamily(TableXml(std::wstring(L"<Column ColumnId='C' ") + c.attributes + L"/>", L"").c_str());
        CEncapFamilyColumn& column = *family->GetEncapFamilyTable()->GetFamilyColumnByID(L"C");
        EXPECT_EQ(column.IsCustom(), c.custom);
        EXPECT_EQ(column.IsHidden(), c.hidden);
        EXPECT_EQ(column.GetKeyWeight(), c.keyWeight);
        // The weight and the key role are separate: weight 3 makes a key column, while -2 is
        // reported as the weight but does not make one.
        EXPECT_EQ(column.IsKeyColumn(), c.keyWeight > 0);
        EXPECT_EQ(column.GetDataType(), c.type);
        EXPECT_EQ(column.GetUnitType(), c.unit);
        CString title;
        column.GetTitle(title);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(column.GetColumnType(), CEncapFamilyColumn::kNormalColumn);
        EXPECT_FALSE(column.IsGeometryColumn() || column.IsVemoPropertyColumn() || column.IsPropertyColumn());
    }
}

// Every setter is followed by a look at the XML attribute with no save in between, which pins down
// that the document is updated by the setter itself. The getters are checked at the end against
// the last value written.
TEST_F(ColumnTest, setters_write_their_attribute_at_once)
{
    CEncapFamilyColumn& name = Column(L"Name");
    name.SetIsCustom(true);
    EXPECT_EQ(Attribute(L"Name", L"Custom"), L"true");
    name.SetIsCustom(true);  // written even when unchanged
    name.SetIsCustom(false);
    EXPECT_EQ(Attribute(L"Name", L"Custom"), L"false");
    name.SetIsHidden(true);
    EXPECT_EQ(Attribute(L"Name", L"Hidden"), L"true");
    name.SetKeyWeight(-12);
    EXPECT_EQ(Attribute(L"Name", L"KeyWeight"), L"-12");
    name.SetDataType(DataTypes::DataTypeInteger);
    EXPECT_EQ(Attribute(L"Name", L"ValueType"), L"integer");
    name.SetUnitType(L"in");
    EXPECT_EQ(Attribute(L"Name", L"UnitType"), L"in");
    name.SetTitle(L"Thread");
    EXPECT_EQ(Attribute(L"Name", L"Title"), L"Thread");
    // The language does not select a separate attribute here: the German title replaces Thread in
    // the same Title attribute.
    name.SetTitle(L"Gewinde", L"de-DE");
    EXPECT_EQ(Attribute(L"Name", L"Title"), L"Gewinde");
    name.SetColumnID(L"Thread");
    // Name is the key for the table lookup, which still finds the column, while the node it leads
    // to already carries the new id.
    EXPECT_EQ(Attribute(L"Name", L"ColumnId"), L"Thread");
    EXPECT_EQ(name.GetColumnID(), L"Thread");
    // The table keeps the column under the id it was loaded with.
    EXPECT_EQ(table->GetFamilyColumnByID(L"Name"), &name);
    EXPECT_EQ(table->GetFamilyColumnByID(L"Thread"), nullptr);

    EXPECT_FALSE(name.IsCustom());
    EXPECT_TRUE(name.IsHidden());
    EXPECT_EQ(name.GetKeyWeight(), -12);
    EXPECT_FALSE(name.IsKeyColumn());
    EXPECT_EQ(name.GetDataType(), DataTypes::DataTypeInteger);
    EXPECT_EQ(name.GetUnitType(), L"in");
}

TEST_F(ColumnTest, setters_leave_the_document_alone_when_nothing_changes)
{
    CEncapFamilyColumn& width = Column(L"Width");
    // The change count is the evidence here: a setter that rewrote the same text would leave the
    // attribute looking right but still raise the count.
    const uint64_t before = family->GetFamilyXML().GetDocumentChangeCount();
    width.SetUnitType(L"mm");
    // A value outside the known types is ignored: neither the document nor the column's type
    // changes, and Width stays real.
    width.SetDataType(static_cast<DataTypes::ColumnDataType>(7));
    EXPECT_EQ(family->GetFamilyXML().GetDocumentChangeCount(), before);
    EXPECT_EQ(width.GetDataType(), DataTypes::DataTypeReal);
    width.SetUnitType(L"MM");  // compared exactly
    EXPECT_EQ(Attribute(L"Width", L"UnitType"), L"MM");
}

TEST_F(ColumnTest, formula_and_expression_column)
{
    CString formula;
    Column(L"Length").GetFormula(formula);
    EXPECT_EQ(formula, L"{Width}*2");
    EXPECT_TRUE(Column(L"Length").IsExpressionColumn());
    EXPECT_FALSE(Column(L"Width").IsExpressionColumn());
    // The text put in beforehand shows that GetFormula overwrites its output with empty text when
    // the column has no formula, so callers do not keep a stale one.
    formula = L"unchanged";
    Column(L"Width").GetFormula(formula, L"de-DE");
    EXPECT_EQ(formula, L"");
}

TEST(column_type_test, column_type_comes_from_the_category_parameter)
{
    struct Case {
        const wchar_t* guid;
        CEncapFamilyColumn::ColumnType type;
    };
    const Case cases[] = {
        {kFileNameGuid, CEncapFamilyColumn::kFileNameColumn},
        {kMaterialGuid, CEncapFamilyColumn::kMaterialColumn},
        {L"2675968c-4ce5-49e0-a4f5-552d29089031", CEncapFamilyColumn::kSpecialColumn3},
        {L"016b6077-bfbe-49bd-92c9-d8d59c39c941", CEncapFamilyColumn::kSpecialColumn4},
        {L"4dba7c1c-e26c-444e-836c-b08b433409a8", CEncapFamilyColumn::kSpecialColumn5},
        {L"818A152A-D3C3-49CA-80EE-DF7D91421B8E", CEncapFamilyColumn::kNormalColumn},  // exact comparison
        {L"", CEncapFamilyColumn::kNormalColumn},
    };
    auto family = OpenFamily(TableXml(L"<Column ColumnId='C'/>", L"").c_str());
    CEncapFamilyColumn& column = *family->GetEncapFamilyTable()->GetFamilyColumnByID(L"C");
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.guid));
        // One column serves all cases, so both results are reset first. Starting from the material
        // type shows that an id matching nothing takes the column back to normal, and starting
        // with the flag off shows that a matching id is what turns it on.
        column.SetIsVemoPropertyColumn(false);
        column.SetColumnType(CEncapFamilyColumn::kMaterialColumn);
        column.UpdateColumnType(c.guid);
        const bool restricted = c.type != CEncapFamilyColumn::kNormalColumn;
        EXPECT_EQ(column.GetColumnType(), c.type);
        EXPECT_EQ(column.IsRestrictedColumn(), restricted);
        EXPECT_EQ(column.IsMaterial(), c.type == CEncapFamilyColumn::kMaterialColumn);
        // Recognising a restricted id also marks the column as a property target, and the general
        // property flag follows from that. A normal result leaves both as they were reset above.
        EXPECT_EQ(column.IsVemoPropertyColumn(), restricted);
        EXPECT_EQ(column.IsPropertyColumn(), restricted);
    }
    EXPECT_FALSE(column.IsLegacyMapColumn());  // the column supplies no category parameter
}

// SetIsPropertyColumn stores its flag directly, but the geometry and property target setters
// recompute it as the OR of their two flags. A directly set value therefore lasts until either of
// those is called, even if the call changes nothing.
TEST(column_flags_test, property_flag_is_recomputed_by_the_other_two)
{
    auto family = OpenFamily(TableXml(L"<Column ColumnId='C'/>", L"").c_str());
    CEncapFamilyColumn& c = *family->GetEncapFamilyTable()->GetFamilyColumnByID(L"C");
    c.SetIsPropertyColumn(true);
    EXPECT_TRUE(c.IsPropertyColumn());
    c.SetIsGeometryColumn(false);  // recomputed: neither flag is set
    EXPECT_FALSE(c.IsPropertyColumn());
    c.SetIsGeometryColumn(true);
    EXPECT_TRUE(c.IsPropertyColumn());
    // This leaves the property flag off while the geometry flag is on. Clearing the property
    // target flag, already off, then brings the property flag back to true because geometry is
    // still set.
    c.SetIsPropertyColumn(false);
    EXPECT_FALSE(c.IsPropertyColumn());
    EXPECT_TRUE(c.IsGeometryColumn());
    c.SetIsVemoPropertyColumn(false);
    EXPECT_TRUE(c.IsPropertyColumn());
    c.SetIsGeometryColumn(false);
    EXPECT_FALSE(c.IsPropertyColumn());
}

TEST(column_flags_test, mapping_target_is_owned_and_drives_the_property_target_flag)
{
    auto family = OpenFamily(TableXml(L"<Column ColumnId='C'/>", L"").c_str());
    CEncapFamilyColumn& c = *family->GetEncapFamilyTable()->GetFamilyColumnByID(L"C");
    auto* target =
        new CEncapFamilyColIPropertyData(L"key", L"Material", CEncapFamilyColIPropertyData::kPartDocumentObject);
    // The column takes ownership, so the test does not delete the target. Setting a target also
    // turns on the property target flag and, through it, the property flag.
    c.SetColIPropertyData(target);
    EXPECT_EQ(c.ColIPropertyData(), target);
    EXPECT_TRUE(c.IsVemoPropertyColumn());
    EXPECT_TRUE(c.IsPropertyColumn());
    // Passing the pointer already held must not release it, or the next line would read a deleted
    // object.
    c.SetColIPropertyData(target);  // the same target again must stay alive
    EXPECT_EQ(c.ColIPropertyData()->SubObjectId(), L"Material");
    // Replacing the target ends the column's use of the first one, so the target variable must not
    // be dereferenced from here on. Setting null then drops the replacement and clears both flags.
    c.SetColIPropertyData(new CEncapFamilyColIPropertyData());
    c.SetColIPropertyData(nullptr);
    EXPECT_EQ(c.ColIPropertyData(), nullptr);
    EXPECT_FALSE(c.IsVemoPropertyColumn());
    EXPECT_FALSE(c.IsPropertyColumn());
    c.SetColIPropertyData(new CEncapFamilyColIPropertyData(L"k", L"s", CEncapFamilyColIPropertyData::kPropertyObject));
    // deleted with the column
}

TEST(column_property_data_test, object_types_convert_to_and_from_text)
{
    using Data = CEncapFamilyColIPropertyData;
    struct Case {
        Data::ColPropertyObjectType type;
        const wchar_t* text;
    };
    // The texts equal the enumerator names except for the first, which has no leading k. Parsing
    // ignores letter case, whereas writing gives exactly the spelling listed here.
    const Case cases[] = {
        {Data::kUnknownObject, L"Unknown"},
        {Data::kUserParameterObject, L"kUserParameterObject"},
        {Data::kPropertyObject, L"kPropertyObject"},
        {Data::kPartComponentDefinitionObject, L"kPartComponentDefinitionObject"},
        {Data::kPartDocumentObject, L"kPartDocumentObject"},
        {Data::kModelParameterObject, L"kModelParameterObject"},
        {Data::kPartFeatureObject, L"kPartFeatureObject"},
        {Data::kRenderStyleObject, L"kRenderStyleObject"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Data::ColPropObjTypeToString(c.type), c.text);
        EXPECT_EQ(Data::StringToColPropObjType(c.text), c.type);
        EXPECT_EQ(Data::StringToColPropObjType(UpperCased(c.text)), c.type);
    }
    // Values outside the enumeration are written as Unknown. In the other direction unmatched text
    // becomes kUnknownObject, and a trailing space is enough to prevent a match because the text
    // is not trimmed.
    EXPECT_EQ(Data::ColPropObjTypeToString(static_cast<Data::ColPropertyObjectType>(8)), L"Unknown");
    EXPECT_EQ(Data::ColPropObjTypeToString(static_cast<Data::ColPropertyObjectType>(-1)), L"Unknown");
    EXPECT_EQ(Data::StringToColPropObjType(L"kPropertyObject "), Data::kUnknownObject);
    EXPECT_EQ(Data::StringToColPropObjType(L""), Data::kUnknownObject);

    Data data(L"ref", L"sub", Data::kRenderStyleObject);
    EXPECT_EQ(data.ObjectRefKey(), L"ref");
    EXPECT_EQ(data.PropObjTypeStr(), L"kRenderStyleObject");
    data.SetPropObjTypeStr(L"kpartfeatureobject");
    EXPECT_EQ(data.PropObjType(), Data::kPartFeatureObject);
    // Unknown replaces the type set just before, so parsing does not keep the old type. A caller
    // cannot tell this text from one that failed to parse.
    data.SetPropObjTypeStr(L"Unknown");
    EXPECT_EQ(data.PropObjType(), Data::kUnknownObject);
    Data empty;
    EXPECT_EQ(empty.ObjectRefKey(), L"");
    EXPECT_EQ(empty.PropObjType(), Data::kUnknownObject);
}

TEST_F(ColumnTest, reads_are_answered_from_the_cache)
{
    // The first read fills the en-US entry. The edit below bypasses the cache, so M5 is still
    // returned until the entry is cleared and the next read goes back to the document.
    EXPECT_EQ(ValueOf(*table, L"r1", L"Name"), L"M5");
    EXPECT_EQ(Cached(L"r1", L"Name"), L"M5");
    EditCellInDocument(L"r1", L"Name", L"edited");
    EXPECT_EQ(ValueOf(*table, L"r1", L"Name"), L"M5");
    table->ClearCachedValue(L"r1", L"Name");
    EXPECT_EQ(ValueOf(*table, L"r1", L"Name"), L"edited");

    // Per language.
    CString value;
    // This stores edited under de-DE as a second entry for the same cell. After the next edit,
    // clearing en-US makes that language read again, while de-DE keeps answering edited until the
    // clear without a language.
    EXPECT_EQ(table->GetValue(L"r1", L"Name", L"de-DE", value), CTableEvaluator::EvalOk);
    EditCellInDocument(L"r1", L"Name", L"again");
    Column(L"Name").ClearCachedValue(L"r1", L"en-US");
    EXPECT_EQ(ValueOf(*table, L"r1", L"Name"), L"again");
    EXPECT_EQ(table->GetValue(L"r1", L"Name", L"de-DE", value), CTableEvaluator::EvalOk);
    EXPECT_EQ(value, L"edited");
    Column(L"Name").ClearCachedValue(L"r1");  // every language
    EXPECT_EQ(table->GetValue(L"r1", L"Name", L"de-DE", value), CTableEvaluator::EvalOk);
    EXPECT_EQ(value, L"again");
}

TEST_F(ColumnTest, rid_and_status_are_read_raw_and_cached)
{
    EXPECT_EQ(ValueOf(*table, L"r1", L"Status"), L"");  // no status cell
    // A missing status is cached as empty text, so it counts as a hit and not as the miss marker.
    // The calls below also show that these two column names are matched without regard to letter
    // case.
    EXPECT_EQ(Cached(L"r1", L"Status"), L"");
    EXPECT_EQ(ValueOf(*table, L"r2", L"status"), L"Suppressed");
    EXPECT_EQ(ValueOf(*table, L"r2", L"rid"), L"r2");
    EXPECT_EQ(ValueOf(*table, L"r3", L"RID"), L"");
    // A row that does not exist reads as empty text too, so an empty result does not prove that
    // the row is there.
    EXPECT_EQ(ValueOf(*table, L"missing", L"RID"), L"");
}

TEST_F(ColumnTest, formula_column_reads_the_row_cell_before_the_formula)
{
    // 20 is the cell stored in r2. The formula would give 16 for this row, as the tests with empty
    // writes show, so the cell takes precedence.
    EXPECT_EQ(ValueOf(*table, L"r2", L"Length"), L"20");
    EXPECT_EQ(ValueOf(*table, L"r1", L"Length"), L"10");
}

TEST(column_value_test, real_cells_get_a_decimal_point_in_the_document_only)
{
    struct Case {
        const wchar_t* type;
        const wchar_t* value;
        const wchar_t* cell;
    };
    // The comma is replaced only if the column is real and the result is a number: -2,5e3 becomes
    // -2.5e3, but 1,5,6 and abc,d stay as written, as does 1,5 in an integer or string column.
    const Case cases[] = {
        {L"double", L"1,5", L"1.5"}, {L"double", L"1,5,6", L"1,5,6"}, {L"double", L"-2,5e3", L"-2.5e3"},
        {L"double", L"1.5", L"1.5"}, {L"double", L"abc,d", L"abc,d"}, {L"integer", L"1,5", L"1,5"},
        {L"string", L"1,5", L"1,5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.type) + " " + ToUtf8(c.value));
        auto family = OpenFamily(
            TableXml(std::wstring(L"<Column ColumnId='C' ValueType='") + c.type + L"'/>", L"<Row RowId='r'/>").c_str());
        CEncapFamilyTable& table = *family->GetEncapFamilyTable();
        table.SetValue(L"r", L"C", c.value, false);
        EXPECT_EQ(CellText(*table.GetFamilyRowByID(L"r"), L"C"), c.cell);
        // The write caches the text as it was passed in, so this read returns 1,5 although the
        // cell now holds 1.5.
        EXPECT_EQ(ValueOf(table, L"r", L"C"), c.value);
    }
}

TEST_F(ColumnTest, empty_write_to_an_expression_column_with_refresh_gives_the_formula_back)
{
    EXPECT_EQ(ValueOf(*table, L"r2", L"Length"), L"20");
    // An empty write removes the cell instead of storing empty text. With refresh the cached 20
    // goes as well, so the next read evaluates {Width}*2 and gives 16.
    table->SetValue(L"r2", L"Length", L"", true);
    EXPECT_EQ(CellText(Row(L"r2"), L"Length"), L"<none>");
    EXPECT_EQ(Cached(L"r2", L"Length"), L"<none>");
    EXPECT_EQ(ValueOf(*table, L"r2", L"Length"), L"16");
}

TEST_F(ColumnTest, empty_write_to_an_expression_column_without_refresh_keeps_the_cached_value)
{
    EXPECT_EQ(ValueOf(*table, L"r2", L"Length"), L"20");
    // Without refresh the cell is removed but the cached 20 remains, so reads lag behind the
    // document until the entry is cleared. Callers that pass false have to clear it themselves if
    // they need the formula's value.
    table->SetValue(L"r2", L"Length", L"", false);
    EXPECT_EQ(CellText(Row(L"r2"), L"Length"), L"<none>");
    EXPECT_EQ(ValueOf(*table, L"r2", L"Length"), L"20");
    table->ClearCachedValue(L"r2", L"Length");
    EXPECT_EQ(ValueOf(*table, L"r2", L"Length"), L"16");
}

TEST_F(ColumnTest, writes_to_the_material_column_are_not_cached)
{
    // Giving Name the material category is enough to change how its writes behave: the text
    // reaches the cell, but no entry is put in the cache.
    Column(L"Name").UpdateColumnType(kMaterialGuid);
    table->SetValue(L"r3", L"Name", L"steel", false);
    EXPECT_EQ(CellText(Row(L"r3"), L"Name"), L"steel");
    EXPECT_EQ(Cached(L"r3", L"Name"), L"<none>");
}

TEST_F(ColumnTest, writes_in_a_language_are_cached_under_it)
{
    // The language is part of the cache key: the write creates a de-DE entry, and the en-US lookup
    // below still misses.
    table->SetValue(L"r3", L"Name", L"de-DE", L"Schraube", false);
    CString value;
    EXPECT_EQ(table->GetValueCacheManager()->GetValue(L"r3", L"Name", L"de-DE", value), 0);
    EXPECT_EQ(value, L"Schraube");
    EXPECT_EQ(Cached(L"r3", L"Name"), L"<none>");
}

TEST(column_cache_file_test, a_write_or_an_invalidation_gives_up_the_cache_file)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything and work
        // on the table they are given.
        void (*action)(CEncapFamilyTable&);
        bool keepsFile;
    };
    // Reading and clearing an entry keep the cache file. A write gives it up even when row zz does
    // not exist, so the file is dropped whether or not the write finds a cell to change.
    const Case cases[] = {
        {"read",
         [](CEncapFamilyTable& t) {
             CString v;
             t.GetValue(L"r1", L"Name", v);
         },
         true},
        {"clear cached value", [](CEncapFamilyTable& t) { t.ClearCachedValue(L"r1", L"Name"); }, true},
        {"write", [](CEncapFamilyTable& t) { t.SetValue(L"r1", L"Name", L"x", false); }, false},
        {"write to a missing row", [](CEncapFamilyTable& t) { t.SetValue(L"zz", L"Name", L"x", false); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto family = OpenFamily(kFamilyXml, {kStringsEn}, L"/tmp/partfam-cache");
        CEncapFamilyTable& table = *family->GetEncapFamilyTable();
        // The family must start with a cache file path, otherwise an empty path after the action
        // would prove nothing.
        ASSERT_FALSE(table.GetValueCacheManager()->GetFilePath().IsEmpty());
        c.action(table);
        EXPECT_EQ(!table.GetValueCacheManager()->GetFilePath().IsEmpty(), c.keepsFile);
    }
}

// Gives tests the dependent sets that formulas would build.
void DependsOn(CEncapFamilyColumn& dependant, CEncapFamilyColumn& on)
{
    // The link is stored on the column being depended on and points to its dependant, the
    // direction in which a change spreads. The set holds plain pointers, so both columns should
    // belong to the same family.
    on.GetDependantColumns().insert(&dependant);
}

TEST_F(ColumnTest, refresh_drops_the_cached_values_of_dependent_columns)
{
    DependsOn(Column(L"Length"), Column(L"Width"));
    EXPECT_EQ(ValueOf(*table, L"r1", L"Length"), L"10");
    EXPECT_EQ(ValueOf(*table, L"r2", L"Length"), L"20");
    // Refresh follows the link from Width to Length and drops the cached 10 for r1 without
    // computing a new value. Width itself is cached as 6 by the write.
    table->SetValue(L"r1", L"Width", L"6", true);
    EXPECT_EQ(Cached(L"r1", L"Length"), L"<none>");
    EXPECT_EQ(Cached(L"r2", L"Length"), L"20");  // only the row written
    EXPECT_EQ(Cached(L"r1", L"Width"), L"6");
}

TEST_F(ColumnTest, dependency_walks_end_when_stored_formulas_form_a_circle)
{
    CEncapFamilyColumn& width = Column(L"Width");
    CEncapFamilyColumn& length = Column(L"Length");
    // The two links make Width and Length depend on each other. Both the refresh query and the
    // refreshing write follow these links, so each walk has to stop at a column it has already
    // visited or it would not return.
    DependsOn(length, width);
    DependsOn(width, length);
    EXPECT_FALSE(width.ChangeInColumnCausesRefresh());
    EXPECT_EQ(ValueOf(*table, L"r1", L"Length"), L"10");
    table->SetValue(L"r1", L"Width", L"7", true);
    EXPECT_EQ(Cached(L"r1", L"Length"), L"<none>");
    // The circle leads back to Width, the column being written, and the new value must still be
    // readable afterwards.
    EXPECT_EQ(ValueOf(*table, L"r1", L"Width"), L"7");
}

TEST_F(ColumnTest, changes_renew_revisions_when_they_reach_the_model)
{
    CEncapFamilyColumn& width = Column(L"Width");
    CEncapFamilyColumn& length = Column(L"Length");
    CEncapFamilyColumn& count = Column(L"Count");
    // A column causes a refresh if it, or a column that depends on it, is a geometry or property
    // target column. Width has neither at this point, so the answer is false.
    EXPECT_FALSE(width.ChangeInColumnCausesRefresh());
    length.SetIsGeometryColumn(true);
    EXPECT_TRUE(length.ChangeInColumnCausesRefresh());
    DependsOn(length, width);
    EXPECT_TRUE(width.ChangeInColumnCausesRefresh());  // through the dependent column
    // Being custom overrides the geometry flag, which is still set. Length now answers false for
    // itself and also no longer passes a reason on to Width.
    length.SetIsCustom(true);
    EXPECT_FALSE(length.ChangeInColumnCausesRefresh());
    EXPECT_FALSE(width.ChangeInColumnCausesRefresh());  // a custom column ends the chain
    count.SetIsVemoPropertyColumn(true);
    EXPECT_TRUE(count.ChangeInColumnCausesRefresh());
    count.SetIsCustom(true);
    EXPECT_FALSE(count.ChangeInColumnCausesRefresh());
}

// Reaches the protected constructors, as the table and the family do.
class LooseColumn : public CEncapFamilyColumn {
public:
    LooseColumn() = default;
    // Supplies a table but no XML node, so the setters have just the column's own members to work
    // on.
    explicit LooseColumn(CEncapFamilyTable* table) : CEncapFamilyColumn(table) {}
};

TEST(column_loose_test, columns_built_without_xml)
{
    auto family = OpenFamily(kFamilyXml);
    LooseColumn withTable(family->GetEncapFamilyTable());
    // Without XML the type starts as real, unlike a loaded column with no ValueType attribute,
    // which is a string column.
    EXPECT_EQ(withTable.GetDataType(), DataTypes::DataTypeReal);
    EXPECT_FALSE(withTable.GetXMLNode().IsNode());
    withTable.SetDataType(DataTypes::DataTypeBoolean);
    EXPECT_EQ(withTable.GetDataType(), DataTypes::DataTypeBoolean);
    withTable.SetTitle(L"t");
    CString title;
    withTable.GetTitle(title);
    EXPECT_EQ(title, L"t");

    // With neither table nor node, a read reports EvalNoValue and leaves the caller's text
    // untouched. The write, the clear and the queries below must cope with the null table and do
    // nothing or answer false.
    LooseColumn bare;
    EXPECT_EQ(bare.GetTable(), nullptr);
    CString value = L"unchanged";
    EXPECT_EQ(bare.GetValue(L"r1", value), CTableEvaluator::EvalNoValue);
    EXPECT_EQ(value, L"unchanged");
    bare.SetValue(L"r1", L"v", true);
    bare.ClearCachedValue(L"r1");
    EXPECT_FALSE(bare.IsLocalized());
    EXPECT_FALSE(bare.IsLegacyMapColumn());
    EXPECT_FALSE(bare.IsExpressionColumn());
}

TEST(const_column_test, every_row_reads_the_constant)
{
    auto family = OpenFamily(kFamilyXml);
    CEncapConstFamilyColumn column(L"05415f3d-3907-474b-a020-eb9d644f4cf3", L"M8 Bolt", family->GetEncapFamilyTable());
    // The constant is returned without looking up the row, so an unknown or empty row id also
    // gives EvalOk.
    for (const wchar_t* row : {L"r1", L"no such row", L""}) {
        CString value;
        EXPECT_EQ(column.GetValue(row, value), CTableEvaluator::EvalOk);
        EXPECT_EQ(value, L"M8 Bolt");
    }
    // The write is accepted without an error and ignored; the constant stays as the constructor
    // set it.
    column.SetValue(L"r1", L"changed", true);
    CString value;
    column.GetValue(L"r1", value);
    EXPECT_EQ(value, L"M8 Bolt");
    EXPECT_EQ(column.GetCategoryParameter(), L"05415f3d-3907-474b-a020-eb9d644f4cf3");

    CEncapConstFamilyColumn bare;
    bare.SetValue(L"r1", L"x", false);
    // Unlike the bare ordinary column above, a bare constant column still reports EvalOk and
    // overwrites the output, here replacing M8 Bolt with its empty constant.
    EXPECT_EQ(bare.GetValue(L"r1", value), CTableEvaluator::EvalOk);
    EXPECT_EQ(value, L"");
}

}  // namespace
