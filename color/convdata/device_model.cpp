/*
 * Copies a conversion data record into the model and then evaluates it between CMYK, monitor RGB
 * and XYZ. A load vets the record, takes over curves, matrices and lists, and derives the byte
 * tables from the new output curves, so tables and curves stay in step. Two independent states
 * gate the results: the loaded flag opens CMYK to RGB and the byte tables, while a non-empty name
 * opens the matrix conversions. A caller of load_record therefore still has to name the model
 * before XYZ results mean anything.
 */
#include "color/convdata/device_model.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "color/convdata/device_model_internal.h"
#include "color/colorimetry/dense_matrix.h"

namespace {

// Held to 0..1; a value that is not a number becomes 0.
float clamp_unit(float v) noexcept
{
    // Comparisons with NaN are false, so testing v >= 0 first sends NaN to the final 0.
    return v >= 0.0F ? (v <= 1.0F ? v : 1.0F) : 0.0F;
}

// The byte of a table entry: rounded half away from zero and held to 0..255, so that a curve that
// overshoots its ends gives the end rather than wrapping round (NaN gives 0).
std::uint8_t table_byte(float v) noexcept
{
    const double scaled = static_cast<double>(v) * 255.0;
    const double rounded = scaled >= 0.0 ? scaled + 0.5 : scaled - 0.5;
    // The negated test also catches NaN. Both range checks must precede the cast, which is
    // undefined for values a byte cannot hold: 1.2 becomes 306.5 and returns 255 before reaching
    // it.
    if (!(rounded >= 0.0)) {
        return 0;
    }
    return rounded >= 255.0 ? std::uint8_t{255} : static_cast<std::uint8_t>(rounded);
}

constexpr char16_t internal_name[] = u"internally generated";

}  // namespace

void Device_model::reset() noexcept
{
    xyz_samples_.reset();
    dsc_free_w(&name_);
    loaded_ = 0;
}

bool Device_model::load_record(const Dat_record& record)
{
    const std::int32_t type = record.model_type;
    // The division truncates, so a count of 44 still passes as 14 triples and 45 is refused as 15.
    const bool evaluable = type <= device_model_type_max &&
                           (type != 2 || record.rgb_color_count / 3 <= device_model_poly_triples_max) &&
                           (type != 5 || record.xyz_samples != nullptr);
    if (!evaluable) {
        reset();
        return false;
    }
    // Cleared before copying, so an allocation that throws half-way leaves the model not loaded.
    loaded_ = 0;
    type_ = type;
    for (std::size_t i = 0; i < out_curves_.size(); ++i) {
        dat_copy_point_list(&out_curves_[i], record.knot_lists[i]);
    }
    for (std::size_t i = 0; i < in_curves_.size(); ++i) {
        dat_copy_point_list(&in_curves_[i], record.knot_lists[out_curves_.size() + i]);
    }
    xyz_to_rgb_ = record.xyz_to_rgb;
    rgb_to_xyz_ = record.rgb_to_xyz;
    xyz_colors_ = record.xyz_colors;
    rgb_colors_ = record.rgb_colors;
    extra_colors_ = record.extra_colors;
    rgb_count_ = record.rgb_color_count;
    if (record.xyz_samples != nullptr) {
        if (xyz_samples_ == nullptr) {
            xyz_samples_ = std::make_unique<float[]>(dat_sample_reals);
        }
        std::copy_n(record.xyz_samples.get(), dat_sample_reals, xyz_samples_.get());
    } else {
        // Drops a previous record's samples instead of leaving them beside the new curves.
        xyz_samples_.reset();
    }
    // Needs the new output curves, and must finish before loaded_ lets rgb_to_xyz read the tables.
    build_rgb_tables();
    loaded_ = 1;
    return true;
}

Cond_value Device_model::load_internal()
{
    reset();
    try {
        std::unique_ptr<Dat_record> record;
        static_cast<void>(dat_new_record(&record));
        record->set_builtin();
        if (!load_record(*record)) {
            // load_record has already reset the model, so 0 goes with an empty, unnamed one.
            return 0;
        }
        dsc_assign_cstr_w(&name_, internal_name);
    } catch (const std::bad_alloc&) {
        reset();
        return zazo_vmgeterr;
    }
    return 1;
}

// Naming alone opens the matrix conversions, loaded or not; a model that was never loaded still
// has all-zero matrices.
void Device_model::set_name(const String_desc* name)
{
    dsc_assign_w(&name_, name);
}

void Device_model::build_rgb_tables() noexcept
{
    for (std::size_t c = 0; c < rgb_tables_.size(); ++c) {
        for (std::size_t v = 0; v < 256; ++v) {
            // Where the curve takes 0.2 to 0.04, entry 51 is 0.04 x 255 = 10.2, stored as 10.
            rgb_tables_[c][v] = table_byte(device_curve_forward(out_curves_[c], static_cast<float>(v) / 255.0F));
        }
    }
}

void Device_model::evaluate(std::span<const float, 4> v, std::span<float, 3> out) const noexcept
{
    const Dm_list rgb_colors(rgb_colors_);
    switch (type_) {
    case 0:
        dm_trilinear(v, rgb_colors, out);
        break;
    case 1:
        dm_tetrahedral(v, rgb_colors, out);
        break;
    case 2:
        dm_polynomial_matrix(v, rgb_colors, rgb_count_, Dm_list(xyz_colors_), out);
        break;
    case 3:
        dm_density_tetrahedral(v, Dm_list(extra_colors_), rgb_colors, out);
        break;
    case 4:
        dm_dot_overlap(v, rgb_colors, extra_colors_[0], out);
        break;
    default:
        // load_record refuses type 5 without samples, so the span has storage behind it.
        dm_xyz_table_rgb(v, Dm_samples(xyz_samples_.get(), dat_sample_reals), Dm_matrix(xyz_to_rgb_), out);
        break;
    }
}

void Device_model::cmyk_to_rgb(std::span<const float, 4> ymck, std::span<float, 3> rgb) const noexcept
{
    if (!is_loaded()) {
        return;
    }
    std::array<float, 4> v{};
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = ymck[i] * 0.01F;
        // Type 5 looks its samples up by device percent, so its inputs must stay unmapped.
        if (type_ != 5) {
            v[i] = device_curve_inverse(in_curves_[i], v[i]);
        }
    }
    std::array<float, 3> linear{};
    evaluate(v, linear);
    for (std::size_t c = 0; c < linear.size(); ++c) {
        // The clamp comes first because evaluators may leave 0..1. With straight curves, a linear
        // 0.5 gives 127.5; nothing is rounded here.
        rgb[c] = device_curve_inverse(out_curves_[c], clamp_unit(linear[c])) * 255.0F;
    }
}

void Device_model::rgb_to_xyz(std::span<const std::int32_t, 3> rgb, std::span<float, 3> xyz) const noexcept
{
    if (!is_named()) {
        std::fill(xyz.begin(), xyz.end(), 0.0F);
        return;
    }
    std::array<float, 3> linear{};
    for (std::size_t c = 0; c < linear.size(); ++c) {
        float v = static_cast<float>(rgb[c]);
        // Tables outlive a reset, hence the check. Loaded, 300 reads entry 255; named but not
        // loaded, it passes unclamped as 300 / 255.
        if (is_loaded()) {
            v = rgb_tables_[c][static_cast<std::size_t>(std::clamp(rgb[c], 0, 255))];
        }
        linear[c] = v / 255.0F;
    }
    std::array<float, 3> out{};
    mat_multiply_vector(3, linear.data(), rgb_to_xyz_.data(), out.data());
    for (std::size_t c = 0; c < out.size(); ++c) {
        xyz[c] = out[c] * 100.0F;
    }
}

void Device_model::linear_rgb_to_xyz(std::span<const float, 3> rgb, std::span<float, 3> xyz) const noexcept
{
    // The copy lets rgb and xyz share storage.
    const std::array<float, 3> in{rgb[0], rgb[1], rgb[2]};
    if (!is_named()) {
        std::copy(in.begin(), in.end(), xyz.begin());
        return;
    }
    mat_multiply_vector(3, in.data(), rgb_to_xyz_.data(), xyz.data());
}

int Device_model::xyz_to_rgb(std::span<const float, 3> xyz, std::span<float, 3> rgb) const noexcept
{
    const std::array<float, 3> scaled{xyz[0] / 100.0F, xyz[1] / 100.0F, xyz[2] / 100.0F};
    std::array<float, 3> out = scaled;
    if (is_named()) {
        mat_multiply_vector(3, scaled.data(), xyz_to_rgb_.data(), out.data());
    }
    int inside = 1;
    for (std::size_t c = 0; c < out.size(); ++c) {
        const float held = clamp_unit(out[c]);
        // NaN differs from its held 0, so it counts as clipped too. Unnamed, an X of 120 becomes
        // 1.2, is held to 1 and makes the result 0.
        if (held != out[c]) {
            inside = 0;
        }
        rgb[c] = held;
    }
    return inside;
}

// The loaded flag is not consulted: after a reset this still reads the last record's curve.
float Device_model::out_curve_forward(float x) const noexcept
{
    return device_curve_forward(out_curves_[0], x);
}

float Device_model::out_curve_inverse(float y) const noexcept
{
    return device_curve_inverse(out_curves_[0], y);
}
