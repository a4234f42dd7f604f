// All_linear_interpolation: the table build, the 4-D simplex walk on both paths, the last-pixel
// cache and the percent form.
#include "color/calib/all_linear_interpolation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rtl/system/os_services.h"

namespace {

constexpr std::size_t entries = All_linear_interpolation::table_entries;

// Positions given must rise strictly from 0 to 255: anything else leaves values without a segment.
bool valid_positions(const std::uint8_t* positions, std::int32_t n) noexcept
{
    if (positions == nullptr) {
        return true;
    }
    if (positions[0] != 0 || positions[n - 1] != 255) {
        return false;
    }
    for (std::int32_t i = 1; i < n; ++i) {
        if (positions[i] <= positions[i - 1]) {
            return false;
        }
    }
    return true;
}

bool valid_block(std::span<const std::uint8_t> block, std::int32_t n, const std::uint8_t* positions) noexcept
{
    if (n < 2 || n > All_linear_interpolation::max_points) {
        return false;
    }
    return block.size() >= Cmyk_lut_block::byte_size(n) && valid_positions(positions, n);
}

std::size_t grid_nodes(std::int32_t n) noexcept
{
    const auto un = static_cast<std::size_t>(n);
    return un * un * un * un;
}

std::size_t spare_nodes(std::int32_t n) noexcept
{
    const auto un = static_cast<std::size_t>(n);
    return un * un * un + un * un + un + 1;
}

template <class T>
bool allocate_table(std::unique_ptr<T[]>& table, std::size_t count)
{
    if (!table) {
        table.reset(new (std::nothrow) T[count]);
    }
    return table != nullptr;
}

// The axes ordered by falling fraction (a sorting network over the four).
template <class F>
void order_axes(F* fraction, int* axis) noexcept
{
    auto exchange = [&](int i, int j) {
        if (fraction[i] < fraction[j]) {
            std::swap(fraction[i], fraction[j]);
            std::swap(axis[i], axis[j]);
        }
    };
    exchange(0, 1);
    exchange(2, 3);
    exchange(0, 2);
    exchange(1, 3);
    exchange(1, 2);
}

}  // namespace

All_linear_interpolation::All_linear_interpolation()
{
    Cpu_info info;
    os_get_cpu_info(&info);
#if defined(__SSE2__)
    sse2_available_ = info.sse2 != 0 ? 1 : 0;
#endif
    sse2_ = sse2_available_;
}

All_linear_interpolation::~All_linear_interpolation() = default;

void All_linear_interpolation::use_vector_path(bool on) noexcept
{
    sse2_ = on ? sse2_available_ : 0;
}

void All_linear_interpolation::release() noexcept
{
    for (auto& table : shapers_) {
        table.reset();
    }
    nodes_.reset();
    for (auto& table : outputs_) {
        table.reset();
    }
    n_ = 0;
}

bool All_linear_interpolation::allocate(std::int32_t n)
{
    if (n != n_) {
        release();
    }
    for (auto& table : shapers_) {
        if (!allocate_table(table, entries)) {
            return false;
        }
    }
    n_ = n;
    return true;
}

int All_linear_interpolation::build_shapers(std::span<const std::uint8_t> block, std::int32_t n,
                                            const std::uint8_t* axis_positions)
{
    if (!valid_block(block, n, axis_positions) || !allocate(n)) {
        release();
        return 0;
    }
    std::array<std::uint32_t, max_points> pos{};
    for (std::int32_t i = 0; i < n; ++i) {
        pos[static_cast<std::size_t>(i)] =
            axis_positions != nullptr
                ? axis_positions[i] * 257U
                : static_cast<std::uint32_t>(std::floor(static_cast<double>(i) * 65535.0 / (n - 1) + 0.5));
    }
    // The segment of every 16-bit value, shared by the four axes.
    std::unique_ptr<Shaper_entry[]> segment(new (std::nothrow) Shaper_entry[entries]);
    if (!segment) {
        release();
        return 0;
    }
    std::size_t j = 0;
    for (std::uint32_t v = 0; v < entries; ++v) {
        if (j + 1 < static_cast<std::size_t>(n) && v == pos[j + 1]) {
            ++j;
        }
        const std::uint32_t width = v == 65535 ? 1U : pos[j + 1] - pos[j];
        segment[v] = {width << 8 | static_cast<std::uint32_t>(j), v - pos[j]};
    }
    for (std::size_t k = 0; k < 4; ++k) {
        const std::uint8_t* curve = block.data() + k * Cmyk_lut_block::curve_bytes;
        Shaper_entry* shaper = shapers_[k].get();
        for (std::uint32_t v = 0; v < entries; ++v) {
            shaper[v] = segment[cal_lut16_lookup(curve, static_cast<std::uint16_t>(v))];
        }
    }
    return 1;
}

int All_linear_interpolation::build(std::span<const std::uint8_t> block, std::int32_t n,
                                    const std::uint8_t* axis_positions)
{
    if (build_shapers(block, n, axis_positions) != 1) {
        return 0;
    }
    const std::size_t grid = grid_nodes(n);
    const std::size_t values = 4 * (grid + spare_nodes(n));
    bool ok = allocate_table(nodes_, values);
    for (auto& table : outputs_) {
        ok = ok && allocate_table(table, entries);
    }
    if (!ok) {
        release();
        return 0;
    }
    const std::uint8_t* node_bytes = block.data() + cmyk_lut_nodes_offset();
    for (std::size_t i = 0; i < 4 * grid; ++i) {
        nodes_[i] = static_cast<std::uint16_t>(node_bytes[i] * 257U);
    }
    // The walk from a node on the last point of an axis steps past the grid with weight 0; the
    // spare nodes it lands on must hold defined values.
    std::fill(nodes_.get() + 4 * grid, nodes_.get() + values, std::uint16_t{0});
    const std::uint8_t* output_curves = block.data() + cmyk_lut_output_offset(n);
    for (std::size_t k = 0; k < 4; ++k) {
        const std::uint8_t* curve = output_curves + k * Cmyk_lut_block::curve_bytes;
        std::uint32_t* table = outputs_[k].get();
        for (std::uint32_t v = 0; v < entries; ++v) {
            table[v] = cal_lut16_lookup(curve, static_cast<std::uint16_t>(v));
        }
    }
    last_input = {0, 0, 0, 0};
    interpolate(last_input.data(), last_output.data());
    return 1;
}

template <class Sum>
void All_linear_interpolation::interpolate_with(const std::uint16_t* src, std::uint16_t* dst, Sum&& sum) const
{
    if (!nodes_) {
        std::copy_n(src, 4, dst);
        return;
    }
    // Axis k is record channel k: pixel channels 2, 1, 0, 3.
    const std::array<std::uint16_t, 4> value = {src[2], src[1], src[0], src[3]};
    const auto n = static_cast<std::size_t>(n_);
    const std::array<std::size_t, 4> stride = {4 * n * n * n, 4 * n * n, 4 * n, 4};
    std::size_t base = 0;
    std::array<std::uint32_t, 4> offset{};
    std::array<std::uint32_t, 4> width{};
    for (std::size_t k = 0; k < 4; ++k) {
        const Shaper_entry entry = shapers_[k][value[k]];
        base += (entry.packed & 0xFFU) * stride[k];
        width[k] = entry.packed >> 8;
        offset[k] = entry.offset;
    }
    sum(nodes_.get() + base, stride, offset, width, dst);
}

void All_linear_interpolation::output_stage(const double* value, std::uint16_t* dst) const noexcept
{
    std::array<std::uint16_t, 4> record{};
    for (std::size_t c = 0; c < 4; ++c) {
        const double v = std::clamp(value[c], 0.0, 65535.0);
        const auto i = static_cast<std::uint32_t>(v);
        const std::uint32_t* table = outputs_[c].get();
        if (i >= 65535) {
            record[c] = static_cast<std::uint16_t>(table[65535] & 0xFFFFU);
            continue;
        }
        const double f = v - i;
        record[c] = static_cast<std::uint16_t>(table[i] * (1.0 - f) + table[i + 1] * f);
    }
    dst[0] = record[2];
    dst[1] = record[1];
    dst[2] = record[0];
    dst[3] = record[3];
}

void All_linear_interpolation::output_stage(const float* value, std::uint16_t* dst) const noexcept
{
    std::array<std::uint16_t, 4> record{};
    for (std::size_t c = 0; c < 4; ++c) {
        const float v = std::clamp(value[c], 0.0F, 65535.0F);
        const auto i = static_cast<std::uint32_t>(v);
        const std::uint32_t* table = outputs_[c].get();
        if (i >= 65535) {
            record[c] = static_cast<std::uint16_t>(table[65535] & 0xFFFFU);
            continue;
        }
        const float f = v - static_cast<float>(i);
        record[c] = static_cast<std::uint16_t>(static_cast<float>(table[i]) * (1.0F - f) +
                                               static_cast<float>(table[i + 1]) * f);
    }
    dst[0] = record[2];
    dst[1] = record[1];
    dst[2] = record[0];
    dst[3] = record[3];
}

void All_linear_interpolation::interpolate_scalar(const std::uint16_t* src, std::uint16_t* dst) const
{
    interpolate_with(src, dst,
                     [this](const std::uint16_t* cur, const std::array<std::size_t, 4>& stride,
                            const std::array<std::uint32_t, 4>& offset, const std::array<std::uint32_t, 4>& width,
                            std::uint16_t* out) {
                         std::array<double, 4> fraction{};
                         std::array<int, 4> axis = {0, 1, 2, 3};
                         for (std::size_t k = 0; k < 4; ++k) {
                             fraction[k] = static_cast<double>(offset[k]) / width[k];
                         }
                         order_axes(fraction.data(), axis.data());
                         std::array<double, 4> sum = {double(cur[0]), double(cur[1]), double(cur[2]), double(cur[3])};
                         for (std::size_t j = 0; j < 4; ++j) {
                             const std::uint16_t* next = cur + stride[static_cast<std::size_t>(axis[j])];
                             for (std::size_t c = 0; c < 4; ++c) {
                                 sum[c] += fraction[j] * (static_cast<double>(next[c]) - static_cast<double>(cur[c]));
                             }
                             cur = next;
                         }
                         output_stage(sum.data(), out);
                     });
}

void All_linear_interpolation::interpolate_sse2(const std::uint16_t* src, std::uint16_t* dst) const
{
#if defined(__SSE2__)
    if (sse2_available_ == 0) {
        interpolate_scalar(src, dst);
        return;
    }
    interpolate_with(src, dst,
                     [this](const std::uint16_t* cur, const std::array<std::size_t, 4>& stride,
                            const std::array<std::uint32_t, 4>& offset, const std::array<std::uint32_t, 4>& width,
                            std::uint16_t* out) {
                         std::array<float, 4> fraction{};
                         std::array<int, 4> axis = {0, 1, 2, 3};
                         for (std::size_t k = 0; k < 4; ++k) {
                             fraction[k] = static_cast<float>(offset[k]) / static_cast<float>(width[k]);
                         }
                         order_axes(fraction.data(), axis.data());
                         // One lane per output channel: the node's four 16-bit values widened to floats.
                         const __m128i zero = _mm_setzero_si128();
                         auto load = [&zero](const std::uint16_t* node) {
                             __m128i words;
                             std::memcpy(&words, node, 8);
                             return _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
                         };
                         __m128 current = load(cur);
                         __m128 sum = current;
                         for (std::size_t j = 0; j < 4; ++j) {
                             cur += stride[static_cast<std::size_t>(axis[j])];
                             const __m128 next = load(cur);
                             sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(fraction[j]), _mm_sub_ps(next, current)));
                             current = next;
                         }
                         alignas(16) std::array<float, 4> value{};
                         _mm_store_ps(value.data(), sum);
                         output_stage(value.data(), out);
                     });
#else
    interpolate_scalar(src, dst);
#endif
}

void All_linear_interpolation::interpolate(const std::uint16_t* src, std::uint16_t* dst) const
{
    if (sse2_ != 0) {
        interpolate_sse2(src, dst);
    } else {
        interpolate_scalar(src, dst);
    }
}

void All_linear_interpolation::convert_pixel(const std::uint16_t* src, std::uint16_t* dst)
{
    if (src[0] == last_input[0] && src[1] == last_input[1] && src[2] == last_input[2] && src[3] == last_input[3]) {
        std::copy_n(last_output.data(), 4, dst);
        return;
    }
    std::copy_n(src, 4, last_input.data());
    interpolate(last_input.data(), dst);
    std::copy_n(dst, 4, last_output.data());
}

void All_linear_interpolation::convert_percent(float* values)
{
    auto to16 = [](float percent) {
        const double p = percent > 0.0F ? std::min(static_cast<double>(percent), 100.0) : 0.0;
        return static_cast<std::uint16_t>(static_cast<std::uint32_t>(p * 65535.0 + 50.0) / 100U);
    };
    std::array<std::uint16_t, 4> pixel = {to16(values[2]), to16(values[1]), to16(values[0]), to16(values[3])};
    convert_pixel(pixel.data(), pixel.data());
    values[2] = static_cast<float>(pixel[0] / 655.35);
    values[1] = static_cast<float>(pixel[1] / 655.35);
    values[0] = static_cast<float>(pixel[2] / 655.35);
    values[3] = static_cast<float>(pixel[3] / 655.35);
}

void grid_lookup_cmy64_k(const std::uint8_t* cmy_table, const std::uint8_t* k_table, const std::uint16_t* src,
                         std::uint16_t* dst) noexcept
{
    // v·64512/65535 rounded half up: a grid index of 6 bits above a 10-bit fraction.
    auto scaled = [](std::uint16_t v) { return (static_cast<std::int32_t>(v) * 21504 + 10922) / 21845; };
    std::array<std::int32_t, 3> e{};
    std::array<std::int32_t, 3> g{};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::int32_t q = scaled(src[i]);
        e[i] = q >> 10;
        g[i] = q & 1023;
    }
    // A fraction of 0 adds nothing, and at index 63 (input 65535) it is always 0: the terms that would
    // read the next entry are left out, so no read reaches past the table.
    std::array<std::int32_t, 4> out{};
    for (std::size_t k = 0; k < 4; ++k) {
        auto p = [&](std::int32_t x, std::int32_t y, std::int32_t z) {
            const std::size_t entry = static_cast<std::size_t>(e[0] + x) + 64 * static_cast<std::size_t>(e[1] + y) +
                                      4096 * static_cast<std::size_t>(e[2] + z);
            return static_cast<std::int32_t>(cmy_table[4 * entry + k]) * 257;
        };
        auto l = [&](std::int32_t x, std::int32_t y) {
            const std::int32_t low = p(x, y, 0);
            return g[2] == 0 ? low * 1024 : low * 1024 + (p(x, y, 1) - low) * g[2];
        };
        auto m = [&](std::int32_t x) {
            const std::int32_t low = l(x, 0);
            return g[1] == 0 ? low : low + ((l(x, 1) - low) >> 10) * g[1];
        };
        const std::int32_t m0 = m(0);
        const std::int32_t r = g[0] == 0 ? m0 : m0 + ((m(1) - m0) >> 10) * g[0];
        out[k] = (r + 512) >> 10;
    }
    std::int32_t black = out[3];
    if (src[3] != 0) {
        const std::int32_t q = scaled(src[3]);
        const std::int32_t e3 = q >> 10;
        const std::int32_t g3 = q & 1023;
        auto kv = [&](std::int32_t i) { return static_cast<std::int32_t>(k_table[4 * static_cast<std::size_t>(i) + 3]) * 257; };
        black += g3 == 0 ? kv(e3) : (kv(e3) * 1024 + (kv(e3 + 1) - kv(e3)) * g3) >> 10;
    }
    // The shifts round towards minus infinity, so a falling edge can end one unit below 0.
    auto limit = [](std::int32_t v) { return static_cast<std::uint16_t>(std::clamp(v, 0, 65535)); };
    dst[0] = limit(out[2]);
    dst[1] = limit(out[1]);
    dst[2] = limit(out[0]);
    dst[3] = limit(black);
}
