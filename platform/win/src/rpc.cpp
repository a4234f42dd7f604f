// UUID stand-ins over the kernel's random source.
#include "win/rpc.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace win {

// Makes random version 4 UUIDs and writes them as text. UuidToStringW hands the caller a new[]
// block, which must come back through RpcStringFreeW for the matching delete[]. The two producing
// calls write their output only on success.
RPC_STATUS UuidCreate(UUID* uuid)
{
    if (uuid == nullptr) {
        return RPC_S_INVALID_ARG;
    }
    unsigned char bytes[16];
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // requests the remainder until all 16 are filled.
    while (filled < sizeof bytes) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return RPC_S_UUID_NO_ADDRESS;
        }
        filled += static_cast<std::size_t>(got);
    }
    UUID result{};
    // The first byte goes highest, so bytes 12 34 56 78 become 0x12345678 and print in that order.
    result.Data1 = static_cast<DWORD>(bytes[0]) << 24 | static_cast<DWORD>(bytes[1]) << 16 |
                   static_cast<DWORD>(bytes[2]) << 8 | bytes[3];
    result.Data2 = static_cast<WORD>(bytes[4] << 8 | bytes[5]);
    // RFC 4122 section 4.4: version 4 in the high nibble of the third field, variant bits 10.
    result.Data3 = static_cast<WORD>(((bytes[6] & 0x0F) | 0x40) << 8 | bytes[7]);
    std::memcpy(result.Data4, bytes + 8, sizeof result.Data4);
    // Keeps the low six bits and forces the top two to 10: 0xFF becomes 0xBF. The fourth text
    // group therefore starts with 8, 9, a or b.
    result.Data4[0] = static_cast<BYTE>((result.Data4[0] & 0x3F) | 0x80);
    *uuid = result;
    return RPC_S_OK;
}

RPC_STATUS UuidToStringW(const UUID* uuid, char16_t** text)
{
    if (uuid == nullptr || text == nullptr) {
        return RPC_S_INVALID_ARG;
    }
    // 32 hex digits, four hyphens and the terminator make 37. The widening loop below copies the
    // terminator too.
    char ascii[37];
    std::snprintf(ascii, sizeof ascii, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", uuid->Data1,
                  static_cast<unsigned>(uuid->Data2), static_cast<unsigned>(uuid->Data3),
                  static_cast<unsigned>(uuid->Data4[0]), static_cast<unsigned>(uuid->Data4[1]),
                  static_cast<unsigned>(uuid->Data4[2]), static_cast<unsigned>(uuid->Data4[3]),
                  static_cast<unsigned>(uuid->Data4[4]), static_cast<unsigned>(uuid->Data4[5]),
                  static_cast<unsigned>(uuid->Data4[6]), static_cast<unsigned>(uuid->Data4[7]));
    auto* block = new (std::nothrow) char16_t[sizeof ascii];
    if (block == nullptr) {
        return RPC_S_OUT_OF_MEMORY;
    }
    for (std::size_t i = 0; i < sizeof ascii; ++i) {
        block[i] = static_cast<char16_t>(static_cast<unsigned char>(ascii[i]));
    }
    *text = block;
    return RPC_S_OK;
}

RPC_STATUS RpcStringFreeW(char16_t** text)
{
    if (text == nullptr) {
        return RPC_S_INVALID_ARG;
    }
    // Deleting null does nothing, and the pointer is cleared afterwards, so a second call on the
    // same variable is harmless.
    delete[] * text;
    *text = nullptr;
    return RPC_S_OK;
}

}  // namespace win
