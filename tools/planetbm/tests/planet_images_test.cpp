// The shipped planet image folder: the index, the texture files' sizes, and
// textures that show the surfaces where they are.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/catalogs/tests/catalog_reading.h"

namespace {

using catalog_test::Bytes;

Bytes ReadImage(const std::string& name) { return catalog_test::ReadData("PlanetBM/" + name); }

unsigned Le16(const Bytes& b, size_t at) { return b.at(at) | b.at(at + 1) << 8; }

struct Rgb {
  int r, g, b;
};

// The library palette by its rule (cube of L levels, ramps of M levels, black).
Rgb PaletteColour(int i) {
  const int L[6] = {255, 210, 165, 120, 75, 0};
  const int M[10] = {240, 225, 195, 180, 150, 135, 105, 90, 60, 45};
  if (i < 215) return {L[i / 36], L[i / 6 % 6], L[i % 6]};
  if (i < 225) return {M[i - 215], 0, 0};
  if (i < 235) return {0, M[i - 225], 0};
  if (i < 245) return {0, 0, M[i - 235]};
  if (i < 255) return {M[i - 245], M[i - 245], M[i - 245]};
  return {0, 0, 0};
}

struct IndexEntry {
  unsigned maxLevel, plainColour, ringCount, ringKind;
  std::vector<unsigned> words;  // ring records as 16-bit words (kind 0: 5 per ring)
};

std::vector<IndexEntry> ReadIndex(const Bytes& b) {
  std::vector<IndexEntry> entries;
  size_t at = 0;
  for (int body = 0; body < 46; ++body) {
    EXPECT_LE(at + 6, b.size());
    if (at + 6 > b.size()) return entries;
    IndexEntry e{Le16(b, at), Le16(b, at + 2), b[at + 4], b[at + 5], {}};
    at += 6;
    size_t bytes = e.ringCount * (e.ringKind == 0 ? 10 : 2);
    EXPECT_LE(at + bytes, b.size());
    if (at + bytes > b.size()) return entries;
    for (size_t k = 0; k < bytes; k += 2) e.words.push_back(Le16(b, at + k));
    at += bytes;
    entries.push_back(e);
  }
  EXPECT_EQ(at, b.size()) << "46 records fill the index";
  return entries;
}

// Variant digits the body layer asks for: Venus 0 to 2, the Earth 0 and 1
// (atmosphere off and on), Jupiter and Neptune 0 and 1, every other body 0.
std::vector<int> Variants(int body) {
  switch (body) {
    case 2: return {0, 1, 2};
    case 3: case 5: case 8: return {0, 1};
    default: return {0};
  }
}

const size_t kFileBytes[4] = {0, 47526, 196566, 781926};

TEST(PlanetImages, IndexGivesEveryBodyAndEachTexturedBodyHasItsLevels) {
  std::vector<IndexEntry> index = ReadIndex(ReadImage("PLIBM"));
  ASSERT_EQ(index.size(), 46u);
  int textured = 0;
  for (int body = 1; body <= 46; ++body) {
    const IndexEntry& e = index[body - 1];
    ASSERT_TRUE(e.maxLevel <= 3 || e.maxLevel == 255) << body;
    EXPECT_LT(e.plainColour, 256u);
    for (int variant : Variants(body)) {
      for (unsigned level = 1; level <= 4; ++level) {
        char name[8];
        std::snprintf(name, sizeof name, "%02d_%u%d", body, level, variant);
        Bytes file = ReadImage(name);
        size_t expected = e.maxLevel == 255 ? (level == 1 ? 65536u : 0u)
                                            : (level <= e.maxLevel ? kFileBytes[level] : 0u);
        EXPECT_EQ(file.size(), expected) << name;
      }
    }
    textured += e.maxLevel != 0;
  }
  // The planets, the Moon, the Sun and the satellites with maps.
  EXPECT_GE(textured, 20);
  for (int body : {1, 2, 3, 4, 5, 10}) EXPECT_EQ(index[body - 1].maxLevel, 3u) << body;
}

// Ring radii in planet radii x 1000: Saturn's A ring outer edge 136775 km and
// C ring inner edge 74658 km of 60268 km; Uranus's epsilon ring 51149 km of
// 25559 km; Neptune's Adams ring 62932 km of 24764 km (NASA planetary ring
// fact sheets).
TEST(PlanetImages, RingedPlanetsCarryTheirRings) {
  std::vector<IndexEntry> index = ReadIndex(ReadImage("PLIBM"));
  ASSERT_EQ(index.size(), 46u);
  const IndexEntry& saturn = index[5];
  ASSERT_EQ(saturn.ringKind, 0u);
  ASSERT_EQ(saturn.ringCount, 1u);
  EXPECT_NEAR(saturn.words[0], 2269, 2);
  EXPECT_NEAR(saturn.words[1] / 1000.0 * saturn.words[0], 1239, 3);
  EXPECT_EQ(saturn.words[2], 1000u);
  for (int body : {5, 7, 8}) {
    EXPECT_NE(index[body - 1].ringKind, 0u) << body;
    EXPECT_GE(index[body - 1].ringCount, 1u) << body;
  }
  EXPECT_NEAR(index[6].words.back(), 2001, 2);
  EXPECT_NEAR(index[7].words.back(), 2541, 2);
  for (int body = 1; body <= 46; ++body) {
    if (body < 5 || body > 8) {
      EXPECT_EQ(index[body - 1].ringCount, 0u) << body;
    }
  }
}

int Brightness(Rgb c) { return c.r + c.g + c.b; }

TEST(PlanetImages, TwilightMapDimsEveryColourAndKeepsBlack) {
  Bytes map = ReadImage("rgb_2");
  ASSERT_EQ(map.size(), 256u);
  EXPECT_EQ(map[255], 255);
  for (int i = 0; i < 255; ++i) EXPECT_LT(Brightness(PaletteColour(map[i])), Brightness(PaletteColour(i)) + 1) << i;
  EXPECT_LT(Brightness(PaletteColour(map[0])), Brightness(PaletteColour(0)) * 2 / 3);
}

// Mean colour of the texels round a texel (the textures are dithered).
Rgb RingTexel(const Bytes& image, double rho) {
  // rho in planet radii along the u axis; the image edge is at 2.27 radii.
  int u = int(std::lround(rho / 2.27 * 128));
  Rgb s{0, 0, 0};
  int n = 0;
  for (int du = -1; du <= 1; ++du)
    for (int v = -2; v <= 2; ++v) {
      Rgb c = PaletteColour(image[size_t(u + du + 128) * 256 + (v + 128)]);
      s.r += c.r, s.g += c.g, s.b += c.b, ++n;
    }
  return {s.r / n, s.g / n, s.b / n};
}

// Saturn's rings: the B ring (1.75 radii) bright, the Cassini division (1.99)
// dark; the unlit face darker than the lit one; nothing inside the C ring.
TEST(PlanetImages, RingImageShowsTheRingsAndTheCassiniDivision) {
  Bytes lit = ReadImage("RingI"), unlit = ReadImage("RingS");
  ASSERT_EQ(lit.size(), 65536u);
  ASSERT_EQ(unlit.size(), 65536u);
  EXPECT_GT(Brightness(RingTexel(lit, 1.75)), Brightness(RingTexel(lit, 1.99)) + 60);
  EXPECT_GT(Brightness(RingTexel(lit, 1.75)), Brightness(RingTexel(unlit, 1.75)) + 150);
  EXPECT_EQ(Brightness(RingTexel(lit, 1.0)), 0);
}

// Texel of a body-frame direction by the face rules: the component of
// largest magnitude picks the face; the other two, times K/2, give row and
// column.
Rgb SurfaceColour(const Bytes& tex, int n, int k, double lonDeg, double latDeg) {
  const double d = 3.14159265358979 / 180;
  double x = std::cos(latDeg * d) * std::cos(lonDeg * d), y = std::cos(latDeg * d) * std::sin(lonDeg * d),
         z = std::sin(latDeg * d);
  int face;
  double row, col;
  if (std::abs(z) >= std::abs(x) && std::abs(z) >= std::abs(y))
    face = z > 0 ? 0 : 1, row = x, col = y;
  else if (std::abs(x) >= std::abs(y))
    face = x > 0 ? 2 : 3, row = z, col = y;
  else
    face = y > 0 ? 4 : 5, row = z, col = x;
  int r0 = int(std::lround(row * k / 2)) + n / 2, c0 = int(std::lround(col * k / 2)) + n / 2;
  Rgb s{0, 0, 0};
  int count = 0;
  for (int r = r0 - 2; r <= r0 + 2; ++r)
    for (int c = c0 - 2; c <= c0 + 2; ++c) {
      if (r < 0 || c < 0 || r >= n || c >= n) continue;
      Rgb p = PaletteColour(tex[size_t(face) * n * n + size_t(r) * n + c]);
      s.r += p.r, s.g += p.g, s.b += p.b, ++count;
    }
  return {s.r / count, s.g / count, s.b / count};
}

// The Earth's texture puts the Sahara, the oceans, the Amazon, Australia and
// Antarctica where they are (east and west, north and south); Mars is red.
TEST(PlanetImages, EarthAndMarsTexturesShowTheirSurfaces) {
  Bytes earth = ReadImage("03_20"), mars = ReadImage("04_20");
  ASSERT_EQ(earth.size(), kFileBytes[2]);
  ASSERT_EQ(mars.size(), kFileBytes[2]);
  Rgb sahara = SurfaceColour(earth, 181, 250, 10, 23);
  EXPECT_GT(sahara.r, sahara.b + 40);
  Rgb pacific = SurfaceColour(earth, 181, 250, -150, 0);
  EXPECT_GT(pacific.b, pacific.r + 40);
  Rgb indian = SurfaceColour(earth, 181, 250, 75, -20);
  EXPECT_GT(indian.b, indian.r + 40);
  Rgb amazon = SurfaceColour(earth, 181, 250, -62, -4);
  EXPECT_GT(amazon.g, amazon.b);
  Rgb australia = SurfaceColour(earth, 181, 250, 134, -25);
  EXPECT_GT(australia.r, australia.b + 30);
  Rgb antarctica = SurfaceColour(earth, 181, 250, 40, -85);
  EXPECT_GT(Brightness(antarctica), 600);
  Rgb tharsis = SurfaceColour(mars, 181, 250, -100, 0);
  EXPECT_GT(tharsis.r, tharsis.b + 30);
}

// The Earth with its atmosphere shows clouds: its texels are brighter on
// the whole than the bare surface's (clouds cover about two thirds of the
// globe), and more of them are white or grey than the surface's snow and ice.
TEST(PlanetImages, EarthWithAtmosphereIsCloudier) {
  for (int level = 1; level <= 3; ++level) {
    char bare[8], cloudy[8];
    std::snprintf(bare, sizeof bare, "03_%d0", level);
    std::snprintf(cloudy, sizeof cloudy, "03_%d1", level);
    Bytes surface = ReadImage(bare), clouds = ReadImage(cloudy);
    ASSERT_EQ(surface.size(), kFileBytes[level]);
    ASSERT_EQ(clouds.size(), kFileBytes[level]);
    auto stats = [](const Bytes& tex, double& mean, double& whitish) {
      double sum = 0, count = 0;
      for (uint8_t t : tex) {
        Rgb c = PaletteColour(t);
        sum += Brightness(c);
        int lo = std::min({c.r, c.g, c.b}), hi = std::max({c.r, c.g, c.b});
        count += lo >= 150 && hi - lo <= 60;
      }
      mean = sum / double(tex.size());
      whitish = count / double(tex.size());
    };
    double bareMean, bareWhite, cloudMean, cloudWhite;
    stats(surface, bareMean, bareWhite);
    stats(clouds, cloudMean, cloudWhite);
    EXPECT_GT(cloudMean, bareMean * 1.3) << level;
    EXPECT_GT(cloudWhite, bareWhite + 0.15) << level;
  }
}

}  // namespace
