// Device_model: a built-in device colour model that turns print CMYK into monitor RGB without an ICC
// profile, and monitor RGB to and from XYZ. It is filled from the model part of a conversion data
// record (dat_record.h): input curves for Y, M, C, K, output curves for R, G, B, two 3 x 3 matrices,
// three colour lists, the measured XYZ sample table and the model type:
//
//   0  trilinear mix of the eight printed corners of the CMY cube, times (1 - K)
//   1  tetrahedral mix of the corners, black absorbed by the weights
//   2  polynomial regression with RGB coefficients, times (1 - K), then a 3 x 3 matrix
//   3  tetrahedral mix of density corners with black added, 10^d, then three primaries
//   4  dot-overlap areas with square-root pair overlaps, times (1 - K)
//   5  XYZ from the measured 11 x 11 x 11 CMY grid and its K ramp, then the XYZ-to-RGB matrix
//
// Channel order everywhere is the colour values' Y, M, C, K (percent). Curves are (x, y) knot lists
// evaluated piecewise-linearly (util_interpolate_linear): the input curves map a device value (y) to
// an effective coverage (x), the output curves linear RGB (y) to device RGB (x), so CMYK to RGB
// evaluates both kinds inverse.
//
// States: empty after construction (type -1) and after reset (not loaded, no name); loaded after a
// load; named when the caller names it. A named model serves RGB to XYZ and XYZ to RGB, a loaded one
// CMYK to RGB. A record the model cannot evaluate (type outside 0..5, a type-2 record with more than
// 14 coefficient triples, a type-5 record without XYZ sample table) does not load: callers then use
// their formula conversions.
//
// The model owns its curves, its sample table and its name. Evaluations only read it; loads and
// resets need the model to themselves.
#ifndef LUMORA_COLOR_CONVDATA_DEVICE_MODEL_H
#define LUMORA_COLOR_CONVDATA_DEVICE_MODEL_H

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "color/calib/grad_sampling.h"
#include "color/convdata/dat_record.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

inline constexpr std::int32_t device_model_type_max = 5;
// A type-2 model's coefficient triples: the constant and at most 13 terms.
inline constexpr std::int32_t device_model_poly_triples_max = 14;
inline constexpr std::size_t device_model_corners = 8;
inline constexpr std::size_t device_model_paper = 7;
// The corner colours: eight RGB triples, the first floats of the RGB colour list.
inline constexpr std::size_t device_model_corner_reals = 3 * device_model_corners;

// A curve table of the fast previews (preview_table.h): 256 entries indexed by a byte.
using Dm_curve_table = std::array<std::uint16_t, 256>;

using Dm_matrix = std::span<const float, dat_matrix_reals>;
using Dm_list = std::span<const float, dat_color_list_reals>;
using Dm_samples = std::span<const float, dat_sample_reals>;

class Device_model {
public:
    Device_model() = default;
    ~Device_model() = default;
    Device_model(const Device_model&) = delete;
    Device_model& operator=(const Device_model&) = delete;

    // Frees the sample table, empties the name and clears the loaded flag; type, curves, matrices and
    // lists stay until the next load.
    void reset() noexcept;

    // Fills the model from the record: type, output curves (knot lists 0-2), input curves (3-6), the
    // matrices, the colour lists, the RGB list's real count, the XYZ sample table, then the RGB tables.
    // The name is the caller's. True when loaded; false for a record the model cannot evaluate, which
    // leaves the model reset. The allocator raises std::bad_alloc when storage runs out.
    [[nodiscard]] bool load_record(const Dat_record& record);
    // Reset, then load the built-in record content (Dat_record::set_builtin) and name the model
    // "internally generated". 1, or zazo_vmgeterr when storage runs out (the model stays reset).
    [[nodiscard]] Cond_value load_internal();
    // The name (an owned copy of the text; an empty text leaves the model unnamed).
    void set_name(const String_desc* name);

    bool is_loaded() const noexcept { return loaded_ != 0; }
    bool is_named() const noexcept { return dsc_length_w(&name_) != 0; }
    const String_desc& name() const noexcept { return name_; }
    std::int32_t type() const noexcept { return type_; }
    // The row-major XYZ-to-RGB matrix (XYZ 0..1 to linear RGB 0..1), borrowed for the model's life.
    const float* xyz_to_rgb_matrix() const noexcept { return xyz_to_rgb_.data(); }
    // The byte table of channel c (device RGB to linear RGB, both 0..255).
    std::span<const std::uint8_t, 256> rgb_table(std::size_t channel) const noexcept { return rgb_tables_[channel]; }

    // Percent Y, M, C, K to R, G, B 0..255: x 0.01, inverse input curves (not for type 5), the type's
    // evaluator clamped to 0..1, inverse output curves, x 255. A model that is not loaded leaves rgb
    // untouched.
    void cmyk_to_rgb(std::span<const float, 4> ymck, std::span<float, 3> rgb) const noexcept;
    // Device R, G, B 0..255 to X, Y, Z 0..100: each channel through its RGB table when the model is
    // loaded (channels outside 0..255 are taken at the nearer end), else as it is; / 255, the
    // RGB-to-XYZ matrix, x 100. An unnamed model gives 0, 0, 0.
    void rgb_to_xyz(std::span<const std::int32_t, 3> rgb, std::span<float, 3> xyz) const noexcept;
    // The RGB-to-XYZ matrix alone (both 0..1); an unnamed model copies the input.
    void linear_rgb_to_xyz(std::span<const float, 3> rgb, std::span<float, 3> xyz) const noexcept;
    // X, Y, Z 0..100 to linear R, G, B 0..1: / 100, the XYZ-to-RGB matrix (an unnamed model copies),
    // each channel outside 0..1 (or not a number) set to the nearer bound (0). 1 when nothing was
    // clipped, else 0.
    [[nodiscard]] int xyz_to_rgb(std::span<const float, 3> xyz, std::span<float, 3> rgb) const noexcept;

    // The R output curve at one value, forward (y for x) and inverse (x for y).
    float out_curve_forward(float x) const noexcept;
    float out_curve_inverse(float y) const noexcept;

    // ---- Curve tables of the fast previews (preview_table.h). Each answers zazo_noymckrgb when the
    // model is not loaded and zazo_invymckrgb when its type is neither 0 nor 5, with every table
    // untouched; else 1. Values are rounded half away from zero and held to the 16-bit range.
    //
    // table[i] = the inverse of the input curve of channel 0..3 (Y, M, C, K) at i / 255, x scale.
    // zazo_paramerr for another channel.
    [[nodiscard]] Cond_value input_curve_table(std::int32_t channel, float scale, Dm_curve_table* table) const noexcept;
    // table[i] = the inverse of the R output curve at i / 255, x scale.
    [[nodiscard]] Cond_value output_curve_table(float scale, Dm_curve_table* table) const noexcept;
    // The black factor in 0..4095 per K byte: with d the smallest channel of corner 0 (CMY), the K
    // input curve's x values (at most 256) scaled by 1 - d, table[i] = (1 - the inverse of the K
    // curve at i / 255 over those scaled values) x 4095.49. Paper gives 4095, full black d x 4095.49
    // for a curve from (0, 0) to (1, 1).
    [[nodiscard]] Cond_value black_factor_table(Dm_curve_table* table) const noexcept;
    // The Y, M and C tables all from the channel-0 (Y) input curve with the scale, the black factor
    // table, and the output table with its scale; a null table is skipped, so all null only checks the
    // model.
    [[nodiscard]] Cond_value preview_curve_tables(float scale, Dm_curve_table* y, Dm_curve_table* m, Dm_curve_table* c,
                                                  Dm_curve_table* k, float out_scale,
                                                  Dm_curve_table* out) const noexcept;
    // The eight corner colours (device_model_corner_reals floats of the RGB colour list).
    [[nodiscard]] Cond_value corner_colours(std::span<float, device_model_corner_reals> out) const noexcept;

private:
    void build_rgb_tables() noexcept;
    [[nodiscard]] Cond_value preview_status() const noexcept;
    void evaluate(std::span<const float, 4> v, std::span<float, 3> out) const noexcept;

    std::int32_t loaded_ = 0;
    std::int32_t type_ = -1;
    std::array<Point_list, 3> out_curves_;
    std::array<Point_list, 4> in_curves_;
    std::unique_ptr<float[]> xyz_samples_;
    std::array<float, dat_matrix_reals> xyz_to_rgb_{};
    std::array<float, dat_matrix_reals> rgb_to_xyz_{};
    std::array<float, dat_color_list_reals> xyz_colors_{};
    std::array<float, dat_color_list_reals> rgb_colors_{};
    std::array<float, dat_color_list_reals> extra_colors_{};
    std::int32_t rgb_count_ = 0;
    std::array<std::array<std::uint8_t, 256>, 3> rgb_tables_{};
    String_desc name_{dsc_type_w};
};

// ---- The type evaluators. Each takes the four curve-mapped inputs v (Y, M, C, K, nominally 0..1)
// and the model data it needs, and writes three floats (not yet clamped).
//
// Corner colours are eight RGB triples (24 floats of the RGB colour list) of the corners of the cube
// of channels 0-2: corner i has bit 0 set when Y is off, bit 1 when M is off and bit 2 when C is off
// (CMY, CM, CY, C, MY, M, Y, paper).

// Type 0: each corner weighted by the product of v (channel on) or 1 - v (off), times (1 - v_3).
void dm_trilinear(std::span<const float, 4> v, Dm_list rgb_colors, std::span<float, 3> out) noexcept;
// Type 1: min, mid and max of channels 0-2 (a tie keeps the lower channel as the smaller), weights
// v_min, v_mid - v_min, v_max - v_mid and 1 - v_max; black takes from the paper weight first, then
// the single, double and triple colour weights, each reduced by 0.98 of what it gave.
void dm_tetrahedral(std::span<const float, 4> v, Dm_list rgb_colors, std::span<float, 3> out) noexcept;
// Type 2: the constant triple plus the first triples - 1 terms of a, b, c, ab, ac, bc, abc, ab², ac²,
// a²b, bc², a²c, b²c times their triples (triples is clamped to 0..14); negative components become
// 0, the rest are multiplied by (1 - v_3).
void dm_polynomial(std::span<const float, 4> v, Dm_list coefficients, std::int32_t triples,
                   std::span<float, 3> out) noexcept;
// Type 2: dm_polynomial with RGB count / 3 triples, then the 3 x 3 matrix of the first nine floats of
// the XYZ colour list, each component clamped to 0..1.
void dm_polynomial_matrix(std::span<const float, 4> v, Dm_list rgb_colors, std::int32_t rgb_count, Dm_list xyz_colors,
                          std::span<float, 3> out) noexcept;
// Type 3: the tetrahedral weights with v_min + v_3 on the all-on corner and no absorption, over the
// density corners of the extra colour list; 10^d per channel; the three primaries of the RGB colour
// list weighted by those.
void dm_density_tetrahedral(std::span<const float, 4> v, Dm_list density_corners, Dm_list primaries,
                            std::span<float, 3> out) noexcept;
// Type 4: the overlap of two coverages with overlap parameter p (square roots, lifted to
// sx + sy - 1 where that is larger, 0 below 0).
float dm_pair_overlap(float x, float y, float p) noexcept;
// Type 4: the Demichel-like areas of paper, single, double and triple overlaps (p the first float of
// the extra colour list), times (1 - v_3) when v_3 is not 0, over the corner colours.
void dm_dot_overlap(std::span<const float, 4> v, Dm_list rgb_colors, float p, std::span<float, 3> out) noexcept;
// Type 5: XYZ (white Y about 1) from the sample table: v x 100 rounded to percent (each channel first
// held to 0..100 %, so every step stays inside the grid and the ramp), the K ramp alone for paper-only
// CMY, else the trilinear grid value with the black step; a zero denominator in the black step leaves
// the grid value.
void dm_xyz_table(std::span<const float, 4> v, Dm_samples samples, std::span<float, 3> xyz) noexcept;
// Type 5: dm_xyz_table times the XYZ-to-RGB matrix.
void dm_xyz_table_rgb(std::span<const float, 4> v, Dm_samples samples, Dm_matrix xyz_to_rgb,
                      std::span<float, 3> out) noexcept;

#endif  // LUMORA_COLOR_CONVDATA_DEVICE_MODEL_H
