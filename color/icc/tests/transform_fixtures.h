// Profiles with colorimetrically sensible tables for the transform tests, made with Little CMS: a
// CMYK printer whose black is not perfectly black, n-colour printers, and a device link.
#ifndef LUMORA_COLOR_ICC_TESTS_TRANSFORM_FIXTURES_H
#define LUMORA_COLOR_ICC_TESTS_TRANSFORM_FIXTURES_H

#include <array>
#include <cstdint>
#include <span>

#include "color/icc/tests/icc_fixtures.h"

// The reflectance of full ink in the model printers: their black has Y = 100 x this.
inline constexpr double fixture_black_reflectance = 0.03;

// A version 4 CMYK output profile ("Model CMYK") whose 'A2B0' and 'B2A0' follow a subtractive model:
// each of X, Y, Z is the white's times 0.03 + 0.97 (1 - ink) (1 - k), with C, M, Y acting on X, Y, Z;
// the back table inverts it with full grey-component replacement. Header intent `header_intent`.
Bytes fixture_cmyk_model(std::uint32_t header_intent = 0);
// The same printer on a yellowish paper: its media white point is XYZ (0.78, 0.81, 0.56), not the
// illuminant's white, so absolute colorimetric rendering shows the paper.
Bytes fixture_cmyk_on_paper();

// A version 4 output profile of n inks (n = 2 to 15, space 'nCLR') with only an 'A2B0' (a grid of
// `points` per input) to Lab: the inks darken X, Y and Z by smooth weights of their own.
Bytes fixture_ncolor(int inks, int points);

// The Lab colour the n-ink model gives the inks (16-bit, one per ink): what the profile's grid samples.
std::array<double, 3> fixture_ncolor_lab(std::span<const std::uint16_t> inks);

// A device link from sRGB to sRGB with a visible change (the channels swapped R <- G <- B <- R).
Bytes fixture_rgb_link();

#endif  // LUMORA_COLOR_ICC_TESTS_TRANSFORM_FIXTURES_H
