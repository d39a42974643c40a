/*
 * Reads XML documents from a file or standard input into text, and turns text back into bytes of a
 * chosen encoding. Reading takes the raw bytes, works out the encoding from how they begin, then
 * decodes them as wide text or as UTF-8. What was found is handed back in a FileEncoding; given to
 * EncodeText, it keeps the encoding, the byte order mark and a final line break when the text is
 * written again. Failures to read or parse become a UsageError that names the input.
 */
#include "cli.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace partfam::cli {

namespace {

// start is the length of the byte order mark and must not be past the end, as it is subtracted
// from an unsigned size. An odd byte at the end is dropped: five bytes from 0 give two units.
std::wstring DecodeUtf16(const std::string& bytes, size_t start, bool littleEndian)
{
    std::u16string units;
    units.reserve((bytes.size() - start) / 2);
    for (size_t i = start; i + 1 < bytes.size(); i += 2) {
        // Without the cast a signed char such as 0xE9 would turn negative, and its sign bits would
        // overwrite the other half of the unit.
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
    // The search runs over the whole text, so each position found is compared with end: the word
    // "encoding" in an element further down must not count. A declaration with
    // encoding="ISO-8859-1" gives iso-8859-1.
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

// How bytes are stored, as their byte order mark or declaration says.
FileEncoding EncodingOf(const std::string& bytes)
{
    // Each kind is set before its test, and the first match returns. The order matters: marks come
    // first, then the zero byte beside the first '<', and the declaration last, because it can be
    // searched for only in 8-bit text.
    FileEncoding found;
    found.byteOrderMark = true;
    found.kind = FileEncoding::Utf8;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return found;
    found.kind = FileEncoding::Utf16LittleEndian;
    if (bytes.compare(0, 2, "\xFF\xFE") == 0) return found;
    found.kind = FileEncoding::Utf16BigEndian;
    if (bytes.compare(0, 2, "\xFE\xFF") == 0) return found;
    found.byteOrderMark = false;
    // Strings files are written as UTF-16 without a byte order mark.
    found.kind = FileEncoding::Utf16LittleEndian;
    if (bytes.size() >= 2 && bytes[0] == '<' && bytes[1] == 0) return found;
    found.kind = FileEncoding::Utf16BigEndian;
    if (bytes.size() >= 2 && bytes[0] == 0 && bytes[1] == '<') return found;
    std::string encoding = DeclaredEncoding(bytes);
    // The Latin-1 names are read as Windows-1252 too, so a byte 0x80 is the euro sign under each
    // of these four names. Another name, or none, ends as UTF-8 below.
    found.kind = FileEncoding::Windows1252;
    if (encoding == "iso-8859-1" || encoding == "latin1" || encoding == "windows-1252" || encoding == "cp1252")
        return found;
    found.kind = FileEncoding::Utf8;
    return found;
}

// The text of bytes stored as found says.
std::wstring Decode(const std::string& bytes, const FileEncoding& found)
{
    // EncodingOf sets byteOrderMark only after seeing the mark's bytes, so the text is at least
    // this long. It does not report a mark together with Windows-1252.
    const size_t mark = found.byteOrderMark ? (found.kind == FileEncoding::Utf8 ? 3 : 2) : 0;
    switch (found.kind) {
        case FileEncoding::Utf16LittleEndian:
            return DecodeUtf16(bytes, mark, true);
        case FileEncoding::Utf16BigEndian:
            return DecodeUtf16(bytes, mark, false);
        case FileEncoding::Windows1252:
            return FromWindows1252(bytes.data(), bytes.size());
        case FileEncoding::Utf8:
            break;
    }
    return FromUtf8(bytes.data() + mark, bytes.size() - mark);
}

// Whether bytes from start on are UTF-8 that decoding and encoding again gives back unchanged:
// well-formed, shortest form, no surrogates, nothing past U+10FFFF and no zero byte (where the
// wide text would end).
bool ExactUtf8(const std::string& bytes, size_t start)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    for (size_t i = start; i < size;) {
        const unsigned char b = s[i];
        if (b != 0 && b < 0x80) {
            ++i;
            continue;
        }
        // extra is the number of bytes after the lead byte, least the smallest code that needs
        // that many. E2 82 AC starts with c = 2, then gives 0x82 and 0x20AC, which is not below
        // 0x800 and passes. C0 80 gives 0, below 0x80, and is refused as too long a form.
        size_t extra;
        char32_t c, least;
        if ((b & 0xE0) == 0xC0) {
            extra = 1, c = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, c = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, c = b & 0x07, least = 0x10000;
        } else {
            return false;  // a zero byte, a continuation byte or no UTF-8 lead byte
        }
        // size - i counts the lead byte as well, so it must exceed extra: E2 82 at the very end
        // leaves 2 with extra = 2 and is refused before reading past the end.
        if (size - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            c = c << 6 | (s[i + k] & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// The Windows-1252 byte of a character; -1 when it has none. The five codes the encoding
// leaves unassigned stand for themselves, as in reading.
int Windows1252Code(wchar_t c)
{
    static const char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // In these ranges the byte equals the character code. The rest are searched for in kHigh,
    // where entry i belongs to byte 0x80 + i.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (static_cast<wchar_t>(kHigh[i]) == c) return 0x80 + i;
    return -1;
}

// Whether a line break stands between two tags after the declaration: the text was laid out
// for people, and a parse drops that layout. Wide text or UTF-8.
template <class Char>
bool Indented(const std::basic_string<Char>& text)
{
    const auto ascii = [](const char* chars) { return std::basic_string<Char>(chars, chars + std::strlen(chars)); };
    const std::basic_string<Char> declarationStart = ascii("<?xml"), declarationEnd = ascii("?>"),
                                  blanks = ascii(" \t\r\n");
    // After a declaration the search starts at its "?>", so the first '>' found is the
    // declaration's own; the comparison with "?>" below keeps a line break after it from counting.
    // In "<a>\n<b/>", at is 2, next is 4 and the break at 3 lies between, so the result is true.
    // An unclosed declaration gives npos and false.
    size_t at = text.compare(0, 5, declarationStart) == 0 ? text.find(declarationEnd) : 0;
    while (at != std::basic_string<Char>::npos && (at = text.find(Char('>'), at)) != std::basic_string<Char>::npos) {
        size_t next = text.find_first_not_of(blanks, at + 1);
        if (next == std::basic_string<Char>::npos) return false;
        if (text[next] == Char('<') && text.find(Char('\n'), at + 1) < next &&
            (at == 0 || text.compare(at - 1, 2, declarationEnd) != 0))
            return true;
        at = next;
    }
    return false;
}

// The bytes of a file, or of standard input, read in blocks that step the progress stage.
std::string ReadBytes(const std::string& path, Progress* progress)
{
    const std::string name = DisplayName(path);
    const bool standardInput = path == kStandardInput;
    std::error_code error;
    if (!standardInput && std::filesystem::is_directory(path, error))
        throw UsageError{name + ": is a directory, not a file"};
    std::FILE* in = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (in == nullptr) throw UsageError{name + ": cannot read file (" + std::strerror(errno) + ")"};
    // The size serves the progress bar and the reservation alone; the loop reads to the end
    // whatever it says. On an error file_size returns a huge number, hence the checks of error
    // before its use.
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
    // The error state and errno are saved before fclose, which ends the stream and may change
    // errno. Throwing waits until the file is closed.
    const bool failed = std::ferror(in) != 0;
    const int readError = errno;
    if (!standardInput) std::fclose(in);
    if (failed) throw UsageError{name + ": cannot read file (" + std::strerror(readError) + ")"};
    return bytes;
}

}  // namespace

std::string DisplayName(const std::string& path)
{
    return path == kStandardInput ? std::string("standard input") : path;
}

std::wstring ReadXmlFile(const std::string& path, Progress* progress, FileEncoding* encoding)
{
    const std::string bytes = ReadBytes(path, progress);
    FileEncoding found = EncodingOf(bytes);
    std::wstring text = Decode(bytes, found);
    found.finalLineBreak = !text.empty() && (text.back() == L'\n' || text.back() == L'\r');
    found.indented = Indented(text);
    if (encoding) *encoding = found;
    return text;
}

std::string ReadXmlFileUtf8(const std::string& path, Progress* progress, FileEncoding* encoding)
{
    std::string bytes = ReadBytes(path, progress);
    FileEncoding found = EncodingOf(bytes);
    const size_t mark = found.byteOrderMark ? 3 : 0;
    if (found.kind == FileEncoding::Utf8 && ExactUtf8(bytes, mark)) {
        // The bytes are the UTF-8 text already: no wide copy of it is made.
        bytes.erase(0, mark);
        found.finalLineBreak = !bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r');
        found.indented = Indented(bytes);
    } else {
        std::wstring text = Decode(bytes, found);
        // Swapping with an empty string gives the memory back, which clear() need not do, so the
        // raw bytes are not held beside the wide text and its UTF-8 copy.
        std::string().swap(bytes);
        found.finalLineBreak = !text.empty() && (text.back() == L'\n' || text.back() == L'\r');
        found.indented = Indented(text);
        // As the wide text is parsed: up to its first zero character.
        bytes = ToUtf8(text.c_str());
    }
    if (encoding) *encoding = found;
    return bytes;
}

std::string EncodeText(const std::wstring& text, const FileEncoding& encoding)
{
    std::wstring whole = text;
    // A missing final line break is added, but one already there is not removed when
    // finalLineBreak is false. Empty text with the flag set becomes a single line break.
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
            // Put in as a unit before the split into bytes, so the mark comes out as FF FE or FE
            // FF by the same rule as the text.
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
        // A character without a byte is written as a decimal reference: U+03A9 becomes &#937;.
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
