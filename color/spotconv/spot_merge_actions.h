// The single steps from which a spot merge composes a pixel: taking the paper out of the process
// colours, laying the process colours down, laying one spot colour down through its Spot_lut, and
// raising a special-ink channel. Each is a Pixel_action working in convert16 only: `in` points at the
// step's input value or values, `out` at the 16-bit output pixel, which is changed in place. Their
// convert8 is the base's, which does nothing.
//
// The CCcSpotColor factories (spot_converter.h) create them. A spot step holds a reference to its
// Spot_lut, so the record outlives a Reset of the converter; the calibration action, the overprint action
// and the converters are borrowed from the converter and its caller, who keep them alive while the
// steps run.
//
// Arithmetic is on unsigned 16-bit channel values: a x b / 65536 is the integer product shifted right by
// 16, a real is rounded by adding 0.5 and truncating, and an opacity factor 1 - o / 65535 is computed in
// single precision.
#ifndef LUMORA_COLOR_SPOTCONV_SPOT_MERGE_ACTIONS_H
#define LUMORA_COLOR_SPOTCONV_SPOT_MERGE_ACTIONS_H

#include <cstdint>
#include <utility>

#include "color/actions/pixel_action.h"
#include "color/spotlib/spot_lut.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

class Cmyk_merge_action;
class H_icc_s;

// out[i] = min(out[i] + in[i], 65535) for i < n.
class Merge_normal_cmyk final : public Pixel_action {
public:
    LUMORA_PIXEL_ROW16_BY_PIXEL()
    explicit Merge_normal_cmyk(std::int32_t n) noexcept : n_(n) {}
    ~Merge_normal_cmyk() override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;

private:
    std::int32_t n_;
};

// Overprint of the process colours: through the inner action first when one is set; with an overprint
// action the library's measured table combines in over out (an empty out takes in), else per channel
// in + out - in x out / 65536.
class Merge_neugebauer_cmyk final : public Pixel_action {
public:
    LUMORA_PIXEL_ROW16_BY_PIXEL()
    // Both actions borrowed, either may be null.
    Merge_neugebauer_cmyk(Pixel_action* inner, Cmyk_merge_action* overprint, std::int32_t n) noexcept
        : inner_(inner), overprint_(overprint), n_(n)
    {
    }
    ~Merge_neugebauer_cmyk() override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;

private:
    Pixel_action* inner_;
    Cmyk_merge_action* overprint_;
    std::int32_t n_;
};

// out[i] = max(out[i] - in[i], 0) for i < n.
class Remove_normal_cmyk final : public Pixel_action {
public:
    LUMORA_PIXEL_ROW16_BY_PIXEL()
    explicit Remove_normal_cmyk(std::int32_t n) noexcept : n_(n) {}
    ~Remove_normal_cmyk() override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;

private:
    std::int32_t n_;
};

// The inverse of the overprint formula: out[i] = max(out[i] - in[i], 0) x 65536 / (65536 - in[i]).
class Remove_neugebauer_cmyk final : public Pixel_action {
public:
    LUMORA_PIXEL_ROW16_BY_PIXEL()
    explicit Remove_neugebauer_cmyk(std::int32_t n) noexcept : n_(n) {}
    ~Remove_neugebauer_cmyk() override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;

private:
    std::int32_t n_;
};

// A special-ink channel (white, varnish, silver, cold foil): v = in[0] XOR mask raises out[target] to v.
class Merge_white_spot final : public Pixel_action {
public:
    LUMORA_PIXEL_ROW16_BY_PIXEL()
    // A target outside the pixel (-1: none) leaves every pixel as it is.
    Merge_white_spot(std::int32_t spot, std::int32_t target, std::uint16_t mask) noexcept
        : spot_(spot), target_(target), mask_(mask)
    {
    }
    ~Merge_white_spot() override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;

    [[nodiscard]] std::int32_t spot() const noexcept { return spot_; }

private:
    std::int32_t spot_;
    std::int32_t target_;
    std::uint16_t mask_;
};

// What every spot step holds: its record (a counted reference), the inversion mask (0 or 0xFFFF), the
// channel count, the silver and white targets (-1: none) and the borrowed calibration action.
struct Spot_step_setup {
    Spot_lut_ptr lut;
    std::uint16_t mask = 0;
    std::int32_t n = 4;
    std::int32_t silver_target = -1;
    std::int32_t white_target = -1;
    Pixel_action* calibration = nullptr;
};

// Adds the spot's ink planes at tint t (after calibration) to the process channels.
class Merge_normal_spot final : public Pixel_action {
public:
    LUMORA_PIXEL_ROW16_BY_PIXEL()
    explicit Merge_normal_spot(Spot_step_setup setup) noexcept : setup_(std::move(setup)) {}
    ~Merge_normal_spot() override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;

private:
    Spot_step_setup setup_;
};

// Overprints the spot's ink planes as Merge_neugebauer_cmyk does.
class Merge_neugebauer_spot final : public Pixel_action {
public:
    LUMORA_PIXEL_ROW16_BY_PIXEL()
    Merge_neugebauer_spot(Spot_step_setup setup, Cmyk_merge_action* overprint) noexcept
        : setup_(std::move(setup)), overprint_(overprint)
    {
    }
    ~Merge_neugebauer_spot() override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;

private:
    Spot_step_setup setup_;
    Cmyk_merge_action* overprint_;
};

// An opaque spot: the background shows through by 1 - opacity(t) before the spot overprints it. Tint 0
// is processed too (an opaque ink at no tint still leaves the background as it is).
class Merge_neugebauer_transp_spot final : public Pixel_action {
public:
    LUMORA_PIXEL_ROW16_BY_PIXEL()
    Merge_neugebauer_transp_spot(Spot_step_setup setup, Cmyk_merge_action* overprint) noexcept
        : setup_(std::move(setup)), overprint_(overprint)
    {
    }
    ~Merge_neugebauer_transp_spot() override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;

private:
    Spot_step_setup setup_;
    Cmyk_merge_action* overprint_;
};

// The spot over a background computed in XYZ from the record's overprint model: the background's XYZ
// (through the CMYK-to-Lab converter, normalised to the record's substrate) times the spot's, scaled and
// offset per tint, back to device values through the Lab-to-CMYK converter. Results are kept in the
// process-wide overprint cache, which is asked first. Without a Lab-to-CMYK converter, or with it alone,
// a background that is not empty is left as it is.
class Merge_XYZ_spot final : public Pixel_action {
public:
    LUMORA_PIXEL_ROW16_BY_PIXEL()
    // Converters borrowed, either may be null; the overprint action is held but not used.
    Merge_XYZ_spot(Spot_step_setup setup, Cmyk_merge_action* overprint, H_icc_s* cmyk_to_lab,
                   H_icc_s* lab_to_cmyk) noexcept
        : setup_(std::move(setup)), overprint_(overprint), cmyk_to_lab_(cmyk_to_lab), lab_to_cmyk_(lab_to_cmyk)
    {
    }
    ~Merge_XYZ_spot() override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;

private:
    // The spot at tint t over a non-empty background: the background's XYZ normalised to the substrate,
    // the overprint from the cache or computed, and back to device values. false leaves the pixel as it is.
    bool overprint_in_xyz(std::uint16_t t, std::uint16_t* out);

    Spot_step_setup setup_;
    Cmyk_merge_action* overprint_;
    H_icc_s* cmyk_to_lab_;
    H_icc_s* lab_to_cmyk_;
};

// The two process-wide converters that NewMergeSpot takes when it is given none. Nothing in the library
// fills them; a program that wants XYZ merging without passing converters sets them (borrowed: they
// must outlive every step made meanwhile).
struct Spot_default_converters {
    H_icc_s* cmyk_to_lab = nullptr;
    H_icc_s* lab_to_cmyk = nullptr;
};
[[nodiscard]] Spot_default_converters& spot_default_converters() noexcept;

// Writes the process-wide overprint cache out (Overprint_cache::dump): to the path, or without one
// (null) to a file named after the first entry's spot. The status of the last file operation.
Cond_value spot_dump_overprint_cache(const String_desc* path);

#endif  // LUMORA_COLOR_SPOTCONV_SPOT_MERGE_ACTIONS_H
