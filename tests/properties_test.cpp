// Family properties: the read precedence of every getter, the places every setter writes, the
// edit-status word, the selectors, the category id and the thumbnail.
#include "family_fixture.h"

#include <string>
#include <vector>

using namespace partfam;
using namespace partfam::familytest;

namespace {

// Stands for a missing attribute or constant, so that a test can tell it from one that is present
// with empty text, which reads as L"".
const wchar_t* const kAbsent = L"<absent>";

// These texts are the CategoryParameter values under which the family document files the constant
// of each property. Constant puts them into a test document and ConstantIn looks them up there, so
// one wrong digit makes a read test fall through to the next place and a write test see kAbsent.
const wchar_t* const kDisplayNameGuid = L"05415f3d-3907-474b-a020-eb9d644f4cf3";
const wchar_t* const kDescriptionGuid = L"13903e3d-64b1-4950-80da-f627842ea37f";
const wchar_t* const kStandardGuid = L"0c0a119c-1e12-4c84-803f-101930972f5e";
const wchar_t* const kStandardsOrgGuid = L"8f5914e1-4693-403f-8ab5-d37768198c9d";
const wchar_t* const kManufacturerGuid = L"cd6c7a72-a28a-4e50-99a9-2c7f4e13e5ad";
const wchar_t* const kStandardRevisionGuid = L"91d5a463-65c2-4fde-b823-3b7fea5e8e17";
const wchar_t* const kFamilyRevisionGuid = L"914462f6-6e19-4b14-ba84-155b9680b1d0";
const wchar_t* const kFolderNameGuid = L"3f06958e-8713-4116-9be7-ed6184ecc97b";
const wchar_t* const kInternalNameGuid = L"cf1d0246-76d9-4b4a-8305-fa0409afb5c1";

// Builds one ParamTemplateValue entry for the constants argument of FamilyXml. Both texts are
// pasted in as they are, so a value holding a quote, an ampersand or an angle bracket must be
// passed already escaped.
std::wstring Constant(const wchar_t* categoryParameter, const wchar_t* value)
{
    // The first literal has to become a std::wstring, because two wide character pointers cannot
    // be added.
    return std::wstring(L"<ParamTemplateValue ConstantValue=\"") + value +
           L"\"><CategoryParameterRef CategoryParameter=\"" + categoryParameter + L"\"/></ParamTemplateValue>";
}

// A family with the root attributes, the constants (null: the family has no place for
// constants) and further root children given, and a table of one member.
std::wstring FamilyXml(const std::wstring& attributes, const wchar_t* constants = L"",
                       const std::wstring& children = L"")
{
    // The attributes go in unescaped and the children come before the parameter map. Empty
    // attributes leave "<Family >", which is still well formed.
    std::wstring xml = L"<Family " + attributes + L">" + children;
    // Null and empty differ here: null leaves out the whole ParameterMap, while the empty text
    // still writes an empty ParamsToTemplate to which a setter can add a constant.
    if (constants != nullptr) {
        xml += std::wstring(L"<ParameterMap><FamilyParametersMap><ParamsToTemplate>") + constants +
               L"</ParamsToTemplate></FamilyParametersMap></ParameterMap>";
    }
    // The one member r1 starts with the revision "rev-1". The selector test at the end compares
    // against that text to see whether a change renewed the member.
    return xml +
           L"<FamilyTable><Columns><Column ColumnId=\"MEMBER_REVISION\" ValueType=\"string\" Hidden=\"true\"/>"
           L"</Columns><Rows><Row RowId=\"r1\"><Cell ColumnId=\"MEMBER_REVISION\">rev-1</Cell></Row></Rows>"
           L"</FamilyTable></Family>";
}

// One strings document for the language. Without children it has a root but no DisplayName or
// Description, which is a different case from having no strings document at all.
CString Strings(const wchar_t* language, const std::wstring& children = L"")
{
    return CString(std::wstring(L"<FamilyStrings xml:lang=\"") + language + L"\">" + children + L"</FamilyStrings>");
}

// The position of a document in the vector is the index that StringsElements takes later. The
// caller owns the family returned.
std::unique_ptr<CEncapFamily> Open(const std::wstring& familyXml, const std::vector<CString>& strings = {})
{
    return OpenFamily(familyXml.c_str(), strings);
}

// Reads the attribute straight from the document instead of through a getter, so a test of a
// setter does not depend on the getter's order of places.
std::wstring RootAttribute(CEncapFamily& family, const wchar_t* name)
{
    CString value;
    return family.GetFamilyXML().GetRootNode().GetProperty(name, value) ? value.str() : kAbsent;
}

// The family document's "ConstantValue" of the category parameter; kAbsent without one.
std::wstring ConstantIn(CEncapFamily& family, const wchar_t* categoryParameter)
{
    XMLNode constant;
    CString value;
    // The parameter is bound to $name and not pasted into the path. The attribute is read only
    // after the node was found, and a ParamTemplateValue without ConstantValue counts as absent
    // just like a missing one.
    if (!family.GetFamilyXML().GetRootNode().GetChildNode(
            L"ParameterMap/FamilyParametersMap/ParamsToTemplate/ParamTemplateValue"
            L"[CategoryParameterRef/@CategoryParameter=$name]",
            {{L"name", categoryParameter}}, constant) ||
        !constant.GetProperty(L"ConstantValue", value)) {
        return kAbsent;
    }
    return value.str();
}

// The texts of the strings document's root children of that name, in document order.
std::vector<std::wstring> StringsElements(const CEncapFamily& family, int index, const wchar_t* name)
{
    XMLParser strings;
    EXPECT_TRUE(family.GetStringsFamilyXML(index, strings));
    // One entry per element, even an empty one, since the result of GetNodeText is not looked at
    // and text starts out empty. A vector holding L"" therefore means one empty element, and an
    // empty vector means no element.
    std::vector<std::wstring> texts;
    strings.GetRootNode().ForEachChild(name, [&](const XMLNode& element) {
        CString text;
        element.GetNodeText(text);
        texts.push_back(text.str());
        return true;
    });
    return texts;
}

// Reads through the selector, which must report success. The start text "unchanged" comes back if
// the selector returns true without writing its output, so even a comparison with the empty text
// fails then.
std::wstring Property(const CEncapFamily& family, FamilyPropType type)
{
    CString out(L"unchanged");
    EXPECT_TRUE(family.GetFamilyProperty(type, out)) << type;
    return out.str();
}

// ---------------------------------------------------------------------------------------------
// Reading

TEST(properties_test, display_name_is_the_first_text_of_strings_element_constant_and_root_attribute)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* stringsChildren;  // null: no strings document
        const wchar_t* constants;        // null: no place for constants
        const wchar_t* rootAttribute;
        const wchar_t* expected;
    };
    // Case holds plain pointers, so these strings must be named variables that outlive the table;
    // c_str() of a temporary would dangle once the table is built.
    const std::wstring constantM8 = Constant(kDisplayNameGuid, L"M8 constant");
    const std::wstring constantEmpty = Constant(kDisplayNameGuid, L"");
    // An empty place counts as missing for the display name, and the search goes on. With an empty
    // element, an empty constant and the root attribute "Bolt", the result is "Bolt". Only the
    // first DisplayName element is looked at: the text "second" is skipped in favour of the root
    // attribute.
    const Case cases[] = {
        {L"element wins", L"<DisplayName>M8 strings</DisplayName>", constantM8.c_str(), L"DisplayName=\"root\"",
         L"M8 strings"},
        {L"empty element, then constant", L"<DisplayName/>", constantM8.c_str(), L"DisplayName=\"root\"",
         L"M8 constant"},
        {L"no element, then constant", L"", constantM8.c_str(), L"DisplayName=\"root\"", L"M8 constant"},
        {L"empty element, empty constant", L"<DisplayName/>", constantEmpty.c_str(), L"DisplayName=\"Bolt\"", L"Bolt"},
        {L"empty element, no constant", L"<DisplayName></DisplayName>", nullptr, L"DisplayName=\"Bolt\"", L"Bolt"},
        {L"no strings document", nullptr, constantM8.c_str(), L"DisplayName=\"root\"", L"M8 constant"},
        {L"nothing anywhere", L"<DisplayName/>", L"", L"", L""},
        {L"the first element only", L"<DisplayName/><DisplayName>second</DisplayName>", L"", L"DisplayName=\"root\"",
         L"root"},
    };
    for (const Case& c : cases) {
        std::vector<CString> strings;
        // Null passes no strings document, whereas the empty text passes a document that lacks the
        // element.
        if (c.stringsChildren != nullptr) strings.push_back(Strings(L"en-US", c.stringsChildren));
        auto family = Open(FamilyXml(c.rootAttribute, c.constants), strings);
        // The getter must overwrite this text even where no place has a value, as the case
        // "nothing anywhere" expects the empty text and not "unchanged".
        CString out(L"unchanged");
        family->GetDisplayName(out);
        EXPECT_EQ(out, c.expected) << ToUtf8(c.name);
    }
}

// Unlike the display name, the description stops at the first place that exists, whatever its
// text. With an empty Description element and the constant "from constant" the result is empty,
// and the root attribute "Nut" is reached only when both the element and the constant are missing.
TEST(properties_test, description_is_taken_from_the_first_place_present_even_when_empty)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* stringsChildren;
        const wchar_t* constants;
        const wchar_t* expected;
    };
    const std::wstring constantNut = Constant(kDescriptionGuid, L"from constant");
    const std::wstring constantEmpty = Constant(kDescriptionGuid, L"");
    const Case cases[] = {
        {L"element with text", L"<Description>from strings</Description>", constantNut.c_str(), L"from strings"},
        {L"empty element hides the rest", L"<Description/>", constantNut.c_str(), L""},
        {L"no element, constant", L"<DisplayName>x</DisplayName>", constantNut.c_str(), L"from constant"},
        {L"no element, empty constant hides the root", L"", constantEmpty.c_str(), L""},
        {L"no element, no constant", L"", L"", L"Nut"},
        {L"no place for constants", L"", nullptr, L"Nut"},
    };
    for (const Case& c : cases) {
        // Every case has the root attribute "Nut", so an empty result shows that an earlier, empty
        // place hid it.
        auto family = Open(FamilyXml(L"Description=\"Nut\"", c.constants), {Strings(L"en-US", c.stringsChildren)});
        CString out(L"unchanged");
        family->GetDescription(out);
        EXPECT_EQ(out, c.expected) << ToUtf8(c.name);
    }
}

TEST(properties_test, display_name_and_description_come_from_the_actual_language)
{
    // The family has no constants and no root attributes, so the texts can only come from a
    // strings document. Both languages are supplied with different texts, and the German one,
    // given first, is the one read.
    const std::wstring family = FamilyXml(L"", L"");
    auto german =
        Open(family, {Strings(L"de-DE", L"<DisplayName>Mutter</DisplayName><Description>Sechskant</Description>"),
                      Strings(L"en-US", L"<DisplayName>Nut</DisplayName><Description>Hexagon</Description>")});
    EXPECT_EQ(Property(*german, FamilyPropDisplayName), L"Mutter");
    EXPECT_EQ(Property(*german, FamilyPropDescription), L"Sechskant");
}

TEST(properties_test, a_localized_constant_is_read_in_the_actual_language)
{
    // ValueLocalized="true" on the category parameter sends the read to the ConstantValues of the
    // strings document and not to the ParamsToTemplate of the family document.
    const std::wstring categories = std::wstring(
                                        L"<Categories><Category InternalName=\"c\" Hidden=\"false\">"
                                        L"<CategoryParameter InternalName=\"") +
                                    kStandardGuid + L"\" ValueLocalized=\"true\"/></Category></Categories>";
    const std::wstring constantValues = std::wstring(L"<ConstantValues><ConstantValue CategoryParameter=\"") +
                                        kStandardGuid + L"\">DIN</ConstantValue></ConstantValues>";
    // Null constants leave the family document without a place for the value, so "DIN" can have
    // come only from the German strings document.
    auto family = Open(FamilyXml(L"", nullptr, categories), {Strings(L"de-DE", constantValues)});
    EXPECT_EQ(Property(*family, FamilyPropStandard), L"DIN");
}

TEST(properties_test, constant_properties_read_their_constant_and_never_their_root_attribute)
{
    struct Case {
        FamilyPropType type;
        const wchar_t* guid;
        const wchar_t* attribute;  // written by the setter, never read
    };
    const Case cases[] = {
        {FamilyPropStandard, kStandardGuid, L"Standard"},
        {FamilyPropStandardsOrg, kStandardsOrgGuid, L"StandardsOrg"},
        {FamilyPropManufacturer, kManufacturerGuid, L"Manufacturer"},
        {FamilyPropStandardRevision, kStandardRevisionGuid, L"StandardRevision"},
        {FamilyPropFamilyRevision, kFamilyRevisionGuid, L"FamilyRevision"},
        {FamilyPropFolderName, kFolderNameGuid, L"FolderName"},
    };
    for (const Case& c : cases) {
        // Both families below carry the attribute with the text "root". A getter that fell back to
        // it would return "root" in place of the empty text expected from the second family.
        const std::wstring attribute = std::wstring(c.attribute) + L"=\"root\"";
        auto withConstant = Open(FamilyXml(attribute, Constant(c.guid, L"constant").c_str()));
        EXPECT_EQ(Property(*withConstant, c.type), L"constant") << c.type;
        // The constant present here belongs to another parameter. This shows that the look-up goes
        // by the parameter and does not take whichever constant it meets.
        auto withoutConstant = Open(FamilyXml(attribute, Constant(kDisplayNameGuid, L"other").c_str()));
        EXPECT_EQ(Property(*withoutConstant, c.type), L"") << c.type;
    }
}

TEST(properties_test, root_attribute_properties_read_their_attribute_or_nothing)
{
    using Getter = void (CEncapFamily::*)(CString&) const;
    // The getters are called through member pointers, as each has the same signature and differs
    // only in the attribute it reads.
    struct Case {
        Getter getter;
        const wchar_t* attribute;
    };
    const Case cases[] = {
        {&CEncapFamily::GetRevisionID, L"RevisionId"},
        {&CEncapFamily::GetInternalName, L"InternalName"},
        {&CEncapFamily::GetLibInterName, L"Library"},
        {&CEncapFamily::GetCopyFrom, L"FromSource"},
        {&CEncapFamily::GetHealthStatus, L"HealthStatus"},
        {&CEncapFamily::GetEditStatus, L"EditStatus"},
        {&CEncapFamily::GetSourceMoniker, L"SourceMoniker"},
        {&CEncapFamily::GetParenLibName, L"ParentLibraryName"},
        {&CEncapFamily::GetParentFamilyName, L"ParentFamilyName"},
    };
    // The internal name's constant is written, never read.
    const std::wstring constants = Constant(kInternalNameGuid, L"constant");
    for (const Case& c : cases) {
        // The attribute text contains an apostrophe and an escaped double quote, so the getter has
        // to return the decoded text a'b"c and not the raw entity.
        auto present = Open(FamilyXml(std::wstring(c.attribute) + L"=\"a'b&quot;c\"", constants.c_str()));
        CString out(L"unchanged");
        (present.get()->*c.getter)(out);
        EXPECT_EQ(out, L"a'b\"c") << ToUtf8(c.attribute);
        // out still holds the text of the previous call, so this part passes only if a getter
        // clears its output when the attribute is missing. For InternalName it also shows that the
        // constant, which is present here, does not step in.
        auto absent = Open(FamilyXml(L"", constants.c_str()));
        (absent.get()->*c.getter)(out);
        EXPECT_EQ(out, L"") << ToUtf8(c.attribute);
    }
}

// The Hidden test applies to the top level only. In the nested case H is skipped as hidden and A
// is taken; A's first Category child is B, entered although it is hidden, and B's first child is
// C. C has no subcategories, so the id is "C", and the visible X is passed over because it is not
// the first child.
TEST(properties_test, category_id_follows_the_first_visible_category_to_its_deepest_first_subcategory)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* categories;
        const wchar_t* expected;
    };
    // A top-level category counts as visible only if Hidden is exactly "false": a missing
    // attribute, "False" and "0" all leave it out. The walk does not back up either, so a deepest
    // category without an InternalName gives the empty text and not its parent's name "A".
    const Case cases[] = {
        {L"hidden only", L"<Categories><Category InternalName=\"A\" Hidden=\"true\"/></Categories>", L""},
        {L"no categories", L"", L""},
        {L"without Hidden or not exactly false",
         L"<Categories><Category InternalName=\"A\"/><Category InternalName=\"B\" Hidden=\"False\"/>"
         L"<Category InternalName=\"C\" Hidden=\"0\"/></Categories>",
         L""},
        {L"nested, first child at each level whatever it hides",
         L"<Categories><Category InternalName=\"H\" Hidden=\"true\"/>"
         L"<Category InternalName=\"A\" Hidden=\"false\"><CategoryParameter InternalName=\"p\"/>"
         L"<Category InternalName=\"B\" Hidden=\"true\"><Category InternalName=\"C\"/></Category>"
         L"<Category InternalName=\"X\" Hidden=\"false\"/></Category></Categories>",
         L"C"},
        {L"the first of several visible",
         L"<Categories><Category InternalName=\"A\" Hidden=\"false\"/><Category InternalName=\"B\" Hidden=\"false\"/>"
         L"</Categories>",
         L"A"},
        {L"in a later Categories element",
         L"<Categories/><Categories><Category InternalName=\"Z\" Hidden=\"false\"/></Categories>", L"Z"},
        {L"reached category without an internal name",
         L"<Categories><Category InternalName=\"A\" Hidden=\"false\"><Category/></Category></Categories>", L""},
    };
    for (const Case& c : cases) {
        // The empty constants argument only keeps the parameter map in place; the categories go in
        // as further root children.
        auto family = Open(FamilyXml(L"", L"", c.categories));
        CString out(L"unchanged");
        family->GetCategoryID(out);
        EXPECT_EQ(out, c.expected) << ToUtf8(c.name);
    }
}

TEST(properties_test, template_file_name_is_the_first_templates)
{
    auto family = Open(FamilyXml(L"", L"",
                                 L"<FamilyTemplates><FamilyTemplate Name=\"T1\" FileName=\"one.tpl\"/>"
                                 L"<FamilyTemplate Name=\"T2\" FileName=\"two.tpl\"/></FamilyTemplates>"));
    CString out;
    family->GetTemplateFileName(out);
    EXPECT_EQ(out, L"one.tpl");
    // out holds "one.tpl" from the first family, so the getter has to clear it when there is no
    // template.
    auto none = Open(FamilyXml(L""));
    none->GetTemplateFileName(out);
    EXPECT_EQ(out, L"");
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(properties_test, display_name_and_description_are_written_to_every_place)
{
    struct Case {
        FamilyPropType type;
        void (CEncapFamily::*setter)(const wchar_t*);
        const wchar_t* name;  // root attribute and strings element
        const wchar_t* guid;
    };
    // The same name serves as root attribute and as strings element, while the guid finds the
    // constant. One call of the setter has to reach all three.
    const Case cases[] = {
        {FamilyPropDisplayName, &CEncapFamily::SetDisplayName, L"DisplayName", kDisplayNameGuid},
        {FamilyPropDescription, &CEncapFamily::SetDescription, L"Description", kDescriptionGuid},
    };
    for (const Case& c : cases) {
        // Two languages, one with an unrelated child and one with no children. The setter must
        // write the element into both documents, not just into the one that is read.
        auto family = Open(FamilyXml(L""), {Strings(L"en-US", L"<Other/>"), Strings(L"de-DE")});
        (family.get()->*c.setter)(L"M8");
        EXPECT_EQ(RootAttribute(*family, c.name), L"M8");
        EXPECT_EQ(ConstantIn(*family, c.guid), L"M8");
        EXPECT_EQ(StringsElements(*family, 0, c.name), std::vector<std::wstring>{L"M8"});
        EXPECT_EQ(StringsElements(*family, 1, c.name), std::vector<std::wstring>{L"M8"});

        // Again: the element is replaced, not added; the empty text leaves it empty.
        (family.get()->*c.setter)(L"M10");
        EXPECT_EQ(StringsElements(*family, 1, c.name), std::vector<std::wstring>{L"M10"});
        (family.get()->*c.setter)(nullptr);
        // Null is taken as the empty text: one empty element stays in the document instead of
        // being removed.
        EXPECT_EQ(StringsElements(*family, 0, c.name), std::vector<std::wstring>{L""});
        EXPECT_EQ(RootAttribute(*family, c.name), L"");
        // For the display name this also shows that the constant was emptied. An empty element
        // lets the read go on to the constant, so a leftover "M10" there would come back here.
        EXPECT_EQ(Property(*family, c.type), L"");
    }
}

TEST(properties_test, a_new_strings_element_without_text_is_empty)
{
    // The strings document starts without a Description, so the setter has to create the element
    // even though the text it is given is empty.
    auto family = Open(FamilyXml(L""), {Strings(L"en-US")});
    family->SetDescription(L"");
    EXPECT_EQ(StringsElements(*family, 0, L"Description"), std::vector<std::wstring>{L""});
    // Present, so it now hides the root attribute.
    family->GetFamilyXML().GetRootNode().SetProperty(L"Description", L"Washer");
    EXPECT_EQ(Property(*family, FamilyPropDescription), L"");
}

// For each property the constant is the place the getter reads, so the value must arrive there.
// The root attribute is a further copy for the four properties that name one.
TEST(properties_test, constant_properties_are_written_to_their_constant_and_some_to_the_root)
{
    struct Case {
        FamilyPropType type;
        const wchar_t* guid;
        const wchar_t* attribute;  // null: none written
    };
    const Case cases[] = {
        {FamilyPropStandard, kStandardGuid, L"Standard"},
        {FamilyPropStandardsOrg, kStandardsOrgGuid, L"StandardsOrg"},
        {FamilyPropManufacturer, kManufacturerGuid, L"Manufacturer"},
        {FamilyPropFolderName, kFolderNameGuid, L"FolderName"},
        {FamilyPropStandardRevision, kStandardRevisionGuid, nullptr},
        {FamilyPropFamilyRevision, kFamilyRevisionGuid, nullptr},
    };
    for (const Case& c : cases) {
        // The constant exists beforehand with the text "old", so this loop covers replacing a
        // value; adding a missing constant is checked after the loop.
        auto family = Open(FamilyXml(L"", Constant(c.guid, L"old").c_str()));
        EXPECT_TRUE(family->SetFamilyProperty(c.type, L"ISO 4032")) << c.type;
        EXPECT_EQ(ConstantIn(*family, c.guid), L"ISO 4032") << c.type;
        EXPECT_EQ(Property(*family, c.type), L"ISO 4032") << c.type;
        if (c.attribute != nullptr) {
            EXPECT_EQ(RootAttribute(*family, c.attribute), L"ISO 4032") << c.type;
        }
    }
    // A constant that was not there yet is added.
    auto family = Open(FamilyXml(L""));
    // The parameter map is there but empty, so the setter has to make the ParamTemplateValue
    // together with its reference to the category parameter.
    family->SetManufacturer(L"Acme");
    EXPECT_EQ(ConstantIn(*family, kManufacturerGuid), L"Acme");
}

TEST(properties_test, without_a_place_for_constants_the_selector_reports_that_the_value_was_not_kept)
{
    // Null constants: the family has no ParameterMap, so a property that is read from a constant
    // has nowhere to keep its value.
    auto family = Open(FamilyXml(L"", nullptr));
    // The setter still writes the root attribute, but the getter for this property looks only at
    // the constant, so the read after it gives the empty text.
    family->SetStandard(L"ISO 4032");
    EXPECT_EQ(RootAttribute(*family, L"Standard"), L"ISO 4032");
    EXPECT_EQ(Property(*family, FamilyPropStandard), L"");

    // The getter could not read it back: the selector says so instead of reporting success.
    EXPECT_FALSE(family->SetFamilyProperty(FamilyPropStandard, L"ISO 4033"));
    // False does not mean that nothing changed: the root attribute has moved from "ISO 4032" to
    // "ISO 4033" although the selector reported failure.
    EXPECT_EQ(RootAttribute(*family, L"Standard"), L"ISO 4033");
    // The family revision has neither a constant nor a root attribute to go to here.
    EXPECT_FALSE(family->SetFamilyProperty(FamilyPropFamilyRevision, L"2"));
    // Setting the empty text reads back as set.
    EXPECT_TRUE(family->SetFamilyProperty(FamilyPropStandardRevision, L""));
    // Properties of the root attribute are always kept.
    EXPECT_TRUE(family->SetFamilyProperty(FamilyPropDisplayName, L"Nut"));
    // With no strings document and no constant, the read order of the display name ends at the
    // root attribute, which is why this value survives.
    EXPECT_EQ(Property(*family, FamilyPropDisplayName), L"Nut");
}

TEST(properties_test, root_attribute_setters_create_or_replace_their_attribute)
{
    using Setter = void (CEncapFamily::*)(const wchar_t*);
    struct Case {
        Setter setter;
        const wchar_t* attribute;
    };
    const Case cases[] = {
        {&CEncapFamily::SetRevisionID, L"RevisionId"},
        {&CEncapFamily::SetCopyFrom, L"FromSource"},
        {&CEncapFamily::SetHealthStatus, L"HealthStatus"},
    };
    for (const Case& c : cases) {
        // The attribute is there with the text "old", which covers replacing; the family named
        // fresh below covers creating it.
        auto family = Open(FamilyXml(std::wstring(c.attribute) + L"=\"old\""));
        (family.get()->*c.setter)(L"new");
        EXPECT_EQ(RootAttribute(*family, c.attribute), L"new");
        auto fresh = Open(FamilyXml(L""));
        // The empty text is an attribute too: an empty "FromSource" still marks a copy.
        (fresh.get()->*c.setter)(L"");
        // RootAttribute would return kAbsent if the setter had skipped the empty text, so this
        // tells an empty attribute from none.
        EXPECT_EQ(RootAttribute(*fresh, c.attribute), L"");
    }
    auto family = Open(FamilyXml(L""));
    // Checked in the document as well as through the selector, so that the setter and the getter
    // are seen to use the same attribute.
    family->SetLibInterName(CString(L"lib-1"));
    EXPECT_EQ(RootAttribute(*family, L"Library"), L"lib-1");
    EXPECT_EQ(Property(*family, FamilyPropLibrary), L"lib-1");
}

// Setting the internal name has a side effect on the categories: the hidden ones are removed,
// together with the constants of their parameters. The hidden category whose internal name starts
// with 23b78d0f is the exception and stays.
TEST(properties_test, internal_name_is_written_and_hidden_categories_go)
{
    const std::wstring categories =
        L"<Categories><Category InternalName=\"visible\" Hidden=\"false\"/>"
        L"<Category InternalName=\"gone\" Hidden=\"true\"><CategoryParameter InternalName=\"p\"/></Category>"
        L"<Category InternalName=\"23b78d0f-2648-40c6-8793-ca6db495c9e8\" Hidden=\"true\"/></Categories>";
    // The constant for p is tied to the hidden category "gone" through its CategoryParameter, so
    // it must disappear with that category.
    auto family = Open(FamilyXml(L"InternalName=\"old\"", Constant(L"p", L"5").c_str(), categories));
    family->SetInternalName(L"fam-1");
    EXPECT_EQ(RootAttribute(*family, L"InternalName"), L"fam-1");
    EXPECT_EQ(ConstantIn(*family, kInternalNameGuid), L"fam-1");
    EXPECT_EQ(Property(*family, FamilyPropInternalName), L"fam-1");

    XMLNodeArray left;
    family->GetFamilyXML().GetRootNode().SelectChildNodes(L"Categories/Category", left);
    CStringArray names;
    for (const XMLNode& category : left) {
        CString name;
        category.GetProperty(L"InternalName", name);
        names.Add(name);
    }
    // Has to be a fatal check, because the next lines index the array. Of the three categories the
    // visible one and the exempt hidden one remain, in their old order.
    ASSERT_EQ(names.GetSize(), 2);
    EXPECT_EQ(names[0], L"visible");
    EXPECT_EQ(names[1], L"23b78d0f-2648-40c6-8793-ca6db495c9e8");
    // The constant was "5" before the call; its parameter was declared in the removed category.
    EXPECT_EQ(ConstantIn(*family, L"p"), kAbsent);
}

// ---------------------------------------------------------------------------------------------
// Edit status and thumbnail

TEST(properties_test, edit_status_ors_the_bits_into_the_hexadecimal_word)
{
    // The stored text is parsed as hexadecimal, the bits are ORed in and the result is written
    // back in upper case without prefix or leading zeros. "A" with 4 is 1010 | 0100 = 1110, hence
    // "E".
    struct Case {
        const wchar_t* before;  // null: absent
        unsigned long bits;
        const wchar_t* after;
    };
    // Leading white space and a 0x or 0X prefix are accepted, and parsing stops at the first
    // character that is no hex digit: "12g4" gives 12. Text without usable digits counts as zero,
    // so "xyz", "0x" and "-1" leave just the new bits. For " \t0x1f" and 0x20 the sum is 1F | 20 =
    // 3F.
    const Case cases[] = {
        {L"A", 4, L"E"},
        {nullptr, 4, L"4"},
        {L"00ff", 0, L"FF"},
        {L"xyz", 4, L"4"},
        {L"", 0, L"0"},
        {L" \t0x1f", 0x20, L"3F"},
        {L"0X10", 1, L"11"},
        {L"0x", 2, L"2"},
        {L"12g4", 0, L"12"},
        {L"-1", 2, L"2"},
        {L"80000000", 1, L"80000001"},
        // A word beyond 32 bits reads as the largest word, as the C conversion gives it.
        {L"123456789", 0, L"FFFFFFFF"},
        // Bits beyond the 32-bit word are not kept.
        {L"1", 0xF0000000ul, L"F0000001"},
    };
    for (const Case& c : cases) {
        // Null leaves the attribute out, while the empty text writes EditStatus="". Both start
        // from zero, but they are separate cases.
        const std::wstring attributes = c.before != nullptr ? std::wstring(L"EditStatus=\"") + c.before + L"\"" : L"";
        auto family = Open(FamilyXml(attributes));
        family->UpdateEditStatus(c.bits);
        CString status;
        family->GetEditStatus(status);
        EXPECT_EQ(status, c.after) << (c.before != nullptr ? ToUtf8(c.before) : "<absent>") << " | " << c.bits;
    }
    // unsigned long has 32 bits on some platforms and 64 on others, and a bit above the word can
    // be passed only on the latter.
    if (sizeof(unsigned long) > 4) {
        auto family = Open(FamilyXml(L"EditStatus=\"2\""));
        // Shifted by 16 twice, because a single shift by 32 is undefined where the type has 32
        // bits and this line is compiled there too. Bit 32 is dropped and bit 0 is kept, so 2 | 1
        // gives "3".
        family->UpdateEditStatus((1ul << 16 << 16) | 1ul);
        EXPECT_EQ(RootAttribute(*family, L"EditStatus"), L"3");
    }
}

TEST(properties_test, thumbnail_path_is_kept_in_one_file_element_and_marks_the_edit_status)
{
    // The status starts at 6, so the lowest bit is clear. Setting the thumbnail has to add that
    // bit and keep the others: 6 | 1 = 7.
    auto family = Open(FamilyXml(L"EditStatus=\"6\""));
    CString path(L"unchanged");
    family->GetThumbnailPath(path);
    EXPECT_EQ(path, L"");

    EXPECT_TRUE(family->SetFamilyProperty(FamilyPropThumbnailPath, L"C:\\parts\\nut.bmp"));
    EXPECT_EQ(Property(*family, FamilyPropThumbnailPath), L"C:\\parts\\nut.bmp");
    EXPECT_EQ(RootAttribute(*family, L"EditStatus"), L"7");

    family->SetThumbnailPath(L"nut2.bmp");
    XMLNodeArray files;
    family->GetFamilyXML().GetRootNode().SelectChildNodes(L"Thumbnail/File", files);
    // The second path has replaced the first one in the same File element. The check is fatal
    // because files[0] is used next.
    ASSERT_EQ(files.GetSize(), 1);
    CString stored;
    files[0].GetProperty(L"FullFileName", stored);
    EXPECT_EQ(stored, L"nut2.bmp");
}

TEST(properties_test, thumbnail_path_is_read_from_the_first_file_of_any_thumbnail)
{
    struct Case {
        const wchar_t* children;
        const wchar_t* expected;
    };
    // A Thumbnail without a File is passed over, so "second.bmp" is found in the next one. Once a
    // File is reached the search ends, even if it has no FullFileName, and "later.bmp" is not
    // used. The attribute counts only on File, not on Thumbnail itself.
    const Case cases[] = {
        {L"<Thumbnail/><Thumbnail><File FullFileName=\"second.bmp\"/></Thumbnail>", L"second.bmp"},
        {L"<Thumbnail><File/><File FullFileName=\"later.bmp\"/></Thumbnail>", L""},
        {L"<Thumbnail FullFileName=\"wrong.bmp\"/>", L""},
    };
    for (const Case& c : cases) {
        auto family = Open(FamilyXml(L"", L"", c.children));
        EXPECT_EQ(Property(*family, FamilyPropThumbnailPath), c.expected) << ToUtf8(c.children);
    }
    // Written where it is read.
    auto family = Open(FamilyXml(L"", L"", cases[0].children));
    // The family already has a File with "second.bmp" in its second Thumbnail. A new File added
    // after that one would leave the old path as the one read.
    family->SetThumbnailPath(L"new.bmp");
    EXPECT_EQ(Property(*family, FamilyPropThumbnailPath), L"new.bmp");
}

// ---------------------------------------------------------------------------------------------
// Selectors and the empty family

TEST(properties_test, selectors_refuse_the_types_they_do_not_handle)
{
    // The attributes are filled in so that a refusal cannot be mistaken for a value that happens
    // to be missing.
    auto family = Open(FamilyXml(L"InternalName=\"n\" Library=\"l\" SourceMoniker=\"s\""), {Strings(L"en-US")});
    // A copy of the whole document text, compared after the refused writes to show that they left
    // no trace anywhere in it.
    const std::wstring before = FamilyXmlOf(*family);
    // Plain numbers are cast to the enumeration so that values no selector handles can be passed
    // too. The two lists differ: 9 and 10 are tried for setting only, and 14 for reading only.
    for (int type : {12, 13, 14, 15, 16, 17, -1}) {
        CString out(L"unchanged");
        EXPECT_FALSE(family->GetFamilyProperty(static_cast<FamilyPropType>(type), out)) << type;
        // A refused read leaves the caller's output alone, unlike a handled property without a
        // value, which is set to the empty text.
        EXPECT_EQ(out, L"unchanged") << type;
    }
    for (int type : {9, 10, 12, 13, 15, 16, 17, -1}) {
        EXPECT_FALSE(family->SetFamilyProperty(static_cast<FamilyPropType>(type), L"x")) << type;
    }
    EXPECT_EQ(FamilyXmlOf(*family), before);
    EXPECT_EQ(StringsElements(*family, 0, L"DisplayName"), std::vector<std::wstring>{});
}

TEST(properties_test, selectors_reach_every_getter_and_setter)
{
    auto family = Open(FamilyXml(L"InternalName=\"fam\" Library=\"lib\""), {Strings(L"en-US")});
    const FamilyPropType settable[] = {
        FamilyPropDisplayName,  FamilyPropDescription,      FamilyPropStandard,       FamilyPropStandardsOrg,
        FamilyPropManufacturer, FamilyPropStandardRevision, FamilyPropFamilyRevision, FamilyPropFolderName,
        FamilyPropRevisionId,   FamilyPropThumbnailPath,
    };
    // All properties are set before any is read back, and each value carries its own type number.
    // A setter that wrote into the place of another property would spoil that one's value and show
    // up in the second loop.
    for (FamilyPropType type : settable) {
        const std::wstring value = L"value " + std::to_wstring(type);
        EXPECT_TRUE(family->SetFamilyProperty(type, value.c_str())) << type;
    }
    for (FamilyPropType type : settable) EXPECT_EQ(Property(*family, type), L"value " + std::to_wstring(type)) << type;
    // These two are not in the list above, so their values come from the attributes the family was
    // opened with.
    EXPECT_EQ(Property(*family, FamilyPropInternalName), L"fam");
    EXPECT_EQ(Property(*family, FamilyPropLibrary), L"lib");

    // Neither the revision id, the family revision nor the thumbnail renews member revisions.
    auto unbumped = Open(FamilyXml(L""));
    // One family serves for all three, since a renewal by any of them would show in the single
    // check of r1 after the loop.
    for (FamilyPropType type : {FamilyPropFamilyRevision, FamilyPropRevisionId, FamilyPropThumbnailPath}) {
        EXPECT_TRUE(unbumped->SetFamilyProperty(type, L"x")) << type;
    }
    EXPECT_EQ(CellText(*unbumped->GetEncapFamilyTable()->GetFamilyRowByID(L"r1"), L"MEMBER_REVISION"), L"rev-1");

    // The properties that the members' models show renew every member's revision.
    for (FamilyPropType type : {FamilyPropDisplayName, FamilyPropDescription, FamilyPropManufacturer, FamilyPropFolderName}) {
        // A new family for each property, as after the first renewal "rev-1" would be gone and the
        // later properties would pass without doing anything.
        auto bumped = Open(FamilyXml(L""), {Strings(L"en-US")});
        EXPECT_TRUE(bumped->SetFamilyProperty(type, L"x")) << type;
        EXPECT_NE(CellText(*bumped->GetEncapFamilyTable()->GetFamilyRowByID(L"r1"), L"MEMBER_REVISION"), L"rev-1")
            << type;
    }
}

TEST(properties_test, an_empty_family_keeps_nothing_and_says_so)
{
    // The text breaks off inside the root tag, so it cannot be parsed and the family has no root
    // element. The setters that follow must cope with that and do nothing.
    auto family = OpenFamily(L"<Family", {Strings(L"en-US")});
    family->SetThumbnailPath(L"nut.bmp");
    family->UpdateEditStatus(1);
    family->SetDisplayName(L"Nut");
    family->SetInternalName(L"fam");
    // No root element was made for the writes.
    EXPECT_FALSE(family->GetFamilyXML().GetRootNode().HasName(L"Thumbnail"));
    EXPECT_EQ(FamilyXmlOf(*family).find(L"Thumbnail"), std::wstring::npos);
    // Reading the property back gives the empty text and not "r", so the selector reports that the
    // value was not kept.
    EXPECT_FALSE(family->SetFamilyProperty(FamilyPropRevisionId, L"r"));
    EXPECT_EQ(Property(*family, FamilyPropRevisionId), L"");
    // The getter still has to clear its output when there is no root to search.
    CString category(L"unchanged");
    family->GetCategoryID(category);
    EXPECT_EQ(category, L"");
}

}  // namespace
