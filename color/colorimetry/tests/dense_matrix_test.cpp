// Dense matrices: inverses checked by multiplying back, the pivoting through the permutation, the
// refusals that must leave the output alone, least squares and the full-row-rank test.
#include "color/colorimetry/dense_matrix.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace {

// A random matrix with a dominant diagonal, so it is well conditioned.
template <class T>
std::vector<T> well_conditioned(std::int32_t n, std::mt19937& random)
{
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    std::vector<T> m(static_cast<std::size_t>(n * n));
    for (std::int32_t i = 0; i < n; ++i) {
        for (std::int32_t j = 0; j < n; ++j) {
            // Row-major. A diagonal entry is at least n - 1, as much as the other n - 1 entries of
            // its row can reach together, which keeps the matrix away from singular.
            m[static_cast<std::size_t>(i * n + j)] = static_cast<T>(entry(random) + (i == j ? n : 0));
        }
    }
    return m;
}

template <class T>
void expect_identity(std::int32_t n, const std::vector<T>& m, double tolerance)
{
    for (std::int32_t i = 0; i < n; ++i) {
        for (std::int32_t j = 0; j < n; ++j) {
            EXPECT_NEAR(m[static_cast<std::size_t>(i * n + j)], i == j ? 1.0 : 0.0, tolerance) << i << "," << j;
        }
    }
}

TEST(Dense_matrix, InverseTimesMatrixIsTheIdentity)
{
    std::mt19937 random(20240517);
    for (int trial = 0; trial < 50; ++trial) {
        for (const std::int32_t n : {3, 4}) {
            const std::vector<float> a = well_conditioned<float>(n, random);
            std::vector<float> inverse(a.size(), 0.0F);
            // Stops on a refusal, since multiplying back an inverse that was never written would
            // only add misleading failures.
            ASSERT_EQ(mat_invert(a.data(), n, inverse.data()), 1);
            std::vector<float> product(a.size());
            // The float check multiplies with the inverse on the left and the double check with it
            // on the right, so both sides are covered.
            mat_multiply(n, inverse.data(), a.data(), product.data());
            expect_identity(n, product, 1e-5);

            const std::vector<double> ad = well_conditioned<double>(n, random);
            std::vector<double> inverse_d(ad.size(), 0.0);
            // Order 4 in double has its own entry point; the general double routine gets order 3
            // here.
            ASSERT_EQ(
                n == 4 ? mat_invert4_d(ad.data(), inverse_d.data()) : mat_invert_d(ad.data(), n, inverse_d.data()), 1);
            std::vector<double> product_d(ad.size());
            mat_multiply_d(n, ad.data(), inverse_d.data(), product_d.data());
            expect_identity(n, product_d, 1e-12);
        }
    }
}

TEST(Dense_matrix, InverseMayOverwriteItsSource)
{
    std::array<float, 9> m = {2, 0, 0, 0, 4, 0, 1, 0, 1};
    // Source and output are the same array, so the source must be fully used before the result is
    // written over it. The result involves only powers of two, which is why exact equality works:
    // the last row times the first column is -0.5 * 2 + 1 * 1 = 0.
    ASSERT_EQ(mat_invert(m.data(), 3, m.data()), 1);
    const std::array<float, 9> expected = {0.5F, 0, 0, 0, 0.25F, 0, -0.5F, 0, 1};
    EXPECT_EQ(m, expected);
}

TEST(Dense_matrix, RefusedInversesLeaveTheOutputUntouched)
{
    struct Case {
        const char* what;
        std::vector<float> source;
        std::int32_t n;
    };
    // One above the largest order these tests expect to be accepted, with a buffer of the full 101
    // * 101 entries.
    const std::vector<float> big(static_cast<std::size_t>(101 * 101), 1.0F);
    const Case cases[] = {
        {"first column all zeros", {0, 1, 2, 0, 3, 4, 0, 5, 7}, 3},
        {"two equal rows", {1, 2, 3, 4, 5, 6, 1, 2, 3}, 3},
        {"a zero row", {1, 2, 3, 0, 0, 0, 7, 8, 10}, 3},
        {"order 101", big, 101},
        {"order 0", {1}, 0},
    };
    for (const Case& c : cases) {
        // -3 occurs in none of the sources, so a partly written result would stand out from the
        // marker.
        std::vector<float> out(c.source.size(), -3.0F);
        EXPECT_EQ(mat_invert(c.source.data(), c.n, out.data()), 0) << c.what;
        EXPECT_EQ(out, std::vector<float>(c.source.size(), -3.0F)) << c.what;
        // The sources are small integers, exact in both types, so the float and double routines
        // must refuse the same cases.
        std::vector<double> source_d(c.source.begin(), c.source.end());
        std::vector<double> out_d(c.source.size(), -3.0);
        EXPECT_EQ(mat_invert_d(source_d.data(), c.n, out_d.data()), 0) << c.what;
        EXPECT_EQ(out_d, std::vector<double>(c.source.size(), -3.0)) << c.what;
    }
}

TEST(Dense_matrix, PivotingGoesThroughThePermutationWithoutMovingRows)
{
    // The first pivot must come from the second row.
    const std::array<float, 4> exchange = {0, 1, 1, 0};
    std::array<float, 4> work{};
    std::array<std::int32_t, 2> perm{};
    ASSERT_EQ(mat_lu_decompose(2, exchange.data(), work.data(), perm.data()), 1);
    // perm[k] names the source row that supplies the k-th pivot: row 1 first, then row 0. The rows
    // of the work matrix stay where they were.
    EXPECT_EQ(perm, (std::array<std::int32_t, 2>{1, 0}));
    EXPECT_EQ(work, exchange);  // row 1 holds U, row 0 its multiplier 0 and the remaining 1
    std::array<float, 4> inverse{};
    ASSERT_EQ(mat_invert(exchange.data(), 2, inverse.data()), 1);
    EXPECT_EQ(inverse, exchange);

    // Equal magnitudes: the first stays the pivot. A larger one later in the column wins.
    const std::array<float, 9> ties = {1, 2, 0, -1, 3, 1, 1, 0, 4};
    std::array<float, 9> lu{};
    std::array<std::int32_t, 3> order{};
    ASSERT_EQ(mat_lu_decompose(3, ties.data(), lu.data(), order.data()), 1);
    EXPECT_EQ(order[0], 0);
    const std::array<float, 9> later = {1, 2, 0, -1, 3, 1, -2, 0, 4};
    ASSERT_EQ(mat_lu_decompose(3, later.data(), lu.data(), order.data()), 1);
    // Pivots are compared by magnitude: -2 beats the 1 in the first row.
    EXPECT_EQ(order[0], 2);

    // Solving with the decomposition.
    const std::array<float, 3> b = {1, 2, 3};
    std::array<float, 3> x{};
    // The factors and the order still belong to the second matrix, the last one decomposed; they
    // are only valid as a pair.
    mat_lu_solve(3, lu.data(), order.data(), b.data(), x.data());
    std::array<float, 3> back{};
    // Multiplies by the original matrix, because lu now holds the factors. The vector comes before
    // the matrix in the arguments.
    mat_multiply_vector(3, x.data(), later.data(), back.data());
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(back[i], b[i], 1e-5);
    }
}

TEST(Dense_matrix, MatrixTimesVector)
{
    const std::array<float, 3> v = {1.5F, -2.0F, 7.25F};
    const std::array<float, 9> unit = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::array<float, 3> out{};
    mat_multiply_vector(3, v.data(), unit.data(), out.data());
    EXPECT_EQ(out, v);
    const std::array<float, 9> m = {1, 2, 3, 0, 1, 0, 2, 0, -1};
    // The vector is a column: the first result is 1 * 1.5 + 2 * -2 + 3 * 7.25 = 19.25. Treating it
    // as a row would use the first column and give 1.5 + 14.5 = 16.
    mat_multiply_vector(3, v.data(), m.data(), out.data());
    EXPECT_EQ(out, (std::array<float, 3>{1.5F - 4.0F + 21.75F, -2.0F, 3.0F - 7.25F}));
}

TEST(Dense_matrix, LeastSquares)
{
    // n independent observations a·x + c = 0 give their exact solution x = (1, -2, 0.5).
    const std::array<double, 3> solution = {1.0, -2.0, 0.5};
    const std::array<std::array<double, 3>, 3> coefficients = {{{2, 1, 0}, {0, 3, -1}, {1, 1, 4}}};
    std::vector<double> rows;
    for (const auto& a : coefficients) {
        rows.insert(rows.end(), a.begin(), a.end());
        // Each row holds the coefficients followed by the constant, n + 1 numbers in all. For (0,
        // 3, -1) the product with x is -6 - 0.5 = -6.5, so the constant is +6.5.
        rows.push_back(-(a[0] * solution[0] + a[1] * solution[1] + a[2] * solution[2]));
    }
    std::array<double, 3> x{};
    ASSERT_EQ(mat_least_squares_d(3, 3, rows.data(), x.data()), 1);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(x[i], solution[i], 1e-12);
    }
    std::vector<float> rows_f(rows.begin(), rows.end());
    std::array<float, 3> xf{};
    // The bound is much wider than in double, as forming the normal matrix squares the condition
    // number and single precision has few digits to spare.
    ASSERT_EQ(mat_least_squares(3, 3, rows_f.data(), xf.data()), 1);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(xf[i], solution[i], 1e-4);
    }

    // More observations than unknowns: the regression line through (0, 1), (1, 3), (2, 2), (3, 5) is
    // y = 1.1 + 1.1 t; each row is (1, t, -y).
    const std::array<float, 12> line = {1, 0, -1, 1, 1, -3, 1, 2, -2, 1, 3, -5};
    std::array<float, 2> fit{};
    // The number of unknowns comes first, then the number of rows. With sums t = 6, t^2 = 14, y =
    // 11 and ty = 22, the slope is (4 * 22 - 6 * 11) / (4 * 14 - 36) = 1.1.
    ASSERT_EQ(mat_least_squares(2, 4, line.data(), fit.data()), 1);
    EXPECT_NEAR(fit[0], 1.1F, 1e-5);
    EXPECT_NEAR(fit[1], 1.1F, 1e-5);

    // An unknown no observation mentions makes the normal matrix singular; x stays; so does it for
    // an order past the limit.
    const std::array<float, 6> blind = {1, 0, -1, 2, 0, -2};
    // The second coefficient is 0 in both rows, so the normal matrix is (5, 0; 0, 0).
    std::array<float, 2> kept = {9, 9};
    EXPECT_EQ(mat_least_squares(2, 2, blind.data(), kept.data()), 0);
    EXPECT_EQ(kept, (std::array<float, 2>{9, 9}));
    // A single observation of order 101 takes 101 coefficients plus its constant.
    std::vector<float> wide(102, 1.0F);
    std::vector<float> many(101, 9.0F);
    EXPECT_EQ(mat_least_squares(101, 1, wide.data(), many.data()), 0);
    EXPECT_EQ(many, std::vector<float>(101, 9.0F));
}

TEST(Dense_matrix, FullRowRank)
{
    struct Case {
        const char* what;
        std::int32_t rows;
        std::int32_t columns;
        std::vector<float> source;
        int expected;
    };
    // In the skipped-column case, row 2 minus twice row 1 leaves (0, 0, 1, 0): column 2 has no
    // pivot, but column 3 does and the rank is still 3. In the dependent case the third row is the
    // sum of the first two. With more rows than columns full row rank is impossible, whatever the
    // entries.
    const Case cases[] = {
        {"identity", 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1},
        {"two equal rows", 2, 2, {1, 2, 1, 2}, 0},
        {"second pivot in the third column", 2, 3, {1, 0, 0, 0, 0, 1}, 1},
        {"a pivot column skipped", 3, 4, {1, 1, 0, 0, 2, 2, 1, 0, 0, 0, 0, 3}, 1},
        {"dependent after elimination", 3, 3, {1, 2, 3, 2, 4, 7, 3, 6, 10}, 0},
        {"taller than wide", 3, 2, {1, 0, 0, 1, 1, 1}, 0},
        {"one column, three rows", 3, 1, {1, 2, 3}, 0},
        {"a row within the tolerance", 2, 2, {1, 0, 0, 1e-7F}, 0},
        {"one row", 1, 3, {0, 0, 2}, 1},
    };
    for (const Case& c : cases) {
        // Arrays of exactly the matrix's size, so a read past a row shows under the address sanitizer.
        std::vector<float> work(c.source.size());
        // One entry per row, since rows are what gets permuted.
        std::vector<std::int32_t> perm(static_cast<std::size_t>(c.rows));
        // Columns are passed before rows, the reverse of the order in Case. Pivots are judged
        // against the tolerance of 1e-6, so the entry of 1e-7 counts as zero.
        EXPECT_EQ(mat_full_row_rank(c.columns, c.rows, c.source.data(), work.data(), perm.data(), 1e-6F), c.expected)
            << c.what;
    }
}

}  // namespace
