// The trial load of plugin_probe.h once per plug-in file: a file that passed it is not tried again
// while it and every file its load brought in (the libraries it needs, and those they need) stay the
// same files, so that a start costs one load of the plug-in, not two. A pass is kept in the user's own
// state folder: the plug-in file's identity (device, inode, size, modification and change times), the
// entry point looked up, the loader's search path from the environment (LD_LIBRARY_PATH), and the
// name and identity of each file the load brought in, with the folders the loader looks in for a file
// of its name before the one it came from (those of LD_LIBRARY_PATH and the run paths, as the trial's
// loader told them). A library changed, replaced or gone, a file of its name in one of those folders
// (but for the library itself), or another search path, means a new trial; no pass is kept while the
// search path names a folder relative to the working folder. A new file that the loader would now find
// earlier through its cache or the system's own folders is not looked for.
//
// A kept pass is a decision of the user's own: whoever may write its folder may run what they like as
// the user already, and makes no other user's viewer load anything untried. So the record is read and
// written only where nobody else may put or change one: as the user's own regular file (never through
// a symbolic link, never a device, pipe or socket, never writable by group or others), in a folder
// that every folder on its way, itself included, is the user's own or the superuser's and writable by
// nobody else, unless it is sticky (where nobody else may rename or delete what is not theirs) and,
// for the record's own folder, the user's. A record elsewhere counts as none and none is written: no
// pass is kept and every start tries the plug-in, as one without a record does. A damaged record
// counts as none too: a pass counts only when its lines are, byte for byte, the lines this file would
// write for the files being loaded.
#ifndef LUMORA_PLATFORM_HOST_PLUGIN_PROBE_KEPT_H
#define LUMORA_PLATFORM_HOST_PLUGIN_PROBE_KEPT_H

#include <chrono>
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "plugin_probe.h"

namespace host {

// A record larger than this holds no pass, and no pass is kept that would make one larger.
inline constexpr std::size_t probe_passes_max_bytes = 65536;
// The newest passes kept; an older file is tried again.
inline constexpr std::size_t probe_passes_kept = 16;
// Most files brought in that a pass names; a load that brought in more is tried every time.
inline constexpr std::size_t probe_pass_files_max = 256;
// Most folders searched before its own that a pass names for one file brought in.
inline constexpr std::size_t probe_pass_folders_max = 64;
// No pass is kept when a file of it changed this shortly before it was tried: a change within the
// same tick of the file system's clock (two seconds on some) would leave its times as they were.
inline constexpr std::chrono::seconds probe_pass_settle{2};

// The record of passes: "passed.txt" in the folder LUMORA_TRIAL_DIR names, else in the user's state
// folder "trial" (win::user_state_folder); nothing when there is no home folder.
std::optional<std::string> probe_passes_path();

// Whether the record at `passes` holds a pass of `file` for `entry`, kept under this process's search
// path, whose files brought in are, each looked at now by its name, the same files still, with no
// other file of its name in a folder the loader looks in before its own (a stat of each). False when
// there is no record or it is none by the rules above, is larger than probe_passes_max_bytes or does
// not start with the record's first line.
bool probe_passed_before(const std::string& passes, const Plugin_file_identity& file, const char* entry);

// Adds a pass of `file` for `entry`, whose load brought in `brought_in`, to the record at `passes`
// (the folders missing on its way made as replace_own_record says), first, before the other passes
// it holds, up to probe_passes_kept of them; a pass it held for the same file, entry and search path
// goes. `now` is the time (CLOCK_REALTIME) taken before `file` was tried: nothing is kept when a file
// of the pass changed less than probe_pass_settle before it, for an entry name that is not letters,
// digits and '_' (64 at most), for a name of a file brought in, or of a folder searched before its
// own, that is not absolute, for more than probe_pass_folders_max such folders, under a search path
// no pass stands for, nor where the rules above allow no record, or the record there is read-only
// (the user's to keep as it is). The record is written whole to a new file of the user's own,
// readable and writable by the user alone, that then takes the record's name; an old record is never
// written into. True when the pass is in the record.
bool keep_probe_pass(const std::string& passes, const Plugin_file_identity& file, const char* entry,
                     const std::vector<Loaded_file>& brought_in, const std::timespec& now);

// plugin_probe(path, entry), unless the file passed it before (a `loads` verdict without a trial);
// a pass is kept when the file and every file its load brought in are the same after the trial as
// the child found them.
Probe_result plugin_probe_unless_passed(const std::string& path, const char* entry);

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_PLUGIN_PROBE_KEPT_H
