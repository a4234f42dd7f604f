// The trial load of plugin_probe.h once per plug-in file: a file that passed it is not tried again
// while it stays the same file, so that a start costs one load of the plug-in, not two. The passes
// are kept in the user's own state folder, one line a file: its identity (device, inode, size,
// modification and change times) and the entry point looked up.
//
// A kept pass is a decision of the user's own: whoever may write that folder may run what they like
// as the user already, and makes no other user's viewer load anything untried. So a record that
// another user could have written (not owned by the process's user, or writable by group or others)
// counts as none, and so does one that is damaged: a line counts only when it is, byte for byte, the
// line this file would write for the file being loaded. The pass stands for the plug-in file alone;
// the libraries it needs are not tried again with it.
#ifndef LUMORA_PLATFORM_HOST_PLUGIN_PROBE_KEPT_H
#define LUMORA_PLATFORM_HOST_PLUGIN_PROBE_KEPT_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "plugin_probe.h"

namespace host {

// What tells a plug-in file from another, and from itself once changed. The change time moves with
// every write, truncation, rename onto the name's inode, change of mode or owner, and no program can
// set it back (a restored modification time moves it too).
struct Plugin_file_identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;
    std::int64_t changed_seconds = 0;
    std::int64_t changed_nanoseconds = 0;

    friend bool operator==(const Plugin_file_identity&, const Plugin_file_identity&) = default;
};

// A record larger than this holds no pass (a whole record of the longest lines takes about 4 KiB).
inline constexpr std::size_t probe_passes_max_bytes = 8192;
// The newest passes kept; an older file is tried again.
inline constexpr std::size_t probe_passes_kept = 16;
// No pass is kept for a file changed this shortly before it was tried: a change within the same tick
// of the file system's clock (two seconds on some) would leave its times as they were.
inline constexpr std::chrono::seconds probe_pass_settle{2};

// The identity of the file `path` leads to; nothing when it cannot be examined.
std::optional<Plugin_file_identity> plugin_file_identity(const std::string& path);

// The record of passes: "passed.txt" in the folder LUMORA_TRIAL_DIR names, else in the user's state
// folder "trial" (win::user_state_folder); nothing when there is no home folder.
std::optional<std::string> probe_passes_path();

// Whether the record at `passes` holds a pass of `file` for `entry`. False when there is no record, or
// it is no regular file, is not owned by the process's user or may be written by group or others, is
// larger than probe_passes_max_bytes or does not start with the record's first line, and when no line
// of it is exactly the line keep_probe_pass writes for `file` and `entry`.
bool probe_passed_before(const std::string& passes, const Plugin_file_identity& file, const char* entry);

// Adds a pass of `file` for `entry` to the record at `passes` (made, with its folders, when missing),
// first, before the other passes it holds, up to probe_passes_kept of them. `now` is the time
// (CLOCK_REALTIME) taken before `file` was: nothing is kept for a file changed less than
// probe_pass_settle before it, nor for an entry name that is not letters, digits and '_' (64 at most). The record
// is written whole through a win::File_save, readable and writable by its owner alone. True when the
// pass is in the record.
bool keep_probe_pass(const std::string& passes, const Plugin_file_identity& file, const char* entry,
                     const std::timespec& now);

// plugin_probe(path, entry), unless the file passed it before (a `loads` verdict without a trial);
// a pass is kept when the file is the same after its trial as it was before.
Probe_result plugin_probe_unless_passed(const std::string& path, const char* entry);

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_PLUGIN_PROBE_KEPT_H
