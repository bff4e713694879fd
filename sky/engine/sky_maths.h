// Fixed-point and double sky maths: Q15 directions, 32768-units-per-degree angles, 3 x 3 products.
#pragma once

#include <cstdint>

#include "ephemeris/EPHEM32.h"
#include "sky/engine/engine.h"

namespace sky {

using Q15 = int16_t;
struct Q15Vector {
    Q15 x, y, z;
};
struct Q15Matrix {
    Q15 m[9];  // row-major
};
struct Matrix3 {
    double m[9];  // row-major
};
struct Vector3 {
    double x, y, z;
};

#pragma pack(push, 1)
struct ViewKey {
    double RA;
    double Dec;
    int32_t ZoomRadius;
    int32_t CentreX;
    int32_t CentreY;
};
#pragma pack(pop)

// atan2 to within 1e-11 rad, several times faster than the C library's: the map projections
// take two per star. Reduced to |u| <= tan(15 degrees), where eight odd Taylor terms suffice.
inline double Atan2Fast(double y, double x) {
    const double ay = y < 0 ? -y : y, ax = x < 0 ? -x : x;
    if (ay == 0 && ax == 0) return 0;
    const bool steep = ay > ax;
    const double n = steep ? ax : ay, d = steep ? ay : ax;  // n / d in 0..1
    double t, base = 0;
    if (n > d * 0.26794919243112270) {  // beyond tan(15 degrees): turn back by 30 degrees
        t = (n * 1.73205080756887729 - d) / (n + d * 1.73205080756887729);
        base = 0.52359877559829887;
    } else {
        t = n / d;
    }
    // Estrin's scheme: the terms in pairs, so the chain is three products deep, not eight.
    const double u = t * t, u2 = u * u, u4 = u2 * u2;
    const double p01 = 1 - u * (1.0 / 3), p23 = 1.0 / 5 - u * (1.0 / 7);
    const double p45 = 1.0 / 9 - u * (1.0 / 11), p67 = 1.0 / 13 - u * (1.0 / 15);
    double a = t * ((p01 + u2 * p23) + u4 * (p45 + u2 * p67));
    a += base;
    if (steep) a = 1.57079632679489662 - a;
    if (x < 0) a = 3.14159265358979323846 - a;
    return y < 0 ? -a : a;
}

// One row of a Q15 product: the sum needs 33 bits for inputs that are not unit vectors; its
// low 16 bits are masked off before the shift, and it saturates at a magnitude of 32767.
inline Q15 Q15MatRow(const Q15* row, Q15Vector v) {
    const int64_t sum = static_cast<int64_t>(row[0]) * v.x + static_cast<int64_t>(row[1]) * v.y +
                        static_cast<int64_t>(row[2]) * v.z;
    const int64_t s = sum & ~static_cast<int64_t>(0xFFFF);
    if (s >= 0x40000000) return 32767;
    if (s <= -0x40000000) return -32767;
    return static_cast<Q15>(s >> 15);
}

Q15 RoundToQ15(double x);
Q15Matrix MatrixToQ15(Matrix3 m);
inline Q15Vector Q15MatVec(Q15Matrix m, Q15Vector v) {
    return {Q15MatRow(m.m, v), Q15MatRow(m.m + 3, v), Q15MatRow(m.m + 6, v)};
}
Vector3 MatVec(Matrix3 m, Vector3 v);
Matrix3 MatMul(Matrix3 a, Matrix3 b);
Matrix3 Transpose(Matrix3 a);
Matrix3 RotationFromAngles(double a, double b);
Matrix3 GetTransformationMatrix(double a, double b);
Matrix3 GetReductionMatrix(int16_t which, int16_t flag0, int16_t flag1, int32_t epochDay, double epochFraction,
                           int32_t day, double fraction);
// FixCos(longitude) where |y| <= |x|, else FixSin(longitude), for the longitude of (x, y)
// within a half turn either way.
int16_t FixAxisTrig(FixAngle longitude, int16_t x, int16_t y);
void VectorToAnglesQ15(Q15Vector v, FixAngle* longitude, FixAngle* latitude);
void VectorToAnglesQ15Exact(Q15Vector v, FixAngle* longitude, FixAngle* latitude);
void VectorToAnglesQ15Coarse(Q15Vector v, FixAngle* longitude, FixAngle* latitude);
void VectorToAngles(double x, double y, double z, double* longitude, double* latitude);
void TransformAnglesFix(int16_t useThird, const Fract* m1, const Fract* m2, const Fract* m3, FixAngle longitude,
                        FixAngle latitude, FixAngle* outLongitude, FixAngle* outLatitude);
void GetFieldOfView(double* fovX, double* fovY);
int ViewChanged(const ViewKey* key);

int IsUnitQ15Vector(Q15Vector v);
int IsUnitQ15Matrix(Q15Vector r0, Q15Vector r1, Q15Vector r2);
int IsUnitVector(double x, double y, double z);
int IsUnitMatrix(Vector3 r0, Vector3 r1, Vector3 r2);
void SnapQ15Axis(Q15Vector* v);
int NearlyEqual(double a, double b, int16_t n);
Q15Vector Q15VectorTimesMatrix(Matrix3 m, Q15Vector v);
Q15Vector Q15RotateFront(Q15Matrix m, Q15Vector v);
Q15Vector Q15RotateFrontTrunc(Q15Matrix m, Q15Vector v);

}  // namespace sky
