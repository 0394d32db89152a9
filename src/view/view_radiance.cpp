// The water's own light on the plan grid: all orders of scattering from the radiative
// transfer of the water column, or the modes' single scattering integrated exactly over the
// depth (see view_radiance.h).
#include "view/view_radiance.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/parallel.h"
#include "core/rgb.h"
#include "geometry/geometry.h"
#include "modes/modes.h"
#include "radiance/radiance.h"
#include "render/scatter.h"
#include "solar/solar.h"
#include "view/view_surface.h"

namespace {

// ---- The view ray of one plan pixel

// The light that leaves the water at the surface point (x, y) towards the eye: its
// direction under the water and in the air, its azimuth from the sun's side and the depth at
// which the ray, followed down, meets the bottom.
struct PixelRay {
    double cosWater = 1;         // mu, the cosine of its zenith angle under the water
    ViewAngles angles{};         // its zenith angles in the air and in the water
    double deltaPhi = 0;         // the azimuth it travels in, counted from the sun's side
    std::array<double, 3> up{};  // its unit direction of travel under the water
    double depth = 0;            // the bottom along the ray
};

PixelRay Pixel_Ray(const ViewScene& s, double x, double y) {
    PixelRay ray;
    const double toEyeX = s.eye.x - x, toEyeY = s.eye.y - y;
    const double horizontal = std::hypot(toEyeX, toEyeY);
    const double sinAir = horizontal / std::hypot(horizontal, s.eye.z);
    const double sinWater = sinAir / s.waterIndex;
    ray.cosWater = std::sqrt(1 - sinWater * sinWater);
    ray.angles = {std::atan2(horizontal, s.eye.z), std::asin(sinWater)};
    const double ux = horizontal > 0 ? toEyeX / horizontal : 1;
    const double uy = horizontal > 0 ? toEyeY / horizontal : 0;
    ray.up = {sinWater * ux, sinWater * uy, ray.cosWater};
    // Sunlight travels towards (cos a, -sin a); the sun's side lies the other way.
    const double sunX = -std::cos(s.sunAzimuth), sunY = std::sin(s.sunAzimuth);
    ray.deltaPhi = std::atan2(ux * sunY - uy * sunX, ux * sunX + uy * sunY);
    ray.depth = Ray_Bottom_Depth(s, x, y, -ray.up[0], -ray.up[1], -ray.up[2]);
    return ray;
}

// The deepest point of the scene's basin.
double Greatest_Depth(const ViewScene& s) {
    if (s.shape == WaterShape::Lake || s.flatBottom) return s.maxDepth;
    return std::max(s.slopeOffset, std::tan(s.slopeAngle) * s.sectionLength + s.slopeOffset);
}

// What each plan row adds to the summary, summed row by row afterwards in row order, so
// that the sums are the same whatever the number of threads.
struct RowSums {
    std::array<double, bandCount> total{}, once{};
    long long pixels = 0;
};

// The three planes of one contribution on the plan grid, with its name.
Contribution Empty_Contribution(const char* name, const PlanGrid& grid) {
    Contribution c;
    c.name = name;
    c.planes.Resize(grid.rows, grid.cols);
    return c;
}

void Set_Pixel(Planes& planes, std::size_t k, const Rgb& colour) {
    planes.red[k] = colour.red;
    planes.green[k] = colour.green;
    planes.blue[k] = colour.blue;
}

void Finish_Summary(const ViewScene& s, std::span<const RowSums> rows, WaterLight& summary) {
    std::array<double, bandCount> total{}, once{};
    for (const RowSums& row : rows) {
        for (std::size_t b = 0; b < bandCount; ++b) {
            total[b] += row.total[b];
            once[b] += row.once[b];
        }
        summary.waterPixels += row.pixels;
    }
    const double pixels = static_cast<double>(std::max(1LL, summary.waterPixels));
    double onceY = 0, totalY = 0;
    for (std::size_t b = 0; b < bandCount; ++b) {
        summary.waterLeaving[b] = total[b] / pixels;
        summary.rrs[b] =
            summary.downwelling[b] > 0 ? summary.waterLeaving[b] / summary.downwelling[b] : 0;
        summary.onceShare[b] = total[b] > 0 ? once[b] / total[b] : 0;
        onceY += once[b] * s.yBar[b + 1];
        totalY += total[b] * s.yBar[b + 1];
    }
    summary.onceShareLuminance = totalY > 0 ? onceY / totalY : 0;
}

// When asked for, the water-leaving radiance of every plan pixel and band: 0 on the water,
// to be filled, and not a number elsewhere.
void Keep_Pixel_Spectra(const PlanGrid& grid, WaterLight& summary) {
    if (!summary.keepPixels) return;
    summary.pixelLeaving.assign(static_cast<std::size_t>(grid.rows * grid.cols) * bandCount,
                                std::numeric_limits<float>::quiet_NaN());
    for (long long row = 0; row < grid.rows; ++row)
        for (long long column = 0; column < grid.cols; ++column)
            if (grid.Water(row, column)) {
                const auto at = summary.pixelLeaving.begin() +
                                static_cast<std::ptrdiff_t>((row * grid.cols + column) * bandCount);
                std::fill(at, at + bandCount, 0.0f);
            }
}

// ---- All orders of scattering

// Mode T's clear sky above the surface as the radiative transfer takes it, per band: the
// azimuthal mean of its single-scattered skylight (its spectrum times the sun's) at zenith
// angles of 0 ... 88 degrees, held beyond.
constexpr int skyZenithSteps = 45, skyAzimuthSteps = 72;
constexpr double skyZenithStepDeg = 2;

// Each zenith angle's mean is computed alone, on up to `threads` threads, so the bytes do not
// depend on them.
std::vector<SkyRadiance> Clear_Band_Skies(const ViewScene& s, int threads = 1) {
    const SkyBands bands = Sky_Bands(s.aerosol550);
    const double sunZenith = halfPi - s.sunElevation;
    std::vector<std::array<double, bandCount>> means(skyZenithSteps);
    Parallel_For(skyZenithSteps, threads, 1, [&](std::size_t begin, std::size_t end) {
        std::array<double, bandCount> spectrum{};
        for (std::size_t z = begin; z < end; ++z) {
            const double zenith = Degrees_To_Radians(skyZenithStepDeg * static_cast<double>(z));
            std::array<double, bandCount>& mean = means[z];
            for (int a = 0; a < skyAzimuthSteps; ++a) {
                const double azimuth = twoPi * a / skyAzimuthSteps;
                Sky_Spectrum(bands, Sky_Scattering_Cosine(sunZenith, 0, zenith, azimuth),
                             std::cos(zenith), std::cos(sunZenith), spectrum);
                for (std::size_t b = 0; b < bandCount; ++b)
                    mean[b] += spectrum[b] / skyAzimuthSteps;
            }
        }
    });
    std::vector<SkyRadiance> skies(bandCount);
    for (int z = 0; z < skyZenithSteps; ++z)
        for (std::size_t b = 0; b < bandCount; ++b) {
            skies[b].zenithDeg.push_back(skyZenithStepDeg * z);
            skies[b].radiance.push_back(means[static_cast<std::size_t>(z)][b] *
                                        s.sunSpectrum[b + 1]);
        }
    return skies;
}

// A sky's diffuse irradiance on the horizontal per band, 2 pi int L cos sin over the zenith
// angle (the trapezoid rule on the skies' grid, the last value held to the horizon).
std::array<double, bandCount> Diffuse_Of(const std::vector<SkyRadiance>& skies) {
    std::array<double, bandCount> out{};
    for (std::size_t b = 0; b < bandCount; ++b) {
        const SkyRadiance& sky = skies[b];
        std::vector<double> zenith, radiance;
        for (std::size_t k = 0; k < sky.zenithDeg.size(); ++k) {
            zenith.push_back(Degrees_To_Radians(sky.zenithDeg[k]));
            radiance.push_back(sky.radiance[k]);
        }
        zenith.push_back(halfPi);
        radiance.push_back(sky.radiance.back());
        double diffuse = 0;
        for (std::size_t k = 0; k + 1 < zenith.size(); ++k) {
            const auto f = [&](std::size_t i) {
                return radiance[i] * std::cos(zenith[i]) * std::sin(zenith[i]);
            };
            diffuse += (f(k) + f(k + 1)) * 0.5 * (zenith[k + 1] - zenith[k]);
        }
        out[b] = twoPi * diffuse;
    }
    return out;
}

// The sky of the scene's kind per band: mode T's, or an overcast or CIE sky of the diffuse
// irradiance Sky_Diffuse_Irradiance gives, its azimuthal mean on the same zenith angles; on up
// to `threads` threads, the same for any number.
std::vector<SkyRadiance> Band_Skies(const ViewScene& s, int threads = 1) {
    if (s.sky.kind == SkyKind::Clear) return Clear_Band_Skies(s, threads);
    const std::array<double, bandCount> diffuse = Sky_Diffuse_Irradiance(s, threads);
    const double sunZenith = halfPi - s.sunElevation;
    const double zenithPerIrradiance = Sky_Zenith_Radiance(s.sky, sunZenith, 1);
    std::vector<SkyRadiance> skies(bandCount);
    for (int z = 0; z < skyZenithSteps; ++z) {
        const double zenithDeg = skyZenithStepDeg * z;
        const double zenith = Degrees_To_Radians(zenithDeg);
        double mean = 0;
        for (int a = 0; a < skyAzimuthSteps; ++a) {
            const double azimuth = twoPi * a / skyAzimuthSteps;
            const double fromSun = std::acos(
                std::clamp(Sky_Scattering_Cosine(sunZenith, 0, zenith, azimuth), -1.0, 1.0));
            mean += Relative_Sky_Radiance(s.sky, zenith, fromSun, sunZenith) / skyAzimuthSteps;
        }
        for (std::size_t b = 0; b < bandCount; ++b) {
            skies[b].zenithDeg.push_back(zenithDeg);
            skies[b].radiance.push_back(diffuse[b] * zenithPerIrradiance * mean);
        }
    }
    return skies;
}

// The direct beam's irradiance normal to it per band (1 ... 70) as the water receives it: the
// scene's sun spectrum, or none under a sky that hides the sun.
double Direct_Normal(const ViewScene& s, std::size_t band) {
    return Sky_Hides_Sun(s.sky) ? 0 : s.sunSpectrum[band];
}

// The downwelling irradiance just above the surface per band, E_n cos(theta_sun) and the sky's
// diffuse irradiance.
std::array<double, bandCount> Downwelling_Above(const ViewScene& s,
                                                const std::vector<SkyRadiance>& skies) {
    std::array<double, bandCount> out = Diffuse_Of(skies);
    for (std::size_t b = 0; b < bandCount; ++b)
        out[b] = Direct_Normal(s, b + 1) * std::sin(s.sunElevation) + out[b];
    return out;
}

}  // namespace

std::array<double, bandCount> Sky_Diffuse_Irradiance(const ViewScene& s, int threads) {
    const std::array<double, bandCount> clear = Diffuse_Of(Clear_Band_Skies(s, threads));
    if (s.sky.kind == SkyKind::Clear) return clear;
    // Clouds scatter the sunlight and the skylight that fall on them alike at every
    // wavelength: their light has the colour of the global irradiance on the horizontal, and
    // as much light (by the luminance) as mode T's sky sends down. The clear air between them
    // has mode T's colour.
    std::array<double, bandCount> global{};
    double clearY = 0, globalY = 0;
    for (std::size_t b = 0; b < bandCount; ++b) {
        global[b] = s.sunSpectrum[b + 1] * std::sin(s.sunElevation) + clear[b];
        clearY += clear[b] * s.yBar[b + 1];
        globalY += global[b] * s.yBar[b + 1];
    }
    const double scale = globalY > 0 ? clearY / globalY : 0;
    const double clouds = Cloud_Share(s.sky);
    for (std::size_t b = 0; b < bandCount; ++b)
        global[b] = clouds * global[b] * scale + (1 - clouds) * clear[b];
    return global;
}

// Each band's water, light and bottom as the radiative transfer takes them. Everything that
// only attenuates (the section's extra attenuation, the base attenuation) is absorption.
std::vector<BandInput> Band_Inputs(const ViewScene& s, int threads) {
    const WaterOptics& o = s.optics;
    const std::vector<SkyRadiance> skies = Band_Skies(s, threads);
    std::vector<BandInput> bands(bandCount);
    const std::size_t angles =
        o.phaseTable ? static_cast<std::size_t>(2 * o.phaseTable->angleCount - 1) : 0;
    for (std::size_t b = 1; b <= bandCount; ++b) {
        BandInput& in = bands[b - 1];
        in.optics.absorption = o.absorption[b] + o.extraAttenuation[b] + s.baseAttenuation;
        in.optics.waterScattering = o.waterScattering[b];
        in.optics.particleScattering = o.particleScattering[b];
        in.optics.depolarisation = s.depolarisation;
        if (!(o.particleScattering[b] > 0)) {
            // No particles in this band: the phase function does not matter (the fitted law).
        } else if (o.transferPhase) {
            const std::size_t count = o.transferPhase->anglesDeg.size();
            in.optics.particlePhase.kind = ParticlePhase::Kind::AngleTable;
            in.optics.particlePhase.anglesDeg = o.transferPhase->anglesDeg;
            const auto row =
                o.transferPhase->rows.begin() + static_cast<std::ptrdiff_t>((b - 1) * count);
            in.optics.particlePhase.values.assign(row, row + static_cast<std::ptrdiff_t>(count));
        } else if (o.phaseTable) {
            in.optics.particlePhase.kind = ParticlePhase::Kind::EvenTable;
            const auto row =
                o.phaseTable->rows.begin() + static_cast<std::ptrdiff_t>((b - 1) * angles);
            in.optics.particlePhase.values.assign(row, row + static_cast<std::ptrdiff_t>(angles));
        }
        in.light.sunZenith = halfPi - s.sunElevation;
        in.light.directNormal = Direct_Normal(s, b);
        in.light.sky = skies[b - 1];
        const BottomReflectance& bottom = *o.bottom;
        in.bottomReflectance = bottom.spectrum ? (*bottom.spectrum)[b] : bottom.mean;
    }
    return bands;
}

std::vector<double> Table_Depths(const ViewScene& s, std::size_t band) {
    const WaterOptics& o = s.optics;
    // c as the band's radiative transfer takes it (Band_Inputs), summed in its order.
    const double attenuation = o.absorption[band] + o.extraAttenuation[band] + s.baseAttenuation +
                               o.waterScattering[band] + o.particleScattering[band];
    const double deepest = Greatest_Depth(s), step = s.radiance.opticalDepthStep;
    if (!(attenuation > 0) || !(deepest > 0)) return {0.0, std::max(deepest, 0.0)};
    const double total = attenuation * deepest;
    const double even = std::min(total, evenOpticalDepth);
    const int intervals = std::max(1, static_cast<int>(std::ceil(even / step)));
    // Near the shore, where the light of the water and the particles grows from nothing,
    // the first step halved six times over.
    std::vector<double> depths = {0.0};
    const double first = even / intervals;
    for (int k = 6; k >= 1; --k) depths.push_back(first / std::ldexp(1.0, k) / attenuation);
    for (int i = 1; i <= intervals; ++i) depths.push_back(even * i / intervals / attenuation);
    // Deeper, only the diffuse light the bottom sends back still changes, and slowly.
    for (double optical = even * deepOpticalGrowth; optical < total; optical *= deepOpticalGrowth)
        depths.push_back(optical / attenuation);
    if (depths.back() < deepest) depths.push_back(deepest);
    return depths;
}

namespace {

// Where `depth` falls among a band's nodes: the node below and the weight of the one above.
void Depth_Position(std::span<const double> depths, double depth, std::size_t& node,
                    double& weight) {
    const auto above = std::upper_bound(depths.begin(), depths.end(), depth);
    node = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(
        above - depths.begin() - 1, 0, static_cast<std::ptrdiff_t>(depths.size() - 2)));
    const double low = depths[node], high = depths[node + 1];
    weight = high > low ? std::clamp((depth - low) / (high - low), 0.0, 1.0) : 0;
}

// A part between two depth nodes: the bottom's geometrically (its light falls exponentially
// with the depth of the bottom, both on the way down and up), the others linearly.
double Between_Depths(std::size_t slot, double low, double high, double weight) {
    if (slot == UpwellingSlot::bottom && low > 0 && high > 0)
        return low * std::pow(high / low, weight);
    return low + (high - low) * weight;
}

// A table's parts at depth node d for the grid position (cell k, fraction along) of mu, with
// the cosines cos(m deltaPhi) of the pixel.
std::array<double, UpwellingSlot::count> Table_Parts(const UpwellingTable& table, std::size_t d,
                                                     std::size_t k, double along,
                                                     std::span<const double> cosines) {
    std::array<double, UpwellingSlot::count> parts{};
    const std::size_t terms = table.fourierTerms, mus = table.muCount;
    for (std::size_t slot = 0; slot < UpwellingSlot::count; ++slot) {
        const double* row =
            table.coefficients.data() + ((d * UpwellingSlot::count + slot) * terms) * mus;
        double sum = 0;
        for (std::size_t m = 0; m < terms; ++m) {
            const double low = row[m * mus + k], high = row[m * mus + k + 1];
            sum += (low + (high - low) * along) * cosines[m];
        }
        parts[slot] = sum;
    }
    return parts;
}

// The XYZ of a contribution's pixel, held in its three planes while its spectrum is summed
// band by band.
Xyz Pixel_Xyz(const Planes& planes, std::size_t k) {
    return {planes.red[k], planes.green[k], planes.blue[k]};
}

std::optional<std::string> Multiple_Scattering(const ViewScene& s, const PlanGrid& grid,
                                               int threads, std::vector<Contribution>& out,
                                               WaterLight& summary) {
    const RadianceSettings& r = s.radiance;
    RadianceOptions options;
    options.streams = r.streams;
    options.fourierTerms = r.fourierTerms;
    options.waterIndex = s.waterIndex;
    options.wind = s.surface.wind;
    const std::vector<BandInput> inputs = Band_Inputs(s, threads);
    // A wind-blown surface: its coupling of the streams made once for every band, and the share
    // of the water's light it lets out towards each view ray.
    SurfaceCoupling coupling;
    if (options.wind > 0)
        if (const std::optional<std::string> refused =
                Radiance_Surface_Coupling(options, coupling, threads))
            return refused;
    const std::vector<double> leavingTable = Make_Leaving_Table(s, threads);

    // Until the last band is in, each part's planes hold the X, Y, Z of its spectrum, summed
    // band by band in order as Xyz_Sum sums them; linear RGB at the end.
    Contribution bottom = Empty_Contribution("bottom", grid);
    Contribution water = Empty_Contribution("water", grid);
    Contribution particles = Empty_Contribution("particles", grid);
    const std::array<std::pair<std::size_t, Contribution*>, 3> planesOfSlot = {
        std::pair{UpwellingSlot::bottom, &bottom}, std::pair{UpwellingSlot::water, &water},
        std::pair{UpwellingSlot::particles, &particles}};
    std::vector<RowSums> rows(static_cast<std::size_t>(grid.rows));
    const double indexSq = s.waterIndex * s.waterIndex;
    Keep_Pixel_Spectra(grid, summary);

    // The bands in groups of bandsAtOnce. While every plan pixel reads one group's tables,
    // the next group is solved on the threads the reading leaves, so that the few slow bands
    // of a group do not keep the others waiting; two groups' tables are held (bandTablesHeld).
    const std::size_t groups = (bandCount + bandsAtOnce - 1) / bandsAtOnce;
    const auto Group_Size = [](std::size_t index) {
        return std::min(bandsAtOnce, bandCount - index * bandsAtOnce);
    };
    std::array<std::vector<UpwellingTable>, 2> tables;
    std::array<std::vector<std::optional<std::string>>, 2> refusals;
    for (std::size_t held = 0; held < tables.size(); ++held) {
        tables[held].resize(bandsAtOnce);
        refusals[held].resize(bandsAtOnce);
    }
    // Band g of group `index`, solved and tabulated wholly by one thread, on its own depths.
    const auto Solve_Band = [&](std::size_t index, std::size_t g, BandSolution& solution) {
        const std::size_t b = index * bandsAtOnce + g;
        std::optional<std::string>& refused = refusals[index % 2][g];
        const std::vector<double> depths = Table_Depths(s, b + 1);
        refused = options.wind > 0
                      ? Radiance_Solve_Band(inputs[b].optics, inputs[b].light, options, coupling,
                                            solution)
                      : Radiance_Solve_Band(inputs[b].optics, inputs[b].light, options, solution);
        if (!refused)
            refused = Radiance_Upwelling_Table(solution, depths, inputs[b].bottomReflectance,
                                               r.muCount, tables[index % 2][g]);
    };
    // The bands of group `index` added to every plan pixel of `row` on the water.
    const auto Read_Group = [&](std::size_t index, std::size_t row) {
        const std::vector<UpwellingTable>& group = tables[index % 2];
        const std::size_t first = index * bandsAtOnce, size = Group_Size(index);
        const std::size_t mus = group.front().muCount, terms = group.front().fourierTerms;
        std::vector<double> cosines(terms);
        for (long long column = 0; column < grid.cols; ++column) {
            const long long r0 = static_cast<long long>(row);
            if (!grid.Water(r0, column)) continue;
            double x = 0, y = 0;
            grid.Point(r0, column, x, y);
            const PixelRay ray = Pixel_Ray(s, x, y);
            for (std::size_t m = 0; m < terms; ++m)
                cosines[m] = std::cos(static_cast<double>(m) * ray.deltaPhi);
            const double position =
                Table_Position(group.front(), ray.cosWater) * static_cast<double>(mus - 1);
            const std::size_t k = std::min(static_cast<std::size_t>(position), mus - 2);
            const double along = position - static_cast<double>(k);

            // Out through the surface: Fresnel's transmittance (or the wind-blown surface's) and
            // the n^2 of radiance.
            const double leave =
                leavingTable.empty()
                    ? (1 - Fresnel_Reflectance(ray.cosWater, 1 / s.waterIndex)) / indexSq
                    : Surface_Leaving(leavingTable, ray.angles.theta_air) / indexSq;
            const std::size_t pixel = static_cast<std::size_t>(r0 * grid.cols + column);
            std::array<Xyz, 3> colour;
            for (std::size_t p = 0; p < planesOfSlot.size(); ++p)
                colour[p] = Pixel_Xyz(planesOfSlot[p].second->planes, pixel);
            RowSums& sums = rows[row];
            for (std::size_t g = 0; g < size; ++g) {
                const std::size_t b = first + g;
                std::size_t node = 0;
                double weight = 0;
                Depth_Position(group[g].depths, ray.depth, node, weight);
                const auto low = Table_Parts(group[g], node, k, along, cosines);
                const auto high = Table_Parts(group[g], node + 1, k, along, cosines);
                std::array<double, UpwellingSlot::count> parts{};
                for (std::size_t slot = 0; slot < UpwellingSlot::count; ++slot)
                    parts[slot] = Between_Depths(slot, low[slot], high[slot], weight) * leave;
                const double leaving = parts[UpwellingSlot::water] +
                                       parts[UpwellingSlot::particles] +
                                       parts[UpwellingSlot::bottom];
                sums.total[b] += leaving;
                if (summary.keepPixels)
                    summary.pixelLeaving[pixel * bandCount + b] = static_cast<float>(leaving);
                sums.once[b] += parts[UpwellingSlot::once];
                // On the common scale: cos(theta_w) times the radiance leaving the water.
                for (std::size_t p = 0; p < planesOfSlot.size(); ++p)
                    Xyz_Add_Band(parts[planesOfSlot[p].first] * ray.cosWater, b + 1, s.xBar, s.yBar,
                                 s.zBar, 5, colour[p]);
            }
            for (std::size_t p = 0; p < planesOfSlot.size(); ++p)
                Set_Pixel(planesOfSlot[p].second->planes, pixel,
                          {colour[p].x, colour[p].y, colour[p].z});
            if (index == 0) ++sums.pixels;
        }
    };
    // Step i solves group i (its bands handed out first) and reads group i - 1 (row by row):
    // every pixel adds the bands in their order.
    const std::size_t planRows = static_cast<std::size_t>(grid.rows);
    for (std::size_t step = 0; step <= groups; ++step) {
        const std::size_t solving = step < groups ? Group_Size(step) : 0;
        const std::size_t reading = step > 0 ? planRows : 0;
        Parallel_For(solving + reading, threads, 1, [&](std::size_t begin, std::size_t end) {
            BandSolution solution;
            for (std::size_t item = begin; item < end; ++item)
                if (item < solving)
                    Solve_Band(step, item, solution);
                else
                    Read_Group(step - 1, item - solving);
        });
        if (step == groups) break;
        const std::size_t first = step * bandsAtOnce;
        const std::vector<UpwellingTable>& solved = tables[step % 2];
        for (std::size_t g = 0; g < solving; ++g)
            if (const std::optional<std::string>& refused = refusals[step % 2][g])
                return "band " + std::to_string(first + g + 1) + ": " + *refused;
        for (std::size_t g = 0; g < solving; ++g) {
            summary.downwelling[first + g] = solved[g].downwellingAbove;
            summary.phaseNormalisation[first + g] = solved[g].phaseNormalisation;
        }
    }
    Parallel_For(
        static_cast<std::size_t>(grid.rows), threads, 1, [&](std::size_t begin, std::size_t end) {
            for (std::size_t row = begin; row < end; ++row)
                for (long long column = 0; column < grid.cols; ++column) {
                    const long long r0 = static_cast<long long>(row);
                    if (!grid.Water(r0, column)) continue;
                    const std::size_t pixel = static_cast<std::size_t>(r0 * grid.cols + column);
                    for (const auto& [slot, c] : planesOfSlot) {
                        const Xyz xyz = Pixel_Xyz(c->planes, pixel);
                        Set_Pixel(c->planes, pixel,
                                  Xyz_To_Linear_Rgb(imageXyzToRgb, xyz.x, xyz.y, xyz.z));
                    }
                }
        });
    Finish_Summary(s, rows, summary);
    if (s.includeBottom) out.push_back(std::move(bottom));
    if (s.includeWater) out.push_back(std::move(water));
    if (s.includeParticles) out.push_back(std::move(particles));
    return std::nullopt;
}

// ---- Single scattering, integrated exactly over the depth

// A scattering mode's light at one plan pixel on the common scale, cos(theta_w) L_w: the
// layer sum of its formula, sum over layers l of exp(-c (z_l / mu_view + z_l / mu_sun))
// depthStep, replaced by its integral over the column down to the bottom along the view ray,
// (1 - exp(-c H k)) / (c k), k = 1 / mu_view + 1 / mu_sun.
SpectralArray Exact_Single_Scattering(const ScatterModel& model, const SunPath& sun,
                                      const PixelRay& ray, double depthStep, double waterIndex,
                                      double indexSq) {
    const ScatterTerms& terms = model.terms;
    const ScatterLight& light = model.light;
    const double transmit = light.sunTransmit * View_Transmit(ray.angles, waterIndex);
    const SamplePhase phase = Sample_Phase(
        terms, sun.travel[0] * ray.up[0] + sun.travel[1] * ray.up[1] + sun.travel[2] * ray.up[2]);
    const double perDepth = 1 / ray.cosWater + 1 / sun.sqrtQ;
    SpectralArray spectrum{};
    for (std::size_t i = 1; i <= bandCount; ++i) {
        const double k = light.attenuation[i] * perDepth;
        const double column = k > 0 ? -std::expm1(-k * ray.depth) / k : ray.depth;
        const double lit =
            light.direct[i] / depthStep * transmit * column * Band_Phase(terms, phase, i);
        spectrum[i] = Scatter(terms, lit, i) / indexSq;
    }
    return spectrum;
}

// The light of the sunlit bottom leaving the water, for the summary of single scattering: the
// direct beam's irradiance on the flat bottom at the ray's depth, reflected diffusely and
// attenuated to the surface along the view, E_n cos(theta_sun) T_sun (rho / pi)
// exp(-c H (1 / mu_sun + 1 / mu_view)) T_view / n^2.
void Add_Bottom_Light(const ViewScene& s, const SunPath& sun, double sunTransmit,
                      const PixelRay& ray, std::array<double, bandCount>& total) {
    const WaterOptics& o = s.optics;
    const double transmit =
        sunTransmit * View_Transmit(ray.angles, s.waterIndex) / (s.waterIndex * s.waterIndex);
    const double perDepth = 1 / ray.cosWater + 1 / sun.sqrtQ;
    for (std::size_t b = 1; b <= bandCount; ++b) {
        const double c = o.absorption[b] + o.waterScattering[b] + o.particleScattering[b] +
                         o.extraAttenuation[b] + s.baseAttenuation;
        const double reflectance = o.bottom->spectrum ? (*o.bottom->spectrum)[b] : o.bottom->mean;
        total[b - 1] += s.sunSpectrum[b] * std::sin(s.sunElevation) * reflectance / pi *
                        std::exp(-c * ray.depth * perDepth) * transmit;
    }
}

// When asked for, every plan pixel's water-leaving radiance of single scattering, band by
// band: the sunlit bottom's and the scattering modes' light, as Single_Scattering sums them.
void Keep_Single_Scattering_Pixels(const ViewScene& s, const PlanGrid& grid, int threads,
                                   const std::vector<Contribution>& out, WaterLight& summary) {
    Keep_Pixel_Spectra(grid, summary);
    if (!summary.keepPixels) return;
    const SunPath sun = Sun_Refract(s.sunElevation, s.sunAzimuth, s.waterIndex);
    const double indexSq = s.waterIndex * s.waterIndex;
    std::vector<ScatterModel> models;
    std::vector<double> depthSteps;
    for (const Contribution& c : out) {
        if (!c.values || c.mode == 0) continue;
        const ImageMode& mode = *Find_Image_Mode(c.mode);
        if (mode.scatterModel == nullptr) continue;
        models.push_back(mode.scatterModel(*c.values));
        depthSteps.push_back(c.values->Real("depthStep"));
    }
    For_Each_Water_Point(
        grid, threads, 1, [&](long long row, long long column, double x, double y) {
            const PixelRay ray = Pixel_Ray(s, x, y);
            std::array<double, bandCount> leaving{};
            Add_Bottom_Light(s, sun, Sun_Transmit(sun), ray, leaving);
            for (std::size_t m = 0; m < models.size(); ++m) {
                const SpectralArray plane = Exact_Single_Scattering(
                    models[m], sun, ray, depthSteps[m], s.waterIndex, indexSq);
                for (std::size_t b = 0; b < bandCount; ++b)
                    leaving[b] += plane[b + 1] / ray.cosWater;
            }
            float* pixel = summary.pixelLeaving.data() +
                           static_cast<std::size_t>(row * grid.cols + column) * bandCount;
            for (std::size_t b = 0; b < bandCount; ++b) pixel[b] = static_cast<float>(leaving[b]);
        });
}

std::optional<std::string> Single_Scattering(const ViewScene& s, const PlanGrid& grid, int threads,
                                             std::vector<Contribution>& out, WaterLight& summary) {
    const SunPath sun = Sun_Refract(s.sunElevation, s.sunAzimuth, s.waterIndex);
    const double indexSq = s.waterIndex * s.waterIndex;
    summary.downwelling = Downwelling_Above(s, Band_Skies(s, threads));
    std::vector<RowSums> rows(static_cast<std::size_t>(grid.rows));
    // The sunlit bottom's light for the summary, whatever [include] shows.
    For_Each_Water_Point(grid, threads, 1, [&](long long row, long long, double x, double y) {
        Add_Bottom_Light(s, sun, Sun_Transmit(sun), Pixel_Ray(s, x, y),
                         rows[static_cast<std::size_t>(row)].total);
    });
    for (Contribution& c : out) {
        if (!c.values || c.mode == 0) continue;
        const ImageMode& mode = *Find_Image_Mode(c.mode);
        if (mode.scatterModel == nullptr) continue;
        const ScatterModel model = mode.scatterModel(*c.values);
        const double depthStep = c.values->Real("depthStep");
        c.planes.Resize(grid.rows, grid.cols);
        For_Each_Water_Point(
            grid, threads, 1, [&](long long row, long long column, double x, double y) {
                const PixelRay ray = Pixel_Ray(s, x, y);
                const SpectralArray plane =
                    Exact_Single_Scattering(model, sun, ray, depthStep, s.waterIndex, indexSq);
                // The plane is cos(theta_w) L_w; the summary takes L_w.
                SpectralArray leaving = plane;
                for (std::size_t b = 1; b <= bandCount; ++b) leaving[b] /= ray.cosWater;
                const Rgb colour = Xyz_To_Rgb(
                    Xyz_Sum(plane, *model.light.xBar, *model.light.yBar, *model.light.zBar, 5), 1);
                Set_Pixel(c.planes, static_cast<std::size_t>(row * grid.cols + column), colour);
                for (std::size_t b = 0; b < bandCount; ++b) {
                    rows[static_cast<std::size_t>(row)].total[b] += leaving[b + 1];
                    rows[static_cast<std::size_t>(row)].once[b] += leaving[b + 1];
                }
            });
    }
    for (long long row = 0; row < grid.rows; ++row)
        for (long long column = 0; column < grid.cols; ++column)
            if (grid.Water(row, column)) ++rows[static_cast<std::size_t>(row)].pixels;
    Keep_Single_Scattering_Pixels(s, grid, threads, out, summary);
    Finish_Summary(s, rows, summary);
    return std::nullopt;
}

}  // namespace

double Ray_Bottom_Depth(const ViewScene& s, double x, double y, double dx, double dy, double dz) {
    if (s.shape == WaterShape::Lake) {
        // The basin z = (x^2 + y^2) / W^2 - D with W^2 = R^2 / D: the ray's point at path s,
        // (x + dx s, y + dy s, dz s), meets it where A s^2 + B s + C = 0.
        const double w2 = s.lakeRadius * s.lakeRadius / s.maxDepth;
        const double a = dx * dx + dy * dy;
        const double b = 2 * (x * dx + y * dy) - dz * w2;
        const double c = x * x + y * y - s.lakeRadius * s.lakeRadius;
        if (!(c < 0)) return 0;
        const double path = 2 * -c / (b + std::sqrt(b * b - 4 * a * c));
        return std::min(-dz * path, s.maxDepth);
    }
    if (s.flatBottom) return s.maxDepth;
    // The sloping floor deepens from slopeOffset at the far edge (u = -length / 2) by
    // tan(slope) along u, the section's axis towards the observer.
    const double alpha = std::atan2(s.eye.x, s.eye.y);
    const double u0 = std::sin(alpha) * x + std::cos(alpha) * y;
    const double du = std::sin(alpha) * dx + std::cos(alpha) * dy;
    const double t = std::tan(s.slopeAngle);
    const double denominator = -dz - t * du;
    const double deepest = Greatest_Depth(s);
    if (!(denominator > 0)) return deepest;
    const double path = (s.slopeOffset + t * (u0 + s.sectionLength / 2)) / denominator;
    return std::clamp(-dz * path, 0.0, deepest);
}

std::optional<std::string> Render_Water_Light(const ViewScene& s, const PlanGrid& grid, int threads,
                                              std::vector<Contribution>& out, WaterLight& summary) {
    summary.scattering = s.radiance.scattering == Scattering::Multiple ? "multiple" : "single";
    summary.streams = s.radiance.streams;
    summary.fourierTerms = s.radiance.fourierTerms;
    summary.opticalDepthStep = s.radiance.opticalDepthStep;
    summary.directions = s.radiance.muCount;
    if (s.radiance.scattering == Scattering::Multiple)
        return Multiple_Scattering(s, grid, threads, out, summary);
    return Single_Scattering(s, grid, threads, out, summary);
}
