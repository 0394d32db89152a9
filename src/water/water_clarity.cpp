// The clarity of the water: the diffuse attenuation of downwelling light by the model of
// Lee, Du and Arnone (2005, J. Geophys. Res. 110, C02016), the Secchi depth by the theory of
// underwater visibility of Lee, Shang, Hu et al. (2015, Remote Sens. Environ. 169, 139), and
// the backscatter fraction of a phase function tabulated on angles of its own.
#include <algorithm>
#include <cmath>

#include "core/constants.h"
#include "water/water.h"

double Lee_Diffuse_Attenuation(double absorption, double backscattering, double sunZenithDeg) {
    // Eq. 11 of Lee et al. (2005): the coefficients m0 ... m3 fitted to Hydrolight runs with
    // the averaged particle phase function, for Kd of the layer down to 10 % of Ed(0-).
    constexpr double m0 = 0.005, m1 = 4.18, m2 = 0.52, m3 = 10.8;
    return (1 + m0 * sunZenithDeg) * absorption +
           m1 * (1 - m2 * std::exp(-m3 * absorption)) * backscattering;
}

SecchiDepth Lee_Secchi_Depth(std::span<const double> kd, std::span<const double> rrs) {
    // The transparent window of Lee et al. (2015), 410 ... 665 nm.
    constexpr int firstBand = (410 - 380) / 5, lastBand = (665 - 380) / 5;
    // Their constants: the contrast threshold of the eye and the disc's reflectance as the
    // model takes them (0.013 sr^-1 and 0.14 sr^-1), and 2.5 for the light's path down and up.
    constexpr double threshold = 0.013, disc = 0.14, paths = 2.5;
    SecchiDepth secchi;
    for (int b = firstBand; b <= lastBand; ++b) {
        const std::size_t k = static_cast<std::size_t>(b);
        if (kd[k] > 0 && (secchi.band < 0 || kd[k] < kd[static_cast<std::size_t>(secchi.band)]))
            secchi.band = b;
    }
    if (secchi.band < 0) return secchi;
    const std::size_t t = static_cast<std::size_t>(secchi.band);
    secchi.depth = std::log(std::fabs(disc - rrs[t]) / threshold) / (paths * kd[t]);
    return secchi;
}

double Angle_Table_Backscatter_Fraction(std::span<const double> anglesDeg,
                                        std::span<const double> phaseRow) {
    // 2 pi int p sin(theta) d theta over each piece, trapezoids on the table's angles.
    const auto integrand = [](double angleDeg, double value) {
        return value * std::sin(angleDeg * pi / 180);
    };
    double back = 0, front = 0;
    for (std::size_t k = 0; k + 1 < anglesDeg.size(); ++k) {
        const double a0 = anglesDeg[k], a1 = anglesDeg[k + 1];
        const double f0 = integrand(a0, phaseRow[k]), f1 = integrand(a1, phaseRow[k + 1]);
        if (a1 <= 90) {
            front += (f0 + f1) * 0.5 * (a1 - a0);
        } else if (a0 >= 90) {
            back += (f0 + f1) * 0.5 * (a1 - a0);
        } else {
            const double at90 =
                phaseRow[k] + (phaseRow[k + 1] - phaseRow[k]) * (90 - a0) / (a1 - a0);
            const double f90 = integrand(90, at90);
            front += (f0 + f90) * 0.5 * (90 - a0);
            back += (f90 + f1) * 0.5 * (a1 - 90);
        }
    }
    // Below the first angle the value is held, as the radiative transfer takes the table:
    // the integral of sin there is 1 - cos.
    if (!anglesDeg.empty())
        front += phaseRow.front() * (1 - std::cos(anglesDeg.front() * pi / 180)) * 180 / pi;
    const double all = front + back;
    return all > 0 ? back / all : 0.0;
}
