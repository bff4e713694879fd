// List controls: a view of equal-height text rows taken from a list source, the group that
// puts it beside a scroll bar, and the modal pop-up of picture rows of the drop-down menus.
#pragma once

#include <cstdint>

#include "framework/text_controls.h"

namespace framework {

constexpr int32_t kNoSelection = 2147483647;

// The rows of a list; the view that shows it owns it.
class ListSource {
public:
    virtual ~ListSource() = default;
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual int32_t Count() = 0;
    // Row `index` (from 0), at most size - 1 characters and a terminating zero.
    virtual char* ItemText(int32_t index, char* buffer, int32_t size) = 0;
    // Never called by the framework.
    virtual void Spare(int32_t, int32_t, int32_t) {}
    virtual int32_t SpareQuery(int32_t) { return 0; }
};

class ListView : public Pane {
public:
    ListView(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y, int32_t width,
             int32_t height, int32_t cursorId);
    ~ListView() override;

    void Command(int32_t cmd, int32_t arg) override;
    bool Layout() override;
    void OnMouseDown(MouseEvent& event) override;
    void OnMouseUp(MouseEvent& event) override;
    void OnMouseMove(MouseEvent& event) override;
    void Draw(Port& port, const Rect& rect) override;

    void SetSource(ListSource* source);
    void SetFont(FontId id, int32_t style, int32_t size);
    void SetColors(const RGB16& text, const RGB16& back, const RGB16& selectedText, const RGB16& selectedBack);
    // Pairs: 0 scrolled, 1 selection changed, 2 chosen.
    void SetCommand(int32_t index, int32_t command, int32_t argument);
    void SetSelection(int32_t row);
    void GetSelectedText(char* buffer, int32_t size);
    // Row height and whole rows from the font on `port`, which must be drawing.
    void MeasureRows(Port& port);
    // Measures on the window; false when it cannot draw.
    bool MeasureOnWindow();

    int32_t firstRow = 0;
    int32_t selection = kNoSelection;
    int32_t rowCount = 0;
    int32_t visibleRows = 0;
    ListSource* source = nullptr;
    RGB16 textColour{65535, 65535, 65535};
    RGB16 backColour{0, 0, 0};
    RGB16 selectedTextColour{0, 0, 0};
    RGB16 selectedBackColour{65535, 65535, 65535};
    bool tracking = false;
    int32_t rowHeight = 10;
    FontId fontId = 0;
    int32_t fontStyle = 0;
    int32_t fontSize = 8;
    uint32_t lastScrollTick = 0;
    int32_t scrollInterval = 55;
    int32_t autoScroll = 0;
    uint32_t lastClickTick = 0xFFFFFFFFu;
    CommandPair listCommands[3];

private:
    int32_t RowsBottom() const { return visibleRows * rowHeight; }
    // The row under a point of the rows area; -1 with no rows.
    int32_t RowAt(int32_t y) const;
    int32_t LastVisibleRow() const;
    void Send(int32_t index);
    // Selects `row`; redraws and reports when it changed.
    void Select(int32_t row);
};

class ScrollingListPane : public ResourcePaneGroup {
public:
    ScrollingListPane(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y,
                      int32_t width, int32_t height, int32_t barWidth, int32_t buttonSize);

    void Command(int32_t cmd, int32_t arg) override;
    bool Layout() override;
    bool PrepareShow() override;
    void SetMedia(TimedMedia* media, int32_t sourceX, int32_t sourceY) override;
    void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    bool CreatePanes() override;

    void SetCommand(int32_t index, int32_t command, int32_t argument);
    int32_t GetSelection() const;
    void SetSelection(int32_t row);
    void SetSource(ListSource* source);
    void SetFont(FontId id, int32_t style, int32_t size);
    void SetColors(const RGB16& text, const RGB16& back, const RGB16& selectedText, const RGB16& selectedBack);
    void GetSelectedText(char* buffer, int32_t size);

    ListView* listView = nullptr;
    ScrollBar* scrollBar = nullptr;
    int32_t barWidth;
    int32_t buttonSize;
    CommandPair groupCommands[3];

private:
    void Send(int32_t index);
};

// Rows of a picture, two frames a row (normal, then highlighted), one pixel between frames.
class RowPane : public Pane {
public:
    RowPane(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y, int32_t width,
            int32_t rowHeight, int32_t rowCount, int32_t cursorId);
    ~RowPane() override;

    void Command(int32_t cmd, int32_t arg) override;
    bool Activate() override;
    void KeyDown(int32_t virtualKey, int32_t modifiers) override;
    void OnMouseDown(MouseEvent& event) override;
    void OnMouseUp(MouseEvent& event) override;
    void OnMouseMove(MouseEvent& event) override;
    void Draw(Port& port, const Rect& rect) override;

    void SetHotRow(int32_t row);

    int32_t rowCount;
    int32_t hotRow = -1;
    int32_t rowWidth;
    int32_t rowHeight;
    int32_t lastX = -1, lastY = -1;

private:
    int32_t RowAt(int32_t y) const { return rowHeight > 0 ? y / rowHeight : -1; }
    void ChangeHot(int32_t row);
};

}  // namespace framework
