// The link-level layering check: what each library of the build uses of the others.
//
// An include check sees only #include lines. A member declared in a low module's header but defined
// in a higher module's source, or a routine declared by hand, passes it, and the library then needs
// another at link time that its line in module_layers.txt does not name. This check reads the
// libraries themselves: every external symbol a module's library uses and does not define must be
// defined by the module itself or by a module its line lists, directly or through the lines of the
// modules it lists, or by nothing of the tree at all (the C and C++ run-times, Little CMS, Expat and
// the other packages). Any other use is a finding naming the symbol and the modules, and
// whether the definers sit above the user or below it without being listed.
//
// It reads every library the build makes, static, shared, loadable module and object library alike,
// not only the modules': a symbol only the shared test helpers, a benchmark's or a tool's library
// defines is the tree's too, and no module may use it (the plug-in links none of them). A library
// belongs to the folder whose CMakeLists.txt defines it, and one of a folder the rules name nowhere is a
// finding. The test helpers' own library is held to the modules their "test helpers use" line
// reaches; the outside users' libraries (benchmarks, fuzz targets, tools) may use any module. Of a
// shared object or module it reads the file (what it exports, and what it takes from others when it
// is loaded) and its own object files (what its own sources define and call); what it links in from
// an archive is judged in that archive.
//
// A loadable module that the build declares a preloaded interposer of another library (the failing
// allocator, preloaded into whole programs, replaces the C library's allocator) is linked by nothing:
// the names it shares with the library it interposes are that library's, as if the tree defined
// none of them, so a module calling malloc uses the C library and not the interposer. Any other name
// it defines is the tree's as before, and no module may use it. A module declared an interposer that
// defines none of the interposed library's names is a finding.
//
// What it cannot see: a call compiled into another library. An inline function or a template of a
// low module's header is compiled where it is used, so a call it makes shows up as a use of the
// module that includes the header, judged by that module's line; called only from a module that may
// reach the callee, it passes. Nor does it see calls through function pointers, virtual functions
// or symbols looked up at run time (GetProcAddress, dlsym), uses of header-only modules (they have no
// library), or the run-times and packages that no library of the tree defines.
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

// The external symbols of one library, by their mangled names.
struct Library_symbols {
    std::string folder;             // the folder that defines it, relative to the repository root
    std::string name;               // the library's name, for the findings
    std::set<std::string> defined;  // defined by some member, strong or weak
    std::set<std::string> used;     // referenced by some member and defined by none
    // Of a preloaded interposer: the library it interposes (empty for any other library), and the
    // names it defines that the interposed library defines too, which are not in `defined`.
    std::string interposes;
    std::set<std::string> interposed;
};

// Reads the output of `nm -P -g` over a library's files: member headers ("lib.a[x.o]:") and one line
// per symbol ("name type [value size]"). Types U, w and v are references; any other is a definition.
// A reference that another member of the same library defines is no use of another module.
Library_symbols parse_nm_output(std::string_view text, std::string folder, std::string name);

// Runs `nm -P -g` on each file of a library (an archive, a shared object, or the object files of an
// object library) and reads their output as one; false, with the reason in `error`, when nm cannot be
// run or fails.
bool read_library(const std::string& nm, const std::vector<std::filesystem::path>& files, std::string folder,
                  std::string name, Library_symbols& out, std::string& error);

// Reads the output of `nm -P -D --defined-only` over a shared library: the names it exports, each
// without the version its library gives it ("malloc@@GLIBC_2.2.5" is malloc).
std::set<std::string> parse_exported_names(std::string_view text);

// Runs nm so over a shared library and reads its exported names; false, with the reason in `error`,
// when nm cannot be run or fails.
bool read_exported_names(const std::string& nm, const std::filesystem::path& file, std::set<std::string>& out,
                         std::string& error);

// Makes the library an interposer of the named library, whose exported names are given: each of
// them the library defines moves from `defined` to `interposed`.
void interpose(Library_symbols& library, std::string interposed_library, const std::set<std::string>& exported);

// The symbols each library uses that neither its own module nor a module it lists (directly, or
// through the modules those list) defines: one finding per symbol and user, named by the using
// module's folder, saying whether the definers sit above the user or below it unlisted, or are no
// module at all. A library whose folder the rules list neither as a module (or below one), among the
// test helpers nor among the outside users is a finding too, and so is an interposer that interposes
// none of its library's names. Returns how many uses were judged (those
// some library of the tree defines).
std::size_t check_links(const Rules& rules, const std::vector<Library_symbols>& libraries,
                        std::vector<Finding>& findings);

// A symbol's name as C++ spells it, or the name itself when it is no C++ mangled name.
std::string demangled(const std::string& symbol);

}  // namespace layering

#endif  // LUMORA_TOOLS_LAYERING_LINK_CHECK_H
