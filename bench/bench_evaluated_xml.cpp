// The evaluated table XML of a generated family (30 columns, four of them formulas whose rows
// take the column formula, so that the export adds their cells) from a cold value cache,
// against its baseline measured in the same run: reading every cell's value, as the export
// must, plus serializing the document the export gives. The ratio is the export's own work
// beyond that: copying the table and writing the values into the copy. And the export of
// 20,000 rows against 10,000, to show that it stays linear.
#include "bench_timing.h"
#include "family_generator.h"

#include <partfam/family.h>
#include <partfam/table.h>
#include <partfam/unit_evaluator.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace partfam;
using namespace partfam::bench;

namespace {

using Clock = std::chrono::steady_clock;

// Reading the unit database is not part of the work measured: one evaluator serves every family.
CUnitEvaluator& Units()
{
    static CUnitEvaluator units;
    return units;
}

const GeneratedFamily& FamilyFor(int rows)
{
    static std::map<int, GeneratedFamily> made;
    auto found = made.find(rows);
    if (found != made.end()) return found->second;
    FamilyShape shape;
    shape.rows = rows;
    shape.columns = 30;
    shape.formulaColumns = 4;
    shape.cellsInFormulaColumns = false;
    return made.emplace(rows, GenerateFamily(shape)).first->second;
}

// Opened afresh (not timed), so that every measurement starts from a cold value cache.
std::unique_ptr<CEncapFamily> Open(int rows, benchmark::State& state)
{
    Units();
    const GeneratedFamily& generated = FamilyFor(rows);
    auto family = std::make_unique<CEncapFamily>(generated.familyXml.c_str(), generated.stringsXmls, L"",
                                                 new CUnitEvaluatorRef(Units()), false);
    CEncapFamilyTable* table = family->GetEncapFamilyTable();
    if (table == nullptr || table->GetRowsCount() != static_cast<unsigned>(rows))
        state.SkipWithError("the generated family did not open");
    return family;
}

double Export(int rows, benchmark::State& state, CComBSTR* text = nullptr)
{
    std::unique_ptr<CEncapFamily> family = Open(rows, state);
    CComBSTR out;
    const Clock::time_point start = Clock::now();
    const bool exported = family->GetEncapFamilyTable()->GetEvaluatedXml(out);
    const double seconds = Seconds(Clock::now() - start);
    if (!exported) state.SkipWithError("the export failed");
    if (text != nullptr) *text = std::move(out);
    return seconds;
}

// Every cell's value read once, in table order, from a cold cache.
double EvaluateAll(int rows, benchmark::State& state)
{
    std::unique_ptr<CEncapFamily> family = Open(rows, state);
    CEncapFamilyTable* table = family->GetEncapFamilyTable();
    CString value;
    const Clock::time_point start = Clock::now();
    for (const CString& rowId : table->GetAllRowIDs()) {
        for (const CString& columnId : table->GetAllColumnIDs()) table->GetValue(rowId, columnId, value);
    }
    return Seconds(Clock::now() - start);
}

double Serialize(const CComBSTR& text, benchmark::State& state)
{
    XMLParser document(text);
    CComBSTR out;
    const Clock::time_point start = Clock::now();
    const bool serialized = document.GetXml(out);
    const double seconds = Seconds(Clock::now() - start);
    if (!serialized) state.SkipWithError("the exported text did not read back");
    return seconds;
}

// The ratio is the median of the per-run ratios, so that a shared machine's drifting load
// touches both sides of each ratio alike.
void BM_EvaluatedXml(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    std::vector<double> ratios;
    double exportTotal = 0, evaluateTotal = 0, serializeTotal = 0;
    for (auto _ : state) {
        // Each side timed on its second run in a row, so that each finds the allocator as a
        // run of its own leaves it rather than as the other side left it.
        CComBSTR text;
        Export(rows, state);
        const double exported = Export(rows, state, &text);
        EvaluateAll(rows, state);
        const double evaluated = EvaluateAll(rows, state);
        Serialize(text, state);
        const double serialized = Serialize(text, state);
        exportTotal += exported;
        evaluateTotal += evaluated;
        serializeTotal += serialized;
        ratios.push_back(exported / (evaluated + serialized));
        state.SetIterationTime(exported);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["export_ms"] = 1000 * exportTotal / n;
    state.counters["evaluate_ms"] = 1000 * evaluateTotal / n;
    state.counters["serialize_ms"] = 1000 * serializeTotal / n;
    state.counters["export_per_baseline"] = Median(ratios);
}
BENCHMARK(BM_EvaluatedXml)->Arg(10000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// 20,000 rows against 10,000, each size timed on its second export in a row so that both find
// the allocator as a run of their own size leaves it.
void BM_EvaluatedXmlScaling(benchmark::State& state)
{
    std::vector<double> ratios;
    double smallTotal = 0, largeTotal = 0;
    for (auto _ : state) {
        Export(10000, state);
        const double small = Export(10000, state);
        Export(20000, state);
        const double large = Export(20000, state);
        smallTotal += small;
        largeTotal += large;
        ratios.push_back(large / small);
        state.SetIterationTime(small + large);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["export_10k_ms"] = 1000 * smallTotal / n;
    state.counters["export_20k_ms"] = 1000 * largeTotal / n;
    state.counters["scaling"] = Median(ratios);
}
BENCHMARK(BM_EvaluatedXmlScaling)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
