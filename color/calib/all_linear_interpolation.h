// All_linear_interpolation: converts 16-bit CMYK pixels through a Cmyk_lut_block by 4-D simplex
// interpolation. The build keeps the block's byte curves, a table of where each axis's segments begin,
// and the nodes as the block's bytes, so that everything a pixel reads fits in the processor's
// caches (a 16-point block takes 256 KB of nodes): on random pixels the cost is the cache misses, and
// 16-bit or pre-computed 65536-entry tables would triple them. A pixel goes through the input curve,
// its segment on each axis, the walk over the five corners of its simplex summed in double
// precision, and the output curve.
//
// Two paths compute the walk: a scalar one and a vector one (four channels as SIMD lanes of doubles,
// AVX where the processor has it, else SSE2). They do the same IEEE operations in the same order, so
// their results are bit-identical; the vector path is chosen at construction where it exists. The
// last pixel is cached, since runs of equal pixels are common in page images.
//
// Pixels are C, M, Y, K; the block's axes are the record order Y, M, C, K, so pixel channels 2, 1,
// 0, 3 feed axes 0, 1, 2, 3 and the results go back the same way.
//
// The object owns its tables. After the build they are only read; convert_pixel writes the cache, so
// an object serves one thread at a time. Before a successful build every conversion copies the pixel.
#ifndef LUMORA_COLOR_CALIB_ALL_LINEAR_INTERPOLATION_H
#define LUMORA_COLOR_CALIB_ALL_LINEAR_INTERPOLATION_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "color/calib/cmyk_lut_block.h"

class All_linear_interpolation {
public:
    // The most points per axis the tables describe.
    static constexpr std::int32_t max_points = 32;

    All_linear_interpolation();
    virtual ~All_linear_interpolation();
    All_linear_interpolation(const All_linear_interpolation&) = delete;
    All_linear_interpolation& operator=(const All_linear_interpolation&) = delete;

    // Builds every table from a block of n points per axis, with the axis positions (n bytes rising
    // strictly from 0 to 255) or null for uniform axes. 1, or 0 when n is outside 2..max_points, the
    // block is shorter than n points need, the positions do not rise strictly from 0 to 255, or a
    // table cannot be allocated; every table is then released.
    [[nodiscard]] int build(std::span<const std::uint8_t> block, std::int32_t n, const std::uint8_t* axis_positions);
    // The input side of build (curves and segments), with the same checks. 1, or 0 with nothing built.
    [[nodiscard]] int build_shapers(std::span<const std::uint8_t> block, std::int32_t n,
                                    const std::uint8_t* axis_positions);

    // One pixel through the tables (out may be in): the vector path when chosen, else the scalar one.
    // Both give the same words.
    void interpolate(const std::uint16_t* src, std::uint16_t* dst) const;
    void interpolate_scalar(const std::uint16_t* src, std::uint16_t* dst) const;
    // The vector path; the scalar one where the processor or the build has no vector path.
    void interpolate_sse2(const std::uint16_t* src, std::uint16_t* dst) const;
    // interpolate with the last-pixel cache.
    void convert_pixel(const std::uint16_t* src, std::uint16_t* dst);
    // count pixels, pixel i at src + i × src_stride and dst + i × dst_stride (in words), through
    // convert_pixel; dst may be src with equal strides.
    void convert_row(const std::uint16_t* src, std::ptrdiff_t src_stride, std::uint16_t* dst, std::ptrdiff_t dst_stride,
                     std::int32_t count);
    // Four percent values in record order (Y, M, C, K), converted in place.
    void convert_percent(float* values);
    // Frees every table; conversions then copy the pixel.
    void release() noexcept;

    // Chooses the scalar path (false) or, where the processor has one, the vector path (true); for
    // comparisons and measurements. The construction chose the vector path wherever it can.
    void use_vector_path(bool on) noexcept;

    std::int32_t n() const noexcept { return n_; }
    // 1 when the processor and the build have a vector path (SSE2 at least), else 0.
    std::int32_t sse2() const noexcept { return vector_available_ != 0 ? 1 : 0; }
    // 1 when the vector path uses AVX lanes.
    std::int32_t avx() const noexcept { return vector_available_ == 2 ? 1 : 0; }
    bool built() const noexcept { return nodes_ != nullptr; }

private:
    // Where a 16-bit value (after the input curve) lies on an axis: its segment's first node, the
    // segment's width and the value's offset into it.
    struct Segment {
        std::uint32_t index;
        std::uint32_t width;
        std::uint32_t offset;
    };
    // The simplex of a pixel: the first corner's node bytes, the node strides (in bytes) of the axes in
    // the order of falling fraction, and those fractions.
    struct Simplex {
        const std::uint8_t* corner;
        std::array<std::size_t, 4> step;
        std::array<double, 4> fraction;
    };
    [[nodiscard]] Segment segment_of(std::uint16_t value) const noexcept;
    void simplex_of(const std::uint16_t* src, Simplex& simplex) const noexcept;
    void output_stage(const double* value, std::uint16_t* dst) const noexcept;
    void walk_sse2(const Simplex& simplex, double* sum) const noexcept;
    void walk_avx(const Simplex& simplex, double* sum) const noexcept;
    [[nodiscard]] bool allocate(std::int32_t n);

    std::array<std::uint16_t, 4> last_input{};
    std::array<std::uint16_t, 4> last_output{};
    std::int32_t n_ = 0;
    std::int32_t vector_ = 0;            // 0 scalar, 1 SSE2, 2 AVX
    std::int32_t vector_available_ = 0;  // the best the processor and the build have
    // The block's input and output curves, indexed by record channel.
    std::array<std::array<std::uint8_t, 256>, 4> input_curves_{};
    std::array<std::array<std::uint8_t, 256>, 4> output_curves_{};
    // The 16-bit position of each node on an axis (the same on all four), then 65536 up to the end.
    std::array<std::uint32_t, max_points + 1> positions_{};
    // The segment of value b × 256, for each b: no segment is narrower than 256, so a value's segment
    // is its bucket's or the next.
    std::array<std::uint8_t, 256> bucket_segment_{};
    // n⁴ grid nodes of four bytes (the block's), then n³ + n² + n + 1 zeroed nodes that the walk from
    // the last node on an axis reads with weight 0.
    std::unique_ptr<std::uint8_t[]> nodes_;
};

// One 16-bit pixel through the CMY table (grid_cmy64_table_bytes) and the K table
// (grid_k64_table_bytes) of a conversion-data converter, in fixed point: trilinear over the CMY grid
// of 64 points, plus the K table's black addition. Integer arithmetic only.
void grid_lookup_cmy64_k(const std::uint8_t* cmy_table, const std::uint8_t* k_table, const std::uint16_t* src,
                         std::uint16_t* dst) noexcept;

#endif  // LUMORA_COLOR_CALIB_ALL_LINEAR_INTERPOLATION_H
