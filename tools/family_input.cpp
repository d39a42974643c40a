// Opening a family from its file and its strings documents, as every subcommand does.
#include "cli.h"

#include <partfam/family.h>
#include <partfam/table.h>
#include <partfam/unit_evaluator.h>
#include <partfam/xml.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <memory>

namespace partfam::cli {

// Turns a family file and its strings documents into an open family, and names evaluation results
// for display. OpenFamilyFiles reads and parses the files, moves the document of the wanted
// language to the front, and hands everything to CEncapFamily, whose state it checks before
// returning. The order of the strings documents matters throughout: the first sets the family's
// language, the last of one language wins, and stringsFiles must follow the same indexes. The
// helpers find documents beside the family file, read the user's locale and word the error
// messages.
const char* ResultName(CTableEvaluator::EvaluateResult result)
{
    switch (result) {
        case CTableEvaluator::EvalOk:
            return "EvalOk";
        case CTableEvaluator::EvalCircularReference:
            return "EvalCircularReference";
        case CTableEvaluator::EvalSyntaxError:
            return "EvalSyntaxError";
        case CTableEvaluator::EvalExpressionError:
            return "EvalExpressionError";
        case CTableEvaluator::EvalRangeError:
            return "EvalRangeError";
        case CTableEvaluator::EvalUnknownColumn:
            return "EvalUnknownColumn";
        case CTableEvaluator::EvalTypeMismatch:
            return "EvalTypeMismatch";
        case CTableEvaluator::EvalNoValue:
            return "EvalNoValue";
        case CTableEvaluator::EvalUnitlessWarning:
            return "EvalUnitlessWarning";
    }
    return "EvalExpressionError";
}

namespace {

// A bare file name gives ".", the current directory; "data/fam.xml" gives "data".
std::string Folder(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The strings documents beside the family file, by name.
std::vector<std::string> StringsBeside(const std::string& familyPath)
{
    std::vector<std::string> files;
    std::string folder = Folder(familyPath);
    // A folder that cannot be opened yields an empty list rather than an error, as strings
    // documents found this way are optional.
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            // The prefix has 14 characters and the suffix 4, so more than 18 demands something
            // between them. "FamilyStrings.xml", with 17, is left out: its one dot would have to
            // serve both parts.
            if (name.size() > 18 && name.compare(0, 14, "FamilyStrings.") == 0 &&
                name.compare(name.size() - 4, 4, ".xml") == 0)
                files.push_back(folder + "/" + name);
        }
        closedir(dir);
    }
    // readdir gives no fixed order. Sorting makes it repeatable which document comes first, and
    // which comes last among those of one language.
    std::sort(files.begin(), files.end());
    return files;
}

// "de_DE.UTF-8" -> "de-DE"; empty for C and POSIX.
std::string UserLanguage()
{
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        // A variable set to nothing counts as unset, and the next one is tried.
        if (value == nullptr || *value == 0) continue;
        std::string name(value);
        name = name.substr(0, name.find_first_of(".@"));
        // Ends the search instead of trying the next variable: with LC_ALL=C and LANG=de_DE the
        // result is empty. "C.UTF-8" gets here too, its suffix already cut.
        if (name == "C" || name == "POSIX") return std::string();
        std::replace(name.begin(), name.end(), '_', '-');
        return name;
    }
    return std::string();
}

// File, text and language stay in one record so that reordering the documents cannot separate
// them.
struct StringsDocument {
    InputFile file;
    std::wstring text;
    std::string language;
};

// "de-DE, en-US": the languages the strings documents name, for a message.
std::string LanguagesOf(const std::vector<StringsDocument>& strings)
{
    if (strings.empty()) return "there is no strings document";
    std::vector<std::string> languages;
    // Languages are compared exactly here, so "de-DE" and "de-de" are both listed although the
    // selection treats them as one.
    for (const auto& doc : strings)
        if (!doc.language.empty() && std::find(languages.begin(), languages.end(), doc.language) == languages.end())
            languages.push_back(doc.language);
    if (languages.empty()) return "no strings document names its language";
    std::string list = "languages: ";
    for (size_t i = 0; i < languages.size(); ++i) list += (i ? ", " : "") + languages[i];
    return list;
}

}  // namespace

OpenedFamily OpenFamilyFiles(const std::string& command, const std::string& familyPath,
                             std::vector<std::string> stringsPaths, const std::string& language, Progress& progress)
{
    OpenedFamily opened;
    opened.familyFile.path = familyPath;
    // Parsed from its UTF-8 bytes, which go as soon as the tree is built: a large family's text
    // is never held beside its document, neither as bytes nor as wide text.
    XMLParser familyXml;
    {
        const std::string familyText = ReadXmlFileUtf8(familyPath, &progress, &opened.familyFile.encoding);
        progress.Stage("parsing " + DisplayName(familyPath), 0);
        // The outcome is not tested here; RequireParsed asks the opened family's document further
        // down. An unreadable strings document is therefore reported before a malformed family
        // file.
        familyXml.SetXmlUtf8(familyText);
    }
    // Standard input has no folder of its own; without the test, "-" would pick up strings
    // documents from the current directory.
    if (stringsPaths.empty() && familyPath != kStandardInput) stringsPaths = StringsBeside(familyPath);
    std::vector<StringsDocument> strings;
    for (const auto& path : stringsPaths) {
        StringsDocument doc{InputFile{path, FileEncoding()}, std::wstring(), std::string()};
        doc.text = ReadXmlFile(path, &progress, &doc.file.encoding);
        progress.Stage("parsing " + DisplayName(path), 0);
        XMLParser parser;
        parser.SetXml(doc.text.c_str());
        // Must come before the root node is read for its language.
        RequireParsed(parser, path);
        CString lang;
        parser.GetRootNode().GetProperty(L"xml:lang", lang);
        doc.language = Utf8(lang.str());
        strings.push_back(std::move(doc));
    }

    // The first strings document gives the family its language: put the wanted one first.
    auto find = [&](const std::string& lang) {
        // Finds the first match, letter case aside, by the whole name: "EN-us" finds "en-US", but
        // "de" does not find "de-DE".
        return std::find_if(strings.begin(), strings.end(), [&](const StringsDocument& d) {
            return EqualsNoCase(FromUtf8(d.language.data(), d.language.size()).c_str(),
                                FromUtf8(lang.data(), lang.size()).c_str());
        });
    };
    auto chosen = strings.end();
    if (!language.empty()) {
        // A language asked for by name must exist; a missing locale or en-US merely falls through
        // to the next choice.
        chosen = find(language);
        if (chosen == strings.end())
            throw UsageError{command + ": no strings document for language '" + language + "' (" +
                             LanguagesOf(strings) + ")"};
    } else if (!UserLanguage().empty() && find(UserLanguage()) != strings.end()) {
        chosen = find(UserLanguage());
    } else {
        // If this finds nothing either, chosen stays at the end and the documents keep their
        // order, so the first one given decides.
        chosen = find("en-US");
    }
    // Moves one document to the front and keeps the others in order: a, b, c with c chosen becomes
    // c, a, b. As find returns the earliest of several in one language, a later one still comes
    // after it and still wins.
    if (chosen != strings.end()) std::rotate(strings.begin(), chosen, chosen + 1);

    // Every document here parsed, so the family accepts each, in this order; it keeps one
    // document per language (letter case aside), the last given.
    std::vector<CString> stringsTexts;
    for (auto& doc : strings) {
        stringsTexts.push_back(CString(std::move(doc.text)));
        doc.text = std::wstring();
        // Searches from the back for the document the family keeps. Files a (de), b (en), c (de)
        // are listed as c, b, c. The search cannot come up empty, since doc matches itself; it
        // needs only the languages, so the texts may already be gone.
        const auto last = std::find_if(strings.rbegin(), strings.rend(), [&](const StringsDocument& other) {
            return EqualsNoCase(FromUtf8(other.language.data(), other.language.size()).c_str(),
                                FromUtf8(doc.language.data(), doc.language.size()).c_str());
        });
        opened.stringsFiles.push_back(last->file);
    }
    progress.Stage("opening " + DisplayName(familyPath), 0);
    // The order of stringsTexts fixes the indexes that stringsFiles has just been built to match.
    opened.family = std::make_unique<CEncapFamily>(familyXml, stringsTexts, L"", new CUnitEvaluator(), false);
    CEncapFamily* family = opened.family.get();
    // Parsed, the texts are only memory held.
    std::vector<CString>().swap(stringsTexts);
    // Comes before the FamilyTable test, so that malformed XML is reported as such and not as a
    // missing element.
    RequireParsed(family->GetFamilyXML(), familyPath);
    XMLNode familyTable;
    family->GetFamilyXML().GetRootNode().GetChildNode(L"FamilyTable", familyTable);
    // Catches well-formed XML of another kind, such as a strings document given as the family.
    if (!familyTable.IsNode())
        throw UsageError{DisplayName(familyPath) + ": no FamilyTable element: not a family document"};
    // Callers such as RunExport use the table without a test of their own and depend on this one.
    if (family->GetEncapFamilyTable() == nullptr)
        throw UsageError{DisplayName(familyPath) + ": the family could not be opened"};
    return opened;
}

}  // namespace partfam::cli
