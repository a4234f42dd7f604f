// "User32.dll": the display functions that callers bind at run time (LoadLibraryW and GetProcAddress),
// exported under their Windows names. The functions themselves are those of win/display.h, so the
// module and a caller linked to the stand-ins directly see the same desktop.
#include <type_traits>

#include "win/display.h"

#define USER32_EXPORT extern "C" __attribute__((visibility("default")))

USER32_EXPORT win::BOOL EnumDisplayDevicesW(const char16_t* device, win::DWORD index, win::DISPLAY_DEVICEW* out)
{
    return win::EnumDisplayDevicesW(device, index, out);
}

USER32_EXPORT win::HMONITOR MonitorFromRect(const win::RECT* rect, win::DWORD flags)
{
    return win::MonitorFromRect(rect, flags);
}

USER32_EXPORT win::BOOL GetMonitorInfoW(win::HMONITOR monitor, win::MONITORINFO* info)
{
    return win::GetMonitorInfoW(monitor, info);
}

// Callers bind the entries with the types of win/display.h: the exports must have exactly those.
static_assert(std::is_same_v<decltype(&::EnumDisplayDevicesW), win::EnumDisplayDevicesW_proc>);
static_assert(std::is_same_v<decltype(&::MonitorFromRect), win::MonitorFromRect_proc>);
static_assert(std::is_same_v<decltype(&::GetMonitorInfoW), win::GetMonitorInfoW_proc>);
