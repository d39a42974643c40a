// Arbitrary bytes as an icon file through CIcons: reading in both forms, every image made into
// an icon handle, written as a bitmap file and put on the clipboard. What reads writes back to
// an icon file that reads to the same images.
#include <partfam/icons.h>

#include "scratch_folder.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace partfam;

namespace {

class Silent : public IMessageSink {
public:
    void ShowMessage(const wchar_t*, const wchar_t*) override {}
};

// Compares the images in order by data size and bytes alone; the width, height and depth fields
// are not looked at. The sizes are tested first, so memcmp never runs past the shorter block.
bool SameImages(const ICONRESOURCE& a, const ICONRESOURCE& b)
{
    if (a.ImageCount != b.ImageCount) return false;
    for (uint32_t i = 0; i < a.ImageCount; ++i) {
        const ICONIMAGE& x = a.Images[i];
        const ICONIMAGE& y = b.Images[i];
        if (x.ImageDataSize != y.ImageDataSize || std::memcmp(x.ImageData, y.ImageData, x.ImageDataSize) != 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, because the pointer given to SetMessageSink has to stay valid after this call
    // returns.
    static Silent silent;
    SetMessageSink(&silent);
    if (size > 1 << 18) return 0;
    const std::string inputFile = fuzz::ScratchPath("input.ico");
    fuzz::WriteInput(inputFile, data, size);
    const std::wstring input = fuzz::WidePath(inputFile), again = fuzz::WidePath(fuzz::ScratchPath("again.ico"));
    const std::wstring list = fuzz::WidePath(fuzz::ScratchPath("list.ico"));
    const std::wstring bitmap = fuzz::WidePath(fuzz::ScratchPath("image.bmp"));

    CIcons icons;
    // The read gets no length for this array. An icon file counts its images in 16 bits, at most
    // 65535, so 65536 slots are enough.
    static std::vector<HICON> handles(0x10000, nullptr);
    Error_ReadIconFromICOFile error = IcoReadOk;
    ICONRESOURCE* icon = icons.ReadIconFromICOFile(input.c_str(), handles.data(), error);
    // Done before the result is looked at, so handles made ahead of a failed read are released
    // too. Slots go back to null for the next input, as the array is reused.
    for (HICON& h : handles) {
        DestroyIcon(h);
        h = nullptr;
    }
    if ((icon == nullptr) != (error != IcoReadOk)) std::abort();
    if (icon == nullptr) return 0;

    std::vector<ICONIMAGE*> images;
    for (uint32_t i = 0; i < icon->ImageCount; ++i) {
        ICONIMAGE* image = &icon->Images[i];
        images.push_back(image);
        icons.IconImageToBMPFile(bitmap.c_str(), image);
        icons.IconImageToClipBoard(image);
        // Zeroed first, so that the free below gets a null pointer if the clipboard yields no
        // image.
        ICONIMAGE converted{};
        converted.ImageWidth = converted.ImageHeight = 16;
        converted.BitsPerPixel = 4;
        icons.IconImageFromClipBoard(&converted, 1);
        std::free(converted.ImageData);
    }
    if (icons.WriteIconToICOFile(icon, again.c_str()) != 1) std::abort();
    ICONRESOURCE* reread = icons.ReadIconFromICOFile(again.c_str());
    if (reread == nullptr || !SameImages(*icon, *reread)) std::abort();
    FreeIconResource(reread);
    // The list points into icon's own images, so icon is freed only after this write.
    if (icons.WriteIconToICOFile(images, list.c_str()) != 1) std::abort();
    FreeIconResource(icon);
    return 0;
}
