// The in-memory value caches: one CValueCacheLoc per row, held by the table's manager.
#include "cache/value_cache_impl.h"

#include <algorithm>
#include <utility>

namespace partfam {

CValueCache::~CValueCache() = default;

// ---------------------------------------------------------------------------------------------
// CValueCacheLoc

CValueCacheLoc::CValueCacheLoc(CValueCacheManager* manager) : m_manager(manager) {}

CValueCacheLoc::~CValueCacheLoc() = default;

void CValueCacheLoc::MarkModified()
{
    if (m_manager != nullptr) m_manager->SetModified(true);
}

void CValueCacheLoc::Set(const CString& columnId, const CString& language, const CString& value)
{
    Set(columnId, language.str(), CString(value));
}

void CValueCacheLoc::Set(const CString& columnId, std::wstring_view language, CString&& value)
{
    auto byLanguage = m_values.find(language);
    if (byLanguage == m_values.end()) {
        byLanguage = m_values.emplace(std::wstring(language), CachedValues()).first;
        if (m_manager != nullptr) {
            // The file names the languages by their indexes: each one a row holds has one.
            m_manager->IndexLanguage(language);
            byLanguage->second.reserve(std::max<size_t>(m_manager->m_impl->valuesPerRow, 8));
        }
    }
    CachedValues& values = byLanguage->second;
    values.insert_or_assign(columnId.str(), std::move(value));
    if (m_manager != nullptr) {
        size_t& most = m_manager->m_impl->valuesPerRow;
        most = std::max(most, values.size());
    }
    MarkModified();
}

const CString* CValueCacheLoc::Find(std::wstring_view columnId, std::wstring_view language) const
{
    auto byLanguage = m_values.find(language);
    if (byLanguage == m_values.end()) return nullptr;
    auto value = byLanguage->second.find(columnId);
    return value != byLanguage->second.end() ? &value->second : nullptr;
}

long CValueCacheLoc::Get(const CString& columnId, const CString& language, CString& out) const
{
    const CString* value = Find(columnId.str(), language.str());
    if (value == nullptr) return 1;
    out = *value;
    return 0;
}

void CValueCacheLoc::RemoveKey(const CString& columnId)
{
    for (auto byLanguage = m_values.begin(); byLanguage != m_values.end();) {
        if (byLanguage->second.erase(columnId.str()) != 0) MarkModified();
        if (byLanguage->second.empty()) {
            byLanguage = m_values.erase(byLanguage);
        } else {
            ++byLanguage;
        }
    }
}

void CValueCacheLoc::Remove(const CString& columnId, const CString& language)
{
    auto byLanguage = m_values.find(language.str());
    if (byLanguage == m_values.end()) return;
    if (byLanguage->second.erase(columnId.str()) != 0) MarkModified();
    if (byLanguage->second.empty()) m_values.erase(byLanguage);
}

void CValueCacheLoc::Clear()
{
    m_values.clear();
    MarkModified();
}

// ---------------------------------------------------------------------------------------------
// CValueCacheSimple

CValueCacheSimple::CValueCacheSimple(CValueCacheManager* manager) : m_manager(manager) {}

CValueCacheSimple::~CValueCacheSimple() = default;

void CValueCacheSimple::MarkModified()
{
    if (m_manager != nullptr) m_manager->SetModified(true);
}

void CValueCacheSimple::Set(const CString& columnId, const CString&, const CString& value)
{
    m_values.insert_or_assign(columnId.str(), value);
    MarkModified();
}

long CValueCacheSimple::Get(const CString& columnId, const CString&, CString& out) const
{
    auto value = m_values.find(columnId.str());
    if (value == m_values.end()) return 1;
    out = value->second;
    return 0;
}

void CValueCacheSimple::RemoveKey(const CString& columnId)
{
    if (m_values.erase(columnId.str()) != 0) MarkModified();
}

void CValueCacheSimple::Remove(const CString& columnId, const CString&)
{
    RemoveKey(columnId);
}

void CValueCacheSimple::Clear()
{
    m_values.clear();
    MarkModified();
}

// ---------------------------------------------------------------------------------------------
// CValueCacheManager

CValueCacheManager::CValueCacheManager(const wchar_t* cacheFolder) : m_impl(std::make_unique<Impl>())
{
    CString folder(cacheFolder);
    if (!folder.IsEmpty()) {
        CString& path = m_impl->filePath;
        path = folder;
        const wchar_t last = folder[folder.GetLength() - 1];
        if (last != L'\\' && last != L'/') path += L'/';
        CString name;
        name.Format(L"TableCache_%u.dat", static_cast<unsigned>(UserNumericLocaleId()));
        path += name;
    }
    Load();
}

CValueCacheManager::~CValueCacheManager() = default;

const CString& CValueCacheManager::GetFilePath() const
{
    return m_impl->filePath;
}
bool CValueCacheManager::IsModified() const
{
    return m_impl->modified;
}
void CValueCacheManager::SetModified(bool modified)
{
    m_impl->modified = modified;
}
int CValueCacheManager::GetCacheCount() const
{
    return static_cast<int>(m_impl->caches.size());
}

CValueCacheLoc* CValueCacheManager::GetCache(std::wstring_view rowId, bool create)
{
    Impl& impl = *m_impl;
    // Never a cache for the empty id: the file cannot hold a row without id, and a loader stops
    // at one.
    if (rowId.empty()) return nullptr;
    if (impl.lastCache != nullptr && impl.lastRowId == rowId) return impl.lastCache;
    std::wstring key(rowId);
    auto found = impl.caches.find(key);
    if (found == impl.caches.end()) {
        if (!create) return nullptr;
        found = impl.caches.emplace(std::move(key), std::make_unique<CValueCacheLoc>(this)).first;
        impl.modified = true;
    }
    impl.lastRowId.assign(rowId);
    impl.lastCache = found->second.get();
    return impl.lastCache;
}

long CValueCacheManager::GetValue(const CString& rowId, const CString& columnId, const CString& language, CString& out)
{
    CValueCache* cache = GetCache(rowId, false);
    return cache == nullptr ? 1 : cache->Get(columnId, language, out);
}

void CValueCacheManager::SetValue(const CString& rowId, const CString& columnId, const CString& language,
                                  const CString& value)
{
    if (CValueCacheLoc* cache = GetCache(rowId, true)) cache->Set(columnId, language, value);
}

void CValueCacheManager::IndexLanguage(std::wstring_view language)
{
    auto& index = m_impl->languageIndex;
    if (index.find(language) == index.end()) index.emplace(std::wstring(language), static_cast<uint16_t>(index.size()));
}

void CValueCacheManager::RemoveValue(const CString& rowId, const CString& columnId, const CString& language)
{
    if (CValueCache* cache = GetCache(rowId, false)) cache->Remove(columnId, language);
}

void CValueCacheManager::RemoveCellValues(const CString& rowId, const CString& columnId)
{
    if (CValueCache* cache = GetCache(rowId, false)) cache->RemoveKey(columnId);
}

void CValueCacheManager::RemoveColumn(const CString& columnId)
{
    for (auto& row : m_impl->caches) row.second->RemoveKey(columnId);
}

void CValueCacheManager::RemoveRow(const CString& rowId)
{
    Impl& impl = *m_impl;
    auto found = impl.caches.find(rowId.str());
    if (found == impl.caches.end()) return;
    if (impl.lastCache == found->second.get()) impl.ForgetLastRow();
    impl.caches.erase(found);
    impl.modified = true;
}

void CValueCacheManager::DisableFile()
{
    m_impl->filePath.Empty();
}

void CValueCacheManager::Clear()
{
    Impl& impl = *m_impl;
    impl.ForgetLastRow();
    impl.caches.clear();
    impl.languageIndex.clear();
    impl.columnIndex.clear();
    impl.columnList.clear();
    impl.languageList.clear();
}

}  // namespace partfam
