// Rotation models of the bodies (pole direction and prime meridian in fixed point) and the
// apparent size of a body.
#include <cmath>

#include "ephemeris/core/body_appearance.h"
#include "ephemeris/core/library_state.h"

using ephemeris::gTime;

namespace {

// Both turns are slightly short: this one is used by fmod in Spin, on the double before it becomes
// a Fixed. The Fixed one below is 2π · 65536 = 411774.8 cut to a whole number.
constexpr double kTwoPi = 6.28318530717958;
constexpr Fixed kTwoPiFixed = 411774;

// These serve Fixed and Fract alike, since both are 32-bit integers. Going through unsigned makes
// an overflow wrap modulo 2^32, where a signed overflow would be undefined; Neg of the lowest
// value gives that value back.
Fixed Add(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
Fixed Sub(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
Fixed Neg(Fixed a) { return static_cast<Fixed>(0u - static_cast<uint32_t>(a)); }

// Names the format of a drift's rate, and so whether Drifted must convert the product with
// gTime.Uf before adding it to a Fixed angle.
enum Rate : char { kNone = 0, kFract = 'F', kFixed = 'X' };

// One linear term of a pole angle. The rates in the table are magnitudes, with the direction kept
// in sign; for kNone the other two fields are not read.
struct PoleDrift {
    Rate kind;
    int sign;  // -1 subtracts the drift, +1 adds it
    int32_t rate;
};

// The angles at time zero are Fixed radians: 0x4E79C is 321436 / 65536 = 4.905 rad, about 281°.
// The spin rate k stays a double because its product with the time runs through many thousands of
// radians.
struct RotationModel {
    int16_t body;
    Fixed alpha0;
    PoleDrift alpha;
    Fixed delta0;
    PoleDrift delta;
    Fixed w0;
    double k;    // radians per unit of the time argument
    int sense;   // +1 prograde, -1 retrograde
    // Picks gTime.longPeriod instead of gTime.U for the spin alone; Drifted reads gTime.Uf
    // whatever this says. k must be in radians per unit of the time chosen here.
    bool longPeriodTime;
};

constexpr PoleDrift kStill = {kNone, 0, 0};
// An F rate has 30 fraction bits: 0x3AFA691 is 0.0576 rad per unit of gTime.Uf. An X rate has 16,
// for drifts a Fract cannot hold: 0x6E46E is 6.89 rad, while a Fract stays below 2.
constexpr PoleDrift F(int sign, int32_t rate) { return {kFract, sign, rate}; }
constexpr PoleDrift X(int sign, int32_t rate) { return {kFixed, sign, rate}; }

// Angles searches the rows in order and takes the first match, so a body needs exactly one. Bodies
// 3, 10 and 44 are handled before the search; 19 to 26, 36 and 45 have no row and get the default
// pole.
const RotationModel kModels[] = {
    {1, 0x4E79C, F(-1, 0x3AFA691), 0x1128F, F(-1, 0x8EFA35), 0x5C128, 391318.1838491763, +1, false},
    {2, 0x4C2CA, kStill, 0x12C4C, kStill, 0x2CA7C, 94437.81762358794, -1, false},
    {4, 0x58B69, F(-1, 0xC104FAD), 0xEC4C, F(-1, 0x6D052ED), 0x3154D, 22368715.092124835, +1, false},
    {5, 0x4ADA8, F(-1, 0x1015BF9), 0x12024, F(+1, 0x55C953), 0x12BCE, 55964501.700731054, +1, false},
    {6, 0xB5AB, F(-1, 0x4056FE4), 0x1752B, F(-1, 0x7261C4), 0x3F723, 53822563.82951046, +1, false},
    {7, 0x47E35, kStill, -0x4378, kStill, 0x490ED, 35374677.67656655, -1, false},
    {8, 0x5278C, kStill, 0xB5A0, kStill, 0x1DF04, 29881945.748055223, +1, false},
    {9, 0x57696, kStill, 0x289D, kStill, 0x421E6, 3592993.6502, -1, false},
    {11, 0x4FDDC, kStill, 0x11D0F, kStill, 0x43459, 904229.2720399243, +1, true},
    {12, 0x58B68, kStill, 0xEC5C, kStill, 0x9CA6, 71961754.98006916, +1, false},
    {13, 0x586CE, kStill, 0xEF21, kStill, 0x162CF, 18178543.64918242, +1, false},
    {14, 0x4ADA8, F(-1, 0x1015BF8), 0x12030, F(-1, 0x55C953), 0x37F59, 12972044.539, +1, false},
    {15, 0x4ADCA, F(-1, 0x1015BF8), 0x1203B, F(-1, 0x55C953), 0x9F99, 6462451.174073, +1, false},
    {16, 0x4AE54, F(-1, 0x1015BF8), 0x12080, F(-1, 0x55C953), 0xC0C0, 3207654.47555, +1, false},
    {17, 0x4B0A7, F(-1, 0x1015BF8), 0x121A9, F(-1, 0x55C953), 0x48837, 1375115.921684, +1, false},
    {18, 0x4ADA8, F(-1, 0x1015BF8), 0x12024, F(-1, 0x55C953), 0x40B1C, 46066419.123198, +1, false},
    {27, 0x4ADA8, F(-1, 0x1015BF8), 0x12024, F(-1, 0x55C953), 0x2C47, 34022422.128621, +1, false},
    {28, 0x4ADA8, F(-1, 0x1015BF8), 0x12024, F(-1, 0x55C953), 0x19B0, 76943701.980586, +1, false},
    {29, 0x4ADA8, F(-1, 0x1015BF8), 0x12024, F(-1, 0x55C953), 0x5466B, 77852363.406567, +1, false},
    {30, 0xB5AB, F(-1, 0x4056FE4), 0x1752B, F(-1, 0x7261C4), 0x5E3C9, 24351446.546232, +1, false},
    {31, 0xB5AB, F(-1, 0x4056FE4), 0x1752B, F(-1, 0x7261C4), 0xC99, 16748672.789588, +1, false},
    {32, 0xB5AB, F(-1, 0x4056FE4), 0x1752B, F(-1, 0x7261C4), 0x2EB0, 12156639.05292, +1, false},
    {33, 0xB5AB, F(-1, 0x4056FE4), 0x1752B, F(-1, 0x7261C4), 0x63B17, 8385108.672085, +1, false},
    {34, 0xB46B, F(-1, 0x4056FE4), 0x1754E, F(-1, 0x7261C4), 0x41AB4, 5080093.194701, +1, false},
    {35, 0xA2AE, F(-1, 0x4056FE4), 0x1770C, F(-1, 0x7261C4), 0x34F51, 1439240.524569, +1, false},
    {37, 0x58D8D, X(-1, 0x6E46E), 0x14F3C, X(-1, 0x1FEB2), 0x61CB5, 289286.380495, +1, false},
    {38, 0x632DE, kStill, 0x132F4, X(-1, 0x1FEB2), 0x55169, 59338938.162168, +1, false},
    {39, 0x47E35, kStill, -0x4378, kStill, 0x2B9FF, 9105509.728097, -1, false},
    {40, 0x47E35, kStill, -0x4378, kStill, 0x1E2C5, 5537731.257384, -1, false},
    {41, 0x47E35, kStill, -0x4378, kStill, 0x15B58, 2636077.302771, -1, false},
    {42, 0x47E35, kStill, -0x4378, kStill, 0x1E3F, 1704593.248281, -1, false},
    {43, 0x47E35, kStill, -0x4361, kStill, 0x892B, 16236060.495356, -1, false},
    {46, 0x5721E, kStill, 0x289D, kStill, 0xFDA6, 3592993.6502, -1, false},
};

// Fract times Fract is a Fract and needs FractToFixed; Fixed times Fract is already a Fixed.
// Mixing up the kinds would scale the drift by 2^14.
Fixed Drifted(Fixed base, const PoleDrift& drift) {
    Fixed change = 0;
    if (drift.kind == kFract) change = FractToFixed(FractMul(drift.rate, gTime.Uf));
    else if (drift.kind == kFixed) change = FractMul(drift.rate, gTime.Uf);
    else return base;
    return drift.sign < 0 ? Sub(base, change) : Add(base, change);
}

// The reduction has to come before the conversion, because a Fixed ends at 32768. With k =
// 391318.18 and a time of 0.1 the product is 39131.82 rad; fmod takes off 6228 turns and leaves
// 0.140. The result keeps the sign of the time, so it lies between −2π and 2π.
Fixed Spin(double time, double k) { return DoubleToFixed(std::fmod(time * k, kTwoPi)); }

// An argument that runs through whole revolutions: the fraction of a revolution as an angle.
Fixed RevolutionAngle(Fract rate, Fract time) { return FractMul(FractOfFixed(FractMul(rate, time)), kTwoPiFixed); }

// Five arguments linear in gTime.longPeriodF feed sums of sines (alpha, w) and cosines (delta).
// The sums are kept in Fract and converted once at the end: the smallest alpha amplitude, 0x4DC79,
// is 0.0003 rad, only about 19 units of a Fixed.
void MoonAngles(Fixed* alpha, Fixed* delta, Fixed* w) {
    Fract b = gTime.longPeriodF;
    Fixed e1 = Sub(0x361D, FractMul(0xD32245B, b));
    Fixed e2 = Sub(0x6C3B, FractMul(0x1A6448B6, b));
    // The rate passed is an eighth of the true one, which would not fit 32 bits. Shifting the
    // angle left by 3 multiplies it by 8: the whole turns dropped before become whole turns again,
    // and the result, below 8 · 2π = 50.3 rad, still fits a Fixed.
    Fixed e3 = Add(static_cast<Fixed>(static_cast<uint32_t>(RevolutionAngle(0x407632AA, b)) << 3), 0x3F920);
    Fixed e4 = Add(static_cast<Fixed>(static_cast<uint32_t>(RevolutionAngle(0x421715CB, b)) << 3), 0x48EA0);
    Fixed e5 = Add(RevolutionAngle(0x270FBBBB, b), 0x63F8F);
    Fract s1 = FractSin(e1), s2 = FractSin(e2), s3 = FractSin(e3), s4 = FractSin(e4), s5 = FractSin(e5);
    Fract c1 = FractCos(e1), c2 = FractCos(e2), c3 = FractCos(e3), c4 = FractCos(e4);
    Fract a = Add(Add(Sub(Neg(FractMul(0x454EEB8, s1)), FractMul(0x225087, s2)), FractMul(0x14044F, s3)),
                  Neg(FractMul(0x4DC79, s4)));
    *alpha = Add(0x4B65F, FractToFixed(a));
    Fract d = Add(Sub(Add(FractMul(0x6DCE7, c2), FractMul(0x1B93A69, c1)), FractMul(0x801B9, c3)),
                  FractMul(0x2006E, c4));
    *delta = Add(0x12946, FractToFixed(d));
    Fract p = Add(Add(Sub(Add(FractMul(0x2299BB, s2), FractMul(0x3F96D4E, s1)), FractMul(0x124D15, s3)),
                      FractMul(0x49345, s4)),
                  FractMul(0x7261C, s5));
    *w = Add(Add(0x443E0, Spin(gTime.longPeriod, 839968.4782428942)), FractToFixed(p));
}

// One argument n drives all three angles. The amplitudes here are Fixed (0x908B is 0.565 rad), so
// their products with a Fract sine are Fixed already and take no FractToFixed. The spin is
// subtracted, as for a retrograde row of the table.
void TritonAngles(Fixed* alpha, Fixed* delta, Fixed* w) {
    Fixed n = Add(RevolutionAngle(0xE8840, gTime.Uf), 0x31AA4);
    Fract sn = FractSin(n), cn = FractCos(n);
    *alpha = Sub(0x5398D, FractMul(0x908B, sn));
    *delta = Add(0xB7F3, FractMul(0x64C1, cn));
    *w = Add(Sub(0x52CE8, Spin(gTime.U, 3905037.291851)), FractMul(0x636A, sn));
}

void Angles(int16_t body, Fixed* alpha, Fixed* delta, Fixed* w) {
    if (body == 10) return MoonAngles(alpha, delta, w);
    if (body == 44) return TritonAngles(alpha, delta, w);
    for (const RotationModel& m : kModels) {
        if (m.body != body) continue;
        *alpha = Drifted(m.alpha0, m.alpha);
        *delta = Drifted(m.delta0, m.delta);
        Fixed spin = Spin(m.longPeriodTime ? gTime.longPeriod : gTime.U, m.k);
        *w = m.sense > 0 ? Add(m.w0, spin) : Sub(m.w0, spin);
        // Without this return the default pole below would overwrite the angles just found.
        return;
    }
    // No model: the pole along the reference z axis.
    *alpha = 0;
    *delta = 102943;
    *w = 0;
}

}  // namespace

extern "C" {

// For body 3 the result is a turn by the sidereal time, and A is not used. For other bodies it is
// A · M, evaluated at the time held in gTime; day and fraction do not reach that branch, so gTime
// must already be set to the same date.
void planetographical_matrix(int32_t day, double fraction, int16_t body, const Fract A[9], Fract transposed[9],
                             Fract matrix[9]) {
    Fract M[9];
    if (body == 3) {
        Fixed theta = DoubleToFixed(siderial_time(1, day, fraction));
        Fract c = FractCos(theta), s = FractSin(theta);
        // A rotation by theta about z, row by row; 0x40000000 is 1 with the 30 fraction bits of a
        // Fract.
        Fract earth[9] = {c, Neg(s), 0, s, c, 0, 0, 0, 0x40000000};
        for (int i = 0; i < 9; ++i) matrix[i] = earth[i];
    } else {
        Fixed alpha, delta, w;
        Angles(body, &alpha, &delta, &w);
        Fract sa = FractSin(alpha), ca = FractCos(alpha);
        Fract sd = FractSin(delta), cd = FractCos(delta);
        Fract sw = FractSin(w), cw = FractCos(w);
        // The columns of M are the body's axes. The third, (ca·cd, sa·cd, sd), is the pole, and at
        // w = 0 the first is (−sa, ca, 0), from which w turns the prime meridian about the pole.
        // The default angles 0, π/2, 0 give, up to rounding, the rows (0, −1, 0), (1, 0, 0), (0,
        // 0, 1).
        M[0] = Sub(Neg(FractMul(cw, sa)), FractMul(FractMul(sw, sd), ca));
        M[1] = Sub(FractMul(sw, sa), FractMul(FractMul(cw, sd), ca));
        M[2] = FractMul(ca, cd);
        M[3] = Sub(FractMul(cw, ca), FractMul(FractMul(sw, sd), sa));
        M[4] = Sub(Neg(FractMul(sw, ca)), FractMul(FractMul(cw, sd), sa));
        M[5] = FractMul(sa, cd);
        M[6] = FractMul(sw, cd);
        M[7] = FractMul(cw, cd);
        M[8] = sd;
        mprodFract(A, M, matrix, 3, 3, 3);
    }
    // Both branches have filled matrix by now. For a rotation the transpose is also the inverse,
    // so the caller gets both directions.
    mtransFract(matrix, transposed, 3, 3);
}

double visible_radius(int16_t body, double distance) {
    return ephemeris::VisibleRadiusOf(body, ephemeris::BodyRadius(body), distance);
}

}  // extern "C"
