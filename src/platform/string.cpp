// CString, case mapping, owned strings and tagged values.
#include <partfam/platform.h>

#include "platform/locale.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace partfam {

// ASCII without the locale object: ids are mostly ASCII, every look-up of a column or row by id
// maps its text, and for ASCII the simple case mapping changes a-z and A-Z only.
wchar_t ToUpperChar(wchar_t ch)
{
    // The cast makes a negative wchar_t, where the type is signed, a large number, so it goes to
    // the locale function and not to the ASCII branch.
    if (static_cast<uint32_t>(ch) >= 0x80) return static_cast<wchar_t>(towupper_l(ch, CLocale()));
    return ch >= L'a' && ch <= L'z' ? static_cast<wchar_t>(ch - L'a' + L'A') : ch;
}
wchar_t ToLowerChar(wchar_t ch)
{
    if (static_cast<uint32_t>(ch) >= 0x80) return static_cast<wchar_t>(towlower_l(ch, CLocale()));
    return ch >= L'A' && ch <= L'Z' ? static_cast<wchar_t>(ch - L'A' + L'a') : ch;
}
bool IsAlphaChar(wchar_t ch) { return iswalpha_l(ch, CLocale()) != 0; }
// Digits of other scripts do not count, so a text that passes holds only the characters 0 to 9.
bool IsDigitChar(wchar_t ch) { return ch >= L'0' && ch <= L'9'; }
bool IsSpaceChar(wchar_t ch) { return iswspace_l(ch, CLocale()) != 0; }
bool IsAlnumChar(wchar_t ch) { return IsAlphaChar(ch) || IsDigitChar(ch); }

CString::CString(const wchar_t* text)
{
    if (text) m_text = text;
}

// Copies exactly length characters without looking for a terminator, so text must hold that many.
// A null text or a length of 0 or less gives an empty string.
CString::CString(const wchar_t* text, int length)
{
    if (text && length > 0) m_text.assign(text, static_cast<size_t>(length));
}

CString::CString(wchar_t ch, int repeat)
{
    if (repeat > 0) m_text.assign(static_cast<size_t>(repeat), ch);
}

// An index out of range gives 0 instead of failing; SetAt likewise ignores one.
wchar_t CString::GetAt(int index) const
{
    if (index < 0 || index >= GetLength()) return 0;
    return m_text[static_cast<size_t>(index)];
}

void CString::SetAt(int index, wchar_t ch)
{
    if (index >= 0 && index < GetLength()) m_text[static_cast<size_t>(index)] = ch;
}

// Turns the library's "not found" value into -1, which the callers of the search methods test for.
static int ToPos(size_t pos) { return pos == std::wstring::npos ? -1 : static_cast<int>(pos); }

int CString::Find(wchar_t ch, int start) const
{
    if (start < 0 || start >= GetLength()) return -1;
    return ToPos(m_text.find(ch, static_cast<size_t>(start)));
}

int CString::Find(const wchar_t* sub, int start) const
{
    // Here start may equal the length, unlike in the search for a character: an empty sub is then
    // found at the very end.
    if (sub == nullptr || start < 0 || start > GetLength()) return -1;
    return ToPos(m_text.find(sub, static_cast<size_t>(start)));
}

int CString::ReverseFind(wchar_t ch) const { return ToPos(m_text.rfind(ch)); }

int CString::FindOneOf(const wchar_t* chars) const
{
    if (chars == nullptr || *chars == 0) return -1;
    return ToPos(m_text.find_first_of(chars));
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

// Cuts the range to the text. From "abcdef", Mid(4, 5) has its count cut to 2 and gives "ef"; a
// negative first becomes 0 without shortening count, so Mid(-2, 3) gives "abc".
CString CString::Mid(int first, int count) const
{
    if (first < 0) first = 0;
    if (first >= GetLength() || count <= 0) return CString();
    // Compared by subtraction, as first + count could overflow for a large count.
    if (count > GetLength() - first) count = GetLength() - first;
    return CString(m_text.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const
{
    if (count <= 0) return CString();
    if (count >= GetLength()) return *this;
    return Mid(GetLength() - count, count);
}

CString& CString::MakeUpper()
{
    for (auto& ch : m_text) ch = ToUpperChar(ch);
    return *this;
}

CString& CString::MakeLower()
{
    for (auto& ch : m_text) ch = ToLowerChar(ch);
    return *this;
}

CString& CString::MakeReverse()
{
    m_text.assign(m_text.rbegin(), m_text.rend());
    return *this;
}

// The right end goes first, which leaves less text for the left trim to move.
CString& CString::Trim() { return TrimRight().TrimLeft(); }

CString& CString::TrimLeft()
{
    size_t i = 0;
    while (i < m_text.size() && IsSpaceChar(m_text[i])) ++i;
    m_text.erase(0, i);
    return *this;
}

CString& CString::TrimRight()
{
    size_t n = m_text.size();
    while (n > 0 && IsSpaceChar(m_text[n - 1])) --n;
    m_text.resize(n);
    return *this;
}

// A zero ch makes an empty set, and the overloads called here then trim nothing.
CString& CString::Trim(wchar_t ch)
{
    const wchar_t set[2] = {ch, 0};
    return TrimRight(set).TrimLeft(set);
}

CString& CString::TrimLeft(const wchar_t* chars)
{
    if (chars == nullptr || *chars == 0) return *this;
    size_t i = m_text.find_first_not_of(chars);
    m_text.erase(0, i == std::wstring::npos ? m_text.size() : i);
    return *this;
}

CString& CString::TrimRight(const wchar_t* chars)
{
    if (chars == nullptr || *chars == 0) return *this;
    size_t i = m_text.find_last_not_of(chars);
    // If every character is in the set, nothing is found and the whole text goes; otherwise the
    // last character kept is at i, so i + 1 remain.
    m_text.resize(i == std::wstring::npos ? 0 : i + 1);
    return *this;
}

int CString::Replace(wchar_t oldCh, wchar_t newCh)
{
    int count = 0;
    for (auto& ch : m_text) {
        if (ch == oldCh) {
            ch = newCh;
            ++count;
        }
    }
    return count;
}

// Replaces from left to right and returns the number of replacements.
int CString::Replace(const wchar_t* oldText, const wchar_t* newText)
{
    // An empty search text would be found at the same place forever, so it is refused.
    if (oldText == nullptr || *oldText == 0) return 0;
    const std::wstring from(oldText);
    const std::wstring to(newText ? newText : L"");
    std::wstring result;
    int count = 0;
    size_t pos = 0;
    for (;;) {
        size_t hit = m_text.find(from, pos);
        if (hit == std::wstring::npos) break;
        result.append(m_text, pos, hit - pos);
        result += to;
        // The search goes on behind the match in the old text, so inserted text is never searched.
        // Replacing "aa" by "b" in "aaa" hits at 0, goes on at 2, and gives "ba" with a count of
        // 1.
        pos = hit + from.size();
        ++count;
    }
    if (count == 0) return 0;
    result.append(m_text, pos, std::wstring::npos);
    m_text.swap(result);
    return count;
}

int CString::Remove(wchar_t ch)
{
    size_t before = m_text.size();
    std::wstring kept;
    kept.reserve(before);
    for (wchar_t c : m_text)
        if (c != ch) kept += c;
    m_text.swap(kept);
    return static_cast<int>(before - m_text.size());
}

int CString::Insert(int index, wchar_t ch)
{
    const wchar_t text[2] = {ch, 0};
    return Insert(index, text);
}

// An index outside the text is moved to the nearer end. A null text inserts nothing; the length is
// returned either way.
int CString::Insert(int index, const wchar_t* text)
{
    if (text) {
        if (index < 0) index = 0;
        if (index > GetLength()) index = GetLength();
        m_text.insert(static_cast<size_t>(index), text);
    }
    return GetLength();
}

int CString::Delete(int index, int count)
{
    // A count reaching past the end is cut by erase, so only the start needs a check.
    if (index >= 0 && index < GetLength() && count > 0) m_text.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}

// Formats into a stack buffer first and falls back to a growing stream. A null or bad format gives
// an empty string.
static std::wstring FormatV(const wchar_t* format, va_list args)
{
    if (format == nullptr) return std::wstring();
    // Keeps the decimal point a period whatever the process locale is, and gives the thread its
    // former locale back on return.
    ScopedCLocale cLocale;
    wchar_t buffer[256];
    va_list copy;
    // The first attempt uses up its argument list, and the second needs the arguments from the
    // start, so the first works on a copy.
    va_copy(copy, args);
    int n = vswprintf(buffer, sizeof buffer / sizeof buffer[0], format, copy);
    va_end(copy);
    if (n >= 0) return std::wstring(buffer, static_cast<size_t>(n));
    // vswprintf fails alike for a short buffer and a bad format; a memory stream grows as
    // needed, so its failure means the format.
    wchar_t* data = nullptr;
    size_t size = 0;
    FILE* stream = open_wmemstream(&data, &size);
    if (stream == nullptr) return std::wstring();
    n = vfwprintf(stream, format, args);
    // Closing flushes the stream and settles data and size, so both are read only afterwards. The
    // buffer then belongs to this function, which frees it below.
    std::fclose(stream);
    std::wstring text = n < 0 ? std::wstring() : std::wstring(data, size);
    std::free(data);
    return text;
}

void CString::Format(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    // The result is complete before m_text is replaced, so the string's own text may be among the
    // arguments.
    m_text = FormatV(format, args);
    va_end(args);
}

void CString::AppendFormat(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    m_text += FormatV(format, args);
    va_end(args);
}

int CString::Compare(const wchar_t* other) const { return m_text.compare(other ? other : L""); }

int CString::CompareNoCase(const wchar_t* other) const
{
    const wchar_t* a = m_text.c_str();
    const wchar_t* b = other ? other : L"";
    for (;; ++a, ++b) {
        // Both characters are mapped before they are compared, so the order is that of the
        // upper-case texts. "ab" against "ABC" is equal twice, then 0 meets C and the result is
        // -1.
        wchar_t ca = ToUpperChar(*a), cb = ToUpperChar(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

CString& CString::operator+=(const wchar_t* other)
{
    if (other) m_text += other;
    return *this;
}

CString UpperCased(const wchar_t* text) { return CString(text).MakeUpper(); }
CString LowerCased(const wchar_t* text) { return CString(text).MakeLower(); }
bool EqualsNoCase(const wchar_t* a, const wchar_t* b) { return CString(a).CompareNoCase(b) == 0; }

// --- owned strings -----------------------------------------------------------------------------

wchar_t* SysAllocString(const wchar_t* text)
{
    if (text == nullptr) return nullptr;
    return SysAllocStringLen(text, wcslen(text));
}

// Returns a copy with a terminator that the caller must release with SysFreeString, or null if
// memory runs out. A null text gives length zero characters, to be filled in by the caller.
wchar_t* SysAllocStringLen(const wchar_t* text, size_t length)
{
    auto* copy = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
    if (copy == nullptr) return nullptr;
    if (text) std::memcpy(copy, text, length * sizeof(wchar_t));
    else std::memset(copy, 0, length * sizeof(wchar_t));
    copy[length] = 0;
    return copy;
}

void SysFreeString(wchar_t* text) { std::free(text); }

wchar_t* SysAllocStringFromUtf8(const char* bytes, size_t count)
{
    // No UTF-8 byte yields more than one character, so count + 1 places are enough. The two bytes
    // of "é" reserve 3 places, of which the character and the terminator use 2.
    auto* text = static_cast<wchar_t*>(std::malloc((count + 1) * sizeof(wchar_t)));
    if (text == nullptr) return nullptr;
    size_t length = DecodeUtf8(bytes, count, text);
    text[length] = 0;
    if (length < count) {
        // Give back what multi-byte sequences left unused.
        if (auto* shrunk = static_cast<wchar_t*>(std::realloc(text, (length + 1) * sizeof(wchar_t)))) text = shrunk;
    }
    return text;
}

// Counts up to the first zero character, so a string made with zeros inside reports only the part
// before them.
size_t SysStringLen(const wchar_t* text) { return text ? wcslen(text) : 0; }

CComBSTR::CComBSTR(const wchar_t* text) : m_str(SysAllocString(text)) {}
CComBSTR::CComBSTR(const CComBSTR& other) : m_str(SysAllocString(other.m_str)) {}
// The source gives up its pointer; otherwise both destructors would free the same string.
CComBSTR::CComBSTR(CComBSTR&& other) noexcept : m_str(other.m_str) { other.m_str = nullptr; }

CComBSTR& CComBSTR::operator=(const CComBSTR& other)
{
    if (&other != this) *this = other.m_str;
    return *this;
}

CComBSTR& CComBSTR::operator=(CComBSTR&& other) noexcept
{
    if (&other != this) {
        SysFreeString(m_str);
        m_str = other.m_str;
        other.m_str = nullptr;
    }
    return *this;
}

CComBSTR& CComBSTR::operator=(const wchar_t* text)
{
    if (text != m_str) {
        // Copied before the old string is freed, because text may point into the middle of it.
        wchar_t* copy = SysAllocString(text);
        SysFreeString(m_str);
        m_str = copy;
    }
    return *this;
}

CComBSTR::~CComBSTR() { SysFreeString(m_str); }

void CComBSTR::Empty()
{
    SysFreeString(m_str);
    m_str = nullptr;
}

// Takes ownership, so text must come from the allocation functions above. Attaching the pointer
// already held must do nothing, or it would be freed while still in use.
void CComBSTR::Attach(wchar_t* text)
{
    if (text == m_str) return;
    SysFreeString(m_str);
    m_str = text;
}

// The caller now owns the string and must free it; this object is left empty.
wchar_t* CComBSTR::Detach()
{
    wchar_t* text = m_str;
    m_str = nullptr;
    return text;
}

// --- tagged values -----------------------------------------------------------------------------

VARIANT VARIANT::FromString(const wchar_t* text)
{
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = text;
    return v;
}

VARIANT VARIANT::FromInt32(int32_t value)
{
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

VARIANT VARIANT::FromInt16(int16_t value)
{
    VARIANT v;
    v.vt = VT_I2;
    v.iVal = value;
    return v;
}

VARIANT VARIANT::FromBool(bool value)
{
    VARIANT v;
    v.vt = VT_BOOL;
    v.boolVal = value;
    return v;
}

// The tag decides which field is read: FromInt16(7) sets VT_I2 and iVal, and gives "7". A tag not
// listed gives an empty text.
CString VARIANT::ToText() const
{
    switch (vt) {
    case VT_I4: return FormatInt(lVal);
    case VT_I2: return FormatInt(iVal);
    case VT_BOOL: return CString(boolVal ? L"true" : L"false");
    case VT_BSTR: return bstrVal;
    default: return CString();
    }
}

void VariantInit(VARIANT* value)
{
    if (value) *value = VARIANT();
}

void VariantClear(VARIANT* value)
{
    // Resets to a default value just as VariantInit does; a null pointer is ignored.
    if (value) *value = VARIANT();
}

}  // namespace partfam
