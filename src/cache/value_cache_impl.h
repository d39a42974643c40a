// The manager's own state, shared by the in-memory caches and the file.
#pragma once

#include <partfam/value_cache.h>

#include "cache/cached_values.h"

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
    // The numbers of the column ids and languages the caches hold.
    CacheKeys keys;
    // Per column number, the index written for it (0xFFFF: none); renewed with columnIndex and
    // grown for columns numbered since.
    std::vector<uint16_t> savedColumns;
    // Per column number, its id's place in code-unit order, for writing value lists in id
    // order; renewed when columns were numbered since.
    std::vector<uint32_t> columnRanks;
    // Per index of the column list read, the column's number.
    std::vector<uint32_t> loadedColumns;
    // Per language number, the last row block read that named it, and the blocks read.
    std::vector<uint32_t> languageBlocks;
    uint32_t blocks = 0;
    // The row found last: reading a row's cells one after another looks the row up once.
    std::wstring lastRowId;
    CValueCacheLoc* lastCache = nullptr;

    // The row caches sorted by id, as the file lists them.
    std::vector<std::pair<std::wstring_view, CValueCacheLoc*>> RowsInIdOrder() const;
    // The index written for a column number (0xFFFF: none).
    uint16_t SavedColumn(uint32_t column);
    const std::vector<uint32_t>& ColumnRanks();
    // columnIndex for the first count of the table's column ids.
    void IndexColumns(const std::vector<CString>& columnIds, size_t count);

    uint32_t NewBlock() { return ++blocks; }
    // false when the block has named the language already.
    bool Mark(uint32_t language, uint32_t block)
    {
        if (languageBlocks.size() <= language) languageBlocks.resize(keys.languages.Size(), 0);
        if (languageBlocks[language] == block) return false;
        languageBlocks[language] = block;
        return true;
    }

    void ForgetLastRow()
    {
        lastRowId.clear();
        lastCache = nullptr;
    }
};

}  // namespace partfam
