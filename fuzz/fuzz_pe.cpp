// Arbitrary bytes as a program file through PeFile: every icon and icon group it lists can be
// read, holds no more bytes than the file, and reads the same twice.
#include "icons/pe_file.h"
#include "scratch_folder.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    const std::string input = fuzz::ScratchPath("input.exe");
    fuzz::WriteInput(input, data, size);

    std::unique_ptr<PeFile> pe = PeFile::Open(fuzz::WidePath(input).c_str());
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
