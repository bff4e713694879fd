// The shipped deep-sky, constellation and body files against published values.

#include <erfa.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/catalogs/tests/catalog_reading.h"

namespace {

using namespace catalog_test;

// Positions (J2000.0) of SIMBAD's basic data, magnitudes and types of the
// SEDS Messier catalogue.
struct DeepSkyObject {
  int ngc;
  int messier;
  double ra, dec, vmag;
  int type;  // 2 spiral, 7 planetary, 8 bright nebula, 10 diffuse (remnant), 14 globular
  const char* nameWord;
};

const DeepSkyObject kDeepSky[] = {
    {224, 31, 10.684583, 41.269167, 3.4, 2, "Andromeda"},
    {1976, 42, 83.822083, -5.391111, 4.0, 8, "Orion"},
    {1952, 1, 83.633083, 22.014500, 8.4, 10, "Crab"},
    {6720, 57, 283.396167, 33.029167, 8.8, 7, "Ring"},
    {6205, 13, 250.421833, 36.459861, 5.8, 14, "Great Star Cluster"},
};

class DeepSky : public testing::TestWithParam<DeepSkyObject> {};

TEST_P(DeepSky, HasThePlaceMagnitudeTypeNumbersAndName) {
  const DeepSkyObject& o = GetParam();
  Bytes ram = ReadCatalog("NS_RAM.DAT"), desc = ReadCatalog("NS_DESC.DAT");
  Bytes names = ReadCatalog("NS_NINDX.DAT");
  ASSERT_EQ(desc.size() % 64, 0u);
  ASSERT_EQ(names.size() % 28, 0u);
  size_t at = 968;
  while (at + 14 <= ram.size() && U16(ram, at + 12) != o.ngc) at += 14;
  ASSERT_LT(at, ram.size()) << "NGC " << o.ngc;
  EXPECT_EQ(ram[at + 11], o.messier);
  EXPECT_EQ(ram[at + 9], o.type);
  EXPECT_NEAR(ram[at + 8] / 10.0, o.vmag, 0.25);
  // Extended objects' centres differ between catalogues by a few tenths of
  // an arc minute.
  EXPECT_LT(SeparationArcsec(DirectionOfQ15(ram, at + 2), {o.ra, o.dec}), 60.0);

  size_t number = U16(ram, at) + 1;
  ASSERT_LE(number, desc.size() / 64);
  size_t d = (number - 1) * 64;
  Direction place{F32(desc, d + 16) / kDeg, F32(desc, d + 20) / kDeg};
  if (place.ra < 0) place.ra += 360.0;
  EXPECT_LT(SeparationArcsec(place, {o.ra, o.dec}), 60.0);
  char designation[16];
  std::snprintf(designation, sizeof designation, "NGC %d", o.ngc);
  EXPECT_EQ(Text(desc, d + 49, 15), designation);

  ASSERT_TRUE(ram[at + 10] & 0x80) << "proper-name bit";
  std::string name;
  for (size_t n = 0; n + 28 <= names.size(); n += 28)
    if (U16(names, n) == number) name = Text(names, n + 2, 26);
  EXPECT_NE(name.find(o.nameWord), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(Messier, DeepSky, testing::ValuesIn(kDeepSky),
                         [](const auto& info) {
                           char name[8];
                           std::snprintf(name, sizeof name, "M%d", info.param.messier);
                           return std::string(name);
                         });

// Object numbers are unique and key their description records; a record
// flagged with a proper name has a name entry, entries are in object order.
TEST(DeepSkyFiles, NumbersAndNamesAgree) {
  Bytes desc = ReadCatalog("NS_DESC.DAT"), names = ReadCatalog("NS_NINDX.DAT");
  const size_t objects = desc.size() / 64;
  std::vector<int> seen(objects);
  std::vector<bool> named(objects + 1);
  for (size_t n = 0, last = 0; n + 28 <= names.size(); n += 28) {
    size_t number = U16(names, n);
    ASSERT_GT(number, last);
    ASSERT_LE(number, objects);
    named[number] = true;
    last = number;
  }
  for (const char* file : {"NS_RAM.DAT", "NS_SPH.DAT"}) {
    Bytes b = ReadCatalog(file);
    for (size_t at = 968; at + 14 <= b.size(); at += 14) {
      size_t number = U16(b, at);
      ASSERT_LT(number, objects);
      ++seen[number];
      EXPECT_GE(b[at + 9], 1);
      EXPECT_LE(b[at + 9], 19);
      EXPECT_EQ(bool(b[at + 10] & 0x80), bool(named[number + 1])) << number;
      EXPECT_EQ(b[at + 10] & 0x20, 0);
      EXPECT_LE(b[at + 11], 110);
    }
  }
  for (size_t n = 0; n < objects; ++n) EXPECT_EQ(seen[n], 1) << n;
}

// The 88 constellations in the order of their Latin names, Serpens at 75
// (IAU list, Delporte 1930).
TEST(Constellations, InfoRecordsNameThe88InOrder) {
  Bytes info = ReadCatalog("CS_INFO.DAT");
  ASSERT_EQ(info.size(), 88u * 72);
  const std::pair<int, const char*> cases[][3] = {
      {{0, "And"}, {0, "Andromeda"}, {0, "Andromeda"}},
      {{13, "CMa"}, {13, "Canis Major"}, {13, "Great Dog"}},
      {{59, "Ori"}, {59, "Orion"}, {59, "Orion"}},
      {{75, "Ser"}, {75, "Serpens"}, {75, "Serpent"}},
      {{87, "Vul"}, {87, "Vulpecula"}, {87, "Little Fox"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(info, c[0].first * 72, 4), c[0].second);
    EXPECT_EQ(Text(info, c[1].first * 72 + 4, 40), c[1].second);
    EXPECT_EQ(Text(info, c[2].first * 72 + 44, 20), c[2].second);
  }
  for (int k = 1; k < 88; ++k)
    EXPECT_LT(Text(info, (k - 1) * 72 + 4, 40), Text(info, k * 72 + 4, 40));
}

// Orion's figure joins its bright stars: Betelgeuse and Rigel (Hipparcos,
// ESA 1997) are ends of its segments.
TEST(Constellations, FigureSegmentsFitTheFileAndMeetTheStars) {
  Bytes pat = ReadCatalog("CS_PAT.DAT");
  ASSERT_GE(pat.size(), 352u);
  ASSERT_EQ((pat.size() - 352) % 28, 0u);
  ASSERT_LT(pat.size() - 352, 65536u);
  const size_t segments = (pat.size() - 352) / 28;
  size_t next = 0;
  for (int c = 0; c < 88; ++c) {
    ASSERT_EQ(U16(pat, c * 4), next);
    next += U16(pat, c * 4 + 2);
    EXPECT_GT(U16(pat, c * 4 + 2), 0) << c;
  }
  ASSERT_EQ(next, segments);
  const Direction stars[] = {{88.792939, 7.407064}, {78.634467, -8.201638}};
  for (Direction star : stars) {
    double best = 1e9;
    for (size_t s = U16(pat, 59 * 4); s < U16(pat, 59 * 4) + U16(pat, 59 * 4 + 2); ++s)
      for (size_t end : {0, 14})
        best = std::min(best, SeparationArcsec(DirectionOfQ15(pat, 352 + s * 28 + end), star));
    EXPECT_LT(best, 10.0);
  }
}

// Boundary paths are closed, densified to steps of about a degree, and
// Serpens holds its two parts marked 1 and 2.
TEST(Constellations, BoundariesAreClosedDenseAndSerpensIsInTwoParts) {
  Bytes b = ReadCatalog("CS_BOUN.DAT");
  ASSERT_GE(b.size(), 352u);
  ASSERT_EQ((b.size() - 352) % 8, 0u);
  const size_t points = (b.size() - 352) / 8;
  size_t next = 0;
  for (int c = 0; c < 88; ++c) {
    size_t first = U16(b, c * 4), count = U16(b, c * 4 + 2);
    ASSERT_EQ(first, next);
    ASSERT_LE(first + count, points);
    next += count;
    size_t start = first;
    for (size_t p = first; p < first + count; ++p) {
      int mark = I16(b, 352 + p * 8 + 6);
      if (c != 75) {
        EXPECT_EQ(mark, 0);
      }
      bool endOfPart = p + 1 == first + count || I16(b, 352 + (p + 1) * 8 + 6) != mark;
      if (p > start) {
        EXPECT_LT(SeparationArcsec(DirectionOfQ15(b, 352 + (p - 1) * 8),
                                   DirectionOfQ15(b, 352 + p * 8)),
                  1.1 * 3600.0);
      }
      if (endOfPart) {
        EXPECT_LT(SeparationArcsec(DirectionOfQ15(b, 352 + start * 8),
                                   DirectionOfQ15(b, 352 + p * 8)),
                  1.0)
            << "constellation " << c << " part not closed";
        start = p + 1;
      }
    }
  }
  ASSERT_EQ(next, points);
  size_t first = U16(b, 75 * 4), count = U16(b, 75 * 4 + 2);
  size_t ones = 0;
  while (ones < count && I16(b, 352 + (first + ones) * 8 + 6) == 1) ++ones;
  ASSERT_GT(ones, 3u);
  ASSERT_LT(ones, count);
  for (size_t p = first + ones; p < first + count; ++p) EXPECT_EQ(I16(b, 352 + p * 8 + 6), 2);
}

// The boundaries run along hour circles and parallels of B1875.0 (Delporte
// 1930): carried back from J2000.0 with ERFA's IAU 1976 precession, each step
// between neighbouring points keeps its right ascension or its declination
// (to the Q15 step of the file, about 6 arc seconds). The source's own corners
// round the north pole between Cepheus and Ursa Minor are the exception.
TEST(Constellations, BoundaryStepsFollowB1875HourCirclesAndParallels) {
  Bytes b = ReadCatalog("CS_BOUN.DAT");
  ASSERT_GE(b.size(), 352u);
  double toB1875[3][3];
  eraPmat76(2405889.258550475, 0.0, toB1875);  // J2000.0 to B1875.0
  auto b1875 = [&](size_t p, double& ra, double& dec) {
    double v[3] = {double(I16(b, 352 + p * 8)), double(I16(b, 352 + p * 8 + 2)),
                   double(I16(b, 352 + p * 8 + 4))};
    double w[3];
    eraRxp(toB1875, v, w);
    eraC2s(w, &ra, &dec);
  };
  size_t steps = 0, onEdge = 0;
  for (int c = 0; c < 88; ++c) {
    size_t first = U16(b, c * 4), count = U16(b, c * 4 + 2);
    for (size_t p = first + 1; p < first + count; ++p) {
      if (I16(b, 352 + p * 8 + 6) != I16(b, 352 + (p - 1) * 8 + 6)) continue;
      double ra0, dec0, ra1, dec1;
      b1875(p - 1, ra0, dec0);
      b1875(p, ra1, dec1);
      double dra = std::remainder(ra1 - ra0, 2 * 3.14159265358979) * std::cos(dec0);
      ++steps;
      onEdge += std::min(std::abs(dra), std::abs(dec1 - dec0)) < 1e-4;
    }
  }
  EXPECT_GT(steps, 5000u);
  EXPECT_GT(double(onEdge), 0.995 * double(steps)) << onEdge << " of " << steps;
}

// Sidereal periods (Explanatory Supplement to the Astronomical Almanac, 1992)
// and mean diameters (IAU WGCCRE 2009).
TEST(BodyInfo, RecordsHoldNamesPeriodsAndDiameters) {
  Bytes b = ReadCatalog("PL_INFO.DAT");
  ASSERT_EQ(b.size(), 46u * 64);
  struct Row {
    int body;
    const char* name;
    double period, diameter;
  };
  const Row rows[] = {{1, "Mercury", 87.969, 4879.4},  {3, "Earth", 365.256, 12742.0},
                      {5, "Jupiter", 4332.59, 139822}, {10, "Moon", 27.3217, 3474.8},
                      {14, "Io", 1.769138, 3643.2},    {35, "Titan", 15.945421, 5149.5},
                      {46, "Charon", 6.38723, 1212.0}};
  for (const Row& r : rows) {
    size_t at = (r.body - 1) * 64;
    EXPECT_EQ(Text(b, at, 10), r.name);
    EXPECT_NEAR(std::abs(F32(b, at + 10)), r.period, r.period * 1e-4);
    EXPECT_NEAR(F32(b, at + 30), r.diameter, r.diameter * 1e-3);
  }
}

}  // namespace
