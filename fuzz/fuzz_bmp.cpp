// Arbitrary bytes as a bitmap file through ReadBitmapFile. What reads converts to other formats
// without failing, and writes to a file that reads back as the same packed bitmap. The bytes
// after the file header are also taken as a packed bitmap as it is, of any length, the way a
// bitmap from the clipboard comes.
#include <partfam/icons.h>

#include "scratch_folder.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace partfam;

namespace {

class Silence : public IMessageSink {
public:
    void ShowMessage(const wchar_t*, const wchar_t*) override {}
};

// Whether a read bitmap is one ConvertFormat takes: uncompressed, one plane, a depth it knows,
// a width above 0 and a height other than 0 and -2^31.
bool Convertible(const std::vector<unsigned char>& dib)
{
    auto load16 = [&](size_t at) { return unsigned(dib[at] | dib[at + 1] << 8); };
    auto load32 = [&](size_t at) { return uint32_t(load16(at) | load16(at + 2) << 16); };
    const int32_t width = int32_t(load32(4)), height = int32_t(load32(8));
    const unsigned bits = load16(14);
    const bool knownDepth = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    return load32(16) == 0 && load16(12) == 1 && knownDepth && width > 0 && height != 0 && height != INT32_MIN;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) return 0;
    static Silence silence;
    SetMessageSink(&silence);
    const std::string input = fuzz::ScratchPath("input.bmp"), saved = fuzz::ScratchPath("saved.bmp");
    fuzz::WriteInput(input, data, size);

    if (size > 14) {
        std::vector<unsigned char> packed(data + 14, data + size), out;
        unsigned char table[1024];
        CDib::FillColorTable(table, 8, packed.data(), packed.size());
        CDib::ConvertFormat(packed.data(), packed.size(), 24, 24, 8, 1, out);
    }

    std::vector<unsigned char> dib;
    if (!CDib::ReadBitmapFile(fuzz::WidePath(input).c_str(), dib)) {
        if (!dib.empty()) std::abort();
        return 0;
    }
    if (dib.size() < 40) std::abort();

    struct Target {
        unsigned width, height, bits;
        int stretch;
    };
    const Target targets[] = {{16, 16, 4, 0}, {32, 32, 8, 1}, {48, 48, 32, 1}};
    for (const Target& t : targets) {
        std::vector<unsigned char> out;
        const bool converted = CDib::ConvertFormat(dib.data(), dib.size(), t.width, t.height, t.bits, t.stretch, out);
        if (converted != Convertible(dib)) std::abort();
        if (converted && out.size() != 40 + (t.bits <= 8 ? 4u << t.bits : 0u) + CDib::RowBytes(t.width, 1, t.bits) * t.height) {
            std::abort();
        }
    }

    if (CDib::WriteBitmapFile(fuzz::WidePath(saved).c_str(), dib.data(), dib.size()) != 1) std::abort();
    std::vector<unsigned char> again;
    if (!CDib::ReadBitmapFile(fuzz::WidePath(saved).c_str(), again) || again != dib) std::abort();
    return 0;
}
