/*
 * Holds the program-wide tables through which screens, windows, media and message filters find
 * each other. Factories, windows and persistent pane ids sit in growing lists searched from
 * position 1; active panes, playing media and filters sit in fixed tables of kTableSlots, where
 * null marks a free slot. The tables store plain pointers, so an object must be unregistered
 * before it goes away. The click sound is different: it is created by the installed maker and
 * deleted here.
 */
#include "framework/registry.h"

#include "framework/containers.h"
#include "framework/list_files.h"
#include "framework/media.h"
#include "framework/pane_group.h"
#include "framework/wave_sound.h"
#include "framework/window.h"

namespace framework {

Pane* activePanes[kTableSlots];
TimedMedia* playingMedia[kTableSlots];
win32::HWND currentModalDialog = nullptr;
bool hintsEnabled = true;

namespace {

// Constructed on first use, so that they exist before any static object needs them.
List& Factories() {
    static List list(sizeof(FactoryEntry));
    return list;
}
List& Windows() {
    static List list(sizeof(Window*));
    return list;
}
List& PersistentIds() {
    static List list(sizeof(int32_t));
    return list;
}

TimedMedia* g_clickSound = nullptr;
SoundMaker g_soundMaker = nullptr;

struct Filter {
    void* controller;
    MessageFilter filter;
};
Filter g_filters[kTableSlots];

template <class T>
bool Enter(T* (&table)[kTableSlots], T* item) {
    // The whole table is searched for the item before a free slot is taken, so registering twice
    // uses one slot. False means that all slots are taken.
    for (T* slot : table)
        if (slot == item) return true;
    for (T*& slot : table) {
        if (!slot) {
            slot = item;
            return true;
        }
    }
    return false;
}

template <class T>
void Leave(T* (&table)[kTableSlots], T* item) {
    // The slot is emptied and the others stay where they are, so a loop over the table by index is
    // not upset when an item leaves.
    for (T*& slot : table)
        if (slot == item) slot = nullptr;
}

}  // namespace

bool RegisterFactory(int32_t id, ScreenFactory create) {
    FactoryEntry entry{id, create};
    // Insert gives 0 on success. Ids are not checked for duplicates; CreateFromFactory uses the
    // first entry with the id.
    return Factories().Insert(AppendIndex, &entry) == 0;
}

Pane* CreateFromFactory(int32_t id, HGLOBAL argumentBlock) {
    FactoryEntry entry;
    // Get fails past the last entry, which ends the search. An entry without a function gives null
    // and later entries are not tried.
    for (int32_t i = 1; Factories().Get(i, &entry); ++i)
        if (entry.id == id) return entry.create ? entry.create(argumentBlock) : nullptr;
    return nullptr;
}

// The list's elements are the pointers themselves, hence the address of the pointer.
bool RegisterWindow(Window* window) { return Windows().Insert(AppendIndex, &window) == 0; }

void UnregisterWindow(Window* window) { Windows().RemoveElement(&window); }

Window* FindWindowById(int32_t id) {
    Window* window = nullptr;
    for (int32_t i = 1; Windows().Get(i, &window); ++i)
        if (window->id == id) return window;
    return nullptr;
}

// An unknown id deletes null, which does nothing.
void DeleteWindowById(int32_t id) { delete FindWindowById(id); }

void RegisterPersistentPane(int32_t id) { PersistentIds().Insert(AppendIndex, &id); }

// Takes the registered panes that are children of this group out of it. Parent and window are
// cleared as well, so that a pane kept for later does not point at a screen that is gone.
void DetachPersistentPanes(PaneGroup* group) {
    int32_t id;
    for (int32_t i = 1; PersistentIds().Get(i, &id); ++i) {
        if (Pane* child = group->FindChild(id)) {
            group->RemoveChild(child);
            child->parent = nullptr;
            child->SetWindow(nullptr);
        }
    }
}

bool RegisterActivePane(Pane* pane) { return Enter(activePanes, pane); }
void UnregisterActivePane(Pane* pane) { Leave(activePanes, pane); }
bool RegisterPlayingMedia(TimedMedia* media) { return Enter(playingMedia, media); }
void UnregisterPlayingMedia(TimedMedia* media) { Leave(playingMedia, media); }

void SetClickSoundMaker(SoundMaker maker) { g_soundMaker = maker; }

// The old sound goes first, so after a failure there is no click sound rather than the previous
// one. The maker must have been installed before.
bool LoadClickSound(const char* mediaPath) {
    DeleteClickSound();
    if (!g_soundMaker) return false;
    g_clickSound = g_soundMaker(0, mediaPath);
    if (g_clickSound && !g_clickSound->Load()) DeleteClickSound();
    return g_clickSound != nullptr;
}

// A wave sound plays to its end and the sound it interrupted resumes; another kind of media
// is just started.
void PlayClickSound() {
    if (!g_clickSound) return;
    if (auto* wave = dynamic_cast<WaveSound*>(g_clickSound)) {
        PlaySync(*wave);
        return;
    }
    // Stopped and rewound first, so that a quick second click is heard from the beginning.
    g_clickSound->Stop();
    g_clickSound->SetPosition(0);
    g_clickSound->Start();
}

void DeleteClickSound() {
    delete g_clickSound;
    g_clickSound = nullptr;
}

bool HasClickSound() { return g_clickSound != nullptr; }

ListFile& HintList() {
    static ListFile list;
    return list;
}

void HintText(int32_t hintId, char* out, int32_t size) {
    if (!out || size <= 0) return;
    // Emptied before the checks, so that the caller gets an empty string when hints are off or the
    // id is not in the list.
    out[0] = '\0';
    if (!hintsEnabled) return;
    ListFile& list = HintList();
    for (int32_t line = 0; line < list.LineCount(); ++line) {
        if (list.GetInt(line, 0) != hintId) continue;
        list.GetField(line, 1, out, size);
        return;
    }
}

// A controller that is already registered keeps its slot and its earlier filter; the one passed
// here is then ignored.
bool RegisterMessageFilter(void* controller, MessageFilter filter) {
    for (Filter& slot : g_filters)
        if (slot.controller == controller && controller) return true;  // one slot each
    for (Filter& slot : g_filters) {
        if (!slot.controller) {
            slot = {controller, filter};
            return true;
        }
    }
    return false;
}

void UnregisterMessageFilter(void* controller) {
    for (Filter& slot : g_filters)
        if (slot.controller == controller) slot = {};
}

void ForEachMessageFilter(const std::function<void(void* controller)>& visit) {
    for (Filter& slot : g_filters)
        if (slot.controller) visit(slot.controller);
}

// Filters are asked in slot order, and the first one that returns true ends the round: later
// filters do not see the message.
bool OfferToMessageFilters(win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                           win32::LPARAM lParam) {
    for (Filter& slot : g_filters)
        if (slot.controller && slot.filter(slot.controller, window, message, wParam, lParam)) return true;
    return false;
}

// Removes the messages of any window of this thread, in two ranges: mouse moves with left and
// right buttons, then keys with their characters. Other messages, such as paints and timers, stay
// queued.
void DiscardPendingInput() {
    win32::MSG msg;
    while (win32::PeekMessage(&msg, nullptr, win32::WM_MOUSEMOVE, win32::WM_RBUTTONUP, win32::PM_REMOVE)) {
    }
    while (win32::PeekMessage(&msg, nullptr, win32::WM_KEYDOWN, win32::WM_SYSCHAR, win32::PM_REMOVE)) {
    }
}

}  // namespace framework
