// Mode E: sunlight scattered once by the water itself in a circular lake.
//
// The water column over the paraboloid basin is sampled in depth layers; each sample
// inside the lake, at least depthMargin above the bottom and below the surface, scatters
// the refracted sunlight towards the observer with the water's phase function (slot 23,
// the depolarisation ratio) and the scattering coefficient bw, which is part of the
// attenuation as well:
//   S_i = exp(-c_i (L_view + L_sun)) (irradianceScale esun_i spectrumScaleNum /
//         spectrumScaleDen depthStep T) p bw_i (stepY stepX) / waterIndex^2,
//   c_i = 650 H / lambda_i + baseAttenuation + bw_i + aw_i.
// The drop tests are those of mode B: sunlight entering at or outside the lake circle,
// the bank's shadow (shadow switch 1), light leaving outside the circle.
#include "render/scatter.h"

namespace {

int Render_ES_Lake_Values(const ParamValues& v, std::span<double> red, std::span<double> green,
                          std::span<double> blue, int threads) {
    return Render_ES_Lake(red, green, blue, v.scene, static_cast<int>(v.Int("shadowSwitch")),
                          v.Block("xBar"), v.Block("yBar"), v.Block("zBar"),
                          static_cast<int>(v.Int("nx")), static_cast<int>(v.Int("ny")),
                          static_cast<int>(v.Int("nz")), v.Block("bw"), v.Block("aw"),
                          v.Block("esun"), v.Real("particleCoef650"), threads);
}

}  // namespace

std::optional<Rejection> Check_E(const ParamValues& values) {
    return Check_Scatter_Lake(values);
}

int Render_ES_Lake(std::span<double> red, std::span<double> green, std::span<double> blue,
                   const SceneParams& params, int shadowSwitch, const SpectralArray& xBar,
                   const SpectralArray& yBar, const SpectralArray& zBar, int nx, int ny, int nz,
                   const SpectralArray& bw, const SpectralArray& aw, const SpectralArray& esun,
                   double h, int threads, RenderStats* stats) {
    const ScatterLake lake{params, shadowSwitch, nx, ny, nz, params[ScatterSlot::depthStep]};
    return Render_Scatter_Lake(lake, Water_Terms(params[ScatterSlot::depolarisation], bw),
                               Lake_Light(params, xBar, yBar, zBar, bw, aw, esun, h), red, green,
                               blue, threads, "mode E", stats);
}

int Mode_E(const RunContext& context) {
    return Run_Image_Mode(context, {'E', Check_E, Lake_Scene_Shape, Render_ES_Lake_Values});
}
