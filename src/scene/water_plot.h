// The picture of a water body's spectra, drawn by a short matplotlib script.
#pragma once

#include <optional>
#include <string>

// Draws the CSV of Water_Csv into the PNG file `pngPath` with Debian's python3-matplotlib
// (/usr/bin/python3); `title` heads the plot. Returns a problem text, or nothing.
std::optional<std::string> Draw_Water_Plot(const std::string& csv, const std::string& pngPath,
                                           const std::string& title);

// Runs the matplotlib script `script` with /usr/bin/python3 on a temporary copy of `csv`:
// its arguments are the CSV file, the PNG file `pngPath` and `title`; `tag` names the
// temporary files. Returns a problem text, or nothing.
std::optional<std::string> Draw_Csv_Plot(const char* script, const std::string& csv,
                                         const std::string& pngPath, const std::string& title,
                                         const std::string& tag);
