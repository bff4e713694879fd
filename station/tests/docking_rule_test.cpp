/*
 * Checks which port codes may dock and what docking does to the modules' clumps. The rule tests
 * put pairs of codes to the two port types and compare the answers with hand-worked tables and
 * with a second implementation kept here. The docking tests write small model files, load each as
 * a type, copy instances from it and align their ports. World frames are then compared with ones
 * computed from the matrices that went into the files.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "model_fixture.h"
#include "station/docking_rule.h"
#include "station/module_instance.h"

using namespace model_test;
using station::DockingPort;
using station::ModuleInstance;
using station::ModulePort;

namespace {

// The rule as stated, written out again: groups of 32 above 1024; beyond +-2024 an offset
// of 1000 that asks for opposite signs; the base rule always asks for opposite signs and
// knows no offset.
bool Fits(int a, int b, bool stationRule) {
    // Both flags come from the raw codes, so the offset is taken off once: 3030 becomes 2030,
    // still beyond 2024, and is not reduced again.
    bool offsetA = stationRule && (a > 2024 || a < -2024);
    bool offsetB = stationRule && (b > 2024 || b < -2024);
    if (offsetA) a += a > 0 ? -1000 : 1000;
    if (offsetB) b += b > 0 ? -1000 : 1000;
    bool opposite = (a < 0) != (b < 0) && a != 0 && b != 0;
    // 3030 and -2020 pass: the first drops to 2030, the signs differ, and 1006 / 32 and 996 / 32
    // both give 31. With +2020 the pair ends here on its signs.
    if ((!stationRule || offsetA || offsetB) && !opposite) return false;
    // Truncating division would put 993 to 1055 in group 0, so the groups are an even 32 wide only
    // from 1024 up, where the tested codes start.
    return (std::abs(a) - 1024) / 32 == (std::abs(b) - 1024) / 32;
}

bool StationFits(int a, int b) {
    ModulePort p;
    p.code = a;
    return p.IsCompatible(b);
}

bool BaseFits(int a, int b) {
    DockingPort p;
    p.code = a;
    return p.IsCompatible(b);
}

TEST(DockingRule, WorkedExamples) {
    struct Case {
        int a, b;
        bool station, base;
    };
    // Many pairs sit on an edge: 1055 and 1056 give 31 / 32 = 0 and 32 / 32 = 1, while 1024 and
    // 1055 are the two ends of group 0. 2100 with -1100 fits the station rule as 1100 against
    // 1100, but the base rule sees groups 33 and 2.
    const Case cases[] = {
        {1030, 1050, true, false},   {1030, -1040, true, true},   {1030, 1060, false, false},
        {3030, -2020, true, false},  {3030, -3030, true, true},  {3030, -1050, false, false},
        {3030, -2040, false, false}, {3030, 3030, false, false},  {3030, 2020, false, false},
        {2025, -1030, true, false},  {2025, 1030, false, false},  {1100, 1100, true, false},
        {2100, -1100, true, false},  {2100, -2100, true, true},   {2100, 1100, false, false},
        {1055, 1056, false, false},  {1055, -1056, false, false}, {1024, 1055, true, false},
        {1024, -1055, true, true},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(StationFits(k.a, k.b), k.station) << k.a << " " << k.b;
        EXPECT_EQ(BaseFits(k.a, k.b), k.base) << k.a << " " << k.b;
    }
    struct Normal {
        int code, normalised, flag;
    };
    for (const Normal& n : {Normal{2024, 2024, 0}, Normal{-2024, -2024, 0}, Normal{2025, 1025, 1},
                            Normal{-2025, -1025, 1}, Normal{1024, 1024, 0}, Normal{5000, 4000, 1}}) {
        // No row expects 0, so a result that was not written shows.
        station::PortCode out = 0;
        EXPECT_EQ(station::NormalisePortCode(n.code, out), n.flag) << n.code;
        EXPECT_EQ(out, n.normalised) << n.code;
    }
}

TEST(DockingRule, EveryPairOfATableOfCodesFollowsTheRule) {
    const int magnitudes[] = {1024, 1031, 1055, 1056, 1087, 1100, 1999, 2020, 2024, 2025, 2056,
                              2100, 3023, 3024, 3030, 3055, 3056, 3100};
    // 18 magnitudes of both signs make 36 codes and 1296 ordered pairs, so each pair is also asked
    // the other way round.
    std::vector<int> codes;
    for (int m : magnitudes) {
        codes.push_back(m);
        codes.push_back(-m);
    }
    for (int a : codes)
        for (int b : codes) {
            EXPECT_EQ(StationFits(a, b), Fits(a, b, true)) << a << " " << b;
            EXPECT_EQ(BaseFits(a, b), Fits(a, b, false)) << a << " " << b;
        }
}

// A port clump with its transform written out, as the model file carries it.
std::string PortClump(int code, const Mat& m) {
    std::string text = "  clumpbegin\n    tag " + std::to_string(code) + "\n    transform";
    // std::to_string keeps six decimals, so a loaded matrix can differ slightly from `m`; the 1e-5
    // tolerances leave room for that.
    for (double v : m) text += " " + std::to_string(v);
    return text + "\n  clumpend\n";
}

std::string ModuleText(const std::vector<std::pair<int, Mat>>& ports) {
    std::string text = "clumpbegin\n  block 1 0.6 0.8\n";
    // The order of the list matters: the tests use a port's position in it as its slot number.
    for (const auto& [code, m] : ports) text += PortClump(code, m);
    return text + "clumpend\n";
}

void ExpectNear(const Mat& a, const Mat& b, double tolerance, const std::string& what) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << what << " element " << i;
}

// The world frames of the two port clumps meet: origins together, X and Y opposed, Z equal.
void ExpectPortsMeet(const Mat& still, const Mat& moved, const std::string& what) {
    // Each axis is a row of four in the flat matrix; `c` walks its first three elements. Negating
    // X and Y together is a half turn about Z, which keeps the handedness.
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(moved[c], -still[c], 1e-5) << what << " X";
        EXPECT_NEAR(moved[4 + c], -still[4 + c], 1e-5) << what << " Y";
        EXPECT_NEAR(moved[8 + c], still[8 + c], 1e-5) << what << " Z";
        EXPECT_NEAR(moved[12 + c], still[12 + c], 1e-5) << what << " origin";
    }
}

class Docking : public ModelTest {};

TEST_F(Docking, AlignedPortClumpsMeetInWorldSpaceAndUndockingKeepsThePlace) {
    std::mt19937 random(22);
    std::uniform_real_distribution<double> unit(-1, 1);
    auto randomPose = [&] {
        return Pose(unit(random), unit(random), unit(random) + 0.01, 180 * unit(random), unit(random),
                    unit(random), unit(random));
    };
    // Ports as the model files place them: the station module's port 1 and the new module's
    // port 2, of each sign.
    const Mat stillPorts[2] = {Pose(0.3, 1, 0.2, 30, 0.5, 0.1, -0.2), Pose(1, 0, 0, 90, -0.4, 0.3, 0.1)};
    const Mat movedPorts[3] = {Pose(0, 0, 1, 0, 0.1, 0.2, 0.3), Pose(0.2, -1, 0.5, 70, 0, -0.3, 0.4),
                               Pose(1, 1, 1, -40, 0.25, 0, 0)};
    // 1050 and -1050 both share group 0 with the still port's 1030, so the dockings with equal and
    // with opposite signs must end in the same meeting of frames.
    for (int sign : {1, -1}) {
        WriteShape("still.txt", ModuleText({{1024, stillPorts[0]}, {1030, stillPorts[1]}}));
        WriteShape("moved.txt",
                   ModuleText({{1100, movedPorts[0]}, {1200, movedPorts[1]}, {sign * 1050, movedPorts[2]}}));
        ModuleInstance stillType, movedType;
        ASSERT_TRUE(stillType.Load(Type("still.txt", "still.txt")));
        ASSERT_TRUE(movedType.Load(Type("moved.txt", "moved.txt")));
        for (int trial = 0; trial < 10; ++trial) {
            ModuleInstance parent, child;
            ASSERT_TRUE(stillType.CopyTo(&parent));
            ASSERT_TRUE(movedType.CopyTo(&child));
            RwMatrix4d* m = RwCreateMatrix();
            // The parent's near and far clumps get separate poses, so a far child placed with the
            // near result would miss its port.
            for (RwClump* c : {parent.portSet.clump, parent.farPortSet->clump, child.portSet.clump}) {
                ToEngine(randomPose(), m);
                RwTransformClump(c, m, rwREPLACE);
            }
            ToEngine(Pose(unit(random), unit(random), 1, 180 * unit(random), 0, 0, 0), m);
            RwTransformClumpJoint(parent.portSet.clump, m, rwREPLACE);
            RwDestroyMatrix(m);

            // The module that moves makes the call, giving its own slot first and the other
            // module's slot second.
            ASSERT_TRUE(child.AlignPorts(&parent, 2, 1)) << sign << " " << trial;
            EXPECT_EQ(RwGetClumpParent(child.portSet.clump), parent.portSet.clump);
            EXPECT_EQ(RwGetClumpParent(child.farPortSet->clump), parent.farPortSet->clump);
            EXPECT_EQ(parent.portSet.ports[1]->PartnerModule(), &child);
            EXPECT_EQ(child.portSet.ports[2]->PartnerModule(), &parent);
            std::string what = std::to_string(sign) + " " + std::to_string(trial);
            // The expected frames use the matrices written to the file, not the ports' own
            // `frame`, so an error in loading or aligning cannot cancel itself out.
            ExpectPortsMeet(Mul(stillPorts[1], World(parent.portSet.clump)),
                            Mul(movedPorts[2], World(child.portSet.clump)), what);
            ExpectPortsMeet(Mul(stillPorts[1], World(parent.farPortSet->clump)),
                            Mul(movedPorts[2], World(child.farPortSet->clump)), what + " far");

            // Taken while the child still hangs under the parent; once unparented, the child must
            // hold this whole world pose by itself.
            Mat before = World(child.portSet.clump);
            ASSERT_TRUE(parent.Undock(1));
            EXPECT_EQ(RwGetClumpParent(child.portSet.clump), nullptr);
            EXPECT_EQ(parent.portSet.ports[1]->partner, nullptr);
            ExpectNear(World(child.portSet.clump), before, 1e-5, what + " undocked");
            EXPECT_FALSE(parent.Undock(1));
        }
    }
}

TEST_F(Docking, RefusedDockingsChangeNothing) {
    // 1030 and 1040 share group 0 and 1100 is in group 2, so slots 0 and 1 fit each other and slot
    // 2 fits neither.
    WriteShape("a.txt", ModuleText({{1030, Pose(1, 0, 0, 0, 0.5, 0, 0)}, {1040, Pose(0, 1, 0, 90, -0.5, 0, 0)},
                                    {1100, Pose(0, 0, 1, 90, 0, 0.3, 0)}}));
    ModuleInstance type;
    ASSERT_TRUE(type.Load(Type("a.txt")));
    ModuleInstance a, b, c;
    ASSERT_TRUE(type.CopyTo(&a));
    ASSERT_TRUE(type.CopyTo(&b));
    ASSERT_TRUE(type.CopyTo(&c));
    ModulePort* pa = a.portSet.ports[0];
    ModulePort* pb = b.portSet.ports[0];
    // 1030 fits 1030 under the station rule, so the codes cannot be the reason for this refusal.
    EXPECT_FALSE(pa->Dock(pa));                  // itself
    EXPECT_FALSE(b.AlignPorts(&a, 0, 2));        // groups 0 and 2
    EXPECT_FALSE(b.AlignPorts(&a, 0, 12));       // outside the slots
    EXPECT_FALSE(b.AlignPorts(&a, 3, 0));        // an empty slot
    EXPECT_FALSE(b.AlignPorts(&a, -1, 0));
    ASSERT_TRUE(b.AlignPorts(&a, 0, 1));
    Mat docked = World(b.portSet.clump);
    // The same slots docked for `b` just above, so the occupied port is what stops `c`.
    EXPECT_FALSE(c.AlignPorts(&a, 0, 1));  // a docked port
    EXPECT_FALSE(c.AlignPorts(&b, 1, 0));
    ModulePort lone;
    lone.code = 1030;
    EXPECT_FALSE(lone.Dock(c.portSet.ports[1]));  // no module clump
    EXPECT_EQ(RwGetClumpParent(c.portSet.clump), nullptr);
    // A tolerance of 0 asks for exactly equal elements: the refused calls may not even recompute
    // the pose.
    ExpectNear(World(b.portSet.clump), docked, 0, "docked");
    // A docked port does not turn; nor does a free one asked for the flag it has.
    Mat frame = FromEngine(pb->frame);
    // The port's orientation is 1 here, so 0 asks for a real change and the docking is what
    // prevents it.
    pb->Flip(0);
    ExpectNear(FromEngine(pb->frame), frame, 0, "docked flip");
    EXPECT_EQ(pb->orientation, 1);
    ModulePort* free = c.portSet.ports[2];
    Mat freeFrame = FromEngine(free->frame);
    free->Flip(0);
    ExpectNear(FromEngine(free->frame), freeFrame, 0, "same flag");
    free->Flip(1);
    EXPECT_NEAR(FromEngine(free->frame)[0], -freeFrame[0], 0);
    EXPECT_NEAR(FromEngine(free->frame)[8], freeFrame[8], 0);
    // Undocking a free port does nothing.
    EXPECT_FALSE(c.portSet.ports[0]->Undock());
    // Parts `a` and `b` before the locals are destroyed, so neither goes while their clumps are
    // still linked.
    a.Undock(1);
}

}  // namespace
