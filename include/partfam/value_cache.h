// The value caches: every cell value that has been read, kept per (row, column, language) in
// the table's CValueCacheManager, one CValueCacheLoc per row, and the table cache file that
// keeps them from one opening of the family to the next.
#pragma once

#include <partfam/export.h>
#include <partfam/platform.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace partfam {

class CValueCacheManager;

class PARTFAM_API CArchive {
public:
    // An archive being written, into its own buffer.
    CArchive();
    // An archive being read from size bytes at data, which must outlive it.
    CArchive(const void* data, size_t size);

    bool IsLoading() const { return m_input != nullptr; }
    bool IsStoring() const { return m_input == nullptr; }

    // false, out unchanged, when the archive cannot supply the field.
    bool Read(uint8_t& out);
    bool Read(uint16_t& out);
    bool Read(uint32_t& out);
    bool ReadString(CString& out);

    void Write(uint8_t value);
    void Write(uint16_t value);
    void Write(uint32_t value);
    void WriteString(const CString& text);
    void WriteString(std::wstring_view text);

    // Whether a read has failed.
    bool Failed() const { return m_failed; }
    // Bytes not yet read.
    size_t Remaining() const { return m_size - m_position; }
    // The bytes written.
    const std::vector<uint8_t>& Bytes() const { return m_output; }

private:
    bool Take(size_t count, const uint8_t*& bytes);
    // count more bytes at the end of the output, to be filled in.
    uint8_t* Grow(size_t count);
    bool ReadLength(uint32_t& length, bool& unicode);

    const uint8_t* m_input = nullptr;
    size_t m_size = 0;
    size_t m_position = 0;
    bool m_failed = false;
    std::vector<uint8_t> m_output;
};

// The order of the caches' keys: code unit by code unit, a prefix first. Transparent, so that a
// std::wstring_view is looked up without a copy. std::lexicographical_compare compares in place
// where std::wstring's own compare calls the C library for every pair of keys: reading every
// value of a 10,000-row table took 8% less time, cold reads 12% less.
struct CodeUnitLess {
    using is_transparent = void;
    bool operator()(std::wstring_view a, std::wstring_view b) const
    {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
    }
};

// Values by column id, in ascending id order (code unit by code unit, as the file lists them):
// a map kept as one sorted array, since a row holds few values and reads them far more often
// than it adds one. Keys compare exactly.
class PARTFAM_API CachedValues {
public:
    using value_type = std::pair<std::wstring, CString>;
    using const_iterator = std::vector<value_type>::const_iterator;

    CachedValues() = default;
    CachedValues(std::initializer_list<value_type> values)
    {
        for (const value_type& value : values) insert_or_assign(value.first, value.second);
    }

    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    void clear() { m_items.clear(); }
    void reserve(size_t count) { m_items.reserve(count); }

    // end() when absent.
    const_iterator find(std::wstring_view id) const
    {
        // Past the lower bound nothing is less than id: the one found is id unless id is less.
        auto at = LowerBound(id);
        return at != m_items.end() && !CodeUnitLess()(id, at->first) ? at : m_items.end();
    }
    void insert_or_assign(std::wstring_view id, CString value)
    {
        // A row's values mostly come in id order: after the last one, no search.
        if (m_items.empty() || CodeUnitLess()(m_items.back().first, id)) {
            // Room for a row's usual few values at once, rather than growing one by one.
            if (m_items.capacity() == 0) m_items.reserve(8);
            m_items.emplace_back(std::wstring(id), std::move(value));
            return;
        }
        auto at = m_items.begin() + (LowerBound(id) - m_items.cbegin());
        if (at != m_items.end() && at->first == id) {
            at->second = std::move(value);
        } else {
            m_items.emplace(at, std::wstring(id), std::move(value));
        }
    }
    // 1 when id was there, 0 when not.
    size_t erase(std::wstring_view id)
    {
        auto at = find(id);
        if (at == m_items.end()) return 0;
        m_items.erase(at);
        return 1;
    }

    friend bool operator==(const CachedValues& a, const CachedValues& b) { return a.m_items == b.m_items; }
    friend bool operator!=(const CachedValues& a, const CachedValues& b) { return !(a == b); }

private:
    const_iterator LowerBound(std::wstring_view id) const
    {
        return std::lower_bound(m_items.begin(), m_items.end(), id, [](const value_type& item, std::wstring_view key) {
            return CodeUnitLess()(item.first, key);
        });
    }

    std::vector<value_type> m_items;
};

// The cached values of one row, by (column id, language). Keys compare exactly.
class PARTFAM_API CValueCache {
public:
    virtual ~CValueCache();
    // Stores or replaces the value.
    virtual void Set(const CString& columnId, const CString& language, const CString& value) = 0;
    // 0 and out := the value when present; 1, out unchanged, when absent.
    virtual long Get(const CString& columnId, const CString& language, CString& out) const = 0;
    // Removes the column's value in every language; nothing when there is none.
    virtual void RemoveKey(const CString& columnId) = 0;
    // Removes one value; nothing when there is none.
    virtual void Remove(const CString& columnId, const CString& language) = 0;
    virtual void Clear() = 0;
    // 1 on success; on failure -1 when the cache is still empty, 0 when it holds values.
    virtual int Load(CArchive& archive) = 0;
    // 1.
    virtual int Save(CArchive& archive) = 0;
};

// The row cache the manager uses: language -> column id -> value.
class PARTFAM_API CValueCacheLoc : public CValueCache {
public:
    // manager may be null: the cache then marks nothing modified.
    explicit CValueCacheLoc(CValueCacheManager* manager);
    ~CValueCacheLoc() override;
    CValueCacheLoc(const CValueCacheLoc&) = delete;
    CValueCacheLoc& operator=(const CValueCacheLoc&) = delete;

    void Set(const CString& columnId, const CString& language, const CString& value) override;
    // The same, taking the text over.
    void Set(const CString& columnId, std::wstring_view language, CString&& value);
    long Get(const CString& columnId, const CString& language, CString& out) const override;
    void RemoveKey(const CString& columnId) override;
    void Remove(const CString& columnId, const CString& language) override;
    void Clear() override;
    int Load(CArchive& archive) override;
    int Save(CArchive& archive) override;

    // The value where the cache holds it, to be read before the cache changes; null when absent.
    const CString* Find(std::wstring_view columnId, std::wstring_view language) const;
    // The values by language, then column id.
    const std::map<std::wstring, CachedValues, CodeUnitLess>& GetValues() const { return m_values; }

private:
    void MarkModified();

    CValueCacheManager* m_manager = nullptr;
    std::map<std::wstring, CachedValues, CodeUnitLess> m_values;
};

// A row cache over one language: the language arguments are ignored, and Load and Save read
// and write a single value list (a 32-bit count, then per value a 16-bit column index and the
// text), the column indexes being the manager's. The manager never creates one.
class PARTFAM_API CValueCacheSimple : public CValueCache {
public:
    // manager may be null: the cache then marks nothing modified, drops every value it loads
    // and saves every column index as 0xFFFF.
    explicit CValueCacheSimple(CValueCacheManager* manager);
    ~CValueCacheSimple() override;

    void Set(const CString& columnId, const CString& language, const CString& value) override;
    long Get(const CString& columnId, const CString& language, CString& out) const override;
    void RemoveKey(const CString& columnId) override;
    void Remove(const CString& columnId, const CString& language) override;
    void Clear() override;
    int Load(CArchive& archive) override;
    int Save(CArchive& archive) override;

    // The values by column id.
    const CachedValues& GetValues() const { return m_values; }

private:
    void MarkModified();

    CValueCacheManager* m_manager = nullptr;
    CachedValues m_values;
};

// The value caches of one table, one per row, and their file. Row ids compare exactly. Every
// operation runs on the thread that uses the table.
//
// The file, TableCache_<locale id>.dat in the cache folder, holds in this order: the 32-bit
// version 1; a 16-bit column count and the column ids (their positions are the column indexes);
// a 16-bit language count and the languages (positions: language indexes); a 32-bit row count
// and per row its id and its block: a 32-bit language count, then per language a 16-bit
// language index and the value list of CValueCacheSimple. 0xFFFF names no column or language.
// Strings are as CArchive writes them.
//
// The file is outside input: a load stops at the first field it cannot read or that makes no
// sense, and keeps what it read so far. A row count that is below 1 as a signed number loads no
// row; the other counts are unsigned and are read until the bytes end. A language index that
// is negative as a signed 16-bit number, or any index past its list, names nothing: its values
// are read and dropped. A row listed twice keeps its later block; a language listed twice keeps
// its first position, and the languages are numbered again from 0 when the file is saved.
//
// Saving replaces the file as a whole (a temporary file in the same folder, flushed, then
// renamed over the old one), so a crash or a full disk during a save leaves the previous file
// as it was, never a partly written one.
class PARTFAM_API CValueCacheManager {
public:
    // An empty folder names no cache file. Otherwise the file is folder + '/' (none when the
    // folder already ends in '/' or '\\') + "TableCache_<UserNumericLocaleId()>.dat", and it is
    // loaded.
    explicit CValueCacheManager(const wchar_t* cacheFolder);
    virtual ~CValueCacheManager();
    CValueCacheManager(const CValueCacheManager&) = delete;
    CValueCacheManager& operator=(const CValueCacheManager&) = delete;

    // The row's cache; null when it has none and create is false. The empty row id never gets
    // a cache. The cache stays the row's until the row is removed or the caches are cleared or
    // loaded.
    CValueCacheLoc* GetCache(std::wstring_view rowId, bool create);
    CValueCacheLoc* GetCache(const CString& rowId, bool create)
    {
        return GetCache(std::wstring_view(rowId.str()), create);
    }
    // A null row id is the empty one.
    CValueCacheLoc* GetCache(const wchar_t* rowId, bool create) { return GetCache(ViewOf(rowId), create); }
    // 0 and out := the value when cached; 1, out unchanged, when not.
    long GetValue(const CString& rowId, const CString& columnId, const CString& language, CString& out);
    // Nothing for the empty row id.
    void SetValue(const CString& rowId, const CString& columnId, const CString& language, const CString& value);
    // Each removal does nothing when there is nothing to remove.
    void RemoveValue(const CString& rowId, const CString& columnId, const CString& language);
    void RemoveCellValues(const CString& rowId, const CString& columnId);
    void RemoveColumn(const CString& columnId);
    void RemoveRow(const CString& rowId);
    // From now on the cache file is neither named nor written.
    void DisableFile();
    // Empties every cache; the file path and the modified mark stay.
    void Clear();

    // Empties the caches and reads the file: false when no file is named, it cannot be read
    // or it ends early or is malformed (what was read stays); true for a file of another
    // version, which loads nothing. Afterwards nothing counts as modified.
    bool Load();
    // The same from bytes already read.
    bool Load(CArchive& archive);
    // Writes the file unless none is named, nothing is cached or nothing changed since loading:
    // false when writing it failed (the former file is then as it was), true otherwise. The
    // column ids are the table's, in table order (at most 65535 are written; values of the
    // others are saved with the column index 0xFFFF).
    bool Save(const std::vector<CString>& columnIds);
    // Writes the file's bytes into archive, whatever the path and the modified mark.
    void Save(const std::vector<CString>& columnIds, CArchive& archive);

    // The cache file's path; empty when the table has none.
    const CString& GetFilePath() const;
    bool IsModified() const;
    void SetModified(bool modified);
    // Number of rows that have a cache.
    int GetCacheCount() const;

private:
    friend class CValueCacheLoc;
    friend class CValueCacheSimple;
    struct Impl;

    // What the indexes read from the file name; null for an index that names none.
    const CString* LoadedColumn(uint16_t index) const;
    const CString* LoadedLanguage(uint16_t index) const;
    // The index written; 0xFFFF for a language that has none.
    uint16_t SavedLanguageIndex(std::wstring_view language) const;
    // Gives a language the next index unless it has one: every language a row cache holds.
    void IndexLanguage(std::wstring_view language);
    // A value list of the file; values go into values unless it is null, those of columns that
    // manager (null: none) does not name are dropped. false on a read error, with the values
    // read until then kept.
    static bool ReadValueList(CArchive& archive, const CValueCacheManager* manager, CachedValues* values);
    // Column indexes are manager's (null: every one 0xFFFF).
    static void WriteValueList(CArchive& archive, const CValueCacheManager* manager, const CachedValues& values);

    std::unique_ptr<Impl> m_impl;
};

}  // namespace partfam
