// Small stand-ins for the framework and operating-system services the library is written
// against: wide strings, string arrays, case-insensitive maps, owned strings, tagged values,
// the user's locale, GUIDs, UTF-16 text, files, and the message and clipboard hooks.
//
// Nothing here depends on the process locale: case mapping and character classes use a
// private C.UTF-8 locale object, numbers are written and read under C conventions, and
// setlocale is never called.
#pragma once

#include <partfam/export.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace partfam {

// ---------------------------------------------------------------------------------------------
// Case and character classes (Unicode simple case mapping, independent of the process locale)

PARTFAM_API wchar_t ToUpperChar(wchar_t ch);
PARTFAM_API wchar_t ToLowerChar(wchar_t ch);
PARTFAM_API bool IsAlphaChar(wchar_t ch);
PARTFAM_API bool IsDigitChar(wchar_t ch);  // 0 to 9 only
PARTFAM_API bool IsSpaceChar(wchar_t ch);
PARTFAM_API bool IsAlnumChar(wchar_t ch);

// A plain text as a view; null gives the empty view.
inline std::wstring_view ViewOf(const wchar_t* text)
{
    return text != nullptr ? std::wstring_view(text) : std::wstring_view();
}

// ---------------------------------------------------------------------------------------------
// CString: the library's wide string. Positions and counts are in wchar_t units; positions out
// of range are clamped, never undefined (Mid(99) of a short text is empty, GetAt(-1) is 0).

class PARTFAM_API CString {
public:
    CString() = default;
    CString(const wchar_t* text);  // null gives the empty text
    CString(const wchar_t* text, int length);
    CString(wchar_t ch, int repeat = 1);
    CString(const std::wstring& text) : m_text(text) {}
    CString(std::wstring&& text) : m_text(std::move(text)) {}
    explicit CString(std::wstring_view text) : m_text(text) {}

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }

    // 0 for a position outside the text.
    wchar_t GetAt(int index) const;
    wchar_t operator[](int index) const { return GetAt(index); }
    // Does nothing for a position outside the text.
    void SetAt(int index, wchar_t ch);

    // -1 when not found; a start outside the text finds nothing.
    int Find(wchar_t ch, int start = 0) const;
    int Find(const wchar_t* sub, int start = 0) const;
    int ReverseFind(wchar_t ch) const;
    int FindOneOf(const wchar_t* chars) const;

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;

    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();

    // White space is judged by IsSpaceChar; the set forms remove any character of the set.
    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();
    CString& Trim(wchar_t ch);
    CString& TrimLeft(const wchar_t* chars);
    CString& TrimRight(const wchar_t* chars);

    // Number of replacements made. An empty or null old text replaces nothing.
    int Replace(wchar_t oldCh, wchar_t newCh);
    int Replace(const wchar_t* oldText, const wchar_t* newText);
    // Number of characters removed.
    int Remove(wchar_t ch);
    // New length. Inserting past the end appends.
    int Insert(int index, wchar_t ch);
    int Insert(int index, const wchar_t* text);
    int Delete(int index, int count = 1);

    // printf-style formatting under C conventions (point as decimal separator) whatever the
    // process locale. Wide string arguments are %ls.
    void Format(const wchar_t* format, ...);
    void AppendFormat(const wchar_t* format, ...);

    // <0, 0, >0 like wcscmp; CompareNoCase maps both sides with ToUpperChar.
    int Compare(const wchar_t* other) const;
    int CompareNoCase(const wchar_t* other) const;

    operator const wchar_t*() const { return m_text.c_str(); }
    const wchar_t* GetString() const { return m_text.c_str(); }
    const std::wstring& str() const { return m_text; }
    std::wstring& str() { return m_text; }

    CString& operator+=(const CString& other)
    {
        m_text += other.m_text;
        return *this;
    }
    CString& operator+=(const wchar_t* other);
    CString& operator+=(wchar_t ch)
    {
        m_text += ch;
        return *this;
    }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_text + b.m_text); }
    friend CString operator+(const CString& a, const wchar_t* b)
    {
        CString r(a);
        r += b;
        return r;
    }
    friend CString operator+(const wchar_t* a, const CString& b)
    {
        CString r(a);
        r += b;
        return r;
    }
    friend CString operator+(const CString& a, wchar_t b)
    {
        CString r(a);
        r += b;
        return r;
    }
    friend CString operator+(wchar_t a, const CString& b)
    {
        CString r(a);
        r += b;
        return r;
    }

    // A null text counts as the empty text.
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, const wchar_t* b) { return std::wstring_view(a.m_text) == ViewOf(b); }
    friend bool operator==(const wchar_t* a, const CString& b) { return b == a; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const wchar_t* b) { return !(a == b); }
    friend bool operator!=(const wchar_t* a, const CString& b) { return !(a == b); }
    friend bool operator<(const CString& a, const CString& b) { return a.m_text < b.m_text; }

private:
    std::wstring m_text;
};

// Upper- and lower-cased copies; null gives the empty text.
PARTFAM_API CString UpperCased(const wchar_t* text);
PARTFAM_API CString LowerCased(const wchar_t* text);
// Equality without regard to case; null counts as the empty text.
PARTFAM_API bool EqualsNoCase(const wchar_t* a, const wchar_t* b);

// ---------------------------------------------------------------------------------------------
// Growable arrays

template <typename T>
class CGrowableArray {
public:
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    int GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return m_items.empty(); }

    // The index must be valid.
    const T& GetAt(int i) const { return m_items[static_cast<size_t>(i)]; }
    T& ElementAt(int i) { return m_items[static_cast<size_t>(i)]; }
    const T& operator[](int i) const { return GetAt(i); }
    T& operator[](int i) { return ElementAt(i); }
    void SetAt(int i, const T& item) { m_items[static_cast<size_t>(i)] = item; }
    T* GetData() { return m_items.data(); }
    const T* GetData() const { return m_items.data(); }

    // growBy is accepted for compatibility; growth is the vector's.
    void SetSize(int count, int growBy = -1)
    {
        (void)growBy;
        m_items.resize(count < 0 ? 0 : static_cast<size_t>(count));
    }
    void FreeExtra() { m_items.shrink_to_fit(); }
    void RemoveAll() { m_items.clear(); }

    int Add(const T& item)
    {
        m_items.push_back(item);
        return GetUpperBound();
    }
    void SetAtGrow(int i, const T& item)
    {
        if (i < 0) return;
        if (i >= GetSize()) m_items.resize(static_cast<size_t>(i) + 1);
        m_items[static_cast<size_t>(i)] = item;
    }
    // An index past the end grows the array first, as SetAtGrow does.
    void InsertAt(int i, const T& item, int count = 1)
    {
        if (i < 0 || count <= 0) return;
        if (i > GetSize()) m_items.resize(static_cast<size_t>(i));
        m_items.insert(m_items.begin() + i, static_cast<size_t>(count), item);
    }
    void InsertAt(int i, const CGrowableArray* other)
    {
        if (i < 0 || other == nullptr || other->IsEmpty()) return;
        std::vector<T> copy = other->m_items;  // other may be this array
        if (i > GetSize()) m_items.resize(static_cast<size_t>(i));
        m_items.insert(m_items.begin() + i, copy.begin(), copy.end());
    }
    // Removes what lies inside the array of [i, i + count).
    void RemoveAt(int i, int count = 1)
    {
        if (i < 0 || count <= 0 || i >= GetSize()) return;
        int end = (count > GetSize() - i) ? GetSize() : i + count;
        m_items.erase(m_items.begin() + i, m_items.begin() + end);
    }
    int Append(const CGrowableArray& other)
    {
        int old = GetSize();
        std::vector<T> copy = other.m_items;
        m_items.insert(m_items.end(), copy.begin(), copy.end());
        return old;
    }
    void Copy(const CGrowableArray& other)
    {
        if (&other != this) m_items = other.m_items;
    }

    typename std::vector<T>::iterator begin() { return m_items.begin(); }
    typename std::vector<T>::iterator end() { return m_items.end(); }
    typename std::vector<T>::const_iterator begin() const { return m_items.begin(); }
    typename std::vector<T>::const_iterator end() const { return m_items.end(); }

protected:
    std::vector<T> m_items;
};

class PARTFAM_API CStringArray : public CGrowableArray<CString> {};

// ---------------------------------------------------------------------------------------------
// CStringMapTo<T>: a hash map keyed by wide text without regard to case. Every key is
// upper-cased on insert, look-up and removal; iteration order is unspecified and iteration
// shows the upper-cased keys. Values are not owned beyond what T itself owns. Look-ups write
// nothing: several threads may look up in one map at once while none changes it.

// A key of a CStringMapTo: the upper-cased text it owns, or, for a look-up, a view of an
// upper-cased text held by the caller, so that a look-up copies nothing to the heap.
class CStringMapKey {
public:
    explicit CStringMapKey(std::wstring text) : m_text(std::move(text)) {}
    static CStringMapKey Probe(std::wstring_view text)
    {
        CStringMapKey key{std::wstring()};
        key.m_probe = text;
        key.m_isProbe = true;
        return key;
    }
    std::wstring_view View() const { return m_isProbe ? m_probe : std::wstring_view(m_text); }
    const std::wstring& Text() const { return m_text; }
    friend bool operator==(const CStringMapKey& a, const CStringMapKey& b) { return a.View() == b.View(); }

private:
    std::wstring m_text;
    std::wstring_view m_probe;
    bool m_isProbe = false;
};

// The order of ids kept sorted: code unit by code unit, a prefix first. Transparent, so that a
// std::wstring_view is looked up without a copy. std::lexicographical_compare compares in place
// where std::wstring's own compare calls the C library for every pair of keys: reading every
// value of a 10,000-row table took 8% less time, cold reads 12% less.
struct CodeUnitLess {
    using is_transparent = void;
    bool operator()(std::wstring_view a, std::wstring_view b) const
    {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
    }
};

struct CStringMapKeyHash {
    size_t operator()(const CStringMapKey& key) const { return std::hash<std::wstring_view>()(key.View()); }
};

// Upper-cases a key as UpperCased does, into a buffer on the caller's stack when it is short.
class UpperCasedKey {
public:
    explicit UpperCasedKey(const wchar_t* key)
    {
        const std::wstring_view text = ViewOf(key);
        wchar_t* out = m_short;
        if (text.size() > kShort) {
            m_long.resize(text.size());
            out = m_long.data();
        }
        for (size_t i = 0; i < text.size(); ++i) {
            const wchar_t ch = text[i];
            if (ch >= L'a' && ch <= L'z') {
                out[i] = static_cast<wchar_t>(ch - (L'a' - L'A'));
            } else {
                out[i] = static_cast<uint32_t>(ch) < 0x80 ? ch : ToUpperChar(ch);
            }
        }
        m_view = std::wstring_view(out, text.size());
    }
    UpperCasedKey(const UpperCasedKey&) = delete;
    UpperCasedKey& operator=(const UpperCasedKey&) = delete;
    CStringMapKey Probe() const { return CStringMapKey::Probe(m_view); }
    std::wstring Text() const { return std::wstring(m_view); }

private:
    static constexpr size_t kShort = 64;
    wchar_t m_short[kShort];
    std::wstring m_long;
    std::wstring_view m_view;
};

template <typename T>
class CStringMapTo {
public:
    using Map = std::unordered_map<CStringMapKey, T, CStringMapKeyHash>;

    void SetAt(const wchar_t* key, const T& value) { (*this)[key] = value; }
    // Inserts a default value when absent.
    T& operator[](const wchar_t* key)
    {
        ++m_revision;
        const UpperCasedKey upper(key);
        auto found = m_map.find(upper.Probe());
        if (found == m_map.end()) found = m_map.emplace(CStringMapKey(upper.Text()), T()).first;
        return found->second;
    }
    // false, out unchanged, when absent.
    bool Lookup(const wchar_t* key, T& out) const
    {
        const T* found = Find(key);
        if (found == nullptr) return false;
        out = *found;
        return true;
    }
    // Null when absent.
    T* Find(const wchar_t* key)
    {
        const UpperCasedKey upper(key);
        auto it = m_map.find(upper.Probe());
        return it == m_map.end() ? nullptr : &it->second;
    }
    const T* Find(const wchar_t* key) const
    {
        const UpperCasedKey upper(key);
        auto it = m_map.find(upper.Probe());
        return it == m_map.end() ? nullptr : &it->second;
    }
    bool Contains(const wchar_t* key) const { return Find(key) != nullptr; }
    // false when absent.
    bool RemoveKey(const wchar_t* key)
    {
        ++m_revision;
        const UpperCasedKey upper(key);
        return m_map.erase(upper.Probe()) != 0;
    }
    void RemoveAll()
    {
        ++m_revision;
        m_map.clear();
    }
    int GetCount() const { return static_cast<int>(m_map.size()); }
    // A number that changes with every call that may add, replace or remove an entry, so that
    // what a caller derived from the map can tell when to look again. (A value changed through
    // an iterator does not change it.)
    uint64_t GetRevision() const { return m_revision; }
    int GetSize() const { return GetCount(); }
    bool IsEmpty() const { return m_map.empty(); }

    // Iteration gives (key, value) pairs; the key's Text() is the upper-cased key.
    typename Map::iterator begin() { return m_map.begin(); }
    typename Map::iterator end() { return m_map.end(); }
    typename Map::const_iterator begin() const { return m_map.begin(); }
    typename Map::const_iterator end() const { return m_map.end(); }

private:
    Map m_map;
    uint64_t m_revision = 0;
};

// ---------------------------------------------------------------------------------------------
// Owned platform strings. SysAllocString copies (null gives null); SysFreeString accepts null.

PARTFAM_API wchar_t* SysAllocString(const wchar_t* text);
PARTFAM_API wchar_t* SysAllocStringLen(const wchar_t* text, size_t length);
PARTFAM_API void SysFreeString(wchar_t* text);
// An owned string decoded from UTF-8; null when memory runs out.
PARTFAM_API wchar_t* SysAllocStringFromUtf8(const char* bytes, size_t count);
// Length of an owned string; 0 for null.
PARTFAM_API size_t SysStringLen(const wchar_t* text);

// An owned wide string. m_str is null when empty; converting it gives "" rather than null.
class PARTFAM_API CComBSTR {
public:
    CComBSTR() = default;
    CComBSTR(const wchar_t* text);
    CComBSTR(const CComBSTR& other);
    CComBSTR(CComBSTR&& other) noexcept;
    CComBSTR& operator=(const CComBSTR& other);
    CComBSTR& operator=(CComBSTR&& other) noexcept;
    CComBSTR& operator=(const wchar_t* text);
    ~CComBSTR();

    unsigned int Length() const { return static_cast<unsigned int>(SysStringLen(m_str)); }
    void Empty();
    // Takes ownership of an owned string allocated with SysAllocString.
    void Attach(wchar_t* text);
    wchar_t* Detach();
    operator const wchar_t*() const { return m_str ? m_str : L""; }

    wchar_t* m_str = nullptr;
};

// ---------------------------------------------------------------------------------------------
// VARIANT: a small tagged value.

enum VARTYPE : uint16_t { VT_EMPTY = 0, VT_I2 = 2, VT_I4 = 3, VT_BSTR = 8, VT_BOOL = 11 };

struct PARTFAM_API VARIANT {
    VARTYPE vt = VT_EMPTY;
    int32_t lVal = 0;      // VT_I4
    int16_t iVal = 0;      // VT_I2
    bool boolVal = false;  // VT_BOOL
    CString bstrVal;       // VT_BSTR

    VARIANT() = default;
    static VARIANT FromString(const wchar_t* text);
    static VARIANT FromInt32(int32_t value);
    static VARIANT FromInt16(int16_t value);
    static VARIANT FromBool(bool value);

    // The value as text: decimal numbers, "true"/"false" for booleans, "" when empty.
    CString ToText() const;
};

PARTFAM_API void VariantInit(VARIANT* value);
PARTFAM_API void VariantClear(VARIANT* value);

// Text conversions of tagged values. Each returns false, out unchanged, when the text is not
// of the kind. Integers: surrounding white space, a sign, digits and an optional fraction
// (rounded half to even) are accepted, as long as the result fits. Booleans: the words true
// and false in any letter case, or a number (0 is false, anything else true).
PARTFAM_API bool VarI4FromStr(const wchar_t* text, int32_t& out);
PARTFAM_API bool VarI2FromStr(const wchar_t* text, int16_t& out);
PARTFAM_API bool VarBoolFromStr(const wchar_t* text, bool& out);

// ---------------------------------------------------------------------------------------------
// Numbers under C conventions

// "%.*f": optional '-', digits without grouping, '.', exactly `decimals` digits, rounded.
PARTFAM_API CString FormatFixed(double value, int decimals);
// "%.*g" with the given number of significant digits.
PARTFAM_API CString FormatGeneral(double value, int precision);
// The shortest text that reads back as exactly this value (plain or with an exponent, whichever
// is shorter); nan, inf and -inf as FormatGeneral writes them.
PARTFAM_API CString FormatRoundTrip(double value);
// The same into a buffer of kRoundTripChars characters (the longest text and its NUL fit), for
// texts that live only for a call; returns the length.
constexpr size_t kRoundTripChars = 32;
PARTFAM_API size_t FormatRoundTrip(double value, wchar_t* out);
// "%.17g" into a buffer of kRoundTripChars characters: not the shortest text, but one that also
// reads back as exactly this value and is quicker to make. Returns the length.
PARTFAM_API size_t FormatExact(double value, wchar_t* out);
// Decimal text of an integer.
PARTFAM_API CString FormatInt(long long value);

// After leading white space, the longest prefix that forms a decimal number (sign, digits with
// an optional '.', optional exponent) is converted. 0 and consumed = 0 when there is none.
// Hexadecimal, infinity and not-a-number forms are not numbers here.
PARTFAM_API double ParseDecimalPrefix(const wchar_t* text, size_t* consumed = nullptr);
// The C library's wide text-to-double conversion under the C locale (leading white space,
// the forms strtod accepts). consumed = number of characters read, 0 when none.
PARTFAM_API double StrToDoubleC(const wchar_t* text, size_t* consumed = nullptr);

// ---------------------------------------------------------------------------------------------
// The user's locale (read from the environment without changing any locale)

// The first character of the user's numeric decimal separator ('.' when unknown).
PARTFAM_API wchar_t UserDecimalSeparator();
// The numeric locale identifier of the user's locale: en_US 1033, de_DE 1031, fr_FR 1036, ...;
// C, POSIX and unknown names give 127.
PARTFAM_API uint32_t UserNumericLocaleId();
// The same mapping for a given locale name ("de_DE.UTF-8", "de-DE", "C").
PARTFAM_API uint32_t LocaleIdFromName(const char* name);

// ---------------------------------------------------------------------------------------------
// GUIDs

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
};

// A new random (version 4) GUID from the operating system; false, out all zeros, when the
// system has no random bytes to give.
PARTFAM_API bool NewRandomGuid(GUID& out);

// ---------------------------------------------------------------------------------------------
// Text encodings

// Exact conversions; unpaired surrogates and code points that cannot be represented become
// U+FFFD.
PARTFAM_API std::u16string ToUtf16(const std::wstring& text);
PARTFAM_API std::wstring FromUtf16(const char16_t* units, size_t count);
PARTFAM_API std::string ToUtf8(const wchar_t* text);
PARTFAM_API std::string ToUtf8(const std::wstring& text);
PARTFAM_API std::wstring FromUtf8(const char* bytes, size_t count);
// Decodes into out, which has room for count wide characters; returns the number written.
PARTFAM_API size_t DecodeUtf8(const char* bytes, size_t count, wchar_t* out);
// Windows-1252 bytes to wide text.
PARTFAM_API std::wstring FromWindows1252(const char* bytes, size_t count);

// ---------------------------------------------------------------------------------------------
// Files. Paths are wide texts, handed to the system as UTF-8.

PARTFAM_API std::string NativePath(const wchar_t* path);
// false when the file cannot be opened or read.
PARTFAM_API bool ReadWholeFile(const wchar_t* path, std::string& bytes);
// Writes a temporary file in the same folder, flushes it to disk, then renames it over `path`:
// on any failure the old file is untouched and the temporary file is removed.
PARTFAM_API bool WriteFileReplacing(const wchar_t* path, const void* data, size_t size);

// The same, for content written piece by piece: the pieces go to the temporary file, and
// Commit puts it in place of `path`. Without a successful Commit (a failed Write, or no Commit
// before destruction) the temporary file is removed and the old file stays untouched.
class PARTFAM_API FileReplacer {
public:
    explicit FileReplacer(const wchar_t* path);
    ~FileReplacer();
    FileReplacer(const FileReplacer&) = delete;
    FileReplacer& operator=(const FileReplacer&) = delete;
    // false when the temporary file could not be made (no folder, or one that cannot be written).
    bool IsOpen() const { return m_fd >= 0; }
    // false once any write failed; later writes do nothing.
    bool Write(const void* data, size_t size);
    // Flushes to disk and renames over the target; false when anything failed on the way.
    bool Commit();

private:
    bool Flush();
    void Abandon();

    std::string m_target;
    std::string m_temporary;
    int m_fd = -1;
    bool m_failed = false;
    std::string m_pending;
};
PARTFAM_API bool FileExists(const wchar_t* path);
PARTFAM_API bool DeleteFileAt(const wchar_t* path);
// Whether path names a file that is marked read-only (no write permission bit) or that this
// process may not write; false when there is nothing at path or it is not a regular file.
PARTFAM_API bool IsWriteProtected(const wchar_t* path);
// The system's folder for temporary files, ending with '/'.
PARTFAM_API CString TempFolder();

// ---------------------------------------------------------------------------------------------
// Message boxes and the clipboard, both replaceable by the host.

class PARTFAM_API IMessageSink {
public:
    virtual ~IMessageSink();
    virtual void ShowMessage(const wchar_t* caption, const wchar_t* text) = 0;
};

// null restores the default, which writes "caption: text" to standard error.
PARTFAM_API void SetMessageSink(IMessageSink* sink);
PARTFAM_API void ShowMessage(const wchar_t* caption, const wchar_t* text);

class PARTFAM_API IClipboard {
public:
    virtual ~IClipboard();
    // Device-independent bitmap bytes (information header, colour table, pixels).
    virtual bool SetBitmap(const std::vector<uint8_t>& dib) = 0;
    // false when the clipboard holds no bitmap.
    virtual bool GetBitmap(std::vector<uint8_t>& dib) = 0;
    virtual bool HasBitmap() = 0;
};

// null restores the default, an in-process clipboard.
PARTFAM_API void SetClipboard(IClipboard* clipboard);
PARTFAM_API IClipboard& Clipboard();

}  // namespace partfam
