// lumora-layering: checks a tree against the module order its rules file lists.
//
//     lumora-layering [repository root]
//         the includes: the sources of the tree include across the listed module edges, and nothing
//         else (default root: the working directory)
//     lumora-layering --archives <repository root> <nm> <folder>=<library> ...
//         the libraries: each module's static library uses only symbols of its own module and of
//         the modules its line lists, directly or through theirs (the build passes every module's
//         folder and archive)
//
// Prints one "file:line: message" (the libraries' findings: "folder: message") per finding, the rules
// file's own findings among them, and exits 1 when there is any; 0 with a one-line summary otherwise.
#include <iostream>
#include <string>
#include <string_view>

#include "tools/layering/layering_check.h"
#include "tools/layering/link_check.h"

namespace {

int report(const std::vector<layering::Finding>& findings)
{
    for (const layering::Finding& finding : findings) {
        std::cout << layering::to_text(finding) << '\n';
    }
    std::cout << "layering: " << findings.size() << " finding(s); the module order is listed in "
              << layering::rules_file_name << '\n';
    return 1;
}

int check_archives(int argc, char** argv)
{
    const std::filesystem::path root = argv[2];
    const std::string nm = argv[3];
    std::vector<layering::Finding> findings;
    const layering::Rules rules = layering::read_rules(root, findings);
    std::vector<layering::Archive_symbols> archives;
    for (int i = 4; i < argc; ++i) {
        const std::string_view pair = argv[i];
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos || equals == 0 || equals + 1 == pair.size()) {
            std::cerr << "lumora-layering: \"" << pair << "\" is no <folder>=<library>\n";
            return 2;
        }
        layering::Archive_symbols symbols;
        std::string error;
        if (!layering::read_archive(nm, std::string(pair.substr(equals + 1)), std::string(pair.substr(0, equals)),
                                    symbols, error)) {
            std::cerr << "lumora-layering: " << error << '\n';
            return 2;
        }
        archives.push_back(std::move(symbols));
    }
    const std::size_t judged = layering::check_links(rules, archives, findings);
    if (!findings.empty()) {
        return report(findings);
    }
    std::cout << "layering: " << archives.size() << " libraries, " << judged
              << " uses of symbols the tree defines, each defined by its user or a module its line reaches\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::string_view(argv[1]) == "--archives") {
        if (argc < 4) {
            std::cerr << "usage: lumora-layering --archives <repository root> <nm> <folder>=<library> ...\n";
            return 2;
        }
        return check_archives(argc, argv);
    }
    if (argc > 2) {
        std::cerr << "usage: lumora-layering [repository root]\n"
                     "       lumora-layering --archives <repository root> <nm> <folder>=<library> ...\n";
        return 2;
    }
    const std::filesystem::path root = argc == 2 ? argv[1] : ".";
    std::vector<layering::Finding> findings;
    const layering::Check_summary summary = layering::check_tree(root, findings);
    if (!findings.empty()) {
        return report(findings);
    }
    std::cout << "layering: " << summary.files << " files, " << summary.includes
              << " includes within the tree, all across listed edges\n";
    return 0;
}
