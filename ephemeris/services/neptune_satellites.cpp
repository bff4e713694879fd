// Triton (body 44) on a circular orbit with moving node and longitude, and Nereid (body 45) on
// a fixed ellipse with moving node and pericentre, each in a reference plane of its own.
#include <cmath>

#include "ephemeris/core/library_state.h"
#include "ephemeris/core/remainder_inline.h"
#include "ephemeris/services/outer_satellites.h"

namespace ephemeris {
namespace {

using moons::Apply;
using moons::ApplyFract;

// Computes where two satellites of Neptune stand, and on request how they move, relative to the
// planet in the ecliptic of the date. NeptunianSatellite admits bodies 44 and 45 and sends them to
// Double or to its fixed-point counterpart Screen. Both take the moving angles from TritonAngles
// or NereidAngles, form a vector in the satellite's own reference plane, and turn it with one
// matrix that joins that plane, precession from J2000 and the ecliptic. Compile-time checks tie
// the fixed-point constants to the double ones.
constexpr double kDegree = 57.29577951308238;

// clang-format off
constexpr double kTritonFrameToJ2000[9] = {
    0.876978480647, -0.325444133692, 0.353546121925,
    0.480529649952, 0.59394358273,   -0.645230405399,
    0,              0.735742574804,  0.677261296414,
};
constexpr double kNereidFrameToJ2000[9] = {
    0.999993662522, -0.003327144502, 0.001266896204,
    0.0035601849,   0.934536690875,  -0.355848982705,
    0,              0.355851237905,  0.934542613518,
};
// A Fract counts units of 2^-30, so 0x38206A58 is 0.876978. Negative entries are hex literals too
// large for int32_t, and without the cast the braces would reject them as narrowing.
constexpr Fract kTritonFrameToJ2000Fract[9] = {
    0x38206A58, static_cast<Fract>(0xEB2BEC5C), 0x16A07FE9,
    0x1EC0FF6E, 0x26032BF1,                     static_cast<Fract>(0xD6B48B86),
    0,          0x2F166805,                     0x2B583FC3,
};
constexpr Fract kNereidFrameToJ2000Fract[9] = {
    0x3FFFE56A, static_cast<Fract>(0xFFC97CEF), 0x0014C1BF,
    0x003A547F, 0x3BCF72FA,                     static_cast<Fract>(0xE939C52E),
    0,          0x16C64444,                     0x3BCF8BD1,
};
// clang-format on

constexpr double kNereidAxis = 0.03685489126065613, kNereidE = 0.751201525,
                 kNereidI = 0.12622970228284644;
constexpr double kNereidN = 0.01744673147821918, kNereidLongitudeAtEpoch = 4.435759337945122;
// Day and fraction together make 2433680.5, the instant from which NereidAngles counts T, so the
// two have to change together.
constexpr int32_t kNereidEpochDay = 2433680;
constexpr double kNereidEpochFraction = 0.5;

static_assert(moons::MatrixTwins(kTritonFrameToJ2000Fract, kTritonFrameToJ2000));
static_assert(moons::MatrixTwins(kNereidFrameToJ2000Fract, kNereidFrameToJ2000));
// A Fixed counts units of 2^-16: 0.366588956 is 24024.77 units and 0x5DD8 is 24024, inside the one
// unit FixedTwin allows. Screen writes these literals out again, so a new value belongs in both
// places.
static_assert(moons::FractTwin(0x0026DA79, 0.0023714241281300335) &&
              moons::FixedTwin(0x5DD8, 0.36658895608888864));
static_assert(moons::FractTwin(0x025BD49E, kNereidAxis) && moons::FractTwin(0x3013AF8E, kNereidE) &&
              moons::FixedTwin(0x2050, kNereidI) &&
              moons::FixedTwin(0x46F8D, kNereidLongitudeAtEpoch));
// Screen gives the mean motion in turns per day, Double in radians per day. Two one-sided tests
// bound the difference because std::fabs is not constexpr before C++23.
static_assert(0.0027767335555555555 * 6.28318530717958 - kNereidN < 1e-12 &&
              kNereidN - 0.0027767335555555555 * 6.28318530717958 < 1e-12);

// Three days after the zero instant lambda is 61.2588532 · 3 + 200.913 = 384.6895596 degrees,
// reduced to 24.6895596, or 0.4309 radians. Remainder keeps the sign of its argument, so early
// dates can give negative angles.
void TritonAngles(double jd, double* node, double* lambda) {
    const double d = jd - 2433282.5, T = d / 365.25;
    *node = Remainder(0.57806 * T + 151.401, 360.0) / kDegree;
    *lambda = Remainder(61.2588532 * d + 200.913, 360.0) / kDegree;
}

// peri is a longitude that includes the node, which is why both callers subtract node to get the
// argument of pericentre.
void NereidAngles(double jd, double* peri, double* node) {
    const double T = (jd - 2433680.5) / 365.25;
    *peri = Remainder(0.00706322818 * T + 254.809177, 360.0) / kDegree;
    *node = Remainder(333.979128 - 0.0391660963 * T, 360.0) / kDegree;
}

// Flipping x and z is a half turn about the y axis, so handedness is kept. Triton's vectors take
// it before the frame matrix.
template <class T>
void NegateXZ(T v[3]) {
    v[0] = static_cast<T>(-v[0]);
    v[2] = static_cast<T>(-v[2]);
}
void NegateXZFract(Fract v[3]) {
    // Unsigned subtraction wraps, so the lowest Fract maps to itself instead of overflowing a
    // signed negation.
    v[0] = static_cast<Fract>(0u - static_cast<uint32_t>(v[0]));
    v[2] = static_cast<Fract>(0u - static_cast<uint32_t>(v[2]));
}

void Double(int16_t velocityFlag, int16_t body, int32_t day, double fraction, double position[3],
            double velocity[3]) {
    const double gm = GetPlanetGravity(7);
    const double jd = day + fraction;
    double p[3], v[3] = {0, 0, 0}, M[9];
    if (body == 44) {
        double node, lambda, rho;
        TritonAngles(jd, &node, &lambda);
        // Eccentricity and argument of pericentre are 0, so lambda alone places Triton along the
        // circle, counted from the node.
        ElementsToVector(velocityFlag, gm, 0.0023714241281300335, 0, 0.36658895608888864, node, 0,
                         lambda, p, &rho, v);
        NegateXZ(p);
        if (velocityFlag) NegateXZ(v);
        moons::EpochToDate(moons::kJ2000Day, moons::kJ2000Fraction, day, fraction,
                           kTritonFrameToJ2000, M);
    } else {
        double peri, node;
        NereidAngles(jd, &peri, &node);
        KeplerElements k{kNereidAxis,
                         kNereidE,
                         kNereidI,
                         node,
                         peri - node,
                         kNereidN,
                         kNereidLongitudeAtEpoch - peri,
                         kNereidEpochDay,
                         kNereidEpochFraction};
        kepler(velocityFlag, gm, day, fraction, k, p, v);
        moons::EpochToDate(moons::kJ2000Day, moons::kJ2000Fraction, day, fraction,
                           kNereidFrameToJ2000, M);
    }
    Apply(M, p, position);
    // The same rotation serves the velocity. With the flag at 0 the output array is not touched
    // and may be null.
    if (velocityFlag) Apply(M, v, velocity);
}

void Screen(int16_t velocityFlag, int16_t body, int32_t day, double fraction, double position[3],
            double velocity[3]) {
    const double gm = GetPlanetGravity(7);
    const double jd = day + fraction;
    Fract p[3], v[3] = {0, 0, 0}, M[9];
    if (body == 44) {
        double node, lambda;
        Fract rho;
        TritonAngles(jd, &node, &lambda);
        ElementsToVectorFract(velocityFlag, gm, 0x0026DA79, 0, 0x00005DD8,
                              fixed::FixedOfDouble(node), 0, fixed::FixedOfDouble(lambda), p, &rho,
                              v);
        NegateXZFract(p);
        if (velocityFlag) NegateXZFract(v);
        moons::EpochToDateFract(moons::kJ2000Day, moons::kJ2000Fraction, day, fraction,
                                kTritonFrameToJ2000Fract, M);
    } else {
        double perid, noded;
        NereidAngles(jd, &perid, &noded);
        const Fixed peri = fixed::FixedOfDouble(perid), node = fixed::FixedOfDouble(noded);
        constexpr Fixed kTwoPi = 0x6487E, kLongitudeAtEpoch = 0x00046F8D;
        // At the epoch peri − node is 254.81 − 333.98 = −79.17 degrees, or −1.3818 radians, and
        // one added turn makes it 4.9014.
        int32_t omega = peri - node;  // both within one turn: no overflow
        while (omega < 0) omega += kTwoPi;
        if (omega > kTwoPi) omega -= kTwoPi;
        // Mean motion and mean anomaly are in turns here, hence the division by 2π. At the epoch
        // the anomaly is (4.43576 − 4.44726) / 6.28319, about −0.00183 turn.
        SatScreenElements k{0x025BD49E,
                            0x3013AF8E,
                            0x00002050,
                            node,
                            omega,
                            0.0027767335555555555,
                            FixedToDouble(kLongitudeAtEpoch - peri) / 6.28318530717958,
                            kNereidEpochDay,
                            kNereidEpochFraction};
        kepler_screen_sat(velocityFlag, gm, day, fraction, k, p, v);
        moons::EpochToDateFract(moons::kJ2000Day, moons::kJ2000Fraction, day, fraction,
                                kNereidFrameToJ2000Fract, M);
    }
    ApplyFract(M, p, position);
    if (velocityFlag) ApplyFract(M, v, velocity);
}

}  // namespace

bool NeptunianSatellite(bool screen, int16_t velocityFlag, int16_t body, int32_t day,
                        double fraction, double position[3], double velocity[3]) {
    // Double and Screen treat whatever is not 44 as Nereid, so this test has to come first.
    if (body != 44 && body != 45) return false;
    if (screen)
        Screen(velocityFlag, body, day, fraction, position, velocity);
    else
        Double(velocityFlag, body, day, fraction, position, velocity);
    return true;
}

}  // namespace ephemeris

using namespace ephemeris;

extern "C" {

// Triton (44) and Nereid (45) relative to Neptune, ecliptic of the date (au, au/day).
//   velocityFlag    non-zero also writes velocity
//   day, fraction   instant in the time scale of the theories
// Reads EquatorToEclipticOfDate; calls precession, ElementsToVector and kepler. Writes nothing
// for another body.
void NeptuneSatellites(int16_t velocityFlag, int16_t body, int32_t day, double fraction,
                       double position[3], double velocity[3]) {
    NeptunianSatellite(false, velocityFlag, body, day, fraction, position, velocity);
}

// Drawing twin: precession_screen, ElementsToVectorFract and kepler_screen_sat; reads the
// Fract copy of EquatorToEclipticOfDate.
void NeptuneSatellitesScreen(int16_t velocityFlag, int16_t body, int32_t day, double fraction,
                             double position[3], double velocity[3]) {
    NeptunianSatellite(true, velocityFlag, body, day, fraction, position, velocity);
}

}  // extern "C"
