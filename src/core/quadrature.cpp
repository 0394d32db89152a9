// The Gauss-Legendre rule: its nodes by Newton's method on the Legendre polynomial from the
// usual first guess, every loop in a fixed order, so the rule is the same bytes everywhere.
#include "core/quadrature.h"

#include <cmath>

#include "core/constants.h"

void Gauss_Legendre(double low, double high, std::span<double> nodes, std::span<double> weights) {
    const std::size_t n = nodes.size();
    const double order = static_cast<double>(n);
    const double centre = 0.5 * (high + low), halfWidth = 0.5 * (high - low);
    for (std::size_t i = 0; i < n; ++i) {
        // Root i of P_n counted from the top, from the usual first guess.
        double x = std::cos(pi * (static_cast<double>(i) + 0.75) / (order + 0.5));
        double derivative = 1;
        for (int iteration = 0; iteration < 100; ++iteration) {
            // P_n(x) and P_{n-1}(x) by the three-term recurrence.
            double current = 1, previous = 0;
            for (std::size_t l = 1; l <= n; ++l) {
                const double degree = static_cast<double>(l);
                const double next =
                    ((2 * degree - 1) * x * current - (degree - 1) * previous) / degree;
                previous = current;
                current = next;
            }
            derivative = order * (x * current - previous) / (x * x - 1);
            const double step = current / derivative;
            x -= step;
            if (std::fabs(step) < 1e-16) break;
        }
        const double weight = 2 / ((1 - x * x) * derivative * derivative);
        nodes[n - 1 - i] = centre + halfWidth * x;
        weights[n - 1 - i] = halfWidth * weight;
    }
}
