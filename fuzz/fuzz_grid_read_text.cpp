// The text form of a colour grid, and the paths a grid read from one goes down: interpolation, the
// black test, sampling into a byte block and the table interpolation built from it, the ink-total
// pass.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "color/calib/all_linear_interpolation.h"
#include "color/calib/grid_4d.h"
#include "color/calib/grid_ink_total.h"
#include "fuzz/calib_fuzz_support.h"

// Passes the input through a scratch file to the text reader, then uses the grid in stages:
// lookups on the grid itself, a sampled block, a table interpolation built from that block, and
// last the calls that rescale and limit the grid. A rejected input ends early, once the grid is
// seen to be still empty.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = calib_fuzz::write_input(data, size);
    if (path.empty()) {
        return 0;
    }
    const std::u16string name(path.begin(), path.end());
    String_desc text(dsc_type_w);
    dsc_view_cstr_w(&text, name.c_str());
    Grid_4d grid;
    std::uint32_t flags = 0;
    if (grid_read_text(&text, &grid, &flags) != 1) {
        if (grid.n() != 0) {
            calib_fuzz::fail("a failed read changed the grid");
        }
        return 0;
    }
    // A cell needs two nodes along an axis, so n must be at least 2 before the lookups below.
    if (grid.n() < 2 || (flags & 0xFF000000U) != 0) {
        calib_fuzz::fail("a read grid without a cell, or flags beyond 24 bits");
    }
    const float corner[4] = {0.0F, 0.0F, 0.0F, 0.0F};
    float out[4];
    grid.interpolate(corner, out);
    for (int k = 0; k < 4; ++k) {
        // Compared without tolerance: at all-zero input the other nodes must add nothing, not even
        // a rounding error.
        if (out[k] != grid.node_ptr(0, 0, 0, 0)[k]) {
            calib_fuzz::fail("the first corner is not the first node");
        }
    }
    const float inside[4] = {0.3F, 0.7F, 1.0F, 0.01F};
    grid.interpolate(inside, out);
    // The same point as inside, times 100: 0.3 becomes 30.
    const float percent[4] = {30.0F, 70.0F, 100.0F, 1.0F};
    (void)grid.interpolate_percent(percent, out);
    (void)grid.alters_k();

    Cmyk_lut_block block;
    // Caps the sampling: n = 4 gives 4 points, n = 17 gives 6.
    const std::int32_t points = grid.n() < 6 ? grid.n() : 6;
    if (grid.to_lut_block(block, nullptr, nullptr, points) != 1) {
        calib_fuzz::fail("a read grid could not be sampled");
    }
    All_linear_interpolation ali;
    if (ali.build(block.bytes(), points, nullptr) == 1) {
        const std::uint16_t pixels[3][4] = {{0, 0, 0, 0}, {65535, 65535, 65535, 65535}, {1234, 40000, 65535, 7}};
        for (const auto& pixel : pixels) {
            std::uint16_t scalar[4];
            std::uint16_t vector[4];
            ali.interpolate_scalar(pixel, scalar);
            ali.interpolate_sse2(pixel, vector);
            for (int k = 0; k < 4; ++k) {
                // The scalar and SSE2 paths must match to the last bit, rounding included.
                if (scalar[k] != vector[k]) {
                    calib_fuzz::fail("the two interpolation paths disagree");
                }
            }
        }
    }
    // Scaling comes before the ink pass because its limit of 300 is a percent sum, out of 400 for
    // four full channels.
    grid.scale_to_percent();
    (void)grid.limit_ink_total(300.0F);
    return 0;
}
