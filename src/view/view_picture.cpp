// The plan carried into the picture (conventions in view_picture.h).
#include "view/view_picture.h"

#include <algorithm>
#include <cmath>

#include "core/parallel.h"
#include "view/engine_calls.h"
#include "view/view_surface.h"

namespace {

// The picture's rows handed to a thread at a time.
constexpr std::size_t pictureRowGrain = 4;

// The plan's continuous (row, column) coordinates of the surface point (x, y): plan pixel
// (r, c) lies at (r, c), as PlanGrid::Point places it. Within `band` of the shore the point
// is moved to the band's inner edge first.
void Plan_Coordinates(const PlanGrid& g, double band, double x, double y, double& row,
                      double& column) {
    // Lake plans have their origin at the corner of the lake's bounding square, so x = -lakeRadius
    // falls on row 0 and the centre on row lakeRadius * pixelsPerUnit.
    if (g.shape == WaterShape::Lake) {
        const double radius = std::hypot(x, y), inner = g.lakeRadius - band;
        // The move keeps the point's direction from the centre and shortens its radius: with
        // lakeRadius 10 and band 0.5, (6, 8) at radius 10 is scaled by 0.95 to (5.7, 7.6). A lake
        // no wider than its band has no inner edge (inner <= 0), and its points stay where they
        // are.
        if (band > 0 && radius > inner && radius > 0 && inner > 0) {
            x *= inner / radius;
            y *= inner / radius;
        }
        row = (x + g.lakeRadius) * g.pixelsPerUnit;
        column = (y + g.lakeRadius) * g.pixelsPerUnit;
        return;
    }
    // The section's own frame: v across (the plan's rows), u along (its columns).
    double v = g.cosAlpha * x - g.sinAlpha * y;
    double u = g.sinAlpha * x + g.cosAlpha * y;
    const double halfWidth = g.n1 * g.stepX / 2, halfLength = g.n2 * g.stepY / 2;
    // The test also keeps std::clamp's lower bound below its upper one, which it requires. Across
    // a section too narrow to have an inner edge, v is left as it is.
    if (band > 0 && halfWidth > band) v = std::clamp(v, band - halfWidth, halfWidth - band);
    if (band > 0 && halfLength > band) u = std::clamp(u, band - halfLength, halfLength - band);
    const double p = g.pixelsPerUnit;
    // Here p counts plan pixels per step of the section's grid: v = -halfWidth gives row 0, v = 0
    // gives n1 * p / 2 and v = halfWidth gives n1 * p.
    row = v / (g.n1 * g.stepX) * (g.n1 * p) + g.n1 * p * 0.5;
    column = u / (g.n2 * g.stepY) * (g.n2 * p) + g.n2 * p * 0.5;
}

}  // namespace

// Check_Cover and Form_Picture both take the band from here; with different bands, the pixels
// counted as uncovered would no longer be those left without light from the plan.
double Shore_Band(const ViewScene& s, const Sampling& m) {
    const bool splatted = s.radiance.scattering == Scattering::Single && s.includeBottom;
    return splatted ? 2 * m.splatSigma : 0;
}

PlanTap Plan_Tap(const PlanGrid& g, double shoreBand, double x, double y) {
    PlanTap tap;
    double row = 0, column = 0;
    Plan_Coordinates(g, shoreBand, x, y, row, column);
    // A NaN would pass the range tests below, since its comparisons are all false, and then be
    // cast to an integer, which is undefined. The empty tap has total 0, which callers read as no
    // water found.
    if (!std::isfinite(row) || !std::isfinite(column)) return tap;
    const double r0 = std::floor(row), c0 = std::floor(column);
    const double fr = row - r0, fc = column - c0;
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            const double r = r0 + a, c = c0 + b;
            // The range is tested on the doubles, before the casts, because a far-off coordinate
            // need not fit a long long.
            if (r < 0 || c < 0 || r >= static_cast<double>(g.rows) ||
                c >= static_cast<double>(g.cols))
                continue;
            const long long pr = static_cast<long long>(r), pc = static_cast<long long>(c);
            if (!g.Water(pr, pc)) continue;
            // At row 10.25, column 4.5 the weights are 0.375 for each pixel of row 10 and 0.125
            // for each of row 11. If (10, 4) is off the water, total is 0.625.
            const double w = (a ? fr : 1 - fr) * (b ? fc : 1 - fc);
            const std::size_t k = static_cast<std::size_t>(tap.count);
            tap.pixel[k] = static_cast<std::size_t>(pr * g.cols + pc);
            tap.weight[k] = w;
            tap.total += w;
            // Neighbours of weight 0 are counted too, so count can be above 0 while total is 0, as
            // when the point lies exactly on a dry plan pixel beside a wet one. Callers must
            // therefore test total, not count.
            ++tap.count;
        }
    return tap;
}

std::array<double, 3> Plan_Value(const Planes& plan, const PlanTap& tap) {
    std::array<double, 3> sum{};
    for (int i = 0; i < tap.count; ++i) {
        const std::size_t k = tap.pixel[static_cast<std::size_t>(i)];
        const double w = tap.weight[static_cast<std::size_t>(i)];
        sum[0] += w * plan.red[k];
        sum[1] += w * plan.green[k];
        sum[2] += w * plan.blue[k];
    }
    // Dividing by the weights actually taken keeps a uniform plan uniform up to the shore. A total
    // of 0 would give NaN here.
    for (double& v : sum) v /= tap.total;
    return sum;
}

// Reads the camera, mask, grid and sampling of the result, which must be set before the call.
void Check_Cover(const ViewScene& s, ViewResult& v, int threads) {
    const int w = v.camera.width, h = v.camera.height;
    const double band = Shore_Band(s, v.sampling);
    struct Cover {
        long long waterPixels = 0, uncovered = 0;
    };
    // One counter per row, written only by the thread that holds the row, so no locking is needed.
    std::vector<Cover> rows(static_cast<std::size_t>(h));
    Parallel_For(
        static_cast<std::size_t>(h), threads, pictureRowGrain,
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t r = begin; r < end; ++r)
                for (int c = 0; c < w; ++c) {
                    if (!v.mask[r * static_cast<std::size_t>(w) + static_cast<std::size_t>(c)])
                        continue;
                    ++rows[r].waterPixels;
                    const SurfaceHit p = Surface_Point(
                        v.camera, Ray_Direction(v.camera, static_cast<double>(r) + 0.5, c + 0.5));
                    if (!(Plan_Tap(v.grid, band, p.x, p.y).total > 0)) ++rows[r].uncovered;
                }
        });
    // Both counts restart from 0, so a repeated call does not add to the earlier one.
    v.checks.waterPixels = v.checks.uncoveredWater = 0;
    for (const Cover& row : rows) {
        v.checks.waterPixels += row.waterPixels;
        v.checks.uncoveredWater += row.uncovered;
    }
}

double Mirrored_Sun_In_Pixel(const ViewScene& s, const ViewSurroundings& around,
                             const Camera& camera, double row, double column,
                             const SurfaceHit& hit) {
    const ViewSky& sky = around.sky;
    if (!around.surface.flat || !sky.sunShows || !s.includeSkyReflection) return 0;
    // A flat surface turns only the vertical component round, so the downward view ray becomes the
    // direction in the sky that it reflects.
    const auto mirrored = [](const Vec3& ray) { return Direction{ray.x, ray.y, -ray.z}; };
    const auto fromSun = [&](const Direction& d) {
        // Rounding can carry the dot product of two unit vectors just past 1, where acos gives
        // NaN.
        return std::acos(
            std::clamp(d.x * sky.toSun.x + d.y * sky.toSun.y + d.z * sky.toSun.z, -1.0, 1.0));
    };
    const Vec3 centre = Ray_Direction(camera, row + 0.5, column + 0.5);
    // The pixel spans less than the angle between its opposite corners.
    const Vec3 corner = Ray_Direction(camera, row, column),
               opposite = Ray_Direction(camera, row + 1, column + 1);
    const double span = std::acos(std::clamp(
        corner.x * opposite.x + corner.y * opposite.y + corner.z * opposite.z, -1.0, 1.0));
    // A ray that meets the disc is within half its diameter of the sun, and the centre is within
    // span of that ray, so a pixel failing this test holds none of the disc.
    if (!(fromSun(mirrored(centre)) < sunAngularDiameter / 2 + span)) return 0;
    // The bank is tested once, for the centre's ray, so it hides the sun from the whole pixel or
    // from none of it.
    if (Bank_Seen(around.bank, sky, Direction{hit.x, hit.y, 0}, mirrored(centre))) return 0;
    // A span of one disc diameter gives 16 rays a side, a tenth of it gives ceil(1.6) = 2, and
    // anything above four diameters stays at 64, or 4096 rays in all.
    const int steps =
        static_cast<int>(std::clamp(std::ceil(16 * span / sunAngularDiameter), 1.0, 64.0));
    double sum = 0;
    for (int i = 0; i < steps; ++i)
        for (int j = 0; j < steps; ++j) {
            const Vec3 ray =
                Ray_Direction(camera, row + (i + 0.5) / steps, column + (j + 0.5) / steps);
            const double angle = fromSun(mirrored(ray));
            if (!(angle < sunAngularDiameter / 2)) continue;
            sum += Surface_Reflectance(std::acos(std::min(1.0, -ray.z)), s.waterIndex) *
                   Sun_Disc_Radiance(1, angle, eddingtonLimbDarkening);
        }
    // Rays that miss the disc add nothing but still count in the divisor, so a disc filling a
    // quarter of the pixel gives a quarter of its mean light.
    return sum / (steps * steps);
}

void Form_Picture(const ViewScene& s, ViewResult& out, int threads) {
    const int w = out.camera.width, h = out.camera.height;
    out.picture.Resize(h, w);
    double sunLuminance = 0;
    for (std::size_t b = 1; b <= bandCount; ++b) sunLuminance += s.sunSpectrum[b] * s.yBar[b] * 5;
    // The ground's radiance is the same for the whole picture, so it is found once, before the
    // threads start.
    const double ground = Ground_Radiance(s, out.surroundings.sky, sunLuminance);
    const double band = Shore_Band(s, out.sampling);
    std::vector<double>* picture[3] = {&out.picture.red, &out.picture.green, &out.picture.blue};
    Parallel_For(static_cast<std::size_t>(h), threads, pictureRowGrain,
                 [&](std::size_t begin, std::size_t end) {
                     for (std::size_t r = begin; r < end; ++r)
                         for (int c = 0; c < w; ++c) {
                             const std::size_t k =
                                 r * static_cast<std::size_t>(w) + static_cast<std::size_t>(c);
                             const Vec3 ray =
                                 Ray_Direction(out.camera, static_cast<double>(r) + 0.5, c + 0.5);
                             std::array<double, 3> value{};
                             if (out.mask[k]) {
                                 // The plan on the common scale, in mode T's radiance units; a
                                 // pixel whose point reads no plan pixel stays 0 (Check_Cover
                                 // counts it).
                                 const SurfaceHit p = Surface_Point(out.camera, ray);
                                 const PlanTap tap = Plan_Tap(out.grid, band, p.x, p.y);
                                 if (tap.total > 0) {
                                     value = Plan_Value(out.plan, tap);
                                     // The scale is taken at the pixel's own point, even where
                                     // Plan_Tap read the plan at the band's inner edge.
                                     const double toRadiance =
                                         skyEfficacy / Plane_Scale(s, p.x, p.y);
                                     for (double& x : value) x *= toRadiance;
                                 }
                                 // The sun's image does not come from the plan, so it is added
                                 // even where the tap found no plan pixel.
                                 const double sun = Mirrored_Sun_In_Pixel(
                                     s, out.surroundings, out.camera, static_cast<double>(r), c, p);
                                 if (sun > 0)
                                     for (std::size_t ch = 0; ch < 3; ++ch)
                                         value[ch] += sun * out.surroundings.sky.sunColour[ch];
                             } else {
                                 value = Beyond_Water(s, out.surroundings, ray, ground);
                             }
                             for (std::size_t ch = 0; ch < 3; ++ch) (*picture[ch])[k] = value[ch];
                         }
                 });
}

NonFiniteValues Non_Finite_Values(const Planes& p, int threads) {
    // A negative size would turn into a huge count when cast to an unsigned type, so it is taken
    // as 0 and the result is then count 0, first -1.
    const std::size_t rows = static_cast<std::size_t>(std::max(p.rows, 0LL));
    const std::size_t cols = static_cast<std::size_t>(std::max(p.cols, 0LL));
    std::vector<NonFiniteValues> perRow(rows);
    Parallel_For(rows, threads, pictureRowGrain, [&](std::size_t begin, std::size_t end) {
        for (std::size_t r = begin; r < end; ++r)
            for (std::size_t c = 0; c < cols; ++c) {
                const std::size_t k = r * cols + c;
                // Values are counted, not pixels: a pixel with NaN in all three planes adds 3 to
                // the count but sets first once.
                for (const std::vector<double>* plane : {&p.red, &p.green, &p.blue})
                    if (!std::isfinite((*plane)[k])) {
                        if (perRow[r].first < 0) perRow[r].first = static_cast<long long>(k);
                        ++perRow[r].count;
                    }
            }
    });
    NonFiniteValues all;
    for (const NonFiniteValues& row : perRow) {
        // Rows are joined in order, so the first one with a hit holds the lowest index whatever
        // thread found it: rows holding -1, 205 and 310 give 205.
        if (all.first < 0) all.first = row.first;
        all.count += row.count;
    }
    return all;
}
