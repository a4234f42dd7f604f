// The viewer's own load of the plug-in file, before it is started: the file check
// (plugin_file_check.h), the trial load or a kept pass of it (plugin_probe_kept.h), the libraries its
// trial found loaded first by their paths (libraries_loaded_first.h), the load itself, and what a load
// that fails is taken for. A kept pass is the record of one trial: a start whose load of the passed
// files fails for what reads as the plug-in's own reason tries the file afresh, and the new trial
// judges it as it judges a file without a pass.
#ifndef LUMORA_PLATFORM_HOST_PLUGIN_LIBRARY_H
#define LUMORA_PLATFORM_HOST_PLUGIN_LIBRARY_H

#include <string>

#include "host/viewer.h"

namespace host {

struct Plugin_library {
    // The plug-in loaded (dlopen, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE), or null.
    void* library = nullptr;
    // Why not, when `library` is null: no_file or no_entry with the reason, or storage running out (a
    // refusal counted, note_storage_refused, for load_plugin to report as out of memory).
    Load_result refusal{Load_status::no_file, {}, 0};
};

// Loads the plug-in file `path` names (as the file a link names): checked, tried in a child process
// unless a kept pass covers it, the libraries its trial's load brought in loaded first by their paths
// in the trial's order where they load so, then the file itself; each load that fails tried once more
// afresh before it counts. A load that then fails is the plug-in's (no_file, with the loader's words),
// a file system's that does not allow running code (no_file, named so), or storage's or the process's
// limits' (a refusal counted): its words tell storage or a mapping refused (loader_refusal.h), or the
// same files passed a trial just now. With a kept pass, a failure whose words read as the plug-in's
// own is judged by a new trial, which decides what becomes of the pass (Kept_pass_use::tried_afresh,
// plugin_probe_kept.h). A plug-in the loader hands back without its record of where the plug-in's
// code lies (win::loader_recorded_code_of) is storage's too: let go of, never run. An exception out of
// a constructor the loader runs ends the start (constructor_exceptions.h).
Plugin_library load_plugin_library(const std::string& path);

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_PLUGIN_LIBRARY_H
