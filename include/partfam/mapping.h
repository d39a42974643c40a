// The mapping of table columns to template parameters and host object properties, and the
// category parameters that columns or constants supply.
#pragma once

#include <partfam/export.h>
#include <partfam/platform.h>
#include <partfam/xml.h>

namespace partfam {

class CEncapFamily;
class CEncapFamilyColumn;

// Built by the family at opening over its "FamilyTemplates" and "ParameterMap" elements.
class PARTFAM_API CEncapFamilyMapping {
public:
    // An empty mapping: empty nodes, no family.
    CEncapFamilyMapping();
    // Either node may be empty (the family has no such element).
    CEncapFamilyMapping(const XMLNode& familyTemplates, const XMLNode& parameterMap, CEncapFamily* family);
    virtual ~CEncapFamilyMapping();
    CEncapFamilyMapping(const CEncapFamilyMapping&) = delete;
    CEncapFamilyMapping& operator=(const CEncapFamilyMapping&) = delete;

    // The "FamilyTemplates" element; empty when the family has none.
    const XMLNode& GetTemplatesNode() const { return m_templatesNode; }
    // The "ParameterMap" element; empty when the family has none.
    const XMLNode& GetParameterMapNode() const { return m_parameterMapNode; }
    // Null for a default-constructed mapping.
    CEncapFamily* GetFamily() const { return m_family; }

private:
    friend class CEncapFamily;

    void InitializeData();
    void ClearData();
    // Sets the column's mapping flags and mapping target from its records.
    void InitializeColumnData(CEncapFamilyColumn* column);
    // false, out unchanged, when the column supplies no category parameter.
    bool GetColumnCategory(const wchar_t* columnId, CString& out) const;
    // Whether the column's cell values are kept per language.
    bool IsFamilyColumnLocalized(const wchar_t* columnId);

    XMLNode m_templatesNode;
    XMLNode m_parameterMapNode;
    CEncapFamily* m_family = nullptr;
};

}  // namespace partfam
