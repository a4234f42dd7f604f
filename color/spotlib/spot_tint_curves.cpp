// The tint curves of a spot ink: its first ramp as 16-bit and 256-entry curves per channel, the XYZ model
// on paper and over black, and the 8-bit tint table.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "color/calib/knot_curve.h"
#include "color/calib/knot_spline.h"
#include "color/actions/pixel_action.h"
#include "color/profiles/cmyk_corner_model.h"
#include "color/colorimetry/cie_convert.h"
#include "color/spotlib/spot_curve_internal.h"
#include "color/spotlib/spot_ink.h"

namespace {

// The caps the XYZ model's splines are prepared with: XYZ values, and the factors and offsets.
constexpr float xyz_model_max = 120.0F;
constexpr float coefficient_max = 10.0F;
// Series 0 to 2 are X, Y and Z on paper; 3, 5 and 7 are the factors of X, Y and Z, and 4, 6 and 8
// their offsets.
constexpr int xyz_spline_count = 9;

// The curve of one channel of the first ramp (opacity mode: see SampleChannelCurve16), prepared.
void channel_curve(CSpotInk& ink, Slib_channel_getter get, bool opacity_mode, Knot_curve* curve)
{
    if (opacity_mode) {
        // The full tone decides for the whole ramp: when it is missing or its value is 0, the
        // curve is flat at 0, whatever the other entries hold.
        const CSpotTint* solid = ink.FindTint(slib_full_tint);
        const float v = solid != nullptr ? (solid->*get)() * 0.01F : 0.0F;
        if (v == 0.0F) {
            curve->remove_all();
            curve->add_knot(0.0F, 0.0F);
            curve->add_knot(1.0F, 0.0F);
            static_cast<void>(curve->prepare(1.0F));
            return;
        }
    }
    curve->reset();
    for (const CSpotTint& entry : ink.tints) {
        const float y = (entry.*get)() * 0.01F;
        // A zero here adds no knot, so the curve runs past that entry instead of dipping to 0.
        // Values 60, 0 and 100 at tints 20, 50 and 100 add the knots (0.2, 0.6) and (1, 1).
        if (opacity_mode && y == 0.0F) {
            continue;
        }
        curve->add_knot(entry.GetTint() * 0.01F, y);
    }
    static_cast<void>(curve->prepare(1.0F));
}

// The XYZ of a tint's Lab (D50, white 96.42, 100, 82.49).
Float3 tint_xyz(const CSpotTint& tint)
{
    std::array<float, 3> lab{};
    tint.GetLab(lab);
    Float3 xyz;
    cie_lab_to_xyz_d50(Float3{lab[0], lab[1], lab[2]}, &xyz);
    return xyz;
}

}  // namespace

std::uint16_t slib_round16(float value) noexcept
{
    // Clamping before the narrowing cast prevents wrap-around: -3.2 gives 0, and 70000 gives 65535
    // rather than 4464.
    return static_cast<std::uint16_t>(std::clamp(slib_round_to_int(value), std::int32_t{0}, std::int32_t{65535}));
}

void slib_run_action_float(const Slib_action_runner& runner, float* values)
{
    if (runner.action == nullptr) {
        return;
    }
    const int n = std::clamp(runner.n, 0, slib_max_process_channels);
    // Full-width buffers, so the action can use more channels than n; the inputs from n upward are
    // 0.
    std::array<std::uint16_t, pixel_max_channels> in{};
    std::array<std::uint16_t, pixel_max_channels> out{};
    for (int k = 0; k < n; ++k) {
        in[k] = pixel_trunc16(static_cast<double>(std::max(values[k], 0.0F)) * 65535.0);
    }
    runner.action->convert16(in.data(), out.data());
    // Values from index n upward stay as the caller passed them.
    for (int k = 0; k < n; ++k) {
        values[k] = pixel_16_to_unit(out[k]);
    }
}

void slib_background_of(Pixel_action* action, std::uint16_t background[slib_max_process_channels])
{
    std::array<std::uint16_t, pixel_max_channels> in{};
    std::array<std::uint16_t, pixel_max_channels> out{};
    // The background is what the action returns for an input with no ink at all.
    action->convert16(in.data(), out.data());
    std::copy(out.begin(), out.begin() + slib_max_process_channels, background);
}

void CSpotInk::SampleChannelCurve16(bool enabled, Slib_channel_getter get, std::uint16_t* table, bool opacity_mode)
{
    Knot_curve curve;
    channel_curve(*this, get, opacity_mode, &curve);
    for (std::int32_t i = 0; i < slib_curve16_entries; ++i) {
        // Dividing by 65535 puts the last entry exactly at 1, the full tone. The position is the
        // plain tint: the ink's dot gain is not applied here. A disabled channel is still written,
        // as zeros, so no earlier content survives.
        const float y = enabled ? curve.evaluate(static_cast<float>(i) / 65535.0F) : 0.0F;
        table[i] = pixel_unit_to16(y);
    }
}

void CSpotInk::SampleChannelCurve8(bool enabled, Slib_channel_getter get, float* table, float scale)
{
    Knot_curve curve;
    channel_curve(*this, get, false, &curve);
    // A negative scale counts as 0 and so gives an empty plane.
    scale = std::max(scale, 0.0F);
    for (std::int32_t i = 0; i < slib_lut8_entries; ++i) {
        table[i] = enabled ? curve.evaluate(static_cast<float>(i) / 255.0F) * scale : 0.0F;
    }
}

bool CSpotInk::CalcXyzModel(float* table, bool enabled)
{
    // The two ramps are paired by index, so entry i of both has to describe the same tint; their
    // sizes are all that is compared.
    const std::int32_t n = tints.size();
    // With one tint per ramp every position would be 0 / 0: nothing to interpolate.
    if (!enabled || n < 2 || tints_over_black.size() != n) {
        return false;
    }
    // Positions, then the nine series in the order of the model.
    std::vector<float> positions;
    std::array<std::vector<float>, xyz_spline_count> series;
    try {
        positions.resize(static_cast<std::size_t>(n));
        for (auto& s : series) {
            s.resize(static_cast<std::size_t>(n));
        }
    } catch (const std::bad_alloc&) {
        // Nothing has been written to the table yet, so running out of memory looks to the caller
        // like an ink without a model.
        return false;
    }
    // The first entry of each ramp stands for the bare backing, paper or black, so both ramps must
    // begin with their lowest tint.
    const Float3 paper = tint_xyz(tints[0]);
    const Float3 black = tint_xyz(tints_over_black[0]);
    const float w[3] = {paper.x, paper.y, paper.z};
    const float k[3] = {black.x, black.y, black.z};
    for (std::int32_t i = 0; i < n; ++i) {
        const auto at = static_cast<std::size_t>(i);
        // Positions are spread evenly by index and ignore the tint values: five entries sit at 0,
        // 0.25, 0.5, 0.75 and 1.
        positions[at] = static_cast<float>(i) / static_cast<float>(n - 1);
        const Float3 on_paper = tint_xyz(tints[i]);
        const Float3 on_black = tint_xyz(tints_over_black[i]);
        const float mw[3] = {on_paper.x, on_paper.y, on_paper.z};
        const float mk[3] = {on_black.x, on_black.y, on_black.z};
        for (int c = 0; c < 3; ++c) {
            // The factor f is chosen so that f · mw · B + (1 - f · w) · mw gives mw on paper (B =
            // w) and mk over black (B = k). With w = 80, k = 2, mw = 40 and mk = 1, f is 39 / 3120
            // = 0.0125 and the offset is 0; B = 2 then gives 0.0125 · 40 · 2 = 1.
            const float denominator = mw[c] * w[c] - mw[c] * k[c];
            // The denominator is 0 when mw is 0 or both backings are equal. With f = 1 the formula
            // still returns mw on paper.
            const float f = denominator == 0.0F ? 1.0F : (mw[c] - mk[c]) / denominator;
            series[static_cast<std::size_t>(c)][at] = mw[c];
            series[static_cast<std::size_t>(3 + 2 * c)][at] = f;
            series[static_cast<std::size_t>(4 + 2 * c)][at] = (1.0F - f * w[c]) * mw[c];
        }
    }
    std::array<Knot_spline, xyz_spline_count> splines;
    // Preparation stops at the first failure, yet the table is still filled and the method still
    // returns true.
    for (std::size_t s = 0; s < splines.size(); ++s) {
        const float cap = s < 3 ? xyz_model_max : coefficient_max;
        if (splines[s].prepare(n, positions.data(), series[s].data(), cap) == 0) {
            break;  // this and the later splines stay empty and give 0
        }
    }
    for (std::int32_t j = 0; j < slib_curve16_entries; ++j) {
        const float x = static_cast<float>(j) / 65535.0F;
        float* entry = table + static_cast<std::ptrdiff_t>(j) * slib_xyz_model_stride;
        for (std::size_t s = 0; s < splines.size(); ++s) {
            entry[s] = splines[s].evaluate(x);
        }
    }
    return true;
}

namespace {

// Steps shared by the 8-bit tables: a one-tint ramp gains a zero tint (kept by the ink); planes 0..7 from
// the first n channel curves (the others 0) at the positions of the ink's dot gain, else dotgain256, else
// i / 255, passed through the action.
void fill_lut8_channels(CSpotInk& ink, int n, const float* dotgain256, Pixel_action* action, float* table)
{
    if (ink.tints.size() == 1) {
        // A zero tint below the one measured, kept by the ink (at the end when that one is at 0 too).
        const std::int32_t at = ink.tints[0].GetTint() > 0.0F ? 0 : 1;
        // Inserting in front keeps the ramp sorted: a single tint at 100 becomes 0, 100. This
        // changes the ink itself, so a later call finds two tints and skips the step.
        ink.tints.insert_at(at, CSpotTint());
    }
    std::array<Knot_curve, slib_max_process_channels> curves;
    slib_ramp_curves(ink, n, nullptr, nullptr, curves.data());

    std::array<float, slib_lut8_entries> positions{};
    // A failed dot gain sample falls through to the loop, which overwrites all positions, so
    // nothing half-written is used.
    if (ink.dotgain_on == 0 || !slib_dotgain_sample(&ink.dotgain, positions.data(), slib_lut8_entries)) {
        for (std::int32_t i = 0; i < slib_lut8_entries; ++i) {
            positions[static_cast<std::size_t>(i)] =
                dotgain256 != nullptr ? dotgain256[i] : static_cast<float>(i) / 255.0F;
        }
    }
    const Slib_action_runner runner{action, n};
    for (std::int32_t i = 0; i < slib_lut8_entries; ++i) {
        float values[slib_max_process_channels] = {};
        for (int k = 0; k < slib_max_process_channels; ++k) {
            // The first four planes are evaluated even for a smaller n; a curve that received no
            // knots gives 0.
            if (k < 4 || k < n) {
                values[k] = curves[static_cast<std::size_t>(k)].evaluate(positions[static_cast<std::size_t>(i)]);
            }
        }
        slib_run_action_float(runner, values);
        for (int k = 0; k < slib_max_process_channels; ++k) {
            // Planes lie one after another, 256 entries each: entry 10 of plane 2 is at 2 · 256 +
            // 10 = 522.
            table[k * slib_lut8_entries + i] = values[k];
        }
    }
}

// Planes 0..3 of every entry through the corner model; its outputs replace them and fill planes 4
// onwards, up to plane 7 (further outputs are dropped).
void expand_lut8_corners(Cmyk_corner_model& model, float* table)
{
    const int planes = std::min(model.channels(), slib_max_process_channels);
    std::array<float, Cmyk_corner_model::max_channels> outputs{};
    // All four inputs of an entry are gathered before any output is stored, because the outputs
    // overwrite the same planes.
    for (std::int32_t i = 0; i < slib_lut8_entries; ++i) {
        float cmyk[4];
        for (int k = 0; k < 4; ++k) {
            cmyk[k] = table[k * slib_lut8_entries + i];
        }
        model.eval_float(cmyk, outputs.data());
        for (int p = 0; p < planes; ++p) {
            table[p * slib_lut8_entries + i] = outputs[static_cast<std::size_t>(p)];
        }
    }
}

}  // namespace

bool CSpotInk::CalcLut8(float* table, int n, bool white_on, float white_scale, bool silver_on, float silver_scale,
                        const float* dotgain256, Pixel_action* action, Pixel_action* background_action,
                        int background_mode)
{
    // Goes first because it may add the zero tint, which the white and silver curves below then
    // see as well.
    fill_lut8_channels(*this, slib_channel_count(n), dotgain256, action, table);
    SampleChannelCurve8(white_on, &CSpotTint::GetWhite, table + slib_lut8_white * slib_lut8_entries, white_scale);
    SampleChannelCurve8(silver_on, &CSpotTint::GetSilver, table + slib_lut8_silver * slib_lut8_entries, silver_scale);
    slib_remove_background8(*this, table, background_action, background_mode);
    return true;
}

bool CSpotInk::CalcLut8Model(float* table, bool white_on, float white_scale, bool silver_on, float silver_scale,
                             const float* dotgain256, Pixel_action* action, Cmyk_corner_model* model,
                             Pixel_action* background_action, int background_mode)
{
    // The model takes CMYK, so four channels are sampled and planes 4 to 7 start at 0, staying so
    // unless the model fills them.
    fill_lut8_channels(*this, 4, dotgain256, action, table);
    // A model with no more outputs than its four inputs adds nothing.
    if (model != nullptr && model->channels() > 4) {
        expand_lut8_corners(*model, table);
    }
    SampleChannelCurve8(white_on, &CSpotTint::GetWhite, table + slib_lut8_white * slib_lut8_entries, white_scale);
    SampleChannelCurve8(silver_on, &CSpotTint::GetSilver, table + slib_lut8_silver * slib_lut8_entries, silver_scale);
    // The background comes out after the expansion, so planes 0 to 3 are corrected as the model
    // left them.
    slib_remove_background8(*this, table, background_action, background_mode);
    return true;
}

void slib_remove_background8(CSpotInk& ink, float* table, Pixel_action* background_action, int mode)
{
    if (background_action == nullptr) {
        return;
    }
    std::uint16_t background[slib_max_process_channels];
    slib_background_of(background_action, background);
    // Planes 0 to 3 are the ones corrected below, so a background found in the extra channels
    // alone changes nothing.
    if (std::all_of(background, background + 4, [](std::uint16_t v) { return v == 0; })) {
        return;
    }
    const CSpotTint* solid = ink.FindTint(slib_full_tint);
    // Without a full-tone entry the opacity counts as 0, and the background is then removed at
    // full weight at every tint.
    const float opacity = solid != nullptr ? solid->GetOpacity() * 0.01F : 0.0F;
    for (std::int32_t i = 0; i < slib_lut8_entries; ++i) {
        // The background's weight falls linearly with the tint. At opacity 1 it is 1 at entry 0
        // and 0 at entry 255; at opacity 0.5 it ends at 0.5.
        const float w = 1.0F - opacity * static_cast<float>(i) / 255.0F;
        for (int k = 0; k < 4; ++k) {
            const std::uint16_t value = slib_round16(w * static_cast<float>(background[k]));
            // The background is reduced to 8 bits, so beta moves in steps of 1/255 and b is
            // exactly 255 at full coverage, which the test below relies on.
            const std::uint8_t b = pixel_narrow16(value);
            const float beta = static_cast<float>(b) / 255.0F;
            float& plane = table[k * slib_lut8_entries + i];
            if (mode == slib_removal_neugebauer) {
                // Solves plane = beta + (1 - beta) · s for s: with b = 51, beta is 0.2 and 0.6
                // becomes 0.4 / 0.8 = 0.5, where the subtractive mode gives 0.4. At b = 255 the
                // divisor would be 0, so the plane keeps its value.
                if (b < 255) {
                    plane = std::max(0.0F, (plane - beta) / (1.0F - beta));
                }
            } else if (mode == slib_removal_subtractive) {
                plane = std::max(0.0F, plane - beta);
            }
        }
    }
}

int slib_channel_count(int n) noexcept
{
    // Counts of 1 to 3 pass unchanged, 0 and negative ones become 4, and 12 becomes 8.
    return n <= 0 ? 4 : std::min(n, slib_max_process_channels);
}

void slib_ramp_curves(CSpotInk& ink, int n, Pixel_action* merge, const std::uint16_t* background, Knot_curve* curves)
{
    // All eight curves are cleared, not just n, so those beyond the ink's channels carry no knots
    // from an earlier use. The caller's array must hold eight.
    for (int k = 0; k < slib_max_process_channels; ++k) {
        curves[k].remove_all();
    }
    for (const CSpotTint& entry : ink.tints) {
        float values[slib_max_process_channels] = {};
        // Writes four values even when n is smaller; the buffer holds eight, so n must already be
        // limited by slib_channel_count.
        entry.GetChannels(values, n);
        if (merge != nullptr) {
            // The background is taken out in place, before the values become knots, so the curves
            // describe the spot alone. With a merge action the caller must also pass the
            // background.
            slib_unmerge_background(values, merge, background, values, n);
        }
        const float x = entry.GetTint() * 0.01F;
        for (int k = 0; k < n; ++k) {
            curves[k].add_knot(x, values[k] * 0.01F);
        }
    }
    // Curves without knots stay unprepared and give 0.
    for (int k = 0; k < n; ++k) {
        // Prepared after the whole ramp has been added, because evaluation uses the prepared
        // curve.
        static_cast<void>(curves[k].prepare(1.0F));
    }
}
