// The in-memory value caches: one CValueCacheLoc per row, held by the table's manager.
#include "cache/value_cache_impl.h"

#include <algorithm>
#include <utility>

namespace partfam {

// Looks up and changes cached texts by row, column id and language. The manager finds or creates a
// row's cache, which turns the column id into a number, picks the language's entry list and
// binary-searches it. Caches created with a manager share its numbering and its modified flag, so
// they must not outlive it; one without a manager numbers for itself. Reads and removals only look
// numbers up, while writes may add them. Views and pointers handed out here refer to live storage,
// so a later change to the same cache can invalidate them.
CValueCache::~CValueCache() = default;

// ---------------------------------------------------------------------------------------------
// Numbers and entries

uint32_t NumberedTexts::Number(std::wstring_view text)
{
    auto found = m_numbers.find(text);
    if (found != m_numbers.end()) return found->second;
    // Taken before the view is appended, so the number is the index the text gets in m_views.
    const auto number = static_cast<uint32_t>(m_views.size());
    m_texts.emplace_back(text);
    m_views.emplace_back(m_texts.back());
    // The key views the stored copy, not the caller's text, which may be gone by the next lookup.
    m_numbers.emplace(m_views.back(), number);
    return number;
}

uint32_t NumberedTexts::Find(std::wstring_view text) const
{
    auto found = m_numbers.find(text);
    return found != m_numbers.end() ? found->second : kNone;
}

// Sorts the numbers by their texts, then inverts that order. With "c", "a", "b" numbered 0, 1, 2,
// byText becomes 1, 2, 0 and the ranks are 2, 0, 1: "c" comes last, "a" first.
std::vector<uint32_t> NumberedTexts::Ranks() const
{
    std::vector<uint32_t> byText(m_views.size());
    for (uint32_t i = 0; i < byText.size(); ++i) byText[i] = i;
    std::sort(byText.begin(), byText.end(), [this](uint32_t a, uint32_t b) { return CodeUnitLess()(m_views[a], m_views[b]); });
    std::vector<uint32_t> ranks(m_views.size());
    for (uint32_t rank = 0; rank < byText.size(); ++rank) ranks[byText[rank]] = rank;
    return ranks;
}

// The binary search relies on m_entries being sorted by column, so after Append nothing may be
// looked up or set until SortAppended has run.
std::vector<CachedEntries::Entry>::const_iterator CachedEntries::LowerBound(uint32_t column) const
{
    return std::lower_bound(m_entries.begin(), m_entries.end(), column,
                            [](const Entry& entry, uint32_t wanted) { return entry.column < wanted; });
}

// The view points into m_texts, so it holds only until the entries next change: an append may
// reallocate the buffer, and gathering moves the texts. When false is returned, text is left as it
// was.
bool CachedEntries::Find(uint32_t column, std::wstring_view& text) const
{
    auto at = LowerBound(column);
    if (at == m_entries.end() || at->column != column) return false;
    text = Text(*at);
    return true;
}

bool CachedEntries::Place(std::wstring_view text, Entry& entry)
{
    // Keeps the buffer, with the new text and its NUL, within UINT32_MAX characters. Since that
    // always holds, the subtraction cannot wrap and both casts below lose nothing.
    if (text.size() >= UINT32_MAX - m_texts.size()) return false;
    entry.start = static_cast<uint32_t>(m_texts.size());
    entry.length = static_cast<uint32_t>(text.size());
    m_texts.append(text);
    m_texts.push_back(L'\0');
    return true;
}

void CachedEntries::GatherIfMostlyUnused()
{
    // Up to 64 unused characters are tolerated, so small lists are not rebuilt for little gain.
    // Beyond that, half the buffer must be unused: with 200 characters, 99 unused leave it alone
    // and 100 trigger the gathering.
    if (m_unused <= 64 || 2 * m_unused < m_texts.size()) return;
    std::wstring used;
    used.reserve(m_texts.size() - m_unused);
    for (Entry& entry : m_entries) {
        // Read from the old buffer before start is overwritten with the place in the new one.
        const std::wstring_view text = Text(entry);
        entry.start = static_cast<uint32_t>(used.size());
        used.append(text);
        used.push_back(L'\0');
    }
    m_texts.swap(used);
    m_unused = 0;
}

void CachedEntries::Set(uint32_t column, std::wstring_view text)
{
    // Turns the const iterator into a mutable one at the same position, which is also where a new
    // column must be inserted to keep the order.
    auto at = m_entries.begin() + (LowerBound(column) - m_entries.cbegin());
    if (at == m_entries.end() || at->column != column) {
        Entry placed{column, 0, 0};
        if (Place(text, placed)) m_entries.insert(at, placed);
        return;
    }
    // A shorter or equal text reuses its place. Writing "xy" over "abcd" puts the NUL after "xy"
    // and counts 2 characters as unused; setting "hello" next abandons the remaining 2 and their
    // NUL, so all 5 original characters are counted.
    if (text.size() <= at->length) {
        // In place: the characters left over stay unused until the texts are gathered.
        std::copy(text.begin(), text.end(), m_texts.begin() + at->start);
        m_texts[at->start + text.size()] = L'\0';
        m_unused += at->length - text.size();
        at->length = static_cast<uint32_t>(text.size());
        return;
    }
    // The old text and its NUL are given up before the new text goes to the end of the buffer,
    // whether or not that succeeds.
    m_unused += at->length + 1;
    // A text that cannot be placed must not leave the former value to be read.
    if (!Place(text, *at)) m_entries.erase(at);
    GatherIfMostlyUnused();
}

bool CachedEntries::Erase(uint32_t column)
{
    auto at = m_entries.begin() + (LowerBound(column) - m_entries.cbegin());
    if (at == m_entries.end() || at->column != column) return false;
    m_unused += at->length + 1;
    m_entries.erase(at);
    // With no entry left the whole buffer is unused, so it is emptied at once whatever its size,
    // and the count restarts at 0.
    if (m_entries.empty()) Clear();
    GatherIfMostlyUnused();
    return true;
}

// Adds at the end without searching, which spares a bulk load the shifting that sorted inserts
// would cost. Duplicates are allowed until SortAppended settles them.
void CachedEntries::Append(uint32_t column, std::wstring_view text)
{
    Entry placed{column, 0, 0};
    if (Place(text, placed)) m_entries.push_back(placed);
}

void CachedEntries::SortAppended()
{
    // Stable, so that of the entries of one column the last appended is the last of its run.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return a.column < b.column; });
    // Compacts in place: kept never runs ahead of at, so nothing unread is overwritten. Appending
    // (3, "a"), (1, "b"), (3, "c") sorts to 1 "b", 3 "a", 3 "c"; the "a" is skipped, adding 2 to
    // the unused count, and 1 "b", 3 "c" remain.
    auto kept = m_entries.begin();
    for (auto at = m_entries.begin(); at != m_entries.end(); ++at) {
        auto next = at + 1;
        if (next != m_entries.end() && next->column == at->column) {
            m_unused += at->length + 1;
            continue;
        }
        *kept++ = *at;
    }
    m_entries.erase(kept, m_entries.end());
    GatherIfMostlyUnused();
}

void CachedEntries::Clear()
{
    m_entries.clear();
    m_texts.clear();
    m_unused = 0;
}

// Makes room for entries only; the text buffer still grows as texts are placed.
void CachedEntries::Reserve(size_t entries)
{
    m_entries.reserve(entries);
}

// ---------------------------------------------------------------------------------------------
// CValueCacheLoc

CValueCacheLoc::CValueCacheLoc(CValueCacheManager* manager) : m_manager(manager)
{
    // m_keys points either into the manager or at m_ownKeys, which KeysFor fills when there is no
    // manager.
    m_keys = CValueCacheManager::KeysFor(manager, m_ownKeys);
}

CValueCacheLoc::~CValueCacheLoc() = default;

void CValueCacheLoc::MarkModified()
{
    if (m_manager != nullptr) m_manager->SetModified(true);
}

size_t CValueCacheLoc::LanguageAt(std::wstring_view language) const
{
    // A row holds a language or two: compared in place, without hashing the language.
    for (size_t i = 0; i < m_languages.size(); ++i) {
        if (m_keys->languages.Text(m_languages[i].language) == language) return i;
    }
    return kNoLanguage;
}

const CachedEntries* CValueCacheLoc::ValuesIn(std::wstring_view language) const
{
    const size_t at = LanguageAt(language);
    return at != kNoLanguage ? &m_languages[at].values : nullptr;
}

// Adds the language when the row lacks it. The reference is good only until a language is added to
// or removed from this row, since either can move the elements of m_languages.
CachedEntries& CValueCacheLoc::ValuesFor(std::wstring_view language)
{
    const size_t at = LanguageAt(language);
    if (at != kNoLanguage) return m_languages[at].values;
    m_languages.push_back({m_keys->languages.Number(language), CachedEntries()});
    CachedEntries& values = m_languages.back().values;
    if (m_manager != nullptr) {
        // The file names the languages by their indexes: each one a row holds has one.
        m_manager->IndexLanguage(language);
        // Room for as many values as the fullest list seen so far, and at least 8: after a list
        // has reached 20 values, a new one starts with room for 20.
        values.Reserve(std::max<size_t>(m_manager->m_impl->valuesPerRow, 8));
    }
    return values;
}

// Sorts pointers, so no values are copied; they hold only while m_languages is unchanged. Sorting
// by text makes the order independent of when each language was numbered.
std::vector<const CachedLanguage*> CValueCacheLoc::LanguagesInOrder() const
{
    std::vector<const CachedLanguage*> languages;
    languages.reserve(m_languages.size());
    for (const CachedLanguage& language : m_languages) languages.push_back(&language);
    const NumberedTexts& names = m_keys->languages;
    std::sort(languages.begin(), languages.end(), [&names](const CachedLanguage* a, const CachedLanguage* b) {
        return CodeUnitLess()(names.Text(a->language), names.Text(b->language));
    });
    return languages;
}

void CValueCacheLoc::Set(uint32_t column, CachedEntries& values, std::wstring_view value)
{
    values.Set(column, value);
    if (m_manager != nullptr) {
        // A high-water mark shared by the manager's rows, raised here and used by ValuesFor to
        // size new lists.
        size_t& most = m_manager->m_impl->valuesPerRow;
        most = std::max(most, values.Entries().size());
    }
    MarkModified();
}

void CValueCacheLoc::Set(const CString& columnId, const CString& language, const CString& value)
{
    const uint32_t column = m_keys->columns.Number(columnId.str());
    Set(column, ValuesFor(language.str()), value.str());
}

void CValueCacheLoc::Set(uint32_t columnSlot, std::wstring_view language, std::wstring_view value)
{
    // A slot is a number from the manager's column list, so it means nothing to a cache with its
    // own numbering. A slot not yet given out is refused too, as listing the values later would
    // look for its text past the end of m_views.
    if (m_manager == nullptr || columnSlot >= m_keys->columns.Size()) return;
    Set(columnSlot, ValuesFor(language), value);
}

bool CValueCacheLoc::Find(uint32_t columnSlot, std::wstring_view language, std::wstring_view& out) const
{
    if (m_manager == nullptr) return false;
    const CachedEntries* values = ValuesIn(language);
    return values != nullptr && values->Find(columnSlot, out);
}

bool CValueCacheLoc::Find(std::wstring_view columnId, std::wstring_view language, std::wstring_view& out) const
{
    const uint32_t column = m_keys->columns.Find(columnId);
    // An id that was never numbered cannot have a value here, so the languages need not be
    // searched.
    if (column == NumberedTexts::kNone) return false;
    const CachedEntries* values = ValuesIn(language);
    return values != nullptr && values->Find(column, out);
}

// Returns 0 when found and 1 when not, leaving out untouched in the latter case.
long CValueCacheLoc::Get(const CString& columnId, const CString& language, CString& out) const
{
    std::wstring_view value;
    if (!Find(columnId.str(), language.str(), value)) return 1;
    out.str().assign(value);
    return 0;
}

void CValueCacheLoc::Erase(uint32_t column, size_t languageAt)
{
    CachedEntries& values = m_languages[languageAt].values;
    // Only an actual removal counts as a change. The language is dropped with its last value, so a
    // row keeps no empty lists, and values must not be used after that.
    if (values.Erase(column)) MarkModified();
    if (values.Empty()) m_languages.erase(m_languages.begin() + static_cast<std::ptrdiff_t>(languageAt));
}

void CValueCacheLoc::RemoveKey(const CString& columnId)
{
    const uint32_t column = m_keys->columns.Find(columnId.str());
    if (column == NumberedTexts::kNone) return;
    // Goes backwards because Erase may drop the language at i, which shifts only the later,
    // already handled ones.
    for (size_t i = m_languages.size(); i-- > 0;) Erase(column, i);
}

void CValueCacheLoc::Remove(const CString& columnId, const CString& language)
{
    const uint32_t column = m_keys->columns.Find(columnId.str());
    const size_t at = LanguageAt(language.str());
    if (column != NumberedTexts::kNone && at != kNoLanguage) Erase(column, at);
}

void CValueCacheLoc::Clear()
{
    m_languages.clear();
    MarkModified();
}

namespace {

// The entries' values as (language, column id, value), by column id.
void AppendValues(const CacheKeys& keys, std::wstring_view language, const CachedEntries& values,
                  std::vector<CachedValue>& out)
{
    // Marks where this call's values begin, so that the sort leaves those of languages appended
    // earlier in place. Entries come in number order, which depends on first use, hence the second
    // sort by id.
    const size_t start = out.size();
    for (const CachedEntries::Entry& entry : values.Entries()) {
        out.push_back({CString(language), CString(keys.columns.Text(entry.column)), CString(values.Text(entry))});
    }
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), [](const CachedValue& a, const CachedValue& b) {
        return CodeUnitLess()(a.columnId.str(), b.columnId.str());
    });
}

}  // namespace

std::vector<CachedValue> CValueCacheLoc::GetValues() const
{
    std::vector<CachedValue> out;
    for (const CachedLanguage* language : LanguagesInOrder()) {
        AppendValues(*m_keys, m_keys->languages.Text(language->language), language->values, out);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// CValueCacheSimple

CValueCacheSimple::CValueCacheSimple(CValueCacheManager* manager)
    : m_manager(manager), m_values(std::make_unique<CachedEntries>())
{
    m_keys = CValueCacheManager::KeysFor(manager, m_ownKeys);
}

CValueCacheSimple::~CValueCacheSimple() = default;

void CValueCacheSimple::MarkModified()
{
    if (m_manager != nullptr) m_manager->SetModified(true);
}

// The language is ignored: there is one value per column, and setting it again under another
// language replaces it.
void CValueCacheSimple::Set(const CString& columnId, const CString&, const CString& value)
{
    m_values->Set(m_keys->columns.Number(columnId.str()), value.str());
    MarkModified();
}

long CValueCacheSimple::Get(const CString& columnId, const CString&, CString& out) const
{
    const uint32_t column = m_keys->columns.Find(columnId.str());
    std::wstring_view value;
    if (column == NumberedTexts::kNone || !m_values->Find(column, value)) return 1;
    out.str().assign(value);
    return 0;
}

void CValueCacheSimple::RemoveKey(const CString& columnId)
{
    const uint32_t column = m_keys->columns.Find(columnId.str());
    // Erase runs only for a known column, and the cache is marked modified only if a value was
    // there.
    if (column != NumberedTexts::kNone && m_values->Erase(column)) MarkModified();
}

void CValueCacheSimple::Remove(const CString& columnId, const CString&)
{
    RemoveKey(columnId);
}

void CValueCacheSimple::Clear()
{
    m_values->Clear();
    MarkModified();
}

std::vector<CachedValue> CValueCacheSimple::GetValues() const
{
    std::vector<CachedValue> out;
    AppendValues(*m_keys, L"", *m_values, out);
    return out;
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
        // A separator is added only when the folder lacks one: "data" with a locale id of 1033
        // gives "data/TableCache_1033.dat", and "data/" gives the same.
        if (last != L'\\' && last != L'/') path += L'/';
        CString name;
        name.Format(L"TableCache_%u.dat", static_cast<unsigned>(UserNumericLocaleId()));
        path += name;
    }
    // Called without a folder too; filePath is then still empty.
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

// The pointer is borrowed from the manager, or from own, which the caller must keep as long as it
// uses the keys.
CacheKeys* CValueCacheManager::KeysFor(CValueCacheManager* manager, std::unique_ptr<CacheKeys>& own)
{
    if (manager != nullptr) return &manager->m_impl->keys;
    own = std::make_unique<CacheKeys>();
    return own.get();
}

// Numbers the id if it is new. The slot stays valid for the manager's life, even across Clear, so
// callers can keep it and skip hashing the id for each cell.
uint32_t CValueCacheManager::ColumnSlot(std::wstring_view columnId)
{
    return m_impl->keys.columns.Number(columnId);
}

CValueCacheLoc* CValueCacheManager::GetCache(std::wstring_view rowId, bool create)
{
    Impl& impl = *m_impl;
    // Never a cache for the empty id: the file cannot hold a row without id, and a loader stops
    // at one.
    if (rowId.empty()) return nullptr;
    // Repeated calls for one row, as when going through its cells, skip both the key's allocation
    // and the map lookup.
    if (impl.lastCache != nullptr && impl.lastRowId == rowId) return impl.lastCache;
    std::wstring key(rowId);
    auto found = impl.caches.find(key);
    if (found == impl.caches.end()) {
        if (!create) return nullptr;
        found = impl.caches.emplace(std::move(key), std::make_unique<CValueCacheLoc>(this)).first;
        // A new row counts as a change even before it has a value.
        impl.modified = true;
    }
    impl.lastRowId.assign(rowId);
    // The map owns the cache through a unique_ptr, so this pointer survives other rows being
    // added, but not the removal of its own row.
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
    // The cache is null for an empty row id, and the value is then dropped.
    if (CValueCacheLoc* cache = GetCache(rowId, true)) cache->Set(columnId, language, value);
}

void CValueCacheManager::IndexLanguage(std::wstring_view language)
{
    auto& index = m_impl->languageIndex;
    // The index is the count before insertion, so languages get 0, 1, 2 in order of first use; one
    // already present keeps its index.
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
    // The rows share the manager's numbering, so an id unknown to it is in none of them and the
    // walk over all rows is spared.
    if (m_impl->keys.columns.Find(columnId.str()) == NumberedTexts::kNone) return;
    for (auto& row : m_impl->caches) row.second->RemoveKey(columnId);
}

void CValueCacheManager::RemoveRow(const CString& rowId)
{
    Impl& impl = *m_impl;
    auto found = impl.caches.find(rowId.str());
    if (found == impl.caches.end()) return;
    // Must come before the erase, which destroys the cache; otherwise the next GetCache for this
    // id would return a dangling pointer.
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
    // The remembered pointer goes before the caches it points into. The numbers in keys are
    // deliberately not among what is cleared below, so slots obtained from ColumnSlot still name
    // the same columns.
    impl.ForgetLastRow();
    impl.caches.clear();
    impl.languageIndex.clear();
    impl.columnIndex.clear();
    impl.columnList.clear();
    impl.languageList.clear();
    impl.loadedColumns.clear();
    impl.savedColumns.clear();
}

}  // namespace partfam
