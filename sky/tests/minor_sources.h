// The JPL Small-Body Database elements of a few known asteroids and comets (written here from
// the kstars-data export the shipped catalogues were made from), and their orbits' axes.
#pragma once

#include <cmath>

namespace sky_test {

constexpr double kSourceDeg = M_PI / 180.0;

// Source elements: a (or q for comets), e, i, node, argument of perihelion (degrees), mean
// anomaly at the epoch (degrees), epoch (JD), period (Julian years).
struct Source {
    int index;
    const char* name;
    double axis, e, i, node, peri, M0, epoch, period, diameter;
};

inline const Source kAsteroids[] = {
    {0, "Ceres", 2.766619044655007, .07863575691875528, 10.58679512153367, 80.2664361119415, 73.53162522557164,
     334.3271698971151, 2459800.5, 4.60184774356845, 939.4},
    {1, "Pallas", 2.769463340774141, .229986445975499, 34.92714126736759, 172.9179047880803, 310.8426241527283,
     315.0911121671828, 2459800.5, 4.60894614473157, 513},
    {2, "Juno", 2.670422183695509, .256775023053242, 12.992225866813, 169.8459410858143, 247.8039388757044,
     306.6224068399492, 2459800.5, 4.36393318836476, 246.596},
    {3, "Vesta", 2.361987199696643, .08840189374260063, 7.140782834645754, 103.800809741353, 151.2577798334132,
     61.19229900418838, 2459800.5, 3.63014950781103, 525.4},
};

// Comets: q, then the perihelion passage as the epoch.
inline const Source kComets[] = {
    {0, "Halley", 0.585978111516909, 0.967142908462304, 162.262690579161, 58.42008097656843, 111.3324851045177, 0,
     2446467.395317050925, 75.3158906863411, 0},
    {1, "Encke", .335949506931661, .8483394575302023, 11.78141839678284, 334.5677847501931, 186.5472789415125, 0,
     2457822.536683651896, 3.29693440558782, 0},
};

inline void OrbitVectors(const Source& s, double P[3], double Q[3]) {
    double co = std::cos(s.peri * kSourceDeg), so = std::sin(s.peri * kSourceDeg), cn = std::cos(s.node * kSourceDeg),
           sn = std::sin(s.node * kSourceDeg), ci = std::cos(s.i * kSourceDeg), si = std::sin(s.i * kSourceDeg);
    P[0] = co * cn - so * sn * ci, P[1] = co * sn + so * cn * ci, P[2] = so * si;
    Q[0] = -so * cn - co * sn * ci, Q[1] = -so * sn + co * cn * ci, Q[2] = co * si;
}

}  // namespace sky_test
