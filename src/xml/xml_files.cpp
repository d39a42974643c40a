// XMLParser's indentation and files: FormatXml, SaveXmlDocument, LoadXmlDocument and the
// names of files saved without a path.
#include <partfam/xml.h>

#include "xml/document.h"

#include <libxml/tree.h>

#include <algorithm>
#include <string>
#include <vector>

namespace partfam {

using xmlimpl::Document;

namespace {

// Indentation is a prefix of a line feed and 78 spaces: deeper levels get no more.
constexpr int kMaxIndent = 78;

bool IsBlankText(const xmlChar* text)
{
    if (text == nullptr) return true;
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
    return true;
}

// Whether inserting whitespace among the element's children would change its character data:
// it holds text that is not only whitespace, or a CDATA section.
bool HoldsCharacterData(xmlNodePtr element)
{
    for (xmlNodePtr c = element->children; c; c = c->next) {
        if (c->type == XML_CDATA_SECTION_NODE) return true;
        if (c->type == XML_TEXT_NODE && !IsBlankText(c->content)) return true;
    }
    return false;
}

// xml:space on the element itself: 1 preserve, 0 default, -1 not given.
int OwnSpace(xmlNodePtr element)
{
    xmlimpl::XmlString value(xmlGetNsProp(element, BAD_CAST "space", XML_XML_NAMESPACE));
    if (value == nullptr) return -1;
    if (xmlStrEqual(value.get(), BAD_CAST "preserve")) return 1;
    if (xmlStrEqual(value.get(), BAD_CAST "default")) return 0;
    return -1;
}

bool InsertIndent(Document& doc, xmlNodePtr before, xmlNodePtr appendTo, int spaces)
{
    static const std::string kIndent = "\n" + std::string(kMaxIndent, ' ');
    const int length = 1 + std::min(std::max(spaces, 0), kMaxIndent);
    xmlNodePtr text = xmlNewDocTextLen(appendTo->doc, BAD_CAST kIndent.data(), length);
    if (text == nullptr) return false;
    doc.AdoptNew(text);
    if (before)
        doc.LinkBefore(before, text);
    else
        doc.LinkLast(appendTo, text);
    return true;
}

void AppendHex(std::wstring& out, uint32_t value, int digits)
{
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

}  // namespace

void XMLParser::FormatXml(_xmlDoc* document, _xmlNode* parent, int level)
{
    std::shared_ptr<Document> owner = Document::OwnerOf(document);
    if (!owner || owner->Current() != document) return;
    if (parent == nullptr) {
        parent = xmlimpl::RootElement(document);
        level = 0;
    }
    if (parent == nullptr || parent->doc != document || parent->type != XML_ELEMENT_NODE) return;
    if (xmlNodeGetSpacePreserve(parent) == 1 || HoldsCharacterData(parent)) return;
    level = std::max(level, 0);

    // Depth first without recursion, as the levels go: trees built in memory have no depth limit.
    struct Frame {
        xmlNodePtr parent;
        xmlNodePtr next;
        int level;
    };
    std::vector<Frame> stack{{parent, parent->children, level}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        xmlNodePtr node = frame.next;
        if (node == nullptr) {
            stack.pop_back();
            continue;
        }
        frame.next = node->next;
        if (node->type == XML_TEXT_NODE) continue;
        const int depth = frame.level;
        xmlNodePtr within = frame.parent;
        // A failure ends this level; the indentation made so far stays, and the level above
        // goes on.
        if (!InsertIndent(*owner, node, within, 2 * depth + 2)) {
            stack.pop_back();
            continue;
        }
        // The parent's end tag on a line of its own, at the parent's depth.
        if (node->next == nullptr && !InsertIndent(*owner, nullptr, within, 2 * depth)) {
            stack.pop_back();
            continue;
        }
        // The closing indentation just appended, when there is one, is text and is passed over.
        stack.back().next = node->next;
        if (node->type == XML_ELEMENT_NODE && node->children && OwnSpace(node) != 1 && !HoldsCharacterData(node))
            stack.push_back({node, node->children, depth + 1});
    }
}

bool XMLParser::GenericXmlFilename(CString& name) const
{
    name.Empty();
    GUID guid;
    if (!NewRandomGuid(guid)) return false;
    std::wstring text = TempFolder().str();
    text += L'{';
    AppendHex(text, guid.Data1, 8);
    text += L'-';
    AppendHex(text, guid.Data2, 4);
    text += L'-';
    AppendHex(text, guid.Data3, 4);
    text += L'-';
    for (int i = 0; i < 8; ++i) {
        if (i == 2) text += L'-';
        AppendHex(text, guid.Data4[i], 2);
    }
    text += L"}.xml";
    name = CString(std::move(text));
    return true;
}

bool XMLParser::SaveXmlDocument(const wchar_t* path, bool format) const
{
    if (!m_doc) return false;
    CString target;
    if (path == nullptr) {
        if (!GenericXmlFilename(target)) return false;
    } else {
        target = CString(path);
    }
    if (format) FormatXml(m_doc->Current(), nullptr, 0);
    // A document without a root element is what a failed load leaves: written over the file it
    // came from, it would destroy that file for a text that does not load.
    if (xmlimpl::RootElement(m_doc->Current()) == nullptr) return false;
    if (target.IsEmpty() || IsWriteProtected(target)) return false;
    FileReplacer file(target);
    if (!file.IsOpen()) return false;
    auto write = [](void* context, const char* bytes, size_t size) {
        return static_cast<FileReplacer*>(context)->Write(bytes, size);
    };
    // Until Commit the former file is untouched; a failure on the way leaves no trace.
    return m_doc->EncodeForFile(write, &file) && file.Commit();
}

bool XMLParser::LoadXmlDocument(const wchar_t* path)
{
    if (!m_doc) return false;
    // Only a regular file is opened: reading a pipe or a device could block for ever.
    if (path == nullptr || !FileExists(path)) return false;
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    m_lastParse = m_doc->LoadFile(bytes);
    return m_lastParse == ParseOk;
}

}  // namespace partfam
