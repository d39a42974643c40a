// Table editing at scale: in a family of N rows x 30 columns, inserting N rows one by one,
// deleting them one by one, setting every cell once, and deleting or inserting one column, at
// N = 10,000 and N = 20,000 in the same run. Each operation must stay linear: the ratio of the
// two sizes is about 2 (the work doubles), and far more means a walk over every row per row.
#include "bench_timing.h"
#include "family_generator.h"

#include <partfam/family.h>
#include <partfam/table.h>
#include <partfam/unit_evaluator.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace partfam;
using namespace partfam::bench;

namespace {

const GeneratedFamily& FamilyOf(int rows, bool cellStrings)
{
    static std::map<std::pair<int, bool>, GeneratedFamily> made;
    auto found = made.find({rows, cellStrings});
    if (found != made.end()) return found->second;
    FamilyShape shape;
    shape.rows = rows;
    shape.columns = 30;
    shape.localizedCellStrings = cellStrings;
    return made.emplace(std::pair{rows, cellStrings}, GenerateFamily(shape)).first->second;
}

std::unique_ptr<CEncapFamily> Open(const GeneratedFamily& family)
{
    return std::make_unique<CEncapFamily>(family.familyXml.c_str(), family.stringsXmls, L"", new CUnitEvaluator(),
                                          false);
}

// Seconds that edit takes on a family opened afresh (opening not counted); prepare runs first,
// untimed. edit returns false when the edit went wrong.
using Edit = std::function<bool(CEncapFamilyTable&)>;
double TimeOnce(const GeneratedFamily& family, const Edit& prepare, const Edit& edit, bool& ok)
{
    auto opened = Open(family);
    CEncapFamilyTable& table = *opened->GetEncapFamilyTable();
    if (prepare && !prepare(table)) ok = false;
    const auto t0 = std::chrono::steady_clock::now();
    if (!edit(table)) ok = false;
    const auto t1 = std::chrono::steady_clock::now();
    return Seconds(t1 - t0);
}

// The edit at 10,000 and at 20,000 rows, back to back; the median of each size's times and of
// the per-run ratios.
void Scaling(benchmark::State& state, bool cellStrings, const Edit& prepare, const Edit& edit, int small = 10000)
{
    const GeneratedFamily& smallFamily = FamilyOf(small, cellStrings);
    const GeneratedFamily& largeFamily = FamilyOf(2 * small, cellStrings);
    std::vector<double> smallTimes, largeTimes, ratios;
    for (auto _ : state) {
        bool ok = true;
        const double s = TimeOnce(smallFamily, prepare, edit, ok);
        const double l = TimeOnce(largeFamily, prepare, edit, ok);
        if (!ok) state.SkipWithError("an edit failed");
        smallTimes.push_back(s);
        largeTimes.push_back(l);
        ratios.push_back(l / s);
        state.SetIterationTime(s + l);
    }
    state.counters["rows"] = small;
    state.counters["small_ms"] = 1000 * Median(smallTimes);
    state.counters["large_ms"] = 1000 * Median(largeTimes);
    state.counters["large_over_small"] = Median(ratios);
}

// As many new rows as the table has, one by one at the end.
bool InsertAsManyRows(CEncapFamilyTable& table)
{
    const int count = static_cast<int>(table.GetRowsCount());
    for (int i = 0; i < count; ++i) {
        if (table.InsertNewRow(static_cast<int>(table.GetRowsCount()), CString()) == nullptr) return false;
    }
    return true;
}

// The same in the middle of the table, where every insert moves half the ids in the list.
bool InsertAsManyRowsInTheMiddle(CEncapFamilyTable& table)
{
    const int count = static_cast<int>(table.GetRowsCount());
    for (int i = 0; i < count; ++i) {
        if (table.InsertNewRow(static_cast<int>(table.GetRowsCount()) / 2, CString()) == nullptr) return false;
    }
    return true;
}

// The rows past the first half, one by one from the end.
bool DeleteSecondHalf(CEncapFamilyTable& table)
{
    const int half = static_cast<int>(table.GetRowsCount()) / 2;
    while (static_cast<int>(table.GetRowsCount()) > half) {
        if (!table.DeleteRow(static_cast<int>(table.GetRowsCount()) - 1)) return false;
    }
    return true;
}

// Every cell but the row id once, as a host writes an edited value (dependants refreshed).
bool SetEveryCell(CEncapFamilyTable& table)
{
    const std::vector<CString> rows = table.GetAllRowIDs();
    const std::vector<CString> columns = table.GetAllColumnIDs();
    for (const CString& row : rows) {
        for (const CString& column : columns) {
            if (column != L"RID") table.SetValue(row, column, L"7", true);
        }
    }
    return true;
}

void BM_InsertRows(benchmark::State& state)
{
    Scaling(state, true, nullptr, InsertAsManyRows);
}
BENCHMARK(BM_InsertRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_InsertRowsInTheMiddle(benchmark::State& state)
{
    Scaling(state, true, nullptr, InsertAsManyRowsInTheMiddle);
}
BENCHMARK(BM_InsertRowsInTheMiddle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Each new row filled before the next is inserted, as a host adds members.
void BM_InsertAndFillRows(benchmark::State& state)
{
    Scaling(state, true, nullptr, [](CEncapFamilyTable& table) {
        const int count = static_cast<int>(table.GetRowsCount());
        for (int i = 0; i < count; ++i) {
            CEncapFamilyRow* row = table.InsertNewRow(static_cast<int>(table.GetRowsCount()), CString());
            if (row == nullptr) return false;
            CString id;
            row->GetRowID(id);
            table.SetValue(id, L"D1", L"7", true);
            table.SetValue(id, L"Name", L"new", true);
        }
        return true;
    });
}
BENCHMARK(BM_InsertAndFillRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The rows just inserted, deleted again. Without cell strings: the table's own work.
void BM_DeleteRows(benchmark::State& state)
{
    Scaling(state, false, InsertAsManyRows, DeleteSecondHalf);
}
BENCHMARK(BM_DeleteRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Rows of the family itself, each with a cell in every column, the second half one by one.
void BM_DeleteFilledRows(benchmark::State& state)
{
    Scaling(state, false, nullptr, DeleteSecondHalf);
}
BENCHMARK(BM_DeleteFilledRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same with a localized cell text for every row, which goes with its row.
void BM_DeleteRowsWithCellStrings(benchmark::State& state)
{
    Scaling(state, true, InsertAsManyRows, DeleteSecondHalf);
}
BENCHMARK(BM_DeleteRowsWithCellStrings)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SetEveryCell(benchmark::State& state)
{
    Scaling(state, true, nullptr, SetEveryCell);
}
BENCHMARK(BM_SetEveryCell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DeleteColumn(benchmark::State& state)
{
    Scaling(state, true, nullptr,
            [](CEncapFamilyTable& table) { return table.DeleteColumn(table.GetFamilyColumnIndexByID(L"D5")); });
}
BENCHMARK(BM_DeleteColumn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The column of the localized cell texts, which go with it row by row.
void BM_DeleteColumnWithCellStrings(benchmark::State& state)
{
    Scaling(state, true, nullptr,
            [](CEncapFamilyTable& table) { return table.DeleteColumn(table.GetFamilyColumnIndexByID(L"Name")); });
}
BENCHMARK(BM_DeleteColumnWithCellStrings)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_InsertColumn(benchmark::State& state)
{
    Scaling(state, true, nullptr,
            [](CEncapFamilyTable& table) { return table.InsertNewColumn(10, L"Extra") != nullptr; });
}
BENCHMARK(BM_InsertColumn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// With every value read first: inserting drops what the cache holds under the new id.
void BM_InsertColumnWithCachedValues(benchmark::State& state)
{
    Scaling(
        state, true,
        [](CEncapFamilyTable& table) {
            CString value;
            for (const CString& row : table.GetAllRowIDs()) {
                for (const CString& column : table.GetAllColumnIDs()) table.GetValue(row, column, value);
            }
            return true;
        },
        [](CEncapFamilyTable& table) { return table.InsertNewColumn(10, L"Extra") != nullptr; });
}
BENCHMARK(BM_InsertColumnWithCachedValues)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
