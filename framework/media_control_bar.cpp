/*
 * Draws a transport bar from pieces of a picture strip and turns mouse input into calls on the
 * target pane. A press is tracked from mouse down to mouse up, and in between the move handler
 * drags the thumb or repeats steps. In the other direction, polling copies the target's position
 * to the thumb and notices when it has stopped. A drag halts the target but leaves the playing
 * flag set, which tells the release to start it again.
 */
#include "framework/media_control_bar.h"

#include <algorithm>

#include "framework/media.h"
#include "framework/registry.h"
#include "framework/window.h"

namespace framework {

namespace {

// x of the pieces in the bar's picture strip.
constexpr int32_t kPlayPiece = 0, kPausePiece = 34, kPressedStep = 17;
constexpr int32_t kStepBackPiece = 68, kStepBackPressed = 84, kStepForwardPiece = 100, kStepForwardPressed = 117;
constexpr int32_t kThumbPiece = 134, kThumbDragged = 145, kTrackLeft = 156, kTrackRight = 162, kTrackMiddle = 168;
constexpr int32_t kThumbWidth = 10, kBarHeight = 16;

}  // namespace

MediaControlBar::MediaControlBar(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y,
                                 int32_t width, int32_t cursorId)
    : Pane(id, window, listener, x, y, width, kBarHeight, cursorId) {}

MediaControlBar::~MediaControlBar() {
    // The bar owns the mask that Layout had made.
    if (thumbMask) FreeHandle(thumbMask);
}

bool MediaControlBar::Layout() {
    // Made once, with white as the key colour, from the dragged thumb's piece. Draw uses the same
    // mask for the normal thumb by changing the source in its header.
    if (media && !thumbMask)
        thumbMask = media->MakeMask(sourceX + kThumbDragged, sourceY, kThumbWidth, kBarHeight, RGB16{65535, 65535, 65535});
    return true;
}

void MediaControlBar::SetTarget(Pane* pane) {
    if (playing) {
        // The old target has to be stopped while the pointer still refers to it.
        if (target) target->Stop();
        Stop();
    }
    target = pane;
    thumbPos = committedThumb = 0;
}

bool MediaControlBar::Start() {
    if (!target) return false;
    if (playing) return true;
    target->Start();
    Pane::Start();
    playing = true;
    return true;
}

void MediaControlBar::Stop() {
    if (target && playing) {
        playing = false;
        target->Stop();
    }
    UnregisterActivePane(this);
}

// With a width of 200, play/pause covers x 0 to 15, the track 16 to 168, step back 169 to 183 and
// step forward 184 to 199. The thumb lies over the track, so it is tested first: at thumbPos 40 it
// covers 56 to 65.
int32_t MediaControlBar::PartAt(int32_t x, int32_t y) const {
    const int32_t w = Width();
    if (y < 0 || y >= kBarHeight || x < 0 || x >= w) return kNone;
    if (x <= 15) return kPlayPause;
    if (x >= w - 16) return kStepForward;
    if (x >= w - 31 && x <= w - 17) return kStepBack;
    if (x >= 16 + thumbPos && x <= 25 + thumbPos) return kThumb;
    if (x >= 16 && x <= w - 32) return kTrack;
    return kNone;
}

// Target position × track length over the duration, and back: 64-bit products, and nothing
// to divide by a duration or a track of 0 or less.
void MediaControlBar::FollowTarget() {
    // On a width of 200 the track is 143 long, so 30000 of 60000 ms puts the thumb at 71.
    // MoveTarget turns 71 back into 29790 ms, as both divisions round down.
    if (!target) return;
    int64_t duration = target->GetDuration(), length = TrackLength();
    int32_t t = 0;
    if (duration > 0 && length > 0)
        t = static_cast<int32_t>(std::clamp<int64_t>(int64_t{target->GetPosition()} * length / duration, 0, length));
    // Many positions share one pixel, so the bar is repainted only when the thumb really moves.
    if (t == thumbPos) return;
    thumbPos = committedThumb = t;
    Redraw(nullptr);
    if (window) window->Update();
}

// Without a duration or a track the thumb stays at 0.
int32_t MediaControlBar::ThumbTravel() {
    // The result is the upper bound for std::clamp, which must not be below the lower bound of 0.
    return target && target->GetDuration() > 0 && TrackLength() > 0 ? TrackLength() : 0;
}

void MediaControlBar::MoveTarget() {
    if (!target) return;
    int64_t duration = target->GetDuration(), length = TrackLength();
    if (duration <= 0 || length <= 0) return;
    target->SetPosition(static_cast<int32_t>(int64_t{thumbPos} * duration / length));
}

void MediaControlBar::Step() {
    if (pressedPart == kStepBack) target->StepBackward();
    else target->StepForward();
    FollowTarget();
}

void MediaControlBar::PauseForDrag() {
    if (!playing) return;
    target->Stop();
    // Pane::Stop rather than the bar's own Stop, which would clear playing.
    Pane::Stop();
}

void MediaControlBar::OnMouseDown(MouseEvent& event) {
    if (pressed || !target || !InLocalBounds(event)) return;
    pressedPart = PartAt(event.x, event.y);
    if (pressedPart == kNone) return;
    if (!BeginPaneTracking(this)) {
        // Without tracking no release will follow, so the part must not stay drawn as pressed.
        pressedPart = kNone;
        return;
    }
    pressed = true;
    switch (pressedPart) {
        case kPlayPause:
            playing = !playing;
            // The flag is flipped and drawn first, so the button changes before the target starts
            // or stops.
            DrawToWindow(nullptr);
            if (playing) {
                target->Start();
                Pane::Start();
            } else {
                target->Stop();
                Pane::Stop();
            }
            break;
        case kStepBack:
        case kStepForward:
            DrawToWindow(nullptr);
            // Stepping ends playback for good; the release restarts it only after a drag.
            if (playing) {
                playing = false;
                target->Stop();
            }
            Step();
            lastTick = Ticks();
            // The first repeat waits 500 ms, later ones 10, so a short click makes a single step.
            repeatDelay = 500;
            break;
        case kThumb:
            // The distance from the thumb's left edge to the pointer. With thumbPos 40 a press at
            // x 60 gives 4, and moving to x 80 then gives 80 - 4 - 16 = 60.
            grabOffset = event.x - thumbPos - 16;
            PauseForDrag();
            break;
        case kTrack:
            // A press on the track brings the thumb's middle under the pointer and goes on as a
            // drag: x 100 gives 79, which is 100 less the 16 of the button and the 5 of half a
            // thumb.
            grabOffset = 5;
            pressedPart = kThumb;
            thumbPos = std::clamp(event.x - 21, 0, ThumbTravel());
            PauseForDrag();
            MoveTarget();
            break;
        default: break;
    }
    Redraw(nullptr);
}

void MediaControlBar::OnMouseMove(MouseEvent& event) {
    if (!pressed) return;
    if (pressedPart == kThumb) {
        // Leaving the allowed area puts thumb and target back to the last committed place. The
        // area reaches down to y 32, below the bar itself, so a slightly low pointer keeps the
        // drag.
        int32_t t = committedThumb;
        if (event.y >= 0 && event.y <= 32 && event.x >= 16 && event.x < Width() - 30)
            t = std::clamp(event.x - grabOffset - 16, 0, ThumbTravel());
        if (t == thumbPos) return;
        thumbPos = t;
        DrawToWindow(nullptr);
        MoveTarget();
    } else if (pressedPart == kStepBack || pressedPart == kStepForward) {
        // Repeats happen only when this handler is called; the time test merely limits their rate.
        if (static_cast<int32_t>(Ticks() - lastTick) < repeatDelay) return;
        Step();
        lastTick = Ticks();
        repeatDelay = 10;
    }
}

void MediaControlBar::OnMouseUp(MouseEvent&) {
    if (!pressed) return;
    if (pressedPart == kThumb) {
        // This becomes the place that a later drag falls back to.
        committedThumb = thumbPos;
        if (playing) {
            Pane::Start();
            target->Start();
        }
    }
    pressedPart = kNone;
    EndPaneTracking();
    pressed = false;
    Redraw(nullptr);
}

bool MediaControlBar::Poll() {
    if (!target) {
        Stop();
        playing = false;
        return false;
    }
    if (!target->IsPlaying()) {
        playing = false;
        Redraw(nullptr);
    }
    // Runs before the finish is announced, so the thumb shows where the target ended.
    FollowTarget();
    if (!playing) {
        UnregisterActivePane(this);
        OnPlaybackFinished();
    }
    return false;
}

void MediaControlBar::Piece(Port& port, int32_t x, int32_t pieceX, int32_t width) {
    media->Draw(port, x, 0, width, kBarHeight, sourceX + pieceX, sourceY, nullptr);
}

void MediaControlBar::Draw(Port& port, const Rect& r) {
    if (!media) {
        port.Erase(r);
        return;
    }
    const int32_t w = Width(), length = TrackLength();
    Piece(port, 16, kTrackLeft, 5);
    Piece(port, w - 36, kTrackRight, 5);
    // The middle is tiled in pieces of up to 50: a length of 143 takes 50, 50 and 43. It starts
    // after the left end's 5 pixels and meets the right end at w - 36.
    for (int32_t x = 0; x < length; x += 50) Piece(port, 21 + x, kTrackMiddle, std::min(50, length - x));
    int32_t play = playing ? kPausePiece : kPlayPiece;
    Piece(port, 0, play + (pressedPart == kPlayPause ? kPressedStep : 0), 16);
    Piece(port, w - 31, pressedPart == kStepBack ? kStepBackPressed : kStepBackPiece, 15);
    Piece(port, w - 16, pressedPart == kStepForward ? kStepForwardPressed : kStepForwardPiece, 16);
    // A disabled bar shows its track and buttons but no thumb.
    if (!enabled) return;
    bool dragged = pressed && pressedPart == kThumb;
    int32_t piece = sourceX + (dragged ? kThumbDragged : kThumbPiece);
    if (thumbMask) {
        auto* header = static_cast<HitMaskHeader*>(LockHandle(thumbMask));
        if (header) {
            // The mask must name the piece about to be drawn, since it changes between normal and
            // dragged.
            header->sourceX = piece;
            header->sourceY = sourceY;
        }
        UnlockHandle(thumbMask);
    }
    media->Draw(port, 16 + thumbPos, 0, kThumbWidth, kBarHeight, piece, sourceY, thumbMask);
}

}  // namespace framework
