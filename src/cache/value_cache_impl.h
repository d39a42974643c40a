// The manager's own state, shared by the in-memory caches and the file.
#pragma once

#include <partfam/value_cache.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace partfam {

struct CValueCacheManager::Impl {
    // Hashed: a row is found in a bucket or two, where an ordered map of a large table walks
    // a dozen nodes, each a miss. The file lists the rows sorted when it is written.
    using Rows = std::unordered_map<std::wstring, std::unique_ptr<CValueCacheLoc>>;
    Rows caches;
    std::map<std::wstring, uint16_t, CodeUnitLess> languageIndex;
    // The column indexes written, by id in the caches' order; rebuilt each time the file is
    // written.
    using ColumnIndex = std::vector<std::pair<std::wstring, uint16_t>>;
    ColumnIndex columnIndex;
    // What the file's indexes name, as read.
    std::vector<CString> columnList;
    std::vector<CString> languageList;
    CString filePath;
    bool modified = false;
    // The most values one row held in one language so far: the rows of a table mostly hold
    // the same columns, so a row's new list takes that room at once rather than doubling past
    // it (9 values in 16 places).
    size_t valuesPerRow = 0;
    // The row found last: reading a row's cells one after another looks the row up once.
    std::wstring lastRowId;
    CValueCacheLoc* lastCache = nullptr;

    // The row caches sorted by id, as the file lists them.
    std::vector<std::pair<std::wstring_view, CValueCacheLoc*>> RowsInIdOrder() const;
    // The index written for id (0xFFFF: none), searched for from from on, which is left where
    // the search ended: the ids of a value list, in order, walk the index once.
    uint16_t SavedColumn(ColumnIndex::const_iterator& from, std::wstring_view id) const;
    // columnIndex for the first count of the table's column ids.
    void IndexColumns(const std::vector<CString>& columnIds, size_t count);

    void ForgetLastRow()
    {
        lastRowId.clear();
        lastCache = nullptr;
    }
};

}  // namespace partfam
