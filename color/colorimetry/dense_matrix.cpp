/*
 * Provides small dense linear algebra on row-major arrays in float and double, with thin public
 * functions over shared templates. The core is an LU decomposition with partial pivoting that
 * leaves rows in place and records their order in a permutation, which the solver must receive
 * together with the factors. Inversion and least squares run both steps on fixed local storage,
 * which limits their order to mat_max_order; the other routines work in the caller's arrays. The
 * row rank test uses the same permuted elimination but compares against a tolerance and may skip
 * columns.
 */
#include "color/colorimetry/dense_matrix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace {

// Position of element (i, j) in a row-major matrix of `columns` columns; computed in size_t, since
// i * columns overflows 32 bits long before an order the caller's arrays could hold.
inline std::size_t at(std::int32_t i, std::int32_t j, std::int32_t columns) noexcept
{
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(j);
}

// Copies the rows through an identity permutation into the work matrix; false as soon as a row's
// largest magnitude is not above the threshold (a NaN row counts as zero).
template <class T>
bool copy_rows(std::int32_t rows, std::int32_t columns, const T* source, T* work, std::int32_t* perm,
               T threshold) noexcept
{
    for (std::int32_t i = 0; i < rows; ++i) {
        perm[i] = i;
        T largest = 0;
        for (std::int32_t j = 0; j < columns; ++j) {
            work[at(i, j, columns)] = source[at(i, j, columns)];
            // std::max keeps its first argument when the comparison is false, so a NaN element
            // leaves the running maximum as it was.
            largest = std::max(largest, std::fabs(source[at(i, j, columns)]));
        }
        if (!(largest > threshold)) {
            return false;
        }
    }
    return true;
}

// The output must not overlap either input: c is written element by element while later sums still
// read a and b.
template <class T>
void multiply(std::int32_t n, const T* a, const T* b, T* c) noexcept
{
    for (std::int32_t i = 0; i < n; ++i) {
        for (std::int32_t j = 0; j < n; ++j) {
            T sum = 0;
            for (std::int32_t k = 0; k < n; ++k) {
                sum += a[at(i, k, n)] * b[at(k, j, n)];
            }
            c[at(i, j, n)] = sum;
        }
    }
}

// Factors the matrix into L and U, both held in work: multipliers below the diagonal, U on and
// above it, with L's unit diagonal not stored. Logical row i is physical row perm[i]. For rows (1,
// 2) and (3, 4) the pivot is 3, so perm becomes {1, 0}, the multiplier 1/3 replaces the 1, and the
// 2 becomes 2 - 4/3 = 2/3. Returns 0 for a non-positive order, a zero row or a zero pivot.
template <class T>
int lu_decompose(std::int32_t n, const T* source, T* work, std::int32_t* perm) noexcept
{
    if (n <= 0 || !copy_rows(n, n, source, work, perm, T{0})) {
        return 0;
    }
    for (std::int32_t k = 0; k + 1 < n; ++k) {
        std::int32_t pivot = k;
        T largest = std::fabs(work[at(perm[k], k, n)]);
        for (std::int32_t j = k + 1; j < n; ++j) {
            const T magnitude = std::fabs(work[at(perm[j], k, n)]);
            if (magnitude > largest) {  // strictly larger: the first of equal maxima stays
                largest = magnitude;
                pivot = j;
            }
        }
        if (largest == 0) {
            return 0;
        }
        // Only the permutation entries trade places; the rows themselves stay put, so every access
        // to work has to go through perm.
        std::swap(perm[k], perm[pivot]);
        const std::int32_t top = perm[k];
        const T p = work[at(top, k, n)];
        for (std::int32_t j = k + 1; j < n; ++j) {
            const std::int32_t r = perm[j];
            const T factor = work[at(r, k, n)] / p;
            // The multiplier takes the place of the element it eliminates, where lu_solve later
            // reads it as part of L.
            work[at(r, k, n)] = factor;
            for (std::int32_t c = k + 1; c < n; ++c) {
                work[at(r, c, n)] -= work[at(top, c, n)] * factor;
            }
        }
    }
    // The loop stops before the last column, which has no rows left to eliminate, so the final
    // pivot is tested here. lu_solve divides by it.
    return work[at(perm[n - 1], n - 1, n)] != 0 ? 1 : 0;
}

// Needs the factors and permutation of a successful decomposition, since it divides by the pivots
// unchecked. The arrays b and x must be distinct: x is filled in logical order while b is still
// read in permuted order. With the factors of (1, 2), (3, 4) and b = (5, 11), the forward pass
// gives (11, 4/3) and the backward pass x = (1, 2).
template <class T>
void lu_solve(std::int32_t n, const T* lu, const std::int32_t* perm, const T* b, T* x) noexcept
{
    if (n <= 0) {
        return;
    }
    x[0] = b[perm[0]];
    for (std::int32_t i = 1; i < n; ++i) {
        T sum = b[perm[i]];
        for (std::int32_t j = 0; j < i; ++j) {
            sum -= lu[at(perm[i], j, n)] * x[j];
        }
        x[i] = sum;
    }
    // Back substitution starts from the last unknown, which depends on no other; each earlier one
    // then uses only values of x that are already final.
    x[n - 1] = x[n - 1] / lu[at(perm[n - 1], n - 1, n)];
    for (std::int32_t i = n - 2; i >= 0; --i) {
        T sum = x[i];
        for (std::int32_t j = i + 1; j < n; ++j) {
            sum -= lu[at(perm[i], j, n)] * x[j];
        }
        x[i] = sum / lu[at(perm[i], i, n)];
    }
}

// The fixed work storage of the inverse and of least squares.
template <class T>
struct Work {
    // The arrays start uninitialized, and only the leading n * n or n elements are used, packed
    // with a row width of n and not mat_max_order.
    std::array<T, static_cast<std::size_t>(mat_max_order) * mat_max_order> matrix;
    std::array<std::int32_t, mat_max_order> perm;
    std::array<T, mat_max_order> rhs;
    std::array<T, mat_max_order> solution;
};

// Solves once per unit vector, and each solution becomes one column of the inverse. The order is
// checked first because it must fit the fixed storage. On failure the output is not written.
template <class T>
int invert(const T* source, std::int32_t n, T* out) noexcept
{
    if (n <= 0 || n > mat_max_order) {
        return 0;
    }
    Work<T> work;
    if (lu_decompose(n, source, work.matrix.data(), work.perm.data()) == 0) {
        return 0;
    }
    // The decomposition no longer needs the source, so the output may be the same array.
    for (std::int32_t c = 0; c < n; ++c) {
        std::fill_n(work.rhs.begin(), n, T{0});
        work.rhs[static_cast<std::size_t>(c)] = 1;
        lu_solve(n, work.matrix.data(), work.perm.data(), work.rhs.data(), work.solution.data());
        for (std::int32_t r = 0; r < n; ++r) {
            out[at(r, c, n)] = work.solution[static_cast<std::size_t>(r)];
        }
    }
    return 1;
}

// Finds the x that minimizes the sum of squares of row[0] * x[0] + ... + row[n - 1] * x[n - 1] +
// row[n] over m rows of n + 1 values. The last value is thus a constant term, the negative of a
// target. For n = 1 and rows (1, -2), (1, -4), the normal equation is 2x = 6 and x = 3. With no
// rows the normal matrix is zero and the result is 0; x is written only on success.
template <class T>
int least_squares(std::int32_t n, std::int32_t m, const T* rows, T* x) noexcept
{
    if (n <= 0 || n > mat_max_order) {
        return 0;
    }
    const std::int32_t width = n + 1;
    Work<T> work;
    // The normal matrix is built in the work matrix and decomposed in place: the decomposition's
    // first step copies each row onto itself.
    T* const normal = work.matrix.data();
    for (std::int32_t i = 0; i < n; ++i) {
        // The normal matrix is symmetric, so the sums are taken for j >= i only and mirrored.
        for (std::int32_t j = i; j < n; ++j) {
            T sum = 0;
            for (std::int32_t r = 0; r < m; ++r) {
                sum += rows[at(r, i, width)] * rows[at(r, j, width)];
            }
            normal[at(i, j, n)] = sum;
            normal[at(j, i, n)] = sum;
        }
        T sum = 0;
        for (std::int32_t r = 0; r < m; ++r) {
            sum += rows[at(r, n, width)] * rows[at(r, i, width)];
        }
        // The minus sign moves the constant term to the right-hand side of the equations.
        work.rhs[static_cast<std::size_t>(i)] = -sum;
    }
    if (lu_decompose(n, normal, normal, work.perm.data()) == 0) {
        return 0;
    }
    lu_solve(n, work.matrix.data(), work.perm.data(), work.rhs.data(), work.solution.data());
    std::copy_n(work.solution.begin(), n, x);
    return 1;
}

}  // namespace

// Treats v as a column vector: each output is a row of m times v. The output must not be the input
// vector, which is read again for every row.
void mat_multiply_vector(std::int32_t n, const float* v, const float* m, float* out) noexcept
{
    for (std::int32_t i = 0; i < n; ++i) {
        float sum = 0.0F;
        for (std::int32_t j = 0; j < n; ++j) {
            sum += m[at(i, j, n)] * v[j];
        }
        out[i] = sum;
    }
}

void mat_multiply(std::int32_t n, const float* a, const float* b, float* c) noexcept
{
    multiply(n, a, b, c);
}

void mat_multiply_d(std::int32_t n, const double* a, const double* b, double* c) noexcept
{
    multiply(n, a, b, c);
}

int mat_lu_decompose(std::int32_t n, const float* source, float* work, std::int32_t* perm) noexcept
{
    return lu_decompose(n, source, work, perm);
}

int mat_lu_decompose_d(std::int32_t n, const double* source, double* work, std::int32_t* perm) noexcept
{
    return lu_decompose(n, source, work, perm);
}

void mat_lu_solve(std::int32_t n, const float* lu, const std::int32_t* perm, const float* b, float* x) noexcept
{
    lu_solve(n, lu, perm, b, x);
}

void mat_lu_solve_d(std::int32_t n, const double* lu, const std::int32_t* perm, const double* b, double* x) noexcept
{
    lu_solve(n, lu, perm, b, x);
}

int mat_invert(const float* source, std::int32_t n, float* out) noexcept
{
    return invert(source, n, out);
}

int mat_invert_d(const double* source, std::int32_t n, double* out) noexcept
{
    return invert(source, n, out);
}

int mat_invert4_d(const double* source, double* out) noexcept
{
    return invert(source, 4, out);
}

int mat_least_squares(std::int32_t n, std::int32_t m, const float* rows, float* x) noexcept
{
    return least_squares(n, m, rows, x);
}

int mat_least_squares_d(std::int32_t n, std::int32_t m, const double* rows, double* x) noexcept
{
    return least_squares(n, m, rows, x);
}

// Tells whether the m rows of an m by n matrix are linearly independent, counting magnitudes up to
// eps as zero. Rows (1, 2, 3) and (2, 4, 7) reduce to a last row of (0, 0, -0.5), which passes for
// eps = 0.1; with (2, 4, 6) as the second row nothing is left and the answer is 0. The work array
// needs m * n elements and perm needs m.
int mat_full_row_rank(std::int32_t n, std::int32_t m, const float* source, float* work, std::int32_t* perm,
                      float eps) noexcept
{
    if (n <= 0 || m <= 0 || !copy_rows(m, n, source, work, perm, eps)) {
        return 0;
    }
    std::int32_t c = 0;
    for (std::int32_t k = 0; k + 1 < m; ++k) {
        std::int32_t pivot = k;
        float largest = 0.0F;
        while (true) {
            // Fewer columns left than rows still to be given a pivot: the rank cannot be full. Checked
            // before each column is read, so a matrix taller than wide never reads past its rows.
            if (n - c < m - k) {
                return 0;
            }
            pivot = k;
            largest = std::fabs(work[at(perm[k], c, n)]);
            for (std::int32_t j = k + 1; j < m; ++j) {
                const float magnitude = std::fabs(work[at(perm[j], c, n)]);
                if (magnitude > largest) {
                    largest = magnitude;
                    pivot = j;
                }
            }
            if (largest > eps) {
                break;
            }
            // No remaining row has a usable pivot in this column, so the same row position k tries
            // the next one. This is why c can run ahead of k.
            ++c;
        }
        std::swap(perm[k], perm[pivot]);
        const std::int32_t top = perm[k];
        const float p = work[at(top, c, n)];
        for (std::int32_t j = k + 1; j < m; ++j) {
            const std::int32_t r = perm[j];
            const float factor = work[at(r, c, n)] / p;
            work[at(r, c, n)] = 0.0F;
            for (std::int32_t cc = c + 1; cc < n; ++cc) {
                work[at(r, cc, n)] -= work[at(top, cc, n)] * factor;
            }
        }
        ++c;
    }
    if (m - 1 >= n) {
        return 0;
    }
    const std::int32_t last = perm[m - 1];
    // The last row needs no elimination below it, only one element above eps. Starting at m - 1 is
    // enough even when columns were skipped: the extra ones hold either an eliminated zero or a
    // value already found not above eps.
    for (std::int32_t j = m - 1; j < n; ++j) {
        if (std::fabs(work[at(last, j, n)]) > eps) {
            return 1;
        }
    }
    return 0;
}
