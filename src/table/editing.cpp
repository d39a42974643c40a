// Changes of the table's shape.
#include <partfam/family.h>
#include <partfam/table.h>

#include <algorithm>
#include <iterator>

namespace partfam {

namespace {

// Whether container holds count children, the first and the last of them those given (null
// when count is 0): with the lists' own elements always in list order, that leaves no room for
// anything else.
bool HoldsOnly(const XMLNode& container, size_t count, const XMLNode* first, const XMLNode* last)
{
    if (container.GetChildCount() != static_cast<long>(count)) return false;
    if (count == 0) return true;
    XMLNode firstChild;
    XMLNode lastChild;
    return first != nullptr && last != nullptr && container.GetFirstChildNode(firstChild) &&
           container.GetLastChildNode(lastChild) && firstChild.IsSameNode(*first) && lastChild.IsSameNode(*last);
}

// Where a new element goes for an index as the caller gives it: before the element now at the
// position, or at the end (position == count).
size_t PlacementOf(int index, size_t count)
{
    if (index < 0) return 0;
    return std::min(static_cast<size_t>(index), count);
}

// A new element named item with the attributes, before the element at the position or appended
// to the container; empty when the document refused it.
XMLNode PlaceNewElement(XMLNode& container, const XMLNode* before, const wchar_t* item, const wchar_t* attr1,
                        const wchar_t* value1, const wchar_t* attr2 = nullptr, const wchar_t* value2 = nullptr)
{
    if (before == nullptr) return container.AddNode(item, nullptr, attr1, value1, attr2, value2);
    XMLNode next = *before;
    return next.AddNodeBefore(item, nullptr, attr1, value1, attr2, value2);
}

// Whether the column is one whose cells copying and pasting leave alone.
bool IsRowIdOrStatus(const CString& columnId)
{
    return columnId.CompareNoCase(L"RID") == 0 || columnId.CompareNoCase(L"STATUS") == 0;
}

// Moves the element of the id found exactly in ids to newIndex in the container and the list
// together (see ChangeRowIndex). container holds nothing but the listed elements.
bool MoveListedElement(XMLNode& container, XMLNode element, std::vector<CString>& ids, size_t from, int& newIndex)
{
    const size_t target = std::min(static_cast<size_t>(newIndex), ids.size() - 1);
    if (target != from) {
        if (!element.RemoveThisNode(false)) return false;
        // Detached, the element leaves the others at their list positions without it.
        if (!container.InsertChild(element, static_cast<int>(target)).IsNode()) {
            container.InsertChild(element, static_cast<int>(from));
            return false;
        }
        CString id = std::move(ids[from]);
        ids.erase(std::next(ids.begin(), static_cast<std::ptrdiff_t>(from)));
        ids.insert(std::next(ids.begin(), static_cast<std::ptrdiff_t>(target)), std::move(id));
    }
    newIndex = static_cast<int>(target);
    return true;
}

// The position of exactly that id; the list's size when it is not there.
size_t ExactPosition(const std::vector<CString>& ids, const CString& id)
{
    return static_cast<size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
}

}  // namespace

XMLNode CEncapFamilyTable::GetOrAddContainer(const wchar_t* name)
{
    XMLNode container = m_tableNode.GetFirstChildNamed(name);
    if (!container.IsNode()) container = m_tableNode.AddNode(name);
    return container;
}

bool CEncapFamilyTable::HoldsOnlyTableRows(const XMLNode& rows)
{
    if (m_plainRowsStamp != 0 && m_plainRowsStamp == rows.GetDocumentChangeCount()) return true;
    const CEncapFamilyRow* first = GetFamilyRowByIndex(0);
    const CEncapFamilyRow* last = GetFamilyRowByIndex(static_cast<int>(m_rowIds.size()) - 1);
    if (!HoldsOnly(rows, m_rowIds.size(), first != nullptr ? &first->GetXMLNode() : nullptr,
                   last != nullptr ? &last->GetXMLNode() : nullptr)) {
        return false;
    }
    NoteRowsStillPlain(rows);
    return true;
}

bool CEncapFamilyTable::HoldsOnlyTableColumns(const XMLNode& columns) const
{
    CEncapFamilyColumn* first = GetFamilyColumnByIndex(0);
    CEncapFamilyColumn* last = GetFamilyColumnByIndex(static_cast<int>(m_columnIds.size()) - 1);
    return HoldsOnly(columns, m_columnIds.size(), first != nullptr ? &first->GetXMLNode() : nullptr,
                     last != nullptr ? &last->GetXMLNode() : nullptr);
}

void CEncapFamilyTable::NoteRowsStillPlain(const XMLNode& rows)
{
    m_plainRowsStamp = rows.GetDocumentChangeCount();
}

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

CEncapFamilyRow* CEncapFamilyTable::InsertNewRow(int index, const CString& rowId)
{
    // Everything that can refuse is asked before the document changes.
    const CString id = rowId.IsEmpty() ? CStringUtil::NewGuid() : rowId;
    if (id.IsEmpty() || GetFamilyRowByID(id) != nullptr) return nullptr;
    XMLNode rows = m_tableNode.GetFirstChildNamed(L"Rows");
    if (rows.IsNode() ? !HoldsOnlyTableRows(rows) : !m_rowIds.empty()) return nullptr;
    if (!rows.IsNode()) rows = GetOrAddContainer(L"Rows");
    if (!rows.IsNode()) return nullptr;

    const size_t position = PlacementOf(index, m_rowIds.size());
    const CEncapFamilyRow* before =
        position < m_rowIds.size() ? GetFamilyRowByIndex(static_cast<int>(position)) : nullptr;
    XMLNode node = PlaceNewElement(rows, before != nullptr ? &before->GetXMLNode() : nullptr, L"Row", L"RowId", id);
    if (!node.IsNode()) return nullptr;

    // A row of that id may have been deleted since the cache file was written: its values are
    // not this row's.
    if (m_cacheManager != nullptr) m_cacheManager->RemoveRow(id);
    auto* row = new CEncapFamilyRow(node, this);
    // Written where the table's RID column reads it: cells are found by the exact column id.
    const CEncapFamilyColumn* ridColumn = GetFamilyColumnByID(L"RID");
    row->SetRawValue(ridColumn != nullptr ? ridColumn->GetColumnID().GetString() : L"RID", id);
    m_rows[id] = row;
    m_rowIds.insert(std::next(m_rowIds.begin(), static_cast<std::ptrdiff_t>(position)), id);
    row->SetRowState(CEncapFamilyRow::kRowNew);
    BumpMemberRevision(id);
    // Only cells were written since the row was placed.
    NoteRowsStillPlain(rows);
    return row;
}

CEncapFamilyColumn* CEncapFamilyTable::InsertNewColumn(int index, const CString& columnId)
{
    if (columnId.IsEmpty() || GetFamilyColumnByID(columnId) != nullptr) return nullptr;
    XMLNode columns = m_tableNode.GetFirstChildNamed(L"Columns");
    if (columns.IsNode() ? !HoldsOnlyTableColumns(columns) : !m_columnIds.empty()) return nullptr;
    if (!columns.IsNode()) columns = GetOrAddContainer(L"Columns");
    if (!columns.IsNode()) return nullptr;

    const size_t position = PlacementOf(index, m_columnIds.size());
    CEncapFamilyColumn* before =
        position < m_columnIds.size() ? GetFamilyColumnByIndex(static_cast<int>(position)) : nullptr;
    XMLNode node = PlaceNewElement(columns, before != nullptr ? &before->GetXMLNode() : nullptr, L"Column", L"ColumnId",
                                   columnId, L"Title", columnId);
    if (!node.IsNode()) return nullptr;

    auto* column = new CEncapFamilyColumn(node, this);
    m_columns[columnId] = column;
    m_columnIds.insert(std::next(m_columnIds.begin(), static_cast<std::ptrdiff_t>(position)), columnId);
    column->SetKeyWeight(0);
    column->SetIsHidden(false);
    // A column of that id may have been deleted since the cache file was written.
    if (m_cacheManager != nullptr) m_cacheManager->RemoveColumn(columnId);
    AddDependantsNaming(column);
    return column;
}

bool CEncapFamilyTable::DeleteRow(int index)
{
    CEncapFamilyRow* row = GetFamilyRowByIndex(index);
    if (row == nullptr) return false;
    // The id the table knows the row by, copied: the list entry goes before the last steps.
    const CString id = m_rowIds[static_cast<size_t>(index)];
    // Cell strings and cached values were written under the id the row carries, which SetRowID
    // may have changed.
    CString writtenId;
    row->GetRowID(writtenId);
    XMLNode node = row->GetXMLNode();
    XMLNode rows = node.GetParentNode();
    const bool plain = m_plainRowsStamp != 0 && m_plainRowsStamp == node.GetDocumentChangeCount();

    DeleteLocalizedCellsValues(writtenId, L"", true);
    node.RemoveThisNode(true);
    if (plain) NoteRowsStillPlain(rows);
    m_rowIds.erase(std::next(m_rowIds.begin(), index));
    m_rows.RemoveKey(id);
    if (m_cacheManager != nullptr) {
        m_cacheManager->RemoveRow(id);
        if (writtenId != id) m_cacheManager->RemoveRow(writtenId);
    }
    delete row;
    return true;
}

CEncapFamilyRow* CEncapFamilyTable::CopyRow(const CString& sourceRowId)
{
    CEncapFamilyRow* source = GetFamilyRowByID(sourceRowId);
    if (source == nullptr) return nullptr;
    CString from;
    source->GetRowID(from);
    CEncapFamilyRow* copy = InsertNewRow(static_cast<int>(m_rowIds.size()), CString());
    if (copy == nullptr) return nullptr;
    CString to;
    copy->GetRowID(to);
    CString language;
    GetActualLanguage(language);
    // A copy of the ids: the writes below must not depend on the list staying as it is.
    const std::vector<CString> columnIds = m_columnIds;
    for (const CString& columnId : columnIds) {
        if (IsRowIdOrStatus(columnId) || !source->HasRawValue(columnId)) continue;
        CEncapFamilyColumn* column = GetFamilyColumnByID(columnId);
        if (column == nullptr) continue;
        CopyValue(*source, from, to, columnId, language, column->IsReferencedByOther());
    }
    // Its cells written, the copy is still a new member rather than a modified one.
    copy->SetRowState(CEncapFamilyRow::kRowNew);
    return copy;
}

void CEncapFamilyTable::CopyValue(CEncapFamilyRow& source, const CString& from, const CString& to,
                                  const CString& columnId, const CString& language, bool refresh)
{
    CString value;
    if (GetValue(from, columnId, language, value) == CTableEvaluator::EvalOk) {
        SetValue(to, columnId, language, value, refresh);
        return;
    }
    // A cell that cannot be read (a text the evaluator refuses) is not lost: its text is copied,
    // and the copy reads as its source does instead of taking the text for its value.
    source.GetRawValue(columnId, value);
    SetValue(to, columnId, language, value, refresh);
    ClearCachedValue(to, columnId, language);
}

bool CEncapFamilyTable::PasteRow(int targetIndex, int sourceIndex)
{
    CEncapFamilyRow* source = GetFamilyRowByIndex(sourceIndex);
    if (source == nullptr) return false;
    CEncapFamilyRow* target = GetFamilyRowByIndex(targetIndex);
    if (target == nullptr) return false;
    // Onto itself a paste would only turn the row's formula cells into cells of its own.
    if (target == source) return true;
    CString from;
    source->GetRowID(from);
    CString to;
    target->GetRowID(to);
    CString language;
    GetActualLanguage(language);
    const std::vector<CString> columnIds = m_columnIds;
    for (const CString& columnId : columnIds) {
        if (IsRowIdOrStatus(columnId)) continue;
        CopyValue(*source, from, to, columnId, language, true);
    }
    return true;
}

bool CEncapFamilyTable::ChangeRowIndex(const CString& rowId, int& newIndex)
{
    const size_t from = ExactPosition(m_rowIds, rowId);
    if (from == m_rowIds.size() || newIndex < 0) return false;
    CEncapFamilyRow* row = GetFamilyRowByID(rowId);
    XMLNode rows = m_tableNode.GetFirstChildNamed(L"Rows");
    if (row == nullptr || !rows.IsNode() || !HoldsOnlyTableRows(rows)) return false;
    if (!MoveListedElement(rows, row->GetXMLNode(), m_rowIds, from, newIndex)) return false;
    NoteRowsStillPlain(rows);
    return true;
}

CEncapFamilyColumn* CEncapFamilyTable::DuplicateColumn(int index, const CString& sourceColumnId,
                                                       const CString& newColumnId)
{
    CEncapFamilyColumn* source = GetFamilyColumnByID(sourceColumnId);
    if (!IsValidNewColumnName(newColumnId) || source == nullptr) return nullptr;
    XMLNode columns = m_tableNode.GetFirstChildNamed(L"Columns");
    if (!columns.IsNode() || !HoldsOnlyTableColumns(columns)) return nullptr;
    XMLNode node = source->GetXMLNode().CloneNode(false);
    if (!node.IsNode()) return nullptr;

    // The container holds the columns alone, so its child at the position is the column there.
    const size_t position = PlacementOf(index, m_columnIds.size());
    if (!columns.InsertChild(node, static_cast<int>(position)).IsNode()) return nullptr;

    auto* column = new CEncapFamilyColumn(node, this);
    m_columns[newColumnId] = column;
    m_columnIds.insert(std::next(m_columnIds.begin(), static_cast<std::ptrdiff_t>(position)), newColumnId);
    column->SetColumnID(newColumnId);
    column->SetKeyWeight(0);
    column->SetIsHidden(false);
    if (m_cacheManager != nullptr) m_cacheManager->RemoveColumn(newColumnId);
    // The copy's formula is the source's: a change of what it names must reach the copy's values.
    CString formula;
    column->GetFormula(formula);
    if (!formula.IsEmpty()) UpdateColumnsDependency(column, formula);
    AddDependantsNaming(column);

    CString language;
    GetActualLanguage(language);
    const CString sourceId = source->GetColumnID();
    const std::vector<CString> rowIds = m_rowIds;
    for (const CString& rowId : rowIds) {
        CEncapFamilyRow* row = GetFamilyRowByID(rowId);
        CString raw;
        if (row == nullptr || row->GetRawValue(sourceId, raw) != 0) continue;
        // Document and cell strings only: the cache would take the text for the cell's value.
        SetRawValue(row, column->GetColumnID(), language, raw);
        // A cell written, as for any other write.
        if (m_cacheManager != nullptr) m_cacheManager->DisableFile();
    }
    return column;
}

bool CEncapFamilyTable::ChangeColumnIndex(const CString& columnId, int& newIndex)
{
    const size_t from = ExactPosition(m_columnIds, columnId);
    if (from == m_columnIds.size() || newIndex < 0) return false;
    CEncapFamilyColumn* column = GetFamilyColumnByID(columnId);
    XMLNode columns = m_tableNode.GetFirstChildNamed(L"Columns");
    if (column == nullptr || !columns.IsNode() || !HoldsOnlyTableColumns(columns)) return false;
    return MoveListedElement(columns, column->GetXMLNode(), m_columnIds, from, newIndex);
}

bool CEncapFamilyTable::IsValidNewColumnName(const CString& name) const
{
    if (name.IsEmpty() || !IsAlphaChar(name[0]) || GetFamilyColumnByID(name) != nullptr) return false;
    for (int i = 1; i < name.GetLength(); ++i) {
        const wchar_t ch = name[i];
        if (!IsAlphaChar(ch) && !IsDigitChar(ch) && ch != L'_' && ch != L'-') return false;
    }
    return true;
}

}  // namespace partfam
