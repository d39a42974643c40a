// Builds small program files (PE32 or PE32+) holding given resources, for the tests, the fuzz
// seeds and the benchmarks. The file is what a linker would write, minus code: DOS header,
// PE headers, an optional padding section, and a resource section with the usual layout
// (directories, then data entries, then names, then the resources' bytes). The builder reports
// where it put each part, so that a test can damage the file at a known place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace partfam::testing {

// A resource type or name as the file stores it: an id, or UTF-16 units (not checked, so a
// test can give broken surrogates).
struct PeKey {
    bool isName = false;
    uint16_t id = 0;
    std::u16string name;

    static PeKey Id(uint16_t id);
    static PeKey Name(std::u16string name);
};

struct PeResource {
    PeKey type;
    PeKey name;
    uint16_t language = 1033;
    std::vector<unsigned char> bytes;
};

struct PeOptions {
    bool pe32Plus = false;
    // The size of a section of zeros placed before the resource section; 0 for none.
    uint32_t paddingSize = 0;
};

// Where the builder put the parts of a resource, as file offsets.
struct PePlacement {
    uint64_t typeEntry = 0;      // the 8-byte entry of the type in the root directory
    uint64_t typeDirectory = 0;  // the directory of the type's names
    uint64_t nameEntry = 0;      // the entry of the name in the type's directory
    uint64_t nameDirectory = 0;  // the directory of the name's languages
    uint64_t languageEntry = 0;  // the entry of the language in the name's directory
    uint64_t dataEntry = 0;      // the 16-byte data entry
    uint64_t nameString = 0;     // the length-prefixed name; 0 for an id
    uint64_t bytes = 0;          // the resource's bytes
};

struct PeBuilt {
    std::vector<unsigned char> bytes;
    uint64_t peOffset = 0;           // the "PE\0\0" signature
    uint64_t optionalHeader = 0;     // the optional header
    uint64_t directoryCount = 0;     // the count of data directories in the optional header
    uint64_t resourceDirectory = 0;  // the resource data directory (RVA, size) in the optional header
    uint64_t sectionTable = 0;
    uint64_t resourceSectionHeader = 0;  // the resource section's 40-byte header
    uint64_t tree = 0;                   // the resource tree, at the start of its section
    uint32_t treeRva = 0;
    std::vector<PePlacement> placements;  // one for each resource given, in the same order
};

// Types and the names of a type keep the order they first appear in; resources given with the
// same type and name become that name's languages, in the order given. Entries are written in
// that order too, so a test decides whether named entries come first as the format asks.
PeBuilt BuildPe(const std::vector<PeResource>& resources, const PeOptions& options = {});

// An icon image of an icon group: its size, colour count and bit depth as the group's entry
// states them, and the image's bytes (the type-3 resource).
struct PeIconImage {
    uint16_t id = 0;
    uint8_t width = 0;
    uint8_t height = 0;
    uint8_t colors = 0;
    uint16_t planes = 1;
    uint16_t bitCount = 32;
    std::vector<unsigned char> bytes;
};

// A 32-bit icon image of the given size: the bitmap header, pixels from seed, an empty mask.
std::vector<unsigned char> IconImageBytes(int width, int height, unsigned seed);
// The bytes of an icon group (type 14) naming the images by id.
std::vector<unsigned char> IconGroupBytes(const std::vector<PeIconImage>& images);
// Adds the images as type-3 resources and the group naming them as a type-14 resource.
void AddIconGroup(std::vector<PeResource>& resources, const PeKey& groupName, const std::vector<PeIconImage>& images);

// Writes bytes to path; false when the file cannot be written.
bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace partfam::testing
