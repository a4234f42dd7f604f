// Post-processing of CMYK and n-colour pixels (C, M, Y, K, then further colorants):
//
//   Cmyk_plus_OrGr_cc        corrects the process channels of a pixel with extra colorants through a
//                            conversion data file's CMYK correction and copies the extra channels
//   Cc_cmyk_ex               protects pure-black and 100 %-black pixels and clips small values around
//                            a wrapped action
//   DeviceN_to_cmyk_mapper   moves named DeviceN channels onto process positions around a CMYK
//                            conversion
//
// A pixel has at most pixel_max_channels channels: every channel count these actions take is held to
// that many where it is set, so a longer colorant list or a larger count from a caller never reaches
// past their buffers. The 8-bit operations are those of the 16-bit ones with bytes and 255.
//
// Ownership is stated per class. No operation can fail or allocates.
#ifndef LUMORA_COLOR_PIPELINE_CMYK_POST_ACTIONS_H
#define LUMORA_COLOR_PIPELINE_CMYK_POST_ACTIONS_H

#include <array>
#include <cstdint>

#include "color/actions/pixel_action.h"
#include "color/convdata/colorant_list.h"
#include "color/convdata/kelm_dat_converter.h"

// n channels in (at least 4), m out: C, M, Y, K through the converter's CMYK correction
// (cc_cmyk_correction; the factory sets a converter only when it has one), channels 4 up to n - 1
// copied, channels n up to m - 1 set to 0. Without a converter channels 0 up to n - 1 are copied.
// The converter is borrowed.
class Cmyk_plus_OrGr_cc final : public Pixel_action {
public:
    LUMORA_PIXEL_ROWS_BY_PIXEL()
    Cmyk_plus_OrGr_cc() = default;
    ~Cmyk_plus_OrGr_cc() override;
    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;

    void set_converter(const Kelm_dat_converter* converter) noexcept { converter_ = converter; }
    // Stores the output count and the larger of the input count and 4, both held to
    // pixel_max_channels (and the output count to at least 0).
    void init(std::int32_t in_count, std::int32_t out_count) noexcept;

    std::int32_t input_count() const noexcept { return in_count_; }
    std::int32_t output_count() const noexcept { return out_count_; }

private:
    const Kelm_dat_converter* converter_ = nullptr;
    std::int32_t out_count_ = 4;
    std::int32_t in_count_ = 4;
};

// n channels in and m out, around a wrapped action (C, M, Y, K first):
//   1. with invert input, every input channel v becomes full scale - v;
//   2. with a clip threshold above 0 (8-bit scale), channels at or below it become 0 (16-bit: the
//      threshold's low byte x 257);
//   3. pure black (keep pure black, K full, every other channel 0) and a missing wrapped action copy
//      the channels and zero channels n up to m - 1;
//   4. K100 (keep black convert colour, K full) without all-full (every channel full) converts the
//      pixel with K = 0 and sets the output K full;
//   5. anything else goes through the wrapped action.
// The wrapped action is owned (deleted by the destructor) when owns_wrapped is set, else borrowed.
class Cc_cmyk_ex final : public Pixel_action {
public:
    LUMORA_PIXEL_ROWS_BY_PIXEL()
    // The input count is raised to 4; both counts are held to pixel_max_channels.
    Cc_cmyk_ex(Pixel_action* wrapped, std::uint32_t keep_pure_black, std::uint32_t keep_black_convert_colour,
               std::int32_t clip_threshold, std::uint32_t invert_input, std::uint32_t owns_wrapped,
               std::int32_t out_count, std::int32_t in_count) noexcept;
    ~Cc_cmyk_ex() override;
    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;

    std::int32_t input_count() const noexcept { return in_count_; }
    std::int32_t output_count() const noexcept { return out_count_; }

private:
    template <class T>
    void convert(const T* in, T* out, T full, T threshold);

    Pixel_action* wrapped_;
    std::uint32_t keep_pure_black_;
    std::uint32_t keep_black_convert_colour_;
    std::int32_t clip_threshold_;
    std::uint32_t invert_input_;
    std::uint32_t owns_wrapped_;
    std::int32_t out_count_;
    std::int32_t in_count_;
};

// Moves the channels of a DeviceN pixel onto process positions by colorant name, around up to three
// actions. Construction with a list: the output count is at least 4; a list of exactly Cyan, Magenta,
// Yellow, Black keeps its order and sets the process count to 4; otherwise each entry goes to the
// position of its channel kind (spot_channel_kinds.h) when that lies below max(process count, 4), else
// to the next free position from the output count on (which grows by one). Without a list the map is
// the identity over the input count.
//
// Per pixel: the pre action (when set) converts the input into a temporary; a buffer filled with the
// fill value receives channel i at its mapped position; the CMYK action converts the buffer in place
// (with keep black, a full K over a colour that is not full in C, M and Y converts with K = 0 and gets
// K full back); the post action converts the buffer in place; then the output is the buffer's first
// output-count channels, or with a process count of 0 each input channel read back from its position
// (input order restored).
//
// Channel counts are held to pixel_max_channels: list entries past that are ignored, and entries that
// find no free position below pixel_max_channels are dropped (they read back as the fill value).
// The ownership bits say which actions the mapper deletes: bit 0 the pre action, bit 1 the CMYK
// action, bit 2 the post action; the others are borrowed.
class DeviceN_to_cmyk_mapper final : public Pixel_action {
public:
    LUMORA_PIXEL_ROWS_BY_PIXEL()
    static constexpr std::uint32_t owns_pre = 1;
    static constexpr std::uint32_t owns_cmyk = 2;
    static constexpr std::uint32_t owns_post = 4;

    DeviceN_to_cmyk_mapper(const Colorant_list* list, std::int32_t in_count, std::int32_t process_count,
                           std::int32_t out_count, Pixel_action* pre, Pixel_action* cmyk, Pixel_action* post,
                           std::uint32_t keep_black, std::uint32_t fill_white, std::uint32_t ownership) noexcept;
    ~DeviceN_to_cmyk_mapper() override;
    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;

    std::int32_t input_count() const noexcept { return in_count_; }
    std::int32_t output_count() const noexcept { return out_count_; }
    std::int32_t process_count() const noexcept { return process_count_; }
    // The output position of input channel i, or -1 for a dropped channel.
    std::int32_t position(std::int32_t i) const noexcept { return map_[static_cast<std::size_t>(i)]; }

private:
    template <class T>
    void convert(const T* in, T* out, T fill, T full);

    Pixel_action* pre_;
    Pixel_action* cmyk_;
    Pixel_action* post_;
    std::int32_t in_count_;
    std::int32_t out_count_;
    std::int32_t process_count_;
    std::array<std::int32_t, pixel_max_channels> map_{};
    std::uint32_t keep_black_;
    std::uint16_t fill16_;
    std::uint8_t fill8_;
    std::uint32_t ownership_;
};

#endif  // LUMORA_COLOR_PIPELINE_CMYK_POST_ACTIONS_H
