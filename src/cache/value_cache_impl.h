// The manager's own state, shared by the in-memory caches and the file.
#pragma once

#include <partfam/value_cache.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace partfam {

struct CValueCacheManager::Impl {
    // Ordered, so that the file lists the rows in id order without a sort.
    std::map<std::wstring, std::unique_ptr<CValueCacheLoc>, CodeUnitLess> caches;
    std::map<std::wstring, uint16_t, CodeUnitLess> languageIndex;
    // Rebuilt each time the file is written.
    std::map<std::wstring, uint16_t, CodeUnitLess> columnIndex;
    // What the file's indexes name, as read.
    std::vector<CString> columnList;
    std::vector<CString> languageList;
    CString filePath;
    bool modified = false;
    // The row found last: reading a row's cells one after another looks the row up once.
    std::wstring lastRowId;
    CValueCacheLoc* lastCache = nullptr;

    void ForgetLastRow()
    {
        lastRowId.clear();
        lastCache = nullptr;
    }
};

}  // namespace partfam
