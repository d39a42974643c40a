// The mapping root: loading the templates and records, the look-ups by column and category
// parameter, and the changes of a column's records.
#include "mapping/mapping_util.h"

#include <partfam/family.h>
#include <partfam/mapping.h>
#include <partfam/table.h>
#include <partfam/util.h>

#include <algorithm>
#include <utility>

namespace partfam {

namespace {

using PropertyData = CEncapFamilyColIPropertyData;

// Visits the "ParamToColumn" elements of "MemberParametersMap/ParamsToColumn", in document order.
template <typename Visit>
void ForEachParamToColumn(const XMLNode& parameterMap, Visit visit)
{
    // The result of the inner walk is returned to the outer one, so a visitor that returns false,
    // as the search in GetCategoryParamColumn does on an exact match, can end both.
    parameterMap.ForEachChild(L"MemberParametersMap", [&](const XMLNode& members) {
        return mappingutil::ForEachGrandchild(members, L"ParamsToColumn", L"ParamToColumn", visit);
    });
}

// Visits each "TemplateParameter" child of a "TemplatesParameter" element at any depth below
// node that names exactly that template and decimal Id, with that "TemplatesParameter".
template <typename Visit>
void ForEachReference(const XMLNode& node, const CString& templateName, const CString& parameterId, Visit visit)
{
    XMLNode child;
    // A node without children ends the recursion here. The node passed in is never tested itself,
    // only what lies below it.
    if (!node.GetFirstChildNode(child)) return;
    for (; child.IsNode(); child.GetNextSibling(child)) {
        if (child.HasName(L"TemplatesParameter")) {
            child.ForEachChild(L"TemplateParameter", [&](const XMLNode& reference) {
                if (mappingutil::Attribute(reference, L"TemplateName") == templateName &&
                    mappingutil::Attribute(reference, L"ParameterId") == parameterId) {
                    // The visitor gets the container, not the matching reference, so that it can
                    // look at the container's parent. A container with two matching references is
                    // visited twice, which CountReferences relies on to count references rather
                    // than containers.
                    visit(child);
                }
                return true;
            });
        }
        // The descent goes on below each child, a "TemplatesParameter" included, so the caller may
        // pass the whole parameter map without knowing how deep the references lie.
        ForEachReference(child, templateName, parameterId, visit);
    }
}

// Every reference to the parameter, from column records and family constants alike.
int CountReferences(const XMLNode& node, const CString& templateName, const CString& parameterId)
{
    int count = 0;
    ForEachReference(node, templateName, parameterId, [&count](const XMLNode&) { ++count; });
    return count;
}

// Whether a column's record ("ColumnToTemplate") refers to the parameter.
bool IsReferencedByColumn(const XMLNode& node, const CString& templateName, const CString& parameterId)
{
    bool referenced = false;
    ForEachReference(node, templateName, parameterId, [&referenced](const XMLNode& container) {
        // Only the direct parent of the container counts. A reference held by a family constant
        // has another parent and leaves the answer false. The walk has no early stop, so later
        // references are still visited but cannot turn a true answer back.
        if (container.GetParentNode().HasName(L"ColumnToTemplate")) referenced = true;
    });
    return referenced;
}

// Sets the flags and target that one driven parameter gives its column.
void ApplyParameter(const CEncapFamilyTemplateParameter& parameter, CEncapFamilyColumn& column)
{
    // Flags are only ever set here, not cleared, so when a column drives several parameters their
    // effects add up. For the property data the last matching parameter decides.
    CString type;
    CString subObject;
    CString key;
    parameter.GetObjectType(type);
    parameter.GetSubObjectId(subObject);
    parameter.GetObjectReferenceKey(key);
    if (type.CompareNoCase(L"kUserParameterObject") == 0) {
        column.SetIsGeometryColumn(true);
    } else if (type.CompareNoCase(L"kPropertyObject") == 0 || type.CompareNoCase(L"kRenderStyleObject") == 0 ||
               type.CompareNoCase(L"kPartDocumentObject") == 0) {
        column.SetColIPropertyData(new PropertyData(key, subObject, PropertyData::StringToColPropObjType(type)));
    } else if (type.CompareNoCase(L"kPartComponentDefinitionObject") == 0) {
        // For this object type only the material means something to a column. The reference key is
        // left empty because the sub-object alone names the target; another sub-object changes
        // nothing.
        if (subObject.CompareNoCase(L"Material") == 0) {
            column.SetColIPropertyData(new PropertyData(L"", subObject, PropertyData::kPartComponentDefinitionObject));
        }
    } else if (type.CompareNoCase(L"kPartFeatureObject") == 0) {
        // "Visible" and "Suppressed" switch a feature on or off, so such a column is treated as
        // changing the geometry. Other feature sub-objects leave the column as it was.
        if (subObject.CompareNoCase(L"Visible") == 0 || subObject.CompareNoCase(L"Suppressed") == 0) {
            column.SetIsGeometryColumn(true);
        }
    } else if (type.CompareNoCase(L"kModelParameterObject") != 0) {
        // Reached by each type not named above except "kModelParameterObject", and so also by an
        // empty type. A model parameter sets no flag at all.
        column.SetIsPropertyColumn(true);
    }
}

bool IsType(const CString& type, const wchar_t* name)
{
    return type.CompareNoCase(name) == 0;
}

// Whether a parameter stands for a property target: a property, document or render style, or
// the material.
bool IsPropertyTarget(const CEncapFamilyTemplateParameter& parameter)
{
    CString type;
    CString subObject;
    parameter.GetObjectType(type);
    parameter.GetSubObjectId(subObject);
    return IsType(type, L"kPropertyObject") || IsType(type, L"kPartDocumentObject") ||
           IsType(type, L"kRenderStyleObject") ||
           (IsType(type, L"kPartComponentDefinitionObject") && subObject.CompareNoCase(L"Material") == 0);
}

bool IsUserParameter(const CEncapFamilyTemplateParameter& parameter)
{
    CString type;
    parameter.GetObjectType(type);
    return IsType(type, L"kUserParameterObject");
}

// text with the letters A to Z turned into a to z and nothing else changed.
CString FoldAsciiLetters(CString text)
{
    // The text was passed by value, so the folding happens in this copy and the caller's string
    // keeps its case.
    for (wchar_t& ch : text.str()) {
        if (ch >= L'A' && ch <= L'Z') ch = static_cast<wchar_t>(ch - L'A' + L'a');
    }
    return text;
}

}  // namespace

CEncapFamilyMapping::CEncapFamilyMapping() = default;

// Loads everything at once, so the look-ups work as soon as the object exists. The family is not
// owned and may be null; the methods that need it test it first.
CEncapFamilyMapping::CEncapFamilyMapping(const XMLNode& familyTemplates, const XMLNode& parameterMap,
                                         CEncapFamily* family)
    : m_templatesNode(familyTemplates), m_parameterMapNode(parameterMap), m_family(family)
{
    InitializeData();
}

CEncapFamilyMapping::~CEncapFamilyMapping()
{
    ClearData();
}

// ---------------------------------------------------------------------------------------------
// Loading

void CEncapFamilyMapping::InitializeData()
{
    // Starting from empty maps lets this run again on the same nodes without doubling the lists or
    // mixing old records with new ones.
    ClearData();

    m_templatesNode.ForEachChild(L"FamilyTemplate", [&](const XMLNode& element) {
        CString name;
        // An element without a name cannot be looked up, so it gets no object, but it stays in the
        // document. Returning true moves on to the next element.
        if (!element.GetProperty(L"Name", name)) return true;
        std::unique_ptr<CEncapFamilyTemplate>& slot = m_templates[name];
        // When a name repeats, the later element takes the slot and the earlier object is kept
        // alive aside. Without this step the assignment below would destroy it while something
        // might still point to it.
        if (slot) m_displacedTemplates.push_back(std::move(slot));
        slot = std::make_unique<CEncapFamilyTemplate>(element, this);
        // The name is listed once per element, so elements A, B, A give the list A, B, A while the
        // map holds the third element under A.
        m_templateNames.push_back(name);
        return true;
    });

    m_parameterMapNode.ForEachChild(L"MemberParametersMap", [&](const XMLNode& members) {
        return mappingutil::ForEachGrandchild(members, L"ColumnsToTemplate", L"ColumnToTemplate",
                                              [&](const XMLNode& element) {
                                                  CString column;
                                                  if (!element.GetProperty(L"TableColumn", column)) return true;
                                                  auto& slot = m_columnTemplateRecords[column];
                                                  // A second record for the same column displaces the
                                                  // first in the same way as a repeated template: the
                                                  // last one answers look-ups and the earlier one
                                                  // stays alive.
                                                  if (slot) m_displacedRecords.push_back(std::move(slot));
                                                  slot = std::make_unique<CEncapMemberColToTemplate>(element, this);
                                                  return true;
                                              });
    });

    // Here several elements for one column are normal, one per category parameter. They are
    // gathered in a single record instead of displacing each other: the first creates the record
    // and the later ones are offered to it.
    ForEachParamToColumn(m_parameterMapNode, [&](const XMLNode& element) {
        CString column;
        if (!element.GetProperty(L"TableColumn", column)) return true;
        std::unique_ptr<CEncapMemberColToParam>& slot = m_columnParamRecords[column];
        XMLNode offered = element;
        if (slot) {
            // A refused element stays in the document, unheld.
            slot->AddCategoryParam(offered);
        } else {
            slot = std::make_unique<CEncapMemberColToParam>(offered, this);
        }
        return true;
    });
}

// Destroys the templates and records this object owns, so pointers obtained earlier from
// GetFamilyTemplate, GetColumnTemplateRecord or GetColumnParamRecord must not be used afterwards.
// The document itself is not changed.
void CEncapFamilyMapping::ClearData()
{
    m_columnTemplateRecords.RemoveAll();
    m_columnParamRecords.RemoveAll();
    m_displacedRecords.clear();
    m_templates.RemoveAll();
    m_displacedTemplates.clear();
    m_templateNames.clear();
}

// Derives the column's flags and property target from the parameters its record drives. A column
// without a record keeps what it had, and a mapping whose template or parameter is gone is passed
// over.
void CEncapFamilyMapping::InitializeColumnData(CEncapFamilyColumn* column)
{
    if (column == nullptr) return;
    const CEncapMemberColToTemplate* record = GetColumnTemplateRecord(column->GetColumnID());
    if (record == nullptr) return;
    for (const auto& mapping : record->GetMappings()) {
        if (const CEncapFamilyTemplateParameter* parameter = FindMappedParameter(mapping)) {
            ApplyParameter(*parameter, *column);
        }
    }
}

// The pair is a template name and a parameter id within that template. The id alone is not enough,
// because the parameter is looked up inside the named template; null means either part was not
// found.
CEncapFamilyTemplateParameter* CEncapFamilyMapping::FindMappedParameter(const std::pair<CString, int>& mapping) const
{
    const CEncapFamilyTemplate* familyTemplate = GetFamilyTemplate(mapping.first);
    return familyTemplate != nullptr ? familyTemplate->GetParameter(mapping.second) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// A column's mapping

void CEncapFamilyMapping::UpdateColumnMapping(CEncapFamilyColumn* column, const wchar_t* objectReferenceKey,
                                              const wchar_t* subObjectId,
                                              CEncapFamilyColIPropertyData::ColPropertyObjectType type)
{
    if (column == nullptr) return;
    // Read before anything changes. A column that refreshed the model before and no longer does
    // must still bump the members, since they were built under its old role.
    const bool reachedModel = column->ChangeInColumnCausesRefresh();
    // The target must be set before the updates below, because UpdateIPropertyMapping reads it
    // back from the column. GetColIPropertyData gives null when no target is named or another
    // record already uses it, and the column then gets null.
    column->SetColIPropertyData(GetColIPropertyData(objectReferenceKey, subObjectId, type));
    // The geometry step comes first because it may drop all of the column's mappings, property
    // targets included. The property step after it then adds the wanted target again; in the other
    // order that new target could be lost.
    UpdateColumnGeometry(column);
    UpdateIPropertyMapping(column);
    UpdateThreadFeatureColumn(column);
    CString category;
    if (GetColumnCategory(column->GetColumnID(), category)) column->UpdateColumnType(category);
    CEncapFamilyTable* table = m_family != nullptr ? m_family->GetEncapFamilyTable() : nullptr;
    // Either state is enough: true before and false after still bumps, as does false before and
    // true after. Only a column that is false both times leaves the member revisions alone.
    if (table != nullptr && (reachedModel || column->ChangeInColumnCausesRefresh())) table->BumpAllMemberRevisions(nullptr);
    ForgetLocalizedColumn(column->GetColumnID());
}

// Brings the column's user parameters in line with its geometry flag. A geometry column that
// drives none gets one in each listed template, a plain column that drives one loses its mappings,
// and in the two remaining cases nothing changes, so a repeated call adds nothing.
void CEncapFamilyMapping::UpdateColumnGeometry(CEncapFamilyColumn* column)
{
    if (column == nullptr) return;
    // Parameters live in templates, so with an empty list the loop below would add nothing. One
    // template is made first to give the parameter a place.
    if (m_templateNames.empty()) AddFamilyTemplate(L"Template1");
    const CString& columnId = column->GetColumnID();
    CEncapMemberColToTemplate* record = GetColumnTemplateRecord(columnId);
    std::vector<std::pair<CString, int>> mappings;
    // A column without a record is handled as one with no mappings, so the search below needs no
    // separate case for it.
    if (record != nullptr) mappings = record->GetMappings();
    bool drivesUserParameter = false;
    for (const auto& mapping : mappings) {
        const CEncapFamilyTemplateParameter* parameter = FindMappedParameter(mapping);
        if (parameter != nullptr && IsUserParameter(*parameter)) {
            drivesUserParameter = true;
            break;
        }
    }

    if (column->IsGeometryColumn() && !drivesUserParameter) {
        // The record is made only when a mapping is about to be added, so a plain column does not
        // get an empty record in the document.
        if (record == nullptr) record = AddColumnTemplateRecord(columnId);
        if (record == nullptr) return;
        // The loop runs over a copy of the names, so it stays valid even if a call made inside it
        // changes the list.
        const std::vector<CString> names = m_templateNames;
        for (const CString& name : names) {
            CEncapFamilyTemplate* familyTemplate = GetFamilyTemplate(name);
            // The column's id serves as the parameter's reference key, with an empty sub-object,
            // so each template gets a parameter that can be traced back to the column.
            CEncapFamilyTemplateParameter* parameter =
                familyTemplate != nullptr ? familyTemplate->AddParameter(columnId, CString()) : nullptr;
            if (parameter == nullptr) return;
            parameter->SetValueType(DataTypes::DataTypeNum2Str(column->GetDataType()));
            parameter->SetUnitType(column->GetUnitType());
            parameter->SetObjectType(L"kUserParameterObject");
            // The mapping is added last because it needs the id that AddParameter gave, and that
            // id belongs to this one template.
            record->AddMapping(name, parameter->GetId());
        }
    } else if (!column->IsGeometryColumn() && drivesUserParameter) {
        // The parameters are released while the record still refers to them, since
        // UpdateTemplateParameters counts this column's own reference. Deleting the mappings first
        // would lower a count of 2 to 1, and a parameter another user needs would be removed.
        for (const auto& mapping : mappings) UpdateTemplateParameters(mapping.first, mapping.second);
        // The record cannot be null here: drivesUserParameter becomes true only when a mapping was
        // found in it. The emptied record itself stays.
        record->DeleteAllMapping();
    }
}

// Replaces the column's property targets: the old ones are always released first, then the current
// target is added to each listed template when the column is a property column. Mappings to user
// parameters are left for UpdateColumnGeometry to manage.
void CEncapFamilyMapping::UpdateIPropertyMapping(CEncapFamilyColumn* column)
{
    if (column == nullptr) return;
    if (m_templateNames.empty()) AddFamilyTemplate(L"Template1");
    const CString& columnId = column->GetColumnID();
    CEncapMemberColToTemplate* record = GetColumnTemplateRecord(columnId);
    bool removedTargets = false;
    std::vector<int> userParameterIds;
    if (record != nullptr) {
        for (const auto& mapping : record->GetMappings()) {
            const CEncapFamilyTemplateParameter* parameter = FindMappedParameter(mapping);
            if (parameter == nullptr) continue;
            if (IsPropertyTarget(*parameter)) {
                // As in UpdateColumnGeometry, the parameter is released before its mapping goes,
                // so that the count still includes this column.
                UpdateTemplateParameters(mapping.first, mapping.second);
                record->DeleteMapping(mapping.first, mapping.second);
                removedTargets = true;
            } else if (IsUserParameter(*parameter)) {
                // Remembered so that the clean-up at the end can tell the user parameters from the
                // leftovers.
                userParameterIds.push_back(mapping.second);
            }
        }
    }

    if (column->IsVemoPropertyColumn()) {
        const CEncapFamilyColIPropertyData* target = column->ColIPropertyData();
        if (target == nullptr) return;
        if (record == nullptr) record = AddColumnTemplateRecord(columnId);
        if (record == nullptr) return;
        const CString key = target->ObjectRefKey();
        const CString subObject = target->SubObjectId();
        const CString typeText = target->PropObjTypeStr();
        // The sub-object decides this, whatever type the target carries: "Suppressed" or "Visible"
        // makes the parameter a feature parameter further down.
        const bool feature = subObject.CompareNoCase(L"Suppressed") == 0 || subObject.CompareNoCase(L"Visible") == 0;
        const std::vector<CString> names = m_templateNames;
        for (const CString& name : names) {
            CEncapFamilyTemplate* familyTemplate = GetFamilyTemplate(name);
            CEncapFamilyTemplateParameter* parameter =
                familyTemplate != nullptr ? familyTemplate->AddParameter(key, subObject) : nullptr;
            if (parameter == nullptr) return;
            record->AddMapping(name, parameter->GetId());
            // An ordinary property is stored as a unitless string whatever the column's data type
            // is. For other targets, such as a material or render style, the column's own data
            // type and unit are kept.
            if (typeText != L"kPropertyObject") {
                parameter->SetValueType(DataTypes::DataTypeNum2Str(column->GetDataType()));
                parameter->SetUnitType(column->GetUnitType());
            } else {
                parameter->SetValueType(L"string");
                parameter->SetUnitType(L"ul");
            }
            // ApplyParameter reads this type back at the next load. A feature target therefore
            // returns as a geometry column, and other targets return as property data of the type
            // written here.
            parameter->SetObjectType(feature ? CString(L"kPartFeatureObject") : typeText);
        }
    } else if (removedTargets) {
        // The column has just stopped being a property column, so the mappings left beside its old
        // targets go too, except those to user parameters. The record is not null, because
        // removedTargets is set only while walking it.
        for (const auto& mapping : record->GetMappings()) {
            if (std::find(userParameterIds.begin(), userParameterIds.end(), mapping.second) != userParameterIds.end()) {
                continue;
            }
            UpdateTemplateParameters(mapping.first, mapping.second);
            record->DeleteMapping(mapping.first, mapping.second);
        }
    }
}

void CEncapFamilyMapping::UpdateThreadFeatureColumn(CEncapFamilyColumn*) {}

// Finds the first template parameter with this key and sub-object, letters A to Z matching in
// either case, then asks whether a column refers to it. A parameter used only by a family constant
// is not counted as used, so a column may still take it.
bool CEncapFamilyMapping::IsPropertyAlreadyUsed(const wchar_t* objectReferenceKey, const wchar_t* subObjectId) const
{
    CString key(OrEmpty(objectReferenceKey));
    CString subObject(OrEmpty(subObjectId));
    key.MakeLower();
    subObject.MakeLower();
    XMLNode found;
    CString templateName;
    m_templatesNode.ForEachChild(L"FamilyTemplate", [&](const XMLNode& familyTemplate) {
        return familyTemplate.ForEachChild(L"GeneralizedParameter", [&](const XMLNode& parameter) {
            if (FoldAsciiLetters(mappingutil::Attribute(parameter, L"ObjectReferenceKey")) != key ||
                FoldAsciiLetters(mappingutil::Attribute(parameter, L"SubObjectId")) != subObject) {
                return true;
            }
            found = parameter;
            templateName = mappingutil::Attribute(familyTemplate, L"Name");
            return false;
        });
    });
    if (!found.IsNode()) return false;
    int id = 0;
    mappingutil::ReadDecimal(found, L"Id", id);
    // References hold the id as text and are compared exactly, so the number is written back in
    // the same decimal form first.
    return IsReferencedByColumn(m_parameterMapNode, templateName, mappingutil::DecimalText(id));
}

CEncapFamilyColIPropertyData* CEncapFamilyMapping::GetColIPropertyData(
    const wchar_t* objectReferenceKey, const wchar_t* subObjectId,
    CEncapFamilyColIPropertyData::ColPropertyObjectType type) const
{
    const wchar_t* key = OrEmpty(objectReferenceKey);
    const wchar_t* subObject = OrEmpty(subObjectId);
    // One empty part is allowed, as with the material, which has a sub-object but no key. Null is
    // returned only when both are empty or a column already refers to the target.
    if ((*key == 0 && *subObject == 0) || IsPropertyAlreadyUsed(key, subObject)) return nullptr;
    // A new object on each call, which the caller has to take over.
    return new CEncapFamilyColIPropertyData(key, subObject, type);
}

// ---------------------------------------------------------------------------------------------
// Templates and records

CEncapFamilyTemplate* CEncapFamilyMapping::GetFamilyTemplate(const wchar_t* name) const
{
    // A null name is looked up as empty text. The object found stays owned by the map, so the
    // pointer lasts only until the template is deleted or the data is cleared.
    const std::unique_ptr<CEncapFamilyTemplate>* found = m_templates.Find(OrEmpty(name));
    return found != nullptr ? found->get() : nullptr;
}

CEncapFamilyTemplate* CEncapFamilyMapping::AddFamilyTemplate(const CString& name)
{
    if (name.IsEmpty()) return nullptr;
    // Asking for a name that exists returns that template unchanged, so callers can use this to
    // make sure a template is there without adding a second element.
    if (CEncapFamilyTemplate* existing = GetFamilyTemplate(name)) return existing;
    const XMLNode element = m_templatesNode.AddNode(L"FamilyTemplate", nullptr, L"Name", name);
    std::unique_ptr<CEncapFamilyTemplate>& slot = m_templates[name];
    slot = std::make_unique<CEncapFamilyTemplate>(element, this);
    m_templateNames.push_back(name);
    return slot.get();
}

bool CEncapFamilyMapping::DeleteFamilyTemplate(const wchar_t* name)
{
    std::unique_ptr<CEncapFamilyTemplate>* found = m_templates.Find(OrEmpty(name));
    if (found == nullptr) return false;
    // The node is taken from the template before the map entry goes, since removing the key
    // destroys the object that holds it. Column records that name the template are not touched;
    // FindMappedParameter gives null for them from then on.
    XMLNode element = (*found)->GetXMLNode();
    element.RemoveThisNode(true);
    m_templates.RemoveKey(OrEmpty(name));
    std::vector<CString> kept;
    for (CString& listed : m_templateNames) {
        // All entries equal to the name are dropped, ignoring case, so a name listed twice leaves
        // no entry behind that would find no template.
        if (listed.CompareNoCase(OrEmpty(name)) != 0) kept.push_back(std::move(listed));
    }
    m_templateNames = std::move(kept);
    return true;
}

void CEncapFamilyMapping::GetTemplateFileName(CString& out) const
{
    // The first listed name decides. With a repeated name, the template found is the later
    // element's, since that one holds the map slot.
    const CEncapFamilyTemplate* first = m_templateNames.empty() ? nullptr : GetFamilyTemplate(m_templateNames.front());
    if (first != nullptr) {
        first->GetFileName(out);
    } else {
        out.Empty();
    }
}

CEncapMemberColToTemplate* CEncapFamilyMapping::GetColumnTemplateRecord(const wchar_t* columnId) const
{
    const auto* found = m_columnTemplateRecords.Find(OrEmpty(columnId));
    return found != nullptr ? found->get() : nullptr;
}

CEncapMemberColToParam* CEncapFamilyMapping::GetColumnParamRecord(const wchar_t* columnId) const
{
    const auto* found = m_columnParamRecords.Find(OrEmpty(columnId));
    return found != nullptr ? found->get() : nullptr;
}

CEncapMemberColToTemplate* CEncapFamilyMapping::AddColumnTemplateRecord(const wchar_t* columnId)
{
    const wchar_t* id = OrEmpty(columnId);
    // A record is found by its column id, so one without an id would be out of reach. Null is also
    // returned when there is no parameter map to write to.
    if (*id == 0) return nullptr;
    if (CEncapMemberColToTemplate* existing = GetColumnTemplateRecord(id)) return existing;
    if (!m_parameterMapNode.IsNode()) return nullptr;
    // Missing parent elements are made on the way, so the first record of an empty map needs no
    // preparation.
    const XMLNode element = m_parameterMapNode.GetOrAddNode(L"MemberParametersMap")
                                .GetOrAddNode(L"ColumnsToTemplate")
                                .AddNode(L"ColumnToTemplate", nullptr, L"TableColumn", id);
    if (!element.IsNode()) return nullptr;
    std::unique_ptr<CEncapMemberColToTemplate>& slot = m_columnTemplateRecords[id];
    slot = std::make_unique<CEncapMemberColToTemplate>(element, this);
    return slot.get();
}

bool CEncapFamilyMapping::AddParamToColumnMapping(CEncapFamilyColumn* column, const wchar_t* category,
                                                  const wchar_t* categoryParameter)
{
    if (column == nullptr) return false;
    const bool supplied = SupplyCategoryParam(column->GetColumnID(), category, categoryParameter);
    // Done after the record has changed, because the new answer is worked out from the record. A
    // column's first category parameter can alter the answer: from then on its parameters decide,
    // not whether it shows visible text.
    ForgetLocalizedColumn(column->GetColumnID());
    return supplied;
}

bool CEncapFamilyMapping::SupplyCategoryParam(const CString& columnId, const wchar_t* category,
                                              const wchar_t* categoryParameter)
{
    CEncapMemberColToParam* record = GetColumnParamRecord(columnId);
    // The column already supplies this parameter, so the request counts as met and the document
    // gains no duplicate element.
    if (record != nullptr && record->IsMappedForCatParam(categoryParameter)) return true;

    // Each category parameter gets a "ParamToColumn" element of its own, even when the column
    // already has a record; the record then holds several elements.
    XMLNode element = m_parameterMapNode.GetOrAddNode(L"MemberParametersMap")
                          .GetOrAddNode(L"ParamsToColumn")
                          .AddNode(L"ParamToColumn", nullptr, L"TableColumn", columnId);
    XMLNode reference = element.AddNode(L"CategoryParameterRef", nullptr, L"Category", OrEmpty(category));
    if (!reference.IsNode() ||
        !reference.SetProperty(L"CategoryParameter", OrEmpty(categoryParameter))) {
        return false;
    }
    if (record != nullptr) {
        record->AddCategoryParam(element);
    } else {
        m_columnParamRecords[columnId] = std::make_unique<CEncapMemberColToParam>(element, this);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Category parameters

bool CEncapFamilyMapping::GetCategoryParamColumn(const wchar_t* categoryParameter, CString& out) const
{
    const wchar_t* wanted = OrEmpty(categoryParameter);
    XMLNode exact;
    XMLNode withoutCase;
    ForEachParamToColumn(m_parameterMapNode, [&](const XMLNode& element) {
        CString named;
        if (!mappingutil::CategoryParameterOf(element, named)) return true;
        // An exact match wins over an earlier one that differs in case. With "LENGTH" first and
        // "Length" second, asking for "Length" finds the second, while asking for "length" finds
        // the first.
        if (named == wanted) {
            exact = element;
            return false;
        }
        if (!withoutCase.IsNode() && named.CompareNoCase(wanted) == 0) withoutCase = element;
        return true;
    });
    const XMLNode& found = exact.IsNode() ? exact : withoutCase;
    // On failure the output text is left as the caller passed it.
    if (!found.IsNode()) return false;
    out = mappingutil::Attribute(found, L"TableColumn");
    return true;
}

bool CEncapFamilyMapping::GetColumnCategory(const wchar_t* columnId, CString& out) const
{
    // Every "ParamToColumn" of a column is in its record, in document order (the elements a
    // record refused name no category parameter or one named before), so the record answers
    // without a walk over every record's elements: the table asks this for each column it loads.
    const CEncapMemberColToParam* record = GetColumnParamRecord(columnId);
    if (record == nullptr) return false;
    const wchar_t* wanted = OrEmpty(columnId);
    for (const XMLNode& element : record->GetNodes()) {
        // The stored column id must equal the wanted one exactly, letter case included, even
        // though the record was already found by that id.
        if (mappingutil::Attribute(element, L"TableColumn") != wanted) continue;
        const XMLNode reference = element.GetFirstChildNamed(L"CategoryParameterRef");
        if (!reference.IsNode()) continue;
        out = mappingutil::Attribute(reference, L"CategoryParameter");
        return true;
    }
    return false;
}

bool CEncapFamilyMapping::IsFamilyColumnLocalized(const wchar_t* columnId, const CEncapFamilyTable* table)
{
    // Asked for every cell read: the look-up makes no copy of the id.
    const wchar_t* id = OrEmpty(columnId);
    auto remembered = m_localizedColumns.find(std::wstring_view(id));
    // A remembered answer is returned whatever table is passed; the table matters only for the
    // first question about a column.
    if (remembered != m_localizedColumns.end()) return remembered->second;

    bool localized = false;
    std::vector<CString> categoryParameters;
    if (const CEncapMemberColToParam* record = GetColumnParamRecord(id)) {
        record->GetCategoryParams(categoryParameters);
        // One localized category parameter is enough. If none is, the answer is false without
        // asking about visible text, which is reserved for columns that have no record.
        for (const CString& categoryParameter : categoryParameters) {
            if (m_family != nullptr && m_family->IsCatParamLocalized(categoryParameter)) {
                localized = true;
                break;
            }
        }
    } else if (m_family != nullptr) {
        localized = m_family->IsVisibleTextColumn(id, table != nullptr ? table : m_family->GetEncapFamilyTable());
    }
    m_localizedColumns.emplace(id, localized);
    return localized;
}

bool CEncapFamilyMapping::RemoveParamToConstantMapping(const wchar_t* categoryParameter)
{
    const wchar_t* unwanted = OrEmpty(categoryParameter);
    std::vector<XMLNode> exact;
    std::vector<XMLNode> withoutCase;
    m_parameterMapNode.ForEachChild(L"FamilyParametersMap", [&](const XMLNode& familyParameters) {
        return mappingutil::ForEachGrandchild(familyParameters, L"ParamsToTemplate", L"ParamTemplateValue",
                                              [&](const XMLNode& element) {
                                                  CString named;
                                                  if (!mappingutil::CategoryParameterOf(element, named)) return true;
                                                  if (named == unwanted) exact.push_back(element);
                                                  if (named.CompareNoCase(unwanted) == 0) withoutCase.push_back(element);
                                                  return true;
                                              });
    });
    // Removal waits until the walk is over, so no element vanishes from under it. With "Size" and
    // "SIZE" present, asking for "Size" removes only the first, while "size" matches neither
    // exactly and removes both.
    for (XMLNode& element : exact.empty() ? withoutCase : exact) element.RemoveThisNode(true);
    // True as well when nothing matched, so the result does not tell whether an element was
    // removed.
    return true;
}

// ---------------------------------------------------------------------------------------------
// Removing a column's records

bool CEncapFamilyMapping::RemoveParamToColumnMapping(const wchar_t* categoryParameter)
{
    CString columnId;
    if (!GetCategoryParamColumn(categoryParameter, columnId)) return false;
    if (CEncapMemberColToParam* record = GetColumnParamRecord(columnId)) {
        record->RemoveCategoryParam(categoryParameter);
        // An empty record must not stay: IsFamilyColumnLocalized takes a record's presence as the
        // sign that category parameters decide, and would no longer ask whether the column shows
        // visible text.
        if (record->ParamCount() == 0) m_columnParamRecords.RemoveKey(columnId);
    }
    ForgetLocalizedColumn(columnId);
    return true;
}

void CEncapFamilyMapping::RemoveColumnMapping(const wchar_t* columnId)
{
    // The id is copied first, so it stays valid even if the caller's pointer leads into a record
    // that is destroyed below.
    const CString id(OrEmpty(columnId));
    if (CEncapMemberColToTemplate* record = GetColumnTemplateRecord(id)) {
        // The parameters must be released before the record leaves the document, because the count
        // of references has to include this record's own.
        for (const auto& mapping : record->GetMappings()) UpdateTemplateParameters(mapping.first, mapping.second);
        record->RemoveNodeFromXML();
        m_columnTemplateRecords.RemoveKey(id);
    }
    if (CEncapMemberColToParam* record = GetColumnParamRecord(id)) {
        record->RemoveNodesFromXML();
        m_columnParamRecords.RemoveKey(id);
    }
    // Comes last, so that the fresh answer is worked out without the removed records.
    ForgetLocalizedColumn(id);
}

void CEncapFamilyMapping::UpdateTemplateParameters(const wchar_t* templateName, int parameterId)
{
    // References live in the column records and the family constants, all below "ParameterMap".
    const int references =
        CountReferences(m_parameterMapNode, OrEmpty(templateName), mappingutil::DecimalText(parameterId));
    CEncapFamilyTemplate* familyTemplate = GetFamilyTemplate(templateName);
    CEncapFamilyTemplateParameter* parameter =
        familyTemplate != nullptr ? familyTemplate->GetParameter(parameterId) : nullptr;
    if (parameter == nullptr) return;
    if (references > 1) {
        // A shared parameter loses the unit and type this column gave it and falls back to a
        // unitless string for its remaining users.
        parameter->SetUnitType(L"ul");
        parameter->SetValueType(DataTypes::DataTypeNum2Str(DataTypes::DataTypeString));
    } else {
        familyTemplate->DeleteParameter(parameterId);
    }
}

void CEncapFamilyMapping::ForgetLocalizedColumn(const wchar_t* columnId)
{
    const CString id(OrEmpty(columnId));
    auto remembered = m_localizedColumns.find(id.str());
    // A column never asked about has no values made under either answer.
    if (remembered == m_localizedColumns.end()) return;
    // The old answer is saved before the entry is erased, because the iterator is invalid
    // afterwards.
    const bool before = remembered->second;
    m_localizedColumns.erase(remembered);
    // Asked again only to compare: the answer is not kept.
    const bool after = IsFamilyColumnLocalized(id);
    m_localizedColumns.erase(id.str());
    CEncapFamilyTable* table = m_family != nullptr ? m_family->GetEncapFamilyTable() : nullptr;
    // Cached values are dropped only when the answer flips. A visible text column that was
    // localized and then gets a category parameter that is not goes from true to false and is
    // cleared; an unchanged answer keeps its values.
    if (after != before && table != nullptr) table->ClearColumnCachedValues(id);
}

}  // namespace partfam
