// Station files: which module types a station is made of and which port of each module is
// docked to which port of its parent, as 32-bit little-endian items without a header. Reading
// rebuilds the station from the catalogue's prototypes, docking them port to port again.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/renderware/rwl20.h"
#include "station/docking_tree.h"
#include "station/module_instance.h"

namespace station {

constexpr int32_t kStationStringSize = 256;  // 255 characters and the terminator

// One 32-bit little-endian integer.
bool WriteStreamInt(RwStream* stream, int32_t value);
bool ReadStreamInt(RwStream* stream, int32_t& value);
bool WriteStreamMatrix(RwStream* stream, const RwMatrix4d* matrix);
bool ReadStreamMatrix(RwStream* stream, RwMatrix4d* matrix);
bool WriteStreamString(RwStream* stream, const char* text);
// False for a string longer than 255 characters.
bool ReadStreamString(RwStream* stream, char buffer[kStationStringSize]);

// The first prototype (of `count`) whose model base name equals the name without regard to
// case; the name is converted to upper case in place.
ModuleInstance* FindCatalogueEntry(char* name, ModuleInstance* catalogue, int32_t count);

// A station as a file describes it, every module found and every docking checked.
struct StationPlan {
    struct Module {
        ModuleInstance* prototype;
        int16_t state;
        int32_t parent;  // index into modules, -1 for the root
        int32_t parentPort, childPort;
    };
    std::vector<Module> modules;  // in file order: each parent before its children
};

// Reads and checks the whole file: names in the catalogue (10007 with an unknown child's
// name), port indices that name used slots whose ports fit and are docked once, every block
// closed. Loads the prototypes it needs.
bool ReadStationFile(const char* path, ModuleInstance* catalogue, int32_t count, StationPlan& plan);
// Builds the plan into an empty tree; on failure the tree is left empty.
bool BuildStation(const StationPlan& plan, StationTree* tree);
bool LoadStationFile(const char* path, StationTree* tree, ModuleInstance* catalogue, int32_t count);
// Writes a new file beside the old one and puts it in its place, so a failed save leaves
// the old file whole.
bool SaveStationFile(const StationTree* tree, const char* path);

}  // namespace station
