// Events and mutexes that may be shared by name.
#include "rtl/system/threads.h"

#include <cstdint>
#include <string>
#include <vector>

#include "win/security.h"

namespace {

// Security attributes whose DACL grants Everyone only the rights sharing needs (waiting, and
// signalling or releasing); the handle is not inheritable. Built whole or not at all.
class Sharing_attributes {
public:
    // Each early return leaves `complete_` false, so get() hands out null and never a half-built
    // descriptor. The SID may exist by then, and the destructor frees it in either case.
    explicit Sharing_attributes(win::DWORD rights)
    {
        if (!win::AllocateAndInitializeSid(&win::SECURITY_WORLD_SID_AUTHORITY, 1, win::SECURITY_WORLD_RID, 0, 0, 0, 0,
                                           0, 0, 0, &everyone_)) {
            everyone_ = nullptr;
            return;
        }
        // ACCESS_ALLOWED_ACE already contains the first DWORD of the SID, so that DWORD is taken
        // off before the whole SID is added. For Everyone, with one sub-authority: 8 + 12 - 4 + 12
        // = 28 bytes.
        const std::size_t acl_bytes =
            sizeof(win::ACL) + sizeof(win::ACCESS_ALLOWED_ACE) - sizeof(win::DWORD) + win::GetLengthSid(everyone_);
        // Rounded up to whole 8-byte units: 28 bytes take (28 + 7) / 8 = 4 units.
        acl_storage_.resize((acl_bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
        auto* acl = reinterpret_cast<win::ACL*>(acl_storage_.data());
        // The order matters: the ACL must be initialised before an entry is added, and the
        // descriptor before the ACL is attached to it.
        if (!win::InitializeAcl(acl, static_cast<win::DWORD>(acl_bytes), win::ACL_REVISION) ||
            !win::AddAccessAllowedAceEx(acl, win::ACL_REVISION, 0, rights, everyone_) ||
            !win::InitializeSecurityDescriptor(&descriptor_, win::SECURITY_DESCRIPTOR_REVISION) ||
            !win::SetSecurityDescriptorDacl(&descriptor_, win::TRUE, acl, win::FALSE)) {
            return;
        }
        // The attributes point at `descriptor_`, which points into `acl_storage_`, so this object
        // must live until the create call has returned.
        attributes_ = win::SECURITY_ATTRIBUTES{sizeof(win::SECURITY_ATTRIBUTES), &descriptor_, win::FALSE};
        complete_ = true;
    }
    ~Sharing_attributes()
    {
        if (everyone_ != nullptr) {
            win::FreeSid(everyone_);
        }
    }
    // A copy would point into the original's members and free the same SID twice.
    Sharing_attributes(const Sharing_attributes&) = delete;
    Sharing_attributes& operator=(const Sharing_attributes&) = delete;

    // Null when they could not be built: the object is then made with the default security.
    win::SECURITY_ATTRIBUTES* get() { return complete_ ? &attributes_ : nullptr; }

private:
    win::PSID everyone_ = nullptr;
    std::vector<std::uint64_t> acl_storage_;  // 8-byte aligned room for the ACL
    win::SECURITY_DESCRIPTOR descriptor_{};
    win::SECURITY_ATTRIBUTES attributes_{};
    bool complete_ = false;
};

// "Jobs" becomes "Global\Jobs". The name must not be null; both constructors deal with null before
// calling this.
std::u16string global_name(const char16_t* name)
{
    return u"Global\\" + std::u16string(name);
}

// Nulling the caller's handle makes a second close harmless, as when the destructor follows an
// explicit close().
void close_handle(win::HANDLE& handle)
{
    if (handle != nullptr) {
        win::CloseHandle(handle);
        handle = nullptr;
    }
}

}  // namespace

Sync_event::Sync_event(const char16_t* name)
{
    if (name == nullptr) {
        handle_ = win::CreateEventW(nullptr, win::TRUE, win::FALSE, nullptr);
        return;
    }
    // wait() and poll() need both rights: SYNCHRONIZE to wait and EVENT_MODIFY_STATE to reset.
    Sharing_attributes security(win::SYNCHRONIZE | win::EVENT_MODIFY_STATE);
    handle_ = win::CreateEventW(security.get(), win::TRUE, win::FALSE, global_name(name).c_str());
}

Sync_event::~Sync_event()
{
    close();
}

int Sync_event::set()
{
    return win::SetEvent(handle_);
}

// A failed wait, as on a null handle, also gives 0, so the caller cannot tell it from a time-out.
int Sync_event::wait(std::uint32_t milliseconds)
{
    if (win::WaitForSingleObject(handle_, milliseconds == 0 ? win::INFINITE : milliseconds) != win::WAIT_OBJECT_0) {
        return 0;
    }
    win::ResetEvent(handle_);
    return 1;
}

int Sync_event::poll()
{
    if (win::WaitForSingleObject(handle_, 0) != win::WAIT_OBJECT_0) {
        return 0;
    }
    win::ResetEvent(handle_);
    return 1;
}

void Sync_event::close()
{
    close_handle(handle_);
}

Sync_mutex::Sync_mutex(const char16_t* name)
{
    if (name == nullptr) {
        handle_ = win::CreateMutexW(nullptr, win::FALSE, nullptr);
        return;
    }
    Sharing_attributes security(win::SYNCHRONIZE | win::MUTEX_MODIFY_STATE);
    handle_ = win::CreateMutexW(security.get(), win::FALSE, global_name(name).c_str());
}

Sync_mutex::~Sync_mutex()
{
    close();
}

// Zero is passed through as it is, unlike in Sync_event::wait, where it means no limit. An
// abandoned mutex now belongs to the caller and needs unlock() like any other, though the data it
// guards may be half changed.
int Sync_mutex::lock(std::uint32_t milliseconds)
{
    const win::DWORD result = win::WaitForSingleObject(handle_, milliseconds);
    return result == win::WAIT_OBJECT_0 || result == win::WAIT_ABANDONED ? 1 : 0;
}

// Succeeds only on the thread that owns the mutex, and is needed once for each successful lock().
int Sync_mutex::unlock()
{
    return win::ReleaseMutex(handle_);
}

void Sync_mutex::close()
{
    close_handle(handle_);
}
