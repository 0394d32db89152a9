// docs/file-formats.md, made from the table of parameter and result layouts, so that the
// document says what the engine reads and writes.
#include <cctype>
#include <climits>

#include "scene/scene.h"

namespace {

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
        std::string formerly;
        for (const std::string& former : item.formerNames)
            formerly += (formerly.empty() ? " (formerly `" : ", `") + former + "`";
        if (!formerly.empty()) formerly += ")";
        rows += "| " + values + " | `" + item.name + "`" + formerly + " | " + Kind_Text(item) +
                " | `" + Conversion(item) + "` | " + item.unit + " | " + item.meaning + " |\n";
        position.Add(item, count);
    }
    Position total = position;
    total.fixed -= 1;
    out += "Parameter file \"" + layout.paramFile + "\", " + total.Text() + " values:\n\n";
    out += "| Values | Name | Kind | Read with | Unit | Meaning |\n";
    out += "|---|---|---|---|---|---|\n" + rows + "\n";
}

void Append_Result_Tables(std::string& out, const Layout& layout) {
    for (const ResultFileLayout& file : layout.result.files) {
        out += "Result file \"" + file.name + "\"" +
               (file.when.empty() ? std::string() : ", " + file.when) + ":\n\n";
        out += "| Lines | Format | Content |\n|---|---|---|\n";
        for (const ResultPart& part : file.parts)
            out += "| " + part.count + " | `" + Result_Format(part.kind) + "` | " + part.meaning +
                   " |\n";
        out += "\n";
    }
}

}  // namespace

std::string File_Formats_Document() {
    std::string out =
        "# Parameter and result files\n\n"
        "<!-- Made by `lakelight-scene docs` from the engine's table of layouts "
        "(src/core/layouts.cpp,\n"
        "     src/core/result_layouts.cpp); do not edit: `make docs` writes it again and "
        "`make check`\n"
        "     fails when it is stale. -->\n\n"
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
        for (const ResultFileLayout& file : layout->result.files)
            results += (results.empty() ? "" : ", ") + file.name;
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
