// Member revisions and column mapping changes at two table sizes: renewing every member's
// revision should cost twice as much for twice the rows, and changing one column's mapping
// should cost the same whatever the number of rows.
#include "bench_timing.h"
#include "family_generator.h"

#include <partfam/family.h>
#include <partfam/mapping.h>
#include <partfam/table.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace partfam;
using namespace partfam::bench;

namespace {

constexpr int kSmall = 10000;
constexpr int kLarge = 20000;

// 30 columns, the given rows, and a mapping of 2,000 records over 200 templates; the records
// beyond the table's numeric columns name columns it does not have.
std::unique_ptr<CEncapFamily> OpenFamily(int rows)
{
    FamilyShape shape;
    shape.rows = rows;
    shape.localizedCellStrings = false;
    shape.mapping.templates = 200;
    shape.mapping.parameters = 2000;
    const GeneratedFamily generated = GenerateFamily(shape);
    return std::make_unique<CEncapFamily>(generated.familyXml.c_str(), generated.stringsXmls, L"", nullptr, false);
}

void ReportScaling(benchmark::State& state, const std::vector<double>& small, const std::vector<double>& large)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < small.size() && i < large.size(); ++i) ratios.push_back(large[i] / small[i]);
    state.counters["ms_10k"] = 1e3 * Median(small);
    state.counters["ms_20k"] = 1e3 * Median(large);
    state.counters["scaling"] = Median(ratios);
}

double BumpOnce(CEncapFamilyTable& table)
{
    const auto t0 = std::chrono::steady_clock::now();
    table.BumpAllMemberRevisions(nullptr);
    return Seconds(std::chrono::steady_clock::now() - t0);
}

// One renewal writes every row's revision cell: linear in the rows.
void BM_BumpAllMemberRevisions(benchmark::State& state)
{
    std::unique_ptr<CEncapFamily> small = OpenFamily(kSmall);
    std::unique_ptr<CEncapFamily> large = OpenFamily(kLarge);
    std::vector<double> smallTimes, largeTimes;
    for (auto _ : state) {
        smallTimes.push_back(BumpOnce(*small->GetEncapFamilyTable()));
        largeTimes.push_back(BumpOnce(*large->GetEncapFamilyTable()));
        state.SetIterationTime(smallTimes.back() + largeTimes.back());
    }
    ReportScaling(state, smallTimes, largeTimes);
}
BENCHMARK(BM_BumpAllMemberRevisions)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The first numeric column made a geometry column and back: a user parameter in each of the 200
// templates is added, then released.
double ToggleGeometryOnce(CEncapFamily& family)
{
    CEncapFamilyColumn* column = family.GetEncapFamilyTable()->GetFamilyColumnByID(L"D1");
    const auto t0 = std::chrono::steady_clock::now();
    for (bool geometry : {!column->IsGeometryColumn(), column->IsGeometryColumn()}) {
        column->SetIsGeometryColumn(geometry);
        family.GetEncapFamilyMapping()->UpdateColumnMapping(column, L"", L"",
                                                            CEncapFamilyColIPropertyData::kUnknownObject);
    }
    return Seconds(std::chrono::steady_clock::now() - t0);
}

// Without a revision column the change touches the mapping alone; with one, each of the two
// changes also renews every member's revision, as a change that reaches the model must.
void BM_UpdateColumnMapping(benchmark::State& state)
{
    const bool withRevisions = state.range(0) != 0;
    std::unique_ptr<CEncapFamily> small = OpenFamily(kSmall);
    std::unique_ptr<CEncapFamily> large = OpenFamily(kLarge);
    for (CEncapFamily* family : {small.get(), large.get()}) {
        CEncapFamilyTable* table = family->GetEncapFamilyTable();
        if (!withRevisions) table->DeleteColumn(table->GetFamilyColumnIndexByID(L"MEMBER_REVISION"));
    }
    std::vector<double> smallTimes, largeTimes;
    for (auto _ : state) {
        smallTimes.push_back(ToggleGeometryOnce(*small));
        largeTimes.push_back(ToggleGeometryOnce(*large));
        state.SetIterationTime(smallTimes.back() + largeTimes.back());
    }
    ReportScaling(state, smallTimes, largeTimes);
}
BENCHMARK(BM_UpdateColumnMapping)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
