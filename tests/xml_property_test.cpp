// XMLNode properties (attributes): typed reads and writes, absent attributes, prefixed names,
// nodes that are not elements, and independence from the process locale.
#include "xml_test_util.h"

#include <cmath>

using namespace partfam;
using namespace partfam::xmltest;

namespace {

// An element whose attribute v holds the text (written into the XML, so setters play no part).
XMLParser ElementWith(const std::wstring& text)
{
    // The text ends up between double quotes, so it must go through Escaped first; a raw quote,
    // ampersand or less-than sign in a case would otherwise break the markup.
    return ParseXml((L"<e v=\"" + Escaped(text, true) + L"\"/>").c_str());
}

}  // namespace

// --- reading ---------------------------------------------------------------------------------------

TEST(xml_property_test, get_property_text)
{
    XMLParser parser(L"<e v='a &amp; b' empty=''/>");
    XMLNode e = parser.GetRootNode();

    // The stale seed tells an output that was cleared apart from one that was never written. A
    // failed text read has to return false and also empty the string, so a caller never carries on
    // with the previous value.
    CString text(L"stale");
    EXPECT_TRUE(e.GetProperty(L"v", text));
    EXPECT_EQ(text.str(), L"a & b");
    // An attribute that is present but empty still counts as found. The text is the same as for an
    // absent one, so only the return value separates the two.
    EXPECT_TRUE(e.GetProperty(L"empty", text));
    EXPECT_EQ(text.str(), L"");
    text = L"stale";
    EXPECT_FALSE(e.GetProperty(L"missing", text));
    EXPECT_EQ(text.str(), L"");
    text = L"stale";
    EXPECT_FALSE(e.GetProperty(L"V", text));  // names are case-sensitive
    EXPECT_EQ(text.str(), L"");

    CComBSTR bstr(L"stale");
    EXPECT_TRUE(e.GetProperty(L"v", bstr));
    EXPECT_EQ(std::wstring(bstr), L"a & b");
    EXPECT_FALSE(e.GetProperty(L"missing", bstr));
    EXPECT_EQ(bstr.Length(), 0u);

    VARIANT value;
    VariantInit(&value);
    EXPECT_TRUE(e.GetProperty(L"v", &value));
    EXPECT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(value.bstrVal.str(), L"a & b");
    // Frees the string the variant holds before the variant is passed as an output again. For the
    // absent attribute only the return value is checked.
    VariantClear(&value);
    EXPECT_FALSE(e.GetProperty(L"missing", &value));
}

// The return value says whether the attribute exists, not whether it holds a number: "abc" and ""
// give true with 0. Parsing skips leading blanks and stops at the first character that cannot
// continue a decimal number, so "1.5mm" gives 1.5, "1e" gives 1 because the exponent has no
// digits, and "0x10" gives 0 because it stops at the x. The words inf and nan are not accepted as
// numbers, unlike in strtod.
TEST(xml_property_test, get_property_double_reads_the_leading_number)
{
    struct Case {
        const wchar_t* text;
        double value;
    };
    const Case cases[] = {
        {L"3.5", 3.5}, {L"-2.5e3", -2500}, {L"  7.25", 7.25}, {L"1.5mm", 1.5}, {L"+4", 4}, {L".5", 0.5},
        {L"1e", 1},    {L"2E-2", 0.02},    {L"1,5", 1},       {L"abc", 0},     {L"", 0},   {L"0x10", 0},
        {L"inf", 0},   {L"nan", 0},        {L"-", 0},         {L"12", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        XMLParser parser = ElementWith(c.text);
        // No case expects 99, so an output left unwritten fails the comparison.
        double value = 99;
        EXPECT_TRUE(parser.GetRootNode().GetProperty(L"v", value));
        EXPECT_DOUBLE_EQ(value, c.value);
    }
    XMLParser parser(L"<e/>");
    double value = 99;
    // Absence is the one case here that returns false, and the output is still set to 0.
    EXPECT_FALSE(parser.GetRootNode().GetProperty(L"missing", value));
    EXPECT_EQ(value, 0);
}

// German uses a comma as decimal separator and a point for grouping, so any conversion that
// consults the C locale would misread or miswrite the numbers below.
TEST(xml_property_test, numbers_ignore_the_process_locale)
{
    ScopedLocale german("de_DE.UTF-8");
    if (!german.active()) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    // Copied into a string because a later setlocale call may overwrite the buffer the returned
    // pointer refers to.
    const std::string before = std::setlocale(LC_ALL, nullptr);

    XMLParser parser(L"<e point='3.5' comma='1,5'/>");
    XMLNode e = parser.GetRootNode();
    double value = 0;
    EXPECT_TRUE(e.GetProperty(L"point", value));
    EXPECT_DOUBLE_EQ(value, 3.5);
    EXPECT_TRUE(e.GetProperty(L"comma", value));
    // The comma ends the number even under a locale where it is the decimal separator: 1,5 reads
    // as 1, the same as in the table of the previous test.
    EXPECT_DOUBLE_EQ(value, 1);

    EXPECT_TRUE(e.SetProperty(L"written", 2.5));
    EXPECT_EQ(PropOf(e, L"written"), L"2.500000000000");
    EXPECT_TRUE(e.SetProperty(L"big", 1234567.5));
    EXPECT_EQ(PropOf(e, L"big"), L"1234567.500000000000");
    // Reads and writes must not leave a different locale behind, as the setting is shared by the
    // whole process.
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

// Accepts the word true in the three spellings listed and nonzero numbers such as "-1" and "2".
// Other text, including "yes" and the empty string, reads as false but still returns true because
// the attribute exists.
TEST(xml_property_test, get_property_bool)
{
    struct Case {
        const wchar_t* text;
        bool value;
    };
    const Case cases[] = {
        {L"true", true},   {L"TRUE", true},   {L"True", true}, {L"1", true},    {L"-1", true}, {L"2", true},
        {L"false", false}, {L"FALSE", false}, {L"0", false},   {L"yes", false}, {L"", false},  {L"no", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        XMLParser parser = ElementWith(c.text);
        // Starting from the opposite of the expected value proves that the call writes the output
        // in both directions.
        bool value = !c.value;
        EXPECT_TRUE(parser.GetRootNode().GetProperty(L"v", value));
        EXPECT_EQ(value, c.value);
    }
    XMLParser parser(L"<e/>");
    bool value = true;
    EXPECT_FALSE(parser.GetRootNode().GetProperty(L"missing", value));
    EXPECT_FALSE(value);
}

// Stricter than the bool overload of GetProperty: only the word counts, whatever its case, so "1"
// is false here, and " true" is false because leading blanks are not skipped.
TEST(xml_property_test, get_str_bool_property)
{
    struct Case {
        const wchar_t* text;
        bool value;
    };
    const Case cases[] = {
        {L"true", true},   {L"TRUE", true}, {L"True", true}, {L"1", false},
        {L"false", false}, {L"yes", false}, {L"", false},    {L" true", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        XMLParser parser = ElementWith(c.text);
        bool value = !c.value;
        EXPECT_TRUE(parser.GetRootNode().GetStrBoolProperty(L"v", value));
        EXPECT_EQ(value, c.value);
    }
    XMLParser parser(L"<e/>");
    // An absent attribute leaves the output as it was, so a caller can preload a default. Both
    // starting values are tried because one alone could not be told from a call that writes a
    // constant.
    for (bool before : {true, false}) {
        bool value = before;
        EXPECT_FALSE(parser.GetRootNode().GetStrBoolProperty(L"missing", value));
        EXPECT_EQ(value, before);
    }
}

// Unlike the double read, text that is not a number or does not fit makes an integer read return
// false. The int and short overloads then set the output to 0, while the long overload keeps the
// caller's value.
TEST(xml_property_test, get_property_integers)
{
    struct Case {
        const wchar_t* text;
        bool asInt;
        int intValue;
        bool asShort;
        short shortValue;
    };
    // The rows sit on the limits of each type: 32767 still fits a short, whereas 40000 fits only
    // an int. The lowest int is spelled as a subtraction because the literal 2147483648 is itself
    // outside the int range.
    const Case cases[] = {
        {L"12", true, 12, true, 12},
        {L"-7", true, -7, true, -7},
        {L"abc", false, 0, false, 0},
        {L"", false, 0, false, 0},
        {L"40000", true, 40000, false, 0},
        {L"32767", true, 32767, true, 32767},
        {L"-32768", true, -32768, true, -32768},
        {L"2147483647", true, 2147483647, false, 0},
        {L"-2147483648", true, -2147483647 - 1, false, 0},
        {L"2147483648", false, 0, false, 0},
        {L"99999999999999999999", false, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        XMLParser parser = ElementWith(c.text);
        XMLNode e = parser.GetRootNode();
        int i = 5;
        EXPECT_EQ(e.GetProperty(L"v", i), c.asInt);
        EXPECT_EQ(i, c.intValue);
        short s = 5;
        EXPECT_EQ(e.GetProperty(L"v", s), c.asShort);
        EXPECT_EQ(s, c.shortValue);
        long l = 77;
        // The long overload succeeds exactly where the int one does, so "2147483648" is refused
        // even on platforms whose long has 64 bits. On failure the preset 77 must survive.
        EXPECT_EQ(e.GetProperty(L"v", l), c.asInt);
        EXPECT_EQ(l, c.asInt ? static_cast<long>(c.intValue) : 77L);
    }
    XMLParser parser(L"<e/>");
    XMLNode e = parser.GetRootNode();
    int i = 5;
    short s = 5;
    long l = 77;
    EXPECT_FALSE(e.GetProperty(L"missing", i));
    EXPECT_FALSE(e.GetProperty(L"missing", s));
    EXPECT_FALSE(e.GetProperty(L"missing", l));
    EXPECT_EQ(i, 0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(l, 77);
}

// --- writing ---------------------------------------------------------------------------------------

TEST(xml_property_test, set_property_double_uses_twelve_decimals)
{
    struct Case {
        double value;
        const wchar_t* text;
    };
    const Case cases[] = {
        {1.0 / 3.0, L"0.333333333333"}, {2.5, L"2.500000000000"},       {-0.1, L"-0.100000000000"},
        {0, L"0.000000000000"},         {1e6, L"1000000.000000000000"}, {2.0 / 3.0, L"0.666666666667"},
        {-12, L"-12.000000000000"},
    };
    XMLParser parser(L"<e/>");
    XMLNode e = parser.GetRootNode();
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        EXPECT_TRUE(e.SetProperty(L"v", c.value));
        EXPECT_EQ(PropOf(e, L"v"), c.text);
        double back = 0;
        EXPECT_TRUE(e.GetProperty(L"v", back));
        // Rounding to twelve decimals moves a value by at most about 5e-13, which the 1e-12
        // tolerance covers. It grows with the magnitude, to 1e-6 for 1e6, but never drops below
        // 1e-12, so values near zero are not held to an impossible precision.
        EXPECT_NEAR(back, c.value, 1e-12 * std::max(1.0, std::fabs(c.value)));
    }
}

TEST(xml_property_test, set_property_other_types)
{
    XMLParser parser(L"<e/>");
    XMLNode e = parser.GetRootNode();
    // A writable array decays to wchar_t* instead of const wchar_t*, so this case exercises
    // overload resolution for a non-const buffer.
    wchar_t mutableText[] = L"mutable";
    struct Case {
        const char* what;
        bool result;
        const wchar_t* name;
        const wchar_t* text;
    };
    // The setters run while this table is being initialised, in the order listed, and each result
    // is stored in its row. The loop below reads only after the last write, so a setter that
    // disturbed an attribute written earlier would show up.
    const Case cases[] = {
        {"text", e.SetProperty(L"s", L"a \"q\" & 'b' <c>"), L"s", L"a \"q\" & 'b' <c>"},
        {"mutable text", e.SetProperty(L"m", mutableText), L"m", L"mutable"},
        {"empty text", e.SetProperty(L"empty", L""), L"empty", L""},
        {"int", e.SetProperty(L"i", -12), L"i", L"-12"},
        {"long", e.SetProperty(L"l", 123456L), L"l", L"123456"},
        {"bool true", e.SetProperty(L"bt", true), L"bt", L"true"},
        {"bool false", e.SetProperty(L"bf", false), L"bf", L"false"},
        {"str bool true", e.SetStrBoolProperty(L"st", true), L"st", L"true"},
        {"str bool false", e.SetStrBoolProperty(L"sf", false), L"sf", L"false"},
        {"variant text", e.SetProperty(L"vs", VARIANT::FromString(L"x")), L"vs", L"x"},
        {"variant int", e.SetProperty(L"vi", VARIANT::FromInt32(-5)), L"vi", L"-5"},
        {"variant short", e.SetProperty(L"vh", VARIANT::FromInt16(7)), L"vh", L"7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.result);
        EXPECT_EQ(PropOf(e, c.name), c.text);
    }

    // A boolean variant is stored as the DOM likes, as long as it reads back.
    for (bool flag : {true, false}) {
        ASSERT_TRUE(e.SetProperty(L"vb", VARIANT::FromBool(flag)));
        bool back = !flag;
        EXPECT_TRUE(e.GetProperty(L"vb", back));
        EXPECT_EQ(back, flag);
    }

    // Serialises the element and parses it again, which works only if the quotes, ampersand and
    // angle brackets were escaped on output; the in-memory check above cannot show that.
    EXPECT_EQ(PropOf(XMLParser(XmlOf(e).c_str()).GetRootNode(), L"s"), L"a \"q\" & 'b' <c>");
}

TEST(xml_property_test, set_property_replaces_in_place_and_appends_new_ones)
{
    XMLParser parser(L"<e a='1' b='2'/>");
    XMLNode e = parser.GetRootNode();
    EXPECT_TRUE(e.SetProperty(L"a", L"one"));
    EXPECT_TRUE(e.SetProperty(L"c", L"3"));
    EXPECT_TREE(e, L"<e a='one' b='2' c='3'/>");
}

TEST(xml_property_test, set_property_refuses_null_values_and_bad_names)
{
    XMLParser parser(L"<e keep='old'/>");
    XMLNode e = parser.GetRootNode();
    // The casts pick the overload, since a bare nullptr would fit both pointer types. A null value
    // is refused outright: it neither removes the existing attribute nor empties it.
    EXPECT_FALSE(e.SetProperty(L"keep", static_cast<const wchar_t*>(nullptr)));
    EXPECT_FALSE(e.SetProperty(L"keep", static_cast<wchar_t*>(nullptr)));
    EXPECT_FALSE(e.SetProperty(L"new", static_cast<const wchar_t*>(nullptr)));
    // These are names XML does not allow for an attribute: empty, starting with a digit,
    // containing a blank, an equals sign or markup, and having two colons.
    for (const wchar_t* name : {L"", L"1x", L"a b", L"a=b", L"<", L"a:b:c"}) {
        SCOPED_TRACE(Narrow(name));
        EXPECT_FALSE(e.SetProperty(name, L"v"));
        // The name is checked for the integer setter too, not just for text.
        EXPECT_FALSE(e.SetProperty(name, 3));
    }
    EXPECT_FALSE(e.SetProperty(nullptr, L"v"));
    // A refused write must leave no trace, neither a changed keep nor a half-created attribute.
    EXPECT_DOCUMENT_XML(parser, L"<e keep='old'/>");
}

TEST(xml_property_test, prefixed_names_are_qualified_names)
{
    XMLParser parser(L"<e xmlns:x='urn:x' xml:lang='de' x:k='1' k='plain'/>");
    XMLNode e = parser.GetRootNode();
    EXPECT_EQ(PropOf(e, L"xml:lang"), L"de");
    EXPECT_EQ(PropOf(e, L"x:k"), L"1");
    EXPECT_EQ(PropOf(e, L"k"), L"plain");
    // Lookup takes the name as written, prefix included, so lang does not find xml:lang, just as k
    // and x:k stay two separate attributes.
    EXPECT_EQ(PropOf(e, L"lang"), L"<absent>");

    EXPECT_TRUE(e.SetProperty(L"xml:lang", L"fr"));
    EXPECT_TRUE(e.SetProperty(L"x:k", L"2"));
    EXPECT_EQ(PropOf(e, L"xml:lang"), L"fr");
    EXPECT_EQ(PropOf(e, L"x:k"), L"2");
    EXPECT_EQ(PropOf(e, L"k"), L"plain");
    // The writes have to land on the existing prefixed attributes. Had they created unprefixed or
    // duplicate ones, the element would no longer match this markup.
    EXPECT_TREE(e, L"<e xmlns:x='urn:x' xml:lang='fr' x:k='2' k='plain'/>");
    XMLParser reparsed(XmlOf(parser).c_str());
    EXPECT_EQ(PropOf(reparsed.GetRootNode(), L"xml:lang"), L"fr");
    EXPECT_EQ(PropOf(reparsed.GetRootNode(), L"x:k"), L"2");

    EXPECT_TRUE(e.RemoveProperty(L"xml:lang"));
    EXPECT_TRUE(e.RemoveProperty(L"x:k"));
    EXPECT_EQ(PropOf(e, L"xml:lang"), L"<absent>");
    EXPECT_EQ(PropOf(e, L"x:k"), L"<absent>");
    EXPECT_EQ(PropOf(e, L"k"), L"plain");
}

TEST(xml_property_test, xml_lang_written_on_a_new_element)
{
    XMLParser parser;
    XMLNode root = parser.AddNode(L"Strings");
    // The attribute is passed to AddNode here and set through SetProperty on the next element, so
    // both ways of writing it go through the same queries below.
    XMLNode text = root.AddNode(L"Text", L"Schraube", L"xml:lang", L"de");
    ASSERT_TRUE(text.IsNode());
    EXPECT_TRUE(root.AddNode(L"Text", L"Bolt").SetProperty(L"xml:lang", L"en"));

    // The attribute is the xml namespace's lang, in memory as after a round trip.
    XMLParser reparsed(XmlOf(parser).c_str());
    for (const XMLNode& strings : {root, reparsed.GetRootNode()}) {
        XMLNode found;
        // The XPath lang() function looks at the attribute in the xml namespace, so one that
        // merely had the text xml:lang as its name would not match.
        ASSERT_TRUE(strings.GetChildNode(L"Text[lang('de')]", found));
        EXPECT_EQ(TextOf(found), L"Schraube");
        EXPECT_EQ(PropOf(found, L"xml:lang"), L"de");
        ASSERT_TRUE(strings.GetChildNode(L"Text[@xml:lang = 'en']", found));
        EXPECT_EQ(TextOf(found), L"Bolt");
    }
}

TEST(xml_property_test, remove_property)
{
    XMLParser parser(L"<e a='1' b='2'/>");
    XMLNode e = parser.GetRootNode();
    EXPECT_TRUE(e.RemoveProperty(L"a"));
    // Removing is idempotent: true means the attribute is not there afterwards, not that one was
    // deleted. False comes back when there is no element to act on, as with the empty node below.
    EXPECT_TRUE(e.RemoveProperty(L"a"));
    EXPECT_TRUE(e.RemoveProperty(L"missing"));
    EXPECT_TREE(e, L"<e b='2'/>");
    EXPECT_FALSE(XMLNode().RemoveProperty(L"b"));
}

TEST(xml_property_test, get_properties_in_document_order)
{
    XMLParser parser(L"<r><e z='1' a='2' m='3' xml:lang='en'/><none/></r>");
    CStringArray names;
    // The list is replaced, not appended to, so this entry must be gone afterwards.
    names.Add(L"stale");
    EXPECT_TRUE(Find(parser.GetRootNode(), L"e").GetProperties(names));
    EXPECT_EQ(Strings(names), (std::vector<std::wstring>{L"z", L"a", L"m", L"xml:lang"}));
    // An element without attributes is a success with an empty list; the four names from the
    // previous call must be cleared. A node that is not an element returns false instead.
    EXPECT_TRUE(Find(parser.GetRootNode(), L"none").GetProperties(names));
    EXPECT_TRUE(names.IsEmpty());
}

// Every property operation is for elements only.
TEST(xml_property_test, nodes_that_are_not_elements_have_no_properties)
{
    // The root carries k, the very name used in the calls below, so an operation that slipped
    // through to the parent element would find or change a real attribute.
    XMLParser parser(L"<r k='v'>text<!--c--><?p d?><![CDATA[z]]></r>");
    XMLNode root = parser.GetRootNode();
    struct Case {
        const char* what;
        XMLNode node;
    };
    const Case cases[] = {
        {"text", Find(root, L"text()")},
        {"comment", Find(root, L"comment()")},
        {"processing instruction", Find(root, L"processing-instruction()")},
        {"cdata",
         [&] {
             // XPath has no node test of its own for CDATA sections, so this one is reached by its
             // position as the last child.
             XMLNode n;
             root.GetLastChildNode(n);
             return n;
         }()},
        {"document", root.GetParentNode()},
        {"attribute", Find(root, L"@k")},
        {"empty node", XMLNode()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XMLNode node = c.node;
        CString text(L"stale");
        CComBSTR bstr(L"stale");
        int i = 5;
        short s = 5;
        long l = 77;
        double d = 9;
        bool b = true;
        bool strBool = true;
        VARIANT value;
        EXPECT_FALSE(node.GetProperty(L"k", text));
        EXPECT_FALSE(node.GetProperty(L"k", bstr));
        EXPECT_FALSE(node.GetProperty(L"k", i));
        EXPECT_FALSE(node.GetProperty(L"k", s));
        EXPECT_FALSE(node.GetProperty(L"k", l));
        EXPECT_FALSE(node.GetProperty(L"k", d));
        EXPECT_FALSE(node.GetProperty(L"k", b));
        EXPECT_FALSE(node.GetStrBoolProperty(L"k", strBool));
        EXPECT_FALSE(node.GetProperty(L"k", &value));
        // The outputs that survive an absent attribute survive a wrong node type as well: long and
        // the strict boolean keep what the caller put in.
        EXPECT_EQ(l, 77);
        EXPECT_TRUE(strBool);

        EXPECT_FALSE(node.SetProperty(L"k", L"x"));
        EXPECT_FALSE(node.SetProperty(L"k", 1));
        EXPECT_FALSE(node.SetProperty(L"k", 1L));
        EXPECT_FALSE(node.SetProperty(L"k", 1.5));
        EXPECT_FALSE(node.SetProperty(L"k", true));
        EXPECT_FALSE(node.SetStrBoolProperty(L"k", true));
        EXPECT_FALSE(node.SetProperty(L"k", VARIANT::FromString(L"x")));
        EXPECT_FALSE(node.RemoveProperty(L"k"));
        CStringArray names;
        names.Add(L"stale");
        EXPECT_FALSE(node.GetProperties(names));
        // The list is emptied even though the call fails.
        EXPECT_TRUE(names.IsEmpty());
    }
    // Comparing the whole document shows that none of the refused writes and removals touched the
    // root's k or the content of the child nodes.
    EXPECT_DOCUMENT_XML(parser, L"<r k='v'>text<!--c--><?p d?><![CDATA[z]]></r>");
}
