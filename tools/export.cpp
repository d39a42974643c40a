// partfam export: the evaluated table, for programs, on standard output or into a file.
#include "cli.h"

#include <partfam/family.h>
#include <partfam/table.h>
#include <partfam/xml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace partfam::cli {

namespace {

// Evaluates a family's table and writes it as XML, CSV or JSON. RunExport settles the arguments
// and the output target first, has OpenFamilyFiles open the family, then builds the complete
// result as one string before a byte of it is written. XML text comes from the family table itself
// and passes through XmlText; CSV and JSON share EvaluatedTable and reach their text through
// TableText. Bad input and failed writes leave as a thrown UsageError, so a failure during
// evaluation produces no partial output.
const char kExportHelp[] =
    "usage: partfam export FAMILY.xml --format xml|csv|json [--strings FILE]... [--lang LANG]\n"
    "                     [-o FILE]\n"
    "\n"
    "Opens the family, evaluates every cell with the reference unit evaluator and writes the\n"
    "evaluated table:\n"
    "\n"
    "  xml    the family's FamilyTable element with every member's cells holding their values, and\n"
    "         a cell added for each column a member has none for (a column formula's value); a\n"
    "         cell whose value cannot be read keeps its text, a column without a value gets no\n"
    "         cell. Written in UTF-8, which the declaration names.\n"
    "  csv    one line per member, the row id first, then the values under the column titles; a\n"
    "         cell whose evaluation failed holds the name of the result.\n"
    "  json   {\"columns\": [{\"id\", \"title\"}, ...], \"rows\": [{\"id\", \"values\": {...}}, ...]},\n"
    "         a failed cell as {\"error\": NAME}.\n"
    "\n"
    "FAMILY.xml (or one strings FILE) may be -, standard input.\n"
    "\n"
    "  --format F       xml, csv or json (required).\n"
    "  --strings FILE   a strings document; may be given more than once. Without it, the files\n"
    "                   FamilyStrings.*.xml beside FAMILY.xml are used (none for standard input).\n"
    "  --lang LANG      the language of titles and values (an xml:lang of the strings documents);\n"
    "                   default: the user's locale when present, else en-US, else the first.\n"
    "  -o FILE          write to FILE instead of standard output (- is standard output). The file\n"
    "                   is replaced only once the whole export is written: on any failure, and\n"
    "                   for a read-only FILE, a former file stays as it was.\n"
    "\n"
    "Writes no other file (no value-cache file either).\n";

// Kept apart from Format, which has an aligned table but no XML; RunExport maps Csv and Json onto
// it.
enum class ExportFormat { Xml, Csv, Json };

// Names match exactly, letter case included: "csv" is accepted, "CSV" throws.
ExportFormat ParseExportFormat(const std::string& name)
{
    if (name == "xml") return ExportFormat::Xml;
    if (name == "csv") return ExportFormat::Csv;
    if (name == "json") return ExportFormat::Json;
    throw UsageError{"export: unknown format '" + name + "' (xml, csv or json)"};
}

// A CSV line does not carry its row's id as JSON does: it goes first.
void PutRowIdsFirst(Table& table)
{
    // Heading and key are inserted together, since both lists describe the same columns by
    // position.
    table.header.insert(table.header.begin(), "RowId");
    table.keys.insert(table.keys.begin(), "RowId");
    for (size_t r = 0; r < table.rows.size(); ++r) {
        // Relies on rowIds and failed having an entry for each row.
        table.rows[r].insert(table.rows[r].begin(), table.rowIds[r]);
        // The error flags must shift with their cells: {false, true} becomes {false, false, true}.
        // Without this the mark would sit one column to the left of the failed cell.
        table.failed[r].insert(table.failed[r].begin(), false);
    }
}

// WriteTable only knows how to write to a stream, so a stream in memory collects its output as a
// string.
std::string TableText(const Table& table, Format format)
{
    char* data = nullptr;
    size_t size = 0;
    std::FILE* memory = open_memstream(&data, &size);
    if (memory == nullptr) throw UsageError{"export: out of memory"};
    WriteTable(table, format, memory);
    // Closing flushes the stream and settles data and size; read earlier, they could be stale.
    std::fclose(memory);
    // Copied by size, then the buffer is freed here because open_memstream leaves it to its
    // caller.
    std::string text(data, size);
    std::free(data);
    return text;
}

// The text in UTF-8, its declaration saying so: the library's text declares the UTF-16 of
// its wide string, which is not what is written.
std::string XmlText(const std::wstring& xml)
{
    std::string text = Utf8(xml);
    // The first "?>" closes the declaration, when there is one.
    const size_t end = text.find("?>");
    const size_t encoding = text.compare(0, 5, "<?xml") == 0 ? text.find("encoding='UTF-16'") : std::string::npos;
    // The match must lie before the end of the declaration, so the same words in an attribute or
    // element further on are left alone. 17 is the length of encoding='UTF-16'; the replacement is
    // one character shorter.
    if (encoding != std::string::npos && end != std::string::npos && encoding < end)
        text.replace(encoding, 17, "encoding='UTF-8'");
    return text + "\n";
}

}  // namespace

// Returns kExitOk for a finished export or for --help; everything else that goes wrong is thrown.
// Arguments are taken from left to right, so a repeated --format, --lang or -o replaces the
// earlier one, while each --strings adds a file.
int RunExport(const std::vector<std::string>& args)
{
    std::string familyPath, language, outputPath;
    bool familyGiven = false, formatGiven = false;
    std::vector<std::string> stringsPaths;
    ExportFormat format = ExportFormat::Xml;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it again. With FAMILY.xml --format csv, the call at i = 1 returns "csv" and leaves
        // i at 2. arg still refers to the option, which keeps its name right in the message.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError{"export: " + arg + " needs a value"};
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kExportHelp, stdout);
            return kExitOk;
        } else if (arg == "--strings") {
            stringsPaths.push_back(value());
            if (stringsPaths.back().empty()) throw UsageError{"export: --strings needs a file name"};
        } else if (arg == "--lang") {
            language = value();
            if (language.empty()) throw UsageError{"export: --lang needs a language, such as en-US"};
        } else if (arg == "--format") {
            format = ParseExportFormat(value());
            formatGiven = true;
        } else if (arg == "-o" || arg == "--output") {
            outputPath = value();
            if (outputPath.empty()) throw UsageError{"export: -o needs a file name"};
        } else if (arg.size() > 1 && arg[0] == '-') {
            // The length test lets a lone "-" through to the next branch, where it becomes the
            // family path, standard input.
            throw UsageError{"export: unknown option '" + arg + "' (see partfam export --help)"};
        } else if (!familyGiven) {
            familyPath = arg;
            familyGiven = true;
            if (familyPath.empty()) throw UsageError{"export: the family file name is empty"};
        } else {
            throw UsageError{"export: more than one family file given"};
        }
    }
    if (!familyGiven) throw UsageError{"export: no family file given (see partfam export --help)"};
    // format starts as Xml only to have a value; the flag makes sure that default is never used
    // unasked.
    if (!formatGiven) throw UsageError{"export: no --format given (xml, csv or json)"};
    const bool familyFromInput = familyPath == kStandardInput;
    // Standard input can be read through only once. A family "-" together with --strings - counts
    // 2 and is refused.
    if (std::count(stringsPaths.begin(), stringsPaths.end(), kStandardInput) + (familyFromInput ? 1 : 0) > 1)
        throw UsageError{"export: standard input (-) given more than once"};
    // The "-" constant serves here for standard output: no -o and -o - both leave toFile false.
    const bool toFile = !outputPath.empty() && outputPath != kStandardInput;
    const std::wstring target = toFile ? FromUtf8(outputPath.data(), outputPath.size()) : std::wstring();
    // Refused before the work rather than after it.
    if (toFile) {
        std::error_code error;
        // The overload with an error code does not throw: a path that does not exist yet gives
        // false and is accepted as a new file.
        if (std::filesystem::is_directory(outputPath, error))
            throw UsageError{outputPath + ": is a directory, not a file"};
        if (IsWriteProtected(target.c_str())) throw UsageError{outputPath + ": is read-only; not replaced"};
    }

    Progress progress;
    // Only the family is kept. The record of files and encodings is dropped, since an export does
    // not write back in the encoding of its source.
    std::unique_ptr<CEncapFamily> opened =
        OpenFamilyFiles("export", familyPath, stringsPaths, language, progress).family;
    CEncapFamily& family = *opened;
    // Not checked for null: OpenFamilyFiles has already thrown in that case.
    CEncapFamilyTable* table = family.GetEncapFamilyTable();
    CString lang;
    // Asks the family which language it settled on, as the language argument may be empty.
    family.GetActualLanguage(lang);

    std::string text;
    if (format == ExportFormat::Xml) {
        // Every value is evaluated here, where the rows can be counted for the progress bar;
        // the export then reads them from the value cache.
        progress.Stage("evaluating", table->GetRowsCount());
        CString value;
        for (const CString& rowId : table->GetAllRowIDs()) {
            // The result is not looked at: a cell that fails must not stop the export.
            for (const CString& columnId : table->GetAllColumnIDs()) table->GetValue(rowId, columnId, lang, value);
            progress.Step();
        }
        // The export call reports no steps, so its stage has a total of 0 and shows a moving
        // block.
        progress.Stage("exporting", 0);
        CComBSTR xml;
        if (!table->GetEvaluatedXml(xml))
            throw UsageError{DisplayName(familyPath) +
                             ": the table cannot be exported: an element among its rows has no RowId, or one in a "
                             "row no ColumnId"};
        text = XmlText(xml.m_str);
    } else {
        Table evaluated = EvaluatedTable(*table, lang, progress);
        // JSON is left out because it carries each row's id beside its values; a second copy would
        // appear as an extra column.
        if (format == ExportFormat::Csv) PutRowIdsFirst(evaluated);
        text = TableText(evaluated, format == ExportFormat::Csv ? Format::Csv : Format::Json);
    }
    // The bar has to be gone before text reaches standard output, which may be the same terminal.
    progress.Finish();

    if (toFile) {
        // Called only with the complete text, so an evaluation or export error above never touches
        // the target.
        if (!WriteFileReplacing(target.c_str(), text.data(), text.size()))
            throw UsageError{outputPath + ": cannot write file; a former file is left as it was"};
        return kExitOk;
    }
    // A short count shows some failures at once, but buffered bytes may fail only when flushed, on
    // a full disk for example; without the flush the command would report success.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        throw UsageError{"export: cannot write standard output"};
    return kExitOk;
}

}  // namespace partfam::cli
