// The display backend under the window layer: `headless` for tests (input injected, screen
// read back, message boxes answered from a script) and `sdl` for a real window.
// KV3_BACKEND=headless|sdl chooses; without it, sdl when a display is reachable.
#pragma once

#include <string>
#include <vector>

#include "platform/export.h"
#include "platform/win32/resources.h"
#include "platform/win32/types.h"

namespace win32 {

struct DisplayBackend {
    const char* name;
    bool (*open)(int width, int height);
    void (*close)();
    // Delivers pending input through InjectKey, InjectMouse and SetApplicationActive.
    void (*poll)();
    // Shows the screen surface.
    void (*present)();
    void (*setTitle)(const char* title);
    void (*setCursor)(const ImageTemplate* image);  // null: no cursor
    void (*beep)(UINT type);
    int (*messageBox)(const char* text, const char* caption, UINT type);
};

KV_API const DisplayBackend* HeadlessBackend();
KV_API const DisplayBackend* SdlBackend();
// Opens the chosen backend (idempotent); false when it cannot be opened.
KV_API bool StartDisplay();
KV_API void StopDisplay();
KV_API const DisplayBackend* CurrentDisplay();
// Polls input and, at most 60 times a second, shows the screen; the message queue calls it
// whenever it looks for a message.
KV_API void DisplayIdle();

// ---- Headless scripting ------------------------------------------------------------------

struct ShownMessageBox {
    std::string caption, text;
    UINT type;
};
// Answers for the next message boxes, in order; without one a box is answered IDOK.
KV_API void HeadlessAnswerMessageBoxes(const std::vector<int>& answers);
KV_API std::vector<ShownMessageBox> HeadlessShownMessageBoxes();
KV_API void HeadlessClearShown();
KV_API int HeadlessBeepCount();

}  // namespace win32
