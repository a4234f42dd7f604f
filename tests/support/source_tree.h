// Where the repository's own files are, for tests that read files kept beside the sources (message
// files, fixtures, the bundled example). Independent of the working directory and of how the test
// program was started.
#ifndef LUMORA_TESTS_SUPPORT_SOURCE_TREE_H
#define LUMORA_TESTS_SUPPORT_SOURCE_TREE_H

#include <filesystem>
#include <string_view>

namespace test_support {

// The repository root joined with a relative path such as "rtl/text/messages".
std::filesystem::path source_path(std::string_view relative);

}  // namespace test_support

#endif  // LUMORA_TESTS_SUPPORT_SOURCE_TREE_H
