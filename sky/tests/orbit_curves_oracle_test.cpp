// Orbits of Mercury to Mars seen from 5 au above the ecliptic's north pole, against the conics
// that two-body formulas give from ERFA's heliocentric states (eraPlan94, turned to the ecliptic
// of J2000), projected by the orthographic formula written again here.
#include <cmath>
#include <cstring>
#include <vector>

#include <erfa.h>
#include <gtest/gtest.h>

#include "sky/engine/frame_bodies.h"
#include "sky/engine/raster_primitives.h"
#include "sky/solar/orbit_curves.h"
#include "sky/solar/overlay_lines.h"
#include "sky/solar/solar_system.h"
#include "sky/tests/sky_fixture.h"

namespace {

using namespace sky;

constexpr double kGaussK = 0.01720209895;  // au^1.5 per day: the Sun's GM is its square

struct Conic {
    double p, e, P[3], Q[3];
};

// The osculating conic of a heliocentric state, ecliptic of J2000, au and au per day.
Conic ErfaConic(int planet, double tt) {
    double pv[2][3];
    eraPlan94(tt, 0.0, planet, pv);
    double rot[3][3], r[3], v[3];
    eraIr(rot);
    eraRx(84381.406 / 3600 * M_PI / 180, rot);  // the J2000 obliquity of the ecliptic
    eraRxp(rot, pv[0], r);
    eraRxp(rot, pv[1], v);
    const double gm = kGaussK * kGaussK;
    double h[3], vxh[3];
    eraPxp(r, v, h);
    eraPxp(v, h, vxh);
    Conic c{};
    c.p = eraPdp(h, h) / gm;
    const double rl = eraPm(r);
    double ev[3];
    for (int k = 0; k < 3; ++k) ev[k] = vxh[k] / gm - r[k] / rl;
    c.e = eraPm(ev);
    for (int k = 0; k < 3; ++k) c.P[k] = ev[k] / c.e;
    double hl, hn[3];
    eraPn(h, &hl, hn);
    double q[3];
    eraPxp(hn, c.P, q);
    std::memcpy(c.Q, q, sizeof q);
    return c;
}

class Orbits : public sky_test::SkyLibrary {
protected:
    void SetUp() override {
        SkyLibrary::SetUp();
        if (!sky_test::HaveFile("PLANDATA/BINCOEF.DAT")) GTEST_SKIP() << "no planetary theories in the build tree";
        ASSERT_EQ(Start(0, frame_), 0);
        SkyViewPart& v = Sky->View;
        v.ShowStars = 0;
        v.ShowDeepSky = 0;
        v.ShowConstellations = 0;
        v.ShowSatellites = 0;
        v.SpecialObjectsPresent = 0;
        v.PlanetLabelMode = 0;
        v.ShowReferenceMarks = 0;
        v.ShowHorizon = 0;
        v.ReferenceFrame = 0;
        v.Projection = 2;
        v.ShowPlanets = 1;
        v.ShowPlanetOrbits = 1;
        std::memset(v.BodyOrbitShown, 0, sizeof v.BodyOrbitShown);
        Sky->EpochOfDate = 1;
        ServerSettings& s = Sky->Server;
        s.TimeIsET = 0;
        s.JDDay = 2451545;
        s.JDFraction = 0.0;
        s.CentreType = 5;
        s.CentreObject = 0;
        s.Latitude = M_PI / 2;
        s.Longitude = 0;
        s.Height = 5.0;
        // Looking at the Sun, towards the ecliptic's south pole.
        Sky->CentreRA = M_PI / 2;
        Sky->CentreDec = -(90 - 84381.406 / 3600) * M_PI / 180;
        Sky->ZoomRadius = 330;
    }
    void Frame() {
        Sky->Flags.RedrawNeeded = Sky->Flags.RecomputeNeeded = 1;
        Vestra(nullptr, dc_, &frame_);
    }
    std::vector<uint8_t> Pixels() const {
        std::vector<uint8_t> out;
        for (int y = 0; y < frame_.bottom; ++y)
            for (int x = 0; x < frame_.right; ++x) {
                const uint8_t* p = RasterPixel(x, y);
                out.push_back(p ? *p : 0);
            }
        return out;
    }
    win32::RECT frame_{0, 0, 301, 203};
};

TEST_F(Orbits, InnerPlanetsLieOnTheirErfaConics) {
    const double tt = 2451545.0 + ET_UT(2451545, 0.0) / 86400.0;
    for (int planet = 1; planet <= 4; ++planet) {
        SCOPED_TRACE(planet);
        for (int b = 0; b < 46; ++b) Sky->View.BodyOrbitShown[b] = 0;
        Frame();
        const std::vector<uint8_t> before = Pixels();
        Sky->View.BodyOrbitShown[planet - 1] = 1;
        Frame();
        const std::vector<uint8_t> after = Pixels();
        // The frame's rotation of ecliptic directions to the screen, and its scale.
        int16_t s16[9], e16[9];
        double S[9], E[9];
        BuildEclipticMatrices(s16, e16, S, E);
        const double R = Sky->ZoomRadius, cx = RasterContext.CentreX, cy = RasterContext.CentreY;
        const Conic c = ErfaConic(planet, tt);
        const double observer[3] = {0, 0, 5};
        std::vector<std::pair<double, double>> curve;
        for (int k = 0; k < 3600; ++k) {
            const double nu = k * 2 * M_PI / 3600;
            const double rad = c.p / (1 + c.e * std::cos(nu));
            double d[3];
            for (int j = 0; j < 3; ++j) d[j] = (c.P[j] * std::cos(nu) + c.Q[j] * std::sin(nu)) * rad - observer[j];
            const double l = eraPm(d);
            double u[3];
            for (int j = 0; j < 3; ++j) u[j] = (S[3 * j] * d[0] + S[3 * j + 1] * d[1] + S[3 * j + 2] * d[2]) / l;
            curve.push_back({cx - R * u[0], cy - R * u[1]});
        }
        int drawn = 0;
        for (int y = 0; y < frame_.bottom; ++y)
            for (int x = 0; x < frame_.right; ++x) {
                const size_t i = static_cast<size_t>(y) * frame_.right + x;
                if (after[i] == before[i]) continue;
                ++drawn;
                double best = 1e9;
                for (const auto& p : curve) best = std::min(best, std::hypot(p.first - (x + 0.5), p.second - (y + 0.5)));
                EXPECT_LT(best, 2.0) << x << " " << y;
            }
        EXPECT_GT(drawn, 20);
        int missing = 0;
        for (const auto& p : curve) {
            bool near = false;
            for (int dy = -2; dy <= 2 && !near; ++dy)
                for (int dx = -2; dx <= 2 && !near; ++dx) {
                    const int x = static_cast<int>(p.first) + dx, y = static_cast<int>(p.second) + dy;
                    if (x < 0 || y < 0 || x >= frame_.right || y >= frame_.bottom) continue;
                    const size_t i = static_cast<size_t>(y) * frame_.right + x;
                    near = after[i] != before[i];
                }
            missing += !near;
        }
        // The curve runs into the planet's disk (its pixels there are the disk's).
        const int32_t px = ScrPlnCrd[planet - 1].x, py = ScrPlnCrd[planet - 1].y;
        const int reach = ScrPlnCrd[planet - 1].radius + 2;
        bool through = false;
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                const int x = px + dx, y = py + dy;
                if (x < 0 || y < 0 || x >= frame_.right || y >= frame_.bottom) continue;
                const size_t i = static_cast<size_t>(y) * frame_.right + x;
                through = through || after[i] != before[i];
            }
        EXPECT_TRUE(through) << px << " " << py << " r " << ScrPlnCrd[planet - 1].radius;
        // The samples under the planet's own dot may have no orbit pixel of their own.
        EXPECT_LE(missing, 40);
    }
}

TEST_F(Orbits, TheLayersRules) {
    for (int b = 0; b < 46; ++b) Sky->View.BodyOrbitShown[b] = 0;
    Frame();
    const std::vector<uint8_t> none = Pixels();
    // The Sun has no orbit, whatever its switch says.
    Sky->View.BodyOrbitShown[kSunIndex] = 1;
    Frame();
    EXPECT_EQ(Pixels(), none);
    EXPECT_EQ(OrbitTracks()[kSunIndex].Points, nullptr);
    // Mars drawn, then deselected: its points are freed.
    Sky->View.BodyOrbitShown[3] = 1;
    Frame();
    ASSERT_NE(OrbitTracks()[3].Points, nullptr);
    EXPECT_EQ(OrbitTracks()[3].WasVisible, 1);
    Sky->View.BodyOrbitShown[3] = 0;
    Frame();
    EXPECT_EQ(OrbitTracks()[3].Points, nullptr);
    EXPECT_EQ(OrbitTracks()[3].LastPoint, 0);
    // Below a degree times the zoom: culled, and reprojected when it comes back. From 100 au
    // Mars's orbit spans asin(1.67 / 100) = 0.96 degree, times the zoom 330 / 640.
    Sky->View.BodyOrbitShown[3] = 1;
    Frame();
    Sky->Server.Height = 100.0;
    Frame();
    EXPECT_EQ(OrbitTracks()[3].WasVisible, 0);
    Sky->Server.Height = 5.0;
    Frame();
    EXPECT_EQ(OrbitTracks()[3].WasVisible, 1);
    EXPECT_EQ(OrbitTracks()[3].Reproject, 0);
}

TEST_F(Orbits, APointBlockThatCannotBeHadLeavesTheOrbitOutAndIsTriedAgain) {
    for (int b = 0; b < 46; ++b) Sky->View.BodyOrbitShown[b] = 0;
    Frame();
    Sky->View.BodyOrbitShown[2] = 1;
    auto& host = sky_host::TheHost();
    host.errors.clear();
    AllocationsUntilFailure = 0;
    DrawOrbits(0, 0);
    AllocationsUntilFailure = -1;
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].first, 1005);
    EXPECT_EQ(host.errors[0].second, 0u);
    EXPECT_EQ(OrbitTracks()[2].Points, nullptr);
    DrawOrbits(0, 0);
    EXPECT_NE(OrbitTracks()[2].Points, nullptr);
}

TEST_F(Orbits, TheHostDisposingOnTheErrorIsNotTouchedAfterwards) {
    for (int b = 0; b < 46; ++b) Sky->View.BodyOrbitShown[b] = 0;
    Frame();
    Sky->View.BodyOrbitShown[1] = Sky->View.BodyOrbitShown[2] = 1;
    auto& host = sky_host::TheHost();
    host.disposeOnError = true;
    AllocationsUntilFailure = 0;
    DrawOrbits(0, 0);
    AllocationsUntilFailure = -1;
    host.disposeOnError = false;
    EXPECT_EQ(OrbitTracks(), nullptr);
}

// Mars's disk moved onto a point of the Earth's orbit and enlarged: the orbit is hidden there
// while Mars lies nearer than the orbit, and shows through while it lies beyond.
TEST_F(Orbits, NearerDisksHideTheOrbitAndFartherOnesDoNot) {
    for (int b = 0; b < 46; ++b) Sky->View.BodyOrbitShown[b] = 0;
    Frame();
    const std::vector<uint8_t> before = Pixels();
    Sky->View.BodyOrbitShown[2] = 1;
    Frame();
    const std::vector<uint8_t> after = Pixels();
    const int32_t ex = ScrPlnCrd[2].x, ey = ScrPlnCrd[2].y;
    int cx = 0, cy = 0;
    double farthest = 0;
    for (int y = 0; y < frame_.bottom; ++y)
        for (int x = 0; x < frame_.right; ++x) {
            const size_t i = static_cast<size_t>(y) * frame_.right + x;
            if (after[i] != before[i] && std::hypot(x - ex, y - ey) > farthest) {
                farthest = std::hypot(x - ex, y - ey);
                cx = x;
                cy = y;
            }
        }
    ASSERT_GT(farthest, 50);
    const int32_t radius = 12;
    auto inside = [&](const std::vector<uint8_t>& now) {
        int n = 0;
        for (int y = cy - radius + 1; y < cy + radius; ++y)
            for (int x = cx - radius + 1; x < cx + radius; ++x) {
                if (x < 0 || y < 0 || x >= frame_.right || y >= frame_.bottom) continue;
                if (std::hypot(x - cx, y - cy) >= radius - 1) continue;
                const size_t i = static_cast<size_t>(y) * frame_.right + x;
                n += now[i] != before[i];
            }
        return n;
    };
    EXPECT_GT(inside(after), 5);
    for (double marsDistance : {3.0, 8.0}) {
        SCOPED_TRACE(marsDistance);
        Sky->View.BodyOrbitShown[2] = 0;
        Frame();
        Sky->View.BodyOrbitShown[2] = 1;
        ScrPlnCrd[3] = {cx, cy, radius, 0};
        Sky->View.BodyImageLevel[3] = 3;
        PlanetsCoords[3].distance = marsDistance;  // the Earth's orbit lies 5.1 au away
        DrawOrbits(0, 0);
        const std::vector<uint8_t> now = Pixels();
        if (marsDistance < 5) EXPECT_EQ(inside(now), 0);
        else EXPECT_GT(inside(now), 5);
    }
}

// An asteroid in a slot the test fills: a circular orbit of 1.2 au in the ecliptic, drawn from
// its state alone, seen from 5 au above the Sun.
TEST_F(Orbits, ASpecialObjectsOrbitFromItsSlot) {
    for (int b = 0; b < 46; ++b) Sky->View.BodyOrbitShown[b] = 0;
    Frame();
    const std::vector<uint8_t> before = Pixels();
    SpecialObjectSlot& slot = SpecialObjectSlots()[0];
    slot.Kind = kAsteroidKind;
    slot.ObjectNumber = 7;
    slot.Order = 1;
    ASSERT_TRUE(AllocBlock(&slot.Track, 2, 164, 1));
    const float axis = 1.2f;
    std::memcpy(static_cast<uint8_t*>(slot.Track.Data) + 4, &axis, sizeof axis);
    LockBlock(&slot.Track, 0);
    ServerResult& r = PlanetsCoords[46];
    const double gm = kGaussK * kGaussK, speed = std::sqrt(gm / 1.2);
    const double pos[3] = {1.2 * std::cos(0.3), 1.2 * std::sin(0.3), 0};
    const double vel[3] = {-speed * std::sin(0.3), speed * std::cos(0.3), 0};
    const double observer[3] = {0, 0, 5};
    std::memcpy(r.ownPosition, pos, sizeof pos);
    std::memcpy(r.eclipticVelocity, vel, sizeof vel);
    std::memcpy(r.observerPosition, observer, sizeof observer);
    SkyViewPart& v = Sky->View;
    v.SpecialObjectsPresent = 1;
    v.SpecialObjectOrbits = 1;
    v.SpecialSlotShown[0] = 1;
    v.SpecialSlotOrbit[0] = 1;
    DrawOrbits(0, 0);
    int16_t s16[9], e16[9];
    double S[9], E[9];
    BuildEclipticMatrices(s16, e16, S, E);
    const double R = Sky->ZoomRadius, cx = RasterContext.CentreX, cy = RasterContext.CentreY;
    std::vector<std::pair<double, double>> curve;
    for (int k = 0; k < 3600; ++k) {
        const double a = k * 2 * M_PI / 3600;
        const double d[3] = {1.2 * std::cos(a), 1.2 * std::sin(a), -5};
        const double l = eraPm(const_cast<double*>(d));
        double u[3];
        for (int j = 0; j < 3; ++j) u[j] = (S[3 * j] * d[0] + S[3 * j + 1] * d[1] + S[3 * j + 2] * d[2]) / l;
        curve.push_back({cx - R * u[0], cy - R * u[1]});
    }
    const std::vector<uint8_t> after = Pixels();
    int drawn = 0;
    for (int y = 0; y < frame_.bottom; ++y)
        for (int x = 0; x < frame_.right; ++x) {
            const size_t i = static_cast<size_t>(y) * frame_.right + x;
            if (after[i] == before[i]) continue;
            ++drawn;
            double best = 1e9;
            for (const auto& p : curve) best = std::min(best, std::hypot(p.first - (x + 0.5), p.second - (y + 0.5)));
            EXPECT_LT(best, 2.0) << x << " " << y;
        }
    // 2 pi x 330 x 1.2 / 5.14 pixels around.
    EXPECT_GT(drawn, 400);
    // Centred on the object: no orbit, and its points are freed.
    Sky->Server.CentreType = 2;
    Sky->Server.CentreObject = 8;
    DrawOrbits(0, 0);
    EXPECT_EQ(OrbitTracks()[46].Points, nullptr);
}

int gBeeps = 0;
void CountBeep(UINT) { ++gBeeps; }

// States without an orbital plane: a zero position, or a velocity along the position (no
// angular momentum), beep once each and take the fallback axes, the periapsis along the
// position's opposite and the normal axis z x P (or along x when P is along z), computed by
// hand here; the points stay finite.
TEST_F(Orbits, AStateWithoutAnOrbitalPlaneBeepsAndTakesTheFallbackAxes) {
    SpecialObjectSlot& slot = SpecialObjectSlots()[0];
    slot.Kind = kAsteroidKind;
    slot.ObjectNumber = 7;
    slot.Order = 1;
    const struct {
        const char* name;
        double pos[3], vel[3];
        int beeps;
        double periapsis[3], normal[3];
    } rows[] = {
        {"radial velocity in the ecliptic", {1.2, 0, 0}, {0.01, 0, 0}, 1, {-1, 0, 0}, {0, -1, 0}},
        {"radial velocity along z", {0, 0, 1.5}, {0, 0, -0.02}, 1, {0, 0, -1}, {1, 0, 0}},
        {"zero position", {0, 0, 0}, {0, 0.01, 0}, 2, {-1, 0, 0}, {0, -1, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ServerResult& r = PlanetsCoords[46];
        std::memcpy(r.ownPosition, row.pos, sizeof row.pos);
        std::memcpy(r.eclipticVelocity, row.vel, sizeof row.vel);
        OrbitTracks()[46].LastPoint = 0;
        gBeeps = 0;
        win32::SetBeepHandler(CountBeep);
        ASSERT_TRUE(ComputeOrbitTrack(46));
        win32::SetBeepHandler(nullptr);
        EXPECT_EQ(gBeeps, row.beeps);
        const OrbitTrackRecord& t = OrbitTracks()[46];
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(t.PeriapsisAxis[k], row.periapsis[k], 1e-12) << k;
            EXPECT_NEAR(t.NormalAxis[k], row.normal[k], 1e-12) << k;
        }
        ASSERT_NE(t.Points, nullptr);
        for (int k = 0; k <= t.LastPoint; ++k)
            for (double c : t.Points[k].OffsetFromCentre) ASSERT_TRUE(std::isfinite(c)) << k;
    }
    // A plain circular state beeps not at all.
    const double gm = kGaussK * kGaussK, speed = std::sqrt(gm / 1.2);
    const double pos[3] = {1.2, 0, 0}, vel[3] = {0, speed, 0};
    std::memcpy(PlanetsCoords[46].ownPosition, pos, sizeof pos);
    std::memcpy(PlanetsCoords[46].eclipticVelocity, vel, sizeof vel);
    OrbitTracks()[46].LastPoint = 0;
    gBeeps = 0;
    win32::SetBeepHandler(CountBeep);
    ASSERT_TRUE(ComputeOrbitTrack(46));
    win32::SetBeepHandler(nullptr);
    EXPECT_EQ(gBeeps, 0);
    EXPECT_NEAR(OrbitTracks()[46].Eccentricity, 0, 1e-9);
    EXPECT_NEAR(OrbitTracks()[46].SemiLatusRectum, 1.2, 1e-9);
}

}  // namespace
