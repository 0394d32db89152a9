#include "geometry/scene_grid.h"

ImageShape Lake_Image_Shape(double pixelsPerUnit, double lakeRadius) {
    const long long n = static_cast<long long>(static_cast<int>(pixelsPerUnit)) *
                            static_cast<int>(2 * lakeRadius + 1) +
                        1;
    return {n, n};
}

ImageShape Rotated_Image_Shape(double pixelsPerUnit, int n1, int n2) {
    const long long p = static_cast<int>(pixelsPerUnit);
    return {p * n1 + 1, p * n2 + 1};
}
