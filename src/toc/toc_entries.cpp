// The entries of a table of contents: typed readers of a category's and a family's attributes.
#include <partfam/toc.h>

namespace partfam {

namespace {

// Hands the "InternalName" of each "FamilyReference" of category to add, in document order
// (empty for a reference without one); false for an empty node.
template <typename Add>
bool ForEachReferencedFamily(const XMLNode& category, Add add)
{
    // False means only that there was no node to read. A category with no references still gives
    // true, and add is then not called.
    if (!category.IsNode()) return false;
    category.ForEachChild(L"FamilyReference", [&add](const XMLNode& reference) {
        CString name;
        reference.GetProperty(L"InternalName", name);
        add(std::move(name));
        return true;
    });
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CTocCategory

CTocCategory::~CTocCategory() = default;

// CToc::CreateCategoryMap keys its map by this same attribute, so the name read here is the one
// CToc::GetCategoryInfo looks up.
bool CTocCategory::GetInternalName(CString& out) const
{
    return GetProperty(L"InternalName", out);
}

bool CTocCategory::GetRevisionID(CString& out) const
{
    return GetProperty(L"RevisionId", out);
}

bool CTocCategory::GetLibraryID(CString& out) const
{
    return GetProperty(L"Library", out);
}

bool CTocCategory::GetDomain(CString& out) const
{
    return GetProperty(L"Domain", out);
}

bool CTocCategory::GetDisplayName(CString& out) const
{
    return GetProperty(L"DisplayName", out);
}

bool CTocCategory::SpecialAuthoring() const
{
    // Set beforehand because the result of GetProperty is dropped: without a starting value, a
    // failed read could return an undefined bool.
    bool value = false;
    GetProperty(L"SpecialAuthoring", value);
    return value;
}

// Reads this node's own attribute and does not look at parent categories. CToc::GetFam2CatMap
// therefore tests each category separately when it skips hidden ones.
bool CTocCategory::IsHidden() const
{
    bool value = false;
    GetProperty(L"Hidden", value);
    return value;
}

// Duplicates merge and document order is lost: references B, A, B give {A, B}. References without
// a name together add one empty string. The set is cleared first, so an empty node leaves it empty
// as well as giving false.
bool CTocCategory::GetReferencedFamilies(std::set<CString>& out) const
{
    out.clear();
    return ForEachReferencedFamily(*this, [&out](CString name) { out.insert(std::move(name)); });
}

// Keeps document order and repeats: references B, A, B give B, A, B.
bool CTocCategory::GetReferencedFamilies(CStringArray& out) const
{
    out.RemoveAll();
    return ForEachReferencedFamily(*this, [&out](CString name) { out.Add(name); });
}

// parent is overwritten even when the result is false. For a category directly under Categories it
// then holds the Categories element, so test the result before using it.
bool CTocCategory::GetParent(CTocCategory& parent) const
{
    parent = CTocCategory(GetParentNode());
    return parent.IsCategoryNode();
}

bool CTocCategory::IsCategoryNode() const
{
    return HasName(L"Category");
}

bool CTocCategory::GetSubCategoryNodes(XMLNodeArray& out) const
{
    return GetChildNodes(L"Category", out);
}

// ---------------------------------------------------------------------------------------------
// CTocFamily

CTocFamily::~CTocFamily() = default;

bool CTocFamily::GetInternalName(CString& out) const
{
    return GetProperty(L"InternalName", out);
}

bool CTocFamily::GetDisplayName(CString& out) const
{
    return GetProperty(L"DisplayName", out);
}

// No FamilyPropType value maps to this attribute, so GetFamilyProperty cannot fetch it.
bool CTocFamily::GetSourceLib(CString& out) const
{
    return GetProperty(L"FromSource", out);
}

bool CTocFamily::GetSourceFamily(CString& out) const
{
    return GetProperty(L"SourceMoniker", out);
}

bool CTocFamily::GetStandardOrg(CString& out) const
{
    return GetProperty(L"StandardsOrg", out);
}

// A different attribute from the RevisionId that GetRevision reads.
bool CTocFamily::GetSourceRevision(CString& out) const
{
    return GetProperty(L"SourceRevisionId", out);
}

bool CTocFamily::GetRevision(CString& out) const
{
    return GetProperty(L"RevisionId", out);
}

bool CTocFamily::GetFamilyProperty(FamilyPropType type, CString& out) const
{
    // Emptied before the selector is checked, so an unknown one leaves no earlier text behind.
    out.Empty();
    const wchar_t* name = GetFamilyStringId(type);
    if (*name == L'\0') return false;
    return GetProperty(name, out);
}

// Returns string literals, which the caller must not free and may keep.
const wchar_t* CTocFamily::GetFamilyStringId(FamilyPropType type)
{
    // A switch rather than a table indexed by the value: the selector comes from the host and
    // may hold any number.
    switch (static_cast<int32_t>(type)) {
        case FamilyPropDisplayName:
            return L"DisplayName";
        case FamilyPropDescription:
            return L"Description";
        case FamilyPropStandard:
            return L"Standard";
        case FamilyPropStandardsOrg:
            return L"StandardsOrg";
        case FamilyPropManufacturer:
            return L"Manufacturer";
        case FamilyPropFolderName:
            return L"FolderName";
        case FamilyPropRevisionId:
            return L"RevisionId";
        case FamilyPropInternalName:
            return L"InternalName";
        case FamilyPropLibrary:
            return L"Library";
        case FamilyPropSourceMoniker:
            return L"SourceMoniker";
        case FamilyPropSrcActive:
            return L"SrcActive";
        case FamilyPropLastModifiedTime:
            return L"LastModifiedTime";
        // Empty rather than null, because GetFamilyProperty reads the first character without a
        // null check and takes a terminator there as an unknown selector.
        default:
            return L"";
    }
}

}  // namespace partfam
