#include "constructor_exceptions.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>

#include "owned_fd.h"

namespace host {
namespace {

// The lines of the innermost load in progress: the plug-in is loaded on the viewer's own thread.
const Constructor_exceptions_end_the_load::Lines* loading = nullptr;
// The handler in force before the first load began, for an end that is no exception's.
std::terminate_handler before_loading = nullptr;

[[noreturn]] void end_the_load() noexcept
{
    const std::exception_ptr thrown = std::current_exception();
    if (loading == nullptr || thrown == nullptr) {
        if (before_loading != nullptr) before_loading();
        std::abort();
    }
    bool storage = false;
    const char* what = nullptr;
    try {
        std::rethrow_exception(thrown);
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
      outer_(loading),
      previous_(std::set_terminate(end_the_load))
{
    if (outer_ == nullptr) before_loading = previous_;
    loading = &lines_;
}

Constructor_exceptions_end_the_load::~Constructor_exceptions_end_the_load()
{
    loading = outer_;
    std::set_terminate(previous_);
}

}  // namespace host
