// Little-endian numbers in byte buffers, and a file read at offsets. Every format of this
// folder stores its numbers little-endian whatever the machine, so fields are read and written
// byte by byte, never through a cast.
#pragma once

#include <partfam/icons.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace partfam::icons {

inline uint16_t Load16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Load32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t Load64(const unsigned char* p) { return Load32(p) | (uint64_t(Load32(p + 4)) << 32); }
inline void Store16(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void Store32(unsigned char* p, uint32_t v)
{
    Store16(p, v);
    Store16(p + 2, v >> 16);
}

// The information header's fields at p (40 bytes: the start of a packed bitmap, an icon
// image or a read header).
inline BITMAPINFOHEADER LoadInfoHeader(const unsigned char* p)
{
    BITMAPINFOHEADER h;
    h.biSize = Load32(p);
    h.biWidth = int32_t(Load32(p + 4));
    h.biHeight = int32_t(Load32(p + 8));
    h.biPlanes = Load16(p + 12);
    h.biBitCount = Load16(p + 14);
    h.biCompression = Load32(p + 16);
    h.biSizeImage = Load32(p + 20);
    h.biXPelsPerMeter = int32_t(Load32(p + 24));
    h.biYPelsPerMeter = int32_t(Load32(p + 28));
    h.biClrUsed = Load32(p + 32);
    h.biClrImportant = Load32(p + 36);
    return h;
}

// A file opened for reading; its size is taken once at opening.
class InputFile {
public:
    explicit InputFile(const wchar_t* path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    uint64_t Size() const { return m_size; }
    // Reads count bytes at offset; false (nothing promised of out) when the file holds fewer.
    bool ReadAt(uint64_t offset, void* out, size_t count) const;

private:
    std::FILE* m_file = nullptr;
    uint64_t m_size = 0;
};

}  // namespace partfam::icons
