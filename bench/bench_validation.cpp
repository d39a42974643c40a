// Validation at scale: whether a column's values are unique should cost ten times as much for
// ten times the rows, and `partfam check` of a family should cost little more than
// `partfam show` of it, since both evaluate every cell once. The tool's subcommands are run in
// this process on a family written to a scratch folder, their output sent to /dev/null.
#include "bench_timing.h"
#include "cli.h"
#include "family_generator.h"

#include <partfam/family.h>
#include <partfam/table.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace partfam;
using namespace partfam::bench;

namespace {

constexpr int kSmall = 10000;
constexpr int kLarge = 100000;

// The key column "Name" holds a different text in every row. Few columns, so that the large
// family stays small in memory.
std::unique_ptr<CEncapFamily> OpenNarrowFamily(int rows)
{
    FamilyShape shape;
    shape.rows = rows;
    shape.columns = 8;
    shape.formulaColumns = 2;
    shape.localizedCellStrings = false;
    const GeneratedFamily generated = GenerateFamily(shape);
    return std::make_unique<CEncapFamily>(generated.familyXml.c_str(), generated.stringsXmls, L"", nullptr, false);
}

// Every value is read afresh: the cached ones are dropped before each test.
double UniqueOnce(CEncapFamilyTable& table)
{
    table.ClearColumnCachedValues(L"Name");
    CTableEvaluator::EvaluateResult result = CTableEvaluator::EvalNoValue;
    const auto t0 = std::chrono::steady_clock::now();
    const bool unique = table.HasColumnUniqueValues(L"Name", result);
    const double seconds = Seconds(std::chrono::steady_clock::now() - t0);
    if (!unique || result != CTableEvaluator::EvalOk) std::fprintf(stderr, "bench_validation: Name is not unique\n");
    return seconds;
}

void BM_HasColumnUniqueValues(benchmark::State& state)
{
    std::unique_ptr<CEncapFamily> small = OpenNarrowFamily(kSmall);
    std::unique_ptr<CEncapFamily> large = OpenNarrowFamily(kLarge);
    std::vector<double> smallTimes, largeTimes, ratios;
    for (auto _ : state) {
        smallTimes.push_back(UniqueOnce(*small->GetEncapFamilyTable()));
        largeTimes.push_back(UniqueOnce(*large->GetEncapFamilyTable()));
        ratios.push_back(largeTimes.back() / smallTimes.back());
        state.SetIterationTime(smallTimes.back() + largeTimes.back());
    }
    state.counters["ms_10k"] = 1e3 * Median(smallTimes);
    state.counters["ms_100k"] = 1e3 * Median(largeTimes);
    state.counters["scaling"] = Median(ratios);
}
BENCHMARK(BM_HasColumnUniqueValues)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A scratch folder holding the family file and its two strings documents, removed at the end.
class ScratchFamily {
public:
    explicit ScratchFamily(int rows)
    {
        char folder[] = "/tmp/partfam-bench-XXXXXX";
        if (mkdtemp(folder) == nullptr) std::abort();
        m_folder = folder;
        FamilyShape shape;
        shape.rows = rows;
        shape.localizedCellStrings = false;
        const GeneratedFamily generated = GenerateFamily(shape);
        Write(FamilyPath(), Utf8ForLibxml2(generated.familyXml));
        for (size_t i = 0; i < generated.stringsXmls.size(); ++i) {
            Write(m_folder + "/FamilyStrings." + ToUtf8(shape.languages[i]) + ".xml",
                  Utf8ForLibxml2(generated.stringsXmls[i].str()));
        }
    }
    ~ScratchFamily()
    {
        for (const std::string& file : m_files) std::remove(file.c_str());
        rmdir(m_folder.c_str());
    }
    ScratchFamily(const ScratchFamily&) = delete;
    ScratchFamily& operator=(const ScratchFamily&) = delete;

    std::string FamilyPath() const { return m_folder + "/family.xml"; }

private:
    void Write(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
        m_files.push_back(path);
    }

    std::string m_folder;
    std::vector<std::string> m_files;
};

// One run of a subcommand with standard output sent to /dev/null; its exit code is reported
// when it is not the expected one.
double RunTool(int (*command)(const std::vector<std::string>&), const std::vector<std::string>& args, int expected)
{
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    const auto t0 = std::chrono::steady_clock::now();
    const int code = command(args);
    std::fflush(stdout);
    const double seconds = Seconds(std::chrono::steady_clock::now() - t0);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    if (code != expected) std::fprintf(stderr, "bench_validation: exit code %d, not %d\n", code, expected);
    return seconds;
}

// Both subcommands read, parse and open the family, then evaluate every cell; check adds the
// formula checks, each value's test against its column and the unique key values.
void BM_CheckAgainstShow(benchmark::State& state)
{
    const ScratchFamily family(kSmall);
    const std::vector<std::string> args = {family.FamilyPath(), "--lang", "en-US"};
    std::vector<double> showTimes, checkTimes, ratios;
    for (auto _ : state) {
        showTimes.push_back(RunTool(cli::RunShow, args, cli::kExitOk));
        // The generated family has one finding: an integer column's formula refers to real ones.
        checkTimes.push_back(RunTool(cli::RunCheck, args, cli::kExitFinding));
        ratios.push_back(checkTimes.back() / showTimes.back());
        state.SetIterationTime(showTimes.back() + checkTimes.back());
    }
    state.counters["ms_show"] = 1e3 * Median(showTimes);
    state.counters["ms_check"] = 1e3 * Median(checkTimes);
    state.counters["check_per_show"] = Median(ratios);
}
BENCHMARK(BM_CheckAgainstShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
