// Spline completion of a sparse grid (mode S).
//
// The free cells of the grid take the values of a surface in tension through the fixed
// cells: the fixed-point form of (1 - T) D4 u - T D2 u = 0 on a unit grid with T = 5/6 is
// the 13-point stencil with weights 13/40 for the four nearest neighbours, -2/40 for the
// four diagonal ones and -1/40 for the four at distance two (as in the continuous-curvature
// gridding of Smith and Wessel, 1990). Every sweep first copies the nearest interior values
// into a border two cells wide, which holds the slope across the border at zero, and then
// moves every free interior cell halfway towards the stencil's value, in place: columns
// outer, rows inner, each cell reading the values already updated in the sweep.
//
// The grid is held column by column, so that this order walks memory contiguously, and the
// relaxation works on a few neighbouring columns at once along a skewed front (column q + 1
// two rows behind column q). Every cell still reads exactly the values it reads in the
// plain order (each neighbour either already updated or not yet, as there), with the same
// operations in the same order, so the completed grid is the same bit for bit.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "driver/alloc.h"
#include "driver/parallel.h"
#include "driver/result_file.h"
#include "spline/spline.h"

namespace {

// Columns relaxed together along the skewed front.
constexpr int frontColumns = 4;

// The grid of one call, column by column: cell (r, c) at c * rows + r.
struct ColumnGrid {
    int rows = 0;
    int columns = 0;
    std::vector<double> value;
    std::vector<unsigned char> free;  // 1 for a free cell, 0 for a fixed one

    std::size_t At(int r, int c) const {
        return static_cast<std::size_t>(c) * static_cast<std::size_t>(rows) +
               static_cast<std::size_t>(r);
    }
    double& G(int r, int c) { return value[At(r, c)]; }
    bool Free(int r, int c) const { return free[At(r, c)] != 0; }
};

// One relaxation step of the free cell at p (column stride `stride`): moves it halfway
// towards the stencil's value and returns the full correction h.
inline double Relax_Cell(double* p, std::ptrdiff_t stride) {
    const std::ptrdiff_t s = stride;
    const double n = ((p[s] + p[-s]) + p[-1]) + p[1];
    const double d = ((p[-1 - s] + p[-1 + s]) + p[1 - s]) + p[1 + s];
    const double f = ((p[-2] + p[2]) + p[-2 * s]) + p[2 * s];
    const double h = ((n * 0.325 - d * 0.05) - f * 0.025) - p[0];
    p[0] = h * 0.5 + p[0];
    return h;
}

// The largest correction so far; a correction that is not a number leaves it unchanged.
inline void Track_Correction(double h, double& largest) {
    const double size = std::fabs(h);
    if (size > largest) largest = size;
}

// Copies the nearest interior values into the free cells of the two-cell border.
void Copy_Edges(ColumnGrid& grid) {
    const int a = grid.rows;
    const int b = grid.columns;
    // Edge columns, only when there are interior rows.
    if (a >= 6)
        for (int r = 2; r <= a - 4; ++r) {
            if (grid.Free(r, 0)) grid.G(r, 0) = grid.G(r, 2);
            if (grid.Free(r, 1)) grid.G(r, 1) = grid.G(r, 2);
            if (grid.Free(r, b - 3)) grid.G(r, b - 3) = grid.G(r, b - 4);
            if (grid.Free(r, b - 2)) grid.G(r, b - 2) = grid.G(r, b - 4);
        }
    // Edge rows; the copies at columns 1 and b - 3 see what the column copies wrote.
    if (b >= 4)
        for (int c = 1; c <= b - 3; ++c) {
            if (grid.Free(0, c)) grid.G(0, c) = grid.G(2, c);
            if (grid.Free(1, c)) grid.G(1, c) = grid.G(2, c);
            if (grid.Free(a - 3, c)) grid.G(a - 3, c) = grid.G(a - 4, c);
            if (grid.Free(a - 2, c)) grid.G(a - 2, c) = grid.G(a - 4, c);
        }
}

// One relaxation pass over the interior, rows 2 ... a - 4 and columns 2 ... b - 4; returns
// the largest correction. Groups of frontColumns columns are done along a front on which
// column c0 + q is at row r - 2q: every neighbour a cell reads from an earlier column is
// then already updated (those rows are at least one step behind) and every neighbour from
// a later column is not yet, exactly as in the column-by-column order.
double Relax_Interior(ColumnGrid& grid) {
    const int a = grid.rows;
    const int b = grid.columns;
    double largest = 0;
    if (a < 6 || b < 6) return largest;
    const int firstRow = 2, lastRow = a - 4;
    const int interiorRows = lastRow - firstRow + 1;
    const std::ptrdiff_t stride = a;
    double* const g = grid.value.data();
    const unsigned char* const isFree = grid.free.data();
    for (int c0 = 2; c0 <= b - 4; c0 += frontColumns) {
        const int width = std::min(frontColumns, b - 4 - c0 + 1);
        const int steps = interiorRows + 2 * (width - 1);
        for (int step = 0; step < steps; ++step) {
            // Front cells of one step do not read one another, so their order is free.
            for (int q = 0; q < width; ++q) {
                const int r = firstRow + step - 2 * q;
                if (r < firstRow || r > lastRow) continue;
                const std::size_t k = grid.At(r, c0 + q);
                if (isFree[k]) Track_Correction(Relax_Cell(g + k, stride), largest);
            }
        }
    }
    return largest;
}

void Copy_Back(const ColumnGrid& grid, std::span<double> values) {
    const std::size_t b = static_cast<std::size_t>(grid.columns);
    for (int r = 0; r < grid.rows; ++r)
        for (int c = 0; c < grid.columns; ++c)
            values[static_cast<std::size_t>(r) * b + static_cast<std::size_t>(c)] =
                grid.value[grid.At(r, c)];
}

// Writes one of the two result files; a file that cannot be opened ends the run with the
// message and the pause.
int Write_Spline_Result(const std::string& fileName, std::span<const ResultItem> items,
                        int threads) {
    switch (Write_Result_File(fileName, items, threads)) {
        case WriteOutcome::Written: return exitWritten;
        case WriteOutcome::CannotOpen: return Message_And_Pause(messagePressAnyKey);
        case WriteOutcome::Failed: break;
    }
    const std::string what = std::string("could not write the result: ") + std::strerror(errno);
    return Reject(fileName.c_str(), what.c_str());
}

}  // namespace

int Spline_Fill(int rows, int columns, std::span<double> values, std::span<const int> flags,
                int sweepLimit, double tolerance) {
    ColumnGrid grid;
    grid.rows = rows;
    grid.columns = columns;
    const long long cells = static_cast<long long>(rows) * columns;
    grid.value = Zeroed_Array<double>(cells);
    grid.free = Zeroed_Array<unsigned char>(cells);
    const std::size_t b = static_cast<std::size_t>(columns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const std::size_t k = static_cast<std::size_t>(r) * b + static_cast<std::size_t>(c);
            const bool free = flags[k] == 0;
            // Free cells start at 0, fixed cells below 0 take part as 0; not-a-number stays.
            double v = free ? 0.0 : values[k];
            if (v < 0) v = 0;
            grid.value[grid.At(r, c)] = v;
            grid.free[grid.At(r, c)] = free ? 1 : 0;
        }
    Progress progress("spline sweeps", sweepLimit);
    for (int sweep = 1; sweep <= sweepLimit; ++sweep) {
        Copy_Edges(grid);
        const double largest = Relax_Interior(grid);
        progress.Add(1);
        if (tolerance > largest) {
            Copy_Back(grid, values);
            return splineConverged;
        }
    }
    Copy_Back(grid, values);
    return splineNotConverged;
}

std::optional<Rejection> Check_S(const ParamValues& values) {
    const long a = values.Int("rows");
    const long b = values.Int("columns");
    // The edge copies read columns b - 4 ... 2 when a >= 6, and rows a - 4 ... 2 when b >= 4.
    if (a >= 6 && b < 4)
        return Reject_Item(values, "columns",
                           "expected at least 4 columns for the edge copies of a grid of " +
                               std::to_string(a) + " rows, found " + std::to_string(b));
    if (b >= 4 && a < 4)
        return Reject_Item(values, "rows",
                           "expected at least 4 rows for the edge copies of a grid of " +
                               std::to_string(b) + " columns, found " + std::to_string(a));
    return std::nullopt;
}

int Mode_S(const RunContext& context) {
    const Layout& layout = *Layout_Of('S');
    ParamValues params(layout);
    if (Load_Parameter_File(layout, params, Check_S) != LoadOutcome::Loaded) return exitNotWritten;
    const int rows = static_cast<int>(params.Int("rows"));
    const int columns = static_cast<int>(params.Int("columns"));
    const std::span<const double> read = params.Reals("values");
    std::vector<double> values(read.begin(), read.end());
    const std::span<const long> readFlags = params.Ints("flags");
    std::vector<int> flags(readFlags.size());
    for (std::size_t k = 0; k < flags.size(); ++k) flags[k] = static_cast<int>(readFlags[k]);
    // The sweep limit is read with "%ld" but counts in a signed 32-bit int: the long is
    // converted as the platform converts it (modulo 2^32, so 2^32 + 1 gives one sweep).
    const int sweepLimit = static_cast<int>(params.Int("sweepLimit"));
    const double tolerance = params.Real("tolerance");

    if (Spline_Fill(rows, columns, values, flags, sweepLimit, tolerance) != splineConverged) {
        const ResultItem flag[] = {Result_Long(0)};
        Write_Spline_Result("SplineResult.txt", flag, context.threads);
        return exitNotWritten;
    }
    const ResultItem grid[] = {Result_Long(static_cast<long>(rows) * columns),
                               Result_Reals(values)};
    if (Write_Spline_Result(layout.resultFile, grid, context.threads) != exitWritten)
        return exitNotWritten;
    const ResultItem flag[] = {Result_Long(1)};
    return Write_Spline_Result("SplineResult.txt", flag, context.threads);
}
