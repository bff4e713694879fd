/*
 * Scrolls and paints text, and keeps a scroll bar in step with it. A press or drag on the bar
 * sends a view command straight to the text view, which moves its first line. Unless the command
 * was kScrollTo, the view then reports the change and the group sets the bar from the view's line
 * counts. Lines are broken when text is set, so the font and the pane's size must be in place
 * before that. Text sits in global memory handles, locked only while it is copied, measured or
 * drawn.
 */
#include "framework/text_controls.h"

#include <algorithm>
#include <cstring>

#include "framework/media.h"
#include "framework/window.h"

namespace framework {

// ---- View scrolling, shared with the list view ------------------------------------------

int32_t ClampFirst(int32_t first, int32_t count, int32_t visible) {
    // The inner max matters because std::clamp is undefined when its bounds cross. With 20 lines
    // and 8 visible the upper bound is 12; with 5 and 8 it is 0.
    return std::clamp(first, 0, std::max(0, count - visible));
}

// Changes nothing itself: the caller compares the result with its current first line to learn
// whether to redraw. With 20 lines and 8 visible a page is 7, so paging down from 0 gives 7, then
// 12 after clamping, and there it stops.
int32_t ScrolledFirst(int32_t cmd, int32_t arg, int32_t first, int32_t count, int32_t visible) {
    // A page keeps one line of context, but always moves at least one line.
    int32_t page = std::max(1, visible - 1);
    bool atEnd = first + visible >= count;
    switch (cmd) {
        case kLineUp: return first > 0 ? first - 1 : first;
        case kLineDown: return atEnd ? first : ClampFirst(first + 1, count, visible);
        case kPageUp: return first > 0 ? std::max(0, first - page) : first;
        case kPageDown: return atEnd ? first : ClampFirst(first + page, count, visible);
        case kScrollTo:
            // When everything fits the range is negative: the view stays at the top.
            return ClampFirst(static_cast<int32_t>(static_cast<int64_t>(count - visible) * arg / 1000), count,
                              visible);
        default: return first;
    }
}

int32_t BarValueFor(int32_t first, int32_t count, int32_t visible) {
    if (count <= 0 || count <= visible) return 0;
    return static_cast<int32_t>(static_cast<int64_t>(first) * 1000 / (count - visible));
}

namespace {

// Relies on the view commands being numbered without a gap.
bool IsViewCommand(int32_t cmd) { return cmd >= kLineUp && cmd <= kScrollTo; }

// Runs `measure` with the window's context and the font selected; false when it cannot draw.
template <class Measure>
bool MeasureOn(Port& port, FontId id, int32_t style, int32_t size, Measure measure) {
    // On failure `measure` never runs, so callers preset what it would fill in: FitToText a zero
    // size, Reflow zero counts.
    if (!port.BeginDraw()) return false;
    port.SetFont(id, static_cast<uint32_t>(style), size);
    measure(port);
    port.EndDraw();
    return true;
}

}  // namespace

// ---- TextPane ----------------------------------------------------------------------------

TextPane::TextPane(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y, int32_t width,
                   int32_t height, int32_t alignment, int32_t cursorId)
    : Pane(id, window, listener, x, y, width, height, cursorId), alignment(alignment) {}

TextPane::~TextPane() {
    if (text) FreeHandle(text);
}

// Swallows every command; unlike the other controls here, it passes nothing on to Pane::Command.
void TextPane::Command(int32_t, int32_t) {}

// Stores a copy, so the caller keeps its own buffer. The old block is freed first, so `string`
// must not point into it. Null or empty text leaves the handle null, and Draw then paints the
// background alone.
void TextPane::SetText(const char* string) {
    if (text) FreeHandle(text);
    text = nullptr;
    if (!string || !string[0]) return;
    // Counts the terminating zero, which is needed because the block is later handed to TextWidth
    // as a plain C string.
    uint32_t size = static_cast<uint32_t>(std::strlen(string)) + 1;
    text = AllocHandle(size);
    if (auto* copy = text ? static_cast<char*>(LockHandle(text)) : nullptr) {
        std::memcpy(copy, string, size);
        UnlockHandle(text);
    }
}

// The style argument is ignored: text is drawn in style 0 whatever the caller passes.
void TextPane::SetFont(FontId id, int32_t, int32_t size) {
    fontId = id;
    fontStyle = 0;
    fontSize = size;
}

void TextPane::SetColors(const RGB16& textC, const RGB16& backC) {
    textColour = textC;
    backColour = backC;
}

void TextPane::Draw(Port& port, const Rect& r) {
    port.FillRect(r, backColour);
    const char* string = text ? static_cast<const char*>(LockHandle(text)) : nullptr;
    if (!string) return;
    port.SetFont(fontId, static_cast<uint32_t>(fontStyle), fontSize);
    FontMetrics metrics;
    port.GetFontMetrics(metrics);
    int32_t w = port.TextWidth(string);
    int32_t x = 0;
    // Text wider than the pane stays at x = 0 under every alignment, so its beginning remains
    // visible. In a pane 100 wide, text of 60 starts at 40 when right-aligned and at 20 when
    // centred.
    if (w <= Width()) {
        if (alignment == 1) x = Width() - w;
        else if (alignment == 2) x = (Width() - w) / 2;
    }
    // Gives the baseline that centres the line. With height 20, ascent 9 and descent 3 it is 13,
    // so the text spans 4 to 16 with 4 pixels free on both sides.
    port.DrawString(x, (Height() - metrics.descent + metrics.ascent) / 2, string, textColour);
    UnlockHandle(text);
}

// ---- BevelTextPane -----------------------------------------------------------------------

BevelTextPane::BevelTextPane(int32_t id, Window* window) : TextPane(id, window, nullptr, 0, 0, 0, 0, 0, -1) {
    // The pane starts with an empty rectangle; FitToText gives it a size once text and font are
    // set.
    SetColors({0, 0, 0}, {65535, 65535, 57311});
    SetFont(2, 0, 12);
}

void BevelTextPane::KeyDown(int32_t, int32_t) { EndModal(-1); }

void BevelTextPane::Draw(Port& port, const Rect& r) {
    TextPane::Draw(port, r);
    int32_t w = Width(), h = Height();
    port.SetPen(1, lightColour);
    port.MoveTo(w - 1, 0);
    port.LineTo(0, 0);
    port.LineTo(0, h - 1);
    port.SetPen(1, darkColour);
    // Continues from the bottom left corner, where the light stroke ended, so no MoveTo is needed.
    // Changing the order of the strokes would break the outline.
    port.LineTo(w - 1, h - 1);
    port.LineTo(w - 1, -1);
}

// The 2 added pixels leave room for a one-pixel edge on each side: text 80 wide with ascent 9 and
// descent 3 makes a pane of 82 by 14. If nothing could be measured, the old rectangle stays.
win32::SIZE BevelTextPane::FitToText(Port& port) {
    const char* string = text ? static_cast<const char*>(LockHandle(text)) : nullptr;
    if (!string) return {0, 0};
    win32::SIZE size{0, 0};
    MeasureOn(port, fontId, fontStyle, fontSize, [&](Port& p) {
        FontMetrics metrics;
        p.GetFontMetrics(metrics);
        size = {p.TextWidth(string) + 2, metrics.ascent + metrics.descent + 2};
    });
    UnlockHandle(text);
    if (size.cx > 0 || size.cy > 0) SetRect(0, 0, size.cx, size.cy);
    return size;
}

// ---- ScrollBar ---------------------------------------------------------------------------

namespace {
// The frames of the picture strip.
enum : int32_t {
    // A frame's number is its place in the strip, which DrawStrip multiplies into an offset, so
    // this order must match the picture.
    kUpArrow = 0, kUpPressed, kUpDisabled, kDownArrow, kDownPressed, kDownDisabled,
    kTrack, kTrackPressed, kTrackDisabled, kThumb, kThumbDragged,
};

// The command pair a press in a zone sends; -1 for the thumb and none.
int32_t PairOfZone(int32_t zone) {
    // Zone numbers and pair indexes are separate series: kZonePageUp is 1, but its pair is 2. The
    // thumb has no pair here because its moves and release are sent as 5 and 4 directly.
    switch (zone) {
        case kZoneUpArrow: return 0;
        case kZoneDownArrow: return 1;
        case kZonePageUp: return 2;
        case kZonePageDown: return 3;
        default: return -1;
    }
}
}  // namespace

ScrollBar::ScrollBar(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y, int32_t width,
                     int32_t height, int32_t buttonSize, int32_t cursorId)
    : Pane(id, window, listener, x, y, width, height, cursorId), buttonSize(buttonSize) {}

void ScrollBar::Command(int32_t cmd, int32_t arg) {
    if (cmd == kSetBarValue) SetState(arg);
    else Pane::Command(cmd, arg);
}

// A command of 0 means none. The stored argument is sent for pairs 0 to 3; for 4 and 5 the thumb's
// value takes its place.
void ScrollBar::SetZoneCommand(int32_t index, int32_t command, int32_t argument) {
    if (index >= 0 && index < 8) zoneCommands[index] = {command, argument};
}

// The thumb is as tall as an arrow, hence three buttons. A bar 160 high with buttons of 16 leaves
// 112 pixels.
int32_t ScrollBar::TrackLength() const { return std::max(0, Height() - 3 * buttonSize); }

int32_t ScrollBar::ValueAt(int32_t thumb) const {
    int32_t track = TrackLength();
    return track > 0 ? thumb * 1000 / track : 0;
}

void ScrollBar::SetState(int32_t value) {
    state = std::clamp(value, 0, 1000);
    // Adding 500 rounds to the nearest pixel. When the thumb's pixel is unchanged, the new value
    // is still kept but nothing is redrawn.
    int32_t thumb = (TrackLength() * state + 500) / 1000;
    if (thumb == thumbTop) return;
    thumbTop = drawnThumb = thumb;
    Redraw(nullptr);
}

// The tests go from top to bottom, so each needs just its lower edge. With height 160, buttons of
// 16 and thumbTop 56, the up arrow ends at 15, page up at 71, the thumb at 87 and page down at
// 143.
int32_t ScrollBar::HitZone(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return kZoneNone;
    if (y < buttonSize) return kZoneUpArrow;
    if (y < buttonSize + thumbTop) return kZonePageUp;
    if (y < 2 * buttonSize + thumbTop) return kZoneThumb;
    if (y < Height() - buttonSize) return kZonePageDown;
    return kZoneDownArrow;
}

// Far beside the bar, or far beyond either end of the track, the thumb snaps back.
int32_t ScrollBar::ThumbFor(int32_t x, int32_t y) const {
    if (x < -buttonSize || x >= Width() + buttonSize) return thumbTop;
    int32_t track = TrackLength();
    // Subtracting the grab offset keeps the same spot of the thumb under the pointer.
    int32_t t = y - grabOffset - buttonSize;
    // A small overshoot pins the thumb to the end of the track; a full button's length returns it
    // to thumbTop. With buttons of 16, t = -10 gives 0 but t = -16 gives thumbTop.
    if (t < 0) return t > -buttonSize ? 0 : thumbTop;
    if (t >= track) return t - track < buttonSize ? track : thumbTop;
    return t;
}

// The listener may call SetState before this returns, so thumbTop can differ after a send.
void ScrollBar::Send(int32_t index, int32_t argument) {
    if (index >= 0 && listener && zoneCommands[index].command != 0)
        listener->Command(zoneCommands[index].command, argument);
}

void ScrollBar::OnMouseDown(MouseEvent& event) {
    int32_t zone = HitZone(event.x, event.y);
    pointerZone = zone;
    // Without tracking the press is dropped, and the move and release handlers then do nothing.
    if (zone == kZoneNone || !BeginPaneTracking(this)) return;
    pressedZone = zone;
    // With buttons of 16 and thumbTop 56, a press at y = 80 gives an offset of 8.
    if (zone == kZoneThumb) grabOffset = event.y - buttonSize - thumbTop;
    int32_t pair = PairOfZone(zone);
    if (pair >= 0) Send(pair, zoneCommands[pair].argument);
    // The first repeat waits 500 ticks and later ones 55, so a short click moves one step.
    repeatDelay = 500;
    lastTick = Ticks();
    tracking = true;
    Redraw(nullptr);
}

void ScrollBar::OnMouseMove(MouseEvent& event) {
    if (!tracking) return;
    if (pressedZone == kZoneThumb) {
        int32_t thumb = ThumbFor(event.x, event.y);
        if (thumb == drawnThumb) return;
        // Only the drawn position follows the drag. thumbTop keeps the starting place, which
        // ThumbFor needs for snapping back.
        drawnThumb = thumb;
        Redraw(nullptr);
        Send(5, ValueAt(thumb));
        return;
    }
    // Tested again on each call because paging moves the thumb too: once it reaches the pointer,
    // the zone no longer matches the pressed one and paging stops.
    int32_t zone = HitZone(event.x, event.y);
    if (zone != pointerZone) {
        pointerZone = zone;
        Redraw(nullptr);
        if (zone == pressedZone) {
            repeatDelay = 500;
            lastTick = Ticks();
        }
    }
    // Repeats have no timer of their own and advance only when this method is called. The unsigned
    // difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32.
    if (pointerZone == pressedZone && static_cast<int32_t>(Ticks() - lastTick) > repeatDelay) {
        int32_t pair = PairOfZone(pressedZone);
        if (pair >= 0) Send(pair, zoneCommands[pair].argument);
        repeatDelay = 55;
        lastTick = Ticks();
    }
}

void ScrollBar::OnMouseUp(MouseEvent& event) {
    if (!tracking) return;
    EndPaneTracking();
    tracking = false;
    if (pressedZone == kZoneThumb) {
        int32_t thumb = ThumbFor(event.x, event.y);
        // A thumb released at its starting pixel keeps its exact value, which ValueAt would round:
        // on a track of 112, 505 puts the thumb at 57, and 57 converts to 508.
        if (thumb != thumbTop) {
            thumbTop = thumb;
            state = ValueAt(thumb);
            Send(4, state);
        }
        drawnThumb = thumbTop;
    }
    pressedZone = kZoneNone;
    Redraw(nullptr);
}

void ScrollBar::DrawStrip(Port& port, int32_t frame, int32_t top, int32_t bottom) {
    top = std::max(top, 0);
    bottom = std::min(bottom, Height());
    // A step of zero would make the loop below endless.
    if (buttonSize <= 0) return;
    // Repeats the frame down the range and cuts the last piece to fit: 40 pixels with buttons of
    // 16 take 16, 16 and 8. Frames lie one pixel apart, so frame 6 starts 102 below sourceY.
    for (int32_t y = top; y < bottom; y += buttonSize)
        media->Draw(port, 0, y, Width(), std::min(buttonSize, bottom - y), sourceX,
                    sourceY + frame * (buttonSize + 1), nullptr);
}

void ScrollBar::Draw(Port& port, const Rect& r) {
    if (!media) {
        port.Erase(r);
        return;
    }
    int32_t h = Height(), b = buttonSize;
    // A disabled bar shows no thumb; the track fills the whole space between the arrows.
    if (!enabled) {
        DrawStrip(port, kUpDisabled, 0, b);
        DrawStrip(port, kTrackDisabled, b, h - b);
        DrawStrip(port, kDownDisabled, h - b, h);
        return;
    }
    // A zone looks pressed only while the pointer is over the zone where the press began.
    auto held = [this](int32_t zone) { return pressedZone == zone && pointerZone == zone; };
    DrawStrip(port, held(kZoneUpArrow) ? kUpPressed : kUpArrow, 0, b);
    if (drawnThumb > 0) DrawStrip(port, held(kZonePageUp) ? kTrackPressed : kTrack, b, b + drawnThumb);
    bool dragged = tracking && pressedZone == kZoneThumb;
    DrawStrip(port, dragged ? kThumbDragged : kThumb, b + drawnThumb, 2 * b + drawnThumb);
    DrawStrip(port, held(kZonePageDown) ? kTrackPressed : kTrack, 2 * b + drawnThumb, h - b);
    DrawStrip(port, held(kZoneDownArrow) ? kDownPressed : kDownArrow, h - b, h);
}

// ---- TextView ----------------------------------------------------------------------------

TextView::TextView(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y, int32_t width,
                   int32_t height, int32_t cursorId)
    : Pane(id, window, listener, x, y, width, height, cursorId) {}

TextView::~TextView() {
    if (text) FreeHandle(text);
}

void TextView::SetFont(FontId id, int32_t style, int32_t size) {
    fontId = id;
    fontStyle = style;
    fontSize = size;
}

void TextView::SetCommand(int32_t index, int32_t command, int32_t argument) {
    if (index == 0) changedCommand = {command, argument};
}

// Passing the handle already held breaks the text again without freeing it, which suits a changed
// font or size. A null handle empties the view and sends no report.
void TextView::SetText(HGLOBAL handle, int32_t length) {
    if (text && text != handle) FreeHandle(text);
    text = handle;
    textLength = handle ? std::max(0, length) : 0;
    Reflow();
    if (text) Scrolled();
}

// Called once the first line and counts are final, because the listener reads them back.
void TextView::Scrolled() {
    if (listener && changedCommand.command != 0) listener->Command(changedCommand.command, changedCommand.argument);
}

// Clears the counts first, so every early return leaves an empty view. Records hold offsets into
// the text block, not copies.
void TextView::Reflow() {
    firstLine = lineCount = visibleLines = 0;
    lines.RemoveAll();
    if (!text || textLength == 0 || !window) return;
    const char* chars = static_cast<const char*>(LockHandle(text));
    if (!chars) return;
    FontMetrics metrics{};
    MeasureOn(*window, fontId, fontStyle, fontSize, [&](Port& port) {
        port.GetCharWidths(0, 255, charWidths);
        port.GetFontMetrics(metrics);
        int32_t lineHeight = metrics.ascent + metrics.descent;
        // Counts whole lines only: a height of 100 with lines of 12 gives 8. A font without height
        // gives 0 and avoids a division by zero.
        visibleLines = lineHeight > 0 ? std::max(0, Height()) / lineHeight : 0;
        int32_t last = textLength - 1;
        for (int32_t start = 0; start <= last;) {
            // Leaves a margin of 10 on each side, matching the x at which DrawLines starts.
            int32_t room = Width() - 20, breakAt = last;
            int32_t code = BreakTextLine(chars, start, last, charWidths, room, breakAt);
            int32_t end, next;  // the line is [start, end); the next one starts at next
            if (code == 1) {
                end = std::max(breakAt, start + 1);  // at least one character, or it never ends
                next = end;
            } else if (chars[breakAt] == '\r') {
                end = breakAt;
                next = breakAt + 1;
            } else if (chars[breakAt] == '\n' && breakAt > start && chars[breakAt - 1] == '\r') {
                // Drops both characters of the line end: for "ab\r\n" breakAt is 3, the line is
                // [0, 2) and the next starts at 4.
                end = breakAt - 1;
                next = breakAt + 1;
            } else if (code == 2) {  // at a blank, which is not shown
                end = breakAt;
                next = breakAt + 1;
            } else {
                // Takes all the remaining text as the last line, which also ends the loop.
                end = last + 1;
                next = end;
            }
            int32_t width = 0;
            // char may be signed, so without the cast a byte such as 0xE9 would index the table at
            // -23.
            for (int32_t i = start; i < end; ++i) width += charWidths[static_cast<uint8_t>(chars[i])];
            LineRecord record{start, end - start, width + 20, metrics.ascent, metrics.descent};
            // If a record cannot be stored, the lines so far remain usable and lineCount still
            // matches the list.
            if (lines.Insert(AppendIndex, &record) != 0) break;
            ++lineCount;
            start = next;
        }
    });
    UnlockHandle(text);
}

void TextView::Draw(Port& port, const Rect& r) {
    DrawBackground(port, r);
    DrawLines(port, r);
    DrawOverlay(port, r);
}

void TextView::DrawBackground(Port& port, const Rect& r) {
    if (media) media->Draw(port, 0, 0, Width(), Height(), sourceX, sourceY, nullptr);
    else port.FillRect(r, backColour);
}

void TextView::DrawLines(Port& port, const Rect&) {
    if (!text || lineCount <= 0 || visibleLines <= 0) return;
    const char* chars = static_cast<const char*>(LockHandle(text));
    if (!chars) return;
    port.SetFont(fontId, static_cast<uint32_t>(fontStyle), fontSize);
    int32_t y = 0;
    int32_t shown = std::min(lineCount, visibleLines);
    LineRecord line;
    // List positions count from 1, hence the added one. The loop also ends when Get finds no
    // record past the last line.
    for (int32_t i = 0; i < shown && lines.Get(firstLine + i + 1, &line); ++i) {
        y += line.ascent;
        port.DrawText(10, y, chars + line.start, line.length, textColour);
        y += line.descent;
    }
    UnlockHandle(text);
}

void TextView::DrawOverlay(Port&, const Rect&) {}

void TextView::Command(int32_t cmd, int32_t arg) {
    if (!IsViewCommand(cmd)) {
        Pane::Command(cmd, arg);
        return;
    }
    int32_t first = ScrolledFirst(cmd, arg, firstLine, lineCount, visibleLines);
    if (first == firstLine) return;
    firstLine = first;
    Redraw(nullptr);
    if (cmd != kScrollTo) Scrolled();
}

// ---- ScrollingTextPane -------------------------------------------------------------------

ScrollingTextPane::ScrollingTextPane(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y,
                                     int32_t width, int32_t height, int32_t barWidth, int32_t buttonSize)
    : ResourcePaneGroup(id, window, listener, x, y, width, height), barWidth(barWidth), buttonSize(buttonSize) {}

// Pair 4 stays unset, so releasing the thumb sends nothing; the view follows the drag through pair
// 5.
void SetViewBarCommands(ScrollBar& bar) {
    bar.SetZoneCommand(0, kLineUp, 0);
    bar.SetZoneCommand(1, kLineDown, 0);
    bar.SetZoneCommand(2, kPageUp, 0);
    bar.SetZoneCommand(3, kPageDown, 0);
    bar.SetZoneCommand(5, kScrollTo, 0);
}

bool ScrollingTextPane::CreatePanes() {
    textView = new TextView(0, window, this, rect.left, rect.top, Width() - barWidth, Height(), -1);
    if (!AddChild(textView)) {
        // A child that could not be added is still owned here and must be deleted.
        delete textView;
        textView = nullptr;
        return false;
    }
    textView->SetCommand(0, kViewChanged, 0);
    // The view must exist first, as it is the bar's listener: bar commands reach it directly, and
    // only its reports pass through the group.
    scrollBar = new ScrollBar(1, window, textView, rect.right - barWidth, rect.top, barWidth, Height(), buttonSize, 1);
    if (!AddChild(scrollBar)) {
        delete scrollBar;
        scrollBar = nullptr;
        return false;
    }
    SetViewBarCommands(*scrollBar);
    return true;
}

void ScrollingTextPane::Command(int32_t cmd, int32_t arg) {
    if (cmd != kViewChanged) {
        Pane::Command(cmd, arg);
        return;
    }
    // The bar is updated before the group's own listener hears of the change, so that listener
    // finds both in step.
    if (scrollBar && textView)
        scrollBar->SetState(BarValueFor(textView->firstLine, textView->lineCount, textView->visibleLines));
    if (listener && changedCommand.command != 0) listener->Command(changedCommand.command, changedCommand.argument);
}

bool ScrollingTextPane::PrepareShow() {
    if (!textView || !scrollBar) return true;
    textView->SetVisible(true, 0);
    scrollBar->SetVisible(true, 0);
    bool any = textView->lineCount > 0;
    textView->SetEnabled(any, 0);
    // The bar works only when some lines do not fit: 8 lines with 8 visible leave it disabled.
    scrollBar->SetEnabled(any && textView->lineCount > textView->visibleLines, 0);
    return true;
}

// Moving the panes does not break the text again; lines keep the breaks of the last SetText.
void ScrollingTextPane::SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Pane::SetRect(left, top, right, bottom);
    if (textView) textView->SetRect(left, top, right - barWidth, bottom);
    if (scrollBar) scrollBar->SetRect(right - barWidth, top, right, bottom);
}

bool ScrollingTextPane::Layout() {
    if (textView) {
        const Rect& r = textView->rect;
        // Works the other way from SetRect: the group takes its size from the view plus the bar.
        // Calling the base version leaves the children where they are.
        Pane::SetRect(r.left, r.top, r.right + barWidth, r.bottom);
    }
    return true;
}

void ScrollingTextPane::SetMedia(TimedMedia* m, int32_t x, int32_t y) {
    if (scrollBar) scrollBar->SetMedia(m, x, y);
}

void ScrollingTextPane::SetText(HGLOBAL handle, int32_t length) {
    // The group takes the block in either case and frees it when there is no view to own it.
    if (textView) textView->SetText(handle, length);
    else if (handle) FreeHandle(handle);
}

void ScrollingTextPane::SetFont(FontId id, int32_t style, int32_t size) {
    // Already broken lines keep their old measurements until text is set again.
    if (textView) textView->SetFont(id, style, size);
}

void ScrollingTextPane::SetTextColor(const RGB16& colour) {
    if (textView) textView->textColour = colour;
}

void ScrollingTextPane::SetBackgroundColor(const RGB16& colour) {
    if (textView) textView->backColour = colour;
}

void ScrollingTextPane::SetCommand(int32_t index, int32_t command, int32_t argument) {
    if (index == 0) changedCommand = {command, argument};
}

}  // namespace framework
