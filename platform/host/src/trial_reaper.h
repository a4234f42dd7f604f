// What a trial load started ends with the trial. A process whose parent ends is handed to the nearest
// process above it that asked to reap its descendants, else to the system's first process; one that
// left the trial's process group and session (setsid in a constructor) is out of reach of an end of
// that group. So the trial's warden, the process between the viewer and the child that loads the
// plug-in, reaps its own descendants: whatever the loading child starts and leaves, however that
// child ends, is handed to the warden, which ends it before it reports. The viewer itself reaps no
// process but its own children, so that a process it inherited, and what such a process starts and
// leaves, is none of the trial's and goes on.
//
// The first two routines run in the warden, a process of one thread that runs none of the plug-in's
// code; the third runs in the viewer, for a warden that did not report in time (stopped, or held).
// None allocates: what they cost depends on what the trial started, not on how many processes the
// system has.
#ifndef LUMORA_PLATFORM_HOST_TRIAL_REAPER_H
#define LUMORA_PLATFORM_HOST_TRIAL_REAPER_H

#include <sys/types.h>

#include <chrono>

namespace host {

// Makes this process the reaper of its descendants. False on a kernel without that service: what
// leaves the loading child then goes to the system's first process and runs on.
bool reap_own_descendants() noexcept;

// Kills (SIGKILL) and reaps every child of this process, again until none is left: what a killed one
// had started is handed over in turn, to this process as the reaper of its descendants. A child not
// yet reaped keeps its process id, so the kill reaches no other process. Nothing is ended where /proc
// does not name this process by the id it has itself (a /proc of another process-id namespace).
void end_own_descendants() noexcept;

// Kills (SIGKILL) every descendant of `warden`, a child of this process not yet reaped that is the
// reaper of its own descendants, the warden itself aside: what a warden that was stopped or is held
// cannot end. Each of its children is signalled through a process descriptor taken while it was the
// warden's child, so that an id given to another process meanwhile is never signalled; what a killed
// one had started is handed to the warden in turn and ended in the next round; one that has ended
// (a zombie the warden has not reaped) is left as it is. Gives up at `until`. Nothing is ended on a
// kernel without process descriptors (before 5.3), nor where /proc does not name this process by its
// own id.
void end_descendants_of(pid_t warden, std::chrono::steady_clock::time_point until) noexcept;

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_TRIAL_REAPER_H
