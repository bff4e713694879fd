// Failures shown by string id, and the start of quitting.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

namespace framework {

extern bool quitting;            // set once quitting has begun; silences ShowError
extern win32::HWND desktopWindow;  // owner of the message boxes, once it exists

// A task-modal message box: caption string 1000, text the string `id`.
void ShowError(int32_t id);
// The same, with the string used as a format of exactly one string argument.
void ShowErrorArg(int32_t id, const char* text);
// Sets `quitting` and lets the installed hook close the desktop window.
void QuitApplication();
void SetQuitHook(void (*hook)());

}  // namespace framework
