// A star's direction corrected for its proper motion and parallax and for aberration, then
// brought back to length 32767. Inline: the star pass corrects every star it considers.
#pragma once

#include <cmath>
#include <cstdint>

#include "sky/engine/projection.h"

namespace sky {

inline bool AberrationApplies() {
    const ServerSettings& s = Sky->Server;
    return Sky->Options.AberrationCorrection && (s.CentreType == 0 || s.CentreType == 1) && s.CentreObject != 0;
}

namespace star_corrections {

// A star's direction is stored at length 32767 and its corrections move it by a few units,
// so the length's integer square root and the scale 32767^2 / length are found near 32767
// without a square root or a division: the first-order root, which over this range is the
// exact floor or one above it, corrected by one comparison; and the quotients of that range
// in a table. Other lengths take the general path; both give the same length and quotient.
constexpr int64_t kUnitLength = 32767, kNearSpan = 64;
constexpr int64_t kNearLow = (kUnitLength - kNearSpan) * (kUnitLength - kNearSpan);
constexpr int64_t kNearHigh = (kUnitLength + kNearSpan) * (kUnitLength + kNearSpan);

struct NearQuotients {
    uint32_t k[2 * kNearSpan];
    constexpr NearQuotients() : k{} {
        for (int64_t i = 0; i < 2 * kNearSpan; ++i)
            k[i] = static_cast<uint32_t>(1073676289u / static_cast<uint32_t>(kUnitLength - kNearSpan + i));
    }
};
inline constexpr NearQuotients kNearQuotients;

// 32767^2 / floor(sqrt(n)) into k; false when the length is 0.
inline bool UnitQuotient(int64_t n, int64_t* k) {
    if (n >= kNearLow && n < kNearHigh) {
        // sqrt(L^2 + d) = L + d / 2L less a part below 0.07 here: 65538 / 2^32 is 1 / 65534.
        int64_t root = kUnitLength + (((n - kUnitLength * kUnitLength) * 65538) >> 32);
        root -= root * root > n;
        *k = kNearQuotients.k[root - (kUnitLength - kNearSpan)];
        return true;
    }
    const auto length = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
    if (length == 0) return false;
    // The length of three 32-bit components is below 2^32: a 32-bit division gives the same
    // quotient as a 64-bit one, in fewer cycles.
    *k = 1073676289u / static_cast<uint32_t>(length);
    return true;
}

}  // namespace star_corrections

// Brings a corrected vector back to length 32767; a vector cancelled to 0 is left alone.
inline void Renormalise(const int32_t c[3], Q15Vector* v) {
    const int64_t n = static_cast<int64_t>(c[0]) * c[0] + static_cast<int64_t>(c[1]) * c[1] +
                      static_cast<int64_t>(c[2]) * c[2];
    int64_t k;
    if (!star_corrections::UnitQuotient(n, &k)) return;
    auto component = [k](int32_t value) -> Q15 {
        int64_t r = (k * value) >> 15;
        return static_cast<Q15>(r > 32767 ? 32767 : r < -32767 ? -32767 : r);
    };
    *v = {component(c[0]), component(c[1]), component(c[2])};
}

inline void CorrectStarDirection(Q15Vector* v, const int16_t motion[3], int16_t parallax) {
    int32_t c[3] = {v->x, v->y, v->z};
    if (Sky->Options.ProperMotionCorrection) {
        // Each step is halved, a step of -1 left out: -1 >> 1 is -1, so adding (d == -1)
        // leaves it out without a branch on the star's data.
        for (int i = 0; i < 3; ++i) {
            int32_t d = (motion[i] * StarEpochEights) >> 10;
            c[i] += (d >> 1) + (d == -1);
            d = (SunVectorQ8[i] * static_cast<int32_t>(parallax)) >> 23;
            c[i] += (d >> 1) + (d == -1);
        }
    }
    if (AberrationApplies())
        for (int i = 0; i < 3; ++i) c[i] += ObserverVelocityQ15[i];
    Renormalise(c, v);
}

}  // namespace sky
