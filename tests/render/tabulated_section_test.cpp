// Mode U: the shipped renderer against the literal evaluation byte for byte on small
// sections with a Mie phase table, the tabulated phase value of a band, the table's scale,
// rows of zeros, particleScattering, the band width as the band step, the unused values and mode
// U's own refusal (the section's refusals are in scatter_section_test.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "geometry/geometry.h"
#include "image_cases.h"
#include "mie/phase_table.h"
#include "reference/scatter_scenes.h"
#include "render/render.h"
#include "render/scatter.h"
#include "support/run_folder.h"

namespace {

ParamValues Scene() {
    return Tabulated_Section_Scene(Bundled_Spectrum);
}

void Set_Phase(ParamValues& v, int angleCount, const std::vector<double>& table) {
    v.SetInt("angleCount", angleCount);
    v.SetReals("phaseTable", table);
}

TEST(TabulatedSection, SameBytesAsTheLiteralEvaluation) {
    // The section's cases with a phase table of 19 angles, and the table's own.
    std::vector<ImageCase> cases = Section_Cases();
    const ImageCase own[] = {
        {"flat bottom",
         [](ParamValues& v) {
             v.SetReal("slopeSelect", 1.0);
             v.SetReal("maxDepth", 2);
         }},
        {"band width 4: wavelengths 380 to 656 nm",
         [](ParamValues& v) {
             v.SetReal("bandWidth", 4);
             v.SetReal("particleCoef650", 0.4);
         }},
        {"two angles, 0 to 180 degrees in two steps",
         [](ParamValues& v) { Set_Phase(v, 2, Mie_Phase(2, 1.0).table); }},
        {"91 angles, a 5 um grain",
         [](ParamValues& v) { Set_Phase(v, 91, Mie_Phase(91, 5.0).table); }},
        {"observer behind and to the side, 2.5 pixels per step",
         [](ParamValues& v) {
             v.SetReal("eyeX", -10);
             v.SetReal("eyeY", -3);
             v.SetReal("pixelsPerUnit", 2.5);
         }},
    };
    cases.insert(cases.end(), std::begin(own), std::end(own));
    Expect_Literal_Bytes(Scene(), cases, Shipped_Scatter_Image, Literal_Scatter_Image, Check_U);
}

TEST(TabulatedSection, TabulatedPhaseValue) {
    // N = 3: rows of 5 angles 0, 45, 90, 135, 180 degrees; band 2's row all zero.
    std::vector<double> table(70 * 5, 0.0);
    for (int band = 1; band <= 70; ++band)
        if (band != 2)
            for (int s = 1; s <= 5; ++s)
                table[static_cast<std::size_t>((band - 1) * 5 + s - 1)] = s;
    SpectralArray bp{};
    const ScatterTerms terms = Tabulated_Terms(3, table, bp);
    const double firstAngle = 0.0017453292519943279;  // 0.1 degree
    std::vector<double> row = {0, 1, 2, 3, 4, 5, 0};
    const double norm = Phase_Norm(3, row);
    ASSERT_GT(norm, 0.0);
    EXPECT_EQ(terms.norm[1], norm);
    EXPECT_EQ(Tabulated_Phase(terms, firstAngle, 1), 1 / norm);
    EXPECT_EQ(Tabulated_Phase(terms, halfPi, 1), 3 / norm);
    EXPECT_EQ(Tabulated_Phase(terms, std::nextafter(firstAngle, 0.0), 1), 0);  // below 0.1 degree
    EXPECT_EQ(Tabulated_Phase(terms, 0.0, 1), 0);
    for (const double theta : {0.0, firstAngle, 1.0, 2.0, pi})
        EXPECT_EQ(Tabulated_Phase(terms, theta, 2), 0) << theta;  // a row of zeros: norm 0
}

TEST(TabulatedSection, RowsAreNormalisedAndRowsOfZerosAddNothing) {
    const ParamValues v = Scene();
    const BottomImage reference = Shipped_Scatter_Image(v, 3);
    {
        // Twice the table: twice every value and every norm, the same bytes.
        SCOPED_TRACE("scale 2");
        ParamValues w = v;
        std::vector<double> table(v.Reals("phaseTable").begin(), v.Reals("phaseTable").end());
        for (double& x : table) x *= 2;
        w.SetReals("phaseTable", table);
        EXPECT_TRUE(Same_Bytes(Shipped_Scatter_Image(w, 3), Literal_Scatter_Image(v)));
    }
    {
        // Bands whose rows are all zero add what bands without sunlight add: nothing.
        SCOPED_TRACE("rows of zeros");
        ParamValues zeroRows = v, dark = v;
        std::vector<double> table(v.Reals("phaseTable").begin(), v.Reals("phaseTable").end());
        std::vector<double> esun(v.Reals("irradiance").begin(), v.Reals("irradiance").end());
        const std::size_t row = 2 * 19 - 1;
        for (int band = 20; band <= 40; ++band) {
            std::fill_n(table.begin() + static_cast<std::ptrdiff_t>((band - 1) * row), row, 0.0);
            esun[static_cast<std::size_t>(band - 1)] = 0;
        }
        zeroRows.SetReals("phaseTable", table);
        dark.SetReals("irradiance", esun);
        const BottomImage image = Shipped_Scatter_Image(zeroRows, 3);
        EXPECT_TRUE(Same_Bytes(image, Literal_Scatter_Image(dark)));
        EXPECT_LT(Total(image), Total(reference));
    }
}

TEST(TabulatedSection, ParticleCoefficientAndBandWidth) {
    const ParamValues v = Scene();
    {
        // particleScattering = 0: nothing, even with the layer light table.
        ParamValues w = v;
        w.SetReals("particleScattering", std::vector<double>(70, 0.0));
        EXPECT_EQ(Total(Shipped_Scatter_Image(w, 3)), 0.0);
    }
    // Without b650 the band width only weighs the sums: band width 10 doubles every value
    // exactly; with b650 it also moves the wavelengths of its attenuation.
    auto doubled = [](ParamValues w) {
        const BottomImage five = Shipped_Scatter_Image(w, 2);
        w.SetReal("bandWidth", 10);
        const BottomImage ten = Shipped_Scatter_Image(w, 2);
        EXPECT_TRUE(Same_Bytes(ten, Literal_Scatter_Image(w)));
        for (std::size_t p = 0; p < five.red.size(); ++p)
            if (ten.green[p] != 2 * five.green[p]) return false;
        return true;
    };
    ParamValues w = v;
    w.SetReal("particleCoef650", 0);
    EXPECT_TRUE(doubled(w));
    w.SetReal("particleCoef650", 0.5);
    EXPECT_FALSE(doubled(w));
}

TEST(TabulatedSection, UnusedValuesChangeNothing) {
    const ParamValues v = Scene();
    const auto reference = Shipped_Scatter_Image(v, 3).green;
    for (const char* item : {"rimHeight", "rimSlope", "lakeRadius", "slot21", "slot22", "slot23",
                             "slot28", "tail1", "tail2", "tail3", "tail4"}) {
        ParamValues w = v;
        w.SetReal(item, -123.5);
        EXPECT_EQ(Shipped_Scatter_Image(w, 3).green, reference) << item;
    }
    for (const char* item : {"switch", "angleCountCopy"}) {
        ParamValues w = v;
        w.SetInt(item, -7);
        EXPECT_EQ(Shipped_Scatter_Image(w, 3).green, reference) << item;
    }
}

TEST(CheckU, AngleCountOfAtLeastTwoAndAFractionalPixelCount) {
    for (const long angleCount : {1L, 0L, -3L}) {
        SCOPED_TRACE(angleCount);
        ParamValues v = Scene();
        v.SetInt("angleCount", angleCount);
        v.SetReals("phaseTable",
                   std::vector<double>(
                       static_cast<std::size_t>(std::max(0L, 70 * (2 * angleCount - 1))), 1.0));
        ASSERT_TRUE(Check_U(v).has_value());
        EXPECT_EQ(Describe(v.layout(), *Check_U(v)),
                  "(angleCount): expected an angle count of at least 2 (the phase table's angular "
                  "step is 90 / (N - 1) degrees)");
    }
    // pixelsPerUnit 2.5: the image keeps 2 pixels a step, the positions use 2.5.
    ParamValues v = Scene();
    v.SetReal("pixelsPerUnit", 2.5);
    EXPECT_FALSE(Check_U(v).has_value());
    const BottomImage image = Shipped_Scatter_Image(v, 2);
    EXPECT_EQ(image.red.size(), 25u * 33u);
    EXPECT_TRUE(Same_Bytes(image, Literal_Scatter_Image(v)));
}

}  // namespace
