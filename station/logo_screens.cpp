/*
 * Plays two movies in turn, each with its own sound resource, and leaves each one on a mouse click
 * or at the end of playback. Both screens work alike: resources and panes are made under small
 * ids, PrepareShow finds them by those ids and joins them, Activate starts playback, and Notify
 * turns the closing event into a screen change for the listener. The second screen also gives up
 * its film and has the application load the module catalogue before it asks for the next screen.
 */
#include "station/logo_screens.h"

#include "framework/media.h"
#include "framework/movie_media.h"
#include "framework/wave_sound.h"
#include "framework/window.h"
#include "station/screen_ids.h"
#include "station/station_app.h"

namespace station {

using framework::LinkedMediaPane;
using framework::Pane;
using framework::TimedMedia;

namespace {

constexpr int32_t kTransitionEffect = 13;
constexpr int32_t kTransitionMs = 1000;
// An event mask has one bit per notification code, so code n is selected by bit n.
constexpr int32_t kMouseDownMask = 1 << framework::kMouseDown;
constexpr int32_t kFinishedMask = 1 << framework::kPlaybackFinished;

// A resource the screen refuses is deleted here, so a false result leaves the caller nothing to
// free. The path is set first, so the resource already has it when the screen receives it.
template <typename M>
bool AddMedia(framework::ResourcePaneGroup& screen, int32_t id, const char* path) {
    auto* media = new M(id);
    media->SetName(path);
    if (screen.AddResource(media)) return true;
    delete media;
    return false;
}

// Takes over the new pane either way: the screen holds it, or it is deleted here.
bool AddPane(framework::ResourcePaneGroup& screen, Pane* pane) {
    if (screen.AddChild(pane)) return true;
    delete pane;
    return false;
}

// The cast is unchecked; it holds because these screens register only movies and wave sounds. An
// unknown id gives null, which the callers test.
TimedMedia* MediaOf(framework::ResourcePaneGroup& screen, int32_t id) {
    return static_cast<TimedMedia*>(screen.FindResource(id));
}

}  // namespace

// ---- Logo ------------------------------------------------------------------------------

Pane* LogoScreen::Create(framework::HGLOBAL) { return new LogoScreen; }

bool LogoScreen::CreatePanes() {
    // The full-window click pane comes after the movie pane, so it lies on top of it.
    return AddPane(*this, new LinkedMediaPane(0, window, this, 170, 90, 300, 300, -1)) &&
           AddPane(*this, new Pane(1, window, this, 0, 0, 640, 480, 1));
}

bool LogoScreen::CreateResources() {
    return AddMedia<framework::MovieMedia>(*this, 0, ":MEDIA:SCREENS:LOGO:ZANORLOG.MOV") &&
           AddMedia<framework::WaveSound>(*this, 1, ":MEDIA:SCREENS:LOGO:ZANORLOG.WAV");
}

bool LogoScreen::PrepareShow() {
    Pane* click = FindChild(1);
    auto* movie = dynamic_cast<LinkedMediaPane*>(FindChild(0));
    TimedMedia* film = MediaOf(*this, 0);
    TimedMedia* sound = MediaOf(*this, 1);
    // Everything is looked up before anything is changed, so a missing part leaves the panes as
    // they were.
    if (!click || !movie || !film || !sound) return false;
    click->SetVisible(true, 0);
    click->SetEnabled(true, 0);
    click->eventMask = kMouseDownMask;
    movie->SetMedia(film, 0, 0);
    // The sound goes on the movie pane itself, so Activate has a single pane to start.
    movie->SetCompanionMedia(sound);
    movie->SetVisible(true, 0);
    movie->eventMask = kFinishedMask;
    if (window) window->SetTransition(kTransitionEffect, kTransitionMs);
    return true;
}

bool LogoScreen::Activate() {
    Pane* movie = FindChild(0);
    if (!movie) return false;
    movie->Start();
    return true;
}

void LogoScreen::Notify(int32_t code, Pane* sender) {
    if (!sender || !listener) return;
    // The pane id is checked along with the code: a click counts only from pane 1, the end of
    // playback only from pane 0.
    if ((code == framework::kMouseDown && sender->id == 1) || (code == framework::kPlaybackFinished && sender->id == 0))
        listener->Command(kGoToScreen, kStartupScreenId);
}

// ---- Start-up movie --------------------------------------------------------------------

Pane* StartupScreen::Create(framework::HGLOBAL) { return new StartupScreen; }

bool StartupScreen::CreatePanes() {
    // Pane 2 has no area and only carries the sound; pane 1 shows the film and takes the click.
    return AddPane(*this, new LinkedMediaPane(2, window, this, 0, 0, 0, 0, 1)) &&
           AddPane(*this, new LinkedMediaPane(1, window, this, 0, 0, 640, 480, 1));
}

bool StartupScreen::CreateResources() {
    return AddMedia<framework::MovieMedia>(*this, 1, ":MEDIA:SCREENS:STARTUP:STARTUP.MOV") &&
           AddMedia<framework::WaveSound>(*this, 2, ":MEDIA:SCREENS:STARTUP:STARTUP.WAV");
}

bool StartupScreen::PrepareShow() {
    auto* movie = dynamic_cast<LinkedMediaPane*>(FindChild(1));
    auto* sound = dynamic_cast<LinkedMediaPane*>(FindChild(2));
    TimedMedia* film = MediaOf(*this, 1);
    TimedMedia* wave = MediaOf(*this, 2);
    if (!movie || !sound || !film || !wave) return false;
    movie->SetMedia(film, 0, 0);
    movie->SetVisible(true, 0);
    movie->SetEnabled(true, 0);
    movie->eventMask = kMouseDownMask | kFinishedMask;
    sound->SetCompanionMedia(wave);
    if (window) window->SetTransition(kTransitionEffect, kTransitionMs);
    return true;
}

bool StartupScreen::Activate() {
    Pane* movie = FindChild(1);
    Pane* sound = FindChild(2);
    if (!movie || !sound) return false;
    // The sound sits in a pane of its own here, so it needs its own start.
    movie->Start();
    sound->Start();
    return true;
}

void StartupScreen::Notify(int32_t code, Pane* sender) {
    if (!sender || sender->id != 1 || (code != framework::kMouseDown && code != framework::kPlaybackFinished)) return;
    // The order matters: the pane stops and lets go of the film before the film is deleted, or it
    // would be left with a pointer to a destroyed resource.
    sender->Stop();
    sender->ClearMedia();
    DeleteResourceById(1);
    if (!listener) return;
    auto* application = dynamic_cast<StationApp*>(framework::theApplication);
    if (application && !application->LoadModuleCatalogue()) listener->Command(framework::kQuit, 0);
    listener->Command(kGoToScreen, kMissionRoomScreenId);
}

}  // namespace station
