// The table with every cell evaluated, as a document of its own.
#include <partfam/table.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace partfam {

namespace {

// Only elements have attributes to list: comments, text and processing instructions do not.
bool IsElement(const XMLNode& node)
{
    CStringArray names;
    return node.GetProperties(names);
}

}  // namespace

bool CEncapFamilyTable::GetEvaluatedXml(CComBSTR& out) const
{
    if (!m_tableNode.IsNode()) return false;
    // The copy goes through text: it is the one deep copy that keeps every node (comments and
    // processing instructions too) and needs nothing of the family document afterwards.
    CComBSTR tableXml;
    if (!m_tableNode.GetXml(tableXml)) return false;
    XMLParser document;
    if (!document.SetXml(tableXml)) return false;
    tableXml.Empty();
    if (!document.CreateXmlDocument(L"UTF-16")) return false;
    const XMLNode copy = document.GetRootNode();

    std::unordered_map<const CEncapFamilyColumn*, size_t> columnIndex;
    std::vector<CEncapFamilyColumn*> columns;
    for (const CString& id : m_columnIds) {
        CEncapFamilyColumn* column = GetFamilyColumnByID(id);
        columnIndex.emplace(column, columns.size());
        columns.push_back(column);
    }
    CString language;
    GetActualLanguage(language);

    // The members are found as the table found them at load: the "Row" elements of every
    // "Rows", the first of each id (without regard to case). Any other node is left as it is.
    std::unordered_set<const CEncapFamilyRow*> members;
    std::vector<char> hasCell(columns.size());
    CString rowId, columnId, value;
    bool exported = true;
    copy.ForEachChild(L"Rows", [&](const XMLNode& rows) {
        XMLNode row;
        rows.GetFirstChildNode(row);
        for (; row.IsNode(); row.GetNextSibling(row)) {
            if (!row.GetProperty(L"RowId", rowId)) {
                if (!IsElement(row)) continue;
                exported = false;
                return false;
            }
            const CEncapFamilyRow* member = row.HasName(L"Row") ? GetFamilyRowByID(rowId) : nullptr;
            if (member == nullptr || !members.insert(member).second) continue;

            std::fill(hasCell.begin(), hasCell.end(), 0);
            XMLNode cell;
            row.GetFirstChildNode(cell);
            for (; cell.IsNode(); cell.GetNextSibling(cell)) {
                if (!cell.GetProperty(L"ColumnId", columnId)) {
                    if (!IsElement(cell)) continue;
                    exported = false;
                    return false;
                }
                // The row's cell for a column is the first "Cell" with exactly its id, as every
                // read of the table finds it; a cell it does not read keeps its text.
                if (!cell.HasName(L"Cell")) continue;
                CEncapFamilyColumn* column = GetFamilyColumnByID(columnId);
                if (column == nullptr || column->GetColumnID() != columnId) continue;
                char& seen = hasCell[columnIndex[column]];
                if (seen) continue;
                seen = 1;
                if (column->GetValue(rowId, language, value) == CTableEvaluator::EvalOk) cell.SetNodeText(value);
            }
            for (size_t c = 0; c < columns.size(); ++c) {
                if (hasCell[c]) continue;
                if (columns[c]->GetValue(rowId, language, value) != CTableEvaluator::EvalOk) continue;
                row.AddNode(L"Cell", value, L"ColumnId", columns[c]->GetColumnID());
            }
        }
        return true;
    });
    if (!exported) return false;

    CComBSTR text;
    if (!document.GetXml(text)) return false;
    out = std::move(text);
    return true;
}

}  // namespace partfam
