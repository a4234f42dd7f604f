// The link-level layering check: what each module's static library uses of the others.
//
// An include check sees only #include lines. A member declared in a low module's header but defined
// in a higher module's source, or a routine declared by hand, passes it, and the library then needs
// another at link time that its line in module_layers.txt does not name. This check reads the
// libraries themselves: every external symbol a module's archive uses and does not define must be
// defined by the module itself or by a module its line lists, directly or through the lines of the
// modules it lists, or by nothing of the tree at all (the C and C++ run-times, Little CMS, Expat and
// the platform's shared library). Any other use is a finding naming the symbol and the modules, and
// whether the definers sit above the user or below it without being listed.
//
// It reads every static library the build makes, not only the modules': a symbol only the shared test
// helpers, a benchmark's or a tool's library defines is the tree's too, and no module may use it (the
// plug-in links none of them). The test helpers' own library is held to the modules their "test
// helpers use" line reaches; the outside users' libraries (benchmarks, fuzz targets, tools) may use any
// module.
//
// What it cannot see: a call compiled into another library. An inline function or a template of a
// low module's header is compiled where it is used, so a call it makes shows up as a use of the
// module that includes the header, judged by that module's line; called only from a module that may
// reach the callee, it passes. Nor does it see calls through function pointers, virtual functions
// or symbols looked up at run time (GetProcAddress, dlsym), uses of header-only modules (they have no
// library), or the run-times, packages and shared libraries that no archive defines.
#ifndef LUMORA_TOOLS_LAYERING_LINK_CHECK_H
#define LUMORA_TOOLS_LAYERING_LINK_CHECK_H

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/layering/layering_rules.h"

namespace layering {

// The external symbols of one module's static library, by their mangled names.
struct Archive_symbols {
    std::string folder;             // the module, as module_layers.txt lists it
    std::string archive;            // the library's file name, for the findings
    std::set<std::string> defined;  // defined by some member, strong or weak
    std::set<std::string> used;     // referenced by some member and defined by none
};

// Reads the output of `nm -P -g` over an archive: member headers ("lib.a[x.o]:") and one line per
// symbol ("name type [value size]"). Types U, w and v are references; any other is a definition.
// A reference that another member of the same archive defines is no use of another module.
Archive_symbols parse_nm_output(std::string_view text, std::string folder, std::string archive);

// Runs `nm -P -g` on the archive and reads its output; false, with the reason in `error`, when nm
// cannot be run or fails.
bool read_archive(const std::string& nm, const std::filesystem::path& archive, std::string folder, Archive_symbols& out,
                  std::string& error);

// The symbols each archive uses that neither its own module nor a module it lists (directly, or
// through the modules those list) defines: one finding per symbol and user, named by the using
// module's folder, saying whether the definers sit above the user or below it unlisted, or are no
// module at all. An archive whose folder the rules list neither as a module, among the test helpers
// nor among the outside users is a finding too. Returns how many uses were judged (those some archive of the tree defines).
std::size_t check_links(const Rules& rules, const std::vector<Archive_symbols>& archives,
                        std::vector<Finding>& findings);

// A symbol's name as C++ spells it, or the name itself when it is no C++ mangled name.
std::string demangled(const std::string& symbol);

}  // namespace layering

#endif  // LUMORA_TOOLS_LAYERING_LINK_CHECK_H
