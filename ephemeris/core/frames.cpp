// Rotations between the screen, horizon, body-fixed, equatorial, ecliptic and galactic
// frames; an observer's frame matrices; the observer's place on a body's ellipsoid.
#include <cmath>
#include <cstring>

#include "ephemeris/core/library_state.h"

namespace ephemeris {

// Mean obliquity of J2000 until a position server stores the obliquity of its date.
double gObliquityCos = 0.9174820620691818;
// Has to change together with gObliquityCos: ecliptic_to_equator and equator_to_ecliptic undo each
// other only while the squares of the two sum to 1.
double gObliquitySin = 0.3977771559319137;

}  // namespace ephemeris

using namespace ephemeris;

namespace {

constexpr double kTwoPi = 6.28318530717958;
constexpr double kKilometresPerAu = 149597870.66;
constexpr int kGeogrIterations = 100;

void Identity(double M[9]) {
    // Matrices are stored by rows, so indices 0, 4 and 8 are the diagonal.
    for (int i = 0; i < 9; ++i) M[i] = (i % 4 == 0) ? 1.0 : 0.0;
}

void IdentityFract(Fract M[9], Fract one) {
    for (int i = 0; i < 9; ++i) M[i] = (i % 4 == 0) ? one : 0;
}

void ToFract(const double M[9], Fract F[9]) {
    for (int i = 0; i < 9; ++i) F[i] = DoubleToFract(M[i]);
}

// Negates in unsigned arithmetic, so the most negative value wraps to itself instead of
// overflowing.
Fract Neg(Fract a) { return static_cast<Fract>(0u - static_cast<uint32_t>(a)); }

// Unit vector of right ascension and declination given in degrees.
void DirectionDegrees(double raDegrees, double decDegrees, double v[3]) {
    double s[3] = {1.0, raDegrees / 57.29577951308238, decDegrees / 57.29577951308238};
    sfp(s, v);
}

}  // namespace

extern "C" {

// The columns of H are the horizon axes in the body-fixed frame: north, the direction of
// decreasing longitude, and the zenith. At latitude and longitude 0 they are (0, 0, 1), (0, -1, 0)
// and (1, 0, 0).
void HorizonToPlanetographical(double latitude, double longitude, double H[9], Fract HF[9]) {
    double cf = std::cos(latitude), sf = std::sin(latitude);
    double cl = std::cos(longitude), sl = std::sin(longitude);
    double m[9] = {-cl * sf, sl, cl * cf, -sl * sf, -cl, sl * cf, cf, 0, sf};
    for (int i = 0; i < 9; ++i) H[i] = m[i];
    ToFract(H, HF);
}

void PlanetographicalToEquator(int16_t centreType, int16_t body, int32_t day, double fraction, double B[9],
                               Fract BF[9]) {
    if (centreType != 0 && centreType != 1) {
        Identity(B);
        ToFract(B, BF);
        return;
    }
    // ET_UT is in seconds, hence the division; from here on fraction is ephemeris time.
    fraction = fraction + ET_UT(day, fraction) / 86400;
    if (body == 3) {
        double theta = siderial_time(1, day, fraction);
        double c = std::cos(theta), s = std::sin(theta);
        double m[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
        for (int i = 0; i < 9; ++i) B[i] = m[i];
        ToFract(B, BF);
        return;
    }
    SetRotationTimeArguments(day + fraction);
    Fract A[9], transposed[9];
    Fixed zeta, z, theta;
    if (body == 10 || body == 11) precession_screen(2433282, 0.5, day, fraction, A, &zeta, &z, &theta);
    else precession_screen(2451545, 0.0, day, fraction, A, &zeta, &z, &theta);
    // Here the fixed-point matrix comes first and B is read back from it, so B is no finer than a
    // Fract, about 1e-9. For body 3 it is the other way round and B keeps full double precision.
    planetographical_matrix(day, fraction, body, A, transposed, BF);
    for (int i = 0; i < 9; ++i) B[i] = FractToDouble(BF[i]);
}

// The columns are screen right, screen up and the direction back towards the viewer, on the north,
// west and zenith axes of the horizon frame. With a = b = 0 the view is due north, right is east
// (0, -1, 0) and up is the zenith; a grows from north through east.
void ScreenToHorizon(double a, double b, double S[9]) {
    double sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
    double m[9] = {-sa, -sb * ca, -cb * ca, -ca, sb * sa, cb * sa, 0, cb, -sb};
    for (int i = 0; i < 9; ++i) S[i] = m[i];
}

void ScreenToHorizonMatrix(Fixed a, Fixed b, Fract S[9]) {
    Fract sa = FractSin(a), ca = FractCos(a), sb = FractSin(b), cb = FractCos(b);
    Fract m[9] = {Neg(sa), Neg(FractMul(sb, ca)), Neg(FractMul(cb, ca)), Neg(ca), FractMul(sb, sa),
                  FractMul(cb, sa), 0, cb, Neg(sb)};
    for (int i = 0; i < 9; ++i) S[i] = m[i];
}

// Same layout as ScreenToHorizonMatrix, but the first column has the opposite sign in the sine of
// the angle: right ascension grows towards the left of the screen, azimuth towards the right.
void ScreenToEquatorMatrix(Fixed ra, Fixed dec, Fract S[9]) {
    Fract sa = FractSin(ra), ca = FractCos(ra), sd = FractSin(dec), cd = FractCos(dec);
    Fract m[9] = {sa, Neg(FractMul(ca, sd)), Neg(FractMul(ca, cd)), Neg(ca), Neg(FractMul(sa, sd)),
                  Neg(FractMul(sa, cd)), 0, cd, Neg(sd)};
    for (int i = 0; i < 9; ++i) S[i] = m[i];
}

void InitHorizon(double a, double b, const double H[9], const double B[9], double S[9]) {
    double screen[9], bh[9];
    ScreenToHorizon(a, b, screen);
    // Matrices apply from right to left: screen to horizon, then to body-fixed, then to equator.
    mprod(B, H, bh, 3, 3, 3);
    mprod(bh, screen, S, 3, 3, 3);
}

void EquatorToEcliptical(double e, double E[9]) {
    double c = std::cos(e), s = std::sin(e);
    double m[9] = {1, 0, 0, 0, c, s, 0, -s, c};
    for (int i = 0; i < 9; ++i) E[i] = m[i];
}

void EquatorToGalactic(int32_t day, double fraction, double G[9]) {
    // The galactic frame on the J2000 equator: north pole at 192.85948 deg, +27.12825 deg and
    // the centre at 266.40499 deg, -28.93617 deg (the J2000 places of the IAU definition).
    double centre[3], pole[3];
    DirectionDegrees(266.40499, -28.93617, centre);
    DirectionDegrees(192.85948, 27.12825, pole);
    double cross[3], y[3], x[3], length;
    vprod(pole, centre, cross);
    // The rounded pole and centre are not exactly perpendicular. The pole is kept as given, y is
    // the unit normal to both, and x is rebuilt from those two, which makes the rows of gamma
    // orthonormal.
    norm(cross, y, 3, &length);
    vprod(y, pole, x);
    double gamma[9] = {x[0], x[1], x[2], y[0], y[1], y[2], pole[0], pole[1], pole[2]};
    double P[9], zeta, z, theta;
    precession(day, fraction, 2451545, 0.0, P, &zeta, &z, &theta);
    // P first takes the equator of the date back to J2000, where gamma is defined.
    mprod(gamma, P, G, 3, 3, 3);
}

void ecliptic_to_equator(const double in[3], double out[3]) {
    // The input is copied first, so in and out may be the same array.
    double x = in[0], y = in[1], z = in[2];
    out[0] = x;
    out[1] = gObliquityCos * y - gObliquitySin * z;
    out[2] = gObliquitySin * y + gObliquityCos * z;
}

void equator_to_ecliptic(const double in[3], double out[3]) {
    double x = in[0], y = in[1], z = in[2];
    out[0] = x;
    out[1] = gObliquityCos * y + gObliquitySin * z;
    out[2] = -gObliquitySin * y + gObliquityCos * z;
}

void planetographical_to_equator(const Fract M[9], const double in[3], double out[3]) {
    // Copying in to v lets a caller pass the same array as in and out.
    double m[9], v[3] = {in[0], in[1], in[2]};
    for (int i = 0; i < 9; ++i) m[i] = FractToDouble(M[i]);
    mprod(m, v, out, 3, 3, 1);
}

void equator_to_planetographical(const Fract M[9], const double in[3], double out[3]) {
    // The product is the same in both directions; M itself must already be the matrix from equator
    // to body.
    planetographical_to_equator(M, in, out);
}

void InitTransformationMatrix(double azimuth, double altitude, double S[9], ServerSettings* settings) {
    // The record is packed: its matrices are built in aligned locals and copied in.
    ServerSettings& s = *settings;
    double H[9], B[9], N[9], P[9], NP[9], E[9], G[9], scalars[3];
    Fract HF[9], BF[9], NPF[9];
    // Without a surface observer the horizon matrices and S become identities, and azimuth and
    // altitude have no effect.
    bool onSurface = (s.CentreType == 0 || s.CentreType == 1) && s.SurfaceFlag;
    if (onSurface) {
        HorizonToPlanetographical(s.Latitude, s.Longitude, H, HF);
    } else {
        Identity(H);
        // One unit in the last place below 1.0, which is 0x40000000 as a Fract.
        IdentityFract(HF, 0x3FFFFFFF);
    }
    // PlanetographicalToEquator takes universal time; a date kept in ephemeris time would
    // otherwise carry the difference twice into the body's rotation.
    double universal = s.JDFraction;
    if (s.TimeIsET) universal -= ET_UT(s.JDDay, s.JDFraction) / 86400.0;
    PlanetographicalToEquator(s.CentreType, s.CentreObject, s.JDDay, universal, B, BF);
    if (onSurface) InitHorizon(azimuth, altitude, H, B, S);
    else Identity(S);
    // Must run before EquatorToEcliptical, which takes the obliquity from scalars[0]. It receives
    // JDFraction unchanged, not the universal time formed above.
    reduction_matrix(s.CentreType, s.CentreObject, s.EpochDay, s.EpochFraction, s.JDDay, s.JDFraction, N, P, NP,
                     NPF, &scalars[0], &scalars[1], &scalars[2]);
    EquatorToEcliptical(scalars[0], E);
    EquatorToGalactic(s.JDDay, s.JDFraction, G);
    std::memcpy(s.HorizonToPlanetographic, H, sizeof H);
    std::memcpy(s.HorizonToPlanetographicFract, HF, sizeof HF);
    std::memcpy(s.PlanetographicToEquator, B, sizeof B);
    std::memcpy(s.PlanetographicToEquatorFract, BF, sizeof BF);
    std::memcpy(s.NutationMatrix, N, sizeof N);
    std::memcpy(s.PrecessionMatrix, P, sizeof P);
    std::memcpy(s.ReductionMatrix, NP, sizeof NP);
    std::memcpy(s.ReductionMatrixFract, NPF, sizeof NPF);
    std::memcpy(s.EquatorToEcliptic, E, sizeof E);
    std::memcpy(s.EquatorToGalacticMatrix, G, sizeof G);
    std::memcpy(s.ReductionScalars, scalars, sizeof scalars);
}

// Takes the geocentric latitude of the surface point below the observer and a height in kilometres
// along the surface normal; v comes out in au from the body's centre, in body-fixed axes.
void equator(int16_t body, double latitude, double longitude, double height, double v[3]) {
    double f = BodyFlattening(body), a = BodyRadius(body);
    double c = std::cos(latitude);
    // Radius of the ellipsoid at that geocentric latitude: a at the equator and (1 - f)a at the
    // poles.
    double r0 = std::sqrt((1 - f) * (1 - f) * a * a / (1 - (2 * f - f * f) * c * c));
    double normal = std::atan(std::tan(latitude) / ((1 - f) * (1 - f)));
    // Law of cosines for the surface radius and the height, which meet at the angle between normal
    // and geocentric latitude. The asin on the next line gives the small turn of the direction
    // caused by climbing along the normal.
    double d = std::sqrt(2 * height * r0 * std::cos(normal - latitude) + height * height + r0 * r0);
    double lat = d > 0 ? latitude + std::asin(height * std::sin(normal - latitude) / d) : latitude;
    double scale = d / kKilometresPerAu;
    v[0] = scale * std::cos(lat) * std::cos(longitude);
    v[1] = scale * std::cos(lat) * std::sin(longitude);
    v[2] = scale * std::sin(lat);
}

// Inverse of equator, by iteration on the latitude of the surface point. The geocentric latitude
// returned belongs to that point, not to v itself, so it can be passed back to equator.
void geogr(int16_t body, double v[3], double* geodeticLatitude, double* geocentricLatitude, double* longitude,
           double* height) {
    double f = BodyFlattening(body), a = BodyRadius(body);
    double km[3] = {v[0] * kKilometresPerAu, v[1] * kKilometresPerAu, v[2] * kKilometresPerAu};
    double d = vmod(km, 3);
    // Written as a negation so that a NaN distance is caught too.
    if (!(d > 0) || !std::isfinite(d)) {
        // The centre of the body has no latitude or height: answer zeros, leave v alone.
        *geodeticLatitude = 0;
        *geocentricLatitude = 0;
        *longitude = 0;
        *height = 0;
        return;
    }
    double s[3];
    psf(km, d, s);
    double psi0 = s[2];
    double psi = psi0;
    double e2 = 2 * f - f * f;
    double phi = psi, h = 0;
    // Converges in a few steps; the cap ends the loop where rounding makes it oscillate.
    for (int i = 0; i < kGeogrIterations; ++i) {
        double kept = psi;
        double c = std::cos(psi);
        double r0 = a * std::sqrt((1 - f) * (1 - f) / (1 - e2 * c * c));
        phi = std::atan(std::tan(psi) / ((1 - f) * (1 - f)));
        double sd = std::sin(phi - psi), cd = std::cos(phi - psi);
        // Solves the law of cosines in equator for the height; it comes out negative below the
        // surface.
        h = std::sqrt(d * d - r0 * r0 * sd * sd) - r0 * cd;
        // Takes the turn caused by the height off the direction of v. On a sphere sd is 0, so psi
        // does not move and the first pass ends the loop.
        psi = psi0 - std::asin(h * sd / d);
        if (std::fabs(psi - kept) <= 1e-15) break;
    }
    double lon = s[1];
    // Brings the longitude into the range from -π to π: 4 becomes about -2.283, and -1 goes
    // through 5.283 back to -1.
    if (std::fabs(lon) > kTwoPi) lon = std::fmod(lon, kTwoPi);
    if (lon < 0) lon += kTwoPi;
    if (lon > 3.14159265358979) lon -= kTwoPi;
    *geodeticLatitude = phi;
    *geocentricLatitude = psi;
    *longitude = lon;
    *height = h;
}

}  // extern "C"
