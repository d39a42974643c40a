// Arbitrary bytes as a file through LoadXmlDocument: any byte order mark, declared encoding or
// broken UTF-16. What loads from a file without a declaration saves, indented or not, to a
// file that loads back to the same document.
#include <partfam/xml.h>

#include "scratch_folder.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace partfam;

namespace {

std::wstring Xml(const XMLParser& parser)
{
    CComBSTR text;
    parser.GetXml(text);
    return text.m_str ? std::wstring(text.m_str) : std::wstring();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    const std::string input = fuzz::ScratchPath("input.xml"), saved = fuzz::ScratchPath("saved.xml");
    fuzz::WriteInput(input, data, size);

    XMLParser parser(L"<former/>");
    const bool ok = parser.LoadXmlDocument(fuzz::WidePath(input).c_str());
    const std::wstring loaded = Xml(parser);
    if (!ok && parser.GetRootNode().GetChildCount() != 0) std::abort();
    if (ok && loaded.compare(0, 5, L"<?xml") != 0) {
        for (bool format : {false, true}) {
            XMLParser copy(loaded.c_str());
            XMLParser again;
            if (!copy.SaveXmlDocument(fuzz::WidePath(saved).c_str(), format)) std::abort();
            if (!again.LoadXmlDocument(fuzz::WidePath(saved).c_str()) || Xml(again) != loaded) std::abort();
        }
    }
    return 0;
}
