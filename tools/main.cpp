// partfam: reads, checks, shows and edits part families from the command line.
#include "cli.h"

#include <cstdio>
#include <cstring>
#include <exception>

using namespace partfam::cli;

namespace {

const char kUsage[] =
    "usage: partfam <command> [options]\n"
    "\n"
    "commands:\n"
    "  show FAMILY.xml   print every member's evaluated values, or the family's properties\n"
    "  check FAMILY.xml  list what is wrong in the family's table: formulas, cell values,\n"
    "                    values that must be unique (exit 1 when anything is)\n"
    "  set FAMILY.xml    change cell values and column formulas, insert and delete rows, and\n"
    "                    write the family's files back (exit 1 when an edit is refused)\n"
    "  toc TOC.xml       print a library's category tree, or one category's or family's entry\n"
    "  export FAMILY.xml write the evaluated table as XML, CSV or JSON, to standard output\n"
    "                    or into a file replaced as a whole\n"
    "  icon list FILE    list the images of an icon file or a program file's icon groups;\n"
    "                    'icon extract', 'icon to-bmp' and 'icon from-bmp' convert them\n"
    "\n"
    "Run 'partfam <command> --help' for the options of a command.\n";

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? kExitUsage : kExitOk;
    }
    std::string command = args[0];
    args.erase(args.begin());
    try {
        if (command == "show") return RunShow(args);
        if (command == "check") return RunCheck(args);
        if (command == "set") return RunSet(args);
        if (command == "toc") return RunToc(args);
        if (command == "export") return RunExport(args);
        if (command == "icon") return RunIcon(args);
        throw UsageError{"unknown command '" + command + "' (see partfam --help)"};
    } catch (const UsageError& e) {
        std::fprintf(stderr, "partfam: %s\n", e.message.c_str());
        return kExitUsage;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "partfam: %s\n", e.what());
        return kExitUsage;
    }
}
