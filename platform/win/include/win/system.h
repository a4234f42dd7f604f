// System information: the user's name, the processor, the Windows version the library is told it
// runs on, system message texts and the message beep.
//
// The computer name is in win/netapi.h (GetComputerNameW), the memory blocks that FormatMessageW
// hands out are freed with LocalFree (win/security.h).
//
// Settings (environment variables):
//   LUMORA_USER_NAME        the user's name; else the name of the process's effective user
//   LUMORA_WINDOWS_VERSION  "major.minor.build" that GetVersion reports; default "5.1.2600"
#ifndef LUMORA_PLATFORM_WIN_INCLUDE_WIN_SYSTEM_H
#define LUMORA_PLATFORM_WIN_INCLUDE_WIN_SYSTEM_H

#include "win/kernel.h"
#include "win/types.h"

namespace win {

// The user's name. TRUE with the units written, terminator included, in *size; FALSE with
// ERROR_INSUFFICIENT_BUFFER and the size needed (terminator included) in *size when the buffer is too
// small; ERROR_INVALID_PARAMETER for a null size; ERROR_NOT_ENOUGH_MEMORY when storage ran out. The
// effective user's name is looked up in the system's user database once, as the platform library
// loads (before the program runs: the C library does not survive storage running out while it sets
// its name services up), and again only when the process's effective user changed since.
BOOL GetUserNameW(char16_t* buffer, DWORD* size);

inline constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
inline constexpr WORD PROCESSOR_ARCHITECTURE_ARM = 5;
inline constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
inline constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
inline constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

inline constexpr DWORD PROCESSOR_INTEL_386 = 386;
inline constexpr DWORD PROCESSOR_INTEL_486 = 486;
inline constexpr DWORD PROCESSOR_INTEL_PENTIUM = 586;
inline constexpr DWORD PROCESSOR_AMD_X8664 = 8664;
inline constexpr DWORD PROCESSOR_ARM = 0;

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    DWORD dwPageSize;
    DWORD dwNumberOfProcessors;  // processors online
    DWORD dwProcessorType;
};

// The architecture the library was built for (this process's, as Windows reports it to a native
// process), the page size and the number of processors online.
void GetSystemInfo(SYSTEM_INFO* info);

inline constexpr DWORD PF_MMX_INSTRUCTIONS_AVAILABLE = 3;
inline constexpr DWORD PF_XMMI_INSTRUCTIONS_AVAILABLE = 6;     // SSE
inline constexpr DWORD PF_XMMI64_INSTRUCTIONS_AVAILABLE = 10;  // SSE2
// Whether the processor has the feature (from CPUID on x86 processors; FALSE for a feature this
// platform does not know or a processor of another family).
BOOL IsProcessorFeaturePresent(DWORD feature);

// The version word of Windows: major version in the low byte, minor version in the next, build number
// in the high word (bit 31 clear: a Windows NT family system). Taken from LUMORA_WINDOWS_VERSION; a
// setting that is not "major.minor" or "major.minor.build" with numbers in range is ignored.
DWORD GetVersion();

inline constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
inline constexpr DWORD LANG_NEUTRAL = 0x00;
inline constexpr DWORD LANG_USER_DEFAULT = 0x0400;
inline constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;

// The system's text for an error number, ending with CR LF as Windows ends it, in the language asked
// for: LANG_NEUTRAL and LANG_USER_DEFAULT mean the user's (GetUserDefaultLangID); German (primary
// language 0x07) gets German texts, every other language English ones. Only FORMAT_MESSAGE_FROM_SYSTEM with FORMAT_MESSAGE_ALLOCATE_BUFFER
// (IGNORE_INSERTS allowed): *buffer receives a block from LocalAlloc holding the terminated text, and
// the call returns its length without the terminator. Other flags give ERROR_INVALID_PARAMETER; an
// error number without a text gives 0 with ERROR_MR_MID_NOT_FOUND (*buffer null).
DWORD FormatMessageW(DWORD flags, DWORD message_id, DWORD language_id, char16_t** buffer);

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_ICONWARNING = 0x00000030;
inline constexpr UINT MB_SIMPLE_BEEP = 0xFFFFFFFF;
// Accepted and silent: the library may run where no one hears it, and a terminal bell would be noise.
BOOL MessageBeep(UINT type);

}  // namespace win

#endif  // LUMORA_PLATFORM_WIN_INCLUDE_WIN_SYSTEM_H
