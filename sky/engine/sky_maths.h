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

Q15 RoundToQ15(double x);
Q15Matrix MatrixToQ15(Matrix3 m);
Q15Vector Q15MatVec(Q15Matrix m, Q15Vector v);
Vector3 MatVec(Matrix3 m, Vector3 v);
Matrix3 MatMul(Matrix3 a, Matrix3 b);
Matrix3 Transpose(Matrix3 a);
Matrix3 RotationFromAngles(double a, double b);
Matrix3 GetTransformationMatrix(double a, double b);
Matrix3 GetReductionMatrix(int16_t which, int16_t flag0, int16_t flag1, int32_t epochDay, double epochFraction,
                           int32_t day, double fraction);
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
