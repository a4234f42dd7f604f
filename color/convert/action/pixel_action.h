// Pixel_action: the interface of every colour operation that works pixel by pixel (device models, ICC
// transforms, conversion data, calibrations, ink limits, separation mappings, spot-colour merges).
// An action converts exactly one pixel per call, 8-bit or 16-bit channels, and knows its own input
// and output layouts; the creator of a chain guarantees that each action's output pixel is the next
// one's input pixel.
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
// buffer on the stack. convert16 must accept the output being the input (in-place conversion).
// An action is used by one thread at a time.
#ifndef LUMORA_COLOR_CONVERT_ACTION_PIXEL_ACTION_H
#define LUMORA_COLOR_CONVERT_ACTION_PIXEL_ACTION_H

#include <cmath>
#include <cstdint>

inline constexpr int pixel_max_channels = 34;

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

    // Four floats in and four out through convert16 in place, as convert_float does.
    void convert_cmyk_float(const float in[4], float out[4]);
    // count floats in and the same count out: the four-channel path for exactly 4, else
    // convert_float. The number of values written.
    std::int32_t convert_float_n(std::int32_t count, const float* in, float* out);
    // The Lab triple encoded as 16-bit Lab (pixel_lab_to16), convert16 from it into a separate
    // zero-filled buffer, and the first out_count channels written as v / 65535. Returns out_count,
    // or 0 when it is zero or negative.
    std::int32_t convert_lab_float(std::int32_t out_count, float l, float a, float b, float* out);
};

// Gives 8-bit support to an action that implements only convert16: the channel_count bytes are widened
// into a 16-bit buffer, convert16 runs in place on it, and the results are narrowed back. Input and
// output have the same channel count.
class Eight_bit_fallback_pixel_action : public Pixel_action {
public:
    // Held within 0..pixel_max_channels.
    explicit Eight_bit_fallback_pixel_action(std::int32_t channels) noexcept;
    ~Eight_bit_fallback_pixel_action() override;

    void convert8(const std::uint8_t* in, std::uint8_t* out) override;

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

#endif  // LUMORA_COLOR_CONVERT_ACTION_PIXEL_ACTION_H
