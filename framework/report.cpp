/*
 * Shows failures in a message box with texts from the program's string table and begins quitting.
 * Once QuitApplication has set `quitting`, both error functions return without a box.
 */
#include "framework/report.h"

#include <cstring>

#include "platform/win32/kernel.h"
#include "platform/win32/resources.h"

namespace framework {

bool quitting = false;
win32::HWND desktopWindow = nullptr;

namespace {

void (*g_quitHook)() = nullptr;

void Show(const char* text) {
    char caption[256];
    win32::LoadString(win32::GetModuleHandle(nullptr), 1000, caption, sizeof caption);
    win32::MessageBox(desktopWindow, text, caption, win32::MB_OK | win32::MB_TASKMODAL);
}

}  // namespace

void ShowError(int32_t id) {
    if (quitting) return;
    char text[256];
    win32::LoadString(win32::GetModuleHandle(nullptr), static_cast<win32::UINT>(id), text,
                      sizeof text);
    Show(text);
}

void ShowErrorArg(int32_t id, const char* argument) {
    if (quitting) return;
    char format[256];
    win32::LoadString(win32::GetModuleHandle(nullptr), static_cast<win32::UINT>(id), format,
                      sizeof format);
    char text[1024];
    // wsprintf writes at most 1024 characters with the terminator, so a long argument cannot
    // overrun `text`.
    win32::wsprintf(text, format, argument ? argument : "");
    text[255] = '\0';  // the message buffer holds 256 characters
    Show(text);
}

void QuitApplication() {
    // Set before the hook runs, so that errors raised while it closes things stay silent.
    quitting = true;
    if (g_quitHook) g_quitHook();
}

void SetQuitHook(void (*hook)()) { g_quitHook = hook; }

}  // namespace framework
