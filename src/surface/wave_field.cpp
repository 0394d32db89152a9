// A deterministic wave field: a seeded sum of waves whose slope variance is that of the slope
// statistics. The random numbers are SplitMix64 (Steele, Lea and Flood 2014, OOPSLA, "Fast
// splittable pseudorandom number generators"), written here so that a seed gives the same field
// on every machine and library.
#include <algorithm>
#include <cmath>

#include "core/constants.h"
#include "core/parallel.h"
#include "surface/surface.h"

namespace {

struct SplitMix {
    std::uint64_t state;
    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform on [0, 1), 53 bits.
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
};

}  // namespace

WaveField Make_Wave_Field(const SlopeStatistics& slopes, std::uint64_t seed,
                          const WaveFieldOptions& options) {
    WaveField field;
    if (Is_Flat(slopes) || options.waveCount < 1 ||
        !(options.shortestWavelength > 0 && options.longestWavelength > options.shortestWavelength))
        return field;
    const std::size_t count = static_cast<std::size_t>(options.waveCount);
    const double lowest = twoPi / options.longestWavelength;
    const double ratio = options.longestWavelength / options.shortestWavelength;
    SplitMix random{seed};
    // In the wind's frame: wavenumbers stratified in log k, directions uniform over the half
    // circle (a wave and its opposite are the same wave with another phase), the slope
    // amplitude a k the same for every wave.
    std::vector<double> along(count), across(count), phase(count), amplitude(count);
    double alongSum = 0, acrossSum = 0;
    for (std::size_t j = 0; j < count; ++j) {
        const double k = lowest * std::pow(ratio, (static_cast<double>(j) + random.Uniform()) /
                                                      static_cast<double>(count));
        const double direction = pi * random.Uniform();
        phase[j] = twoPi * random.Uniform();
        along[j] = k * std::cos(direction);
        across[j] = k * std::sin(direction);
        amplitude[j] = 1 / k;
        alongSum += 0.5 * amplitude[j] * amplitude[j] * along[j] * along[j];
        acrossSum += 0.5 * amplitude[j] * amplitude[j] * across[j] * across[j];
    }
    // One scale for the amplitudes gives the mean square slope; a stretch of the wavenumbers
    // along and across the wind (close to 1) gives each direction its own exactly.
    const double scale = std::sqrt(Mean_Square_Slope(slopes) / (alongSum + acrossSum));
    const double alongStretch = std::sqrt(slopes.alongWind / (scale * scale * alongSum));
    const double acrossStretch = std::sqrt(slopes.crossWind / (scale * scale * acrossSum));
    const double cosWind = std::cos(slopes.windAzimuth), sinWind = std::sin(slopes.windAzimuth);
    field.waves.resize(count);
    for (std::size_t j = 0; j < count; ++j) {
        const double u = alongStretch * along[j], c = acrossStretch * across[j];
        field.waves[j] = {u * cosWind - c * sinWind, u * sinWind + c * cosWind,
                          scale * amplitude[j], phase[j]};
    }
    return field;
}

double Wave_Height(const WaveField& field, double x, double y) {
    double height = 0;
    for (const Wave& wave : field.waves)
        height += wave.amplitude * std::cos(wave.kx * x + wave.ky * y + wave.phase);
    return height;
}

Direction Wave_Normal(const WaveField& field, double x, double y) {
    double slopeX = 0, slopeY = 0;
    for (const Wave& wave : field.waves) {
        const double s = wave.amplitude * std::sin(wave.kx * x + wave.ky * y + wave.phase);
        slopeX -= wave.kx * s;
        slopeY -= wave.ky * s;
    }
    const double length = std::sqrt(1 + slopeX * slopeX + slopeY * slopeY);
    return {-slopeX / length, -slopeY / length, 1 / length};
}

void Wave_Normal_Grid(const WaveField& field, double x0, double y0, double step,
                      std::size_t columns, std::size_t rows, int threads,
                      std::vector<Direction>& normals) {
    normals.assign(columns * rows, Direction{});
    Parallel_For(rows, std::max(1, threads), 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t j = begin; j < end; ++j)
            for (std::size_t i = 0; i < columns; ++i)
                normals[j * columns + i] = Wave_Normal(field, x0 + static_cast<double>(i) * step,
                                                       y0 + static_cast<double>(j) * step);
    });
}
