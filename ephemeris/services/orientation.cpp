// The axes with which the sky library draws a body's disk, and the Sun's direction on it.
#include <cmath>
#include <cstring>

#include "ephemeris/EPHEM32.h"

namespace {

// Finds the axes on which a body's disk is drawn and the direction of the Sun for it.
// PlanetOrientation first stores the body matrix in the result, then takes one of three ways:
// PlanetOrientationGeometry for a frame 3 view from close orbit, axes built in place for frame 4
// in close orbit, and phases for the rest. The positions in the result must be filled beforehand,
// and PlanetOrientationGeometry also relies on the stored matrix.
constexpr double kAuKm = 149597870.66;
constexpr double kHalfPi = 1.5707963267948966;
constexpr Fract kOne = 0x3FFFFFFF;

void Load3(const double* packed, double out[3]) {
    std::memcpy(out, packed, 3 * sizeof(double));
}
void Load9(const double* packed, double out[9]) {
    std::memcpy(out, packed, 9 * sizeof(double));
}

void ToFract(const double* a, Fract* b, int n) {
    for (int i = 0; i < n; ++i) b[i] = DoubleToFract(a[i]);
}

void Unit(const double a[3], double u[3]) {
    double length;
    norm(a, u, 3, &length);
}

}  // namespace

extern "C" {

// Close-orbit view: the disk seen from just above the surface, framed on the limb point in the
// direction of view.
EPHEM32_API void PlanetOrientationGeometry(int16_t body, double centreRA, double centreDec,
                                           const double sunDirection[3],
                                           const ServerSettings* settings, ServerResult* result) {
    double helio[3], observer[3], E[9], B[9];
    Load3(result->heliocentricPosition, helio);
    Load3(settings->ObserverVector, observer);
    Load9(settings->EquatorToEcliptic, E);
    Load9(result->bodyFrameMatrix, B);

    double rel[3], eq[3], p[3];
    for (int i = 0; i < 3; ++i) rel[i] = observer[i] - helio[i];
    // A row vector times a matrix applies its transpose, which for a rotation is the inverse: the
    // first product leads from the ecliptic to the equator, the second from the equator to the
    // body frame.
    mprod(rel, E, eq, 1, 3, 3);
    mprod(eq, B, p, 1, 3, 3);

    const double R = GetPlanetRadius(static_cast<int16_t>(body - 1));
    double axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double sun[3] = {0, 0, 0};
    if (R > 0) {
        // An observer at or below the surface sees the limb at the horizon itself.
        const double h = std::fmax(vmod(p, 3) * kAuKm / R - 1, 0.0);
        // From here p is in body radii and the body is a unit sphere; h had to be formed while p
        // was still in au.
        for (double& c : p) c /= R / kAuKm;
        double n[3];
        Unit(p, n);

        const double s[3] = {1, centreRA, centreDec};
        double dEq[3], d[3];
        sfp(s, dEq);
        mprod(dEq, B, d, 1, 3, 3);
        const double nd = svprod(n, d, 3);
        double t[3], u[3];
        for (int i = 0; i < 3; ++i) t[i] = d[i] - nd * n[i];
        Unit(t, u);

        // The tangent point lies at an angle from the vertical n whose cosine is 1/(h + 1) and
        // whose sine is k. For h = 0.25 they are 0.8 and 0.6, so limb is 0.6u + 0.8n, a unit
        // vector.
        const double k = std::sqrt(h * h + 2 * h) / (h + 1);
        double limb[3], toLimb[3], g[3], minusG[3], x[3], cross[3];
        for (int i = 0; i < 3; ++i) {
            limb[i] = u[i] * k + n[i] / (h + 1);
            // For h = 0.25, p is 1.25n and toLimb 0.6u − 0.45n, at right angles to limb (0.36 −
            // 0.36 = 0). So limb and minusG can serve as two axes without further correction.
            toLimb[i] = limb[i] - p[i];
        }
        Unit(toLimb, g);
        for (int i = 0; i < 3; ++i) minusG[i] = -g[i];
        vprod(limb, minusG, cross);
        Unit(cross, x);
        for (int i = 0; i < 3; ++i) {
            axes[i * 3 + 0] = x[i];
            axes[i * 3 + 1] = limb[i];
            axes[i * 3 + 2] = minusG[i];
        }
    }
    // Body 11 is left with a zero vector, as it is in the frame 4 branch of PlanetOrientation.
    if (body != 11) mprod(sunDirection, B, sun, 1, 3, 3);
    std::memcpy(result->diskOrientation, axes, sizeof axes);
    std::memcpy(result->diskSunDirection, sun, sizeof sun);
}

EPHEM32_API void PlanetOrientation(int16_t body, int16_t closeOrbitPlanet, int16_t frame,
                                   double centreRA, double centreDec, double azimuth,
                                   double altitude, ServerSettings settings, ServerResult* result) {
    double B[9];
    Fract BE[9], EB[9];
    PlanetographicalToEquator(0, body, settings.JDDay, settings.JDFraction, B, BE);
    std::memcpy(result->bodyFrameMatrix, B, sizeof B);
    mtransFract(BE, EB, 3, 3);

    // Toward the Sun, in the equator of the output.
    double helio[3], E[9], v[3];
    Load3(result->heliocentricPosition, helio);
    Load9(settings.EquatorToEcliptic, E);
    mprod(helio, E, v, 1, 3, 3);
    if (settings.HorizonOption4) {
        double P[9], w[3];
        Load9(settings.PrecessionMatrix, P);
        mprod(v, P, w, 1, 3, 3);
        std::memcpy(v, w, sizeof w);
    }
    // The heliocentric vector points from the Sun to the body, so its negative points toward the
    // Sun.
    const double minusV[3] = {-v[0], -v[1], -v[2]};
    double s[3];
    Unit(minusV, s);
    Fract sF[3];
    ToFract(s, sF, 3);

    const Fixed ra = DoubleToFixed(centreRA), dec = DoubleToFixed(centreDec);
    const Fixed az = DoubleToFixed(azimuth), alt = DoubleToFixed(altitude);

    // Unknown frames fall back to the equator.
    Fract R[9] = {kOne, 0, 0, 0, kOne, 0, 0, 0, kOne};
    double M[9];
    if (frame == 1)
        Load9(settings.EquatorToEcliptic, M), ToFract(M, R, 9);
    else if (frame == 2)
        Load9(settings.EquatorToGalacticMatrix, M), ToFract(M, R, 9);
    else if (frame == 3 || frame == 4)
        Load9(settings.RNBMatrix, M), ToFract(M, R, 9);

    // An altitude within 1e-5 of −π/2 looks straight down, where no horizontal heading is left to
    // choose a limb point; such a view goes on to phases.
    if (frame == 3 && closeOrbitPlanet == body && !(std::fabs(altitude + kHalfPi) < 1e-5)) {
        PlanetOrientationGeometry(body, centreRA, centreDec, s, &settings, result);
        return;
    }

    const double centre[3] = {1, centreRA, centreDec};
    double dD[3];
    sfp(centre, dD);
    Fract d[3];
    ToFract(dD, d, 3);

    double axes[9], sun[3];
    if (frame == 4 && closeOrbitPlanet == body) {
        Fract w[3], minusW[3], a[3], cross[3], X[3], Y[3];
        mprodFract(R, d, w, 3, 3, 1);
        for (int i = 0; i < 3; ++i) minusW[i] = -w[i];
        normFract(minusW, a, 3);
        const Fract z[3] = {0, 0, kOne};
        vprodFract(a, z, cross);
        // Below 5 units of 2^-30 the view runs along the z axis, and h would have no direction to
        // normalise, so X and Y are set directly.
        if (vmodFract(cross, 3) < 5) {
            const Fract sign = w[2] < 0 ? kOne : -kOne;
            X[0] = sign, X[1] = 0, X[2] = 0;
            Y[0] = 0, Y[1] = sign, Y[2] = 0;
        } else {
            // h is perpendicular to w and has no z part. For w = (0.8, 0, −0.6), X is (0, −1, 0)
            // and Y is (0.6, 0, 0.8), on the +z side.
            const Fract h[3] = {w[1], -w[0], 0};
            normFract(h, X, 3);
            Fract c[3];
            vprodFract(X, w, c);
            normFract(c, Y, 3);
        }
        const Fract N[9] = {X[0], Y[0], a[0], X[1], Y[1], a[1], X[2], Y[2], a[2]};
        Fract RT[9], RN[9], O[9];
        mtransFract(R, RT, 3, 3);
        // The columns of N are the axes in the chosen frame. The transpose of R takes them to the
        // equator and EB from there to the body frame, so the products must keep this order.
        mprodFract(RT, N, RN, 3, 3, 3);
        mprodFract(EB, RN, O, 3, 3, 3);
        for (int i = 0; i < 9; ++i) axes[i] = FractToDouble(O[i]);
        if (body == 11) {
            sun[0] = sun[1] = sun[2] = 0;
        } else {
            Fract sb[3];
            mprodFract(EB, sF, sb, 3, 3, 1);
            for (int i = 0; i < 3; ++i) sun[i] = FractToDouble(sb[i]);
        }
    } else {
        double position[3];
        Load3(result->apparentVector, position);
        phases(body, settings.HorizonOption5, position, settings.HorizonToPlanetographicFract,
               settings.PlanetographicToEquatorFract, EB, R, d, ra, dec, az, alt, sF, axes, sun);
    }
    // Negating the first two columns turns the axes half a turn about the third and keeps their
    // handedness.
    if (frame == -1) {
        for (int row = 0; row < 3; ++row) {
            axes[row * 3 + 0] = -axes[row * 3 + 0];
            axes[row * 3 + 1] = -axes[row * 3 + 1];
        }
    }
    std::memcpy(result->diskOrientation, axes, sizeof axes);
    std::memcpy(result->diskSunDirection, sun, sizeof sun);
}

}  // extern "C"
