// Helpers for the XML handle tests: inline fixtures, serialization to std::wstring, and domain
// assertions that compare trees rather than bytes (quotes, empty-element form and line breaks
// of GetXml are the serializer's own business).
#pragma once

#include <partfam/xml.h>

#include <gtest/gtest.h>

#include "test_locale.h"

#include <clocale>
#include <initializer_list>
#include <string>
#include <vector>

namespace partfam::xmltest {

inline std::string Narrow(const std::wstring& text)
{
    return ToUtf8(text);
}

// A parser holding the text; a fixture that does not parse is reported at the call site.
inline XMLParser ParseXml(const wchar_t* xml)
{
    XMLParser parser;
    if (!parser.SetXml(xml)) ADD_FAILURE() << "fixture did not parse: " << Narrow(xml);
    return parser;
}

inline std::wstring XmlOf(const XMLNode& node)
{
    CComBSTR text;
    if (!node.GetXml(text)) return L"<GetXml failed>";
    return std::wstring(static_cast<const wchar_t*>(text));
}

inline std::wstring XmlOf(const XMLParser& parser)
{
    CComBSTR text;
    if (!parser.GetXml(text)) return L"<GetXml failed>";
    return std::wstring(static_cast<const wchar_t*>(text));
}

inline std::wstring NameOf(const XMLNode& node)
{
    CString name;
    if (!node.GetNodeName(name)) return L"<empty>";
    return name.str();
}

inline std::wstring TextOf(const XMLNode& node)
{
    CString text;
    if (!node.GetNodeText(text)) return L"<empty>";
    return text.str();
}

inline std::wstring ValueOf(const XMLNode& node)
{
    CString value;
    if (!node.GetNodeValue(value)) return L"<no value>";
    return value.str();
}

// The attribute's text, or a marker when it is absent.
inline std::wstring PropOf(const XMLNode& node, const wchar_t* name)
{
    CString value;
    if (!node.GetProperty(name, value)) return L"<absent>";
    return value.str();
}

// The node's id attribute when it has one, else its name: fixtures give an id to nodes that
// share a name.
inline std::wstring LabelOf(const XMLNode& node)
{
    CString id;
    if (node.GetProperty(L"id", id)) return id.str();
    return NameOf(node);
}

inline std::vector<std::wstring> Labels(const XMLNodeArray& nodes)
{
    std::vector<std::wstring> labels;
    for (const XMLNode& node : nodes) labels.push_back(LabelOf(node));
    return labels;
}

inline std::vector<std::wstring> Strings(const CStringArray& texts)
{
    std::vector<std::wstring> out;
    for (const CString& text : texts) out.push_back(text.str());
    return out;
}

// Names of the children, walked by first child and next sibling.
inline std::vector<std::wstring> ChildNamesOf(const XMLNode& node)
{
    std::vector<std::wstring> names;
    XMLNode child;
    if (!node.GetFirstChildNode(child)) return names;
    while (child.IsNode()) {
        names.push_back(NameOf(child));
        child.GetNextSibling(child);
    }
    return names;
}

// The first node the query selects, or an empty node (and a failure) when it selects none.
inline XMLNode Find(const XMLNode& context, const wchar_t* xpath)
{
    XMLNode found;
    if (!context.GetChildNode(xpath, found)) ADD_FAILURE() << "selects nothing: " << Narrow(xpath);
    return found;
}

inline size_t CountOf(const std::wstring& text, const std::wstring& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

inline std::wstring Escaped(const std::wstring& text, bool inAttribute)
{
    std::wstring out;
    for (wchar_t ch : text) {
        if (ch == L'&')
            out += L"&amp;";
        else if (ch == L'<')
            out += L"&lt;";
        else if (ch == L'>')
            out += L"&gt;";
        else if (inAttribute && ch == L'"')
            out += L"&quot;";
        else
            out += ch;
    }
    return out;
}

// A serialization of our own, built through navigation only, so that two trees compare equal
// exactly when they hold the same nodes, names, attributes (in order) and values.
inline std::wstring Canonical(const XMLNode& node)
{
    const std::wstring name = NameOf(node);
    if (name == L"#text") return Escaped(ValueOf(node), false);
    if (name == L"#comment") return L"<!--" + ValueOf(node) + L"-->";
    if (name == L"#cdata-section") return L"<![CDATA[" + ValueOf(node) + L"]]>";
    std::wstring inner;
    XMLNode child;
    node.GetFirstChildNode(child);
    while (child.IsNode()) {
        inner += Canonical(child);
        child.GetNextSibling(child);
    }
    if (name == L"#document") return inner;
    CString value;
    if (node.GetNodeValue(value)) return L"<?" + name + L" " + value.str() + L"?>";
    std::wstring out = L"<" + name;
    CStringArray properties;
    node.GetProperties(properties);
    for (const CString& property : properties)
        out += L" " + property.str() + L"=\"" + Escaped(PropOf(node, property), true) + L"\"";
    return out + L">" + inner + L"</" + name + L">";
}

// The canonical form of the document the text holds.
inline std::wstring CanonicalOfText(const std::wstring& xml)
{
    XMLParser parser;
    if (!parser.SetXml(xml.c_str())) return L"<not well-formed> " + xml;
    XMLNode root = parser.GetRootNode();
    return Canonical(root.GetParentNode().IsNode() ? root.GetParentNode() : root);
}

// The node's tree equals the tree of the expected text.
inline ::testing::AssertionResult HasTree(const char* nodeExpr, const char*, const XMLNode& node,
                                          const wchar_t* expected)
{
    if (!node.IsNode()) return ::testing::AssertionFailure() << nodeExpr << " is an empty node";
    const std::wstring actual = Canonical(node);
    const std::wstring wanted = CanonicalOfText(expected);
    if (actual == wanted) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << nodeExpr << " holds\n  " << Narrow(actual) << "\nexpected\n  "
                                         << Narrow(wanted);
}

// GetXml of the node is well-formed text that parses back to the expected tree.
inline ::testing::AssertionResult SerializesTo(const char* nodeExpr, const char*, const XMLNode& node,
                                               const wchar_t* expected)
{
    CComBSTR xml;
    if (!node.GetXml(xml)) return ::testing::AssertionFailure() << "GetXml of " << nodeExpr << " failed";
    const std::wstring text(static_cast<const wchar_t*>(xml));
    const std::wstring actual = CanonicalOfText(text);
    const std::wstring wanted = CanonicalOfText(expected);
    if (actual == wanted) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << nodeExpr << " serializes to\n  " << Narrow(text) << "\nread back as\n  "
                                         << Narrow(actual) << "\nexpected\n  " << Narrow(wanted);
}

inline ::testing::AssertionResult DocumentSerializesTo(const char* parserExpr, const char*, const XMLParser& parser,
                                                       const wchar_t* expected)
{
    CComBSTR xml;
    if (!parser.GetXml(xml)) return ::testing::AssertionFailure() << "GetXml of " << parserExpr << " failed";
    const std::wstring text(static_cast<const wchar_t*>(xml));
    const std::wstring actual = CanonicalOfText(text);
    const std::wstring wanted = CanonicalOfText(expected);
    if (actual == wanted) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << parserExpr << " serializes to\n  " << Narrow(text) << "\nread back as\n  "
                                         << Narrow(actual) << "\nexpected\n  " << Narrow(wanted);
}

// The query, with the node as context, succeeds and selects nodes with these labels, in order.
inline ::testing::AssertionResult Selects(const char* contextExpr, const char* xpathExpr, const char*,
                                          const XMLNode& context, const wchar_t* xpath,
                                          const std::vector<std::wstring>& expected)
{
    XMLNodeArray nodes;
    if (!context.SelectChildNodes(xpath, nodes))
        return ::testing::AssertionFailure()
               << xpathExpr << " (" << Narrow(xpath) << ") was refused on " << contextExpr;
    const std::vector<std::wstring> actual = Labels(nodes);
    if (actual == expected) return ::testing::AssertionSuccess();
    auto join = [](const std::vector<std::wstring>& labels) {
        std::wstring out;
        for (const auto& label : labels) out += (out.empty() ? L"" : L", ") + label;
        return Narrow(L"[" + out + L"]");
    };
    return ::testing::AssertionFailure() << Narrow(xpath) << " selects " << join(actual) << ", expected "
                                         << join(expected);
}

using ScopedLocale = partfam_test::ScopedProcessLocale;

}  // namespace partfam::xmltest

#define EXPECT_TREE(node, xml) EXPECT_PRED_FORMAT2(::partfam::xmltest::HasTree, node, xml)
#define EXPECT_SERIALIZES_TO(node, xml) EXPECT_PRED_FORMAT2(::partfam::xmltest::SerializesTo, node, xml)
#define EXPECT_DOCUMENT_XML(parser, xml) EXPECT_PRED_FORMAT2(::partfam::xmltest::DocumentSerializesTo, parser, xml)
#define EXPECT_SELECTS(node, xpath, ...) \
    EXPECT_PRED_FORMAT3(::partfam::xmltest::Selects, node, xpath, (std::vector<std::wstring>{__VA_ARGS__}))
#define EXPECT_SELECTS_NOTHING(node, xpath) \
    EXPECT_PRED_FORMAT3(::partfam::xmltest::Selects, node, xpath, std::vector<std::wstring>())
