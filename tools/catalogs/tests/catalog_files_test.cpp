// The shipped catalogue files: their layouts, and a few objects checked
// against published catalogues.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tools/catalogs/tests/catalog_reading.h"

namespace {

using namespace catalog_test;

struct ZonedFile {
  std::string name;
  size_t spanBytes;    // 4: two u16, 8: two u32
  size_t recordSize;
  size_t directionAt;  // offset of the Q15 direction in a record
  size_t codeAt;       // offset of the magnitude code
  int minCode, maxCode;
};

class ZonedCatalog : public testing::TestWithParam<ZonedFile> {};

// Every zone's span lies inside the file, the spans follow each other and
// cover every record, each record lies in its zone, and a zone's records run
// from the brightest code to the faintest.
TEST_P(ZonedCatalog, ZonesFitTheFileAndHoldSortedRecordsOfTheirZone) {
  const ZonedFile& f = GetParam();
  Bytes b = ReadCatalog(f.name);
  const size_t head = 242 * f.spanBytes;
  ASSERT_GE(b.size(), head);
  ASSERT_EQ((b.size() - head) % f.recordSize, 0u);
  const size_t records = (b.size() - head) / f.recordSize;
  size_t next = 0;
  for (int zone = 0; zone < 242; ++zone) {
    size_t first = f.spanBytes == 4 ? U16(b, zone * 4) : U32(b, zone * 8);
    size_t count = f.spanBytes == 4 ? U16(b, zone * 4 + 2) : U32(b, zone * 8 + 4);
    ASSERT_EQ(first, next) << "zone " << zone;
    ASSERT_LE(first + count, records) << "zone " << zone;
    int previous = -1;
    for (size_t r = first; r < first + count; ++r) {
      size_t at = head + r * f.recordSize;
      ASSERT_EQ(ZoneOf(DirectionOfQ15(b, at + f.directionAt)), zone) << "record " << r;
      int code = b[at + f.codeAt];
      ASSERT_GE(code, previous) << "record " << r;
      ASSERT_GE(code, f.minCode);
      ASSERT_LE(code, f.maxCode);
      previous = code;
    }
    next = first + count;
  }
  EXPECT_EQ(next, records);
  EXPECT_GT(records, 1000u);
}

// Stars brighter than magnitude 7.1 (codes to 90) are resident, the others on
// demand; deep-sky objects to 14.0 (code 140) are resident.
INSTANTIATE_TEST_SUITE_P(
    Files, ZonedCatalog,
    testing::Values(ZonedFile{"ST_RAM.DAT", 4, 28, 10, 24, 0, 90},
                    ZonedFile{"ST_SPH.DAT", 8, 28, 10, 24, 91, 146},
                    ZonedFile{"NS_RAM.DAT", 4, 14, 2, 8, 0, 140},
                    ZonedFile{"NS_SPH.DAT", 4, 14, 2, 8, 141, 255}),
    [](const auto& info) { return info.param.name.substr(0, 6); });

struct Catalogues {
  Bytes ram = ReadCatalog("ST_RAM.DAT"), sph = ReadCatalog("ST_SPH.DAT");
  Bytes desc = ReadCatalog("ST_DESC.DAT"), nindx = ReadCatalog("ST_NINDX.DAT");
  Bytes prnms = ReadCatalog("ST_PRNMS.DAT"), bf = ReadCatalog("ST_BF.DAT");
  Bytes info = ReadCatalog("CS_INFO.DAT");

  // Every star record of both files.
  std::vector<Bytes> Stars() const {
    std::vector<Bytes> all;
    for (auto [file, head] : {std::pair{&ram, size_t(968)}, std::pair{&sph, size_t(1936)}})
      for (size_t at = head; at + 28 <= file->size(); at += 28)
        all.emplace_back(file->begin() + at, file->begin() + at + 28);
    return all;
  }
};

const Catalogues& Cat() {
  static Catalogues c;
  return c;
}

// Bits 3 and 5 promise a name-index entry, which in turn names valid entries
// of the proper-name and Bayer/Flamsteed files; every description number
// names a record of the description file.
TEST(StarNames, FlaggedStarsHaveIndexEntriesInsideTheNameFiles) {
  const Catalogues& c = Cat();
  ASSERT_EQ(c.nindx.size() % 6, 0u);
  ASSERT_EQ(c.prnms.size() % 26, 0u);
  ASSERT_EQ(c.bf.size() % 4, 0u);
  ASSERT_EQ(c.desc.size() % 144, 0u);
  const size_t entries = c.nindx.size() / 6;
  std::vector<bool> seen(c.desc.size() / 144 + 1);
  size_t named = 0;
  for (const Bytes& s : c.Stars()) {
    uint32_t number = U32(s, 0);
    ASSERT_GE(number, 1u);
    ASSERT_LE(number, c.desc.size() / 144);
    EXPECT_FALSE(seen[number]) << number;
    seen[number] = true;
    int16_t yale = I16(s, 8);
    uint8_t bits = s[27];
    EXPECT_EQ(bits & 0x10, 0) << "no FK5 source, no FK5 star";
    if (bits & 0x28) {
      ASSERT_GE(yale, 1);
      ASSERT_LE(size_t(yale), entries);
      size_t e = (yale - 1) * 6;
      if (bits & 0x08) {
        ASSERT_GE(I16(c.nindx, e), 0);
        ASSERT_LT(size_t(I16(c.nindx, e)), c.prnms.size() / 26);
        ++named;
      }
      if (bits & 0x20) {
        ASSERT_GE(I16(c.nindx, e + 2), 0);
        ASSERT_LT(size_t(I16(c.nindx, e + 2)), c.bf.size() / 4);
        const uint8_t* bayer = &c.bf[I16(c.nindx, e + 2) * 4];
        EXPECT_TRUE(bayer[0] < 24 || bayer[0] == 255);
        EXPECT_TRUE(bayer[0] != 255 || bayer[2] != 0) << "an entry with neither letter nor number";
        EXPECT_LT(bayer[3], 88);
      }
    }
    int spectral = int8_t(s[25]);
    EXPECT_GE(spectral, 0);
    EXPECT_LE(spectral, 71);
    EXPECT_LE(s[27] & 7, 6);
  }
  EXPECT_EQ(named, c.prnms.size() / 26);
}

// Positions (ICRS, J2000.0) and visual magnitudes of the Hipparcos catalogue
// (ESA 1997, SP-1200, fields H8, H9 and H5), with the IAU proper names and
// the Bayer letters and Flamsteed numbers of the Yale Bright Star Catalogue
// (5th revised edition, Hoffleit & Warren 1991), its HR numbers, and the
// numbers of the SAO Star Catalog (1966).
struct BrightStar {
  uint32_t hip;
  double ra, dec, vmag;
  const char* name;
  int greek;  // index in alpha, beta, gamma, ...
  int flamsteed;
  const char* constellation;
  int hr;
  uint32_t sao;
};

const BrightStar kBrightStars[] = {
    {32349, 101.287155, -16.716116, -1.44, "Sirius", 0, 9, "CMa", 2491, 151881},
    {91262, 279.234735, 38.783689, 0.03, "Vega", 0, 3, "Lyr", 7001, 67174},
    {30438, 95.987958, -52.695661, -0.62, "Canopus", 0, 0, "Car", 2326, 234480},
    {69673, 213.915300, 19.182409, -0.05, "Arcturus", 0, 16, "Boo", 5340, 100944},
    {24436, 78.634467, -8.201638, 0.18, "Rigel", 1, 19, "Ori", 1713, 131907},
    {27989, 88.792939, 7.407064, 0.45, "Betelgeuse", 0, 58, "Ori", 2061, 113271},
    {97649, 297.695827, 8.868321, 0.76, "Altair", 0, 53, "Aql", 7557, 125122},
    {102098, 310.357980, 45.280339, 1.25, "Deneb", 0, 50, "Cyg", 7924, 49941},
    {11767, 37.954561, 89.264109, 1.97, "Polaris", 0, 1, "UMi", 424, 308},
    {80763, 247.351915, -26.432003, 1.06, "Antares", 0, 21, "Sco", 6134, 184415},
    {65474, 201.298247, -11.161319, 0.98, "Spica", 0, 67, "Vir", 5056, 157923},
    {21421, 68.980163, 16.509302, 0.87, "Aldebaran", 0, 87, "Tau", 1457, 94027},
};

class BrightStars : public testing::TestWithParam<BrightStar> {};

TEST_P(BrightStars, HaveTheCataloguePlaceMagnitudeAndNames) {
  const BrightStar& star = GetParam();
  const Catalogues& c = Cat();
  const Bytes* found = nullptr;
  std::vector<Bytes> stars = c.Stars();
  for (const Bytes& s : stars)
    if (U32(c.desc, (U32(s, 0) - 1) * 144 + 60) == star.hip) found = &s;
  ASSERT_NE(found, nullptr) << "HIP " << star.hip;
  const Bytes& s = *found;
  const size_t d = (U32(s, 0) - 1) * 144;

  // The description record keeps the place in double precision; the star
  // record's Q15 direction is good to half a unit (about 3 arc seconds) per
  // component.
  Direction desc{F64(c.desc, d) / kDeg, F64(c.desc, d + 8) / kDeg};
  if (desc.ra < 0) desc.ra += 360.0;
  EXPECT_LT(SeparationArcsec(desc, {star.ra, star.dec}), 1.0);
  EXPECT_LT(SeparationArcsec(DirectionOfQ15(s, 10), {star.ra, star.dec}), 10.0);

  // The code counts whole tenths: the magnitude lies in its tenth, whose
  // middle the labels show.
  EXPECT_NEAR((s[24] - 20) / 10.0 + 0.05, star.vmag, 0.05 + 1e-9);
  EXPECT_EQ(s[27] & 7, std::max(0, std::min(6, (s[24] - 10) / 10)));

  // The Yale field holds the HR number, which is also the star's entry in the
  // name index.
  EXPECT_EQ(I16(s, 8), star.hr);
  EXPECT_EQ(U32(s, 4), star.sao);
  ASSERT_TRUE(s[27] & 0x08) << "proper-name bit";
  ASSERT_TRUE(s[27] & 0x20) << "Bayer/Flamsteed bit";
  size_t e = (I16(s, 8) - 1) * 6;
  EXPECT_EQ(Text(c.prnms, I16(c.nindx, e) * 26, 26), star.name);
  const uint8_t* bayer = &c.bf[I16(c.nindx, e + 2) * 4];
  EXPECT_EQ(bayer[0], star.greek);
  EXPECT_EQ(bayer[2], star.flamsteed);
  EXPECT_EQ(Text(c.info, bayer[3] * 72, 4), star.constellation);
  EXPECT_EQ(Text(c.desc, d + 115, 26), star.name);
}

INSTANTIATE_TEST_SUITE_P(Hipparcos, BrightStars, testing::ValuesIn(kBrightStars),
                         [](const auto& info) { return std::string(info.param.name); });

// Spectral classes follow B-V: hot blue stars early, red giants late.
TEST(BrightStarColours, SpectralLetterFollowsColour) {
  const Catalogues& c = Cat();
  // HIP number, expected letter (Yale Bright Star Catalogue class; B-V keeps
  // the letter for these stars).
  const std::pair<uint32_t, char> cases[] = {
      {65474, 'B'}, {91262, 'A'}, {32349, 'A'}, {80763, 'M'}, {27989, 'M'}, {97649, 'A'}};
  for (auto [hip, letter] : cases) {
    for (const Bytes& s : c.Stars()) {
      if (U32(c.desc, (U32(s, 0) - 1) * 144 + 60) != hip) continue;
      int index = int8_t(s[25]);
      ASSERT_GE(index, 2);
      EXPECT_EQ("OBAFGKM"[(index - 2) / 10], letter) << "HIP " << hip;
    }
  }
}

// A proper name labels one star only: every entry of the proper-name file is
// a different name, and each is reached from one star.
TEST(StarNames, EachProperNameOnce) {
  const Catalogues& c = Cat();
  std::map<std::string, int> names;
  for (size_t at = 0; at + 26 <= c.prnms.size(); at += 26) ++names[Text(c.prnms, at, 26)];
  for (const auto& [name, count] : names) EXPECT_EQ(count, 1) << name;
  std::vector<int> reached(c.prnms.size() / 26, 0);
  for (const Bytes& s : c.Stars())
    if (s[27] & 0x08) ++reached[I16(c.nindx, (I16(s, 8) - 1) * 6)];
  for (size_t e = 0; e < reached.size(); ++e) EXPECT_EQ(reached[e], 1) << Text(c.prnms, e * 26, 26);
  EXPECT_EQ(names.count("Propus"), 1u);
}

// Space motions of the records against the Hipparcos proper motions (mas a
// year, ESA 1997, fields H12 and H13) and parallaxes (H11): the record holds
// the yearly change of the J2000 direction times 2^29 and the parallax in
// radians times 2^31. The shipped motions come from a later reduction of the
// Hipparcos data (61 Cygni's differs by 2 percent): 3 percent of the motion and
// 1 percent of the parallax are allowed.
TEST(StarMotions, MotionsAndParallaxesOfNearbyStars) {
  const Catalogues& c = Cat();
  const struct {
    int hr;
    double ra, dec, pmRa, pmDec, parallax;
  } cases[] = {{4550, 178.24416445, 37.71867696, 4003.69, -5813.00, 109.21},
               {8085, 316.72474802, 38.74941596, 4107.40, 3143.72, 287.18},
               {5340, 213.91530029, 19.18240916, -1093.45, -1999.40, 88.85},
               {2491, 101.28715533, -16.71611586, -546.01, -1223.08, 379.21}};
  const double mas = kDeg / 3600000.0;
  for (const auto& k : cases) {
    const Bytes* found = nullptr;
    std::vector<Bytes> stars = c.Stars();
    for (const Bytes& s : stars)
      if (I16(s, 8) == k.hr) found = &s;
    ASSERT_NE(found, nullptr) << "HR " << k.hr;
    const double a = k.ra * kDeg, d = k.dec * kDeg, pa = k.pmRa * mas, pd = k.pmDec * mas;
    const double du[3] = {-pa * std::sin(a) - pd * std::sin(d) * std::cos(a),
                          pa * std::cos(a) - pd * std::sin(d) * std::sin(a), pd * std::cos(d)};
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(I16(*found, 16 + 2 * i) / 536870912.0 / mas, du[i] / mas, 0.03 * std::hypot(k.pmRa, k.pmDec))
          << "HR " << k.hr << " " << i;
    EXPECT_NEAR(I16(*found, 22) / 2147483648.0 / mas, k.parallax, 0.01 * k.parallax) << "HR " << k.hr;
  }
}

}  // namespace
