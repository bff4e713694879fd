// Fixed-point and double sky maths.
#include "sky/engine/sky_maths.h"

#include <cmath>
#include <cstdlib>

namespace sky {

namespace {
// Turns directions into angle pairs and back, in Q15 and in double, builds and applies row-major 3
// by 3 matrices, and measures the current view. The vector-to-angle functions share one path: they
// settle the poles first, take the longitude, derive the latitude from it and the larger of x and
// y, fold that latitude into a quarter turn either side of zero, and bring the longitude to 0 up
// to a full turn. Results go back through return values or output pointers; the view functions
// read Sky and RasterContext without changing them.
constexpr double kRadToFix = 1877410.807305;  // 32767 * 180 / pi, as the angle tables expect
constexpr double kHalfPi = 1.570796326794895;
constexpr double kPi = 3.14159265358979;
constexpr double kTwoPi = 6.28318530717958;

// The cast cuts toward zero, so the result can be one unit short in magnitude.
FixAngle RadiansToFix(double r) { return static_cast<FixAngle>(r * kRadToFix); }

// Sums of three Q15 products need 33 bits for inputs that are not unit vectors.
int64_t RowSum(const Q15* row, Q15Vector v) {
    // Three products of 32767 by 32767 add up to 3221028867, past the 2147483647 an int32_t holds.
    return static_cast<int64_t>(row[0]) * v.x + static_cast<int64_t>(row[1]) * v.y +
           static_cast<int64_t>(row[2]) * v.z;
}

// The range is symmetric: -32768 is not returned, so a result can be negated without overflow.
Q15 Saturate(int64_t value) {
    if (value > 32767) return 32767;
    if (value < -32767) return -32767;
    return static_cast<Q15>(value);
}

// Undoes the half turn that appears when the latitude was taken with a negative x or y. For x
// -20000, y 0, z 20000 the longitude is 180 degrees, the arctangent gives -135, and adding 180
// yields 45.
FixAngle FoldLatitude(FixAngle latitude) {
    if (latitude > kFix90) return latitude - kFix180;
    if (latitude < -kFix90) return latitude + kFix180;
    return latitude;
}
}  // namespace

// Rounds halves away from zero by working on the magnitude: -2.5 becomes 3.0 after the addition
// and returns as -3.
Q15 RoundToQ15(double x) {
    double sign = x < 0 ? -1.0 : 1.0;
    double v = std::fabs(x) + 0.5;
    // NaN saturates as well, rather than reaching an undefined conversion.
    int32_t magnitude = !(v <= 32767.0) ? 32767 : static_cast<int32_t>(v);
    return static_cast<Q15>(sign * magnitude);
}

Q15Matrix MatrixToQ15(Matrix3 m) {
    Q15Matrix q{};
    // The scale is 32767 rather than 32768, so that an element of 1.0 still fits.
    for (int i = 0; i < 9; ++i) q.m[i] = RoundToQ15(m.m[i] * 32767.0);
    return q;
}

Vector3 MatVec(Matrix3 m, Vector3 v) {
    const double* a = m.m;
    return {a[0] * v.x + a[1] * v.y + a[2] * v.z, a[3] * v.x + a[4] * v.y + a[5] * v.z,
            a[6] * v.x + a[7] * v.y + a[8] * v.z};
}

// The product applies b first and then a when it multiplies a column vector.
Matrix3 MatMul(Matrix3 a, Matrix3 b) {
    Matrix3 c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += a.m[3 * i + k] * b.m[3 * k + j];
            c.m[3 * i + j] = s;
        }
    return c;
}

// For a pure rotation this is also the inverse.
Matrix3 Transpose(Matrix3 a) {
    Matrix3 t{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t.m[3 * i + j] = a.m[3 * j + i];
    return t;
}

// The third row is the direction of longitude a and latitude b, so that direction maps to (0, 0,
// 1); the first two rows point toward growing longitude and latitude.
Matrix3 RotationFromAngles(double a, double b) {
    if (std::fabs(std::fabs(b) - kHalfPi) >= 1e-5) {
        double sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
        return {{-sa, ca, 0, -sb * ca, -sb * sa, cb, cb * ca, cb * sa, sb}};
    }
    // Within 1e-5 of a pole a is ignored. The fixed matrices equal the general formula with a at a
    // quarter turn for the north pole and minus a quarter turn for the south.
    if (b >= 0) return {{-1, 0, 0, 0, -1, 0, 0, 0, 1}};
    return {{1, 0, 0, 0, -1, 0, 0, 0, -1}};
}

Matrix3 GetTransformationMatrix(double a, double b) {
    Matrix3 s{};
    // Sky must be set, as its server settings are passed on.
    InitTransformationMatrix(a, b, s.m, &Sky->Server);
    return s;
}

Matrix3 GetReductionMatrix(int16_t which, int16_t flag0, int16_t flag1, int32_t epochDay, double epochFraction,
                           int32_t day, double fraction) {
    Matrix3 n{}, p{}, np{};
    Fract npf[9];
    double meanObliquity, nutationObliquity, nutationLongitude;
    reduction_matrix(flag0, flag1, epochDay, epochFraction, day, fraction, n.m, p.m, np.m, npf, &meanObliquity,
                     &nutationObliquity, &nutationLongitude);
    // The routine fills all its outputs at once; just one of these two matrices is kept.
    return which == 0 ? p : np;
}

void VectorToAnglesQ15(Q15Vector v, FixAngle* longitude, FixAngle* latitude) {
    // Longitude has no meaning on the axis, so it is set to 0. A zero vector also ends here and
    // reports the north pole.
    if (v.x == 0 && v.y == 0) {
        *longitude = 0;
        *latitude = v.z >= 0 ? kFix90 : -kFix90;
        return;
    }
    FixAngle lon = v.x == 0 ? (v.y > 0 ? kFix90 : -kFix90) : RadiansToFix(Atan2Fast(v.y, v.x));
    FixAngle lat = 0;
    if (v.z != 0) {
        // This must make the same choice as FixAxisTrig. Since x is r cos(lon) and y is r
        // sin(lon), either pairing gives the ratio z / r, and the larger component loses the least
        // precision.
        const int16_t across = std::abs(v.y) <= std::abs(v.x) ? v.x : v.y;
        lat = RadiansToFix(Atan2Fast((FixAxisTrig(lon, v.x, v.y) * v.z) >> 15, across));
    }
    *latitude = FoldLatitude(lat);
    *longitude = lon < 0 ? lon + kFix360 : lon;
}

void VectorToAnglesQ15Exact(Q15Vector v, FixAngle* longitude, FixAngle* latitude) {
    if (v.x == 0 && v.y == 0) {
        *longitude = 0;
        *latitude = v.z >= 0 ? kFix90 : -kFix90;
        return;
    }
    double lambda = v.x == 0 ? (v.y > 0 ? kHalfPi : -kHalfPi) : Atan2Fast(v.y, v.x);
    FixAngle lat = 0;
    if (v.z != 0) {
        // atan2(cos(lambda) z, x) is atan2(z, r) turned into x's half-plane (r the length in
        // the equator's plane), and atan2(sin(lambda) z, y) likewise for y.
        const double r = std::sqrt(double(v.x) * v.x + double(v.y) * v.y);
        const bool negative = std::abs(v.y) <= std::abs(v.x) ? v.x < 0 : v.y < 0;
        // Negating both arguments turns the angle by half a turn, which FoldLatitude takes out
        // again. The cut to fixed point happens before that fold, so it can act in the opposite
        // direction from the unturned case.
        lat = RadiansToFix(negative ? Atan2Fast(-v.z, -r) : Atan2Fast(v.z, r));
    }
    FixAngle lon = v.x == 0 ? (v.y > 0 ? kFix90 : -kFix90) : RadiansToFix(lambda);
    *latitude = FoldLatitude(lat);
    *longitude = lon < 0 ? lon + kFix360 : lon;
}

void VectorToAnglesQ15Coarse(Q15Vector v, FixAngle* longitude, FixAngle* latitude) {
    // Whole degrees at 32767 units per degree, as the coarse tables were built.
    constexpr FixAngle kPole = 2949030, kHalf = 5898060, kFull = 11796120;
    if (v.x == 0 && v.y == 0) {
        *longitude = 0;
        *latitude = v.z >= 0 ? kPole : -kPole;
        return;
    }
    // Longitude and latitude both come from the fixed-point routines, and the constants above
    // replace kFix90 and its multiples throughout.
    FixAngle lon = FixAtan2(v.y, v.x);
    FixAngle lat;
    if (std::abs(v.y) <= std::abs(v.x))
        lat = FixAtan2(static_cast<int16_t>((FixCos(lon) * v.z) >> 15), v.x);
    else
        lat = FixAtan2(static_cast<int16_t>((FixSin(lon) * v.z) >> 15), v.y);
    if (lat > kPole) lat -= kHalf;
    else if (lat < -kPole) lat += kHalf;
    *latitude = lat;
    *longitude = lon < 0 ? lon + kFull : lon;
}

void VectorToAngles(double x, double y, double z, double* longitude, double* latitude) {
    if (x == 0 && y == 0) {
        *longitude = 0;
        *latitude = z >= 0 ? kHalfPi : -kHalfPi;
        return;
    }
    double lon = x == 0 ? (y > 0 ? kHalfPi : -kHalfPi) : std::atan2(y, x);
    double lat = 0;
    if (z != 0) {
        // Near x = 0 both cos(lon) and x are tiny and their ratio is unreliable, so the larger
        // axis is used.
        if (std::fabs(y) <= std::fabs(x)) lat = std::atan2(std::cos(lon) * z, x);
        else lat = std::atan2(std::sin(lon) * z, y);
    }
    if (lat > kHalfPi) lat -= kPi;
    else if (lat < -kHalfPi) lat += kPi;
    *latitude = lat;
    *longitude = lon < 0 ? lon + kTwoPi : lon;
}

void TransformAnglesFix(int16_t useThird, const Fract* m1, const Fract* m2, const Fract* m3, FixAngle longitude,
                        FixAngle latitude, FixAngle* outLongitude, FixAngle* outLatitude) {
    int32_t cl = FixCos(latitude);
    // All three components must share one scale: a Q15 product shifted right by 3 and a single Q15
    // value shifted left by 12 both have 27 fraction bits. Full-scale inputs give 134209536 and
    // 134213632. Longitude runs the opposite way here because y is negated. The unsigned cast
    // keeps the left shift of a negative sine defined.
    Fract v[3] = {(cl * FixCos(longitude)) >> 3, (-(cl * FixSin(longitude))) >> 3,
                  static_cast<Fract>(static_cast<uint32_t>(static_cast<int32_t>(FixSin(latitude))) << 12)};
    Fract w[3];
    mprodFract(m1, v, w, 3, 3, 1);
    mprodFract(m2, w, v, 3, 3, 1);
    if (useThird) {
        // Here the vector is a row on the left, so m3 acts as its transpose, unlike m1 and m2. The
        // result is copied back so that psfScreen reads v in either case.
        mprodFract(v, m3, w, 1, 3, 3);
        for (int i = 0; i < 3; ++i) v[i] = w[i];
    }
    Fixed lon, lat;
    psfScreen(v, &lon, &lat);
    *outLongitude = static_cast<FixAngle>(lon * 28.64788975654119);
    *outLatitude = static_cast<FixAngle>(lat * 28.64788975654119);
}

void GetFieldOfView(double* fovX, double* fovY) {
    const int32_t w = RasterContext.CentreX, h = RasterContext.CentreY, r = Sky->ZoomRadius;
    // With no radius, or with a projection not listed below, the outputs keep the caller's values.
    if (r <= 0) return;
    // CentreX and CentreY serve as half the width and height. Half 200 with radius 400 gives 60
    // degrees by arc and 90 by linear; from half = r on, both stop at 180, which also keeps asin
    // within its domain.
    auto arc = [r](int32_t half) { return half >= r ? kPi : 2.0 * std::asin(static_cast<double>(half) / r); };
    auto linear = [r](int32_t half) { return half >= r ? kPi : static_cast<double>(half) / r * kPi; };
    switch (Sky->View.Projection) {
        case 1:
        case 2:
            *fovX = arc(w);
            *fovY = arc(h);
            break;
        // The width may span the full circle: half 600 with radius 400 gives 270 degrees, and 800
        // reaches 360.
        case 3:
            *fovX = w / 2 >= r ? kTwoPi : static_cast<double>(w) / r * kPi;
            *fovY = linear(h);
            break;
        case 4:
            // Equidistant from the pole: R pixels per quarter turn of polar distance.
            *fovX = linear(w);
            *fovY = linear(h);
            break;
        default: break;
    }
}

// The comparison is exact, so the key has to hold unrounded copies of the view's values. A change
// of projection alone returns 0.
int ViewChanged(const ViewKey* key) {
    if (key->RA != Sky->CentreRA || key->Dec != Sky->CentreDec) return 1;
    if (key->ZoomRadius != Sky->ZoomRadius) return 1;
    return key->CentreX != RasterContext.CentreX || key->CentreY != RasterContext.CentreY;
}

int IsUnitQ15Vector(Q15Vector v) {
    double length = std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y +
                              static_cast<double>(v.z) * v.z);
    // One unit of slack each way absorbs rounding: (23170, 23170, 0) has length 32767.3 and
    // passes.
    return length >= 32766.0 && length <= 32768.0;
}

int IsUnitQ15Matrix(Q15Vector r0, Q15Vector r1, Q15Vector r2) {
    // Only the row lengths are checked, not whether the rows are perpendicular.
    return IsUnitQ15Vector(r0) && IsUnitQ15Vector(r1) && IsUnitQ15Vector(r2);
}

int IsUnitVector(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z) == 1.0; }

int IsUnitMatrix(Vector3 r0, Vector3 r1, Vector3 r2) {
    return IsUnitVector(r0.x, r0.y, r0.z) && IsUnitVector(r1.x, r1.y, r1.z) && IsUnitVector(r2.x, r2.y, r2.z);
}

void SnapQ15Axis(Q15Vector* v) {
    // A component at full scale leaves no room for the others, so what remains in them is rounding
    // and is cleared.
    if (std::abs(v->x) == 32767) v->y = v->z = 0;
    else if (std::abs(v->y) == 32767) v->x = v->z = 0;
    else if (std::abs(v->z) == 32767) v->x = v->y = 0;
}

// n counts decimal places: with n = 3 the values must differ by less than 0.001. A NaN compares as
// not equal.
int NearlyEqual(double a, double b, int16_t n) { return std::fabs(a - b) < 1.0 / std::pow(10.0, n); }

Q15Vector Q15VectorTimesMatrix(Matrix3 m, Q15Vector v) {
    // The vector is multiplied as a column on the right. The matrix is unscaled, so the result
    // keeps the Q15 scale.
    Vector3 r = MatVec(m, {static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)});
    return {RoundToQ15(r.x), RoundToQ15(r.y), RoundToQ15(r.z)};
}

Q15Vector Q15RotateFront(Q15Matrix m, Q15Vector v) {
    auto component = [](int64_t sum) -> Q15 {
        // Masking rounds down to a multiple of 65536, so results are even: a sum of 100000 becomes
        // 65536 and returns 2.
        int64_t s = sum & ~static_cast<int64_t>(0xFFFF);
        if (s == 0x40000000) return 32767;
        if (s == -0x40000000) return -32767;
        return Saturate(s >> 15);  // sums past a unit vector saturate instead of wrapping
    };
    int64_t third = RowSum(m.m + 6, v);
    // A negative third component means the direction is behind the view; z = -1000 marks that, and
    // callers must test it before using x and y. A sum of -1 already counts as behind.
    if ((third & ~static_cast<int64_t>(0xFFFF)) < 0) return {0, 0, -1000};
    return {component(RowSum(m.m, v)), component(RowSum(m.m + 3, v)), component(third)};
}

Q15Vector Q15RotateFrontTrunc(Q15Matrix m, Q15Vector v) {
    int64_t third = RowSum(m.m + 6, v);
    // Depth must reach one whole unit here: a sum of 20000 is rejected, while Q15RotateFront keeps
    // it with z = 0.
    if (third < 32768) return {0, 0, -1000};
    // Division cuts toward zero and keeps odd values: 100000 gives 3 and -40000 gives -1.
    return {Saturate(RowSum(m.m, v) / 32768), Saturate(RowSum(m.m + 3, v) / 32768), Saturate(third / 32768)};
}

}  // namespace sky
