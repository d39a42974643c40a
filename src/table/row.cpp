// One row of the table: its cells are the "Cell" children of its "Row" element.
#include <partfam/table.h>

#include <string>
#include <unordered_map>

namespace partfam {

struct CEncapFamilyRow::CellIndex {
    uint64_t stamp = 0;
    // The first "Cell" of each column id.
    std::unordered_map<std::wstring, XMLNode> cells;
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
    return GetCellNode(columnId, cell);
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
    XMLNode cell;
    if (!GetCellNode(columnId, cell)) return 1;
    cell.GetNodeText(out);
    return 0;
}

void CEncapFamilyRow::SetRawValue(const wchar_t* columnId, const wchar_t* value)
{
    const CString id(columnId);
    const CString text(value);
    XMLNode cell;
    const bool found = GetCellNode(id, cell);
    // The index survives this write only when it described the document just before it.
    const bool indexCurrent = m_cellIndex && m_cellIndex->stamp == m_rowNode.GetDocumentChangeCount();
    if (!text.IsEmpty()) {
        if (found) {
            cell.SetNodeText(text);
        } else {
            XMLNode added = m_rowNode.AddNode(L"Cell", text, L"ColumnId", id);
            if (indexCurrent && added.IsNode()) m_cellIndex->cells.emplace(id.str(), added);
        }
    } else if (found) {
        cell.RemoveThisNode(true);
        // A later "Cell" of the same column, if the document holds one, is the cell now.
        if (indexCurrent) m_cellIndex->cells.erase(id.str());
        if (indexCurrent && FindCellByWalking(id, cell)) m_cellIndex->cells.emplace(id.str(), cell);
    }
    if (indexCurrent) m_cellIndex->stamp = m_rowNode.GetDocumentChangeCount();
    if (id != L"MEMBER_REVISION" && id != L"SOURCE_MEMBER_REVISION") m_rowState = kRowModified;
}

bool CEncapFamilyRow::GetCellNode(const wchar_t* columnId, XMLNode& out) const
{
    const wchar_t* wanted = columnId != nullptr ? columnId : L"";
    const uint64_t stamp = m_rowNode.GetDocumentChangeCount();
    if (!m_cellIndex || m_cellIndex->stamp != stamp) {
        if (m_lookupStamp != stamp) {
            m_lookupStamp = stamp;
            m_lookupsAtStamp = 0;
        }
        if (++m_lookupsAtStamp < 2) return FindCellByWalking(wanted, out);

        auto index = std::make_shared<CellIndex>();
        index->stamp = stamp;
        XMLNode child;
        m_rowNode.GetFirstChildNode(child);
        CString name;
        CString id;
        while (child.IsNode()) {
            if (child.GetNodeName(name) && name == L"Cell" && child.GetProperty(L"ColumnId", id)) {
                index->cells.emplace(id.str(), child);
            }
            child.GetNextSibling(child);
        }
        m_cellIndex = std::move(index);
    }
    auto found = m_cellIndex->cells.find(wanted);
    if (found == m_cellIndex->cells.end()) return false;
    out = found->second;
    return true;
}

bool CEncapFamilyRow::FindCellByWalking(const wchar_t* columnId, XMLNode& out) const
{
    // Walked in C++ so that the id is compared as a value, exactly. The name is checked last:
    // it rarely decides, and every row is walked once at load.
    const wchar_t* wanted = columnId != nullptr ? columnId : L"";
    XMLNode child;
    if (!m_rowNode.GetFirstChildNode(child)) return false;
    CString name;
    CString id;
    while (child.IsNode()) {
        if (child.GetProperty(L"ColumnId", id) && id == wanted && child.GetNodeName(name) && name == L"Cell") {
            out = child;
            return true;
        }
        child.GetNextSibling(child);
    }
    return false;
}

}  // namespace partfam
