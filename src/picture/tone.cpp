// From result values to 8- or 16-bit sRGB samples.
//
// Colour modes: every channel is multiplied by one exposure, clipped to 0 ... 1 and encoded
// with the sRGB transfer function of IEC 61966-2-1. The automatic exposure maps the 99.5th
// percentile of the luminance to white, so that a few very bright pixels (a glint) clip
// and do not darken the whole picture. False colour (mode S): the value range maps onto the
// viridis colour map. Flags (modes P and Q with --flags): four fixed colours.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "core/parallel.h"
#include "picture/picture.h"

namespace {

// The colours of the two flags of modes P and Q: neither, the second only, the first only
// (a hit outside mode P's region), both.
constexpr Rgb flagColours[4] = {
    {0, 0, 0},           // neither
    {0.25, 0.31, 0.63},  // FlagB only: slate blue
    {1, 0.5, 0},         // FlagA only: orange
    {1, 1, 1},           // both: white
};

bool Finite(double a, double b, double c) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

void Put(Picture& picture, std::size_t pixel, const Rgb& encoded) {
    picture.samples[3 * pixel] = Quantise(encoded.red, picture.depth);
    picture.samples[3 * pixel + 1] = Quantise(encoded.green, picture.depth);
    picture.samples[3 * pixel + 2] = Quantise(encoded.blue, picture.depth);
}

double Exposed(double linear, double exposure) {
    return Srgb_Encode(std::clamp(linear * exposure, 0.0, 1.0));
}

// Where v lies from low (0) to high (1), before clipping: (v - low) / (high - low) taken in
// halves, which are exact, so that the differences stay within the doubles for any finite
// values and the fraction is the same wherever the direct one is finite.
double Range_Position(double v, double low, double high) {
    return (v / 2 - low / 2) / (high / 2 - low / 2);
}

// A block's flag is set when any of its pixels has it.
std::vector<std::uint8_t> Shrink_Flags(std::span<const std::uint8_t> flags, const ImageShape& shape,
                                       int factor) {
    const long long rows = (shape.rows + factor - 1) / factor;
    const long long cols = (shape.cols + factor - 1) / factor;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(rows * cols), 0);
    for (long long r = 0; r < shape.rows; ++r)
        for (long long c = 0; c < shape.cols; ++c)
            if (flags[static_cast<std::size_t>(r * shape.cols + c)])
                out[static_cast<std::size_t>((r / factor) * cols + c / factor)] = 1;
    return out;
}

}  // namespace

double Srgb_Encode(double linear) {
    if (!(linear > 0)) return 0;
    if (linear >= 1) return 1;
    if (linear <= 0.0031308) return 12.92 * linear;
    return 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

double Luminance(const Rgb& c) {
    return 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue;
}

namespace {

// The bits of a double as an unsigned key of the same order (for values that are numbers).
std::uint64_t Order_Key(double v) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    return bits >> 63 ? ~bits : bits | (std::uint64_t{1} << 63);
}

// The values a thread looks at together; the key's bits that each of the selection's two
// counting passes sorts by (small tables, which stay in a core's cache).
constexpr std::size_t selectionGrain = std::size_t{1} << 18;
constexpr int digitBits = 12;
constexpr std::size_t digits = std::size_t{1} << digitBits;

// Whether a finite value's key has the top `known` bits `prefix`.
bool Has_Prefix(std::uint64_t key, int known, std::uint64_t prefix) {
    return known == 0 || key >> (64 - known) == prefix;
}

// The k-th smallest (from 0) of the finite values: two passes count the values by the next
// digit of their order keys among those that share the digits found so far, then the few
// that share the first two digits are selected among with std::nth_element. The same value
// whatever the threads.
double Kth_Finite(std::span<const double> values, std::uint64_t k, int threads) {
    const std::size_t chunks = (values.size() + selectionGrain - 1) / selectionGrain;
    std::uint64_t prefix = 0;
    int known = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const int shift = 64 - known - digitBits;
        // One table a range the threads are handed (on one thread, one range of them all).
        std::vector<std::uint64_t> counts(chunks * digits, 0);
        Parallel_For(values.size(), threads, selectionGrain,
                     [&](std::size_t begin, std::size_t end) {
                         std::uint64_t* count = counts.data() + begin / selectionGrain * digits;
                         for (std::size_t i = begin; i < end; ++i) {
                             if (!std::isfinite(values[i])) continue;
                             const std::uint64_t key = Order_Key(values[i]);
                             if (Has_Prefix(key, known, prefix))
                                 ++count[(key >> shift) & (digits - 1)];
                         }
                     });
        std::uint64_t below = 0;
        std::size_t digit = 0;
        for (; digit < digits; ++digit) {
            std::uint64_t here = 0;
            for (std::size_t chunk = 0; chunk < chunks; ++chunk)
                here += counts[chunk * digits + digit];
            if (below + here > k) break;
            below += here;
        }
        k -= below;
        prefix = prefix << digitBits | digit;
        known += digitBits;
    }
    // The values that share both digits, gathered in order.
    std::vector<std::vector<double>> shared(chunks);
    Parallel_For(values.size(), threads, selectionGrain, [&](std::size_t begin, std::size_t end) {
        std::vector<double>& here = shared[begin / selectionGrain];
        for (std::size_t i = begin; i < end; ++i)
            if (std::isfinite(values[i]) && Has_Prefix(Order_Key(values[i]), known, prefix))
                here.push_back(values[i]);
    });
    std::vector<double> candidates;
    for (const std::vector<double>& here : shared)
        candidates.insert(candidates.end(), here.begin(), here.end());
    const auto at = candidates.begin() + static_cast<std::ptrdiff_t>(k);
    std::nth_element(candidates.begin(), at, candidates.end(),
                     [](double a, double b) { return Order_Key(a) < Order_Key(b); });
    return *at;
}

}  // namespace

Exposure Auto_Exposure(std::span<const double> luminances, int threads) {
    // The finite values and the largest of them.
    const std::size_t chunks = (luminances.size() + selectionGrain - 1) / selectionGrain;
    std::vector<std::uint64_t> finiteCount(chunks, 0);
    std::vector<double> largest(chunks, -HUGE_VAL);
    Parallel_For(luminances.size(), threads, selectionGrain,
                 [&](std::size_t begin, std::size_t end) {
                     // Summed in the thread's own variables: neighbouring slots of the
                     // tables share a cache line.
                     std::uint64_t count = 0;
                     double most = -HUGE_VAL;
                     for (std::size_t i = begin; i < end; ++i)
                         if (std::isfinite(luminances[i])) {
                             ++count;
                             most = std::max(most, luminances[i]);
                         }
                     finiteCount[begin / selectionGrain] = count;
                     largest[begin / selectionGrain] = most;
                 });
    std::uint64_t n = 0;
    for (const std::uint64_t c : finiteCount) n += c;
    if (n == 0) return {1, 0};
    // Nearest rank: the smallest value with at least 99.5 % of the values at or below it.
    const std::uint64_t rank = (995 * n + 999) / 1000;
    double white = Kth_Finite(luminances, rank - 1, threads);
    if (!(white > 0)) white = *std::max_element(largest.begin(), largest.end());
    if (!(white > 0)) return {1, 0};
    return {1 / white, white};
}

std::uint16_t Quantise(double encoded, int depth) {
    const double top = depth == 16 ? 65535.0 : 255.0;
    return static_cast<std::uint16_t>(std::lround(std::clamp(encoded, 0.0, 1.0) * top));
}

int Shrink_Factor(const ImageShape& shape, long long maxSide) {
    const long long side = std::max(shape.rows, shape.cols);
    if (maxSide <= 0 || side <= maxSide) return 1;
    return static_cast<int>((side + maxSide - 1) / maxSide);
}

std::vector<double> Shrink_Plane(std::span<const double> plane, const ImageShape& shape,
                                 int factor) {
    const long long rows = (shape.rows + factor - 1) / factor;
    const long long cols = (shape.cols + factor - 1) / factor;
    std::vector<double> sum(static_cast<std::size_t>(rows * cols), 0.0);
    std::vector<int> count(sum.size(), 0);
    for (long long r = 0; r < shape.rows; ++r)
        for (long long c = 0; c < shape.cols; ++c) {
            const std::size_t block = static_cast<std::size_t>((r / factor) * cols + c / factor);
            sum[block] += plane[static_cast<std::size_t>(r * shape.cols + c)];
            ++count[block];
        }
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] /= count[i];
    return sum;
}

Picture Make_Picture(const PictureMode& entry, const ResultImage& image,
                     const PictureOptions& options, PictureNotes& notes) {
    const ImageShape& shape = image.shape;
    const int factor = Shrink_Factor(shape, options.maxSide);
    notes.shrink = factor;
    notes.pixels = shape.Pixels();
    notes.marked = 0;

    Picture picture;
    picture.depth = options.depth;
    picture.rows = (shape.rows + factor - 1) / factor;
    picture.cols = (shape.cols + factor - 1) / factor;
    const std::size_t pixels = static_cast<std::size_t>(picture.rows * picture.cols);
    picture.samples.assign(3 * pixels, 0);
    auto shrunk = [&](const std::vector<double>& plane) {
        return factor == 1 ? plane : Shrink_Plane(plane, shape, factor);
    };

    if (options.flags) {
        const std::vector<std::uint8_t> a =
            factor == 1 ? image.flagA : Shrink_Flags(image.flagA, shape, factor);
        const std::vector<std::uint8_t> b =
            factor == 1 ? image.flagB : Shrink_Flags(image.flagB, shape, factor);
        for (std::size_t k = 0; k < pixels; ++k) Put(picture, k, flagColours[2 * a[k] + b[k]]);
        return picture;
    }

    if (entry.look == Look::FalseColour) {
        double low = HUGE_VAL, high = -HUGE_VAL;
        for (double v : image.grid) {
            if (!std::isfinite(v)) {
                ++notes.marked;
                continue;
            }
            low = std::min(low, v);
            high = std::max(high, v);
        }
        if (options.range) {
            low = (*options.range)[0];
            high = (*options.range)[1];
        } else if (low > high) {
            low = high = 0;
        }
        notes.low = low;
        notes.high = high;
        const std::vector<double> grid = shrunk(image.grid);
        for (std::size_t k = 0; k < pixels; ++k) {
            const double v = grid[k];
            if (!std::isfinite(v))
                Put(picture, k, markColour);
            else
                Put(picture, k, Viridis(high > low ? Range_Position(v, low, high) : 0));
        }
        return picture;
    }

    std::vector<double> luminances(image.red.size());
    for (std::size_t k = 0; k < luminances.size(); ++k) {
        const Rgb c{image.red[k], image.green[k], image.blue[k]};
        if (!Finite(c.red, c.green, c.blue)) ++notes.marked;
        luminances[k] = Luminance(c);
    }
    notes.autoExposure = !options.exposure;
    notes.exposure = options.exposure ? Exposure{*options.exposure, 1 / *options.exposure}
                                      : Auto_Exposure(luminances);
    const double k = notes.exposure.factor;
    const std::vector<double> red = shrunk(image.red);
    const std::vector<double> green = shrunk(image.green);
    const std::vector<double> blue = shrunk(image.blue);
    for (std::size_t p = 0; p < pixels; ++p) {
        if (!Finite(red[p], green[p], blue[p]))
            Put(picture, p, markColour);
        else
            Put(picture, p, {Exposed(red[p], k), Exposed(green[p], k), Exposed(blue[p], k)});
    }
    return picture;
}
