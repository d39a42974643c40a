// The family: the root object of one family definition. It parses the family text and the
// strings texts (one per language), builds the mapping, indexes the category parameters and
// builds the table, in that order, and owns all of it together with the host's evaluator.
//
// Every edit made through the model is written into the family's documents at once; the host
// reads them back with GetFamilyXML and GetStringsFamilyXML.
#pragma once

#include <partfam/eval.h>
#include <partfam/export.h>
#include <partfam/platform.h>
#include <partfam/xml.h>

#include <map>
#include <memory>
#include <vector>

namespace partfam {

class CEncapFamilyTable;
class CEncapFamilyColumn;
class CEncapFamilyRow;
class CEncapFamilyMapping;
class CEncapConstFamilyColumn;

class PARTFAM_API CEncapFamily {
public:
    // An empty family: no documents, no mapping, no table. The family owns the provider from
    // now on; a null provider is allowed and simply gets no back pointer.
    CEncapFamily(IEvaluatorProvider* provider, bool localizeDecimalSeparator);
    // Opens a family from its texts (not file names). A family text that is not well-formed
    // leaves the family empty; strings texts that are not well-formed are skipped. cacheFolder
    // names the folder of the table's value-cache file (null or empty: none).
    CEncapFamily(const wchar_t* familyXml, const std::vector<CString>& stringsXmls, const wchar_t* cacheFolder,
                 IEvaluatorProvider* provider, bool localizeDecimalSeparator);
    // Clears everything it built, then deletes the provider.
    virtual ~CEncapFamily();
    // A family owns its table, mapping and provider: it is not copied.
    CEncapFamily(const CEncapFamily&) = delete;
    CEncapFamily& operator=(const CEncapFamily&) = delete;

    // Null while the family is empty.
    CEncapFamilyTable* GetEncapFamilyTable() const { return m_table; }
    // Null while the family is empty.
    CEncapFamilyMapping* GetEncapFamilyMapping() const { return m_mapping; }
    // The provider given at construction (may be null).
    IEvaluatorProvider* GetEvaluatorProvider() const { return m_provider; }
    // The family document; an empty document while the family is empty.
    XMLParser& GetFamilyXML() { return m_familyXml; }
    // 0 when no strings text was accepted.
    int GetFamStringsCount() const { return static_cast<int>(m_languages.size()); }
    // false when index is negative or not below GetFamStringsCount() (out unchanged);
    // otherwise out shares the strings document of the language at that index.
    bool GetStringsFamilyXML(int index, XMLParser& out) const;
    // The languages of the accepted strings documents, as written, in the order given.
    const std::vector<CString>& GetLanguages() const { return m_languages; }
    // out := the actual language (the first accepted strings document's "xml:lang", as
    // written); the empty text when there is none.
    void GetActualLanguage(CString& out) const;

    bool LocalizeDecimalSeparator() const { return m_localizeDecimalSeparator; }
    // 0 when the family does not localize the decimal separator.
    wchar_t GetDecimalSeparator() const { return m_decimalSeparator; }

    // Replaces the table's range column values; nothing when the family has no table.
    void SetRangeColumnValues(std::map<CString, CString>& values);

    // false when the family has no category parameter of that internal name (without regard to
    // case) or its "ValueLocalized" is not true.
    bool IsCatParamLocalized(const wchar_t* categoryParameter) const;
    // false when the family has no mapping or the column's cells are not kept per language.
    bool IsFamilyColumnLocalized(const wchar_t* columnId) const;
    // false, out unchanged, when the family has no mapping or the column supplies no category
    // parameter.
    bool GetColumnCategory(const wchar_t* columnId, CString& out) const;
    // Stores the constant value of a category parameter; nothing where there is no place for it.
    void SetCatParamConstValue(const wchar_t* categoryParameter, const wchar_t* value);

    // Localized column properties ("Title", "ColumnwideValue"): 0 and out := the text when the
    // strings document of the language holds it; 1, out unchanged, otherwise.
    long GetLocalizedColumnPropertyValue(const wchar_t* property, const wchar_t* columnId, const wchar_t* language,
                                         CString& out) const;
    long GetLocalizedColumnPropertyValue(const wchar_t* property, const wchar_t* columnId, CString& out) const;
    // Nothing for a language without a strings document. The form without a language writes
    // every language of the family.
    void SetLocalizedColumnPropertyValue(const wchar_t* property, const wchar_t* columnId, const wchar_t* language,
                                         const wchar_t* value);
    void SetLocalizedColumnPropertyValue(const wchar_t* property, const wchar_t* columnId, const wchar_t* value);

private:
    friend class CEncapFamilyTable;
    // Lets the tests reach the private reads; the library defines nothing by that name.
    friend struct CEncapFamilyTestAccess;

    void InitializeData(const wchar_t* familyXml, const std::vector<CString>& stringsXmls, const wchar_t* cacheFolder);
    void ClearData();
    // Has the mapping set the column's mapping flags and target; nothing without a mapping.
    void InitializeColumnData(CEncapFamilyColumn* column);

    // Localized cell texts: 0 and out := the text when found; 1, out unchanged, otherwise.
    long GetLocalizedCellValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* language,
                               CString& out) const;
    long GetLocalizedCellValue(const wchar_t* rowId, const wchar_t* columnId, CString& out) const;
    void SetLocalizedCellValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* language,
                               const wchar_t* value);
    void SetLocalizedCellValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* value);
    void DeleteLocalizedCellsValues(const wchar_t* rowId, const wchar_t* columnId, bool allLanguages);

    // The "ColumnStrings" and "CellString" elements of one strings document by exact id, so that
    // reading every localized cell is linear. Valid while the document's change count and
    // document are those it was built at; the cell strings of a column are indexed on the first
    // look-up in that column.
    struct StringsIndex;
    // Null when there is no strings document for the language.
    StringsIndex* GetStringsIndex(const wchar_t* language) const;

    XMLParser m_familyXml;
    CStringMapTo<XMLParser> m_stringsXml;
    CStringMapTo<XMLNode> m_catParamNodes;
    CStringMapTo<CEncapFamilyColumn*> m_catParamColumns;
    CEncapFamilyTable* m_table = nullptr;
    std::vector<CString> m_languages;
    bool m_localizeDecimalSeparator = false;
    wchar_t m_decimalSeparator = 0;
    CEncapFamilyMapping* m_mapping = nullptr;
    IEvaluatorProvider* m_provider = nullptr;
    mutable CStringMapTo<std::shared_ptr<StringsIndex>> m_stringsIndexes;
};

}  // namespace partfam
