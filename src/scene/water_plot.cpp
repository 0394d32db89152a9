// The picture of a water body's spectra: the CSV goes to a temporary file and a short
// matplotlib script, piped to /usr/bin/python3, draws it.
#include "scene/water_plot.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace {

// Absorption (solid) and scattering (dashed) of every constituent and the totals, on a
// logarithmic axis; the bottom reflectance, when there is one, on a second axis.
const char* const plotScript = R"(
import sys
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
csv, png, title = sys.argv[1], sys.argv[2], sys.argv[3]
rows = [l.strip().split(",") for l in open(csv) if l.strip() and not l.startswith("#")]
head, data = rows[0], [[float(v) for v in r] for r in rows[1:]]
col = {name: [r[i] for r in data] for i, name in enumerate(head)}
nm = col["wavelength_nm"]
fig, ax = plt.subplots(figsize=(8, 5), dpi=100)
styles = {"a_water": ("pure water", "tab:blue", "-"), "b_water": ("pure water", "tab:blue", "--"),
          "a_phytoplankton": ("phytoplankton", "tab:green", "-"),
          "b_phytoplankton": ("phytoplankton", "tab:green", "--"),
          "a_cdom": ("CDOM", "tab:brown", "-"),
          "a_particles": ("particles", "tab:orange", "-"),
          "b_particles": ("particles", "tab:orange", "--"),
          "a_total": ("total", "black", "-"), "b_total": ("total", "black", "--"),
          "c_total": ("total c", "gray", ":")}
for key, (label, colour, line) in styles.items():
    values = col[key]
    if max(values) <= 0:
        continue
    kind = {"-": "a", "--": "b", ":": ""}[line]
    ax.plot(nm, values, line, color=colour, label=(kind + " " + label).strip())
ax.set_yscale("log")
ax.set_xlabel("wavelength [nm]")
ax.set_ylabel("coefficient [1/m]")
ax.set_xlim(380, 725)
ax.grid(True, which="both", alpha=0.3)
if "bottom_reflectance" in col:
    ax2 = ax.twinx()
    ax2.plot(nm, col["bottom_reflectance"], "-", color="tab:purple", label="bottom reflectance")
    ax2.set_ylabel("bottom reflectance")
    ax2.set_ylim(0, 1)
    ax2.legend(loc="upper center", fontsize=8)
ax.legend(loc="upper right", fontsize=8, ncol=2)
ax.set_title(title, fontsize=10)
fig.tight_layout()
fig.savefig(png)
)";

}  // namespace

std::optional<std::string> Draw_Water_Plot(const std::string& csv, const std::string& pngPath,
                                           const std::string& title) {
    return Draw_Csv_Plot(plotScript, csv, pngPath, title, "water");
}

std::optional<std::string> Draw_Csv_Plot(const char* script, const std::string& csv,
                                         const std::string& pngPath, const std::string& title,
                                         const std::string& tag) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = fs::temp_directory_path(error);
    if (error) return "no temporary folder for the plot";
    // The process and the thread in the names: two plots at once never share a file.
    const std::string stem =
        "lakelight-" + tag + "-" + std::to_string(::getpid()) + "-" +
        std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    const fs::path csvFile = folder / (stem + ".csv");
    const fs::path scriptFile = folder / (stem + ".py");
    {
        std::ofstream out(csvFile);
        out << csv;
        std::ofstream code(scriptFile);
        code << script;
        if (!out || !code) return "cannot write the plot's temporary files in " + folder.string();
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/usr/bin/python3", "python3", scriptFile.c_str(), csvFile.c_str(), pngPath.c_str(),
                title.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    const bool ran = child > 0 && ::waitpid(child, &status, 0) == child;
    fs::remove(csvFile, error);
    fs::remove(scriptFile, error);
    if (!ran || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the plot was not drawn: /usr/bin/python3 with python3-matplotlib (Debian) "
               "failed";
    return std::nullopt;
}
