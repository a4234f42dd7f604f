// Security descriptors that make shared data folders usable by every user: Everyone is granted the
// Modify rights, inherited by what lies below.
#ifndef LUMORA_RTL_SYSTEM_SECURITY_DESC_H
#define LUMORA_RTL_SYSTEM_SECURITY_DESC_H

#include <cstdint>

#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"
#include "win/security.h"

// FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE and DELETE.
inline constexpr win::DWORD sec_modify_rights = 0x1301BF;

// Kinds of well-known identifiers.
enum Sec_sid_kind : int { sec_sid_administrators = 0, sec_sid_users = 1, sec_sid_everyone = 2 };

// The identifier of the kind (free it with win::FreeSid), after reading the process token's groups;
// null with the Win32 error in *error on failure.
win::PSID sec_get_well_known_sid(win::DWORD* error, int kind);

// A descriptor whose DACL holds one entry: Everyone allowed the Modify rights, inherited by files
// and folders below (one level only when not `all_levels`).
class Sec_everyone_dacl {
public:
    explicit Sec_everyone_dacl(bool all_levels);
    ~Sec_everyone_dacl() { free_acl(); }
    Sec_everyone_dacl(const Sec_everyone_dacl&) = delete;
    Sec_everyone_dacl& operator=(const Sec_everyone_dacl&) = delete;

    // 0, or the Win32 error of the step that failed.
    win::DWORD build_acl();
    void free_acl();

    win::SECURITY_DESCRIPTOR descriptor{};
    win::ACL* acl = nullptr;
    win::DWORD inherit_flags = 0;
    win::DWORD build_error = 0;
};

// The process-wide attributes that folders made with security receive (the all-levels descriptor).
win::SECURITY_ATTRIBUTES* sec_folder_attributes();

// Whether the folder of the path (its device and directory) grants Users or Everyone the Modify
// rights: with `test_only` 1 or rms_prv; otherwise a missing grant is added for Everyone, keeping
// every entry already there. 1, the parse status, or a mapped failure (default rms_prv). A deny
// entry is never taken for a grant.
Cond_value sec_grant_folder_modify(const String_desc* path, bool test_only);

#endif  // LUMORA_RTL_SYSTEM_SECURITY_DESC_H
