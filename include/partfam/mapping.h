// The mapping of table columns to template parameters and host object properties, and the
// category parameters that columns or constants supply.
//
// The model stands on two subtrees of the family document:
//   FamilyTemplates / FamilyTemplate (Name, FileName)
//                   / GeneralizedParameter (Id, ObjectReferenceKey, SubObjectId, ValueType,
//                                           UnitType, ObjectType), nested to any depth
//   ParameterMap / MemberParametersMap / ColumnsToTemplate / ColumnToTemplate (TableColumn)
//                                          / TemplatesParameter / TemplateParameter
//                                            (TemplateName, ParameterId)
//                / MemberParametersMap / ParamsToColumn / ParamToColumn (TableColumn)
//                                          / CategoryParameterRef (Category, CategoryParameter)
//                / FamilyParametersMap / ParamsToTemplate / ParamTemplateValue (ConstantValue)
//                                          / CategoryParameterRef (CategoryParameter)
//                                          / TemplatesParameter (ConstantValue) / TemplateParameter
// The objects hold handles to these elements and edit them in place: every change made through
// the model is in the document at once, and the model stays in step with the document as long
// as the document is changed only through the model. Nothing is reloaded later.
//
// At loading, an element without its key ("Name", an integer "Id", "TableColumn") is skipped,
// with everything nested in it. Of two elements with one key (two templates of one name
// without regard to case, two parameters of one Id in one parent, two "ColumnToTemplate" of one
// column) the later one is reached through the model; the earlier one stays in the document and
// its object lives, unreachable, until the mapping is cleared.
//
// Ids, names and category parameters are compared as values: a name that holds quotes or
// brackets matches only itself.
#pragma once

#include <partfam/export.h>
#include <partfam/platform.h>
#include <partfam/table.h>
#include <partfam/xml.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace partfam {

class CEncapFamily;
class CEncapFamilyColumn;
class CEncapFamilyMapping;
class CEncapFamilyTable;
class CEncapFamilyTemplate;
class CEncapFamilyTemplateParameter;

// Parameters of one parent by ascending "Id"; the parent owns them.
using TemplateParameterMap = std::map<int, std::unique_ptr<CEncapFamilyTemplateParameter>>;

// One "GeneralizedParameter": a value that a member sets in a template.
class PARTFAM_API CEncapFamilyTemplateParameter {
public:
    // Empty node, no owner, no children.
    CEncapFamilyTemplateParameter();
    // Loads the nested parameters, raising the owner's next parameter id past each one.
    CEncapFamilyTemplateParameter(const XMLNode& generalizedParameter, CEncapFamilyTemplate* owner);
    virtual ~CEncapFamilyTemplateParameter();
    // A parameter owns its nested parameters: it is not copied.
    CEncapFamilyTemplateParameter(const CEncapFamilyTemplateParameter&) = delete;
    CEncapFamilyTemplateParameter& operator=(const CEncapFamilyTemplateParameter&) = delete;

    // 0 when "Id" is absent or not a decimal integer.
    int GetId() const;
    // Each writes its attribute; nothing once the element is removed.
    void SetValueType(const wchar_t* valueType);
    void SetUnitType(const wchar_t* unitType);
    void SetObjectType(const wchar_t* objectType);
    void SetObjectReferenceKey(const wchar_t* key);
    void SetSubObjectId(const wchar_t* subObjectId);
    // Each reads its attribute; empty when absent.
    void GetObjectType(CString& out) const;
    void GetObjectReferenceKey(CString& out) const;
    void GetSubObjectId(CString& out) const;

    // Removes the element from its parent; the object holds no element afterwards.
    void RemoveNodeFromXML();
    // The nested parameter of that Id at any depth (depth first, ascending Ids at every level);
    // null when there is none.
    CEncapFamilyTemplateParameter* GetChild(int id) const;
    // Removes the nested parameter of that Id (found as by GetChild) with its element and
    // everything nested in it; false when there is none.
    bool DeleteChild(int id);

    // The template the parameter belongs to, also for nested ones; null for a default one.
    CEncapFamilyTemplate* GetOwner() const { return m_owner; }
    // Empty once removed.
    const XMLNode& GetXMLNode() const { return m_node; }
    // The directly nested parameters.
    const TemplateParameterMap& GetChildren() const { return m_children; }

private:
    friend class CEncapFamilyTemplate;

    void InitializeData();
    void ClearData();
    // Writes one of the attributes that say what the parameter stands for, keeping its
    // template's look-up of direct parameters in step.
    void SetTargetAttribute(const wchar_t* attribute, const wchar_t* value);

    // The loading, look-up and removal shared by a template and a parameter, over the direct
    // parameters of one parent.
    using Displaced = std::vector<std::unique_ptr<CEncapFamilyTemplateParameter>>;
    static void LoadParameters(const XMLNode& parent, CEncapFamilyTemplate* owner, TemplateParameterMap& into,
                               Displaced& displaced);
    static CEncapFamilyTemplateParameter* FindParameter(const TemplateParameterMap& in, int id);
    static bool DeleteParameter(TemplateParameterMap& in, int id);

    XMLNode m_node;
    CEncapFamilyTemplate* m_owner = nullptr;
    TemplateParameterMap m_children;
    // Parameters whose Id a later sibling took; kept so that they are freed with this one.
    Displaced m_displaced;
};

// One "FamilyTemplate": a template file and its generalized parameters.
class PARTFAM_API CEncapFamilyTemplate {
public:
    // Empty node, no mapping, no parameters, next parameter id 0.
    CEncapFamilyTemplate();
    // Loads the parameters at every depth.
    CEncapFamilyTemplate(const XMLNode& familyTemplate, CEncapFamilyMapping* mapping);
    virtual ~CEncapFamilyTemplate();
    // A template owns its parameters: it is not copied.
    CEncapFamilyTemplate(const CEncapFamilyTemplate&) = delete;
    CEncapFamilyTemplate& operator=(const CEncapFamilyTemplate&) = delete;

    // "Name" and "FileName"; empty when absent.
    void GetName(CString& out) const;
    void GetFileName(CString& out) const;

    // The parameter of that Id at any depth: a direct one first, then depth first in ascending
    // Ids at every level; null when there is none.
    CEncapFamilyTemplateParameter* GetParameter(int id) const;
    // The first direct parameter (ascending Ids) whose "ObjectReferenceKey" and "SubObjectId"
    // equal the two texts without regard to case, or, for the sub-object "Material", the
    // template's material parameter (sub-object "Material", "ObjectType"
    // "kPartComponentDefinitionObject") whatever its key. Otherwise a new direct parameter with
    // the next parameter id and the two texts; the caller sets its value, unit and object type.
    // Null when the template has no element or its ids are used up (the largest Id is the
    // largest int).
    CEncapFamilyTemplateParameter* AddParameter(const CString& objectReferenceKey, const CString& subObjectId);
    // Removes the parameter of that Id (found as by GetParameter) with its element and
    // everything nested in it; false when there is none. The next parameter id is not lowered.
    bool DeleteParameter(int id);

    // One more than the largest "Id" loaded or added at any depth; 0 for a template without
    // parameters.
    int GetNextParameterId() const { return m_nextParameterId; }
    // Null for a default template.
    CEncapFamilyMapping* GetMapping() const { return m_mapping; }
    // Empty when the template holds no element.
    const XMLNode& GetXMLNode() const { return m_node; }
    // The direct parameters.
    const TemplateParameterMap& GetParameters() const { return m_parameters; }

private:
    friend class CEncapFamilyTemplateParameter;
    friend class CEncapFamilyMapping;

    void InitializeData();
    void ClearData();
    // Raises the next parameter id past id.
    void NoteParameterId(int id);
    // Whether parameter is one of the direct parameters (not a displaced or nested one).
    bool IsDirectParameter(const CEncapFamilyTemplateParameter* parameter) const;
    // Enters a direct parameter into, or takes it out of, the look-up that AddParameter uses.
    void IndexParameter(const CEncapFamilyTemplateParameter& parameter, bool add);

    int m_nextParameterId = 0;
    // Set when an Id equals the largest int: no further id can be given.
    bool m_idsUsedUp = false;
    XMLNode m_node;
    CEncapFamilyMapping* m_mapping = nullptr;
    TemplateParameterMap m_parameters;
    CEncapFamilyTemplateParameter::Displaced m_displaced;
    // The direct parameters by what they stand for, so that AddParameter finds the one to reuse
    // without a walk over all of them.
    struct ReuseIndex;
    std::unique_ptr<ReuseIndex> m_reuse;
};

// The template parameters one column drives: its "ColumnToTemplate" element. A copy designates
// the same element.
class PARTFAM_API CEncapMemberColToTemplate {
public:
    CEncapMemberColToTemplate();
    CEncapMemberColToTemplate(const XMLNode& columnToTemplate, CEncapFamilyMapping* mapping);
    virtual ~CEncapMemberColToTemplate();
    CEncapMemberColToTemplate(const CEncapMemberColToTemplate&) = default;
    CEncapMemberColToTemplate& operator=(const CEncapMemberColToTemplate&) = default;

    XMLNode& GetXMLNode() { return m_node; }
    // Null for a default record.
    CEncapFamilyMapping* GetMapping() const { return m_mapping; }
    // "TableColumn"; empty when absent.
    void GetColumnName(CString& out) const;
    // Adds a "TemplateParameter" (under "TemplatesParameter", made when absent) unless one with
    // exactly that "TemplateName" and that "ParameterId" in decimal is there already.
    void AddMapping(const wchar_t* templateName, int parameterId);
    // Removes the first "TemplateParameter" of that name and Id; nothing when there is none.
    void DeleteMapping(const wchar_t* templateName, int parameterId);
    // Removes every "TemplateParameter"; an empty "TemplatesParameter" stays (made when absent).
    void DeleteAllMapping();
    // Removes the "ColumnToTemplate" element from its parent; the record holds no element
    // afterwards.
    void RemoveNodeFromXML();

    // The driven template parameters in document order: (TemplateName, ParameterId), the Id 0
    // when absent or not an integer.
    std::vector<std::pair<CString, int>> GetMappings() const;

private:
    XMLNode m_node;
    // The owner, kept with the record though no operation of the record needs it yet.
    CEncapFamilyMapping* m_mapping = nullptr;
};

// The category parameters one column supplies: its "ParamToColumn" elements, in document order
// and then in the order added. A copy designates the same elements.
class PARTFAM_API CEncapMemberColToParam {
public:
    CEncapMemberColToParam();
    // Holds that one element, accepted without checks.
    CEncapMemberColToParam(const XMLNode& paramToColumn, CEncapFamilyMapping* mapping);
    virtual ~CEncapMemberColToParam();
    CEncapMemberColToParam(const CEncapMemberColToParam&) = default;
    CEncapMemberColToParam& operator=(const CEncapMemberColToParam&) = default;

    int ParamCount() const { return static_cast<int>(m_nodes.size()); }
    // Null for a default record.
    CEncapFamilyMapping* GetMapping() const { return m_mapping; }
    // "TableColumn" of the first element held; empty when none is held.
    void GetColumnName(CString& out) const;
    // Whether a held element's "CategoryParameterRef" names exactly that category parameter.
    bool IsMappedForCatParam(const wchar_t* categoryParameter) const;
    // Cleared first: the category parameter of each held element that has a
    // "CategoryParameterRef" (empty when it names none), in order; false when out stays empty.
    bool GetCategoryParams(std::vector<CString>& out) const;
    // Holds the element too; the document is not changed. false when it has no
    // "CategoryParameterRef" with a "CategoryParameter", or that category parameter is held.
    bool AddCategoryParam(XMLNode& paramToColumn);
    // Removes from the document, and lets go of, every held element whose category parameter
    // equals categoryParameter without regard to case. Always true.
    bool RemoveCategoryParam(const wchar_t* categoryParameter);
    // Removes every held element from the document and holds none.
    void RemoveNodesFromXML();
    // The held "ParamToColumn" elements.
    const std::vector<XMLNode>& GetNodes() const { return m_nodes; }

private:
    std::vector<XMLNode> m_nodes;
    // The owner, kept with the record though no operation of the record needs it yet.
    CEncapFamilyMapping* m_mapping = nullptr;
};

// Built by the family at opening over its "FamilyTemplates" and "ParameterMap" elements; owns
// the templates and the column records.
class PARTFAM_API CEncapFamilyMapping {
public:
    // An empty mapping: empty nodes, no family, no templates, no records.
    CEncapFamilyMapping();
    // Either node may be empty (the family has no such element).
    CEncapFamilyMapping(const XMLNode& familyTemplates, const XMLNode& parameterMap, CEncapFamily* family);
    virtual ~CEncapFamilyMapping();
    CEncapFamilyMapping(const CEncapFamilyMapping&) = delete;
    CEncapFamilyMapping& operator=(const CEncapFamilyMapping&) = delete;

    // The template of that name without regard to case; null when there is none.
    CEncapFamilyTemplate* GetFamilyTemplate(const wchar_t* name) const;
    // The template of that name when there is one (without regard to case); otherwise a new
    // "FamilyTemplate" with that "Name". Null for an empty name. Without a "FamilyTemplates"
    // element the new template holds no element and AddParameter on it gives null.
    CEncapFamilyTemplate* AddFamilyTemplate(const CString& name);
    // Removes the template of that name (without regard to case) with its element and its
    // parameters; records that name it keep their "TemplateParameter" elements, which the model
    // then skips. false when there is none.
    bool DeleteFamilyTemplate(const wchar_t* name);
    // "FileName" of the family's first template; empty when there is none.
    void GetTemplateFileName(CString& out) const;
    // The template names in document order, then in the order added.
    const std::vector<CString>& GetTemplateNames() const { return m_templateNames; }

    // The column's records (column ids without regard to case); null when it has none.
    CEncapMemberColToTemplate* GetColumnTemplateRecord(const wchar_t* columnId) const;
    CEncapMemberColToParam* GetColumnParamRecord(const wchar_t* columnId) const;
    // The column's record, made with a new "ColumnToTemplate" (and the containers it needs)
    // when it has none. Null for an empty id or without a "ParameterMap" element.
    CEncapMemberColToTemplate* AddColumnTemplateRecord(const wchar_t* columnId);
    // Lets the column supply the category parameter: a new "ParamToColumn" with its
    // "CategoryParameterRef" (Category, CategoryParameter), unless the column supplies it
    // already. false for a null column or when an element cannot be added. When the column's
    // cells become localized, or stop being so, its cached values are dropped.
    bool AddParamToColumnMapping(CEncapFamilyColumn* column, const wchar_t* category,
                                 const wchar_t* categoryParameter);

    // --- a column's mapping -----------------------------------------------------------------------
    // The host's entry for changing what a column drives. The column's geometry flag (set by the
    // host beforehand) decides whether it drives a user parameter in every template; the key and
    // sub-object name its property target (both empty: none), which it gets only when no column
    // drives that target yet. Parameters, records and the containers they need below
    // "ParameterMap" ("MemberParametersMap", "ColumnsToTemplate") are created as required (a
    // family without templates gets "Template1"); a family without a "ParameterMap" or
    // "FamilyTemplates" element gets no records or parameters. Mappings that go release their
    // parameters (UpdateTemplateParameters). Renews every member's revision when the column's
    // changes did or now do reach the model; drops the column's cached values when whether its
    // cells are localized changed. Nothing for null.
    void UpdateColumnMapping(CEncapFamilyColumn* column, const wchar_t* objectReferenceKey, const wchar_t* subObjectId,
                             CEncapFamilyColIPropertyData::ColPropertyObjectType type);
    // Whether a column already drives the target: the first direct parameter of any template
    // whose key and sub-object equal the two texts (letters A to Z without regard to case) is
    // referred to by a column's record. The column asking is not left out.
    bool IsPropertyAlreadyUsed(const wchar_t* objectReferenceKey, const wchar_t* subObjectId) const;
    // A new target (the caller owns it), or null when both texts are empty or the target is used.
    CEncapFamilyColIPropertyData* GetColIPropertyData(const wchar_t* objectReferenceKey, const wchar_t* subObjectId,
                                                      CEncapFamilyColIPropertyData::ColPropertyObjectType type) const;

    // The "FamilyTemplates" element; empty when the family has none.
    const XMLNode& GetTemplatesNode() const { return m_templatesNode; }
    // The "ParameterMap" element; empty when the family has none.
    const XMLNode& GetParameterMapNode() const { return m_parameterMapNode; }
    // Null for a default-constructed mapping.
    CEncapFamily* GetFamily() const { return m_family; }

private:
    friend class CEncapFamily;
    // Lets the tests reach the private operations; the library defines nothing by that name.
    friend struct CEncapFamilyMappingTestAccess;

    void InitializeData();
    // Deletes every template and record; the localized-column memory stays.
    void ClearData();
    // Sets the column's mapping flags and mapping target from its record.
    void InitializeColumnData(CEncapFamilyColumn* column);
    // The steps of UpdateColumnMapping: the user parameters a geometry column drives, the
    // parameters of its property target, and the thread feature (which has nothing to update).
    void UpdateColumnGeometry(CEncapFamilyColumn* column);
    void UpdateIPropertyMapping(CEncapFamilyColumn* column);
    void UpdateThreadFeatureColumn(CEncapFamilyColumn* column);
    // The parameter a record's mapping names; null when its template or parameter is missing.
    CEncapFamilyTemplateParameter* FindMappedParameter(const std::pair<CString, int>& mapping) const;

    // out := the column that supplies the category parameter: the first "ParamToColumn" naming
    // it exactly, else the first naming it without regard to case. false, out unchanged, when
    // none does.
    bool GetCategoryParamColumn(const wchar_t* categoryParameter, CString& out) const;
    // out := the category parameter of the first "ParamToColumn" of exactly that column; false,
    // out unchanged, when there is none.
    bool GetColumnCategory(const wchar_t* columnId, CString& out) const;
    // Whether the column's cell values are kept per language: it supplies a localized category
    // parameter, or it supplies none and is a visible text column. The answer is remembered
    // until the column's mapping changes. table is the column's table, also while it loads and
    // is not yet the family's; null: the family's.
    bool IsFamilyColumnLocalized(const wchar_t* columnId, const CEncapFamilyTable* table = nullptr);
    // Removes the category parameter's constants (exact match, else without regard to case);
    // the strings documents keep their texts. Always true.
    bool RemoveParamToConstantMapping(const wchar_t* categoryParameter);
    // Withdraws the category parameter from the column that supplies it; false when none does.
    bool RemoveParamToColumnMapping(const wchar_t* categoryParameter);
    // Removes the column's records with their elements; template parameters that nothing else
    // refers to any more are deleted.
    void RemoveColumnMapping(const wchar_t* columnId);
    // Before a mapping to the parameter goes: a parameter referred to elsewhere too is kept and
    // reset to a unitless text, the last reference deletes it.
    void UpdateTemplateParameters(const wchar_t* templateName, int parameterId);
    // Forgets whether the column is localized, after a change of its mapping; when the answer
    // is no longer the one remembered, drops its cached values (and those of the columns that
    // depend on it), so that no read answers from the other kind of cell.
    void ForgetLocalizedColumn(const wchar_t* columnId);
    // The step of AddParamToColumnMapping that writes the record.
    bool SupplyCategoryParam(const CString& columnId, const wchar_t* category, const wchar_t* categoryParameter);

    XMLNode m_templatesNode;
    XMLNode m_parameterMapNode;
    CEncapFamily* m_family = nullptr;
    CStringMapTo<std::unique_ptr<CEncapFamilyTemplate>> m_templates;
    std::vector<CString> m_templateNames;
    CStringMapTo<std::unique_ptr<CEncapMemberColToTemplate>> m_columnTemplateRecords;
    CStringMapTo<std::unique_ptr<CEncapMemberColToParam>> m_columnParamRecords;
    // Templates and records whose key a later element took; freed with the mapping.
    std::vector<std::unique_ptr<CEncapFamilyTemplate>> m_displacedTemplates;
    std::vector<std::unique_ptr<CEncapMemberColToTemplate>> m_displacedRecords;
    // Column id (exact) to whether its cells are localized.
    std::map<std::wstring, bool, CodeUnitLess> m_localizedColumns;
};

}  // namespace partfam
