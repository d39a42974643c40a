// Table faults found by randomized edit sequences, each on its smallest family.
#include "family_fixture.h"

#include <partfam/unit_evaluator.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace partfam;
using namespace partfam::familytest;

namespace {

const std::vector<std::wstring> kLanguages = {L"en-US", L"de-DE"};

std::unique_ptr<CEncapFamily> OpenFromTexts(const std::wstring& familyXml, const std::vector<CString>& strings)
{
    return std::make_unique<CEncapFamily>(familyXml.c_str(), strings, L"", new CUnitEvaluator(), false);
}

std::vector<CString> InitialStrings()
{
    std::vector<CString> strings;
    for (const std::wstring& language : kLanguages) {
        strings.emplace_back((L"<FamilyStrings xml:lang=\"" + language + L"\"><DisplayName>Model</DisplayName>"
                              L"</FamilyStrings>")
                                 .c_str());
    }
    return strings;
}

const wchar_t* const kTwoColumns =
    LR"(<Family><FamilyTable><Columns>
  <Column ColumnId="A" ValueType="double" UnitType="ul"/>
  <Column ColumnId="B" ValueType="double" UnitType="ul" ColumnwideValue="{A}*2"/>
</Columns><Rows><Row RowId="r1"><Cell ColumnId="A">1</Cell></Row></Rows></FamilyTable></Family>)";

// Rows are one row whatever the letter case of their id; the value cache must not keep a value
// under one spelling that a write under another leaves behind.
TEST(ModelFaults, ARowIdInAnotherLetterCaseReadsAndWritesTheRowsValues)
{
    struct Case {
        const char* name;
        const wchar_t* readAs;
        const wchar_t* writeAs;
    };
    const Case cases[] = {
        {"written in another case, read as it is", L"r1", L"R1"},
        {"read in another case, written as it is", L"R1", L"r1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto family = OpenFromTexts(kTwoColumns, InitialStrings());
        CEncapFamilyTable& table = *family->GetEncapFamilyTable();
        EXPECT_EQ(ValueOf(table, c.readAs, L"A"), L"1");
        EXPECT_EQ(ValueOf(table, c.readAs, L"B"), L"2");
        table.SetValue(c.writeAs, L"A", L"5", true);
        EXPECT_EQ(ValueOf(table, c.readAs, L"A"), L"5");
        EXPECT_EQ(ValueOf(table, c.readAs, L"B"), L"10");
        EXPECT_EQ(ValueOf(table, c.writeAs, L"B"), L"10");
        // Dropping a cached value in another case drops the row's.
        std::vector<XMLNode> cells = CellsOf(*table.GetFamilyRowByID(L"r1"), L"A");
        ASSERT_EQ(cells.size(), 1u);
        cells[0].SetNodeText(CString(L"7"));
        table.ClearCachedValue(c.writeAs, L"A");
        table.ClearCachedValue(c.writeAs, L"B");
        EXPECT_EQ(ValueOf(table, c.readAs, L"B"), L"14");
    }
}

// A formula that names a column the table lacks still depends on the columns it names that
// exist: whether the family was opened so, the column was copied, or a further missing column
// came back, a formula that would close a circle through it is refused.
TEST(ModelFaults, AFormulaNamingAMissingColumnStillCountsForCircles)
{
    const std::wstring columns = LR"(<Column ColumnId="A" ValueType="double" UnitType="ul"/>)"
                                 LR"(<Column ColumnId="H" ValueType="double" UnitType="ul" ColumnwideValue="{A}+{Z1}+{Z2}"/>)";
    const std::wstring xml = TableXml(columns, LR"(<Row RowId="r1"><Cell ColumnId="A">1</Cell></Row>)");
    struct Case {
        const char* name;
        std::function<const wchar_t*(CEncapFamilyTable&)> prepare;  // the column that names A
    };
    const Case cases[] = {
        {"opened so", [](CEncapFamilyTable&) { return L"H"; }},
        {"copied", [](CEncapFamilyTable& t) { return t.DuplicateColumn(9, L"H", L"Copy") ? L"Copy" : L"<none>"; }},
        {"one missing column inserted",
         [](CEncapFamilyTable& t) {
             CEncapFamilyColumn* z2 = t.InsertNewColumn(9, L"Z2");
             if (z2 != nullptr) z2->SetDataType(DataTypes::DataTypeReal);
             return L"H";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto family = OpenFromTexts(xml, InitialStrings());
        CEncapFamilyTable& table = *family->GetEncapFamilyTable();
        const std::wstring naming = c.prepare(table);
        CEncapFamilyColumn* a = table.GetFamilyColumnByID(L"A");
        EXPECT_EQ(a->SetFormula((L"{" + naming + L"}").c_str()), CTableEvaluator::EvalCircularReference);
        CString formula;
        a->GetFormula(formula);
        EXPECT_EQ(formula, L"");
        EXPECT_EQ(ValueOf(table, L"r1", L"A"), L"1");
    }
}

}  // namespace
