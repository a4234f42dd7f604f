// CSpotInk::CalcLut: a spot ink of a library as the per-tint lookup record the merge actions read.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "color/calib/knot_curve.h"
#include "color/actions/pixel_action.h"
#include "color/spotlib/spot_lut.h"
#include "color/spotlib/cmyk_merge_action.h"
#include "color/spotlib/spot_curve_internal.h"
#include "color/spotlib/spot_ink.h"
#include "color/spotlib/spot_library.h"

namespace {

// The input of the curves for every 16-bit tint: the ink's own dot gain, else the caller's table, else
// t / 65535.
std::vector<float> curve_inputs(CSpotInk& ink, const float* input_table)
{
    std::vector<float> x(static_cast<std::size_t>(slib_curve16_entries));
    if (ink.dotgain_on != 0 && slib_dotgain_sample(&ink.dotgain, x.data(), slib_curve16_entries)) {
        return x;
    }
    for (std::int32_t t = 0; t < slib_curve16_entries; ++t) {
        x[static_cast<std::size_t>(t)] = input_table != nullptr ? input_table[t] : static_cast<float>(t) / 65535.0F;
    }
    return x;
}

// Each first-ramp entry's eight channels raised by the background's share that its uncovered part lets
// through: value + (1 − tint / 100) · background / 655.35, capped at 100.
void fold_in_background(CSpotInk& ink, const std::uint16_t back[slib_max_process_channels])
{
    for (CSpotTint& entry : ink.tints) {
        const float w = 1.0F - 0.01F * entry.GetTint();
        float values[slib_max_process_channels] = {};
        entry.GetChannels(values, slib_max_process_channels);
        for (int i = 0; i < slib_max_process_channels; ++i) {
            values[i] = std::min(values[i] + w * (static_cast<float>(back[i]) / slib_percent_to_16), 100.0F);
        }
        entry.SetChannels(values, slib_max_process_channels);
    }
}

// Takes the background out of the ink planes, where the spot's opacity lets it show: with o the opacity
// at t, the background's weight is f = 1 − o / 65535. Only the planes the mode changes are walked:
// Neugebauer's first n, the subtractive mode's first n or 4, the XYZ mode's none.
void remove_background(Spot_lut* lut, const std::uint16_t back[slib_max_process_channels], int n, int mode)
{
    const int planes = mode == slib_removal_neugebauer ? n : (mode == slib_removal_subtractive ? std::max(n, 4) : 0);
    const std::uint16_t* opacity = lut->planes[spot_lut_opacity];
    for (int k = 0; k < planes; ++k) {
        std::uint16_t* plane = lut->planes[k];
        for (std::int32_t t = 0; t < slib_curve16_entries; ++t) {
            const float f = 1.0F - static_cast<float>(opacity[t]) / 65535.0F;
            std::uint16_t& v = plane[t];
            const float m = static_cast<float>(back[k]) * f;
            if (mode == slib_removal_neugebauer) {
                // Neugebauer: the spot covers the background, v = m + (1 − m) · s solved for s.
                if (m < 65535.0F) {
                    v = slib_round16((static_cast<float>(v) - m) / (1.0F - m / 65535.0F));
                }
            } else {
                const std::int32_t r = slib_round16(m);
                v = static_cast<std::uint16_t>(std::max(std::int32_t{v} - r, std::int32_t{0}));
            }
        }
    }
}

}  // namespace

bool CSpotInk::CalcLut(Spot_library_ptr library, Spot_lut* lut, const float* input_table, float /*spare*/,
                       Pixel_action* background_action, int n, bool white_on, bool silver_on, int removal_mode) const
{
    // The completions and the folded-in background below belong to this computation only: the library's
    // ink stays as read, so a spot computed again gives the same record.
    CSpotInk ink(*this);

    std::unique_ptr<Cmyk_merge_action> merge;
    if (library && library->HasOverprintTable()) {
        merge.reset(library->NewCmykMergeAction());
    }
    n = slib_channel_count(n);

    std::uint16_t back[slib_max_process_channels] = {};
    const bool own_background = ink.HasBackgroundTint();
    if (own_background) {
        float values[slib_max_process_channels] = {};
        ink.FindTint(0.0F)->GetChannels(values, n);
        for (int i = 0; i < n; ++i) {
            back[i] = slib_round16(values[i] * slib_percent_to_16);
        }
    } else if (background_action != nullptr) {
        slib_background_of(background_action, back);
    }

    if (ink.tints.size() == 1) {
        ink.NewTint(0.0F);
    }
    ink.SampleChannelCurve16(true, &CSpotTint::GetOpacity, lut->planes[spot_lut_opacity], true);
    if (removal_mode == slib_removal_xyz) {
        lut->xyz_present = ink.CalcXyzModel(lut->xyz, ink.background != 0) ? 1 : 0;
    }
    dsc_assign_w(&lut->name, &ink.name);

    if (lut->xyz_present == 0) {
        if (library && library->IsProportionalMerge() && !own_background) {
            fold_in_background(ink, back);
        }
        std::array<Knot_curve, slib_max_process_channels> curves;
        slib_ramp_curves(ink, n, merge.get(), back, curves.data());
        const std::vector<float> x = curve_inputs(ink, input_table);
        // The planes past the ink's channels (and past CMYK) hold no ink: filled whole, not tested per entry.
        const int inked = std::max(n, 4);
        for (int k = 0; k < slib_max_process_channels; ++k) {
            std::uint16_t* plane = lut->planes[k];
            if (k >= inked) {
                std::fill(plane, plane + slib_curve16_entries, std::uint16_t{0});
                continue;
            }
            const Knot_curve& curve = curves[static_cast<std::size_t>(k)];
            for (std::int32_t t = 0; t < slib_curve16_entries; ++t) {
                plane[t] = pixel_unit_to16(curve.evaluate(x[static_cast<std::size_t>(t)]));
            }
        }
    }
    ink.SampleChannelCurve16(white_on, &CSpotTint::GetWhite, lut->planes[spot_lut_white], false);
    ink.SampleChannelCurve16(silver_on, &CSpotTint::GetSilver, lut->planes[spot_lut_silver], false);

    // With an overprint table the curves already hold the spot without its background.
    if (merge) {
        return true;
    }
    const bool has_background = background_action != nullptr || own_background;
    if (has_background && std::any_of(back, back + n, [](std::uint16_t v) { return v != 0; })) {
        remove_background(lut, back, n, removal_mode);
    }
    return true;
}
