// Reading a view scene: every table and key checked for its name, kind and range, each
// problem with its key and line.
#include "view/view_scene.h"

#include <toml++/toml.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <set>

#include "core/input_file.h"
#include "core/mie_result.h"
#include "scene/scene_text.h"
#include "scene/scene_water.h"

namespace {

namespace fs = std::filesystem;

// The largest coefficient, spectrum value or length scale a view scene may give: beyond it the
// products of the formulas overflow.
constexpr double largestValue = 1e30;

// The ranges of the numbers a person changes most; the reader checks each key with its own.
struct KeyRange {
    std::string_view key;
    ValueRange range;
};
constexpr KeyRange viewKeyRanges[] = {
    {"water.radius", Above_Zero("a radius above 0", "m")},
    {"water.depth", Above_Zero("a depth above 0", "m")},
    {"water.slopeOffset", Above_Zero("a depth above 0", "m")},
    {"bottom.reflectance", {0, 1, true, true, "a reflectance from 0 to 1", ""}},
    {"sun.elevation", {0, 90, false, true, "an elevation above 0, at most 90", "degrees"}},
    {"sun.azimuth", {-noBound, noBound, true, true, "an azimuth in degrees", "degrees"}},
    // The eye's height, the third number of eye.position.
    {"eye.position", Above_Zero("the eye above the water (height above 0)", "m")},
    {"camera.fov", {0, 170, false, false, "a field of view above 0, below 170", "degrees"}},
    {"surface.wind", {windMinimum, windMaximum, true, true, windRule, "m/s"}},
    {"surface.direction",
     {-noBound, noBound, true, true, "an azimuth in degrees (the wind blows towards it)",
      "degrees"}},
};

// The names of [water] that give its constituents.
const std::set<std::string>& Constituent_Keys() {
    static const std::set<std::string> keys = {
        "temperature", "salinity", "metresPerUnit", "phytoplankton", "cdom", "particles", "bottom"};
    return keys;
}

// The keys each table may hold.
const std::map<std::string, std::set<std::string>>& Known_Keys() {
    static const std::map<std::string, std::set<std::string>> keys = {
        {"water",
         {"shape",
          "radius",
          "depth",
          "width",
          "length",
          "slopeOffset",
          "slope",
          "index",
          "absorption",
          "scattering",
          "extraAttenuation",
          "baseAttenuation",
          "depolarisation",
          "temperature",
          "salinity",
          "metresPerUnit",
          "phytoplankton",
          "cdom",
          "particles",
          "bottom"}},
        {"bottom", {"reflectance"}},
        {"particles", {"coef650", "phase", "scattering"}},
        {"sun", {"elevation", "azimuth", "spectrum", "aerosol550"}},
        {"eye", {"position"}},
        {"camera", {"lookAt", "direction", "fov", "width", "height"}},
        {"include", {"bottom", "water", "particles", "skyReflection"}},
        {"colour", {"xBar", "yBar", "zBar"}},
        {"ground", {"reflectance"}},
        {"picture", {"exposure"}},
        {"surface", {"wind", "direction", "seed", "ripples"}},
        {"sky", {"kind"}},
        {"shore", {"groundReflectance", "bankHeight", "bankReflectance", "crownDepth"}},
        {"radiance", {"scattering", "streams", "fourierTerms", "opticalDepthStep", "directions"}},
        {"sampling",
         {"pixelsPerUnit", "sampleStep", "splatSigma", "depthStep", "projectionDensity",
          "tolerance", "sweepLimit", "skyRows", "skyColumns"}},
    };
    return keys;
}

class Reader {
public:
    Reader(const toml::table& root, const std::string& path)
        : root_(root), base_(fs::path(path).parent_path()) {
        scene.path = path;
        scene.optics.bottom = BottomReflectance{0.2, std::nullopt};
    }

    ViewScene scene;
    std::vector<SceneProblem> problems;

    void Problem(const std::string& key, long line, const std::string& what) {
        problems.push_back({key, line, what});
    }

    void Check_Names() {
        const auto& known = Known_Keys();
        for (const auto& [key, node] : root_) {
            const std::string name(key.str());
            const auto table = known.find(name);
            if (table == known.end()) {
                Problem(name, Line_Of(node),
                        "unknown table (water, bottom, particles, sun, eye, camera, include, "
                        "radiance, colour, ground, picture, sampling, surface, sky, shore)");
                continue;
            }
            const toml::table* t = node.as_table();
            if (t == nullptr) {
                Problem(name, Line_Of(node), "expected a table [" + name + "]");
                continue;
            }
            for (const auto& [inner, innerNode] : *t) {
                const std::string innerName(inner.str());
                scene.lines[name + "." + innerName] = Line_Of(innerNode);
                if (!table->second.contains(innerName)) {
                    std::string list;
                    for (const std::string& k : table->second)
                        list += (list.empty() ? "" : ", ") + k;
                    Problem(name + "." + innerName, Line_Of(innerNode),
                            "unknown key in [" + name + "] (" + list + ")");
                }
            }
        }
    }

    const toml::node* Node(const std::string& table, const std::string& key) const {
        const toml::table* t = root_[table].as_table();
        return t ? t->get(key) : nullptr;
    }

    // The node of table.key, or null (reported missing when `required`).
    const toml::node* Given(const std::string& table, const std::string& key, bool required,
                            const char* meaning) {
        const toml::node* node = Node(table, key);
        if (node == nullptr && required)
            Problem(table + "." + key, 0, std::string("missing: ") + meaning);
        return node;
    }

    // A real; `required` reports it missing.
    std::optional<double> Real(const std::string& table, const std::string& key, bool required,
                               const char* meaning) {
        const std::string name = table + "." + key;
        const toml::node* node = Given(table, key, required, meaning);
        if (node == nullptr) return std::nullopt;
        if (!node->is_number()) {
            Problem(name, Line_Of(*node), std::string("expected a number (") + meaning + ")");
            return std::nullopt;
        }
        const double v = node->value<double>().value_or(0);
        if (!std::isfinite(v)) {
            Problem(name, Line_Of(*node), "expected a finite number");
            return std::nullopt;
        }
        return v;
    }

    // A real that must satisfy `ok`, else `rule` is reported.
    void Real_Into(double& out, const std::string& table, const std::string& key, bool required,
                   const char* meaning, bool (*ok)(double), const char* rule) {
        const std::optional<double> v = Real(table, key, required, meaning);
        if (!v) return;
        if (ok && !ok(*v)) {
            Problem(table + "." + key, scene.Line(table + "." + key),
                    std::string("expected ") + rule + ", found " + Toml_Real(*v));
            return;
        }
        out = *v;
    }

    // A real checked against the range of its key (View_Key_Range).
    void Real_Into(double& out, const std::string& table, const std::string& key, bool required,
                   const char* meaning) {
        const std::optional<double> v = Real(table, key, required, meaning);
        if (!v) return;
        const ValueRange& range = *View_Key_Range(table + "." + key);
        if (!range.Holds(*v)) {
            Problem(table + "." + key, scene.Line(table + "." + key),
                    std::string("expected ") + range.rule + ", found " + Toml_Real(*v));
            return;
        }
        out = *v;
    }

    std::optional<long long> Integer(const std::string& table, const std::string& key,
                                     bool required, const char* meaning) {
        const std::string name = table + "." + key;
        const toml::node* node = Given(table, key, required, meaning);
        if (node == nullptr) return std::nullopt;
        if (!node->is_integer()) {
            Problem(name, Line_Of(*node), std::string("expected an integer (") + meaning + ")");
            return std::nullopt;
        }
        return node->value<long long>();
    }

    std::optional<bool> Boolean(const std::string& table, const std::string& key) {
        const toml::node* node = Node(table, key);
        if (node == nullptr) return std::nullopt;
        if (!node->is_boolean()) {
            Problem(table + "." + key, Line_Of(*node), "expected true or false");
            return std::nullopt;
        }
        return node->value<bool>();
    }

    std::optional<std::vector<double>> Numbers(const std::string& table, const std::string& key,
                                               std::size_t count, bool required,
                                               const char* meaning) {
        const std::string name = table + "." + key;
        const toml::node* node = Given(table, key, required, meaning);
        if (node == nullptr) return std::nullopt;
        const toml::array* array = node->as_array();
        if (array == nullptr || array->size() != count) {
            Problem(name, Line_Of(*node),
                    "expected an array of " + std::to_string(count) + " numbers (" + meaning + ")");
            return std::nullopt;
        }
        std::vector<double> values;
        for (const toml::node& element : *array) {
            if (!element.is_number() || !std::isfinite(element.value<double>().value_or(0))) {
                Problem(name, Line_Of(element), "expected finite numbers");
                return std::nullopt;
            }
            values.push_back(element.value<double>().value_or(0));
        }
        return values;
    }

    // A spectrum: one number (flat), 70 numbers, or { file, column, scale }.
    // A spectrum, each band finite and from 0 to largestValue: every spectrum of a view scene
    // is a coefficient, a reflectance, an irradiance or a colour-matching function, none of
    // which can be negative, and larger values would overflow the formulas' products.
    void Spectrum(SpectralArray& out, const std::string& table, const std::string& key,
                  bool required, const char* meaning) {
        const std::size_t before = problems.size();
        Spectrum_Values(out, table, key, required, meaning);
        if (problems.size() != before || !Node(table, key)) return;
        const std::string name = table + "." + key;
        for (std::size_t band = 1; band <= bandCount; ++band)
            if (!(out[band] >= 0 && out[band] <= largestValue)) {
                Problem(name, scene.Line(name),
                        "band " + std::to_string(band) + ": expected a finite value from 0 to " +
                            Toml_Real(largestValue) + ", found " + Toml_Real(out[band]));
                return;
            }
    }

    void Spectrum_Values(SpectralArray& out, const std::string& table, const std::string& key,
                         bool required, const char* meaning) {
        const std::string name = table + "." + key;
        const toml::node* node = Given(table, key, required, meaning);
        if (node == nullptr) return;
        const long line = Line_Of(*node);
        if (node->is_number()) {
            const double v = node->value<double>().value_or(0);
            for (std::size_t band = 1; band <= bandCount; ++band) out[band] = v;
            return;
        }
        if (const toml::array* array = node->as_array()) {
            if (array->size() != bandCount) {
                Problem(
                    name, line,
                    "expected 70 numbers, one per band, found " + std::to_string(array->size()));
                return;
            }
            for (std::size_t i = 0; i < bandCount; ++i) {
                if (!(*array)[i].is_number()) {
                    Problem(name, Line_Of((*array)[i]),
                            "band " + std::to_string(i + 1) + ": expected a number");
                    return;
                }
                out[i + 1] = (*array)[i].value<double>().value_or(0);
            }
            return;
        }
        const toml::table* reference = node->as_table();
        if (reference == nullptr) {
            Problem(name, line,
                    "expected a number, 70 numbers or { file = \"...\", column = \"...\" }");
            return;
        }
        std::optional<std::string> file, column;
        double scale = 1;
        for (const auto& [k, v] : *reference) {
            const std::string inner(k.str());
            if ((inner == "file" || inner == "column") && v.is_string())
                (inner == "file" ? file : column) = v.value<std::string>();
            else if (inner == "scale" && v.is_number())
                scale = v.value<double>().value_or(1);
            else {
                Problem(name + "." + inner, Line_Of(v),
                        "expected file = \"...\", column = \"...\" or scale = number");
                return;
            }
        }
        if (!file || !column) {
            Problem(name, line, "a spectrum file needs file = \"...\" and column = \"...\"");
            return;
        }
        const fs::path path = fs::path(*file).is_absolute() ? fs::path(*file) : base_ / *file;
        std::vector<double> values;
        if (const std::optional<std::string> bad = Read_Band_Column(path, *file, *column, values)) {
            Problem(name, line, *bad);
            return;
        }
        if (values.size() != bandCount) {
            Problem(name, line,
                    *file + ": expected 70 values, one per band, found " +
                        std::to_string(values.size()));
            return;
        }
        for (std::size_t i = 0; i < bandCount; ++i) out[i + 1] = values[i] * scale;
    }

    // particles.phase: "fitted", or { file = "<mode H result>" } for the tabulated phase.
    void Phase() {
        const toml::node* node = Node("particles", "phase");
        if (node == nullptr) return;
        const long line = Line_Of(*node);
        if (node->is_string()) {
            if (node->value<std::string>() == "fitted") return;
            Problem("particles.phase", line,
                    "expected \"fitted\" or { file = \"<mode H result file>\" }");
            return;
        }
        const toml::table* reference = node->as_table();
        const toml::node* file = reference ? reference->get("file") : nullptr;
        if (file == nullptr || !file->is_string() || reference->size() != 1) {
            Problem("particles.phase", line,
                    "expected \"fitted\" or { file = \"<mode H result file>\" }");
            return;
        }
        const std::string name = file->value<std::string>().value_or("");
        const fs::path path = fs::path(name).is_absolute() ? fs::path(name) : base_ / name;
        std::string text;
        if (const std::optional<std::string> problem = Read_Input_File(path, text)) {
            Problem("particles.phase", line, *problem);
            return;
        }
        MieSweepResult mie;
        if (const std::optional<std::string> bad = Read_Mie_Sweep_Result(text, mie)) {
            Problem("particles.phase", line, name + ": " + *bad);
            return;
        }
        scene.phase = PhaseChoice::Tabulated;
        scene.optics.phaseTable = PhaseTable{mie.angleCount, std::move(mie.phaseTable)};
    }

    // The particles given by the scene itself: a coefficient at 650 nm, and the fitted
    // phase function or a tabulated one from a mode H result with its own spectrum.
    void Own_Particles() {
        ViewScene& s = scene;
        WaterOptics& o = s.optics;
        Real_Into(
            o.particleCoef650, "particles", "coef650", false, "",
            [](double v) { return v >= 0 && v <= largestValue; }, "a coefficient from 0 to 1e30");
        for (std::size_t band = 1; band <= bandCount; ++band)
            o.particleScattering[band] = Fitted_Law_Scattering(o.particleCoef650, band);
        Phase();
        if (s.phase == PhaseChoice::Tabulated) {
            Spectrum(o.particleScattering, "particles", "scattering", false, "");
            if (s.shape == WaterShape::Lake)
                Problem("particles.phase", s.Line("particles.phase"),
                        "a tabulated phase function needs a section (mode U has no round-lake "
                        "layout); use \"fitted\" for a lake");
        } else if (Node("particles", "scattering")) {
            Problem("particles.scattering", s.Line("particles.scattering"),
                    "only with a tabulated phase function (particles.phase = { file = ... })");
        }
    }

    // bottom.reflectance: one number, or a spectrum (70 numbers or a CSV column).
    void Bottom_Reflectance() {
        ViewScene& s = scene;
        const toml::node* node = Node("bottom", "reflectance");
        if (node == nullptr || node->is_number()) {
            Real_Into(s.optics.bottom->mean, "bottom", "reflectance", false, "");
            return;
        }
        SpectralArray spectrum{};
        const std::size_t before = problems.size();
        Spectrum(spectrum, "bottom", "reflectance", false, "");
        if (problems.size() != before) return;
        Set_Bottom_Spectrum(spectrum, "bottom.reflectance");
    }

    void Set_Bottom_Spectrum(const SpectralArray& spectrum, const std::string& key) {
        for (std::size_t band = 1; band <= bandCount; ++band)
            if (!(spectrum[band] >= 0 && spectrum[band] <= 1)) {
                Problem(key, scene.Line(key),
                        "band " + std::to_string(band) +
                            ": expected a reflectance from 0 to 1, "
                            "found " +
                            Toml_Real(spectrum[band]));
                return;
            }
        scene.optics.bottom = BottomReflectance{Mean_Reflectance(spectrum), spectrum};
    }

    // The water's absorption and scattering: as spectra (water.absorption and
    // water.scattering), or computed from the constituents that [water] names. A [water]
    // that gives neither holds pure water and whatever constituents it names.
    void Water_Optics() {
        ViewScene& s = scene;
        const toml::table* water = root_["water"].as_table();
        const bool spectra = Node("water", "absorption") || Node("water", "scattering");
        bool constituents = false, bottomTypes = false;
        if (water)
            for (const auto& [key, node] : *water) {
                const std::string name(key.str());
                if (Constituent_Keys().count(name))
                    (name == "bottom" ? bottomTypes : constituents) = true;
            }
        const bool bySpectra = water == nullptr || (spectra && !constituents);
        const long line = water ? Line_Of(*root_.get("water")) : 0;
        s.particlesByConstituents =
            !bySpectra && (water->get("phytoplankton") || water->get("particles"));
        if (bySpectra) {
            Spectrum(s.optics.absorption, "water", "absorption", true,
                     "absorption of the water per band");
            Spectrum(s.optics.waterScattering, "water", "scattering", true,
                     "scattering of the water per band");
            if (!bottomTypes) return;
        } else {
            for (const char* key : {"absorption", "scattering"})
                if (const toml::node* n = Node("water", key))
                    Problem(std::string("water.") + key, Line_Of(*n),
                            "computed from the constituents of [water] (line " +
                                std::to_string(line) + "); leave one of them out");
            s.byConstituents = true;
        }
        const std::size_t before = problems.size();
        WaterBody body = Read_Water_Body(*water, line, base_, problems, false);
        if (problems.size() != before) return;
        const WaterOptics optics = Water_Optics_Of(body);
        if (optics.bottom) {
            if (const toml::node* n = Node("bottom", "reflectance"))
                Problem("bottom.reflectance", Line_Of(*n),
                        "given here and by [[water.bottom]]; leave one of them out");
            Set_Bottom_Spectrum(*optics.bottom->spectrum, "water.bottom");
        }
        if (bySpectra) return;
        s.optics.absorption = optics.absorption;
        s.optics.waterScattering = optics.waterScattering;
        if (s.particlesByConstituents) {
            s.optics.particleScattering = optics.particleScattering;
            s.optics.particleCoef650 = optics.particleCoef650;
            // Their phase table, the mineral population's and phytoplankton's mixed; a
            // section with mineral particles renders it itself (mode U), a lake, or water
            // whose only particles are phytoplankton, the fitted law.
            s.optics.phaseTable = optics.phaseTable;
            s.optics.transferPhase = optics.transferPhase;
            if (body.population && s.shape == WaterShape::Section) s.phase = PhaseChoice::Tabulated;
        }
        s.body = std::move(body);
    }

    // The water body: its shape and size, its index and the attenuation it adds.
    void Read_Water_Shape() {
        ViewScene& s = scene;
        auto positive = [](double v) { return v > 0; };
        if (const toml::node* shape = Node("water", "shape")) {
            const std::string v = shape->value<std::string>().value_or("");
            if (v == "section")
                s.shape = WaterShape::Section;
            else if (v != "lake")
                Problem("water.shape", Line_Of(*shape), "expected \"lake\" or \"section\"");
        }
        if (s.shape == WaterShape::Lake) {
            Real_Into(s.lakeRadius, "water", "radius", true, "radius of the round lake");
            Real_Into(s.maxDepth, "water", "depth", true, "depth of the basin at the centre");
            for (const char* key : {"width", "length", "slope", "slopeOffset"})
                if (const toml::node* n = Node("water", key))
                    Problem(std::string("water.") + key, Line_Of(*n),
                            "belongs to a section (water.shape = \"section\")");
        } else {
            Real_Into(s.sectionWidth, "water", "width", true, "width of the section across",
                      positive, "a width above 0");
            Real_Into(s.sectionLength, "water", "length", true,
                      "length of the section towards the observer", positive, "a length above 0");
            const std::optional<double> slope = Real("water", "slope", false, "");
            if (slope && *slope != 0) {
                s.flatBottom = false;
                if (!(*slope > -80 && *slope < 80))
                    Problem("water.slope", s.Line("water.slope"),
                            "expected a slope between -80 and 80 degrees");
                s.slopeAngle = Degrees_To_Radians(*slope);
                Real_Into(s.slopeOffset, "water", "slopeOffset", true,
                          "depth of the sloping bottom at the far edge");
                // A floor rising towards the observer must stay below the surface.
                const double near = s.slopeOffset + std::tan(s.slopeAngle) * s.sectionLength;
                if (s.slopeOffset > 0 && s.sectionLength > 0 && !(near > 0)) {
                    char text[64];
                    std::snprintf(text, sizeof text, "%.6g", near);
                    Problem("water.slope", s.Line("water.slope"),
                            std::string("the floor would rise above the surface before the "
                                        "section's near edge (its depth there ") +
                                text + "); give a gentler slope or a deeper slopeOffset");
                }
            } else {
                Real_Into(s.maxDepth, "water", "depth", true, "depth of the flat bottom");
            }
            if (const toml::node* n = Node("water", "radius"))
                Problem("water.radius", Line_Of(*n), "belongs to a round lake");
        }
        Real_Into(
            s.waterIndex, "water", "index", false, "refractive index",
            [](double v) { return v >= 1 && v < 3; }, "an index from 1 to 3");
        Real_Into(
            s.baseAttenuation, "water", "baseAttenuation", false, "",
            [](double v) { return v >= 0 && v <= largestValue; }, "an attenuation from 0 to 1e30");
        Real_Into(
            s.depolarisation, "water", "depolarisation", false, "",
            [](double v) { return v >= 0 && v <= 1; }, "a ratio from 0 to 1");
        Spectrum(s.optics.extraAttenuation, "water", "extraAttenuation", false, "");
        if (s.shape == WaterShape::Lake)
            if (const toml::node* n = Node("water", "extraAttenuation"))
                Problem("water.extraAttenuation", Line_Of(*n),
                        "belongs to a section (the lake's modes have no extra attenuation)");
    }

    // The bottom, the water's optics and the particles: by spectra or by constituents.
    // A phase table must hold no negative value: the radiative transfer normalises it, and a
    // negative phase function is no scattering.
    void Phase_Table_Not_Negative() {
        const std::optional<PhaseTable>& table = scene.optics.phaseTable;
        if (!table || scene.particlesByConstituents) return;
        for (std::size_t i = 0; i < table->rows.size(); ++i)
            if (!(table->rows[i] >= 0)) {
                Problem("particles.phase", scene.Line("particles.phase"),
                        "band " +
                            std::to_string(i / static_cast<std::size_t>(2 * table->angleCount - 1) +
                                           1) +
                            ": expected phase values of at least 0, found " +
                            Toml_Real(table->rows[i]));
                return;
            }
    }

    void Read_Water_Optics() {
        ViewScene& s = scene;
        Bottom_Reflectance();
        Water_Optics();

        if (s.particlesByConstituents) {
            // The particles of the constituents: only "fitted" may be chosen here.
            const toml::node* phase = Node("particles", "phase");
            if (phase && phase->value<std::string>() == "fitted") {
                // The fitted law for every order of scattering too.
                s.phase = PhaseChoice::Fitted;
                s.optics.phaseTable.reset();
                s.optics.transferPhase.reset();
            } else if (phase) {
                Problem("particles.phase", Line_Of(*phase),
                        "the constituents of [water] give the particles' phase function; only "
                        "\"fitted\" may be chosen instead");
            }
            for (const char* key : {"coef650", "scattering"})
                if (const toml::node* n = Node("particles", key))
                    Problem(std::string("particles.") + key, Line_Of(*n),
                            "computed from the particles of [water] (phytoplankton, particles); "
                            "leave one of them out");
        } else {
            Own_Particles();
            Phase_Table_Not_Negative();
        }
    }

    // The sun: its position, spectrum and the sky's aerosol.
    void Read_Sun() {
        ViewScene& s = scene;
        auto notNegative = [](double v) { return v >= 0; };
        double elevation = 0, azimuth = 0;
        Real_Into(elevation, "sun", "elevation", true, "elevation of the sun in degrees");
        Real_Into(azimuth, "sun", "azimuth", true, "azimuth of the sun in degrees");
        s.sunElevation = Degrees_To_Radians(elevation);
        s.sunAzimuth = Degrees_To_Radians(azimuth);
        Spectrum(s.sunSpectrum, "sun", "spectrum", true,
                 "direct normal irradiance of the sun per band");
        Real_Into(s.aerosol550, "sun", "aerosol550", false, "", notNegative,
                  "an aerosol coefficient of at least 0");
    }

    // The observer: the eye and the camera.
    void Read_Observer() {
        ViewScene& s = scene;
        if (const auto eye = Numbers("eye", "position", 3, true, "[x, y, height] of the eye")) {
            s.eye = {(*eye)[0], (*eye)[1], (*eye)[2]};
            if (!View_Key_Range("eye.position")->Holds(s.eye.z))
                Problem("eye.position", s.Line("eye.position"),
                        std::string("expected ") + View_Key_Range("eye.position")->rule);
        }
        const bool hasLookAt = Node("camera", "lookAt") != nullptr;
        const bool hasDirection = Node("camera", "direction") != nullptr;
        if (hasLookAt && hasDirection)
            Problem("camera.direction", s.Line("camera.direction"),
                    "give either camera.lookAt or camera.direction, not both");
        else if (!hasLookAt && !hasDirection)
            Problem("camera.lookAt", 0,
                    "missing: a point [x, y] on the water to look at (or camera.direction)");
        if (hasLookAt)
            if (const auto p = Numbers("camera", "lookAt", 2, false, "[x, y] on the water"))
                s.lookAt = std::array<double, 2>{(*p)[0], (*p)[1]};
        if (hasDirection)
            if (const auto d = Numbers("camera", "direction", 3, false, "[dx, dy, dz]")) {
                const Vec3 v{(*d)[0], (*d)[1], (*d)[2]};
                if (v.x == 0 && v.y == 0 && v.z == 0)
                    Problem("camera.direction", s.Line("camera.direction"),
                            "expected a direction other than [0, 0, 0]");
                else
                    s.direction = v;
            }
        double fov = 0;
        Real_Into(fov, "camera", "fov", true, "horizontal field of view in degrees");
        s.fieldOfView = Degrees_To_Radians(fov);
    }

    // What to include, the colour-matching functions and the ground.
    void Read_Include_And_Colour() {
        ViewScene& s = scene;
        for (auto [key, out] : {std::pair{"width", &s.width}, std::pair{"height", &s.height}})
            if (const auto v = Integer("camera", key, true, "picture size in pixels")) {
                if (*v < 1 || *v > 8192)
                    Problem(std::string("camera.") + key, s.Line(std::string("camera.") + key),
                            "expected 1 ... 8192 pixels, found " + std::to_string(*v));
                else
                    *out = static_cast<int>(*v);
            }

        for (auto [key, out] :
             {std::pair{"bottom", &s.includeBottom}, std::pair{"water", &s.includeWater},
              std::pair{"particles", &s.includeParticles},
              std::pair{"skyReflection", &s.includeSkyReflection}})
            if (const auto v = Boolean("include", key)) *out = *v;

        Spectrum(s.xBar, "colour", "xBar", true, "colour-matching function x-bar");
        Spectrum(s.yBar, "colour", "yBar", true, "colour-matching function y-bar");
        Spectrum(s.zBar, "colour", "zBar", true, "colour-matching function z-bar");
        Real_Into(
            s.groundReflectance, "ground", "reflectance", false, "",
            [](double v) { return v >= 0 && v <= 1; }, "a reflectance from 0 to 1");
    }

    // The sampling the scene sets instead of deriving it from the camera.
    void Read_Sampling() {
        ViewScene& s = scene;
        SamplingOverrides& o = s.sampling;
        for (auto [key, out] :
             {std::pair{"pixelsPerUnit", &o.pixelsPerUnit}, std::pair{"sampleStep", &o.sampleStep},
              std::pair{"splatSigma", &o.splatSigma}, std::pair{"depthStep", &o.depthStep},
              std::pair{"projectionDensity", &o.projectionDensity},
              std::pair{"tolerance", &o.tolerance}}) {
            const std::optional<double> v = Real("sampling", key, false, "");
            if (!v) continue;
            if (!(*v > 0))
                Problem(std::string("sampling.") + key, s.Line(std::string("sampling.") + key),
                        "expected a value above 0, found " + Toml_Real(*v));
            else
                *out = *v;
        }
        for (auto [key, out] :
             {std::pair{"sweepLimit", &o.sweepLimit}, std::pair{"skyRows", &o.skyRows},
              std::pair{"skyColumns", &o.skyColumns}})
            if (const auto v = Integer("sampling", key, false, "")) {
                if (*v < 1 || *v > 1000000)
                    Problem(std::string("sampling.") + key, s.Line(std::string("sampling.") + key),
                            "expected 1 ... 1000000, found " + std::to_string(*v));
                else
                    *out = static_cast<int>(*v);
            }
    }

    // The picture's exposure: "auto" (the 99.5th percentile of luminance to white) or the
    // luminance, in the picture's units, that maps to white.
    void Read_Picture() {
        const toml::node* node = Node("picture", "exposure");
        if (node == nullptr) return;
        if (node->is_string() && node->value<std::string>() == "auto") return;
        const std::optional<double> v = node->is_number() ? node->value<double>() : std::nullopt;
        if (!v || !(std::isfinite(*v) && *v > 0 && *v <= largestValue))
            Problem("picture.exposure", Line_Of(*node),
                    "expected \"auto\" or the luminance that maps to white, a number above 0 "
                    "(the picture's units, those of mode T's sky)");
        else
            scene.exposure = *v;
    }

    // A value checked by one of the surface library's rules: the rule's reason is the
    // problem.
    void Checked(const std::string& key, const std::optional<std::string>& problem) {
        if (problem) Problem(key, scene.Line(key), *problem);
    }

    // The wind and the wave field's seed ([surface]), the sky's kind ([sky]) and the bank
    // ([shore]), each in the range the surface library gives (the wind's and its direction's
    // in viewKeyRanges, built from it).
    void Read_Surface_Sky_And_Shore() {
        ViewScene& s = scene;
        SurfaceSettings& surface = s.surface;
        Real_Into(surface.wind, "surface", "wind", false, "wind speed in m/s at 12.5 m");
        double direction = std::numeric_limits<double>::quiet_NaN();
        Real_Into(direction, "surface", "direction", false,
                  "azimuth the wind blows towards, degrees");
        if (!std::isnan(direction)) surface.windAzimuth = Degrees_To_Radians(direction);
        if (const toml::node* node = Node("surface", "seed")) {
            const std::optional<double> seed =
                node->is_number() ? node->value<double>() : std::nullopt;
            if (!seed)
                Problem("surface.seed", Line_Of(*node),
                        "expected a whole number (the seed of the wave field)");
            else if (const std::optional<std::string> problem = Seed_Problem(*seed))
                Problem("surface.seed", Line_Of(*node), *problem);
            else
                surface.seed =
                    node->is_integer()
                        ? static_cast<std::uint64_t>(node->value<long long>().value_or(0))
                        : static_cast<std::uint64_t>(*seed);
        }
        if (const std::optional<bool> ripples = Boolean("surface", "ripples"))
            surface.ripples = *ripples;
        if (const toml::node* node = Node("sky", "kind")) {
            const std::optional<std::string> name = node->value<std::string>();
            if (!name)
                Problem("sky.kind", Line_Of(*node),
                        "expected the sky's kind: \"clear\", \"overcast\" or \"cie1\" ... "
                        "\"cie15\"");
            else if (const std::optional<std::string> problem = Sky_Kind_Problem(*name))
                Problem("sky.kind", Line_Of(*node), *problem);
            else
                s.sky = *Sky_Model_From_Name(*name);
        }
        if (const std::optional<double> height =
                Real("shore", "bankHeight", false, "height of the bank in the scene's unit")) {
            Checked("shore.bankHeight", Bank_Height_Problem(*height));
            if (!Bank_Height_Problem(*height)) s.shore.bankHeight = *height;
        }
        Real_Into(
            s.shore.crownDepth, "shore", "crownDepth", false, "",
            [](double v) { return v >= 0 && v <= 1; }, "a share of the bank's height from 0 to 1");
        // The ground around the water: [shore] groundReflectance, or [ground] reflectance as
        // scenes before the shore gave it; not both.
        if (Node("shore", "groundReflectance") && Node("ground", "reflectance"))
            Problem("shore.groundReflectance", s.Line("shore.groundReflectance"),
                    "the ground's reflectance is given twice (and as ground.reflectance, line " +
                        std::to_string(s.Line("ground.reflectance")) + "); leave one out");
        else
            Real_Into(
                s.groundReflectance, "shore", "groundReflectance", false, "",
                [](double v) { return v >= 0 && v <= 1; }, "a reflectance from 0 to 1");
        const std::size_t before = problems.size();
        Spectrum(s.shore.bankReflectance, "shore", "bankReflectance", s.shore.bankHeight > 0,
                 "the bank's reflectance spectrum");
        if (problems.size() == before && Node("shore", "bankReflectance"))
            for (std::size_t band = 1; band <= bandCount; ++band)
                if (!(s.shore.bankReflectance[band] <= 1)) {
                    Problem("shore.bankReflectance", s.Line("shore.bankReflectance"),
                            "band " + std::to_string(band) +
                                ": expected a reflectance from 0 to 1, found " +
                                Toml_Real(s.shore.bankReflectance[band]));
                    break;
                }
    }

    // How the water's own light is computed, and the radiative transfer's resolution.
    void Read_Radiance() {
        RadianceSettings& r = scene.radiance;
        if (const toml::node* node = Node("radiance", "scattering")) {
            const std::string v = node->value<std::string>().value_or("");
            if (v == "single")
                r.scattering = Scattering::Single;
            else if (v != "multiple")
                Problem("radiance.scattering", Line_Of(*node),
                        "expected \"multiple\" (all orders of scattering) or \"single\" (the "
                        "modes' single scattering)");
        }
        const auto integer = [&](const char* key, int& out, long long low, long long high,
                                 const char* what) {
            const std::optional<long long> v = Integer("radiance", key, false, what);
            if (!v) return;
            if (*v < low || *v > high)
                Problem(std::string("radiance.") + key, scene.Line(std::string("radiance.") + key),
                        std::string("expected ") + what + " from " + std::to_string(low) + " to " +
                            std::to_string(high) + ", found " + std::to_string(*v));
            else
                out = static_cast<int>(*v);
        };
        integer("streams", r.streams, 8, 128, "an even number of streams");
        if (r.streams % 2 != 0)
            Problem("radiance.streams", scene.Line("radiance.streams"),
                    "expected an even number of streams (as many up as down), found " +
                        std::to_string(r.streams));
        // Unless given, as many Fourier terms as the default's or the streams, the fewer.
        r.fourierTerms = std::min(r.fourierTerms, r.streams);
        integer("fourierTerms", r.fourierTerms, 1, 128, "a number of Fourier terms");
        if (r.fourierTerms > r.streams && r.streams % 2 == 0)
            Problem("radiance.fourierTerms", scene.Line("radiance.fourierTerms"),
                    "expected at most as many Fourier terms as streams (" +
                        std::to_string(r.streams) + "), found " + std::to_string(r.fourierTerms));
        if (const std::optional<double> step = Real("radiance", "opticalDepthStep", false, "")) {
            if (!(*step >= 0.005 && *step <= 1))
                Problem(
                    "radiance.opticalDepthStep", scene.Line("radiance.opticalDepthStep"),
                    "expected a step in optical depth from 0.005 to 1, found " + Toml_Real(*step));
            else
                r.opticalDepthStep = *step;
        }
        integer("directions", r.muCount, 8, 1024, "a number of directions");
    }

    void Read() {
        Read_Water_Shape();
        Read_Water_Optics();
        Read_Sun();
        Read_Observer();
        Read_Include_And_Colour();
        Read_Sampling();
        Read_Picture();
        Read_Surface_Sky_And_Shore();
        Read_Radiance();
        if (scene.radiance.scattering == Scattering::Single && Sky_Hides_Sun(scene.sky))
            Problem("sky.kind", scene.Line("sky.kind"),
                    "this sky hides the sun, and single scattering is of the sun's beam alone: "
                    "leave radiance.scattering at \"multiple\"");
        if (scene.radiance.scattering == Scattering::Multiple && problems.empty())
            Check_For_All_Orders();
    }

    // What the radiative transfer of all orders needs beyond what the modes need: water
    // denser than air, water that attenuates in every band, and a phase table with light in
    // every band whose particles scatter.
    void Check_For_All_Orders() {
        const ViewScene& s = scene;
        if (!(s.waterIndex > 1))
            Problem("water.index", s.Line("water.index"),
                    "expected an index above 1 for all orders of scattering (the surface's "
                    "total internal reflection)");
        for (std::size_t band = 1; band <= bandCount; ++band) {
            const WaterOptics& o = s.optics;
            if (!(o.absorption[band] + o.waterScattering[band] + o.particleScattering[band] +
                      o.extraAttenuation[band] + s.baseAttenuation >
                  0)) {
                Problem(s.byConstituents ? "water" : "water.absorption",
                        s.Line(s.byConstituents ? "water" : "water.absorption"),
                        "band " + std::to_string(band) +
                            ": the water neither absorbs nor scatters; all orders of scattering "
                            "need an attenuation above 0");
                break;
            }
        }
        if (s.optics.phaseTable && !s.particlesByConstituents) {
            const PhaseTable& t = *s.optics.phaseTable;
            const std::size_t angles = static_cast<std::size_t>(2 * t.angleCount - 1);
            for (std::size_t band = 1; band <= bandCount; ++band) {
                if (!(s.optics.particleScattering[band] > 0)) continue;
                double sum = 0;
                for (std::size_t k = 0; k < angles; ++k) sum += t.rows[(band - 1) * angles + k];
                if (!(sum > 0)) {
                    Problem("particles.phase", s.Line("particles.phase"),
                            "band " + std::to_string(band) +
                                ": the phase table holds no light where the particles scatter");
                    break;
                }
            }
        }
    }

private:
    const toml::table& root_;
    fs::path base_;
};

}  // namespace

double Cloud_Share(const SkyModel& sky) {
    if (sky.kind == SkyKind::Clear) return 0;
    if (Sky_Hides_Sun(sky)) return 1;
    return sky.cieType <= 10 ? 0.5 : 0;
}

bool Sky_Hides_Sun(const SkyModel& sky) {
    return sky.kind == SkyKind::Overcast || (sky.kind == SkyKind::CieGeneral && sky.cieType <= 5);
}

long ViewScene::Line(const std::string& key) const {
    const auto found = lines.find(key);
    return found == lines.end() ? 0 : found->second;
}

const ValueRange* View_Key_Range(std::string_view key) {
    for (const KeyRange& entry : viewKeyRanges)
        if (entry.key == key) return &entry.range;
    return Water_Key_Range(key);
}

ViewSceneRead Read_View_Scene(const std::string& text, const std::string& path) {
    ViewSceneRead result;
    const std::optional<toml::table> table = Parse_Scene_Text(text, path, result.problems);
    if (!table) return result;
    Reader reader(*table, path);
    reader.Check_Names();
    reader.Read();
    std::stable_sort(reader.problems.begin(), reader.problems.end(),
                     [](const SceneProblem& a, const SceneProblem& b) {
                         return (a.line == 0 ? LONG_MAX : a.line) <
                                (b.line == 0 ? LONG_MAX : b.line);
                     });
    result.problems = std::move(reader.problems);
    if (result.problems.empty()) result.scene = std::move(reader.scene);
    return result;
}

ViewSceneRead Read_View_Scene_File(const std::string& path) {
    std::string text;
    if (const std::optional<std::string> problem = Read_Input_File(path, text)) {
        ViewSceneRead result;
        result.problems.push_back({"", 0, *problem});
        return result;
    }
    return Read_View_Scene(text, path);
}

WaterSceneRead Read_Scene_Water(std::string_view text, const std::string& path) {
    WaterSceneRead read;
    const std::optional<toml::table> table = Parse_Scene_Text(text, path, read.problems);
    if (!table) return read;
    if (table->get("mode")) return Read_Mode_Scene_Water(text, path);
    ViewSceneRead view = Read_View_Scene(std::string(text), path);
    read.problems = std::move(view.problems);
    if (!view.scene) return read;
    if (view.scene->body) {
        read.body = std::move(view.scene->body);
    } else {
        const char* key =
            view.scene->lines.count("water.absorption") ? "water.absorption" : "water";
        read.problems.push_back({key, view.scene->Line(key),
                                 "the scene gives the water's spectra, not its constituents; "
                                 "lakelight-view reads them as they stand"});
    }
    return read;
}
