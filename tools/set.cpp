// partfam set: edits a family's table (cell values, column formulas, rows) and writes the
// family file and its strings files back, all of them or none.
#include "cli.h"

#include <partfam/family.h>
#include <partfam/table.h>
#include <partfam/util.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace partfam::cli {

namespace {

const char kSetHelp[] =
    "usage: partfam set FAMILY.xml [--strings FILE]... [--lang LANG] [--dry-run] EDIT...\n"
    "\n"
    "Edits the family's table through the library, in the order the edits are given, then writes\n"
    "the family file and the strings files whose documents changed back in place, keeping each\n"
    "file's encoding. Every new file is written beside its target first; only when all of them\n"
    "are complete do they replace the former files, so a failure changes no file.\n"
    "\n"
    "Edits:\n"
    "  --value ROW COLUMN TEXT   the cell of the row and column (ids); TEXT must suit the column's\n"
    "                            type and range; an expression in a numeric column is stored as\n"
    "                            its value. For a localized column, the text in the language.\n"
    "                            The RID column, each row's id, is not set (nor its formula).\n"
    "  --formula COLUMN TEXT     the column's formula (a custom column's: its range).\n"
    "  --insert-row [ID]         a new row at the end, with that id or a new GUID; an ID may not\n"
    "                            start with --.\n"
    "  --delete-row ID           deletes the row.\n"
    "\n"
    "An edit that is refused prints \"partfam set: EDIT: REASON\" and no file is written.\n"
    "\n"
    "Exit status: 0 when every edit was made and written, 1 when an edit was refused, 2 for bad\n"
    "usage, input that cannot be read or files that cannot be written.\n"
    "\n"
    "  --strings FILE   a strings document; may be given more than once. Without it, the files\n"
    "                   FamilyStrings.*.xml beside FAMILY.xml are used.\n"
    "  --lang LANG      the language of localized values and formulas (an xml:lang of the strings\n"
    "                   documents); default as for show.\n"
    "  --dry-run        prints one line per edit (\"r1 W: 5 -> 6\", \"formula L: {W}*2 -> {W}*3\",\n"
    "                   \"insert row ID\", \"delete row ID\") and writes nothing.\n"
    "\n"
    "Neither FAMILY.xml nor a strings FILE may be standard input. A written file that had its\n"
    "elements on lines of their own is indented by two spaces a level.\n";

struct Edit {
    enum Kind { Value, Formula, InsertRow, DeleteRow };
    Kind kind;
    std::vector<std::string> args;

    // The edit as given, for messages.
    std::string Shown() const
    {
        static const char* const kFlags[] = {"--value", "--formula", "--insert-row", "--delete-row"};
        std::string shown = kFlags[kind];
        for (const auto& arg : args) shown += " " + arg;
        return shown;
    }
};

CString Wide(const std::string& text)
{
    return CString(FromUtf8(text.data(), text.size()));
}

// Thrown by an edit the table refuses.
struct Refusal {
    std::string reason;
};

// "real in mm": a column's data type and unit.
std::string TypeOf(const CEncapFamilyColumn& column)
{
    std::string type = Utf8(LowerCased(DataTypes::ItemTypeNum2Str(column.GetDataType())).str());
    const CString& unit = column.GetUnitType();
    if (!unit.IsEmpty() && unit != L"ul") type += " in " + Utf8(unit.str());
    return type;
}

std::string InvalidValueReason(const CEncapFamilyColumn& column)
{
    if (column.IsCustom()) {
        CString formula;
        column.GetFormula(formula);
        return "not a valid value for the column's type and its range " + Utf8(formula.str());
    }
    return "not a valid value for the column's type, " + TypeOf(column);
}

class Editor {
public:
    Editor(CEncapFamily& family, bool dryRun) : m_table(*family.GetEncapFamilyTable()), m_dryRun(dryRun)
    {
        family.GetActualLanguage(m_language);
    }

    // Makes the edit in the documents; in a dry run, also says what it changed.
    void Apply(const Edit& edit)
    {
        switch (edit.kind) {
            case Edit::Value:
                SetValue(edit.args[0], edit.args[1], edit.args[2]);
                break;
            case Edit::Formula:
                SetFormula(edit.args[0], edit.args[1]);
                break;
            case Edit::InsertRow:
                InsertRow(edit.args.empty() ? std::string() : edit.args[0]);
                break;
            case Edit::DeleteRow:
                DeleteRow(edit.args[0]);
                break;
        }
    }

private:
    CEncapFamilyColumn& Column(const std::string& columnId)
    {
        CEncapFamilyColumn* column = m_table.GetFamilyColumnByID(Wide(columnId));
        if (column == nullptr) throw Refusal{"the table has no column " + columnId};
        // Each row's RID cell is its id, written when the row is made; another value, or a
        // formula (which removes the rows' cells), would part the two.
        if (column->GetColumnID().CompareNoCase(L"RID") == 0)
            throw Refusal{"the column RID holds each row's id, which set does not change"};
        return *column;
    }

    CString RowId(const std::string& rowId)
    {
        CEncapFamilyRow* row = m_table.GetFamilyRowByID(Wide(rowId));
        if (row == nullptr) throw Refusal{"the table has no row " + rowId};
        CString id;
        row->GetRowID(id);
        return id;
    }

    void SetValue(const std::string& rowText, const std::string& columnText, const std::string& text)
    {
        const CString rowId = RowId(rowText);
        CEncapFamilyColumn& column = Column(columnText);
        const CString columnId = column.GetColumnID();
        CString value = Wide(text);
        if (!m_table.IsCellValueValid(rowId, columnId, value)) throw Refusal{InvalidValueReason(column)};
        CString before;
        const CTableEvaluator::EvaluateResult read = m_table.GetValue(rowId, columnId, m_language, before);
        const bool readable = read == CTableEvaluator::EvalOk || read == CTableEvaluator::EvalUnitlessWarning;
        m_table.SetValue(rowId, columnId, value, true);
        Say(Utf8(rowId.str()) + " " + Utf8(columnId.str()) + ": " + (readable ? Utf8(before.str()) : ResultName(read)) +
            " -> " + Utf8(value.str()));
    }

    void SetFormula(const std::string& columnText, const std::string& text)
    {
        CEncapFamilyColumn& column = Column(columnText);
        CString before;
        column.GetFormula(before, m_language);
        const CTableEvaluator::EvaluateResult result = column.SetFormula(Wide(text), m_language);
        if (result != CTableEvaluator::EvalOk) throw Refusal{ResultName(result)};
        Say("formula " + Utf8(column.GetColumnID().str()) + ": " + Utf8(before.str()) + " -> " + text);
    }

    void InsertRow(const std::string& rowText)
    {
        const CString rowId = Wide(rowText);
        if (!rowId.IsEmpty() && m_table.GetFamilyRowByID(rowId) != nullptr)
            throw Refusal{"the table has a row " + rowText + " already"};
        CEncapFamilyRow* row = m_table.InsertNewRow(static_cast<int>(m_table.GetRowsCount()), rowId);
        if (row == nullptr) throw Refusal{"the table cannot take a row here"};
        CString id;
        row->GetRowID(id);
        Say("insert row " + Utf8(id.str()));
    }

    void DeleteRow(const std::string& rowText)
    {
        const CString rowId = RowId(rowText);
        if (!m_table.DeleteRow(m_table.GetFamilyRowIndexByID(rowId))) throw Refusal{"the row cannot be deleted"};
        Say("delete row " + Utf8(rowId.str()));
    }

    void Say(const std::string& line) const
    {
        if (m_dryRun) std::printf("%s\n", line.c_str());
    }

    CEncapFamilyTable& m_table;
    const bool m_dryRun;
    CString m_language;
};

// Reaches the library's indentation of a document in memory.
struct Indenter : XMLParser {
    static void Indent(const XMLParser& document) { FormatXml(document.GetDocument(), nullptr, 0); }
};

// One file to write back: where, how encoded, and the document that goes into it.
struct Output {
    InputFile file;
    XMLParser document;
};

// The file a path names, through a symbolic link: the link stays and its target is replaced.
std::string WrittenPath(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) return path;
    std::filesystem::path target = std::filesystem::canonical(path, error);
    return error ? path : target.string();
}

// Writes every output to a temporary file beside its target, then, once all are complete,
// puts them in place one after another. Throws UsageError when any cannot be written; before
// the first replacement that leaves every file as it was.
void WriteAll(const std::vector<Output>& outputs)
{
    std::vector<std::string> paths;
    for (const Output& output : outputs) {
        paths.push_back(WrittenPath(output.file.path));
        if (IsWriteProtected(Wide(paths.back())))
            throw UsageError{"set: " + output.file.path + ": the file is read-only; no file was changed"};
    }
    std::vector<std::unique_ptr<FileReplacer>> replacers;
    for (size_t i = 0; i < outputs.size(); ++i) {
        CComBSTR text;
        // The parse dropped the file's layout: a file laid out for people is indented again.
        if (outputs[i].file.encoding.indented) Indenter::Indent(outputs[i].document);
        if (!outputs[i].document.GetXml(text))
            throw UsageError{"set: " + outputs[i].file.path + ": the document cannot be written; no file was changed"};
        const std::string bytes = EncodeText(text.m_str, outputs[i].file.encoding);
        replacers.push_back(std::make_unique<FileReplacer>(Wide(paths[i])));
        if (!replacers.back()->IsOpen() || !replacers.back()->Write(bytes.data(), bytes.size()))
            throw UsageError{"set: " + outputs[i].file.path + ": cannot write the file; no file was changed"};
    }
    for (size_t i = 0; i < replacers.size(); ++i) {
        if (replacers[i]->Commit()) continue;
        std::string done;
        for (size_t j = 0; j < i; ++j) done += (j ? ", " : "") + outputs[j].file.path;
        throw UsageError{"set: " + outputs[i].file.path + ": cannot replace the file" +
                         (done.empty() ? std::string("; no file was changed") : "; already replaced: " + done)};
    }
}

}  // namespace

int RunSet(const std::vector<std::string>& args)
{
    std::string familyPath, language;
    bool familyGiven = false;
    bool dryRun = false;
    std::vector<std::string> stringsPaths;
    std::vector<Edit> edits;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](const char* what) -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError{"set: " + arg + " needs " + what};
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kSetHelp, stdout);
            return kExitOk;
        } else if (arg == "--dry-run") {
            dryRun = true;
        } else if (arg == "--strings") {
            stringsPaths.push_back(value("a file name"));
            if (stringsPaths.back().empty()) throw UsageError{"set: --strings needs a file name"};
        } else if (arg == "--lang") {
            language = value("a language");
            if (language.empty()) throw UsageError{"set: --lang needs a language, such as en-US"};
        } else if (arg == "--value") {
            const std::string& row = value("a row, a column and a value");
            const std::string& column = value("a row, a column and a value");
            edits.push_back(Edit{Edit::Value, {row, column, value("a row, a column and a value")}});
        } else if (arg == "--formula") {
            const std::string& column = value("a column and a formula");
            edits.push_back(Edit{Edit::Formula, {column, value("a column and a formula")}});
        } else if (arg == "--insert-row") {
            // The id is optional: what follows is an id unless it is an option.
            Edit edit{Edit::InsertRow, {}};
            if (i + 1 < args.size() && args[i + 1].compare(0, 2, "--") != 0) {
                edit.args.push_back(args[++i]);
                if (edit.args.back().empty()) throw UsageError{"set: --insert-row: the row id is empty"};
            }
            edits.push_back(std::move(edit));
        } else if (arg == "--delete-row") {
            edits.push_back(Edit{Edit::DeleteRow, {value("a row id")}});
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError{"set: unknown option '" + arg + "' (see partfam set --help)"};
        } else if (!familyGiven) {
            familyPath = arg;
            familyGiven = true;
            if (familyPath.empty()) throw UsageError{"set: the family file name is empty"};
        } else {
            throw UsageError{"set: more than one family file given"};
        }
    }
    if (!familyGiven) throw UsageError{"set: no family file given (see partfam set --help)"};
    if (edits.empty()) throw UsageError{"set: no edit given (see partfam set --help)"};
    // The files are written back where they were read.
    if (familyPath == kStandardInput ||
        std::find(stringsPaths.begin(), stringsPaths.end(), kStandardInput) != stringsPaths.end())
        throw UsageError{"set: standard input (-) cannot be written back; give the files"};

    Progress progress;
    OpenedFamily opened = OpenFamilyFiles("set", familyPath, stringsPaths, language, progress);
    progress.Finish();
    CEncapFamily& family = *opened.family;
    // A strings file whose language another file also has is not in the family: its edits
    // would be lost, or the other document written into it.
    for (size_t i = 0; i < opened.stringsFiles.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (opened.stringsFiles[i].path == opened.stringsFiles[j].path)
                throw UsageError{"set: " + opened.stringsFiles[i].path +
                                 ": another strings file has the same language; give one file per language"};

    std::vector<Output> outputs;
    outputs.push_back(Output{opened.familyFile, family.GetFamilyXML()});
    for (size_t i = 0; i < opened.stringsFiles.size(); ++i) {
        Output output{opened.stringsFiles[i], XMLParser()};
        family.GetStringsFamilyXML(static_cast<int>(i), output.document);
        outputs.push_back(std::move(output));
    }
    std::vector<uint64_t> changeCounts;
    for (const Output& output : outputs) changeCounts.push_back(output.document.GetDocumentChangeCount());

    Editor editor(family, dryRun);
    for (const Edit& edit : edits) {
        try {
            editor.Apply(edit);
        } catch (const Refusal& refusal) {
            std::fflush(stdout);
            std::fprintf(stderr, "partfam set: %s: %s\n", edit.Shown().c_str(), refusal.reason.c_str());
            return kExitFinding;
        }
    }
    if (dryRun) return kExitOk;

    // A document no edit touched keeps its file as it is, byte for byte.
    std::vector<Output> changed;
    for (size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i].document.GetDocumentChangeCount() != changeCounts[i]) changed.push_back(outputs[i]);
    WriteAll(changed);
    return kExitOk;
}

}  // namespace partfam::cli
