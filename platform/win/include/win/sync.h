// Threads and synchronisation: critical sections, events, mutexes, waits, named objects within the
// process, threads (created suspended, resumed, named, prioritised), Sleep and interlocked counters.
//
// Event, mutex and thread handles live in the same handle table as the file services' handles:
// CloseHandle (win/files.h) closes them, and an object lives on while any handle to it, or a wait on
// it, or (for a thread) the running thread itself still holds it.
//
// Semantics kept from Windows, because callers depend on them:
//   - A critical section is recursive: the owning thread may enter it again and leaves it as often.
//   - An auto-reset event releases exactly one waiter per SetEvent and resets itself; a manual-reset
//     event releases every waiter and stays set until ResetEvent.
//   - A mutex is recursive and owned by a thread; only the owner may release it (ERROR_NOT_OWNER).
//     A mutex whose owner thread ends while holding it is abandoned: the next wait acquires it and
//     reports WAIT_ABANDONED.
//   - A thread handle is signalled once the thread's function has returned.
//
// Where this platform differs:
//   - Names of events and mutexes are shared within this process only. "Local\" + name is the same
//     object as the bare name; "Global\" + name is a name of its own, as in a Windows session.
//   - Security attributes are accepted and not applied: there is nobody else in the process to keep out.
//   - TerminateThread cannot stop a thread here (POSIX has no safe way to end another thread that may
//     hold locks or be inside the C++ run-time). It refuses with ERROR_NOT_SUPPORTED and the thread
//     runs on until its function returns; its handle is signalled only then.
//   - Thread priorities are recorded and reported back, not applied to the scheduler: raising them
//     needs privileges a plug-in does not have.
#ifndef LUMORA_PLATFORM_WIN_INCLUDE_WIN_SYNC_H
#define LUMORA_PLATFORM_WIN_INCLUDE_WIN_SYNC_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "win/files.h"
#include "win/kernel.h"
#include "win/types.h"

namespace win {

using ULONG_PTR = std::uintptr_t;

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
inline constexpr DWORD WAIT_ABANDONED = 0x00000080;
inline constexpr DWORD WAIT_ABANDONED_0 = WAIT_ABANDONED;
inline constexpr DWORD WAIT_TIMEOUT = 0x00000102;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

inline constexpr DWORD ERROR_NOT_OWNER = 288;

// Access rights of events and mutexes (with SYNCHRONIZE of win/security.h).
inline constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
inline constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
inline constexpr DWORD ERROR_INVALID_PRIORITY = 1800;

// ---- Critical sections. The caller owns the storage; Initialize before the first Enter and Delete
// after the last Leave. Leaving a section the calling thread does not hold does nothing (on Windows it
// would corrupt the section).
struct CRITICAL_SECTION {
    std::mutex lock;
    std::condition_variable released;
    DWORD owner = 0;  // thread id, 0 when free
    std::uint32_t depth = 0;
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

// ---- Events and mutexes. A name (at most MAX_PATH units) opens the object of that name when one
// exists: the handle is new, the other arguments are ignored and the last error is
// ERROR_ALREADY_EXISTS (else 0). A name held by an object of the other kind gives null with
// ERROR_INVALID_HANDLE; a name longer than MAX_PATH ERROR_FILENAME_EXCED_RANGE; a "\" in the name
// other than after "Global" or "Local" ERROR_PATH_NOT_FOUND.
HANDLE CreateEventW(SECURITY_ATTRIBUTES* security, BOOL manual_reset, BOOL initial_state, const char16_t* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

HANDLE CreateMutexW(SECURITY_ATTRIBUTES* security, BOOL initial_owner, const char16_t* name);
// FALSE with ERROR_NOT_OWNER when the calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE mutex);

// ---- Waits. `milliseconds` INFINITE waits without limit, 0 only tests. A wait that succeeds
// takes what it waited for: an auto-reset event is reset, a mutex is owned (once more). A wait asks
// for no storage.
// WAIT_FAILED with ERROR_INVALID_HANDLE for a handle that is not an event, mutex or thread.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
// 1 to MAXIMUM_WAIT_OBJECTS handles (else WAIT_FAILED with ERROR_INVALID_PARAMETER). With `wait_all`
// all are taken at once, never some of them; the result is WAIT_OBJECT_0 (or WAIT_ABANDONED_0 when a
// mutex among them was abandoned). Else the first signalled in array order is taken and the result is
// WAIT_OBJECT_0 + its index (or WAIT_ABANDONED_0 + index).
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL wait_all, DWORD milliseconds);

// Another handle to the same event, mutex or thread. Only within this process (GetCurrentProcess()
// for both processes, else ERROR_INVALID_PARAMETER) and only with DUPLICATE_SAME_ACCESS.
inline constexpr DWORD DUPLICATE_SAME_ACCESS = 0x2;
BOOL DuplicateHandle(HANDLE source_process, HANDLE source, HANDLE target_process, HANDLE* target, DWORD access,
                     BOOL inherit, DWORD options);

// ---- Threads.
using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

inline constexpr DWORD CREATE_SUSPENDED = 0x4;
inline constexpr DWORD STILL_ACTIVE = 259;

inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
inline constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// Starts `start(parameter)` on a new thread, held at its start until ResumeThread when
// CREATE_SUSPENDED is given. A stack size of 0 takes the default. *thread_id (when given) receives the
// thread's id. Null with ERROR_NOT_ENOUGH_MEMORY when the system cannot make a thread, or
// ERROR_INVALID_PARAMETER for a null start routine. The security attributes are not used.
HANDLE CreateThread(SECURITY_ATTRIBUTES* security, std::size_t stack_size, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD flags, DWORD* thread_id);
// The suspend count before the call (the thread runs when it drops to 0); 0xFFFFFFFF with
// ERROR_INVALID_HANDLE for a handle that is not a thread.
DWORD ResumeThread(HANDLE thread);
// THREAD_PRIORITY_* values only (else ERROR_INVALID_PRIORITY); recorded, see above.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
// STILL_ACTIVE while the thread runs, then the value its function returned.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exit_code);
// Always FALSE with ERROR_NOT_SUPPORTED; see above.
BOOL TerminateThread(HANDLE thread, DWORD exit_code);
// The calling thread's id (the kernel's thread id, as debuggers show it).
DWORD GetCurrentThreadId();

// Raising exceptions: there is no structured exception handling here, so only the debugger
// convention for naming a thread is understood: code MS_VC_THREAD_NAME_EXCEPTION with four
// arguments {0x1000, pointer to the 8-bit (ANSI) name, thread id or 0xFFFFFFFF for the caller, 0}
// names the calling thread (as the system shows it: UTF-8, cut to 15 bytes) and returns, as if a
// handler had continued execution. A name for another thread is ignored. Any other exception cannot be
// handled, so it ends the process, as an unhandled exception does on Windows.
inline constexpr DWORD MS_VC_THREAD_NAME_EXCEPTION = 0x406D1388;
inline constexpr DWORD THREAD_NAME_INFO_TYPE = 0x1000;
void RaiseException(DWORD code, DWORD flags, DWORD argument_count, const ULONG_PTR* arguments);

// Waits at least the given time; INFINITE never returns.
void Sleep(DWORD milliseconds);

// Atomic counters; each returns the new value.
LONG InterlockedIncrement(std::atomic<LONG>* addend);
LONG InterlockedDecrement(std::atomic<LONG>* addend);

}  // namespace win

#endif  // LUMORA_PLATFORM_WIN_INCLUDE_WIN_SYNC_H
