/*
 * Pixel actions that convert ink channels at 8 or 16 bits, each wrapping other actions or a
 * converter and adding rules for black, extra channels and channel order. The constructors and
 * init settle the channel counts, and the convert calls read them unchanged. In the last two
 * classes, convert8 and convert16 only supply full scale and the depth's threshold or fill to one
 * shared template, which reaches the wrapped actions through the run overloads. Ownership flags
 * decide which wrapped actions the destructors delete.
 */
#include "color/pipeline/cmyk_post_actions.h"

#include <algorithm>
#include <array>

#include "color/pipeline/dat_actions.h"
#include "color/pipeline/spot_channel_kinds.h"

namespace {

// Clamping keeps later indexing inside the work arrays, which hold pixel_max_channels entries; a
// negative count becomes 0.
std::int32_t held_channels(std::int32_t count) noexcept
{
    return std::clamp(count, 0, pixel_max_channels);
}

std::size_t at(std::int32_t i) noexcept
{
    return static_cast<std::size_t>(i);
}

// The action's operation of the pixel depth.
void run(Pixel_action& action, const std::uint16_t* in, std::uint16_t* out)
{
    action.convert16(in, out);
}

// Overload resolution on the sample type lets the convert templates call run without knowing their
// depth.
void run(Pixel_action& action, const std::uint8_t* in, std::uint8_t* out)
{
    action.convert8(in, out);
}

}  // namespace

// ---- Cmyk_plus_OrGr_cc

Cmyk_plus_OrGr_cc::~Cmyk_plus_OrGr_cc() = default;

void Cmyk_plus_OrGr_cc::init(std::int32_t in_count, std::int32_t out_count) noexcept
{
    out_count_ = held_channels(out_count);
    // At least four input channels are assumed, because the correction works on the first four and
    // copying resumes at channel 4.
    in_count_ = held_channels(std::max(in_count, 4));
}

// The converter, when set, writes channels 0 to 3 and the rest pass through; without one every
// input channel is copied. With 5 inputs and 7 outputs, channel 4 is copied and channels 5 and 6
// become 0. The copy runs to in_count_, so out needs room for the larger of the two counts.
void Cmyk_plus_OrGr_cc::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    std::int32_t first = 0;
    if (converter_ != nullptr) {
        static_cast<void>(cc_cmyk_correction(*converter_, in, out));
        first = 4;
    }
    std::copy(in + first, in + in_count_, out + first);
    for (std::int32_t i = in_count_; i < out_count_; ++i) {
        out[i] = 0;
    }
}

void Cmyk_plus_OrGr_cc::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    std::int32_t first = 0;
    if (converter_ != nullptr) {
        // The correction takes 16-bit samples, so the four inks are widened, corrected in place
        // and narrowed again.
        std::array<std::uint16_t, 4> cmyk{};
        for (std::size_t c = 0; c < cmyk.size(); ++c) {
            cmyk[c] = pixel_widen8(in[c]);
        }
        static_cast<void>(cc_cmyk_correction(*converter_, cmyk.data(), cmyk.data()));
        for (std::size_t c = 0; c < cmyk.size(); ++c) {
            out[c] = pixel_narrow16(cmyk[c]);
        }
        first = 4;
    }
    std::copy(in + first, in + in_count_, out + first);
    for (std::int32_t i = in_count_; i < out_count_; ++i) {
        out[i] = 0;
    }
}

// ---- Cc_cmyk_ex

Cc_cmyk_ex::Cc_cmyk_ex(Pixel_action* wrapped, std::uint32_t keep_pure_black, std::uint32_t keep_black_convert_colour,
                       std::int32_t clip_threshold, std::uint32_t invert_input, std::uint32_t owns_wrapped,
                       std::int32_t out_count, std::int32_t in_count) noexcept
    : wrapped_(wrapped),
      keep_pure_black_(keep_pure_black),
      keep_black_convert_colour_(keep_black_convert_colour),
      clip_threshold_(clip_threshold),
      invert_input_(invert_input),
      owns_wrapped_(owns_wrapped),
      out_count_(held_channels(out_count)),
      in_count_(held_channels(std::max(in_count, 4)))
{
}

Cc_cmyk_ex::~Cc_cmyk_ex()
{
    if (owns_wrapped_ != 0) {
        delete wrapped_;
    }
}

// Inversion comes first, then clipping, and the black tests see the result of both. With inversion
// on, an 8-bit input K of 0 therefore counts as full black.
template <class T>
void Cc_cmyk_ex::convert(const T* in, T* out, T full, T threshold)
{
    const std::size_t n = at(in_count_);
    std::array<T, pixel_max_channels> work{};
    const T* source = in;
    if (invert_input_ != 0) {
        for (std::size_t i = 0; i < n; ++i) {
            work[i] = static_cast<T>(full - source[i]);
        }
        source = work.data();
    }
    if (clip_threshold_ > 0) {
        for (std::size_t i = 0; i < n; ++i) {
            // A sample equal to the threshold is cleared too: at 8 bits with threshold 10, 10
            // becomes 0 and 11 stays. When inversion ran, source is already work, which is fine as
            // each element is read before it is written.
            work[i] = source[i] > threshold ? source[i] : T{0};
        }
        source = work.data();
    }
    const bool k_full = source[3] == full;
    bool others_empty = true;
    for (std::size_t i = 0; i < n; ++i) {
        if (i != 3 && source[i] != 0) {
            others_empty = false;
        }
    }
    const bool pure_black = keep_pure_black_ != 0 && k_full && others_empty;
    const bool k100 = keep_black_convert_colour_ != 0 && k_full;
    // Full coverage in every input channel is excluded from the black handling below and goes to
    // the wrapped action whole.
    const bool all_full = k100 && std::all_of(source, source + n, [&](T v) { return v == full; });

    // Pure black takes precedence over the colour conversion below, and this branch also keeps a
    // null wrapped action from being run.
    if (pure_black || wrapped_ == nullptr) {
        std::copy(source, source + n, out);
        for (std::size_t i = n; i < at(out_count_); ++i) {
            out[i] = 0;
        }
        return;
    }
    if (k100 && !all_full) {
        // The colour is converted as if K were empty, then K is put back at full, replacing
        // whatever the wrapped action wrote there.
        std::array<T, pixel_max_channels> colour{};
        std::copy(source, source + n, colour.begin());
        colour[3] = 0;
        run(*wrapped_, colour.data(), out);
        out[3] = full;
        return;
    }
    run(*wrapped_, source, out);
}

void Cc_cmyk_ex::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    // The factor 257 stretches 0..255 over 0..65535, so a threshold of 10 compares as 2570.
    const auto threshold = static_cast<std::uint16_t>((static_cast<std::uint32_t>(clip_threshold_) & 0xFFU) * 257U);
    convert<std::uint16_t>(in, out, 65535, threshold);
}

void Cc_cmyk_ex::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    // On the 8-bit scale the threshold is compared as it stands; one above 255 clips nothing more.
    const auto threshold = static_cast<std::uint8_t>(std::min(clip_threshold_, 255));
    convert<std::uint8_t>(in, out, 255, threshold);
}

// ---- DeviceN_to_cmyk_mapper

DeviceN_to_cmyk_mapper::DeviceN_to_cmyk_mapper(const Colorant_list* list, std::int32_t in_count,
                                               std::int32_t process_count, std::int32_t out_count, Pixel_action* pre,
                                               Pixel_action* cmyk, Pixel_action* post, std::uint32_t keep_black,
                                               std::uint32_t fill_white, std::uint32_t ownership) noexcept
    : pre_(pre),
      cmyk_(cmyk),
      post_(post),
      in_count_(held_channels(list != nullptr ? list->count() : in_count)),
      out_count_(held_channels(out_count)),
      process_count_(process_count),
      keep_black_(keep_black),
      fill16_(fill_white != 0 ? std::uint16_t{0xFFFF} : std::uint16_t{0}),
      fill8_(fill_white != 0 ? std::uint8_t{0xFF} : std::uint8_t{0}),
      ownership_(ownership)
{
    // The identity map stands when there is no list or the list is plain process CMYK.
    for (std::size_t i = 0; i < map_.size(); ++i) {
        map_[i] = static_cast<std::int32_t>(i);
    }
    if (list == nullptr) {
        return;
    }
    out_count_ = std::max(out_count_, 4);
    if (list->is_process_cmyk()) {
        process_count_ = 4;
        return;
    }
    // Only this local limit is raised to 4; process_count_ keeps its value, since 0 there makes
    // convert return the channels in input order.
    const std::int32_t process_positions = std::max(process_count_, 4);
    for (std::int32_t i = 0; i < in_count_; ++i) {
        const std::int32_t kind = spot_channel_kind_of(*list->item(i), nullptr);
        const std::int32_t p = kind == spot_channel_kind_none ? -1 : spot_channel_kind_index(kind);
        if (p >= 0 && p < process_positions) {
            map_[at(i)] = p;
        } else if (out_count_ < pixel_max_channels) {
            // Colorants without a process position are appended after the current outputs:
            // starting from 4 outputs, two of them take positions 4 and 5 and out_count_ ends at
            // 6. Once pixel_max_channels is reached, the map holds -1 and the channel is dropped.
            map_[at(i)] = out_count_++;
        } else {
            map_[at(i)] = -1;
        }
    }
}

DeviceN_to_cmyk_mapper::~DeviceN_to_cmyk_mapper()
{
    if ((ownership_ & owns_pre) != 0) {
        delete pre_;
    }
    if ((ownership_ & owns_cmyk) != 0) {
        delete cmyk_;
    }
    if ((ownership_ & owns_post) != 0) {
        delete post_;
    }
}

// Samples go through pre_, are scattered into the buffer by map_, then pass cmyk_ and post_, both
// run in place, so those actions must accept the same input and output pointer.
template <class T>
void DeviceN_to_cmyk_mapper::convert(const T* in, T* out, T fill, T full)
{
    std::array<T, pixel_max_channels> converted{};
    const T* source = in;
    if (pre_ != nullptr) {
        run(*pre_, in, converted.data());
        source = converted.data();
    }
    std::array<T, pixel_max_channels> buffer{};
    // Positions no input maps to keep the fill value. If two inputs share a position, the later
    // one wins.
    buffer.fill(fill);
    for (std::int32_t i = 0; i < in_count_; ++i) {
        if (map_[at(i)] >= 0) {
            buffer[at(map_[at(i)])] = source[i];
        }
    }
    if (cmyk_ != nullptr) {
        // Full K is withheld from cmyk_ and restored before post_ runs, unless C, M and Y are full
        // as well. At 8 bits, 0 0 0 255 is converted as four zeros and gets K 255 back, while four
        // times 255 is converted unchanged.
        const bool hold_black =
            keep_black_ != 0 && buffer[3] == full && !(buffer[0] == full && buffer[1] == full && buffer[2] == full);
        if (hold_black) {
            buffer[3] = 0;
        }
        run(*cmyk_, buffer.data(), buffer.data());
        if (hold_black) {
            buffer[3] = full;
        }
    }
    if (post_ != nullptr) {
        run(*post_, buffer.data(), buffer.data());
    }
    // Here the results are gathered back through the map, one output per input, with dropped
    // channels receiving the fill; otherwise the buffer's first out_count_ positions are the
    // output.
    if (process_count_ == 0) {
        for (std::int32_t i = 0; i < in_count_; ++i) {
            out[i] = map_[at(i)] >= 0 ? buffer[at(map_[at(i)])] : fill;
        }
    } else {
        std::copy_n(buffer.begin(), out_count_, out);
    }
}

void DeviceN_to_cmyk_mapper::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    convert<std::uint16_t>(in, out, fill16_, 65535);
}

void DeviceN_to_cmyk_mapper::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    convert<std::uint8_t>(in, out, fill8_, 255);
}
