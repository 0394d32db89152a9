// Scene files to parameter values: every item of the mode's layout by its name, checked
// for its kind and length, then read back through the engine's own reader and the mode's
// refusals, so that a scene builds exactly when the engine would take its file.
#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/input_file.h"
#include "core/mie_result.h"
#include "modes/modes.h"
#include "scene/scene.h"
#include "scene/scene_internal.h"
#include "scene/scene_water.h"

namespace {

namespace fs = std::filesystem;

// One value of an item: the real or the integer, by the item's kind.
struct Value {
    double real = 0.0;
    long integer = 0;
};

// The values of one array item as the scene gives them.
struct ArrayRead {
    bool ok = false;
    std::vector<Value> values;
    std::vector<long> lines;         // the scene line of each value
    long long rowLength = -1;        // values per row of nested rows or a mode H phase table
    std::optional<long> angleCount;  // N of a mode H result file
};

const char* Type_Name(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::string: return "a string";
        case toml::node_type::integer: return "an integer";
        case toml::node_type::floating_point: return "a real";
        case toml::node_type::boolean: return "a boolean";
        case toml::node_type::array: return "an array";
        case toml::node_type::table: return "a table";
        case toml::node_type::date:
        case toml::node_type::time:
        case toml::node_type::date_time: return "a date or time";
        case toml::node_type::none: break;
    }
    return "nothing";
}

bool Is_Integer_Kind(const LayoutItem& item) {
    return item.kind != ValueKind::Real;
}

bool Is_Array_Item(const LayoutItem& item) {
    return item.target == Target::Block || item.IsList() || item.fixedCount != 1;
}

std::string Missing(const LayoutItem& item) {
    return "missing: " + item.meaning + (item.unit == "-" ? "" : " [" + item.unit + "]");
}

std::string Entry_Name(const LayoutItem& item, long long entry) {
    return (item.target == Target::Block ? "band " : "entry ") + std::to_string(entry + 1);
}

// Levenshtein distance of two names, letter case ignored.
std::size_t Name_Distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

class SceneReader {
public:
    SceneReader(std::string_view text, const std::string& path, const toml::table& table,
                const Layout& layout)
        : text_(text),
          base_(fs::path(path).parent_path()),
          table_(table),
          layout_(layout),
          values_(layout),
          keyLines_(layout.items.size(), 0),
          entryLines_(layout.items.size()),
          derivedFrom_(layout.items.size()) {}

    std::vector<SceneProblem> problems;
    std::vector<SceneProblem> warnings;

    void Check_Names();
    void Read_Items();
    ParamValues& values() { return values_; }
    SceneProblem From_Rejection(const Rejection& rejection) const;
    long Line_Of_Item(const std::string& name) const {
        const int index = layout_.Find(name);
        return index < 0 ? 0 : keyLines_[static_cast<std::size_t>(index)];
    }

private:
    void Problem(std::string key, long line, std::string what) {
        problems.push_back({std::move(key), line, std::move(what)});
    }
    bool Negative_Nan(const toml::node& node) const;
    std::optional<std::string> To_Value(const toml::node& node, const LayoutItem& item,
                                        Value& value) const;
    std::optional<std::string> Angle_Value(const toml::table& angle, Value& value) const;
    std::optional<std::string> Text_To_Value(const NumberText& number, const LayoutItem& item,
                                             Value& value) const;
    std::optional<std::string> Integer_Value(long long integer, const LayoutItem& item,
                                             Value& value) const;
    ArrayRead Read_Array(const LayoutItem& item, const toml::node& node);
    bool Spectrum_Onto_Bands(const LayoutItem& item, long line, const std::string& file,
                             const std::vector<NumberText>& wavelengths,
                             std::vector<NumberText>& numbers, std::optional<Resampling> rule);
    ArrayRead Read_Inline_Array(const LayoutItem& item, const toml::array& array);
    ArrayRead Read_File_Reference(const LayoutItem& item, const toml::table& reference);
    long Derive_Count(const DerivedCount& derived);
    void Store(int index, const std::vector<Value>& values);

    std::string_view text_;
    fs::path base_;
    const toml::table& table_;
    const Layout& layout_;
    ParamValues values_;
    std::vector<long> keyLines_;
    std::vector<std::vector<long>> entryLines_;
    std::vector<std::optional<ArrayRead>> derivedFrom_;  // lists read to derive a count
};

// A NaN keeps its sign in a parameter file ("-nan"); the TOML reader drops it, so the
// sign is looked up in the text of the value.
bool SceneReader::Negative_Nan(const toml::node& node) const {
    const toml::source_position begin = node.source().begin;
    std::size_t offset = 0;
    for (toml::source_index line = 1; line < begin.line && offset != std::string_view::npos;
         ++line) {
        offset = text_.find('\n', offset);
        if (offset != std::string_view::npos) ++offset;
    }
    if (offset == std::string_view::npos) return false;
    offset += begin.column - 1;
    return offset < text_.size() && text_[offset] == '-';
}

std::optional<std::string> SceneReader::Integer_Value(long long integer, const LayoutItem& item,
                                                      Value& value) const {
    if (!Is_Integer_Kind(item)) {
        value.real = static_cast<double>(integer);
        // The largest integers round up to 2^63, which no long long holds.
        if (value.real >= 9223372036854775808.0 || static_cast<long long>(value.real) != integer)
            return "the integer " + std::to_string(integer) +
                   " is not exactly a double; write it as a real";
        return std::nullopt;
    }
    if (item.kind == ValueKind::Int && (integer < INT_MIN || integer > INT_MAX))
        return "the integer " + std::to_string(integer) +
               " does not fit the 32-bit integer that the engine reads here";
    if (integer < item.minimum)
        return "expected an integer of at least " + std::to_string(item.minimum) + ", found " +
               std::to_string(integer);
    value.integer = static_cast<long>(integer);
    return std::nullopt;
}

std::optional<std::string> SceneReader::To_Value(const toml::node& node, const LayoutItem& item,
                                                 Value& value) const {
    if (const toml::table* unit = node.as_table(); unit && item.unit == "rad")
        return Angle_Value(*unit, value);
    if (const toml::value<int64_t>* integer = node.as_integer())
        return Integer_Value(integer->get(), item, value);
    if (const toml::value<double>* real = node.as_floating_point()) {
        const double v = real->get();
        if (!Is_Integer_Kind(item)) {
            value.real = std::isnan(v) && Negative_Nan(node) ? -std::fabs(v) : v;
            return std::nullopt;
        }
        std::string what = "expected an integer, found the real " + Toml_Real(v);
        // The engine would read "3.0" here as 3 and the ".0" as the next value.
        if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15)
            what += " (write " + std::to_string(static_cast<long long>(v)) + ": " + Toml_Real(v) +
                    " at an integer position of the parameter file would shift every later "
                    "value)";
        return what;
    }
    return std::string(Is_Integer_Kind(item) ? "expected an integer, found "
                                             : "expected a number, found ") +
           Type_Name(node);
}

// An angle in degrees, `{ deg = 30 }`: radians = deg * pi / 180, evaluated in this order
// in doubles with the engine's own pi, 3.14159265358979, so that a scene in degrees gives
// the same bits as one that writes the product itself.
std::optional<std::string> SceneReader::Angle_Value(const toml::table& angle, Value& value) const {
    const toml::node* degrees = angle.get("deg");
    if (degrees == nullptr || angle.size() != 1)
        return std::string("an angle is a number of radians, or degrees written { deg = 30 }");
    if (!degrees->is_number())
        return std::string("deg: expected a number of degrees, found ") + Type_Name(*degrees);
    value.real = Degrees_To_Radians(degrees->value<double>().value_or(0.0));
    return std::nullopt;
}

std::optional<std::string> SceneReader::Text_To_Value(const NumberText& number,
                                                      const LayoutItem& item, Value& value) const {
    const std::string& text = number.text;
    const std::string at = "line " + std::to_string(number.line) + ": ";
    if (Is_Integer_Kind(item)) {
        const std::size_t signLength =
            text.size() > 1 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
        const bool whole = signLength < text.size() &&
                           text.find_first_not_of("0123456789", signLength) == std::string::npos;
        errno = 0;
        const long long integer = whole ? std::strtoll(text.c_str(), nullptr, 10) : 0;
        if (!whole || errno == ERANGE) return at + "expected an integer, found \"" + text + "\"";
        const std::optional<std::string> problem = Integer_Value(integer, item, value);
        return problem ? std::optional<std::string>(at + *problem) : std::nullopt;
    }
    char* end = nullptr;
    value.real = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size())
        return at + "expected a number, found \"" + text + "\"";
    return std::nullopt;
}

void SceneReader::Check_Names() {
    for (const auto& [key, node] : table_) {
        const std::string name(key.str());
        if (name == "mode" || layout_.Find(name) >= 0) continue;
        std::string what = "unknown name for mode " + std::string(1, layout_.mode);
        // The item two edits away at most (fewer for short names), if there is one.
        std::string closest;
        std::size_t best = std::min<std::size_t>(3, (name.size() + 1) / 2);
        for (const LayoutItem& item : layout_.items) {
            const std::size_t d = Name_Distance(name, item.name);
            if (d < best) best = d, closest = item.name;
        }
        std::string others;
        for (const Layout* other : All_Layouts())
            if (other != &layout_ && other->Find_Any(name) >= 0)
                others += (others.empty() ? "" : ", ") + std::string(1, other->mode);
        if (!closest.empty())
            what += "; did you mean " + closest + "?";
        else if (!others.empty())
            what +=
                " (an item of mode" + std::string(others.size() > 1 ? "s " : " ") + others + ")";
        Problem(name, Line_Of(node), what);
    }
}

ArrayRead SceneReader::Read_Inline_Array(const LayoutItem& item, const toml::array& array) {
    ArrayRead read;
    const bool nested = !array.empty() && array[0].is_array();
    const RowShape shape = Row_Shape(item);
    if (nested && shape == RowShape::Flat) {
        Problem(item.name, Line_Of(array[0]),
                "expected a flat array of numbers, found nested arrays");
        return read;
    }
    // The rows of a nested array, or the flat array as its own single row.
    std::vector<const toml::array*> rows;
    for (std::size_t r = 0; nested && r < array.size(); ++r) {
        const toml::array* row = array[r].as_array();
        if (row == nullptr) {
            Problem(item.name, Line_Of(array[r]),
                    "row " + std::to_string(r + 1) + ": expected an array of numbers, found " +
                        Type_Name(array[r]));
            return read;
        }
        rows.push_back(row);
    }
    if (!nested) rows.push_back(&array);
    if (nested) {
        const std::size_t expectedRows = shape == RowShape::Bands ? bandCount : rows[0]->size();
        if (rows.size() != expectedRows) {
            Problem(item.name, Line_Of(array),
                    shape == RowShape::Bands
                        ? "expected 70 rows, one per band, found " + std::to_string(rows.size())
                        : "a square matrix of rows of " + std::to_string(rows[0]->size()) +
                              " values needs as many rows, found " + std::to_string(rows.size()));
            return read;
        }
        for (std::size_t r = 1; r < rows.size(); ++r)
            if (rows[r]->size() != rows[0]->size()) {
                Problem(item.name, Line_Of(*rows[r]),
                        "row " + std::to_string(r + 1) + " holds " +
                            std::to_string(rows[r]->size()) + " values, row 1 holds " +
                            std::to_string(rows[0]->size()));
                return read;
            }
        read.rowLength = static_cast<long long>(rows[0]->size());
    }
    for (const toml::array* row : rows)
        for (const toml::node& element : *row) {
            Value value;
            if (element.is_array()) {
                Problem(item.name, Line_Of(element),
                        Entry_Name(item, static_cast<long long>(read.values.size())) +
                            ": expected a number, found an array");
                return read;
            }
            if (const std::optional<std::string> problem = To_Value(element, item, value)) {
                Problem(
                    item.name, Line_Of(element),
                    Entry_Name(item, static_cast<long long>(read.values.size())) + ": " + *problem);
                return read;
            }
            read.values.push_back(value);
            read.lines.push_back(Line_Of(element));
        }
    read.ok = true;
    return read;
}

ArrayRead SceneReader::Read_File_Reference(const LayoutItem& item, const toml::table& reference) {
    ArrayRead read;
    const long line = Line_Of(reference);
    std::optional<std::string> file, column, from, resample;
    std::optional<double> scale;
    bool fine = true;
    for (const auto& [key, node] : reference) {
        const std::string name(key.str());
        const std::string fullName = item.name + "." + name;
        if (name == "file" || name == "column" || name == "from" || name == "resample") {
            if (!node.is_string()) {
                Problem(fullName, Line_Of(node),
                        std::string("expected a string, found ") + Type_Name(node));
                fine = false;
                continue;
            }
            const std::string value = node.as_string()->get();
            (name == "file"     ? file
             : name == "column" ? column
             : name == "from"   ? from
                                : resample) = value;
        } else if (name == "scale") {
            if (!node.is_number()) {
                Problem(fullName, Line_Of(node),
                        std::string("expected a number, found ") + Type_Name(node));
                fine = false;
                continue;
            }
            scale = node.value<double>();
        } else {
            Problem(fullName, Line_Of(node),
                    "unknown name in a file reference (file, column, scale, from, resample)");
            fine = false;
        }
    }
    if (!fine) return read;
    if (!file) {
        Problem(item.name, line, "a file reference needs file = \"...\"");
        return read;
    }
    if (from && (*from != "H" || item.name != "phaseTable" || column)) {
        Problem(item.name + ".from", line,
                "from = \"H\" (the phase table of a mode H result file) is the only source of "
                "this kind, for phaseTable and without a column");
        return read;
    }
    std::optional<Resampling> rule;
    if (resample) {
        if (*resample == "point")
            rule = Resampling::Point;
        else if (*resample == "band-mean")
            rule = Resampling::BandMean;
        if (!rule || item.target != Target::Block || !column) {
            Problem(item.name + ".resample", line,
                    "resample = \"band-mean\" or \"point\", for a spectrum from a CSV column");
            return read;
        }
    }
    if (scale && Is_Integer_Kind(item)) {
        Problem(item.name + ".scale", line, "integers cannot be scaled");
        return read;
    }
    const fs::path path = fs::path(*file).is_absolute() ? fs::path(*file) : base_ / *file;
    if (from) {
        // A mode H result: its phase table, 70 rows of 2N - 1 values.
        std::string text;
        if (const std::optional<std::string> problem = Read_Input_File(path, text)) {
            Problem(item.name, line, *problem);
            return read;
        }
        MieSweepResult mie;
        if (const std::optional<std::string> problem = Read_Mie_Sweep_Result(text, mie)) {
            Problem(item.name, line, *file + ": " + *problem);
            return read;
        }
        read.angleCount = mie.angleCount;
        read.rowLength = 2L * mie.angleCount - 1;
        for (const double phase : mie.phaseTable) {
            read.values.push_back({scale ? phase * *scale : phase, 0});
            read.lines.push_back(line);
        }
        read.ok = true;
        return read;
    }
    std::vector<NumberText> numbers, wavelengths;
    const std::optional<std::string> problem =
        column ? Read_Csv_Column(path, *file, *column, numbers, wavelengths)
               : Read_Number_File(path, numbers);
    if (problem) {
        Problem(item.name, line, *problem);
        return read;
    }
    const std::string where = *file + ", ";
    // A spectral block from a spectrum file: on the 70 bands as it stands, or resampled
    // onto them by the rule the scene names.
    if (item.target == Target::Block && column) {
        if (wavelengths.empty()) {
            warnings.push_back(
                {item.name, line,
                 *file + " has no wavelength column: its rows are taken as the bands 380, 385, "
                         "..., 725 nm in the order they stand (add a wavelength_nm column to "
                         "have them checked, or resampled from another step)"});
        } else if (!Spectrum_Onto_Bands(item, line, *file, wavelengths, numbers, rule)) {
            return read;
        }
    }
    for (const NumberText& number : numbers) {
        Value value;
        if (const std::optional<std::string> bad = Text_To_Value(number, item, value)) {
            Problem(item.name, line, where + *bad);
            return read;
        }
        if (scale) value.real *= *scale;
        read.values.push_back(value);
        read.lines.push_back(line);
    }
    read.ok = true;
    return read;
}

// Checks a CSV spectrum's wavelengths; when they are not the 70 bands, replaces `numbers`
// by the values resampled with `rule` (which the scene must then name). False, with the
// problem recorded, when the spectrum cannot be laid on the bands.
bool SceneReader::Spectrum_Onto_Bands(const LayoutItem& item, long line, const std::string& file,
                                      const std::vector<NumberText>& wavelengths,
                                      std::vector<NumberText>& numbers,
                                      std::optional<Resampling> rule) {
    const std::string where = file + ", ";
    std::vector<double> nm, values;
    for (std::size_t i = 0; i < wavelengths.size(); ++i) {
        char* end = nullptr;
        const double w = std::strtod(wavelengths[i].text.c_str(), &end);
        if (wavelengths[i].text.empty() || *end != '\0' || !std::isfinite(w)) {
            Problem(item.name, line,
                    where + "line " + std::to_string(wavelengths[i].line) +
                        ": expected a wavelength in nm, found \"" + wavelengths[i].text + "\"");
            return false;
        }
        nm.push_back(w);
        Value value;
        if (const std::optional<std::string> bad = Text_To_Value(numbers[i], item, value)) {
            Problem(item.name, line, where + *bad);
            return false;
        }
        values.push_back(value.real);
    }
    if (!rule) {
        if (On_The_Bands(nm)) return true;
        // Name the first row that is off the bands, in the file's order.
        std::size_t off = 0;
        while (off < nm.size() && off < static_cast<std::size_t>(bandCount) &&
               nm[off] == 380.0 + 5.0 * static_cast<double>(off))
            ++off;
        const std::string at = off < nm.size()
                                   ? "line " + std::to_string(wavelengths[off].line) + " says " +
                                         wavelengths[off].text + " nm where band " +
                                         std::to_string(off + 1) + " is " +
                                         std::to_string(380 + 5 * off) + " nm"
                                   : "it ends after " + std::to_string(nm.size()) + " rows";
        Problem(item.name, line,
                where + "the rows are not the 70 bands 380, 385, ..., 725 nm (" + at +
                    "): add resample = \"band-mean\" (spectra with lines, such as solar "
                    "irradiance) or resample = \"point\" (smooth spectra) to resample it");
        return false;
    }
    std::vector<double> bands;
    if (const std::optional<std::string> problem =
            Resample_To_Bands(std::move(nm), std::move(values), *rule, bands)) {
        Problem(item.name, line, where + *problem);
        return false;
    }
    numbers.clear();
    for (double v : bands) numbers.push_back({Toml_Real(v), line});
    return true;
}

ArrayRead SceneReader::Read_Array(const LayoutItem& item, const toml::node& node) {
    if (const toml::array* array = node.as_array()) return Read_Inline_Array(item, *array);
    if (const toml::table* reference = node.as_table())
        return Read_File_Reference(item, *reference);
    Problem(item.name, Line_Of(node),
            std::string(item.target == Target::Block ? "expected 70 numbers"
                                                     : "expected an array of numbers") +
                " or a file reference { file = \"...\" }, found " + Type_Name(node));
    return {};
}

// The value of a count item left out of the scene, from the list it sizes (present in
// the scene and in the layout). The list keeps what was read of it.
long SceneReader::Derive_Count(const DerivedCount& derived) {
    const int listIndex = layout_.Find(derived.list);
    const toml::node& listNode = *table_.get(derived.list);
    const LayoutItem& list = layout_.items[static_cast<std::size_t>(listIndex)];
    std::optional<ArrayRead>& stored = derivedFrom_[static_cast<std::size_t>(listIndex)];
    stored = Read_Array(list, listNode);
    const ArrayRead& read = *stored;
    if (!read.ok) return 0;
    const long long size = static_cast<long long>(read.values.size());
    std::optional<long long> count;
    if (derived.derivation == Derivation::ValueCount) {
        count = size;
    } else if (read.angleCount) {
        count = *read.angleCount;
    } else {
        // 70 rows of 2N - 1 values.
        const long long row = read.rowLength >= 0 ? read.rowLength : size % 70 ? -1 : size / 70;
        if (size == 0)
            count = 0;
        else if (row > 0 && row % 2 == 1 && row * 70 == size)
            count = (row + 1) / 2;
    }
    if (!count || *count > INT_MAX) {
        Problem(derived.count, Line_Of(listNode),
                std::string("left out, and it does not follow from the ") + std::to_string(size) +
                    " values of " + derived.list);
        return 0;
    }
    return static_cast<long>(*count);
}

void SceneReader::Store(int index, const std::vector<Value>& values) {
    const LayoutItem& item = layout_.items[static_cast<std::size_t>(index)];
    if (item.IsList()) values_.Resize(index, static_cast<long long>(values.size()));
    for (std::size_t e = 0; e < values.size(); ++e) {
        const long long entry = static_cast<long long>(e);
        if (Is_Integer_Kind(item))
            values_.SetInt(index, entry, values[e].integer);
        else
            values_.Set(index, entry, values[e].real);
    }
}

void SceneReader::Read_Items() {
    for (std::size_t i = 0; i < layout_.items.size(); ++i) {
        const int index = static_cast<int>(i);
        const LayoutItem& item = layout_.items[i];
        const toml::node* node = table_.get(item.name);
        if (node != nullptr) keyLines_[i] = Line_Of(*node);
        if (!Is_Array_Item(item)) {
            Value value;
            const DerivedCount* derived = Derived_Count_Of(item.name);
            if (derived && layout_.Find(derived->list) < 0) derived = nullptr;
            if (node != nullptr) {
                if (const std::optional<std::string> problem = To_Value(*node, item, value))
                    Problem(item.name, Line_Of(*node), *problem);
            } else if (derived && table_.get(derived->list)) {
                value.integer = Derive_Count(*derived);
            } else if (item.used) {
                Problem(item.name, 0,
                        Missing(item) + (derived ? std::string("; or give ") + derived->list +
                                                       " and leave it out"
                                                 : std::string()));
            }
            Store(index, {value});
            continue;
        }
        const ItemCount count = Item_Count(values_, index);
        if (!count.problem.empty()) {
            Problem(item.name, node ? Line_Of(*node) : 0, count.problem);
            Store(index, {});
            continue;
        }
        ArrayRead read;
        if (derivedFrom_[i]) {
            read = std::move(*derivedFrom_[i]);
        } else if (node != nullptr) {
            read = Read_Array(item, *node);
        } else if (!item.used || count.count == 0) {
            read.ok = true;
            read.values.resize(static_cast<std::size_t>(count.count));
        } else {
            Problem(item.name, 0, Missing(item));
        }
        if (!read.ok) {
            Store(index, {});
            continue;
        }
        // Once a value is wrong the counts of later lists may follow from it; their
        // lengths are then not held against them.
        if ((problems.empty() || !item.IsList()) &&
            static_cast<long long>(read.values.size()) != count.count) {
            std::string rule = item.target == Target::Block ? "one per band"
                               : item.countText.empty()     ? std::string()
                                                            : item.countText;
            Problem(item.name, node ? Line_Of(*node) : 0,
                    "expected " + std::to_string(count.count) + " values" +
                        (rule.empty() ? "" : " (" + rule + ")") + ", found " +
                        std::to_string(read.values.size()));
        }
        entryLines_[i] = read.lines;
        Store(index, read.values);
    }
}

SceneProblem SceneReader::From_Rejection(const Rejection& rejection) const {
    SceneProblem problem;
    problem.what = rejection.what;
    if (rejection.item < 0) return problem;
    const std::size_t i = static_cast<std::size_t>(rejection.item);
    const LayoutItem& item = layout_.items[i];
    problem.key = item.name;
    problem.line = keyLines_[i];
    if (rejection.entry >= 0) {
        const std::size_t e = static_cast<std::size_t>(rejection.entry);
        if (e < entryLines_[i].size()) problem.line = entryLines_[i][e];
        problem.what = Entry_Name(item, rejection.entry) + ": " + problem.what;
    }
    if (table_.get(item.name) == nullptr) problem.what += " (the item is left out of the scene)";
    return problem;
}

// An item the scene file gives by a former name, and that name.
struct FormerKey {
    std::string name;
    std::string written;
};

// Gives every item written by a former name ("nx", "bw") its present name in `table`, so
// that everything after reads one name per item. An item given by both names is a problem.
std::vector<FormerKey> Rename_Former_Keys(toml::table& table, const Layout& layout,
                                          std::vector<SceneProblem>& problems) {
    std::vector<FormerKey> renamed;
    for (const auto& [key, node] : table) {
        const std::string written(key.str());
        const int index = layout.Find_Any(written);
        if (index < 0 || layout.Find(written) >= 0) continue;
        const std::string& name = layout.items[static_cast<std::size_t>(index)].name;
        if (const toml::node* present = table.get(name))
            problems.push_back({written, Line_Of(node),
                                "the item " + name + " (line " + std::to_string(Line_Of(*present)) +
                                    ") by its former name; leave one of them out"});
        else
            renamed.push_back({name, written});
    }
    for (const FormerKey& key : renamed) {
        toml::node& node = *table.get(key.written);
        node.visit([&](auto& value) { table.insert(key.name, std::move(value)); });
        table.erase(key.written);
    }
    return renamed;
}

// The key of a problem as the scene file wrote it.
void Name_As_Written(std::vector<SceneProblem>& problems, const std::vector<FormerKey>& renamed) {
    for (SceneProblem& problem : problems)
        for (const FormerKey& key : renamed)
            if (problem.key == key.name) problem.key = key.written;
}

SceneBuild Build(std::string_view text, const std::string& path,
                 std::optional<ParamCheck> givenCheck) {
    SceneBuild result;
    std::optional<toml::table> parsed = Parse_Scene_Text(text, path, result.problems);
    if (!parsed) return result;
    toml::table& table = *parsed;
    const toml::node* mode = table.get("mode");
    if (mode == nullptr) {
        result.problems.push_back({"mode", 0, std::string("missing (one of ") + Mode_List() + ")"});
        return result;
    }
    const std::optional<std::string> letter = mode->value<std::string>();
    result.layout = letter && letter->size() == 1 ? Layout_Of((*letter)[0]) : nullptr;
    if (result.layout == nullptr) {
        result.problems.push_back({"mode", Line_Of(*mode),
                                   std::string("expected one of ") + Mode_List() + ", found " +
                                       (letter ? "\"" + *letter + "\"" : Type_Name(*mode))});
        return result;
    }
    const Layout& layout = *result.layout;
    const std::vector<FormerKey> renamed = Rename_Former_Keys(table, layout, result.problems);
    if (!result.problems.empty()) return result;
    // A [water] table of constituents becomes the items of the water's optics.
    std::vector<SceneProblem> waterProblems;
    const std::optional<WaterBody> water =
        Apply_Water(table, layout, fs::path(path).parent_path(), waterProblems);
    if (!waterProblems.empty()) {
        // The items it would fill are missing; the problems of [water] come first.
        std::stable_sort(
            waterProblems.begin(), waterProblems.end(),
            [](const SceneProblem& a, const SceneProblem& b) { return a.line < b.line; });
        result.problems = std::move(waterProblems);
        Name_As_Written(result.problems, renamed);
        return result;
    }
    SceneReader reader(text, path, table, layout);
    reader.Check_Names();
    reader.Read_Items();
    std::vector<SceneProblem>& problems = reader.problems;
    if (water) {
        if (problems.empty()) Apply_Water_Bottom(*water, reader.values());
        // A refusal of a filled item belongs to the [water] table that gave it.
        for (SceneProblem& problem : problems)
            if (problem.line == 0 && table.get(problem.key)) {
                problem.line = water->line;
                problem.what = "(filled by [water]) " + problem.what;
            }
    }
    if (problems.empty()) {
        // The engine's own reader sees the file that build writes, then the mode's checks.
        std::string positional = Format_Parameter_Text(reader.values());
        ParamValues reread(layout);
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(
            ::fmemopen(positional.data(), positional.size(), "r"), std::fclose);
        std::optional<Rejection> rejection = Read_Layout(in.get(), layout, reread);
        const ModeEntry* entry = Find_Mode(layout.mode);
        const ParamCheck check = givenCheck ? *givenCheck : entry ? entry->check : nullptr;
        if (!rejection && check) rejection = check(reread);
        if (rejection) {
            problems.push_back(reader.From_Rejection(*rejection));
        } else {
            for (SceneProblem warning : Scene_Warnings(reread)) {
                warning.line = reader.Line_Of_Item(warning.key);
                reader.warnings.push_back(std::move(warning));
            }
            result.values.emplace(std::move(reread));
        }
    }
    std::stable_sort(
        problems.begin(), problems.end(), [](const SceneProblem& a, const SceneProblem& b) {
            return (a.line == 0 ? LONG_MAX : a.line) < (b.line == 0 ? LONG_MAX : b.line);
        });
    result.problems = std::move(problems);
    result.warnings = std::move(reader.warnings);
    result.water = water;
    Name_As_Written(result.problems, renamed);
    Name_As_Written(result.warnings, renamed);
    return result;
}

}  // namespace

std::string Describe_Problem(const std::string& sceneFile, const SceneProblem& problem) {
    std::string text = sceneFile;
    if (problem.line > 0) text += ":" + std::to_string(problem.line);
    text += ": ";
    if (!problem.key.empty()) text += problem.key + ": ";
    return text + problem.what;
}

SceneBuild Build_Scene(std::string_view text, const std::string& path, ModeCheck modeCheck) {
    return Build(text, path,
                 modeCheck == ModeCheck::Skip ? std::optional<ParamCheck>(nullptr) : std::nullopt);
}

SceneBuild Build_Scene(std::string_view text, const std::string& path, ParamCheck check) {
    return Build(text, path, check);
}

SceneBuild Build_Scene_File(const std::string& path) {
    std::string text;
    if (const std::optional<std::string> problem = Read_Input_File(path, text)) {
        SceneBuild result;
        result.problems.push_back({"", 0, *problem});
        return result;
    }
    return Build_Scene(text, path);
}
