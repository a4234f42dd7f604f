// Table samplers for gradation curves: the spline through float or integer knots into float and byte
// tables, the piecewise-linear byte curve, and the piecewise-linear sampling of a Point_list into
// 256 bytes or 65536 words (the ICC curve decoding and the conversion-data converter use these).
//
// Hostile knots are contained: no sampler writes outside its table, whatever the knots' positions
// (float positions are expected in 0..1, integer ones in 0..255), and knots that are NaN or infinite
// make a sampler return 0 with the table untouched. Values written to byte and word tables are
// clamped to the entry's range. Each sampler builds its own spline and keeps no state.
#ifndef LUMORA_COLOR_CALIB_GRAD_SAMPLING_H
#define LUMORA_COLOR_CALIB_GRAD_SAMPLING_H

#include <cstdint>
#include <memory>

// A curve as plain x and y arrays: count is both the number of points and the arrays' capacity. The
// list owns both arrays and frees them together.
struct Point_list {
    std::unique_ptr<float[]> x;
    std::unique_ptr<float[]> y;
    std::int32_t count = 0;

    // Frees both arrays; the list is empty afterwards.
    void free() noexcept
    {
        x.reset();
        y.reset();
        count = 0;
    }
};

// Entries of the byte tables, and of the word tables.
inline constexpr std::int32_t grad_byte_entries = 256;
inline constexpr std::int32_t grad_word_entries = 65536;

// Samples n float knots (ascending in x, both normally in 0..1) into size floats: entry k holds the
// spline at k / (size - 1), with max_value = scale, clamped to 0..1 and multiplied by scale. Entries
// left of the first knot's position hold the first y × scale, entries right of the last knot's the
// last y × scale. 1, or 0 with the table untouched when the spline cannot be prepared (no knots, a
// negative scale, a value that is not finite).
[[nodiscard]] int grad_sample_spline_float(std::int32_t n, const float* xs, const float* ys, std::int32_t size,
                                           float* table, float scale);

// Samples n integer knots in 0..255 into 256 bytes: the spline capped at 255, values below 0 giving
// 0, rounded half away from zero; the ends as for the float table. 1, or 0 with the table untouched.
[[nodiscard]] int grad_sample_spline_byte(std::int32_t n, const std::int32_t* xs, const std::int32_t* ys,
                                          std::uint8_t* table);

// Rebuilds the 256-byte table in place as the spline through its own entries (i, table[i]) whose
// mask byte has bit 0 set. 1, or 0 with the table unchanged when no entry is masked.
int grad_smooth_masked_curve(std::uint8_t* table, const std::uint8_t* mask);

// Piecewise-linear 256-byte table through n integer knots: entries before the first knot take its y,
// each segment steps by the truncated product of the distance and the segment's slope, entries from
// the last knot on take its y. 1, or 0 for n <= 0 with the table untouched.
int grad_linear_curve_byte(std::int32_t n, const std::int32_t* xs, const std::int32_t* ys, std::uint8_t* table);

// Piecewise-linear sampling of the list into 256 bytes (positions × 255) or 65536 words (positions ×
// 65535), each entry round(scale × value) clamped to the entry. An empty list stands for (0, 0),
// (1, 1). Bit 0 of invert takes every value v as 1 - v (and starts from 1); bit 0 of swap exchanges
// positions and values. A point whose rounded position does not pass the previous one is skipped, so
// the start value is always 0 (1 inverted); the last entry holds the last value. 1, or 0 with the
// table untouched when a point or the scale is not finite.
[[nodiscard]] int grad_sample_points_8bit(const Point_list& list, std::uint8_t* table, float scale, int invert,
                                          int swap);
[[nodiscard]] int grad_sample_points_16bit(const Point_list& list, std::uint16_t* table, float scale, int invert);

#endif  // LUMORA_COLOR_CALIB_GRAD_SAMPLING_H
