// Uses the installed library through its public headers only; exits non-zero on a wrong result.
#include <partfam/partfam.h>

#if __has_include(<partfam/xml.h>)
#include <partfam/xml.h>
// The XML checks in main compile only where this header is found, so an installation without it
// still builds and passes.
#define CONSUMER_HAS_XML 1
#endif

#include <cstdio>

static int g_failures = 0;

// A failed check is counted and the run goes on, so one run reports every failure.
static void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "consumer: %s failed\n", what);
        ++g_failures;
    }
}

int main()
{
    partfam::CString text(L"  Part Family  ");
    text.Trim();
    Check(text == L"Part Family", "CString::Trim");
    Check(text.CompareNoCase(L"PART FAMILY") == 0, "CString::CompareNoCase");

    partfam::CString formatted;
    // "%ls" is needed because the argument is a wide string; 2.5 with three decimals becomes
    // "2.500".
    formatted.Format(L"%ls=%.3f", L"d", 2.5);
    Check(formatted == L"d=2.500", "CString::Format");

#ifdef CONSUMER_HAS_XML
    partfam::XMLParser parser;
    Check(parser.SetXml(L"<a b='1'/>"), "XMLParser::SetXml");
    partfam::CString value;
    Check(parser.GetRootNode().GetProperty(L"b", value) && value == L"1", "XMLNode::GetProperty");
#endif

    if (g_failures == 0) std::printf("consumer: ok\n");
    return g_failures == 0 ? 0 : 1;
}
