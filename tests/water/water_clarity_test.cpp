// The clarity of the water (Kd by Lee et al. 2005, the Secchi depth by Lee et al. 2015) and
// spectra on the satellites' bands, against hand-worked values and the published response
// tables.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "water/water.h"

namespace {

// Every column of one of data/'s CSV files by name, its '#' notes skipped.
std::map<std::string, std::vector<double>> Data_Columns(const std::string& file) {
    std::ifstream in(std::string(LAKELIGHT_SOURCE_DIR) + "/data/" + file);
    std::string line;
    while (std::getline(in, line) && line.starts_with("#")) {
    }
    std::vector<std::string> names;
    std::stringstream header(line);
    for (std::string name; std::getline(header, name, ',');) names.push_back(name);
    std::map<std::string, std::vector<double>> columns;
    while (std::getline(in, line)) {
        std::stringstream row(line);
        std::size_t k = 0;
        for (std::string cell; std::getline(row, cell, ',') && k < names.size(); ++k)
            columns[names[k]].push_back(std::stod(cell));
    }
    return columns;
}

std::string Band_Id(const SatelliteBand& band) {
    return std::string(band.instrument) + "_" + band.name;
}

}  // namespace

struct KdCase {
    const char* id;
    double a, bb, sunZenithDeg, kd;
};
// Worked by hand from eq. 11 of Lee et al. (2005) (a calculator, 10 digits).
const KdCase kdCases[] = {
    {"a 0.1, bb 0.01, sun 30 degrees", 0.1, 0.01, 30, 0.1494185517},
    {"clear: a 0.02, bb 0.002, sun overhead", 0.02, 0.002, 0, 0.02485730750},
    {"no backscattering: (1 + 0.005 theta) a", 0.5, 0, 60, 0.65},
};

TEST(LeeDiffuseAttenuation, WorkedCases) {
    for (const KdCase& k : kdCases) {
        SCOPED_TRACE(k.id);
        EXPECT_NEAR(Lee_Diffuse_Attenuation(k.a, k.bb, k.sunZenithDeg), k.kd, 1e-10);
    }
}

TEST(LeeDiffuseAttenuation, BackscatteringCountsMoreInStronglyAbsorbingWater) {
    // The factor on bb rises from 4.18 (1 - 0.52) = 2.0064 at a = 0 towards 4.18.
    EXPECT_NEAR(Lee_Diffuse_Attenuation(0, 1, 0), 4.18 * 0.48, 1e-12);
    EXPECT_NEAR(Lee_Diffuse_Attenuation(10, 1, 0) - 10, 4.18, 1e-12);
}

TEST(LeeSecchiDepth, TheBandOfTheLeastKdInTheWindowSetsTheDepth) {
    std::vector<double> kd(waterBands, 0.5), rrs(waterBands, 0.002);
    // The least Kd at 560 nm (band index 36), Rrs 0.005 there: by hand,
    // ln(0.135 / 0.013) / (2.5 0.15) = 6.240867789 m.
    kd[36] = 0.15;
    rrs[36] = 0.005;
    // Smaller Kd outside 410 ... 665 nm do not count.
    kd[5] = 0.01;
    kd[58] = 0.01;
    const SecchiDepth secchi = Lee_Secchi_Depth(kd, rrs);
    EXPECT_EQ(secchi.band, 36);
    EXPECT_NEAR(secchi.depth, 6.240867789, 1e-9);
    // Brighter water (Rrs 0.02 at the window, Kd 0.8): ln(0.12 / 0.013) / 2 = 1.111271193 m.
    kd.assign(waterBands, 0.8);
    rrs.assign(waterBands, 0.02);
    EXPECT_NEAR(Lee_Secchi_Depth(kd, rrs).depth, 1.111271193, 1e-9);
    // No attenuation in the window: no depth.
    kd.assign(waterBands, 0.0);
    EXPECT_EQ(Lee_Secchi_Depth(kd, rrs).band, -1);
}

TEST(AngleTableBackscatter, AgreesWithTheEvenTableAndKnownFunctions) {
    // A function symmetric about 90 degrees sends half its light backwards.
    const std::vector<double> coarse = {0, 30, 60, 80, 100, 120, 150, 180};
    std::vector<double> isotropic(coarse.size(), 1.0);
    EXPECT_NEAR(Angle_Table_Backscatter_Fraction(coarse, isotropic), 0.5, 1e-12);
    // The engine's fitted law on 1801 even angles, as an even table and as an angle table.
    const LogLogCoefficients fit = Engine_Particle_Phase_Coefficients();
    const int angleCount = 901;
    std::vector<double> angles, values;
    for (int k = 0; k < 2 * angleCount - 1; ++k) {
        angles.push_back(180.0 * k / (2 * angleCount - 2));
        values.push_back(Log_Log_Phase(fit, std::max(angles.back(), 0.1)));
    }
    EXPECT_NEAR(Angle_Table_Backscatter_Fraction(angles, values),
                Backscatter_Fraction(values, angleCount), 1e-12);
    // 90 degrees between two angles: the piece is split where the line crosses it.
    const std::vector<double> split = {0, 45, 135, 180};
    const std::vector<double> flat = {2, 2, 2, 2};
    EXPECT_NEAR(Angle_Table_Backscatter_Fraction(split, flat), 0.5, 1e-12);
}

TEST(AngleTableBackscatter, PetzoldsParticlesSendTheirPublishedShareBackwards) {
    // The particle phase function of Mobley et al. (1993), Table 2, from Petzold's San Diego
    // harbour measurements: 0.0183 backwards (Mobley, Sundman and Boss 2002, Applied Optics
    // 41, 1035), here by trapezoids on the table's 55 angles with the value of 0.1 degree
    // held below it (0.0188; the table's own part beyond 90 degrees is 0.0181).
    const auto petzold = Data_Columns("petzold_phase_canonical_problems_mobley_1993.csv");
    EXPECT_NEAR(Angle_Table_Backscatter_Fraction(petzold.at("theta_deg"), petzold.at("p_per_sr")),
                0.0183, 0.0005);
}

TEST(SatelliteBands, AFlatSpectrumIsTheSameOnEveryBand) {
    const std::vector<double> flat(waterBands, 0.01);
    ASSERT_EQ(Satellite_Bands().size(), 47u);
    for (const SatelliteBand& band : Satellite_Bands()) {
        SCOPED_TRACE(Band_Id(band));
        EXPECT_NEAR(Satellite_Band_Mean(band, flat), 0.01, 1e-17);
    }
}

TEST(SatelliteBands, TheWeightsAreThoseOfTheDataFile) {
    const auto columns = Data_Columns("satellite_band_response_380_725_5nm.csv");
    ASSERT_EQ(columns.size(), Satellite_Bands().size() + 1);
    for (const SatelliteBand& band : Satellite_Bands()) {
        SCOPED_TRACE(Band_Id(band));
        const auto found = columns.find(Band_Id(band));
        ASSERT_NE(found, columns.end());
        ASSERT_EQ(found->second.size(), 70u);
        for (std::size_t b = 0; b < 70; ++b) {
            const long k = static_cast<long>(b) - (band.firstBand - 1);
            const double weight = k >= 0 && k < static_cast<long>(band.weights.size())
                                      ? band.weights[static_cast<std::size_t>(k)]
                                      : 0.0;
            EXPECT_EQ(weight, found->second[b]) << "band index " << b;
        }
    }
}

// The USGS water hyacinth (data/, a measured spectrum with the red edge) on each band,
// against the band means worked on the agencies' own samples (1 nm for MSI and OLI, about
// 0.12 nm for OLCI) with the spectrum interpolated between its band centres, by
// `tools/resample_band_response.py FOLDER --check
// data/bottom_reflectance_usgs_splib07_380_725_5nm.csv vegetation`. The 5 nm weights agree
// within 0.1 %; the red-edge bands (S2 B5, OLCI Oa11) and OLCI Oa09 differ most.
struct BandValue {
    const char* id;
    double value;
};
const BandValue hyacinthBands[] = {
    {"S2A_MSI_B1", 0.091437},    {"S2A_MSI_B2", 0.105401},    {"S2A_MSI_B3", 0.196997},
    {"S2A_MSI_B4", 0.094569},    {"S2A_MSI_B5", 0.237442},    {"S2C_MSI_B5", 0.275814},
    {"L8_OLI_B1", 0.091379},     {"L8_OLI_B2", 0.096266},     {"L8_OLI_B3", 0.188189},
    {"L8_OLI_B4", 0.102157},     {"L8_OLI_B8", 0.144299},     {"L9_OLI_B3", 0.188752},
    {"S3A_OLCI_Oa01", 0.096350}, {"S3A_OLCI_Oa06", 0.202681}, {"S3A_OLCI_Oa09", 0.088753},
    {"S3A_OLCI_Oa11", 0.302500}, {"S3B_OLCI_Oa08", 0.092426},
};

TEST(SatelliteBands, AMeasuredSpectrumAgainstTheAgenciesSamples) {
    const std::vector<double> hyacinth =
        Data_Columns("bottom_reflectance_usgs_splib07_380_725_5nm.csv").at("vegetation");
    ASSERT_EQ(hyacinth.size(), 70u);
    for (const BandValue& expected : hyacinthBands) {
        SCOPED_TRACE(expected.id);
        const SatelliteBand* band = nullptr;
        for (const SatelliteBand& b : Satellite_Bands())
            if (Band_Id(b) == expected.id) band = &b;
        ASSERT_NE(band, nullptr);
        EXPECT_NEAR(Satellite_Band_Mean(*band, hyacinth), expected.value, 1e-3 * expected.value);
    }
}

TEST(SatelliteBands, CentresAreTheAgenciesNominalWavelengths) {
    // A spectrum that rises by 1 per nm has the band's centroid as its mean, to the 5 nm
    // resampling; the centroids lie within 2 nm of the agencies' nominal centres.
    std::vector<double> ramp(waterBands);
    for (int b = 0; b < waterBands; ++b) ramp[static_cast<std::size_t>(b)] = 380 + 5.0 * b;
    const std::map<std::string, double> nominal = {
        {"S2A_MSI_B1", 442.7},  {"S2A_MSI_B4", 664.6},  {"L8_OLI_B1", 443},
        {"L8_OLI_B2", 482},     {"L8_OLI_B3", 561.4},   {"L8_OLI_B4", 654.6},
        {"S3A_OLCI_Oa01", 400}, {"S3A_OLCI_Oa08", 665}, {"S3A_OLCI_Oa11", 708.75}};
    for (const SatelliteBand& band : Satellite_Bands()) {
        SCOPED_TRACE(Band_Id(band));
        EXPECT_NEAR(Satellite_Band_Mean(band, ramp), band.centreNm, 0.3);
        if (const auto found = nominal.find(Band_Id(band)); found != nominal.end()) {
            EXPECT_NEAR(band.centreNm, found->second, 2.0);
        }
    }
}
