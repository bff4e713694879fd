// View matrices of a frame.
#include "sky/engine/view_matrices.h"

#include <cmath>
#include <cstring>

#include "sky/engine/frame_bodies.h"

namespace sky {

// Builds the rotations one frame is drawn with, from the view centre, projection and reference
// frame held in the shared state Sky. ComputeViewMatrices picks a view rotation v and a reduction
// pn, multiplies them, and stores the results, some transposed or in Q15 form, back into Sky.
// CameraView serves reference frames 3 and 4 and rewrites the view centre on its way. The last
// step converts the centre between equatorial and horizontal angles, so both descriptions are to
// be read after the call, not before.
double CameraDirection[3] = {1, 0, 0};

namespace {

constexpr double kHalfPi = 1.570796326794895;
constexpr int32_t kJ2000 = 2451545;

Matrix3 Load(const double m[9]) {
    Matrix3 r;
    std::memcpy(r.m, m, sizeof r.m);
    return r;
}
void Store(double out[9], const Matrix3& m) { std::memcpy(out, m.m, sizeof m.m); }
void StoreQ15(int16_t out[9], const Matrix3& m) {
    Q15Matrix q = MatrixToQ15(m);
    std::memcpy(out, q.m, sizeof q.m);
}

// Rotates from J2000 to the date of the view or, with toEpoch, to the chosen epoch. Centre and
// dates come from the server settings, which must be set beforehand.
Matrix3 Reduction(bool withNutation, bool toEpoch) {
    const ServerSettings& s = Sky->Server;
    return GetReductionMatrix(withNutation ? 1 : 0, s.CentreType, s.CentreObject, kJ2000, 0.0,
                              toEpoch ? s.EpochDay : s.JDDay, toEpoch ? s.EpochFraction : s.JDFraction);
}

Vector3 Direction(double longitude, double latitude) {
    double v[3];
    AnglesToVector(v, longitude, latitude);
    return {v[0], v[1], v[2]};
}

// The transpose of a rotation is its inverse, so this undoes MatVec with the same m. CameraView
// uses it to go from the camera frame back to the equator.
Vector3 RowTimes(Vector3 v, const Matrix3& m) { return MatVec(Transpose(m), v); }

// V for an ecliptic or galactic view: the centre in the frame F, then F itself.
Matrix3 FrameView(const double frame[9]) {
    Matrix3 f = Load(frame);
    Vector3 c = MatVec(f, Direction(Sky->CentreRA, Sky->CentreDec));
    double lon, lat;
    VectorToAngles(c.x, c.y, c.z, &lon, &lat);
    // The product with f makes the result accept equatorial vectors: first into the frame, then
    // towards the centre's longitude and latitude there.
    return MatMul(RotationFromAngles(lon, lat), f);
}

Vector3 Cross(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vector3 Unit(Vector3 v) {
    const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector comes back unchanged instead of being divided by zero.
    return n > 0 ? Vector3{v.x / n, v.y / n, v.z / n} : v;
}

// The camera frame of the integrated user object: row 2 outwards along its radius, rows 0 and
// 1 from its velocity, in the true equator of its instant; the identity without one.
Matrix3 UserObjectCameraFrame() {
    Matrix3 b{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    const auto* d = static_cast<const IntegrationData*>(IntegrationRecord);
    if (!Sky->View.IntegrationRunning || !d || !CurrentUserObject.Data) return b;
    double P[9], N[9], zeta, z, theta, mean, dEpsilon, dPsi;
    precession(kJ2000, 0.0, d->targetDay, d->targetFraction, P, &zeta, &z, &theta);
    nutation(d->targetDay, d->targetFraction, N, &mean, &dEpsilon, &dPsi);
    // Precession acts first and so stands on the right. Position and velocity go through the same
    // product, since the cross products below need both in one frame.
    const Matrix3 np = MatMul(Load(N), Load(P));
    const Vector3 r = MatVec(np, {d->state[0], d->state[1], d->state[2]});
    const Vector3 v = MatVec(np, {d->state[3], d->state[4], d->state[5]});
    const Vector3 row2 = Unit(r);
    Vector3 row0, row1;
    // Near straight up or down the motion goes to row 1 instead of row 0. With r = (1,0,0) and v =
    // (0,1,0) this branch gives row0 = (0,0,-1) and row1 = (0,1,0); the other gives row0 = (0,1,0)
    // and row1 = (0,0,1). Either way row0 x row1 = row2, so the frame stays right-handed.
    if (std::fabs(std::fabs(Sky->CentreAltitude) - kHalfPi) < 1e-5) {
        const Vector3 n{-r.x, -r.y, -r.z};
        row0 = Unit(Cross(n, v));
        row1 = Unit(Cross(row0, n));
    } else {
        row1 = Unit(Cross(r, v));
        row0 = Unit(Cross(row1, row2));
    }
    return {{row0.x, row0.y, row0.z, row1.x, row1.y, row1.z, row2.x, row2.y, row2.z}};
}

Matrix3 CameraView() {
    SkyState& sky = *Sky;
    Matrix3 b = UserObjectCameraFrame();
    Store(sky.Server.RNBMatrix, b);
    const bool locked = sky.LockedObjectNumber != 0xFFFF && sky.LockState != 0;
    double lon, lat;
    if (locked) {
        // The locked number counts from 0 and CloseOrbitPlanet from 1, so number 2 matches planet
        // 3. The camera then looks straight down, and the equatorial centre follows through the
        // inverse of b.
        if (sky.LockedObjectType == 0 && sky.LockedObjectNumber + 1 == sky.View.CloseOrbitPlanet) {
            sky.CentreAzimuth = 0;
            sky.CentreAltitude = -kHalfPi;
            Vector3 d = RowTimes(Direction(0, -kHalfPi), b);
            VectorToAngles(d.x, d.y, d.z, &lon, &lat);
            sky.CentreRA = lon;
            sky.CentreDec = lat;
        } else {
            // Here the equatorial centre leads and azimuth and altitude follow through b; without
            // a lock the dependence runs the other way.
            Vector3 d = MatVec(b, Direction(sky.CentreRA, sky.CentreDec));
            VectorToAngles(d.x, d.y, d.z, &lon, &lat);
            sky.CentreAzimuth = lon;
            sky.CentreAltitude = lat;
        }
    } else {
        if (sky.View.EdgeView) {
            // The close-orbit planet's limb below the camera.
            const uint16_t planet = sky.View.CloseOrbitPlanet;
            const double diameter = planet >= 1 && planet <= 46 ? PlanetsCoords[planet - 1].angularDiameter : 0.0;
            sky.CentreAzimuth = 0;
            // Half the disc up from straight down: a diameter of 2.0 gives 1.0 - 1.5708 = -0.5708.
            // A planet outside 1 to 46 counts as diameter 0, which looks straight down.
            sky.CentreAltitude = diameter / 2.0 - kHalfPi;
        }
        Vector3 d = sky.View.ReferenceFrame == 4 ? Vector3{CameraDirection[0], CameraDirection[1], CameraDirection[2]}
                                                 : Direction(sky.CentreAzimuth, sky.CentreAltitude);
        d = RowTimes(d, b);
        VectorToAngles(d.x, d.y, d.z, &lon, &lat);
        sky.CentreRA = lon;
        sky.CentreDec = lat;
    }
    // Read from the right: equator to camera frame, then to the view centre, then the turn held in
    // CameraMatrix.
    return MatMul(Load(sky.CameraMatrix), MatMul(RotationFromAngles(sky.CentreAzimuth, sky.CentreAltitude), b));
}

}  // namespace

void ComputeViewMatrices() {
    SkyState& sky = *Sky;
    ServerSettings& s = sky.Server;
    // Projection 1 alone keeps this value; the other branches replace it.
    Matrix3 v = GetTransformationMatrix(sky.CentreAzimuth, sky.CentreAltitude);
    Matrix3 pn;
    switch (sky.View.Projection) {
        case 1:
            pn = Reduction(true, false);
            v = Transpose(v);
            // Rows 0 and 2 change sign together, which leaves the determinant as it was. Negating
            // a single row would mirror the picture.
            for (int k = 0; k < 3; ++k) {
                v.m[k] = -v.m[k];
                v.m[6 + k] = -v.m[6 + k];
            }
            break;
        case 2:
            switch (sky.View.ReferenceFrame) {
                case -1:
                    pn = Reduction(true, false);
                    v = RotationFromAngles(sky.CentreRA, sky.CentreDec);
                    for (int k = 0; k < 6; ++k) v.m[k] = -v.m[k];
                    break;
                case 1:
                    pn = Reduction(false, false);
                    v = FrameView(s.EquatorToEcliptic);
                    break;
                case 2:
                    pn = Reduction(false, false);
                    v = FrameView(s.EquatorToGalacticMatrix);
                    break;
                case 3:
                case 4:
                    pn = Reduction(true, false);
                    v = CameraView();
                    break;
                default:  // equatorial, and any frame not known here
                    pn = Reduction(true, false);
                    v = RotationFromAngles(sky.CentreRA, sky.CentreDec);
                    break;
            }
            break;
        default:
            pn = Reduction(false, true);
            v = RotationFromAngles(sky.CentreRA, sky.CentreDec);
            break;
    }
    // A J2000 vector has to be reduced before it is turned into the view, hence pn on the right.
    // Vectors already reduced need v alone.
    const Matrix3 vpn = MatMul(v, pn);
    Store(sky.EquatorialMatrix, v);
    Store(sky.PlanetMatrix, v);
    StoreQ15(sky.HorizonMatrixQ15, v);
    StoreQ15(sky.StarMatrixQ15, vpn);
    StoreQ15(sky.ProjectionMatrixQ15, pn);
    Store(sky.PrecessionNutationMatrix, Transpose(pn));
    StoreQ15(sky.AuxMatrixQ15, vpn);
    Store(sky.AuxMatrix, Transpose(vpn));
    Store(StarMatrixCopy, vpn);
    Store(PNMatrixCopy, pn);
    // StarMatrix takes pn without the view; the full product is in StarMatrixCopy and
    // StarMatrixQ15.
    Store(sky.StarMatrix, pn);
    // The state record is packed: its matrices go to the astronomical library as aligned copies.
    double h[9], b[9], r[9], ra = sky.CentreRA, dec = sky.CentreDec, az = sky.CentreAzimuth,
                             alt = sky.CentreAltitude;
    std::memcpy(h, s.HorizonToPlanetographic, sizeof h);
    std::memcpy(b, s.PlanetographicToEquator, sizeof b);
    std::memcpy(r, sky.View.Projection == 1 || sky.View.Projection == 2 ? s.ReductionMatrix : s.PrecessionMatrix,
                sizeof r);
    std::memcpy(sky.ScreenMatrix, r, sizeof r);
    // In projection 1 the horizontal centre leads and the equatorial one is overwritten. Otherwise
    // the equatorial centre leads, and azimuth and altitude change only with SurfaceFlag set.
    if (sky.View.Projection == 1) {
        FromAzmToRA(0, h, b, r, az, alt, &ra, &dec);
        sky.CentreRA = ra;
        sky.CentreDec = dec;
    } else if (s.SurfaceFlag) {
        FromRAToAzm(sky.View.Projection == 2 ? 0 : 1, h, b, r, ra, dec, &az, &alt);
        sky.CentreAzimuth = az;
        sky.CentreAltitude = alt;
    }
}

}  // namespace sky
