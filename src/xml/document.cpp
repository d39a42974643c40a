#include "xml/document.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/xmlsave.h>
#include <libxml/encoding.h>
#include <libxml/xmlIO.h>
#include <libxml/xpathInternals.h>

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace partfam {
namespace xmlimpl {

namespace {

const xmlChar kMsPrefix[] = "ms";
const xmlChar kMsNamespace[] = "urn:schemas-microsoft-com:xslt";
constexpr size_t kCompiledCacheSize = 256;

// No network, no entity substitution, the wide text's own encoding. COMPACT keeps short texts
// inside their nodes. Not NOBLANKS, which would drop every blank libxml2 guesses ignorable:
// SkipLayoutBlank decides instead.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

// Documents made here, so that a raw libxml2 pointer handed back to us can be told from a
// foreign one. Different documents may live on different threads.
std::mutex g_registryMutex;
std::unordered_map<xmlDocPtr, DocInfo*> g_registry;

void InitLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// Diagnostics of the parser and of XPath are dropped: failures are reported as results.
void IgnoreStructured(void*, xmlErrorPtr) {}
void IgnoreGeneric(void*, const char*, ...) {}

// A few libxml2 messages (unknown XPath functions, some encoding problems) go straight to the
// thread's generic error handler. Silence it for the length of a call and put back whatever
// the host had installed.
class QuietGenericErrors {
public:
    QuietGenericErrors() : m_handler(xmlGenericError), m_context(xmlGenericErrorContext)
    {
        xmlSetGenericErrorFunc(nullptr, IgnoreGeneric);
    }
    ~QuietGenericErrors() { xmlSetGenericErrorFunc(m_context, m_handler); }
    QuietGenericErrors(const QuietGenericErrors&) = delete;
    QuietGenericErrors& operator=(const QuietGenericErrors&) = delete;

private:
    xmlGenericErrorFunc m_handler;
    void* m_context;
};

struct ParseState {
    bool sawDoctype = false;
};

// Called when "<!DOCTYPE" has been read, before any internal subset: stop right there, so no
// entity is declared, expanded or fetched.
void RefuseDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    if (auto* state = static_cast<ParseState*>(ctxt->_private)) state->sawDoctype = true;
    xmlStopParser(ctxt);
}

// libxml2 offers as ignorable the blanks that come right before markup in an element with no
// text before them; it decides before it has read the next node. Not creating them spares
// most of the nodes AdoptParsedTree would free again, but a blank after a CDATA section or
// before one is character data and is kept as text; AdoptParsedTree judges whatever is kept.
void SkipLayoutBlank(void* ctx, const xmlChar* blank, int length)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    // The input stands after the blank. Whatever cannot be told is kept.
    const xmlChar* next = ctxt->input ? ctxt->input->cur : nullptr;
    const xmlNodePtr last = ctxt->node ? ctxt->node->last : nullptr;
    const bool beforeMarkup = next && next[0] == '<' && xmlStrncmp(next, BAD_CAST "<![CDATA[", 9) != 0;
    const bool afterCharacterData = last && (last->type == XML_TEXT_NODE || last->type == XML_CDATA_SECTION_NODE);
    if (beforeMarkup && !afterCharacterData) return;
    xmlSAX2Characters(ctx, blank, length);
}

void StringCompare(xmlXPathParserContextPtr ctxt, int nargs)
{
    if (nargs < 2 || nargs > 4) {
        xmlXPathErr(ctxt, XPATH_INVALID_ARITY);
        return;
    }
    try {
        XmlString options, language;
        if (nargs == 4) options.reset(xmlXPathPopString(ctxt));
        if (nargs >= 3) language.reset(xmlXPathPopString(ctxt));
        XmlString b(xmlXPathPopString(ctxt));
        XmlString a(xmlXPathPopString(ctxt));
        bool ignoreCase = options && std::strchr(reinterpret_cast<const char*>(options.get()), 'i') != nullptr;
        std::wstring wa = Wide(a.get()), wb = Wide(b.get());
        int result;
        if (ignoreCase) {
            result = CString(wa.c_str()).CompareNoCase(wb.c_str());
        } else {
            result = wa.compare(wb);
        }
        valuePush(ctxt, xmlXPathNewFloat(result < 0 ? -1.0 : result > 0 ? 1.0 : 0.0));
    } catch (...) {
        xmlXPathErr(ctxt, XPATH_MEMORY_ERROR);
    }
}

bool IsBlank(const xmlChar* text)
{
    if (text == nullptr) return true;
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
    return true;
}

// xml:space on an element: 1 preserve, 0 default, -1 not given.
int SpaceAttribute(xmlNodePtr element)
{
    for (xmlAttrPtr a = element->properties; a; a = a->next) {
        if (a->ns && a->ns->href && xmlStrEqual(a->ns->href, XML_XML_NAMESPACE) &&
            xmlStrEqual(a->name, BAD_CAST "space")) {
            XmlString value(xmlNodeListGetString(element->doc, a->children, 1));
            if (value && xmlStrEqual(value.get(), BAD_CAST "preserve")) return 1;
            if (value && xmlStrEqual(value.get(), BAD_CAST "default")) return 0;
        }
    }
    return -1;
}

bool IsCharacterData(xmlNodePtr node)
{
    return node && (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE);
}

// Points the node, and for an element its attributes and namespace declarations, at doc.
void SetNodeDocument(xmlNodePtr node, xmlDocPtr doc)
{
    node->doc = doc;
    if (node->type != XML_ELEMENT_NODE) return;
    for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next) ns->context = doc;
    for (xmlAttrPtr a = node->properties; a; a = a->next) {
        a->doc = doc;
        for (xmlNodePtr value = a->children; value; value = value->next) value->doc = doc;
    }
}

// Points every node of the subtree at doc.
void SetTreeDocument(xmlNodePtr top, xmlDocPtr doc)
{
    xmlNodePtr n = top;
    while (n) {
        SetNodeDocument(n, doc);
        // The children of an entity reference belong to the entity's declaration.
        if (n->children && n->type != XML_ENTITY_REF_NODE) {
            n = n->children;
            continue;
        }
        while (n != top && n->next == nullptr) n = n->parent;
        n = n == top ? nullptr : n->next;
    }
}

// Takes a freshly parsed tree into doc, which holds it now: points every node at doc and drops
// whitespace-only text that is layout, in one walk. Between elements (or comments, processing
// instructions) such text is not part of the document, unless preserved; next to text or CDATA
// it is part of that character data and stays.
void AdoptParsedTree(xmlDocPtr doc)
{
    struct Frame {
        xmlNodePtr node;
        bool preserve;
    };
    std::vector<Frame> stack;
    for (xmlNodePtr top = doc->children; top; top = top->next) {
        SetNodeDocument(top, doc);
        if (top->type == XML_ELEMENT_NODE) stack.push_back({top, false});
    }
    while (!stack.empty()) {
        Frame frame = stack.back();
        stack.pop_back();
        int space = SpaceAttribute(frame.node);
        bool preserve = space == 1 || (space == -1 && frame.preserve);
        // Each blank is judged by its neighbours as parsed.
        bool afterCharacterData = false;
        xmlNodePtr child = frame.node->children;
        while (child) {
            xmlNodePtr next = child->next;
            // First: a blank is freed with the dictionary of the document it points at.
            SetNodeDocument(child, doc);
            const bool characterData = IsCharacterData(child);
            if (child->type == XML_TEXT_NODE && !preserve && !afterCharacterData && !IsCharacterData(next) &&
                IsBlank(child->content)) {
                xmlUnlinkNode(child);
                xmlFreeNode(child);
            } else if (child->type == XML_ELEMENT_NODE) {
                stack.push_back({child, preserve});
            }
            afterCharacterData = characterData;
            child = next;
        }
    }
}

// Swaps what two documents hold (trees, dictionaries, ids, settings) but not the structs
// themselves nor their private data: whoever designates either xmlDoc keeps designating it.
// The nodes below the top level still point at the struct they came from: the caller points
// each tree at its new document. Documents made here never hold a DTD.
void ExchangeContent(xmlDocPtr a, xmlDocPtr b)
{
    void* privateA = a->_private;
    void* privateB = b->_private;
    std::swap(*a, *b);
    a->_private = privateA;
    b->_private = privateB;
    for (xmlDocPtr doc : {a, b}) {
        doc->doc = doc;
        if (doc->oldNs) doc->oldNs->context = doc;
        for (xmlNodePtr top = doc->children; top; top = top->next) top->parent = reinterpret_cast<xmlNodePtr>(doc);
    }
}

// The data of the declaration that opens the text ("version='1.0' encoding='UTF-16'"), or
// nothing when the text has none.
bool DeclarationData(const std::string& utf8, std::string& data)
{
    size_t start = 0;
    if (utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    if (utf8.compare(start, 5, "<?xml") != 0 || utf8.size() <= start + 5) return false;
    char after = utf8[start + 5];
    if (after != ' ' && after != '\t' && after != '\n' && after != '\r') return false;
    size_t end = utf8.find("?>", start + 5);
    if (end == std::string::npos) return false;
    size_t first = utf8.find_first_not_of(" \t\r\n", start + 5);
    size_t last = utf8.find_last_not_of(" \t\r\n", end - 1);
    data = (first == std::string::npos || first > last) ? std::string() : utf8.substr(first, last - first + 1);
    return true;
}

void SetUtf8Encoding(xmlDocPtr doc)
{
    // With an encoding named, attribute values are written as UTF-8 rather than as
    // character references.
    if (doc->encoding) xmlFree(const_cast<xmlChar*>(doc->encoding));
    doc->encoding = xmlStrdup(BAD_CAST "UTF-8");
}

void AppendSerialized(std::string& out, xmlDocPtr doc, xmlNodePtr node)
{
    xmlOutputBufferPtr buffer = xmlAllocOutputBuffer(nullptr);
    if (buffer == nullptr) return;
    xmlNodeDumpOutput(buffer, doc, node, 0, 0, "UTF-8");
    xmlOutputBufferFlush(buffer);
    const xmlChar* content = xmlOutputBufferGetContent(buffer);
    size_t size = xmlOutputBufferGetSize(buffer);
    if (content && size) {
        const char* text = reinterpret_cast<const char*>(content);
        // An attribute is written with the blank that separates it inside a start tag.
        if (node->type == XML_ATTRIBUTE_NODE && size && text[0] == ' ') ++text, --size;
        out.append(text, size);
    }
    xmlOutputBufferClose(buffer);
}

bool IsDeclaration(xmlNodePtr node)
{
    return node->type == XML_PI_NODE && node->parent && node->parent->type == XML_DOCUMENT_NODE &&
           xmlStrEqual(node->name, BAD_CAST "xml");
}

// The value of encoding='...' in declaration data; false when it names none.
bool DeclaredEncoding(const std::string& declaration, std::string& encoding)
{
    size_t at = declaration.find("encoding");
    while (at != std::string::npos) {
        size_t p = declaration.find_first_not_of(" \t\r\n", at + 8);
        if (p != std::string::npos && declaration[p] == '=') {
            p = declaration.find_first_not_of(" \t\r\n", p + 1);
            if (p == std::string::npos || (declaration[p] != '\'' && declaration[p] != '"')) return false;
            size_t end = declaration.find(declaration[p], p + 1);
            if (end == std::string::npos) return false;
            encoding = declaration.substr(p + 1, end - p - 1);
            return true;
        }
        at = declaration.find("encoding", at + 8);
    }
    return false;
}

std::string UpperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool IsUtf8Name(const std::string& encoding)
{
    const std::string upper = UpperAscii(encoding);
    return upper == "UTF-8" || upper == "UTF8";
}

enum class Utf16 { No, LittleEndian, BigEndian };

// By the byte order mark, else by how "<" is written; an XML file starts with "<" or a mark.
Utf16 DetectUtf16(const std::string& bytes)
{
    if (bytes.size() < 2) return Utf16::No;
    const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
    if ((b0 == 0xFF && b1 == 0xFE) || (b0 == '<' && b1 == 0)) return Utf16::LittleEndian;
    if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0 && b1 == '<')) return Utf16::BigEndian;
    return Utf16::No;
}

void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Exact: a surrogate pair is one character; an odd byte or a lone surrogate gives false.
bool Utf16ToUtf8(const std::string& bytes, size_t start, bool bigEndian, std::string& out)
{
    out.clear();
    if ((bytes.size() - start) % 2 != 0) return false;
    out.reserve(bytes.size() - start);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    auto unitAt = [&](size_t i) -> uint32_t {
        return bigEndian ? (uint32_t(p[i]) << 8) | p[i + 1] : (uint32_t(p[i + 1]) << 8) | p[i];
    };
    for (size_t i = start; i < bytes.size(); i += 2) {
        uint32_t unit = unitAt(i);
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 3 >= bytes.size()) return false;
            const uint32_t low = unitAt(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        AppendUtf8(out, unit);
    }
    return true;
}

// Where libxml2's output goes: a sink, or a string.
struct Output {
    Document::ByteSink sink = nullptr;
    void* context = nullptr;
    std::string* text = nullptr;
    bool Put(const char* bytes, size_t size) const
    {
        if (sink) return sink(context, bytes, size);
        text->append(bytes, size);
        return true;
    }
};

int WriteToOutput(void* context, const char* bytes, int length)
{
    try {
        return static_cast<const Output*>(context)->Put(bytes, static_cast<size_t>(length)) ? length : -1;
    } catch (...) {
        return -1;
    }
}

// The serialized node, in the named encoding (null: UTF-8 as libxml2 keeps it), to out; false
// when libxml2 does not know the encoding or the output refused a piece. What the encoding
// cannot hold becomes a character reference.
bool WriteEncoded(const Output& out, xmlDocPtr doc, xmlNodePtr node, const char* encoding)
{
    xmlCharEncodingHandlerPtr handler = nullptr;
    if (encoding) {
        handler = xmlFindCharEncodingHandler(encoding);
        if (handler == nullptr) return false;
    }
    // Written through in libxml2's own chunks: the document is never held whole in another form.
    xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(WriteToOutput, nullptr, const_cast<Output*>(&out), handler);
    if (buffer == nullptr) {
        if (handler) xmlCharEncCloseFunc(handler);
        return false;
    }
    xmlNodeDumpOutput(buffer, doc, node, 0, 0, encoding ? encoding : "UTF-8");
    const bool ok = buffer->error == 0;
    return xmlOutputBufferClose(buffer) >= 0 && ok;
}

// The document as Serialize lays it out (the declaration first, a line break between top-level
// nodes), each node encoded by libxml2 into out.
bool WriteDocument(const Output& out, xmlDocPtr doc, const char* name)
{
    // The layout of Serialize: the declaration first, a line break between top-level nodes.
    std::string newline = "\n";
    if (name) {
        newline.clear();
        xmlNodePtr lineBreak = xmlNewDocText(doc, BAD_CAST "\n");
        if (lineBreak == nullptr) return false;
        const bool ok = WriteEncoded(Output{nullptr, nullptr, &newline}, doc, lineBreak, name);
        xmlFreeNode(lineBreak);
        if (!ok) return false;
    }
    for (xmlNodePtr c = doc->children; c; c = c->next) {
        if (!IsDeclaration(c)) continue;
        if (!WriteEncoded(out, doc, c, name) || !out.Put(newline.data(), newline.size())) return false;
        break;
    }
    bool first = true;
    for (xmlNodePtr c = doc->children; c; c = c->next) {
        if (IsDeclaration(c)) continue;
        if (!first && !out.Put(newline.data(), newline.size())) return false;
        if (!WriteEncoded(out, doc, c, name)) return false;
        first = false;
    }
    return true;
}

// Whether bytes in an encoding their declaration names parse as well-formed XML.
bool ReadsBack(const std::string& bytes)
{
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (ctxt == nullptr) return false;
    ctxt->sax->serror = IgnoreStructured;
    ctxt->sax->error = IgnoreGeneric;
    ctxt->sax->warning = IgnoreGeneric;
    xmlDocPtr parsed = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                         kParseOptions & ~XML_PARSE_IGNORE_ENC);
    const bool ok = parsed && ctxt->wellFormed && ctxt->nsWellFormed;
    if (parsed) xmlFreeDoc(parsed);
    xmlFreeParserCtxt(ctxt);
    return ok;
}

}  // namespace

// --- node helpers ----------------------------------------------------------------------------------

bool IsAttribute(xmlNodePtr node)
{
    return node && node->type == XML_ATTRIBUTE_NODE;
}

bool IsDocumentNode(xmlNodePtr node)
{
    return node && (node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE);
}

xmlNodePtr FirstChild(xmlNodePtr node)
{
    return (node == nullptr || IsAttribute(node)) ? nullptr : node->children;
}
xmlNodePtr LastChild(xmlNodePtr node)
{
    return (node == nullptr || IsAttribute(node)) ? nullptr : node->last;
}

std::string NodeName(xmlNodePtr node)
{
    if (node == nullptr) return std::string();
    switch (node->type) {
        case XML_TEXT_NODE:
            return "#text";
        case XML_CDATA_SECTION_NODE:
            return "#cdata-section";
        case XML_COMMENT_NODE:
            return "#comment";
        case XML_DOCUMENT_NODE:
        case XML_HTML_DOCUMENT_NODE:
            return "#document";
        case XML_DOCUMENT_FRAG_NODE:
            return "#document-fragment";
        default:
            break;
    }
    std::string name;
    if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns && node->ns->prefix) {
        name = reinterpret_cast<const char*>(node->ns->prefix);
        name += ':';
    }
    if (node->name) name += reinterpret_cast<const char*>(node->name);
    return name;
}

bool NameEquals(xmlNodePtr node, const std::string& qname)
{
    if (node->type != XML_ELEMENT_NODE && node->type != XML_ATTRIBUTE_NODE && node->type != XML_PI_NODE)
        return NodeName(node) == qname;
    const char* local = reinterpret_cast<const char*>(node->name);
    if (local == nullptr) return false;
    if (node->type != XML_PI_NODE && node->ns && node->ns->prefix) {
        const char* prefix = reinterpret_cast<const char*>(node->ns->prefix);
        size_t p = std::strlen(prefix);
        return qname.size() > p && qname.compare(0, p, prefix) == 0 && qname[p] == ':' &&
               qname.compare(p + 1, std::string::npos, local) == 0;
    }
    return qname == local;
}

xmlNodePtr RootElement(xmlDocPtr doc)
{
    if (doc == nullptr) return nullptr;
    for (xmlNodePtr n = doc->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE) return n;
    return nullptr;
}

std::wstring Wide(const xmlChar* text)
{
    if (text == nullptr) return std::wstring();
    return FromUtf8(reinterpret_cast<const char*>(text), std::strlen(reinterpret_cast<const char*>(text)));
}

std::wstring Wide(const std::string& text)
{
    return FromUtf8(text.data(), text.size());
}

void AssignWide(const xmlChar* text, std::wstring& out)
{
    if (text == nullptr) {
        out.clear();
        return;
    }
    const char* bytes = reinterpret_cast<const char*>(text);
    const size_t count = std::strlen(bytes);
    // Never more wide characters than bytes. Short texts, most ids and values, are decoded on
    // the stack, so that the string is written once.
    wchar_t buffer[64];
    if (count <= 64) {
        out.assign(buffer, DecodeUtf8(bytes, count, buffer));
        return;
    }
    out.resize(count);
    out.resize(DecodeUtf8(bytes, count, &out[0]));
}

// --- documents -------------------------------------------------------------------------------------

std::shared_ptr<Document> Document::Create()
{
    InitLibrary();
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    if (doc == nullptr) return nullptr;
    SetUtf8Encoding(doc);
    std::shared_ptr<Document> document(new Document());
    document->m_current = doc;
    document->Register(doc);
    return document;
}

std::shared_ptr<Document> Document::OwnerOf(xmlDocPtr doc)
{
    if (doc == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = g_registry.find(doc);
    if (it == g_registry.end() || it->second->owner == nullptr) return nullptr;
    return it->second->owner->weak_from_this().lock();
}

DocInfo* Document::Register(xmlDocPtr doc)
{
    auto* info = new DocInfo();
    info->owner = this;
    info->doc = doc;
    doc->_private = info;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_registry[doc] = info;
    return info;
}

void Document::FreeDoc(DocInfo* info)
{
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        g_registry.erase(info->doc);
    }
    for (auto& entry : info->compiled) xmlXPathFreeCompExpr(entry.second);
    if (info->xpath) xmlXPathFreeContext(info->xpath);
    // Orphans use the document's dictionary: free them first.
    for (xmlNodePtr orphan : info->orphans) xmlFreeNode(orphan);
    info->doc->_private = nullptr;
    xmlFreeDoc(info->doc);
    delete info;
}

Document::~Document()
{
    for (DocInfo* info : m_retired) FreeDoc(info);
    if (m_current) FreeDoc(static_cast<DocInfo*>(m_current->_private));
}

void Document::Retire(DocInfo* info)
{
    if (info->handles == 0) {
        FreeDoc(info);
        return;
    }
    info->retired = true;
    m_retired.push_back(info);
}

XMLParser::ParseResult Document::Load(const std::string& utf8)
{
    return Parse(utf8, false);
}

XMLParser::ParseResult Document::LoadFile(const std::string& bytes)
{
    std::string utf8;
    switch (DetectUtf16(bytes)) {
        case Utf16::LittleEndian:
        case Utf16::BigEndian: {
            const bool bigEndian = DetectUtf16(bytes) == Utf16::BigEndian;
            const bool bom = bytes.size() >= 2 && (static_cast<unsigned char>(bytes[0]) == 0xFE ||
                                                   static_cast<unsigned char>(bytes[0]) == 0xFF);
            // Text that is not UTF-16 is no XML: parse nothing, which leaves the document empty.
            if (!Utf16ToUtf8(bytes, bom ? 2 : 0, bigEndian, utf8)) utf8.clear();
            return Parse(utf8, false);
        }
        case Utf16::No:
            break;
    }
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return Parse(bytes.substr(3), false);
    // Any other encoding is a superset of ASCII as far as the declaration goes; libxml2 reads
    // the document in it.
    // A declaration naming UTF-16 over single bytes is text the library wrote (GetXml names
    // UTF-16) saved in UTF-8 by someone else: it is read as UTF-8 rather than refused.
    std::string declaration, encoding;
    if (DeclarationData(bytes, declaration) && DeclaredEncoding(declaration, encoding) && !IsUtf8Name(encoding) &&
        UpperAscii(encoding).compare(0, 6, "UTF-16") != 0)
        return Parse(bytes, true);
    return Parse(bytes, false);
}

XMLParser::ParseResult Document::Parse(const std::string& utf8, bool declaredEncoding)
{
    InitLibrary();
    Touch();
    QuietGenericErrors quiet;
    xmlDocPtr parsed = nullptr;
    XMLParser::ParseResult result = XMLParser::ParseNotWellFormed;
    if (utf8.size() <= static_cast<size_t>(INT32_MAX)) {
        xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
        if (ctxt) {
            ParseState state;
            ctxt->_private = &state;
            ctxt->sax->internalSubset = RefuseDoctype;
            ctxt->sax->ignorableWhitespace = SkipLayoutBlank;
            ctxt->sax->serror = IgnoreStructured;
            ctxt->sax->error = IgnoreGeneric;
            ctxt->sax->warning = IgnoreGeneric;
            ctxt->vctxt.error = IgnoreGeneric;
            ctxt->vctxt.warning = IgnoreGeneric;
            const int options = declaredEncoding ? (kParseOptions & ~XML_PARSE_IGNORE_ENC) : kParseOptions;
            parsed = xmlCtxtReadMemory(ctxt, utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr, options);
            if (state.sawDoctype || (parsed && (parsed->intSubset || parsed->extSubset))) {
                result = XMLParser::ParseDocumentType;
            } else if (parsed && ctxt->wellFormed && ctxt->nsWellFormed) {
                // Undeclared prefixes are refused too: what is kept must serialize to text that parses.
                result = XMLParser::ParseOk;
            }
            xmlFreeParserCtxt(ctxt);
        }
    }
    if (result != XMLParser::ParseOk) {
        if (parsed) xmlFreeDoc(parsed);
        parsed = xmlNewDoc(BAD_CAST "1.0");
        if (parsed == nullptr) return result;  // keeps the old content: nothing else to give
    } else {
        std::string declaration;
        if (DeclarationData(utf8, declaration)) {
            xmlNodePtr pi = xmlNewDocPI(parsed, BAD_CAST "xml", BAD_CAST declaration.c_str());
            if (pi) {
                pi->parent = reinterpret_cast<xmlNodePtr>(parsed);
                pi->next = parsed->children;
                if (parsed->children)
                    parsed->children->prev = pi;
                else
                    parsed->last = pi;
                parsed->children = pi;
            }
        }
    }
    SetUtf8Encoding(parsed);
    // The current xmlDoc takes the new tree, so that handles to the document node see it;
    // the struct that was parsed into takes the former content, its handles and its orphans,
    // and is retired.
    ExchangeContent(m_current, parsed);
    if (result == XMLParser::ParseOk) AdoptParsedTree(m_current);
    for (xmlNodePtr top = parsed->children; top; top = top->next) SetTreeDocument(top, parsed);
    DocInfo* current = static_cast<DocInfo*>(m_current->_private);
    DocInfo* former = Register(parsed);
    former->handles = current->handles - current->docHandles;
    current->handles = current->docHandles;
    former->orphans.swap(current->orphans);
    for (xmlNodePtr orphan : former->orphans) SetTreeDocument(orphan, parsed);
    Retire(former);
    return result;
}

// --- handles ---------------------------------------------------------------------------------------

DocInfo* Document::InfoOf(xmlNodePtr node)
{
    return static_cast<DocInfo*>(node->doc->_private);
}

// The count of handles on a node lives in its private pointer (for the document node, in its
// DocInfo), so looking it up costs nothing.
static long HandleCount(xmlNodePtr node)
{
    if (IsDocumentNode(node)) return static_cast<DocInfo*>(node->_private)->docHandles;
    return static_cast<long>(reinterpret_cast<intptr_t>(node->_private));
}

static void AddHandles(xmlNodePtr node, long delta)
{
    if (IsDocumentNode(node)) {
        static_cast<DocInfo*>(node->_private)->docHandles += delta;
        return;
    }
    node->_private = reinterpret_cast<void*>(reinterpret_cast<intptr_t>(node->_private) + delta);
}

void Document::Acquire(xmlNodePtr node)
{
    AddHandles(node, 1);
    ++InfoOf(node)->handles;
}

void Document::Release(xmlNodePtr node)
{
    DocInfo* info = InfoOf(node);
    AddHandles(node, -1);
    --info->handles;
    if (HandleCount(node) == 0 && !info->orphans.empty() && !IsDocumentNode(node)) {
        xmlNodePtr top = node;
        while (top->parent) top = top->parent;
        if (info->orphans.count(top)) TryFreeOrphan(info, top);
    }
    if (info->handles == 0 && info->retired) {
        Document* owner = info->owner;
        auto& list = owner->m_retired;
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i] == info) {
                list.erase(list.begin() + static_cast<long>(i));
                break;
            }
        }
        owner->FreeDoc(info);
        owner->Touch();
    }
}

bool Document::SubtreeHeld(xmlNodePtr top)
{
    std::vector<xmlNodePtr> stack{top};
    while (!stack.empty()) {
        xmlNodePtr n = stack.back();
        stack.pop_back();
        if (HandleCount(n) != 0) return true;
        if (n->type == XML_ELEMENT_NODE)
            for (xmlAttrPtr a = n->properties; a; a = a->next) stack.push_back(reinterpret_cast<xmlNodePtr>(a));
        if (n->type != XML_ATTRIBUTE_NODE)
            for (xmlNodePtr c = n->children; c; c = c->next) stack.push_back(c);
    }
    return false;
}

void Document::TryFreeOrphan(DocInfo* info, xmlNodePtr top)
{
    if (SubtreeHeld(top)) return;
    info->orphans.erase(top);
    xmlFreeNode(top);
    info->owner->Touch();  // cached child look-ups may point into what was freed
}

void Document::Unlink(xmlNodePtr node)
{
    xmlNodePtr oldTop = node->parent;
    while (oldTop && oldTop->parent) oldTop = oldTop->parent;
    xmlUnlinkNode(node);
    DocInfo* info = InfoOf(node);
    // Taking a node out of a detached subtree may leave the rest of it unreachable.
    if (oldTop && oldTop != node && info->orphans.count(oldTop)) TryFreeOrphan(info, oldTop);
}

void Document::Detach(xmlNodePtr node)
{
    Touch();
    if (node->parent) Unlink(node);
    DocInfo* info = InfoOf(node);
    if (SubtreeHeld(node))
        info->orphans.insert(node);
    else
        xmlFreeNode(node);
}

void Document::AdoptNew(xmlNodePtr node)
{
    Touch();
    InfoOf(node)->orphans.insert(node);
}

void Document::Discard(xmlNodePtr node)
{
    Touch();
    InfoOf(node)->orphans.erase(node);
    if (node->parent) Unlink(node);
    if (SubtreeHeld(node))
        InfoOf(node)->orphans.insert(node);
    else
        xmlFreeNode(node);
}

void Document::LinkLast(xmlNodePtr parent, xmlNodePtr child)
{
    Touch();
    if (child->parent) Unlink(child);
    InfoOf(child)->orphans.erase(child);
    child->parent = parent;
    child->next = nullptr;
    child->prev = parent->last;
    if (parent->last)
        parent->last->next = child;
    else
        parent->children = child;
    parent->last = child;
}

void Document::LinkBefore(xmlNodePtr ref, xmlNodePtr child)
{
    Touch();
    if (child->parent) Unlink(child);
    InfoOf(child)->orphans.erase(child);
    xmlNodePtr parent = ref->parent;
    child->parent = parent;
    child->next = ref;
    child->prev = ref->prev;
    if (ref->prev)
        ref->prev->next = child;
    else
        parent->children = child;
    ref->prev = child;
}

xmlNodePtr Document::ChildAt(xmlNodePtr parent, long index)
{
    if (index < 0) return nullptr;
    xmlNodePtr node = nullptr;
    long i = 0;
    if (m_cacheParent == parent && m_cacheChanges == m_changes && m_cacheNode && m_cacheIndex <= index) {
        node = m_cacheNode;
        i = m_cacheIndex;
    } else {
        node = FirstChild(parent);
    }
    for (; node && i < index; ++i) node = node->next;
    if (node == nullptr) return nullptr;
    if (m_cacheParent != parent || m_cacheChanges != m_changes) m_cacheCount = -1;
    m_cacheParent = parent;
    m_cacheChanges = m_changes;
    m_cacheIndex = index;
    m_cacheNode = node;
    return node;
}

long Document::ChildCount(xmlNodePtr parent)
{
    if (m_cacheParent == parent && m_cacheChanges == m_changes && m_cacheCount >= 0) return m_cacheCount;
    long count = 0;
    for (xmlNodePtr c = FirstChild(parent); c; c = c->next) ++count;
    m_cacheParent = parent;
    m_cacheChanges = m_changes;
    m_cacheNode = FirstChild(parent);
    m_cacheIndex = 0;
    m_cacheCount = count;
    return count;
}

// --- XPath -----------------------------------------------------------------------------------------

xmlXPathContextPtr Document::Context(DocInfo* info)
{
    if (info->xpath) return info->xpath;
    xmlXPathContextPtr ctx = xmlXPathNewContext(info->doc);
    if (ctx == nullptr) return nullptr;
    ctx->error = IgnoreStructured;
    if (xmlXPathRegisterNs(ctx, kMsPrefix, kMsNamespace) != 0 ||
        xmlXPathRegisterFuncNS(ctx, BAD_CAST "string-compare", kMsNamespace, StringCompare) != 0) {
        xmlXPathFreeContext(ctx);
        return nullptr;
    }
    info->xpath = ctx;
    return ctx;
}

bool Document::Select(xmlNodePtr node, const wchar_t* xpath, const XPathVariables* variables,
                      std::vector<xmlNodePtr>& out, bool firstOnly)
{
    out.clear();
    if (node == nullptr || xpath == nullptr) return false;
    DocInfo* info = InfoOf(node);
    QuietGenericErrors quiet;
    xmlXPathContextPtr ctx = Context(info);
    if (ctx == nullptr) return false;
    std::string expression = ToUtf8(xpath);
    xmlXPathCompExprPtr comp = nullptr;
    auto it = info->compiled.find(expression);
    if (it != info->compiled.end()) {
        comp = it->second;
    } else {
        comp = xmlXPathCtxtCompile(ctx, BAD_CAST expression.c_str());
        if (comp == nullptr) return false;
        if (info->compiled.size() >= kCompiledCacheSize) {
            for (auto& entry : info->compiled) xmlXPathFreeCompExpr(entry.second);
            info->compiled.clear();
        }
        info->compiled.emplace(expression, comp);
    }
    if (variables) {
        for (const auto& v : *variables) {
            std::string name = ToUtf8(v.first.str());
            xmlXPathRegisterVariable(ctx, BAD_CAST name.c_str(),
                                     xmlXPathNewString(BAD_CAST ToUtf8(v.second.str()).c_str()));
        }
    }
    ctx->node = node;
    ctx->doc = info->doc;
    xmlXPathObjectPtr result = xmlXPathCompiledEval(comp, ctx);
    if (variables && !variables->empty()) xmlXPathRegisteredVariablesCleanup(ctx);
    ctx->node = nullptr;
    if (result == nullptr) return false;
    bool ok = result->type == XPATH_NODESET;
    if (ok && result->nodesetval) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            xmlNodePtr n = result->nodesetval->nodeTab[i];
            // Namespace nodes are copies owned by the result; they are not nodes of the tree.
            if (n == nullptr || n->type == XML_NAMESPACE_DECL) continue;
            out.push_back(n);
            if (firstOnly) break;
        }
    }
    xmlXPathFreeObject(result);
    return ok;
}

// --- serialization ---------------------------------------------------------------------------------

std::string Document::Serialize(xmlNodePtr node)
{
    QuietGenericErrors quiet;
    std::string out;
    if (!IsDocumentNode(node)) {
        AppendSerialized(out, node->doc, node);
        return out;
    }
    xmlDocPtr doc = reinterpret_cast<xmlDocPtr>(node);
    // The declaration must open the text, wherever it sits among the document's children.
    for (xmlNodePtr c = doc->children; c; c = c->next) {
        if (IsDeclaration(c)) {
            AppendSerialized(out, doc, c);
            out += '\n';
            break;
        }
    }
    bool first = true;
    for (xmlNodePtr c = doc->children; c; c = c->next) {
        if (IsDeclaration(c)) continue;
        if (!first) out += '\n';
        AppendSerialized(out, doc, c);
        first = false;
    }
    return out;
}

bool Document::EncodeForFile(ByteSink sink, void* context)
{
    xmlDocPtr doc = m_current;
    std::string declared;
    for (xmlNodePtr c = doc->children; c; c = c->next) {
        if (!IsDeclaration(c)) continue;
        XmlString data(xmlNodeGetContent(c));
        if (data) DeclaredEncoding(reinterpret_cast<const char*>(data.get()), declared);
        break;
    }
    const Output out{sink, context, nullptr};
    const std::string upper = UpperAscii(declared);
    std::string encoding;  // empty: UTF-8 as it stands
    if (upper == "UTF-16") {
        // XML in UTF-16 opens with a byte order mark; a name that says the order needs none.
        encoding = "UTF-16LE";
    } else if (!declared.empty() && !IsUtf8Name(declared)) {
        encoding = declared;
    }
    const char* name = encoding.empty() ? nullptr : encoding.c_str();
    QuietGenericErrors quiet;
    // Unicode holds every text. Another encoding writes what it cannot hold as character
    // references, which are no good in a name: such a document is encoded in memory and
    // written only when it reads back.
    const bool unicode = name == nullptr || upper == "UTF-16" || upper == "UTF-16LE" || upper == "UTF-16BE";
    if (!unicode) {
        std::string bytes;
        const Output memory{nullptr, nullptr, &bytes};
        if (!WriteDocument(memory, doc, name) || !ReadsBack(bytes)) return false;
        return out.Put(bytes.data(), bytes.size());
    }
    if (upper == "UTF-16" && !out.Put("\xFF\xFE", 2)) return false;
    return WriteDocument(out, doc, name);
}

}  // namespace xmlimpl
}  // namespace partfam
