// Threads and synchronisation: wrappers over critical sections, a worker-thread class, and events
// and mutexes that may be named so that others can share them.
//
// Nothing here is used by the plug-in itself (its tile worker runs its own thread); the data folders
// guard their roots with the critical-section wrappers.
#ifndef LUMORA_RTL_SYSTEM_THREADS_H
#define LUMORA_RTL_SYSTEM_THREADS_H

#include <cstdint>
#include <memory>

#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"
#include "win/sync.h"

// ---- Critical sections: Initialize, Delete, Enter and Leave of the caller's section. Sections are
// recursive.
void sync_lock_init(win::CRITICAL_SECTION* section);
void sync_lock_delete(win::CRITICAL_SECTION* section);
void sync_lock_enter(win::CRITICAL_SECTION* section);
void sync_lock_leave(win::CRITICAL_SECTION* section);

// ---- Worker threads.

// Runs on the new thread with the user data; the low bit of the status becomes the thread's exit code.
using Thread_callback = Cond_value (*)(void* user_data);

class Thread_context;

// Takes over starting, joining and killing threads when installed (one process-wide pointer, set
// before threads are started). Nothing in this system installs one.
class Thread_hook {
public:
    virtual ~Thread_hook() = default;
    virtual int start(Thread_context* context) = 0;
    virtual int join(Thread_context* context, std::uint32_t milliseconds) = 0;
    virtual int kill(Thread_context* context) = 0;
};

// Installs the hook (null removes it). The hook is borrowed and must outlive its use.
void sync_set_thread_hook(Thread_hook* hook);

// Names the calling thread for debuggers (8-bit text; the system shows at most 15 bytes of it).
// Returns normally with or without a debugger.
void sync_set_thread_name(const char* name);

// A callback run on a thread of its own. A context is idle (no thread), running, or finished (the
// thread closed its handle itself when the callback returned).
//
// With `delete_when_done`, the thread destroys the context (it must have been made with new) after
// the callback returns, and the creator must not touch it after a successful start. Without it the
// creator owns the context; destroying it while the thread still runs waits up to 30 s for the
// thread and then gives it up (see kill).
class Thread_context {
public:
    explicit Thread_context(bool delete_when_done);
    virtual ~Thread_context();
    Thread_context(const Thread_context&) = delete;
    Thread_context& operator=(const Thread_context&) = delete;

    // Stores the callback, the user data and the name (an 8-bit descriptor; null keeps the name
    // there is) and starts the thread at the priority of `priority_level` (-2 lowest .. 2 highest,
    // levels beyond clamped). 1 when the thread runs; 0 when it could not be made (the context
    // stays idle) or a thread of this context is still held. With a hook: the hook's result.
    int start(Thread_callback routine, void* data, const String_desc* thread_name, int priority_level);
    // 1 when there is no thread or it ended within the time (0: no limit), else 0. With a hook: the
    // hook's result.
    int join(std::uint32_t milliseconds);
    // 0 when there is no thread. Otherwise the thread is given up: this platform cannot end another
    // thread safely, so it runs on until its callback returns, but no longer touches this context
    // (nor deletes it), and the context is idle again. The result is that of closing the handle
    // (1). With a hook: the hook's result.
    int kill();

    // For hooks.
    Thread_callback callback() const { return callback_; }
    void* user_data() const { return user_data_; }
    const String_desc& name() const { return name_; }

private:
    struct Shared;
    static win::DWORD thread_main(void* parameter);

    std::shared_ptr<Shared> shared_;  // the thread handle, guarded against the worker closing it
    Thread_callback callback_ = nullptr;
    void* user_data_ = nullptr;
    String_desc name_{dsc_type_n};
};

// ---- Events and mutexes. A name makes the object "Global\" + name, shared with whoever opens that
// name, and made with security attributes that let every user wait on it and signal it, and no more;
// without a name the object is private. When the object cannot be made the handle stays null, and the
// calls below report failure. Each object closes its handle when destroyed.

// A manual-reset event, created not signalled, that wait and poll reset: one waiter consumes one
// signal.
class Sync_event {
public:
    explicit Sync_event(const char16_t* name);
    ~Sync_event();
    Sync_event(const Sync_event&) = delete;
    Sync_event& operator=(const Sync_event&) = delete;

    int set();
    // 1 when signalled within the time (0: no limit), the event then reset; 0 on time-out.
    int wait(std::uint32_t milliseconds);
    // As wait without waiting.
    int poll();
    void close();
    win::HANDLE handle() const { return handle_; }

private:
    win::HANDLE handle_ = nullptr;
};

// A mutex, created not owned.
class Sync_mutex {
public:
    explicit Sync_mutex(const char16_t* name);
    ~Sync_mutex();
    Sync_mutex(const Sync_mutex&) = delete;
    Sync_mutex& operator=(const Sync_mutex&) = delete;

    // 1 when acquired within the time (also when its last owner ended without releasing it); 0
    // milliseconds tests once.
    int lock(std::uint32_t milliseconds);
    int unlock();
    void close();
    win::HANDLE handle() const { return handle_; }

private:
    win::HANDLE handle_ = nullptr;
};

#endif  // LUMORA_RTL_SYSTEM_THREADS_H
