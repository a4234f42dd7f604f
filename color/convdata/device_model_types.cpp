// The six evaluators of the built-in device model (device_model.h).
#include <algorithm>
#include <array>
#include <cmath>

#include "color/convdata/device_model.h"
#include "color/colorimetry/dense_matrix.h"

namespace {

using Triple = std::array<float, 3>;

// Colour lists are flat, three reals to a triple, so index 2 reads elements 6, 7 and 8. The index
// is not checked: the list must hold at least 3 × (index + 1) reals.
Triple corner(Dm_list colors, std::size_t index) noexcept
{
    return {colors[3 * index], colors[3 * index + 1], colors[3 * index + 2]};
}

// Adds to what out already holds, so callers first fill it with zeros or a starting colour.
void add_weighted(std::span<float, 3> out, float weight, const Triple& color) noexcept
{
    for (std::size_t j = 0; j < 3; ++j) {
        out[j] += weight * color[j];
    }
}

// Channels 0-2 by value. A tie keeps the lower channel first: channel 1 is the smaller of the first
// two only when it is below channel 0; channel 2 is the middle one when below the larger of the two,
// the smallest when below both.
struct Order {
    std::size_t min;
    std::size_t mid;
    std::size_t max;
};

// For 0.2, 0.5, 0.1 the first test leaves min 0 and max 1; channel 2 is below channel 0, so it
// becomes min, 0 becomes mid and 1 stays max. The fourth value, black, takes no part.
Order order_of(std::span<const float, 4> v) noexcept
{
    Order o{0, 0, 1};
    if (v[1] < v[0]) {
        o = {1, 0, 0};
    }
    if (v[2] < v[o.min]) {
        o.mid = o.min;
        o.min = 2;
    } else if (v[2] < v[o.max]) {
        o.mid = 2;
    } else {
        o.mid = o.max;
        o.max = 2;
    }
    return o;
}

// The corner with only the given channel off, and the one with only the given channel on.
std::size_t corner_without(std::size_t channel) noexcept
{
    return std::size_t{1} << channel;
}

// A set bit in a corner index means that channel is off. The paper index has all three bits set,
// so clearing one switches just that channel on.
std::size_t corner_with_only(std::size_t channel) noexcept
{
    return device_model_paper & ~(std::size_t{1} << channel);
}

// The four weights of a tetrahedral mix: all on, min channel off, only max channel on, paper.
std::array<float, 4> tetra_weights(std::span<const float, 4> v, const Order& o) noexcept
{
    // Sorting keeps the differences from going negative for ordered input, and the four terms
    // cancel to a total of 1. Values 0.2, 0.5, 0.1 give 0.1, 0.1, 0.3 and 0.5.
    return {v[o.min], v[o.mid] - v[o.min], v[o.max] - v[o.mid], 1.0F - v[o.max]};
}

// The weights must come in the order of tetra_weights. Going down the list, the corners lose one
// channel at a time, smallest first, until paper is left.
void tetra_mix(const std::array<float, 4>& w, const Order& o, Dm_list colors, std::span<float, 3> out) noexcept
{
    std::fill(out.begin(), out.end(), 0.0F);
    add_weighted(out, w[0], corner(colors, 0));
    add_weighted(out, w[1], corner(colors, corner_without(o.min)));
    add_weighted(out, w[2], corner(colors, corner_with_only(o.max)));
    add_weighted(out, w[3], corner(colors, device_model_paper));
}

// ---- The measured table of type 5.

constexpr std::size_t grid_steps = dat_sample_grid_steps;
// The black ramp follows the grid in the same sample list, so this triple index is its 0 % entry.
constexpr std::size_t ramp_start = grid_steps * grid_steps * grid_steps;
constexpr float black_weight_per_percent = 0.75F;

// A percent as its 10 % step and the remainder in it; 100 % is the last step's far edge.
struct Step {
    std::size_t q;
    float r;
};

// 37 gives step 3 and remainder 7. The cap on q keeps q + 1 a valid node, so the interpolation can
// read the upper neighbour even at 100 %, where remainder 10 makes the fraction 1.
Step step_of(std::int32_t percent) noexcept
{
    const auto q = static_cast<std::size_t>(percent / 10);
    if (q > grid_steps - 2) {
        return {grid_steps - 2, 10.0F};
    }
    return {q, static_cast<float>(percent % 10)};
}

Triple sample(Dm_samples samples, std::size_t triple) noexcept
{
    return {samples[3 * triple], samples[3 * triple + 1], samples[3 * triple + 2]};
}

Triple lerp(const Triple& a, const Triple& b, float fraction) noexcept
{
    return {a[0] + (b[0] - a[0]) * fraction, a[1] + (b[1] - a[1]) * fraction, a[2] + (b[2] - a[2]) * fraction};
}

Triple ramp_at(Dm_samples samples, const Step& k) noexcept
{
    return lerp(sample(samples, ramp_start + k.q), sample(samples, ramp_start + k.q + 1), k.r / 10.0F);
}

Triple grid_at(Dm_samples samples, const std::array<Step, 3>& s) noexcept
{
    // Y runs fastest in the grid and C slowest; the offsets choose the lower or upper neighbour on
    // each axis.
    const auto node = [&](std::size_t dy, std::size_t dm, std::size_t dc) {
        return sample(samples, grid_steps * grid_steps * (s[2].q + dc) + grid_steps * (s[1].q + dm) + s[0].q + dy);
    };
    // Channel 0 (Y) first, then 1 (M), then 2 (C).
    std::array<Triple, 4> along_y{};
    for (std::size_t dm = 0; dm < 2; ++dm) {
        for (std::size_t dc = 0; dc < 2; ++dc) {
            along_y[2 * dm + dc] = lerp(node(0, dm, dc), node(1, dm, dc), s[0].r / 10.0F);
        }
    }
    // along_y is indexed 2 × dm + dc, so entries 0 and 2 are the two M neighbours at the lower C
    // node, and 1 and 3 those at the upper one.
    const Triple c0 = lerp(along_y[0], along_y[2], s[1].r / 10.0F);
    const Triple c1 = lerp(along_y[1], along_y[3], s[1].r / 10.0F);
    return lerp(c0, c1, s[2].r / 10.0F);
}

// The black step: the grid colour darkened to the ramp's lightness, its chromaticity pulled towards the
// ramp's by 0.75 % per percent of black left in the 10 % step. Any zero denominator leaves the colour.
Triple with_black(Dm_samples samples, const Triple& xyz, const Step& k) noexcept
{
    const Triple ramp = ramp_at(samples, k);
    const float ramp_sum = ramp[0] + ramp[1] + ramp[2];
    const float sum = xyz[0] + xyz[1] + xyz[2];
    const float paper_y = samples[3 * ramp_start + 1];
    if (ramp_sum == 0.0F || sum == 0.0F || paper_y == 0.0F) {
        return xyz;
    }
    const float kx = ramp[0] / ramp_sum;
    const float ky = ramp[1] / ramp_sum;
    // The ramp's Y relative to its own 0 % entry is the share of light that black leaves, and it
    // scales the grid colour's Y.
    const float lightness = ramp[1] / paper_y * xyz[1];
    // At 35 % black the remainder is 5 and w is 0.9625, so 3.75 % of the chromaticity comes from
    // the ramp. At 30 % the remainder is 0 and the grid colour's chromaticity is kept.
    const float w = (100.0F - black_weight_per_percent * k.r) / 100.0F;
    const float x = kx + (xyz[0] / sum - kx) * w;
    const float y = ky + (xyz[1] / sum - ky) * w;
    if (y == 0.0F) {
        return xyz;
    }
    // Back from chromaticity x, y and lightness Y to XYZ; this divides by y, hence the test before
    // it.
    return {x / y * lightness, lightness, (1.0F - x - y) / y * lightness};
}

// v x 100, held to 0..100 % (not a number as 0), rounded half away from zero.
std::int32_t percent_of(float v) noexcept
{
    // The value is held to the range before the cast, because converting an out-of-range real to
    // an integer is undefined. 0.375 becomes 37.5 and then 38.
    const float p = v * 100.0F;
    const float held = p >= 0.0F ? (p <= 100.0F ? p : 100.0F) : 0.0F;
    return static_cast<std::int32_t>(held + 0.5F);
}

}  // namespace

// Each corner weighs the product of v for its channels that are on and 1 - v for those off. With
// 0.5, 0.5, 0 the four corners without channel 2 get 0.25 each. Black then scales the whole sum by
// 1 - v[3].
void dm_trilinear(std::span<const float, 4> v, Dm_list rgb_colors, std::span<float, 3> out) noexcept
{
    std::fill(out.begin(), out.end(), 0.0F);
    for (std::size_t i = 0; i < device_model_corners; ++i) {
        float weight = 1.0F;
        for (std::size_t ch = 0; ch < 3; ++ch) {
            const bool off = ((i >> ch) & 1U) != 0;
            weight *= off ? 1.0F - v[ch] : v[ch];
        }
        add_weighted(out, weight, corner(rgb_colors, i));
    }
    for (float& x : out) {
        x *= 1.0F - v[3];
    }
}

void dm_tetrahedral(std::span<const float, 4> v, Dm_list rgb_colors, std::span<float, 3> out) noexcept
{
    const Order o = order_of(v);
    std::array<float, 4> w = tetra_weights(v, o);
    float k = v[3];
    // Black covers paper first, then the corners with more and more ink, and leaves 2 % of each
    // share it takes. With weights 0.1, 0.1, 0.3, 0.5 and black 0.6, paper drops to 0.01 and the
    // third weight to 0.202.
    for (std::size_t j = w.size(); j-- > 0 && k > 0.0F;) {
        const float take = std::min(w[j], k);
        k -= take;
        w[j] -= 0.98F * take;
    }
    tetra_mix(w, o, rgb_colors, out);
}

void dm_polynomial(std::span<const float, 4> v, Dm_list coefficients, std::int32_t triples,
                   std::span<float, 3> out) noexcept
{
    const float a = v[0];
    const float b = v[1];
    const float c = v[2];
    // The order of the terms is fixed by the coefficient list: term i is multiplied by triple i +
    // 1, since triple 0 is the constant.
    const std::array<float, device_model_poly_triples_max - 1> terms = {
        a, b, c, a * b, a * c, b * c, a * b * c, a * b * b, a * c * c, a * a * b, b * c * c, a * a * c, b * b * c};
    const auto n = static_cast<std::size_t>(std::clamp(triples, 0, device_model_poly_triples_max));
    const Triple constant = corner(coefficients, 0);
    std::copy(constant.begin(), constant.end(), out.begin());
    // n counts the constant too, so n = 4 adds just a, b and c. Writing i + 2 <= n avoids the
    // unsigned wrap that n - 1 would give at 0. The constant is read whatever n is, so the list
    // needs at least one triple.
    for (std::size_t i = 0; i + 2 <= n; ++i) {
        add_weighted(out, terms[i], corner(coefficients, i + 1));
    }
    for (float& x : out) {
        x = x < 0.0F ? 0.0F : x * (1.0F - v[3]);
    }
}

void dm_polynomial_matrix(std::span<const float, 4> v, Dm_list rgb_colors, std::int32_t rgb_count, Dm_list xyz_colors,
                          std::span<float, 3> out) noexcept
{
    std::array<float, 3> p{};
    // rgb_count counts single reals, hence the division into triples. Black and the floor at 0 are
    // already applied to p before the matrix sees it.
    dm_polynomial(v, rgb_colors, rgb_count / 3, p);
    mat_multiply_vector(3, p.data(), xyz_colors.data(), out.data());
    for (float& x : out) {
        // Written so that a NaN fails the first comparison and becomes 0.
        x = x >= 0.0F ? (x <= 1.0F ? x : 1.0F) : 0.0F;
    }
}

void dm_density_tetrahedral(std::span<const float, 4> v, Dm_list density_corners, Dm_list primaries,
                            std::span<float, 3> out) noexcept
{
    const Order o = order_of(v);
    std::array<float, 4> w = tetra_weights(v, o);
    // Black counts as extra weight on the corner with all three inks on, so the weights then total
    // 1 + v[3].
    w[0] += v[3];
    std::array<float, 3> d{};
    tetra_mix(w, o, density_corners, d);
    std::fill(out.begin(), out.end(), 0.0F);
    for (std::size_t i = 0; i < 3; ++i) {
        // The mixed values are exponents of ten, each giving the amount of one primary; adding in
        // the exponent multiplies the amounts.
        add_weighted(out, std::pow(10.0F, d[i]), corner(primaries, i));
    }
}

// Treats the dots as squares of sides sqrt(x) and sqrt(y) whose centres lie p apart along one
// axis. Their common length there is half the summed sides less p, and across it the smaller side.
// Areas 0.25 and 0.25 with p 0.2 give 0.3 × 0.5 = 0.15.
float dm_pair_overlap(float x, float y, float p) noexcept
{
    const float sx = std::sqrt(x);
    const float sy = std::sqrt(y);
    const float m = std::min(sx, sy);
    float o = (sx + sy) / 2.0F - p;
    // Two sides longer together than the unit cell must overlap by at least the excess, whatever p
    // is.
    const float lifted = sx + sy - 1.0F;
    if (lifted > 0.0F && lifted > o) {
        o = lifted;
    }
    return o < 0.0F ? 0.0F : std::min(o, m) * m;
}

void dm_dot_overlap(std::span<const float, 4> v, Dm_list rgb_colors, float p, std::span<float, 3> out) noexcept
{
    const float a = v[0];
    const float b = v[1];
    const float c = v[2];
    const float ab = dm_pair_overlap(a, b, p);
    const float ac = dm_pair_overlap(a, c, p);
    const float bc = dm_pair_overlap(b, c, p);
    float abc = 0.0F;
    // The triple overlap is taken through the smallest ink: the shares of it covered by the other
    // two are multiplied as if independent. Pairs of 0.15 on inks of 0.25 give 0.15 × 0.15 / 0.25
    // = 0.09. An ink of 0 gives 0 instead of a division by zero.
    if (a > c && b > c) {
        abc = c == 0.0F ? 0.0F : bc * ac / c;
    } else if (a > b) {
        abc = b == 0.0F ? 0.0F : bc * ab / b;
    } else {
        abc = a == 0.0F ? 0.0F : ac * ab / a;
    }
    // Splits the overlaps into disjoint areas, so each spot is counted once. With inks of 0.25,
    // pairs of 0.15 and a triple of 0.09, each pair alone covers 0.06, each ink alone 0.04, and
    // paper keeps 0.61.
    const float ab_only = ab - abc;
    const float ac_only = ac - abc;
    const float bc_only = bc - abc;
    const float a_only = a - ab_only - ac_only - abc;
    const float b_only = b - bc_only - ab_only - abc;
    const float c_only = c - bc_only - ac_only - abc;
    const float paper = std::max(0.0F, 1.0F - (a_only + b_only + ab_only + c_only + ac_only + bc_only + abc));
    // Areas by corner index: all three, M+C, Y+C, C, Y+M, M, Y, paper.
    std::array<float, device_model_corners> areas = {abc, bc_only, ac_only, c_only, ab_only, b_only, a_only, paper};
    if (v[3] != 0.0F) {
        for (float& area : areas) {
            area *= 1.0F - v[3];
        }
    }
    std::fill(out.begin(), out.end(), 0.0F);
    for (std::size_t i = 0; i < areas.size(); ++i) {
        add_weighted(out, areas[i], corner(rgb_colors, i));
    }
}

void dm_xyz_table(std::span<const float, 4> v, Dm_samples samples, std::span<float, 3> xyz) noexcept
{
    std::array<std::int32_t, 4> percent{};
    std::transform(v.begin(), v.end(), percent.begin(), percent_of);
    const Step k = step_of(percent[3]);
    Triple result{};
    // The test is on rounded percents, so inks below half a percent count as absent and pure black
    // is read straight from the measured ramp.
    if (percent[0] == 0 && percent[1] == 0 && percent[2] == 0) {
        result = ramp_at(samples, k);
    } else {
        result = grid_at(samples, {step_of(percent[0]), step_of(percent[1]), step_of(percent[2])});
        if (percent[3] != 0) {
            result = with_black(samples, result, k);
        }
    }
    std::copy(result.begin(), result.end(), xyz.begin());
}

void dm_xyz_table_rgb(std::span<const float, 4> v, Dm_samples samples, Dm_matrix xyz_to_rgb,
                      std::span<float, 3> out) noexcept
{
    std::array<float, 3> xyz{};
    dm_xyz_table(v, samples, xyz);
    // The matrix result is passed on unclamped, so out can lie outside 0..1.
    mat_multiply_vector(3, xyz.data(), xyz_to_rgb.data(), out.data());
}
