// Security services: well-known identifiers (SIDs), access-control lists, security descriptors,
// the process token's groups, and the access lists of files and folders.
//
// SIDs and ACLs keep the Windows byte layout (a SID: revision, sub-authority count, six authority
// bytes, then 32-bit sub-authorities; an ACL: an 8-byte header, then entries of a 4-byte header, a
// 32-bit mask and the SID), so code that builds or walks them byte by byte works as on Windows.
//
// Access lists of files and folders live in a process-wide store keyed by the POSIX path. A path
// the store does not hold answers a list made from its POSIX permissions: Administrators full
// control, Users read and execute (Modify when the group may write), Everyone read and execute when
// others may read (Modify when others may write). Deleting a file or folder forgets its list.
//
// Settings (environment variables):
//   LUMORA_SECURITY_MIRROR  when "1", SetNamedSecurityInfoW also gives the POSIX group (Users) or
//                           others (Everyone) read, write and, for folders, search permission when
//                           the new list grants that identifier write access.
#ifndef LUMORA_PLATFORM_WIN_INCLUDE_WIN_SECURITY_H
#define LUMORA_PLATFORM_WIN_INCLUDE_WIN_SECURITY_H

#include <cstddef>

#include "win/files.h"
#include "win/types.h"

namespace win {

using PSID = void*;

inline constexpr DWORD ERROR_INVALID_SID = 1337;
inline constexpr DWORD ERROR_INVALID_ACL = 1336;
inline constexpr DWORD ERROR_INVALID_SECURITY_DESCR = 1338;
inline constexpr DWORD ERROR_ALLOTTED_SPACE_EXCEEDED = 1344;
inline constexpr DWORD ERROR_REVISION_MISMATCH = 1306;
inline constexpr DWORD ERROR_NO_TOKEN = 1008;

struct SID_IDENTIFIER_AUTHORITY {
    BYTE Value[6];
};

inline constexpr SID_IDENTIFIER_AUTHORITY SECURITY_WORLD_SID_AUTHORITY = {{0, 0, 0, 0, 0, 1}};
inline constexpr SID_IDENTIFIER_AUTHORITY SECURITY_NT_AUTHORITY = {{0, 0, 0, 0, 0, 5}};
inline constexpr DWORD SECURITY_WORLD_RID = 0;
inline constexpr DWORD SECURITY_BUILTIN_DOMAIN_RID = 32;
inline constexpr DWORD DOMAIN_ALIAS_RID_ADMINS = 544;
inline constexpr DWORD DOMAIN_ALIAS_RID_USERS = 545;

struct ACL {
    BYTE AclRevision;
    BYTE Sbz1;
    WORD AclSize;
    WORD AceCount;
    WORD Sbz2;
};

struct ACE_HEADER {
    BYTE AceType;
    BYTE AceFlags;
    WORD AceSize;
};

// An allowed or denied entry; the SID starts at SidStart and runs to the end of the entry.
struct ACCESS_ALLOWED_ACE {
    ACE_HEADER Header;
    DWORD Mask;
    DWORD SidStart;
};
using ACCESS_DENIED_ACE = ACCESS_ALLOWED_ACE;

inline constexpr DWORD ACL_REVISION = 2;
inline constexpr BYTE ACCESS_ALLOWED_ACE_TYPE = 0;
inline constexpr BYTE ACCESS_DENIED_ACE_TYPE = 1;
inline constexpr DWORD OBJECT_INHERIT_ACE = 0x1;
inline constexpr DWORD CONTAINER_INHERIT_ACE = 0x2;
inline constexpr DWORD NO_PROPAGATE_INHERIT_ACE = 0x4;
inline constexpr DWORD INHERIT_ONLY_ACE = 0x8;
inline constexpr DWORD INHERITED_ACE = 0x10;
inline constexpr DWORD MAXDWORD = 0xFFFFFFFF;

// Access rights of files and folders.
inline constexpr DWORD DELETE = 0x00010000;
inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD FILE_GENERIC_READ = 0x00120089;
inline constexpr DWORD FILE_GENERIC_WRITE = 0x00120116;
inline constexpr DWORD FILE_GENERIC_EXECUTE = 0x001200A0;
inline constexpr DWORD FILE_ALL_ACCESS = 0x001F01FF;

// The absolute form of a security descriptor.
struct SECURITY_DESCRIPTOR {
    BYTE Revision;
    BYTE Sbz1;
    WORD Control;
    PSID Owner;
    PSID Group;
    ACL* Sacl;
    ACL* Dacl;
};

inline constexpr DWORD SECURITY_DESCRIPTOR_REVISION = 1;
inline constexpr WORD SE_DACL_PRESENT = 0x0004;
inline constexpr WORD SE_DACL_DEFAULTED = 0x0008;

// Tokens.
inline constexpr DWORD TOKEN_QUERY = 0x0008;
inline constexpr int TokenGroups = 2;

struct SID_AND_ATTRIBUTES {
    PSID Sid;
    DWORD Attributes;
};

struct TOKEN_GROUPS {
    DWORD GroupCount;
    SID_AND_ATTRIBUTES Groups[1];
};

inline constexpr DWORD SE_GROUP_ENABLED = 0x4;

using SE_OBJECT_TYPE = int;
inline constexpr SE_OBJECT_TYPE SE_FILE_OBJECT = 1;
using SECURITY_INFORMATION = DWORD;
inline constexpr SECURITY_INFORMATION DACL_SECURITY_INFORMATION = 0x4;

// ---- Memory blocks that security calls hand out or take. Zero-filled with GMEM_ZEROINIT or
// LMEM_ZEROINIT. The free calls return null on success.
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GPTR = 0x0040;
inline constexpr UINT LMEM_ZEROINIT = 0x0040;
inline constexpr UINT LPTR = 0x0040;
void* GlobalAlloc(UINT flags, std::size_t bytes);
void* GlobalFree(void* block);
void* LocalAlloc(UINT flags, std::size_t bytes);
void* LocalFree(void* block);

// ---- Identifiers.
BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* authority, BYTE count, DWORD sub0, DWORD sub1, DWORD sub2,
                              DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7, PSID* sid);
void* FreeSid(PSID sid);
BOOL IsValidSid(PSID sid);
DWORD GetLengthSid(PSID sid);
BOOL EqualSid(PSID a, PSID b);

// ---- Process token. GetCurrentProcess returns the pseudo handle (-1), which needs no closing;
// the token is closed with CloseHandle. Its groups: Everyone, Users, and Administrators for the
// superuser.
HANDLE GetCurrentProcess();
BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token);
// FALSE with ERROR_INSUFFICIENT_BUFFER and the size needed in *return_length when the buffer is
// too small.
BOOL GetTokenInformation(HANDLE token, int information_class, void* information, DWORD length, DWORD* return_length);

// ---- Access-control lists.
BOOL InitializeAcl(ACL* acl, DWORD length, DWORD revision);
BOOL AddAccessAllowedAceEx(ACL* acl, DWORD revision, DWORD flags, DWORD mask, PSID sid);
BOOL AddAccessDeniedAceEx(ACL* acl, DWORD revision, DWORD flags, DWORD mask, PSID sid);
// Inserts `length` bytes of whole entries before entry `start_index` (MAXDWORD: at the end).
BOOL AddAce(ACL* acl, DWORD revision, DWORD start_index, const void* entries, DWORD length);
BOOL GetAce(ACL* acl, DWORD index, void** entry);
BOOL IsValidAcl(ACL* acl);

// ---- Security descriptors.
BOOL InitializeSecurityDescriptor(SECURITY_DESCRIPTOR* descriptor, DWORD revision);
BOOL SetSecurityDescriptorDacl(SECURITY_DESCRIPTOR* descriptor, BOOL present, ACL* dacl, BOOL defaulted);
BOOL IsValidSecurityDescriptor(SECURITY_DESCRIPTOR* descriptor);

// ---- Files and folders. Only DACL_SECURITY_INFORMATION is served. Both return a Win32 error
// (ERROR_SUCCESS on success). GetNamedSecurityInfoW hands out one LocalAlloc block in *descriptor
// (free it with LocalFree) that *dacl points into; a path whose list was set to none gives a
// null *dacl.
DWORD GetNamedSecurityInfoW(const char16_t* name, SE_OBJECT_TYPE type, SECURITY_INFORMATION information, PSID* owner,
                            PSID* group, ACL** dacl, ACL** sacl, void** descriptor);
DWORD SetNamedSecurityInfoW(const char16_t* name, SE_OBJECT_TYPE type, SECURITY_INFORMATION information, PSID owner,
                            PSID group, ACL* dacl, ACL* sacl);

}  // namespace win

#endif  // LUMORA_PLATFORM_WIN_INCLUDE_WIN_SECURITY_H
