// The built-in spectra: illuminants by number and the CIE standard observers.
//
// Illuminant numbers are the codes of measurement conditions in measurement files, CxF documents and
// colorimetric computations. Every built-in spectrum except U30 has 99 samples from 340 nm in steps
// of 5 nm (340..830 nm) and holds 0 outside the range where its source defines it:
//   A          Planck's radiator at 2856 K (c2 = 1.4388e-2 m K), 100 at 560 nm
//   B, C       the CIE tables (CIE 15), 340..770 nm
//   D50, D65   CIE daylight, 100 at 560 nm
//   E          equal energy, 100 everywhere
//   F2, F7, F11  the CIE tables (CIE 15), 380..780 nm
//   U30        43 samples from 360 nm in steps of 10 nm
//   blackbody  Planck's radiator at 5000 K, 100 at 560 nm
// Every other number, D55, D75, D93, F6, F8, F10 and F12 included, gives the D50 spectrum.
//
// Observer 10 is the CIE 1964 10-degree standard observer, every other number the CIE 1931 2-degree
// observer; channels 0, 1 and 2 are x-bar, y-bar and z-bar, on the same 99 samples, 0 at 340..355 nm.
//
// The records are read-only and live for the whole process; any thread may read them.
#ifndef LUMORA_COLOR_MEASUREMENT_SPECTRAL_BUILTIN_H
#define LUMORA_COLOR_MEASUREMENT_SPECTRAL_BUILTIN_H

#include <cstdint>
#include <memory>

#include "color/measurement/spectral_table.h"

// ---- Illuminant numbers.
inline constexpr std::int32_t spec_illuminant_a = 1;
inline constexpr std::int32_t spec_illuminant_b = 2;
inline constexpr std::int32_t spec_illuminant_c = 3;
inline constexpr std::int32_t spec_illuminant_d = 4;
inline constexpr std::int32_t spec_illuminant_d50 = 5;
inline constexpr std::int32_t spec_illuminant_d55 = 6;
inline constexpr std::int32_t spec_illuminant_d65 = 7;
inline constexpr std::int32_t spec_illuminant_d75 = 8;
inline constexpr std::int32_t spec_illuminant_d93 = 9;
inline constexpr std::int32_t spec_illuminant_e = 10;
inline constexpr std::int32_t spec_illuminant_f2 = 11;
inline constexpr std::int32_t spec_illuminant_f6 = 12;
inline constexpr std::int32_t spec_illuminant_f7 = 13;
inline constexpr std::int32_t spec_illuminant_f8 = 14;
inline constexpr std::int32_t spec_illuminant_f10 = 15;
inline constexpr std::int32_t spec_illuminant_f11 = 16;
inline constexpr std::int32_t spec_illuminant_f12 = 17;
inline constexpr std::int32_t spec_illuminant_u30 = 18;
inline constexpr std::int32_t spec_illuminant_blackbody = 19;

// ---- Observer numbers.
inline constexpr std::int32_t spec_observer_2deg = 2;
inline constexpr std::int32_t spec_observer_10deg = 10;

// The conditions a computation assumes when none is named.
inline constexpr std::int32_t spec_default_illuminant = spec_illuminant_d50;
inline constexpr std::int32_t spec_default_observer = spec_observer_2deg;

// The built-in spectrum of the illuminant number.
const Spectral_builtin& spec_builtin_illuminant_record(std::int32_t illuminant) noexcept;
// x-bar, y-bar or z-bar of the observer; channels other than 1 and 2 give x-bar.
const Spectral_builtin& spec_builtin_observer_record(std::int32_t observer, std::int32_t channel) noexcept;

// New tables holding those spectra (one row each), owned by the caller; null when storage runs out.
std::unique_ptr<Spectral_table> spec_builtin_illuminant(std::int32_t illuminant);
std::unique_ptr<Spectral_table> spec_builtin_observer(std::int32_t observer, std::int32_t channel);

#endif  // LUMORA_COLOR_MEASUREMENT_SPECTRAL_BUILTIN_H
