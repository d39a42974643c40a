/*
 * Turns the bytes of one icon image into top-down RGBA pixels and packs such pixels back into a
 * 32-bit bitmap. DecodeIconImage looks at the first bytes and hands the data to libpng or to the
 * bitmap path, where LayOut fixes the position of each part before DecodeBitmap touches a pixel.
 * Both paths set width and height as their last step, so a failed decode leaves the caller's
 * values alone. No state is kept between calls. PackedDibFromRgba goes the other way and takes its
 * sizes on trust from the caller.
 */
#include "icons/icon_pixels.h"

#include "icons/bytes.h"

#include <partfam/icons.h>

#include <png.h>

#include <cstring>
#include <new>

namespace partfam::icons {

namespace {

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t LoadBigEndian32(const unsigned char* p)
{
    // PNG stores its numbers high byte first, unlike the bitmap headers: 00 00 01 00 is 256. Each
    // byte is widened before the shift because a plain int could overflow at << 24.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Deflate expands its input at most about 1032 times, and a 1-bit PNG pixel becomes 32 bits
// of RGBA: a PNG of n bytes cannot honestly decode to more than this many RGBA bytes.
constexpr uint64_t kPngExpansion = 1032 * 32;

bool DecodePng(const unsigned char* data, size_t size, unsigned& width, unsigned& height,
               std::vector<unsigned char>& rgba)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng's simplified API refuses an image whose version field is not set, and the rest of the
    // struct has to be zero before the first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return false;
    image.format = PNG_FORMAT_RGBA;
    // The size is computed in 64 bits from the header alone, before anything is allocated. A
    // 100-byte PNG may ask for at most 33024 x 100 = 3302400 bytes, so one that claims 1000 x 1000
    // pixels (4000000 bytes) is refused here.
    uint64_t bytes = uint64_t(image.width) * image.height * 4;
    if (image.width == 0 || image.height == 0 || image.width > kMaxDecodedSide || image.height > kMaxDecodedSide ||
        bytes > kPngExpansion * size) {
        png_image_free(&image);
        return false;
    }
    rgba.assign(size_t(bytes), 0);
    // A row stride of 0 means tightly packed rows, top row first, which is the layout rgba was
    // sized for.
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        rgba.clear();
        return false;
    }
    width = image.width;
    height = image.height;
    return true;
}

// The layout of a bitmap icon image inside its data, every part checked to lie within it.
struct BitmapLayout {
    uint32_t width = 0;
    uint32_t height = 0;  // of the colour part
    uint32_t bitCount = 0;
    const unsigned char* table = nullptr;
    uint32_t tableEntries = 0;
    const unsigned char* colorRows = nullptr;
    uint64_t rowBytes = 0;
    const unsigned char* maskRows = nullptr;
    uint64_t maskRowBytes = 0;
};

bool LayOut(const unsigned char* data, size_t size, BitmapLayout& out)
{
    if (size < 40) return false;
    const BITMAPINFOHEADER header = LoadInfoHeader(data);
    // Planes and bits are multiplied into one depth, so 4 planes of 1 bit are laid out as 4 bits
    // per pixel.
    uint32_t bits = uint32_t(header.biPlanes) * header.biBitCount;
    if (header.biSize < 40 || header.biSize > size || header.biCompression != 0) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    if (header.biWidth <= 0 || header.biHeight < 2) return false;
    out.width = uint32_t(header.biWidth);
    // The header's height covers the colour rows and the mask rows together: 64 means a picture 32
    // high. The test above has already refused zero and negative heights.
    out.height = uint32_t(header.biHeight) / 2;
    if (out.width > kMaxDecodedSide || out.height > kMaxDecodedSide) return false;
    out.bitCount = bits;
    out.tableEntries = bits <= 8 ? CDib::NumColors(header) : 0;
    out.rowBytes = CDib::RowBytes(out.width, 1, bits);
    out.maskRowBytes = CDib::MaskRowBytes(out.width);
    // The parts follow each other without gaps. For 32 x 32 at 4 bits: table at 40, colour rows at
    // 40 + 16 x 4 = 104, mask at 104 + 16 x 32 = 616, end at 616 + 4 x 32 = 744. The sums are
    // 64-bit because the entry count comes from the file and may be huge.
    uint64_t tableAt = header.biSize;
    uint64_t rowsAt = tableAt + uint64_t(out.tableEntries) * 4;
    uint64_t maskAt = rowsAt + out.rowBytes * out.height;
    uint64_t end = maskAt + out.maskRowBytes * out.height;
    // The mask has to be present even when the alpha channel later makes it unnecessary.
    if (end > size) return false;
    out.table = data + tableAt;
    out.colorRows = data + rowsAt;
    out.maskRows = data + maskAt;
    return true;
}

// The colour index of pixel x in a row of 1, 4 or 8 bits per pixel.
uint32_t IndexAt(const unsigned char* row, uint32_t x, uint32_t bits)
{
    if (bits == 8) return row[x];
    if (bits == 4) return (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F;
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

// Red, green, blue and the stored alpha (0 when the depth has none) of pixel x of a row.
void ColorAt(const BitmapLayout& image, const unsigned char* row, uint32_t x, unsigned char* rgba)
{
    // A zero alpha is how DecodeBitmap learns that the depth stores none and that the mask must
    // decide.
    rgba[3] = 0;
    switch (image.bitCount) {
    case 32:
        rgba[0] = row[x * 4 + 2];
        rgba[1] = row[x * 4 + 1];
        rgba[2] = row[x * 4];
        rgba[3] = row[x * 4 + 3];
        return;
    case 24:
        rgba[0] = row[x * 3 + 2];
        rgba[1] = row[x * 3 + 1];
        rgba[2] = row[x * 3];
        return;
    case 16: {
        uint32_t v = Load16(row + x * 2);
        // Five bits are spread over 0 to 255 with truncation: 31 gives 255 and 16 gives 4080 / 31
        // = 131.
        rgba[0] = uint8_t(((v >> 10) & 31) * 255 / 31);
        rgba[1] = uint8_t(((v >> 5) & 31) * 255 / 31);
        rgba[2] = uint8_t((v & 31) * 255 / 31);
        return;
    }
    default: {
        uint32_t index = IndexAt(row, x, image.bitCount);
        // A table may be shorter than the depth allows, so the index is checked before the entry
        // is read.
        if (index >= image.tableEntries) {
            rgba[0] = rgba[1] = rgba[2] = 0;
            return;
        }
        const unsigned char* entry = image.table + index * 4;
        rgba[0] = entry[2];
        rgba[1] = entry[1];
        rgba[2] = entry[0];
    }
    }
}

bool DecodeBitmap(const unsigned char* data, size_t size, unsigned& width, unsigned& height,
                  std::vector<unsigned char>& rgba)
{
    BitmapLayout image;
    if (!LayOut(data, size, image)) return false;
    rgba.assign(size_t(image.width) * image.height * 4, 0);
    bool anyAlpha = false;
    for (uint32_t y = 0; y < image.height; ++y) {
        uint32_t stored = image.height - 1 - y;  // rows are stored bottom row first
        const unsigned char* row = image.colorRows + stored * image.rowBytes;
        unsigned char* out = rgba.data() + size_t(y) * image.width * 4;
        for (uint32_t x = 0; x < image.width; ++x) {
            ColorAt(image, row, x, out + x * 4);
            // One non-zero alpha anywhere makes the whole image use its stored alpha, so this can
            // be settled only after the last pixel.
            anyAlpha = anyAlpha || out[x * 4 + 3] != 0;
        }
    }
    if (!anyAlpha) {
        for (uint32_t y = 0; y < image.height; ++y) {
            const unsigned char* mask = image.maskRows + (image.height - 1 - y) * image.maskRowBytes;
            unsigned char* out = rgba.data() + size_t(y) * image.width * 4;
            // A set mask bit means transparent, a clear one opaque.
            for (uint32_t x = 0; x < image.width; ++x) out[x * 4 + 3] = IndexAt(mask, x, 1) ? 0 : 255;
        }
    }
    width = image.width;
    height = image.height;
    return true;
}

}  // namespace

bool IsPng(const unsigned char* data, size_t size)
{
    return data != nullptr && size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0;
}

bool ReadPngSize(const unsigned char* data, size_t size, uint32_t& width, uint32_t& height)
{
    // signature, chunk length, "IHDR", width, height
    if (!IsPng(data, size) || size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
    width = LoadBigEndian32(data + 16);
    height = LoadBigEndian32(data + 20);
    return true;
}

bool DecodeIconImage(const unsigned char* data, size_t size, unsigned& width, unsigned& height,
                     std::vector<unsigned char>& rgba)
{
    rgba.clear();
    if (data == nullptr) return false;
    // The sizes come from the data, so running out of memory is treated as one more way of not
    // decoding.
    try {
        bool ok = IsPng(data, size) ? DecodePng(data, size, width, height, rgba)
                                    : DecodeBitmap(data, size, width, height, rgba);
        if (!ok) rgba.clear();
        return ok;
    } catch (const std::bad_alloc&) {
        rgba.clear();
        return false;
    }
}

std::vector<unsigned char> PackedDibFromRgba(unsigned width, unsigned height, const std::vector<unsigned char>& rgba)
{
    // rgba must hold at least width x height x 4 bytes; this is not checked. Four-byte pixels
    // always fill whole 32-bit units, so the rows need no padding. An allocation failure leaves
    // this function as an exception.
    std::vector<unsigned char> dib(40 + size_t(width) * height * 4, 0);
    Store32(dib.data(), 40);
    Store32(dib.data() + 4, width);
    Store32(dib.data() + 8, height);
    Store16(dib.data() + 12, 1);
    Store16(dib.data() + 14, 32);
    unsigned char* rows = dib.data() + 40;
    for (unsigned y = 0; y < height; ++y) {
        const unsigned char* in = rgba.data() + size_t(height - 1 - y) * width * 4;
        unsigned char* out = rows + size_t(y) * width * 4;
        for (unsigned x = 0; x < width; ++x) {
            out[x * 4] = in[x * 4 + 2];
            out[x * 4 + 1] = in[x * 4 + 1];
            out[x * 4 + 2] = in[x * 4];
            out[x * 4 + 3] = in[x * 4 + 3];
        }
    }
    return dib;
}

}  // namespace partfam::icons
