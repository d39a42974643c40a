// The table: loading, look-ups, cell reads and writes.
#include <partfam/family.h>
#include <partfam/table.h>

#include <utility>

namespace partfam {

namespace {

// Calls load for each element named item under every child element of parent named container,
// in document order: what the query "container/item" selects, without running a query over a
// large table.
template <typename Load>
void ForEachChildOfChildren(const XMLNode& parent, const wchar_t* container, const wchar_t* item, Load load)
{
    parent.ForEachChild(container, [&](const XMLNode& node) {
        // The inner walk's result is handed back as the outer callback's answer, so it also
        // decides whether the next container is visited.
        return node.ForEachChild(item, [&](const XMLNode& element) {
            load(element);
            // Returning true keeps the walk going; a callback that returns false ends it, as the
            // row's search for a single cell does.
            return true;
        });
    });
}

}  // namespace

CEncapFamilyTable::CEncapFamilyTable(const XMLNode& tableNode, CEncapFamily* family, const wchar_t* cacheFolder)
    : m_tableNode(tableNode), m_family(family)
{
    // The evaluator and the cache manager exist before InitializeData runs, because loading hands
    // this table to the columns and rows, and the row constructor calls straight back into it.
    m_evaluator = new CTableEvaluator(this);
    m_cacheManager = new CValueCacheManager(cacheFolder);
    InitializeData();
}

// Builds a table with no XML behind it: nothing is loaded and no cache manager is created, which
// is why the destructor tests that pointer first. The evaluator is still needed, since the
// Evaluate methods use it without a null test.
CEncapFamilyTable::CEncapFamilyTable()
{
    ClearData();
    m_evaluator = new CTableEvaluator(this);
}

CEncapFamilyTable::~CEncapFamilyTable()
{
    // The cache is saved first because Save needs m_columnIds, which ClearData empties.
    if (m_cacheManager != nullptr) {
        // Writes nothing once a value was written or a cache invalidated: those give up the file.
        if (!m_cacheManager->Save(m_columnIds)) {
            // The path is a reference obtained from the manager, so the message has to be shown
            // before the manager is deleted.
            const CString& path = m_cacheManager->GetFilePath();
            ShowMessage(path, L"The value cache file could not be written: " + path);
        }
        delete m_cacheManager;
        // Cleared before ClearData, so that the pointer is already null while the column and row
        // destructors run.
        m_cacheManager = nullptr;
    }
    ClearData();
    delete m_evaluator;
}

// Loads in a fixed order: columns, then their dependencies, then rows. Rows come last because each
// row's constructor asks the table for the status column id to work out whether it is suppressed;
// built earlier, it would look up an empty id.
void CEncapFamilyTable::InitializeData()
{
    ClearData();

    ForEachChildOfChildren(m_tableNode, L"Columns", L"Column", [this](const XMLNode& node) {
        CString id;
        // A column without a "ColumnId" is left out of both the map and the id list, so the two
        // keep describing the same set.
        if (!node.GetProperty(L"ColumnId", id)) return;
        // Indexing the map creates a null slot for a new id, so a non-null slot means the id was
        // already loaded. The first column in document order wins and the later one is never
        // constructed.
        CEncapFamilyColumn*& slot = m_columns[id];
        if (slot != nullptr) return;  // an id repeated in another case
        CEncapFamilyColumn* column = new CEncapFamilyColumn(node, this);
        // The slot and the id list are filled before the family is called, so a look-up by id made
        // from there already finds this column.
        slot = column;
        m_columnIds.push_back(id);
        if (m_family != nullptr) {
            m_family->InitializeColumnData(column);
            CString category;
            // The type is refined only when the family knows a category for the id; otherwise the
            // column stays as InitializeColumnData left it.
            if (m_family->GetColumnCategory(id, category)) column->UpdateColumnType(category);
        }
        // Matches in any case, and the id is kept as the document spells it: a column "Status"
        // makes m_statusColumnId "Status", not "STATUS".
        if (m_statusColumnId.IsEmpty() && id.CompareNoCase(L"STATUS") == 0) {
            column->SetIsStatusColumn(true);
            m_statusColumnId = id;
        }
    });

    // Runs after the loop because a column may depend on one that stands later in the document.
    BuildColumnsDependency();

    ForEachChildOfChildren(m_tableNode, L"Rows", L"Row", [this](const XMLNode& node) {
        CString id;
        if (!node.GetProperty(L"RowId", id)) return;
        CEncapFamilyRow*& slot = m_rows[id];
        if (slot != nullptr) return;  // an id repeated in another case
        // The row constructor reads its status cell at once, through its own node and not through
        // m_rows, where its slot is still null at this point.
        slot = new CEncapFamilyRow(node, this);
        // The id can be moved from here because the map already has its key and the row reads its
        // id from the XML.
        m_rowIds.push_back(std::move(id));
    });
}

// The table owns its columns and rows through the raw pointers in the two maps. They are deleted
// before the maps are emptied, and every pointer handed out earlier by the look-ups is dangling
// afterwards.
void CEncapFamilyTable::ClearData()
{
    for (auto& entry : m_columns) delete entry.second;
    m_columns.RemoveAll();
    for (auto& entry : m_rows) delete entry.second;
    m_rows.RemoveAll();
    m_columnIds.clear();
    m_rowIds.clear();
}

// ---------------------------------------------------------------------------------------------
// Counts, ids and look-ups

CString CEncapFamilyTable::GetRowIDByIndex(int index) const
{
    // Valid indexes run from 0 to size - 1. With three rows, both -1 and 3 give an empty string
    // rather than an error.
    if (index < 0 || static_cast<size_t>(index) >= m_rowIds.size()) return CString();
    return m_rowIds[static_cast<size_t>(index)];
}

CString CEncapFamilyTable::GetFamilyColumnIDByIndex(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_columnIds.size()) return CString();
    return m_columnIds[static_cast<size_t>(index)];
}

// The returned row still belongs to the table: callers must not delete it, nor keep it beyond
// ClearData or the table's destruction.
CEncapFamilyRow* CEncapFamilyTable::GetFamilyRowByID(const wchar_t* rowId) const
{
    CEncapFamilyRow* const* row = m_rows.Find(rowId);
    // Find gives the address of the map's slot, or null for an unknown id, hence the second
    // dereference.
    return row != nullptr ? *row : nullptr;
}

CEncapFamilyColumn* CEncapFamilyTable::GetFamilyColumnByID(const wchar_t* columnId) const
{
    CEncapFamilyColumn* const* column = m_columns.Find(columnId);
    return column != nullptr ? *column : nullptr;
}

CEncapFamilyRow* CEncapFamilyTable::GetFamilyRowByIndex(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_rowIds.size()) return nullptr;
    // Goes from index to id to row, because the document order is kept in m_rowIds and the objects
    // in the map.
    return GetFamilyRowByID(m_rowIds[static_cast<size_t>(index)]);
}

CEncapFamilyColumn* CEncapFamilyTable::GetFamilyColumnByIndex(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_columnIds.size()) return nullptr;
    return GetFamilyColumnByID(m_columnIds[static_cast<size_t>(index)]);
}

namespace {

// A linear search, so its cost grows with the number of ids; avoid it inside a loop over rows. It
// yields -1 for an unknown id, which the by-index methods above answer with null or an empty
// string.
int IndexNoCase(const std::vector<CString>& ids, const wchar_t* id)
{
    for (size_t i = 0; i < ids.size(); ++i) {
        if (EqualsNoCase(ids[i], id)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

int CEncapFamilyTable::GetFamilyRowIndexByID(const wchar_t* rowId) const
{
    return IndexNoCase(m_rowIds, rowId);
}

int CEncapFamilyTable::GetFamilyColumnIndexByID(const wchar_t* columnId) const
{
    return IndexNoCase(m_columnIds, columnId);
}

std::set<CEncapFamilyColumn*>& CEncapFamilyTable::GetAllColumns(std::set<CEncapFamilyColumn*>& out) const
{
    // Adds to whatever the set already holds. The set is ordered by pointer, so iterating it does
    // not follow the column order of the document.
    for (const auto& entry : m_columns) out.insert(entry.second);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Family and configuration

bool CEncapFamilyTable::LocalizeDecimalSeparator() const
{
    return m_family != nullptr && m_family->LocalizeDecimalSeparator();
}

wchar_t CEncapFamilyTable::GetDecimalSeparator() const
{
    // Without a family the result is the null character, which CRangeParser::GetStrValue, for one,
    // treats as "leave the separators alone".
    return m_family != nullptr ? m_family->GetDecimalSeparator() : L'\0';
}

void CEncapFamilyTable::GetActualLanguage(CString& out) const
{
    if (m_family != nullptr) {
        m_family->GetActualLanguage(out);
    } else {
        // Emptied so that a caller's earlier text is not taken for a language.
        out.Empty();
    }
}

bool CEncapFamilyTable::GetXml(CComBSTR& out) const
{
    out.Empty();
    return m_tableNode.GetXml(out);
}

bool CEncapFamilyTable::GetRangeColumnValue(const wchar_t* columnId, CString& out) const
{
    auto found = m_rangeColumnValues.find(CString(columnId));
    // On failure out keeps its previous content, so callers have to test the result.
    if (found == m_rangeColumnValues.end()) return false;
    out = found->second;
    return true;
}

DataTypes::ColumnDataType CEncapFamilyTable::GetColumnDataType(const wchar_t* columnId) const
{
    CEncapFamilyColumn* column = GetFamilyColumnByID(columnId);
    // An unknown column counts as a string column, the same fallback DataTypes uses for an unknown
    // type name.
    return column != nullptr ? column->GetDataType() : DataTypes::DataTypeString;
}

void CEncapFamilyTable::SetColumnDataType(const wchar_t* columnId, DataTypes::ColumnDataType type)
{
    if (CEncapFamilyColumn* column = GetFamilyColumnByID(columnId)) column->SetDataType(type);
}

bool CEncapFamilyTable::IsColumnMaterial(const wchar_t* columnId) const
{
    CEncapFamilyColumn* column = GetFamilyColumnByID(columnId);
    return column != nullptr && column->IsMaterial();
}

bool CEncapFamilyTable::IsColumnLocalized(const wchar_t* columnId) const
{
    return m_family != nullptr && m_family->IsFamilyColumnLocalized(columnId, this);
}

// ---------------------------------------------------------------------------------------------
// Cell values

CTableEvaluator::EvaluateResult CEncapFamilyTable::GetValue(const wchar_t* rowId, const wchar_t* columnId, CString& out)
{
    // The actual language read where the family keeps it, without a copy for every cell.
    const std::vector<CString>* languages = m_family != nullptr ? &m_family->GetLanguages() : nullptr;
    // The pointer refers to text inside the family's list, whose first entry is the actual
    // language. It holds only while that list is unchanged, so it is passed on and not stored.
    const wchar_t* language = languages != nullptr && !languages->empty() ? languages->front().GetString() : L"";
    return GetValue(rowId, columnId, language, out);
}

CTableEvaluator::EvaluateResult CEncapFamilyTable::GetValue(const wchar_t* rowId, const wchar_t* columnId,
                                                            const wchar_t* language, CString& out)
{
    CEncapFamilyColumn* column = GetFamilyColumnByID(columnId);
    // An unknown column is reported as an expression error and out is not touched. An unknown row
    // is not checked here; the id goes to the column as it is.
    if (column == nullptr) return CTableEvaluator::EvalExpressionError;
    return column->GetValue(rowId, language, out);
}

void CEncapFamilyTable::SetValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* value, bool refresh)
{
    CString language;
    GetActualLanguage(language);
    SetValue(rowId, columnId, language, value, refresh);
}

void CEncapFamilyTable::SetValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* language,
                                 const wchar_t* value, bool refresh)
{
    // A write to an unknown column is dropped silently, with no result to tell the caller.
    if (CEncapFamilyColumn* column = GetFamilyColumnByID(columnId)) column->SetValue(rowId, language, value, refresh);
}

void CEncapFamilyTable::SetValue(int rowIndex, const wchar_t* columnId, const wchar_t* value, bool refresh)
{
    if (rowIndex < 0 || static_cast<size_t>(rowIndex) >= m_rowIds.size()) return;
    // A copy: the write must not depend on the list staying as it is.
    const CString rowId = m_rowIds[static_cast<size_t>(rowIndex)];
    SetValue(rowId, columnId, value, refresh);
}

void CEncapFamilyTable::ClearCachedValue(const wchar_t* rowId, const wchar_t* columnId)
{
    CString language;
    GetActualLanguage(language);
    // Only the entry of the actual language is dropped; for another language call the overload
    // below.
    ClearCachedValue(rowId, columnId, language);
}

void CEncapFamilyTable::ClearCachedValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* language)
{
    if (CEncapFamilyColumn* column = GetFamilyColumnByID(columnId)) column->ClearCachedValue(rowId, language);
}

CTableEvaluator::EvaluateResult CEncapFamilyTable::Evaluate(const CString& rowId, const CString& columnId,
                                                            const CString& language)
{
    // This overload gives back the result code alone; the next one also passes a place for the
    // value.
    return m_evaluator->EvaluateCell(rowId, columnId, language);
}

CTableEvaluator::EvaluateResult CEncapFamilyTable::Evaluate(const CString& rowId, const CString& columnId,
                                                            const CString& language, CString* value)
{
    return m_evaluator->EvaluateCell(rowId, columnId, language, value);
}

CTableEvaluator::EvaluateResult CEncapFamilyTable::Evaluate(const wchar_t* expression,
                                                            DataTypes::ColumnFormulaType formulaType,
                                                            DataTypes::ColumnDataType dataType, const wchar_t* rowId,
                                                            const wchar_t* unit, CString& value)
{
    return m_evaluator->EvaluateText(expression, formulaType, dataType, rowId, unit, value);
}

CTableEvaluator::EvaluateResult CEncapFamilyTable::CheckFormulaSyntax(const wchar_t* formula,
                                                                      DataTypes::ColumnFormulaType formulaType,
                                                                      DataTypes::ColumnDataType dataType,
                                                                      const wchar_t* unit)
{
    return m_evaluator->CheckSyntax(formula, formulaType, dataType, unit);
}

bool CEncapFamilyTable::GetValueFromExpression(const wchar_t* expression, const wchar_t* unit, double& value) const
{
    // No null test is needed in any of these forwarding methods, as both constructors create the
    // evaluator and only the destructor deletes it.
    return m_evaluator->GetValueFromExpression(expression, unit, value);
}

long CEncapFamilyTable::GetLocalizedFormula(const wchar_t* columnId, const wchar_t* language, CString& out) const
{
    // The long results here follow the convention of GetRawValue: 0 is success and 1 means there
    // is nothing to give.
    if (m_family == nullptr) return 1;
    return m_family->GetLocalizedColumnPropertyValue(L"ColumnwideValue", columnId, language, out);
}

// ---------------------------------------------------------------------------------------------
// Raw cells and localized texts

long CEncapFamilyTable::GetRawValue(const wchar_t* rowId, const wchar_t* columnId, CString& out) const
{
    CEncapFamilyRow* row = GetFamilyRowByID(rowId);
    if (row == nullptr) return 1;
    // Works on a const row, so it cannot rebuild the cell index: when the document has changed
    // since the index was made, the row walks its cells instead.
    return row->GetRawValue(columnId, out);
}

long CEncapFamilyTable::ReadRawValue(CEncapFamilyRow* row, const wchar_t* columnId, CString& out)
{
    if (row == nullptr) return 1;
    // Rebuilding first lets this read and later ones use a binary search. The index is stamped
    // with the change count of the whole document, so a write to one row makes the indexes of the
    // others stale; the row written through its own SetRawValue restamps itself.
    row->RefreshCellIndex();
    return row->GetRawValue(columnId, out);
}

void CEncapFamilyTable::SetRawValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* value)
{
    // An empty language stands for the actual one, which the shared overload below fills in.
    SetRawValue(GetFamilyRowByID(rowId), columnId, L"", value);
}

void CEncapFamilyTable::SetRawValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* language,
                                    const wchar_t* value)
{
    SetRawValue(GetFamilyRowByID(rowId), columnId, language, value);
}

void CEncapFamilyTable::SetRawValue(int rowIndex, const wchar_t* columnId, const wchar_t* value)
{
    SetRawValue(GetFamilyRowByIndex(rowIndex), columnId, L"", value);
}

void CEncapFamilyTable::SetRawValue(CEncapFamilyRow* row, const wchar_t* columnId, const wchar_t* language,
                                    const wchar_t* value)
{
    if (row == nullptr) return;
    // A cell write leaves "Rows" as it was: inserting row after row, each one filled, stays linear.
    const uint64_t before = row->GetXMLNode().GetDocumentChangeCount();
    row->SetRawValue(columnId, value);
    if (m_plainRowsStamp != 0 && m_plainRowsStamp == before) NoteRowsStillPlain(row->GetXMLNode());
    if (m_family == nullptr) return;
    CString rowId;
    row->GetRowID(rowId);
    CString lang(language);
    if (lang.IsEmpty()) GetActualLanguage(lang);
    m_family->SetLocalizedCellValue(rowId, columnId, lang, value);
}

long CEncapFamilyTable::GetLocalizedCellValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* language,
                                              CString& out) const
{
    // Without a family out keeps its old content, unlike the row's GetRawValue, which empties it
    // before looking.
    if (m_family == nullptr) return 1;
    return m_family->GetLocalizedCellValue(rowId, columnId, language, out);
}

void CEncapFamilyTable::SetLocalizedCellValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* language,
                                              const wchar_t* value)
{
    if (m_family != nullptr) m_family->SetLocalizedCellValue(rowId, columnId, language, value);
}

void CEncapFamilyTable::SetLocalizedCellValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* value)
{
    if (m_family != nullptr) m_family->SetLocalizedCellValue(rowId, columnId, value);
}

void CEncapFamilyTable::DeleteLocalizedCellsValues(const wchar_t* rowId, const wchar_t* columnId, bool allLanguages)
{
    // The row's DeleteCellsColumnValues calls this last, after removing the raw cell and the
    // cached value.
    if (m_family != nullptr) m_family->DeleteLocalizedCellsValues(rowId, columnId, allLanguages);
}

}  // namespace partfam
