/*
 * Runs the screen on which a station is put together from catalogue modules. The list command
 * loads a prototype into the preview; the first module becomes the root, and later ones are docked
 * by picking a port marker in the preview and then one in the station view. In module mode a pick
 * selects a placed module for removal instead. The catalogue row, selection and orientation live
 * in one file-level state that outlasts the screen, while the picked markers belong to the screen
 * object. Panes and pictures must exist before PrepareShow connects them, and Layout then puts the
 * station and the list selection back.
 */
#include "station/build_screen.h"

#include <cstring>

#include "framework/application.h"
#include "framework/buttons.h"
#include "framework/pictures.h"
#include "framework/report.h"
#include "framework/window.h"
#include "platform/win32/kernel.h"
#include "station/collision.h"
#include "station/command_arguments.h"
#include "station/module_list_source.h"
#include "station/station_services.h"

namespace station {
namespace {

// PrepareShow walks the ids from kBackgroundPane to kPreviewZoomOutButton without gaps and fails
// on a missing pane, so a new id must stay inside that range and have a pane.
enum PaneId : int32_t {
    kBackgroundPane = 0,
    kStationViewPane = 1,
    kPreviewPane = 2,
    kListPane = 3,
    kInformationButton = 4,
    kPortModeButton = 5,
    kModuleModeButton = 6,
    kRemoveButton = 7,
    kAddButton = 8,
    kStationZoomInButton = 9,
    kStationZoomOutButton = 10,
    kPreviewZoomInButton = 11,
    kPreviewZoomOutButton = 12,
};

enum ResourceId : int32_t { kBackgroundPicture = 0, kControlsPicture = 1, kScrollBarPicture = 2 };

constexpr int32_t kPaneCursor = 1;
constexpr int32_t kZoomSteps = 4;
constexpr int32_t kQuit = 2;
// A module in this state cannot be selected: PickedModule answers null for it.
constexpr int16_t kUnselectableState = 30;
constexpr int16_t kDockedState = 10;
constexpr int32_t kCollisionAlert = 2;

// Outlives each BuildScreen. The module and node pointers in it are borrowed from the station
// tree, so they have to be cleared when a module goes; ModuleFreeing and ClearSelection do that.
BuildState kept;

// A command of 0 means that the button sends none for that event. The source offsets point into
// the controls picture.
struct ButtonSpec {
    int32_t id, x, y, width, height;
    bool push;
    uint32_t layout;
    int32_t sourceX, sourceY;
    int32_t pressCommand, releaseCommand;
};

// In the order they are made.
constexpr uint32_t kStacked = framework::kFramesStacked;
constexpr uint32_t kStackedDisabled = framework::kFramesStacked | framework::kHasDisabledFrame;
// Buttons with the same look share one source offset, as both zoom-in buttons do at 631, 0. The
// two mode buttons carry no command; their clicks come through Notify.
const ButtonSpec kButtons[] = {
    {kPortModeButton, 415, 412, 180, 21, false, kStacked, 226, 0, 0, 0},
    {kModuleModeButton, 415, 454, 180, 21, false, kStacked, 407, 0, 0, 0},
    {kAddButton, 599, 412, 41, 21, true, kStackedDisabled, 589, 0, 0, kAddModule},
    {kRemoveButton, 599, 454, 41, 21, true, kStackedDisabled, 589, 0, 0, kRemoveSelectedModule},
    {kInformationButton, 415, 190, 225, 21, true, kStackedDisabled, 0, 0, 0, kModuleInformation},
    {kStationZoomInButton, 1, 48, 21, 16, true, 0, 631, 0, kStationZoomIn, 0},
    {kStationZoomOutButton, 387, 48, 21, 16, true, 0, 631, 17, kStationZoomOut, 0},
    {kPreviewZoomInButton, 415, 215, 21, 16, true, 0, 631, 0, kPreviewZoomIn, 0},
    {kPreviewZoomOutButton, 618, 215, 21, 16, true, 0, 631, 17, kPreviewZoomOut, 0},
};

// The iterator goes on as long as the callback returns the polygon; a null would stop it early.
RwPolygon3d* UseMaterial(RwPolygon3d* polygon, void* material) {
    RwSetPolygonMaterial(polygon, static_cast<RwMaterial*>(material));
    return polygon;
}

// Does nothing for a null marker or when no material is available, so callers can drop a marker
// that was not set.
void SetMarkerMaterial(RwClump* marker, bool highlighted) {
    RwMaterial* material = PortMarkerMaterial(highlighted);
    if (marker && material) RwForAllPolygonsInClump(marker, UseMaterial, material);
}

// The normal material again, and forgotten.
void DropMarker(RwClump*& marker) {
    // The parameter is a reference to the pointer, so the caller's own member becomes null as
    // well.
    SetMarkerMaterial(marker, false);
    marker = nullptr;
}

// Compares addresses, not contents, so a prototype is not mistaken for a placed copy of it. The
// result is null when the module is not in the tree.
StationNode* FindModuleNode(StationTree* tree, const ModuleInstance* module) {
    for (StationNode* n = StationTree::First(tree); n; n = StationTree::Next(n))
        if (NodeModule(n) == module) return n;
    return nullptr;
}

// Looks at direct children of the set's clump only. A missing set, or one whose model is not
// loaded, is skipped.
void SetBoxState(PortSet* set, int32_t boxState) {
    if (!set || !set->clump) return;
    for (RwClump* c = RwGetFirstChildClump(set->clump); c; c = RwGetNextClump(c))
        if (RwGetClumpTag(c) == kSelectionBoxTag) RwSetClumpState(c, boxState);
}

// The data attached to a marker clump is its port, while a module's root clump carries the module
// itself. The cast therefore holds for port markers only.
ModulePort* PortOfMarker(RwClump* marker) {
    return marker ? static_cast<ModulePort*>(ModuleOfClump(marker)) : nullptr;
}

}  // namespace

// Callers get the live state, not a copy, so their changes act on the screen at once.
BuildState& BuildScreenState() { return kept; }

BuildScreen::BuildScreen() {
    if (StationServices* services = Services()) {
        model_ = &services->Model();
        // Watching the model brings the ModuleFreeing calls that keep the marker and selection
        // pointers from going stale. The destructor ends it.
        model_->AddWatcher(this);
    }
}

framework::Pane* BuildScreen::Create(framework::HGLOBAL argumentBlock) {
    auto* screen = new BuildScreen;
    if (argumentBlock) screen->RestoreState(argumentBlock);
    return screen;
}

BuildScreen::~BuildScreen() {
    ModuleView* view = StationView();
    if (StationExists()) {
        // The station keeps its orientation for the next visit.
        if (!kept.buildMatrix) kept.buildMatrix = RwCreateMatrix();
        ModuleInstance* root = NodeModule(Model()->tree->first);
        // When the view shows the far model, that is the clump that was turned and moved.
        RwClump* shown = view && view->module == root && view->targetClump ? view->targetClump : root->portSet.clump;
        // Copies the placement of the clump the user actually turned. Layout gives it to the root
        // again on the next visit.
        if (kept.buildMatrix) RwGetClumpLTM(shown, kept.buildMatrix);
    }
    DropMarker(stationMarker);
    if (view) view->HidePortMarkers();
    // The selection sits in the kept state, so it would survive this screen if it were not cleared
    // here.
    ClearSelection();
    DropMarker(previewMarker);
    if (ModelView* preview = Preview()) SetSceneMarkerState(preview->scene, kClumpHidden);
    // Comes last, so that ModuleFreeing still guards the pointers while the markers and the
    // selection are being reset.
    if (model_) model_->RemoveWatcher(this);
}

void BuildScreen::SaveState(framework::HGLOBAL block) {
    if (!block || win32::GlobalSize(block) < sizeof(int32_t)) return;  // too short for the row
    auto* words = static_cast<int32_t*>(framework::LockHandle(block));
    if (!words) return;
    // RestoreState and SendModuleInformation use the same layout, with the catalogue row in the
    // first word. All three have to change together.
    words[0] = kept.catalogueSelection;
    framework::UnlockHandle(block);
}

void BuildScreen::RestoreState(framework::HGLOBAL block) {
    if (!block || win32::GlobalSize(block) < sizeof(int32_t)) return;  // too short for the row
    auto* words = static_cast<int32_t*>(framework::LockHandle(block));
    if (!words) return;
    // When the block is missing, too short or cannot be locked, the row kept from earlier stays in
    // force.
    kept.catalogueSelection = words[0];
    framework::UnlockHandle(block);
}

void BuildScreen::ReleaseStationMatrix() {
    if (kept.buildMatrix) RwDestroyMatrix(kept.buildMatrix);
    // The null tells Layout and the destructor that a new matrix has to be made.
    kept.buildMatrix = nullptr;
}

// Null before the panes exist or when the pane has another type, which is why callers test the
// result.
ModuleView* BuildScreen::StationView() { return dynamic_cast<ModuleView*>(FindChild(kStationViewPane)); }
ModelView* BuildScreen::Preview() { return dynamic_cast<ModelView*>(FindChild(kPreviewPane)); }

// True as soon as the tree has a first node. AddSelectedModule uses this to choose between making
// a root and docking.
bool BuildScreen::StationExists() const { return model_ && StationTree::First(model_->tree); }

// ---- Building the screen -----------------------------------------------------------------

bool BuildScreen::CreatePanes() {
    // After this call a pane belongs to the group or is already deleted, so the callers only have
    // to return on failure.
    auto add = [this](framework::Pane* pane) {
        if (!pane) return false;
        if (AddChild(pane)) return true;
        delete pane;
        return false;
    };
    if (!add(new framework::Pane(kBackgroundPane, window, this, 0, 0, 640, 480, kPaneCursor))) return false;
    auto* stationView = new ModuleView(kStationViewPane, window, this, 0, 66, 410, 414, kPaneCursor);
    if (!add(stationView)) return false;
    stationView->WatchStation(model_);
    if (!add(new ModelView(kPreviewPane, window, this, 412, 232, 228, 180, kPaneCursor))) return false;

    list = new framework::ScrollingListPane(kListPane, window, this, 417, 50, 224, 148, 20, 15);
    list->cursorId = kPaneCursor;
    AddChild(list);
    // The list builds panes of its own, and this is done after it has joined the group.
    if (!list->CreatePanes()) return false;
    auto* source = new ModuleListSource;
    source->Open();
    list->SetSource(source);
    list->SetFont(2, 0, 12);
    list->SetColors({0, 65535, 0}, {0, 0, 0}, {65535, 65535, 0}, {0, 0, 0});
    // Slot 1 leads to the preview of the chosen row; slot 2 is answered in Command with just a
    // beep.
    list->SetCommand(1, kShowCatalogueModule, 0);
    list->SetCommand(2, kCatalogueRowChosen, 0);

    for (const ButtonSpec& b : kButtons) {
        framework::ButtonBase* button =
            b.push ? new framework::PushButton(b.id, window, this, b.x, b.y, b.width, b.height, kPaneCursor, b.layout)
                   : new framework::ButtonBase(b.id, window, this, b.x, b.y, b.width, b.height, kPaneCursor, b.layout);
        // The mode buttons report only the mouse going down, which is the one code that Notify
        // accepts.
        if (!b.push) button->eventMask = 1 << framework::kMouseDown;
        if (!add(button)) return false;
    }
    return true;
}

bool BuildScreen::CreateResources() {
    struct Picture {
        int32_t id;
        bool masked;
        const char* name;
    } const pictures[] = {
        {kBackgroundPicture, false, ":MEDIA:SCREENS:MODLIST:MODLIST.PIC"},
        {kControlsPicture, true, ":MEDIA:SCREENS:MODLIST:CONTROLS.PIC"},
        {kScrollBarPicture, true, ":MEDIA:V_SCROL.PIC"},
    };
    // Each picture joins the group under its id, and PrepareShow fetches it by that id. One that
    // AddResource refuses is deleted here.
    for (const Picture& p : pictures) {
        framework::PictFileMedia* media =
            p.masked ? new framework::MaskedPicture(p.id) : new framework::PictFileMedia(p.id);
        media->SetName(p.name);
        if (!AddResource(media)) {
            delete media;
            return false;
        }
    }
    return true;
}

bool BuildScreen::PrepareShow() {
    // The cast relies on CreateResources having made every picture as a PictFileMedia or a type
    // derived from it.
    auto picture = [this](int32_t id) { return static_cast<framework::TimedMedia*>(FindResource(id)); };
    framework::Pane* background = FindChild(kBackgroundPane);
    if (!background || !list || !picture(kBackgroundPicture) || !picture(kControlsPicture) ||
        !picture(kScrollBarPicture))
        return false;
    background->SetMedia(picture(kBackgroundPicture), 0, 0);
    list->SetMedia(picture(kScrollBarPicture), 0, 0);
    for (const ButtonSpec& b : kButtons) {
        framework::Pane* pane = FindChild(b.id);
        if (!pane) return false;
        pane->SetMedia(picture(kControlsPicture), b.sourceX, b.sourceY);
        if (auto* push = dynamic_cast<framework::PushButton*>(pane)) {
            // The zoom buttons have a press command and the other push buttons a release command.
            // Slot 1 is the press and slot 0 the release.
            if (b.pressCommand) {
                push->SetCommand(1, b.pressCommand, 0);
                push->SetRepeatInterval(0);
            }
            if (b.releaseCommand) push->SetCommand(0, b.releaseCommand, 0);
        }
    }
    for (int32_t id = kBackgroundPane; id <= kPreviewZoomOutButton; ++id) {
        framework::Pane* pane = FindChild(id);
        if (!pane) return false;
        pane->SetVisible(true, 0);
        pane->SetEnabled(true, 0);
    }
    // Must follow the loop above, which enables every pane. Nothing has been previewed or selected
    // yet, so these three start disabled.
    SetButtonEnabled(kAddButton, false, 0);
    SetButtonEnabled(kRemoveButton, false, 0);
    SetButtonEnabled(kInformationButton, false, 0);
    FindChild(kPortModeButton)->SetState(mode);
    FindChild(kModuleModeButton)->SetState(mode);
    if (window) window->SetTransition(13, 1000);
    return ResourcePaneGroup::PrepareShow();
}

bool BuildScreen::Activate() { return true; }

bool BuildScreen::Layout() {
    if (!ResourcePaneGroup::Layout()) return false;
    ModuleView* view = StationView();
    if (view && StationExists()) {
        RwClump* root = NodeModule(Model()->tree->first)->portSet.clump;
        if (!view->SetModel(root)) return false;
        // The kept matrix replaces the root's placement instead of being combined with it, so
        // repeated visits do not add up. Without one the root stays as it is, and a matrix is made
        // for the destructor to fill.
        if (kept.buildMatrix) RwTransformClump(root, kept.buildMatrix, rwREPLACE);
        else kept.buildMatrix = RwCreateMatrix();
        view->HidePortMarkers();
    }
    if (list) {
        list->Layout();
        list->PrepareShow();
        // Comes after the list has been laid out and prepared, and brings back the row from the
        // last visit or from the argument block.
        list->SetSelection(kept.catalogueSelection);
    }
    return true;
}

// ---- Commands --------------------------------------------------------------------------

void BuildScreen::Command(int32_t cmd, int32_t arg) {
    // Cases that return are finished here. The rest drop out of the switch and go to the base
    // class, except a change to the module information screen, which needs its argument block
    // first.
    switch (cmd) {
    case kShowCatalogueModule:
        ShowCatalogueModule();
        return;
    case kCatalogueRowChosen:
        framework::Beep();
        return;
    case kModuleInformation:
        // Sent through this same method so that the button and a direct request for that screen
        // take one path, ending in SendModuleInformation.
        Command(kGoToScreen, kModuleInfoScreenId);
        return;
    case kAddModule:
        AddSelectedModule();
        return;
    case kRemoveSelectedModule:
        // With nothing selected the button only beeps. After a removal the view is redrawn at
        // once, and the button goes off because the selection is gone.
        if (kept.selectedModule) {
            RemoveModule();
            if (ModuleView* view = StationView()) view->DrawToWindow(nullptr);
            SetButtonEnabled(kRemoveButton, false, 1);
        }
        framework::Beep();
        return;
    case kStationZoomIn:
    case kStationZoomOut:
        // A negative step zooms in and a positive one out, so the two buttons send -4 and 4.
        if (ModuleView* view = StationView()) view->Command(kModelZoom, cmd == kStationZoomIn ? -kZoomSteps : kZoomSteps);
        return;
    case kPreviewZoomIn:
    case kPreviewZoomOut:
        if (ModelView* preview = Preview()) preview->Command(kModelZoom, cmd == kPreviewZoomIn ? -kZoomSteps : kZoomSteps);
        return;
    case kOpenStationCommand:
        OpenStation(arg);
        return;
    case kClumpPicked:
        // The argument is a key for the view that was clicked. Picked compares the result with its
        // own two views before using it.
        Picked(static_cast<RenderView*>(CommandObject(arg)));
        return;
    default:
        break;
    }
    if (cmd == kGoToScreen && arg == kModuleInfoScreenId) {
        SendModuleInformation();
        return;
    }
    ResourcePaneGroup::Command(cmd, arg);
}

void BuildScreen::SendModuleInformation() {
    framework::HGLOBAL block = framework::AllocHandle(sizeof(int32_t));
    auto* words = block ? static_cast<int32_t*>(framework::LockHandle(block)) : nullptr;
    if (words) {
        words[0] = kept.catalogueSelection;
        framework::UnlockHandle(block);
        // The block travels as a key; the application takes it over during the call.
        ResourcePaneGroup::Command(kSetArgumentBlock, CommandArgument(block));
        // Ends the life of the key after the call, so it cannot lead to a block that now has
        // another owner.
        ForgetCommandArgument(block);
    } else if (block) {
        // The lock failed, so nobody has taken the block over and it is freed here.
        framework::FreeHandle(block);
    }
    // Calls the base class directly: the override would send this request back here and recurse
    // without end. The screen change is requested even when no block could be made.
    ResourcePaneGroup::Command(kGoToScreen, kModuleInfoScreenId);
}

void BuildScreen::ShowCatalogueModule() {
    if (list) kept.catalogueSelection = list->GetSelection();
    // Paints the pending changes first, because loading the model below can take a while.
    if (window) window->Update();
    framework::ShowWaitCursor();
    ModuleView* view = StationView();
    ModelView* preview = Preview();
    ModuleInstance* prototype = Model() ? Model()->Prototype(kept.catalogueSelection) : nullptr;
    bool shown = false;
    // A prototype is loaded the first time its row is shown and reused as long as it has a clump.
    // After a failed load the preview is emptied further down.
    if (prototype && !prototype->portSet.clump && prototype->descriptor && !prototype->Load(prototype->descriptor))
        framework::ShowErrorArg(10001, prototype->descriptor->modelFile);
    // The picked port belongs to the module that is about to leave the preview, so the station
    // ports marked as matching it are hidden too.
    if (previewMarker) {
        DropMarker(previewMarker);
        if (view) {
            view->HidePortMarkers();
            view->DrawToWindow(nullptr);
        }
    }
    if (preview) {
        if (preview->targetClump) SetSceneMarkerState(preview->scene, kClumpHidden);
        if (prototype && prototype->portSet.clump) {
            shown = preview->SetModel(prototype->portSet.clump);
            // Preview markers matter only when there is a station to dock with; the first module
            // is added without choosing ports.
            if (shown) SetSceneMarkerState(preview->scene, StationExists() ? kClumpShown : kClumpHidden);
            else framework::ShowError(10006);
        } else {
            preview->RemoveModel(preview->targetClump);  // a row without a module shows nothing
        }
        preview->DrawToWindow(nullptr);
    }
    if (stationMarker) {
        DropMarker(stationMarker);
        if (view) view->DrawToWindow(nullptr);
    }
    // Enables Add at once only for a first module. With a station present it stays off until ports
    // have been picked in both views.
    SetButtonEnabled(kAddButton, shown && !StationExists(), 1);
    SetButtonEnabled(kInformationButton, true, 1);
    framework::SetCursorById(kPaneCursor);
}

void BuildScreen::OpenStation(int32_t arg) {
    // The old orientation is dropped before the base class opens the other station, so it is not
    // applied to that one.
    ReleaseStationMatrix();
    kept.buildMatrix = RwCreateMatrix();
    ResourcePaneGroup::Command(kOpenStationCommand, arg);
    // Also true when opening failed but a station is still in the tree; the views are then set to
    // that one.
    if (StationExists()) {
        DropMarker(previewMarker);
        if (ModelView* preview = Preview()) {
            preview->pickedClump = nullptr;
            preview->DrawToWindow(nullptr);
        }
        SetButtonEnabled(kAddButton, false, 1);
        SetButtonEnabled(kRemoveButton, false, 1);
        ClearSelection();
        if (ModuleView* view = StationView()) {
            view->SetModel(NodeModule(Model()->tree->first)->portSet.clump);
            view->DrawToWindow(nullptr);
        }
    }
    framework::Beep();
}

void BuildScreen::Picked(RenderView* from) {
    ModuleView* view = StationView();
    ModelView* preview = Preview();
    // Accepts picks from this screen's two views only, and compares pointers before the view is
    // used.
    if (!from || (from != view && from != preview)) return;
    if (mode == 1) {
        if (from != view) return;
        ModuleInstance* picked = PickedModule(view);
        if (picked == kept.selectedModule) return;
        // The old boxes must be hidden now, because SelectModuleNode overwrites the node they are
        // reached through.
        if (kept.selectedNode) SetSubtreeBoxState(kept.selectedNode, kClumpHidden);
        kept.selectedModule = picked;
        kept.selectedNode = nullptr;
        bool found = SelectModuleNode();
        view->DrawToWindow(nullptr);
        // Both tests are needed: a click on empty space picks null, for which SelectModuleNode
        // returns true with no node, and Remove must stay off.
        SetButtonEnabled(kRemoveButton, found && kept.selectedNode != nullptr, 1);
        return;
    }
    RwClump* clump = from->pickedClump;
    // In port mode, clicks on anything but a port marker change nothing.
    if (!clump || RwGetClumpTag(clump) != kPortMarkerTag) return;
    if (from == preview) {
        if (clump != previewMarker) {
            DropMarker(previewMarker);
            previewMarker = clump;
            SetMarkerMaterial(previewMarker, true);
            preview->DrawToWindow(nullptr);
        }
        // A station port chosen for the previous preview port may not fit the new one, so it is
        // dropped and Add goes off until another is picked.
        DropMarker(stationMarker);
        SetButtonEnabled(kAddButton, false, 1);
        if (view) {
            view->MarkCompatiblePorts(previewMarker);
            view->DrawToWindow(nullptr);
        }
    } else {
        DropMarker(stationMarker);
        stationMarker = clump;
        SetMarkerMaterial(stationMarker, true);
        view->DrawToWindow(nullptr);
        // Dock tests both markers again, so enabling the button here does not by itself promise a
        // preview port.
        SetButtonEnabled(kAddButton, true, 1);
    }
}

void BuildScreen::Notify(int32_t code, framework::Pane* sender) {
    // Clicking the button of the mode already in force is ignored, so it does not reset the
    // selection.
    if (code != framework::kMouseDown || !sender) return;
    if (sender->id == kPortModeButton && mode == 1) SetMode(0);
    else if (sender->id == kModuleModeButton && mode == 0) SetMode(1);
}

void BuildScreen::SetMode(int16_t newMode) {
    mode = newMode;
    for (int32_t id : {kPortModeButton, kModuleModeButton}) {
        if (framework::Pane* button = FindChild(id)) {
            button->SetState(mode);
            button->DrawToWindow(nullptr);
        }
    }
    if (mode == 0) {
        if (kept.selectedModule) {
            // Boxes are hidden before the redraw, otherwise they would stay visible in port mode
            // until the next one.
            if (kept.selectedNode) SetSubtreeBoxState(kept.selectedNode, kClumpHidden);
            if (ModuleView* view = StationView()) view->DrawToWindow(nullptr);
            ClearSelection();
        }
    } else {
        SetButtonEnabled(kAddButton, false, 1);
    }
    // Applies to both directions: port mode has no module to remove, and module mode starts
    // without a selection.
    SetButtonEnabled(kRemoveButton, false, 1);
}

// ---- Adding and removing modules -------------------------------------------------------

void BuildScreen::AddSelectedModule() {
    if (!StationExists()) {
        AddRootModule();
        return;
    }
    // False leaves the picked ports and the Add button alone. True covers a docked module and also
    // a collision, after which the picks are cleared in the same way.
    if (!Dock()) return;
    ClearPickedPorts();
    if (ModuleView* view = StationView()) {
        view->HidePortMarkers();
        view->KeepCameraOutside();
        view->DrawToWindow(nullptr);
    }
    if (ModelView* preview = Preview()) preview->DrawToWindow(nullptr);
    SetButtonEnabled(kAddButton, false, 1);
}

void BuildScreen::AddRootModule() {
    ModuleInstance* prototype = Model() ? Model()->Prototype(kept.catalogueSelection) : nullptr;
    if (!prototype) return;
    // A null parent makes this node the root of the tree.
    StationNode* node = AddModuleNode(Model()->tree, nullptr);
    if (!node) {
        framework::ShowError(1005);
        ResourcePaneGroup::Command(kQuit, 0);
        return;
    }
    ModuleInstance* root = NodeModule(node);
    if (!prototype->CopyTo(root)) {
        framework::ShowErrorArg(10001, prototype->descriptor ? prototype->descriptor->modelFile : "");
        // Without this the tree would keep a root that has no model, and StationExists would be
        // true for it.
        FreeNode(node);
        ResourcePaneGroup::Command(kQuit, 0);
        return;
    }
    ModuleView* view = StationView();
    if (!view || !view->SetModel(root->portSet.clump)) {
        framework::ShowError(10006);
        ResourcePaneGroup::Command(kQuit, 0);
        return;
    }
    view->HidePortMarkers();
    view->DrawToWindow(nullptr);
    // From now on Add means docking, which needs a port picked on each side.
    SetButtonEnabled(kAddButton, false, 1);
}

void BuildScreen::FreeNode(StationNode* node) {
    if (Model()) Model()->FreeStationModules(node, node->depth);
}

bool BuildScreen::Dock() {
    ModulePort* stationPort = PortOfMarker(stationMarker);
    ModulePort* previewPort = PortOfMarker(previewMarker);
    if (!Model() || !stationPort || !previewPort) return false;
    // Each port knows the root clump of its module, and that clump leads back to the module.
    auto* stationModule = static_cast<ModuleInstance*>(ModuleOfClump(stationPort->moduleClump));
    auto* prototype = static_cast<ModuleInstance*>(ModuleOfClump(previewPort->moduleClump));
    StationNode* parent = FindModuleNode(Model()->tree, stationModule);
    if (!parent || !prototype) {
        // A second top-level node would be a root that no station file keeps.
        framework::ShowError(10004);
        return false;
    }
    StationNode* node = AddModuleNode(Model()->tree, parent);
    if (!node) {
        framework::ShowError(1005);
        framework::ShowError(10004);
        return false;
    }
    ModuleInstance* module = NodeModule(node);
    if (!prototype->CopyTo(module)) {
        framework::ShowErrorArg(10001, prototype->descriptor ? prototype->descriptor->modelFile : "");
        framework::ShowError(10004);
        FreeNode(node);
        return false;
    }
    // The picked marker lies on the prototype, but the copy is what gets docked. An index names
    // the matching port on both: slot 2 of the prototype stands for slot 2 of the copy.
    const int32_t ownIndex = prototype->PortIndex(previewPort);
    const int32_t stationIndex = stationModule->PortIndex(stationPort);
    if (!module->AlignPorts(stationModule, ownIndex, stationIndex)) {
        framework::ShowError(10004);
        FreeNode(node);
        return false;
    }
    module->state = kDockedState;
    // Tested after the alignment, since the answer depends on where the copy ends up. The station
    // port is passed along with it.
    StationCollision answer = CheckDocking(Model()->tree->first, module, stationModule->portSet.ports[stationIndex]);
    if (answer == kNoCollision) return true;
    if (answer == kCollision) {
        if (StationServices* services = Services()) services->ShowAlert(kCollisionAlert);
    } else {
        framework::ShowError(1005);  // untested: the docking cannot be trusted
    }
    // The station port is released before the node is freed, so it keeps no partner that is gone.
    stationModule->Undock(stationIndex);
    FreeNode(node);
    // A collision has already been explained by the alert and counts as handled; a failed test
    // returns false, so the picks are not cleared by the caller.
    return answer == kCollision;
}

bool BuildScreen::RemoveModule() {
    ModuleInstance* selected = kept.selectedModule;
    StationNode* node = kept.selectedNode;
    // Returns true when there was nothing to remove and false after a removal.
    if (!selected || !node) {
        kept.selectedNode = nullptr;
        return true;
    }
    if (node->depth != 0) {
        // Siblings and deeper nodes lie between a node and its parent, so the walk goes back until
        // the depth drops. For a node of depth 2 with 2, 3, 2 and 1 behind it, it stops at the 1.
        StationNode* parent = node->back;
        while (parent && parent->depth >= node->depth) parent = parent->back;
        if (ModuleInstance* parentModule = NodeModule(parent)) {
            for (int32_t i = 0; i < kPortSlots; ++i) {
                ModulePort* port = parentModule->portSet.ports[i];
                // Slots can be empty and ports unconnected, so both are tested before the
                // partner's module is compared. Undocking the first match makes the parent's port
                // free again.
                if (port && port->partner && port->PartnerModule() == selected) {
                    parentModule->Undock(i);
                    break;
                }
            }
        }
    }
    FreeNode(node);
    ClearSelection();
    return false;
}

// ---- Selection -------------------------------------------------------------------------

void BuildScreen::SetButtonEnabled(int32_t id, bool flag, framework::RedrawMode redraw) {
    // The redraw value is 0 while the screen is being prepared and 1 in the commands, where the
    // change should show at once.
    if (framework::Pane* pane = FindChild(id)) pane->SetEnabled(flag, redraw);
}

void BuildScreen::ClearPickedPorts() {
    DropMarker(previewMarker);
    DropMarker(stationMarker);
}

void BuildScreen::ClearSelection() {
    // Hides the boxes while the node is still known. Nothing is drawn here; that is left to the
    // callers.
    if (kept.selectedNode) SetSubtreeBoxState(kept.selectedNode, kClumpHidden);
    kept.selectedModule = nullptr;
    kept.selectedNode = nullptr;
}

ModuleInstance* BuildScreen::PickedModule(RenderView* view) {
    // A marker or a box belongs to the module whose root is its nearest tagged ancestor.
    ModuleInstance* module = view ? ModuleOfPart(view->pickedClump) : nullptr;
    // The test covers a null module as well: it fails on the first half and the null is returned
    // as it is.
    return module && module->state == kUnselectableState ? nullptr : module;
}

bool BuildScreen::SelectModuleNode() {
    kept.selectedNode = nullptr;
    // An empty selection counts as success; false means that the module has no node in the tree.
    if (!kept.selectedModule) return true;
    kept.selectedNode = Model() ? FindModuleNode(Model()->tree, kept.selectedModule) : nullptr;
    if (!kept.selectedNode) return false;
    SetSubtreeBoxState(kept.selectedNode, kClumpShown);
    return true;
}

void BuildScreen::SetSubtreeBoxState(StationNode* node, int32_t boxState) {
    if (!node) return;
    ModuleInstance* module = NodeModule(node);
    SetBoxState(&module->portSet, boxState);
    // The far model has boxes of its own, so both sets are switched and the selection looks the
    // same whichever one is shown. This set may be null, which SetBoxState accepts.
    SetBoxState(module->farPortSet, boxState);
    // Everything attached below the node is marked with it, level by level.
    for (StationNode* child = node->firstChild; child; child = child->next) SetSubtreeBoxState(child, boxState);
}

void BuildScreen::ModuleFreeing(ModuleInstance* module) {
    // The clumps are still there: the markers get their normal look before they are forgotten.
    ClearPickedPorts();
    // The pointers are cleared directly and not through ClearSelection, which would walk the
    // subtree of a node whose module is on its way out.
    if (module == kept.selectedModule) {
        kept.selectedModule = nullptr;
        kept.selectedNode = nullptr;
    }
}

}  // namespace station
