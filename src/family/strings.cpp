// Localized strings of the family, one strings document per language:
//   root / Table / ColumnStrings (ColumnId) / Title, ColumnwideValue, ...
//                                           / Rows / CellString (RowId; text: the cell)
//   root / ConstantValues / ConstantValue (CategoryParameter; text: the constant)
// Ids are compared as values, exactly.
#include "util/or_empty.h"

#include <partfam/family.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace partfam {

namespace {

// The first item child of a container child of parent whose attribute equals value exactly;
// empty when there is none.
XMLNode FindChildOfChildren(const XMLNode& parent, const wchar_t* container, const wchar_t* item,
                            const wchar_t* attribute, const wchar_t* value)
{
    XMLNode found;
    parent.ForEachChild(container, [&](const XMLNode& node) {
        return node.ForEachChild(item, [&](const XMLNode& element) {
            CString text;
            if (!element.GetProperty(attribute, text) || text != value) return true;
            found = element;
            return false;
        });
    });
    return found;
}

// The first "ConstantValue" of exactly that category parameter.
XMLNode FindConstantValue(const XMLParser& strings, const wchar_t* categoryParameter)
{
    return FindChildOfChildren(strings.GetRootNode(), L"ConstantValues", L"ConstantValue", L"CategoryParameter",
                               categoryParameter);
}


// Maps by exact id. Look-ups probe with the caller's text: no copy of it is made.
template <typename T>
using IdMap = std::unordered_map<CStringMapKey, T, CStringMapKeyHash>;

CStringMapKey Probe(const wchar_t* id)
{
    return CStringMapKey::Probe(id != nullptr ? id : L"");
}

// Names starting with '#' are those of text and other nodes, never of an element.
bool IsElementName(const wchar_t* name)
{
    return name != nullptr && *name != 0 && *name != L'#';
}

}  // namespace

struct CEncapFamily::StringsIndex {
    struct Column {
        // Every "ColumnStrings" of the id, in document order: a look-up takes the first match
        // in any of them, as a query over the document would.
        std::vector<XMLNode> columnStrings;
        // The "Rows" that cell strings are written to, once a writer found or made them: the
        // first below the first "ColumnStrings" of the root's first "Table".
        XMLNode writerRows;
        bool cellsIndexed = false;
        // The first "CellString" of each row id, as its DOM node: a handle for each of them
        // would cost more than the rest of a read. A node can only be freed by a change of the
        // document, after which the index is rebuilt, and the writers forget each one they free.
        IdMap<_xmlNode*> cells;
        // The later ones of a row id that repeats, in document order: they come to light when
        // the first goes.
        IdMap<std::vector<_xmlNode*>> repeats;
        // The "Rows" that hold every indexed cell string when there is one such, else null: the
        // usual layout, in which a writer need not ask a cell for its parent.
        _xmlNode* onlyRows = nullptr;
        // The first child element of each property name asked for over the "ColumnStrings" in
        // order (null: none), as DOM nodes like the cells: every column's formula is asked for
        // on each write of one of its cells.
        IdMap<_xmlNode*> properties;

        _xmlNode* Property(const wchar_t* name)
        {
            auto known = properties.find(Probe(name));
            if (known != properties.end()) return known->second;
            _xmlNode* node = nullptr;
            for (const XMLNode& strings : columnStrings) {
                const XMLNode found = strings.GetFirstChildNamed(name);
                if (found.IsNode()) {
                    node = found.GetNode();
                    break;
                }
            }
            properties.emplace(CStringMapKey(name), node);
            return node;
        }
        void ForgetProperty(const wchar_t* name) { properties.erase(Probe(name)); }

        void IndexCells()
        {
            std::vector<std::pair<std::wstring, _xmlNode*>> found;
            int rowsSeen = 0;
            for (const XMLNode& strings : columnStrings) {
                strings.ForEachChild(L"Rows", [&](const XMLNode& rows) {
                    onlyRows = ++rowsSeen == 1 ? rows.GetNode() : nullptr;
                    found.clear();
                    rows.GetChildrenByProperty(L"CellString", L"RowId", found);
                    cells.reserve(cells.size() + found.size());
                    for (auto& cell : found) {
                        CStringMapKey rowId(std::move(cell.first));
                        // try_emplace leaves the key alone when the row is there already.
                        if (!cells.try_emplace(std::move(rowId), cell.second).second) {
                            repeats[std::move(rowId)].push_back(cell.second);
                        }
                    }
                    return true;
                });
            }
            cellsIndexed = true;
        }
        static void Remove(_xmlNode* cell) { XMLNode(cell).RemoveThisNode(true); }
        void ForgetCells()
        {
            writerRows = XMLNode();
            onlyRows = nullptr;
            cells.clear();
            repeats.clear();
            cellsIndexed = false;
        }
        // Removes the row's first cell string from the document; with all, every one.
        void RemoveCells(const wchar_t* rowId, bool all)
        {
            if (!cellsIndexed) IndexCells();
            auto first = cells.find(Probe(rowId));
            if (first == cells.end()) return;
            Remove(first->second);
            auto later = repeats.find(Probe(rowId));
            if (later == repeats.end()) {
                cells.erase(first);
            } else if (all) {
                for (_xmlNode* cell : later->second) Remove(cell);
                cells.erase(first);
                repeats.erase(later);
            } else {
                first->second = later->second.front();
                later->second.erase(later->second.begin());
                if (later->second.empty()) repeats.erase(later);
            }
        }
    };

    // The document of the language, as the family keeps it; the index is valid while that
    // document and its change count are those below.
    const XMLParser* strings = nullptr;
    _xmlDoc* document = nullptr;
    uint64_t stamp = 0;
    IdMap<Column> columns;
    // The "ColumnStrings" without a "ColumnId": no look-up by id finds them, but deleting a row
    // removes its cell strings there too.
    Column unkeyed;

    Column* Find(const wchar_t* columnId)
    {
        auto found = columns.find(Probe(columnId));
        return found != columns.end() ? &found->second : nullptr;
    }

    // The writers' "ColumnStrings" of the column: the first of the id below the root's first
    // "Table", made (with that "Table") when absent. Empty when it cannot be made. A made one
    // precedes every other of the id: those can only be in later "Table" elements.
    XMLNode GetOrAddColumnStrings(const XMLParser& strings, const wchar_t* columnId)
    {
        XMLNode root = strings.GetRootNode();
        XMLNode table = root.GetFirstChildNamed(L"Table");
        if (!table.IsNode()) table = root.AddNode(L"Table");
        if (!table.IsNode()) return XMLNode();
        Column* column = Find(columnId);
        if (column != nullptr && !column->columnStrings.empty() &&
            column->columnStrings.front().GetParentNode().IsSameNode(table)) {
            return column->columnStrings.front();
        }
        XMLNode added = table.AddNode(L"ColumnStrings", nullptr, L"ColumnId", columnId);
        if (!added.IsNode()) return added;
        Column& entry = columns[CStringMapKey(columnId)];
        entry.columnStrings.insert(entry.columnStrings.begin(), added);
        entry.writerRows = XMLNode();
        entry.properties.clear();
        return added;
    }

    // Writes the row's cell string of the column, making "Table", "ColumnStrings" and "Rows" as
    // needed (they stay, also when nothing else is written); an empty value removes it. false
    // when the index no longer tells the document.
    bool WriteCell(const XMLParser& strings, const wchar_t* rowId, const wchar_t* columnId, const CString& value)
    {
        Column* found = Find(columnId);
        if (found == nullptr || !found->writerRows.IsNode()) {
            XMLNode columnStrings = GetOrAddColumnStrings(strings, columnId);
            if (!columnStrings.IsNode()) return false;
            XMLNode rows = columnStrings.GetFirstChildNamed(L"Rows");
            if (!rows.IsNode()) rows = columnStrings.AddNode(L"Rows");
            if (!rows.IsNode()) return false;
            found = Find(columnId);
            found->ForgetProperty(L"Rows");
            found->writerRows = std::move(rows);
        }
        Column& column = *found;
        XMLNode& rows = column.writerRows;
        if (!column.cellsIndexed) column.IndexCells();

        // These "Rows" come first among the column's, so the row's first cell string is the one
        // below them whenever they hold one.
        auto first = column.cells.find(Probe(rowId));
        XMLNode cell;
        if (first != column.cells.end()) cell.SetNode(first->second);
        const bool here = cell.IsNode() && (column.onlyRows == rows.GetNode() || cell.GetParentNode().IsSameNode(rows));
        if (here) {
            if (value.IsEmpty()) {
                cell = XMLNode();
                column.RemoveCells(rowId, false);
            } else {
                cell.SetNodeText(value);
            }
        } else if (!value.IsEmpty()) {
            cell = rows.AddNode(L"CellString", value, L"RowId", rowId);
            if (!cell.IsNode()) return false;
            if (column.cells.empty()) {
                column.onlyRows = rows.GetNode();
            } else if (column.onlyRows != rows.GetNode()) {
                column.onlyRows = nullptr;
            }
            if (first == column.cells.end()) {
                column.cells.emplace(CStringMapKey(rowId), cell.GetNode());
            } else {
                std::vector<_xmlNode*>& later = column.repeats[CStringMapKey(rowId)];
                later.insert(later.begin(), first->second);
                first->second = cell.GetNode();
            }
        }
        return true;
    }
};

CEncapFamily::StringsIndex* CEncapFamily::GetStringsIndex(const wchar_t* language) const
{
    const XMLParser* strings = m_stringsXml.Find(OrEmpty(language));
    if (strings == nullptr) return nullptr;
    std::shared_ptr<StringsIndex>& index = m_stringsIndexes[OrEmpty(language)];
    if (index && index->document == strings->GetDocument() && index->stamp == strings->GetDocumentChangeCount()) {
        index->strings = strings;
        return index.get();
    }

    // Let go of the old index first: releasing its handles may free detached nodes, which
    // counts as a change of the document.
    index.reset();
    index = std::make_shared<StringsIndex>();
    index->strings = strings;
    index->document = strings->GetDocument();
    CString columnId;
    strings->GetRootNode().ForEachChild(L"Table", [&](const XMLNode& table) {
        return table.ForEachChild(L"ColumnStrings", [&](const XMLNode& columnStrings) {
            if (columnStrings.GetProperty(L"ColumnId", columnId)) {
                index->columns[CStringMapKey(columnId.str())].columnStrings.push_back(columnStrings);
            } else {
                index->unkeyed.columnStrings.push_back(columnStrings);
            }
            return true;
        });
    });
    index->stamp = strings->GetDocumentChangeCount();
    return index.get();
}

// The writers below edit a document through its index and keep the index in step with what
// they do, then stamp it with the document's new change count, so that a loop of writes and
// reads costs no rebuild. Every handle to a removed node is gone before the stamp is taken:
// letting go of the last one frees the node, which the document counts as a change.

long CEncapFamily::GetLocalizedCellValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* language,
                                         CString& out) const
{
    StringsIndex* index = GetStringsIndex(language);
    StringsIndex::Column* column = index != nullptr ? index->Find(columnId) : nullptr;
    if (column == nullptr) return 1;
    if (!column->cellsIndexed) column->IndexCells();
    auto cell = column->cells.find(Probe(rowId));
    if (cell == column->cells.end()) return 1;
    CString text;
    XMLNode::GetTextOf(cell->second, text);
    out = std::move(text);
    return 0;
}

long CEncapFamily::GetLocalizedCellValue(const wchar_t* rowId, const wchar_t* columnId, CString& out) const
{
    CString language;
    GetActualLanguage(language);
    return GetLocalizedCellValue(rowId, columnId, language, out);
}

void CEncapFamily::SetLocalizedCellValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* language,
                                         const wchar_t* value)
{
    if (!IsFamilyColumnLocalized(OrEmpty(columnId))) return;
    StringsIndex* index = GetStringsIndex(language);
    if (index == nullptr) return;
    if (index->WriteCell(*index->strings, OrEmpty(rowId), OrEmpty(columnId), CString(OrEmpty(value)))) {
        index->stamp = index->strings->GetDocumentChangeCount();
    }
}

// Uses the actual language only, unlike the column property setter without a language, which goes
// through them all.
void CEncapFamily::SetLocalizedCellValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* value)
{
    CString language;
    GetActualLanguage(language);
    SetLocalizedCellValue(rowId, columnId, language, value);
}

long CEncapFamily::GetLocalizedColumnPropertyValue(const wchar_t* property, const wchar_t* columnId,
                                                   const wchar_t* language, CString& out) const
{
    if (!IsElementName(property)) return 1;
    StringsIndex* index = GetStringsIndex(language);
    StringsIndex::Column* column = index != nullptr ? index->Find(columnId) : nullptr;
    if (column == nullptr) return 1;
    _xmlNode* found = column->Property(property);
    if (found == nullptr) return 1;
    CString text;
    XMLNode::GetTextOf(found, text);
    out = std::move(text);
    return 0;
}

long CEncapFamily::GetLocalizedColumnPropertyValue(const wchar_t* property, const wchar_t* columnId, CString& out) const
{
    CString language;
    GetActualLanguage(language);
    return GetLocalizedColumnPropertyValue(property, columnId, language, out);
}

void CEncapFamily::SetLocalizedColumnPropertyValue(const wchar_t* property, const wchar_t* columnId,
                                                   const wchar_t* language, const wchar_t* value)
{
    if (!IsElementName(property)) return;
    XMLParser* strings = m_stringsXml.Find(OrEmpty(language));
    if (strings == nullptr) return;
    StringsIndex* index = GetStringsIndex(language);
    const CString text(OrEmpty(value));
    {
        XMLNode columnStrings = index->GetOrAddColumnStrings(*strings, OrEmpty(columnId));
        if (!columnStrings.IsNode()) return;
        // The property is looked up as a child's name, never as a query.
        XMLNode found = columnStrings.GetFirstChildNamed(property);
        if (text.IsEmpty()) {
            if (found.IsNode()) found.RemoveThisNode(true);
        } else if (found.IsNode()) {
            found.SetNodeText(text);
        } else {
            columnStrings.AddNode(property, text);
        }
    }
    StringsIndex::Column* column = index->Find(OrEmpty(columnId));
    column->ForgetProperty(property);
    // A property named "Rows" holds the cells the index knows.
    if (std::wcscmp(property, L"Rows") == 0) column->ForgetCells();
    index->stamp = strings->GetDocumentChangeCount();
}

void CEncapFamily::SetLocalizedColumnPropertyValue(const wchar_t* property, const wchar_t* columnId,
                                                   const wchar_t* value)
{
    // Calls the setter once for each loaded language; without strings documents it does nothing.
    for (const CString& language : m_languages) SetLocalizedColumnPropertyValue(property, columnId, language, value);
}

void CEncapFamily::DeleteLocalizedCellsValues(const wchar_t* rowId, const wchar_t* columnId, bool allLanguages)
{
    const wchar_t* row = OrEmpty(rowId);
    const wchar_t* column = OrEmpty(columnId);
    const size_t count = allLanguages ? m_languages.size() : std::min<size_t>(m_languages.size(), 1);
    for (size_t language = 0; language < count; ++language) {
        const XMLParser* strings = m_stringsXml.Find(m_languages[language]);
        if (strings == nullptr) continue;
        StringsIndex* index = GetStringsIndex(m_languages[language]);
        if (*column != 0) {
            if (StringsIndex::Column* found = index->Find(column)) found->RemoveCells(row, false);
        } else {
            for (auto& entry : index->columns) entry.second.RemoveCells(row, true);
            index->unkeyed.RemoveCells(row, true);
        }
        index->stamp = strings->GetDocumentChangeCount();
    }
}

void CEncapFamily::DeleteLocalizedColumnPropertyValues(const wchar_t* columnId)
{
    for (const CString& language : m_languages) {
        const XMLParser* strings = m_stringsXml.Find(language);
        if (strings == nullptr) continue;
        StringsIndex* index = GetStringsIndex(language);
        StringsIndex::Column* column = index->Find(OrEmpty(columnId));
        if (column == nullptr) continue;
        for (const wchar_t* property : {L"ColumnwideValue", L"Title"}) {
            if (_xmlNode* found = column->Property(property)) XMLNode(found).RemoveThisNode(true);
            column->ForgetProperty(property);
        }
        index->stamp = strings->GetDocumentChangeCount();
    }
}

long CEncapFamily::GetLocalizedConstantValue(const wchar_t* categoryParameter, const wchar_t* language,
                                             CString& out) const
{
    const XMLParser* strings = m_stringsXml.Find(OrEmpty(language));
    const XMLNode constant = strings != nullptr ? FindConstantValue(*strings, OrEmpty(categoryParameter)) : XMLNode();
    if (!constant.IsNode()) return 1;
    CString text;
    constant.GetNodeText(text);
    out = std::move(text);
    return 0;
}

void CEncapFamily::SetLocalizedConstantValue(const wchar_t* categoryParameter, const wchar_t* language,
                                             const wchar_t* value)
{
    XMLParser* strings = m_stringsXml.Find(OrEmpty(language));
    if (strings == nullptr) return;
    const CString text(OrEmpty(value));
    XMLNode constant = FindConstantValue(*strings, OrEmpty(categoryParameter));
    if (constant.IsNode()) {
        if (text.IsEmpty()) {
            constant.RemoveThisNode(true);
        } else {
            constant.SetNodeText(text);
        }
    } else if (!text.IsEmpty()) {
        strings->GetRootNode()
            .GetOrAddNode(L"ConstantValues")
            .AddNode(L"ConstantValue", text, L"CategoryParameter", OrEmpty(categoryParameter));
    }
}

bool CEncapFamily::SaveFamilyStringsXMLs()
{
    XMLNode file;
    m_familyXml.GetRootNode().ForEachChild(L"FamilyStrings", [&](const XMLNode& familyStrings) {
        file = familyStrings.GetFirstChildNamed(L"File");
        return !file.IsNode();
    });
    CString path;
    if (!file.IsNode() || !file.GetProperty(L"FullFileName", path) || path.IsEmpty()) return false;
    const int cut = std::max(path.ReverseFind(L'/'), path.ReverseFind(L'\\'));
    const CString folder = path.Left(cut + 1);

    // Every file name first: a language that cannot name a file in the folder writes none.
    std::vector<std::pair<std::wstring, const XMLParser*>> files;
    for (const CString& language : m_languages) {
        const std::wstring key = UpperCasedKey(language).Text();
        const XMLParser* strings = m_stringsXml.Find(language);
        if (strings == nullptr ||
            std::any_of(files.begin(), files.end(), [&](const auto& f) { return f.second == strings; })) {
            continue;
        }
        if (folder.IsEmpty() || key.find_first_of(L"/\\") != std::wstring::npos) return false;
        files.emplace_back(folder.str() + L"FamilyStrings." + key + L".xml", strings);
    }

    for (const auto& entry : files) {
        CComBSTR text;
        if (!entry.second->GetXml(text)) return false;
        const std::u16string units = ToUtf16(std::wstring(text.m_str != nullptr ? text.m_str : L"", text.Length()));
        std::string bytes;
        bytes.reserve(units.size() * 2);
        for (const char16_t unit : units) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
        // Replacing goes by renaming, which the system allows over a file that may not be
        // written: refuse that file as opening it for writing would.
        if (IsWriteProtected(entry.first.c_str())) return false;
        if (!WriteFileReplacing(entry.first.c_str(), bytes.data(), bytes.size())) return false;
    }
    return true;
}

bool CEncapFamily::GetFamilyXMLCopyWithStrings(XMLParser& out)
{
    std::vector<const XMLParser*> documents;
    for (const CString& language : m_languages) {
        const XMLParser* strings = m_stringsXml.Find(language);
        if (strings != nullptr && std::find(documents.begin(), documents.end(), strings) == documents.end()) {
            documents.push_back(strings);
        }
    }
    const bool shared =
        out.GetDocument() != nullptr && (out.GetDocument() == m_familyXml.GetDocument() ||
                                         std::any_of(documents.begin(), documents.end(), [&](const XMLParser* strings) {
                                             return strings->GetDocument() == out.GetDocument();
                                         }));
    if (shared) out = XMLParser();

    CComBSTR text;
    if (!m_familyXml.GetXml(text) || !out.SetXml(text)) return false;
    XMLNode root = out.GetRootNode();
    CString name;
    if (!root.IsNode() || !root.GetNodeName(name) || name == L"#document") return false;

    XMLNodeArray embedded;
    root.SelectChildNodes(L"//FamilyStrings", embedded);
    for (int i = 0; i < embedded.GetSize(); ++i) embedded[i].RemoveThisNode(true);

    for (const XMLParser* strings : documents) {
        XMLNode stringsRoot = strings->GetRootNode();
        if (!root.ImportNode(stringsRoot, true).IsNode()) return false;
    }
    return true;
}

}  // namespace partfam
