// Fuzz target: a spectrum's CSV file as a view scene names it, read as lakelight-view reads it.
//
// The input's first byte picks the scene key that names the file (water.absorption,
// bottom.reflectance, sun.spectrum, colour.xBar) and the column it asks for ("v", or the
// first byte's column of the bundled CIE file's header); the rest is the file's bytes,
// written as "spectrum.csv" in a private folder beside a small view scene whose other
// spectra are flat. What must hold: no crash and no sanitizer report; every problem is one
// printable line (as lakelight-view prints it), and a problem of the file is at the key that
// names it and that key's line; a spectrum that reads is 70 finite values within the key's
// range, and the same values written as a CSV file of the bands read back bit for bit.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "view/view_run.h"

namespace {

struct SpectrumKey {
    const char* table;
    const char* key;
    long line;       // the key's line in the scene below
    double largest;  // what the view takes at most there
};
constexpr SpectrumKey keys[] = {
    {"water", "absorption", 5, 1e30},
    {"bottom", "reflectance", 8, 1},
    {"sun", "spectrum", 14, 1e30},
    {"colour", "xBar", 23, 1e30},
};
constexpr const char* columns[] = {"v", "wavelength_nm", "xbar", "ybar"};

// The scene with the key `chosen` naming spectrum.csv's column `column` and the other
// spectra flat.
std::string Scene_Text(const SpectrumKey& chosen, const std::string& column) {
    const std::string file = "{ file = \"spectrum.csv\", column = \"" + column + "\" }";
    const auto value = [&](const char* key, const char* flat) {
        return std::string(key) + " = " + (chosen.key == std::string(key) ? file : flat) + "\n";
    };
    return "[water]\nshape = \"lake\"\nradius = 3.0\ndepth = 1.0\n" + value("absorption", "0.05") +
           "scattering = 0.002\n[bottom]\n" + value("reflectance", "0.3") +
           "[particles]\ncoef650 = 0.2\n[sun]\nelevation = 40.0\nazimuth = 30.0\n" +
           value("spectrum", "1.5") +
           "[eye]\nposition = [-6.0, 0.0, 2.0]\n[camera]\nlookAt = [0.0, 0.0]\nfov = 60.0\n"
           "width = 8\nheight = 6\n[colour]\n" +
           value("xBar", "0.3") + "yBar = 0.4\nzBar = 0.3\n";
}

const SpectralArray& Spectrum_Of(const ViewScene& scene, const SpectrumKey& chosen) {
    const std::string key = chosen.key;
    if (key == "absorption") return scene.optics.absorption;
    if (key == "reflectance") return *scene.optics.bottom->spectrum;
    if (key == "spectrum") return scene.sunSpectrum;
    return scene.xBar;
}

void Write(const char* name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) std::abort();
}

void Expect(bool holds) {
    if (!holds) std::abort();
}

// Reads the scene; checks every problem line, and that a problem of the file is at `chosen`.
std::optional<ViewScene> Read(const std::string& scene, const SpectrumKey& chosen) {
    ViewSceneRead read = Read_View_Scene(scene, "scene.toml");
    const std::string name = std::string(chosen.table) + "." + chosen.key;
    for (const SceneProblem& problem : read.problems) {
        for (const char c : View_Problem_Line("scene.toml", problem))
            Expect(!(static_cast<unsigned char>(c) < 0x20 || c == 0x7f));
        Expect(problem.key == name && problem.line == chosen.line);
    }
    Expect(read.scene.has_value() == read.problems.empty());
    return std::move(read.scene);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Enter_Fuzz_Folder();
    const SpectrumKey& chosen = keys[data[0] % std::size(keys)];
    const std::string column = columns[(data[0] / std::size(keys)) % std::size(columns)];
    Write("spectrum.csv", std::string(Rest_Of(data, size)));
    const std::string scene = Scene_Text(chosen, column);
    const std::optional<ViewScene> read = Read(scene, chosen);
    if (!read) return 0;
    const SpectralArray& bands = Spectrum_Of(*read, chosen);
    std::string again = "wavelength_nm," + column + "\n";
    if (column == "wavelength_nm") again = "wavelength_nm\n";
    for (std::size_t band = 1; band <= bandCount; ++band) {
        Expect(std::isfinite(bands[band]) && bands[band] >= 0 && bands[band] <= chosen.largest);
        char row[64];
        if (column == "wavelength_nm")
            std::snprintf(row, sizeof row, "%.17g\n", bands[band]);
        else
            std::snprintf(row, sizeof row, "%zu,%.17g\n", 375 + 5 * band, bands[band]);
        again += row;
    }
    // A wavelength column that reads is the bands themselves.
    if (column == "wavelength_nm")
        for (std::size_t band = 1; band <= bandCount; ++band)
            Expect(bands[band] == static_cast<double>(375 + 5 * band));
    Write("spectrum.csv", again);
    const std::optional<ViewScene> reread = Read(scene, chosen);
    Expect(reread.has_value());
    const SpectralArray& same = Spectrum_Of(*reread, chosen);
    for (std::size_t band = 1; band <= bandCount; ++band) Expect(same[band] == bands[band]);
    return 0;
}
