// Column dependencies: changing one raw cell with refresh where 20 columns depend on it in
// chains up to 5 deep, and setting a formula on a column, each at 10,000 and 20,000 rows. A
// change must cost the same whatever the number of rows; setting a formula is linear in them.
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

constexpr int kChains = 4;
constexpr int kChainDepth = 5;  // kChains * kChainDepth = 20 dependent columns
constexpr int kChangesPerBatch = 200;

// Base (mm) with every row's own cell, chains C<k>_1 = {Base}*k ... C<k>_d = {C<k>_(d-1)}+1 of
// formula columns without cells, a plain column P that a formula can be set on, and the usual
// revision column.
std::wstring FamilyXml(int rows)
{
    std::wstring xml = L"<Family><FamilyTable><Columns>";
    xml += L"<Column ColumnId=\"RID\" ValueType=\"string\"/>";
    xml += L"<Column ColumnId=\"MEMBER_REVISION\" ValueType=\"string\" Hidden=\"true\"/>";
    xml += L"<Column ColumnId=\"Base\" ValueType=\"double\" UnitType=\"mm\"/>";
    xml += L"<Column ColumnId=\"P\" ValueType=\"double\" UnitType=\"mm\"/>";
    for (int k = 1; k <= kChains; ++k) {
        for (int d = 1; d <= kChainDepth; ++d) {
            const std::wstring id = L"C" + std::to_wstring(k) + L"_" + std::to_wstring(d);
            const std::wstring formula = d == 1 ? L"{Base}*" + std::to_wstring(k)
                                                : L"{C" + std::to_wstring(k) + L"_" + std::to_wstring(d - 1) + L"}+1";
            xml += L"<Column ColumnId=\"" + id + L"\" ValueType=\"double\" UnitType=\"mm\" ColumnwideValue=\"" +
                   formula + L"\"/>";
        }
    }
    xml += L"</Columns><Rows>";
    for (int r = 0; r < rows; ++r) {
        const std::wstring id = L"row-" + std::to_wstring(r);
        xml += L"<Row RowId=\"" + id + L"\"><Cell ColumnId=\"RID\">" + id +
               L"</Cell><Cell ColumnId=\"MEMBER_REVISION\">00000000-0000-4000-8000-000000000000</Cell>"
               L"<Cell ColumnId=\"Base\">" +
               std::to_wstring(r % 97 + 1) + L"</Cell><Cell ColumnId=\"P\">" + std::to_wstring(r % 13) +
               L"</Cell></Row>";
    }
    return xml + L"</Rows></FamilyTable></Family>";
}

const wchar_t* const kStrings = LR"(<FamilyStrings xml:lang="en-US"/>)";

struct Family {
    std::unique_ptr<CEncapFamily> family;
    CEncapFamilyTable* table = nullptr;
    std::vector<CString> dependents;
    int next = 0;  // the row of the next change
};

// Opened with every value read once, as a host shows the table; the last column of a chain
// drives geometry, so the refresh test walks the chains too.
Family& FamilyOf(int rows)
{
    static std::map<int, std::unique_ptr<Family>> made;
    std::unique_ptr<Family>& f = made[rows];
    if (!f) {
        f = std::make_unique<Family>();
        const std::wstring xml = FamilyXml(rows);
        f->family = std::make_unique<CEncapFamily>(xml.c_str(), std::vector<CString>{kStrings}, L"",
                                                   new CUnitEvaluator(), false);
        f->table = f->family->GetEncapFamilyTable();
        for (const CString& id : f->table->GetAllColumnIDs()) {
            if (id.Left(1) == L"C") f->dependents.push_back(id);
        }
        f->table->GetFamilyColumnByID(L"C4_5")->SetIsGeometryColumn(true);
        CString value;
        for (const CString& row : f->table->GetAllRowIDs()) {
            for (const CString& column : f->table->GetAllColumnIDs()) f->table->GetValue(row, column, value);
        }
    }
    return *f;
}

// Seconds per change: a new Base value in one row with refresh, then the 20 dependent values
// of that row read again. Rows are taken in a stride so that no two changes meet one row.
double ChangeBatch(Family& f, benchmark::State& state)
{
    const std::vector<CString>& rows = f.table->GetAllRowIDs();
    CString value;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kChangesPerBatch; ++i) {
        f.next = (f.next + 7919) % static_cast<int>(rows.size());
        const CString& row = rows[static_cast<size_t>(f.next)];
        f.table->SetValue(row, L"Base", i % 2 == 0 ? L"12.5" : L"7", true);
        for (const CString& column : f.dependents) {
            if (f.table->GetValue(row, column, value) != CTableEvaluator::EvalOk) {
                state.SkipWithError("a dependent value could not be read");
                return 0;
            }
        }
    }
    return Seconds(std::chrono::steady_clock::now() - t0) / kChangesPerBatch;
}

void BM_ChangeCellWithRefresh(benchmark::State& state)
{
    Family& f = FamilyOf(static_cast<int>(state.range(0)));
    double total = 0;
    for (auto _ : state) {
        const double perChange = ChangeBatch(f, state);
        total += perChange;
        state.SetIterationTime(perChange * kChangesPerBatch);
    }
    state.counters["us_per_change"] = 1e6 * total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ChangeCellWithRefresh)->Arg(10000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);

// 20,000 rows against 10,000, batches measured back to back so that a drifting machine load
// touches both sides of each ratio alike.
void BM_ChangeCellScaling(benchmark::State& state)
{
    Family& small = FamilyOf(10000);
    Family& large = FamilyOf(20000);
    std::vector<double> ratios;
    double smallTotal = 0, largeTotal = 0;
    for (auto _ : state) {
        const double s = ChangeBatch(small, state);
        const double l = ChangeBatch(large, state);
        smallTotal += s;
        largeTotal += l;
        ratios.push_back(l / s);
        state.SetIterationTime((s + l) * kChangesPerBatch);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["us_10k"] = 1e6 * smallTotal / n;
    state.counters["us_20k"] = 1e6 * largeTotal / n;
    state.counters["scaling"] = Median(ratios);
}
BENCHMARK(BM_ChangeCellScaling)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// Seconds to set a formula on P: the first formula (every row's own cell for P goes) when
// first is true, else a formula replacing another. The cells are put back, untimed, first.
double SetFormulaOnce(Family& f, bool first, benchmark::State& state)
{
    CEncapFamilyColumn* column = f.table->GetFamilyColumnByID(L"P");
    if (first) {
        column->SetEmptyFormula();
        for (const CString& row : f.table->GetAllRowIDs()) f.table->SetValue(row, L"P", L"3", false);
    } else if (column->SetFormula(L"{Base}*2") != CTableEvaluator::EvalOk) {
        state.SkipWithError("the formula was refused");
        return 0;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const CTableEvaluator::EvaluateResult result = column->SetFormula(L"{Base}*3+{C1_1}");
    const double seconds = Seconds(std::chrono::steady_clock::now() - t0);
    if (result != CTableEvaluator::EvalOk) state.SkipWithError("the formula was refused");
    return seconds;
}

void BM_SetFormulaScaling(benchmark::State& state)
{
    const bool first = state.range(0) != 0;
    Family& small = FamilyOf(10000);
    Family& large = FamilyOf(20000);
    std::vector<double> ratios;
    double smallTotal = 0, largeTotal = 0;
    for (auto _ : state) {
        const double s = SetFormulaOnce(small, first, state);
        const double l = SetFormulaOnce(large, first, state);
        smallTotal += s;
        largeTotal += l;
        ratios.push_back(l / s);
        state.SetIterationTime(s + l);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms_10k"] = 1e3 * smallTotal / n;
    state.counters["ms_20k"] = 1e3 * largeTotal / n;
    state.counters["scaling"] = Median(ratios);
}
// Argument: 1 for the first formula of the column, 0 for one replacing another.
BENCHMARK(BM_SetFormulaScaling)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
