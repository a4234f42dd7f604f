// lumora-layering: checks a tree against the module order its rules file lists.
//
//     lumora-layering <repository root> <build folder>
//         the includes: the sources of the tree, and every file the build compiles or its compiles
//         read (scripts/build_files.py lists them), include across the listed module edges and
//         nothing else, and the build's include folders lead into no other module
//     lumora-layering --libraries <repository root> <nm>
//                     [--interposes=<file>] <name>@<folder>=<file>[|<file>...] ...
//         the libraries: each library of the build (an archive, a shared object or module, or the
//         object files of an object library), credited to the folder that defines it, uses only
//         symbols of its own module and of the modules its line lists, directly or through theirs
//         (the build passes every library); "--interposes=<file>" before a library says that it is a
//         preloaded interposer of that shared library, whose names it defines are not the tree's
//
// Prints one "file:line: message" (the libraries' findings: "folder: message") per finding, the rules
// file's own findings among them, and exits 1 when there is any; 0 with a one-line summary otherwise;
// 2 when the build's files or a library cannot be read.
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "tools/layering/build_files.h"
#include "tools/layering/layering_check.h"
#include "tools/layering/link_check.h"

namespace {

constexpr char usage[] =
    "usage: lumora-layering <repository root> <build folder>\n"
    "       lumora-layering --libraries <repository root> <nm> [--interposes=<file>] "
    "<name>@<folder>=<file>[|<file>...] ...\n";

int report(const std::vector<layering::Finding>& findings)
{
    for (const layering::Finding& finding : findings) {
        std::cout << layering::to_text(finding) << '\n';
    }
    std::cout << "layering: " << findings.size() << " finding(s); the module order is listed in "
              << layering::rules_file_name << '\n';
    return 1;
}

// One "<name>@<folder>=<file>[|<file>...]" argument; false when it is none.
bool read_library_argument(std::string_view text, std::string& name, std::string& folder,
                           std::vector<std::filesystem::path>& files)
{
    const auto at = text.find('@');
    const auto equals = text.find('=', at == std::string_view::npos ? 0 : at);
    if (at == std::string_view::npos || at == 0 || equals == std::string_view::npos || equals == at + 1 ||
        equals + 1 == text.size()) {
        return false;
    }
    name = std::string(text.substr(0, at));
    folder = std::string(text.substr(at + 1, equals - at - 1));
    // An empty name between bars is no file: a shared object without object files of its own.
    std::string_view rest = text.substr(equals + 1);
    while (!rest.empty()) {
        const auto bar = rest.find('|');
        if (const std::string_view file = rest.substr(0, bar); !file.empty()) {
            files.emplace_back(std::string(file));
        }
        rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
    }
    return !files.empty();
}

int check_libraries(int argc, char** argv)
{
    const std::filesystem::path root = argv[2];
    const std::string nm = argv[3];
    std::vector<layering::Finding> findings;
    const layering::Rules rules = layering::read_rules(root, findings);
    std::vector<layering::Library_symbols> libraries;
    // The exported names of each interposed library, read once however many interpose it.
    std::map<std::string, std::set<std::string>> exported;
    constexpr std::string_view interposes_option = "--interposes=";
    for (int i = 4; i < argc; ++i) {
        std::string interposes;
        if (const std::string_view arg = argv[i]; arg.substr(0, interposes_option.size()) == interposes_option) {
            interposes = std::string(arg.substr(interposes_option.size()));
            if (interposes.empty() || ++i == argc) {
                std::cerr << "lumora-layering: \"" << arg << "\" names no library, or comes last\n";
                return 2;
            }
        }
        std::string name;
        std::string folder;
        std::vector<std::filesystem::path> files;
        if (!read_library_argument(argv[i], name, folder, files)) {
            std::cerr << "lumora-layering: \"" << argv[i] << "\" is no <name>@<folder>=<file>[|<file>...]\n";
            return 2;
        }
        layering::Library_symbols symbols;
        std::string error;
        if (!layering::read_library(nm, files, folder, name, symbols, error)) {
            std::cerr << "lumora-layering: " << error << '\n';
            return 2;
        }
        if (!interposes.empty()) {
            if (exported.count(interposes) == 0 &&
                !layering::read_exported_names(nm, interposes, exported[interposes], error)) {
                std::cerr << "lumora-layering: " << error << '\n';
                return 2;
            }
            layering::interpose(symbols, interposes, exported[interposes]);
        }
        libraries.push_back(std::move(symbols));
    }
    const std::size_t judged = layering::check_links(rules, libraries, findings);
    if (!findings.empty()) {
        return report(findings);
    }
    std::cout << "layering: " << libraries.size() << " libraries, " << judged
              << " uses of symbols the tree defines, each defined by its user or a module its line reaches\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::string_view(argv[1]) == "--libraries") {
        if (argc < 4) {
            std::cerr << usage;
            return 2;
        }
        return check_libraries(argc, argv);
    }
    if (argc != 3) {
        std::cerr << usage;
        return 2;
    }
    const std::filesystem::path root = argv[1];
    layering::Build_files build;
    std::string error;
    if (!layering::read_build_files(root, argv[2], build, error)) {
        std::cerr << "lumora-layering: the build's files cannot be listed: " << error << '\n';
        return 2;
    }
    std::vector<layering::Finding> findings;
    const layering::Check_summary summary = layering::check_tree(root, findings, &build);
    if (!findings.empty()) {
        return report(findings);
    }
    std::cout << "layering: " << summary.files << " files, " << summary.includes
              << " includes within the tree, all across listed edges\n";
    return 0;
}
