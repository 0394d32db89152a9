// The shared cases of the image modes' tests.
#include "image_cases.h"

#include <gtest/gtest.h>

#include <cmath>

std::vector<ImageCase> Lake_Cases() {
    const auto layered = [](const ParamValues& v) { return v.layout().Find("samplesZ") >= 0; };
    return {
        {"bank's shadow on", [](ParamValues&) {}},
        {"zenith sun, observer high above the centre",
         [](ParamValues& v) {
             v.SetReal("sunElevation", 1.570796326794895);
             v.SetReal("eyeX", 0.3);
             v.SetReal("eyeY", -0.2);
             v.SetReal("eyeHeight", 40);
         }},
        {"low sun, shadow off",
         [](ParamValues& v) {
             v.SetReal("sunElevation", 0.25);
             v.SetInt("shadowSwitch", 0);
         }},
        {"2.5 pixels per unit, gain 3, thin layers in the scattering modes",
         [layered](ParamValues& v) {
             v.SetReal("pixelsPerUnit", 2.5);
             v.SetReal("gain", 3);
             if (!layered(v)) return;
             v.SetReal("depthStep", 0.1);
             v.SetInt("samplesZ", 21);
         }},
        {"observer low and near, narrow negative footprint",
         [](ParamValues& v) {
             v.SetReal("eyeX", 6);
             v.SetReal("eyeY", 0);
             v.SetReal("eyeHeight", 1.5);
             v.SetReal("splatSigma", -0.15);
         }},
        {"uneven grid steps beyond the lake, negative margin in the scattering modes",
         [layered](ParamValues& v) {
             v.SetReal("stepX", 0.61);
             v.SetReal("stepY", 0.37);
             v.SetInt("samplesX", 19);
             v.SetInt("samplesY", 31);
             if (layered(v)) v.SetReal("depthMargin", -0.2);
         }},
    };
}

std::vector<ImageCase> Section_Cases() {
    return {
        {"inclined bottom with the layer light table", [](ParamValues&) {}},
        {"observer behind and to the side, section turned",
         [](ParamValues& v) {
             v.SetReal("eyeX", -10);
             v.SetReal("eyeY", -3);
             v.SetReal("stepX", 0.4);
         }},
        {"zenith sun, observer high above the middle",
         [](ParamValues& v) {
             v.SetReal("sunElevation", 1.570796326794895);
             v.SetReal("eyeX", 0.1);
             v.SetReal("eyeY", 0.2);
             v.SetReal("eyeHeight", 30);
         }},
        {"3.7 pixels per step, wide footprint",
         [](ParamValues& v) {
             v.SetReal("pixelsPerUnit", 3.7);
             v.SetReal("splatSigma", 1.5);
         }},
        {"water index below 1 and a low sun: every sample dropped",
         [](ParamValues& v) {
             v.SetReal("waterIndex", 0.9);
             v.SetReal("sunElevation", 0.3);
         },
         false},
    };
}

void Expect_Literal_Bytes(const ParamValues& base, std::span<const ImageCase> cases,
                          ShippedImage shipped, LiteralImage literal, ParamCheck check) {
    for (const ImageCase& k : cases) {
        SCOPED_TRACE(k.id);
        ParamValues v = base;
        k.change(v);
        const std::optional<Rejection> refused = check(v);
        ASSERT_FALSE(refused.has_value()) << Describe(v.layout(), *refused);
        const LiteralPlanes expected = literal(v);
        for (int threads : {1, 4}) {
            const BottomImage image = shipped(v, threads, nullptr);
            EXPECT_TRUE(Same_Bytes(image, expected)) << threads << " threads";
            EXPECT_EQ(Total(image) > 0, k.lit);
        }
    }
}

std::vector<CheckCase> Section_Check_Cases() {
    return {
        {"samplesX of 0", [](ParamValues& v) { v.SetInt("samplesX", 0); },
         "(samplesX): expected a last grid index other than 0 (the section's positions divide "
         "by it: 0/0)"},
        {"samplesY of 0", [](ParamValues& v) { v.SetInt("samplesY", 0); },
         "(samplesY): expected a last grid index other than 0 (the section's positions divide "
         "by it: 0/0)"},
        {"footprint width 0", [](ParamValues& v) { v.SetReal("splatSigma", 0); },
         "(splatSigma): expected a footprint width other than 0 (every weight would be 0/0, "
         "not a number)"},
        {"no pixels per unit", [](ParamValues& v) { v.SetReal("pixelsPerUnit", 0); },
         "(pixelsPerUnit): expected pixels per unit above 0"},
        {"negative pixels per unit", [](ParamValues& v) { v.SetReal("pixelsPerUnit", -1); },
         "(pixelsPerUnit): expected pixels per unit above 0"},
        {"layer thickness 0", [](ParamValues& v) { v.SetReal("depthStep", 0); },
         "(depthStep): expected a layer thickness other than 0 (the layer light table's row "
         "length divides by it)"},
        {"negative samplesX", [](ParamValues& v) { v.SetInt("samplesX", -3); },
         "(samplesX): the image would have -5 rows and 33 columns"},
        {"image too large", [](ParamValues& v) { v.SetReal("pixelsPerUnit", 5000); },
         "(pixelsPerUnit): the image would have 60001 x 80001 = 4800140001 pixels, more than "
         "the 2147483647 that the result's count line can hold"},
        {"table too short", [](ParamValues& v) { Set_Layer_Table(v, Layer_Light_Table(8)); },
         "(layerCount): the scene needs 630 layer light table values (70 rows of 9 layers, "
         "samples down to layer 8), 560 given"},
        {"negative footprint width", [](ParamValues& v) { v.SetReal("splatSigma", -0.3); },
         nullptr},
        {"no table when the sun does not enter the water",
         [](ParamValues& v) {
             v.SetReal("waterIndex", 0.9);
             v.SetReal("sunElevation", 0.3);
             Set_Layer_Table(v, {});
         },
         nullptr},
        {"no samples, one pixel",
         [](ParamValues& v) {
             v.SetReal("pixelsPerUnit", 0.5);
             v.SetInt("samplesX", -2);
             Set_Layer_Table(v, {});
         },
         nullptr},
    };
}

// A refusal of the table above as the engine words it for this mode: each item by the name
// its parameter file is described by ("(nx)" in E, "(samplesAcross)" in D).
std::string As_The_Engine_Words_It(const Layout& layout, std::string text) {
    for (const LayoutItem& item : layout.items) {
        const std::string scene = "(" + item.name + ")";
        const std::size_t at = text.find(scene);
        if (at != std::string::npos)
            text.replace(at, scene.size(), "(" + item.Positional_Name() + ")");
    }
    return text;
}

void Expect_Checks(const ParamValues& base, std::span<const CheckCase> cases, ParamCheck check) {
    for (const CheckCase& k : cases) {
        SCOPED_TRACE(k.id);
        ParamValues v = base;
        k.change(v);
        const std::optional<Rejection> r = check(v);
        if (k.refusal == nullptr)
            EXPECT_FALSE(r.has_value()) << Describe(v.layout(), *r);
        else
            EXPECT_EQ(r ? Describe(v.layout(), *r) : "accepted",
                      As_The_Engine_Words_It(v.layout(), k.refusal));
    }
}

void Expect_Circle_Edges(const CircleCrossing& sample, std::array<double, 2> exitSteps,
                         std::array<double, 2> entrySteps) {
    {
        SCOPED_TRACE("light leaves exactly on the circle");
        const double stepX = Step_Hitting(exitSteps[0], exitSteps[1], sample.exitX, 5.0);
        ASSERT_FALSE(std::isnan(stepX));
        EXPECT_FALSE(All_Zero(sample.render(stepX)));
        const double beyond = Nearest_Where(stepX, [&](double x) { return sample.exitX(x) > 5; });
        ASSERT_FALSE(std::isnan(beyond));
        EXPECT_TRUE(All_Zero(sample.render(beyond)));
    }
    {
        SCOPED_TRACE("sunlight enters exactly on the circle");
        const double stepX = Step_Hitting(entrySteps[0], entrySteps[1], sample.entryX, -5.0);
        ASSERT_FALSE(std::isnan(stepX));
        EXPECT_TRUE(All_Zero(sample.render(stepX)));
        const double inside = Nearest_Where(stepX, [&](double x) { return sample.entryX(x) > -5; });
        ASSERT_FALSE(std::isnan(inside));
        EXPECT_FALSE(All_Zero(sample.render(inside)));
    }
}
