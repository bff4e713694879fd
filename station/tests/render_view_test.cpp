#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine_watch.h"
#include "framework/pane_group.h"
#include "framework/report.h"
#include "framework/settings.h"
#include "framework/window.h"
#include "platform/renderware/rwl20.h"
#include "platform/win32/display.h"
#include "platform/win32/gdi.h"
#include "platform/win32/kernel.h"
#include "station/command_arguments.h"
#include "station/render_library.h"
#include "station/render_view.h"
#include "testing/temp_folder.h"

using namespace framework;
using station::RenderView;
using testing_support::TempFolder;

namespace {

struct Recorder : CommandTarget {
    std::vector<std::pair<int32_t, int32_t>> commands;
    void Command(int32_t cmd, int32_t arg) override { commands.emplace_back(cmd, arg); }
    void Notify(int32_t, Pane*) override {}
};

// A frame window of the real classes on the headless display, with a root group to which
// the tests add a view, and the engine open.
class ViewWindow : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KV3_BACKEND", "headless", 1);
        setenv("KV3_WINDIR", windows.path().c_str(), 1);
        ASSERT_TRUE(win32::StartDisplay());
        win32::HeadlessClearShown();
        engine_watch::Reset();
        ASSERT_TRUE(RegisterWindowClasses(nullptr));
        desktop = win32::CreateWindow(kDesktopClass, "", win32::WS_POPUP | win32::WS_VISIBLE, 0, 0, 640, 480,
                                      nullptr, nullptr, nullptr, nullptr);
        window = new Window;
        ASSERT_TRUE(window->Create(kFrameClass, "Main", win32::WS_CHILD | win32::WS_VISIBLE, 0, 0, 640, 480,
                                   desktop, 1, nullptr, nullptr));
        window->CreateBackBuffer();
        root = new PaneGroup(0, window, &listener, 0, 0, 640, 480);
        root->SetVisible(true, 0);
        root->SetEnabled(true, 0);
        window->SetRootPane(root);
        ASSERT_TRUE(station::OpenRenderWare());
        Pump();
    }
    void TearDown() override {
        win32::InjectMouse(-1000, -1000, false, false);
        win32::InjectKey(win32::VK_CONTROL, false, 0);
        Pump();
        for (RwClump* c : clumps) RwDestroyClump(c);
        delete window;  // and its panes
        win32::DestroyWindow(desktop);
        UnregisterWindowClasses(nullptr);
        buttonDown = false;
        hoverPane = nullptr;
        tracking = false;
        station::CloseRenderWare();
        win32::StopDisplay();
        unsetenv("KV3_WINDIR");
    }
    void Pump() {
        win32::MSG msg;
        while (win32::PeekMessage(&msg, nullptr, 0, 0, win32::PM_REMOVE)) win32::DispatchMessage(&msg);
    }
    RenderView* AddView(int x, int y, int w, int h) {
        auto* view = new RenderView(1, window, &listener, x, y, w, h, -1);
        view->SetVisible(true, 0);
        view->SetEnabled(true, 0);
        root->AddChild(view);
        return view;
    }
    // A white block, centred at (x, y, z), owned by the test.
    RwClump* Block(RwReal x, RwReal y, RwReal z, RwReal size, RwReal depth) {
        RwModelBegin();
        RwClumpBegin();
        RwSetSurfaceColor(1.0f, 1.0f, 1.0f);
        RwBlock(size, size, depth);
        RwClump* c = RwClumpEnd();
        RwModelEnd();
        if (!c) return nullptr;
        RwMatrix4d* m = RwPushScratchMatrix();
        RwTranslateMatrix(m, x, y, z, rwREPLACE);
        RwTransformClump(c, m, rwREPLACE);
        RwPopScratchMatrix();
        clumps.push_back(c);
        return c;
    }
    std::vector<uint32_t> Screen() {
        win32::ScreenSurface s = win32::GetScreenSurface();
        std::vector<uint32_t> rgb(static_cast<size_t>(s.width) * s.height);
        win32::ReadScreenRgb(rgb.data());
        screenWidth = s.width;
        return rgb;
    }
    uint32_t At(const std::vector<uint32_t>& rgb, int x, int y) const {
        return rgb[static_cast<size_t>(y) * screenWidth + x];
    }
    // Lit pixels of a screen row or column between two points (inclusive start, exclusive end).
    int LitRun(const std::vector<uint32_t>& rgb, int x, int y, int dx, int dy, int steps) const {
        int lit = 0;
        for (int i = 0; i < steps; ++i)
            if (At(rgb, x + i * dx, y + i * dy) != 0) ++lit;
        return lit;
    }
    void Click(int x, int y) {
        win32::InjectMouse(x, y, true, false);
        Pump();
        win32::InjectMouse(x, y, false, false);
        Pump();
    }
    std::vector<std::string> Shown() {
        std::vector<std::string> texts;
        for (auto& box : win32::HeadlessShownMessageBoxes()) texts.push_back(box.text);
        return texts;
    }

    TempFolder windows;
    win32::HWND desktop = nullptr;
    Window* window = nullptr;
    PaneGroup* root = nullptr;
    Recorder listener;
    std::vector<RwClump*> clumps;
    int screenWidth = 0;
};

RwV3d Read(RwCamera* (*get)(const RwCamera*, RwV3d*), const RwCamera* c) {
    RwV3d v{0, 0, 0};
    get(c, &v);
    return v;
}
RwV3d Position(const RwCamera* c) { return Read(RwGetCameraPosition, c); }
RwV3d LookAt(const RwCamera* c) { return Read(RwGetCameraLookAt, c); }
RwV3d LookUp(const RwCamera* c) { return Read(RwGetCameraLookUp, c); }
RwV3d LookRight(const RwCamera* c) { return Read(RwGetCameraLookRight, c); }

void ExpectNear(const RwV3d& got, const RwV3d& want, float tolerance = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

}  // namespace

// The reset camera stands at (0, 0, 3) looking at the origin, mirrored by the scale (-1, 1, 1):
// its right is world -X.
TEST_F(ViewWindow, LayoutResetsTheCameraInFrontOfTheOrigin) {
    RenderView* view = AddView(0, 0, 320, 200);
    ASSERT_TRUE(view->Layout());
    ExpectNear(Position(view->camera), {0, 0, 3});
    ExpectNear(LookAt(view->camera), {0, 0, -1});
    ExpectNear(LookUp(view->camera), {0, 1, 0});
    ExpectNear(LookRight(view->camera), {-1, 0, 0});
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(engine_watch::Alive(engine_watch::kCamera), 1);
    EXPECT_EQ(engine_watch::Alive(engine_watch::kScene), 1);
    EXPECT_EQ(engine_watch::Alive(engine_watch::kLight), 1);
    EXPECT_EQ(engine_watch::Alive(engine_watch::kMatrix), 1);
    // A second layout builds nothing more.
    ASSERT_TRUE(view->Layout());
    EXPECT_EQ(engine_watch::Alive(engine_watch::kCamera), 1);
    root->RemoveChild(view);
    delete view;
    for (int k = 0; k < engine_watch::kKinds; ++k)
        EXPECT_EQ(engine_watch::Alive(static_cast<engine_watch::Kind>(k)), 0) << k;
}

// Each failing step shows its own message and leaves no engine object behind.
TEST_F(ViewWindow, AFailedLayoutShowsItsMessageAndLeavesNothing) {
    struct Case {
        const char* name;
        int fail;  // an engine_watch::Kind, or -1 for a closed engine
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"closed engine", -1, {}},
        {"camera", engine_watch::kCamera, {"Failed to create the RenderWare camera"}},
        {"scene", engine_watch::kScene, {"Failed to create the RenderWare scene"}},
        {"light", engine_watch::kLight, {"Failed to create the RenderWare light"}},
        {"matrix", engine_watch::kMatrix, {"Failed to create the RenderWare matrix"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        win32::HeadlessClearShown();
        engine_watch::Reset();
        if (k.fail < 0) station::CloseRenderWare();
        else engine_watch::FailNext(static_cast<engine_watch::Kind>(k.fail));
        {
            RenderView view(1, window, &listener, 0, 0, 100, 100, -1);
            EXPECT_FALSE(view.Layout());
            EXPECT_EQ(Shown(), k.shown);
            EXPECT_EQ(view.camera, nullptr);
            EXPECT_EQ(view.scene, nullptr);
            EXPECT_EQ(view.scratchMatrix, nullptr);
            for (int kind = 0; kind < engine_watch::kKinds; ++kind)
                EXPECT_EQ(engine_watch::Alive(static_cast<engine_watch::Kind>(kind)), 0) << kind;
            // Commands, drawing and clicks on a view without a camera do nothing.
            view.Command(station::kCameraZoom, 5);
            view.DrawNow();
            view.DrawToWindow(nullptr);
        }
        ASSERT_TRUE(station::OpenRenderWare());
    }
}

// A square of side 0.4 at the origin, seen from 3 units away through the view window of
// the pane's shape, keeps its shape: its side on screen is 2 * (0.2 / d) / window * (size / 2)
// pixels in each direction (d = 2.99, the distance to its front face). The image lands on the
// pane, and only there.
TEST_F(ViewWindow, DrawShowsTheSceneOnThePaneThroughAViewWindowOfItsShape) {
    struct Case {
        int width, height;
        double windowX, windowY;  // from the pane's shape: 0.4 on the longer side
    } const cases[] = {
        {400, 200, 0.4, 0.2},
        {200, 400, 0.2, 0.4},
        {200, 200, 0.4, 0.4},
    };
    const int left = 30, top = 40;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.width) + " x " + std::to_string(k.height));
        window->Fill(RGB16{0xFFFF, 0, 0});  // red outside the pane
        RenderView* view = AddView(left, top, k.width, k.height);
        ASSERT_TRUE(view->Layout());
        RwClump* square = Block(0, 0, 0, 0.4f, 0.02f);
        ASSERT_NE(square, nullptr);
        ASSERT_TRUE(RwAddClumpToScene(view->scene, square));
        view->DrawToWindow(nullptr);
        auto rgb = Screen();
        const double d = 2.99;
        const double sideX = 2 * (0.2 / d) / k.windowX * (k.width / 2.0);
        const double sideY = 2 * (0.2 / d) / k.windowY * (k.height / 2.0);
        const int cx = left + k.width / 2, cy = top + k.height / 2;
        EXPECT_NEAR(LitRun(rgb, left, cy, 1, 0, k.width), sideX, 2.0);
        EXPECT_NEAR(LitRun(rgb, cx, top, 0, 1, k.height), sideY, 2.0);
        EXPECT_NE(At(rgb, cx, cy), 0u);                    // the lit face
        EXPECT_EQ(At(rgb, left + 1, top + 1), 0u);         // the black background
        EXPECT_EQ(At(rgb, left + k.width - 1, top + k.height - 1), 0u);
        EXPECT_EQ(At(rgb, left - 1, cy), 0xFF0000u);       // untouched around the pane
        EXPECT_EQ(At(rgb, left + k.width, cy), 0xFF0000u);
        EXPECT_EQ(At(rgb, cx, top - 1), 0xFF0000u);
        // Drawing straight into the window gives the same picture.
        window->Fill(RGB16{0xFFFF, 0, 0});
        view->DrawNow();
        EXPECT_EQ(Screen(), rgb);
        RwRemoveClumpFromScene(square);
        root->RemoveChild(view);
        delete view;
    }
}

namespace {

// v turned right-handedly by `degrees` about the unit axis k (Rodrigues' formula).
RwV3d Turned(const RwV3d& v, const RwV3d& k, double degrees) {
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    const double kv = k.x * v.x + k.y * v.y + k.z * v.z;
    const double cx = k.y * v.z - k.z * v.y, cy = k.z * v.x - k.x * v.z, cz = k.x * v.y - k.y * v.x;
    return {static_cast<RwReal>(v.x * c + cx * s + k.x * kv * (1 - c)),
            static_cast<RwReal>(v.y * c + cy * s + k.y * kv * (1 - c)),
            static_cast<RwReal>(v.z * c + cz * s + k.z * kv * (1 - c))};
}

// The reset pose moved to distance `d` on the +Z axis, still looking at the origin.
void PlaceCameraAt(RenderView* view, float d) {
    RwMatrix4d* pose = RwCreateMatrix();
    RwScaleMatrix(pose, -1, 1, 1, rwREPLACE);
    RwTranslateMatrix(pose, 0, 0, d, rwPOSTCONCAT);
    view->Command(station::kCameraSetMatrix, station::CommandArgument(pose));
    station::ForgetCommandArgument(pose);
    RwDestroyMatrix(pose);
}

}  // namespace

TEST_F(ViewWindow, MoveAndZoomCommandsMoveTheCameraInItsOwnFrame) {
    struct Case {
        const char* name;
        float distance;
        int32_t code, argument;
        RwV3d position;  // expected, by hand
    } const cases[] = {
        // look-right is world -X, look-up +Y, look-at -Z
        {"right 10 steps", 3, 5001, 10, {-0.3f, 0, 3}},
        {"down 10 steps", 3, 5002, -10, {0, -0.3f, 3}},
        {"zoom out at 3", 3, 5003, 5, {0, 0, 3.15f}},   // moved by (0, 0, -0.01 * 5 * 3)
        {"zoom out at 10", 10, 5003, 5, {0, 0, 10.5f}},
        {"zoom in at 10", 10, 5003, -5, {0, 0, 9.5f}},
        {"zoom in at 40", 40, 5003, -5, {0, 0, 38}},
        {"zoom out at 50", 50, 5003, 5, {0, 0, 49.9f}},  // beyond 40: (0, 0, 0.1) whatever asked
        {"zoom in at 50", 50, 5003, -5, {0, 0, 49.9f}},
    };
    RenderView* view = AddView(0, 0, 200, 100);
    ASSERT_TRUE(view->Layout());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PlaceCameraAt(view, k.distance);
        ExpectNear(Position(view->camera), {0, 0, k.distance});
        view->Command(k.code, k.argument);
        ExpectNear(Position(view->camera), k.position);
        ExpectNear(LookAt(view->camera), {0, 0, -1});
    }
    EXPECT_TRUE(listener.commands.empty());
}

TEST_F(ViewWindow, TurnCommandsTurnTheCameraInPlace) {
    RenderView* view = AddView(0, 0, 200, 100);
    ASSERT_TRUE(view->Layout());
    const RwV3d at{0, 0, -1}, up{0, 1, 0}, right{-1, 0, 0};
    struct Case {
        const char* name;
        int32_t code;
        RwV3d at, up;
    } const cases[] = {
        {"tilt", 5004, Turned(at, right, 30), Turned(up, right, 30)},
        {"pan", 5005, Turned(at, up, 30), up},
        {"revolve", 5006, at, Turned(up, at, 30)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        view->ResetCamera(view->camera);
        view->Command(k.code, 30);
        ExpectNear(Position(view->camera), {0, 0, 3});
        ExpectNear(LookAt(view->camera), k.at);
        ExpectNear(LookUp(view->camera), k.up);
    }
}

// An orbit keeps the distance to the target point and ends looking at it, turned by the angle.
TEST_F(ViewWindow, OrbitCommandsCircleTheTargetOrTheOrigin) {
    RenderView* view = AddView(0, 0, 200, 100);
    ASSERT_TRUE(view->Layout());

    // No target: about the world origin. Tilt 30 about look-right (world -X).
    view->Command(station::kCameraOrbitTilt, 30);
    RwV3d at = Turned({0, 0, -1}, {-1, 0, 0}, 30);
    ExpectNear(LookAt(view->camera), at);
    ExpectNear(Position(view->camera), {-3 * at.x, -3 * at.y, -3 * at.z});

    // A target at (1, 0, 0): the camera first faces it from (0, 0, 3), r = sqrt(10).
    view->ResetCamera(view->camera);
    RwClump* target = Block(1, 0, 0, 0.2f, 0.2f);
    view->SetTarget(target);
    const double r = std::sqrt(10.0);
    RwV3d facing{static_cast<RwReal>(1 / r), 0, static_cast<RwReal>(-3 / r)};
    at = Turned(facing, {0, 1, 0}, 30);
    view->Command(station::kCameraOrbitPan, 30);
    ExpectNear(LookAt(view->camera), at);
    ExpectNear(Position(view->camera), {static_cast<RwReal>(1 - r * at.x), static_cast<RwReal>(-r * at.y),
                                        static_cast<RwReal>(-r * at.z)});
    ExpectNear(LookUp(view->camera), {0, 1, 0});
}

TEST_F(ViewWindow, OtherCommandsGoToTheListener) {
    RenderView* view = AddView(0, 0, 200, 100);
    ASSERT_TRUE(view->Layout());
    view->Command(station::kClumpPicked, 9);
    view->Command(4999, 1);
    view->Command(5010, 2);
    view->Command(3600, 0);
    const std::vector<std::pair<int32_t, int32_t>> passed{{5007, 9}, {4999, 1}, {5010, 2}, {3600, 0}};
    EXPECT_EQ(listener.commands, passed);
    ExpectNear(Position(view->camera), {0, 0, 3});
}

TEST(CommandArguments, KeysFindTheirObjectsUntilForgotten) {
    int a = 0, b = 0;
    const int32_t ka = station::CommandArgument(&a), kb = station::CommandArgument(&b);
    EXPECT_NE(ka, 0);
    EXPECT_NE(ka, kb);
    EXPECT_EQ(station::CommandArgument(&a), ka);  // one key per object
    EXPECT_EQ(station::CommandObject(ka), &a);
    EXPECT_EQ(station::CommandObject(kb), &b);
    EXPECT_EQ(station::CommandArgument(nullptr), 0);
    EXPECT_EQ(station::CommandObject(0), nullptr);
    EXPECT_EQ(station::CommandObject(-3), nullptr);
    EXPECT_EQ(station::CommandObject(1 << 30), nullptr);
    station::ForgetCommandArgument(&a);
    EXPECT_EQ(station::CommandObject(ka), nullptr);
    EXPECT_EQ(station::CommandObject(kb), &b);
    station::ForgetCommandArgument(&b);
}

namespace {

// A square 400 x 400 view at the window's origin with two blocks of side 0.4 beside the
// origin. The reset camera is mirrored, so the block at world +X shows on the left: its
// centre, 0.6 to the side at 2.8 units from the camera, is (0.6 / 2.8) / 0.4 * 200 = 107
// pixels left of the centre.
class PickingView : public ViewWindow {
protected:
    void SetUp() override {
        ViewWindow::SetUp();
        view = AddView(0, 0, 400, 400);
        ASSERT_TRUE(view->Layout());
        left = Block(0.6f, 0, 0, 0.4f, 0.4f);
        right = Block(-0.6f, 0, 0, 0.4f, 0.4f);
        ASSERT_TRUE(RwAddClumpToScene(view->scene, left));
        ASSERT_TRUE(RwAddClumpToScene(view->scene, right));
        view->DrawToWindow(nullptr);
        Pump();
    }
    void TearDown() override {
        RwRemoveClumpFromScene(left);
        RwRemoveClumpFromScene(right);
        ViewWindow::TearDown();
    }
    int PickCount() const {
        int n = 0;
        for (auto& c : listener.commands)
            if (c.first == station::kClumpPicked) ++n;
        return n;
    }
    static std::vector<float> Elements(const RwMatrix4d* m) {
        RwReal e[16];
        RwGetMatrixElements(m, e);
        return std::vector<float>(e, e + 16);
    }
    std::vector<float> Joint(RwClump* c) {
        RwMatrix4d* m = RwPushScratchMatrix();
        RwGetClumpJointMatrix(c, m);
        auto e = Elements(m);
        RwPopScratchMatrix();
        return e;
    }

    RenderView* view = nullptr;
    RwClump* left = nullptr;
    RwClump* right = nullptr;
    static constexpr int kLeftX = 93, kRightX = 307, kMidY = 200;
};

}  // namespace

TEST_F(PickingView, APickTellsTheListenerOncePerNewClump) {
    Click(kLeftX, kMidY);
    EXPECT_EQ(view->pickedClump, left);
    ASSERT_EQ(PickCount(), 1);
    EXPECT_EQ(station::CommandObject(listener.commands.back().second), view);
    EXPECT_EQ(view->dragMode, station::kDragNone);  // the release ends the drag
    EXPECT_EQ(view->dragging, 0);
    EXPECT_FALSE(tracking);

    Click(kLeftX, kMidY);  // the same clump again
    EXPECT_EQ(PickCount(), 1);
    Click(200, 50);  // nothing there
    EXPECT_EQ(view->pickedClump, left);
    EXPECT_EQ(PickCount(), 1);
    Click(kRightX, kMidY);
    EXPECT_EQ(view->pickedClump, right);
    EXPECT_EQ(PickCount(), 2);
    // A hidden clump is not picked.
    RwSetClumpState(left, rwOFF);
    Click(kLeftX, kMidY);
    EXPECT_EQ(view->pickedClump, right);
    EXPECT_EQ(PickCount(), 2);
}

// A press on a clump starts a drag; horizontal moves turn the target about the camera's up
// vector (world +Y), vertical moves about its right vector (world -X), on its joint.
TEST_F(PickingView, DraggingTurnsTheTargetAboutTheCameraAxes) {
    const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    const double c20 = std::cos(M_PI / 9), s20 = std::sin(M_PI / 9);
    struct Case {
        const char* name;
        int dx, dy;  // screen motion
        std::vector<double> joint;
    } const cases[] = {
        // 30 degrees about +Y
        {"right by 30", 30, 0, {c30, 0, -s30, 0, 0, 1, 0, 0, s30, 0, c30, 0, 0, 0, 0, 1}},
        // up by 20: 20 degrees about -X, that is -20 about +X
        {"up by 20", 0, -20, {1, 0, 0, 0, 0, c20, -s20, 0, 0, s20, c20, 0, 0, 0, 0, 1}},
    };
    view->SetTarget(left);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RwMatrix4d* identity = RwPushScratchMatrix();
        RwTransformClumpJoint(left, identity, rwREPLACE);
        RwPopScratchMatrix();
        win32::InjectMouse(kLeftX, kMidY, true, false);
        Pump();
        EXPECT_EQ(view->dragMode, station::kDragRotate);
        EXPECT_EQ(view->dragging, 1);
        // Two steps; the turn of each is measured from the last point.
        win32::InjectMouse(kLeftX + k.dx / 3, kMidY + k.dy / 3, true, false);
        Pump();
        win32::InjectMouse(kLeftX + k.dx, kMidY + k.dy, true, false);
        Pump();
        win32::InjectMouse(kLeftX + k.dx, kMidY + k.dy, false, false);
        Pump();
        auto joint = Joint(left);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(joint[i], k.joint[i], 1e-4) << i;
        // After the release, moves turn nothing.
        win32::InjectMouse(kLeftX + 60, kMidY + 60, false, false);
        Pump();
        auto after = Joint(left);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(after[i], k.joint[i], 1e-4) << i;
    }
    // The turn applies to the target, whichever clump was pressed.
    EXPECT_EQ(view->pickedClump, left);
}

// With Ctrl held, moving the mouse up by 50 pixels moves the target 0.02 * 50 = 1 unit along
// the camera's look-at (world -Z), away from the camera; the view is drawn during the drag.
TEST_F(PickingView, CtrlDraggingMovesTheTargetAlongTheViewAndRedraws) {
    view->SetTarget(left);
    auto before = Screen();
    const int widthBefore = LitRun(before, 0, kMidY, 1, 0, 200);
    RwV3d origin;
    RwGetClumpOrigin(left, &origin);
    ExpectNear(origin, {0.6f, 0, 0});

    win32::InjectKey(win32::VK_CONTROL, true, 0);
    Pump();
    win32::InjectMouse(kLeftX, kMidY, true, false);
    Pump();
    EXPECT_EQ(view->dragMode, station::kDragMove);
    win32::InjectMouse(kLeftX, kMidY - 50, true, false);
    Pump();
    RwGetClumpOrigin(left, &origin);
    ExpectNear(origin, {0.6f, 0, -1});
    auto during = Screen();  // drawn at once, before any release
    EXPECT_LT(LitRun(during, 0, kMidY, 1, 0, 200), widthBefore);
    win32::InjectMouse(kLeftX, kMidY - 50, false, false);
    Pump();
    win32::InjectKey(win32::VK_CONTROL, false, 0);
    Pump();
    EXPECT_EQ(view->dragMode, station::kDragNone);
    RwV3d other;
    RwGetClumpOrigin(right, &other);
    ExpectNear(other, {-0.6f, 0, 0});

    // A press on nothing starts no drag: moves change nothing.
    win32::InjectMouse(200, 50, true, false);
    Pump();
    win32::InjectMouse(200, 0, true, false);
    Pump();
    win32::InjectMouse(200, 0, false, false);
    Pump();
    RwGetClumpOrigin(left, &origin);
    ExpectNear(origin, {0.6f, 0, -1});
}
