// One run of lakelight-png: the mode's files in the current folder to one PNG.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/number_text.h"
#include "core/parallel.h"
#include "picture/picture.h"

namespace {

std::string Letter(char mode) {
    return std::string(1, mode);
}

std::string Read_Whole_File(const std::string& name, const std::string& whyMissing) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(name.c_str(), "rb"), std::fclose);
    if (!in)
        throw PictureError(name + ": cannot be opened (" + std::strerror(errno) + "); " +
                           whyMissing);
    std::string text;
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;)
        text.append(buffer, n);
    if (std::ferror(in.get())) throw PictureError(name + ": cannot be read");
    return text;
}

// The options that make sense for the mode; a clear refusal for the others.
void Check_Options(const PictureMode& entry, const PictureOptions& options) {
    const std::string mode = "mode " + Letter(entry.mode);
    if (options.legend && options.flags)
        throw PictureError(
            "--legend: the flags are drawn in four fixed colours, named on "
            "standard output");
    if (options.flags && !entry.flagNames[0])
        throw PictureError("--flags: " + mode + " has no flags (modes P and Q have)");
    if (options.range && entry.look != Look::FalseColour)
        throw PictureError("--range: " + mode + " is drawn in colour; use --exposure");
    if (options.exposure && entry.look == Look::FalseColour)
        throw PictureError("--exposure: " + mode + " is drawn in false colour; use --range");
    if (options.exposure && options.flags)
        throw PictureError("--exposure: the flags are drawn in fixed colours");
    if (options.exr && (options.flags || options.legend || options.exposure || options.range ||
                        options.scale > 1 || options.maxSide > 0 || options.depth != 8))
        throw PictureError(
            "--exr: the EXR holds the result's linear values as they are, at full size; "
            "--flags, --legend, --exposure, --range, --scale, --max-side and --depth draw a PNG");
}

std::string Default_Output(const std::string& resultFile, bool flags, bool exr = false) {
    std::string stem = resultFile;
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".txt") == 0)
        stem.resize(stem.size() - 4);
    return stem + (flags ? "_flags" : "") + (exr ? ".exr" : ".png");
}

// The result's linear values as OpenEXR channels: red, green and blue, or the grid.
std::vector<ExrChannel> Exr_Channels(const PictureMode& entry, const ResultImage& image) {
    const auto floats = [](const std::vector<double>& values) {
        return std::vector<float>(values.begin(), values.end());
    };
    if (entry.look == Look::FalseColour) return {{"value", floats(image.grid)}};
    return {{"R", floats(image.red)}, {"G", floats(image.green)}, {"B", floats(image.blue)}};
}

// The line on standard output that says what was written.
std::string Report(const std::string& output, const PictureMode& entry, const Picture& picture,
                   const ResultImage& image, const PictureOptions& options,
                   const PictureNotes& notes) {
    std::string line = "wrote " + output + ": " + std::to_string(picture.cols) + " x " +
                       std::to_string(picture.rows) + " pixels (columns x rows), " +
                       std::to_string(picture.depth) + "-bit sRGB";
    if (notes.shrink > 1)
        line += ", shrunk by " + std::to_string(notes.shrink) + " from " +
                std::to_string(image.shape.cols) + " x " + std::to_string(image.shape.rows);
    if (options.scale > 1)
        line += ", enlarged by " + std::to_string(options.scale) + " from " +
                std::to_string(image.shape.cols) + " x " + std::to_string(image.shape.rows);
    if (options.legend)
        line += ", the legend strip in the bottom " + std::to_string(legendHeight) + " rows";
    if (options.flags) {
        const std::string a = entry.flagNames[0], b = entry.flagNames[1];
        line += "; black: neither flag, slate blue: " + b + " only, orange: " + a +
                " only, white: " + a + " and " + b;
    } else if (entry.look == Look::FalseColour) {
        line += "; viridis legend from " + Number_Text(notes.low) + " (dark violet) to " +
                Number_Text(notes.high) + " (yellow)";
    } else {
        line += ", exposure " + Number_Text(notes.exposure.factor) +
                (notes.autoExposure ? " (automatic: luminance " : " (fixed: luminance ") +
                Number_Text(notes.exposure.percentile) + " is white)";
    }
    return line;
}

constexpr std::size_t helpWidth = 88;

// Words of `text` in lines of at most `width` characters after `indent`.
std::string Wrapped(const std::string& text, const std::string& indent, std::size_t width) {
    std::string out, line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        if (!line.empty() && indent.size() + line.size() + 1 + word.size() > width) {
            out += indent + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    if (!line.empty()) out += indent + line + "\n";
    return out;
}

}  // namespace

std::string Drawn_Modes() {
    std::string letters;
    for (const PictureMode& entry : Picture_Modes()) {
        if (!letters.empty()) letters += ' ';
        letters += entry.mode;
    }
    return letters;
}

std::string Help_Footer() {
    std::string text = Wrapped(
        "Run it in a run folder after the engine: it reads the image's rows and columns from "
        "the mode's parameter file (mode T: from its result file), reads the result file and "
        "writes the PNG, by default the result file's name ending in .png. Nothing is marked "
        "on the image itself unless --legend adds the strip of its value scale. Mode H: the "
        "phase table of its result file as a plot of phase value (log scale) against "
        "scattering angle, one line per band.",
        "", helpWidth);
    // Modes whose pictures read alike share one paragraph.
    std::vector<std::pair<std::string, std::string>> groups;  // letters, description
    for (const PictureMode& entry : Picture_Modes()) {
        std::string what = entry.orientation;
        if (entry.look == Look::FalseColour) what += "; in the viridis false-colour map";
        if (entry.flagNames[0]) {
            what += "; red, green and blue from its three channels, or with --flags its ";
            what += entry.flagNames[0];
            what += " and ";
            what += entry.flagNames[1];
            what += " flags";
        }
        auto same = std::find_if(groups.begin(), groups.end(),
                                 [&](const auto& group) { return group.second == what; });
        if (same != groups.end())
            same->first += std::string(" ") + entry.mode;
        else
            groups.emplace_back(std::string(1, entry.mode), what);
    }
    text += "\nThe picture of each mode (rows run down the image, columns across it):\n";
    const std::string indent(11, ' ');
    for (const auto& [letters, what] : groups) {
        std::string item = Wrapped(what, indent, helpWidth);
        item.replace(2, letters.size(), letters);
        text += item;
    }
    text += "\n";
    text += Wrapped(
        "Colour: the linear values times the exposure (automatic: 1 / the 99.5th percentile "
        "of the luminance 0.2126 R + 0.7152 G + 0.0722 B, which then maps to white), clipped "
        "to 0 ... 1, through the sRGB transfer function, in 8 or 16 bits. Mode S: the lowest "
        "value dark violet, the highest yellow; the legend's range goes to standard output. "
        "Values that are not finite numbers (nan, inf) are drawn in magenta and counted in a "
        "warning on standard error.",
        "", helpWidth);
    text += "\n";
    text += Wrapped(
        "Exit status: 0 when the PNG was written, 1 when it was not (the usual convention; "
        "the engine lakelight itself ends with 1 when it wrote its result).",
        "", helpWidth);
    return text;
}

namespace {

// Enlarges the picture and adds the legend strip, as the options ask.
Picture Finished(Picture picture, const PictureOptions& options, const LegendScale& scale) {
    picture = Scaled_Picture(picture, options.scale);
    return options.legend ? With_Legend(picture, scale) : picture;
}

// Mode H: the phase table of its result file as a plot.
int Run_Phase_Plot(const std::string& output, const PictureOptions& options) {
    if (options.flags || options.range || options.exposure || options.maxSide > 0)
        throw PictureError(
            "mode H is drawn as a plot: of the options only --output, --depth, --scale and "
            "--legend apply");
    const Layout& layout = *Layout_Of('H');
    const std::string text =
        Read_Whole_File(layout.resultFile, "run the engine in this folder first");
    PhasePlotNotes notes;
    const Picture plot = Phase_Plot(text, layout.resultFile, options.depth, notes);
    LegendScale bands{380, 725, [](double t) { return Viridis(t); }};
    const Picture picture = Finished(plot, options, bands);
    const std::string path = output.empty() ? Default_Output(layout.resultFile, false) : output;
    Write_Png(path, picture, Thread_Count());
    std::printf(
        "wrote %s: %lld x %lld pixels (columns x rows), %d-bit sRGB; the phase value of each "
        "band against the scattering angle, 0 to 180 degrees across (%d angles), %s to %s up "
        "on a log scale; bands from 380 nm (dark violet) to 725 nm (yellow)%s\n",
        path.c_str(), picture.cols, picture.rows, picture.depth, 2 * notes.angleCount - 1,
        ("1e" + std::to_string(notes.lowDecade)).c_str(),
        ("1e" + std::to_string(notes.highDecade)).c_str(),
        options.legend ? ", named in the legend strip at the bottom" : "");
    if (notes.leftOut > 0)
        std::fprintf(stderr,
                     "lakelight-png: warning: %lld phase values are not positive finite "
                     "numbers; a log scale leaves them out\n",
                     notes.leftOut);
    return 0;
}

}  // namespace

int Run_Picture(char mode, const std::string& output, const PictureOptions& options) {
    if (mode == 'H') return Run_Phase_Plot(output, options);
    const PictureMode* entry = Picture_Mode_Of(mode);
    if (!entry)
        throw PictureError("no mode " + Letter(mode) + ": the modes drawn are " + Drawn_Modes() +
                           ", and H as a plot");
    Check_Options(*entry, options);
    const Layout& layout = *Layout_Of(mode);

    std::optional<ImageShape> shape;
    if (entry->shape != ShapeRule::FromResult) {
        ParamValues values(layout);
        std::string refusal;
        switch (Load_Parameter_File(layout, values, nullptr, &refusal)) {
            case LoadOutcome::Loaded: break;
            case LoadOutcome::Missing:
                throw PictureError(layout.paramFile + ": cannot be opened (" +
                                   std::strerror(errno) + "); the image's size comes from mode " +
                                   Letter(mode) + "'s parameter file in the current folder");
            case LoadOutcome::Refused:
                throw PictureError(layout.paramFile + ": " + refusal +
                                   "; the image's size comes from this file");
        }
        shape = Picture_Shape(*entry, values);
    }

    const std::string text = Read_Whole_File(layout.resultFile, entry->missingResult);
    const ResultImage image =
        Read_Result_Text(*entry, text, layout.resultFile, shape, layout.paramFile);
    if (options.exr) {
        const std::string path =
            output.empty() ? Default_Output(layout.resultFile, false, true) : output;
        const std::vector<ExrChannel> channels = Exr_Channels(*entry, image);
        Write_Exr(path, image.shape.rows, image.shape.cols, channels);
        std::printf("wrote %s: %lld x %lld pixels (columns x rows), 32-bit float linear %s\n",
                    path.c_str(), image.shape.cols, image.shape.rows,
                    channels.size() == 1 ? "value" : "R, G, B");
        return 0;
    }
    PictureNotes notes;
    // The legend's scale: the false colours from the least to the greatest value drawn, or
    // the linear values from 0 (black) to the one that the exposure maps to white.
    const Picture made = Make_Picture(*entry, image, options, notes);
    const Picture picture = Finished(made, options,
                                     entry->look == Look::FalseColour
                                         ? LegendScale{notes.low, notes.high, Viridis}
                                         : LegendScale{0, notes.exposure.percentile, [](double t) {
                                                           const double v = Srgb_Encode(t);
                                                           return Rgb{v, v, v};
                                                       }});
    const std::string path =
        output.empty() ? Default_Output(layout.resultFile, options.flags) : output;
    Write_Png(path, picture, Thread_Count());
    std::printf("%s\n", Report(path, *entry, picture, image, options, notes).c_str());
    if (notes.marked > 0)
        std::fprintf(stderr,
                     "lakelight-png: warning: %lld of %lld %s hold a value that is not a finite "
                     "number (nan or inf); they are drawn in magenta\n",
                     notes.marked, notes.pixels,
                     entry->look == Look::FalseColour ? "cells" : "pixels");
    return 0;
}
