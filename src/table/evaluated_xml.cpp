// The table with every cell evaluated, as the text of a document of its own.
//
// The result is what copying the "FamilyTable" element into a new document, writing the values
// into the copy and serializing it would give, but made in one pass over the table's own
// serialization: a second tree, parsed and serialized again, cost twice as much as reading
// every value. The pass reads only what the serializer writes (double-quoted attributes, '<'
// and '>' escaped in attribute values, '<' escaped in text), and writes values with the
// serializer's escapes, so the text is the same.
#include <partfam/table.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace partfam {

namespace {

using namespace std::string_view_literals;

// What the serializer writes for the declaration CreateXmlDocument(L"UTF-16") makes.
constexpr wchar_t kDeclaration[] = L"<?xml version='1.0' encoding='UTF-16'?>\n";

// The entity the serializer writes for c: in text for markup and carriage returns, in an
// attribute value also for quotes and the other white space; null where c stands as it is.
const wchar_t* EntityFor(wchar_t c, bool attribute)
{
    switch (c) {
        case L'<':
            return L"&lt;";
        case L'>':
            return L"&gt;";
        case L'&':
            return L"&amp;";
        case L'\r':
            return L"&#13;";
        case L'"':
            return attribute ? L"&quot;" : nullptr;
        case L'\n':
            return attribute ? L"&#10;" : nullptr;
        case L'\t':
            return attribute ? L"&#9;" : nullptr;
        default:
            return nullptr;
    }
}

// text as the serializer writes it in character data, or in an attribute value.
template <typename Out>
void AppendEscaped(Out& out, std::wstring_view text, bool attribute)
{
    if (text.find_first_of(attribute ? L"<>&\"\n\r\t" : L"<>&\r") == std::wstring_view::npos) {
        out.append(text);
        return;
    }
    for (wchar_t c : text) {
        if (const wchar_t* entity = EntityFor(c, attribute)) {
            out += entity;
        } else {
            out += c;
        }
    }
}

// An attribute value as written between its quotes, its references resolved.
void Unescape(CString& out, std::wstring_view text)
{
    std::wstring value;
    value.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t semicolon = text[i] == L'&' ? text.find(L';', i) : std::wstring_view::npos;
        if (semicolon == std::wstring_view::npos) {
            value += text[i];
            continue;
        }
        const std::wstring_view name = text.substr(i + 1, semicolon - i - 1);
        unsigned long code = 0;
        if (name == L"lt") {
            code = L'<';
        } else if (name == L"gt") {
            code = L'>';
        } else if (name == L"amp") {
            code = L'&';
        } else if (name == L"quot") {
            code = L'"';
        } else if (name == L"apos") {
            code = L'\'';
        } else if (name.size() > 1 && name[0] == L'#') {
            const bool hex = name[1] == L'x';
            const std::wstring digits(name.substr(hex ? 2 : 1));
            code = std::wcstoul(digits.c_str(), nullptr, hex ? 16 : 10);
        }
        if (code == 0) {
            value += text[i];
            continue;
        }
        if (sizeof(wchar_t) == 2 && code > 0xFFFF) {
            code -= 0x10000;
            value += static_cast<wchar_t>(0xD800 + (code >> 10));
            value += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
        } else {
            value += static_cast<wchar_t>(code);
        }
        i = semicolon;
    }
    out = CString(std::move(value));
}

// One node of the serialized text: [begin, end).
struct Markup {
    enum Kind { kText, kOther, kStart, kEnd } kind = kText;
    size_t begin = 0;
    size_t end = 0;
    bool empty = false;  // a start tag that closes itself
    std::wstring_view name;
};

class SerializedTree {
public:
    explicit SerializedTree(std::wstring_view text) : m_text(text) {}

    std::wstring_view Text(const Markup& markup) const
    {
        return m_text.substr(markup.begin, markup.end - markup.begin);
    }

    // The node at at; false at the end of the text or where it is not what the serializer writes.
    bool Next(size_t at, Markup& out) const
    {
        if (at >= m_text.size()) return false;
        out = Markup();
        out.begin = at;
        if (m_text[at] != L'<') {
            out.kind = Markup::kText;
            out.end = std::min(m_text.find(L'<', at), m_text.size());
            return true;
        }
        auto closedBy = [&](std::wstring_view close, size_t from) {
            const size_t found = m_text.find(close, at + from);
            if (found == std::wstring_view::npos) return false;
            out.end = found + close.size();
            return true;
        };
        const wchar_t second = at + 1 < m_text.size() ? m_text[at + 1] : L'\0';
        if (second == L'/') {
            out.kind = Markup::kEnd;
            return closedBy(L">"sv, 2);
        }
        if (second == L'?') {
            out.kind = Markup::kOther;
            return closedBy(L"?>"sv, 2);
        }
        if (second == L'!') {
            out.kind = Markup::kOther;
            const std::wstring_view rest = m_text.substr(at);
            if (rest.substr(0, 4) == L"<!--"sv) return closedBy(L"-->"sv, 4);
            if (rest.substr(0, 9) == L"<![CDATA["sv) return closedBy(L"]]>"sv, 9);
            return closedBy(L">"sv, 2);
        }
        // A start tag ends at its first '>': the serializer writes none inside attribute values.
        const size_t i = m_text.find(L'>', at + 1);
        if (i == std::wstring_view::npos) return false;
        out.kind = Markup::kStart;
        out.end = i + 1;
        out.empty = m_text[i - 1] == L'/';
        size_t nameEnd = at + 1;
        while (nameEnd < i && m_text[nameEnd] != L' ' && m_text[nameEnd] != L'/') ++nameEnd;
        out.name = m_text.substr(at + 1, nameEnd - at - 1);
        return true;
    }

    // The end of the element whose start tag is start, its end tag included; npos when the text
    // ends first.
    size_t ElementEnd(const Markup& start) const
    {
        if (start.empty) return start.end;
        size_t depth = 1;
        Markup node;
        for (size_t at = start.end; Next(at, node); at = node.end) {
            if (node.kind == Markup::kStart && !node.empty) ++depth;
            if (node.kind == Markup::kEnd && --depth == 0) return node.end;
        }
        return std::wstring_view::npos;
    }

    // The attribute's value in a start tag, its references resolved (into scratch when it has
    // any); false when the tag has none of that name.
    bool Attribute(const Markup& start, std::wstring_view name, CString& scratch, std::wstring_view& out) const
    {
        const std::wstring_view tag = Text(start);
        size_t at = 1 + start.name.size();
        while (at < tag.size()) {
            while (at < tag.size() && tag[at] == L' ') ++at;
            const size_t equals = tag.find(L'=', at);
            if (equals == std::wstring_view::npos || equals + 1 >= tag.size() || tag[equals + 1] != L'"') return false;
            const size_t close = tag.find(L'"', equals + 2);
            if (close == std::wstring_view::npos) return false;
            if (tag.substr(at, equals - at) == name) {
                out = tag.substr(equals + 2, close - equals - 2);
                if (out.find(L'&') != std::wstring_view::npos) {
                    Unescape(scratch, out);
                    out = scratch.str();
                }
                return true;
            }
            at = close + 1;
        }
        return false;
    }

private:
    std::wstring_view m_text;
};

// The text of the result, growing where the CComBSTR that takes it will own it: it is as large
// as the table's own text, and copying it once more would cost a tenth of the export. Its
// memory is what SysAllocString gives and SysFreeString releases: the C heap's.
class OwnedText {
public:
    OwnedText() = default;
    OwnedText(const OwnedText&) = delete;
    OwnedText& operator=(const OwnedText&) = delete;
    ~OwnedText() { std::free(m_data); }

    void reserve(size_t capacity)
    {
        if (capacity <= m_capacity || m_failed) return;
        auto* grown = static_cast<wchar_t*>(std::realloc(m_data, (capacity + 1) * sizeof(wchar_t)));
        if (grown == nullptr) {
            m_failed = true;
            return;
        }
        m_data = grown;
        m_capacity = capacity;
    }
    void append(std::wstring_view text)
    {
        if (m_size + text.size() > m_capacity) reserve(std::max(m_size + text.size(), m_capacity + m_capacity / 2));
        if (m_failed) return;
        std::wmemcpy(m_data + m_size, text.data(), text.size());
        m_size += text.size();
    }
    OwnedText& operator+=(std::wstring_view text)
    {
        append(text);
        return *this;
    }
    OwnedText& operator+=(wchar_t c)
    {
        append(std::wstring_view(&c, 1));
        return *this;
    }
    // Null when memory ran out on the way.
    wchar_t* Release()
    {
        reserve(m_size);
        if (m_failed || m_data == nullptr) return nullptr;
        m_data[m_size] = L'\0';
        wchar_t* text = m_data;
        m_data = nullptr;
        m_size = m_capacity = 0;
        return text;
    }

private:
    wchar_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
    bool m_failed = false;
};

// The start tag as one that is followed by content.
void AppendOpened(OwnedText& out, std::wstring_view tag, bool empty)
{
    if (empty) {
        out.append(tag.substr(0, tag.size() - 2));
        out += L'>';
    } else {
        out.append(tag);
    }
}

// The start tag as one that closes itself.
void AppendClosed(OwnedText& out, std::wstring_view tag, bool empty)
{
    if (empty) {
        out.append(tag);
    } else {
        out.append(tag.substr(0, tag.size() - 1));
        out += L"/>";
    }
}

}  // namespace

bool CEncapFamilyTable::GetEvaluatedXml(CComBSTR& out) const
{
    if (!m_tableNode.IsNode()) return false;
    CComBSTR serialized;
    if (!m_tableNode.GetXml(serialized)) return false;
    const std::wstring_view text(serialized.m_str, serialized.Length());
    const SerializedTree tree(text);

    // A cell is the column's when it carries exactly the id the column reads its cells by.
    std::vector<CEncapFamilyColumn*> columns;
    std::unordered_map<std::wstring_view, size_t> columnByCellId;
    for (const CString& id : m_columnIds) {
        CEncapFamilyColumn* column = GetFamilyColumnByID(id);
        columnByCellId.emplace(column->GetColumnID().str(), columns.size());
        columns.push_back(column);
    }
    CString language;
    GetActualLanguage(language);

    OwnedText result;
    result.reserve(text.size() + text.size() / 4);
    result += kDeclaration;
    Markup root;
    if (!tree.Next(0, root) || root.kind != Markup::kStart) return false;
    result.append(tree.Text(root));

    // The cells a member has none for, in table order: a value that cannot be read adds none.
    std::vector<char> hasCell(columns.size());
    std::wstring added;
    CString rowId, value, scratch;
    std::wstring_view id;
    auto addMissingCells = [&]() {
        added.clear();
        for (size_t c = 0; c < columns.size(); ++c) {
            if (hasCell[c]) continue;
            if (columns[c]->GetValue(rowId, language, value) != CTableEvaluator::EvalOk) continue;
            added += L"<Cell ColumnId=\"";
            AppendEscaped(added, columns[c]->GetColumnID().str(), true);
            if (value.IsEmpty()) {
                added += L"\"/>";
            } else {
                added += L"\">";
                AppendEscaped(added, value.str(), false);
                added += L"</Cell>";
            }
        }
    };

    // A member's row: its cells with their values, then the cells it lacks. at is past the
    // row's start tag; returns past its end tag, npos for a cell without "ColumnId".
    auto exportRow = [&](const Markup& start) -> size_t {
        std::fill(hasCell.begin(), hasCell.end(), 0);
        if (start.empty) {
            addMissingCells();
            if (added.empty()) {
                result.append(tree.Text(start));
            } else {
                AppendOpened(result, tree.Text(start), true);
                result += added;
                result += L"</";
                result.append(start.name);
                result += L'>';
            }
            return start.end;
        }
        result.append(tree.Text(start));
        Markup node;
        for (size_t at = start.end; tree.Next(at, node);) {
            if (node.kind == Markup::kEnd) {
                addMissingCells();
                result += added;
                result.append(tree.Text(node));
                return node.end;
            }
            if (node.kind != Markup::kStart) {
                result.append(tree.Text(node));
                at = node.end;
                continue;
            }
            if (!tree.Attribute(node, L"ColumnId"sv, scratch, id)) return std::wstring_view::npos;
            const size_t end = tree.ElementEnd(node);
            if (end == std::wstring_view::npos) return end;
            // The row's cell for a column is its first "Cell" with exactly the column's id, as
            // every read of the table finds it; a cell it does not read keeps its text.
            auto found = node.name == L"Cell"sv ? columnByCellId.find(id) : columnByCellId.end();
            if (found == columnByCellId.end() || hasCell[found->second]) {
                result.append(text.substr(node.begin, end - node.begin));
                at = end;
                continue;
            }
            hasCell[found->second] = 1;
            CEncapFamilyColumn* column = columns[found->second];
            if (column->GetValue(rowId, language, value) != CTableEvaluator::EvalOk) {
                result.append(text.substr(node.begin, end - node.begin));
            } else if (value.IsEmpty()) {
                AppendClosed(result, tree.Text(node), node.empty);
            } else {
                AppendOpened(result, tree.Text(node), node.empty);
                AppendEscaped(result, value.str(), false);
                result += L"</Cell>";
            }
            at = end;
        }
        return std::wstring_view::npos;
    };

    // The members are found as the table found them at load: the "Row" elements of every
    // "Rows", the first of each id (without regard to case). Any other node is left as it is.
    std::unordered_set<const CEncapFamilyRow*> members;
    auto exportRows = [&](const Markup& start) -> size_t {
        result.append(tree.Text(start));
        if (start.empty) return start.end;
        Markup node;
        for (size_t at = start.end; tree.Next(at, node);) {
            if (node.kind == Markup::kEnd) {
                result.append(tree.Text(node));
                return node.end;
            }
            if (node.kind != Markup::kStart) {
                result.append(tree.Text(node));
                at = node.end;
                continue;
            }
            if (!tree.Attribute(node, L"RowId"sv, scratch, id)) return std::wstring_view::npos;
            rowId = CString(std::wstring(id));
            const CEncapFamilyRow* member = node.name == L"Row"sv ? GetFamilyRowByID(rowId) : nullptr;
            if (member != nullptr && members.insert(member).second) {
                at = exportRow(node);
                if (at == std::wstring_view::npos) return at;
                continue;
            }
            const size_t end = tree.ElementEnd(node);
            if (end == std::wstring_view::npos) return end;
            result.append(text.substr(node.begin, end - node.begin));
            at = end;
        }
        return std::wstring_view::npos;
    };

    if (!root.empty) {
        Markup node;
        size_t at = root.end;
        for (; tree.Next(at, node);) {
            if (node.kind == Markup::kEnd) break;
            size_t end = node.end;
            if (node.kind == Markup::kStart) {
                end = node.name == L"Rows"sv ? exportRows(node) : tree.ElementEnd(node);
                if (end == std::wstring_view::npos) return false;
                if (node.name != L"Rows"sv) result.append(text.substr(node.begin, end - node.begin));
            } else {
                result.append(tree.Text(node));
            }
            at = end;
        }
        if (node.kind != Markup::kEnd) return false;
        result.append(tree.Text(node));
    }

    wchar_t* done = result.Release();
    if (done == nullptr) return false;
    out.Attach(done);
    return true;
}

}  // namespace partfam
