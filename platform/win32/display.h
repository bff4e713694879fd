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

// A script of input for a whole program run, from the file that KV3_HEADLESS_SCRIPT names:
// one step a line, taken when the program has had 40 ms (or a `wait`) since the last one:
//   move X Y | down X Y | up X Y | click X Y     (screen coordinates, left button)
//   key NAME | key Ctrl+NAME | key Alt+NAME      (a letter, a digit, F1-F12, Backspace, Escape,
//                                                 Enter, Space, Tab, Left, Right, Up, Down,
//                                                 Keypad+, Keypad-)
//   hold Ctrl|Alt|Shift | release Ctrl|Alt|Shift (a modifier held across the steps between)
//   type TEXT | wait MS | screenshot FILE.png | answer N (the next message box's answer)
//   file PATH | file cancel                      (the next file dialog's answer)
// Blank lines and lines starting with '#' are skipped. Unknown steps end the script with a
// message on standard error.
KV_API bool HeadlessLoadScript(const char* linuxPath);
KV_API bool HeadlessScriptDone();

}  // namespace win32
