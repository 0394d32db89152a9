// lakelight-sweep gather: the NetCDF file read back with the NetCDF library, the CSV table,
// and a sweep whose points differ in shape.
#include <fcntl.h>
#include <netcdf.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../picture/png_decode.h"
#include "support/view_scene.h"
#include "sweep/json_numbers.h"
#include "sweep_fixtures.h"

namespace {

const std::string resultFile = "Dest_Making_Table_SolarColor.txt";

// The red plane of a mode T result file: after the two count lines, rows * columns values.
std::vector<double> Red_Plane(const std::string& text, std::size_t pixels) {
    std::istringstream in(text);
    long rows = 0, columns = 0;
    in >> rows >> columns;
    std::vector<double> red(pixels);
    for (double& value : red) in >> value;
    return red;
}

class NetcdfReader {
public:
    explicit NetcdfReader(const std::string& path) {
        EXPECT_EQ(nc_open(path.c_str(), NC_NOWRITE, &id_), NC_NOERR) << path;
    }
    ~NetcdfReader() { nc_close(id_); }
    int Var(const std::string& name) const {
        int var = -1;
        return nc_inq_varid(id_, name.c_str(), &var) == NC_NOERR ? var : -1;
    }
    std::vector<std::string> Dims(const std::string& name) const {
        int dims[NC_MAX_VAR_DIMS], count = 0;
        nc_inq_varndims(id_, Var(name), &count);
        nc_inq_vardimid(id_, Var(name), dims);
        std::vector<std::string> names;
        for (int d = 0; d < count; ++d) {
            char text[NC_MAX_NAME + 1] = {};
            nc_inq_dimname(id_, dims[d], text);
            names.push_back(text);
        }
        return names;
    }
    std::vector<double> Doubles(const std::string& name) const {
        std::size_t total = 1;
        int dims[NC_MAX_VAR_DIMS], count = 0;
        nc_inq_varndims(id_, Var(name), &count);
        nc_inq_vardimid(id_, Var(name), dims);
        for (int d = 0; d < count; ++d) {
            std::size_t length = 0;
            nc_inq_dimlen(id_, dims[d], &length);
            total *= length;
        }
        std::vector<double> values(total);
        EXPECT_EQ(nc_get_var_double(id_, Var(name), values.data()), NC_NOERR) << name;
        return values;
    }
    std::string Text(const std::string& var, const std::string& attribute) const {
        const int v = var.empty() ? NC_GLOBAL : Var(var);
        std::size_t length = 0;
        if (nc_inq_attlen(id_, v, attribute.c_str(), &length) != NC_NOERR) return "(none)";
        std::string text(length, '\0');
        nc_get_att_text(id_, v, attribute.c_str(), text.data());
        return text;
    }
    int Format() const {
        int format = 0;
        nc_inq_format(id_, &format);
        return format;
    }

private:
    int id_ = -1;
};

TEST(SweepGather, CoordinatesValuesAndTheCsvTable) {
    RunFolder folder;
    Write_Base_Scene(folder);
    Write_Sweep(folder,
                "[[axis]]\nkey = \"sunElevation\"\nvalues = [0.3, 0.6, 0.9]\n"
                "[[axis]]\nkey = \"aerosol550\"\nvalues = [1e-5, 4e-5]\n");
    const Manifest manifest = Plan_Ok(folder);
    const std::string dir = folder.File("sweep");
    // Point 5 is left out of the run: its values are missing.
    ASSERT_EQ(Sweep_Tool(folder, {"run", "sweep", "--points", "0-4"}).status, 0);
    const GatherResult gathered =
        Gather_Sweep(manifest, dir, folder.File("table.nc"), folder.File("table.csv"));
    EXPECT_TRUE(gathered.arrays);
    EXPECT_EQ(gathered.notes, std::vector<std::string>{
                                  "1 of 6 points have no result; their values are missing (NaN)"});

    const NetcdfReader nc(folder.File("table.nc"));
    EXPECT_EQ(nc.Format(), NC_FORMAT_NETCDF4);
    EXPECT_EQ(nc.Text("", "Conventions"), "CF-1.8");
    EXPECT_EQ(nc.Doubles("sunElevation"), (std::vector<double>{0.3, 0.6, 0.9}));
    EXPECT_EQ(nc.Doubles("aerosol550"), (std::vector<double>{1e-5, 4e-5}));
    EXPECT_EQ(nc.Text("sunElevation", "units"), "rad");
    EXPECT_EQ(nc.Text("aerosol550", "units"), "1/m");
    EXPECT_EQ(nc.Dims("red"),
              (std::vector<std::string>{"sunElevation", "aerosol550", "row", "column"}));
    EXPECT_EQ(nc.Dims("mean_green"), (std::vector<std::string>{"sunElevation", "aerosol550"}));
    EXPECT_EQ(nc.Doubles("status"), (std::vector<double>{1, 1, 1, 1, 1, 0}));

    const std::vector<double> red = nc.Doubles("red");
    const std::vector<double> meanRed = nc.Doubles("mean_red");
    ASSERT_EQ(red.size(), 6u * 12u);
    for (long long i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const std::vector<double> plane = Red_Plane(Point_File(manifest, dir, i, resultFile), 12);
        const std::vector<double> stored(red.begin() + i * 12, red.begin() + (i + 1) * 12);
        EXPECT_EQ(stored, plane);
        double sum = 0;
        for (const double v : plane) sum += v;
        EXPECT_DOUBLE_EQ(meanRed[static_cast<std::size_t>(i)], sum / 12);
    }
    for (std::size_t k = 5 * 12; k < red.size(); ++k) EXPECT_TRUE(std::isnan(red[k]));
    EXPECT_TRUE(std::isnan(meanRed[5]));

    const std::vector<std::string> csv = Lines(folder.Read("table.csv"));
    ASSERT_EQ(csv.size(), 7u);
    EXPECT_EQ(csv[0],
              "point,folder,sunElevation,aerosol550,status,run_seconds,mean_red,mean_green,"
              "mean_blue,reason");
    EXPECT_TRUE(csv[4].starts_with("3,points/0003,0.6,4e-05,done,")) << csv[4];
    EXPECT_EQ(csv[6], "5,points/0005,0.9,4e-05,pending,,,,,");
}

TEST(SweepGather, PointsOfDifferentShapesGiveTheSummariesAlone) {
    RunFolder folder;
    Write_Base_Scene(folder);
    Write_Sweep(folder,
                "combine = \"zip\"\n"
                "[[axis]]\nkey = \"sunElevation\"\nvalues = [0.3, 0.6]\n"
                "[[axis]]\nkey = \"rows\"\nvalues = [3, 5]\n");
    const Manifest manifest = Plan_Ok(folder);
    ASSERT_EQ(Sweep_Tool(folder, {"run", "sweep"}).status, 0);
    const EngineRun run = Sweep_Tool(folder, {"gather", "sweep", "-o", "table.nc"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "lakelight-sweep: the points' results differ in shape (point 0: 3 x 4, point 1: 5 x "
              "4), so table.nc holds the summaries and no result arrays\n");
    EXPECT_EQ(run.out, "wrote table.nc and table.csv (2 points)\n");

    const NetcdfReader nc(folder.File("table.nc"));
    EXPECT_EQ(nc.Var("red"), -1);
    EXPECT_EQ(nc.Dims("mean_blue"), std::vector<std::string>{"point"});
    EXPECT_EQ(nc.Text("mean_blue", "coordinates"), "sunElevation rows");
    EXPECT_EQ(nc.Doubles("rows"), (std::vector<double>{3, 5}));
    const std::vector<double> meanBlue = nc.Doubles("mean_blue");
    ASSERT_EQ(meanBlue.size(), 2u);
    EXPECT_GT(meanBlue[0], 0);
    EXPECT_GT(meanBlue[1], 0);
}

// A complete point whose result cannot be read stops the gather before anything is
// written: one line naming the file, status 1, and neither table nor a temporary file of
// one is left in the folder.
TEST(SweepGather, APointThatCannotBeReadStopsTheGatherBeforeAnythingIsWritten) {
    RunFolder folder;
    Write_Base_Scene(folder);
    Write_Sweep(folder, "[[axis]]\nkey = \"sunElevation\"\nvalues = [0.3, 0.6, 0.9]\n");
    Plan_Ok(folder);
    ASSERT_EQ(Sweep_Tool(folder, {"run", "sweep"}).status, 0);
    folder.Write("sweep/points/0001/" + resultFile, "3 4\n0.5 x\n");
    const std::vector<std::string> before = folder.Names();
    const EngineRun run = Sweep_Tool(folder, {"gather", "sweep", "-o", "table.nc"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("lakelight-sweep: sweep/points/0001/" + resultFile + ": "))
        << run.err;
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_EQ(folder.Names(), before);
}

// The summaries of view points come from the numbers of view.json, named by their path.
TEST(SweepGather, ViewSummariesAreTheNumbersOfViewJson) {
    const auto numbers = Json_Numbers(
        R"({"water": {"mean_rgb": [0.1, 2e-3, 3], "name": "pond"}, "forel_ule": 7,
            "ok": true, "none": null, "stages": []})",
        "view.json");
    const std::vector<std::pair<std::string, double>> expected = {{"water_mean_rgb_0", 0.1},
                                                                  {"water_mean_rgb_1", 2e-3},
                                                                  {"water_mean_rgb_2", 3},
                                                                  {"forel_ule", 7},
                                                                  {"ok", 1}};
    EXPECT_EQ(numbers, expected);
    try {
        Json_Numbers("{\"a\": [1, 2}", "p/view.json");
        ADD_FAILURE() << "not refused";
    } catch (const SweepError& error) {
        EXPECT_EQ(error.message, "p/view.json: not JSON at character 12: expected ']'");
    }
}

// A view sweep end to end with lakelight-view itself: a base scene without `mode` makes a
// view sweep, a dotted key reaches inside a table, every point's scene is read and checked
// as the view checks it before anything is written, and gather takes the summaries from
// view.json.
TEST(SweepGather, AViewSweepRunsTheViewAndGathersItsSummaries) {
    RunFolder folder;
    folder.Write("base.toml", View_Scene_Text());
    Write_Sweep(folder,
                "[[axis]]\nkey = \"sun.elevation\"\nunits = \"degree\"\nvalues = [30.0, 60.0]\n");
    const Manifest manifest = Plan_Ok(folder);
    EXPECT_EQ(manifest.kind, SweepKind::View);
    EXPECT_EQ(manifest.resultFiles, (std::vector<std::string>{"view.json", "view.png"}));
    const EngineRun run = Sweep_Tool(folder, {"run", "sweep", "--view", LAKELIGHT_VIEW_BINARY});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(Sweep_Tool(folder, {"gather", "sweep", "-o", "views.nc"}).status, 0);
    const std::vector<std::string> csv = Lines(folder.Read("views.csv"));
    ASSERT_EQ(csv.size(), 3u);
    EXPECT_TRUE(csv[0].starts_with("point,folder,sun.elevation,status,run_seconds,sampling_"))
        << csv[0];
    EXPECT_NE(csv[0].find(",remoteSensingReflectance_hueAngle,remoteSensingReflectance_forelUle,"),
              std::string::npos)
        << csv[0];
    EXPECT_TRUE(csv[2].starts_with("1,points/0001,60.0,done,")) << csv[2];
    // The gathered hue is the one the point's own view.json holds.
    const NetcdfReader nc(folder.File("views.nc"));
    EXPECT_EQ(nc.Doubles("sun_elevation"), (std::vector<double>{30, 60}));
    const std::vector<double> hue = nc.Doubles("remoteSensingReflectance_hueAngle");
    ASSERT_EQ(hue.size(), 2u);
    const std::string json = folder.Read("sweep/points/0001/view.json");
    const std::size_t at = json.find("\"hueAngle\": ", json.find("\"remoteSensingReflectance\""));
    EXPECT_EQ(hue[1], std::strtod(json.c_str() + at + 12, nullptr));
    EXPECT_NE(hue[0], hue[1]);
}

// A view sweep's pictures share the first point's exposure: the sky, the same radiance in
// every point, is the same pixels in every picture, while the water differs; view.json
// records the exposure. A sweep whose points set their own exposure keeps theirs.
TEST(SweepGather, AViewSweepsPicturesShareTheFirstPointsExposure) {
    RunFolder folder;
    folder.Write("base.toml", View_Scene_Text());
    Write_Sweep(folder, "[[axis]]\nkey = \"particles.coef650\"\nvalues = [0.05, 2.0, 8.0]\n");
    const Manifest manifest = Plan_Ok(folder);
    EXPECT_TRUE(manifest.sharedExposure);
    EXPECT_NE(folder.Read("sweep/manifest.toml").find("exposure = 'first'"), std::string::npos);
    const EngineRun run =
        Sweep_Tool(folder, {"run", "sweep", "--jobs", "3", "--view", LAKELIGHT_VIEW_BINARY});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<double> exposures;
    std::vector<DecodedPng> pictures;
    for (long long i = 0; i < 3; ++i) {
        const std::string json = Point_File(manifest, folder.File("sweep"), i, "view.json");
        const std::size_t at = json.find("\"exposure\": ", json.find("\"picture\""));
        exposures.push_back(std::strtod(json.c_str() + at + 12, nullptr));
        EXPECT_NE(json.find(i == 0 ? "\"exposureGiven\": false" : "\"exposureGiven\": true"),
                  std::string::npos);
        pictures.push_back(Decode_Png(folder.File("sweep/" + manifest.Folder(i) + "/view.png")));
        ASSERT_TRUE(pictures.back().ok);
    }
    EXPECT_EQ(exposures[1], exposures[0]);
    EXPECT_EQ(exposures[2], exposures[0]);
    // The top row sees the sky; the middle of the picture the water.
    const unsigned width = pictures[0].width, middle = pictures[0].height * 2 / 3;
    for (unsigned x = 0; x < width; x += 7) {
        EXPECT_EQ(pictures[1].At(x, 0), pictures[0].At(x, 0)) << x;
        EXPECT_EQ(pictures[2].At(x, 0), pictures[0].At(x, 0)) << x;
    }
    EXPECT_NE(pictures[2].At(width / 2, middle), pictures[0].At(width / 2, middle));

    // The points' own exposures: an axis over it.
    RunFolder own;
    own.Write("base.toml", View_Scene_Text());
    Write_Sweep(own, "[[axis]]\nkey = \"picture.exposure\"\nvalues = [500.0, 1000.0]\n");
    const Manifest ownManifest = Plan_Ok(own);
    EXPECT_FALSE(ownManifest.sharedExposure);
    ASSERT_EQ(Sweep_Tool(own, {"run", "sweep", "--view", LAKELIGHT_VIEW_BINARY}).status, 0);
    const std::string second = Point_File(ownManifest, own.File("sweep"), 1, "view.json");
    EXPECT_NE(second.find("\"exposure\": 1000,"), std::string::npos);
}

// The names that docs/sweep.md gives for a view sweep's gathered variables are the file's.
TEST(SweepGather, TheDocumentedNamesOfAViewSweepAreTheFilesNames) {
    const std::string doc = Read_File(std::string(LAKELIGHT_SOURCE_DIR) + "/docs/sweep.md");
    // The names in backquotes of the section on view sweeps' summaries.
    const std::size_t from = doc.find("<!-- gathered view names -->");
    const std::size_t to = doc.find("<!-- end of gathered view names -->");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    std::vector<std::string> names;
    for (std::size_t at = doc.find('`', from); at < to; at = doc.find('`', at + 1)) {
        const std::size_t end = doc.find('`', at + 1);
        names.push_back(doc.substr(at + 1, end - at - 1));
        at = end;
    }
    ASSERT_GE(names.size(), 8u);
    RunFolder folder;
    folder.Write("base.toml", View_Scene_Text());
    Write_Sweep(folder, "[[axis]]\nkey = \"sun.elevation\"\nvalues = [40.0]\n");
    Plan_Ok(folder);
    ASSERT_EQ(Sweep_Tool(folder, {"run", "sweep", "--view", LAKELIGHT_VIEW_BINARY}).status, 0);
    ASSERT_EQ(Sweep_Tool(folder, {"gather", "sweep", "-o", "views.nc"}).status, 0);
    const NetcdfReader nc(folder.File("views.nc"));
    const std::string header = Lines(folder.Read("views.csv"))[0] + ",";
    for (const std::string& name : names) {
        EXPECT_GE(nc.Var(name), 0) << name << " is not a variable of the gathered file";
        EXPECT_NE(header.find("," + name + ","), std::string::npos) << name << " is no CSV column";
    }
}

// A view point that the view would refuse is refused when the sweep is planned, at the
// axis' line, and nothing is written.
TEST(SweepGather, AViewPointTheViewRefusesIsToldAtPlanning) {
    RunFolder folder;
    folder.Write("base.toml", View_Scene_Text());
    Write_Sweep(folder, "[[axis]]\nkey = \"camera.fov\"\nvalues = [60.0, 200.0, 300.0]\n");
    const EngineRun run = Sweep_Tool(folder, {"plan", "sweep.toml", "-o", "sweep"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "sweep.toml:3: camera.fov: expected a field of view above 0, below 170, found "
              "200.0 (at the point camera.fov = 200.0)\n"
              "sweep.toml:3: camera.fov: expected a field of view above 0, below 170, found "
              "300.0 (at the point camera.fov = 300.0)\n");
    EXPECT_FALSE(folder.Exists("sweep"));
}

namespace fs = std::filesystem;

// A sweep of two points run, ready to gather: sweep/ in `folder`.
void Run_Two_Points(const RunFolder& folder) {
    Write_Base_Scene(folder);
    Write_Sweep(folder, "[[axis]]\nkey = \"sunElevation\"\nvalues = [0.3, 0.6]\n");
    Plan_Ok(folder);
    ASSERT_EQ(Sweep_Tool(folder, {"run", "sweep"}).status, 0);
}

// gather wrote its NetCDF file through a predictable temporary name ("table.nc.<pid>.tmp",
// NC_CLOBBER), so a link planted there made it overwrite another file. The links planted
// for the next few hundred process ids, and at the table's own names, are left pointing at
// their untouched victims.
TEST(SweepGather, PlantedLinksBesideTheTableAreNotWrittenThrough) {
    RunFolder folder;
    Run_Two_Points(folder);
    folder.Write("victim.txt", "victim\n");
    long next = 0;
    std::ifstream("/proc/sys/kernel/ns_last_pid") >> next;
    std::vector<std::string> links;
    for (long pid = next + 1; pid <= next + 300; ++pid)
        links.push_back("table.nc." + std::to_string(pid) + ".tmp");
    for (const std::string& link : links)
        fs::create_symlink(folder.File("victim.txt"), folder.File(link));
    const EngineRun run = Sweep_Tool(folder, {"gather", "sweep", "-o", "table.nc"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(folder.Read("victim.txt"), "victim\n");
    for (const std::string& link : links)
        EXPECT_EQ(fs::read_symlink(folder.File(link)), folder.File("victim.txt")) << link;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder.File("table.nc"))));

    // The table's own names, planted as links: the new files take their place.
    fs::remove(folder.File("table.nc"));
    fs::remove(folder.File("table.csv"));
    fs::create_symlink(folder.File("victim.txt"), folder.File("table.nc"));
    fs::create_symlink(folder.File("victim.txt"), folder.File("table.csv"));
    EXPECT_EQ(Sweep_Tool(folder, {"gather", "sweep", "-o", "table.nc"}).status, 0);
    EXPECT_EQ(folder.Read("victim.txt"), "victim\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder.File("table.nc"))));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder.File("table.csv"))));
}

// Beyond the file size limit (ulimit -f) gather died of SIGXFSZ and left its temporary file;
// now the write fails as a write: one line, status 1, nothing left.
TEST(SweepGather, BeyondTheFileSizeLimitOneLineAndNothingLeft) {
    RunFolder folder;
    Run_Two_Points(folder);
    const std::vector<std::string> before = folder.Names();
    const EngineRun run =
        Sweep_Tool_After(folder, "ulimit -f 4", {"gather", "sweep", "-o", "table.nc"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_TRUE(run.err.starts_with("lakelight-sweep: table.nc: NetCDF ")) << run.err;
    EXPECT_NE(run.err.find("(File too large)"), std::string::npos) << run.err;
    EXPECT_EQ(folder.Names(), before);
}

// On a full disc gather told HDF5's error and then crashed at exit (SIGSEGV), its temporary
// file left. A tmpfs of 64 KiB nearly filled stands for the disc; skipped where no tmpfs
// can be mounted (not root, or no mount namespace of one's own).
TEST(SweepGather, OnAFullDiscOneLineAndNothingLeft) {
    RunFolder folder;
    Run_Two_Points(folder);
    fs::create_directory(folder.File("full"));
    if (::mount("tmpfs", folder.File("full").c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{folder.File("full")};
    folder.Write("full/fill", std::string(56 * 1024, 'x'));
    const EngineRun run = Sweep_Tool(folder, {"gather", "sweep", "-o", "full/table.nc"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_TRUE(run.err.starts_with("lakelight-sweep: full/table.nc: ")) << run.err;
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.File("full")))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"fill"});
}

// SIGTERM and SIGINT while the NetCDF file is written remove its temporary file. The
// spline sweep's gather reads each point's parameter file (its picture's shape) when it
// reads the points and again when it writes their arrays: point 1's, made a FIFO, is fed
// once, so that gather waits in the middle of writing, its temporary file there.
TEST(SweepGather, ATermOrInterruptSignalRemovesTheTemporaryFile) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        RunFolder folder;
        folder.Write("sweep.toml", "base = \"" + std::string(LAKELIGHT_SOURCE_DIR) +
                                       "/examples/spline/scene.toml\"\n"
                                       "[[axis]]\nkey = \"h13\"\nvalues = [23.45, 23.5]\n");
        Plan_Ok(folder);
        ASSERT_EQ(Sweep_Tool(folder, {"run", "sweep"}).status, 0);
        const std::string fifo = folder.File("sweep/points/0001/SplinePre.txt");
        const std::string parameters = Read_File(fifo);
        fs::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        const std::vector<std::string> before = folder.Names();
        std::thread feeder([&] {
            const int fd = ::open(fifo.c_str(), O_WRONLY);
            if (fd < 0) return;
            EXPECT_EQ(::write(fd, parameters.data(), parameters.size()),
                      static_cast<ssize_t>(parameters.size()));
            ::close(fd);
        });
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
            if (::chdir(folder.path().c_str()) != 0) _exit(127);
            execl(LAKELIGHT_SWEEP_BINARY, LAKELIGHT_SWEEP_BINARY, "gather", "sweep", "-o",
                  "table.nc", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        feeder.join();
        const auto temporary = [&] {
            for (const std::string& name : folder.Names())
                if (name.starts_with(".table.nc.")) return true;
            return false;
        };
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!temporary() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(temporary());
        ::kill(pid, signal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(folder.Names(), before);
        // Should the writer still wait for the FIFO, it gets its end and goes.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
}

}  // namespace
