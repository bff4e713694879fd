// Precession (IAU 1976 angles), the library's two-term nutation, the reduction matrix of
// an observer's frame, and the planets' aberration in longitude.
#include <cmath>

#include "ephemeris/core/fixed_inline.h"
#include "ephemeris/core/library_state.h"

using ephemeris::gTime;

namespace {

// Builds rotation matrices that carry coordinates from one epoch to another, and adds small
// periodic corrections to a body's longitude. Precession and aberration each exist twice: in
// doubles, and in 32-bit fixed point under names ending in _screen. reduction_matrix joins the
// double path together, taking nutation at the second date, precession between both dates, their
// product and a Fract copy of it. The aberration routines take their time argument from gTime,
// which must already be set for the wanted instant.
constexpr double kArcsecond = 4.848136995861e-06;  // radians, as the library holds it
constexpr Fixed kTwoPiFixed = 411774;

// The sum is formed unsigned, so an overflow wraps modulo 2^32 instead of being undefined. Add and
// Sub work on raw integers and therefore serve Fixed values as well, provided both operands share
// one scale.
Fract Add(Fract a, Fract b) { return static_cast<Fract>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
Fract Sub(Fract a, Fract b) { return static_cast<Fract>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
Fract Mul(Fract a, Fract b) { return ephemeris::fixed::Mul(a, b); }

// Turns a Fract angle in radians into a Fixed one that is not negative. A Fract lies between −2
// and 2, so one added revolution is enough: −0.5 rad becomes −32768, then −32768 + 411774 =
// 379006.
Fixed IntoRevolution(Fract angle) {
    Fixed a = ephemeris::fixed::ToFixed(angle);
    if (a > kTwoPiFixed) a -= kTwoPiFixed;
    else if (a < 0) a += kTwoPiFixed;
    return a;
}

struct AberrationTerm {
    double amplitude, phase, frequency;
};

struct BodyAberration {
    int16_t body;
    int count;
    AberrationTerm terms[4];
    double constant;
};

// Amplitudes and constants in 1e-7 rad, phases in rad, frequencies in rad per unit of U.
const BodyAberration kAberration[] = {
    {1, 3, {{230, 5.3, 396096.55}, {305, 5.71, 458927.03}, {1485, 2.649, 198048.273}}, -1261},
    {2, 3, {{224, 2.85, 78604.19}, {98, 4.27, 117906.29}, {1016, 1.423, 39302.097}}, -1304},
    {4, 3, {{877, 1.834, 29424.634}, {84, 3.49, 33405.34}, {187, 3.67, 58849.27}}, -1052},
    {5, 4, {{89, 2.3, 115067.7}, {45, 0.76, 52236.94}, {978, 1.154, 57533.849}, {46, 4.64, 62830.76}}, -527},
    {6, 4, {{54, 3.31, 62830.76}, {52, 1.59, 58564.78}, {51, 1.76, 121395.54}, {986, 0.88, 60697.768}}, -373},
    {7, 3, {{990, 2.555, 62082.943}, {45, 0.11, 61355.13}, {46, 1.88, 62830.76}}, -252},
    {8, 1, {{993, 2.725, 62449.428}}, -198},
    {11, 1, {{17, 3.1, 62830.14}}, -993},
};

// One cosine term in integers. The frequency is m · s, in 1/65536 revolution per unit of gTime.Uf,
// and is split because m has to fit a positive Fract, which ends at 32768 revolutions. Mercury's
// 458927.03 rad is about 73040 revolutions, so it is held as m for 18260.1 revolutions with s = 4.
struct FixedTerm {
    uint32_t m;
    int32_t s;
    int32_t phase;      // 1/65536 revolution
    int32_t amplitude;  // 2^-30 rad
};

struct BodyAberrationFixed {
    int16_t body;
    int count;
    FixedTerm terms[4];
    int32_t constant;   // 2^-30 rad, subtracted
};

// The terms of kAberration converted to integers, but listed by falling amplitude, so the same
// index may mean different terms in the two tables. Mercury's 1485e-7 rad times 2^30 gives
// 0x26EDA, and its phase 2.649 / 2π · 65536 gives 0x6BEE.
const BodyAberrationFixed kAberrationFixed[] = {
    {1, 3, {{0x7B205C93, 1, 0x6BEE, 0x26EDA}, {0x47542057, 4, 0xE8A5, 0x7FED}, {0x3D902E53, 4, 0xD7F1, 0x6078}},
     135401},
    {2, 3, {{0x186F1F7D, 1, 0x39FA, 0x1AA24}, {0x30DE3ED1, 1, 0x741E, 0x5DF3}, {0x494D5E6E, 1, 0xADF9, 0x291A}},
     140018},
    {4, 3, {{0x124B1371, 1, 0x4AB9, 0x16FD7}, {0x249626F7, 1, 0x9587, 0x4E6E}, {0x14C49FFF, 1, 0x8E32, 0x233B}},
     112960},
    {5, 4,
     {{0x23C4CBE5, 1, 0x2F04, 0x19A33}, {0x478997DE, 1, 0x5DB5, 0x2554}, {0x270FD376, 1, 0xBD0C, 0x134B},
      {0x2079C468, 1, 0x1EF7, 0x12DF}},
     56589},
    {6, 4,
     {{0x25BC598D, 1, 0x23DA, 0x19D8E}, {0x270FD376, 1, 0x86DC, 0x16A6}, {0x2468DFCD, 1, 0x40C8, 0x15CF},
      {0x4B78B344, 1, 0x47B5, 0x1564}},
     40053},
    {7, 3, {{0x2698CEA8, 1, 0x6819, 0x19F3C}, {0x270FD376, 1, 0x4C99, 0x134B}, {0x2624F8E3, 1, 0x47B, 0x12DF}},
     27061},
    {8, 1, {{0x26D32299, 1, 0x6F06, 0x1A07E}}, 21263},
    {11, 1, {{0x270FBA34, 1, 0x7E4E, 0x721}}, 106622},
};
constexpr FixedTerm kMercuryLatitude = {0x51181FB3, 2, 0x111C, 0x4FB1};

// The exported FractMul, FractCos, FractToFixed and FractOfFixed as their inline code: the
// aberration runs for every body of a pass.
Fract FixedTermValue(const FixedTerm& t) {
    using namespace ephemeris::fixed;
    Fract r = Mul(static_cast<Fract>(t.m), gTime.Uf);
    // Whole revolutions are dropped before multiplying by s. That loses nothing, because s is an
    // integer and a whole number of revolutions stays whole.
    uint32_t g = static_cast<uint32_t>(ToFixed(FractionOf(r))) * static_cast<uint32_t>(t.s) +
                 static_cast<uint32_t>(t.phase);
    Fixed angle = Mul(FractionOf(static_cast<Fixed>(g)), kTwoPiFixed);
    return Mul(Cos(angle), t.amplitude);
}

// Multiplies out three rotations, by zeta, theta and z in that order, for use on column vectors.
// Zero angles give the identity, and the transpose undoes the rotation.
void PrecessionFromAngles(double zeta, double z, double theta, double P[9]) {
    double cz = std::cos(zeta), sz = std::sin(zeta);
    double cZ = std::cos(z), sZ = std::sin(z);
    double ct = std::cos(theta), st = std::sin(theta);
    P[0] = cz * cZ * ct - sz * sZ;
    P[1] = -sz * cZ * ct - cz * sZ;
    P[2] = -cZ * st;
    P[3] = cz * sZ * ct + sz * cZ;
    P[4] = cz * cZ - sz * sZ * ct;
    P[5] = -sZ * st;
    P[6] = cz * st;
    P[7] = -sz * st;
    P[8] = ct;
}

}  // namespace

namespace ephemeris {

// All angles are in radians and t counts units of 10000 Julian years from J2000, hence 3652500
// days. At t = 0 the obliquity term is 1e-7 · (28 cos 3.51 + 446 cos 2.18), about −2.81e-5, and
// the longitude term about −6.6e-5.
void TwoTermNutation(double julianDate, double* meanObliquity, double* nutationObliquity,
                     double* nutationLongitude) {
    double t = (julianDate - 2451545.0) / 3652500.0;
    double t2 = t * t, t3 = t2 * t, t4 = t3 * t, t5 = t4 * t;
    *meanObliquity = 0.4090928 + 1e-7 * (-226938 * t - 75 * t2 + 96926 * t3 - 2491 * t4 - 12104 * t5);
    double omega = 2.18 - 3375.7 * t + 0.36 * t2;
    double l2 = 3.51 + 125666.39 * t + 0.1 * t2;
    *nutationObliquity = 1e-7 * (28 * std::cos(l2) + 446 * std::cos(omega));
    *nutationLongitude = 1e-7 * (-834 * std::sin(omega) - 64 * std::sin(l2));
}

}  // namespace ephemeris

extern "C" {

void precession(int32_t day1, double fraction1, int32_t day2, double fraction2, double P[9], double* zeta,
                double* z, double* theta) {
    // T runs in Julian centuries from J2000 to the first date, and t from the first date to the
    // second. Whole days are subtracted before the fractions are added, which keeps the fractions'
    // precision. Equal dates give t = 0, so zero angles and the identity.
    double T = ((day1 - 2451545.0) + fraction1) / 36525;
    double t = ((static_cast<double>(day2) - day1) + fraction2 - fraction1) / 36525;
    // The coefficients are arcseconds per century. From J2000 to 36525 days later, T = 0 and t =
    // 1, so zeta is 2306.2181 + 0.30188 + 0.017998 = 2306.537978 arcseconds before conversion to
    // radians.
    double A = 2306.2181 + 1.39656 * T - 0.000139 * T * T;
    double t2 = t * t, t3 = t2 * t;
    *zeta = (A * t + (0.30188 - 0.000344 * T) * t2 + 0.017998 * t3) * kArcsecond;
    *z = (A * t + (1.09468 + 0.000066 * T) * t2 + 0.018203 * t3) * kArcsecond;
    *theta = ((2004.3109 - 0.8533 * T - 0.000217 * T * T) * t - (0.42665 + 0.000217 * T) * t2 - 0.041833 * t3) *
             kArcsecond;
    PrecessionFromAngles(*zeta, *z, *theta, P);
}

// The angles are local and dropped; they exist because precession writes through all three
// pointers.
void precession_matrix(char kind1, int16_t year1, char kind2, int16_t year2, double P[9]) {
    int32_t d1, d2;
    double f1, f2, zeta, z, theta;
    bj(kind1, year1, &d1, &f1);
    bj(kind2, year2, &d2, &f2);
    precession(d1, f1, d2, f2, P, &zeta, &z, &theta);
}

// Takes and returns degrees. The direction goes through a unit vector, so M can be applied as a
// matrix on a column; s holds radius, longitude and latitude, and is reused for the result.
void precession_to_spherical(double longitude, double latitude, const double M[9], double* longitudeOut,
                             double* latitudeOut) {
    double s[3] = {1.0, longitude / 57.29577951308238, latitude / 57.29577951308238};
    double v[3], w[3];
    sfp(s, v);
    mprod(M, v, w, 3, 3, 1);
    psf(w, 1.0, s);
    *longitudeOut = s[1] * 57.29577951308238;
    *latitudeOut = s[2] * 57.29577951308238;
}

void precession_screen(int32_t day1, double fraction1, int32_t day2, double fraction2, Fract P[9], Fixed* zeta,
                       Fixed* z, Fixed* theta) {
    // The satellite theories ask for the same few epoch-to-date matrices in turn: the last two
    // are kept with their arguments.
    struct Kept {
        bool valid;
        int32_t day1, day2;
        double fraction1, fraction2;
        Fract P[9];
        Fixed zeta, z, theta;
    };
    // Static and shared by all callers without a lock, so calls must not overlap.
    static Kept kept[2];
    static int next = 0;
    for (const Kept& k : kept) {
        // A hit needs the same four arguments exactly; the same instant split differently between
        // day and fraction is computed anew. The valid flag keeps an unfilled, all-zero entry from
        // answering a call with zero dates.
        if (k.valid && k.day1 == day1 && k.day2 == day2 && k.fraction1 == fraction1 && k.fraction2 == fraction2) {
            for (int i = 0; i < 9; ++i) P[i] = k.P[i];
            *zeta = k.zeta;
            *z = k.z;
            *theta = k.theta;
            return;
        }
    }
    // The polynomials of precession in radians scaled by 2^30, with time in units of 10000 years
    // so that T and t fit a Fract. Each power of time therefore brings a factor of 100: A1 is
    // 2306.2181 · 100 arcseconds = 1.118086 rad, times 2^30. H2T serves both the T² part of the
    // linear term and the T part of the quadratic one.
    constexpr Fract A1 = 1200535838, A1T = 72699990, A1TT = 723584, Z2 = 15714808, Z2T = 1795948,
                    Z3 = 93691242, Y2 = 56985181, Y2T = 343572, Y3 = 94758400, H1 = 1043373593,
                    H1T = 44419789, H2 = -22209897, H2T = 1129625, H3 = 217767850;
    // DoubleToFract and FractToFixed inline.
    Fract T = ephemeris::fixed::FractOfDouble(((day1 - 2451545.0) + fraction1) / 3652500.0);
    Fract T2 = Mul(T, T);
    Fract t =
        ephemeris::fixed::FractOfDouble(((static_cast<double>(day2) - day1) + fraction2 - fraction1) / 3652500.0);
    Fract t2 = Mul(t, t), t3 = Mul(t2, t);
    Fract linear = Sub(Add(Mul(A1T, T), A1), Mul(A1TT, T2));
    Fract zetaF = Add(Add(Mul(Z3, t3), Mul(Sub(Z2, Mul(Z2T, T)), t2)), Mul(linear, t));
    Fract zF = Add(Add(Mul(Y3, t3), Mul(Add(Mul(Y2T, T), Y2), t2)), Mul(linear, t));
    Fract thetaF = Sub(Add(Mul(Sub(H2, Mul(H2T, T)), t2), Mul(Sub(Sub(H1, Mul(H1T, T)), Mul(H2T, T2)), t)),
                       Mul(H3, t3));
    *zeta = IntoRevolution(zetaF);
    *z = IntoRevolution(zF);
    *theta = IntoRevolution(thetaF);
    Fract cz, sz, cZ, sZ, ct, st;
    // Sines and cosines are taken from the rounded Fixed angles, so the matrix resolves steps of
    // 1/65536 rad, about 3 arcseconds.
    ephemeris::fixed::SinCos(*zeta, &sz, &cz);
    ephemeris::fixed::SinCos(*z, &sZ, &cZ);
    ephemeris::fixed::SinCos(*theta, &st, &ct);
    P[0] = Sub(Mul(Mul(cz, cZ), ct), Mul(sz, sZ));
    // Same elements as PrecessionFromAngles. Negating as 0u minus the value avoids signed overflow
    // for the lowest integer.
    P[1] = Sub(static_cast<Fract>(0u - static_cast<uint32_t>(Mul(Mul(sz, cZ), ct))), Mul(cz, sZ));
    P[2] = static_cast<Fract>(0u - static_cast<uint32_t>(Mul(cZ, st)));
    P[3] = Add(Mul(Mul(cz, sZ), ct), Mul(sz, cZ));
    P[4] = Sub(Mul(cz, cZ), Mul(Mul(sz, sZ), ct));
    P[5] = static_cast<Fract>(0u - static_cast<uint32_t>(Mul(sZ, st)));
    P[6] = Mul(cz, st);
    P[7] = static_cast<Fract>(0u - static_cast<uint32_t>(Mul(sz, st)));
    P[8] = ct;
    Kept& k = kept[next];
    // Alternates between 0 and 1, so a miss replaces the older of the two entries.
    next ^= 1;
    k = {true, day1, day2, fraction1, fraction2, {}, *zeta, *z, *theta};
    for (int i = 0; i < 9; ++i) k.P[i] = P[i];
}

void nutation(int32_t day, double fraction, double N[9], double* meanObliquity, double* nutationObliquity,
              double* nutationLongitude) {
    double e0, de, dp;
    ephemeris::TwoTermNutation(day + fraction, &e0, &de, &dp);
    double ce = std::cos(e0), se = std::sin(e0);
    // The rotation to first order in dp and de. Products of the two are left out; with dp at most
    // 898e-7 rad they stay below about 1e-8, so the matrix is orthogonal only to that level.
    double m[9] = {1, -dp * ce, -dp * se, dp * ce, 1, -de, dp * se, de, 1};
    for (int i = 0; i < 9; ++i) N[i] = m[i];
    *meanObliquity = e0;
    *nutationObliquity = de;
    *nutationLongitude = dp;
}

void reduction_matrix(int16_t flag, int16_t kind, int32_t day1, double fraction1, int32_t day2, double fraction2,
                      double N[9], double P[9], double NP[9], Fract NPF[9], double* meanObliquity,
                      double* nutationObliquity, double* nutationLongitude) {
    nutation(day2, fraction2, N, meanObliquity, nutationObliquity, nutationLongitude);
    // Only flag 0 with kind 3 keeps nutation. Otherwise N becomes the identity and both nutation
    // angles zero, so NP equals P, while the mean obliquity computed above still reaches the
    // caller.
    if (!(flag == 0 && kind == 3)) {
        for (int i = 0; i < 9; ++i) N[i] = (i % 4 == 0) ? 1.0 : 0.0;
        *nutationObliquity = 0;
        *nutationLongitude = 0;
    }
    double zeta, z, theta;
    precession(day1, fraction1, day2, fraction2, P, &zeta, &z, &theta);
    // With N on the left, a column vector is precessed first and then nutated.
    mprod(N, P, NP, 3, 3, 3);
    for (int i = 0; i < 9; ++i) NPF[i] = DoubleToFract(NP[i]);
}

// Adds to the caller's radians in place. A body without a table entry leaves both values
// unchanged, and latitude changes for body 1 alone. For body 8 the correction lies between (−993 −
// 198)e-7 and (993 − 198)e-7 rad.
void aberration(int16_t body, double* longitude, double* latitude) {
    for (const BodyAberration& b : kAberration) {
        if (b.body != body) continue;
        double sum = 0;
        for (int i = 0; i < b.count; ++i) {
            const AberrationTerm& t = b.terms[i];
            sum += t.amplitude * std::cos(t.phase + t.frequency * gTime.U);
        }
        *longitude += 1e-7 * (sum + b.constant);
        if (body == 1) *latitude += 1.9e-05 * std::cos(0.42 + 260879.41 * gTime.U);
        return;
    }
}

void aberration_screen(int16_t body, Fixed* longitude, Fixed* latitude) {
    for (const BodyAberrationFixed& b : kAberrationFixed) {
        if (b.body != body) continue;
        Fract sum = 0;
        for (int i = 0; i < b.count; ++i) sum = Add(sum, FixedTermValue(b.terms[i]));
        // The constants are stored positive here, hence the subtraction, where aberration adds
        // negative ones. The sum stays in 2^-30 rad until complete, so the conversion to the
        // coarser Fixed scale rounds once, not per term.
        sum = Sub(sum, b.constant);
        *longitude = Add(*longitude, FractToFixed(sum));
        if (body == 1) *latitude = Add(*latitude, FractToFixed(FixedTermValue(kMercuryLatitude)));
        return;
    }
}

}  // extern "C"
