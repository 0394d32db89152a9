// The water column's radiative transfer as the observer's view will call it: the tables of
// L_u(0-) for 70 bands and 24 bottom depths (0 ... 11.5 m) of a typical lake, on one thread
// and on every core, and the cost of one band as the number of Fourier terms grows.
//
// The lake: pure water (Pope and Fry absorption, Zhang's fresh-water scattering from data/),
// dissolved organic matter a(440) = 0.3 /m with slope 0.0165 /nm and particles with the
// engine's forward-peaked fit, b_p = 1.5 (550 / lambda) /m, so b / c reaches 0.93; a sand
// bottom of reflectance 0.25, the sun at 35 degrees, a sky brighter towards the horizon.
// Default options (32 streams, 16 Fourier terms), 33 directions from mu_c to 1.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/parallel.h"
#include "radiance/radiance.h"

namespace {

// The second column of a 70-row spectrum of data/.
std::vector<double> Spectrum(const std::string& file) {
    std::ifstream in(std::string(LAKELIGHT_SOURCE_DIR) + "/data/" + file);
    std::string line;
    std::getline(in, line);
    std::vector<double> values;
    while (std::getline(in, line)) values.push_back(std::stod(line.substr(line.find(',') + 1)));
    return values;
}

std::vector<BandInput> Lake_Bands() {
    const std::vector<double> water =
        Spectrum("pure_water_absorption_pope_fry_1997_380_725_5nm.csv");
    const std::vector<double> scattering =
        Spectrum("pure_water_scattering_zhang_2009_fresh_20C_380_725_5nm.csv");
    std::vector<BandInput> bands(70);
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const double nm = 380 + 5 * static_cast<double>(b);
        bands[b].optics.absorption = water[b] + 0.3 * std::exp(-0.0165 * (nm - 440));
        bands[b].optics.waterScattering = scattering[b];
        bands[b].optics.particleScattering = 1.5 * 550 / nm;
        bands[b].light.sunZenith = 35 * pi / 180;
        bands[b].light.sky.zenithDeg = {0, 45, 90};
        bands[b].light.sky.radiance = {0.03, 0.04, 0.09};
        bands[b].bottomReflectance = 0.25;
    }
    return bands;
}

std::vector<double> Depths() {
    std::vector<double> depths;
    for (int d = 0; d < 24; ++d) depths.push_back(0.5 * d);
    return depths;
}

// Every band's table; the argument is the thread count (0: every core).
void BM_RadianceSpectrum(benchmark::State& state) {
    const std::vector<BandInput> bands = Lake_Bands();
    const std::vector<double> depths = Depths();
    const int threads = state.range(0) == 0 ? Thread_Count() : static_cast<int>(state.range(0));
    std::vector<UpwellingTable> tables;
    Radiance_Upwelling_Tables(bands, RadianceOptions{}, depths, 33, threads, tables);
    for (auto _ : state) {
        Radiance_Upwelling_Tables(bands, RadianceOptions{}, depths, 33, threads, tables);
        benchmark::DoNotOptimize(tables.data());
    }
    state.counters["threads"] = threads;
}

// The same below a wind-blown surface (5 m/s): the coupling made once, then every band.
void BM_RadianceSpectrumWindy(benchmark::State& state) {
    const std::vector<BandInput> bands = Lake_Bands();
    const std::vector<double> depths = Depths();
    const int threads = state.range(0) == 0 ? Thread_Count() : static_cast<int>(state.range(0));
    RadianceOptions options;
    options.wind = 5;
    std::vector<UpwellingTable> tables;
    Radiance_Upwelling_Tables(bands, options, depths, 33, threads, tables);
    for (auto _ : state) {
        Radiance_Upwelling_Tables(bands, options, depths, 33, threads, tables);
        benchmark::DoNotOptimize(tables.data());
    }
    state.counters["threads"] = threads;
}

// The coupling of a wind-blown surface alone (32 streams, 16 terms, 96 sky directions).
void BM_SurfaceCoupling(benchmark::State& state) {
    RadianceOptions options;
    options.wind = 5;
    SurfaceCoupling coupling;
    for (auto _ : state) {
        Radiance_Surface_Coupling(options, coupling);
        benchmark::DoNotOptimize(coupling.reflection.data());
    }
}

// One band (550 nm) and its 24 depths with M Fourier terms, on one thread; "per_term" is
// the time divided by M.
void BM_RadianceFourierTerms(benchmark::State& state) {
    const BandInput band = Lake_Bands()[34];
    const std::vector<double> depths = Depths();
    RadianceOptions options;
    options.fourierTerms = static_cast<int>(state.range(0));
    BandSolution solution;
    UpwellingTable table;
    for (auto _ : state) {
        Radiance_Solve_Band(band.optics, band.light, options, solution);
        Radiance_Upwelling_Table(solution, depths, band.bottomReflectance, 33, table);
        benchmark::DoNotOptimize(table.coefficients.data());
    }
    state.counters["per_term"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_RadianceSpectrum)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RadianceSpectrumWindy)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SurfaceCoupling)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RadianceFourierTerms)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
