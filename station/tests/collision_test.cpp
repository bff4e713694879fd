/*
 * Checks the clump collision tests and the station queries built on them. The first group builds
 * engine clumps from polygon lists and compares the plain and grid tests with a separate
 * double-precision test and with hand-made boundary cases, then tries the docking filter and the
 * pairing of clump chains. The second group writes modules to files, loads them as types, docks
 * copies in a station tree, and asks whether a docking or a probe collides. The hit list is shared
 * between station tests, so their fixture clears it once the station is built.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine_watch.h"
#include "model_fixture.h"
#include "station/collision.h"

using namespace model_test;

namespace {

struct P3 {
    double x, y, z;
};
using Polygon = std::vector<P3>;  // convex, counter-clockwise

P3 Minus(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double DotP(P3 a, P3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
P3 CrossP(P3 a, P3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

P3 Apply(P3 p, const Mat& m) {
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

// Does the segment meet the convex polygon? A segment in the polygon's plane never does.
bool SegmentMeetsPolygon(P3 p, P3 q, const Polygon& poly) {
    // The normal comes from the first three corners, which must therefore not lie on one line. dp
    // and dq are the end points' distances from the plane, scaled by the normal's length; their
    // signs tell the side.
    P3 n = CrossP(Minus(poly[1], poly[0]), Minus(poly[2], poly[0]));
    double dp = DotP(n, Minus(p, poly[0])), dq = DotP(n, Minus(q, poly[0]));
    // Equal distances mean a segment parallel to the plane or lying in it, and would divide by
    // zero below. A single 0 passes, so a segment that ends on the plane can still meet the
    // polygon.
    if (dp == dq || (dp > 0 && dq > 0) || (dp < 0 && dq < 0)) return false;
    double t = dp / (dp - dq);
    P3 x{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.z + t * (q.z - p.z)};
    for (size_t i = 0; i < poly.size(); ++i) {
        P3 a = poly[i], b = poly[(i + 1) % poly.size()];
        // The point must not lie outside an edge; 0 is allowed, so a point on the border counts as
        // inside.
        if (DotP(CrossP(Minus(b, a), Minus(x, a)), n) < 0) return false;
    }
    return true;
}

bool PolygonsMeet(const Polygon& a, const Polygon& b) {
    // Both directions are needed: a small polygon can pierce a large one while no edge of the
    // large one touches the small. Two polygons in one plane do not meet by this test.
    for (int pass = 0; pass < 2; ++pass) {
        const Polygon& edges = pass ? b : a;
        const Polygon& other = pass ? a : b;
        for (size_t i = 0; i < edges.size(); ++i)
            if (SegmentMeetsPolygon(edges[i], edges[(i + 1) % edges.size()], other)) return true;
    }
    return false;
}

// A clump of the polygons (its own coordinates) under `pose`.
RwClump* MakeClump(const std::vector<Polygon>& polygons, const Mat& pose = Identity()) {
    RwModelBegin();
    RwClumpBegin();
    for (const Polygon& poly : polygons) {
        std::vector<RwInt32> numbers;
        // RwVertex returns the number by which RwPolygon refers to the vertex. Vertices are not
        // shared between polygons, even where corners coincide.
        for (const P3& p : poly)
            numbers.push_back(RwVertex(static_cast<RwReal>(p.x), static_cast<RwReal>(p.y), static_cast<RwReal>(p.z)));
        RwPolygon(static_cast<RwInt32>(numbers.size()), numbers.data());
    }
    RwClump* clump = RwClumpEnd();
    RwModelEnd();
    RwMatrix4d* m = RwCreateMatrix();
    ToEngine(pose, m);
    RwTransformClump(clump, m, rwREPLACE);
    RwDestroyMatrix(m);
    return clump;
}

int Hit(int32_t (*test)(RwClump*, RwClump*, int32_t&, RwV3d*), RwClump* a, RwClump* b) {
    // The -1 start exposes a test that reports success without writing its result, since callers
    // expect 0 or 1.
    int32_t hit = -1;
    RwV3d point{};
    EXPECT_EQ(test(a, b, hit, &point), station::kCollisionDone);
    return hit;
}

Polygon Square(double z, double half = 1) { return {{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}}; }

class Collision : public ModelTest {
protected:
    void TearDown() override {
        for (RwClump* c : clumps) RwDestroyClump(c);
        ModelTest::TearDown();
    }
    RwClump* Keep(RwClump* c) {
        clumps.push_back(c);
        return c;
    }
    std::vector<RwClump*> clumps;
};

TEST_F(Collision, PlainAndGridPathsAgreeWithAnExactTestOnRandomPolygons) {
    std::mt19937 random(2133);
    std::uniform_real_distribution<double> unit(-1, 1);
    auto randomPolygons = [&](int count, std::vector<Polygon>& local) {
        local.clear();
        for (int i = 0; i < count; ++i) {
            P3 c{unit(random), unit(random), unit(random)};
            P3 axis{unit(random), unit(random), unit(random) + 0.01};
            // u and v become unit vectors at right angles to the axis and to each other, so they
            // span the polygon's plane.
            P3 u = CrossP(axis, {0.3, 0.7, 0.1});
            double lu = std::sqrt(DotP(u, u));
            u = {u.x / lu, u.y / lu, u.z / lu};
            P3 v = CrossP(axis, u);
            double lv = std::sqrt(DotP(v, v));
            v = {v.x / lv, v.y / lv, v.z / lv};
            int n = 3 + static_cast<int>(random() % 6);
            std::vector<double> angles;
            for (int k = 0; k < n; ++k) angles.push_back((unit(random) + 1) * M_PI);
            // Sorted angles between 0 and 2 pi on one circle give a convex polygon that turns in
            // one direction, as the exact test needs. Unsorted, its edges would cross.
            std::sort(angles.begin(), angles.end());
            double r = 0.1 + 0.25 * (unit(random) + 1);
            Polygon poly;
            for (double a : angles) poly.push_back({c.x + r * (std::cos(a) * u.x + std::sin(a) * v.x),
                                                   c.y + r * (std::cos(a) * u.y + std::sin(a) * v.y),
                                                   c.z + r * (std::cos(a) * u.z + std::sin(a) * v.z)});
            local.push_back(poly);
        }
    };
    int hits = 0, misses = 0, gridUsed = 0;
    for (int trial = 0; trial < 150; ++trial) {
        std::vector<Polygon> a, b;
        randomPolygons(1 + static_cast<int>(random() % 30), a);
        randomPolygons(1 + static_cast<int>(random() % 30), b);
        Mat poseA = Pose(unit(random), unit(random), 1, 180 * unit(random), unit(random), 0, 0);
        Mat poseB = Pose(1, unit(random), unit(random), 180 * unit(random), 2.2 * unit(random), unit(random), 0);
        bool expected = false;
        for (const Polygon& pa : a)
            for (const Polygon& pb : b) {
                Polygon wa, wb;
                for (P3 p : pa) wa.push_back(Apply(p, poseA));
                for (P3 p : pb) wb.push_back(Apply(p, poseB));
                expected = expected || PolygonsMeet(wa, wb);
            }
        RwClump* ca = Keep(MakeClump(a, poseA));
        RwClump* cb = Keep(MakeClump(b, poseB));
        // A hit must not depend on the order of the clumps, so both tests run both ways round.
        for (auto test : {station::TestClumpCollision, station::TestClumpCollisionGrid}) {
            EXPECT_EQ(Hit(test, ca, cb), expected ? 1 : 0) << trial;
            EXPECT_EQ(Hit(test, cb, ca), expected ? 1 : 0) << trial << " swapped";
        }
        (expected ? hits : misses)++;
        if (a.size() > 10 || b.size() > 10) ++gridUsed;
    }
    // These counts guard the test itself: without enough hits, misses and large clumps, agreement
    // would prove little. gridUsed counts the polygons made above, not those the collision code
    // keeps.
    EXPECT_GT(hits, 30);
    EXPECT_GT(misses, 30);
    EXPECT_GT(gridUsed, 50);
}

// Fins inside a unit block that reach its face at x = 0.5, so that their boxes meet a
// neighbour touching that face.
std::vector<Polygon> FinnedBlock(int fins) {
    std::vector<Polygon> polygons = {
        {{0.5, -0.5, -0.5}, {0.5, 0.5, -0.5}, {0.5, 0.5, 0.5}, {0.5, -0.5, 0.5}},      // x = 0.5
        {{-0.5, -0.5, -0.5}, {-0.5, -0.5, 0.5}, {-0.5, 0.5, 0.5}, {-0.5, 0.5, -0.5}},  // x = -0.5
        {{-0.5, 0.5, -0.5}, {-0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, {0.5, 0.5, -0.5}},      // y = 0.5
        {{-0.5, -0.5, -0.5}, {0.5, -0.5, -0.5}, {0.5, -0.5, 0.5}, {-0.5, -0.5, 0.5}},  // y = -0.5
        {{-0.5, -0.5, 0.5}, {0.5, -0.5, 0.5}, {0.5, 0.5, 0.5}, {-0.5, 0.5, 0.5}},      // z = 0.5
        {{-0.5, -0.5, -0.5}, {-0.5, 0.5, -0.5}, {0.5, 0.5, -0.5}, {0.5, -0.5, -0.5}},  // z = -0.5
    };
    // A neighbour touching at x = 0.5 is met by the boxes of five faces, as the one at x = -0.5
    // stays clear. Five fins thus make 10 kept polygons and six make 11.
    for (int i = 0; i < fins; ++i) {
        double z = -0.4 + 0.1 * i;
        polygons.push_back({{0, -0.25, z}, {0.5, -0.25, z}, {0.5, 0.25, z}, {0, 0.25, z}});
    }
    return polygons;
}

std::vector<Polygon> Shifted(std::vector<Polygon> polygons, double dx) {
    for (Polygon& p : polygons)
        for (P3& v : p) v.x += dx;
    return polygons;
}

TEST_F(Collision, Boundaries) {
    // plain and grid are the expected hits of the two paths, held apart because they differ for
    // the touching boxes with 11 kept.
    struct Case {
        const char* what;
        std::vector<Polygon> a, b;
        int plain, grid;
    };
    const Case cases[] = {
        // B's edges lie in A's plane and cross it; A's edges lie in B's plane.
        {"edge in the plane", {Square(0)}, {{{-2, 0, 0}, {2, 0, 0}, {0, 0.5, 0}}}, 0, 0},
        // B stands on A: its upright edges end on A's surface.
        {"edge ending on the surface", {Square(0)}, {{{0, -0.5, 0}, {0, 0.5, 0}, {0, 0.5, 1}, {0, -0.5, 1}}}, 1, 1},
        {"edge ending just above", {Square(0)}, {{{0, -0.5, 0.001f}, {0, 0.5, 0.001f}, {0, 0.5, 1}, {0, -0.5, 1}}}, 0, 0},
        // Blocks touching along a face meet at the face's edges; the overlap box is flat, so
        // the grid (more than 10 kept polygons) sees no cells.
        {"touching boxes, 10 kept", FinnedBlock(5), Shifted(FinnedBlock(0), 1), 1, 1},
        {"touching boxes, 11 kept", FinnedBlock(6), Shifted(FinnedBlock(0), 1), 1, 0},
        {"apart", FinnedBlock(6), Shifted(FinnedBlock(0), 1.001), 0, 0},
    };
    for (const Case& k : cases) {
        RwClump* a = Keep(MakeClump(k.a));
        RwClump* b = Keep(MakeClump(k.b));
        EXPECT_EQ(Hit(station::TestClumpCollision, a, b), k.plain) << k.what;
        EXPECT_EQ(Hit(station::TestClumpCollision, b, a), k.plain) << k.what << " swapped";
        EXPECT_EQ(Hit(station::TestClumpCollisionGrid, a, b), k.grid) << k.what;
        EXPECT_EQ(Hit(station::TestClumpCollisionGrid, b, a), k.grid) << k.what << " swapped";
    }
}

TEST_F(Collision, HitsNearTheDockingPointDoNotCount) {
    // The port's frame origin, carried into the world by its module clump, is the docking
    // point: (-0.25, 0, 0) turned a quarter about Z and moved by (0, 0.25, 0) is the origin.
    RwClump* holder = Keep(MakeClump({}, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0.25, 0, 1}));
    // If the port's frame were read without its module's transform, the docking point would be at
    // x = -0.25 and the hit at 0.1 would count.
    station::ModulePort port;
    port.moduleClump = holder;
    port.frame = RwCreateMatrix();
    RwTranslateMatrix(port.frame, -0.25f, 0, 0, rwREPLACE);
    struct Case {
        float x;  // B crosses A at (x / 2, 0, 0) and at (x, 0, 0)
        int hit;
    };
    // The limit of 0.1 is itself still ignored, so the first case has no hit. In the second, the
    // crossing at 0.05005 is ignored, but the one at 0.1001 counts.
    for (const Case& k : {Case{0.1f, 0}, Case{0.1001f, 1}}) {
        RwClump* a = Keep(MakeClump({Square(0)}));
        RwClump* b = Keep(MakeClump({{{k.x, 0, -1}, {k.x, 0, 1}, {0, 0, 1}}}));
        station::HitFilter filter = station::SetDockingFilter(&port);
        ASSERT_NE(filter, nullptr);
        int32_t hit = -1;
        RwV3d point{};
        ASSERT_EQ(station::TestModuleCollisionExcept(a, b, hit, &point, 1000, 1016, 1010, filter), station::kCollisionDone);
        EXPECT_EQ(hit, k.hit) << k.x;
        if (hit) {
            EXPECT_FLOAT_EQ(point.x, k.x);
        }
        EXPECT_EQ(station::TestClumpCollision(a, b, hit, &point), station::kCollisionDone);
        EXPECT_EQ(hit, 1) << "no filter outside the except test";
    }
}

TEST_F(Collision, ClumpChainsCorrespondByPlace) {
    RwClump* a = Keep(MakeClump({}));
    RwClump* b = Keep(MakeClump({}));
    std::vector<RwClump*> ca, cb;
    for (int i = 0; i < 3; ++i) RwAddChildToClump(a, ca.emplace_back(MakeClump({})));
    for (int i = 0; i < 5; ++i) RwAddChildToClump(b, cb.emplace_back(MakeClump({})));
    // A chain runs from the given clump through its later siblings, and pairs are made until the
    // shorter chain ends: three against five gives 3, and the fifth clump has no partner.
    EXPECT_EQ(station::MatchClumpChains(ca[0], cb[0]), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(station::CorrespondingClump(ca[static_cast<size_t>(i)]), cb[static_cast<size_t>(i)]);
    EXPECT_EQ(station::CorrespondingClump(cb[4]), nullptr);
    // Starting at ca[1] leaves two clumps, so cb[0] pairs with ca[1] and cb[1] with ca[2].
    EXPECT_EQ(station::MatchClumpChains(cb[0], ca[1]), 2);
    EXPECT_EQ(station::CorrespondingClump(cb[1]), ca[2]);
    EXPECT_EQ(station::CorrespondingClump(cb[2]), nullptr);  // beyond the second chain
}

}  // namespace

namespace {

// A station built in the tree: a hub, a laboratory docked on its +x port, and modules docked
// as each test needs. Ports stand 0.05 off the bodies, so docked bodies keep a gap of 0.1.
class StationQueries : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        using shapes::Vec;
        shapes::Module hub, lab, wing, plug, tip;
        hub.bodies = {Block({0, 0, 0}, {1, 1, 1})};
        const Vec faces[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        // Half the hub's side, 0.5, and the 0.05 put a port at 0.55. The order of the faces fixes
        // the port numbers that the tests use: 0 is +x, 1 is -x, 2 is +y and 4 is +z.
        for (const Vec& f : faces) hub.ports.push_back(Port(1030, {f.x * 0.55, f.y * 0.55, f.z * 0.55}, f));
        // Docked on hub port 0, the laboratory has its centre at x = 0.55 + 1.05 = 1.6 and reaches
        // from 0.6 to 2.6, with its top at y = 0.3.
        lab.bodies = {Block({0, 0, 0}, {2, 0.6, 0.6})};
        lab.ports = {Port(1040, {-1.05, 0, 0}, {-1, 0, 0}), Port(1040, {1.05, 0, 0}, {1, 0, 0})};
        // Docked on the hub's +y port, its second block hangs down through the laboratory.
        wing.bodies = {Block({0, 0, 0}, {0.4, 0.4, 0.4}), Block({1.5, -0.8, 0}, {0.4, 1.2, 0.4})};
        // The wing's centre comes to y = 0.55 + 0.25 = 0.8, so its second block covers y from -0.6
        // to 0.6 at x from 1.3 to 1.7: through the laboratory and clear of the hub.
        wing.ports = {Port(1040, {0, -0.25, 0}, {0, -1, 0})};
        plug.bodies = {Block({0, 0, 0}, {1, 1, 1})};  // its port inside: it sinks into the hub
        // On hub port 1 the plug's centre lies at x = -0.55, so it reaches 0.45 into the hub.
        plug.ports = {Port(1040, {0, 0, 0}, {-1, 0, 0})};
        // On hub port 4 the tip reaches from z = 0.5 to 0.6, and its corners lie about 0.087 from
        // the port, within the 0.1 that the docking filter ignores.
        tip.bodies = {Block({0, 0, 0}, {0.1, 0.1, 0.1})};  // touches the hub within 0.1 of the port
        tip.ports = {Port(1040, {0, 0, 0}, {-1, 0, 0})};
        const char* names[] = {"HUB", "LAB", "WING", "PLUG", "TIP"};
        const shapes::Module* modules[] = {&hub, &lab, &wing, &plug, &tip};
        for (int i = 0; i < 5; ++i) {
            WriteModule(std::string(names[i]) + ".SHP", *modules[i]);
            ASSERT_TRUE(types[i].Load(Type(std::string(names[i]) + ".SHP")));
        }
        tree = station::StationTree::CreateHolder();
        root = station::AddModuleNode(tree, nullptr);
        ASSERT_TRUE(types[0].CopyTo(station::NodeModule(root)));
        lab1 = Dock(1, 0, root, 0);
        ASSERT_NE(lab1, nullptr);
        station::ResetHitList();
    }
    void TearDown() override {
        // The module copies are reached through the tree, so they are freed before it; the types
        // they were copied from go last.
        station::FreeStationModules(tree, tree->first, 0);
        station::StationTree::Free(tree);
        for (auto& t : types) t.Free();
        ModelTest::TearDown();
    }
    // A copy of type `type` docked by its port `own` to the parent's port `parentPort`.
    station::ModuleInstance* Dock(int type, int own, station::StationNode* parent, int parentPort) {
        // The node is added before the copy is made, so after a nullptr the tree still holds it.
        station::StationNode* node = station::AddModuleNode(tree, parent);
        station::ModuleInstance* m = station::NodeModule(node);
        if (!types[type].CopyTo(m) || !m->AlignPorts(station::NodeModule(parent), own, parentPort)) return nullptr;
        return m;
    }
    station::ModulePort* HubPort(int i) { return station::NodeModule(root)->portSet.ports[i]; }
    int Hits() {
        int n = 0;
        for (const RwV3d* h = station::NextHit(nullptr); h; h = station::NextHit(h)) ++n;
        return n;
    }

    station::ModuleInstance types[5];
    station::StationTree* tree = nullptr;
    station::StationNode* root = nullptr;
    station::ModuleInstance* lab1 = nullptr;
};

TEST_F(StationQueries, ADockingIsTestedAgainstEveryOtherModule) {
    station::ModuleInstance* hub = station::NodeModule(root);
    EXPECT_EQ(station::CheckDocking(root, lab1, HubPort(0)), station::kNoCollision);
    EXPECT_EQ(station::CollidesWithStation(root, hub, lab1, nullptr), station::kNoCollision);  // only itself left
    EXPECT_EQ(Hits(), 0);
    struct Case {
        const char* what;
        int type, parentPort;
        station::StationCollision expected;
    };
    const Case cases[] = {
        {"through the laboratory, not its parent", 2, 2, station::kCollision},
        {"into its parent", 3, 1, station::kCollision},
        {"touching its parent near the port", 4, 4, station::kNoCollision},
    };
    for (const Case& k : cases) {
        // Modules from earlier cases stay docked, so a later one is tested against them too.
        station::ModuleInstance* m = Dock(k.type, 0, root, k.parentPort);
        ASSERT_NE(m, nullptr) << k.what;
        EXPECT_EQ(station::CheckDocking(root, m, HubPort(k.parentPort)), k.expected) << k.what;
    }
    // The wing and the plug give one hit each; the tip's ignored touch adds none.
    EXPECT_EQ(Hits(), 2);
    // Without the docking filter the tip's touch counts.
    station::ModuleInstance* tip = station::NodeModule(root->firstChild);
    // The tip was docked last and is read back as root->firstChild, so this relies on a new node
    // going to the front of the children.
    int32_t hit = 0;
    RwV3d point{};
    EXPECT_EQ(station::TestModuleCollisionExcept(hub->portSet.clump, tip->portSet.clump, hit, &point, 1000, 1016, 1010,
                                                 nullptr),
              station::kCollisionDone);
    EXPECT_EQ(hit, 1);
}

TEST_F(StationQueries, ADockingWhoseTestCouldNotRunIsReported) {
    station::ModuleInstance* tip = Dock(4, 0, root, 4);
    ASSERT_NE(tip, nullptr);
    engine_watch::Reset();
    engine_watch::FailNext(engine_watch::kMatrix);  // the hub's test gets no matrix
    // A test that could not run must not pass for a free place, so it has its own result. The
    // failure is used up by this call, and the next one gives the normal answer.
    EXPECT_EQ(station::CheckDocking(root, tip, HubPort(4)), station::kCollisionUntested);
    EXPECT_EQ(station::CheckDocking(root, tip, HubPort(4)), station::kNoCollision);
    // A collision found elsewhere still counts.
    station::ModuleInstance* wing = Dock(2, 0, root, 2);
    ASSERT_NE(wing, nullptr);
    // The hub's test fails again, but the laboratory's finds the wing, and a found collision
    // outranks an untested one.
    engine_watch::FailNext(engine_watch::kMatrix);
    EXPECT_EQ(station::CheckDocking(root, wing, HubPort(2)), station::kCollision);
}

TEST_F(StationQueries, TheHitListKeepsAHundredAndTheLatestInTheLast) {
    RwClump* probe = nullptr;
    std::vector<RwV3d> seen;
    for (int i = 0; i < 102; ++i) {
        // An upright triangle through the laboratory's top face at x = 1 + i / 100.
        float x = 1.0f + 0.01f * static_cast<float>(i);
        RwModelBegin();
        RwClumpBegin();
        // The lowest corner lies inside the laboratory and the upper two above its top at y = 0.3,
        // so the probe pierces it. x runs from 1 to 2.01, within the body's 0.6 to 2.6.
        RwInt32 v[3] = {RwVertex(x, 0, 0), RwVertex(x, 1, -0.1f), RwVertex(x, 1, 0.1f)};
        RwPolygon(3, v);
        probe = RwClumpEnd();
        RwModelEnd();
        ASSERT_TRUE(station::StationHitQuery(root, probe));
        RwDestroyClump(probe);
        std::vector<RwV3d> now;
        for (const RwV3d* h = station::NextHit(nullptr); h; h = station::NextHit(h)) now.push_back(*h);
        ASSERT_EQ(now.size(), static_cast<size_t>(std::min(i + 1, 100))) << i;
        EXPECT_NEAR(now.back().x, x, 1e-5) << i;
        // From the 101st probe on the list is full: the first 99 points must stay as they were,
        // and the new one replaces the last.
        for (size_t k = 0; i >= 100 && k + 1 < now.size(); ++k) EXPECT_EQ(now[k].x, seen[k].x) << i << " " << k;
        seen = now;
    }
    // A hidden module is not there for the orbit view.
    RwSetClumpState(lab1->portSet.clump, station::kClumpHidden);
    // This is the first probe of the loop again, which did hit, so the false answer comes from the
    // hiding alone.
    RwModelBegin();
    RwClumpBegin();
    RwInt32 v[3] = {RwVertex(1, 0, 0), RwVertex(1, 1, -0.1f), RwVertex(1, 1, 0.1f)};
    RwPolygon(3, v);
    probe = RwClumpEnd();
    RwModelEnd();
    EXPECT_FALSE(station::StationHitQuery(root, probe));
    RwDestroyClump(probe);
}

}  // namespace
