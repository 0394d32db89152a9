// The [water] table of a scene: constituents and their concentrations to the items of an
// image mode, through the water library.
#include "scene/scene_water.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "core/parallel.h"
#include "modes/modes.h"
#include "modes/water_items.h"
#include "scene/scene_internal.h"

namespace {

namespace fs = std::filesystem;

std::string Number_Text(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// What a number of a constituent must be.
enum class Bound { Any, AtLeastZero, AboveZero, AtLeastOne };

// The ranges of the numbers a person changes most, each checked by its table's reader below.
struct KeyRange {
    std::string_view key;
    ValueRange range;
};
constexpr KeyRange waterKeyRanges[] = {
    {"water.phytoplankton.chlorophyll", At_Least_Zero("a concentration of at least 0", "mg m⁻³")},
    {"water.cdom.absorption440", At_Least_Zero("an absorption of at least 0", "m⁻¹")},
    {"water.particles.concentration", At_Least_Zero("a concentration of at least 0", "g m⁻³")},
    {"water.bottom.fraction", At_Least_Zero("a fraction of at least 0", "")},
};

// Reads the keys of one table of [water], each once, and reports what is wrong with them:
// their values, and with `checkNames` the names it does not know.
class WaterKeys {
public:
    WaterKeys(const toml::table& table, std::string path, std::vector<SceneProblem>& problems,
              const std::vector<const char*>& known, bool checkNames = true)
        : table_(table),
          path_(std::move(path)),
          problems_(problems),
          known_(known.begin(), known.end()) {
        if (!checkNames) return;
        for (const auto& [key, node] : table_) {
            const std::string name(key.str());
            if (known_.count(name) || node.is_table() || node.is_array_of_tables()) continue;
            std::string names;
            for (const std::string& k : known_) names += (names.empty() ? "" : ", ") + k;
            Problem(name, Line_Of(node), "unknown name in [" + path_ + "] (" + names + ")");
        }
    }

    long Line() const { return Line_Of(table_); }
    bool Has(const char* key) const { return table_.get(key) != nullptr; }
    std::string Key(const char* key) const { return path_ + "." + key; }
    long Line(const char* key) const {
        const toml::node* node = table_.get(key);
        return node ? Line_Of(*node) : Line();
    }
    void Problem(const std::string& key, long line, std::string what) {
        problems_.push_back({path_ + "." + key, line, std::move(what)});
    }
    // A problem of the table as a whole, at its own line.
    void Table_Problem(std::string what) { problems_.push_back({path_, Line(), std::move(what)}); }

    // The number at `key`, checked against the range of its key in waterKeyRanges.
    double Number(const char* key, double fallback) {
        const ValueRange& range = *Water_Key_Range(Key(key));
        const toml::node* node = table_.get(key);
        if (node == nullptr) return fallback;
        if (!node->is_number()) {
            Problem(key, Line_Of(*node), "expected a number");
            return fallback;
        }
        const double value = node->value<double>().value_or(fallback);
        if (!range.Holds(value)) {
            Problem(key, Line_Of(*node),
                    std::string("expected ") +
                        (std::isfinite(value) ? range.rule : "a finite number") + ", found " +
                        Number_Text(value));
            return fallback;
        }
        return value;
    }

    double Number(const char* key, double fallback, Bound bound, const char* what = "a value") {
        const toml::node* node = table_.get(key);
        if (node == nullptr) return fallback;
        if (!node->is_number()) {
            Problem(key, Line_Of(*node), "expected a number");
            return fallback;
        }
        const double value = node->value<double>().value_or(fallback);
        const char* rule = nullptr;
        if (!std::isfinite(value))
            rule = "a finite number";
        else if (bound == Bound::AtLeastZero && value < 0)
            rule = "at least 0";
        else if (bound == Bound::AboveZero && value <= 0)
            rule = "above 0";
        else if (bound == Bound::AtLeastOne && value < 1)
            rule = "at least 1";
        if (rule) {
            Problem(
                key, Line_Of(*node),
                std::string("expected ") + what + " of " + rule + ", found " + Number_Text(value));
            return fallback;
        }
        return value;
    }

    long Integer(const char* key, long fallback, long minimum, const char* what) {
        const toml::node* node = table_.get(key);
        if (node == nullptr) return fallback;
        if (!node->is_integer()) {
            Problem(key, Line_Of(*node), "expected an integer");
            return fallback;
        }
        const int64_t value = node->as_integer()->get();
        if (value < minimum || value > 100000) {
            Problem(key, Line_Of(*node),
                    std::string(what) + " between " + std::to_string(minimum) +
                        " and 100000, found " + std::to_string(value));
            return fallback;
        }
        return static_cast<long>(value);
    }

    // A number within `range`, the range of the model that takes it (`model` names it).
    double Within(const char* key, double fallback, const ModelRange& range, const char* what,
                  const char* unit, const char* model) {
        const double value = Number(key, fallback, Bound::Any, what);
        if (value >= range.lowest && value <= range.highest) return value;
        Problem(key, Line(key),
                std::string("expected ") + what + " from " + Number_Text(range.lowest) + " to " +
                    Number_Text(range.highest) + unit + ", the range of " + model + ", found " +
                    Number_Text(value));
        return fallback;
    }

    std::string Text(const char* key, const std::string& fallback) {
        const toml::node* node = table_.get(key);
        if (node == nullptr) return fallback;
        if (!node->is_string()) {
            Problem(key, Line_Of(*node), "expected a string");
            return fallback;
        }
        return node->as_string()->get();
    }

private:
    const toml::table& table_;
    std::string path_;
    std::vector<SceneProblem>& problems_;
    std::set<std::string> known_;
};

std::vector<double> Bands() {
    return std::vector<double>(waterBands, 0.0);
}

// A reflectance spectrum: 70 numbers or a column of a CSV file.
std::optional<std::vector<double>> Read_Spectrum(const toml::node& node, const fs::path& base,
                                                 const std::string& key,
                                                 std::vector<SceneProblem>& problems) {
    std::vector<double> values;
    if (const toml::array* array = node.as_array()) {
        for (const toml::node& element : *array) {
            if (!element.is_number()) {
                problems.push_back({key, Line_Of(element), "expected numbers"});
                return std::nullopt;
            }
            values.push_back(element.value<double>().value_or(0.0));
        }
    } else if (const toml::table* reference = node.as_table()) {
        const std::optional<std::string> file = (*reference)["file"].value<std::string>();
        const std::optional<std::string> column = (*reference)["column"].value<std::string>();
        if (!file || !column) {
            problems.push_back(
                {key, Line_Of(node), "expected { file = \"...\", column = \"...\" }"});
            return std::nullopt;
        }
        const fs::path path = fs::path(*file).is_absolute() ? fs::path(*file) : base / *file;
        if (const std::optional<std::string> problem =
                Read_Band_Column(path, *file, *column, values)) {
            problems.push_back({key, Line_Of(node), *problem});
            return std::nullopt;
        }
    } else {
        problems.push_back({key, Line_Of(node), "expected 70 numbers or { file, column }"});
        return std::nullopt;
    }
    if (values.size() != waterBands) {
        problems.push_back(
            {key, Line_Of(node),
             "expected 70 values (one per band), found " + std::to_string(values.size())});
        return std::nullopt;
    }
    for (double v : values)
        if (!(v >= 0 && v <= 1)) {
            problems.push_back(
                {key, Line_Of(node), "expected reflectances from 0 to 1, found " + Number_Text(v)});
            return std::nullopt;
        }
    return values;
}

// The coefficients a constituent's numbers give, band by band, must be ones the light can be
// worked out with: finite and at most 1e30 per metre (a chlorophyll of 1e308, or a slope of
// -100 per nm, gives coefficients beyond any number).
constexpr double largestDerivedCoefficient = 1e30;
void Check_Derived(WaterKeys& keys, std::initializer_list<const std::vector<double>*> spectra) {
    for (const std::vector<double>* spectrum : spectra)
        for (const double v : *spectrum)
            if (!(std::isfinite(v) && std::abs(v) <= largestDerivedCoefficient)) {
                keys.Table_Problem(
                    "expected numbers whose absorption and scattering are finite, at most 1e30 "
                    "per metre at every band");
                return;
            }
}

void Read_Phytoplankton(WaterKeys keys, WaterBody& body) {
    const double chl = keys.Number("chlorophyll", 0);
    body.chlorophyll = chl;
    ChlScatteringLaw law;
    law.coefficient550 = keys.Number("scattering550", law.coefficient550, Bound::AtLeastZero);
    law.chlExponent = keys.Number("chlExponent", law.chlExponent, Bound::Any);
    law.wavelengthExponent = keys.Number("wavelengthExponent", law.wavelengthExponent, Bound::Any);
    Phytoplankton_Absorption(chl, body.phytoAbsorption);
    Phytoplankton_Scattering(chl, law, body.phytoScattering);
    Check_Derived(keys, {&body.phytoAbsorption, &body.phytoScattering});
}

void Read_Cdom(WaterKeys keys, WaterBody& body) {
    const double a440 = keys.Number("absorption440", 0);
    const double slope = keys.Number("slope", 0.0165, Bound::Any);
    Exponential_Absorption(a440, 440, slope, body.cdomAbsorption);
    Check_Derived(keys, {&body.cdomAbsorption});
}

void Read_Particles(WaterKeys keys, WaterBody& body, int threads) {
    const double a443 = keys.Number("absorption443", 0, Bound::AtLeastZero, "an absorption");
    const double slope = keys.Number("absorptionSlope", 0.0123, Bound::Any);
    Exponential_Absorption(a443, 443, slope, body.particleAbsorption);
    Check_Derived(keys, {&body.particleAbsorption});
    const double mass = keys.Number("concentration", 0);
    ParticleMaterial material;
    material.density = keys.Number("density", material.density, Bound::AboveZero, "a density");
    material.indexRe = keys.Number("indexRe", material.indexRe, Bound::Any);
    material.indexIm = keys.Number("indexIm", material.indexIm, Bound::Any);
    material.mediumIndex = keys.Number("mediumIndex", material.mediumIndex, Bound::Any);
    body.angleCount =
        static_cast<int>(keys.Integer("angleCount", 91, 2, "expected an angle count"));
    const long count = keys.Integer("sizeCount", 100, 0, "expected a number of sizes");
    const std::string kind = keys.Text("distribution", "lognormal");
    SizeNodes sizes;
    const char* radiusKey = "medianRadius";
    if (kind == "lognormal") {
        const double median = keys.Number("medianRadius", 1.0, Bound::AboveZero, "a radius");
        const double sigma =
            keys.Number("geometricStd", 1.5, Bound::AtLeastOne, "a geometric standard deviation");
        const double low = keys.Number("minRadius", Lognormal_Min_Radius(median, sigma),
                                       Bound::AboveZero, "a radius");
        const double high = keys.Number("maxRadius", Lognormal_Max_Radius(median, sigma),
                                        Bound::AboveZero, "a radius");
        if (keys.Has("maxRadius")) radiusKey = "maxRadius";
        if (low > high)
            keys.Problem("minRadius", keys.Line("minRadius"),
                         "minRadius " + Number_Text(low) + " is above maxRadius " +
                             Number_Text(high) + ": the size distribution holds no sizes");
        else if (count > 0)
            sizes = Lognormal_Sizes(median, sigma, low, high, static_cast<int>(count));
    } else if (kind == "powerlaw") {
        radiusKey = "maxRadius";
        const double low = keys.Number("minRadius", 0.2, Bound::AboveZero, "a radius");
        const double high = keys.Number("maxRadius", 20.0, Bound::AboveZero, "a radius");
        const double exponent = keys.Number("slope", 4.0, Bound::Any);
        if (low > high)
            keys.Problem("minRadius", keys.Line("minRadius"),
                         "minRadius " + Number_Text(low) + " is above maxRadius " +
                             Number_Text(high) + ": the size distribution holds no sizes");
        else if (count > 0)
            sizes = Power_Law_Sizes(low, high, exponent, static_cast<int>(count));
    } else {
        keys.Problem("distribution", keys.Line("distribution"),
                     "expected \"lognormal\" or \"powerlaw\", found \"" + kind + "\"");
        return;
    }
    if (count == 0) {
        keys.Problem("sizeCount", keys.Line("sizeCount"),
                     "sizeCount 0: the size distribution holds no sizes");
        return;
    }
    if (sizes.radius.empty()) return;
    if (const std::optional<std::string> problem =
            Particle_Population_Problem(sizes, material, body.angleCount)) {
        // Mode H's refusals name its own items; they are the keys of this table.
        const char* key = radiusKey;
        if (problem->rfind("particleIndexRe", 0) == 0) key = "indexRe";
        if (problem->rfind("particleIndexIm", 0) == 0) key = "indexIm";
        if (problem->rfind("mediumIndex", 0) == 0) key = "mediumIndex";
        keys.Problem(key, keys.Line(key), *problem + " (the limits of mode H)");
        return;
    }
    body.population =
        Particle_Population_Scattering(sizes, material, mass, body.angleCount, threads);
    body.particleScattering = body.population->scattering;
    Check_Derived(keys, {&body.particleScattering});
}

void Read_Bottom(const toml::node& node, const fs::path& base, WaterBody& body,
                 std::vector<SceneProblem>& problems) {
    const toml::array* types = node.as_array();
    if (types == nullptr || !node.is_array_of_tables()) {
        problems.push_back({"water.bottom", Line_Of(node),
                            "expected [[water.bottom]] tables, each with reflectance and "
                            "fraction"});
        return;
    }
    std::vector<std::vector<double>> reflectances;
    std::vector<double> fractions;
    double sum = 0;
    for (const toml::node& element : *types) {
        const toml::table& type = *element.as_table();
        WaterKeys keys(type, "water.bottom", problems, {"name", "reflectance", "fraction"});
        const double fraction = keys.Number("fraction", -1);
        const toml::node* reflectance = type.get("reflectance");
        if (reflectance == nullptr || !keys.Has("fraction")) {
            keys.Problem(reflectance ? "fraction" : "reflectance", keys.Line(),
                         "missing: every bottom type needs reflectance and fraction");
            return;
        }
        const std::optional<std::vector<double>> spectrum =
            Read_Spectrum(*reflectance, base, "water.bottom.reflectance", problems);
        if (!spectrum || fraction < 0) return;
        reflectances.push_back(*spectrum);
        fractions.push_back(fraction);
        sum += fraction;
    }
    if (std::fabs(sum - 1) > 1e-9) {
        problems.push_back(
            {"water.bottom.fraction", Line_Of(*types->get(0)),
             "the fractions of the bottom types sum to " + Number_Text(sum) + ", expected 1"});
        return;
    }
    std::vector<double> mixture = Bands();
    Bottom_Mixture(reflectances, fractions, mixture);
    body.bottomReflectance = mixture;
}

}  // namespace

const ValueRange* Water_Key_Range(std::string_view key) {
    for (const KeyRange& entry : waterKeyRanges)
        if (entry.key == key) return &entry.range;
    return nullptr;
}

std::vector<double> Mixed_Phase_Table(const WaterBody& body) {
    const int n = body.angleCount;
    const std::size_t angles = static_cast<std::size_t>(2 * n - 1);
    const LogLogCoefficients polynomial = Engine_Particle_Phase_Coefficients();
    const double integral = Log_Log_Phase_Integral(polynomial);
    std::vector<double> phyto(angles);
    for (std::size_t k = 0; k < angles; ++k) {
        const double degrees = std::max(0.1, static_cast<double>(k) * 90.0 / (n - 1));
        phyto[k] = Log_Log_Phase(polynomial, degrees) / integral;
    }
    std::vector<double> table(waterBands * angles, 0.0);
    for (std::size_t b = 0; b < waterBands; ++b) {
        const double bMineral = body.population ? body.particleScattering[b] : 0.0;
        const double bPhyto = body.phytoScattering[b];
        const double total = bMineral + bPhyto;
        for (std::size_t k = 0; k < angles; ++k) {
            const double mineral = body.population ? body.population->phase[b * angles + k] : 0.0;
            table[b * angles + k] =
                total > 0 ? (bMineral * mineral + bPhyto * phyto[k]) / total : 0.0;
        }
    }
    return table;
}

WaterBody Read_Water_Body(const toml::table& water, long line, const fs::path& base,
                          std::vector<SceneProblem>& problems, bool checkNames) {
    WaterBody body;
    body.line = line;
    for (std::vector<double>* spectrum :
         {&body.waterAbsorption, &body.waterScattering, &body.phytoAbsorption,
          &body.phytoScattering, &body.cdomAbsorption, &body.particleAbsorption,
          &body.particleScattering})
        *spectrum = Bands();

    // The values of [water] itself are checked here whoever checks its names: the view's
    // reader used to drop their problems with the names' and took the defaults instead.
    WaterKeys keys(water, "water", problems, {"temperature", "salinity", "metresPerUnit"},
                   checkNames);
    constexpr const char* pureWaterModel =
        "the pure water model (Zhang, Hu and He 2009; Quan and Fry 1995)";
    const double temperature = keys.Within("temperature", 20, pureWaterTemperatureC,
                                           "a temperature", " degrees Celsius", pureWaterModel);
    const double salinity = keys.Within("salinity", 0, pureWaterSalinity, "a salinity",
                                        " practical salinity units", pureWaterModel);
    body.metresPerUnit = keys.Number("metresPerUnit", 1, Bound::AboveZero, "a length");
    Pure_Water_Absorption(body.waterAbsorption);
    Pure_Water_Scattering(temperature, salinity, body.waterScattering);
    const int threads = Thread_Count();
    for (const auto& [key, part] : water) {
        const std::string name(key.str());
        const toml::table* sub = part.as_table();
        if (name == "bottom") {
            Read_Bottom(part, base, body, problems);
        } else if (sub == nullptr) {
            if (checkNames && part.is_array_of_tables())
                problems.push_back(
                    {"water." + name, Line_Of(part),
                     "unknown constituent (phytoplankton, cdom, particles, bottom)"});
            continue;  // otherwise a value of [water] itself, checked above
        } else if (name == "phytoplankton") {
            Read_Phytoplankton(
                WaterKeys(*sub, "water.phytoplankton", problems,
                          {"chlorophyll", "scattering550", "chlExponent", "wavelengthExponent"}),
                body);
        } else if (name == "cdom") {
            Read_Cdom(WaterKeys(*sub, "water.cdom", problems, {"absorption440", "slope"}), body);
        } else if (name == "particles") {
            Read_Particles(WaterKeys(*sub, "water.particles", problems,
                                     {"absorption443", "absorptionSlope", "concentration",
                                      "density", "indexRe", "indexIm", "mediumIndex",
                                      "distribution", "medianRadius", "geometricStd", "minRadius",
                                      "maxRadius", "slope", "sizeCount", "angleCount"}),
                           body, threads);
        } else if (checkNames) {
            problems.push_back({"water." + name, Line_Of(part),
                                "unknown constituent (phytoplankton, cdom, particles, bottom)"});
        }
    }
    return body;
}

namespace {

// The body's bottom mixture as the bottom modes take it: its mean and its spectrum.
std::optional<BottomReflectance> Body_Bottom(const WaterBody& body) {
    if (!body.bottomReflectance) return std::nullopt;
    SpectralArray spectrum{};
    for (std::size_t band = 1; band <= bandCount; ++band)
        spectrum[band] = (*body.bottomReflectance)[band - 1];
    return BottomReflectance{Mean_Reflectance(spectrum), spectrum};
}

// Inserts the items that [water] fills into the scene's table, each refused where the
// scene gives it too.
void Insert_Water_Items(toml::table& table, const std::vector<WaterItem>& items, WaterBody& body,
                        std::vector<SceneProblem>& problems) {
    for (const WaterItem& item : items) {
        if (const toml::node* given = table.get(item.name)) {
            problems.push_back(
                {item.name, Line_Of(*given),
                 "given here and filled by [water] (line " + std::to_string(body.line) +
                     (item.name == "angleCount" ? "); set water.particles.angleCount instead"
                                                : "); leave one of them out")});
            continue;
        }
        switch (item.kind) {
            case WaterItem::Kind::Real: table.insert(item.name, item.values.front()); break;
            case WaterItem::Kind::Count:
                table.insert(item.name, static_cast<int64_t>(item.values.front()));
                break;
            case WaterItem::Kind::Reals: {
                toml::array values;
                for (double v : item.values) values.push_back(v);
                table.insert(item.name, std::move(values));
                break;
            }
        }
        body.filled.push_back(item.name + " = " + item.source);
    }
}

}  // namespace

AnglePhaseTable Transfer_Phase_Table(const WaterBody& body) {
    // The angles: fine towards 0 degrees, where the forward peaks hold much of the scattering
    // (0, then 0.01 ... 10 degrees in 60 steps even in the logarithm), then every degree.
    AnglePhaseTable table;
    table.anglesDeg.push_back(0);
    for (int k = 0; k <= 60; ++k) table.anglesDeg.push_back(0.01 * std::pow(1000.0, k / 60.0));
    for (int degrees = 11; degrees <= 180; ++degrees) table.anglesDeg.push_back(degrees);
    const std::size_t angles = table.anglesDeg.size();
    // Phytoplankton: per band the Fournier-Forand form of Mobley et al. (2002) with the
    // backscattering ratio of Morel and Maritorena (2001) at the body's chlorophyll. Its
    // forward peak grows without bound (with the small slopes of algae, near 3, up to half
    // of its light lies within 0.01 degree); at 0 degrees the table takes the value whose
    // straight line to the 0.01-degree value holds all of it, so that the row integrates to 1
    // and keeps the form's backscattering.
    const auto phytoplankton = [&](std::size_t band, std::vector<double>& row) {
        const double slope =
            Fournier_Forand_Slope(Phytoplankton_Backscatter_Ratio(
                                      body.chlorophyll, Water_Band_Nm(static_cast<int>(band))),
                                  fournierForandIndex);
        for (std::size_t k = 1; k < angles; ++k)
            row[k] = Fournier_Forand_Phase(Degrees_To_Radians(table.anglesDeg[k]),
                                           fournierForandIndex, slope);
        const double first = Degrees_To_Radians(table.anglesDeg[1]);
        const double within = 1 - Fournier_Forand_Beyond(first, fournierForandIndex, slope);
        // 2 pi int_0^first (p0 + (p1 - p0) t / first) t dt = 2 pi first^2 (p0 / 6 + p1 / 3).
        row[0] = 6 * (within / (twoPi * first * first) - row[1] / 3);
    };
    std::vector<double> phyto(angles, 0.0);
    // The mineral population: its Mie phase table, linear between its angles.
    const std::size_t mineralAngles = static_cast<std::size_t>(2 * body.angleCount - 1);
    const double mineralStep = 180.0 / static_cast<double>(mineralAngles - 1);
    table.rows.assign(waterBands * angles, 0.0);
    for (std::size_t b = 0; b < waterBands; ++b) {
        const double bMineral = body.population ? body.particleScattering[b] : 0.0;
        const double bPhyto = body.phytoScattering[b];
        const double total = bMineral + bPhyto;
        if (!(total > 0)) continue;
        if (bPhyto > 0) phytoplankton(b, phyto);
        for (std::size_t k = 0; k < angles; ++k) {
            double mineral = 0;
            if (body.population) {
                const double at = table.anglesDeg[k] / mineralStep;
                const std::size_t i = std::min(static_cast<std::size_t>(at), mineralAngles - 2);
                const double f = at - static_cast<double>(i);
                const double* row = body.population->phase.data() + b * mineralAngles;
                mineral = row[i] + (row[i + 1] - row[i]) * f;
            }
            table.rows[b * angles + k] = (bMineral * mineral + bPhyto * phyto[k]) / total;
        }
    }
    return table;
}

WaterOptics Water_Optics_Of(const WaterBody& body) {
    WaterOptics optics;
    const double unit = body.metresPerUnit;
    const std::vector<double> absorption = body.Total_Absorption();
    const std::vector<double> particles = body.Particle_Scattering_Total();
    for (std::size_t band = 1; band <= bandCount; ++band) {
        optics.absorption[band] = absorption[band - 1] * unit;
        optics.waterScattering[band] = body.waterScattering[band - 1] * unit;
        optics.particleScattering[band] = particles[band - 1] * unit;
    }
    optics.particleCoef650 = optics.particleScattering[band650];
    optics.phaseTable = PhaseTable{body.angleCount, Mixed_Phase_Table(body)};
    optics.transferPhase = Transfer_Phase_Table(body);
    optics.bottom = Body_Bottom(body);
    return optics;
}

std::optional<WaterBody> Apply_Water(toml::table& table, const Layout& layout, const fs::path& base,
                                     std::vector<SceneProblem>& problems) {
    const toml::node* node = table.get("water");
    if (node == nullptr) return std::nullopt;
    const long line = Line_Of(*node);
    const std::size_t before = problems.size();
    const toml::table* water = node->as_table();
    const ImageMode* mode = Find_Image_Mode(layout.mode);
    if (water == nullptr || mode == nullptr) {
        problems.push_back({"water", line,
                            water
                                ? std::string("mode ") + layout.mode +
                                      " has no water to fill (only modes " + Image_Mode_List() + ")"
                                : "expected a table [water]"});
        table.erase("water");
        WaterBody body;
        body.line = line;
        return body;
    }
    WaterBody body = Read_Water_Body(*water, line, base, problems, true);
    if (body.bottomReflectance && mode->light != ImageLight::Bottom)
        problems.push_back(
            {"water.bottom", body.line, std::string("mode ") + layout.mode + " renders no bottom"});
    table.erase("water");
    if (problems.size() != before) return body;
    Insert_Water_Items(table, Water_Items(Water_Optics_Of(body), *mode), body, problems);
    return body;
}

void Apply_Water_Bottom(const WaterBody& body, ParamValues& values) {
    const std::optional<BottomReflectance> bottom = Body_Bottom(body);
    const ImageMode* mode = Find_Image_Mode(values.layout().mode);
    if (!bottom || mode == nullptr || mode->light != ImageLight::Bottom) return;
    SpectralArray irradiance = values.Block("irradiance");
    irradiance = Bottom_Weighted_Irradiance(irradiance, *bottom);
    values.SetReals("irradiance", std::span<const double>(irradiance).subspan(1, bandCount));
}

std::string Water_Csv(const WaterBody& body) {
    std::ostringstream out;
    out << "# per band, per metre; a = absorption, b = scattering, c = a + b\n";
    if (body.population) {
        const LogLogFit fit = Fit_Log_Log_Phase(
            std::span<const double>(body.population->phase.data() +
                                        54 * static_cast<std::size_t>(2 * body.angleCount - 1),
                                    static_cast<std::size_t>(2 * body.angleCount - 1)),
            body.angleCount);
        out << "# mineral phase function at 650 nm, log10 p = sum c_k (log10 degrees)^k, c_0 ... "
               "c_6:";
        for (double c : fit.coefficients) out << " " << Number_Text(c);
        out << " (rms " << Number_Text(fit.rmsLog10) << " in log10)\n";
    }
    for (const std::string& line : body.filled) out << "# " << line << "\n";
    out << "wavelength_nm,a_water,b_water,a_phytoplankton,b_phytoplankton,a_cdom,"
           "a_particles,b_particles,a_total,b_total,c_total";
    if (body.bottomReflectance) out << ",bottom_reflectance";
    out << "\n";
    const std::vector<double> a = body.Total_Absorption();
    for (std::size_t b = 0; b < waterBands; ++b) {
        const double scattering =
            body.waterScattering[b] + body.phytoScattering[b] + body.particleScattering[b];
        char line[400];
        std::snprintf(line, sizeof line, "%d,%.6g,%.6g,%.6g,%.6g,%.6g,%.6g,%.6g,%.6g,%.6g,%.6g",
                      static_cast<int>(Water_Band_Nm(static_cast<int>(b))), body.waterAbsorption[b],
                      body.waterScattering[b], body.phytoAbsorption[b], body.phytoScattering[b],
                      body.cdomAbsorption[b], body.particleAbsorption[b],
                      body.particleScattering[b], a[b], scattering, a[b] + scattering);
        out << line;
        if (body.bottomReflectance) out << "," << Number_Text((*body.bottomReflectance)[b]);
        out << "\n";
    }
    return out.str();
}

WaterSceneRead Read_Mode_Scene_Water(std::string_view text, const std::string& path) {
    WaterSceneRead read;
    SceneBuild build = Build_Scene(text, path);
    read.problems = std::move(build.problems);
    if (!build.values) return read;
    read.body = std::move(build.water);
    if (!read.body) read.problems.push_back({"water", 0, "the scene has no [water] table"});
    return read;
}
