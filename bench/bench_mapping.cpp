// The mapping: what its templates and parameter map add to opening a family, against libxml2
// alone parsing those two subtrees; and adding parameters and column records to a mapping that
// already holds 10,000 or 20,000 of them, which should cost the same per call at both sizes.
#include "bench_timing.h"
#include "family_generator.h"

#include <partfam/family.h>
#include <partfam/mapping.h>
#include <partfam/table.h>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace partfam;
using namespace partfam::bench;

namespace {

class NoProvider : public IEvaluatorProvider {
public:
    int32_t EvaluateExpression(const wchar_t*, const wchar_t*, double&) override { return -1; }
    int32_t ConvertValue(const wchar_t*, const wchar_t*, const wchar_t*, double&) override { return -1; }
    int32_t GetBaseUnit(const wchar_t*, CString&) override { return -1; }
    int32_t GetMaterialName(const wchar_t*, CString&) override { return 0; }
    int32_t GetMaterialRefKey(const wchar_t*, CString&) override { return 0; }
};

std::unique_ptr<CEncapFamily> Open(const GeneratedFamily& family)
{
    return std::make_unique<CEncapFamily>(family.familyXml.c_str(), family.stringsXmls, L"", new NoProvider(), false);
}

// --- opening --------------------------------------------------------------------------------------

constexpr int kTemplates = 200;
constexpr int kMappedColumns = 2000;
constexpr int kRows = 50;

FamilyShape MappedShape()
{
    FamilyShape shape;
    shape.rows = kRows;
    shape.columns = kMappedColumns + 4;
    shape.mapping.templates = kTemplates;
    shape.mapping.parameters = kMappedColumns;
    // Every other parameter is nested in the one before it.
    shape.mapping.nestedPerParameter = 1;
    shape.mapping.paramsToColumn = 40;
    shape.mapping.constants = 40;
    return shape;
}

struct OpenTexts {
    GeneratedFamily mapped;
    GeneratedFamily unmapped;  // the same family without its templates and parameter map
    std::string subtreesUtf8;  // those two elements alone
};

const OpenTexts& TextsForOpening()
{
    static const std::unique_ptr<OpenTexts> texts = [] {
        auto made = std::make_unique<OpenTexts>();
        FamilyShape shape = MappedShape();
        made->mapped = GenerateFamily(shape);
        shape.withoutMapping = true;
        made->unmapped = GenerateFamily(shape);
        made->subtreesUtf8 = Utf8ForLibxml2(made->mapped.mappingXml);
        return made;
    }();
    return *texts;
}

// Seconds to open the family (construction only).
double OpenOnce(const GeneratedFamily& family, bool mapped, benchmark::State& state)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::unique_ptr<CEncapFamily> opened = Open(family);
    const auto t1 = std::chrono::steady_clock::now();
    const CEncapFamilyTable* table = opened->GetEncapFamilyTable();
    const CEncapFamilyMapping* mapping = opened->GetEncapFamilyMapping();
    const bool complete = table != nullptr && table->GetRowsCount() == family.rowIds.size() &&
                          table->GetColumnsCount() == family.columnIds.size() && mapping != nullptr;
    const bool mappingAsMade =
        !mapped || (mapping != nullptr && mapping->GetTemplateNames().size() == static_cast<size_t>(kTemplates) &&
                    mapping->GetColumnTemplateRecord(family.columnIds.back().c_str()) != nullptr);
    if (!complete || !mappingAsMade) state.SkipWithError("the generated family did not open completely");
    return Seconds(t1 - t0);
}

// Seconds for libxml2 to parse the text (freeing not counted).
double ParseOnce(const std::string& utf8, benchmark::State& state)
{
    const auto t0 = std::chrono::steady_clock::now();
    xmlDocPtr doc = xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr, XML_PARSE_NONET);
    const auto t1 = std::chrono::steady_clock::now();
    if (doc == nullptr) state.SkipWithError("libxml2 could not parse the text");
    xmlFreeDoc(doc);
    return Seconds(t1 - t0);
}

// 2,000 columns x 50 rows, each numeric column driving one of 2,000 parameters in 200 templates.
// The three are measured back to back in each iteration and the ratio is the median of the
// per-iteration ratios open-with / (open-without + parse of the two subtrees). At 2,000 columns
// the table's loading takes most of either opening (each column's localization test walks the
// columns before it), so the mapping's own part shows better in BM_LoadMappingAlone.
void BM_OpenMappedFamily(benchmark::State& state)
{
    const OpenTexts& texts = TextsForOpening();
    double withTotal = 0, withoutTotal = 0, parseTotal = 0;
    std::vector<double> ratios;
    std::vector<double> shares;
    bool mappedFirst = true;
    for (auto _ : state) {
        // Taken in turns first: the second opening finds the allocator as the first left it.
        double with = 0, without = 0;
        if (mappedFirst) {
            with = OpenOnce(texts.mapped, true, state);
            without = OpenOnce(texts.unmapped, false, state);
        } else {
            without = OpenOnce(texts.unmapped, false, state);
            with = OpenOnce(texts.mapped, true, state);
        }
        mappedFirst = !mappedFirst;
        const double parse = ParseOnce(texts.subtreesUtf8, state);
        withTotal += with;
        withoutTotal += without;
        parseTotal += parse;
        ratios.push_back(with / (without + parse));
        shares.push_back((with - without) / parse);
        state.SetIterationTime(with);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["with_ms"] = 1000 * withTotal / n;
    state.counters["without_ms"] = 1000 * withoutTotal / n;
    state.counters["subtrees_parse_ms"] = 1000 * parseTotal / n;
    state.counters["subtrees_MB"] = static_cast<double>(texts.subtreesUtf8.size()) / (1 << 20);
    // Must stay at or below 1.3.
    state.counters["ratio"] = Median(ratios);
    // What the mapping adds to opening, in units of libxml2 parsing its elements.
    state.counters["mapping_over_parse"] = Median(shares);
}
BENCHMARK(BM_OpenMappedFamily)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

// The mapping's own part of opening, timed apart from the table: building the model over the two
// elements of the parsed family document, then the look-ups the table makes for each column as it
// loads (its records, and the template parameters they name). Against libxml2 parsing the two
// elements alone.
double LoadMappingOnce(const XMLParser& document, const std::vector<std::wstring>& columnIds, double& columnsSeconds,
                       benchmark::State& state)
{
    const XMLNode root = document.GetRootNode();
    const auto t0 = std::chrono::steady_clock::now();
    auto mapping = std::make_unique<CEncapFamilyMapping>(root.GetFirstChildNamed(L"FamilyTemplates"),
                                                         root.GetFirstChildNamed(L"ParameterMap"), nullptr);
    const auto t1 = std::chrono::steady_clock::now();
    size_t driven = 0;
    CString type, sub, key;
    for (const std::wstring& id : columnIds) {
        mapping->GetColumnParamRecord(id.c_str());
        const CEncapMemberColToTemplate* record = mapping->GetColumnTemplateRecord(id.c_str());
        if (record == nullptr) continue;
        for (const auto& target : record->GetMappings()) {
            const CEncapFamilyTemplate* familyTemplate = mapping->GetFamilyTemplate(target.first);
            const CEncapFamilyTemplateParameter* parameter =
                familyTemplate != nullptr ? familyTemplate->GetParameter(target.second) : nullptr;
            if (parameter == nullptr) continue;
            parameter->GetObjectType(type);
            parameter->GetSubObjectId(sub);
            parameter->GetObjectReferenceKey(key);
            ++driven;
        }
    }
    const auto t2 = std::chrono::steady_clock::now();
    if (driven != static_cast<size_t>(kMappedColumns)) state.SkipWithError("the mapping did not load completely");
    columnsSeconds = Seconds(t2 - t1);
    return Seconds(t1 - t0);
}

void BM_LoadMappingAlone(benchmark::State& state)
{
    const OpenTexts& texts = TextsForOpening();
    const XMLParser document(texts.mapped.familyXml.c_str());
    double buildTotal = 0, columnsTotal = 0, parseTotal = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        double columns = 0;
        const double build = LoadMappingOnce(document, texts.mapped.columnIds, columns, state);
        const double parse = ParseOnce(texts.subtreesUtf8, state);
        buildTotal += build;
        columnsTotal += columns;
        parseTotal += parse;
        ratios.push_back((build + columns) / parse);
        state.SetIterationTime(build + columns);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["build_ms"] = 1000 * buildTotal / n;
    state.counters["columns_ms"] = 1000 * columnsTotal / n;
    state.counters["subtrees_parse_ms"] = 1000 * parseTotal / n;
    state.counters["mapping_over_parse"] = Median(ratios);
}
BENCHMARK(BM_LoadMappingAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// --- adding parameters and records --------------------------------------------------------------

constexpr int kSmall = 10000;
constexpr int kLarge = 20000;

// A small table under a large mapping: the records name columns beyond the table's 30, which
// the calls timed here never look for.
std::unique_ptr<CEncapFamily> OpenSized(const MappingShape& mapping)
{
    FamilyShape shape;
    shape.rows = 4;
    shape.columns = 30;
    shape.localizedCellStrings = false;
    shape.mapping = mapping;
    return Open(GenerateFamily(shape));
}

// A batch of calls on one family and what undoes it afterwards, untimed.
struct Subject {
    std::unique_ptr<CEncapFamily> family;
    CEncapFamilyTemplate* target = nullptr;
    int nextKey = 0;
};

// Seconds per AddParameter call with a fresh key, over a batch of calls each timed alone. Each
// parameter added is deleted before the next call, so that every call finds the template as it
// was loaded.
double AddParametersOnce(Subject& subject, int batch, benchmark::State& state)
{
    const CString sub;
    double total = 0;
    for (int i = 0; i < batch; ++i) {
        const CString key(L"NEW-" + std::to_wstring(subject.nextKey++));
        const auto t0 = std::chrono::steady_clock::now();
        CEncapFamilyTemplateParameter* parameter = subject.target->AddParameter(key, sub);
        const auto t1 = std::chrono::steady_clock::now();
        total += Seconds(t1 - t0);
        if (parameter == nullptr || !subject.target->DeleteParameter(parameter->GetId())) {
            state.SkipWithError("AddParameter gave no parameter");
            break;
        }
    }
    return total / batch;
}

Subject TemplateSubject(int parameters, int nestedPerParameter, benchmark::State& state)
{
    MappingShape mapping;
    mapping.templates = 1;
    mapping.parameters = parameters;
    mapping.nestedPerParameter = nestedPerParameter;
    Subject subject;
    subject.family = OpenSized(mapping);
    CEncapFamilyMapping* loaded = subject.family->GetEncapFamilyMapping();
    subject.target = loaded != nullptr ? loaded->GetFamilyTemplate(L"T0") : nullptr;
    if (subject.target == nullptr || subject.target->GetNextParameterId() != parameters) {
        state.SkipWithError("the generated template did not load");
    }
    return subject;
}

// Both sizes in each iteration, one batch each; the scaling is the median of the per-iteration
// ratios large / small.
void ReportScaling(benchmark::State& state, const std::vector<double>& small, const std::vector<double>& large)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < small.size() && i < large.size(); ++i) ratios.push_back(large[i] / small[i]);
    state.counters["ns_per_call_10k"] = 1e9 * Median(small);
    state.counters["ns_per_call_20k"] = 1e9 * Median(large);
    // Flat when at or below 1.2.
    state.counters["scaling"] = Median(ratios);
}

// The template's parameters all direct: AddParameter looks among them for one of the same key
// first (through the template's look-up by target, so not in a walk over them).
void BM_AddParameterManyDirect(benchmark::State& state)
{
    constexpr int kBatch = 20;
    Subject small = TemplateSubject(kSmall, 0, state);
    Subject large = TemplateSubject(kLarge, 0, state);
    std::vector<double> smallTimes, largeTimes;
    for (auto _ : state) {
        smallTimes.push_back(AddParametersOnce(small, kBatch, state));
        largeTimes.push_back(AddParametersOnce(large, kBatch, state));
        state.SetIterationTime((smallTimes.back() + largeTimes.back()) * kBatch);
    }
    ReportScaling(state, smallTimes, largeTimes);
}
BENCHMARK(BM_AddParameterManyDirect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Ten direct parameters holding the rest: the next id is 10,000 or 20,000 but the look-up by key
// sees ten, so this times giving the id, the element and the map entry.
void BM_AddParameterIdAllocation(benchmark::State& state)
{
    constexpr int kBatch = 200;
    Subject small = TemplateSubject(kSmall, kSmall / 10 - 1, state);
    Subject large = TemplateSubject(kLarge, kLarge / 10 - 1, state);
    std::vector<double> smallTimes, largeTimes;
    for (auto _ : state) {
        smallTimes.push_back(AddParametersOnce(small, kBatch, state));
        largeTimes.push_back(AddParametersOnce(large, kBatch, state));
        state.SetIterationTime((smallTimes.back() + largeTimes.back()) * kBatch);
    }
    ReportScaling(state, smallTimes, largeTimes);
}
BENCHMARK(BM_AddParameterIdAllocation)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

struct RecordSubject {
    std::unique_ptr<CEncapFamily> family;
    CEncapFamilyMapping* mapping = nullptr;
    int nextColumn = 0;
};

RecordSubject RecordsSubject(int records, benchmark::State& state)
{
    MappingShape mapping;
    mapping.templates = 100;
    mapping.parameters = records;
    RecordSubject subject;
    subject.family = OpenSized(mapping);
    subject.mapping = subject.family->GetEncapFamilyMapping();
    if (subject.mapping == nullptr || subject.mapping->GetColumnTemplateRecord(L"D1") == nullptr) {
        state.SkipWithError("the generated mapping did not load");
    }
    return subject;
}

// Seconds per new record with one mapping, over a batch. The records stay (the model removes a
// record only with its table column), so each batch finds the mapping larger by one batch; both
// sizes grow alike.
double AddRecordsOnce(RecordSubject& subject, int batch, benchmark::State& state)
{
    std::vector<std::wstring> columns;
    for (int i = 0; i < batch; ++i) columns.push_back(L"NEW-" + std::to_wstring(subject.nextColumn++));
    bool complete = true;
    const auto t0 = std::chrono::steady_clock::now();
    for (const std::wstring& column : columns) {
        CEncapMemberColToTemplate* record = subject.mapping->AddColumnTemplateRecord(column.c_str());
        if (record == nullptr) {
            complete = false;
            break;
        }
        record->AddMapping(L"T0", 0);
    }
    const auto t1 = std::chrono::steady_clock::now();
    if (!complete) state.SkipWithError("AddColumnTemplateRecord gave no record");
    return Seconds(t1 - t0) / batch;
}

void BM_AddColumnTemplateRecord(benchmark::State& state)
{
    constexpr int kBatch = 100;
    RecordSubject small = RecordsSubject(kSmall, state);
    RecordSubject large = RecordsSubject(kLarge, state);
    std::vector<double> smallTimes, largeTimes;
    for (auto _ : state) {
        smallTimes.push_back(AddRecordsOnce(small, kBatch, state));
        largeTimes.push_back(AddRecordsOnce(large, kBatch, state));
        state.SetIterationTime((smallTimes.back() + largeTimes.back()) * kBatch);
    }
    ReportScaling(state, smallTimes, largeTimes);
}
BENCHMARK(BM_AddColumnTemplateRecord)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(10);

}  // namespace
