// One reference evaluator for every family a fuzz target opens: reading the unit database is
// slow, so each family gets a forwarder to the same evaluator.
#pragma once

#include <partfam/unit_evaluator.h>

namespace partfam::fuzz {

inline CUnitEvaluator& Units()
{
    static CUnitEvaluator units;
    return units;
}

class SharedUnits : public IEvaluatorProvider {
public:
    int32_t EvaluateExpression(const wchar_t* expression, const wchar_t* unit, double& value) override
    {
        return Units().EvaluateExpression(expression, unit, value);
    }
    int32_t ConvertValue(const wchar_t* text, const wchar_t* from, const wchar_t* to, double& value) override
    {
        return Units().ConvertValue(text, from, to, value);
    }
    int32_t GetBaseUnit(const wchar_t* unit, CString& baseUnit) override { return Units().GetBaseUnit(unit, baseUnit); }
    int32_t GetMaterialName(const wchar_t* key, CString& name) override { return Units().GetMaterialName(key, name); }
    int32_t GetMaterialRefKey(const wchar_t* text, CString& key) override
    {
        return Units().GetMaterialRefKey(text, key);
    }
};

}  // namespace partfam::fuzz
