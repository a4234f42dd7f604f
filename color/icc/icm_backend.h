// The Windows colour system back end: colour-management module 2 of the dispatch (cmm_dispatch.h),
// and the carrier of module 4 (the Adobe CMM, reached through the same system).
//
// It makes transforms with the colour system of "mscms.dll" (loaded from the system folder on first
// use) and converts pixels through arrays of the system's 8-byte COLOR records, 64 at a time: 8-bit
// samples are widened by 257 into the records' words, 16-bit Lab goes in as version 2 Lab words (L 100
// at 0xFF00), spaces of 5 to 8 channels hold bytes, and gray input is ink coverage, inverted on the
// way in.
//
// Answers are those of the dispatch: 0 success, 2001 (cmm_answer_refused) refused. The texts of
// failed bindings go to icm_last_message.
//
// Process-wide and unlocked: one thread at a time.
#ifndef LUMORA_COLOR_ICC_ICM_BACKEND_H
#define LUMORA_COLOR_ICC_ICM_BACKEND_H

#include <cstdint>

#include "rtl/text/string_desc.h"

class Profile_ref;

// Binds the colour system once, then, for a non-zero signature, asks it for that CMM ('Win ' or
// 'ADBE'). 1 when the system is bound, also when the CMM asked for is not available (the system's own
// is used then, and *selected receives 0); 0 when it is not. *selected (when given) receives the
// signature selected.
int cmm_icm_load(std::uint32_t signature, std::uint32_t* selected);

// The dispatch entries (see Cmm_create_transform_fn and the others). `context` is not used;
// `signature` only binds the system when that has not happened. A transform is an Icm_transform
// (icm_backend_internal.h), owned by the caller until cmm_icm_delete_transform.
std::uint16_t cmm_icm_create_transform(std::uint32_t input_space, std::uint32_t output_space, std::int32_t count,
                                       const Profile_ref* const* profiles, const std::int16_t* intents,
                                       std::uint32_t options, void** transform, const void* context,
                                       std::uint32_t signature);
// Converts `count` pixels. A gap is the number of bytes after each pixel; a negative gap, a null
// transform or the system refusing a chunk answer 2001 (pixels already written stay). 0 on success.
std::uint16_t cmm_icm_translate(void* transform, std::int32_t count, const void* input, void* output,
                                std::int16_t input_gap, std::int16_t output_gap, std::int16_t param,
                                std::int32_t reserved);
// Deletes the system's transform and frees the record; null does nothing. 0.
std::uint16_t cmm_icm_delete_transform(void* transform);

// The library's 16-bit Lab word (version 4: L 100 at 0xFFFF, a and b 0 at 0x8080) as a version 2 word
// (L 100 at 0xFF00, a and b 0 at 0x8000), rounded; and back, with words above 0xFF00 kept at 0xFFFF.
std::uint16_t icm_lab16_to_v2(std::uint16_t word) noexcept;
std::uint16_t icm_v2_to_lab16(std::uint16_t word) noexcept;

// The text of the last failed binding or refused CMM (16-bit; empty until one occurs).
const String_desc& icm_last_message() noexcept;

// Registers the back end as module 2 of the dispatch (and so of module 4); true.
bool cmm_icm_register() noexcept;

#endif  // LUMORA_COLOR_ICC_ICM_BACKEND_H
