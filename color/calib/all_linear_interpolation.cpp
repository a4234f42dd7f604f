// All_linear_interpolation: the table build, the 4-D simplex walk on both paths, the last-pixel
// cache and the percent form.
#include "color/calib/all_linear_interpolation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "rtl/system/os_services.h"

namespace {

// Positions given must rise strictly from 0 to 255: anything else leaves values without a segment.
bool valid_positions(const std::uint8_t* positions, std::int32_t n) noexcept
{
    // No positions is a valid choice: build_shapers then spaces the nodes evenly.
    if (positions == nullptr) {
        return true;
    }
    if (positions[0] != 0 || positions[n - 1] != 255) {
        return false;
    }
    // Two equal positions would make a segment of width 0, by which simplex_of would divide.
    for (std::int32_t i = 1; i < n; ++i) {
        if (positions[i] <= positions[i - 1]) {
            return false;
        }
    }
    return true;
}

bool valid_block(std::span<const std::uint8_t> block, std::int32_t n, const std::uint8_t* positions) noexcept
{
    // The count is checked first, since the block size and the last index into the positions are
    // both computed from it.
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
    // The farthest walk starts at the last grid node, n⁴ - 1, and takes one step along each axis:
    // n³ + n² + n + 1 nodes further. For n = 2 that is node 15 + 15 = 30, the last of 16 + 15 = 31
    // nodes.
    const auto un = static_cast<std::size_t>(n);
    return un * un * un + un * un + un + 1;
}

// The axes ordered by falling fraction (a sorting network over the four).
template <class F>
void order_axes(F* fraction, int* axis) noexcept
{
    // Fraction and axis number move together, so each fraction still names its axis after sorting.
    // Equal fractions are not swapped.
    auto exchange = [&](int i, int j) {
        if (fraction[i] < fraction[j]) {
            std::swap(fraction[i], fraction[j]);
            std::swap(axis[i], axis[j]);
        }
    };
    // The first two exchanges sort the pairs, the next two put the largest first and the smallest
    // last, and the fifth settles the middle. Fractions 0.2, 0.7, 0.5, 0.1 become 0.7, 0.5, 0.2,
    // 0.1 with axes 1, 2, 0, 3.
    exchange(0, 1);
    exchange(2, 3);
    exchange(0, 2);
    exchange(1, 3);
    exchange(1, 2);
}

// A node's channel c as the 16-bit value the block's byte stands for.
inline double node_value(const std::uint8_t* node, std::size_t c) noexcept
{
    return static_cast<double>(node[c] * 257U);
}

// The best vector path of the processor: 2 AVX, 1 SSE2, 0 none.
std::int32_t vector_path_available() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    // The feature data must be set up before it is queried, which matters if an object of this
    // class is built during static initialisation.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx") != 0) {
        return 2;
    }
#endif
    Cpu_info info;
    os_get_cpu_info(&info);
#if defined(__SSE2__)
    return info.sse2 != 0 ? 1 : 0;
#else
    return 0;
#endif
}

}  // namespace

All_linear_interpolation::All_linear_interpolation() : vector_available_(vector_path_available())
{
    vector_ = vector_available_;
}

All_linear_interpolation::~All_linear_interpolation() = default;

void All_linear_interpolation::use_vector_path(bool on) noexcept
{
    // Switching on restores only what the processor was found to support, so it cannot select a
    // path the processor lacks.
    vector_ = on ? vector_available_ : 0;
}

void All_linear_interpolation::release() noexcept
{
    // Without nodes, interpolation passes pixels through unchanged. A count of 0 matches no valid
    // n, so the next build starts from a fresh allocation.
    nodes_.reset();
    n_ = 0;
}

bool All_linear_interpolation::allocate(std::int32_t n)
{
    // A buffer for the same n is kept and overwritten by the rebuild; another n needs another
    // size.
    if (n != n_) {
        release();
    }
    if (!nodes_) {
        // Four bytes per node, grid and spare nodes together: n = 9 takes 4 × (6561 + 820) = 29524
        // bytes. Running out of memory gives null and a false result, not an exception.
        nodes_.reset(new (std::nothrow) std::uint8_t[4 * (grid_nodes(n) + spare_nodes(n))]);
    }
    return nodes_ != nullptr;
}

int All_linear_interpolation::build_shapers(std::span<const std::uint8_t> block, std::int32_t n,
                                            const std::uint8_t* axis_positions)
{
    // Refused input also drops an earlier table, so a failed build never leaves the old one in
    // use.
    if (!valid_block(block, n, axis_positions)) {
        release();
        return 0;
    }
    // Nodes laid out for another n would be read with the wrong strides once n_ changes.
    if (n != n_) {
        release();
    }
    // Entries after the last node keep 65536, above every 16-bit value, and so close the last
    // segment without a special case.
    positions_.fill(65536);
    for (std::int32_t i = 0; i < n; ++i) {
        // Both forms run from 0 to 65535. Even spacing rounds half up: for n = 3 the middle node
        // is 32767.5 + 0.5 = 32768.
        positions_[static_cast<std::size_t>(i)] =
            axis_positions != nullptr
                ? axis_positions[i] * 257U
                : static_cast<std::uint32_t>(std::floor(static_cast<double>(i) * 65535.0 / (n - 1) + 0.5));
    }
    // Segments are at least 257 wide (positions in bytes × 257, or 65535 / 31 apart), so each bucket
    // of 256 values holds at most one segment start.
    std::size_t j = 0;
    // Stores for each bucket the segment that holds its first value, b × 256. j only moves
    // forward, because bucket starts and positions both rise.
    for (std::size_t b = 0; b < bucket_segment_.size(); ++b) {
        while (j + 1 < static_cast<std::size_t>(n) && positions_[j + 1] <= b * 256) {
            ++j;
        }
        bucket_segment_[b] = static_cast<std::uint8_t>(j);
    }
    for (std::size_t k = 0; k < 4; ++k) {
        std::copy_n(block.data() + k * Cmyk_lut_block::curve_bytes, 256, input_curves_[k].begin());
    }
    n_ = n;
    return 1;
}

int All_linear_interpolation::build(std::span<const std::uint8_t> block, std::int32_t n,
                                    const std::uint8_t* axis_positions)
{
    // The shapers come first because they validate the block and n before memory is requested. If
    // the allocation then fails, release also takes back the n_ they set.
    if (build_shapers(block, n, axis_positions) != 1 || !allocate(n)) {
        release();
        return 0;
    }
    const std::size_t grid = 4 * grid_nodes(n);
    const std::uint8_t* node_bytes = block.data() + cmyk_lut_nodes_offset();
    // Nodes and curves are copied, so the caller's block is not needed after the build.
    std::copy_n(node_bytes, grid, nodes_.get());
    // The walk from a node on the last point of an axis steps past the grid with weight 0; the
    // spare nodes it lands on must hold defined values.
    std::fill_n(nodes_.get() + grid, 4 * spare_nodes(n), std::uint8_t{0});
    const std::uint8_t* output_curves = block.data() + cmyk_lut_output_offset(n);
    for (std::size_t k = 0; k < 4; ++k) {
        std::copy_n(output_curves + k * Cmyk_lut_block::curve_bytes, 256, output_curves_[k].begin());
    }
    // Primes the last-pixel cache from the new table. Otherwise a pixel equal to the old
    // last_input would be answered with the previous table's result.
    last_input = {0, 0, 0, 0};
    interpolate(last_input.data(), last_output.data());
    return 1;
}

// Without branches: a value's segment is its bucket's or the next, and the sentinel 65536 after the
// last node gives 65535 the width 1 (offset 0) on the last node.
[[gnu::always_inline]] inline All_linear_interpolation::Segment All_linear_interpolation::segment_of(
    std::uint16_t value) const noexcept
{
    // With nodes at 0, 32768 and 65535, the value 65535 is in bucket 255, whose segment is 1. It
    // reaches the next position, so the segment becomes 2, with width 65536 - 65535 = 1 and offset
    // 0.
    std::uint32_t j = bucket_segment_[value >> 8U];
    j += value >= positions_[j + 1] ? 1U : 0U;
    return {j, positions_[j + 1] - positions_[j], value - positions_[j]};
}

[[gnu::always_inline]] inline void All_linear_interpolation::simplex_of(const std::uint16_t* src,
                                                                        Simplex& simplex) const noexcept
{
    // Axis k is record channel k: pixel channels 2, 1, 0, 3.
    const std::array<std::uint16_t, 4> value = {src[2], src[1], src[0], src[3]};
    const auto n = static_cast<std::size_t>(n_);
    // Strides are in bytes, four per node. Axis 0 is the outermost, so its neighbours lie farthest
    // apart.
    const std::array<std::size_t, 4> stride = {4 * n * n * n, 4 * n * n, 4 * n, 4};
    std::size_t base = 0;
    std::array<int, 4> axis = {0, 1, 2, 3};
    for (std::size_t k = 0; k < 4; ++k) {
        const Segment s = segment_of(cal_lut16_lookup(input_curves_[k].data(), value[k]));
        base += s.index * stride[k];
        // The offset is always below the width, so the fraction stays under 1 and is exactly 0 on
        // a node.
        simplex.fraction[k] = static_cast<double>(s.offset) / s.width;
    }
    // The order of the fractions picks the simplex: the walk steps first along the axis with the
    // largest fraction, so the steps must be sorted in the same way.
    order_axes(simplex.fraction.data(), axis.data());
    for (std::size_t j = 0; j < 4; ++j) {
        simplex.step[j] = stride[static_cast<std::size_t>(axis[j])];
    }
    simplex.corner = nodes_.get() + base;
}

[[gnu::always_inline]] inline void All_linear_interpolation::output_stage(const double* value,
                                                                          std::uint16_t* dst) const noexcept
{
    std::array<std::uint16_t, 4> record{};
    for (std::size_t c = 0; c < 4; ++c) {
        // Floating-point rounding in the walk could take a sum slightly outside the range, and the
        // conversion to an index depends on it being inside.
        const double v = std::clamp(value[c], 0.0, 65535.0);
        const auto i = static_cast<std::uint32_t>(v);
        const std::uint8_t* curve = output_curves_[c].data();
        // At the top there is no next entry: i + 1 would wrap to 0 in 16 bits and read the other
        // end of the curve.
        if (i >= 65535) {
            record[c] = cal_lut16_lookup(curve, 65535);
            continue;
        }
        const double f = v - i;
        const double low = cal_lut16_lookup(curve, static_cast<std::uint16_t>(i));
        const double high = cal_lut16_lookup(curve, static_cast<std::uint16_t>(i + 1));
        // The conversion cuts off the fraction: 1000 and 1001 at f = 0.75 give 1000.75, stored as
        // 1000.
        record[c] = static_cast<std::uint16_t>(low * (1.0 - f) + high * f);
    }
    // Record order goes back to pixel order by swapping channels 0 and 2, the reverse of the swap
    // in simplex_of.
    dst[0] = record[2];
    dst[1] = record[1];
    dst[2] = record[0];
    dst[3] = record[3];
}

void All_linear_interpolation::interpolate_scalar(const std::uint16_t* src, std::uint16_t* dst) const
{
    if (!nodes_) {
        std::copy_n(src, 4, dst);
        return;
    }
    Simplex simplex;
    simplex_of(src, simplex);
    const std::uint8_t* cur = simplex.corner;
    // Starting at the corner and adding weighted differences gives the five nodes weights that sum
    // to 1. Fractions 0.7, 0.5, 0.2, 0.1 give 0.3, 0.2, 0.3, 0.1, 0.1.
    std::array<double, 4> sum = {node_value(cur, 0), node_value(cur, 1), node_value(cur, 2), node_value(cur, 3)};
    for (std::size_t j = 0; j < 4; ++j) {
        const std::uint8_t* next = cur + simplex.step[j];
        for (std::size_t c = 0; c < 4; ++c) {
            sum[c] += simplex.fraction[j] * (node_value(next, c) - node_value(cur, c));
        }
        cur = next;
    }
    output_stage(sum.data(), dst);
}

// The vector walks make the scalar walk's operations lane by lane: the node values are exact in
// double, and each step is one multiplication and one addition, never fused (the functions are
// compiled without FMA), so the sums are the scalar sums bit for bit.
#if defined(__SSE2__)
void All_linear_interpolation::walk_sse2(const Simplex& simplex, double* sum) const noexcept
{
    const __m128d scale = _mm_set1_pd(257.0);
    auto load = [&scale](const std::uint8_t* node, __m128d& low, __m128d& high) {
        std::int32_t word = 0;
        // A node is four bytes with no alignment promised for a 32-bit read, hence the copy. The
        // unpacking then widens each byte to its own 32-bit lane.
        std::memcpy(&word, node, 4);
        const __m128i zero = _mm_setzero_si128();
        const __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
        low = _mm_mul_pd(_mm_cvtepi32_pd(lanes), scale);
        // The conversion to double takes only the lower two lanes, so the shuffle first swaps the
        // halves to bring channels 2 and 3 down.
        high = _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(lanes, 0x4E)), scale);
    };
    const std::uint8_t* cur = simplex.corner;
    __m128d cur_low;
    __m128d cur_high;
    load(cur, cur_low, cur_high);
    __m128d sum_low = cur_low;
    __m128d sum_high = cur_high;
    for (std::size_t j = 0; j < 4; ++j) {
        cur += simplex.step[j];
        __m128d next_low;
        __m128d next_high;
        load(cur, next_low, next_high);
        const __m128d f = _mm_set1_pd(simplex.fraction[j]);
        sum_low = _mm_add_pd(sum_low, _mm_mul_pd(f, _mm_sub_pd(next_low, cur_low)));
        sum_high = _mm_add_pd(sum_high, _mm_mul_pd(f, _mm_sub_pd(next_high, cur_high)));
        cur_low = next_low;
        cur_high = next_high;
    }
    _mm_storeu_pd(sum, sum_low);
    _mm_storeu_pd(sum + 2, sum_high);
}

// Compiled for AVX regardless of the build's own target, so it may run only where the processor
// check returned 2.
__attribute__((target("avx"))) void All_linear_interpolation::walk_avx(const Simplex& simplex,
                                                                       double* sum) const noexcept
{
    const __m256d scale = _mm256_set1_pd(257.0);
    // The lambda is a function of its own and needs the target attribute itself to use the AVX
    // intrinsics.
    auto load = [&scale](const std::uint8_t* node) __attribute__((target("avx")))
    {
        std::int32_t word = 0;
        std::memcpy(&word, node, 4);
        const __m128i zero = _mm_setzero_si128();
        const __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
        return _mm256_mul_pd(_mm256_cvtepi32_pd(lanes), scale);
    };
    const std::uint8_t* cur = simplex.corner;
    __m256d current = load(cur);
    __m256d total = current;
    for (std::size_t j = 0; j < 4; ++j) {
        cur += simplex.step[j];
        const __m256d next = load(cur);
        total = _mm256_add_pd(total, _mm256_mul_pd(_mm256_set1_pd(simplex.fraction[j]), _mm256_sub_pd(next, current)));
        current = next;
    }
    _mm256_storeu_pd(sum, total);
}
#else
void All_linear_interpolation::walk_sse2(const Simplex&, double*) const noexcept {}
void All_linear_interpolation::walk_avx(const Simplex&, double*) const noexcept {}
#endif

void All_linear_interpolation::interpolate_sse2(const std::uint16_t* src, std::uint16_t* dst) const
{
    // Tests what the processor offers, not the use_vector_path switch, so a direct call stays on
    // the vector path when the switch is off. The node check must come before simplex_of, which
    // points into the table.
    if (vector_available_ == 0 || !nodes_) {
        interpolate_scalar(src, dst);
        return;
    }
    Simplex simplex;
    simplex_of(src, simplex);
    std::array<double, 4> sum{};
    if (vector_available_ == 2) {
        walk_avx(simplex, sum.data());
    } else {
        walk_sse2(simplex, sum.data());
    }
    output_stage(sum.data(), dst);
}

void All_linear_interpolation::interpolate(const std::uint16_t* src, std::uint16_t* dst) const
{
    if (vector_ != 0) {
        interpolate_sse2(src, dst);
    } else {
        interpolate_scalar(src, dst);
    }
}

void All_linear_interpolation::convert_pixel(const std::uint16_t* src, std::uint16_t* dst)
{
    // Runs of equal pixels are answered from the cache. The cache is written on each miss, so
    // threads must not convert through one object at the same time.
    if (src[0] == last_input[0] && src[1] == last_input[1] && src[2] == last_input[2] && src[3] == last_input[3]) {
        std::copy_n(last_output.data(), 4, dst);
        return;
    }
    // The input is saved before dst is written, and the interpolation reads the saved copy. This
    // is what lets src and dst be the same pixel, as in convert_percent.
    std::copy_n(src, 4, last_input.data());
    interpolate(last_input.data(), dst);
    std::copy_n(dst, 4, last_output.data());
}

void All_linear_interpolation::convert_row(const std::uint16_t* src, std::ptrdiff_t src_stride, std::uint16_t* dst,
                                           std::ptrdiff_t dst_stride, std::int32_t count)
{
    // Strides count 16-bit values, not bytes, and may be negative. A count of zero or less
    // converts nothing.
    for (std::int32_t i = 0; i < count; ++i, src += src_stride, dst += dst_stride) {
        convert_pixel(src, dst);
    }
}

void All_linear_interpolation::convert_percent(float* values)
{
    auto to16 = [](float percent) {
        // A NaN fails the comparison and becomes 0, as negative values do, so the conversion to an
        // integer below stays defined.
        const double p = percent > 0.0F ? std::min(static_cast<double>(percent), 100.0) : 0.0;
        // Adding 50 before the division by 100 rounds to nearest: 50 percent gives 3276800 / 100 =
        // 32768, and 100 percent gives exactly 65535.
        return static_cast<std::uint16_t>(static_cast<std::uint32_t>(p * 65535.0 + 50.0) / 100U);
    };
    // The percent values are in record order, so 0 and 2 trade places on the way in and again on
    // the way out.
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
            // The table has 64 entries per axis and four bytes per entry, with the first source
            // channel running fastest.
            const std::size_t entry = static_cast<std::size_t>(e[0] + x) + 64 * static_cast<std::size_t>(e[1] + y) +
                                      4096 * static_cast<std::size_t>(e[2] + z);
            return static_cast<std::int32_t>(cmy_table[4 * entry + k]) * 257;
        };
        auto l = [&](std::int32_t x, std::int32_t y) {
            const std::int32_t low = p(x, y, 0);
            // The result is left multiplied by 1024, which keeps the fraction for the two steps
            // that follow.
            return g[2] == 0 ? low * 1024 : low * 1024 + (p(x, y, 1) - low) * g[2];
        };
        auto m = [&](std::int32_t x) {
            const std::int32_t low = l(x, 0);
            // The difference is shifted before it is multiplied: it can reach 65535 × 1024, and
            // times 1023 that would overflow 32 bits.
            return g[1] == 0 ? low : low + ((l(x, 1) - low) >> 10) * g[1];
        };
        const std::int32_t m0 = m(0);
        const std::int32_t r = g[0] == 0 ? m0 : m0 + ((m(1) - m0) >> 10) * g[0];
        // Removes the factor 1024; the added 512 rounds to nearest.
        out[k] = (r + 512) >> 10;
    }
    std::int32_t black = out[3];
    // Without black input, k_table is not read and black is just what the CMY table gives.
    if (src[3] != 0) {
        const std::int32_t q = scaled(src[3]);
        const std::int32_t e3 = q >> 10;
        const std::int32_t g3 = q & 1023;
        auto kv = [&](std::int32_t i) {
            return static_cast<std::int32_t>(k_table[4 * static_cast<std::size_t>(i) + 3]) * 257;
        };
        // Black from the K table is added to that of the CMY table, so the sum can pass 65535 and
        // relies on the limit below: 40000 + 30000 ends at 65535.
        black += g3 == 0 ? kv(e3) : (kv(e3) * 1024 + (kv(e3 + 1) - kv(e3)) * g3) >> 10;
    }
    // The shifts round towards minus infinity, so a falling edge can end one unit below 0.
    auto limit = [](std::int32_t v) { return static_cast<std::uint16_t>(std::clamp(v, 0, 65535)); };
    // The output is written only after the last read of src, so both may be the same pixel. Table
    // channels 0 and 2 trade places here.
    dst[0] = limit(out[2]);
    dst[1] = limit(out[1]);
    dst[2] = limit(out[0]);
    dst[3] = limit(black);
}
