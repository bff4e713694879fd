// The data files shipped in data/PLANDATA load, and give back the published values they
// were made from.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/tests/fixture_files.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

class ShippedData : public ::testing::Test {
protected:
    void SetUp() override {
        PlanetShuts();
        fixtures::ServedFolder() = KV3_SOURCE_DIR "/data";
        SetCheckOnHDProc(fixtures::OpenServed);
        ASSERT_EQ(load_planet_globals(), 1);
        ASSERT_EQ(load_ET_UT(), 1);
    }
    void TearDown() override { PlanetShuts(); }
};

TEST_F(ShippedData, PhysicalConstants) {
    // Gaussian gravitational constant k = 0.01720209895 (IAU 1976): GM of the Sun = k^2.
    EXPECT_NEAR(GetPlanetGravity(10), 0.01720209895 * 0.01720209895, 1e-13);
    EXPECT_EQ(GetPlanetRadius(2), 6378.1366);   // IAU 2015 Earth equatorial radius
    EXPECT_EQ(GetPlanetRadius(10), 695700.0);   // IAU 2015 nominal solar radius
    EXPECT_NEAR(GetPlanetOblateness(2), 1 / 298.2564, 1e-6);
    EXPECT_NEAR(GetPlanetAngularVelocity(2), 360.9856235 * kPi / 180, 1e-12);
    for (int16_t retrograde : {1, 6, 8}) EXPECT_LT(GetPlanetAngularVelocity(retrograde), 0) << retrograde;
    for (int16_t prograde : {0, 2, 3, 4, 5, 7, 9, 10}) EXPECT_GT(GetPlanetAngularVelocity(prograde), 0);
    EXPECT_NEAR(GetPlanetPeriod(2), 365.256, 1e-3);
    // Earth to Moon mass ratio 81.3005 (DE440).
    EXPECT_NEAR(GetPlanetGravity(2) / GetPlanetGravity(9), 81.3005, 1e-3);
}

TEST_F(ShippedData, DeltaTAgreesWithItsSources) {
    struct Row {
        int year;
        double julian;  // January 1, 0h
        double seconds, tolerance;
        const char* source;
    };
    const Row rows[] = {
        {1973, 2441683.5, 43.37, 0.01, "IERS observed"},
        {2000, 2451544.5, 63.83, 0.01, "IERS observed"},
        {2017, 2457754.5, 68.59, 0.01, "IERS observed"},
        {2020, 2458849.5, 69.36, 0.01, "IERS observed"},
        {1950, 2433282.5, 29.07, 0.01, "Espenak-Meeus 1941-1961"},
        {1900, 2415020.5, -2.79, 0.01, "Espenak-Meeus 1900-1920"},
        {1800, 2378496.5, 13.72, 0.01, "Espenak-Meeus 1800-1860"},
        {1700, 2341972.5, 8.83, 0.01, "Espenak-Meeus 1700-1800"},
        {1620, 2312752.5, 120 - 0.9808 * 20 - 0.01532 * 400 + 8000 / 7129.0, 0.01, "Espenak-Meeus 1600-1700"},
        {1000, 2086307.5, 1574.2, 0.01, "Espenak-Meeus 500-1600"},
    };
    for (const Row& r : rows) {
        // Half a day later: the table interpolates on the whole day number.
        int32_t day = static_cast<int32_t>(r.julian + 0.5);
        EXPECT_NEAR(ET_UT(day, 0.0), r.seconds, r.tolerance) << r.year << " " << r.source;
    }
}

TEST_F(ShippedData, DeltaTJoinsTheFormulaAtBothEnds) {
    auto formula = [](double julian) {
        double t = (julian - 2378497.0) / 36525.0 - 0.1;
        return 32.5 * t * t - 15.0;
    };
    // -1000 January 1 (Julian calendar) and 2150 January 1.
    for (double edge : {1355807.5, 2506696.5}) {
        double inside = edge < 2e6 ? edge + 2 : edge - 1;
        double outside = edge < 2e6 ? edge - 1 : edge + 2;
        int32_t in = static_cast<int32_t>(inside), out = static_cast<int32_t>(outside);
        EXPECT_NEAR(ET_UT(out, 0.0), formula(out), 1e-9);
        EXPECT_NEAR(ET_UT(in, 0.0), formula(in), 0.1) << edge;
    }
    // No step anywhere in the table: dates five days apart differ by under half a second
    // (the steepest slope, 18 s a year, is at -1000).
    double previous = ET_UT(1355808, 0.0);
    for (int32_t day = 1355813; day < 2506700; day += 5) {
        double now = ET_UT(day, 0.0);
        ASSERT_LT(std::fabs(now - previous), 0.5) << day;
        previous = now;
    }
}

double BigEndianDouble(const std::string& bytes, size_t offset) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | static_cast<unsigned char>(bytes[offset + i]);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

TEST(ShippedKeplerTable, RowsCoverTheCircleAndStartInsideTheirInterval) {
    std::ifstream in(KV3_SOURCE_DIR "/data/PLANDATA/KEPLTABL.DAT", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 1572u);
    for (int r = 1; r <= 10; ++r) {
        auto B = [&](int j) { return BigEndianDouble(bytes, 80 + 8 * (11 * r + j)); };
        EXPECT_EQ(B(0), 0.0);
        EXPECT_EQ(B(5), kPi);
        EXPECT_EQ(B(10), 2 * kPi);
        // The start value of each interval lies in the eccentric-anomaly step it stands for.
        for (int j = 0; j < 10; ++j) {
            ASSERT_LT(B(j), B(j + 1));
            double s = BigEndianDouble(bytes, 8 * j);
            EXPECT_GT(s, j * 2 * kPi / 10);
            EXPECT_LT(s, (j + 1) * 2 * kPi / 10);
            // Kepler's equation at the middle eccentricity of the row puts S[j] inside its interval.
            double e = (r - 0.5) / 10, m = s - e * std::sin(s);
            EXPECT_GT(m, B(j));
            EXPECT_LT(m, B(j + 1));
        }
    }
}

}  // namespace
