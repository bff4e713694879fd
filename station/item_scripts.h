// What the information and launch-site screens share: reading their list-file scripts (rows
// by keyword, the areas of "MEDIA" rows), the list and text panes in the green-on-black look,
// and the media resources a showing replaces.
#pragma once

#include <cstdint>

#include "framework/list_controls.h"
#include "framework/list_files.h"
#include "framework/pane_group.h"

namespace station {

// Unloads `script`, names it and reads it; false when the name is empty or it does not read.
bool ReadScript(framework::ListFile& script, const char* mediaPath);
// Whether column 0 of data line `line` is `keyword`.
bool IsRow(framework::ListFile& script, int32_t line, const char* keyword);
int32_t CountRows(framework::ListFile& script, const char* keyword);
// The line of the `n`-th row (from 0) of `keyword`; -1 when there is none.
int32_t FindRow(framework::ListFile& script, const char* keyword, int32_t n);
// Field `column` as a number; false when it is empty or not a whole number.
bool ReadNumber(framework::ListFile& script, int32_t line, int32_t column, int32_t& value);
// The rectangle of columns `column` to `column` + 3 (x, y, width, height).
bool ReadArea(framework::ListFile& script, int32_t line, int32_t column, framework::Rect& area);
// The area of the first "MEDIA" row of `kind`.
bool MediaArea(framework::ListFile& script, const char* kind, framework::Rect& area);

// Hides a pane, first invalidating its area when it was visible.
void HideInvalidating(framework::Pane* pane);

// The item lists' look: font 2, 12 points; green on black, the selection yellow.
void StyleList(framework::ScrollingListPane* list);
// The text panes' look: font 2, 12 points, green on black.
void StyleText(framework::ScrollingTextPane* text);
// Reads the text file into `pane` (which takes the text) placed at the "TEXT" area of
// `screenScript`; false when the file does not read or there is no area.
bool ShowTextFile(framework::ScrollingTextPane* pane, framework::ListFile& screenScript, const char* mediaPath);

// Deletes the group's resource `id` with everything that shows it: a second row of a kind in
// one script would otherwise leave the first one's media loaded until the screen closes.
void DeleteShownResource(framework::ResourcePaneGroup& group, int32_t id, framework::Pane* shownIn);
// A new resource loaded and added to the group; null (and nothing added) when it does not load.
template <class T>
T* LoadResource(framework::ResourcePaneGroup& group, int32_t id, const char* mediaPath) {
    T* resource = new T(id);
    resource->SetName(mediaPath);
    if (!resource->Load() || !group.AddResource(resource)) {
        delete resource;
        return nullptr;
    }
    return resource;
}

// The block of one 32-bit value that carries a screen's starting item to the next screen, as
// a command argument (CommandArgument); 0 when it cannot be made.
int32_t MakeStartBlock(int32_t value);
// The first 32-bit value of a block; `fallback` without a readable one.
int32_t ReadStartBlock(win32::HGLOBAL block, int32_t fallback);
void WriteStartBlock(win32::HGLOBAL block, int32_t value);

}  // namespace station
