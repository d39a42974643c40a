// Localized strings of the family, one strings document per language:
//   root / Table / ColumnStrings (ColumnId) / Title, ColumnwideValue, ...
//                                           / Rows / CellString (RowId; text: the cell)
//   root / ConstantValues / ConstantValue (CategoryParameter; text: the constant)
// Ids are compared as values, exactly. Until the cell and column-property writes are made here,
// they change nothing.
#include <partfam/family.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace partfam {

namespace {

// Visits the "ColumnStrings" of exactly that column id below the document's "Table" children.
template <typename Visit>
void ForEachColumnStrings(const XMLParser& strings, const wchar_t* columnId, Visit visit)
{
    strings.GetRootNode().ForEachChild(L"Table", [&](const XMLNode& table) {
        return table.ForEachChild(L"ColumnStrings", [&](const XMLNode& columnStrings) {
            CString id;
            if (!columnStrings.GetProperty(L"ColumnId", id) || id != columnId) return true;
            return visit(columnStrings);
        });
    });
}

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

// The first "CellString" of the row below the "Rows" children of columnStrings.
XMLNode FindCellString(const XMLNode& columnStrings, const wchar_t* rowId)
{
    return FindChildOfChildren(columnStrings, L"Rows", L"CellString", L"RowId", rowId);
}

// The first "ConstantValue" of exactly that category parameter.
XMLNode FindConstantValue(const XMLParser& strings, const wchar_t* categoryParameter)
{
    return FindChildOfChildren(strings.GetRootNode(), L"ConstantValues", L"ConstantValue", L"CategoryParameter",
                               categoryParameter);
}

const wchar_t* Text(const wchar_t* text)
{
    return text != nullptr ? text : L"";
}

}  // namespace

struct CEncapFamily::StringsIndex {
    struct Column {
        // Every "ColumnStrings" of the id, in document order: a look-up takes the first match
        // in any of them, as a query over the document would.
        std::vector<XMLNode> columnStrings;
        bool cellsIndexed = false;
        // The first "CellString" of each row id.
        std::unordered_map<std::wstring, XMLNode> cells;
    };

    _xmlDoc* document = nullptr;
    uint64_t stamp = 0;
    std::unordered_map<std::wstring, Column> columns;

    Column* Find(const wchar_t* columnId)
    {
        auto found = columns.find(columnId != nullptr ? columnId : L"");
        return found != columns.end() ? &found->second : nullptr;
    }

    static void IndexCells(Column& column)
    {
        CString rowId;
        for (const XMLNode& columnStrings : column.columnStrings) {
            columnStrings.ForEachChild(L"Rows", [&](const XMLNode& rows) {
                return rows.ForEachChild(L"CellString", [&](const XMLNode& cell) {
                    if (cell.GetProperty(L"RowId", rowId)) column.cells.emplace(rowId.str(), cell);
                    return true;
                });
            });
        }
        column.cellsIndexed = true;
    }
};

CEncapFamily::StringsIndex* CEncapFamily::GetStringsIndex(const wchar_t* language) const
{
    const XMLParser* strings = m_stringsXml.Find(language);
    if (strings == nullptr) return nullptr;
    std::shared_ptr<StringsIndex>& index = m_stringsIndexes[language];
    const uint64_t stamp = strings->GetDocumentChangeCount();
    if (index && index->document == strings->GetDocument() && index->stamp == stamp) return index.get();

    index = std::make_shared<StringsIndex>();
    index->document = strings->GetDocument();
    index->stamp = stamp;
    CString columnId;
    strings->GetRootNode().ForEachChild(L"Table", [&](const XMLNode& table) {
        return table.ForEachChild(L"ColumnStrings", [&](const XMLNode& columnStrings) {
            if (columnStrings.GetProperty(L"ColumnId", columnId)) {
                index->columns[columnId.str()].columnStrings.push_back(columnStrings);
            }
            return true;
        });
    });
    return index.get();
}

long CEncapFamily::GetLocalizedCellValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* language,
                                         CString& out) const
{
    StringsIndex* index = GetStringsIndex(language);
    StringsIndex::Column* column = index != nullptr ? index->Find(columnId) : nullptr;
    if (column == nullptr) return 1;
    if (!column->cellsIndexed) StringsIndex::IndexCells(*column);
    auto cell = column->cells.find(rowId != nullptr ? rowId : L"");
    if (cell == column->cells.end()) return 1;
    CString text;
    cell->second.GetNodeText(text);
    out = std::move(text);
    return 0;
}

long CEncapFamily::GetLocalizedCellValue(const wchar_t* rowId, const wchar_t* columnId, CString& out) const
{
    CString language;
    GetActualLanguage(language);
    return GetLocalizedCellValue(rowId, columnId, language, out);
}

void CEncapFamily::SetLocalizedCellValue(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) {}

void CEncapFamily::SetLocalizedCellValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* value)
{
    CString language;
    GetActualLanguage(language);
    SetLocalizedCellValue(rowId, columnId, language, value);
}

long CEncapFamily::GetLocalizedColumnPropertyValue(const wchar_t* property, const wchar_t* columnId,
                                                   const wchar_t* language, CString& out) const
{
    // Names starting with '#' are those of text and other nodes, never of an element.
    if (property == nullptr || *property == 0 || *property == L'#') return 1;
    StringsIndex* index = GetStringsIndex(language);
    StringsIndex::Column* column = index != nullptr ? index->Find(columnId) : nullptr;
    if (column == nullptr) return 1;
    for (const XMLNode& columnStrings : column->columnStrings) {
        const XMLNode found = columnStrings.GetFirstChildNamed(property);
        if (found.IsNode()) {
            CString text;
            found.GetNodeText(text);
            out = std::move(text);
            return 0;
        }
    }
    return 1;
}

long CEncapFamily::GetLocalizedColumnPropertyValue(const wchar_t* property, const wchar_t* columnId, CString& out) const
{
    CString language;
    GetActualLanguage(language);
    return GetLocalizedColumnPropertyValue(property, columnId, language, out);
}

void CEncapFamily::SetLocalizedColumnPropertyValue(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) {}

void CEncapFamily::SetLocalizedColumnPropertyValue(const wchar_t* property, const wchar_t* columnId,
                                                   const wchar_t* value)
{
    for (const CString& language : m_languages) SetLocalizedColumnPropertyValue(property, columnId, language, value);
}

void CEncapFamily::DeleteLocalizedCellsValues(const wchar_t* rowId, const wchar_t* columnId, bool allLanguages)
{
    const wchar_t* row = Text(rowId);
    const wchar_t* column = Text(columnId);
    const size_t count = allLanguages ? m_languages.size() : std::min<size_t>(m_languages.size(), 1);
    for (size_t index = 0; index < count; ++index) {
        const XMLParser* strings = m_stringsXml.Find(m_languages[index]);
        if (strings == nullptr) continue;
        std::vector<XMLNode> doomed;
        if (*column != 0) {
            ForEachColumnStrings(*strings, column, [&](const XMLNode& columnStrings) {
                const XMLNode cell = FindCellString(columnStrings, row);
                if (cell.IsNode()) doomed.push_back(cell);
                return doomed.empty();
            });
        } else {
            strings->GetRootNode().ForEachChild(L"Table", [&](const XMLNode& table) {
                return table.ForEachChild(L"ColumnStrings", [&](const XMLNode& columnStrings) {
                    return columnStrings.ForEachChild(L"Rows", [&](const XMLNode& rows) {
                        return rows.ForEachChild(L"CellString", [&](const XMLNode& cell) {
                            CString id;
                            if (cell.GetProperty(L"RowId", id) && id == row) doomed.push_back(cell);
                            return true;
                        });
                    });
                });
            });
        }
        for (XMLNode& cell : doomed) cell.RemoveThisNode(true);
    }
}

void CEncapFamily::DeleteLocalizedColumnPropertyValues(const wchar_t* columnId)
{
    for (const CString& language : m_languages) {
        const XMLParser* strings = m_stringsXml.Find(language);
        if (strings == nullptr) continue;
        for (const wchar_t* property : {L"ColumnwideValue", L"Title"}) {
            XMLNode found;
            ForEachColumnStrings(*strings, Text(columnId), [&](const XMLNode& columnStrings) {
                found = columnStrings.GetFirstChildNamed(property);
                return !found.IsNode();
            });
            if (found.IsNode()) found.RemoveThisNode(true);
        }
    }
}

long CEncapFamily::GetLocalizedConstantValue(const wchar_t* categoryParameter, const wchar_t* language,
                                             CString& out) const
{
    const XMLParser* strings = m_stringsXml.Find(Text(language));
    const XMLNode constant = strings != nullptr ? FindConstantValue(*strings, Text(categoryParameter)) : XMLNode();
    if (!constant.IsNode()) return 1;
    CString text;
    constant.GetNodeText(text);
    out = std::move(text);
    return 0;
}

void CEncapFamily::SetLocalizedConstantValue(const wchar_t* categoryParameter, const wchar_t* language,
                                             const wchar_t* value)
{
    XMLParser* strings = m_stringsXml.Find(Text(language));
    if (strings == nullptr) return;
    const CString text(Text(value));
    XMLNode constant = FindConstantValue(*strings, Text(categoryParameter));
    if (constant.IsNode()) {
        if (text.IsEmpty()) {
            constant.RemoveThisNode(true);
        } else {
            constant.SetNodeText(text);
        }
    } else if (!text.IsEmpty()) {
        strings->GetRootNode()
            .GetOrAddNode(L"ConstantValues")
            .AddNode(L"ConstantValue", text, L"CategoryParameter", Text(categoryParameter));
    }
}

}  // namespace partfam
