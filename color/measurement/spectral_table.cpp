/*
 * Keeps spectra as one row-major block of capacity_ x samples_ floats, of which the first rows_
 * rows are in use. Code that replaces the block mostly follows one path: new_block makes a zeroed
 * block, rows are copied or resampled into it, and only then does the table let go of the old one,
 * so a failed allocation leaves it intact. Rows from rows_ up to capacity_ stay zero, which lets
 * set_value and copy_row_from skip ahead and leave zero rows in between. Reads and element-wise
 * work go through row_data, whose null stands for a row not in use or a table without samples.
 */
#include "color/measurement/spectral_table.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "color/calib/knot_spline.h"
#include "color/measurement/meas_slots_internal.h"

namespace {

// Both factors are widened before the multiplication, so the product is not formed in 32 bits.
// Neither may be negative, as the cast would turn it into a huge index; callers check their rows
// first.
inline std::size_t offset(std::int32_t row, std::int32_t samples) noexcept
{
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(samples);
}

}  // namespace

std::unique_ptr<float[]> Spectral_table::new_block(std::int32_t rows, std::int32_t samples, bool& ok) noexcept
{
    ok = false;
    if (rows < 0 || samples < 0) {
        return nullptr;
    }
    // Two 32-bit factors always fit 64 bits, so the limit is tested on the true count: 20000000
    // rows of 36 samples make 720000000, above the 536870911 of max_values, and are refused.
    const std::int64_t count = static_cast<std::int64_t>(rows) * samples;
    if (count > max_values) {
        return nullptr;
    }
    ok = true;
    if (count == 0) {
        return nullptr;
    }
    // The allocation must not throw in a noexcept function, so failure shows as null. The trailing
    // () zeroes the floats, which rows not yet written rely on.
    std::unique_ptr<float[]> block(new (std::nothrow) float[static_cast<std::size_t>(count)]());
    ok = block != nullptr;
    return block;
}

// Cannot fail, so callers do it last. The old block is freed here: anything still needed from it,
// such as a source row of this same table, must have been copied before.
void Spectral_table::adopt(std::unique_ptr<float[]> block, std::int32_t samples, float first, float step,
                           std::int32_t rows, std::int32_t capacity) noexcept
{
    data_ = std::move(block);
    samples_ = samples;
    first_ = first;
    step_ = step;
    rows_ = rows;
    capacity_ = capacity;
}

Spectral_table::Spectral_table(const Spectral_table& other)
{
    (void)assign(other);
}

Spectral_table& Spectral_table::operator=(const Spectral_table& other)
{
    (void)assign(other);
    return *this;
}

int Spectral_table::init(std::int32_t samples, float first, float step, std::int32_t capacity)
{
    if (samples < 0 || capacity < 0) {
        return 0;
    }
    // This comes before reserve_rows, which sizes the block from samples_ and would copy old rows
    // if rows_ were not 0.
    adopt(nullptr, samples, first, step, 0, 0);
    return reserve_rows(capacity);
}

int Spectral_table::init_like(const Spectral_table& other)
{
    return init(other.samples_, other.first_, other.step_, other.capacity_);
}

int Spectral_table::init_builtin(const Spectral_builtin& record)
{
    // Null values are accepted only when rows or samples is 0, where the copy below has nothing to
    // read.
    if (record.rows < 0 || record.samples < 0 || (record.values == nullptr && record.rows > 0 && record.samples > 0)) {
        return 0;
    }
    bool ok = false;
    std::unique_ptr<float[]> block = new_block(record.rows, record.samples, ok);
    if (!ok) {
        return 0;
    }
    std::copy_n(record.values, offset(record.rows, record.samples), block.get());
    adopt(std::move(block), record.samples, record.first, record.step, record.rows, record.rows);
    return 1;
}

int Spectral_table::reserve_rows(std::int32_t n)
{
    if (capacity_ >= n) {
        return 1;
    }
    bool ok = false;
    std::unique_ptr<float[]> block = new_block(n, samples_, ok);
    if (!ok) {
        return 0;
    }
    // Without samples there is no block on either side, yet capacity_ still takes the row count
    // asked for.
    if (rows_ > 0 && samples_ > 0) {
        std::copy_n(data_.get(), offset(rows_, samples_), block.get());
    }
    data_ = std::move(block);
    capacity_ = n;
    return 1;
}

void Spectral_table::set_value(std::int32_t row, std::int32_t column, float value)
{
    if (row < 0 || column < 0 || column >= samples_) {
        return;
    }
    // This may replace the block, so the element is addressed only afterwards.
    if (room_for_row(row) == 0) {
        return;
    }
    data_[offset(row, samples_) + static_cast<std::size_t>(column)] = value;
    // row is below capacity_ by now, so row + 1 cannot overflow. Writing row 5 of a table with 2
    // rows gives 6 rows, of which 2 to 4 are zero.
    rows_ = std::max(rows_, row + 1);
}

int Spectral_table::room_for_row(std::int32_t row)
{
    if (row < capacity_) {
        return 1;
    }
    // A row index may come from a file: one whose room cannot even be counted gets none.
    if (row > std::numeric_limits<std::int32_t>::max() - grow_rows) {
        return 0;
    }
    const std::int32_t needed = row + grow_rows;
    // The last argument is the most rows max_values allows at this sample count; the max with 1
    // avoids a division by zero in a table without samples.
    const std::int32_t grown = meas_grown_capacity(capacity_, needed, max_values / std::max(samples_, 1));
    // The grown size is tried first and the needed one is the fallback. For row 2000 at capacity
    // 2000, needed is 2512, while half the capacity again would be 3000.
    return reserve_rows(grown) != 0 || reserve_rows(needed) != 0 ? 1 : 0;
}

int Spectral_table::append_wavelength(float nm)
{
    if (!std::isfinite(nm) || samples_ == std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    if (samples_ == 0) {
        first_ = nm;
    } else if (samples_ == 1) {
        // From here on the grid is fixed: after 400 and 410 the step is 10, and the third
        // wavelength is held against 420. A value of 420.4 passes but the grid keeps 420, so small
        // deviations do not add up.
        step_ = nm - first_;
    } else if (std::fabs(first_ + step_ * static_cast<float>(samples_) - nm) > append_tolerance_nm) {
        return 0;
    }
    ++samples_;
    // One more sample per row shifts the offset of every later row, so the old block cannot be
    // kept. With capacity_ at 0 the next set_value allocates at the new width.
    data_.reset();
    capacity_ = 0;
    rows_ = 0;
    return 1;
}

void Spectral_table::remove_rows(std::int32_t first_row, std::int32_t count)
{
    // The sum is taken in 64 bits because two large arguments could overflow 32; once it is known
    // not to exceed rows_, the narrower sums below fit.
    if (first_row < 0 || count <= 0 || static_cast<std::int64_t>(first_row) + count > rows_) {
        return;
    }
    if (samples_ > 0) {
        float* const data = data_.get();
        // The ranges may overlap, which a forward copy allows because the target starts before the
        // source. Removing 2 rows from row 1 of 5 moves rows 3 and 4 to 1 and 2, then clears 3 and
        // 4.
        std::copy(data + offset(first_row + count, samples_), data + offset(rows_, samples_),
                  data + offset(first_row, samples_));
        std::fill(data + offset(rows_ - count, samples_), data + offset(rows_, samples_), 0.0F);
    }
    rows_ -= count;
}

void Spectral_table::remove_rows(std::span<const std::int32_t> indexes)
{
    float* const data = data_.get();
    const std::int32_t samples = samples_;
    auto move_row = [data, samples](std::int32_t from, std::int32_t to) {
        if (samples > 0) {
            std::copy_n(data + offset(from, samples), samples, data + offset(to, samples));
        }
    };
    // meas_compact works on row numbers only and has move_row shift the samples. No move
    // reallocates, so the data pointer taken above stays valid throughout.
    const std::int32_t removed = meas_compact(indexes, rows_, rows_, move_row);
    if (removed > 0 && samples > 0) {
        std::fill(data + offset(rows_ - removed, samples), data + offset(rows_, samples), 0.0F);
    }
    rows_ -= removed;
}

int Spectral_table::assign(const Spectral_table& other)
{
    // Going on would replace the block and cut the capacity down to the rows in use, so a
    // self-assignment returns early.
    if (&other == this) {
        return 1;
    }
    bool ok = false;
    std::unique_ptr<float[]> block = new_block(other.rows_, other.samples_, ok);
    if (!ok) {
        return 0;
    }
    if (block) {
        std::copy_n(other.data_.get(), offset(other.rows_, other.samples_), block.get());
    }
    adopt(std::move(block), other.samples_, other.first_, other.step_, other.rows_, other.rows_);
    return 1;
}

void Spectral_table::swap(Spectral_table& other) noexcept
{
    std::swap(capacity_, other.capacity_);
    std::swap(rows_, other.rows_);
    std::swap(samples_, other.samples_);
    std::swap(first_, other.first_);
    std::swap(step_, other.step_);
    std::swap(data_, other.data_);
}

int Spectral_table::assign_row(const Spectral_table& other, std::int32_t row)
{
    if (row < 0 || row >= other.rows_) {
        return 0;
    }
    bool ok = false;
    std::unique_ptr<float[]> block = new_block(1, other.samples_, ok);
    if (!ok) {
        return 0;
    }
    // With ok true, a null block means that other has no samples; the table then becomes one row
    // without storage.
    if (block) {
        std::copy_n(other.row_data(row), other.samples_, block.get());
    }
    // `other` may be this table: its row was copied first.
    adopt(std::move(block), other.samples_, other.first_, other.step_, 1, 1);
    return 1;
}

// When room_for_row cannot get its spare rows, this settles for exactly row + 1 rows, where
// set_value would drop its value.
int Spectral_table::copy_row_from(std::int32_t row, const Spectral_table& other, std::int32_t other_row)
{
    // The largest index is refused because row + 1 is computed below.
    if (row < 0 || row == std::numeric_limits<std::int32_t>::max() || other_row < 0 || other_row >= other.rows_) {
        return 0;
    }
    // Grown as set_value grows, so that filling a table row by row stays linear.
    if (resample_like(other) == 0 || (room_for_row(row) == 0 && reserve_rows(row + 1) == 0)) {
        return 0;
    }
    if (samples_ > 0) {
        // After the resampling both have other's sample count; the source is looked up only now, as
        // `other` may be this table.
        std::copy_n(other.row_data(other_row), samples_, data_.get() + offset(row, samples_));
    }
    rows_ = std::max(rows_, row + 1);
    return 1;
}

// A NaN in first or step fails these comparisons, so such a table is not even compatible with
// itself.
bool Spectral_table::compatible(const Spectral_table& other) const noexcept
{
    return samples_ == other.samples_ && std::fabs(first_ - other.first_) <= compatible_nm &&
           std::fabs(step_ - other.step_) <= compatible_nm;
}

void Spectral_table::multiply_row(const Spectral_table& other, std::int32_t row, std::int32_t other_row)
{
    combine_row(other, row, other_row, 1);
}

void Spectral_table::divide_row(const Spectral_table& other, std::int32_t row, std::int32_t other_row)
{
    combine_row(other, row, other_row, 0);
}

void Spectral_table::combine_row(const Spectral_table& other, std::int32_t row, std::int32_t other_row, int multiply)
{
    float* const target = row_data(row);
    const float* const source = other.row_data(other_row);
    if (target == nullptr || source == nullptr || !compatible(other)) {
        return;
    }
    // Each element is read before it is written and nothing reallocates, so source and target may
    // be the same row.
    for (std::int32_t j = 0; j < samples_; ++j) {
        target[j] = multiply != 0 ? target[j] * source[j] : target[j] / source[j];
    }
}

int Spectral_table::blend_row(std::int32_t row, std::int32_t weight, const Spectral_table& other,
                              std::int32_t other_row, std::int32_t other_weight)
{
    float* const target = row_data(row);
    const float* const source = other.row_data(other_row);
    if (target == nullptr || source == nullptr || !compatible(other)) {
        return 0;
    }
    // The weights are summed as floats: two large counts must not overflow an int.
    const auto w = static_cast<float>(weight);
    const auto w_other = static_cast<float>(other_weight);
    for (std::int32_t j = 0; j < samples_; ++j) {
        // With weight 3 and other_weight 1, a target of 0.4 and a source of 0.8 give (0.8 + 1.2) /
        // 4 = 0.5.
        target[j] = (source[j] * w_other + target[j] * w) / (w + w_other);
    }
    return 1;
}

int Spectral_table::blend_all(const Spectral_table& other, std::int32_t weight, std::int32_t other_weight)
{
    if (rows_ != other.rows_ || !compatible(other)) {
        return 0;
    }
    // Rows and sampling were checked up front, so no row is blended unless all can be. blend_row
    // can then refuse only for want of samples, where there is nothing to blend, and its result is
    // dropped.
    for (std::int32_t i = 0; i < rows_; ++i) {
        (void)blend_row(i, weight, other, i, other_weight);
    }
    return 1;
}

float Spectral_table::row_mean(std::int32_t row) const noexcept
{
    const float* const values = row_data(row);
    if (values == nullptr || samples_ == 0) {
        return 0.0F;
    }
    float sum = 0.0F;
    for (std::int32_t j = 0; j < samples_; ++j) {
        sum += values[j];
    }
    return sum / static_cast<float>(samples_);
}

float Spectral_table::first_row_sum() const noexcept
{
    const float* const values = row_data(0);
    float sum = 0.0F;
    for (std::int32_t j = 0; values != nullptr && j < samples_; ++j) {
        sum += values[j];
    }
    return sum;
}

int Spectral_table::values_in_range(float low, float high) const noexcept
{
    const float* const values = row_data(0);
    for (std::int32_t j = 0; values != nullptr && j < samples_; ++j) {
        // The negated form makes a NaN, which fails both comparisons, count as out of range.
        if (!(values[j] >= low && values[j] <= high)) {
            return 0;
        }
    }
    return 1;
}

// On false some rows of the block may already be written; resample then discards the block, and
// the table's own rows were only read.
bool Spectral_table::resample_into(float* block, std::int32_t samples, float first, float step) const
{
    if (samples_ == 0 || samples == 0) {
        return true;  // nothing to interpolate from or into: the new rows stay zero
    }
    std::unique_ptr<float[]> xs(new (std::nothrow) float[static_cast<std::size_t>(samples_)]);
    if (!xs) {
        return false;
    }
    bool knots_finite = true;
    for (std::int32_t i = 0; i < samples_; ++i) {
        xs[static_cast<std::size_t>(i)] = wavelength(i);
        knots_finite = knots_finite && std::isfinite(xs[static_cast<std::size_t>(i)]);
    }
    // The spline caps its values at the old last wavelength.
    const float cap = wavelength(samples_ - 1);
    const bool cap_valid = std::isfinite(cap) && cap >= 0.0F;
    Knot_spline spline;
    for (std::int32_t r = 0; r < rows_; ++r) {
        const float* const ys = row_data(r);
        // The spline refuses values that are not finite and a negative cap; such a row becomes zeros,
        // so a failed preparation below can only mean that its storage could not be had.
        if (!knots_finite || !cap_valid || !std::all_of(ys, ys + samples_, [](float y) { return std::isfinite(y); })) {
            // Skipping is enough to give zeros, as the block came zeroed from new_block.
            continue;
        }
        if (spline.prepare(samples_, xs.get(), ys, cap) == 0) {
            return false;
        }
        // Output rows are spaced by the new sample count, while row_data above still uses the old
        // one.
        float* const out = block + offset(r, samples);
        for (std::int32_t j = 0; j < samples; ++j) {
            const float y = spline.evaluate(first + static_cast<float>(j) * step);
            out[j] = y < 0.0F ? 0.0F : y;
        }
    }
    return true;
}

int Spectral_table::resample(std::int32_t samples, float first, float step)
{
    if (samples < 0) {
        return 0;
    }
    // The comparison is exact, unlike compatible(): a sampling that is merely close is still
    // resampled.
    if (samples == samples_ && first == first_ && step == step_) {
        return 1;
    }
    bool ok = false;
    // Sized by capacity_ rather than rows_, so reserved rows survive. The block may be null with
    // ok true, when capacity_ or samples is 0; resample_into then writes nothing.
    std::unique_ptr<float[]> block = new_block(capacity_, samples, ok);
    if (!ok || !resample_into(block.get(), samples, first, step)) {
        return 0;
    }
    adopt(std::move(block), samples, first, step, rows_, capacity_);
    return 1;
}

int Spectral_table::resample_like(const Spectral_table& other)
{
    return resample(other.samples_, other.first_, other.step_);
}

// Some instruments report a spurious hump in the short wavelengths of bright samples. For every row
// that ends high (at least 0.9, below its peak), the columns up to the table's peak column are lowered
// along a ramp that takes the peak down to the row's middle value, and the columns from the peak to
// the middle along a ramp back to nothing at the middle.
int Spectral_table::flatten_peak() noexcept
{
    if (rows_ == 0 || samples_ == 0) {
        return 0;
    }
    // One column b serves the whole table, even for rows that peak elsewhere. The strict test
    // keeps the first of equal maxima in row order.
    float largest = data_[0];
    std::int32_t b = 0;
    for (std::int32_t r = 0; r < rows_; ++r) {
        const float* const values = row_data(r);
        for (std::int32_t j = 0; j < samples_; ++j) {
            if (values[j] > largest) {
                largest = values[j];
                b = j;
            }
        }
    }
    const std::int32_t mid = samples_ / 2;
    for (std::int32_t r = 0; r < rows_; ++r) {
        float* const values = row_data(r);
        const float peak = values[b];
        const float middle = values[mid];
        const float last = values[samples_ - 1];
        // A NaN in peak or last fails this test too, and the row is left alone.
        if (!(last < peak && peak >= 0.9F && last >= 0.9F)) {
            continue;
        }
        // Fixed before the loops, since the first of them overwrites values[b].
        const float drop = peak - middle;
        // Column 0 is left as it is, and with b at 0 the loop does not run, so there is no
        // division by zero. With b 4, peak 1.1 and middle 1.0, column 2 loses 0.05 and column 4
        // loses 0.1.
        for (std::int32_t j = 1; j <= b; ++j) {
            values[j] = std::max(0.0F, values[j] - drop * static_cast<float>(j) / static_cast<float>(b));
        }
        // Runs only while b lies before mid, which keeps mid - b positive. With b 4 and mid 18,
        // column 5 loses 13/14 of the drop and column 18 nothing.
        for (std::int32_t j = b + 1; j <= mid; ++j) {
            values[j] = std::max(0.0F, values[j] - drop * static_cast<float>(mid - j) / static_cast<float>(mid - b));
        }
    }
    // largest was found before the lowering, so the answer describes the samples as they came in.
    return largest >= 1.0F ? 1 : 0;
}

float Spectral_table::value(std::int32_t row, std::int32_t column) const noexcept
{
    const float* const values = row_data(row);
    return values == nullptr || column < 0 || column >= samples_ ? 0.0F : values[column];
}

const float* Spectral_table::row_data(std::int32_t row) const noexcept
{
    if (row < 0 || row >= rows_ || !data_) {
        return nullptr;
    }
    return data_.get() + offset(row, samples_);
}

float* Spectral_table::row_data(std::int32_t row) noexcept
{
    // The cast only takes off the const added here to reach the other overload; the table itself
    // is not const.
    return const_cast<float*>(static_cast<const Spectral_table*>(this)->row_data(row));
}
