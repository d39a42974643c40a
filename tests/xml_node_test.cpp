// XMLNode: identity, navigation, XPath queries, editing, and name, text and value.
#include "xml_test_util.h"

using namespace partfam;
using namespace partfam::xmltest;

namespace {

// Several tests count on these details. The indentation does not become nodes, so child 0 of Rows
// is r1. The parts M8 and m8 differ only in case. Row r3 has no cells, and Empty is childless and
// the last child of Family.
const wchar_t* const kRows =
    LR"(<Family>
  <Rows>
    <Row id='r1' part='M6'><Cell ColumnId='1'>6</Cell><Cell ColumnId='2'>20</Cell></Row>
    <Row id='r2' part='M8'><Cell ColumnId='1'>8</Cell></Row>
    <Row id='r3' part='m8'/>
  </Rows>
  <Empty/>
</Family>)";

}  // namespace

// --- identity -------------------------------------------------------------------------------------

TEST(xml_node_test, is_same_node_compares_identity)
{
    // Two elements with equal name and content, so a comparison by content would wrongly call them
    // the same.
    XMLParser parser(L"<r><a>x</a><a>x</a></r>");
    XMLNode root = parser.GetRootNode();
    XMLNode first = Find(root, L"a[1]");
    XMLNode second = Find(root, L"a[2]");
    XMLNode viaNavigation;
    // Further ways to reach the first a: by navigation, by copying a handle, and from its DOM
    // pointer through the constructor or SetNode. Each yields a separate XMLNode object.
    root.GetFirstChildNode(viaNavigation);
    XMLNode copy = first;
    XMLNode fromHandle(first.GetNode());
    XMLNode setLater;
    setLater.SetNode(first.GetNode());

    struct Case {
        const char* what;
        XMLNode a, b;
        bool same;
    };
    // Two empty handles count as the same node, while an empty one never equals a real one,
    // whichever side it is on.
    const Case cases[] = {
        {"two empty nodes", XMLNode(), XMLNode(), true},
        {"node and empty", first, XMLNode(), false},
        {"empty and node", XMLNode(), first, false},
        {"node and its copy", first, copy, true},
        {"node and itself reached by navigation", first, viaNavigation, true},
        {"node and a handle made from its DOM node", first, fromHandle, true},
        {"node and SetNode of its DOM node", first, setLater, true},
        {"equal content, different nodes", first, second, false},
        {"parent and child", root, first, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a.IsSameNode(c.b), c.same);
    }
}

TEST(xml_node_test, empty_nodes_and_null_handles)
{
    XMLNode empty;
    EXPECT_FALSE(empty.IsNode());
    EXPECT_EQ(empty.GetNode(), nullptr);
    EXPECT_FALSE(XMLNode(nullptr).IsNode());

    XMLParser parser(L"<r/>");
    XMLNode root = parser.GetRootNode();
    EXPECT_NE(root.GetNode(), nullptr);
    // Only this handle lets go. An XMLNode made with a null pointer is in the same empty state.
    root.SetNode(nullptr);
    EXPECT_FALSE(root.IsNode());
}

TEST(xml_node_test, copies_share_the_node)
{
    XMLParser parser(L"<r/>");
    XMLNode a = parser.GetRootNode();
    // Copying duplicates the handle and not the element, so the edits made through b are visible
    // through a.
    XMLNode b = a;
    b.SetProperty(L"k", L"v");
    b.AddNode(L"child");
    EXPECT_EQ(PropOf(a, L"k"), L"v");
    EXPECT_EQ(a.GetChildCount(), 1);
}

// --- navigation -----------------------------------------------------------------------------------

TEST(xml_node_test, parent_node)
{
    XMLParser parser(kRows);
    XMLNode root = parser.GetRootNode();
    XMLNode document = root.GetParentNode();
    EXPECT_EQ(NameOf(document), L"#document");
    EXPECT_TRUE(Find(root, L"Rows").GetParentNode().IsSameNode(root));
    EXPECT_TRUE(Find(root, L"Rows/Row/Cell/text()").GetParentNode().IsSameNode(Find(root, L"Rows/Row/Cell")));

    // Besides the document and an empty handle, an attribute also has no parent node here,
    // although it belongs to an element. A clone has none because it starts out detached.
    EXPECT_FALSE(document.GetParentNode().IsNode());
    EXPECT_FALSE(XMLNode().GetParentNode().IsNode());
    EXPECT_FALSE(Find(root, L"Rows/Row/@id").GetParentNode().IsNode());
    EXPECT_FALSE(root.CloneNode(true).GetParentNode().IsNode());
}

TEST(xml_node_test, first_last_and_next_on_nodes_with_and_without_children)
{
    XMLParser parser(kRows);
    XMLNode root = parser.GetRootNode();
    XMLNode empty = Find(root, L"Empty");
    XMLNode rows = Find(root, L"Rows");

    // Set to a real node before a call, to tell an output that was cleared from one that was left
    // alone.
    XMLNode out = rows;
    // The three calls treat "there is none" differently. GetFirstChildNode returns true and clears
    // the output, GetLastChildNode returns false and leaves it, and GetNextSibling returns false
    // and clears it. Callers depend on which of these they get.
    EXPECT_TRUE(empty.GetFirstChildNode(out));
    EXPECT_FALSE(out.IsNode());

    out = rows;
    EXPECT_FALSE(empty.GetLastChildNode(out));
    EXPECT_TRUE(out.IsSameNode(rows));

    out = rows;
    EXPECT_FALSE(empty.GetNextSibling(out));  // Empty is the last child of Family
    EXPECT_FALSE(out.IsNode());

    EXPECT_TRUE(rows.GetFirstChildNode(out));
    EXPECT_EQ(LabelOf(out), L"r1");
    EXPECT_TRUE(rows.GetLastChildNode(out));
    EXPECT_EQ(LabelOf(out), L"r3");
    EXPECT_TRUE(rows.GetNextSibling(out));
    EXPECT_TRUE(out.IsSameNode(empty));

    // An empty node leaves the output alone.
    out = rows;
    // On an empty handle the three calls agree: false, with the output untouched. That differs
    // from a real node that has no child or sibling.
    EXPECT_FALSE(XMLNode().GetFirstChildNode(out));
    EXPECT_FALSE(XMLNode().GetLastChildNode(out));
    EXPECT_FALSE(XMLNode().GetNextSibling(out));
    EXPECT_TRUE(out.IsSameNode(rows));
}

TEST(xml_node_test, next_sibling_walks_in_place)
{
    XMLParser parser(L"<r>t<a/><!--c--><?p d?><b/></r>");
    std::vector<std::wstring> names;
    XMLNode node;
    ASSERT_TRUE(parser.GetRootNode().GetFirstChildNode(node));
    while (node.IsNode()) {
        names.push_back(NameOf(node));
        // The same object is source and output, so the call has to read the sibling before it
        // overwrites the handle. After the last child the handle becomes empty, which ends the
        // loop.
        node.GetNextSibling(node);
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"#text", L"a", L"#comment", L"p", L"b"}));
}

TEST(xml_node_test, children_by_property_match_as_has_name_does)
{
    // The children are chosen to be near misses: a Cell without the attribute, one with a prefix,
    // one in lower case, one with an empty value and one whose only attribute has a prefix.
    XMLParser parser(
        L"<r xmlns:p='urn:p'>t<Cell ColumnId='a'>1</Cell><!--c--><Cell>no id</Cell><p:Cell ColumnId='b'>2</p:Cell>"
        L"<cell ColumnId='c'/><Cell ColumnId='&#xE9;'><x/>3</Cell><Zelle ColumnId='d'/><Cell ColumnId=''/>"
        L"<Cell p:Key='k'>4</Cell></r>");
    const XMLNode root = parser.GetRootNode();
    struct Case {
        const wchar_t* name;
        std::vector<std::wstring> ids;
        std::vector<std::wstring> texts;
    };
    // For Cell this expects a, the accented letter and the empty id. An empty attribute value
    // still counts as present, while a Cell without ColumnId is left out.
    const Case cases[] = {
        {L"Cell", {L"a", L"\u00e9", L""}, {L"1", L"3", L""}},
        {L"p:Cell", {L"b"}, {L"2"}},
        {L"Zelle", {L"d"}, {L""}},
        {L"Missing", {}, {}},
    };
    for (const Case& c : cases) {
        // The name is narrowed one character at a time, which is enough for the plain ASCII names
        // in this table.
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + std::wcslen(c.name)));
        std::vector<std::pair<std::wstring, _xmlNode*>> found;
        // Fills pairs of the attribute's value and a raw node pointer. The pointers own nothing,
        // so they are used only while the parser lives.
        root.GetChildrenByProperty(c.name, L"ColumnId", found);
        std::vector<std::wstring> ids, texts;
        for (const auto& [id, node] : found) {
            ids.push_back(id);
            CString text;
            // Static, so the text can be read from a raw pointer without making a handle first.
            // For the accented Cell it gives "3": the empty x in front adds nothing.
            XMLNode::GetTextOf(node, text);
            texts.push_back(text.GetString());
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(texts, c.texts);
    }
    // An attribute with a prefix is matched by its qualified name.
    std::vector<std::pair<std::wstring, _xmlNode*>> keyed;
    root.GetChildrenByProperty(L"Cell", L"p:Key", keyed);
    ASSERT_EQ(keyed.size(), 1u);
    EXPECT_EQ(keyed[0].first, L"k");
    // Shared by the three calls below, so a single pair added by any of them would show. An empty
    // node, a null name and a null attribute each find nothing.
    std::vector<std::pair<std::wstring, _xmlNode*>> none;
    XMLNode().GetChildrenByProperty(L"Cell", L"ColumnId", none);
    root.GetChildrenByProperty(nullptr, L"ColumnId", none);
    root.GetChildrenByProperty(L"Cell", nullptr, none);
    EXPECT_TRUE(none.empty());
}

TEST(xml_node_test, child_by_index)
{
    XMLParser parser(kRows);
    XMLNode rows = Find(parser.GetRootNode(), L"Rows");
    XMLNode empty = Find(parser.GetRootNode(), L"Empty");
    struct Case {
        XMLNode node;
        int index;
        const wchar_t* label;  // null: not found
    };
    // Valid indexes run from 0 to the child count minus one. Rows has three children, so 3 is the
    // first index that fails, and a childless or empty node has none.
    const Case cases[] = {
        {rows, 0, L"r1"},    {rows, 2, L"r3"},    {rows, 1, L"r2"},     {rows, -1, nullptr},     {rows, 3, nullptr},
        {rows, 99, nullptr}, {empty, 0, nullptr}, {empty, -1, nullptr}, {XMLNode(), 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Starts as the root, which lets the failing cases show that the output was not written.
        XMLNode out = parser.GetRootNode();
        EXPECT_EQ(c.node.GetChildNodeByIdx(c.index, out), c.label != nullptr);
        if (c.label) {
            EXPECT_EQ(LabelOf(out), c.label);
        } else {
            EXPECT_TRUE(out.IsSameNode(parser.GetRootNode()));
        }
    }
}

TEST(xml_node_test, child_lists)
{
    // One child of every kind, and three names that are easily confused: a, x:a and A.
    XMLParser parser(
        L"<r xmlns:x='urn:x'>t<a id='1'/><!--c--><?p d?><![CDATA[z]]><x:a id='2'/><A id='3'/><a id='4'/></r>");
    XMLNode root = parser.GetRootNode();

    XMLNodeArray all;
    // A leftover entry, to show that the list is cleared before it is filled and not appended to.
    all.Add(root);
    EXPECT_TRUE(root.GetChildNodes(all));
    // The eight children come in document order, and text, comment, processing instruction and
    // CDATA section count as children like elements do.
    EXPECT_EQ(Labels(all),
              (std::vector<std::wstring>{L"#text", L"1", L"#comment", L"p", L"#cdata-section", L"2", L"3", L"4"}));

    CStringArray names;
    names.Add(L"stale");
    EXPECT_TRUE(root.GetChildNames(names));
    EXPECT_EQ(Strings(names),
              (std::vector<std::wstring>{L"#text", L"a", L"#comment", L"p", L"#cdata-section", L"x:a", L"A", L"a"}));

    struct Case {
        const wchar_t* name;
        std::vector<std::wstring> labels;
    };
    // Names are compared exactly and with their prefix, so a finds 1 and 4 but neither x:a nor A.
    // The name of a kind, such as #comment, can be asked for too. No match is still a success with
    // an empty list.
    const Case cases[] = {
        {L"a", {L"1", L"4"}}, {L"x:a", {L"2"}}, {L"A", {L"3"}}, {L"#comment", {L"#comment"}}, {L"zz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        XMLNodeArray nodes;
        nodes.Add(root);
        EXPECT_TRUE(root.GetChildNodes(c.name, nodes));
        EXPECT_EQ(Labels(nodes), c.labels);
    }

    // Without arguments the call returns the raw DOM pointer of the first child, from which the
    // siblings can be followed, or null when there is none.
    EXPECT_EQ(root.GetChildNodes(), all[0].GetNode());
    EXPECT_EQ(Find(root, L"a").GetChildNodes(), nullptr);
    EXPECT_EQ(XMLNode().GetChildNodes(), nullptr);
}

TEST(xml_node_test, child_lists_of_an_empty_node_fail_and_are_cleared)
{
    XMLParser parser(L"<r/>");
    XMLNode empty;
    XMLNodeArray nodes;
    // The leftover entry must be gone afterwards: a failing call clears its list as well, so old
    // results cannot be taken for new ones.
    nodes.Add(parser.GetRootNode());
    EXPECT_FALSE(empty.GetChildNodes(nodes));
    EXPECT_TRUE(nodes.IsEmpty());
    nodes.Add(parser.GetRootNode());
    EXPECT_FALSE(empty.GetChildNodes(L"r", nodes));
    EXPECT_TRUE(nodes.IsEmpty());
    CStringArray names;
    names.Add(L"stale");
    EXPECT_FALSE(empty.GetChildNames(names));
    EXPECT_TRUE(names.IsEmpty());
    EXPECT_EQ(empty.GetChildCount(), 0);
}

// --- XPath queries --------------------------------------------------------------------------------

TEST(xml_node_test, get_child_node_selects_the_first_match)
{
    XMLParser parser(kRows);
    XMLNode root = parser.GetRootNode();
    XMLNode r2 = Find(root, L"Rows/Row[2]");
    struct Case {
        XMLNode context;
        const wchar_t* xpath;
        const wchar_t* label;
    };
    // Where several nodes match, the first in document order is expected: Rows/Row gives r1. Paths
    // may climb to the parent or the document, start at the top, or end at an attribute or a text
    // node.
    const Case cases[] = {
        {root, L"Rows", L"Rows"},
        {root, L"./Rows", L"Rows"},
        {root, L"Rows/Row", L"r1"},
        {root, L"//Row[@part='M8']", L"r2"},
        {root, L"Rows/Row[last()]", L"r3"},
        {root, L"Rows/Row[Cell='8']", L"r2"},
        {root, L"Rows/Row[count(Cell)=2]", L"r1"},
        {root, L"Rows/Row/Cell[@ColumnId='2']/..", L"r1"},
        {root, L"/Family/Empty", L"Empty"},
        {root, L"Rows/Row/@part", L"part"},
        {root, L"Rows/Row[1]/Cell[2]/text()", L"#text"},
        {root, L".", L"Family"},
        {root, L"..", L"#document"},
        {r2, L"../Row[1]", L"r1"},
        {r2, L"following-sibling::*", L"r3"},
        {r2, L"Cell", L"Cell"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.xpath));
        XMLNode out;
        EXPECT_TRUE(c.context.GetChildNode(c.xpath, out));
        EXPECT_EQ(LabelOf(out), c.label);
    }
}

TEST(xml_node_test, select_child_nodes_in_document_order)
{
    XMLParser parser(kRows);
    XMLNode root = parser.GetRootNode();
    XMLNode r3 = Find(root, L"Rows/Row[3]");
    XMLNode cell = Find(root, L"Rows/Row[1]/Cell[1]");

    EXPECT_SELECTS(root, L"Rows/Row", L"r1", L"r2", L"r3");
    // The union names Empty first, yet the result follows the document: r1, r2, Empty.
    EXPECT_SELECTS(root, L"//Empty | //Row[@part='M8'] | //Row[@id='r1']", L"r1", L"r2", L"Empty");
    // This axis runs backwards from r3, but the list is still returned in document order, not
    // nearest first.
    EXPECT_SELECTS(r3, L"preceding-sibling::Row", L"r1", L"r2");
    EXPECT_SELECTS(cell, L"ancestor::*", L"Family", L"Rows", L"r1");
    // A comparison with a set of nodes holds if one of them fits. r1 qualifies through its cell 20
    // although its other cell is 6.
    EXPECT_SELECTS(root, L"Rows/Row[Cell > 7]", L"r1", L"r2");
    EXPECT_SELECTS_NOTHING(root, L"Nothing");
    EXPECT_SELECTS_NOTHING(root, L"Rows/Row[@part='M10']");

    XMLNodeArray nodes;
    nodes.Add(root);
    // Finding nothing is not an error: the call returns true, with the old entry removed.
    // GetChildNode returns false in the same situation.
    EXPECT_TRUE(root.SelectChildNodes(L"Nothing", nodes));
    EXPECT_TRUE(nodes.IsEmpty());
}

TEST(xml_node_test, ms_string_compare)
{
    XMLParser parser(kRows);
    XMLNode rows = Find(parser.GetRootNode(), L"Rows");
    // The fourth argument 'i' ignores case, so M8 and m8 both compare equal to 'm8'. With an empty
    // fourth argument, as in the next query, only the exact m8 of r3 does.
    EXPECT_SELECTS(rows, L"Row[ms:string-compare(@part, 'm8', '', 'i') = 0]", L"r2", L"r3");
    EXPECT_SELECTS(rows, L"Row[ms:string-compare(@part, 'm8', '', '') = 0]", L"r3");
    EXPECT_SELECTS(rows, L"Row[ms:string-compare(@id, 'R1', '', 'i') != 0]", L"r2", L"r3");
    EXPECT_SELECTS_NOTHING(rows, L"Row[ms:string-compare(@part, 'M10', '', 'i') = 0]");

    // The first two names differ only in the case of an accented letter, so folding limited to
    // ASCII would miss one of them.
    XMLParser accents(L"<r><i id='1' n='\u00c4BC'/><i id='2' n='\u00e4bc'/><i id='3' n='abc'/></r>");
    EXPECT_SELECTS(accents.GetRootNode(), L"i[ms:string-compare(@n, '\u00e4bc', '', 'i') = 0]", L"1", L"2");
}

TEST(xml_node_test, queries_that_do_not_give_nodes_fail_quietly)
{
    XMLParser parser(kRows);
    XMLNode root = parser.GetRootNode();
    // Three sorts of failure: text that is not XPath, valid expressions that yield a number,
    // string or boolean instead of nodes, and references to functions, prefixes or variables that
    // do not exist.
    const wchar_t* const cases[] = {
        L"Rows[",
        L"///",
        L"@",
        L"Rows]",
        L"",
        L"count(",
        L"Row[@id=']",
        L"count(*)",
        L"'text'",
        L"1 = 1",
        L"string(@id)",
        L"unknown-function()",
        L"zz:Rows",
        L"$undefined",
        L"ms:no-such-function(.)",
    };
    // Captured around the whole loop, since libxml2 reports XPath errors to the error stream by
    // default and these calls have to stay silent.
    testing::internal::CaptureStderr();
    for (const wchar_t* xpath : cases) {
        SCOPED_TRACE(Narrow(xpath));
        XMLNode out = root;
        EXPECT_FALSE(root.GetChildNode(xpath, out));
        // On failure the single output keeps its node, while the list further down is cleared.
        EXPECT_TRUE(out.IsSameNode(root));
        XMLNodeArray nodes;
        nodes.Add(root);
        EXPECT_FALSE(root.SelectChildNodes(xpath, nodes));
        EXPECT_TRUE(nodes.IsEmpty());
        // A query that cannot be evaluated must not be mistaken for "not there yet", which would
        // lead to adding a node. The tree check at the end confirms that nothing was added.
        EXPECT_FALSE(root.GetOrAddNode(xpath).IsNode());
    }
    XMLNode out = root;
    EXPECT_FALSE(root.GetChildNode(nullptr, out));
    EXPECT_TRUE(out.IsSameNode(root));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TREE(root, kRows);
}

TEST(xml_node_test, get_child_node_keeps_out_when_nothing_is_selected)
{
    XMLParser parser(kRows);
    XMLNode root = parser.GetRootNode();
    XMLNode out = Find(root, L"Empty");
    // A valid query without a match returns false and keeps the output, just as a query on an
    // empty handle does.
    EXPECT_FALSE(root.GetChildNode(L"Rows/Row[@id='none']", out));
    EXPECT_EQ(NameOf(out), L"Empty");
    EXPECT_FALSE(XMLNode().GetChildNode(L"Rows", out));
    EXPECT_EQ(NameOf(out), L"Empty");

    XMLNodeArray nodes;
    nodes.Add(root);
    EXPECT_FALSE(XMLNode().SelectChildNodes(L"Rows", nodes));
    EXPECT_TRUE(nodes.IsEmpty());
}

TEST(xml_node_test, xpath_variables_match_only_their_own_value)
{
    // Values with quotes, brackets and operators, which would change or break an expression if
    // they were pasted into it. r1 and R1 differ only in case, and the empty id is a value like
    // the others.
    const wchar_t* const ids[] = {
        L"it's", L"say \"hi\"", L"a]b[c", L"x' or '1'='1", L"both ' and \"", L"r1", L"R1", L"$id", L"<&>", L"",
    };
    XMLParser parser;
    XMLNode root = parser.AddNode(L"r");
    for (const wchar_t* id : ids) ASSERT_TRUE(root.AddNode(L"item", nullptr, L"id", id).IsNode());
    // One more id for the text x' or '1'='1. Pasted between quotes, that text would make the
    // condition true for every item; bound as a variable it equals only itself.
    root.AddNode(L"item", nullptr, L"id", L"x");
    // A second tree built from the serialized text of the first, so the escaping of these ids is
    // checked along with the queries.
    XMLParser reparsed(XmlOf(parser).c_str());  // the ids survive serialization too

    for (XMLNode context : {root, reparsed.GetRootNode()}) {
        for (const wchar_t* id : ids) {
            SCOPED_TRACE(Narrow(id));
            const XPathVariables variables = {{L"id", id}};
            XMLNode out;
            ASSERT_TRUE(context.GetChildNode(L"item[@id = $id]", variables, out));
            EXPECT_EQ(PropOf(out, L"id"), id);
            XMLNodeArray nodes;
            ASSERT_TRUE(context.SelectChildNodes(L"item[@id = $id]", variables, nodes));
            // Exactly one item may match, and it must be the one the single-node query found.
            ASSERT_EQ(nodes.GetSize(), 1);
            EXPECT_TRUE(nodes[0].IsSameNode(out));
        }
    }

    XMLNodeArray nodes;
    EXPECT_TRUE(root.SelectChildNodes(L"item[@id = $a or @id = $b]", {{L"a", L"R1"}, {L"b", L"it's"}}, nodes));
    // The order is that of the items in the document: it's was added before R1, although R1 is
    // bound to the first variable.
    EXPECT_EQ(Labels(nodes), (std::vector<std::wstring>{L"it's", L"R1"}));
    EXPECT_TRUE(root.SelectChildNodes(L"item[ms:string-compare(@id, $id, '', 'i') = 0]", {{L"id", L"R1"}}, nodes));
    EXPECT_EQ(Labels(nodes), (std::vector<std::wstring>{L"r1", L"R1"}));

    // A binding lasts for its own query only.
    XMLNode out = root;
    // The queries above bound id, but this one has no bindings, so the variable is undefined. That
    // is a failure and not an empty result.
    EXPECT_FALSE(root.GetChildNode(L"item[@id = $id]", out));
    EXPECT_TRUE(out.IsSameNode(root));
    EXPECT_FALSE(root.GetChildNode(L"item[@id = $other]", {{L"id", L"r1"}}, out));
    EXPECT_TRUE(out.IsSameNode(root));
}

// --- editing --------------------------------------------------------------------------------------

TEST(xml_node_test, add_node_skips_empty_text_and_incomplete_pairs)
{
    XMLParser parser(L"<Row/>");
    XMLNode row = parser.GetRootNode();

    // After the name and the text, the arguments are pairs of attribute name and value. Empty text
    // creates no text child, and the pair with a null name is dropped.
    XMLNode cell = row.AddNode(L"Cell", L"", L"ColumnId", L"7", nullptr, L"x");
    ASSERT_TRUE(cell.IsNode());
    EXPECT_EQ(cell.GetChildCount(), 0);
    EXPECT_TREE(cell, L"<Cell ColumnId='7'/>");

    // A null value drops the pair for b, whereas an empty value still creates the attribute c.
    XMLNode full = row.AddNode(L"Full", L"text", L"a", L"1", L"b", nullptr, L"c", L"");
    EXPECT_TREE(full, L"<Full a='1' c=''>text</Full>");

    EXPECT_TREE(row, L"<Row><Cell ColumnId='7'/><Full a='1' c=''>text</Full></Row>");
    EXPECT_FALSE(XMLNode().AddNode(L"Cell").IsNode());
}

TEST(xml_node_test, add_node_with_a_bad_name_fails_and_keeps_the_document_well_formed)
{
    XMLParser parser(L"<Row/>");
    XMLNode row = parser.GetRootNode();
    for (const wchar_t* name : {L"", L"1st", L"a b", L"a<b", L"a/b"}) {
        SCOPED_TRACE(Narrow(name));
        EXPECT_FALSE(row.AddNode(name).IsNode());
        EXPECT_FALSE(parser.AddNode(name).IsNode());
        // "a/b" is a usable path that finds nothing here, so the call falls through to adding,
        // where the name is refused.
        EXPECT_FALSE(row.GetOrAddNode(name).IsNode());
    }
    EXPECT_FALSE(row.AddNode(nullptr).IsNode());
    EXPECT_DOCUMENT_XML(parser, L"<Row/>");

    // The element is appended before its attribute is refused; that part of the edit stays.
    EXPECT_FALSE(row.AddNode(L"Cell", nullptr, L"bad name", L"1").IsNode());
    EXPECT_DOCUMENT_XML(parser, L"<Row><Cell/></Row>");
}

TEST(xml_node_test, add_node_before)
{
    XMLParser parser(L"<r><a/><!--c--><c/></r>");
    XMLNode root = parser.GetRootNode();

    // Takes the same arguments as AddNode and drops an incomplete pair in the same way. The new
    // element becomes a sibling directly before c, not a child of it.
    XMLNode b = Find(root, L"c").AddNodeBefore(L"b", L"t", L"k", L"v", nullptr, L"skipped");
    ASSERT_TRUE(b.IsNode());
    EXPECT_TRUE(b.GetParentNode().IsSameNode(root));
    // The reference node may be something other than an element.
    XMLNode beforeComment = Find(root, L"comment()").AddNodeBefore(L"x");
    ASSERT_TRUE(beforeComment.IsNode());
    EXPECT_TREE(root, L"<r><a/><x/><!--c--><b k='v'>t</b><c/></r>");

    // No parent, or a place where an element may not go: nothing changes.
    XMLNode detached = root.CloneNode(false);
    // An empty handle, the document and the detached clone have no parent to insert into. The root
    // has one, but an element beside it would be a second root element.
    const XMLNode cases[] = {XMLNode(), root.GetParentNode(), detached, root};
    for (const XMLNode& node : cases) {
        SCOPED_TRACE(Narrow(NameOf(node)));
        // Works on a copy, as the array elements are const.
        EXPECT_FALSE(XMLNode(node).AddNodeBefore(L"y").IsNode());
    }
    EXPECT_FALSE(Find(root, L"a").AddNodeBefore(L"bad name").IsNode());
    EXPECT_DOCUMENT_XML(parser, L"<r><a/><x/><!--c--><b k='v'>t</b><c/></r>");
}

TEST(xml_node_test, get_or_add_node)
{
    XMLParser parser(L"<r><a><b/></a></r>");
    XMLNode root = parser.GetRootNode();
    XMLNode a = root.GetOrAddNode(L"a");
    EXPECT_TRUE(a.IsSameNode(Find(root, L"a")));
    // A path of several steps is fine as long as it finds something.
    EXPECT_TRUE(root.GetOrAddNode(L"a/b").IsSameNode(Find(root, L"a/b")));
    EXPECT_EQ(root.GetChildCount(), 1);

    XMLNode z = root.GetOrAddNode(L"z");
    ASSERT_TRUE(z.IsNode());
    // The second call finds what the first one added, so repeating it does not create duplicates.
    EXPECT_TRUE(root.GetOrAddNode(L"z").IsSameNode(z));
    // The path finds nothing and is no valid element name, so nothing is created: missing
    // intermediate elements are not filled in.
    EXPECT_FALSE(root.GetOrAddNode(L"x/y").IsNode());
    EXPECT_FALSE(XMLNode().GetOrAddNode(L"a").IsNode());
    EXPECT_TREE(root, L"<r><a><b/></a><z/></r>");
}

TEST(xml_node_test, append_child_moves_a_node)
{
    XMLParser parser(L"<r><a><x id='x'/></a><b><y/></b></r>");
    XMLNode root = parser.GetRootNode();
    XMLNode x = Find(root, L"a/x");
    // A node has one place in the tree, so appending it elsewhere takes it out of a. The returned
    // handle and x refer to the same node.
    XMLNode appended = Find(root, L"b").AppendChild(x);
    ASSERT_TRUE(appended.IsNode());
    EXPECT_TRUE(appended.IsSameNode(x));
    EXPECT_TREE(root, L"<r><a/><b><y/><x id='x'/></b></r>");

    // Cloning first is the way to have the element in both places. The copy has the same id
    // attribute but is a different node.
    XMLNode copy = root.AppendChild(x.CloneNode(true));
    ASSERT_TRUE(copy.IsNode());
    EXPECT_FALSE(copy.IsSameNode(x));
    EXPECT_TREE(root, L"<r><a/><b><y/><x id='x'/></b><x id='x'/></r>");
}

TEST(xml_node_test, append_child_refuses_what_may_not_go_there)
{
    // Kept as a constant because the document has to match it again after every refused append.
    const wchar_t* const xml = L"<r k='v'><a><b><c/></b></a><t>text</t></r>";
    XMLParser parser(xml);
    XMLParser other(L"<o/>");
    XMLNode root = parser.GetRootNode();
    XMLNode a = Find(root, L"a");
    XMLNode c = Find(root, L"a/b/c");
    XMLNode document = root.GetParentNode();
    struct Case {
        const char* what;
        XMLNode parent, child;
    };
    // The first four would create a cycle. The rest break document borders, the rule of one root
    // element, or the rule on which kinds may be children at that place, or involve an empty
    // handle.
    const Case cases[] = {
        {"a node into itself", a, a},
        {"a node into its child", Find(root, L"a/b"), a},
        {"a node into its grandchild", c, a},
        {"the root into its descendant", c, root},
        {"a node of another document", other.GetRootNode(), a},
        {"an attribute", a, Find(root, L"@k")},
        {"the document", a, document},
        {"a second root element", document, a.CloneNode(true)},
        {"text at the top of the document", document, Find(root, L"t/text()")},
        {"an empty child", a, XMLNode()},
        {"into an empty node", XMLNode(), a},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        // A non-const copy of the handle. It still designates the same node, so a wrongly accepted
        // append would show in the documents checked below.
        XMLNode parent = each.parent;
        EXPECT_FALSE(parent.AppendChild(each.child).IsNode());
        EXPECT_DOCUMENT_XML(parser, xml);
        EXPECT_DOCUMENT_XML(other, L"<o/>");
    }
}

TEST(xml_node_test, append_child_at_the_top_of_a_document)
{
    XMLParser parser(L"<!--c--><r/>");
    XMLNode root = parser.GetRootNode();
    XMLNode document = root.GetParentNode();
    // A comment may stand beside the root element, so this is accepted where text or a second
    // element would not be.
    EXPECT_TRUE(document.AppendChild(Find(document, L"comment()").CloneNode(true)).IsNode());

    // Once the root is out, the document has room for an element again, and the same one can be
    // put back.
    ASSERT_TRUE(root.RemoveThisNode(false));
    EXPECT_EQ(NameOf(parser.GetRootNode()), L"#document");
    EXPECT_TRUE(document.AppendChild(root).IsSameNode(root));
    EXPECT_TRUE(parser.GetRootNode().IsSameNode(root));
    // The root was removed and then appended, so it now comes after both comments instead of
    // between them.
    EXPECT_EQ(ChildNamesOf(document), (std::vector<std::wstring>{L"#comment", L"#comment", L"r"}));
}

TEST(xml_node_test, insert_child_at_an_index)
{
    struct Case {
        int index;
        const wchar_t* tree;
    };
    // An index from 0 to 2 puts the node before the child currently there. The child count 3,
    // anything above it, and a negative index all append.
    const Case cases[] = {
        {0, L"<r><n/><a/><b/><c/></r>"}, {1, L"<r><a/><n/><b/><c/></r>"},  {2, L"<r><a/><b/><n/><c/></r>"},
        {3, L"<r><a/><b/><c/><n/></r>"}, {99, L"<r><a/><b/><c/><n/></r>"}, {-1, L"<r><a/><b/><c/><n/></r>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        XMLParser parser(L"<r><a/><b/><c/></r>");
        XMLNode root = parser.GetRootNode();
        // Created in place and then detached, which gives a free node belonging to the same
        // document.
        XMLNode child = root.AddNode(L"n");
        ASSERT_TRUE(child.RemoveThisNode(false));
        XMLNode inserted = root.InsertChild(child, c.index);
        ASSERT_TRUE(inserted.IsNode());
        EXPECT_TRUE(inserted.IsSameNode(child));
        EXPECT_TRUE(child.GetParentNode().IsSameNode(root));
        EXPECT_TREE(root, c.tree);
    }

    XMLParser parser(L"<r><a/></r>");
    XMLNode root = parser.GetRootNode();
    XMLNode clone = root.CloneNode(false);
    EXPECT_TRUE(Find(root, L"a").InsertChild(clone, 0).IsNode());  // a childless node appends
    EXPECT_TREE(root, L"<r><a><r/></a></r>");

    XMLNode self = root;
    // Inserting a node into itself is refused, and the handle passed in still refers to the root
    // afterwards.
    EXPECT_FALSE(root.InsertChild(self, 0).IsNode());
    EXPECT_TRUE(self.IsSameNode(root));
    XMLNode nothing;
    EXPECT_FALSE(root.InsertChild(nothing, 0).IsNode());
    EXPECT_FALSE(nothing.IsNode());
    EXPECT_TREE(root, L"<r><a><r/></a></r>");
}

TEST(xml_node_test, clone_node_deep_and_shallow)
{
    XMLParser parser(L"<r><a k='1' l='2'>t<b><c/></b></a></r>");
    XMLNode root = parser.GetRootNode();
    XMLNode a = Find(root, L"a");

    XMLNode deep = a.CloneNode(true);
    // A shallow clone leaves out the children but keeps the attributes.
    XMLNode shallow = a.CloneNode(false);
    EXPECT_TREE(deep, L"<a k='1' l='2'>t<b><c/></b></a>");
    EXPECT_TREE(shallow, L"<a k='1' l='2'/>");
    for (const XMLNode& clone : {deep, shallow}) {
        EXPECT_FALSE(clone.IsSameNode(a));
        EXPECT_FALSE(clone.GetParentNode().IsNode());
    }

    // Changes an attribute and a nested element of the copy, to show that neither level is shared
    // with the original.
    deep.SetProperty(L"k", L"changed");
    Find(deep, L"b").AddNode(L"d");
    EXPECT_TREE(a, L"<a k='1' l='2'>t<b><c/></b></a>");

    // Same document: the clone goes into the tree it came from.
    ASSERT_TRUE(root.AppendChild(shallow).IsNode());
    EXPECT_TREE(root, L"<r><a k='1' l='2'>t<b><c/></b></a><a k='1' l='2'/></r>");

    // For a node without children, a shallow clone already carries the value.
    XMLNode textClone = Find(a, L"text()").CloneNode(false);
    EXPECT_EQ(NameOf(textClone), L"#text");
    EXPECT_EQ(ValueOf(textClone), L"t");
    // The document node cannot be cloned; the result is an empty handle, as for an empty node.
    EXPECT_FALSE(root.GetParentNode().CloneNode(true).IsNode());
    EXPECT_FALSE(XMLNode().CloneNode(true).IsNode());
}

TEST(xml_node_test, remove_this_node_with_and_without_release)
{
    XMLParser parser(L"<r><a><x/></a><b/><c/></r>");
    XMLNode root = parser.GetRootNode();

    XMLNode b = Find(root, L"b");
    // A second handle to the same element, to see what the removal does to handles other than the
    // one it is called on.
    XMLNode other = b;
    // With true, the calling handle is emptied as well. The other handle keeps the element, now
    // without a parent.
    EXPECT_TRUE(b.RemoveThisNode(true));
    EXPECT_FALSE(b.IsNode());
    EXPECT_EQ(NameOf(other), L"b");
    EXPECT_FALSE(other.GetParentNode().IsNode());

    XMLNode x = Find(root, L"a/x");
    // With false, the handle keeps the node, so it can be appended again elsewhere.
    EXPECT_TRUE(x.RemoveThisNode(false));
    EXPECT_EQ(NameOf(x), L"x");
    EXPECT_FALSE(x.GetParentNode().IsNode());
    EXPECT_TREE(root, L"<r><a/><c/></r>");
    EXPECT_TRUE(Find(root, L"c").AppendChild(x).IsSameNode(x));
    EXPECT_TREE(root, L"<r><a/><c><x/></c></r>");

    // Nothing to detach from.
    XMLNode detached = root.CloneNode(true);
    XMLNode document = root.GetParentNode();
    XMLNode empty;
    EXPECT_FALSE(detached.RemoveThisNode(false));
    EXPECT_FALSE(document.RemoveThisNode(false));
    EXPECT_FALSE(empty.RemoveThisNode(true));
    EXPECT_FALSE(other.RemoveThisNode(false));

    // The root element is a child of the document.
    EXPECT_TRUE(root.RemoveThisNode(false));
    EXPECT_EQ(NameOf(parser.GetRootNode()), L"#document");
    EXPECT_EQ(parser.GetNodesCount(), 0);
}

TEST(xml_node_test, remove_child_node)
{
    XMLParser parser(L"<r><a id='1'/><b/><a id='2'/></r>");
    XMLNode root = parser.GetRootNode();
    // Two elements match, and only the first is removed.
    EXPECT_TRUE(root.RemoveChildNode(L"a"));
    EXPECT_TREE(root, L"<r><b/><a id='2'/></r>");
    // The path is evaluated as a query, so a search from the top works as well as a plain child
    // name.
    EXPECT_TRUE(root.RemoveChildNode(L"//a[@id='2']"));
    EXPECT_TREE(root, L"<r><b/></r>");

    // The result does not tell whether something was removed: true also comes back when nothing
    // matches and for an empty handle.
    EXPECT_TRUE(root.RemoveChildNode(L"missing"));
    EXPECT_TRUE(Find(root, L"b").RemoveChildNode(L"*"));
    EXPECT_TRUE(XMLNode().RemoveChildNode(L"missing"));
    EXPECT_TRUE(XMLNode().RemoveChildNode(L"a"));
    EXPECT_TREE(root, L"<r><b/></r>");
}

// --- name, text, value, serialization ---------------------------------------------------------------

namespace {
// One node of each kind that has its own naming and value rules, on a single line so that no
// whitespace adds text.
const wchar_t* const kKinds =
    LR"(<?head data?><x:r xmlns:x='urn:x' xml:lang='de'>before<b>in <i>b</i><!--not text--></b><![CDATA[<cdata>]]><!-- a comment --><?target some data?>&lt;&amp;</x:r>)";
}

TEST(xml_node_test, node_names_and_values_by_kind)
{
    XMLParser parser(kKinds);
    XMLNode root = parser.GetRootNode();
    struct Case {
        XMLNode node;
        const wchar_t* name;
        // The value belongs to the node itself. An element and the document have none, even when
        // they contain text.
        const wchar_t* value;  // null: the node has no value
    };
    const Case cases[] = {
        {root, L"x:r", nullptr},
        {root.GetParentNode(), L"#document", nullptr},
        {Find(root, L"text()[1]"), L"#text", L"before"},
        {Find(root, L"comment()"), L"#comment", L" a comment "},
        {Find(root, L"processing-instruction()"), L"target", L"some data"},
        {Find(root, L"/processing-instruction('head')"), L"head", L"data"},
        {Find(root, L"@xml:lang"), L"xml:lang", L"de"},
        {Find(root, L"b/i"), L"i", nullptr},
    };
    XMLNode cdata;
    // Fetched by index because XPath treats a CDATA section as text and cannot select it by kind.
    // The children are the text, b, then the CDATA section at index 2.
    ASSERT_TRUE(root.GetChildNodeByIdx(2, cdata));
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        CString name;
        EXPECT_TRUE(c.node.GetNodeName(name));
        EXPECT_EQ(name.str(), c.name);
        CComBSTR bstrName;
        EXPECT_TRUE(c.node.GetNodeName(bstrName));
        EXPECT_EQ(std::wstring(bstrName), c.name);

        // The two overloads differ when there is no value: the CString keeps what it held, while
        // the CComBSTR is emptied. The different presets make this visible.
        CString value(L"unchanged");
        CComBSTR bstrValue(L"stale");
        EXPECT_EQ(c.node.GetNodeValue(value), c.value != nullptr);
        EXPECT_EQ(c.node.GetNodeValue(bstrValue), c.value != nullptr);
        EXPECT_EQ(value.str(), c.value ? c.value : L"unchanged");
        EXPECT_EQ(std::wstring(bstrValue), c.value ? c.value : L"");
    }
    EXPECT_EQ(NameOf(cdata), L"#cdata-section");
    EXPECT_EQ(ValueOf(cdata), L"<cdata>");

    CString name(L"unchanged");
    EXPECT_FALSE(XMLNode().GetNodeName(name));
    EXPECT_EQ(name.str(), L"unchanged");
    EXPECT_FALSE(XMLNode().GetNodeValue(name));
    EXPECT_EQ(name.str(), L"unchanged");
}

TEST(xml_node_test, text_of_an_element_is_the_text_of_its_descendants)
{
    XMLParser parser(kKinds);
    XMLNode root = parser.GetRootNode();
    struct Case {
        XMLNode node;
        const wchar_t* text;
    };
    // The root's text is "before", "in b", the CDATA content and the two decoded entities, joined
    // without separators. Comments and processing instructions do not contribute. An attribute or
    // a text node gives its own value.
    const Case cases[] = {
        {root, L"beforein b<cdata><&"},    {root.GetParentNode(), L"beforein b<cdata><&"},
        {Find(root, L"b"), L"in b"},       {Find(root, L"text()[1]"), L"before"},
        {Find(root, L"@xml:lang"), L"de"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        CString text;
        EXPECT_TRUE(c.node.GetNodeText(text));
        EXPECT_EQ(text.str(), c.text);
        CComBSTR bstrText;
        EXPECT_TRUE(c.node.GetNodeText(bstrText));
        EXPECT_EQ(std::wstring(bstrText), c.text);
    }
    CString text(L"unchanged");
    EXPECT_FALSE(XMLNode().GetNodeText(text));
}

TEST(xml_node_test, set_node_text_replaces_the_children)
{
    XMLParser parser(L"<r><a k='v'><b/>old<!--c--><c>deep</c></a><e>x</e></r>");
    XMLNode root = parser.GetRootNode();
    XMLNode a = Find(root, L"a");

    // Removes element, text and comment children alike, and leaves the attribute.
    EXPECT_TRUE(a.SetNodeText(CString(L"new <text> & more")));
    EXPECT_EQ(a.GetChildCount(), 1);
    EXPECT_EQ(TextOf(a), L"new <text> & more");
    // The text is taken literally and escaped only on output, so markup characters in it do not
    // become elements.
    EXPECT_SERIALIZES_TO(a, L"<a k='v'>new &lt;text&gt; &amp; more</a>");

    wchar_t replaced[] = L"again";
    EXPECT_TRUE(a.SetNodeText(replaced));
    EXPECT_TREE(a, L"<a k='v'>again</a>");

    XMLNode e = Find(root, L"e");
    // Empty text leaves the element with no child at all, not with an empty text node.
    EXPECT_TRUE(e.SetNodeText(CString()));
    EXPECT_EQ(e.GetChildCount(), 0);
    EXPECT_EQ(TextOf(e), L"");

    XMLNode text = Find(root, L"a/text()");
    // On a text node the call changes that node's own content, which shows in the text of its
    // parent.
    EXPECT_TRUE(text.SetNodeText(CString(L"through the text node")));
    EXPECT_EQ(TextOf(a), L"through the text node");

    XMLNode document = root.GetParentNode();
    wchar_t some[] = L"x";
    // Text may not stand at the top of a document, so this is refused and the content stays.
    EXPECT_FALSE(document.SetNodeText(some));
    // A null pointer is refused and not treated as empty text: the final check shows that a keeps
    // its content.
    EXPECT_FALSE(a.SetNodeText(static_cast<wchar_t*>(nullptr)));
    EXPECT_FALSE(XMLNode().SetNodeText(CString(L"x")));
    EXPECT_FALSE(XMLNode().SetNodeText(some));
    EXPECT_DOCUMENT_XML(parser, L"<r><a k='v'>through the text node</a><e/></r>");
}

TEST(xml_node_test, set_node_value)
{
    XMLParser parser(L"<r k='v'>text<!--c--><?p d?><e/></r>");
    XMLNode root = parser.GetRootNode();
    struct Case {
        XMLNode node;
        bool accepted;
    };
    // Only kinds that carry a value of their own accept one. An element refuses, although
    // SetNodeText would work on it.
    const Case cases[] = {
        {Find(root, L"text()"), true},
        {Find(root, L"comment()"), true},
        {Find(root, L"processing-instruction()"), true},
        {Find(root, L"@k"), true},
        {Find(root, L"e"), false},
        {root.GetParentNode(), false},
        {XMLNode(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(NameOf(c.node)));
        // A copy, since the table is const; it edits the same node, and the checks after the loop
        // rely on that.
        XMLNode node = c.node;
        EXPECT_EQ(node.SetNodeValue(CString(L"a<b&c")), c.accepted);
        // Different text from the CString call, so the value read afterwards must come from this
        // overload.
        wchar_t value[] = L"x<y&z";
        EXPECT_EQ(node.SetNodeValue(value), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(ValueOf(node), L"x<y&z");
        }
    }
    EXPECT_EQ(PropOf(root, L"k"), L"x<y&z");
    // Text and attribute are escaped on output. Comment and processing instruction are written as
    // they are, because XML has no escapes inside them.
    EXPECT_DOCUMENT_XML(parser, L"<r k='x&lt;y&amp;z'>x&lt;y&amp;z<!--x<y&z--><?p x<y&z?><e/></r>");
}

TEST(xml_node_test, get_xml_of_a_node_holds_its_subtree_only)
{
    XMLParser parser(L"<?xml version='1.0'?><r><a k='1 &lt; 2'>t<b/></a><c/></r>");
    XMLNode a = Find(parser.GetRootNode(), L"a");
    EXPECT_SERIALIZES_TO(a, L"<a k='1 &lt; 2'>t<b/></a>");
    // The source has an XML declaration and a sibling c. Neither may appear when only a is
    // serialized.
    const std::wstring xml = XmlOf(a);
    EXPECT_EQ(xml.find(L"<?xml"), std::wstring::npos) << Narrow(xml);
    EXPECT_EQ(xml.find(L"<c"), std::wstring::npos) << Narrow(xml);

    a.SetProperty(L"q", L"both \" and '");
    // The value contains both kinds of quote, so one must be escaped whichever delimiter is used.
    // Parsing the output again checks that without fixing how it is written.
    EXPECT_EQ(PropOf(XMLParser(XmlOf(a).c_str()).GetRootNode(), L"q"), L"both \" and '");

    // A text node serializes as its escaped content, without its parent's tags.
    EXPECT_EQ(XmlOf(Find(a, L"text()")), L"t");
    Find(a, L"text()").SetNodeValue(CString(L"1 < 2 & 3"));
    EXPECT_EQ(XmlOf(Find(a, L"text()")), L"1 &lt; 2 &amp; 3");

    // On failure the output is emptied, so the old string is not left behind as if it were a
    // result.
    CComBSTR out(L"stale");
    EXPECT_FALSE(XMLNode().GetXml(out));
    EXPECT_EQ(out.Length(), 0u);
}
