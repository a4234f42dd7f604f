// CSpotInk: one spot colour of a spot-colour library: its name, its tints in two ramps (the first on the
// substrate, kept in ascending tint order by the operations below; the second over black, entry i
// belonging to entry i of the first), an optional dot-gain curve of its own and a few switches.
//
// Ownership: the ink owns its texts, both ramps and its knot lists; inks are copied by value. Pointers to
// tint entries are borrowed until the ramp they sit in next changes size.
#ifndef LUMORA_COLOR_SPOTLIB_SPOT_INK_H
#define LUMORA_COLOR_SPOTLIB_SPOT_INK_H

#include <cstdint>
#include <new>

#include "color/spotlib/spot_library_ptr.h"
#include "color/spotlib/spot_tint.h"
#include "rtl/text/dyn_array.h"
#include "rtl/text/string_desc.h"

class CSpotcolorGradFileBase;
class Cmyk_corner_model;
class Pixel_action;
class Spot_lut;

// A channel of a tint read as one float (CSpotTint::GetWhite, GetSilver, GetOpacity, ...).
using Slib_channel_getter = float (CSpotTint::*)() const noexcept;

// Entries of the 16-bit tint curves and of the XYZ model: one per 16-bit tint.
inline constexpr std::int32_t slib_curve16_entries = 65536;
// Floats per entry of the XYZ model: X, Y, Z on paper, then F and O of X, of Y and of Z.
inline constexpr std::int32_t slib_xyz_model_stride = 9;
// Entries of the 8-bit tint table's planes, and its planes: C, M, Y, K, four extra inks (or further
// outputs of a corner model), silver, white; fractions 0..1, plane p at table[p * 256].
inline constexpr std::int32_t slib_lut8_entries = 256;
inline constexpr std::int32_t slib_lut8_planes = 10;
inline constexpr std::int32_t slib_lut8_silver = 8;
inline constexpr std::int32_t slib_lut8_white = 9;

// Background removal of CalcLut, CalcLut8 and CalcLut8Model.
inline constexpr int slib_removal_subtractive = 0;
inline constexpr int slib_removal_neugebauer = 1;
// CalcLut only: XYZ data, no removal.
inline constexpr int slib_removal_xyz = 2;

// Passes float channel values (fractions) through a pixel action's convert16.
struct Slib_action_runner {
    Pixel_action* action = nullptr;  // borrowed; null: values unchanged
    int n = 0;                       // channels, at most 8 used
};

// Dot-gain knots: base tints (x) and resulting values (y), both in percent, in the order they were added.
// The two lists always have the same length.
struct Slib_dotgain {
    Float_array x;
    Float_array y;

    Slib_dotgain() noexcept = default;
    Slib_dotgain(const Slib_dotgain& other) { assign(other); }
    Slib_dotgain& operator=(const Slib_dotgain& other) { return assign(other); }
    ~Slib_dotgain() = default;

    Slib_dotgain& assign(const Slib_dotgain& other);
    // Both lists freed.
    void clear() noexcept;
    // Appends a knot; the new index.
    std::int32_t add(float base, float value);
    [[nodiscard]] std::int32_t count() const noexcept { return x.size(); }
};

// Completes the lists to at least two knots: none gives (0, 0), (100, 100); a single knot at 0 gains
// (100, 100) after it; one strictly between 0 and 100 gains (0, 0) before and (100, 100) after; any other
// single knot gains (0, 0) before it. The knot count afterwards.
int slib_dotgain_normalize(Slib_dotgain* knots);
// Frees both lists, then normalizes them to the identity (0, 0), (100, 100); 2.
int slib_dotgain_reset(Slib_dotgain* knots);
// Normalizes the lists (the completed knots stay) and samples their curve (x / 100, y / 100) into n
// floats: entry i the curve at i / (n - 1), clamped to 0..1 and flat outside the knots. True when the
// table was filled.
bool slib_dotgain_sample(Slib_dotgain* knots, float* table, std::int32_t n);

class CSpotInk {
public:
    String_desc name{dsc_type_w};
    Spot_tint_ramp tints;
    Spot_tint_ramp tints_over_black;
    std::uint8_t dotgain_on = 0;
    Slib_dotgain dotgain;
    // When on, the first ramp's tint-0 entry holds the substrate the ink is printed on.
    std::uint8_t background = 0;
    // The ink came from a live colour service.
    std::uint8_t live = 0;
    String_desc palette_id{dsc_type_n};

    CSpotInk() noexcept = default;
    CSpotInk(const CSpotInk& other);
    CSpotInk& operator=(const CSpotInk& other);
    ~CSpotInk() = default;

    // ---- Tint lookup and insertion, first ramp only.

    // The first entry within slib_tint_tolerance of the tint; the walk stops at the first greater tint.
    // Null when absent.
    [[nodiscard]] CSpotTint* FindTint(float tint) noexcept;
    // The first neighbours i, i + 1 with tint(i) <= x <= tint(i + 1). False, outputs untouched, with fewer
    // than two entries or x outside.
    bool FindTintInterval(float x, CSpotTint** lower, CSpotTint** upper) noexcept;
    // FindTint's entry; else a record constructed for the tint inserted at its sorted place, *created set.
    CSpotTint* FindOrInsertTint(float tint, bool* created);
    // FindOrInsertTint without the flag.
    CSpotTint* GetOrAddTint(float tint);
    // A fresh record for the tint: it replaces an entry of exactly this tint, else goes in before the first
    // greater tint, else at the end.
    CSpotTint* NewTint(float tint);
    // NewTint on the second ramp.
    CSpotTint* NewTintSecondRamp(float tint);
    // Background on and a tint-0 entry present.
    [[nodiscard]] bool HasBackgroundTint() noexcept;

    // ---- Tint curves (the first ramp as functions of the tint: knots x = tint / 100, y = value / 100).

    // One channel as 65536 words: the identity knots (0, 0), (1, 1), replaced by ramp entries at 0 and
    // 100, plus a knot per entry; entry i the curve at i / 65535 (0 when not enabled). In opacity mode,
    // entries of value 0 give no knot, and without a 100 % entry or with its OPACITY 0 the curve is 0.
    void SampleChannelCurve16(bool enabled, Slib_channel_getter get, std::uint16_t* table, bool opacity_mode);
    // The same (no opacity mode) as 256 floats, entry i the curve at i / 255 times scale (0 when
    // negative).
    void SampleChannelCurve8(bool enabled, Slib_channel_getter get, float* table, float scale);
    // The XYZ model of the ink on paper and over black into 65536 × 9 floats, interpolated by tint index
    // (position i / (n − 1)). True when built: enabled, both ramps of the same n of at least two tints.
    bool CalcXyzModel(float* table, bool enabled);
    // The 8-bit tint table (slib_lut8_planes × 256 floats) from the first ramp: n channel curves (0: 4,
    // at most 8), positions from the ink's dot gain, else dotgain256, else i / 255, values through the
    // action, white and silver planes, background removal (modes 0 and 1) from the background action's
    // zero pixel. A one-tint ramp gains a zero tint at 0 that the ink keeps. True.
    bool CalcLut8(float* table, int n, bool white_on, float white_scale, bool silver_on, float silver_scale,
                  const float* dotgain256, Pixel_action* action, Pixel_action* background_action, int background_mode);
    // CalcLut8 of four channels, the action taking four; then, with a corner model of more than four
    // outputs, each entry's C, M, Y, K through the model: its outputs make planes 0 to 7 (those beyond
    // the eighth are dropped, planes without an output keep 0). White, silver and background removal as
    // in CalcLut8. A one-tint ramp gains a zero tint at 0 that the ink keeps. True.
    bool CalcLut8Model(float* table, bool white_on, float white_scale, bool silver_on, float silver_scale,
                       const float* dotgain256, Pixel_action* action, Cmyk_corner_model* model,
                       Pixel_action* background_action, int background_mode);

    // ---- The spot lookup record.

    // Fills the record from the ink: ink planes from curves through the (unmerged) ramp, sampled at
    // 65536 tints, silver, white and opacity planes, XYZ data for removal mode 2, the name; then the
    // background taken out (mode 0 subtractive, 1 Neugebauer) unless the library's overprint table
    // merges. The library reference handed over is released before the call returns; the ink and its
    // library are not changed (the computation works on a copy). input_table: 65536 floats mapping the
    // tint to the curve input, used without an own dot gain; spare is not read; n ink channels (0: 4,
    // at most 8). True.
    bool CalcLut(Spot_library_ptr library, Spot_lut* lut, const float* input_table, float spare,
                 Pixel_action* background_action, int n, bool white_on, bool silver_on, int removal_mode) const;

private:
    // The walk of FindTint: the matching index, or -1 with *stop the index where the walk ended.
    std::int32_t find_index(float tint, std::int32_t* stop) const noexcept;
};

// The n values (fractions) through the runner's action: inputs max(v, 0) × 65535 truncated (held at
// 65535, NaN 0), outputs from zero words, each value output / 65535. The action runs on
// pixel_max_channels buffers. Without an action the values stay.
void slib_run_action_float(const Slib_action_runner& runner, float* values);

// Inks are relocatable: every member holds its storage through pointers.
struct Spot_ink_traits {
    static constexpr bool trivially_relocatable = true;
    static void construct(CSpotInk* element) noexcept { ::new (static_cast<void*>(element)) CSpotInk(); }
    static void destroy(CSpotInk* element) noexcept { element->~CSpotInk(); }
    static void assign(CSpotInk& target, const CSpotInk& source) { target = source; }
};

using Spot_ink_array = Dyn_array<CSpotInk, Spot_ink_traits>;

// The ramp made an entry-by-entry copy of the other (CSpotTint::Assign).
void slib_copy_ramp(Spot_tint_ramp* target, const Spot_tint_ramp& source);

#endif  // LUMORA_COLOR_SPOTLIB_SPOT_INK_H
