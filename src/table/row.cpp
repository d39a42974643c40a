// One row of the table: its cells are the "Cell" children of its "Row" element.
#include <partfam/table.h>

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace partfam {

// The index keeps the first "Cell" of each column id, sorted by id: a look-up needs no copy of
// the id (a scan for a few cells, a binary search for more), and a row's cells take one block of
// memory. The cells are DOM nodes, read only while the document is as the stamp says.
std::vector<CEncapFamilyRow::CellIndex::Entry>::iterator CEncapFamilyRow::CellIndex::Position(const wchar_t* id)
{
    auto before = [](const Entry& entry, const wchar_t* wanted) {
        return std::wcscmp(entry.first.c_str(), wanted) < 0;
    };
    return std::lower_bound(cells.begin(), cells.end(), id, before);
}

_xmlNode* CEncapFamilyRow::CellIndex::Find(const wchar_t* id)
{
    // A row has a few cells: a scan comparing in place is quicker than a search calling wcscmp.
    if (cells.size() <= 8) {
        for (const Entry& entry : cells) {
            const wchar_t* known = entry.first.c_str();
            size_t i = 0;
            while (known[i] == id[i] && known[i] != 0) ++i;
            if (known[i] == id[i]) return entry.second;
            if (known[i] > id[i]) return nullptr;  // the ids are sorted
        }
        return nullptr;
    }
    auto at = Position(id);
    return at != cells.end() && std::wcscmp(at->first.c_str(), id) == 0 ? at->second : nullptr;
}

void CEncapFamilyRow::CellIndex::Add(const std::wstring& id, _xmlNode* cell)
{
    auto at = Position(id.c_str());
    if (at == cells.end() || at->first != id) cells.emplace(at, id, cell);
}

void CEncapFamilyRow::CellIndex::Remove(const std::wstring& id)
{
    auto at = Position(id.c_str());
    if (at != cells.end() && at->first == id) cells.erase(at);
}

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
    return FindCell(columnId) != nullptr;
}

void CEncapFamilyRow::DeleteCellsColumnValues(const wchar_t* columnId, bool allLanguages)
{
    XMLNode cell;
    if (GetCellNode(columnId, cell)) cell.RemoveThisNode(true);
    if (m_table == nullptr) return;
    CString rowId;
    GetRowID(rowId);
    m_table->ClearCachedValue(rowId, columnId);
    m_table->DeleteLocalizedCellsValues(rowId, columnId, allLanguages);
}

long CEncapFamilyRow::GetRawValue(const wchar_t* columnId, CString& out) const
{
    out.Empty();
    _xmlNode* cell = FindCell(columnId);
    if (cell == nullptr) return 1;
    XMLNode::GetTextOf(cell, out);
    return 0;
}

void CEncapFamilyRow::SetRawValue(const wchar_t* columnId, const wchar_t* value)
{
    const CString id(columnId);
    const CString text(value);
    XMLNode cell;
    const bool found = GetCellNode(id, cell);
    // The index survives this write only when it described the document just before it.
    const bool indexCurrent = m_cellIndex.built && m_cellIndex.stamp == m_rowNode.GetDocumentChangeCount();
    if (!text.IsEmpty()) {
        if (found) {
            cell.SetNodeText(text);
        } else {
            XMLNode added = m_rowNode.AddNode(L"Cell", text, L"ColumnId", id);
            if (indexCurrent && added.IsNode()) m_cellIndex.Add(id.str(), added.GetNode());
        }
    } else if (found) {
        cell.RemoveThisNode(true);
        // A later "Cell" of the same column, if the document holds one, is the cell now.
        if (indexCurrent) m_cellIndex.Remove(id.str());
        if (indexCurrent && FindCellByWalking(id, cell)) m_cellIndex.Add(id.str(), cell.GetNode());
    }
    if (indexCurrent) m_cellIndex.stamp = m_rowNode.GetDocumentChangeCount();
    if (id != L"MEMBER_REVISION" && id != L"SOURCE_MEMBER_REVISION") m_rowState = kRowModified;
}

bool CEncapFamilyRow::GetCellNode(const wchar_t* columnId, XMLNode& out) const
{
    _xmlNode* cell = FindCell(columnId);
    if (cell == nullptr) return false;
    out.SetNode(cell);
    return true;
}

_xmlNode* CEncapFamilyRow::FindCell(const wchar_t* columnId) const
{
    const wchar_t* wanted = columnId != nullptr ? columnId : L"";
    const uint64_t stamp = m_rowNode.GetDocumentChangeCount();
    if (!m_cellIndex.built || m_cellIndex.stamp != stamp) {
        // The first look-up in a row's life walks its cells (opening a family reads one cell
        // per row); any later one indexes them, as a row read twice is usually read again.
        if (!m_walked) {
            m_walked = true;
            XMLNode walked;
            return FindCellByWalking(wanted, walked) ? walked.GetNode() : nullptr;
        }

        // Gathered in the table's buffer, then taken at their number: one block, and no count
        // of the children beforehand.
        std::vector<CellIndex::Entry> own;
        std::vector<CellIndex::Entry>& cells = m_table != nullptr ? m_table->m_cellScratch : own;
        cells.clear();
        m_rowNode.GetChildrenByProperty(L"Cell", L"ColumnId", cells);
        // Stable, so that the first cell of an id in document order is the one kept. A row's
        // few cells are sorted in place; stable_sort would take a buffer for every row.
        auto byId = [](const CellIndex::Entry& a, const CellIndex::Entry& b) { return a.first < b.first; };
        if (cells.size() <= 16) {
            for (size_t i = 1; i < cells.size(); ++i) {
                for (size_t j = i; j > 0 && byId(cells[j], cells[j - 1]); --j) std::swap(cells[j], cells[j - 1]);
            }
        } else {
            std::stable_sort(cells.begin(), cells.end(), byId);
        }
        auto sameId = [](const CellIndex::Entry& a, const CellIndex::Entry& b) { return a.first == b.first; };
        cells.erase(std::unique(cells.begin(), cells.end(), sameId), cells.end());
        m_cellIndex.cells.assign(std::make_move_iterator(cells.begin()), std::make_move_iterator(cells.end()));
        m_cellIndex.stamp = stamp;
        m_cellIndex.built = true;
    }
    return m_cellIndex.Find(wanted);
}

bool CEncapFamilyRow::FindCellByWalking(const wchar_t* columnId, XMLNode& out) const
{
    // Walked in C++ so that the id is compared as a value, exactly. The name is checked last:
    // it rarely decides, and every row is walked once at load.
    const wchar_t* wanted = columnId != nullptr ? columnId : L"";
    XMLNode child;
    if (!m_rowNode.GetFirstChildNode(child)) return false;
    CString id;
    while (child.IsNode()) {
        if (child.GetProperty(L"ColumnId", id) && id == wanted && child.HasName(L"Cell")) {
            out = child;
            return true;
        }
        child.GetNextSibling(child);
    }
    return false;
}

}  // namespace partfam
