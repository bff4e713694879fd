/*
 * A row view, a group that joins it to a scroll bar, and a modal pop-up of picture rows share this
 * code. The scroll bar sends its commands straight to the view, which moves firstRow and reports
 * to the group; the group then sets the bar from the view's state and passes the news to its own
 * listener. The view takes its row height from the font, so it must be measured before clicks or
 * scrolling can be worked out. The pop-up stands apart and gives its answer through EndModal.
 */
#include "framework/list_controls.h"

#include <algorithm>

#include "framework/media.h"
#include "framework/window.h"
#include "platform/win32/user.h"

namespace framework {

namespace {
constexpr int32_t kRowChosen = 2;
constexpr int32_t kSelectionChanged = 10001;  // from the view to its scrolling group
}  // namespace

// ---- ListView ----------------------------------------------------------------------------

ListView::ListView(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y, int32_t width,
                   int32_t height, int32_t cursorId)
    : Pane(id, window, listener, x, y, width, height, cursorId) {}

ListView::~ListView() { delete source; }

// Takes ownership of the new source. The count is read only here, so a source whose number of rows
// has changed must be set again; setting the same one refreshes the count without deleting it.
void ListView::SetSource(ListSource* newSource) {
    if (source != newSource) delete source;
    source = newSource;
    rowCount = source ? std::max(0, source->Count()) : 0;
}

void ListView::SetFont(FontId id, int32_t style, int32_t size) {
    fontId = id;
    fontStyle = style;
    fontSize = size;
}

void ListView::SetColors(const RGB16& text, const RGB16& back, const RGB16& selectedText,
                         const RGB16& selectedBack) {
    textColour = text;
    backColour = back;
    selectedTextColour = selectedText;
    selectedBackColour = selectedBack;
}

void ListView::SetCommand(int32_t index, int32_t command, int32_t argument) {
    if (index >= 0 && index < 3) listCommands[index] = {command, argument};
}

void ListView::Send(int32_t index) {
    if (listener && listCommands[index].command != 0)
        listener->Command(listCommands[index].command, listCommands[index].argument);
}

// Only whole rows count: an ascent of 11 and a descent of 3 make 14-pixel rows, so a height of 100
// shows 7.
void ListView::MeasureRows(Port& port) {
    port.SetFont(fontId, static_cast<uint32_t>(fontStyle), fontSize);
    FontMetrics metrics;
    port.GetFontMetrics(metrics);
    rowHeight = metrics.ascent + metrics.descent;
    // A font without height shows no rows rather than dividing by it.
    visibleRows = rowHeight > 0 ? std::max(0, Height()) / rowHeight : 0;
}

bool ListView::MeasureOnWindow() {
    if (!window || !window->BeginDraw()) return false;
    MeasureRows(*window);
    window->EndDraw();
    return true;
}

// Shrinks the pane to whole rows, 100 pixels becoming 98 with 14-pixel rows, and goes back to the
// top. An existing selection moves to row 0 without the selection command; only the scroll command
// is sent.
bool ListView::Layout() {
    if (MeasureOnWindow()) SetRect(rect.left, rect.top, rect.right, rect.top + visibleRows * rowHeight);
    firstRow = 0;
    if (selection != kNoSelection) selection = 0;
    Send(0);
    return true;
}

void ListView::Draw(Port& port, const Rect& r) {
    // Also puts the font on this port, which the strings drawn below rely on.
    MeasureRows(port);
    if (!source) {
        port.Erase(r);
        return;
    }
    FontMetrics metrics;
    port.GetFontMetrics(metrics);
    for (int32_t i = 0; i < visibleRows; ++i) {
        int32_t row = firstRow + i;
        Rect slot{0, i * rowHeight, Width(), (i + 1) * rowHeight};
        // Slots past the last row are painted too, so no old text stays under a short list.
        if (row < 0 || row >= rowCount) {
            port.FillRect(slot, backColour);
            continue;
        }
        char text[256] = "";
        source->ItemText(row, text, sizeof text);
        // Keeps the text terminated even if the source filled the whole buffer.
        text[sizeof text - 1] = '\0';
        bool selected = row == selection;
        port.FillRect(slot, selected ? selectedBackColour : backColour);
        // Text is placed by its baseline, which lies one ascent below the slot's top.
        port.DrawString(0, slot.top + metrics.ascent, text, selected ? selectedTextColour : textColour);
    }
}

void ListView::Command(int32_t cmd, int32_t arg) {
    // This range test needs the scroll commands to be numbered without gaps from kLineUp to
    // kScrollTo.
    if (cmd < kLineUp || cmd > kScrollTo) {
        Pane::Command(cmd, arg);
        return;
    }
    int32_t first = ScrolledFirst(cmd, arg, firstRow, rowCount, visibleRows);
    if (first == firstRow) return;
    firstRow = first;
    Redraw(nullptr);
    // Every move but kScrollTo is reported, so that a linked bar can follow it.
    if (cmd != kScrollTo) Send(0);
}

// Clearing the selection neither redraws nor sends anything. Other rows are clamped into the list,
// and the row is also asked for as the first visible one, so the view scrolls even when the row
// was already in sight. With no rows the result is 0, which GetSelectedText answers with empty
// text.
void ListView::SetSelection(int32_t row) {
    if (row == kNoSelection) {
        selection = kNoSelection;
        return;
    }
    row = std::max(0, std::min(row, rowCount - 1));
    int32_t first = ClampFirst(row, rowCount, visibleRows);
    if (row == selection && first == firstRow) return;
    selection = row;
    firstRow = first;
    Redraw(nullptr);
    Send(1);
    Send(0);
}

void ListView::GetSelectedText(char* buffer, int32_t size) {
    if (!buffer || size < 1) return;
    buffer[0] = '\0';
    if (source && selection >= 0 && selection < rowCount) source->ItemText(selection, buffer, size);
}

// A point below the last row picks the last row. With 14-pixel rows, 7 visible and firstRow 3, y =
// 30 gives slot 2 and so row 5, or row 3 if the list has only four rows.
int32_t ListView::RowAt(int32_t y) const {
    if (rowCount <= 0 || rowHeight <= 0 || visibleRows <= 0) return -1;
    int32_t row = std::min(y / rowHeight, visibleRows - 1) + firstRow;
    return std::min(row, rowCount - 1);
}

int32_t ListView::LastVisibleRow() const {
    return std::max(0, std::min(firstRow + visibleRows - 1, rowCount - 1));
}

// Does not scroll: callers pass a row that is already in view.
void ListView::Select(int32_t row) {
    if (row == selection) return;
    selection = row;
    Redraw(nullptr);
    Send(1);
}

void ListView::OnMouseDown(MouseEvent& event) {
    if (event.x < 0 || event.x >= Width() || event.y < 0 || event.y >= RowsBottom()) return;
    int32_t row = RowAt(event.y);
    uint32_t now = Ticks();
    // Must be judged before Select runs, since afterwards the clicked row would equal the
    // selection on any click.
    bool again = row == selection && now - lastClickTick < 500;
    if (again) Send(2);
    lastClickTick = now;
    Select(row);
    tracking = BeginPaneTracking(this);
    autoScroll = 0;
}

void ListView::OnMouseMove(MouseEvent& event) {
    if (!tracking) return;
    bool beside = event.x < 0 || event.x >= Width();
    uint32_t now = Ticks();
    // autoScroll remembers where the pointer was: -1 above, 1 below, 0 otherwise. The first move
    // above selects the top row and starts the timer; later moves scroll one row whenever more
    // than scrollInterval has passed. Nothing scrolls unless moves keep arriving.
    if (event.y < 0) {
        if (autoScroll != -1) {
            Select(firstRow);
            lastScrollTick = now;
            autoScroll = -1;
        } else if (static_cast<int32_t>(now - lastScrollTick) > scrollInterval) {
            if (firstRow > 0) {
                --firstRow;
                selection = firstRow;
                Redraw(nullptr);
                Send(1);
                Send(0);
            }
            lastScrollTick = now;
        }
    } else if (event.y >= RowsBottom()) {
        // Mirrors the upward case. With 20 rows, 7 visible and firstRow 4, a step makes firstRow 5
        // and selects row 11.
        if (autoScroll != 1) {
            Select(LastVisibleRow());
            lastScrollTick = now;
            autoScroll = 1;
        } else if (static_cast<int32_t>(now - lastScrollTick) > scrollInterval) {
            // Stops once the last row is in view.
            if (firstRow + visibleRows < rowCount) {
                ++firstRow;
                selection = LastVisibleRow();
                Redraw(nullptr);
                Send(1);
                Send(0);
            }
            lastScrollTick = now;
        }
    } else if (beside) {
        // Beside the rows the selection stays, but the next move above or below starts afresh.
        autoScroll = 0;
    } else {
        Select(RowAt(event.y));
        autoScroll = 0;
    }
}

void ListView::OnMouseUp(MouseEvent&) {
    if (tracking) EndPaneTracking();
    tracking = false;
}

// ---- ScrollingListPane -------------------------------------------------------------------

ScrollingListPane::ScrollingListPane(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y,
                                     int32_t width, int32_t height, int32_t barWidth, int32_t buttonSize)
    : ResourcePaneGroup(id, window, listener, x, y, width, height), barWidth(barWidth), buttonSize(buttonSize) {}

// The view comes first because the bar takes it as its listener. A child that AddChild refuses is
// deleted here and its pointer cleared, which is why the other methods test both pointers.
bool ScrollingListPane::CreatePanes() {
    listView = new ListView(0, window, this, rect.left, rect.top, Width() - barWidth, Height(), -1);
    if (!AddChild(listView)) {
        delete listView;
        listView = nullptr;
        return false;
    }
    // These turn the view's three command slots into the codes that Command below tells apart.
    listView->SetCommand(0, kViewChanged, 0);
    listView->SetCommand(1, kSelectionChanged, 0);
    listView->SetCommand(2, kRowChosen, 0);
    scrollBar = new ScrollBar(1, window, listView, rect.right - barWidth, rect.top, barWidth, Height(), buttonSize, -1);
    if (!AddChild(scrollBar)) {
        delete scrollBar;
        scrollBar = nullptr;
        return false;
    }
    SetViewBarCommands(*scrollBar);
    return true;
}

void ScrollingListPane::Send(int32_t index) {
    if (listener && groupCommands[index].command != 0)
        listener->Command(groupCommands[index].command, groupCommands[index].argument);
}

// The view's codes become the group's own pairs: scrolled is 0, selection changed 1 and chosen 2.
// A chosen row is handed to EndModal before the listener hears of it.
void ScrollingListPane::Command(int32_t cmd, int32_t arg) {
    switch (cmd) {
        case kRowChosen:
            EndModal(GetSelection());
            Send(2);
            return;
        case kViewChanged:
            if (listView && scrollBar)
                scrollBar->SetState(BarValueFor(listView->firstRow, listView->rowCount, listView->visibleRows));
            Send(0);
            return;
        case kSelectionChanged:
            Send(1);
            return;
        default:
            Pane::Command(cmd, arg);
    }
}

bool ScrollingListPane::PrepareShow() {
    if (!listView || !scrollBar) return true;
    listView->SetVisible(true, 0);
    scrollBar->SetVisible(true, 0);
    // The rows are measured only at layout, which comes after this: measure them now so
    // that the bar knows whether they fit.
    listView->MeasureOnWindow();
    // An empty list disables both children. The bar works only when rows are left over: 7 rows in
    // 7 slots leave it disabled.
    bool any = listView->rowCount > 0;
    listView->SetEnabled(any, 0);
    scrollBar->SetEnabled(any && listView->rowCount > listView->visibleRows, 0);
    return true;
}

// The bar takes the rightmost barWidth pixels: from 10 to 210 with a bar of 16, the view ends at
// 194.
void ScrollingListPane::SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Pane::SetRect(left, top, right, bottom);
    if (listView) listView->SetRect(left, top, right - barWidth, bottom);
    if (scrollBar) scrollBar->SetRect(right - barWidth, top, right, bottom);
}

// The view has just cut its height to whole rows, so the group takes that rectangle and adds the
// bar's width.
bool ScrollingListPane::Layout() {
    if (listView) {
        listView->Layout();
        const Rect& r = listView->rect;
        Pane::SetRect(r.left, r.top, r.right + barWidth, r.bottom);
    }
    return true;
}

void ScrollingListPane::SetMedia(TimedMedia* m, int32_t x, int32_t y) {
    if (scrollBar) scrollBar->SetMedia(m, x, y);
}

void ScrollingListPane::SetCommand(int32_t index, int32_t command, int32_t argument) {
    if (index >= 0 && index < 3) groupCommands[index] = {command, argument};
}

// No selection is kNoSelection, a large positive number, so a test for a negative row will not
// find it.
int32_t ScrollingListPane::GetSelection() const { return listView ? listView->selection : kNoSelection; }

void ScrollingListPane::SetSelection(int32_t row) {
    if (listView) listView->SetSelection(row);
}

// Ownership passes in either case, so without a view the source is deleted here.
void ScrollingListPane::SetSource(ListSource* source) {
    if (listView) listView->SetSource(source);
    else delete source;
}

void ScrollingListPane::SetFont(FontId id, int32_t style, int32_t size) {
    if (listView) listView->SetFont(id, style, size);
}

void ScrollingListPane::SetColors(const RGB16& text, const RGB16& back, const RGB16& selectedText,
                                  const RGB16& selectedBack) {
    if (listView) listView->SetColors(text, back, selectedText, selectedBack);
}

void ScrollingListPane::GetSelectedText(char* buffer, int32_t size) {
    if (listView) listView->GetSelectedText(buffer, size);
    else if (buffer && size > 0) buffer[0] = '\0';
}

// ---- RowPane -----------------------------------------------------------------------------

RowPane::RowPane(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y, int32_t width,
                 int32_t rowHeight, int32_t rowCount, int32_t cursorId)
    : Pane(id, window, listener, x, y, width, rowCount * rowHeight, cursorId),
      rowCount(rowCount),
      rowWidth(width),
      rowHeight(rowHeight) {}

RowPane::~RowPane() { ReleasePane(this); }

void RowPane::Command(int32_t, int32_t) {}

// Tracking starts with activation, not with a press as in ListView.
bool RowPane::Activate() {
    BeginPaneTracking(this);
    return true;
}

// A row out of range means none hot. Nothing is redrawn, unlike ChangeHot.
void RowPane::SetHotRow(int32_t row) { hotRow = row >= 0 && row < rowCount ? row : -1; }

void RowPane::ChangeHot(int32_t row) {
    if (row == hotRow) return;
    hotRow = row;
    Redraw(nullptr);
}

// Return with no hot row gives -1, the same answer as Escape. The arrows stop at the ends; with
// none hot and five rows, Up goes to row 4 and Down to row 0.
void RowPane::KeyDown(int32_t key, int32_t) {
    if (key == win32::VK_RETURN) EndModal(hotRow);
    else if (key == win32::VK_ESCAPE) EndModal(-1);
    else if (rowCount <= 0) return;
    else if (key == win32::VK_UP) ChangeHot(hotRow < 0 ? rowCount - 1 : std::max(0, hotRow - 1));
    else if (key == win32::VK_DOWN) ChangeHot(hotRow < 0 ? 0 : std::min(rowCount - 1, hotRow + 1));
}

void RowPane::OnMouseDown(MouseEvent& event) {
    if (!InLocalBounds(event)) EndModal(-1);
    else ChangeHot(RowAt(event.y));
}

// Releasing the button always ends the pop-up, with the row under the pointer or with -1 outside.
void RowPane::OnMouseUp(MouseEvent& event) {
    if (!InLocalBounds(event)) EndModal(-1);
    else EndModal(RowAt(event.y));
}

void RowPane::OnMouseMove(MouseEvent& event) {
    // A repeated move at the same point is dropped, or it would undo a row chosen with the arrow
    // keys.
    if (event.x == lastX && event.y == lastY) return;
    // The hot row is cleared only on the way out, so moves that stay outside leave a keyboard
    // choice alone.
    bool wasInside = lastX >= 0 && lastY >= 0 && lastX < Width() && lastY < Height();
    lastX = event.x;
    lastY = event.y;
    if (InLocalBounds(event)) ChangeHot(RowAt(event.y));
    else if (wasInside) ChangeHot(-1);
}

void RowPane::Draw(Port& port, const Rect& r) {
    if (!media) {
        port.Erase(r);
        return;
    }
    for (int32_t i = 0; i < rowCount; ++i) {
        // Frames come in pairs, each followed by one spare pixel line. With 20-pixel rows, row 2
        // is frame 4 at offset 84, or frame 5 at offset 105 when hot.
        int32_t frame = 2 * i + (i == hotRow ? 1 : 0);
        media->Draw(port, 0, i * rowHeight, rowWidth, rowHeight, sourceX, sourceY + frame * (rowHeight + 1), nullptr);
    }
}

}  // namespace framework
