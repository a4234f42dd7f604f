// Internals of the Windows colour system back end shared by its sources and tests. Not for use
// outside color/icc.
#ifndef LUMORA_COLOR_ICC_ICM_BACKEND_INTERNAL_H
#define LUMORA_COLOR_ICC_ICM_BACKEND_INTERNAL_H

#include <cstdint>
#include <optional>

#include "win/mscms.h"

struct Icm_transform;

// Moves the packed pixels through COLOR records and the system's transform, 64 pixels at a time.
using Icm_packer = std::uint16_t (*)(const Icm_transform& transform, std::int32_t count, const void* input,
                                     void* output, std::int16_t input_gap, std::int16_t output_gap);

// One transform of the module; made by cmm_icm_create_transform, freed by cmm_icm_delete_transform.
struct Icm_transform {
    win::HTRANSFORM transform = nullptr;
    std::uint32_t source_space = 0;
    std::uint32_t destination_space = 0;
    std::int32_t sample_bytes = 0;  // 2 with option bit 8, else 1
    std::int32_t in_channels = 0;
    std::int32_t out_channels = 0;
    std::int32_t in_color_type = 0;
    std::int32_t out_color_type = 0;
    Icm_packer packer = nullptr;
};

// Pixels per system call; the records live on the stack.
inline constexpr std::int32_t icm_chunk_pixels = 64;

// The record of a colour space: its channel count and colour type.
struct Icm_record_kind {
    std::int32_t channels = 0;
    win::COLORTYPE type = 0;
};
// 'GRAY', 'RGB ', 'Lab ', 'CMYK', 'CMY ' and '1CLR' to '8CLR'; nothing for any other space.
std::optional<Icm_record_kind> icm_record_kind(std::uint32_t space) noexcept;

// The packer for a pair of spaces at a depth, or null when the pair is not supported.
Icm_packer icm_choose_packer(std::uint32_t source, std::uint32_t destination, bool sixteen_bit) noexcept;

// The bound TranslateColors entry, or null before the binding.
win::TranslateColors_proc icm_translate_entry() noexcept;

// Forgets the binding, the CMM selected and the last message (the module stays loaded), so that tests
// can bind again under other settings.
void cmm_icm_reset_for_tests();

#endif  // LUMORA_COLOR_ICC_ICM_BACKEND_INTERNAL_H
