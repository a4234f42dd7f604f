// CSpotTint: one tint of a spot ink, the tint percentage with the colorimetric and process-colour values
// the ink shows there, its spectral reflectance, a display RGB and an identifying text. Readers fill tints
// by typed channel codes or channel names, writers read them back the same way.
//
// Markers: RGB_R -1 means "no RGB" (every construction and InitValues set it); LAB_L -1 means "no Lab
// yet" and is set only when an entry is created for a given tint value (the tint constructor, and the
// ink's FindOrInsertTint and NewTint), so a reader that fills Lab overwrites it.
//
// The record is a plain value type: it owns its spectral table and its name, is copied by value, and may
// be relocated by byte copy (Spot_tint_ramp moves its elements so).
#ifndef LUMORA_COLOR_SPOTLIB_SPOT_TINT_H
#define LUMORA_COLOR_SPOTLIB_SPOT_TINT_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>

#include "color/measurement/spectral_table.h"
#include "color/values/color_value.h"
#include "rtl/text/dyn_array.h"
#include "rtl/text/string_desc.h"

class H_icc_s;

// Channel type codes. Violet and the eighth colour are stored after green but coded after TOL_ERROR.
inline constexpr int slib_lab_l = 0;
inline constexpr int slib_lab_a = 1;
inline constexpr int slib_lab_b = 2;
inline constexpr int slib_cmyk_c = 3;
inline constexpr int slib_cmyk_m = 4;
inline constexpr int slib_cmyk_y = 5;
inline constexpr int slib_cmyk_k = 6;
inline constexpr int slib_cmyk_or = 7;
inline constexpr int slib_cmyk_gr = 8;
inline constexpr int slib_cmyk_wt = 9;
inline constexpr int slib_cmyk_si = 10;
inline constexpr int slib_opacity = 11;
inline constexpr int slib_order = 12;
inline constexpr int slib_tol_caution = 13;
inline constexpr int slib_tol_error = 14;
inline constexpr int slib_cmyk_violet = 15;
inline constexpr int slib_cmyk_8th = 16;
inline constexpr int slib_rgb_r = 17;
inline constexpr int slib_rgb_g = 18;
inline constexpr int slib_rgb_b = 19;
// The code of the channel table's terminating entry, and the kind "no channel" of ChannelKindOf.
inline constexpr int slib_channel_none = 20;

// Bits of the ink-use mask: an extra ink whose value is above 0.
inline constexpr int slib_ink_orange = 1;
inline constexpr int slib_ink_green = 2;
inline constexpr int slib_ink_white = 4;
inline constexpr int slib_ink_silver = 8;
inline constexpr int slib_ink_violet = 16;
inline constexpr int slib_ink_8th = 32;

// Values of the extended channel vector: C, M, Y, K, orange, green, violet, eighth colour.
inline constexpr int slib_max_process_channels = 8;

// Results of slib_tint_from_device_color, which the swatch-exchange reader takes as its next state.
inline constexpr int slib_device_color_stored = 9;
inline constexpr int slib_device_color_skipped = 11;

// Tints are matched within this many percent.
inline constexpr float slib_tint_tolerance = 0.0001F;
// The tint of an ink's full tone (its solid entry), in percent.
inline constexpr float slib_full_tint = 100.0F;

// One entry of the channel table.
struct Slib_channel {
    const char* name;  // null for the terminating entry
    int code;
};

// The channel table in lookup order, ending with {null, slib_channel_none}.
[[nodiscard]] std::span<const Slib_channel> slib_channel_table() noexcept;

// The table's name for a code; null for a code outside 0..19.
[[nodiscard]] const char* slib_channel_name(int code) noexcept;
// The code of a name, compared ignoring case; -1 for a name the table does not hold.
[[nodiscard]] int slib_channel_code(const char* name) noexcept;

// A real as a channel integer: value + 0.5 (value - 0.5 when negative) truncated toward zero, saturated
// to 32 bits, NaN giving 0. Values from library files can hold anything.
[[nodiscard]] std::int32_t slib_round_to_int(float value) noexcept;

class CSpotTint {
public:
    // Tint and every channel 0, RGB_R -1, empty spectral table and name.
    CSpotTint() noexcept;
    // As above, then the tint and LAB_L -1 (no Lab yet).
    explicit CSpotTint(float tint) noexcept;
    CSpotTint(const CSpotTint& other);
    CSpotTint& operator=(const CSpotTint& other) { return Assign(other); }
    ~CSpotTint() = default;

    // Copies tint, channels, spectral table (a table that cannot be had leaves the old one), RGB and name.
    CSpotTint& Assign(const CSpotTint& other);
    // Tint and channels 0, RGB_R -1, name emptied; the spectral table keeps its content.
    void InitValues() noexcept;

    // ---- Channels by code or name. An unknown code stores nothing and reads 0; an unknown name stores
    // nothing.
    void SetChannel(int code, float value) noexcept;
    [[nodiscard]] float GetChannel(int code) const noexcept;
    void SetChannelByName(const char* name, float value) noexcept;

    // ---- Grouped access.
    void GetLab(std::span<float, 3> lab) const noexcept;
    void SetLab(std::span<const float, 3> lab) noexcept;
    void GetRgb(std::span<float, 3> rgb) const noexcept;
    void SetRgb(std::span<const float, 3> rgb) noexcept;
    // The process channels as a YMCK quadruple (Y, M, C, K).
    void GetYmck(Cval_four* ymck) const noexcept;
    // C, M, Y, K from the quadruple; the four extra inks 0.
    void SetYmck(const Cval_four& ymck) noexcept;
    // C, M, Y, K in that order; the four extra inks 0.
    void SetCmyk(float c, float m, float y, float k) noexcept;
    // The extended channel vector into out[0..n): C, M, Y, K, then min(n - 4, 4) extra inks. n counts as
    // 4 when below and as 8 when above; out holds at least that many values.
    void GetChannels(float* out, int n) const noexcept;
    // The inverse: C..K from values[0..3], the first min(n - 4, 4) extra inks from values[4..], the rest
    // 0. n below 4 counts as 8 (values then holds eight floats).
    void SetChannels(const float* values, int n) noexcept;
    // The ink-use mask (slib_ink_* bits).
    [[nodiscard]] int InkMask() const noexcept;

    [[nodiscard]] float GetTint() const noexcept { return tint_; }
    void SetTint(float tint) noexcept { tint_ = tint; }
    [[nodiscard]] float GetWhite() const noexcept { return cmyk_wt_; }
    [[nodiscard]] float GetSilver() const noexcept { return cmyk_si_; }
    [[nodiscard]] float GetOpacity() const noexcept { return opacity_; }
    void SetOpacity(float value) noexcept { opacity_ = value; }
    [[nodiscard]] float GetOrder() const noexcept { return order_; }
    void SetOrder(float value) noexcept { order_ = value; }
    [[nodiscard]] float GetTolCaution() const noexcept { return tol_caution_; }
    [[nodiscard]] float GetTolError() const noexcept { return tol_error_; }
    [[nodiscard]] Spectral_table& Spectral() noexcept { return spectral_; }
    [[nodiscard]] const Spectral_table& Spectral() const noexcept { return spectral_; }
    // A copy of the name (8-bit).
    [[nodiscard]] String_desc GetName() const { return name_; }
    void SetName(const String_desc* name) { dsc_assign_n(&name_, name); }

private:
    // The field of a code, or null for a code outside the table.
    float* field(int code) noexcept;

    // Declared order of the record.
    float tint_ = 0.0F;
    float lab_l_ = 0.0F;
    float lab_a_ = 0.0F;
    float lab_b_ = 0.0F;
    float cmyk_c_ = 0.0F;
    float cmyk_m_ = 0.0F;
    float cmyk_y_ = 0.0F;
    float cmyk_k_ = 0.0F;
    float cmyk_or_ = 0.0F;
    float cmyk_gr_ = 0.0F;
    float cmyk_violet_ = 0.0F;
    float cmyk_8th_ = 0.0F;
    float cmyk_wt_ = 0.0F;
    float cmyk_si_ = 0.0F;
    float opacity_ = 0.0F;
    float order_ = 0.0F;
    float tol_caution_ = 0.0F;
    float tol_error_ = 0.0F;
    Spectral_table spectral_;
    float rgb_r_ = -1.0F;
    float rgb_g_ = 0.0F;
    float rgb_b_ = 0.0F;
    String_desc name_{dsc_type_n};
};

// Ramp hooks: a tint owns its spectral block and name through pointers only, so its bytes may move.
struct Spot_tint_traits {
    static constexpr bool trivially_relocatable = true;
    static void construct(CSpotTint* element) noexcept { ::new (static_cast<void*>(element)) CSpotTint(); }
    static void destroy(CSpotTint* element) noexcept { element->~CSpotTint(); }
    static void assign(CSpotTint& target, const CSpotTint& source) { target.Assign(source); }
};

// A ramp of tints. It keeps no order of its own; the ink keeps its first ramp sorted.
using Spot_tint_ramp = Dyn_array<CSpotTint, Spot_tint_traits>;

// Device values a transform takes at most.
inline constexpr std::size_t slib_max_device_values = 32;

// Device values (the transform's input channel count of them, missing ones 0) to Lab through the
// transform; the conversion's answer (after a failure the Lab holds no meaningful value).
bool slib_device_to_lab(H_icc_s& transform, std::span<const float> device, std::span<float, 3> lab);

// Fills a tint from device values through a transform, for the swatch-exchange reader. Without a
// transform: slib_device_color_skipped, the tint unchanged. Otherwise the values (the transform's input
// channel count of them, at most 32) go to Lab, the tint is reset (InitValues), the values are stored
// with SetChannels (n = the input channel count) and the Lab result with SetLab:
// slib_device_color_stored. A conversion that fails leaves Lab 0.
int slib_tint_from_device_color(CSpotTint* tint, H_icc_s* transform, std::span<const float> device);

#endif  // LUMORA_COLOR_SPOTLIB_SPOT_TINT_H
