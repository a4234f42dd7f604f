/*
 * Converts 16-bit RGB to 16-bit CMYK through tables taken from a conversion data file. Loading
 * reads the record, samples its knot lists into three input curves and stores the name only once
 * the RGB table is known to be usable; after that it sets up the correction tables or the
 * interpolator. The pixel conversion turns each channel through its curve into a grid index and
 * fraction, then blends up to eight table nodes. The stored name marks a complete load, while a
 * record may be held without one.
 */
#include "color/convdata/kelm_dat_converter.h"

#include <algorithm>
#include <new>
#include <span>

#include "color/calib/grad_sampling.h"
#include "color/convdata/dat_file.h"
#include "color/colorimetry/dense_matrix.h"
#include "rtl/text/desc_compare.h"

namespace {

// The fraction bits of an input-curve entry, and the weight scale of one axis (1 << fraction_bits).
constexpr std::uint32_t fraction_bits = 10;
// Splits a curve entry: 33024 is grid index 32 (33024 >> 10) with fraction 256, a quarter of the
// way to node 33.
constexpr std::uint32_t fraction_mask = (1U << fraction_bits) - 1;
constexpr std::uint32_t axis_scale = 1U << fraction_bits;
// Node strides of the 64-cube table for the three input channels.
constexpr std::uint32_t stride1 = 64 * 64 * 4;
// The third channel varies fastest, and each node takes four bytes.
constexpr std::uint32_t stride2 = 64 * 4;
constexpr std::uint32_t stride3 = 4;
// Each corner weight is its product of three axis factors shifted once, so the weights sum to about
// 2^22; the output word divides the weighted byte sum by 2^14 with rounding, so that a byte b becomes
// b × 256.
constexpr std::uint32_t weight_shift = 8;
constexpr std::uint32_t output_shift = 14;
constexpr std::uint32_t output_round = 1U << (output_shift - 3);
// Node bytes Y, M, C, K; the pixel is C, M, Y, K.
constexpr std::uint32_t node_byte_of_output[4] = {2, 1, 0, 3};

}  // namespace

Kelm_dat_converter::~Kelm_dat_converter() = default;

void Kelm_dat_converter::reset() noexcept
{
    // The CMY-64 and K pointers point into the record, so they must be cleared along with it. The
    // curves are left allocated for the next load to overwrite; the empty name keeps convert16
    // from using them meanwhile.
    record_.reset();
    interpolator_.reset();
    cmy64_table_ = nullptr;
    k_table_ = nullptr;
    dsc_free_w(&name_);
}

bool Kelm_dat_converter::fill_curves()
{
    const Point_list linear;
    // Buffers outlive a reset, so just the missing ones are allocated. All three exist before any
    // is filled, and a failure keeps those already made for a later try.
    for (std::size_t k = 0; k < curves_.size(); ++k) {
        if (curves_[k] == nullptr) {
            curves_[k].reset(new (std::nothrow) std::uint16_t[curve_entries]());
            if (curves_[k] == nullptr) {
                return false;
            }
        }
    }
    const bool linear_input = (record_->flags & dat_flag_linear_input) != 0;
    for (std::size_t k = 0; k < curves_.size(); ++k) {
        std::uint16_t* curve = curves_[k].get();
        const Point_list& list = linear_input ? linear : record_->knot_lists[k];
        // Entry v is 0xFC00 × (1 - y(v / 65535)): white maps to grid index 0, input 0 to index 63.
        if (grad_sample_points_16bit(list, curve, static_cast<float>(curve_max), 1) == 0) {
            // A knot list that cannot be sampled falls back to the default list, the same one used
            // when the file is flagged as having linear input.
            static_cast<void>(grad_sample_points_16bit(linear, curve, static_cast<float>(curve_max), 1));
        }
        // Knots with y outside 0..1 would give entries past the last grid index, whose corners lie
        // outside the table: keep every entry inside it.
        std::for_each(curve, curve + curve_entries,
                      [](std::uint16_t& entry) { entry = std::min<std::uint16_t>(entry, curve_max); });
    }
    return true;
}

Cond_value Kelm_dat_converter::load(const String_desc* name)
{
    // This comes before the reset, so repeating the current name costs no file read and leaves
    // borrowed pointers valid.
    if (dsc_compare_nocase_w(name, &name_) == 0) {
        return 1;
    }
    reset();
    const Cond_value read = dat_read_full(name, &record_);
    if (!cond_ok(read)) {
        return read;
    }
    if (!fill_curves()) {
        return zazo_vmgeterr;
    }
    // Returning before the name is stored leaves the record readable but the converter not loaded,
    // so convert16 does nothing.
    if (record_->version < 4 || !record_->has_rgb_table()) {
        return zazo_nooutcctab;
    }
    dsc_assign_w(&name_, name);

    Cond_value result = 1;
    if (record_->version >= 5 && record_->has_4d_table()) {
        interpolator_.reset(new (std::nothrow) All_linear_interpolation);
        if (interpolator_ == nullptr) {
            return zazo_vmgeterr;
        }
        const std::span<const std::uint8_t> block(record_->k_or_4d_table.get(), record_->k_or_4d_bytes);
        result = interpolator_->build(block, dat_grid_points(record_->grid_size), nullptr);
        if (!cond_ok(result)) {
            // Dropping the interpolator keeps has_4d_table_only false after a failed build; RGB
            // conversion still works, as the name and curves are in place.
            interpolator_.reset();
        }
    }
    // The K table comes from the same record block that the branch above reads as a 4-D table.
    // Both pointers are borrowed from the record.
    if (record_->version >= 5 && record_->has_cmyk_table()) {
        cmy64_table_ = record_->cmyk_table.get();
        k_table_ = record_->k_or_4d_table.get();
    }
    return result;
}

void Kelm_dat_converter::convert16(const std::uint16_t* rgb, std::uint16_t* cmyk)
{
    if (dsc_is_empty_w(&name_) || record_ == nullptr || !record_->has_rgb_table() || curves_[0] == nullptr) {
        return;
    }
    // A curve has 65536 entries, so any 16-bit input is a valid index.
    const std::uint32_t u1 = curves_[0][rgb[0]];
    const std::uint32_t u2 = curves_[1][rgb[1]];
    const std::uint32_t u3 = curves_[2][rgb[2]];
    const std::uint32_t f1 = u1 & fraction_mask;
    const std::uint32_t f2 = u2 & fraction_mask;
    const std::uint32_t f3 = u3 & fraction_mask;
    // The two weights of an axis add up to 1024; fraction 256 leaves 768 for the lower node.
    const std::uint32_t g1 = axis_scale - f1;
    const std::uint32_t g2 = axis_scale - f2;
    const std::uint32_t g3 = axis_scale - f3;
    const std::uint8_t* base = record_->rgb_table.get() + (u1 >> fraction_bits) * stride1 +
                               (u2 >> fraction_bits) * stride2 + (u3 >> fraction_bits) * stride3;

    std::uint32_t sum[4] = {0, 0, 0, 0};
    const auto add = [&sum](std::uint32_t product, const std::uint8_t* node) {
        // The largest product is 1024 cubed, 2^30, which fits in 32 bits. Shifted to 2^22 at most,
        // the weights times a byte of 255 still sum to less than 2^30.
        const std::uint32_t weight = product >> weight_shift;
        sum[0] += weight * node[0];
        sum[1] += weight * node[1];
        sum[2] += weight * node[2];
        sum[3] += weight * node[3];
    };
    // A corner steps only along axes with a fraction, so an index of 63 (whose fraction is 0) never
    // reads past the table.
    add(g1 * g2 * g3, base);
    if (f3 != 0) {
        add(g1 * g2 * f3, base + stride3);
    }
    if (f2 != 0) {
        add(g1 * f2 * g3, base + stride2);
        if (f3 != 0) {
            add(g1 * f2 * f3, base + stride2 + stride3);
        }
    }
    if (f1 != 0) {
        add(f1 * g2 * g3, base + stride1);
        if (f3 != 0) {
            add(f1 * g2 * f3, base + stride1 + stride3);
        }
        if (f2 != 0) {
            add(f1 * f2 * g3, base + stride1 + stride2);
            if (f3 != 0) {
                add(f1 * f2 * f3, base + stride1 + stride2 + stride3);
            }
        }
    }
    for (std::uint32_t k = 0; k < 4; ++k) {
        // The largest result is 255 × 256 = 65280, so the cast to 16 bits loses nothing.
        cmyk[k] = static_cast<std::uint16_t>((sum[node_byte_of_output[k]] + output_round) >> output_shift);
    }
}

int Kelm_dat_converter::xyz_to_rgb(const float* xyz, float* rgb) const
{
    if (record_ == nullptr) {
        return 0;
    }
    // Brings XYZ from a white of Y = 100 to the 0..1 scale before the matrix is applied.
    const float scaled[3] = {xyz[0] / 100.0F, xyz[1] / 100.0F, xyz[2] / 100.0F};
    float out[3];
    mat_multiply_vector(3, scaled, record_->xyz_to_rgb.data(), out);
    int unclipped = 1;
    for (std::size_t i = 0; i < 3; ++i) {
        if (out[i] < 0.0F || out[i] > 1.0F) {
            out[i] = out[i] < 0.0F ? 0.0F : 1.0F;
            unclipped = 0;
        }
        rgb[i] = out[i];
    }
    return unclipped;
}

int Kelm_dat_converter::get_info_text(String_desc* out) const
{
    if (record_ == nullptr) {
        return 0;
    }
    dsc_assign_w(out, &record_->info_text);
    return 1;
}

int Kelm_dat_converter::get_name(String_desc* out) const
{
    // Copied before the test, so out is overwritten even when the answer is 0.
    dsc_assign_w(out, &name_);
    return dsc_is_empty_w(&name_) ? 0 : 1;
}

bool Kelm_dat_converter::has_cmyk_table() const noexcept
{
    return record_ != nullptr && record_->version > 4 && cmy64_table_ != nullptr && k_table_ != nullptr;
}

bool Kelm_dat_converter::has_4d_table_only() const noexcept
{
    // Asks the record, not cmy64_table_, whether a CMY-64 table exists, and asks the interpolator
    // whether it was really built.
    return record_ != nullptr && record_->version > 4 && !record_->has_cmyk_table() && interpolator_ != nullptr &&
           interpolator_->built();
}

// A result of 1 says just that a record is held, so the caller must still test the table for null.
// The block belongs to the record and goes with it on the next reset.
int Kelm_dat_converter::get_4d_table(const std::uint8_t** table, std::int32_t* points) const
{
    if (record_ == nullptr) {
        return 0;
    }
    *table = record_->has_4d_table() ? record_->k_or_4d_table.get() : nullptr;
    *points = dat_grid_points(record_->grid_size);
    return 1;
}

bool Kelm_dat_converter::is_dulvent_usage() const noexcept
{
    // The flag predicates read whatever record is held, even one whose load failed after the read;
    // they do not imply is_loaded.
    return record_ != nullptr && (record_->flags & dat_flag_dulvent) != 0;
}

bool Kelm_dat_converter::is_corvane_usage() const noexcept
{
    return record_ != nullptr && (record_->flags & dat_flag_corvane) != 0;
}

bool Kelm_dat_converter::chains_cmyk_correction() const noexcept
{
    return record_ != nullptr && (record_->flags & dat_flag_chain_cmyk) != 0;
}
