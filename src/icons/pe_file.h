// The resources of a program file (PE32 or PE32+, any machine type), read as data.
//
// Opening reads the headers and the section table, then the resource directory tree, walking
// the three levels (type, name, language) the format has and no deeper, so a directory that
// points back at itself cannot make the walk loop. A resource's bytes are copied from the
// bytes read at opening when they hold them, and read from the file otherwise. Every offset,
// size and count is checked against the file before it is used.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace partfam::icons {

class InputFile;

// A resource type or name: an integer id, or a name compared ignoring case.
struct ResourceKey {
    bool isId = false;
    uint16_t id = 0;
    std::wstring name;

    // "#123" is the id 123 (decimal digits only, at most 65535); anything else is a name.
    static ResourceKey FromText(const wchar_t* text);
    static ResourceKey FromId(uint16_t id);
    // "#123" for an id, the name otherwise.
    std::wstring Text() const;
};

class PeFile {
public:
    // null when the file cannot be read or is not a PE32/PE32+ file. A file without a resource
    // section opens and has no resources.
    static std::unique_ptr<PeFile> Open(const wchar_t* path);
    ~PeFile();

    // The bytes of resource (type, name) in its first language, in directory order; false when
    // there is none or its bytes lie outside the file.
    bool ReadResource(uint16_t type, const ResourceKey& name, std::vector<unsigned char>& data) const;
    // The names of the resources of a type, in directory order.
    std::vector<ResourceKey> ResourceNames(uint16_t type) const;

private:
    struct Resource;
    struct Section;
    PeFile();
    static bool ReadSections(const InputFile& file, uint64_t tableOffset, uint16_t count,
                             std::vector<Section>& sections);
    static const Section* SectionHolding(const std::vector<Section>& sections, uint32_t rva, uint64_t size);
    void ReadTree(const std::vector<Section>& sections, uint32_t resourceRva);
    const Resource* Find(uint16_t type, const ResourceKey& name) const;
    std::unique_ptr<InputFile> m_file;
    std::vector<Resource> m_resources;
    // The bytes from the tree's start to the end of its section, at m_treeOffset in the file.
    std::vector<unsigned char> m_treeBytes;
    uint64_t m_treeOffset = 0;
};

}  // namespace partfam::icons
