// Matrices (row vectors, p' = p . M), vectors and the stack of temporary matrices.
#include <cstring>

#include "platform/renderware/internal.h"

namespace rwl {

// Does the engine's matrix and vector arithmetic, and wraps it in C calls that check their pointer
// arguments before working. The translate, scale and rotate calls each build a matrix of their own
// and hand it to Combine, which replaces the target or multiplies onto it. Multiply and Invert
// calculate in double precision and round to float at the end. Temporary matrices come from one
// fixed stack shared by the whole process, so pushes and pops have to pair up.
void Identity(RwMatrix4d& m) {
    m = RwMatrix4d{};
}

RwMatrix4d Multiply(const RwMatrix4d& a, const RwMatrix4d& b) {
    // The product is built in a local, so the caller may assign it to one of the operands, as
    // Combine does.
    RwMatrix4d r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += static_cast<double>(a.m[i][k]) * b.m[k][j];
            r.m[i][j] = static_cast<float>(s);
        }
    return r;
}

// Gauss-Jordan with partial pivoting, in double precision.
bool Invert(const RwMatrix4d& m, RwMatrix4d& result) {
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = m.m[i][j];
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        // No usable pivot means the matrix counts as singular. Nothing has been written to result
        // yet, so a failed call leaves it as it was.
        if (std::fabs(a[pivot][col]) < 1e-12) return false;
        if (pivot != col)
            for (int j = 0; j < 8; ++j) std::swap(a[pivot][j], a[col][j]);
        double inv = 1.0 / a[col][col];
        for (int j = 0; j < 8; ++j) a[col][j] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            // Copied out because the loop below sets a[r][col] to zero on its way and still needs
            // the old value for the later columns.
            double f = a[r][col];
            if (f == 0) continue;
            for (int j = 0; j < 8; ++j) a[r][j] -= f * a[col][j];
        }
    }
    // The left half has been reduced to the identity, which leaves the inverse in the right half.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) result.m[i][j] = static_cast<float>(a[i][j + 4]);
    return true;
}

RwMatrix4d Translation(float x, float y, float z) {
    RwMatrix4d t;
    Identity(t);
    // With row vectors the translation sits in the bottom row, where Point adds it and Direction
    // ignores it.
    t.m[3][0] = x;
    t.m[3][1] = y;
    t.m[3][2] = z;
    return t;
}

// Rodrigues' formula, laid out for row vectors: v' = v . R turns v right-handedly about axis.
RwMatrix4d Rotation(RwV3d axis, float degrees) {
    RwMatrix4d r;
    Identity(r);
    double len = std::sqrt(static_cast<double>(axis.x) * axis.x + static_cast<double>(axis.y) * axis.y +
                           static_cast<double>(axis.z) * axis.z);
    if (len == 0) return r;
    double x = axis.x / len, y = axis.y / len, z = axis.z / len;
    double a = degrees * 3.14159265358979323846 / 180.0;
    double c = std::cos(a), s = std::sin(a), t = 1 - c;
    // For 90 degrees about z, c is 0 and s is 1, so m[0][1] is 1 and m[1][0] is -1: the x axis (1,
    // 0, 0) turns to (0, 1, 0).
    r.m[0][0] = static_cast<float>(t * x * x + c);
    r.m[0][1] = static_cast<float>(t * x * y + s * z);
    r.m[0][2] = static_cast<float>(t * x * z - s * y);
    r.m[1][0] = static_cast<float>(t * x * y - s * z);
    r.m[1][1] = static_cast<float>(t * y * y + c);
    r.m[1][2] = static_cast<float>(t * y * z + s * x);
    r.m[2][0] = static_cast<float>(t * x * z + s * y);
    r.m[2][1] = static_cast<float>(t * y * z - s * x);
    r.m[2][2] = static_cast<float>(t * z * z + c);
    return r;
}

// Takes the last column to be 0, 0, 0, 1: no w is calculated or divided by, so a projective matrix
// would give wrong points.
RwV3d Point(const RwV3d& p, const RwMatrix4d& m) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

RwV3d Direction(const RwV3d& v, const RwMatrix4d& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

// Covers the upper 3 x 3 only. The sign tells a mirroring transform, such as -1 for a scale of
// (-1, 1, 1), and PickClump uses it to flip its inside test.
float Determinant3(const RwMatrix4d& m) {
    const auto& a = m.m;
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// Doubling x takes the normal (1, 1, 0) to (0.5, 1, 0), still at right angles to the face
// direction (1, -1, 0), which becomes (2, -1, 0). Results are not unit length, so callers
// normalise them again. A singular matrix yields the identity, which leaves normals unchanged.
RwMatrix4d NormalMatrix(const RwMatrix4d& m) {
    RwMatrix4d linear = m, inverse, n;
    linear.m[3][0] = linear.m[3][1] = linear.m[3][2] = 0;
    Identity(n);
    if (!Invert(linear, inverse)) return n;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) n.m[i][j] = inverse.m[j][i];
    return n;
}

bool Combine(RwMatrix4d& target, const RwMatrix4d& n, int combine) {
    if (combine == rwREPLACE) {
        target = n;
        return true;
    }
    // The right-hand factor acts last on row vectors, so n takes effect after whatever target
    // already does.
    if (combine == rwPOSTCONCAT) {
        target = Multiply(target, n);
        return true;
    }
    return false;
}

namespace {
constexpr int kScratchDepth = 16;
RwMatrix4d scratch[kScratchDepth];
int scratchTop = 0;
}  // namespace

}  // namespace rwl

using namespace rwl;

extern "C" {

RwMatrix4d* RwCreateMatrix(void) {
    auto* m = new RwMatrix4d;
    Identity(*m);
    return m;
}

RwBool RwDestroyMatrix(RwMatrix4d* matrix) {
    if (!matrix) return 0;
    delete matrix;
    return 1;
}

RwMatrix4d* RwCopyMatrix(const RwMatrix4d* source, RwMatrix4d* destination) {
    if (!source || !destination) return nullptr;
    *destination = *source;
    return destination;
}

RwMatrix4d* RwIdentityMatrix(RwMatrix4d* matrix) {
    if (!matrix) return nullptr;
    Identity(*matrix);
    return matrix;
}

RwMatrix4d* RwGetMatrixElements(const RwMatrix4d* matrix, RwReal elements[16]) {
    if (!matrix || !elements) return nullptr;
    // Elements go row by row, so the translation is at 12, 13 and 14.
    std::memcpy(elements, matrix->m, sizeof matrix->m);
    return const_cast<RwMatrix4d*>(matrix);
}

RwMatrix4d* RwSetMatrixElements(RwMatrix4d* matrix, const RwReal elements[16]) {
    if (!matrix || !elements) return nullptr;
    std::memcpy(matrix->m, elements, sizeof matrix->m);
    return matrix;
}

RwMatrix4d* RwMultiplyMatrix(const RwMatrix4d* a, const RwMatrix4d* b, RwMatrix4d* result) {
    if (!a || !b || !result) return nullptr;
    *result = Multiply(*a, *b);
    return result;
}

RwMatrix4d* RwInvertMatrix(const RwMatrix4d* matrix, RwMatrix4d* result) {
    if (!matrix || !result) return nullptr;
    RwMatrix4d inverse;
    // The same matrix may be passed as source and result, because the source is no longer needed
    // once the inverse is complete.
    if (!Invert(*matrix, inverse)) return nullptr;
    *result = inverse;
    return result;
}

RwMatrix4d* RwTranslateMatrix(RwMatrix4d* matrix, RwReal x, RwReal y, RwReal z, RwInt32 combine) {
    if (!matrix || !Combine(*matrix, Translation(x, y, z), combine)) return nullptr;
    return matrix;
}

RwMatrix4d* RwScaleMatrix(RwMatrix4d* matrix, RwReal x, RwReal y, RwReal z, RwInt32 combine) {
    RwMatrix4d s;
    Identity(s);
    s.m[0][0] = x;
    s.m[1][1] = y;
    s.m[2][2] = z;
    if (!matrix || !Combine(*matrix, s, combine)) return nullptr;
    return matrix;
}

RwMatrix4d* RwRotateMatrix(RwMatrix4d* matrix, RwReal axisX, RwReal axisY, RwReal axisZ,
                           RwReal degrees, RwInt32 combine) {
    // Rotation would answer a zero axis with the identity, and rwREPLACE would then wipe the
    // matrix. Refusing it here leaves the matrix untouched.
    if (!matrix || (axisX == 0 && axisY == 0 && axisZ == 0)) return nullptr;
    if (!Combine(*matrix, Rotation({axisX, axisY, axisZ}, degrees), combine)) return nullptr;
    return matrix;
}

RwMatrix4d* RwPushScratchMatrix(void) {
    // Sixteen matrices can be held at once; a seventeenth push gets null and does not move the
    // top.
    if (scratchTop >= kScratchDepth) return nullptr;
    // The pointer leads into the shared array. After a pop, the next push resets the same slot, so
    // a popped matrix must not be used any longer.
    RwMatrix4d* m = &scratch[scratchTop++];
    Identity(*m);
    return m;
}

RwBool RwPopScratchMatrix(void) {
    if (scratchTop == 0) return 0;
    --scratchTop;
    return 1;
}

RwV3d* RwTransformPoint(RwV3d* point, const RwMatrix4d* matrix) {
    if (!point || !matrix) return nullptr;
    *point = Point(*point, *matrix);
    return point;
}

RwV3d* RwTransformVector(RwV3d* vector, const RwMatrix4d* matrix) {
    if (!vector || !matrix) return nullptr;
    *vector = Direction(*vector, *matrix);
    return vector;
}

RwV3d* RwAddVector(const RwV3d* a, const RwV3d* b, RwV3d* result) {
    if (!a || !b || !result) return nullptr;
    *result = Add(*a, *b);
    return result;
}

RwV3d* RwSubVector(const RwV3d* a, const RwV3d* b, RwV3d* result) {
    if (!a || !b || !result) return nullptr;
    *result = Sub(*a, *b);
    return result;
}

RwV3d* RwScaleVector(const RwV3d* a, RwReal factor, RwV3d* result) {
    if (!a || !result) return nullptr;
    *result = Scale(*a, factor);
    return result;
}

RwReal RwDotProduct(const RwV3d* a, const RwV3d* b) { return a && b ? Dot(*a, *b) : 0.0f; }

// Returns the length from before the scaling. A zero vector stays as it is and gives 0, which lets
// the caller detect it.
RwReal RwNormalize(RwV3d* vector) {
    if (!vector) return 0.0f;
    float length = Length(*vector);
    if (length > 0) *vector = Scale(*vector, 1.0f / length);
    return length;
}

}  // extern "C"
