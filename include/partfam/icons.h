// Icon and bitmap files: the images of an icon read from an icon file or from the icon groups of
// a program file, written to an icon file, turned into an icon handle, converted from and to
// bitmaps (bitmap files and the clipboard).
//
// File formats, all numbers little-endian:
//   icon file    6-byte header (reserved 0, type 1, image count), one 16-byte directory entry per
//                image, then the images. An image is a device-independent bitmap without file
//                header (40-byte information header whose height is twice the icon's, colour
//                table, colour rows bottom row first, 1-bit mask rows) or a whole PNG file.
//   bitmap file  14-byte file header ("BM", size, two reserved words, offset of the rows), the
//                information header, the colour table and the rows.
//   program file a PE32 or PE32+ image of any machine type. Icon groups are resources of type 14,
//                their images resources of type 3. The file is only ever read, never loaded or run.
//
// Failures are reported to the user through the message sink (ShowMessage, caption = the path)
// and the operation returns null or 0; one reading form returns an error code instead. Nothing
// is thrown. Readers trust nothing in a file: every count, size and offset is checked against
// what the file holds before anything is allocated for it.
//
// Memory: an ICONRESOURCE and each image's ImageData come from malloc; FreeIconResource releases
// both. An icon handle is released with DestroyIcon, a program file with FreeProgramFile.
#pragma once

#include <partfam/platform.h>

#include <cstdint>
#include <vector>

namespace partfam {

// The 40-byte information header of a device-independent bitmap, in file order. On a
// little-endian machine an InfoHeader pointer reads the fields directly; the library itself
// reads and writes them byte by byte.
struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the information header has 40 bytes");

// One image of an icon.
struct ICONIMAGE {
    uint32_t ImageWidth;    // pixels
    uint32_t ImageHeight;   // pixels of the colour part: half the information header's height
    uint32_t BitsPerPixel;  // planes x bit count
    unsigned char* ImageData;   // the image as an icon file stores it (malloc)
    uint32_t ImageDataSize;     // bytes of ImageData
    BITMAPINFOHEADER* InfoHeader;  // the start of ImageData; null for a PNG image
    unsigned char* ColorRows;      // the first colour row; null for a PNG image
    unsigned char* MaskRows;       // ColorRows + row size x ImageHeight; null for a PNG image
};

// An icon with all its images. The record has variable length: Images holds ImageCount entries
// (room for at least one is always there).
struct ICONRESOURCE {
    int32_t IsChanged;                 // for the host; set to false when a resource is built
    wchar_t IconFileName[260];         // the icon file it was read from, or empty
    wchar_t ModuleFileName[260];       // the program file it was read from, or empty
    uint32_t ImageCount;
    ICONIMAGE Images[1];
};

// Releases every image's data and the resource; null does nothing.
PARTFAM_API void FreeIconResource(ICONRESOURCE* icon);

// Whether the image's data is a PNG file (the form 256x256 icons usually take). Its width,
// height and depth then come from the PNG header, and it has no colour or mask rows.
PARTFAM_API bool IsPngIconImage(const ICONIMAGE* image);

// Result of the code-returning form of CIcons::ReadIconFromICOFile.
enum Error_ReadIconFromICOFile {
    IcoReadOk = 0,
    IcoOpenFailed = 1,            // the file cannot be opened
    IcoAllocFailed = 2,           // no memory for the resource
    IcoHeaderReadFailed = 3,      // the header cannot be read or is not an icon header
    IcoReallocFailed = 4,         // never produced: the resource is allocated once, with room
                                  // for all its images (IcoAllocFailed)
    IcoDirectoryAllocFailed = 5,  // no memory for the directory
    IcoDirectoryReadFailed = 6,   // the directory cannot be read completely (the count promises
                                  // more entries than the file holds)
    IcoImageLocateFailed = 7,     // an image's buffer cannot be allocated, or the read fails
    IcoImageReadFailed = 8,       // an image's offset and size reach past the end of the file;
                                  // refused before its buffer is allocated
    IcoImageFormatFailed = 9,     // never produced: setting up a read image cannot fail
};

// ---------------------------------------------------------------------------------------------
// Icon handles: a decoded icon, RGBA pixels.

struct IconHandle;
using HICON = IconHandle*;

// The pixels of an icon: width x height x 4 bytes (red, green, blue, alpha), top row first.
// Transparent pixels (mask bit set, or alpha 0 in a 32-bit image with an alpha channel) have
// alpha 0. false for a null handle.
PARTFAM_API bool GetIconPixels(HICON icon, unsigned& width, unsigned& height, const unsigned char*& rgba);
// Releases the handle; null does nothing.
PARTFAM_API void DestroyIcon(HICON icon);

// ---------------------------------------------------------------------------------------------
// Program files, read as data.

struct ProgramModule;
using HINSTANCE = ProgramModule*;

// Reads the headers and the resource directory of a PE32 or PE32+ file (no code is run; the
// sections other than the resources are never read). null when the file cannot be read or is
// not such a file; nothing is shown.
PARTFAM_API HINSTANCE LoadProgramFile(const wchar_t* path);
// Releases the module; null does nothing.
PARTFAM_API void FreeProgramFile(HINSTANCE module);
// The names of the module's icon groups in directory order: "#123" for an integer id, the name
// itself otherwise. Cleared first; false for a null module or a module without icon groups.
PARTFAM_API bool GetIconGroupNames(HINSTANCE module, CStringArray& names);

// ---------------------------------------------------------------------------------------------
// Device-independent bitmap helpers. A packed bitmap is an information header, its colour
// table and its rows, in one block. Every operation depends on its arguments only.

class PARTFAM_API CDib {
public:
    virtual ~CDib();

    // Bytes of one row: ((width x planes x bit count) + 31) / 32 x 4. The product fits for any
    // values of the header's fields (32-bit width, 16-bit planes and bit count).
    static uint64_t RowBytes(uint64_t width, uint64_t planes, uint64_t bitCount);
    // The colors-used field when it is not 0; otherwise 2, 16 or 256 for 1, 4 or 8 bits per
    // pixel; otherwise 0. A bitmap of more than 8 bits with a colors-used field has a table
    // of that many entries, which its readers skip.
    static uint32_t NumColors(const BITMAPINFOHEADER& header);
    // NumColors x 4.
    static uint64_t ColorTableSize(const BITMAPINFOHEADER& header);
    // Bytes of one mask row of an icon of the given width: ((width + 31) / 32) x 4.
    static uint64_t MaskRowBytes(uint64_t width);
    // The first row of a packed bitmap: right after its header (of its size field's length) and
    // colour table. null for null.
    static unsigned char* FindBits(unsigned char* dib);

    // Fills table (room for 256 entries of blue, green, red, flags 0) for a bitmap of bitCount
    // bits per pixel and returns the number of entries written:
    //   1 bit   black, white.
    //   4 bits  the source's table when source has 4 bits per pixel, otherwise the 16 standard
    //           colours: black, dark red, dark green, olive, dark blue, dark magenta, dark
    //           cyan (the dark ones of level 0x80), light grey (0xC0), grey (0x80), red, green,
    //           yellow, blue, magenta, cyan, white.
    //   8 bits  the source's table when source has 8 bits per pixel, otherwise the halftone
    //           palette: the 16 standard colours, a 6 x 6 x 6 colour cube of the levels 0, 51,
    //           102, 153, 204, 255 (red varying slowest, blue fastest), then 24 greys
    //           255 x k / 25 for k = 1 to 24.
    //   other   no table (0).
    // A source's table gives its first 16 or 256 entries; the entries it lacks are black (0).
    // source may be null (a packed bitmap otherwise, of sourceSize bytes; a table it does not
    // hold in full is not used). A null table gives 0.
    static unsigned FillColorTable(unsigned char* table, unsigned bitCount, const unsigned char* source,
                                   size_t sourceSize);

    // Converts the packed bitmap source (sourceSize bytes) into a packed bitmap of exactly
    // width x height pixels and bitCount (1, 4, 8, 16 (5-5-5), 24 or 32) bits per pixel, bottom
    // row first: a 40-byte header (size 40, width, height, 1 plane, bitCount, every other field
    // 0), the colour table FillColorTable gives (2, 16 or 256 entries, none above 8 bits, so
    // that FindBits finds the rows), the rows. When the sizes are equal or stretch is 0 the
    // pixels are copied 1:1 from the picture's top-left corner (a larger source is cut; what a
    // smaller one does not reach keeps zero bytes: colour entry 0, or black with alpha 0);
    // otherwise the picture is stretched over the whole target, nearest neighbour (target
    // column x shows source column x x source width / width, rows the same counted from the
    // top), colours never mixed.
    // A source colour the target's table lacks becomes the nearest table colour (smallest
    // squared distance, the first of equals). A 32-bit target is opaque unless the source is a
    // 32-bit bitmap, whose alpha is kept.
    // Sources of 1, 4, 8, 16 (5-5-5), 24 and 32 bits, one plane, bottom-up or top-down,
    // uncompressed. A palette source may have a table longer or shorter than its depth
    // suggests; an index the table does not have is black.
    // false, out emptied, for a null or truncated source (header, table and rows must lie
    // inside sourceSize), a header size below 40, a compressed source, planes other than 1, an
    // unsupported depth on either side, a source width of 0 or below, a source height of 0 or
    // -2^31, or a target width or height of 0 or above 4096.
    static bool ConvertFormat(const unsigned char* source, size_t sourceSize, unsigned width, unsigned height,
                              unsigned bitCount, int stretch, std::vector<unsigned char>& out);

    // Reads a bitmap file into a packed bitmap (40-byte header, colour table, rows). An
    // information header of 108 or 124 bytes with uncompressed pixels is read as the 40-byte
    // form (its first 40 bytes, size field 40). The table follows the file's information
    // header; the rows lie at the file header's offset, or right after the table when that is
    // 0. Nothing is allocated for a table or rows larger than the file. The rows are not judged
    // (a 40-byte header's compression, planes or depth): what ConvertFormat cannot take it
    // refuses. Each failure shows its message (caption = path) and gives false, out emptied.
    static bool ReadBitmapFile(const wchar_t* path, std::vector<unsigned char>& out);
    // Writes the packed bitmap dib (size bytes: its header, colour table and rows) as a bitmap
    // file, replacing any file of that name: file header (rows at 54 + table size), the header
    // with size field 40 (a longer header's other bytes are left out), the table, the rows.
    // A null dib, one whose size does not hold header, table and rows, or a file of more than
    // 4 GiB is refused before any file is made. On a failure the old file is left as it was.
    // Failures show their message (caption = path); result 1 or 0.
    static int WriteBitmapFile(const wchar_t* path, const unsigned char* dib, size_t size);
};

// ---------------------------------------------------------------------------------------------
// Icons.

class PARTFAM_API CIcons {
public:
    virtual ~CIcons();

    // Reads every image of an icon file; IconFileName := path, ModuleFileName empty. On failure
    // the failed step's message is shown and the result is null. A path of 260 characters or
    // more does not fit the record and is refused as a file that cannot be opened.
    ICONRESOURCE* ReadIconFromICOFile(const wchar_t* path);
    // The same without messages: error := the failed step's code (IcoReadOk on success). On
    // success icons[i] := MakeIconFromResource(image i) for every image; icons needs room for
    // one handle per image. The handles belong to the caller.
    ICONRESOURCE* ReadIconFromICOFile(const wchar_t* path, HICON* icons, Error_ReadIconFromICOFile& error);
    // The form above, showing the message of a failed step and returning null.
    ICONRESOURCE* ReadIconFromICOFile(const wchar_t* path, HICON* icons);

    // Reads the images of the icon group name of a program file; ModuleFileName := path,
    // IconFileName empty. "#123" names the integer id 123; other names compare ignoring case.
    // A file that is no program file (or a path of 260 characters or more) shows two messages
    // and gives null; a null name, a missing group or image, or a group shorter than its count
    // gives null without a message.
    ICONRESOURCE* ReadIconFromEXEFile(const wchar_t* path, const wchar_t* name);

    // Writes the icon's images to a new icon file, replacing any file of that name. Directory
    // entries come from each image's header (PNG images: from the PNG header, 0 for a side of
    // 256, 32 bits, their own byte count). Result 1, or 0 after the failed step's message.
    int WriteIconToICOFile(ICONRESOURCE* icon, const wchar_t* path);
    // The same for a list of images; their headers are written with an image-size field of 0
    // (the images in memory are left unchanged).
    int WriteIconToICOFile(const std::vector<ICONIMAGE*>& images, const wchar_t* path);
    // The offset in the file of image index: 6 + 16 x count + the sizes of the images before it.
    unsigned long CalculateImageOffset(const std::vector<ICONIMAGE*>& images, unsigned index);

    // An icon handle decoded from the image's data; null for a null image, null data, or data
    // that does not decode (rows or mask the data does not hold, an unreadable PNG).
    HICON MakeIconFromResource(ICONIMAGE* image);
    // The image of the module's icon group name that fits a 32x32 display icon best (that size
    // exactly, else the smallest larger, else the largest; of those the deepest), as an icon
    // handle; null when any step fails.
    HICON GetIconFromInstance(HINSTANCE module, const wchar_t* name);

    // Turns a packed bitmap into the image: ImageWidth, ImageHeight and BitsPerPixel give the
    // target format and are set by the caller. The bitmap must hold its header, colour table and
    // rows; the sized form checks that. The image's data is replaced (the former released);
    // every pixel is opaque (mask 0). Result 1, or 0 with the image unchanged.
    int DIBToIconImage(ICONIMAGE* image, unsigned char* bitmap, int stretch);
    int DIBToIconImage(ICONIMAGE* image, const unsigned char* bitmap, size_t size, int stretch);
    // Reads a bitmap file and hands it to DIBToIconImage.
    int IconImageFromBMPFile(const wchar_t* path, ICONIMAGE* image, int stretch);
    // Writes the image's colour part as a bitmap file (a PNG image as a 32-bit bitmap).
    int IconImageToBMPFile(const wchar_t* path, ICONIMAGE* image);

    // Puts the image's colour part on the clipboard as a device-independent bitmap (the mask
    // follows and is ignored by readers; a PNG image goes as a 32-bit bitmap).
    int IconImageToClipBoard(ICONIMAGE* image);
    // Converts the clipboard's bitmap with DIBToIconImage; 0 when the clipboard holds none.
    int IconImageFromClipBoard(ICONIMAGE* image, int stretch);
};

}  // namespace partfam
