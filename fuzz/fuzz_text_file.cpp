// Arbitrary bytes as a file through the tool's text reading: any byte order mark, declared
// encoding or broken UTF-8 and UTF-16. The two readings (wide text, UTF-8 bytes) agree, and a
// text written back as it was stored reads back to the same text.
#include "cli.h"
#include "scratch_folder.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace partfam;
using namespace partfam::cli;

namespace {

// The text as a file stored with encoding reads back: the final line break it gains.
std::wstring AsWrittenBack(const std::wstring& text, const FileEncoding& encoding)
{
    if (encoding.finalLineBreak && (text.empty() || text.back() != L'\n')) return text + L'\n';
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    const std::string input = fuzz::ScratchPath("input.xml"), again = fuzz::ScratchPath("again.xml");
    fuzz::WriteInput(input, data, size);

    FileEncoding wide, narrow;
    const std::wstring text = ReadXmlFile(input, nullptr, &wide);
    const std::string bytes = ReadXmlFileUtf8(input, nullptr, &narrow);
    if (wide.kind != narrow.kind || wide.byteOrderMark != narrow.byteOrderMark) std::abort();
    // The UTF-8 reading is what the parser of the wide text sees: the text up to its first zero.
    if (text.find(L'\0') == std::wstring::npos && FromUtf8(bytes.data(), bytes.size()) != text) std::abort();

    // Windows-1252 writes what it cannot hold as character references: no round trip there.
    if (wide.kind == FileEncoding::Windows1252) return 0;
    const std::string stored = EncodeText(text, wide);
    fuzz::WriteInput(again, reinterpret_cast<const uint8_t*>(stored.data()), stored.size());
    FileEncoding reread;
    const std::wstring back = ReadXmlFile(again, nullptr, &reread);
    if (reread.kind == wide.kind && back != AsWrittenBack(text, wide)) std::abort();
    return 0;
}
