/*
 * Decides whether two ports fit, works out the matrix that brings one onto the other, and joins or
 * parts their clump hierarchies. InitFromClump has to run first, since it fills the code, frame
 * and clumps that the other methods read. Dock tests compatibility through the virtual
 * IsCompatible, so a ModulePort applies its own rule there. Scratch matrices are stacked, so each
 * successful push is matched by one pop before the method returns.
 */
#include "station/docking_rule.h"

#include <cstdlib>

#include "station/module_instance.h"

namespace station {
namespace {

// Clearing the low five bits of the XOR leaves zero only when both magnitudes, less 1024, lie in
// the same block of 32. 1030 and -1050 give 6 and 26, the same block; 1055 and 1056 give 31 and
// 32, different blocks.
bool SameGroup(int64_t a, int64_t b) { return (((std::llabs(a) - 1024) ^ (std::llabs(b) - 1024)) & ~int64_t{31}) == 0; }

// A half turn about the frame's Z axis.
void NegateXY(RwMatrix4d* frame) {
    RwReal e[16];
    RwGetMatrixElements(frame, e);
    // Only the X and Y axes change sign; elements 8 to 15, the Z axis and the position, stay, so
    // the port turns on the spot.
    for (int i = 0; i < 3; ++i) {
        e[i] = -e[i];
        e[4 + i] = -e[4 + i];
    }
    RwSetMatrixElements(frame, e);
}

}  // namespace

// The sign survives: 2030 becomes 1030 and -2030 becomes -1030, while 2024 itself is returned
// unchanged.
int32_t NormalisePortCode(PortCode code, PortCode& normalised) {
    normalised = code;
    if (code > 2024) {
        normalised = code - 1000;
        return 1;
    }
    if (code < -2024) {
        normalised = code + 1000;
        return 1;
    }
    return 0;
}

RwMatrix4d* TransformBetween(RwMatrix4d* m, RwClump* a, RwClump* b) {
    if (!m || !a || !b) return nullptr;
    if (a == b) return RwIdentityMatrix(m);
    RwMatrix4d* inverse = RwPushScratchMatrix();
    if (!inverse) return nullptr;
    bool ok = RwGetClumpLTM(b, inverse) && RwInvertMatrix(inverse, inverse) && RwGetClumpLTM(a, m) &&
              RwMultiplyMatrix(m, inverse, m);
    RwPopScratchMatrix();
    return ok ? m : nullptr;
}

DockingPort::~DockingPort() {
    if (frame) RwDestroyMatrix(frame);
}

bool DockingPort::IsCompatible(PortCode other) const {
    // The product is taken in 64 bits because two codes can overflow 32. A zero code fits nothing,
    // and 1030 does not fit -2030 here, as 6 and 1006 lie in different blocks.
    return int64_t{code} * other < 0 && SameGroup(code, other);
}

bool DockingPort::InitFromClump(RwClump* portClump) {
    if (!portClump) return false;
    moduleClump = RwGetClumpParent(portClump);
    movingClump = moduleClump ? RwGetClumpRoot(moduleClump) : nullptr;
    partner = nullptr;
    if (!frame) frame = RwCreateMatrix();
    if (!frame) return false;
    RwIdentityMatrix(frame);
    RwV3d low{}, high{};
    RwGetClumpBBox(portClump, &low, &high);
    RwTranslateMatrix(frame, low.x, low.y, low.z, rwPOSTCONCAT);
    RwMatrix4d* relative = RwPushScratchMatrix();
    if (!relative) return false;
    // The frame holds the corner in the port clump's own coordinates until this product carries it
    // into the module's. A port clump without a parent is measured against itself, which gives the
    // identity.
    bool ok = TransformBetween(relative, portClump, moduleClump ? moduleClump : portClump) &&
              RwMultiplyMatrix(frame, relative, frame);
    RwPopScratchMatrix();
    if (!ok) return false;
    code = RwGetClumpTag(portClump);
    if (code < 0) NegateXY(frame);
    return true;
}

bool DockingPort::Copy(DockingPort* destination) const {
    if (!destination || !frame) return false;
    if (!destination->frame) destination->frame = RwCreateMatrix();
    // The matrix contents are copied, not the pointer, because each port destroys its own frame.
    if (!destination->frame || !RwCopyMatrix(frame, destination->frame)) return false;
    destination->code = code;
    destination->moduleClump = moduleClump;
    destination->movingClump = movingClump;
    destination->partner = partner;
    return true;
}

ModuleInstance* DockingPort::PartnerModule() const {
    if (!partner) return nullptr;
    return static_cast<ModuleInstance*>(ModuleOfClump(partner->moduleClump));
}

RwMatrix4d* DockingPort::AlignTransform(const DockingPort* other, RwMatrix4d* m) const {
    if (!m || !other || !other->frame || !other->moduleClump || !frame) return nullptr;
    // m becomes the other port's place in the world, then its inverse. With that port at world x =
    // 7 and this frame at x = 2, the result shifts by -5, which puts the other port at 2 in this
    // module's coordinates.
    if (!RwGetClumpLTM(other->moduleClump, m) || !RwMultiplyMatrix(other->frame, m, m) || !RwInvertMatrix(m, m))
        return nullptr;
    return RwMultiplyMatrix(m, frame, m);
}

RwMatrix4d* DockingPort::DockingMatrix(const DockingPort* other, RwMatrix4d* m) const {
    if (!other || !moduleClump || !other->moduleClump || partner || other->partner || other == this) return nullptr;
    RwMatrix4d* world = RwPushScratchMatrix();
    if (!world) return nullptr;
    // Adds this module's world matrix to the alignment, giving the full world motion without
    // moving anything. With this module at x = 10, the shift of -5 becomes +5, and the other port
    // goes from 7 to 12.
    bool ok = AlignTransform(other, m) && RwGetClumpLTM(moduleClump, world) && RwMultiplyMatrix(m, world, m);
    RwPopScratchMatrix();
    return ok ? m : nullptr;
}

bool DockingPort::Dock(DockingPort* other) {
    if (!other || other == this || !moduleClump || !other->moduleClump || !other->movingClump || partner ||
        other->partner || !IsCompatible(other->code))
        return false;
    // The attachment must not fail once the transform has changed.
    if (RwGetClumpParent(other->movingClump) || RwGetClumpRoot(moduleClump) == other->movingClump) return false;
    RwMatrix4d* align = RwPushScratchMatrix();
    if (!align) return false;
    // The alignment leaves out this module's world matrix, because the attachment below makes that
    // matrix apply to the moved clump as its parent's.
    bool ok = AlignTransform(other, align) && RwTransformClump(other->movingClump, align, rwPOSTCONCAT);
    RwPopScratchMatrix();
    if (!ok || !RwAddChildToClump(moduleClump, other->movingClump)) return false;
    partner = other;
    other->partner = this;
    return true;
}

bool DockingPort::Undock() {
    if (!partner) return false;
    RwClump* moved = partner->movingClump;
    RwMatrix4d* world = RwPushScratchMatrix();
    // While attached, the moved clump's world matrix includes this module's. That matrix is read
    // first and applied after the removal to make up for the lost parent.
    if (moved && world && RwGetClumpLTM(moduleClump, world)) {
        RwRemoveChildFromClump(moved);
        RwTransformClump(moved, world, rwPOSTCONCAT);
    }
    if (world) RwPopScratchMatrix();
    partner = nullptr;
    return true;
}

bool ModulePort::IsCompatible(PortCode other) const {
    PortCode a = 0, b = 0;
    int32_t offsetA = NormalisePortCode(code, a);
    int32_t offsetB = NormalisePortCode(other, b);
    // 2030 fits -1050 (1030 against -1050, opposite signs, same block) but not 1050. Without an
    // offset the signs do not matter, so 1030 fits 1050.
    if ((offsetA || offsetB) && int64_t{a} * b >= 0) return false;
    return SameGroup(a, b);
}

bool ModulePort::InitFromClump(RwClump* portClump) {
    if (!DockingPort::InitFromClump(portClump)) return false;
    // The base method has already turned the frame of a negative port, so the flag has to say so.
    if (code < 0) orientation = 0;
    return true;
}

bool ModulePort::Copy(ModulePort* destination) const {
    if (!DockingPort::Copy(destination)) return false;
    destination->orientation = orientation;
    return true;
}

void ModulePort::Flip(uint16_t wanted) {
    if (!frame || !moduleClump || partner || wanted == orientation) return;
    // Only a change between zero and non-zero turns the frame; going from 1 to 2 just stores the
    // new flag.
    if ((wanted != 0) != (orientation != 0)) NegateXY(frame);
    orientation = wanted;
}

bool ModulePort::Align(ModulePort* other) {
    if (!other) return false;
    // Both turns come before Dock because the alignment is computed from the frames. They remain
    // in place if Dock then refuses.
    Flip(0);
    other->Flip(1);
    return Dock(other);
}

}  // namespace station
