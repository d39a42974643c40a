// The value caches: every cell value that has been read, kept per (row, column, language) in
// the table's CValueCacheManager, one CValueCacheLoc per row, and the table cache file that
// keeps them from one opening of the family to the next.
#pragma once

#include <partfam/export.h>
#include <partfam/platform.h>

#include <cstdint>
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

// Defined inside the library: how the caches number column ids and languages, and hold a row's
// values by those numbers.
struct CacheKeys;
class CachedEntries;
struct CachedLanguage;

// One cached value, as the caches list them.
struct CachedValue {
    CString language;
    CString columnId;
    CString value;

    friend bool operator==(const CachedValue& a, const CachedValue& b)
    {
        return a.language == b.language && a.columnId == b.columnId && a.value == b.value;
    }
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

// The row cache the manager uses: language -> column id -> value. Column ids and languages are
// numbered by the manager (a cache without one numbers its own), and each language's values are
// kept by column number.
class PARTFAM_API CValueCacheLoc : public CValueCache {
public:
    // manager may be null: the cache then marks nothing modified.
    explicit CValueCacheLoc(CValueCacheManager* manager);
    ~CValueCacheLoc() override;
    CValueCacheLoc(const CValueCacheLoc&) = delete;
    CValueCacheLoc& operator=(const CValueCacheLoc&) = delete;

    void Set(const CString& columnId, const CString& language, const CString& value) override;
    // The same for the column the manager's ColumnSlot numbered; nothing without a manager.
    void Set(uint32_t columnSlot, std::wstring_view language, std::wstring_view value);
    long Get(const CString& columnId, const CString& language, CString& out) const override;
    void RemoveKey(const CString& columnId) override;
    void Remove(const CString& columnId, const CString& language) override;
    void Clear() override;
    int Load(CArchive& archive) override;
    int Save(CArchive& archive) override;

    // false when absent; otherwise out is the value where the cache holds it, followed by a
    // NUL, to be read before the cache changes.
    bool Find(std::wstring_view columnId, std::wstring_view language, std::wstring_view& out) const;
    // The same for the column the manager's ColumnSlot numbered; false without a manager.
    bool Find(uint32_t columnSlot, std::wstring_view language, std::wstring_view& out) const;
    // Every value, by language, then column id (code unit by code unit).
    std::vector<CachedValue> GetValues() const;

private:
    static constexpr size_t kNoLanguage = static_cast<size_t>(-1);

    void MarkModified();
    // The language's place in m_languages; kNoLanguage when the row has no value in it.
    size_t LanguageAt(std::wstring_view language) const;
    // The language's values; null when the row has none in it.
    const CachedEntries* ValuesIn(std::wstring_view language) const;
    // The same, made when absent.
    CachedEntries& ValuesFor(std::wstring_view language);
    // The row's languages in code-unit order of their texts, as the file and GetValues list them.
    std::vector<const CachedLanguage*> LanguagesInOrder() const;
    void Set(uint32_t column, CachedEntries& values, std::wstring_view value);
    void Erase(uint32_t column, size_t languageAt);

    CValueCacheManager* m_manager = nullptr;
    // The manager's numbers, or m_ownKeys without a manager.
    CacheKeys* m_keys = nullptr;
    std::unique_ptr<CacheKeys> m_ownKeys;
    std::vector<CachedLanguage> m_languages;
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

    // Every value as (column id, value), by column id; the language is left empty.
    std::vector<CachedValue> GetValues() const;

private:
    void MarkModified();

    CValueCacheManager* m_manager = nullptr;
    // The manager's numbers, or m_ownKeys without a manager.
    CacheKeys* m_keys = nullptr;
    std::unique_ptr<CacheKeys> m_ownKeys;
    std::unique_ptr<CachedEntries> m_values;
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

    // A number for the column id, the same for every later call with that id while the
    // manager lives: the caches' numbered Set and Find reach a value without comparing ids.
    // Numbers are never reused, and Clear and Load keep them: the manager holds one copy of
    // every column id it has numbered (those cached, asked for here or listed by a file read).
    uint32_t ColumnSlot(std::wstring_view columnId);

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
    static bool ReadValueList(CArchive& archive, CValueCacheManager* manager, CachedEntries* values);
    // Column indexes are manager's (null: every one 0xFFFF); keys number the values' columns.
    static void WriteValueList(CArchive& archive, CValueCacheManager* manager, const CacheKeys& keys,
                               const CachedEntries& values);
    // The keys a row cache numbers by: manager's, or a set of its own (kept in own) for a cache
    // without a manager.
    static CacheKeys* KeysFor(CValueCacheManager* manager, std::unique_ptr<CacheKeys>& own);

    std::unique_ptr<Impl> m_impl;
};

}  // namespace partfam
