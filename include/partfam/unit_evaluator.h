// The reference host evaluator: unit-aware arithmetic on the udunits2 unit database, and a
// small materials table.
//
// Expressions: numbers under C conventions whatever the process locale; a unit may follow a
// number, a closing parenthesis or a constant (`5mm`, `5 mm`, `(2+3) in`, `2 m^2`, `3mm2`);
// operators, parentheses; the functions sin cos tan asin acos atan atan2 sqrt cbrt abs sign exp
// ln log log10 floor ceil round trunc min max pow mod hypot (names without regard to case; log
// is natural, as ln); the constants PI and E. Operators, tightest first:
//   ^                 power, right-associative: 2^3^2 is 512
//   - + !             unary; a sign binds looser than ^: -2^2 is -4, 2^-1 is 0.5
//   * / %             left to right; % is the remainder with the sign of the dividend
//   + -
//   < <= > >=
//   == !=
//   &&
//   ||
//   ?:                c ? a : b, right-associative
// Operands of + - % mod min max atan2 hypot and of the comparisons are of one kind (a bare number
// takes its unit from the other operand, as below) and are compared in base units; == and !=
// allow a relative difference of 1e-12, so that `0.1in*10 == 1in` holds, and < <= > >= agree
// with them. A comparison gives a plain 1 or 0. && || ! and a condition take plain numbers
// (zero is false) and give 1 or 0. Both branches of ?: must be well formed, but only the chosen
// one gives the value and its kind (`{B} > 3 ? {G} : 1in`); a branch not taken, or the right
// side of && and || that does not decide the result, is not evaluated: its division by zero or
// mismatch of kinds does not fail (an unknown unit or function still does). `&` alone is no operator (the library joins
// texts with it). atan2 of two values of one kind is an angle; hypot, mod, trunc and abs keep the kind; cbrt takes a
// cube root of the unit as sqrt a square root; sign is a plain number.
//
// A unit name standing alone is one of that unit (`10 m / s`). Units are those of the database
// plus `ul` (unitless) and `deg` (the arc degree); units with an origin offset (degC) and time
// stamps are refused. Angles are a kind of their own, distinct from unitless values.
//
// A number without a unit takes its unit from where it stands: a whole bare result, or a bare
// operand of `+`, `-`, min and max next to a value of the requested unit's kind, is read in the
// requested unit (`5*2` requested in mm is 10 mm; `1in + 2` in mm is 27.4 mm); next to a value
// of another kind it is read in that kind's base unit. A bare argument of sin, cos and tan is
// read in the requested unit when that is an angle, else in radians; their results, those of
// exp, ln, log, log10 and sign, of comparisons and logic, and the constants PI and E are plain
// numbers that take the context's unit like a bare number (`PI/2` requested in rad is a right
// angle, as `90` requested in deg is).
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

    // Deepest nesting of parentheses, signs, powers, calls and conditionals accepted.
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

// A provider that forwards every call to an evaluator owned elsewhere. A family owns the
// provider it is given, and reading the unit database is slow, so families opened one after
// another can share one CUnitEvaluator, each through a CUnitEvaluatorRef of its own. The
// evaluator must outlive every family that uses it.
class PARTFAM_UNITS_API CUnitEvaluatorRef : public IEvaluatorProvider {
public:
    explicit CUnitEvaluatorRef(CUnitEvaluator& units) : m_units(units) {}
    ~CUnitEvaluatorRef() override;

    int32_t EvaluateExpression(const wchar_t* expression, const wchar_t* unit, double& value) override;
    int32_t ConvertValue(const wchar_t* valueText, const wchar_t* fromUnit, const wchar_t* toUnit,
                         double& value) override;
    int32_t GetBaseUnit(const wchar_t* unit, CString& baseUnit) override;
    int32_t GetMaterialName(const wchar_t* materialKey, CString& name) override;
    int32_t GetMaterialRefKey(const wchar_t* text, CString& refKey) override;

private:
    CUnitEvaluator& m_units;
};

}  // namespace partfam
