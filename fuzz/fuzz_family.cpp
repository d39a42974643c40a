// An arbitrary family document opened as a family, then its mapping queried and edited through
// the model: templates, parameters, records, category parameters and constants, the family's
// properties, the link to a source, and a column deleted. Whatever the document held, nothing
// may crash, and the edited document and its evaluated table must serialize to text that parses
// again.
#include <partfam/family.h>
#include <partfam/mapping.h>
#include <partfam/table.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace partfam;

namespace {

// Every "InternalName" of a "CategoryParameter" anywhere in the document.
std::vector<CString> CategoryParameters(const XMLParser& document)
{
    std::vector<CString> names;
    XMLNodeArray nodes;
    document.GetNodesByTag(L"CategoryParameter", nodes);
    for (int i = 0; i < nodes.GetSize(); ++i) {
        CString name;
        if (nodes[i].GetProperty(L"InternalName", name)) names.push_back(name);
    }
    return names;
}

void EditTemplates(CEncapFamilyMapping& mapping)
{
    const std::vector<CString> names = mapping.GetTemplateNames();
    for (const CString& name : names) {
        CEncapFamilyTemplate* familyTemplate = mapping.GetFamilyTemplate(name);
        if (familyTemplate == nullptr) continue;
        CString fileName;
        familyTemplate->GetFileName(fileName);
        const int next = familyTemplate->GetNextParameterId();
        for (int id = next - 3; id <= next; ++id) familyTemplate->GetParameter(id);
        if (CEncapFamilyTemplateParameter* added = familyTemplate->AddParameter(L"key", L"Material")) {
            added->SetObjectType(L"kPartComponentDefinitionObject");
            added->SetValueType(L"string");
        }
        familyTemplate->AddParameter(name, L"");
        familyTemplate->DeleteParameter(next - 1);
    }
    mapping.AddFamilyTemplate(L"Template1");
    CString fileName;
    mapping.GetTemplateFileName(fileName);
    if (!names.empty()) mapping.DeleteFamilyTemplate(names.back());
}

void EditRecords(CEncapFamily& family, CEncapFamilyMapping& mapping, CEncapFamilyTable& table)
{
    for (const CString& columnId : table.GetAllColumnIDs()) {
        if (CEncapMemberColToTemplate* record = mapping.GetColumnTemplateRecord(columnId)) {
            for (const auto& driven : record->GetMappings()) record->DeleteMapping(driven.first, driven.second);
            record->AddMapping(L"Template1", 0);
        }
        if (CEncapMemberColToParam* record = mapping.GetColumnParamRecord(columnId)) {
            std::vector<CString> supplied;
            record->GetCategoryParams(supplied);
            if (!supplied.empty()) record->RemoveCategoryParam(supplied.front());
        }
        family.IsFamilyColumnLocalized(columnId);
    }
    if (CEncapFamilyColumn* first = table.GetFamilyColumnByIndex(0)) {
        mapping.AddParamToColumnMapping(first, L"category", L"p");
        if (CEncapMemberColToTemplate* record = mapping.AddColumnTemplateRecord(first->GetColumnID())) {
            record->DeleteAllMapping();
        }
    }
}

void EditCategoryParameters(CEncapFamily& family)
{
    for (const CString& name : CategoryParameters(family.GetFamilyXML())) {
        family.GetCategoryParamColumn(name);
        CString value;
        family.GetCatParamConstValue(name, value);
        family.SetCatParamConstValue(name, L"v");
        family.SetTemplateParameterValue(L"Template1", L"0", L"v");
    }
}

// Every property read through the selector, then the ones whose writes build elements or read
// the old text written: strings elements, the thumbnail, the edit-status word, the internal
// name with the removal of hidden categories.
void EditProperties(CEncapFamily& family)
{
    CString value;
    for (int type = -1; type <= 17; ++type) family.GetFamilyProperty(static_cast<FamilyPropType>(type), value);
    family.GetCategoryID(value);
    family.SetFamilyProperty(FamilyPropDisplayName, L"name");
    family.SetFamilyProperty(FamilyPropDescription, L"");
    family.SetFamilyProperty(FamilyPropStandard, L"standard");
    family.SetThumbnailPath(L"thumbnail.bmp");
    family.UpdateEditStatus(0x80000000ul);
    family.SetInternalName(L"family");
}

// The document on both sides of a link with a fixed family: as the source, then as the family
// linked, and unlinked again.
void EditLink(CEncapFamily& family)
{
    family.IsLinked();
    family.IsSrcActive();
    family.IsFeature();
    family.IsSickFamilyTable();
    CEncapFamily other(
        L"<Family Library='lib' InternalName='fam'><FamilyTable><Columns>"
        L"<Column ColumnId='MEMBER_REVISION' ValueType='string'/></Columns><Rows>"
        L"<Row RowId='r1'><Cell ColumnId='MEMBER_REVISION'>R1</Cell></Row></Rows></FamilyTable></Family>",
        {}, L"", nullptr, false);
    other.SetLink(&family, true);
    family.SetLink(&other, false);
    family.ClearLink();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) return 0;
    const std::wstring text = FromUtf8(reinterpret_cast<const char*>(data), size);
    const std::vector<CString> strings = {L"<FamilyStrings xml:lang='en-US'><ConstantValues/><Table/></FamilyStrings>"};
    CEncapFamily family(text.c_str(), strings, L"", nullptr, false);
    CEncapFamilyMapping* mapping = family.GetEncapFamilyMapping();
    CEncapFamilyTable* table = family.GetEncapFamilyTable();
    if (mapping == nullptr || table == nullptr) return 0;

    EditTemplates(*mapping);
    EditRecords(family, *mapping, *table);
    EditCategoryParameters(family);
    EditProperties(family);
    EditLink(family);
    table->DeleteColumn(0);

    CComBSTR edited;
    XMLParser again;
    if (!family.GetFamilyXML().GetXml(edited) || !again.SetXml(edited)) std::abort();
    CComBSTR evaluated;
    if (table->GetEvaluatedXml(evaluated) && !again.SetXml(evaluated)) std::abort();
    return 0;
}
