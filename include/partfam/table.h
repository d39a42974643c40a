// The family table: columns (the members' parameters), rows (the members) and their cells.
//
// The table stands on the family document's "FamilyTable" element:
//   FamilyTable / Columns / Column  (ColumnId, Title, ColumnwideValue, ValueType, UnitType,
//                                    KeyWeight, Custom, Hidden)
//   FamilyTable / Rows / Row (RowId) / Cell (ColumnId; text: the raw value)
// Columns and rows are kept in maps by id (ignoring case) and in lists in table order; a cell is
// found by its exact column id. Every edit is written into the document at once.
//
// Cell values are read through the column, which answers from the value cache or has the
// evaluator compute them, and written through the column, which updates the cache, the "Cell"
// element and the localized cell text.
#pragma once

#include <partfam/eval.h>
#include <partfam/export.h>
#include <partfam/platform.h>
#include <partfam/util.h>
#include <partfam/value_cache.h>
#include <partfam/xml.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace partfam {

class CEncapFamily;
class CEncapFamilyTable;
class CEncapFamilyMapping;

// The host object and property that a column drives.
class PARTFAM_API CEncapFamilyColIPropertyData {
public:
    enum ColPropertyObjectType {
        kUnknownObject = 0,
        kUserParameterObject = 1,
        kPropertyObject = 2,
        kPartComponentDefinitionObject = 3,
        kPartDocumentObject = 4,
        kModelParameterObject = 5,
        kPartFeatureObject = 6,
        kRenderStyleObject = 7,
    };

    // Empty texts, kUnknownObject.
    CEncapFamilyColIPropertyData() = default;
    CEncapFamilyColIPropertyData(const wchar_t* objectRefKey, const wchar_t* subObjectId, ColPropertyObjectType type);

    CString ObjectRefKey() const { return m_objectRefKey; }
    void SetObjectRefKey(const wchar_t* key) { m_objectRefKey = key; }
    CString SubObjectId() const { return m_subObjectId; }
    void SetSubObjectId(const wchar_t* id) { m_subObjectId = id; }
    ColPropertyObjectType PropObjType() const { return m_type; }
    // A value outside the enumeration is stored as kUnknownObject.
    void SetPropObjType(ColPropertyObjectType type);
    // "Unknown" for kUnknownObject.
    CString PropObjTypeStr() const { return ColPropObjTypeToString(m_type); }
    // A text that names no type stores kUnknownObject.
    void SetPropObjTypeStr(const CString& text) { m_type = StringToColPropObjType(text); }

    // "Unknown" for a value outside 1 to 7.
    static CString ColPropObjTypeToString(ColPropertyObjectType type);
    // The type whose text equals text without regard to case; kUnknownObject for any other text.
    static ColPropertyObjectType StringToColPropObjType(const CString& text);

private:
    CString m_objectRefKey;
    CString m_subObjectId;
    ColPropertyObjectType m_type = kUnknownObject;
};

// One column of the table. It mirrors its "Column" element: every attribute is read at load
// and written back by its setter.
//
// Columns are not copyable: each owns its mapping target and is known to its table's maps by
// address.
class PARTFAM_API CEncapFamilyColumn {
public:
    enum ColumnType {
        kNormalColumn = 0,
        kFileNameColumn = 1,
        kMaterialColumn = 2,
        kSpecialColumn3 = 3,
        kSpecialColumn4 = 4,
        kSpecialColumn5 = 5,
    };

    virtual ~CEncapFamilyColumn();
    CEncapFamilyColumn(const CEncapFamilyColumn&) = delete;
    CEncapFamilyColumn& operator=(const CEncapFamilyColumn&) = delete;

    // --- values (read and written through the value cache) ----------------------------------
    // EvalNoValue when no value could be produced, else the evaluator's failure (out then
    // unchanged); EvalUnitlessWarning values are returned but not kept.
    virtual CTableEvaluator::EvaluateResult GetValue(const wchar_t* rowId, const wchar_t* language, CString& out);
    // The same in the actual language.
    virtual CTableEvaluator::EvaluateResult GetValue(const wchar_t* rowId, CString& out);
    // No result: a row that does not exist gets the cache entry but nothing in the document.
    virtual void SetValue(const wchar_t* rowId, const wchar_t* language, const wchar_t* value, bool refresh);
    virtual void SetValue(const wchar_t* rowId, const wchar_t* value, bool refresh);
    // Drops the cell's cached value in that language, or in every language; dependent columns
    // and the cache file are not touched. Nothing without a value cache.
    virtual void ClearCachedValue(const wchar_t* rowId, const wchar_t* language);
    virtual void ClearCachedValue(const wchar_t* rowId);

    // --- identity ----------------------------------------------------------------------------------
    // Empty for a column built without XML.
    XMLNode& GetXMLNode() { return m_columnNode; }
    void GetColumnID(CString& out) const { out = m_columnId; }
    // The column's id as loaded or last set.
    const CString& GetColumnID() const { return m_columnId; }
    // Writes "ColumnId"; the table's maps and lists keep the column under its old id.
    void SetColumnID(const wchar_t* id);
    // Null for a column built without a table.
    CEncapFamilyTable* GetTable() const { return m_table; }

    // --- title and formula -------------------------------------------------------------------------
    // The localized title, or the document title when there is none, the column is hidden or
    // the table has no family.
    void GetTitle(CString& out) const;
    void GetTitle(CString& out, const wchar_t* language) const;
    // Writes "Title"; a visible column of a family also gets the localized title, in every
    // language or in the one named.
    void SetTitle(const wchar_t* title);
    void SetTitle(const wchar_t* title, const wchar_t* language);
    // The document formula, or for a localized column its localized formula where there is one.
    // out unchanged when the table has no family.
    void GetFormula(CString& out) const;
    void GetFormula(CString& out, const wchar_t* language) const;
    // false when the formula in the actual language is empty.
    bool IsExpressionColumn() const;

    // --- attributes --------------------------------------------------------------------------------
    bool IsCustom() const { return m_custom; }
    // Writes "Custom" always; clearing the mark may renew every member's revision.
    void SetIsCustom(const bool& custom);
    bool IsHidden() const { return m_hidden; }
    void SetIsHidden(const bool& hidden);
    int GetKeyWeight() const { return m_keyWeight; }
    void SetKeyWeight(const int& weight);
    // false for a key weight of 0 or less.
    bool IsKeyColumn() const { return m_keyWeight > 0; }
    DataTypes::ColumnDataType GetDataType() const { return m_dataType; }
    // A value outside the enumeration changes nothing.
    void SetDataType(DataTypes::ColumnDataType type);
    void GetUnitType(CString& out) const { out = m_unitType; }
    const CString& GetUnitType() const { return m_unitType; }
    // An unchanged text (exact comparison) writes nothing.
    void SetUnitType(const wchar_t* unit);

    // false without a table or family.
    bool IsLocalized() const;
    bool IsMaterial() const { return m_columnType == kMaterialColumn; }
    bool IsRestrictedColumn() const { return m_columnType != kNormalColumn; }
    ColumnType GetColumnType() const { return m_columnType; }
    void SetColumnType(ColumnType type) { m_columnType = type; }
    // The type named by a category-parameter GUID (exact comparison); kNormalColumn for any
    // other text. A restricted column becomes a property-target column.
    void UpdateColumnType(const CString& categoryParameter);
    // false without a family, or when the column supplies no legacy category parameter.
    bool IsLegacyMapColumn() const;

    // --- model flags --------------------------------------------------------------------------------
    bool IsGeometryColumn() const { return m_geometry; }
    // Also recomputes the property flag.
    void SetIsGeometryColumn(bool geometry);
    bool IsVemoPropertyColumn() const { return m_vemoProperty; }
    // Also recomputes the property flag.
    void SetIsVemoPropertyColumn(bool vemoProperty);
    bool IsPropertyColumn() const { return m_property; }
    void SetIsPropertyColumn(bool property) { m_property = property; }
    bool IsStatusColumn() const { return m_status; }
    void SetIsStatusColumn(bool status) { m_status = status; }
    // Null when the column drives no host property.
    CEncapFamilyColIPropertyData* ColIPropertyData() const { return m_propertyData; }
    // Takes ownership (the former target is deleted); the property-target flag follows whether
    // the new target is null.
    void SetColIPropertyData(CEncapFamilyColIPropertyData* data);

    // --- dependencies ----------------------------------------------------------------------------
    // The columns whose formulas refer to this one directly. Every walk over these sets ends,
    // even when formulas stored in the document refer to each other in a circle.
    std::set<CEncapFamilyColumn*>& GetDependantColumns() { return m_dependants; }
    bool IsReferencedByOther() const { return !m_dependants.empty(); }
    // EvalCircularReference when start (null: this column) depends on this column, directly or
    // through other columns; with null, when a chain of formulas leads from this column back to
    // it. EvalOk otherwise.
    CTableEvaluator::EvaluateResult CheckCircularDependency(CEncapFamilyColumn* start = nullptr);
    // Inserts this column and every column that depends on it, directly or not, into set (not
    // cleared); start (null: this column) and what is reached only through it are left out,
    // unless start is this column. Returns set.
    std::set<CEncapFamilyColumn*>& GetAllDependentColumns(std::set<CEncapFamilyColumn*>& set,
                                                          const CEncapFamilyColumn* start = nullptr) const;
    // false for null; true when column's formula refers to this one.
    bool IsReferencedDirectlyBy(CEncapFamilyColumn* column) const;
    // false for null; true when column's formula refers to this one, directly or through others.
    bool IsReferencedBy(CEncapFamilyColumn* column) const;
    // false for a custom column; true when this column, or one that depends on it through
    // columns that are not custom, drives the member's model.
    bool ChangeInColumnCausesRefresh();

    // --- formula (the "ColumnwideValue" attribute) ----------------------------------------------------
    // Checks and stores the formula: EvalSyntaxError, EvalUnknownColumn, EvalRangeError or
    // EvalTypeMismatch from the syntax check (a custom column's formula must be a range),
    // EvalCircularReference when it would make the column depend on itself. On failure the
    // document, the caches and the dependency sets are as they were. The text already stored is
    // EvalOk and changes nothing. The first formula of a column removes every row's own cell for
    // it. An empty language means the actual language.
    CTableEvaluator::EvaluateResult SetFormula(const wchar_t* formula, const wchar_t* language);
    CTableEvaluator::EvaluateResult SetFormula(const wchar_t* formula);
    // Clears the custom mark and the document formula; a localized column keeps its localized
    // formulas. Always EvalOk.
    CTableEvaluator::EvaluateResult SetEmptyFormula();
    // The checks of SetFormula as for a column that is not custom; changes nothing.
    CTableEvaluator::EvaluateResult ValidateNormalFormula(const wchar_t* formula, const CString& language);
    // false without a table or formula, or when no row has a cell of its own for the column.
    bool HasExpressionColumnOverrides() const;
    // Appends (no clearing) the ids of the rows whose own cells override the formula, in
    // document order; false, rowIds untouched, when HasExpressionColumnOverrides is.
    bool GetExpressionColumnOverrides(std::vector<CString>& rowIds) const;
    // texts := the formula (when not empty) and the distinct non-empty texts of the rows' own
    // cells for the column, compared exactly.
    void GetAllUniqueRawValues(std::set<CString>& texts) const;

    // --- validation ---------------------------------------------------------------------------
    // Reads every row's value in table order (the actual language) into out: false at the first
    // code other than EvalOk, or at the first value seen before (out then EvalOk). The file-name
    // column compares its values in lower case; the empty text is a value like any other. true,
    // out EvalOk, for a table without rows; false, out EvalNoValue, for a column without table.
    bool HasUniqueValues(CTableEvaluator::EvaluateResult& out);

protected:
    CEncapFamilyColumn();
    explicit CEncapFamilyColumn(CEncapFamilyTable* table);
    CEncapFamilyColumn(const XMLNode& columnNode, CEncapFamilyTable* table);

    // Drops the cell's cached value (every row when rowId is empty) and those of every column
    // that depends on this one, and gives up the cache file.
    void InvalidateCache(const CString& rowId, const CString& language);

private:
    friend class CEncapFamilyTable;
    friend class CTableEvaluator;
    // Lets the tests reach the private operations; the library defines nothing by that name.
    friend struct CEncapFamilyTableTestAccess;

    void AddDependentColumn(CEncapFamilyColumn* column);
    void RemoveDependentColumn(CEncapFamilyColumn* column);
    // depth is the number of columns between the caller's column and this one; not otherwise used.
    bool IsReferencedBy2(CEncapFamilyColumn* column, int depth) const;
    // The syntax check, then the formula's references entered in the dependency sets, then the
    // circle check; on a failure of the last two the sets are put back as they were.
    CTableEvaluator::EvaluateResult ValidateFormulaBeforeSet(const wchar_t* formula, const CString& language);
    CTableEvaluator::EvaluateResult ValidateFormula(const wchar_t* formula, DataTypes::ColumnFormulaType kind,
                                                    bool keepReferences);
    // Appends the row ids of the "Cell" elements for exactly this column id, in document order;
    // false when there is none.
    bool GetOverrideRowIds(std::vector<CString>& rowIds) const;
    void WriteFormula(const CString& formula);

    void InitMemoryCache();
    void AssignColumnId(const CString& id);
    void SetCacheValue(const CString& rowId, const CString& language, const CString& value);
    void SetCacheValue(const CString& rowId, const CString& value);
    // Whether a read takes the row's cell as it stands, never evaluated: the row id and the
    // status columns.
    bool ReadsRaw() const;
    void InvalidateCacheOnce(const CString& rowId, const CString& language, std::set<CEncapFamilyColumn*>& done);
    CString ActualLanguage() const;

    CEncapFamilyTable* m_table = nullptr;
    XMLNode m_columnNode;
    CValueCacheManager* m_cacheManager = nullptr;
    std::set<CEncapFamilyColumn*> m_dependants;
    ColumnType m_columnType = kNormalColumn;
    bool m_geometry = false;
    bool m_vemoProperty = false;
    bool m_property = false;
    CEncapFamilyColIPropertyData* m_propertyData = nullptr;
    bool m_status = false;
    DataTypes::ColumnDataType m_dataType = DataTypes::DataTypeReal;
    CString m_unitType;
    CString m_formula;
    // m_formula taken apart, renewed whenever it is written.
    std::unique_ptr<ParsedFormula> m_parsedFormula;
    CString m_columnId;
    // The value cache's number for m_columnId; renewed whenever the id is written.
    uint32_t m_cacheSlot = 0;
    CString m_title;
    bool m_custom = false;
    bool m_hidden = false;
    int m_keyWeight = 0;
};

// A column outside the table, made by the family for a category parameter with a constant
// value: every row reads that constant.
class PARTFAM_API CEncapConstFamilyColumn : public CEncapFamilyColumn {
public:
    CEncapConstFamilyColumn();
    CEncapConstFamilyColumn(const wchar_t* categoryParameter, const wchar_t* value, CEncapFamilyTable* table);
    ~CEncapConstFamilyColumn() override;

    using CEncapFamilyColumn::GetValue;
    using CEncapFamilyColumn::SetValue;
    // The constant and EvalOk, for any row id.
    CTableEvaluator::EvaluateResult GetValue(const wchar_t* rowId, CString& out) override;
    // Hands the value to the family as the category parameter's constant; the constant held
    // here does not change. Nothing without a family.
    void SetValue(const wchar_t* rowId, const wchar_t* value, bool refresh) override;

    const CString& GetCategoryParameter() const { return m_categoryParameter; }
    const CString& GetConstantValue() const { return m_constantValue; }

private:
    CString m_categoryParameter;
    CString m_constantValue;
};

// One row (member) of the table. Its cells are the "Cell" children of its "Row" element, read
// and written in the document; the row id is read from "RowId" each time.
class PARTFAM_API CEncapFamilyRow {
public:
    enum RowState { kRowUnchanged = 0, kRowModified = 1, kRowNew = 2 };

    // No node, no table.
    CEncapFamilyRow();
    // Reads the suppressed mark from the status cell.
    CEncapFamilyRow(const XMLNode& rowNode, CEncapFamilyTable* table);
    virtual ~CEncapFamilyRow();
    // A copy designates the same element.
    CEncapFamilyRow(const CEncapFamilyRow&) = default;
    CEncapFamilyRow& operator=(const CEncapFamilyRow&) = default;

    // out := "RowId"; empty when absent.
    void GetRowID(CString& out) const;
    // Writes "RowId"; the table keeps the row under its old id.
    void SetRowID(const wchar_t* id);
    // The row's value in the actual language; out unchanged when none can be produced.
    void GetValue(const wchar_t* columnId, CString& out);
    void SetValue(const wchar_t* columnId, const wchar_t* value, bool refresh);
    // false when the row has no "Cell" for exactly that column id.
    bool HasRawValue(const wchar_t* columnId) const;
    // Removes the column's cell, its cached value in the actual language and its localized
    // texts (in every language, or the actual one only).
    void DeleteCellsColumnValues(const wchar_t* columnId, bool allLanguages);

    bool IsSuppressed() const { return m_suppressed; }
    // Memory only: the status cell is not written.
    void SetIsSuppressed(bool suppressed) { m_suppressed = suppressed; }
    RowState GetRowState() const { return m_rowState; }
    void SetRowState(RowState state) { m_rowState = state; }
    // true for a modified and for a new row.
    bool IsRowModified() const { return m_rowState != kRowUnchanged; }
    // Empty for a default-constructed row.
    const XMLNode& GetXMLNode() const { return m_rowNode; }

private:
    friend class CEncapFamilyTable;

    // 1 and out empty when there is no "Cell" for exactly that column id.
    long GetRawValue(const wchar_t* columnId, CString& out) const;
    // Writes or removes the cell (an empty value never leaves an empty "Cell") and marks the
    // row modified, except for the two revision columns.
    void SetRawValue(const wchar_t* columnId, const wchar_t* value);
    // The cell through the index when it describes the document, else by a walk over the
    // row's cells; a const read never builds the index. false, out unchanged, when there is none.
    bool FindCell(const wchar_t* columnId, XMLNode& out) const;
    bool FindCellByWalking(const wchar_t* columnId, XMLNode& out) const;
    // Builds the index again when the document changed since it was built.
    void RefreshCellIndex();
    void InitializeData();

    // The row's first cell of each column id, so that reading every cell of a row is linear;
    // it describes the document while the document's change count is the one it was built at,
    // and the row's own writes keep it up to date.
    struct CellIndex;
    std::shared_ptr<CellIndex> m_cellIndex;
    // The index when it describes the document as it is now; null otherwise.
    const CellIndex* CurrentIndex() const;

    XMLNode m_rowNode;
    CEncapFamilyTable* m_table = nullptr;
    bool m_suppressed = false;
    RowState m_rowState = kRowUnchanged;
};

// The table. It owns its columns, rows, evaluator and value-cache manager.
//
// The table's const look-ups write nothing, not even a memo: the counts, the id lists, rows and
// columns by id or index, and the rows' raw cells (HasRawValue) may be read by several threads
// at once, as long as no thread changes the table or its documents meanwhile. Reading values
// (GetValue) is not const and fills the value cache; localized texts (titles, formulas and cells
// of a localized column) index the strings documents on first read: both belong to one thread.
//
// Ids that differ only in letter case are one id for the table: at load a "Column" or "Row"
// whose id equals an earlier one without regard to case is skipped like one without an id (it
// stays in the document), so the maps and the lists always agree.
class PARTFAM_API CEncapFamilyTable {
public:
    // Loads columns and rows from the "FamilyTable" element; an empty node gives an empty
    // table. cacheFolder names the folder of the value-cache file (null or empty: none).
    CEncapFamilyTable(const XMLNode& tableNode, CEncapFamily* family, const wchar_t* cacheFolder);
    // A table without node, family or value cache: it has no columns and no rows, and reads
    // that need the cache give EvalNoValue.
    CEncapFamilyTable();
    virtual ~CEncapFamilyTable();
    CEncapFamilyTable(const CEncapFamilyTable&) = delete;
    CEncapFamilyTable& operator=(const CEncapFamilyTable&) = delete;

    // --- counts, ids and look-ups ------------------------------------------------------------------
    unsigned int GetRowsCount() const { return static_cast<unsigned int>(m_rowIds.size()); }
    unsigned int GetColumnsCount() const { return static_cast<unsigned int>(m_columnIds.size()); }
    // The empty text for an index outside the list.
    CString GetRowIDByIndex(int index) const;
    CString GetFamilyColumnIDByIndex(int index) const;
    const std::vector<CString>& GetAllRowIDs() const { return m_rowIds; }
    const std::vector<CString>& GetAllColumnIDs() const { return m_columnIds; }
    // Null when absent; ids compare without regard to case.
    CEncapFamilyRow* GetFamilyRowByID(const wchar_t* rowId) const;
    CEncapFamilyColumn* GetFamilyColumnByID(const wchar_t* columnId) const;
    // Changes whenever a column may have been added, replaced or removed: a column found by id
    // stays the one GetFamilyColumnByID gives while this number stays the same.
    uint64_t GetColumnsRevision() const { return m_columns.GetRevision(); }
    // Null for an index outside the list.
    CEncapFamilyRow* GetFamilyRowByIndex(int index) const;
    CEncapFamilyColumn* GetFamilyColumnByIndex(int index) const;
    // -1 when no id equals it without regard to case.
    int GetFamilyRowIndexByID(const wchar_t* rowId) const;
    int GetFamilyColumnIndexByID(const wchar_t* columnId) const;
    // Inserts every column into out; returns out.
    std::set<CEncapFamilyColumn*>& GetAllColumns(std::set<CEncapFamilyColumn*>& out) const;

    // --- family and configuration ----------------------------------------------------------------
    // Null for a default-constructed table.
    CEncapFamily* GetFamily() const { return m_family; }
    CTableEvaluator* GetEvaluator() const { return m_evaluator; }
    // Null for a default-constructed table.
    CValueCacheManager* GetValueCacheManager() const { return m_cacheManager; }
    // false without a family.
    bool LocalizeDecimalSeparator() const;
    // 0 without a family or when the family does not localize it.
    wchar_t GetDecimalSeparator() const;
    // The empty text without a family or languages.
    void GetActualLanguage(CString& out) const;
    // The empty text when the table has no status column.
    const wchar_t* GetStatusColIDStr() const { return m_statusColumnId; }
    // false for a table without node (out cleared).
    bool GetXml(CComBSTR& out) const;
    // The table as GetXml gives it, in a document of its own (declared UTF-16) with every cell
    // evaluated in the actual language: a cell the table reads as the cell of a member and a
    // column (the member's first "Cell" carrying exactly the column's id) holds the value
    // instead of its text, and a member gets a "Cell" appended, in table order, for every
    // column it has no cell for. Where a value cannot be read (a circular formula, an
    // expression that does not evaluate, a value of the wrong kind, a unitless warning) the
    // cell keeps its text and no cell is added. What is not a member's cell stays as it is:
    // comments, other elements, a "Row" repeating an earlier row's id, a "Cell" whose id names
    // no column, differs from the column's in letter case or repeats one already seen. The
    // family document is not changed; values read fill the value cache as GetValue does, so
    // this belongs to the table's one thread despite const. false, out unchanged, for a table
    // without node, or when an element among the rows of a "Rows" has no "RowId" or an element
    // in a member's row has no "ColumnId".
    bool GetEvaluatedXml(CComBSTR& out) const;
    void SetRangeColumnValues(std::map<CString, CString>& values) { m_rangeColumnValues = values; }
    // false, out unchanged, when no range value is set for the column id (exact comparison).
    bool GetRangeColumnValue(const wchar_t* columnId, CString& out) const;
    // DataTypeString for a column that does not exist.
    DataTypes::ColumnDataType GetColumnDataType(const wchar_t* columnId) const;
    // Nothing for a column that does not exist.
    void SetColumnDataType(const wchar_t* columnId, DataTypes::ColumnDataType type);
    // false when the column does not exist.
    bool IsColumnMaterial(const wchar_t* columnId) const;
    // false without a family.
    bool IsColumnLocalized(const wchar_t* columnId) const;

    // --- cell values -------------------------------------------------------------------------------------
    // EvalExpressionError when the column does not exist; else the column's read.
    CTableEvaluator::EvaluateResult GetValue(const wchar_t* rowId, const wchar_t* columnId, CString& out);
    CTableEvaluator::EvaluateResult GetValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* language,
                                             CString& out);
    // Nothing when the column does not exist; refresh first drops the cached values of the cell
    // and of every column that depends on it.
    void SetValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* value, bool refresh);
    void SetValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* language, const wchar_t* value,
                  bool refresh);
    // Nothing for a row index outside the list.
    void SetValue(int rowIndex, const wchar_t* columnId, const wchar_t* value, bool refresh);
    // Nothing when the column does not exist.
    void ClearCachedValue(const wchar_t* rowId, const wchar_t* columnId);
    void ClearCachedValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* language);
    // Evaluates the cell into the value cache (CTableEvaluator::EvaluateCell): EvalNoValue when
    // the column does not exist; nothing is cached on failure.
    CTableEvaluator::EvaluateResult Evaluate(const CString& rowId, const CString& columnId, const CString& language);
    // The same, and the value cached also into *value (when not null) on success.
    CTableEvaluator::EvaluateResult Evaluate(const CString& rowId, const CString& columnId, const CString& language,
                                             CString* value);
    // Evaluates a free expression, its references read in rowId (CTableEvaluator::EvaluateText);
    // value is written only on EvalOk.
    CTableEvaluator::EvaluateResult Evaluate(const wchar_t* expression, DataTypes::ColumnFormulaType formulaType,
                                             DataTypes::ColumnDataType dataType, const wchar_t* rowId,
                                             const wchar_t* unit, CString& value);
    // Checks a formula before it is stored (CTableEvaluator::CheckSyntax).
    CTableEvaluator::EvaluateResult CheckFormulaSyntax(const wchar_t* formula, DataTypes::ColumnFormulaType formulaType,
                                                       DataTypes::ColumnDataType dataType, const wchar_t* unit);
    // The expression's value in unit (empty: unitless); false, value unchanged, when the host
    // cannot evaluate or convert it, or the table has no host evaluator.
    bool GetValueFromExpression(const wchar_t* expression, const wchar_t* unit, double& value) const;
    // The family's localized "ColumnwideValue": 1, out unchanged, when there is none.
    long GetLocalizedFormula(const wchar_t* columnId, const wchar_t* language, CString& out) const;

    // Drops the cached values of the column in every row and language, and of every column that
    // depends on it, and gives up the cache file. Nothing when the column does not exist.
    void ClearColumnCachedValues(const wchar_t* columnId);

    // --- validation ------------------------------------------------------------------------------
    // Checks of cells, formulas and columns against the column's data type and range, answered
    // from evaluated values. A value of another kind than the column's (an area for a length)
    // fails like a value that cannot be evaluated, rather than passing as a wrong number.

    // Whether value suits the column: any text for a string column, a logical value for a
    // Boolean one; for Real and Integer a number, or an expression the host evaluates in the
    // column's unit (value then becomes its result printed "%.8g"); an Integer one within 1e-5
    // of a whole number. A custom column's range, evaluated for the row, bounds the number (an
    // empty or unreadable bound is no bound) and, with a step and a minimum, puts it on a step
    // from the minimum. false for a column that does not exist or a data type outside the four.
    bool IsCellValueValid(const wchar_t* rowId, const wchar_t* columnId, CString& value) const;
    // The checks of a formula for the column, changing nothing. A custom column's formula must
    // be a range (EvalRangeError) of a numeric column (EvalTypeMismatch) whose every part passes
    // the column's check (EvalRangeError at the first that does not); other formulas get the
    // column's ValidateNormalFormula. A numeric formula that gives a value of another kind than
    // the column's (every read of it would give EvalTypeMismatch) is EvalTypeMismatch, or for a
    // range part EvalRangeError. EvalUnknownColumn when the column does not exist.
    CTableEvaluator::EvaluateResult IsFormulaValid(const wchar_t* columnId, const wchar_t* formula);
    // The index of the first row, in table order, whose value read in the actual language is not
    // IsCellValueValid; -1 when every row passes (and without rows), 0 when the column does not
    // exist. formula is not used.
    int CheckRangeColumnData(const wchar_t* columnId, const wchar_t* formula);
    // The column's HasUniqueValues; false, out EvalUnknownColumn, when the column does not exist.
    bool HasColumnUniqueValues(const wchar_t* columnId, CTableEvaluator::EvaluateResult& out);
    // Whether the row has a cell of its own that overrides the column's formula; false when the
    // column has no formula or the row or the column does not exist.
    bool isCellOverride(const CString& rowId, const CString& columnId);
    // The column's IsExpressionColumn; false when the column does not exist.
    bool hasColumnExpression(CString& columnId);
    // Whether any column of the table is custom.
    bool HasCustomColumns();
    // Whether the file-name column's formula refers, directly or through other formulas, to
    // every custom column, so that members differing only in custom values get different file
    // names. titles := the titles of the custom columns it misses, in table order. false with
    // every custom column's title when the file-name column has no formula or a row overrides
    // it; false with no title without a file-name column or when the formula cannot be read.
    bool FileNameOfCustomPartIsUnique(std::vector<CString>& titles);
    // Drops the column's cached values and those of its dependents, then deletes, in every
    // language, each row's own cell for the column whose value is of the wrong kind (read as
    // EvalTypeMismatch). A cell that only takes on a mismatch (the row's value comes from the
    // column's formula or a host range value, or from a referenced column that cannot be read)
    // stays: the fault is not in the cell. Nothing for null or a column of another table.
    void ValidateAndRepairColumnData(CEncapFamilyColumn* column);

    // --- editing ------------------------------------------------------------------------------------
    // Each edit writes the family document and the table's lists and maps together; there is no
    // undo. The containers ("Rows", "Columns") must hold nothing but the table's own rows or
    // columns, in table order: when one holds anything else (a comment, text, another element,
    // or a row or column that was skipped at load because its id is missing or repeated),
    // positions in the document and in the lists would differ, so every edit that places an
    // element refuses, changing nothing.

    // Inserts a new row before the row at index (a negative index counts as 0), or appends it
    // for an index at or past the end; an empty rowId is replaced by a new GUID text. The row
    // gets a "Row" element with "RowId" and a "RID" cell holding the id (written under the
    // table's own spelling of the RID column when it has one), the state kRowNew and a renewed
    // member revision (a cell write, which gives up the cache file when the table has a
    // "MEMBER_REVISION" column). Values a former row of that id left in the value cache are
    // dropped. Null, nothing changed, when a row with that id exists (without regard to case),
    // no GUID could be made, the "Rows" container holds anything else or cannot be made.
    CEncapFamilyRow* InsertNewRow(int index, const CString& rowId);
    // Deletes the row at index: its element, its localized cell texts in every language and its
    // cached values (the cache file is still written: no other cell's value changes). Member
    // revisions are not touched. false for an index outside the list.
    bool DeleteRow(int index);
    // Appends a new row (new GUID, as InsertNewRow) holding a copy of every cell the source row
    // has a cell of its own for, except "RID" and "STATUS": the value copied is the source's
    // value as read in the actual language (evaluated), or its raw text when it cannot be read.
    // Cells the source takes from a column formula stay formula cells in the copy, which keeps
    // the state kRowNew; the source's "MEMBER_REVISION" cell is copied like any other, over the
    // copy's new revision. Null when no row has the id or the row cannot be inserted.
    CEncapFamilyRow* CopyRow(const CString& sourceRowId);
    // Overwrites every cell of the target row but "RID" and "STATUS" with the source row's value
    // as read (evaluated, actual language; the raw text when it cannot be read), whether or not
    // the source has a cell of its own: a formula cell of the source becomes a cell of the
    // target's own; "MEMBER_REVISION" is copied like any other. A value the source has none for
    // removes the target's cell. Pasting a row onto itself changes nothing. false when either
    // index is outside the list.
    bool PasteRow(int targetIndex, int sourceIndex);
    // Moves the row (exact, case-sensitive id) to newIndex, its final position; an index past
    // the end moves it to the end and newIndex receives count - 1. The cell values, caches and
    // revisions are not touched. true when the row is at newIndex afterwards; false, nothing
    // changed and newIndex as given, for an unknown id, a negative index, a "Rows" container
    // that holds anything else, or a document that refused the move.
    bool ChangeRowIndex(const CString& rowId, int& newIndex);
    // Inserts a new column before the column at index (negative: 0; at or past the end:
    // appended) with "ColumnId" and "Title" the id, "KeyWeight" 0 and "Hidden" false. The name
    // rule (IsValidNewColumnName) is the caller's to apply. The column gets no mapping data, no
    // column type and no status mark; columns whose formulas already name the id depend on it
    // from now on, and values a former column of that id left in the value cache are dropped.
    // Null, nothing changed, for an empty id, an id a column already has (without regard to
    // case), or a "Columns" container that holds anything else or cannot be made.
    CEncapFamilyColumn* InsertNewColumn(int index, const CString& columnId);
    // Deletes the column at index: its element, its cells (and their localized texts), its
    // localized title and formula, its mapping records, its cached values and its place in the
    // dependencies; the key weights above its own move down by one. A column whose changes renew
    // revisions renews every member's. false for an index outside the list.
    bool DeleteColumn(int index);
    // Adds a copy of the source column (found without regard to case) under newColumnId, placed
    // as InsertNewColumn places it, the index counting the table's columns: every attribute
    // comes along (title, formula, data type, unit, custom mark), then "ColumnId" becomes the
    // new id, "KeyWeight" 0 and "Hidden" false. Every row's own cell for the source is copied
    // as its raw text (not cached: the copy's values are read afresh), which gives up the cache
    // file as any cell write does. The copy depends on the columns its formula names, like the
    // source, but gets no mapping data, no column type, no status mark, and no localized title
    // or formula. Null, nothing changed, when newColumnId fails the name rule, the source does
    // not exist or the "Columns" container holds anything else.
    CEncapFamilyColumn* DuplicateColumn(int index, const CString& sourceColumnId, const CString& newColumnId);
    // Moves the column (exact, case-sensitive id) to newIndex, as ChangeRowIndex moves a row.
    bool ChangeColumnIndex(const CString& columnId, int& newIndex);
    // true when name is not empty, starts with a letter, goes on with letters, digits, "_" and
    // "-" only, and no column has it as id (without regard to case). Letters are those of the
    // platform's wide-character classification, also outside ASCII.
    bool IsValidNewColumnName(const CString& name) const;

    // --- member revisions, status and special columns ---------------------------------------------
    // Writes one revision GUID (the one given, or one new one) into every row's "MEMBER_REVISION"
    // cell. Nothing without that column. In a copied family (the family's "FromSource" is set)
    // the "SOURCE_MEMBER_REVISION" column is made first, holding the revisions as they were;
    // nothing when it cannot be made. A revision write made by a renewal renews nothing again,
    // also when "MEMBER_REVISION" itself is a column whose changes reach the model.
    void BumpAllMemberRevisions(const wchar_t* guid);
    // The hidden "SOURCE_MEMBER_REVISION" column at the end of the table: a string column with
    // the formula of "MEMBER_REVISION", each row holding its present revision. Null without a
    // "MEMBER_REVISION" column, when the column cannot be inserted, or when a revision cannot be
    // read (the column then stays, with the rows filled so far).
    CEncapFamilyColumn* CreateSourceMemberRevisionColumn();
    // Writes text into the status cell of the row at index (document only, no revision; the row
    // becomes modified; the status value read before is dropped) and marks the row suppressed
    // when text is "Suppressed" without regard to case.
    // Nothing for an index outside the rows or a table without a status column.
    void SetStatusColValue(int rowIndex, const wchar_t* text);
    // false when the row does not exist.
    bool IsRowSuppressed(const wchar_t* rowId) const;
    void SetRowStateOfAllRows(CEncapFamilyRow::RowState state);
    // The first column in table order of that type; null when none has it.
    CEncapFamilyColumn* GetFamilyColumnByType(CEncapFamilyColumn::ColumnType type) const;
    // The columns whose key weight is above 0, in table order.
    std::vector<CEncapFamilyColumn*> GetKeyColumns() const;
    // The host evaluator's name for a material key, and key for a name; empty without a host
    // evaluator.
    CString GetMaterialName(const wchar_t* materialRefKey) const;
    CString GetMaterialRefKey(const wchar_t* materialName) const;
    // out := the row's raw cell of the material column, or, when the row has none, the material
    // column's formula unevaluated. false, out unchanged, when there is no material column.
    bool GetMemberMaterialRefId(const wchar_t* rowId, CString& out) const;

private:
    friend class CEncapFamily;
    friend class CEncapFamilyColumn;
    friend class CEncapFamilyRow;
    friend class CTableEvaluator;
    friend struct CEncapFamilyTableTestAccess;

    void InitializeData();
    void ClearData();

    // Raw cells: 1 when the row does not exist (out unchanged), else the row's result (1 and
    // out empty when it has no cell for the column).
    long GetRawValue(const wchar_t* rowId, const wchar_t* columnId, CString& out) const;
    // The same for a row found already (null: none), its cells indexed first when the document
    // changed since they were: for reads of every cell of a row.
    long ReadRawValue(CEncapFamilyRow* row, const wchar_t* columnId, CString& out);
    // Each writes the "Cell" through the row and the localized cell text through the family
    // (an empty language means the actual language); nothing for a row that does not exist.
    void SetRawValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* value);
    void SetRawValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* language, const wchar_t* value);
    void SetRawValue(int rowIndex, const wchar_t* columnId, const wchar_t* value);
    void SetRawValue(CEncapFamilyRow* row, const wchar_t* columnId, const wchar_t* language, const wchar_t* value);

    long GetLocalizedCellValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* language,
                               CString& out) const;
    void SetLocalizedCellValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* language,
                               const wchar_t* value);
    void SetLocalizedCellValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* value);
    void DeleteLocalizedCellsValues(const wchar_t* rowId, const wchar_t* columnId, bool allLanguages);

    // Enters the references of every column's formula in the dependency sets: the first failure
    // (EvalSyntaxError, EvalUnknownColumn), after the other columns have been entered.
    CTableEvaluator::EvaluateResult BuildColumnsDependency();
    // Makes column a dependant of exactly the columns formula refers to that exist: EvalUnknownColumn
    // when it also names a column the table lacks; EvalSyntaxError, every set unchanged, when the
    // formula cannot be read; EvalNoValue for null.
    CTableEvaluator::EvaluateResult UpdateColumnsDependency(CEncapFamilyColumn* column, const wchar_t* formula);
    // Removes column from the dependency set of every column of the table.
    void RemoveColumnDependencies(CEncapFamilyColumn* column);
    void BumpMemberRevision(const wchar_t* rowId);
    // The "MEMBER_REVISION" column when a renewal may write it: there is one, no renewal is
    // writing already, and a copied family has its source revisions. Null otherwise.
    CEncapFamilyColumn* RevisionColumnForRenewal();

    // The table node's first child of that name, made when there is none; empty when it cannot
    // be made.
    XMLNode GetOrAddContainer(const wchar_t* name);
    // Whether "Rows" (or "Columns") holds the table's rows (columns) and nothing else: as many
    // children as the list has ids, the first and the last of them the list's first and last.
    bool HoldsOnlyTableRows(const XMLNode& rows);
    bool HoldsOnlyTableColumns(const XMLNode& columns) const;
    // After an edit that kept "Rows" holding only the table's rows: the next edit need not
    // count them again while the document stays as it is now.
    void NoteRowsStillPlain(const XMLNode& rows);
    // Writes the source row's value for the column (as read, else its raw text) into the row to.
    void CopyValue(CEncapFamilyRow& source, const CString& from, const CString& to, const CString& columnId,
                   const CString& language, bool refresh);
    // Makes every column whose formula names column one of its dependants.
    void AddDependantsNaming(CEncapFamilyColumn* column);

    XMLNode m_tableNode;
    std::map<CString, CString> m_rangeColumnValues;
    CEncapFamily* m_family = nullptr;
    CTableEvaluator* m_evaluator = nullptr;
    CValueCacheManager* m_cacheManager = nullptr;
    CStringMapTo<CEncapFamilyColumn*> m_columns;
    CStringMapTo<CEncapFamilyRow*> m_rows;
    std::vector<CString> m_columnIds;
    // The row ids in table order.
    std::vector<CString> m_rowIds;
    // The document's change count when "Rows" was last known to hold only the table's rows, so
    // that inserting row after row does not count every row each time.
    uint64_t m_plainRowsStamp = 0;
    CString m_statusColumnId;
    // Set while a renewal writes revisions, so that those writes renew nothing.
    bool m_renewingRevisions = false;
};

}  // namespace partfam
