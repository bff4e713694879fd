/*
 * Holds the current model of an open scene file and passes drawing and animation calls on to the
 * model renderer. Load and SelectModel read a model block, then BindModel reads its hotspot map
 * and hands the block to the renderer; FreeModel undoes both. A null modelBlock means that no
 * model is current, and the calls that go to the renderer test for it first. View and clock live
 * outside the model, so they keep their values when another model is selected.
 */
#include "framework/anim3d_media.h"

#include <cmath>
#include <cstring>

namespace framework {

// ---- Matrix34 ------------------------------------------------------------------------------

void Matrix34::SetIdentity() {
    for (double& e : m) e = 0.0;
    m[0] = m[5] = m[10] = 1.0;
}

namespace {
// Rows a and b become c·a − s·b and s·a + c·b over all four columns.
void RotateRows(double* m, int a, int b, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    for (int k = 0; k < 4; ++k) {
        // Both old values are saved first, since row b still needs the old row a. RotateZ by a
        // quarter turn on the identity gives row 0 = (0, -1, 0, 0) and row 1 = (1, 0, 0, 0).
        const double ra = m[4 * a + k], rb = m[4 * b + k];
        m[4 * a + k] = c * ra - s * rb;
        m[4 * b + k] = s * ra + c * rb;
    }
}
}  // namespace

void Matrix34::RotateX(double angle) { RotateRows(m, 1, 2, angle); }
// Row 0 becomes c·row0 + s·row2: the pair (2, 0) in the order of RotateRows.
void Matrix34::RotateY(double angle) { RotateRows(m, 2, 0, angle); }
void Matrix34::RotateZ(double angle) { RotateRows(m, 0, 1, angle); }

void Matrix34::Translate(double dx, double dy, double dz) {
    m[3] += dx;
    m[7] += dy;
    m[11] += dz;
}

void Matrix34::ScaleRows(double sx, double sy, double sz) {
    const double s[3] = {sx, sy, sz};
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 4; ++k) m[4 * row + k] *= s[row];
}

// ---- Anim3DMedia ---------------------------------------------------------------------------

Anim3DMedia::~Anim3DMedia() { FreeModel(); }

void Anim3DMedia::FreeModel() {
    if (hotspotMap) FreeHandle(hotspotMap);
    hotspotMap = nullptr;
    if (modelBlock) {
        // The renderer lets go of the block while its memory still exists; the reverse order would
        // hand it a freed handle.
        kx3dShutData(modelBlock);
        FreeHandle(modelBlock);
    }
    modelBlock = nullptr;
}

bool Anim3DMedia::BindModel() {
    hotspotMap = ReadHotspotMap();
    if (kx3dInitData(modelBlock, Ticks(), GetFileHandle(), static_cast<int32_t>(GetTextureOffset()))) return true;
    // The renderer holds nothing of a model it could not initialise.
    if (hotspotMap) FreeHandle(hotspotMap);
    FreeHandle(modelBlock);
    hotspotMap = modelBlock = nullptr;
    return false;
}

bool Anim3DMedia::Load() {
    FreeModel();
    if (!RiffFile::Load()) return false;
    modelBlock = ReadModelBlock();
    if (modelBlock && BindModel()) return true;
    RiffFile::Unload();
    return false;
}

void Anim3DMedia::Unload() {
    FreeModel();
    RiffFile::Unload();
}

bool Anim3DMedia::SelectModel(int32_t n) {
    // A refusal here comes before FreeModel, so the bound model stays in place.
    if (!RiffFile::SelectModel(n)) return false;
    FreeModel();
    modelBlock = ReadModelBlock();
    if (!modelBlock) return false;  // the file stays open, without a model
    if (BindModel()) return true;
    // BindModel has already freed and cleared both handles, so FreeModel finds nothing left and
    // the file is closed.
    Unload();
    return false;
}

void Anim3DMedia::MarkAllDirty() {
    if (modelBlock) kx3dMarkAllDirty(modelBlock);
}

int32_t Anim3DMedia::DrawModel(const SurfaceDesc& surface, double focalLength, Rect* changed) {
    if (modelBlock) kx3dDrawModel(modelBlock, &surface, view.m, focalLength, changed);
    return 0;
}

bool Anim3DMedia::NeedsUpdate() { return modelBlock && kx3dAnimNeedUpdate(modelBlock, clock); }

void Anim3DMedia::StartAnimation(uint32_t id) {
    if (modelBlock) kx3dAnimStart(modelBlock, id, clock);
}

void Anim3DMedia::StopAnimation(uint32_t id) {
    if (modelBlock) kx3dAnimStop(modelBlock, id);
}

bool Anim3DMedia::IsAnimationPlaying(uint32_t id) { return modelBlock && kx3dAnimPlaying(modelBlock, id); }

void Anim3DMedia::SetAnimationFrame(uint32_t id, int32_t frame) {
    if (modelBlock) kx3dAnimSetFrame(modelBlock, id, frame);
}

// Without a model the answer is 0, the same as for frame 0.
int32_t Anim3DMedia::GetAnimationFrame(uint32_t id) { return modelBlock ? kx3dAnimGetFrame(modelBlock, id) : 0; }

void Anim3DMedia::SetAnimationVisible(uint32_t id, uint16_t show) {
    if (modelBlock) kx3dAnimVisible(modelBlock, id, show);
}

void Anim3DMedia::SetView(const double elements[12]) { std::memcpy(view.m, elements, sizeof view.m); }

}  // namespace framework
