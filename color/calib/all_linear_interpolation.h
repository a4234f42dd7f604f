// All_linear_interpolation: converts 16-bit CMYK pixels through a Cmyk_lut_block by 4-D simplex
// interpolation. The build folds the block's input curves and the search for each axis's segment into
// 65536-entry shaper tables, widens the nodes to 16 bits and folds the output curves into 65536-entry
// output tables, so a pixel costs table reads and a handful of multiplications (about 3 MB of tables
// per object). A scalar path sums in double precision, a four-lane SSE2 path in single precision;
// the processor's SSE2 support is asked once, at construction. The last pixel is cached, since runs
// of equal pixels are common in page images.
//
// Pixels are C, M, Y, K; the block's axes are the record order Y, M, C, K, so pixel channels 2, 1,
// 0, 3 feed axes 0, 1, 2, 3 and the results go back the same way.
//
// The object owns its tables. After the build they are only read; convert_pixel writes the cache, so
// an object serves one thread at a time. Before a successful build every conversion copies the pixel.
#ifndef LUMORA_COLOR_CALIB_ALL_LINEAR_INTERPOLATION_H
#define LUMORA_COLOR_CALIB_ALL_LINEAR_INTERPOLATION_H

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "color/calib/cmyk_lut_block.h"

class All_linear_interpolation {
public:
    // The most points per axis the shaper tables describe.
    static constexpr std::int32_t max_points = 32;
    static constexpr std::size_t table_entries = 65536;

    // One shaper entry: the packed word (segment width << 8 | node index) and the offset of the value
    // within its segment.
    struct Shaper_entry {
        std::uint32_t packed;
        std::uint32_t offset;
    };

    All_linear_interpolation();
    virtual ~All_linear_interpolation();
    All_linear_interpolation(const All_linear_interpolation&) = delete;
    All_linear_interpolation& operator=(const All_linear_interpolation&) = delete;

    // Builds every table from a block of n points per axis, with the axis positions (n bytes rising
    // strictly from 0 to 255) or null for uniform axes. A later build reuses the tables of the same n
    // (another n gets new ones). 1, or 0 when n is outside 2..max_points, the block is shorter than n
    // points need, the positions do not rise strictly from 0 to 255, or a table cannot be allocated;
    // every table is then released.
    [[nodiscard]] int build(std::span<const std::uint8_t> block, std::int32_t n, const std::uint8_t* axis_positions);
    // The shaper part of build, with the same checks. 1, or 0 with nothing built.
    [[nodiscard]] int build_shapers(std::span<const std::uint8_t> block, std::int32_t n,
                                    const std::uint8_t* axis_positions);

    // One pixel through the tables (out may be in): the vector path when sse2 is set, else the
    // scalar one. Both compute the same interpolation and differ only in rounding.
    void interpolate(const std::uint16_t* src, std::uint16_t* dst) const;
    void interpolate_scalar(const std::uint16_t* src, std::uint16_t* dst) const;
    // The four-lane path; the scalar one where the processor or the build lacks SSE2.
    void interpolate_sse2(const std::uint16_t* src, std::uint16_t* dst) const;
    // interpolate with the last-pixel cache.
    void convert_pixel(const std::uint16_t* src, std::uint16_t* dst);
    // Four percent values in record order (Y, M, C, K), converted in place.
    void convert_percent(float* values);
    // Frees every table; conversions then copy the pixel.
    void release() noexcept;

    // Chooses the scalar path (false) or, where the processor has it, the vector path (true); for
    // comparisons and measurements. The construction chose the vector path wherever it can.
    void use_vector_path(bool on) noexcept;

    std::int32_t n() const noexcept { return n_; }
    std::int32_t sse2() const noexcept { return sse2_; }
    bool built() const noexcept { return nodes_ != nullptr; }

private:
    template <class Sum>
    void interpolate_with(const std::uint16_t* src, std::uint16_t* dst, Sum&& sum) const;
    void output_stage(const float* value, std::uint16_t* dst) const noexcept;
    void output_stage(const double* value, std::uint16_t* dst) const noexcept;
    [[nodiscard]] bool allocate(std::int32_t n);

    std::array<std::uint16_t, 4> last_input{};
    std::array<std::uint16_t, 4> last_output{};
    std::int32_t n_ = 0;
    std::int32_t sse2_ = 0;
    std::int32_t sse2_available_ = 0;
    // Indexed by axis (record channel); table_entries entries each.
    std::array<std::unique_ptr<Shaper_entry[]>, 4> shapers_;
    // n⁴ grid nodes of four 16-bit values, then n³ + n² + n + 1 zeroed nodes that the walk from the
    // last node on an axis reads with weight 0.
    std::unique_ptr<std::uint16_t[]> nodes_;
    // Indexed by record channel; table_entries 32-bit values each.
    std::array<std::unique_ptr<std::uint32_t[]>, 4> outputs_;
};

// One 16-bit pixel through the CMY table (grid_cmy64_table_bytes) and the K table
// (grid_k64_table_bytes) of a conversion-data converter, in fixed point: trilinear over the CMY grid
// of 64 points, plus the K table's black addition. Integer arithmetic only.
void grid_lookup_cmy64_k(const std::uint8_t* cmy_table, const std::uint8_t* k_table, const std::uint16_t* src,
                         std::uint16_t* dst) noexcept;

#endif  // LUMORA_COLOR_CALIB_ALL_LINEAR_INTERPOLATION_H
