/*
 * Drives the AVI video device through mciSendCommandA, with a generated clip of 20 frames, 64 by
 * 48 pixels and 100 ms a frame. The fixture opens the device, moves a hand-set tick count and
 * reads the screen back, so positions and pictures can be compared exactly. Expected pictures come
 * from the test support's reference frames, reduced to the colours the screen mode can show. Each
 * test gets its own folder, clip and device, and the fixture restores the clock and screen mode
 * afterwards.
 */
#include "platform/winmm/mci.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/gdi.h"
#include "platform/win32/kernel.h"
#include "platform/win32/user.h"
#include "testing/movie_files.h"
#include "testing/temp_folder.h"

using namespace win32;
using testing_support::MovieSpec;
using testing_support::TempFolder;
using testing_support::To565;

namespace {

// Holds the clip and at most one open device for the length of a test. `device` is 0 while none is
// open.
class Mci : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KV3_BACKEND", "headless", 1);
        SetScreenSize(640, 480);
        // The tick count stands at 1000 until a test sets it, so elapsed time is exact: a play
        // begun here has run 750 ms once the clock is set to 1750.
        SetSteppingClock(1000, 0);
        // A fatal failure here keeps the test body from running without its clip.
        ASSERT_TRUE(testing_support::WriteMovie(folder.path(), {"clip.avi", {"-c:v", "msvideo1"}, {"-c:a", "pcm_s16le"}}));
        path = folder / "clip.avi";
    }
    void TearDown() override {
        // Closes the device for tests that leave it open or end early at a failed assertion.
        if (device) mciSendCommandA(device, MCI_CLOSE, 0, 0);
        // Back to 16 bits, since one test switches the screen to 8.
        SetScreenMode(640, 480, 16);
        SetRealClock();
        unsetenv("KV3_BACKEND");
    }
    MCIERROR Open(const char* type, const std::string& file) {
        // A named string, because the open record only points at its characters and they must last
        // through the command.
        std::string element = WindowsPath(file);
        MCI_OPEN_PARMS open{0, 0, type, element.c_str(), nullptr};
        MCIERROR e = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open));
        // Taken on success alone, so refused opens leave `device` at 0.
        if (!e) device = open.wDeviceID;
        return e;
    }
    DWORD Status(DWORD item) {
        MCI_STATUS_PARMS status{0, 0, item, 0};
        EXPECT_EQ(mciSendCommandA(device, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)), 0u);
        return static_cast<DWORD>(status.dwReturn);
    }
    // A failed assertion leaves only this helper, not the test that called it.
    void Format(DWORD format) {
        MCI_SET_PARMS set{0, format, 0};
        ASSERT_EQ(mciSendCommandA(device, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set)), 0u);
    }
    // The screen's pixels of the rectangle, in 5-6-5.
    std::vector<uint32_t> Screen(int x, int y, int w, int h) {
        // Indexed as rows of 640, so the screen must keep the size set in SetUp.
        std::vector<uint32_t> all(640 * 480), out;
        ReadScreenRgb(all.data());
        for (int row = y; row < y + h; ++row)
            for (int col = x; col < x + w; ++col) out.push_back(To565(all[row * 640 + col]));
        return out;
    }
    // Reduced to 5-6-5 like Screen, in the same row order, so that the two can be compared whole.
    std::vector<uint32_t> Reference(int frame) {
        std::vector<uint32_t> out;
        for (uint32_t c : testing_support::ReferenceFrame(path, frame, 64, 48)) out.push_back(To565(c));
        return out;
    }
    TempFolder folder;
    std::string path;
    MCIDEVICEID device = 0;
};

}  // namespace

TEST_F(Mci, OpensOnlyAviVideoDevicesOfFilesThatDecode) {
    EXPECT_EQ(Open("waveaudio", path), MCIERR_INVALID_DEVICE_NAME);
    EXPECT_EQ(Open("avivideo", folder / "missing.avi"), MCIERR_FILE_NOT_FOUND);
    // The file exists but holds no movie, which must be told apart from a missing one.
    EXPECT_EQ(Open("avivideo", folder.Write("junk.avi", std::string(3000, 'j'))), MCIERR_INVALID_FILE);
    // Without a type no device is chosen from the file name, even for a good clip.
    MCI_OPEN_PARMS untyped{0, 0, nullptr, path.c_str(), nullptr};
    EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&untyped)),
              MCIERR_INVALID_DEVICE_NAME);
    EXPECT_EQ(device, 0u);
    // The device name matches whatever its case.
    ASSERT_EQ(Open("AVIVideo", path), 0u);
    EXPECT_NE(device, 0u);
    EXPECT_EQ(mciSendCommandA(device + 100, MCI_PLAY, 0, 0), MCIERR_INVALID_DEVICE_ID);
    MCI_SET_PARMS smpte{0, 8, 0};
    EXPECT_EQ(mciSendCommandA(device, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&smpte)),
              MCIERR_BAD_TIME_FORMAT);
    EXPECT_EQ(mciSendCommandA(device, 0x0899, 0, 0), MCIERR_UNRECOGNIZED_COMMAND);
    ASSERT_EQ(mciSendCommandA(device, MCI_CLOSE, 0, 0), 0u);
    // The parameter record is null here: the closed id has to be refused before the record is
    // looked at.
    EXPECT_EQ(mciSendCommandA(device, MCI_STATUS, MCI_STATUS_ITEM, 0), MCIERR_INVALID_DEVICE_ID);
    // Already closed above; zero keeps TearDown from closing it again.
    device = 0;
}

// Frames by default, milliseconds on request; the clock is the tick count.
TEST_F(Mci, PlaysByTheTickCountToTheEndOrRoundAgain) {
    ASSERT_EQ(Open("avivideo", path), 0u);
    EXPECT_EQ(Status(MCI_STATUS_TIME_FORMAT), MCI_FORMAT_FRAMES);
    EXPECT_EQ(Status(MCI_STATUS_LENGTH), 20u);
    EXPECT_EQ(Status(MCI_STATUS_MODE), MCI_MODE_STOP);
    Format(MCI_FORMAT_MILLISECONDS);
    EXPECT_EQ(static_cast<int64_t>(Status(MCI_STATUS_LENGTH)), testing_support::ProbeDurationMs(path));
    ASSERT_EQ(mciSendCommandA(device, MCI_PLAY, 0, 0), 0u);
    SetSteppingClock(1750, 0);
    EXPECT_EQ(Status(MCI_STATUS_MODE), MCI_MODE_PLAY);
    EXPECT_EQ(Status(MCI_STATUS_POSITION), 750u);
    Format(MCI_FORMAT_FRAMES);
    // The same moment in frames: 750 ms at 100 ms a frame lies in frame 7.
    EXPECT_EQ(Status(MCI_STATUS_POSITION), 7u);
    SetSteppingClock(5000, 0);
    EXPECT_EQ(Status(MCI_STATUS_MODE), MCI_MODE_STOP);
    // The end position equals the length, one past the last frame, 19.
    EXPECT_EQ(Status(MCI_STATUS_POSITION), 20u);  // at the end
    // A play at the end is over at once; with repeat it goes round and never stops.
    ASSERT_EQ(mciSendCommandA(device, MCI_PLAY, 0, 0), 0u);
    EXPECT_EQ(Status(MCI_STATUS_MODE), MCI_MODE_STOP);
    ASSERT_EQ(mciSendCommandA(device, MCI_PLAY, MCI_DGV_PLAY_REPEAT, 0), 0u);
    // Three full rounds of 2000 ms and 1250 ms more, which lies in frame 12.
    SetSteppingClock(5000 + 3 * 2000 + 1250, 0);
    EXPECT_EQ(Status(MCI_STATUS_MODE), MCI_MODE_PLAY);
    EXPECT_EQ(Status(MCI_STATUS_POSITION), 12u);
    ASSERT_EQ(mciSendCommandA(device, MCI_PAUSE, 0, 0), 0u);
    EXPECT_EQ(Status(MCI_STATUS_MODE), MCI_MODE_PAUSE);
    ASSERT_EQ(mciSendCommandA(device, MCI_STOP, MCI_WAIT, 0), 0u);
    EXPECT_EQ(Status(MCI_STATUS_MODE), MCI_MODE_STOP);
}

// The frame after a seek or a step is FFmpeg's own, in the window while playing and in any
// context on an update.
TEST_F(Mci, SeeksStepsAndUpdatesDrawTheFrameFfmpegExtracts) {
    ASSERT_EQ(Open("avivideo", path), 0u);
    MCI_SEEK_PARMS seek{0, 7};
    ASSERT_EQ(mciSendCommandA(device, MCI_SEEK, MCI_TO | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&seek)), 0u);
    HDC screen = GetScreenDC();
    // Blackened first, so that a match can only come from the update.
    PatBlt(screen, 0, 0, 640, 480, BLACKNESS);
    // MCI rectangles hold left, top, width and height, not right and bottom.
    MCI_DGV_UPDATE_PARMS update{0, {0, 0, 64, 48}, screen};
    ASSERT_EQ(mciSendCommandA(device, MCI_UPDATE, MCI_DGV_UPDATE_HDC | MCI_DGV_RECT,
                              reinterpret_cast<DWORD_PTR>(&update)),
              0u);
    EXPECT_EQ(Screen(0, 0, 64, 48), Reference(7));
    // Single steps backwards from frame 7, each of which must show in the position.
    MCI_DGV_STEP_PARMS step{0, 1};
    for (int frame : {6, 5, 4}) {
        ASSERT_EQ(mciSendCommandA(device, MCI_STEP, MCI_WAIT | MCI_DGV_STEP_FRAMES | MCI_DGV_STEP_REVERSE,
                                  reinterpret_cast<DWORD_PTR>(&step)),
                  0u);
        EXPECT_EQ(Status(MCI_STATUS_POSITION), static_cast<DWORD>(frame));
    }
    ASSERT_EQ(mciSendCommandA(device, MCI_UPDATE, MCI_DGV_UPDATE_HDC | MCI_DGV_RECT,
                              reinterpret_cast<DWORD_PTR>(&update)),
              0u);
    EXPECT_EQ(Screen(0, 0, 64, 48), Reference(4));
    // The update rectangle clips: only its part changes.
    PatBlt(screen, 0, 0, 640, 480, BLACKNESS);
    // Starts at column 10 and is 20 wide, so columns 10 to 29 change. The picture is clipped, not
    // moved or scaled: each pixel inside must equal the full frame's at the same place.
    MCI_DGV_UPDATE_PARMS part{0, {10, 0, 20, 48}, screen};
    ASSERT_EQ(mciSendCommandA(device, MCI_UPDATE, MCI_DGV_UPDATE_HDC | MCI_DGV_RECT, reinterpret_cast<DWORD_PTR>(&part)),
              0u);
    auto partial = Screen(0, 0, 64, 48), want = Reference(4);
    for (int i = 0; i < 64 * 48; ++i) {
        bool inside = i % 64 >= 10 && i % 64 < 30;
        ASSERT_EQ(partial[i], inside ? want[i] : 0u) << i;
    }
    DeleteDC(screen);

    // Playing in a window: the device draws each new frame at its place there.
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Test:Video";
    RegisterClass(&wc);
    // A popup without border or caption, so its client area begins at the window's corner, 100,
    // 50.
    HWND window = CreateWindow("Test:Video", "", WS_POPUP | WS_VISIBLE, 100, 50, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // Messages waiting from the window's creation are handled before the movie is placed and
    // played.
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    MCI_DGV_WINDOW_PARMS place{0, window, 0, nullptr};
    ASSERT_EQ(mciSendCommandA(device, MCI_WINDOW, MCI_DGV_WINDOW_HWND, reinterpret_cast<DWORD_PTR>(&place)), 0u);
    // Client coordinates: 20, 30 in this window is 120, 80 on the screen, where the frame is
    // looked for below.
    MCI_DGV_RECT_PARMS put{0, {20, 30, 64, 48}};
    ASSERT_EQ(mciSendCommandA(device, MCI_PUT, MCI_DGV_PUT_DESTINATION | MCI_DGV_RECT, reinterpret_cast<DWORD_PTR>(&put)),
              0u);
    ASSERT_EQ(mciSendCommandA(device, MCI_PLAY, 0, 0), 0u);
    // The play starts at frame 4, 400 ms in. With 930 ms more it stands at 1330 ms, which is frame
    // 13.
    SetSteppingClock(1000 + 930, 0);  // frame 4 + 9
    // No update is asked for: checking for messages gives the device its turn to draw.
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_EQ(Screen(120, 80, 64, 48), Reference(13));
    DestroyWindow(window);
    UnregisterClass("Test:Video", nullptr);
}

// On an 8-bit screen each pixel is the palette colour nearest the frame's 5-5-5 colour.
TEST_F(Mci, OnAnEightBitScreenEachPixelIsTheNearestPaletteColour) {
    // Set before the open, so the device works with the 8-bit screen from the start.
    ASSERT_TRUE(SetScreenMode(640, 480, 8));
    ASSERT_EQ(Open("avivideo", path), 0u);
    MCI_SEEK_PARMS seek{0, 7};
    ASSERT_EQ(mciSendCommandA(device, MCI_SEEK, MCI_TO, reinterpret_cast<DWORD_PTR>(&seek)), 0u);
    HDC screen = GetScreenDC();
    MCI_DGV_UPDATE_PARMS update{0, {0, 0, 64, 48}, screen};
    ASSERT_EQ(mciSendCommandA(device, MCI_UPDATE, MCI_DGV_UPDATE_HDC | MCI_DGV_RECT, reinterpret_cast<DWORD_PTR>(&update)),
              0u);
    DeleteDC(screen);
    RGBQUAD palette[256];
    GetScreenPalette(palette);
    std::vector<uint32_t> all(640 * 480);
    ReadScreenRgb(all.data());
    auto want = testing_support::ReferenceFrame(path, 7, 64, 48);
    ASSERT_EQ(want.size(), 64u * 48u);
    // Drops a channel to 5 bits and spreads it over 8 again by repeating the top bits: 200 becomes
    // 206, and 255 stays 255.
    auto widen = [](uint32_t v) { return static_cast<int>(((v >> 3) << 3) | (v >> 5)); };
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            uint32_t c = want[y * 64 + x];
            int r = widen(c >> 16 & 255), g = widen(c >> 8 & 255), b = widen(c & 255);
            // Above any possible distance, which is at most 3 * 255 * 255 = 195075.
            int best = 0, bestDistance = 1 << 30;
            for (int i = 0; i < 256; ++i) {
                int dr = palette[i].rgbRed - r, dg = palette[i].rgbGreen - g, db = palette[i].rgbBlue - b;
                // The strict comparison keeps the lowest index when two entries are equally near.
                if (dr * dr + dg * dg + db * db < bestDistance) bestDistance = dr * dr + dg * dg + db * db, best = i;
            }
            // Compared in full 8-bit channels, without the 5-6-5 reduction of the other tests, as
            // the screen shows palette entries unchanged.
            uint32_t expected = uint32_t{palette[best].rgbRed} << 16 | palette[best].rgbGreen << 8 | palette[best].rgbBlue;
            ASSERT_EQ(all[y * 640 + x], expected) << x << ", " << y;
        }
}
