// Matrices and vectors against hand-worked results.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/renderware/rwl20.h"

namespace {

RwV3d Apply(const RwMatrix4d* m, RwV3d p) {
    RwTransformPoint(&p, m);
    return p;
}

void ExpectNear(RwV3d actual, RwV3d expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

struct Turn {
    RwV3d axis;
    float degrees;
    RwV3d point, expected;
};

// Right-handed quarter turns about the axes, and the third of a turn about (1, 1, 1) that
// carries x to y, y to z and z to x.
const Turn kTurns[] = {
    {{0, 0, 1}, 90, {1, 0, 0}, {0, 1, 0}},
    {{1, 0, 0}, 90, {0, 1, 0}, {0, 0, 1}},
    {{0, 1, 0}, 90, {0, 0, 1}, {1, 0, 0}},
    {{0, 0, 2}, -90, {0, 1, 0}, {1, 0, 0}},  // the axis need not be unit
    {{1, 1, 1}, 120, {1, 0, 0}, {0, 1, 0}},
    {{1, 1, 1}, 120, {0, 1, 0}, {0, 0, 1}},
    {{1, 1, 1}, 120, {0, 0, 1}, {1, 0, 0}},
    {{0, 0, 1}, 30, {2, 0, 0}, {1.7320508f, 1, 0}},
};

}  // namespace

TEST(Matrix, RotatesAboutAnAxisInDegrees) {
    RwMatrix4d* m = RwCreateMatrix();
    for (const Turn& t : kTurns) {
        ASSERT_TRUE(RwRotateMatrix(m, t.axis.x, t.axis.y, t.axis.z, t.degrees, rwREPLACE));
        ExpectNear(Apply(m, t.point), t.expected);
    }
    EXPECT_EQ(RwRotateMatrix(m, 0, 0, 0, 10, rwREPLACE), nullptr);
    RwDestroyMatrix(m);
}

TEST(Matrix, AppendingAppliesTheNewStepLast) {
    RwMatrix4d* m = RwCreateMatrix();
    // (1, 0, 0) moved by (1, 2, 3) is (2, 2, 3); a quarter turn about z then gives (-2, 2, 3).
    RwTranslateMatrix(m, 1, 2, 3, rwREPLACE);
    RwRotateMatrix(m, 0, 0, 1, 90, rwPOSTCONCAT);
    ExpectNear(Apply(m, {1, 0, 0}), {-2, 2, 3});
    // Turned first to (0, 1, 0), then moved: (1, 3, 3).
    RwRotateMatrix(m, 0, 0, 1, 90, rwREPLACE);
    RwTranslateMatrix(m, 1, 2, 3, rwPOSTCONCAT);
    ExpectNear(Apply(m, {1, 0, 0}), {1, 3, 3});
    // Scaling by (-1, 1, 1) then appending: the mirror acts first.
    RwScaleMatrix(m, -1, 1, 1, rwREPLACE);
    RwTranslateMatrix(m, 0, 0, 3, rwPOSTCONCAT);
    ExpectNear(Apply(m, {1, 2, 0}), {-1, 2, 3});
    EXPECT_EQ(RwTranslateMatrix(m, 1, 1, 1, 2), nullptr);  // only modes 1 and 3 exist
    RwDestroyMatrix(m);
}

TEST(Matrix, MultiplyMatchesAppending) {
    RwMatrix4d* a = RwCreateMatrix();
    RwMatrix4d* b = RwCreateMatrix();
    RwMatrix4d* c = RwCreateMatrix();
    RwRotateMatrix(a, 1, 0, 0, 90, rwREPLACE);
    RwTranslateMatrix(b, 0, 5, 0, rwREPLACE);
    RwMultiplyMatrix(a, b, c);
    // (0, 1, 0) turned about x is (0, 0, 1), then moved: (0, 5, 1).
    ExpectNear(Apply(c, {0, 1, 0}), {0, 5, 1});
    RwMultiplyMatrix(a, b, a);  // the result may be an operand
    ExpectNear(Apply(a, {0, 1, 0}), {0, 5, 1});
    for (RwMatrix4d* m : {a, b, c}) RwDestroyMatrix(m);
}

TEST(Matrix, InvertsAndRefusesSingularMatrices) {
    RwMatrix4d* m = RwCreateMatrix();
    RwMatrix4d* inverse = RwCreateMatrix();
    RwScaleMatrix(m, 2, 4, -1, rwREPLACE);
    RwRotateMatrix(m, 1, 2, 3, 37, rwPOSTCONCAT);
    RwTranslateMatrix(m, 1, -2, 3, rwPOSTCONCAT);
    ASSERT_TRUE(RwInvertMatrix(m, inverse));
    for (RwV3d p : {RwV3d{1, 2, 3}, RwV3d{-4, 0.5f, 7}}) ExpectNear(Apply(inverse, Apply(m, p)), p, 1e-4f);
    // The inverse of a translation is the opposite translation.
    RwTranslateMatrix(m, 1, 2, 3, rwREPLACE);
    RwInvertMatrix(m, inverse);
    ExpectNear(Apply(inverse, {0, 0, 0}), {-1, -2, -3});
    // A flattening scale has no inverse; the result is left as it was.
    RwScaleMatrix(m, 1, 0, 1, rwREPLACE);
    EXPECT_EQ(RwInvertMatrix(m, inverse), nullptr);
    ExpectNear(Apply(inverse, {0, 0, 0}), {-1, -2, -3});
    RwDestroyMatrix(m);
    RwDestroyMatrix(inverse);
}

TEST(Matrix, ExchangesSixteenFloatsRowByRow) {
    RwMatrix4d* m = RwCreateMatrix();
    float e[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};  // quarter turn, then (5, 6, 7)
    RwSetMatrixElements(m, e);
    ExpectNear(Apply(m, {1, 0, 0}), {5, 7, 7});
    RwV3d d{1, 0, 0};
    RwTransformVector(&d, m);  // a direction ignores the translation row
    ExpectNear(d, {0, 1, 0});
    float back[16];
    RwGetMatrixElements(m, back);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(back[i], e[i]);
    RwIdentityMatrix(m);
    ExpectNear(Apply(m, {1, 2, 3}), {1, 2, 3});
    RwDestroyMatrix(m);
}

TEST(Matrix, ScratchMatricesComeFromAStackOfSixteen) {
    for (int i = 0; i < 16; ++i) {
        RwMatrix4d* m = RwPushScratchMatrix();
        ASSERT_NE(m, nullptr);
        ExpectNear(Apply(m, {1, 2, 3}), {1, 2, 3});
        RwTranslateMatrix(m, 1, 1, 1, rwREPLACE);
    }
    EXPECT_EQ(RwPushScratchMatrix(), nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(RwPopScratchMatrix());
    EXPECT_FALSE(RwPopScratchMatrix());
}

TEST(Vector, Arithmetic) {
    RwV3d a{3, 4, 0}, b{1, -2, 2}, r;
    RwAddVector(&a, &b, &r);
    ExpectNear(r, {4, 2, 2});
    RwSubVector(&a, &b, &r);
    ExpectNear(r, {2, 6, -2});
    RwScaleVector(&b, -2, &r);
    ExpectNear(r, {-2, 4, -4});
    EXPECT_FLOAT_EQ(RwDotProduct(&a, &b), -5);
    EXPECT_FLOAT_EQ(RwNormalize(&a), 5);
    ExpectNear(a, {0.6f, 0.8f, 0});
    RwV3d zero{0, 0, 0};
    EXPECT_EQ(RwNormalize(&zero), 0);
    ExpectNear(zero, {0, 0, 0});
}
