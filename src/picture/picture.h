// lakelight-png: a mode's result file as a PNG image.
//
// The result files hold linear RGB (or one grid of values) as columns of numbers and do not
// say the image's width; it comes from the mode's parameter file, read here with the
// engine's own layouts. Where the image's rows and columns come from and the parts of the
// result file are the mode's result layout, beside its parameter layout; every mode the
// tool draws is one entry of a table (`Picture_Modes`) that says how the picture looks. A
// new mode needs one entry.
//
// Colour: linear values times an exposure (automatic: the 99.5th percentile of luminance
// maps to white), clipped to 0 ... 1, through the sRGB transfer function, quantised to 8 or
// 16 bits. Grids of one value (mode S) go through the viridis false-colour map instead.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/layout.h"
#include "core/rgb.h"
#include "geometry/scene_grid.h"

// A failure of the tool: the one line it prints after "lakelight-png: ". Status 1. The
// text is kept as Printable_Text shows it, so that bytes the files hold (a NUL, an escape
// sequence) neither cut the line nor act on the terminal.
class PictureError : public std::runtime_error {
public:
    explicit PictureError(std::string_view what) : std::runtime_error(Printable_Text(what)) {}
};

// ---- The table of modes

enum class Look {
    Colour,       // red, green and blue planes with exposure and sRGB
    FalseColour,  // one grid through the viridis map
};

// How the tool draws one mode. Where the image's rows and columns come from and the parts
// of the result file in order are the mode's result layout (core/result_layout.h).
struct PictureMode {
    char mode;
    ShapeRule shape;                   // the result layout's shape rule
    std::array<const char*, 3> items;  // parameter items the shape rule reads
    std::vector<ResultPart> parts;     // the result file, in order
    Look look;
    std::array<const char*, 2> flagNames;  // FlagA and FlagB, null when the mode has none
    const char* orientation;               // what the rows and columns of the picture are
    const char* missingResult;             // why the result file may be missing
};

// The table of every mode the tool draws.
std::span<const PictureMode> Picture_Modes();
// The entry of `mode`; null when the tool does not draw it.
const PictureMode* Picture_Mode_Of(char mode);

// The image's rows and columns from a mode's parameter values (not for FromResult).
// Throws PictureError when the values give no usable image.
ImageShape Picture_Shape(const PictureMode& entry, const ParamValues& values);

// ---- Reading a result file

// The values of a result file, split by use; planes are row-major with `shape.cols` values
// a row.
struct ResultImage {
    ImageShape shape;
    std::vector<double> red, green, blue, grid;
    std::vector<std::uint8_t> flagA, flagB;
};

// Reads the text of mode `entry`'s result file `fileName`. `shape` is the image's shape from
// the parameter file (ignored for FromResult); `paramFile` names it in messages. Throws
// PictureError when a value is not a number or the file does not hold the layout for the
// shape: the pixel count of its first line differs, or it holds too few or too many values.
ResultImage Read_Result_Text(const PictureMode& entry, const std::string& text,
                             const std::string& fileName, std::optional<ImageShape> shape,
                             const std::string& paramFile);

// ---- Colour

// The sRGB transfer function of a linear value in 0 ... 1 (IEC 61966-2-1).
double Srgb_Encode(double linear);

// Relative luminance of linear sRGB (Rec. 709 primaries): 0.2126 R + 0.7152 G + 0.0722 B.
double Luminance(const Rgb& c);

// The automatic exposure: 1 / the 99.5th percentile (nearest rank) of the luminances; the
// largest luminance when that percentile is not positive, 1 when none is. Values that are
// not finite take no part. Found on up to `threads` threads, the same for any number.
struct Exposure {
    double factor = 1;
    double percentile = 0;  // the luminance that maps to white
};
Exposure Auto_Exposure(std::span<const double> luminances, int threads = 1);

// The viridis colour map at t in 0 ... 1 (clipped; not a number as 0): sRGB-encoded red,
// green, blue.
Rgb Viridis(double t);

// The colour of a value that is not a finite number (magenta), sRGB-encoded.
inline constexpr Rgb markColour{1, 0, 1};

// sRGB-encoded 0 ... 1 to a sample of `depth` bits, rounded to nearest.
std::uint16_t Quantise(double encoded, int depth);

// ---- Pictures

// A picture ready to be written: 3 samples (red, green, blue) per pixel, row-major.
struct Picture {
    long long rows = 0, cols = 0;
    int depth = 8;
    std::vector<std::uint16_t> samples;
};

struct PictureOptions {
    int depth = 8;
    std::optional<double> exposure;  // fixed exposure; automatic when empty
    bool exr = false;    // write the linear values as OpenEXR (R, G, B, or the grid's "value")
    bool flags = false;  // draw the flags instead of the channels
    std::optional<std::array<double, 2>> range;  // false colour: fixed value range
    long long maxSide = 0;                       // shrink to at most this side; 0: keep
    int scale = 1;        // enlarge by this whole factor, each value a block of pixels
    bool legend = false;  // add the strip with the value scale below the picture
};

// What making the picture found, for the tool's report lines.
struct PictureNotes {
    long long marked = 0;  // pixels drawn in the mark colour
    long long pixels = 0;  // pixels of the result image before any shrinking
    int shrink = 1;        // the whole factor the image was shrunk by
    Exposure exposure;     // Colour look
    bool autoExposure = false;
    double low = 0, high = 0;  // FalseColour: the values drawn dark violet and yellow
};

// The smallest whole factor that brings the longer side to at most `maxSide` (1 for 0).
int Shrink_Factor(const ImageShape& shape, long long maxSide);

// Averages blocks of factor x factor values of a row-major plane (partial blocks at the
// right and bottom edges over the values they hold).
std::vector<double> Shrink_Plane(std::span<const double> plane, const ImageShape& shape,
                                 int factor);

// The picture of a result as the entry draws it (colour, false colour, or the flags with
// `options.flags`), shrunk when `options.maxSide` asks; `notes` says what was found.
Picture Make_Picture(const PictureMode& entry, const ResultImage& image,
                     const PictureOptions& options, PictureNotes& notes);

// ---- Drawing

// A picture of rows x cols pixels all of one sRGB-encoded colour.
Picture Blank_Picture(long long rows, long long cols, int depth, const Rgb& encoded);
// Sets one pixel; pixels outside the picture are left out.
void Set_Pixel(Picture& picture, long long row, long long col, const Rgb& encoded);
void Fill_Rect(Picture& picture, long long top, long long left, long long height, long long width,
               const Rgb& encoded);
// A straight line of pixels from (row0, col0) to (row1, col1), both ends included.
void Draw_Line(Picture& picture, double row0, double col0, double row1, double col1,
               const Rgb& encoded);

// Text in a 5 x 7 pixel font of the characters numbers need ("0-9 . - + e", and "n m"
// for "nm"), 6 pixels a character; other characters are left blank.
inline constexpr long long glyphHeight = 7;
long long Text_Width(const std::string& text);
void Draw_Text(Picture& picture, long long top, long long left, const std::string& text,
               const Rgb& encoded);
// A value as the scales write it: "%.3g" ("0.125", "1.2e+04").
std::string Scale_Number(double value);

// Every pixel as a factor x factor block (nearest pixels, no smoothing).
Picture Scaled_Picture(const Picture& picture, int factor);

// The value scale of a picture: colour(t) for t from 0 (the value `low`) to 1 (`high`).
struct LegendScale {
    double low = 0, high = 1;
    std::function<Rgb(double t)> colour;
};
// The legend strip below the picture: a ramp of the scale's colours from low at the left
// to high at the right, with the values at both ends and the middle. The strip is
// legendHeight rows high; a picture narrower than legendWidth is widened to it on the
// right (in black) so that the numbers fit.
inline constexpr long long legendHeight = 32;
inline constexpr long long legendWidth = 200;
Picture With_Legend(const Picture& picture, const LegendScale& scale);

// ---- Mode H: the phase table as a plot

// What the plot of a mode H result shows, for the report line.
struct PhasePlotNotes {
    int angleCount = 0;     // N: 2N - 1 angles from 0 to 180 degrees
    int lowDecade = 0;      // the vertical axis runs from 10^lowDecade ...
    int highDecade = 0;     // ... to 10^highDecade
    long long leftOut = 0;  // phase values not positive or not finite, not drawn
};

// The plot of the phase table of a mode H result text: the phase value of every band
// against the scattering angle (0 to 180 degrees across), on a log scale up, each band a
// line in its colour (viridis, 380 nm dark violet to 725 nm yellow), with axes, ticks and
// numbers. Throws PictureError when the text is not a mode H result.
inline constexpr long long phasePlotRows = 360, phasePlotCols = 640;
Picture Phase_Plot(const std::string& text, const std::string& fileName, int depth,
                   PhasePlotNotes& notes);

// Writes an RGB PNG of `picture` to `path` (through a temporary file renamed over it), its
// image data made on up to `threads` threads: the same bytes for any number of them.
// Throws PictureError when the file cannot be written.
void Write_Png(const std::string& path, const Picture& picture, int threads = 1);
// Writes each picture to its path as Write_Png does, the image data of all of them made
// together on up to `threads` threads, the files then written in their order.
struct PngFile {
    std::string path;
    const Picture* picture = nullptr;
};
void Write_Pngs(std::span<const PngFile> files, int threads);

// Linear RGB planes of rows x cols values as an 8-bit sRGB picture: times the exposure that
// maps the luminance `white` to white, or the automatic exposure when none is given, clipped
// to 0 ... 1, through the sRGB transfer function. `used` receives the exposure. Made on up to
// `threads` threads, the same bytes for any number.
Picture Srgb_Picture(long long rows, long long cols, std::span<const double> red,
                     std::span<const double> green, std::span<const double> blue,
                     std::optional<double> white, Exposure* used = nullptr, int threads = 1);

// The luminances of linear RGB planes, on up to `threads` threads.
std::vector<double> Luminances(std::span<const double> red, std::span<const double> green,
                               std::span<const double> blue, int threads = 1);

// Linear values as an OpenEXR file, one 32-bit float channel per plane of rows x cols values
// (row by row; "R", "G", "B" and any other name), written whole or not at all; throws
// PictureError when it cannot be.
struct ExrChannel {
    std::string name;
    std::vector<float> values;
};
void Write_Exr(const std::string& path, long long rows, long long cols,
               const std::vector<ExrChannel>& channels);

// ---- The whole tool

// The letters of the modes drawn, "B D E ...".
std::string Drawn_Modes();

// The help text that follows the options: modes, orientation, colour and exit status.
std::string Help_Footer();

// Makes the PNG of mode `mode` in the current folder. Returns 0 when it was written; throws
// PictureError otherwise.
int Run_Picture(char mode, const std::string& output, const PictureOptions& options);
