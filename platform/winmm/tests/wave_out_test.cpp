/*
 * Plays generated PCM buffers through the waveOut calls and compares the bytes that reach the
 * device with the ones sent in. The headless tests run on a tick count they set themselves, so
 * positions come out exact, and querying the position is what moves play on and marks buffers
 * done. The SDL tests play in real time into a file through SDL's disk driver and measure what was
 * written. The backend is chosen by environment variables and held process-wide, so both fixtures
 * shut the output down before and after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/display.h"
#include "platform/win32/kernel.h"
#include "platform/winmm/wave_out.h"
#include "testing/temp_folder.h"

using namespace win32;
using testing_support::TempFolder;

namespace {

// Derives the two dependent fields: stereo, 22,050 Hz, 16 bits gives a block of 4 bytes and 88,200
// bytes a second.
WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits) {
    WORD align = static_cast<WORD>(channels * bits / 8);
    return {WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

// The bytes repeat every 256 by the factor 7 alone; adding i >> 8 shifts each block by one, so
// byte 256 is seed + 1 and a slip of a whole block shows up.
std::vector<uint8_t> Ramp(size_t bytes, uint8_t seed) {
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i) v[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
    return v;
}

// One buffer on an open handle.
struct Buffer {
    // The header points into this vector, so a copy of a Buffer would still point at the
    // original's bytes. The output queues the header's address, so the Buffer has to stay in place
    // until it is done or the handle is reset.
    std::vector<uint8_t> bytes;
    WAVEHDR header{};
    explicit Buffer(std::vector<uint8_t> data, DWORD flags = 0, DWORD loops = 0) : bytes(std::move(data)) {
        header.lpData = reinterpret_cast<char*>(bytes.data());
        header.dwBufferLength = static_cast<DWORD>(bytes.size());
        header.dwFlags = flags;
        header.dwLoops = loops;
    }
};

// A header has to be prepared before it is written; if preparing fails, its error is returned and
// nothing is queued.
MMRESULT Play(HWAVEOUT wave, Buffer& buffer) {
    MMRESULT r = waveOutPrepareHeader(wave, &buffer.header, sizeof(WAVEHDR));
    return r ? r : waveOutWrite(wave, &buffer.header, sizeof(WAVEHDR));
}

// Asks for bytes, but the device may answer in another unit and change wType, so the caller gets
// the unit back too. In the headless tests the query also brings play up to the current tick, and
// some callers use it for that alone.
DWORD Position(HWAVEOUT wave, UINT& unit) {
    MMTIME time{};
    time.wType = TIME_BYTES;
    EXPECT_EQ(waveOutGetPosition(wave, &time, sizeof time), MMSYSERR_NOERROR);
    unit = time.wType;
    return time.u.cb;
}

class Headless : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KV3_BACKEND", "headless", 1);
        WaveOutputShutdown();
        HeadlessSetWaveDevices({HeadlessWaveDevice{}});
        HeadlessClearWavePlays();
        // The clock advances as it is read, so loops that wait on the position come to an end
        // without real time passing.
        SetSteppingClock(1000, 1);
    }
    void TearDown() override {
        // Runs while the headless backend and the test clock are still in force, before either is
        // taken away.
        WaveOutputShutdown();
        SetRealClock();
        unsetenv("KV3_BACKEND");
    }
};

}  // namespace

TEST_F(Headless, OpenAcceptsOnlyThePcmFormatsItPlays) {
    struct Case {
        WAVEFORMATEX format;
        MMRESULT expected;
    };
    WAVEFORMATEX badAlign = Pcm(2, 22050, 16);
    // Two 16-bit channels need a block of 4 bytes, so this format contradicts itself.
    badAlign.nBlockAlign = 2;
    WAVEFORMATEX adpcm = Pcm(1, 22050, 8);
    adpcm.wFormatTag = 17;
    // The rates sit on both sides of the limits: 4000 and 48000 are accepted, 3999 and 48001
    // refused.
    const Case cases[] = {
        {Pcm(1, 4000, 8), MMSYSERR_NOERROR},   {Pcm(2, 48000, 16), MMSYSERR_NOERROR},
        {Pcm(1, 3999, 8), WAVERR_BADFORMAT},   {Pcm(2, 48001, 16), WAVERR_BADFORMAT},
        {Pcm(3, 22050, 16), WAVERR_BADFORMAT}, {Pcm(1, 22050, 24), WAVERR_BADFORMAT},
        {Pcm(0, 22050, 8), WAVERR_BADFORMAT},  {badAlign, WAVERR_BADFORMAT},
        {adpcm, WAVERR_BADFORMAT},
    };
    for (const Case& c : cases) {
        HWAVEOUT wave = nullptr;
        EXPECT_EQ(waveOutOpen(&wave, 0, &c.format, 0, 0, CALLBACK_NULL), c.expected)
            << c.format.nChannels << " " << c.format.nSamplesPerSec << " " << c.format.wBitsPerSample;
        // The handle starts as null in every round and must still be null after a refusal.
        EXPECT_EQ(wave != nullptr, c.expected == MMSYSERR_NOERROR);
        if (wave) {
            EXPECT_EQ(waveOutClose(wave), MMSYSERR_NOERROR);
        }
    }
    HWAVEOUT wave;
    WAVEFORMATEX f = Pcm(1, 22050, 8);
    // The fixture sets up a single device, so number 1 is just past the end.
    EXPECT_EQ(waveOutOpen(&wave, 1, &f, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutOpen(&wave, 0, &f, 1234, 0, 0x00030000), MMSYSERR_INVALFLAG);  // a function callback
}

TEST_F(Headless, PlaysByTheTickCountAndMarksTheBufferDone) {
    HWAVEOUT wave;
    WAVEFORMATEX f = Pcm(1, 8000, 8);  // 8 bytes a millisecond
    ASSERT_EQ(waveOutOpen(&wave, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    Buffer buffer(Ramp(800, 1));
    // The refused write must leave nothing in the queue, since the record at the end is expected
    // to hold these 800 bytes once.
    EXPECT_EQ(waveOutWrite(wave, &buffer.header, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    ASSERT_EQ(Play(wave, buffer), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutUnprepareHeader(wave, &buffer.header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    // The buffer lasts 100 ms and the clock jumps about four seconds. The position must stop at
    // the 800 bytes written and not run on to some 32,000.
    SetSteppingClock(5000, 0);  // the write was at tick 1000 or a little later
    UINT unit;
    DWORD bytes = Position(wave, unit);
    EXPECT_EQ(unit, TIME_BYTES);
    EXPECT_EQ(bytes, 800u);
    // Set by the position query above; the header can be unprepared only after that.
    EXPECT_TRUE(WaveHeaderDone(buffer.header));
    EXPECT_EQ(waveOutUnprepareHeader(wave, &buffer.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(wave), MMSYSERR_NOERROR);
    auto plays = HeadlessWavePlays();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].bytes, buffer.bytes);
    // The record outlives its handle and says whether it was closed.
    EXPECT_TRUE(plays[0].closed);
}

TEST_F(Headless, ALoopingBufferRepeatsWithoutAGapAndResetEndsIt) {
    HWAVEOUT wave;
    WAVEFORMATEX f = Pcm(2, 11025, 16);
    ASSERT_EQ(waveOutOpen(&wave, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // The largest count keeps the loop going until the reset.
    Buffer loop(Ramp(1000, 3), WHDR_BEGINLOOP | WHDR_ENDLOOP, 0xFFFFFFFF);
    ASSERT_EQ(Play(wave, loop), MMSYSERR_NOERROR);
    UINT unit;
    // Goes round more than five passes of 1000 bytes, so the position must count across passes and
    // not start again with each one. The query itself moves the clock on.
    while (Position(wave, unit) < 5500) {
    }
    EXPECT_FALSE(WaveHeaderDone(loop.header));
    // A handle with a buffer still queued refuses to close; the reset empties the queue, marks the
    // buffer done and takes the position back to 0.
    EXPECT_EQ(waveOutClose(wave), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutReset(wave), MMSYSERR_NOERROR);
    EXPECT_TRUE(WaveHeaderDone(loop.header));
    EXPECT_EQ(Position(wave, unit), 0u);
    auto played = HeadlessWavePlays()[0].bytes;
    ASSERT_GE(played.size(), 5500u);
    // The modulus makes every pass start again at byte 0, so a gap or a doubled byte at a seam
    // would fail here.
    for (size_t i = 0; i < played.size(); ++i) ASSERT_EQ(played[i], loop.bytes[i % 1000]) << i;

    // Three passes, then the next buffer straight after.
    HeadlessClearWavePlays();
    ASSERT_EQ(waveOutClose(wave), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutOpen(&wave, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // The loop count is the total number of passes, not the number of repeats after the first: 3 ×
    // 400 + 200 makes 1400 bytes.
    Buffer three(Ramp(400, 5), WHDR_BEGINLOOP | WHDR_ENDLOOP, 3), after(Ramp(200, 9));
    ASSERT_EQ(Play(wave, three), MMSYSERR_NOERROR);
    // Queued while the loop still has passes to play, so the change from one buffer to the next
    // happens inside the output.
    ASSERT_EQ(Play(wave, after), MMSYSERR_NOERROR);
    while (!WaveHeaderDone(after.header)) Position(wave, unit);
    EXPECT_TRUE(WaveHeaderDone(three.header));
    std::vector<uint8_t> expected;
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), three.bytes.begin(), three.bytes.end());
    expected.insert(expected.end(), after.bytes.begin(), after.bytes.end());
    EXPECT_EQ(HeadlessWavePlays()[0].bytes, expected);
    waveOutClose(wave);
}

// Several handles play at once, each at its own volume and its own pace.
TEST_F(Headless, HandlesPlayTogetherEachAtItsVolume) {
    HWAVEOUT a, b;
    WAVEFORMATEX fa = Pcm(1, 8000, 8), fb = Pcm(2, 16000, 16);
    ASSERT_EQ(waveOutOpen(&a, 0, &fa, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutOpen(&b, 0, &fb, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // The high word is the right channel and the low word the left; 0x4000 of 0xFFFF is about a
    // quarter.
    ASSERT_EQ(waveOutSetVolume(b, 0x40000000), MMSYSERR_NOERROR);  // right only, at a quarter
    DWORD volume;
    ASSERT_EQ(waveOutGetVolume(b, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0x40000000u);
    Buffer ba(Ramp(80, 1)), bb(Ramp(640, 2));  // both 10 ms
    // With a step of 0 the clock stands still, so both writes begin at the same tick and the
    // positions can be compared exactly.
    SetSteppingClock(2000, 0);
    ASSERT_EQ(Play(a, ba), MMSYSERR_NOERROR);
    ASSERT_EQ(Play(b, bb), MMSYSERR_NOERROR);
    SetSteppingClock(2005, 0);
    UINT unit;
    // Five milliseconds are 40 bytes at 8 a millisecond, and 320 at 64 a millisecond on the other
    // handle.
    EXPECT_EQ(Position(a, unit), 40u);
    EXPECT_EQ(Position(b, unit), 320u);
    SetSteppingClock(2010, 0);
    // Called only to bring each handle up to date, since done marks are set as play catches up.
    Position(a, unit);
    Position(b, unit);
    EXPECT_TRUE(WaveHeaderDone(ba.header));
    EXPECT_TRUE(WaveHeaderDone(bb.header));
    auto plays = HeadlessWavePlays();
    ASSERT_EQ(plays.size(), 2u);
    // Unchanged bytes show that the volume set on one handle doesn't reach the other.
    EXPECT_EQ(plays[0].bytes, ba.bytes);
    ASSERT_EQ(plays[1].bytes.size(), 640u);
    for (size_t i = 0; i < 640; i += 2) {
        int16_t in, out;
        std::memcpy(&in, &bb.bytes[i], 2);
        std::memcpy(&out, &plays[1].bytes[i], 2);
        // Samples alternate left and right, so the odd ones are right: 1000 becomes 250, and left
        // is silent.
        int16_t expected = (i / 2) % 2 ? static_cast<int16_t>(in * 16384 / 65535) : 0;
        ASSERT_EQ(out, expected) << i;
    }
    waveOutClose(a);
    waveOutClose(b);
}

// s × v / 65535 toward 0, and 128 + (s − 128) × v / 65535; worked by hand.
TEST_F(Headless, VolumeScalesTowardZero) {
    struct Case {
        WORD bits;
        int sample;
        DWORD volume;
        int expected;
    };
    // The fourth to sixth cases tell truncation from rounding: -3 × 43689 / 65535 is just above -2
    // and gives -1. For 8 bits the distance from 128 is what shrinks: 255 at 65534 gives 127 →
    // 126, so 254, and 1 gives 2 by the same rule.
    const Case cases[] = {
        {16, -32768, 32768, -16384}, {16, 32767, 32768, 16383}, {16, 1000, 1, 0},  {16, -1000, 1, 0},
        {16, -3, 43689, -1},         {8, 0, 32768, 64},         {8, 255, 65534, 254}, {8, 1, 65534, 2},
        {8, 200, 0, 128},            {16, 12345, 65535, 12345},
    };
    for (const Case& c : cases) {
        HeadlessClearWavePlays();
        HWAVEOUT wave;
        WAVEFORMATEX f = Pcm(1, 8000, c.bits);
        ASSERT_EQ(waveOutOpen(&wave, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        // The value lies in the low word, the one a mono sound uses.
        waveOutSetVolume(wave, c.volume);
        // Two bytes are two samples at 8 bits, of which the first is checked; at 16 bits they are
        // overwritten with one sample.
        std::vector<uint8_t> bytes(2, static_cast<uint8_t>(c.sample));
        int16_t s16 = static_cast<int16_t>(c.sample);
        if (c.bits == 16) std::memcpy(bytes.data(), &s16, 2);
        Buffer buffer(bytes);
        ASSERT_EQ(Play(wave, buffer), MMSYSERR_NOERROR);
        UINT unit;
        while (!WaveHeaderDone(buffer.header)) Position(wave, unit);
        auto played = HeadlessWavePlays()[0].bytes;
        int got;
        if (c.bits == 8) {
            got = played[0];
        } else {
            int16_t v;
            std::memcpy(&v, played.data(), 2);
            got = v;
        }
        EXPECT_EQ(got, c.expected) << c.bits << " " << c.sample << " " << c.volume;
        waveOutClose(wave);
    }
}

TEST_F(Headless, TheDeviceTableSetsCountSupportVolumeAndPositionUnit) {
    HeadlessWaveDevice sync;
    // With this flag alone the device does not offer volume control, hence the not-supported
    // answer below.
    sync.support = WAVECAPS_SYNC;
    HeadlessWaveDevice samples;
    samples.volume = 0x9C407530;
    samples.timeFormat = TIME_SAMPLES;
    HeadlessWaveDevice ms;
    ms.timeFormat = TIME_MS;
    HeadlessSetWaveDevices({sync, samples, ms});
    EXPECT_EQ(waveOutGetNumDevs(), 3u);
    WAVEOUTCAPS caps;
    ASSERT_EQ(waveOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.dwSupport, WAVECAPS_SYNC);
    EXPECT_EQ(waveOutGetDevCaps(3, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    DWORD volume;
    // The volume calls also take a device number in place of a handle, so the small integers here
    // are devices 0 and 1.
    EXPECT_EQ(waveOutGetVolume(reinterpret_cast<HWAVEOUT>(0), &volume), MMSYSERR_NOTSUPPORTED);
    ASSERT_EQ(waveOutGetVolume(reinterpret_cast<HWAVEOUT>(1), &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0x9C407530u);

    WAVEFORMATEX f = Pcm(2, 8000, 16);  // 4 bytes a sample, 32 a millisecond
    for (UINT device : {1u, 2u}) {
        HWAVEOUT wave;
        ASSERT_EQ(waveOutOpen(&wave, device, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        Buffer buffer(Ramp(3200, 0));
        SetSteppingClock(7000, 0);
        ASSERT_EQ(Play(wave, buffer), MMSYSERR_NOERROR);
        SetSteppingClock(7050, 0);
        MMTIME time{};
        time.wType = TIME_BYTES;
        ASSERT_EQ(waveOutGetPosition(wave, &time, sizeof time), MMSYSERR_NOERROR);
        if (device == 1) {
            // Bytes were asked for, but the device's own unit wins: 50 ms × 32 bytes is 1600
            // bytes, or 400 samples of 4 bytes.
            EXPECT_EQ(time.wType, TIME_SAMPLES);
            EXPECT_EQ(time.u.sample, 400u);
        } else {
            EXPECT_EQ(time.wType, TIME_MS);
            EXPECT_EQ(time.u.ms, 50u);
        }
        // Half of the 100 ms buffer is still to play, and a close would be refused without the
        // reset.
        waveOutReset(wave);
        waveOutClose(wave);
    }
    HeadlessSetWaveDevices({});
    EXPECT_EQ(waveOutGetNumDevs(), 0u);
}

// ---- The sdl backend, through SDL's disk driver ----------------------------------------------

namespace {

class SdlDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // Ends whatever backend an earlier test used before the variables change, as the device is
        // opened on first use and then kept.
        WaveOutputShutdown();
        setenv("KV3_BACKEND", "sdl", 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (dir / "out.raw").c_str(), 1);
    }
    void TearDown() override {
        WaveOutputShutdown();
        unsetenv("KV3_BACKEND");
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }

    // Plays one buffer to its end and returns the device's output, 16-bit stereo 44,100 Hz.
    std::vector<int16_t> PlayThrough(const WAVEFORMATEX& f, std::vector<uint8_t> bytes) {
        EXPECT_EQ(waveOutGetNumDevs(), 1u);
        HWAVEOUT wave;
        EXPECT_EQ(waveOutOpen(&wave, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        if (!wave) return {};
        Buffer buffer(std::move(bytes));
        EXPECT_EQ(Play(wave, buffer), MMSYSERR_NOERROR);
        // These tests run in real time on the backend's side, so the wait has a limit and a stuck
        // buffer fails the test instead of hanging it.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!WaveHeaderDone(buffer.header) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(WaveHeaderDone(buffer.header));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the resampler's tail
        waveOutReset(wave);
        waveOutClose(wave);
        WaveOutputShutdown();  // closes the file
        std::string raw = dir.Read("out.raw");
        std::vector<int16_t> out(raw.size() / 2);
        std::memcpy(out.data(), raw.data(), out.size() * 2);
        return out;
    }

    TempFolder dir;
};

}  // namespace

TEST_F(SdlDisk, FullVolumeAt44100Hz16BitStereoComesOutBitForBit) {
    std::vector<int16_t> sound(44100 / 4 * 2);  // a quarter second
    // The two channels are shifted by different amounts, so swapped channels can't match. The peak
    // is about 23,001, well inside 16 bits.
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] = static_cast<int16_t>(20000 * std::sin(i * 0.013) + (i % 2 ? 3001 : -2999));
    std::vector<uint8_t> bytes(sound.size() * 2);
    std::memcpy(bytes.data(), sound.data(), bytes.size());
    std::vector<int16_t> out = PlayThrough(Pcm(2, 44100, 16), bytes);
    // The device writes silence before and after the sound, so the samples are looked for anywhere
    // in the output; an even offset then shows that left is still left.
    auto found = std::search(out.begin(), out.end(), sound.begin(), sound.end());
    ASSERT_NE(found, out.end()) << out.size() << " samples written";
    EXPECT_EQ((found - out.begin()) % 2, 0);
}

TEST_F(SdlDisk, A22050Hz8BitSoundLastsItsLength) {
    std::vector<uint8_t> bytes(22050);  // one second
    // The phase of 0.5 puts the first sample at 175, clear of the silent value 128, so the
    // measured start is the true one.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(128 + 100 * std::sin(2 * M_PI * 441 * i / 22050.0 + 0.5));
    std::vector<int16_t> out = PlayThrough(Pcm(1, 22050, 8), bytes);
    ptrdiff_t first = -1, last = -1;
    // Ignores anything within 256 of zero, which is one step of an 8-bit sample at 16 bits, so
    // faint traces around the sound don't lengthen it.
    for (size_t i = 0; i < out.size(); ++i)
        if (std::abs(out[i]) > 256) {
            if (first < 0) first = static_cast<ptrdiff_t>(i);
            last = static_cast<ptrdiff_t>(i);
        }
    ASSERT_GE(first, 0);
    // Indices count single samples: halving gives stereo frames, and 44,100 of those make a
    // second.
    double seconds = static_cast<double>(last - first) / 2 / 44100;
    EXPECT_NEAR(seconds, 1.0, 0.01);
}

TEST_F(SdlDisk, NoSoundDeviceMeansNoDevices) {
    // Replaces the driver chosen in SetUp, which works because the device is not opened before the
    // first call below.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(waveOutGetNumDevs(), 0u);
    HWAVEOUT wave;
    WAVEFORMATEX f = Pcm(1, 22050, 8);
    EXPECT_EQ(waveOutOpen(&wave, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
}

// The real window's beep: a tenth of a second of tone on the same device.
TEST_F(SdlDisk, TheBeepIsATenthOfASecondOfTone) {
    ASSERT_EQ(waveOutGetNumDevs(), 1u);
    SdlBackend()->beep(MB_OK);
    // Leaves 400 ms for a tone of 100 ms; the shutdown after it closes the file, so the read finds
    // all of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    WaveOutputShutdown();
    std::string raw = dir.Read("out.raw");
    std::vector<int16_t> out(raw.size() / 2);
    std::memcpy(out.data(), raw.data(), out.size() * 2);
    ptrdiff_t first = -1, last = -1;
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] != 0) {
            if (first < 0) first = static_cast<ptrdiff_t>(i);
            last = static_cast<ptrdiff_t>(i);
        }
    ASSERT_GE(first, 0);
    // The tolerance is 2 ms, or 88 frames, and the check after it makes sure the tone is loud
    // enough to hear and not mere noise near zero.
    EXPECT_NEAR(static_cast<double>(last - first) / 2 / 44100, 0.1, 0.002);
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 4000);
}
