// Category parameters of the family: the column or constant that supplies each one, the
// constants themselves, and the removal of hidden categories.
#include "util/or_empty.h"

#include <partfam/family.h>
#include <partfam/mapping.h>
#include <partfam/table.h>

#include <vector>

namespace partfam {

namespace {


// The first "ParameterMap/FamilyParametersMap/ParamsToTemplate" of the family root; empty when
// there is none.
XMLNode ConstantsNode(const XMLNode& root)
{
    XMLNode found;
    root.ForEachChild(L"ParameterMap", [&](const XMLNode& parameterMap) {
        return parameterMap.ForEachChild(L"FamilyParametersMap", [&](const XMLNode& familyParameters) {
            found = familyParameters.GetFirstChildNamed(L"ParamsToTemplate");
            return !found.IsNode();
        });
    });
    return found;
}

// The first "ParamTemplateValue" child whose "CategoryParameterRef" names exactly that category
// parameter; empty when there is none.
XMLNode FindConstant(const XMLNode& paramsToTemplate, const wchar_t* categoryParameter)
{
    XMLNode found;
    paramsToTemplate.ForEachChild(L"ParamTemplateValue", [&](const XMLNode& constant) {
        const XMLNode reference = constant.GetFirstChildNamed(L"CategoryParameterRef");
        CString named;
        if (!reference.GetProperty(L"CategoryParameter", named) || named != categoryParameter) return true;
        found = constant;
        return false;
    });
    return found;
}

// Whether element has a child named name whose attribute equals value exactly.
bool HasChildWith(const XMLNode& element, const wchar_t* name, const wchar_t* attribute, const wchar_t* value)
{
    return !element.ForEachChild(name, [&](const XMLNode& child) {
        CString text;
        return !(child.GetProperty(attribute, text) && text == value);
    });
}

}  // namespace

CEncapFamilyColumn* CEncapFamily::GetCategoryParamColumn(const wchar_t* categoryParameter)
{
    if (m_mapping == nullptr || m_table == nullptr) return nullptr;
    const wchar_t* name = OrEmpty(categoryParameter);
    if (CEncapFamilyColumn* const* kept = m_catParamColumns.Find(name)) return *kept;

    CEncapFamilyColumn* column = nullptr;
    CString columnId;
    CString constant;
    if (m_mapping->GetCategoryParamColumn(name, columnId)) {
        column = m_table->GetFamilyColumnByID(columnId);
    } else if (GetCatParamConstValue(name, constant)) {
        column = new CEncapConstFamilyColumn(name, constant, m_table);
    }
    if (column != nullptr) m_catParamColumns.SetAt(name, column);
    return column;
}

bool CEncapFamily::GetCatParamConstValue(const wchar_t* categoryParameter, CString& out) const
{
    const wchar_t* name = OrEmpty(categoryParameter);
    bool found = false;
    const XMLNode constant = FindConstant(ConstantsNode(m_familyXml.GetRootNode()), name);
    if (constant.IsNode()) {
        CString value;
        constant.GetProperty(L"ConstantValue", value);
        out = value;
        found = true;
    }
    if (IsCatParamLocalized(name)) {
        CString language;
        GetActualLanguage(language);
        if (GetLocalizedConstantValue(name, language, out) == 0) found = true;
    }
    return found;
}

void CEncapFamily::SetCatParamConstValue(const wchar_t* categoryParameter, const wchar_t* value)
{
    const wchar_t* name = OrEmpty(categoryParameter);
    const wchar_t* text = OrEmpty(value);
    XMLNode constants = ConstantsNode(m_familyXml.GetRootNode());
    if (constants.IsNode()) {
        XMLNode constant = FindConstant(constants, name);
        if (constant.IsNode()) {
            constant.SetProperty(L"ConstantValue", text);
            const bool feedsTemplates = !constant.ForEachChild(L"TemplatesParameter", [](const XMLNode& fed) {
                return !fed.GetFirstChildNamed(L"TemplateParameter").IsNode();
            });
            if (feedsTemplates && m_table != nullptr) m_table->BumpAllMemberRevisions(nullptr);
        } else {
            constants.AddNode(L"ParamTemplateValue", nullptr, L"ConstantValue", text)
                .AddNode(L"CategoryParameterRef", nullptr, L"CategoryParameter", name);
        }
    }
    if (IsCatParamLocalized(name)) {
        for (const CString& language : m_languages) SetLocalizedConstantValue(name, language, text);
    }
}

long CEncapFamily::SetTemplateParameterValue(const wchar_t* templateName, const wchar_t* parameterId,
                                             const wchar_t* value)
{
    const XMLNode constants = ConstantsNode(m_familyXml.GetRootNode());
    XMLNode target;
    constants.ForEachChild(L"ParamTemplateValue", [&](const XMLNode& constant) {
        return constant.ForEachChild(L"TemplatesParameter", [&](const XMLNode& fed) {
            if (!HasChildWith(fed, L"TemplateParameter", L"ParameterId", OrEmpty(parameterId))) return true;
            if (!HasChildWith(fed, L"TemplateParameter", L"TemplateName", OrEmpty(templateName))) return true;
            target = fed;
            return false;
        });
    });
    if (!target.IsNode()) return 1;
    target.SetProperty(L"ConstantValue", OrEmpty(value));
    if (m_table != nullptr) m_table->BumpAllMemberRevisions(nullptr);
    return 0;
}

bool CEncapFamily::IsVisibleTextColumn(const wchar_t* columnId, const CEncapFamilyTable* table) const
{
    const wchar_t* id = OrEmpty(columnId);
    auto isVisibleText = [](const XMLNode& element) {
        CString hidden;
        CString valueType;
        return element.GetProperty(L"Hidden", hidden) && hidden == L"false" &&
               element.GetProperty(L"ValueType", valueType) && valueType.CompareNoCase(L"string") == 0;
    };
    // The table's column is the first element of its id; a walk answers for any other.
    if (table != nullptr) {
        if (CEncapFamilyColumn* column = table->GetFamilyColumnByID(id)) {
            if (column->GetColumnID() == id) return isVisibleText(column->GetXMLNode());
        }
    }
    XMLNode first;
    m_familyXml.GetRootNode().ForEachChild(L"FamilyTable", [&](const XMLNode& table) {
        return table.ForEachChild(L"Columns", [&](const XMLNode& columns) {
            return columns.ForEachChild(L"Column", [&](const XMLNode& element) {
                CString elementId;
                CString hidden;
                if (!element.GetProperty(L"ColumnId", elementId) || elementId != id) return true;
                if (!element.GetProperty(L"Hidden", hidden) || hidden != L"false") return true;
                first = element;
                return false;
            });
        });
    });
    return first.IsNode() && isVisibleText(first);
}

void CEncapFamily::RemoveAllColumnMapping(CEncapFamilyColumn* column)
{
    std::vector<CString> suppliedBy;
    for (const auto& entry : m_catParamColumns) {
        if (entry.second == column) suppliedBy.push_back(CString(entry.first.Text()));
    }
    for (const CString& name : suppliedBy) m_catParamColumns.RemoveKey(name);
    if (m_mapping != nullptr && column != nullptr) m_mapping->RemoveColumnMapping(column->GetColumnID());
}

void CEncapFamily::RemoveUnnecessaryHiddenDomains()
{
    const XMLNode categories = m_familyXml.GetRootNode().GetFirstChildNamed(L"Categories");
    std::vector<XMLNode> hidden;
    categories.ForEachChild(L"Category", [&](const XMLNode& category) {
        bool isHidden = false;
        CString internalName;
        if (category.GetProperty(L"Hidden", isHidden) && isHidden && category.GetProperty(L"InternalName", internalName) &&
            internalName.CompareNoCase(L"23b78d0f-2648-40c6-8793-ca6db495c9e8") != 0) {
            hidden.push_back(category);
        }
        return true;
    });

    for (XMLNode& category : hidden) {
        category.ForEachChild(L"CategoryParameter", [&](const XMLNode& parameter) {
            CString name;
            if (parameter.GetProperty(L"InternalName", name)) RemoveSupplierOf(name);
            return true;
        });
        category.RemoveThisNode(true);
    }
}

void CEncapFamily::RemoveSupplierOf(const CString& categoryParameter)
{
    if (m_mapping == nullptr) return;
    CString columnId;
    if (!m_mapping->GetCategoryParamColumn(categoryParameter, columnId)) {
        m_mapping->RemoveParamToConstantMapping(categoryParameter);
        return;
    }
    CEncapFamilyColumn* column = m_table != nullptr ? m_table->GetFamilyColumnByID(columnId) : nullptr;
    if (column != nullptr && column->IsHidden() && columnId.CompareNoCase(L"RID") != 0 &&
        !column->IsReferencedByOther()) {
        m_table->DeleteColumn(m_table->GetFamilyColumnIndexByID(columnId));
    } else {
        m_mapping->RemoveParamToColumnMapping(categoryParameter);
    }
}

}  // namespace partfam
