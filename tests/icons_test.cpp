// Icon files: reading (every form and every failure), writing, icon handles, conversions to and
// from bitmap files and the clipboard. The icon files in data/icons were made with icotool from
// pictures whose formulas the tests know (data/icons/README); icotool also reads back what we
// write.
#include <partfam/icons.h>

#include "support/pe_builder.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace partfam;

namespace {

// A file that cannot be opened gives an empty string, not an error. Tests that rely on the
// contents therefore check the size or compare with known bytes.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Binary mode keeps the bytes as given, and an existing file is replaced completely.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::wstring Wide(const std::string& s) { return FromUtf8(s.data(), s.size()); }

// Reads a little-endian number, as icon, bitmap and program files store them. Each char goes
// through uint8_t first, because a signed char such as 0xF0 would otherwise spread its sign bit
// over the upper bytes. The four bytes must lie inside the string.
uint32_t Get32(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16 |
           uint32_t(uint8_t(bytes[at + 3])) << 24;
}
void Put16(std::string& bytes, size_t at, uint32_t v)
{
    bytes[at] = char(v & 0xFF);
    bytes[at + 1] = char((v >> 8) & 0xFF);
}
// The low half goes first and the high half two bytes later. Put16 masks off what does not fit, so
// 0xFFFFFFF0 becomes F0 FF FF FF.
void Put32(std::string& bytes, size_t at, uint32_t v)
{
    Put16(bytes, at, v);
    Put16(bytes, at + 2, v >> 16);
}

struct Message {
    std::wstring caption;
    std::wstring text;
};

// Copies each caption and text into strings, in the order shown, so that tests can examine them
// after the call that showed them has returned.
class MessageLog : public IMessageSink {
public:
    void ShowMessage(const wchar_t* caption, const wchar_t* text) override { messages.push_back({caption, text}); }
    std::vector<Message> messages;
};

// Stands in for the system clipboard, so tests neither need a desktop nor disturb one. The
// separate flag tells "nothing was ever put here" from an empty bitmap.
class InMemoryClipboard : public IClipboard {
public:
    bool SetBitmap(const std::vector<uint8_t>& dib) override
    {
        bitmap = dib;
        has = true;
        return true;
    }
    bool GetBitmap(std::vector<uint8_t>& dib) override
    {
        // Leaves the caller's buffer untouched when there is nothing to give.
        if (!has) return false;
        dib = bitmap;
        return true;
    }
    bool HasBitmap() override { return has; }
    std::vector<uint8_t> bitmap;
    bool has = false;
};

// Resources from the read functions must go back through FreeIconResource. Images that a test
// fills through DIBToIconImage are different: they are structs on the stack whose ImageData alone
// is released with std::free.
struct ResourceDeleter {
    void operator()(ICONRESOURCE* icon) const { FreeIconResource(icon); }
};
using Resource = std::unique_ptr<ICONRESOURCE, ResourceDeleter>;

// Icon handles have a lifetime of their own, separate from the resource they were made from, and
// are released with DestroyIcon.
struct IconDeleter {
    void operator()(IconHandle* icon) const { DestroyIcon(icon); }
};
using Icon = std::unique_ptr<IconHandle, IconDeleter>;

// A scratch folder, the message log and a clipboard of our own, for every test.
class IconsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string. Each test gets a new folder name.
        std::string pattern = ::testing::TempDir() + "partfam-icons-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // The slash at the end lets Scratch() simply append a file name.
        folder = pattern + "/";
        // The sink and the clipboard are set for the whole process and point into this fixture, so
        // TearDown has to take them back before the fixture is destroyed.
        SetMessageSink(&log);
        SetClipboard(&clipboard);
    }
    void TearDown() override
    {
        SetMessageSink(nullptr);
        SetClipboard(nullptr);
        std::system(("rm -rf '" + folder + "'").c_str());
    }
    std::string Scratch(const std::string& name) const { return folder + name; }
    // The packed bitmap of an image's colour part, as the clipboard gets it.
    std::vector<uint8_t> ColourPart(ICONIMAGE& image)
    {
        // Takes the detour over the clipboard because that call cuts out the part wanted. EXPECT
        // is used since GoogleTest's ASSERT macros work only in functions returning void. The call
        // also replaces whatever the test had on the clipboard.
        EXPECT_EQ(icons.IconImageToClipBoard(&image), 1);
        return clipboard.bitmap;
    }
    // The texts shown so far, then forgotten.
    std::vector<std::wstring> TakeMessages()
    {
        // Emptying the log makes the next check see only messages shown after this call. Captions
        // are dropped, so a test that needs them reads the log first.
        std::vector<std::wstring> texts;
        for (const Message& m : log.messages) texts.push_back(m.text);
        log.messages.clear();
        return texts;
    }

    CIcons icons;
    MessageLog log;
    InMemoryClipboard clipboard;
    std::string folder;
};

// The pictures of data/icons/make_pictures.py, as RGBA.
void Quad(unsigned w, unsigned h, unsigned x, unsigned y, unsigned char* out)
{
    static const unsigned char colors[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    // Only alpha is written for the transparent corner, so the colours stay as the caller set
    // them. ExpectPicture starts from zeros.
    if (x < 2 && y < 2) {
        out[3] = 0;
        return;
    }
    // The right half adds 1 and the lower half adds 2 to the index. In a 32x32 picture, pixel
    // (20,3) has index 1 and is green, and (20,20) has index 3 and is white.
    const unsigned char* c = colors[(x >= w / 2 ? 1 : 0) + (y >= h / 2 ? 2 : 0)];
    out[0] = c[0], out[1] = c[1], out[2] = c[2], out[3] = 255;
}
void Gradient(unsigned w, unsigned h, unsigned x, unsigned y, unsigned char* out)
{
    // The last column gets exactly 255, and column 24 of 48 gets 24 * 255 / 47 = 130. The
    // divisions need a width and height of at least 2.
    out[0] = (unsigned char)(x * 255 / (w - 1));
    out[1] = (unsigned char)(y * 255 / (h - 1));
    out[2] = 128;
    // Every fifth diagonal is half transparent, so a decoder that knows only opaque and
    // transparent fails on this picture.
    out[3] = (x + y) % 5 ? 255 : 128;
}
void Checker(unsigned, unsigned, unsigned x, unsigned y, unsigned char* out)
{
    // Squares of 4x4 pixels: (0,0) is white, (4,0) is black and (4,4) is white again.
    unsigned char v = (x / 4 + y / 4) % 2 ? 0 : 255;
    out[0] = out[1] = out[2] = v;
    out[3] = 255;
}

// Every pixel of the icon equals the picture (colour only where the pixel is not transparent).
void ExpectPicture(HICON icon, unsigned width, unsigned height, void (*picture)(unsigned, unsigned, unsigned, unsigned, unsigned char*))
{
    unsigned w = 0, h = 0;
    const unsigned char* rgba = nullptr;
    // A failed ASSERT leaves only this helper, and the calling test goes on. The pixels are
    // borrowed from the icon and are not freed here.
    ASSERT_TRUE(GetIconPixels(icon, w, h, rgba));
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    int wrong = 0;
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            unsigned char want[4] = {0, 0, 0, 0};
            picture(w, h, x, y, want);
            // Pixels are four bytes each, in rows from the top without padding. Pixel (1,2) of a
            // 16 wide icon starts at (2 * 16 + 1) * 4 = 132.
            const unsigned char* got = rgba + (size_t(y) * w + x) * 4;
            bool same = got[3] == want[3] && (want[3] == 0 || (got[0] == want[0] && got[1] == want[1] && got[2] == want[2]));
            // Counts every wrong pixel but reports only the first three, so a completely wrong
            // 256x256 picture does not flood the output.
            if (!same && ++wrong <= 3) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(got[0]) << " " << int(got[1]) << " "
                              << int(got[2]) << " " << int(got[3]);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

bool HaveIcotool() { return access("/usr/bin/icotool", X_OK) == 0; }

// Error output is merged into the listing, so a complaint by icotool makes the comparison fail and
// appears in its message. If the command cannot be started, the result is empty.
std::string IcotoolList(const std::string& path)
{
    std::string out;
    FILE* p = popen(("/usr/bin/icotool -l '" + path + "' 2>&1").c_str(), "r");
    if (p == nullptr) return out;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    return out;
}

// The palette size is 2 to the power of the bit depth for 4 and 8 bits, and 0 for 32 bits, where
// pixels hold their colour directly.
const char kMixedListing[] =
    "--icon --index=1 --width=16 --height=16 --bit-depth=4 --palette-size=16\n"
    "--icon --index=2 --width=32 --height=32 --bit-depth=8 --palette-size=256\n"
    "--icon --index=3 --width=48 --height=48 --bit-depth=32 --palette-size=0\n"
    "--icon --index=4 --width=256 --height=256 --bit-depth=32 --palette-size=0\n";

// --- reading ---------------------------------------------------------------------------------

TEST_F(IconsTest, ReadsEveryImageOfAnIconFileAndDecodesThem)
{
    // The read stores one handle per image here, so the array needs at least as many places as the
    // file has images.
    std::vector<HICON> handles(4, nullptr);
    // Preset to a failure, so the later check proves that a successful read sets the code too.
    Error_ReadIconFromICOFile error = IcoOpenFailed;
    Resource icon(icons.ReadIconFromICOFile(L"icons/mixed.ico", handles.data(), error));
    ASSERT_TRUE(icon);
    EXPECT_EQ(error, IcoReadOk);
    EXPECT_STREQ(icon->IconFileName, L"icons/mixed.ico");
    EXPECT_STREQ(icon->ModuleFileName, L"");
    EXPECT_EQ(icon->IsChanged, 0);
    ASSERT_EQ(icon->ImageCount, 4u);
    struct Expected {
        uint32_t width, height, bits;
        bool png;
        void (*picture)(unsigned, unsigned, unsigned, unsigned, unsigned char*);
    };
    // In the order of the file's directory. Only the largest image is stored as PNG, and it has to
    // decode to the same picture as the bitmap forms.
    const Expected expected[] = {
        {16, 16, 4, false, Quad}, {32, 32, 8, false, Quad}, {48, 48, 32, false, Gradient}, {256, 256, 32, true, Quad}};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const ICONIMAGE& image = icon->Images[i];
        EXPECT_EQ(image.ImageWidth, expected[i].width);
        EXPECT_EQ(image.ImageHeight, expected[i].height);
        EXPECT_EQ(image.BitsPerPixel, expected[i].bits);
        EXPECT_EQ(IsPngIconImage(&image), expected[i].png);
        if (expected[i].png) {
            // A PNG image has no bitmap header and no rows to point at, so code that uses these
            // pointers has to ask IsPngIconImage first.
            EXPECT_EQ(image.InfoHeader, nullptr);
            EXPECT_EQ(image.ColorRows, nullptr);
        } else {
            // The pointers of a bitmap image lead into its one block of data, so they become
            // invalid together with ImageData.
            EXPECT_EQ(static_cast<void*>(image.InfoHeader), static_cast<void*>(image.ImageData));
            // An icon's bitmap header counts the colour rows and the mask rows together, so a 16
            // pixel high image says 32.
            EXPECT_EQ(image.InfoHeader->biHeight, int32_t(expected[i].height * 2));
            uint32_t rowBytes = uint32_t(CDib::RowBytes(image.ImageWidth, 1, image.BitsPerPixel));
            // The mask starts right after the colour rows. The 16x16 image with 4 bits has 8 bytes
            // per row, which puts its mask 128 bytes after ColorRows.
            EXPECT_EQ(image.MaskRows, image.ColorRows + rowBytes * image.ImageHeight);
            // The mask must end exactly where the data ends, which shows that nothing is left over
            // and nothing is missing.
            EXPECT_EQ(image.ImageData + image.ImageDataSize,
                      image.MaskRows + CDib::MaskRowBytes(image.ImageWidth) * image.ImageHeight);
        }
        ExpectPicture(handles[i], expected[i].width, expected[i].height, expected[i].picture);
        // The handles belong to the caller, and freeing the resource does not release them.
        DestroyIcon(handles[i]);
    }
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(IconsTest, DecodesOneBitAndTwentyFourBitImages)
{
    // These two files cover the depths that mixed.ico lacks: a two-colour image and one with 24
    // bits, which has no alpha of its own and takes its transparent corner from the mask.
    for (auto [path, size, picture] : {std::make_tuple(L"icons/bw.ico", 16u, Checker), std::make_tuple(L"icons/plain24.ico", 32u, Quad)}) {
        SCOPED_TRACE(ToUtf8(path));
        Resource icon(icons.ReadIconFromICOFile(path));
        ASSERT_TRUE(icon);
        ASSERT_EQ(icon->ImageCount, 1u);
        Icon handle(icons.MakeIconFromResource(&icon->Images[0]));
        ExpectPicture(handle.get(), size, size, picture);
    }
    // A null image and an image without data both give null, so callers need not check first.
    EXPECT_EQ(icons.MakeIconFromResource(nullptr), nullptr);
    ICONIMAGE empty{};
    EXPECT_EQ(icons.MakeIconFromResource(&empty), nullptr);
}

// Damaged copies of mixed.ico: each fails at its step, with its code and its message, and gives
// no resource.
TEST_F(IconsTest, RefusesDamagedIconFilesAtTheRightStep)
{
    const std::string good = ReadBytes("icons/mixed.ico");
    // The patches below write as far as byte 69, so the sample has to be long enough for them.
    ASSERT_GT(good.size(), 100u);
    // The file header takes 6 bytes and each directory entry 16, with the data offset at byte 12
    // of an entry. For the fourth image that is byte 6 + 48 + 12 = 66.
    const uint32_t lastOffset = Get32(good, 6 + 3 * 16 + 12);
    struct Case {
        const char* name;
        std::string bytes;
        Error_ReadIconFromICOFile code;
        const wchar_t* message;  // of the form without codes
    };
    // Every case damages its own copy, so the cases do not affect each other.
    auto patched = [&](void (*patch)(std::string&, uint32_t)) {
        std::string b = good;
        patch(b, lastOffset);
        return b;
    };
    const wchar_t* header = L"Error when reading header of an icon file!";
    const wchar_t* content = L"Error when reading content of an icon!";
    // The cases follow the order of reading: header, directory, image data. "directory cut" keeps
    // 59 bytes, which is the header, three entries and 5 bytes of the fourth. "last image cut"
    // lacks a single byte. The two cases with huge numbers must be refused by the check against
    // the file's size, without trusting the field.
    const Case cases[] = {
        {"cursor", patched([](std::string& b, uint32_t) { Put16(b, 2, 2); }), IcoHeaderReadFailed, header},
        {"reserved word", patched([](std::string& b, uint32_t) { Put16(b, 0, 1); }), IcoHeaderReadFailed, header},
        {"four bytes", good.substr(0, 4), IcoHeaderReadFailed, header},
        {"empty", std::string(), IcoHeaderReadFailed, header},
        {"directory cut", good.substr(0, 6 + 16 * 3 + 5), IcoDirectoryReadFailed, L"Error when reading an icon file!"},
        {"65535 images promised", patched([](std::string& b, uint32_t) { Put16(b, 4, 0xFFFF); }), IcoDirectoryReadFailed,
         L"Error when reading an icon file!"},
        {"last image cut", good.substr(0, good.size() - 1), IcoImageReadFailed, content},
        {"offset past the end", patched([](std::string& b, uint32_t) { Put32(b, 6 + 3 * 16 + 12, 0xFFFFFFF0u); }),
         IcoImageReadFailed, content},
        {"size of 4 GB", patched([](std::string& b, uint32_t) { Put32(b, 6 + 3 * 16 + 8, 0xFFFFFFFFu); }),
         IcoImageReadFailed, content},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Scratch("damaged.ico");
        WriteBytes(path, c.bytes);
        std::wstring wide = Wide(path);

        // The count in the header has 16 bits, so this array has room for every number of images a
        // damaged file can promise.
        std::vector<HICON> handles(0x10000, nullptr);
        // Preset to success, so a code that was never set would be noticed.
        Error_ReadIconFromICOFile error = IcoReadOk;
        EXPECT_EQ(icons.ReadIconFromICOFile(wide.c_str(), handles.data(), error), nullptr);
        EXPECT_EQ(error, c.code);
        // The form with an error code leaves the reporting to its caller and shows nothing.
        EXPECT_TRUE(TakeMessages().empty());
        for (HICON h : handles) DestroyIcon(h);  // those of the images read before the failure

        // The form without a code tells the user instead, with exactly one message whose caption
        // is the path.
        EXPECT_EQ(icons.ReadIconFromICOFile(wide.c_str()), nullptr);
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].caption, wide);
        EXPECT_EQ(TakeMessages()[0], c.message);
    }
}

TEST_F(IconsTest, RefusesAMissingFileAndAPathTooLongForTheRecord)
{
    std::wstring missing = Wide(Scratch("none.ico"));
    std::string longName = Scratch(std::string(300, 'a') + ".ico");
    WriteBytes(longName, ReadBytes("icons/bw.ico"));
    std::wstring tooLong = Wide(longName);
    for (const std::wstring& path : {missing, tooLong}) {
        HICON handle = nullptr;
        Error_ReadIconFromICOFile error = IcoReadOk;
        EXPECT_EQ(icons.ReadIconFromICOFile(path.c_str(), &handle, error), nullptr);
        EXPECT_EQ(error, IcoOpenFailed);
        EXPECT_EQ(icons.ReadIconFromICOFile(path.c_str(), &handle), nullptr);
        // Exactly one message after two calls: the first form returned its code silently, and only
        // the second one showed a text.
        EXPECT_EQ(TakeMessages(), std::vector<std::wstring>{L"Error when opening an icon file!"});
    }
}

TEST_F(IconsTest, AnIconFileWithoutImagesReadsAsAnEmptyIcon)
{
    std::string path = Scratch("none.ico");
    // The length has to be given, because the literal begins with a zero byte and would otherwise
    // end there. The six bytes are a valid header for an icon file that lists 0 images, which is
    // not an error.
    WriteBytes(path, std::string("\0\0\1\0\0\0", 6));
    Resource icon(icons.ReadIconFromICOFile(Wide(path).c_str()));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->ImageCount, 0u);
}

// --- writing ---------------------------------------------------------------------------------

TEST_F(IconsTest, WritingWhatWasReadGivesTheSameFileBackThatIcotoolLists)
{
    for (const char* name : {"mixed.ico", "bw.ico", "plain24.ico"}) {
        SCOPED_TRACE(name);
        std::string source = std::string("icons/") + name;
        Resource icon(icons.ReadIconFromICOFile(Wide(source).c_str()));
        ASSERT_TRUE(icon);
        std::string out = Scratch(name);
        ASSERT_EQ(icons.WriteIconToICOFile(icon.get(), Wide(out).c_str()), 1);
        // Equality byte for byte means that the directory, the order of the images and their data
        // all survive reading and writing.
        EXPECT_EQ(ReadBytes(out), ReadBytes(source));
    }
    // The skip comes after the byte comparisons, so those are made even where icotool is missing.
    if (!HaveIcotool()) GTEST_SKIP() << "icotool is not installed";
    EXPECT_EQ(IcotoolList(Scratch("mixed.ico")), kMixedListing);
}

TEST_F(IconsTest, DirectoryEntriesComeFromTheImages)
{
    Resource mixed(icons.ReadIconFromICOFile(L"icons/mixed.ico"));
    Resource bw(icons.ReadIconFromICOFile(L"icons/bw.ico"));
    Resource plain(icons.ReadIconFromICOFile(L"icons/plain24.ico"));
    ASSERT_TRUE(mixed && bw && plain);
    // The list borrows images from three resources, which must stay alive until the file is
    // written and compared. It mixes depths and puts a PNG image last.
    std::vector<ICONIMAGE*> images = {&plain->Images[0], &mixed->Images[0], &bw->Images[0], &mixed->Images[3]};
    std::string out = Scratch("list.ico");
    ASSERT_EQ(icons.WriteIconToICOFile(images, Wide(out).c_str()), 1);
    std::string bytes = ReadBytes(out);

    // The first image follows the header and the four entries: 6 + 64 = 70.
    EXPECT_EQ(icons.CalculateImageOffset(images, 0), 6u + 4 * 16);
    struct Entry {
        unsigned width, colors, planes, bits;
    };
    // Width is a single byte, so 256 is stored as 0. The colour count is 16 for 4 bits and 2 for 1
    // bit, and 0 for the images without a palette.
    const Entry expected[] = {{32, 0, 1, 24}, {16, 16, 1, 4}, {16, 2, 1, 1}, {0, 0, 1, 32}};
    for (unsigned i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const size_t e = 6 + 16 * i;
        EXPECT_EQ(uint8_t(bytes[e]), expected[i].width);
        // Checked against the width, which works because all four images are square.
        EXPECT_EQ(uint8_t(bytes[e + 1]), expected[i].width);
        EXPECT_EQ(uint8_t(bytes[e + 2]), expected[i].colors);
        EXPECT_EQ(uint8_t(bytes[e + 3]), 0);
        EXPECT_EQ(uint8_t(bytes[e + 4]) | uint8_t(bytes[e + 5]) << 8, expected[i].planes);
        EXPECT_EQ(uint8_t(bytes[e + 6]) | uint8_t(bytes[e + 7]) << 8, expected[i].bits);
        EXPECT_EQ(Get32(bytes, e + 8), images[i]->ImageDataSize);
        uint32_t offset = Get32(bytes, e + 12);
        EXPECT_EQ(offset, icons.CalculateImageOffset(images, i));
        if (i > 0) {
            // The images lie one behind the other in list order, without gaps.
            EXPECT_EQ(offset, icons.CalculateImageOffset(images, i - 1) + images[i - 1]->ImageDataSize);
        }
        // The list form writes a bitmap header's image-size field as 0 and leaves the image alone.
        if (!IsPngIconImage(images[i])) {
            // The image-size field is the 4 bytes at offset 20 of a bitmap header. A PNG image has
            // no such header and is left out.
            EXPECT_EQ(Get32(bytes, offset + 20), 0u);
        }
    }
    // An index equal to the number of images gives the position after the last one, which is the
    // size of the whole file.
    EXPECT_EQ(bytes.size(), icons.CalculateImageOffset(images, 4));
    // The last image reaches to the end of the file, so everything from its offset on has to equal
    // the PNG data in memory.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(mixed->Images[3].ImageData), mixed->Images[3].ImageDataSize),
              bytes.substr(Get32(bytes, 6 + 3 * 16 + 12)));
    if (HaveIcotool()) {
        EXPECT_EQ(IcotoolList(out), "--icon --index=1 --width=32 --height=32 --bit-depth=24 --palette-size=0\n"
                                    "--icon --index=2 --width=16 --height=16 --bit-depth=4 --palette-size=16\n"
                                    "--icon --index=3 --width=16 --height=16 --bit-depth=1 --palette-size=2\n"
                                    "--icon --index=4 --width=256 --height=256 --bit-depth=32 --palette-size=0\n");
    }
}

TEST_F(IconsTest, AFailedWriteLeavesTheOldFileAndSaysWhy)
{
    Resource icon(icons.ReadIconFromICOFile(L"icons/bw.ico"));
    ASSERT_TRUE(icon);
    std::string out = Scratch("kept.ico");
    WriteBytes(out, "old");
    ICONIMAGE broken{};
    broken.ImageDataSize = 10;  // and no data
    std::vector<ICONIMAGE*> images = {&icon->Images[0], &broken};
    // The first image is valid and the second cannot be written. The old contents are still there
    // afterwards, so a write that fails halfway does not replace the file. This form reports only
    // through its result.
    EXPECT_EQ(icons.WriteIconToICOFile(images, Wide(out).c_str()), 0);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(ReadBytes(out), "old");

    std::wstring inMissingFolder = Wide(Scratch("no/such/folder.ico"));
    // The folder is not created on demand. The form that takes a resource also shows a message,
    // unlike the list form above.
    EXPECT_EQ(icons.WriteIconToICOFile(icon.get(), inMissingFolder.c_str()), 0);
    EXPECT_EQ(TakeMessages(), std::vector<std::wstring>{L"Error when creating a file!"});
}

// --- program files ---------------------------------------------------------------------------

namespace build = partfam::testing;
using build::PeIconImage;
using build::PeKey;
using build::PeResource;

// The images of an icon file as an icon group's images, numbered from firstId, taken from the
// file's directory as they stand.
std::vector<PeIconImage> GroupImagesOf(const std::string& path, uint16_t firstId)
{
    const std::string file = ReadBytes(path);
    std::vector<PeIconImage> images;
    // The number of images is the little-endian 16-bit field at byte 4 of the file header.
    const unsigned count = uint8_t(file[4]) | uint8_t(file[5]) << 8;
    for (unsigned i = 0; i < count; ++i) {
        const size_t e = 6 + 16 * i;
        PeIconImage image;
        // The ids run on from firstId, so groups in one program need ranges that do not overlap:
        // mixed.ico from 1 uses 1 to 4, and bw.ico from 5 uses 5.
        image.id = uint16_t(firstId + i);
        image.width = uint8_t(file[e]);
        image.height = uint8_t(file[e + 1]);
        image.colors = uint8_t(file[e + 2]);
        image.planes = uint16_t(uint8_t(file[e + 4]) | uint8_t(file[e + 5]) << 8);
        image.bitCount = uint16_t(uint8_t(file[e + 6]) | uint8_t(file[e + 7]) << 8);
        // Within an entry, the size stands at byte 8 and the offset at byte 12.
        const std::string bytes = file.substr(Get32(file, e + 12), Get32(file, e + 8));
        image.bytes.assign(bytes.begin(), bytes.end());
        images.push_back(image);
    }
    return images;
}

// data/icons/groups.exe: the group MAINICON of bw.ico's image, then the group #1 of mixed.ico's
// four images (named entries come first, as the format orders them).
std::vector<unsigned char> GroupsProgram(const build::PeOptions& options = {})
{
    std::vector<PeResource> resources;
    build::AddIconGroup(resources, PeKey::Name(u"MAINICON"), GroupImagesOf("icons/bw.ico", 5));
    build::AddIconGroup(resources, PeKey::Id(1), GroupImagesOf("icons/mixed.ico", 1));
    return build::BuildPe(resources, options).bytes;
}

TEST_F(IconsTest, TheProgramFileOfTheToolTestsIsTheOneTheBuilderMakes)
{
    const std::vector<unsigned char> built = GroupsProgram();
    // Compares inside EXPECT_TRUE, so a mismatch does not print two whole program files. A change
    // to the builder or to one of the two icon files means that groups.exe has to be made again.
    EXPECT_TRUE(ReadBytes("icons/groups.exe") == std::string(built.begin(), built.end()));
}

TEST_F(IconsTest, ReadsTheIconGroupsOfAProgramFile)
{
    for (bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus);
        // PE32+ with 5 MB of code before the resources.
        build::PeOptions options;
        options.pe32Plus = pe32Plus;
        // 5 << 20 is 5242880 bytes. With that much in front, the resources lie far into the file,
        // and their positions in the file have to be worked out correctly to find them.
        options.paddingSize = pe32Plus ? 5u << 20 : 0;
        const std::string program = Scratch("groups.exe");
        ASSERT_TRUE(build::WriteFile(program, GroupsProgram(options)));
        const std::wstring wide = Wide(program);

        HINSTANCE module = LoadProgramFile(wide.c_str());
        ASSERT_NE(module, nullptr);
        CStringArray names;
        ASSERT_TRUE(GetIconGroupNames(module, names));
        ASSERT_EQ(names.GetSize(), 2);
        // A named group is listed by its name and a numbered one as # and its number. The reading
        // functions accept the same form.
        EXPECT_EQ(names[0], CString(L"MAINICON"));
        EXPECT_EQ(names[1], CString(L"#1"));
        // The image that fits a 32x32 icon best, of the four sizes.
        Icon best(icons.GetIconFromInstance(module, L"#1"));
        ExpectPicture(best.get(), 32, 32, Quad);
        // An unknown group and a null name both give null.
        EXPECT_EQ(icons.GetIconFromInstance(module, L"#2"), nullptr);
        EXPECT_EQ(icons.GetIconFromInstance(module, nullptr), nullptr);
        FreeProgramFile(module);

        Resource icon(icons.ReadIconFromEXEFile(wide.c_str(), L"#1"));
        ASSERT_TRUE(icon);
        // The path is recorded as the module here and the icon file name stays empty, the reverse
        // of reading an icon file.
        EXPECT_STREQ(icon->ModuleFileName, wide.c_str());
        EXPECT_STREQ(icon->IconFileName, L"");
        // Written as an icon file, the group is the icon file it was made from.
        const std::string out = Scratch("group.ico");
        ASSERT_EQ(icons.WriteIconToICOFile(icon.get(), Wide(out).c_str()), 1);
        // Offsets do not exist in an icon group, so the writer has to work them out. Equal bytes
        // show that it arrives at those of the source file.
        EXPECT_EQ(ReadBytes(out), ReadBytes("icons/mixed.ico"));

        // The group is stored as MAINICON, so finding it with this spelling shows that names
        // compare without regard to case.
        Resource named(icons.ReadIconFromEXEFile(wide.c_str(), L"MainIcon"));
        ASSERT_TRUE(named);
        ASSERT_EQ(named->ImageCount, 1u);
        Icon checker(icons.MakeIconFromResource(&named->Images[0]));
        ExpectPicture(checker.get(), 16, 16, Checker);
        EXPECT_TRUE(TakeMessages().empty());
    }
}

// A missing group or image, or a group shorter than its count, gives null and says nothing.
TEST_F(IconsTest, AGroupThatCannotBeReadGivesNothingAndSaysNothing)
{
    std::vector<PeIconImage> images = GroupImagesOf("icons/mixed.ico", 1);
    std::vector<PeResource> resources;
    build::AddIconGroup(resources, PeKey::Id(1), images);
    // The group still lists four images, but only three are left to load. The whole read has to
    // fail, not return an icon with a gap.
    resources.erase(resources.begin() + 2);  // image 3 of group 1
    std::vector<unsigned char> cut = build::IconGroupBytes(images);
    // An entry in a program's icon group takes 14 bytes, not 16, because a 2-byte id replaces the
    // 4-byte offset of an icon file. That leaves 6 + 28 = 34 bytes.
    cut.resize(6 + 14 * 2);  // promises four entries, holds two
    resources.push_back({PeKey::Id(14), PeKey::Id(2), 1033, cut});
    const std::string program = Scratch("broken.exe");
    ASSERT_TRUE(build::WriteFile(program, build::BuildPe(resources).bytes));
    const std::wstring wide = Wide(program);
    // In order: a group that lacks an image, a group that is cut short, a number that does not
    // exist, a name without #, which is not read as a number, and null.
    for (const wchar_t* name : {L"#1", L"#2", L"#3", L"1", static_cast<const wchar_t*>(nullptr)}) {
        EXPECT_EQ(icons.ReadIconFromEXEFile(wide.c_str(), name), nullptr);
    }
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(IconsTest, AFileThatIsNoProgramFileShowsBothMessages)
{
    Resource icon(icons.ReadIconFromEXEFile(L"icons/mixed.ico", L"#1"));
    EXPECT_FALSE(icon);
    // Two messages are needed before the first can be examined. The Chinese and the English text
    // come one after the other.
    ASSERT_EQ(log.messages.size(), 2u);
    EXPECT_EQ(log.messages[0].caption, L"icons/mixed.ico");
    EXPECT_EQ(TakeMessages(), (std::vector<std::wstring>{L"装入文件时出错 - 请选择一个WIN32的DLL或EXE文件!",
                                                         L"Error when loading a file - Please select a WIN32 DLL or EXE file!"}));
    // The lower-level calls answer with null for the same file, and a null module is accepted and
    // gives no icon.
    EXPECT_EQ(LoadProgramFile(L"icons/mixed.ico"), nullptr);
    EXPECT_EQ(icons.GetIconFromInstance(nullptr, L"#1"), nullptr);
}

// --- bitmaps and the clipboard ---------------------------------------------------------------

TEST_F(IconsTest, AnImageWrittenAsBitmapFileHoldsItsColourPart)
{
    Resource icon(icons.ReadIconFromICOFile(L"icons/mixed.ico"));
    ASSERT_TRUE(icon);
    // 32x32 at 4 bits: 54 + 16 colours + 32 rows of 16 bytes.
    ICONIMAGE image{};
    // Size and depth describe the wanted format and must be set before the conversion, which reads
    // them and fills in the rest.
    image.ImageWidth = 32;
    image.ImageHeight = 32;
    image.BitsPerPixel = 4;
    std::vector<uint8_t> bitmap = ColourPart(icon->Images[1]);
    // The source has 8 bits per pixel, so this step also reduces the colours to a table of 16. The
    // data it allocates belongs to the caller and is released with std::free below.
    ASSERT_EQ(icons.DIBToIconImage(&image, bitmap.data(), bitmap.size(), 0), 1);
    std::string out = Scratch("four.bmp");
    ASSERT_EQ(icons.IconImageToBMPFile(Wide(out).c_str(), &image), 1);
    std::string bytes = ReadBytes(out);
    // 54 + 64 + 512 = 630. The mask would add more bytes, so the exact size shows that it was left
    // out.
    EXPECT_EQ(bytes.size(), 630u);
    // A bitmap file gives its total size at byte 2 and the start of its pixels at byte 10, here 54
    // + 64 = 118.
    EXPECT_EQ(Get32(bytes, 2), 630u);
    EXPECT_EQ(Get32(bytes, 10), 54u + 64);
    // The info header starts at byte 14 and has its height at byte 8. It must say 32, since the
    // doubled height of an icon image would promise rows that the file lacks.
    EXPECT_EQ(Get32(bytes, 14 + 8), 32u);  // the colour part's height
    std::free(image.ImageData);

    // Read back into an image of the same format, the colour rows are the same.
    ICONIMAGE back{};
    back.ImageWidth = back.ImageHeight = 32;
    back.BitsPerPixel = 4;
    ASSERT_EQ(icons.IconImageFromBMPFile(Wide(out).c_str(), &back, 0), 1);
    // 32 rows of 16 bytes are 512 bytes, exactly what follows the colour table in the file. Rows
    // are compared as stored, without decoding.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back.ColorRows), 32 * 16), bytes.substr(54 + 64));
    std::free(back.ImageData);
}

TEST_F(IconsTest, ConvertingABitmapKeepsThePictureAndAnOpaqueMask)
{
    Resource icon(icons.ReadIconFromICOFile(L"icons/plain24.ico"));
    ASSERT_TRUE(icon);
    std::vector<uint8_t> colour = ColourPart(icon->Images[0]);
    // This form gets no size, so the header alone tells how far to read. The buffer has to stay
    // alive for all conversions below.
    unsigned char* bitmap = colour.data();  // the form that trusts the bitmap's header
    struct Case {
        unsigned size, bits;
        int stretch;
    };
    // The quadrants survive every depth (their colours are in each table) and a shrink by half;
    // the copy into 16x16 keeps only the red top-left quarter.
    for (Case c : {Case{32, 24, 0}, Case{32, 32, 0}, Case{32, 8, 0}, Case{32, 4, 0}, Case{16, 24, 1}}) {
        SCOPED_TRACE(c.bits);
        ICONIMAGE image{};
        image.ImageWidth = image.ImageHeight = c.size;
        image.BitsPerPixel = c.bits;
        ASSERT_EQ(icons.DIBToIconImage(&image, bitmap, c.stretch), 1);
        EXPECT_EQ(image.InfoHeader->biHeight, int32_t(2 * c.size));
        EXPECT_EQ(image.ImageData + image.ImageDataSize, image.MaskRows + CDib::MaskRowBytes(c.size) * c.size);
        // A mask bit of 0 means opaque. The source bitmap has no mask to take over, so the whole
        // new mask must be zero.
        for (const unsigned char* m = image.MaskRows; m < image.ImageData + image.ImageDataSize; ++m) ASSERT_EQ(*m, 0);
        Icon handle(icons.MakeIconFromResource(&image));
        // The source's transparent corner is black in its colour rows, and opaque now; halved,
        // it is one pixel.
        auto opaque = [](unsigned w, unsigned h, unsigned x, unsigned y, unsigned char* out) {
            Quad(w, h, x, y, out);
            if (out[3] == 0) out[0] = out[1] = out[2] = 0;
            out[3] = 255;
        };
        auto halved = [](unsigned w, unsigned h, unsigned x, unsigned y, unsigned char* out) {
            // Pixel (x,y) of the small picture is pixel (2x,2y) of the full one. The black corner
            // of 2x2 pixels shrinks to (0,0), since (1,0) already reads (2,0), which is red.
            Quad(w * 2, h * 2, x * 2, y * 2, out);
            if (out[3] == 0) out[0] = out[1] = out[2] = 0;
            out[3] = 255;
        };
        if (c.stretch) {
            ExpectPicture(handle.get(), c.size, c.size, halved);
        } else {
            ExpectPicture(handle.get(), c.size, c.size, opaque);
        }
        std::free(image.ImageData);
    }
    ICONIMAGE image{};
    image.ImageWidth = image.ImageHeight = 16;
    image.BitsPerPixel = 24;
    // With stretch 0 the bitmap is not scaled to the smaller size but cut off. The 16x16 target
    // shows the top-left quarter, red except for the black corner.
    ASSERT_EQ(icons.DIBToIconImage(&image, bitmap, 0), 1);
    Icon handle(icons.MakeIconFromResource(&image));
    ExpectPicture(handle.get(), 16, 16, [](unsigned, unsigned, unsigned x, unsigned y, unsigned char* out) {
        out[0] = x < 2 && y < 2 ? 0 : 255;
        out[1] = out[2] = 0;
        out[3] = 255;
    });
    std::free(image.ImageData);
}

TEST_F(IconsTest, AFailedConversionKeepsTheImage)
{
    Resource icon(icons.ReadIconFromICOFile(L"icons/bw.ico"));
    ASSERT_TRUE(icon);
    // A reference, so the changes are made to the image the resource owns.
    ICONIMAGE& image = icon->Images[0];
    unsigned char* before = image.ImageData;
    image.BitsPerPixel = 3;  // no such depth
    std::vector<uint8_t> bitmap = ColourPart(image);
    EXPECT_EQ(icons.DIBToIconImage(&image, bitmap.data(), bitmap.size(), 0), 0);
    // The old data stays in place after a failed conversion. The resource still owns valid memory
    // and can release it as usual.
    EXPECT_EQ(image.ImageData, before);
    // A missing bitmap or a missing image is refused with 0 and does not crash.
    EXPECT_EQ(icons.DIBToIconImage(&image, nullptr, 0), 0);
    EXPECT_EQ(icons.DIBToIconImage(nullptr, before, 0), 0);
}

TEST_F(IconsTest, TheClipboardCarriesTheColourPart)
{
    Resource icon(icons.ReadIconFromICOFile(L"icons/mixed.ico"));
    ASSERT_TRUE(icon);
    ICONIMAGE nothing{};
    ICONIMAGE target{};
    target.ImageWidth = target.ImageHeight = 16;
    target.BitsPerPixel = 4;
    EXPECT_EQ(icons.IconImageFromClipBoard(&target, 0), 0);  // nothing there yet
    // An image without data has nothing to copy and is refused.
    EXPECT_EQ(icons.IconImageToClipBoard(&nothing), 0);

    const ICONIMAGE& source = icon->Images[0];
    ASSERT_EQ(icons.IconImageToClipBoard(&icon->Images[0]), 1);
    ASSERT_EQ(clipboard.bitmap.size(), source.ImageDataSize);
    // Byte 8 of the bitmap is the header's height. It says 16, the colour rows alone, where the
    // image itself says 32.
    EXPECT_EQ(Get32(std::string(clipboard.bitmap.begin(), clipboard.bitmap.end()), 8), 16u);
    // The height must be corrected in the copy only. A change to the image would break every later
    // use that expects colour and mask rows together.
    EXPECT_EQ(source.InfoHeader->biHeight, 32);  // the image itself keeps its height
    ASSERT_EQ(icons.IconImageFromClipBoard(&target, 0), 1);
    // 16 pixels of 4 bits make 8 bytes per row, so all 16 rows are 128 bytes. Source and target
    // have the same format, so the bytes must match exactly.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(target.ColorRows), 16 * 8),
              std::string(reinterpret_cast<char*>(source.ColorRows), 16 * 8));
    std::free(target.ImageData);

    // A PNG image goes as a 32-bit bitmap of its pixels.
    ASSERT_EQ(icons.IconImageToClipBoard(&icon->Images[3]), 1);
    // A 40-byte header and 256 * 256 * 4 = 262144 bytes of pixels, with neither a colour table nor
    // a mask.
    ASSERT_EQ(clipboard.bitmap.size(), 40u + 256 * 256 * 4);
    ICONIMAGE big{};
    big.ImageWidth = big.ImageHeight = 256;
    big.BitsPerPixel = 32;
    ASSERT_EQ(icons.IconImageFromClipBoard(&big, 0), 1);
    Icon handle(icons.MakeIconFromResource(&big));
    // The picture includes the transparent corner. The bitmap carries no mask, so this information
    // has to travel in the alpha bytes, unlike with the 24-bit bitmap above, where the corner came
    // back opaque.
    ExpectPicture(handle.get(), 256, 256, Quad);
    std::free(big.ImageData);
}

}  // namespace
