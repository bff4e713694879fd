// Maths functions that give 0.0 where the run-time library would report a domain or pole error
// (an arc sine or cosine beyond ±1, the square root of a negative, the logarithm of 0 or less,
// an argument that is not a number). The drawing layers were written for a library that turned
// such failures into 0.0 and went on; these keep that result without the error.
#pragma once

#include <cmath>

namespace sky {

inline double GuardedAsin(double x) { return x >= -1.0 && x <= 1.0 ? std::asin(x) : 0.0; }
inline double GuardedAcos(double x) { return x >= -1.0 && x <= 1.0 ? std::acos(x) : 0.0; }
inline double GuardedSqrt(double x) { return x >= 0.0 ? std::sqrt(x) : 0.0; }
inline double GuardedLog(double x) { return x > 0.0 ? std::log(x) : 0.0; }
inline double GuardedLog10(double x) { return x > 0.0 ? std::log10(x) : 0.0; }
// atan2 has no domain error, but of two zeros the answer is 0 whatever their signs.
inline double GuardedAtan2(double y, double x) {
    if (std::isnan(y) || std::isnan(x) || (y == 0.0 && x == 0.0)) return 0.0;
    return std::atan2(y, x);
}

}  // namespace sky
