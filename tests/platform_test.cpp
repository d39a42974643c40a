// The platform layer as a caller sees it: strings, arrays, maps, owned strings, tagged values,
// numbers, encodings, the user's locale, GUIDs, files and the host hooks.
#include <partfam/platform.h>

#include <gtest/gtest.h>

#include "test_locale.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace partfam;

namespace {

using partfam_test::kGermanLocale;
using partfam_test::ScopedProcessLocale;
using Env = partfam_test::ScopedEnvironment;

}  // namespace

// --- case and character classes ------------------------------------------------------------------

// The process locale stays "C" here, where the C library's own towupper leaves ä alone.
TEST(platform_CaseMapping, IgnoresProcessLocaleAndMapsNonAsciiLetters)
{
    EXPECT_EQ(ToUpperChar(L'ä'), L'Ä');
    EXPECT_EQ(ToLowerChar(L'Ä'), L'ä');
    EXPECT_EQ(ToUpperChar(L'σ'), L'Σ');
    EXPECT_EQ(ToUpperChar(L'ß'), L'ß');  // simple mapping: no one-to-two expansion
    EXPECT_EQ(ToUpperChar(L'1'), L'1');
    EXPECT_TRUE(IsAlphaChar(L'ä'));
    EXPECT_TRUE(IsAlphaChar(L'Ж'));
    EXPECT_FALSE(IsAlphaChar(L'1'));
    EXPECT_TRUE(IsDigitChar(L'7'));
    // Only the digits go by ASCII here; letters and white space, as the lines around show, reach
    // beyond it.
    EXPECT_FALSE(IsDigitChar(L'\u0663'));  // ARABIC-INDIC DIGIT THREE
    EXPECT_TRUE(IsSpaceChar(L'\t'));
    EXPECT_TRUE(IsSpaceChar(L'\u3000'));
    EXPECT_FALSE(IsSpaceChar(L'x'));
    EXPECT_TRUE(IsAlnumChar(L'é'));
    // Both sides keep their ß, since it maps to itself. The spelling with SS is a different text,
    // as the map test below shows.
    EXPECT_TRUE(EqualsNoCase(L"Größe", L"GRÖßE"));
    // A null text counts as an empty one, here and in UpperCased.
    EXPECT_TRUE(EqualsNoCase(nullptr, L""));
    EXPECT_EQ(UpperCased(nullptr), L"");
    EXPECT_EQ(LowerCased(L"ÄÖÜ"), L"äöü");
}

// --- CString -----------------------------------------------------------------------------------

TEST(platform_CString, FindWithStartPositions)
{
    const CString s(L"abcabc");
    struct Case {
        const wchar_t* sub;
        int start;
        int expected;
    };
    // The result counts from the beginning of the string, not from the start position: "b"
    // searched from 2 is found at 4. A negative start finds nothing and is not moved to 0. The
    // empty text is found at the start position itself, up to and including the end at 6, but not
    // at 7.
    const Case cases[] = {
        {L"b", 0, 1},   {L"b", 2, 4},   {L"b", 5, -1}, {L"b", 6, -1}, {L"b", 99, -1},
        {L"b", -1, -1}, {L"abc", 1, 3}, {L"x", 0, -1}, {L"", 6, 6},   {L"", 7, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.Find(c.sub, c.start), c.expected) << "'" << ToUtf8(c.sub) << "' from " << c.start;
        // Texts of one letter go through the overload for a single character as well; the two must
        // agree for every start position.
        if (wcslen(c.sub) == 1) {
            EXPECT_EQ(s.Find(c.sub[0], c.start), c.expected) << "char from " << c.start;
        }
    }
    // A null text is never found, unlike an empty one.
    EXPECT_EQ(s.Find(static_cast<const wchar_t*>(nullptr)), -1);
    EXPECT_EQ(s.ReverseFind(L'a'), 3);
    EXPECT_EQ(s.ReverseFind(L'z'), -1);
    // Takes the argument as a set of characters: x does not occur, and the c at position 2 is the
    // first that does.
    EXPECT_EQ(s.FindOneOf(L"xc"), 2);
    EXPECT_EQ(s.FindOneOf(L""), -1);
    EXPECT_EQ(CString().Find(L'a'), -1);
}

TEST(platform_CString, MidLeftRightClampOutOfRangePositions)
{
    const CString s(L"hello");
    struct Case {
        CString actual;
        const wchar_t* expected;
    };
    // A negative start is moved to 0 and leaves the count as it is, so Mid(-2, 3) is "hel" and not
    // "h". Counts below zero act as zero, and those beyond the end stop at the end.
    const Case cases[] = {
        {s.Mid(0), L"hello"},  {s.Mid(2), L"llo"},      {s.Mid(5), L""},       {s.Mid(99), L""},
        {s.Mid(-3), L"hello"}, {s.Mid(1, 3), L"ell"},   {s.Mid(3, 99), L"lo"}, {s.Mid(1, 0), L""},
        {s.Mid(1, -2), L""},   {s.Mid(-2, 3), L"hel"},  {s.Left(2), L"he"},    {s.Left(0), L""},
        {s.Left(-1), L""},     {s.Left(99), L"hello"},  {s.Right(2), L"lo"},   {s.Right(0), L""},
        {s.Right(-1), L""},    {s.Right(99), L"hello"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(cases[i].actual, cases[i].expected) << "case " << i;
    // An index before the first character and the index just behind the last one both read as 0,
    // so a loop may run until it meets the 0.
    EXPECT_EQ(s.GetAt(-1), 0);
    EXPECT_EQ(s[5], 0);
    EXPECT_EQ(s[4], L'o');
}

TEST(platform_CString, TrimForms)
{
    struct Case {
        const wchar_t* input;
        // The string is passed by value, so each case trims a copy of its own. Lambdas that
        // capture nothing convert to this plain function pointer.
        CString (*apply)(CString);
        const wchar_t* expected;
    };
    // The argument of the trim calls is a set of characters, not a prefix or suffix:
    // TrimLeft(L"ba") takes the a and the b off "abcab" and stops at the c. An empty or null set
    // trims nothing, whereas a call without an argument trims white space.
    const Case cases[] = {
        {L" \t\r\n a b \u3000", [](CString s) { return s.Trim(); }, L"a b"},
        {L"  a  ", [](CString s) { return s.TrimLeft(); }, L"a  "},
        {L"  a  ", [](CString s) { return s.TrimRight(); }, L"  a"},
        {L" \t ", [](CString s) { return s.Trim(); }, L""},
        {L"xxaxbxx", [](CString s) { return s.Trim(L'x'); }, L"axb"},
        {L"abcab", [](CString s) { return s.TrimLeft(L"ba"); }, L"cab"},
        {L"abcab", [](CString s) { return s.TrimRight(L"ba"); }, L"abc"},
        {L"abab", [](CString s) { return s.TrimRight(L"ab"); }, L""},
        {L"abab", [](CString s) { return s.TrimLeft(L"ab"); }, L""},
        {L"ab", [](CString s) { return s.TrimLeft(L""); }, L"ab"},
        {L"ab", [](CString s) { return s.TrimRight(nullptr); }, L"ab"},
        {L"", [](CString s) { return s.Trim(); }, L""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.apply(CString(c.input)), c.expected) << "'" << ToUtf8(c.input) << "'";
}

TEST(platform_CString, Replace)
{
    struct Case {
        const wchar_t* input;
        const wchar_t* from;
        const wchar_t* to;
        // The number of replacements that Replace must return, not the length of anything.
        int count;
        const wchar_t* expected;
    };
    // An empty or null search text matches nowhere and leaves the string alone. An empty or null
    // replacement deletes what was found.
    const Case cases[] = {
        {L"a-b-c", L"-", L"+", 2, L"a+b+c"}, {L"aaa", L"aa", L"b", 1, L"ba"},  // left to right, no overlaps
        {L"aba", L"a", L"aa", 2, L"aabaa"},                                    // the new text is not searched again
        {L"abc", L"b", L"", 1, L"ac"},       {L"abc", L"b", nullptr, 1, L"ac"}, {L"abc", L"", L"x", 0, L"abc"},
        {L"abc", nullptr, L"x", 0, L"abc"},  {L"abc", L"x", L"y", 0, L"abc"},   {L"Maß", L"ß", L"ss", 1, L"Mass"},
    };
    for (const auto& c : cases) {
        CString s(c.input);
        EXPECT_EQ(s.Replace(c.from, c.to), c.count) << ToUtf8(c.input);
        EXPECT_EQ(s, c.expected);
    }
    CString s(L"a.b.c");
    // The overload for single characters also returns the number of replacements.
    EXPECT_EQ(s.Replace(L'.', L','), 2);
    EXPECT_EQ(s, L"a,b,c");
}

TEST(platform_CString, CompareNoCaseUsesUnicodeLetters)
{
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int sign;
    };
    // Letters are compared after their case is mapped, and when one text is the beginning of the
    // other the shorter one is less. For straße and STRASSE the first four letters are equal; then
    // ß stands against S and has the higher code.
    const Case cases[] = {
        {L"Länge", L"LÄNGE", 0},    {L"ä", L"Ä", 0},    {L"Ωmega", L"ωMEGA", 0},
        {L"abc", L"ABC", 0},        {L"a", L"B", -1},   {L"B", L"a", 1},
        {L"ab", L"AB C", -1},       {L"abc", L"AB", 1}, {L"", L"", 0},
        {L"straße", L"STRASSE", 1},  // ß has no simple upper case
    };
    for (const auto& c : cases) {
        int r = CString(c.a).CompareNoCase(c.b);
        // Reduces the result to -1, 0 or 1, because only its sign is of interest.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << ToUtf8(c.a) << " vs " << ToUtf8(c.b);
    }
    EXPECT_EQ(CString(L"").CompareNoCase(nullptr), 0);
    // Compare, unlike CompareNoCase, tells ä from Ä.
    EXPECT_NE(CString(L"ä").Compare(L"Ä"), 0);
}

// Equality is exact against both a CString and a plain text, short and long alike; a plain text
// ends at its first null, so a null inside the CString never matches one.
TEST(platform_CString, EqualityIsExact)
{
    // Forty characters, so that one case has a text well beyond the few letters of the others.
    const std::wstring longText(40, L'x');
    struct Case {
        CString a;
        std::wstring b;
        bool equal;
    };
    // The last case has the same length and differs in its very last character, so neither a
    // comparison of lengths nor one that stops early would notice it.
    const Case cases[] = {
        {L"row-1", L"row-1", true},
        {L"row-1", L"row-2", false},
        {L"row-1", L"row-10", false},
        {L"row-10", L"row-1", false},
        {L"", L"", true},
        {L"A", L"a", false},
        {CString(longText), longText, true},
        {CString(longText), longText.substr(1) + L"y", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.a.str()) + " vs " + ToUtf8(c.b));
        // The four checks cover the plain text on either side, a CString on both sides, and the
        // inequality, which must be the exact opposite.
        EXPECT_EQ(c.a == c.b.c_str(), c.equal);
        EXPECT_EQ(c.b.c_str() == c.a, c.equal);
        EXPECT_EQ(c.a == CString(c.b), c.equal);
        EXPECT_EQ(c.a != c.b.c_str(), !c.equal);
    }
    // The length 3 is given because a text taken from the literal alone would end at the null.
    const CString withNull(std::wstring(L"a\0b", 3));
    EXPECT_FALSE(withNull == L"a");
    EXPECT_TRUE(withNull == CString(std::wstring(L"a\0b", 3)));
    // The two differ only behind the null, so the comparison has to go by the stored length.
    EXPECT_FALSE(withNull == CString(std::wstring(L"a\0c", 3)));
    // A null pointer equals an empty string and nothing longer, as the next line shows.
    EXPECT_TRUE(CString() == static_cast<const wchar_t*>(nullptr));
    EXPECT_FALSE(CString(L"a") == static_cast<const wchar_t*>(nullptr));
}

TEST(platform_CString, FormatUsesCConventions)
{
    CString s;
    s.Format(L"%.3f", 3.14159);
    EXPECT_EQ(s, L"3.142");
    // In C's wide formats %ls takes a wide text, while plain %s takes a narrow one. The character
    // beyond U+FFFF must come through whole.
    s.Format(L"%ls=%d", L"Maß \U0001F600", 5);
    EXPECT_EQ(s, L"Maß \U0001F600=5");
    s.AppendFormat(L"/%ls", L"x");
    EXPECT_EQ(s, L"Maß \U0001F600=5/x");

    // Around and far beyond the size of a first buffer.
    for (size_t length : {252, 253, 254, 255, 256, 5000}) {
        // The brackets and the 7 add three characters, so the lengths 252 to 256 give results of
        // 255 to 259 characters, or 256 to 260 with the terminator. This covers both sides of a
        // 256-character buffer.
        const std::wstring longText(length, L'z');
        s.Format(L"[%ls]%d", longText.c_str(), 7);
        EXPECT_EQ(s.str(), L"[" + longText + L"]7") << length;
    }
}

TEST(platform_CString, FormatOfABadFormatGivesEmptyText)
{
    // Starts with a text so that one left over from before would be noticed. The format ends in a
    // lone %, which begins a conversion and never completes it.
    CString s(L"old");
    s.Format(L"100%");
    EXPECT_EQ(s, L"");
}

TEST(platform_CString, FormatAndNumbersKeepThePointUnderAGermanProcessLocale)
{
    // Without the locale the checks below would pass for the wrong reason, as nothing would ask
    // for a comma.
    if (!partfam_test::LocaleInstalled(kGermanLocale))
        GTEST_SKIP() << kGermanLocale << " is not installed (scripts/deps makes it)";
    ScopedProcessLocale german(kGermanLocale);
    ASSERT_TRUE(german.active());
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");  // the switch took effect

    CString s;
    // Two numbers in one format, so that both conversions have to keep the point.
    s.Format(L"%.3f|%g", 2.5, 0.25);
    EXPECT_EQ(s, L"2.500|0.25");
    EXPECT_EQ(FormatFixed(2.5, 12), L"2.500000000000");
    EXPECT_EQ(FormatGeneral(1.0 / 3, 8), L"0.33333333");
    size_t used = 0;
    EXPECT_DOUBLE_EQ(ParseDecimalPrefix(L"3.5", &used), 3.5);
    // All three characters were read. Under a comma locale the C library's own conversion would
    // stop at the point, with 1 character used and the value 3.
    EXPECT_EQ(used, 3u);
    EXPECT_DOUBLE_EQ(StrToDoubleC(L"3.5", &used), 3.5);
    EXPECT_EQ(used, 3u);
    int32_t i = 0;
    // Gives 2 because halves round to the even neighbour; the text was not refused for its point.
    EXPECT_TRUE(VarI4FromStr(L"2.5", i));
    EXPECT_EQ(i, 2);
    // Formatting borrowed the C locale for a moment only.
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
}

// --- CStringMapTo and CGrowableArray --------------------------------------------------------------

TEST(platform_CStringMapTo, KeysIgnoreCase)
{
    CStringMapTo<int> map;
    map.SetAt(L"Length", 1);
    map.SetAt(L"größe", 2);
    // Replaces the value stored under "Length" and adds no entry, so the count below is 2.
    map.SetAt(L"LENGTH", 3);  // same key
    EXPECT_EQ(map.GetCount(), 2);

    // Set to a value that is not in the map, so a Lookup that reports success without writing is
    // noticed.
    int v = -1;
    EXPECT_TRUE(map.Lookup(L"length", v));
    EXPECT_EQ(v, 3);
    EXPECT_FALSE(map.Lookup(L"GRÖSSE", v));  // ß does not become SS
    EXPECT_EQ(v, 3);                         // unchanged on a miss
    ASSERT_NE(map.Find(L"GRÖßE"), nullptr);
    EXPECT_EQ(*map.Find(L"GRÖßE"), 2);
    EXPECT_TRUE(map.Contains(L"lEnGtH"));
    EXPECT_EQ(map.Find(L"width"), nullptr);

    map[L"Width"] += 5;  // inserts a default first
    EXPECT_EQ(*map.Find(L"WIDTH"), 5);

    std::set<std::wstring> keys;
    // Iterating gives the keys in upper case and not as they were passed in: "Width" comes back as
    // WIDTH, and größe as GRÖßE with its ß unchanged. The std::set makes the check independent of
    // the order in which the map is walked.
    for (const auto& entry : map) keys.insert(entry.first.Text());
    EXPECT_EQ(keys, (std::set<std::wstring>{L"LENGTH", L"GRÖßE", L"WIDTH"}));

    EXPECT_TRUE(map.RemoveKey(L"width"));
    // Removing a key that is no longer there reports false and does no harm to the rest.
    EXPECT_FALSE(map.RemoveKey(L"width"));
    EXPECT_EQ(map.GetCount(), 2);
}

namespace {
// An empty element leaves nothing between its commas, so "a,b,c,,e" has five elements, the fourth
// of them empty.
std::wstring Joined(const CStringArray& a)
{
    std::wstring out;
    for (int i = 0; i < a.GetSize(); ++i) {
        if (i) out += L',';
        out += a[i].str();
    }
    return out;
}

// Made anew for each case, so that an edit never sees what an earlier one left.
CStringArray Abc()
{
    CStringArray a;
    a.Add(L"a");
    a.Add(L"b");
    a.Add(L"c");
    return a;
}
}  // namespace

TEST(platform_CGrowableArray, Editing)
{
    struct Case {
        const char* what;
        void (*edit)(CStringArray&);
        const wchar_t* expected;
    };
    // Inserting at 5 into three elements fills the places 3 and 4 with empty strings, giving six
    // elements. Negative positions change nothing, a count past the end is cut off, and a negative
    // size acts as 0. Inserting, appending or copying the array into itself must not read elements
    // that were already moved or overwritten.
    const Case cases[] = {
        {"insert at front", [](CStringArray& a) { a.InsertAt(0, L"x"); }, L"x,a,b,c"},
        {"insert at end", [](CStringArray& a) { a.InsertAt(3, L"x"); }, L"a,b,c,x"},
        {"insert past end grows", [](CStringArray& a) { a.InsertAt(5, L"x"); }, L"a,b,c,,,x"},
        {"insert several", [](CStringArray& a) { a.InsertAt(1, L"x", 2); }, L"a,x,x,b,c"},
        {"insert at negative index", [](CStringArray& a) { a.InsertAt(-1, L"x"); }, L"a,b,c"},
        {"insert zero copies", [](CStringArray& a) { a.InsertAt(1, L"x", 0); }, L"a,b,c"},
        {"insert itself", [](CStringArray& a) { a.InsertAt(1, &a); }, L"a,a,b,c,b,c"},
        {"remove one", [](CStringArray& a) { a.RemoveAt(1); }, L"a,c"},
        {"remove range", [](CStringArray& a) { a.RemoveAt(0, 2); }, L"c"},
        {"remove range past end", [](CStringArray& a) { a.RemoveAt(1, 99); }, L"a"},
        {"remove past end", [](CStringArray& a) { a.RemoveAt(3); }, L"a,b,c"},
        {"remove at negative index", [](CStringArray& a) { a.RemoveAt(-1); }, L"a,b,c"},
        {"remove none", [](CStringArray& a) { a.RemoveAt(0, 0); }, L"a,b,c"},
        {"append itself", [](CStringArray& a) { EXPECT_EQ(a.Append(a), 3); }, L"a,b,c,a,b,c"},
        {"copy itself", [](CStringArray& a) { a.Copy(a); }, L"a,b,c"},
        {"set at grow", [](CStringArray& a) { a.SetAtGrow(4, L"e"); }, L"a,b,c,,e"},
        {"set size smaller", [](CStringArray& a) { a.SetSize(1); }, L"a"},
        {"set size negative", [](CStringArray& a) { a.SetSize(-5); }, L""},
    };
    for (const auto& c : cases) {
        CStringArray a = Abc();
        c.edit(a);
        EXPECT_EQ(Joined(a), c.expected) << c.what;
        // The upper bound is the last valid index, which makes it -1 for an empty array, as after
        // the case with the negative size.
        EXPECT_EQ(a.GetUpperBound(), a.GetSize() - 1) << c.what;
    }
}

// --- owned strings and tagged values ---------------------------------------------------------------

TEST(platform_CComBSTR, OwnershipThroughCopyMoveAttachDetach)
{
    CComBSTR a(L"Länge");
    EXPECT_EQ(a.Length(), 5u);

    CComBSTR copy(a);
    // A copy has memory of its own. Were the pointer shared, both destructors would free the same
    // string.
    ASSERT_NE(copy.m_str, a.m_str);
    EXPECT_STREQ(copy, L"Länge");
    // Through a reference, because compilers warn of a variable that is plainly assigned to
    // itself.
    const CComBSTR& self = copy;
    copy = self;  // self-assignment keeps the text
    EXPECT_STREQ(copy, L"Länge");
    // The source points into the very buffer that is being replaced, so the new text must be
    // copied before the old one is freed.
    copy = copy.m_str + 1;  // assigning part of itself
    EXPECT_STREQ(copy, L"änge");

    // Remembers the address, to show below that moving hands over the same allocation and copies
    // nothing.
    wchar_t* const raw = a.m_str;
    CComBSTR moved(std::move(a));
    EXPECT_EQ(moved.m_str, raw);
    EXPECT_EQ(a.m_str, nullptr);  // the moved-from string is empty, not dangling
    // Although m_str is null, the string still converts to an empty text that can be read.
    EXPECT_STREQ(a, L"");
    EXPECT_EQ(a.Length(), 0u);

    CComBSTR target(L"old");
    target = std::move(moved);
    // Move assignment hands over the pointer as well; it is the third owner of the same
    // allocation.
    EXPECT_EQ(target.m_str, raw);

    target.Attach(SysAllocString(L"attached"));  // the old text is freed (the leak checker sees it)
    EXPECT_STREQ(target, L"attached");
    target.Attach(target.m_str);  // attaching its own string must not free it
    EXPECT_STREQ(target, L"attached");

    // From here on the caller owns the text and has to free it, which happens below.
    wchar_t* detached = target.Detach();
    EXPECT_EQ(target.m_str, nullptr);
    EXPECT_STREQ(detached, L"attached");
    SysFreeString(detached);

    target.Empty();
    EXPECT_EQ(target.m_str, nullptr);
    CComBSTR null(static_cast<const wchar_t*>(nullptr));
    // A null source stays null and does not become an allocated empty string.
    EXPECT_EQ(null.m_str, nullptr);
    // Freeing null is allowed, and its length is 0, so callers need no check of their own.
    SysFreeString(nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    // Copies three characters and adds a terminator behind them, although the source goes on.
    wchar_t* part = SysAllocStringLen(L"abcdef", 3);
    EXPECT_STREQ(part, L"abc");
    SysFreeString(part);
}

TEST(platform_VARIANT, ToText)
{
    // A value without a type has no text.
    EXPECT_EQ(VARIANT().ToText(), L"");
    EXPECT_EQ(VARIANT::FromString(L"Maß").ToText(), L"Maß");
    // The smallest values have no positive counterpart in their type, so a conversion that negated
    // first and then wrote the digits would overflow.
    EXPECT_EQ(VARIANT::FromInt32(INT32_MIN).ToText(), L"-2147483648");
    EXPECT_EQ(VARIANT::FromInt16(INT16_MIN).ToText(), L"-32768");
    EXPECT_EQ(VARIANT::FromInt16(7).ToText(), L"7");
    // Booleans become lower-case words, not numbers.
    EXPECT_EQ(VARIANT::FromBool(true).ToText(), L"true");
    EXPECT_EQ(VARIANT::FromBool(false).ToText(), L"false");
    VARIANT v = VARIANT::FromInt32(5);
    VariantClear(&v);
    // Clearing resets the type as well as the content, so the old number can no longer be read as
    // one.
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(v.ToText(), L"");
}

TEST(platform_VarFromStr, Integers)
{
    struct Case {
        const wchar_t* text;
        // Without a value the conversion must fail. The two types have fields of their own because
        // the same text can fit in 32 bits and not in 16.
        std::optional<int32_t> i4;
        std::optional<int16_t> i2;
    };
    const std::nullopt_t no = std::nullopt;
    // A text may have white space around it, one sign directly before the number, digits and one
    // point with digits on at least one side. The limits apply after rounding: "32767.5" goes to
    // the even 32768 and no longer fits in 16 bits, while "-32768.5" goes to the even -32768 and
    // still does. An exponent is refused here, though the Boolean conversion takes one.
    const Case cases[] = {
        {L"42", 42, 42},
        {L" \t-7 \n", -7, -7},
        {L"+5", 5, 5},
        {L"-0", 0, 0},
        {L"00042", 42, 42},
        {L"\u30009\u3000", 9, 9},  // white space beyond ASCII
        // fractions round half to even
        {L"2.5", 2, 2},
        {L"3.5", 4, 4},
        {L"-2.5", -2, -2},
        {L"-3.5", -4, -4},
        {L"2.5000001", 3, 3},
        {L"2.4999999", 2, 2},
        {L"0.5", 0, 0},
        {L"1.5", 2, 2},
        {L"5.", 5, 5},
        {L".5", 0, 0},
        {L".51", 1, 1},
        // limits
        {L"32767", 32767, 32767},
        {L"32768", 32768, no},
        {L"-32768", -32768, -32768},
        {L"-32769", -32769, no},
        {L"32766.5", 32766, 32766},
        {L"32767.5", 32768, no},  // rounds past the limit
        {L"-32768.5", -32768, -32768},
        {L"2147483647", INT32_MAX, no},
        {L"2147483648", no, no},
        {L"-2147483648", INT32_MIN, no},
        {L"-2147483649", no, no},
        {L"2147483646.5", 2147483646, no},
        {L"2147483647.5", no, no},
        {L"99999999999999999999999", no, no},
        // not integers
        {L"", no, no},
        {L"   ", no, no},
        {L"abc", no, no},
        {L"12a", no, no},
        {L"1 2", no, no},
        {L"- 5", no, no},
        {L"+-5", no, no},
        {L".", no, no},
        {L"-", no, no},
        {L"1,5", no, no},
        {L"1e3", no, no},
        {L"0x10", no, no},
        {L"inf", no, no},
    };
    for (const auto& c : cases) {
        const std::string text = ToUtf8(c.text);
        // A failed conversion must leave the output as it was. 12345 and the 123 below are not the
        // result of any text in the table, so a stray write shows.
        int32_t i4 = 12345;
        EXPECT_EQ(VarI4FromStr(c.text, i4), c.i4.has_value()) << "I4 '" << text << "'";
        EXPECT_EQ(i4, c.i4.value_or(12345)) << "I4 '" << text << "'";
        int16_t i2 = 123;
        EXPECT_EQ(VarI2FromStr(c.text, i2), c.i2.has_value()) << "I2 '" << text << "'";
        EXPECT_EQ(i2, c.i2.value_or(123)) << "I2 '" << text << "'";
    }
    int32_t i4 = 1;
    EXPECT_FALSE(VarI4FromStr(nullptr, i4));
}

TEST(platform_VarFromStr, Booleans)
{
    struct Case {
        const wchar_t* text;
        std::optional<bool> value;
    };
    // Takes the words true and false in any case, or a number, where everything but zero is true.
    // Numbers may have an exponent, but hexadecimal and nan are refused. What follows the word or
    // number may only be white space.
    const Case cases[] = {
        {L"true", true},        {L"TRUE", true},          {L" tRuE ", true},
        {L"false", false},      {L"False", false},        {L"0", false},
        {L"0.0", false},        {L"-0", false},           {L"1", true},
        {L"-1", true},          {L"2.5", true},           {L"1e3", true},
        {L"  7  ", true},       {L"", std::nullopt},      {L"  ", std::nullopt},
        {L"yes", std::nullopt}, {L"truex", std::nullopt}, {L"1x", std::nullopt},
        {L"0x1", std::nullopt}, {L"nan", std::nullopt},   {L"t", std::nullopt},
    };
    for (const auto& c : cases) {
        // Run with both starting values: with only one, a failed conversion that wrote just that
        // value would go unnoticed.
        for (bool initial : {false, true}) {
            bool out = initial;
            EXPECT_EQ(VarBoolFromStr(c.text, out), c.value.has_value()) << ToUtf8(c.text);
            EXPECT_EQ(out, c.value.value_or(initial)) << ToUtf8(c.text);
        }
    }
    bool out = true;
    EXPECT_FALSE(VarBoolFromStr(nullptr, out));
}

// --- numbers -----------------------------------------------------------------------------------

TEST(platform_Numbers, FormatFixed)
{
    EXPECT_EQ(FormatFixed(2.5, 12), L"2.500000000000");
    EXPECT_EQ(FormatFixed(-0.1, 12), L"-0.100000000000");
    EXPECT_EQ(FormatFixed(1.0 / 3, 12), L"0.333333333333");
    EXPECT_EQ(FormatFixed(2.0 / 3, 2), L"0.67");
    EXPECT_EQ(FormatFixed(0.125, 2), L"0.12");  // an exact tie rounds to even, like printf
    EXPECT_EQ(FormatFixed(2.675, 2), L"2.67");  // 2.675 is a little below in binary
    // Two more ties that go to the even neighbour, 2.5 down and 3.5 up.
    EXPECT_EQ(FormatFixed(2.5, 0), L"2");
    EXPECT_EQ(FormatFixed(3.5, 0), L"4");
    // A negative number of digits acts as 0.
    EXPECT_EQ(FormatFixed(5, -3), L"5");
    // Large values are written out in full and never switch to an exponent.
    EXPECT_EQ(FormatFixed(1e20, 2), L"100000000000000000000.00");
    EXPECT_EQ(FormatFixed(-123456789012.5, 1), L"-123456789012.5");
    EXPECT_EQ(FormatFixed(std::numeric_limits<double>::infinity(), 3), L"inf");
    EXPECT_EQ(FormatFixed(-std::numeric_limits<double>::infinity(), 3), L"-inf");
    EXPECT_EQ(FormatFixed(std::nan(""), 3), L"nan");

    // The largest values have every digit written out, as printf writes them.
    for (double v : {1e300, -std::numeric_limits<double>::max(), 4.9e-324}) {
        // The longest text is that of the largest negative value: a sign, 309 digits, the point
        // and 12 decimals make 323 characters, which fits with its terminator.
        char expected[512];
        std::snprintf(expected, sizeof expected, "%.12f", v);  // this process's locale is C
        EXPECT_EQ(ToUtf8(FormatFixed(v, 12).str()), expected);
    }
    // "0." and 40 decimals make 42 characters: digits beyond the precision of a double are still
    // written, as zeros.
    EXPECT_EQ(FormatFixed(0.5, 40).GetLength(), 42);
}

TEST(platform_Numbers, FormatGeneralWithEightDigits)
{
    struct Case {
        double value;
        const wchar_t* expected;
    };
    // An exponent is used when the decimal exponent is below -4 or at least the precision. With 8
    // digits, 12345678 has the exponent 7 and stays plain, while 123456789 has 8 and becomes
    // 1.2345679e+08. 0.0001 is the smallest power of ten still written plainly. Zeros at the end
    // of the fraction are dropped.
    const Case cases[] = {
        {1.0 / 3, L"0.33333333"},
        {2.5, L"2.5"},
        {100, L"100"},
        {-0.1, L"-0.1"},
        {0.0001, L"0.0001"},
        {0.00001, L"1e-05"},
        {12345678, L"12345678"},
        {123456789, L"1.2345679e+08"},
        {1e20, L"1e+20"},
        {0, L"0"},
        {-2.5e-300, L"-2.5e-300"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatGeneral(c.value, 8), c.expected) << c.value;
    // Written as a difference because 9223372036854775808 does not fit in a long long, and the
    // minus sign is applied only after the literal is read.
    EXPECT_EQ(FormatInt(-9223372036854775807LL - 1), L"-9223372036854775808");
}

// The text must be printf's, digit for digit, ties and carries included.
TEST(platform_Numbers, FormatGeneralPrintsWhatPrintfPrints)
{
    // A fixed seed gives the same values in every run, so a failure can be repeated.
    std::mt19937_64 random(20261218);
    std::vector<double> values = {0.5,
                                  2.5,
                                  0.125,
                                  0.15,
                                  9.5,
                                  99.5,
                                  0.00015,
                                  9.9999999e7,
                                  99999999.5,
                                  1e16,
                                  1e22,
                                  1e23,
                                  1.0 / 3,
                                  2.0 / 3,
                                  1e-5,
                                  1e-4,
                                  9.99995e-5,
                                  12345678,
                                  0.1,
                                  5e-324,
                                  -0.0,
                                  -2.5e-7,
                                  1.7976931348623157e308,
                                  4503599627370496.5,
                                  9007199254740993.0};
    // Three values a round and the 25 above make 120,025, each checked below with 17 precisions,
    // so about two million texts are compared.
    for (int i = 0; i < 40000; ++i) {
        // The mask keeps the sign and the 52 fraction bits of a random number. The exponent field
        // is then set to 933 up to 1132, which gives magnitudes from 2^-90 to just under 2^110. It
        // never reaches 0 or 2047, so no infinity, nan or subnormal number can arise.
        const uint64_t bits = (random() & 0x800FFFFFFFFFFFFFull) | ((1023 - 90 + random() % 200) << 52);
        double value = 0;
        // Copies the bits, as reading them through a pointer of another type is undefined.
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
        // Short decimals, which often lie close to a rounding midpoint, and halves, which lie on one.
        values.push_back(static_cast<double>(random() % 2000001) / std::pow(10.0, static_cast<double>(random() % 9)));
        // Up to 2,000,000.5, each of which a double holds exactly, so the tie is a true one.
        values.push_back(static_cast<double>(random() % 2000001) + 0.5);
    }
    char expected[128];
    for (const double value : values) {
        for (int precision = 1; precision <= 17; ++precision) {
            std::snprintf(expected, sizeof expected, "%.*g", precision, value);  // this process's locale is C
            const std::string text(expected);
            // The text is plain ASCII, so widening it byte by byte is enough. ASSERT stops at the
            // first difference; otherwise one mistake could report thousands.
            ASSERT_EQ(FormatGeneral(value, precision), CString(std::wstring(text.begin(), text.end())))
                << "precision " << precision << " value " << text;
        }
    }
}

TEST(platform_Numbers, FormatRoundTripReadsBackExactly)
{
    struct Case {
        double value;
        const wchar_t* expected;
    };
    // The shortest digits that read back as the same double: 0.1 needs one, a third needs sixteen.
    // The smallest and the largest positive double stand for the ends of the range.
    const Case cases[] = {
        {0.1, L"0.1"},
        {1.0 / 3, L"0.3333333333333333"},
        {2.54 / 3, L"0.8466666666666667"},
        {-2.5, L"-2.5"},
        {1e21, L"1e+21"},
        {5e-324, L"5e-324"},
        {1.7976931348623157e308, L"1.7976931348623157e+308"},
        {0, L"0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatRoundTrip(c.value), c.expected) << c.value;
        // Compared exactly and with no tolerance, since reading back the very same value is the
        // point of this form.
        EXPECT_EQ(StrToDoubleC(FormatRoundTrip(c.value)), c.value) << c.value;
    }
    // A nan cannot go into the table, because it is not equal to itself and the comparison after
    // reading back would fail.
    EXPECT_EQ(FormatRoundTrip(std::numeric_limits<double>::quiet_NaN()), L"nan");
    EXPECT_EQ(FormatRoundTrip(-std::numeric_limits<double>::infinity()), L"-inf");
}

TEST(platform_Numbers, FormatExactIsPrintfsSeventeenDigits)
{
    // Awkward values and a spread of magnitudes: every text is "%.17g" and reads back exactly.
    std::vector<double> values = {0.1,
                                  1.0 / 3,
                                  -2.5,
                                  1e21,
                                  5e-324,
                                  1.7976931348623157e308,
                                  0.0,
                                  -0.0,
                                  123456789012345678.0,
                                  9.9999999999999995e-8,
                                  0.5e-4,
                                  2.54 / 3};
    // Adds 21 values from about 1.2e-30 to 1.2e30, each with a long fraction.
    for (int e = -30; e <= 30; e += 3) values.push_back(std::pow(10.0, e) * 1.2345678901234567);
    for (double value : values) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.17g", value);
        // The caller provides the buffer, and kRoundTripChars is large enough for each text here
        // including its terminator.
        wchar_t text[kRoundTripChars];
        // Returns the length without the terminator, which it writes as well; wcslen below depends
        // on it.
        const size_t length = FormatExact(value, text);
        EXPECT_EQ(length, std::wcslen(text));
        EXPECT_EQ(std::wstring(text), std::wstring(expected, expected + std::strlen(expected))) << expected;
        // Seventeen significant digits are enough to bring back any double. The comparison does
        // not tell -0.0 from 0.0; the text compared above does.
        EXPECT_EQ(StrToDoubleC(text), value) << expected;
    }
    wchar_t text[kRoundTripChars];
    FormatExact(std::numeric_limits<double>::infinity(), text);
    EXPECT_EQ(std::wstring(text), L"inf");
}

// to_chars and printf would write "-nan" for a nan with its sign bit set; no number text does.
TEST(platform_Numbers, NonFiniteValuesAreSpelledAlikeByEveryForm)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const wchar_t* expected;
    };
    // copysign sets the sign bit of the nan, which must not show in the text, whereas the sign of
    // an infinity must.
    const Case cases[] = {{nan, L"nan"}, {std::copysign(nan, -1.0), L"nan"}, {inf, L"inf"}, {-inf, L"-inf"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FormatGeneral(c.value, 8).str(), c.expected);
        EXPECT_EQ(FormatFixed(c.value, 2).str(), c.expected);
        EXPECT_EQ(FormatRoundTrip(c.value).str(), c.expected);
        wchar_t text[kRoundTripChars];
        // The returned length has to be right for these spellings too, not just for texts made of
        // digits.
        EXPECT_EQ(FormatExact(c.value, text), std::wcslen(c.expected));
        EXPECT_EQ(std::wstring(text), c.expected);
    }
}

TEST(platform_Numbers, ParseDecimalPrefix)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const wchar_t* text;
        double value;
        size_t consumed;
    };
    // White space before a number counts as consumed, so " 3.5x" gives 4, but without a number
    // behind it nothing is consumed. An exponent counts only with digits: "1e+" is the number 1
    // with one character used. A value out of range becomes infinity or zero, and its whole text
    // is still consumed.
    const Case cases[] = {
        {L" 3.5x", 3.5, 4},    {L"\t\n42", 42, 4}, {L"abc", 0, 0},
        {L"", 0, 0},           {L"   ", 0, 0},     {L"1e5", 1e5, 3},
        {L"1E-2", 0.01, 4},    {L"1e", 1, 1},      {L"1e+", 1, 1},
        {L"1e5.5", 1e5, 3},    {L"-.5", -0.5, 3},  {L".", 0, 0},
        {L"-", 0, 0},          {L"+", 0, 0},       {L"- 5", 0, 0},
        {L"+2", 2, 2},         {L"5.", 5, 2},      {L"1.5.3", 1.5, 3},
        {L"1.5e+3z", 1500, 6}, {L"1,5", 1, 1},  // a comma is never a decimal separator
        {L"0x1A", 0, 1},                        // hexadecimal: only the 0 is a number
        {L"inf", 0, 0},        {L"-inf", 0, 0},    {L"infinity", 0, 0},
        {L"nan", 0, 0},        {L"\u0663", 0, 0},  {L"1e400", inf, 5},
        {L"-1e400", -inf, 6},  {L"1e-400", 0, 6},  {L"123456789012345678901234567890", 1.2345678901234568e29, 30},
    };
    for (const auto& c : cases) {
        // A value that no case expects, so that an untouched output is told from a 0 written to
        // it.
        size_t consumed = 99;
        double value = ParseDecimalPrefix(c.text, &consumed);
        EXPECT_EQ(value, c.value) << "'" << ToUtf8(c.text) << "'";
        EXPECT_EQ(consumed, c.consumed) << "'" << ToUtf8(c.text) << "'";
    }
    // Subnormal numbers are read, not flushed to zero.
    EXPECT_EQ(ParseDecimalPrefix(L"4.9e-324"), std::numeric_limits<double>::denorm_min());
    // The tolerance is a ten-billionth of the value. A result flushed to zero would be off by the
    // full 1e-310 and fail.
    EXPECT_NEAR(ParseDecimalPrefix(L"1e-310"), 1e-310, 1e-320);
    size_t consumed = 99;
    // A null text is read like an empty one and still sets the count to 0.
    EXPECT_EQ(ParseDecimalPrefix(nullptr, &consumed), 0);
    EXPECT_EQ(consumed, 0u);
    EXPECT_EQ(ParseDecimalPrefix(L"7"), 7);  // consumed is optional
}

// --- text encodings ----------------------------------------------------------------------------------

TEST(platform_Encodings, Utf16RoundTripsAndSurrogates)
{
    const std::wstring text = L"A\u00e4\u20ac\U0001F600z";
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give the high surrogate D83D, and
    // its lower ten bits, 0x200, give the low one DE00.
    const std::u16string units = ToUtf16(text);
    EXPECT_EQ(units, (std::u16string{u'A', 0x00E4, 0x20AC, 0xD83D, 0xDE00, u'z'}));
    EXPECT_EQ(FromUtf16(units.data(), units.size()), text);

    struct Case {
        std::u16string units;
        std::wstring expected;
    };
    // Only the half without its partner is replaced, and the unit after it is looked at afresh: of
    // D83D D83D DE00 the first becomes U+FFFD and the other two still form a pair.
    const Case cases[] = {
        {{0xD83D, u'A'}, L"\uFFFDA"},         // high surrogate without its low half
        {{0xDE00}, L"\uFFFD"},                // low surrogate alone
        {{u'A', 0xD83D}, L"A\uFFFD"},         // high surrogate at the very end
        {{0xDE00, 0xD83D}, L"\uFFFD\uFFFD"},  // the halves in the wrong order
        {{0xD83D, 0xD83D, 0xDE00}, L"\uFFFD\U0001F600"},
        {{u'a', 0, u'b'}, std::wstring(L"a\0b", 3)},  // an embedded zero is kept
        {{}, L""},
    };
    for (const auto& c : cases) EXPECT_EQ(FromUtf16(c.units.data(), c.units.size()), c.expected);
    // A null pointer gives an empty text even with a length of 3; nothing is read through it.
    EXPECT_EQ(FromUtf16(nullptr, 3), L"");

    // wchar_t values that are no Unicode scalar value cannot be written as UTF-16.
    if (sizeof(wchar_t) == 4) {
        // One half of a surrogate pair and the first value above U+10FFFF. Each is replaced by one
        // U+FFFD, and the x between them stays.
        const std::wstring bad = {static_cast<wchar_t>(0xD800), L'x', static_cast<wchar_t>(0x110000)};
        EXPECT_EQ(ToUtf16(bad), (std::u16string{0xFFFD, u'x', 0xFFFD}));
    }
}

TEST(platform_Encodings, Utf8)
{
    // The four characters take one, two, three and four bytes, so every length of sequence is
    // written once.
    EXPECT_EQ(ToUtf8(L"a\u00e4\u20ac\U0001F600"), "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(ToUtf8(static_cast<const wchar_t*>(nullptr)), "");
    const std::string valid = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_EQ(FromUtf8(valid.data(), valid.size()), L"a\u00e4\u20ac\U0001F600");

    struct Case {
        std::string bytes;
        std::wstring expected;
    };
    // A broken sequence becomes one U+FFFD however many bytes of it were there: E2 82 gives one,
    // not two. The byte that breaks it off is not swallowed, which is why the z is still read.
    const Case cases[] = {
        {"\xFF", L"\uFFFD"},
        {"\x80z", L"\uFFFDz"},  // continuation byte without a lead
        {"a\xC3", L"a\uFFFD"},  // cut short at the end
        {"\xC3z", L"\uFFFDz"},  // cut short: the next character survives
        {"a\xE2\x82z", L"a\uFFFDz"},
        {"\xED\xA0\x80", L"\uFFFD"},      // an encoded surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD"},  // beyond U+10FFFF
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(FromUtf8(c.bytes.data(), c.bytes.size()), c.expected);

    // Overlong forms must never decode to the character they disguise.
    for (const std::string overlong : {"\xC0\xAF", "\xE0\x80\xAF", "\xF0\x80\x80\xAF", "\xC1\xBF"}) {
        std::wstring decoded = FromUtf8(overlong.data(), overlong.size());
        // How many replacement characters come out is left open. There has to be at least one, as
        // the next check says, and nothing else beside them. C0 AF, for example, must not turn
        // into a slash.
        EXPECT_EQ(decoded.find_first_not_of(L'\uFFFD'), std::wstring::npos) << decoded.size();
        EXPECT_FALSE(decoded.empty());
    }
    // F8 would begin a sequence of five bytes, and FE begins none. UTF-8 ends at four.
    for (const std::string tooLong : {"\xF8\x88\x80\x80\x80", "\xFE"}) {
        std::wstring decoded = FromUtf8(tooLong.data(), tooLong.size());
        EXPECT_EQ(decoded.find_first_not_of(L'\uFFFD'), std::wstring::npos);
    }
    EXPECT_EQ(FromUtf8(nullptr, 4), L"");
}

TEST(platform_Encodings, Windows1252)
{
    // The letter A is written as \x41 because a plain A after \x81 would be read as one more
    // hexadecimal digit. Byte 81 has no character in this encoding and comes through as U+0081.
    const std::string bytes = "\x80\x9F\xE4\x81\x41\x8A\x99";
    EXPECT_EQ(FromWindows1252(bytes.data(), bytes.size()), L"\u20AC\u0178\u00E4\u0081A\u0160\u2122");
}

TEST(platform_Encodings, RoundTripOfEveryPlaneThroughUtf8AndUtf16)
{
    if (sizeof(wchar_t) != 4) GTEST_SKIP() << "needs a 32-bit wchar_t";
    std::wstring all;
    // Takes every character of one or two UTF-8 bytes and then every 37th, which still reaches all
    // 17 planes. Surrogates are skipped below, since they are no characters and would come back as
    // U+FFFD.
    for (char32_t c = 1; c < 0x110000; c += (c < 0x800 ? 1 : 37))
        if (c < 0xD800 || c > 0xDFFF) all += static_cast<wchar_t>(c);
    const std::string utf8 = ToUtf8(all);
    EXPECT_EQ(FromUtf8(utf8.data(), utf8.size()), all);
    const std::u16string utf16 = ToUtf16(all);
    EXPECT_EQ(FromUtf16(utf16.data(), utf16.size()), all);
}

// --- the user's locale ---------------------------------------------------------------------------------

TEST(platform_Locale, LocaleIdFromName)
{
    struct Case {
        const char* name;
        uint32_t id;
    };
    // The encoding behind the point and the modifier behind the @ do not matter, and "-" separates
    // as well as "_". C, POSIX, an unknown language, an empty name and a null one all give 127,
    // the id of the invariant locale.
    const Case cases[] = {
        {"de_DE.UTF-8", 1031},
        {"de_DE", 1031},
        {"de_DE@euro", 1031},
        {"de-DE", 1031},
        {"en-US", 1033},
        {"en_US.UTF-8", 1033},
        {"en_GB", 2057},
        {"fr_FR.UTF-8", 1036},
        {"C", 127},
        {"C.UTF-8", 127},
        {"POSIX", 127},
        {"xx_YY", 127},
        {"", 127},
        {nullptr, 127},
    };
    for (const auto& c : cases) EXPECT_EQ(LocaleIdFromName(c.name), c.id) << (c.name ? c.name : "(null)");
}

TEST(platform_Locale, UserNumericLocaleIdFollowsTheEnvironment)
{
    {
        // LC_NUMERIC comes before LANG: the result is the French 1036 and not the 1033 of LANG.
        Env all("LC_ALL", nullptr), numeric("LC_NUMERIC", "fr_FR.UTF-8"), lang("LANG", "en_US.UTF-8");
        EXPECT_EQ(UserNumericLocaleId(), 1036u);
    }
    {
        // LC_ALL comes before LC_NUMERIC, so the German 1031 wins.
        Env all("LC_ALL", "de_DE.UTF-8"), numeric("LC_NUMERIC", "fr_FR.UTF-8");
        EXPECT_EQ(UserNumericLocaleId(), 1031u);
    }
    {
        // With none of the three there is no error but the invariant locale.
        Env all("LC_ALL", nullptr), numeric("LC_NUMERIC", nullptr), lang("LANG", nullptr);
        EXPECT_EQ(UserNumericLocaleId(), 127u);
    }
}

TEST(platform_Locale, UserDecimalSeparator)
{
    {
        // This part needs no installed locale, so it runs before the test may be skipped.
        Env all("LC_ALL", "C");
        EXPECT_EQ(UserDecimalSeparator(), L'.');
    }
    if (!partfam_test::LocaleInstalled(kGermanLocale))
        GTEST_SKIP() << kGermanLocale << " is not installed (scripts/deps makes it)";
    // Changes only the environment. The process locale stays C, which the last check relies on.
    Env all("LC_ALL", kGermanLocale);
    EXPECT_EQ(UserDecimalSeparator(), L',');
    // Reading it changed nothing in this process.
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

// --- GUIDs ---------------------------------------------------------------------------------------

TEST(platform_Guid, RandomVersionFour)
{
    GUID a, b;
    ASSERT_TRUE(NewRandomGuid(a));
    ASSERT_TRUE(NewRandomGuid(b));
    // The version is in the top four bits of Data3, so a value such as 0x4ABC gives 4 after the
    // shift.
    EXPECT_EQ(a.Data3 >> 12, 4);
    // The variant is in the top two bits, which must be 10. The mask drops the six random bits
    // below them, so this byte lies between 0x80 and 0xBF.
    EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);  // RFC 4122 variant
    EXPECT_EQ(b.Data3 >> 12, 4);
    // 122 of the 128 bits are random, so two equal ids in a row would mean that the source of
    // randomness is broken. The struct has no padding, so its bytes can be compared directly.
    EXPECT_NE(std::memcmp(&a, &b, sizeof a), 0);
}

// --- files ---------------------------------------------------------------------------------------

class platform_Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No slash is added, since the text of TempFolder already ends with one; a test below
        // checks that. mkdtemp replaces the X in place.
        std::string pattern = ToUtf8(TempFolder().str()) + "partfam-platform-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    // An empty name gives the folder itself with a slash at its end, which some tests pass where a
    // file is expected.
    std::wstring Path(const char* name) const
    {
        const std::string p = m_dir + "/" + name;
        return FromUtf8(p.data(), p.size());
    }
    // Lists hidden files too, so a temporary file left behind shows whatever its name. The order
    // is the file system's own and not sorted, which does not matter while the tests expect one
    // entry at most.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(m_dir.c_str())) {
            while (dirent* e = readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }
    // A failed read is recorded as a test failure and the test goes on with the text as it is.
    static std::string Read(const std::wstring& path)
    {
        std::string bytes;
        EXPECT_TRUE(ReadWholeFile(path.c_str(), bytes));
        return bytes;
    }

    std::string m_dir;
};

TEST_F(platform_Files, WriteCreatesAndReplaces)
{
    const std::wstring path = Path("fämily.xml");
    // The length is given because the literal alone would end at its zero byte: 5 letters, the
    // zero and 30 more characters make 36.
    const std::string first("first\0with a zero byte and more text", 36);
    ASSERT_TRUE(WriteFileReplacing(path.c_str(), first.data(), first.size()));
    EXPECT_EQ(Read(path), first);
    EXPECT_TRUE(FileExists(path.c_str()));

    ASSERT_TRUE(WriteFileReplacing(path.c_str(), "2nd", 3));  // shorter: nothing of the old is left
    EXPECT_EQ(Read(path), "2nd");
    // Null is accepted as data when the size is 0, and empties the file. With any other size it is
    // refused, as a later test shows.
    ASSERT_TRUE(WriteFileReplacing(path.c_str(), nullptr, 0));
    EXPECT_EQ(Read(path), "");
    // Three writes leave one entry, so each took its temporary file away or renamed it.
    EXPECT_EQ(Entries(), std::vector<std::string>{"fämily.xml"});

    EXPECT_TRUE(DeleteFileAt(path.c_str()));
    EXPECT_FALSE(FileExists(path.c_str()));
    // Deleting a file that is not there reports false.
    EXPECT_FALSE(DeleteFileAt(path.c_str()));
}

TEST_F(platform_Files, NewFileGetsTheUsualPermissions)
{
    // Fixes the mask so that the result does not depend on who runs the test: 0666 without the
    // bits of 022 is 0644.
    const mode_t old = umask(022);
    const std::wstring path = Path("new.txt");
    ASSERT_TRUE(WriteFileReplacing(path.c_str(), "x", 1));
    // The mask belongs to the whole process, so it is put back for the tests that follow.
    umask(old);
    struct stat st;
    ASSERT_EQ(::stat(ToUtf8(path).c_str(), &st), 0);
    // A temporary file made by mkstemp has the mode 0600, so one renamed into place without a
    // change of mode would be caught here. The mask 0777 drops the bits for the type of file.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(platform_Files, ReplacingKeepsTheFilePermissions)
{
    const std::wstring path = Path("private.txt");
    ASSERT_TRUE(WriteFileReplacing(path.c_str(), "secret", 6));
    // 0600 is not what a new file gets under the usual mask, so a replacement that forgot the old
    // permissions would show.
    ASSERT_EQ(::chmod(ToUtf8(path).c_str(), 0600), 0);
    ASSERT_TRUE(WriteFileReplacing(path.c_str(), "new secret", 10));
    struct stat st;
    ASSERT_EQ(::stat(ToUtf8(path).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(platform_Files, FailedWriteLeavesNoTraceAndKeepsTheOldFile)
{
    // A folder that does not exist.
    const std::wstring missing = Path("missing/file.xml");
    // A missing folder is not created on the way; the write fails and the test folder stays empty.
    EXPECT_FALSE(WriteFileReplacing(missing.c_str(), "x", 1));
    EXPECT_TRUE(Entries().empty());

    // A target that cannot be replaced (a non-empty folder; root may write anywhere else).
    const std::wstring folder = Path("folder");
    ASSERT_EQ(::mkdir(ToUtf8(folder).c_str(), 0755), 0);
    // The file inside makes the folder non-empty, so it cannot be replaced by a rename, and it
    // shows afterwards whether the content survived.
    const std::wstring inside = Path("folder/old.xml");
    ASSERT_TRUE(WriteFileReplacing(inside.c_str(), "old", 3));
    EXPECT_FALSE(WriteFileReplacing(folder.c_str(), "new", 3));
    EXPECT_EQ(Read(inside), "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"folder"});  // no temporary file behind
    EXPECT_TRUE(DeleteFileAt(inside.c_str()));

    // Without a usable path nothing may be created, and the same goes for null data with a size of
    // 4. The list of entries below proves it.
    EXPECT_FALSE(WriteFileReplacing(L"", "x", 1));
    EXPECT_FALSE(WriteFileReplacing(nullptr, "x", 1));
    EXPECT_FALSE(WriteFileReplacing(Path("null-data").c_str(), nullptr, 4));
    EXPECT_EQ(Entries(), std::vector<std::string>{"folder"});
}

TEST_F(platform_Files, ReadingWhatIsNotAFile)
{
    // Filled beforehand because a failed read must clear the output, so that a caller never takes
    // old bytes for the file's content.
    std::string bytes = "stale";
    EXPECT_FALSE(ReadWholeFile(Path("missing.xml").c_str(), bytes));
    EXPECT_EQ(bytes, "");
    bytes = "stale";
    EXPECT_FALSE(ReadWholeFile(Path("").c_str(), bytes));  // the folder itself
    EXPECT_EQ(bytes, "");
    EXPECT_FALSE(ReadWholeFile(nullptr, bytes));
    EXPECT_FALSE(FileExists(Path("").c_str()));
    const CString temp = TempFolder();
    // Callers append a file name directly, as SetUp does, so the slash has to be there.
    EXPECT_EQ(temp.Right(1), L"/");
}

TEST_F(platform_Files, ReplacerTakesEffectOnlyOnCommit)
{
    const std::wstring path = Path("pieces.xml");
    ASSERT_TRUE(WriteFileReplacing(path.c_str(), "old", 3));
    {
        // The block ends without a Commit. The destructor must then drop what was written and take
        // the temporary file away.
        FileReplacer file(path.c_str());
        ASSERT_TRUE(file.IsOpen());
        EXPECT_TRUE(file.Write("new ", 4));
        // The write succeeded, yet the target still has its old content: the new bytes go
        // elsewhere until Commit.
        EXPECT_EQ(Read(path), "old");
    }  // never committed
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"pieces.xml"});

    // Pieces smaller and larger than what is gathered before writing, in order.
    const std::string large(200000, 'x');
    FileReplacer file(path.c_str());
    ASSERT_TRUE(file.IsOpen());
    // A small piece, a large one and a small one again. Were the large piece written straight
    // through while "a" still waited in the buffer, the two would change places in the file.
    EXPECT_TRUE(file.Write("a", 1));
    EXPECT_TRUE(file.Write(large.data(), large.size()));
    EXPECT_TRUE(file.Write("b", 1));
    EXPECT_TRUE(file.Commit());
    EXPECT_EQ(Read(path), "a" + large + "b");
    // A replacer can be committed once. The second call fails and leaves the file as the first one
    // made it.
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(Entries(), std::vector<std::string>{"pieces.xml"});

    // When the temporary file cannot be made, the object still exists, and each later call returns
    // false. Callers may therefore check only the result of Commit.
    FileReplacer nowhere(Path("missing/file.xml").c_str());
    EXPECT_FALSE(nowhere.IsOpen());
    EXPECT_FALSE(nowhere.Write("x", 1));
    EXPECT_FALSE(nowhere.Commit());
}

TEST_F(platform_Files, WriteProtectionGoesByThePermissionBits)
{
    ASSERT_TRUE(WriteFileReplacing(Path("writable.xml").c_str(), "x", 1));
    ASSERT_TRUE(WriteFileReplacing(Path("read-only.xml").c_str(), "x", 1));
    // Takes the write bit from the owner, the group and all others.
    ASSERT_EQ(::chmod(ToUtf8(Path("read-only.xml")).c_str(), 0444), 0);
    const struct {
        const wchar_t* what;
        std::wstring path;
        bool protectedFile;
    } cases[] = {
        {L"writable", Path("writable.xml"), false},
        // Also for root, who could write it.
        {L"read-only", Path("read-only.xml"), true},
        {L"missing", Path("missing.xml"), false},
        {L"the folder", Path(""), false},
    };
    // A missing file and a folder do not count as protected, and neither does a null path.
    for (const auto& c : cases) EXPECT_EQ(IsWriteProtected(c.path.c_str()), c.protectedFile) << ToUtf8(c.what);
    EXPECT_FALSE(IsWriteProtected(nullptr));
    ::chmod(ToUtf8(Path("read-only.xml")).c_str(), 0644);
}

// --- message sink and clipboard --------------------------------------------------------------------

namespace {
class RecordingSink : public IMessageSink {
public:
    void ShowMessage(const wchar_t* caption, const wchar_t* text) override
    {
        // Builds a std::wstring from the caption, which must not be null. ShowMessage therefore
        // has to pass empty texts on in place of null pointers, and the test below expects just
        // "|" for them.
        m_messages.push_back(std::wstring(caption) + L"|" + text);
    }
    std::vector<std::wstring> m_messages;
};

class FakeClipboard : public IClipboard {
public:
    bool SetBitmap(const std::vector<uint8_t>& dib) override
    {
        m_dib = dib;
        return true;
    }
    bool GetBitmap(std::vector<uint8_t>& dib) override
    {
        // Copies the bytes out even when there are none, so an old bitmap in the caller's vector
        // is cleared when the result is false.
        dib = m_dib;
        return !m_dib.empty();
    }
    // An empty vector stands for no bitmap; there is no separate flag.
    bool HasBitmap() override { return !m_dib.empty(); }
    std::vector<uint8_t> m_dib;
};
}  // namespace

TEST(platform_Hooks, MessageSink)
{
    RecordingSink sink;
    // Only the address is handed over and the sink is a local variable, so it has to be taken out
    // again before the test ends.
    SetMessageSink(&sink);
    ShowMessage(L"C:/parts/family.xml", L"Größe fehlt");
    ShowMessage(nullptr, nullptr);
    // Null brings back the default, which the second half of the test uses.
    SetMessageSink(nullptr);
    EXPECT_EQ(sink.m_messages, (std::vector<std::wstring>{L"C:/parts/family.xml|Größe fehlt", L"|"}));

    // The default writes "caption: text" as UTF-8 to standard error.
    testing::internal::CaptureStderr();
    ShowMessage(L"family.xml", L"Größe \U0001F600");
    // The literal is split before the e because it is a hexadecimal digit and would otherwise be
    // read as part of \x9F.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "family.xml: Gr\xC3\xB6\xC3\x9F"
              "e \xF0\x9F\x98\x80\n");
    // Still two messages: the sink that was taken out no longer receives anything.
    EXPECT_EQ(sink.m_messages.size(), 2u);
}

TEST(platform_Hooks, Clipboard)
{
    const std::vector<uint8_t> dib = {40, 0, 0, 0, 1, 2, 3};
    // No clipboard has been set here, so this one is the in-process default.
    ASSERT_TRUE(Clipboard().SetBitmap(dib));
    EXPECT_TRUE(Clipboard().HasBitmap());
    std::vector<uint8_t> out;
    ASSERT_TRUE(Clipboard().GetBitmap(out));
    EXPECT_EQ(out, dib);

    FakeClipboard host;
    SetClipboard(&host);
    // The very object that was set is returned, not a copy or a wrapper.
    EXPECT_EQ(&Clipboard(), &host);
    // The new clipboard starts empty: a bitmap is not carried over from one to the other.
    EXPECT_FALSE(Clipboard().HasBitmap());
    ASSERT_TRUE(Clipboard().SetBitmap({9}));
    // Read directly from the fake, so the check does not depend on its GetBitmap.
    EXPECT_EQ(host.m_dib, std::vector<uint8_t>{9});

    SetClipboard(nullptr);  // back to the in-process clipboard, which kept its bitmap
    ASSERT_TRUE(Clipboard().GetBitmap(out));
    EXPECT_EQ(out, dib);
}
