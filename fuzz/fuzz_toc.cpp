// Arbitrary text as a table of contents: SetToc, both iterations to their end, the path of
// every category, the family-to-category map and every entry's attributes. Every walk must
// end, and each path must begin at its category.
#include <partfam/toc.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

using namespace partfam;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    const std::wstring text = FromUtf8(reinterpret_cast<const char*>(data), size);
    XMLParser parser;
    parser.SetXml(text.c_str());
    CToc toc;
    toc.SetToc(parser);

    toc.ResetIter();
    for (XMLNode node; toc.NextNode(node);) {
        CTocFamily family(node);
        CString value;
        for (int type = -1; type <= 17; ++type) family.GetFamilyProperty(static_cast<FamilyPropType>(type), value);
        family.GetSourceLib(value);
    }
    int categories = 0;
    toc.ResetCatIter();
    for (XMLNode node; toc.NextCategory(node);) {
        CTocCategory category(node);
        CString name;
        category.GetInternalName(name);
        XMLNodeArray path;
        if (!toc.GetCategoryPath(name, path) || path.GetSize() == 0 || !path[0].IsSameNode(node)) std::abort();
        std::set<CString> referenced;
        category.GetReferencedFamilies(referenced);
        CTocCategory parent;
        category.GetParent(parent);
        ++categories;
    }
    if (categories != toc.GetCategoryCount()) std::abort();
    std::map<CString, CString> map;
    toc.GetFam2CatMap(map, true);
    toc.GetFam2CatMap(map, false);
    XMLNodeArray first;
    toc.GetFirstLevelCategories(first);
    // A name taken from the input, quotes and all, matches as a value.
    XMLNode found;
    toc.GetFamilyInfo(text.substr(0, 16).c_str(), found);
    CToc copy = toc;
    copy.NextNode(found);
    return 0;
}
