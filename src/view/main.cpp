// lakelight-view: from one view scene to the picture the observer sees.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <thread>

#include "core/alloc.h"
#include "lakelight_version.h"
#include "view/view_run.h"

int main(int argc, char** argv) {
    Keep_Freed_Memory();
    CLI::App app{
        "lakelight-view: the picture an observer sees of a sunlit lake, from one scene file.\n"
        "Writes view.png, plan.png, one PNG per contribution and view.json into the folder."};
    std::string scene;
    ViewOptions options;
    app.add_option("scene", scene, "the view scene (TOML), see docs/view.md")->required();
    app.add_option("-o,--output", options.output, "folder of the results (default: .)");
    app.add_flag("--allow-incomplete", options.allowIncomplete,
                 "write a picture that is not complete (water pixels the plan leaves without a "
                 "value, values that are not finite numbers) with a warning, instead of ending "
                 "with status 1 and writing nothing; view.json's pictureChecks holds the figures");
    int threads = 0;
    app.add_option("--threads", threads,
                   "the threads to compute on (default: every core); the results are the same "
                   "bytes for any number")
        ->check(CLI::Range(1, 4096));
    app.add_flag("--keep", options.keep,
                 "also write every stage's parameter file and result under keep/<mode>, where "
                 "`lakelight <mode>` gives the same bytes");
    double exposure = 0;
    auto* exposureOption = app.add_option(
        "--exposure", exposure,
        "the luminance (mode T's units) that maps to white in view.png, instead of the "
        "scene's [picture] exposure (view.json records the one used)");
    app.add_flag("--exr", options.exr,
                 "also write view.exr and plan.exr: linear radiance (mode T's units), 32-bit "
                 "float R, G, B and the water mask");
    app.add_flag("--spectra", options.spectra,
                 "also write spectra.nc (Rrs of every plan pixel, NetCDF) and spectrum.png");
    app.footer("Exit status: 0 when view.png was written, 1 otherwise.");
    app.set_version_flag("--version", std::string("lakelight-view ") + lakelightVersion);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? 0 : 1;
    }
    if (*exposureOption) {
        if (!(exposure > 0) || !std::isfinite(exposure)) {
            std::fprintf(stderr,
                         "lakelight-view: --exposure: expected a luminance above 0, found %s\n",
                         exposureOption->as<std::string>().c_str());
            return 1;
        }
        options.exposure = exposure;
    }
    options.threads =
        threads > 0 ? threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    options.progress = ::isatty(2) != 0;
    return Run_View(scene, options);
}
