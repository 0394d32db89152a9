// Modes F and N: the shipped renderers against the literal evaluations byte for byte on
// small sections with real spectra; the bottom selector, the layer light table (which
// entries are read and how they enter the light), the particle selector and coefficient,
// the unused slots; and the refusals that modes F, N and U share.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "geometry/geometry.h"
#include "image_cases.h"
#include "reference/scatter_scenes.h"
#include "render/render.h"
#include "support/run_folder.h"

namespace {

ParamValues Section(char mode) {
    switch (mode) {
        case 'F': return Water_Section_Scene(Bundled_Spectrum);
        case 'N': return Particle_Section_Scene(Bundled_Spectrum);
        default: return Tabulated_Section_Scene(Bundled_Spectrum);
    }
}

std::optional<Rejection> Check(const ParamValues& v) {
    switch (v.layout().mode) {
        case 'F':
        case 'N': return Check_Scatter_Section(v);
        default: return Check_U(v);
    }
}

TEST(ScatterSection, SameBytesAsTheLiteralEvaluation) {
    std::vector<ImageCase> cases = Section_Cases();
    cases.push_back({"flat bottom, rows of 9 layers", [](ParamValues& v) {
                         v.SetReal("slopeSelect", 1.0);
                         v.SetReal("maxDepth", 2);
                     }});
    cases.push_back({"3.7 pixels per step, wide footprint, gain 0.5", [](ParamValues& v) {
                         v.SetReal("pixelsPerUnit", 3.7);
                         v.SetReal("splatSigma", 1.5);
                         v.SetReal("gain", 0.5);
                     }});
    for (const char mode : {'F', 'N'}) {
        SCOPED_TRACE(mode);
        Expect_Literal_Bytes(Section(mode), cases, Shipped_Scatter_Image, Literal_Scatter_Image,
                             Check);
    }
}

TEST(ScatterSection, FlatBottomOnlyForSlopeSelectExactlyOne) {
    for (const char mode : {'F', 'N', 'U'}) {
        SCOPED_TRACE(mode);
        ParamValues v = Section(mode);
        Set_Layer_Table(v, Layer_Light_Table(12));  // long enough rows for every bottom below
        auto image = [&](double slopeSelect, double maxDepth) {
            ParamValues w = v;
            w.SetReal("slopeSelect", slopeSelect);
            w.SetReal("maxDepth", maxDepth);
            EXPECT_FALSE(Check(w).has_value());
            return Shipped_Scatter_Image(w, 2).green;
        };
        // 0.999999 selects the slope, whatever maxDepth says; 1.0 the flat bottom.
        const auto sloping = image(0.999999, 2.5);
        EXPECT_EQ(image(0.999999, 0.7), sloping);
        EXPECT_EQ(image(1.005, 2.5), sloping);
        const auto flat = image(1.0, 2.5);
        EXPECT_NE(flat, sloping);
        EXPECT_NE(image(1.0, 1.5), flat);
    }
}

// The direct beam's own transmittance exp(-L_sun c_i) of each band and layer: the sun's
// path to layer r is -z / sqrt(q) long.
std::vector<double> Direct_Beam_Table(const ParamValues& v, int layers) {
    const ImageScene s = Image_Scene(v.scene);
    const SunPath sun = Sun_Refract(s.sunElevation, s.sunAzimuth, s.waterIndex);
    const double depthStep = v.Real("depthStep");
    std::vector<double> table;
    for (int band = 1; band <= 70; ++band) {
        const std::size_t i = static_cast<std::size_t>(band);
        const double h = v.Real("particleCoef650");
        const double c = v.layout().mode == 'U'
                             ? s.baseAttenuation + v.Block("waterScattering")[i] +
                                   v.Block("waterAbsorption")[i] +
                                   v.Block("particleScattering")[i] +
                                   h * 650 / Band_Wavelength(band, s.bandWidth)
                             : 650 * h / Band_Wavelength(band) + s.baseAttenuation +
                                   v.Block("waterScattering")[i] + v.Block("waterAbsorption")[i] +
                                   v.Block("extraAttenuation")[i];
        for (int r = 0; r < layers; ++r)
            table.push_back(std::exp(-(r * depthStep / sun.sqrtQ) * c));
    }
    return table;
}

TEST(ScatterSection, LayerLightTableEntersLikeTheDirectBeam) {
    for (const char mode : {'F', 'N', 'U'}) {
        SCOPED_TRACE(mode);
        ParamValues v = Section(mode);
        // All zero: the direct beam alone.
        Set_Layer_Table(v, std::vector<double>(70 * 9, 0.0));
        const BottomImage beam = Shipped_Scatter_Image(v, 3);
        EXPECT_TRUE(Same_Bytes(beam, Literal_Scatter_Image(v)));
        // A second direct beam from the table doubles every pixel (to rounding).
        Set_Layer_Table(v, Direct_Beam_Table(v, 9));
        const BottomImage twice = Shipped_Scatter_Image(v, 3);
        EXPECT_GT(Total(beam), 0.0);
        for (std::size_t p = 0; p < beam.green.size(); ++p) {
            if (beam.green[p] == 0) {
                EXPECT_EQ(twice.green[p], 0.0) << p;
                continue;
            }
            EXPECT_NEAR(twice.green[p] / beam.green[p], 2, 1e-12) << p;
            EXPECT_NEAR(twice.blue[p] / beam.blue[p], 2, 1e-12) << p;
        }
    }
}

TEST(ScatterSection, OnlyTheLayersInsideTheWaterAreRead) {
    // Rows of 9 layers; the samples read layers 1 ... 8 (layer 0 lies at the surface,
    // never deeper than the margin). Every other entry is not a number and would spoil
    // the whole image.
    for (const char mode : {'F', 'N', 'U'}) {
        SCOPED_TRACE(mode);
        ParamValues v = Section(mode);
        std::vector<double> table = Layer_Light_Table(9);
        for (int band = 1; band <= 70; ++band)
            table[static_cast<std::size_t>(Layer_Index(band, 9, 0))] = std::nan("");
        Set_Layer_Table(v, table);
        const BottomImage image = Shipped_Scatter_Image(v, 2);
        EXPECT_TRUE(std::isfinite(Total(image)));
        EXPECT_TRUE(Same_Bytes(image, Literal_Scatter_Image(v)));
        // One value more than the scene needs changes nothing; the last needed one does.
        table.push_back(std::nan(""));
        Set_Layer_Table(v, table);
        EXPECT_EQ(Shipped_Scatter_Image(v, 2).red, image.red);
        table.pop_back();
        table.back() = std::nan("");
        Set_Layer_Table(v, table);
        EXPECT_FALSE(std::isfinite(Total(Shipped_Scatter_Image(v, 2))));
    }
}

TEST(ScatterSection, ParticleSelectorAndCoefficient) {
    const ParamValues n = Section('N');
    auto image = [&](const char* item, double value) {
        ParamValues w = n;
        w.SetReal(item, value);
        return Shipped_Scatter_Image(w, 3);
    };
    const BottomImage on = Shipped_Scatter_Image(n, 3);
    EXPECT_EQ(image("phaseSelect", 0.991).green, on.green);
    for (const double off : {0.0, 2.0, 1.02})
        EXPECT_TRUE(All_Zero(image("phaseSelect", off))) << off;
    // No particles: nothing, even with the table (both terms carry the coefficient).
    EXPECT_TRUE(All_Zero(image("particleCoef650", 0)));
    // waterScattering is attenuation only in mode N, the scattering coefficient in mode F.
    ParamValues clearN = n, clearF = Section('F');
    const std::vector<double> none(70, 0.0);
    clearN.SetReals("waterScattering", none);
    clearF.SetReals("waterScattering", none);
    EXPECT_GT(Total(Shipped_Scatter_Image(clearN, 3)), Total(on));
    EXPECT_TRUE(All_Zero(Shipped_Scatter_Image(clearF, 3)));
}

TEST(ScatterSection, UnusedSlotsChangeNothing) {
    for (const char mode : {'F', 'N'}) {
        SCOPED_TRACE(mode);
        const ParamValues v = Section(mode);
        const auto reference = Shipped_Scatter_Image(v, 3).green;
        const std::vector<const char*> unused =
            mode == 'F' ? std::vector<const char*>{"rimHeight", "rimSlope", "lakeRadius",
                                                   "slot21",    "slot22",   "slot28"}
                        : std::vector<const char*>{"rimHeight", "rimSlope", "lakeRadius", "slot21",
                                                   "slot22",    "slot23",   "slot29"};
        for (const char* item : unused) {
            ParamValues w = v;
            w.SetReal(item, -123.5);
            EXPECT_EQ(Shipped_Scatter_Image(w, 3).green, reference) << item;
        }
        ParamValues w = v;
        w.SetInt("switch", -7);
        EXPECT_EQ(Shipped_Scatter_Image(w, 3).green, reference);
        // Moving the eye turns the section as well as moving the eye.
        w.SetReal("eyeX", 9);
        EXPECT_NE(Shipped_Scatter_Image(w, 3).green, reference);
    }
}

TEST(CheckScatterSection, RefusalsAndTheDegenerateScenesAccepted) {
    std::vector<CheckCase> cases = Section_Check_Cases();
    const CheckCase own[] = {
        {"table one value short",
         [](ParamValues& v) {
             std::vector<double> t = Layer_Light_Table(9);
             t.pop_back();
             Set_Layer_Table(v, t);
         },
         "(layerCount): the scene needs 630 layer light table values (70 rows of 9 layers, "
         "samples down to layer 8), 629 given"},
        {"negative margin admits the layers below the flat bottom",
         [](ParamValues& v) {
             v.SetReal("slopeSelect", 1.0);
             v.SetReal("maxDepth", 2);
             v.SetReal("depthMargin", -0.3);
         },
         "(depthMargin): samples at k = 0 pass the inside test down to layer 9, beyond the 9 "
         "layers of a table row (set by the depth at k = ny); band i would read the row of "
         "band i + 1"},
        {"bottom rising towards the observer",
         [](ParamValues& v) {
             v.SetReal("slopeAngle", -0.1);
             v.SetReal("slopeOffset", 2);
         },
         "(slopeAngle): samples at k = 0 pass the inside test down to layer 7, beyond the 5 "
         "layers of a table row (set by the depth at k = ny); band i would read the row of "
         "band i + 1"},
        {"samples beyond counting",
         [](ParamValues& v) {
             v.SetReal("pixelsPerUnit", 0.5);
             for (const char* item : {"samplesX", "samplesY", "samplesZ"})
                 v.SetInt(item, 2000000000);
         },
         "(nz): the grid would have (nx + 1)(ny + 1)(nz + 1) = 8e+27 "
         "samples, more than the "
         "1e+18 that can be counted"},
        {"only the shallow layers: a shorter table does",
         [](ParamValues& v) {
             v.SetInt("samplesZ", 2);
             Set_Layer_Table(v, std::vector<double>(69 * 9 + 3, 0.1));
         },
         nullptr},
        {"bottom above the surface: no sample, no table",
         [](ParamValues& v) {
             v.SetReal("slopeAngle", -0.1);
             v.SetReal("slopeOffset", -0.5);
             Set_Layer_Table(v, {});
         },
         nullptr},
        {"no table for samples infinitely far apart: no exit point, every sample dropped",
         [](ParamValues& v) {
             v.SetReal("stepY", INFINITY);
             Set_Layer_Table(v, {});
         },
         nullptr},
        {"no layers, no table",
         [](ParamValues& v) {
             v.SetInt("samplesZ", -1);
             Set_Layer_Table(v, {});
         },
         nullptr},
    };
    cases.insert(cases.end(), std::begin(own), std::end(own));
    for (const char mode : {'F', 'N', 'U'}) {
        SCOPED_TRACE(mode);
        Expect_Checks(Section(mode), cases, Check);
    }
}

}  // namespace
