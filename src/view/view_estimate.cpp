// The estimate of a view's time and memory (see view_estimate.h).
#include "view/view_estimate.h"

#include <algorithm>
#include <cmath>

#include "core/alloc.h"
#include "core/parallel.h"
#include "scene/scene.h"
#include "view/view_radiance.h"

namespace {

// Costs a unit on one core of the machine of docs/performance.md ("The view at any size"):
// a plan pixel on the water through the water light's look-ups of all orders of scattering
// (70 bands at the default 32 Fourier terms) or its single scattering, the reflected sky,
// the plan's sum and the five plan PNGs; a picture pixel through the water mask, the
// cover's check, the picture and view.png; and one band of the radiative transfer, per
// Fourier term at 32 streams, 48 bottom depths and 41 directions.
constexpr double planPixelSeconds = 1.2e-5;
constexpr double pictureSeconds = 0.5e-6;
constexpr double bandTermSeconds = 1.0e-3;
// The bytes a plan pixel holds (the plan and at most four contributions, three planes of
// doubles each) and a picture pixel (its planes and its PNG, as Stage_Memory_Problems
// counts them), and what every view holds besides.
constexpr double planPixelBytes = 15 * sizeof(double);
constexpr double picturePixelBytes = 48;
constexpr double baseBytes = 64e6;

}  // namespace

ViewEstimate Estimate_View(const ViewScene& s, const ViewResult& v, int threads) {
    const double cores = std::max(threads, 1);
    const double planPixels = static_cast<double>(v.grid.rows) * static_cast<double>(v.grid.cols);
    const double pictures = static_cast<double>(v.camera.width) * v.camera.height;
    ViewEstimate e;
    e.seconds = (planPixels * planPixelSeconds + pictures * pictureSeconds) / cores;
    e.bytes = baseBytes + planPixels * planPixelBytes + pictures * picturePixelBytes;
    if (v.skyValues) e.seconds += Run_Seconds_Estimate(*v.skyValues, threads);
    for (const Contribution& c : v.contributions)
        if (c.renderedByMode) e.seconds += Run_Seconds_Estimate(*c.values, threads);
    if (s.radiance.scattering == Scattering::Multiple) {
        const RadianceSettings& r = s.radiance;
        std::size_t depths = 0;
        for (std::size_t b = 1; b <= bandCount; ++b)
            depths = std::max(depths, Table_Depths(s, b).size());
        const double streams = r.streams / 32.0;
        const double band = bandTermSeconds * r.fourierTerms * streams * streams * streams *
                            std::max(1.0, static_cast<double>(depths) / 48) *
                            std::max(1.0, r.muCount / 41.0);
        // Each band on one thread, bandsAtOnce at a time.
        const double perGroup = std::min(cores, static_cast<double>(bandsAtOnce));
        e.seconds += bandCount * band / perGroup;
        e.bytes += static_cast<double>(bandTablesHeld) * static_cast<double>(depths) * 4 *
                   r.fourierTerms * r.muCount * sizeof(double);
    }
    return e;
}

std::string Long_View_Warning(const ViewResult& v, const ViewEstimate& e, int threads) {
    const double memory = static_cast<double>(Memory_Limit());
    const bool longRun = e.seconds >= 60, large = e.bytes > memory / 2;
    if (!longRun && !large) return "";
    threads = std::max(threads, 1);
    std::string text = "this view may take about " + Duration_Text(e.seconds) + " on " +
                       std::to_string(threads) + (threads > 1 ? " threads" : " thread") +
                       " and hold about " + Byte_Text(e.bytes);
    if (large) text += ", more than half of the " + Byte_Text(memory) + " this run can have";
    return text + " (estimated from its plan of " + std::to_string(v.grid.rows) + " x " +
           std::to_string(v.grid.cols) + " pixels and its picture of " +
           std::to_string(v.camera.width) + " x " + std::to_string(v.camera.height) + ")";
}
