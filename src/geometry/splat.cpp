// The colour planes and the Gaussian splat that deposits every surviving sample in them.
//
// A sample adds weight x colour to every eligible pixel, weight = exp(-d^2 / (2 sigma^2)) /
// (sigma^2 6.28318530717958). The exponential is exactly 0 once d^2 / (2 sigma^2) passes
// 745.14 (below half the smallest subnormal double), and then the pixel gains exactly 0:
// such pixels are not visited. The visited region is the disc d^2 <= 750 (2 sigma^2), a
// margin of 0.3 % in d that covers the rounding of the pixel and sample positions as long
// as those are below 1e11 sigma in size. Outside that regime, and for a sample whose
// colour or position is not finite (where 0 x inf is not a number), every eligible pixel
// is visited as the direct loop does.
//
// Per pixel the additions come in sample order whatever the split: the rows are dealt out
// to the threads in bands and every band walks the samples in order. The planes are
// therefore the same bytes for any number of threads and the same as the direct loop.
//
// Where the processor has AVX2 and FMA and the lane exponential gives the bits of the
// platform's exp (lane_exp.h), a row is done four pixels at a time, and four pixels whose
// terms are all provably below half an ulp of their sums (Skip_Limits) are passed over: such
// a term cannot change a sum, so leaving it out keeps every byte.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

#include "core/parallel.h"
#include "geometry/geometry.h"
#include "geometry/lane_exp.h"

namespace {

// The rows of the planes handed to a thread at a time when zeroing or copying them: at
// least 64 Ki pixels, so that planes of a few hundred kilobytes, zeroed or copied within
// microseconds, are not handed to threads that would take longer to wake.
std::size_t Plane_Row_Grain(int cols) {
    constexpr std::size_t pixelsPerChunk = std::size_t{1} << 16;
    return std::max<std::size_t>(1, pixelsPerChunk / static_cast<std::size_t>(std::max(cols, 1)));
}

// Consecutive samples whose reach the splat's bands look at together.
constexpr std::size_t sampleBlock = 256;

// The least blocks of samples handed to a thread at a time when finding the rows each
// sample reaches.
constexpr std::size_t leastPieceBlocks = 4;

}  // namespace

ColourPlanes Colour_Planes(int rows, int cols, int threads) {
    ColourPlanes planes{Alloc_Matrix<double>(rows, cols), Alloc_Matrix<double>(rows, cols),
                        Alloc_Matrix<double>(rows, cols)};
    Parallel_For(static_cast<std::size_t>(std::max(rows, 0)), threads, Plane_Row_Grain(cols),
                 [&](std::size_t begin, std::size_t end) {
                     for (std::size_t r = begin; r < end; ++r)
                         for (Matrix<double>* plane : {&planes.red, &planes.green, &planes.blue})
                             std::ranges::fill(plane->Row(static_cast<int>(r)), 0.0);
                 });
    return planes;
}

void Copy_Colour_Planes(const ColourPlanes& planes, std::span<double> red, std::span<double> green,
                        std::span<double> blue, int threads) {
    const std::size_t cols = static_cast<std::size_t>(planes.red.Cols());
    Parallel_For(static_cast<std::size_t>(std::max(planes.red.Rows(), 0)), threads,
                 Plane_Row_Grain(planes.red.Cols()), [&](std::size_t begin, std::size_t end) {
                     for (std::size_t r = begin; r < end; ++r) {
                         const int row = static_cast<int>(r);
                         const auto start = static_cast<std::ptrdiff_t>(r * cols);
                         std::copy_n(planes.red[row], cols, red.begin() + start);
                         std::copy_n(planes.green[row], cols, green.begin() + start);
                         std::copy_n(planes.blue[row], cols, blue.begin() + start);
                     }
                 });
}

namespace {

enum class Order { Rising, Falling, Unordered };

// Whether the coordinates are finite and never fall (or never rise) with the index.
Order Order_Of(const std::vector<double>& v) {
    bool rising = true, falling = true;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!std::isfinite(v[i])) return Order::Unordered;
        if (i > 0 && v[i] < v[i - 1]) rising = false;
        if (i > 0 && v[i] > v[i - 1]) falling = false;
    }
    return rising ? Order::Rising : (falling ? Order::Falling : Order::Unordered);
}

struct IndexSpan {
    int begin, end;
};

// Where an ordered coordinate axis (a pixel grid's rows or columns, evenly spaced but for
// rounding) puts a coordinate: index (x - start) x perStep, a first guess only.
struct AxisGuess {
    double start = 0, perStep = 0;
};

AxisGuess Axis_Guess(const std::vector<double>& v) {
    if (v.size() < 2 || !(v.back() != v.front())) return {};
    return {v.front(), static_cast<double>(v.size() - 1) / (v.back() - v.front())};
}

// The first index of [0, n) at which `before` no longer holds (it holds on a prefix of the
// indices), as std::partition_point finds it, searched from the index `guess` outwards:
// the answer does not depend on the guess, only the steps it takes.
template <class Before>
int Partition_From(const std::vector<double>& v, double guess, Before before) {
    const int n = static_cast<int>(v.size());
    int i = guess >= 0 ? (guess < n ? static_cast<int>(guess) : n) : 0;
    while (i < n && before(v[static_cast<std::size_t>(i)])) ++i;
    while (i > 0 && !before(v[static_cast<std::size_t>(i - 1)])) --i;
    return i;
}

// The indices whose ordered coordinate lies in [lo, hi] (lo and hi finite).
IndexSpan Coordinate_Span(const std::vector<double>& v, Order order, AxisGuess axis, double lo,
                          double hi) {
    const double guessLo = (lo - axis.start) * axis.perStep;
    const double guessHi = (hi - axis.start) * axis.perStep;
    if (order == Order::Rising)
        return {Partition_From(v, guessLo, [lo](double x) { return x < lo; }),
                Partition_From(v, guessHi + 1, [hi](double x) { return x <= hi; })};
    return {Partition_From(v, guessHi, [hi](double x) { return x > hi; }),
            Partition_From(v, guessLo + 1, [lo](double x) { return x >= lo; })};
}

// What every sample of one splat shares.
struct Footprint {
    double twoSigmaSq, norm;  // 2 sigma^2 and 1 / (sigma^2 6.28318530717958)
    double reachSq;           // the visited disc: d^2 <= reachSq
    double reach;
    double limit;      // positions up to this size are safe for the cut
    double skipScale;  // ln 2 x 2 sigma^2: d^2 for a factor 2 in the weight
    Order rowOrder, colOrder;
    AxisGuess rowGuess, colGuess;
    bool cuttable;
};

double Largest_Magnitude(const std::vector<double>& v) {
    double largest = 0;
    for (double x : v) largest = std::max(largest, std::fabs(x));
    return largest;
}

Footprint Footprint_Of(const PixelGrid& grid, double sigma) {
    Footprint f{};
    f.twoSigmaSq = 2 * (sigma * sigma);
    f.norm = 1 / (sigma * sigma * twoPi);
    f.reachSq = splatCutExponent * f.twoSigmaSq;
    f.reach = std::sqrt(f.reachSq);
    f.limit = 1e11 * std::fabs(sigma);
    f.skipScale = 0.693147180559945309 * f.twoSigmaSq;
    f.rowOrder = Order_Of(grid.rowCoord);
    f.colOrder = Order_Of(grid.colCoord);
    f.rowGuess = Axis_Guess(grid.rowCoord);
    f.colGuess = Axis_Guess(grid.colCoord);
    const bool orientationFinite =
        std::isfinite(grid.orientation.sinAlpha) && std::isfinite(grid.orientation.cosAlpha);
    f.cuttable = f.twoSigmaSq > 0 && std::isfinite(f.reachSq) && std::isfinite(f.norm) &&
                 f.rowOrder != Order::Unordered && f.colOrder != Order::Unordered &&
                 orientationFinite && Largest_Magnitude(grid.rowCoord) <= f.limit &&
                 Largest_Magnitude(grid.colCoord) <= f.limit;
    return f;
}

// How far from a pixel a sample's terms cannot change its sums (see Skip_Limits).
struct SkipLimits {
    double skipBase;       // HUGE_VAL: no term is left out
    double floorExponent;  // the smallest biased exponent of a sum whose terms may be left out
};

// The rows a sample reaches, and its position in the grid's own frame: along the rows'
// coordinate (x, or v in the section layout) and the columns' (y, or u).
struct Reach {
    int rowBegin, rowEnd;
    double along, across;
    bool cut;
    SkipLimits skip;
};

// A term t = weight x colour that the lanes may leave out. Every colour is non-negative,
// so a pixel's sum S never falls; t changes nothing when t < ulp(S) / 2. For a normal S
// of exponent E (2^E <= S) that holds when t < 2^(E - 54) (a tie is not needed). With A the
// largest norm x colour of the sample (A < 2^(a + 1), a = ilogb A) and q the computed
// d^2 / (2 sigma^2), the computed t is at most exp(-q) A (1 + 2^-50) + 2^-1073 (A + colour
// + 1), the exp, the two products and q each off by under an ulp. With m = ilogb of the
// largest of A, the colours and 1, A + colour + 1 < 2^(m + 3), so the second part is below
// 2^(E - 55) once E >= m - 1015; the lanes ask for E >= m - 1007 (floorExponent, as a
// biased exponent m + 16), which also keeps S normal. The first part is below 2^(E - 55)
// once q > (a + 57 - E) ln 2, which holds when d^2 > (a + 58 - E) ln 2 2 sigma^2 (the last
// unit covers the rounding of q and of the bound). The lanes test d^2 > (skipBase - biased
// exponent of S) x skipScale, skipBase = a + 58 + 1023, for the smallest of the three
// sums; a colour 0 adds exactly 0 and never asks for the term. A sum that is infinite or
// not a number stays as it is whatever is added. skipBase is infinite (nothing is left
// out) for a sample with a colour or an A above 2^499.
SkipLimits Skip_Limits(const Footprint& f, const SplatSample& s) {
    constexpr double largest = 0x1p499;
    double base = -1100.0;
    double magnitude = 1.0;
    for (const double colour : {s.red, s.green, s.blue}) {
        const double a = f.norm * colour;
        if (!(colour <= largest) || !(a <= largest) || !(f.norm > 0)) return {HUGE_VAL, HUGE_VAL};
        if (a > 0) base = std::max(base, static_cast<double>(std::ilogb(a)) + 58.0);
        magnitude = std::max({magnitude, a, colour});
    }
    return {base + 1023.0, static_cast<double>(std::ilogb(magnitude)) + 16.0};
}

Reach Reach_Of(const PixelGrid& grid, const Footprint& f, const SplatSample& s) {
    const bool finite = std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.red) &&
                        std::isfinite(s.green) && std::isfinite(s.blue);
    if (!f.cuttable || !finite || std::fabs(s.x) > f.limit || std::fabs(s.y) > f.limit)
        return {0, grid.rows, 0, 0, false, {HUGE_VAL, HUGE_VAL}};
    const Orientation& o = grid.orientation;
    const double along = grid.rotated ? o.cosAlpha * s.x - o.sinAlpha * s.y : s.x;
    const double across = grid.rotated ? o.sinAlpha * s.x + o.cosAlpha * s.y : s.y;
    const IndexSpan rows =
        Coordinate_Span(grid.rowCoord, f.rowOrder, f.rowGuess, along - f.reach, along + f.reach);
    return {rows.begin, rows.end, along, across, true, Skip_Limits(f, s)};
}

// The eligible columns of row r.
IndexSpan Eligible_Columns(const PixelGrid& grid, int r) {
    const std::size_t row = static_cast<std::size_t>(r);
    return {grid.firstEligible[row], grid.endEligible[row]};
}

// The columns of row r that the sample visits.
IndexSpan Row_Columns(const PixelGrid& grid, const Footprint& f, const Reach& reach, int r) {
    const std::size_t row = static_cast<std::size_t>(r);
    const IndexSpan span = Eligible_Columns(grid, r);
    if (!reach.cut) return span;
    const double offset = grid.rowCoord[row] - reach.along;
    const double halfSq = f.reachSq - offset * offset;
    if (!(halfSq >= 0)) return {0, 0};
    const double half = std::sqrt(halfSq);
    const IndexSpan cols = Coordinate_Span(grid.colCoord, f.colOrder, f.colGuess,
                                           reach.across - half, reach.across + half);
    return {std::max(span.begin, cols.begin), std::min(span.end, cols.end)};
}

// Adds the sample's footprint to row r over the given columns, with the weight of the
// direct loop: d^2 = (y_s - p_y)^2 + (x_s - p_x)^2, exp(-d^2 / (2 sigma^2)) x norm.
void Splat_Row(const PixelGrid& grid, const Footprint& f, const SplatSample& s, int r,
               IndexSpan cols, SkipLimits /*skip*/, ColourPlanes& planes) {
    double* red = planes.red[r];
    double* green = planes.green[r];
    double* blue = planes.blue[r];
    const double* u = grid.colCoord.data();
    const double v = grid.rowCoord[static_cast<std::size_t>(r)];
    if (!grid.rotated) {
        // Lake layout: the row's x and its square do not change along the row.
        const double ex = s.x - v;
        const double exSq = ex * ex;
        const double vSq = v * v;
        const double radiusSq = grid.lakeRadius * grid.lakeRadius;
        for (int c = cols.begin; c < cols.end; ++c) {
            const double y = u[c];
            if (grid.circle && !(vSq + y * y <= radiusSq)) continue;
            const double ey = s.y - y;
            const double weight = std::exp(-(ey * ey + exSq) / f.twoSigmaSq) * f.norm;
            red[c] += weight * s.red;
            green[c] += weight * s.green;
            blue[c] += weight * s.blue;
        }
        return;
    }
    const double sinA = grid.orientation.sinAlpha, cosA = grid.orientation.cosAlpha;
    const double cosV = cosA * v, sinV = sinA * v;
    for (int c = cols.begin; c < cols.end; ++c) {
        const double px = sinA * u[c] + cosV;
        const double py = cosA * u[c] - sinV;
        const double ey = s.y - py, ex = s.x - px;
        const double weight = std::exp(-(ey * ey + ex * ex) / f.twoSigmaSq) * f.norm;
        red[c] += weight * s.red;
        green[c] += weight * s.green;
        blue[c] += weight * s.blue;
    }
}

#if defined(LAKELIGHT_LANE_EXP)
// Four consecutive pixels of a row, all of them or the first `count` (at the row's end):
// the lanes beyond are neither read nor written.
template <bool partial>
struct Quad {
    __m256i inRange;

    [[gnu::target("avx2,fma"), gnu::always_inline]] __m256d Load(const double* p) const {
        if constexpr (partial)
            return _mm256_maskload_pd(p, inRange);
        else
            return _mm256_loadu_pd(p);
    }
    [[gnu::target("avx2,fma"), gnu::always_inline]] void Store(double* p, __m256d x) const {
        if constexpr (partial)
            _mm256_maskstore_pd(p, inRange, x);
        else
            _mm256_storeu_pd(p, x);
    }
};

// What the lanes share of one sample and one splat.
struct LaneSample {
    __m256d red, green, blue, norm, twoSigmaSq, skipBase, skipScale, floorExponent;
};

// Whether none of four pixels' sums can change by the sample's terms (see Skip_Limits); the
// pixels outside `eligible` take no terms.
template <bool partial>
[[gnu::target("avx2,fma"), gnu::always_inline]] inline bool Terms_Change_Nothing(
    __m256d red, __m256d green, __m256d blue, __m256d dSq, const LaneSample& l, __m256d eligible) {
    const __m256d smallest = _mm256_min_pd(_mm256_min_pd(red, green), blue);
    // The biased exponent of the smallest sum as a double: 2^52 + e less 2^52.
    const __m256d twoTo52 = _mm256_set1_pd(0x1p52);
    const __m256d exponent = _mm256_sub_pd(
        _mm256_castsi256_pd(_mm256_or_si256(_mm256_srli_epi64(_mm256_castpd_si256(smallest), 52),
                                            _mm256_castpd_si256(twoTo52))),
        twoTo52);
    const __m256d large = _mm256_cmp_pd(exponent, l.floorExponent, _CMP_GE_OQ);
    const __m256d far = _mm256_cmp_pd(
        dSq, _mm256_mul_pd(_mm256_sub_pd(l.skipBase, exponent), l.skipScale), _CMP_GT_OQ);
    // Pixels that take no splats stay as they are.
    return (_mm256_movemask_pd(_mm256_and_pd(large, far)) | (_mm256_movemask_pd(eligible) ^ 0xf)) ==
           0xf;
}

// The sample's terms for four pixels at squared distances dSq: red += weight x red_s and so
// on where `eligible`, weight = exp(-dSq / (2 sigma^2)) x norm, the operations of the scalar
// loop in its order with the exponential from Lane_Exp (the bits of std::exp, checked by
// the caller).
template <bool partial>
[[gnu::target("avx2,fma"), gnu::always_inline]] inline void Splat_Four(const Quad<partial>& quad,
                                                                       double* red, double* green,
                                                                       double* blue, __m256d dSq,
                                                                       __m256d eligible,
                                                                       const LaneSample& l) {
    if constexpr (partial) eligible = _mm256_and_pd(eligible, _mm256_castsi256_pd(quad.inRange));
    const __m256d oldRed = quad.Load(red), oldGreen = quad.Load(green), oldBlue = quad.Load(blue);
    if (Terms_Change_Nothing<partial>(oldRed, oldGreen, oldBlue, dSq, l, eligible)) return;
    const __m256d exponent = _mm256_div_pd(_mm256_xor_pd(dSq, _mm256_set1_pd(-0.0)), l.twoSigmaSq);
    const __m256d weight = _mm256_mul_pd(Lane_Exp(exponent), l.norm);
    const auto add = [&](double* plane, __m256d old, __m256d colour)
        __attribute__((target("avx2,fma"), always_inline)) {
        const __m256d sum = _mm256_add_pd(old, _mm256_mul_pd(weight, colour));
        quad.Store(plane, _mm256_blendv_pd(old, sum, eligible));
    };
    add(red, oldRed, l.red);
    add(green, oldGreen, l.green);
    add(blue, oldBlue, l.blue);
}

// The squared distances from the sample to four pixels of a row, and which of them take
// splats, for the row's pixels from column c on.
[[gnu::target("avx2,fma")]] void Splat_Row_Lanes(const PixelGrid& grid, const Footprint& f,
                                                 const SplatSample& s, int r, IndexSpan cols,
                                                 SkipLimits skip, ColourPlanes& planes) {
    double* red = planes.red[r];
    double* green = planes.green[r];
    double* blue = planes.blue[r];
    const double* u = grid.colCoord.data();
    const double v = grid.rowCoord[static_cast<std::size_t>(r)];
    const LaneSample l{_mm256_set1_pd(s.red),        _mm256_set1_pd(s.green),
                       _mm256_set1_pd(s.blue),       _mm256_set1_pd(f.norm),
                       _mm256_set1_pd(f.twoSigmaSq), _mm256_set1_pd(skip.skipBase),
                       _mm256_set1_pd(f.skipScale),  _mm256_set1_pd(skip.floorExponent)};
    const __m256d sx = _mm256_set1_pd(s.x), sy = _mm256_set1_pd(s.y);
    const __m256d everyLane = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    const int count = cols.end - cols.begin;
    const int whole = cols.begin + count / 4 * 4;
    const int rest = count % 4;
    const Quad<true> last{
        _mm256_cmpgt_epi64(_mm256_set1_epi64x(rest), _mm256_set_epi64x(3, 2, 1, 0))};
    if (!grid.rotated) {
        // Lake layout: d^2 = (y_s - y)^2 + (x_s - x)^2 with the row's x; the pixels inside the
        // lake's circle take splats.
        const double ex = s.x - v;
        const __m256d exSq = _mm256_set1_pd(ex * ex);
        const __m256d vSq = _mm256_set1_pd(v * v);
        const __m256d radiusSq = _mm256_set1_pd(grid.lakeRadius * grid.lakeRadius);
        const auto distances = [&](__m256d y, __m256d & dSq, __m256d & eligible)
            __attribute__((target("avx2,fma"), always_inline)) {
            eligible = grid.circle ? _mm256_cmp_pd(_mm256_add_pd(vSq, _mm256_mul_pd(y, y)),
                                                   radiusSq, _CMP_LE_OQ)
                                   : everyLane;
            const __m256d ey = _mm256_sub_pd(sy, y);
            dSq = _mm256_add_pd(_mm256_mul_pd(ey, ey), exSq);
        };
        __m256d dSq, eligible;
        for (int c = cols.begin; c < whole; c += 4) {
            distances(_mm256_loadu_pd(u + c), dSq, eligible);
            Splat_Four(Quad<false>{}, red + c, green + c, blue + c, dSq, eligible, l);
        }
        if (rest > 0) {
            distances(last.Load(u + whole), dSq, eligible);
            Splat_Four(last, red + whole, green + whole, blue + whole, dSq, eligible, l);
        }
        return;
    }
    // Section layout: the pixel's point (sin a u + cos a v, cos a u - sin a v).
    const double sinA = grid.orientation.sinAlpha, cosA = grid.orientation.cosAlpha;
    const __m256d sinLanes = _mm256_set1_pd(sinA), cosLanes = _mm256_set1_pd(cosA);
    const __m256d cosV = _mm256_set1_pd(cosA * v), sinV = _mm256_set1_pd(sinA * v);
    const auto distances = [&](__m256d uc) __attribute__((target("avx2,fma"), always_inline)) {
        const __m256d px = _mm256_add_pd(_mm256_mul_pd(sinLanes, uc), cosV);
        const __m256d py = _mm256_sub_pd(_mm256_mul_pd(cosLanes, uc), sinV);
        const __m256d ey = _mm256_sub_pd(sy, py), ex = _mm256_sub_pd(sx, px);
        return _mm256_add_pd(_mm256_mul_pd(ey, ey), _mm256_mul_pd(ex, ex));
    };
    for (int c = cols.begin; c < whole; c += 4)
        Splat_Four(Quad<false>{}, red + c, green + c, blue + c, distances(_mm256_loadu_pd(u + c)),
                   everyLane, l);
    if (rest > 0)
        Splat_Four(last, red + whole, green + whole, blue + whole, distances(last.Load(u + whole)),
                   everyLane, l);
}
#endif

using RowSplatter = void (*)(const PixelGrid&, const Footprint&, const SplatSample&, int, IndexSpan,
                             SkipLimits, ColourPlanes&);

// The row loop of this machine: the lanes where their exponential is the platform's.
RowSplatter Row_Splatter_Of_Machine() {
#if defined(LAKELIGHT_LANE_EXP)
    if (Lane_Exp_Matches()) return Splat_Row_Lanes;
#endif
    return Splat_Row;
}

// The columns of a lake row whose floor is kept as one. A sample's cut spans a few such
// tiles (its width over 64, and one more), so that looking at the floors costs as the
// footprint does, whatever the row's length; one floor for the whole row cost a sample as
// many looks as the row has pixels, and a lake twice as wide twice as much a sample.
constexpr int floorTileColumns = 64;

// The smallest of the three sums over the pixels of a lake row's columns [begin, end) inside
// the circle, as the lanes see them (not a number when one of them is not a number), for
// the floor below.
double Tile_Floor(const PixelGrid& grid, const ColourPlanes& planes, int r, int begin, int end) {
    const std::size_t row = static_cast<std::size_t>(r);
    const double v = grid.rowCoord[row];
    const double vSq = v * v, radiusSq = grid.lakeRadius * grid.lakeRadius;
    const double *red = planes.red[r], *green = planes.green[r], *blue = planes.blue[r];
    double floor = HUGE_VAL;
    for (int c = std::max(begin, grid.firstEligible[row]); c < std::min(end, grid.endEligible[row]);
         ++c) {
        const double y = grid.colCoord[static_cast<std::size_t>(c)];
        if (grid.circle && !(vSq + y * y <= radiusSq)) continue;
        for (const double sum : {red[c], green[c], blue[c]})
            if (!(sum >= floor)) floor = sum;
    }
    return floor;
}

// A tile's floor: the smallest sum of its pixels when last looked at. The sums never fall,
// so every pixel's sum is at least the floor, however old.
struct RowFloor {
    double floor = 0;
    int usesLeft = 0;  // uses before the floor is looked at again
};
constexpr int rowFloorUses = 32;

// Where a sample's terms may change a lake row's sums. The lanes leave a pixel's terms out
// when d^2 > (skipBase - e) skipScale, e the biased exponent of its smallest sum (at least
// the sample's floorExponent); with a floor of the sums of the columns the sample's cut
// spans in place of that sum the bound can only be larger, so a pixel beyond it is one the
// lanes would pass over: d^2 = ey^2 + ex^2 is at least ex^2 (the whole row), and at least
// ey^2 >= h^2 > bound for a column at least h from the sample's y (columns beyond lo and
// hi, which lie outside y -+ h). The pixels beyond the cut take a weight of exactly 0
// whatever their sums. Leaving such pixels out keeps every byte of the lanes' result.
//
// The bound of row r from the floors of those of its tiles `tiles` (floorTileColumns
// columns each) that the columns `span` of the sample's cut touch, HUGE_VAL when the floor
// bounds nothing.
double Row_Bound(const PixelGrid& grid, const Footprint& f, int r, IndexSpan span, SkipLimits skip,
                 std::span<RowFloor> tiles, const ColourPlanes& planes) {
    if (span.begin >= span.end || !(skip.skipBase < HUGE_VAL)) return HUGE_VAL;
    double floor = HUGE_VAL;
    for (int t = span.begin / floorTileColumns; t <= (span.end - 1) / floorTileColumns; ++t) {
        RowFloor& tile = tiles[static_cast<std::size_t>(t)];
        if (--tile.usesLeft < 0) {
            tile.floor =
                Tile_Floor(grid, planes, r, t * floorTileColumns, (t + 1) * floorTileColumns);
            tile.usesLeft = rowFloorUses;
        }
        if (!(tile.floor >= floor)) floor = tile.floor;
    }
    const double exponent = static_cast<double>(std::bit_cast<std::uint64_t>(floor) >> 52);
    if (!(floor >= 0) || !(exponent >= skip.floorExponent)) return HUGE_VAL;
    return (skip.skipBase - exponent) * f.skipScale;
}

// Whether every pixel of row r is beyond the bound.
bool Row_Beyond(const PixelGrid& grid, const SplatSample& s, int r, double bound) {
    const double ex = s.x - grid.rowCoord[static_cast<std::size_t>(r)];
    return !(bound >= 0) || ex * ex > bound;
}

// Whether a lake row's pixels within the bound lie within the sample's cut as well: then the
// bound alone gives the row's columns. (Its columns reach past y -+ sqrt(bound) by some ulps
// at most; a pixel there beyond the cut takes a weight of exactly 0, which adds nothing.)
bool Bound_Within_Cut(const PixelGrid& grid, const Footprint& f, const SplatSample& s, int r,
                      double bound) {
    const double ex = s.x - grid.rowCoord[static_cast<std::size_t>(r)];
    return bound <= f.reachSq - ex * ex;
}

// The columns of `cols` within the bound of a row that is not beyond it.
IndexSpan Narrowed_Columns(const PixelGrid& grid, const Footprint& f, const SplatSample& s,
                           IndexSpan cols, double bound) {
    if (cols.begin >= cols.end) return cols;
    // h^2 > bound; lo and hi lie outside y -+ h by some ulps of their size (the rounding of
    // the sums is at most half an ulp, the margin's subtraction another).
    double h = std::sqrt(bound) * (1 + 0x1p-50);
    while (!(h * h > bound)) h = std::nextafter(h, HUGE_VAL);
    const double below = s.y - h, above = s.y + h;
    const double lo = below - std::fabs(below) * 0x1p-50;
    const double hi = above + std::fabs(above) * 0x1p-50;
    const IndexSpan near = Coordinate_Span(grid.colCoord, f.colOrder, f.colGuess, lo, hi);
    const int begin = std::max(cols.begin, near.begin);
    return {begin, std::max(begin, std::min(cols.end, near.end))};
}

// The bands of bandRows rows, the costliest first: a band's cost is taken as the samples
// that reach each of its rows times the row's eligible pixels. Every band's pixels take
// their terms in sample order whichever band comes first, so the order changes no byte;
// starting with the large bands leaves the small ones to even out the threads' ends.
// `reaching` holds the samples reaching each row by differences: +1 at a sample's first
// row, -1 past its last (rows + 1 entries).
std::vector<std::size_t> Bands_Costliest_First(const PixelGrid& grid,
                                               std::span<const long long> reaching, int bandRows) {
    const std::size_t rows = static_cast<std::size_t>(std::max(grid.rows, 0));
    const std::size_t bands =
        (rows + static_cast<std::size_t>(bandRows) - 1) / static_cast<std::size_t>(bandRows);
    std::vector<double> cost(bands, 0.0);
    long long samplesHere = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        samplesHere += reaching[r];
        const double pixels =
            r < grid.firstEligible.size() ? grid.endEligible[r] - grid.firstEligible[r] : grid.cols;
        cost[r / static_cast<std::size_t>(bandRows)] +=
            static_cast<double>(samplesHere) * std::max(pixels, 0.0);
    }
    std::vector<std::size_t> order(bands);
    for (std::size_t b = 0; b < bands; ++b) order[b] = b;
    std::ranges::stable_sort(order,
                             [&](std::size_t a, std::size_t b) { return cost[a] > cost[b]; });
    return order;
}

}  // namespace

void Gauss_Splat(const PixelGrid& grid, double sigma, std::span<const SplatSample> samples,
                 ColourPlanes& planes, int threads, Progress* progress, long long progressUnits) {
    const Footprint f = Footprint_Of(grid, sigma);
    const RowSplatter splatRow = Row_Splatter_Of_Machine();
#if defined(LAKELIGHT_LANE_EXP)
    // In the lake layout a row's pixels beyond the lanes' bound are not visited at all.
    const bool narrowed = splatRow == Splat_Row_Lanes && !grid.rotated;
#else
    const bool narrowed = false;
#endif
    // In one pass over the samples, in pieces of whole blocks: the rows each sample reaches,
    // the rows each block of consecutive samples reaches (so that a band passes over the
    // blocks that reach none of its rows without looking at their samples), and each
    // piece's count of the samples reaching each row, by differences.
    const std::unique_ptr<Reach[]> reaches =
        std::make_unique_for_overwrite<Reach[]>(samples.size());
    const std::size_t blocks = (samples.size() + sampleBlock - 1) / sampleBlock;
    std::vector<IndexSpan> blockRows(blocks);
    const std::size_t pieceCount = 4 * static_cast<std::size_t>(std::max(threads, 1));
    const std::size_t pieceBlocks =
        std::max(leastPieceBlocks, (blocks + pieceCount - 1) / pieceCount);
    const std::size_t pieces = (blocks + pieceBlocks - 1) / pieceBlocks;
    const std::size_t rowSlots = static_cast<std::size_t>(std::max(grid.rows, 0)) + 1;
    std::vector<long long> pieceReaching(pieces * rowSlots, 0);
    Parallel_For(blocks, threads, pieceBlocks, [&](std::size_t begin, std::size_t end) {
        long long* reaching = pieceReaching.data() + begin / pieceBlocks * rowSlots;
        for (std::size_t b = begin; b < end; ++b) {
            IndexSpan rows{grid.rows, 0};
            for (std::size_t i = b * sampleBlock;
                 i < std::min(samples.size(), (b + 1) * sampleBlock); ++i) {
                const Reach reach = Reach_Of(grid, f, samples[i]);
                reaches[i] = reach;
                if (reach.rowBegin >= reach.rowEnd) continue;
                rows.begin = std::min(rows.begin, reach.rowBegin);
                rows.end = std::max(rows.end, reach.rowEnd);
                ++reaching[reach.rowBegin];
                --reaching[reach.rowEnd];
            }
            blockRows[b] = rows;
        }
    });
    std::vector<long long> reaching(rowSlots, 0);
    for (std::size_t piece = 0; piece < pieces; ++piece)
        for (std::size_t r = 0; r < rowSlots; ++r)
            reaching[r] += pieceReaching[piece * rowSlots + r];
    // Bands of rows, several per thread so that the uneven rows even out, handed out the
    // costliest first.
    const int bandRows = std::max(1, grid.rows / std::max(1, threads * 8));
    const std::vector<std::size_t> bandOrder = Bands_Costliest_First(grid, reaching, bandRows);
    const std::size_t tilesPerRow =
        static_cast<std::size_t>(std::max(grid.cols, 0) + floorTileColumns - 1) / floorTileColumns;
    Parallel_For(bandOrder.size(), threads, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t next = begin; next < end; ++next) {
            const std::size_t band = bandOrder[next];
            const int r0 = static_cast<int>(band) * bandRows;
            const int r1 = std::min(grid.rows, r0 + bandRows);
            std::vector<RowFloor> floors(static_cast<std::size_t>(r1 - r0) * tilesPerRow);
            for (std::size_t block = 0; block < blocks; ++block) {
                const IndexSpan rows = blockRows[block];
                if (rows.end <= r0 || rows.begin >= r1) continue;
                const std::size_t blockEnd = std::min(samples.size(), (block + 1) * sampleBlock);
                for (std::size_t i = block * sampleBlock; i < blockEnd; ++i) {
                    const Reach& reach = reaches[i];
                    const int first = std::max(r0, reach.rowBegin),
                              last = std::min(r1, reach.rowEnd);
                    if (first >= last) continue;
                    const bool bounding = narrowed && reach.cut;
                    // The columns of the sample's cut on any row.
                    const IndexSpan span =
                        bounding ? Coordinate_Span(grid.colCoord, f.colOrder, f.colGuess,
                                                   reach.across - f.reach, reach.across + f.reach)
                                 : IndexSpan{0, 0};
                    for (int r = first; r < last; ++r) {
                        const double bound =
                            bounding ? Row_Bound(grid, f, r, span, reach.skip,
                                                 std::span<RowFloor>(floors).subspan(
                                                     static_cast<std::size_t>(r - r0) * tilesPerRow,
                                                     tilesPerRow),
                                                 planes)
                                     : HUGE_VAL;
                        const bool bounded = bound < HUGE_VAL;
                        if (bounded && Row_Beyond(grid, samples[i], r, bound)) continue;
                        IndexSpan cols;
                        if (bounded && Bound_Within_Cut(grid, f, samples[i], r, bound))
                            cols = Narrowed_Columns(grid, f, samples[i], Eligible_Columns(grid, r),
                                                    bound);
                        else {
                            cols = Row_Columns(grid, f, reach, r);
                            if (bounded) cols = Narrowed_Columns(grid, f, samples[i], cols, bound);
                        }
                        if (cols.begin < cols.end)
                            splatRow(grid, f, samples[i], r, cols, reach.skip, planes);
                    }
                }
            }
            if (progress != nullptr)
                progress->Add(progressUnits * r1 / grid.rows - progressUnits * r0 / grid.rows);
        }
    });
}

long long Gauss_Splat_Visits(const PixelGrid& grid, double sigma,
                             std::span<const SplatSample> samples) {
    const Footprint f = Footprint_Of(grid, sigma);
    long long visits = 0;
    for (const SplatSample& s : samples) {
        const Reach reach = Reach_Of(grid, f, s);
        for (int r = reach.rowBegin; r < reach.rowEnd; ++r) {
            const IndexSpan cols = Row_Columns(grid, f, reach, r);
            for (int c = cols.begin; c < cols.end; ++c) visits += grid.Eligible(r, c) ? 1 : 0;
        }
    }
    return visits;
}

std::vector<double> Gauss_Splat_Exponents(const PixelGrid& grid, double sigma,
                                          std::span<const SplatSample> samples) {
    const Footprint f = Footprint_Of(grid, sigma);
    std::vector<double> exponents;
    for (const SplatSample& s : samples) {
        const Reach reach = Reach_Of(grid, f, s);
        for (int r = reach.rowBegin; r < reach.rowEnd; ++r) {
            const IndexSpan cols = Row_Columns(grid, f, reach, r);
            for (int c = cols.begin; c < cols.end; ++c) {
                if (!grid.Eligible(r, c)) continue;
                const double px = grid.rowCoord[static_cast<std::size_t>(r)];
                const double py = grid.colCoord[static_cast<std::size_t>(c)];
                double ex = s.x - px, ey = s.y - py;
                if (grid.rotated) {
                    const Orientation& o = grid.orientation;
                    ex = s.x - (o.sinAlpha * py + o.cosAlpha * px);
                    ey = s.y - (o.cosAlpha * py - o.sinAlpha * px);
                }
                exponents.push_back(-(ey * ey + ex * ex) / f.twoSigmaSq);
            }
        }
    }
    return exponents;
}

double Gauss_Splat_Visits_Estimate(const PixelGrid& grid, double sigma) {
    double eligible = 0;
    for (int r = 0; r < grid.rows; ++r) {
        const std::size_t row = static_cast<std::size_t>(r);
        eligible += row < grid.firstEligible.size()
                        ? grid.endEligible[row] - grid.firstEligible[row]
                        : grid.cols;
    }
    const Footprint f = Footprint_Of(grid, sigma);
    if (!f.cuttable || grid.rows < 2 || grid.cols < 2) return eligible;
    const double rowSpacing = std::fabs(grid.rowCoord[1] - grid.rowCoord[0]);
    const double colSpacing = std::fabs(grid.colCoord[1] - grid.colCoord[0]);
    const double disc = pi * f.reachSq / (rowSpacing * colSpacing);
    return std::isfinite(disc) ? std::min(eligible, disc) : eligible;
}
