// For tests that become another user in a child (the superuser alone can): what that user can reach.
// The checkout, and so the build tree with the programs and plug-ins a test would hand that user, may
// lie below a folder others cannot enter (a home of mode 0700, a `mktemp -d` folder); the system's
// temporary folder may too (TMPDIR). A test copies what the other user must read into a folder it may
// read, or skips, saying why, when there is none.
#ifndef LUMORA_TESTS_SUPPORT_OTHER_USER_H
#define LUMORA_TESTS_SUPPORT_OTHER_USER_H

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/temp_folder.h"

namespace test_support {

// Becomes `user` (its group the one of the same number, no supplementary groups) for good: for a
// child of the test, after fork. False when that cannot be done (not the superuser).
bool become_user(uid_t user);

// Why a user who owns none of the folders on the way, and is in none of their groups, cannot reach
// `path`: the first folder on the way that does not let others search it ("/root is closed to other
// users (mode 0700)"); empty when every one does.
std::string closed_to_others(const std::filesystem::path& path);

// A Temp_folder that every user may enter and list (mode 0755), for what a test hands another user;
// they reach it when closed_to_others finds the temporary folder open to them.
class Folder_for_others : public Temp_folder {
public:
    explicit Folder_for_others(std::string_view prefix = "lumora_for_others");

    // Copies the file in under its own name, readable by every user and, where it was executable,
    // executable by every user; the copy's path.
    std::string copy_in(const std::filesystem::path& file) const;
    // Hands the folder and all it holds to `user` (and the group of the same number), so that the
    // folder is removed at the end also when the test has become that user. The superuser only.
    void hand_to(uid_t user) const;
};

}  // namespace test_support

#endif  // LUMORA_TESTS_SUPPORT_OTHER_USER_H
