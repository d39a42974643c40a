// Writes of the family's localized strings: cell strings, column properties, their deletion,
// and the strings documents written to files. Every write is checked against what a family
// opened afresh from the written documents reads, so that the look-ups the writers keep up to
// date in place cannot drift from the documents.
#include "family_fixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace partfam {

// Static forwarders to the family's cell string members, which the tests use through the alias
// Access. The struct has to stay in partfam and outside the anonymous namespace, since a friend
// declaration in a header could not name a type local to this file.
struct CEncapFamilyTestAccess {
    static long GetCell(const CEncapFamily& family, const wchar_t* rowId, const wchar_t* columnId,
                        const wchar_t* language, CString& out)
    {
        return family.GetLocalizedCellValue(rowId, columnId, language, out);
    }
    static void SetCell(CEncapFamily& family, const wchar_t* rowId, const wchar_t* columnId, const wchar_t* language,
                        const wchar_t* value)
    {
        // Null and empty differ: null picks the overload without a language, which writes in the
        // actual language, while an empty text is passed on as a language of its own, that of a
        // document without xml:lang.
        if (language != nullptr) {
            family.SetLocalizedCellValue(rowId, columnId, language, value);
        } else {
            family.SetLocalizedCellValue(rowId, columnId, value);
        }
    }
    static void DeleteCells(CEncapFamily& family, const wchar_t* rowId, const wchar_t* columnId, bool allLanguages)
    {
        // An empty column id means every column, and allLanguages false keeps to the actual
        // language. One call removes the first cell string it finds for the row in a column, so a
        // repeated row needs another call.
        family.DeleteLocalizedCellsValues(rowId, columnId, allLanguages);
    }
    static void DeleteProperties(CEncapFamily& family, const wchar_t* columnId)
    {
        family.DeleteLocalizedColumnPropertyValues(columnId);
    }
};

}  // namespace partfam

using namespace partfam;
using namespace partfam::familytest;
using Access = CEncapFamilyTestAccess;

namespace {

// Name and Split are localized (visible string columns); the others are not.
const wchar_t* const kFamily =
    LR"(<Family><FamilyTable><Columns>
  <Column ColumnId="Name" ValueType="string" Hidden="false"/>
  <Column ColumnId="Split" ValueType="string" Hidden="false"/>
  <Column ColumnId="Code" ValueType="string" Hidden="true"/>
  <Column ColumnId="Size" ValueType="double" UnitType="mm" Hidden="false"/>
</Columns><Rows><Row RowId="r1"/><Row RowId="r2"/></Rows></FamilyTable></Family>)";

// A row id given twice, a column split over two "ColumnStrings" of two "Table" elements, cell
// strings in a "ColumnStrings" without id and for a column and a row the table does not have.
const wchar_t* const kStringsEn =
    LR"(<FamilyStrings xml:lang="en-US">
  <Table>
    <ColumnStrings ColumnId="Name">
      <Title>Name</Title>
      <Rows>
        <CellString RowId="r1">Hex bolt</CellString>
        <CellString RowId="r2">Washer</CellString>
        <CellString RowId="r1">second of r1</CellString>
        <CellString RowId="gone">no such row</CellString>
      </Rows>
    </ColumnStrings>
    <ColumnStrings><Rows><CellString RowId="r1">without column id</CellString></Rows></ColumnStrings>
    <ColumnStrings ColumnId="Ghost"><Rows><CellString RowId="r1">no such column</CellString></Rows></ColumnStrings>
  </Table>
  <Table>
    <ColumnStrings ColumnId="Split">
      <Title>later Split</Title>
      <Rows><CellString RowId="r1">in the later table</CellString></Rows>
    </ColumnStrings>
  </Table>
</FamilyStrings>)";

// German has strings for Name only, and r1 occurs once in it, unlike in the English document. One
// deletion over both languages therefore empties r1 here while English still shows its second
// string. The formula's "&" is escaped in the markup and reads back as a plain character.
const wchar_t* const kStringsDe =
    LR"(<FamilyStrings xml:lang="de-DE">
  <Table>
    <ColumnStrings ColumnId="Name">
      <Title>Bezeichnung</Title>
      <ColumnwideValue>"M" &amp; {Size}</ColumnwideValue>
      <Rows><CellString RowId="r1">Sechskantschraube</CellString><CellString RowId="r2">Scheibe</CellString></Rows>
    </ColumnStrings>
  </Table>
</FamilyStrings>)";

// A root and nothing below it: writing to French has to create Table, ColumnStrings and Rows
// first.
const wchar_t* const kStringsFr = LR"(<FamilyStrings xml:lang="fr-FR"/>)";

std::wstring XmlOf(const XMLParser& parser)
{
    CComBSTR text;
    if (!parser.GetXml(text)) return L"<GetXml failed>";
    return std::wstring(static_cast<const wchar_t*>(text));
}

// Each test starts from a fresh family with the English, German and French documents at the
// indexes 0, 1 and 2. The tests take en-US as the actual language. Within a test the writes build
// on one another, so the order of the cases in the tables below matters.
class LocalizedWriteTest : public ::testing::Test {
protected:
    void SetUp() override { family = OpenFamily(kFamily, {kStringsEn, kStringsDe, kStringsFr}); }

    std::vector<std::wstring> StringsXmls()
    {
        std::vector<std::wstring> texts;
        for (int index = 0; index < family->GetFamStringsCount(); ++index) {
            // The parser filled here shares the family's own document and is no copy, as the last
            // test of the file shows by emptying one through it. Here it may therefore only be
            // read.
            XMLParser strings;
            EXPECT_TRUE(family->GetStringsFamilyXML(index, strings));
            texts.push_back(XmlOf(strings));
        }
        return texts;
    }

    static std::wstring Cell(const CEncapFamily& of, const wchar_t* rowId, const wchar_t* columnId,
                             const wchar_t* language)
    {
        // The text set beforehand shows whether a failed read touches the output: a result other
        // than 0 must leave "unchanged" in it. The helper then gives "<1>", which no cell string
        // of these tests has as its text.
        CString out(L"unchanged");
        const long result = Access::GetCell(of, rowId, columnId, language, out);
        if (result == 0) return out.str();
        EXPECT_EQ(out, L"unchanged");
        return L"<1>";
    }
    std::wstring Cell(const wchar_t* rowId, const wchar_t* columnId, const wchar_t* language)
    {
        return Cell(*family, rowId, columnId, language);
    }
    static std::wstring Property(CEncapFamily& of, const wchar_t* property, const wchar_t* columnId,
                                 const wchar_t* language)
    {
        CString out;
        return of.GetLocalizedColumnPropertyValue(property, columnId, language, out) == 0 ? out.str() : L"<1>";
    }

    // What the family reads equals what a family opened from its written documents reads.
    void ExpectReadsAsReopened()
    {
        std::vector<CString> texts;
        for (const std::wstring& text : StringsXmls()) texts.emplace_back(text.c_str());
        // The table comes from kFamily again, even after a test has deleted a column. The
        // comparison still holds because cell strings are read by id from the strings documents,
        // also for ids that the table does not have.
        auto reopened = OpenFamily(kFamily, texts);
        for (const wchar_t* language : {L"en-US", L"de-DE", L"fr-FR"}) {
            // Ghost is a column of the strings only, the empty id is that of a "ColumnStrings"
            // without one, and Code is hidden. With the rows r3 and gone, which the table lacks,
            // the look-ups are compared for missing and stray entries as well as for the regular
            // ones.
            for (const wchar_t* column : {L"Name", L"Split", L"Ghost", L"", L"Code"}) {
                for (const wchar_t* row : {L"r1", L"r2", L"r3", L"gone"}) {
                    EXPECT_EQ(Cell(row, column, language), Cell(*reopened, row, column, language))
                        << ToUtf8(language) << " " << ToUtf8(column) << " " << ToUtf8(row);
                }
                for (const wchar_t* property : {L"Title", L"ColumnwideValue"}) {
                    EXPECT_EQ(Property(*family, property, column, language),
                              Property(*reopened, property, column, language))
                        << ToUtf8(language) << " " << ToUtf8(column) << " " << ToUtf8(property);
                }
            }
        }
    }

    std::unique_ptr<CEncapFamily> family;
};

TEST_F(LocalizedWriteTest, cell_strings_are_written_replaced_and_removed)
{
    struct Case {
        const char* name;
        const wchar_t* rowId;
        const wchar_t* columnId;
        const wchar_t* language;  // null: the actual language
        const wchar_t* value;
        const wchar_t* expected;  // the cell read back in that language
    };
    // The cases run on one family, in this order. For r1 in English, Name goes from "Hex bolt" to
    // "new r1"; an empty text removes that node and uncovers "second of r1"; the next removal
    // leaves "<1>", and "again" makes a new node. Moving a case changes what the later ones find.
    // The row r3 and the id with quotes are not in the table, yet their strings are kept.
    const Case cases[] = {
        {"replaces the first of a repeated row", L"r1", L"Name", L"en-US", L"new r1", L"new r1"},
        {"removing the first shows the second", L"r1", L"Name", L"EN-us", L"", L"second of r1"},
        {"then the second goes", L"r1", L"Name", L"en-US", L"", L"<1>"},
        {"and a new one comes", L"r1", L"Name", L"en-US", L"again", L"again"},
        {"the actual language only", L"r2", L"Name", nullptr, L"Plain washer", L"Plain washer"},
        {"the other language", L"r2", L"Name", L"de-DE", L"Unterlegscheibe", L"Unterlegscheibe"},
        {"a document without a table", L"r2", L"Name", L"fr-FR", L"Rondelle", L"Rondelle"},
        {"a row of no cell string yet", L"r3", L"Name", L"de-DE", L"neu", L"neu"},
        // Written to the first table, it comes before the later table's cell string.
        {"a column of a later table", L"r1", L"Split", L"en-US", L"first table", L"first table"},
        {"removed, the later one shows again", L"r1", L"Split", L"en-US", L"", L"in the later table"},
        {"text outside the basic plane", L"r2", L"Split", L"en-US", L"\U0001F529 bolt", L"\U0001F529 bolt"},
        {"markup is text", L"r2", L"Name", L"en-US", L"<a> & \"b\"", L"<a> & \"b\""},
        {"an id of query syntax", L"x' or '1'='1", L"Name", L"en-US", L"quoted", L"quoted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Access::SetCell(*family, c.rowId, c.columnId, c.language, c.value);
        // A null language was written to the actual language, so it is read back as en-US. The
        // read meets the look-up that the write has just changed; the comparison after it checks
        // that look-up against the documents.
        EXPECT_EQ(Cell(c.rowId, c.columnId, c.language != nullptr ? c.language : L"en-US"), c.expected);
        ExpectReadsAsReopened();
    }
    // German r1 was not written in the cases above, so the English replacements and removals of
    // the same row and column must not have reached it.
    EXPECT_EQ(Cell(L"r1", L"Name", L"de-DE"), L"Sechskantschraube");
    EXPECT_EQ(Cell(L"r1", L"Name", L"en-US"), L"again");
    // The English document has a string for r1 below a "ColumnStrings" without id. Asking with an
    // empty column id must not find it.
    EXPECT_EQ(Cell(L"r1", L"", L"en-US"), L"<1>");
}

TEST_F(LocalizedWriteTest, writes_that_change_no_document)
{
    const std::vector<std::wstring> before = StringsXmls();
    struct Case {
        const wchar_t* rowId;
        const wchar_t* columnId;
        const wchar_t* language;
    };
    const Case cases[] = {
        {L"r1", L"Code", L"en-US"},   // hidden
        {L"r1", L"Size", L"en-US"},   // not text
        {L"r1", L"Ghost", L"en-US"},  // not a column of the table
        {L"r1", L"name", L"en-US"},   // ids are exact
        {L"r1", L"Name", L"it-IT"},   // no document
        {L"r1", L"Name", L""},       {nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // The null language becomes an empty one, so that the last case goes through the overload
        // with a language, with a null row and a null column. No document here is without
        // xml:lang, so the empty language finds none.
        Access::SetCell(*family, c.rowId, c.columnId, c.language == nullptr ? L"" : c.language, L"value");
    }
    // Whole documents are compared, so a refused write may not leave empty containers behind
    // either.
    EXPECT_EQ(StringsXmls(), before);
}

TEST_F(LocalizedWriteTest, an_empty_text_for_a_missing_cell_leaves_the_containers_only)
{
    // The removal finds nothing to remove, but the path down to "Rows" is created before that is
    // known. The document changes although the cell still reads as missing.
    Access::SetCell(*family, L"r1", L"Name", L"fr-FR", L"");
    XMLParser french;
    ASSERT_TRUE(family->GetStringsFamilyXML(2, french));
    // The comparison starts at the root element, so whatever GetXml puts before it, such as an XML
    // declaration, does not matter.
    EXPECT_EQ(XmlOf(french).substr(XmlOf(french).find(L"<FamilyStrings")),
              L"<FamilyStrings xml:lang=\"fr-FR\"><Table><ColumnStrings ColumnId=\"Name\"><Rows/></ColumnStrings>"
              L"</Table></FamilyStrings>");
    EXPECT_EQ(Cell(L"r1", L"Name", L"fr-FR"), L"<1>");
}

TEST_F(LocalizedWriteTest, column_properties_in_one_language_or_all)
{
    // Without a language this overload writes to all three documents, whereas the cell overload
    // without one writes to the actual language alone. French had no containers and gets them
    // here.
    family->SetLocalizedColumnPropertyValue(L"Title", L"Name", L"Title of all");
    for (const wchar_t* language : {L"en-US", L"de-DE", L"fr-FR"}) {
        EXPECT_EQ(Property(*family, L"Title", L"Name", language), L"Title of all") << ToUtf8(language);
    }

    struct Case {
        const char* name;
        const wchar_t* property;
        const wchar_t* columnId;
        const wchar_t* language;
        const wchar_t* value;
        const wchar_t* expected;
    };
    // As with the cells, the order counts. Split has its English title in the second table;
    // writing puts "first" into the first table, which is read before it, and removing that
    // uncovers "later Split" again. The language "de-de" finds the document "de-DE", as languages
    // are matched without regard to case.
    const Case cases[] = {
        {"one language", L"Title", L"Name", L"de-de", L"Benennung", L"Benennung"},
        {"a formula", L"ColumnwideValue", L"Name", L"en-US", L"{Size} & \"mm\"", L"{Size} & \"mm\""},
        {"removed", L"ColumnwideValue", L"Name", L"de-DE", L"", L"<1>"},
        // Titles are written whether or not the column is localized, also for a column the
        // strings do not know yet.
        {"a hidden column", L"Title", L"Code", L"fr-FR", L"Code", L"Code"},
        {"the first table's column strings", L"Title", L"Split", L"en-US", L"first", L"first"},
        {"removed, the later table's shows", L"Title", L"Split", L"en-US", L"", L"later Split"},
        {"no document", L"Title", L"Name", L"it-IT", L"x", L"<1>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        family->SetLocalizedColumnPropertyValue(c.property, c.columnId, c.language, c.value);
        // For it-IT there is no document, so nothing is written and the read gives "<1>".
        EXPECT_EQ(Property(*family, c.property, c.columnId, c.language), c.expected);
        ExpectReadsAsReopened();
    }
    EXPECT_EQ(Property(*family, L"Title", L"Name", L"en-US"), L"Title of all");

    // Names that are no element name write nothing.
    const std::vector<std::wstring> before = StringsXmls();
    // An empty name, a node name that is no element's, a name with a space and a path. Taken as a
    // path, "Title/x" could reach below the existing Title, so it has to be refused as a name.
    for (const wchar_t* property : {L"", L"#text", L"a b", L"Title/x"}) {
        family->SetLocalizedColumnPropertyValue(property, L"Name", L"en-US", L"x");
    }
    family->SetLocalizedColumnPropertyValue(nullptr, L"Name", L"en-US", L"x");
    EXPECT_EQ(StringsXmls(), before);

    // "Rows" written as a property takes the cell strings below it along.
    family->SetLocalizedColumnPropertyValue(L"Rows", L"Name", L"en-US", L"");
    // The removed "Rows" element held the cell strings of Name, so the look-up of cells has to
    // forget them although the call was one for a property. Otherwise r1 would still read "Hex
    // bolt" from a node no longer in the document.
    EXPECT_EQ(Cell(L"r1", L"Name", L"en-US"), L"<1>");
    ExpectReadsAsReopened();
}

TEST_F(LocalizedWriteTest, deleting_cell_strings)
{
    struct Expected {
        const wchar_t* columnId;
        const wchar_t* language;
        const wchar_t* r1;
    };
    struct Case {
        const char* name;
        const wchar_t* columnId;
        bool allLanguages;
        std::vector<Expected> expected;
    };
    // The cases continue from one another. The first call takes "Hex bolt" and leaves the second
    // string of r1; the second call takes that one and the German one; the third, with an empty
    // column id, reaches Split and Ghost.
    const Case cases[] = {
        {"the first, in the actual language only",
         L"Name",
         false,
         {{L"Name", L"en-US", L"second of r1"}, {L"Name", L"de-DE", L"Sechskantschraube"}}},
        {"every language", L"Name", true, {{L"Name", L"en-US", L"<1>"}, {L"Name", L"de-DE", L"<1>"}}},
        {"every column", L"", true, {{L"Split", L"en-US", L"<1>"}, {L"Ghost", L"en-US", L"<1>"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Access::DeleteCells(*family, L"r1", c.columnId, c.allLanguages);
        for (const Expected& e : c.expected) EXPECT_EQ(Cell(L"r1", e.columnId, e.language), e.r1);
        ExpectReadsAsReopened();
    }
    // Every cell string of the row went, also the one below a "ColumnStrings" without id; the
    // other rows' stay.
    const std::wstring english = StringsXmls()[0];
    // The document's text is searched because no read can reach the string below the
    // "ColumnStrings" without id. Its deletion shows only here.
    EXPECT_EQ(english.find(L"RowId=\"r1\""), std::wstring::npos) << ToUtf8(english);
    EXPECT_EQ(Cell(L"r2", L"Name", L"en-US"), L"Washer");
    EXPECT_EQ(Cell(L"gone", L"Name", L"en-US"), L"no such row");
}

TEST_F(LocalizedWriteTest, deleting_a_column_removes_its_strings_but_the_containers)
{
    Access::DeleteProperties(*family, L"Name");
    EXPECT_EQ(Property(*family, L"Title", L"Name", L"de-DE"), L"<1>");
    EXPECT_EQ(Property(*family, L"ColumnwideValue", L"Name", L"de-DE"), L"<1>");
    // DeleteProperties takes the title and the columnwide value but not the cell strings. Those go
    // when the table deletes the column, further down.
    EXPECT_EQ(Cell(L"r1", L"Name", L"de-DE"), L"Sechskantschraube");
    ExpectReadsAsReopened();

    // Through the table: its cell strings go with it, in every language.
    CEncapFamilyTable& table = *family->GetEncapFamilyTable();
    // Index 0 is Name. The table has the rows r1 and r2, and deleting the column removes one
    // string for each of them in each language, which is why English r1, given twice, still has
    // one and "gone" is not touched.
    ASSERT_TRUE(table.DeleteColumn(0));
    for (const wchar_t* language : {L"en-US", L"de-DE"}) EXPECT_EQ(Cell(L"r2", L"Name", language), L"<1>");
    // Each member's first cell string: a repetition stays.
    EXPECT_EQ(Cell(L"r1", L"Name", L"en-US"), L"second of r1");
    EXPECT_EQ(Cell(L"r1", L"Name", L"de-DE"), L"<1>");
    EXPECT_EQ(Cell(L"gone", L"Name", L"en-US"), L"no such row");  // no row of the table
    ExpectReadsAsReopened();
}

TEST_F(LocalizedWriteTest, a_loop_of_writes_and_reads_agrees_with_the_documents)
{
    // Writes, removals and deletions interleaved with reads, over rows with and without cell
    // strings and a row that repeats.
    const wchar_t* const rows[] = {L"r1", L"r2", L"r3"};
    // The row goes by step % 3, the language by step % 4 and the kind of write by step % 5, so the
    // same write keeps meeting other rows and languages. Step 8, for example, is row r3 and German
    // with a deletion. No random numbers are used, so a failing step can be repeated.
    for (int step = 0; step < 24; ++step) {
        SCOPED_TRACE(step);
        const wchar_t* row = rows[step % 3];
        const wchar_t* language = step % 4 == 0 ? L"de-DE" : L"en-US";
        CString value;
        value.Format(L"v%d", step);
        // The result is not used. The read comes before the write so that the write meets look-ups
        // which have already answered for this cell and now have to change.
        Cell(row, L"Name", language);
        switch (step % 5) {
            case 0:
            case 1:
                Access::SetCell(*family, row, L"Name", language, value);
                break;
            case 2:
                // Even steps (2, 12, 22) remove from Split and odd ones (7, 17) from Name. An
                // empty text removes the string, and where there is none the call must still leave
                // the look-ups right.
                Access::SetCell(*family, row, step % 2 ? L"Name" : L"Split", language, L"");
                break;
            case 3:
                // Odd steps (3, 13, 23) delete from Name and even ones (8, 18) from every column;
                // the steps 3 and 18 do so in every language. The language chosen above plays no
                // part in this call.
                Access::DeleteCells(*family, row, step % 2 ? L"Name" : L"", step % 3 == 0);
                break;
            case 4:
                family->SetLocalizedColumnPropertyValue(L"Title", L"Split", language, value);
                break;
        }
        ExpectReadsAsReopened();
    }
}

TEST(localized_write_test, bad_strings_documents_leave_the_good_ones_writable)
{
    // Of the five documents the first cannot be read and is left out. The second has no language
    // and is addressed by the empty one. The third and the fourth differ in the case of their
    // language, and the fifth gives a string to a row that the table does not have.
    auto family =
        OpenFamily(kFamily, {L"not xml", L"<FamilyStrings/>", kStringsDe, L"<FamilyStrings xml:lang='DE-de'/>",
                             L"<FamilyStrings xml:lang='en-US'><Table><ColumnStrings ColumnId='Name'>"
                             L"<Rows><CellString RowId='nowhere'>x</CellString></Rows></ColumnStrings>"
                             L"</Table></FamilyStrings>"});
    ASSERT_NE(family->GetEncapFamilyTable(), nullptr);
    // The later document of a language differing in case is the one of both spellings.
    Access::SetCell(*family, L"r1", L"Name", L"de-DE", L"neu");
    CString out;
    EXPECT_EQ(Access::GetCell(*family, L"r1", L"Name", L"DE-de", out), 0);
    EXPECT_EQ(out, L"neu");
    // Here the empty language does find a document, the one without xml:lang, so the write is
    // kept. In the fixture above the same call changes nothing.
    Access::SetCell(*family, L"r1", L"Name", L"", L"no language");
    EXPECT_EQ(Access::GetCell(*family, L"r1", L"Name", L"", out), 0);
    EXPECT_EQ(out, L"no language");
    Access::DeleteCells(*family, L"nowhere", L"", true);
    EXPECT_EQ(Access::GetCell(*family, L"nowhere", L"Name", L"en-US", out), 1);
    family->SetLocalizedColumnPropertyValue(L"Title", L"Name", L"T");
    EXPECT_EQ(family->GetLocalizedColumnPropertyValue(L"Title", L"Name", L"de-de", out), 0);
    EXPECT_EQ(out, L"T");
}

// --- files ----------------------------------------------------------------------------------------

class SaveStringsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the folder's real name over the six X's, so it needs the string's own
        // writable buffer. The temporary folder's text is joined without a separator and has to
        // end with one.
        std::string pattern = ToUtf8(TempFolder().str()) + "partfam-strings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
    }
    void TearDown() override
    {
        // With an error code remove_all reports a failure there instead of throwing, so a folder
        // that cannot be removed does not fail a test that passed.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // The family with its strings file named by path.
    std::unique_ptr<CEncapFamily> Open(const std::string& path, const std::vector<CString>& strings)
    {
        // The path goes into the attribute FullFileName of FamilyStrings/File, where the save
        // looks for its folder. It is added through the parser and not into the text, which leaves
        // kFamily as it is for the families that name no file.
        std::wstring xml = kFamily;
        XMLParser parser(xml.c_str());
        parser.GetRootNode()
            .AddNode(L"FamilyStrings")
            .AddNode(L"File", nullptr, L"FullFileName", FromUtf8(path.data(), path.size()).c_str());
        return OpenFamily(XmlOf(parser).c_str(), strings);
    }

    static std::string Read(const std::string& path)
    {
        // Binary mode keeps the UTF-16 bytes as they are. A file that cannot be opened gives an
        // empty string, so a test that expects content fails on the comparison.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void Write(const std::string& path, const std::string& bytes)
    {
        // The stream is a temporary and closes at the end of the statement, so the bytes are in
        // the file before the next line runs. A file already there is cut to nothing first.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // The folder's file names, sorted.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator promises no order, and the tests compare whole lists. Directories
        // and leftover temporary files are listed too, so a stray one shows up.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The document text as the file must hold it: UTF-16LE, no byte order mark, no zero.
    static std::string Utf16Le(const std::wstring& text)
    {
        std::string bytes;
        // The low byte comes first: U+20AC becomes AC 20, and an ASCII letter is followed by a
        // zero byte. ToUtf16 has already split characters beyond 0xFFFF into two units.
        for (char16_t unit : ToUtf16(text)) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
        return bytes;
    }

    // It ends with a slash, so the tests append file names directly.
    std::string folder;
};

TEST_F(SaveStringsTest, each_document_goes_to_its_language_file_byte_for_byte)
{
    auto family = Open(folder + "FamilyStrings.xml", {kStringsEn, kStringsDe});
    Access::SetCell(*family, L"r2", L"Name", L"en-US", L"\U0001F529 M\u00E4 \u20AC");
    ASSERT_TRUE(family->SaveFamilyStringsXMLs());
    // The file names take the language in upper case. The inner parentheses keep the commas of the
    // list from splitting the macro's arguments.
    EXPECT_EQ(Files(), (std::vector<std::string>{"FamilyStrings.DE-DE.xml", "FamilyStrings.EN-US.xml"}));

    for (int index = 0; index < 2; ++index) {
        XMLParser strings;
        ASSERT_TRUE(family->GetStringsFamilyXML(index, strings));
        const std::string bytes = Read(folder + (index == 0 ? "FamilyStrings.EN-US.xml" : "FamilyStrings.DE-DE.xml"));
        EXPECT_EQ(bytes, Utf16Le(XmlOf(strings))) << index;
        ASSERT_GE(bytes.size(), 2u);
        // The first two bytes are "<" and its zero high byte, so no byte order mark comes before
        // the text. The length is given because the literal holds a zero.
        EXPECT_EQ(bytes.substr(0, 2), std::string("<\0", 2));
    }

    // The text outside the basic plane is one surrogate pair, and it reads back.
    const std::string english = Read(folder + "FamilyStrings.EN-US.xml");
    // U+1F529 less 0x10000 is 0xF529. Its upper ten bits, 0x3D, give the unit 0xD83D and its lower
    // ten, 0x129, give 0xDD29; with the low byte first that is 3D D8 29 DD.
    EXPECT_NE(english.find(std::string("\x3D\xD8\x29\xDD", 4)), std::string::npos);
    std::u16string units(english.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        // The casts to unsigned char matter where char is signed: a byte such as 0xD8 would
        // otherwise become negative, and its sign bits would spoil the other half of the unit.
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(english[2 * i]) |
                                         static_cast<unsigned char>(english[2 * i + 1]) << 8);
    }
    auto reopened = OpenFamily(kFamily, {CString(FromUtf16(units.data(), units.size()).c_str())});
    CString out;
    EXPECT_EQ(Access::GetCell(*reopened, L"r2", L"Name", L"en-US", out), 0);
    EXPECT_EQ(out, L"\U0001F529 M\u00E4 \u20AC");

    // Saving again replaces the files.
    Access::SetCell(*family, L"r2", L"Name", L"de-DE", L"neu");
    ASSERT_TRUE(family->SaveFamilyStringsXMLs());
    EXPECT_NE(Read(folder + "FamilyStrings.DE-DE.xml").find(std::string("n\0e\0u\0", 6)), std::string::npos);
    // Two files after the second save: it replaced the ones there and left no temporary file
    // beside them.
    EXPECT_EQ(Files().size(), 2u);
}

TEST_F(SaveStringsTest, the_folder_ends_at_the_last_slash_or_backslash)
{
    // On a POSIX file system a backslash is an ordinary character, so this is one directory with
    // the name a\b and not a nested pair.
    std::filesystem::create_directory(folder + "a\\b");
    struct Case {
        std::string path;
        std::string written;  // in folder
    };
    // Only the folder part of the path counts: "Strings.xml" is still written as
    // FamilyStrings.EN-US.xml. In the second case the slash comes after the backslash and ends the
    // folder. In the third the last backslash does, and everything before it becomes the beginning
    // of a file name in the test folder.
    const Case cases[] = {
        {folder + "FamilyStrings.xml", "FamilyStrings.EN-US.xml"},
        {folder + "a\\b/Strings.xml", "a\\b/FamilyStrings.EN-US.xml"},
        {folder + "C:\\Lib\\Fam\\FamilyStrings.xml", "C:\\Lib\\Fam\\FamilyStrings.EN-US.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto family = Open(c.path, {kStringsEn});
        ASSERT_TRUE(family->SaveFamilyStringsXMLs());
        EXPECT_TRUE(std::filesystem::is_regular_file(folder + c.written));
        std::filesystem::remove(folder + c.written);
    }
}

TEST_F(SaveStringsTest, what_gives_false)
{
    struct Case {
        const char* name;
        std::string path;
        std::vector<CString> strings;
        bool expected;
    };
    // The path matters only once there is a document to write, so a path without a folder gives
    // true with no strings and false with one. An unreadable document is not held by the family
    // and counts as none. The language "../x" would lead out of the named folder; it fails the
    // save, and the English document after it is not written either.
    const Case cases[] = {
        {"no folder part", "FamilyStrings.xml", {kStringsEn}, false},
        {"no folder part and nothing to write", "FamilyStrings.xml", {}, true},
        {"nothing to write", folder + "FamilyStrings.xml", {L"not xml"}, true},
        {"an empty path", "", {kStringsEn}, false},
        {"a missing folder", folder + "missing/FamilyStrings.xml", {kStringsEn}, false},
        {"a language naming another folder",
         folder + "FamilyStrings.xml",
         {L"<FamilyStrings xml:lang='../x'/>", kStringsEn},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Open(c.path, c.strings)->SaveFamilyStringsXMLs(), c.expected);
        // The check runs after the successful cases too: they have nothing to write and must not
        // create an empty file.
        EXPECT_TRUE(Files().empty());
    }
    EXPECT_FALSE(OpenFamily(kFamily, {kStringsEn})->SaveFamilyStringsXMLs());  // no strings file named
}

TEST_F(SaveStringsTest, a_file_that_cannot_be_written_keeps_its_former_bytes)
{
    // The byte 0xFF cannot occur in UTF-8 text, so the former content would not survive being read
    // and written back as such text. It has to be left alone byte for byte.
    const std::string former("former \xFF bytes", 14);
    const std::string english = folder + "FamilyStrings.EN-US.xml";
    const std::string german = folder + "FamilyStrings.DE-DE.xml";

    // Read-only: the privileged process too must leave it.
    Write(english, former);
    // A privileged process may write to a file whose mode forbids it, so failing to open the file
    // is not a sign the save can rely on.
    ASSERT_EQ(chmod(english.c_str(), 0444), 0);
    auto family = Open(folder + "FamilyStrings.xml", {kStringsEn, kStringsDe});
    EXPECT_FALSE(family->SaveFamilyStringsXMLs());
    EXPECT_EQ(Read(english), former);
    EXPECT_EQ(Files(), std::vector<std::string>{"FamilyStrings.EN-US.xml"});  // it stopped there, no leftovers
    // With the permission back, the English file can be written, and the next save gets as far as
    // the German one.
    ASSERT_EQ(chmod(english.c_str(), 0644), 0);

    // A directory of the name; the file written before it stays.
    std::filesystem::create_directory(german);
    EXPECT_FALSE(family->SaveFamilyStringsXMLs());
    EXPECT_TRUE(std::filesystem::is_directory(german));
    XMLParser strings;
    ASSERT_TRUE(family->GetStringsFamilyXML(0, strings));
    // The English file now holds the document and not its former bytes: a failure at a later file
    // does not undo the files written before it.
    EXPECT_EQ(Read(english), Utf16Le(XmlOf(strings)));
    EXPECT_EQ(Files(), (std::vector<std::string>{"FamilyStrings.DE-DE.xml", "FamilyStrings.EN-US.xml"}));
}

TEST_F(SaveStringsTest, bad_strings_documents_save_what_the_family_holds)
{
    auto family =
        Open(folder + "FamilyStrings.xml", {L"not xml", L"<FamilyStrings><A/></FamilyStrings>",
                                            L"<S xml:lang='en-US'><First/></S>", L"<S xml:lang='EN-us'><Later/></S>"});
    ASSERT_TRUE(family->SaveFamilyStringsXMLs());
    // A document without xml:lang is the empty language's.
    EXPECT_EQ(Files(), (std::vector<std::string>{"FamilyStrings..xml", "FamilyStrings.EN-US.xml"}));
    // Two documents claim English in different case, and the later one is saved: the ten bytes are
    // "Later" in UTF-16LE. The root's name, S, does not keep a document from being accepted.
    EXPECT_NE(Read(folder + "FamilyStrings.EN-US.xml").find(std::string("L\0a\0t\0e\0r\0", 10)), std::string::npos);
}

// --- the family document with its strings embedded --------------------------------------------

TEST_F(SaveStringsTest, the_copy_with_strings_replaces_the_strings_file_by_the_strings_roots)
{
    // The path is never written to: the copy is made in memory, so a folder that does not exist
    // here does no harm.
    auto family = Open("C:\\Lib\\Fam\\FamilyStrings.xml", {kStringsEn, kStringsDe});
    Access::SetCell(*family, L"r2", L"Name", L"en-US", L"\U0001F529 bolt");
    // The texts are taken after the write above and before the first copy, so the comparisons at
    // the end show whether making copies changed the family or its strings.
    const std::wstring familyBefore = FamilyXmlOf(*family);
    std::vector<std::wstring> stringsBefore;
    for (int index = 0; index < 2; ++index) {
        XMLParser strings;
        ASSERT_TRUE(family->GetStringsFamilyXML(index, strings));
        stringsBefore.push_back(XmlOf(strings));
    }

    // A failing ASSERT returns from this lambda only, so the test goes on to its later checks.
    // That return also requires the lambda to give back nothing.
    auto expectCopy = [&](XMLParser& copy) {
        const XMLNode root = copy.GetRootNode();
        XMLNode file;
        EXPECT_FALSE(root.GetChildNode(L"FamilyStrings/File", file));
        XMLNodeArray embedded;
        ASSERT_TRUE(root.GetChildNodes(L"FamilyStrings", embedded));
        ASSERT_EQ(embedded.GetSize(), 2);
        XMLNode last;
        ASSERT_TRUE(root.GetLastChildNode(last));
        // The embedded roots stand at the end of the family's root, in the order of the strings
        // documents, English and then German.
        EXPECT_TRUE(last.IsSameNode(embedded[1]));
        CString language, cell;
        embedded[0].GetProperty(L"xml:lang", language);
        EXPECT_EQ(language, L"en-US");
        embedded[1].GetProperty(L"xml:lang", language);
        EXPECT_EQ(language, L"de-DE");
        XMLNode node;
        ASSERT_TRUE(embedded[0].GetChildNode(L"Table/ColumnStrings/Rows/CellString[@RowId='r2']", node));
        node.GetNodeText(cell);
        // The string written just before is found, so the copy takes the strings as the family
        // holds them now and not the texts it was opened with.
        EXPECT_EQ(cell, L"\U0001F529 bolt");
        XMLNode table;
        EXPECT_TRUE(root.GetChildNode(L"FamilyTable/Rows/Row", table));
    };

    XMLParser copy;
    ASSERT_TRUE(family->GetFamilyXMLCopyWithStrings(copy));
    expectCopy(copy);
    // Again into the same parser: the roots embedded before are not kept twice.
    ASSERT_TRUE(family->GetFamilyXMLCopyWithStrings(copy));
    expectCopy(copy);
    // The copy is a document of its own.
    copy.GetRootNode().AddNode(L"Extra");

    // A parser that shares the family's document gets a document of its own.
    XMLParser shared = family->GetFamilyXML();
    // The output parser starts out on the family's own document. Filling that document in place
    // would embed the strings into the family itself, so the parser has to be given another one.
    ASSERT_TRUE(family->GetFamilyXMLCopyWithStrings(shared));
    expectCopy(shared);
    EXPECT_NE(shared.GetDocument(), family->GetFamilyXML().GetDocument());

    // This also covers the "Extra" node added to the first copy: had that copy shared nodes with
    // the family, the node would show here.
    EXPECT_EQ(FamilyXmlOf(*family), familyBefore);
    for (int index = 0; index < 2; ++index) {
        XMLParser strings;
        ASSERT_TRUE(family->GetStringsFamilyXML(index, strings));
        EXPECT_EQ(XmlOf(strings), stringsBefore[static_cast<size_t>(index)]);
    }
}

TEST(localized_write_test, the_copy_with_strings_fails_without_documents_to_copy)
{
    XMLParser copy;
    EXPECT_FALSE(OpenFamily(L"not xml", {kStringsEn})->GetFamilyXMLCopyWithStrings(copy));

    // A strings document the host emptied has no root to import.
    auto family = OpenFamily(kFamily, {kStringsEn, kStringsDe});
    XMLParser german;
    ASSERT_TRUE(family->GetStringsFamilyXML(1, german));
    // The parser shares the family's document, so the failed parse empties it for the family too.
    // The strings are still counted, but this one has no root, and the copy fails as a whole
    // instead of leaving German out.
    EXPECT_FALSE(german.SetXml(L"<broken"));
    EXPECT_FALSE(family->GetFamilyXMLCopyWithStrings(copy));

    // Without strings the copy is the family document alone.
    auto plain = OpenFamily(kFamily, {});
    ASSERT_TRUE(plain->GetFamilyXMLCopyWithStrings(copy));
    // kFamily has no FamilyStrings element, so with no strings to embed there is nothing to take
    // out or add, and the texts are equal. The parser left by the failed calls above can be used
    // again.
    EXPECT_EQ(XmlOf(copy), FamilyXmlOf(*plain));
}

}  // namespace
