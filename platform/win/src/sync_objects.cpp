// Events, mutexes, waits and object names.
#include "win/sync.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "handle_table.h"
#include "sync_internal.h"
#include "win/security.h"

namespace win::detail {

namespace {

// What the handle table holds for a synchronisation handle. Closing the handle destroys it, which
// drops the registry's reference; waits in progress keep their own.
class Sync_handle final : public Kernel_object {
public:
    ~Sync_handle() override;
};

struct Registry {
    std::mutex lock;
    std::map<HANDLE, std::shared_ptr<Waitable>> handles;
    std::map<std::u16string, std::weak_ptr<Waitable>> names;
};

// Never destroyed: thread exits that abandon mutexes may run after static destructors. Made in
// static storage, so that its first use asks for none.
Registry& registry()
{
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static auto* instance = new (storage) Registry;
    return *instance;
}

Sync_handle::~Sync_handle()
{
    auto& table = registry();
    std::shared_ptr<Waitable> last;  // released after the lock: an object may own others
    std::lock_guard guard(table.lock);
    auto found = table.handles.find(this);
    if (found != table.handles.end()) {
        last = std::move(found->second);
        table.handles.erase(found);
    }
}

// Hands out a handle to the object `find` answers under the registry's lock (null: none, with the
// error set). The handle is made before the lock is taken and put in the handle table after it is
// let go of: a handle that cannot be registered for want of storage is destroyed, and its destructor
// takes the registry's lock, never while it is held.
template <class Find>
HANDLE register_handle(Registry& table, Find find)
{
    auto holder = std::make_unique<Sync_handle>();
    {
        std::lock_guard guard(table.lock);
        std::shared_ptr<Waitable> object = find();
        if (object == nullptr) {
            return nullptr;
        }
        table.handles.emplace(holder.get(), std::move(object));
    }
    return handle_register(std::move(holder));
}

class Event_object final : public Waitable {
public:
    Event_object(bool manual, bool initial) : manual_reset(manual), signalled(initial) {}
    bool signalled_for(DWORD /*thread*/) const override { return signalled; }
    bool take(DWORD /*thread*/) override
    {
        if (!manual_reset) {
            signalled = false;
        }
        return false;
    }

    const bool manual_reset;
    bool signalled;
};

class Mutex_object final : public Waitable, public std::enable_shared_from_this<Mutex_object> {
public:
    bool signalled_for(DWORD thread) const override { return owner == 0 || owner == thread; }
    bool take(DWORD thread) override;
    // Under sync_lock(); false when the thread is not the owner.
    bool release(DWORD thread);

    DWORD owner = 0;
    std::uint32_t depth = 0;
    bool abandoned = false;
};

// The mutexes a thread owns, so that they can be abandoned when it ends. Only touched by its own
// thread, under sync_lock(). The list is made when the thread first takes a mutex: making it registers
// its destructor with the C library, which asks for storage and ends the process when it gets none,
// so a thread that never takes a mutex never asks (a worker ending while storage has run out).
void abandon(std::vector<std::weak_ptr<Mutex_object>>& list);

struct Owned_mutexes {
    std::vector<std::weak_ptr<Mutex_object>> list;
    ~Owned_mutexes() { abandon(list); }
};

thread_local bool owned_list_made = false;

Owned_mutexes& owned_mutexes()
{
    thread_local Owned_mutexes owned;
    owned_list_made = true;
    return owned;
}

bool Mutex_object::take(DWORD thread)
{
    owner = thread;
    if (++depth == 1) {
        owned_mutexes().list.push_back(weak_from_this());
    }
    const bool was_abandoned = abandoned;
    abandoned = false;
    return was_abandoned;
}

bool Mutex_object::release(DWORD thread)
{
    if (owner != thread || depth == 0) {
        return false;
    }
    if (--depth == 0) {
        owner = 0;
        auto& list = owned_mutexes().list;
        std::erase_if(list, [this](const std::weak_ptr<Mutex_object>& entry) {
            auto held = entry.lock();
            return held == nullptr || held.get() == this;
        });
    }
    return true;
}

enum class Name_check { none, ok, failed };

// The name under which an object is kept: "Local\" is the bare name's namespace.
Name_check object_name(const char16_t* name, std::u16string& key)
{
    if (name == nullptr || name[0] == 0) {
        return Name_check::none;
    }
    std::u16string_view text(name);
    if (text.size() > MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return Name_check::failed;
    }
    constexpr std::u16string_view local = u"Local\\";
    constexpr std::u16string_view global = u"Global\\";
    std::u16string_view prefix;
    if (text.starts_with(local)) {
        text.remove_prefix(local.size());
    } else if (text.starts_with(global)) {
        prefix = global;
        text.remove_prefix(global.size());
    }
    if (text.find(u'\\') != std::u16string_view::npos) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return Name_check::failed;
    }
    key = std::u16string(prefix) + std::u16string(text);
    return Name_check::ok;
}

// Creates the object, or opens the live object of that name. `make` builds a new object; it runs
// under the registry's lock, before anyone else can see the object.
template <class T, class Make>
HANDLE create_or_open(const char16_t* name, Make make)
{
    std::u16string key;
    const Name_check check = object_name(name, key);
    if (check == Name_check::failed) {
        return nullptr;
    }
    auto& table = registry();
    bool existed = false;
    HANDLE handle = register_handle(table, [&]() -> std::shared_ptr<Waitable> {
        if (check == Name_check::ok) {
            auto found = table.names.find(key);
            if (found != table.names.end()) {
                if (auto existing = found->second.lock()) {
                    if (std::dynamic_pointer_cast<T>(existing) == nullptr) {
                        SetLastError(ERROR_INVALID_HANDLE);
                        return nullptr;
                    }
                    existed = true;
                    return existing;
                }
                table.names.erase(found);
            }
        }
        std::shared_ptr<T> object = make();
        if (check == Name_check::ok) {
            table.names[key] = object;
        }
        return object;
    });
    if (handle != nullptr) {
        SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    }
    return handle;
}

}  // namespace

// Never destroyed, like the registry, and made in static storage: their first use may come while a
// thread ends or an object is destroyed, where storage refused could not be reported.
std::mutex& sync_lock()
{
    alignas(std::mutex) static unsigned char storage[sizeof(std::mutex)];
    static auto* lock = new (storage) std::mutex;
    return *lock;
}

std::condition_variable& sync_changed()
{
    alignas(std::condition_variable) static unsigned char storage[sizeof(std::condition_variable)];
    static auto* condition = new (storage) std::condition_variable;
    return *condition;
}

HANDLE register_waitable(std::shared_ptr<Waitable> object)
{
    return register_handle(registry(), [&] { return std::move(object); });
}

std::shared_ptr<Waitable> find_waitable(HANDLE handle)
{
    auto& table = registry();
    std::lock_guard guard(table.lock);
    auto found = table.handles.find(handle);
    if (found == table.handles.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return found->second;
}

namespace {

void abandon(std::vector<std::weak_ptr<Mutex_object>>& list)
{
    std::lock_guard guard(sync_lock());
    const DWORD self = GetCurrentThreadId();
    for (const auto& entry : list) {
        if (auto mutex = entry.lock(); mutex != nullptr && mutex->owner == self) {
            mutex->owner = 0;
            mutex->depth = 0;
            mutex->abandoned = true;
        }
    }
    list.clear();
    sync_changed().notify_all();
}

}  // namespace

void abandon_owned_mutexes()
{
    if (owned_list_made) {
        abandon(owned_mutexes().list);
    }
}

}  // namespace win::detail

namespace win {

using detail::Event_object;
using detail::Mutex_object;
using detail::Waitable;

HANDLE CreateEventW(SECURITY_ATTRIBUTES* /*security*/, BOOL manual_reset, BOOL initial_state, const char16_t* name)
{
    return detail::create_or_open<Event_object>(
        name, [&] { return std::make_shared<Event_object>(manual_reset != FALSE, initial_state != FALSE); });
}

BOOL SetEvent(HANDLE event)
{
    auto object = detail::find_object<Event_object>(event);
    if (object == nullptr) {
        return FALSE;
    }
    std::lock_guard guard(detail::sync_lock());
    object->signalled = true;
    detail::sync_changed().notify_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    auto object = detail::find_object<Event_object>(event);
    if (object == nullptr) {
        return FALSE;
    }
    std::lock_guard guard(detail::sync_lock());
    object->signalled = false;
    return TRUE;
}

HANDLE CreateMutexW(SECURITY_ATTRIBUTES* /*security*/, BOOL initial_owner, const char16_t* name)
{
    // An existing mutex opened by name is not taken, whatever `initial_owner` says.
    return detail::create_or_open<Mutex_object>(name, [&] {
        auto object = std::make_shared<Mutex_object>();
        if (initial_owner != FALSE) {
            std::lock_guard guard(detail::sync_lock());
            object->take(GetCurrentThreadId());
        }
        return object;
    });
}

BOOL ReleaseMutex(HANDLE mutex)
{
    auto object = detail::find_object<Mutex_object>(mutex);
    if (object == nullptr) {
        return FALSE;
    }
    std::lock_guard guard(detail::sync_lock());
    if (!object->release(GetCurrentThreadId())) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    detail::sync_changed().notify_all();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds)
{
    return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL wait_all, DWORD milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || objects == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // Held on the stack: a wait asks for no storage, so that a thread whose storage ran out can still
    // wait for its work or for the word to stop.
    std::array<std::shared_ptr<Waitable>, MAXIMUM_WAIT_OBJECTS> held;
    const std::span waited(held.data(), count);
    for (DWORD i = 0; i < count; ++i) {
        auto object = detail::find_waitable(objects[i]);
        if (object == nullptr) {
            return WAIT_FAILED;
        }
        // Taking one object twice in a single wait-all step is not defined.
        if (wait_all != FALSE && std::find(waited.begin(), waited.begin() + i, object) != waited.begin() + i) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        waited[i] = std::move(object);
    }
    const DWORD self = GetCurrentThreadId();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock guard(detail::sync_lock());
    for (;;) {
        if (wait_all != FALSE) {
            const bool all = std::all_of(waited.begin(), waited.end(),
                                         [self](const auto& object) { return object->signalled_for(self); });
            if (all) {
                bool abandoned = false;
                for (auto& object : waited) {
                    abandoned = object->take(self) || abandoned;
                }
                return abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
            }
        } else {
            for (DWORD i = 0; i < count; ++i) {
                if (waited[i]->signalled_for(self)) {
                    return waited[i]->take(self) ? WAIT_ABANDONED_0 + i : WAIT_OBJECT_0 + i;
                }
            }
        }
        if (milliseconds == 0) {
            return WAIT_TIMEOUT;
        }
        if (milliseconds == INFINITE) {
            detail::sync_changed().wait(guard);
        } else if (detail::sync_changed().wait_until(guard, deadline) == std::cv_status::timeout) {
            milliseconds = 0;  // one last test, then time out
        }
    }
}

BOOL DuplicateHandle(HANDLE source_process, HANDLE source, HANDLE target_process, HANDLE* target, DWORD /*access*/,
                     BOOL /*inherit*/, DWORD options)
{
    if (source_process != GetCurrentProcess() || target_process != GetCurrentProcess() || target == nullptr ||
        options != DUPLICATE_SAME_ACCESS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto object = detail::find_waitable(source);
    if (object == nullptr) {
        return FALSE;
    }
    *target = detail::register_waitable(std::move(object));
    return TRUE;
}

}  // namespace win
