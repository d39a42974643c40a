// The family link to its source (SetLink, ClearLink, IsLinked, IsSrcActive) and the root
// attributes the family answers about itself from (IsFeature, IsSickFamilyTable).
#include "family_fixture.h"

#include <string>
#include <vector>

using namespace partfam;
using namespace partfam::familytest;

namespace {

// Family pastes this in after its own Size column, so in the tests' tables Size has index 0 and
// MEMBER_REVISION index 1. The position counts: one test expects the column SetLink adds at index
// 2.
const wchar_t* const kRevisionColumn = LR"(<Column ColumnId="MEMBER_REVISION" ValueType="string" Hidden="true"/>)";

// A family of a size column and the given revision columns; each row is "id=revision", a row
// without "=" having no revision cell.
std::wstring Family(const std::wstring& rootAttributes, const std::wstring& revisionColumns,
                    const std::vector<std::wstring>& rows)
{
    // The markup is put together as plain text and nothing is escaped, so attributes, ids and
    // revisions have to be valid XML already. The space after "<Family" stays even for empty root
    // attributes, which gives "<Family >", still well formed.
    std::wstring text = L"<Family " + rootAttributes +
                        LR"(><FamilyTable><Columns>
  <Column ColumnId="Size" ValueType="string"/>)" +
                        revisionColumns + L"</Columns><Rows>";
    for (const std::wstring& row : rows) {
        // "r1=S1" splits at index 2 into the id "r1" and the revision "S1". Without "=", find
        // gives npos and substr(0, npos) takes the whole text as the id. The id also serves as the
        // Size value.
        const size_t equals = row.find(L'=');
        const std::wstring id = row.substr(0, equals);
        text += L"<Row RowId=\"" + id + L"\"><Cell ColumnId=\"Size\">" + id + L"</Cell>";
        // A row without "=" gets no revision cell at all, which is not the same as an empty one:
        // such a row falls back on the column's formula, and the refusal cases depend on that.
        if (equals != std::wstring::npos) {
            text += L"<Cell ColumnId=\"MEMBER_REVISION\">" + row.substr(equals + 1) + L"</Cell>";
        }
        text += L"</Row>";
    }
    return text + L"</Rows></FamilyTable></Family>";
}

// The source has its members in another order than the derived family, so that a copy by
// position would show.
std::wstring Source(const std::wstring& rootAttributes = L"Library=\"lib-s\" InternalName=\"fam-s\"")
{
    // Against the derived rows r2, r1, a copy by position would give r2 the revision S1 and r1 the
    // revision S2. The third row, r3, has no counterpart there.
    return Family(rootAttributes, kRevisionColumn, {L"r1=S1", L"r2=S2", L"r3=S3"});
}

// The default attributes hold no FromSource, so the family starts out unlinked. Its own revisions
// begin with D and the source's with S, so a value read back tells where it came from.
std::wstring Derived(const std::wstring& rootAttributes = L"InternalName=\"fam-d\"")
{
    return Family(rootAttributes, kRevisionColumn, {L"r2=D2", L"r1=D1"});
}

std::unique_ptr<CEncapFamily> Open(const std::wstring& text)
{
    return OpenFamily(text.c_str(), {});
}

// The root attribute's text; "<absent>" without it.
std::wstring Attribute(CEncapFamily& family, const wchar_t* name)
{
    // GetProperty's result is checked because an attribute with empty text and a missing one mean
    // different things here: FromSource="" still makes a link, and ClearLink has to take the
    // attribute away, not just empty it.
    CString text;
    if (!family.GetFamilyXML().GetRootNode().GetProperty(name, text)) return L"<absent>";
    return text.str();
}

std::wstring SourceRevision(CEncapFamily& family, const wchar_t* rowId)
{
    return CellText(*family.GetEncapFamilyTable()->GetFamilyRowByID(rowId), L"SOURCE_MEMBER_REVISION");
}

TEST(FamilyRootQueries, read_their_root_attribute)
{
    struct Case {
        const wchar_t* attributes;
        bool linked, srcActive, feature, sick;
    };
    // Each row opens a family of its own, and its attributes replace the default InternalName, so
    // the first row has no root attribute at all. It shows the defaults: not linked, source
    // active, no feature, not sick. The rows below it depart from these defaults or show a near
    // miss that must not.
    const Case cases[] = {
        {L"", false, true, false, false},
        // Presence makes the link, whatever the text.
        {L"FromSource=\"\"", true, true, false, false},
        {L"FromSource=\"lib\" SourceMoniker=\"fam\"", true, true, false, false},
        {L"SourceMoniker=\"fam\" SrcActive=\"false\"", false, false, false, false},
        // Only "false", in any letter case, makes the source inactive.
        {L"SrcActive=\"true\"", false, true, false, false},
        {L"SrcActive=\"yes\"", false, true, false, false},
        {L"SrcActive=\"0\"", false, true, false, false},
        {L"SrcActive=\"\"", false, true, false, false},
        {L"SrcActive=\"FALSE\"", false, false, false, false},
        {L"SrcActive=\"False\"", false, false, false, false},
        {L"SrcActive=\" false\"", false, true, false, false},
        // The feature GUID exactly, letter case counting.
        {L"DataTypeCategory=\"9ce1a3c8-5164-4421-8b65-e51b0a387cfc\"", false, true, true, false},
        {L"DataTypeCategory=\"9CE1A3C8-5164-4421-8B65-E51B0A387CFC\"", false, true, false, false},
        {L"DataTypeCategory=\"{9ce1a3c8-5164-4421-8b65-e51b0a387cfc}\"", false, true, false, false},
        {L"DataTypeCategory=\"\"", false, true, false, false},
        // Bit 0x2 of the hexadecimal health word.
        {L"HealthStatus=\"2\"", false, true, false, true},
        {L"HealthStatus=\"3\"", false, true, false, true},
        {L"HealthStatus=\"0x6\"", false, true, false, true},
        {L"HealthStatus=\"a\"", false, true, false, true},
        {L"HealthStatus=\"F2\"", false, true, false, true},
        {L"HealthStatus=\" &#9;0X2\"", false, true, false, true},
        {L"HealthStatus=\"2zz\"", false, true, false, true},
        {L"HealthStatus=\"1\"", false, true, false, false},
        {L"HealthStatus=\"4\"", false, true, false, false},
        {L"HealthStatus=\"0x5\"", false, true, false, false},
        {L"HealthStatus=\"10\"", false, true, false, false},
        {L"HealthStatus=\"\"", false, true, false, false},
        // Beyond 32 bits: the largest word, as the edit status reads it.
        {L"HealthStatus=\"123456789\"", false, true, false, true},
        // Not hexadecimal: read as 0, never as the decimal or a later digit.
        {L"HealthStatus=\"zz2\"", false, true, false, false},
        {L"HealthStatus=\"0x\"", false, true, false, false},
        {L"HealthStatus=\"-2\"", false, true, false, false},
        {L"HealthStatus=\"sick\"", false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.attributes));
        const std::unique_ptr<CEncapFamily> family = Open(Derived(c.attributes));
        EXPECT_EQ(family->IsLinked(), c.linked);
        EXPECT_EQ(family->IsSrcActive(), c.srcActive);
        EXPECT_EQ(family->IsFeature(), c.feature);
        // The health word is read as hexadecimal: "10" is 0x10, whose bit 0x2 is clear, though
        // decimal 10 would have it set, and "a" is 8 + 2, which sets it. For "123456789", cutting
        // to 32 bits would leave 0x23456789, whose last digit 9 lacks the bit; the expected true
        // needs the largest word, 0xFFFFFFFF.
        EXPECT_EQ(family->IsSickFamilyTable(), c.sick);
    }
}

TEST(FamilyRootQueries, an_empty_family_is_nothing_of_it)
{
    // A null document gives a family without a root to ask. The answers are those of missing
    // attributes, so IsSrcActive is true here, as no "false" is found.
    CEncapFamily family(nullptr, false);
    EXPECT_FALSE(family.IsLinked());
    EXPECT_TRUE(family.IsSrcActive());
    EXPECT_FALSE(family.IsFeature());
    EXPECT_FALSE(family.IsSickFamilyTable());
}

TEST(SetLink, copies_the_source_revisions_by_row_id_and_writes_the_link)
{
    const std::unique_ptr<CEncapFamily> source = Open(Source());
    // The family is opened anew in each pass, because a second SetLink on the same one would find
    // the source revision column there already and leave its cells alone. The source is only read
    // from, so one serves both passes.
    for (const bool srcActive : {true, false}) {
        const std::unique_ptr<CEncapFamily> family = Open(Derived());
        ASSERT_TRUE(family->SetLink(source.get(), srcActive));

        CEncapFamilyTable& table = *family->GetEncapFamilyTable();
        EXPECT_EQ(SourceRevision(*family, L"r1"), L"S1");
        EXPECT_EQ(SourceRevision(*family, L"r2"), L"S2");
        // The copy goes into a column of its own: r2 keeps D2 in MEMBER_REVISION while its source
        // revision is S2.
        EXPECT_EQ(ValueOf(table, L"r2", L"MEMBER_REVISION"), L"D2");
        CEncapFamilyColumn* column = table.GetFamilyColumnByID(L"SOURCE_MEMBER_REVISION");
        ASSERT_NE(column, nullptr);
        EXPECT_TRUE(column->IsHidden());
        // Index 2 places the new column after Size (0) and MEMBER_REVISION (1), so the indexes of
        // the columns there before do not move.
        EXPECT_EQ(table.GetFamilyColumnIndexByID(L"SOURCE_MEMBER_REVISION"), 2);

        EXPECT_EQ(Attribute(*family, L"FromSource"), L"lib-s");
        EXPECT_EQ(Attribute(*family, L"SourceMoniker"), L"fam-s");
        EXPECT_EQ(Attribute(*family, L"SrcActive"), srcActive ? L"true" : L"false");
        EXPECT_TRUE(family->IsLinked());
        EXPECT_EQ(family->IsSrcActive(), srcActive);
    }
}

TEST(SetLink, a_member_the_source_lacks_gets_no_source_revision)
{
    // Neither its own revision, which the new column starts from, nor what the source's formula
    // would give a member it does not have.
    const wchar_t* const formulaRevisions =
        LR"(<Column ColumnId="MEMBER_REVISION" ValueType="string" ColumnwideValue="S0"/>)";
    for (const wchar_t* revisions : {kRevisionColumn, formulaRevisions}) {
        SCOPED_TRACE(ToUtf8(revisions));
        const std::unique_ptr<CEncapFamily> source = Open(Family(L"", revisions, {L"r1=S1"}));
        const std::unique_ptr<CEncapFamily> family = Open(Family(L"", kRevisionColumn, {L"r1=D1", L"r9=D9"}));
        ASSERT_TRUE(family->SetLink(source.get(), true));
        EXPECT_EQ(SourceRevision(*family, L"r1"), L"S1");
        EXPECT_EQ(SourceRevision(*family, L"r9"), L"<none>");
    }
}

TEST(SetLink, a_source_without_library_or_name_gives_empty_texts_and_still_links)
{
    // Source(L"") has neither Library nor InternalName. SetLink then writes both attributes with
    // empty text instead of leaving them out, and that matters: IsLinked goes by the presence of
    // FromSource, so leaving it out would make the link vanish.
    const std::unique_ptr<CEncapFamily> source = Open(Source(L""));
    const std::unique_ptr<CEncapFamily> family = Open(Derived());
    ASSERT_TRUE(family->SetLink(source.get(), true));
    EXPECT_EQ(Attribute(*family, L"FromSource"), L"");
    EXPECT_EQ(Attribute(*family, L"SourceMoniker"), L"");
    EXPECT_TRUE(family->IsLinked());
}

TEST(SetLink, keeps_a_source_revision_column_there_already_and_rewrites_the_attributes)
{
    // Linked before to another source, under another spelling of the column id.
    const std::wstring columns =
        std::wstring(kRevisionColumn) + LR"(<Column ColumnId="source_member_revision" ValueType="string"/>)";
    std::wstring text =
        Family(L"FromSource=\"old-lib\" SourceMoniker=\"old\" SrcActive=\"true\"", columns, {L"r1=D1", L"r2=D2"});
    // Replacing zero characters inserts. The first "</Row>" ends r1, so OLD1 becomes r1's cell in
    // the old source column and r2 stays without one. Family itself can write revision cells only
    // for MEMBER_REVISION.
    text.replace(text.find(L"</Row>"), 0, L"<Cell ColumnId=\"source_member_revision\">OLD1</Cell>");
    const std::unique_ptr<CEncapFamily> family = Open(text);
    const std::unique_ptr<CEncapFamily> source = Open(Source());

    ASSERT_TRUE(family->SetLink(source.get(), false));
    CEncapFamilyTable& table = *family->GetEncapFamilyTable();
    // Three columns means that the lower-case id was recognised as the source revision column and
    // no second one was added. The cells are not refreshed either: r1 keeps OLD1 although the new
    // source has S1, and r2 stays empty although it has S2.
    EXPECT_EQ(table.GetColumnsCount(), 3u);
    EXPECT_EQ(CellText(*table.GetFamilyRowByID(L"r1"), L"source_member_revision"), L"OLD1");
    EXPECT_EQ(CellText(*table.GetFamilyRowByID(L"r2"), L"source_member_revision"), L"<none>");
    EXPECT_EQ(Attribute(*family, L"FromSource"), L"lib-s");
    EXPECT_EQ(Attribute(*family, L"SourceMoniker"), L"fam-s");
    // The family was opened with SrcActive="true", so "false" shows that the attribute is
    // rewritten along with the two others.
    EXPECT_EQ(Attribute(*family, L"SrcActive"), L"false");
}

TEST(SetLink, refuses_and_changes_nothing)
{
    // MEMBER_REVISION with a formula naming no column: a row without a cell of its own cannot
    // read its revision.
    const wchar_t* const unreadableRevisions =
        LR"(<Column ColumnId="MEMBER_REVISION" ValueType="string" ColumnwideValue="{Missing}"/>)";
    struct Case {
        const char* name;
        std::wstring family;
        std::wstring source;  // empty: no source
        bool self = false;
    };
    // In both unreadable cases r1 has a cell and r2 has none, so r1 could be copied and r2 then
    // fails on the formula. The refusal must therefore leave no trace of r1's copy. For "a linked
    // source" an empty FromSource is enough, since presence counts.
    const Case cases[] = {
        {"no source", Derived(), L""},
        {"itself as source", Derived(), L"", true},
        {"a linked source", Derived(), Source(L"FromSource=\"\" Library=\"lib-s\"")},
        {"a source without revisions", Derived(), Family(L"Library=\"lib-s\"", L"", {L"r1", L"r2"})},
        {"a family without revisions", Family(L"", L"", {L"r1", L"r2"}), Source()},
        {"a source revision it cannot read", Derived(),
         Family(L"Library=\"lib-s\"", unreadableRevisions, {L"r1=S1", L"r2"})},
        {"a revision of its own it cannot read", Family(L"", unreadableRevisions, {L"r1=D1", L"r2"}), Source()},
        {"a source without a document", Derived(), L"<not-xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<CEncapFamily> family = Open(c.family);
        // An empty text stands for a null source. The self case has an empty text too, but the
        // call below then passes the family itself.
        const std::unique_ptr<CEncapFamily> source = c.source.empty() ? nullptr : Open(c.source);
        // The text is taken from the opened family and not from c.family, so a difference in how
        // the parser writes the document out cannot fail the comparison.
        const std::wstring before = FamilyXmlOf(*family);

        EXPECT_FALSE(family->SetLink(c.self ? family.get() : source.get(), true));
        EXPECT_EQ(FamilyXmlOf(*family), before);
        EXPECT_EQ(family->GetEncapFamilyTable()->GetFamilyColumnByID(L"SOURCE_MEMBER_REVISION"), nullptr);
        EXPECT_FALSE(family->IsLinked());
    }
}

TEST(SetLink, a_failed_link_does_not_stop_a_later_one_from_taking_the_source_revisions)
{
    const std::unique_ptr<CEncapFamily> family = Open(Derived());
    const std::unique_ptr<CEncapFamily> bare = Open(Family(L"Library=\"bare\"", L"", {L"r1", L"r2"}));
    const std::unique_ptr<CEncapFamily> source = Open(Source());
    // The bare source has no revision column, so this link fails. Had the attempt left a source
    // revision column behind, the next SetLink would take it for one there already and keep its
    // cells, and r1 would not read S1.
    EXPECT_FALSE(family->SetLink(bare.get(), true));
    ASSERT_TRUE(family->SetLink(source.get(), true));
    EXPECT_EQ(SourceRevision(*family, L"r1"), L"S1");
    EXPECT_EQ(SourceRevision(*family, L"r2"), L"S2");
}

TEST(SetLink, an_empty_family_cannot_be_linked)
{
    CEncapFamily empty(nullptr, false);
    const std::unique_ptr<CEncapFamily> source = Open(Source());
    // There is no table to take the revisions, so even a good source is refused, and no link is
    // left behind.
    EXPECT_FALSE(empty.SetLink(source.get(), true));
    EXPECT_FALSE(empty.IsLinked());
}

TEST(ClearLink, after_a_link_gives_back_the_family_as_it_was)
{
    const std::unique_ptr<CEncapFamily> family = Open(Derived());
    const std::unique_ptr<CEncapFamily> source = Open(Source());
    const std::wstring before = FamilyXmlOf(*family);
    ASSERT_TRUE(family->SetLink(source.get(), false));

    family->ClearLink();
    // Comparing the whole text covers more than the link attributes: the added column, the cells
    // filled with S1 and S2 and the SrcActive="false" written by SetLink must all be gone, and
    // nothing else may have changed.
    EXPECT_EQ(FamilyXmlOf(*family), before);
    EXPECT_FALSE(family->IsLinked());
    EXPECT_EQ(family->GetEncapFamilyTable()->GetFamilyColumnByID(L"SOURCE_MEMBER_REVISION"), nullptr);
    EXPECT_EQ(family->GetEncapFamilyTable()->GetColumnsCount(), 2u);
}

TEST(ClearLink, deletes_the_column_under_any_spelling_of_its_id)
{
    const std::wstring columns =
        std::wstring(kRevisionColumn) + LR"(<Column ColumnId="Source_Member_Revision" ValueType="string"/>)";
    // The link comes from the document and not from SetLink, so ClearLink cannot rely on anything
    // remembered from linking. It has to find the column by its id, here in mixed case, and leave
    // Size and MEMBER_REVISION.
    const std::unique_ptr<CEncapFamily> family =
        Open(Family(L"FromSource=\"lib\" SourceMoniker=\"fam\" SrcActive=\"false\"", columns, {L"r1=D1"}));
    family->ClearLink();
    EXPECT_EQ(family->GetEncapFamilyTable()->GetColumnsCount(), 2u);
    EXPECT_EQ(Attribute(*family, L"FromSource"), L"<absent>");
    EXPECT_EQ(Attribute(*family, L"SourceMoniker"), L"<absent>");
    EXPECT_EQ(Attribute(*family, L"SrcActive"), L"<absent>");
}

TEST(ClearLink, leaves_the_table_of_a_family_that_is_not_linked_as_it_is)
{
    const std::wstring columns =
        std::wstring(kRevisionColumn) + LR"(<Column ColumnId="SOURCE_MEMBER_REVISION" ValueType="string"/>)";
    const std::unique_ptr<CEncapFamily> plain = Open(Family(L"", columns, {L"r1=D1"}));
    const std::wstring before = FamilyXmlOf(*plain);
    // The column carries the id that SetLink uses, but without FromSource the family is not
    // linked, so the column counts as the family's own data and the document must come out
    // unchanged.
    plain->ClearLink();
    EXPECT_EQ(FamilyXmlOf(*plain), before);

    // Stray link attributes without "FromSource" go; the column stays.
    const std::unique_ptr<CEncapFamily> stray =
        Open(Family(L"SourceMoniker=\"fam\" SrcActive=\"true\"", columns, {L"r1=D1"}));
    stray->ClearLink();
    EXPECT_EQ(Attribute(*stray, L"SourceMoniker"), L"<absent>");
    EXPECT_EQ(Attribute(*stray, L"SrcActive"), L"<absent>");
    EXPECT_NE(stray->GetEncapFamilyTable()->GetFamilyColumnByID(L"SOURCE_MEMBER_REVISION"), nullptr);

    CEncapFamily empty(nullptr, false);
    // Clearing has to cope with a family that has neither a root nor a table.
    empty.ClearLink();
    EXPECT_FALSE(empty.IsLinked());
}

}  // namespace
