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

// The family properties a selector names (CEncapFamily::GetFamilyProperty and
// SetFamilyProperty). 12 to 16 belong to the family entries of a library's table of contents;
// the family's selectors refuse them.
enum FamilyPropType : int32_t {
    FamilyPropDisplayName = 0,
    FamilyPropDescription = 1,
    FamilyPropStandard = 2,
    FamilyPropStandardsOrg = 3,
    FamilyPropManufacturer = 4,
    FamilyPropStandardRevision = 5,
    FamilyPropFamilyRevision = 6,
    FamilyPropFolderName = 7,
    FamilyPropRevisionId = 8,
    FamilyPropInternalName = 9,
    FamilyPropLibrary = 10,
    FamilyPropThumbnailPath = 11,
    FamilyPropSourceMoniker = 12,
    FamilyPropSrcActive = 15,
    FamilyPropLastModifiedTime = 16,
};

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
    // The same from the family document already parsed, which the family shares rather than
    // copies, so that the text of a large family need not be held while the family is built.
    // A document whose last parse failed, or that has no root element, leaves the family empty.
    CEncapFamily(const XMLParser& familyXml, const std::vector<CString>& stringsXmls, const wchar_t* cacheFolder,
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

    // --- family properties ---------------------------------------------------------------------------
    // A property lives in up to three places: an attribute of the family root, the constant of a
    // category parameter of fixed internal name (GetCatParamConstValue), and, for the display
    // name and the description, a root child of each strings document. Each getter reads its
    // own places in a fixed order; absent places read as the empty text. A null value is the
    // empty text. A family without a document keeps nothing.

    // The actual language's strings element "DisplayName", else the constant, else the root
    // attribute: the first that is not empty.
    void GetDisplayName(CString& out) const;
    // By presence, not by emptiness: the actual language's strings element "Description" when
    // there is one, else the constant when it is found, else the root attribute.
    void GetDescription(CString& out) const;
    // The constant only; empty when it is not found. Their root attributes are written by the
    // setters but never read back.
    void GetStandard(CString& out) const;
    void GetStandardOrg(CString& out) const;
    void GetManufacturer(CString& out) const;
    void GetStandardRevision(CString& out) const;
    void GetFamilyRevision(CString& out) const;
    void GetFolderName(CString& out) const;
    // Root attributes: "RevisionId", "InternalName", "Library", "FromSource", "HealthStatus",
    // "EditStatus", "SourceMoniker", "ParentLibraryName", "ParentFamilyName".
    void GetRevisionID(CString& out) const;
    void GetInternalName(CString& out) const;
    void GetLibInterName(CString& out) const;
    void GetCopyFrom(CString& out) const;
    void GetHealthStatus(CString& out) const;
    void GetEditStatus(CString& out) const;
    void GetSourceMoniker(CString& out) const;
    void GetParenLibName(CString& out) const;
    void GetParentFamilyName(CString& out) const;
    // The "FullFileName" of the first "Thumbnail/File" below the root.
    void GetThumbnailPath(CString& out) const;
    // The first top-level "Categories/Category" whose "Hidden" is exactly false, followed down
    // its first "Category" children to the deepest: that category's "InternalName". Empty when
    // there is no visible category.
    void GetCategoryID(CString& out) const;
    // The "FileName" of the family's first template; empty without a mapping or template.
    void GetTemplateFileName(CString& out) const;

    // The root attribute, the constant and the element in every strings document (made when
    // absent, so that each document holds one).
    void SetDisplayName(const wchar_t* value);
    void SetDescription(const wchar_t* value);
    // The root attribute and the constant. A constant is kept only where the family has a place
    // for constants or the category parameter is localized: elsewhere the getter reads nothing
    // back.
    void SetStandard(const wchar_t* value);
    void SetStandardOrg(const wchar_t* value);
    void SetManufacturer(const wchar_t* value);
    void SetFolderName(const wchar_t* value);
    // The constant only.
    void SetStandardRevision(const wchar_t* value);
    void SetFamilyRevision(const wchar_t* value);
    // The root attribute (which the getter reads) and the constant, then removes the hidden
    // categories with what they supplied (RemoveUnnecessaryHiddenDomains).
    void SetInternalName(const wchar_t* value);
    // The root attribute only.
    void SetRevisionID(const wchar_t* value);
    void SetCopyFrom(const wchar_t* value);
    void SetHealthStatus(const wchar_t* value);
    void SetLibInterName(const CString& value);
    // Into the first "Thumbnail/File" (both made when absent), then marks the edit status
    // with bit 0x1.
    void SetThumbnailPath(const wchar_t* value);
    // ORs bits into the 32-bit status word "EditStatus" and writes it back as upper-case
    // hexadecimal without prefix or leading zeros. The word is read as hexadecimal after
    // leading white space and an optional 0x, up to the first other character; empty or
    // unreadable text is 0, a number beyond 32 bits is FFFFFFFF. Bits above 32 are ignored.
    void UpdateEditStatus(unsigned long bits);

    // For FamilyPropDisplayName to FamilyPropThumbnailPath: out := the getter's text, true.
    // false, out unchanged, for every other value.
    bool GetFamilyProperty(FamilyPropType type, CString& out) const;
    // Calls the setter for FamilyPropDisplayName to FamilyPropFolderName, FamilyPropRevisionId
    // and FamilyPropThumbnailPath; all but FamilyPropFamilyRevision, FamilyPropRevisionId and
    // FamilyPropThumbnailPath then renew every member's revision. true when the property now
    // reads back as value; false when the family had no place that keeps it (what could be
    // written is written, and no revision is renewed), and, changing nothing, for the internal
    // name, the library and every other value.
    bool SetFamilyProperty(FamilyPropType type, const wchar_t* value);

    // --- link, source and health ------------------------------------------------------------------
    // A family derived from another family, its source, can stay linked to it. The link is kept in
    // three root attributes, "FromSource" (the source's "Library"), "SourceMoniker" (the source's
    // "InternalName") and "SrcActive" ("true" or "false"), and in the table's hidden column
    // "SOURCE_MEMBER_REVISION": per member, the "MEMBER_REVISION" of the source member of the
    // same row id, the revision the member was made from.

    // Whether the root has "FromSource", whatever its text (the empty text too).
    bool IsLinked() const;
    // false only when "SrcActive" is "false" without regard to case; true for any other text and
    // without the attribute.
    bool IsSrcActive() const;
    // Whether "DataTypeCategory" is exactly "9ce1a3c8-5164-4421-8b65-e51b0a387cfc" (letter case
    // counts), the mark of a feature family.
    bool IsFeature() const;
    // Whether "HealthStatus" is not empty and, read as a status word the way the edit status is
    // (UpdateEditStatus), has bit 0x2 set. A text that is not hexadecimal reads as 0: not sick.
    bool IsSickFamilyTable() const;
    // Links this family to source. When the table has no "SOURCE_MEMBER_REVISION" column (by id,
    // without regard to case), it is made (CreateSourceMemberRevisionColumn) and each row gets the
    // source's "MEMBER_REVISION" value for its row id (no cell for a member the source lacks); a
    // column there already is kept as it is. Then "FromSource", "SourceMoniker" and "SrcActive"
    // are written. true when linked.
    // false, this family unchanged, when source is null, this family or linked itself (a linked
    // family cannot serve as a source), or either family has no table; and, when the column is
    // to be made, when either table has no "MEMBER_REVISION" column, a source revision cannot
    // be read (its formula fails, say), or the column cannot be made. A failed link leaves no
    // "SOURCE_MEMBER_REVISION" column behind, since a later link would keep it as the source's
    // revisions.
    bool SetLink(CEncapFamily* source, bool srcActive);
    // Removes the link: "SourceMoniker", "FromSource" and "SrcActive", then the table's
    // "SOURCE_MEMBER_REVISION" column (without regard to case). A family that is not linked keeps
    // its table as it is; only stray "SourceMoniker" and "SrcActive" attributes go.
    void ClearLink();

    // --- category parameters and constants ----------------------------------------------------------
    // The column that supplies the category parameter (its "ParamToColumn" naming it exactly, else
    // without regard to case), else a constant column carrying its constant value, else null
    // (also without a mapping or table). The answer is kept: later calls give the same column
    // even after the constant or the mapping changed, until the column is deleted. The family
    // owns the constant columns.
    CEncapFamilyColumn* GetCategoryParamColumn(const wchar_t* categoryParameter);
    // The constant value of a category parameter: the "ConstantValue" of its "ParamTemplateValue"
    // (exact match), and for a localized category parameter the actual language's
    // "ConstantValue" text, which takes precedence. false, out unchanged, when neither exists.
    bool GetCatParamConstValue(const wchar_t* categoryParameter, CString& out) const;
    // Stores the constant value of a category parameter in its "ParamTemplateValue" (made when
    // absent; nothing without a "ParamsToTemplate" element) and, for a localized category
    // parameter, the same text in every strings document (an empty value removes the text).
    // A constant that feeds template parameters renews every member's revision. A constant
    // column handed out before keeps the value it was made with.
    void SetCatParamConstValue(const wchar_t* categoryParameter, const wchar_t* value);
    // Stores value as the "ConstantValue" of the first constant's "TemplatesParameter" that
    // names both the template and the parameter id (exact texts) and renews every member's
    // revision: 0. 1 when there is no such place.
    long SetTemplateParameterValue(const wchar_t* templateName, const wchar_t* parameterId, const wchar_t* value);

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

    // Writes every strings document to the file "FamilyStrings." + its language key (the
    // "xml:lang" upper-cased) + ".xml" in the folder of the family's strings file, the
    // "FullFileName" of the family's first "FamilyStrings/File": a document for en-US goes to
    // FamilyStrings.EN-US.xml. The folder part of that path ends at its last '/' or '\\',
    // whichever comes later, so that paths written on either kind of system name their folder;
    // the folder is not created. A file holds the serialized document as UTF-16LE code units,
    // without byte order mark or terminating zero, and is replaced through a temporary file in
    // the same folder, so that a failed write leaves the former file as it was.
    // false when the family names no strings file; when there is a document to write and the
    // path has no folder part, or a language key holds a '/' or '\\' (it would name another
    // folder), before anything is written; and at the first file that cannot be written (a
    // missing folder, a read-only file, a directory of that name), the files written before it
    // staying. true otherwise, also without strings documents. Documents are written in the
    // order of the languages list.
    bool SaveFamilyStringsXMLs();
    // out := a separate copy of the family document without its "FamilyStrings" elements (the
    // one naming the strings file, and strings roots embedded before), with the root element of
    // every strings document appended to its root, in the order of the languages list. The copy
    // takes what ImportNode copies: elements, attributes and text, not comments or the text
    // between the elements of mixed content. A parser that shares the family's or a strings
    // document is given a new document first, so that neither is changed. false when the
    // family document cannot be serialized and loaded again, has no root element, or a strings
    // document has none or cannot be imported; out then holds what was done until then.
    bool GetFamilyXMLCopyWithStrings(XMLParser& out);

private:
    friend class CEncapFamilyTable;
    friend class CEncapFamilyMapping;
    // Lets the tests reach the private reads; the library defines nothing by that name.
    friend struct CEncapFamilyTestAccess;

    void InitializeData(const wchar_t* familyXml, const std::vector<CString>& stringsXmls, const wchar_t* cacheFolder);
    // The rest of the opening, once m_familyXml holds the parsed family document.
    void InitializeFromDocument(const std::vector<CString>& stringsXmls, const wchar_t* cacheFolder);
    void ClearData();
    // Has the mapping set the column's mapping flags and target; nothing without a mapping.
    void InitializeColumnData(CEncapFamilyColumn* column);
    // Before the table deletes a column: forgets it as the supplier of category parameters and
    // removes its records and the template parameters only it referred to.
    void RemoveAllColumnMapping(CEncapFamilyColumn* column);
    // Removes the hidden categories (but "23b78d0f-2648-40c6-8793-ca6db495c9e8") with what they
    // supplied: a hidden, unreferenced supplying column other than "RID" is deleted from the
    // table, another supplier only loses its record, a constant is removed.
    void RemoveUnnecessaryHiddenDomains();
    // The step of RemoveUnnecessaryHiddenDomains for one category parameter of a hidden category.
    void RemoveSupplierOf(const CString& categoryParameter);
    // Whether the first "Column" of exactly that id has "Hidden" exactly false and the value
    // type string (without regard to case). table (may be null) is the table whose column it
    // is, also while it loads: its column answers without a walk over the document.
    bool IsVisibleTextColumn(const wchar_t* columnId, const CEncapFamilyTable* table) const;
    // The same as the public form, for a column of table (also while the table loads).
    bool IsFamilyColumnLocalized(const wchar_t* columnId, const CEncapFamilyTable* table) const;

    // Localized cell texts: 0 and out := the text when found; 1, out unchanged, otherwise.
    long GetLocalizedCellValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* language,
                               CString& out) const;
    long GetLocalizedCellValue(const wchar_t* rowId, const wchar_t* columnId, CString& out) const;
    // Nothing for a column that is not localized or a language without a document; otherwise
    // the row's cell string below the column's first "Rows" gets the text (made when absent),
    // and an empty value removes it. "Table", "ColumnStrings" and "Rows" are made as needed and
    // stay. The form without a language writes the actual language only.
    void SetLocalizedCellValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* language,
                               const wchar_t* value);
    void SetLocalizedCellValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* value);
    // Removes the row's cell string in that column (every column for an empty id), in every
    // language or in the actual one.
    void DeleteLocalizedCellsValues(const wchar_t* rowId, const wchar_t* columnId, bool allLanguages);
    // Removes the column's first "ColumnwideValue" and first "Title" in every language; its
    // "ColumnStrings" and cell strings stay.
    void DeleteLocalizedColumnPropertyValues(const wchar_t* columnId);
    // A category parameter's "ConstantValue" text in one strings document: 0 and out := the
    // text; 1, out unchanged, when there is none.
    long GetLocalizedConstantValue(const wchar_t* categoryParameter, const wchar_t* language, CString& out) const;
    // Writes it (an empty value removes it); nothing for a language without a document.
    void SetLocalizedConstantValue(const wchar_t* categoryParameter, const wchar_t* language, const wchar_t* value);

    // The "ColumnStrings", "CellString" and column property elements of one strings document by
    // exact id, so that reading and writing every localized cell is linear. Valid while the
    // document and its change count are those it was built at, or those the family's own
    // writers left it at: they keep it in step with each edit they make. The cell strings of a
    // column are indexed on the first look-up in that column.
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
