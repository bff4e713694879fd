// Projection to screen.
#include "sky/engine/projection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sky/engine/star_corrections.h"

namespace sky {

// Turns direction vectors, with components scaled by 32767, into raster pixels for an orthographic
// view, a view linear in longitude and latitude, or a polar one. ProjectToScreen corrects the
// vector according to its mode, rotates it into the view's frame, takes angles where the view
// needs them and scales to pixels; the other Project methods each serve one view and apply no
// corrections. From ZoomFactor 50 up, star directions are rotated by double matrices, below that
// by Q15 ones. The matrices, pole row and vectors defined here are shared state that must be
// current beforehand. After a 0 result the outputs may be half written.
double StarMatrixCopy[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
double PNMatrixCopy[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// The polar view measures y from this row, but x from RasterContext.CentreX.
int32_t PoleScreenY = 0;
// The observer's velocity as a fraction of light speed, with 32767 for 1; the earth's orbital
// speed, about 0.0001, is some 3 units.
int16_t ObserverVelocityQ15[3] = {0, 0, 0};
int16_t StarEpochEights = 0;
int16_t SunVectorQ8[3] = {0, 0, 0};

namespace {

constexpr double kHalfPi = 1.570796326794895;
constexpr double kPi = 3.14159265358979;

// Products reach 2^31 for a half turn of longitude; 64 bits keep them clear of overflow.
int32_t Scale(int64_t value) { return static_cast<int32_t>((value * Sky->ScreenScale) >> Sky->ScreenScaleShift); }

// The state record is packed, so its matrices are copied out rather than read in place.
Matrix3 Load(const void* m) {
    Matrix3 r;
    std::memcpy(r.m, m, sizeof r.m);
    return r;
}

Q15Matrix LoadQ15(const void* m) {
    Q15Matrix r;
    std::memcpy(r.m, m, sizeof r.m);
    return r;
}

// Only the result is rounded, so the matrix keeps its full precision, yet one unit of the answer
// is still about 6 arc seconds.
Q15Vector RotateDouble(const void* m, Q15Vector v) {
    Vector3 r = MatVec(Load(m), {static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)});
    return {RoundToQ15(r.x), RoundToQ15(r.y), RoundToQ15(r.z)};
}

bool RowInside(int32_t y) { return y > 0 && y < static_cast<int32_t>(RasterContext.Height); }
bool ColumnInside(int32_t x) { return x > 0 && x < static_cast<int32_t>(RasterContext.Width); }

// Corrects by one turn at most: 350 - 10 = 340 degrees becomes -20. A difference beyond one and a
// half turns would stay out of range.
FixAngle WrapHalfTurn(FixAngle d) {
    if (d < -kFix180) return d + kFix360;
    if (d > kFix180) return d - kFix360;
    return d;
}

// Whether a direction in the map frame lies outside the polar view's hemisphere, told without
// its angles: two units or more off the pole axis, the latitude is below 0 exactly when z is
// (nearer the axis, the fold at the poles may turn it).
bool OutsidePolarHemisphere(FixAngle referenceLatitude, Q15Vector v) {
    // Too near the axis for z to decide, so the answer is no and the sign test on phi in
    // PolarFromAngles settles it.
    if (std::max(std::abs(v.x), std::abs(v.y)) < 2) return false;
    return referenceLatitude >= 0 ? v.z < 0 : v.z >= 0;
}

int32_t PolarFromAngles(FixAngle referenceLatitude, FixAngle lambda, FixAngle phi, int32_t* x, int32_t* y,
                        int32_t clip) {
    int32_t rho;
    if (referenceLatitude >= 0) {
        if (phi < 0) return 0;
        rho = (kFix90 - phi) / 90;
        *x = RasterContext.CentreX - Scale((FixSin(lambda) * rho) >> 15);
    } else {
        if (phi >= 0) return 0;
        // Here rho is negative: phi of -60 degrees gives -(30 / 90). The plus sign in x cancels
        // that, so x runs the same way as in the north, while y falls on the opposite side of the
        // pole.
        rho = -((phi + kFix90) / 90);
        *x = RasterContext.CentreX + Scale((FixSin(lambda) * rho) >> 15);
    }
    if (clip && !ColumnInside(*x)) return 0;
    *y = PoleScreenY + Scale((FixCos(lambda) * rho) >> 15);
    if (clip && !RowInside(*y)) return 0;
    return 1;
}

}  // namespace

void ApplyStarCorrections(Q15Vector* v, Q15Vector m, int16_t p) {
    const int16_t motion[3] = {m.x, m.y, m.z};
    CorrectStarDirection(v, motion, p);
}

void ApplyAberration(Q15Vector* v) {
    int32_t c[3] = {v->x + ObserverVelocityQ15[0], v->y + ObserverVelocityQ15[1], v->z + ObserverVelocityQ15[2]};
    Renormalise(c, v);
}

void ApplyStarCorrectionsPrecise(double v[3], Q15Vector m, int16_t p) {
    const ServerSettings& s = Sky->Server;
    if (Sky->Options.ProperMotionCorrection) {
        // Julian years since JD 2451545.0; JD 2455197.5 gives 10. The one option governs both
        // proper motion and parallax, as they are added together below.
        double t = (s.JDDay + s.JDFraction - 2451545.0) / 365.25;
        const double motion[3] = {static_cast<double>(m.x), static_cast<double>(m.y), static_cast<double>(m.z)};
        for (int i = 0; i < 3; ++i)
            v[i] += motion[i] / 536870912.0 * t + SunVectorQ8[i] / 256.0 * (p / 2147483648.0);
    }
    if ((s.CentreType == 0 || s.CentreType == 1) && s.CentreObject >= 1 && s.CentreObject <= 10) {
        double beta[3];
        for (int i = 0; i < 3; ++i)
            beta[i] = ObserverVelocityQ15[i] / 32767.0;
        double dot = v[0] * beta[0] + v[1] * beta[1] + v[2] * beta[2];
        // Dividing by 1 + dot takes back, to first order, the length gained by adding the
        // velocity, so a unit vector stays close to unit length without a square root.
        for (int i = 0; i < 3; ++i) v[i] = (v[i] + beta[i]) / (1 + dot);
    }
}

int32_t ProjectOrthographic(Q15Vector v, int32_t* x, int32_t* y, int32_t frontOnly, int32_t clip, int32_t starFrame) {
    Q15Vector r;
    if (!starFrame) r = Q15MatVec(LoadQ15(Sky->HorizonMatrixQ15), v);
    else if (ZoomFactor >= 50) r = RotateDouble(StarMatrixCopy, v);
    else r = Q15MatVec(LoadQ15(Sky->StarMatrixQ15), v);
    if (frontOnly && r.z < 0) return 0;
    *y = RasterContext.CentreY + Scale(-r.y);
    if (clip && !RowInside(*y)) return 0;
    *x = RasterContext.CentreX + Scale(-r.x);
    if (clip && !ColumnInside(*x)) return 0;
    return 1;
}

// Both axes are linear in angle, with no stretching of latitude toward the poles, and longitude
// grows to the left. Pass useMatrix as 0 only for a vector already in the map frame.
int32_t ProjectMercator(FixAngle referenceLongitude, FixAngle referenceLatitude, Q15Vector v, int32_t* x, int32_t* y,
                        int32_t clip, int32_t useMatrix) {
    if (useMatrix)
        v = ZoomFactor >= 50 ? RotateDouble(PNMatrixCopy, v) : Q15MatVec(LoadQ15(Sky->ProjectionMatrixQ15), v);
    FixAngle lambda, phi;
    VectorToAnglesQ15Exact(v, &lambda, &phi);
    FixAngle d = WrapHalfTurn(referenceLongitude - lambda);
    *x = RasterContext.CentreX + Scale(d / 90);
    if (clip && !ColumnInside(*x)) return 0;
    *y = RasterContext.CentreY + Scale((referenceLatitude - phi) / 90);
    if (clip && !RowInside(*y)) return 0;
    return 1;
}

// Applies no matrix, so v must already be in the map frame. The hemisphere test comes first to
// spare the angle conversion, and it rejects points even when clip is 0.
int32_t ProjectPolar(FixAngle referenceLongitude, FixAngle referenceLatitude, Q15Vector v, int32_t* x, int32_t* y,
                     int32_t clip, int32_t) {
    if (OutsidePolarHemisphere(referenceLatitude, v)) return 0;
    FixAngle lambda, phi;
    VectorToAnglesQ15(v, &lambda, &phi);
    return PolarFromAngles(referenceLatitude, lambda - referenceLongitude, phi, x, y, clip);
}

int32_t ProjectToScreen(FixAngle referenceLongitude, FixAngle referenceLatitude, int16_t mode, Q15Vector v,
                        Q15Vector properMotion, int16_t parallax, int32_t clip, ScreenPoint* out) {
    // Mode 2 takes proper motion, parallax and aberration, mode 3 aberration alone. Other modes go
    // uncorrected, and mode 1 also selects a different matrix in projections 1 and 2.
    if (mode == 2 && (Sky->Options.ProperMotionCorrection || AberrationApplies()))
        ApplyStarCorrections(&v, properMotion, parallax);
    else if (mode == 3 && AberrationApplies())
        ApplyAberration(&v);
    const int32_t cx = RasterContext.CentreX, cy = RasterContext.CentreY;
    switch (Sky->View.Projection) {
        case 1:
        case 2: {
            Q15Vector r;
            if (ZoomFactor >= 50) r = RotateDouble(mode == 1 ? Sky->EquatorialMatrix : StarMatrixCopy, v);
            else r = Q15MatVec(LoadQ15(mode == 1 ? Sky->HorizonMatrixQ15 : Sky->StarMatrixQ15), v);
            if (clip && r.z < 0) return 0;
            out->y = cy + Scale(-r.y);
            if (clip && !RowInside(out->y)) return 0;
            out->x = cx + Scale(-r.x);
            break;
        }
        case 3:
            // Here the angles stay in double down to the pixel, and the view centre comes from
            // CentreRA and CentreDec; the reference angles passed in serve only the lower zooms.
            if (ZoomFactor >= 50) {
                Vector3 r = MatVec(Load(PNMatrixCopy), {v.x / 32767.0, v.y / 32767.0, v.z / 32767.0});
                double lambda, phi;
                VectorToAngles(r.x, r.y, r.z, &lambda, &phi);
                out->y = cy + static_cast<int32_t>((Sky->CentreDec - phi) * PixelsPerRadian);
                if (clip && !RowInside(out->y)) return 0;
                double d = Sky->CentreRA - lambda;
                // With CentreRA 0.1 and lambda 6.2, d is -6.1 and becomes about 0.18; without the
                // turn added, a neighbour across zero longitude would land far off the raster.
                if (d < -kPi) d += 2 * kPi;
                else if (d > kPi) d -= 2 * kPi;
                out->x = cx + static_cast<int32_t>(PixelsPerRadian * d);
            } else {
                Q15Vector r = Q15MatVec(LoadQ15(Sky->ProjectionMatrixQ15), v);
                FixAngle lambda, phi;
                VectorToAnglesQ15(r, &lambda, &phi);
                out->y = cy + Scale((referenceLatitude - phi) / 90);
                if (clip && !RowInside(out->y)) return 0;
                out->x = cx + Scale(WrapHalfTurn(referenceLongitude - lambda) / 90);
            }
            break;
        case 4:
            if (ZoomFactor >= 50) {
                Vector3 r = MatVec(Load(PNMatrixCopy), {v.x / 32767.0, v.y / 32767.0, v.z / 32767.0});
                double lambda, phi, rho;
                VectorToAngles(r.x, r.y, r.z, &lambda, &phi);
                lambda -= Sky->CentreRA;
                if (Sky->CentreDec >= 0) {
                    if (phi < 0) return 0;
                    rho = kHalfPi - phi;
                    out->x = cx - static_cast<int32_t>(std::sin(lambda) * PixelsPerRadian * rho);
                } else {
                    if (phi >= 0) return 0;
                    rho = -(phi + kHalfPi);
                    out->x = cx + static_cast<int32_t>(std::sin(lambda) * PixelsPerRadian * rho);
                }
                out->y = PoleScreenY + static_cast<int32_t>(std::cos(lambda) * PixelsPerRadian * rho);
                if (clip && !RowInside(out->y)) return 0;
            } else {
                Q15Vector r = Q15MatVec(LoadQ15(Sky->ProjectionMatrixQ15), v);
                if (OutsidePolarHemisphere(referenceLatitude, r)) return 0;
                FixAngle lambda, phi;
                VectorToAnglesQ15(r, &lambda, &phi);
                if (!PolarFromAngles(referenceLatitude, lambda - referenceLongitude, phi, &out->x, &out->y, clip))
                    return 0;
            }
            break;
        default: return 0;
    }
    // Without clip the caller can receive coordinates off the raster, negative ones included.
    if (clip && !ColumnInside(out->x)) return 0;
    return 1;
}

}  // namespace sky
