// The per-column records: the template parameters a column drives and the category parameters
// it supplies.
#include "mapping/mapping_util.h"

#include <partfam/mapping.h>

namespace partfam {

namespace {

// The first "TemplateParameter" under record's "TemplatesParameter" children with exactly that
// "TemplateName" and the Id as decimal "ParameterId"; empty when there is none.
XMLNode FindTemplateParameter(const XMLNode& record, const wchar_t* templateName, int parameterId)
{
    // The Id is compared as text in the form AddMapping writes it, so 7 finds "7" but not "007".
    const CString id = mappingutil::DecimalText(parameterId);
    const wchar_t* name = OrEmpty(templateName);
    XMLNode found;
    mappingutil::ForEachGrandchild(record, L"TemplatesParameter", L"TemplateParameter", [&](const XMLNode& element) {
        CString value;
        if (!element.GetProperty(L"TemplateName", value) || value != name) return true;
        if (!element.GetProperty(L"ParameterId", value) || value != id) return true;
        found = element;
        // Stopping here ends the outer walk too, because ForEachGrandchild hands the inner result
        // on.
        return false;
    });
    return found;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CEncapMemberColToTemplate

CEncapMemberColToTemplate::CEncapMemberColToTemplate() = default;

// Holds a handle to the column's element rather than a parsed copy, so the methods below read and
// edit the XML directly.
CEncapMemberColToTemplate::CEncapMemberColToTemplate(const XMLNode& columnToTemplate, CEncapFamilyMapping* mapping)
    : m_node(columnToTemplate), m_mapping(mapping)
{
}

CEncapMemberColToTemplate::~CEncapMemberColToTemplate() = default;

void CEncapMemberColToTemplate::GetColumnName(CString& out) const
{
    out = mappingutil::Attribute(m_node, L"TableColumn");
}

void CEncapMemberColToTemplate::AddMapping(const wchar_t* templateName, int parameterId)
{
    // Keeps each (template, Id) pair single: adding one that is already there in any container
    // changes nothing.
    if (FindTemplateParameter(m_node, templateName, parameterId).IsNode()) return;
    m_node.GetOrAddNode(L"TemplatesParameter")
        .AddNode(L"TemplateParameter", nullptr, L"TemplateName", OrEmpty(templateName), L"ParameterId",
                 mappingutil::DecimalText(parameterId));
}

void CEncapMemberColToTemplate::DeleteMapping(const wchar_t* templateName, int parameterId)
{
    // Takes out one element per call. If the XML holds the same pair twice, the second stays and a
    // further call is needed.
    XMLNode found = FindTemplateParameter(m_node, templateName, parameterId);
    if (found.IsNode()) found.RemoveThisNode(true);
}

void CEncapMemberColToTemplate::DeleteAllMapping()
{
    // Leaves the column with a container even when it had none, so the element is present after a
    // call that deletes nothing.
    m_node.GetOrAddNode(L"TemplatesParameter");
    // Every container's, as GetMappings reads them all.
    std::vector<XMLNode> doomed;
    // The elements are gathered first and removed afterwards, since removing them inside the walk
    // would change the very children being walked.
    mappingutil::ForEachGrandchild(m_node, L"TemplatesParameter", L"TemplateParameter", [&](const XMLNode& element) {
        doomed.push_back(element);
        return true;
    });
    for (XMLNode& element : doomed) element.RemoveThisNode(true);
}

void CEncapMemberColToTemplate::RemoveNodeFromXML()
{
    m_node.RemoveThisNode(true);
}

std::vector<std::pair<CString, int>> CEncapMemberColToTemplate::GetMappings() const
{
    std::vector<std::pair<CString, int>> mappings;
    mappingutil::ForEachGrandchild(m_node, L"TemplatesParameter", L"TemplateParameter", [&](const XMLNode& element) {
        int id = 0;
        // An element with a missing or malformed Id is still listed, with 0, and a missing name
        // gives an empty string. The result therefore has one pair per element, in document order.
        if (!mappingutil::ReadDecimal(element, L"ParameterId", id)) id = 0;
        mappings.emplace_back(mappingutil::Attribute(element, L"TemplateName"), id);
        return true;
    });
    return mappings;
}

// ---------------------------------------------------------------------------------------------
// CEncapMemberColToParam

CEncapMemberColToParam::CEncapMemberColToParam() = default;

// Starts with one node, which is not checked for a category parameter. AddCategoryParam brings in
// the further nodes of the same column.
CEncapMemberColToParam::CEncapMemberColToParam(const XMLNode& paramToColumn, CEncapFamilyMapping* mapping)
    : m_nodes{paramToColumn}, m_mapping(mapping)
{
}

CEncapMemberColToParam::~CEncapMemberColToParam() = default;

void CEncapMemberColToParam::GetColumnName(CString& out) const
{
    if (m_nodes.empty()) {
        out.Empty();
    } else {
        // The first node speaks for the whole record; the column names of nodes added later are
        // not consulted.
        out = mappingutil::Attribute(m_nodes.front(), L"TableColumn");
    }
}

bool CEncapMemberColToParam::IsMappedForCatParam(const wchar_t* categoryParameter) const
{
    const wchar_t* wanted = OrEmpty(categoryParameter);
    for (const XMLNode& node : m_nodes) {
        CString held;
        // The match is case-sensitive here, while RemoveCategoryParam ignores case.
        if (mappingutil::CategoryParameterOf(node, held) && held == wanted) return true;
    }
    return false;
}

bool CEncapMemberColToParam::GetCategoryParams(std::vector<CString>& out) const
{
    out.clear();
    for (const XMLNode& node : m_nodes) {
        const XMLNode reference = node.GetFirstChildNamed(L"CategoryParameterRef");
        // A reference child without its attribute adds an empty string, so the result can be true
        // although no name was read. Nodes without the child are passed over.
        if (reference.IsNode()) out.push_back(mappingutil::Attribute(reference, L"CategoryParameter"));
    }
    return !out.empty();
}

// Takes a node that already exists in the XML into the record; nothing is written. A node without
// a category parameter, or with one already held, is refused and the record stays as it was.
bool CEncapMemberColToParam::AddCategoryParam(XMLNode& paramToColumn)
{
    CString categoryParameter;
    if (!mappingutil::CategoryParameterOf(paramToColumn, categoryParameter)) return false;
    if (IsMappedForCatParam(categoryParameter)) return false;
    m_nodes.push_back(paramToColumn);
    return true;
}

bool CEncapMemberColToParam::RemoveCategoryParam(const wchar_t* categoryParameter)
{
    const wchar_t* unwanted = OrEmpty(categoryParameter);
    std::vector<XMLNode> kept;
    for (XMLNode& node : m_nodes) {
        CString held;
        // Case is ignored, so "width" removes the nodes of both "Width" and "WIDTH". Nodes without
        // a category parameter are kept.
        if (mappingutil::CategoryParameterOf(node, held) && held.CompareNoCase(unwanted) == 0) {
            node.RemoveThisNode(true);
        } else {
            kept.push_back(node);
        }
    }
    m_nodes = std::move(kept);
    // True even when nothing matched: the result says that the parameter is gone, not that one was
    // found.
    return true;
}

void CEncapMemberColToParam::RemoveNodesFromXML()
{
    for (XMLNode& node : m_nodes) node.RemoveThisNode(true);
    // Handles to removed elements must not be used again. With the list empty, GetColumnName gives
    // an empty text.
    m_nodes.clear();
}

}  // namespace partfam
