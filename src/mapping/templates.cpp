// Templates and their generalized parameters, nested to any depth.
#include "mapping/mapping_util.h"

#include <partfam/mapping.h>

#include <algorithm>
#include <climits>
#include <set>
#include <utility>

namespace partfam {

// ---------------------------------------------------------------------------------------------
// CEncapFamilyTemplateParameter

CEncapFamilyTemplateParameter::CEncapFamilyTemplateParameter() = default;

CEncapFamilyTemplateParameter::CEncapFamilyTemplateParameter(const XMLNode& generalizedParameter,
                                                             CEncapFamilyTemplate* owner)
    : m_node(generalizedParameter), m_owner(owner)
{
    // Loading here makes the build recursive: LoadParameters constructs a parameter, whose
    // constructor loads the next level down.
    InitializeData();
}

CEncapFamilyTemplateParameter::~CEncapFamilyTemplateParameter()
{
    ClearData();
}

void CEncapFamilyTemplateParameter::InitializeData()
{
    // Clearing first lets the method be called again after the XML has changed, without old
    // children mixing with the new.
    ClearData();
    LoadParameters(m_node, m_owner, m_children, m_displaced);
}

// Destroys the child objects and leaves the XML alone. Pointers obtained earlier from GetChild
// dangle afterwards.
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
        // An element without a readable Id is skipped together with everything nested in it, so
        // Ids further down that branch are not reported to the owner either.
        if (!mappingutil::ReadDecimal(element, L"Id", id)) return true;
        // Each level reports to the same template, which keeps new Ids clear of nested ones: with
        // a direct 3 and a nested 9, the next Id is 10.
        if (owner != nullptr) owner->NoteParameterId(id);
        auto parameter = std::make_unique<CEncapFamilyTemplateParameter>(element, owner);
        std::unique_ptr<CEncapFamilyTemplateParameter>& slot = into[id];
        // When two siblings share an Id, the later one takes the slot. The earlier object has to
        // be moved out first, or the assignment below would destroy it; it lives on in displaced,
        // where a search by Id does not find it.
        if (slot) displaced.push_back(std::move(slot));
        slot = std::move(parameter);
        return true;
    });
}

// A match on this level wins over a deeper one with the same Id; only then is each entry's subtree
// searched, depth first. The map keeps ownership of the returned object, and null means the Id is
// nowhere below.
CEncapFamilyTemplateParameter* CEncapFamilyTemplateParameter::FindParameter(const TemplateParameterMap& in, int id)
{
    auto direct = in.find(id);
    if (direct != in.end()) return direct->second.get();
    for (const auto& entry : in) {
        if (CEncapFamilyTemplateParameter* nested = entry.second->GetChild(id)) return nested;
    }
    return nullptr;
}

// Searches in the same order as FindParameter, so it deletes the object that a lookup of the same
// Id returns. At most one parameter goes, along with its own children.
bool CEncapFamilyTemplateParameter::DeleteParameter(TemplateParameterMap& in, int id)
{
    auto direct = in.find(id);
    if (direct != in.end()) {
        // The element must leave the XML while the object still exists, because erasing the entry
        // destroys the object that holds the handle.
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
    // Read from the XML on each call, not cached. A missing or malformed Id gives 0, which the
    // result alone does not tell from a real Id of 0.
    return mappingutil::ReadDecimal(m_node, L"Id", id) ? id : 0;
}

void CEncapFamilyTemplateParameter::SetValueType(const wchar_t* valueType)
{
    // Value and unit types play no part in the template's reuse index, so they are written
    // directly, unlike the three attributes set through SetTargetAttribute.
    m_node.SetProperty(L"ValueType", OrEmpty(valueType));
}

void CEncapFamilyTemplateParameter::SetUnitType(const wchar_t* unitType)
{
    m_node.SetProperty(L"UnitType", OrEmpty(unitType));
}

void CEncapFamilyTemplateParameter::SetObjectType(const wchar_t* objectType)
{
    SetTargetAttribute(L"ObjectType", objectType);
}

void CEncapFamilyTemplateParameter::SetObjectReferenceKey(const wchar_t* key)
{
    SetTargetAttribute(L"ObjectReferenceKey", key);
}

void CEncapFamilyTemplateParameter::SetSubObjectId(const wchar_t* subObjectId)
{
    SetTargetAttribute(L"SubObjectId", subObjectId);
}

// The index entry is derived from the attributes as they stand, so the order is fixed: take the
// parameter out under its old values, write, then enter it under the new ones. Changing the key
// from "A" to "B" moves its Id from the "A" entry to the "B" entry. Writing first would leave the
// old entry behind.
void CEncapFamilyTemplateParameter::SetTargetAttribute(const wchar_t* attribute, const wchar_t* value)
{
    // Only direct parameters are indexed. For nested ones this is null and the attribute is just
    // written.
    CEncapFamilyTemplate* indexed = m_owner != nullptr && m_owner->IsDirectParameter(this) ? m_owner : nullptr;
    if (indexed != nullptr) indexed->IndexParameter(*this, false);
    m_node.SetProperty(attribute, OrEmpty(value));
    if (indexed != nullptr) indexed->IndexParameter(*this, true);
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
    // Drops the handle to the removed element, so the object does not go on editing a detached
    // node.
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

// Direct parameters by upper-cased (key, sub-object), and the material parameters, each as the
// set of their Ids: the smallest Id is the one a walk in Id order would meet first.
struct CEncapFamilyTemplate::ReuseIndex {
    // Ids are stored instead of pointers; AddParameter turns them back into objects through
    // m_parameters, so both must change together.
    std::map<std::pair<CString, CString>, std::set<int>> byTarget;
    std::set<int> materials;
};

namespace {

std::pair<CString, CString> TargetOf(const CEncapFamilyTemplateParameter& parameter)
{
    CString key;
    CString subObject;
    parameter.GetObjectReferenceKey(key);
    parameter.GetSubObjectId(subObject);
    // Upper-casing both parts makes the lookup ignore case: "ab1" and "AB1" are one target.
    // AddParameter has to build its search key the same way.
    return {key.MakeUpper(), subObject.MakeUpper()};
}

bool IsMaterialParameter(const CEncapFamilyTemplateParameter& parameter)
{
    CString subObject;
    CString type;
    parameter.GetSubObjectId(subObject);
    parameter.GetObjectType(type);
    // Both conditions are needed: the sub-object alone does not make a parameter count as
    // material.
    return subObject.CompareNoCase(L"Material") == 0 && type.CompareNoCase(L"kPartComponentDefinitionObject") == 0;
}

// The smallest Id of a set; INT_MAX for none, which no parameter can hold.
int Smallest(const std::set<int>& ids)
{
    return ids.empty() ? INT_MAX : *ids.begin();
}

}  // namespace

CEncapFamilyTemplate::CEncapFamilyTemplate() : m_reuse(std::make_unique<ReuseIndex>()) {}

CEncapFamilyTemplate::CEncapFamilyTemplate(const XMLNode& familyTemplate, CEncapFamilyMapping* mapping)
    : m_node(familyTemplate), m_mapping(mapping), m_reuse(std::make_unique<ReuseIndex>())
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
    // Indexing waits until loading is complete, so a parameter displaced by a later duplicate Id
    // never enters the index.
    for (const auto& entry : m_parameters) IndexParameter(*entry.second, true);
}

void CEncapFamilyTemplate::ClearData()
{
    // The counter for new Ids is not reset here, so Ids seen before a reload are not handed out
    // again after it.
    m_parameters.clear();
    m_displaced.clear();
    *m_reuse = ReuseIndex();
}

bool CEncapFamilyTemplate::IsDirectParameter(const CEncapFamilyTemplateParameter* parameter) const
{
    auto found = m_parameters.find(parameter->GetId());
    // The address is compared as well as the Id, since a nested or displaced parameter can carry
    // the same Id as a direct one.
    return found != m_parameters.end() && found->second.get() == parameter;
}

// Removal looks for the entry under the parameter's present attributes, so it must be called
// before they change or the node is removed.
void CEncapFamilyTemplate::IndexParameter(const CEncapFamilyTemplateParameter& parameter, bool add)
{
    const int id = parameter.GetId();
    const std::pair<CString, CString> target = TargetOf(parameter);
    if (add) {
        m_reuse->byTarget[target].insert(id);
        if (IsMaterialParameter(parameter)) m_reuse->materials.insert(id);
        return;
    }
    auto found = m_reuse->byTarget.find(target);
    if (found != m_reuse->byTarget.end()) {
        found->second.erase(id);
        // Empty sets are dropped, so an entry that is found holds at least one Id.
        if (found->second.empty()) m_reuse->byTarget.erase(found);
    }
    m_reuse->materials.erase(id);
}

void CEncapFamilyTemplate::NoteParameterId(int id)
{
    // Handled apart because adding 1 to INT_MAX would overflow. Otherwise the counter only rises:
    // with 3 as the next Id, noting 5 makes it 6 and noting 2 leaves it.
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

// Returns the existing parameter for the target where there is one, otherwise a new direct one, or
// null when none can be made. Either way the template owns the result.
CEncapFamilyTemplateParameter* CEncapFamilyTemplate::AddParameter(const CString& objectReferenceKey,
                                                                  const CString& subObjectId)
{
    // The first direct parameter in Id order that stands for the same target, or, for a
    // material, the template's one material parameter.
    CString key = objectReferenceKey;
    CString subObject = subObjectId;
    // MakeUpper changes the string in place, hence the local copies: the element created below
    // gets the caller's own spelling.
    auto sameTarget = m_reuse->byTarget.find({key.MakeUpper(), subObject.MakeUpper()});
    int reused = sameTarget != m_reuse->byTarget.end() ? Smallest(sameTarget->second) : INT_MAX;
    // The lower Id wins: a same-target parameter with Id 7 and a material parameter with Id 4 give
    // 4, even if the latter has another reference key.
    if (subObjectId.CompareNoCase(L"Material") == 0) reused = std::min(reused, Smallest(m_reuse->materials));
    // The lookup by at() relies on each indexed Id being present in m_parameters; a stale one
    // would throw.
    if (reused != INT_MAX) return m_parameters.at(reused).get();

    if (m_idsUsedUp || !m_node.IsNode()) return nullptr;
    const int id = m_nextParameterId;
    // Spent even when the element cannot be completed: a half-written element keeps the Id.
    NoteParameterId(id);
    XMLNode element = m_node.AddNode(L"GeneralizedParameter", nullptr, L"Id", mappingutil::DecimalText(id),
                                     L"ObjectReferenceKey", objectReferenceKey, L"SubObjectId", subObjectId);
    if (!element.IsNode()) return nullptr;
    std::unique_ptr<CEncapFamilyTemplateParameter>& slot = m_parameters[id];
    slot = std::make_unique<CEncapFamilyTemplateParameter>(element, this);
    // The new element has no ObjectType yet, so it is entered by target only. It joins the
    // materials once SetObjectType supplies the type.
    IndexParameter(*slot, true);
    return slot.get();
}

bool CEncapFamilyTemplate::DeleteParameter(int id)
{
    auto direct = m_parameters.find(id);
    // The index entry goes first, while the attributes that locate it can still be read. A nested
    // parameter has no entry and needs no such step.
    if (direct != m_parameters.end()) IndexParameter(*direct->second, false);
    return CEncapFamilyTemplateParameter::DeleteParameter(m_parameters, id);
}

}  // namespace partfam
