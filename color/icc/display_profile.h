// Displays of the machine: which display devices are attached, where a monitor lies on the desktop,
// which ICC profile the colour system uses for a display, the colour folder, installing a profile
// there and associating it with a display, and a display's gamma ramp.
//
// The display enumeration of "User32.dll" and the profile management of "mscms.dll" are bound at run
// time, on first use, and stay bound for the process; the GDI colour functions (device contexts, the
// display's profile, gamma ramps) are called directly. A binding that fails shows a message box each
// time it is tried and makes the calling operation fail with its own failure result (0, false or an
// empty text); the next call tries again.
//
// Display device names ("\\.\DISPLAY1") hold at most 31 characters; longer names are refused before
// any system call. An absent or empty name means the first display device ("DISPLAY", the primary
// display, for the profile lookups).
//
// Condition values: tqm_failed_install_profile (installation failed), tqm_no_standard_profile (no
// display device, no monitor, or the association failed), zazo_vmgeterr (no memory).
//
// Process-wide bindings, unlocked: one thread at a time (in the plug-in, the user-interface thread).
#ifndef LUMORA_COLOR_ICC_DISPLAY_PROFILE_H
#define LUMORA_COLOR_ICC_DISPLAY_PROFILE_H

#include <cstdint>
#include <memory>

#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"
#include "win/display.h"

// Longest display device name: the record's field holds 32 units with the terminator.
inline constexpr std::size_t disp_max_device_name = 31;
// The status of a binding that failed (low bit clear).
inline constexpr Cond_value disp_status_not_bound = 0;

// ---- Binding.

// 1 at once when bound; else loads the module and its entries (User32: EnumDisplayDevicesW,
// GetMonitorInfoW, MonitorFromRect; mscms: GetColorDirectoryW, AssociateColorProfileWithDeviceW,
// InstallColorProfileW). On failure a message box shows "Failed to load User32.dll." or "Failed to
// retrieve User32.dll entry points. " ("Failed to load mscms.dll - no ICC", "Failed to retrieve
// mscms.dll entry points - no ICC") and the result is disp_status_not_bound.
[[nodiscard]] Cond_value disp_bind_user32();
[[nodiscard]] Cond_value disp_bind_mscms();

// ---- Displays and monitors.

// The display devices attached to the desktop.
int disp_count_attached_displays();
// The name of the first display device at or after `index` that is attached to the desktop: nonzero;
// 0 with `out` emptied when the devices end first.
int disp_device_name(String_desc* out, int index);
// The text of tqm_monitor_colpdisp, a blank and the device name's last character (its display number).
void disp_monitor_label(String_desc* out, const String_desc* device_name);

// A monitor's work area, in this order.
struct Disp_work_area {
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t top = 0;
    std::int32_t bottom = 0;
};

// The name of the monitor nearest to the rectangle (x, y, x + width, y + height, kept within the 32-bit
// range), with its work area when `work_area` is given: 1 when a name was found, 0 when the monitor
// has no information or no name, the binding's status when User32 cannot be bound.
Cond_value disp_monitor_from_rect(String_desc* name, std::int32_t x, std::int32_t y, std::int32_t width,
                                  std::int32_t height, Disp_work_area* work_area);
// The rectangle of the monitor whose device name equals the given one (its first 31 characters, case
// as given) as position and size: true when a monitor matched; the outputs are untouched otherwise.
bool disp_monitor_rect(const String_desc* device_name, std::int32_t* x, std::int32_t* y, std::int32_t* width,
                       std::int32_t* height);
// The enumeration callback of disp_monitor_rect: `data` is its search record.
win::BOOL disp_monitor_enum_proc(win::HMONITOR monitor, win::HDC context, win::RECT* rect, win::LPARAM data);

// ---- Monitor profile and colour folder.

// The full file name of the profile the display uses (null or empty: the primary display): true, or
// false with `out` as it was when there is no context, no profile, or an empty name. The plug-in's entry.
bool disp_get_monitor_profile(String_desc* out, const String_desc* display);
// True when the display has profiles to enumerate.
bool disp_has_icm_profiles(const String_desc* display);
// The enumeration callback of disp_has_icm_profiles: always goes on.
int disp_icm_enum_proc(char16_t* file_name, win::LPARAM data);
// The colour folder followed by "\", or empty when it cannot be had.
void disp_color_directory(String_desc* out);

// ---- Installing and associating.

// Installs the profile file into the colour folder: the mscms binding's failure, tqm_failed_install_
// profile, or with `associate` the result of associating the installed copy (the colour folder, the
// path's file name and type) with the display; else 1.
[[nodiscard]] Cond_value disp_install_profile(const String_desc* path, bool associate, const String_desc* device_name);
// Associates the profile (unless the path is empty) with the first monitor of the display device: a
// binding's failure, 0 for a name over 31 characters, tqm_no_standard_profile when there is no such
// adapter or monitor or the association fails; else 1.
[[nodiscard]] Cond_value disp_associate_profile(const String_desc* device_name, const String_desc* profile_path);

// ---- Gamma ramps.

// The layout the system's gamma functions read and write: 3 channels of 256 16-bit entries.
struct Gamma_ramp {
    std::uint16_t channels = 3;
    std::uint16_t entries = 256;
    std::uint16_t entry_bytes = 2;
    std::uint16_t values[win::gamma_ramp_words] = {};  // red, green, blue
};

// A ramp read from a display, to be set back later; the device name is empty for the first display.
struct Saved_gamma_ramp {
    String_desc device{dsc_type_w};
    Gamma_ramp ramp;
};
using Saved_gamma_slot = std::unique_ptr<Saved_gamma_ramp>;

// Reads the display's ramp into `ramp->values`: false for a name of 32 characters or more or when
// the display has no context or ramp.
bool disp_get_gamma_ramp(const String_desc* device_name, Gamma_ramp* ramp);
// Sets the display's ramp from `ramp->values`. Without a name, the first display device, as reading
// does, so that a ramp saved from it can be restored. False for a name of 32 characters or more or
// when the ramp cannot be set.
bool disp_set_gamma_ramp(const Gamma_ramp* ramp, const String_desc* device_name);
// Sets the linear ramp (entry i of each channel i x 257): 1, or 0 when it cannot be set.
[[nodiscard]] Cond_value disp_reset_gamma_ramp(const String_desc* device_name);
// Frees what the slot held, reads the display's ramp into a new record and stores it in the slot:
// 1, or 0 with the slot empty when the ramp cannot be read; zazo_vmgeterr when memory runs out.
[[nodiscard]] Cond_value disp_save_gamma_ramp(Saved_gamma_slot& slot, const String_desc* device_name);
// 1 for an empty slot; else sets the saved ramp on its display, empties the slot and answers 1 or 0
// by the setting.
[[nodiscard]] Cond_value disp_restore_gamma_ramp(Saved_gamma_slot& slot);

#endif  // LUMORA_COLOR_ICC_DISPLAY_PROFILE_H
