// partfam show: every member's evaluated value for every column.
#include "cli.h"

#include <partfam/family.h>
#include <partfam/table.h>
#include <partfam/xml.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace partfam::cli {

namespace {

const char kShowHelp[] =
    "usage: partfam show FAMILY.xml [--properties] [--strings FILE]... [--lang LANG]\n"
    "                   [--format table|csv|json]\n"
    "\n"
    "Opens the family, evaluates every cell with the reference unit evaluator and prints one line\n"
    "per member: the column titles (with units) as header, then the values. A cell whose evaluation\n"
    "failed shows the name of the result instead of a value.\n"
    "\n"
    "FAMILY.xml (or one strings FILE) may be -, standard input.\n"
    "\n"
    "  --properties     print the family's properties instead of its members, one line each:\n"
    "                   display name, description, standard, standards organisation,\n"
    "                   manufacturer, standard and family revision, folder, revision id, internal\n"
    "                   name, library, thumbnail and category; texts in the language of --lang.\n"
    "  --strings FILE   a strings document; may be given more than once. Without it, the files\n"
    "                   FamilyStrings.*.xml beside FAMILY.xml are used (none for standard input).\n"
    "  --lang LANG      the language of titles, values and properties (an xml:lang of the strings\n"
    "                   documents); default: the user's locale when present, else en-US, else\n"
    "                   the first.\n"
    "  --format F       table (default), csv or json. In the table, line breaks and tabs inside a\n"
    "                   value are shown as \\n, \\r and \\t.\n"
    "\n"
    "Above the table, a line names the source of a family linked to one (library and family, and\n"
    "whether the source is active), and another says when the family table is marked sick.\n"
    "\n"
    "Reads only; writes no file (no value-cache file either).\n";

// One line per property, in the family's actual language: label, value; the key names the
// property for programs.
Table PropertiesOf(const CEncapFamily& family)
{
    struct Shown {
        const char* key;
        const char* label;
        FamilyPropType type;
    };
    // The order here is the order of output. The category is read through GetCategoryID and not by
    // a property type, so it is added after the loop and comes last.
    static const Shown kShown[] = {
        {"DisplayName", "Display name", FamilyPropDisplayName},
        {"Description", "Description", FamilyPropDescription},
        {"Standard", "Standard", FamilyPropStandard},
        {"StandardsOrg", "Standards organisation", FamilyPropStandardsOrg},
        {"Manufacturer", "Manufacturer", FamilyPropManufacturer},
        {"StandardRevision", "Standard revision", FamilyPropStandardRevision},
        {"FamilyRevision", "Family revision", FamilyPropFamilyRevision},
        {"FolderName", "Folder", FamilyPropFolderName},
        {"RevisionId", "Revision id", FamilyPropRevisionId},
        {"InternalName", "Internal name", FamilyPropInternalName},
        {"Library", "Library", FamilyPropLibrary},
        {"ThumbnailPath", "Thumbnail", FamilyPropThumbnailPath},
    };
    Table out;
    out.header = {"Property", "Value"};
    out.keys = {"property", "value"};
    // Adds to rows, failed and rowIds together, so that one index names the same line in all
    // three. A line has two cells, hence two flags; both are false because a property read is not
    // reported as a failed evaluation.
    auto add = [&](const char* key, const char* label, const CString& value) {
        out.rows.push_back({label, Utf8(value.str())});
        out.failed.push_back({false, false});
        out.rowIds.push_back(key);
    };
    for (const Shown& shown : kShown) {
        CString value;
        family.GetFamilyProperty(shown.type, value);
        add(shown.key, shown.label, value);
    }
    CString category;
    family.GetCategoryID(category);
    add("CategoryId", "Category", category);
    return out;
}

// An attribute's text on a line of its own, with line breaks and tabs escaped as in the table.
std::string OneLine(const CString& text)
{
    std::string shown;
    // The loop goes over UTF-8 bytes. That is enough, as the bytes of a multi-byte character are
    // 0x80 or above and cannot match a line break or a tab. A backslash already in the text is
    // copied as it is.
    for (const char c : Utf8(text.str())) {
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else {
            shown += c;
        }
    }
    return shown;
}

// The lines above the table: the link to the source and the table's health, each when it
// applies. For people only: csv and json stay the table alone.
void WriteFamilyNotes(const CEncapFamily& family, std::FILE* out)
{
    if (family.IsLinked()) {
        CString library, moniker;
        family.GetCopyFrom(library);
        family.GetSourceMoniker(moniker);
        std::fprintf(out, "linked to library \"%s\", family \"%s\"; the source is %s\n", OneLine(library).c_str(),
                     OneLine(moniker).c_str(), family.IsSrcActive() ? "active" : "inactive");
    }
    if (family.IsSickFamilyTable()) {
        CString health;
        family.GetHealthStatus(health);
        std::fprintf(out, "the family table is marked sick (health status \"%s\")\n", OneLine(health).c_str());
    }
}

// The titles with their units, and the column ids.
void EvaluatedColumns(CEncapFamilyTable& table, const CString& lang, std::vector<std::string>& header,
                      std::vector<std::string>& keys)
{
    // Header and keys grow in step, in the order of GetAllColumnIDs. EvaluatedRow follows the same
    // order, so cell c of a row belongs under header c.
    for (const CString& columnId : table.GetAllColumnIDs()) {
        CEncapFamilyColumn* column = table.GetFamilyColumnByID(columnId);
        CString title, unit;
        column->GetTitle(title, lang);
        if (title.IsEmpty()) title = columnId;
        column->GetUnitType(unit);
        // The unit "ul" is treated like no unit. A column titled Length with the unit mm becomes
        // "Length (mm)"; with ul it stays "Length".
        if (!unit.IsEmpty() && unit != L"ul") title += L" (" + unit + L")";
        header.push_back(Utf8(title.str()));
        keys.push_back(Utf8(columnId.str()));
    }
}

// A member's values, a failed read as the result's name.
void EvaluatedRow(CEncapFamilyTable& table, const CString& rowId, const CString& lang, TableRow& row)
{
    const std::vector<CString>& columnIds = table.GetAllColumnIDs();
    // A caller may pass the same row again: the sizes are set to the column count, and the cells,
    // flags and id are all overwritten below, so nothing of the previous member is left.
    row.cells.resize(columnIds.size());
    row.failed.resize(columnIds.size());
    for (size_t c = 0; c < columnIds.size(); ++c) {
        CString value;
        CTableEvaluator::EvaluateResult result = table.GetValue(rowId, columnIds[c], lang, value);
        // EvalUnitlessWarning still counts as a value and is printed as one. For a result other
        // than these two the text in value is ignored and the result's name takes its place, with
        // failed set so that a writer can tell it from real text.
        const bool bad = result != CTableEvaluator::EvalOk && result != CTableEvaluator::EvalUnitlessWarning;
        row.cells[c] = bad ? ResultName(result) : Utf8(value.str());
        row.failed[c] = bad;
    }
    row.id = Utf8(rowId.str());
}

}  // namespace

// Holds the whole table in memory, unlike RunShow, which writes row by row. It opens a progress
// stage and steps it once per member but does not finish it, which is left to the caller.
Table EvaluatedTable(CEncapFamilyTable& table, const CString& lang, Progress& progress)
{
    Table out;
    EvaluatedColumns(table, lang, out.header, out.keys);
    progress.Stage("evaluating", table.GetRowsCount());
    const size_t rows = table.GetAllRowIDs().size();
    out.rows.reserve(rows);
    out.failed.reserve(rows);
    out.rowIds.reserve(rows);
    for (const CString& rowId : table.GetAllRowIDs()) {
        TableRow row;
        EvaluatedRow(table, rowId, lang, row);
        out.rows.push_back(std::move(row.cells));
        out.failed.push_back(std::move(row.failed));
        out.rowIds.push_back(std::move(row.id));
        progress.Step();
    }
    return out;
}

// Reads and checks all arguments before a file is opened, so a wrong command line fails early.
// --help ends the run where it is met: an error in an argument before it is still thrown, one
// after it is not seen.
int RunShow(const std::vector<std::string>& args)
{
    std::string familyPath, language;
    bool familyGiven = false;
    bool properties = false;
    std::vector<std::string> stringsPaths;
    Format format = Format::Table;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Returns the argument after the option and moves i onto it, so the loop does not take it
        // for an option or a file. With --lang de-DE f.xml, i goes from 0 to 1 and the next pass
        // starts at f.xml. The value may begin with a dash, which lets --strings - name standard
        // input.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError{"show: " + arg + " needs a value"};
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kShowHelp, stdout);
            return kExitOk;
        } else if (arg == "--properties") {
            properties = true;
        } else if (arg == "--strings") {
            stringsPaths.push_back(value());
            if (stringsPaths.back().empty()) throw UsageError{"show: --strings needs a file name"};
        } else if (arg == "--lang") {
            language = value();
            if (language.empty()) throw UsageError{"show: --lang needs a language, such as en-US"};
        } else if (arg == "--format") {
            format = ParseFormat(value());
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone - has length 1, so it does not end up here but is taken as the family path
            // below.
            throw UsageError{"show: unknown option '" + arg + "' (see partfam show --help)"};
        } else if (!familyGiven) {
            familyPath = arg;
            familyGiven = true;
            if (familyPath.empty()) throw UsageError{"show: the family file name is empty"};
        } else {
            throw UsageError{"show: more than one family file given"};
        }
    }
    if (!familyGiven) throw UsageError{"show: no family file given (see partfam show --help)"};
    // Standard input can be read once.
    const bool familyFromInput = familyPath == kStandardInput;
    // Family and strings files share the one input: a family of - with one --strings - counts 1 +
    // 1 = 2 and is refused, as are two --strings -.
    if (std::count(stringsPaths.begin(), stringsPaths.end(), kStandardInput) + (familyFromInput ? 1 : 0) > 1)
        throw UsageError{"show: standard input (-) given more than once"};

    Progress progress;
    // The family pointer is moved out of the returned object, the rest of which is gone after this
    // statement. opened owns the family, so the reference and the table pointer taken from it
    // below must not be used after it.
    std::unique_ptr<CEncapFamily> opened = OpenFamilyFiles("show", familyPath, stringsPaths, language, progress).family;
    CEncapFamily& family = *opened;
    CEncapFamilyTable* table = family.GetEncapFamilyTable();
    CString lang;
    // Asked of the opened family rather than taken from language, which is empty when --lang is
    // not given.
    family.GetActualLanguage(lang);

    if (properties) {
        progress.Finish();
        if (format == Format::Table) WriteFamilyNotes(family, stdout);
        WriteTable(PropertiesOf(family), format, stdout);
        return kExitOk;
    }

    // Every value is read once here, which keeps it in the table's value cache; the rows are
    // then written one at a time from there, so that the text of a large table is never held
    // whole beside the family.
    std::vector<std::string> header, keys;
    EvaluatedColumns(*table, lang, header, keys);
    progress.Stage("evaluating", table->GetRowsCount());
    TableRow row;
    for (const CString& rowId : table->GetAllRowIDs()) {
        EvaluatedRow(*table, rowId, lang, row);
        progress.Step();
    }
    progress.Finish();
    if (format == Format::Table) WriteFamilyNotes(family, stdout);
    // The callback turns the row number r into a member id through this list, so the table's rows
    // must stay as they are until WriteTableRows returns.
    const std::vector<CString>& rowIds = table->GetAllRowIDs();
    WriteTableRows(
        header, keys, rowIds.size(), [&](size_t r, TableRow& shown) { EvaluatedRow(*table, rowIds[r], lang, shown); },
        format, stdout);
    return kExitOk;
}

}  // namespace partfam::cli
