// How the value caches hold their values: column ids and languages are numbered once per
// manager, and a row keeps each language's values in a list sorted by column number. Finding a
// value compares integers rather than texts, and no row holds a copy of a column id.
#pragma once

#include <partfam/platform.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace partfam {

// Texts numbered 0, 1, 2, ... in the order they are first met. A number stays its text's for
// the life of the manager: numbers are never reused, so the list only grows, by one text per
// distinct id or language ever numbered.
class NumberedTexts {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    // The text's number, a new one for a text not met before.
    uint32_t Number(std::wstring_view text);
    // kNone for a text never numbered.
    uint32_t Find(std::wstring_view text) const;
    std::wstring_view Text(uint32_t number) const { return m_views[number]; }
    size_t Size() const { return m_views.size(); }
    // For every number, its text's place among all the texts in code-unit order.
    std::vector<uint32_t> Ranks() const;

private:
    // A deque, so that the views of its texts stay valid as texts are added; a text is read
    // through its view, which reaching into the deque would take a division for.
    std::deque<std::wstring> m_texts;
    std::vector<std::wstring_view> m_views;
    std::unordered_map<std::wstring_view, uint32_t> m_numbers;
};

// The numbers a set of row caches shares: the manager's, or a cache's own without a manager.
struct CacheKeys {
    NumberedTexts columns;
    NumberedTexts languages;
};

// One language's values of a row, by column number. The texts share one buffer, each followed
// by a NUL, so that a row's values lie together in memory rather than one allocation apiece.
class CachedEntries {
public:
    struct Entry {
        uint32_t column;
        uint32_t start;
        uint32_t length;
    };

    // false when absent; otherwise text is the value, followed by a NUL.
    bool Find(uint32_t column, std::wstring_view& text) const;
    // A text too long for the buffer's 32-bit places is not kept.
    void Set(uint32_t column, std::wstring_view text);
    // Whether there was a value to remove.
    bool Erase(uint32_t column);
    // Entries appended as a file lists them, in any order: sorted, the last of a column kept.
    void Append(uint32_t column, std::wstring_view text);
    void SortAppended();

    const std::vector<Entry>& Entries() const { return m_entries; }
    std::wstring_view Text(const Entry& entry) const { return {m_texts.data() + entry.start, entry.length}; }
    bool Empty() const { return m_entries.empty(); }
    void Clear();
    void Reserve(size_t entries);

private:
    std::vector<Entry>::const_iterator LowerBound(uint32_t column) const;
    // The text at the end of the buffer; false when the buffer cannot place it.
    bool Place(std::wstring_view text, Entry& entry);
    // Gathers the texts in use once unused ones are the greater part of the buffer, so that
    // rewriting values again and again keeps the buffer within twice what is used.
    void GatherIfMostlyUnused();

    std::vector<Entry> m_entries;
    std::wstring m_texts;
    size_t m_unused = 0;
};

// A row's values in one language.
struct CachedLanguage {
    uint32_t language;
    CachedEntries values;
};

}  // namespace partfam
