/*
 * Turns a docked station tree into a flat stream and back. Saving walks the tree depth first into
 * a temporary file that then replaces the target. Loading has two stages: the stream is parsed
 * into a StationPlan, with names, ports and block nesting checked against the catalogue, and only
 * then are prototypes copied into the tree in plan order. Writer and reader depend on the same
 * item order, so a change to one needs the matching change in the other.
 */
#include "station/station_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/files.h"
#include "framework/report.h"
#include "framework/utility.h"
#include "platform/win32/kernel.h"
#include "station/catalogue.h"

namespace station {
namespace {

// The markers stand where a module name could stand, so the reader compares each string with them
// before looking it up.
const char kBeginChildren[] = "#BChild";
const char kEndChildren[] = "#EChild";

// The name stays empty when the module has no descriptor.
void BaseName(const ModuleInstance& module, char name[256]) {
    name[0] = '\0';
    if (module.descriptor) framework::SplitPath(module.descriptor->modelFile, nullptr, nullptr, name, nullptr);
}

// ---- Writing ---------------------------------------------------------------------------

bool WriteChildBlock(RwStream* stream, StationNode* node);

// The child's name and the two port indices of its docking link.
bool WriteChildEntry(RwStream* stream, StationNode* parentNode, StationNode* childNode) {
    ModuleInstance* parent = NodeModule(parentNode);
    ModuleInstance* child = NodeModule(childNode);
    int32_t parentIndex = -1, childIndex = -1;
    // One pass searches both port sets; each index keeps its first match, and the loop stops once
    // both are found.
    for (int32_t i = 0; i < kPortSlots && (parentIndex < 0 || childIndex < 0); ++i) {
        ModulePort* p = parent->portSet.ports[i];
        ModulePort* c = child->portSet.ports[i];
        if (parentIndex < 0 && p && p->PartnerModule() == child) parentIndex = i;
        if (childIndex < 0 && c && c->PartnerModule() == parent) childIndex = i;
    }
    // Nodes linked in the tree but without a docking between their modules cannot be described, so
    // the save fails.
    if (parentIndex < 0 || childIndex < 0) return false;
    char name[256];
    BaseName(*child, name);
    return WriteStreamString(stream, name) && WriteStreamInt(stream, parentIndex) && WriteStreamInt(stream, childIndex);
}

// Recurses depth first: each child's entry and state come before that child's own block. A node
// without children writes no markers, and the reader rejects an empty block.
bool WriteChildBlock(RwStream* stream, StationNode* node) {
    if (!node->firstChild) return true;
    if (!WriteStreamString(stream, kBeginChildren)) return false;
    for (StationNode* child = node->firstChild; child; child = child->next)
        if (!WriteChildEntry(stream, node, child) || !NodeModule(child)->WriteState(stream) ||
            !WriteChildBlock(stream, child))
            return false;
    return WriteStreamString(stream, kEndChildren);
}

// The root has no port indices, and one more end marker closes the file. A hub with one arm gives
// matrix, HUB, state, #BChild, ARM, two ports, state, #EChild, #EChild.
bool WriteStation(RwStream* stream, StationNode* root) {
    ModuleInstance* module = NodeModule(root);
    RwMatrix4d* world = RwPushScratchMatrix();
    if (!world) return false;
    bool ok = RwGetClumpLTM(module->portSet.clump, world) && WriteStreamMatrix(stream, world);
    // Popped before any result is tested, so a failed write still gives the scratch matrix back.
    RwPopScratchMatrix();
    char name[256];
    BaseName(*module, name);
    return ok && WriteStreamString(stream, name) && module->WriteState(stream) && WriteChildBlock(stream, root) &&
           WriteStreamString(stream, kEndChildren);
}

// ---- Reading ---------------------------------------------------------------------------

// Both ends of a docking exist and fit, in the main models and, when both have one, the far
// models.
bool PortsFit(const PortSet* parent, int32_t parentPort, const PortSet* child, int32_t childPort) {
    const ModulePort* p = parent->ports[parentPort];
    const ModulePort* c = child->ports[childPort];
    return p && c && p->IsCompatible(c->code);
}

bool Dockable(const ModuleInstance& parent, int32_t parentPort, const ModuleInstance& child, int32_t childPort) {
    // The indices come straight from the file, so the range check must precede their use as array
    // subscripts.
    if (parentPort < 0 || parentPort >= kPortSlots || childPort < 0 || childPort >= kPortSlots) return false;
    if (!PortsFit(&parent.portSet, parentPort, &child.portSet, childPort)) return false;
    return !parent.farPortSet || !child.farPortSet ||
           PortsFit(parent.farPortSet, parentPort, child.farPortSet, childPort);
}

// For a child the port indices have already been read, so the stream stands at the state. The
// lookup changes the name to upper case in place.
bool ReadModule(RwStream* stream, char* name, ModuleInstance* catalogue, int32_t count, bool child,
                StationPlan::Module& module) {
    module.prototype = FindCatalogueEntry(name, catalogue, count);
    if (!module.prototype) {
        if (child) framework::ShowErrorArg(10007, name);
        return false;
    }
    // The prototype's ports are needed to check the dockings.
    if (!module.prototype->portSet.clump &&
        (!module.prototype->descriptor || !module.prototype->Load(module.prototype->descriptor)))
        return false;
    int32_t state = 0;
    if (!ReadStreamInt(stream, state)) return false;
    module.state = static_cast<int16_t>(state);
    return true;
}

// Fills the plan in file order, parents first, using a stack of open blocks instead of recursion.
// On failure the plan may hold the modules read so far; ReadStationFile clears them.
bool ReadStation(RwStream* stream, ModuleInstance* catalogue, int32_t count, StationPlan& plan) {
    RwMatrix4d* matrix = RwPushScratchMatrix();
    if (!matrix) return false;
    bool ok = ReadStreamMatrix(stream, matrix);  // not applied: the root keeps its prototype's place
    RwPopScratchMatrix();
    char name[kStationStringSize];
    StationPlan::Module root{nullptr, 0, -1, -1, -1};
    if (!ok || !ReadStreamString(stream, name) || !ReadModule(stream, name, catalogue, count, false, root))
        return false;
    plan.modules.push_back(root);
    std::vector<uint16_t> usedPorts(1, 0);  // a bit per slot, per module
    // The modules whose child blocks are open, innermost last.
    std::vector<int32_t> open;
    if (!ReadStreamString(stream, name)) return false;
    if (std::strcmp(name, kBeginChildren) == 0) {
        open.push_back(0);
        if (!ReadStreamString(stream, name) || std::strcmp(name, kEndChildren) == 0) return false;  // an empty block
    }
    while (!open.empty()) {
        // An end marker closes the innermost block. The string after it is a sibling of the module
        // that owned the block, another end marker, or the file's last one.
        if (std::strcmp(name, kEndChildren) == 0) {
            open.pop_back();
            if (!ReadStreamString(stream, name)) return false;
            continue;
        }
        int32_t parent = open.back();
        StationPlan::Module module{nullptr, 0, parent, 0, 0};
        if (!ReadStreamInt(stream, module.parentPort) || !ReadStreamInt(stream, module.childPort)) return false;
        std::string childName = name;
        if (!ReadModule(stream, childName.data(), catalogue, count, true, module)) return false;
        const ModuleInstance& parentModule = *plan.modules[static_cast<size_t>(parent)].prototype;
        // Dockable goes first because it proves parentPort is in range before the mask is shifted
        // by it.
        if (!Dockable(parentModule, module.parentPort, *module.prototype, module.childPort) ||
            (usedPorts[static_cast<size_t>(parent)] >> module.parentPort & 1))
            return false;
        usedPorts[static_cast<size_t>(parent)] |= static_cast<uint16_t>(1u << module.parentPort);
        // A child starts with its own docking port taken. Docked by port 1 its mask is 2, so a
        // later entry naming its port 1 as parentPort is refused. This keeps usedPorts parallel to
        // plan.modules.
        usedPorts.push_back(static_cast<uint16_t>(1u << module.childPort));
        plan.modules.push_back(module);
        if (!ReadStreamString(stream, name)) return false;
        if (std::strcmp(name, kBeginChildren) == 0) {
            // The module just added becomes the parent of the entries that follow.
            open.push_back(static_cast<int32_t>(plan.modules.size() - 1));
            if (!ReadStreamString(stream, name) || std::strcmp(name, kEndChildren) == 0) return false;
        }
    }
    // The loop has consumed the root's block, if there was one; what remains must be the closing
    // marker, which a lone root has too.
    return std::strcmp(name, kEndChildren) == 0;
}

}  // namespace

bool WriteStreamInt(RwStream* stream, int32_t value) {
    uint8_t bytes[4];
    auto v = static_cast<uint32_t>(value);
    // Shifting fixes the byte order whatever the host's is: 3600 (0x0E10) becomes 10 0E 00 00.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
    return RwWriteStream(stream, bytes, 4) != 0;
}

bool ReadStreamInt(RwStream* stream, int32_t& value) {
    uint8_t bytes[4];
    if (!RwReadStream(stream, bytes, 4)) return false;
    // Each byte is widened to unsigned before shifting, since a byte of 0x80 or more shifted by 24
    // would not fit a signed int.
    value = static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                                 uint32_t{bytes[3]} << 24);
    return true;
}

bool WriteStreamMatrix(RwStream* stream, const RwMatrix4d* matrix) {
    RwReal e[16];
    if (!matrix || !RwGetMatrixElements(matrix, e)) return false;
    uint8_t bytes[64];
    for (int i = 0; i < 16; ++i) {
        uint32_t v = 0;
        // Copies the bit pattern rather than converting the value, so elements survive exactly:
        // 1.0 is stored as 00 00 80 3F.
        std::memcpy(&v, &e[i], 4);
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(v >> (8 * b));
    }
    return RwWriteStream(stream, bytes, 64) != 0;
}

bool ReadStreamMatrix(RwStream* stream, RwMatrix4d* matrix) {
    uint8_t bytes[64];
    // The matrix is not touched until all 64 bytes have arrived.
    if (!matrix || !RwReadStream(stream, bytes, 64)) return false;
    RwReal e[16];
    for (int i = 0; i < 16; ++i) {
        uint32_t v = 0;
        for (int b = 0; b < 4; ++b) v |= uint32_t{bytes[4 * i + b]} << (8 * b);
        std::memcpy(&e[i], &v, 4);
    }
    return RwSetMatrixElements(matrix, e) != nullptr;
}

bool WriteStreamString(RwStream* stream, const char* text) {
    // Every character takes a full 4-byte item, so "HUB" with its zero fills 16 bytes. A character
    // of 0xE9 is written as -23, and the reader's mask brings 0xE9 back.
    for (const char* c = text; *c; ++c)
        if (!WriteStreamInt(stream, static_cast<signed char>(*c))) return false;
    return WriteStreamInt(stream, 0);
}

bool ReadStreamString(RwStream* stream, char buffer[kStationStringSize]) {
    for (int32_t length = 0;; ++length) {
        int32_t value = 0;
        if (!ReadStreamInt(stream, value)) return false;
        if (value == 0) {
            buffer[length] = '\0';
            return true;
        }
        // At length 255 only the terminator still fits, so another character fails before it is
        // stored.
        if (length == kStationStringSize - 1) return false;
        buffer[length] = static_cast<char>(value & 0xFF);
    }
}

ModuleInstance* FindCatalogueEntry(char* name, ModuleInstance* catalogue, int32_t count) {
    if (!name || !catalogue) return nullptr;
    framework::UpperInPlace(name, static_cast<int32_t>(std::strlen(name)));
    for (int32_t i = 0; i < count; ++i) {
        // Without a descriptor the base name would be empty and would match an empty name.
        if (!catalogue[i].descriptor) continue;
        char base[256];
        BaseName(catalogue[i], base);
        framework::UpperInPlace(base, static_cast<int32_t>(std::strlen(base)));
        if (std::strcmp(base, name) == 0) return &catalogue[i];
    }
    return nullptr;
}

bool ReadStationFile(const char* path, ModuleInstance* catalogue, int32_t count, StationPlan& plan) {
    plan.modules.clear();
    RwStream* stream = RwOpenStream(path, rwSTREAMREAD);
    if (!stream) return false;
    bool ok = ReadStation(stream, catalogue, count, plan);
    RwCloseStream(stream);
    if (!ok) plan.modules.clear();
    return ok;
}

// Plan order guarantees that a parent's node exists before its children need it.
bool BuildStation(const StationPlan& plan, StationTree* tree) {
    if (!tree || tree->first || plan.modules.empty()) return false;
    std::vector<StationNode*> nodes;
    bool ok = true;
    for (const StationPlan::Module& m : plan.modules) {
        // nodes has the same indices as plan.modules, because each completed module adds exactly
        // one entry.
        StationNode* parentNode = m.parent < 0 ? nullptr : nodes[static_cast<size_t>(m.parent)];
        StationNode* node = AddModuleNode(tree, parentNode);
        ModuleInstance* module = NodeModule(node);
        // The copy comes first, since alignment works on the new module's own ports; the root has
        // nothing to align to.
        ok = module && m.prototype->CopyTo(module) &&
             (!parentNode || module->AlignPorts(NodeModule(parentNode), m.childPort, m.parentPort));
        if (ok) {
            module->RemovePortMarkers();
            ok = module->PlacePorts();
        }
        if (!ok) break;
        module->state = m.state;
        nodes.push_back(node);
    }
    // The tree was empty on entry, so everything under its first node was added here.
    if (!ok) FreeStationModules(tree, tree->first, 0);
    return ok;
}

// The file is read and checked in full before the tree is touched.
bool LoadStationFile(const char* path, StationTree* tree, ModuleInstance* catalogue, int32_t count) {
    StationPlan plan;
    return ReadStationFile(path, catalogue, count, plan) && BuildStation(plan, tree);
}

bool SaveStationFile(const StationTree* tree, const char* path) {
    StationNode* root = StationTree::First(tree);
    // An empty station is not saved.
    if (!root || !path || !*path) return false;
    std::string target = win32::LinuxPath(path);
    if (target.empty()) return false;
    // Being in the target's directory keeps the rename within one file system, where it replaces
    // the old file in one step.
    std::string temp = target + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    // mkstemp creates the file readable by its owner only; this lets others read the saved
    // station.
    fchmod(fd, 0644);
    // The descriptor only served to create a unique file, which the stream reopens by path.
    close(fd);
    RwStream* stream = RwOpenStream(win32::WindowsPath(temp).c_str(), rwSTREAMWRITE);
    bool ok = stream && WriteStation(stream, root);
    // The close stands first in the expression so that it also runs after a failed write, and its
    // own failure fails the save.
    if (stream) ok = RwCloseStream(stream) && ok;
    ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

}  // namespace station
