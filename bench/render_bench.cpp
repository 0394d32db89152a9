// Modes B and D: the literal single-threaded evaluation against the shipped renderer on a
// mode-B lake of radius 20 at 2 pixels per unit with 201 x 201 samples, and a mode-D
// section of 201 x 201 samples on 201 x 201 pixels, both with splatSigma 0.5. Besides the
// ratio, the shipped path's time per sample and per splatted pixel. With the environment
// variable LAKELIGHT_BENCH_LARGE set, also the large lake: 16 times the samples and 4 times
// the pixels per unit (the literal path takes about a quarter of an hour).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "compare.h"
#include "core/parallel.h"
#include "reference/bottom_scenes.h"
#include "render/render.h"
#include "render_stats.h"

namespace {

// The lake: radius 20, basin 4 deep, samples 0.2 apart (201 x 201), 83 x 83 pixels.
ParamValues Bench_Lake() {
    ParamValues v = Bottom_Lake_Scene(Bench_Spectrum);
    v.SetReal("lakeRadius", 20);
    v.SetReal("maxDepth", 4);
    v.SetReal("stepX", 0.2);
    v.SetReal("stepY", 0.2);
    v.SetInt("samplesX", 200);
    v.SetInt("samplesY", 200);
    v.SetReal("pixelsPerUnit", 2);
    v.SetReal("splatSigma", 0.5);
    v.SetReal("eyeX", -40);
    v.SetReal("eyeY", 10);
    v.SetReal("eyeHeight", 12);
    return v;
}

// The section: 40 x 40, samples 0.2 apart (201 x 201), one pixel per step (201 x 201),
// the bottom from 0.5 to 2.5 deep, 11 layers.
ParamValues Bench_Section() {
    ParamValues v = Bottom_Section_Scene(Bench_Spectrum);
    v.SetReal("stepX", 0.2);
    v.SetReal("stepY", 0.2);
    v.SetInt("samplesX", 200);
    v.SetInt("samplesY", 200);
    v.SetReal("pixelsPerUnit", 1);
    v.SetReal("splatSigma", 0.5);
    v.SetReal("slopeAngle", 0.05);
    v.SetReal("eyeY", 40);
    Set_Layer_Table(v, Layer_Light_Table(11));
    return v;
}

// The large lake: the same lake with 16 times the samples (801 x 801, 0.05 apart) and 4
// times the pixels per unit (8: 321 x 321 pixels).
ParamValues Bench_Large_Lake() {
    ParamValues v = Bench_Lake();
    v.SetReal("stepX", 0.05);
    v.SetReal("stepY", 0.05);
    v.SetInt("samplesX", 800);
    v.SetInt("samplesY", 800);
    v.SetReal("pixelsPerUnit", 8);
    return v;
}

ParamValues Scene_Of(const benchmark::State& state) {
    switch (state.range(0)) {
        case 0: return Bench_Lake();
        case 1: return Bench_Section();
        default: return Bench_Large_Lake();
    }
}

void BM_BottomLiteral(benchmark::State& state) {
    const ParamValues v = Scene_Of(state);
    for (auto _ : state) {
        LiteralPlanes planes = Literal_Bottom_Image(v);
        benchmark::DoNotOptimize(planes.red.data());
    }
}

void BM_BottomShipped(benchmark::State& state) {
    const ParamValues v = Scene_Of(state);
    RenderStats stats;
    Shipped_Bottom_Image(v, Thread_Count(), &stats);
    for (auto _ : state) {
        BottomImage image = Shipped_Bottom_Image(v, Thread_Count());
        benchmark::DoNotOptimize(image.red.data());
    }
    Report_Render_Stats(state, stats);
}

BENCHMARK(BM_BottomLiteral)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_BottomShipped)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The large lake takes minutes on the literal path: only when asked for.
    const bool large = std::getenv("LAKELIGHT_BENCH_LARGE") != nullptr;
    if (large) {
        benchmark::RegisterBenchmark("BM_BottomLiteral", BM_BottomLiteral)
            ->Arg(2)
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_BottomShipped", BM_BottomShipped)
            ->Arg(2)
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    }
    return Run_Comparisons(
        argc, argv,
        {{"mode B, lake radius 20, 801 x 801 samples, 321 x 321 pixels, sigma 0.5",
          "BM_BottomLiteral/2/iterations:1/real_time", "BM_BottomShipped/2/iterations:1/real_time"},
         {"mode B, lake radius 20, 201 x 201 samples, 83 x 83 pixels, sigma 0.5",
          "BM_BottomLiteral/0/iterations:1/real_time", "BM_BottomShipped/0/iterations:5/real_time"},
         {"mode D, section 201 x 201 samples, 201 x 201 pixels, sigma 0.5",
          "BM_BottomLiteral/1/iterations:1/real_time",
          "BM_BottomShipped/1/iterations:5/real_time"}},
        {{'B', "bottom-lake"}});
}
