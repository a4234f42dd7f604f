#include "libraries_loaded_first.h"

#include <dlfcn.h>

#include "constructor_exceptions.h"

namespace host {

Libraries_loaded_first::Libraries_loaded_first(const std::vector<Loaded_file>& libraries)
{
    handles_.reserve(libraries.size());
    // Storage running out while the refusal is copied, or an exception out of a constructor that the
    // viewer's load does not end the start for, leaves none of them loaded either: the destructor of
    // an object not made does not run.
    try {
        for (const Loaded_file& library : libraries) {
            void* const handle = load_shared_object(library.path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                const char* const why = ::dlerror();
                refusal_ = why != nullptr ? why : "the dynamic loader refused it";
                refused_path_ = library.path;
                unload();
                return;
            }
            handles_.push_back(handle);
        }
    } catch (...) {
        unload();
        throw;
    }
}

Libraries_loaded_first::~Libraries_loaded_first()
{
    unload();
}

void Libraries_loaded_first::unload()
{
    while (!handles_.empty()) {
        ::dlclose(handles_.back());
        handles_.pop_back();
    }
}

}  // namespace host
