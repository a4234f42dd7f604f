// System information stand-ins.
#include "win/system.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "files_internal.h"
#include "win/security.h"

namespace win::detail {

namespace {

std::u16string user_name()
{
    const char* setting = std::getenv("LUMORA_USER_NAME");
    std::string name;
    if (setting != nullptr && *setting != '\0') {
        name = setting;
    } else {
        long size = sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> scratch(size > 0 ? static_cast<std::size_t>(size) : 16384);
        passwd entry{};
        passwd* found = nullptr;
        if (getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found != nullptr) {
            name = found->pw_name;
        }
    }
    std::u16string wide;
    if (!utf8_to_utf16(name, wide)) {
        wide.clear();
    }
    return wide;
}

// EDX of CPUID function 1; 0 where there is no CPUID.
unsigned cpuid_features()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
        return edx;
    }
#endif
    return 0;
}

struct Version {
    unsigned major = 5;
    unsigned minor = 1;
    unsigned build = 2600;
};

// "major.minor" or "major.minor.build"; false when the text is anything else or out of range.
bool parse_version(std::string_view text, Version& out)
{
    unsigned parts[3] = {0, 0, 0};
    std::size_t count = 0;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (count < 3) {
        auto [next, error] = std::from_chars(at, end, parts[count]);
        if (error != std::errc{} || next == at) {
            return false;
        }
        ++count;
        at = next;
        if (at == end) {
            break;
        }
        if (*at != '.') {
            return false;
        }
        ++at;
    }
    if (at != end || count < 2 || parts[0] > 0xFF || parts[1] > 0xFF || parts[2] > 0x7FFF) {
        return false;
    }
    out = Version{parts[0], parts[1], count == 3 ? parts[2] : 0};
    return true;
}

// Our own wording of the messages for the error numbers these stand-ins set.
struct System_message {
    DWORD code;
    const char16_t* text;
};

constexpr System_message system_messages[] = {
    {0, u"The operation completed successfully."},
    {2, u"The system cannot find the file specified."},
    {3, u"The system cannot find the path specified."},
    {4, u"Too many files are open."},
    {5, u"Access is denied."},
    {6, u"The handle is invalid."},
    {8, u"Not enough memory is available to complete this operation."},
    {13, u"The data is invalid."},
    {15, u"The system cannot find the drive specified."},
    {17, u"The file cannot be moved to a different disk drive."},
    {18, u"There are no more files."},
    {19, u"The media is write protected."},
    {29, u"The system cannot write to the device."},
    {30, u"The system cannot read from the device."},
    {31, u"A device attached to the system is not functioning."},
    {32, u"The file is being used by another process."},
    {38, u"The end of the file has been reached."},
    {39, u"The disk is full."},
    {50, u"The request is not supported."},
    {53, u"The network path was not found."},
    {67, u"The network name cannot be found."},
    {80, u"The file exists."},
    {87, u"The parameter is incorrect."},
    {111, u"The file name is too long."},
    {112, u"There is not enough space on the disk."},
    {122, u"The data area passed to a system call is too small."},
    {123, u"The file name, directory name, or volume label syntax is incorrect."},
    {126, u"The specified module could not be found."},
    {127, u"The specified procedure could not be found."},
    {131, u"An attempt was made to move the file pointer before the beginning of the file."},
    {145, u"The directory is not empty."},
    {161, u"The specified path is invalid."},
    {170, u"The requested resource is in use."},
    {183, u"Cannot create a file when that file already exists."},
    {193, u"The module is not a valid application or library."},
    {206, u"The file name or extension is too long."},
    {234, u"More data is available."},
    {267, u"The directory name is invalid."},
    {288, u"The mutex is not owned by the calling thread."},
    {1004, u"Invalid flags."},
    {1006, u"The volume for a file has been externally altered so that the opened file is no longer valid."},
    {1113, u"No mapping for the Unicode character exists in the target multi-byte code page."},
    {1800, u"The specified thread priority is invalid."},
    {1921, u"The name of the file cannot be resolved by the system."},
    {2250, u"This network connection does not exist."},
};

}  // namespace

}  // namespace win::detail

namespace win {

BOOL GetUserNameW(char16_t* buffer, DWORD* size)
{
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string name = detail::user_name();
    const std::size_t needed = name.size() + 1;
    if (buffer == nullptr || *size < needed) {
        *size = static_cast<DWORD>(needed);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    *size = static_cast<DWORD>(needed);
    return TRUE;
}

void GetSystemInfo(SYSTEM_INFO* info)
{
    if (info == nullptr) {
        return;
    }
#if defined(__x86_64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    info->dwProcessorType = PROCESSOR_AMD_X8664;
#elif defined(__i386__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
    info->dwProcessorType = PROCESSOR_INTEL_PENTIUM;
#elif defined(__aarch64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
    info->dwProcessorType = PROCESSOR_ARM;
#else
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
    info->dwProcessorType = 0;
#endif
    const long page = sysconf(_SC_PAGESIZE);
    info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    info->dwNumberOfProcessors = processors > 0 ? static_cast<DWORD>(processors) : 1;
}

BOOL IsProcessorFeaturePresent(DWORD feature)
{
    const unsigned edx = detail::cpuid_features();
    switch (feature) {
    case PF_MMX_INSTRUCTIONS_AVAILABLE:
        return (edx >> 23) & 1U ? TRUE : FALSE;
    case PF_XMMI_INSTRUCTIONS_AVAILABLE:
        return (edx >> 25) & 1U ? TRUE : FALSE;
    case PF_XMMI64_INSTRUCTIONS_AVAILABLE:
        return (edx >> 26) & 1U ? TRUE : FALSE;
    default:
        return FALSE;
    }
}

DWORD GetVersion()
{
    detail::Version version;
    if (const char* setting = std::getenv("LUMORA_WINDOWS_VERSION"); setting != nullptr) {
        detail::Version parsed;
        if (detail::parse_version(setting, parsed)) {
            version = parsed;
        }
    }
    return version.major | (version.minor << 8) | (version.build << 16);
}

DWORD FormatMessageW(DWORD flags, DWORD message_id, DWORD /*language_id*/, char16_t** buffer)
{
    constexpr DWORD required = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER;
    if (buffer == nullptr || (flags & required) != required ||
        (flags & ~(required | FORMAT_MESSAGE_IGNORE_INSERTS)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    *buffer = nullptr;
    const auto* found = std::find_if(std::begin(detail::system_messages), std::end(detail::system_messages),
                                     [&](const auto& message) { return message.code == message_id; });
    if (found == std::end(detail::system_messages)) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    const std::u16string text = std::u16string(found->text) + u"\r\n";
    auto* block = static_cast<char16_t*>(LocalAlloc(LMEM_ZEROINIT, (text.size() + 1) * sizeof(char16_t)));
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    std::copy(text.begin(), text.end(), block);
    *buffer = block;
    return static_cast<DWORD>(text.size());
}

BOOL MessageBeep(UINT /*type*/)
{
    return TRUE;
}

}  // namespace win
