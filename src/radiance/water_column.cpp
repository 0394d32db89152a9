// The boundary conditions of one bottom and the light at the streams inside the water.
//
// Term m's stream radiances are
//   I(tau) = sum_j C+_j G_j e^{-k_j tau} + C-_j G'_j e^{-k_j (tau_b - tau)} + Z e^{-tau / mu0},
// G' the mirror image of G (G'+ = G-, G'- = G+). Writing the growing solutions from the
// bottom keeps every exponential at or below 1, so a thick layer neither overflows nor loses
// its coefficients (Stamnes and Conklin 1984, JQSRT 31, 273). The 2N conditions are, beneath
// the surface, I-(0, mu_i) = r(mu_i) I+(0, mu_i) + sky_i (the sky at m = 0 only), and on a
// Lambertian bottom of reflectance R, at m = 0 only,
//   I+(tau_b, mu_i) = (R / pi) (2 pi sum_l w_l mu_l I-(tau_b, mu_l) + mu0 F0 e^{-tau_b / mu0}).
// An infinitely deep layer keeps only the decaying solutions and the N top conditions.
#include <algorithm>
#include <cmath>

#include "core/constants.h"
#include "radiance/solver_kernels.h"

namespace {

// The N top rows of the boundary system under a wind-blown surface, in place of the flat
// surface's: sum_j C+_j (G-_ij - (R G+)_ij) + C-_j e^{-k_j tau_b} (G+_ij - (R G-)_ij) = sky_i -
// Z-_i + (R Z+)_i.
void Rough_Top_Rows(const BandSolution& band, std::size_t m, double tauBottom,
                    const std::vector<double>& beamReflected, std::vector<double>& matrix,
                    std::vector<double>& rhs) {
    const FourierTerm& term = band.terms[m];
    const std::size_t n = band.half, size = 2 * n;
    const std::vector<double> upReflected = Surface_Product(band, m, term.up);
    const std::vector<double> downReflected = Surface_Product(band, m, term.down);
    const double sky = m == 0 ? 1.0 : 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            const double fall = std::exp(-term.eigenvalue[j] * tauBottom);
            matrix[i * size + j] = term.down[i * n + j] - upReflected[i * n + j];
            matrix[i * size + n + j] = fall * (term.up[i * n + j] - downReflected[i * n + j]);
        }
        rhs[i] = sky * band.skyBelow[i] - term.beamDown[i] + beamReflected[i];
    }
}

}  // namespace

std::optional<std::string> Radiance_Column(const BandSolution& band, double bottomDepth,
                                           double bottomReflectance, WaterColumn& column) {
    if (!(bottomDepth >= 0)) return "the bottom depth is negative or not a number";
    if (!(bottomReflectance >= 0 && bottomReflectance <= 1))
        return "the bottom reflectance is outside 0 ... 1";
    const bool deep = std::isinf(bottomDepth);
    const std::size_t n = band.half;
    column.bottomDepth = bottomDepth;
    column.bottomReflectance = deep ? 0.0 : bottomReflectance;
    column.tauBottom = deep ? infiniteDepth : band.scaledAttenuation * bottomDepth;
    column.decaying.assign(band.terms.size(), std::vector<double>(n, 0.0));
    column.growing.assign(band.terms.size(), std::vector<double>(n, 0.0));
    const double mu0 = band.sunCosine, tauB = column.tauBottom;
    const double beamAtBottom = deep ? 0.0 : std::exp(-tauB / mu0);
    std::vector<double> matrix(4 * n * n), rhs(2 * n);
    std::vector<std::size_t> pivots(2 * n);
    for (std::size_t m = 0; m < band.terms.size(); ++m) {
        const FourierTerm& term = band.terms[m];
        const double sky = m == 0 ? 1.0 : 0.0;
        const bool rough = !band.roughReflection.empty();
        // The beam's upward light reflected down at the surface, per stream.
        const std::vector<double> beamReflected =
            rough ? Surface_Product(band, m, term.beamUp) : std::vector<double>{};
        if (deep) {
            std::vector<double>& c = column.decaying[m];
            for (std::size_t i = 0; i < n; ++i)
                c[i] = sky * band.skyBelow[i] - term.beamDown[i] +
                       (rough ? beamReflected[i] : band.surfaceReflectance[i] * term.beamUp[i]);
            Lu_Solve(term.topFactors, n, term.topPivots, c);
            continue;
        }
        // Unknowns C+_0 ... C+_{N-1}, C-_0 ... C-_{N-1}; rows: N top, then N bottom.
        const double reflect = m == 0 ? 2 * column.bottomReflectance : 0.0;
        const std::size_t size = 2 * n;
        for (std::size_t i = 0; i < n; ++i) {
            const double r = band.surfaceReflectance[i];
            for (std::size_t j = 0; j < n; ++j) {
                const double fall = std::exp(-term.eigenvalue[j] * tauB);
                const double up = term.up[i * n + j], down = term.down[i * n + j];
                matrix[i * size + j] = down - r * up;
                matrix[i * size + n + j] = fall * (up - r * down);
                matrix[(n + i) * size + j] = fall * (up - reflect * term.downFlux[j]);
                matrix[(n + i) * size + n + j] = down - reflect * term.upFlux[j];
            }
            rhs[i] = sky * band.skyBelow[i] - term.beamDown[i] + r * term.beamUp[i];
            rhs[n + i] = beamAtBottom * (reflect * term.beamDownFlux - term.beamUp[i]);
            if (m == 0)
                rhs[n + i] +=
                    column.bottomReflectance / pi * mu0 * band.beamIrradiance * beamAtBottom;
        }
        if (rough) Rough_Top_Rows(band, m, column.tauBottom, beamReflected, matrix, rhs);
        if (!Lu_Factor(matrix, size, pivots))
            return "the boundary conditions of Fourier term " + std::to_string(m) + " are singular";
        Lu_Solve(matrix, size, pivots, rhs);
        std::copy(rhs.begin(), rhs.begin() + static_cast<std::ptrdiff_t>(n),
                  column.decaying[m].begin());
        std::copy(rhs.begin() + static_cast<std::ptrdiff_t>(n), rhs.end(),
                  column.growing[m].begin());
    }
    column.bottomIrradiance = 0;
    if (!deep) {
        std::vector<double> up(n), down(n);
        Stream_Radiance(band, column, 0, tauB, up, down);
        double flux = 0;
        for (std::size_t i = 0; i < n; ++i) flux += band.weight[i] * band.mu[i] * down[i];
        column.bottomIrradiance = twoPi * flux + mu0 * band.beamIrradiance * beamAtBottom;
    }
    return std::nullopt;
}

void Stream_Radiance(const BandSolution& band, const WaterColumn& column, std::size_t m, double tau,
                     std::span<double> up, std::span<double> down) {
    const FourierTerm& term = band.terms[m];
    const std::size_t n = band.half;
    const bool deep = std::isinf(column.tauBottom);
    const double beam = std::exp(-tau / band.sunCosine);
    for (std::size_t i = 0; i < n; ++i) {
        up[i] = term.beamUp[i] * beam;
        down[i] = term.beamDown[i] * beam;
    }
    for (std::size_t j = 0; j < n; ++j) {
        const double k = term.eigenvalue[j];
        const double decaying = column.decaying[m][j] * std::exp(-k * tau);
        const double growing =
            deep ? 0.0 : column.growing[m][j] * std::exp(-k * (column.tauBottom - tau));
        for (std::size_t i = 0; i < n; ++i) {
            up[i] += decaying * term.up[i * n + j] + growing * term.down[i * n + j];
            down[i] += decaying * term.down[i * n + j] + growing * term.up[i * n + j];
        }
    }
}

DepthLight Light_At_Depth(const BandSolution& band, const WaterColumn& column, double depth) {
    const double z = std::clamp(depth, 0.0, column.bottomDepth);
    const double tau = std::isinf(z) ? infiniteDepth : band.scaledAttenuation * z;
    const std::size_t n = band.half;
    std::vector<double> up(n), down(n);
    Stream_Radiance(band, column, 0, tau, up, down);
    DepthLight light;
    double downFlux = 0, upScalar = 0;
    for (std::size_t i = 0; i < n; ++i) {
        downFlux += band.weight[i] * band.mu[i] * down[i];
        upScalar += band.weight[i] * up[i];
    }
    light.ed =
        twoPi * downFlux + band.sunCosine * band.beamIrradiance * std::exp(-tau / band.sunCosine);
    light.eou = twoPi * upScalar;
    light.luNadir = Upward_Parts_At(band, column, 1.0, 0.0, z).Total();
    return light;
}
