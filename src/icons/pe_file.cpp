// Being written: the reader of program files.
#include "icons/pe_file.h"

#include "icons/bytes.h"

namespace partfam::icons {

struct PeFile::Resource {};

PeFile::PeFile() = default;
PeFile::~PeFile() = default;

ResourceKey ResourceKey::FromText(const wchar_t*) { return {}; }
ResourceKey ResourceKey::FromId(uint16_t id)
{
    ResourceKey key;
    key.isId = true;
    key.id = id;
    return key;
}
std::wstring ResourceKey::Text() const { return isId ? L"#" + std::to_wstring(id) : name; }

std::unique_ptr<PeFile> PeFile::Open(const wchar_t*) { return nullptr; }
bool PeFile::ReadResource(uint16_t, const ResourceKey&, std::vector<unsigned char>&) const { return false; }
std::vector<ResourceKey> PeFile::ResourceNames(uint16_t) const { return {}; }

}  // namespace partfam::icons
