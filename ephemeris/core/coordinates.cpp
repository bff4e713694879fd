// Rectangular and spherical coordinates; equatorial and horizontal coordinates through the
// observer's frame matrices, in double and in fixed point.
#include <cmath>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/core/spherical_inline.h"

namespace {

// The Fixed angles are radians at 65536 units each. 2π is 411774.8 and π/2 is 102943.7, both cut
// down, while π (205887.4) is taken up to 205888. The three are therefore not exact multiples of
// one another and cannot be derived from each other without shifting results by a unit or two.
constexpr double kTwoPi = 6.28318530717958;
constexpr double kHalfPi = 1.570796326794895;
constexpr Fixed kTwoPiFixed = 411774;
constexpr Fixed kHalfPiFixed = 102943;
constexpr Fixed kPiFixed = 205888;

// Negating through unsigned keeps the most negative value defined: it wraps to itself and stays
// negative instead of overflowing.
int32_t Abs32(int32_t x) { return x < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(x)) : x; }
// Counts raw units, −4 to 4, whether the caller passes Fract or Fixed components.
bool Small(int32_t x) { return x > -5 && x < 5; }
Fract Add(Fract a, Fract b) { return static_cast<Fract>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
Fract Neg(Fract a) { return static_cast<Fract>(0u - static_cast<uint32_t>(a)); }

// Longitude and latitude of (x, y, z) once the horizontal length h is known.
void FixedSpherical(int32_t x, int32_t y, int32_t z, Fract h, Fixed* longitude, Fixed* latitude) {
    // FixedAtan2 takes the x side first, so this is the angle of y over x. Negative angles move up
    // a turn: −102943 becomes 308831.
    Fixed lon = FixedAtan2(x, y);
    if (lon < 0) lon += kTwoPiFixed;
    Fixed lat = FixedAtan2(h, z);
    // With h ≥ 0 these steps cancel out: for z < 0 a latitude of −1000 goes to 410774 and back to
    // −1000. Only a negative h leaves the angle shifted, by half a turn.
    if (lat < -2 || lat > 2) {
        if (lat < 0) lat += kTwoPiFixed;
        if (h < 0) lat -= 205887;
        else if (z < 0) lat -= kTwoPiFixed;
    }
    *longitude = lon;
    *latitude = lat;
}

// The axis cases shared by the fixed-point twins; false for the general case.
bool FixedAxes(int32_t x, int32_t y, int32_t z, Fixed* longitude, Fixed* latitude) {
    // The pole test comes first, so a vector with all three components small also ends here, with
    // latitude −π/2 because z is not above 4 by necessity but merely compared with 0.
    if (Small(x) && Small(y)) {
        *longitude = 0;
        *latitude = z > 0 ? kHalfPiFixed : -kHalfPiFixed;
        return true;
    }
    // x is at least 5 units in size here, since a small x would have met the first test; its sign
    // alone picks the direction.
    if (Small(y) && Small(z)) {
        *latitude = 0;
        *longitude = x > 0 ? 0 : kPiFixed;
        return true;
    }
    if (Small(x) && Small(z)) {
        *latitude = 0;
        *longitude = y > 0 ? kHalfPiFixed : -kHalfPiFixed;
        return true;
    }
    return false;
}

}  // namespace

extern "C" {

void psf(const double v[3], double r, double s[3]) { ephemeris::SphericalOf(v, r, s); }

void sfp(const double s[3], double v[3]) {
    double r = s[0], lon = s[1], lat = s[2];
    // Within about 4.8e-6 rad of a pole the horizontal part is set to exact zeros and the
    // longitude is ignored.
    if (std::fabs(std::fabs(lat) - kHalfPi) <= 4.848136811095355e-06) {
        v[0] = 0;
        v[1] = 0;
        v[2] = lat > 0 ? r : -r;
        return;
    }
    v[0] = r * std::cos(lat) * std::cos(lon);
    v[1] = r * std::cos(lat) * std::sin(lon);
    v[2] = r * std::sin(lat);
}

void psfScreen(const Fract v[3], Fixed* longitude, Fixed* latitude) {
    if (FixedAxes(v[0], v[1], v[2], longitude, latitude)) return;
    Fract h = FractSqrt(Add(FractMul(v[1], v[1]), FractMul(v[0], v[0])));
    FixedSpherical(v[0], v[1], v[2], h, longitude, latitude);
}

void psfScreenFixed(const Fixed v[3], Fixed* longitude, Fixed* latitude) {
    if (FixedAxes(v[0], v[1], v[2], longitude, latitude)) return;
    // FixedMul leaves the squares at 16 fraction bits, and FractSqrt reads them as 30, so the root
    // comes out with 23. The shift by 7 brings h back to the scale of v[2]: a length of 1.0 gives
    // 65536, then 8388608, then 65536.
    Fract h = FractSqrt(Add(FixedMul(v[1], v[1]), FixedMul(v[0], v[0]))) >> 7;
    FixedSpherical(v[0], v[1], v[2], h, longitude, latitude);
}

void sfpScreen(Fixed longitude, Fixed latitude, Fixed r, double v[3]) {
    // The margin is in Fixed units, under 5/65536 or 7.6e-5 rad, which is wider than the one in
    // sfp.
    if (Abs32(Abs32(latitude) - kHalfPiFixed) < 5) {
        v[0] = 0;
        v[1] = 0;
        v[2] = latitude > 0 ? FixedToDouble(r) : -FixedToDouble(r);
        return;
    }
    Fract sl = FractSin(longitude), cl = FractCos(longitude);
    Fract sb = FractSin(latitude), cb = FractCos(latitude);
    // The two Fract factors are multiplied first; FractMul by r then keeps r's Fixed scale, which
    // FixedToDouble expects.
    v[0] = FixedToDouble(FractMul(r, FractMul(cl, cb)));
    v[1] = FixedToDouble(FractMul(r, FractMul(sl, cb)));
    v[2] = FixedToDouble(FractMul(r, sb));
}

void FromRAToAzm(int16_t useR, const double A[9], const double B[9], const double R[9], double ra, double dec,
                 double* azimuth, double* altitude) {
    double v[3] = {std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec)};
    double w[3];
    if (useR) mprod(R, v, w, 3, 3, 1);
    else for (int i = 0; i < 3; ++i) w[i] = v[i];
    double u[3], t[3], s[3];
    // Multiplying the row vector from the left applies the transposes of B and then A. For
    // rotation matrices this undoes the A, B sequence of FromAzmToRA. The azimuth runs opposite to
    // the longitude, hence the subtraction from a full turn; longitude 0 gives 2π, not 0.
    mprod(w, B, u, 1, 3, 3);
    mprod(u, A, t, 1, 3, 3);
    psf(t, vmod(t, 3), s);
    *azimuth = kTwoPi - s[1];
    *altitude = s[2];
}

void FromAzmToRA(int16_t useR, const double A[9], const double B[9], const double R[9], double azimuth,
                 double altitude, double* ra, double* dec) {
    // The negated y mirrors the azimuth into a longitude, matching the 2π − longitude of
    // FromRAToAzm.
    double h[3] = {std::cos(altitude) * std::cos(azimuth), -std::cos(altitude) * std::sin(azimuth),
                   std::sin(altitude)};
    double p[3], e[3], w[3], s[3];
    mprod(A, h, p, 3, 3, 1);
    mprod(B, p, e, 3, 3, 1);
    // R is applied from the right here and from the left in FromRAToAzm, so the two cancel when R
    // is a rotation.
    if (useR) mprod(e, R, w, 1, 3, 3);
    else for (int i = 0; i < 3; ++i) w[i] = e[i];
    psf(w, vmod(w, 3), s);
    *ra = s[1];
    *dec = s[2];
}

void FromRAToAzmScreen(const Fract A[9], const Fract B[9], Fixed ra, Fixed dec, Fixed* azimuth, Fixed* altitude) {
    Fract cd = FractCos(dec);
    Fract v[3] = {FractMul(FractCos(ra), cd), FractMul(FractSin(ra), cd), FractSin(dec)};
    Fract u[3], t[3];
    mprodFract(v, B, u, 1, 3, 3);
    mprodFract(u, A, t, 1, 3, 3);
    Fixed lon, lat;
    psfScreen(t, &lon, &lat);
    *azimuth = kTwoPiFixed - lon;
    *altitude = lat;
}

void FromAzmToRAScreen(int16_t useR, const Fract A[9], const Fract B[9], const Fract R[9], double azimuth,
                       double altitude, double* ra, double* dec) {
    // The angles are rounded to Fixed on entry and returned from Fixed, so the results move in
    // steps of 1/65536 rad, about 3 arcseconds, despite the double parameters.
    Fixed az = DoubleToFixed(azimuth), alt = DoubleToFixed(altitude);
    Fract ca = FractCos(alt);
    Fract h[3] = {FractMul(FractCos(az), ca), FractMul(Neg(FractSin(az)), ca), FractSin(alt)};
    Fract p[3], e[3], w[3];
    mprodFract(A, h, p, 3, 3, 1);
    mprodFract(B, p, e, 3, 3, 1);
    if (useR) mprodFract(e, R, w, 1, 3, 3);
    else for (int i = 0; i < 3; ++i) w[i] = e[i];
    Fixed lon, lat;
    psfScreen(w, &lon, &lat);
    *ra = FixedToDouble(lon);
    *dec = FixedToDouble(lat);
}

}  // extern "C"
