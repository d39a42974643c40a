// Reading a table of contents: SetToc and GetFam2CatMap over a library of 100,000 families in
// 5,000 categories, against libxml2 alone parsing the same text in the same run, and the same
// at 200,000 families to show that reading stays linear.
#include "bench_timing.h"

#include <partfam/toc.h>
#include <partfam/xml.h>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace partfam;
using namespace partfam::bench;

namespace {

constexpr int kCategories = 5000;
// First-level categories; the others are their subcategories, one level down, and every
// family is referenced by one subcategory.
constexpr int kFirstLevel = 50;

struct TocText {
    std::wstring wide;
    std::string utf8;
    size_t families = 0;
};

std::wstring Id(const wchar_t* prefix, int n)
{
    return prefix + std::to_wstring(n);
}

// A table of contents laid out as a library writes it: families with the attributes a real
// entry carries, categories with their references.
const TocText& TextFor(int families)
{
    static std::map<int, std::unique_ptr<TocText>> made;
    std::unique_ptr<TocText>& text = made[families];
    if (text) return *text;
    text = std::make_unique<TocText>();
    std::wstring& xml = text->wide;
    xml = L"<?xml version='1.0' encoding='UTF-8'?>\n<TableOfContents>\n  <Families>\n";
    for (int f = 0; f < families; ++f) {
        const std::wstring name = Id(L"Family-", f);
        xml += L"    <Family InternalName=\"" + name + L"\" DisplayName=\"Family " + std::to_wstring(f) +
               L"\" Description=\"Generated family number " + std::to_wstring(f) + L"\" Standard=\"ISO " +
               std::to_wstring(1000 + f % 9000) + L"\" StandardsOrg=\"ISO\" FolderName=\"folder-" +
               std::to_wstring(f % 97) + L"\" RevisionId=\"7c1e5a90-3b2d-4f6e-9a18-" +
               std::to_wstring(100000000000 + f) +
               L"\" Library=\"generated\" LastModifiedTime=\"2026-10-14T09:32:00Z\"/>\n";
    }
    xml += L"  </Families>\n  <Categories>\n";
    const int perFirst = kCategories / kFirstLevel - 1;
    const int leaves = kFirstLevel * perFirst;
    std::vector<std::vector<int>> members(static_cast<size_t>(leaves));
    for (int f = 0; f < families; ++f) members[static_cast<size_t>(f % leaves)].push_back(f);
    for (int top = 0; top < kFirstLevel; ++top) {
        xml += L"    <Category InternalName=\"" + Id(L"Category-", top) + L"\" DisplayName=\"Category " +
               std::to_wstring(top) + L"\">\n";
        for (int s = 0; s < perFirst; ++s) {
            const int leaf = top * perFirst + s;
            xml += L"      <Category InternalName=\"" + Id(L"Category-", kFirstLevel + leaf) +
                   L"\" DisplayName=\"Subcategory " + std::to_wstring(leaf) + L"\"" +
                   (leaf % 10 == 0 ? L" Hidden=\"true\">\n" : L">\n");
            for (int f : members[static_cast<size_t>(leaf)])
                xml += L"        <FamilyReference InternalName=\"" + Id(L"Family-", f) + L"\"/>\n";
            xml += L"      </Category>\n";
        }
        xml += L"    </Category>\n";
    }
    xml += L"  </Categories>\n</TableOfContents>\n";
    text->utf8 = ToUtf8(xml);
    text->families = static_cast<size_t>(families);
    return *text;
}

// Seconds for SetToc and GetFam2CatMap on a document parsed beforehand (the parse, into
// *parseSeconds when asked for, and the freeing of the CToc are not counted).
double ReadOnce(const TocText& text, benchmark::State& state, double* parseSeconds = nullptr)
{
    XMLParser parser;
    const auto p0 = std::chrono::steady_clock::now();
    if (!parser.SetXml(text.wide.c_str())) state.SkipWithError("the generated table of contents did not parse");
    if (parseSeconds != nullptr) *parseSeconds = Seconds(std::chrono::steady_clock::now() - p0);
    std::map<CString, CString> map;
    auto toc = std::make_unique<CToc>();
    const auto t0 = std::chrono::steady_clock::now();
    toc->SetToc(parser);
    toc->GetFam2CatMap(map, false);
    const auto t1 = std::chrono::steady_clock::now();
    if (map.size() != text.families || toc->GetCategoryCount() != kCategories)
        state.SkipWithError("the generated table of contents was not read completely");
    return Seconds(t1 - t0);
}

// Seconds for libxml2 to parse the same text (freeing not counted).
double ParseOnce(const TocText& text, benchmark::State& state)
{
    const auto t0 = std::chrono::steady_clock::now();
    xmlDocPtr doc =
        xmlReadMemory(text.utf8.data(), static_cast<int>(text.utf8.size()), nullptr, nullptr, XML_PARSE_NONET);
    const auto t1 = std::chrono::steady_clock::now();
    if (doc == nullptr) state.SkipWithError("libxml2 could not parse the text");
    xmlFreeDoc(doc);
    return Seconds(t1 - t0);
}

// The ratio is the median of the ratios of reading and parsing measured back to back, so that
// the load of a shared machine, which drifts, touches both sides of each ratio alike.
void BM_ReadToc(benchmark::State& state)
{
    const TocText& text = TextFor(static_cast<int>(state.range(0)));
    double ours = 0, bare = 0;
    std::vector<double> ratios, withParse;
    for (auto _ : state) {
        double ourParse = 0;
        const double read = ReadOnce(text, state, &ourParse);
        const double parse = ParseOnce(text, state);
        ours += read;
        bare += parse;
        ratios.push_back(read / parse);
        withParse.push_back((ourParse + read) / parse);
        state.SetIterationTime(read);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["MB"] = static_cast<double>(text.utf8.size()) / (1 << 20);
    state.counters["partfam_ms"] = 1000 * ours / n;
    state.counters["libxml2_ms"] = 1000 * bare / n;
    state.counters["ratio"] = Median(ratios);
    // From the wide text, as a host holding the text would read it: XMLParser's parse too.
    state.counters["ratio_with_parse"] = Median(withParse);
}
BENCHMARK(BM_ReadToc)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// 200,000 families against 100,000, each timed on its second reading in a row so that both
// find the allocator as a reading of their own size leaves it; libxml2's parse alongside, as a
// reference for what the machine makes of twice the memory.
void BM_ReadTocScaling(benchmark::State& state)
{
    const TocText& small = TextFor(100000);
    const TocText& large = TextFor(200000);
    double smallTotal = 0, largeTotal = 0;
    std::vector<double> ratios, parseRatios;
    for (auto _ : state) {
        ReadOnce(small, state);
        const double s = ReadOnce(small, state);
        ReadOnce(large, state);
        const double l = ReadOnce(large, state);
        ParseOnce(small, state);
        const double ps = ParseOnce(small, state);
        ParseOnce(large, state);
        const double pl = ParseOnce(large, state);
        smallTotal += s;
        largeTotal += l;
        ratios.push_back(l / s);
        parseRatios.push_back(pl / ps);
        state.SetIterationTime(s + l);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["read_100k_ms"] = 1000 * smallTotal / n;
    state.counters["read_200k_ms"] = 1000 * largeTotal / n;
    state.counters["scaling"] = Median(ratios);
    state.counters["libxml2_scaling"] = Median(parseRatios);
}
BENCHMARK(BM_ReadTocScaling)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
