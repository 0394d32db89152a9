// lakelight-png: a result file of the lakelight engine as a PNG image.
// Usage: lakelight-png MODE [options], in the run folder. Exit status 0 when the PNG was
// written, 1 otherwise (the usual convention, unlike the engine's).
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <new>

#include "lakelight_version.h"
#include "picture/picture.h"

namespace {

constexpr int exitDrawn = 0;
constexpr int exitNotDrawn = 1;

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("lakelight-png: a result file of the lakelight engine as a PNG image.",
                 "lakelight-png");
    app.get_formatter()->column_width(24);
    app.footer(Help_Footer());
    app.set_version_flag("--version", std::string("lakelight-png ") + lakelightVersion);

    std::string modeText;
    std::string output;
    PictureOptions options;
    double exposure = 0;
    std::vector<double> range;
    app.add_option("MODE", modeText, "mode letter of the run: " + Drawn_Modes() + ", or H (a plot)")
        ->required();
    app.add_option("-o,--output", output,
                   "PNG file to write (default: the result file's name "
                   "with .png)");
    auto* exposureOption =
        app.add_option("--exposure", exposure,
                       "fixed exposure: the factor on every linear value (default: automatic)");
    app.add_option("--depth", options.depth, "bits per sample, 8 or 16 (default 8)")
        ->check(CLI::IsMember({8, 16}));
    app.add_flag("--exr", options.exr,
                 "write the result's linear values as OpenEXR instead (32-bit float R, G, B, or "
                 "\"value\" for mode S), named as the PNG but ending in .exr");
    app.add_flag("--flags", options.flags, "modes P and Q: draw the two flags, not the channels");
    auto* rangeOption =
        app.add_option("--range", range, "mode S: the values drawn dark violet and yellow")
            ->expected(2);
    app.add_option("--max-side", options.maxSide,
                   "shrink by a whole factor, averaging blocks, to at most this many pixels "
                   "a side");
    app.add_option("--scale", options.scale,
                   "enlarge by this whole factor (1 to 64), each value a block of pixels "
                   "(nearest pixels, no smoothing)");
    app.add_flag("--legend", options.legend,
                 "add a strip below the picture with its value scale: the values from black "
                 "to white (or along the false colours, or mode H's band wavelengths)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e) == 0 ? exitDrawn : exitNotDrawn;  // --help
        std::fprintf(stderr, "lakelight-png: %s (see lakelight-png --help)\n",
                     Printable_Text(e.what()).c_str());
        return exitNotDrawn;
    }

    try {
        if (modeText.size() != 1)
            throw PictureError("MODE is one letter, not \"" + modeText + "\"");
        if (*exposureOption) {
            if (!(exposure > 0) || !std::isfinite(exposure))
                throw PictureError("--exposure: expected a positive number, found " +
                                   exposureOption->as<std::string>());
            options.exposure = exposure;
        }
        if (options.maxSide < 0)
            throw PictureError("--max-side: expected a positive number of pixels");
        if (options.scale < 1 || options.scale > 64)
            throw PictureError("--scale: expected a whole factor from 1 to 64");
        if (options.scale > 1 && options.maxSide > 0)
            throw PictureError("--scale and --max-side: give one of them, not both");
        if (*rangeOption) {
            if (!(range[0] < range[1]) || !std::isfinite(range[0]) || !std::isfinite(range[1]))
                throw PictureError("--range: LOW must be below HIGH, both finite numbers");
            options.range = std::array<double, 2>{range[0], range[1]};
        }
        return Run_Picture(modeText[0], output, options) == 0 ? exitDrawn : exitNotDrawn;
    } catch (const PictureError& e) {
        std::fprintf(stderr, "lakelight-png: %s\n", e.what());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "lakelight-png: not enough memory for this image\n");
    }
    return exitNotDrawn;
}
