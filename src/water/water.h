// Water from what is in it: the absorption and scattering spectra of pure water and of
// its constituents (phytoplankton, coloured dissolved organic matter, non-algal and mineral
// particles), the scattering of a particle population over a size distribution by the
// engine's own Mie series, the phase functions that the particle modes read, and bottom
// reflectance mixtures.
//
// Every spectrum here is a span of 70 doubles, index b = 0 ... 69 for the band at
// 380 + 5 b nm (band b + 1 of a parameter file). Lengths are in metres and coefficients
// per metre, radii in micrometres, concentrations in mg m^-3 (chlorophyll-a) and g m^-3
// (suspended matter). docs/water.md gives the models and their sources.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

inline constexpr int waterBands = 70;

// The wavelength of band index b (0 ... 69), in nanometres.
double Water_Band_Nm(int band);

// --- Pure water -------------------------------------------------------------------------

// Absorption of pure water (Pope and Fry 1997), per metre, at the 70 bands.
void Pure_Water_Absorption(std::span<double> absorption);

// Total scattering coefficient of pure water or seawater at one wavelength (nm), per
// metre, by the model of Zhang, Hu and He (2009): density fluctuations plus, in seawater,
// concentration fluctuations of the salt; temperature in degrees Celsius, salinity in
// practical salinity units, depolarisation ratio 0.039 as in the source.
double Zhang_Water_Scattering(double wavelengthNm, double temperatureC, double salinity,
                              double depolarisation = 0.039);
// The same at the 70 bands.
void Pure_Water_Scattering(double temperatureC, double salinity, std::span<double> scattering);

// The temperatures and salinities at which the pure water model holds; a scene's water
// outside them is refused. The model's narrowest piece sets each:
//   - temperature 0 to 30 degrees Celsius: the refractive index of seawater of Quan and Fry
//     (1995, Appl. Opt. 34, 3477) is fitted to the data of Austin and Halikas (1976) over
//     0 ... 30 degrees, 0 ... 35 per mille and 400 ... 700 nm. The equation of state (UNESCO
//     1981) and the compressibility (Millero and Poisson 1981, in Zhang et al.'s routine
//     from Lepple and Millero 1971) hold over -2 ... 40 degrees.
//   - salinity 0 to 40: the range over which Zhang, Hu and He (2009) evaluate their model
//     (their power-law slopes from S = 0 to 40, and Morel's measurements at 38.4); the water
//     activity they fit to Millero and Leung (1976, Table 19) and the UNESCO density cover it.
// The absorption of pure water (Pope and Fry 1997, measured at 22 degrees) takes no
// temperature or salinity correction here: temperature and salinity enter the scattering
// alone.
struct ModelRange {
    double lowest, highest;
};
inline constexpr ModelRange pureWaterTemperatureC{0, 30};
inline constexpr ModelRange pureWaterSalinity{0, 40};

// --- Phytoplankton ----------------------------------------------------------------------

// a_ph(lambda) = A(lambda) Chl^E(lambda) (Bricaud et al. 1998), Chl in mg m^-3. The table
// covers 400 ... 700 nm; 380 ... 395 nm take the coefficients of 400 nm, and 705 ... 725 nm
// continue the fall of A from 695 to 700 nm geometrically with E of 700 nm.
void Phytoplankton_Absorption(double chlorophyll, std::span<double> absorption);
// The coefficients A (per metre at Chl = 1) and E of the 70 bands, with that extension.
void Bricaud_Coefficients(std::span<double> coefficientA, std::span<double> exponentE);

// Particulate scattering of phytoplankton and their covarying particles:
// b_p(lambda) = coefficient550 Chl^chlExponent (550 / lambda)^wavelengthExponent
// (Gordon and Morel 1983: 0.30 Chl^0.62, with 550/lambda).
struct ChlScatteringLaw {
    double coefficient550 = 0.30;
    double chlExponent = 0.62;
    double wavelengthExponent = 1.0;
};
void Phytoplankton_Scattering(double chlorophyll, const ChlScatteringLaw& law,
                              std::span<double> scattering);

// --- Dissolved organic matter and non-algal particles -----------------------------------

// a(lambda) = a(reference) exp(-slope (lambda - reference)), slope in nm^-1: CDOM with
// reference 440 nm and slope 0.0165 (Schwarz et al. 2002), non-algal particles with
// reference 443 nm (their slope near 0.011, Babin et al. 2003).
void Exponential_Absorption(double referenceAbsorption, double referenceNm, double slope,
                            std::span<double> absorption);

// --- Particle populations ---------------------------------------------------------------

// The quadrature of a size distribution: radii (micrometres) and number weights, each
// weight the number of particles its radius stands for, up to one common factor.
struct SizeNodes {
    std::vector<double> radius;
    std::vector<double> weight;
};

// A log-normal number distribution, dN/dln r proportional to
// exp(-(ln r - ln medianRadius)^2 / (2 ln^2 geometricStd)), between minRadius and
// maxRadius, by the midpoint rule in ln r with `count` nodes. geometricStd = 1, or
// minRadius = maxRadius, is the single size medianRadius (one node of weight 1).
SizeNodes Lognormal_Sizes(double medianRadius, double geometricStd, double minRadius,
                          double maxRadius, int count);
// The default span of a log-normal: geometricStd^-4 ... geometricStd^+4 around the median.
double Lognormal_Min_Radius(double medianRadius, double geometricStd);
double Lognormal_Max_Radius(double medianRadius, double geometricStd);

// A power law (Junge) number distribution dN/dr proportional to r^-slope between minRadius
// and maxRadius, by the midpoint rule in ln r with `count` nodes; minRadius = maxRadius is
// the single size.
SizeNodes Power_Law_Sizes(double minRadius, double maxRadius, double slope, int count);

// What the Mie series is asked for: the particles' complex index (absorption > 0) in a
// medium of real index mediumIndex, and the angle count N of the phase values (2N - 1
// angles from 0 to 180 degrees, as in mode H).
struct ParticleMaterial {
    double indexRe = 1.55;
    double indexIm = 0.001;
    double mediumIndex = 1.334;
    double density = 2.65;  // g cm^-3
};

// Why the Mie series of mode H cannot take this population, or nothing: an angle count
// below 2 (the phase table needs two angles at least), an angle count,
// medium index or particle index mode H refuses, a radius that is not a finite number
// above 0, or a largest sphere too large for the series at 380 nm.
std::optional<std::string> Particle_Population_Problem(const SizeNodes& sizes,
                                                       const ParticleMaterial& material,
                                                       int angleCount);

// The scattering of a population of mass concentration `massConcentration` (g m^-3):
// per band, the scattering coefficient (per metre) and the phase function (per steradian,
// integrating to 1 over the sphere) on 2N - 1 angles, the mean of the sizes' phase
// functions weighted by their scattering cross sections. phase holds 70 rows of 2N - 1.
struct PopulationScattering {
    int angleCount = 0;
    std::vector<double> scattering;  // 70
    std::vector<double> phase;       // 70 * (2N - 1), band by band, 0 to 180 degrees
};
PopulationScattering Particle_Population_Scattering(const SizeNodes& sizes,
                                                    const ParticleMaterial& material,
                                                    double massConcentration, int angleCount,
                                                    int threads = 1);

// The phase values 0.5 |S1|^2 + 0.5 |S2|^2 and the efficiency of one sphere, through the
// engine's Mie series (radius and wavelength in micrometres; phase has 2N - 1 values).
void Water_Mie_Sphere(int angleCount, double mediumIndex, double indexRe, double indexIm,
                      double radius, double wavelengthUm, std::span<double> phase, double& qSca);

// --- Phase functions of the particle modes ----------------------------------------------

// log10 p = sum c[k] (log10 angle in degrees)^k, k = 0 ... 6: the form of modes M and N.
using LogLogCoefficients = std::array<double, 7>;
// The polynomial that modes M and N apply.
LogLogCoefficients Engine_Particle_Phase_Coefficients();
double Log_Log_Phase(const LogLogCoefficients& c, double angleDeg);
// The integral of that phase function over the sphere (2 pi int p sin theta d theta),
// the polynomial taken from 0.1 degree on and held at its 0.1-degree value below.
double Log_Log_Phase_Integral(const LogLogCoefficients& c);

// The least-squares fit of the form to a phase function given on 2N - 1 angles from 0 to
// 180 degrees, in log10 p over the angles above 0, and its root-mean-square residual.
struct LogLogFit {
    LogLogCoefficients coefficients{};
    double rmsLog10 = 0;
};
LogLogFit Fit_Log_Log_Phase(std::span<const double> phaseRow, int angleCount);

// The Fournier-Forand phase function (Fournier and Forand 1994) of particles of real index
// relativeIndex to water with a Junge size distribution of slope `slope` (3 < slope < 5), at
// the scattering angle `angle` (radians), per steradian, normalised over the sphere; in the
// form of Mobley, Sundman and Boss (2002, Applied Optics 41, 1035). It grows without bound
// towards 0 degrees.
double Fournier_Forand_Phase(double angle, double relativeIndex, double slope);
// Its backscatter fraction over 90 ... 180 degrees, in closed form (their equation 6).
double Fournier_Forand_Backscatter(double relativeIndex, double slope);
// The share of its scattering beyond the angle `angle` (radians), by quadrature.
double Fournier_Forand_Beyond(double angle, double relativeIndex, double slope);
// The slope whose backscatter fraction is backscatterRatio (0 < ratio < that of slope 5).
double Fournier_Forand_Slope(double backscatterRatio, double relativeIndex);
// The relative index of Mobley et al. (2002), with which the slope 3.5835 gives Petzold's
// backscatter fraction 0.0183.
inline constexpr double fournierForandIndex = 1.10;

// --- Bottom -----------------------------------------------------------------------------

// The reflectance of a bottom of several types in proportions `fractions` (summing to 1):
// mix[b] = sum fraction_t reflectance_t[b].
void Bottom_Mixture(std::span<const std::vector<double>> reflectances,
                    std::span<const double> fractions, std::span<double> mixture);

// --- The colour of deep water ----------------------------------------------------------

// The share of a tabulated phase function (2N - 1 angles, 0 to 180 degrees) scattered
// backwards, over 90 ... 180 degrees, by the trapezoid rule in the angle.
double Backscatter_Fraction(std::span<const double> phaseRow, int angleCount);
// The same for the log-log form, integrated finely (about 0.045 for the particle modes').
double Log_Log_Backscatter_Fraction(const LogLogCoefficients& c);

// The backscattering ratio of phytoplankton and their covarying particles,
// 0.002 + 0.01 (0.5 - 0.25 log10 Chl) (Morel and Maritorena 2001), Chl in mg m^-3.
double Phytoplankton_Backscatter_Ratio(double chlorophyll);
// The same at the wavelength `nm`, with Morel and Maritorena's spectral factor on its second
// term, 0.002 + 0.01 (0.5 - 0.25 log10 Chl) (nm / 550)^v, v = 0.5 (log10 Chl - 0.3) below
// 2 mg m^-3 (held at 0.02) and 0 above; that term held at 0 above 100 mg m^-3, where the fit
// would turn it negative.
double Phytoplankton_Backscatter_Ratio(double chlorophyll, double nm);

// The remote-sensing reflectance above deep water, per steradian: below the surface
// r = 0.0949 u + 0.0794 u^2 with u = b_b / (a + b_b) (Gordon et al. 1988), above it
// R = 0.52 r / (1 - 1.7 r) (Lee et al. 2002).
void Deep_Water_Reflectance(std::span<const double> absorption,
                            std::span<const double> backscattering, std::span<double> rrs);

// The hue angle of a reflectance spectrum in degrees, 0 ... 360: the angle of its CIE 1931
// chromaticity (x, y) about the white point (1/3, 1/3), from the x axis towards y (the
// convention of the Forel-Ule classes).
double Hue_Angle(std::span<const double> reflectance, std::span<const double> xBar,
                 std::span<const double> yBar, std::span<const double> zBar);

// The Forel-Ule class (1 indigo blue ... 21 cola brown) of a hue angle, by the class limits
// of Van der Woerd and Wernand (2015).
int Forel_Ule_Class(double hueAngle);

// --- Clarity: the diffuse attenuation of downwelling light and the Secchi depth ---------

// Kd of the layer from the surface down to 10 % of the surface's downwelling irradiance, per
// metre, from the absorption a and backscattering bb (per metre) and the sun's zenith angle
// in air (degrees), by Lee, Du and Arnone (2005, J. Geophys. Res. 110, C02016, eq. 11):
// Kd = (1 + 0.005 theta_s) a + 4.18 (1 - 0.52 exp(-10.8 a)) bb.
double Lee_Diffuse_Attenuation(double absorption, double backscattering, double sunZenithDeg);

// The Secchi depth in metres by Lee, Shang, Hu et al. (2015, Remote Sens. Environ. 169, 139):
// Z_SD = ln(|0.14 - Rrs_tr| / 0.013) / (2.5 Kd_tr), "tr" the band of the least Kd within
// 410 ... 665 nm (the water's transparent window), Rrs in sr^-1 and Kd per metre on the 70
// bands. No depth (and band -1) when no band of the window has a Kd above 0.
struct SecchiDepth {
    double depth = 0;  // metres
    int band = -1;     // the band index (0 ... 69) of the transparent window
};
SecchiDepth Lee_Secchi_Depth(std::span<const double> kd, std::span<const double> rrs);

// The share of a phase function on angles of its own (degrees, rising from 0 to 180)
// scattered backwards, over 90 ... 180 degrees, by the trapezoid rule in the angle (90
// degrees falls between two angles: the line between them is split there), the value held
// below the first angle as the radiative transfer holds it.
double Angle_Table_Backscatter_Fraction(std::span<const double> anglesDeg,
                                        std::span<const double> phaseRow);

// --- Satellite bands --------------------------------------------------------------------

// One band of a satellite instrument on the engine's 70 bands: its weights, the mean of
// its spectral response function over each 5 nm band (data/README.md), from band index
// firstBand - 1 on, and the centroid of the response (nm).
struct SatelliteBand {
    const char* instrument;  // "S2A_MSI", "L8_OLI", "S3A_OLCI", ...
    const char* name;        // "B1", "Oa01", ...
    double centreNm;
    int firstBand;  // 1 ... 70
    std::span<const double> weights;
};
// The bands of Sentinel-2A, 2B and 2C MSI, Landsat 8 OLI and 9 OLI-2 and Sentinel-3A and
// 3B OLCI whose response lies within 380 ... 725 nm, in that order.
const std::vector<SatelliteBand>& Satellite_Bands();
// The band's mean of a spectrum on the 70 bands: sum w s / sum w.
double Satellite_Band_Mean(const SatelliteBand& band, std::span<const double> spectrum);
