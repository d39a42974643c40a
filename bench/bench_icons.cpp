// Reading icons: an icon file of ten images, and the icon group of a 5 MB program file, each
// against reading the file's bytes and decoding the images' headers in the same run.
#include "bench_timing.h"
#include "support/pe_builder.h"

#include <partfam/icons.h>
#include <partfam/platform.h>

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace partfam;
using namespace partfam::bench;

namespace {

// Appends the low 16 bits of v, low byte first, whatever the byte order of the machine. Higher
// bits are dropped, which Put32 relies on when it passes its whole value for the lower half.
void Put16(std::string& out, uint32_t v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
// The low half goes first, so 0x00010020 is written as the bytes 20 00 01 00.
void Put32(std::string& out, uint32_t v)
{
    Put16(out, v);
    Put16(out, v >> 16);
}
// Assembles the value byte by byte, so p needs no alignment. Neither this nor Get32 knows where
// the buffer ends: the caller must make sure that 2 or 4 bytes are there.
uint32_t Get16(const unsigned char* p) { return uint32_t(p[0] | p[1] << 8); }
uint32_t Get32(const unsigned char* p) { return Get16(p) | Get16(p + 2) << 16; }

// A square 32-bit icon image: header, colour rows of a gradient, mask.
std::string IconImage(uint32_t side)
{
    std::string image;
    Put32(image, 40);
    Put32(image, side);
    // The height in an icon's header counts the colour rows and the mask rows together, so a
    // 16-pixel image says 32. Both baselines halve it again.
    Put32(image, side * 2);
    Put16(image, 1);
    Put16(image, 32);
    // The fields so far take 16 bytes; these six zeros bring the header to the 40 bytes its first
    // field announces.
    for (int i = 0; i < 6; ++i) Put32(image, 0);
    for (uint32_t y = 0; y < side; ++y) {
        // Stored as blue, green, red, alpha: red grows with x, green with y, and alpha is full.
        // With a side of 16 the last column gets 15 * 255 / 16 = 239.
        for (uint32_t x = 0; x < side; ++x) Put32(image, 0xFF000000u | (x * 255 / side) << 16 | (y * 255 / side) << 8);
    }
    // One mask bit per pixel, each row padded to a multiple of 4 bytes: a side of 48 gives (48 +
    // 31) / 32 * 4 = 8 bytes a row, 384 in all.
    image.append(size_t((side + 31) / 32 * 4) * side, '\0');
    return image;
}

// An icon file of the ten sizes a program's icon usually carries, 16 to 256 pixels.
std::string TenImageIconFile()
{
    const uint32_t sides[] = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256};
    std::vector<std::string> images;
    for (uint32_t side : sides) images.push_back(IconImage(side));
    std::string file;
    Put16(file, 0);
    Put16(file, 1);
    Put16(file, uint32_t(images.size()));
    // The images start after the 6-byte file header and a 16-byte directory entry for each: at 6 +
    // 16 * 10 = 166.
    uint32_t offset = uint32_t(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        // Width and height have one byte each, so 256 becomes 0, which the icon format reads as
        // 256.
        file += char(sides[i] & 0xFF);
        file += char(sides[i] & 0xFF);
        file += '\0';
        file += '\0';
        Put16(file, 1);
        Put16(file, 32);
        Put32(file, uint32_t(images[i].size()));
        Put32(file, offset);
        offset += uint32_t(images[i].size());
    }
    // The images must follow in directory order and without gaps, since the offsets above were
    // summed that way.
    for (const std::string& image : images) file += image;
    return file;
}

std::string WriteScratch(const std::string& name, const std::string& bytes)
{
    // Shared by all calls, so both benchmarks write into one folder. It stays empty when mkdtemp
    // fails, and the next call tries again.
    static std::string folder;
    if (folder.empty()) {
        std::string pattern = "/tmp/partfam-bench-icons-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return std::string();
        folder = pattern;
    }
    std::string path = folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return std::string();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

// The file's bytes in one read into a buffer of the file's size.
std::string ReadBytes(const std::string& path)
{
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    struct stat st;
    if (fstat(fileno(f), &st) == 0) {
        bytes.resize(size_t(st.st_size));
        // Cuts the buffer to what was really read, should the read come up short.
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    }
    std::fclose(f);
    return bytes;
}

// What reading an icon file cannot do without: the file's bytes, and each image's width,
// height and depth from its directory entry and its header.
double BaselineOnce(const std::string& path, benchmark::State& state)
{
    const auto t0 = std::chrono::steady_clock::now();
    const std::string bytes = ReadBytes(path);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // A file too short for its header counts as no images, which skips the loop and is reported as
    // an error below.
    uint32_t count = bytes.size() >= 6 ? Get16(data + 4) : 0;
    uint64_t pixels = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* entry = data + 6 + 16 * i;
        // The last field of a directory entry, at byte 12, is the image's offset from the start of
        // the file.
        const unsigned char* header = data + Get32(entry + 12);
        pixels += uint64_t(Get32(header + 4)) * (Get32(header + 8) / 2) * Get16(header + 14);
    }
    const auto t1 = std::chrono::steady_clock::now();
    if (count != 10) state.SkipWithError("the icon file did not read");
    // Keeps the sum in use, so that the compiler cannot drop the header reads that were timed.
    benchmark::DoNotOptimize(pixels);
    return Seconds(t1 - t0);
}

// Times the library call alone: the check of the result and the release of the icon come after the
// clock has stopped.
double ReadOnce(CIcons& icons, const std::wstring& path, benchmark::State& state)
{
    const auto t0 = std::chrono::steady_clock::now();
    ICONRESOURCE* icon = icons.ReadIconFromICOFile(path.c_str());
    const auto t1 = std::chrono::steady_clock::now();
    if (icon == nullptr || icon->ImageCount != 10) state.SkipWithError("the icon file did not read");
    FreeIconResource(icon);
    return Seconds(t1 - t0);
}

void BM_ReadIconFile(benchmark::State& state)
{
    const std::string bytes = TenImageIconFile();
    const std::string path = WriteScratch("ten.ico", bytes);
    const std::wstring wide = FromUtf8(path.data(), path.size());
    CIcons icons;
    std::vector<double> ratios;
    double ours = 0, bare = 0;
    for (auto _ : state) {
        // Read and baseline run back to back, so each ratio compares two timings taken under much
        // the same load.
        const double read = ReadOnce(icons, wide, state);
        const double base = BaselineOnce(path, state);
        ours += read;
        bare += base;
        ratios.push_back(read / base);
        // Only the library's read counts as the benchmark's time; the baseline shows in the
        // counters.
        state.SetIterationTime(read);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["KB"] = static_cast<double>(bytes.size()) / 1024;
    state.counters["read_us"] = 1e6 * ours / n;
    state.counters["bytes_and_headers_us"] = 1e6 * bare / n;
    state.counters["ratio"] = Median(ratios);
}
BENCHMARK(BM_ReadIconFile)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

// A PE32+ program file of 5 MB: a section of code (zeros) and the resources, one icon group of
// the ten images.
partfam::testing::PeBuilt FiveMegabyteProgram()
{
    const uint32_t sides[] = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256};
    std::vector<partfam::testing::PeIconImage> images;
    for (uint32_t side : sides) {
        partfam::testing::PeIconImage image;
        // The size before the push gives the ids 1 to 10.
        image.id = uint16_t(images.size() + 1);
        image.width = image.height = uint8_t(side);
        const std::string bytes = IconImage(side);
        image.bytes.assign(bytes.begin(), bytes.end());
        images.push_back(image);
    }
    std::vector<partfam::testing::PeResource> resources;
    // The group's id must match the "#1" that BM_ReadProgramIconGroup asks for.
    partfam::testing::AddIconGroup(resources, partfam::testing::PeKey::Id(1), images);
    partfam::testing::PeOptions options;
    options.pe32Plus = true;
    options.paddingSize = 5u << 20;
    return partfam::testing::BuildPe(resources, options);
}

// The bytes of the whole program file, and the headers of the images, at the offsets where the
// builder put them: less than any reader of the file can do.
double ProgramBaselineOnce(const std::string& path, const std::vector<uint64_t>& imageOffsets, benchmark::State& state)
{
    const auto t0 = std::chrono::steady_clock::now();
    const std::string bytes = ReadBytes(path);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    uint64_t pixels = 0;
    for (uint64_t at : imageOffsets) {
        // Stops at the first offset whose 40-byte header would run past the end of the bytes read,
        // as with an empty read.
        if (at + 40 > bytes.size()) break;
        pixels += uint64_t(Get32(data + at + 4)) * (Get32(data + at + 8) / 2) * Get16(data + at + 14);
    }
    const auto t1 = std::chrono::steady_clock::now();
    if (bytes.empty()) state.SkipWithError("the program file did not read");
    benchmark::DoNotOptimize(pixels);
    return Seconds(t1 - t0);
}

void BM_ReadProgramIconGroup(benchmark::State& state)
{
    // The program is built and written once, before the loop, so none of that is timed.
    const partfam::testing::PeBuilt built = FiveMegabyteProgram();
    const std::vector<unsigned char>& program = built.bytes;
    std::vector<uint64_t> imageOffsets;
    for (const partfam::testing::PePlacement& placement : built.placements) imageOffsets.push_back(placement.bytes);
    const std::string path = WriteScratch("five.exe", std::string(program.begin(), program.end()));
    const std::wstring wide = FromUtf8(path.data(), path.size());
    CIcons icons;
    std::vector<double> ratios;
    double ours = 0, bare = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // A name of "#" and a number means a resource's integer id, here 1.
        ICONRESOURCE* icon = icons.ReadIconFromEXEFile(wide.c_str(), L"#1");
        const double read = Seconds(std::chrono::steady_clock::now() - t0);
        if (icon == nullptr || icon->ImageCount != 10) state.SkipWithError("the icon group did not read");
        FreeIconResource(icon);
        const double base = ProgramBaselineOnce(path, imageOffsets, state);
        ours += read;
        bare += base;
        ratios.push_back(read / base);
        state.SetIterationTime(read);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["MB"] = static_cast<double>(program.size()) / (1 << 20);
    state.counters["read_us"] = 1e6 * ours / n;
    state.counters["bytes_and_headers_us"] = 1e6 * bare / n;
    state.counters["ratio"] = Median(ratios);
}
// A fixed count, so the library does not choose one from the manual times; it is a tenth of the
// icon file's 2000, as each pass reads over 5 MB twice.
BENCHMARK(BM_ReadProgramIconGroup)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
