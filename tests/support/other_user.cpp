/*
 * Lets a test act as another user and prepares files that user can reach. One function drops the
 * process to a given uid, and another walks a path from the root to find the first folder that
 * shuts others out. The folder class opens a temporary folder to others, copies files in with
 * widened modes, and can give the whole tree away. Changing owners needs privileges, so hand_to
 * comes before become_user when one process calls both.
 */
#include "tests/support/other_user.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace fs = std::filesystem;

namespace test_support {

bool become_user(uid_t user)
{
    // The order matters: setuid comes last because it gives up the privilege the two group calls
    // need. A failure stops the chain but leaves the earlier steps done.
    return ::setgroups(0, nullptr) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0;
}

std::string closed_to_others(const fs::path& path)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error) return path.string() + " cannot be made absolute: " + error.message();
    // Each folder on the way, from the root down, the path itself last when it is a folder.
    const fs::path relative = absolute.relative_path();
    fs::path folder = absolute.root_path();
    for (auto part = relative.begin();; ++part) {
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0) {
            return folder.string() + " cannot be looked at";
        }
        // Only the search bit for others counts: 0711 passes although it cannot be listed, 0750 is
        // reported.
        if (S_ISDIR(info.st_mode) && (info.st_mode & S_IXOTH) == 0) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
            return folder.string() + " is closed to other users (mode " + mode + ")";
        }
        if (part == relative.end()) return {};
        folder /= *part;
    }
}

Folder_for_others::Folder_for_others(std::string_view prefix) : Temp_folder(prefix)
{
    fs::permissions(path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
}

std::string Folder_for_others::copy_in(const fs::path& file) const
{
    const fs::path copy = *this / file.filename();
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    const fs::perms readable =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    const fs::perms executable = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    const bool was_executable = (fs::status(file).permissions() & fs::perms::owner_exec) != fs::perms::none;
    // The mode is set outright, so a 0700 program becomes 0755 and a 0600 file 0644.
    fs::permissions(copy, was_executable ? readable | executable : readable);
    return copy.string();
}

void Folder_for_others::hand_to(uid_t user) const
{
    const auto hand = [user](const fs::path& at) {
        // lchown changes a symbolic link itself, never the file it points to.
        if (::lchown(at.c_str(), user, user) != 0) {
            throw fs::filesystem_error("cannot hand to another user", at,
                                       std::error_code(errno, std::generic_category()));
        }
    };
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path())) hand(entry.path());
    hand(path());
}

}  // namespace test_support
