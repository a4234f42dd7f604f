// Private to the synchronisation stand-ins: the objects behind event, mutex and thread handles, the
// one lock and condition that guard and announce every change of their state, and the registry
// that turns a handle into a counted reference.
//
// One lock for all objects keeps WaitForMultipleObjects simple and exact: a wait-all takes every
// object in one step under it. Every change of state wakes all waiters, who each test their own
// objects again; an auto-reset event is consumed by the first of them to take the lock.
#ifndef LUMORA_PLATFORM_WIN_SRC_SYNC_INTERNAL_H
#define LUMORA_PLATFORM_WIN_SRC_SYNC_INTERNAL_H

#include <condition_variable>
#include <memory>
#include <mutex>

#include "win/sync.h"

namespace win::detail {

std::mutex& sync_lock();
std::condition_variable& sync_changed();

class Waitable {
public:
    virtual ~Waitable() = default;
    // Both run under sync_lock(). `thread` is the waiting thread's id.
    virtual bool signalled_for(DWORD thread) const = 0;
    // Takes the signalled object for the thread; true when the taking found a mutex abandoned.
    virtual bool take(DWORD thread) = 0;
};

// A new handle to the object (ownership shared with every other handle to it).
HANDLE register_waitable(std::shared_ptr<Waitable> object);
// The object behind a live handle, or null with ERROR_INVALID_HANDLE. The reference keeps it
// alive even when the handle is closed meanwhile.
std::shared_ptr<Waitable> find_waitable(HANDLE handle);

template <class T>
std::shared_ptr<T> find_object(HANDLE handle)
{
    auto object = std::dynamic_pointer_cast<T>(find_waitable(handle));
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return object;
}

// Marks every mutex the calling thread still owns as abandoned and wakes the waiters. Runs when a
// thread's function returns, and at the exit of any other thread that took a mutex.
void abandon_owned_mutexes();

}  // namespace win::detail

#endif  // LUMORA_PLATFORM_WIN_SRC_SYNC_INTERNAL_H
