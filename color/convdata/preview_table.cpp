// The CMYK preview table and the process-wide corner override.
#include "color/convdata/preview_table.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "color/convdata/default_conversions.h"
#include "color/convdata/preview_table_internal.h"

namespace {

// The corners mean something only while set is true.
struct Corner_override {
    Preview_corners corners{};
    bool set = false;
};

// Returns a reference to the single static value, so that the functions below read and change the
// same override.
Corner_override& corner_override() noexcept
{
    static Corner_override value;
    return value;
}

// Masking keeps the two's complement bits of a negative value, -1 becoming 0xFFFF, and stops its
// sign bits from spilling into the other half of a packed entry.
std::uint32_t low16(std::int32_t v) noexcept
{
    return static_cast<std::uint32_t>(v) & 0xFFFFU;
}

}  // namespace

void Preview_table::clear() noexcept
{
    // Part by part: a whole temporary table would not fit the stack comfortably.
    for (Dm_curve_table* table : {&y, &m, &c, &k}) {
        table->fill(0);
    }
    for (auto& plane : planes) {
        plane.fill(0);
    }
    for (auto* tables : {&out, &tinted, &level}) {
        for (Table32& table : *tables) {
            table.fill(0);
        }
    }
    for (auto& plane : overlay_planes) {
        plane.fill(0);
    }
    overlay_colour.fill(0);
    overlay_active = 0;
    overlay_weight = 0;
}

// Each coefficient is its corner less paper and the coefficients of the smaller ink sets within
// it. With paper 1.0, Y 0.9, M 0.2 and MY 0.15, q1 is -0.1, q2 is -0.8 and q4 is 0.05, and their
// sum gives 0.15 again.
void dm_corner_coefficients(std::span<const float, device_model_corner_reals> corners,
                            Dm_corner_coefficients* out) noexcept
{
    for (std::size_t k = 0; k < 3; ++k) {
        auto p = [&](std::size_t i) { return static_cast<double>(corners[3 * i + k]); };
        std::array<double, device_model_corners> q{};
        q[0] = p(7);
        q[1] = p(6) - p(7);
        q[2] = p(5) - p(7);
        q[3] = p(3) - p(7);
        q[4] = p(4) - p(7) - q[1] - q[2];
        q[5] = p(2) - p(7) - q[1] - q[3];
        q[6] = p(1) - p(7) - q[2] - q[3];
        q[7] = p(0) - p(7) - q[1] - q[2] - q[3] - q[4] - q[5] - q[6];
        // Rounding waits until the differences have been taken in double, so rounding errors do
        // not build up from one coefficient to the next.
        for (std::size_t i = 0; i < q.size(); ++i) {
            (*out)[k][i] = preview_fixed12(q[i]);
        }
    }
}

// M is fixed for a row, so its terms are folded once before the loop and only C varies inside it.
// Terms without yellow go to t and terms with yellow to a, leaving yellow for preview_lookup.
void dm_plane_row(const std::array<std::int16_t, device_model_corners>& q, std::int32_t m, const Dm_curve_table& c,
                  std::span<std::uint32_t, 256> row) noexcept
{
    // Integer divisions truncate toward zero, as the table's fixed point was defined.
    const std::int32_t t_base = q[0] + q[2] * m / preview_unit;
    const std::int32_t t_c = q[3] + q[6] * m / preview_unit;
    const std::int32_t a_base = q[1] + q[4] * m / preview_unit;
    const std::int32_t a_c = q[5] + q[7] * m / preview_unit;
    for (std::size_t j = 0; j < row.size(); ++j) {
        const std::int32_t cv = c[j];
        const std::int32_t t = t_base + t_c * cv / preview_unit;
        const std::int32_t a = a_base + a_c * cv / preview_unit;
        // The order of the halves must match the unpacking in preview_lookup: t above, slope
        // below.
        row[j] = (low16(t) << 16) | low16(a);
    }
}

Cond_value Preview_table::fill(const Device_model& model, std::span<const float, device_model_corner_reals> corners,
                               const std::int32_t* overlay, std::int32_t weight) noexcept
{
    Dm_curve_table output{};
    // This must come first: the planes are computed from the m and c tables it fills. On failure
    // the table may be partly written, and preview_table_build then discards it.
    const Cond_value status =
        model.preview_curve_tables(static_cast<float>(preview_unit), &y, &m, &c, &k, 255.0F, &output);
    if (!cond_ok(status)) {
        return status;
    }
    Dm_corner_coefficients q{};
    dm_corner_coefficients(corners, &q);
    // One output curve serves R, G and B alike.
    for (Table32& table : out) {
        std::copy(output.begin(), output.end(), table.begin());
    }

    // The two weights add up to 256, so a blend of two values in 0..255 stays in that range after
    // the division.
    const std::int32_t s = std::clamp(weight, 0, preview_weight_plain);
    const std::int32_t u = preview_weight_plain - s;
    for (std::size_t ch = 0; ch < 3; ++ch) {
        const std::int32_t o = overlay != nullptr ? overlay[ch] : 0;
        overlay_colour[ch] = o;
        for (std::size_t v = 0; v < 256; ++v) {
            tinted[ch][v] = (out[ch][v] * u + o * s) / 256;
            level[ch][v] = (o * s + static_cast<std::int32_t>(v) * u) / 256;
        }
        for (std::int32_t i = 0; i < 256; ++i) {
            for (std::int32_t kk = 0; kk < 256; ++kk) {
                // Runs from kk itself at i = 0 to the level entry at i = 255.
                const std::int32_t blended = (level[ch][static_cast<std::size_t>(kk)] * i + kk * (255 - i)) / 255;
                overlay_planes[ch][static_cast<std::size_t>(i * 256 + kk)] = static_cast<std::uint8_t>(blended);
            }
        }
    }
    overlay_active = s < preview_weight_plain ? 1 : 0;
    overlay_weight = s;

    for (std::size_t ch = 0; ch < 3; ++ch) {
        for (std::size_t i = 0; i < 256; ++i) {
            // Row i belongs to high byte i of M, which gives the M x 256 + C index that
            // preview_lookup computes.
            dm_plane_row(q[ch], m[i], c, std::span<std::uint32_t, 256>(planes[ch].data() + 256 * i, 256));
        }
    }
    return 1;
}

Cond_value preview_table_build(const Device_model& model, std::unique_ptr<Preview_table>* slot,
                               const std::int32_t* overlay, bool overlay_flag)
{
    if (slot == nullptr) {
        return model.preview_curve_tables(static_cast<float>(preview_unit), nullptr, nullptr, nullptr, nullptr, 255.0F,
                                          nullptr);
    }
    if (*slot == nullptr) {
        // Value-initialised: the table starts zero-filled.
        slot->reset(new (std::nothrow) Preview_table());
        if (*slot == nullptr) {
            return zazo_vmgeterr;
        }
    }
    std::array<float, device_model_corner_reals> corners{};
    Preview_corners ints{};
    Cond_value status = 1;
    // An override replaces only the corner colours; the curves still come from the model passed
    // in.
    if (preview_corners_get(&ints) == 1) {
        corners_to_float(ints, corners);
    } else {
        status = model.corner_colours(corners);
    }
    if (cond_ok(status)) {
        status = (*slot)->fill(model, corners, overlay, overlay_flag ? preview_weight_overlay : preview_weight_plain);
    }
    if (!cond_ok(status)) {
        // A table that was usable before the call is dropped too, because fill may already have
        // overwritten part of it.
        slot->reset();
    }
    return status;
}

void preview_lookup(const Preview_table& table, const std::uint16_t* cmyk, std::uint16_t* rgb) noexcept
{
    // An M of 0x8000 and a C of 0x4000 give 128 x 256 + 64 = 32832.
    const std::size_t index = static_cast<std::size_t>(cmyk[1] >> 8) * 256 + (cmyk[0] >> 8);
    const std::int32_t y = table.y[cmyk[2] >> 8];
    const std::int32_t k = table.k[cmyk[3] >> 8];
    for (std::size_t ch = 0; ch < 3; ++ch) {
        const std::uint32_t e = table.planes[ch][index];
        // The cast to 16 bits brings back the sign that packing removed.
        const std::int32_t base = static_cast<std::int16_t>(e >> 16);
        const std::int32_t slope = static_cast<std::int16_t>(e & 0xFFFFU);
        // The first shift returns the yellow product to 12 bits; the second takes the 24-bit
        // product with black down to 8 bits. A full 4096 with black factor 4095 gives 255.
        const std::int32_t v = ((base + ((slope * y) >> 12)) * k) >> 16;
        const auto o = static_cast<std::uint32_t>(table.out[ch][static_cast<std::size_t>(v & 0xFF)]) & 0xFFU;
        rgb[ch] = static_cast<std::uint16_t>(o * 257U);
    }
}

void corners_to_int(std::span<const float, device_model_corner_reals> in, Preview_corners* out) noexcept
{
    for (std::size_t i = 0; i < in.size(); ++i) {
        // 0.5 becomes 127.5 and rounds to 128. Values are held to the int range, not to 0..255, so
        // that the cast is defined; NaN gives 0.
        const double r = std::round(static_cast<double>(in[i]) * 255.0);
        (*out)[i] = r == r ? static_cast<std::int32_t>(std::clamp(r, -2147483648.0, 2147483647.0)) : 0;
    }
}

void corners_to_float(const Preview_corners& in, std::span<float, device_model_corner_reals> out) noexcept
{
    for (std::size_t i = 0; i < in.size(); ++i) {
        out[i] = static_cast<float>(in[i]) / 255.0F;
    }
}

int preview_corners_set(const Preview_corners& corners) noexcept
{
    Corner_override& current = corner_override();
    Preview_corners before{};
    if (current.set) {
        before = current.corners;
    } else {
        std::array<float, device_model_corner_reals> model_corners{};
        if (!cond_ok(cc_preview_model().corner_colours(model_corners))) {
            return 0;
        }
        // The model's corners are rounded to ints before the comparison, so differences lost in
        // rounding do not count as a change.
        corners_to_int(model_corners, &before);
    }
    // Stored even when nothing differs: from then on the override hides the corners of every model
    // given to preview_table_build.
    current.corners = corners;
    current.set = true;
    return before != corners ? 1 : 0;
}

int preview_corners_get(Preview_corners* out) noexcept
{
    const Corner_override& current = corner_override();
    if (!current.set) {
        return 0;
    }
    *out = current.corners;
    return 1;
}

void preview_corners_forget() noexcept
{
    // Clears the corners along with the flag, so the next preview_corners_set compares with the
    // model again.
    corner_override() = Corner_override{};
}
