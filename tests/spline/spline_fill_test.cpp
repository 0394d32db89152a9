// The spline completion of mode S: its edge cases, and the contiguous skewed relaxation
// against the literal one bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <random>

#include "core/parallel.h"
#include "reference/spline_literal.h"
#include "spline/spline.h"

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

// A grid of a x b cells, row by row, with the one handed-through value after it.
struct Grid {
    int rows, columns;
    std::vector<double> values;
    std::vector<int> flags;
    Grid(int a, int b, double value = 0, int flag = 0)
        : rows(a),
          columns(b),
          values(static_cast<std::size_t>(a * b + 1), value),
          flags(static_cast<std::size_t>(a * b + 1), flag) {}
    double& V(int r, int c) { return values[static_cast<std::size_t>(r * columns + c)]; }
    int& F(int r, int c) { return flags[static_cast<std::size_t>(r * columns + c)]; }
    void Fix(int r, int c, double value) {
        V(r, c) = value;
        F(r, c) = 1;
    }
    int Fill(int sweepLimit, double tolerance) {
        return Spline_Fill(rows, columns, values, flags, sweepLimit, tolerance);
    }
};

TEST(SplineFill, WithoutFreeCellsTheFirstSweepConverges) {
    Grid g(7, 6, 2.5, 1);
    g.V(0, 0) = -3;
    g.V(3, 3) = -0.5;
    g.values.back() = -7;  // handed through, not a cell
    EXPECT_EQ(g.Fill(1, 1e-12), splineConverged);
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 6; ++c) EXPECT_EQ(g.V(r, c), (r + c == 0 || r * c == 9) ? 0 : 2.5);
    EXPECT_EQ(g.values.back(), -7);
}

TEST(SplineFill, NoConvergenceWithoutAPositiveToleranceOrASweep) {
    struct Case {
        const char* id;
        int sweepLimit;
        double tolerance;
    };
    const Case cases[] = {{"tol = 0", 20, 0.0},
                          {"tol < 0", 3, -1.0},
                          {"no sweep", 0, 1.0},
                          {"negative sweep limit", -5, 1.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        Grid g(8, 8, 4.0, 1);
        g.V(3, 3) = 9;
        g.F(3, 3) = 0;
        g.V(1, 1) = -2;
        EXPECT_EQ(g.Fill(k.sweepLimit, k.tolerance), splineNotConverged);
        // The grid is written back also then: negative and free cells start at 0.
        EXPECT_EQ(g.V(1, 1), 0);
        // Each sweep halves the free cell's distance from its neighbours' 4.
        const double expected = k.sweepLimit <= 0 ? 0 : 4 * (1 - std::ldexp(1.0, -k.sweepLimit));
        EXPECT_NEAR(g.V(3, 3), expected, 1e-12);
    }
}

TEST(SplineFill, AGridNoSweepChangesEndsAsTheFullCountWould) {
    // A tolerance never met: the runs up to the largest limit end as soon as the grid stops
    // changing, with the grid the full count leaves, bit for bit.
    const int largest = std::numeric_limits<int>::max();
    Grid empty(0, 0);
    EXPECT_EQ(empty.Fill(largest, -1), splineNotConverged);
    Grid fixed(7, 9, 3.5, 1);
    fixed.V(2, 2) = -1;
    fixed.V(4, 5) = nan;
    EXPECT_EQ(fixed.Fill(largest, 0), splineNotConverged);
    EXPECT_EQ(fixed.V(2, 2), 0);
    EXPECT_TRUE(std::isnan(fixed.V(4, 5)));
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(0, 10);
    for (int trial = 0; trial < 3; ++trial) {
        SCOPED_TRACE(trial);
        Grid g(9 + trial, 10, 0, 0);
        for (int k = 0; k < g.rows * g.columns; k += 3 + trial) {
            g.values[static_cast<std::size_t>(k)] = value(random);
            g.flags[static_cast<std::size_t>(k)] = 1;
        }
        Grid full = g;
        // 3000 sweeps reach the grid's fixed point; the literal relaxation makes them all.
        ASSERT_EQ(Literal_Spline_Fill(full.rows, full.columns, full.values, full.flags, 3000, 0),
                  splineNotConverged);
        EXPECT_EQ(g.Fill(largest, 0), splineNotConverged);
        for (std::size_t k = 0; k < g.values.size(); ++k)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(g.values[k]),
                      std::bit_cast<std::uint64_t>(full.values[k]))
                << k;
    }
}

bool Same_Bits(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i])) return false;
    return true;
}

// The processor time of a call, all its threads together, in seconds: what it costs, which
// other work on a loaded machine does not lengthen as it does the wall time.
template <class Call>
double Seconds_Of(Call call) {
    const std::clock_t start = std::clock();
    call();
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// The most a run on one thread that ends early may take: a second optimised, more in the
// debug and sanitizer builds. Runs of sweeps in flight on threads also spend the time their
// idle workers stay awake between sweeps: they get ten times as long, still far below the
// hours of the full count.
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
constexpr double earlyEndSeconds = 1.0;
#else
constexpr double earlyEndSeconds = 30.0;
#endif
constexpr double earlyEndOnThreadsSeconds = 10 * earlyEndSeconds;

// A rows x columns grid with about 10 % of its cells fixed at values in [0, 10), drawn
// with `seed`.
Grid Random_Sparse_Grid(int rows, int columns, unsigned seed) {
    Grid g(rows, columns);
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0), value(0.0, 10.0);
    for (int k = 0; k < rows * columns; ++k) {
        const bool fixed = unit(random) < 0.1;
        g.values[static_cast<std::size_t>(k)] = fixed ? value(random) : 0.0;
        g.flags[static_cast<std::size_t>(k)] = fixed ? 1 : 0;
    }
    return g;
}

// A rows x columns grid parted by a wall of fixed zeros at columns `wall` and wall + 1,
// about 10 % of the other cells fixed: at values up to 1e4 left of the wall, up to 1e-3
// right of it.
Grid Walled_Grid(int rows, int columns, int wall) {
    Grid g(rows, columns);
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            if (c == wall || c == wall + 1)
                g.Fix(r, c, 0);
            else if (unit(random) < 0.1)
                g.Fix(r, c, (c < wall ? 1e4 : 1e-3) * unit(random));
        }
    return g;
}

// The literal relaxation's grid after `sweeps` sweeps that do not converge.
std::vector<double> Literal_Grid_After(const Grid& g, int sweeps, double tolerance) {
    Grid literal = g;
    EXPECT_EQ(Literal_Spline_Fill(literal.rows, literal.columns, literal.values, literal.flags,
                                  sweeps, tolerance),
              splineNotConverged);
    return literal.values;
}

TEST(SplineFill, EdgeCopiesThatWriteACellTwiceEndTheRunOnceTheGridStopsChanging) {
    // On 4 rows the edge copies write row 1 from row 2 and then from row 0 (a - 3 = 1); on
    // 6 rows or more and 4 columns they write column 1 from column 2 and then from column
    // 0. With rows (columns) 0 and 2 fixed at different values, the cell between them
    // changes twice in every sweep and ends it as it began. The largest limit with a
    // tolerance never met must then end at once (the full count takes 10 s on 4 x 4 and
    // about 12 minutes on 4 x 200) with the grid of the full count.
    struct Case {
        int rows, columns;
    };
    const int largest = std::numeric_limits<int>::max();
    for (const Case k : {Case{4, 4}, Case{4, 200}, Case{6, 4}, Case{11, 4}}) {
        SCOPED_TRACE(std::to_string(k.rows) + " x " + std::to_string(k.columns));
        Grid g(k.rows, k.columns);
        if (k.rows == 4)
            for (int c = 1; c <= k.columns - 3; ++c) {
                g.Fix(0, c, 1.0 + c);
                g.Fix(2, c, 0.5 * c);
            }
        else
            for (int r = 2; r <= k.rows - 4; ++r) {
                g.Fix(r, 0, 1.0 + r);
                g.Fix(r, 2, 0.5 * r);
            }
        // The literal grids after one and after two sweeps are the same, so every sweep
        // after the first leaves the grid as it is: the full count ends on it.
        Grid once = g, twice = g;
        ASSERT_EQ(Literal_Spline_Fill(once.rows, once.columns, once.values, once.flags, 1, 0),
                  splineNotConverged);
        ASSERT_EQ(Literal_Spline_Fill(twice.rows, twice.columns, twice.values, twice.flags, 2, 0),
                  splineNotConverged);
        ASSERT_TRUE(Same_Bits(once.values, twice.values));
        ASSERT_NE(once.values, g.values) << "the first sweep changes the grid";
        for (const double tolerance : {0.0, nan}) {
            Grid shipped = g;
            int status = -1;
            const double seconds = Seconds_Of([&] { status = shipped.Fill(largest, tolerance); });
            EXPECT_EQ(status, splineNotConverged);
            EXPECT_TRUE(Same_Bits(shipped.values, once.values));
            EXPECT_LT(seconds, earlyEndSeconds);
        }
    }
}

TEST(SplineFill, AGridThatRepeatsEndsOnTheGridOfTheFullCount) {
    // This random 30 x 200 grid settles after about 4100 sweeps into a cycle of 6 grids
    // whose last bits go round; the full count to the largest limit takes about 3.5 hours.
    const int largest = std::numeric_limits<int>::max();
    const Grid g = Random_Sparse_Grid(30, 200, 13);
    // A moderate limit congruent to the largest modulo 6. The literal grids after it and
    // after 6 more sweeps are the same, so from it on the grids repeat with a period
    // dividing 6, and a limit L beyond it ends on the grid after moderate + (L - moderate)
    // mod 6 sweeps. The grids 2 and 3 sweeps after it differ from it, so the least period
    // is 6 (not 1, 2 or 3). No sweep up to moderate + 6 has a correction below 1e-15, and
    // every later one repeats one of the last 6: the pipelined sweeps (a tolerance above 0)
    // must end on the same grids.
    const int moderate = 4500 + (largest - 4500) % 6;
    const double tolerance = 1e-15;
    std::vector<double> after[7];  // after[j]: the literal grid after moderate + j sweeps
    for (const int j : {0, 2, 3, 6}) after[j] = Literal_Grid_After(g, moderate + j, tolerance);
    ASSERT_TRUE(Same_Bits(after[0], after[6]));
    ASSERT_FALSE(Same_Bits(after[0], after[2]));
    ASSERT_FALSE(Same_Bits(after[0], after[3]));
    struct Run {
        double tolerance;
        SplineLanes lanes;
        int threads;
    };
    const Run runs[] = {{0.0, SplineLanes::Best, 1},        {-1.0, SplineLanes::Generic, 1},
                        {nan, SplineLanes::Best, 4},        {tolerance, SplineLanes::Best, 1},
                        {tolerance, SplineLanes::Best, -3}, {tolerance, SplineLanes::Generic, -5},
                        {tolerance, SplineLanes::Best, 15}};
    for (const Run& run : runs) {
        SCOPED_TRACE("tolerance " + std::to_string(run.tolerance) + ", " +
                     std::to_string(run.threads) + " threads");
        for (const int limit : {largest, largest - 3, moderate + 2}) {
            SCOPED_TRACE(limit);
            Grid shipped = g;
            int status = -1;
            const double seconds = Seconds_Of([&] {
                status = Spline_Fill(shipped.rows, shipped.columns, shipped.values, shipped.flags,
                                     limit, run.tolerance, run.lanes, run.threads);
            });
            EXPECT_EQ(status, splineNotConverged);
            EXPECT_TRUE(Same_Bits(shipped.values, after[(limit - moderate) % 6]));
            EXPECT_LT(seconds, earlyEndSeconds);
        }
    }
}

TEST(SplineFill, SweepsInFlightEndWhereTheSweepsOnOneThreadEnd) {
    // With a tolerance above 0 these grids run several sweeps at once (on threads, or
    // interleaved on one thread); their tolerance is never met. The first grid settles into
    // a cycle of 6 grids, the second into one that a sweep leaves as it was. In the third a
    // wall of fixed cells parts a left side of values up to 1e4 from a right side of values
    // up to 1e-3: the left side's last bits go round while the right side still converges,
    // so the pipeline stops to look for a repeat, finds none, and takes over again (the
    // first walled grid then ends unchanged, the second in a cycle of 7). Each must end as
    // the sweeps on one thread do, with a tolerance of 0, and as soon.
    const int largest = std::numeric_limits<int>::max();
    struct Case {
        const char* id;
        Grid grid;
    };
    const Case cases[] = {{"a cycle of 6", Random_Sparse_Grid(100, 200, 6)},
                          {"unchanged", Random_Sparse_Grid(100, 200, 2)},
                          {"walled", Walled_Grid(100, 240, 40)},
                          {"walled, 30 rows (interleaved only)", Walled_Grid(30, 300, 60)}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        Grid alone = k.grid;
        ASSERT_EQ(alone.Fill(largest, 0), splineNotConverged);
        struct Run {
            SplineLanes lanes;
            int threads;
        };
        for (const Run run : {Run{SplineLanes::Best, 4}, Run{SplineLanes::Best, 15},
                              Run{SplineLanes::Generic, 2}, Run{SplineLanes::Best, -3}}) {
            SCOPED_TRACE(std::to_string(run.threads) + " threads");
            Grid shipped = k.grid;
            int status = -1;
            const double seconds = Seconds_Of([&] {
                status = Spline_Fill(shipped.rows, shipped.columns, shipped.values, shipped.flags,
                                     largest, 1e-15, run.lanes, run.threads);
            });
            EXPECT_EQ(status, splineNotConverged);
            EXPECT_TRUE(Same_Bits(shipped.values, alone.values));
            EXPECT_LT(seconds, earlyEndOnThreadsSeconds);
        }
    }
}

TEST(SplineFill, GridsWithoutInteriorConvergeAfterTheEdgeCopies) {
    // Five rows: no interior, but the edge rows are copied (b >= 4) before convergence.
    Grid g(5, 6);
    for (int c = 0; c < 6; ++c) g.Fix(1, c, c + 1.0);
    for (int c = 0; c < 6; ++c) g.Fix(2, c, 10.0 * (c + 1));
    EXPECT_EQ(g.Fill(1, 1e-9), splineConverged);
    for (int c = 1; c <= 3; ++c) {
        EXPECT_EQ(g.V(0, c), 10.0 * (c + 1)) << "row 0 copies row 2";
        EXPECT_EQ(g.V(3, c), c + 1.0) << "row a - 2 copies row a - 4";
    }
    EXPECT_EQ(g.V(0, 0), 0) << "column 0 of the edge rows is not copied";
    EXPECT_EQ(g.V(0, 4), 0) << "column b - 2 of the edge rows is not copied";
}

TEST(SplineFill, CellsNoCopyReachesStayZero) {
    const int a = 9, b = 10;
    Grid g(a, b);
    for (int r = 2; r <= a - 4; ++r)
        for (int c = 2; c <= b - 4; ++c) g.Fix(r, c, 5.0);
    ASSERT_EQ(g.Fill(100, 1e-9), splineConverged);
    for (const int r : {0, 1, a - 3, a - 2})
        for (const int c : {0, b - 2}) EXPECT_EQ(g.V(r, c), 0) << r << ", " << c;
    for (int c = 0; c < b; ++c) EXPECT_EQ(g.V(a - 1, c), 0) << "last row, column " << c;
    for (int r = 0; r < a; ++r) EXPECT_EQ(g.V(r, b - 1), 0) << "last column, row " << r;
    EXPECT_EQ(g.V(0, 1), 5.0);
    EXPECT_EQ(g.V(a - 2, b - 3), 5.0);
    EXPECT_EQ(g.V(4, 0), 5.0);
}

TEST(SplineFill, SingleFreeCellConvergesToItsFixedNeighbours) {
    // The stencil weights sum to 1: 4 * 0.325 - 4 * 0.05 - 4 * 0.025.
    for (const double v : {3.0, 0.125, 1e6}) {
        SCOPED_TRACE(v);
        Grid g(9, 9, v, 1);
        g.F(4, 4) = 0;
        g.V(4, 4) = -100;  // free cells start at 0 whatever their value
        const double tol = 1e-9 * v;
        ASSERT_EQ(g.Fill(1000, tol), splineConverged);
        EXPECT_LT(std::fabs(g.V(4, 4) - v), tol);
    }
}

TEST(SplineFill, NegativeFixedCellTakesPartAsZero) {
    Grid negative(9, 9, 1.0, 1), zero(9, 9, 1.0, 1);
    negative.F(4, 4) = zero.F(4, 4) = 0;
    negative.V(4, 5) = -8;
    zero.V(4, 5) = 0;
    ASSERT_EQ(negative.Fill(1000, 1e-12), splineConverged);
    ASSERT_EQ(zero.Fill(1000, 1e-12), splineConverged);
    EXPECT_EQ(negative.values, zero.values);
    EXPECT_NEAR(negative.V(4, 4), 0.675, 1e-11);  // 1 - 0.325
}

TEST(SplineFill, FixedNotANumberSpreadsWithoutCountingTowardsTheCorrection) {
    Grid g(12, 12, 1.0, 1);
    g.V(5, 5) = nan;
    g.F(5, 6) = 0;  // next to it: becomes not-a-number
    g.F(8, 8) = 0;  // out of its reach: converges to 1
    ASSERT_EQ(g.Fill(1000, 1e-10), splineConverged);
    EXPECT_TRUE(std::isnan(g.V(5, 5)));
    EXPECT_TRUE(std::isnan(g.V(5, 6)));
    EXPECT_NEAR(g.V(8, 8), 1.0, 1e-10);
}

TEST(SplineFill, EqualsLiteralRelaxationBitForBit) {
    std::mt19937_64 random(20240607);
    struct Shape {
        int rows, columns;
    };
    // Interior widths of 1 to 9 columns: the skewed front with full and partial groups.
    const Shape shapes[] = {{6, 6},   {6, 7},   {7, 9},  {9, 10},  {30, 8},  {8, 30},  {17, 13},
                            {40, 14}, {23, 11}, {5, 12}, {12, 5},  {6, 4},   {4, 6},   {4, 4},
                            {3, 2},   {0, 0},   {1, 1},  {50, 50}, {64, 37}, {30, 90}, {120, 16}};
    std::uniform_real_distribution<double> value(-1.0, 10.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const Shape& s : shapes) {
        for (const double fixedShare : {0.05, 0.3, 0.9}) {
            SCOPED_TRACE(std::to_string(s.rows) + " x " + std::to_string(s.columns) + ", fixed " +
                         std::to_string(fixedShare));
            Grid g(s.rows, s.columns);
            for (std::size_t k = 0; k < g.values.size(); ++k) {
                g.values[k] = value(random);
                g.flags[k] = unit(random) < fixedShare ? static_cast<int>(k % 7) - 3 : 0;
            }
            if (s.rows * s.columns > 40) g.values[37] = nan;  // spreads through the run
            // Several sweeps at once on the larger grids, on threads and interleaved on one
            // thread as closely as allowed (threads -n): the run must end after the same
            // sweep, also when it converges part of the way (tolerance 1e-2).
            for (const int sweepLimit : {1, 7, 400}) {
                for (const double tolerance : {1e-7, 1e-2}) {
                    Grid literal = g;
                    const int expected =
                        Literal_Spline_Fill(literal.rows, literal.columns, literal.values,
                                            literal.flags, sweepLimit, tolerance);
                    for (const SplineLanes lanes : {SplineLanes::Best, SplineLanes::Generic})
                        for (const int threads : {1, 2, 8, -2, -5}) {
                            Grid shipped = g;
                            EXPECT_EQ(
                                Spline_Fill(shipped.rows, shipped.columns, shipped.values,
                                            shipped.flags, sweepLimit, tolerance, lanes, threads),
                                expected)
                                << sweepLimit << " sweeps, " << threads << " threads";
                            EXPECT_TRUE(Same_Bits(shipped.values, literal.values))
                                << sweepLimit << " sweeps, tolerance " << tolerance << ", lanes "
                                << static_cast<int>(lanes) << ", " << threads << " threads";
                        }
                }
            }
        }
    }
}

// A grid large enough for the sweeps to run on threads: the same bits and the same sweep
// that ends the run.
TEST(SplineFill, SweepsOnThreadsEqualTheLiteralRelaxation) {
    std::mt19937_64 random(99);
    std::uniform_real_distribution<double> value(0.0, 10.0), unit(0.0, 1.0);
    Grid g(130, 240);
    for (std::size_t k = 0; k < g.values.size(); ++k) {
        g.flags[k] = unit(random) < 0.05 ? 1 : 0;
        g.values[k] = value(random);
    }
    for (const double tolerance : {0.0, 0.3}) {
        Grid literal = g;
        const int expected = Literal_Spline_Fill(literal.rows, literal.columns, literal.values,
                                                 literal.flags, 60, tolerance);
        // Tolerance 0.3 ends the run part of the way.
        EXPECT_EQ(expected, tolerance > 0 ? splineConverged : splineNotConverged);
        for (const int threads : {2, 5}) {
            Grid shipped = g;
            EXPECT_EQ(Spline_Fill(shipped.rows, shipped.columns, shipped.values, shipped.flags, 60,
                                  tolerance, SplineLanes::Best, threads),
                      expected);
            EXPECT_TRUE(Same_Bits(shipped.values, literal.values))
                << "tolerance " << tolerance << ", " << threads << " threads";
        }
        // Inside a section the pool has no threads to give: the one thread makes all five
        // sweeps in flight, whichever is ready.
        Grid alone = g;
        int status = -1;
        Parallel_For(2, 2, 1, [&](std::size_t begin, std::size_t) {
            if (begin == 0)
                status = Spline_Fill(alone.rows, alone.columns, alone.values, alone.flags, 60,
                                     tolerance, SplineLanes::Best, 5);
        });
        EXPECT_EQ(status, expected);
        EXPECT_TRUE(Same_Bits(alone.values, literal.values)) << "tolerance " << tolerance;
    }
}

}  // namespace
