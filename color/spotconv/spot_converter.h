// CCcSpotColor: the spot converter. It turns up to 32 named spot colours of one spot-colour library into
// spot lookup records (Spot_lut), from which the merge actions (spot_merge_actions.h) lay the spots down
// on process colours pixel by pixel. It holds the library, the merge mode, each spot's ordering key
// (negative keys go under the process colours; the special inks carry -6 white, -7 varnish, -8 silver,
// -9 cold foil), opacity, tolerances and Lab, the library's default dot gain and its overprint action.
//
// Ownership: the converter holds one reference to its library and to every spot's record, owns the
// default dot-gain table and the overprint action, and borrows the calibration action (the caller's).
// Spot indices are handed out 0, 1, 2, ... in the order spots are added. A converter serves one thread.
#ifndef LUMORA_COLOR_SPOTCONV_SPOT_CONVERTER_H
#define LUMORA_COLOR_SPOTCONV_SPOT_CONVERTER_H

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "color/spotlib/spot_lut.h"
#include "color/spotlib/spot_library.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

class Cmyk_merge_action;
class H_icc_s;
class Pixel_action;

class CCcSpotColor {
public:
    static constexpr std::int32_t max_spots = 32;
    // Merge mode 1: the overprint (Neugebauer) formulas; any other value adds ink amounts.
    static constexpr std::int32_t merge_neugebauer = 1;
    // Kinds of the special inks.
    static constexpr std::int32_t kind_white = -6;
    static constexpr std::int32_t kind_varnish = -7;
    static constexpr std::int32_t kind_silver = -8;
    static constexpr std::int32_t kind_cold_foil = -9;
    // The most ink planes a spot record holds; the process-merge and spot actions take no more channels.
    static constexpr std::int32_t max_merge_channels = spot_lut_ink_planes;
    // The spot taken for a name the library lacks.
    static constexpr const char* default_spot_name = "default";

    // No library, no spots, mode 0, kinds, opacities and tolerances 0, every Lab (-1, 0, 0).
    CCcSpotColor() noexcept;
    CCcSpotColor(const CCcSpotColor&) = delete;
    CCcSpotColor& operator=(const CCcSpotColor&) = delete;
    // Releases every record and the library, frees the default dot gain and deletes the overprint action.
    ~CCcSpotColor();

    void SetMergeMode(std::int32_t mode) noexcept { merge_mode_ = mode; }
    [[nodiscard]] std::int32_t MergeMode() const noexcept { return merge_mode_; }

    // Empties the spots, then opens the library at the 16-bit path through the library cache and attaches
    // it (AttachLibrary). zazo_nospococc without a path (library, overprint and calibration actions stay
    // as they were); zazo_errreadspococc when the library cannot be read (the previous one is dropped,
    // the calibration action stored). 1 on success.
    [[nodiscard]] Cond_value SetLibrary(const String_desc* path, Pixel_action* calibration, bool strict);
    // Empties the spots and holds the given library (null: none) in place of the previous one; the
    // overprint action is rebuilt from the library's overprint table, the library's strict book match
    // set to `strict` and the calibration action stored. zazo_errreadspococc for a null library, else 1.
    [[nodiscard]] Cond_value AttachLibrary(Spot_library_ptr library, Pixel_action* calibration, bool strict);
    // Samples the library's default dot gain over 65536 points (the table kept when sampling fails, with
    // a message to standard error); without a library the table is freed.
    void SetDefaultDotGain();

    // Adds the spot of this name (8-bit, UTF-8 or ANSI), or the library's "default" spot when the library
    // lacks it, computing its record through the library's ink with the action's background, n process
    // channels, the white and silver switches and the removal mode (slib_removal_*). The new index, or -1
    // without a library, at 32 spots, when neither spot exists, or when the record cannot be computed;
    // nothing changes then.
    std::int32_t AddSpoco(const char* name, Pixel_action* action, std::int32_t n, bool white_on, bool silver_on,
                          std::int32_t removal_mode);
    // Adds a spot from its CMYK recipe (percent, C M Y K): every tint through the action (n output
    // channels, the paper taken out by removal mode 0 or 1), else the recipe scaled by the tint. The new
    // index, or -1 at 32 spots. The slot's kind, opacity, tolerances and Lab are left as they are.
    std::int32_t AddSpotFromAction(const char* name, std::span<const float, 4> cmyk, Pixel_action* action,
                                   std::int32_t n, std::int32_t removal_mode);
    // Releases every record; count, kinds and opacities 0, every Lab (-1, 0, 0); tolerances stay.
    void Reset() noexcept;

    [[nodiscard]] std::int32_t SpotCount() const noexcept { return count_; }
    // Spot i's key; 0 outside 0..31.
    [[nodiscard]] std::int32_t GetSpotKind(std::int32_t i) const noexcept;
    // Set spot i's key to the special ink's and return i (an index outside 0..31 changes nothing).
    std::int32_t MarkWhite(std::int32_t i) noexcept { return mark(i, kind_white); }
    std::int32_t MarkVarnish(std::int32_t i) noexcept { return mark(i, kind_varnish); }
    std::int32_t MarkSilver(std::int32_t i) noexcept { return mark(i, kind_silver); }
    std::int32_t MarkColdFoil(std::int32_t i) noexcept { return mark(i, kind_cold_foil); }
    // indices[i] = i for i < n (at most 32), then sorted by kind ascending with a shell sort (gaps n/2,
    // n/4, ..., 1), so equal kinds keep the order the sort leaves them in.
    void GetMergeOrder(std::int32_t* indices, std::int32_t n) const noexcept;
    // The library has the spot and a tint of its first ramp uses white (silver). False without either.
    [[nodiscard]] bool SpotUsesWhite(const char* name) const;
    [[nodiscard]] bool SpotUsesSilver(const char* name) const;

    // Accessors of spot i (0 outside 0..31; Lab (-1, 0, 0)).
    [[nodiscard]] float GetOpacity(std::int32_t i) const noexcept;
    [[nodiscard]] float GetTolCaution(std::int32_t i) const noexcept;
    [[nodiscard]] float GetTolError(std::int32_t i) const noexcept;
    [[nodiscard]] std::array<float, 3> GetLab(std::int32_t i) const noexcept;
    // Spot i's record, borrowed while the converter holds it; null outside the spots.
    [[nodiscard]] Spot_lut* GetLut(std::int32_t i) const noexcept;
    [[nodiscard]] CSpotcolorGradFileBase* Library() const noexcept { return library_.get(); }
    [[nodiscard]] const float* DefaultDotGain() const noexcept { return default_dotgain_.get(); }
    [[nodiscard]] Cmyk_merge_action* OverprintAction() const noexcept { return overprint_.get(); }
    [[nodiscard]] Pixel_action* CalibrationAction() const noexcept { return calibration_; }

    // ---- Action factories (spot_merge_actions.cpp). Each result is owned by the caller; null when it
    // cannot be made.

    // Merge mode 1: Merge_neugebauer_cmyk over the overprint action; else Merge_normal_cmyk. Null for n
    // above 8.
    [[nodiscard]] Pixel_action* NewMergeCmyk(std::int32_t n) const;
    // Merge mode 1: Remove_neugebauer_cmyk; else Remove_normal_cmyk. Null for n above 8.
    [[nodiscard]] Pixel_action* NewRemoveCmyk(std::int32_t n) const;
    // Merge_white_spot raising the target channel; null for a negative spot index.
    [[nodiscard]] Pixel_action* NewMergeWhite(std::int32_t spot, bool inverted, std::int32_t target) const;
    [[nodiscard]] Pixel_action* NewMergeVarnish(std::int32_t spot, bool inverted, std::int32_t target) const;
    [[nodiscard]] Pixel_action* NewMergeSilver(std::int32_t spot, bool inverted, std::int32_t target) const;
    [[nodiscard]] Pixel_action* NewMergeColdFoil(std::int32_t spot, bool inverted, std::int32_t target) const;
    // The step of spot i: Merge_XYZ_spot for a record with XYZ data, else Merge_neugebauer_transp_spot
    // when its opacity is above 0, else by merge mode Merge_neugebauer_spot or Merge_normal_spot. Null for
    // i outside the spots, a spot without record, or n above 8. Null converters fall back to the
    // process-wide converter slots (spot_default_converters).
    [[nodiscard]] Pixel_action* NewMergeSpot(std::int32_t i, bool inverted, std::int32_t n, std::int32_t white_target,
                                             std::int32_t silver_target, H_icc_s* cmyk_to_lab,
                                             H_icc_s* lab_to_cmyk) const;

private:
    std::int32_t mark(std::int32_t i, std::int32_t kind) noexcept;
    void release_luts() noexcept;
    // The 100 % tint's key, opacity, tolerances and Lab into slot i.
    void take_tint_values(std::int32_t i, const CSpotTint& tint) noexcept;
    // The library's gradation for an ink: the default dot gain unless the first ramp makes its own curve.
    [[nodiscard]] const float* gradation_for(const CSpotInk& ink) const noexcept;
    [[nodiscard]] bool spot_uses(const char* name, Slib_channel_getter get) const;

    std::int32_t merge_mode_ = 0;
    std::int32_t count_ = 0;
    Spot_library_ptr library_;
    std::array<Spot_lut_ptr, max_spots> luts_;
    std::array<std::int32_t, max_spots> kinds_{};
    std::array<float, max_spots> opacities_{};
    std::array<float, max_spots> tol_caution_{};
    std::array<float, max_spots> tol_error_{};
    std::array<std::array<float, 3>, max_spots> labs_{};
    std::unique_ptr<float[]> default_dotgain_;
    std::unique_ptr<Cmyk_merge_action> overprint_;
    Pixel_action* calibration_ = nullptr;
};

// The process-ink index of a colorant name, case-insensitively (28 names: English, German and Italian
// ink names and their one- and three-letter abbreviations): 0 cyan, 1 magenta, 2 yellow, 3 black. False,
// *index untouched, for an empty name or no match.
[[nodiscard]] bool spot_process_ink_index(std::string_view name, std::int32_t* index) noexcept;

// True when a spot's first ramp defines its own tone curve, so the library's default dot gain does not
// apply: more than two tints, or exactly two of which none is at 0 %.
[[nodiscard]] bool spot_ramp_has_own_curve(const CSpotInk& ink) noexcept;

// The ordering key of an ORDER value: rounded half away from zero (saturating, NaN 0), plus 1 when not
// negative, so ORDER 0 gives 1.
[[nodiscard]] std::int32_t spot_order_kind(float order) noexcept;

#endif  // LUMORA_COLOR_SPOTCONV_SPOT_CONVERTER_H
