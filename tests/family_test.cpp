// The family: opening from texts, languages, the category-parameter index, ownership.
#include "family_fixture.h"
#include "test_locale.h"

#include <partfam/mapping.h>
#include <partfam/util.h>

#include <cstdlib>
#include <string>

using namespace partfam;
using namespace partfam::familytest;

namespace {

// Gives the list the vector type that the expected values are written in, so both sides of a
// comparison match.
std::vector<CString> Languages(const CEncapFamily& family)
{
    return family.GetLanguages();
}

// Opens the complete sample document and checks that each part reached its object: table and
// mapping point back to the family, and the mapping holds the two top-level nodes. The first
// strings document, en-US, sets the actual language. The counts 8 and 3 follow the Column and Row
// elements of kFamilyXml, so they change with it.
TEST(family_test, opens_mapping_table_and_languages)
{
    auto family = OpenFamily(kFamilyXml);
    ASSERT_NE(family->GetEncapFamilyTable(), nullptr);
    ASSERT_NE(family->GetEncapFamilyMapping(), nullptr);
    EXPECT_EQ(family->GetEncapFamilyTable()->GetFamily(), family.get());
    EXPECT_EQ(family->GetEncapFamilyMapping()->GetFamily(), family.get());

    CString name;
    family->GetEncapFamilyMapping()->GetTemplatesNode().GetNodeName(name);
    EXPECT_EQ(name, L"FamilyTemplates");
    family->GetEncapFamilyMapping()->GetParameterMapNode().GetNodeName(name);
    EXPECT_EQ(name, L"ParameterMap");

    EXPECT_EQ(family->GetFamStringsCount(), 2);
    EXPECT_EQ(Languages(*family), (std::vector<CString>{L"en-US", L"de-DE"}));
    CString language;
    family->GetActualLanguage(language);
    EXPECT_EQ(language, L"en-US");
    EXPECT_EQ(family->GetEncapFamilyTable()->GetColumnsCount(), 8u);
    EXPECT_EQ(family->GetEncapFamilyTable()->GetRowsCount(), 3u);
}

// The constructor that takes a parsed document must give the same table, languages and XML as the
// one that takes text. The difference is ownership of the document, which is checked by pointer.
TEST(family_test, opens_from_a_parsed_document_which_it_shares)
{
    XMLParser parsed;
    ASSERT_TRUE(parsed.SetXmlUtf8(ToUtf8(kFamilyXml)));
    CEncapFamily family(parsed, {kStringsEn, kStringsDe}, L"", new StubProvider(), false);
    auto fromText = OpenFamily(kFamilyXml);
    ASSERT_NE(family.GetEncapFamilyTable(), nullptr);
    EXPECT_EQ(family.GetEncapFamilyTable()->GetAllRowIDs(), fromText->GetEncapFamilyTable()->GetAllRowIDs());
    EXPECT_EQ(family.GetEncapFamilyTable()->GetAllColumnIDs(), fromText->GetEncapFamilyTable()->GetAllColumnIDs());
    EXPECT_EQ(Languages(family), Languages(*fromText));
    EXPECT_EQ(FamilyXmlOf(family), FamilyXmlOf(*fromText));
    // The same document object, not an equal copy, so an edit through the family is also an edit
    // of the caller's parser.
    EXPECT_EQ(family.GetFamilyXML().GetDocument(), parsed.GetDocument());

    // A document that did not parse, or that has no root element, opens nothing.
    XMLParser notWellFormed;
    // The result is not asserted because this text is meant to fail: the element is never closed.
    notWellFormed.SetXmlUtf8("<Family>");
    XMLParser empty;
    for (const XMLParser* document : {&notWellFormed, &empty}) {
        // Each family gets its own provider, because each one deletes the provider it was given.
        // The valid strings text is not loaded either, as the count of 0 shows.
        CEncapFamily nothing(*document, {kStringsEn}, L"", new StubProvider(), false);
        EXPECT_EQ(nothing.GetEncapFamilyTable(), nullptr);
        EXPECT_EQ(nothing.GetEncapFamilyMapping(), nullptr);
        EXPECT_EQ(nothing.GetFamStringsCount(), 0);
    }
}

TEST(family_test, strings_documents_by_index_share_the_family_documents)
{
    auto family = OpenFamily(kFamilyXml);
    XMLParser strings;
    ASSERT_TRUE(family->GetStringsFamilyXML(1, strings));
    // The node is added through one parser and then looked for through a second one obtained with
    // the same index. Finding it there shows that both refer to the family's own document.
    strings.GetRootNode().AddNode(L"Description", L"changed");

    XMLParser again;
    ASSERT_TRUE(family->GetStringsFamilyXML(1, again));
    XMLNodeArray found;
    again.GetRootNode().GetChildNodes(L"Description", found);
    EXPECT_EQ(found.GetSize(), 1);
    CString lang;
    again.GetRootNode().GetProperty(L"xml:lang", lang);
    EXPECT_EQ(lang, L"de-DE");

    XMLParser untouched;
    // Valid indexes run from 0 to one less than the count, here 0 and 1. A refused index returns
    // false and leaves the caller's parser as it was.
    EXPECT_FALSE(family->GetStringsFamilyXML(-1, untouched));
    EXPECT_FALSE(family->GetStringsFamilyXML(2, untouched));
    EXPECT_EQ(untouched.GetRootNode().GetChildCount(), 0);
}

TEST(family_test, strings_texts_are_accepted_skipped_and_keyed_as_documented)
{
    struct Case {
        const char* name;
        std::vector<CString> strings;
        std::vector<CString> languages;
        const wchar_t* actual;
    };
    // Each row gives the texts handed in, the languages expected in list order, and the actual
    // language, which is the first listed one or empty when none was accepted. A skipped text
    // takes no place: after the malformed one, de-DE comes first.
    const Case cases[] = {
        {"none", {}, {}, L""},
        {"malformed is skipped", {L"<FamilyStrings xml:lang='en'>", kStringsDe}, {L"de-DE"}, L"de-DE"},
        {"no xml:lang is the empty language", {L"<FamilyStrings/>", kStringsEn}, {L"", L"en-US"}, L""},
        {"languages differing in case are both listed",
         {L"<S xml:lang='en-US'><A/></S>", L"<S xml:lang='EN-us'><B/></S>"},
         {L"en-US", L"EN-us"},
         L"en-US"},
        {"a document type declaration is refused", {L"<!DOCTYPE S><S xml:lang='fr'/>"}, {}, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto family = OpenFamily(kFamilyXml, c.strings);
        EXPECT_EQ(family->GetFamStringsCount(), static_cast<int>(c.languages.size()));
        EXPECT_EQ(Languages(*family), c.languages);
        // The preset text shows that the call always writes its argument, even when the family has
        // no strings document and the answer is empty.
        CString actual = L"unchanged";
        family->GetActualLanguage(actual);
        EXPECT_EQ(actual, c.actual);
    }
}

// The list keeps both spellings, but fetching a document by index goes through its language
// without regard to case. The later text has replaced the earlier one there, so index 0 and index
// 1 both give the document holding B.
TEST(family_test, languages_differing_in_case_resolve_to_the_later_document)
{
    auto family = OpenFamily(kFamilyXml, {L"<S xml:lang='en-US'><A/></S>", L"<S xml:lang='EN-us'><B/></S>"});
    for (int index = 0; index < 2; ++index) {
        XMLParser strings;
        ASSERT_TRUE(family->GetStringsFamilyXML(index, strings));
        XMLNode first;
        strings.GetRootNode().GetFirstChildNode(first);
        CString name;
        first.GetNodeName(name);
        EXPECT_EQ(name, L"B") << index;
    }
}

// Covers text that breaks off, empty text, text that is no XML, and a null pointer. In each case
// there is no table and no mapping, the two default strings texts are not counted, and queries
// still answer.
TEST(family_test, family_text_that_does_not_load_leaves_an_empty_family)
{
    const wchar_t* const texts[] = {L"<Family><FamilyTable>", L"", L"not xml", nullptr};
    for (const wchar_t* text : texts) {
        // The null case needs its own label, since it has no text to convert.
        SCOPED_TRACE(text == nullptr ? "null" : ToUtf8(text));
        auto family = OpenFamily(text);
        EXPECT_EQ(family->GetEncapFamilyTable(), nullptr);
        EXPECT_EQ(family->GetEncapFamilyMapping(), nullptr);
        EXPECT_EQ(family->GetFamStringsCount(), 0);
        EXPECT_FALSE(family->IsCatParamLocalized(L"p-top"));
    }
}

// A document that parses always gets its table and mapping objects, even when the elements behind
// them are absent. Callers can therefore tell an empty family from one that failed to load, where
// both pointers are null.
TEST(family_test, missing_top_level_elements_are_not_errors)
{
    auto family = OpenFamily(L"<Family/>");
    ASSERT_NE(family->GetEncapFamilyTable(), nullptr);
    ASSERT_NE(family->GetEncapFamilyMapping(), nullptr);
    EXPECT_FALSE(family->GetEncapFamilyMapping()->GetTemplatesNode().IsNode());
    EXPECT_FALSE(family->GetEncapFamilyMapping()->GetParameterMapNode().IsNode());
    CEncapFamilyTable& table = *family->GetEncapFamilyTable();
    EXPECT_EQ(table.GetColumnsCount(), 0u);
    EXPECT_EQ(table.GetRowsCount(), 0u);
    EXPECT_EQ(table.GetFamilyRowByIndex(0), nullptr);
    CComBSTR xml;
    // There is no FamilyTable element to write out, so the call reports failure instead of giving
    // an empty text.
    EXPECT_FALSE(table.GetXml(xml));
}

TEST(family_test, category_parameters_are_indexed_below_top_level_categories_only)
{
    auto family = OpenFamily(kFamilyXml);
    struct Case {
        const wchar_t* name;
        bool localized;
    };
    // Absent names and names indexed without the attribute both answer false, so the index itself
    // is seen only through parameters marked as localized.
    const Case cases[] = {
        {L"p-top", true},       // directly in a category
        {L"P-TOP", true},       // names compare without regard to case
        {L"p-deep", true},      // at any depth below it; "TRUE" reads as true
        {L"p-plain", false},    // indexed, but without "ValueLocalized"
        {L"p-outside", false},  // directly under "Categories": not indexed
        {L"", false},           // the parameter without "InternalName" is not indexed
        {L"missing", false},
    };
    for (const Case& c : cases) EXPECT_EQ(family->IsCatParamLocalized(c.name), c.localized) << ToUtf8(c.name);
}

TEST(family_test, owns_and_deletes_the_provider_and_gives_it_a_back_pointer)
{
    bool deleted = false;
    auto* provider = new StubProvider(&deleted);
    {
        // The inner scope ends the family's life before the flag is read again. After that the
        // provider pointer dangles and must not be used, which is why the flag lives outside the
        // provider.
        CEncapFamily family(kFamilyXml, {kStringsEn}, L"", provider, false);
        EXPECT_EQ(provider->Family(), &family);
        EXPECT_EQ(family.GetEvaluatorProvider(), provider);
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted);

    deleted = false;
    provider = new StubProvider(&deleted);
    {
        // The constructor without a document takes ownership in the same way, although it creates
        // neither table nor mapping.
        CEncapFamily empty(provider, false);
        EXPECT_EQ(provider->Family(), &empty);
        EXPECT_EQ(empty.GetEncapFamilyTable(), nullptr);
        EXPECT_EQ(empty.GetEncapFamilyMapping(), nullptr);
    }
    EXPECT_TRUE(deleted);
}

// A plain number such as r1's Width is read without the host, so the table works with no provider
// at all. Both constructors must accept null.
TEST(family_test, a_null_provider_is_tolerated)
{
    CEncapFamily family(kFamilyXml, {kStringsEn}, L"", nullptr, false);
    ASSERT_NE(family.GetEncapFamilyTable(), nullptr);
    EXPECT_EQ(ValueOf(*family.GetEncapFamilyTable(), L"r1", L"Width"), L"5");
    CEncapFamily empty(nullptr, true);
    EXPECT_EQ(empty.GetEvaluatorProvider(), nullptr);
}

// A separator of L'\0' stands for "do not localize". The table has to report the same setting as
// its family. The expected character is asked from CStringUtil, since it depends on the locale the
// tests run under.
TEST(family_test, decimal_separator_follows_the_flag)
{
    auto off = std::make_unique<CEncapFamily>(kFamilyXml, std::vector<CString>{}, L"", new StubProvider(), false);
    EXPECT_FALSE(off->LocalizeDecimalSeparator());
    EXPECT_EQ(off->GetDecimalSeparator(), L'\0');
    EXPECT_EQ(off->GetEncapFamilyTable()->GetDecimalSeparator(), L'\0');

    auto on = std::make_unique<CEncapFamily>(kFamilyXml, std::vector<CString>{}, L"", new StubProvider(), true);
    EXPECT_TRUE(on->LocalizeDecimalSeparator());
    EXPECT_EQ(on->GetDecimalSeparator(), CStringUtil::GetDecimalSeparator());
    EXPECT_TRUE(on->GetEncapFamilyTable()->LocalizeDecimalSeparator());
    EXPECT_EQ(on->GetEncapFamilyTable()->GetDecimalSeparator(), CStringUtil::GetDecimalSeparator());

    CEncapFamily empty(new StubProvider(), false);
    EXPECT_EQ(empty.GetDecimalSeparator(), L'\0');
}

// LC_ALL for the scope of a test.
struct ScopedLocaleEnvironment : partfam_test::ScopedEnvironment {
    // LC_ALL outranks LANG and the single LC_ variables, so the value given here decides whatever
    // the machine has set.
    explicit ScopedLocaleEnvironment(const char* value) : ScopedEnvironment("LC_ALL", value) {}
};

TEST(family_test, decimal_separator_is_fixed_at_construction_from_the_user_locale)
{
    ScopedLocaleEnvironment german("de_DE.UTF-8");
    // Without the German locale the separator would not be a comma, and the checks below could not
    // tell a stored value from a fresh lookup.
    if (CStringUtil::GetDecimalSeparator() != L',') GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    CEncapFamily on(kFamilyXml, {kStringsEn}, L"", new StubProvider(), true);
    CEncapFamily off(kFamilyXml, {kStringsEn}, L"", new StubProvider(), false);
    {
        // The locale changes while both families are alive. The first keeps the comma it found
        // when it was built, and the second keeps L'\0'.
        ScopedLocaleEnvironment plain("C");
        EXPECT_EQ(on.GetDecimalSeparator(), L',');
        EXPECT_EQ(off.GetDecimalSeparator(), L'\0');
    }
}

TEST(family_test, range_column_values_reach_the_table)
{
    auto family = OpenFamily(kFamilyXml);
    std::map<CString, CString> ranges{{L"Width", L"[1;10;1;5]"}};
    family->SetRangeColumnValues(ranges);
    // Changing the caller's map afterwards must not reach the table, which keeps the values it was
    // handed.
    ranges[L"Width"] = L"changed after handing over";

    CString range = L"unchanged";
    EXPECT_TRUE(family->GetEncapFamilyTable()->GetRangeColumnValue(L"Width", range));
    EXPECT_EQ(range, L"[1;10;1;5]");
    range = L"unchanged";
    // Column ids match exactly here, unlike category parameter names. A miss returns false and
    // leaves the output text alone.
    EXPECT_FALSE(family->GetEncapFamilyTable()->GetRangeColumnValue(L"width", range));
    EXPECT_EQ(range, L"unchanged");

    CEncapFamily empty(new StubProvider(), false);
    empty.SetRangeColumnValues(ranges);  // no table: nothing happens
}

TEST(family_test, edits_are_seen_in_the_family_document_at_once)
{
    auto family = OpenFamily(kFamilyXml);
    CEncapFamilyTable& table = *family->GetEncapFamilyTable();
    // Row r3 has no cells in the sample, so this call has to create the Cell element, not just
    // change its text.
    table.SetValue(L"r3", L"Name", L"M8", false);
    table.GetFamilyColumnByID(L"Count")->SetTitle(L"Number");

    XMLParser reparsed;
    // The edits are looked up in a fresh parse of the written text, so they must be in the
    // document and not only in the table's own objects.
    ASSERT_TRUE(reparsed.SetXml(FamilyXmlOf(*family).c_str()));
    XMLNode cell;
    ASSERT_TRUE(reparsed.GetRootNode().GetChildNode(L"FamilyTable/Rows/Row[@RowId='r3']/Cell[@ColumnId='Name']", cell));
    CString text;
    cell.GetNodeText(text);
    EXPECT_EQ(text, L"M8");
    XMLNode column;
    ASSERT_TRUE(reparsed.GetRootNode().GetChildNode(L"FamilyTable/Columns/Column[@ColumnId='Count']", column));
    column.GetProperty(L"Title", text);
    EXPECT_EQ(text, L"Number");
}

}  // namespace
