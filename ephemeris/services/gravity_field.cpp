// The non-spherical gravity field of the central body from fully normalised spherical-harmonic
// coefficients: loading of its file, preparation of the tables, and the acceleration.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "ephemeris/core/library_state.h"
#include "ephemeris/services/integration_internal.h"

namespace ephemeris {
namespace {

constexpr int kMaxDegree = 16;
constexpr int kFieldCoefficients = 150;  // degrees 2 to 16, all orders
constexpr int kHeaderBytes = 160;
constexpr int kPerDegree = 17;

struct GravityFieldBlock {
    double header[20];                  // [1] GM, [2] radius, [3] rotation rate
    double cosines[kFieldCoefficients];  // C(n, m): file order until prepared, then order-major
    double sines[kFieldCoefficients];
    double K[kPerDegree];               // n + 1 at index n - 1
    double cosMLambda[kPerDegree];      // cos(m lambda) at index m - 1
    double sinMLambda[kPerDegree];
    double ratios[kPerDegree];          // (R/r)^n at index n - 1
    double cosPowers[kPerDegree];       // cos^n phi at index n - 1
    double column[kPerDegree];
    double roots[65];                   // sqrt(i + 1)
    double sectoral[32];                // P(m, m) = sectoral[m - 1] cos^m phi, m >= 2
    int16_t orderIndex[48];             // 1-based start of order m in the order-major arrays
    double sinPhi;
};

const char* const kFieldFiles[11] = {"", "", "GEMT1.DAT", "", "", "", "", "", "", "", ""};

int FileIndex(int n, int m) { return n * (n + 1) / 2 + m - 3; }
int MinDegree(int m) { return m > 2 ? m : 2; }

double BigEndianDouble(const unsigned char* p) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | p[i];
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

bool IsFieldFileSize(int32_t size) { return size >= kHeaderBytes + 2 && size <= kHeaderBytes + 2 + 16 * kFieldCoefficients; }

void SetupGeopotentialTables(GravityFieldBlock* g) {
    for (int i = 0; i < 65; ++i) g->roots[i] = std::sqrt(i + 1.0);
    g->sectoral[0] = 1.0;
    for (int i = 1; i < 32; ++i) {
        // sqrt(2 (2m + 1) / (2m)!) (2m - 1)!! as a product that does not overflow.
        int m = i + 1;
        double f = std::sqrt(2.0 * (2 * m + 1));
        for (int k = 1; k <= m; ++k) f *= std::sqrt((2.0 * k - 1.0) / (2.0 * k));
        g->sectoral[i] = f;
    }
    for (double* a : {g->K, g->cosMLambda, g->sinMLambda, g->ratios, g->cosPowers, g->column})
        for (int i = 0; i < kPerDegree; ++i) a[i] = 0.0;
    for (int16_t& i : g->orderIndex) i = 0;
    g->header[1] *= 86400.0 * 86400.0 / (kAuKm * kAuKm * kAuKm);
    g->header[2] /= kAuKm;
    g->header[3] *= 86400.0;
}

void PrepareGeopotential(int16_t N, GravityFieldBlock* g) {
    SetupGeopotentialTables(g);
    for (double* a : {g->cosines, g->sines}) {
        double file[kFieldCoefficients];
        std::memcpy(file, a, sizeof file);
        int k = 0;
        for (int m = 0; m <= N; ++m)
            for (int n = MinDegree(m); n <= N; ++n) a[k++] = file[FileIndex(n, m)];
    }
    for (int i = 0; i < N; ++i) g->K[i] = i + 2.0;
    for (int m = 0; m <= N; ++m)
        g->orderIndex[m] = static_cast<int16_t>(m < 4 ? (N - 1) * m + 1 : (N - 1) * m + 1 - (m - 2) * (m - 3) / 2);
}

// Coefficient (n, m) of an order-major array.
double At(const GravityFieldBlock* g, const double* a, int n, int m) {
    return a[g->orderIndex[m] - 1 + (n - MinDegree(m))];
}

}  // namespace

bool LoadGravityField(const ForceModel& forces) {
    int body = forces.forceCentre;
    if (body < 1 || body > 11 || kFieldFiles[body - 1][0] == '\0') return false;
    int N = forces.fieldDegree, M = forces.fieldOrder;
    if (N < 0 || N > kMaxDegree || M < 0 || M > N) return false;
    framework::HGLOBAL& slot = gFieldBlocks[body - 1];
    if (!slot) slot = framework::AllocHandle(sizeof(GravityFieldBlock));
    if (!slot) return false;
    int32_t size = 0;
    auto* image = static_cast<unsigned char*>(LoadDataFile(kFieldFiles[body - 1], IsFieldFileSize, &size));
    if (!image) return false;
    int count = static_cast<int16_t>((image[kHeaderBytes] << 8) | image[kHeaderBytes + 1]);
    // The count must fit the tables and the file, and cover the degree asked for.
    int needed = N >= 2 ? FileIndex(N, N) + 1 : 0;
    bool ok = count >= 0 && count <= kFieldCoefficients && size == kHeaderBytes + 2 + 16 * count && count >= needed;
    auto* g = static_cast<GravityFieldBlock*>(framework::LockHandle(slot));
    ok = ok && g != nullptr;
    if (ok) {
        for (int i = 0; i < 20; ++i) g->header[i] = BigEndianDouble(image + 8 * i);
        // Elements beyond the count are cleared, not left from an earlier reading.
        for (int i = 0; i < kFieldCoefficients; ++i) {
            g->cosines[i] = i < count ? BigEndianDouble(image + kHeaderBytes + 2 + 8 * i) : 0.0;
            g->sines[i] = i < count ? BigEndianDouble(image + kHeaderBytes + 2 + 8 * (count + i)) : 0.0;
        }
        ok = g->header[1] > 0.0 && g->header[2] > 0.0 && std::isfinite(g->header[1]) && std::isfinite(g->header[2]);
        for (int i = 0; ok && i < count; ++i) ok = std::isfinite(g->cosines[i]) && std::isfinite(g->sines[i]);
        if (ok) PrepareGeopotential(static_cast<int16_t>(N), g);
    }
    if (g) framework::UnlockHandle(slot);
    framework::FreePtr(image);
    return ok;
}

// Acceleration of the non-spherical field of forceCentre, au/day^2, without the central
// GM/r^2: zonal terms of degrees 2 to fieldDegree, tesseral terms of degrees and orders up to
// fieldOrder (degree 2 at least). The longitude is that of the state in the integration frame
// (mean equator of J2000): the tesseral terms do not turn with the body. Recurrences only;
// the block was prepared by LoadGravityField for fieldDegree.
void GeopotentialForce(int32_t, double, ForceModel* forces, const double state[6], double* ax, double* ay,
                       double* az) {
    *ax = *ay = *az = 0.0;
    int body = forces->forceCentre;
    if (body < 1 || body > 11 || !gFieldBlocks[body - 1]) return;
    int N = forces->fieldDegree, M = forces->fieldOrder;
    if (N < 2 || N > kMaxDegree || M < 0 || M > N) return;
    framework::HGLOBAL slot = gFieldBlocks[body - 1];
    auto* g = static_cast<GravityFieldBlock*>(framework::LockHandle(slot));
    if (!g) return;

    double x = state[0], y = state[1], z = state[2];
    double r = std::sqrt(x * x + y * y + z * z), rho = std::sqrt(x * x + y * y);
    if (!(r > 0.0) || !std::isfinite(r)) {
        framework::UnlockHandle(slot);
        return;
    }
    // On the polar axis the longitude and tan(phi) have no value: the field is taken a hair
    // off the axis, where the terms of order 1 keep their finite limits.
    if (rho < 1e-10 * r) {
        x = rho = 1e-10 * r;
        y = 0.0;
    }
    double sinPhi = z / r, cosPhi = rho / r;
    double tanPhi = z / rho;
    double cosL = x / rho, sinL = y / rho;
    g->sinPhi = sinPhi;
    double g0 = g->header[1] / (r * r), ratio = g->header[2] / r;
    int T = MinDegree(M);  // highest degree of the tesseral terms
    g->ratios[0] = ratio;
    g->cosPowers[0] = cosPhi;
    for (int n = 2; n <= N; ++n) {
        g->ratios[n - 1] = g->ratios[n - 2] * ratio;
        g->cosPowers[n - 1] = g->cosPowers[n - 2] * cosPhi;
    }
    g->cosMLambda[0] = cosL;
    g->sinMLambda[0] = sinL;
    if (M >= 2) {
        g->cosMLambda[1] = 2.0 * cosL * cosL - 1.0;
        g->sinMLambda[1] = 2.0 * cosL * sinL;
    }
    for (int m = 3; m <= M; ++m) {
        g->cosMLambda[m - 1] = 2.0 * cosL * g->cosMLambda[m - 2] - g->cosMLambda[m - 3];
        g->sinMLambda[m - 1] = 2.0 * cosL * g->sinMLambda[m - 2] - g->sinMLambda[m - 3];
    }
    const double* sq = g->roots;  // sq[k - 1] = sqrt(k): no square root below but of r and rho
    auto root = [sq](int k) { return k > 0 ? sq[k - 1] : 0.0; };

    // P[n] of order m and Q[n] of order m + 1, for n up to N; the columns move up one order
    // after each order is summed.
    double P[kPerDegree + 1] = {}, Q[kPerDegree + 1] = {};
    // Order 0 and order 1.
    P[2] = root(5) * (1.0 - 1.5 * cosPhi * cosPhi);
    P[3] = root(7) * sinPhi * (1.0 - 2.5 * cosPhi * cosPhi);
    for (int n = 4; n <= N; ++n)
        P[n] = root(2 * n + 1) / n * (root(2 * n - 1) * sinPhi * P[n - 1] - (n - 1.0) / root(2 * n - 3) * P[n - 2]);
    Q[1] = root(3) * cosPhi;
    Q[2] = root(15) * sinPhi * cosPhi;
    Q[3] = root(63) / root(24) * (4.0 - 5.0 * cosPhi * cosPhi) * cosPhi;
    for (int n = 4; n <= N; ++n)
        Q[n] = root(2 * n + 1) / (root(n - 1) * root(n + 1)) *
               (root(2 * n - 1) * sinPhi * Q[n - 1] - root(n) * root(n - 2) / root(2 * n - 3) * Q[n - 2]);

    double A = 0.0, B = 0.0, L = 0.0;
    // Zonal terms.
    for (int n = 2; n <= N; ++n) {
        double c = At(g, g->cosines, n, 0), rn = g->ratios[n - 1];
        A += g->K[n - 1] * rn * P[n] * c;
        B += rn * root(n) * root(n + 1) / root(2) * Q[n] * c;
    }
    // Tesseral terms of orders 1 to M, degrees max(m, 2) to T.
    for (int m = 1; m <= M; ++m) {
        std::memcpy(P, Q, sizeof P);
        // The next order, m + 1, for the derivative.
        for (double& q : Q) q = 0.0;
        int m1 = m + 1;
        if (m1 <= T) {
            Q[m1] = g->sectoral[m1 - 1] * g->cosPowers[m1 - 1];
            if (m1 + 1 <= T) Q[m1 + 1] = root(2 * m1 + 3) * sinPhi * Q[m1];
            for (int n = m1 + 2; n <= T; ++n)
                Q[n] = root(2 * n + 1) / (root(n - m1) * root(n + m1)) *
                       (root(2 * n - 1) * sinPhi * Q[n - 1] -
                        root(n + m1 - 1) * root(n - m1 - 1) / root(2 * n - 3) * Q[n - 2]);
        }
        double cm = g->cosMLambda[m - 1], sm = g->sinMLambda[m - 1];
        for (int n = MinDegree(m); n <= T; ++n) {
            double c = At(g, g->cosines, n, m), s = At(g, g->sines, n, m), rn = g->ratios[n - 1];
            double even = c * cm + s * sm, odd = c * sm - s * cm;
            double dP = root(n - m) * root(n + m + 1) * Q[n] - m * tanPhi * P[n];
            A += g->K[n - 1] * rn * P[n] * even;
            B += rn * dP * even;
            L += m * rn * P[n] * odd;
        }
    }
    double ar = -g0 * A, aphi = g0 * B, alambda = -(g0 / cosPhi) * L;
    *ax = (x / r) * ar - cosL * sinPhi * aphi - sinL * alambda;
    *ay = (y / r) * ar - sinL * sinPhi * aphi + cosL * alambda;
    *az = sinPhi * ar + cosPhi * aphi;
    framework::UnlockHandle(slot);
}

}  // namespace ephemeris
