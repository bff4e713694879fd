// DE102's vector chains against its scalar loops: every body and sub-interval of the shipped
// files, and made records whose products saturate and whose sums wrap.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/core/polynomial_ephemeris.h"
#include "ephemeris/tests/fixture_files.h"
#include "ephemeris/tests/shipped_data.h"

namespace {

using ephemeris::polynomial_vector::LimitLanes;

struct Served {
    int16_t code;
    double p[3], v[3];
    bool operator==(const Served& o) const {
        return code == o.code && std::memcmp(p, o.p, sizeof p) == 0 && std::memcmp(v, o.v, sizeof v) == 0;
    }
};

Served Serve(int16_t body, int32_t day, double fraction) {
    Served s{};
    s.code = DE102(2, day, fraction, body, s.p, s.v);
    return s;
}

// A date t (Julian date − 0.5) as DE102 takes it.
struct Date {
    int32_t day;
    double fraction;
};

// Every width the processor has, held to the scalar loops' results at each date; the scalar
// path is the default again afterwards.
void ExpectEveryWidthGivesTheScalarBits(const std::vector<int16_t>& bodies, const std::vector<Date>& dates) {
    for (const Date& d : dates)
        for (int16_t body : bodies) {
            LimitLanes(0);
            const Served scalar = Serve(body, d.day, d.fraction);
            for (int lanes : {4, 8}) {
                LimitLanes(lanes);
                ASSERT_TRUE(Serve(body, d.day, d.fraction) == scalar)
                    << lanes << " lanes, body " << body << " on day " << d.day << " + " << d.fraction;
            }
        }
    LimitLanes(8);
}

struct Header {
    int32_t first, last, span;
    std::vector<int> bodies, coefficients, subintervals;
};

Header ReadHeader(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) { return static_cast<int32_t>(uint32_t{b[at]} << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]); };
    auto u16 = [&](size_t at) { return b[at] << 8 | b[at + 1]; };
    Header h{u32(0), u32(4), u32(8), {}, {}, {}};
    const int n = u16(12);
    for (int k = 0; k < n; ++k) {
        h.bodies.push_back(u16(18 + 2 * k));
        h.coefficients.push_back(u16(18 + 2 * n + 2 * k));
        h.subintervals.push_back(u16(18 + 4 * n + 2 * k));
    }
    return h;
}

// For every sub-interval of every record: its first instant (X = −1), one 2^-31 day before its
// end (X rounds to +1), and two instants inside; then the file's last day (X = +1 exactly).
std::vector<Date> SubintervalDates(const Header& h) {
    int subintervals = 1;
    for (int s : h.subintervals) subintervals = std::max(subintervals, s);
    std::vector<Date> dates;
    for (int32_t start = h.first; start < h.last; start += h.span)
        for (int i = 0; i < subintervals; ++i) {
            const int32_t length = h.span / subintervals, at = start + i * length;
            dates.push_back({at, 0.5});
            dates.push_back({at + length, 0.5 - 0x1p-31});
            dates.push_back({at, 0.5 + 0.3 * length});
            dates.push_back({at + length / 2, 0.5 + 0.123});
        }
    dates.push_back({h.last, 0.5});
    return dates;
}

class ShippedPolynomials : public fixtures::ShippedData {};

TEST_F(ShippedPolynomials, EveryWidthGivesTheScalarBitsOverEverySubinterval) {
    for (const char* file : {"INNER.BIN", "OUTER.BIN"}) {
        const Header h = ReadHeader(std::string(KV3_SOURCE_DIR "/data/PLANDATA/") + file);
        std::vector<int16_t> bodies;
        for (int b : h.bodies) {
            bodies.push_back(static_cast<int16_t>(b));
            if (b == 11) bodies.push_back(3);
        }
        ASSERT_FALSE(bodies.empty()) << file;
        ExpectEveryWidthGivesTheScalarBits(bodies, SubintervalDates(h));
    }
}

// A made INNER.BIN: header, tables and records of raw Fract coefficients, body-major as the
// file holds them (coefficients of x, then y, then z for each sub-interval).
struct Made {
    int32_t first = 2451540, span = 8, records = 1;
    struct Body {
        int number, coefficients, subintervals;
    };
    std::vector<Body> bodies;
    std::vector<int32_t> words;  // every record's, one after another

    int32_t RecordWords() const {
        int32_t w = 0;
        for (const Body& b : bodies) w += 3 * b.coefficients * b.subintervals;
        return w;
    }
    std::string Bytes() const {
        std::string out;
        const int n = static_cast<int>(bodies.size());
        fixtures::PutInt32(out, first);
        fixtures::PutInt32(out, first + span * records);
        fixtures::PutInt32(out, span);
        fixtures::PutInt16(out, static_cast<int16_t>(n));
        fixtures::PutInt32(out, RecordWords());
        for (const Body& b : bodies) fixtures::PutInt16(out, static_cast<int16_t>(b.number));
        for (const Body& b : bodies) fixtures::PutInt16(out, static_cast<int16_t>(b.coefficients));
        for (const Body& b : bodies) fixtures::PutInt16(out, static_cast<int16_t>(b.subintervals));
        int32_t offset = 0;
        for (const Body& b : bodies) {
            fixtures::PutInt32(out, offset);
            offset += 3 * b.coefficients * b.subintervals;
        }
        for (int32_t w : words) fixtures::PutInt32(out, w);
        return out;
    }
};

class MadeRecords : public ::testing::Test {
  protected:
    void SetUp() override {
        PlanetShuts();
        fixtures::ServedFolder() = folder_.path();
        SetCheckOnHDProc(fixtures::OpenServed);
    }
    void TearDown() override {
        LimitLanes(8);
        PlanetShuts();
    }
    void Load(const Made& m, int16_t which = 0) {
        ASSERT_EQ(static_cast<int32_t>(m.words.size()), m.RecordWords() * m.records);
        folder_.Write(which == 0 ? "PLANDATA/INNER.BIN" : "PLANDATA/OUTER.BIN", m.Bytes());
        load_polynomials_header(which);
    }
    testing_support::TempFolder folder_;
};

constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX, kOne = 1 << 30;
constexpr double kLargest = 2147483647.0 / 1073741824.0;

// One record of two days a sub-interval (a time scale of exactly 1): x = −2^31 X^3 saturates
// at X = −1, the velocity's 3 · −2^31 and 2 · 2^30 wrap, and at X = +1 the sum of x's highest
// two coefficients wraps. Every value worked by hand from the rounding and saturation rules.
TEST_F(MadeRecords, SaturatedProductsAndWrappedSumsAreTheScalarOnes) {
    Made m;
    m.span = 2;
    m.bodies = {{11, 4, 1}};
    m.words = {0, 0, 0, kMin, 0, 0, kOne, 0, 0, 0, kMax, kMax};
    Load(m);
    struct Case {
        int32_t day;
        double p[3], v[3];
    };
    const Case cases[] = {
        // X = −1: x: Mul(−2^31, −1) saturates; y: v = Mul(WrapMul(2^30, 2), −1) saturates;
        // z: Mul(2^31 − 1, −1) + (2^31 − 1) cancels, v from 3 (2^31 − 1) and 2 (2^31 − 1) wrapped.
        {m.first, {kLargest, 1.0, 0.0}, {-kLargest, kLargest, kLargest}},
        // X = +1 (the file's end): z's highest coefficients wrap to −2.
        {m.first + 2, {-2.0, 1.0, -2.0 / kOne}, {-2.0, -2.0, 2147483643.0 / kOne}},
    };
    for (int lanes : {0, 4, 8}) {
        LimitLanes(lanes);
        for (const Case& c : cases) {
            const Served s = Serve(11, c.day, 0.5);
            ASSERT_EQ(s.code, 0);
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(s.p[i], c.p[i]) << lanes << " lanes, day " << c.day << ", coordinate " << i;
                EXPECT_EQ(s.v[i], c.v[i]) << lanes << " lanes, day " << c.day << ", coordinate " << i;
            }
        }
    }
}

// Records of extreme and random coefficients over bodies of 2 to 12 coefficients and time
// scales from 1/4 to the saturated 2 (one day a sub-interval), at many instants of each
// sub-interval, its ends among them.
TEST_F(MadeRecords, ExtremeCoefficientsGiveTheScalarBits) {
    Made m;
    m.span = 8;
    m.records = 12;
    m.bodies = {{11, 12, 2}, {10, 2, 1}, {1, 5, 4}, {2, 7, 8}, {4, 3, 2}};
    std::mt19937 random(40);
    const int32_t extremes[] = {kMin, kMax, kOne, -kOne, 0, kMin + 1, kMax - 1, 1, -1};
    for (int w = 0; w < m.RecordWords() * m.records; ++w) {
        const uint32_t pick = random();
        m.words.push_back(pick % 3 == 0 ? extremes[(pick >> 2) % 9] : static_cast<int32_t>(random()));
    }
    Load(m);
    std::vector<Date> dates;
    for (int32_t day = m.first; day <= m.first + m.span * m.records; ++day)
        for (double fraction : {0.5, 0.5 - 0x1p-31, 0.5 + 0x1p-31, 0.0, 0.25, 0.75, 0.9999, 0.37})
            dates.push_back({day, fraction});
    ExpectEveryWidthGivesTheScalarBits({11, 3, 10, 1, 2, 4}, dates);
}

// A body listed in both files takes the time scale of the header read last, whichever file
// serves it; the rows made for the held record before must not keep the old one.
TEST_F(MadeRecords, AScaleChangedByTheOtherFileIsTheScalarOne) {
    Made inner;
    inner.bodies = {{11, 6, 2}};
    for (int w = 0; w < inner.RecordWords(); ++w) inner.words.push_back(0x1234567 * (w + 1));
    Load(inner);
    const Served before = Serve(11, inner.first + 3, 0.1);
    Made outer = inner;
    outer.span = 64;
    Load(outer, 1);
    ExpectEveryWidthGivesTheScalarBits({11}, {{inner.first + 3, 0.1}});
    LimitLanes(0);
    EXPECT_FALSE(Serve(11, inner.first + 3, 0.1) == before);
}

}  // namespace
