// Member revisions, the status column and the look-ups of special columns.
#include <partfam/family.h>
#include <partfam/table.h>
#include <partfam/util.h>

#include <vector>

namespace partfam {

namespace {

const wchar_t* const kRevisionColumn = L"MEMBER_REVISION";
const wchar_t* const kSourceRevisionColumn = L"SOURCE_MEMBER_REVISION";

// Sets flag for the lifetime of the guard and clears it after.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& m_flag;
};

}  // namespace

CEncapFamilyColumn* CEncapFamilyTable::RevisionColumnForRenewal()
{
    if (m_renewingRevisions) return nullptr;
    CEncapFamilyColumn* revisions = GetFamilyColumnByID(kRevisionColumn);
    if (revisions == nullptr) return nullptr;
    CString copyFrom;
    if (m_family != nullptr) m_family->GetCopyFrom(copyFrom);
    if (!copyFrom.IsEmpty() && GetFamilyColumnByID(kSourceRevisionColumn) == nullptr &&
        CreateSourceMemberRevisionColumn() == nullptr) {
        return nullptr;
    }
    return revisions;
}

void CEncapFamilyTable::BumpMemberRevision(const wchar_t* rowId)
{
    CEncapFamilyColumn* revisions = RevisionColumnForRenewal();
    if (revisions == nullptr) return;
    const FlagGuard renewing(m_renewingRevisions);
    revisions->SetValue(rowId, CStringUtil::NewGuid(), false);
}

void CEncapFamilyTable::BumpAllMemberRevisions(const wchar_t* guid)
{
    CEncapFamilyColumn* revisions = RevisionColumnForRenewal();
    if (revisions == nullptr) return;
    const FlagGuard renewing(m_renewingRevisions);
    const CString revision = guid != nullptr ? CString(guid) : CStringUtil::NewGuid();
    // A copy: the writes do not change the rows, but a column's write may reach the table.
    const std::vector<CString> rowIds = m_rowIds;
    for (const CString& rowId : rowIds) revisions->SetValue(rowId, revision, false);
}

CEncapFamilyColumn* CEncapFamilyTable::CreateSourceMemberRevisionColumn()
{
    CEncapFamilyColumn* revisions = GetFamilyColumnByID(kRevisionColumn);
    if (revisions == nullptr) return nullptr;
    CEncapFamilyColumn* source = InsertNewColumn(static_cast<int>(GetColumnsCount()), kSourceRevisionColumn);
    if (source == nullptr) return nullptr;
    source->SetIsHidden(true);
    source->SetDataType(DataTypes::DataTypeString);
    source->SetTitle(L"");
    CString formula;
    revisions->GetFormula(formula);
    source->SetFormula(formula);
    const std::vector<CString> rowIds = m_rowIds;
    for (const CString& rowId : rowIds) {
        CString value;
        if (revisions->GetValue(rowId, value) != CTableEvaluator::EvalOk) return nullptr;
        source->SetValue(rowId, value, false);
    }
    return source;
}

void CEncapFamilyTable::SetStatusColValue(int rowIndex, const wchar_t* text)
{
    CEncapFamilyRow* row = GetFamilyRowByIndex(rowIndex);
    if (row == nullptr || m_statusColumnId.IsEmpty()) return;
    const CString status(text != nullptr ? text : L"");
    row->SetRawValue(m_statusColumnId, status);
    row->SetIsSuppressed(status.CompareNoCase(L"Suppressed") == 0);
    // The status column reads its raw cell, and keeps what it read: that is stale now.
    CString rowId;
    row->GetRowID(rowId);
    ClearCachedValue(rowId, m_statusColumnId);
}

bool CEncapFamilyTable::IsRowSuppressed(const wchar_t* rowId) const
{
    const CEncapFamilyRow* row = GetFamilyRowByID(rowId);
    return row != nullptr && row->IsSuppressed();
}

void CEncapFamilyTable::SetRowStateOfAllRows(CEncapFamilyRow::RowState state)
{
    for (const CString& rowId : m_rowIds) {
        if (CEncapFamilyRow* row = GetFamilyRowByID(rowId)) row->SetRowState(state);
    }
}

CEncapFamilyColumn* CEncapFamilyTable::GetFamilyColumnByType(CEncapFamilyColumn::ColumnType type) const
{
    for (const CString& columnId : m_columnIds) {
        CEncapFamilyColumn* column = GetFamilyColumnByID(columnId);
        if (column != nullptr && column->GetColumnType() == type) return column;
    }
    return nullptr;
}

std::vector<CEncapFamilyColumn*> CEncapFamilyTable::GetKeyColumns() const
{
    std::vector<CEncapFamilyColumn*> keys;
    for (const CString& columnId : m_columnIds) {
        CEncapFamilyColumn* column = GetFamilyColumnByID(columnId);
        if (column != nullptr && column->IsKeyColumn()) keys.push_back(column);
    }
    return keys;
}

CString CEncapFamilyTable::GetMaterialName(const wchar_t* materialRefKey) const
{
    IEvaluatorProvider* provider = m_family != nullptr ? m_family->GetEvaluatorProvider() : nullptr;
    CString name;
    if (provider != nullptr) provider->GetMaterialName(materialRefKey != nullptr ? materialRefKey : L"", name);
    return name;
}

CString CEncapFamilyTable::GetMaterialRefKey(const wchar_t* materialName) const
{
    IEvaluatorProvider* provider = m_family != nullptr ? m_family->GetEvaluatorProvider() : nullptr;
    CString key;
    if (provider != nullptr) provider->GetMaterialRefKey(materialName != nullptr ? materialName : L"", key);
    return key;
}

bool CEncapFamilyTable::GetMemberMaterialRefId(const wchar_t* rowId, CString& out) const
{
    const CEncapFamilyColumn* material = GetFamilyColumnByType(CEncapFamilyColumn::kMaterialColumn);
    if (material == nullptr) return false;
    CString raw;
    if (GetRawValue(rowId, material->GetColumnID(), raw) == 0) {
        out = raw;
    } else {
        material->GetFormula(out);
    }
    return true;
}

}  // namespace partfam
