// Changes of the table's shape.
#include <partfam/family.h>
#include <partfam/table.h>

#include <iterator>

namespace partfam {

void CEncapFamilyTable::ClearColumnCachedValues(const wchar_t* columnId)
{
    if (CEncapFamilyColumn* column = GetFamilyColumnByID(columnId)) column->InvalidateCache(CString(), CString());
}

bool CEncapFamilyTable::DeleteColumn(int index)
{
    CEncapFamilyColumn* column = GetFamilyColumnByIndex(index);
    if (column == nullptr) return false;
    // The id the table knows the column by, copied: the column and the list entry go before the
    // last steps use it. SetColumnID changes the column's own id but not the table's maps.
    const CString id = m_columnIds[static_cast<size_t>(index)];

    if (column->ChangeInColumnCausesRefresh()) BumpAllMemberRevisions(nullptr);
    column->InvalidateCache(CString(), CString());
    RemoveColumnDependencies(column);

    const int weight = column->GetKeyWeight();
    if (weight > 0) {
        for (const CString& otherId : m_columnIds) {
            CEncapFamilyColumn* other = GetFamilyColumnByID(otherId);
            if (other != column && other->GetKeyWeight() > weight) other->SetKeyWeight(other->GetKeyWeight() - 1);
        }
    }

    column->GetXMLNode().RemoveThisNode(true);
    for (const CString& rowId : m_rowIds) {
        if (CEncapFamilyRow* row = GetFamilyRowByID(rowId)) row->DeleteCellsColumnValues(id, true);
    }
    if (m_family != nullptr) {
        m_family->RemoveAllColumnMapping(column);
        m_family->DeleteLocalizedColumnPropertyValues(id);
    }

    m_columnIds.erase(std::next(m_columnIds.begin(), index));
    m_columns.RemoveKey(id);
    if (m_cacheManager != nullptr) m_cacheManager->RemoveColumn(id);
    delete column;
    return true;
}

}  // namespace partfam
