// Handles stay valid whatever happens to the tree they came from: replaced text, neighbouring
// text nodes, replaced document content, detached subtrees, a parser that is gone. Meant to run
// under AddressSanitizer, where a node freed behind a handle shows up as a use after free.
// Also: untrusted text with a document type declaration is refused, and parsing never prints.
#include "xml_test_util.h"

using namespace partfam;
using namespace partfam::xmltest;

// --- replaced and neighbouring text ---------------------------------------------------------------

TEST(xml_lifetime_test, replacing_the_text_of_an_element_keeps_held_children_readable)
{
    XMLParser parser(L"<r><a>old<b>inner</b>tail</a></r>");
    XMLNode root = parser.GetRootNode();
    XMLNode a = Find(root, L"a");
    // Handles are taken to three levels before the replacement: a text child, an element child and
    // the text inside that element.
    XMLNode oldText = Find(a, L"text()[1]");
    XMLNode b = Find(a, L"b");
    XMLNode inner = Find(b, L"text()");

    // Replaces all three children of a with one text node. The former children are detached, not
    // destroyed, because handles still refer to them.
    ASSERT_TRUE(a.SetNodeText(CString(L"new")));
    EXPECT_TREE(a, L"<a>new</a>");
    EXPECT_EQ(ValueOf(oldText), L"old");
    EXPECT_FALSE(oldText.GetParentNode().IsNode());
    EXPECT_EQ(TextOf(b), L"inner");
    EXPECT_FALSE(b.GetParentNode().IsNode());
    // b was cut off as a whole, so its own text is still its child.
    EXPECT_TRUE(inner.GetParentNode().IsSameNode(b));

    XMLNode newText = Find(a, L"text()");
    // A writable array, to go through the overload that takes a plain wchar_t pointer instead of a
    // CString.
    wchar_t again[] = L"again";
    ASSERT_TRUE(a.SetNodeText(again));
    EXPECT_EQ(ValueOf(newText), L"new");
    // The second replacement makes a new text node. Reusing the first one would have changed what
    // newText reads.
    EXPECT_FALSE(newText.IsSameNode(Find(a, L"text()")));

    // What was replaced can go back into the tree.
    ASSERT_TRUE(root.AppendChild(b).IsNode());
    // Puts a text node directly after the text "again". It serializes as "againold", yet the child
    // count of 2 shows that the two were not joined.
    ASSERT_TRUE(a.AppendChild(oldText).IsNode());
    EXPECT_TREE(root, L"<r><a>againold</a><b>inner</b></r>");
    EXPECT_EQ(a.GetChildCount(), 2);
}

TEST(xml_lifetime_test, text_nodes_next_to_text_nodes_stay_distinct)
{
    XMLParser parser(L"<r><a>one</a><b>two</b><c>x<d/>y</c></r>");
    XMLNode root = parser.GetRootNode();
    XMLNode a = Find(root, L"a");
    XMLNode one = Find(a, L"text()");
    XMLNode two = Find(root, L"b/text()");

    // libxml2's own append merges a text node into an adjacent one and frees the node passed in.
    // Here the node has to survive with its identity, or the handle two would dangle.
    XMLNode appended = a.AppendChild(two);
    ASSERT_TRUE(appended.IsNode());
    EXPECT_TRUE(appended.IsSameNode(two));
    EXPECT_FALSE(one.IsSameNode(two));
    EXPECT_EQ(a.GetChildCount(), 2);
    EXPECT_EQ(ValueOf(one), L"one");
    EXPECT_EQ(ValueOf(two), L"two");
    EXPECT_EQ(TextOf(a), L"onetwo");
    // Appending moves the node, so its former parent is left without children.
    EXPECT_EQ(Find(root, L"b").GetChildCount(), 0);

    // Cloning a text node is the way used here to get a detached one, which is then given its own
    // value.
    XMLNode three = two.CloneNode(false);
    ASSERT_TRUE(three.SetNodeValue(CString(L"three")));
    XMLNode four = two.CloneNode(false);
    ASSERT_TRUE(four.SetNodeValue(CString(L"four")));
    // The index counts text nodes one by one. Inserting at 0 gives three, one, two; inserting at 2
    // then gives three, one, four, two.
    ASSERT_TRUE(a.InsertChild(three, 0).IsNode());
    ASSERT_TRUE(a.InsertChild(four, 2).IsNode());
    const XMLNode expected[] = {three, one, four, two};
    ASSERT_EQ(a.GetChildCount(), 4);
    for (int i = 0; i < 4; ++i) {
        XMLNode child;
        ASSERT_TRUE(a.GetChildNodeByIdx(i, child));
        EXPECT_TRUE(child.IsSameNode(expected[i])) << i;
    }
    EXPECT_EQ(TextOf(a), L"threeonefourtwo");

    // Taking out the element between two texts leaves both texts, and both handles.
    XMLNode c = Find(root, L"c");
    XMLNode x = Find(c, L"text()[1]");
    XMLNode y = Find(c, L"text()[2]");
    // Removing d makes x and y neighbours, another point at which text could be joined and one
    // handle lost.
    ASSERT_TRUE(Find(c, L"d").RemoveThisNode(true));
    EXPECT_EQ(c.GetChildCount(), 2);
    EXPECT_EQ(ValueOf(x), L"x");
    EXPECT_EQ(ValueOf(y), L"y");
    EXPECT_FALSE(x.IsSameNode(y));
    // Changing one of the two must not touch the other, so the element's text becomes "x2"
    // followed by "y".
    ASSERT_TRUE(x.SetNodeValue(CString(L"x2")));
    EXPECT_EQ(TextOf(c), L"x2y");
}

TEST(xml_lifetime_test, held_attribute_nodes_survive_their_removal)
{
    XMLParser parser(L"<e k='v' j='w'/>");
    XMLNode e = parser.GetRootNode();
    XMLNode k = Find(e, L"@k");
    XMLNode j = Find(e, L"@j");

    ASSERT_TRUE(e.RemoveProperty(L"k"));
    // The attribute is gone from the element, but the held node still answers with its name and
    // value.
    EXPECT_EQ(NameOf(k), L"k");
    EXPECT_EQ(ValueOf(k), L"v");
    ASSERT_TRUE(e.SetProperty(L"j", L"new"));
    // Only the name is checked after the overwrite. The test does not settle which value the held
    // attribute node then reads.
    EXPECT_EQ(NameOf(j), L"j");
    EXPECT_TREE(e, L"<e j='new'/>");
}

TEST(xml_lifetime_test, a_million_text_replacements_on_one_element)
{
    XMLParser parser(L"<r><a>start</a></r>");
    XMLNode a = Find(parser.GetRootNode(), L"a");
    // Built once, outside the loop, so that the loop consists of replacements only.
    const CString texts[] = {CString(L"even"), CString(L"odd")};
    int failures = 0;
    // The last index is 999999, which is odd, so the element ends with "odd". Failures are counted
    // and checked once after the loop.
    for (int i = 0; i < 1000000; ++i)
        if (!a.SetNodeText(texts[i % 2])) ++failures;
    EXPECT_EQ(failures, 0);
    // Replaced text nodes must not pile up under the element.
    EXPECT_EQ(a.GetChildCount(), 1);
    EXPECT_EQ(TextOf(a), L"odd");
}

// --- replaced content, detached subtrees, a parser that is gone ---------------------------------------

TEST(xml_lifetime_test, nodes_of_replaced_content_stay_readable)
{
    XMLParser parser(L"<old a='1'><child>text</child></old>");
    XMLNode oldRoot = parser.GetRootNode();
    XMLNode child = Find(oldRoot, L"child");
    XMLNode text = Find(child, L"text()");

    // Only the parser's content changes. The three handles taken above keep the old tree, with its
    // parent and child links intact.
    ASSERT_TRUE(parser.SetXml(L"<new><child>other</child></new>"));
    EXPECT_EQ(NameOf(oldRoot), L"old");
    EXPECT_EQ(PropOf(oldRoot, L"a"), L"1");
    EXPECT_EQ(ValueOf(text), L"text");
    EXPECT_TRUE(child.GetParentNode().IsSameNode(oldRoot));
    EXPECT_TRUE(Find(oldRoot, L"child").IsSameNode(child));
    // In no tree of the new content: neither its document node nor reachable from the old nodes.
    EXPECT_FALSE(oldRoot.GetParentNode().IsSameNode(parser.GetRootNode().GetParentNode()));
    EXPECT_FALSE(oldRoot.IsSameNode(parser.GetRootNode()));
    // An absolute path starts at the document of its context node. From the old nodes that is not
    // the document with the new content, so nothing is found.
    EXPECT_SELECTS_NOTHING(oldRoot, L"/new");
    EXPECT_SELECTS_NOTHING(child, L"//child[. = 'other']");

    XMLNodeArray children;
    // The tag search covers the current content only: one child, not the old one as well.
    ASSERT_TRUE(parser.GetNodesByTag(L"child", children));
    ASSERT_EQ(children.GetSize(), 1);
    EXPECT_EQ(TextOf(children[0]), L"other");

    // Edits of the old nodes do not reach the new content.
    EXPECT_TRUE(oldRoot.AddNode(L"more").IsNode());
    EXPECT_TRUE(child.SetNodeText(CString(L"changed")));
    EXPECT_TREE(oldRoot, L"<old a='1'><child>changed</child><more/></old>");
    EXPECT_DOCUMENT_XML(parser, L"<new><child>other</child></new>");

    // A refused text replaces the content as well; held nodes of the former content live on.
    XMLNode newRoot = parser.GetRootNode();
    // The failed parse leaves the parser empty instead of keeping the former content.
    EXPECT_FALSE(parser.SetXml(L"<broken"));
    // With no root element, GetRootNode gives the document node itself.
    EXPECT_EQ(NameOf(parser.GetRootNode()), L"#document");
    EXPECT_TREE(newRoot, L"<new><child>other</child></new>");
    EXPECT_FALSE(newRoot.GetParentNode().IsSameNode(parser.GetRootNode()));
    EXPECT_EQ(parser.GetRootNode().GetChildCount(), 0);
}

TEST(xml_lifetime_test, the_document_node_designates_the_content_after_set_xml)
{
    // Handles to the document node taken before: the root node of an empty document, the
    // parent of a root element, and one made from the DOM document.
    for (const wchar_t* before : {L"", L"<old><a/></old>"}) {
        SCOPED_TRACE(Narrow(before));
        XMLParser parser;
        if (*before) {
            ASSERT_TRUE(parser.SetXml(before));
        }
        // In an empty document GetRootNode is already the document node; otherwise the document is
        // the parent of the root element.
        XMLNode document = *before ? parser.GetRootNode().GetParentNode() : parser.GetRootNode();
        ASSERT_EQ(NameOf(document), L"#document");
        _xmlDoc* const dom = parser.GetDocument();
        // In libxml2 a document begins with the same fields as a node, so its pointer can be
        // passed as a node pointer.
        XMLNode fromDom(reinterpret_cast<_xmlNode*>(dom));

        ASSERT_TRUE(parser.SetXml(L"<new><item id='x'/><item id='Abc'/></new>"));
        // The document object is kept and refilled. That is what lets handles taken before SetXml
        // show the new content afterwards.
        EXPECT_EQ(parser.GetDocument(), dom);
        for (const XMLNode& each : {document, fromDom}) {
            EXPECT_TRUE(each.IsSameNode(parser.GetRootNode().GetParentNode()));
            EXPECT_EQ(ChildNamesOf(each), std::vector<std::wstring>{L"new"});
            EXPECT_EQ(each.GetChildCount(), 1);
            EXPECT_SERIALIZES_TO(each, L"<new><item id='x'/><item id='Abc'/></new>");
            // With the option 'i' the comparison ignores case, so 'ABC' finds Abc and passes over
            // x. It also shows that the extension function is still available through old handles.
            EXPECT_SELECTS(each, L"new/item[ms:string-compare(@id, 'ABC', '', 'i') = 0]", L"Abc");
            EXPECT_SELECTS_NOTHING(each, L"//a");
        }

        // Refused text empties the same document.
        EXPECT_FALSE(parser.SetXml(L"<broken"));
        EXPECT_EQ(parser.GetDocument(), dom);
        EXPECT_EQ(document.GetChildCount(), 0);
        EXPECT_TRUE(document.IsSameNode(parser.GetRootNode()));
    }
}

TEST(xml_lifetime_test, nodes_of_replaced_content_keep_their_own_document)
{
    XMLParser parser(L"<old><keep><leaf/></keep><gone>g</gone></old>");
    XMLNode document = parser.GetRootNode().GetParentNode();
    XMLNode oldRoot = parser.GetRootNode();
    XMLNode gone = Find(oldRoot, L"gone");
    // At this moment gone has no parent but still belongs to the parser's document. The
    // replacement must move it along with the old content, as the appends further down depend on
    // that.
    ASSERT_TRUE(gone.RemoveThisNode(false));  // detached before the content goes

    ASSERT_TRUE(parser.SetXml(L"<new/>"));
    XMLNode newRoot = parser.GetRootNode();
    XMLNode formerDocument = oldRoot.GetParentNode();
    EXPECT_EQ(NameOf(formerDocument), L"#document");
    // The old root has a document above it, but not the one the parser uses: the old content was
    // given a document of its own.
    EXPECT_FALSE(formerDocument.IsSameNode(document));
    EXPECT_EQ(ChildNamesOf(formerDocument), std::vector<std::wstring>{L"old"});
    EXPECT_SELECTS(oldRoot, L"/old/keep", L"keep");
    EXPECT_SELECTS_NOTHING(oldRoot, L"/new");
    EXPECT_SELECTS_NOTHING(newRoot, L"/old");

    // The former content and what was detached from it stay together, apart from the new content.
    EXPECT_FALSE(newRoot.AppendChild(gone).IsNode());
    EXPECT_FALSE(newRoot.AppendChild(Find(oldRoot, L"keep")).IsNode());
    EXPECT_FALSE(oldRoot.AppendChild(newRoot).IsNode());
    // This one succeeds, since gone and the old root ended up in the same document although gone
    // was detached when the content was replaced.
    ASSERT_TRUE(oldRoot.AppendChild(gone).IsNode());
    ASSERT_TRUE(oldRoot.AddNode(L"added", L"text", L"k", L"v").IsNode());
    EXPECT_TREE(oldRoot, L"<old><keep><leaf/></keep><gone>g</gone><added k='v'>text</added></old>");
    EXPECT_TREE(document, L"<new/>");

    // New content grows under the document handle taken at the start.
    ASSERT_TRUE(newRoot.AddNode(L"child").IsNode());
    EXPECT_SERIALIZES_TO(document, L"<new><child/></new>");
}

TEST(xml_lifetime_test, many_replacements_with_handles_held_across_them)
{
    XMLParser parser;
    // Taken while the document is empty and held through a thousand replacements.
    XMLNode document = parser.GetRootNode();
    std::vector<XMLNode> held;
    for (int i = 0; i < 1000; ++i) {
        const std::wstring xml = L"<r n='" + std::to_wstring(i) + L"'><c>" + std::to_wstring(i) + L"</c></r>";
        ASSERT_TRUE(parser.SetXml(xml.c_str()));
        // Every third content is held by a node, a detached node or nothing at all.
        XMLNode root = parser.GetRootNode();
        if (i % 3 == 0) held.push_back(root);
        if (i % 3 == 1) {
            XMLNode c = Find(root, L"c");
            c.RemoveThisNode(false);
            held.push_back(c);
        }
        // Keeps at most ten handles by dropping the oldest, so former contents are also released
        // while the loop is running.
        if (held.size() > 10) held.erase(held.begin());
    }
    EXPECT_EQ(PropOf(Find(document, L"r"), L"n"), L"999");
    ASSERT_EQ(held.size(), 10u);
    // The last index that pushes a handle is 999, as 999 % 3 is 0, so the newest entry is the
    // current root.
    EXPECT_TRUE(held[9].IsSameNode(parser.GetRootNode()));
    // Index 998 leaves a remainder of 2 and pushed nothing. Index 997 leaves 1, so the entry
    // before the newest is the detached c with the text 997.
    EXPECT_EQ(TextOf(held[8]), L"997");
    EXPECT_FALSE(held[8].GetParentNode().IsNode());
    // Index 996 leaves 0: a root whose content has been replaced. Its parent is a document node,
    // but not the parser's.
    EXPECT_EQ(PropOf(held[7], L"n"), L"996");
    EXPECT_EQ(NameOf(held[7].GetParentNode()), L"#document");
    EXPECT_FALSE(held[7].GetParentNode().IsSameNode(document));
}

TEST(xml_lifetime_test, a_detached_subtree_lives_while_a_descendant_is_held)
{
    XMLParser parser(L"<r><a><b><c id='c'/></b></a><z/></r>");
    XMLNode root = parser.GetRootNode();
    XMLNode c = Find(root, L"a/b/c");
    ASSERT_TRUE(root.RemoveChildNode(L"a"));  // no handle to a or b remains
    EXPECT_TREE(root, L"<r><z/></r>");

    // Climbing up from c must still reach b and a, although c is the only handle that keeps the
    // subtree alive. Freeing the ancestors nobody holds would leave dangling parent links.
    XMLNode b = c.GetParentNode();
    ASSERT_EQ(NameOf(b), L"b");
    XMLNode a = b.GetParentNode();
    ASSERT_EQ(NameOf(a), L"a");
    EXPECT_FALSE(a.GetParentNode().IsNode());

    // The recovered top of the subtree is a normal detached node, and going back into the tree
    // keeps the identity of c.
    ASSERT_TRUE(Find(root, L"z").AppendChild(a).IsNode());
    EXPECT_TREE(root, L"<r><z><a><b><c id='c'/></b></a></z></r>");
    EXPECT_TRUE(Find(root, L"z/a/b/c").IsSameNode(c));
}

TEST(xml_lifetime_test, a_detached_node_moves_elsewhere)
{
    XMLParser parser(L"<r><from><n id='n'><k/></n></from><to/></r>");
    XMLNode root = parser.GetRootNode();
    XMLNode n = Find(root, L"from/n");
    XMLNode k = Find(n, L"k");
    ASSERT_TRUE(n.RemoveThisNode(false));
    // n has already left this element, so replacing the element's content must not affect n or its
    // child.
    ASSERT_TRUE(Find(root, L"from").SetNodeText(CString(L"emptied")));
    ASSERT_TRUE(Find(root, L"to").AppendChild(n).IsNode());
    EXPECT_TREE(root, L"<r><from>emptied</from><to><n id='n'><k/></n></to></r>");
    EXPECT_TRUE(k.GetParentNode().IsSameNode(n));
}

TEST(xml_lifetime_test, nodes_outlive_their_parser)
{
    // Declared outside the inner block so that they are still alive after the parser has been
    // destroyed.
    XMLNode row;
    XMLNode clone;
    XMLNodeArray rows;
    {
        XMLParser parser(L"<r><row id='1'>x</row><row id='Two'/></r>");
        row = Find(parser.GetRootNode(), L"row");
        clone = parser.GetRootNode().CloneNode(true);
        ASSERT_TRUE(parser.GetNodesByTag(L"row", rows));
    }
    EXPECT_EQ(TextOf(row), L"x");
    EXPECT_EQ(Labels(rows), (std::vector<std::wstring>{L"1", L"Two"}));
    EXPECT_EQ(NameOf(row.GetParentNode()), L"r");
    // The document node can still be reached, so the row keeps its whole tree alive and not just
    // itself.
    EXPECT_EQ(NameOf(row.GetParentNode().GetParentNode()), L"#document");
    EXPECT_TREE(clone, L"<r><row id='1'>x</row><row id='Two'/></r>");

    EXPECT_TRUE(row.SetProperty(L"k", L"v"));
    EXPECT_TRUE(row.AddNode(L"child").IsNode());
    EXPECT_SERIALIZES_TO(row, L"<row id='1' k='v'>x<child/></row>");
    // Editing, serializing and querying must all work without the parser, including the
    // case-insensitive extension function.
    EXPECT_SELECTS(row.GetParentNode(), L"row[ms:string-compare(@id, 'two', '', 'i') = 0]", L"Two");
    // The clone has no parent at all, and a query relative to it still works.
    EXPECT_SELECTS(clone, L"row[ms:string-compare(@id, 'TWO', '', 'i') = 0]", L"Two");
}

TEST(xml_lifetime_test, nodes_in_a_subtree_removed_by_tag_stay_readable)
{
    XMLParser parser(L"<r><a id='1'><b id='2'><a id='3'>t</a></b></a><c/></r>");
    XMLNode root = parser.GetRootNode();
    XMLNode b = Find(root, L"//b");
    XMLNode inner = Find(root, L"//a[@id='3']");
    XMLNodeArray all;
    ASSERT_TRUE(parser.GetNodesByTag(L"a", all));

    // The outer a takes b and the inner a with it. The inner one matches the tag as well, so the
    // removal meets a node whose ancestor is also being removed.
    parser.RemoveNodesByTag(L"a");
    EXPECT_DOCUMENT_XML(parser, L"<r><c/></r>");
    EXPECT_EQ(Labels(all), (std::vector<std::wstring>{L"1", L"3"}));
    EXPECT_EQ(TextOf(inner), L"t");
    // b keeps its parent, the removed outer a, which in turn has no parent any more.
    EXPECT_EQ(LabelOf(b.GetParentNode()), L"1");
    EXPECT_FALSE(b.GetParentNode().GetParentNode().IsNode());

    ASSERT_TRUE(Find(root, L"c").AppendChild(b).IsNode());
    EXPECT_EQ(LabelOf(Find(root, L"c/b")), L"2");
}

// --- untrusted text -------------------------------------------------------------------------------

namespace {

std::wstring BillionLaughs()
{
    std::wstring xml = L"<!DOCTYPE lolz [\n<!ENTITY lol0 \"lol\">\n";
    // Each level refers ten times to the level below. lol1 stands for 10 copies of lol0, lol2 for
    // 100, and lol9 for a billion, so expanding it would need about three billion characters.
    for (int i = 1; i <= 9; ++i) {
        xml += L"<!ENTITY lol" + std::to_wstring(i) + L" \"";
        for (int j = 0; j < 10; ++j) xml += L"&lol" + std::to_wstring(i - 1) + L";";
        xml += L"\">\n";
    }
    return xml + L"]>\n<lolz>&lol9;</lolz>";
}

// Parses a text both through SetXml and through the constructor, and expects the same outcome from
// both: no content, the given reason, and nothing written to the error stream.
void ExpectRefusedQuietly(const std::wstring& xml, XMLParser::ParseResult why)
{
    testing::internal::CaptureStderr();
    // Starts with content, so that an empty document afterwards shows that the refused text has
    // removed it.
    XMLParser parser(L"<held/>");
    const bool parsed = parser.SetXml(xml.c_str());
    XMLParser constructed(xml.c_str());
    // Ends the capture before the first expectation runs.
    const std::string printed = testing::internal::GetCapturedStderr();

    EXPECT_FALSE(parsed);
    for (const XMLParser* each : {&parser, &constructed}) {
        EXPECT_EQ(NameOf(each->GetRootNode()), L"#document");
        EXPECT_EQ(each->GetRootNode().GetChildCount(), 0);
        EXPECT_EQ(each->GetNodesCount(), 0);
        EXPECT_EQ(each->GetLastParseResult(), why);
    }
    EXPECT_EQ(printed, "");
}

}  // namespace

TEST(xml_lifetime_test, documents_with_a_document_type_declaration_are_refused)
{
    // The declaration alone is enough for a refusal, even when it declares no entity, as in the
    // first case. The reason is the same throughout, whatever the declaration contains.
    const std::wstring cases[] = {
        L"<!DOCTYPE r><r/>",
        L"<?xml version='1.0'?>\n<!--c-->\n<!DOCTYPE r>\n<r/>",
        L"<!DOCTYPE r [<!ENTITY e 'expanded'>]><r>&e;</r>",
        L"<!DOCTYPE r [<!ENTITY e SYSTEM 'file:///etc/hostname'>]><r>&e;</r>",
        L"<!DOCTYPE r [<!ENTITY e SYSTEM '/etc/hostname'>]><r>&e;</r>",
        L"<!DOCTYPE r SYSTEM '/etc/hostname'><r/>",
        L"<!DOCTYPE r [<!ENTITY % p SYSTEM 'file:///etc/hostname'> %p;]><r/>",
        L"<!DOCTYPE r [<!ATTLIST r a CDATA 'default'>]><r/>",
        L"<!DOCTYPE html PUBLIC '-//W3C//DTD XHTML 1.0 Strict//EN' "
        L"'http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd'><html/>",
        BillionLaughs(),
    };
    for (const std::wstring& xml : cases) {
        // Cut to 80 characters because the last case is a long generated text.
        SCOPED_TRACE(Narrow(xml.substr(0, 80)));
        ExpectRefusedQuietly(xml, XMLParser::ParseDocumentType);
    }
}

TEST(xml_lifetime_test, malformed_text_is_refused_without_printing)
{
    // Empty text belongs here too. The others break a rule of XML itself, such as an unclosed or
    // mismatched tag, a repeated attribute, a second root element, an undefined entity or a
    // control character.
    const wchar_t* const cases[] = {
        L"",         L"<a>", L"<a></b>",    L"<a x='1' x='2'/>", L"<a>&undefined;</a>",
        L"<a/><b/>", L"<a",  L"<a b='<'/>", L"<a>\x01</a>",      L"<a>]]></a>",
    };
    for (const wchar_t* xml : cases) {
        SCOPED_TRACE(Narrow(xml));
        ExpectRefusedQuietly(xml, XMLParser::ParseNotWellFormed);
    }
}

TEST(xml_lifetime_test, deeply_nested_text_is_handled)
{
    // Far beyond any real family; either parsed or refused, but answered without a crash.
    std::wstring xml;
    const int depth = 100000;
    // All opening tags come first and then all closing tags, which gives a single chain of 100000
    // nested elements.
    for (int i = 0; i < depth; ++i) xml += L"<d>";
    for (int i = 0; i < depth; ++i) xml += L"</d>";
    testing::internal::CaptureStderr();
    XMLParser parser;
    const bool parsed = parser.SetXml(xml.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Both outcomes are accepted, but they have to agree: a successful parse has d as its root, a
    // refused one leaves the empty document.
    EXPECT_EQ(NameOf(parser.GetRootNode()), parsed ? L"d" : L"#document");
}
