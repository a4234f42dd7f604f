#include "tests/support/source_tree.h"

namespace test_support {

std::filesystem::path source_path(std::string_view relative)
{
    // The root is fixed when the support library is built; only this file carries it.
    return std::filesystem::path(LUMORA_SOURCE_DIR) / relative;
}

}  // namespace test_support
