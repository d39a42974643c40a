// The table cache file: its layout byte by byte against hand-built files, strings in every
// length form, malformed and truncated files, and the file's life through a family: written on
// close after reads, read back on the next opening, left alone by sessions that edit.
#include <partfam/eval.h>
#include <partfam/unit_evaluator.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "family_fixture.h"

using namespace partfam;
using namespace partfam::familytest;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a file field by field, independently of the library's writer.
struct FileBytes {
    // A chain ends by reading this member, as in FileBytes().u32(2).bytes. The temporary builder
    // lives until the end of the full expression, long enough for the bytes to be copied into the
    // test's own vector.
    Bytes bytes;
    // The appenders return the builder itself, so a file can be written as one chain in the order
    // its fields have on disk.
    FileBytes& u8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    // Low byte first: u16(0xFFFE) appends FE FF. u32 splits into two such halves, the low one
    // first, so u32(0x10000) appends 00 00 01 00.
    FileBytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    FileBytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    // A tagged string of ASCII text (short form of the length).
    FileBytes& str(const char* text)
    {
        // The tag comes out as FF FE FF, followed by a one-byte count and two bytes per character.
        // The text must stay below 255 characters, because a count byte of FF announces a longer
        // length form.
        const std::string s(text);
        u8(0xFF).u16(0xFFFE).u8(uint8_t(s.size()));
        // The inner cast to uint8_t keeps a char with its top bit set from being sign-extended
        // into a unit like 0xFFE9.
        for (char c : s) u16(uint16_t(uint8_t(c)));
        return *this;
    }
    // For byte sequences that str cannot express, such as strings without the tag.
    FileBytes& raw(std::initializer_list<uint8_t> list)
    {
        bytes.insert(bytes.end(), list);
        return *this;
    }
};

// Every cached value as "row/language/column=value", in order.
std::vector<std::string> Contents(CValueCacheManager& manager, const std::vector<std::string>& rows)
{
    // Only the rows named by the caller are looked up, in the caller's order. A cached row that is
    // not in the list goes unnoticed here, which is what GetCacheCount is for.
    std::vector<std::string> out;
    for (const std::string& row : rows) {
        auto* cache = dynamic_cast<CValueCacheLoc*>(manager.GetCache(CString(FromUtf8(row.data(), row.size())), false));
        // A row without a cache and a row with an empty one both add nothing, so the result cannot
        // tell them apart.
        if (cache == nullptr) continue;
        for (const CachedValue& value : cache->GetValues()) {
            out.push_back(row + "/" + ToUtf8(value.language.str()) + "/" + ToUtf8(value.columnId.str()) + "=" +
                          ToUtf8(value.value.str()));
        }
    }
    return out;
}

// Runs Load over bytes in memory and passes its result on. The result alone does not say whether
// any value was read: a file of another version also gives true.
bool LoadBytes(CValueCacheManager& manager, const Bytes& bytes)
{
    CArchive archive(bytes.data(), bytes.size());
    return manager.Load(archive);
}

// Columns A, B; languages en, de; row r1 with en A=1, B=x; row r2 with de A=2 and en Gone=g,
// Gone being no column of the table.
const Bytes kSmallFile = {
    0x01, 0x00, 0x00, 0x00,                          // version 1
    0x02, 0x00,                                      // 2 columns
    0xFF, 0xFE, 0xFF, 0x01, 0x41, 0x00,              //   "A"
    0xFF, 0xFE, 0xFF, 0x01, 0x42, 0x00,              //   "B"
    0x02, 0x00,                                      // 2 languages
    0xFF, 0xFE, 0xFF, 0x02, 0x65, 0x00, 0x6E, 0x00,  //   "en"
    0xFF, 0xFE, 0xFF, 0x02, 0x64, 0x00, 0x65, 0x00,  //   "de"
    0x02, 0x00, 0x00, 0x00,                          // 2 rows
    0xFF, 0xFE, 0xFF, 0x02, 0x72, 0x00, 0x31, 0x00,  // "r1"
    0x01, 0x00, 0x00, 0x00,                          //   1 language block
    0x00, 0x00, 0x02, 0x00, 0x00, 0x00,              //   en, 2 values
    0x00, 0x00, 0xFF, 0xFE, 0xFF, 0x01, 0x31, 0x00,  //     A "1"
    0x01, 0x00, 0xFF, 0xFE, 0xFF, 0x01, 0x78, 0x00,  //     B "x"
    0xFF, 0xFE, 0xFF, 0x02, 0x72, 0x00, 0x32, 0x00,  // "r2"
    0x02, 0x00, 0x00, 0x00,                          //   2 language blocks
    0x01, 0x00, 0x01, 0x00, 0x00, 0x00,              //   de, 1 value
    0x00, 0x00, 0xFF, 0xFE, 0xFF, 0x01, 0x32, 0x00,  //     A "2"
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00,              //   en, 1 value
    0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x01, 0x67, 0x00,  //     no column, "g"
};

// The values are set out of order on purpose: r2 before r1, and B before A. The expected bytes
// list rows, languages and columns sorted, while the language table keeps the order of first use.
// That is why r2's de block, index 1, precedes its en block, index 0.
TEST(cache_file_layout_test, save_writes_the_documented_bytes)
{
    CValueCacheManager manager(L"");
    manager.SetValue(L"r2", L"A", L"en", L"0");  // en gets language index 0, de 1
    manager.SetValue(L"r2", L"A", L"de", L"2");
    // Removing the value does not free the language's index: en stays 0 in the saved table,
    // although its first value is gone.
    manager.RemoveValue(L"r2", L"A", L"en");
    manager.SetValue(L"r1", L"B", L"en", L"x");
    manager.SetValue(L"r1", L"A", L"en", L"1");
    manager.SetValue(L"r2", L"Gone", L"en", L"g");
    CArchive archive;
    // The columns passed here define the column indexes. Gone is not among them, so its value is
    // written with 0xFFFF instead of an index.
    manager.Save({L"A", L"B"}, archive);
    EXPECT_EQ(archive.Bytes(), kSmallFile);
}

// The value with column index 0xFFFF is skipped without making the load fail, so r2 ends up with
// its de value alone. The load leaves the manager unmodified.
TEST(cache_file_layout_test, load_reads_the_documented_bytes)
{
    CValueCacheManager manager(L"");
    EXPECT_TRUE(LoadBytes(manager, kSmallFile));
    EXPECT_FALSE(manager.IsModified());
    EXPECT_EQ(manager.GetCacheCount(), 2);
    EXPECT_EQ(Contents(manager, {"r1", "r2"}), (std::vector<std::string>{"r1/en/A=1", "r1/en/B=x", "r2/de/A=2"}));
    // What was read saves to the same bytes, the dropped value apart.
    manager.SetValue(L"r2", L"Gone", L"en", L"g");
    CArchive again;
    manager.Save({L"A", L"B"}, again);
    // Identical bytes also show that the language indexes came from the file, since Gone is the
    // only value set here.
    EXPECT_EQ(again.Bytes(), kSmallFile);
}

TEST(cache_file_layout_test, row_blocks_of_both_caches)
{
    CValueCacheManager manager(L"");
    ASSERT_TRUE(LoadBytes(manager, kSmallFile));  // columns A, B; languages en, de

    // This cache keeps one value per column and no language: the language given to Set and Get has
    // no effect, and its block holds a value count followed by pairs of column index and string,
    // without language blocks.
    CValueCacheSimple simple(&manager);
    simple.Set(L"B", L"ignored", L"y");
    simple.Set(L"A", L"", L"z");
    simple.Set(L"Gone", L"", L"w");
    CArchive written;
    manager.Save({L"A", L"B"}, written);  // fixes the column index the caches write
    CArchive list;
    EXPECT_EQ(simple.Save(list), 1);
    // Three values sorted by column id, not in the order they were set: A as index 0, B as index
    // 1, and Gone, which is not in the column list, as 0xFFFF.
    const Bytes expected = FileBytes().u32(3).u16(0).str("z").u16(1).str("y").u16(0xFFFF).str("w").bytes;
    EXPECT_EQ(list.Bytes(), expected);

    CValueCacheSimple loaded(&manager);
    CArchive reading(expected.data(), expected.size());
    // Load still returns 1 although one of the three values is dropped for having no column.
    EXPECT_EQ(loaded.Load(reading), 1);
    EXPECT_EQ(loaded.GetValues(), (std::vector<CachedValue>{{L"", L"A", L"z"}, {L"", L"B", L"y"}}));
    CString value;
    // Get gives 0 when it finds the value.
    EXPECT_EQ(loaded.Get(L"A", L"any language", value), 0);
    EXPECT_EQ(value, L"z");

    // Without a manager nothing has an index: values are written with 0xFFFF and dropped.
    CValueCacheLoc orphan(nullptr);
    orphan.Set(L"A", L"en", L"1");
    CArchive block;
    EXPECT_EQ(orphan.Save(block), 1);
    // One language block with language index 0xFFFF, holding one value with column index 0xFFFF.
    // The text itself is still written, so a reader can step over it.
    EXPECT_EQ(block.Bytes(), FileBytes().u32(1).u16(0xFFFF).u32(1).u16(0xFFFF).str("1").bytes);
    CValueCacheLoc orphanRead(nullptr);
    CArchive blockRead(block.Bytes().data(), block.Bytes().size());
    EXPECT_EQ(orphanRead.Load(blockRead), 1);
    EXPECT_TRUE(orphanRead.GetValues().empty());
}

// ---------------------------------------------------------------------------------------------
// Strings

Bytes WriteOne(const CString& text)
{
    CArchive archive;
    archive.WriteString(text);
    return archive.Bytes();
}

// The output starts as a marker text, so a caller can tell a failed read that left it alone from
// one that produced an empty string. ok and left are optional.
CString ReadOne(const Bytes& bytes, bool* ok = nullptr, size_t* left = nullptr)
{
    CArchive archive(bytes.data(), bytes.size());
    CString out = L"<unread>";
    const bool read = archive.ReadString(out);
    if (ok != nullptr) *ok = read;
    if (left != nullptr) *left = archive.Remaining();
    return out;
}

// Counts up to 254 take one byte. From 255 on, FF is followed by a 16-bit count, and from 0xFFFE
// on FFFF is followed by a 32-bit one. 0xFFFE cannot be a 16-bit count because FF FE FF is the
// tag. For example, 70000 is 0x11170 and is written 70 11 01 00.
TEST(cache_file_string_test, every_length_form)
{
    struct Case {
        size_t length;
        Bytes header;
    };
    const Case cases[] = {
        {0, {0xFF, 0xFE, 0xFF, 0x00}},
        {1, {0xFF, 0xFE, 0xFF, 0x01}},
        {254, {0xFF, 0xFE, 0xFF, 0xFE}},
        {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {0xFFFF, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::wstring text(c.length, L'a');
        // A different last character shows that the text's end is in its place: the final two
        // bytes must be E9 00.
        if (c.length > 0) text.back() = L'\u00E9';
        const Bytes bytes = WriteOne(CString(text));
        // Two bytes per character after the header: 255 characters take 6 + 510 = 516 bytes. This
        // is an ASSERT because the next lines index into the vector.
        ASSERT_EQ(bytes.size(), c.header.size() + 2 * c.length);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + c.header.size()), c.header);
        if (c.length > 0) {
            EXPECT_EQ(bytes[bytes.size() - 2], 0xE9);
            EXPECT_EQ(bytes[bytes.size() - 1], 0x00);
        }
        bool ok = false;
        // Starts at 1 so that the 0 expected below has to come from the read.
        size_t left = 1;
        EXPECT_EQ(ReadOne(bytes, &ok, &left).str(), text);
        EXPECT_TRUE(ok);
        EXPECT_EQ(left, 0u);
    }
}

// Without the tag there is one byte per character. 0x80 and 0x9F show that the code page is
// applied, since they become U+20AC and U+0178, while 0xE9 and 0xA0 keep their numbers.
TEST(cache_file_string_test, strings_without_the_tag_are_windows_1252)
{
    struct Case {
        const char* name;
        Bytes bytes;
        std::wstring text;
    };
    const Case cases[] = {
        {"empty", {0x00}, L""},
        {"ascii", {0x03, 'a', 'b', 'c'}, L"abc"},
        {"upper half", {0x04, 0x80, 0xE9, 0x9F, 0xA0}, L"\u20AC\u00E9\u0178\u00A0"},
        {"16-bit length", FileBytes().u8(0xFF).u16(300).bytes, std::wstring(300, L'q')},
        {"32-bit length", FileBytes().u8(0xFF).u16(0xFFFF).u32(0x10000).bytes, std::wstring(0x10000, L'q')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = c.bytes;
        // The two long cases list just their length bytes, and their text is appended here. 255 is
        // the first length that needs a longer form, so the short cases, which carry their text
        // already, are left alone.
        if (c.text.size() >= 255) bytes.insert(bytes.end(), c.text.size(), 'q');
        bool ok = false;
        EXPECT_EQ(ReadOne(bytes, &ok).str(), c.text);
        EXPECT_TRUE(ok);
    }
}

TEST(cache_file_string_test, characters_outside_the_basic_plane_are_surrogate_pairs)
{
    const CString text(L"x\U0001F600");
    // The count is 3 because it counts 16-bit units, not characters. U+1F600 less 0x10000 is
    // 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give DE00, each stored
    // low byte first.
    const Bytes bytes = {0xFF, 0xFE, 0xFF, 0x03, 'x', 0x00, 0x3D, 0xD8, 0x00, 0xDE};
    EXPECT_EQ(WriteOne(text), bytes);
    EXPECT_EQ(ReadOne(bytes), text);
    // An unpaired surrogate in a file reads as the replacement character, and so is written what
    // has no code point.
    EXPECT_EQ(ReadOne({0xFF, 0xFE, 0xFF, 0x02, 0x3D, 0xD8, 'y', 0x00}), CString(L"\uFFFDy"));
    std::wstring invalid = L"ab";
    invalid[0] = static_cast<wchar_t>(0xD800);
    EXPECT_EQ(WriteOne(CString(invalid)), (Bytes{0xFF, 0xFE, 0xFF, 0x02, 0xFD, 0xFF, 'b', 0x00}));
}

TEST(cache_file_string_test, malformed_strings_fail_and_leave_the_output)
{
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Lengths are checked against the bytes at hand before the text is taken. The odd count
    // promises 2 units, or 4 bytes, and has 3. A count of 0xFFFFFFFF units would overflow 32 bits
    // when doubled to bytes, so it must not wrap into something that seems to fit.
    const Case cases[] = {
        {"nothing", {}},
        {"tag only", {0xFF, 0xFE, 0xFF}},
        {"half a 16-bit length", {0xFF, 0x10}},
        {"short text", {0x03, 'a', 'b'}},
        {"odd byte count", {0xFF, 0xFE, 0xFF, 0x02, 'a', 0x00, 'b'}},
        {"a second tag", {0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0x00}},
        {"32-bit length beyond the bytes", {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 0}},
        {"8-bit 32-bit length beyond the bytes", {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80, 'a'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = true;
        // A failed read must not touch the output, not even with the part of the text that was
        // there.
        EXPECT_EQ(ReadOne(c.bytes, &ok), L"<unread>");
        EXPECT_FALSE(ok);
    }
    // Once failed, an archive reads nothing more, not even what would fit.
    const Bytes bytes = {0x05, 'a', 0x01, 'b'};
    // The first count promises 5 bytes and 3 follow. The failure is permanent for this archive, so
    // the single-byte read below fails as well.
    CArchive archive(bytes.data(), bytes.size());
    CString out;
    EXPECT_FALSE(archive.ReadString(out));
    uint8_t byte = 0;
    EXPECT_FALSE(archive.Read(byte));
    EXPECT_TRUE(archive.Failed());
}

// ---------------------------------------------------------------------------------------------
// Malformed files

TEST(cache_file_malformed_test, truncated_at_every_byte_keeps_what_was_read)
{
    // The complete load is the reference for the prefixes below. It holds three values, since the
    // one without a column is dropped.
    CValueCacheManager full(L"");
    ASSERT_TRUE(LoadBytes(full, kSmallFile));
    const std::vector<std::string> all = Contents(full, {"r1", "r2"});
    size_t previous = 0;
    // The file has 114 bytes. The text of r1's A ends at byte 66, that of its B at 74 and that of
    // r2's A at 100, so the number of loaded values steps from 0 to 3 as the prefix grows.
    for (size_t size = 0; size < kSmallFile.size(); ++size) {
        SCOPED_TRACE(size);
        CValueCacheManager manager(L"");
        const Bytes prefix(kSmallFile.begin(), kSmallFile.begin() + size);
        // Wherever the cut falls, the load reports failure but keeps the values it had completed,
        // and does not mark the manager as modified.
        EXPECT_FALSE(LoadBytes(manager, prefix));
        EXPECT_FALSE(manager.IsModified());
        const std::vector<std::string> loaded = Contents(manager, {"r1", "r2"});
        // A prefix of the full contents, growing with the bytes.
        ASSERT_LE(loaded.size(), all.size());
        EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), all.begin()));
        EXPECT_GE(loaded.size(), previous);
        previous = loaded.size();
    }
    EXPECT_EQ(previous, all.size());  // the last byte only ends a value that is dropped
}

// The header of kSmallFile up to and including the row count, with count rows promised.
FileBytes Header(uint32_t rowCount)
{
    // A count is a promise by the file: callers pass counts larger than the rows they append.
    // 0xFFFFFFFF becomes negative when read as a signed number.
    return FileBytes().u32(1).u16(2).str("A").str("B").u16(2).str("en").str("de").u32(rowCount);
}

// Bad input comes in two kinds. A broken structure, such as missing bytes, no rows, an empty row
// id or a repeated language, ends the load with false and keeps earlier values. An index that
// names nothing costs just its own value or block, the rest is read on, and the result is true. An
// unsupported version also gives true, with nothing loaded.
TEST(cache_file_malformed_test, bad_fields_stop_the_load_with_what_was_read)
{
    struct Case {
        const char* name;
        Bytes bytes;
        bool result;
        std::vector<std::string> contents;
    };
    // Points to watch: with two columns or languages, 2 is the first index out of range. A skipped
    // value's string must still be consumed, or the following fields would be read from the wrong
    // place. A row listed twice is replaced as a whole, so the old en value does not survive
    // beside the new de one.
    const Case cases[] = {
        {"empty file", {}, false, {}},
        {"version 2", FileBytes().u32(2).bytes, true, {}},
        {"version 0 before a good body",
         [] {
             Bytes b = kSmallFile;
             // Changes the low byte of the version from 1 to 0. The rest would load, so the empty
             // contents show that the version alone stops the reading.
             b[0] = 0;
             return b;
         }(),
         true,
         {}},
        {"no rows", Header(0).bytes, false, {}},
        {"negative row count", Header(0xFFFFFFFF).str("r1").u32(0).bytes, false, {}},
        {"column count beyond the file", FileBytes().u32(1).u16(0xFFFF).str("A").bytes, false, {}},
        {"language count beyond the file", FileBytes().u32(1).u16(0).u16(0xFFFF).str("en").bytes, false, {}},
        {"row count beyond the file",
         Header(0x7FFFFFFF).str("r1").u32(1).u16(0).u32(1).u16(0).str("1").bytes,
         false,
         {"r1/en/A=1"}},
        {"language blocks beyond the file",
         Header(1).str("r1").u32(0xFFFFFFFF).u16(0).u32(1).u16(0).str("1").bytes,
         false,
         {"r1/en/A=1"}},
        {"values beyond the file",
         Header(1).str("r1").u32(1).u16(0).u32(0xFFFFFFFF).u16(1).str("1").bytes,
         false,
         {"r1/en/B=1"}},
        {"string length beyond the file",
         Header(1)
             .str("r1")
             .u32(1)
             .u16(0)
             .u32(1)
             .u16(0)
             .u8(0xFF)
             .u16(0xFFFE)
             .u8(0xFF)
             .u16(0xFFFF)
             .u32(0xFFFFFFFF)
             .bytes,
         false,
         {}},
        {"empty row id", Header(2).str("r1").u32(0).str("").u32(0).bytes, false, {}},
        {"a language twice in a row",
         Header(2).str("r1").u32(2).u16(1).u32(1).u16(0).str("1").u16(1).u32(0).str("r2").u32(0).bytes,
         false,
         {"r1/de/A=1"}},
        {"column indexes that name no column",
         Header(1).str("r1").u32(1).u16(0).u32(3).u16(2).str("x").u16(0xFFFF).str("y").u16(1).str("z").bytes,
         true,
         {"r1/en/B=z"}},
        {"language indexes that name no language",
         Header(2)
             .str("r1")
             .u32(3)
             .u16(2)
             .u32(1)
             .u16(0)
             .str("x")
             .u16(0x8000)
             .u32(1)
             .u16(0)
             .str("y")
             .u16(1)
             .u32(1)
             .u16(0)
             .str("z")
             .str("r2")
             .u32(1)
             .u16(0xFFFF)
             .u32(0)
             .bytes,
         true,
         {"r1/de/A=z"}},
        {"a row listed twice",
         Header(2)
             .str("r1")
             .u32(1)
             .u16(0)
             .u32(1)
             .u16(0)
             .str("old")
             .str("r1")
             .u32(1)
             .u16(1)
             .u32(1)
             .u16(1)
             .str("new")
             .bytes,
         true,
         {"r1/de/B=new"}},
        {"untagged strings",
         FileBytes()
             .u32(1)
             .u16(1)
             .raw({1, 'A'})
             .u16(1)
             .raw({2, 'e', 'n'})
             .u32(1)
             .raw({2, 'r', '1'})
             .u32(1)
             .u16(0)
             .u32(1)
             .u16(0)
             .raw({2, 0xE9, 't'})
             .bytes,
         true,
         {"r1/en/A=\xC3\xA9t"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CValueCacheManager manager(L"");
        EXPECT_EQ(LoadBytes(manager, c.bytes), c.result);
        EXPECT_EQ(Contents(manager, {"r1", "r2"}), c.contents);
        // Loading is not an edit, whether it succeeds or fails.
        EXPECT_FALSE(manager.IsModified());
    }
}

TEST(cache_file_malformed_test, a_language_listed_twice_gets_one_index_when_saved)
{
    // en at positions 0 and 1, fr at 2: a language added later must not share fr's index.
    CValueCacheManager manager(L"");
    ASSERT_TRUE(LoadBytes(manager, FileBytes()
                                       .u32(1)
                                       .u16(1)
                                       .str("A")
                                       .u16(3)
                                       .str("en")
                                       .str("en")
                                       .str("fr")
                                       .u32(1)
                                       .str("r1")
                                       .u32(1)
                                       .u16(2)
                                       .u32(1)
                                       .u16(0)
                                       .str("f")
                                       .bytes));
    // At this point there are two distinct languages, so numbering by their count would give de
    // the index 2, which fr has. Row r1 would then hold two blocks of one language, and reading
    // would stop at the second.
    manager.SetValue(L"r1", L"A", L"de", L"d");
    CArchive archive;
    manager.Save({L"A"}, archive);
    CValueCacheManager reread(L"");
    ASSERT_TRUE(LoadBytes(reread, archive.Bytes()));
    EXPECT_EQ(Contents(reread, {"r1"}), (std::vector<std::string>{"r1/de/A=d", "r1/fr/A=f"}));
}

// A language first seen in a row's own cache must also get an index from the manager by the time
// of saving. Otherwise it would be written as 0xFFFF and its values lost on the next load.
TEST(cache_file_layout_test, values_set_on_a_row_cache_itself_are_saved_with_their_language)
{
    // Through the manager and straight through a row's cache alike.
    CValueCacheManager manager(L"");
    manager.SetValue(L"r1", L"A", L"en", L"1");
    manager.GetCache(L"r1", true)->Set(L"A", L"fr", L"2");
    // Passing true creates the row's cache, so r2 exists without any call to the manager's
    // SetValue.
    manager.GetCache(L"r2", true)->Set(L"A", L"fr", L"3");
    CArchive archive;
    manager.Save({L"A"}, archive);
    CValueCacheManager reread(L"");
    ASSERT_TRUE(LoadBytes(reread, archive.Bytes()));
    EXPECT_EQ(Contents(reread, {"r1", "r2"}), (std::vector<std::string>{"r1/en/A=1", "r1/fr/A=2", "r2/fr/A=3"}));
}

TEST(cache_file_malformed_test, more_columns_than_indexes_keep_the_file_readable)
{
    // 0xFFFF names no column, so 65535 ids are written; the values of later columns are saved
    // without an index and dropped on reading, and the file stays whole.
    std::vector<CString> columns;
    // 70000 is beyond 16 bits. An uncapped count would wrap to 70000 - 65536 = 4464, and a reader
    // would take the remaining ids for the language table.
    for (int i = 0; i < 70000; ++i) columns.push_back(CString(std::to_wstring(i)));
    CValueCacheManager manager(L"");
    // Column 5 lies inside the 65535 ids that fit and column 69999 beyond them.
    manager.SetValue(L"r1", L"5", L"en", L"early");
    manager.SetValue(L"r1", L"69999", L"en", L"late");
    CArchive archive;
    manager.Save(columns, archive);
    ASSERT_GT(archive.Bytes().size(), 6u);
    // Bytes 4 and 5, after the four bytes of the version, are the column count: 0xFFFF, or 65535.
    EXPECT_EQ(archive.Bytes()[4], 0xFF);
    EXPECT_EQ(archive.Bytes()[5], 0xFF);
    CValueCacheManager reread(L"");
    EXPECT_TRUE(LoadBytes(reread, archive.Bytes()));
    EXPECT_EQ(Contents(reread, {"r1"}), (std::vector<std::string>{"r1/en/5=early"}));
}

// ---------------------------------------------------------------------------------------------
// The file through a family

// The reference evaluator, counting the calls that reach it.
class CountingProvider : public CUnitEvaluator {
public:
    // The counter belongs to the test, which reads it after the family has closed, so it must
    // outlive the family.
    explicit CountingProvider(int* calls) : m_calls(calls) {}
    int32_t EvaluateExpression(const wchar_t* expression, const wchar_t* unit, double& value) override
    {
        ++*m_calls;
        // The qualified name calls the base class directly; an unqualified call would come back to
        // this override without end. The call is counted beforehand, so failed evaluations count
        // too.
        return CUnitEvaluator::EvaluateExpression(expression, unit, value);
    }
    int32_t ConvertValue(const wchar_t* text, const wchar_t* from, const wchar_t* to, double& value) override
    {
        ++*m_calls;
        return CUnitEvaluator::ConvertValue(text, from, to, value);
    }

private:
    int* m_calls;
};

// Gives each test a fresh temporary folder and the path at which the family is expected to put its
// cache file. Tests control the file's life by scopes: the family writes when it is destroyed, so
// the file is inspected after the inner block ends.
class CacheFileFamilyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so it needs the string's writable buffer, and the
        // folder's real name is in pattern after the call.
        std::string pattern = ToUtf8(TempFolder().str()) + "partfam-cache-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        CString name;
        // The file name contains the user's numeric locale id, so it has to be built at run time
        // rather than written out.
        name.Format(L"TableCache_%u.dat", static_cast<unsigned>(UserNumericLocaleId()));
        path = folder + "/" + ToUtf8(name.str());
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The read-only test takes away the folder's write permission, without which its files
        // could not be removed. The error_code overloads keep a failed cleanup from throwing.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(folder, ignored);
    }

    std::unique_ptr<CEncapFamily> Open(int* calls, const std::string& cacheFolder)
    {
        const std::wstring wideFolder = FromUtf8(cacheFolder.data(), cacheFolder.size());
        return std::make_unique<CEncapFamily>(kFamilyXml, std::vector<CString>{kStringsEn, kStringsDe},
                                              wideFolder.c_str(), new CountingProvider(calls), false);
    }
    std::unique_ptr<CEncapFamily> Open(int* calls) { return Open(calls, folder); }

    // Every value of the cells read in these tests, in both languages. Cells that fail to
    // evaluate (r3 has no Width for its Length) are not cached, so they are left out.
    static std::vector<std::wstring> ReadAll(CEncapFamily& family)
    {
        // Gives 2 languages x 2 rows x 4 columns = 16 values in a fixed order, so two results can
        // be compared directly and index 1 is r1's Length in en-US.
        std::vector<std::wstring> values;
        CEncapFamilyTable& table = *family.GetEncapFamilyTable();
        for (const wchar_t* language : {L"en-US", L"de-DE"}) {
            for (const wchar_t* row : {L"r1", L"r2"}) {
                for (const wchar_t* column : {L"Width", L"Length", L"Name", L"RID"}) {
                    CString value;
                    table.GetValue(row, column, language, value);
                    values.push_back(value.str());
                }
            }
        }
        return values;
    }

    std::string FileContents() const
    {
        std::string bytes;
        const std::wstring widePath = FromUtf8(path.data(), path.size());
        // The marker keeps a missing file apart from an empty one, which gives an empty string.
        if (!ReadWholeFile(widePath.c_str(), bytes)) return "<no file>";
        return bytes;
    }
    // The cache file holds these bytes and no temporary file was left beside it.
    ::testing::AssertionResult OnlyTheFile(const std::string& bytes) const
    {
        if (FileContents() != bytes) return ::testing::AssertionFailure() << "the file changed";
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            // Any other entry counts as left behind. Comparing texts works because path was built
            // as folder, a slash and the file name, the form the iterator gives too.
            if (entry.path().string() != path) return ::testing::AssertionFailure() << "left behind: " << entry.path();
        }
        return ::testing::AssertionSuccess();
    }
    void WriteFile(const std::string& bytes) const
    {
        const std::wstring widePath = FromUtf8(path.data(), path.size());
        // A failed ASSERT leaves this helper and marks the test as failed, but the calling test
        // goes on.
        ASSERT_TRUE(WriteFileReplacing(widePath.c_str(), bytes.data(), bytes.size()));
    }

    std::string folder;
    std::string path;
};
using cache_file_family_test = CacheFileFamilyTest;

TEST_F(cache_file_family_test, reads_are_kept_for_the_next_opening)
{
    int firstCalls = 0;
    std::vector<std::wstring> first;
    {
        auto family = Open(&firstCalls);
        first = ReadAll(*family);
    }
    // Shows that reading does reach the evaluator without a file, so the 0 calls of the second
    // session mean something.
    EXPECT_GT(firstCalls, 0);
    EXPECT_EQ(first[1], L"10");  // r1 Length = {Width}*2
    const std::string written = FileContents();
    ASSERT_NE(written, "<no file>");

    int secondCalls = 0;
    {
        auto family = Open(&secondCalls);
        EXPECT_EQ(ReadAll(*family), first);
    }
    // No evaluation at all: every value read in the second session was served from the file.
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(FileContents(), written);
}

// The edit lives in this family object, and the next one is built from the same unedited XML. Were
// the session's values saved, r1's Length would be stored as 12 for Width 6 and served later for a
// document that still has the old Width.
TEST_F(cache_file_family_test, a_session_that_writes_a_value_leaves_the_file)
{
    int calls = 0;
    {
        auto family = Open(&calls);
        ReadAll(*family);
    }
    const std::string before = FileContents();
    ASSERT_NE(before, "<no file>");
    struct Case {
        const char* name;
        void (*edit)(CEncapFamilyTable&);
    };
    const Case cases[] = {
        {"write", [](CEncapFamilyTable& t) { t.SetValue(L"r1", L"Width", L"6", false); }},
        {"write with refresh", [](CEncapFamilyTable& t) { t.SetValue(L"r1", L"Width", L"6", true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto family = Open(&calls);
            CEncapFamilyTable& table = *family->GetEncapFamilyTable();
            c.edit(table);
            CString value;
            table.GetValue(L"r2", L"Length", L"en-US", value);
            // ReadAll does not use this language, so the session has something new to save and
            // must still leave the file alone.
            table.GetValue(L"r3", L"Length", L"fr-FR", value);  // a value the file does not hold
        }
        EXPECT_EQ(FileContents(), before);
    }
}

TEST_F(cache_file_family_test, opening_and_closing_without_reads_writes_nothing)
{
    int calls = 0;
    {
        auto family = Open(&calls);
    }
    EXPECT_EQ(FileContents(), "<no file>");
    // These bytes do not begin with version 1, so nothing is loaded from them. Without reads there
    // is nothing to save either, and even an unusable file stays.
    WriteFile("old bytes");
    {
        auto family = Open(&calls);
    }
    EXPECT_EQ(FileContents(), "old bytes");
}

TEST_F(cache_file_family_test, a_damaged_file_is_read_as_far_as_it_goes_and_then_replaced)
{
    int calls = 0;
    std::vector<std::wstring> expected;
    {
        auto family = Open(&calls);
        expected = ReadAll(*family);
    }
    const std::string good = FileContents();
    // The cuts are an empty file, one that ends inside the four-byte version, one cut halfway and
    // one lacking its last byte.
    for (size_t cut : {size_t(0), size_t(3), good.size() / 2, good.size() - 1}) {
        SCOPED_TRACE(cut);
        WriteFile(good.substr(0, cut));
        {
            auto family = Open(&calls);
            EXPECT_EQ(ReadAll(*family), expected);
        }
        // The values that were lost are computed again, and the saved bytes do not depend on which
        // ones came from the file.
        EXPECT_EQ(FileContents(), good);
    }
    // A file of another version is ignored and overwritten.
    WriteFile(std::string("\x02\x00\x00\x00", 4));
    {
        auto family = Open(&calls);
        ReadAll(*family);
    }
    EXPECT_EQ(FileContents(), good);
}

// Keeps every file this process writes below a few bytes, as a full disk would, while it lives.
class FileSizeLimit {
public:
    // The limit holds for the whole process, including test output sent to a file, so an instance
    // should live just around the write under test.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = signal(SIGXFSZ, SIG_IGN);  // writes past the limit fail instead of killing us
        rlimit limit = m_saved;
        // Lowers the soft limit and leaves the hard one, so that the destructor may raise it again
        // without privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit is lifted before the signal handler returns; the other way round, a write in
        // between could still kill the process.
        setrlimit(RLIMIT_FSIZE, &m_saved);
        signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

// A file of another version: it loads nothing, so every session computes values to save.
const std::string kOldFile("\x02\x00\x00\x00", 4);

// Keeps the texts of the messages shown while it is installed.
class MessageLog : public IMessageSink {
public:
    MessageLog() { SetMessageSink(this); }
    // Clears the sink instead of restoring an earlier one, so two logs must not be nested.
    ~MessageLog() override { SetMessageSink(nullptr); }
    void ShowMessage(const wchar_t*, const wchar_t* text) override { texts.push_back(ToUtf8(text)); }
    std::vector<std::string> texts;
};

// A failed write keeps the old file and says so, in one message naming the file.
TEST_F(cache_file_family_test, a_failed_write_leaves_the_old_file)
{
    int calls = 0;
    {
        SCOPED_TRACE("a folder that does not exist");
        // Declared outside the family's block, since the message comes while the family closes and
        // the log must still be installed then.
        MessageLog log;
        {
            auto family = Open(&calls, folder + "/missing");
            ReadAll(*family);
        }
        EXPECT_FALSE(std::filesystem::exists(folder + "/missing"));
        // An ASSERT, because the next line reads the first message.
        ASSERT_EQ(log.texts.size(), 1u);
        EXPECT_NE(log.texts[0].find(folder + "/missing/TableCache_"), std::string::npos) << log.texts[0];
    }
    {
        SCOPED_TRACE("a full disk");
        WriteFile(kOldFile);
        MessageLog log;
        {
            auto family = Open(&calls);
            ReadAll(*family);
            FileSizeLimit limit(16);
            // The family is closed by hand while the limit is in force. At the end of the block,
            // limit, being declared later, would be destroyed first and the write would succeed.
            family.reset();
        }
        EXPECT_TRUE(OnlyTheFile(kOldFile));
        ASSERT_EQ(log.texts.size(), 1u);
        EXPECT_NE(log.texts[0].find(path), std::string::npos) << log.texts[0];
    }
    {
        SCOPED_TRACE("a write that succeeds says nothing");
        MessageLog log;
        {
            // The old file of the previous block is still there and loads nothing, so this session
            // has values to save and does write.
            auto family = Open(&calls);
            ReadAll(*family);
        }
        EXPECT_TRUE(log.texts.empty());
    }
}

TEST_F(cache_file_family_test, a_read_only_folder_leaves_the_old_file)
{
    WriteFile(kOldFile);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    // Permission bits do not bind every user, root for one. Where the folder is still writable the
    // write would succeed, so the test is skipped.
    if (access(folder.c_str(), W_OK) == 0) GTEST_SKIP() << "a read-only folder is writable for this user";
    int calls = 0;
    {
        auto family = Open(&calls);
        ReadAll(*family);
    }
    // The file itself was not made read-only, so writing into it directly could succeed. Its
    // unchanged bytes show that a save has to go through the folder and gives up when it cannot.
    EXPECT_TRUE(OnlyTheFile(kOldFile));
}

}  // namespace
