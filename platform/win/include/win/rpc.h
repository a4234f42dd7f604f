// UUIDs: new random identifiers and their text form.
#ifndef LUMORA_PLATFORM_WIN_INCLUDE_WIN_RPC_H
#define LUMORA_PLATFORM_WIN_INCLUDE_WIN_RPC_H

#include "win/types.h"

namespace win {

using RPC_STATUS = LONG;
inline constexpr RPC_STATUS RPC_S_OK = 0;
inline constexpr RPC_STATUS RPC_S_OUT_OF_MEMORY = 14;
inline constexpr RPC_STATUS RPC_S_INVALID_ARG = 87;
inline constexpr RPC_STATUS RPC_S_UUID_NO_ADDRESS = 1739;

struct UUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};

// A random (version 4, RFC 4122 variant) UUID from the system's random source. RPC_S_UUID_NO_ADDRESS
// when the random source cannot be read (the UUID is then unchanged).
RPC_STATUS UuidCreate(UUID* uuid);
// The standard text form in lower case ("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"), in a block the caller
// frees with RpcStringFreeW.
RPC_STATUS UuidToStringW(const UUID* uuid, char16_t** text);
// Frees a text from UuidToStringW and sets the pointer to null.
RPC_STATUS RpcStringFreeW(char16_t** text);

}  // namespace win

#endif  // LUMORA_PLATFORM_WIN_INCLUDE_WIN_RPC_H
