// lumora-layering: checks that the sources of a tree include across the module edges its rules file
// lists, and nothing else.
//
//     lumora-layering [repository root]     (default: the working directory)
//
// Prints one "file:line: message" per finding, the rules file's own findings among them, and exits 1
// when there is any; 0 with a one-line summary otherwise.
#include <iostream>

#include "tools/layering/layering_check.h"

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::cerr << "usage: lumora-layering [repository root]\n";
        return 2;
    }
    const std::filesystem::path root = argc == 2 ? argv[1] : ".";
    std::vector<layering::Finding> findings;
    const layering::Check_summary summary = layering::check_tree(root, findings);
    for (const layering::Finding& finding : findings) {
        std::cout << layering::to_text(finding) << '\n';
    }
    if (!findings.empty()) {
        std::cout << "layering: " << findings.size() << " finding(s); the allowed edges are listed in "
                  << layering::rules_file_name << '\n';
        return 1;
    }
    std::cout << "layering: " << summary.files << " files, " << summary.includes
              << " includes within the tree, all across listed edges\n";
    return 0;
}
