// The family's descriptive properties. A property is kept in up to three places: an attribute
// of the family root, the constant of a category parameter of fixed internal name, and, for
// the display name and the description, a root child of each strings document:
//   strings root / DisplayName (text), Description (text)
// Each getter reads its own places in a fixed order and each setter writes its own set.
#include "util/or_empty.h"

#include "family/root_attributes.h"

#include <partfam/family.h>
#include <partfam/mapping.h>
#include <partfam/table.h>

#include <charconv>
#include <cstdint>

namespace partfam {

namespace {

using familyroot::ParseStatusWord;
using familyroot::RootElement;

// Internal names of the category parameters whose constants hold family properties.
constexpr wchar_t kDisplayNameParameter[] = L"05415f3d-3907-474b-a020-eb9d644f4cf3";
constexpr wchar_t kDescriptionParameter[] = L"13903e3d-64b1-4950-80da-f627842ea37f";
constexpr wchar_t kStandardParameter[] = L"0c0a119c-1e12-4c84-803f-101930972f5e";
constexpr wchar_t kStandardsOrgParameter[] = L"8f5914e1-4693-403f-8ab5-d37768198c9d";
constexpr wchar_t kManufacturerParameter[] = L"cd6c7a72-a28a-4e50-99a9-2c7f4e13e5ad";
constexpr wchar_t kStandardRevisionParameter[] = L"91d5a463-65c2-4fde-b823-3b7fea5e8e17";
constexpr wchar_t kFamilyRevisionParameter[] = L"914462f6-6e19-4b14-ba84-155b9680b1d0";
constexpr wchar_t kFolderNameParameter[] = L"3f06958e-8713-4116-9be7-ed6184ecc97b";
constexpr wchar_t kInternalNameParameter[] = L"cf1d0246-76d9-4b4a-8305-fa0409afb5c1";

// The edit-status bit that a new thumbnail sets.
constexpr unsigned long kThumbnailChanged = 0x1;


void GetRootAttribute(const XMLParser& document, const wchar_t* name, CString& out)
{
    CString value;
    RootElement(document).GetProperty(name, value);
    out = value;
}

void SetRootAttribute(const XMLParser& document, const wchar_t* name, const wchar_t* value)
{
    XMLNode root = RootElement(document);
    if (root.IsNode()) root.SetProperty(name, OrEmpty(value));
}

// The constant of a property that lives in its constant alone; empty when it is not found.
void GetConstantProperty(const CEncapFamily& family, const wchar_t* categoryParameter, CString& out)
{
    CString text;
    family.GetCatParamConstValue(categoryParameter, text);
    out = text;
}

// The first root child named name of the actual language's strings document; empty when the
// family has no strings document or that document has no such child.
XMLNode ActualStringsElement(const CStringMapTo<XMLParser>& stringsDocuments, const std::vector<CString>& languages,
                             const wchar_t* name)
{
    if (languages.empty()) return XMLNode();
    const XMLParser* strings = stringsDocuments.Find(languages.front());
    return strings != nullptr ? RootElement(*strings).GetFirstChildNamed(name) : XMLNode();
}

// Gives the first root child named name of a strings document the text; appends the child
// when there is none, so that the document holds exactly one to read.
void WriteStringsElement(const XMLParser& strings, const wchar_t* name, const wchar_t* value)
{
    XMLNode root = RootElement(strings);
    if (!root.IsNode()) return;
    XMLNode element = root.GetFirstChildNamed(name);
    if (element.IsNode()) {
        element.SetNodeText(CString(value));
    } else {
        root.AddNode(name, value);
    }
}

XMLNode GetOrAddChild(XMLNode& parent, const wchar_t* name)
{
    XMLNode child = parent.GetFirstChildNamed(name);
    return child.IsNode() ? child : parent.AddNode(name);
}

bool IsStatusSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

CString FormatStatusWord(uint32_t word)
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, word, 16).ptr;
    CString text;
    for (const char* at = digits; at != end; ++at) {
        const char c = *at;
        text += static_cast<wchar_t>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    }
    return text;
}

}  // namespace

uint32_t familyroot::ParseStatusWord(const CString& text)
{
    const wchar_t* at = text;
    while (IsStatusSpace(*at)) ++at;
    if (at[0] == L'0' && (at[1] == L'x' || at[1] == L'X') && HexDigit(at[2]) >= 0) at += 2;
    uint64_t value = 0;
    for (int digit = HexDigit(*at); digit >= 0; digit = HexDigit(*++at)) {
        value = value * 16 + static_cast<uint64_t>(digit);
        if (value > UINT32_MAX) value = uint64_t{UINT32_MAX} + 1;
    }
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

void CEncapFamily::GetDisplayName(CString& out) const
{
    CString text;
    ActualStringsElement(m_stringsXml, m_languages, L"DisplayName").GetNodeText(text);
    if (text.IsEmpty()) GetCatParamConstValue(kDisplayNameParameter, text);
    if (text.IsEmpty()) GetRootAttribute(m_familyXml, L"DisplayName", text);
    out = text;
}

void CEncapFamily::GetDescription(CString& out) const
{
    CString text;
    const XMLNode element = ActualStringsElement(m_stringsXml, m_languages, L"Description");
    if (element.IsNode()) {
        element.GetNodeText(text);
    } else if (!GetCatParamConstValue(kDescriptionParameter, text)) {
        GetRootAttribute(m_familyXml, L"Description", text);
    }
    out = text;
}

void CEncapFamily::GetStandard(CString& out) const
{
    GetConstantProperty(*this, kStandardParameter, out);
}

void CEncapFamily::GetStandardOrg(CString& out) const
{
    GetConstantProperty(*this, kStandardsOrgParameter, out);
}

void CEncapFamily::GetManufacturer(CString& out) const
{
    GetConstantProperty(*this, kManufacturerParameter, out);
}

void CEncapFamily::GetStandardRevision(CString& out) const
{
    GetConstantProperty(*this, kStandardRevisionParameter, out);
}

void CEncapFamily::GetFamilyRevision(CString& out) const
{
    GetConstantProperty(*this, kFamilyRevisionParameter, out);
}

void CEncapFamily::GetFolderName(CString& out) const
{
    GetConstantProperty(*this, kFolderNameParameter, out);
}

void CEncapFamily::GetRevisionID(CString& out) const
{
    GetRootAttribute(m_familyXml, L"RevisionId", out);
}

void CEncapFamily::GetInternalName(CString& out) const
{
    GetRootAttribute(m_familyXml, L"InternalName", out);
}

void CEncapFamily::GetLibInterName(CString& out) const
{
    GetRootAttribute(m_familyXml, L"Library", out);
}

void CEncapFamily::GetCopyFrom(CString& out) const
{
    GetRootAttribute(m_familyXml, L"FromSource", out);
}

void CEncapFamily::GetHealthStatus(CString& out) const
{
    GetRootAttribute(m_familyXml, L"HealthStatus", out);
}

void CEncapFamily::GetEditStatus(CString& out) const
{
    GetRootAttribute(m_familyXml, L"EditStatus", out);
}

void CEncapFamily::GetSourceMoniker(CString& out) const
{
    GetRootAttribute(m_familyXml, L"SourceMoniker", out);
}

void CEncapFamily::GetParenLibName(CString& out) const
{
    GetRootAttribute(m_familyXml, L"ParentLibraryName", out);
}

void CEncapFamily::GetParentFamilyName(CString& out) const
{
    GetRootAttribute(m_familyXml, L"ParentFamilyName", out);
}

void CEncapFamily::GetThumbnailPath(CString& out) const
{
    // The first "File" of any "Thumbnail" in document order, as "Thumbnail/File" selects it.
    XMLNode file;
    RootElement(m_familyXml).ForEachChild(L"Thumbnail", [&](const XMLNode& thumbnail) {
        file = thumbnail.GetFirstChildNamed(L"File");
        return !file.IsNode();
    });
    CString path;
    file.GetProperty(L"FullFileName", path);
    out = path;
}

void CEncapFamily::GetCategoryID(CString& out) const
{
    XMLNode category;
    RootElement(m_familyXml).ForEachChild(L"Categories", [&](const XMLNode& categories) {
        return categories.ForEachChild(L"Category", [&](const XMLNode& candidate) {
            CString hidden;
            if (!candidate.GetProperty(L"Hidden", hidden) || hidden != L"false") return true;
            category = candidate;
            return false;
        });
    });
    // Below the visible category, its first subcategory at each level, whatever it hides.
    for (XMLNode sub = category.GetFirstChildNamed(L"Category"); sub.IsNode();
         sub = sub.GetFirstChildNamed(L"Category")) {
        category = sub;
    }
    CString internalName;
    category.GetProperty(L"InternalName", internalName);
    out = internalName;
}

void CEncapFamily::GetTemplateFileName(CString& out) const
{
    if (m_mapping != nullptr) {
        m_mapping->GetTemplateFileName(out);
    } else {
        out.Empty();
    }
}

void CEncapFamily::SetDisplayName(const wchar_t* value)
{
    const wchar_t* text = OrEmpty(value);
    SetRootAttribute(m_familyXml, L"DisplayName", text);
    SetCatParamConstValue(kDisplayNameParameter, text);
    for (const CString& language : m_languages) {
        if (const XMLParser* strings = m_stringsXml.Find(language)) WriteStringsElement(*strings, L"DisplayName", text);
    }
}

void CEncapFamily::SetDescription(const wchar_t* value)
{
    const wchar_t* text = OrEmpty(value);
    SetRootAttribute(m_familyXml, L"Description", text);
    SetCatParamConstValue(kDescriptionParameter, text);
    for (const CString& language : m_languages) {
        if (const XMLParser* strings = m_stringsXml.Find(language)) WriteStringsElement(*strings, L"Description", text);
    }
}

void CEncapFamily::SetStandard(const wchar_t* value)
{
    SetRootAttribute(m_familyXml, L"Standard", value);
    SetCatParamConstValue(kStandardParameter, OrEmpty(value));
}

void CEncapFamily::SetStandardOrg(const wchar_t* value)
{
    SetRootAttribute(m_familyXml, L"StandardsOrg", value);
    SetCatParamConstValue(kStandardsOrgParameter, OrEmpty(value));
}

void CEncapFamily::SetManufacturer(const wchar_t* value)
{
    SetRootAttribute(m_familyXml, L"Manufacturer", value);
    SetCatParamConstValue(kManufacturerParameter, OrEmpty(value));
}

void CEncapFamily::SetFolderName(const wchar_t* value)
{
    SetRootAttribute(m_familyXml, L"FolderName", value);
    SetCatParamConstValue(kFolderNameParameter, OrEmpty(value));
}

void CEncapFamily::SetStandardRevision(const wchar_t* value)
{
    SetCatParamConstValue(kStandardRevisionParameter, OrEmpty(value));
}

void CEncapFamily::SetFamilyRevision(const wchar_t* value)
{
    SetCatParamConstValue(kFamilyRevisionParameter, OrEmpty(value));
}

void CEncapFamily::SetInternalName(const wchar_t* value)
{
    if (!RootElement(m_familyXml).IsNode()) return;
    SetRootAttribute(m_familyXml, L"InternalName", value);
    SetCatParamConstValue(kInternalNameParameter, OrEmpty(value));
    RemoveUnnecessaryHiddenDomains();
}

void CEncapFamily::SetRevisionID(const wchar_t* value)
{
    SetRootAttribute(m_familyXml, L"RevisionId", value);
}

void CEncapFamily::SetCopyFrom(const wchar_t* value)
{
    SetRootAttribute(m_familyXml, L"FromSource", value);
}

void CEncapFamily::SetHealthStatus(const wchar_t* value)
{
    SetRootAttribute(m_familyXml, L"HealthStatus", value);
}

void CEncapFamily::SetLibInterName(const CString& value)
{
    SetRootAttribute(m_familyXml, L"Library", value);
}

void CEncapFamily::SetThumbnailPath(const wchar_t* value)
{
    XMLNode root = RootElement(m_familyXml);
    if (!root.IsNode()) return;
    XMLNode thumbnail = GetOrAddChild(root, L"Thumbnail");
    GetOrAddChild(thumbnail, L"File").SetProperty(L"FullFileName", OrEmpty(value));
    UpdateEditStatus(kThumbnailChanged);
}

void CEncapFamily::UpdateEditStatus(unsigned long bits)
{
    XMLNode root = RootElement(m_familyXml);
    if (!root.IsNode()) return;
    CString status;
    root.GetProperty(L"EditStatus", status);
    const uint32_t word = ParseStatusWord(status) | static_cast<uint32_t>(bits & UINT32_MAX);
    root.SetProperty(L"EditStatus", static_cast<const wchar_t*>(FormatStatusWord(word)));
}

bool CEncapFamily::GetFamilyProperty(FamilyPropType type, CString& out) const
{
    switch (type) {
        case FamilyPropDisplayName:
            GetDisplayName(out);
            return true;
        case FamilyPropDescription:
            GetDescription(out);
            return true;
        case FamilyPropStandard:
            GetStandard(out);
            return true;
        case FamilyPropStandardsOrg:
            GetStandardOrg(out);
            return true;
        case FamilyPropManufacturer:
            GetManufacturer(out);
            return true;
        case FamilyPropStandardRevision:
            GetStandardRevision(out);
            return true;
        case FamilyPropFamilyRevision:
            GetFamilyRevision(out);
            return true;
        case FamilyPropFolderName:
            GetFolderName(out);
            return true;
        case FamilyPropRevisionId:
            GetRevisionID(out);
            return true;
        case FamilyPropInternalName:
            GetInternalName(out);
            return true;
        case FamilyPropLibrary:
            GetLibInterName(out);
            return true;
        case FamilyPropThumbnailPath:
            GetThumbnailPath(out);
            return true;
        default:
            return false;
    }
}

bool CEncapFamily::SetFamilyProperty(FamilyPropType type, const wchar_t* value)
{
    bool renewsRevisions = true;
    switch (type) {
        case FamilyPropDisplayName:
            SetDisplayName(value);
            break;
        case FamilyPropDescription:
            SetDescription(value);
            break;
        case FamilyPropStandard:
            SetStandard(value);
            break;
        case FamilyPropStandardsOrg:
            SetStandardOrg(value);
            break;
        case FamilyPropManufacturer:
            SetManufacturer(value);
            break;
        case FamilyPropStandardRevision:
            SetStandardRevision(value);
            break;
        case FamilyPropFolderName:
            SetFolderName(value);
            break;
        case FamilyPropFamilyRevision:
            SetFamilyRevision(value);
            renewsRevisions = false;
            break;
        case FamilyPropRevisionId:
            SetRevisionID(value);
            renewsRevisions = false;
            break;
        case FamilyPropThumbnailPath:
            SetThumbnailPath(value);
            renewsRevisions = false;
            break;
        default:
            return false;
    }
    // A family without a place for the constant (or without a document) keeps the value
    // nowhere its getter reads: the caller is told, rather than shown success.
    CString stored;
    GetFamilyProperty(type, stored);
    if (stored != OrEmpty(value)) return false;
    if (renewsRevisions && m_table != nullptr) m_table->BumpAllMemberRevisions(nullptr);
    return true;
}

}  // namespace partfam
