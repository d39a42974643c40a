/*
 * Builds a synthetic family document, its strings documents and, on request, a document with the
 * mapping alone, as plain text and without any randomness, so equal shapes give equal texts.
 * GenerateFamily first fixes the column ids, then fills vectors that run parallel to them with
 * each column's type and formula; the column, cell and strings loops all go by that one index.
 * Markup passes through a small writer that decides on layout, and the mapping is written to a
 * string of its own so that it can go into two documents. The mapping names columns by the same
 * numbering and the same every-fifth-is-integer rule as the table, so the two must change
 * together.
 */
#include "family_generator.h"

#include <algorithm>

namespace partfam::bench {

namespace {

// Appends lines of markup, indented by depth when the shape asks for layout, else run together
// as the library writes documents.
class Writer {
public:
    // Keeps a reference to the output and no buffer of its own. Copies of a writer therefore
    // append to the same string, and text may also be added to that string directly between calls;
    // the string must outlive them all.
    Writer(std::wstring& out, bool indent) : m_out(out), m_indent(indent) {}
    void Line(int depth, const std::wstring& markup)
    {
        // Two spaces for each level, so depth 3 gives six. The markup is appended as it is, with
        // nothing escaped.
        if (m_indent) m_out.append(static_cast<size_t>(depth) * 2, L' ');
        m_out += markup;
        if (m_indent) m_out += L'\n';
    }

private:
    std::wstring& m_out;
    bool m_indent;
};

std::wstring Number(int value)
{
    return std::to_wstring(value);
}

// A stable, varied number text for a cell (no locale involved).
std::wstring CellNumber(int row, int column, bool integer)
{
    // Row 28, column 4 gives (1036 + 44) % 1000 = 80: "80" as an integer, and "8.05" as a double
    // from 80 / 10, 80 % 10 and a closing 5. Values in a column repeat after 1000 rows, so these
    // columns cannot serve as unique keys.
    const int base = (row * 37 + column * 11) % 1000;
    if (integer) return Number(base);
    return Number(base / 10) + L"." + Number(base % 10) + L"5";
}

std::wstring RevisionOf(int row)
{
    // Pads the row number to the twelve digits of the last group, so row 42 ends in 000000000042
    // and each row gets a different revision. The min keeps the unsigned subtraction from wrapping
    // if the number were longer.
    const std::wstring digits = Number(row);
    return L"00000000-0000-4000-8000-" + std::wstring(12 - std::min<size_t>(12, digits.size()), L'0') + digits;
}

std::wstring ValueTypeOf(bool integer)
{
    // Starts with a space so that it can be appended straight after another attribute.
    return integer ? L" ValueType=\"integer\" UnitType=\"ul\"" : L" ValueType=\"double\" UnitType=\"mm\"";
}

// The "FamilyTemplates" and "ParameterMap" elements.
void WriteMapping(Writer xml, const MappingShape& mapping)
{
    // Without templates the family still gets one named "Main" and both maps, empty; the other
    // mapping counts are ignored.
    if (mapping.templates <= 0) {
        xml.Line(1, L"<FamilyTemplates>");
        xml.Line(2, L"<FamilyTemplate Name=\"Main\" FileName=\"main.tpl\"/>");
        xml.Line(1, L"</FamilyTemplates>");
        xml.Line(1, L"<ParameterMap>");
        xml.Line(2, L"<MemberParametersMap/>");
        xml.Line(2, L"<FamilyParametersMap/>");
        xml.Line(1, L"</ParameterMap>");
        return;
    }
    const int parameters = std::max(mapping.parameters, 0);
    // Division rounded up, so the last templates may get fewer parameters or none. 10 parameters
    // over 4 templates give 3, 3, 3 and 1; 7 over 5 give 2, 2, 2, 1 and 0.
    const int perTemplate = (parameters + mapping.templates - 1) / mapping.templates;
    // A direct parameter together with the ones nested in it.
    const int group = 1 + std::max(mapping.nestedPerParameter, 0);
    // Parameter n: its template, its id there, its column (named and typed as the table's n-th
    // numeric column).
    auto templateOf = [&](int n) { return perTemplate > 0 ? n / perTemplate : 0; };
    // Ids restart in each template: with 3 per template, parameter 7 is id 1 in template T2. A
    // template name is therefore needed beside the id to find a parameter.
    auto idOf = [&](int n) { return perTemplate > 0 ? n % perTemplate : 0; };
    auto columnOf = [&](int n) { return L"D" + Number(n + 1); };
    // Writes one start tag, left open when nested parameters follow. The type test uses n + 1
    // because parameter n belongs to column D<n+1>; it has to agree with the i % 5 test in
    // GenerateFamily.
    auto parameter = [&](int n, bool open) {
        return L"<GeneralizedParameter Id=\"" + Number(idOf(n)) + L"\" ObjectReferenceKey=\"" + columnOf(n) +
               L"\" SubObjectId=\"\"" + ValueTypeOf((n + 1) % 5 == 0) + L" ObjectType=\"kUserParameterObject\"" +
               (open ? L">" : L"/>");
    };

    xml.Line(1, L"<FamilyTemplates>");
    for (int t = 0; t < mapping.templates; ++t) {
        // Both bounds are cut to the parameter count, so a template past the last parameter gets
        // first equal to end and is written as an empty element.
        const int first = std::min(t * perTemplate, parameters);
        const int end = std::min(first + perTemplate, parameters);
        const std::wstring name = L"T" + Number(t);
        const std::wstring head = L"<FamilyTemplate Name=\"" + name + L"\" FileName=\"" + name + L".tpl\"";
        if (first == end) {
            xml.Line(2, head + L"/>");
            continue;
        }
        xml.Line(2, head + L">");
        // Steps from one direct parameter to the next. With 5 in the template and 2 nested in
        // each, the group is 3: parameter 0 holds 1 and 2, and parameter 3 holds only 4, because
        // nestedEnd stops at the template's end.
        for (int n = first; n < end; n += group) {
            const int nestedEnd = std::min(n + group, end);
            // A direct parameter with nothing to hold closes itself instead of leaving an empty
            // pair of tags.
            if (nestedEnd == n + 1) {
                xml.Line(3, parameter(n, false));
                continue;
            }
            xml.Line(3, parameter(n, true));
            for (int nested = n + 1; nested < nestedEnd; ++nested) xml.Line(4, parameter(nested, false));
            xml.Line(3, L"</GeneralizedParameter>");
        }
        xml.Line(2, L"</FamilyTemplate>");
    }
    xml.Line(1, L"</FamilyTemplates>");

    xml.Line(1, L"<ParameterMap>");
    xml.Line(2, L"<MemberParametersMap>");
    xml.Line(3, L"<ColumnsToTemplate>");
    // Nested parameters get a record like direct ones. Template and id come from the same lambdas
    // that wrote the templates above, which is what makes each reference resolve.
    for (int n = 0; n < parameters; ++n) {
        xml.Line(4, L"<ColumnToTemplate TableColumn=\"" + columnOf(n) + L"\">");
        xml.Line(5, L"<TemplatesParameter>");
        xml.Line(6, L"<TemplateParameter TemplateName=\"T" + Number(templateOf(n)) + L"\" ParameterId=\"" +
                        Number(idOf(n)) + L"\"/>");
        xml.Line(5, L"</TemplatesParameter>");
        xml.Line(4, L"</ColumnToTemplate>");
    }
    xml.Line(3, L"</ColumnsToTemplate>");
    xml.Line(3, L"<ParamsToColumn>");
    // The count is not limited to the columns the table has, so a larger one names columns that do
    // not exist there.
    for (int k = 0; k < mapping.paramsToColumn; ++k) {
        xml.Line(4, L"<ParamToColumn TableColumn=\"" + columnOf(k) + L"\">");
        xml.Line(5,
                 L"<CategoryParameterRef Category=\"c0\" CategoryParameter=\"column-parameter-" + Number(k) + L"\"/>");
        xml.Line(4, L"</ParamToColumn>");
    }
    xml.Line(3, L"</ParamsToColumn>");
    xml.Line(2, L"</MemberParametersMap>");
    xml.Line(2, L"<FamilyParametersMap>");
    xml.Line(3, L"<ParamsToTemplate>");
    // Constants go round the templates in turn: with 3 templates, constant 4 has the value "4.5"
    // and feeds T1.
    for (int k = 0; k < mapping.constants; ++k) {
        const std::wstring value = Number(k) + L".5";
        xml.Line(4, L"<ParamTemplateValue ConstantValue=\"" + value + L"\">");
        xml.Line(5, L"<CategoryParameterRef CategoryParameter=\"constant-parameter-" + Number(k) + L"\"/>");
        xml.Line(5, L"<TemplatesParameter ConstantValue=\"" + value + L"\">");
        xml.Line(6, L"<TemplateParameter TemplateName=\"T" + Number(k % mapping.templates) + L"\" ParameterId=\"0\"/>");
        xml.Line(5, L"</TemplatesParameter>");
        xml.Line(4, L"</ParamTemplateValue>");
    }
    xml.Line(3, L"</ParamsToTemplate>");
    xml.Line(2, L"</FamilyParametersMap>");
    xml.Line(1, L"</ParameterMap>");
}

}  // namespace

GeneratedFamily GenerateFamily(const FamilyShape& shape)
{
    GeneratedFamily result;
    // The four special columns are always present, so a smaller request is raised to 4 and leaves
    // no numeric columns.
    const int columns = std::max(shape.columns, 4);
    const int numeric = columns - 4;
    // At most numeric - 2 columns may carry a formula, which keeps D1 and D2 free as operands.
    // With 8 columns and 2 formulas there are 4 numeric columns, and D3 and D4 get one, D3 being
    // "{D1}*3+{D2}".
    const int formulas = std::min(std::max(shape.formulaColumns, 0), std::max(numeric - 2, 0));

    // These positions, 0 to 3, are relied on by number in the loops below, so the order may not
    // change without them.
    result.columnIds = {L"RID", L"STATUS", L"MEMBER_REVISION", L"Name"};
    std::vector<bool> isInteger(static_cast<size_t>(columns), false);
    std::vector<std::wstring> formulaOf(static_cast<size_t>(columns));
    for (int i = 1; i <= numeric; ++i) {
        // The position the new id is about to take. The special and numeric columns together
        // number exactly columns, so it stays inside both vectors.
        const size_t index = result.columnIds.size();
        result.columnIds.push_back(L"D" + Number(i));
        isInteger[index] = i % 5 == 0;
        // Formulas refer to the first two numeric columns, which never carry one.
        if (i > numeric - formulas) formulaOf[index] = L"{D1}*" + Number(i) + L"+{D2}";
    }
    for (int r = 0; r < shape.rows; ++r) result.rowIds.push_back(L"row-" + Number(r));
    // Columns from this index on are string columns. With none, it equals the number of columns
    // and the tests against it are never true.
    const size_t firstString = result.columnIds.size();
    for (int i = 1; i <= shape.stringColumns; ++i) result.columnIds.push_back(L"S" + Number(i));
    // Extends both vectors over the string columns, as the loops below index them with every
    // column; the new entries mean not an integer and no formula.
    isInteger.resize(result.columnIds.size(), false);
    formulaOf.resize(result.columnIds.size());
    // Gives "Text 3.30 de-DE" for row 3, column 30. With an empty language, as in the table cells,
    // the text ends in a space.
    auto stringText = [](int row, size_t column, const std::wstring& language) {
        return L"Text " + Number(row) + L"." + Number(static_cast<int>(column)) + L" " + language;
    };

    // A rough estimate that spares repeated copying while the text grows; a longer text is still
    // written in full.
    result.familyXml.reserve(static_cast<size_t>(shape.rows) * static_cast<size_t>(columns) * 48 + 4096);
    Writer xml(result.familyXml, shape.indent);
    xml.Line(0, L"<?xml version='1.0' encoding='UTF-16'?>");
    xml.Line(0, L"<Family DisplayName=\"Generated\" InternalName=\"generated-family\" RevisionId=\"1\">");
    {
        // Written once at depth 1, which suits both places it goes, since each has a "Family" root
        // at depth 0.
        std::wstring mapping;
        WriteMapping(Writer(mapping, shape.indent), shape.mapping);
        if (!shape.withoutMapping) result.familyXml += mapping;
        // Filled whenever templates are asked for, even if withoutMapping keeps the elements out
        // of the family, so the two texts can be used apart. Without templates it stays empty.
        if (shape.mapping.templates > 0) {
            Writer alone(result.mappingXml, shape.indent);
            alone.Line(0, L"<?xml version='1.0' encoding='UTF-16'?>");
            alone.Line(0, L"<Family>");
            result.mappingXml += mapping;
            alone.Line(0, L"</Family>");
        }
    }
    xml.Line(1, L"<Categories>");
    xml.Line(2, L"<Category InternalName=\"c0\" Hidden=\"false\">");
    xml.Line(3, L"<CategoryParameter InternalName=\"05415f3d-3907-474b-a020-eb9d644f4cf3\" ValueLocalized=\"true\"/>");
    xml.Line(2, L"</Category>");
    xml.Line(1, L"</Categories>");
    xml.Line(1, L"<FamilyTable>");
    xml.Line(2, L"<Columns>");
    for (size_t c = 0; c < result.columnIds.size(); ++c) {
        const std::wstring& id = result.columnIds[c];
        std::wstring column = L"<Column ColumnId=\"" + id + L"\" Title=\"" + id + L"\"";
        if (c >= firstString) {
            column += L" ValueType=\"string\"";
            if (shape.localizeStringColumns) column += L" Hidden=\"false\"";
        } else if (c < 4) {
            column += L" ValueType=\"string\"";
            if (c == 1 || c == 2) column += L" Hidden=\"true\"";
            // Name is the only column given a key weight, and its cells below are built to differ
            // in every row.
            if (c == 3) column += L" KeyWeight=\"1\"";
        } else if (isInteger[c]) {
            column += L" ValueType=\"integer\" UnitType=\"ul\"";
        } else {
            column += L" ValueType=\"double\" UnitType=\"mm\"";
        }
        if (!formulaOf[c].empty()) column += L" ColumnwideValue=\"" + formulaOf[c] + L"\"";
        xml.Line(3, column + L"/>");
    }
    xml.Line(2, L"</Columns>");
    xml.Line(2, L"<Rows>");
    for (int r = 0; r < shape.rows; ++r) {
        const std::wstring& rowId = result.rowIds[static_cast<size_t>(r)];
        xml.Line(3, L"<Row RowId=\"" + rowId + L"\">");
        for (size_t c = 0; c < result.columnIds.size(); ++c) {
            // Leaving the cell out is what lets the row take the columnwide formula; a cell
            // present holds a plain number instead.
            if (!formulaOf[c].empty() && !shape.cellsInFormulaColumns) continue;
            std::wstring text;
            switch (c) {
                case 0:
                    text = rowId;
                    break;
                case 1:
                    // Rows 9, 19, 29 and so on are suppressed, so fewer than ten rows give none.
                    text = (shape.suppressSomeRows && r % 10 == 9) ? L"Suppressed" : L"Active";
                    break;
                case 2:
                    text = RevisionOf(r);
                    break;
                case 3:
                    // Row 130 gives "M3x130". The first number repeats every 64 rows; the row
                    // number after the x is what makes the name unique.
                    text = L"M" + Number(r % 64 + 1) + L"x" + Number(r);
                    break;
                default:
                    text = c >= firstString ? stringText(r, c, L"") : CellNumber(r, static_cast<int>(c), isInteger[c]);
                    break;
            }
            xml.Line(4, L"<Cell ColumnId=\"" + result.columnIds[c] + L"\">" + text + L"</Cell>");
        }
        xml.Line(3, L"</Row>");
    }
    xml.Line(2, L"</Rows>");
    xml.Line(1, L"</FamilyTable>");
    xml.Line(0, L"</Family>");

    // One pass for each language, in the order given, so stringsXmls[i] belongs to languages[i];
    // callers that name files by language rely on this.
    for (const std::wstring& language : shape.languages) {
        std::wstring text;
        text.reserve(shape.localizedCellStrings ? static_cast<size_t>(shape.rows) * 64 + 4096 : 4096);
        Writer strings(text, shape.indent);
        strings.Line(0, L"<?xml version='1.0' encoding='UTF-16'?>");
        strings.Line(0, L"<FamilyStrings xml:lang=\"" + language + L"\">");
        strings.Line(1, L"<DisplayName>Generated (" + language + L")</DisplayName>");
        strings.Line(1, L"<Table>");
        for (size_t c = 0; c < result.columnIds.size(); ++c) {
            const std::wstring& id = result.columnIds[c];
            strings.Line(2, L"<ColumnStrings ColumnId=\"" + id + L"\">");
            strings.Line(3, L"<Title>" + id + L" (" + language + L")</Title>");
            // Repeats the formula of the family document unchanged in every language.
            if (!formulaOf[c].empty()) strings.Line(3, L"<ColumnwideValue>" + formulaOf[c] + L"</ColumnwideValue>");
            // Only Name, at index 3, gets these. Row 130 reads "M3 de-DE", without the row number,
            // so the localized names repeat every 64 rows although the cells themselves are
            // unique.
            if (c == 3 && shape.localizedCellStrings) {
                strings.Line(3, L"<Rows>");
                for (int r = 0; r < shape.rows; ++r) {
                    strings.Line(4, L"<CellString RowId=\"" + result.rowIds[static_cast<size_t>(r)] + L"\">M" +
                                        Number(r % 64 + 1) + L" " + language + L"</CellString>");
                }
                strings.Line(3, L"</Rows>");
            }
            // Uses the same row and column numbers as the table cell and adds the language, so a
            // text shows which row, column and language it came from.
            if (c >= firstString && shape.localizeStringColumns) {
                strings.Line(3, L"<Rows>");
                for (int r = 0; r < shape.rows; ++r) {
                    strings.Line(4, L"<CellString RowId=\"" + result.rowIds[static_cast<size_t>(r)] + L"\">" +
                                        stringText(r, c, language) + L"</CellString>");
                }
                strings.Line(3, L"</Rows>");
            }
            strings.Line(2, L"</ColumnStrings>");
        }
        strings.Line(1, L"</Table>");
        strings.Line(0, L"</FamilyStrings>");
        result.stringsXmls.push_back(CString(std::move(text)));
    }
    return result;
}

std::string Utf8ForLibxml2(const std::wstring& text)
{
    std::string utf8 = ToUtf8(text);
    const size_t declarationEnd = utf8.find("?>");
    const size_t encoding = utf8.find("UTF-16");
    // Changes the encoding name only inside a leading declaration: "UTF-16" found after the first
    // "?>", or in a text without a declaration, stays as it is. Left unchanged, the declaration
    // would contradict the UTF-8 bytes that follow it.
    if (utf8.compare(0, 5, "<?xml") == 0 && encoding != std::string::npos && encoding < declarationEnd) {
        utf8.replace(encoding, 6, "UTF-8");
    }
    return utf8;
}

}  // namespace partfam::bench
