// XMLNode::ImportNode, and the XMLParser operations on files and layout: FormatXml,
// SaveXmlDocument, LoadXmlDocument.
#include "xml_test_util.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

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

// FormatXml is for the parser's own use; the tests reach it through a subclass.
class FormattingParser : public XMLParser {
public:
    using XMLParser::FormatXml;
    using XMLParser::XMLParser;
};

// A folder of its own for each test, removed afterwards (read-only parts included).
class xml_files_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the six generated characters over the X's in place, so the pattern must
        // be a writable string, and afterwards it holds the real folder name.
        std::string pattern = (std::filesystem::temp_directory_path() / "partfam-xml-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // This is set once the folder exists. If the assertion above ends SetUp early, m_folder
        // stays empty and TearDown finds nothing to walk or remove.
        m_folder = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The body runs for an entry before the iterator steps into it, so a folder has its owner
        // permissions back by the time its contents are listed. Removing a file needs write
        // permission on its folder, which is why folders left at 0555 matter here.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folder, ignored))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_folder, ignored);
    }
    // Names are given relative to the test's folder with forward slashes, so "locked/in.xml"
    // reaches into a subfolder. The result is wide because the parser's load and save calls take
    // wide paths.
    std::wstring PathOf(const char* name) const { return Wide(m_folder + "/" + name); }
    static std::wstring Wide(const std::string& text) { return FromUtf8(text.data(), text.size()); }
    static std::string Bytes(const std::wstring& path)
    {
        // Binary mode keeps line feeds and zero bytes as they are. A file that cannot be opened
        // reads as an empty string, so comparing with non-empty content also proves that the file
        // exists.
        std::ifstream in(ToUtf8(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void Write(const std::wstring& path, const std::string& bytes)
    {
        // The stream is a temporary that is destroyed at the end of the statement, so the bytes
        // are flushed and the file is closed before a test goes on to load it. Former content is
        // replaced.
        std::ofstream(ToUtf8(path), std::ios::binary) << bytes;
    }
    // Lists the top level of the folder without entering subfolders. The order is whatever the
    // file system gives, so callers should compare counts or look at each name by itself.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::string m_folder;
};

}  // namespace

// --- ImportNode -----------------------------------------------------------------------------------

TEST(xml_import_test, copies_elements_attributes_and_text_from_another_document)
{
    // Each row gives a source document, the depth flag and the copy expected from it. Text
    // survives where an element has no element child: "a", the CDATA "<b>" and "d" become the one
    // text "a<b>d", written with escapes. In "abc<Q/>def" the text is dropped and Q stays.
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
        // The target already has a child, so the test can see where the copy is placed among its
        // siblings.
        XMLParser target = ParseXml(L"<Combined><First/></Combined>");
        XMLNode from = source.GetRootNode();
        // The source's text is taken before the import; comparing it afterwards shows that the
        // nodes were copied and not moved out of their document.
        const std::wstring sourceBefore = XmlOf(source);
        XMLNode copy = target.GetRootNode().ImportNode(from, c.deep);
        ASSERT_TRUE(copy.IsNode());
        EXPECT_TREE(copy, c.imported);
        EXPECT_TRUE(copy.GetParentNode().IsSameNode(target.GetRootNode()));
        // First is still in front, so the import appends after the children already there.
        EXPECT_EQ(ChildNamesOf(target.GetRootNode()).front(), L"First");
        EXPECT_EQ(XmlOf(source), sourceBefore);
        // The copy is part of the target: it serializes there and parses back the same.
        EXPECT_SERIALIZES_TO(target.GetRootNode(),
                             (L"<Combined><First/>" + std::wstring(c.imported) + L"</Combined>").c_str());
    }
}

// Importing works on elements. For other node kinds and for an empty node it hands back an empty
// node and leaves the target untouched.
TEST(xml_import_test, nodes_that_are_not_copied)
{
    XMLParser source = ParseXml(L"<S a='1'>text<![CDATA[c]]><!--note--></S>");
    XMLNode root = source.GetRootNode();
    XMLNode text = FirstOf(root);
    XMLNode cdata, comment;
    // The children of S are text at index 0, CDATA at 1 and the comment at 2; there is no white
    // space between them that could shift the indexes.
    root.GetChildNodeByIdx(1, cdata);
    root.GetChildNodeByIdx(2, comment);
    // The parent of the root element is the document node, which serves here as a source that is a
    // valid node but no element.
    XMLNode document = root.GetParentNode();
    XMLNode empty;

    const struct {
        const char* what;
        XMLNode* node;
    } cases[] = {{"text", &text}, {"cdata", &cdata}, {"comment", &comment}, {"document", &document}, {"empty", &empty}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XMLParser target = ParseXml(L"<R/>");
        // The count is taken after parsing and before the attempt, so that a refusal which edits
        // and then undoes its edit would still show as a change.
        const uint64_t changes = target.GetDocumentChangeCount();
        EXPECT_FALSE(target.GetRootNode().ImportNode(*c.node, true).IsNode());
        EXPECT_EQ(target.GetRootNode().GetChildCount(), 0);
        EXPECT_EQ(target.GetDocumentChangeCount(), changes);
    }
}

// The source is a plain element that could be imported, so each refusal here comes from the
// receiver: an empty node, a text node, or a document that already has its root.
TEST(xml_import_test, receivers_that_cannot_take_an_element)
{
    XMLParser source = ParseXml(L"<S/>");
    XMLNode from = source.GetRootNode();
    XMLParser target = ParseXml(L"<R a='1'>text</R>");
    XMLNode document = target.GetRootNode().GetParentNode();
    XMLNode text = FirstOf(target.GetRootNode());
    XMLNode empty;
    // One snapshot covers the attempts below; the target must read the same after they have all
    // failed.
    const std::wstring before = XmlOf(target);
    EXPECT_FALSE(empty.ImportNode(from, true).IsNode());
    EXPECT_FALSE(text.ImportNode(from, true).IsNode());
    // A second root element is refused.
    EXPECT_FALSE(document.ImportNode(from, true).IsNode());
    EXPECT_EQ(XmlOf(target), before);

    // An empty document takes one as its root.
    XMLParser blank;
    // A parser without a root element returns the document node from GetRootNode, so this handle
    // is the document and the import below gives it its first element.
    XMLNode blankDocument = blank.GetRootNode();
    XMLNode root = blankDocument.ImportNode(from, true);
    ASSERT_TRUE(root.IsNode());
    // GetRootNode now answers with the imported element and no longer with the document node.
    EXPECT_TRUE(blank.GetRootNode().IsSameNode(root));
}

// A prefix is just a local name for a namespace. The copy may need other declarations in its new
// place, so the test compares namespace URIs and local names and leaves the prefixes open.
TEST(xml_import_test, namespaces_keep_their_meaning_in_the_target)
{
    XMLParser source = ParseXml(
        LR"(<s:Strings xmlns:s='urn:strings' xmlns='urn:default'><s:Text xml:lang='de' s:key='k'>Wert</s:Text><Plain/></s:Strings>)");
    // The target binds the prefix s to another URI than the source does. Copying the names without
    // their declarations would move the imported elements into urn:other.
    XMLParser target = ParseXml(LR"(<Family xmlns:s='urn:other'/>)");
    XMLNode from = source.GetRootNode();
    XMLNode copy = target.GetRootNode().ImportNode(from, true);
    ASSERT_TRUE(copy.IsNode());
    // Read back as text, every name still has the namespace it had in the source.
    XMLParser reread(XmlOf(target).c_str());
    XMLNode imported = FirstOf(reread.GetRootNode());
    XMLNodeArray found;
    // The first step selects the imported Strings element by its namespace and the second its
    // element children, Text and Plain, hence two nodes.
    EXPECT_TRUE(reread.GetRootNode().SelectChildNodes(L"*[namespace-uri()='urn:strings']/*", found));
    EXPECT_EQ(found.GetSize(), 2);
    XMLNode text = Find(imported, L"*[local-name()='Text' and namespace-uri()='urn:strings']");
    EXPECT_EQ(PropOf(text, L"xml:lang"), L"de");
    // The prefixed attribute has to keep its namespace as well. An attribute without a prefix has
    // none, so dropping the prefix would change its meaning.
    EXPECT_TRUE(Find(text, L"@*[local-name()='key' and namespace-uri()='urn:strings']").IsNode());
    Find(imported, L"*[local-name()='Plain' and namespace-uri()='urn:default']");

    // An unqualified element does not fall into the target's default namespace.
    XMLParser plain = ParseXml(L"<Plain><Inner/></Plain>");
    // The target's default namespace would take in any unprefixed child, so the copy has to cancel
    // it for Plain and what is below it.
    XMLParser withDefault = ParseXml(L"<Root xmlns='urn:d'/>");
    XMLNode plainRoot = plain.GetRootNode();
    ASSERT_TRUE(withDefault.GetRootNode().ImportNode(plainRoot, true).IsNode());
    XMLParser rereadPlain(XmlOf(withDefault).c_str());
    // In XPath an unprefixed name such as Inner matches elements in no namespace, so this path
    // checks both the copied element and its child.
    Find(rereadPlain.GetRootNode(), L"*[local-name()='Plain' and namespace-uri()='']/Inner");
}

// The receiver C lies inside the subtree being copied. A copy that walked the live tree while
// adding to it would meet its own new nodes and not come to an end.
TEST(xml_import_test, into_its_own_subtree_copies_the_subtree_as_it_was)
{
    XMLParser parser = ParseXml(L"<A><B><C/></B></A>");
    XMLNode a = parser.GetRootNode();
    XMLNode c = Find(a, L"B/C");
    XMLNode copy = c.ImportNode(a, true);
    ASSERT_TRUE(copy.IsNode());
    // The inner C is empty: the copy shows A as it was before the import, without the copy itself.
    EXPECT_TREE(a, L"<A><B><C><A><B><C/></B></A></C></B></A>");
}

// Builds the chain through AddNode, since parsing has a depth limit, and then imports it in one
// call.
TEST(xml_import_test, deep_trees_built_in_memory)
{
    // Deeper than any parsed document may be: the copy must not depend on the call stack.
    XMLParser source = ParseXml(L"<L/>");
    XMLNode node = source.GetRootNode();
    const int depth = 20000;
    // Each new element becomes the parent of the next one, which gives a single chain of 20000
    // elements below the root.
    for (int i = 0; i < depth; ++i) node = node.AddNode(L"L");
    // The text sits on the innermost element, so finding it in the copy proves that the copy
    // reached the end of the chain.
    node.SetNodeText(CString(L"bottom"));
    XMLParser target = ParseXml(L"<R/>");
    XMLNode from = source.GetRootNode();
    XMLNode copy = target.GetRootNode().ImportNode(from, true);
    ASSERT_TRUE(copy.IsNode());
    XMLNodeArray all;
    target.GetNodesByTag(L"L", all);
    // The chain has 20000 added elements and the root L itself, so 20001 in the copy.
    EXPECT_EQ(all.GetSize(), depth + 1);
    // Tag look-ups return document order, and in a single chain the last element is the deepest.
    EXPECT_EQ(TextOf(all[all.GetSize() - 1]), L"bottom");
}

// --- FormatXml ------------------------------------------------------------------------------------

TEST(xml_format_test, indents_by_depth)
{
    // Builds r, forty nested d elements and a leaf, so the nesting runs past the point where the
    // indentation stops growing.
    const std::wstring deep40 = [] {
        std::wstring open, close;
        for (int i = 0; i < 40; ++i) open += L"<d>", close += L"</d>";
        return L"<r>" + open + L"<leaf/>" + close + L"</r>";
    }();
    // A child is indented by two spaces more than its parent, and the parent's end tag lines up
    // with its start tag. In the first row B is two levels below Root and gets four spaces, while
    // the end tag of A gets two.
    const struct {
        const char* what;
        std::wstring xml;
        std::wstring formatted;  // canonical form: text nodes as their values
    } cases[] = {
        {"the example", L"<Root><A><B/></A><C/></Root>", L"<Root>\n  <A>\n    <B></B>\n  </A>\n  <C></C>\n</Root>"},
        {"no children", L"<A/>", L"<A></A>"},
        {"one child", L"<A><B/></A>", L"<A>\n  <B></B>\n</A>"},
        {"only text is left alone", L"<A><B>x y</B></A>", L"<A>\n  <B>x y</B>\n</A>"},
        {"comments and processing instructions", L"<A><!--c--><?p d?></A>", L"<A>\n  <!--c-->\n  <?p d?>\n</A>"},
        // Whitespace there would become part of the content.
        {"mixed content", L"<A><P>a<b>x</b>c</P></A>", L"<A>\n  <P>a<b>x</b>c</P>\n</A>"},
        {"CDATA", L"<A><P><![CDATA[x]]><b/></P></A>", L"<A>\n  <P><![CDATA[x]]><b></b></P>\n</A>"},
        {"preserved space", L"<A><P xml:space='preserve'><b/></P></A>",
         L"<A>\n  <P xml:space=\"preserve\"><b></b></P>\n</A>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FormattingParser parser(c.xml.c_str());
        // A null parent with level 0 formats the document from its top; the root element itself
        // gets no white space before it.
        FormattingParser::FormatXml(parser.GetDocument(), nullptr, 0);
        EXPECT_EQ(Canonical(parser.GetRootNode()), c.formatted);
    }

    // No indentation holds more than 78 spaces: from level 38 on all are that long.
    FormattingParser parser(deep40.c_str());
    FormattingParser::FormatXml(parser.GetDocument(), nullptr, 0);
    XMLNodeArray texts;
    // The path starts at the document, so it collects the text nodes of every level. The source
    // has no text of its own, so each one found is indentation.
    ASSERT_TRUE(parser.GetRootNode().SelectChildNodes(L"//text()", texts));
    size_t longest = 0, atMost = 0;
    for (const XMLNode& text : texts) {
        const std::wstring value = ValueOf(text);
        longest = std::max(longest, value.size());
        // Counts the indentations at full length. Children of a level n element open at 2(n+1)
        // spaces and its end tag stands at 2n, so level 38 opens at 78 and closes at 76.
        if (value.size() == 79) ++atMost;
    }
    EXPECT_EQ(longest, 79u);  // a line feed and 78 spaces
    // Levels 38 to 40 open at 78 spaces; levels 39 and 40 close there too.
    EXPECT_EQ(atMost, 5u);
}

// FormatXml adds to the white space it finds and does not replace it. Callers who format the same
// tree again get more of it.
TEST(xml_format_test, formatting_twice_indents_twice)
{
    FormattingParser parser(L"<A><B/><C/></A>");
    FormattingParser::FormatXml(parser.GetDocument(), nullptr, 0);
    FormattingParser::FormatXml(parser.GetDocument(), nullptr, 0);
    // The first pass leaves "\n  " before B and C and "\n" at the end. That white space does not
    // turn A into mixed content, so the second pass puts another "\n  " before each element.
    EXPECT_EQ(Canonical(parser.GetRootNode()), L"<A>\n  \n  <B></B>\n  \n  <C></C>\n</A>");
}

TEST(xml_format_test, a_given_parent_and_level)
{
    FormattingParser parser(L"<A><B><C/></B></A>");
    XMLNode b = Find(parser.GetRootNode(), L"B");
    // Formatting starts with the children of B, taken to be at level 1: C gets 2(1+1) = 4 spaces
    // and the end tag of B gets 2. A lies outside the given parent and stays on one line.
    FormattingParser::FormatXml(parser.GetDocument(), b.GetNode(), 1);
    EXPECT_EQ(Canonical(parser.GetRootNode()), L"<A><B>\n    <C></C>\n  </B></A>");

    // A document or node this library did not make is left alone.
    XMLParser other(L"<X><Y/></X>");
    const std::wstring before = XmlOf(other);
    // The parent node here belongs to another document than the one passed with it.
    FormattingParser::FormatXml(parser.GetDocument(), other.GetRootNode().GetNode(), 0);
    // Without a document the call has nothing to do and must simply return.
    FormattingParser::FormatXml(nullptr, nullptr, 0);
    EXPECT_EQ(XmlOf(other), before);
}

// --- SaveXmlDocument and LoadXmlDocument -----------------------------------------------------------

TEST_F(xml_files_test, saves_in_the_encoding_the_declaration_names)
{
    // In ISO-8859-1 the first of these characters has a byte of its own and the other two have
    // none, so they must reach the file in another form for the round trip below to hold.
    const std::wstring text = L"\u00e9\u20ac\U0001F600";  // two bytes, three, and a surrogate pair
    const struct {
        const char* what;
        const wchar_t* encoding;  // null: no declaration
        // Strings with zero bytes are built with an explicit length, as a plain literal would end
        // at the first zero. "UTF-16" starts with the mark FF FE and then three two-byte units, 8
        // bytes; the variants that name a byte order start without a mark, 6 bytes.
        std::string start;        // the file's first bytes
    } cases[] = {
        {"no declaration", nullptr, "<r a="},
        {"UTF-8", L"UTF-8", "<?xml version='1.0' encoding='UTF-8'?>"},
        {"UTF-16", L"UTF-16", std::string("\xFF\xFE<\0?\0x\0", 8)},
        {"UTF-16LE", L"UTF-16LE", std::string("<\0?\0x\0", 6)},
        {"UTF-16BE", L"utf-16be", std::string("\0<\0?\0x", 6)},
        {"ISO-8859-1", L"ISO-8859-1", "<?xml version='1.0' encoding='ISO-8859-1'?>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XMLParser parser;
        // On an empty parser GetRootNode is the document node, so this creates the root element,
        // with the text both as content and as the value of attribute a.
        XMLNode root = parser.GetRootNode().AddNode(L"r", text.c_str(), L"a", text.c_str());
        ASSERT_TRUE(root.IsNode());
        if (c.encoding) {
            ASSERT_TRUE(parser.CreateXmlDocument(c.encoding));
        }
        const std::wstring path = PathOf("saved.xml");
        ASSERT_TRUE(parser.SaveXmlDocument(path.c_str(), false));
        const std::string bytes = Bytes(path);
        // Compares just the leading bytes. A file shorter than the expected start also gives a
        // result other than zero.
        EXPECT_EQ(bytes.compare(0, c.start.size(), c.start), 0) << bytes.substr(0, 40);

        XMLParser loaded;
        ASSERT_TRUE(loaded.LoadXmlDocument(path.c_str()));
        EXPECT_EQ(TextOf(loaded.GetRootNode()), text);
        EXPECT_EQ(PropOf(loaded.GetRootNode(), L"a"), text);
        // Comparing the whole text covers the declaration too: it comes back naming the encoding
        // it was saved with.
        EXPECT_EQ(XmlOf(loaded), XmlOf(parser));
    }
}

// Formatting works on the document in memory and not on a copy made for the file, so it has
// effects after the save that callers must know of.
TEST_F(xml_files_test, saving_with_format_indents_the_file_and_the_document)
{
    XMLParser parser(L"<?xml version='1.0' encoding='UTF-8'?><A><B>x</B></A>");
    const std::wstring path = PathOf("formatted.xml");
    ASSERT_TRUE(parser.SaveXmlDocument(path.c_str(), true));
    EXPECT_EQ(Bytes(path), "<?xml version='1.0' encoding='UTF-8'?>\n<A>\n  <B>x</B>\n</A>");
    // The root now holds white space, B and white space, where it had a single child before the
    // save.
    EXPECT_EQ(parser.GetRootNode().GetChildCount(), 3);

    // Loaded, edited and saved again, the file is indented once: layout is not read back.
    XMLParser loaded;
    ASSERT_TRUE(loaded.LoadXmlDocument(path.c_str()));
    // Loading drops text made of white space alone between elements, so B is the one child left.
    EXPECT_EQ(loaded.GetRootNode().GetChildCount(), 1);
    loaded.AddNode(L"C");
    ASSERT_TRUE(loaded.SaveXmlDocument(path.c_str(), true));
    EXPECT_EQ(Bytes(path), "<?xml version='1.0' encoding='UTF-8'?>\n<A>\n  <B>x</B>\n  <C/>\n</A>");

    // Saved twice without reloading, the second file carries the indentation twice before
    // each element (the end tag's is not doubled: the last element has a sibling now).
    ASSERT_TRUE(parser.SaveXmlDocument(path.c_str(), true));
    EXPECT_EQ(Bytes(path), "<?xml version='1.0' encoding='UTF-8'?>\n<A>\n  \n  <B>x</B>\n</A>");
}

// Each failing save is aimed at a place whose state can be checked afterwards: the old bytes must
// still be there and nothing new may appear.
TEST_F(xml_files_test, a_failed_save_leaves_the_former_file)
{
    const std::string former = "<former/>";
    XMLParser parser(L"<new/>");
    ASSERT_EQ(mkdir((m_folder + "/folder").c_str(), 0755), 0);
    Write(PathOf("read-only.xml"), former);
    // The folder around the file stays writable, and POSIX lets a file be replaced through its
    // folder whatever its own mode. A save that works this way must look at the mode of the file
    // itself.
    ASSERT_EQ(chmod((m_folder + "/read-only.xml").c_str(), 0444), 0);
    ASSERT_EQ(mkdir((m_folder + "/locked").c_str(), 0755), 0);
    Write(PathOf("locked/in.xml"), former);

    const struct {
        const char* what;
        std::wstring path;
    } cases[] = {
        {"missing folder", PathOf("missing/out.xml")},
        {"read-only file", PathOf("read-only.xml")},
        {"a directory", PathOf("folder")},
        {"empty path", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(parser.SaveXmlDocument(c.path.c_str(), false));
    }
    EXPECT_EQ(Bytes(PathOf("read-only.xml")), former);
    EXPECT_TRUE(std::filesystem::is_directory(m_folder + "/folder"));
    // A directory as the target must not lead to a file being written inside it either.
    EXPECT_TRUE(std::filesystem::is_empty(m_folder + "/folder"));

    // An encoding nobody knows, or one a name does not fit in: nothing is written.
    for (const wchar_t* xml : {L"<?xml version='1.0' encoding='no-such-encoding'?><new/>",
                               L"<?xml version='1.0' encoding='ISO-8859-1'?><new><\u03a9/></new>"}) {
        // This parser hides the outer one within the loop. Omega has no byte in ISO-8859-1, and a
        // name, unlike text, cannot hold a character reference in its place.
        XMLParser parser(xml);
        EXPECT_FALSE(parser.SaveXmlDocument(PathOf("locked/in.xml").c_str(), false)) << ToUtf8(xml);
        EXPECT_EQ(Bytes(PathOf("locked/in.xml")), former);
    }

    // A folder that cannot be written (checked only where the permission bits hold).
    ASSERT_EQ(chmod((m_folder + "/locked").c_str(), 0555), 0);
    // A privileged user may write despite mode 0555, in which case the save could succeed and the
    // check would say nothing.
    if (access((m_folder + "/locked").c_str(), W_OK) != 0) {
        EXPECT_FALSE(parser.SaveXmlDocument(PathOf("locked/in.xml").c_str(), false));
        EXPECT_EQ(Bytes(PathOf("locked/in.xml")), former);
    }
    // No temporary file is left behind anywhere.
    EXPECT_EQ(Entries().size(), 3u);
    ASSERT_EQ(chmod((m_folder + "/locked").c_str(), 0755), 0);

    // A failed load leaves the document empty: saving it back must not destroy the file.
    Write(PathOf("broken.xml"), "<broken>");
    XMLParser failed;
    EXPECT_FALSE(failed.LoadXmlDocument(PathOf("broken.xml").c_str()));
    // The document is empty after the failed load and has no root element, so the save is refused
    // before the file is touched.
    EXPECT_FALSE(failed.SaveXmlDocument(PathOf("broken.xml").c_str(), true));
    EXPECT_EQ(Bytes(PathOf("broken.xml")), "<broken>");

    // No document at all.
    XMLParser none;
    // This parser has no document, which is a different state from an empty one; both make a save
    // fail.
    none.SetDocument(nullptr);
    EXPECT_FALSE(none.SaveXmlDocument(PathOf("none.xml").c_str(), false));
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/none.xml"));
}

TEST_F(xml_files_test, saving_without_a_path_writes_a_new_file_in_the_temporary_folder)
{
    const char* former = std::getenv("TMPDIR");
    // The text is copied because the pointer from getenv may become invalid once setenv is called.
    // Afterwards former serves just to tell whether the variable was set.
    const std::string saved = former ? former : "";
    setenv("TMPDIR", m_folder.c_str(), 1);
    XMLParser parser(L"<r>x</r>");
    // The results are kept and tested later, so that the environment is put back before an
    // assertion can end the test.
    const bool first = parser.SaveXmlDocument(nullptr, false);
    const bool second = parser.SaveXmlDocument(nullptr, false);
    if (former)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    const std::vector<std::string> names = Entries();
    // Two files from two calls show that the second save picked a fresh name and did not overwrite
    // the first.
    ASSERT_EQ(names.size(), 2u);
    // The name is a GUID in braces with upper-case hexadecimal digits, followed by .xml.
    const std::regex guid(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}\.xml)");
    for (const std::string& name : names) {
        EXPECT_TRUE(std::regex_match(name, guid)) << name;
        EXPECT_EQ(Bytes(Wide(m_folder + "/" + name)), "<r>x</r>");
    }
}

TEST_F(xml_files_test, loading_reads_as_set_xml_does)
{
    // The character U+1F600 is the pair D83D DE00. Low byte first, that is 3D D8 00 DE, and the
    // byte 3D is written as "=" here. With the mark the string has ten units, 20 bytes.
    const std::string utf16le("\xFF\xFE<\0r\0>\0=\xD8\0\xDE<\0/\0r\0>\0", 20);
    const struct {
        const char* what;
        std::string bytes;
        bool ok;
        XMLParser::ParseResult result;
        // For a failed load the tree is null, since bytes that were read but do not parse clear
        // the document. The lone surrogate row has D800 followed by "<", and the odd row ends with
        // half a unit.
        const wchar_t* tree;  // null: the document is empty
    } cases[] = {
        {"layout whitespace", "<r>\n  <a> x </a>\n  <b xml:space='preserve'> <c/> </b>\n</r>", true, XMLParser::ParseOk,
         L"<r><a> x </a><b xml:space='preserve'> <c/> </b></r>"},
        {"UTF-8 mark", "\xEF\xBB\xBF<r>\xC3\xA9</r>", true, XMLParser::ParseOk, L"<r>\u00e9</r>"},
        {"UTF-16 mark and a surrogate pair", utf16le, true, XMLParser::ParseOk, L"<r>\U0001F600</r>"},
        {"UTF-16BE without mark", std::string("\0<\0r\0/\0>", 8), true, XMLParser::ParseOk, L"<r/>"},
        {"declared Latin-1", "<?xml version='1.0' encoding='ISO-8859-1'?><r>\xE9</r>", true, XMLParser::ParseOk,
         L"<r>\u00e9</r>"},
        // GetXml's text names UTF-16; written out in UTF-8 it is read as what it is.
        {"UTF-16 declared over UTF-8", "<?xml version='1.0' encoding='UTF-16'?><r>\xC3\xA9</r>", true,
         XMLParser::ParseOk, L"<r>\u00e9</r>"},
        {"lone surrogate", std::string("\xFF\xFE<\0r\0>\0\0\xD8<\0/\0r\0>\0", 18), false, XMLParser::ParseNotWellFormed,
         nullptr},
        {"odd UTF-16", std::string("<\0r\0/\0>\0\0", 9), false, XMLParser::ParseNotWellFormed, nullptr},
        {"not well-formed", "<r><a></r>", false, XMLParser::ParseNotWellFormed, nullptr},
        {"empty file", "", false, XMLParser::ParseNotWellFormed, nullptr},
        {"document type", "<!DOCTYPE r [<!ENTITY e SYSTEM 'http://example.invalid/e'>]><r>&e;</r>", false,
         XMLParser::ParseDocumentType, nullptr},
        {"external document type", "<!DOCTYPE r SYSTEM 'file:///etc/passwd'><r/>", false, XMLParser::ParseDocumentType,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring path = PathOf("in.xml");
        Write(path, c.bytes);
        // The parser starts with other content, so each row also shows that the load replaces it,
        // whether parsing succeeds or not.
        XMLParser parser(L"<former/>");
        EXPECT_EQ(parser.LoadXmlDocument(path.c_str()), c.ok);
        EXPECT_EQ(parser.GetLastParseResult(), c.result);
        if (c.tree) {
            EXPECT_TREE(parser.GetRootNode(), c.tree);
        } else {
            EXPECT_EQ(parser.GetRootNode().GetChildCount(), 0);
            // With no root element left, GetRootNode falls back to the document node.
            EXPECT_EQ(NameOf(parser.GetRootNode()), L"#document");
        }
    }
}

// Here no bytes are obtained, so the former document stays. This differs from a file that is read
// but does not parse, which leaves the document empty.
TEST_F(xml_files_test, loading_what_is_not_a_readable_file_keeps_the_document)
{
    ASSERT_EQ(mkdir((m_folder + "/folder").c_str(), 0755), 0);
    // Opening a pipe for reading waits for a writer, and none comes here, so the load has to find
    // out what the path is before it opens it in the usual way.
    ASSERT_EQ(mkfifo((m_folder + "/pipe").c_str(), 0644), 0);
    const struct {
        const char* what;
        std::wstring path;
    } cases[] = {
        {"missing", PathOf("missing.xml")},
        {"directory", PathOf("folder")},
        {"pipe", PathOf("pipe")},  // would block a reader for ever
        {"empty path", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XMLParser parser(L"<former a='1'/>");
        EXPECT_FALSE(parser.LoadXmlDocument(c.path.c_str()));
        EXPECT_TREE(parser.GetRootNode(), L"<former a='1'/>");
    }
    XMLParser parser(L"<former/>");
    // Saving accepts a null path and chooses a file itself; loading has nothing to choose and
    // fails.
    EXPECT_FALSE(parser.LoadXmlDocument(nullptr));
    EXPECT_TREE(parser.GetRootNode(), L"<former/>");
}

TEST_F(xml_files_test, after_a_load_queries_and_old_handles_work)
{
    const std::wstring path = PathOf("strings.xml");
    Write(path, "<Strings><S lang='DE'>Eins</S><S lang='en'>One</S></Strings>");
    XMLParser parser(L"<former><kept/></former>");
    // A handle into the old tree, taken before the load replaces the content.
    XMLNode kept = Find(parser.GetRootNode(), L"kept");
    ASSERT_TRUE(parser.LoadXmlDocument(path.c_str()));
    // The option 'i' makes the comparison ignore case, so the attribute value DE matches 'de'.
    // Either S element would show the same label, so the text checked below tells which one was
    // found.
    EXPECT_SELECTS(parser.GetRootNode(), L"S[ms:string-compare(@lang, 'de', '', 'i') = 0]", L"S");
    EXPECT_EQ(TextOf(Find(parser.GetRootNode(), L"S[ms:string-compare(@lang, 'de', '', 'i') = 0]")), L"Eins");
    // The former content's nodes live on outside the new tree.
    EXPECT_EQ(NameOf(kept), L"kept");
    // The handle keeps its ancestors reachable too, not just the node it refers to.
    EXPECT_EQ(NameOf(kept.GetParentNode()), L"former");
}
