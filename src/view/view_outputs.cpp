// The view's outputs beyond its pictures: the water's clarity (Ed just below the surface,
// Kd by Lee, Du and Arnone 2005 and from the radiative transfer, the Secchi depth by Lee et
// al. 2015), the remote-sensing reflectance on the satellites' bands, the picture's
// exposure, OpenEXR files of linear radiance, the NetCDF file of every plan pixel's Rrs and
// the plot of the spectrum.
#include "view/view_outputs.h"

#include <netcdf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>

#include "core/parallel.h"
#include "core/temporary_files.h"
#include "picture/picture.h"
#include "radiance/radiance.h"
#include "scene/water_plot.h"
#include "view/view_radiance.h"
#include "water/water.h"

// Computes the water's clarity, settles the picture's exposure, and gives the results out as JSON
// text, OpenEXR, NetCDF and a plot. Water_Clarity solves the bands in parallel and fills the
// ViewClarity that Outputs_Json and Draw_Spectrum read, and Set_Exposure needs the finished
// picture and must run before Outputs_Json. Functions that can fail return the problem as text,
// and an empty optional means success. The NetCDF file and the plot are written under a temporary
// name and renamed, so a failure leaves an earlier file in place. Json_Number keeps nine
// significant digits and writes null for NaN and infinity, which JSON cannot express.
std::string Json_Number(double v) {
    if (!std::isfinite(v)) return "null";
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

namespace {

// Marks a value that does not exist; Json_Number turns it into null.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// ---- The water's clarity

// The share of a band's particle scattering sent backwards, by the phase function the
// radiative transfer takes (the fitted law, an even table or a table on its own angles).
double Particle_Backscatter_Share(const ParticlePhase& phase, double fittedShare) {
    switch (phase.kind) {
        case ParticlePhase::Kind::EngineFit: return fittedShare;
        case ParticlePhase::Kind::EvenTable:
            // The halving rounds up, so an odd table counts its middle entry: 181 values give 91,
            // and 180 give 90.
            return Backscatter_Fraction(phase.values,
                                        static_cast<int>((phase.values.size() + 1) / 2));
        case ParticlePhase::Kind::AngleTable:
            return Angle_Table_Backscatter_Fraction(phase.anglesDeg, phase.values);
    }
    // Reached only when kind matches none of the cases above; the fitted share is then the
    // fallback.
    return fittedShare;
}

// The depth at which Ed under optically deep water falls to a tenth of Ed(0-): bracketed by
// doubling from 1 / c, then halved down to a relative width of 1e-12.
double Tenth_Light_Depth(const BandSolution& band, const WaterColumn& column, double surfaceEd) {
    const double target = 0.1 * surfaceEd;
    // The attenuation must be above zero, or the first bracket is infinite. For an Ed that falls
    // as exp(-z) with c = 1, the doubling tries 1 (0.37 of the surface value), 2 (0.14) and 4
    // (0.02), which leaves the bracket 2 to 4, and the halving closes in on ln 10 = 2.303.
    double low = 0, high = 1 / band.attenuation;
    // Keeps low at a depth where Ed is still above the target, or at 0. The cap of 200 ends the
    // loop even if Ed never falls that far.
    for (int k = 0; k < 200 && Light_At_Depth(band, column, high).ed > target; ++k) {
        low = high;
        high *= 2;
    }
    // Each step keeps the target between low and high. About 40 halvings reach the tolerance, so
    // the cap matters only when the width cannot shrink that far.
    for (int k = 0; k < 200 && high - low > 1e-12 * high; ++k) {
        const double middle = 0.5 * (low + high);
        (Light_At_Depth(band, column, middle).ed > target ? low : high) = middle;
    }
    return 0.5 * (low + high);
}

}  // namespace

// Solves one band over an infinitely deep column, then reads Ed at depth 0 and searches for the
// depth where a tenth of it is left. If either solver step refuses the input, its message is
// returned and `out` stays as it was.
std::optional<std::string> Deep_Water_Light(const BandInput& band, int streams, double waterIndex,
                                            DeepWaterLight& out) {
    RadianceOptions options;
    options.streams = streams;
    options.fourierTerms = 1;  // irradiances are the azimuthal mean's alone
    options.waterIndex = waterIndex;
    BandSolution solution;
    WaterColumn column;
    // The column is built from the solution, so it is attempted only when the band was solved.
    std::optional<std::string> refused =
        Radiance_Solve_Band(band.optics, band.light, options, solution);
    if (!refused) refused = Radiance_Column(solution, infiniteDepth, 0, column);
    if (refused) return refused;
    out.downwellingBelow = Light_At_Depth(solution, column, 0).ed;
    // From Ed(z) = Ed(0) exp(-Kd z): a tenth is left where Kd z = ln 10. A tenth-light depth of
    // 4.605 therefore gives a Kd of 0.5 per unit length.
    out.kd = std::log(10.0) / Tenth_Light_Depth(solution, column, out.downwellingBelow);
    return std::nullopt;
}

// Needs light.rrs already filled, as the Secchi depth and the satellite means are taken from it.
// When a band is refused, the other bands' values may already be in `clarity`, while its Secchi
// and satellite fields are still untouched, so the result must not be used after a problem is
// returned.
std::optional<std::string> Water_Clarity(const ViewScene& s, const WaterLight& light, int threads,
                                         ViewClarity& clarity) {
    const std::vector<BandInput> inputs = Band_Inputs(s, threads);
    // The relations of Lee et al. hold in metres.
    const double metresPerUnit = s.body ? s.body->metresPerUnit : 1.0;
    // sunElevation is in radians and the attenuation relation takes degrees from the zenith: an
    // elevation of pi / 6 gives 60.
    const double sunZenithDeg = 90 - s.sunElevation * 180 / pi;
    // The same for every band, so it is worked out once before the threads start and only read by
    // them.
    const double fittedShare = Log_Log_Backscatter_Fraction(Engine_Particle_Phase_Coefficients());
    // One slot per band. Each thread writes only the slots and array entries of its own bands, so
    // no lock is needed; collecting messages in one shared string would need one.
    std::vector<std::optional<std::string>> refusals(bandCount);
    Parallel_For(bandCount, threads, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t b = begin; b < end; ++b) {
            const BandInput& in = inputs[b];
            DeepWaterLight deep;
            refusals[b] = Deep_Water_Light(in, s.radiance.streams, s.waterIndex, deep);
            // A return here would end the whole block of bands given to this call; continue lets
            // the rest of them be solved.
            if (refusals[b]) continue;
            clarity.downwellingBelow[b] = deep.downwellingBelow;
            clarity.kdRadiativeTransfer[b] = deep.kd;
            // The water's molecules scatter as much backwards as forwards.
            const BandOptics& o = in.optics;
            // With water scattering 0.002, particle scattering 0.5 and a backward share of 0.02,
            // this is 0.001 + 0.01 = 0.011 per unit length.
            clarity.backscattering[b] =
                0.5 * o.waterScattering +
                Particle_Backscatter_Share(o.particlePhase, fittedShare) * o.particleScattering;
            // The coefficients are per scene unit, so dividing by metresPerUnit makes them per
            // metre, and multiplying brings Kd back. With a unit of 10 m, an absorption of 2 per
            // unit enters as 0.2 per metre, and a Kd of 0.3 per metre is stored as 3 per unit.
            clarity.kd[b] =
                Lee_Diffuse_Attenuation(o.absorption / metresPerUnit,
                                        clarity.backscattering[b] / metresPerUnit, sunZenithDeg) *
                metresPerUnit;
        }
    });
    // Looked through in band order after all threads are done, so the band named does not depend
    // on which thread finished first. Messages count bands from 1, the arrays from 0.
    for (std::size_t b = 0; b < bandCount; ++b)
        if (refusals[b]) return "band " + std::to_string(b + 1) + ": " + *refusals[b];
    // clarity.kd is per scene unit, and the Secchi relation needs it per metre.
    std::array<double, bandCount> kdPerMetre{};
    for (std::size_t b = 0; b < bandCount; ++b) kdPerMetre[b] = clarity.kd[b] / metresPerUnit;
    const SecchiDepth secchi = Lee_Secchi_Depth(kdPerMetre, light.rrs);
    clarity.secchiBand = secchi.band;
    // A depth in metres is divided to give scene units: 5 m with a unit of 10 m is stored as 0.5.
    // A negative band means that no depth was found; the 0 stored then is a placeholder, so
    // readers must test secchiBand first.
    clarity.secchiDepth = secchi.band >= 0 ? secchi.depth / metresPerUnit : 0;
    // Emptied first so that a second call does not append to old values. Entry k belongs to entry
    // k of Satellite_Bands(), and both Outputs_Json and Draw_Spectrum pair them by that index.
    clarity.satelliteRrs.clear();
    for (const SatelliteBand& band : Satellite_Bands())
        clarity.satelliteRrs.push_back(Satellite_Band_Mean(band, light.rrs));
    return std::nullopt;
}

// A given exposure wins and the picture is then not looked at. Otherwise the exposure comes from
// the luminances of result.picture, so the picture's planes must be complete before this runs.
void Set_Exposure(const ViewScene& s, ViewResult& result, int threads) {
    result.exposureGiven = s.exposure.has_value();
    if (s.exposure) {
        result.exposure = *s.exposure;
        return;
    }
    const Planes& p = result.picture;
    // The percentile itself, so that this number given back maps the same luminance to white.
    const Exposure automatic = Auto_Exposure(Luminances(p.red, p.green, p.blue, threads), threads);
    // A percentile of zero gives no luminance to map to white, so the reciprocal of the automatic
    // factor is used in its place.
    result.exposure = automatic.percentile > 0 ? automatic.percentile : 1 / automatic.factor;
}

// Returns a fragment, not a whole JSON document: three members, indented by two spaces, each
// ending with a comma. The caller has to put it inside an object and write at least one more
// member after it, or the comma before the closing brace makes the JSON invalid.
std::string Outputs_Json(const ViewScene&, const ViewResult& v) {
    std::ostringstream j;
    // Values that are not finite become null rather than being dropped, so an entry's index stays
    // its band index.
    const auto bands = [](const std::array<double, bandCount>& values) {
        std::string text = "[";
        for (std::size_t b = 0; b < bandCount; ++b)
            text += (b ? ", " : "") + Json_Number(values[b]);
        return text + "]";
    };
    // The exposure to all its digits, so that a sweep's points take the first point's exactly.
    char exposure[40];
    // Seventeen significant digits read back as the identical double; the nine of Json_Number may
    // not.
    std::snprintf(exposure, sizeof exposure, "%.17g", v.exposure);
    j << "  \"picture\": {\n";
    j << "    \"exposure\": " << exposure << ",\n";
    j << "    \"exposureGiven\": " << (v.exposureGiven ? "true" : "false") << ",\n";
    j << "    \"note\": \"the luminance of the picture (mode T's units) that maps to white in "
         "view.png: the scene's [picture] exposure or --exposure when given, otherwise the "
         "99.5th percentile of the picture's luminance\"\n  },\n";
    const ViewClarity& c = v.clarity;
    j << "  \"clarity\": {\n";
    j << "    \"downwellingBelow\": " << bands(c.downwellingBelow) << ",\n";
    j << "    \"kd\": " << bands(c.kd) << ",\n";
    j << "    \"kdRadiativeTransfer\": " << bands(c.kdRadiativeTransfer) << ",\n";
    j << "    \"backscattering\": " << bands(c.backscattering) << ",\n";
    // Without a Secchi band the stored depth is 0, which would read as a real depth, so null is
    // written instead.
    j << "    \"secchiDepth\": " << Json_Number(c.secchiBand >= 0 ? c.secchiDepth : notANumber)
      << ",\n";
    // Bands lie 5 nm apart from 380 nm: index 12 is 440 nm and index 69 is 725 nm.
    j << "    \"secchiWavelength\": "
      << Json_Number(c.secchiBand >= 0 ? 380 + 5.0 * c.secchiBand : notANumber) << ",\n";
    j << "    \"note\": \"per band: Ed(0-), the downwelling irradiance just below the surface of "
         "optically deep water of this kind (the sun spectrum's units); Kd of the layer down "
         "to 10 % of Ed(0-) by Lee, Du and Arnone (2005, J. Geophys. Res. 110, C02016) from "
         "the absorption and the backscattering b_b, and from the radiative transfer; "
         "the Secchi depth by Lee et al. (2015, Remote Sens. Environ. 169, 139) from Kd and "
         "Rrs at the band of least Kd in 410 ... 665 nm; lengths in the scene's unit (the "
         "relations taken in metres, water.metresPerUnit)\"\n  },\n";
    j << "  \"satelliteBands\": {\n";
    const std::vector<SatelliteBand>& satellite = Satellite_Bands();
    for (std::size_t k = 0; k < satellite.size(); ++k) {
        // An instrument's object opens at its first band and closes at its last, found by
        // comparing with the neighbours in the list. This needs the bands of one instrument to
        // stand next to each other; if they were split up, the same key would be written twice.
        const bool first =
            k == 0 || std::strcmp(satellite[k - 1].instrument, satellite[k].instrument) != 0;
        const bool last = k + 1 == satellite.size() ||
                          std::strcmp(satellite[k + 1].instrument, satellite[k].instrument) != 0;
        if (first) j << "    \"" << satellite[k].instrument << "\": {";
        // A band without a computed mean is written as null, so each band's key is there even when
        // satelliteRrs is shorter than the list.
        j << (first ? "" : ", ") << "\"" << satellite[k].name
          << "\": " << Json_Number(k < c.satelliteRrs.size() ? c.satelliteRrs[k] : notANumber);
        // The comma is right after the last instrument too, because the note follows it.
        if (last) j << "},\n";
    }
    j << "    \"note\": \"Rrs (sr^-1) averaged over the spectral response of each band of "
         "Sentinel-2A/B/C MSI, Landsat 8 OLI and 9 OLI-2 and Sentinel-3A/B OLCI within 380 ... "
         "725 nm (the agencies' tables, data/README.md)\"\n  },\n";
    return j.str();
}

// ---- OpenEXR

namespace {

// A file written by `write` (given the temporary path) under a temporary name beside
// `path`, then renamed over it.
std::optional<std::string> Write_Beside(
    const std::string& path, const std::function<std::optional<std::string>(const char*)>& write) {
    // For "out/spectra.nc" the slash is at 3 and the name starts at 4, which gives
    // "out/.spectra.nc.XXXXXX"; a path without a slash starts at 0. Staying in the same folder
    // keeps the rename within one file system, where it replaces the target in one step. The dot,
    // name and six characters are also the pattern by which Remove_Stale_Temporaries finds what a
    // killed run left.
    const std::size_t slash = path.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string temporary = path.substr(0, start) + "." + path.substr(start) + ".XXXXXX";
    const int fd = Create_Temporary_File(temporary);
    if (fd < 0) return path + ": cannot create a temporary file beside it: " + std::strerror(errno);
    // The permissions of a new file (mkstemp makes it 0600): 0666 less the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    // The temporary already exists and is empty, so `write` must be able to overwrite it. The
    // rename happens only after it succeeded, so a half-written file never takes the place of
    // `path`.
    std::optional<std::string> problem = write(temporary.c_str());
    if (!problem && std::rename(temporary.c_str(), path.c_str()) != 0)
        problem = path + ": cannot write the file: " + std::strerror(errno);
    if (problem) {
        Remove_Temporary_File(temporary);
        return problem;
    }
    // After the rename nothing is left at the temporary name, so it is only forgotten, not
    // removed.
    Forget_Temporary_File(temporary);
    return std::nullopt;
}

}  // namespace

// Copies the planes into float channels and passes them to the overload that takes channels,
// turning its PictureError into returned text. The green and blue planes, and the mask when given,
// must have as many entries as the red one, whose size sets the loop.
std::optional<std::string> Write_Exr(const std::string& path, const Planes& planes,
                                     const std::vector<char>* mask) {
    const std::size_t pixels = planes.red.size();
    // The water channel starts at 1 throughout, so a null mask means that every pixel counts as
    // water.
    std::vector<ExrChannel> channels = {{"R", std::vector<float>(pixels)},
                                        {"G", std::vector<float>(pixels)},
                                        {"B", std::vector<float>(pixels)},
                                        {"water", std::vector<float>(pixels, 1.0f)}};
    for (std::size_t k = 0; k < pixels; ++k) {
        channels[0].values[k] = static_cast<float>(planes.red[k]);
        channels[1].values[k] = static_cast<float>(planes.green[k]);
        channels[2].values[k] = static_cast<float>(planes.blue[k]);
        if (mask) channels[3].values[k] = (*mask)[k] ? 1.0f : 0.0f;
    }
    try {
        Write_Exr(path, planes.rows, planes.cols, channels);
    } catch (const PictureError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

// Turns the plan's values back into radiance by a factor taken at each pixel's own point on the
// surface, since Plane_Scale depends on x and y. The grid and the plan must have the same shape,
// because one row and column index both.
Planes Plan_Radiance(const ViewScene& s, const ViewResult& v) {
    Planes out;
    out.Resize(v.plan.rows, v.plan.cols);
    for (long long r = 0; r < v.plan.rows; ++r)
        for (long long c = 0; c < v.plan.cols; ++c) {
            // Pixels off the water are passed over and keep what Resize put there.
            if (!v.grid.Water(r, c)) continue;
            double x = 0, y = 0;
            v.grid.Point(r, c, x, y);
            const double toRadiance = skyEfficacy / Plane_Scale(s, x, y);
            // The planes are stored row by row: with 100 columns, row 2 and column 5 is entry 205.
            const std::size_t k = static_cast<std::size_t>(r * v.plan.cols + c);
            out.red[k] = v.plan.red[k] * toRadiance;
            out.green[k] = v.plan.green[k] * toRadiance;
            out.blue[k] = v.plan.blue[k] * toRadiance;
        }
    return out;
}

// ---- The NetCDF file of every plan pixel's Rrs

double Spectra_Bytes(long long rows, long long columns) {
    // Rrs as float32, the two coordinates as doubles and the mask as a byte per pixel.
    return static_cast<double>(rows) * static_cast<double>(columns) *
           (bandCount * sizeof(float) + 2 * sizeof(double) + 1);
}

// Streams the spectra to the file one plan row at a time, so the extra memory is that of a single
// row however large the plan is.
std::optional<std::string> Write_Spectra(const std::string& path, const ViewScene& s,
                                         const ViewResult& v) {
    const WaterLight& light = v.waterLight;
    const PlanGrid& grid = v.grid;
    const std::size_t rows = static_cast<std::size_t>(grid.rows);
    const std::size_t columns = static_cast<std::size_t>(grid.cols);
    // The row loop indexes pixelLeaving without further checks, so its size must match rows,
    // columns and bands exactly. It is tested before a temporary file is made.
    if (light.pixelLeaving.size() != rows * columns * bandCount)
        return path + ": the pixels' spectra were not kept";
    return Write_Beside(path, [&](const char* file) -> std::optional<std::string> {
        std::optional<std::string> problem;
        // Keeps only the first failure, since later ones usually follow from it, and tells whether
        // all has gone well so far. Callers may ignore the result and test `problem` after a group
        // of calls.
        const auto check = [&](int status, const char* what) {
            if (status != NC_NOERR && !problem)
                problem = path + ": NetCDF " + what + ": " + nc_strerror(status);
            return !problem;
        };
        int id = -1;
        // Returns at once, because without a created file there is no id to define anything in or
        // to close.
        if (!check(nc_create(file, NC_CLOBBER | NC_NETCDF4, &id), "create")) return problem;
        int rowDim = -1, columnDim = -1, bandDim = -1;
        int xVar = -1, yVar = -1, nmVar = -1, rrsVar = -1, maskVar = -1, edVar = -1;
        const auto text = [&](int var, const char* name, const std::string& value) {
            check(nc_put_att_text(id, var, name, value.size(), value.c_str()), "attribute");
        };
        check(nc_def_dim(id, "row", rows, &rowDim), "dimension row");
        check(nc_def_dim(id, "column", columns, &columnDim), "dimension column");
        check(nc_def_dim(id, "wavelength", bandCount, &bandDim), "dimension wavelength");
        const int plane[2] = {rowDim, columnDim};
        const int cube[3] = {rowDim, columnDim, bandDim};
        check(nc_def_var(id, "wavelength", NC_DOUBLE, 1, &bandDim, &nmVar), "variable");
        check(nc_def_var(id, "x", NC_DOUBLE, 2, plane, &xVar), "variable");
        check(nc_def_var(id, "y", NC_DOUBLE, 2, plane, &yVar), "variable");
        check(nc_def_var(id, "water_mask", NC_BYTE, 2, plane, &maskVar), "variable");
        check(nc_def_var(id, "Rrs", NC_FLOAT, 3, cube, &rrsVar), "variable");
        check(nc_def_var(id, "Ed_above", NC_DOUBLE, 1, &bandDim, &edVar), "variable");
        // The definitions above are tested together here, before the variable ids are used for
        // attributes and data. The file is closed first so that its handle is not left open.
        if (problem) {
            nc_close(id);
            return problem;
        }
        const float fill = std::numeric_limits<float>::quiet_NaN();
        // The 0 leaves filling switched on, with NaN as the value. Like the chunking, it has to be
        // set before the definitions end.
        check(nc_def_var_fill(id, rrsVar, 0, &fill), "fill value");
        // One chunk holds one row with all its columns and bands, which is just what each pass of
        // the row loop writes, so no chunk has to be read back and completed later.
        const std::size_t chunk[3] = {1, columns, bandCount};
        check(nc_def_var_chunking(id, rrsVar, NC_CHUNKED, chunk), "chunking");
        text(NC_GLOBAL, "Conventions", "CF-1.8");
        text(NC_GLOBAL, "title", "lakelight-view: remote-sensing reflectance of every plan pixel");
        text(NC_GLOBAL, "source", "lakelight-view of " + s.path);
        text(nmVar, "units", "nm");
        text(nmVar, "long_name", "wavelength of the band's centre (5 nm bands)");
        text(xVar, "long_name", "x of the plan pixel's point on the water surface");
        text(yVar, "long_name", "y of the plan pixel's point on the water surface");
        for (const int var : {xVar, yVar}) text(var, "units", "1");
        text(maskVar, "long_name", "1 where the plan pixel lies on the water");
        text(rrsVar, "units", "sr-1");
        text(rrsVar, "long_name",
             "remote-sensing reflectance L_w / Ed(0+) of the light leaving the water towards "
             "the eye (bottom, water, particles)");
        text(rrsVar, "coordinates", "x y");
        text(edVar, "units", "the sun spectrum's units");
        text(edVar, "long_name", "downwelling irradiance just above the surface, Ed(0+)");
        check(nc_enddef(id), "definitions");
        std::vector<double> nm(bandCount);
        for (std::size_t b = 0; b < bandCount; ++b) nm[b] = 380 + 5.0 * static_cast<double>(b);
        check(nc_put_var_double(id, nmVar, nm.data()), "write");
        check(nc_put_var_double(id, edVar, light.downwelling.data()), "write");
        // Buffers for one row, overwritten in full on each pass.
        std::vector<double> xs(columns), ys(columns);
        std::vector<signed char> mask(columns);
        std::vector<float> rrs(columns * bandCount);
        for (std::size_t r = 0; r < rows && !problem; ++r) {
            for (std::size_t c = 0; c < columns; ++c) {
                const long long row = static_cast<long long>(r), column = static_cast<long long>(c);
                grid.Point(row, column, xs[c], ys[c]);
                mask[c] = grid.Water(row, column) ? 1 : 0;
                for (std::size_t b = 0; b < bandCount; ++b) {
                    // Ordered by row, then column, then band: with 100 columns and 70 bands, row
                    // 1, column 2, band 3 is entry 102 * 70 + 3 = 7143.
                    const float leaving = light.pixelLeaving[(r * columns + c) * bandCount + b];
                    // Divided in double and rounded once to float. A band without downwelling
                    // light has no reflectance, so it gets the fill value instead of a division by
                    // zero.
                    rrs[c * bandCount + b] = light.downwelling[b] > 0
                                                 ? static_cast<float>(static_cast<double>(leaving) /
                                                                      light.downwelling[b])
                                                 : fill;
                }
            }
            // Shared by all four writes: x, y and the mask have two dimensions, so NetCDF reads
            // only the first two entries for them, and Rrs uses all three.
            const std::size_t start[3] = {r, 0, 0}, count[3] = {1, columns, bandCount};
            check(nc_put_vara_double(id, xVar, start, count, xs.data()), "write");
            check(nc_put_vara_double(id, yVar, start, count, ys.data()), "write");
            check(nc_put_vara_schar(id, maskVar, start, count, mask.data()), "write");
            check(nc_put_vara_float(id, rrsVar, start, count, rrs.data()), "write");
        }
        // Runs after a failed write too, to release the file. Closing can still write buffered
        // data, so its error counts, and it must come before Write_Beside renames the file.
        check(nc_close(id), "close");
        return problem;
    });
}

// ---- spectrum.png

namespace {

// The mean Rrs over the water by band (line), each satellite band's value at its centre
// (markers, one colour per instrument), and below the responses of one instrument of each
// family (Sentinel-2A MSI, Landsat 8 OLI, Sentinel-3A OLCI), each band peaking at 1.
const char* const spectrumScript = R"py(
import sys
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
csv, png, title = sys.argv[1], sys.argv[2], sys.argv[3]
lines = [l.strip() for l in open(csv) if l.strip()]
bands = [l[2:].split(",") for l in lines if l.startswith("# ")]
rows = [l.split(",") for l in lines if not l.startswith("#")]
head, data = rows[0], [[float(v) for v in r] for r in rows[1:]]
col = {name: [r[i] for r in data] for i, name in enumerate(head)}
nm = col["wavelength_nm"]
fig, (top, low) = plt.subplots(2, 1, figsize=(8, 6.5), dpi=100, sharex=True,
                               gridspec_kw={"height_ratios": [3, 2]})
top.plot(nm, col["rrs"], "-", color="black", label="Rrs (mean over the water)")
colours = {"S2A_MSI": "tab:green", "S2B_MSI": "tab:olive", "S2C_MSI": "yellowgreen",
           "L8_OLI": "tab:red", "L9_OLI": "tab:pink", "S3A_OLCI": "tab:blue",
           "S3B_OLCI": "tab:cyan"}
markers = {"MSI": "o", "OLI": "s", "OLCI": "^"}
for instrument in colours:
    mine = [b for b in bands if b[0] == instrument]
    if not mine:
        continue
    top.plot([float(b[2]) for b in mine], [float(b[3]) for b in mine],
             markers[instrument.split("_")[1]], color=colours[instrument], markersize=5,
             linestyle="none", label=instrument.replace("_", " "))
top.set_ylabel("Rrs [1/sr]")
top.set_ylim(bottom=0)
top.grid(True, alpha=0.3)
top.legend(loc="upper right", fontsize=7, ncol=2)
top.set_title(title, fontsize=10)
for offset, instrument in enumerate(["S3A_OLCI", "L8_OLI", "S2A_MSI"]):
    for k, b in enumerate([b for b in bands if b[0] == instrument]):
        weights = col[instrument + "_" + b[1]]
        peak = max(weights)
        curve = [offset + 0.8 * w / peak for w in weights]
        wide = float(b[2]) > 580 and instrument == "L8_OLI" and b[1] == "B8"
        if wide:  # the panchromatic band, as an outline
            low.plot(nm, curve, ":", color=colours[instrument], linewidth=1)
        else:
            low.fill_between(nm, curve, offset, color=colours[instrument], alpha=0.5,
                             linewidth=0)
        low.text(float(b[2]), offset + 0.82 + 0.1 * (k % 2), b[1], fontsize=6, ha="center",
                 va="bottom")
low.set_yticks([0.45, 1.45, 2.45])
low.set_yticklabels(["Sentinel-3A OLCI", "Landsat 8 OLI", "Sentinel-2A MSI"], fontsize=8)
low.set_ylim(0, 3.2)
low.set_xlabel("wavelength [nm]")
low.set_xlim(380, 725)
fig.tight_layout()
fig.savefig(png, format="png")
)py";

}  // namespace

// The depth is shown in metres to three significant digits, whatever the scene's unit: 0.5 with a
// unit of 10 m reads "5 m". A scene without a body counts its unit as one metre.
std::string Spectrum_Title(const ViewScene& s, const ViewClarity& clarity) {
    const std::string what = "Rrs of the water and on the satellites' bands; ";
    if (clarity.secchiBand < 0) return what + "no Secchi depth";
    char depth[40];
    std::snprintf(depth, sizeof depth, "%.3g m",
                  clarity.secchiDepth * (s.body ? s.body->metresPerUnit : 1.0));
    return what + "Secchi depth " + depth;
}

// Builds the text that spectrumScript parses: first a "# " line per satellite band with
// instrument, name, centre and mean Rrs, then a header and one row per spectral band. The script
// finds its data by these positions and column names, so a change to either side must be made in
// both.
std::optional<std::string> Draw_Spectrum(const std::string& path, const ViewScene& s,
                                         const ViewResult& v) {
    const std::vector<SatelliteBand>& satellite = Satellite_Bands();
    std::ostringstream csv;
    for (std::size_t k = 0; k < satellite.size() && k < v.clarity.satelliteRrs.size(); ++k)
        csv << "# " << satellite[k].instrument << "," << satellite[k].name << ","
            << Json_Number(satellite[k].centreNm) << "," << Json_Number(v.clarity.satelliteRrs[k])
            << "\n";
    csv << "wavelength_nm,rrs";
    // The script looks a band's weights up as instrument, underscore and name, so the header must
    // join them the same way.
    for (const SatelliteBand& band : satellite) csv << "," << band.instrument << "_" << band.name;
    csv << "\n";
    for (std::size_t b = 0; b < bandCount; ++b) {
        csv << 380 + 5 * b << "," << Json_Number(v.waterLight.rrs[b]);
        for (const SatelliteBand& band : satellite) {
            // firstBand counts from 1 and b from 0: with firstBand 13, b = 12 gives weight 0 and b
            // = 11 gives -1, outside the table. The signed type keeps that -1 from wrapping to a
            // huge index.
            const long k = static_cast<long>(b) - (band.firstBand - 1);
            const double weight = k >= 0 && k < static_cast<long>(band.weights.size())
                                      ? band.weights[static_cast<std::size_t>(k)]
                                      : 0.0;
            // Bands outside a response get a 0 rather than no field, so each row has as many
            // fields as the header.
            csv << "," << Json_Number(weight);
        }
        csv << "\n";
    }
    const std::string title = Spectrum_Title(s, v.clarity);
    // The temporary name does not end in .png, so the script has to name the format itself when it
    // saves.
    return Write_Beside(path, [&](const char* file) {
        return Draw_Csv_Plot(spectrumScript, csv.str(), file, title, "spectrum");
    });
}
