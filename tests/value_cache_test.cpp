// The in-memory value caches: row caches, the manager's memo, removals, the modified mark and
// the cache file's path.
#include <partfam/eval.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "family_fixture.h"

using namespace partfam;

namespace {

std::wstring Get(CValueCacheManager& manager, const CString& row, const wchar_t* column, const wchar_t* language)
{
    CString value;
    if (manager.GetValue(row, column, language, value) != 0) return L"<none>";
    return value.str();
}

TEST(value_cache_test, row_cache_keeps_values_per_language_and_column)
{
    CValueCacheManager manager(L"");
    CValueCacheLoc cache(&manager);
    cache.Set(L"A", L"en", L"1");
    cache.Set(L"A", L"de", L"1,0");
    cache.Set(L"B", L"en", L"2");
    cache.Set(L"A", L"en", L"3");  // replaced

    // The text is preset so that the two failing look-ups below also show that a miss leaves the
    // caller's string alone.
    CString value = L"unchanged";
    EXPECT_EQ(cache.Get(L"a", L"en", value), 1);  // keys compare exactly
    EXPECT_EQ(cache.Get(L"A", L"EN", value), 1);
    EXPECT_EQ(value, L"unchanged");
    EXPECT_EQ(cache.Get(L"A", L"en", value), 0);
    EXPECT_EQ(value, L"3");

    cache.Remove(L"A", L"de");
    for (const CachedValue& left : cache.GetValues()) EXPECT_NE(left.language, L"de");  // an emptied language goes too
    // By now A has only its en value 3 left. Removing the key drops that and must leave B, which
    // shares the language, in place.
    cache.RemoveKey(L"A");
    EXPECT_EQ(cache.Get(L"A", L"en", value), 1);
    EXPECT_EQ(cache.Get(L"B", L"en", value), 0);
    cache.RemoveKey(L"B");
    EXPECT_TRUE(cache.GetValues().empty());
    // Both removals run on a cache that is already empty. They have no expectation of their own
    // and pass by returning normally.
    cache.Remove(L"nothing", L"here");
    cache.RemoveKey(L"nothing");
}

TEST(value_cache_test, row_cache_marks_the_manager_modified)
{
    // The lambdas capture nothing, so they convert to plain function pointers. Each gets a fresh
    // cache holding one value, X in en, which decides what counts as present: X is there, while A
    // is absent although its language exists.
    struct Case {
        const char* name;
        void (*action)(CValueCacheLoc&);
        bool modified;
    };
    const Case cases[] = {
        {"set", [](CValueCacheLoc& c) { c.Set(L"A", L"en", L"1"); }, true},
        {"clear", [](CValueCacheLoc& c) { c.Clear(); }, true},
        {"remove present", [](CValueCacheLoc& c) { c.Remove(L"X", L"en"); }, true},
        {"remove absent", [](CValueCacheLoc& c) { c.Remove(L"A", L"en"); }, false},
        {"remove key present", [](CValueCacheLoc& c) { c.RemoveKey(L"X"); }, true},
        {"remove key absent", [](CValueCacheLoc& c) { c.RemoveKey(L"A"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CValueCacheManager manager(L"");
        CValueCacheLoc cache(&manager);
        cache.Set(L"X", L"en", L"x");
        // The Set just above has already marked the manager, so the mark is cleared here.
        // Otherwise the cases expecting false would fail and the others would prove nothing.
        manager.SetModified(false);
        c.action(cache);
        EXPECT_EQ(manager.IsModified(), c.modified);
    }
    // A row cache may have no manager. Set then has nobody to mark and must still work.
    CValueCacheLoc orphan(nullptr);
    orphan.Set(L"A", L"en", L"1");
}

TEST(value_cache_test, manager_keeps_one_cache_per_row)
{
    CValueCacheManager manager(L"");
    EXPECT_FALSE(manager.IsModified());
    manager.SetValue(L"r1", L"A", L"en", L"1");
    manager.SetValue(L"r2", L"A", L"en", L"2");
    manager.SetValue(L"r1", L"B", L"de", L"3");
    EXPECT_TRUE(manager.IsModified());
    // Three values were written but only two row ids were used; the second write to r1 goes into
    // its existing cache.
    EXPECT_EQ(manager.GetCacheCount(), 2);
    EXPECT_EQ(Get(manager, L"r1", L"A", L"en"), L"1");
    EXPECT_EQ(Get(manager, L"r2", L"A", L"en"), L"2");
    EXPECT_EQ(Get(manager, L"R1", L"A", L"en"), L"<none>");  // row ids compare exactly
    EXPECT_EQ(Get(manager, L"r3", L"A", L"en"), L"<none>");
    // With false as second argument GetCache only looks. The unknown row gives null, and the count
    // checked next is still 2.
    EXPECT_EQ(manager.GetCache(L"r3", false), nullptr);
    EXPECT_EQ(manager.GetCacheCount(), 2);
    EXPECT_EQ(manager.GetCache(L"r1", false), manager.GetCache(L"r1", true));

    manager.RemoveValue(L"r1", L"B", L"de");
    EXPECT_EQ(Get(manager, L"r1", L"B", L"de"), L"<none>");
    manager.SetValue(L"r1", L"B", L"de", L"3");
    // Removes one column of one row. B was put back first, so its survival shows that the other
    // column is not touched.
    manager.RemoveCellValues(L"r1", L"A");
    EXPECT_EQ(Get(manager, L"r1", L"A", L"en"), L"<none>");
    EXPECT_EQ(Get(manager, L"r1", L"B", L"de"), L"3");
    manager.SetValue(L"r1", L"A", L"en", L"1");
    // A is written to r1 again beforehand, so both r1 and r2 hold it and the removal has to reach
    // every row, not just the first one.
    manager.RemoveColumn(L"A");
    EXPECT_EQ(Get(manager, L"r1", L"A", L"en"), L"<none>");
    EXPECT_EQ(Get(manager, L"r2", L"A", L"en"), L"<none>");
    EXPECT_EQ(Get(manager, L"r1", L"B", L"de"), L"3");
    manager.RemoveValue(L"nowhere", L"A", L"en");
    manager.RemoveCellValues(L"nowhere", L"A");
}

TEST(value_cache_test, plain_text_look_ups_follow_every_change)
{
    CValueCacheManager manager(L"");
    // Reads through GetCache and the row cache's Find instead of GetValue. Find hands out a view,
    // which is copied into a string at once, so later changes to the cache cannot affect a result
    // already returned.
    const auto find = [&](const wchar_t* row, const wchar_t* column, const wchar_t* language) {
        const CValueCacheLoc* cache = manager.GetCache(row, false);
        std::wstring_view value;
        return cache != nullptr && cache->Find(ViewOf(column), ViewOf(language), value) ? std::wstring(value)
                                                                                        : std::wstring(L"<none>");
    };
    manager.SetValue(L"r1", L"A", L"en", L"1");
    manager.SetValue(L"r1", L"B", L"de", L"2");
    manager.SetValue(L"r2", L"A", L"en", L"3");
    // A row id with a null inside is another row than its prefix, in the memo too.
    manager.SetValue(CString(L"r1\0x", 4), L"A", L"en", L"nul");
    EXPECT_EQ(find(L"r1", L"A", L"en"), L"1");
    EXPECT_EQ(find(L"r1", L"B", L"de"), L"2");
    EXPECT_EQ(find(L"r1", L"B", L"en"), L"<none>");
    EXPECT_EQ(find(L"r2", L"A", L"en"), L"3");
    // The explicit length 4 counts r, 1, the null and x. Built from the pointer alone the id would
    // end at the null and name r1. Reading r1 again next makes the look-up switch back between the
    // two ids.
    EXPECT_EQ(Get(manager, CString(L"r1\0x", 4), L"A", L"en"), L"nul");
    EXPECT_EQ(find(L"r1", L"A", L"en"), L"1");
    EXPECT_EQ(find(L"R1", L"A", L"en"), L"<none>");
    EXPECT_EQ(find(nullptr, L"A", L"en"), L"<none>");
    EXPECT_EQ(find(L"", L"A", L"en"), L"<none>");

    // Each change is seen at once, also by the row and language found last.
    EXPECT_EQ(find(L"r1", L"B", L"de"), L"2");
    manager.RemoveValue(L"r1", L"B", L"de");  // takes the language entry with it
    EXPECT_EQ(find(L"r1", L"B", L"de"), L"<none>");
    // The new text 4 differs from the earlier 2, so an outdated result would show up.
    manager.SetValue(L"r1", L"B", L"de", L"4");
    EXPECT_EQ(find(L"r1", L"B", L"de"), L"4");
    manager.RemoveCellValues(L"r1", L"B");
    EXPECT_EQ(find(L"r1", L"B", L"de"), L"<none>");
    manager.SetValue(L"r1", L"", L"", L"empty ids");
    // The value was stored under an empty language, and a null language must find it too.
    EXPECT_EQ(find(L"r1", L"", nullptr), L"empty ids");
    // Clears the row's own cache directly, not through the manager. Only r1 loses its values; r2
    // is read next to show that.
    manager.GetCache(L"r1", false)->Clear();
    EXPECT_EQ(find(L"r1", L"A", L"en"), L"<none>");
    EXPECT_EQ(find(L"r2", L"A", L"en"), L"3");
    manager.RemoveRow(L"r2");
    EXPECT_EQ(find(L"r2", L"A", L"en"), L"<none>");
}

// A row keeps its texts side by side and reuses or gathers their room as values are rewritten,
// shorter, longer, emptied and removed: every read still gives the last value written.
TEST(value_cache_test, rewritten_values_read_back_as_last_written)
{
    CValueCacheManager manager(L"");
    CValueCacheLoc cache(&manager);
    std::map<std::wstring, std::wstring> expected;
    const wchar_t* columns[] = {L"A", L"B", L"C", L"D"};
    // The fixed seed makes each run repeat the same steps, and unsigned arithmetic wraps without
    // undefined behaviour. Column, length and action come from higher bits, since the low bits of
    // such a generator repeat quickly. The first step gives seed 3429651764, so column B, length
    // 37 and a removal, here of a column not yet written.
    uint32_t seed = 7;
    for (int step = 0; step < 2000; ++step) {
        seed = seed * 1103515245u + 12345u;
        const std::wstring column = columns[(seed >> 8) % 4];
        const size_t length = (seed >> 12) % 40;
        if ((seed >> 20) % 5 == 0) {
            cache.Remove(CString(column), L"en");
            expected.erase(column);
        } else {
            // The length runs from 0 to 39. At 0 an empty text is stored, which must be found as
            // empty, unlike a removed column. The letter changes with the step, so text left from
            // the previous write is recognisable.
            const std::wstring text(length, static_cast<wchar_t>(L'a' + step % 26));
            cache.Set(CString(column), L"en", CString(text));
            expected[column] = text;
        }
        // All four columns are checked after each step, because rewriting one could damage the
        // text of its neighbours.
        for (const wchar_t* id : columns) {
            std::wstring_view value;
            const bool found = cache.Find(id, L"en", value);
            auto want = expected.find(id);
            ASSERT_EQ(found, want != expected.end()) << "step " << step;
            if (found) {
                ASSERT_EQ(std::wstring(value), want->second) << "step " << step;
                // The view must be followed by a null character, so that its data can also be used
                // as a C string.
                ASSERT_EQ(value.data()[value.size()], L'\0');
            }
        }
    }
}

TEST(value_cache_test, the_empty_row_id_never_gets_a_cache)
{
    CValueCacheManager manager(L"");
    manager.SetValue(L"", L"A", L"en", L"1");
    EXPECT_EQ(Get(manager, L"", L"A", L"en"), L"<none>");
    EXPECT_EQ(manager.GetCache(L"", true), nullptr);
    EXPECT_EQ(manager.GetCacheCount(), 0);
    EXPECT_FALSE(manager.IsModified());
    // Nor while the memo names another row, nor after it has.
    manager.SetValue(L"r1", L"A", L"en", L"1");
    // r1 now has a cache, yet the write to the empty id must neither add a second one nor land in
    // r1's.
    manager.SetValue(L"", L"A", L"en", L"1");
    EXPECT_EQ(manager.GetCache(L"", true), nullptr);
    EXPECT_EQ(manager.GetCacheCount(), 1);
    manager.RemoveRow(L"r1");
    EXPECT_EQ(manager.GetCache(L"", true), nullptr);
}

TEST(value_cache_test, removing_a_row_forgets_the_memo)
{
    CValueCacheManager manager(L"");
    manager.SetValue(L"r1", L"A", L"en", L"1");
    ASSERT_NE(manager.GetCache(L"r1", false), nullptr);  // the memo now names r1
    manager.SetModified(false);
    manager.RemoveRow(L"r1");
    EXPECT_TRUE(manager.IsModified());
    EXPECT_EQ(manager.GetCache(L"r1", false), nullptr);
    EXPECT_EQ(Get(manager, L"r1", L"A", L"en"), L"<none>");
    // The second removal finds no row, so the mark must stay clear. Writing r1 again afterwards
    // shows that a removed id can be reused.
    manager.SetModified(false);
    manager.RemoveRow(L"r1");
    EXPECT_FALSE(manager.IsModified());
    manager.SetValue(L"r1", L"A", L"en", L"2");
    EXPECT_EQ(Get(manager, L"r1", L"A", L"en"), L"2");
}

// Many rows, so that ids share places in the map and it grows; removals in between must leave
// every other row findable (and its own value in it), and a removed row absent.
TEST(value_cache_test, rows_stay_findable_through_growth_and_removals)
{
    CValueCacheManager manager(L"");
    auto id = [](int i) { return CString(L"row-" + std::to_wstring(i)); };
    const int rows = 3000;
    for (int i = 0; i < rows; ++i) {
        manager.SetValue(id(i), L"A", L"", CString(std::to_wstring(i)));
        // At i = 3, 10, 17 this removes rows 1, 5, 8. Half of i is below i, so the row has already
        // been written, and no row is hit twice.
        if (i % 7 == 3) manager.RemoveRow(id(i / 2));  // some earlier rows go while it fills
    }
    std::vector<bool> removed(rows, false);
    for (int i = 0; i < rows; ++i) {
        if (i % 7 == 3) removed[i / 2] = true;
    }
    // Removes every third row that is still there. Row 12, for instance, already went when i was
    // 24 and is skipped.
    for (int i = 0; i < rows; i += 3) {
        if (!removed[i]) {
            manager.RemoveRow(id(i));
            removed[i] = true;
        }
    }
    int kept = 0;
    for (int i = 0; i < rows; ++i) {
        SCOPED_TRACE(i);
        if (removed[i]) {
            ASSERT_EQ(manager.GetCache(id(i), false), nullptr);
        } else {
            ++kept;
            ASSERT_EQ(Get(manager, id(i), L"A", L""), std::to_wstring(i));
        }
    }
    // The count must match the rows actually found, so a removed row may not linger in it.
    EXPECT_EQ(manager.GetCacheCount(), kept);
}

TEST(value_cache_test, clear_empties_the_caches_but_keeps_path_and_mark)
{
    CValueCacheManager manager(L"/tmp/partfam-cache");
    const CString path = manager.GetFilePath();
    manager.SetValue(L"r1", L"A", L"en", L"1");
    manager.Clear();
    EXPECT_EQ(manager.GetCacheCount(), 0);
    EXPECT_EQ(manager.GetCache(L"r1", false), nullptr);
    EXPECT_EQ(manager.GetFilePath(), path);
    // SetValue had set the mark, so this shows that Clear does not reset it.
    EXPECT_TRUE(manager.IsModified());
    manager.DisableFile();
    EXPECT_TRUE(manager.GetFilePath().IsEmpty());
}

TEST(value_cache_test, cache_file_path_from_the_folder)
{
    CString name;
    // The file name carries the user's numeric locale id: an id of 1033 would give
    // TableCache_1033.dat.
    name.Format(L"TableCache_%u.dat", static_cast<unsigned>(UserNumericLocaleId()));
    struct Case {
        const wchar_t* folder;
        CString path;
    };
    const Case cases[] = {
        {L"", L""},
        {nullptr, L""},
        {L"/var/cache", L"/var/cache/" + name},
        {L"/var/cache/", L"/var/cache/" + name},
        {L"C:\\cache\\", L"C:\\cache\\" + name},
    };
    // An empty or null folder gives an empty path. Otherwise a slash is added unless the folder
    // already ends in a slash or backslash. Constructing the manager neither marks it modified nor
    // creates row caches.
    for (const Case& c : cases) {
        CValueCacheManager manager(c.folder);
        EXPECT_EQ(manager.GetFilePath(), c.path);
        EXPECT_FALSE(manager.IsModified());
        EXPECT_EQ(manager.GetCacheCount(), 0);
    }
}

}  // namespace
