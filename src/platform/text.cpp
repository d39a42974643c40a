// Numbers under C conventions and text encodings.
#include <partfam/platform.h>

#include "platform/locale.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cwchar>

namespace partfam {

locale_t CLocale()
{
    static locale_t locale = [] {
        locale_t l = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (l == static_cast<locale_t>(0)) l = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        return l;
    }();
    return locale;
}

// Number texts are ASCII: each char widens as it stands.
static CString Widen(const char* begin, const char* end)
{
    return CString(std::wstring(begin, end));
}

static size_t Widen(const char* begin, const char* end, wchar_t* out)
{
    size_t length = 0;
    for (const char* p = begin; p != end; ++p) out[length++] = static_cast<wchar_t>(*p);
    out[length] = 0;
    return length;
}

// nan and inf as every number text spells them: to_chars would also write "-nan".
static const char* NonFinite(double value)
{
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return nullptr;
}

CString FormatFixed(double value, int decimals)
{
    if (decimals < 0) decimals = 0;
    if (const char* text = NonFinite(value)) return Widen(text, text + std::strlen(text));
    // A double has at most 309 integer digits; the buffer holds them and the decimals.
    std::vector<char> buffer(static_cast<size_t>(decimals) + 330);
    auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return CString();
    return Widen(buffer.data(), r.ptr);
}

namespace {

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 Wide128;

// The significant digits of |value| rounded to `precision` (1 to 17) digits the way printf
// rounds (the exact binary value, ties to even), and the decimal exponent of the first digit:
// |value| = m * 2^q, and m * 2^q * 10^k is split into its whole part and the rest exactly in
// 128-bit integers. false for values whose numbers would not fit; the caller then uses the
// general routine.
bool ExactDigits(double value, int precision, uint64_t& digits, int& exponent)
{
    static const auto powers = [] {
        std::array<Wide128, 39> p{};
        p[0] = 1;
        for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
        return p;
    }();
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int field = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t m = bits & ((uint64_t(1) << 52) - 1);
    if (field != 0) m |= uint64_t(1) << 52;
    const int q = (field != 0 ? field : 1) - 1075;  // |value| = m * 2^q
    if (m == 0) return false;
    const auto low = static_cast<uint64_t>(powers[static_cast<size_t>(precision - 1)]);
    const auto high = static_cast<uint64_t>(powers[static_cast<size_t>(precision)]);
    // A first guess at the exponent: that of 2^(q + 52) (log10(2) ~ 78913 / 2^18), or one more
    // when |value| reaches the next power of ten. The powers beyond 10^22 are rounded, so the
    // guess can still be one off: the whole part found corrects it.
    static const auto tens = [] {
        std::array<double, 640> t{};
        for (size_t i = 0; i < t.size(); ++i) t[i] = std::pow(10.0, static_cast<double>(i) - 330);
        return t;
    }();
    int e = ((q + 52) * 78913) >> 18;
    const int next = e + 1 + 330;
    if (next >= 0 && next < static_cast<int>(tens.size()) && std::fabs(value) >= tens[static_cast<size_t>(next)]) ++e;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int k = precision - 1 - e;
        if (k > 22 || k < -38) return false;  // m * 10^22 < 2^127
        Wide128 numerator = k >= 0 ? Wide128(m) * powers[static_cast<size_t>(k)] : Wide128(m);
        Wide128 whole = 0;
        Wide128 rest = 0;
        Wide128 divisor = 1;
        if (q >= 0) {
            if (q >= 64 || (numerator >> (127 - q)) != 0) return false;
            numerator <<= q;
        }
        if (k >= 0 && q < 0) {
            const int shift = -q;
            if (shift >= 127) return false;
            divisor = Wide128(1) << shift;
            whole = numerator >> shift;
            rest = numerator & (divisor - 1);
        } else {
            if (k < 0) divisor = powers[static_cast<size_t>(-k)];
            if (q < 0) {
                const int shift = -q;
                if (shift >= 127 || (divisor >> (127 - shift)) != 0) return false;
                divisor <<= shift;
            }
            whole = numerator / divisor;
            rest = numerator % divisor;
        }
        if (whole < low) {
            --e;
            continue;
        }
        if (whole >= high) {
            ++e;
            continue;
        }
        auto d = static_cast<uint64_t>(whole);
        const Wide128 other = divisor - rest;
        if (rest > other || (rest == other && (d & 1) != 0)) ++d;
        if (d == high) {  // 9.99...95 rounded up to 10.0...
            d = low;
            ++e;
        }
        digits = d;
        exponent = e;
        return true;
    }
    return false;
}
#else
bool ExactDigits(double, int, uint64_t&, int&)
{
    return false;
}
#endif

// "%.*g" for 1 to 17 digits from ExactDigits, laid out as printf lays it out: plain for an
// exponent from -4 to precision - 1, else d.ddde+XX; trailing zeros dropped. out has room for
// kRoundTripChars chars; returns the end of the text, or null when ExactDigits gives nothing.
char* FormatGeneralExact(double value, int precision, char* out)
{
    uint64_t digits = 0;
    int exponent = 0;
    if (precision > 17 || !ExactDigits(value, precision, digits, exponent)) return nullptr;
    char text[20];
    const char* end = std::to_chars(text, text + sizeof text, digits).ptr;
    while (end - text > 1 && end[-1] == '0') --end;
    const int count = static_cast<int>(end - text);

    char* p = out;
    if (value < 0) *p++ = '-';
    if (exponent >= 0 && exponent < precision) {
        for (int i = 0; i <= exponent; ++i) *p++ = i < count ? text[i] : '0';
        if (count > exponent + 1) *p++ = '.';
        for (int i = exponent + 1; i < count; ++i) *p++ = text[i];
    } else if (exponent < 0 && exponent >= -4) {
        *p++ = '0';
        *p++ = '.';
        for (int i = exponent + 1; i < 0; ++i) *p++ = '0';
        for (int i = 0; i < count; ++i) *p++ = text[i];
    } else {
        *p++ = text[0];
        if (count > 1) *p++ = '.';
        for (int i = 1; i < count; ++i) *p++ = text[i];
        *p++ = 'e';
        *p++ = exponent < 0 ? '-' : '+';
        // At least two exponent digits, as printf writes them.
        if (exponent > -10 && exponent < 10) *p++ = '0';
        p = std::to_chars(p, p + 3, exponent < 0 ? -exponent : exponent).ptr;
    }
    return p;
}

}  // namespace

CString FormatGeneral(double value, int precision)
{
    if (const char* text = NonFinite(value)) return Widen(text, text + std::strlen(text));
    // At most 64 digits, which the buffer holds with a sign, the point and an exponent.
    char buffer[64 + 32];
    precision = std::clamp(precision, 1, 64);
    // Every evaluated cell is printed, and to_chars with a precision is slower: the integer way first.
    if (const char* end = FormatGeneralExact(value, precision, buffer)) return Widen(buffer, end);
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    if (r.ec != std::errc()) return CString();
    return Widen(buffer, r.ptr);
}

size_t FormatRoundTrip(double value, wchar_t* out)
{
    if (const char* text = NonFinite(value)) return Widen(text, text + std::strlen(text), out);
    char buffer[kRoundTripChars];
    auto r = std::to_chars(buffer, buffer + sizeof buffer - 1, value);
    return Widen(buffer, r.ec == std::errc() ? r.ptr : buffer, out);
}

size_t FormatExact(double value, wchar_t* out)
{
    if (const char* text = NonFinite(value)) return Widen(text, text + std::strlen(text), out);
    char buffer[kRoundTripChars];
    if (const char* end = FormatGeneralExact(value, 17, buffer)) return Widen(buffer, end, out);
    auto r = std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::general, 17);
    return Widen(buffer, r.ec == std::errc() ? r.ptr : buffer, out);
}

CString FormatRoundTrip(double value)
{
    wchar_t text[kRoundTripChars];
    const size_t length = FormatRoundTrip(value, text);
    return CString(std::wstring(text, length));
}

CString FormatInt(long long value)
{
    char buffer[32];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return Widen(buffer, r.ptr);
}

double ParseDecimalPrefix(const wchar_t* text, size_t* consumed)
{
    if (consumed) *consumed = 0;
    if (text == nullptr) return 0;
    const wchar_t* p = text;
    while (*p && IsSpaceChar(*p)) ++p;
    std::string ascii;
    if (*p == L'+' || *p == L'-') ascii += static_cast<char>(*p++);
    size_t digits = 0;
    while (IsDigitChar(*p)) ascii += static_cast<char>(*p++), ++digits;
    if (*p == L'.') {
        const wchar_t* dot = p++;
        size_t fraction = 0;
        std::string tail = ".";
        while (IsDigitChar(*p)) tail += static_cast<char>(*p++), ++fraction;
        if (digits + fraction == 0) p = dot;
        else ascii += tail, digits += fraction;
    }
    if (digits == 0) return 0;
    if (*p == L'e' || *p == L'E') {
        const wchar_t* q = p + 1;
        std::string exponent = "e";
        if (*q == L'+' || *q == L'-') exponent += static_cast<char>(*q++);
        if (IsDigitChar(*q)) {
            while (IsDigitChar(*q)) exponent += static_cast<char>(*q++);
            ascii += exponent;
            p = q;
        }
    }
    double value = 0;
    const char* first = ascii.c_str();
    if (*first == '+') ++first;  // from_chars takes no plus sign
    auto r = std::from_chars(first, ascii.c_str() + ascii.size(), value);
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity, underflow as zero, like strtod.
        bool negative = ascii[0] == '-';
        size_t e = ascii.find('e');
        bool big = e == std::string::npos || ascii[e + 1] != '-';
        value = big ? HUGE_VAL : 0.0;
        if (negative) value = -value;
    }
    if (consumed) *consumed = static_cast<size_t>(p - text);
    return value;
}

double StrToDoubleC(const wchar_t* text, size_t* consumed)
{
    if (consumed) *consumed = 0;
    if (text == nullptr) return 0;
    wchar_t* end = nullptr;
    double value = wcstod_l(text, &end, CLocale());
    if (consumed) *consumed = static_cast<size_t>(end - text);
    return value;
}

// --- encodings -----------------------------------------------------------------------------------

static constexpr char32_t kReplacement = 0xFFFD;

static bool IsScalar(char32_t c) { return c < 0x110000 && (c < 0xD800 || c > 0xDFFF); }

// Code points of a wide text; on a 16-bit wchar_t the surrogate pairs are joined.
template <typename Fn>
static void ForEachCodePoint(const wchar_t* text, size_t count, Fn fn)
{
    for (size_t i = 0; i < count; ++i) {
        char32_t c = static_cast<char32_t>(text[i]);
        if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && i + 1 < count) {
            char32_t low = static_cast<char32_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        fn(IsScalar(c) ? c : kReplacement);
    }
}

static void AppendWide(std::wstring& out, char32_t c)
{
    if (sizeof(wchar_t) == 2 && c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (c >> 10));
        out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<wchar_t>(c);
    }
}

std::u16string ToUtf16(const std::wstring& text)
{
    std::u16string out;
    out.reserve(text.size());
    ForEachCodePoint(text.data(), text.size(), [&](char32_t c) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    });
    return out;
}

std::wstring FromUtf16(const char16_t* units, size_t count)
{
    std::wstring out;
    if (units == nullptr) return out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(units[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        AppendWide(out, c);
    }
    return out;
}

static std::string Utf8Of(const wchar_t* text, size_t count)
{
    std::string out;
    out.resize(count);
    // Most text is ASCII: copy that straight, and convert from the first other character on.
    size_t i = 0;
    for (; i < count; ++i) {
        wchar_t c = text[i];
        if (c >= 0x80 || c < 0) break;
        out[i] = static_cast<char>(c);
    }
    if (i == count) return out;
    out.resize(i);
    out.reserve(count + (count - i) / 2);
    ForEachCodePoint(text + i, count - i, [&](char32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    });
    return out;
}

std::string ToUtf8(const wchar_t* text) { return text ? Utf8Of(text, std::wcslen(text)) : std::string(); }

std::string ToUtf8(const std::wstring& text) { return Utf8Of(text.data(), text.size()); }

size_t DecodeUtf8(const char* bytes, size_t count, wchar_t* out)
{
    if (bytes == nullptr) return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0, n = 0;
    auto put = [&](char32_t c) {
        if (sizeof(wchar_t) == 2 && c >= 0x10000) {
            c -= 0x10000;
            out[n++] = static_cast<wchar_t>(0xD800 + (c >> 10));
            out[n++] = static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
        } else {
            out[n++] = static_cast<wchar_t>(c);
        }
    };
    while (i < count) {
        unsigned char b = s[i];
        if (b < 0x80) {
            out[n++] = static_cast<wchar_t>(b);
            ++i;
            continue;
        }
        char32_t c;
        size_t extra;
        if ((b & 0xE0) == 0xC0) c = b & 0x1F, extra = 1;
        else if ((b & 0xF0) == 0xE0) c = b & 0x0F, extra = 2;
        else if ((b & 0xF8) == 0xF0) c = b & 0x07, extra = 3;
        else {
            put(kReplacement);
            ++i;
            continue;
        }
        size_t j = 1;
        for (; j <= extra && i + j < count && (s[i + j] & 0xC0) == 0x80; ++j) c = (c << 6) | (s[i + j] & 0x3F);
        static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (j != extra + 1 || c < kMin[extra] || !IsScalar(c)) {
            put(kReplacement);
            i += j;  // the lead byte and the continuation bytes it took
            continue;
        }
        put(c);
        i += extra + 1;
    }
    return n;
}

std::wstring FromUtf8(const char* bytes, size_t count)
{
    // Never more wide characters than bytes (a four-byte sequence gives at most two).
    std::wstring out(bytes ? count : 0, L'\0');
    out.resize(DecodeUtf8(bytes, count, &out[0]));
    return out;
}

std::wstring FromWindows1252(const char* bytes, size_t count)
{
    // 0x80 to 0x9F differ from Latin-1; the five unassigned codes map to themselves.
    static const char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::wstring out;
    if (bytes == nullptr) return out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        out += static_cast<wchar_t>(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b);
    }
    return out;
}

}  // namespace partfam

namespace partfam {

// Reads [ws][sign]digits[.digits][ws] and rounds half to even; false for anything else.
static bool ParseRoundedInteger(const wchar_t* text, long long& out)
{
    if (text == nullptr) return false;
    const wchar_t* p = text;
    while (IsSpaceChar(*p)) ++p;
    bool negative = false;
    if (*p == L'+' || *p == L'-') negative = (*p++ == L'-');
    long long value = 0;
    size_t digits = 0;
    constexpr long long kLimit = 1LL << 40;  // far beyond 32 bits; stop growing, keep reading
    bool tooBig = false;
    while (IsDigitChar(*p)) {
        if (value < kLimit) value = value * 10 + (*p - L'0');
        else tooBig = true;
        ++p, ++digits;
    }
    size_t fractionDigits = 0;
    int firstFraction = -1;
    bool restNonZero = false;
    if (*p == L'.') {
        ++p;
        while (IsDigitChar(*p)) {
            if (fractionDigits == 0) firstFraction = *p - L'0';
            else if (*p != L'0') restNonZero = true;
            ++p, ++fractionDigits;
        }
    }
    if (digits + fractionDigits == 0) return false;
    while (IsSpaceChar(*p)) ++p;
    if (*p != 0) return false;
    if (firstFraction > 5 || (firstFraction == 5 && (restNonZero || (value & 1)))) ++value;
    if (tooBig) value = kLimit;
    out = negative ? -value : value;
    return true;
}

bool VarI4FromStr(const wchar_t* text, int32_t& out)
{
    long long v;
    if (!ParseRoundedInteger(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool VarI2FromStr(const wchar_t* text, int16_t& out)
{
    long long v;
    if (!ParseRoundedInteger(text, v) || v < INT16_MIN || v > INT16_MAX) return false;
    out = static_cast<int16_t>(v);
    return true;
}

bool VarBoolFromStr(const wchar_t* text, bool& out)
{
    if (text == nullptr) return false;
    CString trimmed(text);
    trimmed.Trim();
    if (trimmed.CompareNoCase(L"true") == 0) return out = true, true;
    if (trimmed.CompareNoCase(L"false") == 0) return out = false, true;
    if (trimmed.IsEmpty()) return false;
    size_t used = 0;
    double value = ParseDecimalPrefix(trimmed, &used);
    if (used != static_cast<size_t>(trimmed.GetLength())) return false;
    out = value != 0;
    return true;
}

}  // namespace partfam
