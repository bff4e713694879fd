// The panoramic view: one model of a scene file seen from the scene's centre, turned by
// dragging, zoomed with Ctrl or Alt, with hotspots that run scripted actions (animations,
// smooth turns, jumps to stored views) and show tooltips.
#pragma once

#include <cstdint>

#include "framework/anim3d_media.h"
#include "framework/pane.h"
#include "framework/ports.h"

namespace station {

// A stored view of the "entr" chunk, 26 bytes as stored.
#pragma pack(push, 1)
struct ViewRecord {
    uint16_t node;  // model number, from 1
    double yaw;     // radians
    double pitch;
    double zoom;  // focal length / pane width
};
#pragma pack(pop)
static_assert(sizeof(ViewRecord) == 26);

struct HotspotAction {
    int32_t hotspot, kind, p1, p2, p3, p4;
};
static_assert(sizeof(HotspotAction) == 24);

enum HotspotActionKind : int32_t { kPlayAnimation = 0, kTurnTo = 1, kJumpToView = 2 };

// Cursor ids the view shows.
enum VRCursor : int32_t { kCursorArrow = -1, kCursorLeft = 2, kCursorRight = 3, kCursorUp = 4, kCursorDown = 5 };

class VRView : public framework::Pane {
public:
    VRView(int32_t id, framework::Window* window, framework::CommandTarget* listener, int32_t x, int32_t y,
           int32_t width, int32_t height, int32_t cursorId);
    ~VRView() override;

    bool Layout() override;
    void OnMouseDown(framework::MouseEvent& event) override;
    void OnMouseUp(framework::MouseEvent& event) override;
    void OnMouseMove(framework::MouseEvent& event) override;
    bool IsPlaying() override { return true; }
    bool Poll() override;
    void Draw(framework::Port& port, const framework::Rect& rect) override;

    virtual void HotspotClicked(int32_t id);
    virtual void SetModel(framework::Anim3DMedia* model);
    // The cursor to show over the hotspot; the text (empty for none) in `buffer`.
    virtual int32_t GetHotspotText(int32_t id, char* buffer, int32_t size);

    void SetCameraMatrix();
    void Render();
    void PickHotspot(int32_t x, int32_t y);
    void StartAnimation(uint32_t animation);
    bool IsAnimationPlaying(uint32_t animation);
    void SetAnimationFrame(uint32_t animation, int32_t frame);
    int32_t GetAnimationFrame(uint32_t animation);
    void ShowAnimation(uint32_t animation, bool show);
    bool IsHotspotEnabled(int32_t hotspotId) const;
    void EnableAllHotspots();
    void EnableHotspot(int32_t hotspotId, bool on);
    void GoToView(int32_t n);
    void GetViewRecord(ViewRecord& out) const;
    void SetViewRecord(const ViewRecord& record);
    void SetLimits(double yaw, double pitch, double minimumFocal, double maximumFocal);
    void ApplyLimits();
    void StartTurn(double targetYaw, double targetPitch, double targetFocal, int32_t timePer180);
    bool StepTurn(uint32_t now);

    int32_t hoverHotspot = -1;
    int32_t pressHotspot = -1;
    bool actionRunning = false;
    int32_t waitKind = 0;  // 0 an animation, 1 a turn
    int32_t awaitedAnimation = 0;
    int32_t actionIndex = 0;
    int32_t actionCount = 0;
    HotspotAction actions[3] = {};
    uint32_t enableBits[8];
    framework::DibPort* dib = nullptr;
    framework::Anim3DMedia* model = nullptr;
    double yaw = 0.0, pitch = 0.0, focal = 400.0;
    double yawLimit = 0.0, pitchLimit = 0.0, maxFocal = 2000.0, minFocal = 265.0;
    bool dragging = false;
    bool clickCandidate = false;
    int32_t anchorX = 0, anchorY = 0;
    uint32_t pressTick = 0;
    uint32_t turnStart = 0;
    int32_t turnDuration = 0;
    double turnAngle = 0.0, turnStartFocal = 0.0, turnTargetFocal = 0.0;
    double turnTarget[3] = {}, turnBasis[3] = {};
    int32_t pickX = 0, pickY = 0;
    uint32_t hoverTick = 0;
    bool tooltipShown = false;
    bool tooltipPending = false;
    char tooltip[256] = "";
    framework::RGB16 edgeLight{0xDFDF, 0xDFDF, 0xDFDF};
    framework::RGB16 edgeDark{0, 0, 0};
    framework::RGB16 tooltipInk{0, 0, 0};
    framework::RGB16 tooltipPaper{0xFFFF, 0xFFFF, 0xDFDF};

protected:
    void RunActions();
    // The stored view as GoToView applies it; false when there is none such.
    bool ApplyRecord(const ViewRecord& record);
    bool ReadRecord(int32_t n, ViewRecord& out) const;
    void HideTooltip();
    framework::Rect TooltipBox(framework::Port& port);
    // Top-down addressing of the port's surface; false without one.
    bool TopDownSurface(SurfaceDesc& surface);
};

}  // namespace station
