// The five major satellites of Uranus (bodies 39 to 43): the main terms of the GUST86 series,
// a mean longitude with libration terms and two short complex sums for the eccentricity and
// periapsis and for the inclination and node, referred to Uranus' equator from JD 2444239.5.
#include <cmath>

#include "ephemeris/core/fixed_inline.h"
#include "ephemeris/core/library_state.h"
#include "ephemeris/core/remainder_inline.h"
#include "ephemeris/core/series_vector.h"
#include "ephemeris/services/outer_satellites.h"

namespace ephemeris {
namespace {

constexpr double kTwoPi = 6.28318530717958;

// Columns: the node of Uranus' equator on the equator of B1950 at right ascension α − 90°, the
// third axis, and the pole at α = 76.6067°, δ = 15.0320° of B1950, the pole the series is
// referred to. (The pole 77.43°, 15.10° is the opposite of the older IAU north pole of J2000;
// taken as of B1950 it tilts the orbits by 0.8°.)
// clang-format off
constexpr double kUranusEquatorToEquator1950[9] = {
    0.972802971477,  0.060076280509,  0.223707888118,
    -0.231634148359, 0.252304699496,  0.939514747051,
    0.0,             -0.965781123823, 0.259358479460,
};
constexpr Fract kUranusEquatorToEquator1950Fract[9] = {
    0x3E426765, 0x03D84A2F,                     0x0E513AE4,
    static_cast<Fract>(0xF12CE7F7), 0x1025C29C, 0x3C210276,
    0,          static_cast<Fract>(0xC230A45F), 0x1099544F,
};
// clang-format on

// The terms' distinct arguments φ + ω t: the satellites share most of them, and the drawing
// twin takes each one's sine and cosine once an instant.
struct Argument {
    double phase, rate;
};
constexpr Argument kArguments[] = {
    {1.32, -0.000218167},  {2.64, -0.000436336}, {3.97, -0.000654502}, {2.41, 4.727824e-5},
    {2.07, 2.179316e-5},   {2.07, 2.179132e-5},  {0.74, 1.580524e-5},  {0.43, 2.9363068e-6},
    {5.71, -0.01157},      {1.82, -0.0069008},   {0.61, 0.00015273},   {0.15, 0.08606},
    {6.04, 0.709},         {0.4, -4.782474e-5},  {0.59, -2.156628e-5}, {1.75, -1.401373e-5},
    {4.21, -1.9713918e-6},
};
constexpr int kArgumentCount = sizeof kArguments / sizeof kArguments[0];
static_assert(kArgumentCount < 32);

constexpr int8_t ArgumentOf(double phase, double rate) {
    for (int k = 0; k < kArgumentCount; ++k)
        if (kArguments[k].phase == phase && kArguments[k].rate == rate)
            return static_cast<int8_t>(k);
    return -1;
}

// A sin(φ + ω t) (libration) or the pair A cos X, A sin X; `stored` is the drawing twin's
// Fract amplitude with its sign.
struct Term {
    constexpr Term(double A, double phase, double rate, Fract stored)
        : A(A), phase(phase), rate(rate), stored(stored), argument(ArgumentOf(phase, rate)) {}
    double A, phase, rate;
    Fract stored;
    int8_t argument;  // into kArguments
};

constexpr Fract Neg(uint32_t v) {
    return static_cast<Fract>(0u - v);
}
constexpr Fract Raw(uint32_t v) {
    return static_cast<Fract>(v);
}

struct Satellite {
    double a;
    Fract aStored;
    double L0, n;
    const Term* libration;
    int librations;
    const Term* z;
    int zs;
    const Term* zeta;
    int zetas;
};

constexpr Term kArielLibration[] = {{-0.0018605, 1.32, -0.000218167, Raw(0xFFE1847D)},
                                    {0.00021999, 2.64, -0.000436336, Raw(0x39AB4)}};
constexpr Term kArielZ[] = {{0.00118763, 2.41, 4.727824e-5, Raw(0x137548)},
                            {0.00086159, 2.07, 2.179316e-5, Raw(0xE1DC5)}};
constexpr Term kArielZeta[] = {{0.00035825, 0.4, -4.782474e-5, Raw(0x5DE9C)},
                               {0.00029008, 0.59, -2.156628e-5, Raw(0x4C0AF)}};

constexpr Term kUmbrielLibration[] = {{0.00066057, 1.32, -0.000218167, Raw(0xAD2A1)}};
constexpr Term kUmbrielZ[] = {{-0.00022795, 2.41, 4.727824e-5, Raw(0xFFFC43E6)},
                              {0.00390469, 2.07, 2.179132e-5, Raw(0x3FF974)},
                              {0.00030917, 0.74, 1.580524e-5, Raw(0x510C0)},
                              {0.00022192, 0.43, 2.9363068e-6, Raw(0x3A2CC)},
                              {0.00054923, 5.71, -0.01157, Raw(0x8FFA3)}};
constexpr Term kUmbrielZeta[] = {{0.00111336, 0.59, -2.156628e-5, Raw(0x123DC5)},
                                 {0.00035014, 1.75, -1.401373e-5, Raw(0x5BC97)}};

constexpr Term kTitaniaZ[] = {{0.00093281, 0.74, 1.580524e-5, Raw(0xF487D)},
                              {0.00112089, 0.43, 2.9363068e-6, Raw(0x125D5A)},
                              {0.00079343, 1.82, -0.0069008, Raw(0xCFFE2)}};
constexpr Term kTitaniaZeta[] = {{0.00068572, 1.75, -1.401373e-5, Raw(0xB3C1E)},
                                 {0.00037832, 4.21, -1.9713918e-6, Raw(0x632CA)}};

constexpr Term kOberonZ[] = {{-0.00075868, 0.74, 1.580524e-5, Raw(0xFFF391DB)},
                             {0.00139734, 0.43, 2.9363068e-6, Raw(0x16E4DE)},
                             {-0.00098726, 1.82, -0.0069008, Neg(0x102CDE)}};
constexpr Term kOberonZeta[] = {{-0.00059633, 1.75, -1.401373e-5, Raw(0xFFF63ACD)},
                                {0.00045169, 4.21, -1.9713918e-6, Raw(0x76686)}};

constexpr Term kMirandaLibration[] = {{0.02547217, 1.32, -0.000218167, Raw(0x1A15606)},
                                      {-0.00308831, 2.64, -0.000436336, Neg(0x32994F)},
                                      {-0.0003181, 3.97, -0.000654502, Neg(0x53635)}};
constexpr Term kMirandaZ[] = {{0.00131238, 0.61, 0.00015273, Raw(0x158085)},
                              {-0.00012331, 0.15, 0.08606, Neg(0x20533)},
                              {-0.0001941, 6.04, 0.709, Neg(0x32E1D)}};

constexpr Satellite kSatellites[5] = {
    {0.0012763884884028336, 0x14E98F, 3.09804641, 2.49295252, kArielLibration, 2, kArielZ, 2,
     kArielZeta, 2},
    {0.0017780868058245932, 0x1D21D6, 2.28540169, 1.51614811, kUmbrielLibration, 1, kUmbrielZ, 5,
     kUmbrielZeta, 2},
    {0.0029164719930512947, 0x2FC891, 0.85635879, 0.72171851, nullptr, 0, kTitaniaZ, 3,
     kTitaniaZeta, 2},
    {0.003900583594041913, 0x3FE83B, -0.9155918, 0.46669212, nullptr, 0, kOberonZ, 3, kOberonZeta,
     2},
    {0.0008681406989753741, 0xE393E, -0.23805158, 4.44519055, kMirandaLibration, 3, kMirandaZ, 3,
     nullptr, 0},
};

static_assert(moons::MatrixTwins(kUranusEquatorToEquator1950Fract, kUranusEquatorToEquator1950));
constexpr bool TermTwins(const Term* terms, int count) {
    for (int j = 0; j < count; ++j)
        if (!moons::FractTwin(terms[j].stored, terms[j].A)) return false;
    return true;
}
constexpr bool SeriesTwins() {
    for (const Satellite& s : kSatellites)
        if (!moons::FractTwin(s.aStored, s.a) || !TermTwins(s.libration, s.librations) ||
            !TermTwins(s.z, s.zs) || !TermTwins(s.zeta, s.zetas))
            return false;
    return true;
}
static_assert(SeriesTwins());
constexpr bool ArgumentsKnown(const Term* terms, int count) {
    for (int j = 0; j < count; ++j)
        if (terms[j].argument < 0) return false;
    return true;
}
constexpr bool EveryArgumentKnown() {
    for (const Satellite& s : kSatellites)
        if (!ArgumentsKnown(s.libration, s.librations) || !ArgumentsKnown(s.z, s.zs) ||
            !ArgumentsKnown(s.zeta, s.zetas))
            return false;
    return true;
}
static_assert(EveryArgumentKnown());

constexpr double kMirandaSinHalfInclination = 0.03787171;
constexpr Fixed kMirandaInclinationFixed = 0x1365;
static_assert(moons::FixedTwin(kMirandaInclinationFixed, 0.0757615));

double Phase(const Term& term, double t) {
    return Remainder(term.phase + term.rate * t, kTwoPi);
}
double MirandaNode(double t) {
    return Remainder(5.7 - 0.000154449 * t, kTwoPi);
}

struct Elements {
    double e, i, node, peri, L;
};

Elements DoubleElements(const Satellite& s, double t) {
    double sum = 0;
    for (int j = 0; j < s.librations; ++j)
        sum += s.libration[j].A * std::sin(s.libration[j].phase + s.libration[j].rate * t);
    Elements el;
    el.L = Remainder(s.L0 + s.n * t + sum, kTwoPi);
    double k = 0, h = 0;
    for (int j = 0; j < s.zs; ++j) {
        const double X = Phase(s.z[j], t);
        k += s.z[j].A * std::cos(X);
        h += s.z[j].A * std::sin(X);
    }
    el.e = std::sqrt(h * h + k * k);
    el.peri = std::atan2(h, k);
    if (s.zetas == 0) {
        el.i = 2 * std::asin(kMirandaSinHalfInclination);
        el.node = MirandaNode(t);
    } else {
        double q = 0, p = 0;
        for (int j = 0; j < s.zetas; ++j) {
            const double X = Phase(s.zeta[j], t);
            q += s.zeta[j].A * std::cos(X);
            p += s.zeta[j].A * std::sin(X);
        }
        el.i = 2 * std::asin(std::sqrt(p * p + q * q));
        el.node = std::atan2(p, q);
    }
    return el;
}

struct FixedElements {
    Fract e;
    Fixed i, node, peri, L;
};

// The sines and cosines of the arguments at the last instant asked for, each formed at its
// first use there.
struct InstantArguments {
    double t = NAN;
    uint32_t formed = 0;
    bool summed = false;  // gSums too
    Fract sin[kArgumentCount], cos[kArgumentCount];
};
InstantArguments gInstant;

// Each satellite's sums at that instant, formed with every argument: the libration sum, Σ A ⊗ cos X
// and Σ A ⊗ sin X of z and of ζ. Their terms are the same rounded products, and fixed::Add wraps,
// so any order of the additions gives the same sum.
struct InstantSums {
    Fract libration, k, h, q, p;
};
InstantSums gSums[5];

Fract SineSum(const Term* terms, int count) {
    Fract sum = 0;
    for (int j = 0; j < count; ++j)
        sum = fixed::Add(sum, fixed::Mul(terms[j].stored, gInstant.sin[terms[j].argument]));
    return sum;
}
Fract CosineSum(const Term* terms, int count) {
    Fract sum = 0;
    for (int j = 0; j < count; ++j)
        sum = fixed::Add(sum, fixed::Mul(terms[j].stored, gInstant.cos[terms[j].argument]));
    return sum;
}

constexpr int kPadded = (kArgumentCount + 3) / 4 * 4;

#ifdef EPHEMERIS_X86_INTRINSICS
// FixedOfDouble(Remainder(x[k], kTwoPi)) of every argument, four lanes at a time with the
// divisor inline as a constant; false where the lanes decline.
[[gnu::flatten]] __attribute__((target("avx2,fma"))) bool ReduceLanes(const double x[kPadded],
                                                                      Fixed angles[kPadded]) {
    for (int k = 0; k < kPadded; k += 4)
        if (!moons::FixedRemaindersLanes(x + k, kTwoPi, 1, angles + k)) return false;
    return true;
}
#endif

// Every argument at once, eight lanes a step (four for the reductions): a pass asks for all
// five satellites at one instant, and between them they use every argument.
void FormEveryArgument(double t) {
    double x[kPadded] = {};
    for (int k = 0; k < kArgumentCount; ++k) x[k] = kArguments[k].phase + kArguments[k].rate * t;
    Fixed angles[kPadded];
    bool reduced = false;
#ifdef EPHEMERIS_X86_INTRINSICS
    reduced = moons::HasFusedLanes() && ReduceLanes(x, angles);
#endif
    if (!reduced)
        for (int k = 0; k < kArgumentCount; ++k)
            angles[k] = fixed::FixedOfDouble(Remainder(x[k], kTwoPi));
    for (int k = 0; k < kArgumentCount; k += 8)
        vector_series::SinesCosines(angles + k, kArgumentCount - k < 8 ? kArgumentCount - k : 8,
                                    gInstant.sin + k, gInstant.cos + k);
    gInstant.formed = (1u << kArgumentCount) - 1;
    for (int k = 0; k < 5; ++k) {
        const Satellite& s = kSatellites[k];
        gSums[k] = {SineSum(s.libration, s.librations), CosineSum(s.z, s.zs), SineSum(s.z, s.zs),
                    CosineSum(s.zeta, s.zetas), SineSum(s.zeta, s.zetas)};
    }
    gInstant.summed = true;
}

// Makes the shared instant t's.
void EnterInstant(double t) {
    if (gInstant.t == t) return;  // NaN never matches
    gInstant.t = t;
    gInstant.formed = 0;
    gInstant.summed = false;
    if (vector_series::Available()) FormEveryArgument(t);
}

void SinCosOf(const Term& term, double t, Fract* s, Fract* c) {
    if (!moons::SharingInstants()) {
        fixed::SinCos(fixed::FixedOfDouble(Phase(term, t)), s, c);
        return;
    }
    EnterInstant(t);
    const int k = term.argument;
    if (!(gInstant.formed >> k & 1)) {
        fixed::SinCos(fixed::FixedOfDouble(Phase(term, t)), &gInstant.sin[k], &gInstant.cos[k]);
        gInstant.formed |= 1u << k;
    }
    *s = gInstant.sin[k];
    *c = gInstant.cos[k];
}

// Σ A ⊗ cos X and Σ A ⊗ sin X with the stored amplitudes.
void FixedSums(const Term* terms, int count, double t, Fract* cosSum, Fract* sinSum) {
    Fract c = 0, s = 0;
    for (int j = 0; j < count; ++j) {
        Fract sX, cX;
        SinCosOf(terms[j], t, &sX, &cX);
        c = fixed::Add(c, fixed::Mul(terms[j].stored, cX));
        s = fixed::Add(s, fixed::Mul(terms[j].stored, sX));
    }
    *cosSum = c;
    *sinSum = s;
}

// The sums of satellite s at t: those of the shared instant where every argument was formed at
// once, the terms one by one otherwise.
InstantSums SumsOf(const Satellite& s, double t) {
    if (moons::SharingInstants()) {
        EnterInstant(t);
        if (gInstant.summed) return gSums[&s - kSatellites];
    }
    InstantSums sums;
    sums.libration = 0;
    for (int j = 0; j < s.librations; ++j) {
        Fract sX, cX;  // SinCos's sine is Sin's
        SinCosOf(s.libration[j], t, &sX, &cX);
        sums.libration = fixed::Add(sums.libration, fixed::Mul(s.libration[j].stored, sX));
    }
    FixedSums(s.z, s.zs, t, &sums.k, &sums.h);
    FixedSums(s.zeta, s.zetas, t, &sums.q, &sums.p);
    return sums;
}

FixedElements ScreenElements(const Satellite& s, double t) {
    FixedElements el;
    const InstantSums sums = SumsOf(s, t);
    el.L = fixed::Add(fixed::FixedOfDouble(Remainder(s.L0 + s.n * t, kTwoPi)),
                      FractToFixed(sums.libration));
    const Fract k = sums.k, h = sums.h;
    el.peri = FixedAtan2(k, h);
    el.e = FractSqrt(fixed::Add(fixed::Mul(h, h), fixed::Mul(k, k)));
    if (s.zetas == 0) {
        el.i = kMirandaInclinationFixed;
        el.node = fixed::FixedOfDouble(MirandaNode(t));
    } else {
        const Fract q = sums.q, p = sums.p;
        el.node = FixedAtan2(q, p);
        const Fixed half = fixed::FixedOfDouble(
            std::asin(fixed::ToDouble(FractSqrt(fixed::Add(fixed::Mul(p, p), fixed::Mul(q, q))))));
        el.i = static_cast<Fixed>(static_cast<uint32_t>(half) * 2u);
    }
    return el;
}

double* DoubleFrame() {
    return reinterpret_cast<double*>(gWork.uranusMatrices);
}
Fract* FractFrame() {
    return reinterpret_cast<Fract*>(gWork.uranusMatrices + 9 * sizeof(double));
}

}  // namespace

bool UranianSatellite(bool screen, int16_t reuseFrames, int16_t velocityFlag, int16_t body,
                      int32_t day, double fraction, double position[3], double velocity[3]) {
    if (!gWork.uranusMatrices) return false;
    // A reuse before any build would rotate by a zero matrix.
    if (screen) {
        if (reuseFrames == 0 || moons::Unbuilt(FractFrame()))
            moons::EpochToDateFract(moons::kB1950Day, moons::kB1950Fraction, day, fraction,
                                    kUranusEquatorToEquator1950Fract, FractFrame());
    } else if (reuseFrames == 0 || moons::Unbuilt(DoubleFrame())) {
        moons::EpochToDate(moons::kB1950Day, moons::kB1950Fraction, day, fraction,
                           kUranusEquatorToEquator1950, DoubleFrame());
    }
    if (body < 39 || body > 43) return false;
    const Satellite& s = kSatellites[body - 39];
    const double gm = GetPlanetGravity(6);
    const double t = day + fraction - 2444239.5;
    if (screen) {
        const FixedElements el = ScreenElements(s, t);
        Fract p[3], v[3] = {0, 0, 0}, rho;
        ElementsToVectorFract(velocityFlag, gm, s.aStored, el.e, el.i, el.node, el.peri, el.L, p,
                              &rho, v);
        moons::ApplyFract(FractFrame(), p, position);
        if (velocityFlag) moons::ApplyFract(FractFrame(), v, velocity);
    } else {
        const Elements el = DoubleElements(s, t);
        double p[3], v[3] = {0, 0, 0}, rho;
        ElementsToVector(velocityFlag, gm, s.a, el.e, el.i, el.node, el.peri, el.L, p, &rho, v);
        moons::Apply(DoubleFrame(), p, position);
        if (velocityFlag) moons::Apply(DoubleFrame(), v, velocity);
    }
    return true;
}

}  // namespace ephemeris

using namespace ephemeris;

extern "C" {

// Uranus' satellites 39 to 43 relative to Uranus, ecliptic of the date (au, au/day).
//   reuseFrames     0 rebuilds the frame matrix for this instant
//   velocityFlag    non-zero also writes velocity
//   day, fraction   instant in the time scale of the theories
// Reads EquatorToEclipticOfDate; calls precession and ElementsToVector. Writes nothing for
// another body.
void UranusSatellites(int16_t reuseFrames, int16_t velocityFlag, int16_t body, int32_t day,
                      double fraction, double position[3], double velocity[3]) {
    UranianSatellite(false, reuseFrames, velocityFlag, body, day, fraction, position, velocity);
}

// Drawing twin: the phases in double, the series, frame and elements-to-vector step in fixed
// point; reads the Fract copy of EquatorToEclipticOfDate.
void UranusSatellitesScreen(int16_t reuseFrames, int16_t velocityFlag, int16_t body, int32_t day,
                            double fraction, double position[3], double velocity[3]) {
    UranianSatellite(true, reuseFrames, velocityFlag, body, day, fraction, position, velocity);
}

}  // extern "C"
