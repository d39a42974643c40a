// XMLParser: construction, parsing and serialization, the declaration, top-level look-ups, tag
// look-ups and removal, white space, and the ms prefix on every document a parser holds.
#include "xml_test_util.h"

#include <functional>

using namespace partfam;
using namespace partfam::xmltest;

namespace {

// The document node of a parser, whether or not it has a root element.
XMLNode DocumentNode(const XMLParser& parser)
{
    // With a root element its parent is the document node. Without one GetRootNode already returns
    // the document node, which has no parent, and so it is returned itself.
    XMLNode root = parser.GetRootNode();
    XMLNode parent = root.GetParentNode();
    return parent.IsNode() ? parent : root;
}

// An empty document is still a document: the pointer is not null, GetRootNode gives the document
// node, and there are no children. A parser after SetDocument(nullptr) would fail the first check.
void ExpectEmptyDocument(const XMLParser& parser)
{
    EXPECT_NE(parser.GetDocument(), nullptr);
    XMLNode root = parser.GetRootNode();
    EXPECT_EQ(NameOf(root), L"#document");
    EXPECT_EQ(root.GetChildCount(), 0);
    EXPECT_EQ(parser.GetNodesCount(), 0);
}

// The root has two children, Rows and the comment. The counts in the tests below start from that
// 2; the Row elements lie one level deeper and do not add to it.
const wchar_t* const kFamily = LR"(<Family name='Bolt'><Rows><Row id='r1'/><Row id='r2'/></Rows><!--note--></Family>)";

}  // namespace

// --- construction ---------------------------------------------------------------------------------

TEST(xml_parser_test, default_constructor_gives_an_empty_document)
{
    XMLParser parser;
    ExpectEmptyDocument(parser);
    // An empty document serializes without a declaration; one appears when CreateXmlDocument is
    // called or the parsed text has one.
    EXPECT_EQ(CountOf(XmlOf(parser), L"<?xml"), 0u) << Narrow(XmlOf(parser));
}

TEST(xml_parser_test, string_constructor_parses_or_leaves_the_document_empty)
{
    XMLParser parsed(kFamily);
    EXPECT_EQ(NameOf(parsed.GetRootNode()), L"Family");
    EXPECT_EQ(parsed.GetNodesCount(), 2);

    // A constructor cannot report failure by its result, so null and malformed text show in the
    // state of the document, which is empty but present.
    XMLParser fromNull(nullptr);
    ExpectEmptyDocument(fromNull);
    XMLParser fromBadText(L"<Family><Rows></Family>");
    ExpectEmptyDocument(fromBadText);
}

// Copying a parser copies the handle and not the tree. An edit through one of them is therefore
// seen through the others.
TEST(xml_parser_test, copies_share_one_document)
{
    XMLParser original(kFamily);
    XMLParser copy(original);
    XMLParser assigned;
    assigned = original;
    EXPECT_EQ(copy.GetDocument(), original.GetDocument());
    EXPECT_EQ(assigned.GetDocument(), original.GetDocument());

    // The root had two children, so after this edit through the copy all the handles must report
    // three.
    copy.AddNode(L"Added");
    EXPECT_EQ(original.GetNodesCount(), 3);
    EXPECT_EQ(assigned.GetNodesCount(), 3);

    // Through a reference: clang refuses a plain self-assignment as a likely slip.
    const XMLParser& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.GetNodesCount(), 3);
}

TEST(xml_parser_test, set_document_shares_or_empties)
{
    XMLParser original(kFamily);
    XMLParser other;
    // The document passes from one parser to the other by its pointer, and both then work on the
    // same nodes.
    other.SetDocument(original.GetDocument());
    EXPECT_EQ(other.GetDocument(), original.GetDocument());
    EXPECT_TRUE(other.GetRootNode().IsSameNode(original.GetRootNode()));

    // Letting go of the document affects this parser alone.
    other.SetDocument(nullptr);
    EXPECT_EQ(other.GetDocument(), nullptr);
    EXPECT_EQ(NameOf(original.GetRootNode()), L"Family");  // the document lives on in its other handle
}

// After SetDocument(nullptr) there is no document to work on, not even an empty one. Calls must
// report failure and must not create a document on the quiet.
TEST(xml_parser_test, a_parser_without_document_fails_everything)
{
    XMLParser parser(kFamily);
    // This handle is taken while the document is still there. It is used to fill out parameters
    // below and at the end to show that a node keeps its document alive.
    XMLNode root = parser.GetRootNode();
    parser.SetDocument(nullptr);

    EXPECT_FALSE(parser.GetRootNode().IsNode());
    // The out parameter starts as a valid node, so the test can tell that a failed look-up clears
    // it and does not merely leave it alone.
    XMLNode out = root;
    EXPECT_FALSE(parser.GetNode(out));
    EXPECT_FALSE(out.IsNode());
    out = root;
    EXPECT_FALSE(parser.GetNode(L"Family", out));
    EXPECT_FALSE(out.IsNode());
    EXPECT_FALSE(parser.SetXml(L"<a/>"));
    EXPECT_FALSE(parser.CreateXmlDocument(L"UTF-16"));
    EXPECT_FALSE(parser.AddNode(L"a").IsNode());
    EXPECT_EQ(parser.GetNodesCount(), 0);
    XMLNodeArray nodes;
    // The array starts with an entry for the same reason: the failed look-up must empty it.
    nodes.Add(root);
    EXPECT_FALSE(parser.GetNodesByTag(L"*", nodes));
    EXPECT_TRUE(nodes.IsEmpty());
    // This call returns nothing that could be tested; it just has to come back without a document
    // to search.
    parser.RemoveNodesByTag(L"*");

    // GetXml differs from the look-ups above: on failure it keeps the text the caller had.
    CComBSTR text(L"before");
    EXPECT_FALSE(parser.GetXml(text));
    EXPECT_EQ(std::wstring(text), L"before");

    // The handle taken before still works on the document it keeps alive.
    EXPECT_EQ(NameOf(root), L"Family");
}

// --- SetXml and GetXml ---------------------------------------------------------------------------

TEST(xml_parser_test, get_xml_set_xml_round_trip_is_stable)
{
    XMLParser first(
        LR"(<?xml version='1.0' encoding='UTF-16'?>
<Family name='a &amp; b' quote='say "hi"' apos="it's">
  <Text>1 &lt; 2 &gt; 0 &amp; more</Text>
  <Data><![CDATA[<raw> & text]]></Data>
  <!-- a comment -->
  <?app some data?>
  <Empty/>
  <Mixed>one <b>two</b> three</Mixed>
</Family>)");
    ASSERT_EQ(NameOf(first.GetRootNode()), L"Family");

    // The stable form is what the parser itself writes, so the second output is compared with the
    // first and not with the literal above, whose quotes and layout may be written differently.
    const std::wstring once = XmlOf(first);
    XMLParser second;
    ASSERT_TRUE(second.SetXml(once.c_str())) << Narrow(once);
    const std::wstring twice = XmlOf(second);
    EXPECT_EQ(twice, once);

    // The values are read from the second document, after one full trip through the text, so an
    // escape applied twice or lost would show here.
    XMLNode root = second.GetRootNode();
    EXPECT_EQ(PropOf(root, L"name"), L"a & b");
    EXPECT_EQ(PropOf(root, L"quote"), L"say \"hi\"");
    EXPECT_EQ(PropOf(root, L"apos"), L"it's");
    EXPECT_EQ(TextOf(Find(root, L"Text")), L"1 < 2 > 0 & more");
    EXPECT_EQ(TextOf(Find(root, L"Data")), L"<raw> & text");
    // The text of an element joins that of its descendants in document order: "one ", "two" and "
    // three".
    EXPECT_EQ(TextOf(Find(root, L"Mixed")), L"one two three");
    // The line breaks between the children are gone, the comment appears under #comment and the
    // processing instruction under its target, app.
    EXPECT_EQ(ChildNamesOf(root),
              (std::vector<std::wstring>{L"Text", L"Data", L"#comment", L"app", L"Empty", L"Mixed"}));
}

TEST(xml_parser_test, get_xml_as_owned_string)
{
    XMLParser parser(L"<a x='1'/>");
    // The pointer starts with an allocated string, as a caller reusing a variable would have it.
    // GetXml puts its own string there, and the caller releases that one with SysFreeString.
    wchar_t* text = SysAllocString(L"to be freed");
    ASSERT_TRUE(parser.GetXml(&text));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(CanonicalOfText(text), L"<a x=\"1\"></a>");
    SysFreeString(text);
}

// Setting new text does not merge with the old tree: nothing of Family is left, and the count is
// that of the new root.
TEST(xml_parser_test, set_xml_replaces_the_content)
{
    XMLParser parser(kFamily);
    ASSERT_TRUE(parser.SetXml(L"<Other><x/></Other>"));
    EXPECT_EQ(NameOf(parser.GetRootNode()), L"Other");
    EXPECT_EQ(parser.GetNodesCount(), 1);
    EXPECT_DOCUMENT_XML(parser, L"<Other><x/></Other>");
}

// The rows range from no text at all, through broken nesting and a second root, to characters that
// XML forbids and a prefix without a declaration. They have one outcome: SetXml fails and the
// former content is gone.
TEST(xml_parser_test, text_that_is_not_well_formed_leaves_an_empty_document)
{
    const wchar_t* const cases[] = {
        L"",
        L"   ",
        L"plain text",
        L"<a>",
        L"<a></b>",
        L"<a><b></a></b>",
        L"<a/><b/>",
        L"<a x='1' x='2'/>",
        L"<a x=1/>",
        L"<a>&undefined;</a>",
        L"<a>&#0;</a>",
        L"<a>\x01</a>",
        L"<?xml version='1.0'?>",
        L"<a/>trailing",
        L"<1a/>",
        L"<a",
        L"<!-- only a comment -->",
        L"<a><!-- -- --></a>",
        L"<p:a/>",
    };
    for (const wchar_t* text : cases) {
        SCOPED_TRACE(Narrow(text));
        // Each parser starts with a valid document, so an empty one afterwards shows that the
        // failed call cleared it.
        XMLParser parser(kFamily);
        EXPECT_FALSE(parser.SetXml(text));
        ExpectEmptyDocument(parser);
        // Most of the texts begin with an element named a. Finding "<a" in the output would mean
        // that a part parsed before the error had stayed in the tree.
        EXPECT_EQ(CountOf(XmlOf(parser), L"<a"), 0u);
    }
    XMLParser parser(kFamily);
    // Null is treated as text that does not parse, and so it clears the document as well.
    EXPECT_FALSE(parser.SetXml(nullptr));
    ExpectEmptyDocument(parser);
}

// The result separates text that is malformed from text refused for its document type, and both
// from a parser without a document. A document type placed after the root element is merely a
// syntax error.
TEST(xml_parser_test, the_last_parse_result_tells_why_set_xml_failed)
{
    struct Case {
        const wchar_t* xml;
        XMLParser::ParseResult result;
    };
    const Case cases[] = {
        {L"<a/>", XMLParser::ParseOk},
        {L"<a>", XMLParser::ParseNotWellFormed},
        {L"", XMLParser::ParseNotWellFormed},
        {nullptr, XMLParser::ParseNotWellFormed},
        {L"<p:a/>", XMLParser::ParseNotWellFormed},
        {L"<!DOCTYPE a><a/>", XMLParser::ParseDocumentType},
        // The declaration is refused before the rest is read.
        {L"<!DOCTYPE a><a>", XMLParser::ParseDocumentType},
        {L"<?xml version='1.0'?>\n<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", XMLParser::ParseDocumentType},
        {L"<a/><!DOCTYPE a>", XMLParser::ParseNotWellFormed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml ? Narrow(c.xml) : "null");
        XMLParser parser;
        // The return value and the stored result must agree: true goes with ParseOk alone.
        EXPECT_EQ(parser.SetXml(c.xml), c.result == XMLParser::ParseOk);
        EXPECT_EQ(parser.GetLastParseResult(), c.result);
        // The constructor stores a result too, which is the way to learn that its text was
        // refused.
        EXPECT_EQ(XMLParser(c.xml).GetLastParseResult(), c.result);
        // A copy takes over the result along with the document.
        EXPECT_EQ(XMLParser(parser).GetLastParseResult(), c.result);
    }

    XMLParser parser;
    // A parser that has not parsed anything yet reports ParseOk.
    EXPECT_EQ(parser.GetLastParseResult(), XMLParser::ParseOk);
    ASSERT_FALSE(parser.SetXml(L"<!DOCTYPE a><a/>"));
    // A success after a failure overwrites the stored result, so it describes the latest attempt.
    ASSERT_TRUE(parser.SetXml(L"<a/>"));
    EXPECT_EQ(parser.GetLastParseResult(), XMLParser::ParseOk);
    // Another parser of the same document keeps its own answer.
    XMLParser other(parser);
    // The result belongs to the parser and not to the document: this failure goes through another
    // handle on the shared document and leaves the first parser's answer as it was.
    ASSERT_FALSE(other.SetXml(L"<a>"));
    EXPECT_EQ(parser.GetLastParseResult(), XMLParser::ParseOk);
    parser.SetDocument(nullptr);
    EXPECT_FALSE(parser.SetXml(L"<a/>"));
    // The failed call stores its own reason even though there was no document to parse into.
    EXPECT_EQ(parser.GetLastParseResult(), XMLParser::ParseNoDocument);
}

TEST(xml_parser_test, non_ascii_text_round_trips)
{
    const std::wstring text = L"\u00e4 \u20ac \U0001F600";
    // The text goes into an attribute, into content and, with other letters, into an element name,
    // as each of these takes its own way through parsing and writing.
    const std::wstring xml = L"<a t='" + text + L"'>" + text + L"<\u00e9l\u00e9ment/></a>";
    XMLParser first(xml.c_str());
    XMLNode root = first.GetRootNode();
    ASSERT_EQ(NameOf(root), L"a");
    EXPECT_EQ(PropOf(root, L"t"), text);
    // The accented element is empty and adds nothing, so the root's text is exactly the given
    // string.
    EXPECT_EQ(TextOf(root), text);

    XMLParser second;
    ASSERT_TRUE(second.SetXml(XmlOf(first).c_str()));
    EXPECT_EQ(PropOf(second.GetRootNode(), L"t"), text);
    EXPECT_EQ(TextOf(second.GetRootNode()), text);
    EXPECT_EQ(ChildNamesOf(second.GetRootNode()), (std::vector<std::wstring>{L"#text", L"\u00e9l\u00e9ment"}));
    EXPECT_EQ(XmlOf(second), XmlOf(first));
}

// Wide text is already decoded, so an encoding named in its declaration must not lead to a second
// decoding.
TEST(xml_parser_test, the_declared_encoding_does_not_change_how_wide_text_is_read)
{
    const wchar_t* const encodings[] = {L"UTF-16", L"UTF-8", L"ISO-8859-1", L"windows-1252", L"UTF-16LE"};
    for (const wchar_t* encoding : encodings) {
        SCOPED_TRACE(Narrow(encoding));
        // The euro sign has no place in ISO-8859-1, and its UTF-8 form has three bytes. A reader
        // that followed the declaration would garble it or fail in at least one of the rows.
        const std::wstring xml =
            std::wstring(L"<?xml version='1.0' encoding='") + encoding + L"'?><a t='\u00e4\u20ac'>\u00e4\u20ac</a>";
        XMLParser parser;
        ASSERT_TRUE(parser.SetXml(xml.c_str()));
        EXPECT_EQ(TextOf(parser.GetRootNode()), L"\u00e4\u20ac");
        EXPECT_EQ(PropOf(parser.GetRootNode(), L"t"), L"\u00e4\u20ac");
    }
}

// SetXmlUtf8 takes bytes that are UTF-8 whatever the declaration says, in the same way as SetXml
// takes wide text.
TEST(xml_parser_test, set_xml_utf8_reads_as_set_xml_reads_the_wide_text)
{
    const std::wstring text = L"\u00e4 \u20ac \U0001F600";
    // The declaration names ISO-8859-1 while the bytes passed below are UTF-8. Reading them as
    // declared would turn each byte of a longer sequence into a character of its own.
    const std::wstring xml = L"<?xml version='1.0' encoding='ISO-8859-1'?><a t='" + text + L"'>" + text + L"</a>";
    XMLParser wide, utf8;
    ASSERT_TRUE(wide.SetXml(xml.c_str()));
    ASSERT_TRUE(utf8.SetXmlUtf8(ToUtf8(xml)));
    EXPECT_EQ(TextOf(utf8.GetRootNode()), text);  // the declared encoding is not what is read
    // Both ways in must lead to the same document, including the declaration, which keeps the
    // encoding it was given.
    EXPECT_EQ(XmlOf(utf8), XmlOf(wide));

    struct Case {
        const char* name;
        std::string bytes;
        XMLParser::ParseResult result;
    };
    // The byte FF does not occur anywhere in UTF-8, so the first row cannot be read as a
    // character.
    const Case refused[] = {
        {"a byte that is no UTF-8", "<a>\xFF</a>", XMLParser::ParseNotWellFormed},
        {"no text", "", XMLParser::ParseNotWellFormed},
        {"a document type", "<!DOCTYPE a><a/>", XMLParser::ParseDocumentType},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        XMLParser parser(L"<old/>");
        EXPECT_FALSE(parser.SetXmlUtf8(c.bytes));
        EXPECT_EQ(parser.GetLastParseResult(), c.result);
        // As with SetXml, a refused text removes what the parser held before.
        EXPECT_EQ(parser.GetNodesCount(), 0);
        EXPECT_EQ(NameOf(parser.GetRootNode()), L"#document");
    }
}

// --- the declaration ------------------------------------------------------------------------------

TEST(xml_parser_test, create_xml_document_adds_one_declaration_before_the_root)
{
    XMLParser parser(L"<Family><Rows/></Family>");
    ASSERT_TRUE(parser.CreateXmlDocument(L"UTF-16"));
    const std::wstring once = XmlOf(parser);
    EXPECT_EQ(CountOf(once, L"<?xml"), 1u) << Narrow(once);
    // rfind with position 0 can match at the start of the string alone, so this tests that the
    // text begins with the declaration.
    EXPECT_EQ(once.rfind(L"<?xml", 0), 0u) << Narrow(once);
    EXPECT_NE(once.find(L"UTF-16"), std::wstring::npos) << Narrow(once);
    // The declaration is a child of the document node, named xml, and stands before the root
    // element. GetRootNode skips it, as the next check shows.
    EXPECT_EQ(ChildNamesOf(DocumentNode(parser)), (std::vector<std::wstring>{L"xml", L"Family"}));
    EXPECT_EQ(NameOf(parser.GetRootNode()), L"Family");

    XMLParser reparsed;
    ASSERT_TRUE(reparsed.SetXml(once.c_str())) << Narrow(once);
    const std::wstring twice = XmlOf(reparsed);
    EXPECT_EQ(CountOf(twice, L"<?xml"), 1u) << Narrow(twice);
    // Parsing text that has a declaration must give the same tree as adding one, so writing it
    // again neither loses nor repeats the declaration.
    EXPECT_EQ(twice, once);
    EXPECT_EQ(ChildNamesOf(DocumentNode(reparsed)), (std::vector<std::wstring>{L"xml", L"Family"}));
}

// The declaration is changed in place. A second one would make the text malformed, since XML
// allows a declaration at the very start and nowhere else.
TEST(xml_parser_test, create_xml_document_updates_a_declaration_already_there)
{
    XMLParser parser(L"<?xml version='1.0' encoding='UTF-8'?><Family/>");
    ASSERT_TRUE(parser.CreateXmlDocument(L"UTF-16"));
    // Naming the same encoding again must succeed and leave a single declaration.
    ASSERT_TRUE(parser.CreateXmlDocument(L"UTF-16"));
    std::wstring xml = XmlOf(parser);
    EXPECT_EQ(CountOf(xml, L"<?xml"), 1u) << Narrow(xml);
    EXPECT_NE(xml.find(L"UTF-16"), std::wstring::npos) << Narrow(xml);
    // The old encoding name must be gone, not just joined by the new one.
    EXPECT_EQ(xml.find(L"UTF-8"), std::wstring::npos) << Narrow(xml);

    ASSERT_TRUE(parser.CreateXmlDocument(L"UTF-8"));
    xml = XmlOf(parser);
    EXPECT_EQ(CountOf(xml, L"<?xml"), 1u) << Narrow(xml);
    EXPECT_NE(xml.find(L"UTF-8"), std::wstring::npos) << Narrow(xml);
    EXPECT_EQ(xml.find(L"UTF-16"), std::wstring::npos) << Narrow(xml);
}

TEST(xml_parser_test, create_xml_document_on_an_empty_document_creates_no_root)
{
    XMLParser parser;
    ASSERT_TRUE(parser.CreateXmlDocument(L"UTF-16"));
    EXPECT_EQ(NameOf(parser.GetRootNode()), L"#document");
    // The document node has a child now, but GetNodesCount counts the children of the root
    // element, and there is none yet.
    EXPECT_EQ(parser.GetNodesCount(), 0);
    EXPECT_EQ(ChildNamesOf(parser.GetRootNode()), (std::vector<std::wstring>{L"xml"}));

    // The root is created next to the declaration that is already there, and must come after it
    // for the text to parse again.
    XMLNode root = parser.AddNode(L"Family");
    ASSERT_TRUE(root.IsNode());
    EXPECT_TRUE(parser.GetRootNode().IsSameNode(root));
    const std::wstring xml = XmlOf(parser);
    EXPECT_EQ(xml.rfind(L"<?xml", 0), 0u) << Narrow(xml);
    EXPECT_EQ(CountOf(xml, L"<?xml"), 1u) << Narrow(xml);
    XMLParser reparsed;
    ASSERT_TRUE(reparsed.SetXml(xml.c_str())) << Narrow(xml);
    EXPECT_EQ(NameOf(reparsed.GetRootNode()), L"Family");
}

// --- GetRootNode, GetNode, AddNode ----------------------------------------------------------------

TEST(xml_parser_test, get_node_walks_the_root_and_the_top_level_nodes_after_it)
{
    XMLParser parser(L"<?before x?><!--first--><Family/><!--after--><?tail data?>");
    struct Case {
        const wchar_t* name;
        bool found;
        const wchar_t* expectedName;
    };
    const Case cases[] = {
        {nullptr, true, L"Family"},   {L"Family", true, L"Family"}, {L"#comment", true, L"#comment"},
        {L"tail", true, L"tail"},     {L"family", false, nullptr},  {L"before", false, nullptr},
        {L"Missing", false, nullptr}, {L"", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? Narrow(c.name) : "null");
        // The document node is a valid start value that no row expects, so a look-up that leaves
        // the parameter alone would be noticed whether it succeeds or fails.
        XMLNode out = parser.GetRootNode().GetParentNode();
        ASSERT_TRUE(out.IsNode());
        EXPECT_EQ(parser.GetNode(c.name, out), c.found);
        if (c.found) {
            EXPECT_EQ(NameOf(out), c.expectedName);
        } else {
            EXPECT_FALSE(out.IsNode());
        }
    }
    XMLNode comment;
    ASSERT_TRUE(parser.GetNode(L"#comment", comment));
    // There are comments on both sides of the root; the one found is the one after it.
    EXPECT_EQ(ValueOf(comment), L"after");

    XMLNode root;
    EXPECT_TRUE(parser.GetNode(root));
    EXPECT_EQ(NameOf(root), L"Family");
}

TEST(xml_parser_test, get_node_of_an_empty_document_is_the_document_node)
{
    // With no root element GetNode still succeeds and gives the document node, in line with
    // GetRootNode.
    XMLParser parser;
    XMLNode out;
    EXPECT_TRUE(parser.GetNode(out));
    EXPECT_EQ(NameOf(out), L"#document");
}

TEST(xml_parser_test, add_node_on_an_empty_document_creates_the_root)
{
    XMLParser parser;
    // After the text come attribute names and values in pairs. The pair with a null name adds
    // nothing, so name='Bolt' is the one attribute of the root.
    XMLNode root = parser.AddNode(L"Family", nullptr, L"name", L"Bolt", nullptr, L"skipped");
    ASSERT_TRUE(root.IsNode());
    EXPECT_TRUE(parser.GetRootNode().IsSameNode(root));
    // Now that a root exists, the same call adds below it. An empty value still makes an
    // attribute, b='', unlike a null name.
    XMLNode child = parser.AddNode(L"Rows", L"text", L"a", L"1", L"b", L"");
    ASSERT_TRUE(child.IsNode());
    EXPECT_TRUE(child.GetParentNode().IsSameNode(root));
    EXPECT_EQ(parser.GetNodesCount(), 1);
    EXPECT_DOCUMENT_XML(parser, L"<Family name='Bolt'><Rows a='1' b=''>text</Rows></Family>");
}

// --- GetNodesByTag, RemoveNodesByTag, GetNodesCount -------------------------------------------------

namespace {
// One a lies inside another, one under c, and one has a prefix, so that nesting, document order
// and name matching can be told apart by the ids.
const wchar_t* const kNested =
    LR"(<r>
  <a id='1'><a id='2'><b id='3'/></a></a>
  <c id='c'><a id='4'/></c>
  <x:a id='5' xmlns:x='urn:x'/>
</r>)";
}

// The tag is compared with the name as written, prefix included and with case: "a" does not find
// x:a, and "A" finds nothing.
TEST(xml_parser_test, get_nodes_by_tag_in_document_order)
{
    XMLParser parser(kNested);
    struct Case {
        const wchar_t* tag;
        // The labels are the ids, or the element name where there is no id, as for r.
        std::vector<std::wstring> labels;
    };
    const Case cases[] = {
        {L"a", {L"1", L"2", L"4"}},
        {L"x:a", {L"5"}},
        {L"*", {L"r", L"1", L"2", L"3", L"c", L"4", L"5"}},
        {L"b", {L"3"}},
        {L"A", {}},
        {L"missing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.tag));
        XMLNodeArray nodes;
        // The array starts with the root in it. The expected labels do not have it as an extra
        // entry, so the look-up clears the array before filling it.
        nodes.Add(parser.GetRootNode());
        // Finding nothing is no failure: the rows with no labels return true as well.
        EXPECT_TRUE(parser.GetNodesByTag(c.tag, nodes));
        EXPECT_EQ(Labels(nodes), c.labels);
    }
}

TEST(xml_parser_test, remove_nodes_by_tag_removes_nested_elements_with_their_subtrees)
{
    XMLParser parser(kNested);
    // Element 2 lies inside element 1 and so leaves the tree with it; the removal has to cope with
    // a match whose ancestor was a match too. Element 4 goes from c, which stays.
    parser.RemoveNodesByTag(L"a");
    EXPECT_DOCUMENT_XML(parser, L"<r><c id='c'/><x:a id='5' xmlns:x='urn:x'/></r>");
    XMLNodeArray left;
    // The b element did not match the tag, but it was inside the removed subtree, so a search no
    // longer finds it.
    EXPECT_TRUE(parser.GetNodesByTag(L"b", left));
    EXPECT_TRUE(left.IsEmpty());

    parser.RemoveNodesByTag(L"missing");
    // Two children are left, c and x:a, and a tag without a match changes nothing.
    EXPECT_EQ(parser.GetNodesCount(), 2);

    // The star matches the root element too, so the document itself is left empty.
    parser.RemoveNodesByTag(L"*");
    ExpectEmptyDocument(parser);
}

// Text, comments, processing instructions, elements and CDATA sections count alike, which makes 5
// in the first row. Comments beside the root belong to the document and are not counted.
TEST(xml_parser_test, get_nodes_count_counts_every_child_of_the_root)
{
    struct Case {
        const wchar_t* xml;
        long count;
    };
    const Case cases[] = {
        {L"<r>text<!--c--><?p d?><e/><![CDATA[x]]></r>", 5},
        {L"<r/>", 0},
        {L"<!--top--><r><e/></r><!--tail-->", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.xml));
        EXPECT_EQ(ParseXml(c.xml).GetNodesCount(), c.count);
    }
    EXPECT_EQ(XMLParser().GetNodesCount(), 0);
}

// --- white space ----------------------------------------------------------------------------------

TEST(xml_parser_test, white_space_only_text_is_dropped_unless_preserved)
{
    struct Case {
        const wchar_t* xml;
        const wchar_t* path;
        std::vector<std::wstring> children;
    };
    const Case cases[] = {
        {L"<r>\n  <a/>\n  <b> </b>\n</r>", L"/r", {L"a", L"b"}},
        {L"<r>\n  <a/>\n  <b> </b>\n</r>", L"/r/b", {}},
        {L"<r>\t<a/>\r\n<!--c-->  <?p?>\n</r>", L"/r", {L"a", L"#comment", L"p"}},
        {L"<p><i>b</i> <i>c</i></p>", L"/p", {L"i", L"i"}},
        {L"<p>a <i>b</i> c</p>", L"/p", {L"#text", L"i", L"#text"}},
        {L"<r xml:space='preserve'>\n <a/>\n</r>", L"/r", {L"#text", L"a", L"#text"}},
        {L"<r xml:space='preserve'><s> <a/> </s></r>", L"/r/s", {L"#text", L"a", L"#text"}},
        {L"<r><s xml:space='preserve'> </s><t> </t></r>", L"/r/s", {L"#text"}},
        {L"<r><s xml:space='preserve'> </s><t> </t></r>", L"/r/t", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.xml) + " at " + Narrow(c.path));
        XMLParser parser = ParseXml(c.xml);
        // The paths begin with a slash and are therefore resolved from the document, whichever
        // node the search starts at.
        XMLNode node = Find(parser.GetRootNode(), c.path);
        EXPECT_EQ(ChildNamesOf(node), c.children);
        EXPECT_EQ(node.GetChildCount(), static_cast<long>(c.children.size()));
    }
    XMLParser preserved(L"<r xml:space='preserve'>\n <a/>\n</r>");
    // The text before a is a line feed and a space, the text after it a line feed; joined they
    // give "\n \n".
    EXPECT_EQ(TextOf(preserved.GetRootNode()), L"\n \n");
}

// White space beside text or CDATA is part of the content. In "<b/> [a] <b/>", with CDATA in the
// middle, both blanks touch it and the text is " a ". A blank between two b elements is dropped
// even when CDATA stands elsewhere in the same parent.
TEST(xml_parser_test, white_space_next_to_text_or_cdata_is_kept)
{
    struct Case {
        const wchar_t* xml;
        std::vector<std::wstring> children;
        // The expected text has line ends as XML normalizes them: both "\r\n" and a lone "\r" are
        // read as "\n".
        const wchar_t* text;
    };
    const Case cases[] = {
        {L"<Cell><![CDATA[a]]>\n<![CDATA[b]]></Cell>", {L"#cdata-section", L"#text", L"#cdata-section"}, L"a\nb"},
        {L"<Cell><![CDATA[a]]> </Cell>", {L"#cdata-section", L"#text"}, L"a "},
        {L"<Cell>\t<![CDATA[a]]></Cell>", {L"#text", L"#cdata-section"}, L"\ta"},
        {L"<Cell><b/> <![CDATA[a]]> <b/></Cell>", {L"b", L"#text", L"#cdata-section", L"#text", L"b"}, L" a "},
        {L"<Cell><![CDATA[a]]>\n<b/></Cell>", {L"#cdata-section", L"#text", L"b"}, L"a\n"},
        {L"<Cell><b/>  \rx</Cell>", {L"b", L"#text"}, L"  \nx"},
        {L"<Cell><!--c-->\r\n<![CDATA[a]]></Cell>", {L"#comment", L"#text", L"#cdata-section"}, L"\na"},
        {L"<a>R<![CDATA[]]>\n<![CDATA[]]></a>", {L"#text", L"#cdata-section", L"#text", L"#cdata-section"}, L"R\n"},
        // Between elements, comments and processing instructions it is still layout.
        {L"<Cell>\n <b/>\n <!--c--> <?p?>\n</Cell>", {L"b", L"#comment", L"p"}, L""},
        {L"<Cell><![CDATA[a]]><b/> <b/></Cell>", {L"#cdata-section", L"b", L"b"}, L"a"},
        {L"<Cell xml:space='preserve'><b/> <b/></Cell>", {L"b", L"#text", L"b"}, L" "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.xml));
        XMLParser parser = ParseXml(c.xml);
        // The kept white space is a text node of its own beside the CDATA section and is not
        // merged into it.
        EXPECT_EQ(ChildNamesOf(parser.GetRootNode()), c.children);
        EXPECT_EQ(TextOf(parser.GetRootNode()), c.text);
        // What is kept serializes to text that reads back the same.
        XMLParser again = ParseXml(XmlOf(parser).c_str());
        EXPECT_EQ(XmlOf(again), XmlOf(parser));
    }
}

// --- the ms prefix -------------------------------------------------------------------------------

TEST(xml_parser_test, ms_string_compare_works_on_every_document)
{
    const wchar_t* const xml = L"<r><item id='x'/><item id='Abc'/></r>";
    std::vector<std::pair<const char*, std::function<XMLParser()>>> makers = {
        {"string constructor", [&] { return XMLParser(xml); }},
        {"SetXml",
         [&] {
             XMLParser p;
             // The content is set twice, so the prefix must still be known after the first tree
             // has been replaced.
             p.SetXml(L"<old/>");
             p.SetXml(xml);
             return p;
         }},
        {"copy",
         [&] {
             XMLParser p(xml);
             XMLParser copy(p);
             // The parser p ends with the lambda, so the returned copy alone keeps the shared
             // document alive, and the query must not depend on the first handle.
             return copy;
         }},
        {"assignment",
         [&] {
             XMLParser p(xml);
             XMLParser copy;
             copy = p;
             return copy;
         }},
        {"SetDocument",
         [&] {
             XMLParser p(xml);
             XMLParser other;
             other.SetDocument(p.GetDocument());
             return other;
         }},
        {"built with AddNode",
         [&] {
             // This document has not been through the parser at all; it is built node by node from
             // an empty one.
             XMLParser p;
             XMLNode r = p.AddNode(L"r");
             r.AddNode(L"item", nullptr, L"id", L"x");
             r.AddNode(L"item", nullptr, L"id", L"Abc");
             return p;
         }},
    };
    for (auto& maker : makers) {
        SCOPED_TRACE(maker.first);
        XMLParser parser = maker.second();
        // With the option 'i', 'ABC' matches the id Abc and not x, so exactly the second item is
        // selected.
        EXPECT_SELECTS(parser.GetRootNode(), L"item[ms:string-compare(@id, 'ABC', '', 'i') = 0]", L"Abc");
    }
}

// --- change count ----------------------------------------------------------------------------------

TEST(xml_parser_test, every_edit_changes_the_document_change_count)
{
    XMLParser parser(L"<r><a k='v'>t</a><b/></r>");
    XMLNode root = parser.GetRootNode();
    // Holds the b element between rows: RemoveThisNode takes it out, AppendChild puts it back and
    // InsertChild moves it to the front.
    XMLNode spare;
    // The rows run in order on one document and build on each other. RemoveChildNode needs the c
    // added by the first row, RemoveNodesByTag the d added by the second, and SetNodeValue the
    // text that SetNodeText leaves behind.
    const std::pair<const char*, std::function<void()>> edits[] = {
        {"AddNode", [&] { root.AddNode(L"c"); }},
        {"parser AddNode", [&] { parser.AddNode(L"d"); }},
        {"AddNodeBefore", [&] { Find(root, L"b").AddNodeBefore(L"e"); }},
        {"GetOrAddNode adding", [&] { root.GetOrAddNode(L"f"); }},
        {"SetProperty", [&] { Find(root, L"a").SetProperty(L"k", L"w"); }},
        {"RemoveProperty", [&] { Find(root, L"a").RemoveProperty(L"k"); }},
        {"SetNodeText", [&] { Find(root, L"a").SetNodeText(CString(L"u")); }},
        {"SetNodeValue", [&] { Find(root, L"a/text()").SetNodeValue(CString(L"s")); }},
        {"RemoveThisNode",
         [&] {
             spare = Find(root, L"b");
             spare.RemoveThisNode(false);
         }},
        {"AppendChild", [&] { root.AppendChild(spare); }},
        {"InsertChild", [&] { root.InsertChild(spare, 0); }},
        {"RemoveChildNode", [&] { root.RemoveChildNode(L"c"); }},
        {"CreateXmlDocument", [&] { parser.CreateXmlDocument(L"UTF-16"); }},
        {"RemoveNodesByTag", [&] { parser.RemoveNodesByTag(L"d"); }},
        {"SetXml", [&] { parser.SetXml(L"<r/>"); }},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.first);
        // The count is read anew for each row, so every edit has to change it by itself. The size
        // of the step is left open.
        const uint64_t before = parser.GetDocumentChangeCount();
        edit.second();
        EXPECT_NE(parser.GetDocumentChangeCount(), before);
        // The count belongs to the document, so a node reports the same value as the parser. This
        // holds even after the SetXml row, where root is a handle into the replaced tree.
        EXPECT_EQ(root.GetDocumentChangeCount(), parser.GetDocumentChangeCount());
    }
    // An empty node has no document to ask and reports zero.
    EXPECT_EQ(XMLNode().GetDocumentChangeCount(), 0u);
}
