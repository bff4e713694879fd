/*
 * Renders a scene through a camera and turns commands and mouse drags into transforms. Layout has
 * to succeed first: it builds the camera, scene and scratch matrix that the other methods work on.
 * Commands move the camera, while drags move the target clump. A mouse press picks a clump and
 * sets the drag mode, moves apply it step by step, and the release clears it.
 */
#include "station/render_view.h"

#include <cmath>

#include "framework/report.h"
#include "framework/window.h"
#include "station/command_arguments.h"
#include "station/render_library.h"

namespace station {

RenderView::RenderView() = default;

RenderView::RenderView(int32_t id, framework::Window* window, framework::CommandTarget* listener, int32_t x,
                       int32_t y, int32_t width, int32_t height, int32_t cursorId)
    : Pane(id, window, listener, x, y, width, height, cursorId) {}

RenderView::~RenderView() {
    // OnMouseDown may have handed out a key for this view, so the key is withdrawn before the
    // object goes.
    ForgetCommandArgument(this);
    if (camera) RwDestroyCamera(camera);
    if (scene) RwDestroyScene(scene);  // and its light; clumps only leave it
    if (scratchMatrix) RwDestroyMatrix(scratchMatrix);
}

bool RenderView::Layout() {
    if (!IsRenderWareOpen()) return false;
    if (camera) return true;  // already built: a second layout must not leak the first
    const int32_t w = Width(), h = Height();
    RwCamera* newCamera = RwCreateCamera(w, h, nullptr);
    if (!newCamera) {
        framework::ShowError(4001);
        return false;
    }
    RwSetCameraBackColor(newCamera, 0.0f, 0.0f, 0.0f);
    ResetCamera(newCamera);
    RwSetCameraViewport(newCamera, 0, 0, w, h);
    // The longer side gets 0.4 and the other is scaled by the aspect ratio, which keeps shapes
    // undistorted: 640 by 433 gives 0.4 by about 0.27.
    if (h < w)
        RwSetCameraViewwindow(newCamera, 0.4f, 0.4f * static_cast<RwReal>(h) / static_cast<RwReal>(w));
    else
        RwSetCameraViewwindow(newCamera, 0.4f * static_cast<RwReal>(w) / static_cast<RwReal>(h), 0.4f);

    RwScene* newScene = RwCreateScene();
    if (!newScene) {
        RwDestroyCamera(newCamera);
        framework::ShowError(4002);
        return false;
    }
    RwLight* light = RwCreateLight(rwDIRECTIONAL, -0.5f, 0.0f, -1.0f, 1.0f);
    if (!light) {
        RwDestroyCamera(newCamera);
        RwDestroyScene(newScene);
        framework::ShowError(4003);
        return false;
    }
    RwAddLightToScene(newScene, light);
    RwMatrix4d* matrix = RwCreateMatrix();
    if (!matrix) {
        RwDestroyCamera(newCamera);
        RwRemoveLightFromScene(light);
        RwDestroyLight(light);
        RwDestroyScene(newScene);
        framework::ShowError(4004);
        return false;
    }
    // The members are set only once everything exists, so a failed layout leaves camera null and
    // can be repeated.
    camera = newCamera;
    scene = newScene;
    scratchMatrix = matrix;
    return true;
}

// Mirrors x and places the camera at (0, 0, 3). It takes the camera as an argument because Layout
// calls it before the member is set.
void RenderView::ResetCamera(RwCamera* target) {
    if (!target) return;
    RwMatrix4d* pose = RwPushScratchMatrix();
    if (!pose) return;
    RwScaleMatrix(pose, -1.0f, 1.0f, 1.0f, rwREPLACE);
    RwTranslateMatrix(pose, 0.0f, 0.0f, 3.0f, rwPOSTCONCAT);
    RwTransformCamera(target, pose, rwREPLACE);
    RwPopScratchMatrix();
}

// Callers check camera and scene first. With markWhole the next RwShowCameraImage copies the whole
// viewport, which Draw needs because a repaint may have lost the old picture.
void RenderView::Render(bool markWhole) {
    RwBeginCameraUpdate(camera, window ? window->hwnd : nullptr);
    RwClearCameraViewport(camera);
    if (markWhole) RwInvalidateCameraViewport(camera);
    RwRenderScene(scene);
    RwEndCameraUpdate(camera);
}

void RenderView::Draw(framework::Port& port, const framework::Rect&) {
    if (!camera || !scene) return;
    Render(true);
    RwShowCameraImage(camera, port.dc);
}

void RenderView::DrawNow() {
    if (!camera || !scene || !window || !window->hwnd) return;
    Render(false);
    win32::HDC dc = win32::GetDC(window->hwnd);
    if (!dc) return;
    // The camera image starts at the device point (0, 0): put that on the pane.
    win32::SetViewportOrgEx(dc, rect.left, rect.top, nullptr);
    RwShowCameraImage(camera, dc);
    // A device context owned by the window keeps its settings after release, so the origin is put
    // back.
    win32::SetViewportOrgEx(dc, 0, 0, nullptr);
    win32::ReleaseDC(window->hwnd, dc);
}

// Moves the camera onto the centre, aims it along the line it came from, turns it there and backs
// off by the old distance r. From (0, 0, 3) about the origin, r is 3, and a pan of 90 degrees ends
// on the x axis, still 3 away. The camera faces the centre afterwards, even if it looked elsewhere
// before.
void RenderView::Orbit(int32_t cmd, RwReal degrees) {
    RwV3d centre{0.0f, 0.0f, 0.0f};
    if (targetClump) RwGetClumpOrigin(targetClump, &centre);
    RwV3d position, offset, up;
    RwGetCameraPosition(camera, &position);
    RwSubVector(&position, &centre, &offset);
    const RwReal r = std::sqrt(RwDotProduct(&offset, &offset));
    RwGetCameraLookUp(camera, &up);
    RwSetCameraLookAt(camera, -offset.x, -offset.y, -offset.z);
    RwSetCameraLookUp(camera, up.x, up.y, up.z);
    RwSetCameraPosition(camera, centre.x, centre.y, centre.z);
    if (cmd == kCameraOrbitTilt)
        RwTiltCamera(camera, degrees);
    else
        RwPanCamera(camera, degrees);
    RwVCMoveCamera(camera, 0.0f, 0.0f, -r);
}

void RenderView::Command(int32_t cmd, int32_t arg) {
    // 5007 lies inside the camera range but is a notice to the listener, so it takes the base
    // class route.
    if (cmd < kCameraSetMatrix || cmd > kCameraOrbitPan || cmd == kClumpPicked) {
        Pane::Command(cmd, arg);
        return;
    }
    if (!camera) return;  // not laid out: there is no camera to move
    const RwReal a = static_cast<RwReal>(arg);
    switch (cmd) {
    case kCameraSetMatrix:
        if (auto* matrix = static_cast<RwMatrix4d*>(CommandObject(arg)))
            RwTransformCamera(camera, matrix, rwREPLACE);
        break;
    case kCameraMoveRight:
        RwVCMoveCamera(camera, 0.03f * a, 0.0f, 0.0f);
        break;
    case kCameraMoveUp:
        RwVCMoveCamera(camera, 0.0f, 0.03f * a, 0.0f);
        break;
    case kCameraZoom: {
        RwV3d position;
        RwGetCameraPosition(camera, &position);
        const RwReal d = std::sqrt(RwDotProduct(&position, &position));
        // Facing the origin from 40, an argument of 1 backs off 0.4 to 40.4. Past 40 the argument
        // is ignored and the camera moves 0.1 forward, here to 40.3.
        if (d <= 40.0f)
            RwVCMoveCamera(camera, 0.0f, 0.0f, -0.01f * a * d);
        else
            RwVCMoveCamera(camera, 0.0f, 0.0f, 0.1f);
        break;
    }
    case kCameraTilt:
        RwTiltCamera(camera, a);
        break;
    case kCameraPan:
        RwPanCamera(camera, a);
        break;
    case kCameraRevolve:
        RwRevolveCamera(camera, a);
        break;
    case kCameraOrbitTilt:
    case kCameraOrbitPan:
        Orbit(cmd, a);
        break;
    default:
        break;
    }
}

void RenderView::OnMouseDown(framework::MouseEvent& event) {
    if (framework::BeginPaneTracking(this)) {
        dragging = 1;
        dragStartX = event.x;
        dragStartY = event.y;
    }
    if (!camera || !scene) return;
    RwPickRecord pick{};
    if (!RwPickScene(scene, event.x, event.y, camera, &pick)) return;
    if (pick.type == rwNAPICKOBJECT) {
        dragMode = kDragNone;
    } else if (pick.type == rwPICKCLUMP) {
        // The listener hears of a clump only when the pick changes; pressing the same one again
        // just starts a drag.
        if (pick.clump != pickedClump) {
            pickedClump = pick.clump;
            Pane::Command(kClumpPicked, CommandArgument(this));
        }
        dragMode = (event.modifiers & framework::kCtrl) ? kDragMove : kDragRotate;
    }
    if (dragMode != kDragNone) {
        lastX = event.x;
        lastY = event.y;
    }
}

void RenderView::OnMouseMove(framework::MouseEvent& event) {
    if (!dragging || dragMode == kDragNone) return;
    // Drags need a target; without one there is nothing to move.
    if (targetClump && camera) {
        // One pixel is one degree, about the camera's up axis for sideways motion and its right
        // axis for vertical. Window y grows downwards, hence lastY minus y.
        if (dragMode == kDragRotate) {
            const RwReal dx = static_cast<RwReal>(event.x - lastX);
            const RwReal dy = static_cast<RwReal>(lastY - event.y);
            RwV3d up, right;
            RwGetCameraLookUp(camera, &up);
            RwGetCameraLookRight(camera, &right);
            RwRotateMatrix(scratchMatrix, up.x, up.y, up.z, dx, rwREPLACE);
            RwRotateMatrix(scratchMatrix, right.x, right.y, right.z, dy, rwPOSTCONCAT);
            RwTransformClumpJoint(targetClump, scratchMatrix, rwPOSTCONCAT);
        } else if (dragMode == kDragMove) {
            // Dragging up 50 pixels pushes the clump 1.0 along the view direction; sideways motion
            // has no effect.
            const RwReal s = 0.02f * static_cast<RwReal>(lastY - event.y);
            RwV3d at;
            RwGetCameraLookAt(camera, &at);
            if (RwMatrix4d* move = RwPushScratchMatrix()) {
                RwTranslateMatrix(move, s * at.x, s * at.y, s * at.z, rwREPLACE);
                RwTransformClump(targetClump, move, rwPOSTCONCAT);
                RwPopScratchMatrix();
            }
        }
    }
    DrawToWindow(nullptr);
    lastX = event.x;
    lastY = event.y;
}

void RenderView::OnMouseUp(framework::MouseEvent&) {
    dragMode = kDragNone;
    framework::EndPaneTracking();
    dragging = 0;
}

// The clump is borrowed and not destroyed here. Null stops drags and makes Orbit turn about the
// world origin.
void RenderView::SetTarget(RwClump* clump) { targetClump = clump; }

}  // namespace station
