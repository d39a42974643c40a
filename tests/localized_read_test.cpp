// Reads of the family's localized strings: column properties and cell strings by exact id, in
// a language matched without regard to case, and what a change of the document shows.
#include "family_fixture.h"

namespace partfam {

// Opens a family together with strings documents in several languages and checks what its
// localized reads report: 0 with the text in out, or 1 with out left as it was. The fixture folds
// both outcomes into one string, the text or "<1>", so that a table of cases can list hits and
// misses side by side. Column properties are read from the family directly, cell strings through
// this struct, which forwards to the two overloads. One test edits the strings XML between reads,
// so each read has to reflect the document as it stands at that moment.
struct CEncapFamilyTestAccess {
    static long GetLocalizedCellValue(const CEncapFamily& family, const wchar_t* rowId, const wchar_t* columnId,
                                      const wchar_t* language, CString& out)
    {
        return family.GetLocalizedCellValue(rowId, columnId, language, out);
    }
    static long GetLocalizedCellValue(const CEncapFamily& family, const wchar_t* rowId, const wchar_t* columnId,
                                      CString& out)
    {
        return family.GetLocalizedCellValue(rowId, columnId, out);
    }
};

}  // namespace partfam

using namespace partfam;
using namespace partfam::familytest;

namespace {

// Column Name has no title here and row r1 no cell text, so the text a read returns can only come
// from a strings document. Ids such as Split or NoRows are not columns of this table at all, yet
// their strings are found: the look-up goes by the strings document alone.
const wchar_t* const kFamily =
    LR"(<Family><FamilyTable><Columns>
  <Column ColumnId="Name" ValueType="string"/>
</Columns><Rows><Row RowId="r1"/></Rows></FamilyTable></Family>)";

// Ids that hold quotes, brackets and query syntax, beside plain ones that differ only in case.
const wchar_t* const kStringsEnUs =
    LR"(<FamilyStrings xml:lang="en-US">
  <Table>
    <ColumnStrings ColumnId="Name">
      <Title>Name</Title>
      <ColumnwideValue>"Bolt " &amp; {Size}</ColumnwideValue>
      <Rows>
        <CellString RowId="r1">Hex bolt</CellString>
        <CellString RowId="r1">second of r1</CellString>
        <CellString RowId="R2">upper R2</CellString>
        <CellString RowId="a'b&quot;c]">quoted row</CellString>
        <CellString RowId="x' or '1'='1">injected row</CellString>
        <CellString RowId="">empty row id</CellString>
      </Rows>
    </ColumnStrings>
    <ColumnStrings ColumnId="name"><Title>lower-case name</Title></ColumnStrings>
    <ColumnStrings ColumnId="a&quot;b']">
      <Title>quoted column</Title>
      <Rows><CellString RowId="r1">quoted column cell</CellString></Rows>
    </ColumnStrings>
    <ColumnStrings ColumnId="*"><Title>star</Title></ColumnStrings>
    <ColumnStrings ColumnId="Split"><Title>first Split</Title></ColumnStrings>
    <ColumnStrings ColumnId="Split">
      <Title>second Split</Title>
      <ColumnwideValue>{A}+1</ColumnwideValue>
      <Rows><CellString RowId="r9">in the second</CellString></Rows>
    </ColumnStrings>
    <ColumnStrings ColumnId="NoRows"><Title>no rows</Title></ColumnStrings>
  </Table>
</FamilyStrings>)";

// There is no ColumnwideValue here, although en-US has one for the same column. Reading it in
// de-DE must give "<1>", which shows that a miss in one language does not fall back to another.
const wchar_t* const kStringsDeDe =
    LR"(<FamilyStrings xml:lang="de-DE">
  <Table>
    <ColumnStrings ColumnId="Name">
      <Title>Bezeichnung</Title>
      <Rows><CellString RowId="r1">Sechskantschraube</CellString></Rows>
    </ColumnStrings>
  </Table>
</FamilyStrings>)";

// Each test gets a family of its own, so the edits that one test makes to the strings never reach
// the next.
class LocalizedReadTest : public ::testing::Test {
protected:
    // The order matters: en-US becomes strings document 0, the one that StringsRoot(0) and
    // GetStringsFamilyXML(0, ...) open below, and reads without a language are expected to give
    // its text.
    void SetUp() override { family = OpenFamily(kFamily, {kStringsEnUs, kStringsDeDe}); }

    // The property's text, or "<1>" when the read reports nothing; out must stay as it was then.
    std::wstring Property(const wchar_t* property, const wchar_t* columnId, const wchar_t* language)
    {
        // A text that neither strings document holds, so a miss that clears or overwrites out is
        // noticed.
        CString out(L"unchanged");
        // A null language selects the overload without that argument instead of being passed on,
        // which lets one table of cases exercise both overloads.
        const long result = language != nullptr
                                ? family->GetLocalizedColumnPropertyValue(property, columnId, language, out)
                                : family->GetLocalizedColumnPropertyValue(property, columnId, out);
        if (result == 0) return out.str();
        // A miss must be exactly 1, not just any nonzero result. EXPECT is used because ASSERT
        // cannot be used in a function that returns a value.
        EXPECT_EQ(result, 1);
        EXPECT_EQ(out, L"unchanged");
        return L"<1>";
    }
    // Works like Property, with the same "<1>" for a miss, but goes through the test access struct
    // and takes the row id before the column id.
    std::wstring Cell(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* language)
    {
        CString out(L"unchanged");
        const long result = language != nullptr
                                ? CEncapFamilyTestAccess::GetLocalizedCellValue(*family, rowId, columnId, language, out)
                                : CEncapFamilyTestAccess::GetLocalizedCellValue(*family, rowId, columnId, out);
        if (result == 0) return out.str();
        EXPECT_EQ(result, 1);
        EXPECT_EQ(out, L"unchanged");
        return L"<1>";
    }
    // The returned node stays usable after the local parser is gone and refers to the family's own
    // document, not to a copy: an edit made through it must show in the next read.
    XMLNode StringsRoot(int index)
    {
        XMLParser strings;
        EXPECT_TRUE(family->GetStringsFamilyXML(index, strings));
        return strings.GetRootNode();
    }

    std::unique_ptr<CEncapFamily> family;
};

TEST_F(LocalizedReadTest, column_properties_by_exact_id_in_a_language_of_any_case)
{
    struct Case {
        const wchar_t* property;
        const wchar_t* columnId;
        const wchar_t* language;  // null: the actual language
        const wchar_t* expected;
    };
    // Language matching ignores case ("DE-de" finds de-DE), while property names and ids do not
    // ("title" and "NAME" miss). Rows holds elements, so its value is the text of its six cells
    // run together in document order. "#text" and "" name no child element and miss. An empty
    // language matches nothing; it does not stand for the actual language. The first Split has no
    // ColumnwideValue, so the search goes on to the second and finds {A}+1.
    const Case cases[] = {
        {L"Title", L"Name", L"en-US", L"Name"},
        {L"Title", L"Name", nullptr, L"Name"},
        {L"Title", L"Name", L"de-DE", L"Bezeichnung"},
        {L"Title", L"Name", L"DE-de", L"Bezeichnung"},
        {L"ColumnwideValue", L"Name", L"en-US", L"\"Bolt \" & {Size}"},
        {L"ColumnwideValue", L"Name", L"de-DE", L"<1>"},
        {L"Title", L"name", L"en-US", L"lower-case name"},
        {L"Title", L"NAME", L"en-US", L"<1>"},
        {L"title", L"Name", L"en-US", L"<1>"},
        {L"Rows", L"Name", L"en-US", L"Hex boltsecond of r1upper R2quoted rowinjected rowempty row id"},
        {L"#text", L"Name", L"en-US", L"<1>"},
        {L"", L"Name", L"en-US", L"<1>"},
        {L"Title", L"Missing", L"en-US", L"<1>"},
        {L"Title", L"Name", L"fr-FR", L"<1>"},
        {L"Title", L"Name", L"", L"<1>"},
        // The first match in document order, whichever ColumnStrings of the id holds it.
        {L"Title", L"Split", L"en-US", L"first Split"},
        {L"ColumnwideValue", L"Split", L"en-US", L"{A}+1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.property) + " " + ToUtf8(c.columnId));
        EXPECT_EQ(Property(c.property, c.columnId, c.language), c.expected);
    }
}

TEST_F(LocalizedReadTest, ids_with_quotes_and_brackets_match_only_themselves)
{
    // The document writes this id with &quot;, so the parsed id holds both kinds of quote. No
    // single XPath 1.0 string literal can hold both, so simply quoting the id inside a query would
    // not find it.
    EXPECT_EQ(Property(L"Title", L"a\"b']", L"en-US"), L"quoted column");
    EXPECT_EQ(Cell(L"r1", L"a\"b']", L"en-US"), L"quoted column cell");
    // The star is matched as a plain id: the result is the title of the column called "*", not
    // "Name", the first title in the document.
    EXPECT_EQ(Property(L"Title", L"*", L"en-US"), L"star");
    // Shortened ids and pieces of query syntax. Pasted into a query unescaped, "' or '1'='1" would
    // hold for every column and the one with "//Title" would select every title; here each has to
    // miss.
    for (const wchar_t* id : {L"a\"b'", L"a", L"']", L"' or '1'='1", L"\"] | //Title | x[\"", L"Name' or 'x'='x"}) {
        SCOPED_TRACE(ToUtf8(id));
        EXPECT_EQ(Property(L"Title", id, L"en-US"), L"<1>");
        EXPECT_EQ(Cell(L"r1", id, L"en-US"), L"<1>");
    }

    EXPECT_EQ(Cell(L"a'b\"c]", L"Name", L"en-US"), L"quoted row");
    EXPECT_EQ(Cell(L"x' or '1'='1", L"Name", L"en-US"), L"injected row");
    // Row ids are taken just as literally. The row "x' or '1'='1" exists and was found by its full
    // text above, but neither its head nor its tail finds it, and "*" does not act as a wildcard
    // that would give "Hex bolt".
    for (const wchar_t* id : {L"a'b", L"x", L"' or '1'='1", L"r1' or '1'='1", L"*"}) {
        SCOPED_TRACE(ToUtf8(id));
        EXPECT_EQ(Cell(id, L"Name", L"en-US"), L"<1>");
    }
}

TEST_F(LocalizedReadTest, cell_strings_by_exact_row_and_column_id)
{
    struct Case {
        const wchar_t* rowId;
        const wchar_t* columnId;
        const wchar_t* language;
        const wchar_t* expected;
    };
    // The empty row id is an ordinary id and finds its own cell. The first Split has no Rows
    // element, so r9 is found in the second. R1 and r2 miss because each differs from an existing
    // id in case.
    const Case cases[] = {
        {L"r1", L"Name", L"en-US", L"Hex bolt"},  // the first of two
        {L"r1", L"Name", nullptr, L"Hex bolt"},    {L"r1", L"Name", L"de-de", L"Sechskantschraube"},
        {L"R2", L"Name", L"en-US", L"upper R2"},   {L"r2", L"Name", L"en-US", L"<1>"},
        {L"R1", L"Name", L"en-US", L"<1>"},        {L"r1", L"name", L"en-US", L"<1>"},  // that column has no Rows
        {L"", L"Name", L"en-US", L"empty row id"}, {L"r9", L"Split", L"en-US", L"in the second"},
        {L"r1", L"NoRows", L"en-US", L"<1>"},      {L"r1", L"Missing", L"en-US", L"<1>"},
        {L"r1", L"Name", L"fr-FR", L"<1>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.rowId) + " " + ToUtf8(c.columnId));
        EXPECT_EQ(Cell(c.rowId, c.columnId, c.language), c.expected);
    }
}

TEST_F(LocalizedReadTest, reads_follow_changes_made_to_the_document)
{
    // Reads first, so that what they remember of the document is put to the test.
    EXPECT_EQ(Cell(L"r1", L"Name", L"en-US"), L"Hex bolt");
    // The misses matter as much as the hit: r7 and Added come into being further down, and a
    // remembered "not found" would hide them.
    EXPECT_EQ(Cell(L"r7", L"Name", L"en-US"), L"<1>");
    EXPECT_EQ(Property(L"Title", L"Added", L"en-US"), L"<1>");

    XMLNode root = StringsRoot(0);
    XMLNode firstCell;
    // The path yields the first CellString of the column, the one that the read of r1 returned, so
    // the edits below act on the very cell that was just read.
    ASSERT_TRUE(root.GetChildNode(L"Table/ColumnStrings[@ColumnId='Name']/Rows/CellString", firstCell));
    firstCell.SetNodeText(CString(L"changed"));
    EXPECT_EQ(Cell(L"r1", L"Name", L"en-US"), L"changed");

    // One renaming has two effects: r7 is now found, and r1 falls through to the second cell with
    // that id.
    firstCell.SetProperty(L"RowId", L"r7");
    EXPECT_EQ(Cell(L"r7", L"Name", L"en-US"), L"changed");
    EXPECT_EQ(Cell(L"r1", L"Name", L"en-US"), L"second of r1");

    XMLNode table;
    ASSERT_TRUE(root.GetChildNode(L"Table", table));
    // AddNode returns the new node, so the Title lands inside the new ColumnStrings and not beside
    // it.
    table.AddNode(L"ColumnStrings", nullptr, L"ColumnId", L"Added").AddNode(L"Title", L"added title");
    EXPECT_EQ(Property(L"Title", L"Added", L"en-US"), L"added title");

    // The other language's document is its own.
    EXPECT_EQ(Cell(L"r1", L"Name", L"de-DE"), L"Sechskantschraube");

    // Content replaced as a whole.
    XMLParser strings;
    ASSERT_TRUE(family->GetStringsFamilyXML(0, strings));
    ASSERT_TRUE(strings.SetXml(
        LR"(<FamilyStrings xml:lang="en-US"><Table><ColumnStrings ColumnId="Name"><Title>new</Title>)"
        LR"(<Rows><CellString RowId="r1">new cell</CellString></Rows></ColumnStrings></Table></FamilyStrings>)"));
    EXPECT_EQ(Cell(L"r1", L"Name", L"en-US"), L"new cell");
    EXPECT_EQ(Property(L"Title", L"Name", L"en-US"), L"new");
    // Added was found a moment ago, so this miss shows that a remembered hit does not outlive the
    // content it came from.
    EXPECT_EQ(Property(L"Title", L"Added", L"en-US"), L"<1>");
}

TEST(localized_read_test, families_without_strings_find_nothing)
{
    auto family = OpenFamily(kFamily, {});
    // The same out goes through all five reads, so the single check at the end covers each of
    // them.
    CString out(L"unchanged");
    EXPECT_EQ(family->GetLocalizedColumnPropertyValue(L"Title", L"Name", out), 1);
    EXPECT_EQ(family->GetLocalizedColumnPropertyValue(L"Title", L"Name", L"en-US", out), 1);
    EXPECT_EQ(CEncapFamilyTestAccess::GetLocalizedCellValue(*family, L"r1", L"Name", out), 1);
    // With no strings document to search, even null ids and a null language are an ordinary miss.
    EXPECT_EQ(family->GetLocalizedColumnPropertyValue(nullptr, nullptr, nullptr, out), 1);
    EXPECT_EQ(CEncapFamilyTestAccess::GetLocalizedCellValue(*family, nullptr, nullptr, nullptr, out), 1);
    EXPECT_EQ(out, L"unchanged");
}

TEST(localized_read_test, column_titles_come_from_the_strings_of_the_language)
{
    auto family = OpenFamily(
        TableXml(
            L"<Column ColumnId='Name' Title='Document title'/><Column ColumnId='Secret' Title='Doc' Hidden='true'/>",
            L"")
            .c_str(),
        {kStringsEnUs, kStringsDeDe,
         LR"(<FamilyStrings xml:lang="fr-FR"><Table><ColumnStrings ColumnId="Secret"><Title>Secret</Title>)"
         LR"(</ColumnStrings></Table></FamilyStrings>)"});
    CEncapFamilyColumn& name = *family->GetEncapFamilyTable()->GetFamilyColumnByID(L"Name");
    CString title;
    // Without a language the en-US title is used, and it takes precedence over the document's own
    // "Document title".
    name.GetTitle(title);
    EXPECT_EQ(title, L"Name");
    name.GetTitle(title, L"de-DE");
    EXPECT_EQ(title, L"Bezeichnung");
    // The fr-FR strings exist but say nothing about column Name, so the title comes from the
    // document and not from en-US or de-DE.
    name.GetTitle(title, L"fr-FR");
    EXPECT_EQ(title, L"Document title");
    // A hidden column keeps its document title.
    family->GetEncapFamilyTable()->GetFamilyColumnByID(L"Secret")->GetTitle(title, L"fr-FR");
    // The fr-FR strings do hold a title for this column, "Secret", so "Doc" shows that they are
    // passed over, not that the look-up failed.
    EXPECT_EQ(title, L"Doc");
    // The table reads localized formulas through the same look-up.
    CString formula;
    // The formula is the ColumnwideValue of the column's strings, with &amp; already turned into a
    // plain ampersand.
    EXPECT_EQ(family->GetEncapFamilyTable()->GetLocalizedFormula(L"Name", L"en-US", formula), 0);
    EXPECT_EQ(formula, L"\"Bolt \" & {Size}");
}

}  // namespace
