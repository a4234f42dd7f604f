// Spectral_table: rows of spectral samples over one common, evenly spaced wavelength sampling. The
// measurement files keep one row per patch, charts one per ink, the spot-colour libraries the spectra
// of tints, and CxF documents carry them in and out of XML.
//
// Sample j of every row belongs to the wavelength first + j * step (nm). Two samplings are compatible
// when their sample counts are equal and first and step each differ by at most 0.1 nm; the element-wise
// operations refuse incompatible tables by doing nothing.
//
// Rows and columns are 0-based. Routines returning int give 1 on success and 0 when the request was
// refused or storage could not be had; a failure leaves the table as it was (set_value drops its
// value instead). Storage is never more than max_values floats: a request beyond that is refused as
// one that gets no memory, so a row index taken from a file cannot ask for an impossible block.
//
// The table owns its sample block. It serves one thread at a time.
#ifndef LUMORA_COLOR_MEASUREMENT_SPECTRAL_TABLE_H
#define LUMORA_COLOR_MEASUREMENT_SPECTRAL_TABLE_H

#include <cstdint>
#include <memory>
#include <span>

#include "rtl/text/cond_value.h"

class Xml_element;

// A built-in spectrum, part of the program (spectral_builtin.h): rows (always 1), samples per row,
// first wavelength and step in nm, and rows x samples values, borrowed for the life of the process.
struct Spectral_builtin {
    std::int32_t rows = 0;
    std::int32_t samples = 0;
    float first = 0.0F;
    float step = 0.0F;
    const float* values = nullptr;
};

class Spectral_table {
public:
    // Rows set_value reserves at least beyond a row past the capacity.
    static constexpr std::int32_t grow_rows = 512;
    // Largest difference of first wavelength and of step between compatible samplings, nm.
    static constexpr float compatible_nm = 0.1F;
    // Largest distance of an appended wavelength from the grid, nm.
    static constexpr float append_tolerance_nm = 1.0F;
    // Most floats a table's block holds (its byte size fits a signed 32-bit count).
    static constexpr std::int64_t max_values = 0x7FFFFFFF / 4;

    // An empty table: everything 0, no block.
    Spectral_table() noexcept = default;
    ~Spectral_table() = default;
    // Starts empty, then assigns; stays empty when storage cannot be had.
    Spectral_table(const Spectral_table& other);
    // assign(); on failure the table keeps what it held.
    Spectral_table& operator=(const Spectral_table& other);

    // ---- Shape.

    // The sampling, no rows, capacity 0, then reserve_rows(capacity). 0 for a negative sample count or
    // capacity (table unchanged) or when the reservation fails (the table is then empty with that
    // sampling).
    [[nodiscard]] int init(std::int32_t samples, float first, float step, std::int32_t capacity);
    // init with the other's sampling and capacity.
    [[nodiscard]] int init_like(const Spectral_table& other);
    // The record's sampling and rows x samples values; the capacity is its row count.
    [[nodiscard]] int init_builtin(const Spectral_builtin& record);
    // Nothing when the capacity is at least n; otherwise a new zero-filled block of n rows receives the
    // rows in use.
    [[nodiscard]] int reserve_rows(std::int32_t n);
    // Sets one sample. A negative row or column or a column past the samples is ignored; a row at or
    // past the capacity first reserves row + grow_rows rows, or half the capacity again when that is
    // more and can be had (when row + grow_rows cannot be had, or their block would pass max_values,
    // the value is dropped); the row count becomes at least row + 1.
    void set_value(std::int32_t row, std::int32_t column, float value);
    // Adds one wavelength to the sampling, for readers that learn the wavelengths column by column: the
    // first sets `first`, the second sets the step, every later one must lie within
    // append_tolerance_nm of first + step * samples. Drops all rows and the block. 0 for a wavelength
    // off the grid or not finite, with nothing changed.
    [[nodiscard]] int append_wavelength(float nm);
    // Removes `count` rows from `first_row` on, the later rows moving down and the freed rows becoming
    // zero. Nothing when first_row is negative, count is not positive or first_row + count passes the
    // rows in use.
    void remove_rows(std::int32_t first_row, std::int32_t count);
    // Removes the rows at the given indexes (in any order; negative ones, ones past the rows in use and
    // repeats are passed over) in one pass, as removing each of them once from the highest down would.
    void remove_rows(std::span<const std::int32_t> indexes);

    // ---- Copies.

    // The other's sampling and rows in use; the capacity becomes its row count.
    [[nodiscard]] int assign(const Spectral_table& other);
    // Exchanges everything (sampling, rows, capacity and block) with the other table, in constant time.
    void swap(Spectral_table& other) noexcept;
    // A one-row table (capacity 1) with the other's sampling and its row `row`. 0 for a row that is not
    // in use there.
    [[nodiscard]] int assign_row(const Spectral_table& other, std::int32_t row);
    // Resamples the whole table to the other's sampling, makes room for `row` as set_value does (at
    // least row + 1 rows) and copies the other's row `other_row` into `row`; the row count becomes at
    // least row + 1. 0 for a negative row, an other row not in use, or storage that cannot be had.
    [[nodiscard]] int copy_row_from(std::int32_t row, const Spectral_table& other, std::int32_t other_row);

    // ---- Element-wise, on compatible samplings and rows in use; otherwise nothing happens.

    // row[j] *= other[other_row][j].
    void multiply_row(const Spectral_table& other, std::int32_t row, std::int32_t other_row);
    // row[j] /= other[other_row][j].
    void divide_row(const Spectral_table& other, std::int32_t row, std::int32_t other_row);
    // multiply_row when `multiply` is not 0, else divide_row.
    void combine_row(const Spectral_table& other, std::int32_t row, std::int32_t other_row, int multiply);
    // The weighted mean row[j] = (other[other_row][j] * other_weight + row[j] * weight) /
    // (weight + other_weight), the weights being counts of averaged measurements (their sum must not
    // be 0). 0, with nothing changed, for a row not in use or incompatible samplings.
    [[nodiscard]] int blend_row(std::int32_t row, std::int32_t weight, const Spectral_table& other,
                                std::int32_t other_row, std::int32_t other_weight);
    // blend_row for every row with the other's row of the same index. 0 when the row counts differ or
    // the samplings are incompatible.
    [[nodiscard]] int blend_all(const Spectral_table& other, std::int32_t weight, std::int32_t other_weight);

    // ---- Sums and tests.

    // The row's sum (accumulated in single precision) over the samples; 0 for a row not in use or a
    // table without samples.
    float row_mean(std::int32_t row) const noexcept;
    // The sum of the first row; 0 without rows.
    float first_row_sum() const noexcept;
    // 1 when every sample of the first row lies in low..high (both included), else 0; 1 without rows.
    int values_in_range(float low, float high) const noexcept;

    // ---- Resampling.

    // Converts every row to the new sampling through a Knot_spline over the old samples, capped at the
    // old last wavelength, negatives becoming 0; wavelengths outside the old range take the spline's
    // continuation. Nothing happens (1) when the sampling is exactly the same. 0, table unchanged, for
    // a negative count or storage that cannot be had. A row holding a value that is not finite
    // resamples to zeros.
    [[nodiscard]] int resample(std::int32_t samples, float first, float step);
    [[nodiscard]] int resample_like(const Spectral_table& other);

    // Removes a peak in the short-wavelength half of rows that end high (see the source); 1 when the
    // largest sample of the table is at least 1, else 0.
    int flatten_peak() noexcept;

    // ---- XML: attributes "N" (samples per row), "First" and "Step" (nm), and the samples, row after
    // row, as the element's text of blank-separated numbers.

    // Replaces the table when N, First and Step are all present, whole numbers of their kind, positive
    // and finite: as many rows as the text holds whole groups of N numbers (a partial last group is
    // ignored), read by the one reader of data values (num_read_real). Otherwise, or when storage
    // cannot be had, the table stays as it was. A First, Step or sample that no float holds (beyond
    // the float range, "inf", "nan") leaves it so too, and sets *refused when `refused` is given.
    void read_xml(const Xml_element* element, bool* refused = nullptr);
    // Appends N, First and Step (each with "!F") and sets the text. 1, or zazo_vmgeterr when the text
    // cannot be made.
    [[nodiscard]] Cond_value write_xml(Xml_element* element) const;

    // ---- Access.

    std::int32_t capacity() const noexcept { return capacity_; }
    std::int32_t rows() const noexcept { return rows_; }
    std::int32_t samples() const noexcept { return samples_; }
    float first() const noexcept { return first_; }
    float step() const noexcept { return step_; }
    // first + i * step.
    float wavelength(std::int32_t i) const noexcept { return first_ + static_cast<float>(i) * step_; }
    // The sample, or 0 for a row not in use or a column outside the samples.
    float value(std::int32_t row, std::int32_t column) const noexcept;
    // The row's samples, borrowed until the table next changes shape; null for a row not in use.
    const float* row_data(std::int32_t row) const noexcept;
    float* row_data(std::int32_t row) noexcept;
    // Whether the other's sampling is compatible with this one.
    bool compatible(const Spectral_table& other) const noexcept;

private:
    // A zero-filled block of rows x samples floats; null (with `ok` false) when it would pass
    // max_values or cannot be had, and null (with `ok` true) for an empty block.
    static std::unique_ptr<float[]> new_block(std::int32_t rows, std::int32_t samples, bool& ok) noexcept;
    // Takes the block and the shape that goes with it.
    void adopt(std::unique_ptr<float[]> block, std::int32_t samples, float first, float step, std::int32_t rows,
               std::int32_t capacity) noexcept;
    // Room for row `row`: nothing while the capacity holds it; otherwise row + grow_rows rows, or half
    // the capacity again when that is more and can be had. 1, or 0 when not even row + grow_rows rows
    // can be had (or counted). Growing by a share of the capacity keeps filling row by row linear.
    [[nodiscard]] int room_for_row(std::int32_t row);
    // The rows' spline resampling of `rows_` rows into `block`; false when a spline gets no storage.
    bool resample_into(float* block, std::int32_t samples, float first, float step) const;

    std::int32_t capacity_ = 0;
    std::int32_t rows_ = 0;
    std::int32_t samples_ = 0;
    float first_ = 0.0F;
    float step_ = 0.0F;
    std::unique_ptr<float[]> data_;
};

#endif  // LUMORA_COLOR_MEASUREMENT_SPECTRAL_TABLE_H
