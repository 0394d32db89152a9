// The water's surface and the sky above it: the flat surface's Fresnel optics, the slopes of a
// wind-blown surface after Cox and Munk, the surface's reflection and transmission averaged
// over those slopes (with the shadowing and hiding of facets by others), the sun glint, a
// deterministic wave field with the same slope statistics, the sun's disc and the cloudy
// skies of the CIE, and the ranges a scene may give them. docs/surface.md gives the
// formulae, the choices and their validation.
//
// Frame: x and y horizontal, z up, the mean surface z = 0, air above and water below.
// Directions are unit vectors. A direction of travel says where light goes; a direction
// towards something (toSun, toViewer, toSky) points from the surface to it. Angles are in
// radians, the wind speed in m/s at 12.5 m above the surface (the height of Cox and Munk's
// anemometer), lengths of the wave field in metres.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct Direction {
    double x = 0, y = 0, z = 0;
};

// --- The flat surface (Born and Wolf, Principles of Optics, section 1.5) ------------------

// The Fresnel reflectance of unpolarised light arriving with the cosine cosIncidence (0 ... 1)
// of its angle of incidence, from a medium of index n1 into one of index n2, relativeIndex =
// n2 / n1: the mean of the s and p reflectances; 1 beyond the critical angle.
double Fresnel_Reflectance(double cosIncidence, double relativeIndex);

// The cosine of the refracted angle (Snell's law) for the same crossing; false, leaving
// cosRefracted unchanged, on total internal reflection.
bool Refracted_Cosine(double cosIncidence, double relativeIndex, double& cosRefracted);

// The cosine of the critical angle in water of index waterIndex (> 1): sqrt(1 - 1 / n^2).
// Light travelling up at a smaller cosine is totally reflected at the surface.
double Critical_Cosine(double waterIndex);

// --- The slopes of a wind-blown surface (Cox and Munk 1954, J. Opt. Soc. Am. 44, 838) -----

// A Gaussian distribution of the surface's slopes (z_x, z_y) = (dz/dx, dz/dy): the mean square
// slope along the wind and across it, the wind blowing towards the azimuth windAzimuth
// (counted from +x towards +y). Both 0: a flat surface.
struct SlopeStatistics {
    double alongWind = 0;
    double crossWind = 0;
    double windAzimuth = 0;
};

// Cox and Munk's clean-surface laws. Isotropic: the mean square slope regardless of direction
// sigma^2 = 0.003 + 5.12e-3 W, half of it in each direction. Directional: sigma_u^2 = 3.16e-3 W
// along the wind, sigma_c^2 = 0.003 + 1.92e-3 W across it. A wind of 0 gives the flat surface
// (the laws' intercept is the least slope Cox and Munk saw with any breeze; a calm lake is a
// mirror).
SlopeStatistics Cox_Munk_Slopes(double wind);
SlopeStatistics Cox_Munk_Directional_Slopes(double wind, double windAzimuth);

double Mean_Square_Slope(const SlopeStatistics& slopes);  // sigma^2, both directions
bool Is_Flat(const SlopeStatistics& slopes);

// The probability density of the slopes (slopeX, slopeY) per unit slope squared.
double Slope_Density(const SlopeStatistics& slopes, double slopeX, double slopeY);

// Smith's (1967, IEEE Trans. Antennas Propag. 15, 668) shadowing function Lambda for a ray
// along `direction` (either way along it) over Gaussian slopes: a ray at nu = cot(theta) /
// (sqrt 2 s), s^2 the mean square slope in the ray's vertical plane, passes the surface's
// other facets unblocked with probability 1 / (1 + Lambda), Lambda = (e^{-nu^2} / (nu sqrt pi)
// - erfc nu) / 2. 0 for a flat surface or a vertical ray.
double Smith_Lambda(const SlopeStatistics& slopes, const Direction& direction);

// --- The surface averaged over its slopes -----------------------------------------------

// A quadrature of the slope distribution: facets with their normals (pointing up) and the
// probability each stands for (summing to 1); rings of equal probability in the normalised
// slope magnitude times spokes of equal angle. A flat surface has one facet, the plane.
struct Facet {
    Direction normal;
    double probability = 0;
};
struct RoughSurface {
    SlopeStatistics slopes;
    std::vector<Facet> facets;
};
inline constexpr int defaultSlopeRings = 48, defaultSlopeSpokes = 96;
RoughSurface Make_Rough_Surface(const SlopeStatistics& slopes, int rings = defaultSlopeRings,
                                int spokes = defaultSlopeSpokes);

// Light travelling along `travel` meets the surface from the air (travel.z < 0) or from the
// water (travel.z > 0); the rays that leave it. Each facet takes the share of the flux that it
// intercepts, p (-travel . m) / (m_z |travel_z|) over the facets facing the light (m the
// normal on the light's side), the facets that the surface hides from the light left out by
// Smith's function (the share is 1 / (1 + Lambda) of the whole, so the shares sum to 1). A
// facet reflects its Fresnel share and refracts the rest. Reflected light is blocked by the
// surface with probability 1 - (1 + Lambda_in) / (1 + Lambda_in + Lambda_out) (Smith's
// function for both directions at once); blocked light, and light that a steep facet sends
// back into the surface, meets the surface once more, taken there as the mean plane (Fresnel
// reflection and refraction at its angle with the vertical). The fractions sum to 1: a ray with
// direction.z > 0 is in the air, with direction.z < 0 in the water. Directions are of travel.
struct SurfaceRay {
    Direction direction;
    double fraction = 0;
};
void Surface_Rays(const RoughSurface& surface, const Direction& travel, double waterIndex,
                  std::vector<SurfaceRay>& rays);

// The shares of light travelling along `travel` that the surface sends back to the side it came
// from (reflectance) and on to the other side (transmittance); they sum to 1.
struct SurfaceSplit {
    double reflectance = 0, transmittance = 0;
};
SurfaceSplit Rough_Split(const RoughSurface& surface, const Direction& travel, double waterIndex);

// The radiance an observer in the air sees towards the surface, looking along -toViewer: the sky
// reflected, sum of share * skyRadiance(towards the sky), and the water's light transmitted, sum
// of share * waterRadiance(travel of the light in the water) / n^2, over the rays that the
// surface sends the view ray on to (traced backwards, by reciprocity the same shares).
struct SeenRadiance {
    double sky = 0, water = 0;
};
SeenRadiance Seen_Through_Surface(const RoughSurface& surface, const Direction& toViewer,
                                  double waterIndex,
                                  const std::function<double(const Direction& toSky)>& sky,
                                  const std::function<double(const Direction& travel)>& water);

// The sun glint: the radiance of the sun's direct beam (irradiance sunIrradiance on a plane
// normal to it) reflected towards the viewer by the facets tilted to mirror it, Cox and Munk's
// L = rho(omega) E p(z_x, z_y) / (4 cos theta_v cos^4 beta) with the facet normal the half-way
// vector of toSun and toViewer (tilt beta, angle of incidence omega), times Smith's
// shadowing and hiding 1 / (1 + Lambda(toSun) + Lambda(toViewer)). 0 for a flat surface (its
// glint is the mirror image of the sun's disc) and for either direction below the horizon.
double Glint_Radiance(const SlopeStatistics& slopes, const Direction& toSun,
                      const Direction& toViewer, double sunIrradiance, double waterIndex);

// --- A deterministic wave field ---------------------------------------------------------

// The random numbers of everything a scene's seed draws: SplitMix64 (Steele, Lea and Flood
// 2014, OOPSLA, "Fast splittable pseudorandom number generators"), written here so that a seed
// gives the same numbers on every machine and library.
struct SplitMix {
    std::uint64_t state = 0;
    std::uint64_t Next();
    double Uniform();  // on [0, 1), 53 bits
};

// A sum of waves z = sum_j a_j cos(k_j . (x, y) + phase_j), their wavenumbers spread evenly in
// log k between 2 pi / longestWavelength and 2 pi / shortestWavelength with the same slope
// variance per octave (the saturation range of short waves), their directions spread about the
// wind, all drawn from the seed; its wavenumbers are then stretched along and across the wind so
// that the mean square slopes (sum a^2 k_x^2 / 2, sum a^2 k_y^2 / 2 in the wind's frame) are
// exactly the statistics' own. The same seed gives the same field on every machine.
struct WaveFieldOptions {
    int waveCount = 256;
    double shortestWavelength = 0.02;  // m
    double longestWavelength = 4.0;    // m
};
struct Wave {
    double kx = 0, ky = 0, amplitude = 0, phase = 0;
};
struct WaveField {
    std::vector<Wave> waves;  // empty for a flat surface
};
WaveField Make_Wave_Field(const SlopeStatistics& slopes, std::uint64_t seed,
                          const WaveFieldOptions& options = {});

double Wave_Height(const WaveField& field, double x, double y);
// The surface's normal (pointing up) at (x, y).
Direction Wave_Normal(const WaveField& field, double x, double y);
// The normals at the points x0 + i step, y0 + j step (i < columns, j < rows) row by row, on up
// to `threads` threads: each point computed alone, so the bytes do not depend on the threads.
void Wave_Normal_Grid(const WaveField& field, double x0, double y0, double step,
                      std::size_t columns, std::size_t rows, int threads,
                      std::vector<Direction>& normals);

// --- The sun's disc -------------------------------------------------------------------------

// The sun's mean angular diameter seen from the Earth, 0.53 degrees, and the solid angle of its
// disc, 2 pi (1 - cos r).
inline constexpr double sunAngularDiameter = 0.53 * 3.14159265358979 / 180;
double Sun_Disc_Solid_Angle();

// The classical limb darkening of the Eddington approximation, I(mu) / I(1) = 1 - u (1 - mu),
// u = 3/5 (mu the cosine of the angle between the line of sight and the sun's surface normal).
inline constexpr double eddingtonLimbDarkening = 0.6;

// The radiance of the disc at the angle angleFromCentre from its centre: the direct beam's
// irradiance normal to it spread over the disc, directNormal / solid angle when limbDarkening is
// 0, darkened towards the limb by the law above (its mean over the disc is 1 - u / 3, so the disc
// still carries directNormal); 0 outside the disc.
double Sun_Disc_Radiance(double directNormal, double angleFromCentre, double limbDarkening = 0);

// --- Cloudy skies ---------------------------------------------------------------------------

// The sky's kind: the clear sky of the single-scattering sky table, the overcast sky of Moon and
// Spencer (1942, Illum. Eng. 37, 707), L(theta) / L_z = (1 + 2 cos theta) / 3, or one of the 15
// CIE standard general skies (ISO 15469:2004 / CIE S 011/E:2003).
enum class SkyKind { Clear, Overcast, CieGeneral };
struct SkyModel {
    SkyKind kind = SkyKind::Clear;
    int cieType = 0;  // 1 ... 15 for CieGeneral
};

// The CIE general sky's relative luminance L / L_z = f(chi) phi(theta) / (f(Z_s) phi(0)), the
// gradation phi(theta) = 1 + a exp(b / cos theta) (phi = 1 at the horizon) and the indicatrix
// f(chi) = 1 + c (exp(d chi) - exp(d pi / 2)) + e cos^2 chi; chi the angle from the sun, Z_s the
// sun's zenith angle. The parameters of each type, as the standard tabulates them (six
// gradation and six indicatrix groups; Darula and Kittler 2002, "CIE general sky standard
// defining luminance distributions", Proc. eSim 2002, Montreal).
struct CieSkyParameters {
    double a = 0, b = 0, c = 0, d = 0, e = 0;
};
CieSkyParameters Cie_Sky_Parameters(int type);

// L / L_z of an overcast or CIE sky towards the zenith angle `zenith` (below pi / 2) at the
// angle angleFromSun from the sun, the sun at sunZenith.
double Relative_Sky_Radiance(const SkyModel& sky, double zenith, double angleFromSun,
                             double sunZenith);

// The zenith radiance L_z that makes the sky's diffuse irradiance on the horizontal
// diffuseHorizontal: L_z = E_d / integral of (L / L_z) cos theta over the sky, integrated by
// Gauss-Legendre in the zenith angle (48 points) and the trapezoid rule in the azimuth from the
// sun (96 intervals), both exact to far below 1e-6 for these smooth skies.
double Sky_Zenith_Radiance(const SkyModel& sky, double sunZenith, double diffuseHorizontal);

// --- What a scene may give --------------------------------------------------------------------

inline constexpr double windMinimum = 0, windMaximum = 30;  // m/s
// What a refusal of the wind says after "expected " (the view's scene checks say it too).
inline constexpr const char* windRule = "a wind speed of 0 ... 30 m/s (at 12.5 m above the water)";
static_assert(windMinimum == 0 && windMaximum == 30, "windRule states the wind's bounds");
inline constexpr double bankHeightMinimum = 0;             // m
inline constexpr double seedMaximum = 9007199254740992.0;  // 2^53, every integer exact

// Each returns why the value is refused, or nothing.
std::optional<std::string> Wind_Problem(double wind);
std::optional<std::string> Bank_Height_Problem(double height);
std::optional<std::string> Seed_Problem(double seed);
// The sky kinds by name: "clear", "overcast", "cie1" ... "cie15", in that order.
struct NamedSkyKind {
    std::string name;
    SkyModel model;
};
const std::vector<NamedSkyKind>& Sky_Kinds();
std::optional<SkyModel> Sky_Model_From_Name(std::string_view name);
std::optional<std::string> Sky_Kind_Problem(std::string_view name);
