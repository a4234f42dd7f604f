// Pixel_action: the interface of every colour operation that works pixel by pixel (device models, ICC
// transforms, conversion data, calibrations, ink limits, separation mappings, spot-colour merges).
// An action converts one pixel per call of its pixel entries, or a row of pixels per call of its row
// entries, 8-bit or 16-bit channels, and knows its own input and output layouts; the creator of a
// chain guarantees that each action's output pixel is the next one's input pixel.
//
// Rows exist because images are converted a row at a time: one virtual call per pixel (and, for an
// ICC transform, one back-end call per pixel) costs more than the conversion of a simple action. A
// row entry gives exactly what its pixel entry gives pixel by pixel, in order; the base's row entries
// are that loop, and actions override them to do the row's work at once.
//
// Pixel conventions every action follows:
//   - a pixel has at most pixel_max_channels channels; 16-bit channels are in native byte order;
//   - gray is one channel of black (0 white); RGB is R, G, B; CMYK is C, M, Y, K (full scale 100 %
//     ink); Lab is L, a, b; n-colour pixels are C, M, Y, K and then the further colorants of their
//     colorant list. Pixels are never stored Y, M, C, K (the record order of tables and colour values);
//   - bit depths: 8 to 16 bits v × 257, 16 to 8 bits ((v + 129) × 255) >> 16, float 0..1 to 16 bits
//     trunc(x × 65535 + 0.5), 16 bits to float v / 65535; 16-bit Lab is L × 655.35,
//     (a + 128) × 257, (b + 128) × 257.
//
// The pixel operations cannot fail and allocate nothing: every temporary is a pixel_max_channels
// buffer on the stack (rows: a chunk of pixel_row_chunk such buffers). convert16 and the row entries
// must accept the output being the input (in-place conversion, rows with equal strides).
// An action is used by one thread at a time.
#ifndef LUMORA_COLOR_ACTIONS_PIXEL_ACTION_H
#define LUMORA_COLOR_ACTIONS_PIXEL_ACTION_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

inline constexpr int pixel_max_channels = 34;
// The pixels a row entry converts per step where it needs temporaries (chains, narrowing, padding).
inline constexpr int pixel_row_chunk = 64;

// ---- Bit-depth rules shared by every action.

constexpr std::uint16_t pixel_widen8(std::uint8_t v) noexcept
{
    return static_cast<std::uint16_t>(v * 257U);
}

// Never plain v >> 8: this rounds, so 32768 narrows to 128 and 65407 to 255.
constexpr std::uint8_t pixel_narrow16(std::uint16_t v) noexcept
{
    return static_cast<std::uint8_t>(((v + 129U) * 255U) >> 16);
}

// trunc(x × 65535 + 0.5). Values outside 0..1 (which callers do not pass) are held at the ends, and
// NaN gives 0, so the conversion to an integer stays defined.
inline std::uint16_t pixel_unit_to16(float x) noexcept
{
    const double v = static_cast<double>(x) * 65535.0 + 0.5;
    if (!(v > 0.0)) {
        return 0;
    }
    return v >= 65535.0 ? std::uint16_t{65535} : static_cast<std::uint16_t>(v);
}

inline float pixel_16_to_unit(std::uint16_t v) noexcept
{
    return static_cast<float>(v) / 65535.0F;
}

// A value already scaled to 16-bit units, truncated and held within 0..65535 (NaN gives 0).
inline std::uint16_t pixel_trunc16(double v) noexcept
{
    if (!(v > 0.0)) {
        return 0;
    }
    return v >= 65535.0 ? std::uint16_t{65535} : static_cast<std::uint16_t>(v);
}

// The Lab triple as 16-bit Lab: L × 655.35 + 0.5, (a + 128) × 257 + 0.5, (b + 128) × 257 + 0.5,
// truncated (held within 0..65535).
void pixel_lab_to16(float l, float a, float b, std::uint16_t out[3]) noexcept;

class Pixel_action {
public:
    Pixel_action() = default;
    Pixel_action(const Pixel_action&) = delete;
    Pixel_action& operator=(const Pixel_action&) = delete;

    // The operations below keep the slot order of the interface; the reserved ones carry no meaning,
    // are never overridden and never called.
    virtual void reserved_hook_a(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
    virtual void reserved_hook_b(std::int32_t, std::int32_t, std::int32_t) {}
    // One 8-bit pixel. The base does nothing.
    virtual void convert8(const std::uint8_t* in, std::uint8_t* out);
    // One 16-bit pixel; out may be in. The base does nothing.
    virtual void convert16(const std::uint16_t* in, std::uint16_t* out);
    // Deletes what the action owns and nothing it borrows.
    virtual ~Pixel_action();
    // Carries per-channel attribute bytes and the bits of a per-channel mask (bit i for channel i)
    // from input to output channel order; only the separation mappers give it a meaning. The base
    // does nothing.
    virtual void map_channel_flags(const std::uint8_t*, std::uint8_t*, std::uint32_t*) {}
    virtual void reserved_hook_c(std::int32_t) {}
    virtual std::int32_t reserved_query_a() { return 0; }
    virtual std::int32_t reserved_query_b() { return 0; }
    virtual std::int32_t reserved_query_c() { return 0; }
    // One pixel of floats 0..1: the in_count inputs go to 16 bits in a zero-filled
    // pixel_max_channels buffer, convert16 runs in place on it, and the first out_count channels come
    // back as v / 65535. Returns out_count, or 0 (nothing written) when it is zero or negative.
    // Counts above pixel_max_channels are held at pixel_max_channels.
    virtual std::int32_t convert_float(std::int32_t in_count, std::int32_t out_count, const float* in, float* out);

    // Four floats in and four out through convert16 in place on a zero-filled pixel_max_channels
    // buffer, as convert_float does.
    void convert_cmyk_float(const float in[4], float out[4]);
    // count floats in and the same count out: the four-channel path for exactly 4, else
    // convert_float. The number of values written.
    std::int32_t convert_float_n(std::int32_t count, const float* in, float* out);
    // The Lab triple encoded as 16-bit Lab (pixel_lab_to16) at the head of a zero-filled
    // pixel_max_channels buffer, convert16 from it into a separate zero-filled buffer, and the first out_count channels written as v / 65535. Returns out_count,
    // or 0 when it is zero or negative.
    std::int32_t convert_lab_float(std::int32_t out_count, float l, float a, float b, float* out);

    // A row of count pixels: pixel i is read at in + i × in_stride and written at out + i × out_stride
    // (strides in channels, not bytes). out may be in when the strides are equal; otherwise an output
    // pixel must not overlap an input pixel still to be read. The results are exactly those of
    // convert8 (convert16) called pixel by pixel in order; a count of 0 or less converts nothing.
    // The base makes those calls.
    virtual void convert_row8(const std::uint8_t* in, std::ptrdiff_t in_stride, std::uint8_t* out,
                              std::ptrdiff_t out_stride, std::int32_t count);
    virtual void convert_row16(const std::uint16_t* in, std::ptrdiff_t in_stride, std::uint16_t* out,
                               std::ptrdiff_t out_stride, std::int32_t count);
};

// The loop of the base's row entries over an action's own pixel entry. For a final class the call
// needs no virtual dispatch, so the compiler inlines the pixel work into the loop: the row entries of
// actions that need nothing per row are this loop. A class that is not final is called virtually, so
// that a subclass's pixel entry still runs.
template <class Action>
void pixel_row_loop8(Action& action, const std::uint8_t* in, std::ptrdiff_t in_stride, std::uint8_t* out,
                     std::ptrdiff_t out_stride, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i, in += in_stride, out += out_stride) {
        if constexpr (std::is_final_v<Action>) {
            action.Action::convert8(in, out);
        } else {
            action.convert8(in, out);
        }
    }
}

template <class Action>
void pixel_row_loop16(Action& action, const std::uint16_t* in, std::ptrdiff_t in_stride, std::uint16_t* out,
                      std::ptrdiff_t out_stride, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i, in += in_stride, out += out_stride) {
        if constexpr (std::is_final_v<Action>) {
            action.Action::convert16(in, out);
        } else {
            action.convert16(in, out);
        }
    }
}

// Declare a row entry of a (final) action class as that loop over its own pixel entry; the last
// declares both.
#define LUMORA_PIXEL_ROW8_BY_PIXEL()                                                                                  \
    void convert_row8(const std::uint8_t* in, std::ptrdiff_t in_stride, std::uint8_t* out, std::ptrdiff_t out_stride, \
                      std::int32_t count) override                                                                    \
    {                                                                                                                 \
        pixel_row_loop8(*this, in, in_stride, out, out_stride, count);                                                \
    }
#define LUMORA_PIXEL_ROW16_BY_PIXEL()                                                         \
    void convert_row16(const std::uint16_t* in, std::ptrdiff_t in_stride, std::uint16_t* out, \
                       std::ptrdiff_t out_stride, std::int32_t count) override                \
    {                                                                                         \
        pixel_row_loop16(*this, in, in_stride, out, out_stride, count);                       \
    }
#define LUMORA_PIXEL_ROWS_BY_PIXEL() LUMORA_PIXEL_ROW8_BY_PIXEL() LUMORA_PIXEL_ROW16_BY_PIXEL()

// Gives 8-bit support to an action that implements only convert16: the channel_count bytes are widened
// into a 16-bit buffer, convert16 runs in place on it, and the results are narrowed back. Input and
// output have the same channel count.
class Eight_bit_fallback_pixel_action : public Pixel_action {
public:
    // Held within 0..pixel_max_channels.
    explicit Eight_bit_fallback_pixel_action(std::int32_t channels) noexcept;
    ~Eight_bit_fallback_pixel_action() override;

    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    // Widens a chunk of pixels, runs the row's convert_row16 in place on it and narrows it back.
    void convert_row8(const std::uint8_t* in, std::ptrdiff_t in_stride, std::uint8_t* out, std::ptrdiff_t out_stride,
                      std::int32_t count) override;

    std::int32_t channel_count() const noexcept { return channel_count_; }

private:
    std::int32_t channel_count_;
};

// Two owned actions in series for 16-bit pixels: first converts the input into a temporary, second
// the temporary into the output (in practice a calibration before a conversion, four channels
// between them). There is no 8-bit operation: convert8 is the base's and leaves the output as it is.
// Without first, second converts the input directly; without second, the output is left as it is.
class Link_pixel_action : public Pixel_action {
public:
    // Takes ownership of both (either may be null).
    Link_pixel_action(Pixel_action* first, Pixel_action* second) noexcept;
    // Deletes first, then second.
    ~Link_pixel_action() override;

    void convert16(const std::uint16_t* in, std::uint16_t* out) override;
    // A chunk through first into zero-filled temporaries, then through second: one call of each per
    // chunk.
    void convert_row16(const std::uint16_t* in, std::ptrdiff_t in_stride, std::uint16_t* out, std::ptrdiff_t out_stride,
                       std::int32_t count) override;

    Pixel_action* first() const noexcept { return first_; }
    Pixel_action* second() const noexcept { return second_; }

private:
    Pixel_action* first_;
    Pixel_action* second_;
};

// Two actions in series, each owned or borrowed as the flags say: bit 0 set owns first, bit 1 set
// owns second (creators owning both store 0xFF). With first, the input goes through first into a
// zero-filled temporary and from there through second; without it, second converts the input
// directly. Second must be present whenever the merger converts; without it the output is left as
// it is.
class Pixel_action_merger : public Pixel_action {
public:
    static constexpr std::uint32_t owns_first = 1;
    static constexpr std::uint32_t owns_second = 2;
    static constexpr std::uint32_t owns_both = 0xFF;

    Pixel_action_merger(Pixel_action* first, Pixel_action* second, std::uint32_t flags) noexcept;
    // Deletes first when bit 0 is set, then second when bit 1 is set.
    ~Pixel_action_merger() override;

    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;
    // As the link's: a chunk through first into zero-filled temporaries, then through second.
    void convert_row8(const std::uint8_t* in, std::ptrdiff_t in_stride, std::uint8_t* out, std::ptrdiff_t out_stride,
                      std::int32_t count) override;
    void convert_row16(const std::uint16_t* in, std::ptrdiff_t in_stride, std::uint16_t* out, std::ptrdiff_t out_stride,
                       std::int32_t count) override;

    // Deletes the held actions the flags mark as owned (first, then second) and stores the new
    // pair; the flags stay.
    void replace(Pixel_action* first, Pixel_action* second) noexcept;

    Pixel_action* first() const noexcept { return first_; }
    Pixel_action* second() const noexcept { return second_; }
    std::uint32_t flags() const noexcept { return flags_; }

private:
    void delete_owned() noexcept;

    Pixel_action* first_;
    Pixel_action* second_;
    std::uint32_t flags_;
};

#endif  // LUMORA_COLOR_ACTIONS_PIXEL_ACTION_H
