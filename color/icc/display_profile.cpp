// Display services: the display's profile, the colour folder, installing and associating profiles,
// and gamma ramps.
#include "color/icc/display_profile.h"

#include <algorithm>
#include <new>

#include "color/icc/display_internal.h"
#include "rtl/system/path_parts.h"

namespace {

// Room for the profile's file name, in characters (GetICMProfileW) and the colour folder, in bytes
// (GetColorDirectoryW), as the colour system is asked.
constexpr win::DWORD profile_name_units = 1024;
// Counted in bytes, so the buffer made from it holds 512 UTF-16 units.
constexpr win::DWORD colour_folder_bytes = 1024;

// A device context, deleted on every way out.
class Display_context {
public:
    // The context is null when the system cannot create it; users must test get() before passing
    // it on.
    explicit Display_context(const char16_t* driver) : context_(win::CreateDCW(driver)) {}
    ~Display_context()
    {
        if (context_ != nullptr) {
            win::DeleteDC(context_);
        }
    }
    // Not copyable, since two owners would each delete the same context.
    Display_context(const Display_context&) = delete;
    Display_context& operator=(const Display_context&) = delete;
    win::HDC get() const { return context_; }

private:
    win::HDC context_;
};

// Treats a null descriptor and an empty one alike, as no name given.
bool has_text(const String_desc* text)
{
    return text != nullptr && !dsc_is_empty_w(text);
}

// The terminated text of the display given, or "DISPLAY" (the primary display) without one.
String_desc display_or_primary(const String_desc* display)
{
    String_desc driver{dsc_type_w};
    if (has_text(display)) {
        dsc_assign_w(&driver, display);
    } else {
        dsc_assign_cstr_w(&driver, u"DISPLAY");
    }
    return driver;
}

// The device a gamma operation works on: the name given, else the first display device. False for a
// name of 32 characters or more, or when there is no first device.
bool gamma_device(const String_desc* device_name, String_desc* out)
{
    if (has_text(device_name)) {
        if (dsc_length_w(device_name) > disp_max_device_name) {
            return false;
        }
        dsc_assign_w(out, device_name);
        return true;
    }
    if (!cond_ok(disp_bind_user32())) {
        return false;
    }
    win::DISPLAY_DEVICEW first{};
    first.cb = sizeof first;
    // Takes device 0 whether or not it is attached to the desktop, unlike disp_device_name, which
    // skips unattached devices.
    if (!disp_user32().enum_display_devices(nullptr, 0, &first)) {
        return false;
    }
    dsc_assign_cstr_w(out, first.DeviceName);
    return true;
}

}  // namespace

bool disp_get_monitor_profile(String_desc* out, const String_desc* display)
{
    String_desc driver = display_or_primary(display);
    const Display_context context(dsc_cstr_w(&driver));
    if (context.get() == nullptr) {
        return false;
    }
    char16_t name[profile_name_units] = {};
    // Passed in as the buffer's capacity in characters; the name is then read up to its
    // terminator.
    win::DWORD size = profile_name_units;
    // The buffer starts zeroed, so a call that succeeds without writing a name is caught by the
    // test of the first unit.
    if (!win::GetICMProfileW(context.get(), &size, name) || name[0] == u'\0') {
        return false;
    }
    dsc_assign_cstr_w(out, name);
    return true;
}

int disp_icm_enum_proc(char16_t* /*file_name*/, win::LPARAM /*data*/)
{
    // A nonzero answer continues the enumeration, and the last answer becomes the result of
    // EnumICMProfilesW, which disp_has_icm_profiles tests.
    return 1;
}

bool disp_has_icm_profiles(const String_desc* display)
{
    String_desc driver = display_or_primary(display);
    const Display_context context(dsc_cstr_w(&driver));
    // EnumICMProfilesW gives -1 when there is no profile to enumerate; otherwise it gives the
    // callback's last answer, here 1. The null test comes first, so a missing context never
    // reaches the call.
    return context.get() != nullptr && win::EnumICMProfilesW(context.get(), disp_icm_enum_proc, 0) >= 0;
}

void disp_color_directory(String_desc* out)
{
    // Emptied first, so each early return below leaves an empty text.
    dsc_clear_w(out);
    if (!cond_ok(disp_bind_mscms())) {
        return;
    }
    char16_t folder[colour_folder_bytes / sizeof(char16_t)] = {};
    // This call takes the size in bytes, unlike GetICMProfileW above, which takes characters.
    win::DWORD size = colour_folder_bytes;
    if (!disp_mscms().get_color_directory(nullptr, folder, &size) || folder[0] == u'\0') {
        return;
    }
    // The buffer's last unit stays 0, so the text ends inside it whatever the call wrote.
    folder[std::size(folder) - 1] = u'\0';
    dsc_assign_cstr_w(out, folder);
    dsc_append_cstr_w(out, u"\\");
}

Cond_value disp_install_profile(const String_desc* path, bool associate, const String_desc* device_name)
{
    const Cond_value bound = disp_bind_mscms();
    if (!cond_ok(bound)) {
        return bound;
    }
    String_desc source{dsc_type_w};
    // A null path leaves the source empty, and the installation is still attempted with it.
    if (path != nullptr) {
        dsc_assign_w(&source, path);
    }
    // The null first argument names the local machine.
    if (!disp_mscms().install_profile(nullptr, dsc_cstr_w(&source))) {
        return tqm_failed_install_profile;
    }
    if (!associate) {
        return bound;
    }
    // The colour system associates the installed copy, which lies in the colour folder under the
    // source file's name.
    String_desc name{dsc_type_w};
    String_desc type{dsc_type_w};
    String_desc installed{dsc_type_w};
    (void)path_split(&source, &name, nullptr, &type);
    // The folder comes back with its closing backslash, so the file name can follow directly. With
    // the folder "C:\color\", the source "D:\in\a.icc" becomes "C:\color\a.icc". No dot is added
    // between name and type.
    disp_color_directory(&installed);
    dsc_append_w(&installed, &name);
    dsc_append_w(&installed, &type);
    return disp_associate_profile(device_name, &installed);
}

Cond_value disp_associate_profile(const String_desc* device_name, const String_desc* profile_path)
{
    // Both modules are bound before any device is looked up: User32 finds the adapter and its
    // monitor, mscms makes the association.
    const Cond_value user32_bound = disp_bind_user32();
    if (!cond_ok(user32_bound)) {
        return user32_bound;
    }
    const Cond_value mscms_bound = disp_bind_mscms();
    if (!cond_ok(mscms_bound)) {
        return mscms_bound;
    }
    String_desc adapter{dsc_type_w};
    if (has_text(device_name)) {
        if (dsc_length_w(device_name) > disp_max_device_name) {
            return 0;
        }
        dsc_assign_w(&adapter, device_name);
    } else {
        win::DISPLAY_DEVICEW first{};
        first.cb = sizeof first;
        if (!disp_user32().enum_display_devices(nullptr, 0, &first)) {
            return tqm_no_standard_profile;
        }
        dsc_assign_cstr_w(&adapter, first.DeviceName);
    }
    win::DISPLAY_DEVICEW monitor{};
    monitor.cb = sizeof monitor;
    // Given an adapter's name in place of null, the same call enumerates the monitors on that
    // adapter; index 0 is its first.
    if (!disp_user32().enum_display_devices(dsc_cstr_w(&adapter), 0, &monitor)) {
        return tqm_no_standard_profile;
    }
    // With an empty path the adapter and monitor must still exist, but nothing is associated and
    // the result is success.
    if (has_text(profile_path)) {
        String_desc profile{dsc_type_w};
        dsc_assign_w(&profile, profile_path);
        // The profile is tied to the monitor's device ID, not to the adapter name used to find it.
        if (!disp_mscms().associate_profile(nullptr, dsc_cstr_w(&profile), monitor.DeviceID)) {
            return tqm_no_standard_profile;
        }
    }
    return mscms_bound;
}

bool disp_get_gamma_ramp(const String_desc* device_name, Gamma_ramp* ramp)
{
    String_desc device{dsc_type_w};
    // A null ramp is refused first, before gamma_device can try to bind User32 and perhaps show a
    // message.
    if (ramp == nullptr || !gamma_device(device_name, &device)) {
        return false;
    }
    const Display_context context(dsc_cstr_w(&device));
    // Only the values array is handed over; the three fields before it keep what they held.
    return context.get() != nullptr && win::GetDeviceGammaRamp(context.get(), ramp->values) != 0;
}

bool disp_set_gamma_ramp(const Gamma_ramp* ramp, const String_desc* device_name)
{
    String_desc device{dsc_type_w};
    if (ramp == nullptr || !gamma_device(device_name, &device)) {
        return false;
    }
    const Display_context context(dsc_cstr_w(&device));
    return context.get() != nullptr && win::SetDeviceGammaRamp(context.get(), ramp->values) != 0;
}

Cond_value disp_reset_gamma_ramp(const String_desc* device_name)
{
    // The nothrow form turns a lack of memory into a status instead of an exception.
    std::unique_ptr<Gamma_ramp> ramp(new (std::nothrow) Gamma_ramp);
    if (!ramp) {
        return zazo_vmgeterr;
    }
    for (std::size_t i = 0; i < win::gamma_ramp_words; ++i) {
        // The remainder restarts the ramp for each channel, and 257 stretches 0..255 over the full
        // 16-bit range: entry 128 gives 32896, entry 255 gives 65535, and entry 256 starts the
        // next channel at 0.
        ramp->values[i] = static_cast<std::uint16_t>(std::min<std::size_t>((i % 256) * 257, 0xFFFF));
    }
    return disp_set_gamma_ramp(ramp.get(), device_name) ? cond_normal : 0;
}

Cond_value disp_save_gamma_ramp(Saved_gamma_slot& slot, const String_desc* device_name)
{
    // The earlier ramp is dropped before anything can fail, so it is gone even when the new
    // reading does not succeed.
    slot.reset();
    Saved_gamma_slot saved(new (std::nothrow) Saved_gamma_ramp);
    if (!saved) {
        return zazo_vmgeterr;
    }
    if (!disp_get_gamma_ramp(device_name, &saved->ramp)) {
        return 0;
    }
    // Without a name the device stays empty, and restoring then looks up the first display device
    // again at that time.
    if (has_text(device_name)) {
        dsc_assign_w(&saved->device, device_name);
    }
    // The slot receives the record only once it is complete.
    slot = std::move(saved);
    return cond_normal;
}

Cond_value disp_restore_gamma_ramp(Saved_gamma_slot& slot)
{
    // Restoring a second time is therefore harmless and reports success.
    if (!slot) {
        return cond_normal;
    }
    const bool set = disp_set_gamma_ramp(&slot->ramp, &slot->device);
    // The slot is emptied even when the setting failed, so the same ramp cannot be tried again.
    // The result is kept in a local because this frees the record.
    slot.reset();
    return set ? cond_normal : 0;
}
