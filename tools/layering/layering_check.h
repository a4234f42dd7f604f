// The include check of a source tree against its rules (layering_rules.h).
//
// Every C and C++ file (by the endings source_endings.h lists) below a listed module's folder, and
// every file the build compiles or its compiles read (build_files.h) whatever its ending, belongs to
// the innermost module whose folder holds it, by its real path (links followed); files below its
// tests/ folder are its tests. A file of the build in a folder the rules name nowhere is a finding.
// Each #include that names a file of the tree (found beside the including file for the quoted form,
// else below the repository root, one of the search roots or an include folder of the build in the
// includer's own module), and each file of the tree its compile reads before its first line (-include,
// -imacros: the build's forced includes), is credited to the file it really reaches, links followed,
// and must be allowed:
//   - a module's sources include their own module's headers (not its test helpers) and the public
//     headers of the modules their lines list;
//   - its tests include anything of their own module, the public headers of every module below it
//     and the test helpers those modules lend, the shared test helpers, and what its tests lines add.
// A header is private when its name ends in "_internal.h" or it sits in the module's src/ or tests/
// folder. A library module that other modules include has one public header named after its folder
// (color/icc/icc.h); the headers it includes are what other modules may use, and another module
// including any other header of it is a finding (tests lines "private" reach past it). Likewise a
// module lends test helpers to the tests of the modules above it through one header of its tests/
// folder named after it (rtl/system/tests/system_test_helpers.h) and the headers of that folder it
// includes. A header either of them lists that nothing outside the module includes (no other module
// nor its tests, no shared test helper, no outside user such as a benchmark or fuzz target) is a
// stale entry, and a finding. The shared test helpers (the rules' "test helpers" folders), which the
// tests of every module include, include only the modules their "test helpers use" line lists and
// what those reach, and of those no tests/ header and no private header. Includes of the system's
// and the packages' headers, and of headers the build generates, are not judged; a quoted include that
// names no file of the tree, of the build or of the system is a finding, since the compiler found it
// where the check does not look. An include folder of the build in another module's folder (not a
// search root) is a finding too: bare names through it reach that module unseen.
//
// Includes are read as the preprocessor reads its directives: continued lines joined, comments
// blanked, strings kept whole, a byte-order mark at the start read as nothing; "#include_next" and
// "#import" count as includes. An include that names no file in quotes or angle brackets
// (#include MACRO) is a finding wherever the check reads it, in the modules, the test helpers and the
// outside users alike: what it names is unknown until the preprocessor runs. Conditional compilation is not followed: an include under "#if 0" counts.
#ifndef LUMORA_TOOLS_LAYERING_LAYERING_CHECK_H
#define LUMORA_TOOLS_LAYERING_LAYERING_CHECK_H

#include <cstddef>
#include <filesystem>
#include <vector>

#include "tools/layering/build_files.h"
#include "tools/layering/layering_rules.h"

namespace layering {

struct Check_summary {
    std::size_t files = 0;     // sources and headers read
    std::size_t includes = 0;  // includes that named a file of the tree
};

// Checks the sources below `root` against the rules; a listed module without a folder is a finding.
// Without the build's files only the files with listed endings are read, and no include resolves to a
// system or generated header.
Check_summary check_sources(const std::filesystem::path& root, const Rules& rules, std::vector<Finding>& findings,
                            const Build_files* build = nullptr);

// Reads root/module_layers.txt and checks its graph; a missing file is a finding (and `found`, when
// given, false).
Rules read_rules(const std::filesystem::path& root, std::vector<Finding>& findings, bool* found = nullptr);

// The whole check of a tree: reads root/module_layers.txt, checks its graph and then the sources.
// The findings come sorted by file and line.
Check_summary check_tree(const std::filesystem::path& root, std::vector<Finding>& findings,
                         const Build_files* build = nullptr);

}  // namespace layering

#endif  // LUMORA_TOOLS_LAYERING_LAYERING_CHECK_H
