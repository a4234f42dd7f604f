// The viewer as the reaper of what a trial load leaves behind. A process whose parent ends is handed
// to the nearest process above it that asked to reap its descendants, else to the system's first
// process; one that left the trial child's process group and session (setsid in a constructor) is
// out of reach of an end of that group. While a Trial_reaper lives, the viewer is that reaper: what
// the trial child's descendants leave becomes a child of the viewer's, and is ended and reaped.
//
// A child of the viewer's that was not one when the reaper was made counts as handed over by the
// trial: lumora-host starts no other process, and no other thread of it starts one while a trial runs.
#ifndef LUMORA_PLATFORM_HOST_TRIAL_REAPER_H
#define LUMORA_PLATFORM_HOST_TRIAL_REAPER_H

#include <sys/types.h>

#include <vector>

namespace host {

class Trial_reaper {
public:
    // Notes the children the viewer has now, then has the viewer reap the descendants it is handed.
    // Throws std::bad_alloc when storage runs out while it notes them.
    Trial_reaper();
    // Ends what is left (end_handed_over), then puts the reaping back as it was.
    ~Trial_reaper();
    Trial_reaper(const Trial_reaper&) = delete;
    Trial_reaper& operator=(const Trial_reaper&) = delete;

    // Whether the viewer reaps what is handed to it (false on a kernel without that service: what
    // left the trial's process group then goes on).
    bool reaping() const noexcept { return reaping_; }

    // Kills (SIGKILL) and reaps every child of the viewer's that it did not have when the reaper was
    // made, again and again until none is left: what a killed one had started is handed over in turn.
    // A child not yet reaped keeps its process id, so the kill reaches no other process. Throws
    // std::bad_alloc when storage runs out while the children are looked for.
    void end_handed_over();

private:
    std::vector<pid_t> children_before_;
    bool reaping_ = false;
    int reaping_before_ = 0;
};

// The process ids of the children of this process now, from /proc.
std::vector<pid_t> children_of_this_process();

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_TRIAL_REAPER_H
