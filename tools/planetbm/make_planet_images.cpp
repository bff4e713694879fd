// Writes the sky library's planet image folder (data/PlanetBM): the image
// index PLIBM, the twilight map rgb_2, the six-face sphere textures of the
// bodies that have maps, in every variant the body layer asks for, and the
// two faces of Saturn's ring image.
//
// Sources: the equirectangular planet maps of Debian's openuniverse-common
// (/usr/share/openuniverse/textures; GPL 2 or later) and xplanet-images
// (/usr/share/xplanet/images: the Earth, from NASA's Visible Earth, not
// copyrighted, and the Sun, one uniform colour; GPL 2 or later). Both are
// needed only to re-run this tool:
//
//   apt-get install openuniverse-common xplanet-images
//   cmake --build build/dev --target make_planet_images
//   build/dev/tools/make_planet_images /usr/share/openuniverse/textures
//       /usr/share/xplanet/images data/PlanetBM      (one command line)
//
// The output depends only on the maps (and libjpeg's decoder): re-running it
// gives the same bytes.
//
// Variants: the Earth 0 is the surface, 1 the surface under the cloud cover
// of clouds.jpg (its grey level taken as the clouds' opacity). Venus 0 and 1
// (with its atmosphere) and 2 (without) all come from venus.jpg, a map of
// the cloud tops and the only Venus map these packages hold; Jupiter's and
// Neptune's two variants come from their one map each.
//
// Texels are the library palette's indices: its 6 x 6 x 6 colour cube and
// its red, green, blue and grey ramps, reached with Floyd-Steinberg error
// diffusion over each face. A face texel at (row, column) of a level with
// face side N and scale K is the sphere point whose two face components are
// (row - N/2) / (K/2) and (column - N/2) / (K/2); the third component (of the
// face's axis) completes the unit vector.

#include <cstdio>  // before jpeglib.h, which uses FILE and size_t

#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tools/command_line.h"

namespace {

struct Rgb {
  double r, g, b;
};

// The library palette, by its rule: a colour cube of the levels L, four ramps
// of the levels M, and black.
std::array<Rgb, 256> BuildPalette() {
  const int L[6] = {255, 210, 165, 120, 75, 0};
  const int M[10] = {240, 225, 195, 180, 150, 135, 105, 90, 60, 45};
  std::array<Rgb, 256> p{};
  for (int i = 0; i < 215; ++i) p[i] = {double(L[i / 36]), double(L[i / 6 % 6]), double(L[i % 6])};
  for (int k = 0; k < 10; ++k) {
    p[215 + k] = {double(M[k]), 0, 0};
    p[225 + k] = {0, double(M[k]), 0};
    p[235 + k] = {0, 0, double(M[k])};
    p[245 + k] = {double(M[k]), double(M[k]), double(M[k])};
  }
  p[255] = {0, 0, 0};
  return p;
}

const std::array<Rgb, 256> kPalette = BuildPalette();

uint8_t Nearest(Rgb c, bool allowWhite = true) {
  int best = 255;
  double bestD = 1e30;
  for (int i = allowWhite ? 0 : 1; i < 256; ++i) {
    double dr = c.r - kPalette[i].r, dg = c.g - kPalette[i].g, db = c.b - kPalette[i].b;
    // Weighted towards green as the eye is.
    double d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (d < bestD) bestD = d, best = i;
  }
  return uint8_t(best);
}

struct Image {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  Rgb At(int x, int y) const {
    x = ((x % w) + w) % w;
    y = std::clamp(y, 0, h - 1);
    const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
    return {double(p[0]), double(p[1]), double(p[2])};
  }
  // Bilinear sample of an equirectangular map: longitude east from -180
  // degrees at the left edge, latitude +90 at the top.
  Rgb Sample(double lonDeg, double latDeg) const {
    double fx = (lonDeg + 180.0) / 360.0 * w - 0.5, fy = (90.0 - latDeg) / 180.0 * h - 0.5;
    int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    double ax = fx - x0, ay = fy - y0;
    Rgb a = At(x0, y0), b = At(x0 + 1, y0), c = At(x0, y0 + 1), d = At(x0 + 1, y0 + 1);
    auto mix = [&](double p, double q, double r, double s) {
      return (p * (1 - ax) + q * ax) * (1 - ay) + (r * (1 - ax) + s * ax) * ay;
    };
    return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b)};
  }
};

// A body's map, with the cloud cover that lies over it in some variants.
struct Map {
  Image surface, clouds;
  bool cloudy = false;
  Rgb Sample(double lonDeg, double latDeg) const {
    Rgb c = surface.Sample(lonDeg, latDeg);
    if (!cloudy) return c;
    Rgb k = clouds.Sample(lonDeg, latDeg);
    double a = k.g / 255.0;
    return {c.r * (1 - a) + k.r * a, c.g * (1 - a) + k.g * a, c.b * (1 - a) + k.b * a};
  }
};

bool ReadJpeg(const std::string& path, Image& image) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  image.w = int(cinfo.output_width);
  image.h = int(cinfo.output_height);
  image.rgb.assign(size_t(image.w) * image.h * 3, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &image.rgb[size_t(cinfo.output_scanline) * image.w * 3];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  return true;
}

struct Level {
  int n, k;
};
const Level kLevels[4] = {{0, 0}, {89, 122}, {181, 250}, {361, 508}};

// Unit vector of face texel (row, col): faces 0 and 1 are +z and -z with
// row = x, col = y; 2 and 3 are +x and -x with row = z, col = y; 4 and 5 are
// +y and -y with row = z, col = x.
void FaceVector(int face, double row, double col, double v[3]) {
  double a = row, b = col;
  double len2 = a * a + b * b;
  if (len2 > 1.0) {
    double s = 1.0 / std::sqrt(len2);
    a *= s, b *= s, len2 = 1.0;
  }
  double c = std::sqrt(1.0 - len2) * (face % 2 ? -1.0 : 1.0);
  switch (face / 2) {
    case 0: v[0] = a, v[1] = b, v[2] = c; break;
    case 1: v[2] = a, v[1] = b, v[0] = c; break;
    default: v[2] = a, v[0] = b, v[1] = c; break;
  }
}

// Floyd-Steinberg over one face of colours.
void Quantise(const std::vector<Rgb>& in, int n, uint8_t* out) {
  std::vector<Rgb> work = in;
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      Rgb& p = work[size_t(r) * n + c];
      Rgb clamped{std::clamp(p.r, 0.0, 255.0), std::clamp(p.g, 0.0, 255.0), std::clamp(p.b, 0.0, 255.0)};
      uint8_t idx = Nearest(clamped);
      out[size_t(r) * n + c] = idx;
      Rgb e{clamped.r - kPalette[idx].r, clamped.g - kPalette[idx].g, clamped.b - kPalette[idx].b};
      auto spread = [&](int rr, int cc, double w) {
        if (rr >= n || cc < 0 || cc >= n) return;
        Rgb& q = work[size_t(rr) * n + cc];
        q.r += e.r * w, q.g += e.g * w, q.b += e.b * w;
      };
      spread(r, c + 1, 7 / 16.0);
      spread(r + 1, c - 1, 3 / 16.0);
      spread(r + 1, c, 5 / 16.0);
      spread(r + 1, c + 1, 1 / 16.0);
    }
  }
}

std::vector<uint8_t> SphereTexture(const Map& map, int level) {
  const int n = kLevels[level].n;
  const double half = kLevels[level].k / 2.0;
  std::vector<uint8_t> out(size_t(6) * n * n);
  // Each texel averages a 3 x 3 grid of sphere points: the maps are finer
  // than the faces.
  const double sub[3] = {-1.0 / 3, 0.0, 1.0 / 3};
  std::vector<Rgb> face(size_t(n) * n);
  for (int f = 0; f < 6; ++f) {
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < n; ++c) {
        Rgb sum{0, 0, 0};
        for (double dr : sub) {
          for (double dc : sub) {
            double v[3];
            FaceVector(f, (r - n / 2 + dr) / half, (c - n / 2 + dc) / half, v);
            double lon = std::atan2(v[1], v[0]) * 180.0 / M_PI;
            double lat = std::asin(std::clamp(v[2], -1.0, 1.0)) * 180.0 / M_PI;
            Rgb s = map.Sample(lon, lat);
            sum.r += s.r, sum.g += s.g, sum.b += s.b;
          }
        }
        face[size_t(r) * n + c] = {sum.r / 9, sum.g / 9, sum.b / 9};
      }
    }
    Quantise(face, n, &out[size_t(f) * n * n]);
  }
  return out;
}

Rgb MeanColour(const Image& map) {
  // Weighted by the cosine of latitude, so that the poles do not dominate.
  double r = 0, g = 0, b = 0, w = 0;
  for (int y = 0; y < map.h; ++y) {
    double c = std::cos(((y + 0.5) / map.h - 0.5) * M_PI);
    for (int x = 0; x < map.w; ++x) {
      Rgb p = map.At(x, y);
      r += p.r * c, g += p.g * c, b += p.b * c, w += c;
    }
  }
  return {r / w, g / w, b / w};
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

void PutU16(std::vector<uint8_t>& out, unsigned v) {
  out.push_back(uint8_t(v & 0xFF));
  out.push_back(uint8_t(v >> 8));
}

struct Body {
  int number;
  const char* folder;  // "ou" openuniverse, "xp" xplanet
  const char* map;
  const char* clouds;  // openuniverse cloud cover over the map, or null
  int maxLevel;
  int variant;
};

// BodyNumber, map and the highest level that the map's resolution fills
// (a face of level 1, 2, 3 spans 356, 724, 1444 texels round the equator),
// one row per texture variant that the body layer asks for; a body's first
// row gives its plain colour.
const Body kBodies[] = {
    {1, "ou", "mercury.jpg", nullptr, 3, 0},  {2, "ou", "venus.jpg", nullptr, 3, 0},
    {2, "ou", "venus.jpg", nullptr, 3, 1},    {2, "ou", "venus.jpg", nullptr, 3, 2},
    {3, "xp", "earth.jpg", nullptr, 3, 0},    {3, "xp", "earth.jpg", "clouds.jpg", 3, 1},
    {4, "ou", "mars.jpg", nullptr, 3, 0},     {5, "ou", "jupiter.jpg", nullptr, 3, 0},
    {5, "ou", "jupiter.jpg", nullptr, 3, 1},  {6, "ou", "saturn.jpg", nullptr, 2, 0},
    {7, "ou", "uranus.jpg", nullptr, 2, 0},   {8, "ou", "neptune.jpg", nullptr, 2, 0},
    {8, "ou", "neptune.jpg", nullptr, 2, 1},  {9, "ou", "pluto.jpg", nullptr, 1, 0},
    {10, "ou", "moon.jpg", nullptr, 3, 0},    {11, "xp", "sun.jpg", nullptr, 2, 0},
    {12, "ou", "phobos.jpg", nullptr, 1, 0},  {13, "ou", "deimos.jpg", nullptr, 1, 0},
    {14, "ou", "io.jpg", nullptr, 2, 0},      {15, "ou", "europa.jpg", nullptr, 2, 0},
    {16, "ou", "ganymede.jpg", nullptr, 2, 0}, {17, "ou", "callisto.jpg", nullptr, 2, 0},
    {32, "ou", "tethys.jpg", nullptr, 1, 0},  {33, "ou", "dione.jpg", nullptr, 1, 0},
    {34, "ou", "rhea.jpg", nullptr, 1, 0},    {35, "ou", "titan.jpg", nullptr, 1, 0},
    {36, "ou", "hyperion.jpg", nullptr, 1, 0}, {44, "ou", "triton.jpg", nullptr, 1, 0},
    {46, "ou", "charon.jpg", nullptr, 1, 0},
};

// Saturn's rings in planet radii (60268 km): the C ring from 1.239, the B
// ring from 1.527 to 1.951, the Cassini division, the A ring to 2.270. The
// ring map spans the B ring's inner edge to the A ring's outer edge.
constexpr double kRingInner = 1.239, kRingMapInner = 1.527, kRingOuter = 2.270;

// Line rings, radii in planet radii x 1000: Jupiter's main ring (outer edge
// 129000 km of 71492 km); Uranus's rings 6, 5, 4, alpha, beta, eta, gamma,
// delta, epsilon (of 25559 km); Neptune's Galle, Le Verrier and Adams rings
// (of 24764 km).
const std::vector<unsigned> kJupiterRings = {1804};
const std::vector<unsigned> kUranusRings = {1637, 1652, 1666, 1750, 1786, 1846, 1863, 1890, 2001};
const std::vector<unsigned> kNeptuneRings = {1692, 2148, 2541};

Rgb Scale(Rgb c, double r, double g, double b) { return {c.r * r, c.g * g, c.b * b}; }

}  // namespace

int main(int argc, char** argv) {
  if (int code = tools::CheckPaths(
          argc, argv, 3,
          "usage: make_planet_images <openuniverse textures> <xplanet images> <output folder>");
      code >= 0)
    return code;
  const std::string ou = argv[1], xp = argv[2], out = std::string(argv[3]) + "/";

    std::array<int, 47> maxLevel{};
  std::array<uint8_t, 47> plain{};
  plain.fill(Nearest({165, 165, 165}));
  for (const Body& b : kBodies) {
    Map map;
    std::string path = (std::strcmp(b.folder, "xp") == 0 ? xp : ou) + "/" + b.map;
    if (!ReadJpeg(path, map.surface)) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 1;
    }
    if (b.clouds) {
      std::string cloudPath = ou + "/" + b.clouds;
      if (!ReadJpeg(cloudPath, map.clouds)) {
        std::fprintf(stderr, "cannot read %s\n", cloudPath.c_str());
        return 1;
      }
      map.cloudy = true;
    }
    if (maxLevel[b.number] == 0) plain[b.number] = Nearest(MeanColour(map.surface), false);
    maxLevel[b.number] = b.maxLevel;
    for (int level = 1; level <= b.maxLevel; ++level) {
      char name[16];
      std::snprintf(name, sizeof name, "%02d_%d%d", b.number, level, b.variant);
      if (!WriteFile(out + name, SphereTexture(map, level))) return 1;
    }
  }

  // Saturn's ring image, lit face and unlit face: the ring map's radial
  // profile (averaged over its rows), turned round the planet.
  Image rings;
  if (!ReadJpeg(ou + "/rings.jpg", rings)) return 1;
  std::vector<Rgb> profile(rings.w);
  for (int x = 0; x < rings.w; ++x) {
    Rgb s{0, 0, 0};
    for (int y = 0; y < rings.h; ++y) {
      Rgb p = rings.At(x, y);
      s.r += p.r, s.g += p.g, s.b += p.b;
    }
    profile[x] = {s.r / rings.h, s.g / rings.h, s.b / rings.h};
  }
  Rgb ringMean{0, 0, 0};
  for (const Rgb& p : profile) ringMean.r += p.r / rings.w, ringMean.g += p.g / rings.w, ringMean.b += p.b / rings.w;
  const Rgb cRing = Scale(ringMean, 0.45, 0.45, 0.45);
  std::vector<Rgb> lit(65536), unlit(65536);
  for (int u = -128; u < 128; ++u) {
    for (int v = -128; v < 128; ++v) {
      double rho = std::hypot(u, v) / 128.0 * kRingOuter;
      Rgb c{0, 0, 0}, back{0, 0, 0};
      if (rho >= kRingInner && rho < kRingMapInner) {
        c = cRing;
        back = Scale(cRing, 0.8, 0.8, 0.8);  // the thin C ring lets light through
      } else if (rho >= kRingMapInner && rho <= kRingOuter) {
        double fx = (rho - kRingMapInner) / (kRingOuter - kRingMapInner) * rings.w;
        c = profile[std::clamp(int(fx), 0, rings.w - 1)];
        back = Scale(c, 0.35, 0.35, 0.35);
      }
      lit[size_t(u + 128) * 256 + (v + 128)] = c;
      unlit[size_t(u + 128) * 256 + (v + 128)] = back;
    }
  }
  std::vector<uint8_t> ringI(65536), ringS(65536);
  Quantise(lit, 256, ringI.data());
  Quantise(unlit, 256, ringS.data());
  if (!WriteFile(out + "RingI", ringI) || !WriteFile(out + "RingS", ringS)) return 1;

  // The index, little-endian: per body the maximum level, the plain colour,
  // the ring count and kind, and the ring list.
  std::vector<uint8_t> index;
  for (int body = 1; body <= 46; ++body) {
    const std::vector<unsigned>* lines = body == 5 ? &kJupiterRings
                                         : body == 7 ? &kUranusRings
                                         : body == 8 ? &kNeptuneRings
                                                     : nullptr;
    PutU16(index, unsigned(maxLevel[body]));
    PutU16(index, plain[body]);
    if (body == 6) {
      index.push_back(1);
      index.push_back(0);  // textured
      PutU16(index, unsigned(std::lround(kRingOuter * 1000)));
      PutU16(index, unsigned(std::lround(kRingInner / kRingOuter * 1000)));
      PutU16(index, 1000);
      index.push_back(Nearest(ringMean, false));
      index.push_back(0);
      index.push_back(Nearest(Scale(ringMean, 0.35, 0.35, 0.35), false));
      index.push_back(0);
    } else if (lines) {
      index.push_back(uint8_t(lines->size()));
      index.push_back(1);  // line rings
      for (unsigned r : *lines) PutU16(index, r);
    } else {
      index.push_back(0);
      index.push_back(0);
    }
  }
  if (!WriteFile(out + "PLIBM", index)) return 1;

  // Twilight: each colour dimmed and reddened, as in the sky near the
  // terminator; black stays black.
  std::vector<uint8_t> twilight(256);
  for (int i = 0; i < 256; ++i) twilight[i] = Nearest(Scale(kPalette[i], 0.55, 0.40, 0.35));
  twilight[255] = 255;
  if (!WriteFile(out + "rgb_2", twilight)) return 1;
  return 0;
}
