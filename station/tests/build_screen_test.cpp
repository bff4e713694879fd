#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine_watch.h"
#include "framework/buttons.h"
#include "framework/quicktime.h"
#include "station/build_screen.h"
#include "station/command_arguments.h"
#include "station/station_services.h"
#include "station_window_fixture.h"

using namespace station_test;
using station::BuildScreen;
using station::ModuleInstance;
using station::StationNode;

namespace {

// The application as the screen sees it: commands recorded, argument blocks taken over, a
// station file opened on 3600.
struct App : framework::CommandTarget {
    std::vector<std::pair<int32_t, int32_t>> commands;
    std::vector<int32_t> blocks;  // the first word of each block handed over
    station::StationModel* model = nullptr;
    std::string stationToOpen;
    void Command(int32_t cmd, int32_t arg) override {
        commands.emplace_back(cmd, arg);
        if (cmd == 5) {
            auto block = static_cast<framework::HGLOBAL>(station::CommandObject(arg));
            if (block) {
                blocks.push_back(*static_cast<int32_t*>(framework::LockHandle(block)));
                framework::UnlockHandle(block);
                framework::FreeHandle(block);
            }
        }
        if (cmd == 3600 && !stationToOpen.empty()) {
            BuildScreen::ReleaseStationMatrix();
            EXPECT_TRUE(model->LoadStation(stationToOpen.c_str()));
        }
    }
    void Notify(int32_t, framework::Pane*) override {}
};

struct Services : station::StationServices {
    station::StationModel* model = nullptr;
    std::vector<int32_t> alerts;
    station::StationModel& Model() override { return *model; }
    int32_t ShowAlert(int32_t number) override {
        alerts.push_back(number);
        return 1;
    }
    station::RenderView* WorkAreaView() override { return nullptr; }
    int32_t DisplayDepth() override { return 16; }
};

using shapes::Vec;
shapes::Port At(int code, Vec at, Vec outward) { return model_test::Port(code, at, outward); }

// A hub with five ports 0.05 off its faces: +X, -X, +Y (a group of its own), -Y, and one on
// the +X face pointing back under whatever is docked at +X.
shapes::Module Hub() {
    return BlockModule(1, {At(1030, {0.55, 0, 0}, {1, 0, 0}), At(1030, {-0.55, 0, 0}, {-1, 0, 0}),
                           At(1100, {0, 0.55, 0}, {0, 1, 0}), At(1040, {0, -0.55, 0}, {0, -1, 0}),
                           At(1030, {0.55, 0, 0.3}, {1, 0, -1})});
}
// An arm 2 long with a port off each end.
shapes::Module Arm() {
    shapes::Module m;
    shapes::Body b;
    b.size = {0.5, 2, 0.5};
    b.colour = {0.9, 0.6, 0.2};
    m.bodies.push_back(b);
    m.ports = {At(1030, {0, -1.05, 0}, {0, -1, 0}), At(1030, {0, 1.05, 0}, {0, 1, 0})};
    return m;
}
// ":A:B.LST" is the file A\\B.LST under the program's folder, matched without regard to case.
bool ResolveAnyCase(const char* mediaPath, char* out) {
    std::string relative = mediaPath[0] == ':' ? mediaPath + 1 : mediaPath;
    for (char& c : relative)
        if (c == ':') c = '\\';
    std::string path = win32::WindowsPath(KV3_APP_DIR) + "\\" + relative;
    std::snprintf(out, framework::kPathSize, "%s", path.c_str());
    std::string linux = win32::LinuxPath(path.c_str());
    return !linux.empty() && std::filesystem::exists(linux);
}

enum Row { kHub, kArm, kBroken };

// Button centres on the screen.
constexpr int kAddX = 619, kAddY = 422, kRemoveX = 619, kRemoveY = 464;
constexpr int kPortModeX = 505, kPortModeY = 422, kModuleModeX = 505, kModuleModeY = 464;
constexpr int kInfoX = 527, kInfoY = 200;

class BuildScreens : public StationWindow {
protected:
    void SetUp() override {
        StationWindow::SetUp();
        const std::string app = KV3_APP_DIR;
        ASSERT_TRUE(std::filesystem::exists(app + "/MEDIA/SCREENS/MODLIST/CONTROLS.PIC")) << "no sample media in " << app;
        controls_test::g_mediaRoot = app;
        framework::SetMediaPathResolver(ResolveAnyCase);
        win32::SetProgramPathForTest((app + "/KV3").c_str());
        ASSERT_EQ(framework::QuickTimeInitialize(), 0);
        services.model = model;
        station::SetServices(&services);
        application.model = model;
        BuildScreen::ReleaseStationMatrix();
        station::BuildScreenState() = {};
    }
    void TearDown() override {
        delete window;
        window = nullptr;
        screen = nullptr;
        station::SetServices(nullptr);
        BuildScreen::ReleaseStationMatrix();
        framework::QuickTimeTerminate();
        win32::SetProgramPathForTest(nullptr);
        StationWindow::TearDown();
    }
    void FixtureCatalogue() {
        Catalogue({Type("HUB", Hub()), Type("ARM", Arm()),
                   station::CreateModuleDescriptor("BROKEN", "NOFILE.SHP", "", "NONE", "",
                                                   (win32::WindowsPath(folder.path()) + "\\").c_str())});
        descriptors.push_back(model->catalogue[kBroken].descriptor);
    }

    // The screen made and shown as the screen switch does it.
    BuildScreen* Host(framework::HGLOBAL block = nullptr) {
        screen = static_cast<BuildScreen*>(BuildScreen::Create(block));
        screen->id = station::kBuildScreenId;
        screen->SetWindow(window);
        screen->listener = &application;
        screen->SetRect(0, 0, 640, 480);
        EXPECT_TRUE(screen->CreatePanes() && screen->CreateResources());
        EXPECT_TRUE(screen->LoadResources());
        EXPECT_TRUE(screen->PrepareShow());
        EXPECT_EQ(window->transitionEffect, 13);  // at the next paint
        EXPECT_EQ(window->transitionMs, 1000);
        EXPECT_TRUE(screen->Layout());
        screen->SetVisible(true, 0);
        screen->SetEnabled(true, 0);
        window->SetRootPane(screen);
        screen->Activate();
        Pump();
        return screen;
    }
    void Leave() {
        window->DeleteRootPane();
        screen = nullptr;
    }
    station::ModuleView* View() { return static_cast<station::ModuleView*>(screen->FindChild(1)); }
    station::ModelView* Preview() { return static_cast<station::ModelView*>(screen->FindChild(2)); }
    bool Enabled(int id) { return screen->FindChild(id)->enabled; }
    void Click(int x, int y) {
        Press(x, y);
        Release(x, y);
        Pump();
    }
    void ClickRow(int row) { Click(450, 55 + 14 * row); }
    // What the view reports when a clump is picked on it.
    void Pick(station::RenderView* view, RwClump* clump) {
        ASSERT_NE(clump, nullptr);
        view->pickedClump = clump;
        screen->Command(station::kClumpPicked, station::CommandArgument(view));
    }
    ModuleInstance* Proto(int row) { return &model->catalogue[row]; }
    ModuleInstance* Module(StationNode* node) { return station::NodeModule(node); }
    int Nodes() {
        int n = 0;
        for (StationNode* node = station::StationTree::First(model->tree); node; node = station::StationTree::Next(node)) ++n;
        return n;
    }

    Services services;
    App application;
    BuildScreen* screen = nullptr;
};

RwMaterial* MaterialOf(RwClump* marker) {
    RwMaterial* found = nullptr;
    RwForAllPolygonsInClump(
        marker,
        [](RwPolygon3d* p, void* data) -> RwPolygon3d* {
            *static_cast<RwMaterial**>(data) = RwGetPolygonMaterial(p);
            return nullptr;
        },
        &found);
    return found;
}
bool Highlighted(RwClump* marker) { return MaterialOf(marker) == station::PortMarkerMaterial(true); }

RwV3d Origin(RwClump* clump) {
    RwV3d o{};
    RwGetClumpOrigin(clump, &o);
    return o;
}

// The point or direction (w = 0) given in a clump's coordinates, in the world's.
std::array<double, 3> InWorld(const Mat& world, double x, double y, double z, double w) {
    std::array<double, 3> r{};
    for (int j = 0; j < 3; ++j) r[j] = x * world[j] + y * world[4 + j] + z * world[8 + j] + w * world[12 + j];
    return r;
}

// Everything a failed add must leave as it was: the tree, the view's scene and every clump
// in it, and every port's partner.
struct Snapshot {
    std::vector<std::pair<ModuleInstance*, int>> nodes;
    std::vector<RwClump*> topLevel, clumps;
    std::vector<const void*> partners;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(station::StationModel* model, station::RenderView* view) {
    Snapshot s;
    for (StationNode* n = station::StationTree::First(model->tree); n; n = station::StationTree::Next(n)) {
        s.nodes.emplace_back(station::NodeModule(n), n->depth);
        for (station::ModulePort* p : station::NodeModule(n)->portSet.ports) s.partners.push_back(p ? p->partner : nullptr);
    }
    s.topLevel = TopLevel(view->scene);
    RwForAllClumpsInScene(
        view->scene,
        [](RwClump* c, void* data) -> RwClump* {
            static_cast<std::vector<RwClump*>*>(data)->push_back(c);
            return c;
        },
        &s.clumps);
    return s;
}

int BoxState(ModuleInstance* module) {
    for (RwClump* c = RwGetFirstChildClump(module->portSet.clump); c; c = RwGetNextClump(c))
        if (RwGetClumpTag(c) == station::kSelectionBoxTag) return RwGetClumpState(c);
    return -1;
}

}  // namespace

// From an empty station: a catalogue row previews its module with hidden markers and enables
// add, which makes the root. Then a preview port shows exactly the station's free ports that
// fit it; a station port enables add; another preview port takes that back; add docks a
// copy whose port meets the station's.
TEST_F(BuildScreens, AnEmptyStationGetsARootThenModulesDockPortToPort) {
    FixtureCatalogue();
    Host();
    EXPECT_EQ(screen->list->listView->rowCount, 3);
    const framework::ListView* rows = screen->list->listView;
    EXPECT_EQ(rows->fontId, 2);
    EXPECT_EQ(rows->fontSize, 12);
    EXPECT_EQ(rows->textColour.green, 65535);
    EXPECT_EQ(rows->textColour.red, 0);
    EXPECT_EQ(rows->selectedTextColour.red, 65535);
    EXPECT_EQ(rows->selectedTextColour.green, 65535);
    EXPECT_EQ(rows->selectedBackColour.red + rows->selectedBackColour.green + rows->selectedBackColour.blue, 0);
    for (int id = 0; id <= 12; ++id) {
        ASSERT_NE(screen->FindChild(id), nullptr) << id;
        EXPECT_EQ(screen->FindChild(id)->cursorId, 1) << id;
    }
    EXPECT_FALSE(Enabled(8));
    EXPECT_FALSE(Enabled(7));
    EXPECT_FALSE(Enabled(4));

    ClickRow(kHub);
    EXPECT_EQ(station::BuildScreenState().catalogueSelection, kHub);
    EXPECT_EQ(Preview()->targetClump, Proto(kHub)->portSet.clump);
    ASSERT_EQ(Markers(Preview()->targetClump).size(), 5u);
    for (RwClump* m : Markers(Preview()->targetClump)) EXPECT_EQ(RwGetClumpState(m), station::kClumpHidden);
    EXPECT_TRUE(Enabled(8));
    EXPECT_TRUE(Enabled(4));

    Click(kAddX, kAddY);
    ASSERT_EQ(Nodes(), 1);
    ModuleInstance* hub = Module(model->tree->first);
    EXPECT_EQ(hub->state, 0);
    EXPECT_NE(hub, Proto(kHub));
    EXPECT_EQ(View()->targetClump, hub->portSet.clump);
    EXPECT_EQ(TopLevel(View()->scene), std::vector<RwClump*>{hub->portSet.clump});
    for (RwClump* m : Markers(hub->portSet.clump)) EXPECT_EQ(RwGetClumpState(m), station::kClumpHidden);
    EXPECT_FALSE(Enabled(8));

    ClickRow(kArm);
    EXPECT_EQ(Preview()->targetClump, Proto(kArm)->portSet.clump);
    for (RwClump* m : Markers(Preview()->targetClump)) EXPECT_EQ(RwGetClumpState(m), station::kClumpShown);
    EXPECT_FALSE(Enabled(8));

    // Code 1030 fits the hub's 1030s and its 1040 (the same group of 32), not its 1100.
    Pick(Preview(), MarkerOf(Proto(kArm), 0));
    EXPECT_EQ(screen->previewMarker, MarkerOf(Proto(kArm), 0));
    EXPECT_TRUE(Highlighted(screen->previewMarker));
    const int fits[] = {2, 2, 1, 2, 2};
    for (int slot = 0; slot < 5; ++slot) EXPECT_EQ(RwGetClumpState(MarkerOf(hub, slot)), fits[slot]) << slot;
    EXPECT_FALSE(Enabled(8));

    Pick(View(), MarkerOf(hub, 0));
    EXPECT_EQ(screen->stationMarker, MarkerOf(hub, 0));
    EXPECT_TRUE(Highlighted(MarkerOf(hub, 0)));
    EXPECT_TRUE(Enabled(8));
    Pick(Preview(), MarkerOf(Proto(kArm), 1));
    EXPECT_EQ(screen->stationMarker, nullptr);
    EXPECT_FALSE(Highlighted(MarkerOf(hub, 0)));
    EXPECT_FALSE(Highlighted(MarkerOf(Proto(kArm), 0)));
    EXPECT_FALSE(Enabled(8));

    Pick(Preview(), MarkerOf(Proto(kArm), 0));
    Pick(View(), MarkerOf(hub, 0));
    Click(kAddX, kAddY);
    ASSERT_EQ(Nodes(), 2) << ::testing::PrintToString(controls_test::ShownMessages()) << services.alerts.size();
    StationNode* armNode = model->tree->first->firstChild;
    ASSERT_NE(armNode, nullptr);
    ModuleInstance* arm = Module(armNode);
    EXPECT_EQ(armNode->depth, 1);
    EXPECT_EQ(arm->state, 10);
    EXPECT_EQ(arm->descriptor, Proto(kArm)->descriptor);
    EXPECT_EQ(hub->portSet.ports[0]->partner, arm->portSet.ports[0]);
    EXPECT_EQ(arm->portSet.ports[0]->partner, hub->portSet.ports[0]);
    EXPECT_EQ(RwGetClumpParent(arm->portSet.clump), hub->portSet.clump);
    EXPECT_EQ(TopLevel(View()->scene), std::vector<RwClump*>{hub->portSet.clump});
    // By hand: the arm's end port sits on the hub's +X port facing it, so the arm's centre is
    // (0.55 + 1.05, 0, 0) in the hub's frame and its +Y axis is the hub's +X.
    const Mat hubWorld = model_test::World(hub->portSet.clump), armWorld = model_test::World(arm->portSet.clump);
    const auto centre = InWorld(hubWorld, 1.6, 0, 0, 1), axis = InWorld(hubWorld, 1, 0, 0, 0);
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(armWorld[12 + j], centre[j], 1e-4) << j;
        EXPECT_NEAR(armWorld[4 + j], axis[j], 1e-4) << j;
    }
    const RwV3d met = Origin(MarkerOf(hub, 0)), moved = Origin(MarkerOf(arm, 0));
    EXPECT_NEAR(met.x, moved.x, 1e-4);
    EXPECT_NEAR(met.y, moved.y, 1e-4);
    EXPECT_NEAR(met.z, moved.z, 1e-4);
    EXPECT_EQ(screen->previewMarker, nullptr);
    EXPECT_EQ(screen->stationMarker, nullptr);
    EXPECT_FALSE(Enabled(8));
    for (RwClump* m : Markers(hub->portSet.clump)) EXPECT_EQ(RwGetClumpState(m), station::kClumpHidden);
    EXPECT_TRUE(services.alerts.empty());
    EXPECT_TRUE(controls_test::ShownMessages().empty());
}

// A docking that collides shows alert 2; one whose ports do not fit shows 10004. Each leaves
// the station exactly as it was; a clear docking beside them goes through.
TEST_F(BuildScreens, RefusedDockingsLeaveTheStationAsItWas) {
    FixtureCatalogue();
    StationNode* root = Dock(kHub);
    Dock(kArm, root, 0, 0);
    ModuleInstance* hub = Module(root);
    Host();
    struct Case {
        const char* name;
        int row, previewPort, stationPort;
        std::vector<int32_t> alerts;
        std::vector<std::string> messages;
    } const cases[] = {
        {"collision", kArm, 0, 4, {2}, {}},
        {"ports that do not fit", kArm, 0, 2, {}, {"Failed to dock specified modules"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        win32::HeadlessClearShown();
        services.alerts.clear();
        ClickRow(k.row);
        Pick(Preview(), MarkerOf(Proto(k.row), k.previewPort));
        Pick(View(), MarkerOf(hub, k.stationPort));
        ASSERT_TRUE(Enabled(8));
        const Snapshot before = Take(model, View());
        Click(kAddX, kAddY);
        EXPECT_EQ(services.alerts, k.alerts);
        EXPECT_EQ(controls_test::ShownMessages(), k.messages);
        EXPECT_TRUE(Take(model, View()) == before);
    }
    // A port of a module outside the station would make a second root: refused.
    ModuleInstance loose;
    ASSERT_TRUE(Proto(kHub)->CopyTo(&loose));
    win32::HeadlessClearShown();
    ClickRow(kArm);
    Pick(Preview(), MarkerOf(Proto(kArm), 0));
    Pick(View(), MarkerOf(&loose, 1));
    const Snapshot before = Take(model, View());
    Click(kAddX, kAddY);
    EXPECT_EQ(controls_test::ShownMessages(), std::vector<std::string>{"Failed to dock specified modules"});
    EXPECT_TRUE(Take(model, View()) == before);
    EXPECT_EQ(loose.portSet.ports[1]->partner, nullptr);

    ClickRow(kArm);
    Pick(Preview(), MarkerOf(Proto(kArm), 0));
    Pick(View(), MarkerOf(hub, 1));
    Click(kAddX, kAddY);
    EXPECT_EQ(Nodes(), 3);
    EXPECT_NE(hub->portSet.ports[1]->partner, nullptr);
}

// Whichever engine matrix the add cannot make, the add either docks or leaves the station
// exactly as it was: a failed copy shows 10001 and 10004, a collision test that cannot run
// (its world matrix) shows 1005.
TEST_F(BuildScreens, AnAddThatRunsOutOfMatricesLeavesTheStationAsItWas) {
    FixtureCatalogue();
    StationNode* root = Dock(kHub);
    ModuleInstance* hub = Module(root);
    Host();
    ClickRow(kArm);
    const std::string copyFailed = "Failed to init module from file: " + std::string(Proto(kArm)->descriptor->modelFile);
    bool untested = false, copyFailure = false, docked = false;
    for (int makes = 0; makes < 40 && !docked; ++makes) {
        SCOPED_TRACE(makes);
        win32::HeadlessClearShown();
        Pick(Preview(), MarkerOf(Proto(kArm), 0));
        Pick(View(), MarkerOf(hub, 0));
        const Snapshot before = Take(model, View());
        engine_watch::FailAfter(engine_watch::kMatrix, makes);
        screen->Command(station::kAddModule, 0);
        engine_watch::Reset();
        const std::vector<std::string> shown = controls_test::ShownMessages();
        docked = Nodes() == 2;
        if (docked) {
            EXPECT_TRUE(shown.empty());
            break;
        }
        EXPECT_TRUE(Take(model, View()) == before);
        EXPECT_EQ(hub->portSet.ports[0]->partner, nullptr);
        if (shown == std::vector<std::string>{"Insufficent memory for operation"}) untested = true;
        else if (shown == std::vector<std::string>{copyFailed, "Failed to dock specified modules"}) copyFailure = true;
        else ADD_FAILURE() << ::testing::PrintToString(shown);
    }
    EXPECT_TRUE(docked);
    EXPECT_TRUE(untested);
    EXPECT_TRUE(copyFailure);
    EXPECT_TRUE(services.alerts.empty());
}

// In module mode a picked module shows the boxes of its subtree, also when the pick hit one
// of its markers; remove takes the subtree out of the tree and the scene and frees the
// parent's port, whose marker then fits again. A module of state 30 cannot be picked;
// removing the root empties the station.
TEST_F(BuildScreens, ModuleModeSelectsAndRemovesABranch) {
    FixtureCatalogue();
    StationNode* root = Dock(kHub);
    StationNode* first = Dock(kArm, root, 0, 0);
    StationNode* second = Dock(kArm, first, 0, 1);
    StationNode* side = Dock(kArm, root, 0, 1);
    ModuleInstance *hub = Module(root), *arm1 = Module(first), *arm2 = Module(second), *arm3 = Module(side);
    Host();
    ClickRow(kArm);
    Click(kModuleModeX, kModuleModeY);
    EXPECT_EQ(screen->mode, 1);
    EXPECT_EQ(screen->FindChild(5)->state, 1);
    EXPECT_EQ(screen->FindChild(6)->state, 1);
    EXPECT_FALSE(Enabled(8));
    EXPECT_FALSE(Enabled(7));
    Pick(Preview(), MarkerOf(Proto(kArm), 0));  // not the station view: nothing
    EXPECT_EQ(station::BuildScreenState().selectedModule, nullptr);

    Pick(View(), MarkerOf(arm1, 1));
    EXPECT_EQ(station::BuildScreenState().selectedModule, arm1);
    EXPECT_EQ(station::BuildScreenState().selectedNode, first);
    EXPECT_EQ(BoxState(arm1), 2);
    EXPECT_EQ(BoxState(arm2), 2);
    EXPECT_EQ(BoxState(hub), 1);
    EXPECT_EQ(BoxState(arm3), 1);
    EXPECT_TRUE(Enabled(7));
    ExpectScreenMatches("build_module_mode.png");

    int clumpsBefore = static_cast<int>(Take(model, View()).clumps.size());
    int branchClumps = 0;
    station::ForClumpHierarchy(arm1->portSet.clump, [&](RwClump*) { ++branchClumps; });
    const int beeps = win32::HeadlessBeepCount();
    Click(kRemoveX, kRemoveY);
    EXPECT_EQ(win32::HeadlessBeepCount(), beeps + 1);
    EXPECT_EQ(Nodes(), 2);
    EXPECT_EQ(model->tree->first, root);
    EXPECT_EQ(root->firstChild, side);
    EXPECT_EQ(hub->portSet.ports[0]->partner, nullptr);
    EXPECT_NE(hub->portSet.ports[1]->partner, nullptr);
    EXPECT_EQ(TopLevel(View()->scene), std::vector<RwClump*>{hub->portSet.clump});
    EXPECT_EQ(static_cast<int>(Take(model, View()).clumps.size()), clumpsBefore - branchClumps);
    EXPECT_EQ(station::BuildScreenState().selectedModule, nullptr);
    EXPECT_FALSE(Enabled(7));

    // Back in port mode the freed port fits the arm again.
    Click(kPortModeX, kPortModeY);
    EXPECT_EQ(screen->mode, 0);
    Pick(Preview(), MarkerOf(Proto(kArm), 0));
    EXPECT_EQ(RwGetClumpState(MarkerOf(hub, 0)), station::kClumpShown);
    EXPECT_EQ(RwGetClumpState(MarkerOf(hub, 1)), station::kClumpHidden);  // still docked

    Click(kModuleModeX, kModuleModeY);
    arm3->state = 30;
    Pick(View(), arm3->portSet.clump);
    EXPECT_EQ(station::BuildScreenState().selectedModule, nullptr);
    EXPECT_EQ(BoxState(arm3), 1);
    EXPECT_FALSE(Enabled(7));

    Pick(View(), hub->portSet.clump);
    EXPECT_EQ(BoxState(hub), 2);
    EXPECT_EQ(BoxState(arm3), 2);
    Click(kRemoveX, kRemoveY);
    EXPECT_EQ(Nodes(), 0);
    EXPECT_EQ(View()->targetClump, nullptr);
    EXPECT_EQ(View()->module, nullptr);
    EXPECT_TRUE(TopLevel(View()->scene).empty());

    // An empty station again: a row enables add.
    Click(kPortModeX, kPortModeY);
    ClickRow(kHub);
    EXPECT_TRUE(Enabled(8));
}

// Switching back to port mode hides the selection's boxes and clears it.
TEST_F(BuildScreens, SwitchingModesDisablesAddAndRemove) {
    FixtureCatalogue();
    StationNode* root = Dock(kHub);
    StationNode* arm = Dock(kArm, root, 0, 0);
    Host();
    ClickRow(kArm);
    Pick(Preview(), MarkerOf(Proto(kArm), 0));
    Pick(View(), MarkerOf(Module(root), 1));
    ASSERT_TRUE(Enabled(8));
    Click(kPortModeX, kPortModeY);  // already in port mode: nothing
    EXPECT_TRUE(Enabled(8));
    Click(kModuleModeX, kModuleModeY);
    EXPECT_FALSE(Enabled(8));
    Pick(View(), Module(arm)->portSet.clump);
    EXPECT_TRUE(Enabled(7));
    EXPECT_EQ(BoxState(Module(arm)), 2);
    Click(kModuleModeX, kModuleModeY);  // already in module mode: nothing
    EXPECT_TRUE(Enabled(7));
    Click(kPortModeX, kPortModeY);
    EXPECT_EQ(screen->FindChild(5)->state, 0);
    EXPECT_EQ(screen->FindChild(6)->state, 0);
    EXPECT_FALSE(Enabled(7));
    EXPECT_EQ(BoxState(Module(arm)), 1);
    EXPECT_EQ(station::BuildScreenState().selectedModule, nullptr);
    EXPECT_EQ(station::BuildScreenState().selectedNode, nullptr);
}

// Held, a zoom button moves the station at once, then on every step more than 500 ms later;
// each step takes 4% (4 x 1.01%) off the distance.
TEST_F(BuildScreens, ZoomButtonsRepeatWhileHeld) {
    FixtureCatalogue();
    Dock(kHub);
    Host();
    RwClump* hub = Module(model->tree->first)->portSet.clump;
    auto distance = [&] { return 3.0 - Origin(hub).z; };
    ASSERT_NEAR(distance(), 3.0, 1e-5);
    double expected = 3.0;
    struct Step {
        uint32_t tick;
        bool zooms;
    } const steps[] = {{10000, true}, {10300, false}, {10500, false}, {10501, true}, {10502, true}, {10503, true}};
    for (const Step& s : steps) {
        Clock(s.tick);
        if (s.tick == 10000) Press(11, 56);
        else Move(11, 56);
        if (s.zooms) expected -= 0.0404 * expected;
        EXPECT_NEAR(distance(), expected, 1e-4) << s.tick;
    }
    Release(11, 56);
    Clock(11000);
    Move(11, 56);
    EXPECT_NEAR(distance(), expected, 1e-4);

    // The preview's buttons move the preview the other way.
    ClickRow(kArm);
    RwClump* arm = Proto(kArm)->portSet.clump;
    const double before = 3.0 - Origin(arm).z;
    Clock(12000);
    Click(628, 223);
    EXPECT_NEAR(3.0 - Origin(arm).z, before * 1.0404, 1e-4);
}

// The information button hands the selected row to the application in a block before asking
// for screen 32003; a block given to the factory selects its row.
TEST_F(BuildScreens, TheSelectedRowTravelsInArgumentBlocks) {
    FixtureCatalogue();
    Host();
    ClickRow(kArm);
    application.commands.clear();
    Click(kInfoX, kInfoY);
    ASSERT_EQ(application.commands.size(), 2u);
    EXPECT_EQ(application.commands[0].first, 5);
    EXPECT_EQ(application.commands[1], std::make_pair(4, 32003));
    EXPECT_EQ(application.blocks, std::vector<int32_t>{kArm});
    Leave();

    station::BuildScreenState().catalogueSelection = framework::kNoSelection;
    framework::HGLOBAL block = framework::AllocHandle(4);
    *static_cast<int32_t*>(framework::LockHandle(block)) = kArm;
    framework::UnlockHandle(block);
    Host(block);
    framework::FreeHandle(block);
    EXPECT_EQ(screen->list->GetSelection(), kArm);
    EXPECT_EQ(Preview()->targetClump, Proto(kArm)->portSet.clump);
    framework::HGLOBAL saved = framework::AllocHandle(4);
    screen->SaveState(saved);
    EXPECT_EQ(*static_cast<int32_t*>(framework::LockHandle(saved)), kArm);
    framework::UnlockHandle(saved);
    framework::FreeHandle(saved);
    Leave();

    // A block too short for a row changes nothing.
    block = framework::AllocHandle(2);
    Host(block);
    framework::FreeHandle(block);
    EXPECT_EQ(screen->list->GetSelection(), kArm);
    Leave();

    // A row beyond the catalogue (handed back from elsewhere) shows nothing.
    block = framework::AllocHandle(4);
    *static_cast<int32_t*>(framework::LockHandle(block)) = 9;
    framework::UnlockHandle(block);
    Host(block);
    framework::FreeHandle(block);
    screen->Command(station::kShowCatalogueModule, 0);
    EXPECT_EQ(Preview()->targetClump, nullptr);
    EXPECT_FALSE(Enabled(8));
}

// A module type whose model does not load shows 10001 with its path and adds nothing; a
// catalogue of nothing else leaves the screen usable with add disabled.
TEST_F(BuildScreens, AnUnloadableModuleIsNeverAdded) {
    Catalogue({station::CreateModuleDescriptor("BROKEN", "NOFILE.SHP", "", "NONE", "",
                                               (win32::WindowsPath(folder.path()) + "\\").c_str())});
    descriptors.push_back(model->catalogue[0].descriptor);
    Host();
    ClickRow(0);
    const std::string path = std::string(model->catalogue[0].descriptor->modelFile);
    EXPECT_EQ(controls_test::ShownMessages(), std::vector<std::string>{"Failed to init module from file: " + path});
    EXPECT_EQ(Preview()->targetClump, nullptr);
    EXPECT_FALSE(Enabled(8));
    Click(kAddX, kAddY);
    EXPECT_EQ(Nodes(), 0);
    EXPECT_TRUE(application.commands.empty());
    // Asked directly, the copy of the root fails: its message, and the program ends.
    screen->Command(station::kAddModule, 0);
    EXPECT_EQ(Nodes(), 0);
    EXPECT_EQ(controls_test::ShownMessages().size(), 2u);
    ASSERT_FALSE(application.commands.empty());
    EXPECT_EQ(application.commands.back(), std::make_pair(2, 0));
}

// The station keeps its orientation and the list its row when the screen is left and made
// again, also after a station was opened on the screen (which discards the build matrix).
TEST_F(BuildScreens, LeavingAndReturningKeepsTheOrientationAndTheRow) {
    FixtureCatalogue();
    StationNode* root = Dock(kHub);
    Dock(kArm, root, 0, 0);
    const std::string file = folder / "SAVED.KVS";
    ASSERT_TRUE(model->SaveStation(win32::WindowsPath(file).c_str()));
    Host();
    ClickRow(kArm);
    RwClump* hub = Module(root)->portSet.clump;
    const Mat placed = model_test::World(hub);
    Press(205, 273);  // a drag from the station's centre turns it
    Move(240, 290);
    Release(240, 290);
    const Mat turned = model_test::World(hub);
    ASSERT_GT(std::abs(turned[0] - placed[0]), 0.01);
    Leave();
    Host();
    ExpectMatNear(model_test::World(hub), turned);
    EXPECT_EQ(screen->list->GetSelection(), kArm);
    EXPECT_EQ(Preview()->targetClump, Proto(kArm)->portSet.clump);

    // Opening a station on the screen shows the new one, and forgets the picked ports.
    Pick(Preview(), MarkerOf(Proto(kArm), 0));
    Pick(View(), MarkerOf(Module(root), 1));
    application.stationToOpen = win32::WindowsPath(file);
    const int beeps = win32::HeadlessBeepCount();
    screen->Command(station::kOpenStationCommand, 0);
    EXPECT_EQ(win32::HeadlessBeepCount(), beeps + 1);
    ASSERT_EQ(Nodes(), 2) << ::testing::PrintToString(controls_test::ShownMessages());
    RwClump* opened = Module(model->tree->first)->portSet.clump;
    EXPECT_EQ(View()->targetClump, opened);
    EXPECT_EQ(TopLevel(View()->scene), std::vector<RwClump*>{opened});
    EXPECT_FALSE(Enabled(8));
    EXPECT_EQ(screen->stationMarker, nullptr);
    EXPECT_EQ(screen->previewMarker, nullptr);
    EXPECT_FALSE(Highlighted(MarkerOf(Proto(kArm), 0)));
    Pick(Preview(), MarkerOf(Proto(kArm), 1));  // nothing of the old station is touched
    EXPECT_EQ(screen->stationMarker, nullptr);
    Press(205, 273);
    Move(180, 250);
    Release(180, 250);
    const Mat again = model_test::World(opened);
    Leave();
    Host();
    ExpectMatNear(model_test::World(opened), again);
}

// Turned while the far model shows, the station keeps that orientation too.
TEST_F(BuildScreens, TheOrientationOfTheFarModelIsKept) {
    Catalogue({Type("HUB", Hub(), true)});
    ModuleInstance* hub = Module(Dock(0));
    Host();
    for (int i = 0; i < 12; ++i) screen->Command(station::kStationZoomOut, 0);  // 3 x 1.0404^12 > 4.5
    ASSERT_EQ(View()->targetClump, hub->farPortSet->clump);
    const Mat before = model_test::World(hub->farPortSet->clump);
    Press(205, 273);
    Move(240, 290);
    Release(240, 290);
    const Mat turned = model_test::World(hub->farPortSet->clump);
    ASSERT_GT(std::abs(turned[0] - before[0]), 0.01);
    Leave();
    Host();
    ExpectMatNear(model_test::World(hub->portSet.clump), turned);
}

namespace {

// A fresh model of the sample catalogue and the default station.
void LoadSampleStation(station::StationModel*& model, Services& services, App& application) {
    struct Quiet : framework::CommandTarget {
        void Command(int32_t, int32_t) override {}
        void Notify(int32_t, framework::Pane*) override {}
    } quiet;
    delete model;
    model = new station::StationModel;
    services.model = model;
    application.model = model;
    BuildScreen::ReleaseStationMatrix();
    ASSERT_TRUE(model->LoadModuleCatalogue(&quiet, nullptr));
    ASSERT_GE(model->moduleCount, 12) << ::testing::PrintToString(controls_test::ShownMessages());
    ASSERT_TRUE(model->LoadStation(win32::WindowsPath(std::string(KV3_APP_DIR) + "/STATIONS/NEW_STATION.KVS").c_str()));
}

// Whether the module's model file is `name` in its list folder.
bool MadeFrom(const ModuleInstance* module, const std::string& name) {
    const std::string file = module->descriptor->modelFile;
    return file.size() > name.size() && file.ends_with(name) &&
           std::strchr("\\:/", file[file.size() - name.size() - 1]) != nullptr;
}

ModuleInstance* StationModule(station::StationModel* model, const std::string& name) {
    for (StationNode* n = model->tree->first; n; n = station::StationTree::Next(n))
        if (MadeFrom(station::NodeModule(n), name)) return station::NodeModule(n);
    return nullptr;
}

}  // namespace

// The sample media: the catalogue of the module list in the list, the default station in the
// view; a port picked on a node's preview and the station's ports that fit it.
TEST_F(BuildScreens, TheSampleCatalogueAndStation) {
    LoadSampleStation(model, services, application);
    Host();
    EXPECT_EQ(screen->list->listView->rowCount, model->moduleCount);
    ClickRow(1);
    ModuleInstance* node = Proto(1);
    ASSERT_EQ(Preview()->targetClump, node->portSet.clump);
    Pick(Preview(), MarkerOf(node, 0));
    // Free ports that fit, by the station rule, computed here from the codes.
    const int32_t code = node->portSet.ports[0]->code;
    auto fits = [code](int32_t other) {
        auto strip = [](int32_t c) { return c > 2024 ? c - 1000 : c < -2024 ? c + 1000 : c; };
        bool offset = code > 2024 || code < -2024 || other > 2024 || other < -2024;
        int32_t a = strip(code), b = strip(other);
        if (offset && int64_t{a} * b >= 0) return false;
        return ((std::abs(a) - 1024) >> 5) == ((std::abs(b) - 1024) >> 5);
    };
    int shown = 0;
    for (StationNode* n = model->tree->first; n; n = station::StationTree::Next(n)) {
        for (int slot = 0; slot < station::kPortSlots; ++slot) {
            station::ModulePort* p = Module(n)->portSet.ports[slot];
            if (!p) continue;
            const int want = !p->partner && fits(p->code) ? 2 : 1;
            shown += want == 2;
            EXPECT_EQ(RwGetClumpState(MarkerOf(Module(n), slot)), want) << "node port " << slot;
        }
    }
    EXPECT_GT(shown, 0);
    ExpectScreenMatches("build_port_mode.png");
}

// Every sample module with a pressurised port docks by it on the free far end of the default
// station's laboratory, where nothing else reaches: the station's ports stand off their faces,
// so the two modules touch only at the docking point. The laboratory on the node's free top
// port would pass through the laboratory and the habitation module either side (both of
// radius 1.1 beside a node 1.6 across): refused with alert 2, the station unchanged.
TEST_F(BuildScreens, TheSampleModulesDockOnTheDefaultStation) {
    LoadSampleStation(model, services, application);
    const int32_t modules = model->moduleCount;
    int docked = 0;
    for (int row = 0; row < modules; ++row) {
        LoadSampleStation(model, services, application);
        Host();
        services.alerts.clear();
        win32::HeadlessClearShown();
        screen->list->SetSelection(row);
        screen->Command(station::kShowCatalogueModule, 0);
        ModuleInstance* proto = Proto(row);
        SCOPED_TRACE(proto->descriptor->modelFile);
        int slot = -1;
        for (int k = 0; k < station::kPortSlots && slot < 0; ++k) {
            station::ModulePort* p = proto->portSet.ports[k];
            if (p && p->code >= 1024 && p->code <= 1055) slot = k;
        }
        if (slot < 0) {
            Leave();
            continue;
        }
        ModuleInstance* lab = StationModule(model, "LAB.RWX");
        ASSERT_NE(lab, nullptr);
        const int before = Nodes();
        Pick(Preview(), MarkerOf(Proto(row), slot));
        Pick(View(), MarkerOf(lab, 1));
        ASSERT_TRUE(Enabled(8));
        Click(kAddX, kAddY);
        EXPECT_TRUE(services.alerts.empty()) << ::testing::PrintToString(services.alerts);
        EXPECT_TRUE(controls_test::ShownMessages().empty());
        EXPECT_EQ(Nodes(), before + 1);
        EXPECT_NE(lab->portSet.ports[1]->partner, nullptr);
        ++docked;
        Leave();
    }
    EXPECT_EQ(docked, 9);  // all but the truss, the solar array and the radiator

    LoadSampleStation(model, services, application);
    Host();
    ModuleInstance* node = StationModule(model, "NODE.RWX");
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->portSet.ports[0]->partner, nullptr);
    int labRow = -1;
    for (int row = 0; row < model->moduleCount; ++row)
        if (MadeFrom(Proto(row), "LAB.RWX")) labRow = row;
    ASSERT_GE(labRow, 0);
    services.alerts.clear();
    screen->list->SetSelection(labRow);
    screen->Command(station::kShowCatalogueModule, 0);
    Pick(Preview(), MarkerOf(Proto(labRow), 0));
    Pick(View(), MarkerOf(node, 0));
    ASSERT_TRUE(Enabled(8));
    const Snapshot before = Take(model, View());
    Click(kAddX, kAddY);
    EXPECT_EQ(services.alerts, std::vector<int32_t>{2});
    EXPECT_TRUE(Take(model, View()) == before);
    EXPECT_EQ(node->portSet.ports[0]->partner, nullptr);
}
