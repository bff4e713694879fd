// The twelve satellites of Jupiter beyond the Galilean four (bodies 18 to 29): fixed orbital
// elements through the two-body routines, referred to Jupiter's equator, the mean equator of
// J2000.0 or that of B1950.0.
#include <cmath>
#include <iterator>

#include "ephemeris/core/kepler_screen.h"
#include "ephemeris/core/library_state.h"
#include "ephemeris/core/remainder_inline.h"
#include "ephemeris/core/series_data.h"
#include "ephemeris/services/outer_satellites.h"

namespace ephemeris {
namespace {

using moons::Apply;
using moons::ApplyFract;

// clang-format off
constexpr double kJupiterEquatorToJ2000[9] = {
    0.713662704743,  0.700336197218, -0.01465451212,
    -0.636698735272, 0.639807794597, -0.430419221777,
    -0.292062089908, 0.316504655319, 0.902510132242,
};
// The same matrix in fixed point with 2^30 as one: 0x2DACA655 is 766289493, and divided by 2^30
// that is 0.7136627. Negative entries are two's complement, and their literals are unsigned, hence
// the casts.
constexpr Fract kJupiterEquatorToJ2000Fract[9] = {
    0x2DACA655,                     0x2CD24EE9,                     static_cast<Fract>(0xFF0FE683),
    static_cast<Fract>(0xD74053F1), 0x28F29C63,                     static_cast<Fract>(0xE47402EE),
    static_cast<Fract>(0xED4EDACD), 0x14419CBD,                     0x39C2B9DA,
};
// clang-format on

enum Frame { kJupiterEquator = 0, kEquator2000 = 1, kEquator1950 = 2 };

struct KeplerSatellite {
    KeplerElements elements;
    // Used as an index into the three matrices of BuildFrames, which start at 0, 9 and 18, so the
    // enum values and the building order must agree.
    Frame frame;
    int8_t negate[3];  // -1 turns the component
};

// Bodies 19 to 26, 28 and 29 (27, Thebe, is a mean-element satellite).
constexpr KeplerSatellite kKeplerSatellites[] = {
    {{0.07667521437561833, 0.14739936758809835, 0.722465818939563, 0.8334054693313862,
      5.824170863493212, 0.025035312950983907, 4.188880714991409, 2447890, 0.5},
     kEquator2000,
     {1, 1, 1}},
    {{0.07793100438031035, 0.24600353556134721, 0.41981153231987867, 1.348438374914479,
      3.013560805283725, 0.02443262406468269, 5.578489927134651, 2447890, 0.5},
     kEquator2000,
     {1, 1, 1}},
    {{0.15691402109545136, 0.5385225056198726, 2.5743170443479393, 4.256068149862214,
      1.2647745156589936, 0.008551511719154812, 5.937874780234147, 2447890, 0.5},
     kEquator2000,
     {1, 1, 1}},
    {{0.1660593142414758, 0.2605995945165738, -0.5520425181594728, 3.938918583487503,
      4.08619224753348, -0.007854900041953933, 4.645376489064991, 2447890, 0.5},
     kEquator2000,
     {1, 1, 1}},
    {{0.07798943543650964, 0.09845830750332385, 0.8726753946275867, 0.21081646367504803,
      0.8106339786419198, 0.02440517118106758, 5.118130612684807, 2447890, 0.5},
     kEquator2000,
     {1, 1, 1}},
    {{0.15314093990988306, 0.1603946304642139, 2.728831927882215, 2.5132843439803167,
      1.2647549026316214, 0.00886948820589668, 3.9215815183656306, 2447890, 0.5},
     kEquator2000,
     {1, 1, 1}},
    {{0.13844816268050422, 0.2785429288489094, 2.9181528690802074, 5.297758474115151,
      0.8060725549341398, -0.010318218681227743, 5.250467879431133, 2447890, 0.5},
     kEquator2000,
     {-1, 1, 1}},
    {{0.07482165301470632, 0.15663374272041794, 0.3733311415908477, 4.9739595890737975,
      3.3251679603049853, 0.02597135298312431, 3.108005831261699, 2447890, 0.5},
     kEquator2000,
     {1, 1, 1}},
    {{0.0008621780472607163, 0, 0.4450589592585536, 0, 0, 21.066036805108936, 5.890660758406056,
      2443935, 0.5492707},
     kEquator1950,
     {-1, -1, -1}},
    {{0.0008553597683941794, 0, 0.4450589592585536, 0, 0, 21.31481603668821, -5.906194188748805,
      2443937, 0.1615046},
     kEquator1950,
     {1, 1, 1}},
};

// The drawing twin's a, e (Fract) and i, node, ω (Fixed) of the same bodies, in the same order.
constexpr int32_t kKeplerScreen[][5] = {
    {0x04E83F28, 0x096EFDC1, 0x0000B8F3, 0x0000D55A, 0x0005D2FC},
    {0x04FCD252, 0x0FBE859C, 0x00006B78, 0x00015933, 0x00030378},
    {0x0A0AE11B, 0x22772718, 0x00029306, 0x0004418E, 0x000143C8},
    {0x0AA0B73E, 0x10ADA9EB, static_cast<int32_t>(0xFFFF72AD), 0x0003F05C, 0x00041610},
    {0x04FDC766, 0x064D2412, 0x0000DF67, 0x000035F8, 0x0000CF85},
    {0x09CD0FA7, 0x0A43E7D6, 0x0002BA94, 0x00028366, 0x000143C6},
    {0x08DC55AE, 0x11D3A5B8, 0x0002EB0C, 0x00054C39, 0x0000CE5A},
    {0x04C9E0C2, 0x0A064988, 0x00005F92, 0x0004F955, 0x0003533E},
    {0x000E203C, 0, 0x000071EF, 0, 0},
    {0x000E03A3, 0, 0x000071EF, 0, 0},
};

// Checked at compile time, so a change to only one of the two matrices stops the build.
static_assert(moons::MatrixTwins(kJupiterEquatorToJ2000Fract, kJupiterEquatorToJ2000));
// Compares the five shape and orientation columns of both tables row by row, which also ties their
// order together. The first two columns have 2^30 as one, the other three 2^16: 0x0000B8F3 is
// 47347, and 47347 / 65536 = 0.72246 matches the first inclination. Motion, mean anomaly and epoch
// need no check because ScreenElements takes them from the double table.
constexpr bool KeplerTwins() {
    for (int k = 0; k < 10; ++k) {
        const KeplerElements& d = kKeplerSatellites[k].elements;
        const int32_t* f = kKeplerScreen[k];
        if (!moons::FractTwin(f[0], d.axis) || !moons::FractTwin(f[1], d.e) ||
            !moons::FixedTwin(f[2], d.i) || !moons::FixedTwin(f[3], d.node) ||
            !moons::FixedTwin(f[4], d.peri))
            return false;
    }
    return true;
}
static_assert(KeplerTwins());
// These are the literals that Double and Screen pass for body 18, repeated here. A new value has
// to be entered in all three places.
static_assert(moons::FractTwin(0x0013DB24, 0.0012119156455913155) &&
              moons::FractTwin(0x002EB1C4, 0.00285) && moons::FixedTwin(0x1CB, 0.007010405));
// The same check for the literals of body 27.
static_assert(moons::FractTwin(0x00184D4F, 0.0014832764598923605) &&
              moons::FractTwin(0x00F5C28F, 0.015) && moons::FixedTwin(0x803B, 0.5009094953223721));

// Closes the gap left by body 27: 19 to 26 give rows 0 to 7, and 28 and 29 give rows 8 and 9.
// Bodies 18 and 27 must be handled before the call, because 18 would give -1 and 27 would give 7,
// the row of body 26.
int KeplerIndex(int16_t body) {
    return body <= 26 ? body - 19 : body - 20;
}

// Motion and mean anomaly are divided by two pi, so the drawing solver gets them in turns: for
// body 19, 4.18888 radians become 0.66668.
SatScreenElements ScreenElements(int index) {
    const KeplerSatellite& s = kKeplerSatellites[index];
    const int32_t* c = kKeplerScreen[index];
    return {c[0], c[1], c[2], c[3], c[4], s.elements.n / 6.28318530717958, s.elements.M0 / 6.28318530717958,
            s.elements.epochDay, s.elements.epochFraction};
}

// Each satellite's drawing elements and the solver's constants of them, formed at its first use
// and again when Jupiter's gm changes.
struct PreparedSatellite {
    bool ready = false;
    SatScreenElements block;
    SatScreenConstants constants;
};
PreparedSatellite gPrepared[std::size(kKeplerScreen)];

// The ready flag covers a slot that was never filled; after that, only a different gm triggers the
// work again. The exact comparison is enough, since both values come from the same lookup. The
// reference points into the cache, so its contents change if the slot is prepared again.
const PreparedSatellite& Prepared(int index, double gm) {
    PreparedSatellite& p = gPrepared[index];
    if (!p.ready || p.constants.gm != gm) {
        p.block = ScreenElements(index);
        PrepareSatScreen(gm, p.block, &p.constants);
        p.ready = true;
    }
    return p;
}

// Amalthea's node and mean longitude, radians.
void AmaltheaAngles(double jd, double* node, double* lambda) {
    // T counts years of 365.25 days. The longitude grows by some 4606.6 radians a year, so after a
    // century it would pass 460000, far beyond the 32768 limit of the 16.16 numbers that Screen
    // converts it to. Both angles are therefore reduced by whole turns here.
    const double T = (jd - 2416359.0) / 365.25;
    *node = Remainder(1.4398966328 - 15.9631304045 * T, 6.283185307179586);
    *lambda = Remainder(
        ((6.10865e-06 * T * T + (-0.001972222 - 0.000132645 * T)) + 4606.643786497725 * T) +
            3.40304297553854,
        6.283185307179586);
}

double ThebeLongitude(double jd) {
    const double d = jd - 2443937.817065;
    return Remainder(533.7 * d - 354.3, 360.0) / 57.29577951308238;
}

void Negate(const int8_t sign[3], double v[3]) {
    for (int k = 0; k < 3; ++k) v[k] *= sign[k];
}
// The subtraction is done unsigned because negating the most negative Fract would overflow as a
// signed operation; that one value comes out unchanged.
void Negate(const int8_t sign[3], Fract v[3]) {
    for (int k = 0; k < 3; ++k)
        if (sign[k] < 0) v[k] = static_cast<Fract>(0u - static_cast<uint32_t>(v[k]));
}

// A negative mean motion runs the ellipse backwards, but the two-body solver gives the
// velocity of forward motion: turn it.
void Reverse(double v[3]) {
    for (int k = 0; k < 3; ++k) v[k] = -v[k];
}
void Reverse(Fract v[3]) {
    for (int k = 0; k < 3; ++k) v[k] = static_cast<Fract>(0u - static_cast<uint32_t>(v[k]));
}

constexpr int8_t kKeep[3] = {1, 1, 1};
// Turning x and y but not z is a half turn about the z axis.
constexpr int8_t kAmaltheaSign[3] = {-1, -1, 1};

// JupiterEquatorToDate, Equator2000ToDate, Equator1950ToDate.
void BuildFrames(int32_t day, double fraction, double M[27]) {
    // The first matrix includes the turn from Jupiter's equator to J2000 and so takes vectors
    // straight to the date. The other two start from an Earth equator and need no extra matrix.
    moons::EpochToDate(moons::kJ2000Day, moons::kJ2000Fraction, day, fraction,
                       kJupiterEquatorToJ2000, M);
    moons::EpochToDate(moons::kJ2000Day, moons::kJ2000Fraction, day, fraction, nullptr, M + 9);
    moons::EpochToDate(moons::kB1950Day, moons::kB1950Fraction, day, fraction, nullptr, M + 18);
}

void BuildFramesFract(int32_t day, double fraction, Fract M[27]) {
    moons::EpochToDateFract(moons::kJ2000Day, moons::kJ2000Fraction, day, fraction,
                            kJupiterEquatorToJ2000Fract, M);
    moons::EpochToDateFract(moons::kJ2000Day, moons::kJ2000Fraction, day, fraction, nullptr, M + 9);
    moons::EpochToDateFract(moons::kB1950Day, moons::kB1950Fraction, day, fraction, nullptr,
                            M + 18);
}

// Finds the satellite's vector in its own reference frame, corrects the signs and rotates it to
// the date. With reuseFrames set, the matrices of an earlier call are used whatever their instant,
// so the caller may set it only while day and fraction stay the same.
void Double(int16_t reuseFrames, int16_t velocityFlag, int16_t body, int32_t day, double fraction,
            double position[3], double velocity[3]) {
    double* M = reinterpret_cast<double*>(gWork.jupiterMatrices);
    // A reuse before any build would rotate by a zero matrix.
    if (reuseFrames == 0 || moons::Unbuilt(M)) BuildFrames(day, fraction, M);
    // The lookup index is the body number less one, so 4 is Jupiter.
    const double gm = GetPlanetGravity(4);
    // v starts at zero because Reverse may run on it even when no velocity was asked for.
    double p[3], v[3] = {0, 0, 0}, rho;
    const double* frame;
    const int8_t* sign;
    // These two have angles computed from the date and no row in the element table. Both are
    // referred to Jupiter's equator, the first matrix.
    if (body == 18 || body == 27) {
        const double jd = day + fraction;
        if (body == 18) {
            double node, lambda;
            AmaltheaAngles(jd, &node, &lambda);
            ElementsToVector(velocityFlag, gm, 0.0012119156455913155, 0.00285, 0.007010405, node, 0,
                             lambda, p, &rho, v);
            sign = kAmaltheaSign;
        } else {
            ElementsToVector(velocityFlag, gm, 0.0014832764598923605, 0.015, 0, 0,
                             0.5009094953223721, ThebeLongitude(jd), p, &rho, v);
            sign = kKeep;
        }
        frame = M;
    } else {
        const KeplerSatellite& s = kKeplerSatellites[KeplerIndex(body)];
        kepler(velocityFlag, gm, day, fraction, s.elements, p, v);
        // Applies to bodies 22 and 25, the two rows with negative motion. The position is left
        // alone.
        if (s.elements.n < 0) Reverse(v);
        sign = s.negate;
        frame = M + 9 * s.frame;
    }
    // The signs belong to the axes of the satellite's own frame, so they must be applied before
    // the rotation; afterwards they would turn the wrong axes.
    Negate(sign, p);
    Apply(frame, p, position);
    // Velocity takes the same signs and the same matrix as position, so the turning of the frame
    // itself is not added. Without the flag the velocity pointer is not touched.
    if (velocityFlag) {
        Negate(sign, v);
        Apply(frame, v, velocity);
    }
}

// Follows the same route as Double in fixed point and writes doubles at the end. A change to a
// sign, frame or body case in one of them has to be made in the other too.
void Screen(int16_t reuseFrames, int16_t velocityFlag, int16_t body, int32_t day, double fraction,
            double position[3], double velocity[3]) {
    // The Fract matrices lie behind the 27 doubles in the same buffer, 216 bytes in. Each set is
    // built and tested on its own, so a call to Double does not prepare this one.
    Fract* M = reinterpret_cast<Fract*>(gWork.jupiterMatrices + 27 * sizeof(double));
    if (reuseFrames == 0 || moons::Unbuilt(M)) BuildFramesFract(day, fraction, M);
    const double gm = GetPlanetGravity(4);
    Fract p[3], v[3] = {0, 0, 0}, rho;
    const Fract* frame;
    const int8_t* sign;
    if (body == 18 || body == 27) {
        const double jd = day + fraction;
        if (body == 18) {
            double node, lambda;
            AmaltheaAngles(jd, &node, &lambda);
            // The node and longitude arrive already reduced to a turn, so they fit the fixed-point
            // range.
            ElementsToVectorFract(velocityFlag, gm, 0x0013DB24, 0x002EB1C4, 0x000001CB,
                                  fixed::FixedOfDouble(node), 0, fixed::FixedOfDouble(lambda), p,
                                  &rho, v);
            sign = kAmaltheaSign;
        } else {
            ElementsToVectorFract(velocityFlag, gm, 0x00184D4F, 0x00F5C28F, 0, 0, 0x0000803B,
                                  fixed::FixedOfDouble(ThebeLongitude(jd)), p, &rho, v);
            sign = kKeep;
        }
        frame = M;
    } else {
        const int index = KeplerIndex(body);
        const KeplerSatellite& s = kKeplerSatellites[index];
        // Only these ten satellites use the cache; bodies 18 and 27 get new angles at each call.
        const PreparedSatellite& prepared = Prepared(index, gm);
        KeplerScreenSat(velocityFlag, day, fraction, prepared.block, prepared.constants, p, v);
        if (s.elements.n < 0) Reverse(v);
        sign = s.negate;
        frame = M + 9 * s.frame;
    }
    Negate(sign, p);
    ApplyFract(frame, p, position);
    if (velocityFlag) {
        Negate(sign, v);
        ApplyFract(frame, v, velocity);
    }
}

}  // namespace

// False means that nothing was written: the body lies outside 18 to 29, or the matrix buffer has
// not been allocated. The range check also keeps KeplerIndex inside its table.
bool OtherJovianSatellite(bool screen, int16_t reuseFrames, int16_t velocityFlag, int16_t body,
                          int32_t day, double fraction, double position[3], double velocity[3]) {
    if (body < 18 || body > 29 || !gWork.jupiterMatrices) return false;
    if (screen)
        Screen(reuseFrames, velocityFlag, body, day, fraction, position, velocity);
    else
        Double(reuseFrames, velocityFlag, body, day, fraction, position, velocity);
    return true;
}

}  // namespace ephemeris

using namespace ephemeris;

extern "C" {

// Jupiter's satellites 18 to 29 relative to Jupiter, ecliptic of the date (au, au/day).
//   reuseFrames     0 rebuilds the three frame matrices for this instant
//   velocityFlag    non-zero also writes velocity
//   day, fraction   instant in the time scale of the theories
// Reads EquatorToEclipticOfDate; calls precession, ElementsToVector and kepler. Writes nothing
// for another body.
void JupiterSatellites(int16_t reuseFrames, int16_t velocityFlag, int16_t body, int32_t day,
                       double fraction, double position[3], double velocity[3]) {
    // The result is dropped, so without a matrix buffer the outputs also keep the caller's values,
    // with no sign of it.
    OtherJovianSatellite(false, reuseFrames, velocityFlag, body, day, fraction, position, velocity);
}

// Drawing twin: precession_screen, ElementsToVectorFract and kepler_screen_sat with the Fract
// frame matrices; reads the Fract copy of EquatorToEclipticOfDate.
void JupiterSatellitesScreen(int16_t reuseFrames, int16_t velocityFlag, int16_t body, int32_t day,
                             double fraction, double position[3], double velocity[3]) {
    OtherJovianSatellite(true, reuseFrames, velocityFlag, body, day, fraction, position, velocity);
}

}  // extern "C"
