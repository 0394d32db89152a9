// The scene grids: image sizes and pixel positions of both layouts, the inside test, the
// basin, the orientation of the section, the layer light table's indexing and the image
// sizes that cannot be formed or written.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/geometry.h"

namespace {

TEST(LakeImage, SizesAndPixelPositions) {
    struct Case {
        const char* id;
        double pixelsPerUnit, lakeRadius;
        int n;
        double lastX;
    };
    for (const Case& k :
         {Case{"R 2 at 1 per unit", 1, 2, 6, 3}, Case{"R 2.4 at 2 per unit", 2, 2.4, 11, 2.6},
          Case{"2.5 per unit: n from 2, positions from 2.5", 2.5, 2.4, 11, 1.6}}) {
        SCOPED_TRACE(k.id);
        const PixelGrid g = Lake_Image(k.pixelsPerUnit, k.lakeRadius);
        EXPECT_EQ(g.rows, k.n);
        EXPECT_EQ(g.cols, k.n);
        EXPECT_EQ(Lake_Image_Shape(k.pixelsPerUnit, k.lakeRadius).Pixels(), k.n * k.n);
        EXPECT_DOUBLE_EQ(g.X(0, 3), -k.lakeRadius);
        EXPECT_NEAR(g.X(k.n - 1, 0), k.lastX, 1e-15);
        EXPECT_DOUBLE_EQ(g.Y(5, 1), 1 / k.pixelsPerUnit - k.lakeRadius);
    }
    const PixelGrid g = Lake_Image(1, 2);
    EXPECT_FALSE(g.Eligible(0, 0));  // (-2, -2) lies outside the lake
    EXPECT_TRUE(g.Eligible(2, 2));   // (0, 0)
    EXPECT_EQ(g.X(2, 2), 0.0);
    EXPECT_EQ(g.Y(2, 2), 0.0);
    EXPECT_TRUE(g.Eligible(0, 2));   // (-2, 0), on the circle
    EXPECT_FALSE(g.Eligible(5, 2));  // (3, 0)
    // The eligible columns of each row hold exactly the eligible pixels.
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.cols; ++c) {
            const bool inSpan = c >= g.firstEligible[static_cast<std::size_t>(r)] &&
                                c < g.endEligible[static_cast<std::size_t>(r)];
            EXPECT_EQ(inSpan, g.Eligible(r, c)) << r << ", " << c;
        }
}

TEST(LakeGrid, SamplesBasinAndInsideTest) {
    const SamplePoint s = Lake_Grid(3, 1, 0.5, 2, 4);
    EXPECT_EQ(s.x, -2.5);
    EXPECT_EQ(s.y, -2.0);
    const double w = Basin_Width(4, 2);
    EXPECT_EQ(Basin_Depth(0, 0, w, 2), -2.0);
    EXPECT_NEAR(Basin_Depth(4, 0, w, 2), 0, 1e-15);
    EXPECT_NEAR(Basin_Depth(2, 0, w, 2), -1.5, 1e-15);
    // x^2 + y^2 - R^2 = -depthMargin exactly: the sample passes.
    EXPECT_TRUE(Lake_Inside(3, 0, 5, 16));
    EXPECT_FALSE(Lake_Inside(3, 0, 5, 16.5));
    EXPECT_TRUE(Lake_Inside(5, 0, 5, 0));
    EXPECT_FALSE(Lake_Inside(5, 0.001, 5, 0));
}

TEST(RotatedImage, SizesPositionsAndOrientation) {
    EXPECT_EQ(Rotated_Image_Shape(3, 2, 4).rows, 7);
    EXPECT_EQ(Rotated_Image_Shape(3, 2, 4).cols, 13);
    EXPECT_EQ(Rotated_Image_Shape(3, 2, 4).Pixels(), 91);
    // An observer at (0, 10): alpha = 0, x = v and y = u.
    const Orientation o = Section_Orientation(0, 10);
    EXPECT_EQ(o.sinAlpha, 0.0);
    EXPECT_EQ(o.cosAlpha, 1.0);
    const PixelGrid g = Rotated_Image(3, 2, 4, 1.5, 0.5, o);
    EXPECT_EQ(g.rows, 7);
    EXPECT_EQ(g.cols, 13);
    EXPECT_DOUBLE_EQ(g.X(0, 0), -1.5);  // v from -N1 stepX / 2
    EXPECT_DOUBLE_EQ(g.X(6, 0), 1.5);   // to +N1 stepX / 2
    EXPECT_DOUBLE_EQ(g.Y(0, 12), 1.0);  // u to +N2 stepY / 2
    EXPECT_DOUBLE_EQ(g.Y(0, 6), 0.0);
    const SamplePoint s = Rotated_Grid(2, 0, 2, 4, 1.5, 0.5, o);
    EXPECT_DOUBLE_EQ(s.x, 1.5);
    EXPECT_DOUBLE_EQ(s.y, -1.0);
    // An observer on the x axis turns the second axis onto x.
    const Orientation east = Section_Orientation(10, 0);
    const SamplePoint t = Rotated_Grid(1, 4, 2, 4, 1.5, 0.5, east);
    EXPECT_NEAR(t.x, 1.0, 1e-15);  // u = +1 towards the observer
    EXPECT_NEAR(t.y, 0.0, 1e-15);
    for (int r = 0; r < g.rows; ++r) EXPECT_EQ(g.endEligible[static_cast<std::size_t>(r)], 13);
}

TEST(LayerLightTable, RowLengthAndLayers) {
    // Flat bottom 2.5 deep, layers 0.5 thick: L = 6 and r = 5.
    EXPECT_EQ(Layer_Row_Length(2.5, 0.5), 6.0);
    EXPECT_EQ(Layer_Of_Depth(-2.5, 0.5), 5.0);
    EXPECT_EQ(Layer_Index(1, 6, 5), 5);
    EXPECT_EQ(Layer_Index(70, 6, 5), 419);
    // Inclined bottom: depths 1 + k tan 0.5, r = 2 ... 6, L = 7.
    const double dMax = std::tan(0.5) * 4 + 1;
    EXPECT_EQ(Layer_Row_Length(dMax, 0.5), 7.0);
    const double layers[] = {2, 3, 4, 5, 6};
    for (int k = 0; k <= 4; ++k)
        EXPECT_EQ(Layer_Of_Depth(-(1 + k * std::tan(0.5)), 0.5), layers[k]) << "k = " << k;
    EXPECT_EQ(Layer_Index(70, 7, 6), 489);
    // Truncation is towards zero, 0.001 above a layer's top counts into it.
    EXPECT_EQ(Layer_Of_Depth(-0.9996, 0.5), 2.0);
    EXPECT_EQ(Layer_Of_Depth(-0.999, 0.5), 1.0);
    EXPECT_EQ(Layer_Of_Depth(0.1, 0.5), 0.0);
    EXPECT_EQ(Layer_Of_Depth(1, 0.5), -1.0);
}

TEST(ImageProblems, SizesThatCannotBeFormedOrWritten) {
    EXPECT_EQ(Lake_Image_Problem(1, 23169), "");  // n = 46340
    EXPECT_EQ(Lake_Image_Problem(1, 23169.5),
              "the image would have 46341 x 46341 = 2147488281 pixels, more than the "
              "2147483647 that the result's count line can hold");
    EXPECT_EQ(Lake_Image_Problem(0.5, 1e300), "");  // (int)0.5 = 0: one pixel
    EXPECT_NE(Lake_Image_Problem(1e300, 1), "");
    EXPECT_NE(Lake_Image_Problem(1, NAN), "");
    EXPECT_EQ(Rotated_Image_Problem(2, 3, 4), "");
    EXPECT_EQ(Rotated_Image_Problem(2, -3, 4), "the image would have -5 rows and 9 columns");
    EXPECT_EQ(Rotated_Image_Problem(0.5, -3, 4), "");
    EXPECT_NE(Rotated_Image_Problem(1000, 100000, 3000), "");
    EXPECT_EQ(Truncate_To_Int(1e300), INT_MAX);
    EXPECT_EQ(Truncate_To_Int(-2.7), -2);
    EXPECT_EQ(Truncate_To_Int(NAN), 0);
}

}  // namespace
