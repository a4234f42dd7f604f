#include "constructor_exceptions.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "owned_fd.h"

namespace host {
namespace {

// The lines of the innermost load in progress: the plug-in is loaded on the viewer's own thread.
const Constructor_exceptions_end_the_load::Lines* loading = nullptr;

// The loader through a pointer of a type that may raise, which the compiler cannot see through (the
// C library's declaration says that dlopen raises nothing): the call keeps its handler.
void* (*volatile const open_shared_object)(const char*, int) = ::dlopen;

// Ends the start for the exception being handled, out of a constructor of the load in progress.
[[noreturn]] void end_the_load() noexcept
{
    bool storage = false;
    const char* what = nullptr;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        storage = true;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    if (storage) {
        static_cast<void>(write_whole(STDERR_FILENO, loading->storage));
    } else {
        static_cast<void>(write_whole(STDERR_FILENO, loading->exception) &&
                          (what == nullptr || (write_whole(STDERR_FILENO, ": ") && write_whole(STDERR_FILENO, what))) &&
                          write_whole(STDERR_FILENO, "\n"));
    }
    std::fflush(nullptr);
    std::_Exit(storage ? 2 : 3);
}

}  // namespace

Constructor_exceptions_end_the_load::Constructor_exceptions_end_the_load(const std::string& path)
    : lines_{"lumora-host: out of memory while loading " + path + " (cannot load " + path +
                 ": its load ran short of storage)\n",
             "lumora-host: cannot load " + path + ": an exception ended its load"},
      outer_(loading)
{
    loading = &lines_;
}

Constructor_exceptions_end_the_load::~Constructor_exceptions_end_the_load()
{
    loading = outer_;
}

void* load_shared_object(const char* path, int flags)
{
    try {
        return open_shared_object(path, flags);
    } catch (...) {
        if (loading == nullptr) throw;
        end_the_load();
    }
}

}  // namespace host
