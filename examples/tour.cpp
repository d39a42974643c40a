// A tour of partfam: open the family of hex nuts from its texts, read its columns and evaluated
// cells, check and change cells and formulas, follow the mapping to the templates, renew member
// revisions, read a family constant and the evaluated table, then the XML layer on its own, a
// library's table of contents and the family's icon.
//
//   tour [FAMILY_FOLDER [CACHE_FOLDER]]
//
// FAMILY_FOLDER holds family.xml, FamilyStrings.en-US.xml / .de-DE.xml and hex-nut.ico
// (default: examples/hex-nuts); the table of contents is FAMILY_FOLDER/../fastener-library/toc.xml.
// With CACHE_FOLDER the values read are kept in a value-cache file there when the family
// closes, and taken from it the next time.
#include <partfam/partfam.h>
#include <partfam/unit_evaluator.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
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
    const std::wstring wideFolder = FromUtf8(folder.data(), folder.size());
    const std::wstring cacheFolder = argc > 2 ? FromUtf8(argv[2], std::strlen(argv[2])) : L"";

    // The table: rows are the members, columns their parameters. A column's title is in every
    // strings document; cells are read by row id and column id, and a formula column is
    // evaluated, with its units.
    CString m10;
    {
        std::unique_ptr<CEncapFamily> family = Open(folder, cacheFolder);
        CEncapFamilyTable* table = family->GetEncapFamilyTable();  // null when the text is no XML
        if (table == nullptr) {
            std::fprintf(stderr, "tour: cannot open %s/family.xml\n", folder.c_str());
            return 1;
        }
        std::printf("%u members, %u columns\n", table->GetRowsCount(), table->GetColumnsCount());
        CString english, german;
        table->GetFamilyColumnByID(L"s")->GetTitle(english, L"en-US");
        table->GetFamilyColumnByID(L"s")->GetTitle(german, L"de-DE");
        Print(L"column s: " + english + L" / " + german + L"\n");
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

    // A formula names the columns it reads in braces. Checks come before writes: a formula that
    // gives an area cannot fill a column of lengths, and a cell text must be a number or an
    // expression of the column's kind (it is then replaced by its value).
    CString formula;
    table->GetFamilyColumnByID(L"e")->GetFormula(formula);
    Print(L"e = " + formula + L"\n");
    const bool area = table->IsFormulaValid(L"e", L"{s} * {s}") == CTableEvaluator::EvalTypeMismatch;
    CString text = L"16 mm + 1 mm", word = L"seventeen";
    const bool valid = table->IsCellValueValid(m10, L"s", text);
    std::printf("e = {s} * {s} refused: %s; \"seventeen\" refused: %s\n", area ? "yes" : "no",
                table->IsCellValueValid(m10, L"s", word) ? "no" : "yes");
    Print(L"\"16 mm + 1 mm\" is valid: " + CString(valid ? L"yes, " : L"no, ") + text + L"\n");

    // A write goes into the family document at once; with refresh, the values that depend on
    // the cell are computed again. The cache file is given up: it no longer matches the document.
    table->SetValue(m10, L"s", text, true);
    CString corners;
    table->GetValue(m10, L"e", corners);
    Print(L"M10 with s = 17: width across corners " + corners + L" mm\n");

    // Values read stay in the table's value cache, by row, column and language, until a write
    // they depend on drops them.
    CString cached;
    table->GetValueCacheManager()->GetValue(m10, L"e", L"en-US", cached);
    Print(L"in the value cache: " + cached + L"\n");

    // The edited row as it stands in the document; family->GetFamilyXML().GetXml(xml) gives
    // the whole family document.
    CComBSTR xml;
    row->GetXMLNode().GetXml(xml);
    Print(xml);
    Print(L"\n");

    // The mapping: which parameter of which template a column drives ("ParameterMap" and
    // "FamilyTemplates" in the family document).
    CEncapFamilyMapping* mapping = family->GetEncapFamilyMapping();
    for (const auto& [templateName, parameterId] : mapping->GetColumnTemplateRecord(L"s")->GetMappings()) {
        CEncapFamilyTemplate* familyTemplate = mapping->GetFamilyTemplate(templateName);
        CString file, key;
        familyTemplate->GetFileName(file);
        familyTemplate->GetParameter(parameterId)->GetObjectReferenceKey(key);
        Print(L"s drives the parameter " + key + L" of the template " + templateName + L" (" + file + L")\n");
    }

    // Member revisions: with a "MEMBER_REVISION" column each member carries a GUID that a change
    // reaching the model renews, as a write to the height m, which drives a template parameter.
    table->InsertNewColumn(static_cast<int>(table->GetColumnsCount()), L"MEMBER_REVISION");
    table->BumpAllMemberRevisions(nullptr);
    CString before, after;
    table->GetValue(m10, L"MEMBER_REVISION", before);
    table->SetValue(m10, L"m", L"8", true);
    table->GetValue(m10, L"MEMBER_REVISION", after);
    std::printf("M10 has a new revision: %s\n", !before.IsEmpty() && after != before ? "yes" : "no");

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

    // The evaluated table: the "FamilyTable" element in a document of its own whose cells hold
    // values instead of texts, with a cell for every formula column.
    CComBSTR evaluated;
    table->GetEvaluatedXml(evaluated);
    XMLParser values(evaluated);
    XMLNode cell;
    values.GetRootNode().GetChildNode(L"Rows/Row[@RowId=$id]/Cell[@ColumnId='e']", {{L"id", m10}}, cell);
    CString e;
    cell.GetNodeText(e);
    Print(L"evaluated table: M10 e = " + e + L"\n");

    // The XML layer on its own: XMLParser is a document, XMLNode a node, both shared handles.
    // A query binds values as XPath variables instead of splicing them into its text, so an id
    // may hold quotes and brackets.
    XMLParser doc(L"<Rows><Row RowId='a\"]'/></Rows>");
    XMLNode found;
    doc.GetRootNode().GetChildNode(L"Row[@RowId=$id]", {{L"id", L"a\"]"}}, found);
    CString id;
    found.GetProperty(L"RowId", id);
    Print(L"found the row " + id + L"\n");

    // A library's table of contents lists its families and a tree of categories that reference
    // them; a category's path runs from it up to the top.
    XMLParser contents;
    contents.LoadXmlDocument((wideFolder + L"/../fastener-library/toc.xml").c_str());
    CToc toc;
    toc.SetToc(contents);
    XMLNodeArray path;
    toc.GetCategoryPath(L"hex-nuts", path);
    CString where;
    for (int i = path.GetSize() - 1; i >= 0; --i) {
        CString name;
        CTocCategory(path[i]).GetDisplayName(name);
        where += name + (i > 0 ? L" / " : L"");
    }
    XMLNode entry;
    toc.GetFamilyInfo(L"HexNutISO4032", entry);
    CString displayName;
    CTocFamily(entry).GetDisplayName(displayName);
    Print(L"in the library: " + where + L": " + displayName + L"\n");

    // Icons: the images of an icon file, and one of them written as a bitmap file (under a new
    // name in the temporary folder) and read back.
    CIcons icons;
    ICONRESOURCE* icon = icons.ReadIconFromICOFile((wideFolder + L"/hex-nut.ico").c_str());
    if (icon == nullptr) return 1;  // the failure was shown through the message sink
    for (uint32_t i = 0; i < icon->ImageCount; ++i)
        std::printf("icon image %u: %ux%u, %u bits\n", i + 1, icon->Images[i].ImageWidth, icon->Images[i].ImageHeight,
                    icon->Images[i].BitsPerPixel);
    const std::wstring bitmap =
        (std::filesystem::temp_directory_path() / (L"tour-" + CStringUtil::NewGuid().str() + L".bmp")).wstring();
    icons.IconImageToBMPFile(bitmap.c_str(), &icon->Images[icon->ImageCount - 1]);
    FreeIconResource(icon);
    std::vector<unsigned char> dib;  // header, colour table, rows
    CDib::ReadBitmapFile(bitmap.c_str(), dib);
    std::filesystem::remove(bitmap);
    BITMAPINFOHEADER header{};
    if (dib.size() >= sizeof header) std::memcpy(&header, dib.data(), sizeof header);
    std::printf("as a bitmap: %dx%d, %u bits\n", header.biWidth, header.biHeight, header.biBitCount);
    return found.IsNode() && header.biWidth == 32 ? 0 : 1;
}
