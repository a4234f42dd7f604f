// Events, mutexes, waits and object names.
#include "win/sync.h"

#include <algorithm>
#include <chrono>
#include <map>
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

// Never destroyed: thread exits that abandon mutexes may run after static destructors.
Registry& registry()
{
    static auto* instance = new Registry;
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

// Expects the registry lock held.
HANDLE register_locked(Registry& table, std::shared_ptr<Waitable> object)
{
    auto holder = std::make_unique<Sync_handle>();
    HANDLE key = holder.get();
    table.handles.emplace(key, std::move(object));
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
// thread, under sync_lock().
void abandon(std::vector<std::weak_ptr<Mutex_object>>& list);

struct Owned_mutexes {
    std::vector<std::weak_ptr<Mutex_object>> list;
    ~Owned_mutexes() { abandon(list); }
};

Owned_mutexes& owned_mutexes()
{
    thread_local Owned_mutexes owned;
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
    std::lock_guard guard(table.lock);
    if (check == Name_check::ok) {
        auto found = table.names.find(key);
        if (found != table.names.end()) {
            if (auto existing = found->second.lock()) {
                if (std::dynamic_pointer_cast<T>(existing) == nullptr) {
                    SetLastError(ERROR_INVALID_HANDLE);
                    return nullptr;
                }
                HANDLE handle = register_locked(table, std::move(existing));
                SetLastError(ERROR_ALREADY_EXISTS);
                return handle;
            }
            table.names.erase(found);
        }
    }
    std::shared_ptr<T> object = make();
    if (check == Name_check::ok) {
        table.names[key] = object;
    }
    HANDLE handle = register_locked(table, std::move(object));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

}  // namespace

std::mutex& sync_lock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

std::condition_variable& sync_changed()
{
    static auto* condition = new std::condition_variable;
    return *condition;
}

HANDLE register_waitable(std::shared_ptr<Waitable> object)
{
    auto& table = registry();
    std::lock_guard guard(table.lock);
    return register_locked(table, std::move(object));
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
    abandon(owned_mutexes().list);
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
    std::vector<std::shared_ptr<Waitable>> waited;
    waited.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        auto object = detail::find_waitable(objects[i]);
        if (object == nullptr) {
            return WAIT_FAILED;
        }
        // Taking one object twice in a single wait-all step is not defined.
        if (wait_all != FALSE && std::find(waited.begin(), waited.end(), object) != waited.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        waited.push_back(std::move(object));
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
