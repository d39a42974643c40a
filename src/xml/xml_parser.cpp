/*
 * Holds one XML document behind a shared owner and offers parsing, serialization, lookup and
 * simple edits on it through libxml2. Text goes from SetXml through SetXmlUtf8 into the document's
 * Load, and the result is kept for GetLastParseResult. Lookups start at the root element, or at
 * the document node while there is no root, and hand out XMLNode handles made from the shared
 * owner and a raw node. A parser can be left without a document by SetDocument, so the public
 * operations test m_doc before they use it.
 */
#include <partfam/xml.h>

#include "xml/document.h"

#include <libxml/tree.h>

namespace partfam {

using xmlimpl::Document;

XMLParser::XMLParser() : m_doc(Document::Create())
{
    AllowMSStrCompare();
}

XMLParser::XMLParser(const wchar_t* xml) : m_doc(Document::Create())
{
    if (xml)
        SetXml(xml);
    else
        m_lastParse = ParseNotWellFormed;
    AllowMSStrCompare();
}

// Memberwise copies share the same document, so an edit or a load through one parser shows in the
// other, while each keeps its own last parse result.
XMLParser::XMLParser(const XMLParser& other) = default;
XMLParser& XMLParser::operator=(const XMLParser& other) = default;
XMLParser::~XMLParser() = default;

_xmlDoc* XMLParser::GetDocument() const
{
    return m_doc ? m_doc->Current() : nullptr;
}

// A pointer that has no owner, or that its owner has since replaced, leaves this parser without a
// document, and a later load then reports ParseNoDocument.
void XMLParser::SetDocument(_xmlDoc* document)
{
    std::shared_ptr<Document> owner = Document::OwnerOf(document);
    // Only a document that is the current content of one of ours can be designated.
    m_doc = (owner && owner->Current() == document) ? owner : nullptr;
    AllowMSStrCompare();
}

// Every document's XPath context binds ms and ms:string-compare when it is made, so there is
// nothing left to do here; the operation stays as the place that promise is kept.
void XMLParser::AllowMSStrCompare() {}

_xmlNode* XMLParser::CheckPtr(_xmlNode* node) const
{
    if (node) return node;
    if (!m_doc) return nullptr;
    xmlDocPtr doc = m_doc->Current();
    xmlNodePtr root = xmlimpl::RootElement(doc);
    return root ? root : reinterpret_cast<xmlNodePtr>(doc);
}

bool XMLParser::CreateXmlDocument(const wchar_t* encoding)
{
    if (!m_doc) return false;
    std::string data = "version='1.0' encoding='" + ToUtf8(encoding ? encoding : L"") + "'";
    xmlDocPtr doc = m_doc->Current();
    // The declaration is kept as a processing instruction named xml among the document's children.
    // An existing one is rewritten in place, so repeated calls do not pile up declarations.
    for (xmlNodePtr c = doc->children; c; c = c->next) {
        if (c->type == XML_PI_NODE && xmlStrEqual(c->name, BAD_CAST "xml")) {
            xmlNodeSetContent(c, BAD_CAST data.c_str());
            m_doc->Touch();
            return true;
        }
    }
    xmlNodePtr pi = xmlNewDocPI(doc, BAD_CAST "xml", BAD_CAST data.c_str());
    if (pi == nullptr) return false;
    m_doc->AdoptNew(pi);
    xmlNodePtr root = xmlimpl::RootElement(doc);
    if (root)
        m_doc->LinkBefore(root, pi);
    else
        m_doc->LinkLast(reinterpret_cast<xmlNodePtr>(doc), pi);
    return true;
}

bool XMLParser::SetXml(const wchar_t* xml)
{
    // Null empties the document and is reported as ParseNotWellFormed whatever Load returns.
    // Without a document, null falls through to SetXmlUtf8, which reports ParseNoDocument instead.
    if (m_doc && xml == nullptr) {
        m_doc->Load(std::string());
        m_lastParse = ParseNotWellFormed;
        return false;
    }
    return SetXmlUtf8(xml != nullptr ? ToUtf8(xml) : std::string());
}

bool XMLParser::SetXmlUtf8(const std::string& utf8)
{
    if (!m_doc) {
        m_lastParse = ParseNoDocument;
        return false;
    }
    m_lastParse = m_doc->Load(utf8);
    AllowMSStrCompare();
    return m_lastParse == ParseOk;
}

XMLParser::ParseResult XMLParser::GetLastParseResult() const
{
    return m_lastParse;
}

bool XMLParser::GetXml(CComBSTR& out) const
{
    if (!m_doc) return false;
    std::string text = m_doc->Serialize(reinterpret_cast<xmlNodePtr>(m_doc->Current()));
    wchar_t* copy = SysAllocStringFromUtf8(text.data(), text.size());
    if (copy == nullptr) return false;
    out.Attach(copy);
    return true;
}

bool XMLParser::GetXml(wchar_t** out) const
{
    if (out == nullptr || !m_doc) return false;
    // The old string is released here, so the caller must pass a null pointer or a string that
    // SysFreeString may free. If serialization then fails, the caller is left with null.
    if (*out) {
        SysFreeString(*out);
        *out = nullptr;
    }
    CComBSTR text;
    if (!GetXml(text)) return false;
    *out = text.Detach();
    return true;
}

XMLNode XMLParser::GetRootNode() const
{
    if (!m_doc) return XMLNode();
    return XMLNode(m_doc, CheckPtr(nullptr));
}

bool XMLParser::GetNode(XMLNode& out) const
{
    out = GetRootNode();
    return out.IsNode();
}

bool XMLParser::GetNode(const wchar_t* name, XMLNode& out) const
{
    out = XMLNode();
    if (!m_doc) return false;
    xmlNodePtr start = CheckPtr(nullptr);
    if (name == nullptr) {
        out = XMLNode(m_doc, start);
        return true;
    }
    std::string qname = ToUtf8(name);
    // This looks at the root and the siblings after it, not at descendants. When the start is the
    // document node itself, it is compared once and the loop ends.
    for (xmlNodePtr n = start; n; n = xmlimpl::IsDocumentNode(n) ? nullptr : n->next) {
        if (xmlimpl::NameEquals(n, qname)) {
            out = XMLNode(m_doc, n);
            return true;
        }
    }
    return false;
}

XMLNode XMLParser::AddNode(const wchar_t* name, const wchar_t* text, const wchar_t* attr1, const wchar_t* value1,
                           const wchar_t* attr2, const wchar_t* value2)
{
    XMLNode parent = GetRootNode();
    if (!parent.IsNode()) return XMLNode();
    XMLNode added = parent.AddNode(name);
    if (!added.IsNode()) return XMLNode();
    // After the append, a failing step still gives the element.
    if (text && *text) added.SetNodeText(CString(text));
    if (attr1 && value1) added.SetProperty(attr1, value1);
    if (attr2 && value2) added.SetProperty(attr2, value2);
    return added;
}

bool XMLParser::GetNodesByTag(const wchar_t* tag, XMLNodeArray& out) const
{
    out.RemoveAll();
    if (!m_doc || tag == nullptr) return false;
    std::string qname = ToUtf8(tag);
    bool all = qname == "*";
    // Pre-order walk of the document without recursion.
    xmlNodePtr top = reinterpret_cast<xmlNodePtr>(m_doc->Current());
    xmlNodePtr n = top->children;
    while (n) {
        if (n->type == XML_ELEMENT_NODE) {
            if (all || xmlimpl::NameEquals(n, qname)) out.Add(XMLNode(m_doc, n));
            // Only elements are entered. In libxml2 the children of an entity reference belong to
            // the entity's declaration, so climbing back through parent would leave this tree.
            if (n->children) {
                n = n->children;
                continue;
            }
        }
        // Climbs to the nearest ancestor with a next sibling, and ends at the document node. For a
        // root a with children b and c the order is a, b, c; after c the climb passes a and stops.
        while (n && n->next == nullptr) {
            n = n->parent;
            if (n == top) n = nullptr;
        }
        if (n) n = n->next;
    }
    return true;
}

void XMLParser::RemoveNodesByTag(const wchar_t* tag)
{
    XMLNodeArray found;  // handles keep every listed node alive while its ancestors go
    if (!GetNodesByTag(tag, found)) return;
    // Removal waits until the walk is finished, because unlinking a node during it would break the
    // next and parent links it follows.
    for (int i = 0; i < found.GetSize(); ++i) found.ElementAt(i).RemoveThisNode(false);
}

long XMLParser::GetNodesCount() const
{
    if (!m_doc) return 0;
    xmlNodePtr root = xmlimpl::RootElement(m_doc->Current());
    return root ? XMLNode(m_doc, root).GetChildCount() : 0;
}

uint64_t XMLParser::GetDocumentChangeCount() const
{
    return m_doc ? m_doc->Changes() : 0;
}

}  // namespace partfam
