#include "cli.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace partfam::cli {

namespace {

std::wstring DecodeUtf16(const std::string& bytes, size_t start, bool littleEndian)
{
    std::u16string units;
    units.reserve((bytes.size() - start) / 2);
    for (size_t i = start; i + 1 < bytes.size(); i += 2) {
        auto lo = static_cast<unsigned char>(bytes[i]), hi = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<char16_t>(littleEndian ? (hi << 8 | lo) : (lo << 8 | hi));
    }
    return FromUtf16(units.data(), units.size());
}

// The encoding named by the declaration of 8-bit text, lower-cased; empty when none.
std::string DeclaredEncoding(const std::string& bytes)
{
    if (bytes.compare(0, 5, "<?xml") != 0) return std::string();
    size_t end = bytes.find("?>");
    size_t at = bytes.find("encoding", 0);
    if (end == std::string::npos || at == std::string::npos || at > end) return std::string();
    size_t quote = bytes.find_first_of("'\"", at);
    if (quote == std::string::npos || quote > end) return std::string();
    size_t close = bytes.find(bytes[quote], quote + 1);
    if (close == std::string::npos || close > end) return std::string();
    std::string name = bytes.substr(quote + 1, close - quote - 1);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The text of bytes as their byte order mark or declaration says, and into found how they
// were stored.
std::wstring Decode(const std::string& bytes, FileEncoding& found)
{
    found.byteOrderMark = true;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return FromUtf8(bytes.data() + 3, bytes.size() - 3);
    found.kind = FileEncoding::Utf16LittleEndian;
    if (bytes.compare(0, 2, "\xFF\xFE") == 0) return DecodeUtf16(bytes, 2, true);
    found.kind = FileEncoding::Utf16BigEndian;
    if (bytes.compare(0, 2, "\xFE\xFF") == 0) return DecodeUtf16(bytes, 2, false);
    found.byteOrderMark = false;
    // Strings files are written as UTF-16 without a byte order mark.
    found.kind = FileEncoding::Utf16LittleEndian;
    if (bytes.size() >= 2 && bytes[0] == '<' && bytes[1] == 0) return DecodeUtf16(bytes, 0, true);
    found.kind = FileEncoding::Utf16BigEndian;
    if (bytes.size() >= 2 && bytes[0] == 0 && bytes[1] == '<') return DecodeUtf16(bytes, 0, false);
    std::string encoding = DeclaredEncoding(bytes);
    found.kind = FileEncoding::Windows1252;
    if (encoding == "iso-8859-1" || encoding == "latin1" || encoding == "windows-1252" || encoding == "cp1252")
        return FromWindows1252(bytes.data(), bytes.size());
    found.kind = FileEncoding::Utf8;
    return FromUtf8(bytes.data(), bytes.size());
}

// The Windows-1252 byte of a character; -1 when it has none. The five codes the encoding
// leaves unassigned stand for themselves, as in reading.
int Windows1252Code(wchar_t c)
{
    static const char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (static_cast<wchar_t>(kHigh[i]) == c) return 0x80 + i;
    return -1;
}

// Whether a line break stands between two tags after the declaration: the text was laid out
// for people, and a parse drops that layout.
bool Indented(const std::wstring& text)
{
    size_t at = text.compare(0, 5, L"<?xml") == 0 ? text.find(L"?>") : 0;
    while (at != std::wstring::npos && (at = text.find(L'>', at)) != std::wstring::npos) {
        size_t next = text.find_first_not_of(L" \t\r\n", at + 1);
        if (next == std::wstring::npos) return false;
        if (text[next] == L'<' && text.find(L'\n', at + 1) < next && (at == 0 || text.compare(at - 1, 2, L"?>") != 0))
            return true;
        at = next;
    }
    return false;
}

}  // namespace

std::string DisplayName(const std::string& path)
{
    return path == kStandardInput ? std::string("standard input") : path;
}

std::wstring ReadXmlFile(const std::string& path, Progress* progress, FileEncoding* encoding)
{
    const std::string name = DisplayName(path);
    const bool standardInput = path == kStandardInput;
    std::error_code error;
    if (!standardInput && std::filesystem::is_directory(path, error))
        throw UsageError{name + ": is a directory, not a file"};
    std::FILE* in = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (in == nullptr) throw UsageError{name + ": cannot read file (" + std::strerror(errno) + ")"};
    const uintmax_t size = standardInput ? 0 : std::filesystem::file_size(path, error);
    if (progress) progress->Stage("reading " + name, error ? 0 : size);
    std::string bytes;
    if (!error && size > 0) bytes.reserve(static_cast<size_t>(size));
    // In blocks, so that reading a large family moves the progress bar.
    std::vector<char> block(1 << 20);
    size_t count;
    while ((count = std::fread(block.data(), 1, block.size(), in)) > 0) {
        bytes.append(block.data(), count);
        if (progress) progress->Step(count);
    }
    const bool failed = std::ferror(in) != 0;
    const int readError = errno;
    if (!standardInput) std::fclose(in);
    if (failed) throw UsageError{name + ": cannot read file (" + std::strerror(readError) + ")"};

    FileEncoding found;
    std::wstring text = Decode(bytes, found);
    found.finalLineBreak = !text.empty() && (text.back() == L'\n' || text.back() == L'\r');
    found.indented = Indented(text);
    if (encoding) *encoding = found;
    return text;
}

std::string EncodeText(const std::wstring& text, const FileEncoding& encoding)
{
    std::wstring whole = text;
    if (encoding.finalLineBreak && (whole.empty() || whole.back() != L'\n')) whole += L'\n';
    std::string bytes;
    switch (encoding.kind) {
        case FileEncoding::Utf8:
            if (encoding.byteOrderMark) bytes = "\xEF\xBB\xBF";
            return bytes + ToUtf8(whole);
        case FileEncoding::Utf16LittleEndian:
        case FileEncoding::Utf16BigEndian: {
            const bool little = encoding.kind == FileEncoding::Utf16LittleEndian;
            std::u16string units = ToUtf16(whole);
            if (encoding.byteOrderMark) units.insert(units.begin(), u'\xFEFF');
            bytes.reserve(units.size() * 2);
            for (char16_t unit : units) {
                const char lo = static_cast<char>(unit & 0xFF), hi = static_cast<char>(unit >> 8);
                bytes += little ? lo : hi;
                bytes += little ? hi : lo;
            }
            return bytes;
        }
        case FileEncoding::Windows1252:
            break;
    }
    bytes.reserve(whole.size());
    for (wchar_t c : whole) {
        const int code = Windows1252Code(c);
        if (code >= 0) {
            bytes += static_cast<char>(code);
        } else {
            char reference[16];
            std::snprintf(reference, sizeof reference, "&#%lu;", static_cast<unsigned long>(c));
            bytes += reference;
        }
    }
    return bytes;
}

void RequireParsed(const XMLParser& parser, const std::string& path)
{
    switch (parser.GetLastParseResult()) {
        case XMLParser::ParseOk:
            return;
        case XMLParser::ParseDocumentType:
            throw UsageError{DisplayName(path) + ": holds a document type declaration, which is refused"};
        case XMLParser::ParseNotWellFormed:
        case XMLParser::ParseNoDocument:
            break;
    }
    throw UsageError{DisplayName(path) + ": not a well-formed XML document"};
}

std::string Utf8(const std::wstring& text)
{
    return ToUtf8(text);
}

}  // namespace partfam::cli
