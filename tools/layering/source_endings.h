// Which files of the tree are C or C++ sources and headers: those whose ending
// tools/layering/source_endings.txt lists. The format check and the header check read the same list,
// so that no ending is laid out, compiled alone or read for its includes by one check and not another.
#ifndef LUMORA_TOOLS_LAYERING_SOURCE_ENDINGS_H
#define LUMORA_TOOLS_LAYERING_SOURCE_ENDINGS_H

#include <filesystem>
#include <string_view>
#include <vector>

namespace layering {

// The listed endings, with their dot (".cpp"), as the build read them.
const std::vector<std::string_view>& source_endings();

// Whether the file's ending is listed (case counts: ".C" is C++, ".c" is C).
bool is_source(const std::filesystem::path& path);

}  // namespace layering

#endif  // LUMORA_TOOLS_LAYERING_SOURCE_ENDINGS_H
