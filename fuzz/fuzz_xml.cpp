// Arbitrary text through SetXml, GetXml and a few queries and edits. What parses once must
// serialize to text that parses again to the same text.
#include <partfam/xml.h>

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace partfam;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs above 65536 bytes are skipped to keep single runs short.
    if (size > 1 << 16) return 0;
    std::wstring text = FromUtf8(reinterpret_cast<const char*>(data), size);
    XMLParser parser;
    bool ok = parser.SetXml(text.c_str());
    CComBSTR first;
    parser.GetXml(first);
    if (ok) {
        XMLParser again;
        CComBSTR second;
        if (!again.SetXml(first) || !again.GetXml(second) || std::wstring(first) != std::wstring(second)) std::abort();
    }

    // The queries and edits run whether or not the text parsed, so empty handles are exercised
    // too.
    XMLNode root = parser.GetRootNode();
    XMLNodeArray nodes;
    parser.GetNodesByTag(L"*", nodes);
    root.SelectChildNodes(L"//*[@ColumnId]", nodes);
    // The input's first 8 characters are bound as a variable, so quotes in them cannot change the
    // query's syntax.
    root.SelectChildNodes(L"//*[ms:string-compare(@id, $id, '', 'i') = 0]", {{L"id", text.substr(0, 8)}}, nodes);
    XMLNode child;
    // The same handle is both the node asked and the output that receives its sibling.
    for (root.GetFirstChildNode(child); child.IsNode(); child.GetNextSibling(child)) {
        CStringArray names;
        child.GetProperties(names);
        double number = 0;
        for (int i = 0; i < names.GetSize(); ++i) child.GetProperty(names[i], number);
    }
    if (nodes.GetSize() > 0) {
        // This handle to a child is read again after its parent's content was replaced.
        XMLNode held;
        nodes[0].GetFirstChildNode(held);
        nodes[0].SetNodeText(CString(L"x"));
        held.GetXml(first);
    }
    parser.RemoveNodesByTag(L"Cell");
    // The root handle comes from the previous document and is used after a new one took its place.
    parser.SetXml(L"<a/>");
    CString name;
    root.GetNodeName(name);
    return 0;
}
