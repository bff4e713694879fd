// Numerical integration of one orbit by the power-series (Taylor) method: the record and its
// set-up, and the integrator. Extra forces enter as a polynomial of the perturbing acceleration
// over the coming step, interpolated at the nodes of INTPARAM.DAT.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/core/library_state.h"
#include "ephemeris/services/integration_internal.h"
#include "framework/utility.h"
#include "platform/win32/kernel.h"

using framework::HGLOBAL;

namespace ephemeris {

// Carries an orbit from its epoch to a target time by expanding the position in powers of scaled
// time, step after step. InitIntegration loads the interpolation tables into gParameters,
// FillIntegrationData installs the chosen forces and allocates the series block, and Integr locks
// that block and runs RunToTarget. Within a step the old series predicts the states at which
// ComputeAcceleration samples the forces, and the fitted polynomial feeds the new coefficients,
// whose size sets the next step. The result is read from the last series, so a later call can go
// on from there. IntegrationShuts releases everything.
IntegratorParameters* gParameters = nullptr;
HGLOBAL gFieldBlocks[11] = {};

namespace {

// A 4-byte head, 12 nodes and four 12 by 12 tables of 8-byte doubles: 4 + 96 + 4608 = 4708,
// exactly what LoadParameters walks.
constexpr int32_t kParameterFileSize = 4708;
// Without these bounds a far target, or a force that keeps rejecting, would never end.
constexpr long kMaxStepsPerCall = 200000;
constexpr double kMinStep = 1e-10;  // days

bool IsParameterSize(int32_t size) { return size == kParameterFileSize; }

// The first byte is the high one whatever the machine's byte order, and the cast restores the
// sign: FF FE gives -2.
int16_t BigEndian16(const unsigned char* p) { return static_cast<int16_t>((p[0] << 8) | p[1]); }

double BigEndianDouble(const unsigned char* p) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | p[i];
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

// Leaves the pointer 1152 bytes further on, at the next table, so the calls must follow the order
// of the tables in the file.
void ReadTable(const unsigned char*& p, double (&table)[kMaxNodes][kMaxNodes]) {
    for (auto& row : table)
        for (double& value : row) {
            value = BigEndianDouble(p);
            p += 8;
        }
}

// Fills a fresh block and publishes it in gParameters only after the checks pass. An earlier set
// is not released here, so FreeParameters has to run first.
bool LoadParameters() {
    int32_t size = 0;
    void* image = LoadDataFile("INTPARAM.DAT", IsParameterSize, &size);
    if (!image) return false;
    auto* parameters = static_cast<IntegratorParameters*>(framework::AllocPtr(sizeof(IntegratorParameters)));
    bool ok = parameters != nullptr;
    if (ok) {
        const auto* p = static_cast<const unsigned char*>(image);
        parameters->nodeLimit = BigEndian16(p);
        parameters->degreeInUse = 0;
        // The node limit takes two bytes, but the head is four long.
        p += 4;
        for (double& node : parameters->nodes) {
            node = BigEndianDouble(p);
            p += 8;
        }
        ReadTable(p, parameters->forwardLeading);
        ReadTable(p, parameters->forwardExpansion);
        ReadTable(p, parameters->backwardLeading);
        ReadTable(p, parameters->backwardExpansion);
        // The interpolation needs at least three nodes and the first at the step's start.
        ok = parameters->nodeLimit >= 2 && parameters->nodeLimit < kMaxNodes && parameters->nodes[0] == 0.0;
        for (double node : parameters->nodes) ok = ok && std::isfinite(node);
        if (!ok) framework::FreePtr(parameters);
    }
    framework::FreePtr(image);
    if (!ok) return false;
    gParameters = parameters;
    return true;
}

// Clearing the pointer allows a second call and makes FillIntegrationData and RunToTarget refuse
// until tables are loaded again.
void FreeParameters() {
    if (gParameters) framework::FreePtr(gParameters);
    gParameters = nullptr;
}

// ---- The series of element 0 ---------------------------------------------------------------

double (*Series(IntegrationData* d))[kCoefficients] { return d->seriesBlock[0].series; }

// Signed days left to the target; currentTime counts from epochDay. Whole days are subtracted as
// integers first to keep the fractions precise: days 2451545 and 2451550, fraction 0.25 and
// currentTime 1.5 give 3.75.
double CentralOffset(const IntegrationData* d) {
    return static_cast<double>(d->targetDay - d->epochDay) + d->targetFraction - d->currentTime;
}

}  // namespace

// Call with n = 0, 1, 2 and so on: each Q needs all earlier S and Q, and x, y, z must be known up
// to n. Zero distance makes Q[0] infinite and w NaN, which SeriesUsable later turns into a failed
// run.
void InverseCubeSeries(int n, const double* x, const double* y, const double* z, double* S, double* Q,
                       double w[3]) {
    if (n == 0) {
        S[0] = x[0] * x[0] + y[0] * y[0] + z[0] * z[0];
        Q[0] = 1.0 / (std::sqrt(S[0]) * S[0]);
    } else {
        double sum = 0.0;
        // The square of a series is symmetric, so each pair is formed once and doubled. For n = 5,
        // half is 2 and the pairs are 0-5, 1-4 and 2-3; for n = 4, half is 1, and the middle term
        // 2-2 is added undoubled.
        int half = (n % 2 == 1) ? (n - 1) / 2 : n / 2 - 1;
        for (int i = 0; i <= half; ++i) sum += x[i] * x[n - i] + y[i] * y[n - i] + z[i] * z[n - i];
        sum *= 2.0;
        if (n % 2 == 0) {
            int m = n / 2;
            sum += x[m] * x[m] + y[m] * y[m] + z[m] * z[m];
        }
        S[n] = sum;
        double q = 0.0;
        // Follows from Q = S^(-3/2), which gives 2 S Q' = -3 S' Q; comparing powers expresses Q[n]
        // by lower ones. For n = 1 it reduces to -3 S[1] Q[0] / (2 S[0]).
        for (int i = 1; i <= n; ++i) q += (2.0 * n + i) * S[i] * Q[n - i];
        Q[n] = -q / (2.0 * n * S[0]);
    }
    w[0] = w[1] = w[2] = 0.0;
    for (int i = 0; i <= n; ++i) {
        w[0] += x[i] * Q[n - i];
        w[1] += y[i] * Q[n - i];
        w[2] += z[i] * Q[n - i];
    }
}

// Coefficient K contains the step to the power K, so scaling the step by q scales that term by
// q^K. With K = 12 and K * e at 4096 times the tolerance, q = 0.5. Zero coefficients give an
// infinite quotient, which the cap of 1.25 catches. The old step is saved first because the series
// stays expressed in it.
void ChooseStepSize(int16_t adaptive, IntegrationData* d) {
    if (adaptive) {
        auto a = d->seriesBlock[0].series;
        int K = d->seriesOrder + 2;
        double e = std::fabs(a[0][K]) + std::fabs(a[1][K]) + std::fabs(a[2][K]);
        double q = std::exp(std::log(d->tolerance / (K * e)) / K);
        if (q > 1.25) q = 1.25;
        d->stepRatio = q;
        d->coefficientStep = d->step;
        d->step = q * d->step;
    } else {
        d->coefficientStep = d->step;
        d->stepRatio = 1.0;
    }
}

namespace {

// Rows 0 to 2 of the element hold the coordinates, rows 3 and 4 the S and Q series.
void ElementInverseCube(int n, IntegrationData* d) {
    auto a = Series(d);
    InverseCubeSeries(n, a[0], a[1], a[2], a[3], a[4], d->inverseCubeTerm);
}

// Power j of the acceleration fixes coefficient j + 2, so coefficients 0 and 1 must be in place
// beforehand. With time in units of h, the second derivative brings h^2 and the divisor (j + 2)(j
// + 1): coefficient 2 is half the acceleration times h^2. Since h enters squared, forward and
// backward runs share the formula.
void TwoBodyCoefficients(IntegrationData* d, bool withForces) {
    d->direction = CentralOffset(d) >= 0.0 ? 1.0 : -1.0;
    auto a = Series(d);
    double h = d->step;
    double kappa = h * h * d->centralGM;
    int M = gParameters->degreeInUse;
    for (int j = 0; j <= d->seriesOrder; ++j) {
        int k = j + 2;
        ElementInverseCube(j, d);
        double divisor = static_cast<double>((j + 2) * (j + 1));
        for (int axis = 0; axis < 3; ++axis) a[axis][k] = -kappa / divisor * d->inverseCubeTerm[axis];
        // The force polynomial is in units of the step it was fitted for, so d->step must not
        // change between ComputeAcceleration and this use.
        if (withForces && j <= M) {
            a[0][k] += h * h / divisor * d->perturbationX[j];
            a[1][k] += h * h / divisor * d->perturbationY[j];
            a[2][k] += h * h / divisor * d->perturbationZ[j];
        }
    }
    ChooseStepSize(d->adaptiveStep, d);
}

void SeriesStep(IntegrationData* d) { TwoBodyCoefficients(d, d->forces.forceCount != 0); }
void StarterSeriesStep(IntegrationData* d) { TwoBodyCoefficients(d, false); }
// Object type 7 takes the switched-on bodies into its series.
void NextCoefficients(IntegrationData* d) {
    if (d->objectType == 7) TaylorCoefficients(d);
    else SeriesStep(d);
}

// Position and tau * d/dtau of the position.
void SeriesToState(double tau, IntegrationData* d) {
    auto a = Series(d);
    for (int axis = 0; axis < 3; ++axis) {
        double X = 0.0, V = 0.0;
        for (int k = d->seriesOrder + 2; k >= 1; --k) {
            X = (a[axis][k] + X) * tau;
            // Multiplying the whole bracket by tau yields the sum of k a[k] tau^k. With a[1] = 2,
            // a[2] = 3 and tau = 0.5 this is (6 * 0.5 + 2) * 0.5 = 2.5.
            V = (k * a[axis][k] + V) * tau;
        }
        d->state[axis] = X + a[axis][0];
        d->state[axis + 3] = V;
    }
}

// Position and velocity (au/day) at tau in units of the coefficient step.
void EvaluateInto(double tau, IntegrationData* d, double out[6]) {
    auto a = Series(d);
    for (int axis = 0; axis < 3; ++axis) {
        double X = 0.0, V = 0.0;
        for (int k = d->seriesOrder + 2; k >= 1; --k) {
            X = (a[axis][k] + X) * tau;
            V = k * a[axis][k] + V * tau;
        }
        out[axis] = X + a[axis][0];
        // The divisor is the step the coefficients were built with; d->step is already the next
        // one.
        out[axis + 3] = V / d->coefficientStep;
    }
}

void EvaluateSeries(double tau, IntegrationData* d) { EvaluateInto(tau, d, d->state); }

// Also sets the direction of the coming step, since d->step itself carries no sign. A remainder
// within one step is left to the current series, which RunToTarget evaluates there.
bool TargetReached(IntegrationData* d) {
    double offset = CentralOffset(d);
    d->direction = offset < 0.0 ? -1.0 : 1.0;
    return std::fabs(offset) <= d->step;
}

// Fits one polynomial to the summed forces over the step beginning at t1, using states
// extrapolated from the series centred at t0. For each force, nodes are added one by one until the
// terms are small or start to grow. After a rejection the perturbation arrays are incomplete, and
// the caller must shorten the step and call again.
void ComputeAcceleration(double t0, double t1, IntegrationData* d) {
    IntegratorParameters& p = *gParameters;
    bool forward = d->direction > 0.0;
    const auto& lead = forward ? p.forwardLeading : p.backwardLeading;
    const auto& expansion = forward ? p.forwardExpansion : p.backwardExpansion;
    int L = p.nodeLimit;
    int N = d->seriesOrder;
    double sigma = forward ? 1.0 : -1.0;
    double h = d->step;
    double eps = d->tolerance;
    double* F[3] = {d->perturbationX, d->perturbationY, d->perturbationZ};

    d->stepRejected = 0;
    p.degreeInUse = 0;
    for (double* f : F)
        for (int i = 0; i < kCoefficients; ++i) f[i] = 0.0;
    double delta = t1 - t0;

    double nodeState[kMaxNodes][6];
    double nodeTime[kMaxNodes];
    for (int i = 0; i <= L; ++i) {
        nodeTime[i] = t1 + p.nodes[i] * sigma * h;
        // stepRatio / h equals 1 / coefficientStep, which turns days from t0 into the series'
        // unit. With coefficientStep 2, ratio 1.25 and h = delta = 2.5, a forward node at 1 gives
        // 5 * 1.25 / 2.5 = 2.5.
        EvaluateInto((p.nodes[i] * sigma * h + delta) * d->stepRatio / h, d, nodeState[i]);
    }

    for (int f = 0; f < d->forces.forceCount; ++f) {
        double best = 1e200, gamma = 1.5625;
        int degree = -1;
        double g[kMaxNodes][3];
        for (int i = 0; i <= L; ++i) {
            d->forceFunctions[f](d->epochDay, nodeTime[i], &d->forces, nodeState[i], &g[i][0], &g[i][1],
                                 &g[i][2]);
            if (i == 0) {
                for (int axis = 0; axis < 3; ++axis) F[axis][0] += g[0][axis];
                continue;
            }
            double v[3] = {0, 0, 0};
            // The leading table combines samples 0 to i into the coefficient of power i, and the
            // expansion table spreads it over powers 1 to i - 1. For i = 3, power 1 uses
            // expansion[2][1] and power 2 uses expansion[2][0]. The constant term needs no
            // correction because the first node is 0.
            for (int j = 0; j <= i; ++j)
                for (int axis = 0; axis < 3; ++axis) v[axis] += lead[i - 1][j] * g[j][axis];
            double e = std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]);
            // A coefficient larger than the one before is discarded and ends the fit at degree i -
            // 1. Powers 1 and 2 are not judged this way.
            if (e > best && i > 2) {
                degree = i - 1;
                break;
            }
            best = e;
            for (int axis = 0; axis < 3; ++axis) {
                F[axis][i] += v[axis];
                for (int m = 1; m <= i - 1; ++m) F[axis][m] += v[axis] * expansion[i - 1][i - 1 - m];
            }
            gamma *= 1.25;
            if (gamma * e * h * h / (i + 1) < eps) {
                degree = i;
                break;
            }
            if (i == N) {
                if (d->adaptiveStep) {
                    // F holds the sum of the forces handled so far, so they are judged together.
                    // For N = 10 the root is the 12th: r falls below 0.8 once the term exceeds
                    // about 14.6 times the tolerance, and 4096 times gives r = 0.5.
                    double last = (std::fabs(F[0][i]) + std::fabs(F[1][i]) + std::fabs(F[2][i])) * h * h / (i + 1);
                    double r = std::exp(std::log(eps / last) / (N + 2));
                    if (r < 0.8) {
                        d->stepRejected = 1;
                        d->rejectionFactor = r;
                        return;
                    }
                }
                p.degreeInUse = static_cast<int16_t>(N);
            }
        }
        // The forces share one polynomial, so the highest degree wins: 4 and 7 give 7.
        if (degree >= 0 && (f == 0 || degree > p.degreeInUse)) p.degreeInUse = static_cast<int16_t>(degree);
    }
}

// The forces depend on the series and the series on the forces, so both are iterated from a
// two-body guess until the polynomial settles. It leaves adaptiveStep at 0, and the caller
// restores it.
void StartIntegration(IntegrationData* d) {
    double previous[3][kCoefficients] = {};
    StarterSeriesStep(d);
    d->stepRatio *= 0.1;
    d->step *= 0.1;
    ComputeAcceleration(d->currentTime, d->currentTime, d);
    int M = gParameters->degreeInUse;
    std::memcpy(previous[0], d->perturbationX, sizeof(double) * (M + 1));
    std::memcpy(previous[1], d->perturbationY, sizeof(double) * (M + 1));
    std::memcpy(previous[2], d->perturbationZ, sizeof(double) * (M + 1));
    // A fixed step keeps successive polynomials in the same unit, so they can be compared, and
    // rules out rejections inside the loop.
    d->adaptiveStep = 0;
    auto a = Series(d);
    // Coefficient 1 is velocity times step and must follow the shortened step; NextCoefficients
    // rebuilds the higher ones.
    for (int axis = 0; axis < 3; ++axis) a[axis][1] *= d->stepRatio;
    for (int iteration = 0; iteration < 100; ++iteration) {
        NextCoefficients(d);
        ComputeAcceleration(d->currentTime, d->currentTime, d);
        M = gParameters->degreeInUse;
        double h2 = d->step * d->step;
        bool settled = true;
        for (int i = M; i >= 0 && settled; --i) {
            double diff = std::fabs(d->perturbationX[i] - previous[0][i]) +
                          std::fabs(d->perturbationY[i] - previous[1][i]) +
                          std::fabs(d->perturbationZ[i] - previous[2][i]);
            if (h2 * diff * 1.5625 > d->tolerance) settled = false;
        }
        if (settled) return;
        std::memcpy(previous[0], d->perturbationX, sizeof(double) * (M + 1));
        std::memcpy(previous[1], d->perturbationY, sizeof(double) * (M + 1));
        std::memcpy(previous[2], d->perturbationZ, sizeof(double) * (M + 1));
    }
}

bool SeriesUsable(IntegrationData* d) {
    auto a = Series(d);
    for (int axis = 0; axis < 3; ++axis)
        for (int k = 0; k <= d->seriesOrder + 2; ++k)
            if (!std::isfinite(a[axis][k])) return false;
    return std::isfinite(d->step) && d->step >= kMinStep;
}

bool RunToTarget(IntegrationData* d) {
    // Coefficient seriesOrder + 2 must fit: with 15 places the order may reach 12, making 14 the
    // last index.
    if (!d->seriesBlock || !gParameters || d->seriesOrder < 1 || d->seriesOrder > kCoefficients - 3) return false;
    if (d->forces.forceCount < 0 || d->forces.forceCount > 10) return false;
    for (int f = 0; f < d->forces.forceCount; ++f)
        if (!d->forceFunctions[f]) return false;
    auto a = Series(d);
    // Runs once after FillIntegrationData. Later calls continue from currentTime with the series
    // kept in the block, so a new target needs no new start.
    if (d->startPending) {
        d->startPending = 0;
        d->stepRejected = 0;
        if (!(d->step >= kMinStep) || !std::isfinite(d->step)) return false;
        d->coefficientStep = d->step;
        d->currentTime = d->epochFraction;
        for (int axis = 0; axis < 3; ++axis) {
            a[axis][0] = d->initialPosition[axis];
            a[axis][1] = d->step * d->initialVelocity[axis];
        }
        if (d->forces.forceCount != 0) {
            int16_t adaptive = d->adaptiveStep;
            StartIntegration(d);
            d->adaptiveStep = adaptive;
        } else {
            NextCoefficients(d);
        }
        if (!SeriesUsable(d)) return false;
    }
    long steps = 0;
    while (!TargetReached(d)) {
        double s = d->direction;
        d->previousTime = d->currentTime;
        for (;;) {
            if (++steps > kMaxStepsPerCall) return false;
            d->currentTime += d->step * s;
            if (d->forces.forceCount == 0) break;
            ComputeAcceleration(d->previousTime, d->currentTime, d);
            if (!d->stepRejected) break;
            // The refused stretch is taken back before the step changes. Step and ratio then
            // shrink together, because their quotient must keep matching coefficientStep.
            d->currentTime -= d->step * s;
            d->step *= d->rejectionFactor;
            d->stepRatio *= d->rejectionFactor;
            if (!(d->step >= kMinStep)) return false;
        }
        SeriesToState(d->stepRatio * s, d);
        for (int axis = 0; axis < 3; ++axis) {
            a[axis][0] = d->state[axis];
            // The state holds tau times the derivative, which in size is velocity times the new
            // step; s removes the sign of tau. Backward with tau = -1.25 and derivative 2, -2.5
            // becomes 2.5.
            a[axis][1] = d->state[axis + 3] * s;
        }
        NextCoefficients(d);
        if (!SeriesUsable(d)) return false;
    }
    // The argument is the remaining offset in coefficient steps, at most stepRatio in size. The
    // coefficients stay unchanged for the next call.
    EvaluateSeries(CentralOffset(d) * d->stepRatio / d->step, d);
    for (double v : d->state)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace
}  // namespace ephemeris

using namespace ephemeris;

extern "C" {

// The tables belong to the library, not to a record: this call replaces them, and if loading fails
// there are none.
IntegrationData* InitIntegration(void) {
    for (HGLOBAL& slot : gFieldBlocks) slot = nullptr;
    auto* data = static_cast<IntegrationData*>(framework::AllocPtr(sizeof(IntegrationData)));
    if (!data) return nullptr;
    FreeParameters();
    if (!LoadParameters()) {
        framework::FreePtr(data);
        return nullptr;
    }
    return data;
}

// Belongs before FillIntegrationData, since it clears seriesBlockHandle without releasing it. The
// step stays zero, so the caller must set one of at least kMinStep.
int16_t InitDefaultIntegrationData(IntegrationData* data) {
    if (!data) return 0;
    std::memset(static_cast<void*>(data), 0, sizeof *data);
    data->tolerance = 1e-13;
    data->forces.radiationFactor = 1e-6;
    return 1;
}

int16_t FillIntegrationData(IntegrationData* data) {
    if (!data || !gParameters) return 0;
    // The old block goes first: a record refused below has none, so Integr refuses it too.
    if (data->seriesBlockHandle) {
        framework::FreeHandle(static_cast<HGLOBAL>(data->seriesBlockHandle));
        data->seriesBlockHandle = nullptr;
    }
    if (data->centralBody < 0 || data->centralBody > 46) return 0;
    ForceModel& forces = data->forces;
    forces.forceCount = 0;
    auto install = [&](ForceFunction f, int16_t kind) {
        data->forceFunctions[forces.forceCount] = f;
        data->forceKinds[forces.forceCount] = kind;
        ++forces.forceCount;
    };
    if (forces.nonGravOn) install(NonGravAcceleration, kForceNonGravitational);
    if (forces.dragOn) install(AtmosphericDrag, kForceDrag);

    // Counted and filled from the same set, so that the block always holds every body.
    forces.perturberCount = 0;
    if (forces.perturbersOn) {
        // The bodies' series are heliocentric: a type-7 object about a planet would mix frames.
        if (data->objectType == 7 && data->centralBody != 0 && data->centralBody != 11) return 0;
        for (int b = 0; b < 46; ++b)
            if (forces.perturberSwitch[b]) {
                // The series with participating bodies keep work flags for bodies 1 to 11 only.
                if (data->objectType == 7 && b >= 11) return 0;
                ++forces.perturberCount;
                forces.perturberGM[b] = GetPlanetGravity(static_cast<int16_t>(b));
            }
        // A switched-on central body would attract from zero distance.
        int centre = data->objectType == 7 ? (data->centralBody == 0 ? 11 : data->centralBody) : forces.forceCentre;
        if (centre >= 1 && centre <= 46 && forces.perturberSwitch[centre - 1]) return 0;
        // Type 6 takes the bodies as a force function; the other types get them as elements of the
        // series block.
        if (data->objectType == 6) {
            if (forces.perturberCount && (forces.forceCentre < 1 || forces.forceCentre > 46)) return 0;
            install(PerturbingAccelerations, kForcePerturbations);
        }
    }

    if (forces.gravityFieldOn) {
        if (!LoadGravityField(forces)) return 0;
        install(GeopotentialForce, kForceGravityField);
    }

    // Element 0 is the object itself. Three switched-on bodies make four elements, but one for
    // type 6.
    int elements = data->objectType == 6 ? 1 : forces.perturberCount + 1;
    HGLOBAL block = framework::AllocHandle(static_cast<uint32_t>(sizeof(SeriesElement) * elements));
    if (!block) return 0;
    // Stored before the lock, so that a failure below still leaves the block to be released by the
    // next fill or by IntegrationShuts.
    data->seriesBlockHandle = block;
    auto* series = static_cast<SeriesElement*>(framework::LockHandle(block));
    if (!series) return 0;
    if (data->objectType != 6 && forces.perturbersOn) {
        int j = 1;
        for (int b = 0; b < 46 && j < elements; ++b)
            if (forces.perturberSwitch[b]) {
                series[j].bodyNumber = static_cast<BodyNumber>(b + 1);
                series[j].gm = GetPlanetGravity(static_cast<int16_t>(b));
                ++j;
            }
    }
    // The lookups take the body number less one: central body 5 gives 4, while 0 means body 11 and
    // gives 10.
    int16_t centre = static_cast<int16_t>(data->centralBody != 0 ? data->centralBody - 1 : 10);
    series[0].bodyNumber = 0;
    series[0].gm = GetPlanetGravity(centre);
    framework::UnlockHandle(block);
    // The pointer is set only while Integr holds the lock.
    data->seriesBlock = nullptr;
    data->seriesOrder = 10;

    data->centralGM = GetPlanetGravity(centre);
    forces.centralRadius = GetPlanetRadius(centre) / kAuKm;
    forces.centralRotationRate = GetPlanetAngularVelocity(centre);
    if (data->centralBody != 0) {
        forces.dragCoefficient = 0.02;
        forces.centralFlattening = 0.0033540164346805303;
    }

    data->adaptiveStep = 1;
    data->startPending = 1;
    data->stepRejected = 0;
    data->coefficientStep = 0;
    data->stepRatio = 1.0;
    data->rejectionFactor = 0;
    data->direction = 1.0;
    data->previousTime = 0;
    data->currentTime = 0;
    return 1;
}

// Returns 1 with the result in data->state, or 0 on refusal or failure. The block is unlocked
// either way.
int16_t Integr(IntegrationData* data) {
    if (!data || !data->seriesBlockHandle) return 0;
    auto handle = static_cast<HGLOBAL>(data->seriesBlockHandle);
    // The type-7 series walk perturberCount bodies: they must all lie in the block.
    int elements = data->objectType == 7 ? data->forces.perturberCount + 1 : 1;
    if (elements < 1 || win32::GlobalSize(handle) < sizeof(SeriesElement) * static_cast<size_t>(elements)) return 0;
    data->seriesBlock = static_cast<SeriesElement*>(framework::LockHandle(handle));
    bool ok = RunToTarget(data);
    framework::UnlockHandle(handle);
    data->seriesBlock = nullptr;
    return ok ? 1 : 0;
}

// The series block goes before the record that holds its handle. With a null record only the
// tables are released.
void IntegrationShuts(IntegrationData* data) {
    if (data) {
        if (data->seriesBlockHandle) framework::FreeHandle(static_cast<HGLOBAL>(data->seriesBlockHandle));
        data->seriesBlockHandle = nullptr;
        data->seriesBlock = nullptr;
        for (HGLOBAL& slot : gFieldBlocks) {
            if (slot) framework::FreeHandle(slot);
            slot = nullptr;
        }
        framework::FreePtr(data);
    }
    FreeParameters();
}

}  // extern "C"
