// The curve tables and corner colours a Device_model lends the fast previews (preview_table.h).
#include "color/convdata/device_model.h"

#include <algorithm>
#include <cmath>

#include "color/convdata/device_model_internal.h"
#include "rtl/text/table_interp.h"

namespace {

// Rounded half away from zero and held to 0..high (not a number gives 0).
std::uint16_t held_round(double v, double high) noexcept
{
    const double r = std::round(v);
    if (!(r > 0.0)) {
        return 0;
    }
    return static_cast<std::uint16_t>(r < high ? r : high);
}

float byte_fraction(std::size_t i) noexcept
{
    return static_cast<float>(i) / 255.0F;
}

}  // namespace

Cond_value Device_model::preview_status() const noexcept
{
    if (!is_loaded()) {
        return zazo_noymckrgb;
    }
    // The previews mix the corner colours multilinearly; only the trilinear model and the measured
    // table (whose corners are its own measurements) come close enough to that.
    if (type_ != 0 && type_ != 5) {
        return zazo_invymckrgb;
    }
    return 1;
}

Cond_value Device_model::input_curve_table(std::int32_t channel, float scale, Dm_curve_table* table) const noexcept
{
    const Cond_value status = preview_status();
    if (!cond_ok(status)) {
        return status;
    }
    if (channel < 0 || channel >= static_cast<std::int32_t>(in_curves_.size()) || table == nullptr) {
        return zazo_paramerr;
    }
    const Point_list& curve = in_curves_[static_cast<std::size_t>(channel)];
    for (std::size_t i = 0; i < table->size(); ++i) {
        (*table)[i] = held_round(static_cast<double>(device_curve_inverse(curve, byte_fraction(i))) * scale, 65535.0);
    }
    return 1;
}

Cond_value Device_model::output_curve_table(float scale, Dm_curve_table* table) const noexcept
{
    const Cond_value status = preview_status();
    if (!cond_ok(status)) {
        return status;
    }
    if (table == nullptr) {
        return zazo_paramerr;
    }
    for (std::size_t i = 0; i < table->size(); ++i) {
        (*table)[i] = held_round(static_cast<double>(out_curve_inverse(byte_fraction(i))) * scale, 65535.0);
    }
    return 1;
}

Cond_value Device_model::black_factor_table(Dm_curve_table* table) const noexcept
{
    const Cond_value status = preview_status();
    if (!cond_ok(status)) {
        return status;
    }
    if (table == nullptr) {
        return zazo_paramerr;
    }
    // The darkest CMY overprint leaves d of the light; black shrinks the rest towards it.
    const float d = std::min({rgb_colors_[0], rgb_colors_[1], rgb_colors_[2]});
    const Point_list& curve = in_curves_[3];
    const std::int32_t count = std::min(curve.count, 256);
    std::array<float, 256> scaled_x{};
    for (std::int32_t i = 0; i < count; ++i) {
        scaled_x[static_cast<std::size_t>(i)] = curve.x[static_cast<std::size_t>(i)] * (1.0F - d);
    }
    for (std::size_t i = 0; i < table->size(); ++i) {
        const float coverage = util_interpolate_linear(byte_fraction(i), count, curve.y.get(), scaled_x.data());
        (*table)[i] = held_round((1.0 - static_cast<double>(coverage)) * 4095.49, 4095.0);
    }
    return 1;
}

Cond_value Device_model::preview_curve_tables(float scale, Dm_curve_table* y, Dm_curve_table* m, Dm_curve_table* c,
                                              Dm_curve_table* k, float out_scale, Dm_curve_table* out) const noexcept
{
    const Cond_value status = preview_status();
    if (!cond_ok(status)) {
        return status;
    }
    // Y, M and C all follow the Y input curve: the preview treats the three chromatic inks alike.
    for (Dm_curve_table* table : {y, m, c}) {
        if (table != nullptr) {
            static_cast<void>(input_curve_table(0, scale, table));
        }
    }
    if (k != nullptr) {
        static_cast<void>(black_factor_table(k));
    }
    if (out != nullptr) {
        static_cast<void>(output_curve_table(out_scale, out));
    }
    return 1;
}

Cond_value Device_model::corner_colours(std::span<float, device_model_corner_reals> out) const noexcept
{
    const Cond_value status = preview_status();
    if (!cond_ok(status)) {
        return status;
    }
    std::copy_n(rgb_colors_.begin(), out.size(), out.begin());
    return 1;
}
