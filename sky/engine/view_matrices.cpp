// View matrices of a frame.
#include "sky/engine/view_matrices.h"

#include <cmath>
#include <cstring>

namespace sky {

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

Vector3 RowTimes(Vector3 v, const Matrix3& m) { return MatVec(Transpose(m), v); }

// V for an ecliptic or galactic view: the centre in the frame F, then F itself.
Matrix3 FrameView(const double frame[9]) {
    Matrix3 f = Load(frame);
    Vector3 c = MatVec(f, Direction(Sky->CentreRA, Sky->CentreDec));
    double lon, lat;
    VectorToAngles(c.x, c.y, c.z, &lon, &lat);
    return MatMul(RotationFromAngles(lon, lat), f);
}

Matrix3 CameraView() {
    SkyState& sky = *Sky;
    // The camera frame follows the user object's integration; until that is running the
    // camera frame is the equatorial one.
    Matrix3 b{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    Store(sky.Server.RNBMatrix, b);
    const bool locked = sky.LockedObjectNumber != 0xFFFF && sky.LockState != 0;
    double lon, lat;
    if (locked) {
        if (sky.LockedObjectType == 0 && sky.LockedObjectNumber + 1 == sky.View.CloseOrbitPlanet) {
            sky.CentreAzimuth = 0;
            sky.CentreAltitude = -kHalfPi;
            Vector3 d = RowTimes(Direction(0, -kHalfPi), b);
            VectorToAngles(d.x, d.y, d.z, &lon, &lat);
            sky.CentreRA = lon;
            sky.CentreDec = lat;
        } else {
            Vector3 d = MatVec(b, Direction(sky.CentreRA, sky.CentreDec));
            VectorToAngles(d.x, d.y, d.z, &lon, &lat);
            sky.CentreAzimuth = lon;
            sky.CentreAltitude = lat;
        }
    } else {
        if (sky.View.EdgeView) {
            sky.CentreAzimuth = 0;
            sky.CentreAltitude = -kHalfPi;
        }
        Vector3 d = sky.View.ReferenceFrame == 4 ? Vector3{CameraDirection[0], CameraDirection[1], CameraDirection[2]}
                                                 : Direction(sky.CentreAzimuth, sky.CentreAltitude);
        d = RowTimes(d, b);
        VectorToAngles(d.x, d.y, d.z, &lon, &lat);
        sky.CentreRA = lon;
        sky.CentreDec = lat;
    }
    return MatMul(Load(sky.CameraMatrix), MatMul(RotationFromAngles(sky.CentreAzimuth, sky.CentreAltitude), b));
}

}  // namespace

void ComputeViewMatrices() {
    SkyState& sky = *Sky;
    ServerSettings& s = sky.Server;
    Matrix3 v = GetTransformationMatrix(sky.CentreAzimuth, sky.CentreAltitude);
    Matrix3 pn;
    switch (sky.View.Projection) {
        case 1:
            pn = Reduction(true, false);
            v = Transpose(v);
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
    Store(sky.StarMatrix, pn);
    // The state record is packed: its matrices go to the astronomical library as aligned copies.
    double h[9], b[9], r[9], ra = sky.CentreRA, dec = sky.CentreDec, az = sky.CentreAzimuth,
                             alt = sky.CentreAltitude;
    std::memcpy(h, s.HorizonToPlanetographic, sizeof h);
    std::memcpy(b, s.PlanetographicToEquator, sizeof b);
    std::memcpy(r, sky.View.Projection == 1 || sky.View.Projection == 2 ? s.ReductionMatrix : s.PrecessionMatrix,
                sizeof r);
    std::memcpy(sky.ScreenMatrix, r, sizeof r);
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
