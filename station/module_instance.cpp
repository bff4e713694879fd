/*
 * Loads module models as RenderWare clump hierarchies, turns their port clumps into port objects
 * with hidden markers, and duplicates and docks whole modules. A PortSet holds one hierarchy and
 * its ports; a ModuleInstance holds one set and, when its type names a far model, a second one
 * that its port operations keep in step. User blocks lead back from clumps to objects: a root's
 * block to the module, a marker's block to its port. Both roots of a module share one block, so
 * ModuleInstance::Free releases it once, before the hierarchies go.
 */
#include "station/module_instance.h"

#include <cstring>

#include "framework/utility.h"
#include "station/catalogue.h"
#include "station/station_file.h"

namespace station {
namespace {

// Shared by the markers of all modules and made on first use; entry 0 is the normal colour, entry
// 1 the highlighted one.
RwMaterial* markerMaterials[2] = {nullptr, nullptr};

void ForgetMarkerMaterials() {
    for (RwMaterial*& m : markerMaterials) {
        if (m) RwDestroyMaterial(m);
        m = nullptr;
    }
}

bool MakeMarkerMaterials() {
    // Entry 0 can stand for both, because a failure part-way clears the pair.
    if (markerMaterials[0]) return true;
    const RwReal colours[2][3] = {{0.99f, 0.99f, 0.0f}, {0.99f, 0.49f, 0.5f}};
    for (int i = 0; i < 2; ++i) {
        markerMaterials[i] = RwCreateMaterial();
        if (!markerMaterials[i]) {
            ForgetMarkerMaterials();
            return false;
        }
        RwSetMaterialColor(markerMaterials[i], colours[i][0], colours[i][1], colours[i][2]);
        RwSetMaterialSurface(markerMaterials[i], 0.5f, 0.5f, 0.1f);
    }
    return true;
}

RwPolygon3d* UseNormalMaterial(RwPolygon3d* polygon, void*) {
    RwSetPolygonMaterial(polygon, markerMaterials[0]);
    return polygon;
}

// Gives null when the allocation fails. The memory comes from AllocPtr, so it has to go back
// through FreePtr.
ClumpUserBlock* NewUserBlock(void* owner) {
    auto* block = static_cast<ClumpUserBlock*>(framework::AllocPtr(sizeof(ClumpUserBlock)));
    if (block) block->owner = owner;
    return block;
}

// Only the size of the tag counts, not its sign: kPortCodeMagnitude and -kPortCodeMagnitude both
// mark a port.
bool IsPortClump(int32_t tag) { return tag >= kPortCodeMagnitude || tag <= -kPortCodeMagnitude; }

bool ValidSlot(const PortSet& set, int32_t index) {
    return index >= 0 && index < kPortSlots && set.ports[index];
}

// Destroys the duplicate's markers, whose user blocks still belong to the original's markers.
void DropCopiedMarkers(RwClump* root) {
    for (RwClump* child = RwGetFirstChildClump(root); child;) {
        // The next sibling is fetched first, because a destroyed clump can no longer be asked for
        // it.
        RwClump* next = RwGetNextClump(child);
        // Uses RwDestroyClump alone; DestroyModuleClump would also free the block that the
        // original marker still needs.
        if (RwGetClumpTag(child) == kPortMarkerTag) RwDestroyClump(child);
        child = next;
    }
}

}  // namespace

// ---- Clump helpers ---------------------------------------------------------------------

RwMaterial* PortMarkerMaterial(bool highlighted) { return markerMaterials[highlighted ? 1 : 0]; }

// Gives a hidden marker that belongs to no hierarchy yet. The caller must attach it or release it
// with DestroyModuleClump, which frees its block as well.
RwClump* BuildPortMarker(ModulePort* port) {
    if (!MakeMarkerMaterials()) return nullptr;
    ClumpUserBlock* block = NewUserBlock(port);
    if (!block) {
        ForgetMarkerMaterials();
        return nullptr;
    }
    RwClump* marker = nullptr;
    if (RwModelBegin()) {
        if (RwClumpBegin()) {
            RwTranslateCTM(0, -0.2f, 0);
            RwCylinder(0.2f, 0.01f, 0.01f, 4);
            // Translations add up, so the sphere is centred at y = -0.225, just below the
            // cylinder's starting point at -0.2.
            RwTranslateCTM(0, -0.025f, 0);
            RwSphere(0.05f, 3);
            RwTag(kPortMarkerTag);
            marker = RwClumpEnd();
        }
        RwModelEnd();
    }
    if (!marker) {
        framework::FreePtr(block);
        ForgetMarkerMaterials();
        return nullptr;
    }
    RwSetClumpState(marker, kClumpHidden);
    RwSetClumpData(marker, block);
    RwForAllPolygonsInClump(marker, UseNormalMaterial, nullptr);
    return marker;
}

namespace {
RwClump* SetMarkerState(RwClump* clump, void* state) {
    // Clumps with other tags are left alone, so models and selection boxes keep their state.
    if (RwGetClumpTag(clump) == kPortMarkerTag) RwSetClumpState(clump, *static_cast<int32_t*>(state));
    return clump;
}
}  // namespace

void SetSceneMarkerState(RwScene* scene, int32_t state) {
    if (scene) RwForAllClumpsInScene(scene, SetMarkerState, &state);
}

// The owner is untyped: a ModuleInstance for a module's root, a port for a marker. The caller must
// know which kind of clump it has.
void* ModuleOfClump(const RwClump* clump) {
    auto* block = static_cast<ClumpUserBlock*>(RwGetClumpData(clump));
    return block ? block->owner : nullptr;
}

// Uses two blocks: the parent clump's names the module, the marker's own names the port, which is
// then searched for in the module's slots. The result is -1 when the parent has no module.
int32_t PortIndexOfClump(const RwClump* marker) {
    auto* module = static_cast<ModuleInstance*>(ModuleOfClump(RwGetClumpParent(marker)));
    auto* port = static_cast<DockingPort*>(ModuleOfClump(marker));
    return module ? module->portSet.PortIndex(port) : -1;
}

void DestroyModuleClump(RwClump* clump) {
    if (!clump) return;
    // Read before the clump is destroyed and freed after it, so the clump never holds a freed
    // block while it exists.
    void* block = RwGetClumpData(clump);
    RwRemoveChildFromClump(clump);
    RwDestroyClump(clump);
    if (block) framework::FreePtr(block);
}

// ---- PortSet ---------------------------------------------------------------------------

PortSet::~PortSet() { Clear(); }

void PortSet::Clear() {
    if (clump) {
        // The markers go first, because destroying the root would take them along without freeing
        // their blocks. The root's own block is left to ModuleInstance::Free.
        RemovePortMarkers();
        RwDestroyClump(clump);
        clump = nullptr;
    }
    for (ModulePort*& port : ports) {
        delete port;
        port = nullptr;
    }
}

// Reads the shape, turns each port clump among the root's children into a ModulePort, adds the
// markers and builds the selection box. Any failure ends in Clear, so the set is either complete
// or empty.
bool PortSet::LoadClump(const char* path) {
    Clear();
    clump = RwReadShape(path);
    if (!clump) return false;
    bool ok = RwSetClumpTag(clump, kModuleRootTag) != nullptr;
    int32_t slot = 0;
    for (RwClump* child = RwGetFirstChildClump(clump); ok && child;) {
        RwClump* next = RwGetNextClump(child);
        if (IsPortClump(RwGetClumpTag(child))) {
            if (slot == kPortSlots) {
                ok = false;  // more ports than the slots hold
                break;
            }
            // The port is stored before it is initialised, so that Clear deletes it if that fails.
            ports[slot] = new ModulePort;
            ok = ports[slot++]->InitFromClump(child);
            // The port clump has served its purpose once the port has read it; a marker takes its
            // place in PlacePorts.
            RwRemoveChildFromClump(child);
            RwDestroyClump(child);
        }
        child = next;
    }
    ok = ok && PlacePorts();
    if (ok) {
        // A child tagged as selection box gives the box its size; without one, the root does. That
        // child is destroyed only after the new box has been measured from it.
        RwClump* sizing = clump;
        for (RwClump* child = RwGetFirstChildClump(clump); child; child = RwGetNextClump(child))
            if (RwGetClumpTag(child) == kSelectionBoxTag) {
                sizing = child;
                break;
            }
        ok = BuildSelectionBox(sizing) != nullptr;
        if (sizing != clump) RwDestroyClump(sizing);
    }
    if (!ok) Clear();
    return ok;
}

// Scales a unit block to the extent of the source and hangs it, hidden, under the source's parent,
// or under the source itself when it has none. A source from (-1, 0, -2) to (3, 2, 2) gives the
// scale 4, 2, 4.
RwClump* PortSet::BuildSelectionBox(RwClump* source) {
    if (!source) return nullptr;
    RwClump* parent = RwGetClumpParent(source);
    if (!parent) parent = source;
    RwClump* box = nullptr;
    if (RwModelBegin()) {
        if (RwClumpBegin()) {
            RwSetSurfaceColor(0.75f, 0, 0);
            RwSetSurface(1.0f, 1.0f, 0);
            RwSetSurfaceGeometrySampling(rwWIREFRAME);
            RwBlock(1, 1, 1);
            RwTag(kSelectionBoxTag);
            box = RwClumpEnd();
        }
        RwModelEnd();
    }
    if (!box) return nullptr;
    RwV3d low{}, high{};
    RwGetClumpBBox(source, &low, &high);
    RwMatrix4d* m = RwPushScratchMatrix();
    bool ok = m != nullptr;
    if (ok) {
        RwScaleMatrix(m, high.x - low.x, high.y - low.y, high.z - low.z, rwREPLACE);
        RwTransformClump(box, m, rwREPLACE);
        // The box must be expressed in the parent's space: the source's LTM takes it to world
        // space, and the inverse of the parent's LTM brings it back down. When source and parent
        // are the same clump, the two cancel out.
        ok = RwGetClumpLTM(source, m) && RwTransformClump(box, m, rwPOSTCONCAT) && RwGetClumpLTM(parent, m) &&
             RwInvertMatrix(m, m) && RwTransformClump(box, m, rwPOSTCONCAT);
        RwPopScratchMatrix();
    }
    // Until it is attached the box belongs to nobody, so a failure has to destroy it here.
    if (!ok || !RwAddChildToClump(parent, box)) {
        RwDestroyClump(box);
        return nullptr;
    }
    RwSetClumpState(box, kClumpHidden);
    return box;
}

// The destination must be a different set, since it is cleared before the copy. On failure it is
// left empty.
bool PortSet::CopyTo(PortSet* destination) const {
    if (!destination || !clump) return false;
    destination->Clear();
    RwClump* copy = RwDuplicateClump(clump);
    if (!copy) return false;
    RwSetClumpData(copy, nullptr);  // the root's block is the original's
    DropCopiedMarkers(copy);
    destination->clump = copy;
    for (int32_t i = 0; i < kPortSlots; ++i) {
        if (!ports[i]) continue;
        auto* port = new ModulePort;
        // Each port keeps its slot number, so an index means the same port in the original and the
        // copy.
        destination->ports[i] = port;
        if (!ports[i]->Copy(port)) {
            destination->Clear();
            return false;
        }
        // The new port is tied to the duplicated hierarchy and starts undocked, whatever the
        // original was joined to.
        port->moduleClump = copy;
        port->movingClump = RwGetClumpRoot(copy);
        port->partner = nullptr;
        port->orientation = 0;
    }
    if (!destination->PlacePorts()) {
        destination->Clear();
        return false;
    }
    return true;
}

// Adds one marker per port, placed by the port's frame. It does not look for existing markers, so
// RemovePortMarkers must run first on a set that has them. After a failure the markers already
// added stay; LoadClump and CopyTo then clear the set.
bool PortSet::PlacePorts() {
    for (ModulePort* port : ports) {
        if (!port) continue;
        RwClump* marker = BuildPortMarker(port);
        if (!marker) return false;
        port->Flip(0);
        if (!RwTransformClump(marker, port->frame, rwREPLACE) || !RwAddChildToClump(clump, marker)) {
            DestroyModuleClump(marker);
            return false;
        }
    }
    return true;
}

void PortSet::RemovePortMarkers() {
    for (RwClump* child = RwGetFirstChildClump(clump); child;) {
        RwClump* next = RwGetNextClump(child);
        if (RwGetClumpTag(child) == kPortMarkerTag) DestroyModuleClump(child);
        child = next;
    }
}

bool PortSet::AlignPorts(PortSet* other, int32_t ownIndex, int32_t otherIndex) {
    if (!other || !ValidSlot(*this, ownIndex) || !ValidSlot(*other, otherIndex)) return false;
    // The call is made on the other set's port, which is why ModuleInstance::AlignPorts reverses
    // it through the other module.
    return other->ports[otherIndex]->Align(ports[ownIndex]);
}

bool PortSet::Undock(int32_t index) { return ValidSlot(*this, index) && ports[index]->Undock(); }

int32_t PortSet::PortIndex(const DockingPort* port) const {
    // Without this test a null port would match the first empty slot.
    if (!port) return -1;
    for (int32_t i = 0; i < kPortSlots; ++i)
        if (ports[i] == port) return i;
    return -1;
}

// ---- ModuleInstance --------------------------------------------------------------------

bool ModuleInstance::Load(ModuleDescriptor* type) {
    if (!type) return false;
    // The old hierarchies go first, so a failed load leaves the module without a model, not with
    // the previous one.
    Free();
    if (!portSet.LoadClump(type->modelFile)) return false;
    descriptor = type;
    if (type->farModelFile[0]) {
        farPortSet = new PortSet;
        if (!farPortSet->LoadClump(type->farModelFile)) {
            Free();
            return false;
        }
    }
    ClumpUserBlock* block = NewUserBlock(this);
    if (!block) {
        Free();
        return false;
    }
    RwSetClumpData(portSet.clump, block);
    // The same block, so a clump of either model leads to this module.
    if (farPortSet) RwSetClumpData(farPortSet->clump, block);
    return true;
}

bool ModuleInstance::CopyTo(ModuleInstance* destination) {
    // A module that has a type but no model yet is loaded on demand; Free keeps descriptor, so
    // this also works after it.
    if (!portSet.clump && (!descriptor || !Load(descriptor))) return false;
    // Copying onto itself is refused, because the destination is freed next.
    if (!destination || destination == this) return false;
    destination->Free();
    if (!portSet.CopyTo(&destination->portSet)) return false;
    if (farPortSet) {
        destination->farPortSet = new PortSet;
        if (!farPortSet->CopyTo(destination->farPortSet)) {
            // A far model that cannot be copied does not fail the whole copy; the duplicate goes
            // on with its main model alone.
            delete destination->farPortSet;
            destination->farPortSet = nullptr;
        }
    }
    ClumpUserBlock* block = NewUserBlock(destination);
    if (!block) {
        destination->Free();
        return false;
    }
    RwSetClumpData(destination->portSet.clump, block);
    if (destination->farPortSet) RwSetClumpData(destination->farPortSet->clump, block);
    destination->descriptor = descriptor;
    destination->state = state;
    return true;
}

bool ModuleInstance::AlignPorts(ModuleInstance* other, int32_t ownIndex, int32_t otherIndex) {
    if (!other || !portSet.AlignPorts(&other->portSet, ownIndex, otherIndex)) return false;
    // The far sets are aligned only when both modules have one; otherwise the main sets decide the
    // result.
    if (farPortSet && other->farPortSet && !farPortSet->AlignPorts(other->farPortSet, ownIndex, otherIndex)) {
        other->portSet.Undock(otherIndex);  // the two hierarchies stay in step
        return false;
    }
    return true;
}

// The result is that of the main set; the far set follows without affecting it.
bool ModuleInstance::Undock(int32_t index) {
    bool ok = portSet.Undock(index);
    if (farPortSet) farPortSet->Undock(index);
    return ok;
}

bool ModuleInstance::PlacePorts() {
    if (!portSet.PlacePorts()) return false;
    return !farPortSet || farPortSet->PlacePorts();
}

void ModuleInstance::RemovePortMarkers() {
    portSet.RemovePortMarkers();
    if (farPortSet) farPortSet->RemovePortMarkers();
}

int32_t ModuleInstance::PortIndex(const DockingPort* port) const {
    int32_t index = portSet.PortIndex(port);
    // The far set is tried second, so a port of either model gives its slot number.
    if (index < 0 && farPortSet) index = farPortSet->PortIndex(port);
    return index;
}

bool ModuleInstance::WriteState(RwStream* stream) const { return WriteStreamInt(stream, state); }

bool ModuleInstance::ReadState(RwStream* stream) {
    int32_t value = 0;
    if (!ReadStreamInt(stream, value)) return false;
    // The stream holds an int that is narrowed to 16 bits here; a failed read leaves state
    // unchanged.
    state = static_cast<int16_t>(value);
    return true;
}

bool ModuleInstance::HasVRModel() const { return descriptor && descriptor->sceneFile[0]; }

void ModuleInstance::Free() {
    if (portSet.clump) {
        void* block = RwGetClumpData(portSet.clump);
        // The block is detached and freed through the main root only. The far root shares it, and
        // deleting the far set frees marker blocks but not the root's, so nothing is freed twice.
        RwSetClumpData(portSet.clump, nullptr);
        if (block) framework::FreePtr(block);
    }
    delete farPortSet;
    farPortSet = nullptr;
    portSet.Clear();
}

}  // namespace station
