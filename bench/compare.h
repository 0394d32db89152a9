// Literal against shipped: runs the registered benchmarks and prints, for each pair, the
// ratio of the literal path's time to the shipped path's, with the machine it ran on.
#pragma once

#include <string>
#include <vector>

#include "core/constants.h"

struct Comparison {
    std::string what;     // the scene, for the printed line
    std::string literal;  // benchmark names
    std::string shipped;
};

// A whole engine run, `lakelight <mode>` in a fresh copy of examples/<example>: reading,
// set-up, the computation, formatting and writing, all but the process's start.
struct WholeRun {
    char mode;
    std::string example;
};

// Runs every registered benchmark (the usual --benchmark_* flags apply) and prints
// "<what>: literal/shipped = <ratio> (<threads> threads on <cpu>)" for each comparison.
// Then, unless --benchmark_filter names none of them ("WholeRun"), runs each whole run
// `repeats` times on one thread and on every core (Thread_Count()), alternately, and prints
// the best wall time of each, the thread efficiency (wall on 1 / (threads x wall on
// threads)), the time of each phase of the best run (read, setup, trace, gather, splat,
// format, write) and the efficiency that a loop sharing nothing reached meanwhile.
int Run_Comparisons(int argc, char** argv, const std::vector<Comparison>& comparisons,
                    const std::vector<WholeRun>& wholeRuns = {}, int repeats = 5);

// Column `column` of the bundled spectrum data/<file>, bands in slots 1 ... 70.
SpectralArray Bench_Spectrum(const std::string& file, const std::string& column);
