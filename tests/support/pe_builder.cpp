#include "support/pe_builder.h"

#include <algorithm>
#include <cstdio>

namespace partfam::testing {

namespace {

constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kFileAlignment = 0x200;
constexpr uint64_t kDosHeaderSize = 0x40;
constexpr uint64_t kSectionHeaderSize = 40;

void Put16(std::vector<unsigned char>& out, uint64_t at, uint32_t v)
{
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

void Put32(std::vector<unsigned char>& out, uint64_t at, uint32_t v)
{
    Put16(out, at, v);
    Put16(out, at + 2, v >> 16);
}

void Put64(std::vector<unsigned char>& out, uint64_t at, uint64_t v)
{
    Put32(out, at, uint32_t(v));
    Put32(out, at + 4, uint32_t(v >> 32));
}

uint64_t RoundUp(uint64_t value, uint64_t unit)
{
    return (value + unit - 1) / unit * unit;
}

bool SameKey(const PeKey& a, const PeKey& b)
{
    return a.isName == b.isName && (a.isName ? a.name == b.name : a.id == b.id);
}

// The resources grouped as the tree stores them: types, their names, each name's languages
// (indices into the resources given).
struct NameNode {
    PeKey key;
    std::vector<size_t> languages;
};
struct TypeNode {
    PeKey key;
    std::vector<NameNode> names;
};

std::vector<TypeNode> Group(const std::vector<PeResource>& resources)
{
    std::vector<TypeNode> types;
    for (size_t i = 0; i < resources.size(); ++i) {
        TypeNode* type = nullptr;
        for (TypeNode& t : types) {
            if (SameKey(t.key, resources[i].type)) type = &t;
        }
        if (type == nullptr) type = &types.emplace_back(TypeNode{resources[i].type, {}});
        NameNode* name = nullptr;
        for (NameNode& n : type->names) {
            if (SameKey(n.key, resources[i].name)) name = &n;
        }
        if (name == nullptr) name = &type->names.emplace_back(NameNode{resources[i].name, {}});
        name->languages.push_back(i);
    }
    return types;
}

uint64_t DirectorySize(size_t entries)
{
    return 16 + 8 * uint64_t(entries);
}

// The resource section's bytes, its parts' offsets in the section recorded in placements.
class TreeWriter {
public:
    TreeWriter(const std::vector<PeResource>& resources, uint32_t rva) : m_resources(resources), m_rva(rva) {}

    std::vector<unsigned char> Write(std::vector<PePlacement>& placements)
    {
        const std::vector<TypeNode> types = Group(m_resources);
        placements.assign(m_resources.size(), PePlacement());

        // Directories first: the root, every type's, every name's.
        uint64_t end = DirectorySize(types.size());
        std::vector<uint64_t> typeDirectories, nameDirectories;
        for (const TypeNode& type : types) {
            typeDirectories.push_back(end);
            end += DirectorySize(type.names.size());
        }
        for (const TypeNode& type : types) {
            for (const NameNode& name : type.names) {
                nameDirectories.push_back(end);
                end += DirectorySize(name.languages.size());
            }
        }
        const uint64_t dataEntries = end;
        end += 16 * uint64_t(m_resources.size());
        // The names, then the resources' bytes.
        std::vector<uint64_t> typeNames, nameNames;
        for (const TypeNode& type : types) {
            typeNames.push_back(NameAt(end, type.key));
            for (const NameNode& name : type.names) nameNames.push_back(NameAt(end, name.key));
        }
        std::vector<uint64_t> dataAt;
        for (const PeResource& resource : m_resources) {
            end = RoundUp(end, 8);
            dataAt.push_back(end);
            end += resource.bytes.size();
        }
        m_out.assign(end, 0);

        WriteDirectoryHeader(0, CountNamed(types), types.size() - CountNamed(types));
        size_t nameIndex = 0;
        for (size_t t = 0; t < types.size(); ++t) {
            const TypeNode& type = types[t];
            const uint64_t typeEntry = DirectorySize(0) + 8 * t;
            WriteEntry(typeEntry, type.key, typeNames[t], 0x80000000u | uint32_t(typeDirectories[t]));
            WriteKey(typeNames[t], type.key);
            WriteDirectoryHeader(typeDirectories[t], CountNamed(type.names),
                                 type.names.size() - CountNamed(type.names));
            for (size_t n = 0; n < type.names.size(); ++n, ++nameIndex) {
                const NameNode& name = type.names[n];
                const uint64_t nameEntry = typeDirectories[t] + DirectorySize(0) + 8 * n;
                const uint64_t nameDirectory = nameDirectories[nameIndex];
                WriteEntry(nameEntry, name.key, nameNames[nameIndex], 0x80000000u | uint32_t(nameDirectory));
                WriteKey(nameNames[nameIndex], name.key);
                WriteDirectoryHeader(nameDirectory, 0, name.languages.size());
                for (size_t l = 0; l < name.languages.size(); ++l) {
                    const size_t i = name.languages[l];
                    const uint64_t languageEntry = nameDirectory + DirectorySize(0) + 8 * l;
                    const uint64_t dataEntry = dataEntries + 16 * i;
                    WriteEntry(languageEntry, PeKey::Id(m_resources[i].language), 0, uint32_t(dataEntry));
                    Put32(m_out, dataEntry, m_rva + uint32_t(dataAt[i]));
                    Put32(m_out, dataEntry + 4, uint32_t(m_resources[i].bytes.size()));
                    std::copy(m_resources[i].bytes.begin(), m_resources[i].bytes.end(), m_out.begin() + dataAt[i]);
                    placements[i] = {typeEntry, typeDirectories[t],   nameEntry, nameDirectory, languageEntry,
                                     dataEntry, nameNames[nameIndex], dataAt[i]};
                    if (!name.key.isName) placements[i].nameString = 0;
                }
            }
        }
        return m_out;
    }

private:
    // Reserves room for a name at end; 0 for an id.
    static uint64_t NameAt(uint64_t& end, const PeKey& key)
    {
        if (!key.isName) return 0;
        const uint64_t at = end;
        end += 2 + 2 * uint64_t(key.name.size());
        return at;
    }

    // A directory counts its named entries apart from its id entries.
    void WriteDirectoryHeader(uint64_t at, size_t named, size_t ids)
    {
        Put16(m_out, at + 12, uint32_t(named));
        Put16(m_out, at + 14, uint32_t(ids));
    }

    template <typename Node>
    static size_t CountNamed(const std::vector<Node>& nodes)
    {
        size_t named = 0;
        for (const Node& node : nodes) named += node.key.isName ? 1 : 0;
        return named;
    }

    void WriteEntry(uint64_t at, const PeKey& key, uint64_t nameAt, uint32_t target)
    {
        Put32(m_out, at, key.isName ? 0x80000000u | uint32_t(nameAt) : key.id);
        Put32(m_out, at + 4, target);
    }

    void WriteKey(uint64_t at, const PeKey& key)
    {
        if (!key.isName) return;
        Put16(m_out, at, uint32_t(key.name.size()));
        for (size_t i = 0; i < key.name.size(); ++i) Put16(m_out, at + 2 + 2 * i, key.name[i]);
    }

    const std::vector<PeResource>& m_resources;
    uint32_t m_rva;
    std::vector<unsigned char> m_out;
};

void WriteSectionHeader(std::vector<unsigned char>& out, uint64_t at, const char* name, uint32_t virtualSize,
                        uint32_t rva, uint32_t rawSize, uint32_t rawOffset)
{
    for (int i = 0; i < 8 && name[i] != 0; ++i) out[at + i] = uint8_t(name[i]);
    Put32(out, at + 8, virtualSize);
    Put32(out, at + 12, rva);
    Put32(out, at + 16, rawSize);
    Put32(out, at + 20, rawOffset);
    Put32(out, at + 36, 0x40000040u);  // initialised data, readable
}

}  // namespace

PeKey PeKey::Id(uint16_t id)
{
    PeKey key;
    key.id = id;
    return key;
}

PeKey PeKey::Name(std::u16string name)
{
    PeKey key;
    key.isName = true;
    key.name = std::move(name);
    return key;
}

PeBuilt BuildPe(const std::vector<PeResource>& resources, const PeOptions& options)
{
    PeBuilt built;
    const uint64_t optionalSize = options.pe32Plus ? 240 : 224;
    const uint16_t sectionCount = options.paddingSize > 0 ? 2 : 1;
    built.peOffset = kDosHeaderSize;
    built.optionalHeader = built.peOffset + 4 + 20;
    built.sectionTable = built.optionalHeader + optionalSize;
    const uint64_t headersSize = RoundUp(built.sectionTable + kSectionHeaderSize * sectionCount, kFileAlignment);

    uint64_t fileEnd = headersSize;
    uint32_t rva = kSectionAlignment;
    const uint64_t paddingOffset = fileEnd;
    const uint32_t paddingRva = rva;
    if (options.paddingSize > 0) {
        fileEnd += RoundUp(options.paddingSize, kFileAlignment);
        rva += uint32_t(RoundUp(options.paddingSize, kSectionAlignment));
    }
    built.tree = fileEnd;
    built.treeRva = rva;
    std::vector<unsigned char> tree = TreeWriter(resources, rva).Write(built.placements);
    for (PePlacement& p : built.placements) {
        for (uint64_t* offset : {&p.typeEntry, &p.typeDirectory, &p.nameEntry, &p.nameDirectory, &p.languageEntry,
                                 &p.dataEntry, &p.bytes}) {
            *offset += built.tree;
        }
        if (p.nameString != 0) p.nameString += built.tree;
    }
    const uint64_t treeRawSize = RoundUp(tree.size(), kFileAlignment);
    fileEnd += treeRawSize;
    const uint32_t imageSize = rva + uint32_t(RoundUp(tree.size(), kSectionAlignment));

    std::vector<unsigned char>& out = built.bytes;
    out.assign(fileEnd, 0);
    out[0] = 'M';
    out[1] = 'Z';
    Put32(out, 0x3C, uint32_t(built.peOffset));
    out[built.peOffset] = 'P';
    out[built.peOffset + 1] = 'E';
    const uint64_t coff = built.peOffset + 4;
    Put16(out, coff, options.pe32Plus ? 0x8664 : 0x14C);
    Put16(out, coff + 2, sectionCount);
    Put16(out, coff + 16, uint32_t(optionalSize));
    Put16(out, coff + 18, options.pe32Plus ? 0x0022 : 0x0102);  // executable; large-address or 32-bit

    const uint64_t opt = built.optionalHeader;
    Put16(out, opt, options.pe32Plus ? 0x20B : 0x10B);
    out[opt + 2] = 14;                           // linker version
    Put32(out, opt + 8, uint32_t(treeRawSize));  // initialised data
    if (options.pe32Plus) {
        Put64(out, opt + 24, 0x140000000ull);
    } else {
        Put32(out, opt + 28, 0x400000);
    }
    Put32(out, opt + 32, kSectionAlignment);
    Put32(out, opt + 36, kFileAlignment);
    Put16(out, opt + 40, 6);  // operating system version
    Put16(out, opt + 48, 6);  // subsystem version
    Put32(out, opt + 56, imageSize);
    Put32(out, opt + 60, uint32_t(headersSize));
    Put16(out, opt + 68, 2);  // graphical subsystem
    const uint64_t directories = opt + (options.pe32Plus ? 112 : 96);
    if (options.pe32Plus) {
        Put64(out, opt + 72, 0x100000);
        Put64(out, opt + 80, 0x1000);
        Put64(out, opt + 88, 0x100000);
        Put64(out, opt + 96, 0x1000);
    } else {
        Put32(out, opt + 72, 0x100000);
        Put32(out, opt + 76, 0x1000);
        Put32(out, opt + 80, 0x100000);
        Put32(out, opt + 84, 0x1000);
    }
    built.directoryCount = directories - 4;
    Put32(out, built.directoryCount, 16);
    built.resourceDirectory = directories + 8 * 2;
    Put32(out, built.resourceDirectory, built.treeRva);
    Put32(out, built.resourceDirectory + 4, uint32_t(tree.size()));

    uint64_t header = built.sectionTable;
    if (options.paddingSize > 0) {
        WriteSectionHeader(out, header, ".pad", options.paddingSize, paddingRva,
                           uint32_t(RoundUp(options.paddingSize, kFileAlignment)), uint32_t(paddingOffset));
        header += kSectionHeaderSize;
    }
    built.resourceSectionHeader = header;
    WriteSectionHeader(out, header, ".rsrc", uint32_t(tree.size()), built.treeRva, uint32_t(treeRawSize),
                       uint32_t(built.tree));
    std::copy(tree.begin(), tree.end(), out.begin() + built.tree);
    return built;
}

std::vector<unsigned char> IconImageBytes(int width, int height, unsigned seed)
{
    const uint64_t pixels = uint64_t(width) * height * 4;
    const uint64_t maskRow = (uint64_t(width) + 31) / 32 * 4;
    std::vector<unsigned char> out(40 + pixels + maskRow * height, 0);
    Put32(out, 0, 40);
    Put32(out, 4, uint32_t(width));
    Put32(out, 8, uint32_t(height) * 2);  // the colour rows and the mask rows
    Put16(out, 12, 1);
    Put16(out, 14, 32);
    Put32(out, 20, uint32_t(pixels));
    for (uint64_t i = 0; i < pixels; ++i) out[40 + i] = uint8_t(seed + i * 7);
    return out;
}

std::vector<unsigned char> IconGroupBytes(const std::vector<PeIconImage>& images)
{
    std::vector<unsigned char> out(6 + 14 * images.size(), 0);
    Put16(out, 2, 1);
    Put16(out, 4, uint32_t(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        const PeIconImage& image = images[i];
        const uint64_t at = 6 + 14 * i;
        out[at] = image.width;
        out[at + 1] = image.height;
        out[at + 2] = image.colors;
        Put16(out, at + 4, image.planes);
        Put16(out, at + 6, image.bitCount);
        Put32(out, at + 8, uint32_t(image.bytes.size()));
        Put16(out, at + 12, image.id);
    }
    return out;
}

void AddIconGroup(std::vector<PeResource>& resources, const PeKey& groupName, const std::vector<PeIconImage>& images)
{
    for (const PeIconImage& image : images) resources.push_back({PeKey::Id(3), PeKey::Id(image.id), 1033, image.bytes});
    resources.push_back({PeKey::Id(14), groupName, 1033, IconGroupBytes(images)});
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

}  // namespace partfam::testing
