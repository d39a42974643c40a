// One row of the table: its cells are the "Cell" children of its "Row" element.
#include <partfam/table.h>

namespace partfam {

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
    if (!text.IsEmpty()) {
        if (found) {
            cell.SetNodeText(text);
        } else {
            m_rowNode.AddNode(L"Cell", text, L"ColumnId", id);
        }
    } else if (found) {
        cell.RemoveThisNode(true);
    }
    if (id != L"MEMBER_REVISION" && id != L"SOURCE_MEMBER_REVISION") m_rowState = kRowModified;
}

bool CEncapFamilyRow::GetCellNode(const wchar_t* columnId, XMLNode& out) const
{
    // Walked in C++ so that the id is compared as a value, exactly.
    const CString wanted(columnId);
    XMLNode child;
    if (!m_rowNode.GetFirstChildNode(child)) return false;
    CString name;
    CString id;
    while (child.IsNode()) {
        if (child.GetNodeName(name) && name == L"Cell" && child.GetProperty(L"ColumnId", id) && id == wanted) {
            out = child;
            return true;
        }
        child.GetNextSibling(child);
    }
    return false;
}

}  // namespace partfam
