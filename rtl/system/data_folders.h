// Data folders: where the library finds its ICC profiles, conversion data, test charts, standards,
// measurements, fonts, printer set-ups and drivers.
//
// Each folder follows one rule: a folder the application configured at run time wins, then a folder
// below a configured data root, then the translation of a logical name of the installation key
// (install_key.h), and last a folder beside the running program (in the plug-in, the host
// application's folder). A rule takes a candidate only when it is not empty. Folders come back ending
// in "\", except translations, which are handed out exactly as configured.
//
// The configured roots are shared by all threads. Each access holds a critical section only while it
// copies the roots in or out, never while the registry or the file system is asked.
//
// Texts are 16-bit descriptors unless a routine ends in `_n` (the 16-bit result as ANSI).
#ifndef LUMORA_RTL_SYSTEM_DATA_FOLDERS_H
#define LUMORA_RTL_SYSTEM_DATA_FOLDERS_H

#include "rtl/text/string_desc.h"

// ---- Configured roots. Setters store the folder normalised (dir_normalize_folder); an empty folder
// clears the root.

// The root below which "CC", "ICC", "Testcharts", "Standards" and "Measurements" are looked for.
void dir_set_data_root(const String_desc* folder);
void dir_get_data_root(String_desc* out);
// A second root, asked first for "Standards" and "Measurements". Its getter gives the program folder
// while it is empty.
void dir_set_user_data_root(const String_desc* folder);
void dir_get_user_data_root(String_desc* out);
void dir_set_icc_folder(const String_desc* folder);
void dir_set_standards_folder(const String_desc* folder);
// Kept for the application; no folder rule uses it.
void dir_set_spare_root(const String_desc* folder);
void dir_get_spare_root(String_desc* out);

// The path as a folder: device and directory joined with name and type, "\" as separator, ending in
// exactly one "\" ("D:/data" gives "D:\data\"). A path that does not parse gets only the "\".
void dir_normalize_folder(const String_desc* path, String_desc* out);

// ---- Folder rules.

// ICC folder; data root + "ICC"; "QVN_ICC:"; program folder + "ICC".
void dir_get_icc_folder(String_desc* out);
// The ICC folder + "Reference Printer Profiles\".
void dir_get_reference_printer_folder(String_desc* out);
// Data root + "CC"; "QVN_CC:"; program folder + "CC".
void dir_get_cc_folder(String_desc* out);
// Data root + "Testcharts"; program folder + "Testcharts".
void dir_get_testcharts_folder(String_desc* out);
// Standards folder; user data root + "Standards"; data root + "Standards"; program folder + "Standards".
void dir_get_standards_folder(String_desc* out);
// User data root + "Measurements"; data root + "Measurements"; program folder + "Measurements".
void dir_get_measurements_folder(String_desc* out);
// "QVN_FONTLIB:"; program folder + "Fontlib".
void dir_get_fontlib_folder(String_desc* out);
// "QVN_KELM_PRINTER_SETUP:"; program folder.
void dir_get_printer_setup_folder(String_desc* out);
// "QVN_DRIVER" when it names an existing folder; program folder.
void dir_get_driver_folder(String_desc* out);
// Data root; program folder.
void dir_get_data_root_or_program_folder(String_desc* out);
// The application-data folder shared by all users + "\Vrk\"; when the system has none, the CC folder
// without its last three units + "AppData\".
void dir_get_common_data_folder(String_desc* out);

void dir_get_icc_folder_n(String_desc* out);
void dir_get_reference_printer_folder_n(String_desc* out);
void dir_get_cc_folder_n(String_desc* out);
void dir_get_testcharts_folder_n(String_desc* out);
void dir_get_data_root_or_program_folder_n(String_desc* out);

// ---- Other folder routines.

// out = folder joined with name; with `fall_back` set and no such file or folder, out = the name alone.
void dir_pick_existing(String_desc* out, const String_desc* folder, const String_desc* name, bool fall_back);
// 0 when a temporary file can be made in the folder (and is deleted again), else 1.
int dir_is_not_writable(const String_desc* folder);
// 1 when the folder holds no entry (also when it does not exist); with `ignore_empty_subfolders`, 1
// when neither it nor any folder below it holds a file. Else 0. Folders nested deeper than
// dir_empty_tree_max_depth count as holding something, so that a cycle of links ends the walk.
inline constexpr int dir_empty_tree_max_depth = 64;
int dir_is_empty_tree(const String_desc* folder, bool ignore_empty_subfolders);

#endif  // LUMORA_RTL_SYSTEM_DATA_FOLDERS_H
