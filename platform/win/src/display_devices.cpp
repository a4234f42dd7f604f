// Display devices and the monitors of the desktop, from the display settings.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "display_internal.h"
#include "win/display.h"
#include "win/files.h"

namespace win {

namespace {

using detail::Display_adapter;
using detail::Display_device;
using detail::Display_settings;

// Copies a field into a fixed record field with its terminator; the settings never hold longer texts.
template <std::size_t N>
void put_field(char16_t (&field)[N], const std::u16string& text)
{
    const std::size_t units = std::min(text.size(), N - 1);
    std::copy_n(text.begin(), units, field);
    std::fill(field + units, field + N, u'\0');
}

void fill_record(const Display_device& device, DISPLAY_DEVICEW& out)
{
    put_field(out.DeviceName, device.name);
    put_field(out.DeviceString, device.text);
    out.StateFlags = device.flags;
    put_field(out.DeviceID, device.id);
    put_field(out.DeviceKey, device.key);
}

// A monitor handle is the adapter's position in the settings plus one, so that none is null. Adapters
// are not removed while a program runs; should the settings change under it, the handle names
// whatever stands at that position now, or nothing.
HMONITOR monitor_handle(std::size_t index)
{
    return reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(index + 1));
}

const Display_adapter* monitor_adapter(const Display_settings& settings, HMONITOR monitor)
{
    const auto value = reinterpret_cast<std::uintptr_t>(monitor);
    if (value == 0 || value > settings.adapters.size()) {
        return nullptr;
    }
    const auto& adapter = settings.adapters[value - 1];
    return detail::is_desktop_monitor(adapter) ? &adapter : nullptr;
}

std::int64_t overlap_area(const RECT& a, const RECT& b)
{
    const std::int64_t width = std::int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
    const std::int64_t height = std::int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
    return width > 0 && height > 0 ? width * height : 0;
}

// The distance from one rectangle to the other along each axis, 0 where they overlap; squared and
// summed, the nearness that MONITOR_DEFAULTTONEAREST orders by. A gap can span the whole 32-bit range
// twice over, whose square no integer type holds: doubles order such distances well enough.
double distance_squared(const RECT& a, const RECT& b)
{
    const auto dx = static_cast<double>(
        std::max<std::int64_t>({0, std::int64_t{b.left} - a.right, std::int64_t{a.left} - b.right}));
    const auto dy = static_cast<double>(
        std::max<std::int64_t>({0, std::int64_t{b.top} - a.bottom, std::int64_t{a.top} - b.bottom}));
    return dx * dx + dy * dy;
}

}  // namespace

BOOL EnumDisplayDevicesW(const char16_t* device, DWORD index, DISPLAY_DEVICEW* out)
{
    if (out == nullptr || out->cb != sizeof(DISPLAY_DEVICEW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Display_settings settings;
    if (detail::read_display_settings(settings) != ERROR_SUCCESS) {
        return FALSE;
    }
    const Display_device* found = nullptr;
    if (device == nullptr) {
        if (index < settings.adapters.size()) {
            found = &settings.adapters[index];
        }
    } else if (const auto* adapter = detail::find_adapter(settings, device);
               adapter != nullptr && index < adapter->monitors.size()) {
        found = &adapter->monitors[index];
    }
    if (found == nullptr) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    fill_record(*found, *out);
    return TRUE;
}

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags)
{
    Display_settings settings;
    if (rect == nullptr || detail::read_display_settings(settings) != ERROR_SUCCESS) {
        return nullptr;
    }
    const auto* primary = detail::primary_display(settings);
    std::size_t best = 0;
    std::int64_t best_area = 0;
    std::size_t nearest = 0;
    double nearest_distance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < settings.adapters.size(); ++i) {
        const auto& adapter = settings.adapters[i];
        if (!detail::is_desktop_monitor(adapter)) {
            continue;
        }
        if (const auto area = overlap_area(*rect, *adapter.rect); area > best_area) {
            best = i;
            best_area = area;
        }
        if (const auto distance = distance_squared(*rect, *adapter.rect); distance < nearest_distance) {
            nearest = i;
            nearest_distance = distance;
        }
    }
    if (best_area > 0) {
        return monitor_handle(best);
    }
    if (primary == nullptr) {
        return nullptr;  // no monitor at all
    }
    switch (flags) {
    case MONITOR_DEFAULTTONEAREST:
        return monitor_handle(nearest);
    case MONITOR_DEFAULTTOPRIMARY:
        return monitor_handle(static_cast<std::size_t>(primary - settings.adapters.data()));
    default:
        return nullptr;
    }
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info)
{
    if (info == nullptr || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Display_settings settings;
    if (detail::read_display_settings(settings) != ERROR_SUCCESS) {
        return FALSE;
    }
    const auto* adapter = monitor_adapter(settings, monitor);
    if (adapter == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->rcMonitor = *adapter->rect;
    info->rcWork = adapter->work.value_or(*adapter->rect);
    info->dwFlags = adapter == detail::primary_display(settings) ? MONITORINFOF_PRIMARY : 0;
    if (info->cbSize == sizeof(MONITORINFOEXW)) {
        put_field(static_cast<MONITORINFOEXW*>(info)->szDevice, adapter->name);
    }
    return TRUE;
}

BOOL EnumDisplayMonitors(MONITORENUMPROC callback, LPARAM data)
{
    Display_settings settings;
    if (callback == nullptr || detail::read_display_settings(settings) != ERROR_SUCCESS) {
        return FALSE;
    }
    for (std::size_t i = 0; i < settings.adapters.size(); ++i) {
        const auto& adapter = settings.adapters[i];
        if (!detail::is_desktop_monitor(adapter)) {
            continue;
        }
        RECT rect = *adapter.rect;
        if (callback(monitor_handle(i), nullptr, &rect, data) == FALSE) {
            return FALSE;
        }
    }
    return TRUE;
}

}  // namespace win
