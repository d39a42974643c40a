// Icon images as pixels: decoding the two forms an icon image takes (a device-independent
// bitmap with its mask, or a PNG file) into RGBA, and a 32-bit bitmap made from RGBA pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace partfam::icons {

// Whether data starts with the PNG signature.
bool IsPng(const unsigned char* data, size_t size);
// Width and height from the PNG header (the IHDR chunk right after the signature).
bool ReadPngSize(const unsigned char* data, size_t size, uint32_t& width, uint32_t& height);

// The largest side decoded, in pixels.
constexpr uint32_t kMaxDecodedSide = 4096;

// Decodes an icon image into width x height x 4 bytes (red, green, blue, alpha), top row first.
// A bitmap image needs its header, colour table, colour rows and mask rows inside data; its
// transparency comes from the alpha of a 32-bit image when any pixel has one, otherwise from the
// mask. false when the data does not decode.
bool DecodeIconImage(const unsigned char* data, size_t size, unsigned& width, unsigned& height,
                     std::vector<unsigned char>& rgba);

// A packed 32-bit bitmap (40-byte header, no colour table, rows bottom row first, blue, green,
// red, alpha) of the pixels.
std::vector<unsigned char> PackedDibFromRgba(unsigned width, unsigned height, const std::vector<unsigned char>& rgba);

}  // namespace partfam::icons
