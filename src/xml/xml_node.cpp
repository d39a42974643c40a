#include <partfam/xml.h>

#include "xml/document.h"

#include <libxml/tree.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace partfam {

using xmlimpl::Document;
using xmlimpl::XmlString;

namespace {

// Null gives false, so callers such as SetAttribute and RemoveProperty can pass an empty handle's
// m_node unchecked.
bool IsElement(xmlNodePtr node) { return node && node->type == XML_ELEMENT_NODE; }

bool CanHaveChildren(xmlNodePtr node)
{
    return node && (node->type == XML_ELEMENT_NODE || xmlimpl::IsDocumentNode(node) ||
                    node->type == XML_DOCUMENT_FRAG_NODE);
}

// A qualified name (prefix:local or local) whose prefix is declared where the name is used,
// so that what is written parses again. ns := the prefix's namespace, local := the local part.
bool ResolveQName(xmlNodePtr scope, const std::string& qname, xmlNsPtr& ns, std::string& local)
{
    // An unprefixed name succeeds with ns left null, so success has to be read from the return
    // value. "p:item" splits into prefix "p" and local "item", and fails when no "p" is declared
    // at scope or above it.
    ns = nullptr;
    local = qname;
    // xmlValidateQName returns 0 for a valid name. Passing this test guarantees at most one colon,
    // with text on both sides, so the split below cannot yield an empty part.
    if (qname.empty() || xmlValidateQName(BAD_CAST qname.c_str(), 0) != 0) return false;
    size_t colon = qname.find(':');
    if (colon == std::string::npos) return true;
    std::string prefix = qname.substr(0, colon);
    local = qname.substr(colon + 1);
    // The search climbs from scope through its ancestors, so scope must be where the name will be
    // used: the future parent for a new element, the element itself for an attribute.
    ns = xmlSearchNs(scope->doc, scope, BAD_CAST prefix.c_str());
    return ns != nullptr;
}

// DOM rules for putting child under parent: same document, no cycles, nothing under a
// document but one element, comments and processing instructions.
bool MayInsert(xmlNodePtr parent, xmlNodePtr child)
{
    if (!CanHaveChildren(parent) || child == nullptr || parent->doc != child->doc) return false;
    switch (child->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: break;
    default: return false;
    }
    // Only a node with children can be an ancestor of another: a new element skips the walk.
    if (child == parent) return false;
    if (child->children != nullptr) {
        for (xmlNodePtr a = parent; a; a = a->parent)
            if (a == child) return false;
    }
    if (xmlimpl::IsDocumentNode(parent)) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) return false;
        if (child->type == XML_ELEMENT_NODE) {
            xmlNodePtr root = xmlimpl::RootElement(reinterpret_cast<xmlDocPtr>(parent));
            if (root && root != child) return false;
        }
    }
    return true;
}

// Whether the UTF-8 name is the wide name, which is ASCII.
bool SameAsciiName(const xmlChar* name, const wchar_t* ascii)
{
    // A shorter name stops the loop at its terminating zero, which differs from the wide
    // character, so nothing past its end is read. "id" against L"idx" fails on the third step;
    // "idx" against L"id" leaves the loop and fails on the final test.
    const char* p = reinterpret_cast<const char*>(name);
    for (; *ascii != 0; ++p, ++ascii) {
        if (static_cast<unsigned char>(*p) != static_cast<unsigned>(*ascii)) return false;
    }
    return *p == 0;
}

// Whether the name is ASCII with no prefix: compared to libxml2's names as it stands.
bool IsPlainAsciiName(const wchar_t* name)
{
    for (; *name != 0; ++name) {
        // libxml2 stores the prefix apart from the local name, so a name with a colon could never
        // equal a->name and has to take the qualified route.
        if (*name >= 0x80 || *name == L':') return false;
    }
    return true;
}

// The attribute named by its qualified name as written (prefix:local or local).
xmlAttrPtr FindAttribute(xmlNodePtr node, const std::string& qname)
{
    if (!IsElement(node)) return nullptr;
    size_t colon = qname.find(':');
    for (xmlAttrPtr a = node->properties; a; a = a->next) {
        // A name without a colon finds only attributes without a prefix: "id" does not match p:id,
        // although both have the local name "id".
        if (colon == std::string::npos) {
            if (a->ns == nullptr || a->ns->prefix == nullptr) {
                if (qname == reinterpret_cast<const char*>(a->name)) return a;
            }
        } else if (xmlimpl::NameEquals(reinterpret_cast<xmlNodePtr>(a), qname)) {
            return a;
        }
    }
    return nullptr;
}

// FindAttribute for a name IsPlainAsciiName accepts: compared as it stands.
xmlAttrPtr FindPlainAttribute(xmlNodePtr node, const wchar_t* name)
{
    if (!IsElement(node)) return nullptr;
    for (xmlAttrPtr a = node->properties; a; a = a->next) {
        if ((a->ns == nullptr || a->ns->prefix == nullptr) && SameAsciiName(a->name, name)) return a;
    }
    return nullptr;
}

// The same for a wide name; the usual names, ASCII without a prefix, need no conversion.
xmlAttrPtr FindAttribute(xmlNodePtr node, const wchar_t* name)
{
    if (!IsPlainAsciiName(name)) return FindAttribute(node, ToUtf8(name));
    return FindPlainAttribute(node, name);
}

// A value held in one text node is converted directly. Otherwise, as when entity references split
// the value, libxml2 joins the pieces with the entities substituted, and a null result becomes
// empty text.
void AttributeText(xmlAttrPtr attr, std::wstring& out)
{
    xmlNodePtr c = attr->children;
    if (c && c->next == nullptr && c->type == XML_TEXT_NODE) return xmlimpl::AssignWide(c->content, out);
    XmlString value(xmlNodeListGetString(attr->doc, attr->children, 1));
    xmlimpl::AssignWide(value.get(), out);
}

// A null value is refused rather than taken as a removal. xmlSetNsProp changes an existing
// attribute of that name and namespace in place, so handles to it stay valid, and adds one
// otherwise. The change counter is left to the caller.
bool SetAttribute(xmlNodePtr node, const wchar_t* name, const wchar_t* value)
{
    if (!IsElement(node) || name == nullptr || value == nullptr) return false;
    xmlNsPtr ns = nullptr;
    std::string local;
    if (!ResolveQName(node, ToUtf8(name), ns, local)) return false;
    return xmlSetNsProp(node, ns, BAD_CAST local.c_str(), BAD_CAST ToUtf8(value).c_str()) != nullptr;
}

// Creates an element named name, detached, in the namespace its prefix has at parent; null
// when the name is not a qualified name or its prefix is not declared there.
xmlNodePtr NewElement(Document& doc, xmlNodePtr parent, const wchar_t* name)
{
    if (name == nullptr) return nullptr;
    xmlNsPtr ns = nullptr;
    std::string local;
    if (!ResolveQName(parent, ToUtf8(name), ns, local)) return nullptr;
    xmlNodePtr element = xmlNewDocNode(parent->doc, ns, BAD_CAST local.c_str(), nullptr);
    // Until it is linked, the element belongs to no tree. Adopting it makes the document
    // responsible for freeing it if the edit goes no further.
    if (element) doc.AdoptNew(element);
    return element;
}

// Appends and does not clear, so SetNodeTextImpl empties the element first. Null or empty text
// succeeds without creating a node, leaving a childless element childless. The text is stored
// literally: "a&b" stays three characters and is not parsed for entities.
bool SetText(Document& doc, xmlNodePtr element, const wchar_t* text)
{
    if (text == nullptr || *text == 0) return true;
    std::string utf8 = ToUtf8(text);
    xmlNodePtr t = xmlNewDocTextLen(element->doc, BAD_CAST utf8.data(), static_cast<int>(utf8.size()));
    if (t == nullptr) return false;
    doc.LinkLast(element, t);
    return true;
}

// --- importing ------------------------------------------------------------------------------------

// The namespace in scope at element that gives a copy the meaning source had: the binding in
// scope when it is the same, else a declaration of source's on element. Null when source has
// no namespace or the prefix is taken on element by another binding. inScope is what source's
// prefix means at element, when the caller knows it already.
xmlNsPtr MatchingNamespace(xmlNodePtr element, xmlNsPtr source, xmlNsPtr inScope)
{
    if (source == nullptr || source->href == nullptr) return nullptr;
    if (inScope && inScope->href && xmlStrEqual(inScope->href, source->href)) return inScope;
    if (xmlStrEqual(source->href, XML_XML_NAMESPACE)) return xmlSearchNs(element->doc, element, BAD_CAST "xml");
    return xmlNewNs(element, source->href, source->prefix);
}

xmlNsPtr NamespaceInScope(xmlNodePtr element, const xmlChar* prefix, xmlNsPtr defaultInScope)
{
    return prefix ? xmlSearchNs(element->doc, element, prefix) : defaultInScope;
}

// Appends to parent an element named and attributed as source, declaring what namespaces it
// needs. Null when nothing was appended. hasAttributeList := whether source is an element:
// other nodes come out as bare elements named after them. defaultInScope is the default
// namespace in force at parent, and becomes the one in force at the copy; it is carried down
// rather than looked up, so that a deep copy costs no walk to the root per node.
xmlNodePtr AppendShallowCopy(Document& doc, xmlNodePtr parent, bool parentIsCopy, xmlNodePtr source,
                             bool& hasAttributeList, xmlNsPtr& defaultInScope)
{
    hasAttributeList = false;
    if (source->name == nullptr) return nullptr;
    const std::string name = xmlimpl::NodeName(source);
    if (name.empty() || name[0] == '#') return nullptr;
    const bool isElement = source->type == XML_ELEMENT_NODE;
    // Only an element brings the namespace its prefix stands for; other nodes are copied under
    // their local name.
    const xmlChar* local = source->name;
    if (xmlValidateNCName(local, 0) != 0) return nullptr;
    xmlNodePtr copy = xmlNewDocNode(parent->doc, nullptr, local, nullptr);
    if (copy == nullptr) return nullptr;
    doc.AdoptNew(copy);
    // A copy made by this import is an element that may take any new child, and the rules'
    // walk up the ancestors would make a deep copy quadratic.
    if (!parentIsCopy && !MayInsert(parent, copy)) {
        doc.Discard(copy);
        return nullptr;
    }
    doc.LinkLast(parent, copy);
    if (!isElement) return copy;
    hasAttributeList = true;
    // Declarations first: they are attributes to the DOM, and the names below resolve by them.
    for (xmlNsPtr ns = source->nsDef; ns; ns = ns->next) {
        if (ns->href == nullptr) continue;
        xmlNsPtr inScope = NamespaceInScope(copy, ns->prefix, defaultInScope);
        const bool same = inScope && inScope->href && xmlStrEqual(inScope->href, ns->href);
        const bool undeclaresNothing =
            ns->prefix == nullptr && *ns->href == 0 && (inScope == nullptr || !*inScope->href);
        if (same || undeclaresNothing) continue;
        xmlNsPtr made = xmlNewNs(copy, ns->href, ns->prefix);
        if (made && ns->prefix == nullptr) defaultInScope = made;
    }
    if (source->ns) {
        xmlNsPtr ns = MatchingNamespace(copy, source->ns, NamespaceInScope(copy, source->ns->prefix, defaultInScope));
        xmlSetNs(copy, ns);
        if (ns && ns->prefix == nullptr) defaultInScope = ns;
    } else if (defaultInScope && defaultInScope->href && *defaultInScope->href) {
        // Unqualified stays unqualified under a parent with a default namespace.
        xmlNsPtr made = xmlNewNs(copy, BAD_CAST "", nullptr);
        if (made) defaultInScope = made;
    }
    std::wstring value;
    for (xmlAttrPtr a = source->properties; a; a = a->next) {
        AttributeText(a, value);
        xmlNsPtr ns = nullptr;
        if (a->ns) {
            ns = MatchingNamespace(copy, a->ns, xmlSearchNs(copy->doc, copy, a->ns->prefix));
            if (ns == nullptr || ns->prefix == nullptr) continue;  // a refused attribute does not stop the others
        }
        xmlSetNsProp(copy, ns, a->name, BAD_CAST ToUtf8(value).c_str());
    }
    return copy;
}

bool IsInSubtree(xmlNodePtr node, xmlNodePtr top)
{
    for (; node; node = node->parent)
        if (node == top) return true;
    return false;
}

}  // namespace

// --- construction and identity -------------------------------------------------------------------

XMLNode::XMLNode() = default;

XMLNode::XMLNode(_xmlNode* node) { SetNode(node); }

XMLNode::XMLNode(std::shared_ptr<xmlimpl::Document> doc, _xmlNode* node) { Reset(std::move(doc), node); }

XMLNode::XMLNode(const XMLNode& other) : m_doc(other.m_doc), m_node(other.m_node)
{
    if (m_node) Document::Acquire(m_node);
}

// The count moves along with the pointer, so there is neither an Acquire nor a Release. Clearing
// the source stops its destructor from giving back a count it no longer owns.
XMLNode::XMLNode(XMLNode&& other) noexcept : m_doc(std::move(other.m_doc)), m_node(other.m_node)
{
    other.m_node = nullptr;
}

XMLNode& XMLNode::operator=(const XMLNode& other)
{
    if (this != &other) Reset(other.m_doc, other.m_node);
    return *this;
}

XMLNode& XMLNode::operator=(XMLNode&& other) noexcept
{
    // Without this test a self-move would release the node and then clear the pointer. The release
    // comes before m_doc is replaced, because the old document must still be alive while its node
    // is touched.
    if (this != &other) {
        if (m_node) Document::Release(m_node);
        m_doc = std::move(other.m_doc);
        m_node = other.m_node;
        other.m_node = nullptr;
    }
    return *this;
}

XMLNode::~XMLNode()
{
    // The members are destroyed after this body, so m_doc still keeps the document alive while the
    // count is given back.
    if (m_node) Document::Release(m_node);
}

void XMLNode::Reset(const std::shared_ptr<xmlimpl::Document>& doc, _xmlNode* node)
{
    // A node without a document is dropped, which keeps the invariant that a non-null m_node
    // implies a non-null m_doc. The other methods test only m_node before using m_doc.
    if (doc == nullptr) node = nullptr;
    // Acquiring before releasing matters when both pointers are the same node or lie in the same
    // detached subtree: the release could otherwise bring the last count to zero and free the node
    // about to be held.
    if (node) Document::Acquire(node);
    if (m_node) Document::Release(m_node);
    m_node = node;
    // doc may be this node's own: it is read before anything here lets go of it.
    if (node == nullptr) {
        m_doc.reset();
    } else if (m_doc != doc) {
        m_doc = doc;
    }
}

_xmlNode* XMLNode::GetNode() const { return m_node; }

void XMLNode::SetNode(_xmlNode* node)
{
    // A namespace declaration, which XPath can return, is an xmlNs and not an xmlNode. Only its
    // type field sits where a node has one, so node->doc must not be read from it.
    if (node == nullptr || node->type == XML_NAMESPACE_DECL) {
        Reset(nullptr, nullptr);
        return;
    }
    // OwnerOf gives null for a libxml2 document not made by Document, and Reset then leaves the
    // handle empty.
    Reset(Document::OwnerOf(node->doc), node);
}

bool XMLNode::IsNode() const { return m_node != nullptr; }

// Compares identity, not content: a clone differs from its source, while two empty handles count
// as the same.
bool XMLNode::IsSameNode(const XMLNode& other) const { return m_node == other.m_node; }

// An empty handle reports 0, a value distinct from a fresh document's count, which starts at 1.
uint64_t XMLNode::GetDocumentChangeCount() const { return m_doc ? m_doc->Changes() : 0; }

// --- navigation --------------------------------------------------------------------------------------

XMLNode XMLNode::GetParentNode() const
{
    // libxml2 does store an attribute's element in parent, but the DOM gives attributes no parent,
    // so an empty handle is returned.
    if (m_node == nullptr || xmlimpl::IsAttribute(m_node) || xmlimpl::IsDocumentNode(m_node)) return XMLNode();
    return XMLNode(m_doc, m_node->parent);
}

long XMLNode::GetChildCount() const { return m_node ? m_doc->ChildCount(m_node) : 0; }

// True means only that this handle holds a node. Without children out becomes empty, so callers
// test out.IsNode() to end a walk.
bool XMLNode::GetFirstChildNode(XMLNode& out) const
{
    if (m_node == nullptr) return false;
    out.Reset(m_doc, xmlimpl::FirstChild(m_node));
    return true;
}

bool XMLNode::GetLastChildNode(XMLNode& out) const
{
    xmlNodePtr last = xmlimpl::LastChild(m_node);
    // Unlike GetFirstChildNode, having no child gives false here and leaves out as it was.
    if (last == nullptr) return false;
    out.Reset(m_doc, last);
    return true;
}

bool XMLNode::GetNextSibling(XMLNode& out) const
{
    if (m_node == nullptr) return false;
    // An attribute's next pointer leads to the next attribute of the element, which the DOM does
    // not show as a sibling. Past the last sibling out is emptied and false returned, so a loop
    // advancing one handle in place ends with it empty.
    xmlNodePtr next = (xmlimpl::IsAttribute(m_node) || xmlimpl::IsDocumentNode(m_node)) ? nullptr : m_node->next;
    out.Reset(m_doc, next);  // safe when out is this node: the new node is acquired first
    return out.IsNode();
}

bool XMLNode::GetChildNodeByIdx(int index, XMLNode& out) const
{
    if (m_node == nullptr || index < 0) return false;
    xmlNodePtr child = m_doc->ChildAt(m_node, index);
    if (child == nullptr) return false;
    out.Reset(m_doc, child);
    return true;
}

bool XMLNode::GetChildNodes(XMLNodeArray& out) const
{
    out.RemoveAll();
    if (m_node == nullptr) return false;
    for (xmlNodePtr c = xmlimpl::FirstChild(m_node); c; c = c->next) out.Add(XMLNode(m_doc, c));
    return true;
}

// The bare pointer is not counted. It stays usable only while handles or the tree keep the node
// alive.
_xmlNode* XMLNode::GetChildNodes() const { return xmlimpl::FirstChild(m_node); }

bool XMLNode::GetChildNodes(const wchar_t* name, XMLNodeArray& out) const
{
    out.RemoveAll();
    if (m_node == nullptr) return false;
    // A null name matches nothing but still succeeds, leaving the array empty.
    if (name == nullptr) return true;
    std::string qname = ToUtf8(name);
    for (xmlNodePtr c = xmlimpl::FirstChild(m_node); c; c = c->next)
        if (xmlimpl::NameEquals(c, qname)) out.Add(XMLNode(m_doc, c));
    return true;
}

bool XMLNode::GetChildNames(CStringArray& out) const
{
    out.RemoveAll();
    if (m_node == nullptr) return false;
    for (xmlNodePtr c = xmlimpl::FirstChild(m_node); c; c = c->next)
        out.Add(CString(xmlimpl::Wide(xmlimpl::NodeName(c))));
    return true;
}

// --- queries -----------------------------------------------------------------------------------------

bool XMLNode::GetChildNode(const wchar_t* xpath, XMLNode& out) const
{
    return GetChildNode(xpath, XPathVariables(), out);
}

bool XMLNode::GetChildNode(const wchar_t* xpath, const XPathVariables& variables, XMLNode& out) const
{
    if (m_node == nullptr) return false;
    std::vector<xmlNodePtr> found;
    // Asks for the first match only. A failed expression and an expression without matches both
    // give false and leave out unchanged.
    if (!m_doc->Select(m_node, xpath, &variables, found, true) || found.empty()) return false;
    out.Reset(m_doc, found.front());
    return true;
}

bool XMLNode::SelectChildNodes(const wchar_t* xpath, XMLNodeArray& out) const
{
    return SelectChildNodes(xpath, XPathVariables(), out);
}

bool XMLNode::SelectChildNodes(const wchar_t* xpath, const XPathVariables& variables, XMLNodeArray& out) const
{
    out.RemoveAll();
    if (m_node == nullptr) return false;
    std::vector<xmlNodePtr> found;
    // Here the two outcomes can be told apart: a failed expression gives false, while no match
    // gives true with an empty array.
    if (!m_doc->Select(m_node, xpath, &variables, found, false)) return false;
    for (xmlNodePtr n : found) out.Add(XMLNode(m_doc, n));
    return true;
}

// --- properties ----------------------------------------------------------------------------------------

bool XMLNode::GetProperty(const wchar_t* name, VARIANT* out) const
{
    CString text;
    if (out == nullptr || !GetProperty(name, text)) return false;
    *out = VARIANT::FromString(text);
    return true;
}

bool XMLNode::GetProperty(const wchar_t* name, CString& out) const
{
    // Emptied before the checks, so a missing attribute leaves no text from an earlier call.
    out.Empty();
    if (name == nullptr) return false;
    xmlAttrPtr attr = FindAttribute(m_node, name);
    if (attr == nullptr) return false;
    AttributeText(attr, out.str());
    return true;
}

bool XMLNode::GetProperty(const wchar_t* name, CComBSTR& out) const
{
    out.Empty();
    CString text;
    if (!GetProperty(name, text)) return false;
    out = text.GetString();
    return true;
}

// A missing attribute and text that does not convert both give false with out set to 0.
bool XMLNode::GetProperty(const wchar_t* name, int& out) const
{
    out = 0;
    CString text;
    int32_t value = 0;
    if (!GetProperty(name, text) || !VarI4FromStr(text, value)) return false;
    out = value;
    return true;
}

bool XMLNode::GetProperty(const wchar_t* name, short& out) const
{
    out = 0;
    CString text;
    int16_t value = 0;
    if (!GetProperty(name, text) || !VarI2FromStr(text, value)) return false;
    out = value;
    return true;
}

// Unlike the int and short overloads, failure leaves out untouched, so a value the caller put
// there beforehand survives.
bool XMLNode::GetProperty(const wchar_t* name, long& out) const
{
    CString text;
    int32_t value = 0;
    if (!GetProperty(name, text) || !VarI4FromStr(text, value)) return false;
    out = value;
    return true;
}

bool XMLNode::GetProperty(const wchar_t* name, double& out) const
{
    out = 0;
    CString text;
    if (!GetProperty(name, text)) return false;
    // Once the attribute exists the call succeeds whatever its text; ParseDecimalPrefix alone
    // decides the number.
    out = ParseDecimalPrefix(text);
    return true;
}

bool XMLNode::GetProperty(const wchar_t* name, bool& out) const
{
    out = false;
    CString text;
    if (!GetProperty(name, text)) return false;
    bool value = false;
    // Text that VarBoolFromStr rejects is true only if it reads "true" in any case. Any other such
    // text gives false in out, but the call still returns true because the attribute is present.
    out = VarBoolFromStr(text, value) ? value : text.CompareNoCase(L"true") == 0;
    return true;
}

// Stricter than GetProperty for bool: only "true", in any case, counts, so "1" gives false. A
// missing attribute leaves out untouched.
bool XMLNode::GetStrBoolProperty(const wchar_t* name, bool& out) const
{
    CString text;
    if (!GetProperty(name, text)) return false;
    out = text.CompareNoCase(L"true") == 0;
    return true;
}

bool XMLNode::SetProperty(const wchar_t* name, const VARIANT& value)
{
    CString text = value.ToText();
    return SetProperty(name, text.GetString());
}

bool XMLNode::SetProperty(const wchar_t* name, const wchar_t* value)
{
    if (!SetAttribute(m_node, name, value)) return false;
    // SetAttribute writes through libxml2 and not through Document, so the change has to be
    // counted here, and only once it has succeeded.
    m_doc->Touch();
    return true;
}

bool XMLNode::SetProperty(const wchar_t* name, wchar_t* value) { return SetProperty(name, const_cast<const wchar_t*>(value)); }

bool XMLNode::SetProperty(const wchar_t* name, int value) { return SetProperty(name, FormatInt(value).GetString()); }

// long is written in full: on platforms where it is wider than 32 bits no digit is dropped.
bool XMLNode::SetProperty(const wchar_t* name, long value) { return SetProperty(name, FormatInt(value).GetString()); }

bool XMLNode::SetProperty(const wchar_t* name, double value)
{
    CString text = FormatFixed(value, 12);
    // FormatFixed may yield no text for a value. Stopping here leaves the existing attribute as it
    // is instead of overwriting it with an empty string.
    if (text.IsEmpty()) return false;
    return SetProperty(name, text.GetString());
}

bool XMLNode::SetProperty(const wchar_t* name, bool value) { return SetStrBoolProperty(name, value); }

bool XMLNode::SetStrBoolProperty(const wchar_t* name, bool value)
{
    return SetProperty(name, value ? L"true" : L"false");
}

bool XMLNode::RemoveProperty(const wchar_t* name)
{
    if (!IsElement(m_node) || name == nullptr) return false;
    xmlAttrPtr attr = FindAttribute(m_node, name);
    // An absent attribute already meets the request and counts as success. False is kept for a
    // handle that is not an element and for a null name.
    if (attr == nullptr) return true;
    // Detaching keeps a handle that designates the attribute valid.
    m_doc->Detach(reinterpret_cast<xmlNodePtr>(attr));
    return true;
}

// Names come in list order with their prefixes. Namespace declarations are not among them, because
// libxml2 keeps those in the element's nsDef list and not in properties.
bool XMLNode::GetProperties(CStringArray& out) const
{
    out.RemoveAll();
    if (!IsElement(m_node)) return false;
    for (xmlAttrPtr a = m_node->properties; a; a = a->next)
        out.Add(CString(xmlimpl::Wide(xmlimpl::NodeName(reinterpret_cast<xmlNodePtr>(a)))));
    return true;
}

// --- name, text, value, serialization ----------------------------------------------------------------

bool XMLNode::GetNodeName(CString& out) const
{
    if (m_node == nullptr) return false;
    // For an unprefixed element the local name is the whole name, so it can be converted straight
    // into out's own buffer. Prefixed elements and other node kinds need NodeName to build the
    // text.
    if (m_node->type == XML_ELEMENT_NODE && (m_node->ns == nullptr || m_node->ns->prefix == nullptr)) {
        xmlimpl::AssignWide(m_node->name, out.str());
    } else {
        out = CString(xmlimpl::Wide(xmlimpl::NodeName(m_node)));
    }
    return true;
}

bool XMLNode::HasName(const wchar_t* name) const
{
    if (m_node == nullptr || name == nullptr) return false;
    // This shortcut gives the same answer as comparing GetNodeName's result, but without a
    // conversion. A prefixed element must take the long way: p:item compared with L"item" is false
    // because its own name includes the prefix.
    if (m_node->type == XML_ELEMENT_NODE && (m_node->ns == nullptr || m_node->ns->prefix == nullptr) &&
        IsPlainAsciiName(name)) {
        return SameAsciiName(m_node->name, name);
    }
    CString own;
    return GetNodeName(own) && own == name;
}

bool XMLNode::GetNodeName(CComBSTR& out) const
{
    CString name;
    if (!GetNodeName(name)) return false;
    out = name.GetString();
    return true;
}

bool XMLNode::GetNodeText(CString& out) const
{
    if (m_node == nullptr) return false;
    GetTextOf(m_node, out);
    return true;
}

// Takes a bare node, so it also serves pointers from GetChildNodes or GetChildrenByProperty
// without making a handle. A null node leaves out unchanged.
void XMLNode::GetTextOf(_xmlNode* node, CString& out)
{
    if (node == nullptr) return;
    // An element holding one text is the common case, and needs no copy from libxml2.
    const xmlNodePtr only = node->type == XML_ELEMENT_NODE ? node->children : nullptr;
    if (only != nullptr && only->next == nullptr &&
        (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE)) {
        xmlimpl::AssignWide(only->content, out.str());
        return;
    }
    // Joins the text of all descendants in document order: <a>x<b>y</b></a> gives "xy".
    XmlString content(xmlNodeGetContent(node));
    xmlimpl::AssignWide(content.get(), out.str());
}

// Appends to out without clearing it, one pair of attribute value and element for each matching
// child. Children lacking the attribute are skipped, while an empty value is kept. The node
// pointers are not counted, so the caller must keep the tree from changing under them.
void XMLNode::GetChildrenByProperty(const wchar_t* name, const wchar_t* attribute,
                                    std::vector<std::pair<std::wstring, _xmlNode*>>& out) const
{
    if (m_node == nullptr || name == nullptr || attribute == nullptr) return;
    if (xmlimpl::IsAttribute(m_node)) return;
    // HasName's two ways: an ASCII name without prefix against unprefixed elements as they
    // stand, any other against the qualified name.
    const bool plain = IsPlainAsciiName(name);
    const std::string qualified = plain ? std::string() : ToUtf8(name);
    // The attribute's name is looked at once, not for every child.
    const bool plainAttribute = IsPlainAsciiName(attribute);
    const std::string qualifiedAttribute = plainAttribute ? std::string() : ToUtf8(attribute);
    for (xmlNodePtr child = xmlimpl::FirstChild(m_node); child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        const bool unprefixed = child->ns == nullptr || child->ns->prefix == nullptr;
        const bool named =
            plain ? unprefixed && SameAsciiName(child->name, name) : xmlimpl::NameEquals(child, qualified);
        if (!named) continue;
        xmlAttrPtr attr =
            plainAttribute ? FindPlainAttribute(child, attribute) : FindAttribute(child, qualifiedAttribute);
        if (attr == nullptr) continue;
        // The entry is added first so that the value is written directly into its string, which
        // saves a temporary and a copy.
        out.emplace_back(std::wstring(), child);
        AttributeText(attr, out.back().first);
    }
}

bool XMLNode::GetNodeText(CComBSTR& out) const
{
    CString text;
    if (!GetNodeText(text)) return false;
    out = text.GetString();
    return true;
}

bool XMLNode::SetNodeTextImpl(const wchar_t* text)
{
    // Null text is refused before any child is detached, so a failed call of this kind keeps the
    // old content. Empty text is different: it removes the children and adds none.
    if (m_node == nullptr || text == nullptr || xmlimpl::IsDocumentNode(m_node)) return false;
    // Elements and fragments have their children replaced. The loop takes the first child each
    // time and relies on Detach unlinking it, which is what makes it end. Other nodes hold their
    // text as a value.
    if (CanHaveChildren(m_node)) {
        // Old children are detached, not freed: handles to them stay valid.
        while (xmlNodePtr child = m_node->children) m_doc->Detach(child);
        return SetText(*m_doc, m_node, text);
    }
    return SetNodeValueImpl(text);
}

bool XMLNode::SetNodeText(const CString& text)
{
    if (m_node == nullptr) return false;
    SetNodeTextImpl(text.GetString());
    return true;
}

bool XMLNode::SetNodeText(wchar_t* text) { return SetNodeTextImpl(text); }

bool XMLNode::GetNodeValue(CString& out) const
{
    // Elements, documents and fragments have no value in the DOM; their text is read through
    // GetNodeText.
    if (m_node == nullptr || IsElement(m_node) || xmlimpl::IsDocumentNode(m_node) ||
        m_node->type == XML_DOCUMENT_FRAG_NODE)
        return false;
    XmlString content(xmlNodeGetContent(m_node));
    out = CString(xmlimpl::Wide(content.get()));
    return true;
}

bool XMLNode::GetNodeValue(CComBSTR& out) const
{
    out.Empty();
    CString value;
    if (!GetNodeValue(value)) return false;
    out = value.GetString();
    return true;
}

bool XMLNode::SetNodeValueImpl(const wchar_t* value)
{
    if (m_node == nullptr || value == nullptr) return false;
    switch (m_node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: {
        std::string utf8 = ToUtf8(value);
        xmlNodeSetContentLen(m_node, BAD_CAST utf8.data(), static_cast<int>(utf8.size()));
        break;
    }
    case XML_ATTRIBUTE_NODE: {
        xmlNodePtr owner = m_node->parent;
        if (owner) {
            xmlAttrPtr attr = reinterpret_cast<xmlAttrPtr>(m_node);
            // The attribute's own name and namespace are passed back, so libxml2 finds this same
            // attribute and replaces its value in place. m_node therefore stays valid.
            if (xmlSetNsProp(owner, attr->ns, attr->name, BAD_CAST ToUtf8(value).c_str()) == nullptr) return false;
        } else {
            // A detached attribute: its children are never shown, so replacing them is safe.
            xmlFreeNodeList(m_node->children);
            // The pointers are cleared before the new text is allocated, so if that fails the
            // attribute is left empty and does not point at freed nodes.
            m_node->children = m_node->last = nullptr;
            std::string utf8 = ToUtf8(value);
            xmlNodePtr t = xmlNewDocTextLen(m_node->doc, BAD_CAST utf8.data(), static_cast<int>(utf8.size()));
            if (t == nullptr) return false;
            // With no element to go through, the links are made by hand: the text needs its
            // parent, and the attribute needs both children and last, which are the same node
            // here.
            t->parent = m_node;
            m_node->children = m_node->last = t;
        }
        break;
    }
    default: return false;
    }
    m_doc->Touch();
    return true;
}

bool XMLNode::SetNodeValue(const CString& value) { return SetNodeValueImpl(value.GetString()); }
bool XMLNode::SetNodeValue(wchar_t* value) { return SetNodeValueImpl(value); }

bool XMLNode::GetXml(CComBSTR& out) const
{
    out.Empty();
    if (m_node == nullptr) return false;
    std::string text = m_doc->Serialize(m_node);
    // Attach hands the new string over to out, which frees it later. A null string means the
    // allocation failed and is reported as false.
    out.Attach(SysAllocStringFromUtf8(text.data(), text.size()));
    return out.m_str != nullptr;
}

// --- editing -------------------------------------------------------------------------------------------

XMLNode XMLNode::AddNode(const wchar_t* name, const wchar_t* text, const wchar_t* attr1, const wchar_t* value1,
                         const wchar_t* attr2, const wchar_t* value2, const wchar_t* attr3, const wchar_t* value3)
{
    if (!CanHaveChildren(m_node)) return XMLNode();
    xmlNodePtr element = NewElement(*m_doc, m_node, name);
    if (element == nullptr) return XMLNode();
    if (!MayInsert(m_node, element)) {
        // No handle designates the element yet, so no release would ever free it and it is
        // discarded explicitly. This is reached when a document that already has a root element is
        // asked for a second one.
        m_doc->Discard(element);
        return XMLNode();
    }
    // Linking comes before the attributes because SetProperty looks up prefixes from the element
    // upwards. A prefix declared on an ancestor can only be found once the element is in the tree.
    m_doc->LinkLast(m_node, element);
    XMLNode added(m_doc, element);
    if (!SetText(*m_doc, element, text)) return XMLNode();
    const wchar_t* pairs[3][2] = {{attr1, value1}, {attr2, value2}, {attr3, value3}};
    for (auto& pair : pairs) {
        // A pair with a null name or null value is skipped, so unused argument pairs can be passed
        // as null.
        if (pair[0] && pair[1] && !added.SetProperty(pair[0], pair[1])) return XMLNode();
    }
    return added;
}

XMLNode XMLNode::AddNodeBefore(const wchar_t* name, const wchar_t* text, const wchar_t* attr1, const wchar_t* value1,
                               const wchar_t* attr2, const wchar_t* value2)
{
    // The new element becomes a sibling, so this node needs a parent. That parent is also where
    // the new name's prefix is resolved and the insertion rules are checked.
    if (m_node == nullptr || xmlimpl::IsAttribute(m_node) || m_node->parent == nullptr) return XMLNode();
    xmlNodePtr element = NewElement(*m_doc, m_node->parent, name);
    if (element == nullptr) return XMLNode();
    XMLNode added(m_doc, element);
    // The element is filled while still detached and linked only at the end, so a failure at any
    // step leaves the visible tree as it was.
    bool ok = MayInsert(m_node->parent, element) && SetText(*m_doc, element, text);
    const wchar_t* pairs[2][2] = {{attr1, value1}, {attr2, value2}};
    for (auto& pair : pairs)
        if (ok && pair[0] && pair[1]) ok = added.SetProperty(pair[0], pair[1]);
    if (!ok) return XMLNode();  // the detached element goes with its last handle
    m_doc->LinkBefore(m_node, element);
    return added;
}

XMLNode XMLNode::GetOrAddNode(const wchar_t* name)
{
    if (m_node == nullptr || name == nullptr) return XMLNode();
    std::vector<xmlNodePtr> found;
    // The name is first evaluated as an XPath expression and, without a match, used as the new
    // element's name. "a/b" can therefore find an existing node but not create one: AddNode
    // rejects it as a qualified name and returns an empty handle.
    if (!m_doc->Select(m_node, name, nullptr, found, true)) return XMLNode();
    if (!found.empty()) return XMLNode(m_doc, found.front());
    return AddNode(name);
}

XMLNode XMLNode::AppendChild(const XMLNode& child)
{
    if (m_node == nullptr || child.m_node == nullptr || !MayInsert(m_node, child.m_node)) return XMLNode();
    XMLNode keep(child);  // child may be an element of this node's own list
    // A child that already has a place is moved, not copied: LinkLast takes it out of there first.
    m_doc->LinkLast(m_node, keep.m_node);
    return keep;
}

XMLNode XMLNode::InsertChild(XMLNode& child, int index)
{
    if (m_node == nullptr || child.m_node == nullptr) return XMLNode();
    // The index is resolved before child leaves its old place. With children A, B, C, inserting A
    // at 2 picks C as reference and gives B, A, C. A negative index, or one for which there is no
    // child, appends.
    xmlNodePtr ref = index < 0 ? nullptr : m_doc->ChildAt(m_node, index);
    if (ref == nullptr) {
        XMLNode appended = AppendChild(child);
        if (appended.IsNode()) child = appended;
        return appended;
    }
    if (!MayInsert(m_node, child.m_node)) return XMLNode();
    XMLNode keep(child);
    // When the reference is the child itself it is already in position, and unlinking it would
    // take away the very node it is to be placed before.
    if (ref != keep.m_node) m_doc->LinkBefore(ref, keep.m_node);
    child = keep;
    return keep;
}

XMLNode XMLNode::CloneNode(bool deep) const
{
    if (m_node == nullptr || xmlimpl::IsDocumentNode(m_node)) return XMLNode();
    // In libxml2's copy modes, 1 copies the whole subtree, while 2 copies attributes and
    // namespaces but no children. A shallow clone thus keeps its attributes.
    xmlNodePtr copy = xmlDocCopyNode(m_node, m_node->doc, deep ? 1 : 2);
    if (copy == nullptr) return XMLNode();
    // The copy has no parent, so it is tracked as an orphan: it is freed after its last handle
    // goes unless it has been linked by then.
    m_doc->AdoptNew(copy);
    return XMLNode(m_doc, copy);
}

XMLNode XMLNode::ImportNode(XMLNode& source, bool deep)
{
    if (m_node == nullptr || m_node->doc == nullptr || source.m_node == nullptr) return XMLNode();
    xmlNodePtr from = source.m_node;
    // Copying a subtree into itself would meet its own copy on the way: copy from a snapshot.
    std::unique_ptr<xmlNode, void (*)(xmlNodePtr)> snapshot(nullptr, xmlFreeNode);
    if (deep && IsInSubtree(m_node, from) && from->type == XML_ELEMENT_NODE) {
        snapshot.reset(xmlDocCopyNode(from, nullptr, 1));
        if (snapshot == nullptr) return XMLNode();
        from = snapshot.get();
    }
    bool hasAttributeList = false;
    xmlNsPtr defaultInScope = xmlimpl::IsDocumentNode(m_node) ? nullptr : xmlSearchNs(m_node->doc, m_node, nullptr);
    xmlNodePtr top = AppendShallowCopy(*m_doc, m_node, false, from, hasAttributeList, defaultInScope);
    if (top == nullptr) return XMLNode();
    XMLNode result(m_doc, top);
    if (!hasAttributeList) return XMLNode();
    if (!deep) return result;

    // Depth first without recursion: trees built in memory have no depth limit.
    struct Frame {
        xmlNodePtr source;
        xmlNodePtr copy;
        xmlNodePtr next;
        bool sawElement;
        xmlNsPtr defaultInScope;
    };
    std::vector<Frame> stack{{from, top, from->children, false, defaultInScope}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == nullptr) {
            if (!frame.sawElement) {
                // Text for an element without element children, as setting the text would:
                // whatever was appended for other children is replaced.
                while (xmlNodePtr child = frame.copy->children) m_doc->Detach(child);
                CString text;
                GetTextOf(frame.source, text);
                SetText(*m_doc, frame.copy, text.GetString());
            }
            stack.pop_back();
            continue;
        }
        xmlNodePtr child = frame.next;
        frame.next = child->next;
        if (child->type == XML_ELEMENT_NODE) frame.sawElement = true;
        xmlNsPtr childDefault = frame.defaultInScope;
        xmlNodePtr copy = AppendShallowCopy(*m_doc, frame.copy, true, child, hasAttributeList, childDefault);
        if (copy && hasAttributeList) stack.push_back({child, copy, child->children, false, childDefault});
    }
    return result;
}

bool XMLNode::RemoveThisNode(bool release)
{
    if (m_node == nullptr || xmlimpl::IsAttribute(m_node) || m_node->parent == nullptr) return false;
    // This handle still counts itself during the detach, so m_node survives it. With release false
    // the caller goes on holding the detached subtree and can insert it elsewhere.
    m_doc->Detach(m_node);
    if (release) Reset(nullptr, nullptr);
    return true;
}

bool XMLNode::RemoveChildNode(const wchar_t* xpath)
{
    XMLNode found;
    // Finding nothing to remove counts as success. Only the first match is removed, so clearing
    // several takes repeated calls.
    if (!GetChildNode(xpath, found)) return true;
    return found.RemoveThisNode(true);
}

// --- arrays --------------------------------------------------------------------------------------------

bool XMLNodeArray::GetNodeNames(CStringArray& out) const
{
    out.RemoveAll();
    // Sizing the array first lets each name be written into its own slot, so name i belongs to
    // node i. An empty handle in the array stops the loop with false, and the names after it are
    // not filled in.
    out.SetSize(GetSize());
    for (int i = 0; i < GetSize(); ++i) {
        if (!GetAt(i).GetNodeName(out.ElementAt(i))) return false;
    }
    return true;
}

}  // namespace partfam
