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
#include "ephemeris/tests/shipped_data.h"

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

class Rising : public fixtures::ShippedData {};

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

namespace {

// The Moon's phase octant (1 new, 5 full) and age from its ecliptic elongation east of the
// Sun (the table's phase angle at transit); days near an octant's edge are left out, since the
// library takes the elongation from right ascension and declination.
TEST_F(Rising, MoonPhaseAndAge) {
    double places[5][2] = {};
    int checked = 0;
    for (const Row& row : Table(places)) {
        if (row.body != "moon" || row.place != 2 || std::isnan(row.extra[0])) continue;
        if (row.event[1][0] >= row.start + 0.95) continue;
        const double p = row.extra[0];
        const double elongation = p <= 180 ? p : 360 - p;
        if (std::fabs(std::remainder(elongation - 22.5, 45.0)) < 6) continue;
        int octant = static_cast<int>((elongation + 22.5) / 45);
        if (octant != 0 && p > 180) octant = 8 - octant;
        RisingRequest q = Request(places[2][0], places[2][1], row.year, row.month, row.day, 0, 10);
        RisingResult r{};
        rising(q, nullptr, &r);
        EXPECT_EQ(r.moonPhase, octant + 1) << row.month << "/" << row.day << " " << p;
        // The age counts 30 days to the turn of right ascension, which runs up to some 12
        // degrees from the ecliptic elongation, truncated to whole days.
        EXPECT_LE(std::fabs(r.moonAge + 0.5 - p / 12), 1.5) << p;
        ++checked;
    }
    EXPECT_GT(checked, 150);
}

// Fixed objects that never set or never rise at 45 degrees north: the code, the transit
// filled, rising and setting left as they were but for the search day in their day fields.
TEST_F(Rising, CircumpolarAndNeverRising) {
    struct Case {
        double declination;
        int16_t code;
    } cases[] = {{89.0, -1}, {-60.0, 1}};
    for (const Case& c : cases) {
        RisingRequest q = Request(45.0, 10.0, 2023, 3, 1, 1, 0);
        q.rightAscension = 1.0;
        q.declination = c.declination * kDeg;
        RisingResult r;
        std::memset(static_cast<void*>(&r), 0x44, sizeof r);
        RisingResult before = r;
        EXPECT_EQ(rising(q, nullptr, &r), c.code);
        int32_t day;
        double fraction;
        dj(&day, &fraction, 2023, 3, 1, 0, 0, 0.0);
        EXPECT_EQ(+r.riseDay, day);
        EXPECT_EQ(+r.setDay, day);
        EXPECT_EQ(std::memcmp(&r.riseFraction, &before.riseFraction, sizeof r.riseFraction), 0);
        EXPECT_EQ(std::memcmp(&r.setFraction, &before.setFraction, sizeof r.setFraction), 0);
        EXPECT_EQ(std::memcmp(&r.riseLocal, &before.riseLocal, sizeof r.riseLocal), 0);
        EXPECT_EQ(std::memcmp(&r.setAzimuth, &before.setAzimuth, sizeof r.setAzimuth), 0);
        EXPECT_NE(std::memcmp(&r.transitLocal, &before.transitLocal, sizeof r.transitLocal), 0);
        // Upper transit: due north or south at 90 - |45 - dec| degrees.
        const double transitAltitude = (90 - std::fabs(45.0 - c.declination)) * kDeg;
        EXPECT_NEAR(+r.transitAltitude, transitAltitude, 0.01 * kDeg);
    }
}

// At 60 degrees north at midsummer the Sun rises and sets but never reaches -18 degrees: the
// evening twilight's end lies a day back, (pi - the semi-arc) / rate after the setting.
TEST_F(Rising, MidsummerSunAtSixtyNorth) {
    RisingRequest q = Request(60.0, 25.0, 2023, 6, 21, 0, 11);
    RisingResult r{};
    ASSERT_EQ(rising(q, nullptr, &r), 0);
    const double omega = GetPlanetAngularVelocity(2);
    const double transit = r.transitDay + r.transitFraction, set = r.setDay + r.setFraction;
    const double semiArc = (set - transit) * omega;  // the last semi-arc, near enough
    const double end = r.twilightEndDay + r.twilightEndFraction;
    EXPECT_NEAR(end, set + (M_PI - semiArc) / omega - 1.0, 0.01);
    EXPECT_LT(end, set);
}

// Requests outside the operation compute nothing and divide by nothing.
TEST_F(Rising, RequestsOutsideTheOperation) {
    RisingResult fill;
    std::memset(static_cast<void*>(&fill), 0x44, sizeof fill);
    struct Case {
        const char* what;
        void (*spoil)(RisingRequest&);
    } cases[] = {
        {"centre type 1", [](RisingRequest& q) { q.centreType = 1; }},
        {"centre object 12", [](RisingRequest& q) { q.centreObject = 12; }},
        {"centre object 0", [](RisingRequest& q) { q.centreObject = 0; }},
        {"kind 5", [](RisingRequest& q) { q.kind = 5; }},
        {"kind -1", [](RisingRequest& q) { q.kind = -1; }},
        {"body 47", [](RisingRequest& q) { q.bodyNumber = 47; }},
        {"asteroid without elements", [](RisingRequest& q) { q.kind = 2; }},
        {"user object without a record", [](RisingRequest& q) { q.kind = 4; }},
    };
    for (const Case& c : cases) {
        RisingRequest q = Request(45.0, 10.0, 2023, 3, 1, 0, 11);
        c.spoil(q);
        RisingResult r = fill;
        EXPECT_EQ(rising(q, nullptr, &r), 0) << c.what;
        EXPECT_EQ(std::memcmp(&r, &fill, sizeof r), 0) << c.what;
    }
    // At the pole, and for a place at the pole: codes, and finite times.
    struct Pole {
        double latitude, declination;
        int16_t code;
    } poles[] = {{90.0, 30.0, -1}, {90.0, -30.0, 1}, {-90.0, 30.0, 1}, {45.0, 90.0, -1}, {45.0, -90.0, 1}};
    for (const Pole& p : poles) {
        RisingRequest q = Request(p.latitude, 10.0, 2023, 3, 1, 1, 0);
        q.declination = p.declination * kDeg;
        RisingResult r{};
        EXPECT_EQ(rising(q, nullptr, &r), p.code) << p.latitude << " " << p.declination;
        EXPECT_TRUE(std::isfinite(r.transitFraction));
        EXPECT_GE(r.transitLocal.year, 2023);
    }
}

// The Earth seen from the Moon answers at once with a code.
TEST_F(Rising, TheEarthFromTheMoon) {
    RisingRequest q = Request(10.0, 20.0, 2023, 3, 1, 0, 3);
    q.centreObject = 10;
    RisingResult r{};
    const int16_t code = rising(q, nullptr, &r);
    EXPECT_TRUE(code == 1 || code == -1) << code;
}

// The order of each object's events; an object of number 0 repeats the request, so both
// numbers 0 run the Sun three times.
TEST_F(Rising, VisibilityOrders) {
    RisingRequest q = Request(51.5, -0.1, 2023, 3, 1, 0, 0);
    const int16_t numbers[2] = {10, 0}, kinds[2] = {0, 1};
    const double ra[2] = {0, 1.0}, dec[2] = {0, 89 * kDeg};
    VisibilityResult v{};
    visibility(q, numbers, kinds, ra, dec, nullptr, &v);
    EXPECT_EQ(v.sunCode, 0);
    // The Sun rises, culminates and sets in that order.
    EXPECT_EQ(v.sunOrder[0], 1);
    EXPECT_EQ(v.sunOrder[1], 2);
    EXPECT_EQ(v.sunOrder[2], 3);
    // The Moon's three events in time order.
    ASSERT_EQ(v.objectCodes[0], 0);
    const RisingResult& m = v.objects[0];
    const double t[3] = {m.riseDay + m.riseFraction, m.transitDay + m.transitFraction, m.setDay + m.setFraction};
    EXPECT_LE(t[v.objectOrders[0][0] - 1], t[v.objectOrders[0][1] - 1]);
    EXPECT_LE(t[v.objectOrders[0][1] - 1], t[v.objectOrders[0][2] - 1]);
    EXPECT_EQ(v.objectOrders[0][0] + v.objectOrders[0][1] + v.objectOrders[0][2], 6);
    // The circumpolar place: transit only.
    EXPECT_EQ(v.objectCodes[1], -1);
    EXPECT_EQ(v.objectOrders[1][0], 2);
    EXPECT_EQ(v.objectOrders[1][1], 0);

    const int16_t zeros[2] = {0, 0}, bodies[2] = {0, 0};
    VisibilityResult w{};
    visibility(q, zeros, bodies, ra, dec, nullptr, &w);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(w.objectCodes[k], w.sunCode);
        EXPECT_EQ(std::memcmp(&w.objects[k], &w.sun, sizeof w.sun), 0);
    }
}

}  // namespace

namespace {

// A user object on a heliocentric orbit rises and sets like a minor body, at the standard
// altitude, and the caller's integration record stays as it was.
TEST_F(Rising, UserObjectOnAPrivateRecord) {
    IntegrationData* data = InitIntegration();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(InitDefaultIntegrationData(data), 1);
    const double gm = GetPlanetGravity(10);
    KeplerElements k{};
    k.axis = 1.3;
    k.e = 0.1;
    k.i = 0.4;
    k.node = 0.7;
    k.peri = 1.9;
    k.n = std::sqrt(gm / (k.axis * k.axis * k.axis));
    k.M0 = 0.4;
    k.epochDay = 2459945;
    data->objectType = 6;
    data->centralBody = 11;
    data->epochDay = k.epochDay;
    data->targetDay = k.epochDay;
    data->targetFraction = 0.0;
    kepler(2, gm, k.epochDay, 0.0, k, data->initialPosition, data->initialVelocity);
    data->step = 1.0;
    data->startPending = 1;
    ASSERT_EQ(FillIntegrationData(data), 1);
    ASSERT_EQ(Integr(data), 1);
    IntegrationData before;
    std::memcpy(static_cast<void*>(&before), data, sizeof before);

    RisingRequest q = Request(40.0, -74.0, 2023, 1, 20, 4, 0);
    RisingResult r{};
    EXPECT_EQ(rising(q, data, &r), 0);
    EXPECT_NEAR(+r.riseAltitude, -34.0 / 60 * kDeg, 0.1 * kDeg);
    EXPECT_NEAR(+r.setAltitude, -34.0 / 60 * kDeg, 0.1 * kDeg);
    EXPECT_GT(+r.distance, 0.1);
    EXPECT_EQ(std::memcmp(static_cast<void*>(&before), data, sizeof before), 0);
    // Integrated on: the caller's record goes on from where it stood.
    data->targetFraction = 0.5;
    EXPECT_EQ(Integr(data), 1);
    IntegrationShuts(data);
}

}  // namespace

namespace {

// An asteroid (Ceres) seen from the Earth, and the Sun seen from Mars, whose events are
// sought in the body-fixed frame: each rises and sets at its standard altitude, the Sun on
// Mars at minus its apparent radius.
TEST_F(Rising, AnAsteroidAndTheSunFromMars) {
    OrbitalElements ceres{};
    ceres.meanAnomaly = static_cast<float>(334.327169897115 * kDeg);
    ceres.axis = 2.76661904465501f;
    ceres.inclination = static_cast<float>(10.5867951215337 * kDeg);
    ceres.eccentricity = 0.0786357569187553f;
    ceres.perihelion = static_cast<float>(73.5316252255716 * kDeg);
    ceres.node = static_cast<float>(80.2664361119415 * kDeg);
    ceres.meanMotion = 0.0037381558012215f;
    ceres.epochDay = 2459800;
    ceres.epochFraction = 0.5;
    ceres.diameter = 939.4f;
    ceres.slope = 0.12f;
    ceres.absoluteMagnitude = 3.33f;
    RisingRequest q = Request(40.0, -74.0, 2023, 5, 10, 2, 0);
    RisingResult r{};
    ASSERT_EQ(rising(q, &ceres, &r), 0);
    EXPECT_NEAR(+r.riseAltitude, -34.0 / 60 * kDeg, 0.1 * kDeg);
    EXPECT_NEAR(+r.setAltitude, -34.0 / 60 * kDeg, 0.1 * kDeg);
    EXPECT_GT(+r.magnitude, 6.0);
    EXPECT_LT(+r.magnitude, 10.0);

    RisingRequest m = Request(20.0, 40.0, 2023, 5, 10, 0, 11);
    m.centreObject = 4;
    RisingResult s{};
    ASSERT_EQ(rising(m, nullptr, &s), 0);
    const double radius = s.angularDiameter / 2;
    EXPECT_GT(radius, 0.002);
    EXPECT_NEAR(+s.riseAltitude, -radius, 0.1 * kDeg);
    EXPECT_NEAR(+s.setAltitude, -radius, 0.1 * kDeg);
    // A Martian solar day: rising, transit and setting within it, in that order.
    const double rise = s.riseDay + s.riseFraction, transit = s.transitDay + s.transitFraction,
                 set = s.setDay + s.setFraction;
    EXPECT_LT(rise, transit);
    EXPECT_LT(transit, set);
    EXPECT_LT(set - rise, 1.03);
}

}  // namespace
