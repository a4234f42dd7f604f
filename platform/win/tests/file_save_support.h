// What the tests of whole-file saves share: contents that no mix of two can pass for either, a save as
// the writers make one, and what a file holds on disk (its bytes, its extended attributes, and the
// files a save left beside it).
#ifndef LUMORA_PLATFORM_WIN_TESTS_FILE_SAVE_SUPPORT_H
#define LUMORA_PLATFORM_WIN_TESTS_FILE_SAVE_SUPPORT_H

#include <fcntl.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "win/files.h"

namespace file_save_test {

// The user a child becomes to meet a read-only folder or someone else's file as a user does.
inline constexpr uid_t unprivileged_user = 65534;

// Contents that differ in every block and in length, so that a mix of the two is neither.
inline std::string numbered_text(const std::string& word, std::size_t bytes)
{
    std::string text;
    while (text.size() < bytes) {
        text += word + std::to_string(text.size()) + "\n";
    }
    text.resize(bytes);
    return text;
}

// A save as the stand-ins' own writers and the viewer make one: the new contents written whole to
// write_posix(), closed, then committed, with `last_check` as the save's last check when one is given.
// `save` is the caller's, to ask afterwards why it failed.
inline bool save_whole(win::File_save& save, const std::string& path, const std::string& bytes,
                       std::function<bool()> last_check = nullptr)
{
    if (!save.prepare_posix(path)) {
        return false;
    }
    if (last_check) {
        save.check_before_replacing(std::move(last_check));
    }
    const int file = save.open_for_writing();
    if (file < 0) {
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(file, bytes.data() + done, bytes.size() - done);
        if (put <= 0) {
            ::close(file);
            save.abandon();
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    if (::close(file) != 0) {
        save.abandon();
        return false;
    }
    return save.commit() != win::FALSE;
}

inline bool save_whole(const std::string& path, const std::string& bytes)
{
    win::File_save save;
    return save_whole(save, path, bytes);
}

inline std::string bytes_of(const std::filesystem::path& path)
{
    std::string text;
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return "(unreadable)";
    }
    char block[65536];
    ssize_t got = 0;
    while ((got = ::read(file, block, sizeof block)) > 0) {
        text.append(block, static_cast<std::size_t>(got));
    }
    ::close(file);
    return text;
}

// The extended attributes of a file (not following a final link): name and value.
inline std::map<std::string, std::string> attributes_of(const std::filesystem::path& path)
{
    std::map<std::string, std::string> found;
    std::string names(65536, '\0');
    const ssize_t length = ::llistxattr(path.c_str(), names.data(), names.size());
    for (std::size_t start = 0; length > 0 && start < static_cast<std::size_t>(length);) {
        const std::string name = names.c_str() + start;
        std::string value(65536, '\0');
        const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
        found[name] = value;
        start += name.size() + 1;
    }
    return found;
}

// An access list as the file system keeps it (the system.posix_acl_access attribute, version 2): the
// owner may read and write, `user` may read and write, the owning group and others nothing. The
// matching permission bits are 0660 (the group bits show the mask).
inline std::string access_list_for(uid_t user)
{
    std::string list;
    const auto put = [&](unsigned value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            list += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    constexpr unsigned no_id = 0xFFFFFFFFU;
    put(2, 4);  // version
    struct Entry {
        unsigned tag;
        unsigned permissions;
        unsigned id;
    };
    // In the order the file system keeps: owner, named users, owning group, mask, others.
    for (const Entry entry : {Entry{0x01, 6, no_id}, Entry{0x02, 6, static_cast<unsigned>(user)}, Entry{0x04, 0, no_id},
                              Entry{0x10, 6, no_id}, Entry{0x20, 0, no_id}}) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return list;
}

// The files in the folders that a save of pid `pid` left: their names carry ".PID.".
inline std::vector<std::filesystem::path> left_by_save(pid_t pid, const std::vector<std::filesystem::path>& folders)
{
    const std::string mark = "." + std::to_string(pid) + ".";
    std::vector<std::filesystem::path> found;
    for (const std::filesystem::path& folder : folders) {
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().filename().string().find(mark) != std::string::npos) {
                found.push_back(entry.path());
            }
        }
    }
    return found;
}

}  // namespace file_save_test

#endif  // LUMORA_PLATFORM_WIN_TESTS_FILE_SAVE_SUPPORT_H
