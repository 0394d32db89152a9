// The image grids of the two scene layouts.
//
// The lake layout (modes B, E, M) images a circular lake of radius R on an n x n grid,
// n = (int)pixelsPerUnit * (int)(2R + 1) + 1; rows follow x and columns follow y. The
// section layout (modes D, F, N, U) images a rectangle of N1 x N2 sample spacings on
// (int)pixelsPerUnit * N1 + 1 rows by (int)pixelsPerUnit * N2 + 1 columns.
#pragma once

struct ImageShape {
    long long rows = 0;
    long long cols = 0;
    long long Pixels() const { return rows * cols; }
};

// The n x n grid of the lake layout. The conversions truncate towards zero.
ImageShape Lake_Image_Shape(double pixelsPerUnit, double lakeRadius);

// The grid of the section layout for last sample indices n1 (rows) and n2 (columns).
ImageShape Rotated_Image_Shape(double pixelsPerUnit, int n1, int n2);
