// Station modules: a catalogue prototype or a docked copy of one, each a main model with its
// ports and, when the module type names one, a far model with ports of the same numbering.
// Loading turns a model's port clumps into ports and adds a port marker at every port and a
// selection box around the module.
#pragma once

#include <cstdint>

#include "platform/renderware/rwl20.h"
#include "station/docking_rule.h"

namespace station {

struct ModuleDescriptor;

constexpr int32_t kPortSlots = 12;

// Clump tags.
enum ClumpTag : int32_t {
    kPortMarkerTag = 1000,
    kSelectionBoxTag = 1010,
    kModuleRootTag = 1016,
    kPortCodeMagnitude = 1024,  // and above, of either sign: a port clump in a model file
};

// Display states.
enum : int32_t { kClumpHidden = 1, kClumpShown = 2 };

// The user data of a module's root clump (the owning instance, shared by the main and far
// roots) and of a port marker (its port).
struct ClumpUserBlock {
    int32_t zero;
    void* owner;
};

struct PortSet {
    PortSet() = default;
    ~PortSet();
    PortSet(const PortSet&) = delete;
    PortSet& operator=(const PortSet&) = delete;

    // A model file (a Windows path); a failed load leaves the set empty.
    bool LoadClump(const char* path);
    RwClump* BuildSelectionBox(RwClump* source);
    bool CopyTo(PortSet* destination) const;
    bool PlacePorts();
    void RemovePortMarkers();
    // The other set's port stays, this set's module moves. False unless both indices name
    // used slots.
    bool AlignPorts(PortSet* other, int32_t ownIndex, int32_t otherIndex);
    bool Undock(int32_t index);
    int32_t PortIndex(const DockingPort* port) const;
    // Markers removed, root clump destroyed with its children, ports deleted.
    void Clear();

    ModulePort* ports[kPortSlots] = {};
    RwClump* clump = nullptr;
};

struct ModuleInstance {
    ModuleInstance() = default;
    ~ModuleInstance() { Free(); }
    ModuleInstance(const ModuleInstance&) = delete;
    ModuleInstance& operator=(const ModuleInstance&) = delete;

    // A failed load leaves no model behind, so the next use tries again.
    bool Load(ModuleDescriptor* descriptor);
    // Loads this prototype first when it is not loaded yet.
    bool CopyTo(ModuleInstance* destination);
    // This module moves: its port `ownIndex` onto the other's port `otherIndex`.
    bool AlignPorts(ModuleInstance* other, int32_t ownIndex, int32_t otherIndex);
    // `index` is a port of this module, the one that stays.
    bool Undock(int32_t index);
    bool PlacePorts();
    void RemovePortMarkers();
    int32_t PortIndex(const DockingPort* port) const;
    bool WriteState(RwStream* stream) const;
    bool ReadState(RwStream* stream);
    bool HasVRModel() const;
    // Frees the clumps, ports and user block; the descriptor stays.
    void Free();

    PortSet portSet;
    PortSet* farPortSet = nullptr;
    ModuleDescriptor* descriptor = nullptr;
    int16_t state = 0;
};

// One marker clump for the port, hidden, with the normal marker material; null on failure.
RwClump* BuildPortMarker(ModulePort* port);
// The two materials that every marker shares: normal and highlighted.
RwMaterial* PortMarkerMaterial(bool highlighted);
void SetSceneMarkerState(RwScene* scene, int32_t state);
// The owner in the clump's user block: a ModuleInstance for a module root, a ModulePort for
// a marker.
void* ModuleOfClump(const RwClump* clump);
int32_t PortIndexOfClump(const RwClump* marker);
// Detached, destroyed, and its user block freed.
void DestroyModuleClump(RwClump* clump);

}  // namespace station
