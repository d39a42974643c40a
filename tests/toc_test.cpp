// CToc, CTocCategory and CTocFamily: the maps by internal name and their iterations, category
// paths, the family-to-category map, the entries' attributes, and input that is no table of
// contents.
#include <partfam/toc.h>

#include "xml_test_util.h"

#include <string>
#include <vector>

using namespace partfam;
using namespace partfam::xmltest;

namespace {

// A small library: two first-level categories, one with a subcategory two levels down, a
// hidden one, and a family that two categories reference.
const wchar_t* const kLibrary =
    LR"(<TableOfContents>
  <Families>
    <Family InternalName='hex-nut' DisplayName='Hex nut' RevisionId='r1'/>
    <Family InternalName='washer' DisplayName='Washer'/>
    <Family InternalName='Bolt' DisplayName='Bolt'/>
    <Family InternalName='anchor' DisplayName='Anchor'/>
  </Families>
  <Categories>
    <Category InternalName='fasteners' DisplayName='Fasteners'>
      <Category InternalName='nuts'>
        <Category InternalName='hex-nuts'><FamilyReference InternalName='hex-nut'/></Category>
      </Category>
      <Category InternalName='washers'><FamilyReference InternalName='washer'/></Category>
    </Category>
    <Category InternalName='anchors' Hidden='true'>
      <FamilyReference InternalName='anchor'/><FamilyReference InternalName='washer'/>
    </Category>
  </Categories>
</TableOfContents>)";

// Parses the text and builds both maps in one step. No iteration is started here, so a caller
// resets one before walking, as Families and Categories below do.
CToc TocOf(const wchar_t* xml)
{
    CToc toc;
    toc.SetToc(ParseXml(xml));
    return toc;
}

std::wstring InternalNameOf(const XMLNode& node)
{
    CString name;
    if (!node.GetProperty(L"InternalName", name)) return L"<none>";
    return name.str();
}

// The internal names an iteration gives, from its reset to its end.
std::vector<std::wstring> Families(CToc& toc)
{
    std::vector<std::wstring> names;
    // Without the reset, a walk that had already ended, or an object that was just copied, would
    // give an empty list. The call leaves the family iteration at its end, so a test that has one
    // in progress must not call this in between.
    toc.ResetIter();
    // The call sits in the loop condition, so the first false ends the walk and nothing is
    // recorded for it.
    for (XMLNode node; toc.NextNode(node);) names.push_back(InternalNameOf(node));
    return names;
}

// The counterpart of Families for the other map. The two iterations keep separate positions, so
// calling one helper does not disturb a walk over the other map.
std::vector<std::wstring> Categories(CToc& toc)
{
    std::vector<std::wstring> names;
    toc.ResetCatIter();
    for (XMLNode node; toc.NextCategory(node);) names.push_back(InternalNameOf(node));
    return names;
}

// Joins element name and internal name, as in "category:lower", so that a comparison also shows
// the letter case of the element and not just which entry was reached.
std::vector<std::wstring> NamesOf(const XMLNodeArray& nodes)
{
    std::vector<std::wstring> names;
    for (const XMLNode& node : nodes) names.push_back(NameOf(node) + L":" + InternalNameOf(node));
    return names;
}

using Names = std::vector<std::wstring>;

}  // namespace

// --- the maps ---------------------------------------------------------------------------------------

TEST(toc_test, family_map_takes_named_entries_until_the_first_unnamed_one)
{
    struct Case {
        const char* what;
        // The markup between the Families tags; the loop below wraps it into a whole document.
        const wchar_t* families;
        Names expected;
    };
    // In the first case the order follows the character codes: B is 66, a is 97 and b is 98, so
    // both capitals come before "anchor", and "B" comes before "Bolt" because it is a prefix of
    // it. The case with a name given twice shows just that one entry remains; which of the two it
    // is gets checked in the next test.
    const Case cases[] = {
        {"key order, code unit by code unit",
         L"<F InternalName='b'/><F InternalName='anchor'/><F InternalName='Bolt'/><F InternalName='B'/>",
         {L"B", L"Bolt", L"anchor", L"b"}},
        {"element names are not read", L"<Family InternalName='x'/><Other InternalName='y'/>", {L"x", L"y"}},
        {"an entry without a name ends the entries", L"<F InternalName='A'/><F/><F InternalName='C'/>", {L"A"}},
        {"text among the entries ends them", L"<F InternalName='A'/>text<F InternalName='C'/>", {L"A"}},
        {"comments and processing instructions are skipped",
         L"<!-- nuts --><F InternalName='A'/><?note x?><F InternalName='C'/>",
         {L"A", L"C"}},
        {"a name twice: one entry", L"<F InternalName='A' N='1'/><F InternalName='A' N='2'/>", {L"A"}},
        {"no entries", L"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The joined string is a temporary that lives until the end of this full expression, so
        // the pointer from c_str() stays valid for the whole call to TocOf.
        CToc toc = TocOf(
            (L"<TableOfContents><Families>" + std::wstring(c.families) + L"</Families><Categories/></TableOfContents>")
                .c_str());
        EXPECT_EQ(Families(toc), c.expected);
    }
}

TEST(toc_test, look_ups_compare_names_as_values)
{
    // The entity in the second name is resolved by the parser, so the stored name is q'"] with a
    // real double quote. A stands twice with different N values, and C follows an entry without a
    // name.
    CToc toc = TocOf(
        LR"(<TableOfContents><Families><F InternalName='A' N='1'/><F InternalName="q'&quot;]" N='q'/>)"
        LR"(<F InternalName='A' N='2'/><F InternalName='' N='empty'/><F/><F InternalName='C'/></Families></TableOfContents>)");
    struct Case {
        const wchar_t* name;
        const wchar_t* found;  // its N, or null when not found
    };
    // A gives 2 because the later entry replaces the earlier one. C is not found because the
    // unnamed entry before it ended the entries. Null is looked up like the empty name. The names
    // with quotes and brackets would change the meaning of a path expression if they were pasted
    // into one, so they must match as plain values or not at all.
    const Case cases[] = {
        {L"A", L"2"},    {L"a", nullptr},     {L"q'\"]", L"q"}, {L"q'", nullptr}, {L"' or '1'='1", nullptr},
        {L"", L"empty"}, {nullptr, L"empty"}, {L"C", nullptr},
    };
    // A node that is no family. Each look-up starts with it in out, so a failed one can be shown
    // to have left out untouched.
    const XMLNode marker = toc.GetToc().GetRootNode();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? Narrow(c.name) : "null");
        XMLNode out = marker;
        const bool found = toc.GetFamilyInfo(c.name, out);
        EXPECT_EQ(found, c.found != nullptr);
        if (c.found != nullptr) {
            CString n;
            out.GetProperty(L"N", n);
            EXPECT_EQ(n.str(), c.found);
        } else {
            EXPECT_TRUE(out.IsSameNode(marker)) << "out changed";
        }
    }
}

TEST(toc_test, category_map_holds_every_named_category_element_of_the_document)
{
    // Named elements stand inside a family, beside Categories and nested in another category, and
    // all of them are expected in the map. The unnamed one comes before "sub" on purpose: unlike
    // in the family map, it is passed over and does not end the entries.
    CToc toc = TocOf(
        LR"(<TableOfContents>
  <Families><F InternalName='f'><Category InternalName='in-family'/></F></Families>
  <Category InternalName='outside'/>
  <Categories>
    <Category InternalName='twice' N='1'><Category/><Category InternalName='sub'/></Category>
    <category InternalName='lower'/>
    <Category InternalName='twice' N='2'/>
  </Categories>
</TableOfContents>)");
    EXPECT_EQ(Categories(toc), (Names{L"in-family", L"outside", L"sub", L"twice"}));
    // Six elements are spelled exactly Category; the unnamed one is left out and the two called
    // "twice" share a key, which leaves four.
    EXPECT_EQ(toc.GetCategoryCount(), 4);
    XMLNode twice;
    ASSERT_TRUE(toc.GetCategoryInfo(L"twice", twice));
    CString n;
    twice.GetProperty(L"N", n);
    // As with families, the later element of the same name wins.
    EXPECT_EQ(n, L"2");
    EXPECT_FALSE(toc.GetCategoryInfo(L"lower", twice));
}

// Input that is no table of contents, or only part of one: each map is built from what is
// there, and every look-up and walk ends with a plain answer.
TEST(toc_test, input_that_is_not_a_table_of_contents)
{
    struct Case {
        const char* what;
        const wchar_t* xml;  // null: a parser without document
        // The names each walk must give, in key order. An empty list also means that the walk ends
        // on its first step.
        Names families, categories;
    };
    // In the case without Categories, the category that stands directly under the root is not
    // mapped, although the test above finds such an element when Categories exists. The Categories
    // element is therefore needed before categories are collected at all, while a missing Families
    // does not stop them.
    const Case cases[] = {
        {"not XML", L"<TableOfContents><Families>", {}, {}},
        {"no document", nullptr, {}, {}},
        {"another root",
         L"<Library><Families><F InternalName='a'/></Families><Categories>"
         L"<Category InternalName='c'/></Categories></Library>",
         {},
         {}},
        {"no Categories",
         L"<TableOfContents><Families><F InternalName='a'/></Families>"
         L"<Category InternalName='c'/></TableOfContents>",
         {L"a"},
         {}},
        {"no Families",
         L"<TableOfContents><Categories><Category InternalName='c'>"
         L"<FamilyReference InternalName='gone'/></Category></Categories></TableOfContents>",
         {},
         {L"c"}},
        {"empty elements", L"<TableOfContents><Families/><Categories/></TableOfContents>", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XMLParser parser(c.xml);
        // Makes sure that the parser holds no document in this case, whatever it did with the null
        // text on construction.
        if (c.xml == nullptr) parser.SetDocument(nullptr);
        CToc toc;
        toc.SetToc(parser);
        // The parser is taken over even when nothing in it can be used, so GetToc gives the same
        // document, or the same null, as the parser passed in.
        EXPECT_EQ(toc.GetToc().GetDocument(), parser.GetDocument());
        EXPECT_EQ(Families(toc), c.families);
        EXPECT_EQ(Categories(toc), c.categories);
        EXPECT_EQ(toc.GetCategoryCount(), static_cast<int>(c.categories.size()));
        XMLNodeArray path;
        // Just one case has a category "c" in its map, and there the path exists; in the others
        // the name is unknown and the answer is false.
        EXPECT_EQ(toc.GetCategoryPath(L"c", path), !c.categories.empty());
        // The entry put in beforehand must survive: GetFam2CatMap adds to the map it is given and
        // does not clear it. It also returns true when there is no category to read.
        std::map<CString, CString> map = {{L"kept", L"before"}};
        EXPECT_TRUE(toc.GetFam2CatMap(map, false));
        std::map<CString, CString> expected = {{L"kept", L"before"}};
        // A reference to a family the library does not list is kept.
        if (!c.categories.empty()) expected[L"gone"] = L"c";
        EXPECT_EQ(map, expected);
    }
}

// A document that cannot be read must not leave the former document's names behind.
TEST(toc_test, set_toc_replaces_both_maps)
{
    CToc toc = TocOf(kLibrary);
    // The five are fasteners, nuts, hex-nuts, washers and anchors. This shows that the maps were
    // filled, since otherwise the look-ups below would fail for the wrong reason.
    ASSERT_EQ(toc.GetCategoryCount(), 5);
    // The cast is needed because both elements of the list must have the same type for the loop to
    // deduce it; a bare nullptr would not compile here.
    for (const wchar_t* next : {L"<TableOfContents/>", static_cast<const wchar_t*>(nullptr)}) {
        SCOPED_TRACE(next != nullptr ? "empty table of contents" : "no document");
        // Each turn starts from a copy with full maps. Reusing one object would leave the second
        // turn with maps the first had already emptied.
        CToc replaced = toc;
        XMLParser parser(next);
        if (next == nullptr) parser.SetDocument(nullptr);
        replaced.SetToc(parser);
        XMLNode out;
        EXPECT_FALSE(replaced.GetFamilyInfo(L"hex-nut", out));
        EXPECT_FALSE(replaced.GetCategoryInfo(L"nuts", out));
        EXPECT_EQ(replaced.GetCategoryCount(), 0);
        EXPECT_EQ(replaced.GetToc().GetDocument(), parser.GetDocument());
    }
}

// --- iterations -------------------------------------------------------------------------------------

TEST(toc_test, iterations_run_in_key_order_and_stay_at_their_end)
{
    CToc toc = TocOf(kLibrary);
    EXPECT_EQ(Families(toc), (Names{L"Bolt", L"anchor", L"hex-nut", L"washer"}));
    EXPECT_EQ(Categories(toc), (Names{L"anchors", L"fasteners", L"hex-nuts", L"nuts", L"washers"}));

    XMLNode out;
    const XMLNode marker = toc.GetToc().GetRootNode();
    out = marker;
    // Families above has already walked to the end, so these calls start from there.
    EXPECT_FALSE(toc.NextNode(out));  // after the last, as often as asked
    EXPECT_FALSE(toc.NextNode(out));
    EXPECT_TRUE(out.IsSameNode(marker));

    // A category iteration started again after its end begins at the first category, and does
    // not move a family iteration in progress.
    toc.ResetIter();
    // This first step gives "Bolt". The position is kept in the toc and not in the node, so out
    // can be shared by both iterations.
    ASSERT_TRUE(toc.NextNode(out));
    toc.ResetCatIter();
    ASSERT_TRUE(toc.NextCategory(out));
    EXPECT_EQ(InternalNameOf(out), L"anchors");
    ASSERT_TRUE(toc.NextCategory(out));
    ASSERT_TRUE(toc.NextNode(out));
    // Two category steps lie between, yet the family walk goes on with its second entry.
    EXPECT_EQ(InternalNameOf(out), L"anchor");
}

TEST(toc_test, iterations_give_false_until_reset)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing. It lets the
        // table describe how to build an object without holding one.
        CToc (*make)();
    };
    const Case cases[] = {
        {"new", [] { return CToc(); }},
        {"empty table of contents",
         [] { return TocOf(L"<TableOfContents><Families/><Categories/></TableOfContents>"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CToc toc = c.make();
        toc.ResetIter();
        toc.ResetCatIter();
        XMLNode out;
        EXPECT_FALSE(toc.NextNode(out));
        EXPECT_FALSE(toc.NextCategory(out));
    }

    // Without a reset after SetToc, copying or assignment, the position of an iteration that
    // ran on the former maps is gone: false, never a stale or dangling entry.
    CToc running = TocOf(kLibrary);
    XMLNode out;
    // Both iterations are moved one entry forward, so that there is a position in progress which a
    // copy could wrongly carry over.
    running.ResetIter();
    running.ResetCatIter();
    ASSERT_TRUE(running.NextNode(out));
    ASSERT_TRUE(running.NextCategory(out));
    CToc copied(running);
    CToc assigned;
    assigned = running;
    CToc reset = running;
    reset.SetToc(ParseXml(kLibrary));
    // The list holds pointers because a list of values would copy each object, and a copy has no
    // position of its own, so the check would no longer be about the three objects above.
    for (CToc* toc : {&copied, &assigned, &reset}) {
        EXPECT_FALSE(toc->NextNode(out));
        EXPECT_FALSE(toc->NextCategory(out));
        EXPECT_EQ(Families(*toc), (Names{L"Bolt", L"anchor", L"hex-nut", L"washer"}));
        EXPECT_EQ(Categories(*toc).size(), 5u);
    }
    // The original goes on where it was.
    ASSERT_TRUE(running.NextNode(out));
    EXPECT_EQ(InternalNameOf(out), L"anchor");
}

// A copy shares the document: an edit through one is seen through the other's nodes, while
// the names each knows stay those read by SetToc.
TEST(toc_test, copies_share_the_document_and_keep_their_maps)
{
    // The parser is kept as a further handle on the document, so that the edits below are made
    // without going through either toc.
    XMLParser parser = ParseXml(kLibrary);
    CToc toc;
    toc.SetToc(parser);
    CToc copy = toc;
    CToc self = toc;
    // Assigning an object to itself must not empty its maps before reading them; the four families
    // checked below show that they are still there.
    self = self;
    EXPECT_EQ(copy.GetToc().GetDocument(), parser.GetDocument());
    EXPECT_EQ(toc.GetToc().GetDocument(), parser.GetDocument());
    EXPECT_EQ(CToc().GetToc().GetDocument(), nullptr);
    EXPECT_EQ(Families(self).size(), 4u);

    XMLNode washers;
    parser.GetRootNode().GetChildNode(L"Categories/Category/Category[@InternalName='washers']", washers);
    washers.SetProperty(L"DisplayName", L"Washers");
    // Adds a family to the shared document after the maps were built. It is present in the tree
    // but has no entry in the map, so the look-up at the end of the test fails until SetToc runs
    // again.
    parser.GetRootNode().GetFirstChildNamed(L"Families").AddNode(L"Family", nullptr, L"InternalName", L"new");
    XMLNode out;
    ASSERT_TRUE(copy.GetCategoryInfo(L"washers", out));
    CString display;
    CTocCategory(out).GetDisplayName(display);
    // The category has no display name in the library text, so this value can only come from the
    // edit made through the parser.
    EXPECT_EQ(display, L"Washers");
    EXPECT_FALSE(copy.GetFamilyInfo(L"new", out));
}

// --- the category tree ------------------------------------------------------------------------------

TEST(toc_test, category_path_walks_up_to_the_first_level)
{
    CToc toc = TocOf(
        LR"(<TableOfContents><Categories>
  <Category InternalName='top'>
    <Category InternalName='mid'><Category InternalName='leaf'/></Category>
    <category InternalName='lower'><Category InternalName='under-lower'/></category>
    <Group><Category InternalName='in-group'/></Group>
  </Category>
  <Category InternalName='a' N='outer'><Category InternalName='b'><Category InternalName='a' N='inner'/></Category></Category>
</Categories><Category InternalName='outside'/></TableOfContents>)");
    struct Case {
        const wchar_t* name;
        bool result;
        Names path;
    };
    // A path begins with the category asked for and goes up: leaf, mid, top. It ends at the first
    // parent that is no category, so "in-group" has a path of one even though "top" lies further
    // up, and that still counts as success. For "a" the map holds the inner element, the later of
    // the two, which gives a, b, a.
    const Case cases[] = {
        {L"leaf", true, {L"Category:leaf", L"Category:mid", L"Category:top"}},
        {L"top", true, {L"Category:top"}},
        // The walk ignores letter case, IsCategoryNode does not.
        {L"under-lower", true, {L"Category:under-lower", L"category:lower", L"Category:top"}},
        {L"in-group", true, {L"Category:in-group"}},
        {L"outside", true, {L"Category:outside"}},
        // A name used inside a category of the same name: the path follows nodes, not names.
        {L"a", true, {L"Category:a", L"Category:b", L"Category:a"}},
        {L"nope", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        XMLNodeArray path;
        // A leftover element, here an empty node, shows that the path is cleared first. This holds
        // for the unknown name too, which must end with an empty array.
        path.Add(XMLNode());
        EXPECT_EQ(toc.GetCategoryPath(c.name, path), c.result);
        EXPECT_EQ(NamesOf(path), c.path);
    }
    XMLNodeArray path;
    ASSERT_TRUE(toc.GetCategoryPath(L"a", path));
    CString n;
    path[0].GetProperty(L"N", n);
    // Both ends of this path are called "a", so the N attribute is needed to tell that it starts
    // at the inner one.
    EXPECT_EQ(n, L"inner");
}

// A category removed from the document after SetToc is still in the map; its walk stops
// where the tree ends.
TEST(toc_test, category_path_of_a_removed_category)
{
    XMLParser parser = ParseXml(
        L"<TableOfContents><Categories><Category InternalName='top'><Category InternalName='sub'>"
        L"<Category InternalName='leaf'/></Category></Category></Categories></TableOfContents>");
    CToc toc;
    toc.SetToc(parser);
    XMLNode sub;
    ASSERT_TRUE(toc.GetCategoryInfo(L"sub", sub));
    // Cuts "sub" out of the tree together with its child, so "leaf" still has "sub" as its parent
    // but nothing above that.
    ASSERT_TRUE(sub.RemoveThisNode(false));
    XMLNodeArray path;
    // The walk runs out of parents before it meets an element that is no category, and so the
    // result is false. Unlike for an unknown name, the path keeps the nodes passed on the way, so
    // a caller cannot take a filled array for success.
    EXPECT_FALSE(toc.GetCategoryPath(L"sub", path));
    EXPECT_EQ(NamesOf(path), (Names{L"Category:sub"}));
    EXPECT_FALSE(toc.GetCategoryPath(L"leaf", path));
    EXPECT_EQ(NamesOf(path), (Names{L"Category:leaf", L"Category:sub"}));
}

TEST(toc_test, parent_sub_categories_and_first_level)
{
    CToc toc = TocOf(kLibrary);
    XMLNode node;
    ASSERT_TRUE(toc.GetCategoryInfo(L"fasteners", node));
    CTocCategory fasteners(node), parent;
    // False means that the parent is no category, but parent is still set to that element, here
    // Categories. The return value has to be read before parent is used as a category.
    EXPECT_FALSE(fasteners.GetParent(parent));
    EXPECT_EQ(NameOf(parent), L"Categories");
    XMLNodeArray subs;
    ASSERT_TRUE(fasteners.GetSubCategoryNodes(subs));
    // Direct children only: "hex-nuts" lies one level deeper and is not listed.
    EXPECT_EQ(NamesOf(subs), (Names{L"Category:nuts", L"Category:washers"}));
    EXPECT_TRUE(CTocCategory(subs[0]).GetParent(parent));
    EXPECT_TRUE(parent.IsSameNode(fasteners));
    EXPECT_FALSE(CTocCategory().GetParent(parent));
    // An empty category clears parent, which still held "fasteners" from the call before.
    EXPECT_FALSE(parent.IsNode());
    EXPECT_FALSE(CTocCategory().GetSubCategoryNodes(subs));

    XMLNodeArray first;
    ASSERT_TRUE(toc.GetFirstLevelCategories(first));
    // The order is that of the document, not the key order of NextCategory, which would put
    // "anchors" first. The hidden category is included.
    EXPECT_EQ(NamesOf(first), (Names{L"Category:fasteners", L"Category:anchors"}));

    struct Case {
        const char* what;
        const wchar_t* xml;
    };
    const Case cases[] = {
        {"no Categories", L"<TableOfContents><Families/></TableOfContents>"},
        {"no root", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CToc other = c.xml != nullptr ? TocOf(c.xml) : CToc();
        if (c.xml == nullptr) other.SetToc(XMLParser());
        // Filled with the two nodes found above. On failure GetFirstLevelCategories leaves the
        // array as it was, in contrast to GetCategoryPath, which clears it.
        XMLNodeArray out = first;
        EXPECT_FALSE(other.GetFirstLevelCategories(out));
        EXPECT_EQ(out.GetSize(), 2);
    }
    EXPECT_FALSE(CToc().GetFirstLevelCategories(first));
}

TEST(toc_test, is_category_node_needs_the_exact_name)
{
    XMLParser parser = ParseXml(L"<r><Category/><category/><CATEGORY/><Category2/></r>");
    XMLNodeArray children;
    parser.GetRootNode().GetChildNodes(children);
    // One entry for each child of the root, in document order. The loop runs over the children, so
    // an element added to the text needs an entry here as well, or the index passes the end of the
    // array.
    const bool expected[] = {true, false, false, false};
    for (int i = 0; i < children.GetSize(); ++i)
        EXPECT_EQ(CTocCategory(children[i]).IsCategoryNode(), expected[i]) << i;
    EXPECT_FALSE(CTocCategory().IsCategoryNode());
}

TEST(toc_test, family_to_category_map)
{
    // "twice" is referenced by three categories and "c-plain" is the last of them both in the
    // document and by name. Hidden is written as 0, TRUE and 1 to cover its spellings, and one
    // reference has no name.
    CToc toc = TocOf(
        LR"(<TableOfContents><Families><F InternalName='shown'/></Families><Categories>
  <Category InternalName='b-open' Hidden='0'><FamilyReference InternalName='shown'/><FamilyReference InternalName='twice'/></Category>
  <Category InternalName='a-hidden' Hidden='TRUE'><FamilyReference InternalName='secret'/><FamilyReference InternalName='twice'/></Category>
  <Category InternalName='c-plain'><FamilyReference InternalName='twice'/><FamilyReference/><FamilyReference InternalName='not-listed'/></Category>
  <Category InternalName='d-hidden' Hidden='1'><FamilyReference InternalName='kept'/></Category>
</Categories></TableOfContents>)");
    struct Case {
        bool skipHidden;
        std::map<CString, CString> expected;
    };
    // "twice" goes to "c-plain" because a later category overwrites an earlier one. The reference
    // without a name adds no entry. When hidden categories are skipped, "secret" is missing and
    // "kept" holds its former value, since "d-hidden" is the one category that refers to it.
    const Case cases[] = {
        {false,
         {{L"kept", L"d-hidden"},
          {L"not-listed", L"c-plain"},
          {L"secret", L"a-hidden"},
          {L"shown", L"b-open"},
          {L"twice", L"c-plain"},
          {L"other", L"before"}}},
        {true,
         {{L"kept", L"before"},
          {L"not-listed", L"c-plain"},
          {L"shown", L"b-open"},
          {L"twice", L"c-plain"},
          {L"other", L"before"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skipHidden ? "skip hidden" : "all");
        // "kept" is also a family in the document, so it shows whether an existing entry is
        // overwritten; "other" is not, and must stay as it is in both runs.
        std::map<CString, CString> map = {{L"other", L"before"}, {L"kept", L"before"}};
        EXPECT_TRUE(toc.GetFam2CatMap(map, c.skipHidden));
        EXPECT_EQ(map, c.expected);
    }
}

TEST(toc_test, referenced_families)
{
    XMLParser parser = ParseXml(
        L"<Category><FamilyReference InternalName='b'/><familyreference InternalName='x'/><FamilyReference/>"
        L"<FamilyReference InternalName='a'/><FamilyReference InternalName='b'/><Category>"
        L"<FamilyReference InternalName='deeper'/></Category></Category>");
    const CTocCategory category(parser.GetRootNode());
    std::set<CString> set = {L"stale"};
    ASSERT_TRUE(category.GetReferencedFamilies(set));
    // The stale entry is gone, so the set is replaced and not added to. A reference without a name
    // counts as an empty one, which differs from GetFam2CatMap. The element in lower case and the
    // reference in the nested category are left out.
    EXPECT_EQ(set, (std::set<CString>{L"", L"a", L"b"}));
    CStringArray array;
    array.Add(L"stale");
    ASSERT_TRUE(category.GetReferencedFamilies(array));
    std::vector<CString> inOrder(array.begin(), array.end());
    // The array keeps document order and repeats: "b" appears twice here and once in the set.
    EXPECT_EQ(inOrder, (std::vector<CString>{L"b", L"", L"a", L"b"}));

    // The call fails but still empties the container, so the names from the successful call above
    // do not remain.
    EXPECT_FALSE(CTocCategory().GetReferencedFamilies(set));
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(CTocCategory().GetReferencedFamilies(array));
    EXPECT_EQ(array.GetSize(), 0);
}

// --- the entries' attributes ------------------------------------------------------------------------

TEST(toc_test, category_attributes)
{
    XMLParser parser = ParseXml(
        L"<r><Category InternalName='n' RevisionId='rev' Library='lib' Domain='dom' DisplayName='Shown'"
        L" SpecialAuthoring='True' Hidden='yes'/><Category SpecialAuthoring='0' Hidden='2'/></r>");
    XMLNodeArray nodes;
    parser.GetRootNode().GetChildNodes(nodes);
    // The second element lacks all five text attributes read below, so it serves as the failing
    // side for each getter.
    const CTocCategory full(nodes[0]), bare(nodes[1]);
    using Getter = bool (CTocCategory::*)(CString&) const;
    struct Case {
        const char* what;
        Getter get;
        const wchar_t* value;
    };
    const Case cases[] = {
        {"internal name", &CTocCategory::GetInternalName, L"n"},   {"revision", &CTocCategory::GetRevisionID, L"rev"},
        {"library", &CTocCategory::GetLibraryID, L"lib"},          {"domain", &CTocCategory::GetDomain, L"dom"},
        {"display name", &CTocCategory::GetDisplayName, L"Shown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again before each call, so that a getter which leaves its output alone on failure is
        // noticed.
        CString out = L"stale";
        EXPECT_TRUE((full.*c.get)(out));
        EXPECT_EQ(out, c.value);
        out = L"stale";
        EXPECT_FALSE((bare.*c.get)(out));
        EXPECT_EQ(out, L"");
        out = L"stale";
        EXPECT_FALSE((CTocCategory().*c.get)(out));
    }
    EXPECT_TRUE(full.SpecialAuthoring());
    EXPECT_FALSE(full.IsHidden());  // "yes" is no boolean text
    EXPECT_FALSE(bare.SpecialAuthoring());
    // The text "2" is taken as true, so the test for a hidden category is wider than "1" and
    // "true".
    EXPECT_TRUE(bare.IsHidden());
    EXPECT_FALSE(CTocCategory().IsHidden());
}

TEST(toc_test, family_attributes_and_properties)
{
    CToc toc = TocOf(
        LR"(<TableOfContents><Families><Family InternalName='hex-nut' DisplayName='Hex nut' Description='Nuts, style 1')"
        LR"( Standard='ISO 4032' StandardsOrg='ISO' Manufacturer='Acme' FolderName='nuts' RevisionId='r7' Library='lib')"
        LR"( SourceMoniker='src-fam' SrcActive='1' LastModifiedTime='2026-11-03T10:00:00Z' FromSource='src-lib')"
        LR"( SourceRevisionId='r3' ThumbnailPath='t.bmp'/><Family InternalName='bare'/></Families></TableOfContents>)");
    XMLNode node;
    ASSERT_TRUE(toc.GetFamilyInfo(L"hex-nut", node));
    const CTocFamily family(node);
    ASSERT_TRUE(toc.GetFamilyInfo(L"bare", node));
    const CTocFamily bare(node);

    using Getter = bool (CTocFamily::*)(CString&) const;
    // The values all differ, so a getter that reads the wrong attribute fails. Some attribute
    // names are not those of the getters: GetSourceLib reads FromSource and GetSourceFamily reads
    // SourceMoniker.
    const std::pair<Getter, const wchar_t*> getters[] = {
        {&CTocFamily::GetInternalName, L"hex-nut"}, {&CTocFamily::GetDisplayName, L"Hex nut"},
        {&CTocFamily::GetSourceLib, L"src-lib"},    {&CTocFamily::GetSourceFamily, L"src-fam"},
        {&CTocFamily::GetStandardOrg, L"ISO"},      {&CTocFamily::GetSourceRevision, L"r3"},
        {&CTocFamily::GetRevision, L"r7"},
    };
    for (const auto& [get, value] : getters) {
        SCOPED_TRACE(Narrow(value));
        CString out = L"stale";
        EXPECT_TRUE((family.*get)(out));
        EXPECT_EQ(out, value);
        out = L"stale";
        // The bare family has just an internal name, so the "hex-nut" row is the one that
        // succeeds; its output is then "bare", which is why the check for an empty result skips
        // it. The comparison goes through wstring because comparing the pointers would compare
        // addresses.
        EXPECT_EQ((bare.*get)(out), std::wstring(value) == L"hex-nut");
        if (std::wstring(value) != L"hex-nut") {
            EXPECT_EQ(out, L"");
        }
    }

    struct Case {
        // Kept as int so that the table can also hold numbers outside the enumeration, such as -1
        // and 1000.
        int type;
        const wchar_t* value;  // null: no such property
    };
    // The numbers are written out, so renumbering FamilyPropType makes this table fail.
    // FromSource, SourceRevisionId and ThumbnailPath are set in the document, but no number in the
    // table gives their values.
    const Case cases[] = {
        {0, L"Hex nut"},
        {1, L"Nuts, style 1"},
        {2, L"ISO 4032"},
        {3, L"ISO"},
        {4, L"Acme"},
        {5, nullptr},
        {6, nullptr},
        {7, L"nuts"},
        {8, L"r7"},
        {9, L"hex-nut"},
        {10, L"lib"},
        {11, nullptr},
        {12, L"src-fam"},
        {13, nullptr},
        {14, nullptr},
        {15, L"1"},
        {16, L"2026-11-03T10:00:00Z"},
        {17, nullptr},
        {-1, nullptr},
        {1000, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CString out = L"stale";
        EXPECT_EQ(family.GetFamilyProperty(static_cast<FamilyPropType>(c.type), out), c.value != nullptr);
        // Without a property the output must be empty and not keep "stale", for numbers out of
        // range as well.
        EXPECT_EQ(out, c.value != nullptr ? c.value : L"");
        out = L"stale";
        // Type 9 is the internal name, the one attribute that the bare family has. A number that
        // is known but whose attribute is missing answers false, just like an unknown number.
        EXPECT_EQ(bare.GetFamilyProperty(static_cast<FamilyPropType>(c.type), out), c.type == 9);
    }
}
