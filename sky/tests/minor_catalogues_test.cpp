// The shipped asteroid and comet catalogues, read through the library's loaders, against the
// JPL Small-Body Database elements of a few known bodies (written here from the
// kstars-data export the catalogues were made from) and the cited group ranges.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ephemeris/EPHEM32.h"
#include "sky/tests/sky_fixture.h"

namespace {

using namespace sky_test;

constexpr double kDeg = M_PI / 180.0;
constexpr double kFixed = 1.0 / 65536.0, kFract = 1.0 / 1073741824.0;
constexpr double kGauss = 0.01720209895;

// Source elements: a (or q for comets), e, i, node, argument of perihelion (degrees), mean
// anomaly at the epoch (degrees), epoch (JD), period (Julian years).
struct Source {
    int index;
    const char* name;
    double axis, e, i, node, peri, M0, epoch, period, diameter;
};

const Source kAsteroids[] = {
    {0, "Ceres", 2.766619044655007, .07863575691875528, 10.58679512153367, 80.2664361119415, 73.53162522557164,
     334.3271698971151, 2459800.5, 4.60184774356845, 939.4},
    {1, "Pallas", 2.769463340774141, .229986445975499, 34.92714126736759, 172.9179047880803, 310.8426241527283,
     315.0911121671828, 2459800.5, 4.60894614473157, 513},
    {2, "Juno", 2.670422183695509, .256775023053242, 12.992225866813, 169.8459410858143, 247.8039388757044,
     306.6224068399492, 2459800.5, 4.36393318836476, 246.596},
    {3, "Vesta", 2.361987199696643, .08840189374260063, 7.140782834645754, 103.800809741353, 151.2577798334132,
     61.19229900418838, 2459800.5, 3.63014950781103, 525.4},
};

// Comets: q, then the perihelion passage as the epoch.
const Source kComets[] = {
    {0, "Halley", 0.585978111516909, 0.967142908462304, 162.262690579161, 58.42008097656843, 111.3324851045177, 0,
     2446467.395317050925, 75.3158906863411, 0},
    {1, "Encke", .335949506931661, .8483394575302023, 11.78141839678284, 334.5677847501931, 186.5472789415125, 0,
     2457822.536683651896, 3.29693440558782, 0},
};

void OrbitVectors(const Source& s, double P[3], double Q[3]) {
    double co = std::cos(s.peri * kDeg), so = std::sin(s.peri * kDeg), cn = std::cos(s.node * kDeg),
           sn = std::sin(s.node * kDeg), ci = std::cos(s.i * kDeg), si = std::sin(s.i * kDeg);
    P[0] = co * cn - so * sn * ci, P[1] = co * sn + so * cn * ci, P[2] = so * si;
    Q[0] = -so * cn - co * sn * ci, Q[1] = -so * sn + co * cn * ci, Q[2] = co * si;
}

const ScreenElements& SphereRecord(const sky::MinorBodyCatalogue& c, int index) {
    return static_cast<const ScreenElements*>(c.sphereBlock.Data)[index];
}

std::string Text(const void* bytes, size_t size) {
    const char* p = static_cast<const char*>(bytes);
    return std::string(p, strnlen(p, size));
}

void ExpectSphere(const ScreenElements& r, const Source& s, double axis, double motion, double diameter) {
    EXPECT_EQ(r.id, s.index);
    EXPECT_NEAR(r.axis * kFixed, axis, kFixed) << s.name;
    EXPECT_NEAR(r.e * kFract, s.e, kFract) << s.name;
    double P[3], Q[3];
    OrbitVectors(s, P, Q);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(r.P[c] * kFract, P[c], kFract) << s.name << c;
        EXPECT_NEAR(r.Q[c] * kFract, Q[c], kFract) << s.name << c;
    }
    // Revolutions per 10000 Julian years from the source's own period: the Gaussian mean
    // motion and JPL's period agree to about 1e-6.
    EXPECT_NEAR(r.motion * kFixed, motion, motion * 2e-6 + kFixed) << s.name;
    EXPECT_NEAR(r.anomaly * kFixed, s.M0 * kDeg, kFixed) << s.name;
    EXPECT_NEAR(r.unused * kFixed, diameter, kFixed) << s.name;
    EXPECT_EQ(r.epochDay, static_cast<int32_t>(std::floor(s.epoch))) << s.name;
    EXPECT_NEAR(r.epochFraction, s.epoch - std::floor(s.epoch), 1e-9) << s.name;
}

TEST_F(SkyLibrary, TheShippedMinorBodyCataloguesLoad) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(sky::LoadMinorBodySphereFile(0, &sky::AsteroidCatalogue), 1);
    ASSERT_EQ(sky::LoadMinorBodySphereFile(1, &sky::CometCatalogue), 1);
    // 7099 asteroids less one without a mean anomaly; every comet.
    EXPECT_EQ(sky::AsteroidCatalogue.candidateCount, 7098);
    EXPECT_EQ(sky::CometCatalogue.candidateCount, 3768);
    EXPECT_EQ(+sky::AsteroidCount, 7098);  // counted at start-up
    EXPECT_EQ(+sky::CometCount, 3768);
    ASSERT_EQ(sky::LockBlock(&sky::AsteroidCatalogue.sphereBlock, 1), 1);
    ASSERT_EQ(sky::LockBlock(&sky::CometCatalogue.sphereBlock, 1), 1);
    for (int i = 0; i < sky::AsteroidCatalogue.candidateCount; ++i)
        ASSERT_EQ(SphereRecord(sky::AsteroidCatalogue, i).id, i);
    for (int i = 0; i < sky::CometCatalogue.candidateCount; ++i) ASSERT_EQ(SphereRecord(sky::CometCatalogue, i).id, i);

    ASSERT_EQ(sky::LoadMinorBodyIndexFile(0, &sky::AsteroidCatalogue), 1);
    EXPECT_EQ(sky::AsteroidCatalogue.nameBlock.Size, 16u * 7098);
    const struct {
        uint16_t mode;
        uint32_t width;
        const char* halley;
    } modes[] = {{1, 30, "Halley"}, {2, 50, "1P/Halley"}, {3, 16, "1P"}};
    for (const auto& m : modes) {
        GetSkyDataPtr()->View.CometLabels = m.mode;
        ASSERT_EQ(sky::LoadMinorBodyIndexFile(1, &sky::CometCatalogue), 1) << m.mode;
        EXPECT_EQ(sky::CometCatalogue.nameBlock.Size, m.width * 3768) << m.mode;
        ASSERT_EQ(sky::LockBlock(&sky::CometCatalogue.nameBlock, 1), 1);
        EXPECT_EQ(Text(sky::CometCatalogue.nameBlock.Data, m.width), m.halley);
        sky::LockBlock(&sky::CometCatalogue.nameBlock, 0);
    }
    ASSERT_EQ(sky::LockBlock(&sky::AsteroidCatalogue.nameBlock, 1), 1);
    const char* names = static_cast<const char*>(sky::AsteroidCatalogue.nameBlock.Data);

    for (const Source& s : kAsteroids) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(Text(names + 16 * s.index, 16), s.name);
        EXPECT_EQ(SphereRecord(sky::AsteroidCatalogue, s.index).skyUse & 0xFF, 0xFF);  // main belt: no group
        ExpectSphere(SphereRecord(sky::AsteroidCatalogue, s.index), s, s.axis, 10000.0 / s.period, s.diameter);
        uint8_t record[164];
        ASSERT_EQ(sky::ReadDescriptionRecord(2, s.index, record), 1);
        float f[7];
        std::memcpy(f, record, sizeof f);
        EXPECT_FLOAT_EQ(f[0], s.M0 * kDeg);
        EXPECT_FLOAT_EQ(f[1], s.axis);
        EXPECT_FLOAT_EQ(f[2], s.i * kDeg);
        EXPECT_FLOAT_EQ(f[3], s.e);
        EXPECT_FLOAT_EQ(f[4], s.peri * kDeg);
        EXPECT_FLOAT_EQ(f[5], s.node * kDeg);
        EXPECT_FLOAT_EQ(f[6], kGauss / std::pow(s.axis, 1.5));
        int16_t number;
        std::memcpy(&number, record + 40, 2);
        EXPECT_EQ(number, s.index + 1);
        float diameter;
        std::memcpy(&diameter, record + 50, 4);
        EXPECT_FLOAT_EQ(diameter, s.diameter);
        EXPECT_EQ(Text(record + 86, 16), s.name);
        ASSERT_EQ(sky::LoadObjectElements(2, static_cast<int16_t>(s.index + 1)), 1);
        EXPECT_FLOAT_EQ(static_cast<float>(sky::CentreElements.values[0]), s.axis);
        EXPECT_FLOAT_EQ(static_cast<float>(sky::CentreElements.values[1]), s.e);
        EXPECT_EQ(+(sky::CentreElements.epochDay), 2459800);
        EXPECT_EQ(+(sky::CentreElements.epochFraction), 0.5);
    }

    for (const Source& s : kComets) {
        SCOPED_TRACE(s.name);
        const ScreenElements& r = SphereRecord(sky::CometCatalogue, s.index);
        EXPECT_EQ(r.skyUse & 0xFF, 0);  // numbered periodic
        double a = s.axis / (1 - s.e);
        ExpectSphere(r, s, a, 10000.0 / s.period, 0);
        uint8_t record[222];
        ASSERT_EQ(sky::ReadDescriptionRecord(3, s.index, record), 1);
        float f[7];
        std::memcpy(f, record, sizeof f);
        EXPECT_EQ(f[0], 0.0f);
        EXPECT_FLOAT_EQ(f[1], a);
        EXPECT_FLOAT_EQ(f[3], s.e);
        EXPECT_EQ(Text(record + 40, 30), s.name);
        EXPECT_EQ(Text(record + 197, 16), std::to_string(s.index + 1) + "P");
    }

    // One apparition per comet: each name index record names its own record.
    sky::MemBlock index{};
    ASSERT_EQ(sky::LoadWholeFile("INDEX\\FCOMNAM.IDX", &index, 0, 0), 34u * 3768);
    const auto* bytes = static_cast<const uint8_t*>(index.Data);
    EXPECT_EQ(Text(bytes, 30), "Halley");
    for (int i = 0; i < 3768; ++i) {
        const uint8_t* p = bytes + 34 * i + 30;
        ASSERT_EQ(p[0] << 8 | p[1], i + 1);
        ASSERT_EQ(p[2] << 8 | p[3], i + 1);
    }
    sky::FreeBlock(&index);
}

}  // namespace
