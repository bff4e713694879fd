// Full-precision magnitudes against astronomy-engine (tools/magnitude_table.js), whose laws are
// the Astronomical Almanac's, and the edge cases of the inside test and the Sun.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/core/acos_fixed_inline.h"
#include "ephemeris/core/body_appearance.h"
#include "ephemeris/tests/fixture_files.h"

namespace {

constexpr double kAuKm = 149597870.66;

class FullMagnitudes : public ::testing::Test {
  protected:
    void SetUp() override {
        PlanetShuts();
        fixtures::ServedFolder() = KV3_SOURCE_DIR "/data";
        SetCheckOnHDProc(fixtures::OpenServed);
        ASSERT_EQ(load_planet_globals(), 1);
    }
    void TearDown() override { PlanetShuts(); }
};

// A row of the reference table: observer-to-body and Sun-to-body vectors (au, one frame), the
// magnitude, illuminated fraction and phase angle (degrees).
struct MagnitudeRow {
    int body;
    double geo[3], helio[3], mag, lit, phaseDeg;
    double Distance() const { return std::sqrt(geo[0] * geo[0] + geo[1] * geo[1] + geo[2] * geo[2]); }
    double SunDistance() const { return std::sqrt(helio[0] * helio[0] + helio[1] * helio[1] + helio[2] * helio[2]); }
};

std::vector<MagnitudeRow> ReadMagnitudeTable() {
    std::vector<MagnitudeRow> rows;
    std::ifstream in(KV3_SOURCE_DIR "/ephemeris/tests/data/magnitudes.txt");
    if (!in) ADD_FAILURE() << "reference table";
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        MagnitudeRow r;
        s >> r.body >> r.geo[0] >> r.geo[1] >> r.geo[2] >> r.helio[0] >> r.helio[1] >> r.helio[2] >> r.mag >> r.lit >>
            r.phaseDeg;
        if (!s) {
            ADD_FAILURE() << line;
            continue;
        }
        rows.push_back(r);
    }
    return rows;
}

TEST_F(FullMagnitudes, AgreeWithPublishedLaws) {
    int rows = 0;
    for (const MagnitudeRow& row : ReadMagnitudeTable()) {
        const int body = row.body;
        const double mag = row.mag, lit = row.lit, phaseDeg = row.phaseDeg;
        // The lunar law is published up to about 150 degrees of phase.
        if (body == 10 && phaseDeg > 150) continue;
        double phase = -1, fraction = -1;
        double m = star_magnitude(static_cast<int16_t>(body), row.geo, row.Distance(), row.helio, row.SunDistance(),
                                  &phase, &fraction);
        // The reference follows the Almanac's current laws; ours are its earlier ones, which
        // differ by up to 0.2 for Mercury and Venus and by 0.12 in Saturn's constant (-8.88
        // against -9.0).
        const double tolerance = body <= 2 ? 0.2 : body == 6 ? 0.13 : 0.1;
        EXPECT_NEAR(m, mag, tolerance) << "body " << body << " phase " << phaseDeg;
        EXPECT_NEAR(phase * 57.29577951308232, phaseDeg, 1e-6) << body;
        EXPECT_NEAR(fraction, lit, 2e-5) << body;  // the fixed-point cosine
        ++rows;
    }
    EXPECT_GT(rows, 70);
}

// The drawing Moon follows the full server's law: both against the same table, and within a
// few hundredths of each other at every phase the law covers.
TEST_F(FullMagnitudes, TheDrawingMoonAgreesWithTheFullOne) {
    int rows = 0;
    for (const MagnitudeRow& row : ReadMagnitudeTable()) {
        if (row.body != 10 || row.phaseDeg > 150) continue;
        double phase = -1, fraction = -1;
        const double full = star_magnitude(10, row.geo, row.Distance(), row.helio, row.SunDistance(), &phase, &fraction);
        const double drawing = star_magnitude_screen(10, row.geo, row.Distance(), row.helio, row.SunDistance(), &fraction);
        EXPECT_NEAR(drawing, row.mag, 0.1) << "phase " << row.phaseDeg;
        EXPECT_NEAR(drawing, full, 0.01) << "phase " << row.phaseDeg;
        ++rows;
    }
    EXPECT_GT(rows, 10);
}

TEST_F(FullMagnitudes, TheSun) {
    const double A[3] = {1, 0, 0}, B[3] = {0, 0, 0};
    double phase = 5, fraction = 5;
    EXPECT_NEAR(star_magnitude(11, A, 1.0, B, 0.0, &phase, &fraction), -26.7, 1e-12);
    EXPECT_EQ(phase, 0.0);
    EXPECT_EQ(fraction, 100.0);
}

TEST_F(FullMagnitudes, InsideTheBodyAndAtItsSurface) {
    const double R = GetPlanetRadius(3) / kAuKm;  // Mars
    const double A[3] = {R * 0.5, 0, 0}, B[3] = {1.5, 0, 0};
    double phase = 5, fraction = 5;
    EXPECT_EQ(star_magnitude(4, A, R * 0.5, B, 1.5, &phase, &fraction), 0.0);
    EXPECT_EQ(phase, 5);
    EXPECT_EQ(fraction, 5);
    const double At[3] = {R, 0, 0};
    EXPECT_NE(star_magnitude(4, At, R, B, 1.5, &phase, &fraction),
              0.0);  // strictly greater is inside
    EXPECT_EQ(phase, 0.0);
}

TEST_F(FullMagnitudes, FullPhaseAndRounding) {
    // Mercury at r·Δ = 1 and zero phase: V0 alone; a dot product a hair above r·Δ is clamped.
    const double A[3] = {1.0000000001, 0, 0}, B[3] = {1, 0, 0};
    double phase = 5, fraction = 0;
    EXPECT_NEAR(star_magnitude(1, A, 1.0, B, 1.0, &phase, &fraction), -0.36, 1e-9);
    EXPECT_EQ(phase, 0.0);
    EXPECT_NEAR(fraction, 1.0, 1e-8);
}

TEST_F(FullMagnitudes, SaturnWithTheRingsEdgeOn) {
    // An observer in the ring plane: the ring pole (28.0752 deg from the ecliptic pole, node
    // 169.5085 deg) is perpendicular to an ecliptic direction at the node.
    const double node = 169.508470 / 57.29577951308232;
    const double A[3] = {9 * std::cos(node), 9 * std::sin(node), 0};
    double phase, fraction;
    double m = star_magnitude(6, A, 9.0, A, 9.0, &phase, &fraction);
    EXPECT_NEAR(m, -8.88 + 5 * std::log10(81.0), 1e-6);
}

// The drawing phase angle is libm's acos rounded to Fixed, whichever way it is reached.
// Every rounded phase angle from 0 to π (Fixed units), seen from 1 au with the Sun 1 au from
// the body: the drawing fraction is cos²(i/2) to the Fract products' precision, with the table
// of small angles and without it alike, bit for bit.
TEST_F(FullMagnitudes, DrawingFractionIsTheHalfPhaseCosineSquaredWithOrWithoutItsTable) {
    const double A[3] = {1, 0, 0};
    double worst[2] = {0, 0};  // half phase below π/4 and above, where the sine polynomial serves
    int64_t checked = 0;
    for (int32_t i = 0; i <= 205887; ++i) {
        const double phi = i / 65536.0, B[3] = {std::cos(phi), std::sin(phi), 0};
        ASSERT_EQ(ephemeris::AcosToFixed(B[0]), i);
        double tabled = -1, formed = -1;
        const double m = star_magnitude_screen(20, A, 1.0, B, 1.0, &tabled);
        ephemeris::lit_table::Use(false);
        EXPECT_EQ(star_magnitude_screen(20, A, 1.0, B, 1.0, &formed), m);
        ephemeris::lit_table::Use(true);
        ASSERT_EQ(tabled, formed) << i;
        const double half = (i >> 1) / 65536.0;  // the Fixed halving drops the last bit
        double& w = worst[half < 0.7853981633974483 ? 0 : 1];
        w = std::max(w, std::fabs(tabled - std::cos(half) * std::cos(half)));
        ++checked;
    }
    EXPECT_LT(worst[0], 1e-7);
    EXPECT_LT(worst[1], 6e-6);
    EXPECT_EQ(checked, 205888);
}

int32_t LibmAcosFixed(double c) { return ephemeris::fixed::FixedOfDouble(std::acos(c)); }

// Every rounding boundary of the Fixed range 0 to π: the cosines next to the boundary, where the
// rounding turns on the last bits of acos, and those at the guard band's edges either side.
TEST(DrawingPhaseAngle, IsLibmsAcosRoundedAtEveryFixedBoundary) {
    constexpr double kGuardRadians = 0x1p-18 / 65536.0;
    const double offsets[] = {0.5, 0.9, 1.1, 2, 16};
    int64_t checked = 0;
    for (int k = 0; k + 0.5 < 3.141592653589793 * 65536.0; ++k) {
        const double boundary = (k + 0.5) / 65536.0;
        std::vector<double> cs;
        double c = std::cos(boundary);
        cs.push_back(c);
        double up = c, down = c;
        for (int step = 0; step < 3; ++step) {
            up = std::nextafter(up, 2.0);
            down = std::nextafter(down, -2.0);
            cs.push_back(up);
            cs.push_back(down);
        }
        for (double m : offsets) {
            cs.push_back(std::cos(boundary + m * kGuardRadians));
            cs.push_back(std::cos(boundary - m * kGuardRadians));
        }
        for (double x : cs) {
            if (!(std::fabs(x) <= 1)) continue;
            ASSERT_EQ(ephemeris::AcosToFixed(x), LibmAcosFixed(x)) << std::hexfloat << x << " near boundary " << k;
            ++checked;
        }
    }
    EXPECT_GT(checked, 205887 * 15);
}

// A dense sweep of [−1, 1] and of the cosines near ±1, where the angle is a root of 1 ∓ c: the
// rounded angle is libm's, and the approximation stays inside the bound the guard band assumes.
TEST(DrawingPhaseAngle, DenseSweepKeepsTheRoundingAndTheBound) {
    std::vector<double> cs = {-1.0, -0.5, 0.0, -0.0, 0.5, 1.0};
    for (double edge : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
        double up = edge, down = edge;
        for (int step = 0; step < 4; ++step) {
            cs.push_back(up = std::nextafter(up, 2.0));
            cs.push_back(down = std::nextafter(down, -2.0));
        }
    }
    constexpr int kSteps = 1 << 21;
    for (int i = 0; i <= kSteps; ++i) cs.push_back(-1.0 + 2.0 * i / kSteps + 0.3 / kSteps);
    for (int e = 1; e <= 60; ++e)
        for (int u = 1; u < 64; ++u) {
            const double d = std::ldexp(1.0 + u / 64.0, -e);
            cs.push_back(1.0 - d);
            cs.push_back(-1.0 + d);
        }
    double worst = 0;
    for (double c : cs) {
        if (!(std::fabs(c) <= 1)) continue;
        ASSERT_EQ(ephemeris::AcosToFixed(c), LibmAcosFixed(c)) << std::hexfloat << c;
        worst = std::max(worst, std::fabs(ephemeris::AcosApproximation(c) - std::acos(c)));
    }
    EXPECT_LT(worst, 4e-12);
    // Outside the cosine's range libm's answer stands: NaN rounds to 0.
    for (double c : {1.5, -1.5, static_cast<double>(NAN), static_cast<double>(INFINITY)})
        EXPECT_EQ(ephemeris::AcosToFixed(c), LibmAcosFixed(c)) << c;
}

}  // namespace
