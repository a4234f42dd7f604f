// Fresh temporary folders for tests, removed with everything in them when the test is done, and the
// same folder seen by the file stand-ins as the root of a drive.
#ifndef LUMORA_TESTS_SUPPORT_TEMP_FOLDER_H
#define LUMORA_TESTS_SUPPORT_TEMP_FOLDER_H

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/scoped_env.h"

// A new, empty folder below the system's temporary folder, named after the prefix. Creation failure
// throws std::filesystem::filesystem_error, which fails the test that asked for the folder.
class Temp_folder {
public:
    explicit Temp_folder(std::string_view prefix = "lumora");
    // Removes the folder and all it holds, also what a test left without write or search permission.
    ~Temp_folder();
    Temp_folder(const Temp_folder&) = delete;
    Temp_folder& operator=(const Temp_folder&) = delete;

    // The folder's POSIX path, without a trailing separator.
    const std::string& path() const noexcept { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const
    {
        return std::filesystem::path(path_) / relative;
    }

    // Writes the bytes to a file below the folder, creating the folders on the way.
    void write(const std::string& relative, std::string_view bytes) const;
    // The bytes of a file below the folder; empty when it cannot be read.
    std::string read(const std::string& relative) const;

private:
    std::string path_;
};

// A Temp_folder that the file stand-ins map as drive `letter` (LUMORA_DRIVE_<letter>) for its life.
class Temp_drive : public Temp_folder {
public:
    explicit Temp_drive(char letter, std::string_view prefix = "lumora");

private:
    Scoped_env mapping_;
};

#endif  // LUMORA_TESTS_SUPPORT_TEMP_FOLDER_H
