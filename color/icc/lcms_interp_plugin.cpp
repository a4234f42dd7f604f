// The library's own interpolation for Little CMS grids with many inputs: simplex interpolation, which
// walks from the grid cell's base corner to its far corner one dimension at a time, in order of
// falling fraction, and so reads inputs + 1 nodes per output instead of the 2^inputs that multilinear
// interpolation needs.
#include "color/icc/lcms_backend.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>

#include "color/icc/lcms_backend_internal.h"
#include "rtl/text/sort_util.h"

namespace {

constexpr cmsUInt32Number interp_plugin_version = 2030;
constexpr std::uint32_t default_threshold = 4;
constexpr std::uint32_t largest_threshold = 8;

std::atomic<std::uint32_t> threshold{default_threshold};

using Strides = std::array<std::size_t, icc_interp_max_inputs>;

// Entries between neighbouring nodes along each input, input 0 varying slowest. Computed on every
// call: the routine keeps nothing between calls.
void grid_strides(const cmsInterpParams& params, Strides& stride) noexcept
{
    const std::uint32_t inputs = params.nInputs;
    stride[inputs - 1] = params.nOutputs;
    for (std::uint32_t k = inputs - 1; k > 0; --k) {
        stride[k - 1] = stride[k] * params.nSamples[k];
    }
}

// The factory hands out only grids the working store holds; anything else reaching a routine (a
// caller that bypassed the factory) is left untouched rather than read out of bounds.
bool fits_store(const cmsInterpParams& params) noexcept
{
    return params.nInputs >= 1 && params.nInputs <= icc_interp_max_inputs && params.nOutputs >= 1 &&
           params.nOutputs <= icc_interp_max_outputs;
}

}  // namespace

void icc_interp_simplex16(const cmsUInt16Number input[], cmsUInt16Number output[], const cmsInterpParams* params)
{
    if (params == nullptr || !fits_store(*params)) {
        return;
    }
    const auto* table = static_cast<const cmsUInt16Number*>(params->Table);
    const int inputs = static_cast<int>(params->nInputs);
    const std::size_t outputs = params->nOutputs;
    Strides stride{};
    grid_strides(*params, stride);

    // Cell and fraction per input. x * domain < 65536 * domain, so the cell is at most domain - 1 and
    // its far corner is still inside the grid.
    std::array<int, icc_interp_max_inputs> negated_fraction{};
    std::array<int, icc_interp_max_inputs> dimension{};
    std::size_t corner = 0;
    for (int k = 0; k < inputs; ++k) {
        const std::uint64_t v = static_cast<std::uint64_t>(input[k]) * params->Domain[k];
        corner += static_cast<std::size_t>(v >> 16) * stride[static_cast<std::size_t>(k)];
        negated_fraction[static_cast<std::size_t>(k)] = -static_cast<int>(v & 0xFFFFU);
        dimension[static_cast<std::size_t>(k)] = k;
    }
    util_shell_sort_int(inputs, negated_fraction.data(), dimension.data(), nullptr);

    std::array<double, icc_interp_max_outputs> sum{};
    for (std::size_t o = 0; o < outputs; ++o) {
        sum[o] = table[corner + o];
    }
    for (int i = 0; i < inputs; ++i) {
        const int fraction = -negated_fraction[static_cast<std::size_t>(i)];
        // Sorted by falling fraction: once one is 0 the rest are, and a step of weight 0 changes
        // nothing (and would leave a grid of one sample along that input).
        if (fraction == 0) {
            break;
        }
        const std::size_t next = corner + stride[static_cast<std::size_t>(dimension[static_cast<std::size_t>(i)])];
        const double weight = fraction / 65535.0;
        for (std::size_t o = 0; o < outputs; ++o) {
            sum[o] += (static_cast<double>(table[next + o]) - static_cast<double>(table[corner + o])) * weight;
        }
        corner = next;
    }
    for (std::size_t o = 0; o < outputs; ++o) {
        output[o] = static_cast<cmsUInt16Number>(std::clamp(sum[o], 0.0, 65535.0));
    }
}

void icc_interp_simplex_float(const cmsFloat32Number input[], cmsFloat32Number output[], const cmsInterpParams* params)
{
    if (params == nullptr || !fits_store(*params)) {
        return;
    }
    const auto* table = static_cast<const cmsFloat32Number*>(params->Table);
    const int inputs = static_cast<int>(params->nInputs);
    const std::size_t outputs = params->nOutputs;
    Strides stride{};
    grid_strides(*params, stride);

    std::array<float, icc_interp_max_inputs> negated_fraction{};
    std::array<int, icc_interp_max_inputs> dimension{};
    std::size_t corner = 0;
    for (int k = 0; k < inputs; ++k) {
        const auto domain = params->Domain[k];
        // Inputs outside 0..1 (and NaN) are clamped so that every read stays inside the table.
        const float x = std::isnan(input[k]) ? 0.0F : std::clamp(input[k], 0.0F, 1.0F);
        const float v = static_cast<float>(domain) * x;
        auto cell = static_cast<std::uint32_t>(v);
        float fraction = v - static_cast<float>(cell);
        // x = 1 takes the last cell with fraction 1, which lands on the last node.
        if (cell >= domain) {
            cell = domain > 0 ? domain - 1 : 0;
            fraction = domain > 0 ? 1.0F : 0.0F;
        }
        corner += static_cast<std::size_t>(cell) * stride[static_cast<std::size_t>(k)];
        negated_fraction[static_cast<std::size_t>(k)] = -fraction;
        dimension[static_cast<std::size_t>(k)] = k;
    }
    util_shell_sort_float_records(inputs, negated_fraction.data(), dimension.data(), sizeof(int));

    std::array<double, icc_interp_max_outputs> sum{};
    for (std::size_t o = 0; o < outputs; ++o) {
        sum[o] = table[corner + o];
    }
    for (int i = 0; i < inputs; ++i) {
        const float fraction = -negated_fraction[static_cast<std::size_t>(i)];
        if (!(fraction > 0.0F)) {
            break;
        }
        const std::size_t next = corner + stride[static_cast<std::size_t>(dimension[static_cast<std::size_t>(i)])];
        for (std::size_t o = 0; o < outputs; ++o) {
            sum[o] += (static_cast<double>(table[next + o]) - static_cast<double>(table[corner + o])) * fraction;
        }
        corner = next;
    }
    for (std::size_t o = 0; o < outputs; ++o) {
        output[o] = static_cast<cmsFloat32Number>(sum[o]);
    }
}

cmsInterpFunction icc_interp_factory(cmsUInt32Number inputs, cmsUInt32Number outputs, cmsUInt32Number flags)
{
    cmsInterpFunction routine{};
    routine.Lerp16 = nullptr;
    if ((flags & CMS_LERP_FLAGS_TRILINEAR) != 0 || inputs <= threshold.load(std::memory_order_relaxed) ||
        inputs > icc_interp_max_inputs || outputs < 1 || outputs > icc_interp_max_outputs) {
        return routine;
    }
    if ((flags & CMS_LERP_FLAGS_FLOAT) != 0) {
        routine.LerpFloat = icc_interp_simplex_float;
    } else {
        routine.Lerp16 = icc_interp_simplex16;
    }
    return routine;
}

cmsPluginInterpolation icc_interp_plugin = {
    {cmsPluginMagicNumber, interp_plugin_version, cmsPluginInterpolationSig, nullptr},
    icc_interp_factory,
};

void icc_interp_set_threshold(std::uint32_t n) noexcept
{
    if (n <= largest_threshold) {
        threshold.store(n, std::memory_order_relaxed);
    }
}

std::uint32_t icc_interp_threshold() noexcept
{
    return threshold.load(std::memory_order_relaxed);
}
