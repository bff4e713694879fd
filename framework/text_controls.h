// Text controls: a one-line text pane, the hint balloon, a vertical scroll bar drawn from a
// picture strip, a word-wrapped text view that scrolls by lines, and the group that puts the
// view and a bar side by side.
#pragma once

#include <cstdint>

#include "framework/containers.h"
#include "framework/pane_group.h"

namespace framework {

// Commands shared by the text and list views and their scroll bars.
enum ControlCommand : int32_t {
    kLineUp = 200,
    kLineDown = 201,
    kPageUp = 202,
    kPageDown = 203,
    kScrollTo = 204,  // argument in thousandths of the range
    kSetBarValue = 300,
    kViewChanged = 10000,
};

struct CommandPair {
    int32_t command = 0, argument = 0;
};

class TextPane : public Pane {
public:
    // alignment 0 left, 1 right, 2 centred.
    TextPane(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y, int32_t width,
             int32_t height, int32_t alignment, int32_t cursorId);
    ~TextPane() override;

    void Command(int32_t cmd, int32_t arg) override;
    void Draw(Port& port, const Rect& rect) override;

    void SetText(const char* string);
    void SetFont(FontId id, int32_t style, int32_t size);
    void SetColors(const RGB16& text, const RGB16& back);

    HGLOBAL text = nullptr;
    int32_t alignment;
    RGB16 textColour{0, 0, 0};
    RGB16 backColour{65535, 65535, 65535};
    FontId fontId = 0;
    int32_t fontStyle = 0;
    int32_t fontSize = 8;
};

// The hint balloon.
class BevelTextPane : public TextPane {
public:
    BevelTextPane(int32_t id, Window* window);

    void KeyDown(int32_t virtualKey, int32_t modifiers) override;
    void Draw(Port& port, const Rect& rect) override;
    // Sizes the pane to its text measured on `port`; (0, 0) without text or a drawable port.
    virtual win32::SIZE FitToText(Port& port);

    RGB16 lightColour{57311, 57311, 57311};
    RGB16 darkColour{0, 0, 0};
};

// Zones of the bar.
enum ScrollZone : int32_t {
    kZoneNone = 0,
    kZonePageUp = 1,
    kZonePageDown = 2,
    kZoneUpArrow = 3,
    kZoneDownArrow = 4,
    kZoneThumb = 5,
};

// The value, 0 to 1000, is the pane's state.
class ScrollBar : public Pane {
public:
    ScrollBar(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y, int32_t width,
              int32_t height, int32_t buttonSize, int32_t cursorId);

    void Command(int32_t cmd, int32_t arg) override;
    void SetState(int32_t value) override;
    void OnMouseDown(MouseEvent& event) override;
    void OnMouseUp(MouseEvent& event) override;
    void OnMouseMove(MouseEvent& event) override;
    void Draw(Port& port, const Rect& rect) override;

    // Pairs: 0 line up, 1 line down, 2 page up, 3 page down, 4 thumb released, 5 thumb moved.
    void SetZoneCommand(int32_t index, int32_t command, int32_t argument);
    // In pane coordinates.
    int32_t HitZone(int32_t x, int32_t y) const;
    // Pixels the thumb can move; 0 when the bar is too short for its three buttons.
    int32_t TrackLength() const;

    int32_t buttonSize;
    int32_t thumbTop = 20;
    int32_t drawnThumb = 20;
    int32_t grabOffset = 0;
    bool tracking = false;
    int32_t pressedZone = kZoneNone;
    int32_t pointerZone = kZoneNone;
    uint32_t lastTick = 0;
    int32_t repeatDelay = 0;
    CommandPair zoneCommands[8];

private:
    int32_t ThumbFor(int32_t x, int32_t y) const;
    int32_t ValueAt(int32_t thumb) const;
    void Send(int32_t index, int32_t argument);
    void DrawStrip(Port& port, int32_t frame, int32_t top, int32_t bottom);
};

struct LineRecord {
    int32_t start, length, width, ascent, descent;
};

class TextView : public Pane {
public:
    TextView(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y, int32_t width,
             int32_t height, int32_t cursorId);
    ~TextView() override;

    void Command(int32_t cmd, int32_t arg) override;
    void Draw(Port& port, const Rect& rect) override;
    virtual void DrawBackground(Port& port, const Rect& rect);
    virtual void DrawLines(Port& port, const Rect& rect);
    virtual void DrawOverlay(Port& port, const Rect& rect);

    // Takes the block: the view frees it.
    void SetText(HGLOBAL handle, int32_t length);
    void SetFont(FontId id, int32_t style, int32_t size);
    void SetCommand(int32_t index, int32_t command, int32_t argument);

    RGB16 textColour{0, 0, 0};
    RGB16 backColour{65535, 65535, 65535};
    FontId fontId = 0;
    int32_t fontStyle = 0;
    int32_t fontSize = 9;
    HGLOBAL text = nullptr;
    int32_t textLength = 0;
    int32_t firstLine = 0;
    int32_t lineCount = 0;
    int32_t visibleLines = 0;
    List lines{sizeof(LineRecord)};
    int32_t charWidths[256] = {};
    CommandPair changedCommand;

private:
    void Reflow();
    void Scrolled();
};

class ScrollingTextPane : public ResourcePaneGroup {
public:
    ScrollingTextPane(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y,
                      int32_t width, int32_t height, int32_t barWidth, int32_t buttonSize);

    void Command(int32_t cmd, int32_t arg) override;
    bool Layout() override;
    bool PrepareShow() override;
    void SetMedia(TimedMedia* media, int32_t sourceX, int32_t sourceY) override;
    void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    bool CreatePanes() override;

    void SetText(HGLOBAL handle, int32_t length);
    void SetFont(FontId id, int32_t style, int32_t size);
    void SetTextColor(const RGB16& colour);
    void SetBackgroundColor(const RGB16& colour);
    void SetCommand(int32_t index, int32_t command, int32_t argument);

    TextView* textView = nullptr;
    ScrollBar* scrollBar = nullptr;
    int32_t barWidth;
    int32_t buttonSize;
    CommandPair changedCommand;
};

// The first line or row of a view of `count` with `visible` shown, kept within
// 0 ... max(0, count - visible).
int32_t ClampFirst(int32_t first, int32_t count, int32_t visible);
// Where a view command (200-204) moves the first line or row; `first` when it does not move.
int32_t ScrolledFirst(int32_t cmd, int32_t arg, int32_t first, int32_t count, int32_t visible);
// The bar's value for a view scrolled to `first`.
int32_t BarValueFor(int32_t first, int32_t count, int32_t visible);
// Arrows and track scroll the bar's view by lines and pages; the thumb scrolls it as it moves.
void SetViewBarCommands(ScrollBar& bar);

}  // namespace framework
