// Shared pieces of the partfam command-line tool.
#pragma once

#include <partfam/eval.h>
#include <partfam/platform.h>
#include <partfam/xml.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace partfam {
class CEncapFamily;
class CEncapFamilyTable;
}

namespace partfam::cli {

// Exit codes of every subcommand.
constexpr int kExitOk = 0;
constexpr int kExitFinding = 1;
constexpr int kExitUsage = 2;

// Thrown for bad usage or unreadable input; main prints "partfam: <message>" and exits 2.
struct UsageError {
    std::string message;
};

class Progress;

// The path "-" names standard input, as with other command-line tools.
constexpr char kStandardInput[] = "-";
// The name of the file in messages.
std::string DisplayName(const std::string& path);

// How a file's text was stored, so that a file written back keeps it.
struct FileEncoding {
    enum Kind { Utf8, Utf16LittleEndian, Utf16BigEndian, Windows1252 };
    Kind kind = Utf8;
    bool byteOrderMark = false;
    bool finalLineBreak = false;  // the text ended with a line break
    bool indented = false;        // the root element's children begin lines of their own
};

// The text of an XML file, decoded as its byte order mark or declaration says (UTF-8,
// UTF-16 in either order, with or without mark, or an 8-bit Western encoding), and into
// *encoding (when given) how it was stored. Throws UsageError naming the file when it cannot
// be read or is a directory. The bytes read are the steps of a progress stage, when one is
// given.
std::wstring ReadXmlFile(const std::string& path, Progress* progress = nullptr, FileEncoding* encoding = nullptr);
// The same text as UTF-8, for XMLParser::SetXmlUtf8: a UTF-8 file's own bytes when decoding
// would give that text back, so that a large family is held once, not as wide text as well.
std::string ReadXmlFileUtf8(const std::string& path, Progress* progress = nullptr, FileEncoding* encoding = nullptr);

// The bytes of text stored as encoding says, byte order mark and final line break included.
// In the 8-bit encoding a character it cannot hold is written as a character reference: only
// edited texts bring such characters, and those are attribute values and element content.
std::string EncodeText(const std::wstring& text, const FileEncoding& encoding);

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

// A text as a JSON string, quotes included.
std::string JsonString(const std::string& text);

enum class Format { Table, Csv, Json };
Format ParseFormat(const std::string& name);  // throws UsageError
void WriteTable(const Table& table, Format format, std::FILE* out);

// One row of a table written row by row: its cells, which of them hold an error name, its id
// (for JSON).
struct TableRow {
    std::vector<std::string> cells;
    std::vector<bool> failed;
    std::string id;
};
// Writes the table WriteTable writes, its rows made one at a time by fill(r, row) for r below
// count, so that a large table is never held whole; the aligned format asks for every row
// twice, first to measure the columns.
void WriteTableRows(const std::vector<std::string>& header, const std::vector<std::string>& keys, size_t count,
                    const std::function<void(size_t, TableRow&)>& fill, Format format, std::FILE* out);

// A progress bar on standard error while long work runs, when that is a terminal: after the
// first second, the current stage with the share of it done, or a moving block for a stage
// that cannot count its steps (parsing, opening). It is drawn from a thread of its own, so
// that a long step that reports nothing still shows.
class Progress {
public:
    Progress();
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Starts a stage of total steps; 0 for a stage that cannot count them.
    void Stage(const std::string& label, uint64_t total);
    void Step(uint64_t steps = 1);
    // Clears the bar for good, before the output is written.
    void Finish();

private:
    void Run();
    // With m_mutex held.
    void Draw();

    const bool m_enabled;
    const double m_start;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    bool m_stop = false;
    bool m_shown = false;
    std::string m_label;
    uint64_t m_total = 0;
    std::atomic<uint64_t> m_done{0};
    unsigned m_tick = 0;
    int m_lastPercent = -1;
    std::string m_lastLabel;
};

// The name of a result, as shown for a cell whose evaluation failed ("EvalTypeMismatch").
const char* ResultName(CTableEvaluator::EvaluateResult result);

// A file a family was read from.
struct InputFile {
    std::string path;
    FileEncoding encoding;
};

struct OpenedFamily {
    std::unique_ptr<CEncapFamily> family;
    InputFile familyFile;
    // The file of each of the family's strings documents, by their index in the family
    // (GetStringsFamilyXML). Where two files name one language the family holds the later
    // file's document under both indexes, and so does this list.
    std::vector<InputFile> stringsFiles;
};

// Reads the family file and its strings documents (without any given, the files
// FamilyStrings.*.xml beside the family file) and opens the family with the reference
// evaluator, in language (empty: the user's locale when a document has it, else en-US, else
// the first document's). Throws UsageError, the message starting with command, for input it
// cannot read, parse or open as a family.
OpenedFamily OpenFamilyFiles(const std::string& command, const std::string& familyPath,
                             std::vector<std::string> stringsPaths, const std::string& language, Progress& progress);

// Every member's value for every column in language, as show lists them: the titles with their
// units as the header, a failed read as the result's name. The rows are the steps of a
// progress stage.
Table EvaluatedTable(CEncapFamilyTable& table, const CString& language, Progress& progress);

int RunShow(const std::vector<std::string>& args);
int RunCheck(const std::vector<std::string>& args);
int RunSet(const std::vector<std::string>& args);
int RunToc(const std::vector<std::string>& args);
int RunExport(const std::vector<std::string>& args);
int RunIcon(const std::vector<std::string>& args);

}  // namespace partfam::cli
