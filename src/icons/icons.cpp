// Icon files, the icon groups of program files, icon handles, and the conversions of icon images
// to and from bitmaps.
#include <partfam/icons.h>

#include "icons/bytes.h"
#include "icons/icon_pixels.h"
#include "icons/pe_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

namespace partfam {

// What an HICON points to: a decoded copy of the pixels, independent of the ICONIMAGE it was made
// from. DestroyIcon releases it.
struct IconHandle {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<unsigned char> rgba;
};

// What an HINSTANCE points to here. It owns the opened program file, which goes away with it in
// FreeProgramFile.
struct ProgramModule {
    std::unique_ptr<icons::PeFile> file;
};

using namespace icons;

namespace {

constexpr uint16_t kIconImageType = 3;
constexpr uint16_t kIconGroupType = 14;
constexpr size_t kIconHeaderBytes = 6;
constexpr size_t kIconEntryBytes = 16;
// Two bytes shorter than an icon file's entry: the last field is the 16-bit id of an image
// resource in place of a 32-bit file offset.
constexpr size_t kGroupEntryBytes = 14;
constexpr size_t kNameCapacity = 260;  // of IconFileName and ModuleFileName, terminator included

// The messages of reading an icon file, by Error_ReadIconFromICOFile.
const wchar_t* const kIcoMessages[] = {
    L"",
    L"Error when opening an icon file!",
    L"Error when allocating memory for an icon!",
    L"Error when reading header of an icon file!",
    L"Error when reallocating memory for an icon!",
    L"Error when reallocating memory for an icon file!",
    L"Error when reading an icon file!",
    L"Error when locating content of an icon!",
    L"Error when reading content of an icon!",
    L"Error when transforming inner format of an icon!",
};

// The readers copy the path into a fixed array with wcscpy, so this test has to come first. 259
// characters pass, 260 do not, because the terminator needs a place.
bool FitsName(const wchar_t* path) { return path != nullptr && std::wcslen(path) < kNameCapacity; }

// A resource with room for count images, every field zero (IsChanged false, names empty).
ICONRESOURCE* NewResource(uint32_t count)
{
    // The images follow the fixed fields in the same block, so one free releases both. At least
    // one slot is allocated even for a count of 0. Zeroed memory also makes each ImageData null,
    // which lets FreeIconResource take a resource that is only partly filled.
    size_t bytes = offsetof(ICONRESOURCE, Images) + sizeof(ICONIMAGE) * std::max<uint32_t>(count, 1);
    auto* icon = static_cast<ICONRESOURCE*>(std::calloc(1, bytes));
    if (icon != nullptr) icon->ImageCount = count;
    return icon;
}

// Sets up an image from its data: size, depth and the pointers into the data. A pointer that
// would lie outside the data stays null, and so does every pointer of data too short to hold an
// information header. 0 only for a null image.
int AdjustIconImagePointers(ICONIMAGE* image)
{
    if (image == nullptr) return 0;
    // Everything derived is cleared before the first return, so an image whose buffer was replaced
    // keeps no pointer into the old one.
    image->InfoHeader = nullptr;
    image->ColorRows = nullptr;
    image->MaskRows = nullptr;
    image->ImageWidth = image->ImageHeight = image->BitsPerPixel = 0;
    const unsigned char* data = image->ImageData;
    size_t size = data != nullptr ? image->ImageDataSize : 0;
    if (IsPng(data, size)) {
        uint32_t width = 0, height = 0;
        if (ReadPngSize(data, size, width, height)) {
            image->ImageWidth = width;
            image->ImageHeight = height;
        }
        // Set even when the size could not be read: a PNG is decoded to RGBA whatever its own
        // depth is.
        image->BitsPerPixel = 32;
        return 1;
    }
    if (size < sizeof(BITMAPINFOHEADER)) return 1;
    image->InfoHeader = reinterpret_cast<BITMAPINFOHEADER*>(image->ImageData);
    BITMAPINFOHEADER header = LoadInfoHeader(data);
    image->ImageWidth = uint32_t(header.biWidth);
    // Halved because the header counts the mask rows too. A zero or negative height gives 0, and
    // the two row pointers then coincide.
    image->ImageHeight = header.biHeight > 0 ? uint32_t(header.biHeight / 2) : 0;
    image->BitsPerPixel = uint32_t(header.biPlanes) * header.biBitCount;
    if (header.biSize < sizeof(BITMAPINFOHEADER)) return 1;  // no rows can be placed after such a header
    header.biBitCount = uint16_t(image->BitsPerPixel);  // the table follows the depth of all planes
    // For 16 x 16 at 8 bits the colour rows start at 40 + 256 x 4 = 1064 and the mask at 1064 + 16
    // x 16 = 1320.
    uint64_t rowsAt = uint64_t(header.biSize) + CDib::ColorTableSize(header);
    uint64_t maskAt = rowsAt + CDib::RowBytes(image->ImageWidth, 1, image->BitsPerPixel) * image->ImageHeight;
    // Only the start of each part is tested. A non-null pointer does not prove that all the rows
    // fit, so code that reads them has to check the end itself, as ColorPartOf does.
    if (rowsAt <= size) image->ColorRows = image->ImageData + rowsAt;
    if (maskAt <= size) image->MaskRows = image->ImageData + maskAt;
    return 1;
}

void FreeImages(ICONRESOURCE* icon, uint32_t count)
{
    // Slots that were never filled hold null, which free accepts. The buffers must come from
    // malloc or calloc.
    for (uint32_t i = 0; i < count; ++i) {
        std::free(icon->Images[i].ImageData);
        icon->Images[i].ImageData = nullptr;
    }
}

// How reading an icon file failed: the code, and the message the message-box form shows (which
// differs from the code's own message for two steps).
struct ReadFailure {
    Error_ReadIconFromICOFile code = IcoReadOk;
    const wchar_t* message = L"";

    // The first argument is what the caller gets as a code, the second picks the text. A failed
    // image buffer, for example, is reported as IcoImageLocateFailed but worded as
    // IcoReallocFailed.
    void Set(Error_ReadIconFromICOFile c, Error_ReadIconFromICOFile shownAs)
    {
        code = c;
        // The enumerator is used directly as an index, so the order of kIcoMessages has to follow
        // the enum.
        message = kIcoMessages[shownAs];
    }
    void Set(Error_ReadIconFromICOFile c) { Set(c, c); }
};

// Reads the three header words: the image count, or -1 when they cannot be read or are not
// those of an icon file.
unsigned ReadICOHeader(const InputFile& file)
{
    unsigned char header[kIconHeaderBytes];
    // The count is a 16-bit word, so unsigned(-1) can never be mistaken for a real one.
    if (!file.ReadAt(0, header, sizeof header)) return unsigned(-1);
    // The second word is the file type: 1 for icons. A cursor file has 2 there and is refused.
    if (Load16(header) != 0 || Load16(header + 2) != 1) return unsigned(-1);
    return Load16(header + 4);
}

// Reads image i of an icon file from its directory entry into the resource. The image must lie
// inside the file before its buffer is allocated.
bool ReadImage(const InputFile& file, const unsigned char* entry, ICONIMAGE& image, ReadFailure& failure)
{
    // Only the size and offset are taken from the entry. Width, height and depth are worked out
    // from the image data by AdjustIconImagePointers.
    uint32_t size = Load32(entry + 8);
    uint32_t offset = Load32(entry + 12);
    // Added in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and pass.
    if (uint64_t(offset) + size > file.Size()) {
        failure.Set(IcoImageReadFailed);
        return false;
    }
    // The buffer belongs to the resource from here on, so a later failure needs no cleanup in this
    // function; ReadIcoFile frees the whole resource. The minimum of 1 is there because malloc(0)
    // may return null, which would look like a lack of memory.
    image.ImageData = static_cast<unsigned char*>(std::malloc(std::max<uint32_t>(size, 1)));
    if (image.ImageData == nullptr) {
        failure.Set(IcoImageLocateFailed, IcoReallocFailed);
        return false;
    }
    image.ImageDataSize = size;
    if (!file.ReadAt(offset, image.ImageData, size)) {
        failure.Set(IcoImageLocateFailed, IcoImageReadFailed);
        return false;
    }
    AdjustIconImagePointers(&image);
    return true;
}

// Common to the three ReadIconFromICOFile forms. It shows no message and leaves the reason in
// failure before each null return. icons may be null; otherwise it needs a place for each image in
// the file.
ICONRESOURCE* ReadIcoFile(const wchar_t* path, HICON* icons, ReadFailure& failure)
{
    if (!FitsName(path)) {
        failure.Set(IcoOpenFailed);
        return nullptr;
    }
    InputFile file(path);
    if (!file.IsOpen()) {
        failure.Set(IcoOpenFailed);
        return nullptr;
    }
    unsigned count = ReadICOHeader(file);
    if (count == unsigned(-1)) {
        failure.Set(IcoHeaderReadFailed);
        return nullptr;
    }
    // The directory must be in the file before anything is allocated for its images.
    std::vector<unsigned char> directory;
    // With 65535 images at most, the directory stays within 1048560 bytes.
    uint64_t directoryBytes = uint64_t(count) * kIconEntryBytes;
    if (kIconHeaderBytes + directoryBytes > file.Size()) {
        failure.Set(IcoDirectoryReadFailed);
        return nullptr;
    }
    try {
        directory.resize(size_t(directoryBytes));
    } catch (const std::bad_alloc&) {
        failure.Set(IcoDirectoryAllocFailed);
        return nullptr;
    }
    if (!file.ReadAt(kIconHeaderBytes, directory.data(), directory.size())) {
        failure.Set(IcoDirectoryReadFailed);
        return nullptr;
    }
    ICONRESOURCE* icon = NewResource(count);
    if (icon == nullptr) {
        failure.Set(IcoAllocFailed);
        return nullptr;
    }
    // The FitsName test at the top guarantees the room for this copy.
    std::wcscpy(icon->IconFileName, path);
    CIcons maker;
    for (uint32_t i = 0; i < count; ++i) {
        // One unreadable image gives up the whole file; the images already read are freed with the
        // resource.
        if (!ReadImage(file, directory.data() + i * kIconEntryBytes, icon->Images[i], failure)) {
            FreeIconResource(icon);
            return nullptr;
        }
        // An image that does not decode puts a null handle here but does not fail the read.
        if (icons != nullptr) icons[i] = maker.MakeIconFromResource(&icon->Images[i]);
    }
    return icon;
}

// --- writing icon files ----------------------------------------------------------------------

// The 16-byte directory entry of an image.
void MakeDirectoryEntry(const ICONIMAGE& image, uint32_t offset, unsigned char* entry)
{
    // These values describe a PNG. A bitmap image takes planes and bit count from its own header,
    // and has 0 for both when its data is too short for one.
    uint32_t planes = 1, bitCount = 32, colors = 0;
    if (!IsPngIconImage(&image)) {
        planes = bitCount = 0;
        if (image.ImageData != nullptr && image.ImageDataSize >= sizeof(BITMAPINFOHEADER)) {
            planes = Load16(image.ImageData + 12);
            bitCount = Load16(image.ImageData + 14);
        }
        // The colour count has a single byte: 4 bits give 16, while 8 bits would need 256 and are
        // written as 0, as are greater depths.
        uint32_t bits = planes * bitCount;
        colors = bits < 8 ? 1u << bits : 0;
    }
    // Only the low byte is kept, so a side of 256 is written as 0, the icon format's way of saying
    // 256.
    entry[0] = uint8_t(image.ImageWidth);
    entry[1] = uint8_t(image.ImageHeight);
    entry[2] = uint8_t(colors);
    entry[3] = 0;
    Store16(entry + 4, planes);
    Store16(entry + 6, bitCount);
    Store32(entry + 8, image.ImageDataSize);
    Store32(entry + 12, offset);
}

// Writes images to path. With zeroSizeField the image-size field of each bitmap header is
// written as 0 (the images in memory are not touched).
int WriteIcoFile(const ICONIMAGE* const* images, size_t count, const wchar_t* path, bool zeroSizeField)
{
    // The header stores the count in 16 bits.
    if (path == nullptr || *path == 0 || count > 0xFFFF) {
        ShowMessage(path, L"Error when creating a file!");
        return 0;
    }
    FileReplacer file(path);
    if (!file.IsOpen()) {
        ShowMessage(path, L"Error when creating a file!");
        return 0;
    }
    unsigned char header[kIconHeaderBytes];
    Store16(header, 0);
    Store16(header + 2, 1);
    Store16(header + 4, uint32_t(count));
    if (!file.Write(header, sizeof header)) {
        ShowMessage(path, L"Error when writing header of an icon file!");
        return 0;
    }
    // The first image starts right behind the directory: for two images at 6 + 2 x 16 = 38.
    uint64_t offset = kIconHeaderBytes + kIconEntryBytes * count;
    for (size_t i = 0; i < count; ++i) {
        const ICONIMAGE* image = images[i];
        // A null image, or a size without data, ends the write with no message. Checking it in
        // this first pass lets the second one use the pointers directly.
        if (image == nullptr || (image->ImageData == nullptr && image->ImageDataSize != 0)) return 0;
        if (offset > 0xFFFFFFFFu) return 0;
        unsigned char entry[kIconEntryBytes];
        MakeDirectoryEntry(*image, uint32_t(offset), entry);
        if (!file.Write(entry, sizeof entry)) return 0;
        offset += image->ImageDataSize;
    }
    static const unsigned char kZero[4] = {0, 0, 0, 0};
    // The data must follow in the order of the directory, without gaps, because the offsets
    // written above assume it.
    for (size_t i = 0; i < count; ++i) {
        const ICONIMAGE* image = images[i];
        const unsigned char* data = image->ImageData;
        size_t size = image->ImageDataSize;
        bool ok;
        // Bytes 20 to 23 are the image-size field of a bitmap header. In a PNG the same bytes hold
        // the picture's height, so PNG data has to be written unchanged.
        if (zeroSizeField && !IsPngIconImage(image) && size >= 24) {
            ok = file.Write(data, 20) && file.Write(kZero, 4) && file.Write(data + 24, size - 24);
        } else {
            ok = size == 0 || file.Write(data, size);
        }
        if (!ok) return 0;
    }
    // The commit comes last; a return on a failed write leaves the file uncommitted.
    return file.Commit() ? 1 : 0;
}

// --- program files ---------------------------------------------------------------------------

// One 14-byte entry of an icon group's directory.
struct GroupEntry {
    uint32_t width;  // 0 in the entry means 256
    uint32_t height;
    uint32_t bitCount;
    // The resource id that ReadIconImageResource looks the image up by.
    uint16_t id;
};

// The entries of an icon group resource; false when the group is shorter than its count says.
bool ParseGroup(const std::vector<unsigned char>& group, std::vector<GroupEntry>& entries)
{
    entries.clear();
    if (group.size() < kIconHeaderBytes) return false;
    size_t count = Load16(group.data() + 4);
    // A group of 3 images needs at least 6 + 3 x 14 = 48 bytes. Extra bytes behind the entries are
    // ignored.
    if (kIconHeaderBytes + count * kGroupEntryBytes > group.size()) return false;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* e = group.data() + kIconHeaderBytes + i * kGroupEntryBytes;
        entries.push_back({e[0] ? e[0] : 256u, e[1] ? e[1] : 256u, Load16(e + 6), Load16(e + 12)});
    }
    return true;
}

bool ReadGroup(const PeFile& file, const wchar_t* name, std::vector<GroupEntry>& entries)
{
    std::vector<unsigned char> group;
    // The steps run left to right, so the group is parsed only after it has been read, and a null
    // name stops before any lookup.
    return name != nullptr && file.ReadResource(kIconGroupType, ResourceKey::FromText(name), group) &&
           ParseGroup(group, entries);
}

// The image data of an icon image resource, in a buffer from malloc.
bool ReadIconImageResource(const PeFile& file, uint16_t id, ICONIMAGE& image)
{
    std::vector<unsigned char> bytes;
    // ImageDataSize has 32 bits, so a larger resource could not be described.
    if (!file.ReadResource(kIconImageType, ResourceKey::FromId(id), bytes) || bytes.size() > 0xFFFFFFFFu) return false;
    // The copy is made with malloc because FreeIconResource and GetIconFromInstance release it
    // with free.
    image.ImageData = static_cast<unsigned char*>(std::malloc(std::max<size_t>(bytes.size(), 1)));
    if (image.ImageData == nullptr) return false;
    if (!bytes.empty()) std::memcpy(image.ImageData, bytes.data(), bytes.size());
    image.ImageDataSize = uint32_t(bytes.size());
    AdjustIconImagePointers(&image);
    return true;
}

// The entry that fits a 32x32 display icon best: that size exactly, else the smallest larger,
// else the largest; of equal sizes the deepest.
size_t BestFit(const std::vector<GroupEntry>& entries)
{
    constexpr uint32_t kWanted = 32;
    auto rank = [](const GroupEntry& e) {
        uint32_t side = std::max(e.width, e.height);
        // smaller is better: exact size, then larger sizes ascending, then smaller ones descending
        uint32_t sizeRank = side == kWanted ? 0 : side > kWanted ? side : 100000 - side;
        // Pairs compare by their first part, so depth matters only between equal sizes. It is
        // subtracted to make the deeper image smaller: 32 bits give 65503, 4 bits 65531.
        return std::make_pair(sizeRank, 0xFFFFu - e.bitCount);
    };
    size_t best = 0;
    for (size_t i = 1; i < entries.size(); ++i) {
        // The strict comparison keeps the earlier entry when both parts are equal. An empty list
        // would give 0, so the caller has to exclude it.
        if (rank(entries[i]) < rank(entries[best])) best = i;
    }
    return best;
}

// The bitmap a clipboard or bitmap file gets of an image's colour part: a bitmap image's data
// with its header's height halved (and, with colorOnly, without the mask), a PNG image decoded
// into a 32-bit bitmap. false when the data does not hold what it needs.
bool ColorPartOf(const ICONIMAGE& image, bool colorOnly, std::vector<unsigned char>& dib)
{
    dib.clear();
    const unsigned char* data = image.ImageData;
    size_t size = data != nullptr ? image.ImageDataSize : 0;
    if (IsPng(data, size)) {
        unsigned width = 0, height = 0;
        std::vector<unsigned char> rgba;
        if (!DecodeIconImage(data, size, width, height, rgba)) return false;
        // A decoded PNG has its transparency in the alpha channel and no mask, so colorOnly makes
        // no difference.
        dib = PackedDibFromRgba(width, height, rgba);
        return true;
    }
    // ColorRows must have been set by AdjustIconImagePointers for this same data; its distance
    // from the start gives the size of header and table.
    if (size < sizeof(BITMAPINFOHEADER) || image.ColorRows == nullptr) return false;
    size_t end = size;
    if (colorOnly) {
        uint64_t rows = CDib::RowBytes(image.ImageWidth, 1, image.BitsPerPixel) * image.ImageHeight;
        uint64_t rowsAt = uint64_t(image.ColorRows - data);
        // Without this test the copy could run past the buffer, since ColorRows promises only
        // where the rows begin.
        if (rowsAt + rows > size) return false;
        end = size_t(rowsAt + rows);
    }
    dib.assign(data, data + end);
    // A header height of 64 becomes 32. Left as it was, a reader would take the mask for the other
    // half of the picture. The division is signed, so a negative height keeps its sign.
    Store32(dib.data() + 8, uint32_t(int32_t(Load32(data + 8)) / 2));
    return true;
}

}  // namespace

// --- resources and handles -------------------------------------------------------------------

void FreeIconResource(ICONRESOURCE* icon)
{
    // Releases the image buffers before the block that holds their pointers. Handles made from the
    // images have their own pixels and need DestroyIcon separately.
    if (icon == nullptr) return;
    FreeImages(icon, icon->ImageCount);
    std::free(icon);
}

bool IsPngIconImage(const ICONIMAGE* image)
{
    return image != nullptr && IsPng(image->ImageData, image->ImageData ? image->ImageDataSize : 0);
}

bool GetIconPixels(HICON icon, unsigned& width, unsigned& height, const unsigned char*& rgba)
{
    if (icon == nullptr) return false;
    width = icon->width;
    height = icon->height;
    // The pointer is borrowed from the handle and ends with DestroyIcon. For a null icon none of
    // the outputs is set.
    rgba = icon->rgba.data();
    return true;
}

void DestroyIcon(HICON icon) { delete icon; }

HINSTANCE LoadProgramFile(const wchar_t* path)
{
    std::unique_ptr<PeFile> file = PeFile::Open(path);
    if (!file) return nullptr;
    // If this allocation fails, file still owns the opened program file and closes it on return. A
    // returned module is released with FreeProgramFile.
    auto* module = new (std::nothrow) ProgramModule;
    if (module != nullptr) module->file = std::move(file);
    return module;
}

void FreeProgramFile(HINSTANCE module) { delete module; }

bool GetIconGroupNames(HINSTANCE module, CStringArray& names)
{
    // Cleared first, so a null module leaves no old names behind. The result is also false for a
    // program file without icon groups.
    names.RemoveAll();
    if (module == nullptr) return false;
    // The text form is what ReadGroup later passes to ResourceKey::FromText to find the group
    // again.
    for (const ResourceKey& key : module->file->ResourceNames(kIconGroupType)) names.Add(CString(key.Text().c_str()));
    return names.GetSize() > 0;
}

// --- CIcons ----------------------------------------------------------------------------------

CIcons::~CIcons() = default;

ICONRESOURCE* CIcons::ReadIconFromICOFile(const wchar_t* path)
{
    ReadFailure failure;
    ICONRESOURCE* icon = ReadIcoFile(path, nullptr, failure);
    // Uses the message chosen for display, which for two steps differs from that of the error
    // code.
    if (icon == nullptr) ShowMessage(path, failure.message);
    return icon;
}

ICONRESOURCE* CIcons::ReadIconFromICOFile(const wchar_t* path, HICON* icons, Error_ReadIconFromICOFile& error)
{
    error = IcoReadOk;
    ReadFailure failure;
    ICONRESOURCE* icon = ReadIcoFile(path, icons, failure);
    // Shows nothing; the caller decides what to do with the code. It stays IcoReadOk on success
    // because ReadIcoFile sets a code before each null return.
    error = failure.code;
    return icon;
}

ICONRESOURCE* CIcons::ReadIconFromICOFile(const wchar_t* path, HICON* icons)
{
    Error_ReadIconFromICOFile error = IcoReadOk;
    ICONRESOURCE* icon = ReadIconFromICOFile(path, icons, error);
    if (error != IcoReadOk) {
        // Here the text is looked up by the code, so a failed image allocation shows the locating
        // message and not the one the form without handles shows.
        ShowMessage(path, kIcoMessages[error]);
        FreeIconResource(icon);
        return nullptr;
    }
    return icon;
}

ICONRESOURCE* CIcons::ReadIconFromEXEFile(const wchar_t* path, const wchar_t* name)
{
    // The length test comes before loading because the path is copied into ModuleFileName further
    // down.
    HINSTANCE module = FitsName(path) ? LoadProgramFile(path) : nullptr;
    if (module == nullptr) {
        ShowMessage(path, L"装入文件时出错 - 请选择一个WIN32的DLL或EXE文件!");
        ShowMessage(path, L"Error when loading a file - Please select a WIN32 DLL or EXE file!");
        return nullptr;
    }
    // Closes the program file on each return below. The resource can outlive it because its images
    // are copies.
    std::unique_ptr<ProgramModule> release(module);
    std::vector<GroupEntry> entries;
    // A missing or damaged group returns null without a message, unlike a file that does not load.
    if (!ReadGroup(*module->file, name, entries)) return nullptr;
    ICONRESOURCE* icon = NewResource(uint32_t(entries.size()));
    if (icon == nullptr) {
        ShowMessage(path, L"Error when allocating memory!");
        return nullptr;
    }
    std::wcscpy(icon->ModuleFileName, path);
    for (size_t i = 0; i < entries.size(); ++i) {
        // Images keep the order of the group's entries. A single missing one discards the whole
        // resource.
        if (!ReadIconImageResource(*module->file, entries[i].id, icon->Images[i])) {
            FreeIconResource(icon);
            return nullptr;
        }
    }
    return icon;
}

int CIcons::WriteIconToICOFile(ICONRESOURCE* icon, const wchar_t* path)
{
    // A null resource still writes a file: a 6-byte header with an image count of 0.
    if (icon == nullptr) return WriteIcoFile(nullptr, 0, path, false);
    std::vector<const ICONIMAGE*> images;
    // Only pointers are collected; the image data stays in the resource.
    for (uint32_t i = 0; i < icon->ImageCount; ++i) images.push_back(&icon->Images[i]);
    return WriteIcoFile(images.data(), images.size(), path, false);
}

int CIcons::WriteIconToICOFile(const std::vector<ICONIMAGE*>& images, const wchar_t* path)
{
    // This form writes 0 in the image-size field of bitmap headers, while the resource form writes
    // the data as it is.
    return WriteIcoFile(images.data(), images.size(), path, true);
}

unsigned long CIcons::CalculateImageOffset(const std::vector<ICONIMAGE*>& images, unsigned index)
{
    // The same sum WriteIcoFile makes for its directory. With images of 744 and 1000 bytes, index
    // 0 gives 38 and index 1 gives 38 + 744 = 782. An index past the end gives the size of the
    // whole file, here 1782, and null images count as 0 bytes.
    unsigned long offset = kIconHeaderBytes + kIconEntryBytes * images.size();
    for (size_t i = 0; i < index && i < images.size(); ++i) {
        if (images[i] != nullptr) offset += images[i]->ImageDataSize;
    }
    return offset;
}

HICON CIcons::MakeIconFromResource(ICONIMAGE* image)
{
    if (image == nullptr || image->ImageData == nullptr) return nullptr;
    auto icon = std::unique_ptr<IconHandle>(new (std::nothrow) IconHandle);
    // On failure the unique_ptr deletes the half-made handle. On success the pixels are a copy, so
    // the image may be freed afterwards; the caller ends the handle with DestroyIcon.
    if (!icon || !DecodeIconImage(image->ImageData, image->ImageDataSize, icon->width, icon->height, icon->rgba)) {
        return nullptr;
    }
    return icon.release();
}

HICON CIcons::GetIconFromInstance(HINSTANCE module, const wchar_t* name)
{
    if (module == nullptr) return nullptr;
    std::vector<GroupEntry> entries;
    // The empty test protects the indexing by BestFit below, which returns 0 even without entries.
    if (!ReadGroup(*module->file, name, entries) || entries.empty()) return nullptr;
    ICONIMAGE image{};
    if (!ReadIconImageResource(*module->file, entries[BestFit(entries)].id, image)) return nullptr;
    HICON icon = MakeIconFromResource(&image);
    // The temporary buffer is freed whether or not the handle was made; the handle does not refer
    // to it.
    std::free(image.ImageData);
    return icon;
}

int CIcons::DIBToIconImage(ICONIMAGE* image, unsigned char* bitmap, int stretch)
{
    if (image == nullptr || bitmap == nullptr) return 0;
    // The caller vouches for the bitmap; its size follows from its header.
    const BITMAPINFOHEADER header = LoadInfoHeader(bitmap);
    // Widened before the sign is changed, because the most negative 32-bit height has no positive
    // counterpart in 32 bits.
    const int64_t height = header.biHeight;
    uint64_t rows = uint64_t(height < 0 ? -height : height);
    // For 10 x 10 at 24 bits this is 40 + 0 + 32 x 10 = 360, each row of 30 bytes being padded to
    // 32.
    uint64_t size = header.biSize + CDib::ColorTableSize(header) +
                    CDib::RowBytes(uint32_t(header.biWidth), header.biPlanes, header.biBitCount) * rows;
    // Matters where size_t has 32 bits: the cast below would otherwise cut the size short.
    if (size > SIZE_MAX) return 0;
    return DIBToIconImage(image, bitmap, size_t(size), stretch);
}

int CIcons::DIBToIconImage(ICONIMAGE* image, const unsigned char* bitmap, size_t size, int stretch)
{
    if (image == nullptr || bitmap == nullptr) return 0;
    std::vector<unsigned char> converted;
    // The image's own width, height and depth name the wanted format, so they must be set before
    // the call. ConvertFormat refuses sides outside 1 to 4096 and unsupported depths, which keeps
    // the sums below small.
    if (!CDib::ConvertFormat(bitmap, size, image->ImageWidth, image->ImageHeight, image->BitsPerPixel, stretch,
                             converted)) {
        return 0;
    }
    uint32_t width = image->ImageWidth, height = image->ImageHeight;
    uint64_t header = sizeof(BITMAPINFOHEADER);
    uint64_t rowBytes = CDib::RowBytes(width, 1, image->BitsPerPixel);
    uint64_t colorBytes = rowBytes * height;
    // The table is what remains after header and rows. For 32 x 32 at 4 bits: 616 - 40 - 512 = 64,
    // and the finished image takes 40 + 64 + 32 x (16 + 4) = 744 bytes.
    uint64_t table = converted.size() - header - colorBytes;
    uint64_t dataSize = header + table + height * (rowBytes + CDib::MaskRowBytes(width));
    if (dataSize > 0xFFFFFFFFu) return 0;
    auto* data = static_cast<unsigned char*>(std::calloc(1, size_t(dataSize)));  // a zero mask: every pixel opaque
    if (data == nullptr) return 0;
    // Header, table and colour rows already have the icon's layout. The mask behind them keeps the
    // zeros from calloc.
    std::memcpy(data, converted.data(), converted.size());
    // An icon's header counts colour and mask rows together, so 32 is stored as 64.
    Store32(data + 8, height * 2);
    // The old buffer goes only when the new one is complete, so each failure above leaves the
    // image unchanged. It must have come from malloc or calloc. A PNG image becomes a bitmap image
    // here.
    std::free(image->ImageData);
    image->ImageData = data;
    image->ImageDataSize = uint32_t(dataSize);
    // Until this call the row and header pointers still refer to the freed buffer.
    AdjustIconImagePointers(image);
    return 1;
}

int CIcons::IconImageFromBMPFile(const wchar_t* path, ICONIMAGE* image, int stretch)
{
    std::vector<unsigned char> bitmap;
    // ReadBitmapFile shows its own message on failure; a failed conversion afterwards returns 0
    // silently.
    if (!CDib::ReadBitmapFile(path, bitmap)) return 0;
    return DIBToIconImage(image, bitmap.data(), bitmap.size(), stretch);
}

int CIcons::IconImageToBMPFile(const wchar_t* path, ICONIMAGE* image)
{
    std::vector<unsigned char> dib;
    // Asks for the colour rows without the mask, since a bitmap file has no place for one.
    if (image == nullptr || !ColorPartOf(*image, true, dib)) {
        ShowMessage(path, L"Error when writing header of a bitmap file!");
        return 0;
    }
    return CDib::WriteBitmapFile(path, dib.data(), dib.size());
}

int CIcons::IconImageToClipBoard(ICONIMAGE* image)
{
    std::vector<unsigned char> dib;
    // Here the mask bytes stay behind the colour rows; the halved height keeps them out of the
    // picture.
    if (image == nullptr || image->ImageDataSize == 0 || !ColorPartOf(*image, false, dib)) return 0;
    return Clipboard().SetBitmap(dib) ? 1 : 0;
}

int CIcons::IconImageFromClipBoard(ICONIMAGE* image, int stretch)
{
    std::vector<unsigned char> dib;
    // Without a bitmap to fetch, the image is not touched.
    if (!Clipboard().GetBitmap(dib)) return 0;
    return DIBToIconImage(image, dib.data(), dib.size(), stretch);
}

}  // namespace partfam
