// Small dense linear algebra for the discrete-ordinates solution: the Cholesky factor, the
// symmetric eigenproblem by cyclic Jacobi rotations (Golub and Van Loan, Matrix Computations,
// section 8.5), LU with partial pivoting, and the normalised associated Legendre functions. Every
// loop runs in a fixed order, so a result is the same bytes on every run and thread.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/constants.h"
#include "radiance/solver_kernels.h"

bool Cholesky_Factor(std::span<double> a, std::size_t n) {
    for (std::size_t j = 0; j < n; ++j) {
        double pivot = a[j * n + j];
        for (std::size_t k = 0; k < j; ++k) pivot -= a[j * n + k] * a[j * n + k];
        if (!(pivot > 0)) return false;
        const double root = std::sqrt(pivot);
        a[j * n + j] = root;
        for (std::size_t i = j + 1; i < n; ++i) {
            double sum = a[i * n + j];
            for (std::size_t k = 0; k < j; ++k) sum -= a[i * n + k] * a[j * n + k];
            a[i * n + j] = sum / root;
        }
        for (std::size_t i = 0; i < j; ++i) a[i * n + j] = 0;
    }
    return true;
}

void Symmetric_Eigen(std::span<double> a, std::size_t n, std::span<double> values,
                     std::span<double> vectors) {
    std::fill(vectors.begin(), vectors.end(), 0.0);
    for (std::size_t i = 0; i < n; ++i) vectors[i * n + i] = 1;
    for (int sweep = 0; sweep < 100; ++sweep) {
        // Stop when the off-diagonal part is negligible against the diagonal.
        double off = 0, diagonal = 0;
        for (std::size_t i = 0; i < n; ++i) {
            diagonal += a[i * n + i] * a[i * n + i];
            for (std::size_t j = i + 1; j < n; ++j) off += a[i * n + j] * a[i * n + j];
        }
        if (!(off > 1e-32 * diagonal)) break;
        for (std::size_t p = 0; p + 1 < n; ++p) {
            for (std::size_t q = p + 1; q < n; ++q) {
                const double apq = a[p * n + q];
                if (apq == 0) continue;
                // The rotation that zeroes a_pq: t = tan of its angle, the smaller root.
                const double theta = (a[q * n + q] - a[p * n + p]) / (2 * apq);
                const double t =
                    (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                // a <- J^T a J: columns p and q, then rows p and q.
                for (std::size_t k = 0; k < n; ++k) {
                    const double akp = a[k * n + p], akq = a[k * n + q];
                    a[k * n + p] = c * akp - s * akq;
                    a[k * n + q] = s * akp + c * akq;
                }
                for (std::size_t k = 0; k < n; ++k) {
                    const double apk = a[p * n + k], aqk = a[q * n + k];
                    a[p * n + k] = c * apk - s * aqk;
                    a[q * n + k] = s * apk + c * aqk;
                }
                a[p * n + q] = 0;
                a[q * n + p] = 0;
                for (std::size_t k = 0; k < n; ++k) {
                    const double vkp = vectors[k * n + p], vkq = vectors[k * n + q];
                    vectors[k * n + p] = c * vkp - s * vkq;
                    vectors[k * n + q] = s * vkp + c * vkq;
                }
            }
        }
    }
    // Increasing eigenvalues, ties in their original order.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t i, std::size_t j) { return a[i * n + i] < a[j * n + j]; });
    const std::vector<double> unsorted(vectors.begin(), vectors.end());
    for (std::size_t j = 0; j < n; ++j) {
        values[j] = a[order[j] * n + order[j]];
        for (std::size_t i = 0; i < n; ++i) vectors[i * n + j] = unsorted[i * n + order[j]];
    }
}

bool Lu_Factor(std::span<double> a, std::size_t n, std::span<std::size_t> pivots) {
    for (std::size_t k = 0; k < n; ++k) {
        // The largest entry of column k at or below the diagonal.
        std::size_t best = k;
        for (std::size_t i = k + 1; i < n; ++i)
            if (std::fabs(a[i * n + k]) > std::fabs(a[best * n + k])) best = i;
        pivots[k] = best;
        if (a[best * n + k] == 0) return false;
        if (best != k)
            for (std::size_t j = 0; j < n; ++j) std::swap(a[k * n + j], a[best * n + j]);
        const double pivot = a[k * n + k];
        for (std::size_t i = k + 1; i < n; ++i) {
            const double factor = a[i * n + k] / pivot;
            a[i * n + k] = factor;
            if (factor == 0) continue;
            for (std::size_t j = k + 1; j < n; ++j) a[i * n + j] -= factor * a[k * n + j];
        }
    }
    return true;
}

void Lu_Solve(std::span<const double> factors, std::size_t n, std::span<const std::size_t> pivots,
              std::span<double> b) {
    // The factorisation swapped whole rows, multipliers included: P A = L U with P the swaps
    // in order, so P b first, then L and U.
    for (std::size_t k = 0; k < n; ++k)
        if (pivots[k] != k) std::swap(b[k], b[pivots[k]]);
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t i = k + 1; i < n; ++i) b[i] -= factors[i * n + k] * b[k];
    for (std::size_t k = n; k-- > 0;) {
        double sum = b[k];
        for (std::size_t j = k + 1; j < n; ++j) sum -= factors[k * n + j] * b[j];
        b[k] = sum / factors[k * n + k];
    }
}

void Normalised_Legendre(std::size_t m, double mu, std::span<double> values) {
    std::fill(values.begin(), values.end(), 0.0);
    const std::size_t count = values.size();
    if (m >= count) return;
    // Lambda_m^m = -sqrt((2m - 1) / 2m) sqrt(1 - mu^2) Lambda_{m-1}^{m-1}, Lambda_0^0 = 1.
    const double sine = std::sqrt(std::max(0.0, 1 - mu * mu));
    double diagonal = 1;
    for (std::size_t k = 1; k <= m; ++k) {
        const double order = static_cast<double>(k);
        diagonal *= -std::sqrt((2 * order - 1) / (2 * order)) * sine;
    }
    values[m] = diagonal;
    if (m + 1 >= count) return;
    const double order = static_cast<double>(m);
    values[m + 1] = std::sqrt(2 * order + 1) * mu * diagonal;
    // (l^2 - m^2)^1/2 Lambda_l = (2l - 1) mu Lambda_{l-1} - ((l-1)^2 - m^2)^1/2 Lambda_{l-2}.
    for (std::size_t l = m + 2; l < count; ++l) {
        const double degree = static_cast<double>(l);
        values[l] = ((2 * degree - 1) * mu * values[l - 1] -
                     std::sqrt((degree - 1 + order) * (degree - 1 - order)) * values[l - 2]) /
                    std::sqrt((degree + order) * (degree - order));
    }
}

double Exponential_Difference(double a, double b) {
    // Symmetric in a and b: e^-low (1 - e^-gap) / gap from the smaller exponent, with expm1
    // for the difference, exact to rounding however close or far apart they are.
    const double low = std::min(a, b), gap = std::fabs(b - a);
    if (gap == 0) return std::exp(-low);
    return std::exp(-low) * (-std::expm1(-gap)) / gap;
}
