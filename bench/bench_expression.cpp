// One call of CUnitEvaluator::EvaluateExpression for texts a cell typically holds: arithmetic
// with units, and the same with a comparison and a conditional, so that the cost of the
// operators shows next to plain arithmetic.
#include <partfam/unit_evaluator.h>

#include <benchmark/benchmark.h>

using namespace partfam;

namespace {

CUnitEvaluator& Units()
{
    static CUnitEvaluator units;
    return units;
}

const wchar_t* const kTexts[] = {
    L"12.5mm*2 + 3mm",
    L"25.4 > 3 ? 10mm : 1in",
    L"12.5 >= 10 && 12.5 < 20 ? 12.5mm % 4mm : hypot(3mm, 4mm)",
    L"12.5",
};

void BM_EvaluateExpression(benchmark::State& state)
{
    const wchar_t* text = kTexts[state.range(0)];
    state.SetLabel(ToUtf8(text));
    double value = 0.0;
    if (Units().EvaluateExpression(text, L"mm", value) != 0) {
        state.SkipWithError("the text does not evaluate");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Units().EvaluateExpression(text, L"mm", value));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_EvaluateExpression)->DenseRange(0, 3)->Unit(benchmark::kNanosecond);

}  // namespace
