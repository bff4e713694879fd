// Heliocentric Jupiter, Saturn, Uranus and Neptune from mean elements that are polynomials in
// time, through the equation of the centre; mean ecliptic and equinox of the date.
#include <cmath>

#include "ephemeris/core/series_data.h"
#include "ephemeris/core/spherical_fixed.h"

namespace ephemeris {

namespace {

// a, λ, k, h, q, p of each planet; coefficients of U⁰ to U⁷.
constexpr double kElements[4][6][8] = {
    {// Jupiter
     {5.2026031913, 1.9132e-05},
     {0.59954649739, 5299.348075394, 0.0390499, 0.0004374},
     {0.04698572124, -0.01796969488, -0.20421373, -0.0402623, 0.168535, 0.058, -0.0608, -0.022},
     {0.01200385748, 0.136286045, 0.00426023, -0.2108274, -0.061282, 0.11026, 0.0412, -0.027},
     {-0.00206561098, -0.019057236, 0.01082728, 0.0089342, -0.004218, -0.00122, 0.0011},
     {0.01118377157, -0.008397307, -0.01594888, 0.0079163, 0.003776, -0.00205, -0.0003}},
    {// Saturn
     {9.5549095957, -0.000213892},
     {0.8740167565, 2135.429562981, 0.09067343, -5.57e-05, 1.7e-05},
     {-0.00296003595, -0.188131383, 0.12832847, 0.3848105, -0.21446, -0.25225, 0.1112, 0.076},
     {0.05542964254, -0.044777706, -0.32611427, 0.2000724, 0.346612, -0.17338, -0.1542, 0.055},
     {-0.00871747436, -0.029141827, 0.01573509, 0.0123816, -0.00753, -0.00283, 0.004},
     {0.01989147301, -0.016330436, -0.02233231, 0.0111925, 0.005881, -0.00548, -0.0016}},
    {// Uranus
     {19.2184460618, -3.716e-06, 9.79e-06},
     {5.48129387159, 750.254311493, 0.05311712, 0.0004525},
     {-0.04595132376, -0.011912664, 0.1544939, 0.0112133, -0.0836, -0.0038, 0.0168},
     {0.00563791307, -0.119540732, -0.01355665, 0.1320329, 0.007337, -0.04157, -0.0015},
     {0.00185915075, -0.005713203, -0.00197534, -0.0049897, 0.000189, 0.00323, 0.0006},
     {0.00648617008, 0.002340586, 0.00106597, -0.0011931, -0.004831, -0.00048, 0.0018}},
    {// Neptune
     {30.1103868694, -1.6635e-05, 6.86e-06},
     {5.31188628676, 383.768771649, 0.05397652, 0.0003066},
     {0.00599977571, -0.016231781, -0.02022529, 0.0148426, 0.012224, -0.00341, -0.0031},
     {0.00669242413, 0.015412378, -0.01927965, -0.0180283, 0.008224, 0.00668, -0.001},
     {-0.01029147819, -0.01674318, 0.03058262, 0.0056754, -0.014012, -0.00046, 0.003},
     {0.01151683985, -0.025854023, -0.01182724, 0.0237388, 0.002091, -0.00686, 0.0001}},
};

constexpr Fract FractConstant(double x) { return static_cast<Fract>(x * 1073741824.0); }

// The elements' coefficients as Fract, formed once; those that exceed 1 (a's, λ's first two)
// are not read.
struct FractElements {
    Fract c[4][6][8] = {};
    constexpr FractElements() {
        for (int b = 0; b < 4; ++b)
            for (int j = 0; j < 6; ++j)
                for (int k = j <= 1 ? 2 : 0; k < 8; ++k) c[b][j][k] = FractConstant(kElements[b][j][k]);
    }
    // Every coefficient read below 1 in magnitude: its product with a power of U (at most 2)
    // cannot saturate, so fixed::MulInRange gives fixed::Mul's bits.
    constexpr bool BelowOne() const {
        for (const auto& planet : c)
            for (const auto& element : planet)
                for (Fract x : element)
                    if (x <= -(1 << 30) || x >= (1 << 30)) return false;
        return true;
    }
};
constexpr FractElements kFractElements;
static_assert(kFractElements.BelowOne());

double SunGravity() { return gPhysical.gravity ? gPhysical.gravity[10] : 0.0; }

// Σ c[k] U^k for k ≥ first in Fract arithmetic, with the Fract powers of U.
Fract FractSum(const Fract c[8], const Fract powers[8], int first) {
    Fract sum = 0;
    for (int k = first; k < 8; ++k) sum = WrapAdd(sum, fixed::MulInRange(c[k], powers[k]));
    return sum;
}

}  // namespace

}  // namespace ephemeris

using namespace ephemeris;

extern "C" {

// Heliocentric position of an outer planet.
//   order      0 position only, otherwise also the velocity (au/day)
//   body       5 Jupiter, 6 Saturn, 7 Uranus, 8 Neptune; any other number writes nothing
//   position   au, mean ecliptic and equinox of the date
//   longitude  radians in [0, 2π]; latitude radians; radius au
// Reads U and its powers; calls ElementsToVector with the Sun's GM and psf.
void OuterPlanets(int16_t order, int16_t body, double position[3], double velocity[3], double* longitude,
                  double* latitude, double* radius) {
    if (body < 5 || body > 8) return;
    const double(*c)[8] = kElements[body - 5];
    double el[6];
    for (int j = 0; j < 6; ++j) {
        double sum = c[j][0] + c[j][1] * gTime.U;
        for (int k = 2; k < 8; ++k) sum += c[j][k] * gTime.Up[k];
        el[j] = sum;
    }
    double a = el[0], lambda = el[1], k = el[2], h = el[3], q = el[4], p = el[5];
    double node = std::atan2(p, q), peri = std::atan2(h, k);
    // With p or h exactly 0 the quotients are 0/0; their exact values serve there.
    double i = p != 0 ? 2 * std::asin(p / std::sin(node)) : 2 * std::asin(std::fabs(q));
    double e = h != 0 ? h / std::sin(peri) : std::fabs(k);
    ElementsToVector(order, SunGravity(), a, e, i, node, peri, lambda, position, radius, velocity);
    double s[3];
    psf(position, *radius, s);
    *longitude = s[1];
    *latitude = s[2];
}

// Drawing twin of OuterPlanets: elements in Fract and Fixed, the fixed-point element routine;
// position and velocity as doubles, Fixed longitude, latitude and radius.
void OuterPlanetsScreen(int16_t order, int16_t body, double position[3], double velocity[3], Fixed* longitude,
                        Fixed* latitude, Fixed* radius) {
    if (body < 5 || body > 8) return;
    const double(*c)[8] = kElements[body - 5];
    const Fract(*f)[8] = kFractElements.c[body - 5];
    const Fract powers[8] = {0,           gTime.Uf,    gTime.Ufp[2], gTime.Ufp[3],
                             gTime.Ufp[4], gTime.Ufp[5], gTime.Ufp[6], gTime.Ufp[7]};
    Fixed lambda = WrapAdd(fixed::FixedOfDouble(std::fmod(c[1][0] + c[1][1] * gTime.U, kTwoPiSeries)),
                           fixed::ToFixed(FractSum(f[1], powers, 2)));
    Fract k = WrapAdd(f[2][0], FractSum(f[2], powers, 1));
    Fract h = WrapAdd(f[3][0], FractSum(f[3], powers, 1));
    Fract q = WrapAdd(f[4][0], FractSum(f[4], powers, 1));
    Fract p = WrapAdd(f[5][0], FractSum(f[5], powers, 1));
    Fixed a = fixed::FixedOfDouble(c[0][0] + c[0][1] * gTime.U);
    if (body >= 7) a = WrapAdd(a, fixed::ToFixed(fixed::MulInRange(f[0][2], powers[2])));
    Fixed node = FixedAtan2(q, p), peri = FixedAtan2(k, h);
    Fract sinNode = fixed::Sin(node), sinPeri = fixed::Sin(peri);
    using fixed::ToDouble;
    double sinHalfI = p != 0 && sinNode != 0 ? ToDouble(p) / ToDouble(sinNode) : std::fabs(ToDouble(q));
    double eccentricity = h != 0 && sinPeri != 0 ? ToDouble(h) / ToDouble(sinPeri) : std::fabs(ToDouble(k));
    Fixed i = WrapMul(fixed::FixedOfDouble(std::asin(sinHalfI)), 2);
    Fract e = fixed::FractOfDouble(eccentricity);
    Fixed fixedPosition[3], fixedRadius, fixedVelocity[3];
    ElementsToVectorScreen(order, SunGravity(), a, e, i, node, peri, lambda, fixedPosition, &fixedRadius,
                           fixedVelocity);
    for (int j = 0; j < 3; ++j) position[j] = FixedToDouble(fixedPosition[j]);
    if (order)
        for (int j = 0; j < 3; ++j) velocity[j] = FixedToDouble(fixedVelocity[j]);
    double r = vmod(position, 3);
    FixedSphericalAngles(position, r, longitude, latitude);
    *radius = fixed::FixedOfDouble(r);
}

}  // extern "C"
