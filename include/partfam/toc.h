// The table of contents of a library of families: which families the library holds and the
// tree of categories that reference them.
//
// The document, as read (element and attribute names are case-sensitive):
//
//   <TableOfContents>
//     <Families>
//       <Family InternalName='..' DisplayName='..' RevisionId='..' .../>   one entry per family;
//     </Families>                                                          the element name is not read
//     <Categories>
//       <Category InternalName='..' DisplayName='..' Hidden='..'>          first-level category
//         <FamilyReference InternalName='..'/>                             a family in it
//         <Category ...>...</Category>                                     a subcategory, any depth
//       </Category>
//     </Categories>
//   </TableOfContents>
//
// CToc reads the document once, in SetToc, into two maps by internal name; CTocFamily and
// CTocCategory are node handles with typed readers of an entry's attributes. Names are
// compared as values, code unit by code unit: a name holding quotes or brackets matches only
// itself. Every failure is a false result; nothing is thrown or printed.
#pragma once

#include <partfam/family.h>
#include <partfam/platform.h>
#include <partfam/xml.h>

#include <map>
#include <set>

namespace partfam {

// A Category element of a table of contents (or of a family document's Categories).
class PARTFAM_API CTocCategory : public XMLNode {
public:
    CTocCategory() = default;
    // Shares the node.
    CTocCategory(const XMLNode& node) : XMLNode(node) {}
    CTocCategory(const CTocCategory&) = default;
    CTocCategory& operator=(const CTocCategory&) = default;
    ~CTocCategory() override;

    // The attribute "InternalName", "RevisionId", "Library", "Domain", "DisplayName": out is
    // emptied first; false when the attribute is absent or the node is empty.
    bool GetInternalName(CString& out) const;
    bool GetRevisionID(CString& out) const;
    bool GetLibraryID(CString& out) const;
    bool GetDomain(CString& out) const;
    bool GetDisplayName(CString& out) const;

    // The boolean attribute "SpecialAuthoring", "Hidden" ("true" in any case, or a non-zero
    // number); false when absent.
    bool SpecialAuthoring() const;
    bool IsHidden() const;

    // Cleared first. The "InternalName" of every FamilyReference child element (a reference
    // without one gives the empty name): the set sorted with duplicates merged, the array in
    // document order with duplicates kept. false only for an empty node.
    bool GetReferencedFamilies(std::set<CString>& out) const;
    bool GetReferencedFamilies(CStringArray& out) const;

    // parent := this node's parent, whatever it is (the Categories element for a first-level
    // category; empty for a node in no tree); returns parent.IsCategoryNode().
    bool GetParent(CTocCategory& parent) const;
    // true when the node is not empty and is named exactly "Category".
    bool IsCategoryNode() const;
    // Cleared first. The child elements named exactly "Category", in document order; false for
    // an empty node.
    bool GetSubCategoryNodes(XMLNodeArray& out) const;
};

// A family entry of a table of contents.
class PARTFAM_API CTocFamily : public XMLNode {
public:
    CTocFamily() = default;
    // Shares the node.
    CTocFamily(const XMLNode& node) : XMLNode(node) {}
    CTocFamily(const CTocFamily&) = default;
    CTocFamily& operator=(const CTocFamily&) = default;
    ~CTocFamily() override;

    // The attribute "InternalName", "DisplayName", "FromSource", "SourceMoniker",
    // "StandardsOrg", "SourceRevisionId", "RevisionId": out is emptied first; false when the
    // attribute is absent or the node is empty.
    bool GetInternalName(CString& out) const;
    bool GetDisplayName(CString& out) const;
    bool GetSourceLib(CString& out) const;
    bool GetSourceFamily(CString& out) const;
    bool GetStandardOrg(CString& out) const;
    bool GetSourceRevision(CString& out) const;
    bool GetRevision(CString& out) const;

    // The attribute the property type names (DisplayName, Description, Standard, StandardsOrg,
    // Manufacturer, FolderName, RevisionId, InternalName, Library, SourceMoniker, SrcActive,
    // LastModifiedTime): out is emptied first; false when it is absent. false for a type that
    // names no attribute of an entry (5, 6, 11, 13, 14 and any other value).
    bool GetFamilyProperty(FamilyPropType type, CString& out) const;

private:
    // The attribute name of a property type; the empty name when there is none.
    static const wchar_t* GetFamilyStringId(FamilyPropType type);
};

class PARTFAM_API CToc {
public:
    // No document, empty maps: every look-up fails.
    CToc();
    // A copy shares the document and holds its own maps. Running iterations are not carried
    // over: the copy's NextNode and NextCategory give false until ResetIter and ResetCatIter.
    CToc(const CToc& other);
    CToc& operator=(const CToc& other);
    virtual ~CToc();

    // Takes the parser's document (shared, not copied) and reads its families and categories
    // into the maps, whatever the document holds: missing parts leave a map empty (a parser
    // without document empties both). Later edits of the document change the nodes the maps
    // hold, not which names they know. Iterations must be started again afterwards.
    void SetToc(XMLParser toc);
    // A parser sharing the document; a parser without document when none is set.
    XMLParser GetToc() const;

    // out := the family entry, or the Category element, whose "InternalName" is exactly name
    // (the later one in document order where two share it); false, out unchanged, when there
    // is none. A null name is the empty name.
    bool GetFamilyInfo(const wchar_t* name, XMLNode& out) const;
    bool GetCategoryInfo(const wchar_t* name, XMLNode& out) const;
    // The number of category names known.
    int GetCategoryCount() const;

    // Iterations over the families and the categories in order of their internal names,
    // compared code unit by code unit (Bolt before anchor). Each starts with its reset; Next
    // then gives the first entry, and false (out unchanged) once past the last, on every
    // further call too. After SetToc, and in a copy, Next gives false until the next reset.
    // The two iterations are independent of each other.
    void ResetIter();
    bool NextNode(XMLNode& out);
    void ResetCatIter();
    bool NextCategory(XMLNode& out);

    // Cleared first. The category, then each enclosing element up the tree while its name is
    // "Category" in any letter case; the Categories element is not in it. false when the
    // category is unknown, or when the walk reaches a node that is in no tree (a category
    // removed after SetToc): path then holds the nodes walked.
    bool GetCategoryPath(const wchar_t* name, XMLNodeArray& path) const;
    // For each category in order of internal names (without the hidden ones when skipHidden):
    // map[referenced family] := the category's internal name, so that a family referenced
    // twice keeps the category that comes last. Entries already in map stay unless replaced.
    // References to families the table does not list are kept. Always true.
    bool GetFam2CatMap(std::map<CString, CString>& map, bool skipHidden) const;
    // Cleared first. The Category children of the Categories element, in document order. false,
    // out unchanged, without a document, a root element or a Categories element.
    bool GetFirstLevelCategories(XMLNodeArray& out) const;

private:
    using NodeMap = std::map<CString, XMLNode>;

    bool CreateFamiliesMap();
    bool CreateCategoryMap();
    static bool GetInfo(const NodeMap& map, const wchar_t* name, XMLNode& out);
    // Next of an iteration: the first step stays on the position, later ones advance.
    static bool Next(const NodeMap& map, NodeMap::const_iterator& position, bool& firstStep, XMLNode& out);
    // Iterations that were not started (after SetToc or copying) give false.
    void StopIterations();

    bool m_familyFirstStep = true;
    bool m_categoryFirstStep = true;
    XMLParser m_toc;
    NodeMap m_families;
    NodeMap m_categories;
    NodeMap::const_iterator m_familyPosition;
    NodeMap::const_iterator m_categoryPosition;
};

}  // namespace partfam
