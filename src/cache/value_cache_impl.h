// The manager's own state, shared by the in-memory caches and the file.
#pragma once

#include <partfam/value_cache.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace partfam {

struct CValueCacheManager::Impl {
    // Hashed: a row is found in a bucket or two, where an ordered map of a large table walks
    // a dozen nodes, each a miss. The file lists the rows sorted when it is written.
    using Rows = std::unordered_map<std::wstring, std::unique_ptr<CValueCacheLoc>>;
    Rows caches;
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

    // The row caches sorted by id, as the file lists them.
    std::vector<const Rows::value_type*> RowsInIdOrder() const;

    void ForgetLastRow()
    {
        lastRowId.clear();
        lastCache = nullptr;
    }
};

}  // namespace partfam
