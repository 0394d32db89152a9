// Row shapes, derivable counts and the table and CSV files that scene values come from.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "core/console.h"
#include "core/input_file.h"
#include "scene/scene.h"
#include "scene/scene_internal.h"

long Line_Of(const toml::node& node) {
    return static_cast<long>(node.source().begin.line);
}

namespace {

const DerivedCount derivedCounts[] = {
    {"layerCount", "layerLightTable", Derivation::ValueCount},
    {"angleCount", "phaseTable", Derivation::AngleCount},
};

std::string Trim(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    std::string field(text.substr(begin, end - begin));
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        field = field.substr(1, field.size() - 2);
    return field;
}

std::vector<std::string> Split_Csv_Line(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(Trim(std::string_view(line).substr(
            start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

bool Is_Wavelength_Name(const std::string& name) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"wavelength", "lambda", "nm"}) {
        const std::size_t length = std::strlen(word);
        if (lower.compare(0, length, word) == 0 &&
            (lower.size() == length || !std::isalpha(static_cast<unsigned char>(lower[length]))))
            return true;
    }
    return false;
}

bool Is_Number(const std::string& token) {
    if (token.empty()) return false;
    char* end = nullptr;
    std::strtod(token.c_str(), &end);
    return end == token.c_str() + token.size();
}

}  // namespace

RowShape Row_Shape(const LayoutItem& item) {
    if (!item.IsList()) return RowShape::Flat;
    if (item.name == "layerLightTable" || item.name == "phaseTable") return RowShape::Bands;
    if (item.name.rfind("channel", 0) == 0) return RowShape::Square;
    return RowShape::Flat;
}

long long Square_Side(long long count) {
    if (count <= 0) return 0;
    long long side = static_cast<long long>(std::sqrt(static_cast<double>(count)));
    while (side * side > count) --side;
    while ((side + 1) * (side + 1) <= count) ++side;
    return side * side == count ? side : 0;
}

const DerivedCount* Derived_Count_Of(const std::string& name) {
    for (const DerivedCount& d : derivedCounts)
        if (name == d.count) return &d;
    return nullptr;
}

std::optional<std::string> Read_Text_File(const std::filesystem::path& file) {
    std::string text;
    if (Read_Input_File(file, text)) return std::nullopt;
    return text;
}

namespace {

// Blank lines and lines starting with "#" (a note on the source) carry no row of a CSV file.
bool Holds_No_Row(const std::string& line) {
    const std::string trimmed = Trim(line);
    return trimmed.empty() || trimmed.front() == '#';
}

// The longest column name a refusal lists.
constexpr std::size_t longestListedName = 100;

// Whether a header and the row after it are those of a CSV file of numbers: names that a
// terminal shows as they are (Printable_Text leaves them unchanged), none empty or quoted,
// and a first row whose cells are numbers (at least one) or empty. Only then does a refusal
// list the header's names: the first line of a file that is no such CSV file (a scene naming
// /etc/passwd) is not shown.
bool Is_Csv_Of_Numbers(const std::vector<std::string>& header, const std::string& firstRow) {
    if (header.empty()) return false;
    for (const std::string& name : header)
        if (name.empty() || name.size() > longestListedName ||
            name.find('"') != std::string::npos || Printable_Text(name) != name)
            return false;
    bool number = false;
    for (const std::string& cell : Split_Csv_Line(firstRow)) {
        if (cell.empty()) continue;
        if (!Is_Number(cell)) return false;
        number = true;
    }
    return number;
}

}  // namespace

std::optional<std::string> Read_Csv_Column(const std::filesystem::path& file,
                                           const std::string& shownAs, const std::string& column,
                                           std::vector<NumberText>& values,
                                           std::vector<NumberText>& wavelengths) {
    std::string text;
    if (std::optional<std::string> problem = Read_Input_File(file, text)) return problem;
    std::istringstream lines(text);
    std::string line;
    long lineNumber = 0;
    std::vector<std::string> header;
    while (header.empty() && std::getline(lines, line)) {
        ++lineNumber;
        if (!Holds_No_Row(line)) header = Split_Csv_Line(line);
    }
    const std::string quoted = "\"" + column + "\"";
    if (header.empty())
        return shownAs +
               " holds no header row of column names (expected a CSV file with the column " +
               quoted + " and rows of numbers)";
    // The first row after the header, read from a copy: `lines` goes on from the header.
    std::string firstRow;
    std::istringstream rest(lines.eof() ? ""
                                        : text.substr(static_cast<std::size_t>(lines.tellg())));
    while (firstRow.empty() && std::getline(rest, line))
        if (!Holds_No_Row(line)) firstRow = line;
    if (!Is_Csv_Of_Numbers(header, firstRow))
        return shownAs +
               " is not a CSV file with a header row of column names and rows of numbers (expected "
               "one with the column " +
               quoted + ")";
    std::size_t wanted = header.size(), wavelength = header.size();
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == column) wanted = i;
        if (wavelength == header.size() && Is_Wavelength_Name(header[i])) wavelength = i;
    }
    if (wanted == header.size()) {
        std::string names;
        for (const std::string& name : header) names += (names.empty() ? "" : ", ") + name;
        return shownAs + " has no column " + quoted + " (its columns: " + names + ")";
    }
    while (std::getline(lines, line)) {
        ++lineNumber;
        if (Holds_No_Row(line)) continue;
        const std::vector<std::string> fields = Split_Csv_Line(line);
        if (wanted >= fields.size() || fields[wanted].empty())
            return shownAs + ", line " + std::to_string(lineNumber) + ": the \"" + column +
                   "\" cell is empty";
        values.push_back({fields[wanted], lineNumber});
        if (wavelength < fields.size()) wavelengths.push_back({fields[wavelength], lineNumber});
    }
    return std::nullopt;
}

std::optional<toml::table> Parse_Scene_Text(std::string_view text, const std::string& path,
                                            std::vector<SceneProblem>& problems) {
    try {
        return toml::parse(text, std::string_view(path));
    } catch (const toml::parse_error& error) {
        problems.push_back(
            {"", static_cast<long>(error.source().begin.line), std::string(error.description())});
        return std::nullopt;
    }
}

std::optional<std::string> Read_Band_Column(const std::filesystem::path& file,
                                            const std::string& shownAs, const std::string& column,
                                            std::vector<double>& values) {
    std::vector<NumberText> numbers, wavelengths;
    if (std::optional<std::string> problem =
            Read_Csv_Column(file, shownAs, column, numbers, wavelengths))
        return problem;
    for (std::size_t i = 0; i < wavelengths.size() && i < 70; ++i)
        if (std::strtod(wavelengths[i].text.c_str(), nullptr) !=
            380.0 + 5.0 * static_cast<double>(i))
            return shownAs + ", line " + std::to_string(wavelengths[i].line) +
                   ": expected the band at " + std::to_string(380 + 5 * i) + " nm";
    values.clear();
    for (const NumberText& number : numbers) {
        char* end = nullptr;
        const double value = std::strtod(number.text.c_str(), &end);
        if (number.text.empty() || *end != '\0')
            return shownAs + ", line " + std::to_string(number.line) +
                   ": expected a number, found \"" + number.text + "\"";
        values.push_back(value);
    }
    return std::nullopt;
}

std::optional<std::string> Read_Number_File(const std::filesystem::path& file,
                                            std::vector<NumberText>& values) {
    std::string text;
    if (std::optional<std::string> problem = Read_Input_File(file, text)) return problem;
    std::istringstream lines(text);
    std::string line;
    long lineNumber = 0;
    bool first = true;
    while (std::getline(lines, line)) {
        ++lineNumber;
        line = line.substr(0, line.find('#'));
        for (char& ch : line)
            if (ch == ',') ch = ' ';
        std::istringstream tokens(line);
        std::vector<NumberText> row;
        bool numbers = false;
        for (std::string token; tokens >> token;) {
            numbers = numbers || Is_Number(token);
            row.push_back({token, lineNumber});
        }
        if (row.empty()) continue;
        // A first line of names alone is a header; a word anywhere else is reported where
        // the value is converted.
        if (first && !numbers) {
            first = false;
            continue;
        }
        first = false;
        values.insert(values.end(), row.begin(), row.end());
    }
    return std::nullopt;
}
