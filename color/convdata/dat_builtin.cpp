// The built-in device model's sample tables: the colours of an 11 x 11 x 11 CMY grid and an 11-step K
// ramp of a press on coated paper. The CMY colours mix the eight printed corners of the built-in
// colour list by their Demichel area weights (the Neugebauer model); the K ramp darkens the paper
// towards the measured solid black by a constant optical density per step. Paper and solid black are
// the measured values; Lab is relative to D65, with the measured Lab at both ends.
#include <array>
#include <cmath>

#include "color/convdata/dat_internal.h"
#include "color/colorimetry/cie_convert.h"
#include "color/colorimetry/float3.h"

namespace {

constexpr std::size_t triples = dat_sample_reals / 3;
constexpr std::size_t steps = dat_sample_grid_steps;
constexpr std::size_t k_ramp_start = steps * steps * steps;

// XYZ (white Y about 1) of the printed corners, indexed by the ink bits c·4 + m·2 + y.
constexpr std::array<std::array<float, 3>, 8> corner_xyz = {{
    {0.9493F, 0.999F, 1.0895F},   // paper
    {0.7554F, 0.8604F, 0.122F},   // Y
    {0.3602F, 0.1877F, 0.2625F},  // M
    {0.3106F, 0.1699F, 0.0301F},  // MY
    {0.2056F, 0.2734F, 0.7476F},  // C
    {0.09F, 0.2F, 0.0976F},       // CY
    {0.0628F, 0.0378F, 0.1999F},  // CM
    {0.0313F, 0.0358F, 0.0266F},  // CMY
}};
constexpr std::array<float, 3> solid_black_xyz = {0.0227F, 0.0238F, 0.0306F};
constexpr std::array<float, 3> paper_lab = {99.96F, -0.11F, -0.16F};
constexpr std::array<float, 3> solid_black_lab = {17.37F, -1.18F, -3.17F};

struct Samples {
    std::array<float, dat_sample_reals> xyz{};
    std::array<float, dat_sample_reals> lab{};
};

Samples make_samples()
{
    Samples s;
    const auto tone = [](std::size_t step) { return static_cast<float>(step) / static_cast<float>(steps - 1); };
    for (std::size_t c = 0; c < steps; ++c) {
        for (std::size_t m = 0; m < steps; ++m) {
            for (std::size_t y = 0; y < steps; ++y) {
                const float area[3] = {tone(c), tone(m), tone(y)};
                float* out = &s.xyz[3 * (c * steps * steps + m * steps + y)];
                for (std::size_t corner = 0; corner < corner_xyz.size(); ++corner) {
                    float weight = 1.0F;
                    for (std::size_t ink = 0; ink < 3; ++ink) {
                        const bool printed = ((corner >> (2 - ink)) & 1U) != 0;
                        weight *= printed ? area[ink] : 1.0F - area[ink];
                    }
                    for (std::size_t j = 0; j < 3; ++j) {
                        out[j] += weight * corner_xyz[corner][j];
                    }
                }
            }
        }
    }
    for (std::size_t k = 0; k < steps; ++k) {
        for (std::size_t j = 0; j < 3; ++j) {
            const float paper = corner_xyz[0][j];
            s.xyz[3 * (k_ramp_start + k) + j] = paper * std::pow(solid_black_xyz[j] / paper, tone(k));
        }
    }
    for (std::size_t t = 0; t < triples; ++t) {
        const Float3 xyz{s.xyz[3 * t] * 100.0F, s.xyz[3 * t + 1] * 100.0F, s.xyz[3 * t + 2] * 100.0F};
        Float3 lab;
        cie_xyz_to_lab_d65(xyz, &lab);
        s.lab[3 * t] = lab.x;
        s.lab[3 * t + 1] = lab.y;
        s.lab[3 * t + 2] = lab.z;
    }
    for (std::size_t j = 0; j < 3; ++j) {
        s.xyz[3 * (triples - 1) + j] = solid_black_xyz[j];
        s.lab[j] = paper_lab[j];
        s.lab[3 * k_ramp_start + j] = paper_lab[j];
        s.lab[3 * (triples - 1) + j] = solid_black_lab[j];
    }
    return s;
}

const Samples& samples()
{
    static const Samples made = make_samples();
    return made;
}

}  // namespace

namespace dat_detail {

const float* builtin_xyz_samples()
{
    return samples().xyz.data();
}

const float* builtin_lab_samples()
{
    return samples().lab.data();
}

}  // namespace dat_detail
