// A whole family opened from a fuzzed family text and fuzzed strings texts, with the reference
// unit evaluator, and everything read that a host reads: every value of every row and column in
// every language the family holds and in its actual language, the raw and localized cells, each
// column's title, formula and properties, the family's properties and category constants, and
// the evaluated table and the strings documents serialized.
//
// The input, as UTF-8, is the family text followed by the strings texts, each strings text
// after a NUL byte: "FAMILY\0STRINGS-1\0STRINGS-2...". Without a NUL there is no strings
// document.
//
// Whatever the texts hold, nothing may crash, a value read twice gives the same answer (the
// second comes from the value cache), and what the family serializes parses again. The family
// keeps its values in a cache file as it closes; opened again from the same texts, it must read
// every value as before, now from that file.
#include <partfam/family.h>
#include <partfam/mapping.h>
#include <partfam/table.h>
#include <partfam/unit_evaluator.h>

#include "scratch_folder.h"
#include "shared_units.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace partfam;

namespace {

// The input cut at each NUL byte, every part read as UTF-8.
std::vector<std::wstring> Parts(const uint8_t* data, size_t size)
{
    std::vector<std::wstring> parts;
    const char* text = reinterpret_cast<const char*>(data);
    const char* end = text + size;
    for (;;) {
        const char* nul = static_cast<const char*>(std::memchr(text, 0, static_cast<size_t>(end - text)));
        const char* stop = nul != nullptr ? nul : end;
        parts.push_back(FromUtf8(text, static_cast<size_t>(stop - text)));
        if (nul == nullptr) return parts;
        text = nul + 1;
    }
}

void MustParse(const CComBSTR& text)
{
    XMLParser again;
    if (!again.SetXml(text)) std::abort();
}

// Every property through the selector and its own getter, the link and health marks, and the
// constant of every category parameter.
void ReadProperties(CEncapFamily& family)
{
    CString value;
    for (int type = -1; type <= 17; ++type) family.GetFamilyProperty(static_cast<FamilyPropType>(type), value);
    family.GetDisplayName(value);
    family.GetDescription(value);
    family.GetCategoryID(value);
    family.GetTemplateFileName(value);
    family.GetThumbnailPath(value);
    family.GetActualLanguage(value);
    family.IsLinked();
    family.IsSrcActive();
    family.IsFeature();
    family.IsSickFamilyTable();

    XMLNodeArray parameters;
    family.GetFamilyXML().GetNodesByTag(L"CategoryParameter", parameters);
    for (int i = 0; i < parameters.GetSize(); ++i) {
        CString name;
        if (!parameters[i].GetProperty(L"InternalName", name)) continue;
        family.IsCatParamLocalized(name);
        family.GetCatParamConstValue(name, value);
        if (CEncapFamilyColumn* column = family.GetCategoryParamColumn(name)) column->GetValue(L"", value);
    }
}

// What a host asks of a column besides its values.
void ReadColumn(CEncapFamily& family, CEncapFamilyColumn& column, const std::vector<CString>& languages)
{
    const CString& id = column.GetColumnID();
    CString text;
    column.GetTitle(text);
    column.GetFormula(text);
    for (const CString& language : languages) {
        column.GetTitle(text, language);
        column.GetFormula(text, language);
        family.GetLocalizedColumnPropertyValue(L"Title", id, language, text);
        family.GetLocalizedColumnPropertyValue(L"ColumnwideValue", id, language, text);
    }
    column.GetUnitType(text);
    column.IsExpressionColumn();
    column.IsLocalized();
    column.IsLegacyMapColumn();
    column.HasExpressionColumnOverrides();
    std::vector<CString> overrides;
    column.GetExpressionColumnOverrides(overrides);
    std::set<CEncapFamilyColumn*> all;
    column.GetAllDependentColumns(all);
    column.CheckCircularDependency();
    column.ChangeInColumnCausesRefresh();
    family.IsFamilyColumnLocalized(id);
    family.GetColumnCategory(id, text);
}

// Every value read, in the order read: the result and the text.
using Values = std::vector<std::pair<CTableEvaluator::EvaluateResult, CString>>;

// Every cell of every row in each language, twice: the second read, from the value cache, must
// give the first one's answer.
Values ReadValues(CEncapFamilyTable& table, const std::vector<CString>& languages)
{
    Values values;
    for (const CString& rowId : table.GetAllRowIDs()) {
        CEncapFamilyRow* row = table.GetFamilyRowByID(rowId);
        if (row == nullptr) std::abort();
        for (const CString& columnId : table.GetAllColumnIDs()) {
            CString raw;
            row->GetValue(columnId, raw);
            row->HasRawValue(columnId);
            for (const CString& language : languages) {
                CString first, second;
                const CTableEvaluator::EvaluateResult result = table.GetValue(rowId, columnId, language, first);
                if (table.GetValue(rowId, columnId, language, second) != result || second != first) std::abort();
                values.emplace_back(result, first);
            }
            table.isCellOverride(rowId, columnId);
        }
        table.IsRowSuppressed(rowId);
        CString material;
        table.GetMemberMaterialRefId(rowId, material);
    }
    return values;
}

// The actual language (empty) first, then each language the family holds.
std::vector<CString> Languages(const CEncapFamily& family)
{
    std::vector<CString> languages = {CString(L"")};
    for (const CString& language : family.GetLanguages()) languages.push_back(language);
    return languages;
}

// The folder of the value-cache file, made once; empty before the first input.
const std::wstring& CacheFolder()
{
    static const std::wstring folder = [] {
        const std::string path = fuzz::ScratchPath("cache");
        if (mkdir(path.c_str(), 0700) != 0) std::abort();
        return fuzz::WidePath(path);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) return 0;
    std::vector<std::wstring> parts = Parts(data, size);
    const std::vector<CString> strings(parts.begin() + 1, parts.end());
    Values values;
    CString cacheFile;
    {
        CEncapFamily family(parts[0].c_str(), strings, CacheFolder().c_str(), new CUnitEvaluatorRef(fuzz::Units()), false);
        CEncapFamilyTable* table = family.GetEncapFamilyTable();
        ReadProperties(family);
        if (table == nullptr) return 0;
        cacheFile = table->GetValueCacheManager()->GetFilePath();
        const std::vector<CString> languages = Languages(family);
        for (const CString& columnId : table->GetAllColumnIDs()) {
            CEncapFamilyColumn* column = table->GetFamilyColumnByID(columnId);
            if (column == nullptr) std::abort();
            ReadColumn(family, *column, languages);
        }
        values = ReadValues(*table, languages);
        std::vector<CString> titles;
        table->FileNameOfCustomPartIsUnique(titles);
        table->HasCustomColumns();

        CComBSTR text;
        if (table->GetEvaluatedXml(text)) MustParse(text);
        for (int i = 0; i < family.GetFamStringsCount(); ++i) {
            XMLParser stringsDocument;
            if (!family.GetStringsFamilyXML(i, stringsDocument)) std::abort();
            CComBSTR stringsText;
            if (stringsDocument.GetXml(stringsText)) MustParse(stringsText);
        }
        XMLParser joined;
        if (family.GetFamilyXMLCopyWithStrings(joined) && joined.GetXml(text)) MustParse(text);
    }
    {
        CEncapFamily again(parts[0].c_str(), strings, CacheFolder().c_str(), new CUnitEvaluatorRef(fuzz::Units()), false);
        if (again.GetEncapFamilyTable() == nullptr) std::abort();
        if (ReadValues(*again.GetEncapFamilyTable(), Languages(again)) != values) std::abort();
    }
    std::remove(ToUtf8(cacheFile.str()).c_str());
    return 0;
}
