// Internals of the display services shared by their sources and tests. Not for use outside color/icc.
#ifndef LUMORA_COLOR_ICC_DISPLAY_INTERNAL_H
#define LUMORA_COLOR_ICC_DISPLAY_INTERNAL_H

#include "win/display.h"
#include "win/mscms.h"

// The entries of the two bindings; null until bound.
struct Disp_user32_entries {
    win::EnumDisplayDevicesW_proc enum_display_devices = nullptr;
    win::GetMonitorInfoW_proc get_monitor_info = nullptr;
    win::MonitorFromRect_proc monitor_from_rect = nullptr;
};
struct Disp_mscms_entries {
    win::GetColorDirectoryW_proc get_color_directory = nullptr;
    win::AssociateColorProfileWithDeviceW_proc associate_profile = nullptr;
    win::InstallColorProfileW_proc install_profile = nullptr;
};

// Borrowed, process-wide; meaningful after a successful disp_bind_user32 / disp_bind_mscms.
const Disp_user32_entries& disp_user32();
const Disp_mscms_entries& disp_mscms();

// Forgets both bindings (the modules stay loaded), so that tests can bind again, under other settings.
void disp_reset_bindings_for_tests();

#endif  // LUMORA_COLOR_ICC_DISPLAY_INTERNAL_H
