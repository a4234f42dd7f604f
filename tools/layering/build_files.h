// What the build compiles and what its compiles read, as scripts/build_files.py lists it from the
// build's compile_commands.json and the compiler's dependency output. The include check reads these
// files whatever their ending, and judges the include folders the compiles search.
#ifndef LUMORA_TOOLS_LAYERING_BUILD_FILES_H
#define LUMORA_TOOLS_LAYERING_BUILD_FILES_H

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace layering {

struct Include_folder {
    std::string folder;  // relative to the root ("." for the root itself)
    std::string source;  // the source of the tree whose compile searches it
};

// A file of the tree that the compile of a source reads before its first line (-include, -imacros):
// an include of the source that no directive names.
struct Forced_include {
    std::string file;    // relative to the root, links followed
    std::string source;  // the source of the tree whose compile reads it
};

struct Build_files {
    std::set<std::string> sources;                // compiled, relative to the root
    std::set<std::string> headers;                // read by a compile and compiled by none
    std::vector<Include_folder> include_folders;  // those that lie in the tree
    std::vector<Forced_include> forced_includes;
    std::vector<std::string> system_folders;     // absolute: the compiler's own and those outside the tree
    std::vector<std::string> generated_folders;  // absolute: include folders in the build folder
};

// Reads the lister's lines ("source\tPATH", "header\tPATH", "include\tFOLDER\tSOURCE",
// "forced\tPATH\tSOURCE", "system\tFOLDER", "generated\tFOLDER"); false, naming the line, when one
// cannot be read.
bool parse_build_files(std::string_view text, Build_files& out, std::string& error);

// Runs root/scripts/build_files.py on the build folder and reads what it prints; false, with the
// reason, when it cannot be run or fails.
bool read_build_files(const std::filesystem::path& root, const std::filesystem::path& build, Build_files& out,
                      std::string& error);

}  // namespace layering

#endif  // LUMORA_TOOLS_LAYERING_BUILD_FILES_H
