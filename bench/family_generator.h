// Large synthetic families for benchmarks: N rows x M columns with one cell per row and
// column, some formula columns, and one strings document per language.
#pragma once

#include <partfam/platform.h>

#include <string>
#include <vector>

namespace partfam::bench {

// The templates and parameter map of a mapped family. With no templates the family has the
// single template "Main" and empty maps.
struct MappingShape {
    int templates = 0;
    // Generalized parameters in all, spread evenly over the templates in order: parameter n is
    // keyed by the column "D<n+1>", which drives it (one "ColumnToTemplate" each). Beyond the
    // table's numeric columns the records name columns the table does not have.
    int parameters = 0;
    // Each direct parameter of a template holds that many of the template's next parameters.
    int nestedPerParameter = 0;
    // "ParamToColumn" elements for the first numeric columns, a category parameter each.
    int paramsToColumn = 0;
    // "ParamTemplateValue" constants, each feeding the first parameter of a template.
    int constants = 0;
};

struct FamilyShape {
    int rows = 10000;
    // All columns, the special ones included (at least 4: RID, STATUS, MEMBER_REVISION, Name).
    int columns = 30;
    // Columns whose "ColumnwideValue" refers to earlier numeric columns, e.g. {D1}*2+{D2}.
    int formulaColumns = 4;
    // Whether the formula columns get a cell in every row too (one cell per row and column);
    // without, their rows take the formula.
    bool cellsInFormulaColumns = true;
    // Every tenth row is suppressed through its status cell.
    bool suppressSomeRows = true;
    std::vector<std::wstring> languages = {L"en-US", L"de-DE"};
    // Localized cell texts of the string column "Name" for every row, in every language.
    bool localizedCellStrings = true;
    // Indented text, one element per line, as people write it; without, the texts are laid out
    // as the library itself writes documents (no white space between elements).
    bool indent = false;
    MappingShape mapping;
    // Leaves out the "FamilyTemplates" and "ParameterMap" elements.
    bool withoutMapping = false;
    // String columns "S1", "S2", ... after all the others (beyond columns), with a cell in every
    // row. Localized, they are visible (Hidden="false") and every row has a cell string of each
    // in every language; otherwise they carry no "Hidden" and have no cell strings.
    int stringColumns = 0;
    bool localizeStringColumns = true;
};

struct GeneratedFamily {
    std::wstring familyXml;
    std::vector<CString> stringsXmls;  // one per language, in shape order
    std::vector<std::wstring> columnIds;
    std::vector<std::wstring> rowIds;
    // The family's "FamilyTemplates" and "ParameterMap" elements alone, under a root "Family".
    std::wstring mappingXml;
};

// Column ids in table order: RID, STATUS, MEMBER_REVISION, Name, then numeric columns D1, D2, ...
// (double, mm), every fifth an integer column; the last formulaColumns of them carry formulas.
// Row ids are "row-<n>". Templates are "T<n>", parameter ids count from 0 in each template.
GeneratedFamily GenerateFamily(const FamilyShape& shape);

// The UTF-8 bytes of a text, with its declaration (if any) naming UTF-8.
std::string Utf8ForLibxml2(const std::wstring& text);

}  // namespace partfam::bench
