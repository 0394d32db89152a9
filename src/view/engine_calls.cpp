// The view's calls into the engine's modes (see engine_calls.h). Each call hands the
// engine the values of its own layout, exactly as `lakelight X` would read them from the
// parameter file; the results are therefore the modes' own bytes.
#include "view/engine_calls.h"

#include <cmath>

#include "core/result_file.h"
#include "geometry/geometry.h"
#include "modes/modes.h"
#include "render/render.h"
#include "solar/solar.h"

namespace {

bool Written(WriteOutcome outcome) {
    return outcome == WriteOutcome::Written;
}

// The image mode of the values' layout, as the mode table registers it.
const ImageMode& Image_Of(const ParamValues& values) {
    return *Find_Mode(values.layout().mode)->image;
}

}  // namespace

std::optional<Rejection> Image_Mode_Check(const ParamValues& values) {
    const ModeEntry* entry = Find_Mode(values.layout().mode);
    if (entry && entry->check)
        if (std::optional<Rejection> refused = entry->check(values)) return refused;
    return Check_Image_Size(Image_Of(values), values);
}

std::optional<Rejection> Sky_Table_Check(const ParamValues& values) {
    return Check_T(values);
}

ImageShape Image_Mode_Shape(const ParamValues& values) {
    return Image_Of(values).shape(values);
}

void Image_Mode_Render(const ParamValues& values, Planes& planes, int threads) {
    const ImageShape shape = Image_Mode_Shape(values);
    ImagePlanes image = Render_Image_Mode(Image_Of(values), values, threads);
    planes.rows = shape.rows;
    planes.cols = shape.cols;
    planes.red = std::move(image.red);
    planes.green = std::move(image.green);
    planes.blue = std::move(image.blue);
}

SkyTable Sky_Table(const ParamValues& values, int threads) {
    return Compute_Sky_Table(values, threads);
}

double Sky_Table_Zenith(int row, int rows) {
    return Sky_Row_Zenith(row, rows);
}

double Surface_Reflectance(double thetaAir, double waterIndex) {
    if (thetaAir < normalIncidenceLimit) return 1 - Normal_Transmit(waterIndex);
    const double thetaWater = std::asin(std::sin(thetaAir) / waterIndex);
    return 1 - Fresnel_Transmit(thetaAir, thetaWater);
}

std::string Parameter_Text(const ParamValues& values) {
    return Format_Parameter_Text(values);
}

bool Write_Image_Result(const Layout& layout, const Planes& planes) {
    return Written(Write_Result_File(layout.result.files[0],
                                     Image_Result_Runs(planes.red, planes.green, planes.blue), 1));
}

bool Write_Sky_Result(const SkyTable& table) {
    return Written(Write_Result_File(Layout_Of('T')->result.files[0], Sky_Table_Runs(table), 1));
}
