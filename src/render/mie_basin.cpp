// Mode N: sunlight scattered once by suspended particles in a rectangular section.
//
// Mode F's section, layers and layer light table with mode M's particle terms, the
// selector in slot 28 (within 0.01 of 1; p = 0 otherwise); bw is attenuation only:
//   S_i = (exp(-L_sun c_i) E_i p H 650 / lambda_i (stepY stepX) / waterIndex^2
//          + p E_i H 650 / lambda_i (stepY stepX) / waterIndex^2 table[(i - 1) W + l])
//         exp(-L_view c_i),
//   c_i = 650 H / lambda_i + baseAttenuation + bw_i + aw_i + cx_i.
#include "render/scatter.h"

namespace {

// Mode N's own SceneParams slot.
struct MieBasinSlot {
    static constexpr int phaseSelect = 28;
};

int Render_Mie_Basin_Values(const ParamValues& v, std::span<double> red, std::span<double> green,
                            std::span<double> blue, int threads) {
    return Render_Mie_Basin(v.Reals("layerLightTable"), red, green, blue, v.scene, v.Block("xBar"),
                            v.Block("yBar"), v.Block("zBar"), static_cast<int>(v.Int("nx")),
                            static_cast<int>(v.Int("ny")), static_cast<int>(v.Int("nz")),
                            v.Block("bw"), v.Block("aw"), v.Block("esun"), v.Block("cx"),
                            v.Real("particleCoef650"), threads);
}

}  // namespace

std::optional<Rejection> Check_N(const ParamValues& values) {
    return Check_Scatter_Section(values);
}

int Render_Mie_Basin(std::span<const double> table, std::span<double> red, std::span<double> green,
                     std::span<double> blue, const SceneParams& params, const SpectralArray& xBar,
                     const SpectralArray& yBar, const SpectralArray& zBar, int nx, int ny, int nz,
                     const SpectralArray& bw, const SpectralArray& aw, const SpectralArray& esun,
                     const SpectralArray& cx, double h, int threads, RenderStats* stats) {
    return Render_Scatter_Section(Scatter_Section_Of(params, table, nx, ny, nz),
                                  Particle_Terms(params[MieBasinSlot::phaseSelect], h),
                                  Section_Light(params, xBar, yBar, zBar, bw, aw, esun, cx, h), red,
                                  green, blue, threads, "mode N", stats);
}

int Mode_N(const RunContext& context) {
    return Run_Image_Mode(context, {'N', Check_N, Scatter_Section_Shape, Render_Mie_Basin_Values});
}
