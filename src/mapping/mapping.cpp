// The column mapping. Until the templates and records are loaded here, a column gets no
// mapping flags, supplies no category parameter and is not localized.
#include <partfam/mapping.h>

namespace partfam {

CEncapFamilyMapping::CEncapFamilyMapping() = default;

CEncapFamilyMapping::CEncapFamilyMapping(const XMLNode& familyTemplates, const XMLNode& parameterMap,
                                         CEncapFamily* family)
    : m_templatesNode(familyTemplates), m_parameterMapNode(parameterMap), m_family(family)
{
    InitializeData();
}

CEncapFamilyMapping::~CEncapFamilyMapping()
{
    ClearData();
}

void CEncapFamilyMapping::InitializeData() {}

void CEncapFamilyMapping::ClearData() {}

void CEncapFamilyMapping::InitializeColumnData(CEncapFamilyColumn*) {}

bool CEncapFamilyMapping::GetColumnCategory(const wchar_t*, CString&) const
{
    return false;
}

bool CEncapFamilyMapping::IsFamilyColumnLocalized(const wchar_t*)
{
    return false;
}

}  // namespace partfam
