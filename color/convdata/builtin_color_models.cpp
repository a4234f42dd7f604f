/*
 * Converts colours with built-in tables, in two directions that share no data. RGB to CMYK is
 * integer work at 8-bit precision: densities give raw inks, a correction cell adjusts them, black
 * is taken out, and output tables give the final bytes. CMYK to RGB interpolates a density for
 * each ink from printed samples, adds the four and turns the sum back into light. Its samples are
 * converted to densities once, on first use, and are only read after that.
 */
#include "color/convdata/builtin_color_models.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

std::int32_t clamp_index(std::int32_t v, std::int32_t high) noexcept
{
    return std::clamp(v, 0, high);
}

// Ink sums can leave the table range at either end; clamping makes them use the first or last
// entry.
std::size_t at(std::int32_t v, std::int32_t high) noexcept
{
    return static_cast<std::size_t>(clamp_index(v, high));
}

// The 8-bit value of a 16-bit word: ((w + 129) x 255) >> 16.
std::size_t byte_of_word(std::uint16_t w) noexcept
{
    // Rounds to the nearest byte: 128 gives 0, 129 gives 1, 65535 gives 255. A byte times 257
    // comes back unchanged.
    return static_cast<std::size_t>(((static_cast<std::uint32_t>(w) + 129U) * 255U) >> 16);
}

}  // namespace

bool cc_builtin_rgb_to_cmyk16(std::span<const std::uint16_t, 3> rgb, std::span<std::uint16_t, 4> cmyk) noexcept
{
    const Rgb_to_cmyk_tables& t = rgb_to_cmyk_tables;
    const std::size_t r = byte_of_word(rgb[0]);
    const std::size_t g = byte_of_word(rgb[1]);
    const std::size_t b = byte_of_word(rgb[2]);
    const std::int32_t dr = t.density[r];
    const std::int32_t dg = t.density[g];
    const std::int32_t db = t.density[b];

    // Integer division truncates toward zero, as the tables were made for.
    std::int32_t y = (t.y_from_red * dr + t.y_from_green * dg) / 16 + t.w_y[b];
    std::int32_t m = (t.m_from_red * dr + t.m_from_blue * db) / 16 + t.w_m[g];
    std::int32_t c = (t.c_from_blue * db + t.c_from_green * dg) / 16 + t.w_c[r];

    // The q tables count from 1 and must stay within 1 to 16, or cells would overlap. Steps 3, 2
    // and 1 for y, m and c give 2 + 16 + 0 = 18.
    const std::size_t cell = static_cast<std::size_t>(t.q_y[at(y, rgb_cmyk_ink_max)] - 1) +
                             16 * static_cast<std::size_t>(t.q_m[at(m, rgb_cmyk_ink_max)] - 1) +
                             256 * static_cast<std::size_t>(t.q_c[at(c, rgb_cmyk_ink_max)] - 1);
    y += t.s_y[cell];
    m += t.s_m[cell];
    c += t.s_c[cell];

    // The smallest candidate wins, so the ink that allows least black decides. k then indexes the
    // removal tables without clamping.
    const std::uint16_t k = std::min(
        {t.k_y[at(y, rgb_cmyk_black_max)], t.k_m[at(m, rgb_cmyk_black_max)], t.k_c[at(c, rgb_cmyk_black_max)]});
    y -= t.r_y[k];
    m -= t.r_m[k];
    c -= t.r_c[k];

    const auto word = [](std::uint8_t byte) { return static_cast<std::uint16_t>(byte * 257); };
    cmyk[0] = word(t.o_c[at(c, rgb_cmyk_ink_max)]);
    cmyk[1] = word(t.o_m[at(m, rgb_cmyk_ink_max)]);
    cmyk[2] = word(t.o_y[at(y, rgb_cmyk_ink_max)]);
    cmyk[3] = word(t.o_k[at(k, rgb_cmyk_black_max)]);
    return true;
}

// Levels of the four inks (Y, M, C, K) and the R, G, B printed at each.
const Density_samples density_samples{{{
    {{255, 192, 160, 118, 83, 55, 25, 0},
     {{{255, 255, 255, 255, 255, 255, 255, 255},
       {212, 220, 225, 231, 241, 248, 251, 255},
       {23, 37, 50, 70, 120, 181, 210, 255}}}},
    {{255, 192, 160, 128, 96, 64, 32, 0},
     {{{203, 213, 221, 225, 233, 245, 250, 255},
       {19, 33, 51, 62, 95, 162, 202, 255},
       {102, 124, 145, 155, 180, 217, 235, 255}}}},
    {{255, 192, 160, 128, 108, 79, 46, 0},
     {{{25, 47, 55, 76, 103, 157, 190, 255},
       {116, 142, 149, 166, 181, 212, 228, 255},
       {228, 235, 236, 240, 243, 248, 251, 255}}}},
    {{255, 192, 160, 128, 96, 64, 32, 0},
     {{{10, 31, 48, 71, 112, 163, 214, 255},
       {10, 31, 48, 71, 112, 163, 214, 255},
       {10, 31, 48, 71, 112, 163, 214, 255}}}},
}}};

namespace {

std::once_flag density_once;
Density_samples density_copy;

void make_density_copy() noexcept
{
    density_copy = density_samples;
    for (Density_ramp& ink : density_copy.inks) {
        for (auto& channel : ink.rgb) {
            for (float& v : channel) {
                // Natural logarithm, to match the exp in the conversion. Paper white, 255, becomes
                // density 0; the lowest sample is 10, so log never sees 0.
                v = -std::log(v / 255.0F);
            }
        }
    }
}

}  // namespace

const Density_samples& cc_density_working_copy() noexcept
{
    // Threads that arrive during the first call wait until the copy is complete.
    std::call_once(density_once, make_density_copy);
    return density_copy;
}

void cc_builtin_cmyk_to_rgb(std::span<const float, 4> ymck, std::span<float, 3> rgb) noexcept
{
    const Density_samples& samples = cc_density_working_copy();
    std::array<float, 3> density{};
    for (std::size_t i = 0; i < 4; ++i) {
        const Density_ramp& ink = samples.inks[i];
        const float v = ymck[i] * 2.55F;
        std::size_t j = 0;
        // Levels fall from 255 to 0, so this stops at the first one not above v. Yellow at 40 % is
        // 102, between 118 and 83: t is 16 / 35, about 0.457.
        while (j < density_levels - 1 && !(ink.levels[j] <= v)) {
            ++j;
        }
        for (std::size_t ch = 0; ch < 3; ++ch) {
            const auto& d = ink.rgb[ch];
            // At j == 0 there is no level above to interpolate from.
            if (v == ink.levels[j] || j == 0) {
                density[ch] += d[j];
            } else {
                const float t = (v - ink.levels[j - 1]) / (ink.levels[j] - ink.levels[j - 1]);
                density[ch] += d[j - 1] + t * (d[j] - d[j - 1]);
            }
        }
    }
    for (std::size_t ch = 0; ch < 3; ++ch) {
        // Adding densities multiplies the light fractions the inks let through.
        const float v = std::exp(-density[ch]) * 255.0F;
        rgb[ch] = v >= 0.0F ? v : 0.0F;
    }
}
