// The surface's heavy pieces as the view will call them: one direction traced through the slope
// quadrature (48 x 96 facets), the glint towards one direction, and the wave field's normals for
// every pixel of an 800 x 600 picture, on one thread and on every core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/parallel.h"
#include "surface/surface.h"

namespace {

void BM_SurfaceRays(benchmark::State& state) {
    const RoughSurface surface = Make_Rough_Surface(Cox_Munk_Slopes(5));
    std::vector<SurfaceRay> rays;
    for (auto _ : state) {
        Surface_Rays(surface, {0.6, 0.2, -std::sqrt(0.6)}, 1.334, rays);
        benchmark::DoNotOptimize(rays.data());
    }
}

void BM_GlintRadiance(benchmark::State& state) {
    const SlopeStatistics slopes = Cox_Munk_Directional_Slopes(8, 0.4);
    double sum = 0;
    for (auto _ : state) {
        sum += Glint_Radiance(slopes, {0.5, 0.1, std::sqrt(0.74)}, {-0.6, 0.05, 0.8}, 900, 1.334);
        benchmark::DoNotOptimize(sum);
    }
}

// 800 x 600 normals of a 256-wave field; the argument is the thread count (0: every core).
void BM_WaveNormals(benchmark::State& state) {
    const WaveField field = Make_Wave_Field(Cox_Munk_Slopes(5), 42);
    const int threads = state.range(0) == 0 ? Thread_Count() : static_cast<int>(state.range(0));
    std::vector<Direction> normals;
    for (auto _ : state) {
        Wave_Normal_Grid(field, 0, 0, 0.01, 800, 600, threads, normals);
        benchmark::DoNotOptimize(normals.data());
    }
    state.counters["threads"] = threads;
}

BENCHMARK(BM_SurfaceRays)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlintRadiance)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_WaveNormals)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
