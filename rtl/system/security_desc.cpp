// Well-known identifiers, the Everyone descriptor and the folder grant.
#include "rtl/system/security_desc.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "rtl/system/fs_errors.h"
#include "rtl/system/path_parts.h"
#include "rtl/system/sys_text_internal.h"

using sys_detail::view_w;

namespace {

// Builds access lists that let all users change shared folders, and adds that access to a folder
// that already exists. sec_get_well_known_sid supplies the identities for both jobs and passes
// their ownership to the caller, here a Sid_holder. Sec_everyone_dacl builds a list with a single
// entry, and sec_folder_attributes shares one such descriptor with the whole process.
// sec_grant_folder_modify instead reads a folder's present list, looks for a sufficient entry and,
// unless only testing, writes back a longer copy. Errors travel as Win32 codes until that function
// maps them to a Cond_value.
constexpr win::DWORD acl_entry_overhead = 16;  // list header and entry header with its mask

// Frees a SID on every path.
struct Sid_holder {
    win::PSID sid = nullptr;
    ~Sid_holder() { win::FreeSid(sid); }
};

}  // namespace

win::PSID sec_get_well_known_sid(win::DWORD* error, int kind)
{
    win::HANDLE token = nullptr;
    if (!win::OpenProcessToken(win::GetCurrentProcess(), win::TOKEN_QUERY, &token)) {
        *error = win::GetLastError();
        return nullptr;
    }
    win::DWORD needed = 0;
    win::DWORD failure = 0;
    // The first call passes no buffer and is expected to fail with ERROR_INSUFFICIENT_BUFFER,
    // leaving the size to allocate in `needed`.
    if (!win::GetTokenInformation(token, win::TokenGroups, nullptr, 0, &needed) &&
        win::GetLastError() != win::ERROR_INSUFFICIENT_BUFFER) {
        failure = win::GetLastError();
    } else {
        void* groups = win::GlobalAlloc(win::GPTR, needed);
        if (groups == nullptr) {
            failure = win::ERROR_NOT_ENOUGH_MEMORY;
        } else if (!win::GetTokenInformation(token, win::TokenGroups, groups, needed, &needed)) {
            // The code is kept in `failure` before GlobalFree and CloseHandle run, as either may
            // change the thread's last error.
            failure = win::GetLastError();
        }
        win::GlobalFree(groups);
    }
    win::CloseHandle(token);
    if (failure != 0) {
        *error = failure;
        return nullptr;
    }
    win::PSID sid = nullptr;
    bool made = false;
    switch (kind) {
    case sec_sid_administrators:
        made = win::AllocateAndInitializeSid(&win::SECURITY_NT_AUTHORITY, 2, win::SECURITY_BUILTIN_DOMAIN_RID,
                                             win::DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &sid) != 0;
        break;
    case sec_sid_users:
        made = win::AllocateAndInitializeSid(&win::SECURITY_NT_AUTHORITY, 2, win::SECURITY_BUILTIN_DOMAIN_RID,
                                             win::DOMAIN_ALIAS_RID_USERS, 0, 0, 0, 0, 0, 0, &sid) != 0;
        break;
    case sec_sid_everyone:
        made = win::AllocateAndInitializeSid(&win::SECURITY_WORLD_SID_AUTHORITY, 1, win::SECURITY_WORLD_RID, 0, 0, 0, 0,
                                             0, 0, 0, &sid) != 0;
        break;
    default:
        // An unknown kind sets the last error itself, so that the shared failure path below has a
        // code to report.
        win::SetLastError(win::ERROR_INVALID_PARAMETER);
        break;
    }
    if (!made) {
        *error = win::GetLastError();
        return nullptr;
    }
    return sid;
}

Sec_everyone_dacl::Sec_everyone_dacl(bool all_levels)
{
    win::InitializeSecurityDescriptor(&descriptor, win::SECURITY_DESCRIPTOR_REVISION);
    // The flags must be complete before build_acl runs, since it copies them into the entry.
    inherit_flags = win::OBJECT_INHERIT_ACE | win::CONTAINER_INHERIT_ACE;
    if (!all_levels) {
        inherit_flags |= win::NO_PROPAGATE_INHERIT_ACE;
    }
    build_error = build_acl();
    if (build_error == 0) {
        // The descriptor stores the pointer to `acl`, not a copy, so the list must live as long as
        // the descriptor is in use. After a failed build the descriptor has no DACL set and
        // build_error tells why.
        win::SetSecurityDescriptorDacl(&descriptor, win::TRUE, acl, win::FALSE);
    }
}

win::DWORD Sec_everyone_dacl::build_acl()
{
    win::DWORD error = 0;
    Sid_holder everyone;
    everyone.sid = sec_get_well_known_sid(&error, sec_sid_everyone);
    if (everyone.sid == nullptr) {
        return error;
    }
    // The Everyone SID has one sub-authority and takes 12 bytes, so the list is 12 + 16 = 28 bytes
    // long.
    const win::DWORD size = win::GetLengthSid(everyone.sid) + acl_entry_overhead;
    free_acl();
    acl = static_cast<win::ACL*>(win::LocalAlloc(win::LPTR, size));
    if (acl == nullptr) {
        return win::ERROR_NOT_ENOUGH_MEMORY;
    }
    if (!win::InitializeAcl(acl, size, win::ACL_REVISION) ||
        !win::AddAccessAllowedAceEx(acl, win::ACL_REVISION, inherit_flags, sec_modify_rights, everyone.sid) ||
        !win::IsValidAcl(acl)) {
        // A failed check may leave the last error at 0, which the caller would read as success;
        // ERROR_INVALID_ACL stands in for it.
        return win::GetLastError() != 0 ? win::GetLastError() : win::ERROR_INVALID_ACL;
    }
    // The new list is tried in a throwaway descriptor, so the member `descriptor` is left for the
    // constructor to fill.
    win::SECURITY_DESCRIPTOR scratch{};
    if (!win::InitializeSecurityDescriptor(&scratch, win::SECURITY_DESCRIPTOR_REVISION) ||
        !win::SetSecurityDescriptorDacl(&scratch, win::TRUE, acl, win::FALSE) ||
        !win::IsValidSecurityDescriptor(&scratch)) {
        return win::ERROR_INVALID_SECURITY_DESCR;
    }
    return 0;
}

void Sec_everyone_dacl::free_acl()
{
    win::LocalFree(acl);
    acl = nullptr;
}

win::SECURITY_ATTRIBUTES* sec_folder_attributes()
{
    // Built on first use rather than at load, so nothing runs before the stand-ins are ready; the
    // one-level descriptor has no user and is not built.
    static Sec_everyone_dacl all_levels(true);
    // Points into the static above, so the order of the two matters. Callers share this one object
    // and must not free it.
    static win::SECURITY_ATTRIBUTES attributes{sizeof(win::SECURITY_ATTRIBUTES), &all_levels.descriptor, win::FALSE};
    return &attributes;
}

namespace {

// Frees the descriptor that GetNamedSecurityInfoW hands out.
struct Local_holder {
    void* block = nullptr;
    ~Local_holder() { win::LocalFree(block); }
};

}  // namespace

Cond_value sec_grant_folder_modify(const String_desc* path, bool test_only)
{
    String_desc folder_desc(dsc_type_w);
    const Cond_value parsed = path_split(path, nullptr, &folder_desc, nullptr);
    if (!cond_ok(parsed)) {
        return parsed;
    }
    std::u16string folder(view_w(&folder_desc));
    if (!folder.empty()) {
        folder.pop_back();  // the trailing separator
    }
    win::DWORD error = 0;
    Sid_holder users;
    Sid_holder everyone;
    users.sid = sec_get_well_known_sid(&error, sec_sid_users);
    // Everyone is looked up only if Users was found, so one null test covers both and `error`
    // still holds the first failure.
    everyone.sid = users.sid != nullptr ? sec_get_well_known_sid(&error, sec_sid_everyone) : nullptr;
    if (everyone.sid == nullptr) {
        return file_status_from_win32(error, rms_prv);
    }
    win::ACL* dacl = nullptr;
    Local_holder descriptor;
    // `dacl` points inside the block that `descriptor` owns: it is not freed by itself and is
    // usable only while the holder lives.
    error = win::GetNamedSecurityInfoW(folder.c_str(), win::SE_FILE_OBJECT, win::DACL_SECURITY_INFORMATION, nullptr,
                                       nullptr, &dacl, nullptr, &descriptor.block);
    if (error != win::ERROR_SUCCESS) {
        return file_status_from_win32(error, rms_prv);
    }
    if (dacl == nullptr) {
        return cond_normal;  // no list: everyone may do everything
    }
    bool granted = false;
    for (win::DWORD i = 0; i < dacl->AceCount && !granted; ++i) {
        void* entry = nullptr;
        if (!win::GetAce(dacl, i, &entry)) {
            return file_status_from_win32(win::GetLastError(), rms_prv);
        }
        const auto* ace = static_cast<win::ACCESS_ALLOWED_ACE*>(entry);
        // Only an allowed entry grants: a deny entry naming the same rights takes them away.
        if (ace->Header.AceType != win::ACCESS_ALLOWED_ACE_TYPE ||
            (ace->Mask & sec_modify_rights) != sec_modify_rights) {
            continue;
        }
        // The SID is stored inside the entry, starting at SidStart, so the address of that field
        // is the SID.
        win::PSID sid = const_cast<win::DWORD*>(&ace->SidStart);
        granted = win::EqualSid(sid, users.sid) || win::EqualSid(sid, everyone.sid);
    }
    if (test_only || granted) {
        return granted ? cond_normal : rms_prv;
    }
    // AclSize already includes a list header, so the 16 bytes count it twice and leave 8 spare:
    // 100 + 12 + 16 = 128, where 120 would do.
    const win::DWORD size = dacl->AclSize + win::GetLengthSid(everyone.sid) + acl_entry_overhead;
    if (size > 0xFFFC) {
        return rms_prv;  // an ACL cannot grow past its 16-bit size
    }
    // DWORD elements give the alignment an ACL needs, and the extra one covers the division's
    // remainder: 128 bytes take 33 elements.
    std::vector<win::DWORD> storage(size / sizeof(win::DWORD) + 1);
    auto* grown = reinterpret_cast<win::ACL*>(storage.data());
    if (!win::InitializeAcl(grown, size, win::ACL_REVISION)) {
        return file_status_from_win32(win::GetLastError(), rms_prv);
    }
    for (win::DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        // MAXDWORD appends, so the old entries keep their order, which decides how access is
        // evaluated, and the new grant follows them.
        if (!win::GetAce(dacl, i, &entry) || !win::AddAce(grown, win::ACL_REVISION, win::MAXDWORD, entry,
                                                          static_cast<win::ACE_HEADER*>(entry)->AceSize)) {
            return file_status_from_win32(win::GetLastError(), rms_prv);
        }
    }
    if (!win::AddAccessAllowedAceEx(grown, win::ACL_REVISION, win::OBJECT_INHERIT_ACE | win::CONTAINER_INHERIT_ACE,
                                    sec_modify_rights, everyone.sid) ||
        !win::IsValidAcl(grown)) {
        return file_status_from_win32(win::GetLastError(), rms_prv);
    }
    win::SECURITY_DESCRIPTOR scratch{};
    win::InitializeSecurityDescriptor(&scratch, win::SECURITY_DESCRIPTOR_REVISION);
    win::SetSecurityDescriptorDacl(&scratch, win::TRUE, grown, win::FALSE);
    if (!win::IsValidSecurityDescriptor(&scratch)) {
        return rms_prv;
    }
    // Only the DACL is named, so owner, group and audit list stay as they are. The grant's inherit
    // flags let it reach files and folders below.
    error = win::SetNamedSecurityInfoW(folder.c_str(), win::SE_FILE_OBJECT, win::DACL_SECURITY_INFORMATION, nullptr,
                                       nullptr, grown, nullptr);
    return error == win::ERROR_SUCCESS ? cond_normal : file_status_from_win32(error, rms_prv);
}
