// The Little CMS back end: colour-management module 3 of the dispatch (cmm_dispatch.h), the module
// every transform of this system runs on.
//
// It turns a handle's profile list into one Little CMS transform (a plain or a proofing transform,
// with the built-in Lab profile on a Lab side), chooses pixel formats from the colour spaces, picks a
// pixel routine (gray input is ink coverage and is inverted on the way in), and keeps the Little CMS
// profile handles it opened. Everything runs in a Little CMS context of the back end's own, with the
// library's own interpolation for grids with more than four inputs as a plug-in; the back end keeps
// the text of the last Little CMS error.
//
// Little CMS is never handed a null pointer for storage (platform/common/lcms_storage.h): a profile,
// transform or conversion during which the heap refused a request is thrown away and refused, so no
// answer rests on storage Little CMS did not get.
//
// Answers are those of the dispatch: 0 success, 2001 (cmm_answer_refused) refused.
//
// The error text and the interpolation threshold are process-wide and unlocked: one thread at a time.
#ifndef LUMORA_COLOR_ICC_LCMS_BACKEND_H
#define LUMORA_COLOR_ICC_LCMS_BACKEND_H

#include <cstdint>
#include <memory>
#include <span>

#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

class Profile_ref;

// Binds the module: 1 once the back end's Little CMS context is made (lcms_backend_internal.h), 0
// while it cannot be made (the next call tries again).
int cmm_lcms_init();

// The dispatch entries (see Cmm_create_transform_fn and the others). `context` and `signature` are
// not used. A transform is an Lcms_transform record (lcms_backend_internal.h), owned by the caller
// until cmm_lcms_delete_transform.
std::uint16_t cmm_lcms_create_transform(std::uint32_t input_space, std::uint32_t output_space, std::int32_t count,
                                        const Profile_ref* const* profiles, const std::int16_t* intents,
                                        std::uint32_t options, void** transform, const void* context,
                                        std::uint32_t signature);
// Converts `count` pixels. A gap is the number of extra bytes after each pixel, counted from the
// pixel as the transform's format lays it out (a 'CMY ' side has one extra channel); a negative gap is
// refused. 0 on success; 2001 for a null transform, a negative gap, or a conversion during which
// storage was refused (the output is then no result).
std::uint16_t cmm_lcms_translate(void* transform, std::int32_t count, const void* input, void* output,
                                 std::int16_t input_gap, std::int16_t output_gap, std::int16_t param,
                                 std::int32_t reserved);
// Deletes the Little CMS transform, closes the profiles and frees the record; null does nothing. 0.
std::uint16_t cmm_lcms_delete_transform(void* transform);

// Reads the whole file into a new buffer: 1 with the buffer and its size, or the status of the step
// that failed (open, size, read) with the buffer empty and the size 0. Files larger than a profile
// can be (2^31 - 1 bytes) are refused with zazo_vmgeterr.
[[nodiscard]] Cond_value cmm_lcms_read_file(const String_desc* name, std::uint32_t* size,
                                            std::unique_ptr<std::uint8_t[]>* buffer);

// The text of the most recent Little CMS error (16-bit; empty until one occurs).
const String_desc& lcms_last_error() noexcept;

// The built-in Lab profile image: version 2.0, class 'spac', colour space and PCS 'Lab ', identity
// 'A2B0' and 'B2A0' tables. The Lab side of one-profile transforms and of Lab-input proofing chains.
std::span<const std::uint8_t> lcms_lab_profile_image() noexcept;

// ---- The interpolation plug-in.
//
// Little CMS asks the plug-in for every grid it builds; the plug-in answers for grids with more inputs
// than the threshold (4 at start) and at most 8 outputs, and declines the rest (and every request that
// asks for trilinear interpolation), which Little CMS then interpolates itself.

// Sets the threshold to n when n <= 8; other values are ignored.
void icc_interp_set_threshold(std::uint32_t n) noexcept;
std::uint32_t icc_interp_threshold() noexcept;

#endif  // LUMORA_COLOR_ICC_LCMS_BACKEND_H
