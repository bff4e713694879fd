/*
 * Takes one model clump into a view's scene, poses it before the camera and slides it along the
 * view direction on zooms and drags. SetModel saves the clump's transforms before posing it, and
 * RemoveModel writes the saved ones back before the clump leaves the scene. For station modules,
 * each zoom or move also remeasures the camera distance and may then swap the main and far clumps,
 * carrying the pose across. ModuleFreeing lets go of a module's clumps before they are destroyed.
 */
#include "station/module_view.h"

#include <algorithm>
#include <cmath>

namespace station {
namespace {

RwReal Distance(const RwV3d& a, const RwV3d& b) {
    const RwReal dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void SetMarkers(RwClump* root, int32_t state) {
    ForClumpHierarchy(root, [state](RwClump* c) {
        if (RwGetClumpTag(c) == kPortMarkerTag) RwSetClumpState(c, state);
    });
}

}  // namespace

// The tag is tested before the cast because a port marker's user block holds a ModulePort, not a
// module.
ModuleInstance* ModuleOfPart(RwClump* clump) {
    for (RwClump* c = clump; c; c = RwGetClumpParent(c))
        if (RwGetClumpTag(c) == kModuleRootTag) return static_cast<ModuleInstance*>(ModuleOfClump(c));
    return nullptr;
}

// ---- ModelView -------------------------------------------------------------------------

ModelView::~ModelView() {
    // Must precede the two destructions below, since it writes the saved transforms back from
    // these matrices.
    ModelView::RemoveModel(targetClump);
    if (savedTransform) RwDestroyMatrix(savedTransform);
    if (savedJointTransform) RwDestroyMatrix(savedJointTransform);
}

bool ModelView::Layout() {
    if (!RenderView::Layout()) return false;
    // Created once and reused by later layouts; SetModel refuses every clump while either is
    // missing.
    if (!savedTransform) savedTransform = RwCreateMatrix();
    if (!savedJointTransform) savedJointTransform = RwCreateMatrix();
    return savedTransform && savedJointTransform;
}

bool ModelView::SetModel(RwClump* clump) {
    if (targetClump) RemoveModel(targetClump);
    if (!clump || !scene || !camera || !RwAddClumpToScene(scene, clump)) return false;
    SetTarget(clump);
    // Saved before the pose below replaces them. If either cannot be read the clump is taken out
    // again, as RemoveModel would have nothing valid to give back.
    if (!savedTransform || !savedJointTransform || !RwGetClumpMatrix(clump, savedTransform) ||
        !RwGetClumpJointMatrix(clump, savedJointTransform)) {
        RwRemoveClumpFromScene(clump);
        SetTarget(nullptr);
        return false;
    }
    modelRadius = ModelRadius();
    // In front of the camera, at least 3 units away, turned so that three sides show.
    RwMatrix4d* place = RwPushScratchMatrix();
    if (place) {
        RwV3d at{};
        RwGetCameraLookAt(camera, &at);
        // A radius of 2 gives a shift of 3 units, a radius of 5 a shift of 5.
        const RwReal d = std::max(modelRadius, 3.0f);
        RwGetCameraMatrix(camera, place);
        RwTranslateMatrix(place, at.x * d, at.y * d, at.z * d, rwPOSTCONCAT);
        RwRotateMatrix(place, 1.0f, -1.0f, -1.0f, 40.0f, rwPOSTCONCAT);
        RwTransformClump(clump, place, rwREPLACE);
        RwPopScratchMatrix();
    }
    return true;
}

void ModelView::RemoveModel(RwClump* clump) {
    if (!clump) return;
    if (savedTransform) RwTransformClump(clump, savedTransform, rwREPLACE);
    if (savedJointTransform) RwTransformClumpJoint(clump, savedJointTransform, rwREPLACE);
    RwRemoveClumpFromScene(clump);
    SetTarget(nullptr);
    modelRadius = 0.0f;
}

RwReal ModelView::ModelRadius() {
    if (!targetClump) return 0.0f;
    RwReal radius = 0.0f;
    ForClumpHierarchy(targetClump, [&radius](RwClump* c) {
        RwV3d origin{}, low{}, high{};
        // A child's box is measured from the root's origin, not its own, so a small part mounted
        // far out still widens the radius.
        RwGetClumpOrigin(RwGetClumpRoot(c), &origin);
        RwGetClumpWorldBBox(c, &low, &high);
        radius = std::max({radius, Distance(origin, low), Distance(origin, high)});
    });
    return radius + (camera ? RwGetCameraNearClipping(camera) : 0.0f);
}

// The start value 100 is both the upper limit and the answer without a camera or model. A hidden
// clump is skipped by itself; its children are still visited.
RwReal ModelView::CameraDistance() {
    RwReal nearest = 100.0f;
    if (!camera) return nearest;
    RwV3d position{};
    RwGetCameraPosition(camera, &position);
    ForClumpHierarchy(targetClump, [&](RwClump* c) {
        if (RwGetClumpState(c) == kClumpHidden) return;
        RwV3d origin{};
        RwGetClumpOrigin(c, &origin);
        nearest = std::min(nearest, Distance(position, origin));
    });
    return nearest;
}

// Like MoveModel, needs both a target and a camera; the callers check for them.
RwReal ModelView::DistanceToModel() {
    RwV3d position{}, origin{};
    RwGetCameraPosition(camera, &position);
    RwGetClumpOrigin(targetClump, &origin);
    return Distance(position, origin);
}

void ModelView::MoveModel(RwReal s) {
    RwV3d at{};
    RwGetCameraLookAt(camera, &at);
    if (RwMatrix4d* move = RwPushScratchMatrix()) {
        RwTranslateMatrix(move, s * at.x, s * at.y, s * at.z, rwREPLACE);
        // Concatenated after the present transform, so the shift is along the world's axes and the
        // model keeps its orientation.
        RwTransformClump(targetClump, move, rwPOSTCONCAT);
        RwPopScratchMatrix();
    }
}

void ModelView::KeepCameraOutside() {
    if (!targetClump || !camera) return;
    modelRadius = ModelRadius();
    const RwReal d = DistanceToModel();
    // At distance 3 with radius 5 the model is pushed 2 units along the view.
    if (d < modelRadius) MoveModel(modelRadius - d);
}

void ModelView::Command(int32_t cmd, int32_t arg) {
    if (cmd != kModelZoom) {
        RenderView::Command(cmd, arg);
        return;
    }
    if (targetClump && camera) {
        const RwReal d = DistanceToModel();
        // Steps grow with distance: an argument of 10 at distance 20 moves the model 2.02 units.
        const RwReal s = 0.0101f * static_cast<RwReal>(arg) * d;
        MoveModel(s);
        // Judged by the distance before the step, and each limit blocks one direction: within the
        // radius a negative step is undone, beyond 50 units a positive one, so the way back stays
        // open.
        if ((modelRadius > d && arg < 0) || (d > 50.0f && arg > 0)) MoveModel(-s);
    }
    DrawToWindow(nullptr);
}

void ModelView::MoveAlongView(const framework::MouseEvent& event) {
    if (!targetClump || !camera) return;
    // Dragging up by 50 pixels gives 1 unit away from the camera. A step that ends within the
    // radius is undone whole, not shortened.
    const RwReal s = 0.02f * static_cast<RwReal>(lastY - event.y);
    MoveModel(s);
    if (DistanceToModel() < modelRadius) MoveModel(-s);
}

void ModelView::OnMouseMove(framework::MouseEvent& event) {
    if (!dragging || dragMode == kDragNone) return;
    if (dragMode == kDragRotate) {
        RenderView::OnMouseMove(event);
        return;
    }
    if (dragMode == kDragMove) MoveAlongView(event);
    DrawToWindow(nullptr);
    lastX = event.x;
    lastY = event.y;
}

// ---- ModuleView ------------------------------------------------------------------------

ModuleView::~ModuleView() {
    // Unregisters first, so the station cannot call a view that is being destroyed.
    WatchStation(nullptr);
    ModuleView::RemoveModel(targetClump);
}

void ModuleView::WatchStation(StationModel* model) {
    // Leaving the old model first means that setting the same one again registers once, and null
    // just stops the watching.
    if (watched_) watched_->RemoveWatcher(this);
    watched_ = model;
    if (watched_) watched_->AddWatcher(this);
}

void ModuleView::ModuleFreeing(ModuleInstance* freed) {
    if (!freed) return;
    // The pick can belong to a module other than the one shown, so it is tested separately. The
    // test climbs parent clumps, so it needs the module's clumps still intact.
    if (pickedClump && ModuleOfPart(pickedClump) == freed) pickedClump = nullptr;
    if (freed != module) return;
    // Its clumps are about to go: nothing may be given back to them.
    if (targetClump) RwRemoveClumpFromScene(targetClump);
    SetTarget(nullptr);
    module = nullptr;
    modelRadius = 0.0f;
    cameraDistance = -1.0f;
}

bool ModuleView::SetModel(RwClump* clump) {
    if (!ModelView::SetModel(clump)) return false;
    // Set after the base call, which may go through RemoveModel for the previous model and so
    // clear these fields. The clump must be a module root for the cast to hold.
    module = static_cast<ModuleInstance*>(ModuleOfClump(clump));
    cameraDistance = CameraDistance();
    return true;
}

void ModuleView::RemoveModel(RwClump* clump) {
    ModelView::RemoveModel(clump);
    cameraDistance = -1.0f;
    module = nullptr;
}

void ModuleView::Command(int32_t cmd, int32_t arg) {
    ModelView::Command(cmd, arg);
    // The command may have reached the application, which may have freed the module.
    if (!module) return;
    cameraDistance = CameraDistance();
    SwitchByDistance();
}

// Move drags are handled here and not by the base, so that the swap between main and far model
// comes before the drawing.
void ModuleView::OnMouseMove(framework::MouseEvent& event) {
    if (!dragging || dragMode != kDragMove) {
        ModelView::OnMouseMove(event);
        return;
    }
    MoveAlongView(event);
    if (module) {
        cameraDistance = CameraDistance();
        SwitchByDistance();
    }
    DrawToWindow(nullptr);
    lastX = event.x;
    lastY = event.y;
}

bool ModuleView::SwitchByDistance() {
    if (!module) return true;
    // At exactly 4.5 the main model is still chosen, at 4.6 the far one. Without a far model the
    // main one serves at any distance.
    RwClump* wanted = cameraDistance <= kFarModelDistance || !module->farPortSet ? module->portSet.clump
                                                                                 : module->farPortSet->clump;
    if (wanted == targetClump) return true;
    RwMatrix4d* joint = RwCreateMatrix();
    RwMatrix4d* transform = RwCreateMatrix();
    bool ok = joint && transform;
    if (ok && targetClump) {
        RwGetClumpJointMatrix(targetClump, joint);
        RwGetClumpMatrix(targetClump, transform);
    }
    // The old clump leaves before the new one is added, so a failure returns false with no target
    // set.
    if (targetClump) RwRemoveClumpFromScene(targetClump);
    SetTarget(nullptr);
    ok = ok && wanted && RwAddClumpToScene(scene, wanted);
    if (ok) {
        SetTarget(wanted);
        RwTransformClump(wanted, transform, rwREPLACE);
        RwTransformClumpJoint(wanted, joint, rwREPLACE);
    }
    if (joint) RwDestroyMatrix(joint);
    if (transform) RwDestroyMatrix(transform);
    return ok;
}

// Both models are set, so the markers look the same after a swap by distance.
void ModuleView::SetMarkerStates(int32_t state) {
    if (!module) return;
    SetMarkers(module->portSet.clump, state);
    if (module->farPortSet) SetMarkers(module->farPortSet->clump, state);
}

void ModuleView::ShowPortMarkers() { SetMarkerStates(kClumpShown); }
void ModuleView::HidePortMarkers() { SetMarkerStates(kClumpHidden); }

void ModuleView::MarkCompatiblePorts(RwClump* marker) {
    auto* wanted = marker ? static_cast<ModulePort*>(ModuleOfClump(marker)) : nullptr;
    if (!wanted || !module) return;
    const PortCode code = wanted->code;
    auto mark = [code](RwClump* c) {
        if (RwGetClumpTag(c) != kPortMarkerTag) return;
        auto* port = static_cast<ModulePort*>(ModuleOfClump(c));
        const bool free = port && port->moduleClump && !port->partner;
        // Every marker is set one way or the other, which also clears the marks of an earlier
        // call. A port that already has a partner is hidden even if its code fits.
        RwSetClumpState(c, free && port->IsCompatible(code) ? kClumpShown : kClumpHidden);
    };
    ForClumpHierarchy(module->portSet.clump, mark);
    if (module->farPortSet) ForClumpHierarchy(module->farPortSet->clump, mark);
}

}  // namespace station
