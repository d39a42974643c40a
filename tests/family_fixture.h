// Small family documents and helpers shared by the family, table, row, column and value-cache
// tests.
#pragma once

#include <partfam/family.h>
#include <partfam/table.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace partfam {

// GoogleTest finds this overload by argument-dependent lookup when an assertion on a CString
// fails. The quotes make an empty text or a trailing blank visible in the output.
inline void PrintTo(const CString& text, std::ostream* os)
{
    *os << '"' << ToUtf8(text.str()) << '"';
}

namespace familytest {

// A table with the special columns, a formula column, and rows that exercise the cell rules.
inline const wchar_t* const kFamilyXml =
    LR"(<Family DisplayName="Bolt">
  <FamilyTemplates><FamilyTemplate Name="T1" FileName="bolt.tpl"/></FamilyTemplates>
  <ParameterMap><MemberParametersMap/></ParameterMap>
  <Categories>
    <Category InternalName="cat-a" Hidden="false">
      <CategoryParameter InternalName="p-top" ValueLocalized="true"/>
      <Category InternalName="cat-b">
        <Group><CategoryParameter InternalName="p-deep" ValueLocalized="TRUE"/></Group>
      </Category>
      <CategoryParameter ValueLocalized="true"/>
      <CategoryParameter InternalName="p-plain"/>
    </Category>
    <CategoryParameter InternalName="p-outside" ValueLocalized="true"/>
  </Categories>
  <FamilyTable>
    <Columns>
      <Column ColumnId="RID" Title="Row" ValueType="string"/>
      <Column ColumnId="Width" Title="Width" ValueType="double" UnitType="mm" KeyWeight="1"/>
      <Column ColumnId="Count" Title="Count" ValueType="integer" UnitType="ul"/>
      <Column ColumnId="Length" Title="Length" ValueType="double" UnitType="mm" ColumnwideValue="{Width}*2"/>
      <Column ColumnId="Name" Title="Name" ValueType="string"/>
      <Column ColumnId="Status" Title="Status" ValueType="string" Hidden="true"/>
      <Column ColumnId="MEMBER_REVISION" ValueType="string" Hidden="true"/>
      <Column ColumnId="SOURCE_MEMBER_REVISION" ValueType="string" Hidden="true"/>
    </Columns>
    <Rows>
      <Row RowId="r1">
        <Cell ColumnId="RID">r1</Cell>
        <Cell ColumnId="Width">5</Cell>
        <Cell ColumnId="Count">2</Cell>
        <Cell ColumnId="Name">M5</Cell>
        <Cell ColumnId="MEMBER_REVISION">rev-1</Cell>
      </Row>
      <Row RowId="r2">
        <Cell ColumnId="RID">r2</Cell>
        <Cell ColumnId="Width">8</Cell>
        <Cell ColumnId="Length">20</Cell>
        <Cell ColumnId="Status">Suppressed</Cell>
      </Row>
      <Row RowId="r3"/>
    </Rows>
  </FamilyTable>
</Family>)";

// The family lists its languages from the root's xml:lang, in the order the texts are passed. With
// the default arguments of OpenFamily, index 0 is "en-US" and index 1 is "de-DE".
inline const wchar_t* const kStringsEn =
    LR"(<FamilyStrings xml:lang="en-US"><DisplayName>Bolt</DisplayName></FamilyStrings>)";
inline const wchar_t* const kStringsDe =
    LR"(<FamilyStrings xml:lang="de-DE"><DisplayName>Schraube</DisplayName></FamilyStrings>)";

// A table of nothing but the given columns and rows, for tests that need a particular shape.
inline std::wstring TableXml(const std::wstring& columns, const std::wstring& rows)
{
    // Both arguments go in unescaped, so callers must pass well-formed Column and Row elements and
    // escape any markup characters in their values.
    return L"<Family><FamilyTable><Columns>" + columns + L"</Columns><Rows>" + rows + L"</Rows></FamilyTable></Family>";
}

// A host evaluator that does nothing but tell when it is deleted and which family it knows.
class StubProvider : public IEvaluatorProvider {
public:
    // The flag must outlive the provider, since the destructor writes through the pointer. With
    // the default null nobody is told.
    explicit StubProvider(bool* deleted = nullptr) : m_deleted(deleted) {}
    ~StubProvider() override
    {
        if (m_deleted != nullptr) *m_deleted = true;
    }
    // No expression is evaluated here: value becomes 0 and the result is -1, where the name
    // lookups below answer 0. Tests on formula columns such as Length must count on that result.
    int32_t EvaluateExpression(const wchar_t*, const wchar_t*, double& value) override
    {
        value = 0;
        return -1;
    }
    // Refuses every conversion in the same way, with value set to 0 and -1 returned, even between
    // equal units.
    int32_t ConvertValue(const wchar_t*, const wchar_t*, const wchar_t*, double& value) override
    {
        value = 0;
        return -1;
    }
    // Each unit is its own base unit, so "mm" comes back as "mm".
    int32_t GetBaseUnit(const wchar_t* unit, CString& baseUnit) override
    {
        baseUnit = unit;
        return 0;
    }
    // Key and name are the same text here, so a name from this call can be passed to
    // GetMaterialRefKey() and gives the original key again.
    int32_t GetMaterialName(const wchar_t* key, CString& name) override
    {
        name = key;
        return 0;
    }
    int32_t GetMaterialRefKey(const wchar_t* text, CString& key) override
    {
        key = text;
        return 0;
    }
    // Makes the base class's back pointer readable for tests, which compare it with the address of
    // the family they built.
    CEncapFamily* Family() const { return GetEncapFamily(); }

private:
    bool* m_deleted;
};

// The family takes over the provider created here and deletes it, so callers hold nothing but the
// returned pointer. The last argument, false, turns the localized decimal separator off, which
// keeps value texts independent of the machine's locale.
inline std::unique_ptr<CEncapFamily> OpenFamily(const wchar_t* familyXml,
                                                const std::vector<CString>& strings = {kStringsEn, kStringsDe},
                                                const wchar_t* cacheFolder = L"")
{
    return std::make_unique<CEncapFamily>(familyXml, strings, cacheFolder, new StubProvider(), false);
}

// Writes the document out as it is now, so edits made through the table or a column show up in the
// result. A failure is returned as a marker text instead of XML, which makes a comparison fail
// with a readable message.
inline std::wstring FamilyXmlOf(CEncapFamily& family)
{
    CComBSTR text;
    if (!family.GetFamilyXML().GetXml(text)) return L"<GetXml failed>";
    return std::wstring(static_cast<const wchar_t*>(text));
}

// The "Cell" elements of a row for exactly that column id, in document order.
inline std::vector<XMLNode> CellsOf(const CEncapFamilyRow& row, const wchar_t* columnId)
{
    std::vector<XMLNode> cells;
    XMLNodeArray children;
    row.GetXMLNode().GetChildNodes(L"Cell", children);
    for (const XMLNode& cell : children) {
        CString id;
        // A cell without a ColumnId is passed over. The whole list is returned, so a test can
        // detect a second cell for the same column.
        if (cell.GetProperty(L"ColumnId", id) && id == columnId) cells.push_back(cell);
    }
    return cells;
}

// The text of the row's only cell for the column; "<none>" without one, "<several>" with more.
inline std::wstring CellText(const CEncapFamilyRow& row, const wchar_t* columnId)
{
    // The two markers keep a missing cell and a duplicated one apart from a cell that merely has
    // other text than expected.
    std::vector<XMLNode> cells = CellsOf(row, columnId);
    if (cells.empty()) return L"<none>";
    if (cells.size() > 1) return L"<several>";
    CString text;
    cells[0].GetNodeText(text);
    return text.str();
}

// Checks the result code with EXPECT, so the test goes on after a mismatch, and the message names
// the place, for example r1/Width. The value is returned whatever the code was, so pass the
// expected code when testing a failing cell.
inline std::wstring ValueOf(CEncapFamilyTable& table, const wchar_t* rowId, const wchar_t* columnId,
                            CTableEvaluator::EvaluateResult expected = CTableEvaluator::EvalOk)
{
    CString value;
    EXPECT_EQ(table.GetValue(rowId, columnId, value), expected) << ToUtf8(rowId) << "/" << ToUtf8(columnId);
    return value.str();
}

}  // namespace familytest
}  // namespace partfam
