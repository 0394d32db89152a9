// docs/file-formats.md, made from the layout table (parameter files) and from the table of
// result files below, so that the document says what the engine reads and writes.
#include <cctype>
#include <climits>

#include "scene/scene.h"

namespace {

// One run of lines of a result file.
struct ResultLines {
    std::string lines;
    std::string format;
    std::string content;
};

struct ResultFile {
    const char* name;
    const char* when;  // empty: written by every successful run
    std::vector<ResultLines> lines;
};

std::vector<ResultLines> Lake_Image_Lines() {
    return {{"1", "%d",
             "N = n * n, the pixels of one plane, n = trunc(pixelsPerUnit) * trunc(2 * lakeRadius "
             "+ 1) + 1"},
            {"N", "%8.10le",
             "red plane row by row: pixel (r, c) is value r * n + c and stands for the surface "
             "point x = r / pixelsPerUnit - lakeRadius, y = c / pixelsPerUnit - lakeRadius; "
             "pixels outside the lake circle are 0"},
            {"N", "%8.10le", "green plane, same order"},
            {"N", "%8.10le", "blue plane, same order"}};
}

std::vector<ResultLines> Section_Image_Lines(const char* across, const char* along) {
    return {{"1", "%d",
             std::string("N = rows * columns, rows = trunc(pixelsPerUnit) * ") + across +
                 " + 1, columns = trunc(pixelsPerUnit) * " + along + " + 1"},
            {"N", "%8.10le",
             "red plane row by row: pixel (m, q) is value m * columns + q; rows run across the "
             "line of sight, columns towards the observer"},
            {"N", "%8.10le", "green plane, same order"},
            {"N", "%8.10le", "blue plane, same order"}};
}

std::vector<ResultFile> Result_Files_Of(char mode) {
    switch (mode) {
        case 'B':
        case 'E':
        case 'M': return {{"", "", Lake_Image_Lines()}};
        case 'D': return {{"", "", Section_Image_Lines("samplesAcross", "samplesAlong")}};
        case 'F':
        case 'N':
        case 'U': return {{"", "", Section_Image_Lines("nx", "ny")}};
        case 'H':
            return {{"",
                     "",
                     {{"1", "%d", "2N, N = angleCount"},
                      {"70 * (2N - 1)", "%8.10le",
                       "phase table, band 1 first; within a band the 2N - 1 angles from 0 to 180 "
                       "degrees (the form of mode U's phaseTable)"},
                      {"1", "%d", "70"},
                      {"70", "%8.10le",
                       "scattering efficiency per band, A * lambda^B (lambda in nm) at every band"},
                      {"1", "%8.10le",
                       "A of the power-law fit over bands 1 to 69, or their mean when the fitted "
                       "B is not negative"},
                      {"1", "%8.10le", "B, the exponent (0 when the fit gave B >= 0)"}}}};
        case 'T':
            return {{"",
                     "",
                     {{"1", "%d", "rows"},
                      {"1", "%d", "columns"},
                      {"rows * columns", "%8.10le",
                       "red (linear sRGB) row by row: row r is the zenith angle r / rows * 90 "
                       "degrees (with 79 rows or more, row 1 is at 0.1 / rows radians instead), "
                       "column c the azimuth c / columns * 360 degrees"},
                      {"rows * columns", "%8.10le", "green, same order"},
                      {"rows * columns", "%8.10le", "blue, same order"}}}};
        case 'S':
            return {
                {"SplineDest.txt",
                 "only when the relaxation converged",
                 {{"1", "%ld", "rows * columns"},
                  {"rows * columns + 1", "%8.10le",
                   "the completed grid row by row, then the last value of `values` unchanged"}}},
                {"SplineResult.txt",
                 "",
                 {{"1", "%ld",
                   "1 when the relaxation converged, 0 when the sweep limit was reached (the "
                   "run then ends with status 0)"}}}};
        case 'P':
            return {
                {"",
                 "",
                 {{"1", "%ld", "total = rows * columns, the pixels of the image"},
                  {"total + 1", "%8.10le",
                   "D1: per pixel (k = r * columns + c) the largest channel 1 sample that "
                   "fell into it, 0 for none; the last value is 0"},
                  {"total + 1", "%8.10le", "D2, the same for channel 2"},
                  {"total + 1", "%8.10le", "D3, the same for channel 3"},
                  {"total + 1", "%d", "Hit: 1 where a sample fell into the pixel, else 0"},
                  {"total + 1", "%d",
                   "Region: 1 inside the projected rim, 0 outside; the last value is 1"},
                  {"rows", "%8.10le", "RimColumn: per image row the column of a rim point"},
                  {"1", "%8.10le", "least row coordinate of the samples inside the disc"},
                  {"1", "%8.10le", "greatest row coordinate of those samples"},
                  {"1", "%8.10le", "least column coordinate of those samples"},
                  {"1", "%8.10le", "greatest column coordinate of the rim points in the image"}}}};
        case 'Q':
            return {{"",
                     "",
                     {{"1", "%ld", "total = rows * columns, the pixels of the image"},
                      {"total + 1", "%8.10le",
                       "D1: per pixel (k = r * columns + c) the channel 1 value of the plane cell "
                       "it maps to inside the band of Y, else 0; the last value is 0"},
                      {"total + 1", "%8.10le", "D2, the same for channel 2"},
                      {"total + 1", "%8.10le", "D3, the same for channel 3"},
                      {"total + 1", "%d", "Hit: 1 where the pixel took a cell value, else 0"},
                      {"total + 1", "%d", "Band: 1 where the plane point lies in the band of Y"},
                      {"1", "%8.10le",
                       "luminance of the filled pixels (0.2126, 0.7152, 0.0722 of the channels) "
                       "per area of the plane box they span, divided by normaliser"}}}};
        default: break;
    }
    return {};
}

// A count text as a term of a sum: bare when it is one name or already bracketed.
std::string Term(const std::string& text) {
    return text.find(' ') == std::string::npos || text.front() == '(' ? text : "(" + text + ")";
}

// A position of the file: a fixed number and the lengths of the lists before it.
struct Position {
    long long fixed = 1;
    std::vector<std::pair<std::string, int>> lists;  // count text and how often it occurs

    void Add(const LayoutItem& item, long long count) {
        if (!item.IsList()) {
            fixed += count;
            return;
        }
        for (auto& [text, times] : lists)
            if (text == item.countText) {
                ++times;
                return;
            }
        lists.push_back({item.countText, 1});
    }
    std::string Text(long long offset = 0) const {
        std::string text = std::to_string(fixed + offset);
        for (const auto& [list, times] : lists)
            text += " + " + (times > 1 ? std::to_string(times) + " * " : "") + Term(list);
        return text;
    }
};

std::string Kind_Text(const LayoutItem& item) {
    const bool real = item.kind == ValueKind::Real;
    if (item.target == Target::Block) return "70 reals, bands 380-725 nm";
    if (item.IsList()) return "`" + item.countText + "` " + (real ? "reals" : "integers");
    std::string kind = real ? "real" : item.kind == ValueKind::Int ? "integer" : "long integer";
    if (item.minimum != LONG_MIN) kind += ", at least " + std::to_string(item.minimum);
    return kind;
}

const char* Conversion(const LayoutItem& item) {
    return item.kind == ValueKind::Real ? "%lf" : item.kind == ValueKind::Int ? "%d" : "%ld";
}

void Append_Parameter_Table(std::string& out, const Layout& layout) {
    Position position;
    std::string rows;
    for (const LayoutItem& item : layout.items) {
        const long long count = item.IsList() ? 0 : item.fixedCount;
        std::string values = position.Text();
        if (!item.IsList() && count > 1)
            values += (position.lists.empty() ? "-" : " to ") + position.Text(count - 1);
        rows += "| " + values + " | `" + item.name + "` | " + Kind_Text(item) + " | `" +
                Conversion(item) + "` | " + item.unit + " | " + item.meaning + " |\n";
        position.Add(item, count);
    }
    Position total = position;
    total.fixed -= 1;
    out += "Parameter file \"" + layout.paramFile + "\", " + total.Text() + " values:\n\n";
    out += "| Values | Name | Kind | Read with | Unit | Meaning |\n";
    out += "|---|---|---|---|---|---|\n" + rows + "\n";
}

void Append_Result_Tables(std::string& out, const Layout& layout) {
    for (const ResultFile& file : Result_Files_Of(layout.mode)) {
        const std::string name = *file.name ? file.name : layout.resultFile;
        out += "Result file \"" + name + "\"" + (*file.when ? std::string(", ") + file.when : "") +
               ":\n\n";
        out += "| Lines | Format | Content |\n|---|---|---|\n";
        for (const ResultLines& lines : file.lines)
            out += "| " + lines.lines + " | `" + lines.format + "` | " + lines.content + " |\n";
        out += "\n";
    }
}

}  // namespace

std::string File_Formats_Document() {
    std::string out =
        "# Parameter and result files\n\n"
        "<!-- Made by `lakelight-scene docs` from the engine's table of layouts "
        "(src/driver/layouts.cpp);\n"
        "     do not edit: `make docs` writes it again and `make check` fails when it is "
        "stale. -->\n\n"
        "Every run of `lakelight X` reads the parameter file of mode X from the folder it runs "
        "in and\n"
        "writes the mode's result file there (two in mode S). Modes that share a file name read "
        "and\nwrite different layouts.\n\n"
        "- A parameter file is a stream of numbers separated by whitespace; lines carry no "
        "meaning and\n"
        "  anything after the last value is ignored. The tables below give each value's "
        "position\n"
        "  (counting from 1), the name that the engine's messages and the scene files use, and "
        "the\n"
        "  C conversion that reads it. An integer position must hold an integer token: `3.0` "
        "there\n"
        "  reads 3 and leaves `.0` as the next value, which shifts every later value.\n"
        "- Lengths are all in the scene's one length unit (\"length\"), angles in radians, "
        "wavelengths\n"
        "  in nanometres; band i is 380 + 5 (i - 1) nm. A value \"read and not used by this "
        "mode\" may\n"
        "  be anything.\n"
        "- A file that ends early, holds a token that is not a number of the expected kind, or "
        "asks for\n"
        "  what the engine cannot do safely is refused: status 0, one line on standard error "
        "such as\n"
        "  `Set_Making_Table_SolarColor.txt: value 282 (sunElevation), line 1: expected a number, "
        "found \"high\"`.\n"
        "- Result files hold one value per line: integers with `%d` (`%ld` where said), reals "
        "with\n"
        "  `%8.10le` (`1.0000000000e-03`).\n"
        "- `lakelight-scene build scene.toml` writes a parameter file from the same values "
        "given by\n"
        "  name, and `lakelight-scene explain X` turns one back into names (docs/scenes.md).\n\n"
        "| Mode | Computes | Parameter file | Result file |\n|---|---|---|---|\n";
    for (const Layout* layout : All_Layouts()) {
        std::string results;
        for (const ResultFile& file : Result_Files_Of(layout->mode))
            results += (results.empty() ? "" : ", ") +
                       std::string(*file.name ? file.name : layout->resultFile.c_str());
        out += "| [" + std::string(1, layout->mode) + "](#mode-" +
               std::string(1, static_cast<char>(layout->mode - 'A' + 'a')) + ") | " +
               layout->title + " | " + layout->paramFile + " | " + results + " |\n";
    }
    for (const Layout* layout : All_Layouts()) {
        out += "\n## Mode " + std::string(1, layout->mode) + "\n\n";
        std::string title = layout->title;
        title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
        out += title + ".\n\n";
        Append_Parameter_Table(out, *layout);
        Append_Result_Tables(out, *layout);
        out.pop_back();
    }
    return out;
}
