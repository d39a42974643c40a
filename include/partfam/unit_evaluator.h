// The reference host evaluator: unit-aware arithmetic on the udunits2 unit database, and a
// small materials table.
//
// Expressions: numbers under C conventions whatever the process locale; a unit may follow a
// number, a closing parenthesis or a constant (`5mm`, `5 mm`, `(2+3) in`, `2 m^2`, `3mm2`);
// `+ - * / ^`, unary minus, parentheses; the functions sin cos tan asin acos atan sqrt abs exp
// ln log10 floor ceil round min max pow (names without regard to case); the constants PI and E.
// A unit name standing alone is one of that unit (`10 m / s`). Units are those of the database
// plus `ul` (unitless) and `deg` (the arc degree); units with an origin offset (degC) and time
// stamps are refused. Angles are a kind of their own, distinct from unitless values.
//
// A number without a unit takes its unit from where it stands: a whole bare result, or a bare
// operand of `+`, `-`, min and max next to a value of the requested unit's kind, is read in the
// requested unit (`5*2` requested in mm is 10 mm; `1in + 2` in mm is 27.4 mm); next to a value
// of another kind it is read in that kind's base unit. A bare argument of sin, cos and tan is
// read in the requested unit when that is an angle, else in radians; their results, and those
// of exp, ln and log10, are plain numbers that take the context's unit like a bare number.
//
// Values are reported in the base unit of their kind (GetBaseUnit): length cm, angle rad,
// unitless ul, mass kg, time s, any other kind its SI form (`m2`, `m/s`, `m*kg/s2`).
//
// Status: 0 a value of the requested kind; kOtherKind (> 0) a value of another kind (an area
// requested in mm), reported in its own base unit; < 0 the text cannot be evaluated, and the
// out-value is left unchanged. Nothing is ever thrown or printed.
//
// One evaluator serves one thread at a time: it caches unit look-ups.
#pragma once

#include <partfam/eval.h>
#include <partfam/platform.h>
#include <partfam/units_export.h>

#include <cstdint>
#include <memory>

namespace partfam {

class PARTFAM_UNITS_API CUnitEvaluator : public IEvaluatorProvider {
public:
    // Statuses besides 0 (success).
    static constexpr int32_t kOtherKind = 1;           // the value is of another kind than asked for
    static constexpr int32_t kSyntaxError = -1;        // malformed text, wrong number of arguments
    static constexpr int32_t kUnknownUnit = -2;        // a unit the database does not know or we refuse
    static constexpr int32_t kUnknownFunction = -3;    // a name followed by `(` that is no function
    static constexpr int32_t kIncompatibleUnits = -4;  // `5mm + 2deg`, sqrt(5mm), exponent with a unit
    static constexpr int32_t kNotFinite = -5;          // division by zero, overflow, outside a domain
    static constexpr int32_t kEmpty = -6;              // empty or blank text
    static constexpr int32_t kTooDeep = -7;            // nesting deeper than kMaxDepth
    static constexpr int32_t kNoDatabase = -8;         // the unit database could not be read
    static constexpr int32_t kUnknownMaterial = -9;    // no material has this key or name
    static constexpr int32_t kInternalError = -10;     // out of memory or another unexpected failure

    // Deepest nesting of parentheses, signs, powers and calls accepted.
    static constexpr int kMaxDepth = 200;

    // Never fails visibly; without a readable database every evaluation returns kNoDatabase.
    CUnitEvaluator();
    // databasePath names a udunits2 XML database; null or empty reads the system's default.
    // Never fails visibly; see IsLoaded.
    explicit CUnitEvaluator(const wchar_t* databasePath);
    ~CUnitEvaluator() override;
    CUnitEvaluator(const CUnitEvaluator&) = delete;
    CUnitEvaluator& operator=(const CUnitEvaluator&) = delete;

    // false when the unit database could not be read.
    bool IsLoaded() const;

    // < 0 on failure, value unchanged. Else value is in GetBaseUnit(unit), or with kOtherKind in
    // the base unit of its own kind; an empty or null unit means ul.
    int32_t EvaluateExpression(const wchar_t* expression, const wchar_t* unit, double& value) override;

    // < 0 on failure, value unchanged. valueText (a number or an expression, bare numbers read in
    // fromUnit) is expressed in toUnit. Units of different kinds do not convert, except from cm:
    // the library hands values over in cm whatever their kind, so a value in cm is read in the
    // base unit of toUnit's kind, with kOtherKind (0.5 from cm to deg is 28.6 deg).
    int32_t ConvertValue(const wchar_t* valueText, const wchar_t* fromUnit, const wchar_t* toUnit,
                         double& value) override;

    // < 0 for a unit that cannot be read, baseUnit unchanged; 0 and the base unit of its kind.
    int32_t GetBaseUnit(const wchar_t* unit, CString& baseUnit) override;

    // kUnknownMaterial and the empty name for a key that is not in the table (keys compare
    // without regard to case).
    int32_t GetMaterialName(const wchar_t* materialKey, CString& name) override;

    // kUnknownMaterial and the empty key when text is neither a material's name nor its key
    // (without regard to case); else 0 and the key as it was added.
    int32_t GetMaterialRefKey(const wchar_t* text, CString& refKey) override;

    // false, nothing changed, for an empty key or name. A key added again gets the new name.
    bool AddMaterial(const wchar_t* key, const wchar_t* name);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace partfam
