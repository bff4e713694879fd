// Disk geometry for drawing a body with its lit part, in drawing precision.
#include "ephemeris/EPHEM32.h"

namespace {

// Builds a rotation from the screen to the equator, carries it into the target frame and turns it
// so that its third axis points back along the line of sight. Mode 1 forms the screen rotation
// from the horizon matrices and the two centre angles, mode 0 from the view centre and the
// reference frame. The Sun's direction goes into the same target frame.
constexpr Fract kOne = 1073741823;

void Transpose(const Fract* a, Fract* b) {
    mtransFract(a, b, 3, 3);
}

// Row vector times matrix: carries an equatorial direction into the matrix's source frame.
void RowTimes(const Fract v[3], const Fract M[9], Fract out[3]) {
    mprodFract(v, M, out, 1, 3, 3);
}

}  // namespace

extern "C" void phases(BodyNumber body, int16_t mode, const double* position,
                       const Fract* horizonToBodyFixed, const Fract* bodyFixedToEquator,
                       const Fract* equatorToTarget, const Fract* equatorToReference,
                       const Fract* viewCentre, Fixed /*viewRightAscension*/,
                       Fixed /*viewDeclination*/, Fixed centreAngle1, Fixed centreAngle2,
                       const Fract* sunDirection, double* orientation, double* sunInTarget) {
    // Screen to equator. Other modes are undefined; the identity keeps the result sane.
    Fract R[9] = {kOne, 0, 0, 0, kOne, 0, 0, 0, kOne};
    if (mode == 1) {
        Fract S[9], HS[9];
        ScreenToHorizonMatrix(centreAngle1, centreAngle2, S);
        mprodFract(horizonToBodyFixed, S, HS, 3, 3, 3);
        mprodFract(bodyFixedToEquator, HS, R, 3, 3, 3);
    } else if (mode == 0) {
        Fract w[3], n[3], minusW[3], g[3];
        mprodFract(equatorToReference, viewCentre, w, 3, 3, 1);
        for (int i = 0; i < 3; ++i) minusW[i] = -w[i];
        normFract(minusW, n, 3);
        const Fract z[3] = {0, 0, kOne};
        vprodFract(n, z, g);
        Fract e1[3], e2[3];
        // Near a pole w[0] and w[1] almost vanish, so the level axis below would have no usable
        // direction.
        if (vmodFract(g, 3) < 5) {
            // The view centre on a pole of the reference frame: fixed screen axes.
            Fract s = w[2] < 0 ? kOne : -kOne;
            e1[0] = s, e1[1] = 0, e1[2] = 0;
            e2[0] = 0, e2[1] = s, e2[2] = 0;
        } else {
            // Level in the reference frame and perpendicular to w: a view centre of (1, 0, 0)
            // gives e1 = (0, -1, 0) with n = (-1, 0, 0).
            const Fract h[3] = {w[1], -w[0], 0};
            normFract(h, e1, 3);
            Fract c[3];
            vprodFract(e1, w, c);
            normFract(c, e2, 3);
        }
        const Fract M[9] = {e1[0], e2[0], n[0], e1[1], e2[1], n[1], e1[2], e2[2], n[2]};
        Fract RT[9];
        // M holds the screen axes as columns in the reference frame; the transpose, a rotation's
        // inverse, takes them back to the equator.
        Transpose(equatorToReference, RT);
        mprodFract(RT, M, R, 3, 3, 3);
    }

    Fract W[9];
    mprodFract(equatorToTarget, R, W, 3, 3, 3);

    double u[3], length;
    norm(position, u, 3, &length);
    // Scaled to unit length first, since a Fract cannot hold components of 2 or more.
    const Fract uF[3] = {DoubleToFract(u[0]), DoubleToFract(u[1]), DoubleToFract(u[2])};
    Fract s[3];
    RowTimes(uF, R, s);

    const Fract aRaw[3] = {-s[2], 0, s[0]};
    // The screen's y axis less its part along s, using 1 - s[1]² = s[0]² + s[2]². For s = (0, 0,
    // -1) P is the identity.
    const Fract bRaw[3] = {-FractMul(s[0], s[1]), FractMul(s[2], s[2]) + FractMul(s[0], s[0]),
                           -FractMul(s[1], s[2])};
    const Fract eRaw[3] = {-s[0], -s[1], -s[2]};
    Fract a[3], b[3], e[3];
    normFract(aRaw, a, 3);
    normFract(bRaw, b, 3);
    normFract(eRaw, e, 3);
    const Fract P[9] = {a[0], b[0], e[0], a[1], b[1], e[1], a[2], b[2], e[2]};
    Fract O[9];
    mprodFract(W, P, O, 3, 3, 3);
    for (int i = 0; i < 9; ++i) orientation[i] = FractToDouble(O[i]);

    // The Sun has no lit side to orient, so it gets a null vector; orientation is already written.
    if (body == 11) {
        sunInTarget[0] = sunInTarget[1] = sunInTarget[2] = 0.0;
        return;
    }
    Fract sun[3];
    mprodFract(equatorToTarget, sunDirection, sun, 3, 3, 1);
    for (int i = 0; i < 3; ++i) sunInTarget[i] = FractToDouble(sun[i]);
}
