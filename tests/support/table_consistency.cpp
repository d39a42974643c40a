#include "support/table_consistency.h"

#include "family_fixture.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <set>
#include <vector>

namespace partfam {
namespace familytest {
namespace {

std::string Utf8(const std::wstring& text)
{
    return ToUtf8(text.c_str());
}

std::vector<XMLNode> Select(const XMLNode& context, const wchar_t* xpath)
{
    XMLNodeArray nodes;
    context.SelectChildNodes(xpath, nodes);
    return std::vector<XMLNode>(nodes.begin(), nodes.end());
}

std::wstring Attribute(const XMLNode& node, const wchar_t* name)
{
    CString text;
    if (!node.GetProperty(name, text)) return L"<absent>";
    return text.str();
}

}  // namespace

std::map<std::wstring, std::wstring> DocumentCells(const XMLNode& row)
{
    std::map<std::wstring, std::wstring> cells;
    for (const XMLNode& cell : Select(row, L"Cell")) {
        const std::wstring id = Attribute(cell, L"ColumnId");
        CString text;
        cell.GetNodeText(text);
        auto [place, added] = cells.emplace(id, text.str());
        if (!added) place->second = L"<several>";
    }
    return cells;
}

std::wstring FlipCase(const std::wstring& id)
{
    std::wstring flipped = id;
    for (wchar_t& ch : flipped) {
        if (ch >= L'a' && ch <= L'z')
            ch = static_cast<wchar_t>(std::towupper(ch));
        else if (ch >= L'A' && ch <= L'Z')
            ch = static_cast<wchar_t>(std::towlower(ch));
    }
    return flipped;
}

void ExpectTableMatchesDocument(CEncapFamily& family)
{
    SCOPED_TRACE("table against its document");
    CEncapFamilyTable* table = family.GetEncapFamilyTable();
    ASSERT_NE(table, nullptr);
    const XMLNode root = family.GetFamilyXML().GetRootNode();

    const std::vector<XMLNode> columns = Select(root, L"FamilyTable/Columns/Column");
    std::vector<CString> columnIds;
    for (const XMLNode& column : columns) columnIds.emplace_back(Attribute(column, L"ColumnId").c_str());
    ASSERT_EQ(columnIds, table->GetAllColumnIDs());
    ASSERT_EQ(table->GetColumnsCount(), columns.size());
    std::set<CEncapFamilyColumn*> all;
    EXPECT_EQ(table->GetAllColumns(all).size(), columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        const int index = static_cast<int>(i);
        const std::wstring id = columnIds[i].str();
        SCOPED_TRACE("column " + Utf8(id));
        EXPECT_EQ(table->GetFamilyColumnIDByIndex(index), columnIds[i]);
        CEncapFamilyColumn* column = table->GetFamilyColumnByIndex(index);
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->GetColumnID(), columnIds[i]);
        EXPECT_TRUE(column->GetXMLNode().IsSameNode(columns[i]));
        EXPECT_EQ(table->GetFamilyColumnByID(id.c_str()), column);
        EXPECT_EQ(table->GetFamilyColumnByID(FlipCase(id).c_str()), column);
        EXPECT_EQ(table->GetFamilyColumnIndexByID(id.c_str()), index);
        EXPECT_EQ(table->GetFamilyColumnIndexByID(FlipCase(id).c_str()), index);
    }
    EXPECT_EQ(table->GetFamilyColumnByIndex(static_cast<int>(columns.size())), nullptr);
    EXPECT_EQ(table->GetFamilyColumnIDByIndex(-1), CString());

    const std::vector<XMLNode> rows = Select(root, L"FamilyTable/Rows/Row");
    std::vector<CString> rowIds;
    for (const XMLNode& row : rows) rowIds.emplace_back(Attribute(row, L"RowId").c_str());
    ASSERT_EQ(rowIds, table->GetAllRowIDs());
    ASSERT_EQ(table->GetRowsCount(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const int index = static_cast<int>(i);
        const std::wstring id = rowIds[i].str();
        SCOPED_TRACE("row " + Utf8(id));
        EXPECT_EQ(table->GetRowIDByIndex(index), rowIds[i]);
        CEncapFamilyRow* row = table->GetFamilyRowByIndex(index);
        ASSERT_NE(row, nullptr);
        CString written;
        row->GetRowID(written);
        EXPECT_EQ(written, rowIds[i]);
        EXPECT_TRUE(row->GetXMLNode().IsSameNode(rows[i]));
        EXPECT_EQ(table->GetFamilyRowByID(id.c_str()), row);
        EXPECT_EQ(table->GetFamilyRowByID(FlipCase(id).c_str()), row);
        EXPECT_EQ(table->GetFamilyRowIndexByID(id.c_str()), index);
        EXPECT_EQ(table->GetFamilyRowIndexByID(FlipCase(id).c_str()), index);

        const std::map<std::wstring, std::wstring> cells = DocumentCells(rows[i]);
        for (const auto& [columnId, text] : cells) EXPECT_TRUE(row->HasRawValue(columnId.c_str())) << Utf8(columnId);
        for (const CString& columnId : columnIds) {
            EXPECT_EQ(row->HasRawValue(columnId), cells.count(columnId.str()) == 1) << Utf8(columnId.str());
        }
    }
    EXPECT_EQ(table->GetFamilyRowByIndex(static_cast<int>(rows.size())), nullptr);
    EXPECT_EQ(table->GetRowIDByIndex(-1), CString());
}

}  // namespace familytest
}  // namespace partfam
