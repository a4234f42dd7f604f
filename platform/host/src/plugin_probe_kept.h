// The trial load of plugin_probe.h once per plug-in file: a file that passed it is not tried again
// while it and every file its load brought in (the libraries it needs, and those they need) stay the
// same files, so that a start costs one load of the plug-in, not two. A pass is kept in the user's own
// state folder: the plug-in file's identity (device, inode, size, modification and change times), the
// entry point looked up, the loader's search path from the environment (LD_LIBRARY_PATH), the names
// of libraries needed that the load took from objects loaded before it, and the path and identity of
// each file the load brought in, in an order in which each needs only those before it. With a pass
// kept, the viewer loads those files by their paths in that order, then the plug-in, and the loader,
// which takes a library needed from an object already loaded under its name before it searches a
// folder, searches none: a file of a recorded name put into any folder it searches (capability
// subfolders included) is not looked at. A library changed, replaced or gone, a name loaded before that
// no object loaded now answers to, or another search path, means a new trial; no pass is kept while the
// search path names a folder relative to the working folder. A pass is kept only once the files
// brought in have loaded in that order on their own, as a start with the pass loads them. A pass is
// the record of one trial, not a verdict on every start: the files unchanged may still fail to load
// where the process differs (a library preloaded at the trial and gone since, limits set), and a
// start whose load of them fails judges it afresh (Kept_pass_use::tried_afresh).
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
#include <functional>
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
// Most names taken from objects loaded before the load that a pass names.
inline constexpr std::size_t probe_pass_loaded_max = 64;
// No pass is kept when a file of it changed this shortly before it was tried: a change within the
// same tick of the file system's clock (two seconds on some) would leave its times as they were.
inline constexpr std::chrono::seconds probe_pass_settle{2};

// The record of passes: "passed.txt" in the folder LUMORA_TRIAL_DIR names, else in the user's state
// folder "trial" (win::user_state_folder); nothing when there is no home folder.
std::optional<std::string> probe_passes_path();

// The files brought in of a pass of `file` for `entry` that the record at `passes` holds, kept under
// this process's search path, whose names loaded before are each an object's loaded now
// (loaded_under_name) and whose files brought in are, each looked at now by its path, the same files
// still, in the order the pass keeps them. Nothing when there is no record or it is none by the rules
// above, is larger than probe_passes_max_bytes or does not start with the record's first line.
[[nodiscard]] std::optional<std::vector<Loaded_file>> probe_passed_before(const std::string& passes,
                                                                          const Plugin_file_identity& file,
                                                                          const char* entry);

// Adds a pass of `file` for `entry`, whose load brought in `brought_in` (in the order the viewer loads
// them) and took the names `taken_loaded` from objects loaded before it, to the record at `passes`
// (the folders missing on its way made as replace_own_record says), first, before the other passes
// it holds, up to probe_passes_kept of them; a pass it held for the same file, entry and search path
// goes. `now` is the time (CLOCK_REALTIME) taken before `file` was tried: nothing is kept when a file
// of the pass changed less than probe_pass_settle before it, for an entry name that is not letters,
// digits and '_' (64 at most), for a path of a file brought in that is not absolute, for more than
// probe_pass_loaded_max names taken, or one with a line end, under a search path
// no pass stands for, nor where the rules above allow no record, or the record there is read-only
// (the user's to keep as it is). The record is written whole to a new file of the user's own,
// readable and writable by the user alone, that then takes the record's name; an old record is never
// written into. True when the pass is in the record.
bool keep_probe_pass(const std::string& passes, const Plugin_file_identity& file, const char* entry,
                     const std::vector<Loaded_file>& brought_in, const std::timespec& now,
                     const std::vector<std::string>& taken_loaded = {});

// Takes the passes of `file` for `entry` kept under this process's search path out of the record at
// `passes`, the others left as they were: a trial of the file has failed for a reason of the
// plug-in's own since. Nothing is written where the record holds none, or where the rules above allow
// no record to be written.
void forget_probe_pass(const std::string& passes, const Plugin_file_identity& file, const char* entry);

// Loads the files a trial's load brought in by their paths, in the order given, each on its own
// (RTLD_NOW | RTLD_LOCAL), as a start with a kept pass loads them before the plug-in; whether every
// one loaded. The viewer's holds what it loaded for the plug-in's own load.
using Load_first = std::function<bool(const std::vector<Loaded_file>&)>;

// Whether a start takes a kept pass, or tries the file afresh whatever pass it has: a pass is the
// record of one trial, and a start whose load of the passed files fails judges that failure by a new
// trial of the file.
enum class Kept_pass_use { taken, tried_afresh };

// plugin_probe(path, entry), unless the file passed it before (a `loads` verdict without a trial,
// `passed_before`, with the pass's files brought in, which the viewer loads by path first). When the
// trial passes with a readable list, and the file and every file its load brought in are the same
// after it as the child found them, `load_first` loads those files on their own, as a start with a
// pass would; a pass is kept only when every one loaded: a library that fails so (it takes a symbol
// from the plug-in, or from a library it does not need itself) keeps no pass, and every start tries
// the plug-in. Tried afresh, the file gets a trial whatever pass it has; unless that trial ran short
// of storage or the process's limits, the pass goes from the record (forget_probe_pass) when the
// trial keeps none anew as above: it failed, or its files do not load on their own. A start that
// takes its pass first removes what writers of the record that no longer run left beside it
// (remove_left_new_files, own_record_file.h).
Probe_result plugin_probe_unless_passed(const std::string& path, const char* entry, const Load_first& load_first,
                                        Kept_pass_use use = Kept_pass_use::taken);

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_PLUGIN_PROBE_KEPT_H
