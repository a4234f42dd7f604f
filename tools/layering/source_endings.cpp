// The C and C++ endings as the build read them from tools/layering/source_endings.txt.
#include "tools/layering/source_endings.h"

#include <algorithm>
#include <string>

namespace layering {

const std::vector<std::string_view>& source_endings()
{
    static const std::vector<std::string_view> endings = {
#include "source_endings_table.inc"
    };
    return endings;
}

bool is_source(const std::filesystem::path& path)
{
    const std::string ending = path.extension().string();
    const std::vector<std::string_view>& endings = source_endings();
    return !ending.empty() && std::find(endings.begin(), endings.end(), ending) != endings.end();
}

}  // namespace layering
