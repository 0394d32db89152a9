// What the scene reader and the scene writer share: how lists are written as rows, the
// counts a scene file may leave out, and the files values can come from.
#pragma once

#include <toml++/toml.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/layout.h"
#include "scene/scene.h"
#include "scene/scene_text.h"

// How a list may be written as nested arrays: one row per band (70 rows), or the rows of
// a square matrix. Other lists and the spectral blocks are written flat.
enum class RowShape { Flat, Bands, Square };
RowShape Row_Shape(const LayoutItem& item);

// The side of a square list of `count` values, 0 when `count` is not a square.
long long Square_Side(long long count);

// An integer item that a scene file may leave out because its value follows from the
// list that it sizes: the number of values (`layerCount`), or N of 70 rows of 2N - 1
// values (`angleCount`).
enum class Derivation { ValueCount, AngleCount };
struct DerivedCount {
    const char* count;
    const char* list;
    Derivation derivation;
};
// The derived count whose count item is `name`, or null.
const DerivedCount* Derived_Count_Of(const std::string& name);

// Column `column` of a CSV file (a header line of names, then one row per line, values
// separated by commas; lines starting with "#" are notes). `wavelengths` receives the wavelength
// column when there is one: "wavelength_nm", or a column named "wavelength", "lambda" or "nm" in
// any letter case, with or without a unit after it ("Wavelength (nm)", "lambda_nm"). Returns a
// problem text, naming the file as `shownAs`, or nothing when the column was read. A file that
// cannot be read is refused as Read_Input_File refuses it (core/input_file.h); one whose header
// and first row are not those of a CSV file of numbers (printable column names, then cells
// that are numbers) is refused without a byte of it shown, and only such a file's names are
// listed when the column is not among them.
std::optional<std::string> Read_Csv_Column(const std::filesystem::path& file,
                                           const std::string& shownAs, const std::string& column,
                                           std::vector<NumberText>& values,
                                           std::vector<NumberText>& wavelengths);

// How a spectrum at another wavelength step is brought onto the 70 bands.
enum class Resampling {
    Point,     // the straight-line interpolant at the band's wavelength (smooth spectra)
    BandMean,  // its exact mean over the band, wavelength -/+ 2.5 nm (spectra with lines)
};

// The straight-line interpolant of samples (w, v), w rising, at `at` (within w).
double Point_Value(std::span<const double> w, std::span<const double> v, double at);
// Its exact mean over [low, high], clipped to the samples' range.
double Band_Mean(std::span<const double> w, std::span<const double> v, double low, double high);
// Whether the wavelengths are exactly the 70 bands 380, 385, ..., 725 nm in rising order.
bool On_The_Bands(std::span<const double> wavelengths);
// The 70 band values of a spectrum sampled at `wavelengths` (rising or falling, any step).
// Returns a problem text when they do not run one way or do not cover 380 to 725 nm.
std::optional<std::string> Resample_To_Bands(std::vector<double> wavelengths,
                                             std::vector<double> values, Resampling rule,
                                             std::vector<double>& bands);
