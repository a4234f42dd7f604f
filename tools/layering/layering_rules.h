// The module layering of the source tree, as the rules file at the repository root lists it
// (module_layers.txt): the modules lowest first, the modules each one's sources may include, and what
// test programs may include beyond their own module and the modules below it.
//
//   <folder> <role>: <folder> ...                         a module and the modules it may include
//   <folder> <role>: <folder> ... because <reason>        more of its edges, with their reason
//   <folder> tests: <folder> ... because <reason>         public headers its tests may include besides
//   <folder> tests private: <folder> ... because <reason> the same, private headers included
//   search: <folder> ...                                  include roots besides the repository root
//   test helpers: <folder> ...                            folders every test may include
//   test helpers use: <folder> ...                        the modules those may use, with what their
//                                                         lines reach (none when the line is missing)
//   outside users: <folder> ...                           folders outside the modules whose files include
//                                                         public headers and whose libraries may use
//                                                         any module (benchmarks, fuzz targets, tools)
//
// <role> says what the module is to the others: "library" for a module of the run-time or colour
// library, which other modules include through its public header; "platform" for the stand-ins and
// the viewer, whose headers are one per area; "product" for what is built from the rest and included
// by nothing (the plug-in on top, its resources).
// The order of the lines alone is the layering. Lines starting with "#" are comments.
//
// Nothing here reads the disk: the rules come from a text, the checks of the sources live in
// layering_check.h.
#ifndef LUMORA_TOOLS_LAYERING_LAYERING_RULES_H
#define LUMORA_TOOLS_LAYERING_LAYERING_RULES_H

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace layering {

inline constexpr std::string_view rules_file_name = "module_layers.txt";
// What a module is to the others; the rules file names it by the words of role_words.
enum class Role {
    platform,  // a stand-in or the viewer: headers one per area, no public header of its own
    library,   // included by other modules through one public header named after its folder
    product,   // the plug-in or its resources: built from the others, included by none
};
// The word of each role in the rules file, in the order of Role.
inline constexpr std::string_view role_words[] = {"platform", "library", "product"};

// What a finding says, where: "file:line: message". Line 0 names the file alone.
struct Finding {
    std::string file;
    int line = 0;
    std::string message;
};
std::string to_text(const Finding& finding);

// Whether the path (relative to the root) lies below the folder.
bool folder_holds(std::string_view folder, std::string_view path);

struct Module {
    std::string folder;  // relative to the repository root, without a trailing '/'
    Role role = Role::library;
    int line = 0;  // the line that lists it first
};

enum class Reach {
    library,        // the module's own sources (and so its tests) may include the public headers
    tests,          // its tests only, public headers
    tests_private,  // its tests only, private headers too
};

struct Edge {
    std::string from;
    std::string to;
    Reach reach = Reach::library;
    int line = 0;
    std::string reason;  // empty when the line gives none
};

class Rules {
public:
    std::string file;             // the rules file as findings name it
    std::vector<Module> modules;  // in the file's order: lowest first
    std::vector<Edge> edges;
    std::vector<std::string> search_roots;
    std::vector<std::string> test_helpers;
    std::vector<std::string> test_helper_uses;  // the modules the test helpers may use
    int test_helper_uses_line = 0;              // the line that lists them; 0 when none does
    std::vector<std::string> outside_users;

    // The module listed for exactly this folder, or null.
    const Module* find(std::string_view folder) const;
    // The module whose folder holds the path (relative to the root), the innermost one; or null.
    const Module* owner(std::string_view path) const;
    // The position of a listed module in the order.
    std::size_t position(const Module& module) const;
    // Whether the module's own sources may include the other's public headers.
    bool library_edge(std::string_view from, std::string_view to) const;
    // The modules a module's sources reach through library edges, itself excluded.
    std::set<std::string> below(std::string_view folder) const;
    // The reach a tests line gives the module's tests into another module; null when none does.
    const Edge* test_edge(std::string_view from, std::string_view to) const;
    // Whether the path (relative to the root) is a folder of the shared test helpers or lies below one.
    bool in_test_helpers(std::string_view path) const;
    // Likewise for the folders of the outside users.
    bool in_outside_users(std::string_view path) const;
    // The modules the shared test helpers may use: those their line lists and what these reach.
    std::set<std::string> test_helper_reach() const;
};

// Reads the rules from their text. A line that cannot be read is a finding, and is skipped.
Rules parse_rules(std::string_view text, const std::string& file, std::vector<Finding>& findings);

// The checks of the graph itself: every named module listed, no module including itself, no cycle,
// every edge pointing to a module listed before it, a reason on every tests line.
void check_graph(const Rules& rules, std::vector<Finding>& findings);

}  // namespace layering

#endif  // LUMORA_TOOLS_LAYERING_LAYERING_RULES_H
