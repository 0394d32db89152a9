// The counters of an image-mode benchmark: samples, survivors, splat visits, and the
// shipped path's wall time per sample and per visited pixel.
#pragma once

#include <benchmark/benchmark.h>

#include "render/render.h"

inline void Report_Render_Stats(benchmark::State& state, const RenderStats& stats) {
    using C = benchmark::Counter;
    state.counters["samples"] = static_cast<double>(stats.units);
    state.counters["survivors"] = static_cast<double>(stats.survivors);
    state.counters["splat visits"] = static_cast<double>(stats.splatVisits);
    state.counters["s/sample"] =
        C(static_cast<double>(stats.units), C::kIsIterationInvariantRate | C::kInvert);
    state.counters["s/visit"] =
        C(static_cast<double>(stats.splatVisits), C::kIsIterationInvariantRate | C::kInvert);
}
