// The reader of program files' resources. Layout of the parts read here:
//
//   DOS header      "MZ" at 0; at 0x3C the offset of the "PE\0\0" signature.
//   COFF header     20 bytes after the signature: the section count at 2, the size of the
//                   optional header at 16.
//   optional header its magic at 0 (0x10B PE32, 0x20B PE32+); the count of data directories at
//                   92 (PE32) or 108 (PE32+), the directories (RVA, size) right after it. The
//                   resource directory is the third.
//   section table   40 bytes a section, after the optional header: the virtual address at 12,
//                   the size of the raw data at 16, its file offset at 20.
//   resource tree   directories of 16 bytes (named entries at 12, id entries at 14), each
//                   followed by its 8-byte entries (name or id, then the offset of a
//                   subdirectory when the high bit is set, of a 16-byte data entry otherwise).
//                   Offsets are from the start of the tree; a name is a 16-bit length then that
//                   many UTF-16 units; a data entry holds the RVA and size of the bytes.
//
// Only the headers and the section holding the tree are read at opening, from the tree's start
// to the section's end; a resource's bytes are copied from there when they lie in it, and read
// from the file when asked for otherwise (data in another section).
//
// Damaged files: broken headers (signatures, magic, a section table the file does not hold)
// make Open fail. A resource tree that cannot be found opens as a file without resources. In
// the tree, what cannot be read is left out: a directory counting more entries than the tree
// holds after it, an entry whose directory, name or data entry lies outside the tree, a name
// of no characters, and a resource whose bytes are not all in the file. Of two resources with
// the same type and name the first in directory order is kept.
#include "icons/pe_file.h"

#include "icons/bytes.h"

#include <partfam/platform.h>

#include <algorithm>

namespace partfam::icons {

namespace {

constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint32_t kResourceDirectoryIndex = 2;
constexpr uint64_t kCoffHeaderSize = 20;
constexpr uint64_t kSectionHeaderSize = 40;
constexpr uint64_t kDirectoryHeaderSize = 16;
constexpr uint64_t kDirectoryEntrySize = 8;
constexpr uint64_t kDataEntrySize = 16;
constexpr uint32_t kHighBit = 0x80000000u;

// The offset of the PE signature, after checking the DOS header.
bool ReadPeOffset(const InputFile& file, uint64_t& peOffset)
{
    unsigned char dos[0x40];
    if (!file.ReadAt(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
    peOffset = Load32(dos + 0x3C);
    return true;
}

// The RVA of the resource tree from the optional header; 0 when the header has no resource
// directory. False when the optional header is not one of PE32 or PE32+.
bool ReadResourceRva(const std::vector<unsigned char>& optional, uint32_t& resourceRva)
{
    if (optional.size() < 2) return false;
    const uint16_t magic = Load16(optional.data());
    uint64_t countAt = 0;
    if (magic == kPe32Magic) {
        countAt = 92;
    } else if (magic == kPe32PlusMagic) {
        countAt = 108;
    } else {
        return false;
    }
    resourceRva = 0;
    const uint64_t directoryAt = countAt + 4 + 8 * uint64_t(kResourceDirectoryIndex);
    if (directoryAt + 8 > optional.size()) return true;
    if (Load32(optional.data() + countAt) <= kResourceDirectoryIndex) return true;
    resourceRva = Load32(optional.data() + directoryAt);
    return true;
}

// One entry of a directory of the tree.
struct DirectoryEntry {
    uint32_t name = 0;    // an id, or with the high bit the offset of a name
    uint32_t target = 0;  // with the high bit the offset of a subdirectory, else of a data entry

    bool IsNamed() const { return (name & kHighBit) != 0; }
    bool IsDirectory() const { return (target & kHighBit) != 0; }
    uint32_t NameOffset() const { return name & ~kHighBit; }
    uint32_t TargetOffset() const { return target & ~kHighBit; }
};

// A directory's entries: at first, count of them.
struct Directory {
    uint64_t first = 0;
    uint64_t count = 0;
};

// The resource tree's bytes and the reads of its parts, each checked against its size.
//
// Directories may share bytes or point back at each other; a walk of fixed depth still ends,
// but could read the same parts over and over. In a tree whose parts do not overlap, a walk
// reads each byte at most once, so the reads are counted and refused once they add up to more
// bytes than the tree has: that bounds the time and memory a walk takes by the file's size.
// Entries are counted as they are read, not when their directory is.
class ResourceTree {
public:
    explicit ResourceTree(const std::vector<unsigned char>& bytes) : m_bytes(bytes), m_budget(bytes.size()) {}

    // The directory at offset: where its entries start and how many there are; false when the
    // tree does not hold them all.
    bool ReadDirectory(uint64_t offset, Directory& directory)
    {
        if (!Take(offset, kDirectoryHeaderSize)) return false;
        const unsigned char* header = m_bytes.data() + offset;
        directory.first = offset + kDirectoryHeaderSize;
        directory.count = uint64_t(Load16(header + 12)) + Load16(header + 14);
        return directory.count <= (m_bytes.size() - directory.first) / kDirectoryEntrySize;
    }

    // Entry i of a directory; false once the walk has read as much as the tree holds.
    bool ReadEntry(const Directory& directory, uint64_t i, DirectoryEntry& entry)
    {
        const uint64_t offset = directory.first + i * kDirectoryEntrySize;
        if (i >= directory.count || !Take(offset, kDirectoryEntrySize)) return false;
        entry.name = Load32(m_bytes.data() + offset);
        entry.target = Load32(m_bytes.data() + offset + 4);
        return true;
    }

    // The key of an entry: its id, or its name read from the tree; false when the name is not
    // all in the tree.
    bool Key(const DirectoryEntry& entry, ResourceKey& key)
    {
        if (!entry.IsNamed()) {
            key = ResourceKey::FromId(uint16_t(entry.name));
            return true;
        }
        const uint64_t offset = entry.NameOffset();
        if (!Take(offset, 2)) return false;
        const uint64_t length = Load16(m_bytes.data() + offset);
        if (!Take(offset + 2, 2 * length)) return false;
        std::u16string units;
        for (uint64_t i = 0; i < length; ++i) units += char16_t(Load16(m_bytes.data() + offset + 2 + 2 * i));
        key.isId = false;
        key.id = 0;
        key.name = FromUtf16(units.data(), units.size());
        return true;
    }

    // The RVA and size of the data entry at offset; false when it is not all in the tree.
    bool DataEntry(uint64_t offset, uint32_t& rva, uint32_t& size)
    {
        if (!Take(offset, kDataEntrySize)) return false;
        rva = Load32(m_bytes.data() + offset);
        size = Load32(m_bytes.data() + offset + 4);
        return true;
    }

private:
    // Whether offset..offset+count lies in the tree and the walk may still read it.
    bool Take(uint64_t offset, uint64_t count)
    {
        if (offset > m_bytes.size() || count > m_bytes.size() - offset || count > m_budget) return false;
        m_budget -= count;
        return true;
    }

    const std::vector<unsigned char>& m_bytes;
    uint64_t m_budget;
};

// The RVA and size of the bytes of the first language in the directory at offset; false when
// that entry is not a data entry or cannot be read.
bool FirstLanguage(ResourceTree& tree, uint64_t offset, uint32_t& rva, uint32_t& size)
{
    Directory languages;
    DirectoryEntry entry;
    if (!tree.ReadDirectory(offset, languages) || !tree.ReadEntry(languages, 0, entry)) return false;
    return !entry.IsDirectory() && tree.DataEntry(entry.TargetOffset(), rva, size);
}

bool SameKey(const ResourceKey& a, const ResourceKey& b)
{
    if (a.isId || b.isId) return a.isId && b.isId && a.id == b.id;
    if (a.name.size() != b.name.size()) return false;
    for (size_t i = 0; i < a.name.size(); ++i) {
        if (ToUpperChar(a.name[i]) != ToUpperChar(b.name[i])) return false;
    }
    return true;
}

}  // namespace

// A section's bytes that the file holds: RVA..RVA+size is at file offset fileOffset.
struct PeFile::Section {
    uint32_t rva = 0;
    uint64_t size = 0;
    uint64_t fileOffset = 0;

    bool Holds(uint32_t start, uint64_t count) const
    {
        return start >= rva && start - rva <= size && count <= size - (start - rva);
    }
    uint64_t FileOffset(uint32_t start) const { return fileOffset + (start - rva); }
};

struct PeFile::Resource {
    uint16_t type = 0;
    ResourceKey name;
    uint64_t offset = 0;  // in the file
    uint32_t size = 0;
};

PeFile::PeFile() = default;
PeFile::~PeFile() = default;

// The section table, each section cut to the bytes the file holds. False when the file holds
// fewer section headers than the COFF header counts.
bool PeFile::ReadSections(const InputFile& file, uint64_t tableOffset, uint16_t count, std::vector<Section>& sections)
{
    if (tableOffset > file.Size() || count * kSectionHeaderSize > file.Size() - tableOffset) return false;
    std::vector<unsigned char> table(count * kSectionHeaderSize);
    if (!file.ReadAt(tableOffset, table.data(), table.size())) return false;
    for (uint16_t i = 0; i < count; ++i) {
        const unsigned char* header = table.data() + i * kSectionHeaderSize;
        Section section;
        section.rva = Load32(header + 12);
        section.size = Load32(header + 16);
        section.fileOffset = Load32(header + 20);
        // A section that starts past the end of the file holds nothing, not even a resource of
        // no bytes.
        if (section.fileOffset > file.Size()) continue;
        section.size = std::min(section.size, file.Size() - section.fileOffset);
        sections.push_back(section);
    }
    return true;
}

// The first section whose bytes in the file cover the RVA range rva..rva+size; null when none
// does.
const PeFile::Section* PeFile::SectionHolding(const std::vector<Section>& sections, uint32_t rva, uint64_t size)
{
    for (const Section& section : sections) {
        if (section.Holds(rva, size)) return &section;
    }
    return nullptr;
}

ResourceKey ResourceKey::FromText(const wchar_t* text)
{
    ResourceKey key;
    if (text == nullptr) return key;
    key.name = text;
    if (text[0] != L'#' || text[1] == 0) return key;
    uint32_t value = 0;
    for (const wchar_t* p = text + 1; *p != 0; ++p) {
        if (*p < L'0' || *p > L'9') return key;
        value = value * 10 + uint32_t(*p - L'0');
        if (value > 0xFFFF) return key;
    }
    if (value == 0) return key;
    return FromId(uint16_t(value));
}

ResourceKey ResourceKey::FromId(uint16_t id)
{
    ResourceKey key;
    key.isId = true;
    key.id = id;
    return key;
}

std::wstring ResourceKey::Text() const
{
    return isId ? L"#" + std::to_wstring(id) : name;
}

std::unique_ptr<PeFile> PeFile::Open(const wchar_t* path)
{
    std::unique_ptr<PeFile> pe(new PeFile());
    pe->m_file = std::make_unique<InputFile>(path);
    const InputFile& file = *pe->m_file;
    if (!file.IsOpen()) return nullptr;

    uint64_t peOffset = 0;
    if (!ReadPeOffset(file, peOffset)) return nullptr;
    unsigned char signature[4 + kCoffHeaderSize];
    if (!file.ReadAt(peOffset, signature, sizeof signature)) return nullptr;
    if (signature[0] != 'P' || signature[1] != 'E' || signature[2] != 0 || signature[3] != 0) return nullptr;
    const unsigned char* coff = signature + 4;
    const uint16_t sectionCount = Load16(coff + 2);
    const uint16_t optionalSize = Load16(coff + 16);

    const uint64_t optionalOffset = peOffset + sizeof signature;
    if (optionalOffset + optionalSize > file.Size()) return nullptr;
    std::vector<unsigned char> optional(optionalSize);
    if (!file.ReadAt(optionalOffset, optional.data(), optional.size())) return nullptr;
    uint32_t resourceRva = 0;
    if (!ReadResourceRva(optional, resourceRva)) return nullptr;

    std::vector<Section> sections;
    if (!ReadSections(file, optionalOffset + optionalSize, sectionCount, sections)) return nullptr;
    if (resourceRva != 0) pe->ReadTree(sections, resourceRva);
    return pe;
}

// Reads the tree at resourceRva, from there to the end of the section holding it, and keeps
// the resources whose bytes the file holds. The bytes read are kept too: a resource's bytes
// usually follow the tree in its section, and are then copied from there.
void PeFile::ReadTree(const std::vector<Section>& sections, uint32_t resourceRva)
{
    // The section that holds the root directory's header, not one that merely ends there.
    const Section* home = SectionHolding(sections, resourceRva, kDirectoryHeaderSize);
    if (home == nullptr) return;
    m_treeBytes.resize(home->size - (resourceRva - home->rva));
    m_treeOffset = home->FileOffset(resourceRva);
    if (!m_file->ReadAt(m_treeOffset, m_treeBytes.data(), m_treeBytes.size())) {
        m_treeBytes.clear();
        return;
    }
    ResourceTree tree(m_treeBytes);

    // Three levels: types, names, languages. Only the first language of a name is read.
    Directory types;
    DirectoryEntry typeEntry;
    if (!tree.ReadDirectory(0, types)) return;
    for (uint64_t t = 0; tree.ReadEntry(types, t, typeEntry); ++t) {
        Directory names;
        if (typeEntry.IsNamed() || !typeEntry.IsDirectory()) continue;
        if (!tree.ReadDirectory(typeEntry.TargetOffset(), names)) continue;
        DirectoryEntry nameEntry;
        for (uint64_t n = 0; tree.ReadEntry(names, n, nameEntry); ++n) {
            Resource resource;
            resource.type = uint16_t(typeEntry.name);
            uint32_t rva = 0;
            if (!nameEntry.IsDirectory() || !tree.Key(nameEntry, resource.name)) continue;
            if (!resource.name.isId && resource.name.name.empty()) continue;  // no key asks for it
            if (!FirstLanguage(tree, nameEntry.TargetOffset(), rva, resource.size)) continue;
            const Section* section = SectionHolding(sections, rva, resource.size);
            if (section == nullptr || Find(resource.type, resource.name) != nullptr) continue;
            resource.offset = section->FileOffset(rva);
            m_resources.push_back(std::move(resource));
        }
    }
}

const PeFile::Resource* PeFile::Find(uint16_t type, const ResourceKey& name) const
{
    for (const Resource& resource : m_resources) {
        if (resource.type == type && SameKey(resource.name, name)) return &resource;
    }
    return nullptr;
}

bool PeFile::ReadResource(uint16_t type, const ResourceKey& name, std::vector<unsigned char>& data) const
{
    if (!name.isId && name.name.empty()) return false;
    const Resource* resource = Find(type, name);
    if (resource == nullptr) return false;
    const uint64_t inTree = resource->offset - m_treeOffset;
    if (resource->offset >= m_treeOffset && inTree <= m_treeBytes.size() && resource->size <= m_treeBytes.size() - inTree) {
        data.assign(m_treeBytes.begin() + ptrdiff_t(inTree), m_treeBytes.begin() + ptrdiff_t(inTree + resource->size));
        return true;
    }
    data.resize(resource->size);
    return m_file->ReadAt(resource->offset, data.data(), data.size());
}

std::vector<ResourceKey> PeFile::ResourceNames(uint16_t type) const
{
    std::vector<ResourceKey> names;
    for (const Resource& resource : m_resources) {
        if (resource.type == type) names.push_back(resource.name);
    }
    return names;
}

}  // namespace partfam::icons
