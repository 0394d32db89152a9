// Modes E, N and U: the literal single-threaded evaluation against the shipped renderer on
// a mode-E lake of radius 20 at 2 pixels per unit with columns 0.5 apart of 12 layers, and
// mode-N and mode-U sections 30 x 30 with the same sampling (61 x 61 columns of 12 layers,
// 2 pixels per unit: one per step, 61 x 61 pixels), all with splatSigma 0.5. Besides the
// ratio, the shipped path's time per sample and per splatted pixel.
#include <benchmark/benchmark.h>

#include "compare.h"
#include "core/parallel.h"
#include "reference/scatter_scenes.h"
#include "render/render.h"
#include "render_stats.h"

namespace {

// The lake: radius 20, basin 6 deep, 81 x 81 columns 0.5 apart of 12 layers 0.5 thick,
// 83 x 83 pixels.
ParamValues Bench_Lake() {
    ParamValues v = Water_Lake_Scene(Bench_Spectrum);
    v.SetReal("lakeRadius", 20);
    v.SetReal("maxDepth", 6);
    v.SetReal("stepX", 0.5);
    v.SetReal("stepY", 0.5);
    v.SetInt("samplesX", 80);
    v.SetInt("samplesY", 80);
    v.SetInt("samplesZ", 11);
    v.SetReal("depthStep", 0.5);
    v.SetReal("pixelsPerUnit", 2);
    v.SetReal("splatSigma", 0.5);
    v.SetReal("eyeX", -40);
    v.SetReal("eyeY", 10);
    v.SetReal("eyeHeight", 12);
    return v;
}

// The section: 30 x 30, 61 x 61 columns 0.5 apart of 12 layers 0.25 thick, one pixel per
// step (61 x 61), the bottom from 0.5 to 3 deep (rows of 13 layers).
ParamValues Bench_Section(ParamValues v) {
    v.SetReal("stepX", 0.5);
    v.SetReal("stepY", 0.5);
    v.SetInt("samplesX", 60);
    v.SetInt("samplesY", 60);
    v.SetInt("samplesZ", 11);
    v.SetReal("pixelsPerUnit", 1);
    v.SetReal("splatSigma", 0.5);
    v.SetReal("slopeAngle", 0.0835);
    v.SetReal("eyeY", 45);
    Set_Layer_Table(v, Layer_Light_Table(13));
    return v;
}

// Mode U with the phase table of 0.3 um grains on 91 angles.
ParamValues Bench_Tabulated() {
    ParamValues v = Bench_Section(Tabulated_Section_Scene(Bench_Spectrum));
    const MiePhase phase = Mie_Phase(46, 0.3);
    v.SetInt("angleCount", 46);
    v.SetReals("phaseTable", phase.table);
    return v;
}

ParamValues Scene_Of(const benchmark::State& state) {
    switch (state.range(0)) {
        case 0: return Bench_Lake();
        case 1: return Bench_Section(Particle_Section_Scene(Bench_Spectrum));
        default: return Bench_Tabulated();
    }
}

void BM_ScatterLiteral(benchmark::State& state) {
    const ParamValues v = Scene_Of(state);
    for (auto _ : state) {
        LiteralPlanes planes = Literal_Scatter_Image(v);
        benchmark::DoNotOptimize(planes.red.data());
    }
}

void BM_ScatterShipped(benchmark::State& state) {
    const ParamValues v = Scene_Of(state);
    RenderStats stats;
    Shipped_Scatter_Image(v, Thread_Count(), &stats);
    for (auto _ : state) {
        BottomImage image = Shipped_Scatter_Image(v, Thread_Count());
        benchmark::DoNotOptimize(image.red.data());
    }
    Report_Render_Stats(state, stats);
}

BENCHMARK(BM_ScatterLiteral)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_ScatterShipped)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return Run_Comparisons(
        argc, argv,
        {{"mode E, lake radius 20, 81 x 81 x 12 samples, 83 x 83 pixels, sigma 0.5",
          "BM_ScatterLiteral/0/iterations:1/real_time",
          "BM_ScatterShipped/0/iterations:5/real_time"},
         {"mode N, section 61 x 61 x 12 samples, 61 x 61 pixels, sigma 0.5",
          "BM_ScatterLiteral/1/iterations:1/real_time",
          "BM_ScatterShipped/1/iterations:5/real_time"},
         {"mode U, section 61 x 61 x 12 samples, 61 x 61 pixels, sigma 0.5, 91 angles",
          "BM_ScatterLiteral/2/iterations:1/real_time",
          "BM_ScatterShipped/2/iterations:5/real_time"}},
        {{'E', "water-scattering-lake"}, {'N', "particles-section"}, {'U', "particles-mie"}});
}
