#include <gtest/gtest.h>

#include "reference/scatter_scenes.h"
#include "render/render.h"
#include "support/run_folder.h"

namespace {

TEST(ScatterSmoke, AllModes) {
    for (const ParamValues& v :
         {Water_Lake_Scene(Bundled_Spectrum), Particle_Lake_Scene(Bundled_Spectrum),
          Water_Section_Scene(Bundled_Spectrum), Particle_Section_Scene(Bundled_Spectrum),
          Tabulated_Section_Scene(Bundled_Spectrum)}) {
        SCOPED_TRACE(v.layout().mode);
        const LiteralPlanes literal = Literal_Scatter_Image(v);
        for (int threads : {1, 4}) {
            const BottomImage shipped = Shipped_Scatter_Image(v, threads);
            EXPECT_TRUE(Same_Bytes(shipped, literal)) << threads;
            double total = 0;
            for (double x : shipped.green) total += x;
            EXPECT_GT(total, 0.0);
            std::printf("%c total green %g\n", v.layout().mode, total);
        }
    }
}

}  // namespace
