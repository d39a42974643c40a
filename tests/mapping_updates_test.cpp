// Changing what a column drives: the user parameters of a geometry column, the parameters of a
// property target, and what becomes of a parameter when the last mapping to it goes.
#include "family_fixture.h"

#include <partfam/mapping.h>

#include <string>

using namespace partfam;
using namespace partfam::familytest;
using PropertyData = CEncapFamilyColIPropertyData;

namespace {

// The templates and parameterMap texts go in as they stand, before the table, so an empty text
// leaves that element out of the document altogether. The single row r1 has no cells.
std::wstring Family(const std::wstring& templates, const std::wstring& parameterMap)
{
    return L"<Family>" + templates + parameterMap +
           LR"(<FamilyTable><Columns>
    <Column ColumnId="Width" ValueType="double" UnitType="mm"/>
    <Column ColumnId="Height" ValueType="double" UnitType="mm"/>
    <Column ColumnId="Name" ValueType="string"/>
  </Columns><Rows><Row RowId="r1"/></Rows></FamilyTable></Family>)";
}

// An element without children; this is a different case from passing an empty text to Family,
// which gives a document with no ParameterMap at all.
const wchar_t* const kEmptyMap = L"<ParameterMap/>";

class MappingUpdatesTest : public ::testing::Test {
protected:
    // Replaces the family of an earlier call. The mapping pointer comes from the family and is
    // fetched anew here, since the old one must not be used once its family is gone.
    void Open(const std::wstring& text)
    {
        family = std::make_unique<CEncapFamily>(text.c_str(), std::vector<CString>(), L"", nullptr, false);
        ASSERT_NE(family->GetEncapFamilyMapping(), nullptr);
        mapping = family->GetEncapFamilyMapping();
    }
    CEncapFamilyColumn* Column(const wchar_t* id) { return family->GetEncapFamilyTable()->GetFamilyColumnByID(id); }
    // The path starts at the root Family element, so it names the root's children first, without a
    // leading Family step.
    int Count(const wchar_t* xpath)
    {
        XMLNodeArray nodes;
        family->GetFamilyXML().GetRootNode().SelectChildNodes(xpath, nodes);
        return nodes.GetSize();
    }
    // A path that finds no node also gives the empty string, so an expected empty attribute proves
    // something only after Count has shown that the node exists.
    CString Attribute(const wchar_t* xpath, const wchar_t* name)
    {
        XMLNode node;
        CString value;
        if (family->GetFamilyXML().GetRootNode().GetChildNode(xpath, node)) node.GetProperty(name, value);
        return value;
    }
    // The order matters: the flag is set first, and the update, given an empty target, then brings
    // the column's user parameter in line with that flag. Setting true adds the parameter and
    // setting false drops it.
    void MakeGeometry(const wchar_t* id, bool geometry)
    {
        Column(id)->SetIsGeometryColumn(geometry);
        mapping->UpdateColumnMapping(Column(id), L"", L"", PropertyData::kUnknownObject);
    }

    std::unique_ptr<CEncapFamily> family;
    // Not owned; null until Open has run, and valid as long as the family it was taken from.
    CEncapFamilyMapping* mapping = nullptr;
};

TEST_F(MappingUpdatesTest, a_geometry_column_of_a_family_without_templates_gets_one_user_parameter)
{
    // There is no template to hold the parameter, so the update has to create one; Template1 and
    // parameter id 0 are the names expected for it.
    Open(Family(L"<FamilyTemplates/>", kEmptyMap));
    MakeGeometry(L"Width", true);
    EXPECT_EQ(Count(L"FamilyTemplates/FamilyTemplate[@Name='Template1']"), 1);
    const wchar_t* parameter = L"FamilyTemplates/FamilyTemplate/GeneralizedParameter";
    EXPECT_EQ(Count(parameter), 1);
    EXPECT_EQ(Attribute(parameter, L"Id"), L"0");
    EXPECT_EQ(Attribute(parameter, L"ObjectReferenceKey"), L"Width");
    EXPECT_EQ(Attribute(parameter, L"SubObjectId"), L"");
    EXPECT_EQ(Attribute(parameter, L"ValueType"), L"double");
    EXPECT_EQ(Attribute(parameter, L"UnitType"), L"mm");
    EXPECT_EQ(Attribute(parameter, L"ObjectType"), L"kUserParameterObject");
    // The record ties the column to its parameter by the pair of template name and parameter id,
    // so both must match the parameter checked above.
    const wchar_t* record = L"ParameterMap/MemberParametersMap/ColumnsToTemplate/ColumnToTemplate[@TableColumn='Width']"
                            L"/TemplatesParameter/TemplateParameter";
    EXPECT_EQ(Count(record), 1);
    EXPECT_EQ(Attribute(record, L"TemplateName"), L"Template1");
    EXPECT_EQ(Attribute(record, L"ParameterId"), L"0");

    // Again: nothing more.
    MakeGeometry(L"Width", true);
    EXPECT_EQ(Count(parameter), 1);
    EXPECT_EQ(Count(record), 1);

    // Back: the parameter, referred to once, goes; the record keeps an empty container.
    MakeGeometry(L"Width", false);
    EXPECT_EQ(Count(parameter), 0);
    EXPECT_EQ(Count(L"ParameterMap/MemberParametersMap/ColumnsToTemplate/ColumnToTemplate/TemplatesParameter"), 1);
    EXPECT_EQ(Count(record), 0);
}

TEST_F(MappingUpdatesTest, a_parameter_a_constant_also_feeds_survives_as_a_unitless_text)
{
    // Parameter 4 of template T is referred to twice: by the record of column Width and by a
    // family parameter that gives it the constant 1. Dropping the column's mapping therefore
    // leaves one reference.
    Open(Family(LR"(<FamilyTemplates><FamilyTemplate Name="T">
        <GeneralizedParameter Id="4" ObjectReferenceKey="Width" SubObjectId="" ValueType="double" UnitType="mm"
                              ObjectType="kUserParameterObject"/></FamilyTemplate></FamilyTemplates>)",
                LR"(<ParameterMap><MemberParametersMap><ColumnsToTemplate>
        <ColumnToTemplate TableColumn="Width"><TemplatesParameter><TemplateParameter TemplateName="T" ParameterId="4"/></TemplatesParameter></ColumnToTemplate>
      </ColumnsToTemplate></MemberParametersMap>
      <FamilyParametersMap><ParamsToTemplate><ParamTemplateValue ConstantValue="1">
        <CategoryParameterRef CategoryParameter="p"/>
        <TemplatesParameter><TemplateParameter TemplateName="T" ParameterId="4"/></TemplatesParameter>
      </ParamTemplateValue></ParamsToTemplate></FamilyParametersMap></ParameterMap>)"));
    EXPECT_TRUE(Column(L"Width")->IsGeometryColumn());  // from the record, at load
    MakeGeometry(L"Width", false);
    const wchar_t* parameter = L"FamilyTemplates/FamilyTemplate/GeneralizedParameter[@Id='4']";
    ASSERT_EQ(Count(parameter), 1);
    // The parameter was double in mm while the column drove it; with the constant as its one
    // remaining source it becomes a string with the unit ul.
    EXPECT_EQ(Attribute(parameter, L"UnitType"), L"ul");
    EXPECT_EQ(Attribute(parameter, L"ValueType"), L"string");
}

TEST_F(MappingUpdatesTest, a_property_target_gets_a_parameter_in_every_template)
{
    // Both templates start empty, so the parameters and records counted below come from the
    // updates.
    Open(Family(LR"(<FamilyTemplates><FamilyTemplate Name="A"/><FamilyTemplate Name="B"/></FamilyTemplates>)", kEmptyMap));
    struct Case {
        const wchar_t* column;
        const wchar_t* key;
        const wchar_t* subObject;
        PropertyData::ColPropertyObjectType type;
        const wchar_t* valueType;
        const wchar_t* unitType;
        const wchar_t* objectType;
    };
    // Name is a string column and gives string and ul. Width is double in mm, yet its Suppressed
    // target on Hole1 gives string and ul, and the requested kPropertyObject is stored as
    // kPartFeatureObject. Height keeps the double and mm of its column.
    const Case cases[] = {
        {L"Name", L"Summary", L"Title", PropertyData::kPropertyObject, L"string", L"ul", L"kPropertyObject"},
        {L"Width", L"Hole1", L"Suppressed", PropertyData::kPropertyObject, L"string", L"ul", L"kPartFeatureObject"},
        {L"Height", L"Doc", L"Mass", PropertyData::kPartDocumentObject, L"double", L"mm", L"kPartDocumentObject"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.column));
        mapping->UpdateColumnMapping(Column(c.column), c.key, c.subObject, c.type);
        ASSERT_NE(Column(c.column)->ColIPropertyData(), nullptr);
        // The attributes are read in template A alone; template B is covered by the record count
        // at the end of the loop.
        const std::wstring inA = std::wstring(L"FamilyTemplates/FamilyTemplate[@Name='A']/GeneralizedParameter[@ObjectReferenceKey='") +
                                 c.key + L"']";
        EXPECT_EQ(Count(inA.c_str()), 1);
        EXPECT_EQ(Attribute(inA.c_str(), L"ValueType"), c.valueType);
        EXPECT_EQ(Attribute(inA.c_str(), L"UnitType"), c.unitType);
        EXPECT_EQ(Attribute(inA.c_str(), L"ObjectType"), c.objectType);
        const std::wstring records = std::wstring(L"ParameterMap//ColumnToTemplate[@TableColumn='") + c.column +
                                     L"']/TemplatesParameter/TemplateParameter";
        // One record for each of the two templates.
        EXPECT_EQ(Count(records.c_str()), 2);
    }
    // Key and sub-object are compared without regard to letter case, and both must match: Summary
    // with Author is still free although Summary with Title is taken.
    EXPECT_TRUE(mapping->IsPropertyAlreadyUsed(L"summary", L"TITLE"));
    EXPECT_FALSE(mapping->IsPropertyAlreadyUsed(L"Summary", L"Author"));
}

TEST_F(MappingUpdatesTest, a_target_some_column_drives_already_leaves_the_column_without_one)
{
    Open(Family(LR"(<FamilyTemplates><FamilyTemplate Name="A"/></FamilyTemplates>)", kEmptyMap));
    mapping->UpdateColumnMapping(Column(L"Name"), L"Summary", L"Title", PropertyData::kPropertyObject);
    ASSERT_NE(Column(L"Name")->ColIPropertyData(), nullptr);

    // Name holds Summary/Title already, so the same request for Width must leave it with no
    // property data and no records.
    mapping->UpdateColumnMapping(Column(L"Width"), L"Summary", L"Title", PropertyData::kPropertyObject);
    EXPECT_EQ(Column(L"Width")->ColIPropertyData(), nullptr);
    EXPECT_FALSE(Column(L"Width")->IsVemoPropertyColumn());
    EXPECT_EQ(Count(L"ParameterMap//ColumnToTemplate[@TableColumn='Width']/TemplatesParameter/TemplateParameter"), 0);

    // The very target the column drives is in use too: asking again takes it away.
    mapping->UpdateColumnMapping(Column(L"Name"), L"Summary", L"Title", PropertyData::kPropertyObject);
    EXPECT_EQ(Column(L"Name")->ColIPropertyData(), nullptr);
    EXPECT_EQ(Count(L"ParameterMap//ColumnToTemplate[@TableColumn='Name']/TemplatesParameter/TemplateParameter"), 0);
    // Name was the last column to refer to the parameter in template A, so the parameter goes
    // along with the record.
    EXPECT_EQ(Count(L"FamilyTemplates/FamilyTemplate/GeneralizedParameter"), 0);
}

TEST_F(MappingUpdatesTest, mapping_targets_that_name_nothing_change_nothing)
{
    // Records naming a missing template or parameter, and no ParameterMap at all.
    Open(Family(LR"(<FamilyTemplates><FamilyTemplate Name="A"/></FamilyTemplates>)",
                LR"(<ParameterMap><MemberParametersMap><ColumnsToTemplate>
        <ColumnToTemplate TableColumn="Width"><TemplatesParameter><TemplateParameter TemplateName="Gone" ParameterId="1"/>
          <TemplateParameter TemplateName="A" ParameterId="99"/></TemplatesParameter></ColumnToTemplate>
      </ColumnsToTemplate></MemberParametersMap></ParameterMap>)"));
    // Neither record leads to a parameter: there is no template Gone, and template A has no
    // parameter 99. A record by itself does not make Width a geometry column at load.
    EXPECT_FALSE(Column(L"Width")->IsGeometryColumn());
    mapping->UpdateColumnMapping(Column(L"Width"), L"", L"", PropertyData::kUnknownObject);
    // With no target and no geometry flag there is nothing to map, and the two records that lead
    // nowhere are left in the document as they were.
    EXPECT_EQ(Count(L"ParameterMap//TemplateParameter"), 2);
    // A null column has to be tolerated; the check is that the call returns.
    mapping->UpdateColumnMapping(nullptr, L"k", L"s", PropertyData::kPropertyObject);

    // The empty text leaves the ParameterMap out, and the geometry request that follows must not
    // create one.
    Open(Family(LR"(<FamilyTemplates/>)", L""));
    MakeGeometry(L"Width", true);
    EXPECT_EQ(Count(L"ParameterMap"), 0);
    CComBSTR text;
    // The document must still be written out and parsed again after the update that found no map.
    ASSERT_TRUE(family->GetFamilyXML().GetXml(text));
    EXPECT_TRUE(XMLParser().SetXml(text));
}

}  // namespace
