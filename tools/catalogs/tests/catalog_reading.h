// Reading the big-endian catalogue files in the tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace catalog_test {


using Bytes = std::vector<uint8_t>;

// A file that can't be opened gives an empty vector rather than an error, so callers notice it
// through their size checks.
inline Bytes ReadData(const std::string& path) {
  std::ifstream in(std::string(KV3_DATA_DIR) + "/" + path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Bytes ReadCatalog(const std::string& name) { return ReadData("CATALOGS/" + name); }

// High byte first: 0x12, 0x34 gives 0x1234. at() throws when the offset runs past the end, and the
// readers built on this one inherit that.
inline uint16_t U16(const Bytes& b, size_t at) { return uint16_t(b.at(at) << 8 | b.at(at + 1)); }
inline int16_t I16(const Bytes& b, size_t at) { return int16_t(U16(b, at)); }
// The high half is widened before the shift, which would otherwise happen in a signed int.
inline uint32_t U32(const Bytes& b, size_t at) { return uint32_t(U16(b, at)) << 16 | U16(b, at + 2); }
inline float F32(const Bytes& b, size_t at) {
  uint32_t u = U32(b, at);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
inline double F64(const Bytes& b, size_t at) {
  uint64_t u = uint64_t(U32(b, at)) << 32 | U32(b, at + 4);
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}
// Unlike the number readers this does no bounds check: at + size must lie within b. A field filled
// to its full width has no zero, and then all of it is kept.
inline std::string Text(const Bytes& b, size_t at, size_t size) {
  std::string s(reinterpret_cast<const char*>(b.data() + at), size);
  return s.substr(0, s.find('\0'));
}

constexpr double kDeg = 3.14159265358979323846 / 180.0;

struct Direction {
  double ra, dec;  // degrees
};

// Only ratios of the components matter, so the Q15 scale needs no division.
inline Direction DirectionOfQ15(const Bytes& b, size_t at) {
  double x = I16(b, at), y = I16(b, at + 2), z = I16(b, at + 4);
  double ra = std::atan2(y, x) / kDeg;
  if (ra < 0) ra += 360.0;
  return {ra, std::atan2(z, std::hypot(x, y)) / kDeg};
}

// Zone of a direction: 24 sectors of right ascension times 10 declination
// bands from -75 to +75 degrees, then the south and north caps.
inline int ZoneOf(Direction d) {
  if (d.dec < -75.0) return 240;
  if (d.dec > 75.0) return 241;
  // Right ascension 101.3, declination -16.7 gives sector 6, band 3, zone 63. The clamps keep 360
  // and exactly +75 degrees in the last sector and band.
  int sector = std::min(int(d.ra / 15.0), 23);
  int band = std::min(int((d.dec + 75.0) / 15.0), 9);
  return sector * 10 + band;
}

inline double SeparationArcsec(Direction a, Direction b) {
  double c = std::sin(a.dec * kDeg) * std::sin(b.dec * kDeg) +
             std::cos(a.dec * kDeg) * std::cos(b.dec * kDeg) * std::cos((a.ra - b.ra) * kDeg);
  // Rounding can lift c just above 1 for equal directions, where acos would return NaN.
  return std::acos(std::min(1.0, c)) / kDeg * 3600.0;
}

}  // namespace catalog_test
