// Knot_curve: the library's editable gradation curve, a short list of knots (x, y), both normally in
// 0..1, kept ascending in x, with a Knot_spline through them for evaluation and sampled tables.
// Calibration files, gradation files and actions, the profile builder, the spot-colour libraries and
// the measurement reader carry one curve per channel.
//
// Knots entered through add_knot (and everything built on it) stay strictly ascending: with round_x
// set (the default), x is rounded to a multiple of 0.01 and a knot within 0.005 of an existing x
// replaces that knot in place. The readers of the three serial forms (binary block, "Knot" XML
// elements, comma-separated text) store knots in file order without sorting or merging.
//
// The spline is not part of the curve's value: copies take knots and round_x only and must be
// prepared again, and a change of the knots leaves the old spline in place until the next prepare.
// A curve serves one thread at a time; to_text's buffer is per thread.
#ifndef LUMORA_COLOR_CALIB_KNOT_CURVE_H
#define LUMORA_COLOR_CALIB_KNOT_CURVE_H

#include <cstdint>
#include <span>

#include "color/calib/grad_sampling.h"
#include "color/calib/knot_spline.h"
#include "rtl/system/file_handle.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/text/byte_buffer.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/dyn_array.h"
#include "rtl/text/string_desc.h"

class CDensityLimit;

class Knot_curve {
public:
    // Growth step of the knot arrays.
    static constexpr std::int32_t knot_grow_step = 5;
    // add_knot's rounding: x to multiples of round_step, knots closer than merge_distance are one.
    static constexpr float round_step = 0.01F;
    static constexpr float merge_distance = 0.005F;
    // The text form: at most this many knots are written or parsed, in a buffer of this many bytes.
    static constexpr std::int32_t text_max_knots = 256;
    static constexpr std::int32_t text_buffer_bytes = 5120;
    // The binary block: four header words, the count, then 8 bytes per knot.
    static constexpr std::uint32_t binary_header_bytes = 20;
    static constexpr std::uint32_t binary_knot_bytes = 8;

    // Set at construction and never cleared by the library; copied by assign. When set, add_knot
    // rounds x and merges knots of nearly equal x.
    std::int32_t round_x = 1;

    Knot_curve();
    Knot_curve(const Knot_curve& other);
    Knot_curve& operator=(const Knot_curve& other) { return assign(other); }
    // Take the other's knots and round_x without storage, so that a record holding curves can be
    // handed over where nothing may fail any more; the other is left without knots. The spline is
    // not taken, as for a copy: a new curve has none, an assigned one keeps its own.
    Knot_curve(Knot_curve&& other) noexcept;
    Knot_curve& operator=(Knot_curve&& other) noexcept;
    ~Knot_curve();

    // Copies the other's knots and round_x; the spline stays as it was.
    Knot_curve& assign(const Knot_curve& other);
    // The identity: exactly (0, 0) and (1, 1).
    void reset();
    // No knots (storage freed).
    void remove_all() noexcept;

    // ---- Knots.

    std::int32_t count() const noexcept { return x_.size(); }
    // The knot at index (kept by the caller in 0..count - 1); returns index.
    std::int32_t get_knot(std::int32_t index, float* x, float* y) const noexcept;
    // Inserts a knot (rounding and merging as above) and returns its index.
    std::int32_t add_knot(float x, float y);
    // Removes the knot at index, then add_knot of the new one; returns that index.
    std::int32_t replace_knot(std::int32_t index, float x, float y);
    void remove_knot(std::int32_t index) noexcept;
    // The first knot, in array order, whose squared distance to (x, y) is below limit (a squared
    // radius); -1 when there is none.
    std::int32_t find_knot_near(float x, float y, float limit) const noexcept;
    // Exactly two knots, (0, 0) then (1, 1), compared exactly.
    bool is_identity() const noexcept;

    // ---- Spline and sampling.

    // Prepares the spline through the knots with the given cap (callers pass 1.0). 1, or 0 when the
    // spline cannot be built (no knots, a negative maximum, a knot that is NaN or infinite, storage).
    [[nodiscard]] Cond_value prepare(float max_value);
    // The prepared spline at x; 0 when never prepared.
    float evaluate(float x) const noexcept { return spline_.evaluate(x); }
    // The spline as prepared (empty until prepare). Borrowed for the curve's lifetime.
    const Knot_spline& spline() const noexcept { return spline_; }
    // size floats of the curve sampled at i / (size - 1) and scaled (grad_sample_spline_float).
    [[nodiscard]] Cond_value sample_table(float* out, std::int32_t size, float scale) const;
    // 256 bytes through the knots × 255 rounded half away from zero (grad_sample_spline_byte). 1, 0
    // with the table untouched when the spline cannot be built, zazo_vmgeterr without storage.
    [[nodiscard]] Cond_value sample_bytes(std::uint8_t* table) const;
    // Every y becomes the limit's value at y.
    void apply_density_limit(const CDensityLimit& limit) noexcept;
    // For every knot (x, y) of source, in order, add_knot(map(x), y), the map (an empty curve when
    // null) prepared with the cap 100.
    void compose(const Knot_curve& source, const Knot_curve* map);

    // ---- Conversions.

    // All knots replaced by the points, each through add_knot; the last add_knot's index, -1 for an
    // empty list.
    std::int32_t from_points(const Point_list& list);
    // The first min(max_count, count) knots into the list; arrays smaller than that are replaced by
    // arrays of exactly that size. The list's new count, or 0 when storage cannot be had.
    std::int32_t to_points(Point_list& list, std::int32_t max_count) const;
    // All knots replaced by (i / 255, values[i] / 255) for every i whose mask byte has bit 0 set.
    void from_masked_bytes(std::span<const std::uint8_t, 256> values, std::span<const std::uint8_t, 256> mask);

    // ---- Serial forms.

    // Appends the binary block (little-endian: 1.0, 1.0, 0.04, 0.01, the count, then x and y of each
    // knot as float32). 1, or zazo_vmgeterr when the buffer cannot grow (the block is then
    // incomplete).
    [[nodiscard]] Cond_value write_binary(Byte_buffer& buffer) const;
    // Replaces the knots from a binary block at the file's position; swap non-zero reverses the bytes
    // of every word. The status of the last read: a failed read keeps the knots read before it. A
    // count larger than the bytes the file can still hold is a read failure (rms_rer).
    [[nodiscard]] Cond_value read_binary(File_handle* file, int swap);
    // Appends one "Knot" child per knot, with attributes "X" and "Y" ("!.7F"). 1, or zazo_vmgeterr
    // when a child cannot be made.
    [[nodiscard]] Cond_value write_xml(Xml_element* element) const;
    // Replaces the knots from the element's "Knot" children (other names skipped), their "X" and "Y"
    // read by the one reader of data values (Xml_element::get_attribute_real). 1, or 0 at the first
    // "Knot" whose "X" or "Y" is missing or not one whole number (the knots before it stay); one that
    // no float holds (beyond the float range, "inf", "nan") also sets *refused when `refused` is given.
    [[nodiscard]] int read_xml(const Xml_element* element, bool* refused = nullptr);
    // "x, y, x, y, ..." with "%1.3f" numbers, in a per-thread buffer valid until this thread's next
    // call; empty for no knots. Null for more than text_max_knots knots, or when the text would not
    // fit text_buffer_bytes (values far outside 0..1).
    const char* to_text() const;
    // Replaces the knots from an 8-bit "x, y, x, y" text: each field's number read by the one reader of
    // data values (num_read_real: white space and '+' before it allowed, a field without a number reads
    // 0), a trailing x without y dropped. 1; zazo_illcnf with the curve unchanged when a field holds a
    // value no float holds (beyond the float range, "inf", "nan"); zazo_dtblimout with the curve
    // unchanged when a comma follows the 256th pair.
    [[nodiscard]] Cond_value parse_text(const String_desc* text);

private:
    Float_array x_;
    Float_array y_;
    Knot_spline spline_;
};

#endif  // LUMORA_COLOR_CALIB_KNOT_CURVE_H
