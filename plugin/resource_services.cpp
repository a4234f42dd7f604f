// The small services beside the resource loaders: the local IPv4 address, the UTF-16 text-file
// writer and the 8-bit case-insensitive comparison.
#include "plugin/resource_module.h"

#include <new>
#include <vector>

#include "rtl/system/file_replace.h"
#include "rtl/text/fao_format.h"
#include "win/winsock.h"

namespace {

constexpr int host_name_bytes = 256;
constexpr std::size_t max_text_units = (0xFFFFFFFFU - 2) / 2;  // the file is written in one call

unsigned char fold(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

}  // namespace

void res_local_host_address(String_desc* out)
{
    win::WSADATA data{};
    if (win::WSAStartup(win::MAKEWORD(2, 0), &data) != 0) {
        dsc_clear_w(out);
        return;
    }
    const win::HOSTENT* host = nullptr;
    bool out_of_memory = false;
    char name[host_name_bytes];
    if (win::gethostname(name, host_name_bytes) == 0) {
        host = win::gethostbyname(name);
        out_of_memory = host == nullptr && win::WSAGetLastError() == win::WSA_NOT_ENOUGH_MEMORY;
    }
    win::WSACleanup();
    // An address the system could not look up for want of storage is no machine without one.
    if (out_of_memory) throw std::bad_alloc();
    if (host != nullptr && host->h_length == 4 && host->h_addr_list != nullptr && host->h_addr_list[0] != nullptr) {
        // The record is the thread's own and stays as it is until the thread's next lookup.
        const char* address = host->h_addr_list[0];
        fao_format_w(out, u"!UL.!UL.!UL.!UL", static_cast<unsigned char>(address[0]),
                     static_cast<unsigned char>(address[1]), static_cast<unsigned char>(address[2]),
                     static_cast<unsigned char>(address[3]));
    } else {
        dsc_assign_cstr_w(out, u"localhost");
    }
}

bool res_write_text_file(const String_desc* path, const String_desc* text)
{
    const std::size_t units = text != nullptr ? dsc_length_w(text) : 0;
    if (units > max_text_units) {
        return false;
    }
    std::vector<std::uint8_t> bytes{0xFF, 0xFE};
    bytes.reserve(2 + units * 2);
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t unit = dsc_unit_at_w(text, i);
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFFU));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    // A short write or a failed close is a file that was not written, not a success.
    return cond_ok(file_replace_contents(path, bytes.data(), bytes.size()));
}

int res_compare_nocase(const char* a, const char* b)
{
    const char* left = a != nullptr ? a : "";
    const char* right = b != nullptr ? b : "";
    for (std::size_t i = 0;; ++i) {
        const unsigned char x = fold(static_cast<unsigned char>(left[i]));
        const unsigned char y = fold(static_cast<unsigned char>(right[i]));
        if (x != y || x == 0) {
            return static_cast<int>(x) - static_cast<int>(y);
        }
    }
}
