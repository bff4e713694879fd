// Access to the series coefficients of BINCOEF.DAT for the theories, and the constants the
// theories share. The arrays sit at the file's byte offsets, so a double need not be aligned:
// every element is read through memcpy.
#pragma once

#include <cstdint>
#include <cstring>

#include "ephemeris/core/fixed_inline.h"
#include "ephemeris/core/library_state.h"

namespace ephemeris {

constexpr double kTwoPiSeries = 6.28318530717958;
constexpr double kPiSeries = 3.14159265358979;
constexpr double kDegreesPerRadian = 57.29577951308238;
// The exact arc second: the rounded 4.848136995861e-06 would run the Moon's mean longitude
// away by 66" a century.
constexpr double kArcSecond = 4.84813681109536e-06;
constexpr double kEarthRadiusKm = 6378.140136719;
constexpr double kAstronomicalUnitKm = 149597870.66;
constexpr Fixed kTwoPiFixed = 411774;
constexpr Fixed kPiFixed = 205887;
constexpr Fract kFractOne = 0x3FFFFFFF;

// Index of each array in file order.
enum CoefficientIndex : int {
    kMercury = 0,        // longitude amplitude, phase, frequency; latitude ...; radius ...
    kMercuryScreen = 9,
    kVenus = 18,
    kVenusScreen = 27,
    kMars = 36,
    kMarsScreen = 45,
    kPluto = 54,         // longitude sin, cos; latitude sin, cos; radius sin, cos
    kPlutoScreen = 60,
    kMoon = 66,          // latitude, parallax, longitude multipliers; then their amplitudes
    kMoonScreen = 72,
    kSun = 78,           // longitude amplitude, radius amplitude, phase, frequency
    kSunScreen = 82,
};

struct SeriesArray {
    const unsigned char* base;
    double Double(int i) const {
        double v;
        std::memcpy(&v, base + 8 * i, 8);
        return v;
    }
    int32_t Int32(int i) const {
        int32_t v;
        std::memcpy(&v, base + 4 * i, 4);
        return v;
    }
    int16_t Int16(int i) const {
        int16_t v;
        std::memcpy(&v, base + 2 * i, 2);
        return v;
    }
};

inline SeriesArray Series(int index) { return {static_cast<const unsigned char*>(CoefficientArray(index))}; }

// Wrapping 32-bit sums and integer multiples, as the fixed-point theories expect.
inline int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t k) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(k));
}

// x reduced by fmod when its magnitude exceeds 2π, then brought positive once.
double ReduceLongitude(double x);
// x reduced by fmod when its magnitude exceeds 2π; the sign is kept.
double ReduceLatitude(double x);

// One fixed-point periodic term: 2π × frac(k × ν × U / 65536 + φ / 65536) as a Fixed angle.
inline Fixed SeriesTermAngle(int32_t frequency, int32_t phase, int32_t k, Fract U) {
    Fixed a = fixed::Mul(frequency, U);
    Fixed f = fixed::ToFixed(fixed::FractionOf(a));
    Fixed b = WrapAdd(WrapMul(f, k), phase);
    return fixed::Mul(fixed::FractionOf(b), kTwoPiFixed);
}

// (R cos B cos L, R cos B sin L, R sin B) in Fract arithmetic, delivered as doubles.
void FractSphericalToDouble(Fract radius, Fixed longitude, Fixed latitude, double position[3]);

// The matrix from the mean equator of J2000 to the mean ecliptic and equinox of a date, built
// from the library's precession and mean obliquity.
void J2000ToEclipticOfDate(int32_t day, double fraction, double M[9]);

}  // namespace ephemeris
