// The compiled part of the Python module lakelight: the layout table, values read from
// positional text or built from a scene by name, and every mode run in process with its
// result as NumPy arrays.
//
// Values go through the engine's own reader and refusals, so a refused value raises
// lakelight.InputError with the very line the engine writes on standard error, its bytes
// shown as the engine shows them (Printable_Text). Files are read by the engine's readers,
// which take only regular files that fit in memory (core/input_file.h). A mode
// runs with the interpreter's lock released: other Python threads, and other runs, go on
// meanwhile.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "core/alloc.h"
#include "core/console.h"
#include "core/input_file.h"
#include "core/layout.h"
#include "core/parallel.h"
#include "core/result_file.h"
#include "core/result_layout.h"
#include "modes/modes.h"
#include "picture/picture.h"
#include "python/mode_results.h"
#include "scene/scene.h"
#include "scene/scene_text.h"
#include "scene/scene_water.h"
#include "view/output_folder.h"
#include "view/view_run.h"

namespace py = pybind11;

namespace {

// The lines of a message, each shown as the engine shows it: a NUL as \x00 (Python receives
// the message as a C string, which a NUL would cut), an escape as \x1b, a backslash as \\.
std::string Printable_Lines(const std::vector<std::string>& lines) {
    std::string message;
    for (const std::string& line : lines) {
        if (!message.empty()) message += '\n';
        message += Printable_Text(line);
    }
    return message;
}

// Raised to Python as lakelight.InputError (a ValueError): one line per problem, as the
// engine says it.
class InputError : public std::runtime_error {
public:
    explicit InputError(const std::vector<std::string>& lines)
        : std::runtime_error(Printable_Lines(lines)) {}
    explicit InputError(const std::string& line) : InputError(std::vector<std::string>{line}) {}
};

const Layout& Layout_Named(const std::string& mode) {
    const Layout* layout = mode.size() == 1 ? Layout_Of(mode[0]) : nullptr;
    if (layout == nullptr)
        throw InputError("unknown mode \"" + mode + "\" (one of " + Mode_List() + ")");
    return *layout;
}

const char* Kind_Name(ValueKind kind) {
    switch (kind) {
        case ValueKind::Real: return "real";
        case ValueKind::Int: return "int";
        case ValueKind::Long: return "long";
    }
    return "real";
}

// The result files of a mode: each run of values with its count, format and meaning.
py::list Result_Files_List(const Layout& layout) {
    py::list files;
    for (const ResultFileLayout& file : Result_Layout_For(layout.mode, layout.resultFile).files) {
        py::list parts;
        for (const ResultPart& part : file.parts) {
            py::dict p;
            p["count"] = part.count;
            p["format"] = Result_Format(part.kind);
            p["meaning"] = part.meaning;
            parts.append(p);
        }
        py::dict f;
        f["name"] = file.name;
        f["when"] = file.when;
        f["parts"] = parts;
        files.append(f);
    }
    return files;
}

py::dict Item_Dict(const LayoutItem& item) {
    py::dict d;
    d["name"] = item.name;
    d["kind"] = Kind_Name(item.kind);
    d["block"] = item.target == Target::Block;
    d["list"] = item.IsList();
    d["count"] =
        item.IsList() ? py::object(py::str(item.countText)) : py::object(py::int_(item.fixedCount));
    d["minimum"] = item.minimum == LONG_MIN ? py::object(py::none()) : py::int_(item.minimum);
    d["used"] = item.used;
    d["unit"] = item.unit;
    d["meaning"] = item.meaning;
    d["former_names"] = item.formerNames;
    return d;
}

py::dict Layout_Dict(const Layout& layout) {
    py::dict d;
    d["mode"] = std::string(1, layout.mode);
    d["param_file"] = layout.paramFile;
    d["result_file"] = layout.resultFile;
    d["title"] = layout.title;
    py::list items;
    for (const LayoutItem& item : layout.items) items.append(Item_Dict(item));
    d["items"] = items;
    d["result_files"] = Result_Files_List(layout);
    return d;
}

// A vector handed to NumPy without a copy: the array owns it from now on.
template <class T>
py::array Owned_Array(std::vector<T>&& data, const std::vector<long long>& shape) {
    auto* owner = new std::vector<T>(std::move(data));
    py::capsule release(owner, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    const std::vector<py::ssize_t> dims(shape.begin(), shape.end());
    return py::array_t<T>(dims, owner->data(), release);
}

// One item's values: a number for a scalar, an array for a spectral block or a list.
py::object Item_Value(const ParamValues& values, int index) {
    const LayoutItem& item = values.layout().items[static_cast<std::size_t>(index)];
    const long long count = values.Count(index);
    const bool integer = item.kind != ValueKind::Real;
    if (!item.IsList() && item.target != Target::Block && count == 1)
        return integer ? py::object(py::int_(values.GetInt(index, 0)))
                       : py::object(py::float_(values.Get(index, 0)));
    const std::vector<long long> shape{count};
    if (integer) {
        std::vector<long> ints(static_cast<std::size_t>(count));
        for (long long e = 0; e < count; ++e)
            ints[static_cast<std::size_t>(e)] = values.GetInt(index, e);
        return Owned_Array(std::move(ints), shape);
    }
    std::vector<double> reals(static_cast<std::size_t>(count));
    for (long long e = 0; e < count; ++e) reals[static_cast<std::size_t>(e)] = values.Get(index, e);
    return Owned_Array(std::move(reals), shape);
}

py::object Item_By_Name(const ParamValues& values, const std::string& name) {
    const int index = values.layout().Find_Any(name);
    if (index < 0)
        throw py::key_error(Printable_Text("mode " + std::string(1, values.layout().mode) +
                                           " has no item \"" + name + "\""));
    return Item_Value(values, index);
}

py::dict Values_Dict(const ParamValues& values) {
    py::dict d;
    const Layout& layout = values.layout();
    for (std::size_t i = 0; i < layout.items.size(); ++i)
        d[py::str(layout.items[i].name)] = Item_Value(values, static_cast<int>(i));
    return d;
}

// Reads parameter file text as the engine reads its file, then applies the mode's refusals.
ParamValues Read_Text(const std::string& mode, const std::string& text) {
    const Layout& layout = Layout_Named(mode);
    ParamValues values(layout);
    // An empty buffer cannot be opened as a stream; one blank reads the same: no value.
    std::string buffer = text.empty() ? std::string(" ") : text;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(
        ::fmemopen(buffer.data(), buffer.size(), "r"), std::fclose);
    if (!in) throw std::bad_alloc();
    std::optional<Rejection> rejection = Read_Layout(in.get(), layout, values);
    in.reset();
    const ParamCheck check = Mode_Check(layout);
    if (!rejection && check) rejection = check(values);
    if (rejection) throw InputError(layout.paramFile + ": " + Describe(layout, *rejection));
    return values;
}

ParamValues Scene_Values(SceneBuild&& build, const std::string& shownAs, bool showLines) {
    if (!build.problems.empty()) {
        SceneProblem problem = build.problems.front();
        if (!showLines) problem.line = 0;
        throw InputError(Describe_Problem(shownAs, problem));
    }
    return std::move(*build.values);
}

// Builds the values of scene text; `path` is the base of relative file names, `shownAs`
// names the scene in messages, which give the lines of the text when `showLines` is set.
ParamValues Build_Text(const std::string& text, const std::string& path, const std::string& shownAs,
                       bool showLines) {
    return Scene_Values(Build_Scene(text, path), shownAs, showLines);
}

ParamValues Build_File(const std::string& path) {
    return Scene_Values(Build_Scene_File(path), path, true);
}

py::array Spectrum(const std::vector<double>& values) {
    return Owned_Array(std::vector<double>(values), {static_cast<long long>(values.size())});
}

// The constituents' spectra of a [water] body, per metre on the 70 bands.
py::dict Water_Dict(const WaterBody& body) {
    py::dict d;
    d["water_absorption"] = Spectrum(body.waterAbsorption);
    d["water_scattering"] = Spectrum(body.waterScattering);
    d["phytoplankton_absorption"] = Spectrum(body.phytoAbsorption);
    d["phytoplankton_scattering"] = Spectrum(body.phytoScattering);
    d["cdom_absorption"] = Spectrum(body.cdomAbsorption);
    d["particle_absorption"] = Spectrum(body.particleAbsorption);
    d["particle_scattering"] = Spectrum(body.particleScattering);
    d["total_absorption"] = Spectrum(body.Total_Absorption());
    d["total_particle_scattering"] = Spectrum(body.Particle_Scattering_Total());
    d["bottom_reflectance"] = body.bottomReflectance ? py::object(Spectrum(*body.bottomReflectance))
                                                     : py::object(py::none());
    if (body.population) {
        const long long angles = 2LL * body.population->angleCount - 1;
        d["population_phase"] = Owned_Array(std::vector<double>(body.population->phase),
                                            {bandCount, angles > 0 ? angles : 0});
    } else {
        d["population_phase"] = py::none();
    }
    d["filled"] = body.filled;
    // The optics every mode and the view take of the body, per scene length unit.
    const WaterOptics optics = Water_Optics_Of(body);
    const auto bands = [](const SpectralArray& a) {
        return Spectrum(std::vector<double>(a.begin() + 1, a.begin() + 1 + bandCount));
    };
    py::dict o;
    o["absorption"] = bands(optics.absorption);
    o["water_scattering"] = bands(optics.waterScattering);
    o["particle_scattering"] = bands(optics.particleScattering);
    o["particle_coef650"] = optics.particleCoef650;
    d["optics"] = o;
    return d;
}

py::dict Water_From(WaterSceneRead&& read, const std::string& shownAs, bool showLines) {
    if (!read.problems.empty()) {
        SceneProblem problem = read.problems.front();
        if (!showLines) problem.line = 0;
        throw InputError(Describe_Problem(shownAs, problem));
    }
    return Water_Dict(*read.body);
}

// The text of the scene file `path`, read as the tools read it.
std::string Scene_File_Text(const std::string& path) {
    std::string text;
    if (const std::optional<std::string> problem = Read_Input_File(path, text))
        throw InputError(path + ": " + *problem);
    return text;
}

py::dict Water_File(const std::string& path) {
    return Water_From(Read_Scene_Water(Scene_File_Text(path), path), path, true);
}

// The [water] body of scene text (a mode scene or a view scene), checked as a whole first.
py::dict Water_Text(const std::string& text, const std::string& path, const std::string& shownAs) {
    return Water_From(Read_Scene_Water(text, path), shownAs, false);
}

py::object Field_Object(ResultField& field) {
    if (field.shape.empty())
        return field.integer ? py::object(py::int_(field.integers.at(0)))
                             : py::object(py::float_(field.reals.at(0)));
    if (field.integer) return Owned_Array(std::move(field.integers), field.shape);
    return Owned_Array(std::move(field.reals), field.shape);
}

// Runs the mode of `values` with the interpreter's lock released.
py::dict Run(const ParamValues& values, int threads) {
    if (threads < 1) threads = Thread_Count();
    ModeResult result;
    {
        py::gil_scoped_release release;
        Forget_Refused_Allocation();
        Forget_Memory_Check();
        try {
            result = Run_Mode_Values(values, threads);
        } catch (const RunRefused& refused) {
            throw InputError(refused.what());
        } catch (const std::bad_alloc&) {
            throw InputError(values.layout().paramFile + ": " +
                             Allocation_Failure_Text(values.layout()));
        } catch (const std::length_error&) {
            throw InputError(values.layout().paramFile + ": " +
                             Allocation_Failure_Text(values.layout()));
        }
    }
    py::dict d;
    for (ResultField& field : result.fields) d[py::str(field.name)] = Field_Object(field);
    return d;
}

// Three planes of rows x columns as one (3, rows, columns) array.
py::array Planes_Array(const Planes& planes) {
    std::vector<double> joined;
    joined.reserve(3 * planes.red.size());
    for (const std::vector<double>* plane : {&planes.red, &planes.green, &planes.blue})
        joined.insert(joined.end(), plane->begin(), plane->end());
    return Owned_Array(std::move(joined), {3, planes.rows, planes.cols});
}

// A computed view, kept for View.save: the scene and every stage's result.
struct ViewFiles {
    std::shared_ptr<ViewScene> scene;
    std::shared_ptr<ViewResult> result;
    bool spectra = false;
};

// Writes the view's files into `folder` as lakelight-view -o folder does (with --exr,
// --keep, and --spectra when the view kept the pixels' spectra); raises OSError with the
// tool's line when a file cannot be written.
void Save_View(ViewFiles& files, const std::string& folder, bool exr, bool keep) {
    ViewOptions options;
    options.output = folder;
    options.exr = exr;
    options.keep = keep;
    options.spectra = files.spectra;
    int status = 0;
    std::optional<std::string> locked;
    {
        py::gil_scoped_release release;
        // The folder made and locked as lakelight-view locks it.
        OutputFolderLock lock;
        locked = lock.Lock(folder);
        if (!locked) {
            lock.Remove_Stale_Temporaries();
            status = Write_View_Files(*files.scene, *files.result, options);
        }
        if (locked || status != 0) lock.Remove_What_Lock_Made();
    }
    if (locked) throw std::runtime_error(*locked);
    if (status != 0)
        throw std::runtime_error("lakelight-view could not write the view into " + folder +
                                 " (its reason is on standard error)");
}

// The observer's view of a view scene's text (files named relative to `path`'s folder,
// problems naming `shownAs`): every stage with the interpreter's lock released, then the
// picture, the plan, each contribution's plane, the water mask, the summary of view.json
// and the computed view for View.save. `exposure` (above 0) replaces the scene's; `spectra`
// keeps every plan pixel's spectrum for spectra.nc. A refused scene raises InputError with
// one line per problem.
py::dict View_Text(const std::string& text, const std::string& path, const std::string& shownAs,
                   int threads, std::optional<double> exposure, bool spectra) {
    if (threads < 1) threads = Thread_Count();
    auto result = std::make_shared<ViewResult>();
    std::shared_ptr<ViewScene> scene;
    std::vector<SceneProblem> problems;
    bool computed = false;
    {
        py::gil_scoped_release release;
        ViewSceneRead read = Read_View_Scene(text, path);
        problems = std::move(read.problems);
        if (read.scene) {
            scene = std::make_shared<ViewScene>(std::move(*read.scene));
            if (exposure) scene->exposure = exposure;
            result->waterLight.keepPixels = spectra;
            try {
                computed = Compute_View(*scene, threads, false, *result, problems);
            } catch (const std::bad_alloc&) {
                problems.push_back({"", 0, "the view needs more memory than can be allocated"});
            }
        }
    }
    if (!computed) {
        std::vector<std::string> lines;
        for (const SceneProblem& p : problems) lines.push_back(Describe_Problem(shownAs, p));
        throw InputError(lines);
    }
    py::dict d;
    d["picture"] = Planes_Array(result->picture);
    d["plan"] = Planes_Array(result->plan);
    py::dict contributions;
    for (const Contribution& c : result->contributions)
        contributions[py::str(c.name)] = Planes_Array(c.planes);
    d["contributions"] = contributions;
    std::vector<std::uint8_t> mask(result->mask.begin(), result->mask.end());
    d["mask"] = Owned_Array(std::move(mask), {result->camera.height, result->camera.width});
    d["summary_json"] = View_Json(*scene, *result);
    d["files"] = ViewFiles{scene, result, spectra};
    return d;
}

// The sRGB picture of a linear RGB array (rows, columns, 3) as view.png draws it: the
// luminance `exposure` to white, or the automatic exposure; written as a PNG to `path`
// unless it is empty. Returns the 8-bit samples (rows, columns, 3).
py::array Srgb_Of(py::array_t<double, py::array::c_style | py::array::forcecast> linear,
                  std::optional<double> exposure, const std::string& path) {
    if (linear.ndim() != 3 || linear.shape(2) != 3 || linear.shape(0) < 1 || linear.shape(1) < 1)
        throw InputError("picture: expected an array of (rows, columns, 3) linear RGB values");
    if (exposure && !(*exposure > 0 && std::isfinite(*exposure)))
        throw InputError(
            "picture: exposure: expected the luminance that maps to white, a "
            "number above 0, or \"auto\"");
    const long long rows = linear.shape(0), cols = linear.shape(1);
    const std::size_t pixels = static_cast<std::size_t>(rows * cols);
    const auto v = linear.unchecked<3>();
    std::vector<double> planes[3];
    for (std::vector<double>& plane : planes) plane.resize(pixels);
    for (long long r = 0; r < rows; ++r)
        for (long long c = 0; c < cols; ++c)
            for (std::size_t ch = 0; ch < 3; ++ch) {
                const double value = v(r, c, static_cast<py::ssize_t>(ch));
                if (!std::isfinite(value))
                    throw InputError("picture: the value at row " + std::to_string(r) +
                                     ", column " + std::to_string(c) + " is not a finite number");
                planes[ch][static_cast<std::size_t>(r * cols + c)] = value;
            }
    const Picture picture = Srgb_Picture(rows, cols, planes[0], planes[1], planes[2], exposure);
    if (!path.empty()) {
        try {
            Write_Png(path, picture);
        } catch (const PictureError& error) {
            throw std::runtime_error(error.what());
        }
    }
    std::vector<std::uint8_t> samples(picture.samples.begin(), picture.samples.end());
    return Owned_Array(std::move(samples), {rows, cols, 3});
}

// The view of a scene file, read as lakelight-view reads it (Scene_File_Text).
py::dict View_File(const std::string& path, int threads, std::optional<double> exposure,
                   bool spectra) {
    return View_Text(Scene_File_Text(path), path, path, threads, exposure, spectra);
}

std::vector<std::string> Format_Reals(py::array_t<double, py::array::forcecast> values) {
    std::vector<std::string> text;
    const auto flat = values.reshape({values.size()});
    const auto view = flat.unchecked<double, 1>();
    text.reserve(static_cast<std::size_t>(values.size()));
    for (py::ssize_t i = 0; i < view.shape(0); ++i) text.push_back(Format_Real(view(i)));
    return text;
}

}  // namespace

// The registered modes: every letter, and each image mode with its body and its light.
py::list Mode_Letters() {
    py::list letters;
    for (const ModeEntry& mode : Mode_Table()) letters.append(std::string(1, mode.letter));
    return letters;
}

py::list Image_Modes() {
    py::list modes;
    for (const ModeEntry& entry : Mode_Table()) {
        if (entry.image == nullptr) continue;
        const ImageMode& mode = *entry.image;
        py::dict d;
        d["letter"] = std::string(1, mode.letter);
        d["layout"] = mode.layout == ImageLayout::Lake ? "lake" : "section";
        switch (mode.light) {
            case ImageLight::Bottom: d["light"] = "bottom"; break;
            case ImageLight::Water: d["light"] = "water"; break;
            case ImageLight::FittedParticles: d["light"] = "particles"; break;
            case ImageLight::TabulatedParticles: d["light"] = "tabulated particles"; break;
        }
        modes.append(d);
    }
    return modes;
}

PYBIND11_MODULE(_engine, m) {
    m.doc() = "The compiled engine of lakelight; use the package lakelight.";
    py::register_exception<InputError>(m, "InputError", PyExc_ValueError);
    m.def("mode_letters", &Mode_Letters);
    m.def("image_modes", &Image_Modes);

    py::class_<ParamValues>(m, "Values",
                            "The values of one mode, read and checked as the engine does.")
        .def_property_readonly("mode",
                               [](const ParamValues& v) { return std::string(1, v.layout().mode); })
        .def("item", &Item_By_Name, py::arg("name"),
             "The named item's value: a number, or an array for a block or a list.")
        .def("to_dict", &Values_Dict, "Every item by name, in the layout's order.")
        .def("parameter_text", &Format_Parameter_Text,
             "The parameter file that holds these values, as lakelight-scene writes it.");

    m.def("layouts", [] {
        py::list all;
        for (const Layout* layout : All_Layouts()) all.append(Layout_Dict(*layout));
        return all;
    });
    m.def("read_text", &Read_Text, py::arg("mode"), py::arg("text"));
    m.def("build_text", &Build_Text, py::arg("text"), py::arg("path"), py::arg("shown_as"),
          py::arg("show_lines"));
    m.def("build_file", &Build_File, py::arg("path"));
    m.def("water_file", &Water_File, py::arg("path"));
    m.def("water_text", &Water_Text, py::arg("text"), py::arg("path"), py::arg("shown_as"));
    m.def("run", &Run, py::arg("values"), py::arg("threads") = 0);
    py::class_<ViewFiles>(m, "ViewFiles", "A computed view, whose files View.save writes.")
        .def("save", &Save_View, py::arg("folder"), py::arg("exr") = false,
             py::arg("keep") = false);
    m.def("view_text", &View_Text, py::arg("text"), py::arg("path"), py::arg("shown_as"),
          py::arg("threads") = 0, py::arg("exposure") = std::nullopt, py::arg("spectra") = false);
    m.def("view_file", &View_File, py::arg("path"), py::arg("threads") = 0,
          py::arg("exposure") = std::nullopt, py::arg("spectra") = false);
    m.def("srgb", &Srgb_Of, py::arg("linear"), py::arg("exposure") = std::nullopt,
          py::arg("path") = "");
    m.def("thread_count", &Thread_Count);
    m.def("format_real", &Format_Real, py::arg("value"),
          "A real as the result files write it (\"%8.10le\").");
    m.def("format_reals", &Format_Reals, py::arg("values"),
          "Every value of an array as the result files write it, in C order.");
}
