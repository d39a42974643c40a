// Opening a family: 10,000 rows x 30 columns against libxml2 alone parsing the same texts in
// the same run, and the same at 20,000 rows to show that opening stays linear.
#include "bench_timing.h"
#include "family_generator.h"

#include <partfam/family.h>
#include <partfam/table.h>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

using namespace partfam;
using namespace partfam::bench;

namespace {

struct Texts {
    GeneratedFamily family;
    std::vector<std::string> utf8;  // the family text, then the strings texts
};

// Laid out as the library writes documents, or indented as people write them.
const Texts& TextsFor(int rows, bool indent = false)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<Texts>> made;
    std::unique_ptr<Texts>& texts = made[{rows, indent}];
    if (!texts) {
        texts = std::make_unique<Texts>();
        FamilyShape shape;
        shape.rows = rows;
        shape.columns = 30;
        shape.indent = indent;
        texts->family = GenerateFamily(shape);
        texts->utf8.push_back(Utf8ForLibxml2(texts->family.familyXml));
        for (const CString& strings : texts->family.stringsXmls) texts->utf8.push_back(Utf8ForLibxml2(strings.str()));
    }
    return *texts;
}

class NoProvider : public IEvaluatorProvider {
public:
    int32_t EvaluateExpression(const wchar_t*, const wchar_t*, double&) override { return -1; }
    int32_t ConvertValue(const wchar_t*, const wchar_t*, const wchar_t*, double&) override { return -1; }
    int32_t GetBaseUnit(const wchar_t*, CString&) override { return -1; }
    int32_t GetMaterialName(const wchar_t*, CString&) override { return 0; }
    int32_t GetMaterialRefKey(const wchar_t*, CString&) override { return 0; }
};

// Seconds to open the family (construction only).
double OpenOnce(const Texts& texts, benchmark::State& state)
{
    const auto t0 = std::chrono::steady_clock::now();
    auto family = std::make_unique<CEncapFamily>(texts.family.familyXml.c_str(), texts.family.stringsXmls, L"",
                                                 new NoProvider(), false);
    const auto t1 = std::chrono::steady_clock::now();
    CEncapFamilyTable* table = family->GetEncapFamilyTable();
    if (table == nullptr || table->GetRowsCount() != texts.family.rowIds.size() ||
        table->GetColumnsCount() != texts.family.columnIds.size()) {
        state.SkipWithError("the generated family did not open completely");
    }
    return Seconds(t1 - t0);
}

// Seconds for libxml2 to parse the same texts (freeing not counted).
double ParseOnce(const Texts& texts, benchmark::State& state)
{
    std::vector<xmlDocPtr> docs;
    const auto t0 = std::chrono::steady_clock::now();
    for (const std::string& utf8 : texts.utf8) {
        docs.push_back(xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr, XML_PARSE_NONET));
    }
    const auto t1 = std::chrono::steady_clock::now();
    for (xmlDocPtr doc : docs) {
        if (doc == nullptr) state.SkipWithError("libxml2 could not parse the text");
        xmlFreeDoc(doc);
    }
    return Seconds(t1 - t0);
}

// The ratio is the median of the ratios of open and parse measured back to back, so that the
// load of a shared machine, which drifts, touches both sides of each ratio alike.
void BM_OpenFamily(benchmark::State& state)
{
    const Texts& texts = TextsFor(static_cast<int>(state.range(0)), state.range(1) != 0);
    double ours = 0, bare = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const double open = OpenOnce(texts, state);
        const double parse = ParseOnce(texts, state);
        ours += open;
        bare += parse;
        ratios.push_back(open / parse);
        state.SetIterationTime(open);
    }
    size_t bytes = 0;
    for (const std::string& utf8 : texts.utf8) bytes += utf8.size();
    const double n = static_cast<double>(state.iterations());
    state.counters["MB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["partfam_ms"] = 1000 * ours / n;
    state.counters["libxml2_ms"] = 1000 * bare / n;
    state.counters["ratio"] = Median(ratios);
}
// Arguments: rows, indented text.
BENCHMARK(BM_OpenFamily)
    ->Args({10000, 0})
    ->Args({20000, 0})
    ->Args({10000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(12);

// 20,000 rows against 10,000, and the same for libxml2 parsing the texts as a reference for
// what the machine and its allocator make of twice the memory. Each size is timed on its second
// opening in a row, so that both find the allocator as an opening of their own size leaves it.
void BM_OpenScaling(benchmark::State& state)
{
    const Texts& small = TextsFor(10000);
    const Texts& large = TextsFor(20000);
    double smallTotal = 0, largeTotal = 0;
    std::vector<double> ratios;
    std::vector<double> parseRatios;
    for (auto _ : state) {
        OpenOnce(small, state);
        const double s = OpenOnce(small, state);
        OpenOnce(large, state);
        const double l = OpenOnce(large, state);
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
    state.counters["open_10k_ms"] = 1000 * smallTotal / n;
    state.counters["open_20k_ms"] = 1000 * largeTotal / n;
    state.counters["scaling"] = Median(ratios);
    state.counters["libxml2_scaling"] = Median(parseRatios);
}
BENCHMARK(BM_OpenScaling)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
