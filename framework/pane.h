// Panes: rectangular elements of a window that show media, take mouse and key events and tell
// a listener about them; and the event records shared by all of them.
#pragma once

#include <cstdint>

#include "framework/ports.h"
#include "framework/utility.h"

namespace framework {

class Window;
class PaneGroup;
class TimedMedia;

// The root interface of panes and of the application.
class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    virtual void Command(int32_t cmd, int32_t arg) = 0;
    virtual void Notify(int32_t code, class Pane* sender) = 0;
};

struct MouseEvent {
    int32_t screenX, screenY;  // the pointer on the screen
    int32_t x, y;              // in the window's client area, then in the receiving pane
    int32_t modifiers;         // KeyModifiers
    int32_t leftButton;        // 1 while the left button is down
};

enum KeyModifiers : int32_t { kShift = 1, kCtrl = 2, kAlt = 4, kAutoRepeat = 8 };

enum PaneEventCode : int32_t {
    kMouseDown = 0,
    kEventReserved = 1,
    kMouseUp = 2,
    kMouseEnter = 3,
    kMouseMove = 4,
    kMouseLeave = 5,
    kPlaybackFinished = 6,
};

// 0 no redraw; 1 draw into the window at once and mark the back buffer dirty; 2 redraw into
// the back buffer and invalidate the area.
using RedrawMode = int32_t;

class Pane : public CommandTarget {
public:
    Pane();
    Pane(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y, int32_t width,
         int32_t height, int32_t cursorId);
    ~Pane() override;
    Pane(const Pane&) = delete;
    Pane& operator=(const Pane&) = delete;

    void Command(int32_t cmd, int32_t arg) override;
    void Notify(int32_t code, Pane* sender) override;
    virtual bool Layout();
    virtual bool PrepareShow();
    virtual bool Activate();
    virtual void BuildHitMask(const RGB16& keyColour);
    virtual void SetWindow(Window* window);
    virtual void SetMedia(TimedMedia* media, int32_t sourceX, int32_t sourceY);
    virtual void ClearMedia();
    virtual void CancelModal();
    virtual void OnMouseDown(MouseEvent& event);
    virtual void OnEvent1(MouseEvent& event);
    virtual void OnMouseUp(MouseEvent& event);
    virtual void OnMouseEnter(MouseEvent& event);
    virtual void OnMouseMove(MouseEvent& event);
    virtual void OnMouseLeave();
    virtual void OnPlaybackFinished();
    virtual Pane* FindPaneAt(MouseEvent& event);
    virtual void SetCursor(MouseEvent& event);
    virtual void SetFocused(bool flag);
    virtual void KeyDown(int32_t virtualKey, int32_t modifiers);
    virtual void KeyUp(int32_t virtualKey, int32_t modifiers);
    virtual void Char(int32_t character, int32_t repeat);
    virtual void SetVisible(bool flag, RedrawMode mode);
    virtual void SetEnabled(bool flag, RedrawMode mode);
    virtual void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    virtual bool Start();
    virtual void Stop();
    virtual void SetPosition(int32_t ms);
    virtual int32_t GetPosition();
    virtual int32_t GetDuration();
    virtual bool IsPlaying();
    virtual bool Poll();
    virtual void StepForward();
    virtual void StepBackward();
    virtual void SetLoop(bool flag);
    virtual void SetState(int32_t n);
    virtual bool ContainsPoint(int32_t x, int32_t y);
    virtual bool MaskHit(int32_t x, int32_t y);
    virtual void Draw(Port& port, const Rect& rect);

    int32_t RunModal();
    void EndModal(int32_t result);
    void SetParent(PaneGroup* group);
    void Invalidate();
    void Redraw(const Rect* rect);
    void DrawToWindow(const Rect* rect);
    bool InLocalBounds(const MouseEvent& event) const;
    int32_t GetHintId() const { return hintId; }
    void SetHintId(int32_t id) { hintId = id; }
    int32_t Width() const { return rect.right - rect.left; }
    int32_t Height() const { return rect.bottom - rect.top; }

    PaneGroup* parent = nullptr;
    int32_t eventMask = 0;
    int32_t id = 0;
    bool visible = false;
    bool enabled = false;
    bool modal = false;
    int32_t state = 0;
    bool focused = false;
    bool takesFocus = false;
    CommandTarget* listener = nullptr;
    Window* window = nullptr;
    int32_t cursorId = -1;
    TimedMedia* media = nullptr;
    int32_t sourceX = 0, sourceY = 0;
    HGLOBAL hitMask = nullptr;
    Rect rect{0, 0, 0, 0};
    bool modalDone = true;
    int32_t modalResult = 0;
    int32_t hintId = -1;

protected:
    // Reports `code` to the listener when its bit is in the event mask.
    void Report(int32_t code);
    // Draws the pane into a port for a rectangle in pane coordinates.
    void DrawInto(Port& port, const Rect& rect);
};

}  // namespace framework
