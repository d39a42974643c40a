// The expression grammar of CUnitEvaluator, independent of any unit database: quantities are a
// value in coherent base units and a vector of exponents, one slot per base unit the database
// resolver hands out.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace partfam::units {

constexpr int kDimensionSlots = 12;
// Beyond this an exponent is refused; it keeps repeated products from overflowing the slots.
constexpr int kMaxExponent = 100;

using Dimensions = std::array<int16_t, kDimensionSlots>;

// One unit: how many coherent base units it holds, and of which kind.
struct Unit {
    double scale = 1.0;
    Dimensions dims{};
};

// A bare quantity is a number that has not been given a unit yet; its dims are all zero and it
// takes its unit from where it ends up.
struct Quantity {
    double value = 0.0;
    Dimensions dims{};
    bool bare = true;
};

class UnitResolver {
public:
    virtual ~UnitResolver() = default;
    // 0 and out := the unit named by one identifier (no exponent suffix); a negative status
    // otherwise.
    virtual int32_t Resolve(std::wstring_view name, Unit& out) = 0;
    // Scale of the base unit that values of this kind are reported in.
    virtual double BaseScale(const Dimensions& dims) const = 0;
    // Whether dims is a plain angle.
    virtual bool IsAngle(const Dimensions& dims) const = 0;
    // The dims of a plain angle; all zero when the database has no radian.
    virtual Dimensions AngleDims() const = 0;
};

inline bool IsDimensionless(const Dimensions& dims)
{
    for (int16_t d : dims)
        if (d != 0) return false;
    return true;
}

// Evaluates text. context is the requested unit that bare numbers may be read in; null when
// text is itself a unit. Returns 0 or a negative status of CUnitEvaluator; maxDepth bounds the
// nesting (and so the stack).
int32_t Evaluate(std::wstring_view text, const Unit* context, UnitResolver& units, int maxDepth, Quantity& out);

}  // namespace partfam::units
