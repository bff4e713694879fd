#include "platform/win32/display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/win32/gdi.h"
#include "platform/win32/kernel.h"
#include "platform/win32/user.h"

namespace win32 {

namespace {

const DisplayBackend* g_display = nullptr;
DWORD g_lastPresent = 0;

// ---- Headless ----------------------------------------------------------------------------

std::deque<int> g_answers;
std::vector<ShownMessageBox> g_shown;
int g_beeps = 0;

bool HeadlessOpen(int, int) { return true; }
void HeadlessClose() {}
void HeadlessPoll() {}
void HeadlessPresent() {}
void HeadlessTitle(const char*) {}
void HeadlessCursor(const ImageTemplate*) {}
void HeadlessBeep(UINT) { ++g_beeps; }

int HeadlessMessageBox(const char* text, const char* caption, UINT type) {
    g_shown.push_back({caption ? caption : "", text ? text : "", type});
    if (g_answers.empty()) return IDOK;
    int answer = g_answers.front();
    g_answers.pop_front();
    return answer;
}

const DisplayBackend kHeadless = {"headless",    HeadlessOpen,   HeadlessClose,
                                  HeadlessPoll,  HeadlessPresent, HeadlessTitle,
                                  HeadlessCursor, HeadlessBeep,  HeadlessMessageBox};

int BoxThroughDisplay(HWND, const char* text, const char* caption, UINT type) {
    return g_display ? g_display->messageBox(text, caption, type) : IDOK;
}

void BeepThroughDisplay(UINT type) {
    if (g_display) g_display->beep(type);
}

}  // namespace

const DisplayBackend* HeadlessBackend() { return &kHeadless; }

bool StartDisplay() {
    if (g_display) return true;
    const char* choice = std::getenv("KV3_BACKEND");
    bool wantSdl = choice ? std::strcmp(choice, "sdl") == 0
                          : (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"));
    const DisplayBackend* backend = wantSdl && SdlBackend() ? SdlBackend() : &kHeadless;
    ScreenSurface screen = GetScreenSurface();
    if (!backend->open(screen.width, screen.height)) {
        if (choice && std::strcmp(choice, "sdl") == 0) return false;
        backend = &kHeadless;  // no display reachable: carry on without one
    }
    g_display = backend;
    SetScreenSize(screen.width, screen.height);
    SetMessageBoxHandler(BoxThroughDisplay);
    SetBeepHandler(BeepThroughDisplay);
    return true;
}

void StopDisplay() {
    if (!g_display) return;
    g_display->close();
    g_display = nullptr;
    SetMessageBoxHandler(nullptr);
    SetBeepHandler(nullptr);
}

const DisplayBackend* CurrentDisplay() { return g_display; }

void DisplayIdle() {
    if (!g_display) return;
    g_display->poll();
    DWORD now = GetTickCount();
    if (now - g_lastPresent >= 16) {
        g_lastPresent = now;
        g_display->present();
    }
}

void HeadlessAnswerMessageBoxes(const std::vector<int>& answers) {
    g_answers.assign(answers.begin(), answers.end());
}

std::vector<ShownMessageBox> HeadlessShownMessageBoxes() { return g_shown; }

void HeadlessClearShown() {
    g_shown.clear();
    g_beeps = 0;
}

int HeadlessBeepCount() { return g_beeps; }

}  // namespace win32
