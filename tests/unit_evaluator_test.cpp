// CUnitEvaluator: expressions with units, statuses, base units, conversions, materials, and
// behaviour under a foreign process locale and hostile input.
#include <partfam/unit_evaluator.h>

#include <gtest/gtest.h>

#include "test_locale.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using partfam::CString;
using partfam::CUnitEvaluator;
using partfam::ToUtf8;

// Feeds CUnitEvaluator tables of expressions, units and expected results, and checks both the
// status and the number for each. The evaluator reports values in a base unit, such as cm for
// lengths and rad for angles, so InUnit divides by the value of one requested unit to get back to
// it. Status 0 is a value of the requested kind, a positive status a value of another kind, and a
// negative one a failure that leaves the output number untouched. Tests that add materials, switch
// the locale or load another database build their own evaluator; the rest share the one from
// Units().
constexpr double kPi = 3.14159265358979323846;

// Reading the unit database is the slow part; the evaluator itself keeps no state that one
// case could leave behind for the next.
CUnitEvaluator& Units()
{
    // Built on the first call and kept until the program ends, so the database is read once for
    // all tests that share it. State added here would be seen by later tests, which is why
    // materials are not registered on it.
    static CUnitEvaluator evaluator;
    return evaluator;
}

void ExpectClose(double actual, double expected)
{
    // The tolerance is relative above 1 and absolute below it. For 100000 it is 1e-4; for a small
    // result such as 6e-6 it stays at 1e-9, which is much coarser in proportion.
    EXPECT_NEAR(actual, expected, 1e-9 * std::fmax(1.0, std::fabs(expected)));
}

// Many cases run through the same assertion in a loop, so a failure needs this label to show which
// expression and unit it belongs to.
std::string Trace(const wchar_t* expression, const wchar_t* unit)
{
    return "\"" + ToUtf8(expression) + "\" in \"" + ToUtf8(unit) + "\"";
}

// The value in the requested unit, as the table evaluator obtains it: the value of the
// expression over the value of one of the unit (both reported in the base unit).
double InUnit(CUnitEvaluator& units, const wchar_t* expression, const wchar_t* unit)
{
    // For 1ft in mm the evaluator reports 30.48 and one mm is 0.1, both in cm, which gives 304.8.
    // Dividing works because the units differ by a factor only; units with an offset, such as
    // degC, are refused by the evaluator. Both calls must return 0, so a value of another kind
    // fails here even if its number happens to fit.
    double value = 0.0;
    double one = 0.0;
    EXPECT_EQ(units.EvaluateExpression(expression, unit, value), 0);
    EXPECT_EQ(units.EvaluateExpression(L"1.0", unit, one), 0);
    return value / one;
}

TEST(units_Expression, ValuesInTheRequestedUnit)
{
    // Expected values are in the requested unit, not in the base unit, because InUnit has already
    // converted them.
    struct Case {
        const wchar_t* expression;
        const wchar_t* unit;
        double expected;
    };
    // A bare number next to a length in a sum takes the requested unit: 1in + 2 in mm is 25.4 + 2
    // = 27.4. As a factor it stays plain, so 2 * 3mm is 6 mm and not an area. A bare final result
    // takes the unit too, which makes 10 * sin(30deg) 5 mm. The argument of sin(90) is read in
    // degrees because an angle is requested, while sin(PI/2) with ul is in radians. Powers bind
    // tighter than a leading minus and group from the right: 2^3^2 is 2^9 = 512.
    const Case cases[] = {
        // Units after a number or a parenthesis, with or without a space.
        {L"25.4mm", L"in", 1.0},
        {L"1ft", L"mm", 304.8},
        {L"5 mm", L"mm", 5.0},
        {L"(2+3) in", L"cm", 12.7},
        {L"1.5e3 mm", L"m", 1.5},
        {L".5m", L"cm", 50.0},
        {L"5.mm", L"mm", 5.0},
        {L"  7  ", L"ul", 7.0},
        {L"2 kg", L"g", 2000.0},
        {L"90 min", L"h", 1.5},
        {L"10 m / 2 s", L"km/h", 18.0},
        {L"1000 \u00B5m", L"mm", 1.0},
        // Bare numbers take the requested unit, alone or next to a value of that kind.
        {L"5*2", L"mm", 10.0},
        {L"1in + 2", L"mm", 27.4},
        {L"-5mm + 10", L"mm", 5.0},
        {L"2 * 3mm", L"mm", 6.0},
        {L"10cm / 4", L"mm", 25.0},
        {L"5 ul * 2", L"ul", 10.0},
        // Precedence and associativity.
        {L"2^3", L"ul", 8.0},
        {L"2*3+4", L"ul", 10.0},
        {L"2*(3+4)", L"ul", 14.0},
        {L"10-4-3", L"ul", 3.0},
        {L"12/3/2", L"ul", 2.0},
        {L"-2^2", L"ul", -4.0},
        {L"2^-1", L"ul", 0.5},
        {L"2^3^2", L"ul", 512.0},
        {L"--3", L"ul", 3.0},
        // Powers of units.
        {L"sqrt(16mm2)", L"mm", 4.0},
        {L"sqrt(9 mm^2)", L"mm", 3.0},
        {L"(4 mm)^2 / 2mm", L"mm", 8.0},
        {L"pow(3mm, 2) / 1mm", L"mm", 9.0},
        {L"2 deg2 / 1 deg", L"deg", 2.0},
        // Angles and trigonometry.
        {L"180deg", L"rad", kPi},
        {L"45\u00B0", L"rad", kPi / 4},
        {L"2*PI rad", L"deg", 360.0},
        {L"sin(30deg)", L"ul", 0.5},
        {L"sin(PI/2)", L"ul", 1.0},
        {L"cos(PI)", L"ul", -1.0},
        {L"sin(90)", L"deg", 1.0},
        {L"tan(45deg)", L"ul", 1.0},
        {L"20mm * cos(60deg)", L"mm", 10.0},
        {L"10 * sin(30deg)", L"mm", 5.0},
        {L"atan(1)", L"deg", 45.0},
        {L"asin(0.5)", L"deg", 30.0},
        {L"acos(0)", L"rad", kPi / 2},
        // The other functions and constants.
        {L"min(3mm, 1cm)", L"mm", 3.0},
        {L"max(3mm, 1cm, 4)", L"mm", 10.0},
        {L"min(2)", L"ul", 2.0},
        {L"abs(-3mm)", L"mm", 3.0},
        {L"exp(0)", L"ul", 1.0},
        {L"ln(E)", L"ul", 1.0},
        {L"log10(1000)", L"ul", 3.0},
        {L"pow(2, 10)", L"ul", 1024.0},
        {L"SQRT(4)", L"ul", 2.0},
        {L"floor(2.7mm)", L"mm", 2.0},
        {L"ceil(2.1)", L"mm", 3.0},
        {L"round(2.5)", L"ul", 3.0},
        // Rounded in the requested unit: 30 mm is 1.18 in.
        {L"floor(30mm)", L"in", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Trace(c.expression, c.unit));
        ExpectClose(InUnit(Units(), c.expression, c.unit), c.expected);
    }
}

// The interface reports values in the base unit of the requested unit's kind; the library
// converts them back itself.
TEST(units_Expression, ValuesAreReportedInTheBaseUnit)
{
    struct Case {
        const wchar_t* expression;
        const wchar_t* unit;
        double expected;
    };
    // Only plain lengths use cm; an area is reported in m2, so 2 mm2 is 2e-6. In 1in + 2 the bare
    // 2 is still read in mm before the sum goes to cm: 2.54 + 0.2 = 2.74. An empty unit text acts
    // like ul.
    const Case cases[] = {
        {L"5*2", L"mm", 1.0},     {L"1in + 2", L"mm", 2.74}, {L"1 km", L"m", 100000.0}, {L"180deg", L"deg", kPi},
        {L"90", L"deg", kPi / 2}, {L"3", L"ul", 3.0},        {L"2 kg", L"g", 2.0},      {L"1 h", L"min", 3600.0},
        {L"3", L"", 3.0},         {L"2 mm2", L"mm2", 2e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Trace(c.expression, c.unit));
        // None of the expected values is negative, so a call that returns 0 without writing the
        // result is caught.
        double value = -1.0;
        EXPECT_EQ(Units().EvaluateExpression(c.expression, c.unit, value), 0);
        ExpectClose(value, c.expected);
    }
}

TEST(units_Expression, FailuresAreNegativeAndLeaveTheValue)
{
    struct Case {
        const wchar_t* expression;
        const wchar_t* unit;
        int32_t status;
    };
    // A wrong number of arguments is a syntax error, not an unknown function. Two values side by
    // side are not multiplied, so 2 PI fails, and a decimal comma is refused. Root arguments must
    // have a power that divides evenly, which rules out sqrt(2mm). Infinity is caught where it
    // arises: 1/(1/0) would come out as 0 in floating point, yet it must be kNotFinite.
    const Case cases[] = {
        {L"", L"mm", CUnitEvaluator::kEmpty},
        {L"   ", L"mm", CUnitEvaluator::kEmpty},
        {L"1 +", L"ul", CUnitEvaluator::kSyntaxError},
        {L"sin()", L"ul", CUnitEvaluator::kSyntaxError},
        {L"sin(1, 2)", L"ul", CUnitEvaluator::kSyntaxError},
        {L"pow(2)", L"ul", CUnitEvaluator::kSyntaxError},
        {L"min()", L"ul", CUnitEvaluator::kSyntaxError},
        {L"(1+2", L"ul", CUnitEvaluator::kSyntaxError},
        {L"1+2)", L"ul", CUnitEvaluator::kSyntaxError},
        {L"2 3", L"ul", CUnitEvaluator::kSyntaxError},
        {L"2**3", L"ul", CUnitEvaluator::kSyntaxError},
        {L"1..2", L"ul", CUnitEvaluator::kSyntaxError},
        {L"1,5", L"ul", CUnitEvaluator::kSyntaxError},
        {L"2 PI", L"ul", CUnitEvaluator::kSyntaxError},
        {L"2 sin(1)", L"ul", CUnitEvaluator::kSyntaxError},
        {L"5 parsec2x", L"mm", CUnitEvaluator::kUnknownUnit},
        {L"0x10", L"ul", CUnitEvaluator::kUnknownUnit},
        {L"inf", L"ul", CUnitEvaluator::kUnknownUnit},
        {L"20 degC", L"K", CUnitEvaluator::kUnknownUnit},
        {L"1", L"parsec2x", CUnitEvaluator::kUnknownUnit},
        {L"1", L"5", CUnitEvaluator::kUnknownUnit},
        {L"foo(1)", L"ul", CUnitEvaluator::kUnknownFunction},
        {L"5mm + 2deg", L"mm", CUnitEvaluator::kIncompatibleUnits},
        {L"1mm - 1s", L"mm", CUnitEvaluator::kIncompatibleUnits},
        {L"min(1mm, 1deg)", L"mm", CUnitEvaluator::kIncompatibleUnits},
        {L"sqrt(2mm)", L"mm", CUnitEvaluator::kIncompatibleUnits},
        {L"2^(1mm)", L"ul", CUnitEvaluator::kIncompatibleUnits},
        {L"exp(1mm)", L"ul", CUnitEvaluator::kIncompatibleUnits},
        {L"sin(1mm)", L"ul", CUnitEvaluator::kIncompatibleUnits},
        {L"asin(1deg)", L"deg", CUnitEvaluator::kIncompatibleUnits},
        {L"1/0", L"ul", CUnitEvaluator::kNotFinite},
        {L"0/0", L"ul", CUnitEvaluator::kNotFinite},
        {L"1mm/(1-1)", L"mm", CUnitEvaluator::kNotFinite},
        {L"1/(1/0)", L"ul", CUnitEvaluator::kNotFinite},
        {L"ln(0)", L"ul", CUnitEvaluator::kNotFinite},
        {L"sqrt(-1)", L"ul", CUnitEvaluator::kNotFinite},
        {L"asin(2)", L"ul", CUnitEvaluator::kNotFinite},
        {L"1e999", L"ul", CUnitEvaluator::kNotFinite},
        {L"10^400", L"ul", CUnitEvaluator::kNotFinite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Trace(c.expression, c.unit));
        // The preset 42 has to survive the failure, since callers may keep using the number they
        // passed in.
        double value = 42.0;
        EXPECT_EQ(Units().EvaluateExpression(c.expression, c.unit, value), c.status);
        EXPECT_EQ(value, 42.0);
    }
    double value = 42.0;
    // A null expression counts as empty, and that is reported even though the unit is null as
    // well.
    EXPECT_EQ(Units().EvaluateExpression(nullptr, nullptr, value), CUnitEvaluator::kEmpty);
}

TEST(units_Expression, ComparisonsLogicAndConditionals)
{
    struct Case {
        const wchar_t* expression;
        const wchar_t* unit;
        // A comparison yields a bare 1 or 0, which then takes the requested unit like any other
        // bare number.
        double expected;  // in the requested unit
    };
    // The requested unit can change the truth of a comparison: in 10mm > 3 the 3 is 3 mm or 3 in,
    // and 3 in is 76.2 mm. Rounding must not break 0.1in*10 == 1in, but a difference of one
    // millionth still counts. Branches may be of different kinds, as in 1 ? 2mm : 3deg, because
    // only the chosen one gives the result. The remainder shares the rank of * and /, so 2 * 7 % 4
    // is 14 % 4 = 2, where grouping from the right would give 6.
    const Case cases[] = {
        // Comparisons are plain 1 or 0, in base units, bare numbers read as for `+`.
        {L"2mm < 3mm", L"ul", 1.0},
        {L"1in <= 25.4mm", L"ul", 1.0},
        {L"1in > 25.4mm", L"ul", 0.0},
        {L"1cm >= 11mm", L"ul", 0.0},
        {L"10mm > 3", L"mm", 1.0},  // 3 mm
        {L"10mm > 3", L"in", 0.0},  // 3 in
        {L"90deg == (PI/2) rad", L"ul", 1.0},
        {L"1in < 25.4mm", L"ul", 0.0},
        {L"0.1in*10 == 1in", L"ul", 1.0},
        {L"0.1in*10 != 1in", L"ul", 0.0},
        {L"1mm != 1.000001mm", L"ul", 1.0},
        {L"0 == 0", L"ul", 1.0},
        {L"1 < 2 == 1", L"ul", 1.0},  // (1 < 2) == 1
        {L"2 < 1 + 2", L"ul", 1.0},
        // Logic on plain numbers: zero is false.
        {L"1 && 2", L"ul", 1.0},
        {L"1 && 0", L"ul", 0.0},
        {L"0 || 0.5", L"ul", 1.0},
        {L"!0", L"ul", 1.0},
        {L"!3", L"ul", 0.0},
        {L"!!3", L"ul", 1.0},
        {L"1 || 0 && 0", L"ul", 1.0},  // && binds tighter
        {L"1mm < 2mm && 3deg > 2deg", L"ul", 1.0},
        // Conditionals: the chosen branch gives the value and its kind.
        {L"25.4 > 3 ? 10mm : 1in", L"mm", 10.0},
        {L"2 > 3 ? 10mm : 1in", L"mm", 25.4},
        {L"1 ? 5 : 2mm", L"mm", 5.0},
        {L"0 ? 5 : 2", L"in", 2.0},
        {L"0 ? 1 : 0 ? 2 : 3", L"ul", 3.0},  // right-associative
        {L"1 ? 0 ? 4 : 5 : 6", L"ul", 5.0},
        {L"(1 ? 2 : 3) * 2mm", L"mm", 4.0},
        {L"1 ? 2mm : 3deg", L"mm", 2.0},
        {L"2 + (1 > 0 ? 1 : 0)", L"ul", 3.0},
        {L"max(1 ? 1mm : 0mm, 2 > 1)", L"mm", 1.0},
        // A branch not taken is not evaluated: what it guards against does not fail.
        {L"0 > 0 ? 10mm / 0 : 1mm", L"mm", 1.0},
        {L"1 ? 1mm : 2mm + 1deg", L"mm", 1.0},
        {L"0 && 1/0", L"ul", 0.0},
        {L"1 || ln(0) > 0", L"ul", 1.0},
        // Remainders keep the sign of the dividend.
        {L"7 % 3", L"ul", 1.0},
        {L"-7 % 3", L"ul", -1.0},
        {L"7 % -3", L"ul", 1.0},
        {L"2 * 7 % 4", L"ul", 2.0},  // as * and /, from the left
        {L"7mm % 2mm", L"mm", 1.0},
        {L"1in % 1cm", L"mm", 5.4},
        {L"mod(-7.5, 2)", L"ul", -1.5},
        {L"mod(370deg, 360deg)", L"deg", 10.0},
        {L"mod(7, 2mm)", L"mm", 1.0},
        // The other functions.
        {L"atan2(3mm, 3mm)", L"deg", 45.0},
        {L"atan2(1, -1)", L"deg", 135.0},
        {L"hypot(3mm, 4mm)", L"mm", 5.0},
        {L"hypot(3, 4)", L"in", 5.0},
        {L"trunc(-2.7mm)", L"mm", -2.0},
        {L"trunc(2.7)", L"ul", 2.0},
        {L"cbrt(27mm3)", L"mm", 3.0},
        {L"cbrt(-8)", L"ul", -2.0},
        {L"sign(-3mm)", L"ul", -1.0},
        {L"sign(0)", L"ul", 0.0},
        {L"sign(2deg) * 5", L"mm", 5.0},
        {L"log(E)", L"ul", 1.0},
        {L"LOG(1)", L"ul", 0.0},
        // Constants are bare numbers, read in the requested unit like 90 in deg.
        {L"PI/2", L"rad", kPi / 2},
        {L"E", L"ul", 2.718281828459045},
        {L"-2^2", L"ul", -4.0},
        {L"!0^2", L"ul", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Trace(c.expression, c.unit));
        ExpectClose(InUnit(Units(), c.expression, c.unit), c.expected);
    }
}

TEST(units_Expression, BadComparisonsAndConditionalsFail)
{
    struct Case {
        const wchar_t* expression;
        int32_t status;
    };
    // A branch that is not taken is still parsed, and its names are looked up, so foo(2) or
    // parsec2x fail there. Mixed kinds and divisions by zero count only in the part that is
    // evaluated. Conditions and the operands of !, && and || must be plain numbers: 1mm has no
    // truth value.
    const Case cases[] = {
        {L"1 ? 2", CUnitEvaluator::kSyntaxError},
        {L"1 ? 2 :", CUnitEvaluator::kSyntaxError},
        {L"? 1 : 2", CUnitEvaluator::kSyntaxError},
        {L"1 ? : 2", CUnitEvaluator::kSyntaxError},
        {L"0 ? 1 + : 2", CUnitEvaluator::kSyntaxError},  // the branch not taken must parse
        {L"1 ? 1 : foo(2)", CUnitEvaluator::kUnknownFunction},
        {L"0 ? 5 parsec2x : 1", CUnitEvaluator::kUnknownUnit},
        {L"1 & 1", CUnitEvaluator::kSyntaxError},
        {L"1 | 1", CUnitEvaluator::kSyntaxError},
        {L"1 =< 2", CUnitEvaluator::kSyntaxError},
        {L"1 = 1", CUnitEvaluator::kSyntaxError},
        {L"1 << 2", CUnitEvaluator::kSyntaxError},
        {L"1 !", CUnitEvaluator::kSyntaxError},
        {L"mod(1)", CUnitEvaluator::kSyntaxError},
        {L"atan2(1, 2, 3)", CUnitEvaluator::kSyntaxError},
        {L"2mm > 3deg", CUnitEvaluator::kIncompatibleUnits},
        {L"1mm == 1s", CUnitEvaluator::kIncompatibleUnits},
        {L"1mm ? 1 : 2", CUnitEvaluator::kIncompatibleUnits},
        {L"1 && 1mm", CUnitEvaluator::kIncompatibleUnits},
        {L"0 || 1deg", CUnitEvaluator::kIncompatibleUnits},
        {L"!1mm", CUnitEvaluator::kIncompatibleUnits},
        {L"mod(90deg, 1mm)", CUnitEvaluator::kIncompatibleUnits},
        {L"1mm % 1deg", CUnitEvaluator::kIncompatibleUnits},
        {L"atan2(1mm, 1deg)", CUnitEvaluator::kIncompatibleUnits},
        {L"cbrt(2mm)", CUnitEvaluator::kIncompatibleUnits},
        {L"log(1mm)", CUnitEvaluator::kIncompatibleUnits},
        {L"5 % 0", CUnitEvaluator::kNotFinite},
        {L"5mm % 0mm", CUnitEvaluator::kNotFinite},
        {L"mod(5, 0)", CUnitEvaluator::kNotFinite},
        {L"1 ? 1/0 : 1", CUnitEvaluator::kNotFinite},
        {L"1 && 1/0", CUnitEvaluator::kNotFinite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Trace(c.expression, L"mm"));
        double value = 42.0;
        // The requested unit is mm throughout, because these failures come from the expression
        // itself.
        EXPECT_EQ(Units().EvaluateExpression(c.expression, L"mm", value), c.status);
        EXPECT_EQ(value, 42.0);
    }
}

// A value of another kind than the requested unit's is returned with a positive status, in the
// base unit of its own kind.
TEST(units_Expression, OtherKindIsPositive)
{
    struct Case {
        const wchar_t* expression;
        const wchar_t* unit;
        double expected;
    };
    // 5mm/1mm is a true plain value and not a bare number: with mm requested it stays 5 with a
    // positive status, whereas a bare 5 would be 5 mm. The factor 1ul does the same to sin(30deg),
    // which alone would take the requested unit. The last case adds 2.54 and 2 cm.
    const Case cases[] = {
        {L"2mm*3mm", L"mm", 6e-6},  // m2
        {L"180deg", L"ul", kPi},
        {L"5mm/1mm", L"mm", 5.0},
        {L"2 s", L"mm", 2.0},
        {L"sin(30deg) * 1ul", L"deg", 0.5},
        // Next to a length, a bare number is read in cm when the request is no length.
        {L"1in + 2", L"ul", 4.54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Trace(c.expression, c.unit));
        double value = 0.0;
        // The number is valid here and must be written, so callers cannot treat every status other
        // than 0 as a failure.
        EXPECT_EQ(Units().EvaluateExpression(c.expression, c.unit, value), CUnitEvaluator::kOtherKind);
        ExpectClose(value, c.expected);
    }
}

TEST(units_BaseUnit, NamesTheUnitValuesAreReportedIn)
{
    struct Case {
        const wchar_t* unit;
        const wchar_t* base;
    };
    // The cm rule does not carry over to units built from lengths: an area is m2 and a speed m/s,
    // while an angular speed uses rad/s. Compound names are matched letter for letter, including
    // the order in m*kg/s2, so they are part of what callers may rely on. Percent and the empty
    // text both end at ul.
    const Case cases[] = {
        {L"mm", L"cm"},    {L"in", L"cm"},     {L"m", L"cm"},   {L"cm", L"cm"},       {L"deg", L"rad"},
        {L"rad", L"rad"},  {L"ul", L"ul"},     {L"", L"ul"},    {L"percent", L"ul"},  {L"kg", L"kg"},
        {L"lb", L"kg"},    {L"g", L"kg"},      {L"min", L"s"},  {L"s", L"s"},         {L"mm2", L"m2"},
        {L"km/h", L"m/s"}, {L"N", L"m*kg/s2"}, {L"Hz", L"1/s"}, {L"deg/s", L"rad/s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.unit));
        CString base;
        // Fatal, because the checks below feed this text back in and would mean nothing without
        // it.
        ASSERT_EQ(Units().GetBaseUnit(c.unit, base), 0);
        EXPECT_EQ(ToUtf8(base.str()), ToUtf8(c.base));
        // The base unit is a unit text of its own: its base is itself, and one of it is 1.
        CString again;
        EXPECT_EQ(Units().GetBaseUnit(base, again), 0);
        EXPECT_EQ(ToUtf8(again.str()), ToUtf8(c.base));
        double one = 0.0;
        EXPECT_EQ(Units().EvaluateExpression(L"1", base, one), 0);
        ExpectClose(one, 1.0);
    }
    // An unknown unit leaves the output text alone, as a failed evaluation leaves its number.
    CString untouched(L"keep");
    EXPECT_EQ(Units().GetBaseUnit(L"parsec2x", untouched), CUnitEvaluator::kUnknownUnit);
    EXPECT_EQ(ToUtf8(untouched.str()), "keep");
}

TEST(units_ConvertValue, ExpressesTheValueInTheTargetUnit)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* from;
        const wchar_t* to;
        double expected;
        int32_t status;
    };
    // The from-unit applies to bare numbers only: 2+3 from in is 5 in, or 12.7 cm, but 1in from mm
    // is still an inch, 25.4 mm. With cm as from-unit and a target of another kind, the number is
    // taken over as if it were in the target's base unit: 0.5 becomes 0.5 rad, about 28.65 deg,
    // and 2 becomes 2 kg, so 2000 g. The positive status marks that reinterpretation.
    const Case cases[] = {
        {L"1", L"cm", L"mm", 10.0, 0},
        {L"25.4", L"mm", L"in", 1.0, 0},
        {L"1", L"ft", L"in", 12.0, 0},
        {L"180", L"deg", L"rad", kPi, 0},
        {L"2+3", L"in", L"cm", 12.7, 0},
        {L"1in", L"mm", L"mm", 25.4, 0},
        {L"2", L"kg", L"g", 2000.0, 0},
        {L"1e-05", L"m", L"mm", 0.01, 0},
        // The library hands values over in cm whatever their kind: base unit to base unit.
        {L"0.5", L"cm", L"deg", 0.5 * 180.0 / kPi, CUnitEvaluator::kOtherKind},
        {L"3", L"cm", L"ul", 3.0, CUnitEvaluator::kOtherKind},
        {L"3", L"cm", L"", 3.0, CUnitEvaluator::kOtherKind},
        {L"2", L"cm", L"g", 2000.0, CUnitEvaluator::kOtherKind},
        // A text of another kind than from-unit: its own base unit.
        {L"2mm*3mm", L"mm", L"cm", 6e-6, CUnitEvaluator::kOtherKind},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text) + " from " + ToUtf8(c.from) + " to " + ToUtf8(c.to));
        double value = 0.0;
        EXPECT_EQ(Units().ConvertValue(c.text, c.from, c.to, value), c.status);
        ExpectClose(value, c.expected);
    }
}

TEST(units_ConvertValue, FailuresLeaveTheValue)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* from;
        const wchar_t* to;
        int32_t status;
    };
    // The bridge between kinds exists for cm alone. From mm to deg is refused although mm is a
    // length too, and from kg to s although both are base units.
    const Case cases[] = {
        {L"1", L"mm", L"deg", CUnitEvaluator::kIncompatibleUnits},
        {L"1", L"kg", L"s", CUnitEvaluator::kIncompatibleUnits},
        {L"1", L"mm", L"parsec2x", CUnitEvaluator::kUnknownUnit},
        {L"1", L"degC", L"K", CUnitEvaluator::kUnknownUnit},
        {L"x", L"mm", L"cm", CUnitEvaluator::kUnknownUnit},
        {L"", L"mm", L"cm", CUnitEvaluator::kEmpty},
        {L"1/0", L"mm", L"cm", CUnitEvaluator::kNotFinite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text) + " from " + ToUtf8(c.from) + " to " + ToUtf8(c.to));
        double value = 42.0;
        EXPECT_EQ(Units().ConvertValue(c.text, c.from, c.to, value), c.status);
        EXPECT_EQ(value, 42.0);
    }
}

// The two ways the table evaluator turns a result back into the column's unit: a cell converts
// from the base unit GetBaseUnit names, a free expression from cm. Both must land on the value.
TEST(units_LibraryPaths, ResultsComeBackInTheColumnUnit)
{
    struct Case {
        const wchar_t* expression;
        const wchar_t* unit;
        double expected;
    };
    // Traced for 30+15 in deg: the evaluator reports 0.785 rad. The cell path converts from rad to
    // deg with status 0; the free path hands the same number over as cm and must reach 45 as well.
    // For 5mm*2 both paths start from 1 cm and give 10 mm.
    const Case cases[] = {
        {L"5mm*2", L"mm", 10.0}, {L"1in+1", L"in", 2.0},  {L"30+15", L"deg", 45.0},
        {L"2*3", L"ul", 6.0},    {L"500g*2", L"kg", 1.0}, {L"1.0", L"ft", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Trace(c.expression, c.unit));
        double reported = 0.0;
        ASSERT_EQ(Units().EvaluateExpression(c.expression, c.unit, reported), 0);
        CString text;
        // Seventeen significant digits are enough to restore a double exactly, so the detour
        // through text adds no rounding of its own.
        text.Format(L"%.17g", reported);

        CString base;
        ASSERT_EQ(Units().GetBaseUnit(c.unit, base), 0);
        double cell = reported;
        // When the column's unit is already the base unit, as for kg or ul, the reported number is
        // the cell value and no conversion is made.
        if (base != c.unit) {
            EXPECT_EQ(Units().ConvertValue(text, base, c.unit, cell), 0);
        }
        ExpectClose(cell, c.expected);

        double freeValue = 0.0;
        // A positive status is accepted here: for deg, kg and ul the number handed over as cm is
        // no length, so kOtherKind is the normal outcome.
        EXPECT_GE(Units().ConvertValue(text, L"cm", c.unit, freeValue), 0);
        ExpectClose(freeValue, c.expected);
    }
}

TEST(units_Materials, KeysAndNamesBothWays)
{
    // Materials stay in the evaluator that received them, so this test uses its own instead of the
    // shared one.
    CUnitEvaluator units;
    EXPECT_TRUE(units.AddMaterial(L"S235", L"Steel S235JR"));
    EXPECT_TRUE(units.AddMaterial(L"AlMg3", L"Aluminium AlMg3"));
    // Key and name must both have text; an empty or null one is refused by returning false.
    EXPECT_FALSE(units.AddMaterial(L"", L"Nothing"));
    EXPECT_FALSE(units.AddMaterial(L"X", L""));
    EXPECT_FALSE(units.AddMaterial(nullptr, L"Nothing"));

    // A failed material look-up clears the output, unlike the number and base unit outputs, which
    // keep their old content. The stale text makes that visible.
    CString out(L"stale");
    EXPECT_EQ(units.GetMaterialName(L"s235", out), 0);
    EXPECT_EQ(ToUtf8(out.str()), "Steel S235JR");
    out = L"stale";
    EXPECT_EQ(units.GetMaterialName(L"Copper", out), CUnitEvaluator::kUnknownMaterial);
    EXPECT_TRUE(out.IsEmpty());
    out = L"stale";
    EXPECT_NE(units.GetMaterialName(nullptr, out), 0);
    EXPECT_TRUE(out.IsEmpty());

    EXPECT_EQ(units.GetMaterialRefKey(L"aluminium almg3", out), 0);
    EXPECT_EQ(ToUtf8(out.str()), "AlMg3");
    // A key is accepted where a name is expected: ALMG3 is found as a key, ignoring case, and
    // comes back in its registered spelling.
    EXPECT_EQ(units.GetMaterialRefKey(L"ALMG3", out), 0);
    EXPECT_EQ(ToUtf8(out.str()), "AlMg3");
    // The output still holds AlMg3 from the look-up before, so the empty text below proves that it
    // was cleared.
    EXPECT_EQ(units.GetMaterialRefKey(L"Copper", out), CUnitEvaluator::kUnknownMaterial);
    EXPECT_TRUE(out.IsEmpty());

    // Renaming a key forgets the old name.
    EXPECT_TRUE(units.AddMaterial(L"S235", L"Structural steel"));
    EXPECT_EQ(units.GetMaterialName(L"S235", out), 0);
    EXPECT_EQ(ToUtf8(out.str()), "Structural steel");
    EXPECT_EQ(units.GetMaterialRefKey(L"Steel S235JR", out), CUnitEvaluator::kUnknownMaterial);
    EXPECT_EQ(units.GetMaterialRefKey(L"structural steel", out), 0);
    EXPECT_EQ(ToUtf8(out.str()), "S235");
}

// The process locale must change nothing, neither in our numbers nor in those udunits2 reads
// from its database (a German locale keeps it from loading at all).
TEST(units_Locale, GermanProcessLocaleChangesNothing)
{
    // Must come before the evaluator, so that the database is read under the German locale. Locals
    // are destroyed in reverse order, which puts the old locale back after the evaluator is gone.
    partfam_test::ScopedProcessLocale german(partfam_test::kGermanLocale);
    if (!german.active()) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed; scripts/deps installs it";

    // The shared evaluator may have been loaded earlier under another locale, and would then not
    // exercise the loading.
    CUnitEvaluator units;
    ASSERT_TRUE(units.IsLoaded());
    ExpectClose(InUnit(units, L"2.5mm", L"mm"), 2.5);
    ExpectClose(InUnit(units, L"1in", L"mm"), 25.4);
    ExpectClose(InUnit(units, L"90deg", L"rad"), kPi / 2);
    ExpectClose(InUnit(units, L"1.5e-1 m", L"cm"), 15.0);
    double value = 0.0;
    // The decimal comma stays a syntax error even where the locale would use it, so a text means
    // the same on every machine.
    EXPECT_EQ(units.EvaluateExpression(L"2,5", L"mm", value), CUnitEvaluator::kSyntaxError);
    EXPECT_EQ(units.ConvertValue(L"0.5", L"in", L"mm", value), 0);
    ExpectClose(value, 12.7);
}

TEST(units_Limits, DeepNestingFailsInsteadOfOverflowing)
{
    auto nested = [](int depth) {
        return std::wstring(static_cast<size_t>(depth), L'(') + L"1" + std::wstring(static_cast<size_t>(depth), L')');
    };
    double value = 0.0;
    // Pins the limit from both sides: one level below kMaxDepth must still give the value, and
    // kMaxDepth itself must be refused.
    EXPECT_EQ(Units().EvaluateExpression(nested(CUnitEvaluator::kMaxDepth - 1).c_str(), L"ul", value), 0);
    EXPECT_EQ(value, 1.0);
    EXPECT_EQ(Units().EvaluateExpression(nested(CUnitEvaluator::kMaxDepth).c_str(), L"ul", value),
              CUnitEvaluator::kTooDeep);

    // Each text drives the nesting by a different route: parentheses, signs, a function argument,
    // right-associative powers, the middle and the last part of a conditional, and negation. A
    // limit missing from one route would let that text exhaust the stack. Some are also malformed,
    // such as the unclosed sin( or the conditionals without a colon, but the depth limit must be
    // hit before the missing end is noticed.
    const std::wstring hostile[] = {
        nested(100000),
        std::wstring(100000, L'-') + L"1",
        L"sin(" + std::wstring(100000, L'(') + L"1",
        [] {
            std::wstring powers;
            for (int i = 0; i < 100000; ++i) powers += L"2^";
            return powers + L"1";
        }(),
        [] {
            std::wstring conditionals;
            for (int i = 0; i < 100000; ++i) conditionals += L"1 ? ";
            return conditionals + L"1";
        }(),
        [] {
            std::wstring conditionals;
            for (int i = 0; i < 100000; ++i) conditionals += L"0 ? 1 : ";
            return conditionals + L"1";
        }(),
        std::wstring(100000, L'!') + L"1",
    };
    for (const std::wstring& text : hostile) {
        // Only the first 20 characters go into the trace, which keeps a failure message readable.
        SCOPED_TRACE(ToUtf8(text.substr(0, 20)));
        EXPECT_EQ(Units().EvaluateExpression(text.c_str(), L"ul", value), CUnitEvaluator::kTooDeep);
    }
}

TEST(units_Limits, MegabyteExpressionsFinish)
{
    // A long sum is wide but not deep, so it must not run into the nesting limit. Each piece has
    // four characters, which gives 1048576 / 4 = 262144 terms.
    std::wstring sum;
    while (sum.size() < (1u << 20)) sum += L"1mm+";
    // Completes the last plus sign. The bare 0 is read in mm and adds nothing, so the expected sum
    // is 262144 * 0.1 = 26214.4 cm.
    sum += L"0";
    const size_t terms = sum.size() / 4;
    double value = 0.0;
    EXPECT_EQ(Units().EvaluateExpression(sum.c_str(), L"mm", value), 0);
    ExpectClose(value, static_cast<double>(terms) * 0.1);  // cm

    // One name and one number of a megabyte each. The name ends as an unknown unit; the number is
    // beyond the range of a double and must be refused instead of becoming infinity.
    double untouched = 7.0;
    EXPECT_EQ(Units().EvaluateExpression(std::wstring(1u << 20, L'a').c_str(), L"ul", untouched),
              CUnitEvaluator::kUnknownUnit);
    EXPECT_EQ(Units().EvaluateExpression((L"1" + std::wstring(1u << 20, L'0')).c_str(), L"ul", untouched),
              CUnitEvaluator::kNotFinite);
    EXPECT_EQ(untouched, 7.0);
}

// A database of its own: two lengths and nothing else.
TEST(units_Database, ReadsTheDatabaseItIsGiven)
{
    const std::string path = ::testing::TempDir() + "partfam_units_test_db.xml";
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(
        "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n"
        "<unit-system>\n"
        "  <unit><base/><name><singular>meter</singular></name><symbol>m</symbol></unit>\n"
        "  <unit><def>0.2 m</def><name><singular>span</singular></name><symbol>sp</symbol></unit>\n"
        "</unit-system>\n",
        file);
    std::fclose(file);

    CUnitEvaluator units(partfam::FromUtf8(path.data(), path.size()).c_str());
    // The file can go as soon as the constructor returns; the look-ups below must work from what
    // was read by then.
    std::remove(path.c_str());
    ASSERT_TRUE(units.IsLoaded());
    // A span is defined as 0.2 m, so three of them are 0.6 m.
    ExpectClose(InUnit(units, L"3 sp", L"m"), 0.6);
    double value = 0.0;
    // Inches and degrees are missing from this database, and the evaluator must not supply them on
    // its own.
    EXPECT_EQ(units.EvaluateExpression(L"1 in", L"m", value), CUnitEvaluator::kUnknownUnit);
    EXPECT_EQ(units.EvaluateExpression(L"1 deg", L"m", value), CUnitEvaluator::kUnknownUnit);
    CString base;
    EXPECT_EQ(units.GetBaseUnit(L"sp", base), 0);
    // Lengths are reported in cm even though this database names only the metre and the span.
    EXPECT_EQ(ToUtf8(base.str()), "cm");
}

TEST(units_Database, UnreadableDatabaseFailsEveryEvaluationQuietly)
{
    ::testing::internal::CaptureStderr();
    // Construction has to succeed even though the file cannot be read; the failure shows in
    // IsLoaded and in the status of later calls.
    CUnitEvaluator units(L"/nonexistent/partfam/udunits2.xml");
    double value = 5.0;
    // Results are gathered while stderr is captured and checked afterwards, so the capture covers
    // just the evaluator's own calls.
    const int32_t status = units.EvaluateExpression(L"1", L"mm", value);
    CString base;
    const int32_t baseStatus = units.GetBaseUnit(L"mm", base);
    const bool added = units.AddMaterial(L"K", L"Name");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    EXPECT_FALSE(units.IsLoaded());
    EXPECT_EQ(status, CUnitEvaluator::kNoDatabase);
    EXPECT_EQ(value, 5.0);
    EXPECT_EQ(baseStatus, CUnitEvaluator::kNoDatabase);
    EXPECT_EQ(units.ConvertValue(L"1", L"cm", L"mm", value), CUnitEvaluator::kNoDatabase);
    // Materials do not need the unit database.
    EXPECT_TRUE(added);
    // Reuses the text variable from the base unit call; the key is found ignoring case, as with a
    // loaded database.
    EXPECT_EQ(units.GetMaterialName(L"k", base), 0);
}

TEST(units_Database, FailuresPrintNothing)
{
    ::testing::internal::CaptureStderr();
    // Built inside the capture, so messages printed while the database loads would be caught too.
    CUnitEvaluator units;
    double value = 0.0;
    // The statuses are ignored on purpose, as only silence is tested: an unknown unit in the
    // expression, a requested unit that breaks off after the slash, and a conversion with an
    // offset unit.
    units.EvaluateExpression(L"5 parsec2x", L"mm", value);
    units.EvaluateExpression(L"1", L"m/", value);
    units.ConvertValue(L"1", L"degC", L"K", value);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
