// The device-independent bitmap helpers: sizes of rows and tables, colour tables, conversion
// between formats, and bitmap files.
//
// The header fields are read and written byte by byte (bytes.h): a packed bitmap may start at
// any address and the files are little-endian whatever the machine.
#include "icons/bytes.h"

#include <partfam/icons.h>

#include <new>

namespace partfam {

using icons::InputFile;
using icons::Load16;
using icons::Load32;
using icons::LoadInfoHeader;
using icons::Store16;
using icons::Store32;

namespace {

constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kFileHeaderSize = 14;
constexpr unsigned kLargestSide = 4096;

// The 40-byte header of a bitmap made here: everything not given is 0.
void StoreInfoHeader(unsigned char* p, unsigned width, unsigned height, unsigned bitCount)
{
    for (uint32_t i = 0; i < kInfoHeaderSize; ++i) p[i] = 0;
    Store32(p, kInfoHeaderSize);
    Store32(p + 4, width);
    Store32(p + 8, height);
    Store16(p + 12, 1);
    Store16(p + 14, bitCount);
}

// Rows counted from the picture's top: a positive height stores the bottom row first.
uint64_t Rows(const BITMAPINFOHEADER& h)
{
    return h.biHeight < 0 ? uint64_t(0) - uint64_t(int64_t(h.biHeight)) : uint64_t(h.biHeight);
}

// The bytes of all rows (the width read as an unsigned number), or false when they are more
// than limit.
bool RowsFit(const BITMAPINFOHEADER& h, uint64_t limit, uint64_t& bytes)
{
    const uint64_t rowBytes = CDib::RowBytes(uint32_t(h.biWidth), h.biPlanes, h.biBitCount);
    const uint64_t rows = Rows(h);
    if (rows != 0 && rowBytes > limit / rows) return false;
    bytes = rowBytes * rows;
    return true;
}

struct Color {
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

void StoreEntry(unsigned char* table, unsigned index, uint8_t red, uint8_t green, uint8_t blue)
{
    unsigned char* entry = table + 4 * index;
    entry[0] = blue;
    entry[1] = green;
    entry[2] = red;
    entry[3] = 0;
}

// The 16 standard colours, red, green, blue.
const uint8_t kStandardColors[16][3] = {
    {0x00, 0x00, 0x00},  // black
    {0x80, 0x00, 0x00},  // dark red
    {0x00, 0x80, 0x00},  // dark green
    {0x80, 0x80, 0x00},  // olive
    {0x00, 0x00, 0x80},  // dark blue
    {0x80, 0x00, 0x80},  // dark magenta
    {0x00, 0x80, 0x80},  // dark cyan
    {0xC0, 0xC0, 0xC0},  // light grey
    {0x80, 0x80, 0x80},  // grey
    {0xFF, 0x00, 0x00},  // red
    {0x00, 0xFF, 0x00},  // green
    {0xFF, 0xFF, 0x00},  // yellow
    {0x00, 0x00, 0xFF},  // blue
    {0xFF, 0x00, 0xFF},  // magenta
    {0x00, 0xFF, 0xFF},  // cyan
    {0xFF, 0xFF, 0xFF},  // white
};

void StoreStandardColors(unsigned char* table)
{
    for (unsigned i = 0; i < 16; ++i) {
        StoreEntry(table, i, kStandardColors[i][0], kStandardColors[i][1], kStandardColors[i][2]);
    }
}

// The halftone palette: the 16 standard colours, a 6 x 6 x 6 colour cube of the levels 0, 51,
// 102, 153, 204 and 255 (red slowest, blue fastest), then 24 greys 255 x k / 25 for k = 1 to 24.
void StoreHalftoneColors(unsigned char* table)
{
    StoreStandardColors(table);
    unsigned index = 16;
    for (unsigned r = 0; r < 6; ++r) {
        for (unsigned g = 0; g < 6; ++g) {
            for (unsigned b = 0; b < 6; ++b) StoreEntry(table, index++, uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51));
        }
    }
    for (unsigned k = 1; k <= 24; ++k) {
        const uint8_t grey = uint8_t(255 * k / 25);
        StoreEntry(table, index++, grey, grey, grey);
    }
}

// Copies the source's table for a target of the same depth: its first entries up to room; the
// rest of room stays zero (black). false when the source is no packed bitmap of that depth
// whose table it holds in full.
bool CopySourceTable(unsigned char* table, unsigned room, unsigned bitCount, const unsigned char* source,
                     size_t sourceSize)
{
    if (source == nullptr || sourceSize < kInfoHeaderSize) return false;
    const BITMAPINFOHEADER h = LoadInfoHeader(source);
    if (h.biSize < kInfoHeaderSize || h.biBitCount != bitCount) return false;
    const uint64_t tableSize = CDib::ColorTableSize(h);
    if (h.biSize > sourceSize || tableSize > sourceSize - h.biSize) return false;
    const uint64_t entries = CDib::NumColors(h) < room ? CDib::NumColors(h) : room;
    for (unsigned i = 0; i < 4 * room; ++i) table[i] = 0;
    for (uint64_t i = 0; i < 4 * entries; ++i) table[i] = source[h.biSize + i];
    return true;
}

bool IsSupportedDepth(unsigned bitCount)
{
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
}

uint8_t FiveBitsToEight(unsigned v) { return uint8_t((v * 255 + 15) / 31); }
unsigned EightBitsToFive(unsigned v) { return (v * 31 + 127) / 255; }

// A checked source bitmap: every pixel it names lies inside the buffer.
struct Source {
    BITMAPINFOHEADER header;
    const unsigned char* table = nullptr;  // NumColors entries
    uint64_t tableEntries = 0;
    const unsigned char* bits = nullptr;
    uint64_t width = 0, height = 0, rowBytes = 0;

    bool Open(const unsigned char* dib, size_t size)
    {
        if (dib == nullptr || size < kInfoHeaderSize) return false;
        header = LoadInfoHeader(dib);
        if (header.biSize < kInfoHeaderSize || header.biSize > size) return false;
        if (header.biCompression != 0 || header.biPlanes != 1 || !IsSupportedDepth(header.biBitCount)) return false;
        if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == INT32_MIN) return false;
        const uint64_t tableSize = CDib::ColorTableSize(header);
        if (tableSize > size - header.biSize) return false;
        uint64_t rowsSize = 0;
        if (!RowsFit(header, size - header.biSize - tableSize, rowsSize)) return false;
        table = dib + header.biSize;
        tableEntries = CDib::NumColors(header);
        bits = table + tableSize;
        width = uint64_t(header.biWidth);
        height = Rows(header);
        rowBytes = CDib::RowBytes(width, 1, header.biBitCount);
        return true;
    }

    bool HasPalette() const { return header.biBitCount <= 8; }

    // The row y counted from the top.
    const unsigned char* Row(uint64_t y) const
    {
        const uint64_t stored = header.biHeight > 0 ? height - 1 - y : y;
        return bits + stored * rowBytes;
    }

    // The colour-table index of pixel x of a palette row.
    unsigned Index(const unsigned char* row, uint64_t x) const
    {
        switch (header.biBitCount) {
        case 1:
            return (row[x / 8] >> (7 - x % 8)) & 1;
        case 4:
            return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
        default:
            return row[x];
        }
    }

    // A table entry; an index the table does not have is black.
    Color Entry(unsigned index) const
    {
        Color c;
        if (index >= tableEntries) return c;
        const unsigned char* entry = table + 4 * uint64_t(index);
        c.blue = entry[0];
        c.green = entry[1];
        c.red = entry[2];
        return c;
    }

    // Pixel x of a row of 16, 24 or 32 bits.
    Color Direct(const unsigned char* row, uint64_t x) const
    {
        Color c;
        if (header.biBitCount == 16) {
            const unsigned v = Load16(row + 2 * x);
            c.red = FiveBitsToEight((v >> 10) & 31);
            c.green = FiveBitsToEight((v >> 5) & 31);
            c.blue = FiveBitsToEight(v & 31);
        } else {
            const unsigned char* p = row + x * (header.biBitCount / 8);
            c.blue = p[0];
            c.green = p[1];
            c.red = p[2];
            if (header.biBitCount == 32) c.alpha = p[3];
        }
        return c;
    }
};

// The target bitmap being written: its table and rows inside out.
struct Target {
    unsigned bitCount = 0;
    const unsigned char* table = nullptr;
    unsigned tableEntries = 0;
    unsigned char* bits = nullptr;
    uint64_t height = 0, rowBytes = 0;
    bool keepAlpha = false;

    // The entry nearest to c: smallest squared distance, the first of equals.
    unsigned Nearest(const Color& c) const
    {
        unsigned best = 0;
        long bestDistance = -1;
        for (unsigned i = 0; i < tableEntries; ++i) {
            const unsigned char* entry = table + 4 * i;
            const long db = long(entry[0]) - c.blue, dg = long(entry[1]) - c.green, dr = long(entry[2]) - c.red;
            const long distance = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        return best;
    }

    // The row y counted from the top (rows are stored bottom row first).
    unsigned char* Row(uint64_t y) const { return bits + (height - 1 - y) * rowBytes; }

    void SetIndex(unsigned char* row, uint64_t x, unsigned index) const
    {
        switch (bitCount) {
        case 1:
            if (index != 0) row[x / 8] = uint8_t(row[x / 8] | (0x80 >> (x % 8)));
            break;
        case 4:
            row[x / 2] = uint8_t(x % 2 == 0 ? (row[x / 2] & 0x0F) | (index << 4) : (row[x / 2] & 0xF0) | index);
            break;
        default:
            row[x] = uint8_t(index);
        }
    }

    void SetColor(unsigned char* row, uint64_t x, const Color& c) const
    {
        if (bitCount == 16) {
            Store16(row + 2 * x, (EightBitsToFive(c.red) << 10) | (EightBitsToFive(c.green) << 5) | EightBitsToFive(c.blue));
            return;
        }
        unsigned char* p = row + x * (bitCount / 8);
        p[0] = c.blue;
        p[1] = c.green;
        p[2] = c.red;
        if (bitCount == 32) p[3] = keepAlpha ? c.alpha : 255;
    }
};

// Which target index each source index becomes, worked out once per index in one conversion.
class IndexMap {
public:
    unsigned Get(const Source& source, const Target& target, unsigned index)
    {
        if (m_known[index] == 0) {
            m_index[index] = uint8_t(target.Nearest(source.Entry(index)));
            m_known[index] = 1;
        }
        return m_index[index];
    }

private:
    uint8_t m_index[256] = {};
    uint8_t m_known[256] = {};
};

void ConvertPixels(const Source& source, const Target& target, unsigned width, unsigned height, bool stretch)
{
    IndexMap indexes;
    const uint64_t columns = stretch ? width : (source.width < width ? source.width : width);
    const uint64_t rows = stretch ? height : (source.height < height ? source.height : height);
    for (uint64_t y = 0; y < rows; ++y) {
        const unsigned char* from = source.Row(stretch ? y * source.height / height : y);
        unsigned char* to = target.Row(y);
        for (uint64_t x = 0; x < columns; ++x) {
            const uint64_t sx = stretch ? x * source.width / width : x;
            if (source.HasPalette()) {
                const unsigned index = source.Index(from, sx);
                if (target.tableEntries != 0) {
                    target.SetIndex(to, x, indexes.Get(source, target, index));
                } else {
                    target.SetColor(to, x, source.Entry(index));
                }
            } else {
                const Color c = source.Direct(from, sx);
                if (target.tableEntries != 0) {
                    target.SetIndex(to, x, target.Nearest(c));
                } else {
                    target.SetColor(to, x, c);
                }
            }
        }
    }
}

// Reads a bitmap file into out; the text of the failure's message otherwise.
const wchar_t* ReadBitmap(const wchar_t* path, std::vector<unsigned char>& out)
{
    const InputFile file(path);
    if (!file.IsOpen()) return L"Error when opening a bitmap file!";
    unsigned char fileHeader[kFileHeaderSize];
    if (!file.ReadAt(0, fileHeader, sizeof fileHeader)) return L"Error when reading header of a bitmap file!";
    if (Load16(fileHeader) != 0x4D42 || Load16(fileHeader + 6) != 0 || Load16(fileHeader + 8) != 0) {
        return L"Unknown bitmap format file!";
    }
    try {
        out.resize(kInfoHeaderSize);
    } catch (const std::bad_alloc&) {
        return L"Error when reallocating memory of a bitmap!";
    }
    if (!file.ReadAt(kFileHeaderSize, out.data(), kInfoHeaderSize)) {
        return L"Error when reading a bitmap information header!";
    }
    BITMAPINFOHEADER header = LoadInfoHeader(out.data());
    // The longer headers of later versions begin with the 40-byte form; uncompressed, the rest
    // (colour masks, colour space) says nothing the rows need.
    const uint32_t sizeInFile = header.biSize;
    const bool longerForm = (sizeInFile == 108 || sizeInFile == 124) && header.biCompression == 0;
    if (sizeInFile != kInfoHeaderSize && !longerForm) return L"Not support a bitmap of OS/2 style!";
    Store32(out.data(), kInfoHeaderSize);
    header.biSize = kInfoHeaderSize;

    // Neither the table nor the rows can be larger than the file: what it cannot hold is never
    // allocated.
    const uint64_t tableSize = CDib::ColorTableSize(header);
    uint64_t rowsSize = 0;
    if (tableSize > file.Size() || !RowsFit(header, file.Size() - tableSize, rowsSize)) {
        return L"Fail to reallocate memory a bitmap information header needs!";
    }
    try {
        out.resize(size_t(kInfoHeaderSize + tableSize + rowsSize));
    } catch (const std::bad_alloc&) {
        return L"Fail to reallocate memory a bitmap information header needs!";
    }
    const uint64_t tableOffset = uint64_t(kFileHeaderSize) + sizeInFile;
    if (tableSize != 0 && !file.ReadAt(tableOffset, out.data() + kInfoHeaderSize, size_t(tableSize))) {
        return L"Error when reading bitmap color table!";
    }
    uint64_t rowsOffset = tableOffset + tableSize;
    const uint32_t offsetField = Load32(fileHeader + 10);
    if (offsetField != 0) {
        if (offsetField > file.Size()) return L"Error when locating size of a bitmap file!";
        rowsOffset = offsetField;
    }
    if (!file.ReadAt(rowsOffset, out.data() + kInfoHeaderSize + tableSize, size_t(rowsSize))) {
        return L"Error when reading a bitmap file!";
    }
    return nullptr;
}

// Writes a checked packed bitmap; the text of the failure's message otherwise.
const wchar_t* WriteBitmap(const wchar_t* path, const unsigned char* dib, size_t size)
{
    const wchar_t* const kWriteFailed = L"Error when writing header of a bitmap file!";
    if (dib == nullptr || size < kInfoHeaderSize) return kWriteFailed;
    const BITMAPINFOHEADER header = LoadInfoHeader(dib);
    if (header.biSize < kInfoHeaderSize || header.biSize > size) return kWriteFailed;
    const uint64_t tableSize = CDib::ColorTableSize(header);
    uint64_t rowsSize = 0;
    if (tableSize > size - header.biSize || !RowsFit(header, size - header.biSize - tableSize, rowsSize)) {
        return kWriteFailed;
    }
    const uint64_t rowsOffset = kFileHeaderSize + kInfoHeaderSize + tableSize;
    const uint64_t fileSize = rowsOffset + rowsSize;
    if (fileSize > UINT32_MAX) return kWriteFailed;

    unsigned char fileHeader[kFileHeaderSize] = {};
    Store16(fileHeader, 0x4D42);
    Store32(fileHeader + 2, uint32_t(fileSize));
    Store32(fileHeader + 10, uint32_t(rowsOffset));
    unsigned char infoHeader[kInfoHeaderSize];
    for (uint32_t i = 0; i < kInfoHeaderSize; ++i) infoHeader[i] = dib[i];
    Store32(infoHeader, kInfoHeaderSize);

    FileReplacer file(path);
    if (!file.IsOpen()) return L"Fail to create a bitmap file\uFF01";
    const unsigned char* table = dib + header.biSize;
    file.Write(fileHeader, sizeof fileHeader);
    file.Write(infoHeader, sizeof infoHeader);
    file.Write(table, size_t(tableSize));
    if (!file.Write(table + tableSize, size_t(rowsSize)) || !file.Commit()) return kWriteFailed;
    return nullptr;
}

}  // namespace

CDib::~CDib() = default;

uint64_t CDib::RowBytes(uint64_t width, uint64_t planes, uint64_t bitCount)
{
    return (width * planes * bitCount + 31) / 32 * 4;
}

uint32_t CDib::NumColors(const BITMAPINFOHEADER& header)
{
    if (header.biClrUsed != 0) return header.biClrUsed;
    switch (header.biBitCount) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

uint64_t CDib::ColorTableSize(const BITMAPINFOHEADER& header) { return uint64_t(NumColors(header)) * 4; }

uint64_t CDib::MaskRowBytes(uint64_t width) { return (width + 31) / 32 * 4; }

unsigned char* CDib::FindBits(unsigned char* dib)
{
    if (dib == nullptr) return nullptr;
    const BITMAPINFOHEADER header = LoadInfoHeader(dib);
    return dib + header.biSize + ColorTableSize(header);
}

unsigned CDib::FillColorTable(unsigned char* table, unsigned bitCount, const unsigned char* source, size_t sourceSize)
{
    if (table == nullptr) return 0;
    switch (bitCount) {
    case 1:
        StoreEntry(table, 0, 0, 0, 0);
        StoreEntry(table, 1, 0xFF, 0xFF, 0xFF);
        return 2;
    case 4:
        if (!CopySourceTable(table, 16, 4, source, sourceSize)) StoreStandardColors(table);
        return 16;
    case 8:
        if (!CopySourceTable(table, 256, 8, source, sourceSize)) StoreHalftoneColors(table);
        return 256;
    default:
        return 0;
    }
}

bool CDib::ConvertFormat(const unsigned char* source, size_t sourceSize, unsigned width, unsigned height,
                         unsigned bitCount, int stretch, std::vector<unsigned char>& out)
{
    out.clear();
    if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide || !IsSupportedDepth(bitCount)) {
        return false;
    }
    Source from;
    if (!from.Open(source, sourceSize)) return false;

    const uint64_t rowBytes = RowBytes(width, 1, bitCount);
    try {
        BITMAPINFOHEADER header{};
        header.biBitCount = uint16_t(bitCount);
        const uint64_t tableSize = ColorTableSize(header);
        out.assign(size_t(kInfoHeaderSize + tableSize + rowBytes * height), 0);
        StoreInfoHeader(out.data(), width, height, bitCount);
        Target to;
        to.bitCount = bitCount;
        to.table = out.data() + kInfoHeaderSize;
        to.tableEntries = FillColorTable(out.data() + kInfoHeaderSize, bitCount, source, sourceSize);
        to.bits = out.data() + kInfoHeaderSize + tableSize;
        to.height = height;
        to.rowBytes = rowBytes;
        to.keepAlpha = from.header.biBitCount == 32;
        const bool stretched = stretch != 0 && (from.width != width || from.height != height);
        ConvertPixels(from, to, width, height, stretched);
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
    return true;
}

bool CDib::ReadBitmapFile(const wchar_t* path, std::vector<unsigned char>& out)
{
    out.clear();
    const wchar_t* failure = ReadBitmap(path, out);
    if (failure == nullptr) return true;
    out.clear();
    out.shrink_to_fit();
    ShowMessage(path, failure);
    return false;
}

int CDib::WriteBitmapFile(const wchar_t* path, const unsigned char* dib, size_t size)
{
    const wchar_t* failure = WriteBitmap(path, dib, size);
    if (failure == nullptr) return 1;
    ShowMessage(path, failure);
    return 0;
}

}  // namespace partfam
