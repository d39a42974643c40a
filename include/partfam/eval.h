// Evaluation: the host's evaluator interface, the table evaluator and the value caches.
//
// Every cell value that has been read is kept per (row, column, language) in the table's
// CValueCacheManager, one CValueCacheLoc per row, so that a table is evaluated at most once
// per cell and language while nothing changes.
#pragma once

#include <partfam/export.h>
#include <partfam/platform.h>
#include <partfam/util.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace partfam {

class CEncapFamily;
class CEncapFamilyTable;
class CEncapFamilyColumn;
class CValueCacheManager;
class CValueCacheLoc;
// The archive of the table cache file; defined with the file format.
class CArchive;

// Unit-aware arithmetic and material look-ups, implemented by the host. The family that is
// given an instance owns it and deletes it.
class PARTFAM_API IEvaluatorProvider {
public:
    virtual ~IEvaluatorProvider();
    virtual int32_t EvaluateExpression(const wchar_t* expression, const wchar_t* unit, double& value) = 0;
    virtual int32_t ConvertValue(const wchar_t* valueText, const wchar_t* fromUnit, const wchar_t* toUnit,
                                 double& value) = 0;
    virtual int32_t GetBaseUnit(const wchar_t* unit, CString& baseUnit) = 0;
    virtual int32_t GetMaterialName(const wchar_t* materialKey, CString& name) = 0;
    virtual int32_t GetMaterialRefKey(const wchar_t* text, CString& refKey) = 0;

protected:
    CEncapFamily* GetEncapFamily() const;

private:
    friend class CEncapFamily;
    void SetEncapFamily(CEncapFamily* family);
    CEncapFamily* m_family = nullptr;
};

// One piece of a formula text: a column id for a reference written {id}, the literal text
// otherwise.
struct PARTFAM_API FormulaToken {
    bool isColumnReference = false;
    CString text;
};

// Turns the text stored for a cell (a raw value, a localized value or a formula) into the cell's
// value, checks formulas before they are stored and evaluates free expressions. One per table.
//
// A formula is literal text with references {ColumnId}; a reference's value is read through the
// table (its cache, or this evaluator again), so evaluation recurses. Arithmetic with units is
// the host's (IEvaluatorProvider): bare numbers are read in the column's unit, "ul" is
// unitless. Each evaluated cell value is stored in the column's value cache.
//
// Without a provider (a table built without a family, or a family given none) the evaluator
// still resolves references, string, Boolean and plain-number cells; every text that would need
// the host's arithmetic gives EvalExpressionError, IsExpressionValid accepts plain numbers only,
// ToUnitValue reads the leading number, GetValueFromExpression is false, and a material column's
// key stands for its name.
//
// Exceptions thrown by the provider reach the caller, except in IsExpressionValid and ToUnitValue
// (which count them as failure); an evaluation left by an exception leaves no cell marked as
// under evaluation.
class PARTFAM_API CTableEvaluator {
public:
    // The result of every evaluation and check.
    enum EvaluateResult {
        EvalOk = 0,
        EvalCircularReference = 1,
        EvalSyntaxError = 2,
        EvalExpressionError = 3,
        EvalRangeError = 4,
        EvalUnknownColumn = 5,
        EvalTypeMismatch = 6,
        EvalNoValue = 7,
        EvalUnitlessWarning = 8,
    };

    // Cells that may be under evaluation at once: a chain of formulas deeper than this gives
    // EvalExpressionError instead of exhausting the stack.
    static constexpr size_t kMaxEvaluationDepth = 400;

    // Takes the host evaluator from the table's family; none when the table has no family.
    explicit CTableEvaluator(CEncapFamilyTable* table);
    virtual ~CTableEvaluator();
    CTableEvaluator(const CTableEvaluator&) = delete;
    CTableEvaluator& operator=(const CTableEvaluator&) = delete;

    // Evaluates the cell and stores its value in the value cache; EvalOk or EvalUnitlessWarning
    // then. EvalNoValue when the column does not exist, EvalCircularReference when the cell is
    // needed for its own value; on every failure nothing is cached.
    EvaluateResult EvaluateCell(const CString& rowId, const CString& columnId, const CString& language);
    // The same, and the value cached also into *value (when not null), written only on EvalOk
    // and EvalUnitlessWarning.
    EvaluateResult EvaluateCell(const CString& rowId, const CString& columnId, const CString& language,
                                CString* value);

    // Evaluates an expression that no cell holds, with the references read in rowId, into
    // value (written only on EvalOk). A value is expressed in unit; an empty unit is unitless.
    // FormulaRange takes the range's default (else its minimum): EvalRangeError when it is no
    // range. A reference's failure (EvalUnitlessWarning included) is returned as it is.
    EvaluateResult EvaluateText(const wchar_t* expression, DataTypes::ColumnFormulaType formulaType,
                                DataTypes::ColumnDataType dataType, const wchar_t* rowId, const wchar_t* unit,
                                CString& value);

    // Checks a formula before it is stored: FormulaNormal as ValidateExpression, FormulaRange each
    // part of the range and their order (EvalRangeError), any other kind EvalUnknownColumn.
    EvaluateResult CheckSyntax(const wchar_t* formula, DataTypes::ColumnFormulaType formulaType,
                               DataTypes::ColumnDataType dataType, const wchar_t* unit);

    // EvalSyntaxError for unbalanced braces, EvalUnknownColumn for a reference to no column,
    // EvalTypeMismatch when the expression cannot give a value of dataType (references replaced
    // by sample values of their type); hasReferences tells whether it refers to columns.
    EvaluateResult ValidateExpression(const wchar_t* expression, DataTypes::ColumnDataType dataType,
                                      const wchar_t* unit, bool& hasReferences);

    // false when the host cannot evaluate the expression in unit (empty: unitless) or throws.
    bool IsExpressionValid(const wchar_t* expression, const wchar_t* unit);
    // The expression's value counted in units of unit (empty: unitless); 0 when the host fails,
    // throws or gives a value of another kind.
    double ToUnitValue(const wchar_t* expression, const wchar_t* unit);
    // The expression's value in unit (empty: unitless) into value; false, value unchanged, when
    // it cannot be evaluated or converted.
    bool GetValueFromExpression(const wchar_t* expression, const wchar_t* unit, double& value) const;

    // 0 and the pieces of text in order; 1 when braces are unbalanced (a '}' outside a reference
    // or a '{' without its '}'). Texts holding '{' are remembered with their pieces.
    int TokenizeFormula(const CString& text, std::vector<FormulaToken>& tokens);
    // Joins the pieces of a string value written a & "b" & ...: each piece trimmed, its double
    // quotes removed ("" stands for one) and '&' inside quotes kept. A text that is one piece
    // comes back unchanged, quotes included.
    static CString ConcatenateText(const CString& text);
    // The text with each "" turned into " and every other double quote dropped.
    static CString UnquoteText(const CString& text);

    // Inserts the columns the formula refers to (the set is not cleared): EvalSyntaxError,
    // EvalUnknownColumn at the first reference to no column.
    EvaluateResult CollectReferencedColumns(const wchar_t* formula, std::set<CEncapFamilyColumn*>& columns);
    // The same, and, through the formulas of the columns found, every column reached; the codes
    // of those formulas are not reported.
    EvaluateResult CollectAllReferencedColumns(const wchar_t* formula, std::set<CEncapFamilyColumn*>& columns);

private:
    // A remembered formula: its pieces and, for each piece, the column a reference names (null
    // for a literal or an id that names no column) as the table's columns stood at revision.
    struct CachedFormula {
        std::vector<FormulaToken> tokens;
        std::vector<CEncapFamilyColumn*> columns;
        uint64_t columnsRevision = 0;
        bool resolved = false;
    };
    // Text buffers reused by the evaluations at one depth of nesting.
    struct Scratch;
    friend class CEncapFamilyColumn;

    // The row's cache as a caller found it (null: the row had none); a caller that has not
    // looked passes no RowCache at all.
    struct RowCache {
        CValueCacheLoc* cache = nullptr;
    };
    // EvaluateCell of a column of this evaluator's table (EvalNoValue for any other), with the row
    // id and language given as plain texts (a value read that missed the cache): they are copied
    // into buffers of the evaluation's depth.
    EvaluateResult EvaluateColumnCell(CEncapFamilyColumn* column, const wchar_t* rowId, const wchar_t* language,
                                      CString* value, const RowCache* rowCache = nullptr);
    // EvaluateCell for the column that the table holds under its id.
    EvaluateResult EvaluateCellOf(CEncapFamilyColumn* column, const CString& rowId, const CString& language,
                                  CString* value, const RowCache* rowCache = nullptr);

    // The pieces of text, remembered when it holds '{'; null for unbalanced braces. scratch holds
    // the pieces of a text that is not remembered.
    const std::vector<FormulaToken>* Tokens(const CString& text, std::vector<FormulaToken>& scratch);
    // The remembered pieces of a text that holds '{'; null for unbalanced braces.
    CachedFormula* Formula(const CString& text);
    // Formula for a text that a column keeps as its own formula: found again by the text's
    // address, checked against a copy of the text.
    CachedFormula* ColumnFormula(const CString& text);
    // The formula's reference columns, looked up again when the table's columns changed.
    void ResolveColumns(CachedFormula& formula) const;
    Scratch& ScratchAt(size_t depth);
    // A numeric value handed to the host, with the decimal point it reads.
    static CString ForHost(const CString& value);
    // A value text in the family's decimal separator when it localizes it.
    void LocalizeSeparator(CString& text) const;
    // The Real literal rule: a number written with the family's separator when it localizes it.
    bool LocalizedNumber(const CString& literal, CString& out) const;
    CString MaterialName(const CString& key) const;

    CEncapFamilyTable* m_table = nullptr;
    // Hashed: a formula is found again once per cell. Entries stay in place as others are added.
    std::unordered_map<CString, CachedFormula, CStringHash> m_tokenCache;
    struct FormulaMemo {
        const CString* source = nullptr;
        CString text;
        CachedFormula* formula = nullptr;
    };
    std::array<FormulaMemo, 64> m_formulaMemo;
    // The (row id, column id) of each cell under evaluation, the innermost last; the ids belong
    // to the evaluations.
    std::vector<std::pair<const CString*, const CString*>> m_inProgress;
    std::vector<std::unique_ptr<Scratch>> m_scratch;
    IEvaluatorProvider* m_provider = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Value caches

// The bytes of the table cache file, read or written field by field. Numbers are little-endian.
// A string is the Unicode tag (the byte 0xFF, then the 16-bit 0xFFFE), a length in UTF-16 code
// units, then the code units as UTF-16LE. The length takes one byte below 255; else 0xFF and 16
// bits below 0xFFFE; else 0xFF, the 16-bit 0xFFFF and 32 bits.
//
// When reading, a string without the tag is accepted too: its length (the same scheme) counts
// 8-bit characters, which are read as Windows-1252, the code page such files were written in.
//
// A reading archive checks every field against the bytes left: the first field that does not
// fit, or a string with a malformed length, fails the archive, and every read after it fails
// too; a failed read leaves its output unchanged. Nothing is allocated that the bytes cannot
// back.
class PARTFAM_API CArchive {
public:
    // An archive being written, into its own buffer.
    CArchive();
    // An archive being read from size bytes at data, which must outlive it.
    CArchive(const void* data, size_t size);

    bool IsLoading() const { return m_input != nullptr; }
    bool IsStoring() const { return m_input == nullptr; }

    // false, out unchanged, when the archive cannot supply the field.
    bool Read(uint8_t& out);
    bool Read(uint16_t& out);
    bool Read(uint32_t& out);
    bool ReadString(CString& out);

    void Write(uint8_t value);
    void Write(uint16_t value);
    void Write(uint32_t value);
    void WriteString(const CString& text);

    // Whether a read has failed.
    bool Failed() const { return m_failed; }
    // Bytes not yet read.
    size_t Remaining() const { return m_size - m_position; }
    // The bytes written.
    const std::vector<uint8_t>& Bytes() const { return m_output; }

private:
    bool Take(size_t count, const uint8_t*& bytes);
    // count more bytes at the end of the output, to be filled in.
    uint8_t* Grow(size_t count);
    bool ReadLength(uint32_t& length, bool& unicode);

    const uint8_t* m_input = nullptr;
    size_t m_size = 0;
    size_t m_position = 0;
    bool m_failed = false;
    std::vector<uint8_t> m_output;
    std::u16string m_units;
};

// The exact order of the caches' keys: code unit by code unit, a prefix first. Compared inline,
// and against plain texts as well, so that a look-up by a const wchar_t* needs no copy of it
// (a plain text ends at its first null).
struct ExactTextLess {
    using is_transparent = void;
    bool operator()(const CString& a, const CString& b) const
    {
        const std::wstring& x = a.str();
        const std::wstring& y = b.str();
        const size_t common = x.size() < y.size() ? x.size() : y.size();
        for (size_t i = 0; i < common; ++i) {
            if (x[i] != y[i]) return x[i] < y[i];
        }
        return x.size() < y.size();
    }
    bool operator()(const CString& a, const wchar_t* b) const
    {
        const wchar_t* p = a.GetString();
        const size_t length = a.str().size();
        for (size_t i = 0;; ++i) {
            if (i == length) return b[i] != 0;
            if (b[i] == 0) return false;
            if (p[i] != b[i]) return p[i] < b[i];
        }
    }
    bool operator()(const wchar_t* a, const CString& b) const
    {
        const wchar_t* p = b.GetString();
        const size_t length = b.str().size();
        for (size_t i = 0;; ++i) {
            if (a[i] == 0) return i < length;
            if (i == length) return false;
            if (a[i] != p[i]) return a[i] < p[i];
        }
    }
};

// Values by column id, as the caches and the file's value lists hold them: a map kept as one
// sorted array (ExactTextLess order), since a row holds few values and reads them far more
// often than it adds one. Iteration gives (id, value) pairs in id order; the ids cannot be
// changed through it.
class PARTFAM_API CachedValues {
public:
    using value_type = std::pair<CString, CString>;
    using const_iterator = std::vector<value_type>::const_iterator;

    CachedValues() = default;
    CachedValues(std::initializer_list<value_type> values)
    {
        for (const value_type& value : values) insert_or_assign(value.first, value.second);
    }

    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    void clear() { m_items.clear(); }
    void reserve(size_t count) { m_items.reserve(count); }

    // end() when absent. The id may be a plain text (it ends at its first null).
    template <typename Key>
    const_iterator find(const Key& id) const
    {
        auto at = LowerBound(id);
        return at != m_items.end() && !ExactTextLess()(id, at->first) ? at : m_items.end();
    }
    template <typename Key>
    size_t count(const Key& id) const
    {
        return find(id) != end() ? 1 : 0;
    }
    // The value of id, inserted empty when absent.
    CString& operator[](const CString& id)
    {
        // A row's values are mostly added in id order: after the last one, no search.
        if (!m_items.empty() && ExactTextLess()(m_items.back().first, id)) {
            m_items.emplace_back(id, CString());
            return m_items.back().second;
        }
        auto at = LowerBound(id);
        if (at == m_items.end() || ExactTextLess()(id, at->first)) {
            // Room for a row's usual few values at once, rather than growing one by one.
            if (m_items.capacity() == 0) {
                m_items.reserve(8);
                at = m_items.begin();
            }
            at = m_items.emplace(at, id, CString());
        }
        return at->second;
    }
    void insert_or_assign(const CString& id, CString value) { (*this)[id] = std::move(value); }
    // 1 when id was there, 0 when not.
    size_t erase(const CString& id)
    {
        auto at = LowerBound(id);
        if (at == m_items.end() || ExactTextLess()(id, at->first)) return 0;
        m_items.erase(at);
        return 1;
    }

    friend bool operator==(const CachedValues& a, const CachedValues& b) { return a.m_items == b.m_items; }
    friend bool operator!=(const CachedValues& a, const CachedValues& b) { return !(a == b); }

private:
    template <typename Key>
    std::vector<value_type>::const_iterator LowerBound(const Key& id) const
    {
        return std::lower_bound(m_items.begin(), m_items.end(), id,
                                [](const value_type& item, const Key& key) { return ExactTextLess()(item.first, key); });
    }
    template <typename Key>
    std::vector<value_type>::iterator LowerBound(const Key& id)
    {
        return m_items.begin() + (static_cast<const CachedValues*>(this)->LowerBound(id) - m_items.cbegin());
    }

    std::vector<value_type> m_items;
};

// The cached values of one row, by (column id, language). Keys compare exactly.
class PARTFAM_API CValueCache {
public:
    virtual ~CValueCache();
    // Stores or replaces the value.
    virtual void Set(const CString& columnId, const CString& language, const CString& value) = 0;
    // The same, taking the text over (by default it is copied).
    virtual void Set(const CString& columnId, const CString& language, CString&& value);
    // 0 and out := the value when present; 1, out unchanged, when absent.
    virtual long Get(const CString& columnId, const CString& language, CString& out) const = 0;
    // Removes the column's value in every language; nothing when there is none.
    virtual void RemoveKey(const CString& columnId) = 0;
    // Removes one value; nothing when there is none.
    virtual void Remove(const CString& columnId, const CString& language) = 0;
    virtual void Clear() = 0;
    // 1 on success; on failure -1 when the cache is still empty, 0 when it holds values.
    virtual int Load(CArchive& archive) = 0;
    // 1.
    virtual int Save(CArchive& archive) = 0;
};

// The row cache the manager uses: language -> column id -> value.
class PARTFAM_API CValueCacheLoc : public CValueCache {
public:
    // manager may be null: the cache then marks nothing modified.
    explicit CValueCacheLoc(CValueCacheManager* manager);
    ~CValueCacheLoc() override;
    CValueCacheLoc(const CValueCacheLoc&) = delete;
    CValueCacheLoc& operator=(const CValueCacheLoc&) = delete;

    void Set(const CString& columnId, const CString& language, const CString& value) override;
    void Set(const CString& columnId, const CString& language, CString&& value) override;
    long Get(const CString& columnId, const CString& language, CString& out) const override;
    void RemoveKey(const CString& columnId) override;
    void Remove(const CString& columnId, const CString& language) override;
    void Clear() override;
    int Load(CArchive& archive) override;
    int Save(CArchive& archive) override;

    // The values by language, then column id.
    const std::map<CString, CachedValues, ExactTextLess>& GetValues() const { return m_values; }
    // Get for a language held as a plain text, without the copy: the value where the cache holds
    // it, to be read before the cache changes; null when absent. position is a guess at the
    // value's place among the language's values, tried first and set to where the value was found
    // (only a guess: the id there is checked).
    const CString* FindText(const CString& columnId, const wchar_t* language, size_t& position) const;

private:
    void MarkModified();
    void ForgetLanguage();
    // The language's values, made when absent; remembered like FindText's.
    CachedValues& ValuesOf(const CString& language);

    CValueCacheManager* m_manager = nullptr;
    std::map<CString, CachedValues, ExactTextLess> m_values;
    // Memo of the language FindText found last, so that reading a row's cells in one language looks
    // the language up once; dropped by every removal, as that may take the entry away.
    mutable const CString* m_lastLanguage = nullptr;
    mutable CachedValues* m_lastLanguageValues = nullptr;
};

// A row cache over one language: the language arguments are ignored, and Load and Save read
// and write a single value list (a 32-bit count, then per value a 16-bit column index and the
// text), the column indexes being the manager's. The manager never creates one.
class PARTFAM_API CValueCacheSimple : public CValueCache {
public:
    // manager may be null: the cache then marks nothing modified, drops every value it loads
    // and saves every column index as 0xFFFF.
    explicit CValueCacheSimple(CValueCacheManager* manager);
    ~CValueCacheSimple() override;
    using CValueCache::Set;

    void Set(const CString& columnId, const CString& language, const CString& value) override;
    long Get(const CString& columnId, const CString& language, CString& out) const override;
    void RemoveKey(const CString& columnId) override;
    void Remove(const CString& columnId, const CString& language) override;
    void Clear() override;
    int Load(CArchive& archive) override;
    int Save(CArchive& archive) override;

    // The values by column id.
    const CachedValues& GetValues() const { return m_values; }

private:
    void MarkModified();

    CValueCacheManager* m_manager = nullptr;
    CachedValues m_values;
};

// The value caches of one table, one per row, and their file. Row ids compare exactly.
//
// The file, TableCache_<locale id>.dat in the cache folder, holds in this order: the 32-bit
// version 1; a 16-bit column count and the column ids (their positions are the column indexes);
// a 16-bit language count and the languages (positions: language indexes); a 32-bit row count
// and per row its id and its block: a 32-bit language count, then per language a 16-bit
// language index and the value list of CValueCacheSimple. 0xFFFF names no column or language.
// Strings are as CArchive writes them.
//
// The file is outside input: a load stops at the first field it cannot read or that makes no
// sense, and keeps what it read so far. A row count that is below 1 as a signed number loads no
// row; the other counts are unsigned and are read until the bytes end. A language index that
// is negative as a signed 16-bit number, or any index past its list, names nothing: its values
// are read and dropped. A row listed twice keeps its later block; a language listed twice keeps
// its first position, and the languages are numbered again from 0 when the file is saved.
//
// Saving replaces the file as a whole (a temporary file in the same folder, flushed, then
// renamed over the old one), so a crash or a full disk during a save leaves the previous file
// as it was, never a partly written one.
class PARTFAM_API CValueCacheManager {
public:
    // An empty folder names no cache file. Otherwise the file is folder + '/' (none when the
    // folder already ends in '/' or '\\') + "TableCache_<UserNumericLocaleId()>.dat", and it is
    // loaded.
    explicit CValueCacheManager(const wchar_t* cacheFolder);
    virtual ~CValueCacheManager();
    CValueCacheManager(const CValueCacheManager&) = delete;
    CValueCacheManager& operator=(const CValueCacheManager&) = delete;

    // The row's cache; null when it has none and create is false. The empty row id never gets
    // a cache.
    CValueCache* GetCache(const CString& rowId, bool create);
    // Room for the caches of this many rows, so that filling them moves none; never less room.
    void Reserve(size_t rows) { m_caches.Reserve(rows); }
    // 0 and out := the value when cached; 1, out unchanged, when not.
    long GetValue(const CString& rowId, const CString& columnId, const CString& language, CString& out);
    // The same for ids not held as CString (null: the empty text). A look-up in the row the memo
    // names allocates nothing: reading a row's cells from the cache stays cheap. position, when
    // given, is where the caller found this column's value last (every row holds its values in
    // the same order, so the next row has it at the same place): only a guess, checked against
    // the id, and set to where the value was found.
    long FindValue(const wchar_t* rowId, const CString& columnId, const wchar_t* language, CString& out,
                   size_t* position = nullptr);
    // FindValue without the copy: the value where the cache holds it, to be read before the
    // cache changes (any write or removal may move it); null when it is not cached.
    const CString* FindValueText(const wchar_t* rowId, const CString& columnId, const wchar_t* language,
                                 size_t* position = nullptr);
    // The row's cache, as FindValueText finds it; null when the row has none (a null or empty id
    // never has one). It stays the row's until a row is removed or the caches are cleared or
    // loaded.
    CValueCacheLoc* FindRowCache(const wchar_t* rowId);
    // Nothing for the empty row id.
    void SetValue(const CString& rowId, const CString& columnId, const CString& language, const CString& value);
    // The same, taking the text over.
    void SetValue(const CString& rowId, const CString& columnId, const CString& language, CString&& value);
    // Each removal does nothing when there is nothing to remove.
    void RemoveValue(const CString& rowId, const CString& columnId, const CString& language);
    void RemoveCellValues(const CString& rowId, const CString& columnId);
    void RemoveColumn(const CString& columnId);
    void RemoveRow(const CString& rowId);
    // From now on the cache file is neither named nor written.
    void DisableFile();
    // Empties every cache; the file path and the modified mark stay.
    void Clear();

    // Empties the caches and reads the file: false when no file is named, it cannot be read
    // or it ends early or is malformed (what was read stays); true for a file of another
    // version, which loads nothing. Afterwards nothing counts as modified.
    bool Load();
    // The same from bytes already read.
    bool Load(CArchive& archive);
    // Writes the file unless none is named, nothing is cached or nothing changed since loading.
    // The column ids are the table's, in table order (at most 65535 are written; values of the
    // others are saved with the column index 0xFFFF). A failure to write is not reported.
    void Save(const std::vector<CString>& columnIds);
    // Writes the file's bytes into archive, whatever the path and the modified mark.
    void Save(const std::vector<CString>& columnIds, CArchive& archive);

    // The cache file's path; empty when the table has none.
    const CString& GetFilePath() const { return m_filePath; }
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }
    // Number of rows that have a cache.
    int GetCacheCount() const { return static_cast<int>(m_caches.Size()); }

private:
    friend class CValueCacheLoc;
    friend class CValueCacheSimple;

    // What the indexes read from the file name; null for an index that names none.
    const CString* LoadedColumn(uint16_t index) const;
    const CString* LoadedLanguage(uint16_t index) const;
    // The index written for a language; 0xFFFF when it has none.
    uint16_t SavedLanguageIndex(const CString& language) const;
    // Gives a language the next index unless it has one: every language a row cache holds.
    void IndexLanguage(const CString& language);
    // A value list of the file; values go into values unless it is null, those of columns
    // that manager (null: none) does not name are dropped. false on a read error, with the
    // values read until then kept.
    static bool ReadValueList(CArchive& archive, const CValueCacheManager* manager, CachedValues* values);
    static void WriteValueList(CArchive& archive, const CValueCacheManager* manager, const CachedValues& values);

    // The caches by row id, hashed: a table's rows come to the cache in no particular order,
    // and the file is written sorted. Open addressing over a power-of-two array of slots that
    // keep their id's hash, so that a row is found, or found absent, in one slot or a few next
    // to it; at most three slots in four are taken.
    class RowCaches {
    public:
        struct Slot {
            size_t hash = 0;
            CString id;
            CValueCache* cache = nullptr;  // null: the slot is free
        };
        static size_t Hash(const wchar_t* id, size_t length);
        // The cache of id, where the map holds it (to be replaced in place); null when absent.
        CValueCache** Find(const wchar_t* id, size_t length, size_t hash);
        // Adds a cache (not null) for an id that has none.
        void Insert(const CString& id, size_t hash, CValueCache* cache);
        // Takes the id's entry out and gives its cache back; null when it has none.
        CValueCache* Erase(const wchar_t* id, size_t length, size_t hash);
        void Reserve(size_t count);
        // Forgets every entry; the caches are the caller's to delete.
        void Clear();
        size_t Size() const { return m_count; }
        bool Empty() const { return m_count == 0; }
        // The taken slots, in no particular order.
        template <typename Visit>
        void ForEach(Visit visit) const
        {
            for (const Slot& slot : m_slots) {
                if (slot.cache != nullptr) visit(slot);
            }
        }

    private:
        static constexpr size_t kAbsent = ~size_t(0);
        size_t Place(size_t hash) const { return hash & (m_slots.size() - 1); }
        // Where id's slot is; kAbsent when it has none.
        size_t Index(const wchar_t* id, size_t length, size_t hash) const;
        void Grow(size_t slots);

        std::vector<Slot> m_slots;
        size_t m_count = 0;
    };

    RowCaches m_caches;
    std::map<CString, uint16_t, ExactTextLess> m_languageIndex;
    std::map<CString, uint16_t, ExactTextLess> m_columnIndex;
    std::vector<CString> m_columnList;
    std::vector<CString> m_languageList;
    CString m_filePath;
    bool m_modified = false;
    // Memo of the last row found: repeated look-ups of one row cost one comparison.
    CString m_lastRowId;
    CValueCache* m_lastCache = nullptr;
};

}  // namespace partfam
