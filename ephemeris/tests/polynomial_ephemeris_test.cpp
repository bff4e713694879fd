// The polynomial ephemeris on a small INNER.BIN / OUTER.BIN made in the test: record and
// sub-interval selection, the power polynomials and their derivatives, the record cache,
// the end of the file, and damaged headers.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/tests/series_fixture.h"

namespace {

using fixtures::PutInt16;
using fixtures::PutInt32;

std::vector<int16_t> gErrors;
void RecordError(int16_t code, int32_t) { gErrors.push_back(code); }

struct Body {
    uint16_t number, coefficients, subintervals;
};

struct Layout {
    int32_t first = 2451540, last = 2451560, span = 10;
    std::vector<Body> bodies = {{11, 4, 2}, {10, 3, 1}};
    int32_t records = 2;
    // Overrides of the header as written (to damage it).
    int32_t recordWords = -1;
    std::vector<uint32_t> offsets;
    int16_t countField = -1;
};

// Coefficient j of coordinate c of a body's sub-interval i in record r, in au.
double Coefficient(int body, int r, int i, int c, int j) {
    return (0.1 * (r + 1) + 0.02 * i + 0.005 * c) * (j % 2 ? -1 : 1) / (j + 1) + (body == 10 ? 0.3 : 0);
}

int32_t Words(const Layout& l) {
    int32_t w = 0;
    for (const Body& b : l.bodies) w += 3 * b.coefficients * b.subintervals;
    return w;
}

std::string PolynomialFile(const Layout& l, double scale = 1.0) {
    std::string out;
    const int n = static_cast<int>(l.bodies.size());
    int32_t words = l.recordWords >= 0 ? l.recordWords : Words(l);
    PutInt32(out, l.first);
    PutInt32(out, l.last);
    PutInt32(out, l.span);
    PutInt16(out, l.countField >= 0 ? l.countField : static_cast<int16_t>(n));
    PutInt32(out, words);
    for (const Body& b : l.bodies) PutInt16(out, static_cast<int16_t>(b.number));
    for (const Body& b : l.bodies) PutInt16(out, static_cast<int16_t>(b.coefficients));
    for (const Body& b : l.bodies) PutInt16(out, static_cast<int16_t>(b.subintervals));
    uint32_t offset = 0;
    for (int k = 0; k < n; ++k) {
        PutInt32(out, static_cast<int32_t>(k < static_cast<int>(l.offsets.size()) ? l.offsets[k] : offset));
        offset += 3 * l.bodies[k].coefficients * l.bodies[k].subintervals;
    }
    for (int r = 0; r < l.records; ++r) {
        int32_t written = 0;
        for (const Body& b : l.bodies)
            for (int i = 0; i < b.subintervals; ++i)
                for (int c = 0; c < 3; ++c)
                    for (int j = 0; j < b.coefficients; ++j, ++written)
                        PutInt32(out, static_cast<int32_t>(fixtures::FractRaw(Coefficient(b.number, r, i, c, j) / scale)));
        for (; written < words; ++written) PutInt32(out, 0);
    }
    return out;
}

// The polynomial of the fixture at a date, and its derivative of order m, in au and days.
double Expected(const Layout& l, const Body& b, double t, int c, int m) {
    double q = (t - l.first) / l.span;
    int r = static_cast<int>(q);
    if (r >= l.records) r = l.records - 1;
    double s = (q - r) * b.subintervals;
    int i = static_cast<int>(s);
    if (i >= b.subintervals) i = b.subintervals - 1;
    double X = (s - i) * 2 - 1;
    double dXdt = 2.0 / (l.span / b.subintervals);
    double v = 0;
    for (int j = m; j < b.coefficients; ++j) {
        double falling = 1;
        for (int k = 0; k < m; ++k) falling *= j - k;
        v += Coefficient(b.number, r, i, c, j) * falling * std::pow(X, j - m);
    }
    return v * std::pow(dXdt, m);
}

class Polynomial : public ::testing::Test {
protected:
    void SetUp() override {
        PlanetShuts();
        gErrors.clear();
        fixtures::ServedFolder() = folder_.path();
        SetCheckOnHDProc(fixtures::OpenServed);
        SetErrorHandlerProc(RecordError);
    }
    void TearDown() override { PlanetShuts(); }
    void Put(const std::string& name, const std::string& bytes) { folder_.Write("PLANDATA/" + name, bytes); }
    // An all-zero coefficient file and physical data, so that the theories can serve.
    void PutSeries() {
        Put("BINCOEF.DAT", fixtures::SeriesFile().Bytes());
        Put("PHYSDATA.DAT", fixtures::PhysicalFile(fixtures::NumberedPhysical()));
        Put("KEPLTABL.DAT", fixtures::KeplerFile());
        ASSERT_EQ(load_coefficients(), 1);
        ASSERT_EQ(load_planet_globals(), 1);
    }
    void LoadInner(const Layout& l = Layout{}) {
        Put("INNER.BIN", PolynomialFile(l));
        load_polynomials_header(0);
    }
    testing_support::TempFolder folder_;
};

TEST_F(Polynomial, PositionAndVelocityAreThePolynomialAndItsDerivative) {
    Layout l;
    LoadInner(l);
    // Dates in both records and both sub-intervals of the Sun, and at a sub-interval's start.
    for (double jd : {2451541.0, 2451543.25, 2451546.8, 2451550.5, 2451557.123}) {
        int32_t day = static_cast<int32_t>(jd);
        double t = jd - 0.5;
        for (const Body& b : l.bodies) {
            double p[3], v[3];
            ASSERT_EQ(DE102(2, day, jd - day, static_cast<int16_t>(b.number), p, v), 0) << jd;
            for (int c = 0; c < 3; ++c) {
                // Fract coefficients and X round to 1e-9; the time scale is a Fract too.
                EXPECT_NEAR(p[c], Expected(l, b, t, c, 0), 1e-8) << jd << " body " << b.number;
                EXPECT_NEAR(v[c], Expected(l, b, t, c, 1), 1e-8) << jd << " body " << b.number;
            }
        }
    }
    EXPECT_TRUE(gErrors.empty());
}

TEST_F(Polynomial, WhatSelectsTheOutputs) {
    LoadInner();
    double p[3], v[3];
    ASSERT_EQ(DE102(1, 2451545, 0.3, 11, p, v), 0);
    for (double x : p) EXPECT_EQ(x, 0.0);
    EXPECT_NE(v[0], 0.0);
    ASSERT_EQ(DE102(0, 2451545, 0.3, 11, p, v), 0);
    for (double x : v) EXPECT_EQ(x, 0.0);
    EXPECT_NE(p[0], 0.0);
}

TEST_F(Polynomial, TheEarthIsTheNegatedSun) {
    LoadInner();
    for (int16_t what : {0, 1, 2, 3}) {
        double sp[3], sv[3], ep[3], ev[3];
        ASSERT_EQ(DE102(what, 2451552, 0.77, 11, sp, sv), 0);
        ASSERT_EQ(DE102(what, 2451552, 0.77, 3, ep, ev), 0);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(ep[c], -sp[c]);
            EXPECT_EQ(ev[c], -sv[c]);
        }
    }
}

TEST_F(Polynomial, HigherDerivativesAndTheirLimit) {
    Layout l;
    LoadInner(l);
    const Body& sunBody = l.bodies[0];  // N = 4
    double p[3], v[3];
    for (int16_t what = 3; what <= 4; ++what) {
        ASSERT_EQ(DE102(what, 2451547, 0.2, 11, p, v), 0);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(p[c], 0.0);
            EXPECT_NEAR(v[c], Expected(l, sunBody, 2451546.7, c, what - 1), 1e-8) << what;
        }
    }
    // Order N - 1 is constant within a sub-interval.
    double v2[3];
    ASSERT_EQ(DE102(4, 2451546, 0.9, 11, p, v2), 0);
    ASSERT_EQ(DE102(4, 2451547, 0.9, 11, p, v), 0);
    for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(v[c], v2[c]);
    // Order N is beyond the polynomial; the Moon (N = 3) refuses order 3.
    EXPECT_EQ(DE102(5, 2451547, 0.2, 11, p, v), 4);
    EXPECT_EQ(DE102(4, 2451547, 0.2, 10, p, v), 4);
}

TEST_F(Polynomial, BodiesOutsideTheRangeOrTheFile) {
    LoadInner();
    double p[3] = {7, 7, 7}, v[3] = {7, 7, 7};
    for (int16_t body : {0, 12, -1}) {
        EXPECT_EQ(DE102(2, 2451545, 0.0, body, p, v), 1) << body;
        for (int c = 0; c < 3; ++c) EXPECT_EQ(p[c] + v[c], 0.0);
    }
    EXPECT_EQ(DE102(2, 2451545, 0.0, 1, p, v), 3);  // Mercury is not in this file
    EXPECT_EQ(DE102(2, 2451545, 0.0, 5, p, v), 3);  // no outer file
}

TEST_F(Polynomial, OneRecordIsReadOnceAndADateOutsideReleasesIt) {
    Layout l;
    LoadInner(l);
    double first[3], again[3], v[3];
    ASSERT_EQ(DE102(0, 2451543, 0.0, 11, first, v), 0);
    // Another file's worth of coefficients under the same open file: a held record does not
    // see it, a re-read does.
    std::string changed = PolynomialFile(l, 2.0);
    Put("INNER.BIN", changed);
    ASSERT_EQ(DE102(0, 2451543, 0.0, 11, again, v), 0);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(again[c], first[c]);
    // A day before the file: refused, and the buffer is let go.
    EXPECT_EQ(DE102(0, 2451539, 0.0, 11, again, v), 2);
    ASSERT_EQ(DE102(0, 2451543, 0.0, 11, again, v), 0);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(again[c], first[c] / 2, 1e-8);
}

TEST_F(Polynomial, TheLastDayIsTheEndOfTheLastRecord) {
    // Days 2451540 to 2451560 in two records of 10 days: t = last ends record 1, and no third
    // record exists in the file to be read.
    Layout l;
    LoadInner(l);
    double p[3], v[3];
    ASSERT_EQ(DE102(2, 2451560, 0.5, 11, p, v), 0);
    EXPECT_TRUE(gErrors.empty());
    for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int j = 0; j < 4; ++j) sum += Coefficient(11, 1, 1, c, j);  // X = +1
        EXPECT_NEAR(p[c], sum, 1e-8);
    }
    EXPECT_EQ(DE102(2, 2451561, 0.0, 11, p, v), 2);
    EXPECT_EQ(DE102(2, 2451540, 0.49, 11, p, v), 2);
    EXPECT_EQ(DE102(2, 2451540, 0.5, 11, p, v), 0);
}

TEST_F(Polynomial, OuterValuesAreScaledBy32) {
    Layout l;
    l.bodies = {{5, 3, 2}, {9, 2, 1}};
    Put("OUTER.BIN", PolynomialFile(l, 32.0));
    load_polynomials_header(1);
    double p[3], v[3];
    ASSERT_EQ(DE102(2, 2451548, 0.25, 5, p, v), 0);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], Expected(l, l.bodies[0], 2451547.75, c, 0), 32e-9);
    EXPECT_EQ(DE102(2, 2451548, 0.25, 6, p, v), 3);
}

// Headers that do not fit their files: the ephemeris is unavailable and the dispatcher uses the
// theories (status 3), and nothing is read past the file.
TEST_F(Polynomial, DamagedHeadersAreRefused) {
    struct Case {
        const char* what;
        Layout layout;
        size_t truncateTo;  // 0: whole file
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, auto change, size_t truncate = 0) {
        Layout l;
        change(l);
        cases.push_back({what, l, truncate});
    };
    add("no bodies", [](Layout& l) { l.countField = 0; });
    add("more bodies than exist", [](Layout& l) { l.countField = 12; });
    add("count beyond the tables", [](Layout& l) { l.countField = 9; });
    add("body number 12", [](Layout& l) { l.bodies[1].number = 12; });
    add("no coefficients", [](Layout& l) { l.bodies[0].coefficients = 0; });
    add("no sub-intervals", [](Layout& l) { l.bodies[0].subintervals = 0; });
    add("sub-intervals shorter than a day", [](Layout& l) { l.bodies[0].subintervals = 11; });
    add("span 0", [](Layout& l) { l.span = 0; });
    add("last before first", [](Layout& l) { l.last = l.first - 1; });
    add("offset past the record", [](Layout& l) { l.offsets = {0, 30}; });
    add("record length 0", [](Layout& l) { l.recordWords = 0; });
    add("records past the end", [](Layout& l) { l.last = l.first + 35; });
    add("truncated last record", [](Layout&) {}, 18 + 20 + 2 * 33 * 4 - 4);
    add("truncated header", [](Layout&) {}, 10);
    // 2^32 - 1 records of 2^30 + 1 words: their size wraps 64 bits to 12 bytes short of 2^64.
    add("record count times length past 64 bits", [](Layout& l) {
        l.first = INT32_MIN + 1;
        l.last = INT32_MAX;
        l.span = 1;
        l.bodies = {{11, 1, 1}};
        l.records = 0;
        l.recordWords = (1 << 30) + 1;
    }, 32);
    for (const Case& c : cases) {
        PlanetShuts();
        SetCheckOnHDProc(fixtures::OpenServed);
        std::string bytes = PolynomialFile(c.layout);
        if (c.truncateTo) bytes.resize(c.truncateTo);
        Put("INNER.BIN", bytes);
        load_polynomials_header(0);
        double p[3], v[3];
        EXPECT_EQ(DE102(2, 2451545, 0.0, 11, p, v), 3) << c.what;
        int16_t status = -1;
        double lon, lat, rad, pc[3];
        planets(0, 0, 20, 2451545, 0.0, &status, p, v, &lon, &lat, &rad, pc);
        EXPECT_EQ(status, 3) << c.what;
    }
    EXPECT_TRUE(gErrors.empty());
}

TEST_F(Polynomial, AFailedLoadKeepsTheEphemerisUnavailable) {
    LoadInner();
    load_polynomials_header(1);  // no OUTER.BIN
    int16_t status = -1;
    double p[3], v[3], lon, lat, rad, pc[3];
    planets(0, 0, 20, 2451545, 0.0, &status, p, v, &lon, &lat, &rad, pc);
    EXPECT_EQ(status, 3);
    load_polynomials_header(0);  // a later success does not bring it back
    planets(0, 0, 20, 2451545, 0.0, &status, p, v, &lon, &lat, &rad, pc);
    EXPECT_EQ(status, 3);
    // After PlanetShuts a good load makes it available again.
    PlanetShuts();
    SetCheckOnHDProc(fixtures::OpenServed);
    load_polynomials_header(0);
    planets(0, 0, 20, 2451545, 0.0, &status, p, v, &lon, &lat, &rad, pc);
    EXPECT_EQ(status, 1);  // available; a satellite is not in the file
}

TEST_F(Polynomial, AFailedRecordReadIsReported) {
    Layout l;
    LoadInner(l);
    // The file shrinks under the open handle: the record can no longer be read.
    std::string bytes = PolynomialFile(l);
    bytes.resize(40);
    Put("INNER.BIN", bytes);
    double p[3], v[3];
    EXPECT_EQ(DE102(2, 2451545, 0.0, 11, p, v), 2);
    ASSERT_EQ(gErrors.size(), 1u);
    EXPECT_EQ(gErrors[0], errDataFileRead);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(p[c], 0.0);
}

// The dispatcher with the polynomial ephemeris serving the Sun and the Moon.
TEST_F(Polynomial, DispatcherFramesAndOrders) {
    LoadInner();
    int16_t status = -1;
    double p[3], v[3], raw[3], rawV[3], lon = 7, lat = 7, rad = 7, pc[3];
    ASSERT_EQ(DE102(2, 2451547, 0.3, 11, raw, rawV), 0);
    // Frame 2: the ephemeris's own frame, as it stands; longitude and the rest untouched.
    EXPECT_EQ(planets(2, 0, 11, 2451547, 0.3, &status, p, v, &lon, &lat, &rad, pc), 1);
    EXPECT_EQ(status, 0);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(p[c], raw[c]);
        EXPECT_EQ(v[c], rawV[c]);
    }
    EXPECT_EQ(lon, 7.0);
    // Frame 1 too; frame 0 rotates into the ecliptic of the date.
    EXPECT_EQ(planets(1, 0, 11, 2451547, 0.3, &status, p, v, &lon, &lat, &rad, pc), 1);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(p[c], raw[c]);
    EXPECT_EQ(planets(0, 0, 11, 2451547, 0.3, &status, p, v, &lon, &lat, &rad, pc), 1);
    double M[9], expected[3];
    fixtures::EclipticOfDate(2451547, 0.3, M);
    mprod(M, raw, expected, 3, 3, 1);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], expected[c], 1e-15);
    // Order 3: the second derivative, no position; beyond the polynomial: 4, nothing else.
    double second[3], scratch[3];
    ASSERT_EQ(DE102(3, 2451547, 0.3, 11, scratch, second), 0);
    EXPECT_EQ(planets(2, 3, 11, 2451547, 0.3, &status, p, v, &lon, &lat, &rad, pc), 1);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(p[c], 0.0);
        EXPECT_EQ(v[c], second[c]);
    }
    EXPECT_EQ(planets(2, 5, 11, 2451547, 0.3, &status, p, v, &lon, &lat, &rad, pc), 4);
    EXPECT_EQ(status, 4);
    EXPECT_EQ(lon, 7.0);
    // Outside the file or not in it: the theories serve, and the status says why.
    PutSeries();
    planets(0, 0, 11, 2451600, 0.0, &status, p, v, &lon, &lat, &rad, pc);
    EXPECT_EQ(status, 2);
    EXPECT_NE(lon, 7.0);
    planets(0, 0, 1, 2451547, 0.0, &status, p, v, &lon, &lat, &rad, pc);
    EXPECT_EQ(status, 3);
    planets(0, 0, 20, 2451547, 0.0, &status, p, v, &lon, &lat, &rad, pc);
    EXPECT_EQ(status, 1);
}

// A satellite is no body of the polynomial files: with no theory to serve it, the dispatcher
// answers 0 with the files' status 1 and a null position and velocity, not the caller's.
TEST_F(Polynomial, ASatelliteWithoutItsTheoryComesBackNull) {
    LoadInner();
    for (int16_t body : {13, 20, 33, 44}) {
        int16_t status = -1;
        double p[3] = {7, 7, 7}, v[3] = {7, 7, 7}, lon, lat, rad, pc[3];
        EXPECT_EQ(planets(0, 2, body, 2451547, 0.3, &status, p, v, &lon, &lat, &rad, pc), 0) << body;
        EXPECT_EQ(status, 1) << body;
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(p[c], 0.0) << body;
            EXPECT_EQ(v[c], 0.0) << body;
        }
    }
}

}  // namespace
