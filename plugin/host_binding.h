// The plug-in's binding to the viewer: the imported host function tables, typed calls into them and
// the exception frame that guards a block of host calls.
//
// A call goes through host_call<Table, Entry>(...), whose type is the entry's declaration in
// host/host_abi.h. A table that was not imported, or an entry the viewer does not serve, raises the
// viewer's error type (host_abi::Host_error) as any failing host call would.
#ifndef LUMORA_PLUGIN_HOST_BINDING_H
#define LUMORA_PLUGIN_HOST_BINDING_H

#include <array>
#include <utility>

#include "host/host_abi.h"

struct Host_binding {
    host_abi::Extension extension = nullptr;
    std::array<host_abi::Table, host_abi::table_count> tables{};
    std::array<host_abi::Version, host_abi::table_count> versions{};
};

// The one binding of the process, filled by set-up.
Host_binding& host_binding();

// The procedure of an entry; raises Host_error{error_no_such_entry} when there is none.
host_abi::Proc host_entry(host_abi::Table_id table, int entry);

template <host_abi::Table_id T, int N, typename... Args>
decltype(auto) host_call(Args&&... args)
{
    using Fn = typename host_abi::Entry<T, N>::Fn;
    return reinterpret_cast<Fn>(host_entry(T, N))(std::forward<Args>(args)...);
}

// One of our functions as the untyped procedure that callbacks and tool records hold; whoever calls
// it casts it back to the function's own type.
template <typename Fn>
host_abi::Proc as_proc(Fn fn)
{
    return reinterpret_cast<host_abi::Proc>(fn);
}

// Pushes a host exception frame (Core 2) for its lifetime and pops it (Core 3) on every way out,
// unwinding included. Catch host_abi::Host_error outside the frame's scope where the failure is
// to be swallowed.
class Host_frame {
public:
    Host_frame();
    ~Host_frame();
    Host_frame(const Host_frame&) = delete;
    Host_frame& operator=(const Host_frame&) = delete;

private:
    host_abi::Exception_frame frame_{};
};

// Runs `block` inside a frame; true when no host error interrupted it.
template <typename F>
bool host_guarded(F&& block)
{
    try {
        Host_frame frame;
        block();
        return true;
    } catch (const host_abi::Host_error&) {
        return false;
    }
}

// Runs `block`, which gives an object back to the viewer, inside a frame, on a way out that must not
// throw (a destructor, a deleter). Nothing escapes: neither a host error, nor storage running out
// (the frame itself takes some). An object not given back stays with the viewer, which frees what a
// document holds when it closes.
template <typename F>
void host_given_back(F&& block) noexcept
{
    try {
        (void)host_guarded(block);
    } catch (...) {
        // Storage ran out on the way out: nothing can be done about it here.
    }
}

#endif  // LUMORA_PLUGIN_HOST_BINDING_H
