// The sky, the sun, the bank and the wind-blown surface in the view (see view_surface.h).
#include "view/view_surface.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "core/parallel.h"
#include "core/rgb.h"
#include "view/view_outputs.h"
#include "view/view_radiance.h"
#include "view/view_run.h"

namespace {

constexpr double skyEfficacyFactor = 683;  // lm/W, as mode T's colours
constexpr double bandWidth = 5;            // nm

double Dot(const Direction& a, const Direction& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

ViewColour Scaled(const ViewColour& c, double factor) {
    return {c[0] * factor, c[1] * factor, c[2] * factor};
}

void Add(ViewColour& sum, const ViewColour& c, double factor) {
    for (std::size_t ch = 0; ch < 3; ++ch) sum[ch] += c[ch] * factor;
}

// The band-by-band product of two spectra (1 ... 70).
SpectralArray Product(const SpectralArray& a, const SpectralArray& b) {
    SpectralArray out{};
    for (std::size_t band = 1; band <= bandCount; ++band) out[band] = a[band] * b[band];
    return out;
}

// The rotation that takes the normal `normal` to the vertical (about the horizontal axis
// z x normal), and back: the frame of a facet of the resolved waves.
struct LocalFrame {
    double c = 1, s = 0;    // cosine and sine of the tilt
    double ax = 0, ay = 0;  // the unit axis of the rotation (horizontal)
    Direction Into(const Direction& d) const { return Rotate(d, -1); }
    Direction Out(const Direction& d) const { return Rotate(d, 1); }

private:
    // Rodrigues' rotation by the angle `sign` x tilt about the axis (ax, ay, 0).
    Direction Rotate(const Direction& d, double sign) const {
        const double sn = sign * s;
        const double kd = ax * d.x + ay * d.y;
        // k x d with k = (ax, ay, 0).
        const double cx = ay * d.z, cy = -ax * d.z, cz = ax * d.y - ay * d.x;
        return {d.x * c + cx * sn + ax * kd * (1 - c), d.y * c + cy * sn + ay * kd * (1 - c),
                d.z * c + cz * sn};
    }
};

LocalFrame Frame_Of(const Direction& normal) {
    LocalFrame f;
    const double horizontal = std::hypot(normal.x, normal.y);
    if (!(horizontal > 0)) return f;
    // The rotation about z x n = (-n_y, n_x, 0) by the tilt takes z to n (Out); Into undoes it.
    f.ax = -normal.y / horizontal;
    f.ay = normal.x / horizontal;
    f.c = normal.z;
    f.s = horizontal;
    return f;
}

}  // namespace

double Luminance_Of(const ViewColour& c) {
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
}

ViewColour Spectrum_Colour(const ViewScene& s, const SpectralArray& spectrum) {
    double x = 0, y = 0, z = 0;
    for (std::size_t band = 1; band <= bandCount; ++band) {
        x += spectrum[band] * s.xBar[band] * skyEfficacyFactor * bandWidth;
        y += spectrum[band] * s.yBar[band] * skyEfficacyFactor * bandWidth;
        z += spectrum[band] * s.zBar[band] * skyEfficacyFactor * bandWidth;
    }
    const Rgb linear = Xyz_To_Linear_Rgb(skyXyzToRgb, x, y, z);
    return {linear.red, linear.green, linear.blue};
}

// ---- The sky

ViewSky Make_View_Sky(const ViewScene& s, const SkyTable& table, bool withGrid, int threads) {
    ViewSky sky;
    sky.table = &table;
    sky.model = s.sky;
    sky.sunShows = !Sky_Hides_Sun(s.sky);
    // Sunlight travels towards (cos a, -sin a) horizontally; the sun stands the other way.
    const double e = s.sunElevation, a = s.sunAzimuth;
    sky.toSun = {-std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e)};
    sky.sunZenith = halfPi - e;
    sky.sunColour = Spectrum_Colour(s, s.sunSpectrum);
    // The sky's diffuse light lights the ground and the bank, and scales an overcast or CIE
    // sky.
    const std::array<double, bandCount> bands = Sky_Diffuse_Irradiance(s, threads);
    for (std::size_t b = 0; b < bandCount; ++b) sky.diffuse[b + 1] = bands[b];
    sky.diffuseColour = Spectrum_Colour(s, sky.diffuse);
    if (s.sky.kind != SkyKind::Clear)
        sky.zenithColour = Scaled(sky.diffuseColour, Sky_Zenith_Radiance(s.sky, sky.sunZenith, 1));
    if (!withGrid) return sky;
    sky.grid.resize(static_cast<std::size_t>((skyGridZenithSteps + 1) * skyGridColumns));
    Parallel_For(
        static_cast<std::size_t>(skyGridZenithSteps + 1), threads, 4,
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t row = begin; row < end; ++row)
                for (int column = 0; column < skyGridColumns; ++column) {
                    const double zenith = halfPi * static_cast<double>(row) / skyGridZenithSteps;
                    const double azimuth = twoPi * column / skyGridColumns;
                    sky.grid[row * skyGridColumns + static_cast<std::size_t>(column)] =
                        Sky_Radiance(sky,
                                     {std::sin(zenith) * std::cos(azimuth),
                                      std::sin(zenith) * std::sin(azimuth), std::cos(zenith)},
                                     false);
                }
        });
    return sky;
}

ViewColour Sky_Grid_Radiance(const ViewSky& sky, const Direction& toSky) {
    const double zenith = std::acos(std::clamp(toSky.z, 0.0, 1.0));
    const double row = std::min(zenith / halfPi, 1.0) * skyGridZenithSteps;
    double column = std::atan2(toSky.y, toSky.x) / twoPi * skyGridColumns;
    if (column < 0) column += skyGridColumns;
    const int r0 = std::min(static_cast<int>(row), skyGridZenithSteps - 1);
    const int c0 = std::min(static_cast<int>(column), skyGridColumns - 1);
    const int c1 = (c0 + 1) % skyGridColumns;
    const double fr = row - r0, fc = column - c0;
    const auto at = [&](int r, int c) {
        return sky.grid[static_cast<std::size_t>(r * skyGridColumns + c)];
    };
    ViewColour out{};
    for (std::size_t ch = 0; ch < 3; ++ch)
        out[ch] = (at(r0, c0)[ch] * (1 - fc) + at(r0, c1)[ch] * fc) * (1 - fr) +
                  (at(r0 + 1, c0)[ch] * (1 - fc) + at(r0 + 1, c1)[ch] * fc) * fr;
    return out;
}

ViewColour Sky_Radiance(const ViewSky& sky, const Direction& toSky, bool withSunDisc) {
    const double zenith = std::acos(std::clamp(toSky.z, 0.0, 1.0));
    ViewColour colour{};
    if (sky.model.kind == SkyKind::Clear) {
        colour = Sky_Colour(*sky.table, zenith, std::atan2(toSky.y, toSky.x));
    } else {
        const double fromSun = std::acos(std::clamp(Dot(toSky, sky.toSun), -1.0, 1.0));
        // The gradation is that of the horizon just above it.
        const double below = std::min(zenith, halfPi * (1 - 1e-9));
        colour = Scaled(sky.zenithColour,
                        Relative_Sky_Radiance(sky.model, below, fromSun, sky.sunZenith));
    }
    if (withSunDisc && sky.sunShows) {
        const double fromSun = std::acos(std::clamp(Dot(toSky, sky.toSun), -1.0, 1.0));
        if (fromSun < sunAngularDiameter / 2)
            Add(colour, sky.sunColour, Sun_Disc_Radiance(1, fromSun, eddingtonLimbDarkening));
    }
    return colour;
}

// ---- The bank

ViewBank Make_View_Bank(const ViewScene& s, const ViewSky& sky) {
    ViewBank bank;
    bank.present = s.shore.bankHeight > 0;
    bank.shape = s.shape;
    bank.radius = s.lakeRadius;
    bank.height = s.shore.bankHeight;
    bank.eyeX = s.eye.x;
    bank.eyeY = s.eye.y;
    const double alpha = std::atan2(s.eye.x, s.eye.y);
    bank.sinAlpha = std::sin(alpha);
    bank.cosAlpha = std::cos(alpha);
    bank.farEdge = s.sectionLength / 2;
    // A Lambertian face: rho / pi times the beam on it and half the sky's diffuse light (a
    // vertical face sees half the sky).
    const ViewColour direct = Spectrum_Colour(s, Product(s.shore.bankReflectance, s.sunSpectrum));
    // Crowns 4 to 10 m across, along the whole rim (or 200 m of a section's far edge); on a
    // rim longer than maximumCrowns of them the row repeats, so that their list stays small
    // for a lake of any size.
    bank.crownDepth = s.shore.crownDepth;
    if (bank.crownDepth > 0) {
        const double metre = 1 / (s.body ? s.body->metresPerUnit : 1.0);
        const double length = s.shape == WaterShape::Lake ? twoPi * s.lakeRadius : 200 * metre;
        SplitMix random{s.surface.seed ^ 0x62616e6bULL};
        bank.crownEdges = {0};
        while (bank.crownEdges.back() < length && bank.crownEdges.size() <= maximumCrowns)
            bank.crownEdges.push_back(bank.crownEdges.back() + (4 + 6 * random.Uniform()) * metre);
    }
    bank.sunlit = sky.sunShows ? Scaled(direct, 1 / pi) : ViewColour{};
    bank.skylit =
        Scaled(Spectrum_Colour(s, Product(s.shore.bankReflectance, sky.diffuse)), 0.5 / pi);
    return bank;
}

double Crown_Across(const ViewBank& bank, double along) {
    if (bank.crownEdges.size() < 2) return 0;
    const double period = bank.crownEdges.back();
    along -= std::floor(along / period) * period;
    const auto next = std::upper_bound(bank.crownEdges.begin(), bank.crownEdges.end(), along);
    const std::size_t k = static_cast<std::size_t>(
        std::clamp<std::ptrdiff_t>(next - bank.crownEdges.begin() - 1, 0,
                                   static_cast<std::ptrdiff_t>(bank.crownEdges.size() - 2)));
    const double low = bank.crownEdges[k], high = bank.crownEdges[k + 1];
    return std::clamp(2 * (along - low) / (high - low) - 1, -1.0, 1.0);
}

namespace {

// The bank's top at the place `across` within its crown: a crown's outline is half an ellipse
// over its width.
double Top_Across(const ViewBank& bank, double across) {
    const double dome = std::sqrt(std::max(0.0, 1 - across * across));
    return bank.height * (1 - bank.crownDepth * (1 - dome));
}

}  // namespace

double Bank_Top(const ViewBank& bank, double along) {
    return Top_Across(bank, Crown_Across(bank, along));
}

namespace {

// Where a ray meets the bank: the path to it, the face's normal and the top there.
struct BankHit {
    double path = 0, normalX = 0, normalY = 0, top = 0;
    double tangentX = 0, tangentY = 0;  // along the bank, the way `along` grows
    double across = 0;                  // within its crown, -1 ... 1
    double height = 0;                  // of the point met
};

std::optional<BankHit> Bank_Hit(const ViewBank& bank, const Direction& o, const Direction& d) {
    if (!bank.present) return std::nullopt;
    double t = 0, normalX = 0, normalY = 0, tangentX = 0, tangentY = 0, along = 0;
    if (bank.shape == WaterShape::Lake) {
        // The ray leaves the rim's cylinder x^2 + y^2 = R^2 at the larger root.
        const double a = d.x * d.x + d.y * d.y;
        if (!(a > 0)) return std::nullopt;
        const double b = 2 * (o.x * d.x + o.y * d.y);
        const double c = o.x * o.x + o.y * o.y - bank.radius * bank.radius;
        const double discriminant = b * b - 4 * a * c;
        if (discriminant < 0) return std::nullopt;
        t = (-b + std::sqrt(discriminant)) / (2 * a);
        const double px = o.x + t * d.x, py = o.y + t * d.y;
        // Only the far arc holds the bank.
        if (!(px * bank.eyeX + py * bank.eyeY < bank.radius * bank.radius)) return std::nullopt;
        normalX = -px / bank.radius;
        normalY = -py / bank.radius;
        // Along the rim from the point opposite the eye's side, so that the crowns' seam lies
        // where no bank stands.
        if (!bank.crownEdges.empty())
            along = bank.radius * (std::atan2(-(px * bank.eyeY - py * bank.eyeX),
                                              -(px * bank.eyeX + py * bank.eyeY)) +
                                   pi);
        // The angle grows clockwise seen from above.
        tangentX = py / bank.radius;
        tangentY = -px / bank.radius;
    } else {
        // The section's axis u = sin(alpha) x + cos(alpha) y runs towards the eye; the wall
        // stands at its far edge.
        const double u = bank.sinAlpha * o.x + bank.cosAlpha * o.y;
        const double du = bank.sinAlpha * d.x + bank.cosAlpha * d.y;
        if (!(du < 0)) return std::nullopt;
        t = (-bank.farEdge - u) / du;
        normalX = bank.sinAlpha;
        normalY = bank.cosAlpha;
        along = bank.cosAlpha * (o.x + t * d.x) - bank.sinAlpha * (o.y + t * d.y);
        tangentX = bank.cosAlpha;
        tangentY = -bank.sinAlpha;
    }
    const double z = o.z + t * d.z;
    if (!(t > 0) || z < 0 || z > bank.height) return std::nullopt;
    const double across = Crown_Across(bank, along);
    const double top = Top_Across(bank, across);
    if (z > top) return std::nullopt;
    return BankHit{t, normalX, normalY, top, tangentX, tangentY, across, z};
}

}  // namespace

double Bank_Rise_Bound(const ViewBank& bank, const Direction& o) {
    if (!bank.present) return 0;
    const double nearest = bank.shape == WaterShape::Lake
                               ? bank.radius - std::hypot(o.x, o.y)
                               : bank.sinAlpha * o.x + bank.cosAlpha * o.y + bank.farEdge;
    return nearest > 0 ? (bank.height - o.z) / nearest : std::numeric_limits<double>::infinity();
}

std::optional<ViewColour> Bank_Seen(const ViewBank& bank, const ViewSky& sky, const Direction& o,
                                    const Direction& d) {
    const std::optional<BankHit> hit = Bank_Hit(bank, o, d);
    if (!hit) return std::nullopt;
    // Below the crowns the face is the wall's; a crown is rounded as its outline, half an
    // ellipsoid whose face turns towards the bank's tangent across it and up towards its top,
    // so that each crown is lit on the sun's side.
    const double base = bank.height * (1 - bank.crownDepth);
    const double rise = hit->height > base && bank.crownDepth > 0
                            ? (hit->height - base) / (bank.height * bank.crownDepth)
                            : 0;
    // From the crown's foot, where it meets the wall's face, up to its top.
    const double turn = hit->across * rise;
    const double facing = std::sqrt(std::max(0.0, 1 - turn * turn - rise * rise));
    const double length = std::sqrt(facing * facing + turn * turn + rise * rise);
    const double faceX = (facing * hit->normalX + turn * hit->tangentX) / length;
    const double faceY = (facing * hit->normalY + turn * hit->tangentY) / length;
    const double faceZ = rise / length;
    const double sunOnFace =
        std::max(0.0, faceX * sky.toSun.x + faceY * sky.toSun.y + faceZ * sky.toSun.z);
    ViewColour colour = bank.skylit;
    Add(colour, bank.sunlit, sunOnFace);
    return colour;
}

// ---- The surface

ViewSurface Make_View_Surface(const ViewScene& s, double planSpacing) {
    ViewSurface surface;
    const SurfaceSettings& settings = s.surface;
    surface.metresPerUnit = s.body ? s.body->metresPerUnit : 1.0;
    // The scene's azimuth of travel (cos a, -sin a) is the slopes' -a from +x towards +y.
    surface.slopes = settings.windAzimuth
                         ? Cox_Munk_Directional_Slopes(settings.wind, -*settings.windAzimuth)
                         : Cox_Munk_Slopes(settings.wind);
    surface.flat = Is_Flat(surface.slopes);
    if (surface.flat) return surface;
    surface.unresolved = surface.slopes;
    if (settings.ripples) {
        // The waves four plan pixels long or longer show as ripples; the others' slopes are
        // averaged: their mean squares along and across the wind, sum a^2 k^2 / 2. The field's
        // shortest octave is always averaged, however fine the plan: a point of the picture
        // always spans capillary waves, and slopes averaged to nothing would leave a rippled
        // surface without its glint.
        const WaveFieldOptions waveOptions;
        const WaveField field = Make_Wave_Field(surface.slopes, settings.seed, waveOptions);
        const double shortest =
            std::max(4 * planSpacing * surface.metresPerUnit, 2 * waveOptions.shortestWavelength);
        const double cw = std::cos(surface.slopes.windAzimuth),
                     sw = std::sin(surface.slopes.windAzimuth);
        double along = 0, across = 0;
        for (const Wave& w : field.waves) {
            const double k = std::hypot(w.kx, w.ky);
            if (twoPi / k >= shortest) {
                surface.ripples.waves.push_back(w);
                continue;
            }
            const double ku = w.kx * cw + w.ky * sw, kc = -w.kx * sw + w.ky * cw;
            along += w.amplitude * w.amplitude * ku * ku / 2;
            across += w.amplitude * w.amplitude * kc * kc / 2;
        }
        surface.unresolved = {along, across, surface.slopes.windAzimuth};
    }
    surface.facets = Make_Rough_Surface(surface.unresolved, viewSlopeRings, viewSlopeSpokes);
    return surface;
}

namespace {

constexpr int leavingSteps = 180;  // half a degree apart, 0 ... 90 degrees

}  // namespace

std::vector<double> Make_Leaving_Table(const ViewScene& s, int threads) {
    const SlopeStatistics slopes = Cox_Munk_Slopes(s.surface.wind);
    if (Is_Flat(slopes)) return {};
    const RoughSurface surface = Make_Rough_Surface(slopes, 24, 48);
    std::vector<double> table(leavingSteps + 1);
    Parallel_For(table.size(), threads, 8, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            // The view ray traced back: from the eye down to the surface at zenith angle theta;
            // the share it sends into the water is, by reciprocity, the share of the water's
            // light that comes out along it.
            const double theta =
                std::min(halfPi * static_cast<double>(k) / leavingSteps, halfPi * (1 - 1e-6));
            const Direction travel{std::sin(theta), 0, -std::cos(theta)};
            table[k] = Rough_Split(surface, travel, s.waterIndex).transmittance;
        }
    });
    return table;
}

double Surface_Leaving(const std::vector<double>& table, double zenithAir) {
    const double position = std::clamp(zenithAir / halfPi, 0.0, 1.0) * leavingSteps;
    const std::size_t k = std::min(static_cast<std::size_t>(position), table.size() - 2);
    const double along = position - static_cast<double>(k);
    return table[k] + (table[k + 1] - table[k]) * along;
}

Reflected Reflected_At(const ViewScene& s, const ViewSky& sky, const ViewBank& bank,
                       const ViewSurface& surface, double x, double y,
                       std::vector<SurfaceRay>& rays, bool withMirroredSun) {
    const Direction point{x, y, 0};
    const double dx = x - s.eye.x, dy = y - s.eye.y, dz = -s.eye.z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (surface.flat) {
        // The mirror: the reflected ray rises at the view ray's zenith angle of incidence.
        const double zenith = std::acos(std::min(1.0, s.eye.z / length));
        const Direction mirror{dx / length, dy / length, -dz / length};
        ViewColour colour{};
        if (const std::optional<ViewColour> seen = Bank_Seen(bank, sky, point, mirror))
            colour = *seen;
        else if (sky.model.kind == SkyKind::Clear)
            colour = Sky_Colour(*sky.table, zenith, std::atan2(dy, dx));
        else
            colour = Sky_Radiance(sky, mirror, false);
        if (withMirroredSun && sky.sunShows && !Bank_Seen(bank, sky, point, mirror)) {
            const double fromSun = std::acos(std::clamp(Dot(mirror, sky.toSun), -1.0, 1.0));
            if (fromSun < sunAngularDiameter / 2)
                Add(colour, sky.sunColour, Sun_Disc_Radiance(1, fromSun, eddingtonLimbDarkening));
        }
        return {colour, Surface_Reflectance(zenith, s.waterIndex)};
    }
    const Direction toViewer{-dx / length, -dy / length, -dz / length};
    // The facet of the resolved waves at the point, and the view ray and the sun in its frame.
    LocalFrame frame = Frame_Of(
        surface.ripples.waves.empty()
            ? Direction{0, 0, 1}
            : Wave_Normal(surface.ripples, x * surface.metresPerUnit, y * surface.metresPerUnit));
    Direction viewer = frame.Into(toViewer);
    // A resolved wave that turns its back on a grazing view ray is hidden by the wave before
    // it: the eye sees the surface there as the slopes' average.
    if (!(viewer.z > 0)) {
        frame = LocalFrame{};
        viewer = toViewer;
    }
    ViewColour colour{};
    Surface_Rays(surface.facets, {-viewer.x, -viewer.y, -viewer.z}, s.waterIndex, rays);
    const double bankRise = Bank_Rise_Bound(bank, point);
    for (const SurfaceRay& ray : rays) {
        if (!(ray.direction.z > 0) || !(ray.fraction > 0)) continue;
        Direction toSky = frame.Out(ray.direction);
        // A ray that the tilted facet sends below the horizon meets the mean surface again
        // and is reflected up.
        if (toSky.z < 0) toSky.z = -toSky.z;
        // Rays that rise more steeply than the bank's top seen from its nearest point pass over it.
        const bool overBank = toSky.z > bankRise * std::hypot(toSky.x, toSky.y);
        const std::optional<ViewColour> seen =
            overBank ? std::nullopt : Bank_Seen(bank, sky, point, toSky);
        Add(colour, seen ? *seen : Sky_Grid_Radiance(sky, toSky), ray.fraction);
    }
    if (sky.sunShows && !Bank_Seen(bank, sky, point, sky.toSun)) {
        const double glint =
            Glint_Radiance(surface.unresolved, frame.Into(sky.toSun), viewer, 1, s.waterIndex);
        Add(colour, sky.sunColour, glint);
    }
    return {colour, 1};
}

Planes Surface_Reflection(const ViewScene& s, const PlanGrid& g, const ViewSky& sky,
                          const ViewBank& bank, const ViewSurface& surface, int threads) {
    Planes out;
    out.Resize(g.rows, g.cols);
    Parallel_For(
        static_cast<std::size_t>(g.rows), threads, 4, [&](std::size_t begin, std::size_t end) {
            std::vector<SurfaceRay> rays;
            for (std::size_t r = begin; r < end; ++r)
                for (long long c = 0; c < g.cols; ++c) {
                    const long long row = static_cast<long long>(r);
                    if (!g.Water(row, c)) continue;
                    double x = 0, y = 0;
                    g.Point(row, c, x, y);
                    // Calm water's image of the sun, smaller than a plan pixel at most
                    // distances, is drawn in the picture (Mirrored_Sun_In_Pixel), not here.
                    auto [colour, reflectance] =
                        Reflected_At(s, sky, bank, surface, x, y, rays, !surface.flat);
                    if (surface.flat && bank.present) {
                        // Calm water mirrors the bank's edge sharply: the mean of four points
                        // a quarter of the plan's spacing about the pixel's, so that the edge
                        // falls between the plan's pixels as it falls between its points.
                        ViewColour mean{};
                        const double quarter = g.Spacing() / 4;
                        for (const double dx : {-quarter, quarter})
                            for (const double dy : {-quarter, quarter}) {
                                const Reflected part = Reflected_At(s, sky, bank, surface, x + dx,
                                                                    y + dy, rays, false);
                                Add(mean, part.colour, part.reflectance / 4);
                            }
                        colour = mean;
                        reflectance = 1;
                    }
                    const double factor = Plane_Scale(s, x, y) * reflectance / skyEfficacyFactor;
                    const std::size_t k = static_cast<std::size_t>(row * g.cols + c);
                    out.red[k] = factor * colour[0];
                    out.green[k] = factor * colour[1];
                    out.blue[k] = factor * colour[2];
                }
        });
    return out;
}

// ---- The bank's shade on the water

double Bank_Light_Share(const ViewScene& s, const ViewSky& sky, const ViewBank& bank, double x,
                        double y) {
    if (!bank.present) return 1;
    const Direction point{x, y, 0};
    constexpr int azimuths = 24;
    // The sky the bank hides: in each azimuth it rises to the elevation beta of the bank's top;
    // a sky of even radiance loses sin^2(beta) / 2 of its light per unit azimuth over pi.
    double hidden = 0;
    for (int k = 0; k < azimuths; ++k) {
        const double phi = twoPi * (k + 0.5) / azimuths;
        const Direction level{std::cos(phi), std::sin(phi), 0};
        const std::optional<BankHit> hit = Bank_Hit(bank, point, level);
        if (!hit) continue;
        // The bank's top seen from the point.
        const double rise = hit->top / std::hypot(hit->path, hit->top);
        hidden += rise * rise / 2 / azimuths;
    }
    const double skyY = Luminance_Of(sky.diffuseColour);
    const double sunY = sky.sunShows ? Luminance_Of(sky.sunColour) * std::sin(s.sunElevation) : 0;
    const double sunKept = sky.sunShows && Bank_Seen(bank, sky, point, sky.toSun) ? 0 : sunY;
    const double whole = sunY + skyY;
    return whole > 0 ? (sunKept + skyY * (1 - 2 * hidden)) / whole : 1;
}

ViewSurroundings Make_View_Surroundings(const ViewScene& s, const PlanGrid& grid,
                                        const SkyTable& table, int threads) {
    ViewSurroundings around;
    around.surface = Make_View_Surface(s, grid.Spacing());
    around.sky = Make_View_Sky(s, table, !around.surface.flat, threads);
    around.bank = Make_View_Bank(s, around.sky);
    return around;
}

void Shade_Water_Light(const ViewScene& s, const PlanGrid& g, const ViewSurroundings& around,
                       int threads, std::vector<Contribution>& contributions) {
    if (!around.bank.present) return;
    For_Each_Water_Point(g, threads, 4, [&](long long row, long long c, double x, double y) {
        const double share = Bank_Light_Share(s, around.sky, around.bank, x, y);
        const std::size_t k = static_cast<std::size_t>(row * g.cols + c);
        for (Contribution& contribution : contributions) {
            if (contribution.name == "sky-reflection") continue;
            contribution.planes.red[k] *= share;
            contribution.planes.green[k] *= share;
            contribution.planes.blue[k] *= share;
        }
    });
}

double Ground_Radiance(const ViewScene& s, const ViewSky& sky, double sunLuminance) {
    // A Lambertian ground under the sun's beam, where it shows, and the whole sky's diffuse
    // light.
    const double beam = sky.sunShows ? std::sin(s.sunElevation) * sunLuminance * skyEfficacy : 0;
    return s.groundReflectance * (beam + Luminance_Of(sky.diffuseColour)) / pi;
}

ViewColour Beyond_Water(const ViewScene& s, const ViewSurroundings& around, const Vec3& ray,
                        double ground) {
    const Direction eye{s.eye.x, s.eye.y, s.eye.z}, toward{ray.x, ray.y, ray.z};
    if (const std::optional<ViewColour> seen = Bank_Seen(around.bank, around.sky, eye, toward))
        return *seen;
    if (ray.z > 0) return Sky_Radiance(around.sky, toward, true);
    return {ground, ground, ground};
}

std::string Surroundings_Json(const ViewScene& s, const ViewSurroundings& around) {
    const ViewSurface& f = around.surface;
    const char* kinds[] = {"clear", "overcast", "cie"};
    std::string sky = kinds[static_cast<int>(s.sky.kind)];
    if (s.sky.kind == SkyKind::CieGeneral) sky += std::to_string(s.sky.cieType);
    std::ostringstream j;
    j << "  \"surface\": {\n";
    j << "    \"wind\": " << Json_Number(s.surface.wind) << ",\n";
    j << "    \"meanSquareSlopes\": [" << Json_Number(f.slopes.alongWind) << ", "
      << Json_Number(f.slopes.crossWind) << "],\n";
    j << "    \"ripples\": " << (s.surface.ripples ? "true" : "false") << ",\n";
    j << "    \"seed\": " << s.surface.seed << ",\n";
    j << "    \"resolvedWaves\": " << f.ripples.waves.size() << ",\n";
    j << "    \"averagedSlopes\": [" << Json_Number(f.unresolved.alongWind) << ", "
      << Json_Number(f.unresolved.crossWind) << "],\n";
    j << "    \"note\": \"Cox and Munk's mean square slopes along and across the wind; the "
         "waves of the wave field four plan pixels long or longer shown as ripples, the slopes of "
         "the others averaged\"\n  },\n";
    j << "  \"sky\": {\"kind\": \"" << sky
      << "\", \"sunShows\": " << (around.sky.sunShows ? "true" : "false") << "},\n";
    j << "  \"shore\": {\"bankHeight\": " << Json_Number(s.shore.bankHeight) << "},\n";
    return j.str();
}
