// Views of one model clump: the model sits in front of the camera, turns and moves by
// dragging, zooms without letting the camera inside it, and gets its own transforms back when
// it leaves. The module view shows a station module (main or far model by the camera's
// distance) and its port markers.
#pragma once

#include <cstdint>

#include "platform/renderware/rwl20.h"
#include "station/catalogue.h"
#include "station/render_view.h"

namespace station {

// Argument: steps; positive moves the model away from the camera.
constexpr int32_t kModelZoom = 6000;
// Beyond this camera distance a module shows its far model.
constexpr RwReal kFarModelDistance = 4.5f;

class ModelView : public RenderView {
public:
    using RenderView::RenderView;
    ~ModelView() override;

    void Command(int32_t cmd, int32_t arg) override;
    bool Layout() override;
    void OnMouseMove(framework::MouseEvent& event) override;
    virtual bool SetModel(RwClump* clump);
    virtual void RemoveModel(RwClump* clump);
    virtual void KeepCameraOutside();

    // The farthest corner of any clump's world box from the model's origin, plus the
    // camera's near clipping distance; 0 without a model.
    RwReal ModelRadius();
    // From the camera to the nearest shown clump origin of the model; at most 100.
    RwReal CameraDistance();

    RwMatrix4d* savedTransform = nullptr;
    RwMatrix4d* savedJointTransform = nullptr;
    RwReal modelRadius = 0.0f;

protected:
    // A Ctrl drag step: the model along the view direction, never around the camera.
    void MoveAlongView(const framework::MouseEvent& event);
    RwReal DistanceToModel();
    void MoveModel(RwReal s);
};

class ModuleView : public ModelView, public StationWatcher {
public:
    using ModelView::ModelView;
    ~ModuleView() override;

    void Command(int32_t cmd, int32_t arg) override;
    void OnMouseMove(framework::MouseEvent& event) override;
    bool SetModel(RwClump* clump) override;
    void RemoveModel(RwClump* clump) override;
    bool SwitchByDistance();
    void ShowPortMarkers();
    void HidePortMarkers();
    // Shows exactly the markers of free ports that fit the port of `marker`.
    void MarkCompatiblePorts(RwClump* marker);

    // The view hears of the model's freed modules, so that it never keeps a freed clump.
    void WatchStation(StationModel* model);
    void ModuleFreeing(ModuleInstance* freed) override;

    RwReal cameraDistance = -1.0f;
    ModuleInstance* module = nullptr;

private:
    void SetMarkerStates(int32_t state);
    StationModel* watched_ = nullptr;
};

// The module whose root (tag 1016) is the clump or its nearest ancestor so tagged; null
// when there is none.
ModuleInstance* ModuleOfPart(RwClump* clump);
// Calls `visit` on the clump and, depth first, on all its descendants.
template <class Visit>
void ForClumpHierarchy(RwClump* clump, Visit&& visit) {
    if (!clump) return;
    visit(clump);
    for (RwClump* child = RwGetFirstChildClump(clump); child; child = RwGetNextClump(child))
        ForClumpHierarchy(child, visit);
}

}  // namespace station
