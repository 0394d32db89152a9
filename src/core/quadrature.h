// Quadrature rules shared by the subsystems that integrate over angles.
#pragma once

#include <span>

// The Gauss-Legendre rule of nodes.size() points on (low, high), nodes increasing; exact for
// polynomials of degree up to 2 nodes.size() - 1.
void Gauss_Legendre(double low, double high, std::span<double> nodes, std::span<double> weights);
