// A trial load of a plug-in file in a short-lived child process, before the viewer loads it into its
// own. The dynamic loader trusts the structures of the file it maps: a dynamic section outside every
// loadable segment, a segment whose memory size is below its file size or a string table address far
// outside the file make it read memory that is not there, or stop on an assertion of its own, and
// either ends the process that loads it. In the child that ends only the child, and the viewer
// refuses the plug-in with what happened. The child's unload runs the plug-in's finaliser list, which
// the viewer, keeping the plug-in mapped until it ends, runs only then: a list that fails on the
// freshly loaded plug-in fails here first.
//
// The verdict is what the child answers on a pipe of its own once the load, the look-up and the
// unload are done, never its exit status alone: the plug-in's constructors and finalisers run in the
// child and may end it with any status. The trial is a guard against damaged files, not a fence
// against a plug-in written to deceive it: whatever a plug-in's code does in the trial, it does again
// in the viewer.
//
// The loading child is the child of the trial's warden, a process of the trial's own that runs none of
// the plug-in's code: it reaps its own descendants, so that every process the plug-in starts and
// leaves is handed to it, and ends them before it reports, those that left the child's process group
// and session among them, however the child ended (trial_reaper.h). The viewer itself reaps nothing
// but its own children: no process the trial did not start is ended.
//
// The viewer bounds its own wait: the plug-in's code may stop the warden or kill it. A warden that has
// not ended by the trial's deadline and a margin is killed, once what it started is ended
// (end_descendants_of), and the trial fails. What the warden found counts only when it ended by its
// own exit, with status 0, and its report came as the one message on a socket that the warden alone
// holds: the loading child closes its copy before the plug-in is loaded, a socket cannot be opened
// through /proc/PID/fd, and the warden makes itself undumpable, so that another user's process, or one
// of the user's own that is not the superuser's, can neither take it (pidfd_getfd) nor trace the
// warden. A report the plug-in's code sends anyway is a second message, and fails the trial.
#ifndef LUMORA_PLATFORM_HOST_PLUGIN_PROBE_H
#define LUMORA_PLATFORM_HOST_PLUGIN_PROBE_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// How long the trial load may take: the loader reads only the file and the libraries it names, a
// matter of milliseconds; one that has not finished by then waits on something that does not come
// (a pipe swapped in for the file, a constructor that never returns), and its process is killed.
inline constexpr std::chrono::milliseconds plugin_probe_deadline{10000};
// How long past the deadline the viewer waits for the warden, which kills the loading child at the
// deadline and then ends what it left (a few hundred processes take milliseconds, on a loaded machine
// more): a warden that has not ended by then was stopped or is held.
inline constexpr std::chrono::milliseconds plugin_probe_warden_margin{5000};
// Most of the child's messages (the loader's) a reason keeps.
inline constexpr std::size_t plugin_probe_message_bytes = 1024;

// What tells a loaded file (the plug-in, a library it needs) from another, and from itself once
// changed. The change time moves with every write, truncation, rename onto the name's inode, change of
// mode or owner, and no program can set it back (a restored modification time moves it too).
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

// The identity of the file `path` leads to; nothing when it cannot be examined.
std::optional<Plugin_file_identity> plugin_file_identity(const std::string& path);

// A file the trial's load brought into the child besides the plug-in: a library the plug-in needs (or
// one those need, or one its constructors loaded), by the path the loader found it at.
struct Loaded_file {
    std::string path;
    Plugin_file_identity identity;

    friend bool operator==(const Loaded_file&, const Loaded_file&) = default;
};

// Most bytes of the child's list of the files its load brought in: a longer one is no list.
inline constexpr std::size_t plugin_probe_list_bytes = 65536;

enum class Probe_verdict {
    loads,        // loaded, exports the entry point, and unloaded again
    lacks_entry,  // loaded, but exports no entry point of that name
    fails,        // refused by the loader, ended before it answered (a signal, an exit of the loader's
                  // or the plug-in's own), not done in time, or its warden ended otherwise than the
                  // viewer expects (stopped, killed, or a report that is not the warden's own)
};

struct Probe_result {
    Probe_verdict verdict = Probe_verdict::fails;
    std::string reason;  // for fails: what happened, in words, with the loader's own message if it gave one
    // For loads: every file the load brought in besides the plug-in, with its identity as the child
    // found it right after the load, in an order in which each needs only files before it or loaded
    // before the load, each called by its path or its own name (DT_SONAME) by every name it is needed
    // by: loaded by path in this order, then the plug-in, they take the loader to no folder
    // (loaded_object_names.h). Nothing when the child's list was cut short or unreadable (a name with
    // a line end, a file it could not examine) or no such order exists.
    std::optional<std::vector<Loaded_file>> brought_in;
    // For loads with a list: the names of libraries needed that the load took from objects loaded
    // before it (the C library's, say), each called so by its path or its own name.
    std::vector<std::string> taken_loaded{};
    // For fails: the loader ran short of storage or the process's limits (loader_short_of_storage,
    // loader_refusal.h), in every try the child made, the child's own storage ran out (an allocation
    // of its own steps, or of the plug-in's code, raised std::bad_alloc), or the system refused the
    // trial a process, pipe or socket for want of storage or under the process's limits; no fault of
    // the plug-in's.
    bool short_of_storage = false;
    // For loads: no trial ran, a kept pass held (plugin_probe_kept.h); `brought_in` is the pass's.
    bool passed_before = false;
};

// Starts the warden (fork) and waits for it, until `deadline` and plugin_probe_warden_margin have
// passed. The warden forks a child that loads the shared object at `path` as the viewer does (dlopen,
// RTLD_NOW | RTLD_LOCAL; a load refused in words that storage or the process's limits running out
// may give is tried again, three tries in all), looks up `entry`, lists the files the load brought
// in, unloads it, answers what it found and ends; a child whose own storage ran out (std::bad_alloc,
// in its steps or the plug-in's constructors) answers that, and lets no exception out. The child runs
// in a process group of its own with standard input from /dev/null; the trial ends as soon as the
// child has ended (or at `deadline`, when it is killed), whatever the processes it started still
// hold, once the warden has ended every process the child left. SIGCHLD is at its default while the
// trial runs (an ignored SIGCHLD, inherited across exec, would have the kernel reap the warden unseen)
// and is put back as it was. What the child writes (the loader's messages) goes into the reason, on
// one line, its control characters shown as '?' and cut to plugin_probe_message_bytes; a file the
// loader could not map that lies where code cannot run is named so (loader_refusal.h). A child or
// warden that cannot be started fails too: the plug-in is not loaded untried.
Probe_result plugin_probe(const std::string& path, const char* entry,
                          std::chrono::milliseconds deadline = plugin_probe_deadline);

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_PLUGIN_PROBE_H
