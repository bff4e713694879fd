// The pane that shows a 3D scene through its own camera: it moves the camera on camera
// commands, picks the clump under the mouse and drags a target clump.
#pragma once

#include <cstdint>

#include "framework/pane.h"
#include "platform/renderware/rwl20.h"

namespace station {

// Camera commands (code, argument).
enum CameraCommand : int32_t {
    kCameraSetMatrix = 5000,  // argument: the key of a matrix (CommandArgument) replacing the pose
    kCameraMoveRight = 5001,  // steps of 0.03 along look-right
    kCameraMoveUp = 5002,     // steps of 0.03 along look-up
    kCameraZoom = 5003,       // steps of 1% of the distance from the origin
    kCameraTilt = 5004,       // degrees
    kCameraPan = 5005,        // degrees
    kCameraRevolve = 5006,    // degrees
    kClumpPicked = 5007,      // to the listener; argument: the key of the view
    kCameraOrbitTilt = 5008,  // degrees about the target's origin
    kCameraOrbitPan = 5009,   // degrees about the target's origin
};

enum DragMode : int32_t { kDragNone = 0, kDragRotate = 4, kDragMove = 6 };

class RenderView : public framework::Pane {
public:
    RenderView();
    RenderView(int32_t id, framework::Window* window, framework::CommandTarget* listener, int32_t x,
               int32_t y, int32_t width, int32_t height, int32_t cursorId);
    ~RenderView() override;

    void Command(int32_t cmd, int32_t arg) override;
    bool Layout() override;
    void OnMouseDown(framework::MouseEvent& event) override;
    void OnMouseUp(framework::MouseEvent& event) override;
    void OnMouseMove(framework::MouseEvent& event) override;
    void Draw(framework::Port& port, const framework::Rect& rect) override;
    virtual void SetTarget(RwClump* clump);

    void DrawNow();
    void ResetCamera(RwCamera* camera);

    int16_t dragging = 0;
    int32_t dragStartX = 0, dragStartY = 0;
    RwCamera* camera = nullptr;
    RwScene* scene = nullptr;
    RwMatrix4d* scratchMatrix = nullptr;
    RwClump* targetClump = nullptr;
    RwClump* pickedClump = nullptr;
    int32_t dragMode = kDragNone;
    int32_t lastX = 0, lastY = 0;

private:
    void Orbit(int32_t cmd, RwReal degrees);
    void Render(bool markWhole);
};

}  // namespace station
