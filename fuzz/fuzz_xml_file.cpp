// Arbitrary bytes as a file through LoadXmlDocument: any byte order mark, declared encoding or
// broken UTF-16. What loads from a file without a declaration saves, indented or not, to a
// file that loads back to the same document.
#include <partfam/xml.h>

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

std::string g_folder;

void RemoveFolder()
{
    std::remove((g_folder + "/input.xml").c_str());
    std::remove((g_folder + "/saved.xml").c_str());
    rmdir(g_folder.c_str());
}

// One folder per process, for the input and what is saved from it; gone when the process ends.
const std::string& Folder()
{
    if (g_folder.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/partfam-fuzz-file-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        g_folder = pattern;
        std::atexit(RemoveFolder);
    }
    return g_folder;
}

std::wstring WidePath(const std::string& path)
{
    return FromUtf8(path.data(), path.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    const std::string input = Folder() + "/input.xml", saved = Folder() + "/saved.xml";
    FILE* f = std::fopen(input.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    XMLParser parser(L"<former/>");
    const bool ok = parser.LoadXmlDocument(WidePath(input).c_str());
    const std::wstring loaded = Xml(parser);
    if (!ok && parser.GetRootNode().GetChildCount() != 0) std::abort();
    if (ok && loaded.compare(0, 5, L"<?xml") != 0) {
        for (bool format : {false, true}) {
            XMLParser copy(loaded.c_str());
            XMLParser again;
            if (!copy.SaveXmlDocument(WidePath(saved).c_str(), format)) std::abort();
            if (!again.LoadXmlDocument(WidePath(saved).c_str()) || Xml(again) != loaded) std::abort();
        }
    }
    return 0;
}
