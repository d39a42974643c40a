// partfam toc: the categories and families of a library's table of contents.
#include "cli.h"

#include <partfam/toc.h>
#include <partfam/xml.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace partfam::cli {

namespace {

const char kTocHelp[] =
    "usage: partfam toc TOC.xml [--category NAME | --family NAME] [--format table|json]\n"
    "\n"
    "Reads a library's table of contents. Without an option it prints the category tree, one\n"
    "line per category, indented by level: its display name (hidden categories marked), its\n"
    "internal name, the number of families it references itself and the number of different\n"
    "families in it and all its subcategories.\n"
    "\n"
    "TOC.xml may be -, standard input.\n"
    "\n"
    "  --category NAME  the category of that internal name: its path from the first level down,\n"
    "                   and the families it references, in document order. A reference to a\n"
    "                   family that the table of contents does not list is marked.\n"
    "  --family NAME    the family of that internal name: its properties, and the path of\n"
    "                   every category that references it.\n"
    "  --format F       table (default) or json.\n"
    "\n"
    "Names are internal names, compared exactly. Reads only; writes no file.\n";

std::string Narrow(const CString& text)
{
    return Utf8(text.str());
}

// Gives back the text alone, so a caller cannot tell a missing attribute from an empty one. Shown
// asks GetProperty itself where that matters.
std::string Attribute(const XMLNode& node, const wchar_t* name)
{
    CString value;
    node.GetProperty(name, value);
    return Narrow(value);
}

// The display name, or the internal name for a category without one.
std::string Shown(const XMLNode& node)
{
    CString display;
    if (node.GetProperty(L"DisplayName", display) && !display.IsEmpty()) return Narrow(display);
    return Attribute(node, L"InternalName");
}

// The distinct families referenced in the category and below it; one walk of the subtree,
// which is a tree: it ends however the names repeat.
void CollectFamilies(const CTocCategory& category, std::set<CString>& out)
{
    // Read into a set of its own and then merged, so that out keeps what the categories before
    // this one have added. With f1 and f2 here and f2 and f3 in a subcategory, out gains three
    // names.
    std::set<CString> own;
    category.GetReferencedFamilies(own);
    out.insert(own.begin(), own.end());
    XMLNodeArray subs;
    category.GetSubCategoryNodes(subs);
    for (const XMLNode& sub : subs) CollectFamilies(CTocCategory(sub), out);
}

// One category of the flattened tree. level is 0 for the first level; own counts the different
// families the category references itself, all those of its whole subtree.
struct TreeLine {
    int level;
    CTocCategory category;
    size_t own;
    size_t all;
};

// Appends a category before its subcategories, which follow directly at level + 1. PrintTree
// indents by that level, and JsonCategoryTree needs this order to rebuild the nesting.
void CollectTree(const XMLNodeArray& categories, int level, std::vector<TreeLine>& out)
{
    for (const XMLNode& node : categories) {
        const CTocCategory category(node);
        std::set<CString> own, all;
        category.GetReferencedFamilies(own);
        // The subtree is walked anew for each category, because the counts of subcategories cannot
        // be added up: a family referenced in two of them counts once. A category with f1 over one
        // with f1 and f2 has own 1 and all 2, not 3.
        CollectFamilies(category, all);
        out.push_back({level, category, own.size(), all.size()});
        XMLNodeArray subs;
        category.GetSubCategoryNodes(subs);
        CollectTree(subs, level + 1, out);
    }
}

// Turns the flat list back into nested arrays. at is one cursor shared by all the recursive calls:
// each call takes the lines of its own level and stops at the first line of another, which it
// leaves to its caller. With levels 0, 1, 1, 0 the outer call takes the first line, the inner call
// the next two, and the outer call the last.
std::string JsonCategoryTree(const std::vector<TreeLine>& lines, size_t& at, int level, int indent)
{
    std::string out = "[";
    const std::string pad(static_cast<size_t>(indent), ' ');
    bool first = true;
    while (at < lines.size() && lines[at].level == level) {
        // at moves on before the recursion, so that the inner call starts at the first
        // subcategory. The fields are read through line and do not depend on at.
        const TreeLine& line = lines[at++];
        out += first ? "\n" : ",\n";
        first = false;
        out += pad + "  {\"internalName\": " + JsonString(Attribute(line.category, L"InternalName")) +
               ", \"displayName\": " + JsonString(Attribute(line.category, L"DisplayName")) +
               ", \"hidden\": " + (line.category.IsHidden() ? "true" : "false") +
               ", \"families\": " + std::to_string(line.own) + ", \"allFamilies\": " + std::to_string(line.all) +
               ", \"subcategories\": " + JsonCategoryTree(lines, at, level + 1, indent + 2) + "}";
    }
    return first ? "[]" : out + "\n" + pad + "]";
}

void PrintTree(const CToc& toc, Format format)
{
    XMLNodeArray firstLevel;
    toc.GetFirstLevelCategories(firstLevel);
    std::vector<TreeLine> lines;
    CollectTree(firstLevel, 0, lines);
    if (format == Format::Json) {
        size_t at = 0;
        std::printf("{\n  \"categories\": %s\n}\n", JsonCategoryTree(lines, at, 0, 2).c_str());
        return;
    }
    Table table;
    table.header = {"Category", "Internal name", "Families", "With subcategories"};
    for (const TreeLine& line : lines) {
        // Two spaces per level: a category at level 2 is indented by four.
        std::string name = std::string(2 * static_cast<size_t>(line.level), ' ') + Shown(line.category);
        if (line.category.IsHidden()) name += " (hidden)";
        table.rows.push_back(
            {name, Attribute(line.category, L"InternalName"), std::to_string(line.own), std::to_string(line.all)});
    }
    WriteTable(table, Format::Table, stdout);
}

// The category's path from the first level down to it.
std::vector<XMLNode> PathDown(const CToc& toc, const CString& name)
{
    // GetCategoryPath fills the array from the category upwards, so C, B, A is turned round to A,
    // B, C.
    XMLNodeArray up;
    toc.GetCategoryPath(name, up);
    std::vector<XMLNode> down(up.begin(), up.end());
    std::reverse(down.begin(), down.end());
    return down;
}

std::string PathText(const std::vector<XMLNode>& path)
{
    std::string text;
    for (const XMLNode& node : path) text += (text.empty() ? "" : " / ") + Shown(node);
    return text;
}

std::string JsonPath(const std::vector<XMLNode>& path)
{
    std::string out = "[";
    // The std::string in the sum is needed, as two plain character pointers cannot be added. Both
    // names are written as they stand, without the fallback to the internal name that Shown makes
    // for people.
    for (size_t i = 0; i < path.size(); ++i)
        out += (i ? ", " : "") + std::string("{\"internalName\": ") + JsonString(Attribute(path[i], L"InternalName")) +
               ", \"displayName\": " + JsonString(Attribute(path[i], L"DisplayName")) + "}";
    return out + "]";
}

// The category must exist: RunToc has looked it up before the call, and the result of the lookup
// here is not tested.
void PrintCategory(const CToc& toc, const CString& name, Format format)
{
    XMLNode node;
    toc.GetCategoryInfo(name, node);
    const CTocCategory category(node);
    const std::vector<XMLNode> path = PathDown(toc, name);
    // The array form of this call, not the set form used for counting, since the families are
    // printed in document order. Repeats are dropped below by seen, where the first one keeps its
    // place: f2, f1, f2 prints f2, f1.
    CStringArray references;
    category.GetReferencedFamilies(references);
    // listed tells a family without an entry in the table of contents from one whose entry has no
    // display name; display is empty for both.
    struct Member {
        std::string name, display;
        bool listed;
    };
    std::vector<Member> members;
    std::set<CString> seen;
    for (const CString& reference : references) {
        if (!seen.insert(reference).second) continue;
        XMLNode family;
        const bool listed = toc.GetFamilyInfo(reference, family);
        members.push_back({Narrow(reference), listed ? Attribute(family, L"DisplayName") : std::string(), listed});
    }
    if (format == Format::Json) {
        std::printf("{\n  \"category\": {\"internalName\": %s, \"displayName\": %s, \"hidden\": %s,\n",
                    JsonString(Narrow(name)).c_str(), JsonString(Attribute(category, L"DisplayName")).c_str(),
                    category.IsHidden() ? "true" : "false");
        std::printf("    \"path\": %s,\n    \"families\": [", JsonPath(path).c_str());
        for (size_t i = 0; i < members.size(); ++i)
            std::printf("%s\n      {\"internalName\": %s, \"displayName\": %s, \"listed\": %s}", i ? "," : "",
                        JsonString(members[i].name).c_str(), JsonString(members[i].display).c_str(),
                        members[i].listed ? "true" : "false");
        // Closes the array on the same line when it is empty, else on a line of its own after the
        // last entry.
        std::fputs(members.empty() ? "]}\n}\n" : "\n    ]}\n}\n", stdout);
        return;
    }
    std::printf("Category: %s%s\n\n", PathText(path).c_str(), category.IsHidden() ? " (hidden)" : "");
    Table table;
    table.header = {"Family", "Display name"};
    for (const Member& member : members)
        table.rows.push_back({member.name, member.listed ? member.display : "(not listed in Families)"});
    WriteTable(table, Format::Table, stdout);
}

void PrintFamily(const CToc& toc, const CString& name, Format format)
{
    XMLNode node;
    toc.GetFamilyInfo(name, node);
    const CTocFamily family(node);
    // Inside this function the name Shown means this struct and hides the function of the same
    // name; the paths below get their texts through PathText and JsonPath.
    struct Shown {
        const char* key;
        const char* label;
        FamilyPropType type;
    };
    static const Shown kShown[] = {
        {"InternalName", "Internal name", FamilyPropInternalName},
        {"DisplayName", "Display name", FamilyPropDisplayName},
        {"Description", "Description", FamilyPropDescription},
        {"Standard", "Standard", FamilyPropStandard},
        {"StandardsOrg", "Standards organisation", FamilyPropStandardsOrg},
        {"Manufacturer", "Manufacturer", FamilyPropManufacturer},
        {"FolderName", "Folder", FamilyPropFolderName},
        {"RevisionId", "Revision id", FamilyPropRevisionId},
        {"Library", "Library", FamilyPropLibrary},
        {"SourceMoniker", "Source family", FamilyPropSourceMoniker},
        {"SrcActive", "Source active", FamilyPropSrcActive},
        {"LastModifiedTime", "Last modified", FamilyPropLastModifiedTime},
    };
    // key, label, value of every property the entry has.
    std::vector<std::vector<std::string>> properties;
    for (const Shown& shown : kShown) {
        CString value;
        // A property for which the entry reports none is left out, not printed as an empty line.
        // The two source values after the loop follow the same rule but have calls of their own.
        if (family.GetFamilyProperty(shown.type, value)) properties.push_back({shown.key, shown.label, Narrow(value)});
    }
    CString value;
    if (family.GetSourceLib(value)) properties.push_back({"FromSource", "Source library", Narrow(value)});
    if (family.GetSourceRevision(value)) properties.push_back({"SourceRevisionId", "Source revision", Narrow(value)});

    // Every category that references the family, in order of internal names.
    std::vector<CTocCategory> categories;
    // Stepping through the categories changes the iterator inside the CToc, and toc is const, so a
    // copy is walked. ResetCatIter comes first, to start at the beginning.
    CToc walk(toc);
    walk.ResetCatIter();
    for (XMLNode category; walk.NextCategory(category);) {
        std::set<CString> references;
        CTocCategory(category).GetReferencedFamilies(references);
        if (references.count(name) != 0) categories.push_back(CTocCategory(category));
    }

    if (format == Format::Json) {
        std::printf("{\n  \"family\": {\n    \"properties\": {");
        // The JSON takes the key and the value, parts 0 and 2; the table below takes the label and
        // the value, parts 1 and 2.
        for (size_t i = 0; i < properties.size(); ++i)
            std::printf("%s\n      %s: %s", i ? "," : "", JsonString(properties[i][0]).c_str(),
                        JsonString(properties[i][2]).c_str());
        std::fputs(properties.empty() ? "},\n    \"categories\": [" : "\n    },\n    \"categories\": [", stdout);
        for (size_t i = 0; i < categories.size(); ++i) {
            CString categoryName;
            categories[i].GetInternalName(categoryName);
            std::printf("%s\n      {\"internalName\": %s, \"hidden\": %s, \"path\": %s}", i ? "," : "",
                        JsonString(Narrow(categoryName)).c_str(), categories[i].IsHidden() ? "true" : "false",
                        JsonPath(PathDown(toc, categoryName)).c_str());
        }
        std::fputs(categories.empty() ? "]\n  }\n}\n" : "\n    ]\n  }\n}\n", stdout);
        return;
    }
    Table table;
    table.header = {"Property", "Value"};
    for (const auto& property : properties) table.rows.push_back({property[1], property[2]});
    WriteTable(table, Format::Table, stdout);
    std::fputs(categories.empty() ? "\nCategories: none\n" : "\nCategories:\n", stdout);
    for (const CTocCategory& category : categories) {
        CString categoryName;
        category.GetInternalName(categoryName);
        std::printf("  %s%s\n", PathText(PathDown(toc, categoryName)).c_str(), category.IsHidden() ? " (hidden)" : "");
    }
}

}  // namespace

// Checks the arguments, then reads, parses and indexes the document, and hands it to one of the
// three printers. The --category and --family names are looked up here, so an unknown one ends in
// a UsageError before anything is printed.
int RunToc(const std::vector<std::string>& args)
{
    std::string tocPath, category, family;
    // Flags instead of tests for empty text: an empty name after --category or --family is still a
    // request, and must not fall back to printing the tree.
    bool tocGiven = false, categoryGiven = false, familyGiven = false;
    Format format = Format::Table;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument and steps over it. arg stays bound to the option, so the message
        // names the option and not its value.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError{"toc: " + arg + " needs a value"};
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kTocHelp, stdout);
            return kExitOk;
        } else if (arg == "--category") {
            category = value();
            categoryGiven = true;
        } else if (arg == "--family") {
            family = value();
            familyGiven = true;
        } else if (arg == "--format") {
            format = ParseFormat(value());
            // ParseFormat also accepts csv, which has no writer here, so it is refused at once.
            if (format == Format::Csv) throw UsageError{"toc: unknown format 'csv' (table or json)"};
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError{"toc: unknown option '" + arg + "' (see partfam toc --help)"};
        } else if (!tocGiven) {
            tocPath = arg;
            tocGiven = true;
            if (tocPath.empty()) throw UsageError{"toc: the table of contents file name is empty"};
        } else {
            throw UsageError{"toc: more than one table of contents given"};
        }
    }
    if (!tocGiven) throw UsageError{"toc: no table of contents given (see partfam toc --help)"};
    // Tested after the loop, so the order of the two options does not matter.
    if (categoryGiven && familyGiven) throw UsageError{"toc: --category and --family exclude each other"};

    // A large library takes a while to read: the progress bar shows it, as for a family.
    Progress progress;
    XMLParser parser;
    {
        // The inner block lets go of the wide text once the parser has taken it, so that it is not
        // held in memory while the index is built.
        const std::wstring text = ReadXmlFile(tocPath, &progress);
        progress.Stage("parsing " + DisplayName(tocPath), 0);
        parser.SetXml(text.c_str());
    }
    // Must come before the root node is looked at: a document that did not parse is reported as
    // such, not as one of the wrong kind.
    RequireParsed(parser, tocPath);
    if (!parser.GetRootNode().HasName(L"TableOfContents"))
        throw UsageError{DisplayName(tocPath) + ": no TableOfContents element: not a table of contents"};
    progress.Stage("indexing " + DisplayName(tocPath), 0);
    CToc toc;
    toc.SetToc(parser);
    progress.Finish();

    XMLNode found;
    if (categoryGiven) {
        const CString name = FromUtf8(category.data(), category.size());
        // The argument is UTF-8 and the names in the index are wide text, so it is converted for
        // the lookup; the error message uses the argument as it was typed.
        if (!toc.GetCategoryInfo(name, found))
            throw UsageError{"toc: " + DisplayName(tocPath) + " has no category '" + category + "'"};
        PrintCategory(toc, name, format);
    } else if (familyGiven) {
        const CString name = FromUtf8(family.data(), family.size());
        if (!toc.GetFamilyInfo(name, found))
            throw UsageError{"toc: " + DisplayName(tocPath) + " has no family '" + family + "'"};
        PrintFamily(toc, name, format);
    } else {
        PrintTree(toc, format);
    }
    return kExitOk;
}

}  // namespace partfam::cli
