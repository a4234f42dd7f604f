/*
 * Builds and runs the chain step that lays mergeable spots down on process colour. The factory at
 * the end gates on spot_classify_for_merge, gathers the merge action and an inner action, and
 * swaps the wrapper in for the caller's action as its last step. Per pixel, both depths share one
 * template whose order is fixed: save the input if converting in place, run the inner action,
 * clear the extra channels, merge the spots.
 */
#include "color/spotconv/spot_remap_actions.h"

#include <algorithm>
#include <array>
#include <new>
#include <utility>

#include "color/spotconv/color_mod_spot_table.h"
#include "color/spotconv/spot_remap.h"

namespace {

// The process channels a remap action writes from its inner action.
constexpr std::int32_t process_channels = 4;

}  // namespace

Dummy_remap_action::~Dummy_remap_action() = default;

void Dummy_remap_action::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    std::copy_n(in, process_channels, out);
}

void Dummy_remap_action::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    std::copy_n(in, process_channels, out);
}

Remap_and_cmyk_spot_cc::Remap_and_cmyk_spot_cc(std::unique_ptr<Pixel_action> inner,
                                               std::unique_ptr<Merge_spots_with_scg> merge,
                                               std::int32_t channel_count) noexcept
    : inner_(std::move(inner)),
      merge_(std::move(merge)),
      channel_count_(std::clamp(channel_count, 0, pixel_max_channels))
{
}

Remap_and_cmyk_spot_cc::~Remap_and_cmyk_spot_cc()
{
    // Members would otherwise be destroyed in reverse order of declaration, merge_ before inner_;
    // the explicit resets put the inner action first.
    inner_.reset();
    merge_.reset();
}

template <class Channel>
void Remap_and_cmyk_spot_cc::convert(const Channel* in, Channel* out)
{
    // In place, the inner action overwrites the spots the merge action reads: it reads a copy instead.
    std::array<Channel, pixel_max_channels> saved{};
    const Channel* spots = in;
    if (in == out && merge_ != nullptr) {
        // The clamp keeps the copy within saved, whatever count the merge action reports; entries
        // past that count stay 0.
        const std::int32_t inputs = std::clamp(merge_->input_count(), 0, pixel_max_channels);
        std::copy_n(in, inputs, saved.begin());
        spots = saved.data();
    }
    if (inner_ != nullptr) {
        if constexpr (sizeof(Channel) == 1) {
            inner_->convert8(in, out);
        } else {
            inner_->convert16(in, out);
        }
    }
    // Clearing has to come before the merge, or it would wipe what the merge lays down there. With
    // a count of 6, channels 4 and 5 are zeroed; with 4 or fewer, nothing is.
    if (channel_count_ > process_channels) {
        std::fill(out + process_channels, out + channel_count_, Channel{0});
    }
    if (merge_ != nullptr) {
        if constexpr (sizeof(Channel) == 1) {
            merge_->convert8(spots, out);
        } else {
            merge_->convert16(spots, out);
        }
    }
}

void Remap_and_cmyk_spot_cc::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    convert(in, out);
}

void Remap_and_cmyk_spot_cc::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    convert(in, out);
}

Cond_value spot_new_remap_action(const Colorant_list* separations, const Colorant_list* output, Color_mod_rules* rules,
                                 std::unique_ptr<Pixel_action>* action)
{
    if (action == nullptr || spot_classify_for_merge(separations, output, rules) != spot_merge_all_mergeable) {
        return cond_normal;
    }
    // The remap action clears output channels 4 to count - 1: more than a pixel holds would write past it.
    const std::int32_t channel_count = output != nullptr ? output->count() : process_channels;
    if (channel_count > pixel_max_channels) {
        return zazo_paramerr;
    }

    std::unique_ptr<Merge_spots_with_scg> merge;
    const Cond_value status = cmod_new_merge_action(rules, separations, &merge);
    if (!cond_ok(status)) {
        return status;
    }
    // A good status without an action counts as a failure too, so the wrapper is never built here
    // around a null merge.
    if (merge == nullptr) {
        return zazo_vmgeterr;
    }

    // Everything is made before *action is touched, so a failure leaves the chain as it was.
    std::unique_ptr<Pixel_action> dummy;
    if (*action == nullptr) {
        dummy.reset(new (std::nothrow) Dummy_remap_action());
        if (dummy == nullptr) {
            return zazo_vmgeterr;
        }
    }
    // A reference, so nothing changes hands yet. Since C++17 the allocation comes before the
    // constructor's arguments are evaluated, so when it yields null the moves never happen and
    // *action still owns its action.
    std::unique_ptr<Pixel_action>& inner = dummy != nullptr ? dummy : *action;
    std::unique_ptr<Pixel_action> remap(new (std::nothrow)
                                            Remap_and_cmyk_spot_cc(std::move(inner), std::move(merge), channel_count));
    if (remap == nullptr) {
        return zazo_vmgeterr;
    }
    *action = std::move(remap);
    return cond_normal;
}
