// Loading profiles by file name, optionally through the process-wide profile cache, and the summary
// of a profile file.
//
// The cache starts switched off and, once switched on, stays on for the rest of the process; it is
// searched on every load either way, so what was cached keeps serving. The plug-in's own loads run
// with it off: every load then reads the file again.
#ifndef LUMORA_COLOR_ICC_PROFILE_LOAD_H
#define LUMORA_COLOR_ICC_PROFILE_LOAD_H

#include <cstdint>

#include "color/icc/profile_block.h"
#include "rtl/text/string_desc.h"

// The block of the profile file of that name (16-bit, passed to the file layer as it stands), or
// null for an empty name, a file that cannot be opened or read, or one that is not an ICC profile.
// A file may carry 128 bytes of something else before the profile; the block then holds only the
// profile. The header's size word must fit the file. A cached entry answers without reading the file;
// with the cache on, the result is recorded under the name, null included once the file was read (an
// image that is then refused keeps answering null).
Profile_block_ptr prof_load_by_name(const String_desc* name);

// Switches the cache on for the rest of the process.
void prof_enable_cache() noexcept;

// Loads the profile (a cached block serves) and fills each output that is not null: the description
// and copyright texts (left as they were when the tag is missing), the colour-space, PCS and
// device-class signatures, the version's major, minor and patch numbers and the table kinds
// (Profile_block::table_kinds). False, outputs untouched, when the profile cannot be loaded.
bool prof_get_info(const String_desc* file_name, String_desc* description, String_desc* copyright,
                   std::uint32_t* color_space, std::uint32_t* pcs, std::uint32_t* device_class, int* version_major,
                   int* version_minor, int* version_patch, int* table_kinds);

#endif  // LUMORA_COLOR_ICC_PROFILE_LOAD_H
