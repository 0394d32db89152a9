// How long a view takes and how much memory it holds: an estimate from the work its plan
// asks for, at the costs a unit measured with bench/view_size_bench.cpp (docs/performance.md),
// for the warning lakelight-view gives before a long or large run.
#pragma once

#include <string>

#include "view/view_run.h"

struct ViewEstimate {
    double seconds = 0;  // wall time on the given threads
    double bytes = 0;    // the most memory held at once
};

// The estimate for a planned view (Plan_View accepted it) on `threads` threads.
ViewEstimate Estimate_View(const ViewScene& scene, const ViewResult& planned, int threads);

// "this view may take about 3 min 10 s on 15 threads and hold about 14 GB, more than half
// of the 23 GB this run can have (estimated from its plan of 2002 x 2002 pixels and its
// picture of 8000 x 6000)"; empty for a view of less than a minute within half the memory.
std::string Long_View_Warning(const ViewResult& planned, const ViewEstimate& estimate, int threads);
