// A frame window of the real classes in the headless display, with a root group for the
// controls under test; pictures drawn from bitmaps the tests paint; a command log; a click
// sound that counts; media files in a scratch folder; comparison with golden pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/pane_group.h"
#include "framework/media.h"
#include "framework/registry.h"
#include "framework/report.h"
#include "framework/settings.h"
#include "framework/window.h"
#include "platform/win32/display.h"
#include "platform/win32/gdi.h"
#include "platform/win32/kernel.h"
#include "testing/golden.h"
#include "testing/temp_folder.h"

namespace controls_test {

using namespace framework;

// Logs each command as its number and argument, such as "7 0". Notifications are ignored and so
// never show up in the log.
struct Commands : CommandTarget {
    std::vector<std::string> log;
    void Command(int32_t cmd, int32_t arg) override { log.push_back(std::to_string(cmd) + " " + std::to_string(arg)); }
    void Notify(int32_t, Pane*) override {}
};

// A picture drawn from `bitmap`; every drawing is logged with its source point and tick.
struct BitmapPicture : TimedMedia {
    struct Drawn {
        int32_t x, y, width, height, sourceX, sourceY;
        uint32_t tick;
    };
    // The bitmap is only created here; a test that looks at pixels has to paint it first.
    BitmapPicture(int32_t width, int32_t height) { bitmap.Create(width, height); }
    bool Draw(Port& port, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, HGLOBAL) override {
        // Logged before the bitmap is opened, so the drawing counts even when nothing can be
        // copied. The tick lets tests measure the time between two drawings.
        drawn.push_back({x, y, w, h, sx, sy, win32::GetTickCount()});
        if (bitmap.BeginDraw()) {
            bitmap.CopyTo(port, x, y, w, h, sx, sy);
            bitmap.EndDraw();
        }
        return true;
    }
    OffscreenPort bitmap;
    std::vector<Drawn> drawn;
};

// A text in a new block, as a text file hands it to a view.
inline HGLOBAL TextBlock(const std::string& text) {
    // The block is exactly as long as the text, with no terminating zero, so readers must go by
    // its size. The caller receives the handle.
    HGLOBAL block = AllocHandle(static_cast<uint32_t>(text.size()));
    std::memcpy(LockHandle(block), text.data(), text.size());
    UnlockHandle(block);
    return block;
}

// The eleven frames of a scroll bar `size` pixels wide in the green-on-black look: up arrow,
// pressed, disabled; down arrow, pressed, disabled; track, pressed, disabled; thumb, dragged.
inline void PaintBarStrip(BitmapPicture& picture, int32_t size) {
    OffscreenPort& p = picture.bitmap;
    if (!p.BeginDraw()) return;
    p.FillAll({0, 0, 0});
    const RGB16 green{0, 65535, 0}, dim{0, 20000, 0}, grey{20000, 20000, 20000}, yellow{65535, 65535, 0};
    const RGB16 black{0, 0, 0};
    // Frames are stacked with one separating pixel, so frame n starts at n * (size + 1). With size
    // 16, frame 2 covers rows 34 to 49.
    auto box = [&](int32_t frame) { return Rect{0, frame * (size + 1), size, frame * (size + 1) + size}; };
    for (int32_t arrow = 0; arrow < 2; ++arrow) {
        for (int32_t look = 0; look < 3; ++look) {
            Rect r = box(arrow * 3 + look);
            // The pressed look swaps the colours, a black arrow on green; the disabled one uses
            // grey for both arrow and border.
            RGB16 ink = look == 2 ? grey : look == 1 ? black : green;
            p.FillRect(r, look == 1 ? green : black);
            p.FrameRect(r, look == 2 ? grey : green);
            // With size 16 the margin m is 4, so in frame 0 the triangle spans rows 5 to 11 with
            // its tip at column 8. Only the rows depend on the frame, as all frames start at
            // column 0.
            int32_t m = size / 4, top = r.top + m + 1, bottom = r.bottom - m - 1, mid = size / 2;
            win32::POINT up[3] = {{mid, top}, {size - m - 1, bottom}, {m, bottom}};
            win32::POINT down[3] = {{m, top}, {size - m - 1, top}, {mid, bottom}};
            p.SetPen(1, ink);
            p.SetBrush(ink);
            p.Polygon(arrow == 0 ? up : down, 3);
        }
    }
    p.FillRect(box(6), {0, 9000, 0});
    p.FillRect(box(7), {0, 26000, 0});
    p.FillRect(box(8), {8000, 8000, 8000});
    // The side edges go over the fills above, so they have to be drawn after them.
    for (int32_t f : {6, 7, 8}) {
        Rect r = box(f);
        p.FillRect({r.left, r.top, r.left + 1, r.bottom}, f == 8 ? grey : dim);
        p.FillRect({r.right - 1, r.top, r.right, r.bottom}, f == 8 ? grey : dim);
    }
    for (int32_t f : {9, 10}) {
        Rect r = box(f);
        p.FillRect(r, f == 9 ? green : yellow);
        p.FrameRect({r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, black);
    }
    p.EndDraw();
}

// The click sound: counts its plays.
struct CountingSound : TimedMedia {
    // Shared by all instances, because a test never holds the sound object that the maker creates.
    // It has to be set back to 0 before counting.
    static inline int plays = 0;
    bool Start() override {
        ++plays;
        return true;
    }
    void Stop() override {}
};
// Both arguments are ignored, so any media path yields a counting sound.
inline TimedMedia* MakeCountingSound(int32_t, const char*) { return new CountingSound; }

// Media paths (":A:B") name files under `root`.
inline std::string g_mediaRoot;
// Turns ":A:B" into the file A/B below the root and hands it back as a Windows path. For a file
// that does not exist the result is false and out is left alone; a path longer than kPathSize is
// cut.
inline bool ResolveUnderRoot(const char* mediaPath, char* out) {
    std::string relative = mediaPath[0] == ':' ? mediaPath + 1 : mediaPath;
    for (char& c : relative)
        if (c == ':') c = '/';
    std::string file = g_mediaRoot + "/" + relative;
    if (!std::filesystem::exists(file)) return false;
    std::snprintf(out, kPathSize, "%s", win32::WindowsPath(file).c_str());
    return true;
}

// Holds the texts recorded since the last clearing, which SetUp does for each test.
inline std::vector<std::string> ShownMessages() {
    std::vector<std::string> texts;
    for (auto& box : win32::HeadlessShownMessageBoxes()) texts.push_back(box.text);
    return texts;
}

// The headless display with the message boxes recorded and media under a scratch folder.
class MediaFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The backend is selected through the environment, so this comes before the display is
        // started.
        setenv("KV3_BACKEND", "headless", 1);
        ASSERT_TRUE(win32::StartDisplay());
        win32::HeadlessClearShown();
        // A global flag that an earlier test may have left set.
        quitting = false;
        g_mediaRoot = folder.path();
        SetMediaPathResolver(ResolveUnderRoot);
    }
    // The resolver and the clock are global too. They are put back so that a stepping clock or
    // this test's folder does not reach the next test.
    void TearDown() override {
        SetMediaPathResolver(nullptr);
        win32::SetRealClock();
        win32::StopDisplay();
    }
    testing_support::TempFolder folder;
};

// Builds a working frame window for each test. The order matters: screen mode before palettes,
// window classes before windows, the desktop window before its child, and the back buffer and root
// group before any control is added.
class ControlWindow : public MediaFolder {
protected:
    void SetUp() override {
        MediaFolder::SetUp();
        ASSERT_TRUE(win32::SetScreenMode(640, 480, 16));
        ASSERT_TRUE(SetupPalettes(nullptr));
        ASSERT_TRUE(RegisterWindowClasses(nullptr));
        desktopWindow = win32::CreateWindow(kDesktopClass, "", win32::WS_POPUP | win32::WS_VISIBLE, 0, 0, 640, 480,
                                            nullptr, nullptr, nullptr, nullptr);
        window = new Window;
        ASSERT_TRUE(window->Create(kFrameClass, "Main", win32::WS_CHILD | win32::WS_VISIBLE, 0, 0, 640, 480,
                                   desktopWindow, 1, nullptr, nullptr));
        ASSERT_TRUE(window->CreateBackBuffer());
        root = new PaneGroup(0, window, nullptr, 0, 0, 640, 480);
        // The group starts out shown and enabled, so that the controls added to it can be drawn
        // and can take the mouse.
        root->SetVisible(true, 0);
        root->SetEnabled(true, 0);
        window->SetRootPane(root);
        // The maker has to be in place before the click sound is loaded, since loading is what
        // calls for one.
        SetClickSoundMaker(MakeCountingSound);
        ASSERT_TRUE(LoadClickSound(":BUTTON.WAV"));
        // Counting starts from zero here, and the messages caused by creating the windows are
        // handled before the test begins.
        CountingSound::plays = 0;
        Pump();
    }
    // Undoes SetUp from the inside out: the frame window goes before its parent, and the classes
    // last, because Windows does not unregister a class that still has windows.
    void TearDown() override {
        DeleteClickSound();
        SetClickSoundMaker(nullptr);
        delete window;
        win32::DestroyWindow(desktopWindow);
        desktopWindow = nullptr;
        UnregisterWindowClasses(nullptr);
        // The mouse state is global and outlives the window. Without this reset the next test
        // could begin with a held button or with a pointer to a pane of this one.
        buttonDown = false;
        hoverPane = nullptr;
        tracking = false;
        MediaFolder::TearDown();
    }

    // Shows and enables the control before it joins the root group, and returns it with its own
    // type so that a test can keep the pointer.
    template <class T>
    T* Add(T* pane) {
        pane->SetVisible(true, 0);
        pane->SetEnabled(true, 0);
        root->AddChild(pane);
        return pane;
    }
    // Empties the queue and returns at once when nothing is waiting, so a test cannot hang here.
    void Pump() {
        win32::MSG msg;
        while (win32::PeekMessage(&msg, nullptr, 0, 0, win32::PM_REMOVE)) win32::DispatchMessage(&msg);
    }
    static MouseEvent At(int32_t x, int32_t y, bool held) { return {x, y, 0, 0, 0, held ? 1 : 0}; }
    // Calls the window directly instead of posting a message, so the press has been handled when
    // this returns.
    void Press(int32_t x, int32_t y) {
        MouseEvent e = At(x, y, true);
        window->MouseDown(e);
    }
    void Move(int32_t x, int32_t y) {
        // The held state comes from the global buttonDown, so a Move after a Press is a drag and
        // one after a Release is plain hovering.
        MouseEvent e = At(x, y, buttonDown);
        window->MouseMove(e);
    }
    void Release(int32_t x, int32_t y) {
        MouseEvent e = At(x, y, false);
        window->MouseUp(e);
    }
    // A step of 0 makes the clock stand still at this time until it is set again. Code that waits
    // for time to pass needs a step above 0, or it would wait forever.
    static void Clock(uint32_t ms) { win32::SetSteppingClock(ms, 0); }

    // The back buffer's pixels in a rectangle of the window, row by row.
    std::vector<RGB16> Pixels(const Rect& r) {
        std::vector<RGB16> out;
        // An empty result means that the back buffer could not be opened; Pixel then throws from
        // at(0) instead of returning a made-up colour.
        if (!window->backBuffer->BeginDraw()) return out;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            for (int32_t x = r.left; x < r.right; ++x) {
                win32::COLORREF c = win32::GetPixel(window->backBuffer->dc, x, y);
                // A COLORREF keeps red in its lowest byte, then green, then blue. Multiplying by
                // 257 widens 8 bits to 16, so that 255 becomes 65535 and compares equal to an
                // RGB16 constant.
                out.push_back({static_cast<uint16_t>((c & 0xFF) * 257), static_cast<uint16_t>((c >> 8 & 0xFF) * 257),
                               static_cast<uint16_t>((c >> 16 & 0xFF) * 257)});
            }
        }
        window->backBuffer->EndDraw();
        return out;
    }
    RGB16 Pixel(int32_t x, int32_t y) { return Pixels({x, y, x + 1, y + 1}).at(0); }

    // Everything drawn, shown on the screen and compared with a golden picture looked at by
    // eye once (testing/golden.h).
    void ExpectScreenMatches(const std::string& name) {
        // Redraw, Update and the pumped messages come before the snapshot, which is taken from the
        // screen and not from the back buffer.
        window->rootPane->Redraw(nullptr);
        window->Update();
        Pump();
        std::string golden = std::string(KV3_SOURCE_DIR) + "/framework/tests/golden/" + name;
        std::string drawn = folder / "screen.png";
        // A failed assertion leaves only this function, and the calling test goes on.
        ASSERT_TRUE(win32::WriteScreenPng(drawn.c_str()));
        testing_png::Rgb actual;
        ASSERT_TRUE(testing_png::ReadPng(drawn, actual));
        EXPECT_TRUE(testing_png::MatchesGolden(golden, actual));
    }

    Window* window = nullptr;
    // Handed to the window as its root pane in SetUp, and not deleted separately in TearDown.
    PaneGroup* root = nullptr;
};

}  // namespace controls_test
