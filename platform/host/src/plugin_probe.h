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
#ifndef LUMORA_PLATFORM_HOST_PLUGIN_PROBE_H
#define LUMORA_PLATFORM_HOST_PLUGIN_PROBE_H

#include <chrono>
#include <cstddef>
#include <string>

namespace host {

// How long the trial load may take: the loader reads only the file and the libraries it names, a
// matter of milliseconds; one that has not finished by then waits on something that does not come
// (a pipe swapped in for the file, a constructor that never returns), and its process is killed.
inline constexpr std::chrono::milliseconds plugin_probe_deadline{10000};
// Most of the child's messages (the loader's) a reason keeps.
inline constexpr std::size_t plugin_probe_message_bytes = 1024;

enum class Probe_verdict {
    loads,        // loaded, exports the entry point, and unloaded again
    lacks_entry,  // loaded, but exports no entry point of that name
    fails,        // refused by the loader, ended before it answered (a signal, an exit of the loader's
                  // or the plug-in's own), or not done in time
};

struct Probe_result {
    Probe_verdict verdict = Probe_verdict::fails;
    std::string reason;  // for fails: what happened, in words, with the loader's own message if it gave one
};

// Forks a child that loads the shared object at `path` as the viewer does (dlopen, RTLD_NOW |
// RTLD_LOCAL), looks up `entry`, unloads it, answers what it found and ends. The child runs in a
// process group of its own with standard input from /dev/null; the trial ends as soon as the child
// has ended (or at `deadline`, when it is killed), whatever the processes it started still hold, and
// ends that whole group before it returns. SIGCHLD is at its default while the trial waits (an
// ignored SIGCHLD, inherited across exec, would have the kernel reap the child unseen) and is put
// back as it was. What the child writes (the loader's messages) goes into the reason, on one line,
// its control characters shown as '?' and cut to plugin_probe_message_bytes. A child that cannot be
// started fails too: the plug-in is not loaded untried.
Probe_result plugin_probe(const std::string& path, const char* entry,
                          std::chrono::milliseconds deadline = plugin_probe_deadline);

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_PLUGIN_PROBE_H
