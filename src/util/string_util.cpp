// CStringUtil: text and number helpers.
#include <partfam/util.h>

#include <cmath>

namespace partfam {

void CStringUtil::Split(const CString& text, const CString& separator, std::vector<CString>* out,
                        const CString& emptyReplacement)
{
    // Pieces are appended to whatever out already holds, and empty text adds none at all, not even
    // the replacement.
    if (out == nullptr || text.IsEmpty() || separator.IsEmpty()) return;
    auto append = [&](const CString& piece) { out->push_back(piece.IsEmpty() ? emptyReplacement : piece); };
    int start = 0;
    for (int found = text.Find(separator, start); found >= 0; found = text.Find(separator, start)) {
        append(text.Mid(start, found - start));
        start = found + separator.GetLength();
    }
    // The rest after the last separator is a piece too: "a;;b" gives "a", the replacement and "b",
    // and "a;" gives "a" and the replacement.
    append(text.Mid(start));
}

// Cuts the text at any character of delimiters and keeps what stands before the bracket in each
// token. "Sum(A)+B" with delimiters "+" and bracket "(" gives just "Sum", as "B" holds no bracket.
// True means the arguments were usable, not that a name was found.
bool CStringUtil::ExtractByBracket(const CString& text, const CString& delimiters, const CString& bracket,
                                   std::vector<CString>* out)
{
    if (out == nullptr || text.IsEmpty() || delimiters.IsEmpty() || bracket.IsEmpty()) return false;
    const std::wstring& s = text.str();
    const std::wstring& cuts = delimiters.str();
    size_t pos = 0;
    while (pos < s.size()) {
        size_t begin = s.find_first_not_of(cuts, pos);
        if (begin == std::wstring::npos) break;
        size_t end = s.find_first_of(cuts, begin);
        if (end == std::wstring::npos) end = s.size();
        CString token(s.substr(begin, end - begin));
        int at = token.Find(bracket);
        if (at >= 0) {
            CString name = token.Left(at);
            name.Trim();
            if (!name.IsEmpty()) out->push_back(name);
        }
        pos = end;
    }
    return true;
}

CString CStringUtil::TranslateStringSymbol(const CString& text)
{
    std::vector<CString> pieces;
    Split(text, L"&", &pieces, CString());
    CString result;
    for (CString& piece : pieces) {
        piece.Trim();
        const int n = piece.GetLength();
        // A lone quote is both first and last character, so it is handled apart: Mid(1, n - 2)
        // would get a length of -1.
        if (n > 0 && piece[0] == L'"' && piece[n - 1] == L'"') piece = (n == 1) ? CString() : piece.Mid(1, n - 2);
        result += piece;
    }
    return result;
}

bool CStringUtil::IsNumberStr(const CString& text)
{
    size_t used = 0;
    StrToDoubleC(text, &used);
    // The number must take up the whole text: "12mm" stops after 2 of 4 characters and fails.
    return used == static_cast<size_t>(text.GetLength());
}

CString CStringUtil::NewGuid()
{
    GUID g;
    NewRandomGuid(g);
    bool allZero = g.Data1 == 0 && g.Data2 == 0 && g.Data3 == 0;
    for (uint8_t b : g.Data4) allZero = allZero && b == 0;
    // All zeros is treated as a failed generation and reported as empty text, so callers should
    // test for it.
    if (allZero) return CString();
    CString text;
    text.Format(L"%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", static_cast<unsigned>(g.Data1),
                static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2],
                g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    text.MakeLower();
    return text;
}

bool CStringUtil::TrimDoubleString(CString& text)
{
    text.TrimRight(L"0");
    if (text.Right(1) == L".") text.TrimRight(L".");
    return true;
}

bool CStringUtil::LegalizeForFileName(CString& text)
{
    // Each forbidden character becomes one underscore, so "a/b:c" turns into "a_b_c"; the argument
    // itself is changed.
    for (wchar_t ch : {L'?', L'\\', L'/', L'<', L'>', L':', L'*', L'|', L'"'}) text.Replace(ch, L'_');
    text.Trim();
    return true;
}

wchar_t CStringUtil::GetDecimalSeparator()
{
    return UserDecimalSeparator();
}

bool CStringUtil::IsNumericValue(const wchar_t* text)
{
    // Every cell value passes through here: a sign, digits with at most one separator, then
    // an exponent after a digit ("1e" and "1e+" pass too), each part read by its own loop.
    auto IsDigitChar = [](wchar_t ch) { return static_cast<unsigned>(ch) - static_cast<unsigned>(L'0') < 10u; };
    // Null and empty text count as numeric, which is what lets CRangeParser accept a range with an
    // empty bound.
    if (text == nullptr || *text == 0) return true;
    const wchar_t* p = text;
    if (*p == L'+' || *p == L'-') ++p;
    bool digit = false;
    bool separator = false;
    for (;; ++p) {
        const wchar_t ch = *p;
        if (IsDigitChar(ch)) {
            digit = true;
        } else if (ch == L'.' || ch == L',') {
            // Point and comma share one flag: "1.5" and ",5" pass, while "1.234,5" fails at its
            // second separator.
            if (separator) return false;
            separator = true;
        } else {
            break;
        }
    }
    // A sign or separator alone, such as "+" or ".", has no digit and fails.
    if (*p == 0) return digit;
    // The test of p against text must come before p[-1], which for "e5" would read in front of the
    // string. "1.e5" fails too, since a separator precedes the exponent.
    if ((*p != L'e' && *p != L'E') || p == text || !IsDigitChar(p[-1])) return false;
    ++p;
    if (*p == L'+' || *p == L'-') ++p;
    while (IsDigitChar(*p)) ++p;
    return *p == 0;
}

double CStringUtil::ToDouble(const wchar_t* text)
{
    return StrToDoubleC(text);
}

bool CStringUtil::IsIntegerValue(double value, double tolerance)
{
    const double d = value - std::trunc(value);
    return -tolerance < d && d < tolerance;
}

bool CStringUtil::IsLogicalValue(const wchar_t* text)
{
    CString word(text);
    word.Trim();
    for (const wchar_t* known : {L"TRUE", L"FALSE", L"T", L"F", L"yes", L"no", L"Y", L"N", L"1", L"0"}) {
        if (word.CompareNoCase(known) == 0) return true;
    }
    return false;
}

CString CStringUtil::ReplaceDecimalPointOfCell(CString& text)
{
    // Only a number is touched: "1,5" becomes "1.5", while "a,b" keeps its comma. The argument is
    // changed in place and also returned as a copy.
    if (IsNumericValue(text)) text.Replace(L',', L'.');
    return text;
}

CString CStringUtil::ReplaceDecimalPointOfColumnExpression(CString& text, bool toPoint)
{
    if (text.Find(L'.') < 0 && text.Find(L',') < 0) return text;
    const wchar_t target = toPoint ? L'.' : GetDecimalSeparator();
    // Edits the caller's text directly; each replacement is one character for one, so the length
    // stays the same.
    std::wstring& s = text.str();
    bool outside = true;  // column ids inside {...} may hold ',' or '.' and must stay as they are
    for (wchar_t& ch : s) {
        if (ch == L'{')
            outside = false;
        else if (ch == L'}')
            outside = true;
        if (!outside) continue;
        // Towards the point only commas need changing; towards the user's separator both signs do.
        // "{A,B}*1,5" becomes "{A,B}*1.5" with toPoint set.
        if (ch == L',' || (!toPoint && ch == L'.')) {
            if (ch != target) ch = target;
        }
    }
    return text;
}

}  // namespace partfam
