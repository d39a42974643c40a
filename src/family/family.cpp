// Opening, clearing and the accessors of the family.
#include <partfam/family.h>
#include <partfam/mapping.h>
#include <partfam/table.h>
#include <partfam/util.h>

namespace partfam {

namespace {

// Appends the descendants of node named name exactly, in document order.
void DescendantsNamed(const XMLNode& node, const wchar_t* name, std::vector<XMLNode>& out)
{
    XMLNode child;
    if (!node.GetFirstChildNode(child)) return;
    for (; child.IsNode(); child.GetNextSibling(child)) {
        // A match is recorded before its own children are searched, and these are searched even
        // below a match, so nested elements of the same name are all found, outer ones first.
        if (child.HasName(name)) out.push_back(child);
        DescendantsNamed(child, name, out);
    }
}

}  // namespace

// Makes an empty family with neither mapping nor table. The family takes over the provider and
// deletes it in the destructor, so the caller must not.
CEncapFamily::CEncapFamily(IEvaluatorProvider* provider, bool localizeDecimalSeparator)
    : m_localizeDecimalSeparator(localizeDecimalSeparator), m_provider(provider)
{
    ClearData();
    // A zero separator stands for decimal separators that are not localized.
    m_decimalSeparator = m_localizeDecimalSeparator ? CStringUtil::GetDecimalSeparator() : L'\0';
    if (m_provider) m_provider->SetEncapFamily(this);
}

CEncapFamily::CEncapFamily(const wchar_t* familyXml, const std::vector<CString>& stringsXmls,
                           const wchar_t* cacheFolder, IEvaluatorProvider* provider, bool localizeDecimalSeparator)
    : m_localizeDecimalSeparator(localizeDecimalSeparator), m_provider(provider)
{
    m_decimalSeparator = m_localizeDecimalSeparator ? CStringUtil::GetDecimalSeparator() : L'\0';
    InitializeData(familyXml, stringsXmls, cacheFolder);
    // Only now: the provider must not reach a half-opened family.
    if (m_provider) m_provider->SetEncapFamily(this);
}

CEncapFamily::CEncapFamily(const XMLParser& familyXml, const std::vector<CString>& stringsXmls,
                           const wchar_t* cacheFolder, IEvaluatorProvider* provider, bool localizeDecimalSeparator)
    : m_localizeDecimalSeparator(localizeDecimalSeparator), m_provider(provider)
{
    m_decimalSeparator = m_localizeDecimalSeparator ? CStringUtil::GetDecimalSeparator() : L'\0';
    ClearData();
    m_familyXml = familyXml;
    CString rootName;
    // The document node stands in for a missing root element.
    if (m_familyXml.GetLastParseResult() == XMLParser::ParseOk && m_familyXml.GetRootNode().GetNodeName(rootName) &&
        rootName != L"#document")
        InitializeFromDocument(stringsXmls, cacheFolder);
    if (m_provider) m_provider->SetEncapFamily(this);
}

CEncapFamily::~CEncapFamily()
{
    // The table and the columns are destroyed while the provider still exists; only then is the
    // provider deleted.
    ClearData();
    delete m_provider;
}

void CEncapFamily::InitializeData(const wchar_t* familyXml, const std::vector<CString>& stringsXmls,
                                  const wchar_t* cacheFolder)
{
    ClearData();

    m_familyXml.CreateXmlDocument(L"UTF-16");
    if (familyXml == nullptr || !m_familyXml.SetXml(familyXml)) return;
    InitializeFromDocument(stringsXmls, cacheFolder);
}

void CEncapFamily::InitializeFromDocument(const std::vector<CString>& stringsXmls, const wchar_t* cacheFolder)
{
    for (const CString& text : stringsXmls) {
        XMLParser strings;
        strings.CreateXmlDocument(L"UTF-16");
        if (!strings.SetXml(text)) continue;
        CString language;
        strings.GetRootNode().GetProperty(L"xml:lang", language);
        m_stringsXml.SetAt(language, strings);
        m_languages.push_back(language);
    }

    XMLNode root = m_familyXml.GetRootNode();
    m_mapping = new CEncapFamilyMapping(root.GetFirstChildNamed(L"FamilyTemplates"),
                                        root.GetFirstChildNamed(L"ParameterMap"), this);

    // "Categories/Category//CategoryParameter", walked in C++: libxml2 evaluates a query with "//"
    // in time that grows with the whole document, which here holds the whole table.
    root.ForEachChild(L"Categories", [&](const XMLNode& categories) {
        return categories.ForEachChild(L"Category", [&](const XMLNode& category) {
            std::vector<XMLNode> params;
            DescendantsNamed(category, L"CategoryParameter", params);
            for (const XMLNode& param : params) {
                CString internalName;
                if (param.GetProperty(L"InternalName", internalName)) m_catParamNodes.SetAt(internalName, param);
            }
            return true;
        });
    });

    m_table = new CEncapFamilyTable(root.GetFirstChildNamed(L"FamilyTable"), this, cacheFolder);
}

// Brings the family back to its empty state. InitializeData and the destructor both start with it,
// so it must work on an empty family too; hence the pointers are set to null after each delete.
void CEncapFamily::ClearData()
{
    for (auto& entry : m_catParamColumns) {
        // Entries that are table columns belong to the table.
        delete dynamic_cast<CEncapConstFamilyColumn*>(entry.second);
    }
    m_catParamColumns.RemoveAll();

    delete m_table;
    m_table = nullptr;
    delete m_mapping;
    m_mapping = nullptr;

    m_catParamNodes.RemoveAll();
    m_stringsXml.RemoveAll();
    // The indexes hold nodes of the strings documents, so they are dropped together with them.
    m_stringsIndexes.RemoveAll();
    m_languages.clear();
}

void CEncapFamily::InitializeColumnData(CEncapFamilyColumn* column)
{
    if (m_mapping != nullptr && column != nullptr) m_mapping->InitializeColumnData(column);
}

// Fails for an index out of range or a language without a document, leaving out untouched.
bool CEncapFamily::GetStringsFamilyXML(int index, XMLParser& out) const
{
    if (index < 0 || index >= GetFamStringsCount()) return false;
    const XMLParser* strings = m_stringsXml.Find(m_languages[static_cast<size_t>(index)]);
    if (strings == nullptr) return false;
    out = *strings;
    return true;
}

void CEncapFamily::GetActualLanguage(CString& out) const
{
    // Assigned in place: asked for on every read of a cell.
    if (m_languages.empty()) {
        // With no strings document loaded the language is empty, not left at the caller's old
        // value.
        out.Empty();
    } else {
        out = m_languages.front();
    }
}

void CEncapFamily::SetRangeColumnValues(std::map<CString, CString>& values)
{
    if (m_table != nullptr) m_table->SetRangeColumnValues(values);
}

// True only if the parameter is known, its node has a readable "ValueLocalized", and that value is
// true; in the other cases it is false.
bool CEncapFamily::IsCatParamLocalized(const wchar_t* categoryParameter) const
{
    const XMLNode* node = m_catParamNodes.Find(categoryParameter);
    bool localized = false;
    return node != nullptr && node->GetStrBoolProperty(L"ValueLocalized", localized) && localized;
}

bool CEncapFamily::IsFamilyColumnLocalized(const wchar_t* columnId) const
{
    return IsFamilyColumnLocalized(columnId, m_table);
}

bool CEncapFamily::IsFamilyColumnLocalized(const wchar_t* columnId, const CEncapFamilyTable* table) const
{
    return m_mapping != nullptr && m_mapping->IsFamilyColumnLocalized(columnId, table);
}

bool CEncapFamily::GetColumnCategory(const wchar_t* columnId, CString& out) const
{
    return m_mapping != nullptr && m_mapping->GetColumnCategory(columnId, out);
}

}  // namespace partfam
