// Paths and file names: a Windows path split into device, directory, name and type and joined
// again; joins of folders and names; file-name checks; UNC names of paths on shared or mapped
// drives.
//
// Paths are 16-bit descriptors. Every file open parses its path and joins it again first, so a path
// that does not parse is reported (rms_syn, 100052) before the file system is touched.
#ifndef LUMORA_RTL_SYSTEM_PATH_PARTS_H
#define LUMORA_RTL_SYSTEM_PATH_PARTS_H

#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// A path in four owned 16-bit parts, all empty when constructed:
//   device     the drive with its colon ("C:"), or empty
//   directory  from the device to the last separator, separator included, every "/" made "\"
//              ("\data\icc\"; "\\server\share\" for a UNC path)
//   name       the file name without its type
//   type       from the last "." of the last component, the "." included (".icc"), or empty
// Joining the four in this order gives the normalised path.
struct Path_parts {
    String_desc device{dsc_type_w};
    String_desc directory{dsc_type_w};
    String_desc name{dsc_type_w};
    String_desc type{dsc_type_w};

    // 1, or rms_syn when the path mixes "\" and "/", or holds a colon after a separator, a dot or
    // another colon; nothing is filled then. Fills only the parts that are still empty, so parts set
    // beforehand act as defaults the path cannot override (and a device is not taken into a UNC
    // directory).
    [[nodiscard]] Cond_value parse(const String_desc* path);
    // out = device + directory + name + type.
    void join(String_desc* out) const;
};

// The parse status; each output may be null. folder = device + directory; name without its type;
// type with its ".".
[[nodiscard]] Cond_value path_split(const String_desc* path, String_desc* name, String_desc* folder, String_desc* type);

// folder + "\" + name when both are non-empty, the folder does not end in "\", "/" or ":" and the
// name does not begin with "\" or "/"; else folder + name. A null name copies the folder; a null
// folder counts as empty.
void path_join(String_desc* out, const String_desc* folder, const String_desc* name);
// path_join, then "\" unless the result is empty or ends in "\" or "/".
void path_join_dir(String_desc* out, const String_desc* folder, const String_desc* name);

// The absolute form of the path (current folder and drive applied, "." and ".." resolved). When it
// cannot be made, `out` receives the path unchanged.
void path_get_full(String_desc* out, const String_desc* path);

// 1 when the component may name a file: not empty, not "." or "..", no unit below 32 and none of
// " / : < > \ |, no "*" or "?" unless wildcards are allowed, and not a reserved device name (CON,
// AUX, PRN, NUL, COM0-9, LPT0-9, CLOCK$, any case; with a type it is valid). Else 0.
int path_is_valid_file_name(const String_desc* component, bool allow_wildcards);
// 1; out = the component with each of \ / : * ? " < > | replaced by "_".
int path_replace_illegal_chars(const String_desc* component, String_desc* out);

// True when a UNC name is neither needed nor possible: the path is empty, already UNC, not rooted,
// or rooted with a reserved device name as its last component.
bool path_keeps_local_form(const String_desc* path);
// 1 for an empty path, or one on a drive letter whose root is a fixed drive; else 0.
int path_is_local_fixed_drive(const String_desc* path);

// 1 when `out` holds the path's UNC name or the path was kept as it is; 0 otherwise (`out` then
// holds the path, or is unchanged when nothing could be learnt). A path on a mapped drive takes the
// drive's remote name; one below a disk share of this computer becomes \\computer\share\rest
// (administrative shares such as C$ only with `include_special_shares`).
int path_to_unc(const String_desc* path, String_desc* out, bool include_special_shares);
// path_to_unc without special shares, as 1 or 0.
int path_to_unc_name(const String_desc* path, String_desc* out);
// Replaces the path by its UNC name unless it is on a local fixed drive or keeps its local form.
// 1 when it was replaced, else 0.
int path_make_unc(String_desc* path);

#endif  // LUMORA_RTL_SYSTEM_PATH_PARTS_H
