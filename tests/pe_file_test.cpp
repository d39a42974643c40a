// The reader of program files' resources: both header forms, the three levels of the tree,
// names and their case, the first language and the first of two equal names, files whose
// resources lie far in, every kind of damage a file can have, and what an independent resource
// tool reads from the same files.
#include "icons/pe_file.h"
#include "support/pe_builder.h"

#include <partfam/platform.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace partfam::icons {
namespace {

using testing::AddIconGroup;
using testing::BuildPe;
using testing::IconImageBytes;
using testing::PeBuilt;
using testing::PeIconImage;
using testing::PeKey;
using testing::PeOptions;
using testing::PeResource;

using Bytes = std::vector<unsigned char>;

// Stores v with its lowest byte first, the order PE fields use: 0x7FFFFF00 lands as 00 FF FF 7F.
// The four bytes must already exist, because the vector is indexed and never grown here.
void Put32(Bytes& bytes, uint64_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
}

// The 16-bit form of Put32. Bits of v above the low 16 are dropped by the casts.
void Put16(Bytes& bytes, uint64_t at, uint32_t v)
{
    bytes[at] = uint8_t(v);
    bytes[at + 1] = uint8_t(v >> 8);
}

// Keeps the order of the keys, so a comparison with its result checks the directory order as well
// as the names.
std::vector<std::wstring> Texts(const std::vector<ResourceKey>& keys)
{
    std::vector<std::wstring> texts;
    for (const ResourceKey& key : keys) texts.push_back(key.Text());
    return texts;
}

// A file that cannot be opened gives an empty vector, not an error. An extraction that produced
// nothing therefore shows up as a difference in the caller's comparison.
Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder of its own for each test's files.
class PeFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        // An unset TMPDIR and an empty one both lead to /tmp. mkdtemp needs the six X at the very
        // end and overwrites them in place, which is why the string is not const.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/partfam-pe-XXXXXX";
        // A fatal failure here keeps the test body from running, so no test writes below an empty
        // folder name.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    // The quotes keep a folder path with spaces one argument of the shell command.
    void TearDown() override { std::system(("rm -rf '" + m_folder + "'").c_str()); }

    // Without a name each call uses file.exe, so a test that loops over variants writes the same
    // path again and again.
    std::string Write(const Bytes& bytes, const std::string& name = "file.exe")
    {
        const std::string path = m_folder + "/" + name;
        EXPECT_TRUE(testing::WriteFile(path, bytes));
        return path;
    }
    // Goes through a real file because PeFile::Open takes a path. A refused file comes back as a
    // null pointer, which the caller has to check before using it.
    std::unique_ptr<PeFile> Open(const Bytes& bytes)
    {
        const std::string path = Write(bytes);
        return PeFile::Open(FromUtf8(path.data(), path.size()).c_str());
    }

    // Without a slash at its end; whoever builds a path below it adds one.
    std::string m_folder;
};

// For resources that must exist: a failed read is recorded as a test failure, but the test goes on
// with whatever data then holds. Has is the form for resources that may be missing.
Bytes Read(const PeFile& pe, uint16_t type, const ResourceKey& name)
{
    Bytes data;
    EXPECT_TRUE(pe.ReadResource(type, name, data)) << "type " << type;
    return data;
}

// Reports a missing resource as false without failing the test, so it can be used inside
// EXPECT_FALSE. The bytes read are dropped.
bool Has(const PeFile& pe, uint16_t type, const ResourceKey& name)
{
    Bytes data;
    return pe.ReadResource(type, name, data);
}

// --- reading ----------------------------------------------------------------------------------

// Images 1 and 2, a group named APP of both and a group 7 of the first, a resource of a named
// type, and one of type 10 with a name given in two languages.
std::vector<PeResource> SampleResources()
{
    std::vector<PeResource> resources;
    // The tests rely on the order of the list after this call: image 1 at index 0, image 2 at
    // index 1 and the group at index 2. Group 7 then follows at index 3. Inserting anything before
    // them shifts the expected bytes.
    AddIconGroup(resources, PeKey::Name(u"APP"),
                 {{1, 16, 16, 0, 1, 32, IconImageBytes(16, 16, 1)}, {2, 32, 32, 0, 1, 32, IconImageBytes(32, 32, 2)}});
    // The bytes of this group are made directly, with an empty image, because image 1 is already
    // in the list and must not be added a second time.
    resources.push_back({PeKey::Id(14), PeKey::Id(7), 1033, testing::IconGroupBytes({{1, 16, 16, 0, 1, 32, {}}})});
    resources.push_back({PeKey::Name(u"CUSTOM"), PeKey::Id(1), 1033, Bytes{1, 2, 3}});
    // The same type and name twice, with 1031 ahead of 1033 and different bytes, so the bytes read
    // tell which language was taken.
    resources.push_back({PeKey::Id(10), PeKey::Name(u"Data"), 1031, Bytes{'d', 'e'}});
    resources.push_back({PeKey::Id(10), PeKey::Name(u"Data"), 1033, Bytes{'e', 'n'}});
    return resources;
}

TEST_F(PeFileTest, ReadsTheResourcesOfBothHeaderForms)
{
    const std::vector<PeResource> resources = SampleResources();
    // PE32 and PE32+ have optional headers of different size, so everything behind them, the
    // section table included, sits at other offsets. The expected results are the same for both.
    for (bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
        PeOptions options;
        options.pe32Plus = pe32Plus;
        std::unique_ptr<PeFile> pe = Open(BuildPe(resources, options).bytes);
        ASSERT_NE(pe, nullptr);
        // Type 3 holds single icon images and type 14 icon groups. A numeric key has the text "#"
        // and its number.
        EXPECT_EQ(Texts(pe->ResourceNames(3)), (std::vector<std::wstring>{L"#1", L"#2"}));
        // Entries with names stand ahead of entries with ids in a resource directory, hence APP
        // before #7.
        EXPECT_EQ(Texts(pe->ResourceNames(14)), (std::vector<std::wstring>{L"APP", L"#7"}));
        EXPECT_EQ(Read(*pe, 3, ResourceKey::FromId(2)), resources[1].bytes);
        EXPECT_EQ(Read(*pe, 14, ResourceKey::FromText(L"APP")), resources[2].bytes);
        // The text "#7" is turned into the id 7 by FromText, so this finds the numeric entry and
        // not one named "#7".
        EXPECT_EQ(Read(*pe, 14, ResourceKey::FromText(L"#7")), resources[3].bytes);
        // The first language in directory order, not the file's or the user's.
        EXPECT_EQ(Read(*pe, 10, ResourceKey::FromText(L"Data")), (Bytes{'d', 'e'}));
        // A type the file does not have gives an empty list, not a failure.
        EXPECT_TRUE(pe->ResourceNames(5).empty());
        EXPECT_FALSE(Has(*pe, 3, ResourceKey::FromId(9)));
        // An id and a name of the same text are different keys.
        EXPECT_FALSE(Has(*pe, 3, ResourceKey::FromText(L"1")));
    }
}

TEST_F(PeFileTest, NamesCompareIgnoringCaseAndTheFirstOfTwoEqualNamesWins)
{
    std::vector<PeResource> resources = {
        {PeKey::Id(14), PeKey::Name(u"Main\u00C4"), 1033, Bytes{1}},
        {PeKey::Id(14), PeKey::Name(u"MAIN\u00E4"), 1033, Bytes{2}},
        {PeKey::Id(14), PeKey::Name(u"Other"), 1033, Bytes{3}},
    };
    std::unique_ptr<PeFile> pe = Open(BuildPe(resources).bytes);
    ASSERT_NE(pe, nullptr);
    // The pair is listed once, in the spelling of its first entry.
    EXPECT_EQ(Texts(pe->ResourceNames(14)), (std::vector<std::wstring>{L"Main\u00C4", L"Other"}));
    for (const wchar_t* name : {L"main\u00E4", L"MAIN\u00C4", L"Main\u00C4"}) {
        EXPECT_EQ(Read(*pe, 14, ResourceKey::FromText(name)), Bytes{1});
    }
    // The whole name has to match: neither a beginning of it nor a longer text is enough.
    EXPECT_FALSE(Has(*pe, 14, ResourceKey::FromText(L"Main")));
    EXPECT_FALSE(Has(*pe, 14, ResourceKey::FromText(L"Main\u00C4x")));
}

TEST_F(PeFileTest, DuplicateTypeDirectoriesKeepTheFirst)
{
    // Both types have a name 1. After the patch below there are two directories of type 3, each
    // with a name 1, and only the bytes tell them apart.
    std::vector<PeResource> resources = {
        {PeKey::Id(3), PeKey::Id(1), 1033, Bytes{1}},
        {PeKey::Id(4), PeKey::Id(1), 1033, Bytes{2}},
    };
    PeBuilt built = BuildPe(resources);
    // The second type becomes another type 3 with a name 1 of its own.
    Put32(built.bytes, built.placements[1].typeEntry, 3);
    std::unique_ptr<PeFile> pe = Open(built.bytes);
    ASSERT_NE(pe, nullptr);
    // The second directory neither adds a second "#1" to the list nor replaces the bytes of the
    // first.
    EXPECT_EQ(Texts(pe->ResourceNames(3)), (std::vector<std::wstring>{L"#1"}));
    EXPECT_EQ(Read(*pe, 3, ResourceKey::FromId(1)), Bytes{1});
}

TEST_F(PeFileTest, NamesAreDecodedFromUtf16)
{
    // The stored side is in UTF-16 units and the read side in wchar_t, so the two units D83D DE00
    // of the second case come out as one character. Half a pair becomes U+FFFD, and the letter
    // next to it survives.
    struct Case {
        std::u16string stored;
        std::wstring read;
    };
    const Case cases[] = {
        {u"Ic\u00F6n", L"Ic\u00F6n"},
        {u"A\xD83D\xDE00", L"A\U0001F600"},                      // a surrogate pair
        {u"\xD800x", L"\xFFFDx"},                                // a high surrogate without its low one
        {u"x\xDC00", L"x\xFFFD"},                                // a low surrogate alone
        {u"\xD800", L"\xFFFD"},                                  // a high surrogate at the end
        {std::u16string(u"a\0b", 3), std::wstring(L"a\0b", 3)},  // the length counts, not a terminator
    };
    std::vector<PeResource> resources;
    // All names go into one type in the order of the table, which is not alphabetical. One
    // comparison of the list thus checks the decoding and that the directory order is kept.
    for (const Case& c : cases) resources.push_back({PeKey::Id(14), PeKey::Name(c.stored), 1033, Bytes{9}});
    std::unique_ptr<PeFile> pe = Open(BuildPe(resources).bytes);
    ASSERT_NE(pe, nullptr);
    std::vector<std::wstring> expected;
    for (const Case& c : cases) expected.push_back(c.read);
    EXPECT_EQ(Texts(pe->ResourceNames(14)), expected);
}

TEST_F(PeFileTest, AnEmptyNameIsNeitherListedNorMatched)
{
    // The entry with the empty name has data of its own, so it is left out for its name alone and
    // not because it could not be read.
    std::vector<PeResource> resources = {{PeKey::Id(14), PeKey::Name(u""), 1033, Bytes{1}},
                                         {PeKey::Id(14), PeKey::Id(2), 1033, Bytes{2}}};
    std::unique_ptr<PeFile> pe = Open(BuildPe(resources).bytes);
    ASSERT_NE(pe, nullptr);
    EXPECT_EQ(Texts(pe->ResourceNames(14)), (std::vector<std::wstring>{L"#2"}));
    // A null and an empty text both make a key with an empty name. Such a key must not match the
    // stored empty name either.
    EXPECT_FALSE(Has(*pe, 14, ResourceKey::FromText(nullptr)));
    EXPECT_FALSE(Has(*pe, 14, ResourceKey::FromText(L"")));
}

TEST_F(PeFileTest, FilesWithoutResourcesOpenEmpty)
{
    PeBuilt built = BuildPe({});
    // A zero address for the resource directory says that the file has no resources. That is no
    // damage, so the file opens and merely lists nothing.
    Put32(built.bytes, built.resourceDirectory, 0);
    std::unique_ptr<PeFile> pe = Open(built.bytes);
    ASSERT_NE(pe, nullptr);
    EXPECT_TRUE(pe->ResourceNames(3).empty());

    pe = Open(BuildPe({}).bytes);  // an empty tree
    ASSERT_NE(pe, nullptr);
    EXPECT_TRUE(pe->ResourceNames(3).empty());
}

TEST_F(PeFileTest, ResourcesBehindALargeSectionAndDataInAnotherSection)
{
    std::vector<PeResource> resources = {{PeKey::Id(3), PeKey::Id(1), 1033, Bytes{1, 2, 3, 4}},
                                         {PeKey::Id(3), PeKey::Id(2), 1033, Bytes{5, 6}}};
    PeOptions options;
    // 5 << 20 is 5,242,880 bytes, placed ahead of the resources, so the tree starts more than 5
    // MiB into the file.
    options.paddingSize = 5 << 20;
    PeBuilt built = BuildPe(resources, options);
    // The bytes of resource 2 moved to the start of the padding section, the first one.
    const uint64_t paddingFileOffset = 0x200;
    // The padding section is loaded at 0x1000 and stored at 0x200. The address 0x1000 + 100 is
    // therefore found at file offset 0x200 + 100, and a reader that used the resource section's
    // offsets for it would fetch other bytes.
    const uint32_t paddingRva = 0x1000;
    built.bytes[paddingFileOffset + 100] = 7;
    built.bytes[paddingFileOffset + 101] = 8;
    // Only the address in the data entry changes. Its size stays 2, so the read gives exactly the
    // 7 and the 8 written above.
    Put32(built.bytes, built.placements[1].dataEntry, paddingRva + 100);
    std::unique_ptr<PeFile> pe = Open(built.bytes);
    ASSERT_NE(pe, nullptr);
    EXPECT_EQ(Read(*pe, 3, ResourceKey::FromId(1)), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(Read(*pe, 3, ResourceKey::FromId(2)), (Bytes{7, 8}));
}

TEST_F(PeFileTest, ASectionStartingPastTheEndHoldsNothing)
{
    // Resource 2 has no bytes on purpose: a check that merely counted the bytes available would
    // pass for it, wherever it lay.
    std::vector<PeResource> resources = {{PeKey::Id(3), PeKey::Id(1), 1033, Bytes{1, 2}},
                                         {PeKey::Id(3), PeKey::Id(2), 1033, Bytes{}}};
    PeOptions options;
    options.paddingSize = 0x200;
    PeBuilt built = BuildPe(resources, options);
    // The padding section, the first, starts past the end; resource 2, of no bytes, lies in it.
    Put32(built.bytes, built.sectionTable + 20, 0x7FFFFF00);
    Put32(built.bytes, built.placements[1].dataEntry, 0x1000);
    std::unique_ptr<PeFile> pe = Open(built.bytes);
    ASSERT_NE(pe, nullptr);
    // The resource that cannot be located is missing from the list too, while its neighbour in the
    // intact section is still read.
    EXPECT_EQ(Texts(pe->ResourceNames(3)), (std::vector<std::wstring>{L"#1"}));
    EXPECT_EQ(Read(*pe, 3, ResourceKey::FromId(1)), (Bytes{1, 2}));
}

TEST(ResourceKeyTest, FromTextAndText)
{
    struct Case {
        const wchar_t* text;
        bool isId;
        uint16_t id;
        std::wstring name;
    };
    // A text is an id only when "#" is followed by nothing but ASCII digits with a value from 1 to
    // 65535. Otherwise it is a name and keeps its "#". "#65536" must not wrap to 0, and
    // "#99999999999" exceeds even 32 bits, so the range has to be checked while the digits are
    // read or in a wider type.
    const Case cases[] = {
        {L"#123", true, 123, L""},
        {L"#1", true, 1, L""},
        {L"#65535", true, 65535, L""},
        {L"#007", true, 7, L""},
        {L"#0", false, 0, L"#0"},
        {L"#65536", false, 0, L"#65536"},
        {L"#99999999999", false, 0, L"#99999999999"},
        {L"#", false, 0, L"#"},
        {L"#12a", false, 0, L"#12a"},
        {L"#-1", false, 0, L"#-1"},
        {L"# 1", false, 0, L"# 1"},
        {L"#\x0661", false, 0, L"#\x0661"},  // a digit of another script
        {L"APP", false, 0, L"APP"},
        {L"12", false, 0, L"12"},
        {L"", false, 0, L""},
        {nullptr, false, 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : L"(null)");
        const ResourceKey key = ResourceKey::FromText(c.text);
        EXPECT_EQ(key.isId, c.isId);
        EXPECT_EQ(key.id, c.id);
        EXPECT_EQ(key.name, c.name);
        if (c.isId) {
            // Compared by id and not by text, because "#007" and "#7" are the same id.
            EXPECT_EQ(ResourceKey::FromText(key.Text().c_str()).id, c.id);
        }
    }
    EXPECT_EQ(ResourceKey::FromId(42).Text(), L"#42");
}

// --- damaged files -------------------------------------------------------------------------------

// Images 1, 2 and 3 and a group named APP, each damage below applied to it.
struct Damage {
    const char* what;
    // Changes the finished file in place, at the offsets that BuildPe recorded in PeBuilt.
    std::function<void(PeBuilt&)> apply;
    // False when PeFile::Open must return null. The two fields below are then not looked at.
    bool opens;
    std::set<uint16_t> missingImages;  // ids of the images that cannot be read
    // Kept apart from the images because the group is in a type directory of its own and can
    // survive when all images are lost, or the other way round.
    bool groupMissing;
};

// The damages address the placements by this order: 0 to 2 are the images 1 to 3, and 3 is the
// group.
std::vector<PeResource> DamageSample()
{
    std::vector<PeResource> resources;
    AddIconGroup(resources, PeKey::Name(u"APP"),
                 {{1, 16, 16, 0, 1, 32, IconImageBytes(16, 16, 1)},
                  {2, 16, 16, 0, 1, 32, IconImageBytes(16, 16, 2)},
                  {3, 16, 16, 0, 1, 32, IconImageBytes(16, 16, 3)}});
    return resources;
}

// The offsets in built stay as they were and may point past the new end.
void Truncate(PeBuilt& built, uint64_t size)
{
    built.bytes.resize(size);
}

// These sets must stay above kDamages, which copies them: objects of one source file are
// initialized from top to bottom.
const std::set<uint16_t> kAllImages = {1, 2, 3};
const std::set<uint16_t> kNoImages = {};
const std::set<uint16_t> kImage1 = {1}, kImage2 = {2}, kImage3 = {3};

// Damage costs only what hangs on the damaged spot. A count of 4 in a name directory with 3
// entries loses nothing, while a count of 65535 loses all images but not the group. A cut inside
// image 3 takes the group too, whose bytes lie behind it.
const Damage kDamages[] = {
    // Headers: the file is refused.
    {"empty file", [](PeBuilt& b) { Truncate(b, 0); }, false, kAllImages, true},
    {"cut in the DOS header", [](PeBuilt& b) { Truncate(b, 0x30); }, false, kAllImages, true},
    {"cut in the COFF header", [](PeBuilt& b) { Truncate(b, b.peOffset + 10); }, false, kAllImages, true},
    {"cut in the optional header", [](PeBuilt& b) { Truncate(b, b.optionalHeader + 50); }, false, kAllImages, true},
    {"cut in the section table", [](PeBuilt& b) { Truncate(b, b.sectionTable + 20); }, false, kAllImages, true},
    {"no MZ", [](PeBuilt& b) { b.bytes[1] = 'X'; }, false, kAllImages, true},
    {"no PE signature", [](PeBuilt& b) { b.bytes[b.peOffset + 2] = 1; }, false, kAllImages, true},
    {"PE header offset past the end", [](PeBuilt& b) { Put32(b.bytes, 0x3C, uint32_t(b.bytes.size()) - 2); }, false,
     kAllImages, true},
    {"PE header offset 0xFFFFFFFF", [](PeBuilt& b) { Put32(b.bytes, 0x3C, 0xFFFFFFFF); }, false, kAllImages, true},
    {"optional header magic of neither form", [](PeBuilt& b) { Put16(b.bytes, b.optionalHeader, 0x107); }, false,
     kAllImages, true},
    {"optional header larger than the file", [](PeBuilt& b) { Put16(b.bytes, b.peOffset + 4 + 16, 0xFFFF); }, false,
     kAllImages, true},
    {"65535 sections", [](PeBuilt& b) { Put16(b.bytes, b.peOffset + 4 + 2, 0xFFFF); }, false, kAllImages, true},

    // The tree cannot be found: the file opens without resources.
    {"no room for the resource directory", [](PeBuilt& b) { Put32(b.bytes, b.directoryCount, 2); }, true, kAllImages,
     true},
    {"resource directory outside every section", [](PeBuilt& b) { Put32(b.bytes, b.resourceDirectory, 0x7FFF0000); },
     true, kAllImages, true},
    {"resource section's raw data past the end",
     [](PeBuilt& b) { Put32(b.bytes, b.resourceSectionHeader + 20, 0xFFFFFE00); }, true, kAllImages, true},
    {"no sections", [](PeBuilt& b) { Put16(b.bytes, b.peOffset + 4 + 2, 0); }, true, kAllImages, true},
    {"cut in the root directory", [](PeBuilt& b) { Truncate(b, b.tree + 10); }, true, kAllImages, true},

    // Parts of the tree damaged: what can be read still is.
    {"section raw size 0xFFFFFFFF, cut to the file",
     [](PeBuilt& b) { Put32(b.bytes, b.resourceSectionHeader + 16, 0xFFFFFFFF); }, true, kNoImages, false},
    {"cut in the last image", [](PeBuilt& b) { Truncate(b, b.placements[2].bytes + 5); }, true, kImage3, true},
    {"root directory counting 65535 + 65535 entries",
     [](PeBuilt& b) {
         // Offsets 12 and 14 of a directory hold the counts of its named and its numeric entries.
         // Together they now claim 131,070 entries of 8 bytes, or 1,048,560 bytes, and the sum no
         // longer fits in 16 bits.
         Put16(b.bytes, b.tree + 12, 0xFFFF);
         Put16(b.bytes, b.tree + 14, 0xFFFF);
     },
     true, kAllImages, true},
    {"name directory counting 65535 entries",
     [](PeBuilt& b) { Put16(b.bytes, b.placements[0].typeDirectory + 14, 0xFFFF); }, true, kAllImages, false},
    {"language directory counting 65535 entries",
     [](PeBuilt& b) { Put16(b.bytes, b.placements[0].nameDirectory + 14, 0xFFFF); }, true, kImage1, false},
    {"name directory counting one entry more than it has",
     [](PeBuilt& b) { Put16(b.bytes, b.placements[0].typeDirectory + 14, 4); }, true, kNoImages, false},
    {"type directory is the root", [](PeBuilt& b) { Put32(b.bytes, b.placements[0].typeEntry + 4, 0x80000000u); }, true,
     kAllImages, false},
    {"name's directory is its type's",
     [](PeBuilt& b) {
         // The high bit marks the target as a directory, and the other bits are its offset from
         // the start of the tree. The entry now leads back to the directory it stands in, so a
         // reader that followed directories without a fixed depth would go round in circles.
         Put32(b.bytes, b.placements[0].nameEntry + 4, 0x80000000u | uint32_t(b.placements[0].typeDirectory - b.tree));
     },
     true, kImage1, false},
    {"name's directory is the root", [](PeBuilt& b) { Put32(b.bytes, b.placements[1].nameEntry + 4, 0x80000000u); },
     true, kImage2, false},
    {"subdirectory past the tree", [](PeBuilt& b) { Put32(b.bytes, b.placements[1].nameEntry + 4, 0xFFFFFFFF); }, true,
     kImage2, false},
    {"language entry pointing at a directory",
     [](PeBuilt& b) { Put32(b.bytes, b.placements[0].languageEntry + 4, 0x80000000u); }, true, kImage1, false},
    {"data entry past the tree", [](PeBuilt& b) { Put32(b.bytes, b.placements[0].languageEntry + 4, 0x7FFFFFF0); },
     true, kImage1, false},
    {"name past the tree", [](PeBuilt& b) { Put32(b.bytes, b.placements[3].nameEntry, 0xFFFFFFFF); }, true, kNoImages,
     true},
    {"name longer than the tree", [](PeBuilt& b) { Put16(b.bytes, b.placements[3].nameString, 0xFFFF); }, true,
     kNoImages, true},
    {"data RVA outside every section", [](PeBuilt& b) { Put32(b.bytes, b.placements[0].dataEntry, 0x7FFFFFF0); }, true,
     kImage1, false},
    {"data RVA in the headers", [](PeBuilt& b) { Put32(b.bytes, b.placements[0].dataEntry, 0x10); }, true, kImage1,
     false},
    {"data running past the section", [](PeBuilt& b) { Put32(b.bytes, b.placements[2].dataEntry + 4, 0x10000); }, true,
     kImage3, false},
    {"data size 0xFFFFFFFF", [](PeBuilt& b) { Put32(b.bytes, b.placements[1].dataEntry + 4, 0xFFFFFFFF); }, true,
     kImage2, false},
    {"data RVA 0xFFFFFFFF", [](PeBuilt& b) { Put32(b.bytes, b.placements[1].dataEntry, 0xFFFFFFFF); }, true, kImage2,
     false},
};

TEST_F(PeFileTest, DamagedFilesAreRefusedOrLoseWhatCannotBeRead)
{
    const std::vector<PeResource> resources = DamageSample();
    for (bool pe32Plus : {false, true}) {
        PeOptions options;
        options.pe32Plus = pe32Plus;
        for (const Damage& damage : kDamages) {
            SCOPED_TRACE(std::string(damage.what) + (pe32Plus ? " (PE32+)" : " (PE32)"));
            // Built anew for each damage, since apply changes the bytes and damages must not add
            // up.
            PeBuilt built = BuildPe(resources, options);
            damage.apply(built);
            std::unique_ptr<PeFile> pe = Open(built.bytes);
            ASSERT_EQ(pe != nullptr, damage.opens);
            // Reached with null only when the refusal was expected; there is nothing to read from
            // then.
            if (pe == nullptr) continue;
            for (uint16_t id : {1, 2, 3}) {
                Bytes data;
                const bool read = pe->ReadResource(3, ResourceKey::FromId(id), data);
                // Checks both directions: a listed image must fail, and one that is not listed
                // must still be readable.
                EXPECT_EQ(read, damage.missingImages.count(id) == 0) << "image " << id;
                if (read) {
                    // A successful read must deliver the undamaged bytes, not a shortened or
                    // shifted part. Image ids start at 1 and the list at 0, hence id - 1.
                    EXPECT_EQ(data, resources[id - 1].bytes) << "image " << id;
                }
            }
            Bytes group;
            EXPECT_EQ(pe->ReadResource(14, ResourceKey::FromText(L"APP"), group), !damage.groupMissing);
        }
    }
}

// --- an independent reader ----------------------------------------------------------------------

const char kResourceTool[] = "/usr/bin/wrestool";

// Collects the standard output only and ignores the exit status. A command that fails or cannot
// start gives an empty or short text, which the caller's comparison then reports.
std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// The icon file a resource tool makes of a group: the group's header, its entries with the
// image's offset in the file in place of the id, then the images.
Bytes IconFileOf(const PeFile& pe, const ResourceKey& group)
{
    const Bytes header = Read(pe, 14, group);
    // The count is stored low byte first at offset 4: the bytes 3, 0 mean three entries.
    const size_t count = header[4] | (header[5] << 8);
    Bytes file(header.begin(), header.begin() + 6);
    Bytes images;
    for (size_t i = 0; i < count; ++i) {
        // A group's entry has 14 bytes, of which the last two are the image's id. The first 12 are
        // the same in an icon file.
        const unsigned char* entry = header.data() + 6 + 14 * i;
        const Bytes image = Read(pe, 3, ResourceKey::FromId(uint16_t(entry[12] | (entry[13] << 8))));
        file.insert(file.end(), entry, entry + 12);
        // An icon file's entry has 16 bytes, as its offset takes 4 bytes where the id took 2. With
        // three images the first one starts at 6 + 16 * 3 = 54, and each later one follows the
        // images gathered so far.
        const size_t offset = 6 + 16 * count + images.size();
        for (int b = 0; b < 4; ++b) file.push_back(uint8_t(offset >> (8 * b)));
        // Gathered apart because all entries have to come before the first image.
        images.insert(images.end(), image.begin(), image.end());
    }
    file.insert(file.end(), images.begin(), images.end());
    return file;
}

TEST_F(PeFileTest, AgreesWithAnIndependentResourceTool)
{
    // A machine without the tool skips this test; the other tests do not need it.
    if (access(kResourceTool, X_OK) != 0) GTEST_SKIP() << kResourceTool << " is not installed";
    std::vector<PeResource> resources;
    // The image ids 1, 2, 5 and 6 have a gap, and one group has a name and the other an id. A
    // reader that took an image's position for its id would be caught by image 5.
    AddIconGroup(resources, PeKey::Name(u"MAINICON"),
                 {{1, 16, 16, 0, 1, 32, IconImageBytes(16, 16, 1)},
                  {2, 32, 32, 0, 1, 32, IconImageBytes(32, 32, 2)},
                  {5, 48, 48, 0, 1, 32, IconImageBytes(48, 48, 3)}});
    AddIconGroup(resources, PeKey::Id(20), {{6, 24, 24, 0, 1, 32, IconImageBytes(24, 24, 4)}});
    for (bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
        PeOptions options;
        options.pe32Plus = pe32Plus;
        options.paddingSize = 3000;
        // Written here instead of through Open, because the tool needs the path on its command
        // line.
        const std::string path = Write(BuildPe(resources, options).bytes);
        std::unique_ptr<PeFile> pe = PeFile::Open(FromUtf8(path.data(), path.size()).c_str());
        ASSERT_NE(pe, nullptr);

        // The listing: one line per resource, "--type=3 --name=1 --language=1033 [... size=N]".
        std::ostringstream ours;
        for (uint16_t type : {3, 14}) {
            for (const ResourceKey& name : pe->ResourceNames(type)) {
                const std::string text = ToUtf8(name.Text().c_str());
                // The tool prints ids bare and names in single quotes, so "#1" becomes 1 and
                // MAINICON becomes 'MAINICON'.
                ours << "--type=" << type << " --name=" << (name.isId ? text.substr(1) : "'" + text + "'")
                     << " size=" << Read(*pe, type, name).size() << "\n";
            }
        }
        // sed cuts the language and the details in brackets down to the size, leaving "--type=3
        // --name=1 size=N". The texts are then compared whole, so the order of the resources
        // counts too.
        std::string theirs = Output(std::string(kResourceTool) + " -l '" + path +
                                    "' | sed 's/ --language=[0-9]* \\[.* size=\\([0-9]*\\)\\]$/ size=\\1/'");
        EXPECT_EQ(ours.str(), theirs);

        for (const ResourceKey& name : pe->ResourceNames(3)) {
            const std::string id = std::to_string(name.id);
            const std::string out = m_folder + "/image" + id;
            // --raw asks for the bytes as stored. The result is the file written by -o, so what
            // Output returns is not used.
            Output(std::string(kResourceTool) + " -x --raw -t3 -n " + id + " -o '" + out + "' '" + path + "'");
            EXPECT_EQ(ReadAll(out), Read(*pe, 3, name)) << "image " << id;
        }
        for (const ResourceKey& name : pe->ResourceNames(14)) {
            const std::string text = name.isId ? std::to_string(name.id) : ToUtf8(name.name.c_str());
            const std::string out = m_folder + "/group.ico";
            Output(std::string(kResourceTool) + " -x -t14 -n " + text + " -o '" + out + "' '" + path + "'");
            // The tool writes some bytes of the program file after the icon file.
            const Bytes expected = IconFileOf(*pe, name);
            Bytes extracted = ReadAll(out);
            // Only cuts, never pads: when the tool wrote fewer bytes than expected, the length
            // stays short and the comparison fails.
            extracted.resize(std::min(extracted.size(), expected.size()));
            EXPECT_EQ(extracted, expected) << "group " << text;
            // The next group uses the same file name. Without this an extraction that failed would
            // be compared with the icon of the group before.
            std::remove(out.c_str());
        }
    }
}

}  // namespace
}  // namespace partfam::icons
