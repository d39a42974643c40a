// The device-independent bitmap helpers: sizes, colour tables, conversions and bitmap files.
#include <partfam/icons.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace partfam;

namespace {

using Bytes = std::vector<unsigned char>;

// Joins four bytes, lowest first. Each byte is widened to uint32_t before its shift, because a
// plain int would shift a byte of 0x80 or more into the sign bit. There is no range check: at + 3
// must lie inside b.
uint32_t Le32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// Needs no widening first: two bytes joined in int reach at most 0xFFFF.
uint16_t Le16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
// Overwrites four bytes that must already exist; the vector does not grow. Together with Le32 it
// fixes the byte order of the fields, whatever the byte order of the machine.
void Put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
// Takes 32 bits but stores the low 16, so a negative or wide value is cut without notice.
void Put16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Reads the fields by their offsets instead of overlaying the struct, so the alignment of the
// buffer does not matter. The fields not read here, such as the image size at offset 20, stay zero
// in the result; a test that needs one reads it from the bytes.
BITMAPINFOHEADER HeaderOf(const Bytes& dib)
{
    BITMAPINFOHEADER h{};
    h.biSize = Le32(dib, 0);
    h.biWidth = int32_t(Le32(dib, 4));
    // The signed cast matters: a negative height is how a top-down bitmap is told from a bottom-up
    // one.
    h.biHeight = int32_t(Le32(dib, 8));
    h.biPlanes = Le16(dib, 12);
    h.biBitCount = Le16(dib, 14);
    h.biCompression = Le32(dib, 16);
    h.biClrUsed = Le32(dib, 32);
    return h;
}

// A packed bitmap. pixel(x, y), y counted from the top, gives a table index for 1 to 8 bits, the
// raw 5-5-5 value for 16 bits, 0xAARRGGBB for 24 and 32 bits. A negative height stores the top
// row first. table holds 0xRRGGBB colours; headerSize may be longer than 40.
Bytes MakeDib(int width, int height, unsigned bitCount, const std::vector<uint32_t>& table,
              const std::function<uint32_t(int, int)>& pixel, uint32_t headerSize = 40)
{
    const int rows = height < 0 ? -height : height;
    // Rounds a row up to whole groups of 32 bits. Five pixels of 24 bits are 120 bits: (120 + 31)
    // / 32 = 4 groups, so 16 bytes with one byte of padding.
    const size_t rowBytes = (size_t(width) * bitCount + 31) / 32 * 4;
    // The zero fill is relied on below: pixels of 1 and 4 bits are ORed into their bytes, and the
    // padding and the fourth byte of each table entry are not written at all. It also makes whole
    // buffers comparable with ==.
    Bytes dib(headerSize + 4 * table.size() + rowBytes * rows, 0);
    Put32(dib, 0, headerSize);
    Put32(dib, 4, uint32_t(width));
    Put32(dib, 8, uint32_t(height));
    Put16(dib, 12, 1);
    Put16(dib, 14, bitCount);
    const unsigned defaultEntries = bitCount <= 8 ? 1u << bitCount : 0u;
    // The count of used colours is written only when it differs from what the depth implies. An
    // 8-bit picture with 3 colours stores 3, one with 256 stores 0, and a 4-bit one with 20 stores
    // 20, so that readers find the rows after the real table.
    if (table.size() != defaultEntries) Put32(dib, 32, uint32_t(table.size()));
    for (size_t i = 0; i < table.size(); ++i) {
        // An entry is stored blue, green, red, and then the byte left at zero.
        dib[headerSize + 4 * i] = uint8_t(table[i]);
        dib[headerSize + 4 * i + 1] = uint8_t(table[i] >> 8);
        dib[headerSize + 4 * i + 2] = uint8_t(table[i] >> 16);
    }
    const size_t bits = headerSize + 4 * table.size();
    for (int y = 0; y < rows; ++y) {
        // For a positive height the last stored row is the top one: with 3 rows, y = 0 goes to
        // stored row 2 and y = 2 to stored row 0.
        const size_t row = bits + rowBytes * size_t(height < 0 ? y : rows - 1 - y);
        for (int x = 0; x < width; ++x) {
            const uint32_t v = pixel(x, y);
            switch (bitCount) {
            // The leftmost pixel takes the high bit: x = 0 shifts by 7, and x = 10 lands in the
            // second byte with a shift of 5.
            case 1: dib[row + x / 8] |= uint8_t((v & 1) << (7 - x % 8)); break;
            // The even column takes the high half of the byte. An odd column is ORed in without a
            // mask, so an index must stay below 16 or it would change its left neighbour.
            case 4: dib[row + x / 2] |= uint8_t(x % 2 == 0 ? v << 4 : v); break;
            case 8: dib[row + x] = uint8_t(v); break;
            case 16: Put16(dib, row + 2 * x, v); break;
            default:
                // Writes the value low byte first, which puts blue before green and red, and alpha
                // last when there are 32 bits.
                for (unsigned i = 0; i < bitCount / 8; ++i) dib[row + x * (bitCount / 8) + i] = uint8_t(v >> (8 * i));
            }
        }
    }
    return dib;
}

// The raw value of pixel (x, y) from the top of a packed bitmap, in MakeDib's terms.
uint32_t RawPixel(const Bytes& dib, int x, int y)
{
    // Locates a pixel from the header alone, so it works on a bitmap from MakeDib as well as on
    // one from ConvertFormat. The start of the rows relies on CDib::ColorTableSize, which has its
    // own test in dib_sizes.
    const BITMAPINFOHEADER h = HeaderOf(dib);
    const int rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    const size_t rowBytes = (size_t(h.biWidth) * h.biBitCount + 31) / 32 * 4;
    const size_t row = h.biSize + CDib::ColorTableSize(h) + rowBytes * size_t(h.biHeight < 0 ? y : rows - 1 - y);
    switch (h.biBitCount) {
    case 1: return (dib[row + x / 8] >> (7 - x % 8)) & 1;
    case 4: return x % 2 == 0 ? dib[row + x / 2] >> 4 : dib[row + x / 2] & 15;
    case 8: return dib[row + x];
    case 16: return Le16(dib, row + 2 * x);
    // Le16 supplies green and blue from the first two bytes, and the third byte is red. Reading
    // four bytes here could run past the buffer at the last pixel of a row without padding.
    case 24: return uint32_t(dib[row + 3 * x + 2]) << 16 | uint32_t(Le16(dib, row + 3 * x));
    default: return Le32(dib, row + 4 * x);
    }
}

// The colour 0xRRGGBB of entry index of a packed bitmap's table.
uint32_t Entry(const Bytes& dib, unsigned index) { return Le32(dib, Le32(dib, 0) + 4 * index) & 0xFFFFFF; }

// The colour of a pixel: through the table for 1 to 8 bits, without alpha.
uint32_t ColorAt(const Bytes& dib, int x, int y)
{
    const uint32_t raw = RawPixel(dib, x, y);
    // For 16 bits the masked value is still the raw 5-5-5 one and not a colour, so tests of that
    // depth compare RawPixel instead.
    return HeaderOf(dib).biBitCount <= 8 ? Entry(dib, raw) : raw & 0xFFFFFF;
}

// Converts and expects success, so that a test can use the result in one expression. It uses
// EXPECT and not ASSERT because the ASSERT macros return without a value and therefore need a void
// function.
Bytes Convert(const Bytes& source, unsigned width, unsigned height, unsigned bitCount, int stretch)
{
    Bytes out;
    EXPECT_TRUE(CDib::ConvertFormat(source.data(), source.size(), width, height, bitCount, stretch, out));
    return out;
}

// A picture whose every pixel differs: red = 8 x column, green = 8 x row, blue 0x40.
uint32_t Gradient(int x, int y) { return uint32_t(x * 8) << 16 | uint32_t(y * 8) << 8 | 0x40; }

// The order is part of what is tested, since pixels are compared by index: 1 is dark red, 7 the
// lighter grey, 8 the darker one, 9 full red and 15 white. Halftone starts with the same sixteen.
const std::vector<uint32_t> kStandard = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                         0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                         0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// ---------------------------------------------------------------------------------------------

TEST(dib_sizes, rows_tables_and_masks)
{
    // The expected bytes are the bits of all planes rounded up to 32: 3 pixels in 2 planes of 8
    // bits are 48 bits, so 8 bytes, and 33 single bits also need 8. The last row takes the largest
    // 32-bit width with the largest 16-bit planes and depth; the product plus 31 still fits in 64
    // bits.
    struct Row {
        uint64_t width, planes, bits, bytes;
    } rows[] = {
        {1, 1, 1, 4},   {32, 1, 1, 4},  {33, 1, 1, 8},         {9, 1, 4, 8},
        {3, 1, 24, 12}, {5, 1, 16, 12}, {3, 2, 8, 8},          {0, 1, 24, 0},
        {uint64_t(1) << 31, 1, 32, uint64_t(1) << 33},  // beyond 32 bits
        {0xFFFFFFFFu, 0xFFFF, 0xFFFF, (uint64_t(0xFFFFFFFFu) * 0xFFFF * 0xFFFF + 31) / 32 * 4},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CDib::RowBytes(r.width, r.planes, r.bits), r.bytes) << r.width << " x " << r.planes << " x " << r.bits;
    }

    // A stored count other than zero wins over the depth, even where it exceeds what the pixels
    // can address (300 for 4 bits) or where the depth needs no table (5 for 24 bits).
    struct Colors {
        uint16_t bits;
        uint32_t used, count;
    } colors[] = {{1, 0, 2}, {4, 0, 16}, {8, 0, 256}, {16, 0, 0}, {24, 0, 0}, {32, 0, 0},
                  {8, 3, 3}, {4, 300, 300}, {24, 5, 5}, {32, 0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const Colors& c : colors) {
        BITMAPINFOHEADER h{};
        h.biBitCount = c.bits;
        h.biClrUsed = c.used;
        EXPECT_EQ(CDib::NumColors(h), c.count) << c.bits << " bits, " << c.used << " used";
        // The multiplication must be done in 64 bits: 0xFFFFFFFF entries take 17179869180 bytes,
        // which would wrap in 32.
        EXPECT_EQ(CDib::ColorTableSize(h), uint64_t(c.count) * 4);
    }

    // A mask has one bit per pixel and rows padded to 4 bytes, so the step from 4 to 8 bytes comes
    // between widths 32 and 33.
    EXPECT_EQ(CDib::MaskRowBytes(0), 0u);
    EXPECT_EQ(CDib::MaskRowBytes(1), 4u);
    EXPECT_EQ(CDib::MaskRowBytes(32), 4u);
    EXPECT_EQ(CDib::MaskRowBytes(33), 8u);
}

TEST(dib_sizes, the_rows_follow_the_header_of_its_own_length_and_the_table)
{
    // Departs from the usual layout in two ways at once: a header of 124 bytes, and 3 table
    // entries instead of 256. Assuming 40 bytes or a full table would give another address than
    // 124 + 3 * 4.
    Bytes dib = MakeDib(2, 2, 8, {0x010203, 0x040506, 0x070809}, [](int, int) { return 1; }, 124);
    EXPECT_EQ(CDib::FindBits(dib.data()), dib.data() + 124 + 12);
    Bytes direct = MakeDib(2, 2, 24, {}, Gradient);
    EXPECT_EQ(CDib::FindBits(direct.data()), direct.data() + 40);
    EXPECT_EQ(CDib::FindBits(nullptr), nullptr);
}

// ---------------------------------------------------------------------------------------------

std::vector<uint32_t> TableOf(const unsigned char* table, unsigned count)
{
    std::vector<uint32_t> colors;
    for (unsigned i = 0; i < count; ++i) {
        // The fourth byte has to be written as zero by the code under test; each_depth fills its
        // buffer with 0xEE first so that a skipped byte shows here.
        EXPECT_EQ(table[4 * i + 3], 0) << "flags of entry " << i;
        colors.push_back(uint32_t(table[4 * i + 2]) << 16 | uint32_t(table[4 * i + 1]) << 8 | table[4 * i]);
    }
    return colors;
}

// Builds the expected 8-bit table: 16 standard colours, a cube of 6 x 6 x 6 = 216 and 24 greys,
// 256 in all. A cube colour sits at 16 + 36r + 6g + b, and the greys start at index 232.
std::vector<uint32_t> Halftone()
{
    std::vector<uint32_t> colors = kStandard;
    // Red is the outermost loop, so blue changes fastest. The step of 51 spreads six levels evenly
    // from 0 to 255.
    for (uint32_t r = 0; r < 6; ++r)
        for (uint32_t g = 0; g < 6; ++g)
            for (uint32_t b = 0; b < 6; ++b) colors.push_back((r * 51) << 16 | (g * 51) << 8 | b * 51);
    // The integer division gives 10 for k = 1 and 244 for k = 24. Black and white are left out of
    // this ramp because the earlier entries already hold them.
    for (uint32_t k = 1; k <= 24; ++k) {
        const uint32_t grey = 255 * k / 25;
        colors.push_back(grey << 16 | grey << 8 | grey);
    }
    return colors;
}

TEST(dib_color_table, each_depth)
{
    // Differs from kStandard, so the cases can tell a table copied from the source from the
    // built-in one.
    const std::vector<uint32_t> sixteen = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 1, 2, 3, 4,
                                           5, 6, 7, 8, 9, 10, 11, 12};
    const Bytes four = MakeDib(1, 1, 4, sixteen, [](int, int) { return 0; });
    std::vector<uint32_t> many(256);
    // A grey ramp with its green inverted: entry 0 is 0x00FF00 and entry 255 is 0xFF00FF. It
    // cannot be mistaken for the halftone table.
    for (uint32_t i = 0; i < 256; ++i) many[i] = i * 0x010101 ^ 0x00FF00;
    const Bytes eight = MakeDib(1, 1, 8, many, [](int, int) { return 0; });
    const Bytes eightShort = MakeDib(1, 1, 8, {0x123456, 0x654321}, [](int, int) { return 0; });
    const Bytes direct = MakeDib(1, 1, 24, {}, Gradient);
    std::vector<uint32_t> twoAndBlack = {0x123456, 0x654321};
    // A source table shorter than the target's is filled up with black, so the result still has
    // all 256 entries.
    twoAndBlack.resize(256, 0);

    // A source's table is taken only when its depth equals the target's and the table is complete
    // within the given size. The 1 x 1 source of 4 bits has 40 + 64 + 4 bytes; cutting 8 removes
    // the pixel row and the last table entry, which brings back the standard colours.
    struct Case {
        const char* name;
        unsigned bits;
        const Bytes* source;
        size_t cut;  // bytes taken from the source's end
        std::vector<uint32_t> expected;
    } cases[] = {
        {"1 bit", 1, nullptr, 0, {0x000000, 0xFFFFFF}},
        {"1 bit from a 4-bit source", 1, &four, 0, {0x000000, 0xFFFFFF}},
        {"4 bits alone", 4, nullptr, 0, kStandard},
        {"4 bits from a 4-bit source", 4, &four, 0, sixteen},
        {"4 bits from a 4-bit source without all its table", 4, &four, 4 + 4, kStandard},
        {"4 bits from an 8-bit source", 4, &eight, 0, kStandard},
        {"8 bits alone", 8, nullptr, 0, Halftone()},
        {"8 bits from an 8-bit source", 8, &eight, 0, many},
        {"8 bits from an 8-bit source of 2 colours", 8, &eightShort, 0, twoAndBlack},
        {"8 bits from a 24-bit source", 8, &direct, 0, Halftone()},
        {"16 bits", 16, &direct, 0, {}},
        {"24 bits", 24, nullptr, 0, {}},
        {"32 bits", 32, nullptr, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char table[1024];
        // The pattern makes any byte that FillColorTable leaves unwritten visible in the
        // comparison.
        std::fill(std::begin(table), std::end(table), 0xEE);
        const unsigned char* source = c.source ? c.source->data() : nullptr;
        const size_t size = c.source ? c.source->size() - c.cut : 0;
        const unsigned count = CDib::FillColorTable(table, c.bits, source, size);
        // The count is asserted before TableOf runs, because TableOf reads as many entries as it
        // is told.
        ASSERT_EQ(count, c.expected.size());
        EXPECT_EQ(TableOf(table, count), c.expected);
    }
    // Checks the helper itself, whose length the 8-bit cases depend on.
    EXPECT_EQ(Halftone().size(), 256u);
}

// ---------------------------------------------------------------------------------------------

TEST(dib_convert, the_result_is_a_packed_bitmap_of_the_target_format)
{
    // The target of 7 x 2 is wider and lower than this source, so a size carried over from the
    // source would show in either direction.
    const Bytes source = MakeDib(5, 3, 24, {}, Gradient);
    struct Case {
        unsigned bits, tableEntries;
    } cases[] = {{1, 2}, {4, 16}, {8, 256}, {16, 0}, {24, 0}, {32, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        Bytes out = Convert(source, 7, 2, c.bits, 0);
        const BITMAPINFOHEADER h = HeaderOf(out);
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, 7);
        EXPECT_EQ(h.biHeight, 2);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, c.bits);
        EXPECT_EQ(h.biCompression, 0u);
        // The image size at offset 20, which HeaderOf does not read, is expected to be zero.
        EXPECT_EQ(Le32(out, 20), 0u);
        EXPECT_EQ(h.biClrUsed, 0u);
        EXPECT_EQ(CDib::NumColors(h), c.tableEntries);
        // For 1 bit this is 40 + 8 + 2 * 4 = 56 bytes, for 24 bits 40 + 0 + 2 * 24 = 88.
        EXPECT_EQ(out.size(), 40 + 4 * c.tableEntries + 2 * CDib::RowBytes(7, 1, c.bits));
        EXPECT_EQ(CDib::FindBits(out.data()), out.data() + 40 + 4 * c.tableEntries);
    }
}

TEST(dib_convert, copy_keeps_the_top_left_corner_and_stretch_shrinks_the_whole_picture)
{
    // Both row orders must give the same picture, and the result is bottom-up in either case.
    // Gradient stays within a byte here, as 31 * 8 = 248.
    for (int height : {32, -32}) {
        SCOPED_TRACE(height < 0 ? "top-down source" : "bottom-up source");
        const Bytes source = MakeDib(32, height, 24, {}, Gradient);
        const Bytes copied = Convert(source, 16, 16, 24, 0);
        const Bytes stretched = Convert(source, 16, 16, 24, 1);
        const Bytes same = Convert(source, 32, 32, 24, 1);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                // The two smaller results are 16 x 16, so they may be indexed only in this quarter
                // of the loop.
                if (x < 16 && y < 16) {
                    ASSERT_EQ(ColorAt(copied, x, y), Gradient(x, y)) << x << "," << y;
                    // Halving takes the pixel at twice the position, not an average: result pixel
                    // (5, 3) is source pixel (10, 6).
                    ASSERT_EQ(ColorAt(stretched, x, y), Gradient(2 * x, 2 * y)) << x << "," << y;
                }
                ASSERT_EQ(ColorAt(same, x, y), Gradient(x, y)) << x << "," << y;
            }
        }
    }
}

TEST(dib_convert, stretch_repeats_pixels_when_growing)
{
    const Bytes source = MakeDib(3, 2, 24, {}, Gradient);
    const Bytes grown = Convert(source, 7, 5, 24, 1);
    for (int y = 0; y < 5; ++y) {
        // The source position is rounded down: the seven columns come from source columns 0 0 0 1
        // 1 2 2, and the five rows from 0 0 0 1 1.
        for (int x = 0; x < 7; ++x) EXPECT_EQ(ColorAt(grown, x, y), Gradient(x * 3 / 7, y * 2 / 5)) << x << "," << y;
    }
}

TEST(dib_convert, what_a_smaller_source_does_not_reach_stays_zero)
{
    const Bytes source = MakeDib(3, 2, 24, {}, [](int, int) { return 0xFFFFFFu; });
    for (unsigned bits : {4u, 24u, 32u}) {
        SCOPED_TRACE(bits);
        const Bytes out = Convert(source, 5, 4, bits, 0);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 5; ++x) {
                const bool inside = x < 3 && y < 2;
                // White is index 15 in the standard table, and a copied 24-bit pixel becomes
                // opaque in 32 bits. Outside the source the whole value is zero, which for 32 bits
                // includes alpha, so that area is transparent and not opaque black.
                const uint32_t expected = !inside ? 0 : bits == 4 ? 15 : bits == 24 ? 0xFFFFFF : 0xFFFFFFFF;
                EXPECT_EQ(RawPixel(out, x, y), expected) << x << "," << y;
            }
        }
    }
}

TEST(dib_convert, palette_targets_get_the_standard_or_halftone_table)
{
    // A 24-bit source has no table to hand on, so both targets must fall back to the built-in
    // ones.
    const Bytes source = MakeDib(4, 4, 24, {}, Gradient);
    const Bytes four = Convert(source, 4, 4, 4, 0);
    const Bytes eight = Convert(source, 4, 4, 8, 0);
    EXPECT_EQ(TableOf(four.data() + 40, 16), kStandard);
    EXPECT_EQ(TableOf(eight.data() + 40, 256), Halftone());
}

TEST(dib_convert, colours_become_the_nearest_table_colour)
{
    // Nearness is the sum of the squared channel differences. 0x7F7F7F is 127 per channel from
    // black and 128 from white, and 0x808080 is the reverse. On a tie the lower index wins. In the
    // 8-bit table 0x333333 is cube colour 1, 1, 1, hence 16 + 36 + 6 + 1.
    struct Case {
        unsigned bits;
        uint32_t color;
        uint32_t index;
    } cases[] = {
        {1, 0x7F7F7F, 0},  {1, 0x808080, 1},  {1, 0xFF0000, 0},   // 255^2 against 2 x 255^2
        {4, 0x7F0000, 1},  {4, 0xFA0505, 9},  {4, 0xC8C8C8, 7},
        {4, 0x400000, 0},  // as far from black as from dark red: the first
        {4, 0x606060, 8},  {8, 0x000033, 17}, {8, 0x0A0A0A, 232},
        {8, 0xF0F0F0, 255}, {8, 0x333333, 16 + 43},
    };
    for (const Case& c : cases) {
        const Bytes source = MakeDib(1, 1, 24, {}, [&](int, int) { return c.color; });
        const Bytes out = Convert(source, 1, 1, c.bits, 0);
        EXPECT_EQ(RawPixel(out, 0, 0), c.index) << c.bits << " bits, colour " << std::hex << c.color;
    }
}

TEST(dib_convert, palette_sources)
{
    // One bit per pixel, a width that ends inside a byte: the leftmost pixel is the high bit.
    const Bytes mono = MakeDib(11, 2, 1, {0x00FF00, 0x0000FF}, [](int x, int y) { return uint32_t((x + y) % 3 == 0); });
    const Bytes fromMono = Convert(mono, 11, 2, 24, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 11; ++x) EXPECT_EQ(ColorAt(fromMono, x, y), (x + y) % 3 == 0 ? 0x0000FFu : 0x00FF00u);

    // Four bits into four bits: the source's table and indexes.
    std::vector<uint32_t> sixteen(16);
    // Gives sixteen different colours that fit in 24 bits, so an entry out of place is noticed.
    for (uint32_t i = 0; i < 16; ++i) sixteen[i] = i * 0x0F0A05 + 3;
    const Bytes four = MakeDib(5, 3, 4, sixteen, [](int x, int y) { return uint32_t(x * 3 + y) % 16; });
    const Bytes fourOut = Convert(four, 5, 3, 4, 0);
    EXPECT_EQ(TableOf(fourOut.data() + 40, 16), sixteen);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(RawPixel(fourOut, x, y), uint32_t(x * 3 + y) % 16);

    // Eight bits with a table of three: an index the table lacks is black.
    const Bytes eight = MakeDib(4, 1, 8, {0x112233, 0x445566, 0x778899}, [](int x, int) { return uint32_t(x * 2); });
    // The four pixels hold the indexes 0, 2, 4 and 6. The last two lie beyond the three entries
    // and become black, still with full alpha.
    const Bytes eightOut = Convert(eight, 4, 1, 32, 0);
    EXPECT_EQ(RawPixel(eightOut, 0, 0), 0xFF112233u);
    EXPECT_EQ(RawPixel(eightOut, 1, 0), 0xFF778899u);
    EXPECT_EQ(RawPixel(eightOut, 2, 0), 0xFF000000u);
    EXPECT_EQ(RawPixel(eightOut, 3, 0), 0xFF000000u);

    // A table longer than the depth needs is read, and the rows come after all of it.
    std::vector<uint32_t> long4(20, 0xABCDEF);
    // One entry differs from the rest, so pixel 1 proves that the index is looked up. Rows sought
    // after 16 entries instead of 20 would start 16 bytes too early, inside the table.
    long4[1] = 0x00FF00;
    const Bytes longTable = MakeDib(2, 1, 4, long4, [](int x, int) { return uint32_t(x); });
    const Bytes longOut = Convert(longTable, 2, 1, 24, 0);
    EXPECT_EQ(RawPixel(longOut, 0, 0), 0xABCDEFu);
    EXPECT_EQ(RawPixel(longOut, 1, 0), 0x00FF00u);
}

TEST(dib_convert, direct_colour_depths)
{
    // 5-5-5: 16 bits to 16 bits keeps every value; to 24 bits 31 is 255.
    const Bytes five = MakeDib(4, 1, 16, {}, [](int x, int) { return uint32_t(x == 0 ? 0x7FFF : x == 1 ? 0x7C00 : x == 2 ? 0x0200 : 0x0001); });
    const Bytes fiveOut = Convert(five, 4, 1, 16, 0);
    const Bytes fiveWide = Convert(five, 4, 1, 24, 0);
    // 0x7C00 is red alone, 0x0200 is green at 16 of 31, and 0x0001 is the smallest blue. Widened
    // to 8 bits, 16 becomes 0x84 and 1 becomes 0x08.
    const uint32_t raw[] = {0x7FFF, 0x7C00, 0x0200, 0x0001};
    const uint32_t wide[] = {0xFFFFFF, 0xFF0000, 0x008400, 0x000008};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(RawPixel(fiveOut, x, 0), raw[x]) << x;
        EXPECT_EQ(RawPixel(fiveWide, x, 0), wide[x]) << x;
    }
    const Bytes toFive = Convert(MakeDib(1, 1, 24, {}, [](int, int) { return 0xFF8408u; }), 1, 1, 16, 0);
    // Narrowing keeps the top five bits of a channel: 0xFF gives 31, 0x84 gives 16 and 0x08 gives
    // 1, so 0x7C00 + 0x0200 + 0x0001.
    EXPECT_EQ(RawPixel(toFive, 0, 0), 0x7E01u);

    // Alpha: kept from a 32-bit source, opaque from any other.
    const Bytes alpha = MakeDib(2, 1, 32, {}, [](int x, int) { return x == 0 ? 0x00102030u : 0x80405060u; });
    const Bytes alphaOut = Convert(alpha, 2, 1, 32, 1);
    // An alpha of zero must come through as it is and not be read as missing and made opaque.
    EXPECT_EQ(RawPixel(alphaOut, 0, 0), 0x00102030u);
    EXPECT_EQ(RawPixel(alphaOut, 1, 0), 0x80405060u);
    const Bytes opaque = Convert(MakeDib(1, 1, 24, {}, [](int, int) { return 0x102030u; }), 1, 1, 32, 0);
    EXPECT_EQ(RawPixel(opaque, 0, 0), 0xFF102030u);
    EXPECT_EQ(RawPixel(Convert(alpha, 2, 1, 24, 0), 1, 0), 0x405060u);
}

TEST(dib_convert, refusals)
{
    // The source has 40 + 2 * 4 + 3 * 4 = 60 bytes. The cuts leave 59, 40 and 39 of them, which
    // end inside the rows, right after the header and inside the header.
    const Bytes good = MakeDib(4, 3, 8, {0x112233, 0x445566}, [](int x, int) { return uint32_t(x % 2); });
    // Each case spoils one thing. The extreme values are there for the arithmetic: -2^31 has no
    // positive counterpart in 32 bits, and a huge width, height, table or header size must not
    // wrap round to something that seems to fit the buffer.
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
        size_t cut;
        unsigned width, height, bits;
    } cases[] = {
        {"one byte short", nullptr, 1, 4, 3, 8},
        {"header only", nullptr, good.size() - 40, 4, 3, 8},
        {"less than a header", nullptr, good.size() - 39, 4, 3, 8},
        {"header size 39", [](Bytes& b) { Put32(b, 0, 39); }, 0, 4, 3, 8},
        {"header size beyond the buffer", [](Bytes& b) { Put32(b, 0, 0xFFFFFFF0u); }, 0, 4, 3, 8},
        {"compressed", [](Bytes& b) { Put32(b, 16, 1); }, 0, 4, 3, 8},
        {"two planes", [](Bytes& b) { Put16(b, 12, 2); }, 0, 4, 3, 8},
        {"no planes", [](Bytes& b) { Put16(b, 12, 0); }, 0, 4, 3, 8},
        {"2 bits", [](Bytes& b) { Put16(b, 14, 2); }, 0, 4, 3, 8},
        {"width 0", [](Bytes& b) { Put32(b, 4, 0); }, 0, 4, 3, 8},
        {"negative width", [](Bytes& b) { Put32(b, 4, uint32_t(-4)); }, 0, 4, 3, 8},
        {"height 0", [](Bytes& b) { Put32(b, 8, 0); }, 0, 4, 3, 8},
        {"height -2^31", [](Bytes& b) { Put32(b, 8, 0x80000000u); }, 0, 4, 3, 8},
        {"huge height", [](Bytes& b) { Put32(b, 8, 0x7FFFFFFFu); }, 0, 4, 3, 8},
        {"huge width", [](Bytes& b) { Put32(b, 4, 0x7FFFFFFFu); }, 0, 4, 3, 8},
        {"a table larger than the buffer", [](Bytes& b) { Put32(b, 32, 0xFFFFFFFFu); }, 0, 4, 3, 8},
        {"target width 0", nullptr, 0, 0, 3, 8},
        {"target height 0", nullptr, 0, 4, 0, 8},
        {"target width 4097", nullptr, 0, 4097, 3, 8},
        {"target height 4097", nullptr, 0, 4, 4097, 8},
        {"target of 2 bits", nullptr, 0, 4, 3, 2},
        {"target of 0 bits", nullptr, 0, 4, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes source = good;
        if (c.change) c.change(source);
        // Starts with content, so that the check below shows a refusal empties the output as well
        // as returning false.
        Bytes out(5, 1);
        // The cut lowers the size that is passed while the vector keeps its length, so the stated
        // size has to be what counts.
        EXPECT_FALSE(CDib::ConvertFormat(source.data(), source.size() - c.cut, c.width, c.height, c.bits, 1, out));
        EXPECT_TRUE(out.empty());
    }
    Bytes out(5, 1);
    EXPECT_FALSE(CDib::ConvertFormat(nullptr, 100, 4, 3, 8, 0, out));
    EXPECT_TRUE(out.empty());
    // The largest accepted target, 4096 in both directions; 4097 is refused above.
    EXPECT_TRUE(CDib::ConvertFormat(good.data(), good.size(), 4096, 4096, 1, 1, out));
}

// ---------------------------------------------------------------------------------------------
// Bitmap files

class dib_file : public ::testing::Test, public IMessageSink {
protected:
    void SetUp() override
    {
        // mkdtemp needs six X at the end and replaces them in place, hence the writable string.
        // Each test gets a folder of its own, so tests running at the same time do not share
        // files.
        std::string pattern = (std::filesystem::temp_directory_path() / "partfam-dib-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // The fixture itself receives the messages, so tests can compare what would have been
        // shown to a user.
        SetMessageSink(this);
    }
    void TearDown() override
    {
        // The sink has to be taken back before the fixture is destroyed, or a later message would
        // go to a dead object.
        SetMessageSink(nullptr);
        std::filesystem::remove_all(folder);
    }
    void ShowMessage(const wchar_t* caption, const wchar_t* text) override
    {
        captions.push_back(caption);
        // The text is kept as UTF-8 to compare it with narrow literals, while the caption stays
        // wide to compare it with Wide(path).
        messages.push_back(ToUtf8(text));
    }

    std::string Path(const char* name) const { return folder + "/" + name; }
    static std::wstring Wide(const std::string& path) { return FromUtf8(path.data(), path.size()); }
    static void WriteBytes(const std::string& path, const Bytes& bytes)
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and can be read at once.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static Bytes ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened gives an empty result, the same as an empty file.
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // A bitmap file of the packed bitmap dib as it is (its header of any length).
    static Bytes FileOf(const Bytes& dib)
    {
        // The 14 bytes before the packed bitmap: the type, the file's length at 2, two reserved
        // words at 6 and 8 left at zero, and at 10 the offset of the rows counted from the start
        // of the file.
        Bytes file(14, 0);
        file[0] = 'B';
        file[1] = 'M';
        Put32(file, 2, uint32_t(14 + dib.size()));
        const BITMAPINFOHEADER h = HeaderOf(dib);
        Put32(file, 10, uint32_t(14 + h.biSize + CDib::ColorTableSize(h)));
        file.insert(file.end(), dib.begin(), dib.end());
        return file;
    }

    std::string folder;
    std::vector<std::wstring> captions;
    std::vector<std::string> messages;
};

TEST_F(dib_file, written_and_read_back)
{
    const Bytes cases[] = {
        MakeDib(32, 32, 4, kStandard, [](int x, int y) { return uint32_t(x + y) % 16; }),
        MakeDib(11, 3, 1, {0x000000, 0xFFFFFF}, [](int x, int) { return uint32_t(x % 2); }),
        MakeDib(3, 2, 8, {0x102030, 0x405060, 0x708090}, [](int x, int) { return uint32_t(x); }),
        MakeDib(5, 4, 16, {}, [](int x, int y) { return uint32_t(x * 1000 + y); }),
        MakeDib(5, -4, 24, {}, Gradient),
        MakeDib(3, 3, 32, {}, [](int x, int y) { return Gradient(x, y) | uint32_t(x) << 24; }),
    };
    // All cases use this one path. The second file is far shorter than the first, so a write that
    // did not replace the old content would leave a tail and fail the size check.
    const std::string path = Path("picture.bmp");
    for (const Bytes& dib : cases) {
        const BITMAPINFOHEADER h = HeaderOf(dib);
        SCOPED_TRACE(testing::Message() << h.biWidth << " x " << h.biHeight << " x " << h.biBitCount);
        ASSERT_EQ(CDib::WriteBitmapFile(Wide(path).c_str(), dib.data(), dib.size()), 1);
        const Bytes file = ReadBytes(path);
        const uint32_t table = uint32_t(CDib::ColorTableSize(h));
        EXPECT_EQ(file.size(), 14 + dib.size());
        EXPECT_EQ(Le16(file, 0), 0x4D42);
        EXPECT_EQ(Le32(file, 2), file.size());
        EXPECT_EQ(Le32(file, 6), 0u);
        EXPECT_EQ(Le32(file, 10), 54 + table);
        // The packed bitmap is stored unchanged, including a negative height and a short table
        // with its colour count.
        EXPECT_EQ(Bytes(file.begin() + 14, file.end()), dib);

        Bytes read;
        ASSERT_TRUE(CDib::ReadBitmapFile(Wide(path).c_str(), read));
        EXPECT_EQ(read, dib);
    }
    // Writes the large picture over the small one: 14 + 40 + 64 + 32 rows of 16 bytes = 630.
    EXPECT_EQ(CDib::WriteBitmapFile(Wide(path).c_str(), cases[0].data(), cases[0].size()), 1);
    EXPECT_EQ(ReadBytes(path).size(), 630u);
    EXPECT_EQ(Le32(ReadBytes(path), 2), 630u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(dib_file, a_longer_header_is_written_and_read_as_the_40_byte_form)
{
    const std::vector<uint32_t> table = {0x102030, 0x405060, 0x708090};
    const auto pixel = [](int x, int y) { return uint32_t(x + y) % 3; };
    // The same picture with the plain header is the expected result for both longer forms. Its
    // three-colour count must survive, since it decides where the rows start.
    const Bytes short40 = MakeDib(3, 2, 8, table, pixel);

    for (uint32_t size : {108u, 124u}) {
        SCOPED_TRACE(size);
        const Bytes longer = MakeDib(3, 2, 8, table, pixel, size);
        const std::string path = Path("long.bmp");
        WriteBytes(path, FileOf(longer));
        Bytes read;
        ASSERT_TRUE(CDib::ReadBitmapFile(Wide(path).c_str(), read));
        EXPECT_EQ(read, short40);

        const std::string written = Path("written.bmp");
        ASSERT_EQ(CDib::WriteBitmapFile(Wide(written).c_str(), longer.data(), longer.size()), 1);
        // Comparing with FileOf also checks that the file's length and row offset were worked out
        // for 40 bytes and not for the longer header.
        EXPECT_EQ(ReadBytes(written), FileOf(short40));
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(dib_file, the_rows_are_read_where_the_file_header_says)
{
    const Bytes dib = MakeDib(4, 2, 24, {}, Gradient);
    Bytes gap = FileOf(dib);
    // Six foreign bytes go between the headers and the rows, and the offset moves from 54 to 60.
    // The length stored at 2 still lacks them, and the read is expected to succeed all the same.
    gap.insert(gap.begin() + 54, 6, 0xEE);
    Put32(gap, 10, 60);
    Bytes noOffset = FileOf(dib);
    // With an offset of 0 the rows are expected directly after the headers and the table.
    Put32(noOffset, 10, 0);
    for (const Bytes* file : {&gap, &noOffset}) {
        WriteBytes(Path("rows.bmp"), *file);
        Bytes read;
        ASSERT_TRUE(CDib::ReadBitmapFile(Wide(Path("rows.bmp")).c_str(), read));
        EXPECT_EQ(read, dib);
    }
}

TEST_F(dib_file, each_failed_read_says_why)
{
    // 4 x 2 pixels of 4 bits: 54 bytes of headers, a table of 64 bytes, two rows of 4 bytes.
    const Bytes good = FileOf(MakeDib(4, 2, 4, kStandard, [](int x, int) { return uint32_t(x); }));
    // These helpers return the change to apply, so a case can name it in one expression. Positions
    // count from the start of the file, 14 more than in the packed bitmap: width at 18, height at
    // 22, compression at 30 and colour count at 46.
    const auto cut = [](size_t size) { return [size](Bytes& b) { b.resize(size); }; };
    const auto put32 = [](size_t at, uint32_t v) { return [at, v](Bytes& b) { Put32(b, at, v); }; };
    const auto put16 = [](size_t at, uint32_t v) { return [at, v](Bytes& b) { Put16(b, at, v); }; };
    // A header of another size, the rest of the file long enough for a 40-byte header.
    const auto headerSize = [](uint32_t size, uint32_t compression) {
        return [size, compression](Bytes& b) {
            Put32(b, 14, size);
            Put32(b, 30, compression);
        };
    };
    // The reading goes in steps, and a case spoils one of them to get its message. The good file
    // has 126 bytes. An offset of 200 fails when the rows are sought, but 126, exactly the end, is
    // a valid position and fails when they are read. Height 17 asks for 68 bytes of rows where
    // there are 8. A null message means that the read succeeds.
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
        const char* message;
    } cases[] = {
        {"empty", cut(0), "Error when reading header of a bitmap file!"},
        {"a short file header", cut(13), "Error when reading header of a bitmap file!"},
        {"another type", put16(0, 0x4E42), "Unknown bitmap format file!"},
        {"the first reserved word set", put16(6, 1), "Unknown bitmap format file!"},
        {"the second reserved word set", put16(8, 0x100), "Unknown bitmap format file!"},
        {"a short information header", cut(14 + 39), "Error when reading a bitmap information header!"},
        {"a 12-byte header", headerSize(12, 0), "Not support a bitmap of OS/2 style!"},
        {"a 64-byte header", headerSize(64, 0), "Not support a bitmap of OS/2 style!"},
        {"a 56-byte header", headerSize(56, 0), "Not support a bitmap of OS/2 style!"},
        {"a 124-byte header with bit fields", headerSize(124, 3), "Not support a bitmap of OS/2 style!"},
        {"a 108-byte header with bit fields", headerSize(108, 3), "Not support a bitmap of OS/2 style!"},
        {"a 40-byte header, compressed", headerSize(40, 2), nullptr},
        {"a huge picture in a tiny file", [](Bytes& b) { Put32(b, 18, 0x7FFFFFFF); Put32(b, 22, 0x7FFFFFFF); },
         "Fail to reallocate memory a bitmap information header needs!"},
        {"a huge top-down picture", [](Bytes& b) { Put32(b, 18, 0xFFFFFFFF); Put32(b, 22, 0x80000000u); Put16(b, 26, 0xFFFF); },
         "Fail to reallocate memory a bitmap information header needs!"},
        {"rows slightly more than the file", put32(22, 17), "Fail to reallocate memory a bitmap information header needs!"},
        {"a huge table", put32(46, 0x40000000), "Fail to reallocate memory a bitmap information header needs!"},
        {"a short table", cut(54 + 50), "Error when reading bitmap color table!"},
        {"rows beyond the end", put32(10, 200), "Error when locating size of a bitmap file!"},
        {"rows cut", cut(54 + 64 + 7), "Error when reading a bitmap file!"},
        {"rows at the end", put32(10, 54 + 64 + 8), "Error when reading a bitmap file!"},
    };
    const std::string path = Path("corrupt.bmp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = good;
        c.change(file);
        WriteBytes(path, file);
        // Messages gather in the fixture, so they are cleared for each case; otherwise the count
        // of one below would include earlier failures.
        messages.clear();
        captions.clear();
        Bytes out(3, 1);
        const bool ok = CDib::ReadBitmapFile(Wide(path).c_str(), out);
        if (c.message == nullptr) {
            // Compression is for the reader of the rows to judge; the file is read as it is.
            EXPECT_TRUE(ok);
            EXPECT_TRUE(messages.empty());
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(out.empty());
        // One failure gives one message, not a second from a later step. The assertion also
        // protects the indexing that follows.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], c.message);
        EXPECT_EQ(captions[0], Wide(path));
    }

    // A folder has to fail at the opening step too. On Linux, fopen can open a folder for reading,
    // and the error comes only with the first read.
    for (const std::string& missing : {Path("missing.bmp"), folder}) {
        messages.clear();
        Bytes out(3, 1);
        EXPECT_FALSE(CDib::ReadBitmapFile(Wide(missing).c_str(), out));
        EXPECT_TRUE(out.empty());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Error when opening a bitmap file!");
    }
}

TEST_F(dib_file, failed_writes_keep_the_old_file)
{
    // Has 40 + 4 + 2 * 4 = 52 bytes; the sizes below cut it inside the rows, the table and the
    // header.
    const Bytes dib = MakeDib(4, 2, 8, {0x102030}, [](int, int) { return 0; });
    const std::string path = Path("old.bmp");
    const Bytes old = {'o', 'l', 'd'};
    // Something must exist at the path beforehand, as the point is that bad input is refused
    // before the existing file is touched.
    WriteBytes(path, old);

    struct Case {
        const char* name;
        size_t size;
        std::function<void(Bytes&)> change;
    } cases[] = {
        {"rows cut", dib.size() - 1, nullptr},
        {"table cut", 40 + 2, nullptr},
        {"header cut", 39, nullptr},
        {"header size 0", dib.size(), [](Bytes& b) { Put32(b, 0, 0); }},
        {"header size beyond the buffer", dib.size(), [](Bytes& b) { Put32(b, 0, 1000); }},
        {"a huge picture", dib.size(), [](Bytes& b) { Put32(b, 4, 0x7FFFFFFF); Put32(b, 8, 0x7FFFFFFF); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = dib;
        if (c.change) c.change(bad);
        messages.clear();
        // The length passed is that of the case and not of the vector, so the writer must judge
        // the bitmap by the stated length.
        EXPECT_EQ(CDib::WriteBitmapFile(Wide(path).c_str(), bad.data(), c.size), 0);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Error when writing header of a bitmap file!");
        EXPECT_EQ(ReadBytes(path), old);
    }
    messages.clear();
    EXPECT_EQ(CDib::WriteBitmapFile(Wide(path).c_str(), nullptr, 100), 0);
    EXPECT_EQ(ReadBytes(path), old);

    messages.clear();
    const std::string nowhere = Path("missing/new.bmp");
    // The bitmap is good here but its folder does not exist, so the failure comes from creating
    // the file and has a message of its own.
    EXPECT_EQ(CDib::WriteBitmapFile(Wide(nowhere).c_str(), dib.data(), dib.size()), 0);
    ASSERT_EQ(messages.size(), 1u);
    // The escaped bytes are one character in UTF-8, the form in which ShowMessage stores the text.
    EXPECT_EQ(messages[0], "Fail to create a bitmap file\xEF\xBC\x81");
    EXPECT_EQ(captions.back(), Wide(nowhere));
    // The old file is the only entry left: a failed write may not leave a partial or temporary
    // file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

}  // namespace
