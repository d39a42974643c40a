// XMLNode::ImportNode, and the XMLParser operations on files and layout: FormatXml,
// SaveXmlDocument, LoadXmlDocument.
#include "xml_test_util.h"

using namespace partfam;
using namespace partfam::xmltest;

namespace {

// The first child of the root element, or of the node a query selects.
XMLNode FirstOf(const XMLNode& node)
{
    XMLNode child;
    node.GetFirstChildNode(child);
    return child;
}

}  // namespace

// --- ImportNode -----------------------------------------------------------------------------------

TEST(xml_import_test, copies_elements_attributes_and_text_from_another_document)
{
    const struct {
        const char* what;
        const wchar_t* source;
        bool deep;
        const wchar_t* imported;
    } cases[] = {
        {"deep", L"<T a='1'><U>x</U><V/></T>", true, L"<T a='1'><U>x</U><V/></T>"},
        {"shallow", L"<T a='1'><U>x</U><V/></T>", false, L"<T a='1'/>"},
        {"text only", L"<T>x &amp; y</T>", true, L"<T>x &amp; y</T>"},
        {"mixed content keeps its elements", L"<P>abc<Q/>def</P>", true, L"<P><Q/></P>"},
        {"text of descendants without elements", L"<P>a<![CDATA[<b>]]><!--c-->d</P>", true, L"<P>a&lt;b&gt;d</P>"},
        {"comments among elements", L"<P><!--c--><Q k='v'>1</Q></P>", true, L"<P><Q k='v'>1</Q></P>"},
        {"attribute order", L"<T z='1' a='2' m='3'/>", true, L"<T z='1' a='2' m='3'/>"},
        {"outside the BMP", L"<T a='\U0001F600'>\U0001D11E</T>", true, L"<T a='\U0001F600'>\U0001D11E</T>"},
        // A processing instruction comes out as an element named after its target; the text
        // then replaces it, as the element has no element child.
        {"processing instruction child", L"<P><?pi data?></P>", true, L"<P/>"},
        {"processing instruction beside an element", L"<P><?pi data?><Q/></P>", true, L"<P><pi/><Q/></P>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XMLParser source = ParseXml(c.source);
        XMLParser target = ParseXml(L"<Combined><First/></Combined>");
        XMLNode from = source.GetRootNode();
        const std::wstring sourceBefore = XmlOf(source);
        XMLNode copy = target.GetRootNode().ImportNode(from, c.deep);
        ASSERT_TRUE(copy.IsNode());
        EXPECT_TREE(copy, c.imported);
        EXPECT_TRUE(copy.GetParentNode().IsSameNode(target.GetRootNode()));
        EXPECT_EQ(ChildNamesOf(target.GetRootNode()).front(), L"First");
        EXPECT_EQ(XmlOf(source), sourceBefore);
        // The copy is part of the target: it serializes there and parses back the same.
        EXPECT_SERIALIZES_TO(target.GetRootNode(),
                             (L"<Combined><First/>" + std::wstring(c.imported) + L"</Combined>").c_str());
    }
}

TEST(xml_import_test, nodes_that_are_not_copied)
{
    XMLParser source = ParseXml(L"<S a='1'>text<![CDATA[c]]><!--note--></S>");
    XMLNode root = source.GetRootNode();
    XMLNode text = FirstOf(root);
    XMLNode cdata, comment;
    root.GetChildNodeByIdx(1, cdata);
    root.GetChildNodeByIdx(2, comment);
    XMLNode document = root.GetParentNode();
    XMLNode empty;

    const struct {
        const char* what;
        XMLNode* node;
    } cases[] = {{"text", &text}, {"cdata", &cdata}, {"comment", &comment}, {"document", &document}, {"empty", &empty}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XMLParser target = ParseXml(L"<R/>");
        const uint64_t changes = target.GetDocumentChangeCount();
        EXPECT_FALSE(target.GetRootNode().ImportNode(*c.node, true).IsNode());
        EXPECT_EQ(target.GetRootNode().GetChildCount(), 0);
        EXPECT_EQ(target.GetDocumentChangeCount(), changes);
    }
}

TEST(xml_import_test, receivers_that_cannot_take_an_element)
{
    XMLParser source = ParseXml(L"<S/>");
    XMLNode from = source.GetRootNode();
    XMLParser target = ParseXml(L"<R a='1'>text</R>");
    XMLNode document = target.GetRootNode().GetParentNode();
    XMLNode text = FirstOf(target.GetRootNode());
    XMLNode empty;
    const std::wstring before = XmlOf(target);
    EXPECT_FALSE(empty.ImportNode(from, true).IsNode());
    EXPECT_FALSE(text.ImportNode(from, true).IsNode());
    // A second root element is refused.
    EXPECT_FALSE(document.ImportNode(from, true).IsNode());
    EXPECT_EQ(XmlOf(target), before);

    // An empty document takes one as its root.
    XMLParser blank;
    XMLNode blankDocument = blank.GetRootNode();
    XMLNode root = blankDocument.ImportNode(from, true);
    ASSERT_TRUE(root.IsNode());
    EXPECT_TRUE(blank.GetRootNode().IsSameNode(root));
}

TEST(xml_import_test, namespaces_keep_their_meaning_in_the_target)
{
    XMLParser source = ParseXml(
        LR"(<s:Strings xmlns:s='urn:strings' xmlns='urn:default'><s:Text xml:lang='de' s:key='k'>Wert</s:Text><Plain/></s:Strings>)");
    XMLParser target = ParseXml(LR"(<Family xmlns:s='urn:other'/>)");
    XMLNode from = source.GetRootNode();
    XMLNode copy = target.GetRootNode().ImportNode(from, true);
    ASSERT_TRUE(copy.IsNode());
    // Read back as text, every name still has the namespace it had in the source.
    XMLParser reread(XmlOf(target).c_str());
    XMLNode imported = FirstOf(reread.GetRootNode());
    XMLNodeArray found;
    EXPECT_TRUE(reread.GetRootNode().SelectChildNodes(L"*[namespace-uri()='urn:strings']/*", found));
    EXPECT_EQ(found.GetSize(), 2);
    XMLNode text = Find(imported, L"*[local-name()='Text' and namespace-uri()='urn:strings']");
    EXPECT_EQ(PropOf(text, L"xml:lang"), L"de");
    EXPECT_TRUE(Find(text, L"@*[local-name()='key' and namespace-uri()='urn:strings']").IsNode());
    Find(imported, L"*[local-name()='Plain' and namespace-uri()='urn:default']");

    // An unqualified element does not fall into the target's default namespace.
    XMLParser plain = ParseXml(L"<Plain><Inner/></Plain>");
    XMLParser withDefault = ParseXml(L"<Root xmlns='urn:d'/>");
    XMLNode plainRoot = plain.GetRootNode();
    ASSERT_TRUE(withDefault.GetRootNode().ImportNode(plainRoot, true).IsNode());
    XMLParser rereadPlain(XmlOf(withDefault).c_str());
    Find(rereadPlain.GetRootNode(), L"*[local-name()='Plain' and namespace-uri()='']/Inner");
}

TEST(xml_import_test, into_its_own_subtree_copies_the_subtree_as_it_was)
{
    XMLParser parser = ParseXml(L"<A><B><C/></B></A>");
    XMLNode a = parser.GetRootNode();
    XMLNode c = Find(a, L"B/C");
    XMLNode copy = c.ImportNode(a, true);
    ASSERT_TRUE(copy.IsNode());
    EXPECT_TREE(a, L"<A><B><C><A><B><C/></B></A></C></B></A>");
}

TEST(xml_import_test, deep_trees_built_in_memory)
{
    // Deeper than any parsed document may be: the copy must not depend on the call stack.
    XMLParser source = ParseXml(L"<L/>");
    XMLNode node = source.GetRootNode();
    const int depth = 20000;
    for (int i = 0; i < depth; ++i) node = node.AddNode(L"L");
    node.SetNodeText(CString(L"bottom"));
    XMLParser target = ParseXml(L"<R/>");
    XMLNode from = source.GetRootNode();
    XMLNode copy = target.GetRootNode().ImportNode(from, true);
    ASSERT_TRUE(copy.IsNode());
    XMLNodeArray all;
    target.GetNodesByTag(L"L", all);
    EXPECT_EQ(all.GetSize(), depth + 1);
    EXPECT_EQ(TextOf(all[all.GetSize() - 1]), L"bottom");
}
