// An exception out of a constructor while the viewer loads the plug-in. The dynamic loader runs the
// constructors of the plug-in and of the libraries it loads, and an exception one of them raises is
// unwound through the loader's frames, which leaves the loader's lock held and its lists as the
// exception found them. The C library declares dlopen as a call that raises nothing, so a handler
// around it is dropped and the C++ run-time would end the viewer with its abort (or, where a build
// keeps no handler table for the call, the exception would reach whatever handler lies outside). The
// viewer's load calls the loader as one that may raise (load_shared_object), and while a
// Constructor_exceptions_end_the_load lives, such an exception ends the start as it ends the trial's
// child (plugin_probe.h): std::bad_alloc as storage running out, which the plug-in's code is taken at
// its word for, any other exception as a plug-in that cannot be loaded, with what it says. Never a
// signal, and nothing more is loaded into a process whose loader an exception left.
#ifndef LUMORA_PLATFORM_HOST_CONSTRUCTOR_EXCEPTIONS_H
#define LUMORA_PLATFORM_HOST_CONSTRUCTOR_EXCEPTIONS_H

#include <string>

namespace host {

class Constructor_exceptions_end_the_load {
public:
    // For the load of the plug-in named `path` (as the user named it). From here until it ends, an
    // exception out of load_shared_object writes, on the error stream's file descriptor (the stream
    // may need storage), "lumora-host: out of memory while loading PATH (cannot load PATH: its load
    // ran short of storage)" for std::bad_alloc and ends the process with exit status 2, or
    // "lumora-host: cannot load PATH: an exception ended its load[: WHAT]" and exit status 3 for
    // another; what the standard output holds is written out first. Its lines are made here, so that
    // the end asks for no storage.
    explicit Constructor_exceptions_end_the_load(const std::string& path);
    ~Constructor_exceptions_end_the_load();
    Constructor_exceptions_end_the_load(const Constructor_exceptions_end_the_load&) = delete;
    Constructor_exceptions_end_the_load& operator=(const Constructor_exceptions_end_the_load&) = delete;

    struct Lines {
        std::string storage;    // the whole line for std::bad_alloc
        std::string exception;  // the line for another exception, up to where WHAT would follow
    };

private:
    Lines lines_;
    const Lines* outer_;
};

// dlopen(path, flags) for the viewer's load of the plug-in and its libraries, called as a call that
// may raise: an exception out of the loader ends the start as above while a
// Constructor_exceptions_end_the_load lives; without one it goes on to the caller.
void* load_shared_object(const char* path, int flags);

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_CONSTRUCTOR_EXCEPTIONS_H
