// The flat air-water surface: Fresnel reflectance of unpolarised light, Snell's law and the
// critical angle (Born and Wolf, Principles of Optics, section 1.5).
#include <cmath>

#include "surface/surface.h"

bool Refracted_Cosine(double cosIncidence, double relativeIndex, double& cosRefracted) {
    // sin(theta_t) = sin(theta_i) / (n2 / n1); none past the critical angle.
    const double sinSquared = (1 - cosIncidence * cosIncidence) / (relativeIndex * relativeIndex);
    if (sinSquared >= 1) return false;
    cosRefracted = std::sqrt(1 - sinSquared);
    return true;
}

double Fresnel_Reflectance(double cosIncidence, double relativeIndex) {
    double cosRefracted = 0;
    if (!Refracted_Cosine(cosIncidence, relativeIndex, cosRefracted)) return 1;
    const double eta = relativeIndex;
    // r_s = (cos i - eta cos t) / (cos i + eta cos t), r_p = (eta cos i - cos t) / (eta cos i
    // + cos t); unpolarised light reflects the mean of their squares.
    const double s = (cosIncidence - eta * cosRefracted) / (cosIncidence + eta * cosRefracted);
    const double p = (eta * cosIncidence - cosRefracted) / (eta * cosIncidence + cosRefracted);
    return 0.5 * (s * s + p * p);
}

double Critical_Cosine(double waterIndex) {
    return std::sqrt(1 - 1 / (waterIndex * waterIndex));
}
