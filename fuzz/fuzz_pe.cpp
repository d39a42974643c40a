// Arbitrary bytes as a program file through PeFile: every icon and icon group it lists can be
// read, holds no more bytes than the file, and reads the same twice.
#include "icons/pe_file.h"

#include <partfam/platform.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace partfam;
using namespace partfam::icons;

namespace {

std::string g_folder;

void RemoveFolder()
{
    std::remove((g_folder + "/input.exe").c_str());
    rmdir(g_folder.c_str());
}

// One folder per process for the input; gone when the process ends.
const std::string& Folder()
{
    if (g_folder.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/partfam-fuzz-pe-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        g_folder = pattern;
        std::atexit(RemoveFolder);
    }
    return g_folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    const std::string input = Folder() + "/input.exe";
    FILE* f = std::fopen(input.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    std::unique_ptr<PeFile> pe = PeFile::Open(FromUtf8(input.data(), input.size()).c_str());
    if (pe == nullptr) return 0;
    for (uint16_t type : {3, 14}) {
        for (const ResourceKey& name : pe->ResourceNames(type)) {
            std::vector<unsigned char> first, again;
            if (!pe->ReadResource(type, name, first) || !pe->ReadResource(type, name, again)) std::abort();
            if (first.size() > size || first != again) std::abort();
        }
    }
    return 0;
}
