/*
 * Holds the channel values of one tint record and moves them in and out by numeric code, by name
 * or in groups. A name is looked up in the constant channel table to get its code, and field()
 * turns the code into the member to read or write; the grouped accessors touch the members
 * directly. Device colours take a longer path: they are padded, converted to Lab through a
 * transform, and stored in a record that is reset first. The record has no locking, so calls that
 * change it must not overlap with other uses of it.
 */
#include "color/spotlib/spot_tint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "color/icc/single_color.h"
#include "color/icc/transform_handle.h"

namespace {

// Twenty channels and the terminator. InitValues walks this table to find what to clear, so a
// channel added to field() but not listed here would keep its old value through a reset.
constexpr std::array<Slib_channel, 21> channel_table{{
    {"LAB_L", slib_lab_l},         {"LAB_A", slib_lab_a},
    {"LAB_B", slib_lab_b},         {"CMYK_C", slib_cmyk_c},
    {"CMYK_M", slib_cmyk_m},       {"CMYK_Y", slib_cmyk_y},
    {"CMYK_K", slib_cmyk_k},       {"CMYK_OR", slib_cmyk_or},
    {"CMYK_GR", slib_cmyk_gr},     {"CMYK_VIOLET", slib_cmyk_violet},
    {"CMYK_8TH", slib_cmyk_8th},   {"CMYK_WT", slib_cmyk_wt},
    {"CMYK_SI", slib_cmyk_si},     {"OPACITY", slib_opacity},
    {"ORDER", slib_order},         {"TOL_CAUTION", slib_tol_caution},
    {"TOL_ERROR", slib_tol_error}, {"RGB_R", slib_rgb_r},
    {"RGB_G", slib_rgb_g},         {"RGB_B", slib_rgb_b},
    {nullptr, slib_channel_none},
}};

// ASCII case folding: channel names are plain ASCII words.
bool equal_nocase(const char* a, const char* b) noexcept
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
        if (fold(*a) != fold(*b)) {
            return false;
        }
    }
    // The loop stops at the end of the shorter word, so this accepts a match when both ended
    // together: "cmyk_or" equals "CMYK_OR", while "CMYK" does not equal "CMYK_C".
    return *a == *b;
}

// The number of extra inks a channel count carries: min(n - 4, 4), never negative.
int extra_count(int n) noexcept
{
    // For example, n = 3 gives 0, n = 6 gives 2 and n = 12 gives 4.
    return std::clamp(n - 4, 0, 4);
}

}  // namespace

std::span<const Slib_channel> slib_channel_table() noexcept
{
    return channel_table;
}

const char* slib_channel_name(int code) noexcept
{
    for (const Slib_channel& entry : channel_table) {
        if (entry.name == nullptr) {
            break;
        }
        if (entry.code == code) {
            return entry.name;
        }
    }
    return nullptr;
}

int slib_channel_code(const char* name) noexcept
{
    if (name == nullptr) {
        return -1;
    }
    for (const Slib_channel& entry : channel_table) {
        // The terminator's null name must be caught before equal_nocase, which dereferences both
        // pointers.
        if (entry.name == nullptr) {
            break;
        }
        if (equal_nocase(entry.name, name)) {
            return entry.code;
        }
    }
    return -1;
}

std::int32_t slib_round_to_int(float value) noexcept
{
    // NaN fails both range tests below and would reach the integer cast, whose result is then
    // undefined.
    if (std::isnan(value)) {
        return 0;
    }
    // The half is added in double because a float sum can round up to the next integer: 0.49999997
    // must give 0, not 1. Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3.
    const double rounded =
        std::trunc(value < 0.0F ? static_cast<double>(value) - 0.5 : static_cast<double>(value) + 0.5);
    // Saturating before the cast also covers infinities; casting a value outside the 32-bit range
    // would be undefined.
    if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(rounded);
}

CSpotTint::CSpotTint() noexcept = default;

CSpotTint::CSpotTint(float tint) noexcept : tint_(tint), lab_l_(-1.0F) {}

CSpotTint::CSpotTint(const CSpotTint& other)
{
    // The members already hold their in-class defaults here, so Assign works on a constructed
    // spectral table and name.
    Assign(other);
}

CSpotTint& CSpotTint::Assign(const CSpotTint& other)
{
    if (this == &other) {
        return *this;
    }
    tint_ = other.tint_;
    lab_l_ = other.lab_l_;
    lab_a_ = other.lab_a_;
    lab_b_ = other.lab_b_;
    cmyk_c_ = other.cmyk_c_;
    cmyk_m_ = other.cmyk_m_;
    cmyk_y_ = other.cmyk_y_;
    cmyk_k_ = other.cmyk_k_;
    cmyk_or_ = other.cmyk_or_;
    cmyk_gr_ = other.cmyk_gr_;
    cmyk_violet_ = other.cmyk_violet_;
    cmyk_8th_ = other.cmyk_8th_;
    cmyk_wt_ = other.cmyk_wt_;
    cmyk_si_ = other.cmyk_si_;
    opacity_ = other.opacity_;
    order_ = other.order_;
    tol_caution_ = other.tol_caution_;
    tol_error_ = other.tol_error_;
    // The result is dropped and the copy goes on, so a caller cannot tell from Assign whether the
    // spectral table followed the other values.
    static_cast<void>(spectral_.assign(other.spectral_));
    rgb_r_ = other.rgb_r_;
    rgb_g_ = other.rgb_g_;
    rgb_b_ = other.rgb_b_;
    dsc_assign_n(&name_, &other.name_);
    return *this;
}

void CSpotTint::InitValues() noexcept
{
    // The terminator's code has no field and is skipped. The tint is not a channel of the table,
    // hence its own line below.
    for (const Slib_channel& entry : channel_table) {
        if (float* f = field(entry.code)) {
            *f = 0.0F;
        }
    }
    tint_ = 0.0F;
    // Must follow the loop, which has just set this channel to 0, a value that would read as a
    // real RGB.
    rgb_r_ = -1.0F;
    dsc_free_n(&name_);
}

float* CSpotTint::field(int code) noexcept
{
    switch (code) {
    case slib_lab_l:
        return &lab_l_;
    case slib_lab_a:
        return &lab_a_;
    case slib_lab_b:
        return &lab_b_;
    case slib_cmyk_c:
        return &cmyk_c_;
    case slib_cmyk_m:
        return &cmyk_m_;
    case slib_cmyk_y:
        return &cmyk_y_;
    case slib_cmyk_k:
        return &cmyk_k_;
    case slib_cmyk_or:
        return &cmyk_or_;
    case slib_cmyk_gr:
        return &cmyk_gr_;
    case slib_cmyk_wt:
        return &cmyk_wt_;
    case slib_cmyk_si:
        return &cmyk_si_;
    case slib_opacity:
        return &opacity_;
    case slib_order:
        return &order_;
    case slib_tol_caution:
        return &tol_caution_;
    case slib_tol_error:
        return &tol_error_;
    case slib_cmyk_violet:
        return &cmyk_violet_;
    case slib_cmyk_8th:
        return &cmyk_8th_;
    case slib_rgb_r:
        return &rgb_r_;
    case slib_rgb_g:
        return &rgb_g_;
    case slib_rgb_b:
        return &rgb_b_;
    default:
        return nullptr;
    }
}

void CSpotTint::SetChannel(int code, float value) noexcept
{
    if (float* f = field(code)) {
        *f = value;
    }
}

float CSpotTint::GetChannel(int code) const noexcept
{
    // The cast lets the const reader share field()'s switch; the member is only read through the
    // pointer.
    const float* f = const_cast<CSpotTint*>(this)->field(code);
    return f != nullptr ? *f : 0.0F;
}

void CSpotTint::SetChannelByName(const char* name, float value) noexcept
{
    const int code = slib_channel_code(name);
    if (code >= 0) {
        SetChannel(code, value);
    }
}

void CSpotTint::GetLab(std::span<float, 3> lab) const noexcept
{
    lab[0] = lab_l_;
    lab[1] = lab_a_;
    lab[2] = lab_b_;
}

void CSpotTint::SetLab(std::span<const float, 3> lab) noexcept
{
    lab_l_ = lab[0];
    lab_a_ = lab[1];
    lab_b_ = lab[2];
}

void CSpotTint::GetRgb(std::span<float, 3> rgb) const noexcept
{
    rgb[0] = rgb_r_;
    rgb[1] = rgb_g_;
    rgb[2] = rgb_b_;
}

void CSpotTint::SetRgb(std::span<const float, 3> rgb) noexcept
{
    rgb_r_ = rgb[0];
    rgb_g_ = rgb[1];
    rgb_b_ = rgb[2];
}

void CSpotTint::GetYmck(Cval_four* ymck) const noexcept
{
    *ymck = {cmyk_y_, cmyk_m_, cmyk_c_, cmyk_k_};
}

void CSpotTint::SetYmck(const Cval_four& ymck) noexcept
{
    // The quadruple runs Y, M, C, K, so cyan and yellow swap places: {10, 20, 30, 40} stores C 30,
    // M 20, Y 10, K 40.
    SetCmyk(ymck[2], ymck[1], ymck[0], ymck[3]);
}

void CSpotTint::SetCmyk(float c, float m, float y, float k) noexcept
{
    cmyk_c_ = c;
    cmyk_m_ = m;
    cmyk_y_ = y;
    cmyk_k_ = k;
    // Clearing the extra inks keeps remnants of an earlier colour out of the new one. White,
    // silver and opacity are left as they are.
    cmyk_or_ = 0.0F;
    cmyk_gr_ = 0.0F;
    cmyk_violet_ = 0.0F;
    cmyk_8th_ = 0.0F;
}

void CSpotTint::GetChannels(float* out, int n) const noexcept
{
    const std::array<float, slib_max_process_channels> vector{cmyk_c_,  cmyk_m_,  cmyk_y_,      cmyk_k_,
                                                              cmyk_or_, cmyk_gr_, cmyk_violet_, cmyk_8th_};
    // At least four values are written even for n = 0; n = 6 adds orange and green.
    std::copy_n(vector.begin(), 4 + extra_count(n), out);
}

void CSpotTint::SetChannels(const float* values, int n) noexcept
{
    // With n = 5 orange comes from values[4] and the other three extras become 0; with n = 3 all
    // four extras are read.
    const int extras = n < 4 ? 4 : extra_count(n);
    cmyk_c_ = values[0];
    cmyk_m_ = values[1];
    cmyk_y_ = values[2];
    cmyk_k_ = values[3];
    std::array<float*, 4> extra{&cmyk_or_, &cmyk_gr_, &cmyk_violet_, &cmyk_8th_};
    for (int i = 0; i < 4; ++i) {
        *extra[static_cast<std::size_t>(i)] = i < extras ? values[4 + i] : 0.0F;
    }
}

int CSpotTint::InkMask() const noexcept
{
    int mask = 0;
    const auto bit = [&mask](float value, int flag) {
        // A strict comparison, so 0, negative and NaN values set no bit. Orange 12 with white 100
        // gives 1 + 4 = 5.
        if (value > 0.0F) {
            mask |= flag;
        }
    };
    bit(cmyk_or_, slib_ink_orange);
    bit(cmyk_gr_, slib_ink_green);
    bit(cmyk_wt_, slib_ink_white);
    bit(cmyk_si_, slib_ink_silver);
    bit(cmyk_violet_, slib_ink_violet);
    bit(cmyk_8th_, slib_ink_8th);
    return mask;
}

bool slib_device_to_lab(H_icc_s& transform, std::span<const float> device, std::span<float, 3> lab)
{
    // The transform reads its own input count of values, at most 32; missing ones count as 0.
    std::array<float, slib_max_device_values> values{};
    // Device values past the 32nd are dropped, and the clamp below keeps the span inside the
    // padded array whatever count the transform reports.
    std::copy_n(device.begin(), std::min(device.size(), values.size()), values.begin());
    const int channels = std::clamp(transform.input_channels(), 0, static_cast<int>(values.size()));
    return icc_color_to_lab(transform, std::span<const float>(values.data(), static_cast<std::size_t>(channels)), lab);
}

int slib_tint_from_device_color(CSpotTint* tint, H_icc_s* transform, std::span<const float> device)
{
    if (transform == nullptr) {
        return slib_device_color_skipped;
    }
    // SetChannels may read up to eight values, so they are taken from a padded copy.
    std::array<float, slib_max_device_values> values{};
    std::copy_n(device.begin(), std::min(device.size(), values.size()), values.begin());
    const int channels = std::clamp(transform->input_channels(), 0, static_cast<int>(values.size()));
    std::array<float, 3> lab{};
    static_cast<void>(slib_device_to_lab(*transform, values, lab));
    // The reset comes before both setters, since it would wipe what they store. It also leaves the
    // tint at 0 percent and the RGB marked absent, so the caller has to set the tint itself.
    tint->InitValues();
    tint->SetChannels(values.data(), channels);
    tint->SetLab(lab);
    return slib_device_color_stored;
}
