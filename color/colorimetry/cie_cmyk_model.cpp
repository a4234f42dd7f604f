// Ink arithmetic: the 16-corner CMYK-to-Lab estimate, its six- and seven-ink forms, and the black share.
#include "color/colorimetry/cie_convert.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

// Lab of the 16 solid combinations of a typical offset print; index = C + 2 M + 4 Y + 8 K, each term 1
// when that ink is at 100 %.
constexpr std::array<std::array<double, 3>, 16> cmyk_corners{{
    {95.14, 0.8, -2.2},      // paper
    {51.59, -38.1, -55.39},  // C
    {46.99, 81.01, -4.28},   // M
    {13.98, 34.11, -54.58},  // C M
    {89.31, -1.08, 101.9},   // Y
    {42.26, -71.39, 28.13},  // C Y
    {46.61, 73.47, 53.21},   // M Y
    {15.66, 2.15, -5.61},    // C M Y
    {10.81, 1.27, -3.46},    // K
    {9.15, -3.7, -10.71},    // C K
    {8.67, 8.74, -7.5},      // M K
    {8.41, 3.73, -12.94},    // C M K
    {12.06, -3.01, 1.54},    // Y K
    {11.57, -10.23, -3.1},   // C Y K
    {10.47, 6.9, -2.33},     // M Y K
    {9.51, -0.05, -6.05},    // C M Y K
}};

using Lab_row = std::array<float, 3>;

// Halves the buffer's first 2n entries into its first n, moving each pair towards its second entry by t.
void fold(std::array<Lab_row, 8>& buffer, std::size_t n, float t) noexcept
{
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t k = 0; k < 3; ++k) {
            const float low = buffer[2 * j][k];
            const float high = buffer[2 * j + 1][k];
            buffer[j][k] = low + (high - low) * t;
        }
    }
}

float capped(float v) noexcept
{
    return std::min(v, 100.0F);
}

}  // namespace

void cie_cmyk_to_lab_model(float c, float m, float y, float k, Float3* lab) noexcept
{
    std::array<Lab_row, 8> buffer{};
    // The first step interpolates the double corners along C; later steps work on the float results.
    const double t0 = static_cast<double>(c / 100.0F);
    for (std::size_t j = 0; j < 8; ++j) {
        for (std::size_t i = 0; i < 3; ++i) {
            const double low = cmyk_corners[2 * j][i];
            const double high = cmyk_corners[2 * j + 1][i];
            buffer[j][i] = static_cast<float>(low + (high - low) * t0);
        }
    }
    fold(buffer, 4, m / 100.0F);
    fold(buffer, 2, y / 100.0F);
    fold(buffer, 1, k / 100.0F);
    *lab = Float3{buffer[0][0], buffer[0][1], buffer[0][2]};
}

void cie_six_ink_to_lab_model(std::span<const float, 6> inks, Float3* lab) noexcept
{
    const float orange = inks[4];
    const float green = inks[5];
    cie_cmyk_to_lab_model(capped(inks[0] + 0.8F * green), capped(inks[1] + 0.7F * orange),
                          capped(inks[2] + orange + 0.8F * green), inks[3], lab);
}

void cie_seven_ink_to_lab_model(std::span<const float, 7> inks, Float3* lab) noexcept
{
    const float orange = inks[4];
    const float green = inks[5];
    const float violet = inks[6];
    cie_cmyk_to_lab_model(capped(inks[0] + 0.8F * green + 0.9F * violet), capped(inks[1] + 0.7F * orange + violet),
                          capped(inks[2] + orange + 0.8F * green), inks[3], lab);
}

float cie_black_share(std::span<const float, 4> ymck) noexcept
{
    const float y = ymck[0];
    const float m = ymck[1];
    const float c = ymck[2];
    const float k = ymck[3];
    if (static_cast<double>(k) < 0.001) {
        return 0.0F;
    }
    return k / (k + 0.075F * y + 0.592F * m + 0.687F * c);
}
