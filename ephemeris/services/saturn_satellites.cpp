// The nine satellites of Saturn (bodies 30 to 38): mean elements with secular rates and a few
// periodic terms, referred to Saturn's equator (30 to 33) or to the ecliptic of B1950.
#include <cmath>

#include "ephemeris/core/fixed_inline.h"
#include "ephemeris/core/library_state.h"
#include "ephemeris/core/series_vector.h"
#include "ephemeris/services/outer_satellites.h"

namespace ephemeris {
namespace {

using moons::Degrees;
constexpr double kDegree = 57.29577951308238;

// clang-format off
constexpr double kSaturnEquatorToJ2000[9] = {
    -0.983350054828, -0.16037713998,  0.085450820021,
    0.166726143636,  -0.983283193479, 0.073188485775,
    0.072284595168,  0.086216787192,  0.993650644295,
};
constexpr Fract kSaturnEquatorToJ2000Fract[9] = {
    static_cast<Fract>(0xC110CAED), static_cast<Fract>(0xF5BC6183), 0x057806B7,
    0x0AABA421,                     static_cast<Fract>(0xC111E35D), 0x04AF1EC2,
    0x04A04F90,                     0x0584936A,                     0x3F97F8DE,
};
// clang-format on
// Obliquity 23.4457888889°.
// clang-format off
constexpr double kEcliptic1950ToEquator1950[9] = {
    1, 0, 0, 0, 0.9174369452101342, -0.3978812028275491, 0, 0.3978812028275491, 0.9174369452101342,
};
constexpr Fract kEcliptic1950ToEquator1950Fract[9] = {
    0x3FFFFFFF, 0, 0, 0, 0x3AB74972, static_cast<Fract>(0xE6891D45), 0, 0x1976E2B8, 0x3AB74972,
};
// clang-format on

static_assert(moons::MatrixTwins(kSaturnEquatorToJ2000Fract, kSaturnEquatorToJ2000));
static_assert(moons::MatrixTwins(kEcliptic1950ToEquator1950Fract, kEcliptic1950ToEquator1950));

// The drawing twin's stored lengths and eccentricities, and the first four inclinations.
static_assert(moons::FractTwin(0x0014581B, 0.00124171) && moons::FractTwin(0x014562E0, 0.01986) &&
              moons::FractTwin(0x001A0A37, 0.00158935) && moons::FractTwin(0x005729B2, 0.00532) &&
              moons::FractTwin(0x002049AC, 0.00197069) && moons::FractTwin(0x00037931, 0.000212) &&
              moons::FractTwin(0x00295AF7, 0.00252413) && moons::FractTwin(0x001C193B, 0.001715) &&
              moons::FractTwin(0x0039BCBA, 0.003524) && moons::FractTwin(0x0085D19B, 0.00816765) &&
              moons::FractTwin(0x01D81ADE, 0.028815) && moons::FractTwin(0x00A24463, 0.009904) &&
              moons::FractTwin(0x06AEA747, 0.10441) && moons::FractTwin(0x018619B5, 0.02380984) &&
              moons::FractTwin(0x01D82921, 0.0288184) && moons::FractTwin(0x058A72B5, 0.0865752) &&
              moons::FractTwin(0x0A72DA12, 0.16326));
static_assert(moons::FixedTwin(0x703, 1.57 / 57.29577951308238) &&
              moons::FixedTwin(0x29, 0.036 / 57.29577951308238) &&
              moons::FixedTwin(0x4F8, 1.1121 / 57.29577951308238) &&
              moons::FixedTwin(0x21, 0.0289 / 57.29577951308238));

// The mean longitudes, nodes and periapses of bodies 30 to 33 count from the equinox of B1950:
// along the ecliptic to the ascending node of Saturn's equator, the frame's x axis, then along
// the equator. A turn by that node's longitude, 168.8327° (from the frame's pole and the IAU
// 1976 precession; 168.8112° in Harper and Taylor's theory), brings them onto the frame; half
// a turn would leave them 11.2° ahead.
constexpr double kNodeCos = -0.9810658495293233, kNodeSin = -0.19367446627603516;  // of -168.8327°
constexpr Fract kNodeCosFract = -1053411435, kNodeSinFract = -207956375;
static_assert(moons::FractTwin(kNodeCosFract, kNodeCos) &&
              moons::FractTwin(kNodeSinFract, kNodeSin));

constexpr double kK = 1.0000000084983156;  // 57.29578 / 57.29577951308238
constexpr double kEpsilon = 0.4899949239;
constexpr double kHalfEpsilon = 0.24499746195;

struct Elements {
    double a, e, i, node, peri, L;
};
struct FixedElements {
    Fract a, e;
    Fixed i, node, peri, L;
};

// The time arguments of the instant.
struct Times {
    double t1, t2, W0;  // W0 in radians
    double u1, x;       // days and Julian years from JD 2411368 (Rhea's B and C, Titan)
    double h1, Y;       // Hyperion
    double j1, J;       // Iapetus
    double p1, P;       // Phoebe
};

Times TimesOf(double D) {
    Times t;
    t.t1 = D - 2411093.0;
    t.t2 = t.t1 / 365.25;
    t.W0 = Degrees(5.0616 * ((D - 2433282.423) / 365.25 + 83.94000000000005));
    t.u1 = D - 2411368.0;
    t.x = t.u1 / 365.25;
    t.h1 = D - 2415020.0;
    t.Y = (D - 2433282.42345905) / 365.2422 + 50.0;
    t.j1 = D - 2409786.0;
    t.J = t.j1 / 36525.0;
    t.p1 = D - 2433282.5;
    t.P = t.p1 / 365.25;
    return t;
}

// TimesOf the last instant asked for.
const Times& TimesAt(double D) {
    static double kept = NAN;
    static Times times;
    if (!moons::SharingInstants() || !(kept == D)) {  // NaN never matches
        times = TimesOf(D);
        kept = D;
    }
    return times;
}

// Angles a + b·t in degrees before their reduction: Enceladus' and Dione's two periodic
// arguments (t2), and the secular nodes and periapses (t2) and mean longitudes (t1) of bodies
// 30 to 33 (a − b·t is a + (−b)·t, bit for bit).
struct Secular {
    double a, b;
    double At(double t) const { return a + b * t; }
};
constexpr Secular kLibrationA = {59.4, 32.73}, kLibrationB = {119.2, 93.18};
constexpr Secular kInnerNodes[4] = {
    {49.4, -365.025}, {145.0, -152.7}, {111.41, -72.24754}, {228.0, -30.6197}};
constexpr Secular kInnerPeriapses[4] = {
    {107.0, 365.56}, {312.7, 123.42}, {97.0, 72.29}, {173.6, 30.8381}};
constexpr Secular kInnerLongitudes[4] = {{128.839, 381.994516},
                                         {200.155, 262.7319052},
                                         {284.9982, 190.697920278},
                                         {255.1183, 131.534920026}};

// The two periodic arguments, radians.
double LibrationA(const Times& t) {
    return Degrees(kLibrationA.At(t.t2));
}
double LibrationB(const Times& t) {
    return Degrees(kLibrationB.At(t.t2));
}

struct RheaAngles {
    double A, theta, B, C;
};
// A, θ, B and C in degrees, before the reduction.
void RheaDegrees(const Times& t, double out[4]) {
    out[0] = 305.0 + 10.2077 * t.t2;
    out[1] = 356.87 - 10.2077 * t.t2;
    out[2] = 276.49 + 0.5219 * t.x;
    out[3] = 44.5 - 0.5219 * t.x;
}
RheaAngles RheaAnglesOf(const Times& t) {
    double d[4];
    RheaDegrees(t, d);
    return {Degrees(d[0]), Degrees(d[1]), Degrees(d[2]), Degrees(d[3])};
}

struct HyperionAngles {
    double nu, zeta, theta, phi;
};
// ν, ζ, θ and φ in degrees, before the reduction.
void HyperionDegrees(const Times& t, double out[4]) {
    out[0] = 93.13 + 0.562039 * t.h1;
    out[1] = 148.72 - 19.184 * t.Y;
    out[2] = 105.31 - 2.392 * t.Y;
    out[3] = 31.9 + 61.7524 * t.Y;
}
HyperionAngles HyperionAnglesOf(const Times& t) {
    double d[4];
    HyperionDegrees(t, d);
    return {Degrees(d[0]), Degrees(d[1]), Degrees(d[2]), Degrees(d[3])};
}

// The secular nodes and periapses of bodies 30 to 33, and Titan's periapsis: the drawing twin
// takes these from the double theory and needs nothing else of it.
struct Apsides {
    double node, peri;
};
Apsides InnerApsides(int16_t body, double t2) {
    const int k = body - 30;
    return {Degrees(kInnerNodes[k].At(t2)), Degrees(kInnerPeriapses[k].At(t2))};
}
double TitanPeriDegrees(const Times& t) {
    return 275.837 + 0.5219 * t.x;
}
double TitanPeri(const Times& t) {
    return Degrees(TitanPeriDegrees(t));
}

// Iapetus' and Phoebe's i, Ω, ϖ and λ in degrees, before the reduction.
void IapetusDegrees(const Times& t, double out[4]) {
    const double J = t.J;
    out[0] = 18.45959 - 0.9555 * J - 0.072 * J * J + 0.0054 * J * J * J;
    out[1] = 143.1294 - 3.797 * J + 0.116 * J * J + 0.008 * J * J * J;
    out[2] = 352.905 + 11.65 * J;
    out[3] = 76.19854 + 4.53795711 * t.j1;
}
void PhoebeDegrees(const Times& t, double out[4]) {
    const double P = t.P;
    out[0] = 173.949 - 0.02 * P;
    out[1] = 245.998 - 0.41353 * P;
    out[2] = 280.165 - 0.19586 * P;
    out[3] = 277.872 + 0.6541068 * t.p1;
}

Elements DoubleElements(int16_t body, const Times& t) {
    const double W0 = t.W0, t1 = t.t1, t2 = t.t2;
    const Apsides a = body <= 33 ? InnerApsides(body, t2) : Apsides{};
    switch (body) {
        case 30:
            return {0.00124171,
                    0.01986,
                    Degrees(1.57),
                    a.node,
                    a.peri,
                    Degrees(128.839 + 381.994516 * t1 - 43.415 * std::sin(W0) -
                            0.714 * std::sin(3 * W0) - 0.02 * std::sin(5 * W0))};
        case 31:
            return {
                0.00158935,
                0.00532,
                Degrees(0.036),
                a.node,
                a.peri,
                Degrees(200.155 + 262.7319052 * t1 + 0.25633333333333336 * std::sin(LibrationA(t)) +
                        0.21733333333333332 * std::sin(LibrationB(t)))};
        case 32:
            return {0.00197069,
                    0.000212,
                    Degrees(1.1121),
                    a.node,
                    a.peri,
                    Degrees(284.9982 + 190.697920278 * t1 + 2.0751 * std::sin(W0) +
                            0.0341 * std::sin(3 * W0) + 0.001 * std::sin(5 * W0))};
        case 33:
            return {0.00252413,
                    0.001715,
                    Degrees(0.0289),
                    a.node,
                    a.peri,
                    Degrees(255.1183 + 131.534920026 * t1 -
                            0.014666666666666666 * std::sin(LibrationA(t)) -
                            0.0125 * std::sin(LibrationB(t)))};
        case 34: {
            const RheaAngles r = RheaAnglesOf(t);
            const double gamma = Degrees(0.3305);
            const double h = 0.00021 * std::sin(r.A) + 0.0001 * std::sin(r.B);
            const double q = 0.00021 * std::cos(r.A) + 0.0001 * std::cos(r.B);
            const double forced = 0.0201 * std::sin(r.C) / kDegree;
            return {0.003524,
                    std::sqrt(h * h + q * q),
                    kK * std::sin(gamma) * std::cos(r.theta) + forced + 0.4892007990903426,
                    (kK * std::sin(gamma) * std::sin(r.theta) + forced) / std::sin(kEpsilon) +
                        2.9464973853183443,
                    std::atan2(h, q),
                    Degrees(359.4727 + 79.69004007 * t1) +
                        kK * std::tan(kHalfEpsilon) * std::sin(gamma) * std::sin(r.theta)};
        }
        case 35: {
            const double u1 = t.u1, u2 = t.x;
            const double theta = Degrees(41.28 - 0.5219 * u2), gammaT = Degrees(0.299);
            return {
                0.00816765,
                0.028815,
                kK * std::sin(gammaT) * std::cos(theta) + 0.47916690122062716,
                kK * std::sin(gammaT) * std::sin(theta) / std::sin(kEpsilon) + 2.9441586441206717,
                TitanPeri(t),
                Degrees(261.3121 + 22.57697385 * u1) +
                    kK * std::tan(kHalfEpsilon) * std::sin(Degrees(0.3305)) * std::sin(theta)};
        }
        case 36: {
            const HyperionAngles h = HyperionAnglesOf(t);
            return {0.009904 - 0.00003422 * std::cos(h.nu),
                    0.10441 - 0.00401 * std::cos(h.nu) + 0.00009 * std::cos(h.zeta - h.nu) +
                        0.02321 * std::cos(h.zeta) - 0.00009 * std::cos(h.zeta + h.nu) -
                        0.0011 * std::cos(2 * h.zeta) + 0.00013 * std::cos(h.phi),
                    0.010821041362364833 * std::cos(h.theta) + 0.47695731438760236,
                    (0.010821041362364833 * std::sin(h.theta) - 0.0010646508437165399) /
                            std::sin(0.47695731438760236) +
                        2.946633521,
                    Degrees(69.993 - 18.6702 * t.Y + 0.1507 * std::sin(h.theta) -
                            0.47 * std::sin(h.nu) - 13.36 * std::sin(h.zeta)),
                    Degrees(176.7481 + 16.9199514 * t.h1 + 9.089 * std::sin(h.nu) +
                            0.1507 * std::sin(h.theta))};
        }
        case 37: {
            double d[4];
            IapetusDegrees(t, d);
            return {0.02380984,    0.0288184 + 0.000575 * t.J,
                    Degrees(d[0]), Degrees(d[1]),
                    Degrees(d[2]), Degrees(d[3])};
        }
        default: {
            double d[4];
            PhoebeDegrees(t, d);
            return {0.0865752, 0.16326, Degrees(d[0]), Degrees(d[1]), Degrees(d[2]), Degrees(d[3])};
        }
    }
}

// A ⊗ sin X and A ⊗ cos X: the product has the scale of A.
[[gnu::always_inline]] inline int32_t S(int32_t A, Fixed X) {
    return fixed::Mul(A, fixed::Sin(X));
}
[[gnu::always_inline]] inline int32_t C(int32_t A, Fixed X) {
    return fixed::Mul(A, fixed::Cos(X));
}
inline int32_t Add(int32_t a, int32_t b) {
    return fixed::Add(a, b);
}
inline int32_t Sub(int32_t a, int32_t b) {
    return fixed::Add(a, static_cast<int32_t>(0u - static_cast<uint32_t>(b)));
}
inline Fixed F(double x) {
    return fixed::FixedOfDouble(x);
}

// fixed::Sin and fixed::Cos of at most eight angles, in lanes where the processor has them
// (not after vector_series::LimitLanes(0)).
void SinesCosines(const Fixed* angles, int n, Fract* sines, Fract* cosines) {
    if (vector_series::Available()) {
        vector_series::SinesCosines(angles, n, sines, cosines);
        return;
    }
    for (int k = 0; k < n; ++k) fixed::SinCos(angles[k], &sines[k], &cosines[k]);
}

// What bodies 30 to 33 take of the instant, formed together once an instant: the fixed::Sin of
// their periodic arguments (W0, 3 W0, 5 W0 and Enceladus' and Dione's two), which they share,
// and each one's secular node, periapsis and mean longitude in Fixed.
enum { kW0, kW3, kW5, kArgumentA, kArgumentB, kInnerArguments };
struct InnerInstant {
    Fract sines[kInnerArguments];
    Fixed node[4], peri[4], L[4];
};

#ifdef EPHEMERIS_X86_INTRINSICS
// The lanes of FixedDegrees, with the divisors inline as constants; false where they decline.
[[gnu::flatten]] __attribute__((target("avx2,fma"))) bool FixedDegreesLanes(const double* x, int n,
                                                                           Fixed* out) {
    Fixed lanes[4];
    for (int k = 0; k < n; k += 4) {
        if (!moons::FixedRemaindersLanes(x + k, 360.0, kDegree, lanes)) return false;
        for (int j = 0; j < 4 && k + j < n; ++j) out[k + j] = lanes[j];
    }
    return true;
}
#endif

// F(Degrees(x[k])) for n angles, four lanes at a time where the processor has them (not after
// vector_series::LimitLanes(0)); x holds n rounded up to a multiple of four.
void FixedDegrees(const double* x, int n, Fixed* out) {
#ifdef EPHEMERIS_X86_INTRINSICS
    if (vector_series::Available() && moons::HasFusedLanes() && FixedDegreesLanes(x, n, out))
        return;
#endif
    for (int k = 0; k < n; ++k) out[k] = F(Degrees(x[k]));
}

InnerInstant InnerInstantOf(const Times& t) {
    // F(Degrees(x)) of the four nodes, periapses and longitudes and the two arguments, four
    // lanes at a time where the processor has them.
    enum { kNodes = 0, kPeriapses = 4, kLongitudes = 8, kA = 12, kB = 13, kCount };
    double x[16] = {};
    for (int k = 0; k < 4; ++k) {
        x[kNodes + k] = kInnerNodes[k].At(t.t2);
        x[kPeriapses + k] = kInnerPeriapses[k].At(t.t2);
        x[kLongitudes + k] = kInnerLongitudes[k].At(t.t1);
    }
    x[kA] = kLibrationA.At(t.t2);
    x[kB] = kLibrationB.At(t.t2);
    Fixed f[kCount];
    FixedDegrees(x, kCount, f);
    InnerInstant in;
    for (int k = 0; k < 4; ++k) {
        in.node[k] = f[kNodes + k];
        in.peri[k] = f[kPeriapses + k];
        in.L[k] = f[kLongitudes + k];
    }
    const Fixed W0 = F(t.W0);
    const Fixed angles[kInnerArguments] = {W0, static_cast<Fixed>(static_cast<uint32_t>(W0) * 3u),
                                           static_cast<Fixed>(static_cast<uint32_t>(W0) * 5u),
                                           f[kA], f[kB]};
    Fract cosines[kInnerArguments];
    SinesCosines(angles, kInnerArguments, in.sines, cosines);
    return in;
}

// InnerInstantOf the instant D, kept for the next body of that instant.
const InnerInstant& InnerInstantAt(double D, const Times& t) {
    static double kept = NAN;
    static InnerInstant instant;
    if (!moons::SharingInstants() || !(kept == D)) {  // NaN never matches
        instant = InnerInstantOf(t);
        kept = D;
    }
    return instant;
}

FixedElements ScreenElementsOf(int16_t body, double D, const Times& t) {
    // The secular parts come from the double theory's own expressions.
    const double t1 = t.t1;
    const InnerInstant* in = body <= 33 ? &InnerInstantAt(D, t) : nullptr;
    const int i = body - 30;
    const auto Sk = [in](int32_t A, int k) { return fixed::Mul(A, in->sines[k]); };
    switch (body) {
        case 30:
            return {0x0014581B,
                    0x014562E0,
                    0x703,
                    in->node[i],
                    in->peri[i],
                    Sub(Sub(Sub(in->L[i], Sk(0xC1FA, kW0)), Sk(0x330, kW3)), Sk(0x16, kW5))};
        case 31:
            return {0x001A0A37,
                    0x005729B2,
                    0x29,
                    in->node[i],
                    in->peri[i],
                    Add(Add(in->L[i], Sk(0x125, kArgumentA)), Sk(0xF8, kArgumentB))};
        case 32:
            return {0x002049AC,
                    0x00037931,
                    0x4F8,
                    in->node[i],
                    in->peri[i],
                    Add(Add(in->L[i], Sk(0x945, kW0)), Sk(0x27, kW3))};
        case 33:
            return {0x00295AF7,
                    0x001C193B,
                    0x21,
                    in->node[i],
                    in->peri[i],
                    Sub(in->L[i], Sk(0x10, kArgumentA))};
        case 34: {
            enum { kA, kTheta, kB, kC, kTilt, kCount };
            double x[8] = {};
            RheaDegrees(t, x);
            x[kTilt] = 359.4727 + 79.69004007 * t1;  // λ's secular part in the tilt's place
            Fixed angles[kCount];
            FixedDegrees(x, kCount, angles);
            const Fixed L = angles[kTilt];
            angles[kTilt] = 0x17A;
            Fract sn[kCount], cs[kCount];
            SinesCosines(angles, kCount, sn, cs);
            const Fract h = Add(fixed::Mul(0x1A36E, sn[kB]), fixed::Mul(0x370CD, sn[kA]));
            const Fract q = Add(fixed::Mul(0x1A36E, cs[kB]), fixed::Mul(0x370CD, cs[kA]));
            const Fixed s = fixed::Mul(0x10000, sn[kTilt]);
            const Fract sC = fixed::Mul(0x16, sn[kC]);
            return {0x0039BCBA,
                    FractSqrt(Add(fixed::Mul(q, q), fixed::Mul(h, h))),
                    Add(Add(fixed::Mul(s, cs[kTheta]), sC), 0x7D3C),
                    Add(fixed::Div(Add(fixed::Mul(s, sn[kTheta]), sC), 0x1E1EA942), 0x2F24E),
                    FixedAtan2(q, h),
                    Add(L, fixed::Mul(fixed::Mul(s, 0x100053C6), sn[kTheta]))};
        }
        case 35: {
            double x[4] = {41.28 - 0.5219 * t.x, TitanPeriDegrees(t),
                           261.3121 + 22.57697385 * t.u1};
            Fixed f[3];
            FixedDegrees(x, 3, f);
            const Fixed theta = f[0];
            const Fixed sT = fixed::Mul(0x10000, 0x558005);
            const Fixed s = fixed::Mul(0x10000, fixed::Sin(0x17A));
            return {0x0085D19B,
                    0x01D81ADE,
                    Add(C(sT, theta), 0x7AAA),
                    Add(fixed::Div(S(sT, theta), 0x1E1EA942), 0x2F1B4),
                    f[1],
                    Add(f[2], S(fixed::Mul(s, 0x100053C6), theta))};
        }
        case 36: {
            // ν, ζ, θ, φ and the secular parts of λ and ϖ.
            double x[8] = {};
            HyperionDegrees(t, x);
            x[4] = 176.7481 + 16.9199514 * t.h1;
            x[5] = 69.993 - 18.6702 * t.Y;
            Fixed f[6];
            FixedDegrees(x, 6, f);
            const Fixed nu = f[0], zeta = f[1], theta = f[2], phi = f[3];
            // The seven arguments' sines and cosines together.
            enum { kNu, kZetaLessNu, kZeta, kZetaAndNu, kTwoZeta, kPhi, kTheta, kCount };
            const Fixed angles[kCount] = {nu,  Sub(zeta, nu), zeta, Add(zeta, nu), Add(zeta, zeta),
                                          phi, theta};
            Fract sn[kCount], cs[kCount];
            SinesCosines(angles, kCount, sn, cs);
            const auto Sk = [&](int32_t A, int k) { return fixed::Mul(A, sn[k]); };
            const auto Ck = [&](int32_t A, int k) { return fixed::Mul(A, cs[k]); };
            Fract e = Sub(0x06AEA747, Ck(0x41B328, kNu));
            e = Add(e, Ck(0x1797C, kZetaLessNu));
            e = Add(e, Ck(0x017C45CB, kZeta));
            e = Sub(e, Ck(0x1797C, kZetaAndNu));
            e = Sub(e, Ck(0x1205BC, kTwoZeta));
            e = Add(e, Ck(0x22142, kPhi));
            const Fixed L = Add(Add(f[4], Sk(0xAC, kTheta)), Sk(0x289C, kNu));
            // The 0.1507° term of ϖ goes with θ, as in the double theory.
            const Fixed peri =
                Sub(Sub(Add(f[5], Sk(0xAC, kTheta)), Sk(0x219, kNu)), Sk(0x3BB1, kZeta));
            return {Sub(0x00A24463, Ck(0x8F87, kNu)),
                    e,
                    Add(Ck(0x2C5, kTheta), 0x7A19),
                    Add(fixed::Div(Sub(Sk(0x2C5, kTheta), 0x46), 0x1D618982), 0x2F256),
                    peri,
                    L};
        }
        case 37:
        default: {
            double x[4];
            (body == 37 ? IapetusDegrees : PhoebeDegrees)(t, x);
            Fixed f[4];
            FixedDegrees(x, 4, f);
            const bool iapetus = body == 37;
            return {iapetus ? 0x018619B5 : 0x058A72B5, iapetus ? 0x01D82921 : 0x0A72DA12, f[0],
                    f[1], f[2], f[3]};
        }
    }
}

// From longitudes counted from the equinox of B1950 to the frame, about its pole.
void Turn(double v[3]) {
    const double x = v[0], y = v[1];
    v[0] = kNodeCos * x - kNodeSin * y;
    v[1] = kNodeSin * x + kNodeCos * y;
}
void TurnFract(Fract v[3]) {
    const Fract x = v[0], y = v[1];
    v[0] = fixed::Add(fixed::Mul(kNodeCosFract, x), -fixed::Mul(kNodeSinFract, y));
    v[1] = fixed::Add(fixed::Mul(kNodeSinFract, x), fixed::Mul(kNodeCosFract, y));
}

double* DoubleFrames() {
    return reinterpret_cast<double*>(gWork.saturnMatrices);
}
Fract* FractFrames() {
    return reinterpret_cast<Fract*>(gWork.saturnMatrices + 18 * sizeof(double));
}

void BuildFrames(int32_t day, double fraction) {
    double* M = DoubleFrames();
    moons::EpochToDate(moons::kJ2000Day, moons::kJ2000Fraction, day, fraction,
                       kSaturnEquatorToJ2000, M);
    moons::EpochToDate(moons::kB1950Day, moons::kB1950Fraction, day, fraction,
                       kEcliptic1950ToEquator1950, M + 9);
}

void BuildFramesFract(int32_t day, double fraction) {
    Fract* M = FractFrames();
    moons::EpochToDateFract(moons::kJ2000Day, moons::kJ2000Fraction, day, fraction,
                            kSaturnEquatorToJ2000Fract, M);
    moons::EpochToDateFract(moons::kB1950Day, moons::kB1950Fraction, day, fraction,
                            kEcliptic1950ToEquator1950Fract, M + 9);
}

}  // namespace

bool SaturnianSatellite(bool screen, int16_t reuseFrames, int16_t velocityFlag, int16_t body,
                        int32_t day, double fraction, double position[3], double velocity[3]) {
    if (!gWork.saturnMatrices) return false;
    // A reuse before any build would rotate by a zero matrix.
    if (screen) {
        if (reuseFrames == 0 || moons::Unbuilt(FractFrames())) BuildFramesFract(day, fraction);
    } else if (reuseFrames == 0 || moons::Unbuilt(DoubleFrames())) {
        BuildFrames(day, fraction);
    }
    if (body < 30 || body > 38) return false;
    const double gm = GetPlanetGravity(5);
    const Times& t = TimesAt(day + fraction);
    const bool equatorial = body <= 33;
    if (screen) {
        const FixedElements el = ScreenElementsOf(body, day + fraction, t);
        Fract p[3], v[3] = {0, 0, 0}, rho;
        ElementsToVectorFract(velocityFlag, gm, el.a, el.e, el.i, el.node, el.peri, el.L, p, &rho,
                              v);
        if (equatorial) {
            TurnFract(p);
            TurnFract(v);
        }
        const Fract* M = FractFrames() + (equatorial ? 0 : 9);
        moons::ApplyFract(M, p, position);
        if (velocityFlag) moons::ApplyFract(M, v, velocity);
    } else {
        const Elements el = DoubleElements(body, t);
        double p[3], v[3] = {0, 0, 0}, rho;
        ElementsToVector(velocityFlag, gm, el.a, el.e, el.i, el.node, el.peri, el.L, p, &rho, v);
        if (equatorial) {
            Turn(p);
            Turn(v);
        }
        const double* M = DoubleFrames() + (equatorial ? 0 : 9);
        moons::Apply(M, p, position);
        if (velocityFlag) moons::Apply(M, v, velocity);
    }
    return true;
}

}  // namespace ephemeris

using namespace ephemeris;

extern "C" {

// Saturn's satellites 30 to 38 relative to Saturn, ecliptic of the date (au, au/day).
//   reuseFrames     0 rebuilds the two frame matrices for this instant
//   velocityFlag    non-zero also writes velocity
//   day, fraction   instant in the time scale of the theories
// Reads EquatorToEclipticOfDate; calls precession and ElementsToVector. Writes nothing for
// another body.
void SaturnSatellites(int16_t reuseFrames, int16_t velocityFlag, int16_t body, int32_t day,
                      double fraction, double position[3], double velocity[3]) {
    SaturnianSatellite(false, reuseFrames, velocityFlag, body, day, fraction, position, velocity);
}

// Drawing twin: the secular parts in double, the periodic terms, frames and the
// elements-to-vector step in fixed point; reads the Fract copy of EquatorToEclipticOfDate.
void SaturnSatellitesScreen(int16_t reuseFrames, int16_t velocityFlag, int16_t body, int32_t day,
                            double fraction, double position[3], double velocity[3]) {
    SaturnianSatellite(true, reuseFrames, velocityFlag, body, day, fraction, position, velocity);
}

}  // extern "C"
