/*
 * Drives start-up, window events, modal runs and screen switches on a headless display, with mouse
 * input injected by the tests themselves. StartUp prepares the environment and the display;
 * WindowEvents builds on it with a desktop window, a frame window and two panes that write to one
 * shared log. A window test typically injects input, calls Pump to deliver it, then checks the log
 * or a framework global. Globals such as quitting, inactive and buttonDown outlive a test, so the
 * TearDown methods put them back for the next one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/application.h"
#include "framework/pane_group.h"
#include "framework/registry.h"
#include "framework/report.h"
#include "framework/settings.h"
#include "platform/win32/display.h"
#include "platform/win32/gdi.h"
#include "testing/temp_folder.h"

using namespace framework;
using testing_support::TempFolder;

namespace {

// Follows the link to the running test binary, so the result does not depend on the working
// directory.
std::string ProgramFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }

// The libraries the program loads by name lie in the build's program folder.
std::string AppFolder() { return ProgramFolder() + "/../app"; }

// Each override counts and then calls the base method, so the real shutdown still runs while a
// test can see a step that is skipped or repeated.
struct Counting : Application {
    int closes = 0, terms = 0;
    void Close() override {
        ++closes;
        Application::Close();
    }
    void Term() override {
        ++terms;
        Application::Term();
    }
};

// Keeps the texts in list order. Comparing the whole vector makes an extra message box fail a test
// just as a missing one does.
std::vector<std::string> Shown() {
    std::vector<std::string> texts;
    for (auto& box : win32::HeadlessShownMessageBoxes()) texts.push_back(box.text);
    return texts;
}

class StartUp : public ::testing::Test {
protected:
    // Both variables are set before StartDisplay, so whatever it reads from the environment
    // already names the headless backend and the temporary folder.
    void SetUp() override {
        setenv("KV3_BACKEND", "headless", 1);
        setenv("KV3_WINDIR", windows.path().c_str(), 1);
        win32::StartDisplay();
        win32::HeadlessClearShown();
        quitting = false;
    }
    // The null path and the zero depth withdraw what a test has set; without that, the next test
    // would start with this one's program folder or screen depth.
    void TearDown() override {
        win32::SetProgramPathForTest(nullptr);
        win32::SetReportedScreenDepth(0);
        win32::StopDisplay();
        unsetenv("KV3_WINDIR");
        quitting = false;
        desktopWindow = nullptr;
    }

public:
    // Public because the lambdas in the failure table reach `program` through a StartUp&. A
    // derived test class may not use a protected member through a reference to its base.
    TempFolder windows, program;
};

}  // namespace

// Each failure shows its own message and the program still runs Close and Term once.
TEST_F(StartUp, FailuresShowTheirMessageAndShutDownOnce) {
    // Module resources without a menu or accelerators, but with the colour tables.
    static std::vector<win32::ResourceEntry> entries;
    for (int id : {300, 301, 302}) {
        win32::HRSRC found = win32::FindResource(nullptr, win32::MAKEINTRESOURCE(id), win32::MAKEINTRESOURCE(10));
        ASSERT_NE(found, nullptr);
        entries.push_back(*found);
    }
    // The table points into `entries` and stays registered when the test ends, so both are static.
    // The 3 must match the number of entries copied above.
    static const win32::ResourceTable bare = {"BARE", false, entries.data(), 3};
    win32::RegisterResourceTable(&bare);

    struct Case {
        const char* name;
        std::function<void(StartUp&)> arrange;
        win32::HINSTANCE instance;
        std::string message;
    };
    const Case cases[] = {
        {"no movie library",
         [](StartUp& t) { win32::SetProgramPathForTest((t.program.path() + "/KV3").c_str()); },
         nullptr, "The QuickTime library needed to run QuickTime movies cannot be found."},
        {"display below 8 bits", [](StartUp&) { win32::SetReportedScreenDepth(4); }, nullptr,
         "Application needs 256 or more colors screen resolution."},
        {"no menu resource", [](StartUp&) {}, win32::GetModuleHandle("BARE"), "Error loading resources"},
    };
    // Each round first restores a working set-up and then lets `arrange` break one thing, so the
    // single expected message can be tied to that cause.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        win32::HeadlessClearShown();
        win32::SetProgramPathForTest((AppFolder() + "/KV3").c_str());
        win32::SetReportedScreenDepth(0);
        k.arrange(*this);
        Counting app;
        StartArgs args{k.instance ? k.instance : win32::GetModuleHandle(nullptr), nullptr, "", 1};
        // The result is 0 although start-up failed, so the message and the two counters are what
        // reveal the failure.
        EXPECT_EQ(RunApplication(app, args), 0);
        EXPECT_EQ(app.closes, 1);
        EXPECT_EQ(app.terms, 1);
        EXPECT_EQ(Shown(), std::vector<std::string>{k.message});
        EXPECT_FALSE(app.quickTimeOpen);
    }
}

// The lower boundary of the depth check: 8 bits pass here, while 4 bits fail in the table above.
TEST_F(StartUp, AnEightBitDisplayIsEnough) {
    win32::SetReportedScreenDepth(8);
    win32::HeadlessClearShown();
    Counting app;
    EXPECT_TRUE(app.CheckDisplay());
    EXPECT_EQ(app.depth, 8);
    EXPECT_TRUE(Shown().empty());
    win32::SetReportedScreenDepth(0);
}

// No depth is reported here, so CheckDisplay finds the headless display's own 16 bits. The program
// path is set first because the movie library is looked for beside the program.
TEST_F(StartUp, SixteenBitDisplayPassesAndKeepsItsDepth) {
    win32::SetProgramPathForTest((AppFolder() + "/KV3").c_str());
    Counting app;
    EXPECT_TRUE(app.CheckDisplay());
    EXPECT_EQ(app.depth, 16);
    EXPECT_TRUE(app.InitQuickTime());
    EXPECT_TRUE(app.quickTimeOpen);
    app.TermQuickTime();
    EXPECT_FALSE(app.quickTimeOpen);
}

namespace {

// Writes each notification as "pane id:code", so code 3 from pane 1 becomes "1:3". Commands are
// dropped.
struct Recorder : CommandTarget {
    std::vector<std::string> log;
    void Command(int32_t, int32_t) override {}
    void Notify(int32_t code, Pane* sender) override {
        log.push_back(std::to_string(sender->id) + ":" + std::to_string(code));
    }
};

// SetCursor uses `log` without a null check, so it must be set before mouse input can reach the
// pane. Sharing the listener's log shows cursor calls in order with the notifications.
struct Tracked : Pane {
    using Pane::Pane;
    std::vector<std::string>* log = nullptr;
    void SetCursor(MouseEvent&) override { log->push_back(std::to_string(id) + ":cursor"); }
};

// A frame window of the real classes with a root group of two panes, and a pump.
class WindowEvents : public StartUp {
protected:
    // Classes come before windows, and the desktop before the frame that is its child. The panes
    // lie side by side, so x = 50 hits pane 1 and x = 150 hits pane 2. The closing Pump and clear
    // keep set-up events out of a test's log.
    void SetUp() override {
        StartUp::SetUp();
        ASSERT_TRUE(RegisterWindowClasses(nullptr));
        desktopWindow = win32::CreateWindow(kDesktopClass, "", win32::WS_POPUP | win32::WS_VISIBLE, 0, 0, 640,
                                            480, nullptr, nullptr, nullptr, nullptr);
        window = new Window;
        ASSERT_TRUE(window->Create(kFrameClass, "Main", win32::WS_CHILD | win32::WS_VISIBLE, 0, 0, 640, 480,
                                   desktopWindow, 1, nullptr, nullptr));
        window->CreateBackBuffer();
        auto* root = new PaneGroup(0, window, &listener, 0, 0, 640, 480);
        for (int id : {1, 2}) {
            auto* pane = new Tracked(id, window, &listener, id == 1 ? 0 : 100, 0, 100, 100, -1);
            pane->log = &listener.log;
            pane->eventMask = 0x3F;
            pane->SetVisible(true, 0);
            pane->SetEnabled(true, 0);
            root->AddChild(pane);
        }
        root->SetVisible(true, 0);
        root->SetEnabled(true, 0);
        window->SetRootPane(root);
        Pump();
        listener.log.clear();
    }
    // The button is released while the window still exists to receive it. Windows go before their
    // classes, since a class with live windows cannot be unregistered, and the base method comes
    // last because it stops the display.
    void TearDown() override {
        win32::InjectMouse(-1000, -1000, false, false);  // no button left down for the next test
        Pump();
        delete window;
        win32::DestroyWindow(desktopWindow);
        UnregisterWindowClasses(nullptr);
        buttonDown = false;
        hoverPane = nullptr;
        inactive = false;
        StartUp::TearDown();
    }
    // Runs until the queue is empty, so messages posted during a dispatch are delivered too.
    // Keystrokes are not translated into characters.
    void Pump() {
        win32::MSG msg;
        while (win32::PeekMessage(&msg, nullptr, 0, 0, win32::PM_REMOVE)) win32::DispatchMessage(&msg);
    }
    // The cast holds while the root is the PaneGroup made in SetUp; after the root is deleted or
    // replaced it must not be used.
    Pane* Child(int id) { return static_cast<PaneGroup*>(window->rootPane)->FindChild(id); }

    Recorder listener;
    Window* window = nullptr;
};

}  // namespace

TEST_F(WindowEvents, LeaveComesBeforeTheNewPanesCursorAndEnter) {
    win32::InjectMouse(50, 50, false, false);
    Pump();
    win32::InjectMouse(150, 50, false, false);
    Pump();
    EXPECT_EQ(listener.log, (std::vector<std::string>{"1:cursor", "1:3", "1:5", "2:cursor", "2:3"}));
}

TEST_F(WindowEvents, ReleaseOutsideTheProgramArrivesAsAMouseUpAtMinusOne) {
    win32::InjectMouse(50, 50, true, false);
    Pump();
    // ReportKeyTransition changes the key state without moving the mouse. The direct MouseMove
    // call then meets buttonDown still set with the button up, and pane 1 gets its code 2.
    listener.log.clear();
    // The button goes up outside every window: the next delivery finds it up.
    win32::ReportKeyTransition(win32::VK_LBUTTON, false);
    MouseEvent event{50, 50, 0, 0, 0, 0};
    window->MouseMove(event);
    EXPECT_FALSE(buttonDown);
    ASSERT_FALSE(listener.log.empty());
    EXPECT_EQ(listener.log.back(), "1:2");
}

TEST_F(WindowEvents, MovesAreIgnoredWhileInactiveButPressesArrive) {
    inactive = true;
    win32::InjectMouse(50, 50, false, false);
    Pump();
    EXPECT_TRUE(listener.log.empty());
    win32::InjectMouse(50, 50, true, false);
    Pump();
    // Searches for "1:0" instead of comparing the whole log, because a press may bring other
    // entries with it.
    EXPECT_NE(std::find(listener.log.begin(), listener.log.end(), "1:0"), listener.log.end())
        << testing::PrintToString(listener.log);
}

TEST_F(WindowEvents, DisablingTheFocusPaneDropsTheFocus) {
    window->SetFocusPane(Child(1));
    Child(1)->SetEnabled(false, 0);
    EXPECT_EQ(window->focusPane, nullptr);
}

TEST_F(WindowEvents, ClipboardTextIsCutToTheBufferAndTheFirstLine) {
    window->SetClipboardText("abcdefghijklmnopqrst", 20);
    char buffer[10];
    // Nine characters and the terminator fill the ten bytes. In the second case the text stops
    // before the carriage return, which leaves 3.
    EXPECT_EQ(window->GetClipboardText(buffer, sizeof buffer), 9);
    EXPECT_STREQ(buffer, "abcdefghi");
    window->SetClipboardText("one\r\ntwo", 8);
    char line[32];
    EXPECT_EQ(window->GetClipboardText(line, sizeof line), 3);
}

TEST_F(WindowEvents, APendingTransitionIsUsedOnceThenPlainCopies) {
    window->SetTransition(13, 10);
    // Invalidating the whole window makes Pump deliver a paint, and that paint uses up the pending
    // effect and its duration.
    window->Invalidate(nullptr);
    Pump();
    EXPECT_EQ(window->transitionEffect, 0);
    EXPECT_EQ(window->transitionMs, 0);
}

namespace {

// A modal screen or pane that clicks at a screen point from the idle step once it is shown
// (input that comes earlier is thrown away); a click on itself ends its run with 7.
struct ClickingScreen : ResourcePaneGroup {
    ClickingScreen(int x, int y) : clickX(x), clickY(y) { rect = {0, 0, 200, 100}; }
    bool Activate() override { return Start(); }
    // `clicked` limits this to one press and release. Repeating it on each idle step would keep
    // feeding clicks to the loop.
    bool Poll() override {
        if (clicked) return false;
        clicked = true;
        win32::InjectMouse(clickX, clickY, true, false);
        win32::InjectMouse(clickX, clickY, false, false);
        return false;
    }
    ~ClickingScreen() override { Stop(); }
    bool clicked = false;
    void OnMouseUp(MouseEvent&) override { EndModal(7); }
    int clickX, clickY;
};

// A factory receives just the argument block, so the click position travels through these globals
// and must be set before the screen is run.
int g_clickX = 0, g_clickY = 0;
Pane* MakeClicking(HGLOBAL) { return new ClickingScreen(g_clickX, g_clickY); }

}  // namespace

TEST_F(WindowEvents, AModalScreenRunsItsOwnLoopAndReturnsItsResult) {
    Counting app;
    RegisterFactory(31999, MakeClicking);
    g_clickX = 320;  // the centre of the screen, where the dialog frame is centred
    g_clickY = 240;
    EXPECT_EQ(app.RunScreenModal(31999, &listener, nullptr, -1, 0), 7);
    EXPECT_EQ(currentModalDialog, nullptr);
    EXPECT_TRUE(win32::IsWindowEnabled(desktopWindow));
    EXPECT_EQ(app.RunScreenModal(31998, &listener, nullptr, -1, 0), 0);  // no factory
    // Set last, because with `quitting` on even a screen that has a factory returns -1. TearDown
    // clears it.
    quitting = true;
    EXPECT_EQ(app.RunScreenModal(31999, &listener, nullptr, -1, 0), -1);
}

TEST_F(WindowEvents, AClickOutsideAModalPaneEndsItWithMinusOne) {
    Counting app;
    // The result tells the two outcomes apart: a click that landed on the pane would have ended
    // the run with 7.
    auto* pane = new ClickingScreen(600, 400);  // outside the pane's window
    pane->rect = {0, 0, 100, 50};
    EXPECT_EQ(app.RunPaneModal(window, &listener, pane, 10, 10), -1);
    EXPECT_EQ(captureWindow, nullptr);
}

namespace {

// A screen that notes whether its argument block was live while it was being made.
HGLOBAL g_argumentSeen = nullptr;
bool g_argumentLive = false;
// GlobalFlags answers GMEM_INVALID_HANDLE for a freed block, which lets the factory note whether
// its argument is still live without reading it.
Pane* MakeNoting(HGLOBAL argument) {
    g_argumentSeen = argument;
    g_argumentLive = (win32::GlobalFlags(argument) & win32::GMEM_INVALID_HANDLE) == 0;
    return new ResourcePaneGroup;
}

}  // namespace

// The block handed to a screen's factory is the screen's to read while it is made; the switch
// frees it afterwards, whether the screen could be made or not.
TEST_F(WindowEvents, ASwitchFreesTheArgumentBlockAfterTheScreenIsMade) {
    Counting app;
    app.frameWindow = window;
    RegisterFactory(31997, MakeNoting);
    for (int32_t id : {31997, 31996}) {  // a screen, then one without a factory
        SCOPED_TRACE(id);
        HGLOBAL block = win32::GlobalAlloc(win32::GHND, 16);
        app.argumentBlock = block;
        app.requestedScreenId = id;
        g_argumentSeen = nullptr;
        EXPECT_TRUE(app.SwitchScreen());
        if (id == 31997) {
            EXPECT_EQ(g_argumentSeen, block);
            EXPECT_TRUE(g_argumentLive);
        }
        EXPECT_EQ(app.argumentBlock, nullptr);
        EXPECT_EQ(win32::GlobalFlags(block), win32::GMEM_INVALID_HANDLE);
    }
    // Removes the screen made by the first switch while `app` still exists. The window itself
    // belongs to the fixture, which deletes it in TearDown.
    window->DeleteRootPane();
    app.frameWindow = nullptr;
}
