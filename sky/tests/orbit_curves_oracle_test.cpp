// Orbits of Mercury to Mars seen from 5 au above the ecliptic's north pole, against the conics
// that two-body formulas give from ERFA's heliocentric states (eraPlan94, turned to the ecliptic
// of J2000), projected by the orthographic formula written again here.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstring>
#include <vector>

#include <erfa.h>
#include <gtest/gtest.h>

#include "sky/engine/frame_bodies.h"
#include "sky/engine/raster_primitives.h"
#include "sky/solar/orbit_curves.h"
#include "sky/solar/overlay_lines.h"
#include "sky/solar/solar_system.h"
#include "sky/solar/user_object.h"
#include "sky/tests/minor_sources.h"
#include "sky/tests/sky_fixture.h"
#include "sky/tests/station_record.h"

namespace {

using namespace sky;

constexpr double kGaussK = 0.01720209895;  // au^1.5 per day: the Sun's GM is its square
constexpr double kObliquity = 84381.406 / 3600 * M_PI / 180;  // of the ecliptic at J2000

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
    // The screen place of a direction from the observer (ecliptic, any length) by the
    // orthographic formula, z its depth towards the viewer.
    struct Place {
        double x, y, z;
    };
    Place Orthographic(const double d[3]) {
        int16_t s16[9], e16[9];
        double S[9], E[9];
        BuildEclipticMatrices(s16, e16, S, E);
        const double l = eraPm(const_cast<double*>(d)), R = Sky->ZoomRadius;
        double u[3];
        for (int j = 0; j < 3; ++j) u[j] = (S[3 * j] * d[0] + S[3 * j + 1] * d[1] + S[3 * j + 2] * d[2]) / l;
        return {RasterContext.CentreX - R * u[0], RasterContext.CentreY - R * u[1], u[2]};
    }
    bool InFrame(const Place& p, double margin = 0) const {
        return p.x >= margin && p.y >= margin && p.x < frame_.right - margin && p.y < frame_.bottom - margin;
    }
    // The pixels that changed between two frames.
    std::vector<std::pair<int, int>> Changed(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) const {
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < frame_.bottom; ++y)
            for (int x = 0; x < frame_.right; ++x) {
                const size_t i = static_cast<size_t>(y) * frame_.right + x;
                if (after[i] != before[i]) out.push_back({x, y});
            }
        return out;
    }
    static double Nearest(const std::vector<Place>& places, double x, double y) {
        double best = 1e9;
        for (const Place& p : places) best = std::min(best, std::hypot(p.x - (x + 0.5), p.y - (y + 0.5)));
        return best;
    }
    // Whether a point lies on the drawn dot of one of the bodies (or special objects).
    static bool OnDot(double x, double y, std::initializer_list<int> bodies) {
        for (int b : bodies)
            if (std::hypot(x - ScrPlnCrd[b].x, y - ScrPlnCrd[b].y) <= ScrPlnCrd[b].radius + 2) return true;
        return false;
    }
    // The places of the curve in the frame, off the bodies' dots, with no changed pixel within
    // two pixels.
    int Uncovered(const std::vector<Place>& places, const std::vector<std::pair<int, int>>& changed,
                  std::initializer_list<int> bodies = {}) const {
        int missing = 0;
        for (const Place& p : places) {
            if (!InFrame(p, 1) || OnDot(p.x, p.y, bodies)) continue;
            bool near = false;
            for (const auto& c : changed) near = near || std::hypot(p.x - (c.first + 0.5), p.y - (c.second + 0.5)) < 2.0;
            missing += !near;
        }
        return missing;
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

// Screen turns between consecutive segments against their inner points, one per 5 degrees; the
// turns of the integer segments are their slopes' arctangents, worked out by hand.
TEST(OrbitRefinement, OnePointPerFiveDegreesOfTurn) {
    const struct {
        const char* what;
        double pdx, pdy, dx, dy;
        int inner;
    } rows[] = {
        {"straight on", 100, 0, 100, 0, 0},
        {"4.99 degrees", 1000, 0, 996, 87, 0},
        {"5.05 degrees", 1000, 0, 996, 88, 1},
        {"9.91 degrees", 1000, 0, 985, 172, 1},
        {"10.02 degrees", 1000, 0, 985, 174, 2},
        {"10.02 degrees the other way", 1000, 0, 985, -174, 2},
        {"90 degrees", 0, 40, -50, 0, 18},
        {"turned back", 100, 0, -100, 0, 36},
        {"14 degrees over 4 pixels", 1000, 0, 4, 1, 0},
        {"11 degrees over 5 pixels", 1000, 0, 5, 1, 2},
        {"no previous segment", 0, 0, 985, 174, 0},
    };
    for (const auto& row : rows) EXPECT_EQ(RefinementPoints(row.pdx, row.pdy, row.dx, row.dy), row.inner) << row.what;
}

// From 0.05 au above the Sun the Earth's orbit runs nearly along a great circle around the
// observer: with the view centre 45 degrees off the ecliptic its front half reaches the limb at
// both ends, cut there, and its back half, behind the observer's view, is not drawn.
TEST_F(Orbits, AnOrbitIsCutAtTheLimbAndItsPartBehindIsNotDrawn) {
    Sky->Server.Height = 0.05;
    Sky->CentreRA = M_PI / 2;
    Sky->CentreDec = kObliquity + M_PI / 4;
    Sky->ZoomRadius = 90;
    for (int b = 0; b < 46; ++b) Sky->View.BodyOrbitShown[b] = 0;
    Frame();
    const std::vector<uint8_t> before = Pixels();
    Sky->View.BodyOrbitShown[2] = 1;
    Frame();
    const auto changed = Changed(before, Pixels());
    const Conic c = ErfaConic(3, 2451545.0 + ET_UT(2451545, 0.0) / 86400.0);
    std::vector<Place> front, limbs;
    Place last{};
    for (int k = 0; k <= 7200; ++k) {
        const double nu = k * 2 * M_PI / 7200, rad = c.p / (1 + c.e * std::cos(nu));
        double d[3];
        for (int j = 0; j < 3; ++j) d[j] = (c.P[j] * std::cos(nu) + c.Q[j] * std::sin(nu)) * rad;
        d[2] -= 0.05;
        const Place p = Orthographic(d);
        if (k > 0 && (p.z > 0) != (last.z > 0)) limbs.push_back(p);
        if (p.z > 0) front.push_back(p);
        last = p;
    }
    ASSERT_EQ(limbs.size(), 2u);
    EXPECT_GT(changed.size(), 150u);
    for (const auto& px : changed) EXPECT_LT(Nearest(front, px.first, px.second), 2.0) << px.first << " " << px.second;
    for (const Place& l : limbs) {
        ASSERT_TRUE(InFrame(l, 3)) << l.x << " " << l.y;
        EXPECT_EQ(Uncovered({l}, changed), 0) << "limb at " << l.x << " " << l.y;
    }
    EXPECT_EQ(Uncovered(front, changed, {2}), 0);
}

// On the Mercator map (right ascension to the left, 90 degrees to the zoom radius) the Earth's
// orbit from just above the Sun is the ecliptic's wave; the segment that wraps across the map's
// seam would be a line across the whole map and is not drawn.
TEST_F(Orbits, OnTheMercatorMapTheSegmentAcrossTheSeamIsNotDrawn) {
    Sky->Server.Height = 0.05;
    Sky->View.Projection = 3;
    Sky->CentreRA = 1.0;
    Sky->CentreDec = 0.0;
    Sky->ZoomRadius = 70;
    for (int b = 0; b < 46; ++b) Sky->View.BodyOrbitShown[b] = 0;
    Frame();
    const std::vector<uint8_t> before = Pixels();
    Sky->View.BodyOrbitShown[2] = 1;
    Frame();
    const auto changed = Changed(before, Pixels());
    int16_t s16[9], e16[9];
    double S[9], E[9];
    BuildEclipticMatrices(s16, e16, S, E);
    const double R = Sky->ZoomRadius, cx = RasterContext.CentreX, cy = RasterContext.CentreY;
    const Conic c = ErfaConic(3, 2451545.0 + ET_UT(2451545, 0.0) / 86400.0);
    std::vector<Place> wave, inner;
    for (int k = 0; k < 7200; ++k) {
        const double nu = k * 2 * M_PI / 7200, rad = c.p / (1 + c.e * std::cos(nu));
        double d[3], u[3];
        for (int j = 0; j < 3; ++j) d[j] = (c.P[j] * std::cos(nu) + c.Q[j] * std::sin(nu)) * rad;
        d[2] -= 0.05;
        for (int j = 0; j < 3; ++j) u[j] = E[3 * j] * d[0] + E[3 * j + 1] * d[1] + E[3 * j + 2] * d[2];
        double lambda, beta;
        eraC2s(u, &lambda, &beta);
        const double x = std::remainder(Sky->CentreRA - lambda, 2 * M_PI) / (M_PI / 2) * R + cx;
        const Place p{x, (Sky->CentreDec - beta) / (M_PI / 2) * R + cy, 1};
        wave.push_back(p);
        if (std::fabs(x - cx) < 2 * R - 8) inner.push_back(p);
    }
    EXPECT_GT(changed.size(), 250u);
    for (const auto& px : changed) EXPECT_LT(Nearest(wave, px.first, px.second), 2.0) << px.first << " " << px.second;
    EXPECT_EQ(Uncovered(inner, changed, {2}), 0);
}

// A comet at perihelion 1 au, 5 au below the observer, with open and nearly open conics: the
// sampled points where 1 + e cos v <= 1e-12 lie at p / 1e-12, the others on the conic; of the
// hyperbola only the branch is drawn, not the arc of the far points beyond its asymptotes, which
// the view (60 degrees from the Sun, towards the aphelion side) has in front of it.
TEST_F(Orbits, OpenAndNearlyOpenOrbitsStopWhereTheirConicEnds) {
    const double toward[3] = {-std::sin(M_PI / 3), 0, -std::cos(M_PI / 3)};
    const double eq[3] = {toward[0], toward[1] * std::cos(kObliquity) - toward[2] * std::sin(kObliquity),
                          toward[1] * std::sin(kObliquity) + toward[2] * std::cos(kObliquity)};
    eraC2s(const_cast<double*>(eq), &Sky->CentreRA, &Sky->CentreDec);
    Sky->ZoomRadius = 90;
    for (int b = 0; b < 46; ++b) Sky->View.BodyOrbitShown[b] = 0;
    Frame();
    const std::vector<uint8_t> before = Pixels();
    SpecialObjectSlot& slot = SpecialObjectSlots()[0];
    slot.Kind = kCometKind;
    slot.ObjectNumber = 7;
    slot.Order = 1;
    ASSERT_TRUE(AllocBlock(&slot.Track, 2, 164, 1));
    const float perihelion = 1.0f;
    std::memcpy(static_cast<uint8_t*>(slot.Track.Data) + 4, &perihelion, sizeof perihelion);
    LockBlock(&slot.Track, 0);
    SkyViewPart& v = Sky->View;
    v.SpecialObjectsPresent = v.SpecialObjectOrbits = v.SpecialSlotShown[0] = v.SpecialSlotOrbit[0] = 1;
    const double gm = GetPlanetGravity(kSunIndex), observer[3] = {0, 0, 5};
    for (double e : {1.5, 1.0, 0.9999995}) {
        SCOPED_TRACE(e);
        ServerResult& r = PlanetsCoords[46];
        const double pos[3] = {1, 0, 0}, vel[3] = {0, std::sqrt(gm * (1 + e)), 0};
        std::memcpy(r.ownPosition, pos, sizeof pos);
        std::memcpy(r.eclipticVelocity, vel, sizeof vel);
        std::memcpy(r.observerPosition, observer, sizeof observer);
        ASSERT_TRUE(ComputeOrbitTrack(46));
        const OrbitTrackRecord& t = OrbitTracks()[46];
        const double p = 1 + e;
        EXPECT_NEAR(t.Eccentricity, e, 1e-12);
        EXPECT_NEAR(t.SemiLatusRectum, p, 1e-12);
        const int n = t.LastPoint + 1;
        ASSERT_EQ(n, Sky->Options.OrbitPoints);
        int far = 0;
        for (int k = 0; k < n; ++k) {
            const double nu = k * 2 * M_PI / (n - 1), den = 1 + e * std::cos(nu);
            const double expected = den <= 1e-12 ? p / 1e-12 : p / den;
            far += den <= 1e-12;
            EXPECT_NEAR(eraPm(const_cast<double*>(t.Points[k].OffsetFromCentre)) / expected, 1.0, 1e-9) << k;
        }
        EXPECT_EQ(far > 0, e > 1);
    }
    // The hyperbola, drawn.
    ServerResult& r = PlanetsCoords[46];
    const double e = 1.5, p = 2.5, vel[3] = {0, std::sqrt(gm * (1 + e)), 0};
    std::memcpy(r.eclipticVelocity, vel, sizeof vel);
    DrawOrbits(0, 0);
    const auto changed = Changed(before, Pixels());
    std::vector<Place> branch, beyond;
    const double asymptote = std::acos(-1 / e);
    for (int k = -20000; k <= 20000; ++k) {
        const double nu = k * asymptote / 20000, den = 1 + e * std::cos(nu);
        if (den < 1e-4) continue;
        const double d[3] = {p / den * std::cos(nu), p / den * std::sin(nu), -5};
        const Place q = Orthographic(d);
        if (q.z > 0) branch.push_back(q);
    }
    for (int k = 0; k <= 600; ++k) {
        const double nu = (150 + k * 0.1) * M_PI / 180;
        const double d[3] = {std::cos(nu), std::sin(nu), 0};
        const Place q = Orthographic(d);
        if (q.z > 0 && InFrame(q, 2) && Nearest(branch, q.x - 0.5, q.y - 0.5) > 6) beyond.push_back(q);
    }
    EXPECT_GT(beyond.size(), 300u) << "the far arc lies in the frame, apart from the branch";
    EXPECT_GT(changed.size(), 100u);
    for (const auto& px : changed) EXPECT_LT(Nearest(branch, px.first, px.second), 2.0) << px.first << " " << px.second;
}

// The station's orbit, from its integration, seen from the Earth's centre: a great circle
// inclined 45 degrees to the J2000 equator with its node at the equinox, turned to the ecliptic
// here; its front half is drawn and nothing else.
TEST_F(Orbits, TheUserObjectsOrbitFromItsIntegration) {
    if (!sky_test::HaveFile("PLANDATA/INTPARAM.DAT")) GTEST_SKIP() << "no integrator parameters in the build tree";
    ServerSettings& s = Sky->Server;
    s.CentreType = 0;
    s.CentreObject = 3;
    s.SurfaceFlag = 0;
    Sky->CentreRA = 1.5 * M_PI;
    Sky->CentreDec = 0;
    Sky->ZoomRadius = 90;
    for (int b = 0; b < 46; ++b) Sky->View.BodyOrbitShown[b] = 0;
    UserObjectRecord record = sky_test::StationRecord(2460691, 0.375);
    ASSERT_EQ(VestraStartIntegration(&record), 1);
    uint16_t slot;
    ASSERT_EQ(FindSpecialObject(kUserObjectKind, 0, &slot), 1);
    SkyViewPart& v = Sky->View;
    v.SpecialSlotOrbit[slot] = 0;
    Frame();
    const std::vector<uint8_t> before = Pixels();
    v.SpecialSlotOrbit[slot] = 1;
    Frame();
    const auto changed = Changed(before, Pixels());
    const double a = (GetPlanetRadius(2) + 800.0) / 149597870.66, i = M_PI / 4;
    std::vector<Place> front, inside;
    for (int k = 0; k < 7200; ++k) {
        const double u = k * 2 * M_PI / 7200;
        const double q[3] = {a * std::cos(u), a * std::sin(u) * std::cos(i), a * std::sin(u) * std::sin(i)};
        const double d[3] = {q[0], q[1] * std::cos(kObliquity) + q[2] * std::sin(kObliquity),
                             -q[1] * std::sin(kObliquity) + q[2] * std::cos(kObliquity)};
        const Place p = Orthographic(d);
        if (p.z > 0) front.push_back(p);
        // A special object's orbit is not cut at the limb: it ends at its last point in front,
        // at most one step of 360 / 49 degrees short.
        if (p.z > std::sin(2 * M_PI / 49)) inside.push_back(p);
    }
    EXPECT_GT(changed.size(), 200u);
    for (const auto& px : changed) EXPECT_LT(Nearest(front, px.first, px.second), 2.0) << px.first << " " << px.second;
    EXPECT_EQ(Uncovered(inside, changed, {46 + slot}), 0);
}

// Seen from the Earth's centre the Moon's orbit is coloured against the middle of its distance
// range: the last piece, ending on the Moon, takes t = |r| / ((r_min + r_max) / 2), the radii of
// the sampled anomalies from the Moon's state by the two-body formulas written here; value and
// saturation (65535 / (1 + k t)^2, k = sqrt(1.6) - 1) make the largest and smallest channels.
TEST_F(Orbits, TheMoonsOrbitFromTheEarthIsColouredAgainstTheMiddleOfItsRange) {
    ServerSettings& s = Sky->Server;
    s.CentreType = 0;
    s.CentreObject = 3;
    s.SurfaceFlag = 0;
    for (int b = 0; b < 46; ++b) Sky->View.BodyOrbitShown[b] = 0;
    Frame();
    Sky->CentreRA = PlanetsCoords[9].rightAscension;
    Sky->CentreDec = PlanetsCoords[9].declination;
    Sky->View.BodyOrbitShown[9] = 1;
    Frame();
    uint16_t rgb[3];
    GetPenColour(rgb);
    double r[3], vel[3], h[3], vxh[3];
    std::memcpy(r, PlanetsCoords[9].ownPosition, sizeof r);
    std::memcpy(vel, PlanetsCoords[9].eclipticVelocity, sizeof vel);
    const double gm = GetPlanetGravity(2);
    eraPxp(r, vel, h);
    eraPxp(vel, h, vxh);
    const double p = eraPdp(h, h) / gm, rl = eraPm(r);
    double ev[3];
    for (int k = 0; k < 3; ++k) ev[k] = vxh[k] / gm - r[k] / rl;
    const double e = eraPm(ev), nu0 = std::acos(eraPdp(ev, r) / (e * rl));
    const int n = Sky->Options.OrbitPoints;
    double lo = 1e9, hi = 0;
    for (int k = 0; k < n; ++k) {
        const double radius = p / (1 + e * std::cos(nu0 + k * 2 * M_PI / (n - 1)));
        lo = std::min(lo, radius);
        hi = std::max(hi, radius);
    }
    const double t = rl / ((lo + hi) / 2), k = std::sqrt(1 / 0.625) - 1;
    const double level = std::trunc(65535 / ((1 + k * t) * (1 + k * t)));
    const double value = std::max(level, 24574.0) / 65535, saturation = std::max(level, 40959.0) / 65535;
    EXPECT_NEAR(*std::max_element(rgb, rgb + 3), value * 255, 1.0);
    EXPECT_NEAR(*std::min_element(rgb, rgb + 3), value * (1 - saturation) * 255, 1.0);
    EXPECT_GT(value, 0.55) << "well above the floor the Earth's own distance would give";
}

// Vesta and Encke, taken from the shipped catalogues into the special-object list and drawn from
// their states, lie on the conics of the source's elements. (A listed asteroid or comet stays
// in the list only with its orbit shown: the frame before they are listed is the reference.)
TEST_F(Orbits, AsteroidAndCometOrbitsFromTheCataloguesRecords) {
    SkyViewPart& v = Sky->View;
    for (int b = 0; b < 46; ++b) v.BodyOrbitShown[b] = 0;
    v.KeepAsteroidTracks = v.KeepCometTracks = 1;
    v.SpecialObjectsPresent = 1;
    const sky_test::Source* sources[2] = {&sky_test::kAsteroids[3], &sky_test::kComets[1]};
    v.AsteroidLabels = v.CometLabels = 0;
    Frame();
    const std::vector<uint8_t> before = Pixels();
    ASSERT_EQ(LoadSpecialObjectTrack(kAsteroidKind, sources[0]->index), 1);
    ASSERT_EQ(LoadSpecialObjectTrack(kCometKind, sources[1]->index), 1);
    uint16_t slots[2];
    ASSERT_EQ(FindSpecialObject(kAsteroidKind, sources[0]->index, &slots[0]), 1);
    ASSERT_EQ(FindSpecialObject(kCometKind, sources[1]->index, &slots[1]), 1);
    Frame();
    const int dots[2] = {46 + slots[0], 46 + slots[1]};
    // Their dots, drawn over the curves, are left out.
    auto changed = Changed(before, Pixels());
    changed.erase(std::remove_if(changed.begin(), changed.end(),
                                 [&](const auto& c) { return OnDot(c.first + 0.5, c.second + 0.5, {dots[0], dots[1]}); }),
                  changed.end());
    std::vector<Place> curves[2], both;
    for (int s = 0; s < 2; ++s) {
        const sky_test::Source& src = *sources[s];
        double P[3], Q[3];
        sky_test::OrbitVectors(src, P, Q);
        const double p = s == 0 ? src.axis * (1 - src.e * src.e) : src.axis * (1 + src.e);
        for (int k = 0; k < 7200; ++k) {
            const double nu = k * 2 * M_PI / 7200, rad = p / (1 + src.e * std::cos(nu));
            double d[3];
            for (int j = 0; j < 3; ++j) d[j] = (P[j] * std::cos(nu) + Q[j] * std::sin(nu)) * rad;
            d[2] -= 5;
            curves[s].push_back(Orthographic(d));
        }
        both.insert(both.end(), curves[s].begin(), curves[s].end());
    }
    EXPECT_GT(changed.size(), 400u);
    for (const auto& px : changed) EXPECT_LT(Nearest(both, px.first, px.second), 2.0) << px.first << " " << px.second;
    for (int s = 0; s < 2; ++s) EXPECT_EQ(Uncovered(curves[s], changed, {dots[0], dots[1]}), 0) << sources[s]->name;
}

}  // namespace
