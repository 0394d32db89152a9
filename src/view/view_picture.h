// The plan carried into the picture, and what the picture is checked for.
//
// Every picture pixel whose centre sees the water takes the plan at the point where its
// view ray meets the surface, bilinearly between the four plan pixels around that point;
// those of a lake's plan that lie beyond the shore take no part and the others' weights
// are scaled to sum to 1. The picture is therefore the plan itself where a pixel's point is
// a plan pixel's, and the plan's bilinear interpolation between them, whatever the sizes of
// the water, the plan and the picture: each pixel is one look-up of its own, so the stage
// costs as the picture's pixels do and runs on any number of threads with the same bytes.
//
// With single scattering the bottom is rendered by its mode, whose splat lacks the samples
// beyond the shore within two footprints of it and fades there; within that band the plan
// is read at the band's inner edge (along the radius of a lake, straight in from the
// nearer edge of a section).
#pragma once

#include <array>
#include <cstddef>

#include "view/view_run.h"

// Where the plan is read for one surface point: up to four plan pixels (indices into the
// planes) and their bilinear weights, and the weights' sum (0: no plan pixel on the water
// around the point).
struct PlanTap {
    std::array<std::size_t, 4> pixel{};
    std::array<double, 4> weight{};
    int count = 0;
    double total = 0;
};

// The width of the band along the shore within which the plan is read at its inner edge:
// two footprints when the bottom is rendered by its mode (single scattering), else 0.
double Shore_Band(const ViewScene& scene, const Sampling& sampling);

// The plan pixels around the surface point (x, y).
PlanTap Plan_Tap(const PlanGrid& grid, double shoreBand, double x, double y);

// The plan at a tap whose total is above 0: its weighted sum over the total.
std::array<double, 3> Plan_Value(const Planes& plan, const PlanTap& tap);

// The picture's water pixels (result.mask) and those whose point reads no plan pixel on the
// water, into result.checks.
void Check_Cover(const ViewScene& scene, ViewResult& result, int threads);

// The picture: the water in radiance units (mode T's), and off it the bank, the sky of the
// scene's kind with the sun's disc above the horizon and the ground below it.
void Form_Picture(const ViewScene& scene, ViewResult& result, int threads);

// Calm water's image of the sun's disc in the picture pixel (row, column) (its corner, from
// 0), which sees the water at `hit`: Fresnel's reflectance times the disc's radiance in the
// mirrored direction of each of a grid of rays across the pixel, fine enough to put sixteen
// across the disc (at most 64 a side; one ray where the disc cannot fall in the pixel), their
// mean, per unit of the sky's sunColour. 0 for a surface that is not flat, a sun that does
// not show, or where the bank hides the sun from the water. The image is far smaller than a
// plan pixel at most distances, so the picture draws it rather than the plan.
double Mirrored_Sun_In_Pixel(const ViewScene& scene, const ViewSurroundings& around,
                             const Camera& camera, double row, double column,
                             const SurfaceHit& hit);

// The values of planes that are not finite numbers: how many, and the first pixel (row-major
// index) that holds one, -1 when none does.
struct NonFiniteValues {
    long long count = 0;
    long long first = -1;
};
NonFiniteValues Non_Finite_Values(const Planes& planes, int threads);
