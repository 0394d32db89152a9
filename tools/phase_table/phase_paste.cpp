// Reading a mode H result and a mode U scene, and pasting the one into the other.
#include "phase_paste.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <span>

namespace {

// The lines of a file, without their line ends.
std::vector<std::string> Read_Lines(std::FILE* in) {
    std::vector<std::string> lines;
    std::string line;
    for (int ch = std::getc(in); ch != EOF; ch = std::getc(in)) {
        if (ch == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(ch);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

bool Is_Space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string Trimmed(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && Is_Space(text[begin])) ++begin;
    while (end > begin && Is_Space(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Walks the lines of a result file, one value a line.
class LineReader {
public:
    explicit LineReader(std::vector<std::string> lines) : lines_(std::move(lines)) {}

    std::optional<std::string> Integer(const char* what, long& value) {
        std::string token;
        if (auto problem = Next(what, token)) return problem;
        char* end = nullptr;
        errno = 0;
        value = std::strtol(token.c_str(), &end, 10);
        if (token.empty() || *end != '\0' || errno == ERANGE) return Expected(what, token);
        return std::nullopt;
    }

    std::optional<std::string> Real(const char* what, double& value) {
        std::string token;
        if (auto problem = Next(what, token)) return problem;
        char* end = nullptr;
        value = std::strtod(token.c_str(), &end);
        if (token.empty() || *end != '\0') return Expected(what, token);
        return std::nullopt;
    }

    // "line 12: <what>"
    std::string At(const std::string& what) const {
        return "line " + std::to_string(line_) + ": " + what;
    }

private:
    std::optional<std::string> Next(const char* what, std::string& token) {
        ++line_;
        if (line_ > lines_.size())
            return At(std::string("expected ") + what + ", found the end of the file");
        token = Trimmed(lines_[line_ - 1]);
        return std::nullopt;
    }

    std::string Expected(const char* what, const std::string& token) const {
        return At(std::string("expected ") + what + ", found \"" + token.substr(0, 24) + "\"");
    }

    std::vector<std::string> lines_;
    std::size_t line_ = 0;
};

}  // namespace

std::optional<std::string> Read_Mie_Sweep_Result(std::FILE* in, MieSweepResult& result) {
    LineReader reader(Read_Lines(in));
    long twiceN = 0;
    if (auto problem = reader.Integer("the integer 2N", twiceN)) return problem;
    if (twiceN % 2 != 0 || twiceN < 4 || twiceN > INT_MAX - 10)
        return reader.At("expected 2N, an even number of at least 4 (mode U needs N >= 2), found " +
                         std::to_string(twiceN));
    result.angleCount = static_cast<int>(twiceN / 2);
    const long valuesPerBand = twiceN - 1;
    result.phaseTable.clear();
    for (long i = 0; i < bandCount * valuesPerBand; ++i) {
        double value = 0;
        if (auto problem = reader.Real("a phase value", value)) return problem;
        if (!std::isfinite(value))
            return reader.At("expected a finite phase value, found " + std::to_string(value));
        result.phaseTable.push_back(value);
    }
    long bands = 0;
    if (auto problem = reader.Integer("the band count 70", bands)) return problem;
    if (bands != bandCount)
        return reader.At("expected the band count 70, found " + std::to_string(bands));
    result.spectrum.assign(bandCount, 0.0);
    for (double& value : result.spectrum)
        if (auto problem = reader.Real("an efficiency", value)) return problem;
    if (auto problem = reader.Real("the coefficient A", result.a)) return problem;
    if (auto problem = reader.Real("the exponent B", result.b)) return problem;
    return std::nullopt;
}

std::optional<std::string> Read_Scene_For_Phase(std::FILE* in, ParamValues& scene) {
    const Layout& layout = scene.layout();
    const std::optional<Rejection> rejection = Read_Layout(in, layout, scene);
    if (!rejection) return std::nullopt;
    // A scene that ends where its phase table begins, or anywhere in that part, is complete
    // for pasting: the angle count and the table are replaced, the unused values at the end
    // that it lacks are 0. A token there that is not a number is refused like any other.
    if (rejection->item >= layout.Find("angleCount") && rejection->endOfFile) return std::nullopt;
    return Describe(layout, *rejection);
}

void Paste_Phase_Table(const MieSweepResult& result, ParamValues& scene) {
    scene.SetInt("angleCount", result.angleCount);
    scene.SetInt("angleCountCopy", result.angleCount);
    scene.SetReals("phaseTable", result.phaseTable);
}

bool Write_Text_File(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    std::FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    const bool closed = std::fclose(out) == 0;
    if (written && closed && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    std::remove(temporary.c_str());
    return false;
}
