// The evaluated table: every member's cells as values, cells added for formula columns, what is
// not a member's cell left as stored, and the failures that stop the export.
#include "family_fixture.h"

#include <partfam/unit_evaluator.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace partfam;
using namespace partfam::familytest;

namespace {

const std::wstring kDeclaration = L"<?xml version='1.0' encoding='UTF-16'?>\n";

// A raw column A, B whose cells hold formulas, C with a column formula only, a string column.
const std::wstring kColumns =
    L"<Column ColumnId='RID' ValueType='string'/>"
    L"<Column ColumnId='A' ValueType='double' UnitType='mm'/>"
    L"<Column ColumnId='B' ValueType='double' UnitType='mm'/>"
    L"<Column ColumnId='C' ValueType='double' UnitType='mm' ColumnwideValue='{A}*3'/>"
    L"<Column ColumnId='S' ValueType='string' ColumnwideValue='{RID}-x'/>";

struct Exported {
    std::unique_ptr<CEncapFamily> family;
    CEncapFamilyTable* table = nullptr;

    explicit Exported(const std::wstring& familyXml, const std::vector<CString>& strings = {})
        : family(std::make_unique<CEncapFamily>(familyXml.c_str(), strings, L"", new CUnitEvaluator(), false)),
          table(family->GetEncapFamilyTable())
    {
    }
    // The export's text; "failed" when it gives false, with out as it was.
    std::wstring Text() const
    {
        CComBSTR out(L"before");
        if (!table->GetEvaluatedXml(out)) return std::wstring(L"failed:") + out.m_str;
        return out.m_str;
    }
};

// The exported table of those columns (as written in the fixtures) and rows (as serialized).
std::wstring TableOf(std::wstring columns, const std::wstring& rows)
{
    std::replace(columns.begin(), columns.end(), L'\'', L'"');
    return L"<FamilyTable><Columns>" + columns + L"</Columns><Rows>" + rows + L"</Rows></FamilyTable>";
}

TEST(EvaluatedXml, every_member_gets_a_value_for_every_column)
{
    const std::wstring rows =
        L"<Row RowId='R1'><Cell ColumnId='RID'>R1</Cell><Cell ColumnId='A'>10</Cell>"
        L"<Cell ColumnId='B'>{A}+2 mm</Cell></Row>"
        L"<Row RowId='R2'><Cell ColumnId='RID'>R2</Cell></Row>";
    Exported exported(TableXml(kColumns, rows));
    // R2's A and B are empty, still values; C, which needs a number from A, is none.
    EXPECT_EQ(
        exported.Text(),
        kDeclaration +
            TableOf(kColumns,
                    L"<Row RowId=\"R1\"><Cell ColumnId=\"RID\">R1</Cell><Cell ColumnId=\"A\">10</Cell>"
                    L"<Cell ColumnId=\"B\">12</Cell><Cell ColumnId=\"C\">30</Cell>"
                    L"<Cell ColumnId=\"S\">R1-x</Cell></Row>"
                    L"<Row RowId=\"R2\"><Cell ColumnId=\"RID\">R2</Cell><Cell ColumnId=\"A\"/><Cell ColumnId=\"B\"/>"
                    L"<Cell ColumnId=\"S\">R2-x</Cell></Row>")
                .c_str());
}

TEST(EvaluatedXml, leaves_the_family_alone_and_repeats_itself)
{
    Exported exported(TableXml(kColumns, L"<Row RowId='R1'><Cell ColumnId='A'>{C}</Cell></Row>"));
    CComBSTR before;
    exported.family->GetFamilyXML().GetXml(before);
    const std::wstring first = exported.Text();
    const std::wstring second = exported.Text();
    CComBSTR after;
    exported.family->GetFamilyXML().GetXml(after);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(before.m_str, after.m_str);
    // A refers to C, which refers to A: both keep what they hold, and nothing is added for C.
    EXPECT_NE(first.find(L"<Row RowId=\"R1\"><Cell ColumnId=\"A\">{C}</Cell><Cell ColumnId=\"RID\"/>"
                         L"<Cell ColumnId=\"B\"/><Cell ColumnId=\"S\">-x</Cell></Row>"),
              std::wstring::npos)
        << first;
}

// Values that cannot be read: the cell keeps its text, a column without a cell gets none.
TEST(EvaluatedXml, cells_that_cannot_be_read_keep_their_text)
{
    const std::wstring columns =
        L"<Column ColumnId='W' ValueType='double' UnitType='mm'/>"
        L"<Column ColumnId='C1' ValueType='double' UnitType='mm' ColumnwideValue='{C2}+1'/>"
        L"<Column ColumnId='C2' ValueType='double' UnitType='mm' ColumnwideValue='{C1}+1'/>"
        L"<Column ColumnId='D' ValueType='double' UnitType='mm' ColumnwideValue='{C1}*2'/>"
        L"<Column ColumnId='X' ValueType='double' UnitType='mm' ColumnwideValue='{W}*{W}'/>"
        L"<Column ColumnId='N' ValueType='integer' UnitType='ul'/>";
    const std::wstring rows =
        L"<Row RowId='r1'><Cell ColumnId='W'>2mm*3mm</Cell><Cell ColumnId='C1'>{C2}*2</Cell>"
        L"<Cell ColumnId='N'>{W}+</Cell></Row>"
        L"<Row RowId='r2'><Cell ColumnId='W'>4</Cell><Cell ColumnId='X'>5</Cell></Row>";
    Exported exported(TableXml(columns, rows));
    EXPECT_EQ(exported.Text(),
              kDeclaration + TableOf(columns,
                                     L"<Row RowId=\"r1\"><Cell ColumnId=\"W\">2mm*3mm</Cell>"
                                     L"<Cell ColumnId=\"C1\">{C2}*2</Cell><Cell ColumnId=\"N\">{W}+</Cell></Row>"
                                     L"<Row RowId=\"r2\"><Cell ColumnId=\"W\">4</Cell><Cell ColumnId=\"X\">5</Cell>"
                                     L"<Cell ColumnId=\"N\"/></Row>"));
}

// Nodes that are not a member's cells stay as they are stored; the members around them are
// exported as usual.
TEST(EvaluatedXml, what_is_not_a_members_cell_stays_as_stored)
{
    struct Case {
        const char* name;
        std::wstring rows;
        std::wstring expected;
    };
    const Case cases[] = {
        {"comment among rows and cells", L"<!--a--><Row RowId='R1'><!--b--><Cell ColumnId='A'>1+1</Cell></Row>",
         L"<!--a--><Row RowId=\"R1\"><!--b--><Cell ColumnId=\"A\">2</Cell><Cell ColumnId=\"RID\"/><Cell "
         L"ColumnId=\"B\"/>"
         L"<Cell ColumnId=\"C\">6</Cell><Cell ColumnId=\"S\">-x</Cell></Row>"},
        {"cell naming no column", L"<Row RowId='R1'><Cell ColumnId='Gone'>1+1</Cell></Row>",
         L"<Row RowId=\"R1\"><Cell ColumnId=\"Gone\">1+1</Cell><Cell ColumnId=\"RID\"/><Cell ColumnId=\"A\"/><Cell "
         L"ColumnId=\"B\"/>"
         L"<Cell ColumnId=\"S\">-x</Cell></Row>"},
        // The table reads a cell by its exact column id: "c" is not C's cell, so C's value,
        // from the formula, is not written over it, and C gets a cell of its own once.
        {"column id in another case", L"<Row RowId='R1'><Cell ColumnId='A'>2</Cell><Cell ColumnId='c'>7</Cell></Row>",
         L"<Row RowId=\"R1\"><Cell ColumnId=\"A\">2</Cell><Cell ColumnId=\"c\">7</Cell><Cell ColumnId=\"RID\"/><Cell "
         L"ColumnId=\"B\"/>"
         L"<Cell ColumnId=\"C\">6</Cell>"
         L"<Cell ColumnId=\"S\">-x</Cell></Row>"},
        {"second cell of a column", L"<Row RowId='R1'><Cell ColumnId='A'>1+1</Cell><Cell ColumnId='A'>5+5</Cell></Row>",
         L"<Row RowId=\"R1\"><Cell ColumnId=\"A\">2</Cell><Cell ColumnId=\"A\">5+5</Cell><Cell ColumnId=\"RID\"/><Cell "
         L"ColumnId=\"B\"/>"
         L"<Cell ColumnId=\"C\">6</Cell>"
         L"<Cell ColumnId=\"S\">-x</Cell></Row>"},
        {"element that is no cell", L"<Row RowId='R1'><Note ColumnId='A'>1+1</Note></Row>",
         L"<Row RowId=\"R1\"><Note ColumnId=\"A\">1+1</Note><Cell ColumnId=\"RID\"/><Cell ColumnId=\"A\"/><Cell "
         L"ColumnId=\"B\"/>"
         L"<Cell ColumnId=\"S\">-x</Cell></Row>"},
        // The table skipped the second row at load: its cells are not R1's.
        {"row repeating an id",
         L"<Row RowId='R1'><Cell ColumnId='A'>1</Cell></Row><Row RowId='r1'><Cell ColumnId='A'>9</Cell></Row>",
         L"<Row RowId=\"R1\"><Cell ColumnId=\"A\">1</Cell><Cell ColumnId=\"RID\"/><Cell ColumnId=\"B\"/><Cell "
         L"ColumnId=\"C\">3</Cell>"
         L"<Cell ColumnId=\"S\">-x</Cell>"
         L"</Row><Row RowId=\"r1\"><Cell ColumnId=\"A\">9</Cell></Row>"},
        {"element that is no row", L"<Member RowId='R1'><Cell ColumnId='A'>1+1</Cell></Member>",
         L"<Member RowId=\"R1\"><Cell ColumnId=\"A\">1+1</Cell></Member>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exported exported(TableXml(kColumns, c.rows));
        EXPECT_EQ(exported.Text(), kDeclaration + TableOf(kColumns, c.expected));
    }
}

// Values and ids are written with the escapes of the document's own serialization, and read
// back through them; markup of every kind passes unchanged.
TEST(EvaluatedXml, texts_are_escaped_as_the_document_writes_them)
{
    const std::wstring columns =
        L"<Column ColumnId='x&amp;y' ValueType='string'/>"
        L"<Column ColumnId='T' ValueType='string' ColumnwideValue='{x&amp;y}&#13;&#233;'/>";
    const std::wstring rows =
        L"<Row RowId='a&quot;1' Note='&lt;&gt;'><?keep this?><Cell ColumnId='x&amp;y'>p&lt;q&gt;r</Cell>"
        L"<Cell ColumnId='U'><![CDATA[<raw>]]></Cell></Row>"
        L"<Row RowId='r2'><Cell ColumnId='T'>x<b/>y</Cell></Row>";
    Exported exported(TableXml(columns, rows));
    EXPECT_EQ(
        exported.Text(),
        kDeclaration + TableOf(L"<Column ColumnId='x&amp;y' ValueType='string'/>"
                               L"<Column ColumnId='T' ValueType='string' ColumnwideValue='{x&amp;y}&#13;\u00e9'/>",
                               L"<Row RowId=\"a&quot;1\" Note=\"&lt;&gt;\"><?keep this?>"
                               L"<Cell ColumnId=\"x&amp;y\">p&lt;q&gt;r</Cell>"
                               L"<Cell ColumnId=\"U\"><![CDATA[<raw>]]></Cell>"
                               L"<Cell ColumnId=\"T\">p&lt;q&gt;r&#13;\u00e9</Cell></Row>"
                               L"<Row RowId=\"r2\"><Cell ColumnId=\"T\">xy</Cell><Cell ColumnId=\"x&amp;y\"/></Row>"));
}

TEST(EvaluatedXml, elements_without_ids_stop_the_export)
{
    for (const wchar_t* rows : {L"<Row><Cell ColumnId='A'>1</Cell></Row>",
                                L"<Row RowId='R1'><Cell ColumnId='A'>1</Cell></Row><Row RowId=''/><Note/>",
                                L"<Row RowId='R1'><Cell>1</Cell></Row>",
                                L"<Row RowId='R1'><Cell ColumnId='A'>1</Cell><Comment>x</Comment></Row>"}) {
        SCOPED_TRACE(ToUtf8(rows));
        Exported exported(TableXml(kColumns, rows));
        EXPECT_EQ(exported.Text(), L"failed:before");
    }
}

TEST(EvaluatedXml, every_rows_container_and_none)
{
    const std::wstring columns = L"<Column ColumnId='A' ValueType='double' UnitType='mm' ColumnwideValue='2*3'/>";
    const std::wstring twoContainers = L"<Family><FamilyTable a='1'><Columns>" + columns +
                                       L"</Columns><Rows><Row RowId='r1'/></Rows><Rows><Row RowId='r2'/></Rows>"
                                       L"</FamilyTable></Family>";
    const std::wstring shown = L"<Column ColumnId=\"A\" ValueType=\"double\" UnitType=\"mm\" ColumnwideValue=\"2*3\"/>";
    EXPECT_EQ(Exported(twoContainers).Text(),
              kDeclaration + L"<FamilyTable a=\"1\"><Columns>" + shown +
                  L"</Columns><Rows><Row RowId=\"r1\"><Cell ColumnId=\"A\">6</Cell></Row></Rows>"
                  L"<Rows><Row RowId=\"r2\"><Cell ColumnId=\"A\">6</Cell></Row></Rows></FamilyTable>");
    const std::wstring noRows = L"<Family><FamilyTable><Columns>" + columns + L"</Columns></FamilyTable></Family>";
    EXPECT_EQ(Exported(noRows).Text(), kDeclaration + L"<FamilyTable><Columns>" + shown + L"</Columns></FamilyTable>");
    CComBSTR out(L"before");
    EXPECT_FALSE(CEncapFamilyTable().GetEvaluatedXml(out));
    EXPECT_STREQ(out.m_str, L"before");
}

TEST(EvaluatedXml, values_are_read_in_the_actual_language)
{
    const std::wstring family = TableXml(L"<Column ColumnId='Name' ValueType='string' Hidden='false'/>",
                                         L"<Row RowId='r1'><Cell ColumnId='Name'>bolt</Cell></Row>"
                                         L"<Row RowId='r2'/>");
    const CString german =
        L"<FamilyStrings xml:lang='de-DE'><Table><ColumnStrings ColumnId='Name'><Rows>"
        L"<CellString RowId='r1'>Schraube</CellString><CellString RowId='r2'>Mutter</CellString>"
        L"</Rows></ColumnStrings></Table></FamilyStrings>";
    const std::wstring text = Exported(family, {german}).Text();
    EXPECT_NE(text.find(L"<Row RowId=\"r1\"><Cell ColumnId=\"Name\">Schraube</Cell></Row>"
                        L"<Row RowId=\"r2\"><Cell ColumnId=\"Name\">Mutter</Cell></Row>"),
              std::wstring::npos)
        << text;
}

}  // namespace
