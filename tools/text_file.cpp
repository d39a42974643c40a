/*
 * Turns the bytes of a file or of standard input into wide text for XML parsing, and turns a
 * failed parse into a UsageError that names the input. Bytes are collected in full before the
 * encoding is chosen: byte order mark first, then the zero-byte pattern of a leading '<', then the
 * XML declaration, with UTF-8 as the fallback. RequireParsed reads the result held by the parser,
 * so it belongs after the parse.
 */
#include "cli.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace partfam::cli {

namespace {

// Needs start <= bytes.size(), or the unsigned subtraction in the reserve wraps. An odd last byte
// is dropped. The bytes 3C 00 give 0x003C in little-endian order and 0x3C00 in big-endian order.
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
    // Searching from "encoding" skips the quotes around the version: encoding='Latin1' yields
    // latin1. The closing quote must be of the same kind and lie before "?>", so document content
    // is never taken for a name.
    size_t quote = bytes.find_first_of("'\"", at);
    if (quote == std::string::npos || quote > end) return std::string();
    size_t close = bytes.find(bytes[quote], quote + 1);
    if (close == std::string::npos || close > end) return std::string();
    std::string name = bytes.substr(quote + 1, close - quote - 1);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace

std::string DisplayName(const std::string& path)
{
    return path == kStandardInput ? std::string("standard input") : path;
}

std::wstring ReadXmlFile(const std::string& path, Progress* progress)
{
    const std::string name = DisplayName(path);
    const bool standardInput = path == kStandardInput;
    std::error_code error;
    // The error_code overload does not throw, so a missing path goes on to fopen, whose errno
    // gives the reason.
    if (!standardInput && std::filesystem::is_directory(path, error))
        throw UsageError{name + ": is a directory, not a file"};
    std::FILE* in = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (in == nullptr) throw UsageError{name + ": cannot read file (" + std::strerror(errno) + ")"};
    const uintmax_t size = standardInput ? 0 : std::filesystem::file_size(path, error);
    // A size that can't be determined is reported as 0, as for standard input; the loop reads
    // until fread returns nothing, whatever the size.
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
    // Saved before fclose, which may change errno.
    const int readError = errno;
    if (!standardInput) std::fclose(in);
    if (failed) throw UsageError{name + ": cannot read file (" + std::strerror(readError) + ")"};

    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return FromUtf8(bytes.data() + 3, bytes.size() - 3);
    if (bytes.compare(0, 2, "\xFF\xFE") == 0) return DecodeUtf16(bytes, 2, true);
    if (bytes.compare(0, 2, "\xFE\xFF") == 0) return DecodeUtf16(bytes, 2, false);
    // Strings files are written as UTF-16 without a byte order mark.
    if (bytes.size() >= 2 && bytes[0] == '<' && bytes[1] == 0) return DecodeUtf16(bytes, 0, true);
    // These two tests must precede DeclaredEncoding, which matches 8-bit text only.
    if (bytes.size() >= 2 && bytes[0] == 0 && bytes[1] == '<') return DecodeUtf16(bytes, 0, false);
    std::string encoding = DeclaredEncoding(bytes);
    if (encoding == "iso-8859-1" || encoding == "latin1" || encoding == "windows-1252" || encoding == "cp1252")
        return FromWindows1252(bytes.data(), bytes.size());
    return FromUtf8(bytes.data(), bytes.size());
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
