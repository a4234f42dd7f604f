#include "libraries_loaded_first.h"

#include <dlfcn.h>

namespace host {

Libraries_loaded_first::Libraries_loaded_first(const std::vector<Loaded_file>& libraries)
{
    handles_.reserve(libraries.size());
    for (const Loaded_file& library : libraries) {
        void* const handle = ::dlopen(library.path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* const why = ::dlerror();
            // Storage running out while the refusal is copied leaves none of them loaded either: the
            // destructor of an object not made does not run.
            try {
                refusal_ = why != nullptr ? why : "the dynamic loader refused it";
                refused_path_ = library.path;
            } catch (...) {
                unload();
                throw;
            }
            unload();
            return;
        }
        handles_.push_back(handle);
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
