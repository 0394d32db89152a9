// A small view scene for the tests: a round pond 6 m across, 1 m deep, the bundled spectra.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The scene's text; each pair replaces the line that starts with its first text by the
// second (an empty second removes the line), or is added to the end when none starts so.
inline std::string Edited(std::string text,
                          const std::vector<std::pair<std::string, std::string>>& edits) {
    for (const auto& [start, replacement] : edits) {
        std::string out;
        bool found = false;
        std::size_t begin = 0;
        while (begin < text.size()) {
            const std::size_t end = text.find('\n', begin);
            const std::string line = text.substr(begin, end - begin);
            if (!found && line.rfind(start, 0) == 0) {
                found = true;
                if (!replacement.empty()) out += replacement + "\n";
            } else {
                out += line + "\n";
            }
            begin = end + 1;
        }
        if (!found) out += replacement + "\n";
        text = out;
    }
    return text;
}

inline std::string View_Scene_Text(
    const std::vector<std::pair<std::string, std::string>>& edits = {}) {
    const std::string data = std::string(LAKELIGHT_SOURCE_DIR) + "/data/";
    std::string text =
        "[water]\n"
        "shape = \"lake\"\n"
        "radius = 3.0\n"
        "depth = 1.0\n"
        "index = 1.334\n"
        "absorption = { file = \"" +
        data +
        "pure_water_absorption_pope_fry_1997_380_725_5nm.csv\", column = \"absorption_per_m\" }\n"
        "scattering = { file = \"" +
        data +
        "pure_water_scattering_zhang_2009_fresh_20C_380_725_5nm.csv\", column = "
        "\"scattering_per_m\" }\n"
        "[bottom]\n"
        "reflectance = 0.3\n"
        "[particles]\n"
        "coef650 = 0.2\n"
        "[sun]\n"
        "elevation = 40.0\n"
        "azimuth = 30.0\n"
        "spectrum = { file = \"" +
        data +
        "solar_ground_astm_g173_direct_circumsolar_380_725_5nm.csv\", column = "
        "\"irradiance_W_m2_nm\" }\n"
        "[eye]\n"
        "position = [-6.0, 0.0, 2.0]\n"
        "[camera]\n"
        "lookAt = [0.0, 0.0]\n"
        "fov = 60.0\n"
        "width = 96\n"
        "height = 72\n"
        "[colour]\n"
        "xBar = { file = \"" +
        data +
        "cie1931_2deg_cmf_380_725_5nm.csv\", column = \"xbar\" }\n"
        "yBar = { file = \"" +
        data +
        "cie1931_2deg_cmf_380_725_5nm.csv\", column = \"ybar\" }\n"
        "zBar = { file = \"" +
        data +
        "cie1931_2deg_cmf_380_725_5nm.csv\", column = \"zbar\" }\n"
        "[sampling]\n"
        "pixelsPerUnit = 4.0\n"
        "depthStep = 0.25\n";
    return Edited(text, edits);
}

// A strip of water 4 m across and 6 m long, 1 m deep, seen from beyond its near end.
inline std::string Section_Scene_Text(
    const std::vector<std::pair<std::string, std::string>>& edits = {}) {
    std::vector<std::pair<std::string, std::string>> all = {
        {"shape", "shape = \"section\""},
        {"radius", "width = 4.0\nlength = 6.0"},
        {"position", "position = [0.0, 8.0, 2.0]"},
        {"pixelsPerUnit", "sampleStep = 0.25"}};
    all.insert(all.end(), edits.begin(), edits.end());
    return View_Scene_Text(all);
}
