// The refusals, the section's bottom and the layer light table's demands that the image
// modes share.
#include "render/scene_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

bool Within_Hundredth_Of_One(double value) {
    return std::fabs(value - 1) < 0.01;
}

namespace {

std::optional<Rejection> Check_Footprint(const ParamValues& values, const ImageScene& s) {
    if (s.splatSigma == 0 || std::isnan(s.splatSigma))
        return Reject_Item(values, "splatSigma",
                           "expected a footprint width other than 0 (every weight would be "
                           "0/0, not a number)");
    if (!(s.pixelsPerUnit > 0))
        return Reject_Item(values, "pixelsPerUnit", "expected pixels per unit above 0");
    return std::nullopt;
}

}  // namespace

std::optional<Rejection> Check_Lake_Scene(const ParamValues& values) {
    const ImageScene s = Image_Scene(values.scene);
    if (auto r = Check_Footprint(values, s)) return r;
    if (!(s.lakeRadius >= 0))
        return Reject_Item(values, "lakeRadius", "expected a lake radius of at least 0");
    if (!(s.maxDepth > 0))
        return Reject_Item(values, "maxDepth",
                           "expected a basin depth above 0 (the basin's width is R / "
                           "sqrt(maxDepth))");
    const std::string problem = Lake_Image_Problem(s.pixelsPerUnit, s.lakeRadius);
    if (!problem.empty())
        return Reject_Item(values, "pixelsPerUnit",
                           problem + " (lakeRadius " + Exact_Text(s.lakeRadius) + ")");
    return std::nullopt;
}

std::optional<Rejection> Check_Section_Scene(const ParamValues& values, const char* n1Item,
                                             const char* n2Item) {
    const ImageScene s = Image_Scene(values.scene);
    const int n1 = static_cast<int>(values.Int(n1Item));
    const int n2 = static_cast<int>(values.Int(n2Item));
    for (const auto& [item, n] : {std::pair{n1Item, n1}, std::pair{n2Item, n2}})
        if (n == 0)
            return Reject_Item(values, item,
                               "expected a last grid index other than 0 (the section's "
                               "positions divide by it: 0/0)");
    if (auto r = Check_Footprint(values, s)) return r;
    if (values.Real("depthStep") == 0)
        return Reject_Item(values, "depthStep",
                           "expected a layer thickness other than 0 (the layer light table's "
                           "row length divides by it)");
    const std::string problem = Rotated_Image_Problem(s.pixelsPerUnit, n1, n2);
    if (!problem.empty()) {
        const ImageShape shape = Rotated_Image_Shape(s.pixelsPerUnit, n1, n2);
        const char* item = shape.rows < 0 ? n1Item : (shape.cols < 0 ? n2Item : "pixelsPerUnit");
        return Reject_Item(values, item, problem);
    }
    return std::nullopt;
}

ImageShape Lake_Scene_Shape(const ParamValues& values) {
    const ImageScene s = Image_Scene(values.scene);
    return Lake_Image_Shape(s.pixelsPerUnit, s.lakeRadius);
}

ImageShape Section_Scene_Shape(const ParamValues& values, const char* n1Item, const char* n2Item) {
    return Rotated_Image_Shape(values.scene[SceneSlot::pixelsPerUnit],
                               static_cast<int>(values.Int(n1Item)),
                               static_cast<int>(values.Int(n2Item)));
}

bool Section_Positions_Finite(const ImageScene& s, int n1, int n2) {
    const Orientation o = Section_Orientation(s.eyeX, s.eyeY);
    return std::isfinite(n1 * s.stepX) && std::isfinite(n2 * s.stepY) &&
           std::isfinite(o.sinAlpha) && std::isfinite(o.cosAlpha);
}

bool Lake_Drops(const ImageScene& s, const SunPath& sun, int shadowSwitch,
                const SurfacePoint& entry, const ViewExit& exit) {
    const double radiusSq = s.lakeRadius * s.lakeRadius;
    if (entry.x * entry.x + entry.y * entry.y >= radiusSq) return true;
    if (shadowSwitch == 1 &&
        Rim_Shadow(sun, entry.x, entry.y, s.rimHeight, s.rimSlope, s.lakeRadius))
        return true;
    return exit.xs * exit.xs + exit.ys * exit.ys > radiusSq;
}

SectionBottom Section_Bottom(bool flat, double maxDepth, double slopeAngle, double slopeOffset,
                             int n2, double stepY) {
    return {flat, maxDepth, std::tan(slopeAngle), slopeOffset, n2, stepY};
}

namespace {

struct LayerRun {
    long long first, last;  // empty when first > last
};

// The layers of 0 ... lastLayer where a test that is monotonic in the layer holds: all,
// none, a run from layer 0 or a run up to lastLayer, its end found by bisection.
template <class Test>
LayerRun Run_Where(const Test& holds, long long lastLayer) {
    const bool atTop = holds(0), atBottom = holds(lastLayer);
    if (atTop && atBottom) return {0, lastLayer};
    if (!atTop && !atBottom) return {1, 0};
    long long lo = 0, hi = lastLayer;  // holds(lo) == atTop, holds(hi) == atBottom
    while (hi - lo > 1) {
        const long long mid = lo + (hi - lo) / 2;
        (holds(mid) == atTop ? lo : hi) = mid;
    }
    return atTop ? LayerRun{0, lo} : LayerRun{hi, lastLayer};
}

}  // namespace

long long Deepest_Inside_Layer(double zb, double depthStep, double depthMargin, int lastLayer) {
    if (lastLayer < 0) return -1;
    const auto aboveBottom = [&](long long l) {
        return zb - Layer_Height(l, depthStep) <= -depthMargin;
    };
    const auto belowMargin = [&](long long l) { return Layer_Height(l, depthStep) < -depthMargin; };
    const LayerRun a = Run_Where(aboveBottom, lastLayer);
    const LayerRun b = Run_Where(belowMargin, lastLayer);
    const long long first = std::max(a.first, b.first), last = std::min(a.last, b.last);
    if (first > last) return -1;
    // Confirmed with the test itself; should a value that is not a number have broken the
    // monotony, the whole column is taken as read.
    return Inside_Water(zb, Layer_Height(last, depthStep), depthMargin) ? last : lastLayer;
}

long long Layer_Count(double value) {
    return value >= 0 && value < 9.0e15 ? static_cast<long long>(value) : 0;
}

std::string Beyond_Row_Text(double layer, double rowLength, const char* lastK) {
    return "layer " + Number_Text(layer) + ", beyond the " + Number_Text(rowLength) +
           " layers of a table row (set by the depth at k = " + lastK +
           "); band i would read the row of band i + 1";
}

std::optional<Rejection> Check_Table_Length(const ParamValues& values, double rowLength,
                                            double deepestLayer) {
    const double needed = (bandCount - 1) * rowLength + deepestLayer + 1;
    const long given = values.Int("layerCount");
    if (needed > static_cast<double>(given))
        return Reject_Item(values, "layerCount",
                           "the scene needs " + Number_Text(needed) +
                               " layer light table values (70 rows of " + Number_Text(rowLength) +
                               " layers, samples down to layer " + Number_Text(deepestLayer) +
                               "), " + std::to_string(given) + " given");
    return std::nullopt;
}

std::optional<Rejection> Check_Scatter_Table(const ParamValues& values, const SectionBottom& bottom,
                                             double depthStep) {
    const ImageScene s = Image_Scene(values.scene);
    const long nx = values.Int("samplesX"), ny = values.Int("samplesY"),
               nz = values.Int("samplesZ");
    if (nx < 0 || ny < 0 || nz < 0) return std::nullopt;
    if (!Sun_Refract(s.sunElevation, s.sunAzimuth, s.waterIndex).Refracts()) return std::nullopt;
    if (!Section_Positions_Finite(s, static_cast<int>(nx), static_cast<int>(ny)))
        return std::nullopt;
    long long deepest = -1;
    int deepestAt = 0;
    for (const int k : {0, static_cast<int>(ny)}) {
        const long long layer =
            Deepest_Inside_Layer(bottom.Height(k), depthStep, s.depthMargin, static_cast<int>(nz));
        if (layer > deepest) {
            deepest = layer;
            deepestAt = k;
        }
    }
    if (deepest < 0) return std::nullopt;  // no sample reads the table
    const double rowLength = Layer_Row_Length(bottom.Greatest_Depth(), depthStep);
    const double layer = static_cast<double>(deepest);
    if (!(layer < rowLength)) {
        // Deeper layers than the row holds pass the inside test only with a negative
        // margin or where the bottom lies deeper than at k = N2 (rising towards the observer).
        const char* item = bottom.flat || s.depthMargin < 0 ? "depthMargin" : "slopeAngle";
        return Reject_Item(values, item,
                           "samples at k = " + std::to_string(deepestAt) +
                               " pass the inside test down to " +
                               Beyond_Row_Text(layer, rowLength, "ny"));
    }
    return Check_Table_Length(values, rowLength, layer);
}
