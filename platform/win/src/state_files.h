// Private to the stand-ins: the folders and files in which a stand-in keeps its state between
// processes (display settings, the colour folder), written so that a reader never sees half a file
// and writers in other processes wait for each other. The folders themselves are chosen by
// user_state_folder (win/files.h).
#ifndef LUMORA_PLATFORM_WIN_SRC_STATE_FILES_H
#define LUMORA_PLATFORM_WIN_SRC_STATE_FILES_H

#include <cstddef>
#include <string>
#include <string_view>

#include "win/types.h"

namespace win::detail {

// Makes the folder and every missing folder above it. A Windows error code.
DWORD make_folders(const std::string& folder);

// The whole file, when it exists and holds at most `limit` bytes. ERROR_FILE_NOT_FOUND when it does
// not exist, ERROR_INVALID_DATA when it is larger, else the error of the read.
DWORD read_state_file(const std::string& path, std::size_t limit, std::string& out);

// Saves the bytes as the whole file through a File_save, so that a reader sees the old file or the
// new one, a crash leaves one of them whole, and the file keeps its mode, owner, links and other
// names. A Windows error code.
DWORD replace_state_file(const std::string& path, std::string_view bytes);

// Holds an exclusive lock on a lock file while it lives (other processes wait); made when missing.
class State_lock {
public:
    explicit State_lock(const std::string& lock_path);
    ~State_lock();
    State_lock(const State_lock&) = delete;
    State_lock& operator=(const State_lock&) = delete;
    // ERROR_SUCCESS when the lock is held.
    DWORD error() const { return error_; }

private:
    int file_ = -1;
    DWORD error_ = 0;
};

}  // namespace win::detail

#endif  // LUMORA_PLATFORM_WIN_SRC_STATE_FILES_H
