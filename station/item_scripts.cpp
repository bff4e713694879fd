/*
 * Reads keyword rows from list-file scripts and applies what they say to panes and resources. The
 * row functions build on one another: IsRow tests column 0, CountRows and FindRow scan with it,
 * and MediaArea finds a row and passes it to ReadArea. The start-block functions move one 32-bit
 * value through a global memory block, and they lock the block just for the copy.
 */
#include "station/item_scripts.h"

#include <cstring>

#include "framework/utility.h"
#include "platform/win32/kernel.h"
#include "station/command_arguments.h"

namespace station {

using framework::ListFile;
using framework::Rect;

namespace {
// Components are 16 bits wide, so 65535 is full intensity.
const framework::RGB16 kGreen{0, 65535, 0}, kBlack{0, 0, 0}, kYellow{65535, 65535, 0};
}  // namespace

bool ReadScript(ListFile& script, const char* mediaPath) {
    script.Unload();
    script.SetName(mediaPath);
    return script.name[0] && script.Load();
}

bool IsRow(ListFile& script, int32_t line, const char* keyword) {
    char field[32];
    script.GetField(line, 0, field, sizeof field);
    return std::strcmp(field, keyword) == 0;
}

int32_t CountRows(ListFile& script, const char* keyword) {
    int32_t count = 0;
    for (int32_t line = 0; line < script.LineCount(); ++line)
        if (IsRow(script, line, keyword)) ++count;
    return count;
}

// The count goes down only on matching rows. For n = 1 the first match lowers it to 0 and the
// second is returned.
int32_t FindRow(ListFile& script, const char* keyword, int32_t n) {
    if (n < 0) return -1;
    for (int32_t line = 0; line < script.LineCount(); ++line)
        if (IsRow(script, line, keyword) && n-- == 0) return line;
    return -1;
}

// Accepts an optional sign followed by digits only: "-12" is read, while "+", "3.5" and an empty
// field are refused. `value` is unchanged on a refusal.
bool ReadNumber(ListFile& script, int32_t line, int32_t column, int32_t& value) {
    char field[32];
    script.GetField(line, column, field, sizeof field);
    const char* p = field;
    if (*p == '+' || *p == '-') ++p;
    if (!*p) return false;
    for (const char* d = p; *d; ++d)
        if (*d < '0' || *d > '9') return false;
    value = framework::ParseInt(field);
    return true;
}

bool ReadArea(ListFile& script, int32_t line, int32_t column, Rect& area) {
    int32_t x, y, width, height;
    if (!ReadNumber(script, line, column, x) || !ReadNumber(script, line, column + 1, y) ||
        !ReadNumber(script, line, column + 2, width) || !ReadNumber(script, line, column + 3, height))
        return false;
    // Width and height become edges: 10, 20, 100, 50 gives left 10, top 20, right 110, bottom 70.
    area = {x, y, x + width, y + height};
    return true;
}

bool MediaArea(ListFile& script, const char* kind, Rect& area) {
    char field[32];
    for (int32_t line = 0; line < script.LineCount(); ++line) {
        if (!IsRow(script, line, "MEDIA")) continue;
        script.GetField(line, 1, field, sizeof field);
        // The first row of the kind is final; if its numbers are bad, no later row is tried.
        if (std::strcmp(field, kind) == 0) return ReadArea(script, line, 2, area);
    }
    return false;
}

void HideInvalidating(framework::Pane* pane) {
    if (!pane) return;
    // Invalidated while still visible, so that the area it covered gets redrawn.
    if (pane->visible) pane->Invalidate();
    pane->SetVisible(false, 0);
}

void StyleList(framework::ScrollingListPane* list) {
    list->SetFont(2, 0, 12);
    list->SetColors(kGreen, kBlack, kYellow, kBlack);
}

void StyleText(framework::ScrollingTextPane* text) {
    text->SetTextColor(kGreen);
    text->SetBackgroundColor(kBlack);
    text->SetFont(2, 0, 12);
}

bool ShowTextFile(framework::ScrollingTextPane* pane, ListFile& screenScript, const char* mediaPath) {
    framework::TextFileResource file(0);
    file.SetName(mediaPath);
    Rect area;
    // Both conditions are checked before the pane is touched, so a failure leaves it as it was.
    if (!file.Load() || !MediaArea(screenScript, "TEXT", area)) return false;
    pane->SetRect(area.left, area.top, area.right, area.bottom);
    pane->SetVisible(true, 0);
    pane->SetEnabled(true, 0);
    pane->SetText(file.text, file.length);
    // The pane now has the block; clearing the pointer keeps `file` from freeing it on return.
    file.text = nullptr;
    file.length = 0;
    pane->PrepareShow();
    pane->Redraw(nullptr);
    return true;
}

void DeleteShownResource(framework::ResourcePaneGroup& group, int32_t id, framework::Pane* shownIn) {
    framework::Resource* resource = group.FindResource(id);
    if (!resource) return;
    // The pane must let go of the resource before it is deleted, or it would keep a dangling
    // pointer.
    if (shownIn && shownIn->media == resource) {
        shownIn->Stop();
        shownIn->ClearMedia();
    }
    // The group may hold resources that are not timed media; for those the cast gives null and
    // there is nothing to stop.
    if (auto* media = dynamic_cast<framework::TimedMedia*>(resource)) media->Stop();
    group.DeleteResource(resource);
}

int32_t MakeStartBlock(int32_t value) {
    win32::HGLOBAL block = framework::AllocHandle(sizeof value);
    void* bytes = block ? framework::LockHandle(block) : nullptr;
    if (!bytes) {
        if (block) framework::FreeHandle(block);
        return 0;
    }
    std::memcpy(bytes, &value, sizeof value);
    framework::UnlockHandle(block);
    int32_t key = CommandArgument(block);
    // Without a key nobody can reach the block again, so it is freed here; with one, it must stay
    // allocated for the receiver.
    if (!key) framework::FreeHandle(block);
    return key;
}

// A missing block, one under four bytes or one that cannot be locked gives `fallback`.
int32_t ReadStartBlock(win32::HGLOBAL block, int32_t fallback) {
    if (!block || win32::GlobalSize(block) < sizeof(int32_t)) return fallback;
    const void* bytes = framework::LockHandle(block);
    if (!bytes) return fallback;
    int32_t value;
    std::memcpy(&value, bytes, sizeof value);
    framework::UnlockHandle(block);
    return value;
}

void WriteStartBlock(win32::HGLOBAL block, int32_t value) {
    // A block too small for the value is left untouched rather than overrun.
    if (!block || win32::GlobalSize(block) < sizeof value) return;
    void* bytes = framework::LockHandle(block);
    if (!bytes) return;
    std::memcpy(bytes, &value, sizeof value);
    framework::UnlockHandle(block);
}

}  // namespace station
