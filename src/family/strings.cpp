// Localized strings of the family. Until the strings documents are read and written here,
// every look-up reports "not found" and writes change nothing, so callers fall back to the
// texts of the family document.
#include <partfam/family.h>

namespace partfam {

long CEncapFamily::GetLocalizedCellValue(const wchar_t*, const wchar_t*, const wchar_t*, CString&) const
{
    return 1;
}

long CEncapFamily::GetLocalizedCellValue(const wchar_t* rowId, const wchar_t* columnId, CString& out) const
{
    CString language;
    GetActualLanguage(language);
    return GetLocalizedCellValue(rowId, columnId, language, out);
}

void CEncapFamily::SetLocalizedCellValue(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) {}

void CEncapFamily::SetLocalizedCellValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* value)
{
    CString language;
    GetActualLanguage(language);
    SetLocalizedCellValue(rowId, columnId, language, value);
}

long CEncapFamily::GetLocalizedColumnPropertyValue(const wchar_t*, const wchar_t*, const wchar_t*, CString&) const
{
    return 1;
}

long CEncapFamily::GetLocalizedColumnPropertyValue(const wchar_t* property, const wchar_t* columnId, CString& out) const
{
    CString language;
    GetActualLanguage(language);
    return GetLocalizedColumnPropertyValue(property, columnId, language, out);
}

void CEncapFamily::SetLocalizedColumnPropertyValue(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) {}

void CEncapFamily::SetLocalizedColumnPropertyValue(const wchar_t* property, const wchar_t* columnId,
                                                   const wchar_t* value)
{
    for (const CString& language : m_languages) SetLocalizedColumnPropertyValue(property, columnId, language, value);
}

void CEncapFamily::DeleteLocalizedCellsValues(const wchar_t*, const wchar_t*, bool) {}

}  // namespace partfam
