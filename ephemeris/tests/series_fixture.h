// A BINCOEF.DAT made in the test: every array of the file's layout, zero unless a test sets
// elements, written big-endian.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/tests/fixture_files.h"

namespace fixtures {

class SeriesFile {
public:
    enum Kind { kDouble, kInt32, kInt16 };

    SeriesFile() {
        // Per theory, in file order: the double group, then its fixed-point twin.
        auto planet = [&](int a, int b, int c) {
            for (Kind k : {kDouble, kInt32})
                for (int n : {a, b, c})
                    for (int r = 0; r < 3; ++r) Add(n, k);
        };
        planet(25, 18, 14);
        planet(20, 6, 5);
        planet(60, 7, 29);
        for (Kind k : {kDouble, kInt32})
            for (int n : {30, 30, 21, 21, 31, 31}) Add(n, k);
        for (Kind k : {kDouble, kInt32}) {
            for (int n : {240, 280, 280}) Add(n, kInt16);
            for (int n : {60, 70, 70}) Add(n, k);
        }
        for (Kind k : {kDouble, kInt32})
            for (int r = 0; r < 4; ++r) Add(50, k);
    }

    void Set(int array, int index, double value) { arrays_[array].values[index] = value; }

    std::string Bytes() const {
        std::string out;
        for (const Array& a : arrays_)
            for (double v : a.values) {
                if (a.kind == kDouble) PutDouble(out, v);
                else if (a.kind == kInt32) PutInt32(out, static_cast<int32_t>(v));
                else PutInt16(out, static_cast<int16_t>(v));
            }
        return out;
    }

private:
    struct Array {
        Kind kind;
        std::vector<double> values;
    };
    void Add(int count, Kind kind) { arrays_.push_back({kind, std::vector<double>(count, 0.0)}); }
    std::vector<Array> arrays_;
};

constexpr double kTwoPi = 6.283185307179586;

inline double FractRaw(double x) { return std::round(x * 1073741824.0); }
// Revolutions as a Fixed count.
inline double TurnsRaw(double radians) { return std::round(radians / kTwoPi * 65536.0); }

// The library's time arguments for a Julian date, double and Fract sets.
inline void SetDate(int32_t day, double fraction) {
    SaveAndSetTimeArguments(day, fraction, 0.0);
    SaveAndSetTimeArgumentsFract(day, fraction, 0.0);
}

// From the mean equator of J2000 to the mean ecliptic of a date, built as the dispatchers are
// specified to build it: the library's precession, then its mean obliquity.
inline void EclipticOfDate(int32_t day, double fraction, double M[9]) {
    double P[9], N[9], E[9], zeta, z, theta, e0, de, dp;
    precession(2451545, 0.0, day, fraction, P, &zeta, &z, &theta);
    nutation(day, fraction, N, &e0, &de, &dp);
    EquatorToEcliptical(e0, E);
    mprod(E, P, M, 3, 3, 3);
}

}  // namespace fixtures
