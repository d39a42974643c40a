// The in-memory value caches: one CValueCacheLoc per row, held by the table's manager.
#include <partfam/eval.h>

#include <cstring>
#include <cwchar>
#include <memory>
#include <utility>

namespace partfam {

namespace {

// A hint to bring memory into the cache before it is read; nothing where the compiler has none.
inline void Prefetch(const void* address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

}  // namespace

CValueCache::~CValueCache() = default;

// ---------------------------------------------------------------------------------------------
// CValueCacheLoc

CValueCacheLoc::CValueCacheLoc(CValueCacheManager* manager) : m_manager(manager) {}

CValueCacheLoc::~CValueCacheLoc() = default;

// A cache built with a null manager works on its own: its changes set no flag anywhere.
void CValueCacheLoc::MarkModified()
{
    if (m_manager != nullptr) m_manager->SetModified(true);
}

// Fallback for caches that do not override the movable form: the text is copied through the const
// overload and the caller's string stays as it was.
void CValueCache::Set(const CString& columnId, const CString& language, CString&& value)
{
    Set(columnId, language, static_cast<const CString&>(value));
}

// Returns the values of one language, adding an empty set if the row has none yet. Both Set
// overloads and FindText share the remembered language, so a run of calls for one language
// searches m_values once. The reference is good only until that language is erased.
CachedValues& CValueCacheLoc::ValuesOf(const CString& language)
{
    if (m_lastLanguage == nullptr || *m_lastLanguage != language) {
        // The insertion may happen here, so the caller is expected to store a value at once; an
        // entry left empty would count as a language the row holds.
        auto [entry, added] = m_values.try_emplace(language);
        // The file names the languages by their indexes: each one a row holds has one.
        if (added && m_manager != nullptr) m_manager->IndexLanguage(language);
        m_lastLanguage = &entry->first;
        m_lastLanguageValues = &entry->second;
    }
    return *m_lastLanguageValues;
}

void CValueCacheLoc::Set(const CString& columnId, const CString& language, const CString& value)
{
    // Adds the column or overwrites its text. The row counts as modified even when the new text
    // equals the old one.
    ValuesOf(language)[columnId] = value;
    MarkModified();
}

void CValueCacheLoc::Set(const CString& columnId, const CString& language, CString&& value)
{
    ValuesOf(language)[columnId] = std::move(value);
    MarkModified();
}

// The two remembered pointers lead into m_values. Each method that erases from the map calls this
// first, or the next Set or FindText could follow a pointer to an erased entry.
void CValueCacheLoc::ForgetLanguage()
{
    m_lastLanguage = nullptr;
    m_lastLanguageValues = nullptr;
}

// Returns a pointer to the stored text, or null if the row lacks the language or the column. The
// pointer leads into the cache, so it must be used before the value is changed or removed. On
// entry position is a guess at the column's index; on success it holds the true index, and on a
// miss it is left alone.
const CString* CValueCacheLoc::FindText(const CString& columnId, const wchar_t* language, size_t& position) const
{
    if (m_lastLanguage == nullptr || *m_lastLanguage != language) {
        auto byLanguage = m_values.find(language);
        if (byLanguage == m_values.end()) return nullptr;
        m_lastLanguage = &byLanguage->first;
        // The map belongs to this cache; Set writes through the same memo.
        m_lastLanguageValues = const_cast<CachedValues*>(&byLanguage->second);
    }
    const CachedValues& values = *m_lastLanguageValues;
    auto value = values.end();
    // The bounds test comes first because a guess may stem from a row with more values: with a
    // guess of 5 and only 3 values the entry does not exist, and the search below is used. A right
    // guess costs one comparison of ids.
    if (position < values.size() && (values.begin() + static_cast<long>(position))->first == columnId) {
        value = values.begin() + static_cast<long>(position);
    } else {
        value = values.find(columnId);
    }
    if (value == values.end()) return nullptr;
    position = static_cast<size_t>(value - values.begin());
    // A row's values are mostly read in turn: the entries a few ahead and the next text are
    // fetched meanwhile.
    const auto ahead = values.end() - value;
    // ahead counts the entries from this one to the end, itself included. With 5 values and the
    // hit at index 1 it is 4, so the text of index 2 and the entry at index 4 are fetched; neither
    // step may go past the last entry.
    if (ahead > 1) Prefetch((value + 1)->second.GetString());
    if (ahead > 3) Prefetch(&*(value + 3));
    return &value->second;
}

// Returns 0 on a hit and 1 on a miss, leaving out untouched on a miss. Unlike FindText it neither
// uses nor changes the remembered language.
long CValueCacheLoc::Get(const CString& columnId, const CString& language, CString& out) const
{
    auto byLanguage = m_values.find(language);
    if (byLanguage == m_values.end()) return 1;
    auto value = byLanguage->second.find(columnId);
    if (value == byLanguage->second.end()) return 1;
    out = value->second;
    return 0;
}

// Drops the column in every language of the row. A language left without values goes too, while
// the manager's language index keeps its entry.
void CValueCacheLoc::RemoveKey(const CString& columnId)
{
    ForgetLanguage();
    for (auto byLanguage = m_values.begin(); byLanguage != m_values.end();) {
        // Only a real removal marks the cache as modified, so asking for an absent column changes
        // nothing.
        if (byLanguage->second.erase(columnId) != 0) MarkModified();
        if (byLanguage->second.empty()) {
            // erase hands back the next entry, so the loop must not step forward as well or it
            // would skip a language.
            byLanguage = m_values.erase(byLanguage);
        } else {
            ++byLanguage;
        }
    }
}

void CValueCacheLoc::Remove(const CString& columnId, const CString& language)
{
    ForgetLanguage();
    auto byLanguage = m_values.find(language);
    if (byLanguage == m_values.end()) return;
    if (byLanguage->second.erase(columnId) != 0) MarkModified();
    if (byLanguage->second.empty()) m_values.erase(byLanguage);
}

// Marks the cache as modified even if it held nothing.
void CValueCacheLoc::Clear()
{
    ForgetLanguage();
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

// One text per column whatever the language: a value set for a second language replaces that of
// the first, and Get returns it for both.
void CValueCacheSimple::Set(const CString& columnId, const CString&, const CString& value)
{
    m_values[columnId] = value;
    MarkModified();
}

long CValueCacheSimple::Get(const CString& columnId, const CString&, CString& out) const
{
    auto value = m_values.find(columnId);
    if (value == m_values.end()) return 1;
    out = value->second;
    return 0;
}

void CValueCacheSimple::RemoveKey(const CString& columnId)
{
    if (m_values.erase(columnId) != 0) MarkModified();
}

// As values are not kept by language, removing one language's value removes the only one there is.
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
// CValueCacheManager::RowCaches

size_t CValueCacheManager::RowCaches::Hash(const wchar_t* id, size_t length)
{
    // Eight bytes a step, then the rest, each folded in by a multiply; mixed again at the end so
    // that the low bits, which pick the slot, depend on every character.
    constexpr uint64_t kMultiplier = 0xFF51AFD7ED558CCDull;
    // Starting from the length keeps ids apart whose characters would fold to the same words, such
    // as a tail with and without a leading zero character.
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ length;
    // Two characters a step where wchar_t has 4 bytes, four where it has 2. With 4 bytes and a
    // length of 5, the loop takes characters 0 to 3 and the tail below takes the last one.
    constexpr size_t kPerWord = sizeof(uint64_t) / sizeof(wchar_t);
    size_t i = 0;
    for (; i + kPerWord <= length; i += kPerWord) {
        uint64_t word = 0;
        // Copied rather than read through a cast pointer, as the id need not be aligned for a
        // 64-bit read.
        std::memcpy(&word, id + i, sizeof word);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 32;
    }
    if (i < length) {
        uint64_t word = 0;
        for (; i < length; ++i) word = (word << (8 * sizeof(wchar_t))) | static_cast<uint64_t>(id[i]);
        hash = (hash ^ word) * kMultiplier;
    }
    hash ^= hash >> 29;
    hash *= 0xC4CEB9FE1A85EC53ull;
    hash ^= hash >> 32;
    return static_cast<size_t>(hash);
}

// Finds the slot by linear probing: it starts at the hash's own place and walks on, wrapping
// round, until the id or an empty slot turns up. The mask needs a power-of-two slot count, and the
// loop ends on a miss only because Insert leaves at least a quarter of the slots empty.
size_t CValueCacheManager::RowCaches::Index(const wchar_t* id, size_t length, size_t hash) const
{
    if (m_slots.empty()) return kAbsent;
    for (size_t i = Place(hash);; i = (i + 1) & (m_slots.size() - 1)) {
        const Slot& slot = m_slots[i];
        if (slot.cache == nullptr) return kAbsent;
        // The stored hash rules out nearly all other ids before any character is compared; the
        // length test keeps wmemcmp within the stored id.
        if (slot.hash == hash && slot.id.str().size() == length && std::wmemcmp(slot.id.GetString(), id, length) == 0) {
            return i;
        }
    }
}

// The result points into the slot table, so it must be used before the next Insert, Erase, Reserve
// or Clear.
CValueCache** CValueCacheManager::RowCaches::Find(const wchar_t* id, size_t length, size_t hash)
{
    const size_t i = Index(id, length, hash);
    return i != kAbsent ? &m_slots[i].cache : nullptr;
}

// Does not check for the id: the caller must have found it absent, as GetCache does, or the table
// would hold it twice. The cache must not be null, since null marks an empty slot.
void CValueCacheManager::RowCaches::Insert(const CString& id, size_t hash, CValueCache* cache)
{
    // Keeps the table at most three quarters full. With 16 slots the 12th entry fits (48 is not
    // above 48); the 13th gives 52 and doubles the table to 32.
    if (m_slots.empty() || (m_count + 1) * 4 > m_slots.size() * 3) Grow(m_slots.empty() ? 16 : m_slots.size() * 2);
    size_t i = Place(hash);
    while (m_slots[i].cache != nullptr) i = (i + 1) & (m_slots.size() - 1);
    Slot& slot = m_slots[i];
    slot.id = id;  // the one step that may throw: nothing is taken before it
    slot.hash = hash;
    slot.cache = cache;
    ++m_count;
}

// Takes the entry out and returns its cache without deleting it, so the caller must; null means
// the id was not there.
CValueCache* CValueCacheManager::RowCaches::Erase(const wchar_t* id, size_t length, size_t hash)
{
    size_t hole = Index(id, length, hash);
    if (hole == kAbsent) return nullptr;
    CValueCache* cache = m_slots[hole].cache;
    const size_t mask = m_slots.size() - 1;
    // Every entry after the hole that could sit in it moves back, so that no search stops short.
    for (size_t next = (hole + 1) & mask; m_slots[next].cache != nullptr; next = (next + 1) & mask) {
        const size_t home = Place(m_slots[next].hash);
        // An entry may move only if the hole lies between its home and its present slot. With 16
        // slots, a hole at 3 and an entry at 5: home 2 gives 3 >= 2 and it moves; home 5 gives 0
        // >= 2 and it stays, since moved to 3 it would lie before its home and never be found.
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            m_slots[hole] = std::move(m_slots[next]);
            hole = next;
        }
    }
    m_slots[hole] = Slot();
    --m_count;
    return cache;
}

// Makes room for count entries without a later Grow. For 100 entries the count doubles from 16 up
// to 256, because 128 slots hold only 96.
void CValueCacheManager::RowCaches::Reserve(size_t count)
{
    size_t slots = m_slots.empty() ? 16 : m_slots.size();
    while (count * 4 > slots * 3) slots *= 2;
    if (slots > m_slots.size()) Grow(slots);
}

void CValueCacheManager::RowCaches::Clear()
{
    // Empties the slots but keeps their number. The caches are not deleted, so the manager does
    // that beforehand.
    for (Slot& slot : m_slots) slot = Slot();
    m_count = 0;
}

void CValueCacheManager::RowCaches::Grow(size_t slots)
{
    // The new slots are allocated before the table is touched, so a failed allocation leaves it
    // whole. Entries then go to their new places by their stored hashes; no ids are compared, as
    // they already differ.
    std::vector<Slot> old(slots);
    old.swap(m_slots);
    for (Slot& slot : old) {
        if (slot.cache == nullptr) continue;
        size_t i = Place(slot.hash);
        while (m_slots[i].cache != nullptr) i = (i + 1) & (m_slots.size() - 1);
        m_slots[i] = std::move(slot);
    }
}

// ---------------------------------------------------------------------------------------------
// CValueCacheManager

CValueCacheManager::CValueCacheManager(const wchar_t* cacheFolder)
{
    CString folder(cacheFolder);
    // A null or empty folder leaves m_filePath empty, so no file name is formed.
    if (!folder.IsEmpty()) {
        m_filePath = folder;
        const wchar_t last = folder[folder.GetLength() - 1];
        if (last != L'\\' && last != L'/') m_filePath += L'/';
        CString name;
        // The numeric locale is part of the name, so caches made under different number formats do
        // not share a file.
        name.Format(L"TableCache_%u.dat", static_cast<unsigned>(UserNumericLocaleId()));
        m_filePath += name;
    }
    Load();
}

CValueCacheManager::~CValueCacheManager()
{
    Clear();
}

// Returns the row's cache, which the manager goes on owning. With create false a missing row gives
// null and is not remembered; with create true it gets an empty cache.
CValueCache* CValueCacheManager::GetCache(const CString& rowId, bool create)
{
    // Never a cache for the empty id, not even while the memo names another row: the file
    // cannot hold a row without id, and a loader stops at one.
    if (rowId.IsEmpty()) return nullptr;
    if (rowId == m_lastRowId) return m_lastCache;
    const size_t length = rowId.str().size();
    const size_t hash = RowCaches::Hash(rowId.GetString(), length);
    CValueCache* cache = nullptr;
    if (CValueCache** found = m_caches.Find(rowId.GetString(), length, hash)) {
        cache = *found;
    } else {
        if (!create) return nullptr;
        // Held by a unique_ptr until the table has taken it, so a throwing Insert leaks nothing.
        auto made = std::make_unique<CValueCacheLoc>(this);
        m_caches.Insert(rowId, hash, made.get());
        cache = made.release();
        m_modified = true;
    }
    m_lastRowId = rowId;
    m_lastCache = cache;
    return cache;
}

long CValueCacheManager::GetValue(const CString& rowId, const CString& columnId, const CString& language, CString& out)
{
    CValueCache* cache = GetCache(rowId, false);
    return cache == nullptr ? 1 : cache->Get(columnId, language, out);
}

long CValueCacheManager::FindValue(const wchar_t* rowId, const CString& columnId, const wchar_t* language, CString& out,
                                   size_t* position)
{
    const CString* text = FindValueText(rowId, columnId, language, position);
    if (text == nullptr) return 1;
    out = *text;
    return 0;
}

// Works like GetCache without creating, but takes a plain pointer and so builds no CString for the
// look-up. A null or empty id gives null.
CValueCacheLoc* CValueCacheManager::FindRowCache(const wchar_t* rowId)
{
    if (rowId == nullptr || *rowId == 0) return nullptr;
    // The pointer is tested first, as after RemoveRow or Clear nothing is remembered.
    if (m_lastCache == nullptr || m_lastRowId != rowId) {
        const size_t length = std::wcslen(rowId);
        CValueCache** found = m_caches.Find(rowId, length, RowCaches::Hash(rowId, length));
        if (found == nullptr) return nullptr;
        m_lastRowId.str().assign(rowId, length);
        m_lastCache = *found;
    }
    // Every cache the manager holds is a CValueCacheLoc: GetCache and Load make no other.
    return static_cast<CValueCacheLoc*>(m_lastCache);
}

const CString* CValueCacheManager::FindValueText(const wchar_t* rowId, const CString& columnId, const wchar_t* language,
                                                 size_t* position)
{
    const CValueCacheLoc* cache = FindRowCache(rowId);
    if (cache == nullptr) return nullptr;
    size_t guess = 0;
    // Without a caller's position the guess is the local 0, and the index found is dropped.
    return cache->FindText(columnId, language != nullptr ? language : L"", position != nullptr ? *position : guess);
}

void CValueCacheManager::SetValue(const CString& rowId, const CString& columnId, const CString& language,
                                  const CString& value)
{
    SetValue(rowId, columnId, language, CString(value));
}

void CValueCacheManager::SetValue(const CString& rowId, const CString& columnId, const CString& language,
                                  CString&& value)
{
    CValueCache* cache = GetCache(rowId, true);
    // No cache means an empty row id: the value is dropped without a report.
    if (cache == nullptr) return;
    cache->Set(columnId, language, std::move(value));
}

void CValueCacheManager::IndexLanguage(const CString& language)
{
    // The next free index is the current count: the first language gets 0, the second 1. One
    // already known keeps its index, as try_emplace changes no existing entry.
    m_languageIndex.try_emplace(language, static_cast<uint16_t>(m_languageIndex.size()));
}

void CValueCacheManager::RemoveValue(const CString& rowId, const CString& columnId, const CString& language)
{
    if (CValueCache* cache = GetCache(rowId, false)) cache->Remove(columnId, language);
}

void CValueCacheManager::RemoveCellValues(const CString& rowId, const CString& columnId)
{
    if (CValueCache* cache = GetCache(rowId, false)) cache->RemoveKey(columnId);
}

// Walks every row. A row that loses its last value keeps its empty cache until RemoveRow or Clear.
void CValueCacheManager::RemoveColumn(const CString& columnId)
{
    m_caches.ForEach([&](const RowCaches::Slot& slot) { slot.cache->RemoveKey(columnId); });
}

void CValueCacheManager::RemoveRow(const CString& rowId)
{
    const size_t length = rowId.str().size();
    CValueCache* cache = m_caches.Erase(rowId.GetString(), length, RowCaches::Hash(rowId.GetString(), length));
    if (cache == nullptr) return;
    // Must be forgotten before the delete: the next GetCache for the same id would otherwise
    // return the freed cache.
    if (m_lastCache == cache) {
        m_lastRowId.Empty();
        m_lastCache = nullptr;
    }
    delete cache;
    m_modified = true;
}

void CValueCacheManager::DisableFile()
{
    m_filePath.Empty();
}

void CValueCacheManager::Clear()
{
    // The slots hold the only owning pointers, so the caches are deleted before the slots are
    // emptied. m_modified is left as it is; Load resets it after this call.
    m_caches.ForEach([](const RowCaches::Slot& slot) { delete slot.cache; });
    m_caches.Clear();
    m_languageIndex.clear();
    m_columnIndex.clear();
    m_columnList.clear();
    m_languageList.clear();
    m_lastRowId.Empty();
    m_lastCache = nullptr;
}

}  // namespace partfam
