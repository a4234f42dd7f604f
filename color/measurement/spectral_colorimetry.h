// Colorimetry of spectra: white points of the built-in illuminants, XYZ and CIELAB of spectral rows,
// and the default measurement conditions of CxF imports.
//
// Computations follow CIE 15: the illuminant and the colour-matching functions are brought to the
// spectra's sampling (Spectral_table::resample), products are summed in single precision over the
// samples, and XYZ is normalised so that the perfect white has Y = 100. Illuminant and observer
// numbers are those of spectral_builtin.h. Nothing here keeps state; any thread may call.
#ifndef LUMORA_COLOR_MEASUREMENT_SPECTRAL_COLORIMETRY_H
#define LUMORA_COLOR_MEASUREMENT_SPECTRAL_COLORIMETRY_H

#include <cstdint>
#include <span>

#include "color/colorimetry/cie_convert.h"
#include "color/measurement/spectral_table.h"
#include "rtl/text/cond_value.h"

// XYZ of the perfect white under the built-in illuminant and observer, the observer brought to the
// illuminant's sampling: X = 100 S0 / S1, Y = 100, Z = 100 S2 / S1, S_k the mean of the illuminant
// times channel k. Illuminant 0 means D50 (5), observer 0 the 2-degree observer. 1; 0, with `out`
// untouched, when storage runs out.
[[nodiscard]] int spec_white_point(std::int32_t illuminant, std::int32_t observer, Float3* out);
// spec_white_point of D50 and the 2-degree observer, for callers that want the default white as it
// stands; `out` stays untouched when storage runs out. Returns `out`.
Float3* spec_default_white_point(Float3* out);

// The tabulated white point of the illuminant number, exactly as tabulated: A (109.85, 100, 35.58),
// C (98.07, 100, 118.23), D50 (96.42, 100, 82.49), D55 (95.6, 100, 92.14), D65 (95.04, 100, 108.89),
// D75 (94.96, 100, 122.61), D93 (95.28, 100, 141.41), E (100, 100, 100), F2, F7 and F11; every other
// number, B included, gives D50.
void spec_white_point_by_index(Float3* out, std::int32_t illuminant) noexcept;

// Receives each row's colour, for callers that keep it in records of their own (a measurement file's
// value table).
class Spec_color_records {
public:
    virtual ~Spec_color_records() = default;
    virtual void put(std::int32_t row, const Float3& xyz, const Float3& lab) = 0;
};

// XYZ and CIELAB of every row of the spectra under the built-in illuminant and observer, the Lab
// against the white the same spectra give (returned through `white`). Each output is optional: `lab`
// and `xyz` take one triple per row (an empty span for none), `records` receives both per row.
// 1 on success. 0, with nothing written, when a span given is shorter than the rows, when storage
// runs out, or when the spectra's sampling lies wholly outside the observer's range (the white's Y sum
// is 0 and no colour can be normalised).
[[nodiscard]] int spec_to_xyz_and_lab(const Spectral_table& spectra, std::int32_t illuminant, std::int32_t observer,
                                      std::span<Float3> lab, std::span<Float3> xyz, Float3* white = nullptr,
                                      Spec_color_records* records = nullptr);
// spec_to_xyz_and_lab telling storage that runs out apart from the other failures: 1; zazo_vmgeterr
// when storage runs out; 0 for a span too short or a sampling outside the observer's range. Nothing
// is written unless it answers 1.
[[nodiscard]] Cond_value spec_to_xyz_and_lab_status(const Spectral_table& spectra, std::int32_t illuminant,
                                                    std::int32_t observer, std::span<Float3> lab, std::span<Float3> xyz,
                                                    Float3* white = nullptr, Spec_color_records* records = nullptr);

// The default measurement conditions of CxF imports, from the 32-bit setting "CxfDefaultU30Deg10"
// under the settings subkey "Test" (reg_get_dword: the user's, then the machine's, default 0):
// non-zero gives U30 (18) and the 10-degree observer and returns 1; zero gives D50 (5) and the
// 2-degree observer and returns 0.
int spec_default_cxf_conditions(std::int32_t* illuminant, std::int32_t* observer);

#endif  // LUMORA_COLOR_MEASUREMENT_SPECTRAL_COLORIMETRY_H
