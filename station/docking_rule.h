// Docking ports: a signed code that says which ports a port fits, a frame in its module's
// coordinates and, once docked, the partner port on the other module. Docking moves the
// other module's clump hierarchy onto this port and attaches it under this port's module.
#pragma once

#include <cstdint>

#include "platform/renderware/rwl20.h"

namespace station {

struct ModuleInstance;

// The tag of a port's clump: magnitude 1024 or more. Beyond +-2024 a port carries an offset
// of 1000 and fits only ports of the other sign.
using PortCode = int32_t;

// 1 when the code carried the offset (above 2024 or below -2024), with `normalised` the code
// without it; otherwise 0 and the code as it is.
int32_t NormalisePortCode(PortCode code, PortCode& normalised);

// M = world(a) . inverse(world(b)): from a's frame to b's; the identity for one clump.
RwMatrix4d* TransformBetween(RwMatrix4d* m, RwClump* a, RwClump* b);

class DockingPort {
public:
    DockingPort() = default;
    virtual ~DockingPort();
    DockingPort(const DockingPort&) = delete;
    DockingPort& operator=(const DockingPort&) = delete;

    // Base rule: opposite signs and the same group of 32, the offset ignored.
    virtual bool IsCompatible(PortCode other) const;

    // The frame is the port clump's lower bounding corner in its module clump's coordinates.
    bool InitFromClump(RwClump* portClump);
    bool Copy(DockingPort* destination) const;
    ModuleInstance* PartnerModule() const;
    // M = inverse(Q.frame . world(Q's module)) . frame.
    RwMatrix4d* AlignTransform(const DockingPort* other, RwMatrix4d* m) const;
    RwMatrix4d* DockingMatrix(const DockingPort* other, RwMatrix4d* m) const;
    // This port stays, the other's module moves onto it.
    bool Dock(DockingPort* other);
    // Called on the port that stays; the partner's module keeps its place in the world.
    bool Undock();

    PortCode code = 0;
    RwMatrix4d* frame = nullptr;
    RwClump* moduleClump = nullptr;
    RwClump* movingClump = nullptr;
    DockingPort* partner = nullptr;
};

class ModulePort : public DockingPort {
public:
    // The station's rule: the offset demands opposite signs, groups compared without it.
    bool IsCompatible(PortCode other) const override;
    bool InitFromClump(RwClump* portClump);
    bool Copy(ModulePort* destination) const;
    // A free port turns by half a turn about its Z axis when the flag changes between zero
    // and non-zero.
    void Flip(uint16_t wanted);
    // This port (to orientation 0) stays; the other (to orientation 1) moves onto it.
    bool Align(ModulePort* other);

    uint16_t orientation = 1;  // 1: the frame as the port clump gives it
};

}  // namespace station
