// CStringUtil, DataTypes and CRangeParser.
#include <partfam/util.h>

#include <gtest/gtest.h>

#include "test_locale.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace partfam {
// gtest finds this overload by argument-dependent lookup, so it has to sit in the same namespace
// as CString. With it, a failed comparison shows the text as quoted UTF-8; without it gtest falls
// back on its generic printing.
void PrintTo(const CString& s, std::ostream* os)
{
    *os << '"' << ToUtf8(s.str()) << '"';
}
}  // namespace partfam

namespace {

using partfam::CRangeParser;
using partfam::CString;
using partfam::CStringUtil;
using partfam::DataTypes;
using partfam::ToUtf8;

// The tests below rely on this locale writing the decimal separator as a comma.
constexpr const char* kGerman = partfam_test::kGermanLocale;
using partfam_test::ScopedProcessLocale;

// GTEST_SKIP returns from the enclosing function, so use this directly in a test body and not in a
// helper, where only the helper would end. Checks placed before it still run and count when the
// locale is absent.
#define REQUIRE_LOCALE(name) \
    if (!partfam_test::LocaleInstalled(name)) GTEST_SKIP() << "locale " << (name) << " is not installed; run scripts/deps"

// The user's locale as the environment names it: what GetDecimalSeparator reads.
struct ScopedUserLocale : partfam_test::ScopedEnvironment {
    // LC_ALL outranks LANG and the single LC_ variables, so whatever else the environment sets
    // cannot change the outcome.
    explicit ScopedUserLocale(const char* name) : ScopedEnvironment("LC_ALL", name) {}
};

// Turns the results into plain wide strings so that they compare directly with the expected lists
// in the tables.
std::vector<std::wstring> Wide(const std::vector<CString>& items)
{
    std::vector<std::wstring> out;
    for (const CString& s : items) out.push_back(s.str());
    return out;
}

// --- CStringUtil ---------------------------------------------------------------------------------

TEST(util_StringUtil, Split)
{
    // Each empty piece, including one after a trailing separator, is replaced by the filler:
    // "a&&b&" cuts into a, empty, b, empty and gives a, -, b, -. Empty text gives no items at all,
    // whereas a lone "&" gives two. An empty separator also gives none, not the whole text.
    struct Case {
        const wchar_t* text;
        const wchar_t* separator;
        const wchar_t* empty;
        std::vector<std::wstring> expected;
    } cases[] = {
        {L"a&&b&", L"&", L"-", {L"a", L"-", L"b", L"-"}},
        {L"&", L"&", L"x", {L"x", L"x"}},
        {L"", L"&", L"x", {}},
        {L"abc", L"", L"x", {}},
        {L"abc", L"&", L"x", {L"abc"}},
        {L"a::b::", L"::", L"", {L"a", L"b", L""}},
        {L"a:::b", L"::", L"-", {L"a", L":b"}},  // the search resumes after the whole separator
        {L"aXbxc", L"x", L"-", {L"aXb", L"c"}},  // case-sensitive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        std::vector<CString> out;
        CStringUtil::Split(c.text, c.separator, &out, c.empty);
        EXPECT_EQ(Wide(out), c.expected);
    }
}

TEST(util_StringUtil, SplitAppendsAndToleratesNullOutput)
{
    // Split adds to what the vector already holds, so a caller who reuses one must clear it first.
    std::vector<CString> out{L"kept"};
    CStringUtil::Split(L"a,b", L",", &out, L"");
    EXPECT_EQ(Wide(out), (std::vector<std::wstring>{L"kept", L"a", L"b"}));
    // There is nothing to compare here: the test passes if the call returns without touching the
    // null output.
    CStringUtil::Split(L"a,b", L",", nullptr, L"");
}

TEST(util_StringUtil, ExtractByBracket)
{
    // The delimiters act as a set of characters, but the bracket is matched as one whole string,
    // so "W<mm" holds no "<<" and is dropped. A piece counts only if it has the bracket and some
    // text before it: in the second row (z) and C lack "[", and " [q]" has no name, which leaves A
    // and B. The result is false for an empty argument, yet true when the input was usable and
    // nothing matched.
    struct Case {
        const wchar_t* text;
        const wchar_t* delimiters;
        const wchar_t* bracket;
        bool result;
        std::vector<std::wstring> expected;
    } cases[] = {
        {L"Length (mm), Width (mm),Depth", L",", L"(", true, {L"Length", L"Width"}},
        {L",,A [x];; B[y]; (z);C; [q]", L",;", L"[", true, {L"A", L"B"}},
        {L"Len<<mm>>|W<mm", L"|", L"<<", true, {L"Len"}},
        {L"a(b(c", L",", L"(", true, {L"a"}},  // up to the first bracket only
        {L"none here", L",", L"(", true, {}},
        {L"", L",", L"(", false, {}},
        {L"a(", L"", L"(", false, {}},
        {L"a(", L",", L"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        std::vector<CString> out;
        EXPECT_EQ(CStringUtil::ExtractByBracket(c.text, c.delimiters, c.bracket, &out), c.result);
        EXPECT_EQ(Wide(out), c.expected);
    }
    EXPECT_FALSE(CStringUtil::ExtractByBracket(L"a(", L",", L"(", nullptr));
}

TEST(util_StringUtil, TranslateStringSymbol)
{
    // The text is cut at each '&', the pieces are trimmed, a surrounding pair of quotes is taken
    // off each, and the rest is joined. Thus ' "a b" & c ' becomes a b plus c, "a bc". A piece
    // with a quote at one end only keeps it, which is why "x&y" in quotes comes out with both
    // quotes still there. Quotes further inside are left as written.
    struct Case {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"\"ab\"&\"c\"", L"abc"},
        {L"", L""},
        {L"plain", L"plain"},
        {L" \"a b\" & c ", L"a bc"},
        {L"a&&b", L"ab"},
        {L"\"", L""},
        {L"\"\"", L""},
        {L"\"a", L"\"a"},
        {L"\"say \"\"hi\"\"\"", L"say \"\"hi\"\""},
        {L"\"x&y\"", L"\"xy\""},  // '&' splits even inside quotes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        EXPECT_EQ(CStringUtil::TranslateStringSymbol(c.text), c.expected);
    }
}

// The strict C reading and the permissive reading side by side: they differ on purpose.
TEST(util_StringUtil, IsNumberStrAndIsNumericValue)
{
    // The first reading behaves like wcstod with the demand that nothing is left over: leading
    // blanks, hex and inf pass, a trailing blank fails, and "1e" fails because the e stays unread.
    // Blanks alone fail too, since no number is converted, but empty text passes. The second takes
    // either a comma or a point, once, allows no blanks, and accepts an unfinished exponent such
    // as "1e+"; it refuses "1.e5", where no digit stands between the point and the e.
    struct Case {
        const wchar_t* text;
        bool numberStr;
        bool numericValue;
    } cases[] = {
        {L"", true, true},        {L" 12", true, false},    {L"12 ", false, false},   {L"1,5", false, true},
        {L"1.5", true, true},     {L"-2e5", true, true},    {L"+1", true, true},      {L"1E5", true, true},
        {L"1e-3", true, true},    {L".5", true, true},      {L"1.", true, true},      {L",5", false, true},
        {L"1,5e3", false, true},  {L"1e", false, true},     {L"1e+", false, true},    {L"1.e5", true, false},
        {L"1.5.2", false, false}, {L"1,5.2", false, false}, {L"1e5.5", false, false}, {L"1e5e", false, false},
        {L"e5", false, false},    {L"+-1", false, false},   {L"1-", false, false},    {L"-", false, false},
        {L".", false, false},     {L"1 5", false, false},   {L"   ", false, false},   {L"abc", false, false},
        {L"0x1A", true, false},   {L"inf", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        EXPECT_EQ(CStringUtil::IsNumberStr(c.text), c.numberStr);
        EXPECT_EQ(CStringUtil::IsNumericValue(c.text), c.numericValue);
    }
    // A null pointer is treated like empty text, which also counts as numeric.
    EXPECT_TRUE(CStringUtil::IsNumericValue(nullptr));
}

TEST(util_StringUtil, ToDouble)
{
    // The longest numeric prefix is read and the rest ignored: "  -2.5e2xyz" gives -2.5 * 100 =
    // -250, and "1,5" stops at the comma and gives 1. Text without a number gives 0, so the result
    // alone cannot tell "abc" from "0".
    struct Case {
        const wchar_t* text;
        double expected;
    } cases[] = {
        {L"1.5", 1.5}, {L"  -2.5e2xyz", -250}, {L"1,5", 1}, {L".5", 0.5}, {L"abc", 0}, {L"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        EXPECT_DOUBLE_EQ(CStringUtil::ToDouble(c.text), c.expected);
    }
    EXPECT_EQ(CStringUtil::ToDouble(nullptr), 0);
}

TEST(util_StringUtil, NumbersIgnoreTheProcessLocale)
{
    REQUIRE_LOCALE(kGerman);
    // With a comma locale active, plain wcstod would read "1,5" as 1.5 and stop at the point in
    // "1.5". The expectations are the same as in the tests above, so the functions must not depend
    // on the process locale.
    ScopedProcessLocale german(kGerman);
    EXPECT_TRUE(CStringUtil::IsNumberStr(L"1.5"));
    EXPECT_FALSE(CStringUtil::IsNumberStr(L"1,5"));
    EXPECT_DOUBLE_EQ(CStringUtil::ToDouble(L"1.5"), 1.5);
    EXPECT_DOUBLE_EQ(CStringUtil::ToDouble(L"1,5"), 1);
}

TEST(util_StringUtil, IsIntegerValue)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The rows fit a distance measured from the value truncated towards zero, not from the nearest
    // integer: 3.000001 is 0.000001 away from 3 and passes, 2.999999 is 0.999999 away from 2 and
    // fails, and negative values mirror this. The comparison is strict, so 2.5 with tolerance 0.5
    // fails. 1e300 passes, which a conversion to an integer type could not deliver, and infinity
    // and NaN are refused.
    struct Case {
        double value;
        double tolerance;
        bool expected;
    } cases[] = {
        {3.0, 1e-5, true},           {3.000001, 1e-5, true},   {2.999999, 1e-5, false},
        {-3.000001, 1e-5, true},     {-2.999999, 1e-5, false}, {2.4, 0.5, true},
        {2.5, 0.5, false},           {1e300, 1e-5, true},      {inf, 1e-5, false},
        {std::nan(""), 1e-5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " within " << c.tolerance);
        EXPECT_EQ(CStringUtil::IsIntegerValue(c.value, c.tolerance), c.expected);
    }
}

TEST(util_StringUtil, IsLogicalValue)
{
    // Case and surrounding blanks do not matter, and both the true and the false words count: the
    // question is whether the text is a logical value, not which one.
    for (const wchar_t* yes : {L"TRUE", L"false", L"t", L"F", L" Yes ", L"NO", L"y", L"n", L"1", L"0"}) {
        EXPECT_TRUE(CStringUtil::IsLogicalValue(yes)) << ToUtf8(yes);
    }
    // The whole text has to match a known word, so an extra letter or digit is enough to refuse
    // it, and "0.0" is not taken as 0.
    for (const wchar_t* no : {L"on", L"", L"  ", L"2", L"yess", L"truee", L"10", L"0.0"}) {
        EXPECT_FALSE(CStringUtil::IsLogicalValue(no)) << ToUtf8(no);
    }
    EXPECT_FALSE(CStringUtil::IsLogicalValue(nullptr));
}

TEST(util_StringUtil, TrimDoubleString)
{
    // Trailing zeros go first, then trailing points: "3..00" becomes "3.." and then "3". The zeros
    // go whether or not there is a point, so "100" ends as "1" and "0" as empty text.
    struct Case {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"1.500", L"1.5"}, {L"2.000", L"2"}, {L"100", L"1"}, {L"0", L""},      {L"10.01", L"10.01"},
        {L"3..00", L"3"},   {L".", L""},      {L"", L""},     {L"1.5", L"1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        CString text = c.text;
        // The argument is edited in place, and the result is true even when nothing had to be
        // changed.
        EXPECT_TRUE(CStringUtil::TrimDoubleString(text));
        EXPECT_EQ(text, c.expected);
    }
}

TEST(util_StringUtil, LegalizeForFileName)
{
    // Each forbidden character becomes one underscore, so the first row gets nine of them and
    // keeps its length. Outer blanks are trimmed, which makes " ? " a single underscore.
    struct Case {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"a?b\\c/d<e>f:g*h|i\"j", L"a_b_c_d_e_f_g_h_i_j"},
        {L"  name.txt  ", L"name.txt"},
        {L" ? ", L"_"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        CString text = c.text;
        EXPECT_TRUE(CStringUtil::LegalizeForFileName(text));
        EXPECT_EQ(text, c.expected);
    }
}

TEST(util_StringUtil, NewGuidIsLowerCaseAndFresh)
{
    const CString a = CStringUtil::NewGuid();
    const CString b = CStringUtil::NewGuid();
    // 32 hex digits and 4 hyphens, with no surrounding braces.
    ASSERT_EQ(a.GetLength(), 36) << ToUtf8(a.str());
    for (int i = 0; i < a.GetLength(); ++i) {
        const wchar_t ch = a[i];
        // The groups have 8, 4, 4, 4 and 12 digits, which puts hyphens at 8, 8+5=13, 18 and 23.
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(ch, L'-') << i;
        else
            EXPECT_TRUE((ch >= L'0' && ch <= L'9') || (ch >= L'a' && ch <= L'f')) << ToUtf8(a.str());
    }
    EXPECT_NE(a, b);
}

TEST(util_StringUtil, GetDecimalSeparatorFollowsTheUserLocale)
{
    {
        // The inner block ends this setting before the German one begins, and it stands ahead of
        // the locale check so that the "C" case is tested on machines without German.
        ScopedUserLocale c("C");
        EXPECT_EQ(CStringUtil::GetDecimalSeparator(), L'.');
    }
    REQUIRE_LOCALE(kGerman);
    ScopedUserLocale german(kGerman);
    EXPECT_EQ(CStringUtil::GetDecimalSeparator(), L',');
}

TEST(util_StringUtil, ReplaceDecimalPointOfCell)
{
    // The comma is replaced only when the text as a whole is a number in the permissive sense of
    // IsNumericValue; "abc,d" and "1,5.2" are not, so they stay untouched.
    struct Case {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"1,5", L"1.5"},     {L"1.5", L"1.5"},     {L"-1,5e3", L"-1.5e3"},
        {L"abc,d", L"abc,d"}, {L"1,5.2", L"1,5.2"}, {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        CString text = c.text;
        // The new text is both returned and written back to the argument, so both are compared.
        EXPECT_EQ(CStringUtil::ReplaceDecimalPointOfCell(text), c.expected);
        EXPECT_EQ(text, c.expected);
    }
}

struct ExpressionCase {
    const wchar_t* text;
    const wchar_t* expected;
};

// With toPoint set, separators become points; otherwise they become the separator of the user's
// locale, so such callers set that locale first.
void ExpectExpressions(const std::vector<ExpressionCase>& cases, bool toPoint)
{
    for (const ExpressionCase& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        CString text = c.text;
        EXPECT_EQ(CStringUtil::ReplaceDecimalPointOfColumnExpression(text, toPoint), c.expected);
        EXPECT_EQ(text, c.expected);
    }
}

TEST(util_StringUtil, ReplaceDecimalPointOfColumnExpressionToPoint)
{
    // Text between braces is protected and everything outside is converted, without regard to what
    // a comma means there. In "{a{b}c,d}" the first closing brace ends the protection, so the
    // later comma changes. A stray closing brace has no effect, and an opening brace that is never
    // closed protects the rest: "{x,y" keeps its comma.
    ExpectExpressions(
        {
            {L"{A,B}*1,5", L"{A,B}*1.5"},
            {L"max({A},2)", L"max({A}.2)"},  // argument commas too
            {L"{L.1}+2.5", L"{L.1}+2.5"},
            {L"abc", L"abc"},
            {L"", L""},
            {L"{a{b}c,d}", L"{a{b}c.d}"},  // braces do not nest
            {L"1,5}+{x,y", L"1.5}+{x,y"},
        },
        true);
}

TEST(util_StringUtil, ReplaceDecimalPointOfColumnExpressionToUserSeparator)
{
    {
        ScopedUserLocale c("C");
        // The separator in "C" is a point, so this direction gives the same result as converting
        // to a point.
        ExpectExpressions({{L"{A,B}*1,5", L"{A,B}*1.5"}, {L"2.5", L"2.5"}}, false);
    }
    REQUIRE_LOCALE(kGerman);
    ScopedUserLocale german(kGerman);
    // Here points outside the braces become commas, {A.B} keeps its point, and the comma in 2,5 is
    // already right.
    ExpectExpressions({{L"1.5+{A.B}*2,5", L"1,5+{A.B}*2,5"}, {L"abc", L"abc"}}, false);
}

// --- DataTypes -----------------------------------------------------------------------------------

TEST(util_DataTypes, TextsOfEachType)
{
    // Each type has two texts, one for the type and one for display. They are not merely different
    // in case: Real pairs with double.
    struct Case {
        DataTypes::ColumnDataType type;
        const wchar_t* typeText;
        const wchar_t* itemText;
    } cases[] = {
        {DataTypes::DataTypeString, L"string", L"String"},
        {DataTypes::DataTypeReal, L"double", L"Real"},
        {DataTypes::DataTypeInteger, L"integer", L"Integer"},
        {DataTypes::DataTypeBoolean, L"boolean", L"Boolean"},
    };
    // The lists come back as raw pointers that the caller must delete, hence the unique_ptr.
    std::unique_ptr<std::vector<CString>> types(DataTypes::GetTypes());
    std::unique_ptr<std::vector<CString>> items(DataTypes::GetItems());
    // The sizes are asserted because the loop indexes both lists by enumerator, so list order and
    // enumerator values must stay in step.
    ASSERT_EQ(types->size(), 4u);
    ASSERT_EQ(items->size(), 4u);
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.typeText));
        EXPECT_EQ((*types)[c.type], c.typeText);
        EXPECT_EQ((*items)[c.type], c.itemText);
        EXPECT_EQ(DataTypes::DataTypeNum2Str(c.type), c.typeText);
        EXPECT_EQ(DataTypes::ItemTypeNum2Str(c.type), c.itemText);
        EXPECT_EQ(DataTypes::DataTypeStr2Num(c.typeText), c.type);
        EXPECT_EQ(DataTypes::ItemTypeStr2Num(c.itemText), c.type);
    }
    // Both edges, -1 and 4, lie just outside the four types and give empty text instead of an
    // element from beyond the list.
    for (int outside : {-1, 4, 100}) {
        EXPECT_EQ(DataTypes::DataTypeNum2Str(static_cast<DataTypes::ColumnDataType>(outside)), L"");
        EXPECT_EQ(DataTypes::ItemTypeNum2Str(static_cast<DataTypes::ColumnDataType>(outside)), L"");
    }
}

TEST(util_DataTypes, TextToType)
{
    // Type texts are matched without regard to case. Unknown or empty text falls back to the
    // string type, so a caller cannot tell a bad name from a real "string".
    EXPECT_EQ(DataTypes::DataTypeStr2Num(L"DOUBLE"), DataTypes::DataTypeReal);
    EXPECT_EQ(DataTypes::DataTypeStr2Num(L"Boolean"), DataTypes::DataTypeBoolean);
    EXPECT_EQ(DataTypes::DataTypeStr2Num(L"float"), DataTypes::DataTypeString);
    EXPECT_EQ(DataTypes::DataTypeStr2Num(L""), DataTypes::DataTypeString);
    EXPECT_EQ(DataTypes::DataTypeStr2Num(L"Real"), DataTypes::DataTypeString);  // a display text
    // Display texts, unlike type texts, must match in case as well, so "real" and "INTEGER" take
    // the fallback.
    EXPECT_EQ(DataTypes::ItemTypeStr2Num(L"real"), DataTypes::DataTypeString);
    EXPECT_EQ(DataTypes::ItemTypeStr2Num(L"INTEGER"), DataTypes::DataTypeString);
    EXPECT_EQ(DataTypes::ItemTypeStr2Num(L"double"), DataTypes::DataTypeString);  // a type text
}

// --- CRangeParser --------------------------------------------------------------------------------

TEST(util_RangeParser, Parse)
{
    // IsRange is stricter than the parser: it wants the opening bracket first and the first
    // closing bracket last, while the parser finds a bracketed part inside other text, as in
    // "x[1;2;3;4]". Three semicolons are required and later ones belong to the default, so
    // "[1;2;3;4;5]" has the default "4;5". In "[1;2];3;4]" the first closing bracket leaves only
    // two fields, and all of them stay empty.
    struct Case {
        const wchar_t* text;
        bool isRange;
        bool valid;
        const wchar_t* min;
        const wchar_t* max;
        const wchar_t* step;
        const wchar_t* def;
        const wchar_t* value;
    } cases[] = {
        {L"[1;10;1;5]", true, true, L"1", L"10", L"1", L"5", L"5"},
        {L"[ 1 ; 10 ; ; ]", true, true, L"1", L"10", L"", L"", L"1"},
        {L"[0;{Length};;]", true, false, L"0", L"{Length}", L"", L"", L""},
        {L"[{A};10;1;5]", true, false, L"{A}", L"10", L"1", L"5", L""},
        {L"[1;2;{S};{D}]", true, true, L"1", L"2", L"{S}", L"{D}", L"{D}"},  // only the bounds are checked
        {L"[1,5;2.5;0,5;]", true, true, L"1,5", L"2.5", L"0,5", L"", L"1,5"},
        {L"[1;2;3;4;5]", true, true, L"1", L"2", L"3", L"4;5", L"4;5"},
        {L"[;;;]", true, true, L"", L"", L"", L"", L""},
        {L"x[1;2;3;4]", false, true, L"1", L"2", L"3", L"4", L"4"},
        {L"[1;2;3;4]x", false, true, L"1", L"2", L"3", L"4", L"4"},
        {L" [1;2;3;4]", false, true, L"1", L"2", L"3", L"4", L"4"},
        {L"]x[1;2;3;4]", false, true, L"1", L"2", L"3", L"4", L"4"},
        {L"[1;2;3;4]]", false, true, L"1", L"2", L"3", L"4", L"4"},
        {L"[1;2;3]", false, false, L"", L"", L"", L"", L""},
        {L"[1;2];3;4]", false, false, L"", L"", L"", L"", L""},
        {L"1;2;3;4]", false, false, L"", L"", L"", L"", L""},
        {L"[1;2;3;4", false, false, L"", L"", L"", L"", L""},
        {L"", false, false, L"", L"", L"", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        EXPECT_EQ(CRangeParser::IsRange(c.text), c.isRange);
        const CRangeParser parser(c.text);
        EXPECT_EQ(parser.getMin(), c.min);
        EXPECT_EQ(parser.getMax(), c.max);
        EXPECT_EQ(parser.getStep(), c.step);
        EXPECT_EQ(parser.getDefault(), c.def);
        // Each has-method tells only whether its text is non-empty; the right side tests whether
        // the expected string has a first character.
        EXPECT_EQ(parser.hasMin(), *c.min != 0);
        EXPECT_EQ(parser.hasMax(), *c.max != 0);
        EXPECT_EQ(parser.hasStep(), *c.step != 0);
        EXPECT_EQ(parser.hasDefault(), *c.def != 0);
        // The old content shows that the output is overwritten even on failure, when it ends up
        // empty.
        CString value = L"stale";
        // The value is the default, or the minimum if there is no default. A bound in braces makes
        // it fail even when a default is given, as in "[{A};10;1;5]". The zero separator leaves
        // the number's own separator alone, so "1,5" stays as it is.
        EXPECT_EQ(parser.GetStrValue(value, L'\0'), c.valid);
        EXPECT_EQ(value, c.value);
    }
    CString value;
    // A null text builds a parser without values, so asking for one fails.
    EXPECT_FALSE(CRangeParser(nullptr).GetStrValue(value, L'.'));
}

TEST(util_RangeParser, GetStrValueSeparator)
{
    // A point or a comma as separator converts the value to that form, whether it comes from the
    // default or, as in the last row, from the minimum. Another character such as ';' converts
    // nothing.
    struct Case {
        const wchar_t* text;
        wchar_t separator;
        const wchar_t* expected;
    } cases[] = {
        {L"[1;2;0,1;1,5]", L'.', L"1.5"},
        {L"[1;2;0,1;1.5]", L',', L"1,5"},
        {L"[1;2;;1.5]", L';', L"1.5"},
        {L"[1,5;2;;]", L',', L"1,5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        CString out;
        EXPECT_TRUE(CRangeParser(c.text).GetStrValue(out, c.separator));
        EXPECT_EQ(out, c.expected);
    }
}

TEST(util_RangeParser, CopyAndAssignment)
{
    const CRangeParser original(L"[1;10;2;4]");
    CRangeParser copy(original);
    // The target starts with an unusable bound, so anything left over after the assignment, its
    // failed state included, would show in the checks below.
    CRangeParser assigned(L"[{A};;;]");
    assigned = original;
    for (const CRangeParser* p : {&copy, &assigned}) {
        CString value;
        EXPECT_TRUE(p->GetStrValue(value, L'.'));
        EXPECT_EQ(value, L"4");
        EXPECT_EQ(p->getMax(), L"10");
        EXPECT_EQ(p->getStep(), L"2");
    }
}

}  // namespace
