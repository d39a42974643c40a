// A large family opened, every cell read and its value-cache file written as it closes, at
// 100,000 and at 1,000,000 rows of 10 columns (6 of them formula columns): the time and the
// peak memory per cell at each size, and the ratio of the 1,000,000-row figures to the
// 100,000-row ones (both stay near 1 when the work is linear).
//
// Each size runs in a child process of its own, forked once the family's text is made: the
// peak memory of a process never goes down, so a child's peak (getrusage ru_maxrss) less its
// size when it starts is what the opening, the reads and the save took. The ratios are medians
// of the per-run ratios, the two sizes being measured one after the other in each run.
//
//   scripts/bench --benchmark_filter=Large       (or build-bench/bench/bench_large)
//
// bench/memory_show.sh measures the tool's peak memory on a large hex-nut family instead.
#include "bench_timing.h"

#include <partfam/family.h>
#include <partfam/table.h>
#include <partfam/unit_evaluator.h>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace partfam;
using namespace partfam::bench;

namespace {

constexpr int kColumns = 10;

// 4 raw columns (a string key and three lengths), each row a cell of each, and 6 columns of
// formulas over them and over each other, which rows take.
std::wstring FamilyText(int rows)
{
    std::wstring xml = L"<?xml version='1.0' encoding='UTF-16'?><Family DisplayName=\"Large\"><FamilyTable><Columns>"
                       L"<Column ColumnId=\"name\" Title=\"Name\" ValueType=\"string\" KeyWeight=\"1\"/>"
                       L"<Column ColumnId=\"a\" Title=\"A\" ValueType=\"double\" UnitType=\"mm\"/>"
                       L"<Column ColumnId=\"b\" Title=\"B\" ValueType=\"double\" UnitType=\"mm\"/>"
                       L"<Column ColumnId=\"c\" Title=\"C\" ValueType=\"double\" UnitType=\"mm\"/>"
                       L"<Column ColumnId=\"f1\" Title=\"F1\" ValueType=\"double\" UnitType=\"mm\" "
                       L"ColumnwideValue=\"{a}*2+{b}\"/>"
                       L"<Column ColumnId=\"f2\" Title=\"F2\" ValueType=\"double\" UnitType=\"mm\" "
                       L"ColumnwideValue=\"{f1}-{c}/2\"/>"
                       L"<Column ColumnId=\"f3\" Title=\"F3\" ValueType=\"double\" UnitType=\"mm^2\" "
                       L"ColumnwideValue=\"{a}*{b}\"/>"
                       L"<Column ColumnId=\"f4\" Title=\"F4\" ValueType=\"double\" UnitType=\"mm\" "
                       L"ColumnwideValue=\"{a}/cos(30 deg)\"/>"
                       L"<Column ColumnId=\"f5\" Title=\"F5\" ValueType=\"double\" UnitType=\"ul\" "
                       L"ColumnwideValue=\"{a} &lt;= 6mm ? 1 : 2\"/>"
                       L"<Column ColumnId=\"f6\" Title=\"F6\" ValueType=\"string\" "
                       L"ColumnwideValue='\"Part \" &amp; {name}'/>"
                       L"</Columns><Rows>";
    xml.reserve(xml.size() + static_cast<size_t>(rows) * 160 + 64);
    for (int r = 0; r < rows; ++r) {
        const std::wstring n = std::to_wstring(r);
        const std::wstring a = std::to_wstring(1 + r % 64), b = std::to_wstring(r % 97) + L".5";
        xml += L"<Row RowId=\"r" + n + L"\"><Cell ColumnId=\"name\">P" + n + L"</Cell><Cell ColumnId=\"a\">" + a +
               L"</Cell><Cell ColumnId=\"b\">" + b + L"</Cell><Cell ColumnId=\"c\">" + a + L".25</Cell></Row>";
    }
    xml += L"</Rows></FamilyTable></Family>";
    return xml;
}

long MaxRssKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Figures {
    double seconds = 0;
    double peakBytes = 0;
    long cellsRead = 0;  // cells whose value was read without failure
};

// Opens the family, reads every cell and closes it (which writes the cache file into folder).
Figures OpenReadAndClose(const std::wstring& text, const std::wstring& folder)
{
    Figures figures;
    const long before = MaxRssKilobytes();
    const auto start = std::chrono::steady_clock::now();
    {
        CEncapFamily family(text.c_str(), {}, folder.c_str(), new CUnitEvaluator(), false);
        CEncapFamilyTable* table = family.GetEncapFamilyTable();
        if (table == nullptr) return figures;
        const std::vector<CString> columns = table->GetAllColumnIDs();
        for (const CString& rowId : table->GetAllRowIDs()) {
            for (const CString& columnId : columns) {
                CString value;
                const auto result = table->GetValue(rowId, columnId, value);
                if (result == CTableEvaluator::EvalOk || result == CTableEvaluator::EvalUnitlessWarning)
                    ++figures.cellsRead;
            }
        }
    }
    figures.seconds = Seconds(std::chrono::steady_clock::now() - start);
    figures.peakBytes = static_cast<double>(MaxRssKilobytes() - before) * 1024;
    return figures;
}

// The figures of one opening in a fresh child process.
Figures InChild(const std::wstring& text)
{
    char folderName[] = "/tmp/partfam-bench-large-XXXXXX";
    if (mkdtemp(folderName) == nullptr) return Figures();
    const std::string folder = folderName;
    int channel[2];
    if (pipe(channel) != 0) return Figures();
    Figures figures;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const Figures measured = OpenReadAndClose(text, std::wstring(folder.begin(), folder.end()));
        const bool written = write(channel[1], &measured, sizeof measured) == static_cast<ssize_t>(sizeof measured);
        _exit(written ? 0 : 1);
    }
    close(channel[1]);
    if (child > 0) {
        if (read(channel[0], &figures, sizeof figures) != static_cast<ssize_t>(sizeof figures)) figures = Figures();
        waitpid(child, nullptr, 0);
    }
    close(channel[0]);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return figures;
}

const std::wstring& TextOf(int rows)
{
    static std::map<int, std::wstring> made;
    std::wstring& text = made[rows];
    if (text.empty()) {
        text = FamilyText(rows);
        // What the making freed goes back to the system, so that a child's growth shows in its size.
        malloc_trim(0);
    }
    return text;
}

void BM_LargeFamily(benchmark::State& state)
{
    const int small = 100000, large = 1000000;
    const double smallCells = static_cast<double>(small) * kColumns, largeCells = static_cast<double>(large) * kColumns;
    const std::wstring& smallText = TextOf(small);
    const std::wstring& largeText = TextOf(large);
    std::vector<double> smallTime, largeTime, smallMemory, largeMemory, timeRatio, memoryRatio;
    for (auto _ : state) {
        const Figures a = InChild(smallText);
        const Figures b = InChild(largeText);
        if (a.cellsRead != smallCells || b.cellsRead != largeCells) {
            state.SkipWithError("a cell could not be read, or a child failed");
            return;
        }
        smallTime.push_back(a.seconds / smallCells * 1e9);
        largeTime.push_back(b.seconds / largeCells * 1e9);
        smallMemory.push_back(a.peakBytes / smallCells);
        largeMemory.push_back(b.peakBytes / largeCells);
        timeRatio.push_back(largeTime.back() / smallTime.back());
        memoryRatio.push_back(largeMemory.back() / smallMemory.back());
        state.SetIterationTime(a.seconds + b.seconds);
    }
    state.counters["ns_per_cell_100k"] = Median(smallTime);
    state.counters["ns_per_cell_1M"] = Median(largeTime);
    state.counters["time_ratio_1M_to_100k"] = Median(timeRatio);
    state.counters["bytes_per_cell_100k"] = Median(smallMemory);
    state.counters["bytes_per_cell_1M"] = Median(largeMemory);
    state.counters["memory_ratio_1M_to_100k"] = Median(memoryRatio);
}
BENCHMARK(BM_LargeFamily)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
