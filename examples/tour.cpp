// A tour of partfam: open the family of hex nuts from its texts, read evaluated and raw cells,
// change a cell and look at the edited document, read and write a family constant, then use
// the XML layer on its own.
//
//   tour [FAMILY_FOLDER [CACHE_FOLDER]]
//
// FAMILY_FOLDER holds family.xml and FamilyStrings.en-US.xml / .de-DE.xml (default:
// examples/hex-nuts). With CACHE_FOLDER the values read are kept in a value-cache file there
// when the family closes, and taken from it the next time.
#include <partfam/partfam.h>
#include <partfam/unit_evaluator.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace partfam;

// The text of a UTF-8 file; empty when it cannot be read.
static CString ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return FromUtf8(bytes.data(), bytes.size());
}

static void Print(const wchar_t* text)
{
    std::fputs(ToUtf8(text).c_str(), stdout);
}

// A family opens from its texts: the family document, one strings document per language (the
// first gives the actual language), the folder of the value-cache file (empty: none) and an
// evaluator, which the family owns and deletes.
static std::unique_ptr<CEncapFamily> Open(const std::string& folder, const std::wstring& cacheFolder)
{
    const CString familyText = ReadText(folder + "/family.xml");
    const std::vector<CString> strings = {ReadText(folder + "/FamilyStrings.en-US.xml"),
                                          ReadText(folder + "/FamilyStrings.de-DE.xml")};
    return std::make_unique<CEncapFamily>(familyText, strings, cacheFolder.c_str(), new CUnitEvaluator(), false);
}

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : "examples/hex-nuts";
    const std::wstring cacheFolder = argc > 2 ? FromUtf8(argv[2], std::strlen(argv[2])) : L"";

    // Cells are read by row id and column id; a formula column is evaluated, with its units.
    CString m10;
    {
        std::unique_ptr<CEncapFamily> family = Open(folder, cacheFolder);
        CEncapFamilyTable* table = family->GetEncapFamilyTable();  // null when the text is no XML
        if (table == nullptr) {
            std::fprintf(stderr, "tour: cannot open %s/family.xml\n", folder.c_str());
            return 1;
        }
        for (const CString& rowId : table->GetAllRowIDs()) {
            CString size, corners;
            table->GetValue(rowId, L"size", size);
            if (table->GetValue(rowId, L"e", corners) == CTableEvaluator::EvalOk)
                Print(size + L": width across corners " + corners + L" mm\n");
            if (size == L"M10") m10 = rowId;
        }
    }  // A family that was only read writes the values it holds to its cache file as it closes.

    // Opened again, the family reads its values from the cache file where there is one.
    std::unique_ptr<CEncapFamily> family = Open(folder, cacheFolder);
    CEncapFamilyTable* table = family->GetEncapFamilyTable();
    CEncapFamilyRow* row = table->GetFamilyRowByID(m10);
    if (row == nullptr) {
        std::fprintf(stderr, "tour: the family has no M10 nut\n");
        return 1;
    }

    // A row holds cells of its own for the raw columns; the formula columns have none.
    std::printf("M10 has a cell for s: %s, for e: %s\n", row->HasRawValue(L"s") ? "yes" : "no",
                row->HasRawValue(L"e") ? "yes" : "no");

    // A write goes into the family document at once; with refresh, the values that depend on
    // the cell are computed again. The cache file is given up: it no longer matches the document.
    table->SetValue(m10, L"s", L"17", true);
    CString corners;
    table->GetValue(m10, L"e", corners);
    Print(L"M10 with s = 17: width across corners " + corners + L" mm\n");

    // The edited row as it stands in the document; family->GetFamilyXML().GetXml(xml) gives
    // the whole family document.
    CComBSTR xml;
    row->GetXMLNode().GetXml(xml);
    Print(xml);
    Print(L"\n");

    // A category parameter of the family gets its value from a column or, as here, from one
    // constant for every member; the constant is read and written by the parameter's internal
    // name, and the write lands in the family document's "ParameterMap".
    const wchar_t* const standard = L"5b0e6a52-8f3c-4d1e-9a27-3c4b1d2e6f80";
    CString value;
    family->GetCatParamConstValue(standard, value);
    Print(L"standard: " + value + L"\n");
    family->SetCatParamConstValue(standard, L"ISO 4032:2012");
    family->GetCatParamConstValue(standard, value);
    Print(L"standard now: " + value + L"\n");

    // The XML layer on its own: XMLParser is a document, XMLNode a node, both shared handles.
    // A query binds values as XPath variables instead of splicing them into its text, so an id
    // may hold quotes and brackets.
    XMLParser doc(L"<Rows><Row RowId='a\"]'/></Rows>");
    XMLNode found;
    doc.GetRootNode().GetChildNode(L"Row[@RowId=$id]", {{L"id", L"a\"]"}}, found);
    CString id;
    found.GetProperty(L"RowId", id);
    Print(L"found the row " + id + L"\n");
    return found.IsNode() ? 0 : 1;
}
