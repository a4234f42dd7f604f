// The libraries of a kept trial pass, loaded by the paths the trial found them at, in the pass's
// order, before the viewer loads the plug-in: the loader then takes every library the plug-in needs
// from the objects already loaded under that name and searches no folder for it, so no file put into
// a folder it searches (a capability subfolder, a folder of LD_LIBRARY_PATH, one beside the plug-in)
// after the trial is loaded untried (plugin_probe_kept.h).
#ifndef LUMORA_PLATFORM_HOST_LIBRARIES_LOADED_FIRST_H
#define LUMORA_PLATFORM_HOST_LIBRARIES_LOADED_FIRST_H

#include <string>
#include <vector>

#include "plugin_probe.h"

namespace host {

class Libraries_loaded_first {
public:
    // Loads each library by its path (RTLD_NOW | RTLD_LOCAL, load_shared_object of
    // constructor_exceptions.h), in order, stopping at the first the loader refuses, and unloads those
    // loaded before it again.
    explicit Libraries_loaded_first(const std::vector<Loaded_file>& libraries);
    // Unloads them, the last first: a plug-in loaded meanwhile holds those it needs itself.
    ~Libraries_loaded_first();
    Libraries_loaded_first(const Libraries_loaded_first&) = delete;
    Libraries_loaded_first& operator=(const Libraries_loaded_first&) = delete;

    bool loaded() const { return refused_path_.empty(); }
    // For a refusal: the path refused and the loader's message.
    const std::string& refused_path() const { return refused_path_; }
    const std::string& refusal() const { return refusal_; }

private:
    void unload();

    std::vector<void*> handles_;
    std::string refused_path_;
    std::string refusal_;
};

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_LIBRARIES_LOADED_FIRST_H
