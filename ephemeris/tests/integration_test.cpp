// The power-series integrator against the two-body solution of the Kepler equation, with and
// without an installed force, and the ends of every loop on bad states and far targets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/tests/fixture_files.h"
#include "testing/temp_folder.h"

namespace {

constexpr double kAuKm = 149597870.66;
constexpr int32_t kEpochDay = 2451545;

double Norm(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

double Distance(const double* a, const double* b) {
    double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return Norm(d);
}

double Energy(const double* s, double gm) {
    return 0.5 * (s[3] * s[3] + s[4] * s[4] + s[5] * s[5]) - gm / Norm(s);
}

class Integration : public ::testing::Test {
  protected:
    void SetUp() override {
        PlanetShuts();
        fixtures::ServedFolder() = KV3_SOURCE_DIR "/data";
        SetCheckOnHDProc(fixtures::OpenServed);
        ASSERT_EQ(load_planet_globals(), 1);
        data_ = InitIntegration();
        ASSERT_NE(data_, nullptr);
        ASSERT_EQ(InitDefaultIntegrationData(data_), 1);
    }
    void TearDown() override {
        IntegrationShuts(data_);
        PlanetShuts();
    }

    // Describes an object of type 6 about `centre` (0 the Sun) starting from the elements at
    // the epoch, as the sky library does, and prepares it.
    void Start(int16_t centre, const KeplerElements& k) {
        double gm = GetPlanetGravity(centre == 0 ? 10 : centre - 1);
        data_->objectType = 6;
        data_->centralBody = centre;
        data_->centralGM = gm;
        data_->epochDay = kEpochDay;
        data_->epochFraction = 0.0;
        data_->targetDay = kEpochDay;
        data_->targetFraction = 0.0;
        ASSERT_EQ(kepler(2, gm, kEpochDay, 0.0, k, data_->initialPosition, data_->initialVelocity), 1);
        double r = Norm(data_->initialPosition), v = Norm(data_->initialVelocity);
        data_->step = 0.25 * v * r * r / gm;
        data_->startPending = 1;
        ASSERT_EQ(FillIntegrationData(data_), 1);
        ASSERT_DOUBLE_EQ(data_->centralGM, gm);
    }

    int16_t IntegrateTo(double days) {
        data_->targetDay = kEpochDay + static_cast<int32_t>(std::floor(days));
        data_->targetFraction = days - std::floor(days);
        return Integr(data_);
    }

    IntegrationData* data_ = nullptr;
};

KeplerElements Elements(double gm, double axis, double e, double i, double M0) {
    KeplerElements k{};
    k.axis = axis;
    k.e = e;
    k.i = i;
    k.node = 0.7;
    k.peri = 1.9;
    double a = e < 1 ? axis : axis / (e - 1);  // |a| of the hyperbola from q
    k.n = std::sqrt(gm / (a * a * a));
    k.M0 = M0;
    k.epochDay = kEpochDay;
    k.epochFraction = 0.0;
    return k;
}

struct Orbit {
    const char* name;
    int16_t centre;
    double axisKm;  // a, or q for e > 1
    double e, days, tolerance, positionBound, energyBound;
};

TEST_F(Integration, ForwardAndBackAgreeWithKepler) {
    const double earthKm = GetPlanetRadius(2);
    ASSERT_GT(earthKm, 6000.0);
    const Orbit orbits[] = {
        // At the default tolerance the energy drifts by about 2e-8 in a day of this orbit, the
        // truncation of the series (see EnergyDriftIsTheSeriesTruncation); the bound of 1e-10
        // holds with a tighter tolerance.
        {"400 km circle", 3, earthKm + 400.0, 0.0, 1.0, 1e-13, 1e-9, 1e-7},
        {"400 km circle, 1e-16", 3, earthKm + 400.0, 0.0, 1.0, 1e-16, 1e-9, 1e-10},
        {"e 0.5 about the Earth", 3, 3.0 * earthKm, 0.5, 1.0, 1e-13, 1e-9, 1e-7},
        {"e 0.5 about the Earth, 1e-16", 3, 3.0 * earthKm, 0.5, 1.0, 1e-16, 1e-9, 1e-10},
        {"e 0.9 about the Earth", 3, 10.0 * earthKm, 0.9, 2.0, 1e-13, 1e-9, 1e-7},
        {"e 0.9 about the Earth, 1e-16", 3, 10.0 * earthKm, 0.9, 2.0, 1e-16, 1e-9, 1e-10},
        {"hyperbola e 1.5 about the Sun", 0, 1.2 * kAuKm, 1.5, 200.0, 1e-13, 1e-9, 1e-10},
    };
    for (const Orbit& o : orbits) {
        SCOPED_TRACE(o.name);
        double gm = GetPlanetGravity(o.centre == 0 ? 10 : o.centre - 1);
        KeplerElements k = Elements(gm, o.axisKm / kAuKm, o.e, 0.9, 0.4);
        data_->tolerance = o.tolerance;
        Start(o.centre, k);
        double energy0 = Energy(data_->initialPosition, gm);
        double start[3] = {data_->initialPosition[0], data_->initialPosition[1], data_->initialPosition[2]};
        double expected[3], velocity[3];
        ASSERT_EQ(kepler(2, gm, kEpochDay + static_cast<int32_t>(o.days), 0.0, k, expected, velocity), 1);

        ASSERT_EQ(IntegrateTo(o.days), 1);
        EXPECT_LT(Distance(data_->state, expected), o.positionBound);
        EXPECT_LT(Distance(data_->state + 3, velocity), o.positionBound * 20);
        double energy = 0.5 * (data_->state[3] * data_->state[3] + data_->state[4] * data_->state[4] +
                               data_->state[5] * data_->state[5]) - gm / Norm(data_->state);
        EXPECT_LT(std::fabs(energy / energy0 - 1), o.energyBound);

        ASSERT_EQ(IntegrateTo(0.0), 1);
        EXPECT_LT(Distance(data_->state, start), o.positionBound);
        EXPECT_LT(std::fabs(Energy(data_->state, gm) / energy0 - 1), o.energyBound);
    }
}

// The step rule leaves the last kept coefficient of the position near eps / K (K = N + 2 = 12)
// in the step's normalised time; the first dropped one is about (n h) / (K + 1) of that, and in
// the velocity (K + 1) / h times it. So each step changes the energy by about 2 dv / v =
// 2 eps / (K r), whatever the step: the tolerance is absolute (au), and for a 400 km orbit
// (r = 4.5e-5 au) 1e-13 gives 3.7e-10 a step, 2.3e-8 over the day's ~126 steps. A fault in
// the step control or the recurrences would not follow this law nor scale with eps.
TEST_F(Integration, EnergyDriftIsTheSeriesTruncation) {
    double gm = GetPlanetGravity(2), r = (GetPlanetRadius(2) + 400.0) / kAuKm;
    KeplerElements k = Elements(gm, r, 0.0, 0.9, 0.4);
    double drift[3];
    const double tolerances[3] = {1e-13, 1e-14, 1e-15};
    for (int t = 0; t < 3; ++t) {
        SCOPED_TRACE(tolerances[t]);
        data_->tolerance = tolerances[t];
        Start(3, k);
        double energy0 = Energy(data_->initialPosition, gm);
        int steps = 0;
        double last = data_->currentTime;
        for (double day = 0.01; day <= 1.0 + 1e-9; day += 0.01) {
            ASSERT_EQ(IntegrateTo(day), 1);
            // Steps are about 0.008 day: count the expansion points passed.
            if (data_->currentTime != last) steps += static_cast<int>(std::lround((data_->currentTime - last) / data_->coefficientStep));
            last = data_->currentTime;
        }
        drift[t] = std::fabs(Energy(data_->state, gm) / energy0 - 1);
        double perStep = 2 * tolerances[t] / (12 * r);
        EXPECT_LT(drift[t], steps * perStep);
        EXPECT_GT(drift[t], 0.1 * steps * perStep);
    }
    // About eps^(13/12) a step times eps^(-1/12) steps: a factor near 8 a decade.
    EXPECT_NEAR(drift[0] / drift[1], 8.0, 3.0);
    EXPECT_NEAR(drift[1] / drift[2], 8.0, 3.0);
}

TEST_F(Integration, TargetAtTheEpochGivesTheInitialState) {
    double gm = GetPlanetGravity(2);
    Start(3, Elements(gm, (GetPlanetRadius(2) + 400.0) / kAuKm, 0.0, 0.9, 0.4));
    ASSERT_EQ(IntegrateTo(0.0), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(data_->state[i], data_->initialPosition[i]);
        EXPECT_NEAR(data_->state[i + 3], data_->initialVelocity[i], 1e-15);
    }
    EXPECT_EQ(data_->currentTime, 0.0);
}

// Targets within one step of the expansion point, on either side, take no step: the state
// comes from the series there and still agrees with the Kepler orbit.
TEST_F(Integration, TargetsWithinAStepTakeNoStep) {
    double gm = GetPlanetGravity(2);
    KeplerElements k = Elements(gm, 2.0 * GetPlanetRadius(2) / kAuKm, 0.2, 0.9, 0.4);
    Start(3, k);
    ASSERT_EQ(IntegrateTo(0.5), 1);
    double expansion = data_->currentTime, step = data_->step;
    for (double offset : {-0.9, -0.3, 0.3, 0.9}) {
        double t = expansion + offset * step;
        data_->targetDay = kEpochDay;
        data_->targetFraction = t;
        ASSERT_EQ(Integr(data_), 1);
        EXPECT_EQ(data_->currentTime, expansion) << offset;
        double expected[3], velocity[3];
        kepler(2, gm, kEpochDay, t, k, expected, velocity);
        EXPECT_LT(Distance(data_->state, expected), 1e-11) << offset;
    }
}

// A part of the central attraction moved into a force function: the result must still be the
// Kepler orbit of the whole GM, which only holds when the perturbation polynomial built from
// the node tables is right, forward and backward. The part is small, as perturbations are:
// the nodes lie on the path predicted by the last step's series.
double gHalfGm = 0.0;
void HalfCentralForce(int32_t, double, ForceModel*, const double s[6], double* ax, double* ay, double* az) {
    double r = Norm(s), f = -gHalfGm / (r * r * r);
    *ax = f * s[0];
    *ay = f * s[1];
    *az = f * s[2];
}

TEST_F(Integration, ForceFunctionThroughTheNodePolynomial) {
    double gm = GetPlanetGravity(2);
    KeplerElements k = Elements(gm, 2.0 * GetPlanetRadius(2) / kAuKm, 0.3, 0.9, 0.4);
    Start(3, k);
    gHalfGm = 1e-5 * gm;
    data_->centralGM = gm - gHalfGm;
    data_->forceFunctions[0] = HalfCentralForce;
    data_->forceKinds[0] = kForceGravityField;
    data_->forces.forceCount = 1;
    double start[3] = {data_->initialPosition[0], data_->initialPosition[1], data_->initialPosition[2]};
    double expected[3], velocity[3];
    ASSERT_EQ(kepler(2, gm, kEpochDay + 1, 0.0, k, expected, velocity), 1);
    ASSERT_EQ(IntegrateTo(1.0), 1);
    EXPECT_LT(Distance(data_->state, expected), 1e-9);
    ASSERT_EQ(IntegrateTo(0.0), 1);
    EXPECT_LT(Distance(data_->state, start), 1e-9);
}

// The committed node tables turn values of a polynomial at the nodes into its coefficients,
// forward (nodes d) and backward (nodes -d), in the order the integrator applies them.
TEST(IntegrationFiles, NodeTablesRecoverAPolynomial) {
    std::ifstream in(KV3_SOURCE_DIR "/data/PLANDATA/INTPARAM.DAT", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 4708u);
    auto at = [&](size_t offset) {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | static_cast<unsigned char>(bytes[offset + i]);
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    };
    int L = (static_cast<unsigned char>(bytes[0]) << 8) | static_cast<unsigned char>(bytes[1]);
    ASSERT_EQ(L, 11);
    const double c[6] = {0.5, -1.25, 2.0, 0.75, -0.375, 0.125};
    for (int backward = 0; backward < 2; ++backward) {
        size_t lead = backward ? 2404 : 100, expansion = backward ? 3556 : 1252;
        double g[12], F[12] = {};
        for (int i = 0; i <= L; ++i) {
            double tau = (backward ? -1 : 1) * at(4 + 8 * i), p = 0;
            for (int k = 5; k >= 0; --k) p = p * tau + c[k];
            g[i] = p;
        }
        F[0] = g[0];
        for (int i = 1; i <= L; ++i) {
            double v = 0;
            for (int j = 0; j <= i; ++j) v += at(lead + 8 * (12 * (i - 1) + j)) * g[j];
            F[i] += v;
            for (int m = 1; m <= i - 1; ++m) F[m] += v * at(expansion + 8 * (12 * (i - 1) + (i - 1 - m)));
        }
        for (int k = 0; k <= L; ++k) EXPECT_NEAR(F[k], k < 6 ? c[k] : 0.0, 1e-9) << backward << " " << k;
    }
}

TEST_F(Integration, EveryLoopEnds) {
    double gm = GetPlanetGravity(2);
    KeplerElements k = Elements(gm, (GetPlanetRadius(2) + 400.0) / kAuKm, 0.0, 0.9, 0.4);
    struct Case {
        const char* name;
        void (*spoil)(IntegrationData*);
        double target;
    };
    const Case cases[] = {
        {"NaN position", [](IntegrationData* d) { d->initialPosition[1] = std::nan(""); }, 0.5},
        {"zero distance", [](IntegrationData* d) { d->initialPosition[0] = d->initialPosition[1] = d->initialPosition[2] = 0; }, 0.5},
        {"zero step", [](IntegrationData* d) { d->step = 0.0; }, 0.5},
        {"far target", [](IntegrationData*) {}, 1e6},
        {"far target back", [](IntegrationData*) {}, -1e6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(3, k);
        c.spoil(data_);
        EXPECT_EQ(IntegrateTo(c.target), 0);
    }
}

TEST_F(Integration, PerturberBlockHoldsExactlyTheSwitchedOnBodies) {
    data_->objectType = 5;
    data_->centralBody = 0;
    data_->forces.perturbersOn = 1;
    data_->forces.perturberSwitch[4] = data_->forces.perturberSwitch[1] = data_->forces.perturberSwitch[45] = 1;
    ASSERT_EQ(FillIntegrationData(data_), 1);
    EXPECT_EQ(data_->forces.perturberCount, 3);
    EXPECT_DOUBLE_EQ(data_->forces.perturberGM[4], GetPlanetGravity(4));
    // Switches left on with perturbations off give no bodies, and no element beyond the block.
    data_->forces.perturbersOn = 0;
    ASSERT_EQ(FillIntegrationData(data_), 1);
    EXPECT_EQ(data_->forces.perturberCount, 0);
}

TEST(IntegrationFiles, ParameterFileOfTheWrongSizeIsRefused) {
    testing_support::TempFolder folder;
    for (size_t size : {size_t{0}, size_t{4707}, size_t{4709}}) {
        folder.Write("PLANDATA/INTPARAM.DAT", std::string(size, '\0'));
        fixtures::ServedFolder() = folder.path();
        SetCheckOnHDProc(fixtures::OpenServed);
        EXPECT_EQ(InitIntegration(), nullptr) << size;
        IntegrationShuts(nullptr);
    }
    // The right size with a node count the tables cannot hold.
    std::string bad;
    fixtures::PutInt16(bad, 12);
    bad.resize(4708, '\0');
    folder.Write("PLANDATA/INTPARAM.DAT", bad);
    EXPECT_EQ(InitIntegration(), nullptr);
    IntegrationShuts(nullptr);
    fixtures::ServedFolder() = folder.path() + "/missing";
    EXPECT_EQ(InitIntegration(), nullptr);
    IntegrationShuts(nullptr);
}

}  // namespace
