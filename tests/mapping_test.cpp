// The mapping model over the family document: templates and their nested parameters, the
// column records, and how every edit shows in the document at once.
#include "family_fixture.h"

#include <partfam/mapping.h>

#include <climits>
#include <functional>
#include <string>

namespace partfam {

// Forwards to two look-ups of the mapping without changing arguments or results. It has a fixed
// name in namespace partfam, so a class declared elsewhere can name it, which would be impossible
// for a type inside the unnamed namespace that holds the tests.
struct CEncapFamilyMappingTestAccess {
    static bool GetCategoryParamColumn(const CEncapFamilyMapping& mapping, const wchar_t* categoryParameter,
                                       CString& out)
    {
        return mapping.GetCategoryParamColumn(categoryParameter, out);
    }
    static bool GetColumnCategory(const CEncapFamilyMapping& mapping, const wchar_t* columnId, CString& out)
    {
        return mapping.GetColumnCategory(columnId, out);
    }
};

}  // namespace partfam

using namespace partfam;
using namespace partfam::familytest;
using Access = CEncapFamilyMappingTestAccess;

namespace {

// FamilyOf ends each document with this table, so the columns Width, Length and Name exist even
// when a test leaves out the templates or the parameter map. Tests that need a real column object
// take it from here.
const wchar_t* const kTable =
    LR"(<FamilyTable><Columns>
    <Column ColumnId="Width" ValueType="double" UnitType="mm"/>
    <Column ColumnId="Length" ValueType="double" UnitType="mm"/>
    <Column ColumnId="Name" ValueType="string"/>
  </Columns><Rows><Row RowId="r1"><Cell ColumnId="Width">5</Cell></Row></Rows></FamilyTable>)";

// "Body" holds the ids 0, 7 and, nested under 7, 12; "Deep" nests 3 (with 4 inside it) two
// levels below 1; "Cap" has no parameters.
const wchar_t* const kTemplates =
    LR"(<FamilyTemplates>
    <FamilyTemplate Name="Body" FileName="body.tpl">
      <GeneralizedParameter Id="0" ObjectReferenceKey="LENGTH" SubObjectId=""/>
      <GeneralizedParameter Id="7" ObjectReferenceKey="Hole" SubObjectId="Suppressed" ObjectType="kPartFeatureObject">
        <GeneralizedParameter Id="12" ObjectReferenceKey="Depth" SubObjectId=""/>
      </GeneralizedParameter>
    </FamilyTemplate>
    <FamilyTemplate Name="Deep" FileName="deep.tpl">
      <GeneralizedParameter Id="1" ObjectReferenceKey="a">
        <GeneralizedParameter Id="2" ObjectReferenceKey="b">
          <GeneralizedParameter Id="3" ObjectReferenceKey="c"><GeneralizedParameter Id="4" ObjectReferenceKey="d"/></GeneralizedParameter>
          <GeneralizedParameter Id="5" ObjectReferenceKey="e"/>
        </GeneralizedParameter>
      </GeneralizedParameter>
      <GeneralizedParameter Id="6" ObjectReferenceKey="f"/>
    </FamilyTemplate>
    <FamilyTemplate Name="Cap" FileName="cap.tpl"/>
  </FamilyTemplates>)";

// "Name" supplies p-name twice (the second element is refused at loading) and p-other.
const wchar_t* const kParameterMap =
    LR"(<ParameterMap>
    <MemberParametersMap>
      <ColumnsToTemplate>
        <ColumnToTemplate TableColumn="Width">
          <TemplatesParameter><TemplateParameter TemplateName="Body" ParameterId="0"/></TemplatesParameter>
        </ColumnToTemplate>
        <ColumnToTemplate TableColumn="Length"/>
      </ColumnsToTemplate>
      <ParamsToColumn>
        <ParamToColumn TableColumn="Name"><CategoryParameterRef Category="c" CategoryParameter="p-name"/></ParamToColumn>
        <ParamToColumn TableColumn="Name"><CategoryParameterRef Category="c" CategoryParameter="p-name"/></ParamToColumn>
        <ParamToColumn TableColumn="Name"><CategoryParameterRef Category="c" CategoryParameter="p-other"/></ParamToColumn>
      </ParamsToColumn>
    </MemberParametersMap>
    <FamilyParametersMap><ParamsToTemplate/></FamilyParametersMap>
  </ParameterMap>)";

// Joins the three sections under one Family root. An empty string for either argument leaves that
// section out of the document altogether, which is how tests get a family without FamilyTemplates
// or without ParameterMap.
std::wstring FamilyOf(const std::wstring& templates, const std::wstring& parameterMap)
{
    return L"<Family>" + templates + parameterMap + kTable + L"</Family>";
}

// Each test starts on a freshly opened default document. A test that needs another one calls Open
// again, which replaces both members, so templates, records and columns taken from the previous
// family have to be fetched again.
class MappingTest : public ::testing::Test {
protected:
    // A fatal failure inside Open during SetUp keeps the test body from running, so the tests can
    // use mapping without checking it first.
    void SetUp() override { Open(FamilyOf(kTemplates, kParameterMap)); }

    // When called from a test body, the assertion at the end returns from Open only and the caller
    // goes on. The mapping has to be read after the new family is assigned, because the assignment
    // destroys the family opened before.
    void Open(const std::wstring& familyXml)
    {
        family = OpenFamily(familyXml.c_str());
        mapping = family->GetEncapFamilyMapping();
        ASSERT_NE(mapping, nullptr);
    }

    // The number of nodes the query selects from the root element.
    int Count(const wchar_t* xpath)
    {
        XMLNodeArray found;
        // The call must succeed even when nothing is selected, since many tests expect a count of
        // 0. A query that cannot be run is thus reported as a failure and is not mistaken for an
        // empty result.
        EXPECT_TRUE(family->GetFamilyXML().GetRootNode().SelectChildNodes(xpath, found)) << ToUtf8(xpath);
        return found.GetSize();
    }
    // For elements that must exist. A miss is recorded as a failure with the query text, and the
    // caller gets an empty node so that its remaining checks still run.
    XMLNode Node(const wchar_t* xpath)
    {
        XMLNode found;
        EXPECT_TRUE(family->GetFamilyXML().GetRootNode().GetChildNode(xpath, found)) << ToUtf8(xpath);
        return found;
    }
    // The family document, serialized and parsed again.
    bool Reparses()
    {
        XMLParser again;
        // Checks only that the text parses. Tests call it after their edits to show that the
        // changed document can still be written and read back.
        return again.SetXml(FamilyXmlOf(*family).c_str());
    }
    // Returns a reference so that tests can chain calls without a null check. A missing template
    // is recorded as a failure.
    CEncapFamilyTemplate& Template(const wchar_t* name)
    {
        CEncapFamilyTemplate* found = mapping->GetFamilyTemplate(name);
        EXPECT_NE(found, nullptr) << ToUtf8(name);
        // Stands in for a missing template so that the reference returned is valid. Being static,
        // it is shared by all calls in the test run, so it must not be relied on to be unchanged.
        static CEncapFamilyTemplate none;
        return found != nullptr ? *found : none;
    }

    // The fixture owns the family, while mapping is a plain pointer obtained from it that is not
    // deleted here. Both are replaced together by Open.
    std::unique_ptr<CEncapFamily> family;
    CEncapFamilyMapping* mapping = nullptr;
};

// Turns a null parameter into a visible marker, so a failed look-up shows up as a text mismatch in
// the comparison and not as a crash.
std::wstring KeyOf(const CEncapFamilyTemplateParameter* parameter)
{
    if (parameter == nullptr) return L"<null>";
    CString key;
    parameter->GetObjectReferenceKey(key);
    return key.str();
}

// Keeps a missing attribute apart from an empty one. A test that expects L"" therefore proves that
// the attribute was written with an empty value.
std::wstring Attr(const XMLNode& node, const wchar_t* name)
{
    CString value;
    if (!node.GetProperty(name, value)) return L"<absent>";
    return value.str();
}

// ---------------------------------------------------------------------------------------------
// Templates and parameters

TEST_F(MappingTest, loads_templates_by_name_without_regard_to_case)
{
    // The names come in document order: Body, Deep, Cap. That order matters elsewhere, because
    // GetTemplateFileName takes the file name from the first of them.
    ASSERT_EQ(mapping->GetTemplateNames().size(), 3u);
    EXPECT_EQ(mapping->GetTemplateNames()[0], L"Body");
    EXPECT_EQ(mapping->GetTemplateNames()[2], L"Cap");

    CEncapFamilyTemplate* body = mapping->GetFamilyTemplate(L"Body");
    ASSERT_NE(body, nullptr);
    // Other letter cases must give the very same object, which comparing the pointers proves. A
    // shortened name, an empty one and null all give null.
    EXPECT_EQ(mapping->GetFamilyTemplate(L"BODY"), body);
    EXPECT_EQ(mapping->GetFamilyTemplate(L"body"), body);
    EXPECT_EQ(mapping->GetFamilyTemplate(L"Bod"), nullptr);
    EXPECT_EQ(mapping->GetFamilyTemplate(L""), nullptr);
    EXPECT_EQ(mapping->GetFamilyTemplate(nullptr), nullptr);

    CString text;
    body->GetFileName(text);
    EXPECT_EQ(text, L"body.tpl");
    body->GetName(text);
    EXPECT_EQ(text, L"Body");
    EXPECT_EQ(body->GetMapping(), mapping);
    // The template must refer to the element inside the family document and not to a copy,
    // otherwise edits made through it would not show there.
    EXPECT_TRUE(body->GetXMLNode().IsSameNode(Node(L"FamilyTemplates/FamilyTemplate[@Name='Body']")));
    EXPECT_EQ(mapping->GetFamily(), family.get());

    // Direct parameters by ascending Id, nested ones under their parent, all owned by the template.
    ASSERT_EQ(body->GetParameters().size(), 2u);
    EXPECT_EQ(body->GetParameters().begin()->first, 0);
    const CEncapFamilyTemplateParameter* hole = body->GetParameter(7);
    ASSERT_NE(hole, nullptr);
    ASSERT_EQ(hole->GetChildren().size(), 1u);
    EXPECT_EQ(hole->GetChildren().begin()->first, 12);
    EXPECT_EQ(hole->GetChild(12)->GetOwner(), body);
    EXPECT_EQ(hole->GetChild(12)->GetId(), 12);
    // The template's look-up goes through nested parameters as well: 12 is found here although
    // only 0 and 7 are direct. GetChild searches below its parameter and does not count the
    // parameter itself, so asking 7 for 7 gives null.
    EXPECT_EQ(KeyOf(body->GetParameter(12)), L"Depth");
    EXPECT_EQ(body->GetParameter(3), nullptr);
    EXPECT_EQ(hole->GetChild(7), nullptr);
}

TEST_F(MappingTest, next_parameter_id_is_past_the_largest_id_at_any_depth_and_never_lowered)
{
    CEncapFamilyTemplate& body = Template(L"Body");
    // The largest Id in Body is 12, nested under 7, so the next one is 13. Looking at the direct
    // parameters alone would give 8, and later additions could then run into 12.
    EXPECT_EQ(body.GetNextParameterId(), 13);

    CEncapFamilyTemplateParameter* first = body.AddParameter(L"Width", L"");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetId(), 13);
    EXPECT_EQ(first->GetOwner(), &body);
    // The new parameter must appear as a direct child of the template element at once, with no
    // separate save step.
    const XMLNode added = Node(L"FamilyTemplates/FamilyTemplate[@Name='Body']/GeneralizedParameter[@Id='13']");
    EXPECT_TRUE(first->GetXMLNode().IsSameNode(added));
    EXPECT_EQ(Attr(added, L"ObjectReferenceKey"), L"Width");
    EXPECT_EQ(Attr(added, L"SubObjectId"), L"");

    CEncapFamilyTemplateParameter* second = body.AddParameter(L"Count", L"");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetId(), 14);
    // Deleting 14 does not hand the number out again: the next Id stays 15. A record that still
    // names 14 therefore cannot come to mean a parameter added later.
    EXPECT_TRUE(body.DeleteParameter(14));
    EXPECT_EQ(Count(L"FamilyTemplates/FamilyTemplate/GeneralizedParameter[@Id='14']"), 0);
    EXPECT_EQ(body.GetNextParameterId(), 15);
    CEncapFamilyTemplateParameter* third = body.AddParameter(L"Count", L"");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->GetId(), 15);
    // The direct parameters are now 0, 7, 13 and 15. Parameter 12 is not counted, because the
    // query takes one step below the template and 12 lies two below.
    EXPECT_EQ(Count(L"FamilyTemplates/FamilyTemplate[@Name='Body']/GeneralizedParameter"), 4);

    CEncapFamilyTemplate& cap = Template(L"Cap");
    // A template without parameters starts numbering at 0, so 0 is an ordinary Id and cannot serve
    // as a mark for "none".
    EXPECT_EQ(cap.GetNextParameterId(), 0);
    ASSERT_NE(cap.AddParameter(L"Width", L""), nullptr);
    EXPECT_EQ(Count(L"FamilyTemplates/FamilyTemplate[@Name='Cap']/GeneralizedParameter[@Id='0']"), 1);
    EXPECT_EQ(cap.GetNextParameterId(), 1);
}

TEST_F(MappingTest, parameter_two_levels_deep_is_found_and_deleted_with_only_its_own_subtree)
{
    CEncapFamilyTemplate& deep = Template(L"Deep");
    // Deep holds the Ids 1 to 6, so 7 comes next. The deletions below must leave that number as it
    // is.
    EXPECT_EQ(deep.GetNextParameterId(), 7);
    EXPECT_EQ(KeyOf(deep.GetParameter(3)), L"c");
    EXPECT_EQ(KeyOf(deep.GetParameter(4)), L"d");
    EXPECT_EQ(KeyOf(deep.GetParameter(5)), L"e");
    // GetChild is not limited to immediate children: 3 lies under 2, which lies under 1.
    EXPECT_EQ(KeyOf(deep.GetParameter(1)->GetChild(3)), L"c");

    // Removing 3 takes its child 4 along, both in the model and in the document. The parent 2 and
    // the sibling 5 stay, so 4 of the 6 elements are left. Deleting 3 a second time reports false,
    // as does an Id that was never there.
    EXPECT_TRUE(deep.DeleteParameter(3));
    EXPECT_EQ(deep.GetParameter(3), nullptr);
    EXPECT_EQ(deep.GetParameter(4), nullptr);
    EXPECT_FALSE(deep.DeleteParameter(3));
    EXPECT_FALSE(deep.DeleteParameter(99));
    for (int kept : {1, 2, 5, 6}) EXPECT_NE(deep.GetParameter(kept), nullptr) << kept;
    EXPECT_EQ(Count(L"FamilyTemplates/FamilyTemplate[@Name='Deep']//GeneralizedParameter"), 4);
    EXPECT_EQ(Count(L"//GeneralizedParameter[@Id='3' or @Id='4']"), 0);
    EXPECT_EQ(deep.GetNextParameterId(), 7);

    // DeleteChild on a parameter reaches below it only.
    CEncapFamilyTemplateParameter* a = deep.GetParameter(1);
    // Parameter 6 is a sibling of 1 and not below it, so the call refuses it even though the
    // template itself could delete it. Removing 5 then leaves 1, 2 and 6.
    EXPECT_FALSE(a->DeleteChild(6));
    EXPECT_TRUE(a->DeleteChild(5));
    EXPECT_EQ(Count(L"FamilyTemplates/FamilyTemplate[@Name='Deep']//GeneralizedParameter"), 3);
    EXPECT_TRUE(Reparses());
}

TEST_F(MappingTest, add_parameter_reuses_a_direct_parameter_of_the_same_key_and_sub_object)
{
    CEncapFamilyTemplate& body = Template(L"Body");
    // One call of AddParameter with the outcome expected of it. The cases run in order on the same
    // template, so an added parameter is still there for the cases after it.
    struct Case {
        const wchar_t* key;
        const wchar_t* subObject;
        int expectedId;  // -1: a new parameter
    };
    const Case cases[] = {
        {L"Length", L"", 0},  // LENGTH, compared without case
        {L"length", L"", 0},
        {L"HOLE", L"suppressed", 7},  // the sub-object without case too
        {L"Length", L"Suppressed", -1},
        {L"Hole", L"", -1},
        {L"Depth", L"", -1},  // nested parameters are not reused
        {L"Length ", L"", -1},
    };
    // Starts at 13. The four cases that add a parameter then get 13 for Length with Suppressed, 14
    // for Hole, 15 for Depth and 16 for the key with a trailing space.
    int next = body.GetNextParameterId();
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.key) + "/" + ToUtf8(c.subObject));
        CEncapFamilyTemplateParameter* parameter = body.AddParameter(c.key, c.subObject);
        ASSERT_NE(parameter, nullptr);
        if (c.expectedId >= 0) {
            EXPECT_EQ(parameter->GetId(), c.expectedId);
            // Reuse must not use up an Id, so the next number stays where it was.
            EXPECT_EQ(body.GetNextParameterId(), next);
        } else {
            EXPECT_EQ(parameter->GetId(), next);
            CString sub;
            parameter->GetSubObjectId(sub);
            // A new parameter keeps key and sub-object exactly as passed in. Letter case is
            // ignored when comparing, not changed when storing.
            EXPECT_EQ(KeyOf(parameter), c.key);
            EXPECT_EQ(sub, c.subObject);
            ++next;
            EXPECT_EQ(body.GetNextParameterId(), next);
        }
    }
    // The two direct parameters from the document plus the four added ones. The three reusing
    // cases wrote no element.
    EXPECT_EQ(Count(L"FamilyTemplates/FamilyTemplate[@Name='Body']/GeneralizedParameter"), 2 + 4);
    // An added parameter is reused by the next call with its key.
    EXPECT_EQ(body.AddParameter(L"hole", L"")->GetId(), 14);
}

TEST_F(MappingTest, a_template_has_one_material_parameter_once_its_object_type_is_set)
{
    CEncapFamilyTemplate& cap = Template(L"Cap");
    // Cap is empty, so this parameter gets Id 0 and the next one Id 1. That order decides which of
    // them is returned further down.
    CEncapFamilyTemplateParameter* steel = cap.AddParameter(L"Steel", L"Material");
    ASSERT_NE(steel, nullptr);
    // Before the object type is set, another key makes a second parameter.
    CEncapFamilyTemplateParameter* alu = cap.AddParameter(L"Alu", L"Material");
    ASSERT_NE(alu, nullptr);
    EXPECT_NE(alu, steel);
    // A parameter with the sub-object Material but a different object type does not count as the
    // material parameter.
    alu->SetObjectType(L"kPropertyObject");

    // The object type is written in capitals to show that it is compared without regard to letter
    // case, as is the sub-object in the next call.
    steel->SetObjectType(L"KPARTCOMPONENTDEFINITIONOBJECT");
    // Brass matches no key, but this template already has a parameter with sub-object Material and
    // the component definition type, so that one is returned and no element is added.
    EXPECT_EQ(cap.AddParameter(L"Brass", L"material"), steel);
    // The first parameter by Id that matches either way, before the one of the very key.
    EXPECT_EQ(cap.AddParameter(L"Alu", L"Material"), steel);
    EXPECT_EQ(Count(L"FamilyTemplates/FamilyTemplate[@Name='Cap']/GeneralizedParameter"), 2);
    // Another sub-object is no material parameter.
    EXPECT_NE(cap.AddParameter(L"Brass", L"Color"), steel);
    EXPECT_EQ(Count(L"FamilyTemplates/FamilyTemplate[@Name='Cap']/GeneralizedParameter"), 3);
}

TEST_F(MappingTest, parameter_setters_write_their_attributes)
{
    // The parameter is the only one in Cap, so the query below can find its element without naming
    // an Id.
    CEncapFamilyTemplateParameter* parameter = Template(L"Cap").AddParameter(L"k", L"s");
    ASSERT_NE(parameter, nullptr);
    parameter->SetValueType(L"double");
    parameter->SetUnitType(L"mm");
    parameter->SetObjectType(L"kUserParameterObject");
    parameter->SetObjectReferenceKey(L"k2");
    // Null is written as an empty attribute and does not remove it: the check below expects an
    // empty text where Attr would report a missing attribute differently.
    parameter->SetSubObjectId(nullptr);
    const XMLNode element = Node(L"FamilyTemplates/FamilyTemplate[@Name='Cap']/GeneralizedParameter");
    EXPECT_EQ(Attr(element, L"ValueType"), L"double");
    EXPECT_EQ(Attr(element, L"UnitType"), L"mm");
    EXPECT_EQ(Attr(element, L"ObjectType"), L"kUserParameterObject");
    EXPECT_EQ(Attr(element, L"ObjectReferenceKey"), L"k2");
    EXPECT_EQ(Attr(element, L"SubObjectId"), L"");
    CString text;
    parameter->GetObjectType(text);
    EXPECT_EQ(text, L"kUserParameterObject");

    // A removed parameter holds no element and writes nowhere.
    parameter->RemoveNodeFromXML();
    EXPECT_FALSE(parameter->GetXMLNode().IsNode());
    parameter->SetUnitType(L"in");
    parameter->GetObjectType(text);
    EXPECT_EQ(text, L"");
    EXPECT_EQ(parameter->GetId(), 0);
    EXPECT_EQ(Count(L"//GeneralizedParameter[@UnitType='in']"), 0);
    EXPECT_EQ(Count(L"FamilyTemplates/FamilyTemplate[@Name='Cap']/GeneralizedParameter"), 0);
}

TEST_F(MappingTest, add_family_template_returns_the_existing_one_or_appends_an_element)
{
    CEncapFamilyTemplate* body = mapping->GetFamilyTemplate(L"Body");
    // An existing name in another letter case gives back the same template and adds no element,
    // while an empty name is refused with null.
    EXPECT_EQ(mapping->AddFamilyTemplate(L"BODY"), body);
    EXPECT_EQ(mapping->AddFamilyTemplate(L""), nullptr);
    EXPECT_EQ(Count(L"FamilyTemplates/FamilyTemplate"), 3);

    CEncapFamilyTemplate* shaft = mapping->AddFamilyTemplate(L"Shaft");
    ASSERT_NE(shaft, nullptr);
    EXPECT_EQ(mapping->GetFamilyTemplate(L"shaft"), shaft);
    // A new template goes to the end of the name list and of the FamilyTemplates element, so both
    // keep the same order.
    EXPECT_EQ(mapping->GetTemplateNames().back(), L"Shaft");
    EXPECT_EQ(mapping->GetTemplateNames().size(), 4u);
    EXPECT_EQ(shaft->GetNextParameterId(), 0);
    XMLNode last;
    ASSERT_TRUE(mapping->GetTemplatesNode().GetLastChildNode(last));
    EXPECT_TRUE(last.IsSameNode(shaft->GetXMLNode()));
    EXPECT_EQ(Attr(last, L"Name"), L"Shaft");
    ASSERT_NE(shaft->AddParameter(L"Width", L""), nullptr);
    EXPECT_EQ(Count(L"FamilyTemplates/FamilyTemplate[@Name='Shaft']/GeneralizedParameter[@Id='0']"), 1);
    CString fileName;
    // The file name still comes from Body, the first template. Appending one at the end does not
    // change it.
    mapping->GetTemplateFileName(fileName);
    EXPECT_EQ(fileName, L"body.tpl");
}

TEST_F(MappingTest, without_family_templates_element_a_template_is_registered_but_takes_no_parameter)
{
    // The empty first argument leaves the FamilyTemplates element out, so there is no place in the
    // document for a template element.
    Open(FamilyOf(L"", kParameterMap));
    EXPECT_FALSE(mapping->GetTemplatesNode().IsNode());
    // The template lives in the model only: it is found by name and deleted like any other, but
    // has no node. Callers must therefore be ready for AddParameter to return null on a template
    // that AddFamilyTemplate has just returned.
    CEncapFamilyTemplate* added = mapping->AddFamilyTemplate(L"Loose");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(mapping->GetFamilyTemplate(L"LOOSE"), added);
    EXPECT_EQ(mapping->AddFamilyTemplate(L"loose"), added);
    // Adding the name again in another letter case must not enter it in the list twice.
    ASSERT_EQ(mapping->GetTemplateNames().size(), 1u);
    EXPECT_FALSE(added->GetXMLNode().IsNode());
    EXPECT_EQ(added->AddParameter(L"Width", L""), nullptr);
    EXPECT_EQ(added->GetNextParameterId(), 0);
    EXPECT_EQ(Count(L"//FamilyTemplate"), 0);
    EXPECT_EQ(Count(L"//GeneralizedParameter"), 0);
    CString fileName(L"unchanged");
    mapping->GetTemplateFileName(fileName);
    // The output is cleared when there is no file name, so a caller does not go on with its old
    // text.
    EXPECT_EQ(fileName, L"");
    EXPECT_TRUE(mapping->DeleteFamilyTemplate(L"loose"));
    EXPECT_TRUE(Reparses());
}

TEST_F(MappingTest, delete_family_template_removes_it_and_leaves_the_records_naming_it)
{
    // Takes the template together with its nested parameters out of the document and the name
    // list, again without regard to letter case.
    EXPECT_TRUE(mapping->DeleteFamilyTemplate(L"BODY"));
    EXPECT_EQ(mapping->GetFamilyTemplate(L"Body"), nullptr);
    EXPECT_EQ(Count(L"FamilyTemplates/FamilyTemplate"), 2);
    EXPECT_EQ(Count(L"//GeneralizedParameter[@ObjectReferenceKey='Depth']"), 0);
    ASSERT_EQ(mapping->GetTemplateNames().size(), 2u);
    EXPECT_EQ(mapping->GetTemplateNames()[0], L"Deep");
    // Deleting a template does not reach into the parameter map: the Width record keeps its entry
    // for Body. Whoever deletes a template has to remove such entries separately if they are not
    // wanted.
    EXPECT_EQ(Count(L"ParameterMap//TemplateParameter[@TemplateName='Body']"), 1);
    ASSERT_NE(mapping->GetColumnTemplateRecord(L"Width"), nullptr);
    EXPECT_EQ(mapping->GetColumnTemplateRecord(L"Width")->GetMappings().size(), 1u);
    EXPECT_FALSE(mapping->DeleteFamilyTemplate(L"Body"));
    EXPECT_FALSE(mapping->DeleteFamilyTemplate(nullptr));

    // The first template is now the one the file name comes from.
    CString fileName;
    mapping->GetTemplateFileName(fileName);
    EXPECT_EQ(fileName, L"deep.tpl");

    // The name is free again.
    CEncapFamilyTemplate* again = mapping->AddFamilyTemplate(L"Body");
    ASSERT_NE(again, nullptr);
    // The new Body is a fresh template and starts at 0, not at the 13 the deleted one had reached.
    // The Width entry naming Body and 0 would match the first parameter added to it.
    EXPECT_EQ(again->GetNextParameterId(), 0);
    EXPECT_EQ(Count(L"FamilyTemplates/FamilyTemplate[@Name='Body']"), 1);
}

TEST_F(MappingTest, template_file_name_is_empty_without_templates_or_without_the_attribute)
{
    // The four documents have an empty container, no container, a first template without FileName,
    // and a template without Name. The third shows that the search does not move on to the second
    // template, although that one has a file name.
    const std::wstring documents[] = {
        FamilyOf(L"<FamilyTemplates/>", kParameterMap),
        FamilyOf(L"", L""),
        FamilyOf(L"<FamilyTemplates><FamilyTemplate Name=\"A\"/><FamilyTemplate Name=\"B\" FileName=\"b\"/>"
                 L"</FamilyTemplates>",
                 L""),
        FamilyOf(L"<FamilyTemplates><FamilyTemplate FileName=\"nameless\"/></FamilyTemplates>", L""),
    };
    for (const std::wstring& document : documents) {
        SCOPED_TRACE(ToUtf8(document.substr(0, 120)));
        Open(document);
        CString fileName(L"unchanged");
        mapping->GetTemplateFileName(fileName);
        EXPECT_EQ(fileName, L"");
    }
}

// ---------------------------------------------------------------------------------------------
// Column-to-template records

TEST_F(MappingTest, add_mapping_is_exact_and_once_and_delete_mapping_takes_the_first_match)
{
    // The column is looked up without regard to letter case, yet the record reports the name as
    // the document spells it.
    CEncapMemberColToTemplate* record = mapping->GetColumnTemplateRecord(L"width");
    ASSERT_NE(record, nullptr);
    CString column;
    record->GetColumnName(column);
    EXPECT_EQ(column, L"Width");
    const wchar_t* const parameters = L"ParameterMap//ColumnToTemplate[@TableColumn='Width']//TemplateParameter";

    // The pair of template name and Id is already there, so nothing is written. The same holds for
    // the repeated 12 below.
    record->AddMapping(L"Body", 0);  // already there
    EXPECT_EQ(Count(parameters), 1);
    record->AddMapping(L"Body", 12);
    record->AddMapping(L"Body", 12);
    EXPECT_EQ(Count(parameters), 2);
    record->AddMapping(L"BODY", 12);  // another letter case is another name
    EXPECT_EQ(Count(parameters), 3);
    // The record does not check the Id against the template: -1 is stored as it is, and so is 12
    // under BODY, which differs from the template's own spelling.
    record->AddMapping(L"Body", -1);
    EXPECT_EQ(Count(L"ParameterMap//TemplateParameter[@TemplateName='Body' and @ParameterId='-1']"), 1);
    // The mappings come back in the order of their elements, with each addition at the end.
    const std::vector<std::pair<CString, int>> expected = {{L"Body", 0}, {L"Body", 12}, {L"BODY", 12}, {L"Body", -1}};
    EXPECT_EQ(record->GetMappings(), expected);

    // Both the name and the Id must match exactly. A near miss in either one changes nothing.
    record->DeleteMapping(L"body", 12);  // no such name
    record->DeleteMapping(L"Body", 13);  // no such id
    EXPECT_EQ(Count(parameters), 4);
    record->DeleteMapping(L"Body", 12);
    EXPECT_EQ(Count(parameters), 3);
    EXPECT_EQ(Count(L"ParameterMap//TemplateParameter[@TemplateName='BODY' and @ParameterId='12']"), 1);
    EXPECT_EQ(Count(L"ParameterMap//TemplateParameter[@TemplateName='Body' and @ParameterId='12']"), 0);

    // The entries go but the TemplatesParameter container stays, so later mappings have a place to
    // go.
    record->DeleteAllMapping();
    EXPECT_EQ(Count(parameters), 0);
    EXPECT_EQ(Count(L"ParameterMap//ColumnToTemplate[@TableColumn='Width']/TemplatesParameter"), 1);
    EXPECT_TRUE(record->GetMappings().empty());

    // Removes the whole ColumnToTemplate element of this column and leaves the one for Length
    // alone.
    record->RemoveNodeFromXML();
    EXPECT_EQ(Count(L"ParameterMap//ColumnToTemplate[@TableColumn='Width']"), 0);
    EXPECT_EQ(Count(L"ParameterMap//ColumnToTemplate[@TableColumn='Length']"), 1);
    EXPECT_TRUE(Reparses());
}

TEST_F(MappingTest, add_mapping_and_delete_all_on_a_record_without_templates_parameter)
{
    CEncapMemberColToTemplate* record = mapping->GetColumnTemplateRecord(L"Length");
    ASSERT_NE(record, nullptr);
    // The Length record comes without a TemplatesParameter element. Clearing it creates an empty
    // one, and clearing it again must not create a second.
    record->DeleteAllMapping();
    const XMLNode container = Node(L"ParameterMap//ColumnToTemplate[@TableColumn='Length']/TemplatesParameter");
    EXPECT_EQ(container.GetChildCount(), 0);
    record->DeleteAllMapping();
    EXPECT_EQ(Count(L"ParameterMap//ColumnToTemplate[@TableColumn='Length']/TemplatesParameter"), 1);

    // The entry goes into the container made above; the count at the end shows that no other one
    // was added beside it.
    record->AddMapping(L"Deep", 6);
    const XMLNode added =
        Node(L"ParameterMap//ColumnToTemplate[@TableColumn='Length']/TemplatesParameter/TemplateParameter");
    EXPECT_EQ(Attr(added, L"TemplateName"), L"Deep");
    EXPECT_EQ(Attr(added, L"ParameterId"), L"6");
    EXPECT_EQ(Count(L"ParameterMap//ColumnToTemplate[@TableColumn='Length']/TemplatesParameter"), 1);
}

TEST_F(MappingTest, add_column_template_record_returns_the_existing_one_or_makes_its_element)
{
    CEncapMemberColToTemplate* width = mapping->GetColumnTemplateRecord(L"Width");
    // Asking for a record that exists gives the same object for any letter case. Empty and null
    // column names are refused, and in these cases the number of elements stays at two.
    EXPECT_EQ(mapping->AddColumnTemplateRecord(L"WIDTH"), width);
    EXPECT_EQ(mapping->AddColumnTemplateRecord(L""), nullptr);
    EXPECT_EQ(mapping->AddColumnTemplateRecord(nullptr), nullptr);
    EXPECT_EQ(Count(L"ParameterMap/MemberParametersMap/ColumnsToTemplate/ColumnToTemplate"), 2);

    CEncapMemberColToTemplate* name = mapping->AddColumnTemplateRecord(L"Name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(mapping->GetColumnTemplateRecord(L"name"), name);
    EXPECT_TRUE(name->GetXMLNode().IsSameNode(
        Node(L"ParameterMap/MemberParametersMap/ColumnsToTemplate/ColumnToTemplate[@TableColumn='Name']")));
    name->AddMapping(L"Cap", 0);
    EXPECT_EQ(Count(L"ParameterMap//ColumnToTemplate[@TableColumn='Name']/TemplatesParameter/TemplateParameter"), 1);

    // The containers are made when the parameter map is empty.
    Open(FamilyOf(kTemplates, L"<ParameterMap/>"));
    // The first record on an empty ParameterMap creates MemberParametersMap and ColumnsToTemplate
    // on the way. The second record reuses them, so there is still one of each.
    ASSERT_NE(mapping->AddColumnTemplateRecord(L"Width"), nullptr);
    EXPECT_EQ(Count(L"ParameterMap/MemberParametersMap/ColumnsToTemplate/ColumnToTemplate[@TableColumn='Width']"), 1);
    ASSERT_NE(mapping->AddColumnTemplateRecord(L"Length"), nullptr);
    EXPECT_EQ(Count(L"ParameterMap/MemberParametersMap"), 1);
    EXPECT_EQ(Count(L"ParameterMap/MemberParametersMap/ColumnsToTemplate"), 1);

    // Without a parameter map there is nowhere to put one.
    Open(FamilyOf(kTemplates, L""));
    // The ParameterMap element itself is not created on demand, so the call gives null and the
    // document stays without a record.
    EXPECT_EQ(mapping->AddColumnTemplateRecord(L"Width"), nullptr);
    EXPECT_EQ(mapping->GetColumnTemplateRecord(L"Width"), nullptr);
    EXPECT_EQ(Count(L"//ColumnToTemplate"), 0);
}

// ---------------------------------------------------------------------------------------------
// Column-to-category-parameter records

TEST_F(MappingTest, param_to_column_elements_of_one_column_load_into_one_record_without_repeats)
{
    CEncapMemberColToParam* record = mapping->GetColumnParamRecord(L"NAME");
    ASSERT_NE(record, nullptr);
    // Three elements name the column, but the second repeats p-name, so two are held.
    EXPECT_EQ(record->ParamCount(), 2);
    std::vector<CString> held{L"stale"};
    // The list passed in is replaced and not added to, so the stale entry has to be gone.
    EXPECT_TRUE(record->GetCategoryParams(held));
    EXPECT_EQ(held, (std::vector<CString>{L"p-name", L"p-other"}));
    EXPECT_TRUE(record->IsMappedForCatParam(L"p-name"));
    // Category parameters are compared with letter case here, unlike the column name that led to
    // the record.
    EXPECT_FALSE(record->IsMappedForCatParam(L"P-NAME"));
    EXPECT_FALSE(record->IsMappedForCatParam(nullptr));
    XMLNodeArray elements;
    ASSERT_TRUE(
        mapping->GetParameterMapNode().SelectChildNodes(L"MemberParametersMap/ParamsToColumn/ParamToColumn", elements));
    ASSERT_EQ(elements.GetSize(), 3);
    // The held nodes are the document's own elements. The second one held is the third in the
    // document, so positions in the record and in the document do not have to agree.
    EXPECT_TRUE(record->GetNodes()[0].IsSameNode(elements[0]));
    EXPECT_TRUE(record->GetNodes()[1].IsSameNode(elements[2]));
    EXPECT_EQ(mapping->GetColumnParamRecord(L"Width"), nullptr);

    // Two elements of one column and one category parameter, and nothing else: one held.
    Open(FamilyOf(kTemplates,
                  LR"(<ParameterMap><MemberParametersMap><ParamsToColumn>
        <ParamToColumn TableColumn="Name"><CategoryParameterRef CategoryParameter="p"/></ParamToColumn>
        <ParamToColumn TableColumn="Name"><CategoryParameterRef CategoryParameter="p"/></ParamToColumn>
      </ParamsToColumn></MemberParametersMap></ParameterMap>)"));
    ASSERT_NE(mapping->GetColumnParamRecord(L"Name"), nullptr);
    EXPECT_EQ(mapping->GetColumnParamRecord(L"Name")->ParamCount(), 1);
    // Refusing a repeat affects the record only: both elements remain in the document.
    EXPECT_EQ(Count(L"//ParamToColumn"), 2);
}

TEST_F(MappingTest, add_category_param_refuses_elements_without_a_new_category_parameter)
{
    CEncapMemberColToParam* record = mapping->GetColumnParamRecord(L"Name");
    ASSERT_NE(record, nullptr);
    // These elements belong to a document of their own, which lets the test offer odd ones without
    // first putting them into the family.
    XMLParser scratch(
        LR"(<x>
        <ParamToColumn TableColumn="Name"/>
        <ParamToColumn TableColumn="Name"><CategoryParameterRef Category="c"/></ParamToColumn>
        <ParamToColumn TableColumn="Name"><CategoryParameterRef CategoryParameter="p-other"/></ParamToColumn>
        <ParamToColumn TableColumn="Name"><Other CategoryParameter="p-x"/></ParamToColumn>
        <ParamToColumn TableColumn="Name"><CategoryParameterRef CategoryParameter="P-OTHER"/></ParamToColumn>
        <ParamToColumn TableColumn="Name"><CategoryParameterRef CategoryParameter=""/></ParamToColumn>
      </x>)");
    XMLNodeArray offered;
    ASSERT_TRUE(scratch.GetRootNode().GetChildNodes(L"ParamToColumn", offered));
    ASSERT_EQ(offered.GetSize(), 6);
    // In order: no reference, a reference without the attribute, p-other already held, a child
    // with another name, then P-OTHER and an empty value. The last two are accepted, because
    // another letter case and an attribute that is present but empty both count as new.
    const bool accepted[] = {false, false, false, false, true, true};
    const std::wstring before = FamilyXmlOf(*family);
    for (int i = 0; i < offered.GetSize(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(record->AddCategoryParam(offered.ElementAt(i)), accepted[i]);
    }
    EXPECT_EQ(record->ParamCount(), 4);
    EXPECT_TRUE(record->IsMappedForCatParam(L"P-OTHER"));
    EXPECT_TRUE(record->IsMappedForCatParam(L""));
    // An empty category parameter, once held, is held.
    EXPECT_FALSE(record->AddCategoryParam(offered.ElementAt(5)));
    // Taking an element into the record writes nothing to the family document. AddCategoryParam
    // only registers an element that the caller already has.
    EXPECT_EQ(FamilyXmlOf(*family), before);

    // An element without "CategoryParameterRef" held from the start reads as no category
    // parameter.
    CEncapMemberColToParam bare(offered.ElementAt(0), mapping);
    std::vector<CString> params{L"stale"};
    EXPECT_FALSE(bare.GetCategoryParams(params));
    EXPECT_TRUE(params.empty());
    // A reference without the attribute is listed as an empty text, but IsMappedForCatParam does
    // not treat it as the empty category parameter. This differs from an attribute that is there
    // and empty.
    CEncapMemberColToParam withoutAttribute(offered.ElementAt(1), mapping);
    EXPECT_TRUE(withoutAttribute.GetCategoryParams(params));
    EXPECT_EQ(params, std::vector<CString>{L""});
    EXPECT_FALSE(withoutAttribute.IsMappedForCatParam(L""));

    CEncapMemberColToParam empty;
    CString column(L"unchanged");
    empty.GetColumnName(column);
    EXPECT_EQ(column, L"");
    EXPECT_EQ(empty.ParamCount(), 0);
}

TEST_F(MappingTest, remove_category_param_takes_every_held_element_of_it_without_regard_to_case)
{
    Open(FamilyOf(kTemplates,
                  LR"(<ParameterMap><MemberParametersMap><ParamsToColumn>
        <ParamToColumn TableColumn="Name"><CategoryParameterRef CategoryParameter="p-a"/></ParamToColumn>
        <ParamToColumn TableColumn="Name"><CategoryParameterRef CategoryParameter="p-b"/></ParamToColumn>
        <ParamToColumn TableColumn="Name"><CategoryParameterRef CategoryParameter="P-A"/></ParamToColumn>
        <ParamToColumn TableColumn="Name"/>
        <ParamToColumn TableColumn="Width"><CategoryParameterRef CategoryParameter="p-a"/></ParamToColumn>
      </ParamsToColumn></MemberParametersMap></ParameterMap>)"));
    CEncapMemberColToParam* record = mapping->GetColumnParamRecord(L"Name");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->ParamCount(), 3);  // the bare element is refused

    // Removal ignores letter case although the mapped check does not: p-A takes out both p-a and
    // P-A, leaving p-b of the three held. In the document p-b and the bare element remain for this
    // column.
    EXPECT_TRUE(record->RemoveCategoryParam(L"p-A"));
    EXPECT_EQ(record->ParamCount(), 1);
    EXPECT_EQ(Count(L"//ParamToColumn[@TableColumn='Name']"), 2);
    EXPECT_EQ(Count(L"//ParamToColumn[@TableColumn='Name']/CategoryParameterRef[@CategoryParameter='p-b']"), 1);
    EXPECT_EQ(Count(L"//ParamToColumn[@TableColumn='Width']"), 1);  // another column's stays
    // The result is true even when there was nothing to remove, so it does not tell whether an
    // element was deleted.
    EXPECT_TRUE(record->RemoveCategoryParam(L"p-missing"));
    EXPECT_TRUE(record->RemoveCategoryParam(nullptr));
    EXPECT_EQ(record->ParamCount(), 1);
    CString column;
    record->GetColumnName(column);
    EXPECT_EQ(column, L"Name");

    // RemoveNodesFromXML takes the held elements only: the refused one stays.
    record->RemoveNodesFromXML();
    EXPECT_EQ(record->ParamCount(), 0);
    // The element left over is the bare one, which was not held. Clearing a record can therefore
    // leave elements of its column in the document.
    EXPECT_EQ(Count(L"//ParamToColumn[@TableColumn='Name']"), 1);
    EXPECT_EQ(Count(L"//ParamToColumn[@TableColumn='Name']/*"), 0);
    record->RemoveNodesFromXML();
    EXPECT_TRUE(Reparses());
}

TEST_F(MappingTest, add_param_to_column_mapping_writes_one_element_per_category_parameter)
{
    CEncapFamilyColumn* length = family->GetEncapFamilyTable()->GetFamilyColumnByID(L"Length");
    ASSERT_NE(length, nullptr);
    // Creates the record for Length on first use, since the default map has none for that column.
    // The repeated call also returns true but writes no second element.
    EXPECT_TRUE(mapping->AddParamToColumnMapping(length, L"cat", L"p-len"));
    EXPECT_TRUE(mapping->AddParamToColumnMapping(length, L"cat", L"p-len"));
    EXPECT_EQ(Count(L"//ParamToColumn[@TableColumn='Length']"), 1);
    const XMLNode reference = Node(
        L"ParameterMap/MemberParametersMap/ParamsToColumn/"
        L"ParamToColumn[@TableColumn='Length']/CategoryParameterRef");
    EXPECT_EQ(Attr(reference, L"Category"), L"cat");
    EXPECT_EQ(Attr(reference, L"CategoryParameter"), L"p-len");
    // Another letter case counts as another category parameter and gets an element of its own, as
    // with AddCategoryParam.
    EXPECT_TRUE(mapping->AddParamToColumnMapping(length, L"cat", L"P-LEN"));
    ASSERT_NE(mapping->GetColumnParamRecord(L"Length"), nullptr);
    EXPECT_EQ(mapping->GetColumnParamRecord(L"Length")->ParamCount(), 2);
    EXPECT_EQ(Count(L"//ParamToColumn[@TableColumn='Length']"), 2);
    EXPECT_FALSE(mapping->AddParamToColumnMapping(nullptr, L"cat", L"p-len"));

    CString out;
    // The look-ups work in both directions. For the column, which now has p-len and P-LEN, the
    // first one written is returned.
    ASSERT_TRUE(Access::GetCategoryParamColumn(*mapping, L"p-len", out));
    EXPECT_EQ(out, L"Length");
    ASSERT_TRUE(Access::GetColumnCategory(*mapping, L"Length", out));
    EXPECT_EQ(out, L"p-len");

    // Without a parameter map nothing can be added, and nothing breaks.
    Open(FamilyOf(kTemplates, L""));
    // Open has replaced the family, so the column has to be fetched again from the new table; the
    // earlier pointer came from the old one.
    length = family->GetEncapFamilyTable()->GetFamilyColumnByID(L"Length");
    EXPECT_FALSE(mapping->AddParamToColumnMapping(length, L"cat", L"p-len"));
    EXPECT_EQ(mapping->GetColumnParamRecord(L"Length"), nullptr);
    EXPECT_EQ(Count(L"//ParamToColumn"), 0);
}

// ---------------------------------------------------------------------------------------------
// Duplicates and names that look like query syntax

TEST_F(MappingTest, of_two_elements_with_one_key_the_later_is_reached_and_the_earlier_stays)
{
    // The document repeats a template name and a column name in other letter cases, and one
    // parameter Id within a template. In each pair both elements load, but only the later one can
    // be reached.
    Open(
        FamilyOf(LR"(<FamilyTemplates>
        <FamilyTemplate Name="Twin" FileName="first.tpl">
          <GeneralizedParameter Id="1" ObjectReferenceKey="kept"/>
        </FamilyTemplate>
        <FamilyTemplate Name="TWIN" FileName="second.tpl">
          <GeneralizedParameter Id="3" ObjectReferenceKey="early"><GeneralizedParameter Id="9" ObjectReferenceKey="inner"/></GeneralizedParameter>
          <GeneralizedParameter Id="3" ObjectReferenceKey="late"/>
        </FamilyTemplate>
      </FamilyTemplates>)",
                 LR"(<ParameterMap><MemberParametersMap><ColumnsToTemplate>
        <ColumnToTemplate TableColumn="Width"><TemplatesParameter><TemplateParameter TemplateName="x" ParameterId="1"/></TemplatesParameter></ColumnToTemplate>
        <ColumnToTemplate TableColumn="WIDTH"/>
      </ColumnsToTemplate></MemberParametersMap></ParameterMap>)"));

    CEncapFamilyTemplate* twin = mapping->GetFamilyTemplate(L"twin");
    ASSERT_NE(twin, nullptr);
    CString text;
    twin->GetFileName(text);
    EXPECT_EQ(text, L"second.tpl");
    // The name list keeps one entry per element, so it can be longer than the number of templates
    // that can be reached.
    EXPECT_EQ(mapping->GetTemplateNames().size(), 2u);
    mapping->GetTemplateFileName(text);  // the first name, which the later template took
    EXPECT_EQ(text, L"second.tpl");

    EXPECT_EQ(KeyOf(twin->GetParameter(3)), L"late");
    EXPECT_EQ(twin->GetParameter(9), nullptr);  // under the displaced parameter
    EXPECT_EQ(twin->GetParameter(1), nullptr);  // in the displaced template
    // The largest Id seen while loading is 9, under the displaced parameter. It still counts, so a
    // new parameter gets 10 and does not repeat an Id that is present in the document.
    EXPECT_EQ(twin->GetNextParameterId(), 10);  // every Id loaded counts
    // Deletes the element of the reachable parameter only. The earlier one stays in the document
    // with its child and does not take over the Id: the second attempt reports false.
    EXPECT_TRUE(twin->DeleteParameter(3));
    EXPECT_EQ(Count(L"//GeneralizedParameter[@ObjectReferenceKey='late']"), 0);
    EXPECT_EQ(Count(L"//GeneralizedParameter[@ObjectReferenceKey='early']/GeneralizedParameter"), 1);
    EXPECT_FALSE(twin->DeleteParameter(3));
    ASSERT_NE(twin->AddParameter(L"new", L""), nullptr);
    EXPECT_EQ(Count(L"FamilyTemplates/FamilyTemplate[@FileName='second.tpl']/GeneralizedParameter[@Id='10']"), 1);

    CEncapMemberColToTemplate* record = mapping->GetColumnTemplateRecord(L"Width");
    ASSERT_NE(record, nullptr);
    // The record belongs to the later element, WIDTH, which has no entries. The mapping x of the
    // earlier one is not merged in.
    EXPECT_TRUE(record->GetMappings().empty());
    record->AddMapping(L"Twin", 10);
    // The query compares letter case exactly, so it tells the two elements apart and shows that
    // the new entry went to the later one.
    EXPECT_EQ(Count(L"//ColumnToTemplate[@TableColumn='WIDTH']//TemplateParameter"), 1);
    EXPECT_EQ(Count(L"//ColumnToTemplate[@TableColumn='Width']//TemplateParameter[@TemplateName='x']"), 1);
    EXPECT_EQ(mapping->AddColumnTemplateRecord(L"width"), record);

    // Only the template with second.tpl goes. The first does not become reachable afterwards; its
    // element simply remains.
    EXPECT_TRUE(mapping->DeleteFamilyTemplate(L"Twin"));
    EXPECT_EQ(mapping->GetFamilyTemplate(L"Twin"), nullptr);
    EXPECT_EQ(Count(L"FamilyTemplates/FamilyTemplate[@FileName='first.tpl']"), 1);
    EXPECT_EQ(Count(L"FamilyTemplates/FamilyTemplate[@FileName='second.tpl']"), 0);
    EXPECT_TRUE(Reparses());
}

TEST_F(MappingTest, names_with_quotes_and_brackets_match_only_themselves)
{
    // Each name contains characters with a meaning in a query: quotes, brackets, an or condition,
    // a star. Built into a query unescaped, they could break it or match other elements.
    const wchar_t* const names[] = {L"a\"b']", L"x' or '1'='1", L"*", L"]"};
    Open(
        FamilyOf(LR"(<FamilyTemplates>
        <FamilyTemplate Name="a&quot;b']" FileName="quoted"/>
        <FamilyTemplate Name="x' or '1'='1" FileName="injected"/>
        <FamilyTemplate Name="*" FileName="star"/>
        <FamilyTemplate Name="]" FileName="bracket"/>
        <FamilyTemplate Name="plain" FileName="plain"/>
      </FamilyTemplates>)",
                 LR"(<ParameterMap><MemberParametersMap><ParamsToColumn>
        <ParamToColumn TableColumn="Name"><CategoryParameterRef CategoryParameter="p&quot;']"/></ParamToColumn>
        <ParamToColumn TableColumn="Width"><CategoryParameterRef CategoryParameter="p"/></ParamToColumn>
      </ParamsToColumn></MemberParametersMap></ParameterMap>)"));
    for (const wchar_t* name : names) {
        SCOPED_TRACE(ToUtf8(name));
        CEncapFamilyTemplate* found = mapping->GetFamilyTemplate(name);
        ASSERT_NE(found, nullptr);
        CString got;
        found->GetName(got);
        EXPECT_EQ(got, name);
        // The name must be recognised as present as well, otherwise a second element would be
        // added. The count of 5 below confirms that none was.
        EXPECT_EQ(mapping->AddFamilyTemplate(name), found);
    }
    // Parts of the stored names and texts that would be true as a condition must find nothing. A
    // query taking them literally as syntax could return some other template.
    for (const wchar_t* other : {L"a\"b'", L"x", L"' or '1'='1", L"a", L"plain' or 'a'='a"}) {
        EXPECT_EQ(mapping->GetFamilyTemplate(other), nullptr) << ToUtf8(other);
    }
    EXPECT_EQ(Count(L"FamilyTemplates/FamilyTemplate"), 5);

    // Letters beyond ASCII compare without case too, in the look-up and in the name list alike.
    CEncapFamilyTemplate* umlaut = mapping->AddFamilyTemplate(L"\u00dcber");
    ASSERT_NE(umlaut, nullptr);
    EXPECT_EQ(mapping->GetFamilyTemplate(L"\u00fcber"), umlaut);
    EXPECT_EQ(mapping->AddFamilyTemplate(L"\u00fcBER"), umlaut);
    EXPECT_TRUE(mapping->DeleteFamilyTemplate(L"\u00fcber"));
    // The added name is gone from the list again although it was deleted in another spelling,
    // which leaves the five from the document.
    EXPECT_EQ(mapping->GetTemplateNames().size(), 5u);

    // Column ids, template names and parameter keys with such texts are written and found as
    // they are.
    CEncapMemberColToTemplate* record = mapping->AddColumnTemplateRecord(L"c\"o']l");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(mapping->GetColumnTemplateRecord(L"c\"o'"), nullptr);
    EXPECT_EQ(mapping->AddColumnTemplateRecord(L"c\"o']l"), record);
    for (const wchar_t* name : names) record->AddMapping(name, 1);
    // The second round repeats the same four pairs and must add nothing, so the exact comparison
    // also holds for names with quotes.
    for (const wchar_t* name : names) record->AddMapping(name, 1);
    EXPECT_EQ(record->GetMappings().size(), 4u);
    // Neither call matches: the first name is longer than the stored one, and for the star only Id
    // 1 exists. A star treated as a wildcard would have removed entries here.
    record->DeleteMapping(L"x' or '1'='1' or 'a", 1);
    record->DeleteMapping(L"*", 2);
    EXPECT_EQ(record->GetMappings().size(), 4u);
    record->DeleteMapping(L"*", 1);
    record->DeleteMapping(L"a\"b']", 1);
    const std::vector<std::pair<CString, int>> left = {{L"x' or '1'='1", 1}, {L"]", 1}};
    EXPECT_EQ(record->GetMappings(), left);

    CEncapFamilyTemplate* quoted = mapping->GetFamilyTemplate(L"a\"b']");
    CEncapFamilyTemplateParameter* parameter = quoted->AddParameter(L"k\"']", L"s'\"[");
    ASSERT_NE(parameter, nullptr);
    // The same key and sub-object in capitals give the existing parameter. With the closing
    // bracket missing, the key is a different one and makes a new parameter.
    EXPECT_EQ(quoted->AddParameter(L"K\"']", L"S'\"["), parameter);
    EXPECT_NE(quoted->AddParameter(L"k\"'", L"s'\"["), parameter);

    CString column;
    ASSERT_TRUE(Access::GetCategoryParamColumn(*mapping, L"p\"']", column));
    EXPECT_EQ(column, L"Name");
    ASSERT_TRUE(Access::GetCategoryParamColumn(*mapping, L"p", column));
    EXPECT_EQ(column, L"Width");
    // On a miss this look-up returns false and leaves the output as it was, unlike
    // GetTemplateFileName, which empties it. Callers have to look at the result before using the
    // text.
    column = L"unchanged";
    EXPECT_FALSE(Access::GetCategoryParamColumn(*mapping, L"p\"'", column));
    EXPECT_FALSE(Access::GetCategoryParamColumn(*mapping, L"' or '1'='1", column));
    EXPECT_EQ(column, L"unchanged");
    EXPECT_TRUE(Reparses());
}

// ---------------------------------------------------------------------------------------------
// Documents the model was not made for

TEST_F(MappingTest, malformed_mapping_documents_load_what_is_well_formed_and_stay_editable)
{
    // One document with a name for the trace and a check that runs right after loading. After that
    // check the loop applies the same series of edits to each document.
    struct Case {
        const char* name;
        std::wstring templates;
        std::wstring parameterMap;
        std::function<void(CEncapFamilyMapping&)> check;
    };
    const Case cases[] = {
        {"record naming a missing column, template and parameter", kTemplates,
         LR"(<ParameterMap><MemberParametersMap>
           <ColumnsToTemplate><ColumnToTemplate TableColumn="Gone"><TemplatesParameter>
             <TemplateParameter TemplateName="Nope" ParameterId="3"/>
             <TemplateParameter TemplateName="Body" ParameterId="99"/>
             <TemplateParameter TemplateName="Body" ParameterId="zz"/>
           </TemplatesParameter></ColumnToTemplate></ColumnsToTemplate>
           <ParamsToColumn><ParamToColumn TableColumn="Gone"><CategoryParameterRef CategoryParameter="p-gone"/></ParamToColumn></ParamsToColumn>
         </MemberParametersMap></ParameterMap>)",
         [](CEncapFamilyMapping& m) {
             ASSERT_NE(m.GetColumnTemplateRecord(L"Gone"), nullptr);
             // An Id that is not a number, zz, reads as 0. The record keeps entries for templates
             // and parameters that do not exist, as loading does not check them against the
             // templates.
             const std::vector<std::pair<CString, int>> mappings = {{L"Nope", 3}, {L"Body", 99}, {L"Body", 0}};
             EXPECT_EQ(m.GetColumnTemplateRecord(L"Gone")->GetMappings(), mappings);
             ASSERT_NE(m.GetColumnParamRecord(L"Gone"), nullptr);
             // The record for Gone exists, but the family's look-up gives a column object, and the
             // table has no such column.
             EXPECT_EQ(m.GetFamily()->GetCategoryParamColumn(L"p-gone"), nullptr);
         }},
        {"parameters without a readable Id, with what they hold",
         LR"(<FamilyTemplates><FamilyTemplate Name="Body">
           <GeneralizedParameter ObjectReferenceKey="noid"><GeneralizedParameter Id="50"/></GeneralizedParameter>
           <GeneralizedParameter Id="7a"/><GeneralizedParameter Id="1.5"/><GeneralizedParameter Id=""/>
           <GeneralizedParameter Id=" 8"/><GeneralizedParameter Id="0x10"/><GeneralizedParameter Id="-"/>
           <GeneralizedParameter Id="+9"/>
           <GeneralizedParameter Id="2147483648"/><GeneralizedParameter Id="99999999999999999999"/>
           <GeneralizedParameter Id="2"><GeneralizedParameter Id="x"><GeneralizedParameter Id="60"/></GeneralizedParameter></GeneralizedParameter>
         </FamilyTemplate></FamilyTemplates>)",
         kParameterMap,
         [](CEncapFamilyMapping& m) {
             CEncapFamilyTemplate* body = m.GetFamilyTemplate(L"Body");
             ASSERT_NE(body, nullptr);
             // Only Id 2 is accepted. A parameter whose Id is missing, partly numeric, signed with
             // a plus, padded with a space or beyond the int range is skipped together with what
             // lies inside it.
             ASSERT_EQ(body->GetParameters().size(), 1u);
             EXPECT_TRUE(body->GetParameter(2)->GetChildren().empty());
             for (int id : {50, 7, 1, 0, 8, 9, 16, 60}) EXPECT_EQ(body->GetParameter(id), nullptr) << id;
             // The largest Id loaded is 2, so the next is 3. The 50 and 60 do not count, because
             // they sit under skipped parameters.
             EXPECT_EQ(body->GetNextParameterId(), 3);
         }},
        {"an Id of the largest int",
         LR"(<FamilyTemplates><FamilyTemplate Name="Body">
           <GeneralizedParameter Id="4" ObjectReferenceKey="four"/>
           <GeneralizedParameter Id="1"><GeneralizedParameter Id="2147483647" ObjectReferenceKey="max"/></GeneralizedParameter>
         </FamilyTemplate></FamilyTemplates>)",
         kParameterMap,
         [](CEncapFamilyMapping& m) {
             CEncapFamilyTemplate* body = m.GetFamilyTemplate(L"Body");
             ASSERT_NE(body, nullptr);
             EXPECT_EQ(KeyOf(body->GetParameter(INT_MAX)), L"max");
             EXPECT_EQ(body->GetParameter(INT_MAX)->GetId(), INT_MAX);
             EXPECT_EQ(KeyOf(body->AddParameter(L"FOUR", L"")), L"four");  // reuse still works
             // There is no Id above the largest int, so a new parameter is refused with null and
             // nothing is added. Reuse needs no new Id and goes on working.
             EXPECT_EQ(body->AddParameter(L"five", L""), nullptr);
             EXPECT_EQ(body->GetParameters().size(), 2u);
         }},
        {"an Id one below the largest int",
         LR"(<FamilyTemplates><FamilyTemplate Name="Body"><GeneralizedParameter Id="2147483646"/></FamilyTemplate></FamilyTemplates>)",
         kParameterMap,
         [](CEncapFamilyMapping& m) {
             CEncapFamilyTemplate* body = m.GetFamilyTemplate(L"Body");
             ASSERT_NE(body, nullptr);
             EXPECT_EQ(body->GetNextParameterId(), INT_MAX);
             CEncapFamilyTemplateParameter* last = body->AddParameter(L"last", L"");
             ASSERT_NE(last, nullptr);
             // The largest int itself is still handed out. Only the call after it is refused,
             // which leaves the loaded parameter and this one.
             EXPECT_EQ(last->GetId(), INT_MAX);
             EXPECT_EQ(body->AddParameter(L"beyond", L""), nullptr);
             EXPECT_EQ(body->GetParameters().size(), 2u);
         }},
        {"negative Ids",
         LR"(<FamilyTemplates><FamilyTemplate Name="Body">
           <GeneralizedParameter Id="-3" ObjectReferenceKey="neg"/>
         </FamilyTemplate></FamilyTemplates>)",
         kParameterMap,
         [](CEncapFamilyMapping& m) {
             CEncapFamilyTemplate* body = m.GetFamilyTemplate(L"Body");
             ASSERT_NE(body, nullptr);
             EXPECT_EQ(KeyOf(body->GetParameter(-3)), L"neg");
             // A negative Id can be loaded and found, but numbering of new parameters still starts
             // at 0 and not at -2.
             EXPECT_EQ(body->GetNextParameterId(), 0);
             ASSERT_NE(body->AddParameter(L"zero", L""), nullptr);
             EXPECT_EQ(body->GetNextParameterId(), 1);
         }},
        {"records outside their containers", kTemplates,
         LR"(<ParameterMap><MemberParametersMap>
           <ColumnToTemplate TableColumn="Width"/>
           <ColumnsToTemplate>
             <ParamToColumn TableColumn="Name"><CategoryParameterRef CategoryParameter="p-misplaced"/></ParamToColumn>
             <ColumnToTemplate TableColumn="Length"><TemplateParameter TemplateName="Body" ParameterId="0"/>
               <TemplatesParameter/></ColumnToTemplate>
             <Wrapper><ColumnToTemplate TableColumn="Name"/></Wrapper>
           </ColumnsToTemplate>
           <ParamsToColumn><ColumnToTemplate TableColumn="Name"/></ParamsToColumn>
           </MemberParametersMap>
           <ColumnsToTemplate><ColumnToTemplate TableColumn="Name"/></ColumnsToTemplate>
         </ParameterMap>)",
         [](CEncapFamilyMapping& m) {
             // Records are recognised only directly inside their own container under
             // MemberParametersMap. One level too high, one level too deep or in the other
             // container, they are ignored.
             EXPECT_EQ(m.GetColumnTemplateRecord(L"Width"), nullptr);
             EXPECT_EQ(m.GetColumnTemplateRecord(L"Name"), nullptr);
             EXPECT_EQ(m.GetColumnParamRecord(L"Name"), nullptr);
             ASSERT_NE(m.GetColumnTemplateRecord(L"Length"), nullptr);
             // The entry sits directly under the record and not in its TemplatesParameter, so it
             // does not count as a mapping.
             EXPECT_TRUE(m.GetColumnTemplateRecord(L"Length")->GetMappings().empty());
             CString column;
             EXPECT_FALSE(Access::GetCategoryParamColumn(m, L"p-misplaced", column));
         }},
        {"an empty ParameterMap", kTemplates, L"<ParameterMap/>",
         [](CEncapFamilyMapping& m) {
             EXPECT_TRUE(m.GetParameterMapNode().IsNode());
             EXPECT_EQ(m.GetColumnTemplateRecord(L"Width"), nullptr);
         }},
        {"neither FamilyTemplates nor ParameterMap", L"", L"",
         [](CEncapFamilyMapping& m) {
             EXPECT_FALSE(m.GetTemplatesNode().IsNode());
             EXPECT_FALSE(m.GetParameterMapNode().IsNode());
             EXPECT_TRUE(m.GetTemplateNames().empty());
         }},
        {"elements without Name or TableColumn",
         LR"(<FamilyTemplates><FamilyTemplate FileName="nameless.tpl"><GeneralizedParameter Id="40"/></FamilyTemplate>
           <FamilyTemplate Name="" FileName="empty-name.tpl"/></FamilyTemplates>)",
         LR"(<ParameterMap><MemberParametersMap>
           <ColumnsToTemplate><ColumnToTemplate><TemplatesParameter><TemplateParameter TemplateName="Body" ParameterId="0"/></TemplatesParameter></ColumnToTemplate></ColumnsToTemplate>
           <ParamsToColumn><ParamToColumn><CategoryParameterRef CategoryParameter="p-nameless"/></ParamToColumn>
             <ParamToColumn TableColumn="Name"/>
             <ParamToColumn TableColumn="Name"><CategoryParameterRef/></ParamToColumn>
             <ParamToColumn TableColumn="Name"><CategoryParameterRef CategoryParameter="p-late"/></ParamToColumn></ParamsToColumn>
         </MemberParametersMap></ParameterMap>)",
         [](CEncapFamilyMapping& m) {
             // An empty Name is a Name; only the nameless element is skipped.
             ASSERT_EQ(m.GetTemplateNames().size(), 1u);
             EXPECT_EQ(m.GetTemplateNames()[0], L"");
             CString fileName;
             m.GetTemplateFileName(fileName);
             EXPECT_EQ(fileName, L"empty-name.tpl");
             // An element without TableColumn makes no record, not even one under the empty name.
             // That differs from templates, where an empty Name attribute was loaded.
             EXPECT_EQ(m.GetColumnTemplateRecord(L""), nullptr);
             EXPECT_EQ(m.GetColumnParamRecord(L""), nullptr);
             CEncapMemberColToParam* name = m.GetColumnParamRecord(L"Name");
             ASSERT_NE(name, nullptr);
             // The first element opens the record and is held even though it is bare; the later
             // ones need a new category parameter. The reference without the attribute is
             // therefore refused and p-late accepted.
             EXPECT_EQ(name->ParamCount(), 2);  // the bare first one and p-late
             CString category;
             // The bare element that comes first does not end the search: p-late is returned, the
             // first category parameter that can be read.
             ASSERT_TRUE(Access::GetColumnCategory(m, L"Name", category));
             EXPECT_EQ(category, L"p-late");
             CString column;
             // The look-up finds the category parameter although its element forms no record. It
             // returns true with an empty column name, so success alone does not mean that a
             // column is named.
             EXPECT_TRUE(Access::GetCategoryParamColumn(m, L"p-nameless", column));
             EXPECT_EQ(column, L"");
         }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(FamilyOf(c.templates, c.parameterMap));
        // An assertion that fails inside the check leaves only that function, so the edits below
        // still run on the document.
        c.check(*mapping);

        // Edits of every kind on what was loaded, and on what is added.
        CEncapFamilyTemplate* added = mapping->AddFamilyTemplate(L"Added");
        ASSERT_NE(added, nullptr);
        CEncapFamilyTemplateParameter* parameter = added->AddParameter(L"Width", L"");
        // In the document without FamilyTemplates the template has no element and the parameter is
        // null.
        if (parameter != nullptr) parameter->SetObjectType(L"kUserParameterObject");
        if (CEncapFamilyTemplate* body = mapping->GetFamilyTemplate(L"Body")) {
            // With the default templates, Length matches LENGTH and returns parameter 0, which is
            // deleted right after. The pointer is therefore kept inside this one statement. In the
            // document with the largest Id the call gives null.
            if (CEncapFamilyTemplateParameter* p = body->AddParameter(L"Length", L"")) p->SetUnitType(L"mm");
            // Ids 0 and 2 exist in some of the documents only, so the results are not checked.
            // What counts is that a miss does no harm to the rest.
            body->DeleteParameter(0);
            body->DeleteParameter(2);
        }
        // Null when the document has no ParameterMap; the edits inside are then left out.
        if (CEncapMemberColToTemplate* record = mapping->AddColumnTemplateRecord(L"Width")) {
            record->AddMapping(L"Added", parameter != nullptr ? parameter->GetId() : 0);
            record->AddMapping(L"Body", 0);
            record->DeleteMapping(L"Body", 0);
        }
        for (const wchar_t* column : {L"Gone", L"Length", L"Name"}) {
            if (CEncapMemberColToTemplate* record = mapping->GetColumnTemplateRecord(column)) {
                record->AddMapping(L"Body", 1);
                // Clears the entry just added along with those that were loaded, including the
                // ones naming missing templates or parameters.
                record->DeleteAllMapping();
            }
        }
        // The table is the same in each document, so this column has to exist whatever the mapping
        // looks like.
        CEncapFamilyColumn* name = family->GetEncapFamilyTable()->GetFamilyColumnByID(L"Name");
        ASSERT_NE(name, nullptr);
        // Fails without a ParameterMap, which is expected for one of the documents, so the result
        // is not checked here.
        mapping->AddParamToColumnMapping(name, L"cat", L"p-new");
        for (const wchar_t* categoryParameter : {L"p-new", L"p-gone", L"p-late", L"p-name", L"p-missing", L""}) {
            // Run for category parameters that are present in some documents and missing in
            // others, and for the empty one. Only getting through the call matters, since the
            // results differ by document.
            family->GetCategoryParamColumn(categoryParameter);
        }
        if (CEncapMemberColToParam* record = mapping->GetColumnParamRecord(L"Name")) {
            // The capitals rely on removal ignoring letter case, so this takes out the p-new
            // element added above. The next call then removes whatever else the record holds.
            record->RemoveCategoryParam(L"P-NEW");
            record->RemoveNodesFromXML();
        }
        // Body is absent from some documents, so only the removal of Added, which was put in
        // above, is verified.
        mapping->DeleteFamilyTemplate(L"Body");
        mapping->DeleteFamilyTemplate(L"Added");
        EXPECT_EQ(mapping->GetFamilyTemplate(L"Added"), nullptr);
        EXPECT_TRUE(Reparses());
    }
}

}  // namespace
