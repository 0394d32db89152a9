// The tabulated phase function of mode U: one band's row of the phase table that mode H
// writes, interpolated linearly in the scattering angle, and its normalisation.
//
// A row holds the phase values of 2N - 1 angles from 0 to 180 degrees in slots 1 ... 2N - 1
// with the step Delta = (pi/2) / (N - 1); slot 2N follows the last interval and reads 0
// (the row buffer is one longer than the row). Interval s (1 ... 2N - 1) runs from
// lower_s = (s - 1) Delta, or 0.1 degree for s = 1, up to but excluding upper_s = s Delta;
// the value at theta is that of the first interval holding theta, and 0 when none does
// (theta below 0.1 degree or at or above (2N - 1) Delta).
#pragma once

#include <span>

// The angular step Delta = 1.570796326794895 / (N - 1) of a row of angle count N.
double Phase_Step(int angleCount);

// The value of the row at the scattering angle theta (radians). The interval is found
// directly from theta / Delta and confirmed against the interval bounds as defined above,
// so that the value is the one the scan over all intervals in increasing order gives, bit
// for bit. row holds slots 0 ... 2N at least, slot 2N read as the value past the last
// angle (0 in a row buffer).
double Phase_Lookup(double theta, int angleCount, std::span<const double> row);

// 2 pi times the integral of the row over the scattering angle weighted by sin theta, by
// the rectangle rule of mode U: the sum over R = 0 ... 2N - 1 of
// ((sin theta_R * 2 pi) * Delta) * Phase_Lookup(theta_R), theta_R = R Delta (0.1 degree for
// R = 0). A phase value divided by it integrates to about 1 over all directions.
double Phase_Norm(int angleCount, std::span<const double> row);

// Copies band `band` (1 ... 70) of a phase table given as mode U's parameter file lists it
// (70 rows of 2N - 1 values, band 1 first) into slots 1 ... 2N - 1 of rowBuffer, which
// holds at least 2N + 1 slots; slots 0 and 2N are left as they are.
void Phase_Row_Load(std::span<const double> phaseTable, int band, int angleCount,
                    std::span<double> rowBuffer);
