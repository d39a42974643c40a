// One row of the table: its cells are the "Cell" children of its "Row" element.
#include <partfam/table.h>


#include <algorithm>
#include <cwchar>
#include <memory>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

namespace partfam {

// The cells by column id, sorted, the first "Cell" of each id in document order kept. The
// cells are DOM nodes, read only while the document's change count is the stamp.
struct CEncapFamilyRow::CellIndex {
    using Entry = std::pair<std::wstring, _xmlNode*>;
    uint64_t stamp = 0;
    std::vector<Entry> cells;

    std::vector<Entry>::const_iterator Position(std::wstring_view id) const
    {
        return std::lower_bound(cells.begin(), cells.end(), id, [](const Entry& entry, std::wstring_view wanted) {
            return CodeUnitLess()(entry.first, wanted);
        });
    }
    _xmlNode* Find(std::wstring_view id) const
    {
        auto at = Position(id);
        return at != cells.end() && at->first == id ? at->second : nullptr;
    }
    // Keeps the cell already indexed for the id, as the document order would.
    void Add(const std::wstring& id, _xmlNode* cell)
    {
        auto at = Position(id);
        if (at == cells.end() || at->first != id) cells.emplace(at, id, cell);
    }
    void Remove(const std::wstring& id)
    {
        auto at = Position(id);
        if (at != cells.end() && at->first == id) cells.erase(at);
    }
};

CEncapFamilyRow::CEncapFamilyRow() = default;

CEncapFamilyRow::CEncapFamilyRow(const XMLNode& rowNode, CEncapFamilyTable* table) : m_rowNode(rowNode), m_table(table)
{
    InitializeData();
}

CEncapFamilyRow::~CEncapFamilyRow() = default;

void CEncapFamilyRow::InitializeData()
{
    // Without a status column the look-up uses the empty id, which only a "Cell" with an empty
    // "ColumnId" matches.
    CString status;
    const wchar_t* statusId = m_table != nullptr ? m_table->GetStatusColIDStr() : L"";
    m_suppressed = GetRawValue(statusId, status) == 0 && status.CompareNoCase(L"Suppressed") == 0;
}

void CEncapFamilyRow::GetRowID(CString& out) const
{
    out.Empty();
    m_rowNode.GetProperty(L"RowId", out);
}

void CEncapFamilyRow::SetRowID(const wchar_t* id)
{
    m_rowNode.SetProperty(L"RowId", CString(id).GetString());
}

void CEncapFamilyRow::GetValue(const wchar_t* columnId, CString& out)
{
    if (m_table == nullptr) return;
    CString rowId;
    GetRowID(rowId);
    m_table->GetValue(rowId, columnId, out);
}

void CEncapFamilyRow::SetValue(const wchar_t* columnId, const wchar_t* value, bool refresh)
{
    if (m_table == nullptr) return;
    CString rowId;
    GetRowID(rowId);
    m_table->SetValue(rowId, columnId, value, refresh);
}

bool CEncapFamilyRow::HasRawValue(const wchar_t* columnId) const
{
    XMLNode cell;
    return FindCell(columnId, cell);
}

void CEncapFamilyRow::DeleteCellsColumnValues(const wchar_t* columnId, bool allLanguages)
{
    XMLNode cell;
    if (FindCell(columnId, cell)) cell.RemoveThisNode(true);
    if (m_table == nullptr) return;
    CString rowId;
    GetRowID(rowId);
    m_table->ClearCachedValue(rowId, columnId);
    m_table->DeleteLocalizedCellsValues(rowId, columnId, allLanguages);
}

long CEncapFamilyRow::GetRawValue(const wchar_t* columnId, CString& out) const
{
    out.Empty();
    if (const CellIndex* index = CurrentIndex()) {
        // The indexed cell read as the DOM node it is: no handle is made for it.
        _xmlNode* cell = index->Find(ViewOf(columnId));
        if (cell == nullptr) return 1;
        XMLNode::GetTextOf(cell, out);
        return 0;
    }
    XMLNode cell;
    if (!FindCellByWalking(columnId, cell)) return 1;
    cell.GetNodeText(out);
    return 0;
}

void CEncapFamilyRow::SetRawValue(const wchar_t* columnId, const wchar_t* value)
{
    const CString id(columnId);
    const CString text(value);
    // The index survives this write only when it described the document just before it.
    RefreshCellIndex();
    XMLNode cell;
    const bool found = FindCell(id, cell);
    if (!text.IsEmpty()) {
        if (found) {
            cell.SetNodeText(text);
        } else {
            XMLNode added = m_rowNode.AddNode(L"Cell", text, L"ColumnId", id);
            if (added.IsNode()) m_cellIndex->Add(id.str(), added.GetNode());
        }
    } else if (found) {
        cell.RemoveThisNode(true);
        // A later "Cell" of the same column, if the document holds one, is the cell now.
        m_cellIndex->Remove(id.str());
        if (FindCellByWalking(id, cell)) m_cellIndex->Add(id.str(), cell.GetNode());
    }
    m_cellIndex->stamp = m_rowNode.GetDocumentChangeCount();
    if (id != L"MEMBER_REVISION" && id != L"SOURCE_MEMBER_REVISION") m_rowState = kRowModified;
}

const CEncapFamilyRow::CellIndex* CEncapFamilyRow::CurrentIndex() const
{
    const bool current = m_cellIndex != nullptr && m_cellIndex->stamp == m_rowNode.GetDocumentChangeCount();
    return current ? m_cellIndex.get() : nullptr;
}

bool CEncapFamilyRow::FindCell(const wchar_t* columnId, XMLNode& out) const
{
    const CellIndex* index = CurrentIndex();
    if (index == nullptr) return FindCellByWalking(columnId, out);
    _xmlNode* cell = index->Find(ViewOf(columnId));
    if (cell == nullptr) return false;
    out.SetNode(cell);
    return true;
}

void CEncapFamilyRow::RefreshCellIndex()
{
    const uint64_t stamp = m_rowNode.GetDocumentChangeCount();
    if (m_cellIndex != nullptr && m_cellIndex->stamp == stamp) return;
    if (m_cellIndex == nullptr) m_cellIndex = std::make_shared<CellIndex>();
    std::vector<CellIndex::Entry>& cells = m_cellIndex->cells;
    cells.clear();
    m_rowNode.GetChildrenByProperty(L"Cell", L"ColumnId", cells);
    std::sort(cells.begin(), cells.end(),
              [](const auto& a, const auto& b) { return CodeUnitLess()(a.first, b.first); });
    // An id the row holds twice keeps its first cell in document order, found by a walk: rare.
    auto sameId = [](const auto& a, const auto& b) { return a.first == b.first; };
    for (auto run = std::adjacent_find(cells.begin(), cells.end(), sameId); run != cells.end();
         run = std::adjacent_find(run + 1, cells.end(), sameId)) {
        XMLNode first;
        if (FindCellByWalking(run->first.c_str(), first)) run->second = first.GetNode();
    }
    cells.erase(std::unique(cells.begin(), cells.end(), sameId), cells.end());
    // The index lives as long as the row: no spare room (a row of 5 cells grew to 8 places).
    cells.shrink_to_fit();
    m_cellIndex->stamp = stamp;
}

bool CEncapFamilyRow::FindCellByWalking(const wchar_t* columnId, XMLNode& out) const
{
    // Walked in C++ so that the id is compared as a value, exactly.
    const wchar_t* wanted = columnId != nullptr ? columnId : L"";
    XMLNode found;
    CString id;
    m_rowNode.ForEachChild(L"Cell", [&](const XMLNode& child) {
        if (!child.GetProperty(L"ColumnId", id) || id != wanted) return true;
        found = child;
        return false;
    });
    if (!found.IsNode()) return false;
    out = found;
    return true;
}

}  // namespace partfam
