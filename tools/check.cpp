// partfam check: what is wrong in a family's table: formulas, cell values, values that must be
// unique.
#include "cli.h"

#include <partfam/family.h>
#include <partfam/table.h>
#include <partfam/util.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace partfam::cli {

namespace {

// Finds the faults in a family's table and writes each as a finding, changing no file. RunCheck
// reads the arguments, opens the family and hands it to a Checker, which makes three passes:
// column formulas, then cells, then values that must be unique. The passes append to one list of
// findings and read in one language; the formula pass also notes the faulty columns, which the
// cell pass needs, so their order matters. The free functions word a failure that a pass has
// already detected, and WriteFindings prints the list once all passes are done.
const char kCheckHelp[] =
    "usage: partfam check FAMILY.xml [--strings FILE]... [--lang LANG] [--format table|csv|json]\n"
    "\n"
    "Opens the family and checks its table with the reference unit evaluator:\n"
    "  - every column formula: braces, references to columns that do not exist, columns that\n"
    "    depend on themselves, a value of the column's type (a custom column: a numeric range);\n"
    "  - every cell's value: that it can be evaluated, fits the column's data type (an integer\n"
    "    column holds whole numbers, a Boolean one logical values) and a custom column's range;\n"
    "  - that key columns and the file-name column hold no value twice (file names without\n"
    "    regard to case), and that the file-name formula follows every custom column.\n"
    "One line per finding: the row (empty for a column's finding), the column id and what is\n"
    "wrong. The rows that take a column's faulty formula, and values that fail only because a\n"
    "value they refer to fails, are not listed again.\n"
    "\n"
    "Exit status: 0 when nothing was found, 1 when there are findings, 2 when the input cannot be\n"
    "read.\n"
    "\n"
    "FAMILY.xml (or one strings FILE) may be -, standard input.\n"
    "\n"
    "  --strings FILE   a strings document; may be given more than once. Without it, the files\n"
    "                   FamilyStrings.*.xml beside FAMILY.xml are used (none for standard input).\n"
    "  --lang LANG      the language whose values are checked (an xml:lang of the strings\n"
    "                   documents); default as for show.\n"
    "  --format F       table (default; nothing is written when there is no finding), csv or\n"
    "                   json ({\"findings\": [{\"row\", \"column\", \"result\", \"finding\"}, ...]}).\n"
    "\n"
    "Reads only; writes no file.\n";

using Result = CTableEvaluator::EvaluateResult;

// One fault, passed from the passes to WriteFindings. Its strings are already UTF-8, so nothing in
// it depends on the family.
struct Finding {
    std::string row;  // empty: the column as a whole
    std::string column;
    // A borrowed pointer that is never freed here, so what is stored must outlive the finding.
    const char* result;  // the result name of a failed check or read; null for other findings
    std::string text;
};

// A unitless warning counts as a successful read: the value is there, and the caller goes on to
// validate it instead of reporting a failure.
bool Succeeded(Result result)
{
    return result == CTableEvaluator::EvalOk || result == CTableEvaluator::EvalUnitlessWarning;
}

// "real in mm": a column's data type and unit, for a finding.
std::string TypeOf(const CEncapFamilyColumn& column)
{
    std::string type = Utf8(LowerCased(DataTypes::ItemTypeNum2Str(column.GetDataType())).str());
    const CString& unit = column.GetUnitType();
    // A column whose unit is empty or "ul" shows its type alone.
    if (!unit.IsEmpty() && unit != L"ul") type += " in " + Utf8(unit.str());
    return type;
}

std::string Quoted(const CString& text)
{
    return "\"" + Utf8(text.str()) + "\"";
}

// The first reference of the formula to a column the table does not have; empty when none.
CString UnknownReference(CEncapFamilyTable& table, const CString& formula)
{
    std::vector<FormulaToken> tokens;
    table.GetEvaluator()->TokenizeFormula(formula, tokens);
    for (const FormulaToken& token : tokens) {
        // The token holds the bare column id; callers add the braces when they show it. The first
        // missing column ends the search, so a formula with two missing columns names only the
        // leftmost.
        if (token.isColumnReference && table.GetFamilyColumnByID(token.text) == nullptr) return token.text;
    }
    return CString();
}

// Words a result that IsFormulaValid gave for the formula. With no column A in the table, the
// formula {A}*2 reads: formula "{A}*2": refers to {A}, which does not exist.
std::string FormulaFinding(CEncapFamilyTable& table, const CEncapFamilyColumn& column, const CString& formula,
                           Result result)
{
    const std::string shown = "formula " + Quoted(formula);
    switch (result) {
        case CTableEvaluator::EvalSyntaxError:
            return shown + ": unbalanced braces";
        case CTableEvaluator::EvalUnknownColumn: {
            const CString unknown = UnknownReference(table, formula);
            // The evaluator's result does not say which column is missing, so the formula is
            // tokenized again to find it; if that finds none, the wording falls back to "a
            // column".
            return shown + ": refers to " + (unknown.IsEmpty() ? "a column" : "{" + Utf8(unknown.str()) + "}") +
                   ", which does not exist";
        }
        case CTableEvaluator::EvalCircularReference:
            return shown + ": the column depends on itself";
        case CTableEvaluator::EvalRangeError:
            return shown + ": not a valid range [min;max;step;default] for a custom column";
        case CTableEvaluator::EvalTypeMismatch:
            // The same result has two meanings: for a custom column the column's own data type is
            // the fault, for any other column it is what the formula yields.
            if (column.IsCustom()) return shown + ": a custom column must be a real or integer column";
            return shown + ": cannot give a value of the column's type, " + TypeOf(column);
        default:
            return shown + ": cannot be used (" + ResultName(result) + ")";
    }
}

// Words a failed read by where the value came from: the row's own cell, the column's formula, or
// neither. ownText is used only when hasOwnText is set.
std::string ReadFinding(const CEncapFamilyColumn& column, const CString& ownText, bool hasOwnText, Result result)
{
    // With neither a cell nor a formula there is nothing to quote, so this case is settled before
    // the result is looked at.
    if (!hasOwnText && !column.IsExpressionColumn()) {
        return "no value of the column's type, " + TypeOf(column) + ": the row has no cell and the column no formula";
    }
    const std::string shown = hasOwnText ? "value " + Quoted(ownText) : std::string("the formula's value");
    switch (result) {
        case CTableEvaluator::EvalTypeMismatch:
            return shown + " is not of the column's type, " + TypeOf(column);
        case CTableEvaluator::EvalExpressionError:
            return shown + " cannot be evaluated";
        case CTableEvaluator::EvalCircularReference:
            return shown + " depends on itself";
        case CTableEvaluator::EvalSyntaxError:
            return shown + " has unbalanced braces";
        default:
            return shown + " cannot be read (" + ResultName(result) + ")";
    }
}

// Used when a value could be read but IsCellValueValid refused it, so the value itself can be
// quoted.
std::string InvalidValueFinding(const CEncapFamilyColumn& column, const CString& value)
{
    // Custom is tested before the data type because a custom column may also be an integer one.
    // With the formula [10;50;5;20] and the value 60, the finding names the range, which is what
    // the column's formula holds.
    if (column.IsCustom()) {
        CString formula;
        column.GetFormula(formula);
        return "value " + Quoted(value) + " is outside the range " + Quoted(formula);
    }
    // An integer column that holds 2.5 ends here.
    if (column.GetDataType() == DataTypes::DataTypeInteger) return "value " + Quoted(value) + " is not a whole number";
    return "value " + Quoted(value) + " does not fit the column's type";
}

// Keeps references to the family's table and to the progress display, so both must outlive it.
class Checker {
public:
    Checker(CEncapFamily& family, Progress& progress) : m_table(*family.GetEncapFamilyTable()), m_progress(progress)
    {
        family.GetActualLanguage(m_language);
    }

    std::vector<Finding> Run()
    {
        // Must come before CheckCells, which looks up the faulty columns collected here. The order
        // of the calls is also the order of the findings in the output.
        CheckFormulas();
        CheckCells();
        CheckUniqueValues();
        // Moves the list out, so a Checker is good for one Run.
        return std::move(m_findings);
    }

private:
    void Add(const CString& rowId, const CString& columnId, const char* result, std::string text)
    {
        m_findings.push_back(Finding{Utf8(rowId.str()), Utf8(columnId.str()), result, std::move(text)});
    }

    // Reports each faulty formula once, against its column. A formula that fails would otherwise
    // come up again in every row that takes it.
    void CheckFormulas()
    {
        m_progress.Stage("checking formulas", m_table.GetColumnsCount());
        for (const CString& columnId : m_table.GetAllColumnIDs()) {
            m_progress.Step();
            CEncapFamilyColumn* column = m_table.GetFamilyColumnByID(columnId);
            CString formula;
            column->GetFormula(formula, m_language);
            // No formula is no fault here; a row that then has no value is reported by CheckCells.
            if (formula.IsEmpty()) continue;
            const Result result = m_table.IsFormulaValid(columnId, formula);
            if (result == CTableEvaluator::EvalOk) continue;
            // Kept by pointer: CheckCells gets its columns from the same lookup and compares
            // addresses.
            m_faultyFormulas.insert(column);
            Add(CString(), columnId, ResultName(result), FormulaFinding(m_table, *column, formula, result));
        }
    }

    // Reads every column in every row. A value that reads is checked against the column's type or
    // range; one that does not is reported only if neither a faulty formula nor another failing
    // column explains it.
    void CheckCells()
    {
        const std::vector<CString>& columnIds = m_table.GetAllColumnIDs();
        std::vector<CEncapFamilyColumn*> columns;
        // Looked up once before the rows are walked, instead of once for each cell.
        for (const CString& columnId : columnIds) columns.push_back(m_table.GetFamilyColumnByID(columnId));
        m_progress.Stage("checking cells", m_table.GetRowsCount());
        for (const CString& rowId : m_table.GetAllRowIDs()) {
            m_progress.Step();
            const CEncapFamilyRow* row = m_table.GetFamilyRowByID(rowId);
            for (CEncapFamilyColumn* column : columns) {
                const CString& columnId = column->GetColumnID();
                CString value;
                const Result result = column->GetValue(rowId, m_language, value);
                if (Succeeded(result)) {
                    if (!m_table.IsCellValueValid(rowId, columnId, value)) {
                        // IsCellValueValid answers only yes or no, so the result name for the
                        // finding is chosen here: a range error for a custom column, a type
                        // mismatch for others.
                        const Result kind =
                            column->IsCustom() ? CTableEvaluator::EvalRangeError : CTableEvaluator::EvalTypeMismatch;
                        Add(rowId, columnId, ResultName(kind), InvalidValueFinding(*column, value));
                    }
                    continue;
                }
                CString ownText;
                // Decides whether the failure belongs to this cell or to the column's formula; a
                // null row counts as having no text of its own.
                const bool hasOwnText = row != nullptr && row->HasRawValue(columnId);
                if (hasOwnText) {
                    // The text as written: a read that failed gives no value to show.
                    row->GetXMLNode().ForEachChild(L"Cell", [&](const XMLNode& cell) {
                        CString id;
                        // Returning true goes on to the next Cell, false stops at the one for this
                        // column.
                        if (!cell.GetProperty(L"ColumnId", id) || id != columnId) return true;
                        cell.GetNodeText(ownText);
                        return false;
                    });
                }
                // A row that takes a faulty formula says nothing the formula's finding does not.
                if (!hasOwnText && m_faultyFormulas.count(column) != 0) continue;
                // From here on, text is what the read tried to evaluate: the cell's own text if
                // there is one, else the column's formula.
                CString text = ownText;
                if (!hasOwnText) column->GetFormula(text, m_language);
                // Comes before the search for a missing column. If a text refers to both a failing
                // column and a missing one, it is skipped here and the missing one is not reported
                // for this cell.
                if (FailsThroughReference(rowId, text)) continue;
                // A missing column is named, which says more than the general wording of
                // ReadFinding.
                const CString unknown = UnknownReference(m_table, text);
                if (!unknown.IsEmpty()) {
                    Add(rowId, columnId, ResultName(result),
                        (hasOwnText ? "value " + Quoted(ownText) : std::string("the formula")) + " refers to {" +
                            Utf8(unknown.str()) + "}, which does not exist");
                    continue;
                }
                Add(rowId, columnId, ResultName(result), ReadFinding(*column, ownText, hasOwnText, result));
            }
        }
    }

    // Whether a column the text refers to cannot be read in the row: then that column's own
    // finding says what is wrong.
    bool FailsThroughReference(const CString& rowId, const CString& text)
    {
        std::vector<FormulaToken> tokens;
        // Text that cannot be tokenized gives no references to follow, so the failure is treated
        // as the cell's own and the caller reports it.
        if (m_table.GetEvaluator()->TokenizeFormula(text, tokens) != 0) return false;
        for (const FormulaToken& token : tokens) {
            // A missing column has no value to read in the row; it is passed over here and left to
            // the caller's search for unknown references.
            if (!token.isColumnReference || m_table.GetFamilyColumnByID(token.text) == nullptr) continue;
            CString value;
            // Reads the referenced column in the same row and language as the failed cell, so the
            // answer can differ from row to row. One failing reference is enough.
            if (!Succeeded(m_table.GetValue(rowId, token.text, m_language, value))) return true;
        }
        return false;
    }

    // Checks each key column and the file-name column for repeats, then whether the file name
    // takes in every custom column.
    void CheckUniqueValues()
    {
        std::vector<CEncapFamilyColumn*> columns = m_table.GetKeyColumns();
        CEncapFamilyColumn* fileName = m_table.GetFamilyColumnByType(CEncapFamilyColumn::kFileNameColumn);
        // The file-name column may be a key column too; adding it again would list its repeats
        // twice.
        if (fileName != nullptr && std::find(columns.begin(), columns.end(), fileName) == columns.end()) {
            columns.push_back(fileName);
        }
        m_progress.Stage("checking unique values", columns.size());
        for (CEncapFamilyColumn* column : columns) {
            m_progress.Step();
            Result result = CTableEvaluator::EvalOk;
            // A yes or no for the whole column; the rows are walked only for a column that has
            // repeats. The result it fills in is not used.
            if (m_table.HasColumnUniqueValues(column->GetColumnID(), result)) continue;
            // A key column that is also the file-name column is compared and worded as a file
            // name.
            ListRepeatedValues(*column, column == fileName);
        }

        std::vector<CString> titles;
        // The titles are asked for only when there are both a file-name column and custom columns.
        // Each title is a custom column that the file name leaves out, and becomes a finding of
        // its own on the file-name column.
        if (fileName == nullptr || !m_table.HasCustomColumns() || m_table.FileNameOfCustomPartIsUnique(titles)) return;
        for (const CString& title : titles) {
            Add(CString(), fileName->GetColumnID(), nullptr,
                "the file name does not follow the custom column " + Quoted(title) +
                    ": members that differ only in it get the same file");
        }
    }

    // Every row whose value an earlier row has already; values that cannot be read are the
    // cells' findings.
    void ListRepeatedValues(CEncapFamilyColumn& column, bool fileName)
    {
        // Maps each value to the first row that holds it.
        std::unordered_map<std::wstring, CString> firstRow;
        firstRow.reserve(m_table.GetRowsCount());
        for (const CString& rowId : m_table.GetAllRowIDs()) {
            CString value;
            if (column.GetValue(rowId, m_language, value) != CTableEvaluator::EvalOk) continue;
            // An existing entry is left alone, so later repeats all point to the first row: if r1,
            // r2 and r3 hold the same key, r2 and r3 are both reported as repeating r1. File names
            // are keyed in lower case, so Bolt-A and bolt-a collide, while the finding still
            // quotes the value as written.
            const auto [first, inserted] = firstRow.emplace(fileName ? LowerCased(value).str() : value.str(), rowId);
            if (inserted) continue;
            Add(rowId, column.GetColumnID(), nullptr,
                std::string(fileName ? "file name " : "key value ") + Quoted(value) + " repeats row " +
                    Utf8(first->second.str()) + (fileName ? ", letter case aside" : ""));
        }
    }

    CEncapFamilyTable& m_table;
    Progress& m_progress;
    // The language the family settled on when it was opened, read once so that all passes look at
    // the same values.
    CString m_language;
    // Filled by CheckFormulas and read by CheckCells; the columns belong to the table.
    std::set<const CEncapFamilyColumn*> m_faultyFormulas;
    std::vector<Finding> m_findings;
};

// JSON is written by hand because it carries the result name and nulls, which the table and CSV
// forms leave out.
void WriteFindings(const std::vector<Finding>& findings, Format format)
{
    if (format == Format::Json) {
        std::fputs("{\n  \"findings\": [", stdout);
        for (size_t i = 0; i < findings.size(); ++i) {
            const Finding& f = findings[i];
            // The comma goes before each entry but the first. The temporary strings live until the
            // call ends, so their c_str pointers stay valid while it prints.
            std::fprintf(stdout, "%s\n    {\"row\": %s, \"column\": %s, \"result\": %s, \"finding\": %s}", i ? "," : "",
                         f.row.empty() ? "null" : JsonString(f.row).c_str(), JsonString(f.column).c_str(),
                         f.result == nullptr ? "null" : JsonString(f.result).c_str(), JsonString(f.text).c_str());
        }
        // With no findings the bracket closes on the same line, giving an empty array.
        std::fputs(findings.empty() ? "]\n}\n" : "\n  ]\n}\n", stdout);
        return;
    }
    // Only the table format stays silent; an empty CSV still goes through WriteTable with its
    // column names.
    if (findings.empty() && format == Format::Table) return;
    Table table;
    table.header = {"Row", "Column", "Finding"};
    table.keys = {"row", "column", "finding"};
    for (const Finding& f : findings) {
        table.rows.push_back({f.row, f.column, f.text});
        // One flag for each of the three columns, in step with the row just added; a new column
        // needs an entry here as well as in header, keys and rows.
        table.failed.push_back({false, false, false});
        table.rowIds.push_back(f.row);
    }
    WriteTable(table, format, stdout);
}

}  // namespace

// Wrong arguments are thrown as UsageError before any file is opened; otherwise the exit status
// tells whether there were findings.
int RunCheck(const std::vector<std::string>& args)
{
    std::string familyPath, language;
    bool familyGiven = false;
    std::vector<std::string> stringsPaths;
    Format format = Format::Table;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the argument after the option and moves i onto it, so the loop does not read it
        // again as an option or a file name. An option that comes last has no value and is
        // refused.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError{"check: " + arg + " needs a value"};
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            // Takes effect as soon as it is reached, so arguments after it are not looked at,
            // though an error before it is still thrown.
            std::fputs(kCheckHelp, stdout);
            return kExitOk;
        } else if (arg == "--strings") {
            stringsPaths.push_back(value());
            if (stringsPaths.back().empty()) throw UsageError{"check: --strings needs a file name"};
        } else if (arg == "--lang") {
            language = value();
            if (language.empty()) throw UsageError{"check: --lang needs a language, such as en-US"};
        } else if (arg == "--format") {
            format = ParseFormat(value());
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError{"check: unknown option '" + arg + "' (see partfam check --help)"};
        } else if (!familyGiven) {
            familyPath = arg;
            familyGiven = true;
            if (familyPath.empty()) throw UsageError{"check: the family file name is empty"};
        } else {
            throw UsageError{"check: more than one family file given"};
        }
    }
    if (!familyGiven) throw UsageError{"check: no family file given (see partfam check --help)"};
    // Standard input can be read only once, so its uses are counted over the strings files and the
    // family together: - with --strings - makes 1 + 1 = 2 and is refused.
    if (std::count(stringsPaths.begin(), stringsPaths.end(), kStandardInput) + (familyPath == kStandardInput ? 1 : 0) >
        1)
        throw UsageError{"check: standard input (-) given more than once"};

    Progress progress;
    // Only the family is kept from what OpenFamilyFiles returns. It stays alive past the check, as
    // the Checker refers to its table.
    std::unique_ptr<CEncapFamily> family =
        OpenFamilyFiles("check", familyPath, stringsPaths, language, progress).family;
    const std::vector<Finding> findings = Checker(*family, progress).Run();
    progress.Finish();
    WriteFindings(findings, format);
    return findings.empty() ? kExitOk : kExitFinding;
}

}  // namespace partfam::cli
