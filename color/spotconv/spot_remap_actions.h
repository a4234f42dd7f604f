// The pixel actions with which merging a separation list's spots into process colours joins a
// conversion chain: Remap_and_cmyk_spot_cc runs the chain's own action for the process channels and
// then lays the spots down on them through the rule set's merge action; Dummy_remap_action stands in
// for the chain's action when there is none, passing the process channels through.
#ifndef LUMORA_COLOR_SPOTCONV_SPOT_REMAP_ACTIONS_H
#define LUMORA_COLOR_SPOTCONV_SPOT_REMAP_ACTIONS_H

#include <cstdint>
#include <memory>

#include "color/actions/pixel_action.h"
#include "color/convdata/colorant_list.h"
#include "color/spotconv/color_mod_rules.h"
#include "color/spotconv/spot_merge_spots_action.h"
#include "rtl/text/cond_value.h"

// Copies the first four input channels (the process channels) to the output.
class Dummy_remap_action final : public Pixel_action {
public:
    LUMORA_PIXEL_ROWS_BY_PIXEL()
    Dummy_remap_action() noexcept = default;
    ~Dummy_remap_action() override;

    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;
};

// The inner action converts the input pixel to the output (it writes the process channels), output
// channels 4 to count - 1 are cleared, and the merge action lays the input's spots down on the output.
// Owns both actions and deletes them, the inner one first. Converting in place (out == in) works: the
// merge action then reads a copy of the input taken before the inner action ran.
class Remap_and_cmyk_spot_cc final : public Pixel_action {
public:
    LUMORA_PIXEL_ROWS_BY_PIXEL()
    // The channel count is held within 0..pixel_max_channels, so a pixel is never cleared past its end.
    Remap_and_cmyk_spot_cc(std::unique_ptr<Pixel_action> inner, std::unique_ptr<Merge_spots_with_scg> merge,
                           std::int32_t channel_count) noexcept;
    ~Remap_and_cmyk_spot_cc() override;

    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;

    [[nodiscard]] Pixel_action* inner() const noexcept { return inner_.get(); }
    [[nodiscard]] Merge_spots_with_scg* merge() const noexcept { return merge_.get(); }
    [[nodiscard]] std::int32_t channel_count() const noexcept { return channel_count_; }

private:
    template <class Channel>
    void convert(const Channel* in, Channel* out);

    std::unique_ptr<Pixel_action> inner_;
    std::unique_ptr<Merge_spots_with_scg> merge_;
    std::int32_t channel_count_;
};

// Puts the merge of the separations' spots into the chain when spot_classify_for_merge finds them all
// mergeable; otherwise 1 and nothing done. The in/out action (a Dummy_remap_action when empty) becomes
// the inner action of a new Remap_and_cmyk_spot_cc with the rule set's merge action and the output
// colorants' count (4 without a list), which replaces it.
// On failure *action is left as it was and nothing is kept: zazo_paramerr for more output colorants
// than a pixel has channels (pixel_max_channels); the merge action's failing status (0 when the set names
// no spot table); zazo_vmgeterr when an action cannot be made.
[[nodiscard]] Cond_value spot_new_remap_action(const Colorant_list* separations, const Colorant_list* output,
                                               Color_mod_rules* rules, std::unique_ptr<Pixel_action>* action);

#endif  // LUMORA_COLOR_SPOTCONV_SPOT_REMAP_ACTIONS_H
