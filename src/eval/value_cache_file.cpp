// The table cache file. Until the file format is read and written here, a table starts with
// an empty cache and leaves no file behind.
#include <partfam/eval.h>

namespace partfam {

int CValueCacheLoc::Load(CArchive&)
{
    return m_values.empty() ? -1 : 0;
}

int CValueCacheLoc::Save(CArchive&)
{
    return 1;
}

bool CValueCacheManager::Load()
{
    Clear();
    m_modified = false;
    return false;
}

void CValueCacheManager::Save(const std::vector<CString>&) {}

}  // namespace partfam
