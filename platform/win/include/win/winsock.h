// Windows Sockets start-up and host-name lookup, for the local address the plug-in reports.
//
// As on Windows, lookups need a started library: WSAStartup counts up, WSACleanup counts down, and
// gethostname / gethostbyname fail with WSANOTINITIALISED while the count is 0.
#ifndef LUMORA_PLATFORM_WIN_INCLUDE_WIN_WINSOCK_H
#define LUMORA_PLATFORM_WIN_INCLUDE_WIN_WINSOCK_H

#include <cstddef>

#include "win/types.h"

namespace win {

inline constexpr int SOCKET_ERROR = -1;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSA_NOT_ENOUGH_MEMORY = 8;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr short AF_INET_WINDOWS = 2;

constexpr WORD MAKEWORD(BYTE low, BYTE high)
{
    return static_cast<WORD>(low | (high << 8));
}

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
};

// 0, or WSAVERNOTSUPPORTED for a version below 1.1 (nothing is started then), or WSAEFAULT for a
// null `data`. Versions above 2.2 are served as 2.2.
int WSAStartup(WORD version, WSADATA* data);
// 0, or SOCKET_ERROR with WSANOTINITIALISED when nothing is started.
int WSACleanup();
// The error of the calling thread's last failed call.
int WSAGetLastError();

// This host's name; SOCKET_ERROR with WSAEFAULT when it does not fit `size` bytes with its
// terminator.
int gethostname(char* name, int size);

struct HOSTENT {
    char* h_name;
    char** h_aliases;
    short h_addrtype;    // AF_INET_WINDOWS
    short h_length;      // 4
    char** h_addr_list;  // IPv4 addresses in network byte order, null-terminated list
};

// Most bytes of a host's name a record holds, its terminator included (a longer name is cut), and
// most addresses it lists (the first ones the resolver gives).
inline constexpr std::size_t host_record_name_bytes = 1025;
inline constexpr std::size_t host_record_addresses = 35;

// The IPv4 addresses of a host name (the empty name is this host). Null with WSAHOST_NOT_FOUND when
// it has none, WSATRY_AGAIN when the resolver could not tell for now, and WSA_NOT_ENOUGH_MEMORY when
// the resolver was refused storage during the lookup, whatever it answered. The record belongs to the
// calling thread and stays valid until its next call; the call itself takes no storage of the
// process's beyond the resolver's.
const HOSTENT* gethostbyname(const char* name);

}  // namespace win

#endif  // LUMORA_PLATFORM_WIN_INCLUDE_WIN_WINSOCK_H
