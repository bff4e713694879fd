/*
 * Carries the application from start-up to shutdown and routes its commands. Open brings up the
 * engine, the sky, the cursors, the screen factories and the two lasting panes in an order where
 * later steps use earlier ones, and Close takes them down again. A screen change is only recorded
 * by Command and carried out by Idle, while ScreenLeaving and ScreenShown maintain the history and
 * move the single menu bar to the new screen. Station files and the catalogue go through the
 * model, and media paths can be resolved by a search over the program folder and the disc.
 */
#include "station/station_app.h"

#include <cstdio>
#include <cstring>

#include "framework/pictures.h"
#include "framework/registry.h"
#include "framework/report.h"
#include "framework/settings.h"
#include "framework/utility.h"
#include "framework/window.h"
#include "platform/renderware/rwl20.h"
#include "platform/shell/shell.h"
#include "platform/win32/kernel.h"
#include "platform/win32/resources.h"
#include "sky/VESTRA32.h"
#include "station/alert_screen.h"
#include "station/build_screen.h"
#include "station/camera_panel.h"
#include "station/command_arguments.h"
#include "station/interior_screen.h"
#include "station/launch_info_screen.h"
#include "station/launch_site_screen.h"
#include "station/logo_screens.h"
#include "station/main_screen.h"
#include "station/menu_bar.h"
#include "station/mission_room_screen.h"
#include "station/module_info_screen.h"
#include "station/outside_screen.h"
#include "station/processor.h"
#include "station/render_library.h"
#include "station/render_view.h"
#include "station/screen_ids.h"
#include "station/sky_background.h"
#include "station/sky_sync.h"
#include "station/station_dialogs.h"

namespace station {

using framework::Pane;

namespace {

// Registered by Open in this order.
const framework::FactoryEntry kScreenFactories[] = {
    {kInteriorScreenId, InteriorScreen::Create},
    {kLogoScreenId, LogoScreen::Create},
    {kStartupScreenId, StartupScreen::Create},
    {kModuleInfoScreenId, ModuleInfoScreen::Create},
    {kBuildScreenId, BuildScreen::Create},
    {kOutsideScreenId, OutsideScreen::Create},
    {kLaunchInfoScreenId, LaunchInfoScreen::Create},
    {kLaunchSiteScreenId, LaunchSiteScreen::Create},
    {kCameraPanelId, CameraPanel::Create},
    {kAlertScreenId, AlertScreen::Create},
    {kMissionRoomScreenId, MissionRoomScreen::Create},
};

constexpr int32_t kCursorCount = 7;
constexpr int32_t kDefaultStationString = 2014;
constexpr char kDefaultStation[] = "STATIONS:NEW_STATION.KVS";
constexpr char kHelpFile[] = ":MEDIA:HELP:KVS.HLP";
constexpr int32_t kMediaSubfolderString = 2005;

char mediaSubfolder[framework::kPathSize] = "";

// This is a range test, so it depends on the numeric order of the screen ids: a new id placed
// between the two ends would get the menu bar too.
bool ShowsMenuBar(int32_t screenId) { return screenId >= kMissionRoomScreenId && screenId <= kLaunchSiteScreenId; }

// The picture over the whole frame window while the catalogue and the default station load.
class LoadingPane : public LoadingPicture {
public:
    explicit LoadingPane(framework::Application& application) : application_(application) {}
    // Leaving the scope is enough to take the picture down, whichever way the loading ended.
    ~LoadingPane() override { Hide(); }
    void Show() override {
        // A second Show starts afresh instead of leaking the first pane and picture.
        Hide();
        pane_ = new Pane(1, application_.frameWindow, &application_, 0, 0, 640, 480, 1);
        picture_ = new framework::PictFileMedia(1);
        picture_->SetName(":MEDIA:SCREENS:MOD_LOAD:LOAD_P0.PIC");
        // Without its picture the pane is never made visible, but it stays allocated until Hide
        // deletes it.
        if (!picture_->Load()) {
            delete picture_;
            picture_ = nullptr;
            return;
        }
        pane_->SetMedia(picture_, 0, 0);
        pane_->SetVisible(true, 0);
        pane_->DrawToWindow(nullptr);
    }
    void Hide() override {
        // The pane goes before the picture it was given. Clearing both pointers lets Hide run
        // again from Show or the destructor.
        delete pane_;
        delete picture_;
        pane_ = nullptr;
        picture_ = nullptr;
    }

private:
    framework::Application& application_;
    Pane* pane_ = nullptr;
    framework::PictFileMedia* picture_ = nullptr;
};

bool FileExists(const char* path) {
    win32::OFSTRUCT info;
    // Keeps Windows from putting up its own error box when a drive has no disc in it; the previous
    // mode is restored before returning.
    win32::UINT old = win32::SetErrorMode(win32::SEM_FAILCRITICALERRORS | win32::SEM_NOOPENFILEERRORBOX);
    // OF_EXIST opens the file and closes it again, so no handle is left to close.
    bool exists = win32::OpenFile(path, &info, win32::OF_EXIST) != win32::HFILE_ERROR;
    win32::SetErrorMode(old);
    return exists;
}

// The three parts are joined without separators, so the folder and a non-empty subfolder must end
// in a backslash. `out` must hold kPathSize characters and is overwritten even when the file is
// not found.
bool TryMediaPath(const char* folder, const char* subfolder, const char* relative, char* out) {
    std::snprintf(out, framework::kPathSize, "%s%s%s", folder, subfolder, relative);
    return FileExists(out);
}

}  // namespace

// ---- Media finder ----------------------------------------------------------------------

bool FindMediaFile(const char* mediaPath, char* out) {
    // Turns the colon form into a relative Windows path: ":MEDIA:HELP:KVS.HLP" loses its first
    // colon and becomes "MEDIA\HELP\KVS.HLP". A null path is treated as empty.
    char relative[framework::kPathSize] = "";
    const char* p = mediaPath && mediaPath[0] == ':' ? mediaPath + 1 : (mediaPath ? mediaPath : "");
    std::snprintf(relative, sizeof relative, "%s", p);
    for (char* c = relative; *c; ++c)
        if (*c == ':') *c = '\\';
    // The first pass looks below the media subfolder, the second without it. Each pass tries the
    // program folder, then the disc path, and asks for the disc only after both have failed.
    for (const char* subfolder : {static_cast<const char*>(mediaSubfolder), ""}) {
        if (TryMediaPath(framework::programFolder, subfolder, relative, out)) return true;
        // When the program runs from the disc itself the two folders are equal, and the same path
        // need not be tested twice.
        if (std::strcmp(framework::programFolder, framework::cdPath) != 0 &&
            TryMediaPath(framework::cdPath, subfolder, relative, out))
            return true;
        // A false answer here ends the whole search, including the pass without the subfolder, and
        // tells the application to quit.
        if (!framework::LocateMediaDisc()) {
            framework::QuitApplication();
            return false;
        }
        if (TryMediaPath(framework::cdPath, subfolder, relative, out)) return true;
        if (!*mediaSubfolder) break;  // the second pass would repeat the first
    }
    return false;
}

// Null clears the subfolder, which reduces the search in FindMediaFile to one pass. Longer text is
// cut to the buffer.
void SetMediaSubfolder(const char* text) { std::snprintf(mediaSubfolder, sizeof mediaSubfolder, "%s", text ? text : ""); }

void GetMediaSubfolder(char* buffer, int32_t size) {
    if (buffer && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "%s", mediaSubfolder);
}

// ---- StationApp ------------------------------------------------------------------------

StationApp::StationApp() : model_(std::make_unique<StationModel>()) { SetServices(this); }

StationApp::~StationApp() {
    history.reset();
    // Withdraws the global services pointer only if it still refers to this object, so another
    // provider set since then is left in place.
    if (Services() == this) SetServices(nullptr);
}

// The resolver is replaced only when the string exists and is not empty; otherwise nothing
// changes. Open ignores the result, so false does not stop the start-up.
bool StationApp::SetupMediaFinder() {
    char text[framework::kPathSize] = "";
    if (win32::LoadString(framework::instanceHandle, kMediaSubfolderString, text, sizeof text) <= 0 || !*text)
        return false;
    size_t n = std::strlen(text);
    // TryMediaPath adds no separator, so "MEDIA" has to become "MEDIA\" here. The length test
    // leaves room for the backslash and the closing zero.
    if (text[n - 1] != '\\' && n + 1 < sizeof text) std::strcat(text, "\\");
    SetMediaSubfolder(text);
    framework::SetMediaPathResolver(FindMediaFile);
    return true;
}

void StationApp::SetDevicePalette() {
    RwPaletteEntry entries[256];
    for (int i = 0; i < 256; ++i) {
        const framework::RGB16& c = framework::mainColorTable.entries[i];
        // Colour components have 16 bits and the palette takes 8, so the high byte is kept: 0x80FF
        // becomes 0x80.
        entries[i] = {static_cast<uint8_t>(c.red >> 8), static_cast<uint8_t>(c.green >> 8),
                      static_cast<uint8_t>(c.blue >> 8), 0};
    }
    // Sets entries 10 to 245 and leaves ten at each end, where Windows keeps its static colours on
    // a 256-colour display.
    RwSetDevicePalette(10, 236, &entries[10]);
}

// Both files are optional: a path that does not resolve or a file that does not open leaves the
// member null and the start-up goes on. The file references are closed here, while the picture,
// movie and controller are kept until CloseQuickTimeObjects.
void StationApp::OpenQuickTimeObjects() {
    char path[framework::kPathSize];
    if (framework::CallMediaPathResolver(":MEDIA:DUMMY.PIC", path)) {
        framework::PictureFileRef file = nullptr;
        if (framework::OpenPictureFile(path, file) == 0 && file) {
            dummyPicture = framework::GetPictureFromFile(file);
            framework::ClosePictureFile(file);
        }
    }
    if (framework::CallMediaPathResolver(":MEDIA:DUMMY.MOV", path)) {
        framework::MovieFileRef file = nullptr;
        if (framework::OpenMovieFile(path, file) == 0 && file) {
            framework::MovieRef movie = nullptr;
            if (framework::NewMovieFromFile(movie, file) == 0) dummyMovie = movie;
            framework::CloseMovieFile(file);
        }
        if (dummyMovie) {
            framework::SetMovieActive(dummyMovie, false);
            movieController = framework::NewMovieController(dummyMovie, framework::GetMovieBox(dummyMovie),
                                                            framework::desktopWindow);
        }
    }
}

// The controller goes before the movie it was made for. Each member is cleared, so a second call
// does nothing.
void StationApp::CloseQuickTimeObjects() {
    if (movieController) framework::DisposeMovieController(movieController);
    movieController = nullptr;
    if (dummyMovie) framework::DisposeMovie(dummyMovie);
    dummyMovie = nullptr;
    if (dummyPicture) framework::DisposePicture(dummyPicture);
    dummyPicture = nullptr;
}

// Each return of false abandons the start-up at that step. The engine must be open before the
// depth is asked, and the depth known before the palette is set.
bool StationApp::Open() {
    if (!Application::Open()) return false;
    mmx = DetectMMX();
    if (!mmx) {
        framework::ShowErrorArg(10015, "");
        // Shift pressed at this moment lets the program continue on a processor without MMX, after
        // the message.
        if (win32::GetAsyncKeyState(win32::VK_SHIFT) == 0) return false;
    }
    SetupMediaFinder();
    if (!OpenRenderWare()) return false;
    displayDepth = 0;
    int32_t depthAnswer = 0;
    // If the query fails the depth stays 0, and the 8-bit branches here and in SkyDraw are not
    // taken.
    if (RwGetDeviceInfo(rwRENDERDEPTH, &depthAnswer, sizeof depthAnswer)) displayDepth = depthAnswer;
    if (displayDepth == 8) SetDevicePalette();

    frameWindow->BeginDraw();
    bool skyStarted = SkyInit(frameWindow, frameWindow, 0, 47, 602, 433);
    // EndDraw comes before the result is tested, so that BeginDraw is matched on the failing path
    // too.
    frameWindow->EndDraw();
    if (!skyStarted) return false;

    framework::LoadClickSound(":MEDIA:BUTTON.WAV");
    // Cursor resources 1 to 7 go to the table slots of the same number; slot 0 is not touched. One
    // missing cursor stops the start-up.
    for (int32_t i = 1; i <= kCursorCount; ++i) {
        framework::cursorTable[i] = win32::LoadCursor(framework::instanceHandle, win32::MAKEINTRESOURCE(i));
        if (!framework::cursorTable[i]) return false;
    }
    SetMainTitle("KOVA Application");
    SetFullScreen(true);
    win32::ShowWindow(framework::desktopWindow, win32::SW_SHOW);
    OpenQuickTimeObjects();
    frameWindow->Show(true);

    for (const framework::FactoryEntry& entry : kScreenFactories) framework::RegisterFactory(entry.id, entry.create);

    // The bar is created without a window; ScreenShown gives it one when a screen that carries it
    // appears.
    menuBar = new MenuBar(kMenuBarId, nullptr, this, 0, 0, 640, 19);
    framework::RegisterPersistentPane(kMenuBarId);
    menuBar->CreatePanes();
    menuBar->CreateResources();
    menuBar->LoadResources();

    history = std::make_unique<framework::HistoryArray>(sizeof(int32_t), kHistoryCapacity);

    // The work area fills the 640 by 480 frame below its top 47 rows: 47 + 433 = 480.
    workArea = new MainScreen(kWorkAreaId, frameWindow, this, 0, 47, 640, 433);
    framework::RegisterPersistentPane(kWorkAreaId);
    workArea->CreatePanes();
    workArea->Layout();
    workArea->PrepareShow();

    // The catalogue is loaded here only when the program is set to start on a screen other than
    // the logo. On failure the quit command is given, yet Open still finishes and returns true.
    if (startScreenId != -1 && startScreenId != kLogoScreenId && !LoadModuleCatalogue()) Command(framework::kQuit, 0);
    Command(kGoToStartScreen, 0);
    return true;
}

// The order matters throughout. Help is ended first because WinHelp needs the frame window's
// handle, and the panes, QuickTime objects and model go before the engine closes.
void StationApp::Close() {
    Command(kEndHelp, 0);
    Application::Close();
    // The work area's panes still name the frame window, and a pane that goes looks at its
    // window: they let go of it before it is deleted.
    if (workArea) workArea->SetWindow(nullptr);
    delete frameWindow;  // with the screen it shows
    frameWindow = nullptr;
    delete menuBar;
    menuBar = nullptr;
    delete workArea;
    workArea = nullptr;
    CloseQuickTimeObjects();
    // The catalogue's prototypes and the station's modules hold engine objects: they go
    // before the engine closes.
    model_ = std::make_unique<StationModel>();
    for (win32::HCURSOR& cursor : framework::cursorTable) {
        // Slot 0 is passed over because Open did not load it.
        if (&cursor == &framework::cursorTable[0] || !cursor) continue;
        win32::DestroyCursor(cursor);
        cursor = nullptr;
    }
    CloseRenderWare();
    // The sky keeps its tables until it is disposed; at the end of the run they go here, so
    // that the process ends with nothing of its own left unfreed. The history too: the leak
    // check at exit runs before the application object is destroyed.
    DisposeVestra();
    // Makes SkyRunning false, so that a later SkySync or SkyDraw does not call into the disposed
    // library.
    SkyLibraryDisposed();
    history.reset();
}

// The framework's own idle work comes first; a pending screen change waits for a pass in which
// that returns false. If several screens were requested since the last switch, only the latest is
// shown.
bool StationApp::Idle() {
    if (Application::Idle()) return true;
    if (requestedScreenId != currentScreenId) {
        SwitchScreen();
        return true;
    }
    return false;
}

void StationApp::ScreenShown(Pane* screen) {
    // A null screen, or one that is not a group, gives null here and leaves the bar where it was.
    auto* group = dynamic_cast<framework::PaneGroup*>(screen);
    if (!menuBar || !group || !ShowsMenuBar(group->id)) return;
    group->AddChild(menuBar);
    menuBar->SetVisible(true, 0);
    menuBar->SetEnabled(true, 0);
    menuBar->SetWindow(group->window);
    // The bar is shared by the screens, so its listener has to follow it to the one now shown.
    menuBar->listener = group;
    menuBar->PrepareShow();
}

// Going from A to B pushes A. Back on B then pops A and sets goingBack, so leaving B clears the
// flag and pushes nothing; otherwise Back would bounce between the two. The logo and start-up
// screens are not recorded.
void StationApp::ScreenLeaving(Pane* oldRootPane) {
    if (!oldRootPane) return;
    if (goingBack) {
        goingBack = false;
        return;
    }
    int32_t id = oldRootPane->id;
    if (history && id != kLogoScreenId && id != kStartupScreenId) history->Push(&id);
}

void StationApp::Command(int32_t cmd, int32_t arg) {
    switch (cmd) {
        case kGoToStartScreen: Command(kGoToScreen, startScreenId == -1 ? kLogoScreenId : startScreenId); break;
        case kGoToScreen: requestedScreenId = arg; break;
        case kSetArgumentBlock: {
            // `arg` is a key, not the handle. Once the handle is fetched the key is dropped, and
            // the application owns the block: it frees the one held before, unless the same block
            // is handed in again.
            auto* block = static_cast<framework::HGLOBAL>(CommandObject(arg));
            ForgetCommandArgument(block);
            if (argumentBlock && argumentBlock != block) framework::FreeHandle(argumentBlock);
            argumentBlock = block;
            break;
        }
        case kBack: {
            int32_t previous = 0;
            // With an empty history Back does nothing, and goingBack must stay false or the next
            // real departure would be missing from the history.
            if (history && history->Pop(&previous)) {
                goingBack = true;
                Command(kGoToScreen, previous);
            }
            break;
        }
        case kHelp: Help(arg); break;
        case kEndHelp:
            if (frameWindow) win32::WinHelp(frameWindow->hwnd, nullptr, win32::HELP_QUIT, 0);
            break;
        case kOpenStationFile: OpenStationCommand(); break;
        case kSaveStationFile: SaveStationCommand(); break;
        default: Application::Command(cmd, arg); break;
    }
}

void StationApp::Help(int32_t context) {
    framework::ShowWaitCursor();
    char path[framework::kPathSize];
    if (framework::CallMediaPathResolver(kHelpFile, path) && frameWindow)
        win32::WinHelp(frameWindow->hwnd, path, win32::HELP_CONTEXT, static_cast<uintptr_t>(context));
    framework::SetCursorById(-1);
}

bool StationApp::LoadModuleCatalogue() {
    // Lives on the stack so that its destructor removes the loading picture once the model
    // returns, on success and failure alike.
    LoadingPane picture(*this);
    bool loaded = model_->LoadModuleCatalogue(this, &picture);
    return loaded;
}

bool StationApp::LoadStation(const char* path) { return model_->LoadStation(path); }

bool StationApp::SaveStation(const char* path) { return model_->SaveStation(path); }

// Works in two stages. If the tree already has a module, the user picks a file, and cancelling
// keeps the current station. If the tree is empty, from the outset or after a failed load, the
// default station is loaded without asking.
void StationApp::OpenStationCommand() {
    StationModel& model = *model_;
    if (StationTree::First(model.tree)) {
        if (ShowOpenStationDialog(framework::desktopWindow, model.stationPath, sizeof model.stationPath)) {
            // Repaints what the dialog covered before the load begins.
            if (frameWindow) frameWindow->Update();
            framework::ShowWaitCursor();
            if (!LoadStation(model.stationPath)) framework::ShowErrorArg(10002, model.stationPath);
        }
    }
    // Stops when there is a station to show, or no tree to load one into.
    if (StationTree::First(model.tree) || !model.tree) return;
    char name[256] = "";
    if (win32::LoadString(framework::instanceHandle, kDefaultStationString, name, sizeof name) <= 0)
        std::snprintf(name, sizeof name, "%s", kDefaultStation);
    // The resolver writes straight into stationPath, so the default's path becomes the current one
    // and is also what the error message names.
    if (!framework::CallMediaPathResolver(name, model.stationPath) || !LoadStation(model.stationPath))
        framework::ShowErrorArg(10002, model.stationPath);
}

void StationApp::SaveStationCommand() {
    StationModel& model = *model_;
    // stationPath is both the dialog's starting name and its result, so the choice stays in the
    // model even if saving then fails.
    SaveDialogResult chosen =
        ShowSaveStationDialog(frameWindow ? frameWindow->hwnd : nullptr, model.stationPath, sizeof model.stationPath);
    if (chosen == kSaveCancelled) return;
    // A name that is too long is reported like a failed save, without trying to write the file.
    if (chosen == kSaveTooLong || !SaveStation(model.stationPath)) framework::ShowErrorArg(10003, model.stationPath);
}

// Passes the number to the alert screen in a global memory block and returns the modal result. A
// result of 0, whether from lack of memory or from the screen itself, also brings up error 1005.
int32_t StationApp::ShowAlert(int32_t number) {
    int32_t result = 0;
    framework::HGLOBAL block = framework::AllocHandle(sizeof(int32_t));
    auto* value = block ? static_cast<int32_t*>(framework::LockHandle(block)) : nullptr;
    if (!value) {
        if (block) framework::FreeHandle(block);
    } else {
        *value = number;
        framework::UnlockHandle(block);
        // From here the block belongs to argumentBlock, so it is not freed in this method; only
        // the path where locking failed frees it.
        Command(kSetArgumentBlock, CommandArgument(block));
        result = RunScreenModal(kAlertScreenId, this, nullptr, -1, -1);
    }
    if (result == 0) framework::ShowError(1005);
    return result;
}

// Null before Open has created the work area and again after Close.
RenderView* StationApp::WorkAreaView() { return workArea ? workArea->View() : nullptr; }

}  // namespace station
