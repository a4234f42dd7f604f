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
// module's folder, saying whether the definers sit above the user or below it unlisted. An archive
// whose folder the rules do not list is a finding too. Returns how many uses were judged (those some archive of the tree defines).
std::size_t check_links(const Rules& rules, const std::vector<Archive_symbols>& archives,
                        std::vector<Finding>& findings);

// A symbol's name as C++ spells it, or the name itself when it is no C++ mangled name.
std::string demangled(const std::string& symbol);

}  // namespace layering

#endif  // LUMORA_TOOLS_LAYERING_LINK_CHECK_H
