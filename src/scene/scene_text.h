// What the tools that read scene files share with lakelight-scene: the TOML text of a scene
// and the lines of its keys, and the files a scene's values may come from (CSV columns on
// the bands, plain number tables).
#pragma once

#include <toml++/toml.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/scene.h"

// The line of a TOML node in its file (1-based).
long Line_Of(const toml::node& node);

// The number text of one value of a table or CSV file, and the file's line it is on.
struct NumberText {
    std::string text;
    long line = 0;
};

// Column `column` of a CSV file as numbers, when its wavelength column (if it has one)
// holds the bands 380, 385, ... nm in order: the problem text otherwise, naming the file
// as `shownAs` and the line. The number of values is the caller's to check.
std::optional<std::string> Read_Band_Column(const std::filesystem::path& file,
                                            const std::string& shownAs, const std::string& column,
                                            std::vector<double>& values);

// Every number of a plain table file, line by line, separated by commas or whitespace;
// "#" starts a comment, and a first line of words alone is a header and is skipped. A file
// that cannot be read is refused as Read_Input_File refuses it.
std::optional<std::string> Read_Number_File(const std::filesystem::path& file,
                                            std::vector<NumberText>& values);

// The TOML table of a scene's text, or nothing with the parser's problem (at its line) added
// to `problems`.
std::optional<toml::table> Parse_Scene_Text(std::string_view text, const std::string& path,
                                            std::vector<SceneProblem>& problems);

// The whole text of a file, or nothing when it cannot be read; Read_Input_File
// (core/input_file.h) gives the reason too. Only a regular file that fits in memory is read.
std::optional<std::string> Read_Text_File(const std::filesystem::path& file);
