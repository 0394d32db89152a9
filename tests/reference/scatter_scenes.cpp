#include "reference/scatter_scenes.h"

#include <cmath>

#include "geometry/geometry.h"
#include "mie/mie.h"
#include "render/render.h"

namespace {

const char* const cmf = "cie1931_2deg_cmf_380_725_5nm.csv";

void Set_Spectra(ParamValues& v, SpectrumLoader load) {
    Set_Block(v, "xBar", load, cmf, "xbar");
    Set_Block(v, "yBar", load, cmf, "ybar");
    Set_Block(v, "zBar", load, cmf, "zbar");
    Set_Block(v, "waterScattering", load,
              "pure_water_scattering_zhang_2009_fresh_20C_380_725_5nm.csv", "scattering_per_m");
    Set_Block(v, "waterAbsorption", load, "pure_water_absorption_pope_fry_1997_380_725_5nm.csv",
              "absorption_per_m");
    Set_Block(v, "irradiance", load, "solar_ground_astm_g173_direct_circumsolar_380_725_5nm.csv",
              "irradiance_W_m2_nm");
}

struct Named {
    const char* name;
    double value;
};

void Set_Reals(ParamValues& v, std::initializer_list<Named> values) {
    for (const Named& n : values) v.SetReal(n.name, n.value);
}

ParamValues Lake_Scene(char mode, SpectrumLoader load) {
    ParamValues v(*Layout_Of(mode));
    Set_Reals(v, {{"gain", 1},
                  {"rimHeight", 0.8},
                  {"splatSigma", 0.4},
                  {"rimSlope", 0.6},
                  {"bandWidth", 5},
                  {"lakeRadius", 5},
                  {"maxDepth", 2},
                  {"stepX", 0.5},
                  {"stepY", 0.5},
                  {"pixelsPerUnit", 2},
                  {"depthMargin", 0.05},
                  {"sunAzimuth", 0.6},
                  {"sunElevation", 0.7},
                  {"waterIndex", 1.334},
                  {"eyeX", -14},
                  {"eyeY", 4},
                  {"eyeHeight", 6},
                  {"baseAttenuation", 0.01},
                  {"irradianceScale", 1},
                  {"spectrumScaleNum", 1},
                  {"spectrumScaleDen", 1},
                  {"depthStep", 0.25}});
    v.SetInt("shadowSwitch", 1);
    v.SetInt("samplesX", 20);
    v.SetInt("samplesY", 20);
    v.SetInt("samplesZ", 8);
    Set_Spectra(v, load);
    return v;
}

ParamValues Section_Scene(char mode, SpectrumLoader load) {
    ParamValues v(*Layout_Of(mode));
    Set_Reals(v, {{"gain", 1},
                  {"splatSigma", 0.3},
                  {"bandWidth", 5},
                  {"maxDepth", 2.5},
                  {"stepX", 0.5},
                  {"stepY", 0.5},
                  {"pixelsPerUnit", 2},
                  {"depthMargin", 0.05},
                  {"sunAzimuth", 2.2},
                  {"sunElevation", 0.9},
                  {"waterIndex", 1.334},
                  {"eyeX", 6},
                  {"eyeY", 18},
                  {"eyeHeight", 5},
                  {"baseAttenuation", 0.01},
                  {"irradianceScale", 1},
                  {"spectrumScaleNum", 1},
                  {"spectrumScaleDen", 1},
                  {"depthStep", 0.25},
                  {"slopeSelect", 0},
                  {"slopeOffset", 0.5},
                  {"slopeAngle", 0.2}});
    v.SetInt("samplesX", 12);
    v.SetInt("samplesY", 16);
    v.SetInt("samplesZ", 9);
    Set_Spectra(v, load);
    Set_Layer_Table(v, Layer_Light_Table(9));
    return v;
}

void Set_Cdom(ParamValues& v, const char* item, SpectrumLoader load) {
    Set_Block(v, item, load, "cdom_absorption_normalized_440nm_380_725_5nm.csv",
              "absorption_relative_to_440nm_S0.0165_per_nm", 0.05);
}

}  // namespace

ParamValues Water_Lake_Scene(SpectrumLoader load) {
    ParamValues v = Lake_Scene('E', load);
    v.SetReal("depolarisation", 0.039);
    v.SetReal("particleCoef650", 0.05);
    return v;
}

ParamValues Particle_Lake_Scene(SpectrumLoader load) {
    ParamValues v = Lake_Scene('M', load);
    v.SetReal("phaseSelect", 1);
    v.SetReal("particleCoef650", 0.3);
    return v;
}

ParamValues Water_Section_Scene(SpectrumLoader load) {
    ParamValues v = Section_Scene('F', load);
    v.SetReal("depolarisation", 0.039);
    v.SetReal("particleCoef650", 0.05);
    Set_Cdom(v, "extraAttenuation", load);
    return v;
}

ParamValues Particle_Section_Scene(SpectrumLoader load) {
    ParamValues v = Section_Scene('N', load);
    v.SetReal("phaseSelect", 1);
    v.SetReal("particleCoef650", 0.3);
    Set_Cdom(v, "extraAttenuation", load);
    return v;
}

MiePhase Mie_Phase(int angleCount, double radius) {
    Matrix<double> rows = Alloc_Matrix<double>(bandCount + 1, 2 * angleCount);
    rows.Fill(0.0);
    std::vector<double> spectrum(100, 0.0);
    double a = 0, b = 0;
    Mie_Sweep(angleCount, rows, a, b, spectrum, 5, 1.33, 1.55, 0.001, radius, 2);
    MiePhase phase;
    for (int band = 1; band <= bandCount; ++band) {
        for (int s = 1; s <= 2 * angleCount - 1; ++s) phase.table.push_back(rows[band][s]);
        phase.efficiency[static_cast<std::size_t>(band)] = spectrum[static_cast<std::size_t>(band)];
    }
    return phase;
}

ParamValues Tabulated_Section_Scene(SpectrumLoader load) {
    ParamValues v = Section_Scene('U', load);
    const MiePhase phase = Mie_Phase(19, 1.0);
    double mean = 0;
    for (int band = 1; band <= bandCount; ++band)
        mean += phase.efficiency[static_cast<std::size_t>(band)] / bandCount;
    SpectralArray bp{};
    for (int band = 1; band <= bandCount; ++band)
        bp[static_cast<std::size_t>(band)] =
            0.2 * phase.efficiency[static_cast<std::size_t>(band)] / mean;
    v.SetReals("particleScattering", std::span<const double>(bp).subspan(1, bandCount));
    v.SetReal("particleCoef650", 0.02);
    v.SetInt("angleCount", 19);
    v.SetInt("angleCountCopy", 19);
    v.SetReals("phaseTable", phase.table);
    return v;
}

BottomImage Shipped_Scatter_Image(const ParamValues& v, int threads, RenderStats* stats) {
    const char mode = v.layout().mode;
    const bool lake = mode == 'E' || mode == 'M';
    const double ppu = v.scene[SceneSlot::pixelsPerUnit];
    const int nx = static_cast<int>(v.Int("samplesX")), ny = static_cast<int>(v.Int("samplesY"));
    const ImageShape shape = lake ? Lake_Image_Shape(ppu, v.scene[SceneSlot::lakeRadius])
                                  : Rotated_Image_Shape(ppu, nx, ny);
    const std::size_t n = static_cast<std::size_t>(shape.Pixels());
    BottomImage image{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n)};
    switch (mode) {
        case 'E': Render_Water_Lake(v, image.red, image.green, image.blue, threads, stats); break;
        case 'M':
            Render_Particle_Lake(v, image.red, image.green, image.blue, threads, stats);
            break;
        case 'F':
            Render_Water_Section(v, image.red, image.green, image.blue, threads, stats);
            break;
        case 'N':
            Render_Particle_Section(v, image.red, image.green, image.blue, threads, stats);
            break;
        default: Render_Tabulated_Section(v, image.red, image.green, image.blue, threads, stats);
    }
    return image;
}

LiteralPlanes Literal_Scatter_Image(const ParamValues& v) {
    const char mode = v.layout().mode;
    const int nx = static_cast<int>(v.Int("samplesX")), ny = static_cast<int>(v.Int("samplesY")),
              nz = static_cast<int>(v.Int("samplesZ"));
    const double h = v.Real("particleCoef650");
    switch (mode) {
        case 'E':
            return Literal_Water_Lake(v.scene, static_cast<int>(v.Int("shadowSwitch")),
                                      v.Block("xBar"), v.Block("yBar"), v.Block("zBar"), nx, ny, nz,
                                      v.Block("waterScattering"), v.Block("waterAbsorption"),
                                      v.Block("irradiance"), h);
        case 'M':
            return Literal_Particle_Lake(v.scene, static_cast<int>(v.Int("shadowSwitch")),
                                         v.Block("xBar"), v.Block("yBar"), v.Block("zBar"), nx, ny,
                                         nz, v.Block("waterScattering"), v.Block("waterAbsorption"),
                                         v.Block("irradiance"), h);
        case 'F':
            return Literal_Water_Section(v.Reals("layerLightTable"), v.scene, v.Block("xBar"),
                                         v.Block("yBar"), v.Block("zBar"), nx, ny, nz,
                                         v.Block("waterScattering"), v.Block("waterAbsorption"),
                                         v.Block("irradiance"), v.Block("extraAttenuation"), h);
        case 'N':
            return Literal_Particle_Section(v.Reals("layerLightTable"), v.scene, v.Block("xBar"),
                                            v.Block("yBar"), v.Block("zBar"), nx, ny, nz,
                                            v.Block("waterScattering"), v.Block("waterAbsorption"),
                                            v.Block("irradiance"), v.Block("extraAttenuation"), h);
        default:
            return Literal_Tabulated_Section(
                v.Reals("layerLightTable"), static_cast<int>(v.Int("angleCount")),
                v.Reals("phaseTable"), v.scene, v.Block("xBar"), v.Block("yBar"), v.Block("zBar"),
                nx, ny, nz, v.Block("waterScattering"), v.Block("waterAbsorption"),
                v.Block("irradiance"), v.Block("particleScattering"), h);
    }
}
