// Arbitrary bytes as an icon file through CIcons: reading in both forms, every image made into
// an icon handle, written as a bitmap file and put on the clipboard. What reads writes back to
// an icon file that reads to the same images.
#include <partfam/icons.h>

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

std::string g_folder;

void RemoveFolder()
{
    for (const char* name : {"/input.ico", "/again.ico", "/list.ico", "/image.bmp"}) std::remove((g_folder + name).c_str());
    rmdir(g_folder.c_str());
}

// One folder per process for the files of a run; gone when the process ends.
const std::string& Folder()
{
    if (g_folder.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/partfam-fuzz-ico-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        g_folder = pattern;
        std::atexit(RemoveFolder);
    }
    return g_folder;
}

std::wstring Wide(const std::string& path) { return FromUtf8(path.data(), path.size()); }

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
    static Silent silent;
    SetMessageSink(&silent);
    if (size > 1 << 18) return 0;
    const std::wstring input = Wide(Folder() + "/input.ico"), again = Wide(Folder() + "/again.ico");
    const std::wstring list = Wide(Folder() + "/list.ico"), bitmap = Wide(Folder() + "/image.bmp");
    FILE* f = std::fopen((Folder() + "/input.ico").c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    CIcons icons;
    static std::vector<HICON> handles(0x10000, nullptr);
    Error_ReadIconFromICOFile error = IcoReadOk;
    ICONRESOURCE* icon = icons.ReadIconFromICOFile(input.c_str(), handles.data(), error);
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
    if (icons.WriteIconToICOFile(images, list.c_str()) != 1) std::abort();
    FreeIconResource(icon);
    return 0;
}
