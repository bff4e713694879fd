// The construction screen: the station in a large view, the module catalogue as a list with
// a preview of the selected type. In port mode a port picked on the preview and a fitting
// free port picked on the station dock a copy of the type there, refused when it collides;
// in module mode a picked module is removed with everything docked to it.
#pragma once

#include <cstdint>

#include "framework/list_controls.h"
#include "framework/pane_group.h"
#include "station/catalogue.h"
#include "station/module_view.h"
#include "station/screen_ids.h"

namespace station {

enum BuildCommand : int32_t {
    kShowCatalogueModule = 3500,
    kCatalogueRowChosen = 3501,
    kModuleInformation = 3502,
    kAddModule = 3503,
    kRemoveSelectedModule = 3504,
    kStationZoomIn = 3505,
    kStationZoomOut = 3506,
    kPreviewZoomIn = 3507,
    kPreviewZoomOut = 3508,
    kOpenStationCommand = 3600,
};

// What the screen keeps between its visits (it is made anew on each).
struct BuildState {
    RwMatrix4d* buildMatrix = nullptr;  // the root's world transform when the screen was left
    ModuleInstance* selectedModule = nullptr;
    StationNode* selectedNode = nullptr;
    int32_t catalogueSelection = framework::kNoSelection;
};
BuildState& BuildScreenState();

class BuildScreen : public framework::ResourcePaneGroup, public StationWatcher {
public:
    BuildScreen();
    ~BuildScreen() override;

    static framework::Pane* Create(framework::HGLOBAL argumentBlock);

    void Command(int32_t cmd, int32_t arg) override;
    void Notify(int32_t code, framework::Pane* sender) override;
    void SaveState(framework::HGLOBAL block) override;
    void RestoreState(framework::HGLOBAL block) override;
    bool CreatePanes() override;
    bool CreateResources() override;
    bool PrepareShow() override;
    bool Activate() override;
    bool Layout() override;

    bool Dock();
    bool RemoveModule();
    void SetButtonEnabled(int32_t id, bool flag, framework::RedrawMode mode);
    void ClearPickedPorts();
    ModuleInstance* PickedModule(RenderView* view);
    bool SelectModuleNode();
    // The selection boxes of the node's module and of every module docked below it.
    void SetSubtreeBoxState(StationNode* node, int32_t state);
    // The application calls this before it replaces the station.
    static void ReleaseStationMatrix();

    void ModuleFreeing(ModuleInstance* module) override;

    framework::ScrollingListPane* list = nullptr;
    RwClump* previewMarker = nullptr;
    RwClump* stationMarker = nullptr;
    int16_t mode = 0;  // 0 docking ports, 1 selecting modules

private:
    ModuleView* StationView();
    ModelView* Preview();
    StationModel* Model() const { return model_; }
    bool StationExists() const;
    void ShowCatalogueModule();
    void AddSelectedModule();
    void AddRootModule();
    void OpenStation(int32_t arg);
    void Picked(RenderView* view);
    void SendModuleInformation();
    void ClearSelection();
    void SetMode(int16_t newMode);
    // Frees a node that Dock made, with its module, as the station frees its modules.
    void FreeNode(StationNode* node);

    StationModel* model_ = nullptr;
};

}  // namespace station
