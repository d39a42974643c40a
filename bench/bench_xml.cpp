// XML layer: parse + serialize against bare libxml2 on the same text, saving a family document
// to a file against libxml2 saving the same tree, and memory under repeated text replacement.
#include "bench_timing.h"
#include "family_generator.h"

#include <partfam/xml.h>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace partfam;
using namespace partfam::bench;

namespace {

// A family-shaped document of about `bytes` bytes: a table of rows with one cell per column.
std::wstring FamilyText(size_t bytes)
{
    // The declaration says UTF-16 because the text is handed over as wide characters;
    // BM_ParseSerialize rewrites it for the byte copy that libxml2 reads.
    std::wstring text = L"<?xml version='1.0' encoding='UTF-16'?>\n<Family Name=\"Bench\" Revision=\"1\">\n";
    text += L"  <FamilyTable>\n    <Columns>\n";
    const int columns = 30;
    for (int c = 0; c < columns; ++c)
        text += L"      <Column ColumnId=\"c" + std::to_wstring(c) + L"\" Type=\"double\" Unit=\"mm\"/>\n";
    text += L"    </Columns>\n    <Rows>\n";
    // The size is tested only before a row starts, so the text ends up to one row plus the closing
    // tags beyond the limit. It counts characters, which equal UTF-8 bytes here because everything
    // written is ASCII.
    for (int r = 0; text.size() < bytes; ++r) {
        text += L"      <Row RowId=\"r" + std::to_wstring(r) + L"\">\n";
        for (int c = 0; c < columns; ++c)
            text += L"        <Cell ColumnId=\"c" + std::to_wstring(c) + L"\">" + std::to_wstring(r * 0.25 + c) +
                    L"</Cell>\n";
        text += L"      </Row>\n";
    }
    text += L"    </Rows>\n  </FamilyTable>\n</Family>\n";
    return text;
}

// Built on the first call and kept for the life of the process, so callers may hold the reference
// and generating the text stays out of the timed part. 10u << 20 is 10485760 characters.
const std::wstring& TenMegabytes()
{
    static const std::wstring text = FamilyText(10u << 20);
    return text;
}

void BM_ParseSerialize(benchmark::State& state)
{
    const std::wstring& text = TenMegabytes();
    // libxml2 reads bytes, so its copy of the text names the encoding its bytes are in.
    std::string utf8 = ToUtf8(text);
    // The first "UTF-16" is the one in the declaration. If FamilyText stopped writing it, find
    // would return npos and replace would throw.
    utf8.replace(utf8.find("UTF-16"), 6, "UTF-8");
    double ours = 0, bare = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        {
            // The inner block ends before t1 is taken, so destroying the parser and the output
            // string counts in our time, just as xmlFree and xmlFreeDoc count in the time of the
            // other side.
            XMLParser parser;
            bool ok = parser.SetXml(text.c_str());
            CComBSTR out;
            parser.GetXml(out);
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(out.m_str);
        }
        auto t1 = std::chrono::steady_clock::now();
        {
            xmlDocPtr doc = xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr, 0);
            if (xmlDocGetRootElement(doc) == nullptr) state.SkipWithError("libxml2 could not parse the text");
            xmlChar* out = nullptr;
            int size = 0;
            xmlDocDumpMemory(doc, &out, &size);
            benchmark::DoNotOptimize(out);
            xmlFree(out);
            xmlFreeDoc(doc);
        }
        auto t2 = std::chrono::steady_clock::now();
        ours += Seconds(t1 - t0);
        bare += Seconds(t2 - t1);
        // Only our side becomes the benchmark's reported time; libxml2's appears in the counters
        // alone.
        state.SetIterationTime(Seconds(t1 - t0));
    }
    state.counters["MB"] = static_cast<double>(utf8.size()) / (1 << 20);
    state.counters["partfam_ms"] = 1000 * ours / static_cast<double>(state.iterations());
    state.counters["libxml2_ms"] = 1000 * bare / static_cast<double>(state.iterations());
    // A ratio of the summed times, which equals the ratio of the two means because both sides run
    // once per iteration.
    state.counters["ratio"] = ours / bare;
}
BENCHMARK(BM_ParseSerialize)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A generated family of about 10 MB as the library writes it (UTF-16 declared), with as many
// rows as that takes.
const std::wstring& TenMegabyteFamily()
{
    static const std::wstring text = [] {
        FamilyShape shape;
        shape.rows = 100;
        // A trial of 100 rows gives the bytes per hundred rows, from which the row count is
        // scaled. If the trial took 200000 bytes, 100 * 10485760 / 200000 would give 5242 rows.
        // The fixed head of the document is counted as if it grew with the rows, so the result is
        // approximate.
        const size_t perHundredRows = ToUtf8(GenerateFamily(shape).familyXml).size();
        shape.rows = static_cast<int>(100.0 * (10u << 20) / static_cast<double>(perHundredRows));
        return GenerateFamily(shape).familyXml;
    }();
    return text;
}

// SaveXmlDocument (in the declared UTF-16, by a temporary file that is flushed to disk and
// renamed over the target) against xmlSaveFormatFileEnc writing the same tree in UTF-16 straight
// into the target; both in the same folder, in alternating order.
void BM_SaveFamilyDocument(benchmark::State& state)
{
    // Parsed once, outside the timing; both sides then save this one tree in every iteration.
    XMLParser parser(TenMegabyteFamily().c_str());
    if (parser.GetNodesCount() == 0) {
        state.SkipWithError("the generated family did not parse");
        return;
    }
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the X's inside this very
    // string, so the file paths may be built only after it has succeeded.
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/partfam-bench-save-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no folder to save in");
        return;
    }
    const std::string oursPath = folder + "/ours.xml", barePath = folder + "/bare.xml";
    const std::wstring oursWide = FromUtf8(oursPath.data(), oursPath.size());
    std::vector<double> ratios;
    double ours = 0, bare = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        double oursRun = 0, bareRun = 0;
        for (int side = 0; side < 2; ++side) {
            // True for side 0 when oursFirst is set and for side 1 when it is not, so each
            // iteration runs both sides once. Flipping oursFirst below keeps one side from always
            // meeting the disk in the state the other left behind.
            const bool runOurs = (side == 0) == oursFirst;
            auto t0 = std::chrono::steady_clock::now();
            // xmlSaveFormatFileEnc returns the number of bytes written or -1, hence the test for
            // more than 0.
            bool ok = runOurs ? parser.SaveXmlDocument(oursWide.c_str(), false)
                              : xmlSaveFormatFileEnc(barePath.c_str(), parser.GetDocument(), "UTF-16", 0) > 0;
            auto t1 = std::chrono::steady_clock::now();
            if (!ok) state.SkipWithError("a save failed");
            (runOurs ? oursRun : bareRun) = Seconds(t1 - t0);
        }
        oursFirst = !oursFirst;
        ours += oursRun;
        bare += bareRun;
        // The ratio is taken within one iteration and the median reported, so a single slow flush
        // to disk hardly moves it.
        ratios.push_back(oursRun / bareRun);
        state.SetIterationTime(oursRun);
    }
    // Reads the size of the saved file for the counter; if the file cannot be opened, the size
    // stays 0.
    FILE* f = std::fopen(oursPath.c_str(), "rb");
    long size = 0;
    if (f) {
        std::fseek(f, 0, SEEK_END);
        size = std::ftell(f);
        std::fclose(f);
    }
    // Both files must go first, since rmdir removes only an empty folder.
    std::remove(oursPath.c_str());
    std::remove(barePath.c_str());
    rmdir(folder.c_str());
    // The family is measured in UTF-8 and the file as saved in UTF-16, so file_MB comes out at
    // about twice family_MB for this ASCII text.
    state.counters["family_MB"] = static_cast<double>(ToUtf8(TenMegabyteFamily()).size()) / (1 << 20);
    state.counters["file_MB"] = static_cast<double>(size) / (1 << 20);
    state.counters["partfam_ms"] = 1000 * ours / static_cast<double>(state.iterations());
    state.counters["libxml2_ms"] = 1000 * bare / static_cast<double>(state.iterations());
    state.counters["ratio"] = Median(ratios);
}
BENCHMARK(BM_SaveFamilyDocument)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Takes the second field of statm, the resident pages, and counts 4 kB for each: 2500 pages give
// 10000. A file that cannot be opened or read gives 0.
long ResidentKilobytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

// On Linux ru_maxrss is in kilobytes and is a high-water mark for the whole process. It never
// falls, so a difference shows only growth beyond any peak reached earlier, including by
// benchmarks that ran before.
long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Replaces the text of one cell a million times; if replaced texts stayed allocated, both growth
// counters would rise with the number of calls.
void BM_MillionSetNodeText(benchmark::State& state)
{
    for (auto _ : state) {
        XMLParser parser(L"<Family><Cell ColumnId='c1'>start</Cell></Family>");
        XMLNode cell;
        parser.GetRootNode().GetChildNode(L"Cell", cell);
        // Read after parsing, so the document itself is not counted as growth.
        long before = ResidentKilobytes();
        long peakBefore = PeakKilobytes();
        CString text;
        for (int i = 0; i < 1000000; ++i) {
            text.Format(L"value %d", i);
            cell.SetNodeText(text);
        }
        // Read while the parser is still alive, so memory that only its destruction would release
        // still shows.
        state.counters["rss_growth_kB"] = static_cast<double>(ResidentKilobytes() - before);
        state.counters["peak_growth_kB"] = static_cast<double>(PeakKilobytes() - peakBefore);
    }
}
BENCHMARK(BM_MillionSetNodeText)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Defines main for every benchmark linked into the program, so no other source file linked with it
// may have this macro.
BENCHMARK_MAIN();
