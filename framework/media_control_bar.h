// A bar of a play/pause button, a position track with a draggable thumb and two step buttons,
// driving a target pane's media and following its position while it plays. Drawn from pieces
// of one picture strip, its media.
#pragma once

#include <cstdint>

#include "framework/pane.h"

namespace framework {

class MediaControlBar : public Pane {
public:
    MediaControlBar(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y, int32_t width,
                    int32_t cursorId);
    ~MediaControlBar() override;

    bool Layout() override;
    void OnMouseDown(MouseEvent& event) override;
    void OnMouseUp(MouseEvent& event) override;
    void OnMouseMove(MouseEvent& event) override;
    bool Start() override;
    void Stop() override;
    bool IsPlaying() override { return playing; }
    bool Poll() override;
    void Draw(Port& port, const Rect& rect) override;

    void SetTarget(Pane* pane);

    enum Part : int32_t { kNone = 0, kPlayPause = 1, kStepBack = 2, kStepForward = 3, kThumb = 4, kTrack = 5 };

    bool pressed = false;
    int32_t pressedPart = kNone;
    uint32_t lastTick = 0;
    int32_t repeatDelay = 0;
    int32_t committedThumb = 0;
    int32_t thumbPos = 0;
    int32_t grabOffset = 0;
    HGLOBAL thumbMask = nullptr;
    bool playing = false;
    Pane* target = nullptr;

private:
    int32_t TrackLength() const { return Width() - 57; }
    int32_t ThumbTravel();
    int32_t PartAt(int32_t x, int32_t y) const;
    void Piece(Port& port, int32_t x, int32_t pieceX, int32_t width);
    void FollowTarget();
    void MoveTarget();
    void Step();
    void PauseForDrag();
};

}  // namespace framework
