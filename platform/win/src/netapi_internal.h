// Private to the network-name stand-ins (and their tests): how a host name becomes a computer name.
#ifndef LUMORA_PLATFORM_WIN_SRC_NETAPI_INTERNAL_H
#define LUMORA_PLATFORM_WIN_SRC_NETAPI_INTERNAL_H

#include <cstddef>
#include <string>
#include <string_view>

namespace win::detail {

// A Windows computer name is a NetBIOS name: at most 15 characters.
inline constexpr std::size_t computer_name_max_units = 15;

// The computer name a host name stands for: its first label (up to the first dot), in upper case,
// cut to computer_name_max_units. Empty for a host name that is not UTF-8.
std::u16string computer_name_of_host(std::string_view host);

}  // namespace win::detail

#endif  // LUMORA_PLATFORM_WIN_SRC_NETAPI_INTERNAL_H
