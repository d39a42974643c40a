// Localized strings of the family, one strings document per language:
//   root / Table / ColumnStrings (ColumnId) / Title, ColumnwideValue, ...
//                                           / Rows / CellString (RowId; text: the cell)
// Ids are compared as values, exactly. Until the writes are made here, they change nothing.
#include <partfam/family.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace partfam {

namespace {

}  // namespace

// Look-up tables over one strings document, so that reading a cell does not search the document.
// Columns are indexed when the index is built, and the cells of a column only when one of them is
// first asked for.
struct CEncapFamily::StringsIndex {
    struct Column {
        // Every "ColumnStrings" of the id, in document order: a look-up takes the first match
        // in any of them, as a query over the document would.
        std::vector<XMLNode> columnStrings;
        bool cellsIndexed = false;
        // The first "CellString" of each row id.
        std::unordered_map<std::wstring, XMLNode> cells;
    };

    // The document and its change count as they were when the index was built; GetStringsIndex
    // compares both to tell whether the nodes held here still match.
    _xmlDoc* document = nullptr;
    uint64_t stamp = 0;
    std::unordered_map<std::wstring, Column> columns;

    Column* Find(const wchar_t* columnId)
    {
        auto found = columns.find(columnId != nullptr ? columnId : L"");
        return found != columns.end() ? &found->second : nullptr;
    }

    // Must run once per column, before cells is searched. The row id string is reused from cell to
    // cell to save allocations.
    static void IndexCells(Column& column)
    {
        CString rowId;
        for (const XMLNode& columnStrings : column.columnStrings) {
            columnStrings.ForEachChild(L"Rows", [&](const XMLNode& rows) {
                return rows.ForEachChild(L"CellString", [&](const XMLNode& cell) {
                    // emplace does not replace: if row "7" occurs twice, the earlier cell in
                    // document order stays. Cells without a RowId are left out.
                    if (cell.GetProperty(L"RowId", rowId)) column.cells.emplace(rowId.str(), cell);
                    // Returning true keeps the walk going to the next element.
                    return true;
                });
            });
        }
        column.cellsIndexed = true;
    }
};

// Returns the index of a language's document, building it on first use or after a change, or null
// if the language has no document. The pointer belongs to m_stringsIndexes and must not be kept
// past a change of the document, as the next call then replaces the index.
CEncapFamily::StringsIndex* CEncapFamily::GetStringsIndex(const wchar_t* language) const
{
    const XMLParser* strings = m_stringsXml.Find(language);
    if (strings == nullptr) return nullptr;
    // A reference to the map's own entry, so that assigning to it below stores the new index. A
    // language seen for the first time gets a null entry, which the test below treats as out of
    // date.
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
                // Several elements with the same id collect under one column in document order, on
                // which the first-match rule depends.
                index->columns[columnId.str()].columnStrings.push_back(columnStrings);
            }
            return true;
        });
    });
    return index.get();
}

// Returns 0 and the text, or 1 if the language, the column or the row is not found; out is then
// left alone.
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

// Uses the actual language only, unlike the column property setter without a language, which goes
// through them all.
void CEncapFamily::SetLocalizedCellValue(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* value)
{
    CString language;
    GetActualLanguage(language);
    SetLocalizedCellValue(rowId, columnId, language, value);
}

// Returns 0 with the text of the first element named property, or 1 if there is none.
long CEncapFamily::GetLocalizedColumnPropertyValue(const wchar_t* property, const wchar_t* columnId,
                                                   const wchar_t* language, CString& out) const
{
    // Names starting with '#' are those of text and other nodes, never of an element.
    if (property == nullptr || *property == 0 || *property == L'#') return 1;
    StringsIndex* index = GetStringsIndex(language);
    StringsIndex::Column* column = index != nullptr ? index->Find(columnId) : nullptr;
    if (column == nullptr) return 1;
    // A column element lacking the property does not end the search: if the first has no such
    // child and the second does, the second's text is returned. A child that exists but has no
    // text still counts as found.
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
    // Calls the setter once for each loaded language; without strings documents it does nothing.
    for (const CString& language : m_languages) SetLocalizedColumnPropertyValue(property, columnId, language, value);
}

void CEncapFamily::DeleteLocalizedCellsValues(const wchar_t*, const wchar_t*, bool) {}

}  // namespace partfam
