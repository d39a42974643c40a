// Recursive descent over the expression text. Every failure is a status kept in the parser;
// nothing here throws except std::bad_alloc, which the evaluator's members catch.
#include "expression.h"

#include <partfam/unit_evaluator.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace partfam::units {
namespace {

using Status = int32_t;
constexpr Status kOk = 0;
constexpr double kPi = 3.14159265358979323846;
constexpr double kE = 2.71828182845904523536;
// Exponent digits beyond this are not read as a unit power (the value would be refused anyway).
constexpr size_t kMaxPowerDigits = 4;

// The no-break space counts as white space, and IsNameStart leaves it out to match; otherwise it
// would become part of a unit name in "5 mm" typed with one.
bool IsSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f' || c == L'\v' || c == 0x00A0;
}

// ASCII digits only, which lets ParseNumber narrow them to char without loss.
bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// Unit symbols such as µm and ° are letters here; operators and separators are all ASCII.
bool IsNameStart(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' ||
           (static_cast<uint32_t>(c) >= 0x80 && c != 0x00A0);
}

// Digits may continue a name, so "mm2" and "atan2" are each read as one name; ResolveName later
// splits a power off a unit.
bool IsNameChar(wchar_t c)
{
    return IsNameStart(c) || IsDigit(c);
}

enum class Function {
    Sin,
    Cos,
    Tan,
    Asin,
    Acos,
    Atan,
    Atan2,
    Sqrt,
    Cbrt,
    Abs,
    Sign,
    Exp,
    Ln,
    Log10,
    Floor,
    Ceil,
    Round,
    Trunc,
    Min,
    Max,
    Pow,
    Mod,
    Hypot,
};

struct FunctionName {
    const wchar_t* name;
    Function function;
};

// Names must be in lower case here, because SameNameNoCase folds only the text's side. Both "ln"
// and "log" are the natural logarithm; base 10 is "log10".
constexpr FunctionName kFunctions[] = {
    {L"sin", Function::Sin},     {L"cos", Function::Cos},     {L"tan", Function::Tan},     {L"asin", Function::Asin},
    {L"acos", Function::Acos},   {L"atan", Function::Atan},   {L"sqrt", Function::Sqrt},   {L"abs", Function::Abs},
    {L"exp", Function::Exp},     {L"ln", Function::Ln},       {L"log10", Function::Log10}, {L"floor", Function::Floor},
    {L"ceil", Function::Ceil},   {L"round", Function::Round}, {L"min", Function::Min},     {L"max", Function::Max},
    {L"pow", Function::Pow},     {L"log", Function::Ln},      {L"atan2", Function::Atan2}, {L"hypot", Function::Hypot},
    {L"trunc", Function::Trunc}, {L"cbrt", Function::Cbrt},   {L"sign", Function::Sign},   {L"mod", Function::Mod},
};

// Relative, not absolute: near 1000 a difference of 1e-9 still counts as equal, while next to 0
// only 0 itself does.
constexpr double kEqualTolerance = 1e-12;

// Equal within a relative tolerance, so that lengths computed two ways compare equal.
bool NearlyEqual(double a, double b)
{
    return a == b || std::fabs(a - b) <= kEqualTolerance * std::fmax(std::fabs(a), std::fabs(b));
}

// Truth values are bare numbers, 1 or 0, so a comparison can be used in further arithmetic.
Quantity Truth(bool value)
{
    return Quantity{value ? 1.0 : 0.0, {}, true};
}

// Both names must end together, so "sin" does not match "sinh". Only A to Z are folded.
bool SameNameNoCase(std::wstring_view a, const wchar_t* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != 0; ++i) {
        wchar_t c = a[i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != b[i]) return false;
    }
    return i == a.size() && b[i] == 0;
}

bool FindFunction(std::wstring_view name, Function& out)
{
    for (const FunctionName& f : kFunctions) {
        if (SameNameNoCase(name, f.name)) {
            out = f.function;
            return true;
        }
    }
    return false;
}

// One method per precedence level, from ParseConditional down to ParsePrimary, each reading its
// operands through the next tighter level. They share the position m_pos and return false once the
// parse must stop, with the reason in m_status. A parser serves one run, since nothing resets its
// state.
class Parser {
public:
    Parser(std::wstring_view text, const Unit* context, UnitResolver& units, int maxDepth)
        : m_text(text), m_context(context), m_units(units), m_maxDepth(maxDepth)
    {
    }

    Status Run(Quantity& out)
    {
        SkipSpace();
        // Blank text has a status of its own, apart from a syntax error.
        if (AtEnd()) return CUnitEvaluator::kEmpty;
        if (!ParseConditional(out)) return m_status;
        SkipSpace();
        // Anything left over is an error: in "2 3" the parse ends after the 2. By then out has
        // been written, so a caller must go by the status.
        if (!AtEnd()) return CUnitEvaluator::kSyntaxError;
        return kOk;
    }

private:
    class DepthGuard {
    public:
        // Counts even when the limit is passed, and the destructor always takes the count back;
        // the user has to test Ok before going deeper.
        explicit DepthGuard(Parser& parser) : m_parser(parser) { ++m_parser.m_depth; }
        ~DepthGuard() { --m_parser.m_depth; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;
        bool Ok() const { return m_parser.m_depth <= m_parser.m_maxDepth; }

    private:
        Parser& m_parser;
    };

    bool AtEnd() const { return m_pos >= m_text.size(); }
    // Gives 0 past the end, which is no operator, digit or name character, so looking ahead needs
    // no bounds check.
    wchar_t PeekAt(size_t offset) const { return m_pos + offset < m_text.size() ? m_text[m_pos + offset] : 0; }
    wchar_t Peek() const { return PeekAt(0); }

    void SkipSpace()
    {
        while (!AtEnd() && IsSpace(m_text[m_pos])) ++m_pos;
    }

    size_t NameEnd(size_t pos) const
    {
        while (pos < m_text.size() && IsNameChar(m_text[pos])) ++pos;
        return pos;
    }

    // Whether a `(` follows position pos, white space allowed in between: the name before it
    // is a function, never a unit.
    bool CallFollows(size_t pos) const
    {
        while (pos < m_text.size() && IsSpace(m_text[pos])) ++pos;
        return pos < m_text.size() && m_text[pos] == L'(';
    }

    // In a branch that is not taken (of ?:, && or ||) only the text must be well formed: a value
    // error there, such as the division by zero that the condition guards against, is ignored.
    bool Fail(Status status)
    {
        // True tells the caller to carry on with whatever value it has, so code after a Fail must
        // cope with infinities and unchanged outputs. Syntax errors, unknown functions and excess
        // depth stop the parse even in a skipped branch.
        if (m_skipping > 0 && (status == CUnitEvaluator::kIncompatibleUnits || status == CUnitEvaluator::kNotFinite))
            return true;
        // The first failure is the one reported.
        if (m_status == kOk) m_status = status;
        return false;
    }

    class SkipGuard {
    public:
        // A counter rather than a flag: a taken branch nested in a skipped one adds nothing and
        // stays skipped.
        SkipGuard(Parser& parser, bool skip) : m_parser(parser), m_skip(skip) { m_parser.m_skipping += skip ? 1 : 0; }
        ~SkipGuard() { m_parser.m_skipping -= m_skip ? 1 : 0; }
        SkipGuard(const SkipGuard&) = delete;
        SkipGuard& operator=(const SkipGuard&) = delete;

    private:
        Parser& m_parser;
        bool m_skip;
    };

    // Tests the dimensions, not the bare mark, so the ratio of two lengths passes as a condition.
    bool Plain(const Quantity& q) { return IsDimensionless(q.dims) || Fail(CUnitEvaluator::kIncompatibleUnits); }

    // Whether the next characters are op (and, for a one-character op, not the start of a longer
    // one: `<` is no `<=`, `&` alone is no operator here).
    bool Next(const wchar_t* op) const
    {
        size_t i = 0;
        for (; op[i] != 0; ++i)
            if (PeekAt(i) != op[i]) return false;
        return true;
    }

    // Lowest precedence, right-associative: a ? b : c ? d : e is a ? b : (c ? d : e). Both
    // branches are read; only the chosen one gives the value and its kind.
    bool ParseConditional(Quantity& out)
    {
        if (!ParseOr(out)) return false;
        SkipSpace();
        if (Peek() != L'?') return true;
        ++m_pos;
        // A branch may be another conditional without passing through ParseUnary.
        DepthGuard guard(*this);
        if (!guard.Ok()) return Fail(CUnitEvaluator::kTooDeep);
        if (!Plain(out)) return false;
        const bool condition = out.value != 0.0;
        Quantity yes;
        Quantity no;
        {
            // In 0 ? 1/0 : 5 the first branch is read under this guard, its division by zero is
            // ignored and the result is 5. The scope ends the skipping before the other branch is
            // read.
            SkipGuard skip(*this, !condition);
            if (!ParseConditional(yes)) return false;
        }
        SkipSpace();
        if (Peek() != L':') return Fail(CUnitEvaluator::kSyntaxError);
        ++m_pos;
        {
            SkipGuard skip(*this, condition);
            if (!ParseConditional(no)) return false;
        }
        // The whole quantity is taken over and the branches are never aligned, so they may be of
        // different kinds: 1 ? 2mm : 3deg is 2 mm.
        out = condition ? yes : no;
        return true;
    }

    bool ParseOr(Quantity& out)
    {
        if (!ParseAnd(out)) return false;
        for (;;) {
            SkipSpace();
            if (!Next(L"||")) return true;
            m_pos += 2;
            if (!Plain(out)) return false;
            const bool left = out.value != 0.0;
            Quantity rhs;
            // Lives until the end of this round of the loop and so covers the Plain check as well:
            // 1 || 1/0 is 1. Without an operator the left operand passes through with its unit
            // untouched.
            SkipGuard skip(*this, left);
            if (!ParseAnd(rhs) || !Plain(rhs)) return false;
            out = Truth(left || rhs.value != 0.0);
        }
    }

    bool ParseAnd(Quantity& out)
    {
        if (!ParseEquality(out)) return false;
        for (;;) {
            SkipSpace();
            if (!Next(L"&&")) return true;
            m_pos += 2;
            if (!Plain(out)) return false;
            const bool left = out.value != 0.0;
            Quantity rhs;
            // The mirror of ParseOr: a false left side settles the result, so 0 && 1/0 is 0.
            SkipGuard skip(*this, !left);
            if (!ParseEquality(rhs) || !Plain(rhs)) return false;
            out = Truth(left && rhs.value != 0.0);
        }
    }

    bool ParseEquality(Quantity& out)
    {
        if (!ParseRelation(out)) return false;
        for (;;) {
            SkipSpace();
            const bool equal = Next(L"==");
            if (!equal && !Next(L"!=")) return true;
            m_pos += 2;
            Quantity rhs;
            if (!ParseRelation(rhs) || !Align(out, rhs)) return false;
            // Comparing with the operator flag serves both operators: for 1 != 2 the flag is
            // false, NearlyEqual is false, and the two agree, which gives 1.
            out = Truth(NearlyEqual(out.value, rhs.value) == equal);
        }
    }

    bool ParseRelation(Quantity& out)
    {
        if (!ParseSum(out)) return false;
        for (;;) {
            SkipSpace();
            const wchar_t op = Peek();
            if (op != L'<' && op != L'>') return true;
            const bool orEqual = PeekAt(1) == L'=';
            m_pos += orEqual ? 2 : 1;
            Quantity rhs;
            if (!ParseSum(rhs) || !Align(out, rhs)) return false;
            // Ordered as == compares: 1in <= 25.4mm holds though the two differ in the last digit.
            const bool equal = NearlyEqual(out.value, rhs.value);
            // Here "less" means strictly ordered in the direction of the operator. Chains run from
            // the left over truth values: 3 > 2 > 1 becomes 1 > 1, which is 0.
            const bool less = op == L'<' ? out.value < rhs.value : out.value > rhs.value;
            out = Truth(orEqual ? less || equal : less && !equal);
        }
    }

    // The remainder of a / b with the sign of a; a and b of one kind.
    bool Remainder(Quantity& a, Quantity& b)
    {
        if (!Align(a, b)) return false;
        // Stops a taken branch; in a skipped one fmod yields not-a-number, which Check then lets
        // through.
        if (b.value == 0.0 && !Fail(CUnitEvaluator::kNotFinite)) return false;
        a.value = std::fmod(a.value, b.value);
        a.bare = a.bare && b.bare;
        return Check(a);
    }

    bool Check(const Quantity& q) { return std::isfinite(q.value) || Fail(CUnitEvaluator::kNotFinite); }

    // Adds factor times the other exponents: 1 multiplies units, -1 divides them, and Raise passes
    // a power. The limit is tested before narrowing to 16 bits.
    bool Combine(Dimensions& dims, const Dimensions& other, int factor)
    {
        for (int i = 0; i < kDimensionSlots; ++i) {
            int sum = dims[i] + factor * other[i];
            if (std::abs(sum) > kMaxExponent) return Fail(CUnitEvaluator::kIncompatibleUnits);
            dims[i] = static_cast<int16_t>(sum);
        }
        return true;
    }

    // The unit a bare number stands for next to a value of kind dims: the requested unit when
    // it is of that kind, else the kind's base unit.
    double ScaleFor(const Dimensions& dims) const
    {
        if (m_context != nullptr && m_context->dims == dims) return m_context->scale;
        return m_units.BaseScale(dims);
    }

    // Turns a bare number into a measured one. With inches requested, 1in + 2 takes the 2 as 2 in
    // and gives 3 in.
    bool GiveUnit(Quantity& bare, const Dimensions& dims)
    {
        bare.value *= ScaleFor(dims);
        bare.dims = dims;
        bare.bare = false;
        return Check(bare);
    }

    // Brings two operands of +, -, min or max to one kind.
    bool Align(Quantity& a, Quantity& b)
    {
        // Two bare numbers stay bare and can still take a unit later. A ratio such as 5mm/1mm has
        // no dimensions but is not bare, so adding 2mm to it is refused.
        if (a.bare && b.bare) return true;
        if (a.bare) return GiveUnit(a, b.dims);
        if (b.bare) return GiveUnit(b, a.dims);
        return a.dims == b.dims || Fail(CUnitEvaluator::kIncompatibleUnits);
    }

    bool ParseSum(Quantity& out)
    {
        if (!ParseProduct(out)) return false;
        for (;;) {
            SkipSpace();
            wchar_t op = Peek();
            if (op != L'+' && op != L'-') return true;
            ++m_pos;
            Quantity rhs;
            if (!ParseProduct(rhs) || !Align(out, rhs)) return false;
            // The bare mark needs no update: after Align both operands are bare or neither is.
            out.value = op == L'+' ? out.value + rhs.value : out.value - rhs.value;
            if (!Check(out)) return false;
        }
    }

    bool ParseProduct(Quantity& out)
    {
        if (!ParseUnary(out)) return false;
        for (;;) {
            SkipSpace();
            wchar_t op = Peek();
            if (op != L'*' && op != L'/' && op != L'%') return true;
            ++m_pos;
            Quantity rhs;
            if (!ParseUnary(rhs)) return false;
            if (op == L'%') {
                if (!Remainder(out, rhs)) return false;
                // Remainder has already set the value, the kind and the bare mark.
                continue;
            }
            if (op == L'/' && rhs.value == 0.0 && !Fail(CUnitEvaluator::kNotFinite)) return false;
            // Factors are not aligned as in a sum: a bare number only scales, so 2*3mm is 6 mm and
            // 6mm/2 is 3 mm.
            if (!Combine(out.dims, rhs.dims, op == L'*' ? 1 : -1)) return false;
            out.value = op == L'*' ? out.value * rhs.value : out.value / rhs.value;
            // mm/mm cancels to no dimensions but stays non-bare, which Align and ToRadians treat
            // differently from a plain number.
            out.bare = out.bare && rhs.bare;
            if (!Check(out)) return false;
        }
    }

    // Every way of nesting (parentheses, arguments, signs, exponents) passes through here, so
    // the depth counted here bounds the stack.
    bool ParseUnary(Quantity& out)
    {
        DepthGuard guard(*this);
        if (!guard.Ok()) return Fail(CUnitEvaluator::kTooDeep);
        SkipSpace();
        wchar_t sign = Peek();
        if (sign == L'-' || sign == L'+') {
            ++m_pos;
            if (!ParseUnary(out)) return false;
            if (sign == L'-') out.value = -out.value;
            return true;
        }
        // Logical not, for dimensionless values only: !0 is 1 and !!5 is 1. The test for '=' keeps
        // a stray "!=" from being read as a negation.
        if (sign == L'!' && PeekAt(1) != L'=') {
            ++m_pos;
            if (!ParseUnary(out) || !Plain(out)) return false;
            out = Truth(out.value == 0.0);
            return true;
        }
        return ParsePower(out);
    }

    // Right-associative, and binds tighter than a leading sign: -2^2 is -4, 2^-1 is 0.5.
    bool ParsePower(Quantity& out)
    {
        if (!ParsePostfix(out)) return false;
        SkipSpace();
        if (Peek() != L'^') return true;
        ++m_pos;
        Quantity exponent;
        // Reading the exponent through ParseUnary allows a sign and makes the operator
        // right-associative: 2^3^2 is 2^9 = 512.
        if (!ParseUnary(exponent)) return false;
        return Power(out, exponent);
    }

    bool Power(Quantity& base, const Quantity& exponent)
    {
        if (!IsDimensionless(exponent.dims)) return Fail(CUnitEvaluator::kIncompatibleUnits);
        const double e = exponent.value;
        // A power of a unit must again be a unit: (4 mm2)^0.5 is 2 mm, (2 mm)^0.5 is refused.
        for (int i = 0; i < kDimensionSlots; ++i) {
            // For (4 mm2)^0.5 the exponent 2 * 0.5 is 1, a whole number. The small tolerance
            // admits 1/3, which a double cannot hold exactly. A dimensionless base gives 0 and
            // passes with any finite exponent.
            const double d = base.dims[i] * e;
            const double whole = std::round(d);
            if (std::fabs(d - whole) > 1e-9 || std::fabs(whole) > kMaxExponent)
                return Fail(CUnitEvaluator::kIncompatibleUnits);
        }
        // Runs only after every slot has passed, so a refused power leaves the base as it was.
        for (int i = 0; i < kDimensionSlots; ++i) base.dims[i] = static_cast<int16_t>(std::round(base.dims[i] * e));
        // A negative base with a fractional exponent gives not-a-number, which Check reports as
        // kNotFinite.
        base.value = std::pow(base.value, e);
        return Check(base);
    }

    bool ParsePostfix(Quantity& out)
    {
        // Set by ParsePrimary for numbers, parentheses, calls and constants. It stays false after
        // a unit name, so "mm mm" is not read as a product.
        bool takesUnit = false;
        if (!ParsePrimary(out, takesUnit)) return false;
        if (!takesUnit) return true;
        const size_t afterPrimary = m_pos;
        SkipSpace();
        // A name before a parenthesis is a function, so "2 sin(1)" takes no unit here and ends as
        // a syntax error in Run.
        if (!IsNameStart(Peek()) || CallFollows(NameEnd(m_pos))) {
            m_pos = afterPrimary;
            return true;
        }
        Unit unit;
        // The unit binds tighter than a power: in 2 mm^2 ParseUnit takes the ^2 too and the result
        // is 2 mm2, whereas (2 mm)^2 is 4 mm2.
        if (!ParseUnit(unit)) return false;
        out.value *= unit.scale;
        out.bare = false;
        return Combine(out.dims, unit.dims, 1) && Check(out);
    }

    bool ParsePrimary(Quantity& out, bool& takesUnit)
    {
        SkipSpace();
        const wchar_t c = Peek();
        if (c == L'(') {
            ++m_pos;
            if (!ParseConditional(out)) return false;
            SkipSpace();
            if (Peek() != L')') return Fail(CUnitEvaluator::kSyntaxError);
            ++m_pos;
            takesUnit = true;
            return true;
        }
        // A leading point needs a digit after it: ".5" is a number, "." alone is an error.
        if (IsDigit(c) || (c == L'.' && IsDigit(PeekAt(1)))) {
            takesUnit = true;
            return ParseNumber(out);
        }
        if (!IsNameStart(c)) return Fail(CUnitEvaluator::kSyntaxError);

        const size_t start = m_pos;
        const size_t end = NameEnd(start);
        const std::wstring_view name = m_text.substr(start, end - start);
        // Tested before constants and units, so any name in front of a parenthesis is looked up as
        // a function.
        if (CallFollows(end)) {
            m_pos = end;
            takesUnit = true;
            return ParseCall(name, out);
        }
        if (name == L"PI" || name == L"E") {
            m_pos = end;
            out = Quantity{name == L"PI" ? kPi : kE, {}, true};
            takesUnit = true;
            return true;
        }
        Unit unit;
        if (!ParseUnit(unit)) return false;
        // A unit name on its own stands for one of that unit: "mm" is 1 mm.
        out = Quantity{unit.scale, unit.dims, false};
        return true;
    }

    // C conventions only: digits, an optional '.', an optional exponent. No sign (that is the
    // unary operator), no grouping, no hexadecimal, infinity or not-a-number forms.
    bool ParseNumber(Quantity& out)
    {
        const size_t start = m_pos;
        while (IsDigit(Peek())) ++m_pos;
        if (Peek() == L'.') {
            ++m_pos;
            while (IsDigit(Peek())) ++m_pos;
        }
        // The exponent is taken only if a digit follows. In "2em" the number is 2 and "em" is left
        // to be read as a unit name.
        if (Peek() == L'e' || Peek() == L'E') {
            size_t digits = 1;
            if (PeekAt(1) == L'+' || PeekAt(1) == L'-') digits = 2;
            if (IsDigit(PeekAt(digits))) {
                m_pos += digits;
                while (IsDigit(Peek())) ++m_pos;
            }
        }
        std::string ascii;
        ascii.reserve(m_pos - start);
        for (size_t i = start; i < m_pos; ++i) ascii.push_back(static_cast<char>(m_text[i]));
        double value = 0.0;
        // from_chars takes no notice of the locale, so the decimal separator is always a point.
        const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
        // A number beyond the range of double, such as 1e999, is a value error and not a syntax
        // error, so a skipped branch may hold one; out is then left unchanged.
        if (result.ec == std::errc::result_out_of_range) return Fail(CUnitEvaluator::kNotFinite);
        if (result.ec != std::errc() || result.ptr != ascii.data() + ascii.size())
            return Fail(CUnitEvaluator::kSyntaxError);
        out = Quantity{value, {}, true};
        return Check(out);
    }

    // A unit name with an optional integer power: mm, mm2, mm^2, s^-1.
    bool ParseUnit(Unit& out)
    {
        const size_t start = m_pos;
        m_pos = NameEnd(start);
        if (!ResolveName(m_text.substr(start, m_pos - start), out)) return false;
        // The ^ must follow the name directly. In "2 mm ^2" it is left to ParsePower, which
        // squares the whole value to 4 mm2.
        if (Peek() != L'^') return true;
        size_t digitsAt = 1;
        bool negative = false;
        if (PeekAt(1) == L'-') {
            negative = true;
            digitsAt = 2;
        }
        size_t count = 0;
        while (IsDigit(PeekAt(digitsAt + count))) ++count;
        // 2.5 or e-notation after ^ is an ordinary exponent of the whole value.
        const wchar_t after = PeekAt(digitsAt + count);
        if (count == 0 || count > kMaxPowerDigits || after == L'.' || IsNameChar(after)) return true;
        int power = 0;
        // At most four digits get here, so the power stays below 10000 and cannot overflow.
        for (size_t i = 0; i < count; ++i) power = power * 10 + (PeekAt(digitsAt + i) - L'0');
        m_pos += digitsAt + count;
        return Raise(out, negative ? -power : power);
    }

    bool Raise(Unit& unit, int power)
    {
        Dimensions dims{};
        // Starting from zero exponents, the factor alone yields the product: s with power -1
        // becomes exponent -1.
        if (!Combine(dims, unit.dims, power)) return false;
        unit.dims = dims;
        unit.scale = std::pow(unit.scale, power);
        // A scale that underflows to 0 is refused like an infinite one, since Apply divides by
        // scales.
        return (std::isfinite(unit.scale) && unit.scale > 0.0) || Fail(CUnitEvaluator::kNotFinite);
    }

    // A trailing number is a power (mm2, deg2) when what stands before it is a unit, so that an
    // angle squared stays an angle squared.
    bool ResolveName(std::wstring_view name, Unit& out)
    {
        // The constants are no units, so "2 PI" is an error and has to be written 2*PI.
        if (name == L"PI" || name == L"E") return Fail(CUnitEvaluator::kSyntaxError);
        size_t stem = name.size();
        while (stem > 0 && IsDigit(name[stem - 1])) --stem;
        if (stem > 0 && stem < name.size() && name.size() - stem <= kMaxPowerDigits) {
            // For "mm2" the stem "mm" resolves and is raised to 2. If the stem is no unit its
            // status is dropped, and the full name is tried below, so units whose names end in a
            // digit are still found.
            if (m_units.Resolve(name.substr(0, stem), out) == kOk) {
                int power = 0;
                for (size_t i = stem; i < name.size(); ++i) power = power * 10 + (name[i] - L'0');
                return Raise(out, power);
            }
        }
        const Status status = m_units.Resolve(name, out);
        return status == kOk || Fail(status);
    }

    bool ParseCall(std::wstring_view name, Quantity& out)
    {
        Function function;
        if (!FindFunction(name, function)) return Fail(CUnitEvaluator::kUnknownFunction);
        SkipSpace();
        ++m_pos;  // the '(' that CallFollows saw
        // min and max take one or more arguments and are folded into args[0] as they are read; the
        // other functions keep up to two.
        const bool extreme = function == Function::Min || function == Function::Max;
        Quantity args[2];
        int count = 0;
        SkipSpace();
        if (Peek() != L')') {
            for (;;) {
                Quantity arg;
                if (!ParseConditional(arg)) return false;
                if (extreme && count > 0) {
                    // Aligned before comparing, so a bare argument is weighed in the unit of the
                    // others. Either side may be the one that gets the unit.
                    if (!Align(args[0], arg)) return false;
                    const bool better =
                        function == Function::Max ? arg.value > args[0].value : arg.value < args[0].value;
                    if (better) args[0].value = arg.value;
                    args[0].bare = args[0].bare && arg.bare;
                } else if (count < 2) {
                    args[count] = arg;
                }
                // The count stops at 3, which is enough to tell that there are too many arguments;
                // they are still read, but not stored.
                if (count < 3) ++count;
                SkipSpace();
                if (Peek() != L',') break;
                ++m_pos;
            }
        }
        if (Peek() != L')') return Fail(CUnitEvaluator::kSyntaxError);
        ++m_pos;
        const bool pair = function == Function::Pow || function == Function::Atan2 || function == Function::Hypot ||
                          function == Function::Mod;
        const int wanted = pair ? 2 : 1;
        if (extreme ? count < 1 : count != wanted) return Fail(CUnitEvaluator::kSyntaxError);
        out = args[0];
        return Apply(function, out, args[1]);
    }

    bool ToRadians(const Quantity& q, double& radians)
    {
        // Angles are held in radians. A non-bare dimensionless value, such as arc length over
        // radius, is taken as radians too.
        if (m_units.IsAngle(q.dims) || (!q.bare && IsDimensionless(q.dims))) {
            radians = q.value;
            return true;
        }
        if (!q.bare) return Fail(CUnitEvaluator::kIncompatibleUnits);
        // A bare number follows the requested unit if that is an angle: sin(30) is 0.5 with
        // degrees requested, while without an angle unit the 30 is in radians.
        const bool angleContext = m_context != nullptr && m_units.IsAngle(m_context->dims);
        radians = angleContext ? q.value * m_context->scale : q.value;
        return true;
    }

    // q is both the first argument and the result; second matters only to the functions of two
    // arguments. Cases that return directly rely on Power or Remainder for the final check.
    bool Apply(Function function, Quantity& q, Quantity& second)
    {
        switch (function) {
            case Function::Sin:
            case Function::Cos:
            case Function::Tan: {
                // Starts at 0 because in a skipped branch ToRadians can succeed without setting
                // it.
                double r = 0.0;
                if (!ToRadians(q, r)) return false;
                const double v = function == Function::Sin   ? std::sin(r)
                                 : function == Function::Cos ? std::cos(r)
                                                             : std::tan(r);
                q = Quantity{v, {}, true};
                break;
            }
            case Function::Asin:
            case Function::Acos:
            case Function::Atan: {
                if (!IsDimensionless(q.dims)) return Fail(CUnitEvaluator::kIncompatibleUnits);
                const double v = function == Function::Asin   ? std::asin(q.value)
                                 : function == Function::Acos ? std::acos(q.value)
                                                              : std::atan(q.value);
                // The result is in radians and marked as an angle, not bare, so asin(0.5) converts
                // to 30 where degrees are wanted.
                q = Quantity{v, m_units.AngleDims(), false};
                break;
            }
            case Function::Atan2:
                // The angle of the point (x, y): atan2(3mm, 4mm), atan2(0.6, 0.8).
                if (!Align(q, second)) return false;
                q = Quantity{std::atan2(q.value, second.value), m_units.AngleDims(), false};
                break;
            case Function::Hypot:
                if (!Align(q, second)) return false;
                // After alignment both sides share a scale, so hypot(3mm, 4mm) is 5 mm.
                q.value = std::hypot(q.value, second.value);
                q.bare = q.bare && second.bare;
                break;
            case Function::Sqrt:
                // Halves the exponents as well, so sqrt(4mm2) is 2 mm and sqrt(2mm) is refused.
                return Power(q, Quantity{0.5, {}, true});
            case Function::Cbrt: {
                // The kind as a power of 1/3; the value by cbrt, which keeps the sign.
                const double value = q.value;
                // pow gives not-a-number for a negative base with exponent 1/3, so Power sees the
                // magnitude and serves mainly to divide the exponents: cbrt(-8mm3) is -2 mm.
                q.value = std::fabs(value);
                if (!Power(q, Quantity{1.0 / 3.0, {}, true})) return false;
                q.value = std::cbrt(value);
                break;
            }
            case Function::Abs:
                q.value = std::fabs(q.value);
                break;
            case Function::Sign:
                // The unit is dropped: sign(-5mm) is a bare -1.
                q = Quantity{q.value > 0.0 ? 1.0 : q.value < 0.0 ? -1.0 : 0.0, {}, true};
                break;
            case Function::Mod:
                return Remainder(q, second);
            case Function::Exp:
            case Function::Ln:
            case Function::Log10: {
                if (!IsDimensionless(q.dims)) return Fail(CUnitEvaluator::kIncompatibleUnits);
                const double v = function == Function::Exp  ? std::exp(q.value)
                                 : function == Function::Ln ? std::log(q.value)
                                                            : std::log10(q.value);
                q = Quantity{v, {}, true};
                break;
            }
            case Function::Floor:
            case Function::Ceil:
            case Function::Round:
            case Function::Trunc: {
                // Rounded in the unit the value will be shown in: floor(2.5mm) in mm is 2 mm.
                const double scale = q.bare ? 1.0 : ScaleFor(q.dims);
                const double v = q.value / scale;
                const double r = function == Function::Floor   ? std::floor(v)
                                 : function == Function::Ceil  ? std::ceil(v)
                                 : function == Function::Trunc ? std::trunc(v)
                                                               : std::round(v);
                q.value = r * scale;
                break;
            }
            // ParseCall has already left the extreme value in q.
            case Function::Min:
            case Function::Max:
                break;
            case Function::Pow:
                return Power(q, second);
        }
        return Check(q);
    }

    // A view, so the caller's text must outlive the parser.
    std::wstring_view m_text;
    size_t m_pos = 0;
    // Null when no unit is requested; bare numbers then fall back to base units.
    const Unit* m_context;
    UnitResolver& m_units;
    int m_maxDepth;
    int m_depth = 0;
    // Above zero while a branch that is not taken is being read; only Fail looks at it.
    int m_skipping = 0;
    Status m_status = kOk;
};

}  // namespace

// The result is not converted to the context unit: out.value keeps the internal scale, and
// dividing by a unit's scale is left to the caller. out counts only when the status is kOk.
int32_t Evaluate(std::wstring_view text, const Unit* context, UnitResolver& units, int maxDepth, Quantity& out)
{
    Parser parser(text, context, units, maxDepth);
    return parser.Run(out);
}

}  // namespace partfam::units
