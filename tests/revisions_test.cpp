// Member revisions: which changes renew them, the source revisions of a copied family, the
// status column and the look-ups of special columns.
#include "family_fixture.h"

#include <partfam/mapping.h>

#include <set>
#include <string>

using namespace partfam;
using namespace partfam::familytest;

namespace {

// "Width" drives a user parameter, so its changes reach the model; "Note" is a plain column;
// "Material" supplies the material category parameter.
std::wstring Family(const std::wstring& rootAttributes, const std::wstring& revisionColumn)
{
    // Template parameter 0 of T stands for the user parameter Width. Both the Width column and the
    // constant p-fed are mapped to it, so changes to either count for the model, while p-plain has
    // no template parameter. Row r2 has no Material cell and relies on the column-wide "Steel".
    return L"<Family " + rootAttributes + LR"(>
  <FamilyTemplates><FamilyTemplate Name="T">
    <GeneralizedParameter Id="0" ObjectReferenceKey="Width" SubObjectId="" ObjectType="kUserParameterObject"/>
  </FamilyTemplate></FamilyTemplates>
  <ParameterMap>
    <MemberParametersMap>
      <ColumnsToTemplate>
        <ColumnToTemplate TableColumn="Width"><TemplatesParameter><TemplateParameter TemplateName="T" ParameterId="0"/></TemplatesParameter></ColumnToTemplate>
      </ColumnsToTemplate>
      <ParamsToColumn>
        <ParamToColumn TableColumn="Material"><CategoryParameterRef CategoryParameter="818a152a-d3c3-49ca-80ee-df7d91421b8e"/></ParamToColumn>
      </ParamsToColumn>
    </MemberParametersMap>
    <FamilyParametersMap><ParamsToTemplate>
      <ParamTemplateValue ConstantValue="1"><CategoryParameterRef CategoryParameter="p-fed"/>
        <TemplatesParameter><TemplateParameter TemplateName="T" ParameterId="0"/></TemplatesParameter></ParamTemplateValue>
      <ParamTemplateValue ConstantValue="2"><CategoryParameterRef CategoryParameter="p-plain"/></ParamTemplateValue>
    </ParamsToTemplate></FamilyParametersMap>
  </ParameterMap>
  <FamilyTable><Columns>
    <Column ColumnId="Width" ValueType="double" UnitType="mm"/>
    <Column ColumnId="Note" ValueType="string"/>
    <Column ColumnId="Material" ValueType="string" ColumnwideValue="Steel"/>
    <Column ColumnId="STATUS" ValueType="string" Hidden="true"/>
    )" + revisionColumn + LR"(
  </Columns><Rows>
    <Row RowId="r1"><Cell ColumnId="Width">5</Cell><Cell ColumnId="Material">Brass</Cell><Cell ColumnId="MEMBER_REVISION">R1</Cell></Row>
    <Row RowId="r2"><Cell ColumnId="Width">8</Cell><Cell ColumnId="MEMBER_REVISION">R2</Cell></Row>
  </Rows></FamilyTable></Family>)";
}

// Passed as the revisionColumn argument of Family. With the empty text instead, the rows still
// have their MEMBER_REVISION cells but the table has no such column.
const wchar_t* const kRevisionColumn = LR"(<Column ColumnId="MEMBER_REVISION" ValueType="string" Hidden="true"/>)";

// Holds one family and its table for a test. Open may be called again within a test, as the table
// of cases below does, and then replaces both.
class RevisionsTest : public ::testing::Test {
protected:
    void Open(const std::wstring& text)
    {
        family = std::make_unique<CEncapFamily>(text.c_str(), std::vector<CString>(), L"", nullptr, false);
        // table is a plain pointer obtained from family, so it must be fetched again each time
        // family is replaced.
        table = family->GetEncapFamilyTable();
        ASSERT_NE(table, nullptr);
    }
    // Reads what the row itself stores. An unknown row and a row without a value of its own both
    // give the empty text, so a result of L"" does not tell the two apart.
    CString Raw(const wchar_t* rowId, const wchar_t* columnId)
    {
        CString out;
        CEncapFamilyRow* row = table->GetFamilyRowByID(rowId);
        if (row != nullptr && row->HasRawValue(columnId)) row->GetValue(columnId, out);
        return out;
    }
    // The order is r1, r2; the tests compare against vectors in that order.
    std::vector<CString> Revisions() { return {Raw(L"r1", L"MEMBER_REVISION"), Raw(L"r2", L"MEMBER_REVISION")}; }

    std::unique_ptr<CEncapFamily> family;
    CEncapFamilyTable* table = nullptr;
};

// Null asks for a newly made revision, which is made once and shared by all rows, not once per
// row. A text that is given is stored as it is.
TEST_F(RevisionsTest, one_new_revision_for_every_member_or_the_one_given)
{
    Open(Family(L"", kRevisionColumn));
    table->BumpAllMemberRevisions(nullptr);
    const std::vector<CString> renewed = Revisions();
    EXPECT_NE(renewed[0], L"R1");
    EXPECT_EQ(renewed[0], renewed[1]);
    EXPECT_EQ(renewed[0].GetLength(), 36);
    table->BumpAllMemberRevisions(L"given");
    EXPECT_EQ(Revisions(), (std::vector<CString>{L"given", L"given"}));
    // Writing revisions does not make a row modified.
    EXPECT_FALSE(table->GetFamilyRowByID(L"r1")->IsRowModified());
    // The family has no FromSource attribute, so it is no copy and no source revisions are kept.
    EXPECT_EQ(table->GetFamilyColumnByID(L"SOURCE_MEMBER_REVISION"), nullptr);
}

TEST_F(RevisionsTest, the_changes_that_reach_the_model_renew_and_the_others_do_not)
{
    // Each case holds one change and says which rows must get a new revision. A cell concerns its
    // own row, whereas a column, a mapped constant or a template parameter concerns both.
    struct Case {
        const char* change;
        void (*apply)(CEncapFamily&, CEncapFamilyTable&);
        bool renewsR1;
        bool renewsR2;
    };
    const Case cases[] = {
        {"a geometry cell", [](CEncapFamily&, CEncapFamilyTable& t) { t.SetValue(L"r1", L"Width", L"6", false); },
         true, false},
        {"a plain cell", [](CEncapFamily&, CEncapFamilyTable& t) { t.SetValue(L"r1", L"Note", L"x", false); }, false,
         false},
        {"a geometry column's unit",
         [](CEncapFamily&, CEncapFamilyTable& t) { t.GetFamilyColumnByID(L"Width")->SetUnitType(L"in"); }, true,
         true},
        {"a constant that feeds a template",
         [](CEncapFamily& f, CEncapFamilyTable&) { f.SetCatParamConstValue(L"p-fed", L"3"); }, true, true},
        {"a constant that feeds none",
         [](CEncapFamily& f, CEncapFamilyTable&) { f.SetCatParamConstValue(L"p-plain", L"3"); }, false, false},
        {"a template parameter's value",
         [](CEncapFamily& f, CEncapFamilyTable&) { f.SetTemplateParameterValue(L"T", L"0", L"4"); }, true, true},
        {"deleting the geometry column",
         [](CEncapFamily&, CEncapFamilyTable& t) { t.DeleteColumn(t.GetFamilyColumnIndexByID(L"Width")); }, true,
         true},
        {"a plain column becoming a geometry column",
         [](CEncapFamily& f, CEncapFamilyTable& t) {
             CEncapFamilyColumn* note = t.GetFamilyColumnByID(L"Note");
             // Note has no mapping record at first. The column is marked before the mapping is
             // updated with it, and the two calls together must renew both rows.
             note->SetIsGeometryColumn(true);
             f.GetEncapFamilyMapping()->UpdateColumnMapping(note, L"", L"",
                                                            CEncapFamilyColIPropertyData::kUnknownObject);
         },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // A fresh family for each case, so that both rows start from R1 and R2 again and "not
        // equal" means renewed by this very change.
        Open(Family(L"", kRevisionColumn));
        c.apply(*family, *table);
        const std::vector<CString> after = Revisions();
        EXPECT_EQ(after[0] != L"R1", c.renewsR1);
        EXPECT_EQ(after[1] != L"R2", c.renewsR2);
    }
}

TEST_F(RevisionsTest, a_family_without_revisions_renews_nothing_and_makes_no_column)
{
    // The family is marked as a copy but has no revision column, so neither the geometry change
    // nor the explicit renewal may add a column, be it for revisions or for source revisions.
    Open(Family(L"FromSource=\"lib\"", L""));
    const unsigned columns = table->GetColumnsCount();
    table->SetValue(L"r1", L"Width", L"6", false);
    table->BumpAllMemberRevisions(nullptr);
    EXPECT_EQ(table->GetColumnsCount(), columns);
    // Without member revisions there is nothing to copy, so asking for the source column directly
    // gives null as well.
    EXPECT_EQ(table->CreateSourceMemberRevisionColumn(), nullptr);
}

TEST_F(RevisionsTest, a_copied_family_keeps_the_revisions_its_members_had_before_the_first_change)
{
    Open(Family(L"FromSource=\"lib\"", kRevisionColumn));
    // The first renewal has to save the old revisions before it overwrites them. It adds a hidden
    // string column at the end of the table and copies R1 and R2 into it.
    table->BumpAllMemberRevisions(nullptr);
    CEncapFamilyColumn* source = table->GetFamilyColumnByID(L"SOURCE_MEMBER_REVISION");
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->IsHidden());
    EXPECT_EQ(source->GetDataType(), DataTypes::DataTypeString);
    EXPECT_EQ(table->GetFamilyColumnIDByIndex(static_cast<int>(table->GetColumnsCount()) - 1),
              L"SOURCE_MEMBER_REVISION");
    EXPECT_EQ(Raw(L"r1", L"SOURCE_MEMBER_REVISION"), L"R1");
    EXPECT_EQ(Raw(L"r2", L"SOURCE_MEMBER_REVISION"), L"R2");
    EXPECT_NE(Raw(L"r1", L"MEMBER_REVISION"), L"R1");

    // The second renewal must leave the saved values alone. Copying again would replace R1 with
    // the revision made by the first renewal, and the link to the source would be lost.
    table->BumpAllMemberRevisions(L"again");
    EXPECT_EQ(Raw(L"r1", L"SOURCE_MEMBER_REVISION"), L"R1");
    EXPECT_EQ(Revisions(), (std::vector<CString>{L"again", L"again"}));
}

TEST_F(RevisionsTest, a_revision_column_whose_changes_reach_the_model_is_written_once_per_renewal)
{
    // MEMBER_REVISION itself drives a user parameter: its own write would renew it again.
    std::wstring text = Family(L"", kRevisionColumn);
    // The new record is inserted in front of this one by replacing it with the new text followed
    // by itself. The text must match the document of Family exactly: if it is not found,
    // std::wstring::replace throws for the position npos.
    const std::wstring record = LR"(<ColumnToTemplate TableColumn="Width">)";
    text.replace(text.find(record), record.size(),
                 LR"(<ColumnToTemplate TableColumn="MEMBER_REVISION"><TemplatesParameter><TemplateParameter TemplateName="T" ParameterId="0"/></TemplatesParameter></ColumnToTemplate>)" +
                     record);
    Open(text);
    // Makes sure that the edited mapping has taken effect; otherwise the renewal below would not
    // meet the case being tested.
    ASSERT_TRUE(table->GetFamilyColumnByID(L"MEMBER_REVISION")->ChangeInColumnCausesRefresh());
    table->BumpAllMemberRevisions(L"once");
    EXPECT_EQ(Revisions(), (std::vector<CString>{L"once", L"once"}));
    // An ordinary geometry change must still renew the revision afterwards, so the protection
    // against renewing twice does not stay switched on.
    table->SetValue(L"r1", L"Width", L"7", false);
    EXPECT_NE(Raw(L"r1", L"MEMBER_REVISION"), L"once");
}

TEST_F(RevisionsTest, status_and_suppression)
{
    Open(Family(L"", kRevisionColumn));
    struct Case {
        const wchar_t* text;
        bool suppressed;
    };
    // The comparison ignores case, as both "SUPPRESSED" and "Suppressed" count. Suppressed and
    // other texts alternate, so each step has to change the result of the one before.
    for (const Case& c : {Case{L"SUPPRESSED", true}, Case{L"Active", false}, Case{L"Suppressed", true}, Case{L"", false}}) {
        SCOPED_TRACE(ToUtf8(c.text));
        // Resets the state left by the previous step, so that IsRowModified reflects this write
        // alone. A status counts as a modification of the row, whereas a renewed revision does
        // not.
        table->SetRowStateOfAllRows(CEncapFamilyRow::kRowUnchanged);
        table->SetStatusColValue(0, c.text);
        EXPECT_EQ(table->IsRowSuppressed(L"r1"), c.suppressed);
        EXPECT_TRUE(table->GetFamilyRowByID(L"r1")->IsRowModified());
        EXPECT_EQ(Raw(L"r1", L"STATUS"), c.text);
    }
    // Four status changes have left the revision as it was: STATUS is not mapped to a template
    // parameter.
    EXPECT_EQ(Raw(L"r1", L"MEMBER_REVISION"), L"R1");
    EXPECT_FALSE(table->IsRowSuppressed(L"nobody"));
    // The table has the rows 0 and 1, so -1 and 9 lie outside it and are ignored.
    table->SetStatusColValue(-1, L"Suppressed");
    table->SetStatusColValue(9, L"Suppressed");
    EXPECT_FALSE(table->IsRowSuppressed(L"r2"));
}

TEST_F(RevisionsTest, special_columns_and_materials)
{
    Open(Family(L"", kRevisionColumn));
    // The column is found through its mapping to the material category parameter, not through its
    // name. No column is mapped as a file name, so that look-up gives null.
    CEncapFamilyColumn* material = table->GetFamilyColumnByType(CEncapFamilyColumn::kMaterialColumn);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetColumnID(), L"Material");
    EXPECT_EQ(table->GetFamilyColumnByType(CEncapFamilyColumn::kFileNameColumn), nullptr);
    CString out = L"unchanged";
    EXPECT_TRUE(table->GetMemberMaterialRefId(L"r1", out));
    EXPECT_EQ(out, L"Brass");
    EXPECT_TRUE(table->GetMemberMaterialRefId(L"r2", out));
    EXPECT_EQ(out, L"Steel");  // the formula, unevaluated
    EXPECT_EQ(table->GetMaterialName(L"key"), L"");
    EXPECT_EQ(table->GetMaterialRefKey(L"Steel"), L"");

    table->GetFamilyColumnByID(L"Note")->SetKeyWeight(2);
    table->GetFamilyColumnByID(L"Width")->SetKeyWeight(1);
    const std::vector<CEncapFamilyColumn*> keys = table->GetKeyColumns();
    // Compared as sets, so the test fixes which columns are keys but not their order. Columns that
    // were given no key weight, such as Material, must not appear.
    EXPECT_EQ(std::set<CEncapFamilyColumn*>(keys.begin(), keys.end()),
              (std::set<CEncapFamilyColumn*>{table->GetFamilyColumnByID(L"Note"), table->GetFamilyColumnByID(L"Width")}));
}

}  // namespace
