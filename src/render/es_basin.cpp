// Mode F: sunlight scattered once by the water itself in a rectangular section.
//
// The section of mode D, turned towards the observer, over a flat bottom (slopeSelect
// exactly 1.0) or one that deepens from slopeOffset at k = 0 by tan(slopeAngle) per unit;
// its water column is sampled in depth layers, each sample at least depthMargin above the
// bottom and below the surface. Mode E's water terms, the extra attenuation cx and the
// layer light table's value of the band and layer l added to the direct beam:
//   S_i = (exp(-L_sun c_i) E_i p bw_i (stepY stepX) / waterIndex^2
//          + p E_i bw_i (stepY stepX) / waterIndex^2 table[(i - 1) W + l]) exp(-L_view c_i),
//   E_i = irradianceScale esun_i spectrumScaleNum / spectrumScaleDen depthStep T,
//   c_i = 650 H / lambda_i + baseAttenuation + bw_i + aw_i + cx_i.
// There is no shore: no drop tests, every pixel of the section image receives splats.
#include "render/scatter.h"

namespace {

int Render_ES_Basin_Values(const ParamValues& v, std::span<double> red, std::span<double> green,
                           std::span<double> blue, int threads) {
    return Render_ES_Basin(v.Reals("layerLightTable"), red, green, blue, v.scene, v.Block("xBar"),
                           v.Block("yBar"), v.Block("zBar"), static_cast<int>(v.Int("nx")),
                           static_cast<int>(v.Int("ny")), static_cast<int>(v.Int("nz")),
                           v.Block("bw"), v.Block("aw"), v.Block("esun"), v.Block("cx"),
                           v.Real("particleCoef650"), threads);
}

}  // namespace

std::optional<Rejection> Check_F(const ParamValues& values) {
    return Check_Scatter_Section(values);
}

int Render_ES_Basin(std::span<const double> table, std::span<double> red, std::span<double> green,
                    std::span<double> blue, const SceneParams& params, const SpectralArray& xBar,
                    const SpectralArray& yBar, const SpectralArray& zBar, int nx, int ny, int nz,
                    const SpectralArray& bw, const SpectralArray& aw, const SpectralArray& esun,
                    const SpectralArray& cx, double h, int threads, RenderStats* stats) {
    return Render_Scatter_Section(Scatter_Section_Of(params, table, nx, ny, nz),
                                  Water_Terms(params[ScatterSlot::depolarisation], bw),
                                  Section_Light(params, xBar, yBar, zBar, bw, aw, esun, cx, h), red,
                                  green, blue, threads, "mode F", stats);
}

int Mode_F(const RunContext& context) {
    return Run_Image_Mode(context, {'F', Check_F, Scatter_Section_Shape, Render_ES_Basin_Values});
}
