// The coupling of the streams by a wind-blown surface: every stream's light, and the sky's at
// its own Gauss rule, traced through the slopes' facets (Surface_Rays), each ray binned into the
// stream whose cell holds its direction. The cells split each side of the critical angle as its
// Gauss weights do (cell i has the width w_i and holds mu_i), so the bins partition (0, 1) and
// light is neither gained nor lost in them.
#include <algorithm>
#include <cmath>

#include "core/parallel.h"
#include "radiance/solver_kernels.h"

namespace {

// The sky's Gauss rule in the air; the view surface's quadrature.
constexpr std::size_t skyNodes = 96;
constexpr int viewRings = 12, viewSpokes = 24;

// The cell of the direction of cosine mu: the last edge at or below it.
std::size_t Cell_Of(const std::vector<double>& edges, double mu) {
    const auto above = std::upper_bound(edges.begin() + 1, edges.end() - 1, mu);
    return static_cast<std::size_t>(above - edges.begin()) - 1;
}

}  // namespace

std::optional<std::string> Radiance_Surface_Coupling(const RadianceOptions& options,
                                                     SurfaceCoupling& coupling, int threads) {
    if (auto problem = Options_Problem(options)) return problem;
    coupling = SurfaceCoupling{};
    coupling.streams = options.streams;
    coupling.fourierTerms = options.fourierTerms;
    coupling.waterIndex = options.waterIndex;
    coupling.wind = options.wind;
    const SlopeStatistics slopes = Cox_Munk_Slopes(options.wind);
    coupling.surface = Make_Rough_Surface(slopes);
    coupling.viewSurface = Make_Rough_Surface(slopes, viewRings, viewSpokes);

    const std::size_t n = static_cast<std::size_t>(options.streams / 2);
    const std::size_t terms = static_cast<std::size_t>(options.fourierTerms);
    const double index = options.waterIndex;
    std::vector<double> mu, weight;
    Stream_Quadrature(n, Critical_Cosine(index), mu, weight);
    std::vector<double> edges(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) edges[i + 1] = edges[i] + weight[i];
    edges[n] = 1;

    // Light travelling up in stream j, at azimuth 0. Each stream fills its own column, on up
    // to `threads` threads: the same sums in the same order on any number.
    coupling.reflection.assign(terms, std::vector<double>(n * n, 0.0));
    coupling.escape.assign(n, 0.0);
    Parallel_For(n, threads, 1, [&](std::size_t begin, std::size_t end) {
        std::vector<SurfaceRay> rays;
        std::vector<double> cosines(terms);
        for (std::size_t j = begin; j < end; ++j) {
            const double sinUp = std::sqrt(std::max(0.0, 1 - mu[j] * mu[j]));
            Surface_Rays(coupling.surface, {sinUp, 0, mu[j]}, index, rays);
            for (const SurfaceRay& ray : rays) {
                if (ray.direction.z > 0) {
                    coupling.escape[j] += ray.fraction;
                    continue;
                }
                const std::size_t i = Cell_Of(edges, -ray.direction.z);
                // cos(m dphi) by the recurrence cos((m + 1) x) = 2 cos x cos(m x) -
                // cos((m - 1) x).
                const double horizontal = std::hypot(ray.direction.x, ray.direction.y);
                const double cosAzimuth = horizontal > 0 ? ray.direction.x / horizontal : 1.0;
                cosines[0] = 1;
                if (terms > 1) cosines[1] = cosAzimuth;
                for (std::size_t m = 2; m < terms; ++m)
                    cosines[m] = 2 * cosAzimuth * cosines[m - 1] - cosines[m - 2];
                for (std::size_t m = 0; m < terms; ++m)
                    coupling.reflection[m][i * n + j] += ray.fraction * cosines[m];
            }
        }
    });
    for (std::size_t m = 0; m < terms; ++m)
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                coupling.reflection[m][i * n + j] *= weight[j] * mu[j] / (weight[i] * mu[i]);

    // The sky: the flux w_a mu_a L of each of its directions carried into the streams.
    coupling.skyCosine.assign(skyNodes, 0.0);
    coupling.skyWeight.assign(skyNodes, 0.0);
    Gauss_Legendre(0, 1, coupling.skyCosine, coupling.skyWeight);
    coupling.skyTransmission.assign(n * skyNodes, 0.0);
    Parallel_For(skyNodes, threads, 1, [&](std::size_t begin, std::size_t end) {
        std::vector<SurfaceRay> rays;
        for (std::size_t a = begin; a < end; ++a) {
            const double cosAir = coupling.skyCosine[a];
            const double sinAir = std::sqrt(std::max(0.0, 1 - cosAir * cosAir));
            Surface_Rays(coupling.surface, {sinAir, 0, -cosAir}, index, rays);
            const double flux = coupling.skyWeight[a] * cosAir;
            for (const SurfaceRay& ray : rays) {
                if (ray.direction.z > 0) continue;
                const std::size_t i = Cell_Of(edges, -ray.direction.z);
                coupling.skyTransmission[i * skyNodes + a] +=
                    ray.fraction * flux / (weight[i] * mu[i]);
            }
        }
    });
    return std::nullopt;
}
