// The framework's registries: screen factories, windows, persistent panes, the active-pane
// and playing-media tables polled by the idle step, the click sound and the hint list.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/win32/user.h"

namespace framework {

using win32::HGLOBAL;

class ListFile;
class Pane;
class PaneGroup;
class TimedMedia;
class Window;

using ScreenFactory = Pane* (*)(HGLOBAL argumentBlock);

struct FactoryEntry {
    int32_t id;
    ScreenFactory create;
};

constexpr int kTableSlots = 10;
extern Pane* activePanes[kTableSlots];
extern TimedMedia* playingMedia[kTableSlots];

bool RegisterFactory(int32_t id, ScreenFactory create);
Pane* CreateFromFactory(int32_t id, HGLOBAL argumentBlock);

bool RegisterWindow(Window* window);
void UnregisterWindow(Window* window);
Window* FindWindowById(int32_t id);
void DeleteWindowById(int32_t id);

void RegisterPersistentPane(int32_t id);
void DetachPersistentPanes(PaneGroup* group);

bool RegisterActivePane(Pane* pane);
void UnregisterActivePane(Pane* pane);
bool RegisterPlayingMedia(TimedMedia* media);
void UnregisterPlayingMedia(TimedMedia* media);

// The wave sound behind the click sound comes from the sound layer, which installs its maker.
using SoundMaker = TimedMedia* (*)(int32_t id, const char* mediaPath);
void SetClickSoundMaker(SoundMaker maker);
bool LoadClickSound(const char* mediaPath);
void PlayClickSound();
void DeleteClickSound();
bool HasClickSound();

// Rows of (hint id, hint text). This program never gives the list a file.
ListFile& HintList();
extern bool hintsEnabled;
void HintText(int32_t hintId, char* out, int32_t size);

// Movie controllers see every message of the framework windows first; the movie layer
// registers one filter per controller (ten at most; registering again keeps its slot).
using MessageFilter = bool (*)(void* controller, win32::HWND window, win32::UINT message,
                               win32::WPARAM wParam, win32::LPARAM lParam);
bool RegisterMessageFilter(void* controller, MessageFilter filter);
void UnregisterMessageFilter(void* controller);
void ForEachMessageFilter(const std::function<void(void* controller)>& visit);
bool OfferToMessageFilters(win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                           win32::LPARAM lParam);

// The platform window of the innermost modal screen, or none.
extern win32::HWND currentModalDialog;

// Throws away pending mouse and key input.
void DiscardPendingInput();

}  // namespace framework
