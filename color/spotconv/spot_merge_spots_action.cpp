/*
 * Merges a pixel's spot separations with its process colours. The setup call sorts the separations
 * into steps made by the converter, some to run before the process colours and some after, and
 * gives the special inks their output channels. Each conversion then clears small inputs by a
 * threshold, saves the process values that the output holds on entry, and rebuilds the output from
 * the bottom up. It does so either step by step in device values or, when a pair of converters is
 * present, by accumulating one XYZ colour and converting that back. Setup has to succeed before
 * the conversions are used.
 */
#include "color/spotconv/spot_merge_spots_action.h"

#include <algorithm>
#include <cmath>

#include "color/icc/pixel_encoding.h"
#include "color/icc/transform_handle.h"
#include "color/colorimetry/cie_convert.h"
#include "color/spotconv/spot_converter.h"
#include "color/spotconv/spot_merge_actions.h"
#include "color/colorimetry/float3.h"

namespace {

using Inputs16 = std::array<std::uint16_t, pixel_max_channels>;
using Outputs16 = std::array<std::uint16_t, Merge_spots_with_scg::max_outputs>;

// The threshold percent as a byte: the percent (held within 0..100, NaN 0) times the single-precision
// 2.55 in double arithmetic, rounded half away from zero, so 10 % gives 25 and 100 % gives 255.
std::uint8_t threshold_byte(float percent) noexcept
{
    // NaN is tested apart because clamp would let it through, and converting it to a byte is
    // undefined. The single-precision 2.55 lies slightly below 2.55, so 10 percent comes to just
    // under 25.5 and ends at 25 instead of 26.
    const float held = std::isnan(percent) ? 0.0F : std::clamp(percent, 0.0F, 100.0F);
    return static_cast<std::uint8_t>(static_cast<double>(held) * static_cast<double>(2.55F) + 0.5);
}

// The step the separation's flag word asks for: an ordinary library spot (flag word exactly the
// library bit), else the first special-ink bit; null without one (`made` false) or when the factory
// fails (`made` true).
Pixel_action* new_step(const CCcSpotColor& converter, std::uint32_t flags, std::int32_t spot, bool inverted,
                       std::int32_t process_count, const Merge_spots_with_scg& action, H_icc_s* cmyk_to_lab,
                       H_icc_s* xyz_to_device, bool* made)
{
    *made = true;
    // The comparison is for equality, not for the bit: a special ink carries the library bit too
    // and must fall through to the tests below. If several special bits are set, the first one
    // tested wins.
    if (flags == spot_sep_library) {
        return converter.NewMergeSpot(spot, inverted, process_count, action.white_target(), action.silver_target(),
                                      cmyk_to_lab, xyz_to_device);
    }
    if ((flags & spot_sep_white) != 0) {
        return converter.NewMergeWhite(spot, inverted, action.white_target());
    }
    if ((flags & spot_sep_varnish) != 0) {
        return converter.NewMergeVarnish(spot, inverted, action.varnish_target());
    }
    if ((flags & spot_sep_silver) != 0) {
        return converter.NewMergeSilver(spot, inverted, action.silver_target());
    }
    if ((flags & spot_sep_cold_foil) != 0) {
        return converter.NewMergeColdFoil(spot, inverted, action.cold_foil_target());
    }
    *made = false;
    return nullptr;
}

// Serves as the test for whether a colour has been accumulated yet, with all three values at zero
// meaning nothing so far.
bool any_positive(const Float3& v) noexcept
{
    return v.x > 0.0F || v.y > 0.0F || v.z > 0.0F;
}

}  // namespace

Merge_spots_with_scg::~Merge_spots_with_scg()
{
    // Setup fills the slots from the front without gaps, so the first null marks the end of the
    // steps.
    for (Pixel_action* action : actions_) {
        if (action == nullptr) {
            break;
        }
        delete action;
    }
    delete process_merge_;
    delete paper_removal_;
}

// Maps a step, counted in the order of laying down, to the index of the separation it reads; -1
// for a number outside the steps made.
std::int32_t Merge_spots_with_scg::action_channel(std::int32_t i) const noexcept
{
    if (i < 0 || i >= under_count_ + over_count_) {
        return -1;
    }
    return action_channels_[static_cast<std::size_t>(i)];
}

// Makes the steps in the order the conversions rely on. The arguments are checked before any
// member changes, so a parameter error leaves the object as it was. Success is 1; a factory that
// returns null ends the call with the memory error.
Cond_value Merge_spots_with_scg::setup(const CCcSpotColor& converter, std::int32_t separation_count,
                                       std::span<const std::uint32_t> separation_flags,
                                       std::span<const std::int32_t> spot_of_separation, std::int32_t input_count,
                                       std::int32_t process_count, std::int32_t output_count, bool inverted,
                                       float threshold_percent, std::span<const std::uint16_t, max_outputs> paper,
                                       Spot_special_presence presence, std::int32_t xyz_switch)
{
    // The steps lay down at most max_merge_channels process channels; the output and the paper pixel
    // hold max_outputs; the input pixel one value per separation.
    if (process_count < 1 || process_count > CCcSpotColor::max_merge_channels || output_count < process_count ||
        output_count > max_outputs || input_count < 0 || input_count > max_separations || separation_count < 0 ||
        separation_count > max_separations || separation_flags.size() < static_cast<std::size_t>(separation_count) ||
        (!spot_of_separation.empty() && spot_of_separation.size() < static_cast<std::size_t>(separation_count))) {
        return zazo_paramerr;
    }
    input_count_ = input_count;
    process_count_ = process_count;
    output_count_ = output_count;
    threshold_ = threshold_byte(threshold_percent);
    inversion_mask_ = inverted ? std::uint16_t{0xFFFF} : std::uint16_t{0};

    paper_removal_ = converter.NewRemoveCmyk(process_count);
    if (paper_removal_ == nullptr) {
        return zazo_vmgeterr;
    }
    std::copy(paper.begin(), paper.end(), paper_.begin());

    // The separation of each converter spot. With the spot indices of the registration, each library
    // separation maps to the spot it was given (a separation that got none has no step); without them
    // the k-th library separation is spot k.
    std::array<std::int32_t, CCcSpotColor::max_spots> separation_of_spot;
    separation_of_spot.fill(-1);
    std::int32_t spot_count = 0;
    for (std::int32_t j = 0; j < separation_count; ++j) {
        if ((separation_flags[static_cast<std::size_t>(j)] & spot_sep_library) == 0) {
            continue;
        }
        const std::int32_t spot =
            spot_of_separation.empty() ? spot_count : spot_of_separation[static_cast<std::size_t>(j)];
        // The first separation to claim a spot keeps it, and an index outside the converter's
        // range is passed over without an error.
        if (spot >= 0 && spot < CCcSpotColor::max_spots && separation_of_spot[static_cast<std::size_t>(spot)] < 0) {
            separation_of_spot[static_cast<std::size_t>(spot)] = j;
            // One past the highest spot in use, not the number of separations: the indices 2 and 0
            // give 3, and spot 1 keeps -1 and is skipped when the steps are made.
            spot_count = std::max(spot_count, spot + 1);
        }
    }
    std::array<std::int32_t, CCcSpotColor::max_spots> order{};
    converter.GetMergeOrder(order.data(), spot_count);

    process_merge_ = converter.NewMergeCmyk(process_count);
    if (process_merge_ == nullptr) {
        return zazo_vmgeterr;
    }

    // Each present special ink takes the channel of its output kind: white, varnish, silver and cold
    // foil, those present, in that order after the process channels.
    std::int32_t next_channel = process_count;
    // A present ink uses up a channel number even if the output has no room for it, in which case
    // its target is -1. With four process channels, five outputs, and white and silver present,
    // white gets channel 4 and silver -1.
    const auto place = [&](bool present) {
        const std::int32_t channel = present ? next_channel++ : -1;
        return channel < output_count ? channel : -1;
    };
    // The targets must be placed before the loop below, because new_step reads them from this
    // object when it makes a step.
    white_target_ = place(presence.white);
    varnish_target_ = place(presence.varnish);
    silver_target_ = place(presence.silver);
    cold_foil_target_ = place(presence.cold_foil);

    const Spot_default_converters& defaults = spot_default_converters();
    cmyk_to_lab_ = defaults.cmyk_to_lab;
    xyz_to_device_ = defaults.lab_to_cmyk;
    xyz_switch_ = xyz_switch;
    under_count_ = 0;
    over_count_ = 0;

    bool over = false;
    for (std::int32_t position = 0; position < spot_count; ++position) {
        const std::int32_t k = order[static_cast<std::size_t>(position)];
        const std::int32_t j = separation_of_spot[static_cast<std::size_t>(k)];
        // Comes before the test of the kind, so a spot without a separation cannot switch the
        // following ones to the upper group.
        if (j < 0) {
            continue;
        }
        // The switch is never set back: every ordinary spot later in the merge order goes over the
        // process colours, whatever its own kind.
        if (converter.GetSpotKind(k) >= 0) {
            over = true;
        }
        const std::uint32_t flags = separation_flags[static_cast<std::size_t>(j)];
        bool made = false;
        Pixel_action* step =
            new_step(converter, flags, k, inverted, process_count, *this, cmyk_to_lab_, xyz_to_device_, &made);
        // A flag word that asks for no known step is not an error; the separation just takes no
        // part. A null step with `made` true is a failed factory and ends the setup.
        if (!made) {
            continue;
        }
        if (step == nullptr) {
            return zazo_vmgeterr;
        }
        const std::size_t slot = static_cast<std::size_t>(under_count_ + over_count_);
        actions_[slot] = step;
        // The three arrays share the slot number: the step, the separation it reads and the spot's
        // record, which the XYZ path uses directly in place of the step.
        action_channels_[slot] = j;
        action_luts_[slot] = Spot_lut_ptr(converter.GetLut(k));
        // Special inks always go under; ordinary spots go over once the first non-negative kind came.
        if (flags == spot_sep_library && over) {
            ++over_count_;
        } else {
            ++under_count_;
        }
    }
    return 1;
}

// A conversion needs a way into XYZ and one back out, so a pair counts only when both of its
// halves are set. The switch governs the pair of handles and has no effect on the pair of
// functions.
bool Merge_spots_with_scg::xyz_path() const noexcept
{
    return (xyz_switch_ != 0 && cmyk_to_lab_ != nullptr && xyz_to_device_ != nullptr) ||
           (cmyk_to_xyz_ != nullptr && xyz_to_cmyk_ != nullptr);
}

void Merge_spots_with_scg::threshold_inputs(const std::uint16_t* in16, const std::uint8_t* in8,
                                            std::uint16_t* v) const noexcept
{
    for (std::int32_t i = 0; i < input_count_; ++i) {
        if (in8 != nullptr) {
            v[i] = in8[i] < threshold_ ? std::uint16_t{0} : pixel_widen8(in8[i]);
        } else {
            // The factor 257 stretches the byte threshold to 16 bits, so both depths cut at the
            // same tone: 25 gives 6425 and 255 gives 65535. A value equal to the limit is kept.
            const std::uint32_t limit = threshold_ * 257U;
            v[i] = in16[i] < limit ? std::uint16_t{0} : in16[i];
        }
    }
}

// Expects out to hold what lies at the very bottom, zero or the paper tone, and saved to hold the
// process colours without that part.
void Merge_spots_with_scg::lay_down(const std::uint16_t* v, std::uint16_t* out, const std::uint16_t* saved) const
{
    const std::int32_t count = under_count_ + over_count_;
    for (std::int32_t i = 0; i < under_count_; ++i) {
        // A step reads its tint from in[0], so the pointer is moved to the separation that belongs
        // to it.
        actions_[static_cast<std::size_t>(i)]->convert16(v + action_channels_[static_cast<std::size_t>(i)], out);
    }
    // The process colours go between the two groups. Moving this call would change which spots
    // they cover, since an overprint depends on what is already in the pixel.
    process_merge_->convert16(saved, out);
    for (std::int32_t i = under_count_; i < count; ++i) {
        actions_[static_cast<std::size_t>(i)]->convert16(v + action_channels_[static_cast<std::size_t>(i)], out);
    }
}

void Merge_spots_with_scg::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    // The process merge is made late in setup, so a null one means there are no steps to run, and
    // the pixel is left as it is.
    if (process_merge_ == nullptr) {
        return;
    }
    // The separations are read before the output is touched: the output may be the input.
    Inputs16 v{};
    threshold_inputs(in, nullptr, v.data());
    Outputs16 saved{};
    // On entry the output holds the process colours, which have to be kept aside before it is
    // cleared and built up anew.
    std::copy_n(out, output_count_, saved.begin());
    if (xyz_path()) {
        convert_xyz(v.data(), out, saved.data());
        return;
    }
    std::fill_n(out, output_count_, std::uint16_t{0});
    if (under_count_ != 0) {
        // The paper's own tone goes under the spots: what of it the process values hold is taken out
        // of them and laid down first.
        Outputs16 base{};
        for (std::int32_t c = 0; c < process_count_; ++c) {
            // Holding the paper to the process value keeps the total unchanged where no spot adds
            // ink. With plain adding, paper 3000 and a process value of 10000, 3000 is laid down
            // first, 7000 stays in saved, and lay_down brings the sum back to 10000. For a process
            // value of 2000 just 2000 is moved.
            base[static_cast<std::size_t>(c)] =
                std::min(paper_[static_cast<std::size_t>(c)], saved[static_cast<std::size_t>(c)]);
        }
        // Removal must come before the process values are laid down, as the paper's part would
        // otherwise count twice. It changes saved in place and reads base, which the next call
        // needs unaltered.
        paper_removal_->convert16(base.data(), saved.data());
        process_merge_->convert16(base.data(), out);
    }
    lay_down(v.data(), out, saved.data());
}

void Merge_spots_with_scg::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    if (process_merge_ == nullptr) {
        return;
    }
    Inputs16 v{};
    threshold_inputs(nullptr, in, v.data());
    Outputs16 saved{};
    // The 8-bit output is widened once and the work is done in 16 bits, so rounding to bytes
    // happens a single time at the end and not after every step.
    for (std::int32_t c = 0; c < output_count_; ++c) {
        saved[static_cast<std::size_t>(c)] = pixel_widen8(out[c]);
    }
    Outputs16 w{};
    if (xyz_path()) {
        w = saved;
        convert_xyz(v.data(), w.data(), saved.data());
    } else {
        if (under_count_ != 0) {
            // Unlike the 16-bit conversion the whole paper pixel is taken out, not held to the process
            // values.
            Outputs16 paper = paper_;
            paper_removal_->convert16(paper.data(), saved.data());
            process_merge_->convert16(paper.data(), w.data());
        }
        // Without lower spots w is still zero here and saved still holds the full process values.
        lay_down(v.data(), w.data(), saved.data());
    }
    for (std::int32_t c = 0; c < output_count_; ++c) {
        out[c] = pixel_narrow16(w[static_cast<std::size_t>(c)]);
    }
}

// Carries one XYZ colour upwards: the lower spots first, then the process colours multiplied in,
// then the upper spots. The steps themselves are not run; their records supply the XYZ data. The
// values are on a scale of 100, while the pair of functions works on a scale of 1, hence the
// factors of 100 around those calls.
void Merge_spots_with_scg::convert_xyz(const std::uint16_t* v, std::uint16_t* out, const std::uint16_t* saved) const
{
    std::fill_n(out, output_count_, std::uint16_t{0});
    Float3 accumulated{0.0F, 0.0F, 0.0F};
    // Silver and white stay outside the XYZ arithmetic. They start from what the pixel held, are
    // raised to the highest plane value met among the spots, and are written at the end.
    std::uint16_t white = white_target_ >= 0 ? saved[white_target_] : std::uint16_t{0};
    std::uint16_t silver = silver_target_ >= 0 ? saved[silver_target_] : std::uint16_t{0};

    // One spot over what lies below it, in XYZ through the record's overprint coefficients.
    const auto accumulate = [&](std::int32_t from, std::int32_t to) {
        for (std::int32_t i = from; i < to; ++i) {
            const std::uint16_t value = v[action_channels_[static_cast<std::size_t>(i)]];
            const Spot_lut* lut = action_luts_[static_cast<std::size_t>(i)].get();
            if (value == 0 || lut == nullptr) {
                continue;
            }
            const auto t = static_cast<std::uint16_t>(value ^ inversion_mask_);
            white = std::max(white, lut->planes[spot_lut_white][t]);
            silver = std::max(silver, lut->planes[spot_lut_silver][t]);
            const float* at_t = &lut->xyz[static_cast<std::size_t>(t) * spot_lut_xyz_stride];
            // The first spot has nothing below it and gives its own XYZ. A later one is scaled and
            // offset by its coefficients: a spot X of 40 over an accumulated X of 50, with factor
            // 0.01 and offset 1, gives 0.01 x 40 x 50 + 1 = 21.
            if (!any_positive(accumulated)) {
                accumulated = Float3{at_t[0], at_t[1], at_t[2]};
            } else {
                accumulated =
                    Float3{at_t[3] * at_t[0] * accumulated.x + at_t[4], at_t[5] * at_t[1] * accumulated.y + at_t[6],
                           at_t[7] * at_t[2] * accumulated.z + at_t[8]};
            }
        }
    };

    accumulate(0, under_count_);

    Float3 process{0.0F, 0.0F, 0.0F};
    if (cmyk_to_xyz_ != nullptr) {
        const float cmyk[4] = {pixel_16_to_unit(saved[0]), pixel_16_to_unit(saved[1]), pixel_16_to_unit(saved[2]),
                               pixel_16_to_unit(saved[3])};
        float xyz[3] = {0.0F, 0.0F, 0.0F};
        cmyk_to_xyz_(cmyk, xyz);
        process = Float3{xyz[0] * 100.0F, xyz[1] * 100.0F, xyz[2] * 100.0F};
    } else if (cmyk_to_lab_ != nullptr) {
        std::array<float, 3> lab{};
        std::array<float, max_outputs> percent{};
        // The array starts at zero and six values are passed on for five or more outputs, so with
        // five outputs the sixth is 0.
        for (std::int32_t c = 0; c < std::min(output_count_, std::int32_t{6}); ++c) {
            percent[static_cast<std::size_t>(c)] = static_cast<float>(saved[c]) / 655.35F;
        }
        if (output_count_ < 5) {
            // The record takes its values as Y, M, C, K, so the first and third channels change
            // places.
            const Ymck_record cmyk{percent[2], percent[1], percent[0], percent[3]};
            (void)cmyk_to_lab_->cmyk_to_lab(cmyk, lab);
        } else {
            (void)cmyk_to_lab_->channels_to_lab(std::span<const float>(percent.data(), 6), lab);
        }
        cie_lab_to_xyz_d50(Float3{lab[0], lab[1], lab[2]}, &process);
    }
    // The lower spots act as a filter on the process colour, with 100 letting it through
    // unchanged: a process X of 50 over an accumulated X of 80 gives 40. With no lower spot the
    // process colour is taken alone, as multiplying by zero would turn it black.
    if (any_positive(accumulated)) {
        accumulated = Float3{process.x * accumulated.x / 100.0F, process.y * accumulated.y / 100.0F,
                             process.z * accumulated.z / 100.0F};
    } else {
        accumulated = process;
    }

    accumulate(under_count_, under_count_ + over_count_);

    // Exact equality is meant: if no spot changed the colour, accumulated is a plain copy of
    // process. The saved device values are then returned as they were, which spares them the loss
    // of a trip through XYZ and back.
    if (accumulated.x == process.x && accumulated.y == process.y && accumulated.z == process.z) {
        std::copy_n(saved, output_count_, out);
    } else if (xyz_to_cmyk_ != nullptr) {
        const float xyz[3] = {accumulated.x / 100.0F, accumulated.y / 100.0F, accumulated.z / 100.0F};
        float cmyk[4] = {0.0F, 0.0F, 0.0F, 0.0F};
        xyz_to_cmyk_(xyz, cmyk);
        // Writes no more than the four values the function delivers; further channels keep the
        // zero set at the start.
        for (std::int32_t c = 0; c < std::min(output_count_, std::int32_t{4}); ++c) {
            out[c] = pixel_unit_to16(cmyk[c]);
        }
    } else if (xyz_to_device_ != nullptr) {
        const std::array<float, 3> xyz{accumulated.x, accumulated.y, accumulated.z};
        (void)xyz_to_device_->xyz_to_channels16(xyz,
                                                std::span<std::uint16_t>(out, static_cast<std::size_t>(output_count_)));
    }
    // Has to follow the conversion, which may write over the whole output pixel, the special
    // channels included.
    if (white_target_ >= 0) {
        out[white_target_] = white;
    }
    if (silver_target_ >= 0) {
        out[silver_target_] = silver;
    }
}
