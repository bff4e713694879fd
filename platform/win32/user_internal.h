// Records behind the USER handles, shared by the window layer's sources.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/user.h"

namespace win32 {

struct ClassRecord {
    WNDCLASS info;
    std::string name;
};

struct WindowRecord {
    ClassRecord* windowClass = nullptr;
    WNDPROC procedure = nullptr;
    DWORD style = 0;  // without WS_VISIBLE and WS_DISABLED, kept below
    int id = 0;
    HMENU menu = nullptr;
    HMENU systemMenu = nullptr;  // made when first asked for
    HINSTANCE instance = nullptr;
    std::string title;
    WindowRecord* parent = nullptr;  // child windows
    WindowRecord* owner = nullptr;   // top-level windows
    std::vector<WindowRecord*> children;  // front first
    RECT rect{};  // in the parent's client coordinates, or on the screen
    std::vector<LONG_PTR> extra;
    LONG_PTR userData = 0;
    bool visible = false;
    bool enabled = true;
    bool minimized = false;
    bool destroying = false;
    bool updatePending = false;
    bool eraseNeeded = false;
    bool frameDirty = false;  // the border and caption must be drawn again
    RECT update{};
};

struct UserState {
    WindowRecord* active = nullptr;
    WindowRecord* focus = nullptr;
    WindowRecord* capture = nullptr;
    bool applicationActive = false;
    bool mouseLayoutChanged = false;
};

UserState& User();
std::vector<WindowRecord*>& TopLevels();  // front first
bool IsLiveWindow(const WindowRecord* window);
WindowRecord* NextWindowToPaint();
void PurgeMessages(WindowRecord* window);
// The asynchronous state without consuming its pressed-since-last-query bit.
bool AsyncKeyDown(int virtualKey);
LRESULT DefaultPaintMessage(HWND window, UINT message, WPARAM wParam);
void ClearScreenArea(const RECT& area);
void PaintFrame(HWND window);

}  // namespace win32
