// Heliocentric Mercury, Venus and Mars in the mean ecliptic and equinox of the date: periodic
// series from BINCOEF.DAT, a secular part, and long-period terms with polynomial amplitudes
// and arguments. Double theories and drawing twins.
#include <cmath>
#include <iterator>

#include "ephemeris/core/series_data.h"
#include "ephemeris/core/series_vector.h"

namespace ephemeris {

namespace {

enum Coordinate { kLongitude, kLatitude, kRadius };

constexpr int kMostTerms = 8;  // long-period terms of a planet, at most: SinesCosines takes eight

// unit × A(U) × f(θ(U)), with f the sine for angles and the cosine for the radius.
struct LongPeriodTerm {
    Coordinate coordinate;
    double unit;
    double amplitude[8];
    double argument[8];
};

constexpr Fract FractConstant(double x) { return static_cast<Fract>(x * 1073741824.0); }

// A long-period term of the drawing twin: the argument's constant and rate in double, its U² to
// U⁷ coefficients and the amplitude's U⁰ to U⁷ (times the unit) in Fract, formed once.
struct ScreenTerm {
    Coordinate coordinate;
    double phase, rate;
    Fract argument[8];
    Fract amplitude[8];
};

// arg and amp are the drawing twin's own coefficients where they differ from the term's.
constexpr ScreenTerm ScreenTermOf(const LongPeriodTerm& term, const double* arg = nullptr,
                                  const double* amp = nullptr) {
    if (!arg) arg = term.argument;
    if (!amp) amp = term.amplitude;
    ScreenTerm t{term.coordinate, arg[0], arg[1], {}, {}};
    for (int k = 2; k < 8; ++k) t.argument[k] = FractConstant(arg[k]);
    for (int k = 0; k < 8; ++k) t.amplitude[k] = FractConstant(amp[k] * term.unit);
    return t;
}

// Every coefficient below 1 in magnitude: its product with a power of U (at most 2) cannot
// saturate, so fixed::MulInRange gives fixed::Mul's bits.
template <int N>
constexpr bool BelowOne(const ScreenTerm (&terms)[N]) {
    for (const ScreenTerm& t : terms)
        for (int k = 0; k < 8; ++k)
            if (t.argument[k] <= -(1 << 30) || t.argument[k] >= (1 << 30) || t.amplitude[k] <= -(1 << 30) ||
                t.amplitude[k] >= (1 << 30))
                return false;
    return true;
}

struct Planet {
    int doubles, fracts;       // first coefficient array of each group
    int counts[3];             // terms per coordinate
    int32_t k[3];              // frequency factor of the drawing twin, per coordinate
    double L0, n, R0;
    Fract R0Fract;
    const LongPeriodTerm* terms;
    int termCount;
    const ScreenTerm* screenTerms;  // the drawing twin's, termCount of them
};

constexpr LongPeriodTerm kMercuryTerms[] = {
    {kLongitude, 1e-6, {409894.2, 2435, -1408, 114, 233, -88},
     {3.053817, 260878.756773, -0.001093, -0.00093, 0.00043, 0.00014}},
};
constexpr double kMercuryScreenArgument[8] = {3.053817, 260878.756773, -0.001093, 0.00093, -0.00043, -0.00014};
constexpr ScreenTerm kMercuryScreenTerms[] = {ScreenTermOf(kMercuryTerms[0], kMercuryScreenArgument)};
static_assert(BelowOne(kMercuryScreenTerms) && std::size(kMercuryScreenTerms) <= kMostTerms);

constexpr LongPeriodTerm kVenusTerms[] = {
    {kLongitude, 1e-6, {13539.7, -9570, 1987, 927, 230, -51, 10},
     {0.88074, 102132.84648, 0.24082, 0.1004, 0.0355, -0.0017, -0.0151}},
    {kLongitude, 1e-6, {898.9, 112.4, -170, 113, 34, -79, 56}, {0.5941, 204267.313, 0.014, 0.123, -0.146, 0.052}},
    {kLatitude, 1e-7, {4011, -2713, 490, 290, 90}, {2.7182, 204266.568, 0.225, 0.102, 0.035}},
    {kLatitude, 1e-7, {101, 26, -64}, {2.66, 306400.49, 0.45}},
    {kRadius, 1e-7, {48982, -34549, 7096, 3360, 890, -210},
     {4.02152, 102132.84695, 0.242, 0.0994, 0.0351, -0.0013, -0.015}},
    {kRadius, 1e-7, {166, -234, 131}, {4.9, 204265.69, 0.48, 0.2}},
};
constexpr ScreenTerm kVenusScreenTerms[] = {ScreenTermOf(kVenusTerms[0]), ScreenTermOf(kVenusTerms[1]),
                                            ScreenTermOf(kVenusTerms[2]), ScreenTermOf(kVenusTerms[3]),
                                            ScreenTermOf(kVenusTerms[4]), ScreenTermOf(kVenusTerms[5])};
static_assert(BelowOne(kVenusScreenTerms) && std::size(kVenusScreenTerms) <= kMostTerms);

constexpr LongPeriodTerm kMarsTerms[] = {
    {kLongitude, 1e-6, {186563.7, 18135, -1332, -704, -65, -89},
     {0.337967, 33405.348759, 0.031676, -0.007354, 0.001143, -0.00029, -0.0001}},
    {kLatitude, 1e-7, {319714, -10277, 24272, -2420, -10850, 3880, 5310, -1050},
     {5.339102, 33407.21879, 0.048, -0.04831, 0.01402, 0.029, -0.0073, -0.0112}},
    {kLatitude, 1e-7, {29803, 1904, 1865, -60, -950, 220, 270},
     {5.67694, 66812.5668, 0.0803, -0.0536, 0.0147, 0.028}},
    {kLatitude, 1e-7, {3137, 472, 111, 70}, {6.0173, 100217.928, 0.093, -0.086, 0.037}},
    {kRadius, 1e-6, {141849.5, 13651.8, -1.23, -378, 187, -153, -73},
     {3.479698, 33405.34956, 0.030669, -0.00909, 0.00223, 0.00083, -0.00048}},
    {kRadius, 1e-6, {6607.8, 1272.8, -53, -46, 14, -12, 99}, {3.81781, 66810.6991, 0.0613, -0.0182, 0.0044, 0.0012, 0.002}},
};
// The drawing twin's first radius term carries 0.00123 au at U², where the double theory has 1.23e-6.
constexpr double kMarsScreenRadiusAmplitude[8] = {141849.5, 13651.8, 1230, -378, 187, -153, -73};
constexpr ScreenTerm kMarsScreenTerms[] = {ScreenTermOf(kMarsTerms[0]), ScreenTermOf(kMarsTerms[1]),
                                           ScreenTermOf(kMarsTerms[2]), ScreenTermOf(kMarsTerms[3]),
                                           ScreenTermOf(kMarsTerms[4], nullptr, kMarsScreenRadiusAmplitude),
                                           ScreenTermOf(kMarsTerms[5])};
static_assert(BelowOne(kMarsScreenTerms) && std::size(kMarsScreenTerms) <= kMostTerms);

const Planet kMercuryTheory = {kMercury, kMercuryScreen, {25, 18, 14}, {16, 16, 8}, 4.4429839, 260881.4701279, 0.395202,
                         424344915, kMercuryTerms, 1, kMercuryScreenTerms};
const Planet kVenusTheory = {kVenus, kVenusScreen, {20, 6, 5}, {2, 1, 1}, 3.2184413, 102135.2937764, 0.7235481,
                       776903855, kVenusTerms, 6, kVenusScreenTerms};
const Planet kMarsTheory = {kMars, kMarsScreen, {60, 7, 29}, {1, 1, 1}, 6.2458611, 33408.5620646, 1.529856,
                      1642670370, kMarsTerms, 6, kMarsScreenTerms};

double Polynomial(const double c[8], const double* Up, double U) {
    double sum = c[0] + c[1] * U;
    for (int k = 2; k < 8; ++k) sum += c[k] * Up[k];
    return sum;
}

void Evaluate(const Planet& p, double position[3], double* longitude, double* latitude, double* radius) {
    double U = gTime.U;
    double sum[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c) {
        SeriesArray amplitude = Series(p.doubles + 3 * c), phase = Series(p.doubles + 3 * c + 1),
                    frequency = Series(p.doubles + 3 * c + 2);
        for (int i = 0; i < p.counts[c]; ++i) {
            double a = frequency.Double(i) * U + phase.Double(i);
            sum[c] += (c == kRadius ? std::cos(a) : std::sin(a)) * amplitude.Double(i);
        }
    }
    double L = p.L0 + p.n * U + 1e-7 * sum[0];
    double B = 1e-7 * sum[1];
    double R = p.R0 + 1e-7 * sum[2];
    double* coordinate[3] = {&L, &B, &R};
    for (int t = 0; t < p.termCount; ++t) {
        const LongPeriodTerm& term = p.terms[t];
        double theta = Polynomial(term.argument, gTime.Up, U);
        double f = term.coordinate == kRadius ? std::cos(theta) : std::sin(theta);
        *coordinate[term.coordinate] += term.unit * Polynomial(term.amplitude, gTime.Up, U) * f;
    }
    L = ReduceLongitude(L);
    B = ReduceLatitude(B);
    *longitude = L;
    *latitude = B;
    *radius = R;
    double cb = std::cos(B);
    position[0] = cb * std::cos(L) * R;
    position[1] = cb * std::sin(L) * R;
    position[2] = std::sin(B) * R;
}

// Σ c[k] U^k for k ≥ first, with the Fract powers of U.
Fract FractPolynomial(const Fract c[8], const Fract powers[8], int first) {
    Fract sum = 0;
    for (int k = first; k < 8; ++k) sum = WrapAdd(sum, fixed::MulInRange(c[k], powers[k]));
    return sum;
}

// Σ amplitude · sin θ (or cos θ) over a series' terms, in Fract.
template <bool kCosine>
Fract ScreenSeriesSum(SeriesArray amplitude, SeriesArray phase, SeriesArray frequency,
                                                int count, int32_t k, Fract U) {
    Fract sum = 0;
    for (int i = 0; i < count; ++i) {
        Fixed theta = SeriesTermAngle(frequency.Int32(i), phase.Int32(i), k, U);
        Fract f = kCosine ? fixed::Cos(theta) : fixed::Sin(theta);
        sum = WrapAdd(sum, fixed::Mul(amplitude.Int32(i), f));
    }
    return sum;
}

void EvaluateScreen(const Planet& p, double position[3], Fixed* longitude, Fixed* latitude, Fract* radius) {
    Fract U = gTime.Uf;
    // The periodic sums are kept as Fract and rounded to Fixed once: rounding each of Mars's 60
    // longitude terms would cost up to 4.6e-4 rad.
    Fract sum[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c) {
        SeriesArray amplitude = Series(p.fracts + 3 * c), phase = Series(p.fracts + 3 * c + 1),
                    frequency = Series(p.fracts + 3 * c + 2);
        if (vector_series::Available())
            sum[c] = vector_series::TermSum(amplitude.base, phase.base, frequency.base, p.counts[c], p.k[c], U, c == kRadius);
        else
            sum[c] = c == kRadius ? ScreenSeriesSum<true>(amplitude, phase, frequency, p.counts[c], p.k[c], U)
                                  : ScreenSeriesSum<false>(amplitude, phase, frequency, p.counts[c], p.k[c], U);
    }
    Fixed L = fixed::ToFixed(sum[kLongitude]), B = fixed::ToFixed(sum[kLatitude]);
    Fract R = sum[kRadius];
    const Fract powers[8] = {0,           U,           gTime.Ufp[2], gTime.Ufp[3],
                             gTime.Ufp[4], gTime.Ufp[5], gTime.Ufp[6], gTime.Ufp[7]};
    Fixed theta[kMostTerms];
    Fract amplitude[kMostTerms], sines[kMostTerms], cosines[kMostTerms];
    for (int t = 0; t < p.termCount; ++t) {
        const ScreenTerm& term = p.screenTerms[t];
        theta[t] = WrapAdd(fixed::FixedOfDouble(std::fmod(term.phase + term.rate * gTime.U, kTwoPiSeries)),
                           fixed::ToFixed(FractPolynomial(term.argument, powers, 2)));
        amplitude[t] = WrapAdd(term.amplitude[0], FractPolynomial(term.amplitude, powers, 1));
    }
    vector_series::SinesCosines(theta, p.termCount, sines, cosines);
    for (int t = 0; t < p.termCount; ++t) {
        const Coordinate coordinate = p.screenTerms[t].coordinate;
        if (coordinate == kRadius) R = WrapAdd(R, fixed::Mul(amplitude[t], cosines[t]));
        else {
            Fixed d = fixed::ToFixed(fixed::Mul(amplitude[t], sines[t]));
            if (coordinate == kLongitude) L = WrapAdd(L, d);
            else B = WrapAdd(B, d);
        }
    }
    L = WrapAdd(L, fixed::FixedOfDouble(std::fmod(p.L0 + p.n * gTime.U, kTwoPiSeries)));
    R = WrapAdd(R, p.R0Fract);
    *longitude = L;
    *latitude = B;
    *radius = R;
    FractSphericalToDouble(R, L, B, position);
}

}  // namespace

}  // namespace ephemeris

using namespace ephemeris;

extern "C" {

// Heliocentric Mercury, Venus, Mars.
//   position    au, mean ecliptic and equinox of the date
//   longitude   radians in [0, 2π]; latitude radians; radius au
// Read U and its powers U² to U⁷ of the time arguments.
void mercury(double position[3], double* longitude, double* latitude, double* radius) {
    Evaluate(kMercuryTheory, position, longitude, latitude, radius);
}
void venus(double position[3], double* longitude, double* latitude, double* radius) {
    Evaluate(kVenusTheory, position, longitude, latitude, radius);
}
void mars(double position[3], double* longitude, double* latitude, double* radius) {
    Evaluate(kMarsTheory, position, longitude, latitude, radius);
}

// Drawing twins: Fixed longitude and latitude (not reduced), Fract radius in au, position in
// doubles. Read the double U and the Fract U, U² to U⁷.
void mercury_screen(double position[3], Fixed* longitude, Fixed* latitude, Fract* radius) {
    EvaluateScreen(kMercuryTheory, position, longitude, latitude, radius);
}
void venus_screen(double position[3], Fixed* longitude, Fixed* latitude, Fract* radius) {
    EvaluateScreen(kVenusTheory, position, longitude, latitude, radius);
}
void mars_screen(double position[3], Fixed* longitude, Fixed* latitude, Fract* radius) {
    EvaluateScreen(kMarsTheory, position, longitude, latitude, radius);
}

}  // extern "C"
