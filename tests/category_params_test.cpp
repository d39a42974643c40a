// Category parameters: the column or constant that supplies each one, the constants in the
// family and strings documents, which columns are localized, the removal of hidden categories
// and the deletion of a column with everything that belongs to it.
#include "family_fixture.h"

#include <partfam/mapping.h>

namespace partfam {

// Lets the tests in the unnamed namespace run the removal of hidden categories as a single step,
// so that what they check afterwards is the result of that step alone.
struct CEncapFamilyTestAccess {
    static void RemoveUnnecessaryHiddenDomains(CEncapFamily& family) { family.RemoveUnnecessaryHiddenDomains(); }
};

// Reaches the mapping's own lookups, which report a name through out and success through the
// return value. The family's GetCategoryParamColumn is tested separately, because it returns a
// column object, also considers constants and remembers its answer.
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

namespace {

// Stands for a missing attribute or element in expected values, so that a missing one and an empty
// one compare as different. Several tests depend on that difference, for example when an emptied
// constant must keep its attribute.
const wchar_t* const kAbsent = L"<absent>";

// A query that fails is recorded as a test failure but does not stop the test; the caller then
// goes on with whatever was found. Names are passed as variables where they may contain quotes, so
// the query text needs no escaping.
std::vector<XMLNode> Select(const XMLNode& context, const wchar_t* xpath, const XPathVariables& variables = {})
{
    XMLNodeArray found;
    EXPECT_TRUE(context.SelectChildNodes(xpath, variables, found)) << ToUtf8(xpath);
    return std::vector<XMLNode>(found.begin(), found.end());
}

// An expected count of zero cannot be met silently by a broken query, since Select records a
// failure of its own when the query does not run.
size_t Count(const XMLNode& context, const wchar_t* xpath, const XPathVariables& variables = {})
{
    return Select(context, xpath, variables).size();
}

std::wstring Attribute(const XMLNode& node, const wchar_t* name)
{
    CString value;
    return node.GetProperty(name, value) ? value.str() : kAbsent;
}

std::wstring Text(const XMLNode& node)
{
    CString text;
    node.GetNodeText(text);
    return text.str();
}

XMLNode FamilyRoot(CEncapFamily& family)
{
    return family.GetFamilyXML().GetRootNode();
}

// The parser is local, yet the returned node stays usable: the handle is built from the document's
// shared owner and not just from a raw node pointer.
XMLNode StringsRoot(const CEncapFamily& family, int index)
{
    XMLParser strings;
    EXPECT_TRUE(family.GetStringsFamilyXML(index, strings));
    return strings.GetRootNode();
}

// The texts of the strings document's "ConstantValue" elements of that category parameter.
std::vector<std::wstring> ConstantTexts(const CEncapFamily& family, int index, const wchar_t* categoryParameter)
{
    std::vector<std::wstring> texts;
    // The loop runs over a finished list of handles. It does not need the StringsRoot node to live
    // on, since the selected handles keep their document themselves.
    for (const XMLNode& constant :
         Select(StringsRoot(family, index), L"ConstantValues/ConstantValue[@CategoryParameter=$name]",
                {{L"name", categoryParameter}})) {
        texts.push_back(Text(constant));
    }
    return texts;
}

// The family's "ParamTemplateValue" elements of that category parameter.
std::vector<XMLNode> Constants(CEncapFamily& family, const wchar_t* categoryParameter)
{
    // The parameter name is compared exactly, including its case, and the Category attribute is
    // not looked at. An element without a matching CategoryParameterRef child is not listed, so
    // finding a constant here also proves that its reference was written.
    return Select(FamilyRoot(family),
                  L"ParameterMap/FamilyParametersMap/ParamsToTemplate/ParamTemplateValue"
                  L"[CategoryParameterRef/@CategoryParameter=$name]",
                  {{L"name", categoryParameter}});
}

// The family's "ParamToColumn" elements of that column.
std::vector<XMLNode> Supplies(CEncapFamily& family, const wchar_t* columnId)
{
    // One column may supply several category parameters and then has several elements. In the
    // suppliers document below, Size gives two, in document order.
    return Select(FamilyRoot(family),
                  L"ParameterMap/MemberParametersMap/ParamsToColumn/ParamToColumn[@TableColumn=$id]",
                  {{L"id", columnId}});
}

// The value as the constant getter reports it; "<false>" when it finds nothing, and then out
// must be as it was.
std::wstring ConstValue(const CEncapFamily& family, const wchar_t* categoryParameter)
{
    // The preset text shows whether a failing call wrote to out. Without it, a getter that cleared
    // out before returning false would look the same as one that left it alone.
    CString out(L"unchanged");
    if (family.GetCatParamConstValue(categoryParameter, out)) return out.str();
    EXPECT_EQ(out, L"unchanged");
    return L"<false>";
}

// ---------------------------------------------------------------------------------------------
// Supplying columns and constant columns

const wchar_t* const kSuppliersXml =
    LR"(<Family>
  <ParameterMap>
    <MemberParametersMap><ParamsToColumn>
      <ParamToColumn TableColumn="Upper"><CategoryParameterRef Category="c" CategoryParameter="P-TWICE"/></ParamToColumn>
      <ParamToColumn TableColumn="Lower"><CategoryParameterRef Category="c" CategoryParameter="p-twice"/></ParamToColumn>
      <ParamToColumn TableColumn="Size">
        <CategoryParameterRef Category="c" CategoryParameter="ABCDEF01-2345-6789-ABCD-EF0123456789"/>
      </ParamToColumn>
      <ParamToColumn TableColumn="Quoted"><CategoryParameterRef Category="c" CategoryParameter="a'b&quot;c]"/></ParamToColumn>
      <ParamToColumn TableColumn="Gone"><CategoryParameterRef Category="c" CategoryParameter="p-gone"/></ParamToColumn>
      <ParamToColumn TableColumn="Size"><CategoryParameterRef Category="c" CategoryParameter="p-second"/></ParamToColumn>
    </ParamsToColumn></MemberParametersMap>
    <FamilyParametersMap><ParamsToTemplate>
      <ParamTemplateValue ConstantValue="10"><CategoryParameterRef Category="c" CategoryParameter="p-const"/></ParamTemplateValue>
      <ParamTemplateValue ConstantValue="inj"><CategoryParameterRef Category="c" CategoryParameter="x' or '1'='1"/></ParamTemplateValue>
      <ParamTemplateValue ConstantValue="unused"><CategoryParameterRef Category="c" CategoryParameter="p-gone"/></ParamTemplateValue>
    </ParamsToTemplate></FamilyParametersMap>
  </ParameterMap>
  <FamilyTable><Columns>
    <Column ColumnId="Upper" ValueType="string"/>
    <Column ColumnId="Lower" ValueType="string"/>
    <Column ColumnId="Size" ValueType="double" UnitType="mm"/>
    <Column ColumnId="Quoted" ValueType="string"/>
  </Columns><Rows><Row RowId="r1"/></Rows></FamilyTable>
</Family>)";

// Two passes are expected: an exact comparison over all supplies, then one that ignores case and
// takes the first match in document order. P-Twice equals neither spelling, so it gives Upper,
// which stands first, while p-twice skips Upper because Lower matches exactly.
TEST(category_params_test, mapping_finds_the_supplier_by_exact_name_then_without_regard_to_case)
{
    auto family = OpenFamily(kSuppliersXml);
    const CEncapFamilyMapping& mapping = *family->GetEncapFamilyMapping();
    struct Case {
        const wchar_t* categoryParameter;
        const wchar_t* column;  // null: none
    };
    // The GUID is asked for in lower case and is written in upper case in the document, so it is
    // found by the second pass. The name p-const has a constant but no supplying column, and the
    // mapping reports nothing for it; turning constants into columns is left to the family.
    const Case cases[] = {
        // The exact spelling wins over an earlier one that differs in case.
        {L"p-twice", L"Lower"},
        {L"P-TWICE", L"Upper"},
        {L"P-Twice", L"Upper"},
        {L"abcdef01-2345-6789-abcd-ef0123456789", L"Size"},
        {L"p-second", L"Size"},
        {L"a'b\"c]", L"Quoted"},
        {L"A'B\"C]", L"Quoted"},
        // Names that hold query syntax match only themselves.
        {L"a'b", nullptr},
        {L"a", nullptr},
        {L"']", nullptr},
        {L"*", nullptr},
        {L"' or '1'='1", nullptr},
        {L"p-twice' or 'x'='x", nullptr},
        {L"p-const", nullptr},
        {L"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.categoryParameter));
        // Set again for every case, so that a lookup that finds nothing can be seen to leave out
        // untouched, whatever the case before it stored.
        CString out(L"unchanged");
        const bool found = CEncapFamilyMappingTestAccess::GetCategoryParamColumn(mapping, c.categoryParameter, out);
        EXPECT_EQ(found, c.column != nullptr);
        EXPECT_EQ(out, c.column != nullptr ? c.column : L"unchanged");
    }
}

// Size has two supplies, the GUID and p-second, and the first in document order is reported in the
// spelling of the document. Column ids are compared exactly, so size finds nothing, although
// category parameter names may differ in case.
TEST(category_params_test, column_category_is_the_first_supply_of_exactly_that_column)
{
    auto family = OpenFamily(kSuppliersXml);
    CString out(L"unchanged");
    EXPECT_TRUE(family->GetColumnCategory(L"Size", out));
    EXPECT_EQ(out, L"ABCDEF01-2345-6789-ABCD-EF0123456789");
    // The successful call above has overwritten out, so the preset is restored before the two
    // failing calls are checked against it.
    out = L"unchanged";
    EXPECT_FALSE(CEncapFamilyMappingTestAccess::GetColumnCategory(*family->GetEncapFamilyMapping(), L"size", out));
    EXPECT_FALSE(family->GetColumnCategory(L"Missing", out));
    EXPECT_EQ(out, L"unchanged");
}

TEST(category_params_test, family_gives_the_supplying_column_and_keeps_its_answer)
{
    auto family = OpenFamily(kSuppliersXml);
    CEncapFamilyTable& table = *family->GetEncapFamilyTable();

    // The family's answer is compared by pointer with the table's column, so it must be the very
    // object the table holds and not a second one for the same id.
    EXPECT_EQ(family->GetCategoryParamColumn(L"abcdef01-2345-6789-abcd-ef0123456789"),
              table.GetFamilyColumnByID(L"Size"));
    EXPECT_EQ(family->GetCategoryParamColumn(L"a'b\"c]"), table.GetFamilyColumnByID(L"Quoted"));
    for (const wchar_t* name : {L"a'b", L"' or '1'='1", L"*"}) {
        SCOPED_TRACE(ToUtf8(name));
        EXPECT_EQ(family->GetCategoryParamColumn(name), nullptr);
    }
    // The mapping names a column the table does not have: its constant is not taken instead.
    EXPECT_EQ(family->GetCategoryParamColumn(L"p-gone"), nullptr);
    // This name has neither a supplying column nor a constant, whereas p-gone above has both but
    // its column is not in the table.
    EXPECT_EQ(family->GetCategoryParamColumn(L"p-none"), nullptr);

    // Kept: the supply withdrawn from the document does not change the answer.
    CEncapFamilyColumn* lower = family->GetCategoryParamColumn(L"p-twice");
    ASSERT_EQ(lower, table.GetFamilyColumnByID(L"Lower"));
    // Lower has to be the supply that is withdrawn. A fresh lookup of p-twice would then miss the
    // exact spelling and fall back to Upper, so getting Lower again proves that the first answer
    // was remembered.
    for (XMLNode& supply : Supplies(*family, L"Lower")) supply.RemoveThisNode(true);
    EXPECT_EQ(family->GetCategoryParamColumn(L"p-twice"), lower);
}

// The column is a snapshot of the constant. It takes the value found at the first request, 11 here
// and not the 10 of the loaded document, and later changes reach the document but not the column.
TEST(category_params_test, a_constant_gives_a_constant_column_made_on_the_first_call)
{
    auto family = OpenFamily(kSuppliersXml);
    // Changed before the first call: the column carries the value read at that call.
    family->SetCatParamConstValue(L"p-const", L"11");

    CEncapFamilyColumn* first = family->GetCategoryParamColumn(L"p-const");
    // The cast gives null for an ordinary table column, so the assertion that follows checks the
    // kind of column as well as its existence.
    auto* constant = dynamic_cast<CEncapConstFamilyColumn*>(first);
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->GetCategoryParameter(), L"p-const");
    EXPECT_EQ(constant->GetConstantValue(), L"11");
    CString value;
    // The document has a single row, r1, so this id names none. A constant column gives its value
    // without looking the row up.
    EXPECT_EQ(constant->GetValue(L"any row", value), CTableEvaluator::EvalOk);
    EXPECT_EQ(value, L"11");

    // From here the two sources differ on purpose: the column keeps 11 and the same pointer is
    // returned, while the constant getter reads 12. Code that needs the current constant must ask
    // the getter and not a column obtained earlier.
    family->SetCatParamConstValue(L"p-const", L"12");
    EXPECT_EQ(family->GetCategoryParamColumn(L"p-const"), first);
    EXPECT_EQ(constant->GetConstantValue(), L"11");
    EXPECT_EQ(ConstValue(*family, L"p-const"), L"12");

    // The name is itself a piece of query syntax. If it were pasted into a query, the condition
    // would hold for every constant and the first one, p-const, could be returned; the value inj
    // shows that it was compared as plain text.
    auto* injected = dynamic_cast<CEncapConstFamilyColumn*>(family->GetCategoryParamColumn(L"x' or '1'='1"));
    ASSERT_NE(injected, nullptr);
    EXPECT_EQ(injected->GetConstantValue(), L"inj");
}

// Covers a family into which nothing was loaded and one whose text is not well formed, because the
// opening tag inside it is never closed. Both must answer null without relying on a mapping or a
// table, and the second also accepts a null name.
TEST(category_params_test, families_without_mapping_or_table_give_no_column)
{
    CEncapFamily empty(new StubProvider(), false);
    EXPECT_EQ(empty.GetCategoryParamColumn(L"p-const"), nullptr);
    auto broken = OpenFamily(L"<Family><unclosed></Family>");
    EXPECT_EQ(broken->GetCategoryParamColumn(L"p-const"), nullptr);
    EXPECT_EQ(broken->GetCategoryParamColumn(nullptr), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Constants

const wchar_t* const kConstantsXml =
    LR"(<Family>
  <FamilyTemplates><FamilyTemplate Name="T1" FileName="part.tpl"/></FamilyTemplates>
  <ParameterMap>
    <MemberParametersMap/>
    <FamilyParametersMap><ParamsToTemplate>
      <ParamTemplateValue ConstantValue="10"><CategoryParameterRef Category="c" CategoryParameter="p-loc"/></ParamTemplateValue>
      <ParamTemplateValue ConstantValue="steel"><CategoryParameterRef Category="c" CategoryParameter="p-plain"/>
        <TemplatesParameter><TemplateParameter TemplateName="T1" ParameterId="2"/></TemplatesParameter>
      </ParamTemplateValue>
      <ParamTemplateValue><CategoryParameterRef Category="c" CategoryParameter="p-empty"/></ParamTemplateValue>
      <ParamTemplateValue ConstantValue="pair"><CategoryParameterRef Category="c" CategoryParameter="p-pair"/>
        <TemplatesParameter>
          <TemplateParameter TemplateName="T1" ParameterId="5"/>
          <TemplateParameter TemplateName="T2" ParameterId="6"/>
        </TemplatesParameter>
      </ParamTemplateValue>
      <ParamTemplateValue ConstantValue="q"><CategoryParameterRef Category="c" CategoryParameter="a&quot;b'"/>
        <TemplatesParameter><TemplateParameter TemplateName="T&quot;1]" ParameterId="7"/></TemplatesParameter>
      </ParamTemplateValue>
    </ParamsToTemplate></FamilyParametersMap>
  </ParameterMap>
  <Categories><Category InternalName="c" Hidden="false">
    <CategoryParameter InternalName="p-loc" ValueLocalized="true"/>
    <CategoryParameter InternalName="p-loc-only" ValueLocalized="true"/>
    <CategoryParameter InternalName="p-new" ValueLocalized="true"/>
    <CategoryParameter InternalName="a&quot;b'" ValueLocalized="true"/>
    <CategoryParameter InternalName="p-plain"/>
  </Category></Categories>
  <FamilyTable><Columns><Column ColumnId="RID" ValueType="string"/></Columns><Rows><Row RowId="r1"/></Rows></FamilyTable>
</Family>)";

// The texts differ from the attributes in the family document, so a result tells where it came
// from: p-loc is 12 here and 10 there. The text for p-plain is a trap, since that parameter is not
// localized and its text must not be used. The parameter p-loc-only has a text here but no element
// in the family document.
const wchar_t* const kConstantsEn =
    LR"(<FamilyStrings xml:lang="en-US"><ConstantValues>
  <ConstantValue CategoryParameter="p-loc">12</ConstantValue>
  <ConstantValue CategoryParameter="p-loc-only">only here</ConstantValue>
  <ConstantValue CategoryParameter="p-plain">ignored</ConstantValue>
  <ConstantValue CategoryParameter="a&quot;b'">quoted</ConstantValue>
</ConstantValues></FamilyStrings>)";
// Has a text for p-loc alone, so that a switch of language and a missing text can both be seen.
// The letter outside ASCII also checks the conversion between wide text and UTF-8.
const wchar_t* const kConstantsDe =
    LR"(<FamilyStrings xml:lang="de-DE"><ConstantValues>
  <ConstantValue CategoryParameter="p-loc">zwölf</ConstantValue>
</ConstantValues></FamilyStrings>)";
// No constant texts at all, not even their container.
const wchar_t* const kConstantsFr =
    LR"(<FamilyStrings xml:lang="fr-FR"><DisplayName>Pièce</DisplayName></FamilyStrings>)";

// For a localized parameter the text of the first strings document is tried, then the family's
// attribute. With French first, p-loc has no text and gives 10, and p-loc-only has neither and is
// not found. The English document in second place is not consulted.
TEST(category_params_test, constant_of_the_actual_language_takes_precedence_over_the_family_one)
{
    struct Case {
        const wchar_t* categoryParameter;
        std::vector<CString> strings;  // the first is the actual language
        const wchar_t* expected;
    };
    // The element of p-empty exists without a ConstantValue attribute, which counts as found with
    // an empty value and not as missing. P-LOC is not found, because constants are matched by
    // exact case, unlike supplying columns.
    const Case cases[] = {
        {L"p-loc", {kConstantsEn, kConstantsDe}, L"12"},
        {L"p-loc", {kConstantsDe, kConstantsEn}, L"zwölf"},
        // Only the actual language counts: another language's text is not taken.
        {L"p-loc", {kConstantsFr, kConstantsEn}, L"10"},
        {L"p-loc", {}, L"10"},
        {L"p-loc-only", {kConstantsEn}, L"only here"},
        {L"p-loc-only", {kConstantsFr}, L"<false>"},
        // Not localized: the strings documents are not read.
        {L"p-plain", {kConstantsEn}, L"steel"},
        {L"p-empty", {kConstantsEn}, L""},
        {L"a\"b'", {kConstantsEn}, L"quoted"},
        {L"a\"b", {kConstantsEn}, L"<false>"},
        {L"P-LOC", {kConstantsEn}, L"<false>"},
        {L"p-none", {kConstantsEn}, L"<false>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.categoryParameter) + " with " + std::to_string(c.strings.size()) + " strings");
        // Each case opens its own family because the order of the strings documents, which decides
        // the actual language, is fixed when the family is opened.
        auto family = OpenFamily(kConstantsXml, c.strings);
        EXPECT_EQ(ConstValue(*family, c.categoryParameter), c.expected);
    }
}

// Opens the constants document with English, German and French strings at the indexes 0, 1 and 2.
// The French one starts without a container for constants, so any write to every language also
// covers the case where the container has to be made.
class category_params_test_constants : public ::testing::Test {
protected:
    void SetUp() override { Open(); }
    // Separate from SetUp so that a test with a table of cases can go back to the loaded state
    // before each one. Assigning the new family destroys the previous one, so nodes and pointers
    // taken from it should not be carried across.
    void Open() { family = OpenFamily(kConstantsXml, {kConstantsEn, kConstantsDe, kConstantsFr}); }

    std::vector<std::wstring> AllLanguages(const wchar_t* categoryParameter) const
    {
        std::vector<std::wstring> texts;
        for (int index = 0; index < family->GetFamStringsCount(); ++index) {
            const std::vector<std::wstring> inOne = ConstantTexts(*family, index, categoryParameter);
            // Gives one entry for each language in index order. Duplicates get their own marker
            // and are not reduced to the first text, so a write that appends where it should
            // replace is noticed. Before any change p-loc gives 12, zwölf and the absent marker.
            texts.push_back(inOne.empty() ? kAbsent : inOne.size() == 1 ? inOne.front() : L"<several>");
        }
        return texts;
    }

    std::unique_ptr<CEncapFamily> family;
};

// Covers the creation of a constant for two kinds of parameter. The name p-other is declared in no
// category and therefore not localized, so it gets a family element alone. The name p-new is
// declared as localized and gets a text in each strings document as well.
TEST_F(category_params_test_constants, a_new_constant_gets_its_element_and_its_reference)
{
    family->SetCatParamConstValue(L"p-other", L"7");
    // Constants selects through the reference child, so a size of one shows both that the
    // reference exists and that the element was not added twice.
    const std::vector<XMLNode> made = Constants(*family, L"p-other");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(Attribute(made[0], L"ConstantValue"), L"7");
    XMLNode parent = made[0].GetParentNode();
    EXPECT_TRUE(parent.HasName(L"ParamsToTemplate"));
    EXPECT_EQ(ConstValue(*family, L"p-other"), L"7");
    // Not localized: no strings document gets a text.
    EXPECT_EQ(AllLanguages(L"p-other"), (std::vector<std::wstring>{kAbsent, kAbsent, kAbsent}));

    // A localized one also gets the same text in every language, the container made where
    // there was none.
    family->SetCatParamConstValue(L"p-new", L"neu");
    ASSERT_EQ(Constants(*family, L"p-new").size(), 1u);
    EXPECT_EQ(Attribute(Constants(*family, L"p-new")[0], L"ConstantValue"), L"neu");
    EXPECT_EQ(AllLanguages(L"p-new"), (std::vector<std::wstring>{L"neu", L"neu", L"neu"}));
}

// The three languages start out different, with 12, zwölf and no text. One call must bring all of
// them to 15, replacing the German text and adding the French one, and not just change the actual
// language.
TEST_F(category_params_test_constants, a_localized_constant_is_written_alike_in_every_language)
{
    family->SetCatParamConstValue(L"p-loc", L"15");
    ASSERT_EQ(Constants(*family, L"p-loc").size(), 1u);
    EXPECT_EQ(Attribute(Constants(*family, L"p-loc")[0], L"ConstantValue"), L"15");
    EXPECT_EQ(AllLanguages(L"p-loc"), (std::vector<std::wstring>{L"15", L"15", L"15"}));
    EXPECT_EQ(ConstValue(*family, L"p-loc"), L"15");
    // The other constants' texts stay.
    EXPECT_EQ(ConstantTexts(*family, 0, L"p-loc-only"), std::vector<std::wstring>{L"only here"});
}

// An empty value is different from removing the constant. The family element stays with an empty
// attribute, while the texts are taken out of the strings documents, so no language keeps an old
// value that would take precedence.
TEST_F(category_params_test_constants, an_empty_localized_constant_removes_its_texts_and_empties_the_attribute)
{
    family->SetCatParamConstValue(L"p-loc", L"");
    ASSERT_EQ(Constants(*family, L"p-loc").size(), 1u);
    EXPECT_EQ(Attribute(Constants(*family, L"p-loc")[0], L"ConstantValue"), L"");
    EXPECT_EQ(AllLanguages(L"p-loc"), (std::vector<std::wstring>{kAbsent, kAbsent, kAbsent}));
    // Found and empty, not the marker for a missing constant: with the text gone, the getter falls
    // back to the attribute, which is still there.
    EXPECT_EQ(ConstValue(*family, L"p-loc"), L"");
    EXPECT_EQ(ConstantTexts(*family, 0, L"p-loc-only"), std::vector<std::wstring>{L"only here"});
}

// The English strings hold a stray text for p-plain. Because the parameter is not localized,
// neither a new value nor an empty one may touch it, and the getter goes on reading the family's
// attribute.
TEST_F(category_params_test_constants, a_constant_that_is_not_localized_leaves_the_strings_alone)
{
    family->SetCatParamConstValue(L"p-plain", L"brass");
    ASSERT_EQ(Constants(*family, L"p-plain").size(), 1u);
    EXPECT_EQ(Attribute(Constants(*family, L"p-plain")[0], L"ConstantValue"), L"brass");
    EXPECT_EQ(AllLanguages(L"p-plain"), (std::vector<std::wstring>{L"ignored", kAbsent, kAbsent}));
    // The empty value takes the path that removes texts for a localized parameter, so it is
    // checked separately that the stray text survives it.
    family->SetCatParamConstValue(L"p-plain", L"");
    EXPECT_EQ(AllLanguages(L"p-plain"), (std::vector<std::wstring>{L"ignored", kAbsent, kAbsent}));
    EXPECT_EQ(ConstValue(*family, L"p-plain"), L"");
}

// The two names differ by one trailing apostrophe, and one holds both kinds of quote, which no
// single XPath literal can express. The shorter is set first, while just the longer exists, so a
// prefix match would overwrite the wrong element instead of creating a new one.
TEST_F(category_params_test_constants, names_with_quotes_change_only_their_own_constant)
{
    family->SetCatParamConstValue(L"a\"b", L"other");
    family->SetCatParamConstValue(L"a\"b'", L"same");
    ASSERT_EQ(Constants(*family, L"a\"b'").size(), 1u);
    EXPECT_EQ(Attribute(Constants(*family, L"a\"b'")[0], L"ConstantValue"), L"same");
    ASSERT_EQ(Constants(*family, L"a\"b").size(), 1u);
    EXPECT_EQ(Attribute(Constants(*family, L"a\"b")[0], L"ConstantValue"), L"other");
    EXPECT_EQ(ConstantTexts(*family, 0, L"a\"b'"), std::vector<std::wstring>{L"same"});
    // The shorter name is not declared as localized, so it gets a family element but no text, even
    // though a localized name begins with it.
    EXPECT_EQ(ConstantTexts(*family, 0, L"a\"b"), std::vector<std::wstring>{});
}

// The document has a FamilyParametersMap but no ParamsToTemplate in it. That container is not
// created on demand, so both setters leave the family document byte for byte the same, unlike the
// strings documents, whose missing container is made.
TEST(category_params_test, without_a_place_for_constants_the_family_document_stays_as_it_was)
{
    auto family = OpenFamily(
        LR"(<Family><ParameterMap><FamilyParametersMap/></ParameterMap>
  <Categories><Category InternalName="c"><CategoryParameter InternalName="p-loc" ValueLocalized="true"/></Category></Categories>
  <FamilyTable><Columns/><Rows/></FamilyTable></Family>)",
        {kConstantsFr});
    const std::wstring before = FamilyXmlOf(*family);
    family->SetCatParamConstValue(L"p-plain", L"7");
    family->SetCatParamConstValue(L"p-loc", L"8");
    EXPECT_EQ(FamilyXmlOf(*family), before);
    // A return value of 1 means that no place was found; the table of cases in the next test
    // expects 0 where the value was written.
    EXPECT_EQ(family->SetTemplateParameterValue(L"T1", L"2", L"9"), 1);
    EXPECT_EQ(FamilyXmlOf(*family), before);
    // The strings documents are written all the same.
    EXPECT_EQ(ConstantTexts(*family, 0, L"p-loc"), std::vector<std::wstring>{L"8"});
    // The value can be read back without any family element, because p-loc is localized and its
    // text in the first strings document is tried before the attribute.
    EXPECT_EQ(ConstValue(*family, L"p-loc"), L"8");
}

// A place qualifies when some child names the template and some child names the id; they need not
// be the same child. The second place holds T1 with 5 and T2 with 6, so T2 with 5 is accepted
// there. T1 with 7 fails, since no single place has both.
TEST_F(category_params_test_constants, template_parameter_value_goes_to_the_first_place_naming_both)
{
    struct Case {
        const wchar_t* templateName;
        const wchar_t* parameterId;
        long expected;
        int place;  // index of the "TemplatesParameter" that gets the value; -1 for none
    };
    // Ids and template names are compared as text and by exact case: 02 is not taken for 2, and t1
    // is not T1. Quotes and brackets in a name are matched literally, so the name must be
    // complete.
    const Case cases[] = {
        {L"T1", L"2", 0, 0},
        // Template and id may be named by different children.
        {L"T2", L"5", 0, 1},
        {L"T1", L"6", 0, 1},
        {L"T\"1]", L"7", 0, 2},
        {L"t1", L"2", 1, -1},
        {L"T1", L"02", 1, -1},
        {L"T1", L"7", 1, -1},
        {L"T3", L"2", 1, -1},
        {L"T\"1", L"7", 1, -1},
        {L"", L"", 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.templateName) + "/" + ToUtf8(c.parameterId));
        // The value written by one case would still be there in the next, and the check that all
        // other places are untouched would then fail.
        Open();
        EXPECT_EQ(family->SetTemplateParameterValue(c.templateName, c.parameterId, L"42"), c.expected);
        // Constants without a TemplatesParameter child do not appear here. The list therefore
        // holds p-plain, p-pair and the quoted name as 0, 1 and 2, and these are the indexes that
        // the cases use.
        const std::vector<XMLNode> places =
            Select(FamilyRoot(*family),
                   L"ParameterMap/FamilyParametersMap/ParamsToTemplate/ParamTemplateValue/"
                   L"TemplatesParameter");
        // Fatal on purpose, because the loop below indexes three entries and would read outside
        // the vector if there were fewer.
        ASSERT_EQ(places.size(), 3u);
        // Checks every place and not just the expected one, so a value written to a second match
        // is also noticed. The value belongs on the TemplatesParameter element; the ConstantValue
        // of the enclosing constant is a different attribute.
        for (int index = 0; index < 3; ++index) {
            EXPECT_EQ(Attribute(places[static_cast<size_t>(index)], L"ConstantValue"),
                      index == c.place ? L"42" : kAbsent)
                << index;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Localized columns

const wchar_t* const kLocalizedXml =
    LR"(<Family>
  <ParameterMap><MemberParametersMap><ParamsToColumn>
    <ParamToColumn TableColumn="LocSup"><CategoryParameterRef Category="c" CategoryParameter="p-plain"/></ParamToColumn>
    <ParamToColumn TableColumn="LocSup"><CategoryParameterRef Category="c" CategoryParameter="P-LOC"/></ParamToColumn>
    <ParamToColumn TableColumn="PlainSup"><CategoryParameterRef Category="c" CategoryParameter="p-plain"/></ParamToColumn>
  </ParamsToColumn></MemberParametersMap></ParameterMap>
  <Categories><Category InternalName="c" Hidden="false">
    <CategoryParameter InternalName="p-loc" ValueLocalized="true"/>
    <CategoryParameter InternalName="p-plain" ValueLocalized="false"/>
  </Category></Categories>
  <FamilyTable>
    <Columns>
      <Column ColumnId="Name" ValueType="String" Hidden="false"/>
      <Column ColumnId="Secret" ValueType="string" Hidden="true"/>
      <Column ColumnId="NoFlag" ValueType="string"/>
      <Column ColumnId="Capital" ValueType="string" Hidden="False"/>
      <Column ColumnId="Width" ValueType="double" UnitType="mm" Hidden="false"/>
      <Column ColumnId="LocSup" ValueType="double" UnitType="mm" Hidden="true"/>
      <Column ColumnId="PlainSup" ValueType="string" Hidden="false"/>
      <Column ColumnId="Echo" ValueType="string" Hidden="true" ColumnwideValue="{Secret}"/>
      <Column ColumnId="Count" ValueType="integer" UnitType="ul" Hidden="false"/>
    </Columns>
    <Rows><Row RowId="r1">
      <Cell ColumnId="Name">doc name</Cell>
      <Cell ColumnId="Secret">doc secret</Cell>
      <Cell ColumnId="Count">2</Cell>
    </Row></Rows>
  </FamilyTable>
</Family>)";

// The same cells exist in the family document with other texts, doc name and doc secret, so a
// value read through the table shows which of the two documents it was taken from.
const wchar_t* const kLocalizedEn =
    LR"(<FamilyStrings xml:lang="en-US"><Table>
  <ColumnStrings ColumnId="Name"><Rows><CellString RowId="r1">localized name</CellString></Rows></ColumnStrings>
  <ColumnStrings ColumnId="Secret"><Rows><CellString RowId="r1">localized secret</CellString></Rows></ColumnStrings>
</Table></FamilyStrings>)";

// There are two rules, and the first one that applies decides. A column that supplies category
// parameters is localized if one of them is; a column that supplies none is localized if it is a
// visible text column. LocSup is a hidden number and still localized, while PlainSup is visible
// text and is not.
TEST(category_params_test, localized_columns_are_suppliers_of_localized_parameters_or_visible_text_columns)
{
    auto family = OpenFamily(kLocalizedXml, {kLocalizedEn});
    struct Case {
        const wchar_t* columnId;
        bool localized;
    };
    // The type of Name is written as String with a capital and still counts as text, whereas
    // Hidden written as False does not count as visible. Ids are exact, so name is treated like a
    // missing column and gives false.
    const Case cases[] = {
        {L"Name", true},
        {L"Secret", false},
        // Visible means "Hidden" is exactly the text false.
        {L"NoFlag", false},
        {L"Capital", false},
        {L"Width", false},
        // Its second category parameter is localized (looked up without regard to case).
        {L"LocSup", true},
        // A supplier is asked about its parameters only, whatever its column.
        {L"PlainSup", false},
        {L"name", false},
        {L"Missing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.columnId));
        EXPECT_EQ(family->IsFamilyColumnLocalized(c.columnId), c.localized);
    }
}

// The answer is worked out once for a column and then kept. Changes to the hidden flag and the
// data type do not discard it, so callers that change these properties go on seeing the old answer
// until a supply is added.
TEST(category_params_test, localized_answer_is_remembered_until_the_mapping_changes)
{
    auto family = OpenFamily(kLocalizedXml, {kLocalizedEn});
    CEncapFamilyTable& table = *family->GetEncapFamilyTable();
    EXPECT_TRUE(family->IsFamilyColumnLocalized(L"Name"));
    EXPECT_FALSE(family->IsFamilyColumnLocalized(L"Secret"));

    // After these calls a fresh evaluation would give the opposite for both columns: Name is
    // hidden and Secret is visible text. The unchanged answers below can therefore come from
    // memory alone.
    table.GetFamilyColumnByID(L"Name")->SetIsHidden(true);
    table.GetFamilyColumnByID(L"Secret")->SetIsHidden(false);
    table.GetFamilyColumnByID(L"Secret")->SetDataType(DataTypes::DataTypeString);
    EXPECT_TRUE(family->IsFamilyColumnLocalized(L"Name"));
    EXPECT_FALSE(family->IsFamilyColumnLocalized(L"Secret"));

    // A new supply makes it ask again: Name supplies a parameter that is not localized now.
    ASSERT_TRUE(
        family->GetEncapFamilyMapping()->AddParamToColumnMapping(table.GetFamilyColumnByID(L"Name"), L"c", L"p-plain"));
    EXPECT_FALSE(family->IsFamilyColumnLocalized(L"Name"));
}

// Adding a supply can change whether a column is localized, and with it whether its cells are read
// from the family document or from the strings. Values cached from the former source must go, or
// the table would keep showing text that no longer belongs to the column.
TEST(category_params_test, a_new_supply_drops_the_values_read_from_the_other_kind_of_cell)
{
    struct Case {
        const wchar_t* columnId;
        const wchar_t* categoryParameter;
        const wchar_t* before;
        const wchar_t* after;
    };
    const Case cases[] = {
        // Hidden text column, not localized, becomes the supplier of a localized parameter.
        {L"Secret", L"p-loc", L"doc secret", L"localized secret"},
        // Visible text column, localized, becomes the supplier of a parameter that is not.
        {L"Name", L"p-plain", L"localized name", L"doc name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.columnId));
        auto family = OpenFamily(kLocalizedXml, {kLocalizedEn});
        CEncapFamilyTable& table = *family->GetEncapFamilyTable();
        // The read before the change is necessary, because it fills the cache. Without it the last
        // check would pass even if the new supply discarded nothing.
        EXPECT_EQ(ValueOf(table, L"r1", c.columnId), c.before);
        // Read twice: the second read answers from the cache.
        EXPECT_EQ(ValueOf(table, L"r1", c.columnId), c.before);

        CEncapFamilyColumn* column = table.GetFamilyColumnByID(c.columnId);
        ASSERT_TRUE(family->GetEncapFamilyMapping()->AddParamToColumnMapping(column, L"c", c.categoryParameter));
        const std::vector<XMLNode> supplies = Supplies(*family, c.columnId);
        // Neither column supplied anything before, so exactly one element must appear. This also
        // shows that the mapping is written to the document and not just kept in memory.
        ASSERT_EQ(supplies.size(), 1u);
        const XMLNode reference = supplies[0].GetFirstChildNamed(L"CategoryParameterRef");
        EXPECT_EQ(Attribute(reference, L"Category"), L"c");
        EXPECT_EQ(Attribute(reference, L"CategoryParameter"), c.categoryParameter);

        EXPECT_EQ(ValueOf(table, L"r1", c.columnId), c.after);
    }
}

// Echo takes its value from Secret through its formula and has no supply of its own. Discarding
// the values of the changed column alone would leave Echo at doc secret, so the discarding has to
// follow the dependency.
TEST(category_params_test, the_columns_that_depend_on_a_new_supplier_are_read_again)
{
    auto family = OpenFamily(kLocalizedXml, {kLocalizedEn});
    CEncapFamilyTable& table = *family->GetEncapFamilyTable();
    EXPECT_EQ(ValueOf(table, L"r1", L"Echo"), L"doc secret");
    ASSERT_TRUE(
        family->GetEncapFamilyMapping()->AddParamToColumnMapping(table.GetFamilyColumnByID(L"Secret"), L"c", L"p-loc"));
    EXPECT_EQ(ValueOf(table, L"r1", L"Echo"), L"localized secret");
}

// The data type affects how a cell is read, so changing it has to discard the column's cached
// values. Count is a plain integer column without a formula or a supply, which leaves the type as
// the one thing that changes.
TEST(category_params_test, a_change_of_data_type_drops_the_cached_values)
{
    auto family = OpenFamily(kLocalizedXml, {kLocalizedEn});
    CEncapFamilyTable& table = *family->GetEncapFamilyTable();
    EXPECT_EQ(ValueOf(table, L"r1", L"Count"), L"2");
    std::vector<XMLNode> cells = CellsOf(*table.GetFamilyRowByID(L"r1"), L"Count");
    ASSERT_EQ(cells.size(), 1u);
    // Written straight into the XML node, past the table, which does not notice it. The next read
    // still gives 2, which proves that a cached value exists and could be discarded.
    cells[0].SetNodeText(CString(L"5"));
    EXPECT_EQ(ValueOf(table, L"r1", L"Count"), L"2");

    // The type is also written back to the document in its own spelling: DataTypeReal becomes
    // double. The 5 that is read afterwards comes from the cell edited above.
    table.GetFamilyColumnByID(L"Count")->SetDataType(DataTypes::DataTypeReal);
    EXPECT_EQ(Attribute(table.GetFamilyColumnByID(L"Count")->GetXMLNode(), L"ValueType"), L"double");
    EXPECT_EQ(ValueOf(table, L"r1", L"Count"), L"5");
}

// ---------------------------------------------------------------------------------------------
// Hidden categories

const wchar_t* const kHiddenXml =
    LR"(<Family>
  <ParameterMap>
    <MemberParametersMap><ParamsToColumn>
      <ParamToColumn TableColumn="Drop"><CategoryParameterRef Category="hidden" CategoryParameter="p-dropcol"/></ParamToColumn>
      <ParamToColumn TableColumn="rid"><CategoryParameterRef Category="hidden" CategoryParameter="p-rid"/></ParamToColumn>
      <ParamToColumn TableColumn="rid"><CategoryParameterRef Category="visible" CategoryParameter="p-other"/></ParamToColumn>
      <ParamToColumn TableColumn="Base"><CategoryParameterRef Category="hidden" CategoryParameter="p-referenced"/></ParamToColumn>
      <ParamToColumn TableColumn="Shown"><CategoryParameterRef Category="hidden" CategoryParameter="p-shown"/></ParamToColumn>
      <ParamToColumn TableColumn="Kept"><CategoryParameterRef Category="guid" CategoryParameter="p-guid"/></ParamToColumn>
    </ParamsToColumn></MemberParametersMap>
    <FamilyParametersMap><ParamsToTemplate>
      <ParamTemplateValue ConstantValue="1"><CategoryParameterRef CategoryParameter="p-keep"/></ParamTemplateValue>
      <ParamTemplateValue ConstantValue="2"><CategoryParameterRef CategoryParameter="p-vis"/></ParamTemplateValue>
      <ParamTemplateValue ConstantValue="3"><CategoryParameterRef CategoryParameter="p-const"/></ParamTemplateValue>
      <ParamTemplateValue ConstantValue="4"><CategoryParameterRef CategoryParameter="p-nested"/></ParamTemplateValue>
      <ParamTemplateValue ConstantValue="5"><CategoryParameterRef CategoryParameter="p-anon"/></ParamTemplateValue>
    </ParamsToTemplate></FamilyParametersMap>
  </ParameterMap>
  <Categories>
    <Category InternalName="23B78D0F-2648-40C6-8793-CA6DB495C9E8" Hidden="true">
      <CategoryParameter InternalName="p-keep"/>
      <CategoryParameter InternalName="p-guid"/>
    </Category>
    <Category InternalName="visible" Hidden="false"><CategoryParameter InternalName="p-vis"/></Category>
    <Category InternalName="hidden" Hidden="TRUE">
      <CategoryParameter InternalName="p-const"/>
      <CategoryParameter InternalName="p-dropcol"/>
      <CategoryParameter InternalName="p-rid"/>
      <CategoryParameter InternalName="p-referenced"/>
      <CategoryParameter InternalName="p-shown"/>
      <Category InternalName="nested"><CategoryParameter InternalName="p-nested"/></Category>
    </Category>
    <Category Hidden="true"><CategoryParameter InternalName="p-anon"/></Category>
  </Categories>
  <FamilyTable>
    <Columns>
      <Column ColumnId="rid" ValueType="string" Hidden="true"/>
      <Column ColumnId="Drop" ValueType="double" UnitType="mm" Hidden="true"/>
      <Column ColumnId="Base" ValueType="double" UnitType="mm" Hidden="true"/>
      <Column ColumnId="Uses" ValueType="double" UnitType="mm" ColumnwideValue="{Base}*2"/>
      <Column ColumnId="Shown" ValueType="double" UnitType="mm" Hidden="false"/>
      <Column ColumnId="Kept" ValueType="double" UnitType="mm" Hidden="true"/>
    </Columns>
    <Rows><Row RowId="r1">
      <Cell ColumnId="rid">r1</Cell><Cell ColumnId="Drop">1</Cell><Cell ColumnId="Base">2</Cell>
    </Row></Rows>
  </FamilyTable>
</Family>)";

// One category is removed here, the one named hidden, whose flag is written in capitals and still
// counts as true. Its parameters lose their supplies and constants, and a column that served
// nothing else goes too. Each column in the data stands for a different reason to stay or to go.
TEST(category_params_test, hidden_categories_go_with_what_they_supplied)
{
    auto family = OpenFamily(kHiddenXml);
    CEncapFamilyTable& table = *family->GetEncapFamilyTable();
    CEncapFamilyTestAccess::RemoveUnnecessaryHiddenDomains(*family);
    const XMLNode root = FamilyRoot(*family);

    // The category named by the GUID and the one without an InternalName are hidden as well, but
    // both must survive. The absent marker in the expected list stands for the unnamed one.
    std::vector<std::wstring> categories;
    for (const XMLNode& category : Select(root, L"Categories/Category")) {
        categories.push_back(Attribute(category, L"InternalName"));
    }
    EXPECT_EQ(categories, (std::vector<std::wstring>{L"23B78D0F-2648-40C6-8793-CA6DB495C9E8", L"visible", kAbsent}));

    // Constants: only that of the removed category's own parameter goes; a nested category's
    // parameter disappears with its element but keeps its constant.
    struct ConstantCase {
        const wchar_t* categoryParameter;
        size_t count;
    };
    // The references in these constants have no Category attribute, so each constant can be tied
    // to a category through its parameter name alone. The constant of p-keep stays because its
    // category stays, although that category is hidden.
    for (const ConstantCase& c : {ConstantCase{L"p-keep", 1}, ConstantCase{L"p-vis", 1}, ConstantCase{L"p-const", 0},
                                  ConstantCase{L"p-nested", 1}, ConstantCase{L"p-anon", 1}}) {
        SCOPED_TRACE(ToUtf8(c.categoryParameter));
        EXPECT_EQ(Constants(*family, c.categoryParameter).size(), c.count);
    }

    // A hidden supplier that nothing refers to is deleted with its element, cells and records.
    EXPECT_EQ(table.GetFamilyColumnByID(L"Drop"), nullptr);
    EXPECT_EQ(Count(root, L"FamilyTable/Columns/Column[@ColumnId='Drop']"), 0u);
    EXPECT_EQ(Count(root, L"FamilyTable/Rows/Row/Cell[@ColumnId='Drop']"), 0u);
    EXPECT_EQ(Supplies(*family, L"Drop").size(), 0u);
    // The whole list is compared, so that a column lost by mistake or a change of order shows up
    // as well as the missing Drop.
    EXPECT_EQ(table.GetAllColumnIDs(), (std::vector<CString>{L"rid", L"Base", L"Uses", L"Shown", L"Kept"}));

    // The row id column, a referenced column and a visible one stay and lose only that supply.
    struct SupplierCase {
        const wchar_t* columnId;
        std::vector<std::wstring> supplies;
    };
    // Base is hidden but stays because the formula of Uses refers to it, and Shown stays because
    // it is visible. Kept is hidden too, but its parameter p-guid belongs to a category that was
    // not removed, so it even keeps its supply.
    const SupplierCase suppliers[] = {
        {L"rid", {L"p-other"}},
        {L"Base", {}},
        {L"Shown", {}},
        {L"Kept", {L"p-guid"}},
    };
    for (const SupplierCase& c : suppliers) {
        SCOPED_TRACE(ToUtf8(c.columnId));
        EXPECT_NE(table.GetFamilyColumnByID(c.columnId), nullptr);
        std::vector<std::wstring> supplies;
        for (const XMLNode& supply : Supplies(*family, c.columnId)) {
            supplies.push_back(Attribute(supply.GetFirstChildNamed(L"CategoryParameterRef"), L"CategoryParameter"));
        }
        EXPECT_EQ(supplies, c.supplies);
    }
    CString category;
    // The supply p-rid came first in the document and would have been the answer before. With it
    // removed, the next supply of the same column, p-other, becomes the first.
    EXPECT_TRUE(family->GetColumnCategory(L"rid", category));
    EXPECT_EQ(category, L"p-other");
    EXPECT_FALSE(family->GetColumnCategory(L"Base", category));
    EXPECT_EQ(ValueOf(table, L"r1", L"rid"), L"r1");
}

// ---------------------------------------------------------------------------------------------
// Deleting a column

const wchar_t* const kDeleteXml =
    LR"(<Family>
  <FamilyTemplates><FamilyTemplate Name="T1" FileName="part.tpl">
    <GeneralizedParameter Id="1" ValueType="double" UnitType="mm" ObjectType="kModelParameterObject"/>
    <GeneralizedParameter Id="2" ValueType="double" UnitType="mm" ObjectType="kModelParameterObject">
      <GeneralizedParameter Id="3" ValueType="double" UnitType="mm" ObjectType="kModelParameterObject"/>
    </GeneralizedParameter>
    <GeneralizedParameter Id="4" ValueType="double" UnitType="mm" ObjectType="kModelParameterObject"/>
  </FamilyTemplate></FamilyTemplates>
  <ParameterMap>
    <MemberParametersMap>
      <ColumnsToTemplate>
        <ColumnToTemplate TableColumn="Desc"><TemplatesParameter>
          <TemplateParameter TemplateName="T1" ParameterId="1"/>
          <TemplateParameter TemplateName="T1" ParameterId="2"/>
          <TemplateParameter TemplateName="T1" ParameterId="3"/>
        </TemplatesParameter></ColumnToTemplate>
        <ColumnToTemplate TableColumn="B"><TemplatesParameter>
          <TemplateParameter TemplateName="T1" ParameterId="4"/>
        </TemplatesParameter></ColumnToTemplate>
      </ColumnsToTemplate>
      <ParamsToColumn>
        <ParamToColumn TableColumn="Desc"><CategoryParameterRef Category="c" CategoryParameter="p-desc"/></ParamToColumn>
        <ParamToColumn TableColumn="B"><CategoryParameterRef Category="c" CategoryParameter="p-b"/></ParamToColumn>
      </ParamsToColumn>
    </MemberParametersMap>
    <FamilyParametersMap><ParamsToTemplate>
      <ParamTemplateValue ConstantValue="5"><CategoryParameterRef Category="c" CategoryParameter="p-fixed"/>
        <TemplatesParameter><TemplateParameter TemplateName="T1" ParameterId="2"/></TemplatesParameter>
      </ParamTemplateValue>
    </ParamsToTemplate></FamilyParametersMap>
  </ParameterMap>
  <FamilyTable>
    <Columns>
      <Column ColumnId="RID" ValueType="string" Hidden="true"/>
      <Column ColumnId="A" ValueType="double" UnitType="mm" KeyWeight="1"/>
      <Column ColumnId="Desc" ValueType="string" Hidden="false" KeyWeight="2"/>
      <Column ColumnId="B" ValueType="double" UnitType="mm" KeyWeight="3"/>
      <Column ColumnId="C" ValueType="string" Hidden="false"/>
    </Columns>
    <Rows>
      <Row RowId="r1"><Cell ColumnId="RID">r1</Cell><Cell ColumnId="A">1</Cell><Cell ColumnId="Desc">one</Cell></Row>
      <Row RowId="r2"><Cell ColumnId="Desc">two</Cell><Cell ColumnId="C">c2</Cell></Row>
    </Rows>
  </FamilyTable>
</Family>)";

// Desc has a title, a formula and cell texts here, so each kind of localized data is present to be
// removed. C has strings of its own, which must survive the deletion of Desc.
const wchar_t* const kDeleteEn =
    LR"(<FamilyStrings xml:lang="en-US"><Table>
  <ColumnStrings ColumnId="Desc">
    <Title>Description</Title><ColumnwideValue>"x"</ColumnwideValue>
    <Rows><CellString RowId="r1">one en</CellString><CellString RowId="r2">two en</CellString></Rows>
  </ColumnStrings>
  <ColumnStrings ColumnId="C"><Title>C en</Title><Rows><CellString RowId="r2">c2 en</CellString></Rows></ColumnStrings>
</Table></FamilyStrings>)";
// Has a cell text for r1 but none for r2, and no entry for C, so the deletion must also cope with
// a strings document that covers just part of the table.
const wchar_t* const kDeleteDe =
    LR"(<FamilyStrings xml:lang="de-DE"><Table>
  <ColumnStrings ColumnId="Desc">
    <Title>Beschreibung</Title><ColumnwideValue>"y"</ColumnwideValue>
    <Rows><CellString RowId="r1">eins</CellString></Rows>
  </ColumnStrings>
</Table></FamilyStrings>)";

// Opens a family in which Desc is referred to from everywhere a column can leave traces in these
// tests: cells, two strings documents, both kinds of mapping record, template parameters and key
// weights. Its neighbours A, B and C show what must stay.
class category_params_test_delete_column : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table pointer is taken from this family and is usable only while the family lives,
        // so the two members have to be set together.
        family = OpenFamily(kDeleteXml, {kDeleteEn, kDeleteDe});
        table = family->GetEncapFamilyTable();
    }

    // Id, key weight in the model and in the document, of every column in table order.
    std::vector<std::wstring> KeyWeights() const
    {
        std::vector<std::wstring> weights;
        for (const CString& id : table->GetAllColumnIDs()) {
            CEncapFamilyColumn* column = table->GetFamilyColumnByID(id);
            // The model and the document are shown side by side, as in Desc=2/2, so that a weight
            // changed in one and forgotten in the other is seen. A column without the attribute
            // gives 0 and the absent marker, which also reveals an attribute added needlessly.
            weights.push_back(id.str() + L"=" + std::to_wstring(column->GetKeyWeight()) + L"/" +
                              Attribute(column->GetXMLNode(), L"KeyWeight"));
        }
        return weights;
    }

    std::unique_ptr<CEncapFamily> family;
    CEncapFamilyTable* table = nullptr;
};

// Follows the deletion of Desc through each place that knows the column: the table, the cells, the
// strings of both languages, the mapping records and the answers the family remembers.
// Neighbouring data is counted as well, to catch a deletion that reaches too far.
TEST_F(category_params_test_delete_column, the_column_goes_with_its_cells_strings_and_records)
{
    CEncapFamilyColumn* desc = table->GetFamilyColumnByID(L"Desc");
    // Makes the family remember the column before it is deleted. If that answer were not dropped
    // along with the column, the same request at the end would return a pointer to a column the
    // table no longer has.
    ASSERT_EQ(family->GetCategoryParamColumn(L"p-desc"), desc);
    ASSERT_TRUE(table->DeleteColumn(table->GetFamilyColumnIndexByID(L"Desc")));
    const XMLNode root = FamilyRoot(*family);

    EXPECT_EQ(table->GetFamilyColumnByID(L"Desc"), nullptr);
    EXPECT_EQ(table->GetAllColumnIDs(), (std::vector<CString>{L"RID", L"A", L"B", L"C"}));
    EXPECT_EQ(Count(root, L"FamilyTable/Columns/Column[@ColumnId='Desc']"), 0u);
    EXPECT_EQ(Count(root, L"FamilyTable/Rows/Row/Cell[@ColumnId='Desc']"), 0u);
    EXPECT_EQ(CellText(*table->GetFamilyRowByID(L"r2"), L"C"), L"c2");

    // Both languages are checked and not just the actual one at index 0, since the strings of a
    // deleted column would otherwise stay behind in the others.
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        const XMLNode strings = StringsRoot(*family, index);
        // The column's element stays, empty of what the column had.
        EXPECT_EQ(Count(strings, L"Table/ColumnStrings[@ColumnId='Desc']"), 1u);
        for (const wchar_t* xpath :
             {L"Table/ColumnStrings[@ColumnId='Desc']/Title", L"Table/ColumnStrings[@ColumnId='Desc']/ColumnwideValue",
              L"Table/ColumnStrings[@ColumnId='Desc']/Rows/CellString"}) {
            EXPECT_EQ(Count(strings, xpath), 0u) << ToUtf8(xpath);
        }
    }
    EXPECT_EQ(Count(StringsRoot(*family, 0), L"Table/ColumnStrings[@ColumnId='C']/Title"), 1u);
    EXPECT_EQ(Count(StringsRoot(*family, 0), L"Table/ColumnStrings[@ColumnId='C']/Rows/CellString"), 1u);

    // Its records go, those of the other columns stay.
    EXPECT_EQ(Count(root, L"ParameterMap/MemberParametersMap/ColumnsToTemplate/ColumnToTemplate[@TableColumn='Desc']"),
              0u);
    EXPECT_EQ(Supplies(*family, L"Desc").size(), 0u);
    EXPECT_EQ(Count(root, L"ParameterMap/MemberParametersMap/ColumnsToTemplate/ColumnToTemplate[@TableColumn='B']"),
              1u);
    EXPECT_EQ(Supplies(*family, L"B").size(), 1u);
    CEncapFamilyMapping& mapping = *family->GetEncapFamilyMapping();
    // The mapping has records of its own beside the XML elements counted above, so their removal
    // is checked separately. The record of B must still be found afterwards.
    EXPECT_EQ(mapping.GetColumnTemplateRecord(L"Desc"), nullptr);
    EXPECT_EQ(mapping.GetColumnParamRecord(L"Desc"), nullptr);
    EXPECT_NE(mapping.GetColumnParamRecord(L"B"), nullptr);

    // The family no longer hands out the deleted column.
    EXPECT_EQ(family->GetCategoryParamColumn(L"p-desc"), nullptr);
    EXPECT_FALSE(family->IsFamilyColumnLocalized(L"Desc"));
}

// Desc refers to the template parameters 1, 2 and 3. Nothing else refers to 1 and 3, so they are
// deleted; 2 is also used by the constant p-fixed, and 4 belongs to B. Parameter 3 is nested
// inside 2, so it has to be taken out of a parent that stays.
TEST_F(category_params_test_delete_column, template_parameters_only_it_referred_to_are_deleted)
{
    ASSERT_TRUE(table->DeleteColumn(table->GetFamilyColumnIndexByID(L"Desc")));
    CEncapFamilyTemplate& familyTemplate = *family->GetEncapFamilyMapping()->GetFamilyTemplate(L"T1");
    EXPECT_EQ(familyTemplate.GetParameter(1), nullptr);
    EXPECT_EQ(familyTemplate.GetParameter(3), nullptr);
    EXPECT_NE(familyTemplate.GetParameter(4), nullptr);

    // The family constant still refers to it: kept as a unitless text.
    CEncapFamilyTemplateParameter* shared = familyTemplate.GetParameter(2);
    ASSERT_NE(shared, nullptr);
    // With the column gone, the unit mm and the type double no longer describe what feeds the
    // parameter, so both attributes must be rewritten on the element that is kept.
    EXPECT_EQ(Attribute(shared->GetXMLNode(), L"UnitType"), L"ul");
    EXPECT_EQ(Attribute(shared->GetXMLNode(), L"ValueType"), L"string");

    std::vector<std::wstring> ids;
    // The double slash reaches nested parameters too, so number 3 would be listed if it were still
    // inside 2, or if it had been moved out of it.
    for (const XMLNode& parameter :
         Select(FamilyRoot(*family), L"FamilyTemplates/FamilyTemplate//GeneralizedParameter")) {
        ids.push_back(Attribute(parameter, L"Id"));
    }
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"2", L"4"}));
}

// Weights stay consecutive after a deletion. Desc had 2, so B goes from 3 to 2, while A with 1
// lies below and keeps its weight. A weight of 0 means that the column is not part of the key, and
// it stays 0 without an attribute being written.
TEST_F(category_params_test_delete_column, key_weights_above_the_deleted_one_move_down)
{
    // Asserted before the deletion so that a wrong starting state is not mistaken for an error in
    // moving the weights.
    ASSERT_EQ(KeyWeights(),
              (std::vector<std::wstring>{L"RID=0/<absent>", L"A=1/1", L"Desc=2/2", L"B=3/3", L"C=0/<absent>"}));
    ASSERT_TRUE(table->DeleteColumn(table->GetFamilyColumnIndexByID(L"Desc")));
    EXPECT_EQ(KeyWeights(), (std::vector<std::wstring>{L"RID=0/<absent>", L"A=1/1", L"B=2/2", L"C=0/<absent>"}));
}

TEST_F(category_params_test_delete_column, an_index_outside_the_list_changes_nothing)
{
    const std::wstring before = FamilyXmlOf(*family);
    // The table has five columns with the indexes 0 to 4, so 5 is the first one past the end and
    // -1 the first one before the start.
    for (int index : {-1, 5, 100}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(table->DeleteColumn(index));
    }
    EXPECT_EQ(FamilyXmlOf(*family), before);
    EXPECT_EQ(table->GetColumnsCount(), 5u);
}

// After a rename the table and the column disagree about the id. Lookup, cells and strings still
// go by C, so a deletion that asked the column for its present id would leave the old cells and
// texts behind.
TEST_F(category_params_test_delete_column, a_renamed_column_is_deleted_under_the_id_the_table_knows)
{
    // The table keeps a column under the id it was loaded with.
    CEncapFamilyColumn* column = table->GetFamilyColumnByID(L"C");
    column->SetColumnID(L"Renamed");
    // The index is found through the old id, which still works after the rename because the
    // table's list was not updated by it.
    ASSERT_TRUE(table->DeleteColumn(table->GetFamilyColumnIndexByID(L"C")));
    EXPECT_EQ(table->GetFamilyColumnByID(L"C"), nullptr);
    EXPECT_EQ(table->GetFamilyColumnByID(L"Renamed"), nullptr);
    EXPECT_EQ(table->GetAllColumnIDs(), (std::vector<CString>{L"RID", L"A", L"Desc", L"B"}));
    // The element is looked for under the new id, and the cells and strings below under the old
    // one, because the rename was made on the column and not on its cells.
    EXPECT_EQ(Count(FamilyRoot(*family), L"FamilyTable/Columns/Column[@ColumnId='Renamed']"), 0u);
    EXPECT_EQ(Count(FamilyRoot(*family), L"FamilyTable/Rows/Row/Cell[@ColumnId='C']"), 0u);
    EXPECT_EQ(Count(StringsRoot(*family, 0), L"Table/ColumnStrings[@ColumnId='C']/Rows/CellString"), 0u);
}

}  // namespace
