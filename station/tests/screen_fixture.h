// What the station screen tests share: the headless display with a frame window that hosts a
// screen as the screen switch builds it, the movie library, the sample media tree beside the
// program with files of a scratch folder laid over it (and files hidden from it), a listener
// that logs commands and reads the argument blocks they carry, the station services with the
// sample catalogue, and comparison with golden pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "framework/application.h"
#include "framework/movie_media.h"
#include "framework/pane_group.h"
#include "framework/quicktime.h"
#include "framework/report.h"
#include "framework/settings.h"
#include "framework/wave_sound.h"
#include "framework/window.h"
#include "platform/renderware/rwl20.h"
#include "platform/win32/display.h"
#include "platform/win32/gdi.h"
#include "platform/win32/kernel.h"
#include "platform/winmm/wave_out.h"
#include "station/catalogue.h"
#include "station/command_arguments.h"
#include "station/station_services.h"
#include "testing/golden.h"
#include "testing/temp_folder.h"

namespace screen_test {

using namespace framework;

inline std::string& Overlay() {
    static std::string folder;
    return folder;
}
inline std::set<std::string>& Hidden() {
    static std::set<std::string> hidden;
    return hidden;
}
inline std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
}

// ":A:B" is A/B of the scratch folder when it is there, else of the sample media tree, matched
// without regard to case; hidden paths do not resolve.
inline bool Resolve(const char* mediaPath, char* out) {
    if (Hidden().count(mediaPath)) return false;
    std::string relative = mediaPath[0] == ':' ? mediaPath + 1 : mediaPath;
    for (char& c : relative)
        if (c == ':') c = '\\';
    for (const std::string& root : {Overlay(), std::string(KV3_APP_DIR)}) {
        std::string path = win32::WindowsPath(root) + "\\" + relative;
        std::string linux = win32::LinuxPath(path.c_str());
        if (linux.empty() || !std::filesystem::exists(linux)) continue;
        std::snprintf(out, kPathSize, "%s", path.c_str());
        return true;
    }
    return false;
}

inline int Record(win32::HWND, const char* text, const char*, win32::UINT) {
    Messages().push_back(text);
    return win32::IDOK;
}

// Commands as "code argument"; Command(5, key) as "5 value", the block's first 32-bit value.
struct Listener : CommandTarget {
    std::vector<std::string> log;
    void Command(int32_t cmd, int32_t arg) override {
        if (cmd == 5) {
            auto block = static_cast<win32::HGLOBAL>(station::CommandObject(arg));
            int32_t value = -1;
            if (block) {
                std::memcpy(&value, LockHandle(block), sizeof value);
                UnlockHandle(block);
                station::ForgetCommandArgument(block);
                FreeHandle(block);
            }
            arg = value;
        }
        log.push_back(std::to_string(cmd) + " " + std::to_string(arg));
    }
    void Notify(int32_t, Pane*) override {}
};

struct Services : station::StationServices {
    station::StationModel model;
    station::StationModel& Model() override { return model; }
    int32_t ShowAlert(int32_t) override { return 0; }
    station::RenderView* WorkAreaView() override { return nullptr; }
    int32_t DisplayDepth() override { return 16; }
};

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(std::string(KV3_APP_DIR) + "/MEDIA/SCREENS"))
            << "no sample media in " << KV3_APP_DIR;
        setenv("KV3_BACKEND", "headless", 1);
        win32::WaveOutputShutdown();
        win32::HeadlessSetWaveDevices({win32::HeadlessWaveDevice{}});
        ASSERT_TRUE(LoadStrings());
        quitting = false;
        Messages().clear();
        Hidden().clear();
        Overlay() = folder.path();
        SetMediaPathResolver(Resolve);
        win32::SetProgramPathForTest((std::string(KV3_APP_DIR) + "/KV3").c_str());
        ASSERT_EQ(QuickTimeInitialize(), 0);
        ASSERT_TRUE(QuickTimeEnterMovies());
        ASSERT_TRUE(SelectWaveDevice());
        ASSERT_TRUE(win32::StartDisplay());
        win32::SetMessageBoxHandler(Record);
        ASSERT_TRUE(win32::SetScreenMode(640, 480, 16));
        ASSERT_TRUE(SetupPalettes(nullptr));
        ASSERT_TRUE(RegisterWindowClasses(nullptr));
        desktop = win32::CreateWindow(kDesktopClass, "", win32::WS_POPUP | win32::WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                      nullptr, nullptr, nullptr);
        window = new Window;
        ASSERT_TRUE(window->Create(kFrameClass, "Main", win32::WS_CHILD | win32::WS_VISIBLE, 0, 0, 640, 480, desktop, 1,
                                   nullptr, nullptr));
        ASSERT_TRUE(window->CreateBackBuffer());
        station::SetServices(&services);
        Pump();
        Clock(10000);
    }
    void TearDown() override {
        delete window;  // and the screen, its root pane
        window = nullptr;
        win32::DestroyWindow(desktop);
        UnregisterWindowClasses(nullptr);
        station::SetServices(nullptr);
        if (engineOpen) RwClose();
        QuickTimeExitMovies();
        QuickTimeTerminate();
        win32::SetRealClock();
        win32::SetProgramPathForTest(nullptr);
        win32::SetMessageBoxHandler(nullptr);
        SetMediaPathResolver(nullptr);
        win32::StopDisplay();
        win32::WaveOutputShutdown();
        buttonDown = false;
        hoverPane = nullptr;
        tracking = false;
    }

    // The sample catalogue (with the scratch folder's files over it).
    void LoadCatalogue() {
        if (!engineOpen) {
            ASSERT_TRUE(engineOpen = RwOpen("MSWindows", nullptr));
        }
        ASSERT_TRUE(services.model.LoadModuleCatalogue(&listener, nullptr));
        listener.log.clear();
    }

    // A media file of the scratch folder, over the sample one of the same path.
    void Media(const std::string& mediaPath, const std::string& text) {
        std::string relative = mediaPath.substr(1);
        for (char& c : relative)
            if (c == ':') c = '/';
        std::filesystem::path file = folder / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    static std::string SampleFile(const std::string& relative) {
        std::ifstream in(std::string(KV3_APP_DIR) + "/" + relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Builds and installs the screen in the order of the screen switch.
    template <class T>
    T* Host(Pane* made) {
        auto* screen = dynamic_cast<T*>(made);
        EXPECT_NE(screen, nullptr);
        if (!screen) return nullptr;
        screen->SetWindow(window);
        screen->listener = &listener;
        screen->SetRect(0, 0, 640, 480);
        EXPECT_TRUE(screen->CreatePanes());
        EXPECT_TRUE(screen->CreateResources());
        EXPECT_TRUE(screen->LoadResources());
        EXPECT_TRUE(screen->PrepareShow());
        EXPECT_TRUE(screen->Layout());
        screen->SetVisible(true, 0);
        screen->SetEnabled(true, 0);
        window->SetRootPane(screen);
        screen->Activate();
        Settle();
        return screen;
    }

    void Pump() {
        win32::MSG msg;
        while (win32::PeekMessage(&msg, nullptr, 0, 0, win32::PM_REMOVE)) win32::DispatchMessage(&msg);
    }
    // Draws what is pending (and lets a transition run out).
    void Settle() {
        window->Update();
        Pump();
    }
    void Click(int32_t x, int32_t y) {
        MouseEvent down{x, y, x, y, 0, 1};
        window->MouseDown(down);
        MouseEvent up{x, y, x, y, 0, 0};
        window->MouseUp(up);
        Pump();
    }
    static void Clock(uint32_t ms) { win32::SetSteppingClock(ms, 0); }

    // The whole screen compared with a golden picture looked at by eye once.
    void ExpectScreenMatches(const std::string& name) {
        window->rootPane->Redraw(nullptr);
        Settle();
        std::string golden = std::string(KV3_SOURCE_DIR) + "/station/tests/golden/" + name;
        std::string drawn = folder / "screen.png";
        ASSERT_TRUE(win32::WriteScreenPng(drawn.c_str()));
        testing_png::Rgb actual;
        ASSERT_TRUE(testing_png::ReadPng(drawn, actual));
        EXPECT_TRUE(testing_png::MatchesGolden(golden, actual));
    }

    testing_support::TempFolder folder;
    Listener listener;
    Services services;
    bool engineOpen = false;
    win32::HWND desktop = nullptr;
    Window* window = nullptr;
};

// The rectangle as x, y, width, height, for messages.
inline std::string Area(const Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

}  // namespace screen_test
