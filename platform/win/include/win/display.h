// Displays: the display devices and monitors of the desktop (the User32 display functions), device
// contexts of displays with their colour profiles and gamma ramps (the GDI colour functions), and the
// system folder that holds the display and colour-system modules.
//
// The desktop is described by the display settings in the display folder, read afresh by every call,
// so that a change made by another process or by a test is seen at once. The colour folder, the
// profile associations (win/mscms.h) and the gamma ramps are kept there too.
//
// Display settings: the file "displays.txt" in the display folder, UTF-8, one item a line. Blank lines
// and lines starting with "#" are passed over; every other line is a keyword, one blank and a value:
//   adapter NAME      starts a display adapter (a display device of EnumDisplayDevicesW), "\\.\DISPLAY1"
//   monitor NAME      starts a monitor of the adapter above, "\\.\DISPLAY1\Monitor0"
// and, for the adapter or monitor that the nearest line above started:
//   string TEXT       the device's description
//   id TEXT           the device ID; colour profiles are associated with a monitor's ID
//   key TEXT          the device's registry key text
//   flags NUMBER      the state flags (decimal, or hexadecimal after "0x"): DISPLAY_DEVICE_*
//   rect L T R B      adapter: the place of its monitor on the desktop (four decimal numbers)
//   work L T R B      adapter: the work area (the desktop without task bars); default: the rect
//   profile NAME      monitor: a profile associated with it, by its name in the colour folder; one line
//                     per profile in the order of association, the last the one in use
//   gamma HEX         adapter: its gamma ramp as 768 words of four hexadecimal digits (256 red, 256
//                     green, 256 blue); without it the ramp is linear (entry i is i x 257)
// Names hold at most 31 characters, texts, IDs and keys at most 127, as the Windows records do. A file
// that does not read as this form makes every call fail with ERROR_INVALID_DATA and is never
// overwritten. Without the file the desktop is one display: adapter "\\.\DISPLAY1" (attached to the
// desktop, primary) at 0 0 1920 1080 with the work area 0 0 1920 1040, and its monitor
// "\\.\DISPLAY1\Monitor0" (ID "MONITOR\LUM0001\0000"), no profile associated, a linear ramp. The first
// change writes the file, the default desktop included.
//
// The monitors of the desktop are the adapters attached to the desktop (DISPLAY_DEVICE_ATTACHED_TO_
// DESKTOP) that are not mirroring drivers and have a rectangle; a device context can be made for these
// alone. The primary display is the one flagged DISPLAY_DEVICE_PRIMARY_DEVICE, else the first monitor.
//
// Settings (environment variables):
//   LUMORA_DISPLAY_DIR      the display folder; else $XDG_CONFIG_HOME/lumora/display, else
//                           ~/.config/lumora/display. Read on every call; made when first written.
//   LUMORA_DISPLAY_PROFILE  a profile the primary display uses for this run (a POSIX path or a Windows
//                           path), answered by GetICMProfileW and EnumICMProfilesW in place of the
//                           primary monitor's associations; the settings file is not changed. A
//                           profile the hosting program gives (set_run_display_profile) comes first.
//   LUMORA_SYSTEM_DIR       the system folder (GetSystemDirectoryW), where "User32.dll" and "mscms.dll"
//                           are found (and the outside colour-management library, "LOGOSYNC.DLL");
//                           else the folder of the shared object holding these stand-ins.
#ifndef LUMORA_PLATFORM_WIN_INCLUDE_WIN_DISPLAY_H
#define LUMORA_PLATFORM_WIN_INCLUDE_WIN_DISPLAY_H

#include <cstddef>
#include <string>

#include "win/kernel.h"
#include "win/types.h"
#include "win/window.h"

namespace win {

// ---- Display devices (User32; the library binds EnumDisplayDevicesW, MonitorFromRect and
// GetMonitorInfoW from "User32.dll" at run time, with the *_proc types below).

inline constexpr DWORD DISPLAY_DEVICE_ATTACHED_TO_DESKTOP = 0x00000001;
inline constexpr DWORD DISPLAY_DEVICE_PRIMARY_DEVICE = 0x00000004;
inline constexpr DWORD DISPLAY_DEVICE_MIRRORING_DRIVER = 0x00000008;
// Monitors.
inline constexpr DWORD DISPLAY_DEVICE_ACTIVE = 0x00000001;
inline constexpr DWORD DISPLAY_DEVICE_ATTACHED = 0x00000002;

struct DISPLAY_DEVICEW {
    DWORD cb;  // sizeof(DISPLAY_DEVICEW), set by the caller
    char16_t DeviceName[32];
    char16_t DeviceString[128];
    DWORD StateFlags;
    char16_t DeviceID[128];
    char16_t DeviceKey[128];
};

// Without a device: display adapter `index` (0 first). With an adapter's name (any case): monitor
// `index` of that adapter. FALSE when there is no such device (ERROR_NO_MORE_FILES; an adapter name
// longer than 31 characters names none), when `cb` is not sizeof(DISPLAY_DEVICEW)
// (ERROR_INVALID_PARAMETER) or when the settings cannot be read (ERROR_INVALID_DATA).
BOOL EnumDisplayDevicesW(const char16_t* device, DWORD index, DISPLAY_DEVICEW* out);
using EnumDisplayDevicesW_proc = BOOL (*)(const char16_t*, DWORD, DISPLAY_DEVICEW*);

struct Monitor_object;  // never defined: a monitor handle is only passed back
using HMONITOR = Monitor_object*;

inline constexpr DWORD MONITOR_DEFAULTTONULL = 0;
inline constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
inline constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
inline constexpr DWORD MONITORINFOF_PRIMARY = 0x1;

struct MONITORINFO {
    DWORD cbSize;  // sizeof(MONITORINFO) or sizeof(MONITORINFOEXW), set by the caller
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};
// The extended record: the monitor's adapter name as well.
struct MONITORINFOEXW : MONITORINFO {
    char16_t szDevice[32];
};

// The monitor that the rectangle overlaps most. Where it overlaps none: by the flags, null, the
// primary monitor, or the monitor nearest to it. Null when the desktop has no monitor.
HMONITOR MonitorFromRect(const RECT* rect, DWORD flags);
using MonitorFromRect_proc = HMONITOR (*)(const RECT*, DWORD);

// The monitor's rectangles and flags, and with the extended record its adapter's name. FALSE with
// ERROR_INVALID_PARAMETER for a size that is neither record's, or a handle of no monitor of the
// desktop as it now stands.
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);
using GetMonitorInfoW_proc = BOOL (*)(HMONITOR, MONITORINFO*);

struct Device_context;  // never defined: a device-context handle is only passed back
using HDC = Device_context*;

// Called for each monitor with its rectangle; returning FALSE stops the enumeration. The device
// context is always null (the whole desktop is enumerated).
using MONITORENUMPROC = BOOL (*)(HMONITOR monitor, HDC context, RECT* rect, LPARAM data);
// Every monitor of the desktop in adapter order. FALSE when the callback stopped it or the settings
// cannot be read.
BOOL EnumDisplayMonitors(MONITORENUMPROC callback, LPARAM data);

// ---- Device contexts of displays and their colour (GDI).

// A context of the primary display for "DISPLAY" (any case), else of the monitor whose adapter has
// this name. Null with ERROR_INVALID_PARAMETER for an empty or unknown name or a display not on the
// desktop. Every context is given back with DeleteDC.
HDC CreateDCW(const char16_t* driver);
// FALSE with ERROR_INVALID_HANDLE for a handle CreateDCW did not give out or that was deleted.
BOOL DeleteDC(HDC context);

// The full path (Windows form) of the profile the display uses: the last profile associated with its
// monitor, in the colour folder (or, for the primary display, LUMORA_DISPLAY_PROFILE). *size is the
// buffer's room in characters; it receives the characters written, terminator included. FALSE when the
// display uses no profile (ERROR_FILE_NOT_FOUND; Windows would name a default profile, we name none),
// and FALSE with ERROR_INSUFFICIENT_BUFFER and the room needed in *size when the buffer is null or
// too small.
BOOL GetICMProfileW(HDC context, DWORD* size, char16_t* file_name);

// Called with each profile's full path; returning 0 stops the enumeration.
using ICMENUMPROCW = int (*)(char16_t* file_name, LPARAM data);
// Each profile associated with the display, in the order of association (for the primary display with
// LUMORA_DISPLAY_PROFILE set, that profile alone). The last callback's answer; -1 when the display has
// no profile or the context is not valid.
int EnumICMProfilesW(HDC context, ICMENUMPROCW callback, LPARAM data);

// A ramp is 3 x 256 words: red, green, blue. FALSE with ERROR_INVALID_PARAMETER for a null ramp, with
// ERROR_INVALID_HANDLE for a context that is not valid. Setting writes the settings file.
inline constexpr std::size_t gamma_ramp_words = 3 * 256;
BOOL GetDeviceGammaRamp(HDC context, WORD* ramp);
BOOL SetDeviceGammaRamp(HDC context, const WORD* ramp);

// ---- The run's display profile (no Windows call: the stand-in viewer's option).

// The profile the primary display uses for the rest of this process (a POSIX path or a Windows path),
// in place of LUMORA_DISPLAY_PROFILE and of the primary monitor's associations; the settings file is
// not changed. An empty path takes it back.
void set_run_display_profile(const std::string& path);

// ---- The system folder.

// The system folder (Windows form, no trailing "\"). Windows semantics: the characters written without
// the terminator; when the buffer is too small, the room needed with the terminator and nothing
// written. 0 (last error set) when the folder cannot be had.
UINT GetSystemDirectoryW(char16_t* buffer, UINT size);

}  // namespace win

#endif  // LUMORA_PLATFORM_WIN_INCLUDE_WIN_DISPLAY_H
