// Threads, critical sections, thread names, Sleep and the interlocked counters.
#include "win/sync.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "files_internal.h"
#include "sync_internal.h"
#include "win/nls.h"

namespace win::detail {

namespace {

class Thread_object final : public Waitable {
public:
    Thread_object(LPTHREAD_START_ROUTINE routine, void* argument, DWORD suspended)
        : start(routine), parameter(argument), suspend_count(suspended)
    {
    }
    bool signalled_for(DWORD /*thread*/) const override { return finished; }
    bool take(DWORD /*thread*/) override { return false; }

    const LPTHREAD_START_ROUTINE start;
    void* const parameter;
    // Under sync_lock():
    DWORD suspend_count;
    DWORD id = 0;
    bool started = false;  // the thread has published its id
    bool finished = false;
    DWORD exit_code = STILL_ACTIVE;
    int priority = THREAD_PRIORITY_NORMAL;
};

void* thread_entry(void* raw)
{
    std::shared_ptr<Thread_object> self;
    {
        std::unique_ptr<std::shared_ptr<Thread_object>> handed(static_cast<std::shared_ptr<Thread_object>*>(raw));
        self = std::move(*handed);
    }
    {
        std::unique_lock guard(sync_lock());
        self->id = GetCurrentThreadId();
        self->started = true;
        sync_changed().notify_all();
        sync_changed().wait(guard, [&] { return self->suspend_count == 0; });
    }
    const DWORD code = self->start(self->parameter);
    // Abandon before the handle is signalled, so that whoever the thread's end wakes finds the
    // mutexes it left behind already abandoned.
    abandon_owned_mutexes();
    std::lock_guard guard(sync_lock());
    self->exit_code = code;
    self->finished = true;
    sync_changed().notify_all();
    return nullptr;
}

bool valid_priority(int priority)
{
    return (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST) ||
           priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL;
}

// The name as the system shows it: UTF-8 of at most 15 bytes, never cut inside a character.
std::string system_thread_name(const char* ansi)
{
    constexpr std::size_t limit = 15;
    // Every 1252 byte gives at least one UTF-8 byte, so no more than the limit can be kept.
    const std::string_view bytes = std::string_view(ansi).substr(0, limit);
    std::u16string wide(bytes.size(), u'\0');
    if (!bytes.empty() && MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                                              static_cast<int>(wide.size())) == 0) {
        return {};
    }
    std::string utf8;
    if (!utf16_to_utf8(wide, utf8)) {
        return {};
    }
    if (utf8.size() > limit) {
        std::size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        utf8.resize(cut);
    }
    return utf8;
}

}  // namespace

}  // namespace win::detail

namespace win {

using detail::Thread_object;

// ---- Critical sections.

void InitializeCriticalSection(CRITICAL_SECTION* section)
{
    std::lock_guard guard(section->lock);
    section->owner = 0;
    section->depth = 0;
}

void DeleteCriticalSection(CRITICAL_SECTION* /*section*/)
{
    // The storage is the caller's and the lock needs no release beyond its destructor.
}

void EnterCriticalSection(CRITICAL_SECTION* section)
{
    const DWORD self = GetCurrentThreadId();
    std::unique_lock guard(section->lock);
    section->released.wait(guard, [&] { return section->owner == 0 || section->owner == self; });
    section->owner = self;
    ++section->depth;
}

void LeaveCriticalSection(CRITICAL_SECTION* section)
{
    const DWORD self = GetCurrentThreadId();
    {
        std::lock_guard guard(section->lock);
        if (section->owner != self || section->depth == 0) {
            return;
        }
        if (--section->depth != 0) {
            return;
        }
        section->owner = 0;
    }
    section->released.notify_one();
}

// ---- Threads.

HANDLE CreateThread(SECURITY_ATTRIBUTES* /*security*/, std::size_t stack_size, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD flags, DWORD* thread_id)
{
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<Thread_object>(start, parameter, (flags & CREATE_SUSPENDED) != 0 ? 1U : 0U);
    auto handed = std::make_unique<std::shared_ptr<Thread_object>>(object);
    // The handle before the thread: one that cannot be had for want of storage starts no thread that
    // nobody could wait for or resume.
    HANDLE handle = detail::register_waitable(object);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        CloseHandle(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stack_size != 0) {
        // Below the system's minimum the default stays.
        pthread_attr_setstacksize(&attributes, stack_size);
    }
    pthread_t thread{};
    const int failed = pthread_create(&thread, &attributes, detail::thread_entry, handed.get());
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
        CloseHandle(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    handed.release();  // the thread owns it now
    {
        // The id is the kernel's, which only the new thread can learn; it publishes it at once.
        std::unique_lock guard(detail::sync_lock());
        detail::sync_changed().wait(guard, [&] { return object->started; });
        if (thread_id != nullptr) {
            *thread_id = object->id;
        }
    }
    SetLastError(ERROR_SUCCESS);
    return handle;
}

DWORD ResumeThread(HANDLE thread)
{
    auto object = detail::find_object<Thread_object>(thread);
    if (object == nullptr) {
        return 0xFFFFFFFF;
    }
    std::lock_guard guard(detail::sync_lock());
    const DWORD previous = object->suspend_count;
    if (previous > 0 && --object->suspend_count == 0) {
        detail::sync_changed().notify_all();
    }
    return previous;
}

BOOL SetThreadPriority(HANDLE thread, int priority)
{
    auto object = detail::find_object<Thread_object>(thread);
    if (object == nullptr) {
        return FALSE;
    }
    if (!detail::valid_priority(priority)) {
        SetLastError(ERROR_INVALID_PRIORITY);
        return FALSE;
    }
    std::lock_guard guard(detail::sync_lock());
    object->priority = priority;
    return TRUE;
}

int GetThreadPriority(HANDLE thread)
{
    auto object = detail::find_object<Thread_object>(thread);
    if (object == nullptr) {
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    std::lock_guard guard(detail::sync_lock());
    return object->priority;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exit_code)
{
    auto object = detail::find_object<Thread_object>(thread);
    if (object == nullptr) {
        return FALSE;
    }
    if (exit_code == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard guard(detail::sync_lock());
    *exit_code = object->exit_code;
    return TRUE;
}

BOOL TerminateThread(HANDLE thread, DWORD /*exit_code*/)
{
    if (detail::find_object<Thread_object>(thread) == nullptr) {
        return FALSE;
    }
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

DWORD GetCurrentThreadId()
{
    return static_cast<DWORD>(gettid());
}

void RaiseException(DWORD code, DWORD /*flags*/, DWORD argument_count, const ULONG_PTR* arguments)
{
    if (code != MS_VC_THREAD_NAME_EXCEPTION) {
        std::fprintf(stderr, "Unhandled exception 0x%08X raised; no handler can run on this platform.\n", code);
        std::abort();
    }
    if (argument_count < 3 || arguments == nullptr || arguments[0] != THREAD_NAME_INFO_TYPE || arguments[1] == 0) {
        return;
    }
    const auto thread = static_cast<DWORD>(arguments[2]);
    if (thread != 0xFFFFFFFF && thread != GetCurrentThreadId()) {
        return;
    }
    const std::string name = detail::system_thread_name(reinterpret_cast<const char*>(arguments[1]));
    pthread_setname_np(pthread_self(), name.c_str());
}

void Sleep(DWORD milliseconds)
{
    if (milliseconds == INFINITE) {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::hours(24));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

LONG InterlockedIncrement(std::atomic<LONG>* addend)
{
    // Wraps like the 32-bit Windows counter instead of overflowing a signed value.
    return static_cast<LONG>(static_cast<DWORD>(addend->fetch_add(1)) + 1U);
}

LONG InterlockedDecrement(std::atomic<LONG>* addend)
{
    return static_cast<LONG>(static_cast<DWORD>(addend->fetch_sub(1)) - 1U);
}

}  // namespace win
