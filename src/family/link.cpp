// The family's link to the family it was derived from, and what the family tells about itself
// through its root attributes:
//   root @FromSource, @SourceMoniker, @SrcActive   the link
//   root @HealthStatus                             status word; bit 0x2: the table is sick
//   root @DataTypeCategory                         the feature-family GUID marks a feature family
// and the table's hidden column "SOURCE_MEMBER_REVISION", the source's member revisions.
#include "family/root_attributes.h"

#include <partfam/family.h>
#include <partfam/table.h>

#include <vector>

namespace partfam {

namespace {

using familyroot::ParseStatusWord;
using familyroot::RootElement;

constexpr wchar_t kFromSource[] = L"FromSource";
constexpr wchar_t kSourceMoniker[] = L"SourceMoniker";
constexpr wchar_t kSrcActive[] = L"SrcActive";
constexpr wchar_t kRevisionColumn[] = L"MEMBER_REVISION";
constexpr wchar_t kSourceRevisionColumn[] = L"SOURCE_MEMBER_REVISION";
constexpr wchar_t kFeatureCategory[] = L"9ce1a3c8-5164-4421-8b65-e51b0a387cfc";
constexpr uint32_t kSickTable = 0x2;

// Deletes the table's "SOURCE_MEMBER_REVISION" column; nothing when there is none.
void DeleteSourceRevisionColumn(CEncapFamilyTable& table)
{
    const int index = table.GetFamilyColumnIndexByID(kSourceRevisionColumn);
    if (index >= 0) table.DeleteColumn(index);
}

}  // namespace

bool CEncapFamily::IsLinked() const
{
    CString text;
    return RootElement(m_familyXml).GetProperty(kFromSource, text);
}

bool CEncapFamily::IsSrcActive() const
{
    CString text;
    RootElement(m_familyXml).GetProperty(kSrcActive, text);
    return text.CompareNoCase(L"false") != 0;
}

bool CEncapFamily::IsFeature() const
{
    CString text;
    return RootElement(m_familyXml).GetProperty(L"DataTypeCategory", text) && text == kFeatureCategory;
}

bool CEncapFamily::IsSickFamilyTable() const
{
    CString status;
    GetHealthStatus(status);
    return !status.IsEmpty() && (ParseStatusWord(status) & kSickTable) != 0;
}

bool CEncapFamily::SetLink(CEncapFamily* source, bool srcActive)
{
    if (source == nullptr || source == this || source->IsLinked()) return false;
    CEncapFamilyTable* sourceTable = source->GetEncapFamilyTable();
    if (m_table == nullptr || sourceTable == nullptr) return false;

    if (m_table->GetFamilyColumnByID(kSourceRevisionColumn) == nullptr) {
        // Every source revision is read before the column is made, so that a member the source
        // cannot answer for leaves no half-filled column: a later link would take it as it is.
        CEncapFamilyColumn* sourceRevisions = sourceTable->GetFamilyColumnByID(kRevisionColumn);
        if (sourceRevisions == nullptr || m_table->GetFamilyColumnByID(kRevisionColumn) == nullptr) return false;
        const std::vector<CString> rowIds = m_table->GetAllRowIDs();
        std::vector<CString> revisions(rowIds.size());
        for (size_t i = 0; i < rowIds.size(); ++i) {
            // A member the source does not have gets no revision: a read would give the source
            // column's formula, a revision of no member.
            if (sourceTable->GetFamilyRowByID(rowIds[i]) == nullptr) continue;
            if (sourceRevisions->GetValue(rowIds[i], revisions[i]) != CTableEvaluator::EvalOk) return false;
        }
        CEncapFamilyColumn* column = m_table->CreateSourceMemberRevisionColumn();
        if (column == nullptr) {
            // It may have been made and then stopped at a revision of this table it could not read.
            DeleteSourceRevisionColumn(*m_table);
            return false;
        }
        for (size_t i = 0; i < rowIds.size(); ++i) column->SetValue(rowIds[i], revisions[i], false);
    }

    CString library, internalName;
    source->GetLibInterName(library);
    source->GetInternalName(internalName);
    XMLNode root = RootElement(m_familyXml);
    root.SetProperty(kFromSource, static_cast<const wchar_t*>(library));
    root.SetProperty(kSourceMoniker, static_cast<const wchar_t*>(internalName));
    root.SetProperty(kSrcActive, srcActive);
    return true;
}

void CEncapFamily::ClearLink()
{
    const bool linked = IsLinked();
    // The attributes go first: with "FromSource" still set, a revision renewal on the way would
    // make the source revision column again.
    XMLNode root = RootElement(m_familyXml);
    root.RemoveProperty(kSourceMoniker);
    root.RemoveProperty(kFromSource);
    root.RemoveProperty(kSrcActive);
    if (linked && m_table != nullptr) DeleteSourceRevisionColumn(*m_table);
}

}  // namespace partfam
