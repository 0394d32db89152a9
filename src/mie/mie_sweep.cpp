// Spectral Mie sweep and mode H.
//
// One kind of particle, a sphere of one radius and complex index in a medium of one real
// index, over the 70 bands: the phase values on 2N - 1 angles and the scattering
// efficiency of every band (Mie_Sphere), then the power law A lambda^B fitted by least
// squares to ln Q against ln lambda over bands 1 to 69, which replaces the computed
// efficiencies (or their mean when the fitted exponent is not negative).
//
// The bands are independent and are spread over the cores; each band's values come from
// the same call whatever the thread count, and the fit runs in band order afterwards.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/number_text.h"
#include "core/parallel.h"
#include "core/result_file.h"
#include "mie/mie.h"

namespace {

constexpr int fitBands = 69;                              // band 70 takes no part in the fit
constexpr double oneOverFitBands = 0.014492753623188406;  // 1/69 as the engine's literal decimal
constexpr double firstWavelength = 380;                   // nm
constexpr double sweepStep = 5.0;                         // nm, the step mode H passes

// Work of about a quarter of a millisecond, in series terms times angles: a thread is
// worth starting for each such share of a sweep, not for less.
constexpr double workPerThread = 5e4;

// The working storage of the bands in work at once is kept to about 1 GiB: a band holds
// its table of D_n (16 bytes an index) and its angle arrays and sums (88 bytes an angle).
constexpr double sweepWorkingBytes = 1073741824.0;

// The largest start of the downward recurrence mode H takes on: a size parameter or |m x|
// of about 1e7. Each band in work holds a table of D_n of 16 bytes an index (160 MB there,
// for every thread at once) and sums as many series terms per angle, which already takes
// minutes; beyond it the tables of all threads can exhaust the machine's memory.
constexpr int largestSweepStart = 10000000;

// Angle counts whose 2N and 2N + 10 still fit an int.
constexpr long leastAngleCount = INT_MIN / 2;
constexpr long greatestAngleCount = (INT_MAX - 10) / 2;

double Band_Wavelength_Nm(int band, double step) {
    return (band - 1) * step + firstWavelength;
}

// The memory of one band in work: its phase buffer (2N + 2 doubles), the table of D_n of
// MieScat_Sphere (16 bytes an index) and its angle arrays and sums (88 bytes an angle).
double Band_Working_Bytes(int angleCount, int start) {
    const double angles = std::max(angleCount, 1);
    return 8.0 * (2 * angles + 2) + 16.0 * start + 88.0 * angles;
}

// The threads a sweep is worth: one per share of its work, at most `threads`, and no more
// than the working storage allows. The shortest wavelength has the largest series; the
// results do not depend on the count.
int Sweep_Threads(int angleCount, double step, double mediumIndex, double mRe, double mIm,
                  double radius, int threads) {
    const double x = Mie_Size_Parameter(radius, mediumIndex, Band_Wavelength_Nm(1, step) / 1000);
    const double yModulus = std::hypot((mRe / mediumIndex) * x, (mIm / mediumIndex) * x);
    const MieTerms t = Mie_Term_Counts(x, yModulus);
    if (!t.usable) return 1;
    const double angles = std::max(angleCount, 1);
    const double work = static_cast<double>(t.terms) * angles * bandCount;
    const double bandBytes = Band_Working_Bytes(angleCount, t.start);
    const double worth = std::min(work / workPerThread, sweepWorkingBytes / bandBytes);
    return static_cast<int>(std::clamp(worth, 1.0, static_cast<double>(threads)));
}

}  // namespace

void Mie_Power_Fit(std::span<const double> lambda, std::span<const double> q, double& a, double& b,
                   std::span<double> spectrum) {
    double sx = 0, sy = 0, sxy = 0, sxx = 0;
    for (int o = 1; o <= fitBands; ++o) {
        const double xo = std::log(lambda[static_cast<std::size_t>(o)]);
        const double yo = std::log(q[static_cast<std::size_t>(o)]);
        sx += xo;
        sy += yo;
        sxy += xo * yo;
        sxx += xo * xo;
    }
    b = (fitBands * sxy - sx * sy) / (fitBands * sxx - sx * sx);
    a = std::exp((sy - b * sx) * oneOverFitBands);
    if (b >= 0) {
        // An efficiency that does not fall with the wavelength: its mean, flat.
        double sum = 0;
        for (int o = 1; o <= fitBands; ++o) sum += q[static_cast<std::size_t>(o)];
        const double mean = sum / fitBands;
        a = mean;
        b = 0;
        for (int o = 1; o <= bandCount; ++o) spectrum[static_cast<std::size_t>(o)] = mean;
        return;
    }
    // Also when b is not a number; band 70 is the fit's extrapolation.
    for (int o = 1; o <= bandCount; ++o) {
        const std::size_t slot = static_cast<std::size_t>(o);
        spectrum[slot] = std::pow(lambda[slot], b) * a;
    }
}

void Mie_Sweep(int angleCount, Matrix<double>& phaseTable, double& a, double& b,
               std::span<double> spectrum, double step, double mediumIndex, double mRe, double mIm,
               double radius, int threads) {
    const std::size_t phaseValues =
        angleCount > 0 ? 2 * static_cast<std::size_t>(angleCount) - 1 : 0;
    std::array<double, bandCount + 1> lambda{}, q{};
    Progress progress("mode H", bandCount);
    progress.Finish("mode H: " + std::to_string(bandCount) + " bands, " +
                    std::to_string(phaseValues) + " angles");
    const int sweepThreads =
        Sweep_Threads(angleCount, step, mediumIndex, mRe, mIm, radius, std::max(threads, 1));
    Parallel_For(bandCount, sweepThreads, 1, [&](std::size_t begin, std::size_t end) {
        // The phase buffer of one band: slots 1 ... 2N - 1, slot 0 and slot 2N unused.
        std::vector<double> buffer = Zeroed_Array<double>(static_cast<long long>(phaseValues) + 2);
        for (std::size_t i = begin; i < end; ++i) {
            const int band = static_cast<int>(i) + 1;
            const std::size_t slot = static_cast<std::size_t>(band);
            lambda[slot] = Band_Wavelength_Nm(band, step);
            Mie_Sphere(angleCount, mediumIndex, mRe, mIm, radius, lambda[slot] / 1000, buffer,
                       q[slot]);
            double* row = phaseTable[band];
            for (std::size_t k = 1; k <= phaseValues; ++k) row[k] = buffer[k];
        }
        progress.Add(static_cast<long long>(end - begin));
    });
    Mie_Power_Fit(lambda, q, a, b, spectrum);
}

std::optional<Rejection> Check_H(const ParamValues& values) {
    const long angleCount = values.Int("angleCount");
    if (angleCount < leastAngleCount || angleCount > greatestAngleCount)
        return Reject_Item(values, "angleCount",
                           "expected an angle count between " + std::to_string(leastAngleCount) +
                               " and " + std::to_string(greatestAngleCount) + ", found " +
                               std::to_string(angleCount));
    const double mediumIndex = values.Real("mediumIndex");
    if (!(std::isfinite(mediumIndex) && mediumIndex > 0))
        return Reject_Item(
            values, "mediumIndex",
            "expected a medium index above 0, found " + Round_Trip_Text(mediumIndex));
    for (const char* name : {"particleIndexRe", "particleIndexIm"})
        if (!std::isfinite(values.Real(name)))
            return Reject_Item(
                values, name,
                "expected a finite number, found " + Round_Trip_Text(values.Real(name)));
    const double radius = values.Real("radius");
    if (!(std::isfinite(radius) && radius >= 0))
        return Reject_Item(values, "radius",
                           "expected a radius of at least 0, found " + Round_Trip_Text(radius));
    // The shortest wavelength has the largest series.
    const double x =
        Mie_Size_Parameter(radius, mediumIndex, Band_Wavelength_Nm(1, sweepStep) / 1000);
    const double yModulus = std::hypot((values.Real("particleIndexRe") / mediumIndex) * x,
                                       (values.Real("particleIndexIm") / mediumIndex) * x);
    const MieTerms terms = Mie_Term_Counts(x, yModulus);
    if (!terms.usable || terms.start > largestSweepStart) {
        char size[96];
        std::snprintf(size, sizeof size, "size parameter %.4g and |m x| %.4g at 380 nm", x,
                      yModulus);
        return Reject_Item(values, "radius",
                           std::string("the sphere is too large for the Mie series (") + size +
                               ", at most about 1e7)");
    }
    // Everything the run holds at once: the phase table, and the storage of at least one
    // band in work (the sweep takes on as many bands at once as memory allows).
    const double rowSlots = angleCount > 0 ? 2.0 * static_cast<double>(angleCount) : 0;
    const double tableBytes = (bandCount + 1) * (rowSlots * sizeof(double) + sizeof(double*));
    const double bytes = tableBytes + Band_Working_Bytes(static_cast<int>(angleCount), terms.start);
    return Check_Memory(values, "angleCount", bytes,
                        "the phase table of 71 x " +
                            std::to_string(angleCount > 0 ? 2 * angleCount : 0) +
                            " values and the series of one band");
}

MieSweep Compute_Mie_Sweep(const ParamValues& values, int threads) {
    MieSweep sweep;
    sweep.angleCount = static_cast<int>(values.Int("angleCount"));
    const int angleCount = sweep.angleCount;
    const int rowSlots = angleCount > 0 ? 2 * angleCount : 0;  // 2N per row, slot 0 unused
    // The whole table must fit the machine, not only each of its rows.
    Checked_Bytes(static_cast<long long>(bandCount + 1) * rowSlots, sizeof(double));
    sweep.phaseTable = Alloc_Matrix<double>(bandCount + 1, rowSlots);
    sweep.phaseTable.Fill(0.0);
    sweep.spectrum = Zeroed_Array<double>(100);
    Mie_Sweep(angleCount, sweep.phaseTable, sweep.a, sweep.b, sweep.spectrum, sweepStep,
              values.Real("mediumIndex"), values.Real("particleIndexRe"),
              values.Real("particleIndexIm"), values.Real("radius"), threads);
    return sweep;
}

int Mode_H(const RunContext& context) {
    const Layout& layout = *Layout_Of('H');
    ParamValues values(layout);
    switch (Load_Parameter_File(layout, values, Check_H)) {
        case LoadOutcome::Missing: return Message_And_Pause(messageOpenSetMieScat);
        case LoadOutcome::Refused: return exitNotWritten;
        case LoadOutcome::Loaded: break;
    }
    const MieSweep sweep = Compute_Mie_Sweep(values, context.threads);
    const int angleCount = sweep.angleCount;
    const int rowSlots = angleCount > 0 ? 2 * angleCount : 0;

    // 2N, the phase table band by band (0 to 180 degrees), 70, the spectrum, A and B.
    std::vector<std::span<const double>> tableRows;
    if (rowSlots > 1)
        for (int band = 1; band <= bandCount; ++band)
            tableRows.push_back(sweep.phaseTable.Row(band).subspan(1));
    const ResultValues runs[] = {
        Result_Integer(2 * angleCount),
        Result_Pieces(tableRows),
        Result_Integer(bandCount),
        Result_Reals(std::span<const double>(sweep.spectrum).subspan(1, bandCount)),
        Result_Real(sweep.a),
        Result_Real(sweep.b)};
    return Write_Result_Or_Report(layout.result.files[0], runs, context.threads);
}
