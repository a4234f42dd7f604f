// Small dense matrices: products, LU decomposition with partial pivoting, solving, inversion, least
// squares by the normal equations and a full-row-rank test. The colour pipeline uses them for the
// 3 x 3 RGB-to-XYZ matrices of its conversion data and device models.
//
// A matrix is a contiguous row-major array: element (i, j) of an n-column matrix is at i * n + j. The
// caller owns every array and sizes it for the order given; nothing here allocates, so nothing can run
// out of memory. Most operations come in single precision and, with the suffix `_d`, in double
// precision; sums accumulate in the operation's precision.
//
// A permutation holds n row indexes: perm[i] is the matrix row that serves as the i-th pivot row.
// Elimination works through it and never moves a row in memory, so an LU decomposition in a work
// matrix keeps U in the pivot row perm[i] from column i on and, in every later pivot row, the
// elimination multiplier of column i there (the unit lower factor without its diagonal).
//
// Singular matrices are reported only through the results; the work arrays of a failing call hold a
// partial decomposition. Every routine serves any thread and keeps no state.
#ifndef LUMORA_COLOR_COLORIMETRY_DENSE_MATRIX_H
#define LUMORA_COLOR_COLORIMETRY_DENSE_MATRIX_H

#include <cstdint>

// The largest order the inverse and least squares accept: they decompose in fixed work storage of this
// many rows and columns.
inline constexpr std::int32_t mat_max_order = 100;

// out[i] = sum over j of m[i * n + j] * v[j]. `out` must not be `v`.
void mat_multiply_vector(std::int32_t n, const float* v, const float* m, float* out) noexcept;

// c = a * b for n x n matrices; c must be a third array.
void mat_multiply(std::int32_t n, const float* a, const float* b, float* c) noexcept;
void mat_multiply_d(std::int32_t n, const double* a, const double* b, double* c) noexcept;

// Decomposes the n x n source into `work` (n x n) with the permutation `perm` (n). Partial pivoting
// without row scaling: the largest magnitude in the column wins, the first of equal maxima. 1 on
// success; 0 when the matrix is singular (a zero row, a zero pivot column or a zero last pivot) or n is
// not positive.
[[nodiscard]] int mat_lu_decompose(std::int32_t n, const float* source, float* work, std::int32_t* perm) noexcept;
[[nodiscard]] int mat_lu_decompose_d(std::int32_t n, const double* source, double* work, std::int32_t* perm) noexcept;

// x with A x = b, from a successful decomposition of A. `x` must not be `b`.
void mat_lu_solve(std::int32_t n, const float* lu, const std::int32_t* perm, const float* b, float* x) noexcept;
void mat_lu_solve_d(std::int32_t n, const double* lu, const std::int32_t* perm, const double* b, double* x) noexcept;

// The inverse of the n x n source into `out`, which may be the source. 1 on success; 0 when n is not
// 1..mat_max_order or the matrix is singular, with `out` untouched.
[[nodiscard]] int mat_invert(const float* source, std::int32_t n, float* out) noexcept;
[[nodiscard]] int mat_invert_d(const double* source, std::int32_t n, double* out) noexcept;
// The same for a 4 x 4 matrix.
[[nodiscard]] int mat_invert4_d(const double* source, double* out) noexcept;

// Least squares over m observation rows of n + 1 values each (n coefficients, then a constant term):
// the x (n) minimising the sum over the rows r of (sum over i of a[r][i] x[i] + a[r][n])^2, from the
// normal equations (A^T A) x = -A^T c. 1 when they could be solved; 0 when their matrix is singular or
// n is not 1..mat_max_order, with `x` untouched.
[[nodiscard]] int mat_least_squares(std::int32_t n, std::int32_t m, const float* rows, float* x) noexcept;
[[nodiscard]] int mat_least_squares_d(std::int32_t n, std::int32_t m, const double* rows, double* x) noexcept;

// Whether the m x n source has full row rank, by elimination to row-echelon form in `work` (m x n)
// with the permutation `perm` (m): 1 when every row yields a pivot larger than eps in magnitude, else
// 0 (also when there are more rows than columns or either count is not positive).
[[nodiscard]] int mat_full_row_rank(std::int32_t n, std::int32_t m, const float* source, float* work,
                                    std::int32_t* perm, float eps) noexcept;

#endif  // LUMORA_COLOR_COLORIMETRY_DENSE_MATRIX_H
