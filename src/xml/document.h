// The shared state behind XMLParser and XMLNode handles, and the only code that links,
// unlinks and frees libxml2 nodes.
//
// Lifetime rules:
// - Every handle counts itself on its node (_private of the node, or DocInfo::docHandles for
//   the document node) and on the node's document (DocInfo::handles).
// - Nodes are linked by our own helpers, which never merge text nodes, and unlinked rather than
//   freed. A detached subtree is freed as soon as no handle designates any node in it; until
//   then it is remembered as an orphan of its document and freed with it at the latest.
// - SetXml parses into a new libxml2 document, then swaps contents with the current one: the
//   current xmlDoc keeps its identity and takes the new tree, the other takes the former content
//   and is retired. A retired document is freed when its last handle goes.
#pragma once

#include <partfam/xml.h>

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace partfam {
namespace xmlimpl {

class Document;

struct DocInfo {
    Document* owner = nullptr;
    xmlDocPtr doc = nullptr;
    long handles = 0;     // handles designating any node of this libxml2 document
    long docHandles = 0;  // handles designating the document node itself
    bool retired = false;
    std::unordered_set<xmlNodePtr> orphans;  // detached subtree roots still designated
    xmlXPathContextPtr xpath = nullptr;
    std::unordered_map<std::string, xmlXPathCompExprPtr> compiled;
};

class Document : public std::enable_shared_from_this<Document> {
public:
    // A new empty document; null when libxml2 cannot make one.
    static std::shared_ptr<Document> Create();
    // The owner of a libxml2 document made here, or null for any other document.
    static std::shared_ptr<Document> OwnerOf(xmlDocPtr doc);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    xmlDocPtr Current() const { return m_current; }
    uint64_t Changes() const { return m_changes; }
    void Touch() { ++m_changes; }

    // Replaces the current document's content by the parsed UTF-8 text (the former content is
    // retired). On failure the content becomes empty and the reason is returned.
    XMLParser::ParseResult Load(const std::string& utf8);
    // The same for the bytes of a file, read in the encoding their byte order mark or
    // declaration names.
    XMLParser::ParseResult LoadFile(const std::string& bytes);
    // Hands the bytes of the document as a file holds them, in the encoding its declaration
    // names (UTF-8 without one), to sink piece by piece; false when that encoding is unknown
    // or the sink refused a piece (it is not called again).
    using ByteSink = bool (*)(void* context, const char* bytes, size_t size);
    bool EncodeForFile(ByteSink sink, void* context);

    // --- handle counting ---
    static void Acquire(xmlNodePtr node);
    static void Release(xmlNodePtr node);

    // --- tree edits (all bump the change counter) ---
    // Detaches node from its parent; the node is then an orphan or freed when nothing holds it.
    void Detach(xmlNodePtr node);
    // Links child as last child of parent / before ref, unlinking it from where it was.
    void LinkLast(xmlNodePtr parent, xmlNodePtr child);
    void LinkBefore(xmlNodePtr ref, xmlNodePtr child);
    // A new parentless node of this document, tracked as orphan until linked.
    void AdoptNew(xmlNodePtr node);
    // Drops a node made for an edit that failed before it was linked.
    void Discard(xmlNodePtr node);

    // --- XPath: nodes selected with node as context; false when the expression is malformed
    // or does not give a node-set.
    bool Select(xmlNodePtr node, const wchar_t* xpath, const XPathVariables* variables, std::vector<xmlNodePtr>& out,
                bool firstOnly);

    // Serialized text of a node (a document node: declaration first, then the other children).
    std::string Serialize(xmlNodePtr node);

    // Cached child look-ups for walks by index.
    xmlNodePtr ChildAt(xmlNodePtr parent, long index);
    long ChildCount(xmlNodePtr parent);

private:
    Document() = default;
    XMLParser::ParseResult Parse(const std::string& bytes, bool declaredEncoding);
    static DocInfo* InfoOf(xmlNodePtr node);
    DocInfo* Register(xmlDocPtr doc);
    void FreeDoc(DocInfo* info);
    void Retire(DocInfo* info);
    static void TryFreeOrphan(DocInfo* info, xmlNodePtr top);
    static bool SubtreeHeld(xmlNodePtr top);
    static void Unlink(xmlNodePtr node);
    xmlXPathContextPtr Context(DocInfo* info);

    xmlDocPtr m_current = nullptr;
    std::vector<DocInfo*> m_retired;
    uint64_t m_changes = 1;

    xmlNodePtr m_cacheParent = nullptr;
    long m_cacheIndex = 0;
    xmlNodePtr m_cacheNode = nullptr;
    long m_cacheCount = -1;
    uint64_t m_cacheChanges = 0;
};

// Node helpers shared by the handle classes.
// Children as the DOM shows them: attributes have none here.
xmlNodePtr FirstChild(xmlNodePtr node);
xmlNodePtr LastChild(xmlNodePtr node);
bool IsAttribute(xmlNodePtr node);
bool IsDocumentNode(xmlNodePtr node);
// The qualified name, or the #-names of nodes that have none.
std::string NodeName(xmlNodePtr node);
bool NameEquals(xmlNodePtr node, const std::string& qname);
xmlNodePtr RootElement(xmlDocPtr doc);
std::wstring Wide(const xmlChar* text);
// The same into out, whose room is reused (null: empty).
void AssignWide(const xmlChar* text, std::wstring& out);
std::wstring Wide(const std::string& text);
// Owned xmlChar* from libxml2.
struct XmlFree {
    void operator()(xmlChar* p) const { xmlFree(p); }
};
using XmlString = std::unique_ptr<xmlChar, XmlFree>;

}  // namespace xmlimpl
}  // namespace partfam
