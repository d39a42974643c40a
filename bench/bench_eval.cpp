// Evaluating every cell of a family with a cold value cache: 10,000 rows x 8 columns, six of
// them formulas with units in chains three deep, with the reference unit evaluator. The time
// spent inside the host's evaluator is measured in the same run by a timing decorator, so the
// library's own share shows as the ratio of the total to it; and the same at 20,000 rows to
// show that evaluation stays linear.
#include "bench_timing.h"

#include <partfam/family.h>
#include <partfam/table.h>
#include <partfam/unit_evaluator.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace partfam;
using namespace partfam::bench;

namespace {

using Clock = std::chrono::steady_clock;

// Reading the unit database is not part of evaluating: one evaluator serves every family.
CUnitEvaluator& Units()
{
    static CUnitEvaluator units;
    return units;
}

// Forwards to the reference evaluator and adds up the time of every call.
class TimingProvider : public IEvaluatorProvider {
public:
    explicit TimingProvider(double* seconds, long* calls) : m_seconds(seconds), m_calls(calls) {}

    int32_t EvaluateExpression(const wchar_t* expression, const wchar_t* unit, double& value) override
    {
        return Timed([&] { return Units().EvaluateExpression(expression, unit, value); });
    }
    int32_t ConvertValue(const wchar_t* text, const wchar_t* from, const wchar_t* to, double& value) override
    {
        return Timed([&] { return Units().ConvertValue(text, from, to, value); });
    }
    int32_t GetBaseUnit(const wchar_t* unit, CString& baseUnit) override
    {
        return Timed([&] { return Units().GetBaseUnit(unit, baseUnit); });
    }
    int32_t GetMaterialName(const wchar_t* key, CString& name) override
    {
        return Timed([&] { return Units().GetMaterialName(key, name); });
    }
    int32_t GetMaterialRefKey(const wchar_t* text, CString& key) override
    {
        return Timed([&] { return Units().GetMaterialRefKey(text, key); });
    }

private:
    template <typename Call>
    int32_t Timed(Call call)
    {
        const Clock::time_point start = Clock::now();
        const int32_t status = call();
        *m_seconds += Seconds(Clock::now() - start);
        ++*m_calls;
        return status;
    }
    double* m_seconds;
    long* m_calls;
};

// Two measured columns and six formula columns; F3 and F5 stand at the end of chains three
// formulas deep (F3 -> F2 -> F1 -> D1).
std::wstring FamilyXml(int rows)
{
    std::wstring xml =
        L"<Family><FamilyTable><Columns>"
        L"<Column ColumnId='D1' ValueType='double' UnitType='mm'/>"
        L"<Column ColumnId='D2' ValueType='double' UnitType='in'/>"
        L"<Column ColumnId='F1' ValueType='double' UnitType='mm' ColumnwideValue='{D1} * 2 + {D2}'/>"
        L"<Column ColumnId='F2' ValueType='double' UnitType='mm' ColumnwideValue='{F1} / cos(30 deg)'/>"
        L"<Column ColumnId='F3' ValueType='double' UnitType='in' ColumnwideValue='{F2} + 1 mm'/>"
        L"<Column ColumnId='F4' ValueType='double' UnitType='mm^2' ColumnwideValue='{D1} * {F1}'/>"
        L"<Column ColumnId='F5' ValueType='double' UnitType='mm' ColumnwideValue='sqrt({F4}) + {F3}'/>"
        L"<Column ColumnId='F6' ValueType='double' UnitType='cm' ColumnwideValue='min({F2}, {F5}) / 3'/>"
        L"</Columns><Rows>";
    for (int i = 0; i < rows; ++i) {
        xml += L"<Row RowId='row-" + std::to_wstring(i) + L"'><Cell ColumnId='D1'>" +
               std::to_wstring(1 + (i % 97) * 0.5) + L"</Cell><Cell ColumnId='D2'>" +
               std::to_wstring(0.125 * (1 + i % 13)) + L"</Cell></Row>";
    }
    return xml + L"</Rows></FamilyTable></Family>";
}

const std::wstring& XmlFor(int rows)
{
    static std::map<int, std::wstring> made;
    std::wstring& xml = made[rows];
    if (xml.empty()) xml = FamilyXml(rows);
    return xml;
}

struct Run {
    double total = 0;     // seconds to read every cell
    double provider = 0;  // of which inside the host's evaluator
    long providerCalls = 0;
    long cells = 0;
};

// Opens the family (not timed) and reads every cell once, all from a cold cache.
Run EvaluateAll(int rows, benchmark::State& state)
{
    Run run;
    Units();  // read before the first cell, so that no run times the reading
    auto family = std::make_unique<CEncapFamily>(XmlFor(rows).c_str(), std::vector<CString>{}, L"",
                                                 new TimingProvider(&run.provider, &run.providerCalls), false);
    CEncapFamilyTable* table = family->GetEncapFamilyTable();
    if (table == nullptr || table->GetRowsCount() != static_cast<unsigned>(rows)) {
        state.SkipWithError("the generated family did not open");
        return run;
    }
    CString value;
    long failures = 0;
    const Clock::time_point start = Clock::now();
    for (const CString& rowId : table->GetAllRowIDs()) {
        for (const CString& columnId : table->GetAllColumnIDs()) {
            if (table->GetValue(rowId, columnId, value) != CTableEvaluator::EvalOk) ++failures;
            ++run.cells;
        }
    }
    run.total = Seconds(Clock::now() - start);
    if (failures != 0) state.SkipWithError("some cells did not evaluate");
    return run;
}

// The ratio is the median of the per-run ratios, so that a shared machine's drifting load
// touches both sides of each ratio alike.
void BM_EvaluateAllCells(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    std::vector<double> ratios;
    double total = 0, provider = 0;
    long cells = 0, calls = 0;
    for (auto _ : state) {
        const Run run = EvaluateAll(rows, state);
        total += run.total;
        provider += run.provider;
        cells += run.cells;
        calls += run.providerCalls;
        ratios.push_back(run.total / run.provider);
        state.SetIterationTime(run.total);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cells_per_s"] = static_cast<double>(cells) / total;
    state.counters["total_ms"] = 1000 * total / n;
    state.counters["provider_ms"] = 1000 * provider / n;
    state.counters["provider_calls"] = static_cast<double>(calls) / n;
    state.counters["total_per_provider"] = Median(ratios);
}
BENCHMARK(BM_EvaluateAllCells)->Arg(1000)->Arg(10000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

// 20,000 rows against 10,000, each size timed on its second evaluation in a row so that both
// find the allocator as a run of their own size leaves it.
void BM_EvaluateScaling(benchmark::State& state)
{
    std::vector<double> ratios;
    double smallTotal = 0, largeTotal = 0;
    for (auto _ : state) {
        EvaluateAll(10000, state);
        const double small = EvaluateAll(10000, state).total;
        EvaluateAll(20000, state);
        const double large = EvaluateAll(20000, state).total;
        smallTotal += small;
        largeTotal += large;
        ratios.push_back(large / small);
        state.SetIterationTime(small + large);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["eval_10k_ms"] = 1000 * smallTotal / n;
    state.counters["eval_20k_ms"] = 1000 * largeTotal / n;
    state.counters["scaling"] = Median(ratios);
}
BENCHMARK(BM_EvaluateScaling)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
