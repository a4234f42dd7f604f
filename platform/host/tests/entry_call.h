// Calling an entry of the viewer's tables as the plug-in does: through the procedure the table holds
// now (after replacements), as the entry's declared type.
#ifndef LUMORA_PLATFORM_HOST_TESTS_ENTRY_CALL_H
#define LUMORA_PLATFORM_HOST_TESTS_ENTRY_CALL_H

#include <utility>

#include "viewer_internal.h"

template <host_abi::Table_id T, int N, typename... Args>
decltype(auto) call(Args&&... args)
{
    using Fn = typename host_abi::Entry<T, N>::Fn;
    return reinterpret_cast<Fn>(host::current_entry(T, N))(std::forward<Args>(args)...);
}

#endif  // LUMORA_PLATFORM_HOST_TESTS_ENTRY_CALL_H
