// The discrete-ordinates solution of one Fourier term m of one band (Stamnes et al. 1988,
// Applied Optics 27, 2502, sections II-III).
//
// At the N stream cosines mu_i of each hemisphere, I+ (up) and I- (down) obey
//   dI+/dtau = alpha I+ + beta I- - M^-1 X+ e^{-tau/mu0},
//   dI-/dtau = -beta I+ - alpha I- + M^-1 X- e^{-tau/mu0},
// with M = diag(mu_i), W = diag(w_i), alpha = M^-1 (E - D+ W), beta = -M^-1 D- W, the phase
// matrices D+-_ij = D(mu_i, +-mu_j), D(mu, mu') = sum_c (albedo_c / 2) sum_l (2l + 1) chi^c_l
// Lambda_l^m(mu) Lambda_l^m(mu'), and X the beam's source. Solutions G e^{-k tau} make
// S = G+ + G- an eigenvector of (alpha - beta)(alpha + beta) with eigenvalue k^2 and
// G+ - G- = -(alpha + beta) S / k. With Psi = diag(w_i / mu_i), K_a = W^-1 - (D+ - D-) and
// K_s = W^-1 - (D+ + D-), that product is similar through diagonal scalings to Y X with
// Y = Psi^1/2 K_a Psi^1/2 and X = Psi^1/2 K_s Psi^1/2, both symmetric and Y positive definite
// (also for conservative scattering, where X is singular at m = 0): with Y = L L^T the
// symmetric C = L^T X L has the same eigenvalues, eigenvectors S = Q L U with Q =
// diag(1 / sqrt(w_i mu_i)). The beam's particular solution Z e^{-tau / mu0} follows from the
// same decomposition: (A - E / mu0^2) S_Z = (alpha - beta) M^-1 X_s - M^-1 X_a / mu0,
// X_s = X+ + X-, X_a = X+ - X-.
#include <algorithm>
#include <cmath>

#include "core/constants.h"
#include "radiance/solver_kernels.h"

namespace {

// The combined coefficient (albedo_w chi^w_l + albedo_p chi^p_l)(2l + 1) / 2 of D.
std::vector<double> Phase_Coefficients(const BandSolution& band) {
    std::vector<double> coefficient(band.moments);
    for (std::size_t l = 0; l < band.moments; ++l)
        coefficient[l] = (band.scaledWaterAlbedo * band.waterMoments[l] +
                          band.scaledParticleAlbedo * band.particleMoments[l]) *
                         (2 * static_cast<double>(l) + 1) / 2;
    return coefficient;
}

// (-1)^(l + m): the parity of Lambda_l^m under mu -> -mu.
double Parity(std::size_t l, std::size_t m) {
    return (l + m) % 2 == 0 ? 1.0 : -1.0;
}

}  // namespace

bool Solve_Term_Homogeneous(const BandSolution& band, std::size_t m, FourierTerm& term,
                            TermReduction& reduction) {
    const std::size_t n = band.half, moments = band.moments;
    reduction.legendre.assign(n * moments, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        Normalised_Legendre(m, band.mu[i],
                            std::span<double>(reduction.legendre).subspan(i * moments, moments));
    const std::vector<double> coefficient = Phase_Coefficients(band);
    // D_s = D+ + D- and D_a = D+ - D-: the terms of even and of odd l + m, twice.
    std::vector<double> sum(n * n, 0.0), difference(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t l = m; l < moments; ++l) {
                const double value = 2 * coefficient[l] * reduction.legendre[i * moments + l] *
                                     reduction.legendre[j * moments + l];
                (Parity(l, m) > 0 ? sum : difference)[i * n + j] += value;
            }
    // At m = 0 each stream must scatter out what the albedo says: sum_i w_i D_s,ij = albedo.
    // The quadrature integrates P_l exactly only to degree N - 1 on each side of mu_c, so
    // the shortfall of column j is put back as scattering into stream j itself.
    if (m == 0) {
        const double albedo = band.scaledWaterAlbedo + band.scaledParticleAlbedo;
        for (std::size_t j = 0; j < n; ++j) {
            double scattered = 0;
            for (std::size_t i = 0; i < n; ++i) scattered += band.weight[i] * sum[i * n + j];
            const double shortfall = (albedo - scattered) / band.weight[j];
            sum[j * n + j] += shortfall;
            difference[j * n + j] += shortfall;
        }
    }
    // K_a = W^-1 - D_a, K_s = W^-1 - D_s; Y and X scaled by Psi^1/2 on both sides.
    reduction.ka.assign(n * n, 0.0);
    reduction.ks.assign(n * n, 0.0);
    std::vector<double> y(n * n), x(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            const double inverseWeight = i == j ? 1 / band.weight[i] : 0.0;
            reduction.ka[i * n + j] = inverseWeight - difference[i * n + j];
            reduction.ks[i * n + j] = inverseWeight - sum[i * n + j];
            const double scale =
                std::sqrt(band.weight[i] / band.mu[i]) * std::sqrt(band.weight[j] / band.mu[j]);
            y[i * n + j] = scale * reduction.ka[i * n + j];
            x[i * n + j] = scale * reduction.ks[i * n + j];
        }
    if (!Cholesky_Factor(y, n)) return false;
    reduction.cholesky = y;
    // C = L^T X L, made exactly symmetric.
    std::vector<double> xl(n * n, 0.0), c(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t k = j; k < n; ++k) xl[i * n + j] += x[i * n + k] * y[k * n + j];
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t k = i; k < n; ++k) c[i * n + j] += y[k * n + i] * xl[k * n + j];
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            const double mean = 0.5 * (c[i * n + j] + c[j * n + i]);
            c[i * n + j] = mean;
            c[j * n + i] = mean;
        }
    reduction.eigen.assign(n, 0.0);
    reduction.rotation.assign(n * n, 0.0);
    Symmetric_Eigen(c, n, reduction.eigen, reduction.rotation);
    term.eigenvalue.assign(n, 0.0);
    term.up.assign(n * n, 0.0);
    term.down.assign(n * n, 0.0);
    std::vector<double> s(n), ksws(n);
    for (std::size_t j = 0; j < n; ++j) {
        if (!(reduction.eigen[j] > 0)) return false;
        const double k = std::sqrt(reduction.eigen[j]);
        term.eigenvalue[j] = k;
        // S = Q L U_j.
        for (std::size_t i = 0; i < n; ++i) {
            double lu = 0;
            for (std::size_t l = 0; l <= i; ++l)
                lu += reduction.cholesky[i * n + l] * reduction.rotation[l * n + j];
            s[i] = lu / std::sqrt(band.weight[i] * band.mu[i]);
        }
        // G+ - G- = -(alpha + beta) S / k = -M^-1 K_s W S / k.
        for (std::size_t i = 0; i < n; ++i) {
            double product = 0;
            for (std::size_t l = 0; l < n; ++l)
                product += reduction.ks[i * n + l] * band.weight[l] * s[l];
            ksws[i] = -product / (band.mu[i] * k);
        }
        for (std::size_t i = 0; i < n; ++i) {
            term.up[i * n + j] = 0.5 * (s[i] + ksws[i]);
            term.down[i * n + j] = 0.5 * (s[i] - ksws[i]);
        }
    }
    return true;
}

void Solve_Term_Beam(const BandSolution& band, std::size_t m, const TermReduction& reduction,
                     FourierTerm& term) {
    const std::size_t n = band.half, moments = band.moments;
    const double mu0 = band.sunCosine;
    std::vector<double> sunLegendre(moments);
    Normalised_Legendre(m, mu0, sunLegendre);
    const std::vector<double> coefficient = Phase_Coefficients(band);
    // X(mu) = (F0 / 4 pi)(2 - delta_m0) sum_l (2l + 1) chi_l Lambda_l(mu) Lambda_l(-mu0);
    // X+ at mu_i picks up (-1)^(l+m) from the beam's downward direction, X- twice.
    const double scale = band.beamIrradiance / fourPi * (m == 0 ? 1.0 : 2.0);
    std::vector<double> up(n, 0.0), down(n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t l = m; l < moments; ++l) {
            const double value =
                scale * 2 * coefficient[l] * reduction.legendre[i * moments + l] * sunLegendre[l];
            up[i] += Parity(l, m) * value;
            down[i] += value;
        }
    // At m = 0 the streams receive what the beam loses to scattering: 2 pi sum w_i (X+ + X-)
    // = albedo F0, to the quadrature's rounding.
    if (m == 0) {
        double received = 0;
        for (std::size_t i = 0; i < n; ++i) received += twoPi * band.weight[i] * (up[i] + down[i]);
        const double lost =
            (band.scaledWaterAlbedo + band.scaledParticleAlbedo) * band.beamIrradiance;
        if (received > 0)
            for (std::size_t i = 0; i < n; ++i) {
                up[i] *= lost / received;
                down[i] *= lost / received;
            }
    }
    // rhs = (alpha - beta) M^-1 X_s - M^-1 X_a / mu0, (alpha - beta) v = M^-1 K_a W v.
    std::vector<double> xs(n), rhs(n);
    for (std::size_t i = 0; i < n; ++i) xs[i] = (up[i] + down[i]) / band.mu[i];
    for (std::size_t i = 0; i < n; ++i) {
        double product = 0;
        for (std::size_t l = 0; l < n; ++l)
            product += reduction.ka[i * n + l] * band.weight[l] * xs[l];
        rhs[i] = product / band.mu[i] - (up[i] - down[i]) / (band.mu[i] * mu0);
    }
    // S_Z = Q L U (Lambda - 1 / mu0^2)^-1 U^T L^-1 Q^-1 rhs.
    std::vector<double> z(n), t(n, 0.0), sz(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        double value = rhs[i] * std::sqrt(band.weight[i] * band.mu[i]);
        for (std::size_t l = 0; l < i; ++l) value -= reduction.cholesky[i * n + l] * z[l];
        z[i] = value / reduction.cholesky[i * n + i];
    }
    for (std::size_t j = 0; j < n; ++j) {
        double value = 0;
        for (std::size_t i = 0; i < n; ++i) value += reduction.rotation[i * n + j] * z[i];
        t[j] = value / (reduction.eigen[j] - 1 / (mu0 * mu0));
    }
    std::vector<double> ut(n, 0.0);
    for (std::size_t l = 0; l < n; ++l)
        for (std::size_t j = 0; j < n; ++j) ut[l] += reduction.rotation[l * n + j] * t[j];
    for (std::size_t i = 0; i < n; ++i) {
        double value = 0;
        for (std::size_t l = 0; l <= i; ++l) value += reduction.cholesky[i * n + l] * ut[l];
        sz[i] = value / std::sqrt(band.weight[i] * band.mu[i]);
    }
    // Z+ - Z- = -mu0 M^-1 (K_s W S_Z - X_s M).
    term.beamUp.assign(n, 0.0);
    term.beamDown.assign(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        double product = 0;
        for (std::size_t l = 0; l < n; ++l)
            product += reduction.ks[i * n + l] * band.weight[l] * sz[l];
        const double gap = -mu0 * (product - (up[i] + down[i])) / band.mu[i];
        term.beamUp[i] = 0.5 * (sz[i] + gap);
        term.beamDown[i] = 0.5 * (sz[i] - gap);
    }
}

bool Finish_Term(const BandSolution& band, std::size_t m, const TermReduction& reduction,
                 FourierTerm& term) {
    const std::size_t n = band.half, moments = band.moments;
    // The Legendre moments of each solution's scattering source, per component:
    // h^c_lj = (albedo_c / 2)(2l + 1) chi^c_l sum_i w_i Lambda_l(mu_i) (G+_ij + (-1)^(l+m) G-_ij).
    term.waterMoment.assign(moments * n, 0.0);
    term.particleMoment.assign(moments * n, 0.0);
    term.beamWaterMoment.assign(moments, 0.0);
    term.beamParticleMoment.assign(moments, 0.0);
    for (std::size_t l = m; l < moments; ++l) {
        const double order = (2 * static_cast<double>(l) + 1) / 2;
        const double water = band.scaledWaterAlbedo * band.waterMoments[l] * order;
        const double particles = band.scaledParticleAlbedo * band.particleMoments[l] * order;
        const double parity = Parity(l, m);
        for (std::size_t j = 0; j < n; ++j) {
            double projection = 0;
            for (std::size_t i = 0; i < n; ++i)
                projection += band.weight[i] * reduction.legendre[i * moments + l] *
                              (term.up[i * n + j] + parity * term.down[i * n + j]);
            term.waterMoment[l * n + j] = water * projection;
            term.particleMoment[l * n + j] = particles * projection;
        }
        double projection = 0;
        for (std::size_t i = 0; i < n; ++i)
            projection += band.weight[i] * reduction.legendre[i * moments + l] *
                          (term.beamUp[i] + parity * term.beamDown[i]);
        term.beamWaterMoment[l] = water * projection;
        term.beamParticleMoment[l] = particles * projection;
    }
    // The plane fluxes (over 2 pi) that the bottom's reflection reads.
    term.upFlux.assign(n, 0.0);
    term.downFlux.assign(n, 0.0);
    term.beamUpFlux = 0;
    term.beamDownFlux = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double weight = band.weight[i] * band.mu[i];
        for (std::size_t j = 0; j < n; ++j) {
            term.upFlux[j] += weight * term.up[i * n + j];
            term.downFlux[j] += weight * term.down[i * n + j];
        }
        term.beamUpFlux += weight * term.beamUp[i];
        term.beamDownFlux += weight * term.beamDown[i];
    }
    // The infinitely deep layer keeps only the decaying solutions: its top conditions
    // sum_j C_j (G-_ij - r_i G+_ij) = sky_i - Z-_i + r_i Z+_i do not depend on the depth.
    // Under a wind-blown surface r_i G+_ij becomes sum_k R_ik G+_kj, R the term's matrix.
    term.topFactors.assign(n * n, 0.0);
    term.topPivots.assign(n, 0);
    if (band.roughReflection.empty()) {
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                term.topFactors[i * n + j] =
                    term.down[i * n + j] - band.surfaceReflectance[i] * term.up[i * n + j];
    } else {
        const std::vector<double> reflected = Surface_Product(band, m, term.up);
        for (std::size_t k = 0; k < n * n; ++k) term.topFactors[k] = term.down[k] - reflected[k];
    }
    return Lu_Factor(term.topFactors, n, term.topPivots);
}

std::vector<double> Surface_Product(const BandSolution& band, std::size_t m,
                                    std::span<const double> below) {
    const std::size_t n = band.half, columns = below.size() / n;
    const std::vector<double>& r = band.roughReflection[m];
    std::vector<double> product(below.size(), 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < n; ++k) {
            const double rik = r[i * n + k];
            for (std::size_t j = 0; j < columns; ++j)
                product[i * columns + j] += rik * below[k * columns + j];
        }
    return product;
}
