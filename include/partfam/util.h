// Text and value helpers shared by the family model and the host: splitting, number and
// logical-word tests, decimal separators, GUID and file-name texts; the column data types;
// and the range text "[min;max;step;default]" of custom columns.
//
// Numbers are read with '.' as decimal point whatever the process locale; only
// GetDecimalSeparator (and what uses it) looks at the user's locale.
#pragma once

#include <partfam/export.h>
#include <partfam/platform.h>

#include <vector>

namespace partfam {

class PARTFAM_API CStringUtil {
public:
    CStringUtil() = default;
    ~CStringUtil() = default;
    CStringUtil(const CStringUtil&) = default;
    CStringUtil& operator=(const CStringUtil&) = default;

    // Nothing; appends the pieces of text between occurrences of separator (a case-sensitive
    // substring) to out, each empty piece as emptyReplacement. out is not cleared. An empty text
    // or separator, or a null out, appends nothing.
    static void Split(const CString& text, const CString& separator, std::vector<CString>* out,
                      const CString& emptyReplacement);

    // true after appending, for each token (cut at any character of delimiters) holding bracket,
    // the trimmed non-empty part before the bracket; false, out untouched, when text, delimiters
    // or bracket is empty or out is null.
    static bool ExtractByBracket(const CString& text, const CString& delimiters, const CString& bracket,
                                 std::vector<CString>* out);

    // The pieces of text between '&', each trimmed and stripped of one enclosing pair of double
    // quotes, joined without separator; the empty text for an empty text.
    static CString TranslateStringSymbol(const CString& text);

    // true when the whole text is one number as the C library's wcstod reads it under the C
    // locale (leading white space allowed, so hexadecimal, "inf" and "nan" count too); true for
    // the empty text; false for trailing characters, white space included.
    static bool IsNumberStr(const CString& text);

    // A new random GUID as 36 lower-case characters without braces; the empty text when the
    // system gives no random bytes.
    static CString NewGuid();

    // true, always; strips trailing '0's, then trailing '.'s. It does not look for a decimal
    // point: "100" becomes "1" and "0" becomes the empty text.
    static bool TrimDoubleString(CString& text);

    // true, always; replaces each of ? \ / < > : * | " by '_', then trims white space.
    static bool LegalizeForFileName(CString& text);

    // The first character of the user's decimal separator, read from the environment
    // (LC_ALL, LC_NUMERIC, LANG); '.' when the user's locale is unset or not installed.
    static wchar_t GetDecimalSeparator();

    // true when the text is a number with '.' or ',' as decimal separator (sign, digits, one
    // separator, optional exponent after a digit, no white space), and for null or empty text.
    static bool IsNumericValue(const wchar_t* text);

    // The number at the start of the text as wcstod reads it under the C locale; 0 when the
    // text is null or starts with no number.
    static double ToDouble(const wchar_t* text);

    // true when value minus value truncated toward zero lies strictly inside
    // (-tolerance, tolerance); false for infinities and NaN.
    static bool IsIntegerValue(double value, double tolerance);

    // true when the trimmed text is, without regard to case, one of TRUE FALSE T F YES NO Y N
    // 1 0; false otherwise, for null and the empty text too.
    static bool IsLogicalValue(const wchar_t* text);

    // A copy of text after, when IsNumericValue(text), every ',' in it became '.'.
    static CString ReplaceDecimalPointOfCell(CString& text);

    // A copy of text after every decimal separator outside {...} became '.' (toPoint) or the
    // user's separator. Outside means after a '}' or before any '{': braces do not nest.
    static CString ReplaceDecimalPointOfColumnExpression(CString& text, bool toPoint);
};

class PARTFAM_API DataTypes {
public:
    // Fixed to int so that a number read from outside (a document, a host) is a valid value even
    // when it names no type; the conversions below answer such values with the empty text.
    enum ColumnDataType : int { DataTypeString = 0, DataTypeReal = 1, DataTypeInteger = 2, DataTypeBoolean = 3 };
    enum ColumnFormulaType : int { FormulaRange = 100, FormulaNormal = 101, FormulaMaterial = 102 };

    // A new vector (the caller deletes it) of the type texts "string" "double" "integer"
    // "boolean", in value order.
    static std::vector<CString>* GetTypes();
    // A new vector (the caller deletes it) of the display texts "String" "Real" "Integer"
    // "Boolean", in value order.
    static std::vector<CString>* GetItems();

    // The type whose type text equals text without regard to case; DataTypeString when none does.
    static ColumnDataType DataTypeStr2Num(const CString& text);
    // The type whose display text equals text exactly; DataTypeString when none does.
    static ColumnDataType ItemTypeStr2Num(const CString& text);
    // The type text of type; the empty text for a value outside the enumeration.
    static CString DataTypeNum2Str(ColumnDataType type);
    // The display text of type; the empty text for a value outside the enumeration.
    static CString ItemTypeNum2Str(ColumnDataType type);
};

// A range text "[min;max;step;default]", read leniently: text around the brackets is ignored,
// a fourth or later ';' belongs to the default, and each part is trimmed and may be empty.
class PARTFAM_API CRangeParser {
public:
    // Parses text; null reads as the empty text, which is not valid.
    explicit CRangeParser(const wchar_t* text);
    CRangeParser(const CRangeParser& other) = default;
    CRangeParser& operator=(const CRangeParser& other) = default;
    ~CRangeParser() = default;

    // true when text is exactly '[' part ';' part ';' part ';' part ']' with no ']' before the
    // last character and nothing around it (no trimming); the parts themselves are not checked.
    static bool IsRange(const CString& text);

    // The trimmed minimum text; empty when absent or the text did not parse.
    CString getMin() const { return m_strMin; }
    // The trimmed maximum text; empty when absent or the text did not parse.
    CString getMax() const { return m_strMax; }
    // The trimmed step text; empty when absent or the text did not parse.
    CString getStep() const { return m_strStep; }
    // The trimmed default text; empty when absent or the text did not parse.
    CString getDefault() const { return m_strDefault; }

    // true when the minimum text is not empty.
    bool hasMin() const { return !m_strMin.IsEmpty(); }
    // true when the maximum text is not empty.
    bool hasMax() const { return !m_strMax.IsEmpty(); }
    // true when the step text is not empty.
    bool hasStep() const { return !m_strStep.IsEmpty(); }
    // true when the default text is not empty.
    bool hasDefault() const { return !m_strDefault.IsEmpty(); }

    // The valid mark (brackets and three ';' found, minimum and maximum numeric or empty); out
    // is the value (the default, else the minimum; empty when not valid) with its decimal
    // separators turned into separator when that is '.' or ','.
    bool GetStrValue(CString& out, wchar_t separator) const;

private:
    void Parse();

    CString m_strSource;
    CString m_strMin;
    CString m_strMax;
    CString m_strStep;
    CString m_strDefault;
    CString m_strValue;
    bool m_bValid = false;
};

}  // namespace partfam
