/*
 * Creates uniquely named folders under the system's temporary directory and removes them with
 * their contents on destruction. Files are written and read by paths relative to the folder.
 * Removal is tried plainly first, and permissions are repaired only when that fails. A drive is
 * such a folder whose path is also given to a mapping named after its letter.
 */
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string make_folder(std::string_view prefix)
{
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so pattern then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw fs::filesystem_error("cannot create a temporary folder", pattern,
                                   std::error_code(errno, std::generic_category()));
    }
    return pattern;
}

// Tests take permissions away to provoke errors; give the owner every permission back, folders
// first, so that the removal can enter and empty them.
void restore_permissions(const fs::path& root)
{
    std::error_code ignored;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ignored);
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Setting permissions through a link would change its target, which may lie outside the
        // folder.
        if (!it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
}

std::string name_of_drive(char letter)
{
    return std::string("LUMORA_DRIVE_") + letter;
}

}  // namespace

Temp_folder::Temp_folder(std::string_view prefix) : path_(make_folder(prefix)) {}

Temp_folder::~Temp_folder()
{
    std::error_code error;
    fs::remove_all(path_, error);
    if (error) {
        restore_permissions(path_);
        // A second failure stays in error, as a destructor must not throw.
        fs::remove_all(path_, error);
    }
}

void Temp_folder::write(const std::string& relative, std::string_view bytes) const
{
    const fs::path file = *this / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Temp_folder::read(const std::string& relative) const
{
    std::ifstream in(*this / relative, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The base is built first, so path() is ready for mapping_; on destruction the mapping goes before
// the folder. Letter 'C' gives LUMORA_DRIVE_C.
Temp_drive::Temp_drive(char letter, std::string_view prefix)
    : Temp_folder(prefix), mapping_(name_of_drive(letter).c_str(), path().c_str())
{
}
