// The remote-sensing reflectance (or any spectrum) on the bands of satellite instruments:
// the mean over each band's spectral response function, with the response resampled to the
// engine's 5 nm bands (satellite_band_tables.cpp, data/README.md).
#include "water/water.h"

double Satellite_Band_Mean(const SatelliteBand& band, std::span<const double> spectrum) {
    double weighted = 0, weights = 0;
    for (std::size_t k = 0; k < band.weights.size(); ++k) {
        const std::size_t b = static_cast<std::size_t>(band.firstBand - 1) + k;
        weighted += band.weights[k] * spectrum[b];
        weights += band.weights[k];
    }
    return weights > 0 ? weighted / weights : 0.0;
}
