// Rules that several image modes share: the refusals of scenes that cannot be imaged, the
// bottom of the section layout, the inside test of the water column and what the layer
// light table must hold for the samples that read it.
#pragma once

#include <optional>
#include <string>

#include "core/layout.h"
#include "core/number_text.h"
#include "geometry/geometry.h"

// |value - 1| < 0.01, strictly: the switches and selectors of the image modes.
bool Within_Hundredth_Of_One(double value);

// ---------------------------------------------------------------------------------------
// Refusals of the two layouts.

// The lake layout (modes B, E, M): a splatSigma of 0 or not a number, pixelsPerUnit <= 0,
// lakeRadius < 0, maxDepth <= 0 (the basin's width is R / sqrt(maxDepth)), and an image
// that cannot be formed or counted.
std::optional<Rejection> Check_Lake_Scene(const ParamValues& values);

// The section layout (modes D, F, N, U): a last grid index of 0 (items n1Item, n2Item), a
// splatSigma of 0 or not a number, pixelsPerUnit <= 0, a depthStep of 0 and an image that
// cannot be formed or counted.
std::optional<Rejection> Check_Section_Scene(const ParamValues& values, const char* n1Item,
                                             const char* n2Item);

// The image sizes of the two layouts from a mode's values: Lake_Image_Shape of
// pixelsPerUnit and lakeRadius, and Rotated_Image_Shape of pixelsPerUnit and the last grid
// indices n1Item, n2Item.
ImageShape Lake_Scene_Shape(const ParamValues& values);
ImageShape Section_Scene_Shape(const ParamValues& values, const char* n1Item, const char* n2Item);

// The drop tests of the lake layout that follow a sample's colour (modes B, E and M): the
// sunlight entered at or outside the lake circle (x_e^2 + y_e^2 >= R^2), the bank shades it
// (shadow switch 1, Rim_Shadow), or its light leaves outside the circle (x_s^2 + y_s^2 >
// R^2; an exit point on the circle passes). True: the sample is dropped.
bool Lake_Drops(const ImageScene& s, const SunPath& sun, int shadowSwitch,
                const SurfacePoint& entry, const ViewExit& exit);

// Whether the samples of the section's grid of last indices n1, n2 lie at finite positions:
// all do when n1 stepX, n2 stepY and the orientation are finite, none does otherwise (and
// no exit point is found for a point that is not finite: every sample is then dropped).
bool Section_Positions_Finite(const ImageScene& s, int n1, int n2);

// ---------------------------------------------------------------------------------------
// The section's bottom.

// Flat at -maxDepth, or a plane that deepens from slopeOffset at k = 0 by tan(slopeAngle)
// per unit along the second grid axis.
struct SectionBottom {
    bool flat;
    double maxDepth, tanSlope, slopeOffset;
    int n2;
    double stepY;

    // The height of the bottom under the samples of index k:
    // tan(slopeAngle) (-(k / N2 (N2 stepY))) - slopeOffset when inclined.
    double Height(int k) const {
        if (flat) return -maxDepth;
        return tanSlope * -(static_cast<double>(k) / n2 * (n2 * stepY)) - slopeOffset;
    }
    // D_max, the depth at k = N2: maxDepth, or tan(slopeAngle) (N2 stepY) + slopeOffset.
    double Greatest_Depth() const {
        return flat ? maxDepth : tanSlope * (n2 * stepY) + slopeOffset;
    }
};

SectionBottom Section_Bottom(bool flat, double maxDepth, double slopeAngle, double slopeOffset,
                             int n2, double stepY);

// ---------------------------------------------------------------------------------------
// Depth layers of the scattering modes.

// Layer l lies at z = (-l) depthStep.
inline double Layer_Height(long long layer, double depthStep) {
    return static_cast<double>(-layer) * depthStep;
}

// The depth tests of the scattering modes: the sample at height z lies at least
// depthMargin above the bottom zb (zb - z <= -depthMargin) and deeper than depthMargin
// (z < -depthMargin).
inline bool Inside_Water(double zb, double z, double depthMargin) {
    return zb - z <= -depthMargin && z < -depthMargin;
}

// The deepest of the layers l = 0 ... lastLayer that pass Inside_Water over the bottom
// zb, or -1 when none does. Each of the two tests holds on a run of layers at one end of
// the column (z falls or rises monotonically with l), so the layers that pass both are
// one run, found by bisection with the very tests the renderers make.
long long Deepest_Inside_Layer(double zb, double depthStep, double depthMargin, int lastLayer);

// A layer or row length that the checks have put in range, as an integer (0 otherwise).
long long Layer_Count(double value);

// ---------------------------------------------------------------------------------------
// What the layer light table must hold.

// "layer 8, beyond the 5 layers of a table row (set by the depth at k = <lastK>); band i
// would read the row of band i + 1": a sample layer at or past the row length.
std::string Beyond_Row_Text(double layer, double rowLength, const char* lastK);

// The table must hold 69 W + r + 1 values for rows of W layers and samples down to layer
// r; refused at layerCount otherwise.
std::optional<Rejection> Check_Table_Length(const ParamValues& values, double rowLength,
                                            double deepestLayer);

// The table of a scattering mode of the section layout (F, N, U) read by the samples of
// layers l = 0 ... last layer item `samplesZ` that pass Inside_Water: every such layer must lie
// in 0 ... W - 1 and the table must hold 69 W + l + 1 values for the deepest. The deepest
// inside layer of all columns is that of k = 0 or of k = N2, where the bottom is deepest.
// Nothing is asked when the grid has no samples, the sun does not enter the water or no
// sample lies at a finite position.
std::optional<Rejection> Check_Scatter_Table(const ParamValues& values, const SectionBottom& bottom,
                                             double depthStep);
