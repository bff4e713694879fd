// The integrator's force models against hand formulas and against a separate fourth-order
// Runge-Kutta integration written here: drag, the comet force, the central body's gravity
// field, perturbing and participating bodies, and the refusals of what does not fit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <array>
#include <cstring>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/tests/fixture_files.h"
#include "testing/temp_folder.h"

namespace {

constexpr double kAuKm = 149597870.66;
constexpr int32_t kEpochDay = 2451545;
constexpr double kDegree = M_PI / 180.0;

using Vec = std::array<double, 3>;

double Norm(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Osculating semi-major axis from the vis-viva relation.
double Axis(const double* s, double gm) { return 1.0 / (2.0 / Norm(s) - Dot(s + 3, s + 3) / gm); }

// Longitude of the ascending node of the osculating orbit.
double Node(const double* s) {
    double h[3] = {s[1] * s[5] - s[2] * s[4], s[2] * s[3] - s[0] * s[5], s[0] * s[4] - s[1] * s[3]};
    return std::atan2(h[0], -h[1]);
}

KeplerElements Elements(double gm, double axis, double e, double i, double M0 = 0.4) {
    KeplerElements k{};
    k.axis = axis;
    k.e = e;
    k.i = i;
    k.node = 0.7;
    k.peri = 1.9;
    k.n = std::sqrt(gm / (axis * axis * axis));
    k.M0 = M0;
    k.epochDay = kEpochDay;
    return k;
}

// EGM96's constants (NASA/TP-1998-206861) and its C(2,0).
constexpr double kEgmGm = 398600.4415, kEgmRadius = 6378.1363, kEgmC20 = -0.484165371736e-3;

std::string FieldFile(double gm, double radius, int count, const std::vector<double>& c, const std::vector<double>& s,
                      size_t truncateBy = 0) {
    std::string out;
    for (int i = 0; i < 20; ++i) fixtures::PutDouble(out, i == 1 ? gm : i == 2 ? radius : i == 3 ? 7.292115e-5 : 0.0);
    fixtures::PutInt16(out, static_cast<int16_t>(count));
    for (int i = 0; i < count; ++i) fixtures::PutDouble(out, i < static_cast<int>(c.size()) ? c[i] : 0.0);
    for (int i = 0; i < count; ++i) fixtures::PutDouble(out, i < static_cast<int>(s.size()) ? s[i] : 0.0);
    out.resize(out.size() - truncateBy);
    return out;
}

// The shipped data served from a scratch folder, so that a test may put its own GEMT1.DAT.
class Forces : public ::testing::Test {
  protected:
    void SetUp() override {
        PlanetShuts();
        std::filesystem::create_directories(folder_ / "PLANDATA");
        for (const auto& entry : std::filesystem::directory_iterator(KV3_SOURCE_DIR "/data/PLANDATA"))
            std::filesystem::create_symlink(entry.path(), std::filesystem::path(folder_ / "PLANDATA") /
                                                              entry.path().filename());
        fixtures::ServedFolder() = folder_.path();
        SetCheckOnHDProc(fixtures::OpenServed);
        ASSERT_EQ(load_planet_globals(), 1);
        ASSERT_EQ(load_coefficients(), 1);
        data_ = InitIntegration();
        ASSERT_NE(data_, nullptr);
        ASSERT_EQ(InitDefaultIntegrationData(data_), 1);
    }
    void TearDown() override {
        IntegrationShuts(data_);
        PlanetShuts();
    }

    void PutField(const std::string& bytes) {
        std::filesystem::remove(folder_ / "PLANDATA/GEMT1.DAT");
        folder_.Write("PLANDATA/GEMT1.DAT", bytes);
    }

    static double Gm(int16_t centre) { return GetPlanetGravity(centre == 0 ? 10 : centre - 1); }

    // Describes an object about `centre` (0 the Sun) from elements at the epoch, lets
    // `configure` set the switches, and prepares it.
    int16_t Describe(int16_t type, int16_t centre, const KeplerElements& k,
                     const std::function<void(ForceModel&)>& configure = {}) {
        // The defaults clear the handle without freeing it; preparing frees the old block.
        void* block = data_->seriesBlockHandle;
        InitDefaultIntegrationData(data_);
        data_->seriesBlockHandle = block;
        if (tolerance_ > 0) data_->tolerance = tolerance_;
        double gm = Gm(centre);
        data_->objectType = type;
        data_->centralBody = centre;
        data_->centralGM = gm;
        data_->epochDay = kEpochDay;
        data_->targetDay = kEpochDay;
        kepler(2, gm, kEpochDay, 0.0, k, data_->initialPosition, data_->initialVelocity);
        double r = Norm(data_->initialPosition), v = Norm(data_->initialVelocity);
        data_->step = 0.25 * v * r * r / gm;
        data_->startPending = 1;
        data_->forces.forceCentre = centre == 0 ? 11 : centre;
        if (configure) configure(data_->forces);
        return FillIntegrationData(data_);
    }

    int16_t IntegrateTo(double days) {
        data_->targetDay = kEpochDay + static_cast<int32_t>(std::floor(days));
        data_->targetFraction = days - std::floor(days);
        return Integr(data_);
    }

    Vec Accelerate(int f, const double state[6], double time = 0.0) {
        Vec a{};
        data_->forceFunctions[f](kEpochDay, time, &data_->forces, state, &a[0], &a[1], &a[2]);
        return a;
    }

    testing_support::TempFolder folder_;
    IntegrationData* data_ = nullptr;
    double tolerance_ = 0;  // the default when 0
};

TEST_F(Forces, InstalledInTheirFixedOrder) {
    KeplerElements k = Elements(Gm(3), 2 * GetPlanetRadius(2) / kAuKm, 0.1, 0.5);
    ASSERT_EQ(Describe(6, 3, k, [](ForceModel& f) {
                  f.nonGravOn = f.dragOn = f.perturbersOn = f.gravityFieldOn = 1;
                  f.perturberSwitch[10] = 1;
                  f.fieldDegree = 4;
                  f.fieldOrder = 4;
              }),
              1);
    ASSERT_EQ(data_->forces.forceCount, 4);
    const int16_t kinds[4] = {kForceNonGravitational, kForceDrag, kForcePerturbations, kForceGravityField};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(data_->forceKinds[i], kinds[i]) << i;
    EXPECT_DOUBLE_EQ(data_->forces.dragCoefficient, 0.02);

    // Perturbations on with no body switched on still install the force; it adds nothing.
    ASSERT_EQ(Describe(6, 3, k, [](ForceModel& f) { f.perturbersOn = 1; }), 1);
    ASSERT_EQ(data_->forces.forceCount, 1);
    double s[6] = {1e-4, 2e-5, 3e-5, 0, 0, 0};
    Vec a = Accelerate(0, s);
    EXPECT_EQ(a[0], 0.0);
    EXPECT_EQ(a[1], 0.0);

    // Type 7 takes its bodies into the series, not as a force.
    KeplerElements helio = Elements(Gm(0), 3.0, 0.2, 0.3);
    ASSERT_EQ(Describe(7, 0, helio, [](ForceModel& f) {
                  f.perturbersOn = 1;
                  f.perturberSwitch[4] = f.perturberSwitch[5] = f.perturberSwitch[1] = 1;
              }),
              1);
    EXPECT_EQ(data_->forces.forceCount, 0);
    EXPECT_EQ(data_->forces.perturberCount, 3);
}

// The perturber lists that cannot be integrated: participating bodies beyond the eleven with
// work flags, the central body switched on, a type-7 object about a planet. The record is
// then not integrable either.
TEST_F(Forces, PerturberListsThatDoNotFitAreRefused) {
    KeplerElements helio = Elements(Gm(0), 3.0, 0.2, 0.3);
    KeplerElements geo = Elements(Gm(3), 3 * GetPlanetRadius(2) / kAuKm, 0.1, 0.5);
    struct Case {
        const char* name;
        int16_t type, centre;
        int body;  // BodyNumber switched on
    };
    const Case cases[] = {
        {"type 7 with a satellite", 7, 0, 12},
        {"type 7 with the last body", 7, 0, 46},
        {"type 7 with the Sun as centre and body", 7, 0, 11},
        {"type 7 about the Earth", 7, 3, 5},
        {"type 6 with its own centre", 6, 3, 3},
        {"type 6 about the Sun with the Sun", 6, 0, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Describe(7, 0, helio), 1);  // a block from a good preparation first
        EXPECT_EQ(Describe(c.type, c.centre, c.centre == 0 ? helio : geo,
                           [&](ForceModel& f) {
                               f.perturbersOn = 1;
                               f.perturberSwitch[c.body - 1] = 1;
                           }),
                  0);
        EXPECT_EQ(IntegrateTo(1.0), 0);
    }
    // A count changed behind the block's back is refused by the integration.
    ASSERT_EQ(Describe(7, 0, helio, [](ForceModel& f) {
                  f.perturbersOn = 1;
                  f.perturberSwitch[4] = 1;
              }),
              1);
    data_->forces.perturberCount = 4;
    EXPECT_EQ(IntegrateTo(1.0), 0);
    data_->forces.perturberCount = 1;
    EXPECT_EQ(IntegrateTo(1.0), 1);
}

// Drag density by layers at the altitude above the flattened Earth, for a state moving at
// 7.8 km/s along y; the expected values are the layer formula by hand.
TEST_F(Forces, DragDensityLayers) {
    KeplerElements k = Elements(Gm(3), 2 * GetPlanetRadius(2) / kAuKm, 0.1, 0.5);
    ASSERT_EQ(Describe(6, 3, k, [](ForceModel& f) { f.dragOn = 1; }), 1);
    const double R = GetPlanetRadius(2), f = 1 / 298.15, u = 7.8, V = 7800.0;
    const double U = 86400.0 * 86400.0 / kAuKm;
    struct Case {
        const char* name;
        double altitude;  // km
        bool polar;       // on the z axis: the altitude above the pole
        double density;
    };
    const Case cases[] = {
        {"2000 km, row 7", 2000.0 - 1e-7, false, 6.497e-14 * std::exp(-9.54e-6 * 1.1e6)},
        {"above 2000 km", 2000.001, false, 0.0},
        {"150 km, row 4 at its base", 150.0 + 1e-7, false, 2.173e-10},
        {"149.999 km, row 3", 149.999, false, 4.144e-08 * std::exp(1.469e-09 * 49999.0 * 49999.0 - 0.0001787 * 49999.0)},
        {"400 km, row 5", 400.0, false, 4.861e-12 * std::exp(7.111e-12 * 1e10 - 1.547e-05 * 1e5)},
        {"300 km over the pole, row 5", 300.0 + 1e-7, true, 4.861e-12},
        {"10 km, row 0", 10.0, false, 0.125 * std::exp(-2.639e-09 * 1e8 - 7.825e-05 * 1e4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double distance = c.polar ? R * (1 - f) + c.altitude : R + c.altitude;
        double s[6] = {0, 0, 0, 0, 0, 0};
        s[c.polar ? 2 : 0] = distance / kAuKm;
        s[c.polar ? 3 : 4] = u * 86400.0 / kAuKm;
        Vec a = Accelerate(0, s);
        double expected = -0.02 * c.density * V * u * U;
        EXPECT_NEAR(a[c.polar ? 0 : 1], expected, std::fabs(expected) * 1e-6 + 1e-300);
        EXPECT_EQ(a[c.polar ? 1 : 0], 0.0);
        EXPECT_EQ(a[2], 0.0);
    }
    // Inside the body the force is still defined and still opposes the motion.
    for (double depth : {-1.0, -100.0, -7000.0}) {
        double s[6] = {(R + depth) / kAuKm, 0, 0, 0, u * 86400.0 / kAuKm, 0};
        Vec a = Accelerate(0, s);
        EXPECT_TRUE(std::isfinite(a[1])) << depth;
        EXPECT_LT(a[1], 0.0) << depth;
    }
}

// A layer holds from its own base altitude up: exactly at a base the density is the row's base
// density (Δ = 0), not the row below's formula, which differs there by 3.5e-5 (900 km) to a
// factor of 10 (20 km). The state is chosen so that the altitude the drag computes is the base
// to the last bit.
TEST_F(Forces, DragDensityExactlyAtTheLayersBases) {
    KeplerElements k = Elements(Gm(3), 2 * GetPlanetRadius(2) / kAuKm, 0.1, 0.5);
    ASSERT_EQ(Describe(6, 3, k, [](ForceModel& f) { f.dragOn = 1; }), 1);
    const double R = data_->forces.centralRadius * kAuKm, u = 7.8, V = 7800.0;
    const double U = 86400.0 * 86400.0 / kAuKm;
    struct Row {
        double base, density;  // km, table units
    } rows[] = {{20, 0.000909},   {60, 2.63e-05},   {100, 4.144e-08}, {150, 2.173e-10},
                {300, 4.861e-12}, {600, 8.904e-13}, {900, 6.497e-14}};
    // On the equator the altitude is |r| - R; over the pole |r| - R (1 - f). For each base one
    // of the two has a state x with x * 149597870.66 = R + base exactly.
    const double f = data_->forces.centralFlattening;
    for (const Row& row : rows) {
        double s[6] = {0, 0, 0, 0, 0, 0};
        bool found = false;
        for (int axis : {0, 2}) {
            const double radius = axis == 0 ? R : R * (1.0 - f * 1.0);
            const double distance = radius + row.base;
            if (distance - radius != row.base) continue;
            double x = distance / kAuKm;
            for (int n = 0; n < 8 && x * kAuKm != distance; ++n)
                x = std::nextafter(x, x * kAuKm < distance ? 1.0 : 0.0);
            if (x * kAuKm != distance) continue;
            s[axis] = x;
            s[axis == 0 ? 4 : 3] = u * 86400.0 / kAuKm;
            found = true;
            break;
        }
        ASSERT_TRUE(found) << row.base;
        Vec a = Accelerate(0, s);
        const double expected = -0.02 * row.density * V * u * U;
        const double along = s[0] != 0 ? a[1] : a[0];
        EXPECT_NEAR(along, expected, std::fabs(expected) * 1e-6) << row.base << " km";
    }
}

// Drag on a circular equatorial orbit at 250 km: da/dt = -2 a^2 v |f| / GM (the energy
// equation), with |f| the drag at the orbit's altitude, integrated here over the day as the
// orbit sinks (about 2 km). Measured against the same orbit without drag, so that only the
// drag's part of the change is compared.
TEST_F(Forces, DragLowersTheSemiMajorAxis) {
    const double R = GetPlanetRadius(2), gm = Gm(3);
    KeplerElements k = Elements(gm, (R + 250.0) / kAuKm, 0.0, 0.0);
    double axis[2];
    for (int drag = 0; drag < 2; ++drag) {
        ASSERT_EQ(Describe(6, 3, k, [&](ForceModel& f) { f.dragOn = static_cast<int16_t>(drag); }), 1);
        ASSERT_EQ(IntegrateTo(1.0), 1);
        axis[drag] = Axis(data_->state, gm);
    }
    auto rate = [&](double a) {  // au/day
        double v = std::sqrt(gm / a), uKm = v * kAuKm / 86400.0, delta = (a * kAuKm - R - 150.0) * 1000.0;
        double density = 2.173e-10 * std::exp(8.004e-11 * delta * delta - 3.734e-05 * delta);
        double f = 0.02 * density * uKm * 1000.0 * uKm * 86400.0 * 86400.0 / kAuKm;
        return -2.0 * a * a * v * f / gm;
    };
    double a = k.axis;
    const int steps = 100;
    for (int i = 0; i < steps; ++i) {
        double h = 1.0 / steps, k1 = rate(a), k2 = rate(a + h / 2 * k1), k3 = rate(a + h / 2 * k2), k4 = rate(a + h * k3);
        a += h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
    }
    double expected = a - k.axis;
    EXPECT_LT(axis[1] - axis[0], 0.0);
    EXPECT_NEAR(axis[1] - axis[0], expected, 1e-3 * std::fabs(expected));
}

// g(r) of the water-ice law is normalised to 1 at 1 au (Marsden, Sekanina and Yeomans 1973);
// at r0 = 2.808 au it is alpha 2^-k. Radial and transverse parts with the fixed A1 and A2.
TEST_F(Forces, CometForceLaw) {
    KeplerElements k = Elements(Gm(0), 3.0, 0.6, 0.3);
    ASSERT_EQ(Describe(6, 0, k, [](ForceModel& f) { f.nonGravOn = 1; }), 1);
    double at1[6] = {1.0, 0, 0, 0, 0.017, 0};
    Vec a = Accelerate(0, at1);
    EXPECT_NEAR(a[0], 6.25e-10, 6.25e-10 * 2e-3);
    EXPECT_NEAR(a[1], 1.5505e-10, 1.5505e-10 * 2e-3);
    EXPECT_EQ(a[2], 0.0);
    double atR0[6] = {0, 2.808, 0, -0.01, 0, 0};  // r along y, moving along -x: t along -x
    a = Accelerate(0, atR0);
    double g = 0.111262 * std::pow(2.0, -4.6142);
    EXPECT_NEAR(a[1], g * 6.25e-10, 1e-22);
    EXPECT_NEAR(a[0], -g * 1.5505e-10, 1e-22);
    EXPECT_EQ(a[2], 0.0);
}

// Over one revolution of a comet (a 3 au, e 0.6) the transverse force along the motion adds
// energy: the axis grows and the period lengthens. The change is the integral of the energy
// equation 2 a^2 (v . f) / GM along the Kepler orbit, by Simpson's rule here.
TEST_F(Forces, CometForceLengthensThePeriod) {
    const double gm = Gm(0);
    KeplerElements k = Elements(gm, 3.0, 0.6, 0.3, 0.0);
    ASSERT_EQ(Describe(6, 0, k, [](ForceModel& f) { f.nonGravOn = 1; }), 1);
    double period = 2 * M_PI / k.n;
    double start[6] = {data_->initialPosition[0], data_->initialPosition[1], data_->initialPosition[2],
                       data_->initialVelocity[0],  data_->initialVelocity[1],  data_->initialVelocity[2]};
    double a0 = Axis(start, gm);
    ASSERT_EQ(IntegrateTo(period), 1);
    double a1 = Axis(data_->state, gm);

    auto rate = [&](double t) {
        double p[3], v[3];
        kepler(2, gm, kEpochDay + static_cast<int32_t>(std::floor(t)), t - std::floor(t), k, p, v);
        double r = Norm(p);
        double h[3] = {p[1] * v[2] - p[2] * v[1], p[2] * v[0] - p[0] * v[2], p[0] * v[1] - p[1] * v[0]};
        double hn = Norm(h);
        double tr[3] = {(h[1] * p[2] - h[2] * p[1]) / (hn * r), (h[2] * p[0] - h[0] * p[2]) / (hn * r),
                        (h[0] * p[1] - h[1] * p[0]) / (hn * r)};
        double rho = r / 2.808;
        double g = 0.111262 * std::pow(rho, -2.15) * std::pow(1 + std::pow(rho, 5.093), -4.6142);
        double f[3];
        for (int c = 0; c < 3; ++c) f[c] = g * (6.25e-10 * p[c] / r + 1.5505e-10 * tr[c]);
        return 2 * k.axis * k.axis * Dot(v, f) / gm;
    };
    const int n = 20000;
    double sum = rate(0) + rate(period);
    for (int i = 1; i < n; ++i) sum += (i % 2 ? 4 : 2) * rate(period * i / n);
    double expected = sum * period / n / 3;
    EXPECT_GT(a1 - a0, 0.0);
    EXPECT_NEAR(a1 - a0, expected, 5e-3 * expected);
}

// Only C(2,0): the J2 acceleration of the closed form, radial -3 g0 (R/r)^2 sqrt5 C20
// (1 - 1.5 cos^2 phi), north g0 (R/r)^2 sqrt5 C20 3 sin phi cos phi, no east part.
TEST_F(Forces, ZonalTermAgainstTheClosedForm) {
    PutField(FieldFile(kEgmGm, kEgmRadius, 150, {kEgmC20}, {}));
    KeplerElements k = Elements(Gm(3), 2 * GetPlanetRadius(2) / kAuKm, 0.1, 0.5);
    ASSERT_EQ(Describe(6, 3, k, [](ForceModel& f) {
                  f.gravityFieldOn = 1;
                  f.fieldDegree = 2;
              }),
              1);
    const double gm = kEgmGm * 86400.0 * 86400.0 / (kAuKm * kAuKm * kAuKm), R = kEgmRadius / kAuKm;
    for (double latitude : {0.0, 0.3, -0.8, 1.2}) {
        double lon = 0.9, r = 1.3 * R;
        double s[6] = {r * std::cos(latitude) * std::cos(lon), r * std::cos(latitude) * std::sin(lon),
                       r * std::sin(latitude), 0, 0, 0};
        Vec a = Accelerate(0, s);
        double g0 = gm / (r * r), q = (R / r) * (R / r) * std::sqrt(5.0) * kEgmC20;
        double c = std::cos(latitude), sn = std::sin(latitude);
        double radial = -3 * g0 * q * (1 - 1.5 * c * c), north = g0 * q * 3 * sn * c;
        double up[3] = {c * std::cos(lon), c * std::sin(lon), sn};
        double northDir[3] = {-sn * std::cos(lon), -sn * std::sin(lon), c};
        double east[3] = {-std::sin(lon), std::cos(lon), 0};
        double scale = std::fabs(g0 * q) * 1e-12;
        EXPECT_NEAR(Dot(a.data(), up), radial, scale) << latitude;
        EXPECT_NEAR(Dot(a.data(), northDir), north, scale) << latitude;
        EXPECT_NEAR(Dot(a.data(), east), 0.0, scale) << latitude;
    }
}

// Fully normalised associated Legendre function of sin(phi), without the Condon-Shortley
// phase, from the standard library's unnormalised one.
double NormalisedLegendre(int n, int m, double x) {
    double f = (m == 0 ? 1.0 : 2.0) * (2 * n + 1) * std::tgamma(n - m + 1.0) / std::tgamma(n + m + 1.0);
    return std::sqrt(f) * std::assoc_legendre(n, m, x);
}

// The shipped EGM96 field against the gradient of its potential, computed here by central
// differences of an independent Legendre sum: zonal terms to the degree, tesseral terms of
// degrees and orders up to the order (order 1: the single term (2, 1)).
TEST_F(Forces, FieldIsTheGradientOfItsPotential) {
    // The coefficients as the model publishes them, read from the shipped file.
    std::string bytes = folder_.Read("PLANDATA/GEMT1.DAT");
    ASSERT_EQ(bytes.size(), 162u + 16 * 150);
    auto at = [&](size_t offset) {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | static_cast<unsigned char>(bytes[offset + i]);
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    };
    auto C = [&](int n, int m) { return at(162 + 8 * (n * (n + 1) / 2 + m - 3)); };
    auto S = [&](int n, int m) { return at(162 + 8 * 150 + 8 * (n * (n + 1) / 2 + m - 3)); };
    EXPECT_DOUBLE_EQ(C(2, 0), kEgmC20);
    const double gm = at(8) * 86400.0 * 86400.0 / (kAuKm * kAuKm * kAuKm), R = at(16) / kAuKm;
    KeplerElements k = Elements(Gm(3), 2 * GetPlanetRadius(2) / kAuKm, 0.1, 0.5);
    const int16_t fields[][2] = {{8, 4}, {16, 16}, {5, 1}, {2, 2}};
    for (const auto& field : fields) {
        const int N = field[0], M = field[1], T = M > 2 ? M : 2;
        SCOPED_TRACE(std::to_string(N) + " " + std::to_string(M));
        ASSERT_EQ(Describe(6, 3, k, [&](ForceModel& f) {
                      f.gravityFieldOn = 1;
                      f.fieldDegree = field[0];
                      f.fieldOrder = field[1];
                  }),
                  1);
        auto potential = [&](const double* p) {
            double r = Norm(p), sinPhi = p[2] / r, lambda = std::atan2(p[1], p[0]), sum = 0;
            for (int n = 2; n <= N; ++n)
                for (int m = 0; m <= (n <= T ? std::min(n, M) : 0); ++m)
                    sum += std::pow(R / r, n) * NormalisedLegendre(n, m, sinPhi) *
                           (C(n, m) * std::cos(m * lambda) + S(n, m) * std::sin(m * lambda));
            return gm / r * sum;
        };
        // The last two lie on the polar axis, where the longitude is undefined.
        const double points[][3] = {{1.1, 0.3, 0.4}, {-0.7, 0.9, -0.5}, {0.2, -1.3, 0.9}, {0.05, 0.02, -1.2},
                                    {0, 0, 1.2}, {0, 0, -1.05}};
        for (const auto& q : points) {
            double s[6] = {q[0] * R, q[1] * R, q[2] * R, 0, 0, 0};
            Vec a = Accelerate(0, s);
            double d = 1e-3 * Norm(s), expected[3];
            for (int c = 0; c < 3; ++c) {
                double p[4][3];
                for (int j = 0; j < 4; ++j) {
                    for (int e = 0; e < 3; ++e) p[j][e] = s[e];
                    p[j][c] += (j == 0 ? -2 : j == 1 ? -1 : j == 2 ? 1 : 2) * d;
                }
                expected[c] = (potential(p[0]) - 8 * potential(p[1]) + 8 * potential(p[2]) - potential(p[3])) / (12 * d);
            }
            double size = Norm(expected);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], expected[c], 1e-7 * size) << q[0] << " " << c;
        }
    }
    // Degree 0 gives none.
    data_->forces.fieldDegree = data_->forces.fieldOrder = 0;
    double s[6] = {0.3 * R, 0.4 * R, 1.1 * R, 0, 0, 0};
    Vec a = Accelerate(0, s);
    for (double v : a) EXPECT_EQ(v, 0.0);
}

// Only C(2,0) on a circular orbit inclined 45 degrees at 700 km: the node, averaged over one
// revolution at the start and after three days, regresses at -1.5 n J2 (R/p)^2 cos i.
TEST_F(Forces, NodeRegressesAtTheJ2Rate) {
    PutField(FieldFile(kEgmGm, kEgmRadius, 150, {kEgmC20}, {}));
    const double gm = Gm(3), R = kEgmRadius / kAuKm, inclination = 45 * kDegree;
    KeplerElements k = Elements(gm, (GetPlanetRadius(2) + 700.0) / kAuKm, 0.0, inclination);
    ASSERT_EQ(Describe(6, 3, k, [](ForceModel& f) {
                  f.gravityFieldOn = 1;
                  f.fieldDegree = 2;
              }),
              1);
    const double period = 2 * M_PI / k.n, days = 3.0;
    auto meanNode = [&](double from) {
        double sum = 0;
        const int samples = 64;
        for (int i = 0; i < samples; ++i) {
            EXPECT_EQ(IntegrateTo(from + period * i / samples), 1);
            sum += std::remainder(Node(data_->state) - 0.7, 2 * M_PI);
        }
        return sum / samples;
    };
    double start = meanNode(0.0), end = meanNode(days);
    double J2 = -std::sqrt(5.0) * kEgmC20, p = k.axis;
    double expected = -1.5 * k.n * J2 * (R / p) * (R / p) * std::cos(inclination);  // rad/day
    EXPECT_NEAR((end - start) / days, expected, 0.01 * std::fabs(expected));
}

// Gravity-field files and requests beyond the tables are refused, and the record with them.
TEST_F(Forces, BadGravityFieldsAreRefused) {
    std::vector<double> c(150, 1e-7);
    struct Case {
        const char* name;
        std::string file;
        int16_t degree, order, centre;
    };
    const Case cases[] = {
        {"count beyond the tables", FieldFile(kEgmGm, kEgmRadius, 151, c, c), 4, 4, 3},
        {"negative count", FieldFile(kEgmGm, kEgmRadius, 0, c, c) , 4, 4, 3},
        {"short file", FieldFile(kEgmGm, kEgmRadius, 150, c, c, 8), 4, 4, 3},
        {"too few coefficients for the degree", FieldFile(kEgmGm, kEgmRadius, 11, c, c), 4, 4, 3},
        {"degree beyond 16", FieldFile(kEgmGm, kEgmRadius, 150, c, c), 17, 0, 3},
        {"order beyond the degree", FieldFile(kEgmGm, kEgmRadius, 150, c, c), 4, 5, 3},
        {"no GM", FieldFile(0.0, kEgmRadius, 150, c, c), 4, 4, 3},
        {"header only", std::string(160, '\0'), 2, 0, 3},
        {"a body without a field file", FieldFile(kEgmGm, kEgmRadius, 150, c, c), 4, 4, 4},
        {"a satellite as the field's body", FieldFile(kEgmGm, kEgmRadius, 150, c, c), 4, 4, 12},
    };
    KeplerElements k = Elements(Gm(3), 2 * GetPlanetRadius(2) / kAuKm, 0.1, 0.5);
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        std::string file = t.file;
        if (std::string(t.name) == "negative count") file[160] = static_cast<char>(0xFF), file[161] = static_cast<char>(0xFE);
        PutField(file);
        EXPECT_EQ(Describe(6, 3, k, [&](ForceModel& f) {
                      f.gravityFieldOn = 1;
                      f.fieldDegree = t.degree;
                      f.fieldOrder = t.order;
                      f.forceCentre = t.centre;
                  }),
                  0);
        EXPECT_EQ(IntegrateTo(0.5), 0);
    }
    std::filesystem::remove(folder_ / "PLANDATA/GEMT1.DAT");
    EXPECT_EQ(Describe(6, 3, k, [](ForceModel& f) {
                  f.gravityFieldOn = 1;
                  f.fieldDegree = 2;
              }),
              0);
    // The shipped file reads, at every degree it holds.
    std::filesystem::create_symlink(KV3_SOURCE_DIR "/data/PLANDATA/GEMT1.DAT", folder_ / "PLANDATA/GEMT1.DAT");
    for (int16_t degree : {0, 2, 9, 16}) {
        EXPECT_EQ(Describe(6, 3, k, [&](ForceModel& f) {
                      f.gravityFieldOn = 1;
                      f.fieldDegree = degree;
                      f.fieldOrder = degree;
                  }),
                  1)
            << degree;
        EXPECT_EQ(IntegrateTo(0.1), 1) << degree;
    }
}

// A separate integration of the same motion: classical fourth-order Runge-Kutta on the
// equation r'' = -GM r / r^3 + sum of GM_b ((r_b - r)/|r_b - r|^3 - r_b/|r_b|^3), with the
// bodies' positions relative to the centre from the ephemeris.
struct Reference {
    int16_t centre;  // 0 the Sun, 3 the Earth
    std::vector<int> bodies;

    void BodyPosition(int b, double t, double out[3]) const {
        double p[3], v[3];
        int32_t day = kEpochDay + static_cast<int32_t>(std::floor(t));
        double fraction = t - std::floor(t);
        if (centre == 3) {
            if (b == 11) {  // the Sun seen from the Earth
                PlanetEphemeris(day, fraction, 3, 2, p, v);
                for (int c = 0; c < 3; ++c) out[c] = -p[c];
            } else {
                PlanetEphemeris(day, fraction, static_cast<BodyNumber>(b), 2, out, v);  // the Moon: geocentric
            }
            return;
        }
        PlanetEphemeris(day, fraction, static_cast<BodyNumber>(b), 2, out, v);
        if (b == 10) {
            PlanetEphemeris(day, fraction, 3, 2, p, v);
            for (int c = 0; c < 3; ++c) out[c] += p[c];
        }
    }
    void Derivative(double t, const double s[6], double d[6]) const {
        double gm = GetPlanetGravity(centre == 0 ? 10 : centre - 1), r = Norm(s);
        for (int c = 0; c < 3; ++c) {
            d[c] = s[c + 3];
            d[c + 3] = -gm * s[c] / (r * r * r);
        }
        for (int b : bodies) {
            double rb[3];
            BodyPosition(b, t, rb);
            double delta[3] = {rb[0] - s[0], rb[1] - s[1], rb[2] - s[2]};
            double rho = Norm(delta), D = Norm(rb), gmb = GetPlanetGravity(static_cast<int16_t>(b - 1));
            for (int c = 0; c < 3; ++c) d[c + 3] += gmb * (delta[c] / (rho * rho * rho) - rb[c] / (D * D * D));
        }
    }
    void Run(double s[6], double days, int steps) const {
        double h = days / steps;
        for (int i = 0; i < steps; ++i) {
            double t = i * h, k1[6], k2[6], k3[6], k4[6], w[6];
            Derivative(t, s, k1);
            for (int c = 0; c < 6; ++c) w[c] = s[c] + 0.5 * h * k1[c];
            Derivative(t + 0.5 * h, w, k2);
            for (int c = 0; c < 6; ++c) w[c] = s[c] + 0.5 * h * k2[c];
            Derivative(t + 0.5 * h, w, k3);
            for (int c = 0; c < 6; ++c) w[c] = s[c] + h * k3[c];
            Derivative(t + h, w, k4);
            for (int c = 0; c < 6; ++c) s[c] += h / 6 * (k1[c] + 2 * k2[c] + 2 * k3[c] + k4[c]);
        }
    }
};

// Perturbing bodies as a force (type 6) and as participants in the series (type 7) against
// the separate integration: the integrator's departure from the Kepler orbit must be the
// reference's within 0.1 %.
TEST_F(Forces, PerturbingBodiesAgreeWithASeparateIntegration) {
    load_polynomials_header(0);
    load_polynomials_header(1);
    struct Case {
        const char* name;
        int16_t type, centre;
        double axis, e, days;
        std::vector<int> bodies;
        int steps;
    };
    const double earthRadius = GetPlanetRadius(2) / kAuKm;
    const Case cases[] = {
        {"type 6, Jupiter on an asteroid", 6, 0, 3.0, 0.2, 300.0, {5}, 1200},
        {"type 6, the Sun and the Moon on a geostationary orbit", 6, 3, 6.61 * earthRadius, 0.01, 2.0, {10, 11}, 2000},
        {"type 7, Jupiter on an asteroid", 7, 0, 3.0, 0.2, 300.0, {5}, 1200},
        {"type 7, the Earth, the Moon and Jupiter near 1 au", 7, 0, 1.3, 0.2, 200.0, {3, 5, 10}, 2000},
        {"type 7, the Moon without the Earth near 1 au", 7, 0, 1.3, 0.2, 200.0, {10}, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double gm = Gm(c.centre);
        KeplerElements k = Elements(gm, c.axis, c.e, 0.35);
        ASSERT_EQ(Describe(c.type, c.centre, k, [&](ForceModel& f) {
                      f.perturbersOn = 1;
                      for (int b : c.bodies) f.perturberSwitch[b - 1] = 1;
                  }),
                  1);
        double s[6];
        for (int i = 0; i < 3; ++i) {
            s[i] = data_->initialPosition[i];
            s[i + 3] = data_->initialVelocity[i];
        }
        ASSERT_EQ(IntegrateTo(c.days), 1);
        Reference{c.centre, c.bodies}.Run(s, c.days, c.steps);
        double kepler2[3], v[3];
        kepler(2, gm, kEpochDay + static_cast<int32_t>(c.days), c.days - std::floor(c.days), k, kepler2, v);
        double perturbation[3], error[3];
        for (int i = 0; i < 3; ++i) {
            perturbation[i] = s[i] - kepler2[i];
            error[i] = data_->state[i] - s[i];
        }
        EXPECT_GT(Norm(perturbation), 1e-8);
        EXPECT_LT(Norm(error), 1e-3 * Norm(perturbation)) << Norm(error) << " of " << Norm(perturbation);
    }
}

// Radiation pressure scales the Sun's direct attraction only: the two accelerations differ by
// radiationFactor GM_Sun (d - r)/|d - r|^3, with d the Sun seen from the Earth.
TEST_F(Forces, RadiationPressureScalesOnlyTheSunsDirectTerm) {
    KeplerElements k = Elements(Gm(3), 6 * GetPlanetRadius(2) / kAuKm, 0.1, 0.5);
    double s[6] = {2e-4, -1e-4, 5e-5, 0, 0, 0};
    Vec a[2];
    for (int16_t radiation = 0; radiation < 2; ++radiation) {
        ASSERT_EQ(Describe(6, 3, k, [&](ForceModel& f) {
                      f.perturbersOn = 1;
                      f.perturberSwitch[10] = 1;
                      f.radiationPressureOn = radiation;
                      f.radiationFactor = 1e-3;
                  }),
                  1);
        a[radiation] = Accelerate(0, s, 0.25);
    }
    double earth[3], v[3];
    PlanetEphemeris(kEpochDay, 0.25, 3, 2, earth, v);
    double delta[3] = {-earth[0] - s[0], -earth[1] - s[1], -earth[2] - s[2]}, rho = Norm(delta);
    for (int c = 0; c < 3; ++c) {
        double expected = -1e-3 * GetPlanetGravity(10) * delta[c] / (rho * rho * rho);
        EXPECT_NEAR(a[1][c] - a[0][c], expected, std::fabs(expected) * 1e-6) << c;
    }
}

// With no participating body the type-7 series are the two-body series.
TEST_F(Forces, TypeSevenWithoutBodiesIsTheTwoBodyMotion) {
    KeplerElements k = Elements(Gm(0), 2.5, 0.3, 0.2);
    double state[2][6];
    for (int16_t type : {6, 7}) {
        ASSERT_EQ(Describe(type, 0, k, [](ForceModel& f) { f.perturbersOn = 1; }), 1);
        ASSERT_EQ(IntegrateTo(400.0), 1);
        std::memcpy(state[type - 6], data_->state, sizeof data_->state);
    }
    // The same recurrences summed in another order: rounding only, after about 100 steps.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(state[1][i], state[0][i], 1e-11) << i;
}

// In the type-7 series radiation pressure weakens the central attraction to (1 - factor) GM:
// the motion is the Kepler orbit of that GM.
TEST_F(Forces, TypeSevenRadiationPressureWeakensTheSun) {
    const double gm = Gm(0) * (1 - 1e-3);
    KeplerElements k = Elements(gm, 2.5, 0.3, 0.2);
    ASSERT_EQ(Describe(7, 0, k, [](ForceModel& f) {
                  f.perturbersOn = 1;
                  f.radiationPressureOn = 1;
                  f.radiationFactor = 1e-3;
              }),
              1);
    // The start is the elements' state under the weakened GM; kepler gives it.
    kepler(2, gm, kEpochDay, 0.0, k, data_->initialPosition, data_->initialVelocity);
    data_->startPending = 1;
    ASSERT_EQ(IntegrateTo(300.0), 1);
    double expected[3], v[3];
    kepler(2, gm, kEpochDay + 300, 0.0, k, expected, v);
    double d[3] = {data_->state[0] - expected[0], data_->state[1] - expected[1], data_->state[2] - expected[2]};
    EXPECT_LT(Norm(d), 1e-9);
}

// An orbit that dips into the Earth with drag on, one inside the Earth with the field, and a
// force that gives no number: each integration ends, with a failure or a finite state.
void NoNumber(int32_t, double, ForceModel*, const double*, double* ax, double* ay, double* az) {
    *ax = *ay = *az = std::nan("");
}

TEST_F(Forces, IntegrationsThatCannotGoOnEnd) {
    const double R = GetPlanetRadius(2) / kAuKm;
    struct Case {
        const char* name;
        double axis, e;
        std::function<void(ForceModel&)> configure;
        double days;
    };
    const Case cases[] = {
        {"perigee 600 km below the surface with drag", R * 1.0, 0.1, [](ForceModel& f) { f.dragOn = 1; }, 1.0},
        {"inside the Earth with the field", R * 0.5, 0.0,
         [](ForceModel& f) {
             f.gravityFieldOn = 1;
             f.fieldDegree = 16;
             f.fieldOrder = 16;
             f.dragOn = 1;
         },
         1.0},
        {"a force without a number", R * 2.0, 0.1, {}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Describe(6, 3, Elements(Gm(3), c.axis, c.e, 0.4), c.configure), 1);
        if (std::string(c.name) == "a force without a number") {
            data_->forceFunctions[0] = NoNumber;
            data_->forces.forceCount = 1;
        }
        int16_t result = IntegrateTo(c.days);
        if (result == 1) {
            for (double v : data_->state) EXPECT_TRUE(std::isfinite(v));
        }
        if (std::string(c.name) == "a force without a number") {
            EXPECT_EQ(result, 0);
        }
    }
}

}  // namespace
