// The empty text in place of a null one, for the wide-text arguments of the public API.
#pragma once

namespace partfam {

inline const wchar_t* OrEmpty(const wchar_t* text)
{
    return text != nullptr ? text : L"";
}

}  // namespace partfam
