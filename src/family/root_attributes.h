// What the family's sources share about the family root: the root element itself and the
// status words its attributes hold ("EditStatus", "HealthStatus").
#pragma once

#include <partfam/platform.h>
#include <partfam/xml.h>

#include <cstdint>

namespace partfam::familyroot {

// The root element of a document; empty while the document has none (an empty family), so
// that nothing is ever added to the document node itself.
inline XMLNode RootElement(const XMLParser& document)
{
    XMLNode root = document.GetRootNode();
    if (!root.IsNode() || root.HasName(L"#document")) return XMLNode();
    return root;
}

// A status word: hexadecimal after leading white space and an optional 0x, up to the first
// other character. Empty or unreadable text is 0; a number that does not fit is the largest
// word, as the C conversion gives it.
uint32_t ParseStatusWord(const CString& text);

}  // namespace partfam::familyroot
