// Opening transforms with their profiles loaded up front (icc_open_transform), the handle subclass
// with row conversions that it makes (H_icc), rendering-intent names and colour-space classification.
//
// icc_open_transform is the creator for the profile builders, the conversion pipeline and the
// transform sets (transform_set.h). Its handles live in the same process-wide cache as those of
// icc_get_transform and are given back with release() or icc_drop_transform.
#ifndef LUMORA_COLOR_ICC_ICC_OPEN_H
#define LUMORA_COLOR_ICC_ICC_OPEN_H

#include <array>
#include <cstdint>
#include <span>

#include "color/icc/profile_ref.h"
#include "color/icc/transform_handle.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// Flags of icc_open_transform.
inline constexpr std::int32_t icc_open_match = 1;           // the outside module's match transform
inline constexpr std::int32_t icc_open_16bit = 2;           // 16-bit samples
inline constexpr std::int32_t icc_open_proof_relative = 4;  // proof to destination relative colorimetric
inline constexpr std::int32_t icc_open_extra_channel = 8;   // output pixels carry one more channel
inline constexpr std::int32_t icc_open_device_link = 0x10;  // the source is a device link

// Output tables of the row conversions: one table of 256 four-byte entries per output channel, one
// after the other; the first byte of entry v is the channel's new value for v.
using Icc_row_tables = std::array<std::uint8_t, 3 * 256 * 4>;

class H_icc : public H_icc_s {
public:
    H_icc() noexcept = default;
    ~H_icc() override;
    H_icc(const H_icc&) = delete;
    H_icc& operator=(const H_icc&) = delete;

    // `count` four-byte pixels (changed in place first, by the source space: a 'GRAY' source of one
    // channel takes byte 3 of each as its 1-byte pixel, another 'GRAY' source (byte 3, 0, 0, 0); an
    // 'RGB ' source 255 - byte 3 on each of three bytes) to 3-byte RGB in `output`. The tables, when
    // given, are applied after a successful translation. False when the translation fails or the
    // spans are too short for `count` pixels.
    bool cmyk_row_to_rgb(std::span<std::uint8_t> pixels, std::span<std::uint8_t> output, std::int32_t count,
                         const Icc_row_tables* tables);
    // `count` 3-byte pixels to 3-byte RGB; the same tables and answer.
    bool rgb_row_to_rgb(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, std::int32_t count,
                        const Icc_row_tables* tables);
    // Always 0.
    virtual std::int32_t reserved_row() const noexcept;

private:
    bool finish_row(bool translated, std::span<std::uint8_t> output, std::int32_t count,
                    const Icc_row_tables* tables) const noexcept;
};

// Opens the transform source -> destination (proof simulated in between) into *handle (emptied
// first), one reference for the caller, from the cache when an equal H_icc is there. Profiles are
// loaded now: a given reference without a loadable profile gives zazo_erropiccprof and no handle.
// An absent source means Lab input; an absent destination Lab output, or with icc_open_device_link
// the source's PCS (Lab when there is no source either). The selection's status when no module can be
// selected, zazo_vmgeterr without memory, else H_icc_s::create's status.
[[nodiscard]] Cond_value icc_open_transform(const Profile_ref* source, const Profile_ref* destination, H_icc** handle,
                                            const Profile_ref* proof, std::int32_t intent, std::int32_t flags,
                                            std::int32_t proof_intent, std::int32_t proof_relative,
                                            const void* cmm_context);
// The same, answering the handle or null.
H_icc* icc_open_transform_handle(const Profile_ref* source, const Profile_ref* destination, const Profile_ref* proof,
                                 std::int32_t intent, std::int32_t flags, std::int32_t proof_intent,
                                 std::int32_t proof_relative, const void* cmm_context);
// With 16-bit profile names; a null or empty name means absent. proof_relative 0.
[[nodiscard]] Cond_value icc_open_transform_by_names(const String_desc* source, const String_desc* destination,
                                                     H_icc** handle, const String_desc* proof, std::int32_t intent,
                                                     std::int32_t flags, std::int32_t proof_intent,
                                                     const void* cmm_context);
H_icc* icc_open_transform_handle_by_names(const String_desc* source, const String_desc* destination,
                                          const String_desc* proof, std::int32_t intent, std::int32_t flags,
                                          std::int32_t proof_intent, const void* cmm_context);

// Drops the handles in the places given, then opens name -> Lab into `to_lab` and Lab -> name into
// `from_lab` (16-bit), each only when its place is given. The second open's status when it fails,
// else the first's (1 when neither place is given).
[[nodiscard]] Cond_value icc_open_lab_pair(const String_desc* name, H_icc** to_lab, H_icc** from_lab,
                                           std::int32_t intent);

// Gives back the handle in the place (when there is one) and empties the place. A handle whose
// reserved_query() answers non-zero is taken out of the cache and deleted at once.
void icc_drop_transform(H_icc_s** place) noexcept;
void icc_drop_transform(H_icc** place) noexcept;

std::uint32_t icc_source_space(const H_icc_s& handle) noexcept;
std::uint32_t icc_destination_space(const H_icc_s& handle) noexcept;

// "RELATIVE" for 1, "SATURATION" for 2, "ABSOLUTE" for 3, "PERCEPTUAL" otherwise, as 8-bit text.
void icc_intent_name(String_desc* out, std::int32_t intent);

// Colour-space classification of a referenced profile's header; false when it cannot be read.
// Model -1: gray, RGB, CMY, CMYK and n-colour spaces; 0: RGB ('RGB ', '3CLR'); 2: 'CMY ', 'CMYK' and
// '4CLR' to 'GCLR'; 5: 'GRAY', '1CLR', 'CMYK'. Other models fit nothing.
bool icc_profile_fits_model(const Profile_ref* profile, std::int32_t model);
// '2CLR' to 'GCLR'.
bool icc_profile_is_ncolor(const Profile_ref* profile);
// icc_space_channel_count of the space (4 for a space it does not know) equals `count`.
bool icc_profile_has_channels(const Profile_ref* profile, std::int32_t count);

#endif  // LUMORA_COLOR_ICC_ICC_OPEN_H
