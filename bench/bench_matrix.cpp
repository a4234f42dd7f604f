// Inverting 3 x 3 matrices (the RGB-to-XYZ matrices of conversion data): mat_invert, which decomposes
// with partial pivoting and solves for each column, beside the closed-form cofactor inverse.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/bench_memory.h"
#include "color/colorimetry/dense_matrix.h"

namespace {

// Both benchmarks invert the same 1024 matrices, since make_matrices() starts from a fixed seed on
// every call. One output matrix is overwritten throughout, and the status and result of each
// inversion are passed to DoNotOptimize so that none can be dropped. Items are matrices, not
// elements.
constexpr std::size_t count = 1024;

using Matrix = std::array<float, 9>;

std::vector<Matrix> make_matrices()
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> entry(-1.0F, 1.0F);
    std::vector<Matrix> matrices(count);
    for (Matrix& m : matrices) {
        for (std::size_t i = 0; i < m.size(); ++i) {
            // Indices 0, 4 and 8 are the diagonal. Adding 3 puts it at 2 to 4 against at most 1 in
            // size elsewhere, which makes a singular matrix very unlikely.
            m[i] = entry(random) + (i % 4 == 0 ? 3.0F : 0.0F);
        }
    }
    return matrices;
}

void BM_mat_invert_3x3(benchmark::State& state)
{
    const std::vector<Matrix> matrices = make_matrices();
    Matrix out{};
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (const Matrix& m : matrices) {
            benchmark::DoNotOptimize(mat_invert(m.data(), 3, out.data()));
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_mat_invert_3x3);

// Baseline: the adjugate divided by the determinant.
int cofactor_inverse(const Matrix& m, Matrix& out)
{
    // Cofactors of the first row, used for the determinant and again as the first column of the
    // inverse.
    const float c00 = m[4] * m[8] - m[5] * m[7];
    const float c01 = m[5] * m[6] - m[3] * m[8];
    const float c02 = m[3] * m[7] - m[4] * m[6];
    const float det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    // An exact test: a tiny determinant still passes. On zero, out is left untouched.
    if (det == 0.0F) {
        return 0;
    }
    const float f = 1.0F / det;
    // The cofactors are written transposed. For the diagonal matrix 2, 4, 5, c00 is 20 and det is
    // 40, so out[0] = 20 / 40 = 0.5.
    out = {c00 * f, (m[2] * m[7] - m[1] * m[8]) * f, (m[1] * m[5] - m[2] * m[4]) * f,
           c01 * f, (m[0] * m[8] - m[2] * m[6]) * f, (m[2] * m[3] - m[0] * m[5]) * f,
           c02 * f, (m[1] * m[6] - m[0] * m[7]) * f, (m[0] * m[4] - m[1] * m[3]) * f};
    return 1;
}

void BM_cofactor_inverse_3x3(benchmark::State& state)
{
    const std::vector<Matrix> matrices = make_matrices();
    Matrix out{};
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (const Matrix& m : matrices) {
            benchmark::DoNotOptimize(cofactor_inverse(m, out));
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_cofactor_inverse_3x3);

}  // namespace
