// An exception out of a constructor while the viewer loads the plug-in. The dynamic loader runs the
// constructors of the plug-in and of the libraries it loads, and an exception one of them raises meets
// no frame that can catch it (the loader's own let none through): the C++ run-time would end the
// viewer with its abort. While a Constructor_exceptions_end_the_load lives, such an exception ends the
// start as it ends the trial's child (plugin_probe.h): std::bad_alloc as storage running out, which
// the plug-in's code is taken at its word for, any other exception as a plug-in that cannot be
// loaded, with what it says. Never a signal.
#ifndef LUMORA_PLATFORM_HOST_CONSTRUCTOR_EXCEPTIONS_H
#define LUMORA_PLATFORM_HOST_CONSTRUCTOR_EXCEPTIONS_H

#include <exception>
#include <string>

namespace host {

class Constructor_exceptions_end_the_load {
public:
    // For the load of the plug-in named `path` (as the user named it). From here until it ends, an
    // exception that nothing catches writes, on the error stream's file descriptor (the stream may
    // need storage), "lumora-host: out of memory while loading PATH (cannot load PATH: its load ran
    // short of storage)" for std::bad_alloc and ends the process with exit status 2, or "lumora-host:
    // cannot load PATH: an exception ended its load[: WHAT]" and exit status 3 for another; what the
    // standard output holds is written out first. Its lines are made here, so that the end asks for
    // no storage.
    explicit Constructor_exceptions_end_the_load(const std::string& path);
    // Puts back the handler it found.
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
    std::terminate_handler previous_;
};

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_CONSTRUCTOR_EXCEPTIONS_H
