// The check that the lane exponential gives the platform exp's bits, made once a process.
#include "geometry/lane_exp.h"
#include "core/parallel.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

#if defined(LAKELIGHT_LANE_EXP)
// The arguments of the check: a fine even grid over the weights' range 0 ... -750, the
// paths' bounds and their neighbours, and pseudo-random arguments over the lanes' range.
// The grid's arguments are made where they are compared; the others are listed.
constexpr int gridSteps = 1 << 16;
constexpr std::size_t gridArguments = gridSteps + 1;

double Grid_Argument(std::size_t i) {
    return -750.0 * static_cast<double>(i) / gridSteps;
}

std::vector<double> Listed_Arguments() {
    std::vector<double> x;
    for (const double edge : {0.0, -0.0, 0x1p-54, -0x1p-54, -0x1p-60, -512.0, -708.39641853226408,
                              -709.08956571282405, -745.13321910194111, -745.1332191019412,
                              -1023.9999999999999, 511.99999999999994, 1.0, -1.0}) {
        double below = edge, above = edge;
        x.push_back(edge);
        for (int i = 0; i < 8; ++i) {
            below = std::nextafter(below, -2000.0);
            above = std::nextafter(above, 2000.0);
            x.push_back(below);
            x.push_back(above);
        }
    }
    std::uint64_t state = 0x9e3779b97f4a7c15;
    for (int i = 0; i < 4096; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        x.push_back(-1024.0 + 1536.0 * static_cast<double>(state >> 11) * 0x1p-53);
    }
    return x;
}

bool Has_Lanes() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

[[gnu::target("avx2,fma")]] void Four(const double* x, double* result) {
    _mm256_storeu_pd(result, Lane_Exp(_mm256_loadu_pd(x)));
}

// The arguments are compared in pieces on every core: the check is made before the first
// splat of a process, while the other threads would wait.
bool Check() {
    if (!Has_Lanes()) return false;
    const std::vector<double> listed = Listed_Arguments();
    const std::size_t count = gridArguments + listed.size();
    const auto argument = [&](std::size_t i) {
        return i < gridArguments ? Grid_Argument(i) : i < count ? listed[i - gridArguments] : 0.0;
    };
    std::atomic<bool> same{true};
    constexpr std::size_t quadsPerPiece = 1024;
    Parallel_For((count + 3) / 4, Thread_Count(), quadsPerPiece,
                 [&](std::size_t begin, std::size_t end) {
                     for (std::size_t quad = begin; quad < end; ++quad) {
                         double x[4], lanes[4];
                         for (std::size_t lane = 0; lane < 4; ++lane)
                             x[lane] = argument(4 * quad + lane);
                         Four(x, lanes);
                         for (std::size_t lane = 0; lane < 4; ++lane)
                             if (std::bit_cast<std::uint64_t>(lanes[lane]) !=
                                 std::bit_cast<std::uint64_t>(std::exp(x[lane])))
                                 same = false;
                     }
                 });
    return same.load();
}
#else
bool Check() {
    return false;
}
#endif

}  // namespace

bool Lane_Exp_Matches() {
    static const bool matches = Check();
    return matches;
}

bool Lane_Exp_Four(const double* x, double* result) {
#if defined(LAKELIGHT_LANE_EXP)
    if (!Has_Lanes()) return false;
    Four(x, result);
    return true;
#else
    (void)x;
    (void)result;
    return false;
#endif
}
