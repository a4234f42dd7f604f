// The authorities the setting LUMORA_INTERNET_AUTHORITIES adds to the system's for HTTPS requests
// (win/wininet.h, "Certificates"): the certificates of the file it names, read once for as long as
// that file stays the same file unchanged, and given to each TLS context of a request.
//
// Part of the transfer back end (lumora_win_transfer.so), which alone links the TLS library.
#ifndef LUMORA_PLATFORM_WIN_TRANSFER_ADDED_AUTHORITIES_H
#define LUMORA_PLATFORM_WIN_TRANSFER_ADDED_AUTHORITIES_H

#include <openssl/types.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "win/wininet.h"

namespace win::inet {

// What the file held, as the TLS library read it (certificates, and the revocation lists a PEM file
// may hold beside them). Held by every request that uses it; nothing changes it once read.
class Authority_list;
using Added_authorities = std::shared_ptr<const Authority_list>;

// The authorities the setting adds, in `out`: null when the setting is unset or empty. ERROR_SUCCESS;
// ERROR_INTERNET_SECURITY_CHANNEL_ERROR when the setting names no regular file (a pipe, a device or a
// folder is refused by its name, never opened, so nothing waits on it), a file that cannot be read,
// one larger than internet_max_authorities_bytes (refused unread) or one that holds no certificate;
// ERROR_NOT_ENOUGH_MEMORY when storage was refused on the way, to the caller or to the TLS library
// (`refusals`: the count of its refused requests). A file read once is not read again while
// it is the same file (device and inode) of the same size and times.
DWORD added_authorities(const std::atomic<std::uint64_t>& refusals, Added_authorities& out);

// Adds the authorities to a TLS context's store; false when the TLS library refused one (for want of
// storage: its requests are counted).
bool add_authorities(const Authority_list& authorities, X509_STORE* store);

}  // namespace win::inet

#endif  // LUMORA_PLATFORM_WIN_TRANSFER_ADDED_AUTHORITIES_H
