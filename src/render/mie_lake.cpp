// Mode M: sunlight scattered once by suspended particles in a circular lake.
//
// Mode E's lake, samples and drop tests with the particles' terms: the fitted phase
// function p = 10^q of L = log10 of the scattering angle in degrees, used when slot 30 is
// within 0.01 of 1 (p = 0 otherwise), and the scattering coefficient 650 H / lambda_i;
// bw is attenuation only:
//   S_i = exp(-c_i (L_view + L_sun)) (irradianceScale esun_i spectrumScaleNum /
//         spectrumScaleDen depthStep T) p H 650 / lambda_i (stepY stepX) / waterIndex^2.
#include "render/scatter.h"

namespace {

// Mode M's own SceneParams slot.
struct MieLakeSlot {
    static constexpr int phaseSelect = 30;
};

int Render_Mie_Lake_Values(const ParamValues& v, std::span<double> red, std::span<double> green,
                           std::span<double> blue, int threads) {
    return Render_Mie_Lake(red, green, blue, v.scene, static_cast<int>(v.Int("shadowSwitch")),
                           v.Block("xBar"), v.Block("yBar"), v.Block("zBar"),
                           static_cast<int>(v.Int("nx")), static_cast<int>(v.Int("ny")),
                           static_cast<int>(v.Int("nz")), v.Block("bw"), v.Block("aw"),
                           v.Block("esun"), v.Real("particleCoef650"), threads);
}

}  // namespace

std::optional<Rejection> Check_M(const ParamValues& values) {
    return Check_Scatter_Lake(values);
}

int Render_Mie_Lake(std::span<double> red, std::span<double> green, std::span<double> blue,
                    const SceneParams& params, int shadowSwitch, const SpectralArray& xBar,
                    const SpectralArray& yBar, const SpectralArray& zBar, int nx, int ny, int nz,
                    const SpectralArray& bw, const SpectralArray& aw, const SpectralArray& esun,
                    double h, int threads, RenderStats* stats) {
    const ScatterLake lake{params, shadowSwitch, nx, ny, nz, params[ScatterSlot::depthStep]};
    return Render_Scatter_Lake(lake, Particle_Terms(params[MieLakeSlot::phaseSelect], h),
                               Lake_Light(params, xBar, yBar, zBar, bw, aw, esun, h), red, green,
                               blue, threads, "mode M", stats);
}

int Mode_M(const RunContext& context) {
    return Run_Image_Mode(context, {'M', Check_M, Lake_Scene_Shape, Render_Mie_Lake_Values});
}
