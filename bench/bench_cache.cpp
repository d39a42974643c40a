// The value cache and its file: reading every value of 10,000 rows x 30 columns in two
// languages with a warm cache file (values loaded from the file) against reading them cold
// (evaluated by the reference evaluator), in the same run; and loading and saving the cache
// file of 20,000 rows against 10,000, to show both stay linear.
#include "bench_timing.h"
#include "family_generator.h"

#include <partfam/family.h>
#include <partfam/table.h>
#include <partfam/unit_evaluator.h>

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace partfam;
using namespace partfam::bench;

namespace {

// The reference evaluator, counting the calls that reach it.
class CountingProvider : public CUnitEvaluator {
public:
    explicit CountingProvider(long* calls) : m_calls(calls) {}
    int32_t EvaluateExpression(const wchar_t* expression, const wchar_t* unit, double& value) override
    {
        ++*m_calls;
        return CUnitEvaluator::EvaluateExpression(expression, unit, value);
    }
    int32_t ConvertValue(const wchar_t* text, const wchar_t* from, const wchar_t* to, double& value) override
    {
        ++*m_calls;
        return CUnitEvaluator::ConvertValue(text, from, to, value);
    }

private:
    long* m_calls;
};

// A generated family with a warm cache file of its own, in memory where the system offers a
// folder there, so that saving measures our work rather than the disk.
struct Fixture {
    GeneratedFamily family;
    std::wstring folder;
    CString path;

    explicit Fixture(int rows)
    {
        FamilyShape shape;
        shape.rows = rows;
        shape.columns = 30;
        // One formula column taking its formula, so that cold reads reach the host's evaluator
        // in every row. (The generator's later formula columns include an integer column whose
        // formula gives a length: it evaluates to EvalTypeMismatch, which is never cached.)
        shape.formulaColumns = 1;
        shape.cellsInFormulaColumns = false;
        family = GenerateFamily(shape);
        std::string pattern = (access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm/") : ToUtf8(TempFolder().str())) +
                              "partfam-bench-cache-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = FromUtf8(pattern.data(), pattern.size());
        path.Format(L"%ls/TableCache_%u.dat", folder.c_str(), static_cast<unsigned>(UserNumericLocaleId()));
        long calls = 0;
        auto opened = Open(folder.c_str(), &calls);
        ReadAll(*opened);
    }
    ~Fixture()
    {
        DeleteFileAt(path);
        rmdir(ToUtf8(folder).c_str());
    }

    std::unique_ptr<CEncapFamily> Open(const wchar_t* cacheFolder, long* calls) const
    {
        return std::make_unique<CEncapFamily>(family.familyXml.c_str(), family.stringsXmls, cacheFolder,
                                              new CountingProvider(calls), false);
    }

    // Reads every value in every language; the number of values that were read.
    size_t ReadAll(CEncapFamily& opened) const
    {
        CEncapFamilyTable* table = opened.GetEncapFamilyTable();
        size_t read = 0;
        CString value;
        for (const CString& language : opened.GetLanguages()) {
            for (const std::wstring& row : family.rowIds) {
                for (const std::wstring& column : family.columnIds) {
                    if (table->GetValue(row.c_str(), column.c_str(), language, value) == CTableEvaluator::EvalOk) {
                        ++read;
                    }
                }
            }
        }
        return read;
    }
};

const Fixture& FixtureFor(int rows)
{
    static std::map<int, std::unique_ptr<Fixture>> made;
    std::unique_ptr<Fixture>& fixture = made[rows];
    if (!fixture) fixture = std::make_unique<Fixture>(rows);
    return *fixture;
}

// Seconds to read every value of a family opened with the cache folder (opening, loading the
// file and closing not counted).
double ReadOnce(const Fixture& fixture, const wchar_t* cacheFolder, long& calls, size_t& read)
{
    auto opened = fixture.Open(cacheFolder, &calls);
    const auto t0 = std::chrono::steady_clock::now();
    read = fixture.ReadAll(*opened);
    const auto t1 = std::chrono::steady_clock::now();
    return Seconds(t1 - t0);
}

// Cold and warm measured back to back; the ratio is the median of their ratios.
void BM_ReadEveryValue(benchmark::State& state)
{
    const Fixture& fixture = FixtureFor(10000);
    const size_t cells = fixture.family.rowIds.size() * fixture.family.columnIds.size() * 2;
    double coldTotal = 0, warmTotal = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        long coldCalls = 0, warmCalls = 0;
        size_t coldRead = 0, warmRead = 0;
        const double cold = ReadOnce(fixture, L"", coldCalls, coldRead);
        const double warm = ReadOnce(fixture, fixture.folder.c_str(), warmCalls, warmRead);
        if (coldRead != cells || warmRead != cells) state.SkipWithError("not every value could be read");
        if (coldCalls == 0) state.SkipWithError("cold reads did not evaluate");
        if (warmCalls != 0) state.SkipWithError("warm reads called the evaluator");
        coldTotal += cold;
        warmTotal += warm;
        ratios.push_back(cold / warm);
        state.SetIterationTime(warm);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["values"] = static_cast<double>(cells);
    state.counters["cold_ms"] = 1000 * coldTotal / n;
    state.counters["warm_ms"] = 1000 * warmTotal / n;
    state.counters["cold_over_warm"] = Median(ratios);
}
BENCHMARK(BM_ReadEveryValue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

// Seconds to load the fixture's file (reading it included), and to save it again.
double LoadOnce(const Fixture& fixture, std::unique_ptr<CValueCacheManager>& manager)
{
    manager.reset();
    const auto t0 = std::chrono::steady_clock::now();
    manager = std::make_unique<CValueCacheManager>(fixture.folder.c_str());
    const auto t1 = std::chrono::steady_clock::now();
    return Seconds(t1 - t0);
}

double SaveOnce(const Fixture& fixture, CValueCacheManager& manager)
{
    std::vector<CString> columns(fixture.family.columnIds.begin(), fixture.family.columnIds.end());
    manager.SetModified(true);
    const auto t0 = std::chrono::steady_clock::now();
    manager.Save(columns);
    const auto t1 = std::chrono::steady_clock::now();
    return Seconds(t1 - t0);
}

// 20,000 rows against 10,000. Each size is timed on its second load in a row, so that both find
// the allocator as a load of their own size leaves it.
void BM_CacheFileScaling(benchmark::State& state)
{
    const Fixture& small = FixtureFor(10000);
    const Fixture& large = FixtureFor(20000);
    double loadSmall = 0, loadLarge = 0, saveSmall = 0, saveLarge = 0;
    std::vector<double> loadRatios, saveRatios;
    std::unique_ptr<CValueCacheManager> manager;
    for (auto _ : state) {
        LoadOnce(small, manager);
        const double ls = LoadOnce(small, manager);
        if (manager->GetCacheCount() != static_cast<int>(small.family.rowIds.size())) {
            state.SkipWithError("the cache file did not load every row");
        }
        SaveOnce(small, *manager);
        const double ss = SaveOnce(small, *manager);
        LoadOnce(large, manager);
        const double ll = LoadOnce(large, manager);
        if (manager->GetCacheCount() != static_cast<int>(large.family.rowIds.size())) {
            state.SkipWithError("the cache file did not load every row");
        }
        SaveOnce(large, *manager);
        const double sl = SaveOnce(large, *manager);
        loadSmall += ls;
        loadLarge += ll;
        saveSmall += ss;
        saveLarge += sl;
        loadRatios.push_back(ll / ls);
        saveRatios.push_back(sl / ss);
        state.SetIterationTime(ls + ll + ss + sl);
    }
    std::string bytes;
    ReadWholeFile(small.path, bytes);
    const double n = static_cast<double>(state.iterations());
    state.counters["file_10k_MB"] = static_cast<double>(bytes.size()) / (1 << 20);
    state.counters["load_10k_ms"] = 1000 * loadSmall / n;
    state.counters["load_20k_ms"] = 1000 * loadLarge / n;
    state.counters["load_scaling"] = Median(loadRatios);
    state.counters["save_10k_ms"] = 1000 * saveSmall / n;
    state.counters["save_20k_ms"] = 1000 * saveLarge / n;
    state.counters["save_scaling"] = Median(saveRatios);
}
BENCHMARK(BM_CacheFileScaling)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

}  // namespace
