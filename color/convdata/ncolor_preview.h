// Ncolor_preview: the fast screen preview of pixels of any set of colorants (process inks and spot
// colours), from the process-wide preview model (cc_preview_model, default_conversions.h), which must
// be loaded. The chromatic colorants' overprint colours at every combination of full coverage are
// mixed multilinearly: the table holds, for each subset of the chromatic colorants, its
// inclusion-exclusion coefficient (12-bit fixed point, 4096 stands for 1.0), and an evaluation folds
// them with the colorants' coverages. Black is not mixed: it scales the result through the model's
// black factor table.
//
// A list holds at most ncolor_preview_colorants entries and at most ncolor_preview_slots chromatic
// colorants, since the coefficient and scratch arrays grow as 2^slots. The black colorant is the last
// one named as black ("Black" and its other spellings); "Hexachrome Black" only when no such name is
// there.
//
// The preview owns its arrays; evaluate rewrites the scratch array, so one preview serves one thread
// at a time.
#ifndef LUMORA_COLOR_CONVDATA_NCOLOR_PREVIEW_H
#define LUMORA_COLOR_CONVDATA_NCOLOR_PREVIEW_H

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "color/convdata/colorant_list.h"
#include "color/convdata/device_model.h"
#include "rtl/text/cond_value.h"

inline constexpr std::int32_t ncolor_preview_colorants = 32;
inline constexpr std::int32_t ncolor_preview_slots = 16;
// Entries of the output table, indexed by a 12-bit linear value.
inline constexpr std::size_t ncolor_preview_outputs = 4096;

class Ncolor_preview {
public:
    using Coefficient = std::array<std::int16_t, 3>;  // R, G, B

    Ncolor_preview() = default;
    Ncolor_preview(const Ncolor_preview&) = delete;
    Ncolor_preview& operator=(const Ncolor_preview&) = delete;

    // Builds the table of the list. 1; zazo_paramerr for an empty list; zazo_dtblimout for more than
    // ncolor_preview_colorants entries or more than ncolor_preview_slots chromatic colorants; the
    // preview model's status when it cannot serve previews (zazo_noymckrgb, zazo_invymckrgb);
    // zazo_vmgeterr without memory. After a failure the preview holds no table.
    [[nodiscard]] Cond_value build(const Colorant_list& colorants);
    // One pixel: an 8-bit value per colorant, in list order (missing values count as 0), to
    // 0x00RRGGBB. 0 when no table is built.
    std::uint32_t evaluate(std::span<const std::uint8_t> values) noexcept;

    bool is_built() const noexcept { return coefficients_ != nullptr; }
    // The number of chromatic colorants (slots), the list index of slot s, the black colorant's index
    // (-1 without), the list's count.
    std::int32_t slot_count() const noexcept { return n_; }
    std::int32_t slot_colorant(std::int32_t s) const noexcept { return map_[static_cast<std::size_t>(s)]; }
    std::int32_t black_index() const noexcept { return black_index_; }
    std::int32_t colorant_count() const noexcept { return count_; }
    // The coefficient of subset u (bit s for slot s), u below 2^slot_count().
    const Coefficient& coefficient(std::size_t u) const noexcept { return coefficients_[u]; }
    // Colorant i's C, M, Y, K percent (held within 0..100, NaN 0) x 2.56, rounded.
    const std::array<std::int32_t, 4>& colorant_channels(std::int32_t i) const noexcept
    {
        return channels_[static_cast<std::size_t>(i)];
    }

private:
    void forget() noexcept;

    std::array<std::int32_t, ncolor_preview_colorants> map_{};
    std::int32_t n_ = 0;
    std::int32_t black_index_ = -1;
    std::int32_t count_ = 0;
    std::unique_ptr<Coefficient[]> coefficients_;
    std::unique_ptr<std::array<std::int32_t, 3>[]> scratch_;
    Dm_curve_table input_{};
    Dm_curve_table black_{};
    std::array<std::int32_t, ncolor_preview_outputs> output_{};
    std::array<std::array<std::int32_t, 4>, ncolor_preview_colorants> channels_{};
};

// R, G, B 0..255 of the overprint of the listed colorants (count indices into the list): their
// channel values Y, M, C, K summed, each sum held within 0..100 (NaN 0), through the model's
// cmyk_to_rgb.
// Indices outside the list are skipped.
void ncolor_corner_rgb(std::int32_t count, const Colorant_list& colorants, const Device_model& model,
                       const std::int32_t* indices, std::span<float, 3> rgb) noexcept;

#endif  // LUMORA_COLOR_CONVDATA_NCOLOR_PREVIEW_H
