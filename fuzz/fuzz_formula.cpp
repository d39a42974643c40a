// Arbitrary formula texts through the table evaluator with the reference unit evaluator.
//
// The first byte chooses how the text is used (column formula or cell, data type, unit,
// decimal separator); the rest, as UTF-8, holds up to two formulas separated by a newline: one
// for column X and one for column Y, which may refer to each other. Every cell of the row is
// read, twice, and the text is also checked and evaluated as a free expression. A read must
// give the same answer twice, and a failed read must leave its output alone. Both texts also go
// straight to the unit evaluator, where the same holds.
#include <partfam/family.h>
#include <partfam/table.h>
#include <partfam/unit_evaluator.h>

#include "shared_units.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace partfam;

namespace {

// The text as an XML attribute value or element text; characters XML cannot hold become '?'.
std::wstring Escaped(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t ch : text) {
        const uint32_t c = static_cast<uint32_t>(ch);
        if (ch == L'&') {
            out += L"&amp;";
        } else if (ch == L'<') {
            out += L"&lt;";
        } else if (ch == L'>') {
            out += L"&gt;";  // "]]>" may not stand in element text
        } else if (ch == L'"') {
            out += L"&quot;";
        } else if ((c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE ||
                   c == 0xFFFF || c > 0x10FFFF) {
            out += L'?';
        } else {
            out += ch;
        }
    }
    return out;
}

const wchar_t* const kUnits[] = {L"mm", L"in", L"ul", L"", L"deg", L"mm^2", L"cm", L"kg"};
const wchar_t* const kTypes[] = {L"double", L"integer", L"string", L"boolean"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1 << 13)) return 0;
    const uint8_t mode = data[0];
    const std::wstring text = FromUtf8(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t newline = text.find(L'\n');
    const std::wstring first = text.substr(0, newline);
    const std::wstring second = newline == std::wstring::npos ? std::wstring(L"{X}+1") : text.substr(newline + 1);

    const wchar_t* type = kTypes[mode & 3];
    const wchar_t* unit = kUnits[(mode >> 2) & 7];
    const bool asCell = (mode & 0x20) != 0;
    const bool custom = (mode & 0x40) != 0;
    const bool localize = (mode & 0x80) != 0;

    std::wstring columns =
        L"<Column ColumnId='A' ValueType='double' UnitType='mm'/>"
        L"<Column ColumnId='N' ValueType='integer' UnitType='ul'/>"
        L"<Column ColumnId='S' ValueType='string'/>"
        L"<Column ColumnId='F' ValueType='boolean'/>"
        L"<Column ColumnId='X' ValueType='" +
        std::wstring(type) + L"' UnitType='" + unit + L"'" + (custom ? L" Custom='true'" : L"") +
        (asCell ? L"" : L" ColumnwideValue=\"" + Escaped(first) + L"\"") +
        L"/>"
        L"<Column ColumnId='Y' ValueType='double' UnitType='mm' ColumnwideValue=\"" +
        Escaped(second) + L"\"/>";
    std::wstring cells =
        L"<Cell ColumnId='A'>5</Cell><Cell ColumnId='N'>3</Cell><Cell ColumnId='S'>M10</Cell>"
        L"<Cell ColumnId='F'>yes</Cell>";
    if (asCell) cells += L"<Cell ColumnId='X'>" + Escaped(first) + L"</Cell>";
    const std::wstring xml = L"<Family><FamilyTable><Columns>" + columns + L"</Columns><Rows><Row RowId='r'>" + cells +
                             L"</Row></Rows></FamilyTable></Family>";
    const std::vector<CString> strings = {
        CString(L"<FamilyStrings xml:lang='en-US'><Table><ColumnStrings ColumnId='X'><ColumnwideValue>" +
                Escaped(second) + L"</ColumnwideValue></ColumnStrings></Table></FamilyStrings>"),
        CString(L"<FamilyStrings xml:lang='de-DE'/>")};

    CEncapFamily family(xml.c_str(), strings, L"", new CUnitEvaluatorRef(fuzz::Units()), localize);
    CEncapFamilyTable* table = family.GetEncapFamilyTable();
    if (table == nullptr) std::abort();  // the text is escaped: the family must open

    for (const wchar_t* language : {L"en-US", L"de-DE"}) {
        for (const CString& columnId : table->GetAllColumnIDs()) {
            CString value(L"\x1");
            const CTableEvaluator::EvaluateResult result = table->GetValue(L"r", columnId, language, value);
            const bool failed = result != CTableEvaluator::EvalOk && result != CTableEvaluator::EvalUnitlessWarning;
            if (failed && value != L"\x1") std::abort();
            CString again(L"\x1");
            if (table->GetValue(L"r", columnId, language, again) != result) std::abort();
            if (!failed && again != value) std::abort();
        }
    }

    const DataTypes::ColumnDataType dataType = static_cast<DataTypes::ColumnDataType>(mode & 3);
    const DataTypes::ColumnFormulaType kinds[] = {DataTypes::FormulaNormal, DataTypes::FormulaRange,
                                                  DataTypes::FormulaMaterial};
    for (DataTypes::ColumnFormulaType kind : kinds) {
        table->CheckFormulaSyntax(first.c_str(), kind, dataType, unit);
        CString value(L"\x1");
        const CTableEvaluator::EvaluateResult result =
            table->Evaluate(first.c_str(), kind, dataType, L"r", unit, value);
        if (result != CTableEvaluator::EvalOk && value != L"\x1") std::abort();
    }
    for (const std::wstring* expression : {&first, &second}) {
        double value = 42.0;
        const int32_t status = fuzz::Units().EvaluateExpression(expression->c_str(), unit, value);
        if (status < 0 && value != 42.0) std::abort();
        if (status >= 0 && !std::isfinite(value)) std::abort();
        double again = 42.0;
        if (fuzz::Units().EvaluateExpression(expression->c_str(), unit, again) != status || again != value) std::abort();
    }
    double number = 0.0;
    table->GetValueFromExpression(first.c_str(), unit, number);
    std::set<CEncapFamilyColumn*> referenced;
    table->GetEvaluator()->CollectAllReferencedColumns(first.c_str(), referenced);
    return 0;
}
