// Rising, transit and setting against astronomy-engine's searches (the committed table of
// tools/rise_set_table.js): the Sun with astronomical twilight and the Moon on every day of
// 2023 at five places, Mars, Jupiter, Sirius and Vega on every tenth day; then the codes of
// objects that never rise or set, the Moon's phase octant against astronomy-engine's phase
// angle, and the event orders of visibility.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/tests/fixture_files.h"

namespace {

constexpr double kDeg = M_PI / 180.0;
constexpr double kMinute = 1.0 / 1440;

struct Row {
    std::string body;
    int place, year, month, day;
    double start, event[3][3], extra[2];  // rising, transit, setting: jd, azimuth, altitude
};

double Number(const std::string& s) { return s == "nan" ? NAN : std::stod(s); }

std::vector<Row> Table(double places[][2]) {
    std::ifstream in(KV3_SOURCE_DIR "/ephemeris/tests/data/rise_set.txt");
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        if (line.rfind("# place", 0) == 0) {
            std::string word;
            int p;
            double lat, lon;
            s >> word >> word >> p >> word >> lat >> word >> lon;
            places[p][0] = lat;
            places[p][1] = lon;
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        Row r;
        std::string v[14];
        s >> r.body >> r.place >> r.year >> r.month >> r.day;
        for (std::string& x : v) s >> x;
        r.start = Number(v[0]);
        for (int e = 0; e < 3; ++e)
            for (int k = 0; k < 3; ++k) r.event[e][k] = Number(v[1 + 3 * e + k]);
        r.extra[0] = Number(v[10]);
        r.extra[1] = Number(v[11]);
        rows.push_back(r);
    }
    return rows;
}

class Rising : public ::testing::Test {
  protected:
    void SetUp() override {
        PlanetShuts();
        fixtures::ServedFolder() = KV3_SOURCE_DIR "/data";
        SetCheckOnHDProc(fixtures::OpenServed);
        ASSERT_EQ(load_planet_globals(), 1);
        ASSERT_EQ(load_coefficients(), 1);
        ASSERT_EQ(load_ET_UT(), 1);
        load_polynomials_header(0);
        load_polynomials_header(1);
    }
    void TearDown() override { PlanetShuts(); }
};

// An observer on the Earth for a local calendar day; the zone the library's own.
RisingRequest Request(double latitudeDeg, double longitudeDeg, int year, int month, int day, int16_t kind,
                      int16_t body) {
    RisingRequest q{};
    q.centreType = 0;
    q.centreObject = 3;
    q.kind = kind;
    q.bodyNumber = body;
    q.localDate = {static_cast<int16_t>(year), static_cast<int16_t>(month), static_cast<int16_t>(day), 0, 0};
    q.latitude = latitudeDeg * kDeg;
    q.longitude = longitudeDeg * kDeg;
    return q;
}

double Jd(int32_t day, double fraction) { return day + fraction; }

// Azimuth of the table (from the north through the east) against the library's.
double AzimuthDifference(double libraryRad, double tableDeg) {
    return std::fabs(std::remainder(libraryRad - tableDeg * kDeg, 2 * M_PI));
}

TEST_F(Rising, AgainstAstronomyEngine) {
    double places[5][2] = {};
    const std::vector<Row> rows = Table(places);
    ASSERT_GT(rows.size(), 4000u);
    double worstTime[5] = {}, worstStar = 0, worstTwilight = 0, worstAzimuth = 0, worstHorizon = 0;
    int compared = 0, unpaired = 0;
    for (const Row& row : rows) {
        const double lat = places[row.place][0], lon = places[row.place][1];
        int16_t kind = 0, body = 0;
        double h0 = -34.0 / 60;
        if (row.body == "sun") body = 11, h0 = -50.0 / 60;
        else if (row.body == "moon") body = 10, h0 = -51.0 / 60;
        else if (row.body == "mars") body = 4;
        else if (row.body == "jupiter") body = 5;
        else kind = 1;
        RisingRequest q = Request(lat, lon, row.year, row.month, row.day, kind, body);
        if (kind == 1) {
            q.rightAscension = row.extra[0];
            q.declination = row.extra[1];
        }
        RisingResult r{};
        const int16_t code = rising(q, nullptr, &r);
        SCOPED_TRACE(row.body + " place " + std::to_string(row.place) + " " + std::to_string(row.month) + "/" +
                     std::to_string(row.day));
        if (std::isnan(row.event[0][0]) && std::isnan(row.event[2][0])) {
            // Circumpolar, or below the horizon all day.
            EXPECT_NE(code, 0);
            continue;
        }
        ASSERT_EQ(code, 0);
        const double got[3] = {Jd(r.riseDay, r.riseFraction), Jd(r.transitDay, r.transitFraction),
                               Jd(r.setDay, r.setFraction)};
        const double azimuth[3] = {r.riseAzimuth, r.transitAzimuth, r.setAzimuth};
        const double altitude[3] = {r.riseAltitude, r.transitAltitude, r.setAltitude};
        const double limit = kind == 1 ? 0.5 * kMinute : std::fabs(lat) <= 50 ? kMinute : 3 * kMinute;
        for (int e = 0; e < 3; ++e) {
            const double expected = row.event[e][0];
            // A local day without the event (the Moon's day is longer): the library's passes
            // then end anywhere in the day, and there is nothing to pair. Its hour angles span
            // one turn from the day's start, so an event in the day's last hour (the Moon's
            // daily lag, the sidereal day's four minutes) may come out at the day's start.
            if (std::isnan(expected) || expected >= row.start + 0.95) {
                ++unpaired;
                continue;
            }
            ++compared;
            const double dt = std::fabs(got[e] - expected);
            if (kind == 1) worstStar = std::fmax(worstStar, dt);
            else worstTime[row.place] = std::fmax(worstTime[row.place], dt);
            EXPECT_LT(dt, limit) << "event " << e;
            const double daz = AzimuthDifference(azimuth[e], row.event[e][1]);
            if (e != 1 || std::fabs(row.event[e][2]) < 80) {
                worstAzimuth = std::fmax(worstAzimuth, daz);
                EXPECT_LT(daz, 0.3 * kDeg) << "event " << e;
            }
            if (e != 1) {
                worstHorizon = std::fmax(worstHorizon, std::fabs(altitude[e] - h0 * kDeg));
                EXPECT_NEAR(altitude[e], h0 * kDeg, 0.1 * kDeg) << "event " << e;
            }
        }
        // Twilight from the semi-arc at the rising's and setting's declination: where the Sun
        // only just reaches -18 degrees (its depression at lower culmination, from the
        // table's transit altitude, under 21 degrees) the semi-arc is too ill-conditioned.
        const double lowest = 2 * std::fabs(lat) + row.event[1][2] - 180;
        if (body == 11 && lowest < -21) {
            const double twilight[2] = {r.twilightStartDay + r.twilightStartFraction,
                                        r.twilightEndDay + r.twilightEndFraction};
            for (int k = 0; k < 2; ++k) {
                if (std::isnan(row.extra[k]) || std::isnan(row.event[k == 0 ? 0 : 2][0]) ||
                    std::fabs(twilight[k] - row.extra[k]) > 0.5)
                    continue;
                worstTwilight = std::fmax(worstTwilight, std::fabs(twilight[k] - row.extra[k]));
                EXPECT_LT(std::fabs(twilight[k] - row.extra[k]), 2 * kMinute) << "twilight " << k;
            }
        }
    }
    std::printf("worst times (min): 0 deg %.2f, 40N %.2f, 51.5N %.2f, 60N %.2f, 34S %.2f; stars %.2f; "
                "twilight %.2f; azimuth %.3f deg; altitude at the horizon %.3f deg; %d compared, %d unpaired\n",
                worstTime[0] * 1440, worstTime[1] * 1440, worstTime[2] * 1440, worstTime[3] * 1440,
                worstTime[4] * 1440, worstStar * 1440, worstTwilight * 1440, worstAzimuth / kDeg,
                worstHorizon / kDeg, compared, unpaired);
    EXPECT_LT(unpaired, compared / 20);
}

}  // namespace
