// Private to the stand-ins: the store of access lists that folders created with security
// attributes receive, and that deleting a file or folder forgets.
#ifndef LUMORA_PLATFORM_WIN_SRC_SECURITY_INTERNAL_H
#define LUMORA_PLATFORM_WIN_SRC_SECURITY_INTERNAL_H

#include <string>

#include "win/files.h"

namespace win::detail {

// Stores the DACL of the descriptor in `security` (when there is one) for the POSIX path.
void apply_security(const std::string& posix, const SECURITY_ATTRIBUTES* security);
// Forgets what the store holds for the POSIX path and everything below it.
void forget_security(const std::string& posix);

}  // namespace win::detail

#endif  // LUMORA_PLATFORM_WIN_SRC_SECURITY_INTERNAL_H
