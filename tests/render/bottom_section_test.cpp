// Mode D: the shipped renderer against the literal evaluation byte for byte on small
// scenes with real spectra, the switches' bands, the indexing of the layer light table on
// flat and inclined bottoms, and the refusals of Check_D with the scenes it accepts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>

#include "geometry/geometry.h"
#include "image_cases.h"
#include "reference/bottom_scenes.h"
#include "render/render.h"
#include "support/run_folder.h"

namespace {

ParamValues Section() {
    return Bottom_Section_Scene(Bundled_Spectrum);
}

TEST(BottomSection, SameBytesAsTheLiteralEvaluation) {
    std::vector<ImageCase> cases = Section_Cases();
    cases.push_back({"flat bottom", [](ParamValues& v) {
                         v.SetReal("slopeSelect", 1.005);
                         v.SetReal("depthStep", 0.5);
                         Set_Layer_Table(v, Layer_Light_Table(6));
                     }});
    cases.push_back({"bottom switched off, no table",
                     [](ParamValues& v) {
                         v.SetReal("bottomSwitch", 0);
                         Set_Layer_Table(v, {});
                     },
                     false});
    cases.push_back({"bottom infinitely deep: no exit point, every sample dropped",
                     [](ParamValues& v) {
                         v.SetReal("slopeSelect", 1);
                         v.SetReal("maxDepth", INFINITY);
                         Set_Layer_Table(v, {});
                     },
                     false});
    Expect_Literal_Bytes(Section(), cases, Shipped_Bottom_Image, Literal_Bottom_Image, Check_D);
}

TEST(BottomSection, SwitchesWithinAHundredthOfOneAndUnusedSlots) {
    ParamValues v = Section();
    Set_Layer_Table(v, Layer_Light_Table(11));  // long enough rows for both bottoms
    auto image = [&](const char* item, double value) {
        ParamValues w = v;
        w.SetReal(item, value);
        return Shipped_Bottom_Image(w, 2).red;
    };
    const auto flat = image("slopeSelect", 1);
    EXPECT_EQ(image("slopeSelect", 1.005), flat);
    EXPECT_EQ(image("slopeSelect", 0.995), flat);
    EXPECT_NE(image("slopeSelect", 1.02), flat);
    const auto on = image("bottomSwitch", 1);
    EXPECT_EQ(image("bottomSwitch", 1.009), on);
    for (double off : {1.02, 0.0}) {
        const auto dark = image("bottomSwitch", off);
        EXPECT_EQ(std::accumulate(dark.begin(), dark.end(), 0.0), 0.0) << off;
    }
    // Slots 1, 3, 5, 10, 21 and 26 are read and not used.
    for (const char* unused :
         {"rimHeight", "rimSlope", "lakeRadius", "depthMargin", "slot21", "slot26"})
        EXPECT_EQ(image(unused, -123.5), on) << unused;
}

// A table in which only the entries a scene should read hold light; every other entry is
// not a number and would spoil the whole image.
std::vector<double> Table_Only_At(long long rowLength, std::initializer_list<int> layers) {
    std::vector<double> table(static_cast<std::size_t>(70 * rowLength), std::nan(""));
    for (int band = 1; band <= 70; ++band)
        for (int r : layers)
            table[static_cast<std::size_t>(Layer_Index(band, rowLength, r))] = 0.1 + 0.001 * band;
    return table;
}

bool All_Finite(const BottomImage& image) {
    for (const auto* plane : {&image.red, &image.green, &image.blue})
        for (double x : *plane)
            if (!std::isfinite(x)) return false;
    return true;
}

TEST(BottomSection, LayerLightTableIndexing) {
    {
        // Flat, 2.5 deep, layers 0.5 thick: L = 6, every sample reads layer 5, entry
        // 6 (i - 1) + 5 of band i, 420 values.
        SCOPED_TRACE("flat bottom");
        ParamValues v = Section();
        v.SetReal("slopeSelect", 1);
        v.SetReal("maxDepth", 2.5);
        v.SetReal("depthStep", 0.5);
        Set_Layer_Table(v, Table_Only_At(6, {5}));
        EXPECT_FALSE(Check_D(v).has_value());
        const BottomImage image = Shipped_Bottom_Image(v, 3);
        EXPECT_TRUE(All_Finite(image));
        EXPECT_TRUE(Same_Bytes(image, Literal_Bottom_Image(v)));
    }
    {
        // Inclined, N2 = 4, stepY = 1, slope 0.5 from 1 deep, layers 0.5 thick: the samples
        // read layers 2 ... 6 of rows of L = 7, 490 values.
        SCOPED_TRACE("inclined bottom");
        ParamValues v = Section();
        v.SetInt("samplesY", 4);
        v.SetReal("stepY", 1);
        v.SetReal("slopeAngle", 0.5);
        v.SetReal("slopeOffset", 1);
        v.SetReal("depthStep", 0.5);
        Set_Layer_Table(v, Table_Only_At(7, {2, 3, 4, 5, 6}));
        EXPECT_FALSE(Check_D(v).has_value());
        const BottomImage image = Shipped_Bottom_Image(v, 3);
        EXPECT_TRUE(All_Finite(image));
        EXPECT_TRUE(Same_Bytes(image, Literal_Bottom_Image(v)));
        // One value fewer and band 70 at k = N2 would read past the table.
        std::vector<double> shorter = Table_Only_At(7, {2, 3, 4, 5, 6});
        shorter.pop_back();
        Set_Layer_Table(v, shorter);
        ASSERT_TRUE(Check_D(v).has_value());
        EXPECT_EQ(Describe(v.layout(), *Check_D(v)),
                  "(layerCount): the scene needs 490 layer light table values (70 rows of 7 "
                  "layers, samples down to layer 6), 489 given");
    }
}

TEST(CheckD, RefusalsAndTheDegenerateScenesAccepted) {
    std::vector<CheckCase> cases = Section_Check_Cases();
    const CheckCase own[] = {
        {"bottom rising towards the observer",
         [](ParamValues& v) {
             v.SetReal("slopeAngle", -0.1);
             v.SetReal("slopeOffset", 2);
         },
         "(slopeAngle): the bottom at k = 0 lies in layer 8, beyond the 5 layers of a table "
         "row (set by the depth at k = N2); band i would read the row of band i + 1"},
        {"bottom above the surface",
         [](ParamValues& v) {
             v.SetReal("slopeAngle", -0.1);
             v.SetReal("slopeOffset", 0.5);
         },
         "(slopeAngle): the layer light table has no layer -1 for the bottom at k = 16 (above "
         "the first layer)"},
        {"layer thickness not a number",
         [](ParamValues& v) { v.SetReal("depthStep", std::nan("")); },
         "(depthStep): expected a layer thickness that is a number (the bottom's layer in the "
         "layer light table would not be one)"},
        {"no table for a bottom infinitely deep: no exit point, every sample dropped",
         [](ParamValues& v) {
             v.SetReal("slopeSelect", 1);
             v.SetReal("maxDepth", INFINITY);
             Set_Layer_Table(v, {});
         },
         nullptr},
        {"no table for samples infinitely far apart: no exit point, every sample dropped",
         [](ParamValues& v) {
             v.SetReal("stepX", 1e308);
             Set_Layer_Table(v, {});
         },
         nullptr},
        {"no table for a bottom whose depth is not a number",
         [](ParamValues& v) {
             v.SetReal("slopeOffset", std::nan(""));
             Set_Layer_Table(v, {});
         },
         nullptr},
        {"no table with the bottom off",
         [](ParamValues& v) {
             v.SetReal("bottomSwitch", 0);
             Set_Layer_Table(v, {});
         },
         nullptr},
    };
    cases.insert(cases.end(), std::begin(own), std::end(own));
    Expect_Checks(Section(), cases, Check_D);
}

}  // namespace
