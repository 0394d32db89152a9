// The sun's disc: its solid angle and its radiance from the direct beam's irradiance, with the
// limb darkening of the Eddington approximation when asked for (the grey atmosphere's
// I(mu) / I(1) = (2 + 3 mu) / 5; Chandrasekhar, Radiative Transfer, 1950, section 11).
#include <algorithm>
#include <cmath>

#include "core/constants.h"
#include "surface/surface.h"

double Sun_Disc_Solid_Angle() {
    return twoPi * (1 - std::cos(0.5 * sunAngularDiameter));
}

double Sun_Disc_Radiance(double directNormal, double angleFromCentre, double limbDarkening) {
    const double radius = 0.5 * sunAngularDiameter;
    if (!(angleFromCentre >= 0 && angleFromCentre <= radius)) return 0;
    const double mean = directNormal / Sun_Disc_Solid_Angle();
    if (limbDarkening == 0) return mean;
    // The point's distance from the centre as a share of the disc's radius, and the cosine mu
    // of the angle at which the line of sight leaves the sun's surface there; mu averages 2/3
    // over the disc.
    const double share = std::sin(angleFromCentre) / std::sin(radius);
    const double mu = std::sqrt(std::max(0.0, 1 - share * share));
    return mean * (1 - limbDarkening * (1 - mu)) / (1 - limbDarkening / 3);
}
