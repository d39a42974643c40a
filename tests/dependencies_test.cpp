// Column dependencies: the sets built at load and kept by formula changes, the walks over them,
// circles stored in a document, and the guard that stops an evaluation re-entering a cell.
#include "family_fixture.h"

#include <eval/circular_dependency_checker.h>
#include <partfam/unit_evaluator.h>

#include <map>
#include <set>
#include <string>

namespace partfam {

struct CEncapFamilyTableTestAccess {
    static CTableEvaluator::EvaluateResult Build(CEncapFamilyTable& table) { return table.BuildColumnsDependency(); }
    static CTableEvaluator::EvaluateResult Update(CEncapFamilyTable& table, CEncapFamilyColumn* column,
                                                  const wchar_t* formula)
    {
        return table.UpdateColumnsDependency(column, formula);
    }
    static void Remove(CEncapFamilyTable& table, CEncapFamilyColumn* column) { table.RemoveColumnDependencies(column); }
    // Reads the columns and rows again from the document, as a reload does.
    static void Reload(CEncapFamilyTable& table) { table.InitializeData(); }
};

}  // namespace partfam

using namespace partfam;
using namespace partfam::familytest;
using Access = CEncapFamilyTableTestAccess;

namespace {

// A double column in mm, with the formula when one is given.
std::wstring Column(const std::wstring& id, const std::wstring& formula = L"")
{
    std::wstring xml = L"<Column ColumnId=\"" + id + L"\" ValueType=\"double\" UnitType=\"mm\"";
    if (!formula.empty()) xml += L" ColumnwideValue=\"" + formula + L"\"";
    return xml + L"/>";
}

class Dependencies {
public:
    explicit Dependencies(const std::wstring& columns, const std::wstring& rows = L"<Row RowId=\"r1\"/>")
        : m_xml(TableXml(columns, rows))
    {
        family = std::make_unique<CEncapFamily>(m_xml.c_str(), std::vector<CString>{kStringsEn}, L"",
                                                new CUnitEvaluator(), false);
        table = family->GetEncapFamilyTable();
    }
    CEncapFamilyColumn* operator[](const wchar_t* id) const { return table->GetFamilyColumnByID(id); }

    // The ids in a column's dependent set, ordered.
    std::set<std::wstring> DependantsOf(const wchar_t* id) const { return Ids((*this)[id]->GetDependantColumns()); }
    // Every column's dependent set, to compare a whole table before and after.
    std::map<std::wstring, std::set<std::wstring>> AllSets() const
    {
        std::map<std::wstring, std::set<std::wstring>> sets;
        for (const CString& id : table->GetAllColumnIDs()) sets[id.str()] = DependantsOf(id);
        return sets;
    }
    std::set<std::wstring> AllDependentsOf(const wchar_t* id, const CEncapFamilyColumn* start = nullptr) const
    {
        std::set<CEncapFamilyColumn*> found;
        return Ids((*this)[id]->GetAllDependentColumns(found, start));
    }
    static std::set<std::wstring> Ids(const std::set<CEncapFamilyColumn*>& columns)
    {
        std::set<std::wstring> ids;
        for (CEncapFamilyColumn* column : columns) ids.insert(column->GetColumnID().str());
        return ids;
    }

    std::unique_ptr<CEncapFamily> family;
    CEncapFamilyTable* table = nullptr;

private:
    std::wstring m_xml;
};

using Ids = std::set<std::wstring>;

TEST(dependencies_load, sets_hold_the_columns_whose_formulas_refer_directly)
{
    Dependencies t(Column(L"A", L"{B}+{C}") + Column(L"B", L"{C}") + Column(L"C"));
    EXPECT_EQ(t.DependantsOf(L"C"), (Ids{L"A", L"B"}));
    EXPECT_EQ(t.DependantsOf(L"B"), (Ids{L"A"}));
    EXPECT_EQ(t.DependantsOf(L"A"), Ids{});
    EXPECT_EQ(t.AllDependentsOf(L"C"), (Ids{L"A", L"B", L"C"}));
    EXPECT_EQ(t.AllDependentsOf(L"A"), (Ids{L"A"}));

    EXPECT_TRUE(t[L"C"]->IsReferencedBy(t[L"A"]));
    EXPECT_TRUE(t[L"B"]->IsReferencedDirectlyBy(t[L"A"]));
    EXPECT_FALSE(t[L"A"]->IsReferencedBy(t[L"C"]));
    EXPECT_FALSE(t[L"C"]->IsReferencedBy(nullptr));
    EXPECT_FALSE(t[L"C"]->IsReferencedDirectlyBy(nullptr));
    EXPECT_TRUE(t[L"C"]->IsReferencedByOther());
    EXPECT_FALSE(t[L"A"]->IsReferencedByOther());
    for (const wchar_t* id : {L"A", L"B", L"C"}) {
        EXPECT_EQ(t[id]->CheckCircularDependency(nullptr), CTableEvaluator::EvalOk) << ToUtf8(id);
    }
}

TEST(dependencies_load, a_formula_that_cannot_be_read_leaves_the_other_columns_entered)
{
    // Many columns, so that the unordered walk meets the bad formulas before some good ones.
    std::wstring columns = Column(L"Base") + Column(L"Bad", L"{Base}+{Missing}") + Column(L"Broken", L"{Base");
    for (int i = 0; i < 20; ++i) columns += Column(L"D" + std::to_wstring(i), L"{Base}*2");
    Dependencies t(columns);

    // A formula naming a missing column still depends on the columns it names that exist.
    Ids expected = {L"Bad"};
    for (int i = 0; i < 20; ++i) expected.insert(L"D" + std::to_wstring(i));
    EXPECT_EQ(t.DependantsOf(L"Base"), expected);
    // Building again enters nothing twice and reports the first failure met.
    const CTableEvaluator::EvaluateResult result = Access::Build(*t.table);
    EXPECT_TRUE(result == CTableEvaluator::EvalUnknownColumn || result == CTableEvaluator::EvalSyntaxError) << result;
    EXPECT_EQ(t.DependantsOf(L"Base"), expected);
}

TEST(dependencies_update, enters_exactly_the_new_references_or_changes_nothing)
{
    struct Case {
        const wchar_t* formula;
        CTableEvaluator::EvaluateResult result;
        Ids dependantsOfB;
        Ids dependantsOfC;
    };
    const Case cases[] = {
        {L"{C}+{C}", CTableEvaluator::EvalOk, {}, {L"A"}},
        {L"{ C }*{B}", CTableEvaluator::EvalOk, {L"A"}, {L"A"}},
        {L"2", CTableEvaluator::EvalOk, {}, {}},
        {L"{C}+{Missing}", CTableEvaluator::EvalUnknownColumn, {}, {L"A"}},
        {L"{C}+{B", CTableEvaluator::EvalSyntaxError, {L"A"}, {}},
    };
    for (const Case& c : cases) {
        Dependencies t(Column(L"A", L"{B}") + Column(L"B") + Column(L"C"));
        EXPECT_EQ(Access::Update(*t.table, t[L"A"], c.formula), c.result) << ToUtf8(c.formula);
        EXPECT_EQ(t.DependantsOf(L"B"), c.dependantsOfB) << ToUtf8(c.formula);
        EXPECT_EQ(t.DependantsOf(L"C"), c.dependantsOfC) << ToUtf8(c.formula);
    }
}

TEST(dependencies_update, removing_a_column_takes_it_out_of_every_set)
{
    Dependencies t(Column(L"A", L"{B}+{C}") + Column(L"B", L"{C}") + Column(L"C"));
    Access::Remove(*t.table, t[L"A"]);
    EXPECT_EQ(t.DependantsOf(L"B"), Ids{});
    EXPECT_EQ(t.DependantsOf(L"C"), (Ids{L"B"}));
    Access::Remove(*t.table, nullptr);
    EXPECT_EQ(t.DependantsOf(L"C"), (Ids{L"B"}));
}

TEST(dependencies_walks, a_start_column_is_looked_for_and_left_out)
{
    // Chain C <- B <- A, and X beside it on C.
    Dependencies t(Column(L"A", L"{B}") + Column(L"B", L"{C}") + Column(L"C") + Column(L"X", L"{C}"));
    EXPECT_EQ(t[L"B"]->CheckCircularDependency(t[L"A"]), CTableEvaluator::EvalCircularReference);
    EXPECT_EQ(t[L"C"]->CheckCircularDependency(t[L"A"]), CTableEvaluator::EvalCircularReference);
    EXPECT_EQ(t[L"A"]->CheckCircularDependency(t[L"C"]), CTableEvaluator::EvalOk);

    EXPECT_EQ(t.AllDependentsOf(L"C", t[L"B"]), (Ids{L"C", L"X"}));
    EXPECT_EQ(t.AllDependentsOf(L"C", t[L"C"]), (Ids{L"A", L"B", L"C", L"X"}));
    // The caller's set is added to, not replaced.
    std::set<CEncapFamilyColumn*> found{t[L"X"]};
    t[L"B"]->GetAllDependentColumns(found);
    EXPECT_EQ(Dependencies::Ids(found), (Ids{L"A", L"B", L"X"}));
}

// Formulas stored in the document may already refer to each other in a circle: the family
// loads, every walk ends, and the cells of the circle evaluate to EvalCircularReference.
TEST(dependencies_circles, stored_circles_load_and_every_walk_ends)
{
    struct Case {
        const char* name;
        std::wstring columns;
        Ids circle;            // the columns on the circle
        Ids dependentsOfLast;  // GetAllDependentColumns of column "E"
    };
    const std::wstring outside = Column(L"Out", L"{A}+1") + Column(L"Raw");
    const Case cases[] = {
        {"self", Column(L"A", L"{A}") + Column(L"E", L"{Raw}") + outside, {L"A"}, {L"E"}},
        {"two columns",
         Column(L"A", L"{E}*2") + Column(L"E", L"{A}+{Raw}") + outside,
         {L"A", L"E"},
         {L"A", L"E", L"Out"}},
        {"five columns",
         Column(L"A", L"{B}") + Column(L"B", L"{C}") + Column(L"C", L"{D}") + Column(L"D", L"{E}") +
             Column(L"E", L"{A}+{Raw}") + outside,
         {L"A", L"B", L"C", L"D", L"E"},
         {L"A", L"B", L"C", L"D", L"E", L"Out"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dependencies t(c.columns, L"<Row RowId=\"r1\"><Cell ColumnId=\"Raw\">1</Cell></Row>");
        for (const CString& id : t.table->GetAllColumnIDs()) {
            const bool onCircle = c.circle.count(id.str()) != 0;
            EXPECT_EQ(t[id]->CheckCircularDependency(nullptr),
                      onCircle ? CTableEvaluator::EvalCircularReference : CTableEvaluator::EvalOk)
                << ToUtf8(id);
            EXPECT_EQ(t[id]->IsReferencedBy(t[id]), onCircle) << ToUtf8(id);
            EXPECT_FALSE(t[id]->ChangeInColumnCausesRefresh()) << ToUtf8(id);
            if (id != L"Raw" && id != L"Out" && !(c.circle.size() == 1 && id == L"E")) {
                EXPECT_EQ(ValueOf(*t.table, L"r1", id, CTableEvaluator::EvalCircularReference), L"") << ToUtf8(id);
            }
        }
        EXPECT_EQ(t.AllDependentsOf(L"E"), c.dependentsOfLast);
        EXPECT_EQ(ValueOf(*t.table, L"r1", L"Out", CTableEvaluator::EvalCircularReference), L"");

        // A model column on the circle is reached from every column of it.
        t[L"A"]->SetIsGeometryColumn(true);
        for (const std::wstring& id : c.circle) EXPECT_TRUE(t[id.c_str()]->ChangeInColumnCausesRefresh());

        // Writing with refresh drops the dependents' cached values through the circle and ends.
        t.table->SetValue(L"r1", L"Raw", L"2", true);
        EXPECT_EQ(ValueOf(*t.table, L"r1", L"Raw"), L"2");
        EXPECT_EQ(ValueOf(*t.table, L"r1", L"Out", CTableEvaluator::EvalCircularReference), L"");
    }
}

TEST(dependencies_circles, a_diamond_is_no_circle_and_every_path_is_refreshed)
{
    // A on B and C, both on D.
    Dependencies t(Column(L"A", L"{B}+{C}") + Column(L"B", L"{D}*2") + Column(L"C", L"{D}+1") + Column(L"D"),
                   L"<Row RowId=\"r1\"><Cell ColumnId=\"D\">2</Cell></Row>");
    EXPECT_EQ(t.DependantsOf(L"D"), (Ids{L"B", L"C"}));
    EXPECT_EQ(t.AllDependentsOf(L"D"), (Ids{L"A", L"B", L"C", L"D"}));
    for (const wchar_t* id : {L"A", L"B", L"C", L"D"}) {
        EXPECT_EQ(t[id]->CheckCircularDependency(nullptr), CTableEvaluator::EvalOk) << ToUtf8(id);
    }
    EXPECT_TRUE(t[L"D"]->IsReferencedBy(t[L"A"]));
    EXPECT_EQ(ValueOf(*t.table, L"r1", L"A"), L"7");

    t.table->SetValue(L"r1", L"D", L"5", true);
    EXPECT_EQ(ValueOf(*t.table, L"r1", L"A"), L"16");
    EXPECT_EQ(ValueOf(*t.table, L"r1", L"B"), L"10");

    t[L"A"]->SetIsGeometryColumn(true);
    EXPECT_TRUE(t[L"D"]->ChangeInColumnCausesRefresh());
}

// The evaluator remembers which column each reference of a formula names; columns read again
// from the document are new objects, and a reference must reach the new one (or none).
TEST(dependencies_reload, remembered_references_follow_the_columns_read_again)
{
    Dependencies t(Column(L"A", L"{B}*2"));
    CString value;
    EXPECT_EQ(t.table->GetValue(L"r1", L"A", value), CTableEvaluator::EvalExpressionError);

    XMLNode columns;
    ASSERT_TRUE(t.family->GetFamilyXML().GetRootNode().GetChildNode(L"FamilyTable/Columns", columns));
    XMLNode b = columns.AddNode(L"Column", nullptr, L"ColumnId", L"B");
    b.SetProperty(L"ValueType", L"double");
    b.SetProperty(L"UnitType", L"mm");
    b.SetProperty(L"ColumnwideValue", L"5");
    Access::Reload(*t.table);
    ASSERT_EQ(t.table->GetValue(L"r1", L"A", value), CTableEvaluator::EvalOk);
    EXPECT_EQ(value, L"10");

    // Gone again: the old column object was freed, and the reference names nothing.
    b.RemoveThisNode(true);
    Access::Reload(*t.table);
    t.table->ClearCachedValue(L"r1", L"A");
    EXPECT_EQ(t.table->GetValue(L"r1", L"A", value), CTableEvaluator::EvalExpressionError);
}

TEST(dependencies_checker, only_the_guard_that_marked_a_cell_releases_it)
{
    const CString r1(L"r1"), r2(L"r2"), a(L"A"), aUpper(L"A");
    CCircularDependencyChecker::Cells inProgress;
    {
        CCircularDependencyChecker outer(r1, a, &inProgress);
        EXPECT_FALSE(outer.IsCircular());
        {
            // The same ids in other strings are the same cell.
            CCircularDependencyChecker again(r1, aUpper, &inProgress);
            EXPECT_TRUE(again.IsCircular());
        }
        EXPECT_EQ(inProgress.size(), 1u);
        CCircularDependencyChecker otherRow(r2, a, &inProgress);
        EXPECT_FALSE(otherRow.IsCircular());
        // Ids holding '{' must not make two cells one.
        const CString left1(L"a{b"), left2(L"c"), right1(L"a"), right2(L"b{c");
        CCircularDependencyChecker left(left1, left2, &inProgress);
        CCircularDependencyChecker right(right1, right2, &inProgress);
        EXPECT_FALSE(left.IsCircular());
        EXPECT_FALSE(right.IsCircular());
        EXPECT_EQ(inProgress.size(), 4u);
    }
    EXPECT_TRUE(inProgress.empty());
}

}  // namespace
