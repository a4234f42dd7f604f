// The public header of rtl/system: the system run-time: files, paths, registry, settings, OS services,
// threads. It lists what other modules may use: including it brings in all of them, and the layering check
// (module_layers.txt, tools/layering) refuses another module's include of any other header of this folder.
// A header used across modules for the first time is added here.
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
