// Handles to XML documents and their nodes, with XPath 1.0 selection.
//
// XMLParser designates one document, XMLNode one node of a document, XMLNodeArray an ordered
// list of nodes. All three are handles: copying one shares the document or node, never the
// XML. A node handle keeps its document alive, so a node stays valid after the parser it came
// from is gone, after it was removed from its tree, and after the document's content was
// replaced. Every failure of the underlying DOM becomes a false result, an empty node or 0;
// nothing is thrown and nothing is printed.
//
// In this interface an XML attribute is called a property. The prefix ms is bound on every
// document for queries, with the function ms:string-compare(a, b, lang, options), which yields
// 0 when the two texts are equal (with the option i: equal when letter case is ignored).
//
// "Cleared first" outputs are emptied before anything else happens; "unchanged" outputs keep
// their former content when the operation fails.
#pragma once

#include <partfam/platform.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The DOM's own handle types (libxml2). Only GetNode, SetNode, GetChildNodes(),
// GetDocument and SetDocument show them.
struct _xmlNode;
struct _xmlDoc;

namespace partfam {

namespace xmlimpl {
class Document;
}

class XMLNodeArray;

// Values bound to XPath variables for one query: ($name) in the expression reads value.
// Use them for ids, names and languages instead of putting those texts into the query.
using XPathVariables = std::vector<std::pair<CString, CString>>;

class PARTFAM_API XMLNode {
public:
    // An empty node.
    XMLNode();
    // Designates the DOM node; null, or a node of a document this library did not make, gives
    // an empty node.
    explicit XMLNode(_xmlNode* node);
    XMLNode(const XMLNode& other);
    XMLNode(XMLNode&& other) noexcept;
    XMLNode& operator=(const XMLNode& other);
    XMLNode& operator=(XMLNode&& other) noexcept;
    virtual ~XMLNode();

    // --- identity -------------------------------------------------------------------------------
    // The DOM node, valid while a handle to it exists; null for an empty node.
    _xmlNode* GetNode() const;
    // Designates the DOM node from now on (null, or a foreign node, makes the node empty).
    void SetNode(_xmlNode* node);
    bool IsNode() const;
    // true when both designate the same DOM node, or both are empty.
    bool IsSameNode(const XMLNode& other) const;

    // --- navigation (child lists hold nodes of every type, in document order) ------------------
    // The parent; the document node for a root element; empty for an empty node, the document,
    // an attribute or a node that is in no tree.
    XMLNode GetParentNode() const;
    // 0 for an empty node.
    long GetChildCount() const;
    // out := the first child, or empty when there is none; false only for an empty node
    // (out unchanged).
    bool GetFirstChildNode(XMLNode& out) const;
    // false when there is no child (out unchanged).
    bool GetLastChildNode(XMLNode& out) const;
    // out := the next sibling or empty; returns out.IsNode(). out may be this node. false for an
    // empty node (out unchanged).
    bool GetNextSibling(XMLNode& out) const;
    // false when index < 0 or index >= the child count (out unchanged).
    bool GetChildNodeByIdx(int index, XMLNode& out) const;
    // Cleared first. All children; false for an empty node.
    bool GetChildNodes(XMLNodeArray& out) const;
    // The DOM's child list of the node: its first child, the others by their next pointers;
    // null for an empty node or a node without children.
    _xmlNode* GetChildNodes() const;
    // Cleared first. Children whose qualified name equals name exactly; true also when none
    // match; false for an empty node.
    bool GetChildNodes(const wchar_t* name, XMLNodeArray& out) const;
    // Cleared first. The names of all children, index for index (#text for text); false for an
    // empty node.
    bool GetChildNames(CStringArray& out) const;
    // Calls visit(const XMLNode&) with each child whose name HasName would match, in document
    // order, while visit returns true; false when visit stopped the walk. Nothing for an empty
    // node. A child visit removes from the tree ends the walk.
    template <typename Visit>
    bool ForEachChild(const wchar_t* name, Visit visit) const
    {
        XMLNode child;
        if (!GetFirstChildNode(child)) return true;
        for (; child.IsNode(); child.GetNextSibling(child)) {
            if (child.HasName(name) && !visit(child)) return false;
        }
        return true;
    }
    // The first child whose name HasName would match; empty when there is none.
    XMLNode GetFirstChildNamed(const wchar_t* name) const
    {
        XMLNode found;
        ForEachChild(name, [&found](const XMLNode& child) {
            found = child;
            return false;
        });
        return found;
    }

    // --- XPath queries, with this node as context --------------------------------------------------
    // out := the first node selected; false (out unchanged) when nothing is selected, the
    // expression is malformed or does not give nodes, or this node is empty.
    bool GetChildNode(const wchar_t* xpath, XMLNode& out) const;
    bool GetChildNode(const wchar_t* xpath, const XPathVariables& variables, XMLNode& out) const;
    // Cleared first. All nodes selected, in document order; true also when none; false for an
    // empty node or an expression that is malformed or does not give nodes.
    bool SelectChildNodes(const wchar_t* xpath, XMLNodeArray& out) const;
    bool SelectChildNodes(const wchar_t* xpath, const XPathVariables& variables, XMLNodeArray& out) const;

    // --- properties (attributes); elements only: other nodes give false ---------------------------
    // The attribute as a string value; false when absent. The caller initializes out.
    bool GetProperty(const wchar_t* name, VARIANT* out) const;
    // Cleared first; false when absent.
    bool GetProperty(const wchar_t* name, CString& out) const;
    bool GetProperty(const wchar_t* name, CComBSTR& out) const;
    // out := 0 first; false when absent or not an integer that fits (out stays 0).
    bool GetProperty(const wchar_t* name, int& out) const;
    bool GetProperty(const wchar_t* name, short& out) const;
    // As int, but out keeps its former value whenever the result is false.
    bool GetProperty(const wchar_t* name, long& out) const;
    // out := 0 first, then the leading decimal number of the text under C conventions (0 when
    // there is none); true whenever the attribute exists.
    bool GetProperty(const wchar_t* name, double& out) const;
    // out := false first; true/false in any case, a number (0 false, else true); other texts
    // give false. true whenever the attribute exists.
    bool GetProperty(const wchar_t* name, bool& out) const;
    // out := whether the text, lowered, is "true"; false when absent (out unchanged).
    bool GetStrBoolProperty(const wchar_t* name, bool& out) const;

    // Creates or replaces the attribute; false for a non-element, a null or malformed name.
    bool SetProperty(const wchar_t* name, const VARIANT& value);
    // A null value sets nothing and gives false; an empty text stores an empty attribute.
    bool SetProperty(const wchar_t* name, const wchar_t* value);
    bool SetProperty(const wchar_t* name, wchar_t* value);
    bool SetProperty(const wchar_t* name, int value);
    bool SetProperty(const wchar_t* name, long value);
    // Stored as "%.12f" under C conventions (1/3 gives 0.333333333333).
    bool SetProperty(const wchar_t* name, double value);
    // Stored as "true" or "false".
    bool SetProperty(const wchar_t* name, bool value);
    bool SetStrBoolProperty(const wchar_t* name, bool value);
    // true also when the attribute did not exist; false for an empty node or a non-element.
    bool RemoveProperty(const wchar_t* name);
    // Cleared first. Names of all attributes in document order; false for a non-element.
    bool GetProperties(CStringArray& out) const;

    // --- name, text, value, serialization -----------------------------------------------------------
    // The qualified name (#text, #comment, #cdata-section, #document for those nodes); true for
    // every non-empty node (out unchanged for an empty node).
    bool GetNodeName(CString& out) const;
    bool GetNodeName(CComBSTR& out) const;
    // Whether GetNodeName would give name, compared exactly; false for an empty node.
    bool HasName(const wchar_t* name) const;
    // The text: for an element or the document the concatenated text of its descendants.
    bool GetNodeText(CString& out) const;
    // The same for a DOM node found by GetChildrenByProperty; nothing for null.
    static void GetTextOf(_xmlNode* node, CString& out);
    // Appends (attribute value, child) for every element child whose name HasName would match
    // and that carries the attribute, in document order: one walk that makes no handle, for
    // indexes of a node's children. Each child is its DOM node, to be read only while the
    // document's change count (GetDocumentChangeCount) stays what it was when it was found: a
    // change may free it. Nothing for an empty node or a null name.
    void GetChildrenByProperty(const wchar_t* name, const wchar_t* attribute,
                               std::vector<std::pair<std::wstring, _xmlNode*>>& out) const;
    bool GetNodeText(CComBSTR& out) const;
    // Replaces the content: an element's children become one text node (none for an empty
    // text). The CString form gives true for every non-empty node; the pointer form only when
    // the text was set (a null text, or the document node, gives false).
    bool SetNodeText(const CString& text);
    bool SetNodeText(wchar_t* text);
    // The value of a text, CDATA, comment, processing instruction or attribute node; false
    // (out unchanged; the CComBSTR form cleared first) for an element or the document.
    bool GetNodeValue(CString& out) const;
    bool GetNodeValue(CComBSTR& out) const;
    // false for an element or the document, which have no value.
    bool SetNodeValue(const CString& value);
    bool SetNodeValue(wchar_t* value);
    // Cleared first. The text of the node and its descendants; false for an empty node.
    bool GetXml(CComBSTR& out) const;

    // --- editing ------------------------------------------------------------------------------------
    // Appends a new element as last child and sets its text (when not empty) and each attribute
    // pair whose two members are not null. Empty result on failure; what was done before the
    // failure stays.
    XMLNode AddNode(const wchar_t* name, const wchar_t* text = nullptr, const wchar_t* attr1 = nullptr,
                    const wchar_t* value1 = nullptr, const wchar_t* attr2 = nullptr, const wchar_t* value2 = nullptr,
                    const wchar_t* attr3 = nullptr, const wchar_t* value3 = nullptr);
    // Inserts a new element right before this node. Empty result (tree unchanged) when this node
    // has no parent or the element cannot be made.
    XMLNode AddNodeBefore(const wchar_t* name, const wchar_t* text = nullptr, const wchar_t* attr1 = nullptr,
                          const wchar_t* value1 = nullptr, const wchar_t* attr2 = nullptr,
                          const wchar_t* value2 = nullptr);
    // The first node name selects (as XPath), else a new last child element named name.
    XMLNode GetOrAddNode(const wchar_t* name);
    // Appends (moving it when it has a parent). Empty when either side is empty, the child is
    // this node or one of its ancestors, belongs to another document, or may not go here
    // (an attribute, a document, a second root element, text at the top of a document).
    XMLNode AppendChild(const XMLNode& child);
    // Inserts before the child at index, or appends when there is none at that index; on success
    // child designates the inserted node.
    XMLNode InsertChild(XMLNode& child, int index);
    // A parentless copy in the same document: with deep the subtree, else the node and its
    // attributes. Empty for an empty node or the document node.
    XMLNode CloneNode(bool deep) const;
    // Copies source, which may belong to another document, into this node's document as this
    // node's new last child, and returns the copy: an element of the same name with the same
    // attributes (namespace declarations included), and with deep its element children
    // likewise, all the way down. With deep, an element none of whose children is an element
    // gets source's text as its one text child; one with element children keeps only those
    // (the text of mixed content is not copied). Text, CDATA, comment and document nodes are
    // not copied (an empty result, nothing changes). source is never changed; importing a node
    // into its own subtree copies the subtree as it was before the call.
    // Empty when this node is empty or cannot take an element child (a text, an attribute, a
    // document that has its root), or source is empty. A source that is neither an element nor
    // skipped (a processing instruction, an attribute) is appended as an empty element named
    // after it and the result is empty; such a child met in a deep copy is appended the same
    // way, and goes again when the text replaces the content of an element without element
    // children. Whatever was appended before a failure stays.
    XMLNode ImportNode(XMLNode& source, bool deep);
    // Detaches the node. With release this handle becomes empty; without it keeps designating
    // the detached node. false when there is no parent.
    bool RemoveThisNode(bool release);
    // Removes the first node xpath selects; true when nothing is selected.
    bool RemoveChildNode(const wchar_t* xpath);

    // A number that changes with every edit of this node's document (0 for an empty node).
    // Indexes kept beside a document compare it to know they are stale.
    uint64_t GetDocumentChangeCount() const;

private:
    friend class XMLParser;
    friend class xmlimpl::Document;
    XMLNode(std::shared_ptr<xmlimpl::Document> doc, _xmlNode* node);
    // The document is taken by reference: moving along one document copies no owner.
    void Reset(const std::shared_ptr<xmlimpl::Document>& doc, _xmlNode* node);
    bool SetNodeTextImpl(const wchar_t* text);
    bool SetNodeValueImpl(const wchar_t* value);

    std::shared_ptr<xmlimpl::Document> m_doc;
    _xmlNode* m_node = nullptr;
};

class PARTFAM_API XMLNodeArray : public CGrowableArray<XMLNode> {
public:
    // Cleared first. The node name of every element; false at the first empty node (the names
    // before it remain, the rest are empty texts).
    bool GetNodeNames(CStringArray& out) const;
};

class PARTFAM_API XMLParser {
public:
    // A new empty document: no declaration, no root.
    XMLParser();
    // A new document holding the parsed text; text that is not well-formed (or null) leaves it
    // empty.
    explicit XMLParser(const wchar_t* xml);
    XMLParser(const XMLParser& other);
    XMLParser& operator=(const XMLParser& other);
    virtual ~XMLParser();

    // The DOM document currently designated; null when there is none.
    _xmlDoc* GetDocument() const;
    // Designates that document from now on (shared with its other handles); null, or a
    // document this library did not make, makes the parser empty.
    void SetDocument(_xmlDoc* document);

    // Adds the declaration version='1.0' encoding='<encoding>' before the root element (or
    // as last child when there is none); a declaration already there is updated instead, so a
    // document never holds two. false when there is no document.
    bool CreateXmlDocument(const wchar_t* encoding);
    // Replaces the content by the parsed text (read as the wide text it is, whatever encoding
    // its declaration names). false, leaving the document empty, when the text is not
    // well-formed or has a document type declaration; false when there is no document. The
    // document stays the same: GetDocument, and handles to the document node, designate the
    // new content. Nodes of the former content stay valid and belong to no tree of the new
    // content. GetLastParseResult tells why a call failed.
    // Whitespace-only text between elements, comments and processing instructions is layout
    // and is dropped, unless under xml:space="preserve"; next to text or a CDATA section it is
    // character data and is kept (<a><![CDATA[1]]> <![CDATA[2]]></a> reads "1 2").
    bool SetXml(const wchar_t* xml);
    // The same for text given as UTF-8, parsed where it is: a large text needs no wide copy.
    // Bytes that are not UTF-8 make the text not well-formed.
    bool SetXmlUtf8(const std::string& utf8);

    // Why the last SetXml through this parser (or its text constructor) gave false.
    enum ParseResult {
        ParseOk,             // it succeeded, or there was none yet
        ParseNotWellFormed,  // a null text, text that is not well-formed XML (namespaces
                             // included), or beyond the parser's limits of size and depth
        ParseDocumentType,   // the text has a document type declaration; whatever follows it is
                             // not read
        ParseNoDocument,     // the parser designates no document
    };
    // Kept by this parser object (a copy takes it along), whatever other parsers sharing the
    // document do.
    ParseResult GetLastParseResult() const;
    // The serialized document (declaration first when there is one). false when there is no
    // document (out unchanged).
    bool GetXml(CComBSTR& out) const;
    // The same into a new owned string (free with SysFreeString); a string held in *out is
    // freed first.
    bool GetXml(wchar_t** out) const;

    // The root element, else the document node; empty when there is no document.
    XMLNode GetRootNode() const;
    // Cleared first; out := GetRootNode(); false when that is empty.
    bool GetNode(XMLNode& out) const;
    // Cleared first. The first of the root element and its following siblings whose name equals
    // name exactly (null: the first); false when none.
    bool GetNode(const wchar_t* name, XMLNode& out) const;
    // Appends a new element to the root element, or to the document when there is none.
    XMLNode AddNode(const wchar_t* name, const wchar_t* text = nullptr, const wchar_t* attr1 = nullptr,
                    const wchar_t* value1 = nullptr, const wchar_t* attr2 = nullptr, const wchar_t* value2 = nullptr);
    // Cleared first. Elements named tag (* for all) in document order; true when none.
    bool GetNodesByTag(const wchar_t* tag, XMLNodeArray& out) const;
    // Removes every element named tag with its subtree.
    void RemoveNodesByTag(const wchar_t* tag);
    // The number of children of the root element; 0 when there is none.
    long GetNodesCount() const;

    // A number that changes with every edit of the document.
    uint64_t GetDocumentChangeCount() const;

    // --- files ----------------------------------------------------------------------------------
    // Writes the document to the file path (null: a new file of a unique name in the temporary
    // folder, $TMPDIR else /tmp, whose name is not handed back). With format the document is
    // first indented by FormatXml(document, null, 0), and stays so in memory. The file is in
    // the encoding the declaration names (UTF-8 without one): UTF-16 is little-endian after a
    // byte order mark, UTF-16LE and UTF-16BE have none; other encodings libxml2 knows are
    // written with character references for what they cannot hold. An existing file is
    // replaced only once the new content is complete on disk, so that a failure leaves it
    // byte for byte.
    // A symbolic link at path is replaced by the file, not written through.
    // false, with any former file untouched, when there is no document or it has no root
    // element (as a failed load leaves it: such a file would not load), the path is empty or
    // names a directory, its folder does not exist or cannot be written, the file is
    // read-only (by its permission bits, even for a user the system would let write it), the
    // declaration names an encoding libxml2 does not know or one that cannot hold a name of
    // the document, or writing fails. The indentation of format stays even then. (In an
    // encoding other than UTF-8 and UTF-16, a character of a text, attribute value or comment
    // that it cannot hold is written as a character reference.)
    bool SaveXmlDocument(const wchar_t* path, bool format) const;
    // Replaces the document's content by the XML of the file path, read in the encoding its
    // byte order mark or declaration names (UTF-8 without either), as SetXml does its text:
    // layout whitespace dropped, documents with a document type declaration refused, nothing
    // fetched from anywhere; the ms prefix stays bound. GetLastParseResult tells why a parse
    // failed. Handles to nodes of the former content stay valid outside the new tree. A
    // declaration naming UTF-16 over single bytes (GetXml's text saved in UTF-8) is read as
    // UTF-8.
    // false with the document untouched when there is no document, or path names nothing
    // that exists, or anything but a regular file (a directory, a device or a pipe is never
    // opened), or the file cannot be read. false with the document empty when the file is not
    // well-formed XML or has a document type declaration.
    bool LoadXmlDocument(const wchar_t* path);

protected:
    // Inserts indentation text nodes into the document: before every child of parent that is
    // not text, a line feed and 2 * level + 2 spaces; after the last child, when it is not
    // text, a line feed and 2 * level spaces; then the same inside each of those children one
    // level deeper.
    // No indentation is longer than 78 spaces. A null parent formats the children of the root
    // element at level 0 (nothing when there is none). Existing whitespace is not looked at, so
    // formatting twice indents twice. Where inserted whitespace would become content, nothing
    // is inserted: inside an element that holds character data (text that is not only
    // whitespace, or a CDATA section) and under xml:space="preserve". Nothing for a document
    // this library did not make or a parent that is not in it.
    static void FormatXml(_xmlDoc* document, _xmlNode* parent, int level);

private:
    // name := the temporary folder, a new braced GUID in upper case and ".xml". false (name
    // empty) only when the system has no random bytes for the GUID: a name that is not new
    // could replace someone else's file.
    bool GenericXmlFilename(CString& name) const;

    _xmlNode* CheckPtr(_xmlNode* node) const;
    void AllowMSStrCompare();

    std::shared_ptr<xmlimpl::Document> m_doc;
    ParseResult m_lastParse = ParseOk;
};

}  // namespace partfam
