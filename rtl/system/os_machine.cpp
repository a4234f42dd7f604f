// Machine and user: the computer, user and host names, the processor and the Windows version test.
#include "rtl/system/os_services.h"

#include <unistd.h>

#include <cstring>
#include <new>
#include <string>

#include "rtl/system/sys_text_internal.h"
#include "rtl/text/text_encoding.h"
#include "win/netapi.h"
#include "win/system.h"

namespace {

using sys_detail::set_w;

constexpr win::DWORD computer_name_units = 256;
constexpr win::DWORD user_name_units = 260;
constexpr std::size_t host_name_bytes = 256;

}  // namespace

int os_get_computer_name(String_desc* out)
{
    char16_t buffer[computer_name_units];
    win::DWORD size = computer_name_units;
    if (!win::GetComputerNameW(buffer, &size)) {
        return 0;
    }
    set_w(out, std::u16string_view(buffer, size));
    return 1;
}

int os_get_user_name(String_desc* out)
{
    char16_t buffer[user_name_units];
    win::DWORD size = user_name_units;
    if (!win::GetUserNameW(buffer, &size)) {
        if (win::GetLastError() == win::ERROR_NOT_ENOUGH_MEMORY) throw std::bad_alloc();
        return 0;
    }
    if (size == 0) {
        return 0;
    }
    set_w(out, std::u16string_view(buffer, size - 1));  // the count holds the terminator
    return 1;
}

int os_get_host_name(String_desc* out)
{
    // The socket library needs no start-up on this platform, so there is no start-up to fail.
    char buffer[host_name_bytes] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0) {
        os_get_computer_name(out);
        return 1;
    }
    dsc_decode_ansi_cstr_w(out, buffer);
    return 1;
}

void os_get_cpu_info(Cpu_info* out)
{
    win::SYSTEM_INFO info{};
    win::GetSystemInfo(&info);
    Cpu_info result;
    result.processors = info.dwNumberOfProcessors;
    // CPUID exists on every x86 processor past the 486; a 64-bit x86 build is one of them.
    const bool x86 = info.wProcessorArchitecture == win::PROCESSOR_ARCHITECTURE_INTEL ||
                     info.wProcessorArchitecture == win::PROCESSOR_ARCHITECTURE_AMD64;
    if (x86 && info.dwProcessorType != win::PROCESSOR_INTEL_386 && info.dwProcessorType != win::PROCESSOR_INTEL_486) {
        result.mmx = win::IsProcessorFeaturePresent(win::PF_MMX_INSTRUCTIONS_AVAILABLE) ? 1 : 0;
        result.sse2 = win::IsProcessorFeaturePresent(win::PF_XMMI64_INSTRUCTIONS_AVAILABLE) ? 1 : 0;
    }
    *out = result;
}

std::uint32_t os_is_xp_or_later()
{
    const win::DWORD version = win::GetVersion();
    const win::DWORD major = version & 0xFF;
    const win::DWORD minor = (version >> 8) & 0xFF;
    if (major > 5) {
        return (version & ~0xFFU) | 1U;
    }
    if (major == 5) {
        return (minor << 8) + (minor != 0 ? 1U : 0U);
    }
    return version & ~0xFFU;
}
