// What the orbit-view tests share: the headless display with a frame window, the engine open,
// the work area's station view (a plain view with its own camera and scene), a fake of the
// application's services holding a small station made from shape text, media served from a
// scratch folder before the sample media, and the sky library started on the build tree's
// data at a fixed date, its errors disposing it and showing their message as the program's do.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/pane_group.h"
#include "framework/report.h"
#include "framework/settings.h"
#include "framework/window.h"
#include "platform/renderware/rwl20.h"
#include "platform/win32/display.h"
#include "platform/win32/gdi.h"
#include "platform/win32/kernel.h"
#include "sky/VESTRA32.h"
#include "sky/tests/sky_host.h"
#include "station/catalogue.h"
#include "station/orbit_view.h"
#include "station/render_library.h"
#include "station/render_view.h"
#include "station/sky_sync.h"
#include "station/station_services.h"
#include "station/tests/orbit_scene.h"
#include "testing/temp_folder.h"
#include "tools/shapes/shape_writer.h"

namespace orbit_test {

struct Recorder : framework::CommandTarget {
    std::vector<std::pair<int32_t, int32_t>> commands;
    void Command(int32_t cmd, int32_t arg) override { commands.emplace_back(cmd, arg); }
    void Notify(int32_t, framework::Pane*) override {}
};

class OrbitWindow : public ::testing::Test {
protected:
    // Set before SetUp to run on an 8-bit display.
    int bits = 16;

    void SetUp() override {
        setenv("KV3_BACKEND", "headless", 1);
        setenv("KV3_WINDIR", windows.path().c_str(), 1);
        setenv("KV3_HEADLESS_CLOCK", "2025-03-20 21:30", 1);
        setenv("TZ", "UTC", 1);
        tzset();
        if (bits == 8) setenv("KV3_DISPLAY_BPP", "8", 1);
        else unsetenv("KV3_DISPLAY_BPP");
        framework::quitting = false;
        ASSERT_TRUE(win32::StartDisplay());
        ASSERT_TRUE(win32::SetScreenMode(640, 480, bits));  // the screen keeps its first depth otherwise
        win32::HeadlessClearShown();
        // The program's colours before its windows, which take them at creation.
        ASSERT_TRUE(framework::SetupPalettes(nullptr));
        ASSERT_TRUE(framework::RegisterWindowClasses(nullptr));
        desktop = win32::CreateWindow(framework::kDesktopClass, "", win32::WS_POPUP | win32::WS_VISIBLE, 0, 0, 640,
                                      480, nullptr, nullptr, nullptr, nullptr);
        window = new framework::Window;
        ASSERT_TRUE(window->Create(framework::kFrameClass, "Main", win32::WS_CHILD | win32::WS_VISIBLE, 0, 0, 640,
                                   480, desktop, 1, nullptr, nullptr));
        window->CreateBackBuffer();
        // As the program's activation does: the main palette realised into the display's.
        win32::HDC dc = win32::GetDC(window->hwnd);
        win32::HPALETTE old = win32::SelectPalette(dc, framework::mainColorTable.palette, win32::FALSE);
        win32::RealizePalette(dc);
        win32::SelectPalette(dc, old, win32::FALSE);
        win32::ReleaseDC(window->hwnd, dc);
        root = new framework::PaneGroup(0, window, &listener, 0, 0, 640, 480);
        root->SetVisible(true, 0);
        root->SetEnabled(true, 0);
        window->SetRootPane(root);
        ASSERT_TRUE(station::OpenRenderWare());
        // On an 8-bit display the engine's palette takes entries 10 to 245 of the program's
        // colours, as the program's start-up gives it.
        if (bits == 8) {
            RwPaletteEntry entries[256];
            for (int i = 0; i < 256; ++i) {
                const framework::RGB16& c = framework::mainColorTable.entries[i];
                entries[i] = {static_cast<uint8_t>(c.red >> 8), static_cast<uint8_t>(c.green >> 8),
                              static_cast<uint8_t>(c.blue >> 8), 0};
            }
            ASSERT_TRUE(RwSetDevicePalette(10, 236, entries + 10));
        }
        Media() = &media;
        framework::SetMediaPathResolver(ResolveMedia);
        workView = new station::RenderView(7, window, &listener, 0, 47, 640, 433, -1);
        ASSERT_TRUE(workView->Layout());
        services.view = workView;
        services.depth = bits;
        services.model.tree = station::StationTree::CreateHolder();
        station::SetServices(&services);
        station::skySyncRegistered = 0;
        Pump();
    }
    void TearDown() override {
        DisposeVestra();
        station::SkyLibraryDisposed();
        station::OrbitView::ReleaseSavedPose();
        station::SetServices(nullptr);
        delete workView;
        delete window;  // and its panes
        station::FreeStationModules(services.model.tree, services.model.tree->first, 0);
        for (auto& t : types) t.Free();
        for (station::ModuleDescriptor* d : descriptors) framework::FreePtr(d);
        win32::DestroyWindow(desktop);
        framework::UnregisterWindowClasses(nullptr);
        station::CloseRenderWare();
        framework::SetMediaPathResolver(nullptr);
        Media() = nullptr;
        win32::SetRealClock();
        win32::SetScreenMode(640, 480, 16);
        win32::StopDisplay();
        unsetenv("KV3_WINDIR");
        unsetenv("KV3_HEADLESS_CLOCK");
        unsetenv("KV3_DISPLAY_BPP");
    }
    void Pump() {
        win32::MSG msg;
        while (win32::PeekMessage(&msg, nullptr, 0, 0, win32::PM_REMOVE)) win32::DispatchMessage(&msg);
    }

    // The sky on the build tree's data, as the program starts it over the orbit screen.
    bool StartSky() {
        if (!std::filesystem::exists(std::string(KV3_APP_DIR) + "/PLANDATA/BINCOEF.DAT")) return false;
        return StartSkyOver(window->hwnd, bits == 16);
    }

    void WriteEarth() { media.Write("MEDIA/EARTH.PVX", EarthScene()); }

    // A module type of one block with ports on its faces, loaded as a prototype.
    station::ModuleInstance* Type(const char* name, shapes::Vec size) {
        shapes::Module m;
        shapes::Body b;
        b.size = size;
        m.bodies = {b};
        m.ports = {{1030, {size.x / 2 + 0.05, 0, 0}, {1, 0, 0}}, {1030, {-size.x / 2 - 0.05, 0, 0}, {-1, 0, 0}}};
        std::string text, error;
        EXPECT_TRUE(shapes::WriteModule(m, text, error)) << error;
        const std::string file = std::string(name) + ".SHP";
        shapesFolder.Write(file, text);
        const std::string folder = win32::WindowsPath(shapesFolder.path()) + "\\";
        station::ModuleDescriptor* d =
            station::CreateModuleDescriptor(name, file.c_str(), "", "NONE", "", folder.c_str());
        descriptors.push_back(d);
        station::ModuleInstance* t = &types[typeCount++];
        EXPECT_TRUE(t->Load(d));
        return t;
    }
    // The root module: a copy of the type at the top of the tree.
    station::ModuleInstance* AddRoot(station::ModuleInstance* type) {
        station::StationNode* node = station::AddModuleNode(services.model.tree, nullptr);
        station::ModuleInstance* m = station::NodeModule(node);
        EXPECT_TRUE(type->CopyTo(m));
        return m;
    }
    // A copy docked by its port 1 onto the parent's port 0.
    station::ModuleInstance* Dock(station::ModuleInstance* type, station::StationNode* parent) {
        station::StationNode* node = station::AddModuleNode(services.model.tree, parent);
        station::ModuleInstance* m = station::NodeModule(node);
        EXPECT_TRUE(type->CopyTo(m));
        EXPECT_TRUE(m->AlignPorts(station::NodeModule(parent), 1, 0));
        return m;
    }

    std::vector<std::string> Shown() {
        std::vector<std::string> texts;
        for (auto& box : win32::HeadlessShownMessageBoxes()) texts.push_back(box.text);
        return texts;
    }

    testing_support::TempFolder windows, media, shapesFolder;
    win32::HWND desktop = nullptr;
    framework::Window* window = nullptr;
    framework::PaneGroup* root = nullptr;
    station::RenderView* workView = nullptr;
    Recorder listener;
    FakeServices services;
    station::ModuleInstance types[4];
    int typeCount = 0;
    std::vector<station::ModuleDescriptor*> descriptors;
};

}  // namespace orbit_test
