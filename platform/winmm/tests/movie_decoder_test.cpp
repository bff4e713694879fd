/*
 * Makes small movies with FFmpeg, decodes them with MovieDecoder and compares pictures and sound
 * with what FFmpeg itself extracts. The frame test seeks about in each codec's file, the sound
 * test plays a track through the headless wave device under a clock set by hand, and the last test
 * feeds in missing, foreign, cut and overwritten files. The sound test depends on process-wide
 * state, namely the backend variable, the wave devices and the clock, and puts it back at its end.
 */
#include "platform/winmm/movie_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/kernel.h"
#include "platform/winmm/wave_out.h"
#include "testing/movie_files.h"
#include "testing/temp_folder.h"

using namespace win32;
using testing_support::MovieSpec;
using testing_support::TempFolder;
using testing_support::To565;

namespace {

// One movie to encode and how far its decoded colours may stray from the reference.
struct CodecCase {
    MovieSpec spec;
    int tolerance;  // per 5-6-5 component
};

// Every codec of the media, in both containers where they live.
const CodecCase kCodecs[] = {
    {{"cinepak.mov", {"-c:v", "cinepak"}, {}}, 0},
    {{"animation.mov", {"-c:v", "qtrle"}, {}}, 0},
    {{"video.mov", {"-c:v", "rpza", "-pix_fmt", "rgb555be"}, {}}, 0},
    {{"graphics.mov", {"-c:v", "smc", "-pix_fmt", "pal8"}, {}}, 0},
    {{"photo.mov", {"-c:v", "mjpeg", "-vtag", "jpeg"}, {}}, 1},
    {{"video1.avi", {"-c:v", "msvideo1"}, {}}, 0},
    {{"cinepak.avi", {"-c:v", "cinepak"}, {}}, 0},
    {{"raw.avi", {"-c:v", "rawvideo", "-pix_fmt", "bgr24"}, {}}, 0},
};

// Largest difference of the 5-6-5 components of two 32-bit frames.
int Worst565(const uint32_t* got, const std::vector<uint32_t>& want) {
    int worst = 0;
    // Only the reference knows its length, so the decoder's frame must hold at least as many
    // pixels. An empty reference would give 0, a perfect match, which is why the caller checks its
    // size first.
    for (size_t i = 0; i < want.size(); ++i) {
        uint32_t a = To565(got[i]), b = To565(want[i]);
        // Green has six bits and the other two five, so a difference of 1 is a smaller step in
        // green.
        int dr = std::abs(int(a >> 11) - int(b >> 11)), dg = std::abs(int(a >> 5 & 63) - int(b >> 5 & 63)),
            db = std::abs(int(a & 31) - int(b & 31));
        worst = std::max({worst, dr, dg, db});
    }
    return worst;
}

// Each test gets a folder of its own, so files of the same name in two tests don't meet.
class MovieDecoderTest : public ::testing::Test {
protected:
    TempFolder folder;
};

}  // namespace

// Frames after seeks either way across the keyframe at 5 and after single steps equal the
// frames FFmpeg's command line extracts.
TEST_F(MovieDecoderTest, FramesAfterSeeksAndStepsMatchFfmpeg) {
    for (const CodecCase& c : kCodecs) {
        SCOPED_TRACE(c.spec.file);
        ASSERT_TRUE(testing_support::WriteMovie(folder.path(), c.spec));
        std::string path = folder / c.spec.file;
        MovieDecoder movie;
        ASSERT_TRUE(movie.Open(path.c_str()));
        EXPECT_EQ(movie.Width(), 64);
        EXPECT_EQ(movie.Height(), 48);
        EXPECT_EQ(movie.FrameCount(), 20);
        EXPECT_EQ(movie.DurationMs(), testing_support::ProbeDurationMs(path));
        // Twenty frames of 100 ms each: 699 ms still falls in frame 6, 700 ms is the first moment
        // of frame 7, and frame 13 starts at 1300 ms.
        EXPECT_EQ(movie.FrameAt(699), 6);
        EXPECT_EQ(movie.FrameAt(700), 7);
        EXPECT_EQ(movie.FrameStartMs(13), 1300);
        // The steps 7 to 8 and 3 to 4 go to the next frame, 8 to 3 and 19 to 11 go back, and 19 is
        // the last frame. Going back is the harder case, as a frame coded by its changes needs the
        // frames before it decoded again.
        for (int frame : {0, 7, 8, 3, 4, 6, 12, 19, 11}) {
            movie.ShowFrame(frame);
            ASSERT_EQ(movie.CurrentFrame(), frame);
            auto want = testing_support::ReferenceFrame(path, frame, 64, 48);
            // Must hold before the comparison, which takes its length from the reference.
            ASSERT_EQ(want.size(), 64u * 48u);
            EXPECT_LE(Worst565(movie.Pixels(), want), c.tolerance) << "frame " << frame;
        }
    }
}

TEST_F(MovieDecoderTest, TheSoundTrackIsDecodedWholeAndPlaysThroughAWaveHandle) {
    setenv("KV3_BACKEND", "headless", 1);
    WaveOutputShutdown();
    HeadlessSetWaveDevices({HeadlessWaveDevice{}});
    const MovieSpec specs[] = {
        {"ima.mov", {"-c:v", "qtrle"}, {"-c:a", "adpcm_ima_qt"}},
        {"u8.mov", {"-c:v", "qtrle"}, {"-c:a", "pcm_u8"}},
        {"s16.mov", {"-c:v", "qtrle"}, {"-c:a", "pcm_s16be"}},
        {"s16.avi", {"-c:v", "msvideo1"}, {"-c:a", "pcm_s16le"}},
        {"u8.avi", {"-c:v", "msvideo1"}, {"-c:a", "pcm_u8"}},
    };
    for (const MovieSpec& spec : specs) {
        SCOPED_TRACE(spec.file);
        ASSERT_TRUE(testing_support::WriteMovie(folder.path(), spec));
        std::string path = folder / spec.file;
        std::vector<int16_t> want = testing_support::ReferenceSound(path);
        // Also guards the subtractions of 22050 below, which are unsigned and would wrap for a
        // shorter track.
        ASSERT_GT(want.size(), 40000u);
        MovieDecoder movie;
        ASSERT_TRUE(movie.Open(path.c_str()));
        ASSERT_TRUE(movie.HasSound());
        // Drops the record of the movie before, so that exactly one play is found below.
        HeadlessClearWavePlays();
        SetSteppingClock(1000, 0);
        movie.PlaySound(1000);  // from sample 22,050 on
        // The clock stands still between the start and this call, so no sample is due yet and the
        // volume applies from the first one on.
        movie.SetSoundVolume(0x80008000);
        // Two seconds of clock cover up to 44,100 samples at 22,050 Hz, enough for the rest of the
        // track after its first second.
        SetSteppingClock(3000, 0);
        movie.StopSound();
        auto plays = HeadlessWavePlays();
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_EQ(plays[0].format.nSamplesPerSec, 22050u);
        // The 8-bit and ADPCM tracks are expected as 16-bit sound too, so one comparison serves
        // all five files.
        EXPECT_EQ(plays[0].format.wBitsPerSample, 16u);
        ASSERT_EQ(plays[0].bytes.size(), (want.size() - 22050) * 2);
        for (size_t i = 0; i < want.size() - 22050; ++i) {
            int16_t s;
            std::memcpy(&s, &plays[0].bytes[2 * i], 2);
            // Integer division drops the fraction toward zero: 1000 becomes 500 and -3 becomes -1.
            // The largest product, 32768 times 32768, still fits an int.
            ASSERT_EQ(s, static_cast<int16_t>(want[22050 + i] * 0x8000 / 65535)) << i;
        }
    }
    SetRealClock();
    WaveOutputShutdown();
    unsetenv("KV3_BACKEND");
}

// Whatever the damage, the file fails to open or plays what decodes.
TEST_F(MovieDecoderTest, DamagedAndForeignFilesFailOrPlayWhatDecodes) {
    // One decoder takes every file in turn, so each Open also has to cope with what the previous
    // one left behind.
    MovieDecoder movie;
    EXPECT_FALSE(movie.Open((folder / "missing.mov").c_str()));
    EXPECT_FALSE(movie.Open(folder.Write("text.mov", std::string(5000, 'x')).c_str()));
    EXPECT_FALSE(movie.Open(nullptr));
    std::vector<std::string> sine = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "sine=duration=1", "-c:a", "pcm_s16be", folder / "sound.mov"};
    ASSERT_EQ(testing_support::RunProgram(sine, {}).exitCode, 0);
    EXPECT_FALSE(movie.Open((folder / "sound.mov").c_str()));  // no video track
    EXPECT_FALSE(movie.IsOpen());

    for (const char* file : {"cut.mov", "cut.avi"}) {
        SCOPED_TRACE(file);
        MovieSpec spec{file, {"-c:v", "cinepak"}, {"-c:a", "pcm_u8"}};
        ASSERT_TRUE(testing_support::WriteMovie(folder.path(), spec));
        std::string whole = folder.Read(file);
        // The first cut is an empty file, and the whole file is not among them. Adding 1 keeps the
        // step above zero and the cuts to 23 at most: 23,000 bytes give steps of 1001, the last
        // cut at 22,022.
        for (size_t cut = 0; cut < whole.size(); cut += whole.size() / 23 + 1) {
            std::string path = folder.Write("part", whole.substr(0, cut));
            if (!movie.Open(path.c_str())) continue;
            EXPECT_GE(movie.FrameCount(), 1);
            // Runs two frames past the end, so out-of-range numbers must be harmless; the call
            // after the loop then seeks all the way back.
            for (int frame = 0; frame < movie.FrameCount() + 2; ++frame) movie.ShowFrame(frame);
            movie.ShowFrame(0);
        }
        // Frames spoilt in place: the decoder keeps what it had.
        std::string spoilt = whole;
        // The first third stays intact; after it every seventh byte is replaced by the low byte of
        // its own offset.
        for (size_t i = whole.size() / 3; i < whole.size(); i += 7) spoilt[i] = static_cast<char>(i);
        std::string path = folder.Write("spoilt", spoilt);
        if (movie.Open(path.c_str()))
            for (int frame = movie.FrameCount() - 1; frame >= 0; frame -= 3) movie.ShowFrame(frame);
    }
}
