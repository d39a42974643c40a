// One column of the table: its attributes, flags and value reads and writes.
#include "eval/formula.h"
#include "table/row_ids.h"

#include <partfam/family.h>
#include <partfam/table.h>
#include <partfam/util.h>

#include <utility>

namespace partfam {

// Keeps a column's attributes in members backed by its XML node, and answers cell reads from a
// per-row value cache before turning to the raw cell or the evaluator. A cell write can first drop
// cached values here and in dependent columns; it then caches the new text where allowed and
// passes it to the table. Cache entries go under the row's own spelling of its id: if the table
// finds row "AB1" for "ab1", CacheRowId returns "AB1", and it returns the id as given when there
// is no such row. The constant column bypasses all this and gives one text for every row.
CString CacheRowId(const CEncapFamilyTable* table, const wchar_t* rowId)
{
    CString id(rowId);
    const CEncapFamilyRow* row = table != nullptr ? table->GetFamilyRowByID(rowId) : nullptr;
    if (row == nullptr) return id;
    CString own;
    row->GetRowID(own);
    // A row whose id was written since the table was read stays under the id it was read with.
    if (own != id && own.CompareNoCase(id) == 0) id = own;
    return id;
}

namespace {

// Pairs a category id with the column type it selects. UpdateColumnType takes the first entry that
// matches and falls back to kNormalColumn when none does.
struct TypeByCategory {
    const wchar_t* guid;
    CEncapFamilyColumn::ColumnType type;
};

// In the order they are compared.
const TypeByCategory kTypeByCategory[] = {
    {L"8b46a4cc-9585-4fed-90c3-899f57e09a73", CEncapFamilyColumn::kFileNameColumn},
    {L"818a152a-d3c3-49ca-80ee-df7d91421b8e", CEncapFamilyColumn::kMaterialColumn},
    {L"2675968c-4ce5-49e0-a4f5-552d29089031", CEncapFamilyColumn::kSpecialColumn3},
    {L"016b6077-bfbe-49bd-92c9-d8d59c39c941", CEncapFamilyColumn::kSpecialColumn4},
    {L"4dba7c1c-e26c-444e-836c-b08b433409a8", CEncapFamilyColumn::kSpecialColumn5},
};

// IsLegacyMapColumn tests a column's category against these ids, ignoring case. One match is
// enough, so their order does not affect the result.
const wchar_t* const kLegacyCategories[] = {
    L"8e5e0294-fc51-4c8f-b3d7-003dc5ed94f6", L"e705e1f4-09cb-413e-91f9-551b4188271e",
    L"d99d1e27-aa94-4de2-af4c-c348882a6f4f", L"5193edd4-b2b0-4ab4-9d54-de900eee34e0",
    L"0918ad47-427f-4fed-ae26-24c81c58f590", L"316934ee-8fe1-4c7a-9c36-f2d79e1add1a",
    L"e2cc04c6-09a4-4218-9b13-cc2651121187", L"9345fe05-da15-4943-be2b-92536398cd61",
};

// Indexed by the numeric value of ColPropertyObjectType, so the order must follow the enum: value
// 3 gives "kPartComponentDefinitionObject", and that text converts back to 3. Adding or moving an
// entry also means changing the bounds of 7 in both conversions and the range check in
// SetPropObjType.
const wchar_t* const kPropertyTypeTexts[] = {
    L"Unknown",
    L"kUserParameterObject",
    L"kPropertyObject",
    L"kPartComponentDefinitionObject",
    L"kPartDocumentObject",
    L"kModelParameterObject",
    L"kPartFeatureObject",
    L"kRenderStyleObject",
};

// Reads a "true"/"false" mark: "true" in any case is true, anything else false.
bool ReadMark(const XMLNode& node, const wchar_t* name)
{
    CString text;
    // A missing attribute reads as false, and so do texts such as "1" or "yes".
    return node.GetProperty(name, text) && text.CompareNoCase(L"true") == 0;
}

// Values of these columns are their raw cells, never evaluated.
}  // namespace

// ---------------------------------------------------------------------------------------------
// CEncapFamilyColIPropertyData

CEncapFamilyColIPropertyData::CEncapFamilyColIPropertyData(const wchar_t* objectRefKey, const wchar_t* subObjectId,
                                                           ColPropertyObjectType type)
    : m_objectRefKey(objectRefKey), m_subObjectId(subObjectId)
{
    // Goes through the setter so that a value outside the enum is caught here as well.
    SetPropObjType(type);
}

void CEncapFamilyColIPropertyData::SetPropObjType(ColPropertyObjectType type)
{
    // A number outside the known range, for example one cast from an integer, is stored as
    // kUnknownObject.
    m_type = (type >= kUserParameterObject && type <= kRenderStyleObject) ? type : kUnknownObject;
}

CString CEncapFamilyColIPropertyData::ColPropObjTypeToString(ColPropertyObjectType type)
{
    const int index = static_cast<int>(type);
    // The index is checked before the array is read; 0, negative values and anything above 7 all
    // give "Unknown".
    return (index >= 1 && index <= 7) ? CString(kPropertyTypeTexts[index]) : CString(kPropertyTypeTexts[0]);
}

CEncapFamilyColIPropertyData::ColPropertyObjectType CEncapFamilyColIPropertyData::StringToColPropObjType(
    const CString& text)
{
    // "Unknown" is not matched: it is what every other text gives anyway.
    for (int index = 1; index <= 7; ++index) {
        if (text.CompareNoCase(kPropertyTypeTexts[index]) == 0) return static_cast<ColPropertyObjectType>(index);
    }
    return kUnknownObject;
}

// ---------------------------------------------------------------------------------------------
// CEncapFamilyColumn: construction

CEncapFamilyColumn::CEncapFamilyColumn() = default;

CEncapFamilyColumn::CEncapFamilyColumn(CEncapFamilyTable* table)
    : m_table(table), m_cacheManager(table != nullptr ? table->GetValueCacheManager() : nullptr)
{
    // Even an empty id is assigned through AssignColumnId, so that the cache slot is set along
    // with it. SetColumnID replaces both later.
    AssignColumnId(CString());
}

CEncapFamilyColumn::CEncapFamilyColumn(const XMLNode& columnNode, CEncapFamilyTable* table)
    : m_table(table),
      m_columnNode(columnNode),
      m_cacheManager(table != nullptr ? table->GetValueCacheManager() : nullptr)
{
    InitMemoryCache();
}

CEncapFamilyColumn::~CEncapFamilyColumn()
{
    // The column owns its property data. The dependants are only pointers to other columns: the
    // set is emptied and the columns themselves are not deleted.
    delete m_propertyData;
    m_dependants.clear();
}

// Loads the members from the node without writing anything back. Attributes the node lacks fall
// back to plain defaults, such as false for the marks and 0 for the key weight. The cache manager
// must already be set, because assigning the id asks it for a slot.
void CEncapFamilyColumn::InitMemoryCache()
{
    CString id;
    m_columnNode.GetProperty(L"ColumnId", id);
    AssignColumnId(id);
    m_columnNode.GetProperty(L"ColumnwideValue", m_formula);
    // Parsed from m_formula, so this has to come after the ColumnwideValue attribute has been
    // read.
    m_parsedFormula = std::make_unique<ParsedFormula>(m_formula.str());
    m_columnNode.GetProperty(L"Title", m_title);
    m_custom = ReadMark(m_columnNode, L"Custom");
    m_hidden = ReadMark(m_columnNode, L"Hidden");
    int keyWeight = 0;
    m_keyWeight = m_columnNode.GetProperty(L"KeyWeight", keyWeight) ? keyWeight : 0;
    m_columnNode.GetProperty(L"UnitType", m_unitType);
    CString valueType;
    m_columnNode.GetProperty(L"ValueType", valueType);
    m_dataType = DataTypes::DataTypeStr2Num(valueType);
}

// Supplies the language for the overloads that take none. Without a table the result is an empty
// text.
CString CEncapFamilyColumn::ActualLanguage() const
{
    CString language;
    if (m_table != nullptr) m_table->GetActualLanguage(language);
    return language;
}

// ---------------------------------------------------------------------------------------------
// Identity, title, formula

void CEncapFamilyColumn::AssignColumnId(const CString& id)
{
    m_columnId = id;
    // Cached values are read and stored by slot, not by id, so the slot has to change together
    // with the id. Setting m_columnId alone would leave reads and writes on the slot of the old
    // id.
    if (m_cacheManager != nullptr) m_cacheSlot = m_cacheManager->ColumnSlot(m_columnId.str());
}

void CEncapFamilyColumn::SetColumnID(const wchar_t* id)
{
    AssignColumnId(CString(id));
    m_columnNode.SetProperty(L"ColumnId", m_columnId.GetString());
}

void CEncapFamilyColumn::GetTitle(CString& out) const
{
    GetTitle(out, ActualLanguage());
}

void CEncapFamilyColumn::GetTitle(CString& out, const wchar_t* language) const
{
    CEncapFamily* family = m_table != nullptr ? m_table->GetFamily() : nullptr;
    // A return of 0 means that the family had a localized title. Hidden columns skip the lookup,
    // matching SetTitle, which stores no localized title for them.
    if (m_hidden || family == nullptr ||
        family->GetLocalizedColumnPropertyValue(L"Title", m_columnId, language, out) != 0) {
        out = m_title;
    }
}

void CEncapFamilyColumn::SetTitle(const wchar_t* title)
{
    // The title is kept in the member, in the node and, for a visible column with a family, among
    // the localized texts. GetTitle prefers the localized text, so updating only the first two
    // would leave the old title showing.
    m_title = title;
    m_columnNode.SetProperty(L"Title", m_title.GetString());
    CEncapFamily* family = m_table != nullptr ? m_table->GetFamily() : nullptr;
    if (family != nullptr && !m_hidden) family->SetLocalizedColumnPropertyValue(L"Title", m_columnId, m_title);
}

void CEncapFamilyColumn::SetTitle(const wchar_t* title, const wchar_t* language)
{
    m_title = title;
    m_columnNode.SetProperty(L"Title", m_title.GetString());
    CEncapFamily* family = m_table != nullptr ? m_table->GetFamily() : nullptr;
    if (family != nullptr && !m_hidden) {
        family->SetLocalizedColumnPropertyValue(L"Title", m_columnId, language, m_title);
    }
}

void CEncapFamilyColumn::GetFormula(CString& out) const
{
    GetFormula(out, ActualLanguage());
}

void CEncapFamilyColumn::GetFormula(CString& out, const wchar_t* language) const
{
    CEncapFamily* family = m_table != nullptr ? m_table->GetFamily() : nullptr;
    // Without a family the caller's text is left as it was, so IsExpressionColumn, which passes in
    // an empty one, answers false.
    if (family == nullptr) return;
    // The column's own formula serves when the column is not localized, and also when it is but
    // the family has no text for this language.
    if (!IsLocalized() || family->GetLocalizedColumnPropertyValue(L"ColumnwideValue", m_columnId, language, out) != 0) {
        out = m_formula;
    }
}

bool CEncapFamilyColumn::IsExpressionColumn() const
{
    CString formula;
    GetFormula(formula);
    return !formula.IsEmpty();
}

// ---------------------------------------------------------------------------------------------
// Attributes and flags

void CEncapFamilyColumn::SetIsCustom(const bool& custom)
{
    // Written even when the flag is unchanged, so an attribute that was absent, and therefore read
    // as false, becomes explicit. Member revisions are bumped only on a real change.
    m_columnNode.SetStrBoolProperty(L"Custom", custom);
    if (custom == m_custom) return;
    m_custom = custom;
    if (m_table != nullptr && ChangeInColumnCausesRefresh()) m_table->BumpAllMemberRevisions(nullptr);
}

void CEncapFamilyColumn::SetIsHidden(const bool& hidden)
{
    m_columnNode.SetStrBoolProperty(L"Hidden", hidden);
    m_hidden = hidden;
}

void CEncapFamilyColumn::SetKeyWeight(const int& weight)
{
    m_columnNode.SetProperty(L"KeyWeight", weight);
    m_keyWeight = weight;
}

void CEncapFamilyColumn::SetDataType(DataTypes::ColumnDataType type)
{
    const CString text = DataTypes::DataTypeNum2Str(type);
    // A type that has no text form is ignored: neither the node nor the member changes.
    if (text.IsEmpty()) return;
    m_columnNode.SetProperty(L"ValueType", text.GetString());
    if (type == m_dataType) return;
    m_dataType = type;
    // Values were made for the other type, and whether the cells are localized may follow it.
    InvalidateCache(CString(), CString());
}

void CEncapFamilyColumn::SetUnitType(const wchar_t* unit)
{
    const CString text(unit);
    // An unchanged unit stops here, so it neither touches the node nor bumps the member revisions.
    if (text == m_unitType) return;
    m_columnNode.SetProperty(L"UnitType", text.GetString());
    m_unitType = text;
    if (m_table != nullptr && ChangeInColumnCausesRefresh()) m_table->BumpAllMemberRevisions(nullptr);
}

bool CEncapFamilyColumn::IsLocalized() const
{
    return m_table != nullptr && m_table->IsColumnLocalized(m_columnId);
}

void CEncapFamilyColumn::UpdateColumnType(const CString& categoryParameter)
{
    m_columnType = kNormalColumn;
    for (const TypeByCategory& entry : kTypeByCategory) {
        if (categoryParameter == entry.guid) {
            m_columnType = entry.type;
            break;
        }
    }
    // Only a match sets the flag. A category that matches nothing resets the type to kNormalColumn
    // but leaves the flag as it was, since other callers set it too.
    if (m_columnType != kNormalColumn) SetIsVemoPropertyColumn(true);
}

bool CEncapFamilyColumn::IsLegacyMapColumn() const
{
    CEncapFamily* family = m_table != nullptr ? m_table->GetFamily() : nullptr;
    CString category;
    // A column without a family or without a category is not a legacy one.
    if (family == nullptr || !family->GetColumnCategory(m_columnId, category)) return false;
    for (const wchar_t* legacy : kLegacyCategories) {
        if (category.CompareNoCase(legacy) == 0) return true;
    }
    return false;
}

void CEncapFamilyColumn::SetIsGeometryColumn(bool geometry)
{
    m_geometry = geometry;
    // Recomputed from both flags rather than copied from one. With geometry and vemo both set,
    // clearing geometry still leaves m_property true.
    m_property = m_geometry || m_vemoProperty;
}

void CEncapFamilyColumn::SetIsVemoPropertyColumn(bool vemoProperty)
{
    m_vemoProperty = vemoProperty;
    m_property = m_geometry || m_vemoProperty;
}

// Takes ownership of the data, which must come from new because the column deletes it on
// replacement or destruction. Passing null drops the current data and clears the vemo property
// flag.
void CEncapFamilyColumn::SetColIPropertyData(CEncapFamilyColIPropertyData* data)
{
    // Handing back the current target must not delete it.
    if (data != m_propertyData) delete m_propertyData;
    m_propertyData = data;
    SetIsVemoPropertyColumn(data != nullptr);
}

// ---------------------------------------------------------------------------------------------
// Values

bool CEncapFamilyColumn::ReadsRaw() const
{
    // Asked on every read: the length rules out most ids before any comparison.
    const size_t length = m_columnId.str().size();
    return (length == 3 && m_columnId.CompareNoCase(L"RID") == 0) ||
           (length == 6 && m_columnId.CompareNoCase(L"STATUS") == 0);
}

CTableEvaluator::EvaluateResult CEncapFamilyColumn::GetValue(const wchar_t* rowId, CString& out)
{
    return GetValue(rowId, ActualLanguage(), out);
}

CTableEvaluator::EvaluateResult CEncapFamilyColumn::GetValue(const wchar_t* rowId, const wchar_t* language,
                                                             CString& out)
{
    // The row's cache, found once for this read and for the evaluation that may follow it.
    // Values are kept under the row's own id only, so a cache found under the id as given is
    // that row's; otherwise the id is spelled as the row's before anything is read or kept.
    CValueCacheLoc* rowCache = nullptr;
    const auto readCached = [&](const wchar_t* id) {
        rowCache = m_cacheManager != nullptr ? m_cacheManager->GetCache(ViewOf(id), false) : nullptr;
        std::wstring_view text;
        // A miss leaves rowCache set when the row has a cache that lacks this value, and null when
        // no cache exists under the id. Only the null case makes the code below look for another
        // spelling.
        if (rowCache == nullptr || !rowCache->Find(m_cacheSlot, ViewOf(language), text)) return false;
        out.str().assign(text);
        return true;
    };
    if (readCached(rowId)) return CTableEvaluator::EvalOk;
    CString ownId;
    if (rowCache == nullptr) ownId = CacheRowId(m_table, rowId);
    // A second lookup makes sense only if the spelling changed. For "ab1" with a row "AB1", the
    // first lookup finds no cache, ownId becomes "AB1", and the read is tried again under it.
    if (rowCache == nullptr && ownId != rowId) {
        // From here rowId points into ownId, which must therefore stay alive and unchanged until
        // the function returns.
        rowId = ownId;
        if (readCached(rowId)) return CTableEvaluator::EvalOk;
    }
    if (ReadsRaw()) {
        const CString row(rowId);
        CString raw;
        // Without a table raw stays empty, and the read still ends with EvalOk.
        if (m_table != nullptr) m_table->GetRawValue(row, m_columnId, raw);
        SetCacheValue(row, CString(language), raw);
        out = raw;
        return CTableEvaluator::EvalOk;
    }

    if (m_table == nullptr || m_table->GetEvaluator() == nullptr) return CTableEvaluator::EvalNoValue;
    // The value comes through the cache: none is kept without a manager or for the empty row id.
    const bool cached = m_cacheManager != nullptr && rowId != nullptr && *rowId != 0;
    // The out text is handed over only when the value can be kept. Otherwise the evaluation still
    // runs for its result: a failure is returned as it is, while a success becomes EvalNoValue
    // below.
    const CTableEvaluator::EvaluateResult result =
        m_table->GetEvaluator()->EvaluateColumnCell(this, ViewOf(rowId), ViewOf(language), cached ? &out : nullptr,
                                                    m_cacheManager != nullptr ? &rowCache : nullptr);
    if (result != CTableEvaluator::EvalOk && result != CTableEvaluator::EvalUnitlessWarning) return result;
    if (!cached) return CTableEvaluator::EvalNoValue;
    if (result == CTableEvaluator::EvalUnitlessWarning) {
        // Not kept, so that the next read evaluates again.
        m_cacheManager->RemoveValue(CString(rowId), m_columnId, CString(language));
    }
    return result;
}

void CEncapFamilyColumn::SetValue(const wchar_t* rowId, const wchar_t* value, bool refresh)
{
    SetValue(rowId, ActualLanguage(), value, refresh);
}

void CEncapFamilyColumn::SetValue(const wchar_t* rowId, const wchar_t* language, const wchar_t* value, bool refresh)
{
    const CString row = CacheRowId(m_table, rowId);
    const CString lang(language);
    const CString text(value);

    // Must come before the new text is cached, because it removes this very cell's value as well
    // as those of the dependants. With refresh false the dependants keep their cached values.
    if (refresh) InvalidateCache(row, lang);
    if (m_cacheManager != nullptr) m_cacheManager->DisableFile();
    // An empty text in an expression column is not cached, as it would hide the formula's result
    // from the next read. Material columns are not cached here either.
    if (!((text.IsEmpty() && IsExpressionColumn()) || IsMaterial())) SetCacheValue(row, lang, text);

    // Only the document gets the normalized decimal point; the cache keeps what was given.
    CString stored = text;
    if (m_dataType == DataTypes::DataTypeReal) CStringUtil::ReplaceDecimalPointOfCell(stored);
    if (m_table == nullptr) return;
    m_table->SetRawValue(row, m_columnId, lang, stored);
    // Comes after the table holds the new value, and bumps only the member of this row, unlike
    // attribute changes, which bump all members.
    if (ChangeInColumnCausesRefresh()) m_table->BumpMemberRevision(row);
}

// Drops one cell's value for one language, while the overload below takes no language and clears
// the cell's values. Neither of them reaches the dependants; InvalidateCache does that.
void CEncapFamilyColumn::ClearCachedValue(const wchar_t* rowId, const wchar_t* language)
{
    if (m_cacheManager != nullptr) m_cacheManager->RemoveValue(CacheRowId(m_table, rowId), m_columnId, language);
}

void CEncapFamilyColumn::ClearCachedValue(const wchar_t* rowId)
{
    if (m_cacheManager != nullptr) m_cacheManager->RemoveCellValues(CacheRowId(m_table, rowId), m_columnId);
}

void CEncapFamilyColumn::InvalidateCache(const CString& rowId, const CString& language)
{
    std::set<CEncapFamilyColumn*> done;
    InvalidateCacheOnce(rowId, language, done);
}

void CEncapFamilyColumn::InvalidateCacheOnce(const CString& rowId, const CString& language,
                                             std::set<CEncapFamilyColumn*>& done)
{
    // Each column once: the walk ends even when stored formulas refer to each other in a circle.
    if (!done.insert(this).second) return;
    if (m_cacheManager != nullptr) {
        m_cacheManager->DisableFile();
        // An empty row id clears the whole column and the language is then ignored; SetDataType
        // relies on this. Otherwise only the given row and language are dropped.
        if (rowId.IsEmpty()) {
            m_cacheManager->RemoveColumn(m_columnId);
        } else {
            m_cacheManager->RemoveValue(rowId, m_columnId, language);
        }
    }
    for (CEncapFamilyColumn* dependant : m_dependants) {
        // Sharing the same set is what ends the walk: if A feeds B and B feeds A, the call from B
        // finds A already in it and returns at once.
        if (dependant != nullptr) dependant->InvalidateCacheOnce(rowId, language, done);
    }
}

void CEncapFamilyColumn::SetCacheValue(const CString& rowId, const CString& language, const CString& value)
{
    if (m_cacheManager == nullptr) return;
    // The cache is requested with true here and with false on reads. If the manager still gives
    // none, the value is simply not kept.
    if (CValueCacheLoc* cache = m_cacheManager->GetCache(rowId, true)) cache->Set(m_cacheSlot, language.str(), value.str());
}

void CEncapFamilyColumn::SetCacheValue(const CString& rowId, const CString& value)
{
    SetCacheValue(rowId, ActualLanguage(), value);
}

// ---------------------------------------------------------------------------------------------
// CEncapConstFamilyColumn

CEncapConstFamilyColumn::CEncapConstFamilyColumn() = default;

CEncapConstFamilyColumn::CEncapConstFamilyColumn(const wchar_t* categoryParameter, const wchar_t* value,
                                                 CEncapFamilyTable* table)
    : CEncapFamilyColumn(table), m_categoryParameter(categoryParameter), m_constantValue(value)
{
}

CEncapConstFamilyColumn::~CEncapConstFamilyColumn() = default;

CTableEvaluator::EvaluateResult CEncapConstFamilyColumn::GetValue(const wchar_t*, CString& out)
{
    // The row id plays no part, and neither the cache nor the evaluator is involved, so the read
    // always succeeds.
    out = m_constantValue;
    return CTableEvaluator::EvalOk;
}

void CEncapConstFamilyColumn::SetValue(const wchar_t*, const wchar_t* value, bool)
{
    // The value is written to the family under the category parameter and not to a cell, so the
    // row id and the refresh flag are ignored. Without a table or family the write is dropped.
    CEncapFamily* family = GetTable() != nullptr ? GetTable()->GetFamily() : nullptr;
    if (family != nullptr) family->SetCatParamConstValue(m_categoryParameter, value);
}

}  // namespace partfam
