/*
 * Gives a pane its default behaviour. The event handlers go through Report, which passes on to the
 * listener just the codes whose bits are set in eventMask. Playback calls are handed to the media;
 * Start and Stop also enter the pane in the active-pane table and take it out, and Poll turns the
 * end of playback into an event. To draw, a rectangle in pane coordinates is clipped to the pane,
 * the port's origin is moved there and the virtual Draw lets the media paint. The pane points to
 * its media without owning it.
 */
#include "framework/pane.h"

#include "framework/application.h"
#include "framework/media.h"
#include "framework/pane_group.h"
#include "framework/registry.h"
#include "framework/window.h"

namespace framework {

Pane::Pane() = default;

Pane::Pane(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y, int32_t width,
           int32_t height, int32_t cursorId)
    : id(id), listener(listener), window(window), cursorId(cursorId), rect{x, y, x + width, y + height} {}

// Focus, active-pane table and parent list still refer to this pane, so it leaves them before its
// memory goes. The hit mask belongs to the pane and is freed; the media is not deleted.
Pane::~Pane() {
    if (window && window->focusPane == this) window->ClearFocusPane();
    Pane::Stop();  // the active-pane table must not keep a pane that is going
    SetParent(nullptr);
    ForgetPane(this);
    if (hitMask) FreeHandle(hitMask);
}

void Pane::Command(int32_t cmd, int32_t arg) {
    if (listener) listener->Command(cmd, arg);
}

void Pane::Notify(int32_t code, Pane* sender) {
    if (listener) listener->Notify(code, sender);
}

bool Pane::Layout() { return true; }
bool Pane::PrepareShow() { return true; }
bool Pane::Activate() { return true; }

// A null mask, from missing media or a failed MakeMask, makes the whole rectangle count as hit.
void Pane::BuildHitMask(const RGB16& keyColour) {
    if (hitMask) FreeHandle(hitMask);
    hitMask = media ? media->MakeMask(sourceX, sourceY, Width(), Height(), keyColour) : nullptr;
}

void Pane::SetWindow(Window* w) { window = w; }

void Pane::SetMedia(TimedMedia* m, int32_t x, int32_t y) {
    media = m;
    sourceX = x;
    sourceY = y;
    if (media) media->SetRect(window, rect);
}

void Pane::ClearMedia() { media = nullptr; }

void Pane::CancelModal() {
    if (modal && !modalDone) EndModal(-1);
}

// The code is a bit number: a mask of 5 (1 + 4) lets kMouseDown (0) and kMouseUp (2) through.
void Pane::Report(int32_t code) {
    if ((eventMask & (1 << code)) && listener) listener->Notify(code, this);
}

void Pane::OnMouseDown(MouseEvent&) { Report(kMouseDown); }
void Pane::OnEvent1(MouseEvent&) { Report(kEventReserved); }
void Pane::OnMouseUp(MouseEvent&) { Report(kMouseUp); }
void Pane::OnMouseEnter(MouseEvent&) { Report(kMouseEnter); }
void Pane::OnMouseMove(MouseEvent&) { Report(kMouseMove); }
void Pane::OnMouseLeave() { Report(kMouseLeave); }
void Pane::OnPlaybackFinished() { Report(kPlaybackFinished); }

// The event must still be in the coordinates of `rect`. `enabled` is not tested, so a disabled
// pane is found too.
Pane* Pane::FindPaneAt(MouseEvent& event) {
    return visible && ContainsPoint(event.x, event.y) ? this : nullptr;
}

void Pane::SetCursor(MouseEvent&) { SetCursorById(cursorId); }

void Pane::SetFocused(bool flag) {
    focused = flag;
    // Losing the focus ends a running modal state with -1, the same result as CancelModal.
    if (!flag && modal && !modalDone) EndModal(-1);
}

void Pane::KeyDown(int32_t, int32_t) {}
void Pane::KeyUp(int32_t, int32_t) {}
void Pane::Char(int32_t, int32_t) {}

void Pane::SetVisible(bool flag, RedrawMode mode) {
    visible = flag;
    ReleasePane(this);
    if (mode == 1) DrawToWindow(nullptr);
    else if (mode == 2) Redraw(nullptr);
}

void Pane::SetEnabled(bool flag, RedrawMode mode) {
    enabled = flag;
    ReleasePane(this);
    if (!flag && window && window->focusPane == this) window->SetFocusPane(nullptr);
    if (mode == 1) DrawToWindow(nullptr);
    else if (mode == 2) Redraw(nullptr);
}

void Pane::SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    rect = {left, top, right, bottom};
    if (media) media->SetRect(window, rect);
}

bool Pane::Start() {
    // A pane the table refuses does not start its media. One without media starts successfully,
    // and the next Poll finishes it because IsPlaying is false.
    if (!RegisterActivePane(this)) return false;
    return media ? media->Start() : true;
}

void Pane::Stop() {
    UnregisterActivePane(this);
    if (media) media->Stop();
}

void Pane::SetPosition(int32_t ms) {
    if (media) media->SetPosition(ms);
}
int32_t Pane::GetPosition() { return media ? media->GetPosition() : 0; }
int32_t Pane::GetDuration() { return media ? media->GetDuration() : 0; }
bool Pane::IsPlaying() { return media && media->IsPlaying(); }

bool Pane::Poll() {
    if (IsPlaying()) return false;
    // Stop comes before the event, so a listener that starts the pane again from its handler is
    // not stopped afterwards.
    Stop();
    OnPlaybackFinished();
    return true;
}

void Pane::StepForward() {
    if (media) media->StepForward();
}
void Pane::StepBackward() {
    if (media) media->StepBackward();
}
void Pane::SetLoop(bool flag) {
    if (media) media->SetLoop(flag);
}

void Pane::SetState(int32_t n) { state = n; }

bool Pane::ContainsPoint(int32_t x, int32_t y) {
    if (!RectContains(rect, x, y)) return false;
    return !hitMask || MaskHit(x, y);
}

// Takes the same coordinates as `rect`. Points beyond the mask miss, while a mask that cannot be
// locked counts as hit.
bool Pane::MaskHit(int32_t x, int32_t y) {
    auto* header = static_cast<const HitMaskHeader*>(LockHandle(hitMask));
    if (!header) return true;
    int32_t dx = x - rect.left, dy = y - rect.top;
    bool hit = false;
    if (dx >= 0 && dy >= 0 && dx < header->width && dy < header->height) {
        int32_t row = header->bottomUp ? header->height - 1 - dy : dy;
        auto* bits = reinterpret_cast<const uint8_t*>(header + 1);
        // The leftmost pixel is the highest bit: dx 10 reads byte 1, shifted right by 5.
        hit = (bits[row * header->bytesPerRow + dx / 8] >> (7 - dx % 8)) & 1;
    }
    UnlockHandle(hitMask);
    return hit;
}

void Pane::Draw(Port& port, const Rect& r) {
    // The source moves with the clipped rectangle, so a partial redraw shows the matching part:
    // sourceX 100 and r.left 20 read from 120.
    if (media)
        media->Draw(port, r.left, r.top, r.right - r.left, r.bottom - r.top, sourceX + r.left,
                    sourceY + r.top, hitMask);
}

int32_t Pane::RunModal() {
    modalDone = false;
    if (theApplication) theApplication->RunModal(modalDone);
    return modalResult;
}

void Pane::EndModal(int32_t result) {
    // The result is stored before the flag that ends the modal state, so it is ready for RunModal
    // to return.
    modalResult = result;
    modalDone = true;
}

void Pane::SetParent(PaneGroup* group) {
    // RemoveChild clears `parent`, hence the assignment after it. This does not enter the pane in
    // the new group's list; AddChild does.
    if (parent && parent != group) parent->RemoveChild(this);
    parent = group;
}

void Pane::Invalidate() {
    if (!window) return;
    window->AddDirtyRect(&rect);
    window->Invalidate(&rect);
}

void Pane::DrawInto(Port& port, const Rect& r) {
    if (!port.BeginDraw()) return;
    // The origin can be set only while the port has a context, so it is set after BeginDraw and
    // reset before EndDraw.
    port.SetOrigin(rect);
    Draw(port, r);
    port.ResetOrigin();
    port.EndDraw();
}

namespace {
// The rectangle (pane coordinates) clipped to the pane; false when nothing is left.
bool ClipToPane(const Pane& pane, const Rect* r, Rect& out) {
    // For a pane of 100 x 50, {80, 40, 120, 60} becomes {80, 40, 100, 50}.
    Rect whole{0, 0, pane.Width(), pane.Height()};
    if (!r) {
        out = whole;
        return out.right > 0 && out.bottom > 0;
    }
    return RectIntersect(*r, whole, out);
}
}  // namespace

void Pane::Redraw(const Rect* r) {
    Rect area;
    if (!window || !ClipToPane(*this, r, area)) return;
    if (window->backBuffer) {
        DrawInto(*window->backBuffer, area);
        Rect screen = area;
        // The window works in its own coordinates, so the drawn area is shifted by the pane's
        // corner.
        RectOffset(screen, rect.left, rect.top);
        window->Invalidate(&screen);
    } else {
        DrawInto(*window, area);
    }
}

void Pane::DrawToWindow(const Rect* r) {
    Rect area;
    if (!window || !ClipToPane(*this, r, area)) return;
    DrawInto(*window, area);
    Rect screen = area;
    RectOffset(screen, rect.left, rect.top);
    // The drawing bypassed the back buffer, so the area is recorded as dirty there.
    window->AddDirtyRect(&screen);
}

bool Pane::InLocalBounds(const MouseEvent& event) const {
    return event.x >= 0 && event.y >= 0 && event.x < Width() && event.y < Height();
}

}  // namespace framework
