/*
 * Reads the module types from list files into an array of instances that each point to a
 * descriptor, and manages the tree of placed modules until teardown. LoadModuleCatalogue comes
 * first, because LoadStation needs both the catalogue and the tree holder it makes. Watchers hear
 * of a station about to be replaced and of each module about to be freed, so they can drop their
 * pointers in time.
 */
#include "station/catalogue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "framework/application.h"
#include "framework/files.h"
#include "framework/list_files.h"
#include "framework/report.h"
#include "framework/settings.h"
#include "framework/utility.h"
#include "platform/win32/kernel.h"
#include "station/station_file.h"

namespace station {
namespace {

constexpr int32_t kDisplayNameStrings = 2006;
constexpr int32_t kModuleListStrings = 2007;
constexpr char kModuleListPath[] = ":MEDIA:SCRIPTS:MODULESN.LST";
constexpr int32_t kOpenStationCommand = 3600;

// `folder` + `name` into a field of kModuleFileSize; false when it does not fit.
bool JoinPath(char* field, const char* folder, const char* name) {
    int n = std::snprintf(field, kModuleFileSize, "%s%s", folder, name);
    // snprintf returns the length the full text needs without its terminator, so a result equal to
    // kModuleFileSize already means a cut path.
    return n >= 0 && n < kModuleFileSize;
}

// Text that is too long is cut silently here, unlike in JoinPath, where a shortened path would
// name another file.
void CopyField(char* field, size_t size, const char* text) { std::snprintf(field, size, "%s", text); }

}  // namespace

// The code serves as display name until the caller finds a better one. A scene of NONE or an empty
// far model leaves its field as AllocPtr delivered it. One path that does not fit discards the
// whole descriptor; otherwise the caller owns the result.
ModuleDescriptor* CreateModuleDescriptor(const char* code, const char* model, const char* farModel,
                                         const char* sceneFile, const char* scriptFile, const char* listFolder) {
    auto* d = static_cast<ModuleDescriptor*>(framework::AllocPtr(sizeof(ModuleDescriptor)));
    if (!d) return nullptr;
    CopyField(d->displayName, sizeof d->displayName, code);
    if (std::strcmp(sceneFile, "NONE") != 0) CopyField(d->sceneFile, sizeof d->sceneFile, sceneFile);
    CopyField(d->scriptFile, sizeof d->scriptFile, scriptFile);
    if (!JoinPath(d->modelFile, listFolder, model) || (farModel[0] && !JoinPath(d->farModelFile, listFolder, farModel))) {
        framework::FreePtr(d);
        return nullptr;
    }
    return d;
}

// The match is exact and case-sensitive, and the first of several equal codes wins.
const char* FindModuleDisplayName(const DisplayNameEntry* table, const char* code, int32_t rowCount) {
    if (!table || !code) return nullptr;
    for (int32_t i = 0; i < rowCount; ++i)
        if (std::strcmp(table[i].code, code) == 0) return table[i].name;
    return nullptr;
}

StationNode* AddModuleNode(StationTree* tree, StationNode* parent) {
    StationNode* node = StationTree::AddChild(tree, parent, sizeof(ModuleInstance), nullptr);
    // The tree supplies only raw payload memory, so the module is constructed in place;
    // FreeStationModules makes the matching destructor call by hand.
    if (node) new (node->Payload()) ModuleInstance;
    return node;
}

// Frees children before their parent, then moves on to the next sibling. Started on a node at
// depth 3 with stopDepth 3, it frees that node's deeper subtree, then the node, and returns true
// with the later siblings untouched.
bool FreeStationModules(StationTree* tree, StationNode* node, uint16_t stopDepth,
                        const std::vector<StationWatcher*>& watchers) {
    while (node) {
        if (node->firstChild) FreeStationModules(tree, node->firstChild, stopDepth, watchers);
        ModuleInstance* module = NodeModule(node);
        // The module is still whole during this call. A watcher must not add or remove watchers
        // from inside it, as that would invalidate the loop's iterators.
        for (StationWatcher* w : watchers) w->ModuleFreeing(module);
        if (module->portSet.clump) RwRemoveClumpFromScene(module->portSet.clump);
        module->RemovePortMarkers();
        module->~ModuleInstance();
        // Both the link and the depth are read before Remove, which ends the node's life.
        StationNode* next = node->next;
        bool stop = node->depth == stopDepth;
        StationTree::Remove(tree, node);
        if (stop) return true;
        node = next;
    }
    return false;
}

// ---- StationModel ----------------------------------------------------------------------

StationModel::~StationModel() {
    // Descriptors go last because catalogue entries hold plain pointers to them.
    if (tree) station::FreeStationModules(tree, tree->first, 0, watchers_);
    StationTree::Free(tree);
    catalogue.reset();
    for (ModuleDescriptor* d : descriptors_) framework::FreePtr(d);
}

void StationModel::AddWatcher(StationWatcher* watcher) { watchers_.push_back(watcher); }

void StationModel::RemoveWatcher(StationWatcher* watcher) {
    watchers_.erase(std::remove(watchers_.begin(), watchers_.end(), watcher), watchers_.end());
}

bool StationModel::FreeStationModules(StationNode* node, uint16_t stopDepth) {
    return station::FreeStationModules(tree, node, stopDepth, watchers_);
}

bool StationModel::LoadModuleCatalogue(framework::CommandTarget* application, LoadingPicture* picture) {
    if (catalogue) return true;
    framework::ShowWaitCursor();
    if (picture) picture->Show();
    win32::HINSTANCE program = win32::GetModuleHandle(nullptr);

    framework::ListFile names(0);
    names.SetNameFromString(program, kDisplayNameStrings);
    names.Load();
    int32_t nameRows = names.LineCount();
    DisplayNameEntry* table = nameRows > 0 ? new (std::nothrow) DisplayNameEntry[static_cast<size_t>(nameRows)]() : nullptr;
    // Going on without a table is deliberate: every lookup then returns null and the types keep
    // their codes as names.
    if (!table) framework::ShowError(1005);
    for (int32_t i = 0; table && i < nameRows; ++i) {
        names.GetField(i, 0, table[i].code, sizeof table[i].code);
        names.GetField(i, 1, table[i].name, sizeof table[i].name);
    }

    char listPath[framework::kPathSize] = "";
    if (!framework::CallMediaPathResolver(kModuleListPath, listPath)) framework::ShowErrorArg(1015, kModuleListPath);
    char drive[3] = "", folder[256] = "", listFolder[framework::kPathSize + 3] = "";
    framework::SplitPath(listPath, drive, folder, nullptr, nullptr);
    // Model file names are relative to the list's own folder, so drive and folder are joined again
    // as their prefix.
    std::snprintf(listFolder, sizeof listFolder, "%s%s", drive, folder);

    framework::ListFile modules(0);
    modules.SetNameFromString(program, kModuleListStrings);
    modules.Load();
    // Each type takes two rows: the code in field 0 of the first, the files in fields 1 to 4 of
    // the second. Seven rows give three types, and the odd last row is ignored.
    int32_t types = modules.LineCount() / 2;
    catalogue.reset(new (std::nothrow) ModuleInstance[static_cast<size_t>(types)]);
    if (!catalogue) {
        delete[] table;
        if (picture) picture->Hide();
        framework::ShowError(1005);
        return false;
    }
    for (int32_t k = 0; k < types; ++k) {
        char code[255], model[32], farModel[32], scene[32], script[32];
        modules.GetField(2 * k, 0, code, sizeof code);
        modules.GetField(2 * k + 1, 1, model, sizeof model);
        modules.GetField(2 * k + 1, 2, farModel, sizeof farModel);
        modules.GetField(2 * k + 1, 3, scene, sizeof scene);
        modules.GetField(2 * k + 1, 4, script, sizeof script);
        ModuleDescriptor* d = CreateModuleDescriptor(code, model, farModel, scene, script, listFolder);
        if (!d) {
            framework::ShowErrorArg(10000, listFolder);
            continue;
        }
        descriptors_.push_back(d);
        if (const char* name = FindModuleDisplayName(table, code, nameRows))
            CopyField(d->displayName, sizeof d->displayName, name);
        // The index is moduleCount, not k, so a skipped type leaves no gap: if type 2 fails, type
        // 3 takes its slot. The entry only borrows the descriptor, which descriptors_ keeps for
        // freeing.
        catalogue[moduleCount++].descriptor = d;
    }
    delete[] table;

    tree = StationTree::CreateHolder();
    // The holder must exist before this command, since a station is built into it. The loading
    // picture stays up until the command returns.
    if (tree && application) application->Command(kOpenStationCommand, 0);
    if (picture) picture->Hide();
    if (!tree) {
        framework::ShowError(1005);
        return false;
    }
    return true;
}

bool StationModel::LoadStation(const char* path) {
    StationPlan plan;
    // The file is read into a plan first, so one that cannot be read leaves the current station
    // standing.
    if (!ReadStationFile(path, catalogue.get(), moduleCount, plan)) return false;
    if (StationTree::First(tree)) {
        for (StationWatcher* w : watchers_) w->StationReplacing();
        FreeStationModules(tree->first, 0);
    }
    return BuildStation(plan, tree);
}

bool StationModel::SaveStation(const char* path) { return SaveStationFile(tree, path); }

}  // namespace station
