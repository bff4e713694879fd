// The module catalogue (one prototype per module type, read from the media's module list and
// display-name file) and the station model that owns it with the docking tree.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/pane.h"
#include "station/docking_tree.h"
#include "station/module_instance.h"

namespace station {

constexpr int32_t kModuleFileSize = 260;

struct ModuleDescriptor {
    char displayName[376];  // the module code until a display name replaces it
    char modelFile[kModuleFileSize];     // list folder + model file name
    char farModelFile[kModuleFileSize];  // list folder + far model file name, or empty
    char sceneFile[kModuleFileSize];     // walk-through scene, empty for "NONE"
    char scriptFile[kModuleFileSize];
};

// One row of the display-name file.
struct DisplayNameEntry {
    char code[32];
    char name[256];
};

// A new descriptor (free it with FreePtr); null when memory is short or when the list folder
// and a model file name do not fit their field.
ModuleDescriptor* CreateModuleDescriptor(const char* code, const char* model, const char* farModel,
                                         const char* sceneFile, const char* scriptFile, const char* listFolder);
// The first entry's name whose code equals `code` (with case); null when none does.
const char* FindModuleDisplayName(const DisplayNameEntry* table, const char* code, int32_t rowCount);

// Shown while the catalogue loads; the application draws a picture into its frame window.
class LoadingPicture {
public:
    virtual ~LoadingPicture() = default;
    virtual void Show() = 0;
    virtual void Hide() = 0;
};

// Whoever shows station modules or keeps state of the station hears of it before it changes.
class StationWatcher {
public:
    virtual ~StationWatcher() = default;
    // Another station is about to replace the current one.
    virtual void StationReplacing() {}
    // The module's clumps are about to be destroyed.
    virtual void ModuleFreeing(ModuleInstance* module) = 0;
};

class StationModel {
public:
    StationModel() = default;
    ~StationModel();
    StationModel(const StationModel&) = delete;
    StationModel& operator=(const StationModel&) = delete;

    // Builds the catalogue once (true at once when it exists) and creates the tree holder,
    // then sends command 3600 to `application` so that the default station loads.
    bool LoadModuleCatalogue(framework::CommandTarget* application, LoadingPicture* picture);
    // The file is read and checked whole before the current station is freed: a file that
    // does not read leaves the station as it was.
    bool LoadStation(const char* path);
    bool SaveStation(const char* path);
    // Frees the chain from `node` with its modules, children first; stops after a node of
    // `stopDepth` (true) or at the chain's end (false).
    bool FreeStationModules(StationNode* node, uint16_t stopDepth);

    ModuleInstance* Prototype(int32_t index) { return index >= 0 && index < moduleCount ? &catalogue[index] : nullptr; }

    void AddWatcher(StationWatcher* watcher);
    void RemoveWatcher(StationWatcher* watcher);

    int32_t moduleCount = 0;
    std::unique_ptr<ModuleInstance[]> catalogue;
    StationTree* tree = nullptr;
    char stationPath[256] = "";

private:
    std::vector<ModuleDescriptor*> descriptors_;
    std::vector<StationWatcher*> watchers_;
};

// The module of a docking-tree node; the station's nodes hold one each.
inline ModuleInstance* NodeModule(StationNode* node) {
    return node ? static_cast<ModuleInstance*>(node->Payload()) : nullptr;
}
// A node holding a new, empty module: the first child of `parent`, or appended at the top
// level without one; null when memory is short.
StationNode* AddModuleNode(StationTree* tree, StationNode* parent);
// The chain from `node` with its modules, children first, each module's watchers told before
// its clumps go; stops after a node of `stopDepth` (true) or at the chain's end (false).
bool FreeStationModules(StationTree* tree, StationNode* node, uint16_t stopDepth,
                        const std::vector<StationWatcher*>& watchers = {});

}  // namespace station
