// Which file a name leads to, and whether it has been written since it was last looked at
// (win::File_identity, which the viewer's files share with the platform's).
#ifndef LUMORA_PLATFORM_HOST_SRC_FILE_IDENTITY_H
#define LUMORA_PLATFORM_HOST_SRC_FILE_IDENTITY_H

#include <sys/stat.h>

#include <optional>
#include <string>

#include "win/files.h"

namespace host {

using win::File_identity;

// What the name leads to now (links followed); nothing when nothing is there or it cannot be looked at.
inline std::optional<File_identity> identity_of(const std::string& path) noexcept
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return File_identity::of(info);
}

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_SRC_FILE_IDENTITY_H
