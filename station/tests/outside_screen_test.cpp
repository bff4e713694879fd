// The orbit screen as the application switches to it: the camera panel floating beside with
// its buttons and keys, the codes it passes on, the panel closing with the screen, and the
// picture it shows at a fixed date on a 16-bit and an 8-bit display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/application.h"
#include "framework/buttons.h"
#include "framework/quicktime.h"
#include "framework/registry.h"
#include "orbit_fixture.h"
#include "station/camera_panel.h"
#include "station/outside_screen.h"
#include "testing/golden.h"

using namespace orbit_test;

namespace {

// The application: what reaches it, and the state of each camera button as it arrives.
struct App : framework::Application {
    std::vector<std::pair<int32_t, int32_t>> commands;
    std::vector<int32_t> pressedButtons;  // the buttons shown pressed at each command
    station::CameraPanel* panel = nullptr;
    void Command(int32_t cmd, int32_t arg) override {
        if (cmd == 0) return;  // a button's empty release command
        commands.emplace_back(cmd, arg);
        if (!panel) return;
        for (const station::CameraButton& b : station::kCameraButtons)
            if (panel->FindChild(b.id)->state == 1) pressedButtons.push_back(b.id);
    }
};

class OutsideScreen : public OrbitWindow {
protected:
    void SetUp() override {
        OrbitWindow::SetUp();
        if (HasFatalFailure()) return;
        // Pictures come through the movie library beside the program.
        program = std::string(KV3_APP_DIR) + "/KV3";
        win32::SetProgramPathForTest(program.c_str());
        ASSERT_EQ(framework::QuickTimeInitialize(), 0);
        framework::desktopWindow = desktop;
        app.frameWindow = window;
        framework::RegisterFactory(station::kOutsideScreenId, station::OutsideScreen::Create);
        framework::RegisterFactory(station::kCameraPanelId, station::CameraPanel::Create);
    }
    void TearDown() override {
        win32::InjectMouse(-1000, -1000, false, false);
        Pump();
        if (window) window->DeleteRootPane();
        app.frameWindow = nullptr;
        framework::desktopWindow = nullptr;
        framework::QuickTimeTerminate();
        win32::SetProgramPathForTest(nullptr);
        OrbitWindow::TearDown();
    }
    station::OutsideScreen* Show() {
        app.requestedScreenId = station::kOutsideScreenId;
        app.SwitchScreen();
        Pump();
        framework::Window* popup = framework::FindWindowById(station::kCameraPanelId);
        app.panel = popup ? dynamic_cast<station::CameraPanel*>(popup->rootPane) : nullptr;
        return dynamic_cast<station::OutsideScreen*>(window->rootPane);
    }
    // The screen point of the middle of a camera button.
    win32::POINT ButtonPoint(const station::CameraButton& b) {
        framework::Window* popup = framework::FindWindowById(station::kCameraPanelId);
        win32::POINT p{b.x + b.width / 2, b.y + b.height / 2};
        win32::ClientToScreen(popup->hwnd, &p);
        return p;
    }
    testing_png::Rgb ScreenImage() {
        win32::ScreenSurface s = win32::GetScreenSurface();
        std::vector<uint32_t> rgb(static_cast<size_t>(s.width) * s.height);
        win32::ReadScreenRgb(rgb.data());
        testing_png::Rgb image;
        image.width = s.width;
        image.height = s.height;
        for (uint32_t c : rgb) {
            image.bytes.push_back(static_cast<uint8_t>(c >> 16));
            image.bytes.push_back(static_cast<uint8_t>(c >> 8));
            image.bytes.push_back(static_cast<uint8_t>(c));
        }
        return image;
    }
    void CompareWithGolden(const std::string& name) {
        const testing_png::Rgb actual = ScreenImage();
        testing_png::Rgb expected;
        const ::testing::AssertionResult loaded =
            testing_png::LoadGolden(std::string(GOLDEN_DIR) + "/" + name, actual, expected);
        if (!loaded) testing_png::WritePng("actual-" + name, actual);
        ASSERT_TRUE(loaded) << "; the screen is in the test folder as actual-" << name;
        size_t differing = 0;
        for (size_t i = 0; i < actual.bytes.size(); ++i) differing += actual.bytes[i] != expected.bytes[i];
        if (differing) testing_png::WritePng("actual-" + name, actual);
        EXPECT_EQ(differing, 0u) << "; the screen is in the test folder as actual-" << name;
    }
    // The screen at a fixed date, the station from the reset pose, the sky and the Earth behind.
    void CompareScreenWithGolden(const std::string& name) {
        if (!StartSky()) GTEST_SKIP() << "no sky data in the build tree";
        WriteEarth();
        BuildStation();
        ASSERT_NE(Show(), nullptr);
        window->rootPane->DrawToWindow(nullptr);
        window->Update();
        Pump();
        CompareWithGolden(name);
    }
    void BuildStation() {
        AddRoot(Type("HUB", {1, 1, 1}));
        Dock(Type("LAB", {2, 0.6, 0.6}), services.model.tree->first);
    }

    App app;
    std::string program;
};

// Each button sends its command when pressed and repeats it while held; the reset button
// sends its command once, on release. Every command reaches the application.
TEST_F(OutsideScreen, TheCameraPanelsButtons) {
    BuildStation();
    station::OutsideScreen* screen = Show();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(app.panel, nullptr) << "the camera panel opened";
    framework::Window* popup = framework::FindWindowById(station::kCameraPanelId);
    EXPECT_EQ(popup->focusPane, app.panel);
    EXPECT_EQ(window->focusPane, screen->View());
    // button: command, written out from the panel's table
    const std::vector<std::pair<int32_t, int32_t>> table = {
        {12, 38003}, {9, 38000}, {10, 38001}, {11, 38002}, {4, 38008}, {0, 38004}, {5, 38009},
        {3, 38007},  {2, 38006}, {6, 38010},  {1, 38005},  {7, 38011}};
    for (auto [id, command] : table) {
        const station::CameraButton* b = nullptr;
        for (const station::CameraButton& k : station::kCameraButtons)
            if (k.id == id) b = &k;
        ASSERT_NE(b, nullptr);
        const win32::POINT p = ButtonPoint(*b);
        app.commands.clear();
        win32::SetSteppingClock(1000, 0);
        win32::InjectMouse(p.x, p.y, true, false);
        Pump();
        EXPECT_EQ(app.commands, (std::vector<std::pair<int32_t, int32_t>>{{command, 0}})) << id;
        // Held: after the first delay every step repeats.
        for (int step = 1; step <= 3; ++step) {
            win32::SetSteppingClock(1000 + 600 * step, 0);
            win32::InjectMouse(p.x, p.y + (step % 2), true, false);
            Pump();
        }
        win32::InjectMouse(p.x, p.y, false, false);
        Pump();
        EXPECT_EQ(app.commands.size(), 4u) << id;
        for (auto& c : app.commands) EXPECT_EQ(c.first, command) << id;
    }
    const station::CameraButton* reset = nullptr;
    for (const station::CameraButton& k : station::kCameraButtons)
        if (k.id == 8) reset = &k;
    const win32::POINT p = ButtonPoint(*reset);
    app.commands.clear();
    win32::SetSteppingClock(1000, 0);
    win32::InjectMouse(p.x, p.y, true, false);
    Pump();
    for (int step = 1; step <= 3; ++step) {
        win32::SetSteppingClock(1000 + 600 * step, 0);
        win32::InjectMouse(p.x, p.y + (step % 2), true, false);
        Pump();
    }
    EXPECT_TRUE(app.commands.empty());
    win32::InjectMouse(p.x, p.y, false, false);
    Pump();
    EXPECT_EQ(app.commands, (std::vector<std::pair<int32_t, int32_t>>{{38012, 0}}));
}

// Arrow and keypad keys on the panel press their button while the command goes out.
TEST_F(OutsideScreen, TheCameraPanelsKeys) {
    BuildStation();
    ASSERT_NE(Show(), nullptr);
    ASSERT_NE(app.panel, nullptr);
    using framework::kCtrl;
    using framework::kShift;
    struct Key {
        int key, modifiers, button, command;
    };
    const Key keys[] = {
        {win32::VK_LEFT, 0, 3, 38007},        {win32::VK_LEFT, kShift, 12, 38003}, {win32::VK_LEFT, kCtrl, 4, 38008},
        {win32::VK_UP, 0, 0, 38004},          {win32::VK_UP, kShift, 9, 38000},    {win32::VK_UP, kCtrl, 5, 38009},
        {win32::VK_RIGHT, 0, 2, 38006},       {win32::VK_RIGHT, kShift, 11, 38002}, {win32::VK_RIGHT, kCtrl, 5, 38009},
        {win32::VK_DOWN, 0, 1, 38005},        {win32::VK_DOWN, kShift, 10, 38001}, {win32::VK_DOWN, kCtrl | kShift, 4, 38008},
        {win32::VK_ADD, kShift, 6, 38010},    {win32::VK_SUBTRACT, kCtrl, 7, 38011}, {'X', 0, -1, 0},
    };
    for (const Key& k : keys) {
        app.commands.clear();
        app.pressedButtons.clear();
        app.panel->KeyDown(k.key, k.modifiers);
        if (k.button < 0) {
            EXPECT_TRUE(app.commands.empty());
            continue;
        }
        EXPECT_EQ(app.commands, (std::vector<std::pair<int32_t, int32_t>>{{k.command, 0}})) << k.key << " " << k.modifiers;
        EXPECT_EQ(app.pressedButtons, std::vector<int32_t>{k.button}) << k.key << " " << k.modifiers;
        EXPECT_EQ(app.panel->FindChild(k.button)->state, 0) << "released again";
    }
}

// Opening a station goes to the application, then rebuilds the view only when the station
// has a module; a beep either way. Leaving closes the panel.
TEST_F(OutsideScreen, AnotherStationAndLeaving) {
    station::OutsideScreen* screen = Show();
    ASSERT_NE(screen, nullptr);
    station::OrbitView* view = screen->View();
    ASSERT_NE(view, nullptr);
    int beeps = win32::HeadlessBeepCount();
    screen->Command(station::kOrbitStationChanged, 0);
    EXPECT_EQ(app.commands.back(), std::make_pair(int32_t{station::kOrbitStationChanged}, 0));
    EXPECT_EQ(win32::HeadlessBeepCount(), beeps + 1);
    EXPECT_EQ(workView->targetClump, nullptr);
    BuildStation();
    screen->Command(station::kOrbitStationChanged, 0);
    EXPECT_EQ(win32::HeadlessBeepCount(), beeps + 2);
    EXPECT_EQ(workView->targetClump, station::NodeModule(services.model.tree->first)->portSet.clump);
    // Other codes go to the application.
    app.commands.clear();
    screen->Command(38010, 0);
    screen->Command(4, 32001);
    EXPECT_EQ(app.commands, (std::vector<std::pair<int32_t, int32_t>>{{38010, 0}, {4, 32001}}));
    framework::Window* popup = framework::FindWindowById(station::kCameraPanelId);
    ASSERT_NE(popup, nullptr);
    win32::HWND frame = win32::GetParent(popup->hwnd);
    window->DeleteRootPane();
    EXPECT_EQ(framework::FindWindowById(station::kCameraPanelId), nullptr);
    EXPECT_FALSE(win32::IsWindow(frame));
    EXPECT_EQ(window->focusPane, nullptr);
}

// Damaged background and camera pictures: each reports itself, the screen and the panel open
// without them, and the orbit view still takes the keys.
TEST_F(OutsideScreen, DamagedPictures) {
    media.Write("MEDIA/SCREENS/CAMERA/CAMERA.PIC", std::string(600, 'x'));
    media.Write("MEDIA/SCREENS/OUT/OUT.PIC", std::string(600, 'x'));
    BuildStation();
    station::OutsideScreen* screen = Show();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(app.panel, nullptr) << "the panel opens without its faces";
    EXPECT_GE(Shown().size(), 2u) << "each picture reports itself";
    const RwV3d before = [&] {
        RwV3d p;
        RwGetCameraPosition(workView->camera, &p);
        return p;
    }();
    screen->View()->KeyDown(win32::VK_ADD, 0);
    RwV3d after;
    RwGetCameraPosition(workView->camera, &after);
    EXPECT_LT(std::hypot(after.x, after.y, after.z), std::hypot(before.x, before.y, before.z)) << "zoomed in";
}

TEST_F(OutsideScreen, TheScreenOnASixteenBitDisplay) { CompareScreenWithGolden("orbit_screen_16.png"); }

class OutsideScreen8 : public OutsideScreen {
protected:
    void SetUp() override {
        bits = 8;
        OutsideScreen::SetUp();
    }
};

// The sky's own raster copied into the camera's.
TEST_F(OutsideScreen8, TheScreenOnAnEightBitDisplay) { CompareScreenWithGolden("orbit_screen_8.png"); }

}  // namespace
