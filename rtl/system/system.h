// rtl/system: the system run-time over the Windows stand-ins: files and streams (file_stream.h, fs_ops.h,
// file_replace.h), paths (path_parts.h), the installation key and logical names (install_key.h), settings
// (settings_store.h), data folders (data_folders.h) and OS services (os_services.h).
#ifndef LUMORA_RTL_SYSTEM_SYSTEM_H
#define LUMORA_RTL_SYSTEM_SYSTEM_H

#include "rtl/system/data_folders.h"
#include "rtl/system/file_handle.h"
#include "rtl/system/file_replace.h"
#include "rtl/system/file_stream.h"
#include "rtl/system/fs_errors.h"
#include "rtl/system/fs_ops.h"
#include "rtl/system/install_key.h"
#include "rtl/system/os_services.h"
#include "rtl/system/path_parts.h"
#include "rtl/system/settings_store.h"
#include "rtl/system/system_services.h"
#include "rtl/system/version_info.h"

#endif  // LUMORA_RTL_SYSTEM_SYSTEM_H
