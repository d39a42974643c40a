// CToc: the families and categories of a table of contents, by internal name.
#include <partfam/toc.h>

namespace partfam {

namespace {

// The element path/child under the document's root element, when that is named root; empty
// otherwise.
XMLNode TocPart(const XMLParser& toc, const wchar_t* root, const wchar_t* child)
{
    if (toc.GetDocument() == nullptr) return XMLNode();
    XMLNode top = toc.GetRootNode();
    if (!top.HasName(root)) return XMLNode();
    return top.GetFirstChildNamed(child);
}

// Comments and processing instructions are notes among the entries, not entries.
bool IsNote(const XMLNode& node)
{
    CString name;
    node.GetNodeName(name);
    if (name == L"#comment") return true;
    // Of the nodes that are named without '#', only a processing instruction has a value.
    CString value;
    return name.GetAt(0) != L'#' && node.GetNodeValue(value);
}

}  // namespace

CToc::CToc() : m_familyPosition(m_families.end()), m_categoryPosition(m_categories.end())
{
    m_toc.SetDocument(nullptr);
}

CToc::CToc(const CToc& other) : m_toc(other.m_toc), m_families(other.m_families), m_categories(other.m_categories)
{
    StopIterations();
}

CToc& CToc::operator=(const CToc& other)
{
    if (this == &other) return *this;
    m_toc = other.m_toc;
    m_families = other.m_families;
    m_categories = other.m_categories;
    StopIterations();
    return *this;
}

CToc::~CToc() = default;

void CToc::StopIterations()
{
    // At the end and past the first step, Next gives false without moving.
    m_familyPosition = m_families.end();
    m_categoryPosition = m_categories.end();
    m_familyFirstStep = false;
    m_categoryFirstStep = false;
}

void CToc::SetToc(XMLParser toc)
{
    m_toc.SetDocument(toc.GetDocument());
    // Maps of a former document would answer for a document that no longer is the table of
    // contents: they go even when the new one cannot be read.
    m_families.clear();
    m_categories.clear();
    CreateFamiliesMap();
    CreateCategoryMap();
    StopIterations();
}

XMLParser CToc::GetToc() const
{
    XMLParser toc;
    toc.SetDocument(m_toc.GetDocument());
    return toc;
}

bool CToc::CreateFamiliesMap()
{
    if (m_toc.GetDocument() == nullptr) return false;
    m_families.clear();
    const XMLNode families = TocPart(m_toc, L"TableOfContents", L"Families");
    XMLNode entry;
    if (!families.GetFirstChildNode(entry) || !entry.IsNode()) return false;
    // The entries end at the first one without a name: what follows it is not read.
    for (; entry.IsNode(); entry.GetNextSibling(entry)) {
        CString name;
        if (entry.GetProperty(L"InternalName", name)) {
            m_families[std::move(name)] = entry;
        } else if (!IsNote(entry)) {
            break;
        }
    }
    return true;
}

bool CToc::CreateCategoryMap()
{
    if (m_toc.GetDocument() == nullptr) return false;
    m_categories.clear();
    const XMLNode categories = TocPart(m_toc, L"TableOfContents", L"Categories");
    if (!categories.IsNode()) return false;
    // Every Category element of the document counts, inside Categories or not.
    XMLNodeArray found;
    if (!categories.SelectChildNodes(L"//Category", found)) return false;
    for (const XMLNode& category : found) {
        CString name;
        if (category.GetProperty(L"InternalName", name)) m_categories[std::move(name)] = category;
    }
    return true;
}

bool CToc::GetInfo(const NodeMap& map, const wchar_t* name, XMLNode& out)
{
    const auto found = map.find(CString(name));
    if (found == map.end()) return false;
    out = found->second;
    return true;
}

bool CToc::GetFamilyInfo(const wchar_t* name, XMLNode& out) const
{
    return GetInfo(m_families, name, out);
}

bool CToc::GetCategoryInfo(const wchar_t* name, XMLNode& out) const
{
    return GetInfo(m_categories, name, out);
}

int CToc::GetCategoryCount() const
{
    return static_cast<int>(m_categories.size());
}

bool CToc::Next(const NodeMap& map, NodeMap::const_iterator& position, bool& firstStep, XMLNode& out)
{
    // The end is never stepped past, so every call after the last entry gives false.
    if (position == map.end()) return false;
    if (!firstStep) ++position;
    firstStep = false;
    if (position == map.end()) return false;
    out = position->second;
    return true;
}

void CToc::ResetIter()
{
    m_familyPosition = m_families.begin();
    m_familyFirstStep = true;
}

bool CToc::NextNode(XMLNode& out)
{
    return Next(m_families, m_familyPosition, m_familyFirstStep, out);
}

void CToc::ResetCatIter()
{
    m_categoryPosition = m_categories.begin();
    m_categoryFirstStep = true;
}

bool CToc::NextCategory(XMLNode& out)
{
    return Next(m_categories, m_categoryPosition, m_categoryFirstStep, out);
}

bool CToc::GetCategoryPath(const wchar_t* name, XMLNodeArray& path) const
{
    path.RemoveAll();
    XMLNode current;
    if (!GetCategoryInfo(name, current)) return false;
    // Up the tree: a node has one parent, so the walk ends at the latest at the document.
    CString nodeName;
    do {
        path.Add(current);
        current = current.GetParentNode();
        if (!current.GetNodeName(nodeName)) return false;
    } while (EqualsNoCase(nodeName, L"Category"));
    return true;
}

bool CToc::GetFam2CatMap(std::map<CString, CString>& map, bool skipHidden) const
{
    for (const auto& entry : m_categories) {
        const CTocCategory category(entry.second);
        if (!category.IsNode() || (skipHidden && category.IsHidden())) continue;
        CString categoryName;
        category.GetInternalName(categoryName);
        category.ForEachChild(L"FamilyReference", [&](const XMLNode& reference) {
            CString family;
            if (reference.GetProperty(L"InternalName", family)) map[std::move(family)] = categoryName;
            return true;
        });
    }
    return true;
}

bool CToc::GetFirstLevelCategories(XMLNodeArray& out) const
{
    if (m_toc.GetDocument() == nullptr) return false;
    const XMLNode root = m_toc.GetRootNode();
    // GetRootNode falls back to the document node, which is no root element.
    CString rootName;
    root.GetNodeName(rootName);
    if (rootName == L"#document") return false;
    const XMLNode categories = root.GetFirstChildNamed(L"Categories");
    if (!categories.IsNode()) return false;
    return categories.GetChildNodes(L"Category", out);
}

}  // namespace partfam
