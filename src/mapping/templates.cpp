// Templates and their generalized parameters, nested to any depth.
#include "mapping/mapping_util.h"

#include <partfam/mapping.h>

#include <climits>
#include <utility>

namespace partfam {

// ---------------------------------------------------------------------------------------------
// CEncapFamilyTemplateParameter

CEncapFamilyTemplateParameter::CEncapFamilyTemplateParameter() = default;

CEncapFamilyTemplateParameter::CEncapFamilyTemplateParameter(const XMLNode& generalizedParameter,
                                                             CEncapFamilyTemplate* owner)
    : m_node(generalizedParameter), m_owner(owner)
{
    InitializeData();
}

CEncapFamilyTemplateParameter::~CEncapFamilyTemplateParameter()
{
    ClearData();
}

void CEncapFamilyTemplateParameter::InitializeData()
{
    ClearData();
    LoadParameters(m_node, m_owner, m_children, m_displaced);
}

void CEncapFamilyTemplateParameter::ClearData()
{
    m_children.clear();
    m_displaced.clear();
}

void CEncapFamilyTemplateParameter::LoadParameters(const XMLNode& parent, CEncapFamilyTemplate* owner,
                                                   TemplateParameterMap& into, Displaced& displaced)
{
    parent.ForEachChild(L"GeneralizedParameter", [&](const XMLNode& element) {
        int id = 0;
        if (!mappingutil::ReadDecimal(element, L"Id", id)) return true;
        if (owner != nullptr) owner->NoteParameterId(id);
        auto parameter = std::make_unique<CEncapFamilyTemplateParameter>(element, owner);
        std::unique_ptr<CEncapFamilyTemplateParameter>& slot = into[id];
        if (slot) displaced.push_back(std::move(slot));
        slot = std::move(parameter);
        return true;
    });
}

CEncapFamilyTemplateParameter* CEncapFamilyTemplateParameter::FindParameter(const TemplateParameterMap& in, int id)
{
    auto direct = in.find(id);
    if (direct != in.end()) return direct->second.get();
    for (const auto& entry : in) {
        if (CEncapFamilyTemplateParameter* nested = entry.second->GetChild(id)) return nested;
    }
    return nullptr;
}

bool CEncapFamilyTemplateParameter::DeleteParameter(TemplateParameterMap& in, int id)
{
    auto direct = in.find(id);
    if (direct != in.end()) {
        direct->second->RemoveNodeFromXML();
        in.erase(direct);
        return true;
    }
    for (auto& entry : in) {
        if (entry.second->DeleteChild(id)) return true;
    }
    return false;
}

int CEncapFamilyTemplateParameter::GetId() const
{
    int id = 0;
    return mappingutil::ReadDecimal(m_node, L"Id", id) ? id : 0;
}

void CEncapFamilyTemplateParameter::SetValueType(const wchar_t* valueType)
{
    m_node.SetProperty(L"ValueType", mappingutil::Text(valueType));
}

void CEncapFamilyTemplateParameter::SetUnitType(const wchar_t* unitType)
{
    m_node.SetProperty(L"UnitType", mappingutil::Text(unitType));
}

void CEncapFamilyTemplateParameter::SetObjectType(const wchar_t* objectType)
{
    m_node.SetProperty(L"ObjectType", mappingutil::Text(objectType));
}

void CEncapFamilyTemplateParameter::SetObjectReferenceKey(const wchar_t* key)
{
    m_node.SetProperty(L"ObjectReferenceKey", mappingutil::Text(key));
}

void CEncapFamilyTemplateParameter::SetSubObjectId(const wchar_t* subObjectId)
{
    m_node.SetProperty(L"SubObjectId", mappingutil::Text(subObjectId));
}

void CEncapFamilyTemplateParameter::GetObjectType(CString& out) const
{
    out = mappingutil::Attribute(m_node, L"ObjectType");
}

void CEncapFamilyTemplateParameter::GetObjectReferenceKey(CString& out) const
{
    out = mappingutil::Attribute(m_node, L"ObjectReferenceKey");
}

void CEncapFamilyTemplateParameter::GetSubObjectId(CString& out) const
{
    out = mappingutil::Attribute(m_node, L"SubObjectId");
}

void CEncapFamilyTemplateParameter::RemoveNodeFromXML()
{
    m_node.RemoveThisNode(true);
    m_node = XMLNode();
}

CEncapFamilyTemplateParameter* CEncapFamilyTemplateParameter::GetChild(int id) const
{
    return FindParameter(m_children, id);
}

bool CEncapFamilyTemplateParameter::DeleteChild(int id)
{
    return DeleteParameter(m_children, id);
}

// ---------------------------------------------------------------------------------------------
// CEncapFamilyTemplate

CEncapFamilyTemplate::CEncapFamilyTemplate() = default;

CEncapFamilyTemplate::CEncapFamilyTemplate(const XMLNode& familyTemplate, CEncapFamilyMapping* mapping)
    : m_node(familyTemplate), m_mapping(mapping)
{
    InitializeData();
}

CEncapFamilyTemplate::~CEncapFamilyTemplate()
{
    ClearData();
}

void CEncapFamilyTemplate::InitializeData()
{
    ClearData();
    CEncapFamilyTemplateParameter::LoadParameters(m_node, this, m_parameters, m_displaced);
}

void CEncapFamilyTemplate::ClearData()
{
    m_parameters.clear();
    m_displaced.clear();
}

void CEncapFamilyTemplate::NoteParameterId(int id)
{
    if (id == INT_MAX) {
        m_idsUsedUp = true;
    } else if (id + 1 > m_nextParameterId) {
        m_nextParameterId = id + 1;
    }
}

void CEncapFamilyTemplate::GetName(CString& out) const
{
    out = mappingutil::Attribute(m_node, L"Name");
}

void CEncapFamilyTemplate::GetFileName(CString& out) const
{
    out = mappingutil::Attribute(m_node, L"FileName");
}

CEncapFamilyTemplateParameter* CEncapFamilyTemplate::GetParameter(int id) const
{
    return CEncapFamilyTemplateParameter::FindParameter(m_parameters, id);
}

CEncapFamilyTemplateParameter* CEncapFamilyTemplate::AddParameter(const CString& objectReferenceKey,
                                                                  const CString& subObjectId)
{
    const bool material = subObjectId.CompareNoCase(L"Material") == 0;
    for (const auto& entry : m_parameters) {
        const CEncapFamilyTemplateParameter& parameter = *entry.second;
        CString key;
        CString sub;
        CString type;
        parameter.GetObjectReferenceKey(key);
        parameter.GetSubObjectId(sub);
        if (key.CompareNoCase(objectReferenceKey) == 0 && sub.CompareNoCase(subObjectId) == 0) return entry.second.get();
        if (!material || sub.CompareNoCase(L"Material") != 0) continue;
        parameter.GetObjectType(type);
        if (type.CompareNoCase(L"kPartComponentDefinitionObject") == 0) return entry.second.get();
    }

    if (m_idsUsedUp) return nullptr;
    const int id = m_nextParameterId;
    XMLNode element = m_node.AddNode(L"GeneralizedParameter", nullptr, L"Id", mappingutil::DecimalText(id));
    if (!element.IsNode()) return nullptr;
    auto parameter = std::make_unique<CEncapFamilyTemplateParameter>(element, this);
    parameter->SetObjectReferenceKey(objectReferenceKey);
    parameter->SetSubObjectId(subObjectId);
    CEncapFamilyTemplateParameter* added = parameter.get();
    m_parameters[id] = std::move(parameter);
    NoteParameterId(id);
    return added;
}

bool CEncapFamilyTemplate::DeleteParameter(int id)
{
    return CEncapFamilyTemplateParameter::DeleteParameter(m_parameters, id);
}

}  // namespace partfam
