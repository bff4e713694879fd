/*
 * Loads one station module's interior at a time and lets the user walk between docked modules.
 * EnterModule loads the scene and VR script named by the module's descriptor, then reads the
 * script rows once for the sound and the doorways. Hovering and clicking read the rows again by
 * hotspot id, so the loaded script is the one table behind tooltips, doorways, screen changes and
 * pop-ups. The module and view last shown live in two globals, written by the destructor and used
 * by Layout, which must build the scene before a module can be entered.
 */
#include "station/interior_view.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "framework/application.h"
#include "framework/avi_video.h"
#include "framework/movie_media.h"
#include "framework/pane_group.h"
#include "framework/pictures.h"
#include "framework/text_controls.h"
#include "framework/window.h"
#include "station/docking_tree.h"
#include "station/media_frame.h"
#include "station/station_services.h"

namespace station {

// Null makes Layout start at the first module of the station tree instead of restoring a view.
ModuleInstance* lastInteriorModule = nullptr;
ViewRecord lastInteriorView{1, 0.0, 0.0, 0.0};

namespace {

constexpr const char* kModelFolder = ":MEDIA:VRMODELS:";
constexpr int32_t kCursorNamed = 6, kCursorPlain = 7;
constexpr int32_t kGoToScreen = 4;

// Forgets the remembered module when the station frees it.
struct RememberedModuleWatcher : StationWatcher {
    void ModuleFreeing(ModuleInstance* freed) override {
        if (freed == lastInteriorModule) lastInteriorModule = nullptr;
    }
} rememberedWatcher;

enum class Keyword { kNone, kSound, kNode, kPicture, kMovie, kMovieOnPicture, kVideoOnPicture, kTextOnPicture, kScreen };

// One row of a VR script, read whole; a row with a missing or non-numeric field is no row.
struct ScriptRow {
    // A word that matches no keyword leaves this at kNone, which Read turns into a refusal.
    Keyword keyword = Keyword::kNone;
    int32_t id = 0;
    char path[256] = "";
    char second[256] = "";  // the movie, video or text of a pop-up on a picture
    char text[1024] = "";   // a screen change's tooltip
    int32_t n[8] = {};      // x, y, width, height, then the inner x, y, width, height
    int32_t number = 0;     // a doorway's port, a screen change's screen
    bool loop = false;

    // A sound row has its keyword in column 0 and no id; other rows have the id in column 0 and
    // the keyword in column 1. So a row of 3, NODE, 2 gives id 3 and number 2. After a false
    // return the fields may be partly filled and must not be used.
    bool Read(framework::ListFile& script, int32_t line) {
        char word[32];
        script.GetField(line, 0, word, sizeof word);
        if (std::strcmp(word, "SND") == 0) {
            keyword = Keyword::kSound;
            return Text(script, line, 1, path, sizeof path);
        }
        if (!Int(script, line, 0, id)) return false;
        script.GetField(line, 1, word, sizeof word);
        static const struct {
            const char* word;
            Keyword keyword;
        } kWords[] = {{"NODE", Keyword::kNode},
                      {"PICT", Keyword::kPicture},
                      {"MOOV", Keyword::kMovie},
                      {"MVBKGR", Keyword::kMovieOnPicture},
                      {"AVBKGR", Keyword::kVideoOnPicture},
                      {"TXBKGR", Keyword::kTextOnPicture},
                      {"GOSCR", Keyword::kScreen}};
        for (const auto& w : kWords)
            if (std::strcmp(word, w.word) == 0) keyword = w.keyword;
        switch (keyword) {
            case Keyword::kNode:
                return Int(script, line, 2, number);
            case Keyword::kScreen:
                // The tooltip is not checked, so a screen change with an empty text still counts
                // as a row.
                script.GetField(line, 3, text, sizeof text);
                return Int(script, line, 2, number);
            case Keyword::kPicture:
                return Text(script, line, 2, path, sizeof path) && Ints(script, line, 3, 4, n);
            case Keyword::kMovie:
                loop = Loop(script, line, 7);
                return Text(script, line, 2, path, sizeof path) && Ints(script, line, 3, 4, n);
            case Keyword::kMovieOnPicture:
            case Keyword::kVideoOnPicture:
            case Keyword::kTextOnPicture:
                // Column 2 is the picture and 3 to 6 its rectangle; column 7 is the inner medium,
                // 8 to 11 its rectangle, and 12 the optional loop word. The inner rectangle lands
                // in n[4] to n[7].
                loop = Loop(script, line, 12);
                return Text(script, line, 2, path, sizeof path) && Ints(script, line, 3, 4, n) &&
                       Text(script, line, 7, second, sizeof second) && Ints(script, line, 8, 4, n + 4);
            default:
                return false;
        }
    }

    // The whole field must be a decimal number: "12" gives 12, while "12a" stops at the letter and
    // is refused, as is an empty field. A refusal leaves `out` unchanged.
    static bool Int(framework::ListFile& script, int32_t line, int32_t column, int32_t& out) {
        char field[32];
        script.GetField(line, column, field, sizeof field);
        char* end = nullptr;
        const long v = std::strtol(field, &end, 10);
        if (!field[0] || *end || v < INT32_MIN || v > INT32_MAX) return false;
        out = static_cast<int32_t>(v);
        return true;
    }
    // Stops at the first bad column, with the earlier values already written.
    static bool Ints(framework::ListFile& script, int32_t line, int32_t first, int32_t count, int32_t* out) {
        for (int32_t i = 0; i < count; ++i)
            if (!Int(script, line, first + i, out[i])) return false;
        return true;
    }
    // An empty field counts as missing.
    static bool Text(framework::ListFile& script, int32_t line, int32_t column, char* out, int32_t size) {
        script.GetField(line, column, out, size);
        return out[0] != '\0';
    }
    static bool Loop(framework::ListFile& script, int32_t line, int32_t column) {
        char field[16];
        script.GetField(line, column, field, sizeof field);
        return std::strcmp(field, "LOOP") == 0;
    }
};

// The slot of a port number of the script; -1 outside the slots.
int32_t PortSlot(int32_t portNumber) {
    // Script ports count from 1 and slots from 0: port 3 is slot 2, while ports 1 and 0 both give
    // slot 0. A negative number passes through unchanged and fails the range test.
    const int32_t slot = portNumber >= 1 ? portNumber - 1 : portNumber;
    return slot >= 0 && slot < kPortSlots ? slot : -1;
}

// A pop-up that Escape closes as well as a click outside, for pop-ups that leave no outside.
template <class Base>
class Popup : public Base {
public:
    using Base::Base;
    void KeyDown(int32_t virtualKey, int32_t modifiers) override {
        if (virtualKey == win32::VK_ESCAPE)
            this->CancelModal();
        else
            Base::KeyDown(virtualKey, modifiers);
    }
};

// A text on a picture: the text goes to its pane once the pop-up's own window is set, so that
// it is measured and drawn there and not in the window under the pop-up.
class TextPopup : public Popup<framework::PaneGroup> {
public:
    using Popup::Popup;
    // Frees the text of a pop-up that is deleted before it is shown, as RunPopup does when there
    // is no application.
    ~TextPopup() override {
        if (pending) framework::FreeHandle(pending);
    }
    bool PrepareShow() override {
        if (textPane) textPane->SetText(pending, length);
        // The pane has taken the block, so the destructor must no longer free it.
        pending = nullptr;
        return Popup::PrepareShow();
    }
    framework::ScrollingTextPane* textPane = nullptr;
    win32::HGLOBAL pending = nullptr;
    int32_t length = 0;
};

// " text " cut so that it fits `size` with its terminator.
void Padded(char* buffer, int32_t size, const char* text) {
    // Two spaces and the terminator need three bytes; anything smaller gets an empty string. With
    // a size of 20 at most 17 characters of the text are kept.
    if (size < 3) {
        if (size > 0) buffer[0] = '\0';
        return;
    }
    std::snprintf(buffer, static_cast<size_t>(size), " %.*s ", size - 3, text);
}

void ModelPath(framework::Resource& resource, const char* file) {
    char path[256];
    std::snprintf(path, sizeof path, "%s%s", kModelFolder, file);
    resource.SetName(path);
}

}  // namespace

InteriorView::InteriorView(int32_t id, framework::Window* window, framework::CommandTarget* listener, int32_t x,
                           int32_t y, int32_t width, int32_t height, int32_t cursorId)
    : VRView(id, window, listener, x, y, width, height, cursorId) {
    // Registering lets ModuleFreeing clear `module` before the pointer goes stale.
    if (Services()) Services()->Model().AddWatcher(this);
}

// The view is recorded while the scene still exists. If no module is current, null is remembered
// and the next view starts afresh.
InteriorView::~InteriorView() {
    lastInteriorModule = module;
    GetViewRecord(lastInteriorView);
    if (Services()) {
        StationModel& station = Services()->Model();
        station.RemoveWatcher(this);
        // Removing before adding keeps a single registration however many views have been closed.
        // The watcher outlives the view, because the remembered pointer does too.
        station.RemoveWatcher(&rememberedWatcher);
        station.AddWatcher(&rememberedWatcher);
    }
    // The base class's pointer goes first, so that it does not refer to a deleted scene.
    model = nullptr;
    delete scene;
    DeleteSound();
}

// With `module` null, NeighbourAt finds nothing at any port, so clicking a doorway merely disables
// it.
void InteriorView::ModuleFreeing(ModuleInstance* freed) {
    if (freed == module) module = nullptr;
}

// The pointer is cleared after the deletion, so calling this again without a sound does nothing.
void InteriorView::DeleteSound() {
    if (!sound) return;
    sound->Stop();
    delete sound;
    sound = nullptr;
}

// May run more than once: the old sound and scene are dropped before new ones are made. The base
// class's layout comes last, once the model is set and a module has been entered; a module that
// does not load makes the whole layout fail.
bool InteriorView::Layout() {
    DeleteSound();
    model = nullptr;
    delete scene;
    scene = new framework::Anim3DMedia;
    SetModel(scene);
    bool loaded;
    if (!lastInteriorModule) {
        StationTree* tree = Services() ? Services()->Model().tree : nullptr;
        // An empty tree gives no first node, and so no interior to show.
        StationNode* first = StationTree::First(tree);
        loaded = first && LoadModule(NodeModule(first), nullptr);
    } else {
        loaded = RestoreModule(lastInteriorModule);
    }
    if (!loaded) return false;
    return VRView::Layout();
}

ModuleInstance* InteriorView::NeighbourAt(int32_t portNumber) {
    const int32_t slot = PortSlot(portNumber);
    if (!module || slot < 0) return nullptr;
    const ModulePort* port = module->portSet.ports[slot];
    return port ? port->PartnerModule() : nullptr;
}

// The old sound, scene and script are gone before the new module is checked, so a false return
// does not bring the previous interior back. `module` is set before the rows are read because
// NeighbourAt looks up ports in it. Neither the view nor the sound is started here; LoadModule and
// RestoreModule do that in their own ways.
bool InteriorView::EnterModule(ModuleInstance* next, ModuleInstance* origin, int32_t& startView) {
    DeleteSound();
    startView = 0;
    if (!scene) return false;
    scene->Unload();
    script.Unload();
    scene->SetName("");
    script.SetName("");
    module = next;
    if (!module || !module->descriptor) return false;
    const ModuleDescriptor& d = *module->descriptor;
    if (!d.sceneFile[0] || !d.scriptFile[0]) return false;
    ModelPath(*scene, d.sceneFile);
    if (!scene->Load()) return false;
    ModelPath(script, d.scriptFile);
    if (!script.Load()) return false;
    // Bits that a doorway cleared in the last module must not stay dead here.
    EnableAllHotspots();
    bool foundWayBack = false;
    for (int32_t line = 0; line < script.LineCount(); ++line) {
        ScriptRow row;
        if (!row.Read(script, line)) continue;
        if (row.keyword == Keyword::kSound) {
            // The first sound that loads is kept. A failed load leaves `sound` null, so a later
            // sound row still gets its turn.
            if (sound) continue;
            sound = new framework::WaveSound;
            sound->SetName(row.path);
            if (!sound->Load()) {
                delete sound;
                sound = nullptr;
                continue;
            }
            sound->SetLoop(true);
        } else if (row.keyword == Keyword::kNode) {
            ModuleInstance* neighbour = NeighbourAt(row.number);
            // A doorway is live only when a module is docked there and has an interior to enter.
            EnableHotspot(row.id, neighbour && neighbour->HasVRModel());
            // The first doorway leading back to `origin` decides the starting view. If port 2 of
            // this module holds the origin, startView becomes 2; without an origin or a match it
            // stays 0.
            if (origin && neighbour == origin && !foundWayBack) {
                startView = row.number;
                foundWayBack = true;
            }
        }
    }
    // Drops the angles and zoom left from the last module; the callers then place the view.
    yaw = pitch = 0.0;
    focal = 400.0;
    return true;
}

// Enters by a doorway: the view follows from `origin`, and the sound starts once the view is
// placed.
bool InteriorView::LoadModule(ModuleInstance* next, ModuleInstance* origin) {
    int32_t startView = 0;
    if (!EnterModule(next, origin, startView)) return false;
    GoToView(startView);
    if (sound) sound->Start();
    return true;
}

// No origin is passed, because the recorded view and not a doorway decides where the user stands.
bool InteriorView::RestoreModule(ModuleInstance* remembered) {
    int32_t startView = 0;
    if (!EnterModule(remembered, nullptr, startView)) return false;
    SetViewRecord(lastInteriorView);
    if (sound) sound->Start();
    return true;
}

// Returns a cursor number and fills the tooltip, or returns -1 for a doorway without a usable
// neighbour, which is disabled on the spot. Pop-up rows match neither test below, so they get the
// plain cursor and an empty text unless a later row with the same id is a doorway or screen
// change.
int32_t InteriorView::GetHotspotText(int32_t hotspotId, char* buffer, int32_t size) {
    if (!buffer || size < 1) return kCursorPlain;
    buffer[0] = '\0';
    for (int32_t line = 0; line < script.LineCount(); ++line) {
        ScriptRow row;
        if (!row.Read(script, line) || row.id != hotspotId) continue;
        if (row.keyword == Keyword::kNode) {
            ModuleInstance* neighbour = NeighbourAt(row.number);
            if (!neighbour || !neighbour->descriptor) {
                EnableHotspot(hotspotId, false);
                return -1;
            }
            Padded(buffer, size, neighbour->descriptor->displayName);
            return kCursorNamed;
        }
        if (row.keyword == Keyword::kScreen) {
            Padded(buffer, size, row.text);
            return kCursorNamed;
        }
    }
    return kCursorPlain;
}

// The first row with the hotspot's id decides what happens; later rows with the same id are not
// reached.
void InteriorView::HotspotClicked(int32_t hotspotId) {
    for (int32_t line = 0; line < script.LineCount(); ++line) {
        ScriptRow row;
        // Sound rows keep the default id 0, so without this test a click on hotspot 0 could stop
        // at one.
        if (!row.Read(script, line) || row.keyword == Keyword::kSound || row.id != hotspotId) continue;
        if (row.keyword == Keyword::kNode) {
            if (ModuleInstance* neighbour = NeighbourAt(row.number)) {
                // `module` is passed by value, so EnterModule can replace the member and still
                // recognise the module just left.
                LoadModule(neighbour, module);
                Render();
                Redraw(nullptr);
            } else {
                EnableHotspot(hotspotId, false);
            }
        } else if (row.keyword == Keyword::kScreen) {
            if (listener) listener->Command(kGoToScreen, row.number);
        } else {
            ShowPopup(line);
        }
        // The loop must end here: after a walk `script` holds the new module's rows, and going on
        // would match the old id against them.
        return;
    }
}

// Takes over the pop-up: the caller does not delete it, and without an application it is deleted
// here unshown.
void InteriorView::RunPopup(framework::Pane* popup, int32_t x, int32_t y) {
    if (sound) sound->Stop();
    if (framework::theApplication)
        framework::theApplication->RunPaneModal(window, this, popup, x, y);
    else
        delete popup;
    if (sound) sound->Start();
}

// The media belong to this function and the panes only point to them. That works because RunPopup
// returns after the modal run, so the media outlive their use. An early return before a pop-up is
// made just releases what was loaded.
void InteriorView::ShowPopup(int32_t line) {
    ScriptRow row;
    if (!row.Read(script, line)) return;
    const int32_t x = row.n[0], y = row.n[1], w = row.n[2], h = row.n[3];
    framework::ShowWaitCursor();
    auto picture = std::make_unique<framework::PictPicture>();
    // A plain movie row has its movie in `path`, so there is no picture to load.
    if (row.keyword != Keyword::kMovie) {
        picture->SetName(row.path);
        if (!picture->Load()) return;
    }
    // Puts the background and the inner pane into the group, both shown and enabled. The inner
    // pane is made without a parent, since its group does not exist until this call.
    auto pictureGroup = [&](framework::PaneGroup* group, framework::Pane* inner) {
        auto* background = new framework::Pane(1, window, group, 0, 0, w, h, -1);
        background->SetMedia(picture.get(), 0, 0);
        for (framework::Pane* pane : {background, inner}) {
            pane->SetVisible(true, 0);
            pane->SetEnabled(true, 0);
            group->AddChild(pane);
        }
        return group;
    };
    switch (row.keyword) {
        case Keyword::kPicture: {
            // Built at 0, 0; the row's position is passed to RunPopup instead.
            auto* pane = new Popup<framework::Pane>(0, window, this, 0, 0, w, h, -1);
            pane->SetMedia(picture.get(), 0, 0);
            RunPopup(pane, x, y);
            break;
        }
        case Keyword::kMovie: {
            auto movie = std::make_unique<framework::MovieMedia>();
            movie->SetName(row.path);
            if (!movie->Load()) return;
            movie->SetLoop(row.loop);
            auto* frame = new Popup<MediaFrame>(0, window, this, 0, 0, w, h, -1);
            frame->SetMedia(movie.get(), 0, 0);
            RunPopup(frame, x, y);
            break;
        }
        case Keyword::kMovieOnPicture:
        case Keyword::kVideoOnPicture: {
            // Both kinds share the rest of the case through their common base; only the class that
            // reads the file differs.
            std::unique_ptr<framework::TimedMedia> movie;
            if (row.keyword == Keyword::kMovieOnPicture)
                movie = std::make_unique<framework::MovieMedia>();
            else
                movie = std::make_unique<framework::AviVideo>();
            movie->SetName(row.second);
            if (!movie->Load()) return;
            movie->SetLoop(row.loop);
            auto* frame = new MediaFrame(2, window, nullptr, row.n[4], row.n[5], row.n[6], row.n[7], -1);
            frame->SetMedia(movie.get(), 0, 0);
            RunPopup(pictureGroup(new Popup<framework::PaneGroup>(0, window, this, 0, 0, w, h), frame), x, y);
            break;
        }
        case Keyword::kTextOnPicture: {
            framework::TextFileResource text;
            text.SetName(row.second);
            if (!text.Load()) return;
            auto* pane = new framework::ScrollingTextPane(2, window, nullptr, row.n[4], row.n[5], row.n[6], row.n[7],
                                                          15, 15);
            if (!pane->CreatePanes()) {
                // No group holds the pane yet, so it has to be deleted by hand.
                delete pane;
                return;
            }
            pane->SetFont(2, 0, 12);
            pane->SetTextColor({0, 0xFFFF, 0});
            pane->SetBackgroundColor({0, 0, 0});
            auto* group = new TextPopup(0, window, this, 0, 0, w, h);
            // The pane, block and length must be set before RunPopup, because PrepareShow passes
            // them on when the pop-up is shown.
            group->textPane = pane;
            group->pending = text.text;
            group->length = text.length;
            // Cleared so that the text resource does not free the block when it goes out of scope.
            text.text = nullptr;  // the pop-up's now
            RunPopup(pictureGroup(group, pane), x, y);
            break;
        }
        default:
            break;
    }
    picture.reset();
    framework::SetMouseMovedFlag(true);
}

}  // namespace station
