// Critical-section wrappers, thread names and the worker-thread class.
#include "rtl/system/threads.h"

#include <mutex>
#include <string>

#include "rtl/system/threads_internal.h"
#include "win/security.h"

namespace {

// Plain global, set before threads start.
Thread_hook* thread_hook = nullptr;

constexpr std::uint32_t destroy_join_milliseconds = 30000;

}  // namespace

void sync_lock_init(win::CRITICAL_SECTION* section)
{
    win::InitializeCriticalSection(section);
}

void sync_lock_delete(win::CRITICAL_SECTION* section)
{
    win::DeleteCriticalSection(section);
}

void sync_lock_enter(win::CRITICAL_SECTION* section)
{
    win::EnterCriticalSection(section);
}

void sync_lock_leave(win::CRITICAL_SECTION* section)
{
    win::LeaveCriticalSection(section);
}

void sync_set_thread_hook(Thread_hook* hook)
{
    thread_hook = hook;
}

void sync_set_thread_name(const char* name)
{
    // The debugger convention: a debugger that sees this exception names the thread; without one the
    // system's handler continues, and the stand-in gives the name to the system as well.
    const win::ULONG_PTR arguments[4] = {win::THREAD_NAME_INFO_TYPE, reinterpret_cast<win::ULONG_PTR>(name),
                                         win::GetCurrentThreadId(), 0};
    win::RaiseException(win::MS_VC_THREAD_NAME_EXCEPTION, 0, 4, arguments);
}

int sync_thread_priority(int level)
{
    constexpr int priorities[] = {win::THREAD_PRIORITY_LOWEST, win::THREAD_PRIORITY_BELOW_NORMAL,
                                  win::THREAD_PRIORITY_NORMAL, win::THREAD_PRIORITY_ABOVE_NORMAL,
                                  win::THREAD_PRIORITY_HIGHEST};
    if (level > 2) {
        level = 2;
    } else if (level < -2) {
        level = -2;
    }
    return priorities[level + 2];
}

// What the creator and the worker share. The worker closes the thread handle when its callback
// returns, while the creator may be about to join it: both touch the handle only under the lock, and
// a join waits on a handle of its own. `context` is cleared when the creator gives the thread up, so
// that the worker never touches a context that may be gone.
struct Thread_context::Shared {
    std::mutex lock;
    win::HANDLE handle = nullptr;
    Thread_context* context = nullptr;
    bool delete_when_done = false;
};

Thread_context::Thread_context(bool delete_when_done) : shared_(std::make_shared<Shared>())
{
    shared_->context = this;
    shared_->delete_when_done = delete_when_done;
}

Thread_context::~Thread_context()
{
    bool running = false;
    {
        std::lock_guard guard(shared_->lock);
        running = shared_->handle != nullptr;
        if (running) {
            shared_->delete_when_done = false;
        }
    }
    if (running && join(destroy_join_milliseconds) == 0) {
        kill();
    }
    // A thread that outlives its context must not reach it any more.
    std::lock_guard guard(shared_->lock);
    shared_->context = nullptr;
}

int Thread_context::start(Thread_callback routine, void* data, const String_desc* thread_name, int priority_level)
{
    {
        std::lock_guard guard(shared_->lock);
        if (shared_->handle != nullptr) {
            return 0;  // starting again would lose the running thread's handle
        }
    }
    callback_ = routine;
    user_data_ = data;
    if (thread_name != nullptr) {
        dsc_assign_n(&name_, thread_name);
    }
    if (thread_hook != nullptr) {
        return thread_hook->start(this);
    }
    auto parameter = std::make_unique<std::shared_ptr<Shared>>(shared_);
    win::HANDLE handle = win::CreateThread(nullptr, 0, thread_main, parameter.get(), win::CREATE_SUSPENDED, nullptr);
    if (handle == nullptr) {
        return 0;
    }
    parameter.release();  // the thread owns it now
    {
        // The thread is held at its start, so it cannot reach the handle before it is stored.
        std::lock_guard guard(shared_->lock);
        shared_->handle = handle;
    }
    win::SetThreadPriority(handle, sync_thread_priority(priority_level));
    win::ResumeThread(handle);
    return 1;
}

int Thread_context::join(std::uint32_t milliseconds)
{
    if (thread_hook != nullptr) {
        return thread_hook->join(this, milliseconds);
    }
    win::HANDLE own = nullptr;
    {
        std::lock_guard guard(shared_->lock);
        if (shared_->handle == nullptr) {
            return 1;
        }
        if (!win::DuplicateHandle(win::GetCurrentProcess(), shared_->handle, win::GetCurrentProcess(), &own, 0,
                                  win::FALSE, win::DUPLICATE_SAME_ACCESS)) {
            return 0;
        }
    }
    const win::DWORD result = win::WaitForSingleObject(own, milliseconds == 0 ? win::INFINITE : milliseconds);
    win::CloseHandle(own);
    return result == win::WAIT_OBJECT_0 ? 1 : 0;
}

int Thread_context::kill()
{
    if (thread_hook != nullptr) {
        return thread_hook->kill(this);
    }
    win::HANDLE handle = nullptr;
    std::shared_ptr<Shared> fresh = std::make_shared<Shared>();
    {
        std::lock_guard guard(shared_->lock);
        if (shared_->handle == nullptr) {
            return 0;
        }
        handle = shared_->handle;
        shared_->handle = nullptr;
        shared_->context = nullptr;
        fresh->context = this;
        fresh->delete_when_done = shared_->delete_when_done;
        shared_->delete_when_done = false;
    }
    // Refused on this platform (see win/sync.h): the thread is given up instead of ended.
    win::TerminateThread(handle, 0);
    const int result = win::CloseHandle(handle);
    shared_ = std::move(fresh);
    return result;
}

win::DWORD Thread_context::thread_main(void* parameter)
{
    std::shared_ptr<Shared> shared;
    {
        std::unique_ptr<std::shared_ptr<Shared>> handed(static_cast<std::shared_ptr<Shared>*>(parameter));
        shared = std::move(*handed);
    }
    Thread_callback routine = nullptr;
    void* data = nullptr;
    std::string name;
    {
        std::lock_guard guard(shared->lock);
        if (shared->context != nullptr) {
            routine = shared->context->callback_;
            data = shared->context->user_data_;
            const String_desc& text = shared->context->name_;
            name.assign(text.text_n() != nullptr ? text.text_n() : "", dsc_length_n(&text));
        }
    }
    if (!name.empty()) {
        sync_set_thread_name(name.c_str());
    }
    const Cond_value status = routine != nullptr ? routine(data) : 0;
    Thread_context* finished = nullptr;
    {
        std::lock_guard guard(shared->lock);
        if (shared->handle != nullptr) {
            win::CloseHandle(shared->handle);
            shared->handle = nullptr;
        }
        if (shared->delete_when_done) {
            finished = shared->context;
        }
    }
    delete finished;
    return status & 1U;
}
