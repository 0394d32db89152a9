// The surface averaged over its slopes: a quadrature of the slope distribution, the rays that a
// beam meeting it is split into, the reflectance and transmittance they add up to, what an
// observer sees through it, and the sun glint.
//
// Every facet is locally flat (Cox and Munk 1954; Preisendorfer and Mobley 1986, J. Phys.
// Oceanogr. 16, 1293, for the same facet model of reflection and transmission). A beam meeting
// the surface is intercepted by facet m in proportion to its projected area, p (-d . m) /
// (m_z |d_z|) per unit of the beam's flux on the horizontal; the facets that others hide from
// the beam leave that share 1 / (1 + Lambda(d)) of the whole (Smith 1967), so the facets the beam
// reaches take exactly all of it.
#include <algorithm>
#include <cmath>

#include "core/constants.h"
#include "surface/surface.h"

namespace {

double Dot(const Direction& a, const Direction& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Direction Normalised(const Direction& d) {
    const double length = std::sqrt(Dot(d, d));
    return {d.x / length, d.y / length, d.z / length};
}

// A ray that meets the surface a second time, in the air (inAir) or in the water: blocked by a
// wave after leaving a facet, or sent by a steep facet back into the surface. There it is taken
// to meet the mean plane at its angle with the vertical, and split by Fresnel's laws.
void Meet_Mean_Plane(const Direction& travel, bool inAir, double fraction, double waterIndex,
                     std::vector<SurfaceRay>& rays) {
    if (fraction <= 0) return;
    const double cosIncidence = std::min(1.0, std::fabs(travel.z));
    const double relative = inAir ? waterIndex : 1 / waterIndex;
    const double reflectance = Fresnel_Reflectance(cosIncidence, relative);
    const double away = inAir ? 1.0 : -1.0;  // z of a ray leaving the plane on its own side
    rays.push_back({{travel.x, travel.y, away * cosIncidence}, fraction * reflectance});
    double cosRefracted = 0;
    if (reflectance < 1 && Refracted_Cosine(cosIncidence, relative, cosRefracted)) {
        const double eta = 1 / relative;
        rays.push_back(
            {{eta * travel.x, eta * travel.y, -away * cosRefracted}, fraction * (1 - reflectance)});
    }
}

}  // namespace

RoughSurface Make_Rough_Surface(const SlopeStatistics& slopes, int rings, int spokes) {
    RoughSurface surface;
    surface.slopes = slopes;
    if (Is_Flat(slopes) || rings < 1 || spokes < 1) {
        surface.facets.push_back({{0, 0, 1}, 1.0});
        return surface;
    }
    const double cosWind = std::cos(slopes.windAzimuth), sinWind = std::sin(slopes.windAzimuth);
    const double alongScale = std::sqrt(2 * slopes.alongWind);
    const double crossScale = std::sqrt(2 * slopes.crossWind);
    const double probability = 1.0 / (static_cast<double>(rings) * static_cast<double>(spokes));
    surface.facets.reserve(static_cast<std::size_t>(rings) * static_cast<std::size_t>(spokes));
    for (int ring = 0; ring < rings; ++ring) {
        // In slopes normalised by sqrt(2) sigma per direction the density is e^{-r^2} / pi: the
        // share of the rings within r is 1 - e^{-r^2}, so ring k, at the middle of its share,
        // lies at r^2 = -ln(1 - (k + 1/2) / rings).
        const double share = (static_cast<double>(ring) + 0.5) / static_cast<double>(rings);
        const double radius = std::sqrt(-std::log1p(-share));
        for (int spoke = 0; spoke < spokes; ++spoke) {
            const double angle =
                twoPi * (static_cast<double>(spoke) + 0.5) / static_cast<double>(spokes);
            const double along = alongScale * radius * std::cos(angle);
            const double across = crossScale * radius * std::sin(angle);
            const double slopeX = along * cosWind - across * sinWind;
            const double slopeY = along * sinWind + across * cosWind;
            surface.facets.push_back({Normalised({-slopeX, -slopeY, 1}), probability});
        }
    }
    return surface;
}

void Surface_Rays(const RoughSurface& surface, const Direction& travel, double waterIndex,
                  std::vector<SurfaceRay>& rays) {
    rays.clear();
    if (travel.z == 0) return;
    const bool fromAir = travel.z < 0;
    const double relative = fromAir ? waterIndex : 1 / waterIndex;
    const double eta = 1 / relative;
    const double side = fromAir ? 1.0 : -1.0;  // the facet normal on the light's side is side n
    const double lambdaIn = Smith_Lambda(surface.slopes, travel);
    // The share of the beam each facet intercepts, before it is scaled to sum to 1.
    double total = 0;
    for (const Facet& facet : surface.facets) {
        const double facing = -side * Dot(travel, facet.normal);
        if (facing > 0) total += facet.probability * facing / facet.normal.z;
    }
    if (!(total > 0)) return;
    for (const Facet& facet : surface.facets) {
        const Direction m{side * facet.normal.x, side * facet.normal.y, side * facet.normal.z};
        const double cosIncidence = -Dot(travel, m);
        if (!(cosIncidence > 0)) continue;
        const double share = facet.probability * cosIncidence / facet.normal.z / total;
        const double reflectance = Fresnel_Reflectance(std::min(1.0, cosIncidence), relative);
        const Direction reflected{travel.x + 2 * cosIncidence * m.x,
                                  travel.y + 2 * cosIncidence * m.y,
                                  travel.z + 2 * cosIncidence * m.z};
        const double reflectedShare = share * reflectance;
        if (side * reflected.z > 0) {
            const double lambdaOut = Smith_Lambda(surface.slopes, reflected);
            const double escapes =
                std::isinf(lambdaOut) ? 0.0 : (1 + lambdaIn) / (1 + lambdaIn + lambdaOut);
            rays.push_back({reflected, reflectedShare * escapes});
            Meet_Mean_Plane(reflected, fromAir, reflectedShare * (1 - escapes), waterIndex, rays);
        } else {
            Meet_Mean_Plane(reflected, fromAir, reflectedShare, waterIndex, rays);
        }
        double cosRefracted = 0;
        if (reflectance >= 1 ||
            !Refracted_Cosine(std::min(1.0, cosIncidence), relative, cosRefracted))
            continue;
        // t = eta d + (eta cos i - cos t) m.
        const double along = eta * cosIncidence - cosRefracted;
        const Direction refracted{eta * travel.x + along * m.x, eta * travel.y + along * m.y,
                                  eta * travel.z + along * m.z};
        const double refractedShare = share * (1 - reflectance);
        if (side * refracted.z < 0)
            rays.push_back({refracted, refractedShare});
        else
            Meet_Mean_Plane(refracted, !fromAir, refractedShare, waterIndex, rays);
    }
}

SurfaceSplit Rough_Split(const RoughSurface& surface, const Direction& travel, double waterIndex) {
    std::vector<SurfaceRay> rays;
    Surface_Rays(surface, travel, waterIndex, rays);
    SurfaceSplit split;
    const bool fromAir = travel.z < 0;
    for (const SurfaceRay& ray : rays)
        ((ray.direction.z > 0) == fromAir ? split.reflectance : split.transmittance) +=
            ray.fraction;
    return split;
}

SeenRadiance Seen_Through_Surface(const RoughSurface& surface, const Direction& toViewer,
                                  double waterIndex,
                                  const std::function<double(const Direction& toSky)>& sky,
                                  const std::function<double(const Direction& travel)>& water) {
    std::vector<SurfaceRay> rays;
    Surface_Rays(surface, {-toViewer.x, -toViewer.y, -toViewer.z}, waterIndex, rays);
    SeenRadiance seen;
    const double gain = 1 / (waterIndex * waterIndex);
    for (const SurfaceRay& ray : rays) {
        if (ray.direction.z > 0)
            seen.sky += ray.fraction * sky(ray.direction);
        else
            seen.water +=
                ray.fraction * gain * water({-ray.direction.x, -ray.direction.y, -ray.direction.z});
    }
    return seen;
}

double Glint_Radiance(const SlopeStatistics& slopes, const Direction& toSun,
                      const Direction& toViewer, double sunIrradiance, double waterIndex) {
    if (Is_Flat(slopes) || !(toSun.z > 0) || !(toViewer.z > 0)) return 0;
    const Direction half =
        Normalised({toSun.x + toViewer.x, toSun.y + toViewer.y, toSun.z + toViewer.z});
    const double cosTilt = half.z;
    const double cosIncidence = std::min(1.0, Dot(toSun, half));
    const double density = Slope_Density(slopes, -half.x / half.z, -half.y / half.z);
    const double shadowing = 1 / (1 + Smith_Lambda(slopes, toSun) + Smith_Lambda(slopes, toViewer));
    const double tilt4 = cosTilt * cosTilt * cosTilt * cosTilt;
    return Fresnel_Reflectance(cosIncidence, waterIndex) * sunIrradiance * density * shadowing /
           (4 * toViewer.z * tilt4);
}
