/*
 * Converts single colours through a colour handle. A value is encoded into a one-pixel stack
 * buffer in the handle's sample size, translated as one pixel, and decoded into the caller's
 * units; convert ties these steps together for most functions. XYZ requests instead look the
 * answer up in a grid that is built on first use by sampling the Lab conversions and is then kept
 * in the handle. The functions do not check that the handle's colour spaces suit them, so the
 * caller must choose a matching handle. The H_icc_s members at the end forward to the free
 * functions.
 */
#include "color/icc/single_color.h"

#include <algorithm>
#include <array>
#include <new>

#include "color/colorimetry/cie_convert.h"
#include "color/icc/icc_internal.h"
#include "color/icc/icc_read.h"
#include "color/icc/xyz_grid.h"

namespace {

// Room for 16 channels and the extra output channel a handle may add, at either sample size.
constexpr std::size_t pixel_sample_room = 20;

// One working pixel on the stack, in the handle's sample size; zeros until written.
class Pixel {
public:
    // Only a sample size of 2 selects 16-bit samples; any other value means bytes.
    explicit Pixel(const H_icc_s& handle) noexcept : wide(handle.sample_size == 2) {}

    // The translation sees only the array that matches the sample size; the other one stays
    // unused.
    void* data() noexcept { return wide ? static_cast<void*>(words.data()) : static_cast<void*>(bytes.data()); }
    // In bytes, not samples: 20 samples make 40 bytes when wide and 20 otherwise.
    std::size_t capacity() const noexcept { return wide ? sizeof(words) : sizeof(bytes); }

    // These fixed-size views cover the first samples of one array. They do not look at wide, so
    // the caller must pick the w or b form by it, or it would work on the array that is not
    // translated.
    std::span<std::uint16_t, 3> w3() noexcept { return std::span<std::uint16_t, pixel_sample_room>(words).first<3>(); }
    std::span<std::uint16_t, 4> w4() noexcept { return std::span<std::uint16_t, pixel_sample_room>(words).first<4>(); }
    std::span<std::uint8_t, 3> b3() noexcept { return std::span<std::uint8_t, pixel_sample_room>(bytes).first<3>(); }
    std::span<std::uint8_t, 4> b4() noexcept { return std::span<std::uint8_t, pixel_sample_room>(bytes).first<4>(); }

    // Sample i (below pixel_sample_room) as a channel value 0..100.
    float channel(std::size_t i) const noexcept
    {
        return wide ? static_cast<float>(words[i] / icc_scale_word) : static_cast<float>(bytes[i] / icc_scale_byte);
    }
    // Sample i from a channel value 0..100: scaled, rounded, not clamped (as a CMYK sample is).
    void set_channel(std::size_t i, float value) noexcept
    {
        // The record's fields run y, m, c, k, so the value travels as cyan, which comes out as
        // sample 0 of the encoded colour. That gives a channel at any index the same scaling and
        // rounding as a CMYK sample.
        const Ymck_record record{0, 0, value, 0};
        if (wide) {
            std::array<std::uint16_t, 4> sample{};
            icc_ymck_to_cmyk16(record, sample);
            words[i] = sample[0];
        } else {
            std::array<std::uint8_t, 4> sample{};
            icc_ymck_to_cmyk8(record, sample);
            bytes[i] = sample[0];
        }
    }
    // Sample i as a byte: 16-bit samples v / 257 + 0.5 truncated.
    std::uint8_t byte(std::size_t i) const noexcept
    {
        // 65535 / 257 is exactly 255, so the full ranges map onto each other. Around the middle,
        // 32767 gives 127.998 and becomes 127, while 32768 gives 128.002 and becomes 128.
        return wide ? static_cast<std::uint8_t>(static_cast<int>(words[i] / 257.0 + 0.5)) : bytes[i];
    }

    bool wide;
    // Zero-filled because an encoder may set fewer samples than the handle reads; the rest must
    // then be zero and not stack leftovers.
    std::array<std::uint16_t, pixel_sample_room> words{};
    std::array<std::uint8_t, pixel_sample_room> bytes{};
};

// One pixel through the handle; `in` and `out` may be the same pixel. A handle whose pixels would not
// fit the working pixel is refused rather than let the module read or write past it.
bool run(H_icc_s& handle, Pixel& in, Pixel& out)
{
    // The reserve is 4 bytes at either sample size, so a 16-bit pixel may take up to 36 of the 40
    // bytes and an 8-bit one up to 16 of the 20. The capacity of the input pixel stands for both,
    // which holds because both are built from the same handle. Negative sizes are refused before
    // the cast could turn them into huge ones.
    const auto fits = [&](std::int16_t pixel_bytes) {
        // One more sample for the extra output channel the option word may ask for.
        return pixel_bytes >= 0 && static_cast<std::size_t>(pixel_bytes) + 2 * sizeof(std::uint16_t) <= in.capacity();
    };
    // Both sizes are tested before the call, since the translation reads one pixel and writes the
    // other. On refusal the output pixel keeps what it held.
    if (!fits(handle.in_pixel_bytes) || !fits(handle.out_pixel_bytes)) {
        return false;
    }
    return handle.translate(in.data(), out.data(), 0, 0, 1);
}

std::size_t channel_count(std::int32_t channels, std::size_t room) noexcept
{
    // The lower bound must be applied before the cast: a negative count converted to size_t would
    // be huge and std::min would then pick the room instead of 0. With 6 channels and room for 4
    // values the result is 4.
    return std::min({static_cast<std::size_t>(std::max(channels, 0)), room, pixel_sample_room});
}

// ---- Encoders.

void put_lab(Pixel& p, std::span<const float, 3> lab) noexcept
{
    // The element type of the caller's span selects the overload, and the pixel's sample size
    // selects the encoder. Conversion functions can therefore call put_lab for float and integer
    // colours alike.
    p.wide ? icc_lab_to_lab16(lab, p.w3()) : icc_lab_to_lab8(lab, p.b3());
}
void put_lab(Pixel& p, std::span<const std::int32_t, 3> lab) noexcept
{
    p.wide ? icc_lab_i_to_lab16(lab, p.w3()) : icc_lab_i_to_lab8(lab, p.b3());
}
void put_cmyk(Pixel& p, const Ymck_record& cmyk) noexcept
{
    p.wide ? icc_ymck_to_cmyk16(cmyk, p.w4()) : icc_ymck_to_cmyk8(cmyk, p.b4());
}
void put_rgb(Pixel& p, std::span<const float, 3> rgb) noexcept
{
    p.wide ? icc_rgb_to_rgb16(rgb, p.w3()) : icc_rgb_to_rgb8(rgb, p.b3());
}
void put_rgb(Pixel& p, std::span<const std::int32_t, 3> rgb) noexcept
{
    p.wide ? icc_rgb_i_to_rgb16(rgb, p.w3()) : icc_rgb_i_to_rgb8(rgb, p.b3());
}
void put_rgb(Pixel& p, std::span<const std::uint8_t, 3> rgb) noexcept
{
    if (p.wide) {
        icc_rgb8_to_rgb16(rgb, p.w3());
    } else {
        // Byte values are already in the sample's own range, so an 8-bit pixel takes them without
        // scaling.
        std::copy(rgb.begin(), rgb.end(), p.bytes.begin());
    }
}

// ---- Decoders.

void get_lab(Pixel& p, std::span<float, 3> lab) noexcept
{
    p.wide ? icc_lab16_to_lab(p.w3(), lab) : icc_lab8_to_lab(p.b3(), lab);
}
void get_lab(Pixel& p, std::span<std::int32_t, 3> lab) noexcept
{
    p.wide ? icc_lab16_to_lab_i(p.w3(), lab) : icc_lab8_to_lab_i(p.b3(), lab);
}
void get_cmyk(const H_icc_s& handle, Pixel& p, Ymck_record& cmyk) noexcept
{
    p.wide ? icc_cmyk16_to_ymck(p.w4(), cmyk) : icc_cmyk8_to_ymck(p.b4(), cmyk);
    // A CMY destination has no black, so the fourth sample is not part of the result. When a pixel
    // is translated in place, that sample may still hold the input's black, which would otherwise
    // be reported as ink.
    if (handle.destination_space == icc_space_cmy) {
        cmyk.k = 0;
    }
}
void get_rgb(Pixel& p, std::span<float, 3> rgb) noexcept
{
    p.wide ? icc_rgb16_to_rgb(p.w3(), rgb) : icc_rgb8_to_rgb(p.b3(), rgb);
}
void get_rgb(Pixel& p, std::span<std::int32_t, 3> rgb) noexcept
{
    p.wide ? icc_rgb16_to_rgb_i(p.w3(), rgb) : icc_rgb8_to_rgb_i(p.b3(), rgb);
}
void get_channels(Pixel& p, std::int32_t channels, std::span<float> out) noexcept
{
    // Entries of out beyond the handle's channel count keep their old values.
    const std::size_t n = channel_count(channels, out.size());
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = p.channel(i);
    }
}

// Encode, translate, decode: the shape of every conversion.
template <class Encode, class Decode>
bool convert(H_icc_s& handle, Encode encode, Decode decode)
{
    // Two separate zeroed pixels, so a refused run leaves the output pixel all zeros and no trace
    // of the input.
    Pixel in(handle);
    Pixel out(handle);
    encode(in);
    const bool ok = run(handle, in, out);
    // Decoding happens even when the run failed, so the caller's output is overwritten either way.
    // Callers must go by the returned flag and not by whether the output changed.
    decode(out);
    return ok;
}

// The grid for an XYZ request, built on the first one in the layout that request reads.
Icc_xyz_grid* xyz_grid_of(H_icc_s& handle, bool word_layout)
{
    if (handle.grid == nullptr) {
        // A failed allocation is reported as null, which the XYZ functions turn into false.
        auto* grid = new (std::nothrow) Icc_xyz_grid;
        if (grid == nullptr) {
            return nullptr;
        }
        // The fallback to 4 must agree with icc_grid_sample, which counts its values the same way;
        // otherwise the grid and its sampler would disagree on the values per node.
        const std::int32_t outputs = handle.out_channels < 1 ? 4 : handle.out_channels;
        constexpr std::int32_t nodes = 21;  // a step of 5 over 0..100
        // The handle is passed as the context that icc_grid_sample casts back, so its type must
        // stay H_icc_s. A failed build deletes the grid and leaves handle.grid null, so the next
        // request tries again.
        if (!cond_ok(grid->build(icc_grid_sample, &handle, outputs, nodes, 0, word_layout))) {
            delete grid;
            return nullptr;
        }
        // Stored only after a successful build, so later requests never find a half-filled grid.
        handle.grid = grid;
    }
    return handle.grid;
}

}  // namespace

bool icc_lab_to_cmyk(H_icc_s& handle, std::span<const float, 3> lab, Ymck_record& out)
{
    return convert(
        handle, [&](Pixel& p) { put_lab(p, lab); }, [&](Pixel& p) { get_cmyk(handle, p, out); });
}

bool icc_lab_i_to_cmyk(H_icc_s& handle, std::span<const std::int32_t, 3> lab, Ymck_record& out)
{
    return convert(
        handle, [&](Pixel& p) { put_lab(p, lab); }, [&](Pixel& p) { get_cmyk(handle, p, out); });
}

bool icc_lab_to_channels(H_icc_s& handle, std::span<const float, 3> lab, std::span<float> out)
{
    return convert(
        handle, [&](Pixel& p) { put_lab(p, lab); }, [&](Pixel& p) { get_channels(p, handle.out_channels, out); });
}

bool icc_xyz_to_channels16(H_icc_s& handle, std::span<const float, 3> xyz, std::span<std::uint16_t> out)
{
    const Icc_xyz_grid* grid = xyz_grid_of(handle, true);
    // Without a grid the lookup is skipped and out stays untouched.
    return grid != nullptr && grid->lookup16(xyz, out);
}

bool icc_xyz_to_channels(H_icc_s& handle, std::span<const float, 3> xyz, std::span<float> out)
{
    const Icc_xyz_grid* grid = xyz_grid_of(handle, false);
    return grid != nullptr && grid->lookup(xyz, out);
}

bool icc_lab_to_rgb_i(H_icc_s& handle, std::span<const float, 3> lab, std::span<std::int32_t, 3> rgb)
{
    return convert(
        handle, [&](Pixel& p) { put_lab(p, lab); }, [&](Pixel& p) { get_rgb(p, rgb); });
}

bool icc_lab_to_rgb(H_icc_s& handle, std::span<const float, 3> lab, std::span<float, 3> rgb)
{
    return convert(
        handle, [&](Pixel& p) { put_lab(p, lab); }, [&](Pixel& p) { get_rgb(p, rgb); });
}

bool icc_lab_i_to_rgb_i(H_icc_s& handle, std::span<const std::int32_t, 3> lab, std::span<std::int32_t, 3> rgb)
{
    return convert(
        handle, [&](Pixel& p) { put_lab(p, lab); }, [&](Pixel& p) { get_rgb(p, rgb); });
}

bool icc_cmyk_to_lab(H_icc_s& handle, const Ymck_record& cmyk, std::span<float, 3> lab)
{
    return convert(
        handle, [&](Pixel& p) { put_cmyk(p, cmyk); }, [&](Pixel& p) { get_lab(p, lab); });
}

bool icc_cmyk_to_lab_i(H_icc_s& handle, const Ymck_record& cmyk, std::span<std::int32_t, 3> lab)
{
    return convert(
        handle, [&](Pixel& p) { put_cmyk(p, cmyk); }, [&](Pixel& p) { get_lab(p, lab); });
}

bool icc_channels_to_lab(H_icc_s& handle, std::span<const float> channels, std::span<float, 3> lab)
{
    const auto encode = [&](Pixel& p) {
        // The smaller of the handle's count and the span's length is used. A handle with 6 inputs
        // given 4 values gets samples 4 and 5 as zero.
        const std::size_t n = channel_count(handle.in_channels, channels.size());
        for (std::size_t i = 0; i < n; ++i) {
            p.set_channel(i, channels[i]);
        }
    };
    return convert(handle, encode, [&](Pixel& p) { get_lab(p, lab); });
}

bool icc_cmyk_to_channels(H_icc_s& handle, std::span<const float, 4> cmyk, std::span<float> out)
{
    const auto encode = [&](Pixel& p) {
        // The span is in c, m, y, k order, the order of the samples, so index i maps straight to
        // sample i. A Ymck_record needs its fields reordered instead.
        for (std::size_t i = 0; i < cmyk.size(); ++i) {
            p.set_channel(i, cmyk[i]);
        }
    };
    return convert(handle, encode, [&](Pixel& p) { get_channels(p, handle.out_channels, out); });
}

bool icc_cmyk_to_cmyk(H_icc_s& handle, const Ymck_record& in, Ymck_record& out)
{
    // One pixel serves as input and output. If run refuses the handle, the pixel still holds the
    // encoded input, so out receives the input colour after a round trip through the sample size,
    // together with false.
    Pixel p(handle);
    put_cmyk(p, in);
    const bool ok = run(handle, p, p);
    get_cmyk(handle, p, out);
    return ok;
}

bool icc_gray_to_cmyk(H_icc_s& handle, float gray, Ymck_record& out)
{
    Pixel p(handle);
    // Only the first sample is set; the others stay zero until the translation writes over them.
    p.set_channel(0, gray);
    const bool ok = run(handle, p, p);
    get_cmyk(handle, p, out);
    return ok;
}

bool icc_cmyk_to_rgb(H_icc_s& handle, const Ymck_record& cmyk, std::span<float, 3> rgb)
{
    return convert(
        handle, [&](Pixel& p) { put_cmyk(p, cmyk); }, [&](Pixel& p) { get_rgb(p, rgb); });
}

bool icc_cmyk_to_rgb_i(H_icc_s& handle, const Ymck_record& cmyk, std::span<std::int32_t, 3> rgb)
{
    const auto encode = [&](Pixel& p) {
        // A gray source reads one sample: the colour's black.
        if (handle.source_space == icc_space_gray) {
            p.set_channel(0, cmyk.k);
        } else {
            put_cmyk(p, cmyk);
        }
    };
    return convert(handle, encode, [&](Pixel& p) { get_rgb(p, rgb); });
}

bool icc_cmyk_to_gray(H_icc_s& handle, const Ymck_record& cmyk, float& gray)
{
    return convert(
        handle, [&](Pixel& p) { put_cmyk(p, cmyk); }, [&](Pixel& p) { gray = p.channel(0); });
}

bool icc_cmyk_to_gray_b(H_icc_s& handle, const Ymck_record& cmyk, std::uint8_t& gray)
{
    // The result is a byte over 0..255, unlike the float version, which gives 0..100.
    return convert(
        handle, [&](Pixel& p) { put_cmyk(p, cmyk); }, [&](Pixel& p) { gray = p.byte(0); });
}

bool icc_rgb_to_lab(H_icc_s& handle, std::span<const float, 3> rgb, std::span<float, 3> lab)
{
    return convert(
        handle, [&](Pixel& p) { put_rgb(p, rgb); }, [&](Pixel& p) { get_lab(p, lab); });
}

bool icc_rgb_i_to_lab(H_icc_s& handle, std::span<const std::int32_t, 3> rgb, std::span<float, 3> lab)
{
    return convert(
        handle, [&](Pixel& p) { put_rgb(p, rgb); }, [&](Pixel& p) { get_lab(p, lab); });
}

bool icc_rgb_i_to_lab_i(H_icc_s& handle, std::span<const std::int32_t, 3> rgb, std::span<std::int32_t, 3> lab)
{
    return convert(
        handle, [&](Pixel& p) { put_rgb(p, rgb); }, [&](Pixel& p) { get_lab(p, lab); });
}

bool icc_rgb_b_to_cmyk_b(H_icc_s& handle, std::span<const std::uint8_t, 3> rgb, std::span<std::uint8_t, 4> cmyk)
{
    const auto decode = [&](Pixel& p) {
        // Samples are reduced to bytes one by one and stay in c, m, y, k order, with no passage
        // through the 0..100 scale.
        for (std::size_t i = 0; i < cmyk.size(); ++i) {
            cmyk[i] = p.byte(i);
        }
        if (handle.destination_space == icc_space_cmy) {
            cmyk[3] = 0;
        }
    };
    return convert(
        handle, [&](Pixel& p) { put_rgb(p, rgb); }, decode);
}

bool icc_rgb_i_to_cmyk_i(H_icc_s& handle, std::span<const std::int32_t, 3> rgb, std::span<std::int32_t, 4> ymck)
{
    const auto decode = [&](Pixel& p) {
        p.wide ? icc_cmyk16_to_ymck_i(p.w4(), ymck) : icc_cmyk8_to_ymck_i(p.b4(), ymck);
        // The integer decoder does not go through get_cmyk, so the rule that a CMY destination has
        // no black is applied again here; index 3 is black.
        if (handle.destination_space == icc_space_cmy) {
            ymck[3] = 0;
        }
    };
    return convert(
        handle, [&](Pixel& p) { put_rgb(p, rgb); }, decode);
}

bool icc_rgb_i_to_cmyk(H_icc_s& handle, std::span<const std::int32_t, 3> rgb, Ymck_record& out)
{
    return convert(
        handle, [&](Pixel& p) { put_rgb(p, rgb); }, [&](Pixel& p) { get_cmyk(handle, p, out); });
}

bool icc_rgb_to_cmyk(H_icc_s& handle, std::span<const float, 3> rgb, Ymck_record& out)
{
    return convert(
        handle, [&](Pixel& p) { put_rgb(p, rgb); }, [&](Pixel& p) { get_cmyk(handle, p, out); });
}

bool icc_rgb_i_to_rgb_i(H_icc_s& handle, std::span<const std::int32_t, 3> in, std::span<std::int32_t, 3> out)
{
    return convert(
        handle, [&](Pixel& p) { put_rgb(p, in); }, [&](Pixel& p) { get_rgb(p, out); });
}

// Sampler for the XYZ grid: it turns one XYZ point into Lab relative to D50 and sends it through
// the ordinary Lab conversions. Those never touch handle.grid, so it can run while the grid is
// still being built.
bool icc_grid_sample(void* context, std::span<const float, 3> xyz, std::span<float> values)
{
    auto& handle = *static_cast<H_icc_s*>(context);
    // Limits every write to the span: the count is the handle's, or 4 when the handle gives less
    // than 1, cut to the room available.
    const std::size_t n =
        std::min(values.size(), static_cast<std::size_t>(handle.out_channels < 1 ? 4 : handle.out_channels));
    bool ok = false;
    std::array<float, 3> lab{};
    cie_xyz_to_lab_d50(xyz, lab);
    // A channel count of 0 is treated as CMYK, in line with the count of 4 chosen above.
    if (handle.out_channels == 0 || handle.out_channels == 4) {
        Ymck_record cmyk;
        // The test on n guards the four writes below. A shorter span therefore counts as a failure
        // even if the conversion worked.
        ok = icc_lab_to_cmyk(handle, lab, cmyk) && n >= 4;
        if (ok) {
            // Values are stored in c, m, y, k order and not in the record's order, so they line up
            // with what the channel conversions give.
            values[0] = cmyk.c;
            values[1] = cmyk.m;
            values[2] = cmyk.y;
            values[3] = cmyk.k;
        }
    } else {
        ok = icc_lab_to_channels(handle, lab, values.first(n));
    }
    // The channel conversion writes its output even when it fails, so the values are cleared here
    // to leave zeros and not a partial colour.
    if (!ok) {
        std::fill_n(values.begin(), n, 0.0F);
    }
    return ok;
}

bool icc_color_to_lab(H_icc_s& handle, std::span<const float> color, std::span<float, 3> lab)
{
    std::array<float, 4> c{};
    // A colour with fewer than four values is padded with zeros, so the fixed-size conversions
    // below can always read all they need. Extra values are dropped from this copy only.
    std::copy_n(color.begin(), std::min(color.size(), c.size()), c.begin());
    if (handle.in_channels == 4) {
        // The record wants y, m, c, k, so the first and third values change places: a colour of
        // 10, 20, 30, 40 becomes the record 30, 20, 10, 40.
        return icc_cmyk_to_lab(handle, Ymck_record{c[2], c[1], c[0], c[3]}, lab);
    }
    if (handle.in_channels == 3) {
        return icc_rgb_to_lab(handle, std::span<const float, 4>(c).first<3>(), lab);
    }
    // The original span is passed, not the padded copy, because the handle may read more than four
    // channels.
    return icc_channels_to_lab(handle, color, lab);
}

bool icc_lab_to_color(H_icc_s& handle, std::span<const float, 3> lab, std::span<float> color)
{
    // For 4 and 3 channels the result goes through a local and reaches color only on success. For
    // other counts the channel conversion writes into color directly, even when it fails.
    if (handle.out_channels == 4) {
        Ymck_record cmyk;
        const bool ok = icc_lab_to_cmyk(handle, lab, cmyk);
        if (ok) {
            // Reordered from the record to c, m, y, k. A span with room for 3 values receives c, m
            // and y and loses the black.
            const std::array<float, 4> natural = {cmyk.c, cmyk.m, cmyk.y, cmyk.k};
            std::copy_n(natural.begin(), std::min(color.size(), natural.size()), color.begin());
        }
        return ok;
    }
    if (handle.out_channels == 3) {
        std::array<float, 3> rgb{};
        const bool ok = icc_lab_to_rgb(handle, lab, rgb);
        if (ok) {
            std::copy_n(rgb.begin(), std::min(color.size(), rgb.size()), color.begin());
        }
        return ok;
    }
    return icc_lab_to_channels(handle, lab, color);
}

void icc_lab_to_color(H_icc_s& handle, std::span<const float, 3> lab, std::span<float> color, std::int32_t channels)
{
    // n limits only the clearing, not the conversion that follows. With 6 channels asked for, a
    // span of 6 and a handle giving 3, the first three entries get the colour and the last three
    // stay zero.
    const std::int32_t n = channels == 0 ? handle.out_channels : channels;
    std::fill_n(color.begin(), std::min(color.size(), static_cast<std::size_t>(std::max(n, 0))), 0.0F);
    // Three arguments select the overload that returns a flag. The flag is dropped: with 3 or 4
    // output channels a failure shows as the zeros written above.
    static_cast<void>(icc_lab_to_color(handle, lab, color));
}

// ---- The handle's single-colour members.

bool H_icc_s::lab_to_cmyk(std::span<const float, 3> lab, Ymck_record& out)
{
    return icc_lab_to_cmyk(*this, lab, out);
}

bool H_icc_s::lab_i_to_cmyk(std::span<const std::int32_t, 3> lab, Ymck_record& out)
{
    return icc_lab_i_to_cmyk(*this, lab, out);
}

bool H_icc_s::lab_to_channels(std::span<const float, 3> lab, std::span<float> out)
{
    return icc_lab_to_channels(*this, lab, out);
}

bool H_icc_s::xyz_to_channels16(std::span<const float, 3> xyz, std::span<std::uint16_t> out)
{
    // The first XYZ request on a handle also pays for building the grid; later ones only look up.
    return icc_xyz_to_channels16(*this, xyz, out);
}

bool H_icc_s::xyz_to_channels(std::span<const float, 3> xyz, std::span<float> out)
{
    return icc_xyz_to_channels(*this, xyz, out);
}

bool H_icc_s::lab_to_rgb_i(std::span<const float, 3> lab, std::span<std::int32_t, 3> rgb)
{
    return icc_lab_to_rgb_i(*this, lab, rgb);
}

bool H_icc_s::lab_to_rgb(std::span<const float, 3> lab, std::span<float, 3> rgb)
{
    return icc_lab_to_rgb(*this, lab, rgb);
}

bool H_icc_s::lab_i_to_rgb_i(std::span<const std::int32_t, 3> lab, std::span<std::int32_t, 3> rgb)
{
    return icc_lab_i_to_rgb_i(*this, lab, rgb);
}

bool H_icc_s::cmyk_to_lab(const Ymck_record& cmyk, std::span<float, 3> lab)
{
    return icc_cmyk_to_lab(*this, cmyk, lab);
}

bool H_icc_s::cmyk_to_lab_i(const Ymck_record& cmyk, std::span<std::int32_t, 3> lab)
{
    return icc_cmyk_to_lab_i(*this, cmyk, lab);
}

bool H_icc_s::channels_to_lab(std::span<const float> channels, std::span<float, 3> lab)
{
    return icc_channels_to_lab(*this, channels, lab);
}

bool H_icc_s::cmyk_to_channels(std::span<const float, 4> cmyk, std::span<float> out)
{
    return icc_cmyk_to_channels(*this, cmyk, out);
}

bool H_icc_s::cmyk_to_cmyk(const Ymck_record& in, Ymck_record& out)
{
    // in and out may be the same record, because in is fully encoded before out is written.
    return icc_cmyk_to_cmyk(*this, in, out);
}

bool H_icc_s::gray_to_cmyk(float gray, Ymck_record& out)
{
    return icc_gray_to_cmyk(*this, gray, out);
}

bool H_icc_s::cmyk_to_rgb(const Ymck_record& cmyk, std::span<float, 3> rgb)
{
    return icc_cmyk_to_rgb(*this, cmyk, rgb);
}

bool H_icc_s::cmyk_to_rgb_i(const Ymck_record& cmyk, std::span<std::int32_t, 3> rgb)
{
    return icc_cmyk_to_rgb_i(*this, cmyk, rgb);
}

bool H_icc_s::cmyk_to_gray(const Ymck_record& cmyk, float& gray)
{
    return icc_cmyk_to_gray(*this, cmyk, gray);
}

bool H_icc_s::cmyk_to_gray_b(const Ymck_record& cmyk, std::uint8_t& gray)
{
    return icc_cmyk_to_gray_b(*this, cmyk, gray);
}

bool H_icc_s::rgb_to_lab(std::span<const float, 3> rgb, std::span<float, 3> lab)
{
    return icc_rgb_to_lab(*this, rgb, lab);
}

bool H_icc_s::rgb_i_to_lab(std::span<const std::int32_t, 3> rgb, std::span<float, 3> lab)
{
    return icc_rgb_i_to_lab(*this, rgb, lab);
}

bool H_icc_s::rgb_i_to_lab_i(std::span<const std::int32_t, 3> rgb, std::span<std::int32_t, 3> lab)
{
    return icc_rgb_i_to_lab_i(*this, rgb, lab);
}

bool H_icc_s::rgb_b_to_cmyk_b(std::span<const std::uint8_t, 3> rgb, std::span<std::uint8_t, 4> cmyk)
{
    return icc_rgb_b_to_cmyk_b(*this, rgb, cmyk);
}

bool H_icc_s::rgb_i_to_cmyk_i(std::span<const std::int32_t, 3> rgb, std::span<std::int32_t, 4> ymck)
{
    return icc_rgb_i_to_cmyk_i(*this, rgb, ymck);
}

bool H_icc_s::rgb_i_to_cmyk(std::span<const std::int32_t, 3> rgb, Ymck_record& out)
{
    return icc_rgb_i_to_cmyk(*this, rgb, out);
}

bool H_icc_s::rgb_to_cmyk(std::span<const float, 3> rgb, Ymck_record& out)
{
    return icc_rgb_to_cmyk(*this, rgb, out);
}

bool H_icc_s::rgb_i_to_rgb_i(std::span<const std::int32_t, 3> in, std::span<std::int32_t, 3> out)
{
    // The same three values may serve as in and out here too: the input is read into its pixel
    // before the decoder writes.
    return icc_rgb_i_to_rgb_i(*this, in, out);
}
