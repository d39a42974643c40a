// DataTypes and CRangeParser: the vocabulary of column values.
#include <partfam/util.h>

namespace partfam {

namespace {

// Indexed by ColumnDataType.
const wchar_t* const kTypeTexts[] = {L"string", L"double", L"integer", L"boolean"};
// Parallel to kTypeTexts: position 1 is "double" there and "Real" here, and both stand for the
// same ColumnDataType.
const wchar_t* const kItemTexts[] = {L"String", L"Real", L"Integer", L"Boolean"};
// Bounds every loop and range test below, so it has to change together with both arrays and the
// enum.
constexpr int kTypeCount = 4;

}  // namespace

std::vector<CString>* DataTypes::GetTypes()
{
    // Allocated anew on each call; the caller owns the vector and must delete it.
    return new std::vector<CString>(kTypeTexts, kTypeTexts + kTypeCount);
}

std::vector<CString>* DataTypes::GetItems()
{
    return new std::vector<CString>(kItemTexts, kItemTexts + kTypeCount);
}

DataTypes::ColumnDataType DataTypes::DataTypeStr2Num(const CString& text)
{
    for (int i = 0; i < kTypeCount; ++i) {
        // Any case matches, so "Double" gives the value 1; unknown text falls back to string.
        if (text.CompareNoCase(kTypeTexts[i]) == 0) return static_cast<ColumnDataType>(i);
    }
    return DataTypeString;
}

DataTypes::ColumnDataType DataTypes::ItemTypeStr2Num(const CString& text)
{
    for (int i = 0; i < kTypeCount; ++i) {
        // Exact match here, unlike DataTypeStr2Num: "Real" gives 1, but "real" falls through to
        // string.
        if (text == kItemTexts[i]) return static_cast<ColumnDataType>(i);
    }
    return DataTypeString;
}

CString DataTypes::DataTypeNum2Str(ColumnDataType type)
{
    const int i = static_cast<int>(type);
    // A number outside the enum gives an empty string instead of reading past the array.
    return (i >= 0 && i < kTypeCount) ? CString(kTypeTexts[i]) : CString();
}

CString DataTypes::ItemTypeNum2Str(ColumnDataType type)
{
    const int i = static_cast<int>(type);
    return (i >= 0 && i < kTypeCount) ? CString(kItemTexts[i]) : CString();
}

CRangeParser::CRangeParser(const wchar_t* text) : m_strSource(text)
{
    Parse();
}

// Tests the shape only, never whether the bounds are numbers. In "[1;10;1;5]" the semicolons are
// at 2, 5 and 7 and the bracket at 9, the last position, so it passes. Text before or after the
// brackets makes it fail, though Parse accepts it.
bool CRangeParser::IsRange(const CString& text)
{
    if (text.Find(L'[') != 0) return false;
    const int close = text.Find(L']', 1);
    if (close < 0 || close != text.GetLength() - 1) return false;
    const int first = text.Find(L';', 1);
    const int second = first < 0 ? -1 : text.Find(L';', first + 1);
    const int third = second < 0 ? -1 : text.Find(L';', second + 1);
    return third >= 0 && third < close;
}

void CRangeParser::Parse()
{
    m_bValid = true;
    m_strMin.Empty();
    m_strMax.Empty();
    m_strStep.Empty();
    m_strDefault.Empty();
    m_strValue.Empty();

    const CString& s = m_strSource;
    // Each position is searched from the one before, and a miss carries -1 down the chain, so the
    // single test below covers every missing delimiter.
    const int open = s.Find(L'[');
    const int close = open < 0 ? -1 : s.Find(L']', open + 1);
    const int first = open < 0 ? -1 : s.Find(L';', open + 1);
    const int second = first < 0 ? -1 : s.Find(L';', first + 1);
    const int third = second < 0 ? -1 : s.Find(L';', second + 1);
    if (close < 0 || third < 0 || third > close) {
        m_bValid = false;
        return;
    }
    // Takes the text strictly between two delimiters: for "[1;10;1;5]", part(2, 5) is Mid(3, 2),
    // "10".
    auto part = [&s](int from, int to) { return CString(s.Mid(from + 1, to - from - 1)).Trim(); };
    m_strMin = part(open, first);
    m_strMax = part(first, second);
    m_strStep = part(second, third);
    m_strDefault = part(third, close);

    // Expressions in the bounds are left to the evaluator, which reads the parts itself.
    if (!CStringUtil::IsNumericValue(m_strMin) || !CStringUtil::IsNumericValue(m_strMax)) {
        // The four parts stay filled for the evaluator, but m_strValue remains empty. An empty
        // bound passes, since IsNumericValue accepts empty text.
        m_bValid = false;
        return;
    }
    // "[1;10;1;]" has no default, so its value is the minimum, "1".
    m_strValue = m_strDefault.IsEmpty() ? m_strMin : m_strDefault;
}

bool CRangeParser::GetStrValue(CString& out, wchar_t separator) const
{
    out = m_strValue;
    if (separator == L'.')
        out.Replace(L',', L'.');
    else if (separator == L',')
        out.Replace(L'.', L',');
    // out is set even when the range is invalid, so the result must be tested.
    return m_bValid;
}

}  // namespace partfam
