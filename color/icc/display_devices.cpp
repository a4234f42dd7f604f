// Display services: the run-time bindings of User32 and mscms, display devices and monitors.
#include "color/icc/display_profile.h"

#include <algorithm>
#include <limits>

#include "color/icc/display_internal.h"
#include "color/icc/system_module.h"
#include "rtl/text/message_lookup.h"
#include "win/window.h"

namespace {

// Answers questions about display devices and monitors through entry points taken from system
// modules at run time. Each module has a process-wide record of entries and a flag here, which
// bind_module fills and sets together after a complete load. The queries that call through user32
// bind it first and return their own failure result when that does not work. A monitor lookup by
// name also passes a Monitor_search through the system's enumeration to disp_monitor_enum_proc,
// which relies on its caller having bound User32.
Disp_user32_entries user32;
bool user32_bound = false;
Disp_mscms_entries mscms;
bool mscms_bound = false;

// What disp_monitor_rect looks for and what it finds.
struct Monitor_search {
    // Borrowed from the caller's descriptor, which must stay alive and unchanged until the
    // enumeration has returned.
    const char16_t* name = nullptr;  // at most disp_max_device_name units compared
    std::size_t length = 0;
    bool found = false;
    win::RECT rect{};
};

void show_failure(const char16_t* text)
{
    win::MessageBoxW(nullptr, text, nullptr, win::MB_OK);
}

// Binds a module once: loads it and takes its entries; on failure shows the message of the step that
// failed and leaves the binding to be tried again.
template <class Entries, class Bind>
Cond_value bind_module(bool& bound, Entries& bound_entries, const char16_t* module_name, const char16_t* no_module,
                       const char16_t* no_entries, Bind bind)
{
    // The flag alone decides, so a bound module costs no further load and shows no message.
    if (bound) {
        return cond_normal;
    }
    const win::HMODULE module = icc_load_system_module(module_name);
    if (module == nullptr) {
        show_failure(no_module);
        return disp_status_not_bound;
    }
    // The entries are gathered in a local record, so a module that lacks one of them leaves the
    // shared record as it was, not half filled.
    Entries entries;
    if (!bind(module, entries)) {
        show_failure(no_entries);
        return disp_status_not_bound;
    }
    bound_entries = entries;
    bound = true;
    return cond_normal;
}

// A fresh record for EnumDisplayDevicesW.
win::DISPLAY_DEVICEW device_record()
{
    win::DISPLAY_DEVICEW record{};
    // The system requires the structure's size here before the call.
    record.cb = sizeof record;
    return record;
}

// Keeps a 64-bit result within LONG. A left edge of 2147483000 with a width of 1000 gives
// 2147484000, which becomes 2147483647 and does not wrap to a negative edge.
win::LONG clamp_to_long(std::int64_t value)
{
    return static_cast<win::LONG>(
        std::clamp<std::int64_t>(value, std::numeric_limits<win::LONG>::min(), std::numeric_limits<win::LONG>::max()));
}

}  // namespace

const Disp_user32_entries& disp_user32()
{
    return user32;
}

const Disp_mscms_entries& disp_mscms()
{
    return mscms;
}

void disp_reset_bindings_for_tests()
{
    // The entries are cleared along with the flag, so disp_user32 shows null pointers until the
    // next binding.
    user32 = {};
    user32_bound = false;
    mscms = {};
    mscms_bound = false;
}

Cond_value disp_bind_user32()
{
    return bind_module(user32_bound, user32, u"User32.dll", u"Failed to load User32.dll.",
                       u"Failed to retrieve User32.dll entry points. ",
                       [](win::HMODULE module, Disp_user32_entries& entries) {
                           // The chain stops at the first entry that is not found; bind_module
                           // then drops the partly filled record.
                           return icc_bind_entry(module, "EnumDisplayDevicesW", entries.enum_display_devices) &&
                                  icc_bind_entry(module, "GetMonitorInfoW", entries.get_monitor_info) &&
                                  icc_bind_entry(module, "MonitorFromRect", entries.monitor_from_rect);
                       });
}

Cond_value disp_bind_mscms()
{
    return bind_module(
        mscms_bound, mscms, u"mscms.dll", u"Failed to load mscms.dll - no ICC",
        u"Failed to retrieve mscms.dll entry points - no ICC", [](win::HMODULE module, Disp_mscms_entries& entries) {
            return icc_bind_entry(module, "GetColorDirectoryW", entries.get_color_directory) &&
                   icc_bind_entry(module, "AssociateColorProfileWithDeviceW", entries.associate_profile) &&
                   icc_bind_entry(module, "InstallColorProfileW", entries.install_profile);
        });
}

int disp_count_attached_displays()
{
    if (!cond_ok(disp_bind_user32())) {
        return 0;
    }
    int count = 0;
    auto record = device_record();
    // The index runs over all display devices, attached or not, until the call reports no more.
    // With devices 0 and 2 attached and 1 not, the loop makes three successful calls and counts 2.
    for (win::DWORD index = 0; user32.enum_display_devices(nullptr, index, &record); ++index) {
        if ((record.StateFlags & win::DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) != 0) {
            ++count;
        }
        // A fresh record restores the size field and carries no flags or name over from the
        // previous device.
        record = device_record();
    }
    return count;
}

int disp_device_name(String_desc* out, int index)
{
    dsc_clear_w(out);
    // A negative index is refused before the cast to unsigned, which would turn -1 into
    // 4294967295. The output is already empty by then, so both failures leave it so.
    if (index < 0 || !cond_ok(disp_bind_user32())) {
        return 0;
    }
    auto record = device_record();
    // The index is a position among all devices, not among the attached ones. With 0 and 2
    // attached and 1 not, indexes 1 and 2 both give the name of device 2.
    for (auto at = static_cast<win::DWORD>(index); user32.enum_display_devices(nullptr, at, &record); ++at) {
        if ((record.StateFlags & win::DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) != 0) {
            dsc_assign_cstr_w(out, record.DeviceName);
            return 1;
        }
        record = device_record();
    }
    return 0;
}

void disp_monitor_label(String_desc* out, const String_desc* device_name)
{
    msg_get_text_w(tqm_monitor_colpdisp, out, 0);
    const std::size_t length = device_name != nullptr ? dsc_length_w(device_name) : 0;
    // A null or empty device name puts the terminator right after the blank, so the label then
    // ends in the blank. For "\\.\DISPLAY2" the text added is " 2".
    const char16_t number[] = {u' ', length > 0 ? dsc_unit_at_w(device_name, length - 1) : u'\0', u'\0'};
    dsc_append_cstr_w(out, number);
}

Cond_value disp_monitor_from_rect(String_desc* name, std::int32_t x, std::int32_t y, std::int32_t width,
                                  std::int32_t height, Disp_work_area* work_area)
{
    const Cond_value bound = disp_bind_user32();
    if (!cond_ok(bound)) {
        return bound;
    }
    // Wide arithmetic: a rectangle reaching past the 32-bit range ends at its edge.
    const win::RECT rect{x, y, clamp_to_long(std::int64_t{x} + width), clamp_to_long(std::int64_t{y} + height)};
    // With this flag the system picks the closest monitor even when the rectangle touches none.
    const win::HMONITOR monitor = user32.monitor_from_rect(&rect, win::MONITOR_DEFAULTTONEAREST);
    win::MONITORINFOEXW info{};
    // The size of the extended structure tells the system to fill in szDevice as well, which the
    // plain MONITORINFO does not have.
    info.cbSize = sizeof info;
    if (!user32.get_monitor_info(monitor, &info) || info.szDevice[0] == u'\0') {
        return 0;
    }
    dsc_assign_cstr_w(name, info.szDevice);
    // Disp_work_area goes left, right, top, bottom while RECT goes left, top, right, bottom, so
    // the fields are passed one by one.
    if (work_area != nullptr) {
        *work_area = Disp_work_area{info.rcWork.left, info.rcWork.right, info.rcWork.top, info.rcWork.bottom};
    }
    return cond_normal;
}

// Calls through the bound entry without checking it, so User32 must be bound before an enumeration
// starts.
win::BOOL disp_monitor_enum_proc(win::HMONITOR monitor, win::HDC /*context*/, win::RECT* /*rect*/, win::LPARAM data)
{
    auto& search = *reinterpret_cast<Monitor_search*>(data);
    win::MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    // FALSE ends the enumeration; a match recorded before that stays in the search record.
    if (!user32.get_monitor_info(monitor, &info)) {
        return win::FALSE;
    }
    const std::u16string_view device(info.szDevice);
    // Both sides are cut to the same 31 units, the wanted name by disp_monitor_rect.
    if (device.substr(0, disp_max_device_name) == std::u16string_view(search.name, search.length)) {
        search.found = true;
        search.rect = info.rcMonitor;
    }
    // The enumeration goes on after a match, so if several monitors report the same device name
    // the last one supplies the rectangle.
    return win::TRUE;
}

bool disp_monitor_rect(const String_desc* device_name, std::int32_t* x, std::int32_t* y, std::int32_t* width,
                       std::int32_t* height)
{
    if (device_name == nullptr || !cond_ok(disp_bind_user32())) {
        return false;
    }
    // This local copy holds the text that the search record points to, and it lives until the
    // function returns, after the synchronous enumeration has ended.
    String_desc wanted{dsc_type_w};
    dsc_assign_w(&wanted, device_name);
    Monitor_search search;
    search.name = dsc_cstr_w(&wanted);
    search.length = std::min(dsc_length_w(&wanted), disp_max_device_name);
    win::EnumDisplayMonitors(disp_monitor_enum_proc, reinterpret_cast<win::LPARAM>(&search));
    // The found flag decides, not the result of the enumeration. The position is in desktop
    // coordinates, so x or y is negative for a monitor left of or above the primary one.
    if (!search.found) {
        return false;
    }
    *x = search.rect.left;
    *y = search.rect.top;
    *width = clamp_to_long(std::int64_t{search.rect.right} - search.rect.left);
    *height = clamp_to_long(std::int64_t{search.rect.bottom} - search.rect.top);
    return true;
}
