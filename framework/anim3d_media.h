// 3D scenes as media: the current model of a scene file bound to the model renderer, with
// the clock its animations run on and the view it is drawn with.
#pragma once

#include <cstdint>

#include "framework/scene_file.h"
#include "modelrender/kx3dr.h"

namespace framework {

// Three rows of four: rotation, then translation in the last column. Maps a model point
// (x, y, z, 1) to camera coordinates. The rotations apply after the existing transform.
struct Matrix34 {
    double m[12];

    void SetIdentity();
    void RotateX(double angle);  // radians
    void RotateY(double angle);
    void RotateZ(double angle);
    void Translate(double dx, double dy, double dz);
    void ScaleRows(double sx, double sy, double sz);
};

class Anim3DMedia : public RiffFile {
public:
    Anim3DMedia() { view.SetIdentity(); }
    explicit Anim3DMedia(int32_t id) : RiffFile(id) { view.SetIdentity(); }
    ~Anim3DMedia() override;

    bool Load() override;
    void Unload() override;
    bool SelectModel(int32_t n) override;

    HGLOBAL GetHotspotMap() const { return hotspotMap; }
    void SetClock(uint32_t ms) { clock = ms; }
    void MarkAllDirty();
    // Returns 0; nothing is drawn without a model.
    int32_t DrawModel(const SurfaceDesc& surface, double focalLength, Rect* changed);
    bool NeedsUpdate();
    void StartAnimation(uint32_t id);
    void StopAnimation(uint32_t id);
    bool IsAnimationPlaying(uint32_t id);
    void SetAnimationFrame(uint32_t id, int32_t frame);
    int32_t GetAnimationFrame(uint32_t id);
    void SetAnimationVisible(uint32_t id, uint16_t show);

    void ResetView() { view.SetIdentity(); }
    void RotateViewX(double angle) { view.RotateX(angle); }
    void RotateViewY(double angle) { view.RotateY(angle); }
    void RotateViewZ(double angle) { view.RotateZ(angle); }
    void TranslateView(double dx, double dy, double dz) { view.Translate(dx, dy, dz); }
    void ScaleView(double sx, double sy, double sz) { view.ScaleRows(sx, sy, sz); }
    void SetView(const double elements[12]);

    uint32_t clock = 0;
    HGLOBAL modelBlock = nullptr;
    HGLOBAL hotspotMap = nullptr;
    Matrix34 view;

private:
    void FreeModel();
    // With the model block read: reads the hotspot map and binds both to the renderer.
    bool BindModel();
};

}  // namespace framework
