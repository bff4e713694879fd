// Movies through the movie library's controllers: frames, times, the end of a play, looping,
// the controller table and the volume, against movies and frames FFmpeg's command line makes.
#include "framework/movie_media.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/application.h"
#include "framework/avi_video.h"
#include "framework/media.h"
#include "framework/media_control_bar.h"
#include "framework/pane_group.h"
#include "framework/pictures.h"
#include "framework/registry.h"
#include "framework/report.h"
#include "framework/settings.h"
#include "framework/wave_sound.h"
#include "framework/window.h"
#include "platform/win32/display.h"
#include "platform/win32/gdi.h"
#include "platform/win32/kernel.h"
#include "platform/winmm/mci.h"
#include "platform/winmm/wave_out.h"
#include "framework/tests/media_fixture.h"
#include "testing/movie_files.h"
#include "testing/pict_files.h"
#include "testing/temp_folder.h"

using namespace framework;
using testing_support::MovieSpec;
using testing_support::To565;

namespace {

std::string TestFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }

class Movies : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KV3_BACKEND", "headless", 1);
        win32::WaveOutputShutdown();
        win32::HeadlessSetWaveDevices({win32::HeadlessWaveDevice{}});
        win32::HeadlessClearWavePlays();
        ASSERT_TRUE(LoadStrings());
        quitting = false;
        media_fixture::Messages().clear();
        media_fixture::MediaFolder() = &media;
        win32::SetMessageBoxHandler(media_fixture::Record);
        SetMediaPathResolver(media_fixture::Resolve);
        win32::SetProgramPathForTest((TestFolder() + "/../app/KV3").c_str());
        ASSERT_EQ(QuickTimeInitialize(), 0);
        ASSERT_TRUE(QuickTimeEnterMovies());
        ASSERT_TRUE(SelectWaveDevice());
        SetWaveVolume(65535);
        win32::SetScreenMode(640, 480, 16);
        ASSERT_TRUE(RegisterWindowClasses(nullptr));
        window = std::make_unique<Window>();
        ASSERT_TRUE(window->Create(kPopupClass, "", win32::WS_POPUP | win32::WS_VISIBLE, 0, 0, 640, 480, nullptr, 0,
                                   nullptr, nullptr));
        ASSERT_TRUE(window->CreateBackBuffer());
        Pump();
        win32::SetSteppingClock(10000, 0);
    }
    void TearDown() override {
        window.reset();
        UnregisterWindowClasses(nullptr);
        QuickTimeExitMovies();
        QuickTimeTerminate();
        win32::SetRealClock();
        win32::SetProgramPathForTest(nullptr);
        win32::SetMessageBoxHandler(nullptr);
        SetMediaPathResolver(nullptr);
        media_fixture::MediaFolder() = nullptr;
        win32::WaveOutputShutdown();
        unsetenv("KV3_BACKEND");
    }
    void Pump() {
        win32::MSG msg;
        while (win32::PeekMessage(&msg, nullptr, 0, 0, win32::PM_REMOVE)) win32::DispatchMessage(&msg);
    }
    std::string Write(const MovieSpec& spec) {
        EXPECT_TRUE(testing_support::WriteMovie(media.path(), spec));
        return media / spec.file;
    }
    // A loaded movie shown in the window at `at`.
    std::unique_ptr<MovieMedia> Load(const std::string& file, const Rect& at = {0, 0, 64, 48}) {
        auto movie = std::make_unique<MovieMedia>(1);
        movie->SetName((":" + file).c_str());
        EXPECT_TRUE(movie->Load()) << (media_fixture::Messages().empty() ? "" : media_fixture::Messages().back());
        movie->SetRect(window.get(), at);
        return movie;
    }
    void Tick(uint32_t now) { win32::SetSteppingClock(now, 0); }
    // The screen's 5-6-5 pixels of a 64 x 48 area.
    std::vector<uint32_t> Screen(int x, int y) {
        std::vector<uint32_t> all(640 * 480), out;
        win32::ReadScreenRgb(all.data());
        for (int row = y; row < y + 48; ++row)
            for (int col = x; col < x + 64; ++col) out.push_back(To565(all[row * 640 + col]));
        return out;
    }
    std::vector<uint32_t> Reference(const std::string& path, int frame) {
        std::vector<uint32_t> out;
        for (uint32_t c : testing_support::ReferenceFrame(path, frame, 64, 48)) out.push_back(To565(c));
        return out;
    }
    // The movie's picture drawn by the media into the screen at (x, y).
    std::vector<uint32_t> Drawn(MovieMedia& movie, int x, int y) {
        Port port;
        port.dc = win32::GetScreenDC();
        EXPECT_TRUE(movie.Draw(port, x, y, 64, 48, 0, 0, nullptr));
        win32::DeleteDC(port.dc);
        port.dc = nullptr;
        return Screen(x, y);
    }

    testing_support::TempFolder media;
    std::unique_ptr<Window> window;
};

int Worst(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int worst = a.size() == b.size() ? 0 : 99;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        int d[] = {std::abs(int(a[i] >> 11) - int(b[i] >> 11)), std::abs(int(a[i] >> 5 & 63) - int(b[i] >> 5 & 63)),
                   std::abs(int(a[i] & 31) - int(b[i] & 31))};
        worst = std::max({worst, d[0], d[1], d[2]});
    }
    return worst;
}

}  // namespace

// The frame after positions and steps either way across the keyframe at 5 is FFmpeg's own;
// times come in the movie's own scale.
TEST_F(Movies, PositionsAndStepsShowFfmpegsFrames) {
    struct Case {
        MovieSpec spec;
        int tolerance;
    };
    const Case cases[] = {
        {{"C.MOV", {"-c:v", "cinepak"}, {}, 64, 48, 2, {"-movie_timescale", "600"}}, 0},
        {{"A.MOV", {"-c:v", "qtrle"}, {}, 64, 48, 2, {"-movie_timescale", "1000"}}, 0},
        {{"V.MOV", {"-c:v", "rpza", "-pix_fmt", "rgb555be"}, {}}, 0},
        {{"G.MOV", {"-c:v", "smc", "-pix_fmt", "pal8"}, {}}, 0},
        {{"J.MOV", {"-c:v", "mjpeg", "-vtag", "jpeg"}, {}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec.file);
        std::string path = Write(c.spec);
        auto movie = Load(c.spec.file);
        EXPECT_EQ(movie->GetDuration(), testing_support::ProbeDurationMs(path));
        struct Move {
            int ms;  // -1: a step forward, -2: a step back
            int frame;
        };
        for (Move m : {Move{700, 7}, {-2, 6}, {-2, 5}, {-2, 4}, {-1, 5}, {1250, 12}, {-1, 13}, {0, 0}, {1999, 19}}) {
            if (m.ms == -1) movie->StepForward();
            else if (m.ms == -2) movie->StepBackward();
            else movie->SetPosition(m.ms);
            if (m.ms >= 0 && m.ms % 50 == 0) {
                EXPECT_EQ(movie->GetPosition(), m.ms);
            }
            EXPECT_LE(Worst(Drawn(*movie, 200, 100), Reference(path, m.frame)), c.tolerance) << m.ms << " " << m.frame;
        }
        movie->SetPosition(-5);
        EXPECT_EQ(movie->GetPosition(), 0);
        movie->SetPosition(1 << 30);
        EXPECT_EQ(movie->GetPosition(), movie->GetDuration());
    }
}

// A play runs by the tick count, draws its frames into the window at the controller's place,
// ends once, and from the end starts again; a looping play never ends.
TEST_F(Movies, PlaysEndsOnceAndLoops) {
    std::string path = Write({"P.MOV", {"-c:v", "qtrle"}, {}});
    // The pane at 103: the controller is made at 100.
    auto movie = Load("P.MOV", {103, 40, 167, 88});
    ASSERT_TRUE(movie->Start());
    EXPECT_TRUE(movie->IsPlaying());
    Tick(10000 + 730);
    EXPECT_FALSE(movie->Poll());
    EXPECT_EQ(movie->GetPosition(), 730);
    EXPECT_EQ(Screen(100, 40), Reference(path, 7));
    movie->SetRect(window.get(), {103, 40, 167, 88});
    Tick(10000 + 850);
    EXPECT_FALSE(movie->Poll());
    EXPECT_EQ(Screen(103, 40), Reference(path, 8));
    Tick(10000 + 2500);
    EXPECT_FALSE(movie->Poll());  // the idle that finds the end
    EXPECT_TRUE(movie->Poll());
    EXPECT_FALSE(movie->IsPlaying());
    EXPECT_EQ(movie->GetPosition(), 2000);
    for (TimedMedia* media : playingMedia) EXPECT_NE(media, movie.get());
    // Drawn while stopped: the frame of the time it stands at.
    EXPECT_EQ(Drawn(*movie, 300, 300), Reference(path, 19));

    ASSERT_TRUE(movie->Start());  // from the end: from the start again
    Tick(10000 + 2500 + 50);
    EXPECT_EQ(movie->GetPosition(), 50);
    movie->SetLoop(true);
    for (uint32_t t = 10000 + 2500; t < 10000 + 2500 + 9000; t += 250) {
        Tick(t);
        ASSERT_FALSE(movie->Poll()) << t;
    }
    EXPECT_TRUE(movie->IsPlaying());
    Tick(10000 + 2500 + 9000 + 700);  // 9.7 s after a start at 0: 1.7 s into the fifth round
    EXPECT_FALSE(movie->Poll());
    EXPECT_EQ(movie->GetPosition(), 1700);
    movie->Stop();
    EXPECT_FALSE(movie->IsPlaying());
}

// One slot per controller however often it is started; ten controllers fill the table and
// an eleventh is refused while its movie still becomes active.
TEST_F(Movies, TheControllerTableHoldsTenControllersOnceEach) {
    Write({"T.MOV", {"-c:v", "qtrle"}, {}, 64, 48, 1});
    std::vector<std::unique_ptr<MovieMedia>> movies;
    movies.push_back(Load("T.MOV"));
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(movies[0]->Start());
        movies[0]->Stop();
    }
    for (int i = 1; i < 10; ++i) {
        movies.push_back(Load("T.MOV"));
        movies.back()->Activate();
    }
    auto eleventh = Load("T.MOV");
    EXPECT_FALSE(RegisterMovieController(eleventh->controller));
    eleventh->Activate();
    EXPECT_TRUE(eleventh->active);
    EXPECT_TRUE(RegisterMovieController(movies[3]->controller));  // already there
    movies[3]->Deactivate();
    EXPECT_TRUE(RegisterMovieController(eleventh->controller));
}

// The volume commands reach the sound track of a playing movie: step 18724 is 73 of 255.
TEST_F(Movies, TheVolumeReachesTheSoundTrack) {
    std::string path = Write({"S.MOV", {"-c:v", "qtrle"}, {"-c:a", "pcm_s16be"}});
    std::vector<int16_t> want = testing_support::ReferenceSound(path);
    Application app;
    ASSERT_TRUE(app.InitQuickTime());
    auto movie = Load("S.MOV");
    movie->Activate();
    SetWaveVolume(10000);
    app.Command(kVolumeUp, 0);  // to 18724
    win32::HeadlessClearWavePlays();
    ASSERT_TRUE(movie->Start());
    Tick(10000 + 500);
    movie->Stop();
    auto plays = win32::HeadlessWavePlays();
    ASSERT_FALSE(plays.empty());
    const auto& bytes = plays.back().bytes;
    ASSERT_EQ(bytes.size(), 11025u * 2);
    const int64_t v = 73 * 257;
    for (size_t i = 0; i < bytes.size() / 2; ++i) {
        int16_t s;
        std::memcpy(&s, &bytes[2 * i], 2);
        ASSERT_EQ(s, static_cast<int16_t>(want[i] * v / 65535)) << i;
    }
}

TEST_F(Movies, MoviesThatDoNotDecodeFailWithoutAMessage) {
    auto movie = std::make_unique<MovieMedia>(1);
    movie->SetName(":MISSING.MOV");
    EXPECT_FALSE(movie->Load());
    ASSERT_EQ(media_fixture::Messages().size(), 1u);
    EXPECT_EQ(media_fixture::Messages()[0], "Cannot find file: :MISSING.MOV");
    media_fixture::Messages().clear();

    Write({"W.MOV", {"-c:v", "cinepak"}, {"-c:a", "adpcm_ima_qt"}, 64, 48, 2, {"-movflags", "+faststart"}});
    std::string bytes = media.Read("W.MOV");
    // A time scale of 0 in the movie header.
    std::string zero = bytes;
    size_t mvhd = zero.find("mvhd");
    ASSERT_NE(mvhd, std::string::npos);
    std::memset(&zero[mvhd + 4 + 12], 0, 4);
    media.Write("ZERO.MOV", zero);
    media.Write("TEXT.MOV", std::string(4000, 't'));
    for (const char* name : {":ZERO.MOV", ":TEXT.MOV"}) {
        movie->SetName(name);
        EXPECT_FALSE(movie->Load()) << name;
        EXPECT_EQ(movie->movie, nullptr);
    }
    // Cut anywhere: it fails, or plays what decodes and ends.
    for (size_t cut = 0; cut < bytes.size(); cut += bytes.size() / 17 + 1) {
        media.Write("CUT.MOV", bytes.substr(0, cut));
        movie->SetName(":CUT.MOV");
        if (!movie->Load()) continue;
        movie->SetRect(window.get(), {0, 0, 64, 48});
        Tick(20000);
        if (!movie->Start()) continue;
        Tick(20000 + 5000);
        movie->Poll();
        EXPECT_TRUE(movie->Poll());
    }
    EXPECT_TRUE(media_fixture::Messages().empty());
}

// ---- Video files through the media control interface ---------------------------------------

TEST_F(Movies, AviVideoPlaysPlacedOnAFourPixelBoundary) {
    AviVideo closed(2);
    EXPECT_EQ(closed.GetPosition(), 0);
    EXPECT_EQ(closed.GetDuration(), 0);
    EXPECT_FALSE(closed.Start());
    Port none;
    EXPECT_TRUE(closed.Draw(none, 0, 0, 10, 10, 0, 0, nullptr));

    for (const MovieSpec& spec : {MovieSpec{"V1.AVI", {"-c:v", "msvideo1"}, {"-c:a", "pcm_u8"}},
                                  MovieSpec{"CP.AVI", {"-c:v", "cinepak"}, {"-c:a", "pcm_s16le"}},
                                  MovieSpec{"RAW.AVI", {"-c:v", "rawvideo", "-pix_fmt", "bgr24"}, {}}}) {
        SCOPED_TRACE(spec.file);
        std::string path = Write(spec);
        AviVideo video(3);
        video.SetName((":" + spec.file).c_str());
        ASSERT_TRUE(video.Load());
        video.SetRect(window.get(), {21, 60, 85, 108});
        EXPECT_EQ(video.GetDuration(), testing_support::ProbeDurationMs(path));
        Tick(20000);
        ASSERT_TRUE(video.Start());
        EXPECT_TRUE(video.IsPlaying());
        Tick(20000 + 450);
        Pump();
        EXPECT_EQ(Screen(20, 60), Reference(path, 4));
        EXPECT_FALSE(video.Poll());
        Tick(20000 + 2100);
        EXPECT_TRUE(video.Poll());
        EXPECT_FALSE(video.Poll());
        EXPECT_EQ(video.GetPosition(), 2000);
        // From the end: from the start again.
        Tick(30000);
        ASSERT_TRUE(video.Start());
        Tick(30000 + 1230);
        EXPECT_EQ(video.GetPosition(), 1230);
        video.Stop();
        video.StepBackward();
        EXPECT_EQ(video.GetPosition(), 1100);
        video.StepForward();
        video.StepForward();
        EXPECT_EQ(video.GetPosition(), 1300);
        Port port;
        port.dc = win32::GetScreenDC();
        win32::SetViewportOrgEx(port.dc, 300, 200, nullptr);
        EXPECT_TRUE(video.Draw(port, -280, -140, 64, 48, 0, 0, nullptr));  // the pane's place on the screen
        win32::DeleteDC(port.dc);
        EXPECT_EQ(Screen(20, 60), Reference(path, 13));
    }
}

TEST_F(Movies, AviVideoRefusedByAFullTableStopsTheDevice) {
    Write({"F.AVI", {"-c:v", "msvideo1"}, {}});
    AviVideo video(4);
    video.SetName(":F.AVI");
    ASSERT_TRUE(video.Load());
    video.SetLoop(true);
    TimedMedia others[kTableSlots];
    for (TimedMedia& other : others) ASSERT_TRUE(RegisterPlayingMedia(&other));
    EXPECT_FALSE(video.Start());
    EXPECT_FALSE(video.IsPlaying());
    win32::MCI_STATUS_PARMS status{0, 0, win32::MCI_STATUS_MODE, 0};
    ASSERT_EQ(win32::mciSendCommandA(video.deviceId, win32::MCI_STATUS, win32::MCI_STATUS_ITEM,
                                     reinterpret_cast<win32::DWORD_PTR>(&status)),
              0u);
    EXPECT_EQ(status.dwReturn, win32::MCI_MODE_STOP);
    for (TimedMedia& other : others) UnregisterPlayingMedia(&other);
    // Looping, it never ends by itself.
    ASSERT_TRUE(video.Start());
    for (uint32_t t = 10000; t < 20000; t += 300) {
        Tick(t);
        ASSERT_FALSE(video.Poll());
    }
    video.SetName(":MISSING.AVI");
    EXPECT_FALSE(video.Load());
    EXPECT_EQ(media_fixture::Messages().back(), "Cannot find file: :MISSING.AVI");
    media.Write("BAD.AVI", "RIFF");
    video.SetName(":BAD.AVI");
    media_fixture::Messages().clear();
    EXPECT_FALSE(video.Load());
    EXPECT_TRUE(media_fixture::Messages().empty());
}

// ---- The media control bar -------------------------------------------------------------------

namespace {

struct Listener : CommandTarget {
    std::vector<int32_t> events;
    void Command(int32_t, int32_t) override {}
    void Notify(int32_t code, Pane*) override { events.push_back(code); }
};

// The bar's strip: each piece one colour (exact in 5-6-5), the thumbs with a white column
// that their mask leaves out.
constexpr uint32_t kPlay = 0xF80000, kPause = 0x00FC00, kThumbColour = 0x00FCF8, kDragged = 0xF800F8,
                   kTrack = 0x202020;

testing_pict::Rgb Strip() {
    struct Piece {
        int x, width;
        uint32_t colour;
    };
    const Piece pieces[] = {{0, 16, kPlay},        {17, 16, 0x800000},   {34, 16, kPause},     {51, 16, 0x008000},
                            {68, 15, 0x0000F8},    {84, 15, 0x000080},   {100, 16, 0xF8FC00},  {117, 16, 0x808000},
                            {134, 10, kThumbColour}, {145, 10, kDragged}, {156, 5, 0x404040},   {162, 5, 0x808080},
                            {168, 50, kTrack}};
    testing_pict::Rgb strip{218, 16, std::vector<uint32_t>(218 * 16, 0xFFFFFF)};
    for (const Piece& p : pieces)
        for (int y = 0; y < 16; ++y)
            for (int x = p.x; x < p.x + p.width; ++x)
                strip.pixels[y * 218 + x] = (p.width == 10 && x == p.x) ? 0xFFFFFF : p.colour;
    return strip;
}

}  // namespace

class Bar : public Movies {
protected:
    void SetUp() override {
        Movies::SetUp();
        std::string png = media / "BAR.png";
        ASSERT_TRUE(testing_pict::WritePng(png, Strip()));
        ASSERT_TRUE(testing_pict::ConvertToPict(png, media / "BAR.PIC", {"-type", "TrueColor"}));
        strip.SetName(":BAR.PIC");
        ASSERT_TRUE(strip.Load());
        auto* root = new PaneGroup(0, window.get(), &listener, 0, 0, 640, 480);
        shown = new Pane(1, window.get(), &listener, 100, 100, 64, 48, -1);
        bar = new MediaControlBar(2, window.get(), &listener, 100, 300, 257, -1);
        bar->eventMask = 1 << kPlaybackFinished;
        for (Pane* p : {static_cast<Pane*>(shown), static_cast<Pane*>(bar)}) {
            p->SetVisible(true, 0);
            p->SetEnabled(true, 0);
            root->AddChild(p);
        }
        root->SetVisible(true, 0);
        root->SetEnabled(true, 0);
        bar->SetMedia(&strip, 0, 0);
        window->SetRootPane(root);
        ASSERT_TRUE(bar->Layout());
        ASSERT_NE(bar->thumbMask, nullptr);
    }
    void TearDown() override {
        win32::InjectMouse(-1000, -1000, false, false);
        Pump();
        window->DeleteRootPane();
        movie.reset();
        sound.Unload();
        Movies::TearDown();
    }
    // Bar coordinates.
    void Mouse(int x, int y, bool down) {
        win32::InjectMouse(100 + x, 300 + y, down, false);
        Pump();
    }
    uint32_t At(int x, int y) {
        std::vector<uint32_t> all(640 * 480);
        win32::ReadScreenRgb(all.data());
        return all[(300 + y) * 640 + 100 + x] & 0xF8FCF8;
    }

    // What the idle step does: polls the playing media and the active panes.
    void Idle() {
        for (TimedMedia* m : playingMedia)
            if (m) m->Poll();
        for (Pane* p : activePanes)
            if (p) p->Poll();
    }

    Listener listener;
    MaskedPicture strip{9};
    std::unique_ptr<MovieMedia> movie;  // these outlive the panes
    WaveSound sound{5};
    Pane* shown = nullptr;
    MediaControlBar* bar = nullptr;
};

// 257 pixels wide: a track of 200; a 10-second movie at 5 s puts the thumb at 100, a click at
// 71 puts it at 50 and the movie at 2.5 s; a drag pauses, snaps back far below the bar, and
// resumes on release; at the end the play symbol returns and the thumb stays at the end.
TEST_F(Bar, DrivesAMovieByClicksAndDrags) {
    Write({"TEN.MOV", {"-c:v", "qtrle"}, {}, 64, 48, 10});
    movie = Load("TEN.MOV", {100, 100, 164, 148});
    shown->SetMedia(movie.get(), 0, 0);
    Mouse(50, 8, true);  // no target: nothing
    Mouse(50, 8, false);
    EXPECT_FALSE(bar->pressed);
    bar->SetTarget(shown);
    Mouse(71, 8, true);
    EXPECT_EQ(bar->thumbPos, 50);
    EXPECT_EQ(movie->GetPosition(), 2500);
    Mouse(71, 8, false);
    EXPECT_EQ(bar->committedThumb, 50);

    movie->SetPosition(5000);
    ASSERT_TRUE(bar->Start());
    EXPECT_TRUE(movie->IsPlaying());
    Idle();
    EXPECT_EQ(bar->thumbPos, 100);
    EXPECT_EQ(At(8, 8), kPause);
    EXPECT_EQ(At(16 + 100 + 5, 8), kThumbColour);
    EXPECT_EQ(At(16 + 100, 8), kTrack);  // the thumb's white column is masked out

    Mouse(16 + 100 + 5, 8, true);  // grab the thumb in its middle
    EXPECT_FALSE(movie->IsPlaying());
    EXPECT_TRUE(bar->playing);
    Mouse(16 + 130 + 5, 8, true);
    EXPECT_EQ(bar->thumbPos, 130);
    EXPECT_EQ(movie->GetPosition(), 6500);
    EXPECT_EQ(At(16 + 130 + 5, 8), kDragged);
    Mouse(16 + 130 + 5, 33, true);  // more than 16 pixels under the bar
    EXPECT_EQ(bar->thumbPos, 100);
    EXPECT_EQ(movie->GetPosition(), 5000);
    Mouse(16 + 130 + 5, 32, true);
    EXPECT_EQ(bar->thumbPos, 130);
    Mouse(16 + 130 + 5, 32, false);
    EXPECT_TRUE(movie->IsPlaying());
    EXPECT_EQ(movie->GetPosition(), 6500);

    Tick(10000 + 10000);
    for (int i = 0; i < 3; ++i) Idle();
    EXPECT_FALSE(bar->playing);
    EXPECT_EQ(bar->thumbPos, 200);
    EXPECT_EQ(At(8, 8), kPlay);
    EXPECT_EQ(listener.events, std::vector<int32_t>{kPlaybackFinished});
    for (Pane* p : activePanes) EXPECT_NE(p, bar);
}

// Held, a step button steps at once, again after 500 ms and then every 10 ms.
TEST_F(Bar, AHeldStepRepeatsAfter500AndThenEvery10Ms) {
    Write({"STEP.MOV", {"-c:v", "qtrle"}, {}, 64, 48, 10});
    movie = Load("STEP.MOV", {100, 100, 164, 148});
    shown->SetMedia(movie.get(), 0, 0);
    bar->SetTarget(shown);
    Tick(50000);
    Mouse(257 - 8, 8, true);
    EXPECT_EQ(movie->GetPosition(), 100);
    struct Hold {
        uint32_t at;
        int32_t position;
    };
    int moves = 0;
    for (Hold h : {Hold{499, 100}, {500, 200}, {509, 200}, {510, 300}, {521, 400}, {531, 500}}) {
        Tick(50000 + h.at);
        Mouse(257 - 8, 40 + (++moves % 2), true);  // off the button, moving
        EXPECT_EQ(movie->GetPosition(), h.position) << h.at;
    }
    EXPECT_EQ(bar->thumbPos, 10);  // 500 ms of 10 s
    Mouse(257 - 8, 40, false);
    Mouse(257 - 23, 8, true);  // step back
    EXPECT_EQ(movie->GetPosition(), 400);
    Mouse(257 - 23, 8, false);
}

// A wave sound plays from the play button, the thumb follows it and the play symbol returns at
// its end; targets without a duration keep the thumb at 0.
TEST_F(Bar, DrivesAWaveSound) {
    ASSERT_EQ(testing_support::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "sine=sample_rate=22050:duration=2", "-c:a", "pcm_u8", media / "S.WAV"},
                                          {})
                  .exitCode,
              0);
    sound.SetName(":S.WAV");
    ASSERT_TRUE(sound.Load());
    shown->SetMedia(&sound, 0, 0);
    bar->SetTarget(shown);
    Tick(60000);
    Mouse(8, 8, true);
    Mouse(8, 8, false);
    EXPECT_TRUE(sound.IsPlaying());
    EXPECT_EQ(At(8, 8), kPause);
    Tick(61000);
    Idle();
    EXPECT_EQ(bar->thumbPos, 100);
    Tick(62500);
    for (int i = 0; i < 3; ++i) Idle();
    EXPECT_FALSE(bar->playing);
    EXPECT_EQ(At(8, 8), kPlay);

    Pane empty(7, window.get(), &listener, 0, 0, 10, 10, -1);
    bar->SetTarget(&empty);
    Mouse(150, 8, true);
    EXPECT_EQ(bar->thumbPos, 0);
    Mouse(200, 8, true);
    EXPECT_EQ(bar->thumbPos, 0);
    Mouse(200, 8, false);
    bar->Poll();
    EXPECT_EQ(bar->thumbPos, 0);
    MediaControlBar narrow(8, window.get(), &listener, 0, 0, 40, -1);  // a track of -17
    narrow.SetTarget(shown);
    EXPECT_TRUE(narrow.Start());
    narrow.Poll();
    EXPECT_EQ(narrow.thumbPos, 0);
    narrow.Stop();
    bar->SetTarget(nullptr);
}

// A movie with a longer sound as its companion ends when the sound does.
TEST_F(Bar, ALinkedPaneEndsWithItsLongerSound) {
    Write({"ONE.MOV", {"-c:v", "qtrle"}, {}, 64, 48, 1});
    ASSERT_EQ(testing_support::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "sine=sample_rate=22050:duration=3", "-c:a", "pcm_s16le", media / "L.WAV"},
                                          {})
                  .exitCode,
              0);
    movie = Load("ONE.MOV", {100, 100, 164, 148});
    sound.SetName(":L.WAV");
    ASSERT_TRUE(sound.Load());
    LinkedMediaPane pane(3, window.get(), &listener, 100, 100, 64, 48, -1);
    pane.eventMask = 1 << kPlaybackFinished;
    pane.SetMedia(movie.get(), 0, 0);
    pane.SetCompanionMedia(&sound);
    EXPECT_EQ(pane.GetDuration(), 3000);
    listener.events.clear();
    Tick(70000);
    ASSERT_TRUE(pane.Start());
    Tick(71500);  // the movie is over, the sound is not
    Idle();
    Idle();
    EXPECT_FALSE(movie->IsPlaying());
    EXPECT_TRUE(pane.IsPlaying());
    EXPECT_TRUE(listener.events.empty());
    Tick(73100);
    Idle();
    Idle();
    EXPECT_FALSE(pane.IsPlaying());
    EXPECT_EQ(listener.events, std::vector<int32_t>{kPlaybackFinished});
    pane.ClearMedia();
}

// Left edges move down to a multiple of 4, negative ones too: -3 to -4.
TEST_F(Movies, ANegativeLeftEdgeIsFlooredToAMultipleOfFour) {
    std::string path = Write({"N.MOV", {"-c:v", "qtrle"}, {}});
    auto movie = Load("N.MOV", {-3, 200, 61, 248});
    ASSERT_TRUE(movie->Start());
    Tick(10000 + 730);
    EXPECT_FALSE(movie->Poll());
    std::vector<uint32_t> all(640 * 480);
    win32::ReadScreenRgb(all.data());
    auto want = Reference(path, 7);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 60; ++x) ASSERT_EQ(To565(all[(200 + y) * 640 + x]), want[y * 64 + x + 4]) << x << "," << y;
    movie->Stop();
}

// A paint of the window passes the controller's filter: at its next idle the controller draws
// its frame again, though the frame did not change.
TEST_F(Movies, APaintMakesTheControllerDrawItsFrameAgain) {
    std::string path = Write({"R.MOV", {"-c:v", "qtrle"}, {}});
    auto movie = Load("R.MOV", {200, 200, 264, 248});
    ASSERT_TRUE(movie->Start());
    Tick(10000 + 330);
    EXPECT_FALSE(movie->Poll());
    ASSERT_EQ(Screen(200, 200), Reference(path, 3));
    win32::HDC dc = win32::GetScreenDC();
    win32::PatBlt(dc, 200, 200, 64, 48, win32::BLACKNESS);
    win32::DeleteDC(dc);
    EXPECT_FALSE(movie->Poll());  // the same frame: not drawn again
    EXPECT_NE(Screen(200, 200), Reference(path, 3));
    win32::InvalidateRect(window->hwnd, nullptr, win32::FALSE);
    Pump();
    EXPECT_FALSE(movie->Poll());
    EXPECT_EQ(Screen(200, 200), Reference(path, 3));
    movie->Stop();
}

// A movie whose pane moves into another window, as a modal pop-up's does, plays in that
// window: nothing is drawn where it stood in the first.
TEST_F(Movies, AMovieMovedIntoAnotherWindowPlaysThere) {
    std::string path = Write({"W.MOV", {"-c:v", "qtrle"}, {}});
    auto movie = Load("W.MOV", {0, 100, 64, 148});
    Window other;
    ASSERT_TRUE(other.Create(kPopupClass, "", win32::WS_POPUP | win32::WS_VISIBLE, 300, 200, 64, 48, nullptr, 0,
                             nullptr, nullptr));
    ASSERT_TRUE(other.CreateBackBuffer());
    Pump();
    const std::vector<uint32_t> before = Screen(0, 100);
    movie->SetRect(&other, {0, 0, 64, 48});
    ASSERT_TRUE(movie->Start());
    Tick(10000 + 330);
    EXPECT_FALSE(movie->Poll());
    EXPECT_EQ(Screen(300, 200), Reference(path, 3));
    EXPECT_EQ(Screen(0, 100), before);
    movie->Stop();
}
