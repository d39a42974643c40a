// Small readers shared by the mapping's files.
#pragma once

#include "util/or_empty.h"

#include <partfam/platform.h>
#include <partfam/xml.h>

#include <cerrno>
#include <cwchar>
#include <climits>
#include <cwctype>

namespace partfam {
namespace mappingutil {

// The attribute's value; empty when absent.
inline CString Attribute(const XMLNode& node, const wchar_t* name)
{
    CString value;
    node.GetProperty(name, value);
    return value;
}

// Whether the attribute is a decimal integer within int: an optional minus and digits, nothing
// else (no plus, no blanks, no fraction), as "%d" writes it up to leading zeros.
inline bool ReadDecimal(const XMLNode& node, const wchar_t* name, int& out)
{
    CString text;
    if (!node.GetProperty(name, text)) return false;
    const wchar_t* begin = text.GetString();
    const wchar_t* digits = *begin == L'-' ? begin + 1 : begin;
    if (!std::iswdigit(static_cast<wint_t>(*digits))) return false;
    wchar_t* end = nullptr;
    errno = 0;
    const long long value = std::wcstoll(begin, &end, 10);
    if (*end != 0 || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    out = static_cast<int>(value);
    return true;
}

// "%d".
inline CString DecimalText(int value)
{
    CString text;
    text.Format(L"%d", value);
    return text;
}

// The category parameter named by the element's "CategoryParameterRef" child; false when the
// child or its attribute is absent.
inline bool CategoryParameterOf(const XMLNode& element, CString& out)
{
    const XMLNode reference = element.GetFirstChildNamed(L"CategoryParameterRef");
    return reference.IsNode() && reference.GetProperty(L"CategoryParameter", out);
}

// Visits the children named name of every child named container of node, in document order:
// the nodes the path "container/name" selects.
template <typename Visit>
bool ForEachGrandchild(const XMLNode& node, const wchar_t* container, const wchar_t* name, Visit visit)
{
    return node.ForEachChild(container, [&](const XMLNode& parent) { return parent.ForEachChild(name, visit); });
}

}  // namespace mappingutil
}  // namespace partfam
