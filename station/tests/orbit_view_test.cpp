// The orbit view in a headless window: its commands and keys as the tables give them, the
// camera kept out of the station, the sky's clock on polls, the pose kept between visits, the
// Earth placed from the sky's close-orbit answer, and what it does without its parts.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "model_fixture.h"
#include "orbit_fixture.h"
#include "sky/engine/engine.h"
#include "station/collision.h"

using namespace orbit_test;
using station::OrbitView;

namespace {

// The work area's view, logging the camera commands it is sent.
struct LoggingView : station::RenderView {
    using RenderView::RenderView;
    std::vector<std::pair<int32_t, int32_t>> log;
    void Command(int32_t cmd, int32_t arg) override {
        log.emplace_back(cmd, arg);
        RenderView::Command(cmd, arg);
    }
};

// The orbit view, counting its frames.
struct CountingOrbitView : OrbitView {
    using OrbitView::OrbitView;
    int frames = 0;
    void Draw(framework::Port& port, const framework::Rect& rect) override {
        ++frames;
        OrbitView::Draw(port, rect);
    }
};

model_test::Mat CameraPose(RwCamera* camera) {
    RwMatrix4d* m = RwCreateMatrix();
    RwGetCameraMatrix(camera, m);
    model_test::Mat r = model_test::FromEngine(m);
    RwDestroyMatrix(m);
    return r;
}

// The display states of the port markers in the clump's hierarchy, after setting them to
// `state` when it is not 0.
RwClump* Markers(RwClump* clump, void* data) {
    auto* walk = static_cast<std::pair<int32_t, std::vector<int32_t>>*>(data);
    if (RwGetClumpTag(clump) == station::kPortMarkerTag) {
        if (walk->first) RwSetClumpState(clump, walk->first);
        walk->second.push_back(RwGetClumpState(clump));
    }
    RwForAllChildrenInClump(clump, Markers, data);
    return clump;
}
std::vector<int32_t> MarkerStates(RwClump* clump, int32_t set = 0) {
    std::pair<int32_t, std::vector<int32_t>> walk{set, {}};
    Markers(clump, &walk);
    return walk.second;
}

double Distance(const model_test::Mat& a, const model_test::Mat& b) {
    double d = 0;
    for (int i = 0; i < 16; ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

class Orbit : public OrbitWindow {
protected:
    void SetUp() override {
        OrbitWindow::SetUp();
        // The work area's view becomes one that logs what it is sent.
        delete workView;
        logging = new LoggingView(7, window, &listener, 0, 47, 640, 433, -1);
        workView = logging;
        ASSERT_TRUE(workView->Layout());
        services.view = workView;
    }
    // A hub with a laboratory docked on its +x port.
    void BuildStation() {
        station::ModuleInstance* hub = Type("HUB", {1, 1, 1});
        station::ModuleInstance* lab = Type("LAB", {2, 0.6, 0.6});
        AddRoot(hub);
        Dock(lab, services.model.tree->first);
    }
    CountingOrbitView* Open() {
        auto* view = new CountingOrbitView(1, window, &listener, 0, 47, 640, 433, 1);
        view->SetVisible(true, 0);
        view->SetEnabled(true, 0);
        root->AddChild(view);
        return view;
    }
    void Close(OrbitView* view) {
        root->RemoveChild(view);
        delete view;
    }
    LoggingView* logging = nullptr;
};

TEST_F(Orbit, CameraCommandsAndKeysSendTheStationViewsCommands) {
    CountingOrbitView* view = Open();
    ASSERT_TRUE(view->Layout());
    // command: station-view command, argument
    const std::array<std::array<int32_t, 3>, 12> table = {{{38000, 5008, 1},
                                                           {38001, 5008, -1},
                                                           {38002, 5009, 1},
                                                           {38003, 5009, -1},
                                                           {38004, 5004, -1},
                                                           {38005, 5004, 1},
                                                           {38006, 5005, -1},
                                                           {38007, 5005, 1},
                                                           {38008, 5006, 1},
                                                           {38009, 5006, -1},
                                                           {38010, 5003, -5},
                                                           {38011, 5003, 5}}};
    for (const auto& row : table) {
        logging->log.clear();
        view->Command(row[0], 0);
        ASSERT_EQ(logging->log.size(), 1u) << row[0];
        EXPECT_EQ(logging->log[0], std::make_pair(row[1], row[2])) << row[0];
    }
    // key, modifiers: command (Ctrl wins over Shift)
    using framework::kCtrl;
    using framework::kShift;
    struct Key {
        int key, modifiers, command;
    };
    const Key keys[] = {
        {win32::VK_LEFT, 0, 38007},       {win32::VK_LEFT, kShift, 38003},       {win32::VK_LEFT, kCtrl, 38008},
        {win32::VK_UP, 0, 38004},         {win32::VK_UP, kShift, 38000},         {win32::VK_UP, kCtrl, 38009},
        {win32::VK_RIGHT, 0, 38006},      {win32::VK_RIGHT, kShift, 38002},      {win32::VK_RIGHT, kCtrl, 38009},
        {win32::VK_DOWN, 0, 38005},       {win32::VK_DOWN, kShift, 38001},       {win32::VK_DOWN, kCtrl | kShift, 38008},
        {win32::VK_ADD, 0, 38010},        {win32::VK_ADD, kShift | kCtrl, 38010}, {win32::VK_SUBTRACT, kCtrl, 38011},
        {win32::VK_SUBTRACT, 0, 38011},   {'A', 0, 0},                           {win32::VK_HOME, kShift, 0},
    };
    for (const Key& k : keys) {
        logging->log.clear();
        view->KeyDown(k.key, k.modifiers);
        if (!k.command) {
            EXPECT_TRUE(logging->log.empty()) << k.key;
            continue;
        }
        const station::OrbitCameraStep step = station::OrbitCameraCommand(k.command);
        ASSERT_EQ(logging->log.size(), 1u) << k.key << " " << k.modifiers;
        EXPECT_EQ(logging->log[0], std::make_pair(step.viewCommand, step.argument)) << k.key << " " << k.modifiers;
        EXPECT_EQ(station::OrbitKeyCommand(k.key, k.modifiers), k.command);
    }
    // Codes that are not the view's go nowhere, not even to the listener.
    listener.commands.clear();
    logging->log.clear();
    view->Command(5003, 1);
    view->Command(38013, 0);
    EXPECT_TRUE(listener.commands.empty());
    EXPECT_TRUE(logging->log.empty());
    Close(view);
}

// Zooming in until the camera's body would meet the station: that step is taken back twice,
// so the camera ends one step back, and it is the only move not drawn.
TEST_F(Orbit, TheCameraCannotEnterTheStation) {
    BuildStation();
    CountingOrbitView* view = Open();
    ASSERT_TRUE(view->Layout());
    RwCamera* camera = workView->camera;
    RwClump* hub = station::NodeModule(services.model.tree->first)->portSet.clump;
    auto distance = [&] {
        RwV3d p, o;
        RwGetCameraPosition(camera, &p);
        RwGetClumpOrigin(hub, &o);
        return std::hypot(double(p.x - o.x), double(p.y - o.y), double(p.z - o.z));
    };
    int takenBack = 0;
    for (int step = 0; step < 200 && !takenBack; ++step) {
        const double before = distance();
        const int frames = view->frames;
        view->Command(38010, 0);  // 5% of the distance closer
        const double after = distance();
        if (after > before) {
            ++takenBack;
            // Back by twice the step taken from where the forward step ended: 1.1 x 0.95.
            EXPECT_NEAR(after, before * 0.95 * 1.1, 1e-4 * before);
            EXPECT_EQ(view->frames, frames) << "the taken-back move is not drawn";
            // The body, moved forward, met the station.
            RwClump* body = view->cameraBody;
            ASSERT_NE(body, nullptr);
        } else {
            EXPECT_NEAR(after, before * 0.95, 1e-4 * before);
            EXPECT_EQ(view->frames, frames + 1);
        }
    }
    EXPECT_EQ(takenBack, 1);
    // Where the camera stays, its body is clear of the station.
    EXPECT_FALSE(station::StationHitQuery(services.model.tree->first, view->cameraBody));
    // The body is a small sphere of the near clipping distance, at the camera.
    RwV3d low, high, p;
    RwGetClumpWorldBBox(view->cameraBody, &low, &high);
    RwGetCameraPosition(camera, &p);
    const RwReal near = RwGetCameraNearClipping(camera);
    EXPECT_NEAR((low.x + high.x) / 2, p.x, 1e-4);
    EXPECT_NEAR((low.y + high.y) / 2, p.y, 1e-4);
    EXPECT_NEAR((low.z + high.z) / 2, p.z, 1e-4);
    EXPECT_NEAR(high.x - low.x, 2 * near, 0.01);
    Close(view);
}

// The station turned a quarter about y, then a quarter about x; the camera starts outside it,
// looking at its origin, and the port markers are hidden.
TEST_F(Orbit, LayoutShowsTheStationFromOutside) {
    BuildStation();
    station::ModuleInstance* hub = station::NodeModule(services.model.tree->first);
    ASSERT_EQ(MarkerStates(hub->portSet.clump, station::kClumpShown).size(), 4u);  // the laboratory's too
    CountingOrbitView* view = Open();
    ASSERT_TRUE(view->Layout());
    EXPECT_EQ(workView->targetClump, hub->portSet.clump);
    const model_test::Mat expected =
        model_test::Mul(model_test::Pose(0, 1, 0, 90, 0, 0, 0), model_test::Pose(1, 0, 0, 90, 0, 0, 0));
    EXPECT_LT(Distance(model_test::World(hub->portSet.clump), expected), 1e-5);
    EXPECT_EQ(MarkerStates(hub->portSet.clump), std::vector<int32_t>(4, station::kClumpHidden));
    RwV3d p, at, o;
    RwGetCameraPosition(workView->camera, &p);
    RwGetCameraLookAt(workView->camera, &at);
    RwGetClumpOrigin(hub->portSet.clump, &o);
    const double d = std::hypot(double(p.x - o.x), double(p.y - o.y), double(p.z - o.z));
    // The laboratory reaches 2.55 from the hub's centre.
    EXPECT_GT(d, 2.55 * 2.6 * 0.99);
    EXPECT_NEAR((o.x - p.x) * at.x + (o.y - p.y) * at.y + (o.z - p.z) * at.z, d, 1e-3 * d) << "looking at it";
    EXPECT_FALSE(station::StationHitQuery(services.model.tree->first, view->cameraBody));
    Close(view);
    // Leaving gives the clump back its own transform.
    EXPECT_LT(Distance(model_test::World(hub->portSet.clump), model_test::Identity()), 1e-5);
    EXPECT_EQ(workView->targetClump, nullptr);
}

// Reopening restores the pose the camera was left in; a station load that released the pose
// while the view was shown does not lose it.
TEST_F(Orbit, ReopeningRestoresTheCameraPose) {
    BuildStation();
    CountingOrbitView* view = Open();
    ASSERT_TRUE(view->Layout());
    for (int c : {38000, 38002, 38002, 38005, 38008}) view->Command(c, 0);
    const model_test::Mat left = CameraPose(workView->camera);
    Close(view);
    workView->ResetCamera(workView->camera);
    view = Open();
    ASSERT_TRUE(view->Layout());
    EXPECT_LT(Distance(CameraPose(workView->camera), left), 1e-6);
    // Reset brings the pose of Layout back.
    view->Command(38012, 0);
    const model_test::Mat reset = CameraPose(workView->camera);
    EXPECT_GT(Distance(reset, left), 0.1);
    view->Command(38006, 0);
    const model_test::Mat moved = CameraPose(workView->camera);
    OrbitView::ReleaseSavedPose();
    Close(view);
    ASSERT_NE(OrbitView::SavedPose(), nullptr);
    view = Open();
    ASSERT_TRUE(view->Layout());
    EXPECT_LT(Distance(CameraPose(workView->camera), moved), 1e-6);
    Close(view);
}

// Opening another station rebuilds the view on it, from the reset pose.
TEST_F(Orbit, AnotherStationRebuildsTheView) {
    BuildStation();
    CountingOrbitView* view = Open();
    ASSERT_TRUE(view->Layout());
    view->Command(38000, 0);
    view->Command(38003, 0);
    station::ModuleInstance* big = Type("BIG", {4, 4, 4});
    services.model.FreeStationModules(services.model.tree->first, 0);
    station::ModuleInstance* root = AddRoot(big);
    const int frames = view->frames;
    view->Command(station::kOrbitStationChanged, 0);
    EXPECT_EQ(workView->targetClump, root->portSet.clump);
    EXPECT_EQ(view->frames, frames + 1);
    RwV3d p;
    RwGetCameraPosition(workView->camera, &p);
    EXPECT_GT(std::hypot(p.x, p.y, p.z), std::sqrt(12.0) * 2.6);  // outside the big block's corners
    const model_test::Mat fresh = CameraPose(workView->camera);
    Close(view);
    view = Open();
    ASSERT_TRUE(view->Layout());
    EXPECT_LT(Distance(CameraPose(workView->camera), fresh), 1e-6);
    Close(view);
}

// Without the work area's camera and scene there is nothing to draw with.
TEST_F(Orbit, LayoutNeedsTheStationViewsCameraAndScene) {
    services.view = nullptr;
    CountingOrbitView* view = Open();
    EXPECT_FALSE(view->Layout());
    view->Command(38000, 0);
    view->DrawToWindow(nullptr);
    view->Poll();
    Close(view);
    station::RenderView bare(3, window, &listener, 0, 0, 10, 10, -1);
    services.view = &bare;
    view = Open();
    EXPECT_FALSE(view->Layout());
    Close(view);
}

class OrbitSky : public Orbit {
protected:
    void SetUp() override {
        Orbit::SetUp();
        if (!StartSky()) GTEST_SKIP() << "no sky data in the build tree";
    }
    std::vector<uint8_t> Raster() {
        RwRaster* r = RwGetCameraRaster(workView->camera);
        auto* p = static_cast<uint8_t*>(RwGetRasterPixels(r));
        return std::vector<uint8_t>(p, p + static_cast<size_t>(RwGetRasterStride(r)) * RwGetRasterHeight(r));
    }
    // Turns the camera about its look-up vector until the Earth is (or is not) in view.
    bool FindEarth(OrbitView* view, bool inView) {
        for (int turn = 0; turn < 24; ++turn) {
            view->DrawToWindow(nullptr);
            CloseOrbitParams p{};
            VestraGetCloseOrbitParams(&p);
            if ((p.radius > 0) == inView) return true;
            RwTiltCamera(workView->camera, turn % 6 == 5 ? 30.0f : 0.0f);
            RwPanCamera(workView->camera, 60.0f);
        }
        return false;
    }
};

// Polls 60 ms apart: every second one steps the sky by 0.1 s and draws.
TEST_F(OrbitSky, PollsStepTheSkysClock) {
    BuildStation();
    CountingOrbitView* view = Open();
    ASSERT_TRUE(view->Layout());
    view->DrawToWindow(nullptr);  // the station's record registered, the date at its epoch
    const double start = VestraGetJD(1);
    uint32_t now = 0xFFFFFF00u;  // across the tick counter's wrap
    int steps = 0;
    for (int poll = 0; poll < 12; ++poll, now += 60) {
        win32::SetSteppingClock(now, 0);
        const int frames = view->frames;
        EXPECT_FALSE(view->Poll());
        const bool stepped = poll > 0 && poll % 2 == 0;
        steps += stepped;
        EXPECT_EQ(view->frames, frames + (stepped ? 1 : 0)) << poll;
        EXPECT_NEAR((VestraGetJD(1) - start) * 86400.0, 0.1 * steps, 1e-4) << poll;
    }
    EXPECT_EQ(steps, 5);
    EXPECT_TRUE(view->IsPlaying());
    Close(view);
}

// The Earth's view: rotation the transposed orientation times 100, translation the body
// table's position through its matrix and the orientation, in hundredths of the radius.
TEST_F(OrbitSky, TheEarthIsPlacedFromTheCloseOrbitAnswer) {
    WriteEarth();
    BuildStation();
    CountingOrbitView* view = Open();
    ASSERT_TRUE(view->Layout());
    ASSERT_TRUE(view->earthLoaded);
    ASSERT_TRUE(FindEarth(view, true)) << "no camera turn shows the Earth";
    CloseOrbitParams p{};
    VestraGetCloseOrbitParams(&p);
    ASSERT_EQ(p.planet, 3);
    const ServerResult& earth = VestraGetPlanetsCoords()[2];
    double P[3], M[9], O[9], PM[3] = {}, v[3] = {};
    std::memcpy(P, earth.apparentVector, sizeof P);
    std::memcpy(M, earth.bodyFrameMatrix, sizeof M);
    std::memcpy(O, p.orientation, sizeof O);
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) PM[j] += P[k] * M[3 * k + j];
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) v[j] += PM[k] * O[3 * k + j];
    const double r = GetPlanetRadius(2) / 100.0 / 149597870.66;  // the model's unit, au
    for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(view->earth->view.m[4 * j + k], 100.0 * O[3 * k + j], 1e-9);
        EXPECT_NEAR(view->earth->view.m[4 * j + 3], v[j] / r, 1e-6 * std::fabs(v[j] / r) + 1e-6);
    }
    // From 800 km up the globe's centre lies 71.78 Earth radii in model units away.
    const double* t = &view->earth->view.m[0];
    EXPECT_NEAR(std::hypot(t[3], t[7], t[11]), 100.0 * (GetPlanetRadius(2) + 800.0) / GetPlanetRadius(2), 0.5);
    // The Earth is drawn: the same frame without its scene differs.
    const std::vector<uint8_t> withEarth = Raster();
    view->earthLoaded = false;
    view->DrawToWindow(nullptr);
    EXPECT_NE(Raster(), withEarth);
    view->earthLoaded = true;
    Close(view);
}

// Out of view (a close-orbit radius of 0 or less) the Earth is not drawn: the frame is the
// frame without its scene.
TEST_F(OrbitSky, AnEarthOutOfViewIsNotDrawn) {
    WriteEarth();
    BuildStation();
    CountingOrbitView* view = Open();
    ASSERT_TRUE(view->Layout());
    ASSERT_TRUE(FindEarth(view, false));
    const double identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    view->earth->SetView(identity);
    const std::vector<uint8_t> withEarth = Raster();
    EXPECT_EQ(std::memcmp(view->earth->view.m, identity, sizeof identity), 0) << "the Earth was placed";
    view->earthLoaded = false;
    view->DrawToWindow(nullptr);
    EXPECT_EQ(Raster(), withEarth);
    Close(view);
}

// A missing or damaged Earth scene leaves the view without the Earth; an empty station shows
// the sky and the Earth.
TEST_F(OrbitSky, WithoutTheEarthSceneOrTheStation) {
    struct Case {
        const char* what;
        std::string bytes;  // empty: no file
    };
    const std::string good = EarthScene();
    const Case cases[] = {{"missing", ""}, {"truncated", good.substr(0, good.size() / 2)}, {"not a scene", "RIFF"}};
    // The sample media has an Earth of its own: it must not stand in for the missing one.
    framework::SetMediaPathResolver(ResolveScratchMedia);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::filesystem::remove(media / "MEDIA/EARTH.PVX");
        if (!k.bytes.empty()) media.Write("MEDIA/EARTH.PVX", k.bytes);
        win32::HeadlessClearShown();
        CountingOrbitView* view = Open();
        EXPECT_TRUE(view->Layout());
        EXPECT_FALSE(view->earthLoaded);
        EXPECT_EQ(Shown().size(), 1u) << "the scene's own message";
        view->DrawToWindow(nullptr);
        view->Command(38004, 0);
        EXPECT_EQ(view->frames, 2);
        Close(view);
    }
    framework::SetMediaPathResolver(ResolveMedia);
    // No station: Layout succeeds and the frame has the Earth.
    WriteEarth();
    CountingOrbitView* view = Open();
    ASSERT_TRUE(view->Layout());
    EXPECT_TRUE(view->earthLoaded);
    EXPECT_EQ(workView->targetClump, nullptr);
    EXPECT_EQ(view->cameraBody != nullptr, true);
    ASSERT_TRUE(FindEarth(view, true));
    view->Command(38010, 0);
    Close(view);
}

// A sky frame that runs out of memory: message 1005 once, the library gone, and the view goes
// on with the Earth and the station over a cleared raster.
TEST_F(OrbitSky, ASkyFrameOutOfMemory) {
    WriteEarth();
    BuildStation();
    CountingOrbitView* view = Open();
    ASSERT_TRUE(view->Layout());
    ASSERT_TRUE(FindEarth(view, true));
    const std::vector<uint8_t> sky = Raster();
    win32::HeadlessClearShown();
    // The first frame with the asteroids loads their catalogue.
    VestraSetShowAsteroids(1);
    sky::AllocationsUntilFailure = 0;
    view->DrawToWindow(nullptr);
    sky::AllocationsUntilFailure = -1;
    EXPECT_FALSE(station::SkyRunning());
    EXPECT_EQ(Shown(), std::vector<std::string>{"Insufficent memory for operation"});
    // Later frames: no sky, nothing of the last one left under the station, the Earth where
    // it was.
    const std::vector<double> place(view->earth->view.m, view->earth->view.m + 12);
    for (int c : {38000, 38001, 38005}) view->Command(c, 0);
    view->DrawToWindow(nullptr);
    win32::SetSteppingClock(0, 0);
    view->Poll();
    win32::SetSteppingClock(500, 0);
    view->Poll();
    EXPECT_EQ(Shown().size(), 1u);
    EXPECT_EQ(std::vector<double>(view->earth->view.m, view->earth->view.m + 12), place);
    const std::vector<uint8_t> after = Raster();
    view->earthLoaded = false;
    view->DrawToWindow(nullptr);
    EXPECT_NE(Raster(), after) << "the Earth is drawn";
    const std::vector<uint8_t> bare = Raster();
    size_t lit = 0, litBefore = 0;
    for (size_t i = 0; i < bare.size(); ++i) {
        lit += bare[i] != 0;
        litBefore += sky[i] != 0;
    }
    // Only the station is left on black: far fewer lit bytes than the sky had.
    EXPECT_GT(litBefore, 0u);
    EXPECT_LT(lit, litBefore);
    Close(view);
}

}  // namespace
