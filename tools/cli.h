// Shared pieces of the partfam command-line tool.
#pragma once

#include <partfam/platform.h>
#include <partfam/xml.h>

#include <string>
#include <vector>

namespace partfam::cli {

// Exit codes of every subcommand.
constexpr int kExitOk = 0;
constexpr int kExitFinding = 1;
constexpr int kExitUsage = 2;

// Thrown for bad usage or unreadable input; main prints "partfam: <message>" and exits 2.
struct UsageError {
    std::string message;
};

// The path "-" names standard input, as with other command-line tools.
constexpr char kStandardInput[] = "-";
// The name of the file in messages.
std::string DisplayName(const std::string& path);

// The text of an XML file, decoded as its byte order mark or declaration says (UTF-8,
// UTF-16 in either order, with or without mark, or an 8-bit Western encoding). Throws
// UsageError naming the file when it cannot be read or is a directory.
std::wstring ReadXmlFile(const std::string& path);

// Throws UsageError naming the file, and saying why, when the parser's last SetXml failed.
void RequireParsed(const XMLParser& parser, const std::string& path);

// Narrow UTF-8 text of a wide string, for output.
std::string Utf8(const std::wstring& text);

// A table of texts written as an aligned table, CSV or JSON.
struct Table {
    std::vector<std::string> header;  // column headings
    std::vector<std::string> keys;    // column ids, for JSON
    std::vector<std::vector<std::string>> rows;
    std::vector<std::vector<bool>> failed;  // cells whose text is an error name
    std::vector<std::string> rowIds;
};

enum class Format { Table, Csv, Json };
Format ParseFormat(const std::string& name);  // throws UsageError
void WriteTable(const Table& table, Format format, std::FILE* out);

// A progress bar on standard error while long work runs, when that is a terminal.
class Progress {
public:
    explicit Progress(size_t total);
    ~Progress();
    void Step();

private:
    size_t m_total, m_done = 0;
    bool m_shown = false, m_enabled;
    double m_start;
    int m_lastPercent = -1;
};

int RunShow(const std::vector<std::string>& args);

}  // namespace partfam::cli
