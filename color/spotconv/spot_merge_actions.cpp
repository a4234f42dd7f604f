/*
 * Lays inks onto one 16-bit device pixel in place, and makes the step objects that do so. A spot
 * step turns its single input value into a tint, uses the tint as index into the planes of its
 * lookup record, passes the ink planes through the calibration, and then adds, overprints or
 * recomputes the pixel in XYZ. The process colour steps share the same adding and overprint
 * helpers, and the removal steps undo them. Because a step reads what earlier steps left in the
 * pixel, the order in which a caller runs them matters.
 */
#include "color/spotconv/spot_merge_actions.h"

#include <algorithm>
#include <array>
#include <new>
#include <span>

#include "color/icc/pixel_encoding.h"
#include "color/icc/transform_handle.h"
#include "color/colorimetry/cie_convert.h"
#include "color/spotconv/spot_converter.h"
#include "color/spotlib/cmyk_merge_action.h"
#include "color/spotlib/overprint_cache.h"
#include "color/colorimetry/float3.h"

namespace {

using Pixel16 = std::array<std::uint16_t, pixel_max_channels>;

// Device values per percent.
constexpr float units_per_percent = 655.35F;

// The sum is formed in 32 bits so that it can pass 65535 before it is held there: 60000 + 10000
// gives 70000 and so 65535, where a 16-bit sum would wrap to 4464.
std::uint16_t add_saturated(std::uint32_t a, std::uint32_t b) noexcept
{
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(a + b, 65535U));
}

// out[i] = min(out[i] + v[i], 65535) for i < n: inks added without overprint.
void add_inks(const std::uint16_t* v, std::uint16_t* out, std::int32_t n) noexcept
{
    for (std::int32_t i = 0; i < n; ++i) {
        out[i] = add_saturated(out[i], v[i]);
    }
}

// A non-negative real rounded to a 16-bit value (held at 65535; NaN 0).
std::uint16_t round_unit(float v) noexcept
{
    return pixel_trunc16(static_cast<double>(v) + 0.5);
}

// Only the first four channels count, so a pixel with ink solely in a later channel still passes
// as empty.
bool all_zero4(const std::uint16_t* v) noexcept
{
    return v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0;
}

// The bound is the size of the largest pixel, not of the caller's output, so a caller with fewer
// channels must itself keep the target within them or pass a negative one.
bool target_in_pixel(std::int32_t target) noexcept
{
    return target >= 0 && target < pixel_max_channels;
}

// Raises out[target] to v (a special-ink channel never lowers what another ink put there).
void raise_channel(std::uint16_t* out, std::int32_t target, std::uint16_t v) noexcept
{
    if (target_in_pixel(target) && v != 0 && out[target] < v) {
        out[target] = v;
    }
}

// The overprint of v over out: with the library's table an empty out takes v, else a non-empty v is
// combined by the table; without one, per channel v + out - v x out / 65536.
void overprint_combine(const std::uint16_t* v, std::uint16_t* out, Cmyk_merge_action* overprint, std::int32_t n)
{
    // The table works on four channels, so n plays no part on this path and channels past the
    // fourth keep their values.
    if (overprint != nullptr) {
        if (all_zero4(out)) {
            std::copy_n(v, 4, out);
        } else if (!all_zero4(v)) {
            overprint->convert16(v, out);
        }
        return;
    }
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint32_t a = v[i];
        const std::uint32_t b = out[i];
        if (b == 0) {
            out[i] = v[i];
        } else if (a != 0) {
            // Two half-covering inks of 32768 give 65536 - 16384 = 49152. At 65535 over 65535 the
            // truncated product is 65534 and the result 65536, one too many for 16 bits, which is
            // why the minimum is needed. The product of two 16-bit values still fits in 32
            // unsigned bits.
            out[i] = static_cast<std::uint16_t>(std::min<std::uint32_t>(a + b - ((a * b) >> 16), 65535U));
        }
    }
}

// The ink planes of the record at t, through the calibration action when one is set; zero beyond the
// eight planes, so a calibration with more outputs has room.
Pixel16 ink_planes(const Spot_step_setup& setup, std::uint16_t t)
{
    Pixel16 v{};
    for (int p = 0; p < spot_lut_ink_planes; ++p) {
        v[p] = setup.lut->planes[p][t];
    }
    // The calibration runs in place with input and output at the same array, so an action set here
    // has to allow that.
    if (setup.calibration != nullptr) {
        setup.calibration->convert16(v.data(), v.data());
    }
    return v;
}

// The silver and white planes are taken as the record holds them; the calibration in ink_planes
// sees the ink planes only.
void raise_special_inks(const Spot_step_setup& setup, std::uint16_t t, std::uint16_t* out) noexcept
{
    raise_channel(out, setup.silver_target, setup.lut->planes[spot_lut_silver][t]);
    raise_channel(out, setup.white_target, setup.lut->planes[spot_lut_white][t]);
}

// The first steps of laying a spot down: the tint of the input, the record's ink planes at it into v and
// the special inks raised. False for tint 0, which the clear spot steps leave alone.
bool spot_inks_at_tint(const Spot_step_setup& setup, const std::uint16_t* in, std::uint16_t* out, Pixel16& v)
{
    const auto t = static_cast<std::uint16_t>(in[0] ^ setup.mask);
    // v is not written on this path, so a caller may use it only after a true result.
    if (t == 0) {
        return false;
    }
    v = ink_planes(setup, t);
    raise_special_inks(setup, t, out);
    return true;
}

// Device values in percent written to out[0..n) as 16-bit values, through the calibration action.
void write_device_values(const Spot_step_setup& setup, const float* percent, std::int32_t n, std::uint16_t* out)
{
    // Channels from n on stay zero, so a calibration that reads more than n inputs finds no stray
    // ink there.
    Pixel16 v{};
    for (std::int32_t i = 0; i < n; ++i) {
        // 20 percent becomes 13107 and 100 percent 65535.
        v[i] = round_unit(percent[i] * units_per_percent);
    }
    if (setup.calibration != nullptr) {
        setup.calibration->convert16(v.data(), v.data());
    }
    std::copy_n(v.data(), n, out);
}

std::array<float, 3> to_array(const Float3& f) noexcept
{
    return {f.x, f.y, f.z};
}

}  // namespace

// ---- Process colour steps.

Merge_normal_cmyk::~Merge_normal_cmyk() = default;

void Merge_normal_cmyk::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    add_inks(in, out, n_);
}

Merge_neugebauer_cmyk::~Merge_neugebauer_cmyk() = default;

void Merge_neugebauer_cmyk::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    Pixel16 converted{};
    // The inner result goes to a local pixel, so the caller's input stays unchanged; from here on
    // `in` points at that local copy.
    if (inner_ != nullptr) {
        inner_->convert16(in, converted.data());
        in = converted.data();
    }
    overprint_combine(in, out, overprint_, n_);
}

Remove_normal_cmyk::~Remove_normal_cmyk() = default;

void Remove_normal_cmyk::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    for (std::int32_t i = 0; i < n_; ++i) {
        // The comparison comes first because the channels are unsigned: taking 500 from 300 must
        // give 0, not a wrapped large value.
        out[i] = out[i] > in[i] ? static_cast<std::uint16_t>(out[i] - in[i]) : std::uint16_t{0};
    }
}

Remove_neugebauer_cmyk::~Remove_neugebauer_cmyk() = default;

void Remove_neugebauer_cmyk::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    for (std::int32_t i = 0; i < n_; ++i) {
        // Undoes the per-channel formula of overprint_combine. 16384 over 32768 gives 40960;
        // taking 16384 out again leaves 24576, and 24576 x 65536 / 49152 is 32768. The divisor is
        // at least 1 even for a full ink, and the shifted remainder still fits in 32 bits.
        const std::uint32_t rest = out[i] > in[i] ? static_cast<std::uint32_t>(out[i] - in[i]) : 0U;
        // rest <= 65535 - in, so the quotient stays below 65536.
        out[i] = static_cast<std::uint16_t>((rest << 16) / (65536U - in[i]));
    }
}

Merge_white_spot::~Merge_white_spot() = default;

void Merge_white_spot::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    // With the mask 0xFFFF an input of 0 becomes the full 65535, and an input of 65535 becomes 0,
    // which raises nothing.
    raise_channel(out, target_, static_cast<std::uint16_t>(in[0] ^ mask_));
}

// ---- Spot steps.

Merge_normal_spot::~Merge_normal_spot() = default;

void Merge_normal_spot::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    // Left unset on purpose of speed or not, it holds defined values only when spot_inks_at_tint
    // returns true, and is read only then.
    Pixel16 v;
    if (spot_inks_at_tint(setup_, in, out, v)) {
        add_inks(v.data(), out, setup_.n);
    }
}

Merge_neugebauer_spot::~Merge_neugebauer_spot() = default;

void Merge_neugebauer_spot::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    Pixel16 v;
    if (spot_inks_at_tint(setup_, in, out, v)) {
        overprint_combine(v.data(), out, overprint_, setup_.n);
    }
}

Merge_neugebauer_transp_spot::~Merge_neugebauer_transp_spot() = default;

void Merge_neugebauer_transp_spot::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    const auto t = static_cast<std::uint16_t>(in[0] ^ setup_.mask);
    const Pixel16 v = ink_planes(setup_, t);
    raise_special_inks(setup_, t, out);
    const std::uint16_t o = setup_.lut->planes[spot_lut_opacity][t];
    // The share of the background that stays visible: 1 at opacity 0, and 0 at 65535, where the
    // spot hides what is below it.
    const float f = 1.0F - static_cast<float>(o) / 65535.0F;
    if (overprint_ != nullptr) {
        // With nothing below there is nothing to cover or combine, so the spot's inks become the
        // pixel directly.
        if (all_zero4(out)) {
            std::copy_n(v.data(), 4, out);
            return;
        }
        // The background is weakened before the table combines the spot into it; the other order
        // would weaken the spot's own ink as well. At opacity 0 the factor is 1 and the scaling is
        // left out.
        if (o != 0) {
            for (int i = 0; i < 4; ++i) {
                out[i] = round_unit(static_cast<float>(out[i]) * f);
            }
        }
        if (!all_zero4(v.data())) {
            overprint_->convert16(v.data(), out);
        }
        return;
    }
    for (std::int32_t i = 0; i < setup_.n; ++i) {
        const std::uint32_t c = out[i];
        const std::uint32_t e = v[i];
        if (c == 0) {
            out[i] = v[i];
        } else if (e == 0) {
            out[i] = round_unit(static_cast<float>(c) * f);
        } else {
            // The spot's ink counts in full and only the part of the background it leaves free is
            // scaled. For c = 40000, e = 32768 and opacity 32768, the free part is 40000 - 20000 =
            // 20000, about half of it or 10000 shows, and the result is 42768.
            const std::uint32_t shown = round_unit(static_cast<float>(c - ((c * e) >> 16)) * f);
            out[i] = add_saturated(e, shown);
        }
    }
}

// ---- The XYZ step.

Merge_XYZ_spot::~Merge_XYZ_spot() = default;

void Merge_XYZ_spot::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    const Spot_lut& lut = *setup_.lut;
    const auto t = static_cast<std::uint16_t>(in[0] ^ setup_.mask);
    if (t == 0) {
        // Tint 0 is skipped only if the record puts down no ink there. The planes past the fourth
        // are checked just when more than four channels are written, as they could not reach the
        // pixel otherwise.
        const int ink_planes_used = setup_.n > 4 ? spot_lut_ink_planes : 4;
        bool blank = lut.planes[spot_lut_silver][0] == 0 && lut.planes[spot_lut_white][0] == 0;
        for (int p = 0; p < ink_planes_used && blank; ++p) {
            blank = lut.planes[p][0] == 0;
        }
        if (blank) {
            return;
        }
    }
    raise_special_inks(setup_, t, out);
    // An empty pixel needs no XYZ model: the record's own calibrated inks are the answer, and
    // neither converter is needed for it.
    if (all_zero4(out)) {
        const Pixel16 v = ink_planes(setup_, t);
        std::copy_n(v.data(), setup_.n, out);
        return;
    }
    // At tint 0 over a non-empty background only the special inks have been raised, and the pixel
    // keeps its other channels. The result of the call is not needed, since a failure leaves those
    // channels alone too.
    if (t != 0 && cmyk_to_lab_ != nullptr && lab_to_cmyk_ != nullptr) {
        overprint_in_xyz(t, out);
    }
}

// Works in local values throughout and writes out only through write_device_values, once a result
// exists, so an early false return cannot leave a half-changed pixel.
bool Merge_XYZ_spot::overprint_in_xyz(std::uint16_t t, std::uint16_t* out)
{
    const Spot_lut& lut = *setup_.lut;
    Overprint_entry entry;
    // The background in percent, stored Y, M, C, K as the transform handle's CMYK record.
    const Ymck_record under{
        static_cast<float>(out[2]) / units_per_percent, static_cast<float>(out[1]) / units_per_percent,
        static_cast<float>(out[0]) / units_per_percent, static_cast<float>(out[3]) / units_per_percent};
    Float3 under_lab;
    Float3 paper_lab;
    std::array<float, 3> lab{};
    if (!cmyk_to_lab_->cmyk_to_lab(under, lab)) {
        return false;
    }
    under_lab = {lab[0], lab[1], lab[2]};
    // The bare paper goes through the same converter as the background, so that their ratio is
    // free of the converter's own white.
    if (!cmyk_to_lab_->cmyk_to_lab(Ymck_record{}, lab)) {
        return false;
    }
    paper_lab = {lab[0], lab[1], lab[2]};
    Float3 under_xyz;
    Float3 paper_xyz;
    cie_lab_to_xyz_d50(under_lab, &under_xyz);
    cie_lab_to_xyz_d50(paper_lab, &paper_xyz);
    // Written as a negated test so that a NaN is turned away together with zero and negative
    // values before the division below.
    if (!(paper_xyz.x > 0.0F && paper_xyz.y > 0.0F && paper_xyz.z > 0.0F)) {
        // No paper to normalise by.
        return false;
    }
    // The entry for tint 0 describes the record's own substrate. A background of X 48 on a
    // converter paper of X 96 becomes half of the substrate's X, so 84 there gives 42.
    const float* substrate = &lut.xyz[0];
    const float* at_t = &lut.xyz[static_cast<std::size_t>(t) * spot_lut_xyz_stride];
    const Float3 background{under_xyz.x / paper_xyz.x * substrate[0], under_xyz.y / paper_xyz.y * substrate[1],
                            under_xyz.z / paper_xyz.z * substrate[2]};
    const Float3 spot_xyz{at_t[0], at_t[1], at_t[2]};
    Float3 spot_lab;
    cie_xyz_to_lab_d50(spot_xyz, &spot_lab);

    // The background, the spot's name and the tint must be filled in before the lookup, which gets
    // the entry as its question and hands the overprint back in it.
    entry.background_cmyk = {under.y, under.m, under.c, under.k};
    entry.background_lab = to_array(under_lab);
    entry.background_xyz = to_array(background);
    dsc_assign_w(&entry.spot_name, &lut.name);
    entry.tint = t;
    entry.spot_xyz = to_array(spot_xyz);
    entry.spot_lab = to_array(spot_lab);

    Overprint_cache& cache = Overprint_cache::instance();
    if (cache.lookup(entry)) {
        // The entry stores Y, M, C, K, so the first and third values change places to give the
        // pixel's C, M, Y, K.
        const float cmyk[4] = {entry.overprint_cmyk[2], entry.overprint_cmyk[1], entry.overprint_cmyk[0],
                               entry.overprint_cmyk[3]};
        write_device_values(setup_, cmyk, std::min(setup_.n, 4), out);
        return true;
    }

    // The overprint model of the record: X = mX(t) x X_t x X' + bX(t), likewise Y and Z.
    const Float3 xyz{at_t[3] * at_t[0] * background.x + at_t[4], at_t[5] * at_t[1] * background.y + at_t[6],
                     at_t[7] * at_t[2] * background.z + at_t[8]};
    Float3 result_lab;
    cie_xyz_to_lab_d50(xyz, &result_lab);
    const std::array<float, 3> target{result_lab.x, result_lab.y, result_lab.z};
    std::array<float, spot_lut_ink_planes> device{};
    // Bounds n by the local array that the converter fills and write_device_values then reads.
    const std::int32_t n = std::clamp(setup_.n, 0, static_cast<std::int32_t>(device.size()));
    if (n < 5) {
        // The conversion starts from the background, as the handle's iterative inverse does.
        Ymck_record ymck = under;
        if (!lab_to_cmyk_->lab_to_cmyk(target, ymck)) {
            return false;
        }
        device = {ymck.c, ymck.m, ymck.y, ymck.k};
    } else if (!lab_to_cmyk_->lab_to_channels(target, std::span<float>(device.data(), static_cast<std::size_t>(n)))) {
        return false;
    }
    // The calibration is applied in here and not to the values cached below, so a cache hit, which
    // takes this same call, is calibrated once as well.
    write_device_values(setup_, device.data(), n, out);

    entry.overprint_xyz = to_array(xyz);
    entry.overprint_lab = target;
    entry.overprint_cmyk = {device[2], device[1], device[0], device[3]};
    (void)cache.add(entry);
    return true;
}

// ---- Factories.

Pixel_action* CCcSpotColor::NewMergeCmyk(std::int32_t n) const
{
    // A null result stands for too many channels as well as for failed memory, because the
    // allocation does not throw. The caller owns the step it gets.
    if (n > max_merge_channels) {
        return nullptr;
    }
    if (merge_mode_ == merge_neugebauer) {
        return new (std::nothrow) Merge_neugebauer_cmyk(nullptr, overprint_.get(), n);
    }
    return new (std::nothrow) Merge_normal_cmyk(n);
}

// Chooses by the same merge mode as NewMergeCmyk, so that what the removal takes out is what the
// matching merge puts back.
Pixel_action* CCcSpotColor::NewRemoveCmyk(std::int32_t n) const
{
    if (n > max_merge_channels) {
        return nullptr;
    }
    if (merge_mode_ == merge_neugebauer) {
        return new (std::nothrow) Remove_neugebauer_cmyk(n);
    }
    return new (std::nothrow) Remove_normal_cmyk(n);
}

// The spot number is checked and stored but does not enter the pixel arithmetic; the varnish,
// silver and cold foil factories differ from this one only in the target their callers pass.
Pixel_action* CCcSpotColor::NewMergeWhite(std::int32_t spot, bool inverted, std::int32_t target) const
{
    if (spot < 0) {
        return nullptr;
    }
    return new (std::nothrow) Merge_white_spot(spot, target, inverted ? std::uint16_t{0xFFFF} : std::uint16_t{0});
}

Pixel_action* CCcSpotColor::NewMergeVarnish(std::int32_t spot, bool inverted, std::int32_t target) const
{
    return NewMergeWhite(spot, inverted, target);
}

Pixel_action* CCcSpotColor::NewMergeSilver(std::int32_t spot, bool inverted, std::int32_t target) const
{
    return NewMergeWhite(spot, inverted, target);
}

Pixel_action* CCcSpotColor::NewMergeColdFoil(std::int32_t spot, bool inverted, std::int32_t target) const
{
    return NewMergeWhite(spot, inverted, target);
}

// The record decides before the merge mode does: XYZ data comes first, then a positive opacity,
// and only then the mode. A record with XYZ data and an opacity of 0.5 thus gets the XYZ step, and
// an opaque one without XYZ data gets the opacity step even in the normal mode.
Pixel_action* CCcSpotColor::NewMergeSpot(std::int32_t i, bool inverted, std::int32_t n, std::int32_t white_target,
                                         std::int32_t silver_target, H_icc_s* cmyk_to_lab, H_icc_s* lab_to_cmyk) const
{
    Spot_lut* lut = GetLut(i);
    if (lut == nullptr || n > max_merge_channels) {
        return nullptr;
    }
    Spot_step_setup setup;
    setup.lut = Spot_lut_ptr(lut);
    setup.mask = inverted ? std::uint16_t{0xFFFF} : std::uint16_t{0};
    setup.n = n;
    setup.silver_target = silver_target;
    setup.white_target = white_target;
    setup.calibration = calibration_;
    if (lut->xyz_present != 0) {
        // Each converter falls back by itself, so one passed in may be paired with a default. The
        // pointers are taken when the step is made; a later change of the defaults does not reach
        // it.
        const Spot_default_converters& defaults = spot_default_converters();
        return new (std::nothrow) Merge_XYZ_spot(std::move(setup), overprint_.get(),
                                                 cmyk_to_lab != nullptr ? cmyk_to_lab : defaults.cmyk_to_lab,
                                                 lab_to_cmyk != nullptr ? lab_to_cmyk : defaults.lab_to_cmyk);
    }
    if (GetOpacity(i) > 0.0F) {
        return new (std::nothrow) Merge_neugebauer_transp_spot(std::move(setup), overprint_.get());
    }
    if (merge_mode_ == merge_neugebauer) {
        return new (std::nothrow) Merge_neugebauer_spot(std::move(setup), overprint_.get());
    }
    return new (std::nothrow) Merge_normal_spot(std::move(setup));
}

// Returns a reference to a single object built on the first call, so callers set the defaults by
// assigning to its fields.
Spot_default_converters& spot_default_converters() noexcept
{
    static Spot_default_converters converters;
    return converters;
}

Cond_value spot_dump_overprint_cache(const String_desc* path)
{
    return Overprint_cache::instance().dump(path);
}
