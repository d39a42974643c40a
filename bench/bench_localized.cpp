// Localized cells: reading every value of a family with five localized string columns in two
// languages, and writing every localized cell once, each against the same family whose string
// columns are not localized (measured in the same run), and at 20,000 rows against 10,000.
// Opening is not timed; what the reads and writes build on the way (the strings index) is.
#include "bench_timing.h"
#include "family_generator.h"

#include <partfam/family.h>
#include <partfam/table.h>
#include <partfam/unit_evaluator.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace partfam;
using namespace partfam::bench;

namespace {

constexpr int kStringColumns = 5;

struct Fixture {
    GeneratedFamily family;
    std::vector<std::wstring> stringColumns;
    bool localized;

    Fixture(int rows, bool localizeColumns) : localized(localizeColumns)
    {
        FamilyShape shape;
        shape.rows = rows;
        shape.columns = 4;
        shape.formulaColumns = 0;
        shape.localizedCellStrings = false;
        shape.stringColumns = kStringColumns;
        shape.localizeStringColumns = localizeColumns;
        family = GenerateFamily(shape);
        // The string columns come last.
        stringColumns.assign(family.columnIds.end() - kStringColumns, family.columnIds.end());
    }

    std::unique_ptr<CEncapFamily> Open() const
    {
        return std::make_unique<CEncapFamily>(family.familyXml.c_str(), family.stringsXmls, L"", new CUnitEvaluator(),
                                              false);
    }
};

const Fixture& FixtureFor(int rows, bool localized)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<Fixture>> made;
    std::unique_ptr<Fixture>& fixture = made[{rows, localized}];
    if (!fixture) fixture = std::make_unique<Fixture>(rows, localized);
    return *fixture;
}

// Seconds to read every value in every language; values counts those read, localized those
// that came from the strings.
double ReadEveryValue(const Fixture& fixture, size_t& values, size_t& localized)
{
    auto opened = fixture.Open();
    CEncapFamilyTable* table = opened->GetEncapFamilyTable();
    values = localized = 0;
    CString value;
    const auto t0 = std::chrono::steady_clock::now();
    for (const CString& language : opened->GetLanguages()) {
        for (const std::wstring& row : fixture.family.rowIds) {
            for (const std::wstring& column : fixture.family.columnIds) {
                if (table->GetValue(row.c_str(), column.c_str(), language, value) != CTableEvaluator::EvalOk) continue;
                ++values;
                if (value.Right(static_cast<int>(language.GetLength())) == language) ++localized;
            }
        }
    }
    const auto t1 = std::chrono::steady_clock::now();
    return Seconds(t1 - t0);
}

// Seconds to write every cell of the string columns once in every language; written counts
// the cells that read back what was written.
double WriteEveryCell(const Fixture& fixture, size_t& written)
{
    auto opened = fixture.Open();
    CEncapFamilyTable* table = opened->GetEncapFamilyTable();
    const std::vector<CString> languages = opened->GetLanguages();
    std::vector<CString> texts;
    for (const std::wstring& row : fixture.family.rowIds) texts.push_back(CString((L"New " + row).c_str()));
    const auto t0 = std::chrono::steady_clock::now();
    for (const CString& language : languages) {
        for (size_t r = 0; r < fixture.family.rowIds.size(); ++r) {
            for (const std::wstring& column : fixture.stringColumns) {
                table->SetValue(fixture.family.rowIds[r].c_str(), column.c_str(), language, texts[r], false);
            }
        }
    }
    const auto t1 = std::chrono::steady_clock::now();
    written = 0;
    CString value;
    for (const CString& language : languages) {
        for (size_t r = 0; r < fixture.family.rowIds.size(); ++r) {
            for (const std::wstring& column : fixture.stringColumns) {
                table->GetValue(fixture.family.rowIds[r].c_str(), column.c_str(), language, value);
                if (value == texts[r]) ++written;
            }
        }
    }
    return Seconds(t1 - t0);
}

// Localized and plain families of 20,000 and 10,000 rows, measured back to back in each
// iteration; ratios are medians of per-iteration ratios.
template <typename Measure>
void Compare(benchmark::State& state, Measure measure)
{
    std::vector<double> overPlain, scaling, plainScaling;
    double localized20 = 0, plain20 = 0, localized10 = 0, plain10 = 0;
    for (auto _ : state) {
        const double l20 = measure(FixtureFor(20000, true), state);
        const double p20 = measure(FixtureFor(20000, false), state);
        const double l10 = measure(FixtureFor(10000, true), state);
        const double p10 = measure(FixtureFor(10000, false), state);
        overPlain.push_back(l20 / p20);
        scaling.push_back(l20 / l10);
        plainScaling.push_back(p20 / p10);
        localized20 += l20;
        plain20 += p20;
        localized10 += l10;
        plain10 += p10;
        state.SetIterationTime(l20);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["localized_20k_ms"] = 1000 * localized20 / n;
    state.counters["plain_20k_ms"] = 1000 * plain20 / n;
    state.counters["localized_10k_ms"] = 1000 * localized10 / n;
    state.counters["plain_10k_ms"] = 1000 * plain10 / n;
    state.counters["localized_over_plain"] = Median(overPlain);
    state.counters["scaling_20k_over_10k"] = Median(scaling);
    // The same for the plain family: how much of the scaling the table itself brings.
    state.counters["plain_scaling"] = Median(plainScaling);
}

void BM_ReadEveryValue(benchmark::State& state)
{
    Compare(state, [](const Fixture& fixture, benchmark::State& s) {
        size_t values = 0, localized = 0;
        const double seconds = ReadEveryValue(fixture, values, localized);
        const size_t rows = fixture.family.rowIds.size();
        const size_t expectedLocalized = fixture.localized ? rows * kStringColumns * 2 : 0;
        if (localized != expectedLocalized) s.SkipWithError("the localized cells were not read as such");
        if (values < rows * kStringColumns * 2) s.SkipWithError("not every value could be read");
        return seconds;
    });
}
BENCHMARK(BM_ReadEveryValue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WriteEveryLocalizedCell(benchmark::State& state)
{
    Compare(state, [](const Fixture& fixture, benchmark::State& s) {
        size_t written = 0;
        const double seconds = WriteEveryCell(fixture, written);
        if (written != fixture.family.rowIds.size() * kStringColumns * 2) s.SkipWithError("a write did not read back");
        return seconds;
    });
}
BENCHMARK(BM_WriteEveryLocalizedCell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
