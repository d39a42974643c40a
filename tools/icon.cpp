// partfam icon: the images of icon files and of program files' icon groups, and conversions
// between icon files and bitmap files.
#include "cli.h"

#include <partfam/icons.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace partfam::cli {

namespace {

const char kIconHelp[] =
    "usage: partfam icon list FILE [--format table|csv|json]\n"
    "       partfam icon extract PROGRAM GROUP OUT.ico\n"
    "       partfam icon to-bmp ICON.ico INDEX OUT.bmp\n"
    "       partfam icon from-bmp BITMAP.bmp OUT.ico [--size N]... [--bits B] [--copy]\n"
    "\n"
    "  list      the images of an icon file (size, bits per pixel, bytes, bitmap or PNG), or\n"
    "            of every icon group of a program file (EXE or DLL; read, never run).\n"
    "  extract   writes the icon group GROUP of a program file as an icon file. GROUP is a\n"
    "            name as list shows it: #123 for an integer id, otherwise the group's name.\n"
    "  to-bmp    writes the colour part of image INDEX (1 is the first) of an icon file as a\n"
    "            bitmap file; a PNG image becomes a 32-bit bitmap.\n"
    "  from-bmp  makes an icon file from a bitmap file: one image per --size N (N x N pixels),\n"
    "            by default one of the bitmap's own size, at --bits B (1, 4, 8, 24 or 32; by\n"
    "            default the bitmap's depth, 24 for 16). A bitmap of another size is stretched,\n"
    "            or with --copy cut from its top-left corner. Every pixel is opaque.\n"
    "\n"
    "Output files are replaced as a whole. Unreadable input gives exit 2 and one line.\n";

// The messages the library shows while one command runs; the last one explains a failure.
class MessageCollector : public IMessageSink {
public:
    MessageCollector() { SetMessageSink(this); }
    ~MessageCollector() override { SetMessageSink(nullptr); }
    void ShowMessage(const wchar_t*, const wchar_t* text) override { m_last = Utf8(text); }
    // Throws UsageError naming the file with the last message, or fallback when none came.
    [[noreturn]] void Fail(const std::string& path, const std::string& fallback) const
    {
        throw UsageError{DisplayName(path) + ": " + (m_last.empty() ? fallback : m_last)};
    }

private:
    std::string m_last;
};

struct ResourceDeleter {
    void operator()(ICONRESOURCE* icon) const { FreeIconResource(icon); }
};
using Resource = std::unique_ptr<ICONRESOURCE, ResourceDeleter>;

std::wstring Wide(const std::string& text) { return FromUtf8(text.data(), text.size()); }

// Whether the file starts like a program file ("MZ"); false when it cannot be read.
bool LooksLikeProgram(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char start[2] = {0, 0};
    bool program = std::fread(start, 1, 2, file) == 2 && start[0] == 'M' && start[1] == 'Z';
    std::fclose(file);
    return program;
}

Resource ReadIconFile(const std::string& path)
{
    MessageCollector messages;
    CIcons icons;
    Resource icon(icons.ReadIconFromICOFile(Wide(path).c_str()));
    if (!icon) messages.Fail(path, "cannot read the icon file");
    return icon;
}

void AddImageRows(const ICONRESOURCE& icon, const std::string& group, Table& table)
{
    for (uint32_t i = 0; i < icon.ImageCount; ++i) {
        const ICONIMAGE& image = icon.Images[i];
        std::vector<std::string> row;
        if (!group.empty()) row.push_back(group);
        row.push_back(std::to_string(i + 1));
        row.push_back(std::to_string(image.ImageWidth) + "x" + std::to_string(image.ImageHeight));
        row.push_back(std::to_string(image.BitsPerPixel));
        row.push_back(std::to_string(image.ImageDataSize));
        row.push_back(IsPngIconImage(&image) ? "png" : "bitmap");
        table.rows.push_back(row);
        table.failed.push_back(std::vector<bool>(row.size(), false));
    }
}

int List(const std::string& path, Format format)
{
    Table table;
    table.header = {"Image", "Size", "Bits", "Bytes", "Format"};
    table.keys = {"image", "size", "bits", "bytes", "format"};
    if (LooksLikeProgram(path)) {
        HINSTANCE module = LoadProgramFile(Wide(path).c_str());
        if (module == nullptr) throw UsageError{DisplayName(path) + ": not a program file (PE32 or PE32+)"};
        CStringArray groups;
        GetIconGroupNames(module, groups);
        FreeProgramFile(module);
        table.header.insert(table.header.begin(), "Group");
        table.keys.insert(table.keys.begin(), "group");
        CIcons icons;
        MessageCollector messages;
        for (const CString& group : groups) {
            Resource icon(icons.ReadIconFromEXEFile(Wide(path).c_str(), group));
            if (!icon) messages.Fail(path, "icon group " + Utf8(group.str()) + " cannot be read");
            AddImageRows(*icon, Utf8(group.str()), table);
        }
    } else {
        AddImageRows(*ReadIconFile(path), "", table);
    }
    WriteTable(table, format, stdout);
    return kExitOk;
}

int Extract(const std::string& program, const std::string& group, const std::string& out)
{
    MessageCollector messages;
    CIcons icons;
    Resource icon(icons.ReadIconFromEXEFile(Wide(program).c_str(), Wide(group).c_str()));
    if (!icon) messages.Fail(program, "no icon group '" + group + "' that can be read");
    if (!icons.WriteIconToICOFile(icon.get(), Wide(out).c_str())) messages.Fail(out, "cannot write the icon file");
    return kExitOk;
}

unsigned ParseNumber(const std::string& text, const std::string& what)
{
    char* end = nullptr;
    unsigned long value = text.empty() || text[0] == '-' ? 0 : std::strtoul(text.c_str(), &end, 10);
    if (end == nullptr || *end != 0 || value == 0 || value > 100000) {
        throw UsageError{"icon: " + what + " must be a positive number, not '" + text + "'"};
    }
    return unsigned(value);
}

int ToBitmap(const std::string& path, const std::string& index, const std::string& out)
{
    Resource icon = ReadIconFile(path);
    unsigned n = ParseNumber(index, "INDEX");
    if (n > icon->ImageCount) {
        throw UsageError{DisplayName(path) + ": has " + std::to_string(icon->ImageCount) + " images, no image " + index};
    }
    MessageCollector messages;
    CIcons icons;
    if (!icons.IconImageToBMPFile(Wide(out).c_str(), &icon->Images[n - 1])) messages.Fail(out, "cannot write the bitmap");
    return kExitOk;
}

int FromBitmap(const std::string& path, const std::string& out, std::vector<unsigned> sizes, unsigned bits, bool copy)
{
    MessageCollector messages;
    std::vector<unsigned char> bitmap;
    if (!CDib::ReadBitmapFile(Wide(path).c_str(), bitmap)) messages.Fail(path, "cannot read the bitmap");
    // The packed bitmap starts with its 40-byte header: width, height and depth at 4, 8 and 14.
    auto field = [&](size_t at, size_t bytes) {
        uint32_t v = 0;
        for (size_t i = bytes; i-- > 0;) v = v << 8 | bitmap[at + i];
        return v;
    };
    const int64_t width = int32_t(field(4, 4));
    const int64_t height = int32_t(field(8, 4));
    const unsigned depth = field(14, 2);
    if (sizes.empty()) {
        const int64_t tall = height < 0 ? -height : height;
        if (width != tall || width > 256) {
            throw UsageError{DisplayName(path) + ": is " + std::to_string(width) + "x" + std::to_string(tall) +
                             " pixels; give the icon's size with --size"};
        }
        sizes.push_back(unsigned(width));
    }
    if (bits == 0) bits = depth == 16 ? 24 : depth;
    CIcons icons;
    std::vector<ICONIMAGE> images(sizes.size(), ICONIMAGE{});
    std::vector<ICONIMAGE*> list;
    struct Release {
        std::vector<ICONIMAGE>& images;
        ~Release()
        {
            for (ICONIMAGE& image : images) std::free(image.ImageData);
        }
    } release{images};
    for (size_t i = 0; i < sizes.size(); ++i) {
        images[i].ImageWidth = images[i].ImageHeight = sizes[i];
        images[i].BitsPerPixel = bits;
        if (!icons.DIBToIconImage(&images[i], bitmap.data(), bitmap.size(), copy ? 0 : 1)) {
            throw UsageError{DisplayName(path) + ": cannot be converted to " + std::to_string(sizes[i]) + "x" +
                             std::to_string(sizes[i]) + " at " + std::to_string(bits) + " bits"};
        }
        list.push_back(&images[i]);
    }
    if (!icons.WriteIconToICOFile(list, Wide(out).c_str())) messages.Fail(out, "cannot write the icon file");
    return kExitOk;
}

}  // namespace

int RunIcon(const std::vector<std::string>& args)
{
    std::vector<std::string> operands;
    std::vector<unsigned> sizes;
    unsigned bits = 0;
    bool copy = false;
    Format format = Format::Table;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError{"icon: " + arg + " needs a value"};
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kIconHelp, stdout);
            return kExitOk;
        } else if (arg == "--size") {
            unsigned size = ParseNumber(value(), "--size");
            if (size > 256) throw UsageError{"icon: --size is at most 256"};
            sizes.push_back(size);
        } else if (arg == "--bits") {
            bits = ParseNumber(value(), "--bits");
            if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
                throw UsageError{"icon: --bits must be 1, 4, 8, 24 or 32"};
        } else if (arg == "--copy") {
            copy = true;
        } else if (arg == "--format") {
            format = ParseFormat(value());
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError{"icon: unknown option '" + arg + "' (see partfam icon --help)"};
        } else {
            operands.push_back(arg);
        }
    }
    if (operands.empty()) throw UsageError{"icon: no command given (see partfam icon --help)"};
    const std::string command = operands[0];
    operands.erase(operands.begin());
    auto need = [&](size_t count, const char* usage) {
        if (operands.size() != count) throw UsageError{std::string("icon: usage: partfam icon ") + usage};
    };
    if (command == "list") {
        need(1, "list FILE");
        return List(operands[0], format);
    }
    if (command == "extract") {
        need(3, "extract PROGRAM GROUP OUT.ico");
        return Extract(operands[0], operands[1], operands[2]);
    }
    if (command == "to-bmp") {
        need(3, "to-bmp ICON.ico INDEX OUT.bmp");
        return ToBitmap(operands[0], operands[1], operands[2]);
    }
    if (command == "from-bmp") {
        need(2, "from-bmp BITMAP.bmp OUT.ico");
        return FromBitmap(operands[0], operands[1], sizes, bits, copy);
    }
    throw UsageError{"icon: unknown command '" + command + "' (list, extract, to-bmp or from-bmp)"};
}

}  // namespace partfam::cli
