// Mode U: sunlight scattered once by suspended particles in a rectangular section, with
// the particles' phase function tabulated by mode H.
//
// The section, layers, inside test and layer light table of mode F. Each band's phase row
// (2N - 1 values from 0 to 180 degrees, step Delta = (pi/2) / (N - 1)) is read at the
// scattering angle Theta = acos(sy dy + sx dx + sz dz) by Phase_Lookup and divided by its
// Phase_Norm, so that any scale of the table gives the same image; bp is the scattering
// coefficient and part of the attenuation. bandWidth is the weight of every band and also
// the band step: lambda_o = (o - 1) bandWidth + 380. With A = stepY stepX, n^2 = waterIndex
// waterIndex and
//   c_o = baseAttenuation + bw_o + aw_o + bp_o + (b650 650) / lambda_o, summed in this order,
//   E_o = irradianceScale esun_o spectrumScaleNum / spectrumScaleDen depthStep T,
//   s_o = exp(c_o (-L_view)) (((((E_o exp(c_o (-L_sun))) p_o) bp_o) A) / n^2
//                             + ((((E_o p_o) bp_o) A) / n^2) table[(o - 1) W + l]).
// The sun's elevation in the water for its crossing of the surface is
// e_w = asin(sqrt(1 - cos^2(sunElevation) / waterIndex^2)).
#include <cmath>

#include "render/scatter.h"

namespace {

int MieScat_Image_Values(const ParamValues& v, std::span<double> red, std::span<double> green,
                         std::span<double> blue, int threads) {
    return MieScat_Image(v.Reals("layerLightTable"), static_cast<int>(v.Int("angleCount")),
                         v.Reals("phaseTable"), red, green, blue, v.scene, v.Block("xBar"),
                         v.Block("yBar"), v.Block("zBar"), static_cast<int>(v.Int("nx")),
                         static_cast<int>(v.Int("ny")), static_cast<int>(v.Int("nz")),
                         v.Block("bw"), v.Block("aw"), v.Block("esun"), v.Block("bp"),
                         v.Real("particleCoef650"), threads);
}

// The sun's crossing of the surface from mode U's e_w, with the normal-incidence value
// near the zenith as in Sun_Transmit.
double MieScat_Sun_Transmit(const ImageScene& s) {
    if (std::fabs(halfPi - s.sunElevation) < normalIncidenceLimit)
        return Normal_Transmit(s.waterIndex);
    const double cosE = std::cos(s.sunElevation);
    const double e_w = std::asin(std::sqrt(1 - cosE * cosE / (s.waterIndex * s.waterIndex)));
    return Fresnel_Transmit(s.sunElevation, e_w);
}

}  // namespace

std::optional<Rejection> Check_U(const ParamValues& values) {
    if (auto r = Check_Section_Scene(values, "nx", "ny")) return r;
    if (auto r = Check_Sample_Count(values)) return r;
    if (values.Int("angleCount") < 2)
        return Reject_Item(values, "angleCount",
                           "expected an angle count of at least 2 (the phase table's angular "
                           "step is 90 / (N - 1) degrees)");
    const int ny = static_cast<int>(values.Int("ny"));
    return Check_Scatter_Table(values, Scatter_Section_Bottom(values.scene, ny),
                               values.scene[ScatterSlot::depthStep]);
}

int MieScat_Image(std::span<const double> table, int angleCount, std::span<const double> phaseTable,
                  std::span<double> red, std::span<double> green, std::span<double> blue,
                  const SceneParams& params, const SpectralArray& xBar, const SpectralArray& yBar,
                  const SpectralArray& zBar, int nx, int ny, int nz, const SpectralArray& bw,
                  const SpectralArray& aw, const SpectralArray& esun, const SpectralArray& bp,
                  double b650, int threads, RenderStats* stats) {
    const ImageScene s = Image_Scene(params);
    ScatterLight light;
    for (std::size_t o = 1; o <= bandCount; ++o) {
        const double lambda = Band_Wavelength(static_cast<int>(o), s.bandWidth);
        light.attenuation[o] = s.baseAttenuation + bw[o] + aw[o] + bp[o] + b650 * 650 / lambda;
    }
    light.direct = Direct_Term(s, esun, params[ScatterSlot::depthStep]);
    light.sunTransmit = MieScat_Sun_Transmit(s);
    light.xBar = &xBar;
    light.yBar = &yBar;
    light.zBar = &zBar;
    return Render_Scatter_Section(Scatter_Section_Of(params, table, nx, ny, nz),
                                  Tabulated_Terms(angleCount, phaseTable, bp), light, red, green,
                                  blue, threads, "mode U", stats);
}

int Mode_U(const RunContext& context) {
    return Run_Image_Mode(context, {'U', Check_U, Scatter_Section_Shape, MieScat_Image_Values});
}
