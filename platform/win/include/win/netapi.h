// Network names: the computer name, universal (UNC) names of mapped drives, and this computer's
// disk shares and network uses.
//
// No network is reached. The share and use tables are fakes held by the process, empty until a
// test fills them with standin_set_network; a use maps its local drive (Z:) to its remote name
// (\\server\share), and WNetGetUniversalNameW answers from the uses.
//
// Settings (environment variables):
//   LUMORA_COMPUTER_NAME  the computer name, as it stands; else the host name up to its first dot, in
//                         upper case, cut to 15 characters as a Windows computer name is
#ifndef LUMORA_PLATFORM_WIN_INCLUDE_WIN_NETAPI_H
#define LUMORA_PLATFORM_WIN_INCLUDE_WIN_NETAPI_H

#include <string>
#include <vector>

#include "win/files.h"
#include "win/types.h"

namespace win {

inline constexpr DWORD ERROR_BAD_NET_NAME = 67;
inline constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
inline constexpr DWORD ERROR_NOT_CONNECTED = 2250;
inline constexpr DWORD NERR_UseNotFound = 2250;
inline constexpr DWORD NERR_Success = 0;
inline constexpr DWORD MAX_PREFERRED_LENGTH = 0xFFFFFFFF;
inline constexpr DWORD UNIVERSAL_NAME_INFO_LEVEL = 1;
inline constexpr DWORD STYPE_DISKTREE = 0;
inline constexpr DWORD STYPE_SPECIAL = 0x80000000;

// The computer name. FALSE with ERROR_BUFFER_OVERFLOW and the size needed (terminator included) in
// *size when the buffer is too small; else TRUE with the units written (without it) in *size.
BOOL GetComputerNameW(char16_t* buffer, DWORD* size);

struct UNIVERSAL_NAME_INFOW {
    char16_t* lpUniversalName;
};

// The universal name of a path on a drive of the use table: one UNIVERSAL_NAME_INFOW followed by
// its text in the caller's buffer. ERROR_MORE_DATA with the bytes needed in *size when the buffer
// is too small; ERROR_NOT_CONNECTED for a path on no used drive; ERROR_BAD_NET_NAME for a UNC path.
DWORD WNetGetUniversalNameW(const char16_t* local_path, DWORD level, void* buffer, DWORD* size);

struct SHARE_INFO_2 {
    char16_t* shi2_netname;
    DWORD shi2_type;
    char16_t* shi2_remark;
    DWORD shi2_permissions;
    DWORD shi2_max_uses;
    DWORD shi2_current_uses;
    char16_t* shi2_path;
    char16_t* shi2_passwd;
};

struct USE_INFO_1 {
    char16_t* ui1_local;
    char16_t* ui1_remote;
    char16_t* ui1_password;
    DWORD ui1_status;
    DWORD ui1_asg_type;
    DWORD ui1_refcount;
    DWORD ui1_usecount;
};

// Level 2 shares and level 1 uses of this computer. At most four entries come per call; while more
// remain the answer is ERROR_MORE_DATA and *resume_handle says where the next call goes on. Free
// each buffer with NetApiBufferFree.
DWORD NetShareEnum(const char16_t* server, DWORD level, BYTE** buffer, DWORD preferred_length, DWORD* entries_read,
                   DWORD* total_entries, DWORD* resume_handle);
DWORD NetUseEnum(const char16_t* server, DWORD level, BYTE** buffer, DWORD preferred_length, DWORD* entries_read,
                 DWORD* total_entries, DWORD* resume_handle);
DWORD NetApiBufferFree(void* buffer);

// ---- Stand-in control, for tests.
struct Standin_share {
    std::u16string name;
    std::u16string path;  // the local folder, Windows form
    DWORD type = STYPE_DISKTREE;
};

struct Standin_use {
    std::u16string local;   // "Z:"
    std::u16string remote;  // "\\server\share"
};

struct Standin_network {
    std::vector<Standin_share> shares;
    std::vector<Standin_use> uses;
};

// Replaces the fake tables (empty tables by default).
void standin_set_network(const Standin_network& tables);

}  // namespace win

#endif  // LUMORA_PLATFORM_WIN_INCLUDE_WIN_NETAPI_H
