// The table cache file: the archive's fields, the row blocks and the manager's load and save.
//
// The file is read into memory whole and parsed from there, and written into memory whole and
// handed to WriteFileReplacing, so that loading never trusts a count before the bytes behind
// it are there and saving never leaves a half-written file in place of a good one.
#include "cache/value_cache_impl.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace partfam {

namespace {

constexpr uint32_t kFileVersion = 1;
// 0xFFFF is "no column" and "no language", so at most this many of each can have an index.
constexpr size_t kMaxIndexed = 0xFFFF;
constexpr uint16_t kNoIndex = 0xFFFF;
constexpr uint16_t kUnicodeTag = 0xFFFE;

}  // namespace

// ---------------------------------------------------------------------------------------------
// CArchive

CArchive::CArchive() = default;

CArchive::CArchive(const void* data, size_t size)
    : m_input(data != nullptr ? static_cast<const uint8_t*>(data) : reinterpret_cast<const uint8_t*>("")),
      m_size(data != nullptr ? size : 0)
{
}

bool CArchive::Take(size_t count, const uint8_t*& bytes)
{
    if (m_failed || m_input == nullptr || count > m_size - m_position) {
        m_failed = true;
        return false;
    }
    bytes = m_input + m_position;
    m_position += count;
    return true;
}

bool CArchive::Read(uint8_t& out)
{
    const uint8_t* p = nullptr;
    if (!Take(1, p)) return false;
    out = p[0];
    return true;
}

bool CArchive::Read(uint16_t& out)
{
    const uint8_t* p = nullptr;
    if (!Take(2, p)) return false;
    out = static_cast<uint16_t>(p[0] | (p[1] << 8));
    return true;
}

bool CArchive::Read(uint32_t& out)
{
    const uint8_t* p = nullptr;
    if (!Take(4, p)) return false;
    out = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    return true;
}

bool CArchive::ReadLength(uint32_t& length, bool& unicode)
{
    unicode = false;
    uint8_t shortLength = 0;
    if (!Read(shortLength)) return false;
    if (shortLength < 0xFF) {
        length = shortLength;
        return true;
    }
    uint16_t mediumLength = 0;
    if (!Read(mediumLength)) return false;
    if (mediumLength == kUnicodeTag) {
        unicode = true;
        if (!Read(shortLength)) return false;
        if (shortLength < 0xFF) {
            length = shortLength;
            return true;
        }
        if (!Read(mediumLength)) return false;
        // 0xFFFE is the tag, never a length: a second tag is no string a writer makes.
        if (mediumLength == kUnicodeTag) {
            m_failed = true;
            return false;
        }
    }
    if (mediumLength < kUnicodeTag) {
        length = mediumLength;
        return true;
    }
    return Read(length);
}

bool CArchive::ReadString(CString& out)
{
    uint32_t length = 0;
    bool unicode = false;
    if (!ReadLength(length, unicode)) return false;
    // In 64 bits: twice a 32-bit length cannot overflow, and Take checks it against the bytes left.
    const uint64_t byteCount = unicode ? uint64_t(length) * 2 : uint64_t(length);
    if (byteCount > std::numeric_limits<size_t>::max()) {
        m_failed = true;
        return false;
    }
    const uint8_t* p = nullptr;
    if (!Take(static_cast<size_t>(byteCount), p)) return false;
    if (!unicode) {
        out = CString(FromWindows1252(reinterpret_cast<const char*>(p), length));
        return true;
    }
    // Text without surrogates is one character per unit; anything else takes the exact
    // conversion, which pairs surrogates and replaces unpaired ones.
    std::wstring text(length, L'\0');
    bool surrogates = false;
    for (uint32_t i = 0; i < length; ++i) {
        const char16_t unit = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
        surrogates |= unit >= 0xD800 && unit <= 0xDFFF;
        text[i] = static_cast<wchar_t>(unit);
    }
    if (surrogates) {
        const std::u16string units(text.begin(), text.end());
        text = FromUtf16(units.data(), length);
    }
    out = CString(std::move(text));
    return true;
}

uint8_t* CArchive::Grow(size_t count)
{
    const size_t start = m_output.size();
    m_output.resize(start + count);
    return m_output.data() + start;
}

void CArchive::Write(uint8_t value)
{
    m_output.push_back(value);
}

void CArchive::Write(uint16_t value)
{
    m_output.push_back(static_cast<uint8_t>(value));
    m_output.push_back(static_cast<uint8_t>(value >> 8));
}

void CArchive::Write(uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) m_output.push_back(static_cast<uint8_t>(value >> shift));
}

void CArchive::WriteString(const CString& text)
{
    WriteString(std::wstring_view(text.str()));
}

void CArchive::WriteString(std::wstring_view wide)
{
    // Text below the surrogates is one unit per character; anything else takes the exact
    // conversion, which writes pairs beyond the basic plane and replaces what has no code point.
    bool direct = true;
    for (wchar_t ch : wide) direct &= static_cast<uint32_t>(ch) < 0xD800;
    std::u16string units;
    if (!direct) units = ToUtf16(std::wstring(wide));
    size_t length = direct ? wide.size() : units.size();
    // A 32-bit length of 0xFFFFFFFF is kept free, as some readers take it to announce a longer
    // length field.
    if (length > 0xFFFFFFFEu) length = 0xFFFFFFFEu;

    // The tag and the length, then the units, in one piece of the output.
    uint8_t header[10] = {0xFF, 0xFE, 0xFF};
    size_t headerSize = 3;
    const auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) header[headerSize++] = static_cast<uint8_t>(value >> (8 * i));
    };
    if (length < 0xFF) {
        put(static_cast<uint32_t>(length), 1);
    } else if (length < kUnicodeTag) {
        put(0xFF, 1);
        put(static_cast<uint32_t>(length), 2);
    } else {
        put(0xFF, 1);
        put(0xFFFF, 2);
        put(static_cast<uint32_t>(length), 4);
    }
    uint8_t* p = Grow(headerSize + 2 * length);
    for (size_t i = 0; i < headerSize; ++i) *p++ = header[i];
    for (size_t i = 0; i < length; ++i) {
        const uint16_t unit = direct ? static_cast<uint16_t>(wide[i]) : static_cast<uint16_t>(units[i]);
        *p++ = static_cast<uint8_t>(unit);
        *p++ = static_cast<uint8_t>(unit >> 8);
    }
}

// ---------------------------------------------------------------------------------------------
// Value lists and row blocks

bool CValueCacheManager::ReadValueList(CArchive& archive, CValueCacheManager* manager, CachedEntries* values)
{
    uint32_t count = 0;
    if (!archive.Read(count)) return false;
    const std::vector<uint32_t>* columns = manager != nullptr ? &manager->m_impl->loadedColumns : nullptr;
    // Each entry takes at least three bytes: room is made for no more entries than the bytes
    // left can hold, so a count the file does not back costs no more memory than its bytes.
    if (values != nullptr) values->Reserve(values->Entries().size() + std::min<size_t>(count, archive.Remaining() / 3));
    bool ok = true;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t column = 0;
        CString value;
        if (!archive.Read(column) || !archive.ReadString(value)) {
            ok = false;
            break;
        }
        if (values == nullptr || columns == nullptr || column >= columns->size()) continue;
        values->Append((*columns)[column], value.str());
    }
    // The file lists values by column id, the entries are kept by column number.
    if (values != nullptr) values->SortAppended();
    return ok;
}

void CValueCacheManager::WriteValueList(CArchive& archive, CValueCacheManager* manager, const CacheKeys& keys,
                                        const CachedEntries& values)
{
    // By column id, as the file lists them: each entry's place among the ids, then sorted.
    std::vector<uint32_t> ownRanks;
    if (manager == nullptr) ownRanks = keys.columns.Ranks();
    const std::vector<uint32_t>& ranks = manager != nullptr ? manager->m_impl->ColumnRanks() : ownRanks;
    std::vector<std::pair<uint32_t, const CachedEntries::Entry*>> inOrder;
    inOrder.reserve(values.Entries().size());
    for (const CachedEntries::Entry& entry : values.Entries()) inOrder.emplace_back(ranks[entry.column], &entry);
    std::sort(inOrder.begin(), inOrder.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    archive.Write(static_cast<uint32_t>(inOrder.size()));
    for (const auto& value : inOrder) {
        archive.Write(manager != nullptr ? manager->m_impl->SavedColumn(value.second->column) : kNoIndex);
        archive.WriteString(values.Text(*value.second));
    }
}

int CValueCacheLoc::Load(CArchive& archive)
{
    // Languages are named only with a manager, which marks the ones this block has (and the
    // cache had before it) so that one named twice is found without searching.
    const uint32_t block = m_manager != nullptr ? m_manager->m_impl->NewBlock() : 0;
    if (m_manager != nullptr) {
        for (const CachedLanguage& held : m_languages) m_manager->m_impl->Mark(held.language, block);
    }
    uint32_t languageCount = 0;
    bool ok = archive.Read(languageCount);
    for (uint32_t i = 0; ok && i < languageCount; ++i) {
        uint16_t index = 0;
        if (!archive.Read(index)) {
            ok = false;
            break;
        }
        const CString* language = m_manager != nullptr ? m_manager->LoadedLanguage(index) : nullptr;
        if (language == nullptr) {
            ok = CValueCacheManager::ReadValueList(archive, m_manager, nullptr);
            continue;
        }
        const uint32_t number = m_keys->languages.Number(language->str());
        if (!m_manager->m_impl->Mark(number, block)) {
            ok = false;  // the same language twice in one row
            break;
        }
        m_languages.push_back({number, CachedEntries()});
        ok = CValueCacheManager::ReadValueList(archive, m_manager, &m_languages.back().values);
    }
    if (ok) return 1;
    return m_languages.empty() ? -1 : 0;
}

int CValueCacheLoc::Save(CArchive& archive)
{
    // Languages in code-unit order, as the file lists them.
    const std::vector<const CachedLanguage*> languages = LanguagesInOrder();
    const NumberedTexts& names = m_keys->languages;
    archive.Write(static_cast<uint32_t>(languages.size()));
    for (const CachedLanguage* language : languages) {
        archive.Write(m_manager != nullptr ? m_manager->SavedLanguageIndex(names.Text(language->language)) : kNoIndex);
        CValueCacheManager::WriteValueList(archive, m_manager, *m_keys, language->values);
    }
    return 1;
}

int CValueCacheSimple::Load(CArchive& archive)
{
    if (CValueCacheManager::ReadValueList(archive, m_manager, m_values.get())) return 1;
    return m_values->Empty() ? -1 : 0;
}

int CValueCacheSimple::Save(CArchive& archive)
{
    CValueCacheManager::WriteValueList(archive, m_manager, *m_keys, *m_values);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// CValueCacheManager: the file

const CString* CValueCacheManager::LoadedColumn(uint16_t index) const
{
    const auto& list = m_impl->columnList;
    return index < list.size() ? &list[index] : nullptr;
}

const CString* CValueCacheManager::LoadedLanguage(uint16_t index) const
{
    // A negative index, read as a signed 16-bit number, names no language.
    if (static_cast<int16_t>(index) < 0) return nullptr;
    const auto& list = m_impl->languageList;
    return index < list.size() ? &list[index] : nullptr;
}

uint16_t CValueCacheManager::SavedLanguageIndex(std::wstring_view language) const
{
    auto found = m_impl->languageIndex.find(language);
    return found != m_impl->languageIndex.end() ? found->second : kNoIndex;
}

std::vector<std::pair<std::wstring_view, CValueCacheLoc*>> CValueCacheManager::Impl::RowsInIdOrder() const
{
    std::vector<std::pair<std::wstring_view, CValueCacheLoc*>> rows;
    rows.reserve(caches.size());
    for (const auto& row : caches) rows.emplace_back(row.first, row.second.get());
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return CodeUnitLess()(a.first, b.first); });
    return rows;
}

uint16_t CValueCacheManager::Impl::SavedColumn(uint32_t column)
{
    while (savedColumns.size() <= column) {
        const std::wstring_view id = keys.columns.Text(static_cast<uint32_t>(savedColumns.size()));
        auto at = std::lower_bound(columnIndex.begin(), columnIndex.end(), id, [](const auto& entry, std::wstring_view wanted) {
            return CodeUnitLess()(entry.first, wanted);
        });
        savedColumns.push_back(at != columnIndex.end() && at->first == id ? at->second : kNoIndex);
    }
    return savedColumns[column];
}

const std::vector<uint32_t>& CValueCacheManager::Impl::ColumnRanks()
{
    if (columnRanks.size() != keys.columns.Size()) columnRanks = keys.columns.Ranks();
    return columnRanks;
}

void CValueCacheManager::Impl::IndexColumns(const std::vector<CString>& columnIds, size_t count)
{
    columnIndex.clear();
    columnIndex.reserve(count);
    for (size_t i = 0; i < count; ++i) columnIndex.emplace_back(columnIds[i].str(), static_cast<uint16_t>(i));
    // An id listed twice keeps its first index.
    std::stable_sort(columnIndex.begin(), columnIndex.end(),
                     [](const auto& a, const auto& b) { return CodeUnitLess()(a.first, b.first); });
    auto sameId = [](const auto& a, const auto& b) { return a.first == b.first; };
    columnIndex.erase(std::unique(columnIndex.begin(), columnIndex.end(), sameId), columnIndex.end());
    savedColumns.clear();
}

bool CValueCacheManager::Load()
{
    Clear();
    m_impl->modified = false;
    if (m_impl->filePath.IsEmpty()) return false;
    std::string bytes;
    if (!ReadWholeFile(m_impl->filePath, bytes)) return false;
    CArchive archive(bytes.data(), bytes.size());
    return Load(archive);
}

bool CValueCacheManager::Load(CArchive& archive)
{
    Clear();
    Impl& impl = *m_impl;
    impl.modified = false;

    uint32_t version = 0;
    if (!archive.Read(version)) return false;
    if (version != kFileVersion) return true;

    uint16_t columnCount = 0;
    if (!archive.Read(columnCount)) return false;
    for (uint16_t i = 0; i < columnCount; ++i) {
        CString id;
        if (!archive.ReadString(id)) return false;
        impl.loadedColumns.push_back(impl.keys.columns.Number(id.str()));
        impl.columnList.push_back(std::move(id));
    }

    uint16_t languageCount = 0;
    if (!archive.Read(languageCount)) return false;
    for (uint16_t i = 0; i < languageCount; ++i) {
        CString language;
        if (!archive.ReadString(language)) return false;
        // A language listed twice keeps its first position.
        impl.languageIndex.emplace(language.str(), i);
        impl.languageList.push_back(std::move(language));
    }

    uint32_t rowCount = 0;
    if (!archive.Read(rowCount)) return false;
    if (static_cast<int32_t>(rowCount) < 1) return false;
    // A row takes at least six bytes (a one-character id, a language count): room is made for
    // no more rows than the bytes left can hold.
    impl.caches.reserve(std::min<size_t>(rowCount, archive.Remaining() / 6));
    for (uint32_t i = 0; i < rowCount; ++i) {
        CString rowId;
        if (!archive.ReadString(rowId)) return false;
        if (rowId.IsEmpty()) return false;
        auto cache = std::make_unique<CValueCacheLoc>(this);
        const int result = cache->Load(archive);
        if (result == -1) return false;
        // A row listed twice: the later block replaces the earlier one.
        impl.caches.insert_or_assign(rowId.str(), std::move(cache));
        if (result == 0) return false;
    }
    return true;
}

bool CValueCacheManager::Save(const std::vector<CString>& columnIds)
{
    Impl& impl = *m_impl;
    if (impl.filePath.IsEmpty() || impl.caches.empty() || !impl.modified) return true;
    CArchive archive;
    Save(columnIds, archive);
    return WriteFileReplacing(impl.filePath, archive.Bytes().data(), archive.Bytes().size());
}

void CValueCacheManager::Save(const std::vector<CString>& columnIds, CArchive& archive)
{
    Impl& impl = *m_impl;
    archive.Write(kFileVersion);

    const size_t columnCount = std::min(columnIds.size(), kMaxIndexed);
    archive.Write(static_cast<uint16_t>(columnCount));
    for (size_t i = 0; i < columnCount; ++i) archive.WriteString(columnIds[i]);
    impl.IndexColumns(columnIds, columnCount);

    // Languages in the order of their indexes, numbered again from 0 so that every index is
    // written once: a file that listed a language twice would otherwise leave two languages
    // with one index.
    std::vector<std::pair<uint16_t, const std::wstring*>> languages;
    languages.reserve(impl.languageIndex.size());
    for (const auto& entry : impl.languageIndex) languages.emplace_back(entry.second, &entry.first);
    std::stable_sort(languages.begin(), languages.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const size_t languageCount = std::min(languages.size(), kMaxIndexed);
    archive.Write(static_cast<uint16_t>(languageCount));
    for (size_t i = 0; i < languages.size(); ++i) {
        const bool indexed = i < languageCount;
        if (indexed) archive.WriteString(std::wstring_view(*languages[i].second));
        impl.languageIndex[*languages[i].second] = indexed ? static_cast<uint16_t>(i) : kNoIndex;
    }

    archive.Write(static_cast<uint32_t>(impl.caches.size()));
    for (const auto& row : impl.RowsInIdOrder()) {
        archive.WriteString(row.first);
        row.second->Save(archive);
    }
}

}  // namespace partfam
