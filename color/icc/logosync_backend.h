// The outside colour-management back end: module 1 of the dispatch (cmm_dispatch.h), the outside
// library "LOGOSYNC.DLL", loaded from the system folder when the module is first selected.
//
// It offers device links made from a profile list (create_transform, translate_colors,
// delete_transform) and match transforms (new_transform_ptr, create_match_transform, match_colors,
// dispose_match_transform). Profiles reach the library in places of 1024 bytes: a memory file of the
// block's image, or the profile's file name as ANSI text with its terminator. A name that does not fit
// its place (1024 bytes or more) is refused, never cut.
//
// Answers are the library's, passed on: 0 success, 2001 refused, 5010 to 5013 a request to load the
// profile blocks and ask again; this back end answers 2001 itself when the library is not bound or
// a name does not fit.
//
// Process-wide and unlocked: one thread at a time.
#ifndef LUMORA_COLOR_ICC_LOGOSYNC_BACKEND_H
#define LUMORA_COLOR_ICC_LOGOSYNC_BACKEND_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "color/icc/logosync_entries.h"

class Profile_ref;

// The context of a device-to-device link (the create_transform entry's `context`), from which the link
// options are made.
struct Cmm_link_context {
    std::int32_t word0 = 0;
    std::int32_t word1 = 0;
    std::int32_t word2 = 0;
    std::int16_t value12 = 0;
    float value16 = 0.0F;
    std::array<float, 12> floats{};
    float value100 = 0.0F;
};

// The link options of a context, as the library takes them (136 bytes in the machine's byte order):
//   0 int32  word0: 0, 1 or 2 as given, 3 for any other value
//   4 int32  word1: 0 or 1 as given, 2 for any other value
//   8 int32  1 when word2 is non-zero, else 0
//  12 int16  value12
//  16 double value16
//  24 int32  word2: 1, 2 or 3 as given, 0 for any other value
//  32 12 doubles: the floats
// 128 double value100
using Lgo_link_options = std::array<unsigned char, lgo_link_options_bytes>;
Lgo_link_options lgo_make_link_options(const Cmm_link_context& context) noexcept;

// Binds the library and its nine entries once: 1 when all are there, else 0 (and the next call tries
// again).
int cmm_logosync_load();

// The create_transform entry: a device link. With a context, exactly two profiles and both spaces 0
// (device to device), the link is made with the context's link options; otherwise from the profiles
// alone. `signature` is not used.
std::uint16_t cmm_logosync_create_transform(std::uint32_t input_space, std::uint32_t output_space, std::int32_t count,
                                            const Profile_ref* const* profiles, const std::int16_t* intents,
                                            std::uint32_t options, void** link, const void* context,
                                            std::uint32_t signature);
// The create_match_transform entry: fills a match transform from new_transform_ptr.
std::uint16_t cmm_logosync_create_match(void* match, std::uint32_t input_space, std::uint32_t output_space,
                                        std::int32_t count, const Profile_ref* const* profiles,
                                        const std::int16_t* intents);
// The other entries, forwarded to the library unchanged (2001, null or nothing while it is not bound).
void* cmm_logosync_new_transform_ptr();
std::uint16_t cmm_logosync_match_colors(void* match, std::uint32_t options, const void* input, void* output,
                                        std::int32_t count, std::int32_t in_channels, std::int32_t out_channels,
                                        std::int16_t input_gap, std::int16_t output_gap, std::int16_t sample_size,
                                        std::int16_t param);
std::uint16_t cmm_logosync_translate(void* link, std::int32_t count, const void* input, void* output,
                                     std::int16_t input_gap, std::int16_t output_gap, std::int16_t param,
                                     std::int32_t reserved);
void cmm_logosync_dispose_match(void* match);
std::uint16_t cmm_logosync_delete_transform(void* link);

// Registers the back end as module 1 of the dispatch; true.
bool cmm_logosync_register() noexcept;

#endif  // LUMORA_COLOR_ICC_LOGOSYNC_BACKEND_H
