// Parameter files explained as scene files, and back: the same doubles bit for bit; and the
// tokens that their position reads only in part.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "scene/scene.h"
#include "scene_fixtures.h"

namespace {

// Items whose values size the lists after them: kept small so that the files stay small.
const std::set<std::string> countItems = {"layerCount", "angleCount", "rows",   "columns",
                                          "matrixSize", "discRadius", "density"};

// A real of any bit pattern now and then, or one of the values that text handles apart.
double Random_Real(std::mt19937_64& random) {
    const double special[] = {0.0,
                              -0.0,
                              1.0,
                              0.1,
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(),
                              -std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::denorm_min(),
                              -std::numeric_limits<double>::max(),
                              1e22,
                              123456789.0};
    const std::uint64_t pick = random();
    if (pick % 4 == 0) return special[(pick / 4) % std::size(special)];
    double v = std::bit_cast<double>(random());
    // Payloads of NaNs do not survive any text; their signs do.
    if (std::isnan(v)) v = std::copysign(std::numeric_limits<double>::quiet_NaN(), v);
    return v;
}

void Fill_Random(ParamValues& values, std::mt19937_64& random) {
    const Layout& layout = values.layout();
    for (std::size_t i = 0; i < layout.items.size(); ++i) {
        const int index = static_cast<int>(i);
        const LayoutItem& item = layout.items[i];
        if (countItems.count(item.name)) {
            // Small counts: a layer light table of 0, 70 or 140 values or of an odd length.
            const long choices[] = {0, 1, 2, 3, 70, 140, 13, -3};
            const long small = choices[random() % (item.name == "layerCount" ? 8 : 4)];
            if (item.kind == ValueKind::Real)
                values.Set(index, 0,
                           item.name == "density" ? 1.0 : 0.5 * static_cast<double>(small));
            else
                values.SetInt(index, 0, small);
            continue;
        }
        const ItemCount count = Item_Count(values, index);
        ASSERT_TRUE(count.problem.empty()) << count.problem;
        if (item.IsList()) values.Resize(index, count.count);
        for (long long e = 0; e < count.count; ++e) {
            if (item.kind == ValueKind::Real)
                values.Set(index, e, Random_Real(random));
            else {
                long v = item.kind == ValueKind::Int ? static_cast<int>(random())
                                                     : static_cast<long>(random());
                if (v < item.minimum) v = item.minimum + static_cast<long>(random() % 1000);
                values.SetInt(index, e, v);
            }
        }
        // Now and then an unused item left at 0, so that explain leaves it out.
        if (!item.used && random() % 2) values.Set(index, 0, 0.0);
    }
}

TEST(SceneRoundTrip, RandomLayoutsOfEveryModeKeepEveryBit) {
    std::mt19937_64 random(20240609);
    for (const Layout* layout : All_Layouts()) {
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE(std::string(1, layout->mode) + " round " + std::to_string(round));
            ParamValues values(*layout);
            Fill_Random(values, random);
            const std::string scene = Explain_Scene(values, "random");
            const SceneBuild build = Build_Scene(scene, "scene.toml", ModeCheck::Skip);
            ASSERT_TRUE(build.values) << Describe_Problem("scene.toml", build.problems[0]) << "\n"
                                      << scene;
            ASSERT_TRUE(Same_Values(*build.values, values)) << scene;
            // The positional file of the built scene reads back to the same values too.
            EXPECT_TRUE(Same_Values(Reread(*layout, Format_Parameter_Text(*build.values)), values));
        }
    }
}

TEST(TomlReal, AlwaysARealThatReadsBackTheSame) {
    const std::pair<double, const char*> cases[] = {
        {3.0, "3.0"},
        {-0.0, "-0.0"},
        {1.5e-5, "1.5e-05"},
        {0.6108652381980153, "0.6108652381980153"},
        {1e22, "1e+22"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(Toml_Real(value), text);
}

TEST(ExplainScene, NamesUnitsPositionsAndLeftOutItems) {
    ParamValues h(*Layout_Of('H'));
    h.SetInt("angleCount", 2);
    h.SetReal("unusedReal", 7.0);
    h.SetReal("radius", 0.5);
    const std::string text = Explain_Scene(h, "SetMieScat_para.txt");
    for (const char* line : {
             "mode = \"H\"\n",
             "angleCount = 2  # number of angles from 0 to 90 degrees inclusive (value 1)\n",
             "# unusedInt (value 2): read and not used by this mode; left out, so 0\n",
             "unusedReal = 7.0  # read and not used by this mode (value 3)\n",
             "radius = 0.5  # [um] radius of the sphere (value 7)\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;

    ParamValues t(*Layout_Of('T'));
    const std::string sky = Explain_Scene(t, "x", {"a warning"});
    EXPECT_NE(sky.find("#\n# warning: a warning\n"), std::string::npos) << sky;
    EXPECT_NE(sky.find("# xBar, values 1-70: colour-matching function x-bar per band\nxBar = [\n"
                       "    0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,  # 380-425 nm\n"),
              std::string::npos)
        << sky;
}

struct PartialCase {
    const char* id;
    char mode;
    std::string text;
    const char* message;  // null: every token read whole
};

TEST(FindPartialToken, TheShiftOfAnIntegerWrittenAsAReal) {
    std::string sky;
    for (int i = 1; i <= 280; ++i) sky += std::to_string(i) + " ";
    const PartialCase cases[] = {
        {"3.0 at an integer position, read without a refusal", 'H', "2 3.0 0.5 1.33 1.5 0.01 1.0",
         "value 2 (unusedInt), line 1: \"3.0\" is read as 3 here and its rest \".0\" as the next "
         "value, so every later value has moved one position on; an integer position needs an "
         "integer token such as 3"},
        {"then refused where an integer meets the rest", 'T', sky + "1e-4 0.5 1\n90.0 360\n",
         "value 284 (rows), line 2: \"90.0\" is read as 90 here and its rest \".0\" as the next "
         "value, so every later value has moved one position on; an integer position needs an "
         "integer token such as 90"},
        {"a real for the last integer: nothing shifts", 'T', sky + "1e-4 0.5 1 90 360.0",
         "value 285 (columns), line 1: \"360.0\" is read as 360 here and its rest \".0\" is "
         "left over after the last value; an integer position needs an integer token such as "
         "360"},
        {"a decimal comma at a real position", 'H', "2 0 0 1,33 1.5 0.01 1.0",
         "value 4 (mediumIndex), line 1: \"1,33\" is read as 1 here and its rest \",33\" as the "
         "next value, so every later value has moved one position on"},
        {"signed integers and exponents are whole", 'H', "+2 -0 1e-3 1.33 1.5 0.01 1.0", nullptr},
        {"a word is refused, not shifted", 'H', "2 x 0 1.33 1.5 0.01 1.0", nullptr},
    };
    for (const PartialCase& c : cases) {
        SCOPED_TRACE(c.id);
        const Layout& layout = *Layout_Of(c.mode);
        ParamValues values(layout);
        std::string buffer = c.text;
        std::FILE* in = ::fmemopen(buffer.data(), buffer.size(), "r");
        const std::optional<Rejection> rejection = Read_Layout(in, layout, values);
        std::fclose(in);
        const std::optional<PartialToken> partial = Find_Partial_Token(c.text, values, rejection);
        if (c.message == nullptr) {
            EXPECT_FALSE(partial);
            continue;
        }
        ASSERT_TRUE(partial);
        EXPECT_EQ(Describe_Partial_Token(layout, *partial), c.message);
    }
}

}  // namespace
