#include "plugin_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "constructor_exceptions.h"
#include "libraries_loaded_first.h"
#include "loader_refusal.h"
#include "plugin_file_check.h"
#include "plugin_probe.h"
#include "plugin_probe_kept.h"
#include "viewer_internal.h"
#include "win/modules.h"

namespace host {
namespace {

// The plug-in stays mapped until the process ends (RTLD_NODELETE). Its destructors are registered with
// the C library as its objects are built, and its finaliser list takes them back when it is unloaded;
// a file whose list is damaged in place (emptied, or pointing at other code) leaves them registered,
// to be called at the program's end into unmapped code. Kept mapped, they run on the plug-in's own
// code, and so does the finaliser list, at the end instead of at the unload (the trial has run it
// once). A plug-in loaded again in the same process is the one still mapped, with its data as its
// unload left them.
constexpr int plugin_flags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;

Plugin_library refused(Load_status status, std::string reason)
{
    return {nullptr, {status, std::move(reason), 0}};
}

}  // namespace

Plugin_library load_plugin_library(const std::string& path)
{
    // A plug-in reached through a link is loaded as the file the link names: the plug-in finds its
    // language module beside its own file, and that ships beside the real one, not beside the link.
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    // The C library's walk of the path allocates: running short there is no file that cannot be
    // followed, and the plug-in must not be loaded by another name than its own.
    if (ec == std::errc::not_enough_memory) throw std::bad_alloc();
    const char* loaded = ec ? path.c_str() : real.c_str();
    // A cut-short or foreign object would kill the process inside the loader: it is refused first.
    if (const auto fault = plugin_file_fault(loaded))
        return refused(Load_status::no_file, "cannot load " + path + ": " + *fault);
    const Constructor_exceptions_end_the_load exceptions_end_the_load(path);
    // What else the loader trips on (a dynamic section or string table where the file has none) ends
    // the process that loads it: a child process loads it first, and ends in the viewer's stead, once
    // for each file (a file that passed is not tried again while it and the libraries its load brought
    // in stay the same). The libraries a trial's load brought in are loaded first, by the paths it
    // found them at and in its order, so that the loader searches no folder for any of them: with a
    // pass kept, and after a trial that passed, before its pass is kept (none is kept when one of them
    // fails to load on its own, and the plug-in is then loaded by the loader's search, as its trial
    // loaded it). A failed load leaves nothing behind, so each try starts afresh, twice before it
    // counts.
    std::optional<Libraries_loaded_first> loaded_first;
    const auto load_first = [&loaded_first](const std::vector<Loaded_file>& libraries) {
        for (int tries = 0; tries < 2; ++tries) {
            loaded_first.reset();
            loaded_first.emplace(libraries);
            if (loaded_first->loaded()) return true;
        }
        return false;
    };
    // The plug-in, the libraries `first` names (if any) loaded already. A failure may be the loader
    // running short (of storage, most likely), and a failed load leaves nothing behind, so it is tried
    // once more before it counts, from the libraries loaded first on: an allocation refused inside the
    // loader can leave them so that the plug-in's load fails again (an undefined symbol), which
    // loading them afresh clears. Null with the loader's words in `words` when it still fails.
    const auto load = [&](const std::vector<Loaded_file>* first, std::string& words) -> void* {
        void* library = load_shared_object(loaded, plugin_flags);
        if (library != nullptr) return library;
        const char* why = ::dlerror();
        words = why != nullptr ? why : "unknown";
        if (first != nullptr && !load_first(*first)) {
            words = loaded_first->refusal();
            return nullptr;
        }
        library = load_shared_object(loaded, plugin_flags);
        why = library == nullptr ? ::dlerror() : nullptr;
        if (why != nullptr) words = why;
        return library;
    };
    // The plug-in as loaded, unless the loader kept no record of where its code lies: a load of it
    // that failed for want of storage at its last step left it mapped so (it is never unloaded), and
    // the try after it was handed that object. Host errors cross the plug-in's frames, and without
    // the record none would find its handler (win::loader_recorded_code_of): its load ran short of
    // storage, and none of its code runs.
    const auto loaded_whole = [&](void* library) -> Plugin_library {
        if (win::loader_recorded_code_of(library)) return {library, {}};
        ::dlclose(library);
        note_storage_refused();
        return refused(Load_status::no_file, "cannot load " + path + ": its load ran short of storage");
    };
    // A load that failed, as its words read: storage or the process's limits running out (counted), a
    // file on a file system that does not allow running code, or the plug-in's own fault.
    const auto judged = [&](const std::string& words) {
        const Loader_refusal why = read_loader_refusal(words, loaded);
        if (why == Loader_refusal::storage || why == Loader_refusal::mapping) note_storage_refused();
        return refused(Load_status::no_file, "cannot load " + path + ": " + loader_refusal_reason(why, words));
    };

    Probe_result probe = plugin_probe_unless_passed(loaded, "PlugInMain", load_first);
    std::string words;
    if (probe.passed_before) {
        if (!load_first(*probe.brought_in)) {
            words = loaded_first->refusal();
        } else if (void* library = load(&*probe.brought_in, words)) {
            return loaded_whole(library);
        }
        // A pass is the record of one trial, not a verdict on every start: the same files may fail to
        // load where this process differs from the trial's (a library preloaded then and gone now, a
        // limit set). Storage or the process's limits running out, or a file system that runs no
        // code, the words tell; what reads as the plug-in's own fault a new trial judges (an
        // allocation refused inside the loader reads as an undefined symbol too), in a child process
        // of this one, nothing of the failed load left loaded.
        if (read_loader_refusal(words, loaded) != Loader_refusal::plugins_own) return judged(words);
        loaded_first.reset();
        probe = plugin_probe_unless_passed(loaded, "PlugInMain", load_first, Kept_pass_use::tried_afresh);
    }
    // Files that passed their trial just now, each unchanged since, whose libraries then loaded on their
    // own in the trial's order, are known to load: their load failing now is this process's (storage
    // or its limits ran out: the loader words an address-space limit as a segment it failed to map,
    // and an allocation refused inside it as an undefined symbol), never a missing or broken plug-in.
    const bool known_to_load = loaded_first && loaded_first->loaded();
    if (!known_to_load) loaded_first.reset();
    if (probe.verdict == Probe_verdict::lacks_entry)
        return refused(Load_status::no_entry, path + " exports no PlugInMain");
    if (probe.verdict != Probe_verdict::loads) {
        if (probe.short_of_storage) note_storage_refused();
        return refused(Load_status::no_file, "cannot load " + path + ": " + probe.reason);
    }
    if (void* library = load(known_to_load ? &*probe.brought_in : nullptr, words)) return loaded_whole(library);
    if (!known_to_load) return judged(words);
    note_storage_refused();
    return refused(Load_status::no_file,
                   "cannot load " + path +
                       ": its files passed their trial, so storage or the process's limits ran out: " + words);
}

}  // namespace host
