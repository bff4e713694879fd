/*
 * Tests the framework's wave sounds from loading to playing, on a headless wave backend that
 * records the bytes sent to it. Inputs are written by FFmpeg or assembled from chunks by the small
 * builders below, and loaded samples are compared with FFmpeg's decoding or with a separate IMA
 * ADPCM decoder. The Sounds fixture installs a device, a path resolver and a stepping clock before
 * each test and undoes them afterwards. A test that changes the device list must select the device
 * again before it plays.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/application.h"
#include "framework/registry.h"
#include "framework/settings.h"
#include "framework/wave_sound.h"
#include "platform/win32/kernel.h"
#include "platform/winmm/wave_out.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"

using namespace framework;
using testing_support::TempFolder;

namespace {

using Bytes = std::vector<uint8_t>;

// Media paths in these tests are Linux paths.
bool LinuxNames(const char* mediaPath, char* out) {
    std::string path = win32::WindowsPath(mediaPath);
    if (path.size() >= kPathSize) return false;
    std::strcpy(out, path.c_str());
    return true;
}

// RIFF numbers are little-endian, so the low byte comes first: U16(0x1234) gives 34 12. U32 sends
// its low half first in the same way.
std::string U16(uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string U32(uint32_t v) { return U16(v) + U16(v >> 16); }
// The size field counts the data without padding, while a body of odd length is followed by one
// zero byte so that the next chunk starts at an even offset. FindChunk steps over that byte by the
// same rule.
std::string Chunk(const std::string& id, const std::string& data) {
    return id + U32(static_cast<uint32_t>(data.size())) + data + (data.size() & 1 ? std::string(1, '\0') : "");
}
std::string Riff(const std::string& body) { return Chunk("RIFF", "WAVE" + body); }

// An align of 0 asks for the consistent value, channels × bits / 8, such as 4 for 16-bit stereo.
// The damaged-file cases pass their own value to contradict the other fields, or 1 where channels
// or bits are 0.
std::string PcmFmt(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t align = 0) {
    if (!align) align = static_cast<uint16_t>(channels * bits / 8);
    return Chunk("fmt ", U16(1) + U16(channels) + U32(rate) + U32(rate * align) + U16(align) + U16(bits));
}
// The byte rate is rate × align / samples per block, so 8000 × 256 / 505 gives 4055. One case
// needs a perBlock of 0, which must not reach the division. The extra data, announced as 2 bytes,
// is the samples per block.
std::string ImaFmt(uint16_t channels, uint32_t rate, uint16_t align, uint16_t perBlock, uint16_t bits = 4) {
    return Chunk("fmt ", U16(17) + U16(channels) + U32(rate) + U32(perBlock ? rate * align / perBlock : 0) + U16(align) +
                             U16(bits) + U16(2) + U16(perBlock));
}

// The body of the first chunk `id` of a RIFF file, found by walking it.
std::string FindChunk(const std::string& file, const std::string& id) {
    for (size_t at = 12; at + 8 <= file.size();) {
        uint32_t size;
        std::memcpy(&size, file.data() + at + 4, 4);
        if (file.compare(at, 4, id) == 0) return file.substr(at + 8, size);
        at += 8 + size + (size & 1);
    }
    return {};
}

// The IMA ADPCM decoder as the format's reference gives it, written apart from the program's:
// nibble by nibble, the step table and index table as published.
const int kSteps[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,   23,
                        25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,   80,
                        88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,  279,
                        307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,  963,
                        1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024, 3327,
                        3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
                        12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
const int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// Decoder state of one channel: the last 16-bit sample and the position in kSteps. A code is
// relative to both, so the nibbles of a block must reach Next in order, starting from the values
// in the block's header.
struct Channel {
    int predictor, index;
    int Next(int nibble) {
        // The step is read before the index moves. From predictor 0 and index 0, nibble 7 has step
        // 7: the difference is 0 + 7 + 3 + 1 = 11 and the index becomes 8, so the next nibble
        // works with step 16.
        int step = kSteps[index];
        int diff = step >> 3;
        // Each share of the step is truncated on its own, and a single product would not give the
        // same: for nibble 7 at step 7, 15 × 7 >> 3 is 13 and not 11.
        if (nibble & 4) diff += step;
        if (nibble & 2) diff += step >> 1;
        if (nibble & 1) diff += step >> 2;
        predictor += nibble & 8 ? -diff : diff;
        if (predictor > 32767) predictor = 32767;
        if (predictor < -32768) predictor = -32768;
        index += kIndexTable[nibble];
        // kSteps has entries 0 to 88; without these limits a run of small or large codes would
        // read outside it.
        if (index < 0) index = 0;
        if (index > 88) index = 88;
        return predictor;
    }
};

// Keeps the high byte and flips its top bit, which moves silence from 0 to 128: -32768 becomes 0,
// -1 becomes 127 and 32767 becomes 255.
uint8_t Unsigned(int s) { return static_cast<uint8_t>((s >> 8) ^ 0x80); }

// `count` samples per channel of an IMA ADPCM "data" body, as 8-bit unsigned interleaved.
Bytes ReferenceIma(const std::string& data, int channels, int align, int perBlock, int count) {
    Bytes out;
    for (size_t block = 0; count > 0; block += align) {
        // A short last block is filled with zeros so that byte() stays in range. The caller must
        // not ask for more samples than the data holds, because substr throws when a block would
        // begin beyond its end.
        std::string b = data.substr(block, align);
        b.resize(align, '\0');
        auto byte = [&](size_t i) { return static_cast<uint8_t>(b[i]); };
        int n = std::min(count, perBlock);
        std::vector<Channel> ch(channels);
        std::vector<Bytes> per(channels);
        for (int c = 0; c < channels; ++c) {
            // A channel's four header bytes hold a signed sample, low byte first, and the step
            // index; the fourth is not used. The sample is itself output, which is why a block
            // yields one more than its nibbles.
            ch[c].predictor = static_cast<int16_t>(byte(4 * c) | (byte(4 * c + 1) << 8));
            ch[c].index = std::min<int>(byte(4 * c + 2), 88);
            per[c].push_back(Unsigned(ch[c].predictor));
        }
        // Groups of four bytes per channel in turn, two samples a byte, the low nibble first.
        for (int c = 0; c < channels; ++c)
            for (int i = 1; i < n; ++i) {
                // Sample i uses nibble i - 1, eight to a group. For stereo, channel 1 and i = 10
                // this is group 1, within 1, so the byte is 8 + 8 + 4 + 0 = 20 and its high nibble
                // is taken.
                int group = (i - 1) / 8, within = (i - 1) % 8;
                size_t at = 4 * channels + static_cast<size_t>(group) * 4 * channels + 4 * c + within / 2;
                int nibble = within % 2 ? byte(at) >> 4 : byte(at) & 15;
                per[c].push_back(Unsigned(ch[c].Next(nibble)));
            }
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c) out.push_back(per[c][i]);
        count -= n;
    }
    return out;
}

int OpenDescriptors() {
    int n = 0;
    // The count includes the two dot entries and the descriptor that opendir itself holds, so a
    // result has meaning only when compared with another one.
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

class Sounds : public ::testing::Test {
protected:
    void SetUp() override {
        // The environment and the shutdown come first, then the device list, then the choice,
        // because SelectWaveDevice picks from the list as it stands.
        setenv("KV3_BACKEND", "headless", 1);
        win32::WaveOutputShutdown();
        win32::HeadlessSetWaveDevices({win32::HeadlessWaveDevice{}});
        win32::HeadlessClearWavePlays();
        SetMediaPathResolver(LinuxNames);
        ASSERT_TRUE(SelectWaveDevice());
        win32::SetSteppingClock(1000, 1);
    }
    void TearDown() override {
        win32::SetRealClock();
        SetMediaPathResolver(nullptr);
        win32::WaveOutputShutdown();
        unsetenv("KV3_BACKEND");
    }

    // A wave FFmpeg writes from its sine source.
    std::string Ffmpeg(const std::string& name, const std::string& codec, int channels, int rate, int seconds,
                       int blockSize = 0) {
        std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                          "sine=frequency=440:sample_rate=" + std::to_string(rate) +
                                              ":duration=" + std::to_string(seconds),
                                          "-ac", std::to_string(channels), "-c:a", codec};
        // A block size is passed for ADPCM alone; 0 leaves the option out. The output path has to
        // come last, after the options that apply to it.
        if (blockSize) args.insert(args.end(), {"-block_size", std::to_string(blockSize)});
        args.push_back(dir / name);
        EXPECT_EQ(testing_support::RunProgram(args, {}).exitCode, 0) << "ffmpeg " << codec;
        return dir / name;
    }
    // FFmpeg's own decoding of a file, as 8-bit unsigned or 16-bit samples.
    Bytes Decoded(const std::string& path, const char* format) {
        auto run = testing_support::RunProgram(
            {"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", path, "-f", format, "-"}, {});
        EXPECT_EQ(run.exitCode, 0);
        return Bytes(run.output.begin(), run.output.end());
    }
    std::string Write(const std::string& name, const std::string& bytes) { return dir.Write(name, bytes); }

    std::vector<win32::HeadlessWavePlay> Plays() { return win32::HeadlessWavePlays(); }
    // Polls until the play ends; false when it does not within `polls`.
    static bool PlayOut(WaveSound& sound, int polls = 1000000) {
        // The limit turns a sound that does not end into a failed expectation instead of a hang.
        // The end is reported by one Poll, so this loop must be the one to see it.
        for (int i = 0; i < polls; ++i)
            if (sound.Poll()) return true;
        return false;
    }
    static Bytes Samples(const WaveSound& s) { return Bytes(s.samples, s.samples + s.dataSize); }
    // Three plays: the first sound up to the interruption, the second whole, the first's rest.
    void ExpectInterrupted(const Bytes& first, const Bytes& second) {
        auto plays = Plays();
        ASSERT_EQ(plays.size(), 3u);
        EXPECT_EQ(plays[1].bytes, second);
        Bytes joined = plays[0].bytes;
        joined.insert(joined.end(), plays[2].bytes.begin(), plays[2].bytes.end());
        EXPECT_EQ(joined, first);
    }

    TempFolder dir;
};

// Loads in the constructor, with the name set first because Load works on the named file. The
// result stays in ok, so a refused file leaves an object that can still be examined.
struct Loaded : WaveSound {
    explicit Loaded(const std::string& path) {
        SetName(path.c_str());
        ok = Load();
    }
    bool ok;
};

}  // namespace

// Durations and byte positions of waves FFmpeg writes, worked by hand: PCM holds 2 s of
// samples; IMA ADPCM holds whole blocks of (block − 4 × channels) × 2 / channels + 1 samples,
// as many as 2 s need, and FFmpeg's "fact" count says so too.
TEST_F(Sounds, FfmpegWavesLoadWithTheirDurationsAndPositions) {
    struct Case {
        const char* codec;
        int channels, rate, block;
        uint32_t dataSize;
        int32_t duration;
        uint32_t offsetAt750;
    };
    // Mono blocks of 256 bytes hold 505 samples. Two seconds need 44,100, so 88 blocks give 44,440
    // bytes of 8-bit samples, and 44,440 × 1000 / 22,050 is 2015 ms.
    const Case cases[] = {
        {"pcm_u8", 1, 11025, 0, 22050, 2000, 8268},         {"pcm_u8", 1, 22050, 0, 44100, 2000, 16537},
        {"pcm_u8", 1, 44100, 0, 88200, 2000, 33075},        {"pcm_u8", 2, 11025, 0, 44100, 2000, 16536},
        {"pcm_u8", 2, 22050, 0, 88200, 2000, 33074},        {"pcm_u8", 2, 44100, 0, 176400, 2000, 66150},
        {"pcm_s16le", 1, 11025, 0, 44100, 2000, 16536},     {"pcm_s16le", 1, 22050, 0, 88200, 2000, 33074},
        {"pcm_s16le", 1, 44100, 0, 176400, 2000, 66150},    {"pcm_s16le", 2, 11025, 0, 88200, 2000, 33072},
        {"pcm_s16le", 2, 22050, 0, 176400, 2000, 66148},    {"pcm_s16le", 2, 44100, 0, 352800, 2000, 132300},
        {"adpcm_ima_wav", 1, 22050, 256, 44440, 2015, 16537}, {"adpcm_ima_wav", 1, 22050, 512, 44748, 2029, 16537},
        {"adpcm_ima_wav", 1, 22050, 1024, 44902, 2036, 16537}, {"adpcm_ima_wav", 2, 11025, 256, 44322, 2010, 16536},
        {"adpcm_ima_wav", 2, 11025, 512, 44440, 2015, 16536}, {"adpcm_ima_wav", 2, 11025, 1024, 44748, 2029, 16536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.channels) + " " + std::to_string(c.rate) + " " +
                     std::to_string(c.block));
        std::string path = Ffmpeg("t.wav", c.codec, c.channels, c.rate, 2, c.block);
        Loaded s(path);
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(s.dataSize, c.dataSize);
        EXPECT_EQ(s.GetDuration(), c.duration);
        EXPECT_EQ(s.format.formatTag, 1);
        EXPECT_EQ(s.format.channels, c.channels);
        EXPECT_EQ(s.format.samplesPerSec, static_cast<uint32_t>(c.rate));
        const bool ima = c.block != 0;
        // ADPCM is loaded as 8-bit PCM, so the expected format is that of the decoded samples,
        // with tag 1, and not the one in the file.
        const int bits = ima || std::string(c.codec) == "pcm_u8" ? 8 : 16;
        EXPECT_EQ(s.format.bitsPerSample, bits);
        EXPECT_EQ(s.format.blockAlign, c.channels * bits / 8);
        EXPECT_EQ(s.format.avgBytesPerSec, static_cast<uint32_t>(c.rate * c.channels * bits / 8));
        // The offset falls on a whole sample: 11,025 × 750 / 1000 = 8268.75 becomes 8268, which is
        // 33,072 bytes in 16-bit stereo. Turned back, 8268 samples are 749.9 ms, hence 749.
        s.SetPosition(750);
        EXPECT_EQ(s.startOffset, c.offsetAt750);
        EXPECT_EQ(s.GetPosition(), c.rate == 44100 ? 750 : 749);  // 11,025 and 22,050 Hz truncate
        if (!ima) {
            EXPECT_EQ(Samples(s), Decoded(path, bits == 8 ? "u8" : "s16le"));
        }
    }
}

// Our decoding is the reference step exactly; FFmpeg's decoder rounds its difference otherwise
// ((2·code + 1)·step >> 3) and so may differ by 1 in the 8-bit result.
TEST_F(Sounds, ImaAdpcmDecodesExactlyAndWithinOneOfFfmpeg) {
    struct Case {
        int channels, block;
    };
    for (Case c : {Case{1, 256}, Case{1, 1024}, Case{2, 256}, Case{2, 512}}) {
        SCOPED_TRACE(std::to_string(c.channels) + " " + std::to_string(c.block));
        std::string path = Ffmpeg("ima.wav", "adpcm_ima_wav", c.channels, 22050, 1, c.block);
        Loaded s(path);
        ASSERT_TRUE(s.ok);
        std::string file = dir.Read("ima.wav");
        // For stereo blocks of 256 bytes, 8 header bytes leave 248; two nibbles a byte shared by
        // two channels make 248 samples, and the one in the header makes 249.
        const int perBlock = (c.block - 4 * c.channels) * 2 / c.channels + 1;
        Bytes reference = ReferenceIma(FindChunk(file, "data"), c.channels, c.block, perBlock,
                                       static_cast<int>(s.dataSize / c.channels));
        ASSERT_EQ(Samples(s), reference);
        Bytes theirs = Decoded(path, "u8");
        // Guards against a short or empty decoding, which the loop below would accept.
        ASSERT_GE(theirs.size(), 22050u * c.channels);
        size_t differ = 0;
        for (size_t i = 0; i < std::min(theirs.size(), reference.size()); ++i) {
            ASSERT_LE(std::abs(theirs[i] - reference[i]), 1) << i;
            differ += theirs[i] != reference[i];
        }
        EXPECT_GT(differ, 0u);  // FFmpeg is no exact reference: equal outputs would mean our step is its
    }
}

// 1000 whole blocks and one of 68 bytes: 505,000 + (68 − 4) × 2 + 1 samples.
TEST_F(Sounds, APartialLastBlockHoldsWhatItsBytesHold) {
    // 23 s are 507,150 samples, more than 1,004 blocks of 505, so the cut after 1,000 blocks and
    // 68 bytes lies within the data.
    std::string path = Ffmpeg("long.wav", "adpcm_ima_wav", 1, 22050, 23, 256);
    std::string file = dir.Read("long.wav");
    std::string data = FindChunk(file, "data").substr(0, 1000 * 256 + 68);
    ASSERT_EQ(data.size(), 256068u);
    // The header is rebuilt so that its sizes fit the cut data, and without a fact chunk, whose
    // count could limit the samples.
    std::string cut = Riff(ImaFmt(1, 22050, 256, 505) + Chunk("data", data));
    Loaded s(Write("cut.wav", cut));
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.dataSize, 505129u);
    EXPECT_EQ(Samples(s), ReferenceIma(data, 1, 256, 505, 505129));
}

// A count below the data limits the samples; a larger one is ignored. A count below the
// compressed data, or few samples a block, must not carry the compressed bytes past the
// block the samples are decoded into.
TEST_F(Sounds, TheFactCountLimitsTheSamples) {
    std::string ramp(5000, '\0');
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<char>(i * 13);
    std::string ima(10 * 256, '\0');
    // Byte 2 of a block is the first channel's step index and is kept within 0 to 88. In stereo
    // the second index, byte 6, comes out as 175, so the loader and the reference must both limit
    // it to 88.
    for (size_t i = 0; i < ima.size(); ++i) ima[i] = static_cast<char>(i % 256 == 2 ? i % 89 : i * 29 + 1);
    struct Case {
        std::string file;
        uint32_t dataSize;
        Bytes expected;
    };
    // The count is per channel: 300 in stereo gives 600 bytes, 249 samples from the first block
    // and 51 from the second. The last two cases declare 3 and 2 samples for blocks of 256 bytes,
    // so ten blocks give 30 bytes in mono and 40 in stereo.
    const Case cases[] = {
        {Riff(PcmFmt(1, 8000, 8) + Chunk("fact", U32(1234)) + Chunk("data", ramp)), 1234,
         Bytes(ramp.begin(), ramp.begin() + 1234)},
        {Riff(PcmFmt(1, 8000, 8) + Chunk("fact", U32(99999)) + Chunk("data", ramp)), 5000, Bytes(ramp.begin(), ramp.end())},
        {Riff(PcmFmt(1, 8000, 8) + Chunk("fact", U32(0)) + Chunk("data", ramp)), 0, {}},
        {Riff(ImaFmt(1, 8000, 256, 505) + Chunk("fact", U32(7)) + Chunk("data", ima)), 7, ReferenceIma(ima, 1, 256, 505, 7)},
        {Riff(ImaFmt(2, 8000, 256, 249) + Chunk("fact", U32(300)) + Chunk("data", ima)), 600,
         ReferenceIma(ima, 2, 256, 249, 300)},
        {Riff(ImaFmt(1, 8000, 256, 3) + Chunk("data", ima)), 30, ReferenceIma(ima, 1, 256, 3, 30)},
        {Riff(ImaFmt(2, 8000, 256, 2) + Chunk("data", ima)), 40, ReferenceIma(ima, 2, 256, 2, 20)},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Loaded s(Write("f.wav", cases[i].file));
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(s.dataSize, cases[i].dataSize);
        EXPECT_EQ(Samples(s), cases[i].expected);
    }
}

TEST_F(Sounds, DamagedFilesAreRefusedWithNothingLeftOpen) {
    const std::string data = Chunk("data", std::string(1024, 'x'));
    // Fourteen bytes end before the bits per sample; the 18 bytes of the IMA chunk end before the
    // samples per block.
    std::string shortPcm = Chunk("fmt ", (U16(1) + U16(1) + U32(8000) + U32(8000) + U16(1) + U16(8)).substr(0, 14));
    std::string shortIma = Chunk("fmt ", (U16(17) + U16(1) + U32(8000) + U32(4055) + U16(256) + U16(4) + U16(2)));
    std::string riffTooLong = Riff(PcmFmt(1, 8000, 8) + data);
    riffTooLong.replace(4, 4, U32(static_cast<uint32_t>(riffTooLong.size())));  // 8 bytes beyond the file
    std::string dataTooLong = Riff(PcmFmt(1, 8000, 8) + "data" + U32(2000) + std::string(1024, 'x'));
    struct Case {
        const char* what;
        std::string file;
    };
    // Several limits are missed by one. A mono block of 256 bytes holds (256 - 4) × 2 + 1 = 505
    // samples, so 506 is refused, as is 250 in stereo against 249. An alignment of 7 is one short
    // of two 4-byte channel headers.
    const Case cases[] = {
        {"PCM format chunk of 14 bytes", Riff(shortPcm + data)},
        {"IMA format chunk of 18 bytes", Riff(shortIma + data)},
        {"no channels", Riff(PcmFmt(0, 8000, 8, 1) + data)},
        {"no rate", Riff(PcmFmt(1, 0, 8) + data)},
        {"no bits", Riff(PcmFmt(1, 8000, 0, 1) + data)},
        {"PCM alignment not channels × bits / 8", Riff(PcmFmt(1, 8000, 16, 3) + data)},
        {"IMA alignment below 4 × channels", Riff(ImaFmt(2, 8000, 7, 1) + data)},
        {"IMA no samples a block", Riff(ImaFmt(1, 8000, 256, 0) + data)},
        {"IMA more samples than a block holds", Riff(ImaFmt(1, 8000, 256, 506) + data)},
        {"IMA stereo more samples than a block holds", Riff(ImaFmt(2, 8000, 256, 250) + data)},
        {"IMA 3 bits", Riff(ImaFmt(1, 8000, 256, 505, 3) + data)},
        {"format tag 2", Riff(Chunk("fmt ", U16(2) + PcmFmt(1, 8000, 8).substr(10)) + data)},
        {"RIFF beyond the file", riffTooLong},
        {"data beyond the RIFF chunk", dataTooLong},
        {"data before the format", Riff(data + PcmFmt(1, 8000, 8))},
        {"empty data", Riff(PcmFmt(1, 8000, 8) + Chunk("data", ""))},
        {"two format chunks", Riff(PcmFmt(1, 8000, 8) + PcmFmt(1, 8000, 8) + data)},
        {"short fact", Riff(PcmFmt(1, 8000, 8) + Chunk("fact", "ab") + data)},
        {"not a wave", Chunk("RIFF", "AVI " + PcmFmt(1, 8000, 8) + data)},
        {"empty file", ""},
    };
    const int descriptors = OpenDescriptors();
    for (const Case& c : cases) {
        Loaded s(Write("bad.wav", c.file));
        EXPECT_FALSE(s.ok) << c.what;
        EXPECT_EQ(s.samples, nullptr) << c.what;
        EXPECT_EQ(s.dataSize, 0u) << c.what;
        // Counted while s still exists, so Load itself must have closed the file; the destructor
        // has not run yet.
        EXPECT_EQ(OpenDescriptors(), descriptors) << c.what;
    }
    // FFmpeg writes 24-bit and 6-channel waves with the extensible tag 0xFFFE.
    for (auto [codec, channels] : {std::pair{"pcm_s24le", 1}, std::pair{"pcm_s16le", 6}}) {
        Loaded s(Ffmpeg("ext.wav", codec, channels, 22050, 1));
        EXPECT_FALSE(s.ok) << codec << " " << channels;
        EXPECT_EQ(s.samples, nullptr);
    }
    // A file without samples loads and cannot start; so does one of a missing name.
    Loaded none(Write("none.wav", Riff(PcmFmt(1, 8000, 8) + Chunk("LIST", "INFO"))));
    EXPECT_TRUE(none.ok);
    EXPECT_FALSE(none.Start());
    Loaded missing(dir / "missing.wav");
    EXPECT_FALSE(missing.ok);
}

// Truncated and overwritten copies of real files: any result but a crash or a leak.
TEST_F(Sounds, DamagedCopiesNeverCrash) {
    for (const char* codec : {"pcm_s16le", "adpcm_ima_wav"}) {
        Ffmpeg("good.wav", codec, 2, 11025, 1, std::string(codec) == "adpcm_ima_wav" ? 256 : 0);
        const std::string good = dir.Read("good.wav");
        // The cuts come every 3 bytes up to 120, where the headers lie, and every 499 after that
        // to limit the number of loads. Nothing is asserted: loading and destroying the object is
        // the check.
        for (size_t cut = 0; cut < good.size(); cut += cut < 120 ? 3 : 499) Loaded s(Write("d.wav", good.substr(0, cut)));
        for (size_t at = 0; at < 100; ++at)
            for (int value : {0x00, 0x80, 0xFF}) {
                std::string bad = good;
                bad[at] = static_cast<char>(value);
                Loaded s(Write("d.wav", bad));
                EXPECT_LE(s.dataSize, 2 * bad.size());  // never more than two samples a byte
            }
    }
}

// Conversions of positions in 64 bits: 100 s at 44,100 Hz is 4.41 million samples, whose
// thousandfold passes 2³².
TEST_F(Sounds, LongSoundsKeepTheirDurationAndPositions) {
    Loaded s(Ffmpeg("long.wav", "pcm_u8", 1, 44100, 100));
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.GetDuration(), 100000);
    // Both directions pass 32 bits: 99,000 × 44,100 is 4,365,900,000, and so is the offset times
    // 1000, while 2³² is 4,294,967,296.
    s.SetPosition(99000);
    EXPECT_EQ(s.startOffset, 4365900u);
    EXPECT_EQ(s.GetPosition(), 99000);
}

// ---- Playing, under a stepping clock ------------------------------------------------------

TEST_F(Sounds, TheRecordingIsTheFileFromTheStartOffset) {
    Loaded s(Ffmpeg("a.wav", "pcm_s16le", 2, 44100, 2));
    ASSERT_TRUE(s.ok);
    const Bytes all = Decoded(dir / "a.wav", "s16le");
    s.SetPosition(1000);
    EXPECT_EQ(s.startOffset, 176400u);
    ASSERT_TRUE(s.Start());
    EXPECT_TRUE(s.IsPlaying());
    EXPECT_TRUE(IsWaveDeviceBusy());
    ASSERT_TRUE(PlayOut(s));
    EXPECT_FALSE(s.IsPlaying());
    EXPECT_FALSE(IsWaveDeviceBusy());
    // The end is reported by one Poll; the sound is idle afterwards and Poll gives false again.
    EXPECT_FALSE(s.Poll());
    auto plays = Plays();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_TRUE(plays[0].closed);
    EXPECT_EQ(plays[0].bytes, Bytes(all.begin() + 176400, all.end()));
}

TEST_F(Sounds, ALoopFromTheStartRepeatsWithoutAGapAndNeverEnds) {
    Loaded s(Ffmpeg("a.wav", "pcm_u8", 1, 22050, 1));
    ASSERT_TRUE(s.ok);
    s.SetLoop(true);
    ASSERT_TRUE(s.Start());
    for (int i = 0; i < 3000; ++i) ASSERT_FALSE(s.Poll()) << i;
    EXPECT_TRUE(s.IsPlaying());
    auto plays = Plays();
    ASSERT_EQ(plays.size(), 1u);  // one buffer, repeated by the device
    const Bytes& got = plays[0].bytes;
    // More than two lengths make the recording cross the end of the sound twice, so a gap or a
    // lost byte at the seam would shift what follows.
    ASSERT_GT(got.size(), 2u * s.dataSize);
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], s.samples[i % s.dataSize]) << i;
    s.Stop();
    EXPECT_EQ(s.startOffset, Plays()[0].bytes.size() % s.dataSize);  // where the wrapped play stood
}

TEST_F(Sounds, ALoopFromASecondPlaysOnceThenRepeatsFromTheStart) {
    Loaded s(Ffmpeg("a.wav", "pcm_s16le", 2, 44100, 2));
    ASSERT_TRUE(s.ok);
    s.SetLoop(true);
    s.SetPosition(1000);
    ASSERT_TRUE(s.Start());
    std::vector<win32::HeadlessWavePlay> plays;
    // Runs until the second play has itself wrapped by 1000 bytes. The recordings are returned by
    // value, so they are fetched at every hundredth poll and not at each one.
    for (int i = 0; plays.size() < 2 || plays[1].bytes.size() < s.dataSize + 1000; ++i) {
        ASSERT_FALSE(s.Poll());
        if (i % 100 == 0) plays = Plays();
    }
    EXPECT_EQ(plays[0].bytes, Bytes(s.samples + 176400, s.samples + s.dataSize));
    for (size_t i = 0; i < plays[1].bytes.size(); ++i) ASSERT_EQ(plays[1].bytes[i], s.samples[i % s.dataSize]) << i;
    s.Stop();
}

TEST_F(Sounds, ASecondSoundStopsTheFirstWhichLaterResumesWhereItStopped) {
    Loaded a(Ffmpeg("a.wav", "pcm_u8", 1, 22050, 1)), b(Ffmpeg("b.wav", "pcm_s16le", 1, 11025, 1));
    ASSERT_TRUE(a.ok && b.ok);
    ASSERT_TRUE(a.Start());
    for (int i = 0; i < 100; ++i) ASSERT_FALSE(a.Poll());
    // Both sounds use the one device, so starting b stops a and stores in a.startOffset how far it
    // got. The next Start of a continues from there, once b has finished.
    ASSERT_TRUE(b.Start());
    EXPECT_FALSE(a.IsPlaying());
    auto plays = Plays();
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_TRUE(plays[0].closed);
    const size_t stoppedAt = plays[0].bytes.size();
    EXPECT_GT(stoppedAt, 0u);
    EXPECT_EQ(a.startOffset, stoppedAt);
    ASSERT_TRUE(PlayOut(b));
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(PlayOut(a));
    ExpectInterrupted(Samples(a), Samples(b));
}

// The click plays once even when marked looping, and the sound it interrupted resumes.
TEST_F(Sounds, PlaySyncOfTheClickResumesTheInterruptedSound) {
    Loaded a(Ffmpeg("a.wav", "pcm_s16le", 2, 22050, 1)), click(Ffmpeg("click.wav", "adpcm_ima_wav", 1, 22050, 1, 256));
    ASSERT_TRUE(a.ok && click.ok);
    click.SetLoop(true);
    ASSERT_TRUE(a.Start());
    for (int i = 0; i < 100; ++i) ASSERT_FALSE(a.Poll());
    // Returns when the click is over; its loop flag has no effect on this play but stays set. By
    // then the interrupted sound is playing again, without a Start from the caller.
    PlaySync(click);
    EXPECT_TRUE(click.loop);
    EXPECT_FALSE(click.IsPlaying());
    EXPECT_TRUE(a.IsPlaying());
    ASSERT_TRUE(PlayOut(a));
    ExpectInterrupted(Samples(a), Samples(click));
}

// A device that never finishes a buffer: the click is given its length and a second more,
// then reset, and the interrupted sound resumes.
TEST_F(Sounds, PlaySyncGivesUpOnADeviceThatNeverFinishes) {
    win32::HeadlessWaveDevice stalling;
    stalling.stalls = true;
    win32::HeadlessSetWaveDevices({stalling});
    // The fixture chose from the earlier list, so the choice is made anew for the stalling device.
    ASSERT_TRUE(SelectWaveDevice());
    Loaded a(Ffmpeg("a.wav", "pcm_u8", 1, 22050, 1)), click(Ffmpeg("click.wav", "pcm_u8", 1, 22050, 1));
    ASSERT_TRUE(a.ok && click.ok);
    ASSERT_TRUE(a.Start());
    const uint32_t before = win32::GetTickCount();
    PlaySync(click);
    const uint32_t waited = win32::GetTickCount() - before;
    EXPECT_GE(waited, 2000u);  // 1,000 ms of sound and one second more
    EXPECT_LT(waited, 2100u);
    EXPECT_FALSE(click.IsPlaying());
    EXPECT_TRUE(a.IsPlaying());
    auto plays = Plays();
    ASSERT_EQ(plays.size(), 3u);
    EXPECT_TRUE(plays[1].closed);
    // The resumed sound would not end by itself on this device either.
    a.Stop();
}

TEST_F(Sounds, VolumeAppliesAtOnceAndToLaterSounds) {
    Loaded a(Ffmpeg("a.wav", "pcm_s16le", 2, 22050, 1)), b(Ffmpeg("b.wav", "pcm_u8", 1, 22050, 1));
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(GetWaveVolume(), 65535);
    ASSERT_TRUE(a.Start());
    for (int i = 0; i < 100; ++i) ASSERT_FALSE(a.Poll());
    SetWaveVolume(20000);
    EXPECT_EQ(GetWaveVolume(), 20000);
    // What was recorded up to here went out at full volume. The change must apply from this byte
    // on and leave the earlier ones as they were.
    const size_t changedAt = Plays()[0].bytes.size();
    ASSERT_TRUE(PlayOut(a));
    ASSERT_TRUE(b.Start());
    ASSERT_TRUE(PlayOut(b));
    auto plays = Plays();
    ASSERT_EQ(plays.size(), 2u);
    const Bytes& got = plays[0].bytes;
    ASSERT_EQ(got.size(), a.dataSize);
    // Goes by whole 16-bit samples, copied with memcpy because the byte buffers promise no
    // alignment. The scaling truncates towards zero, so -1000 becomes -305.
    for (size_t i = 0; i < got.size(); i += 2) {
        int16_t in, out;
        std::memcpy(&in, a.samples + i, 2);
        std::memcpy(&out, got.data() + i, 2);
        ASSERT_EQ(out, i < changedAt ? in : static_cast<int16_t>(in * 20000 / 65535)) << i;
    }
    // 8-bit samples lie around 128, so the distance from it is what gets scaled: 228 becomes 128 +
    // 100 × 20000 / 65535 = 158. b was loaded before the change, so the volume is applied in
    // playing and not in loading.
    for (size_t i = 0; i < b.dataSize; ++i)
        ASSERT_EQ(plays[1].bytes[i], 128 + (b.samples[i] - 128) * 20000 / 65535) << i;
}

// ---- The device choice and the positions it answers ------------------------------------------

TEST_F(Sounds, SelectWaveDeviceByTheDeviceTable) {
    using win32::HeadlessWaveDevice;
    // The devices carry different volumes, so GetWaveVolume also tells which one was chosen. The
    // left channel is in the low half and the right in the high half; the larger one counts, 40000
    // for split.
    HeadlessWaveDevice plain, sync, noVolume, split;
    sync.support = win32::WAVECAPS_SYNC | win32::WAVECAPS_VOLUME;
    sync.volume = 0x11111111;
    noVolume.support = 0;
    noVolume.volume = 0x75307530;
    split.volume = (40000u << 16) | 30000u;
    plain.volume = 0x12341234;
    struct Case {
        const char* what;
        std::vector<HeadlessWaveDevice> devices;
        bool chosen;
        uint32_t device;
        uint16_t volume;
    };
    const Case cases[] = {
        {"no device", {}, false, 0, 0},
        {"device 0 synchronous", {sync, plain}, true, 1, 0x1234},
        {"only synchronous devices", {sync, sync}, false, 0, 0},
        {"no volume control", {noVolume}, true, 0, 65535},
        {"30000 left, 40000 right", {split}, true, 0, 40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The new list must be in place before the choice, and the recordings are cleared so that
        // the one play counted below belongs to this case.
        win32::HeadlessSetWaveDevices(c.devices);
        win32::HeadlessClearWavePlays();
        EXPECT_EQ(SelectWaveDevice(), c.chosen);
        Loaded s(Write("a.wav", Riff(PcmFmt(1, 8000, 8) + Chunk("data", std::string(800, 'x')))));
        EXPECT_TRUE(s.ok);
        EXPECT_EQ(s.samples != nullptr, c.chosen);  // without a device every sound is silent
        EXPECT_EQ(s.Start(), c.chosen);
        if (!c.chosen) continue;
        EXPECT_EQ(GetWaveVolume(), c.volume);
        ASSERT_EQ(Plays().size(), 1u);
        EXPECT_EQ(Plays()[0].device, c.device);
        s.Stop();
    }
}

// 22,050 Hz 16-bit stereo, 88,200 bytes a second, stopped 1,234 ms after its start: the sink
// has played 108,836 bytes (1,234 × 88.2 to whole samples), 27,209 samples; in milliseconds
// it says 1,233, which is (22,050 × 1,233 / 1,000 = 27,187 samples) × 4 bytes.
TEST_F(Sounds, PositionsInSamplesAndMillisecondsConvertToBytes) {
    Loaded s(Ffmpeg("a.wav", "pcm_s16le", 2, 22050, 2));
    ASSERT_TRUE(s.ok);
    for (auto [unit, expected] : {std::pair{win32::TIME_BYTES, 108836u}, std::pair{win32::TIME_SAMPLES, 108836u},
                                  std::pair{win32::TIME_MS, 108748u}}) {
        // The device answers a position request in this unit, and Stop has to turn the answer into
        // bytes.
        win32::HeadlessWaveDevice device;
        device.timeFormat = unit;
        win32::HeadlessSetWaveDevices({device});
        ASSERT_TRUE(SelectWaveDevice());
        s.SetPosition(0);
        // A step of 0 holds the time still, so the jump to 51,234 makes the playing time exactly
        // 1,234 ms.
        win32::SetSteppingClock(50000, 0);
        ASSERT_TRUE(s.Start());
        win32::SetSteppingClock(51234, 0);
        s.Stop();
        EXPECT_EQ(s.startOffset, expected) << unit;
    }
}

// ---- The volume commands and the click -----------------------------------------------------

namespace {
uint16_t g_controllers = 0;
}

// Steps 0, 9362, 18724, ... 65535; the click only while no sound holds the device.
TEST_F(Sounds, VolumeCommandsStepAndClickWhileTheDeviceIsFree) {
    Application app;
    ASSERT_TRUE(app.InitSound());
    EXPECT_TRUE(app.waveOutputPresent);
    SetControllersVolumeHook([](uint16_t v) { g_controllers = v; });
    // The samples are 0xF0, or 240, which is 112 above the middle, so a recorded byte shows the
    // volume in force during the click.
    std::string clickPath = Write("click.wav", Riff(PcmFmt(1, 8000, 8) + Chunk("data", std::string(80, '\xF0'))));
    ASSERT_TRUE(LoadClickSound(clickPath.c_str()));

    struct Case {
        uint16_t from;
        int32_t command;
        uint16_t to;
        bool clicks;
    };
    // A volume between two steps goes to the neighbouring step and not by a fixed amount: 10000
    // goes up to 18724 and down to 9362. At either end nothing changes, so no click is expected
    // and the hook is not called.
    const Case cases[] = {
        {65535, kVolumeUp, 65535, false}, {0, kVolumeDown, 0, false},     {10000, kVolumeUp, 18724, true},
        {10000, kVolumeDown, 9362, true}, {9362, kVolumeDown, 0, true},   {56173, kVolumeUp, 65535, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.command));
        SetWaveVolume(c.from);
        // 1 is no step of the scale, so finding it afterwards means that the hook was not called.
        g_controllers = 1;
        win32::HeadlessClearWavePlays();
        app.Command(c.command, 0);
        EXPECT_EQ(GetWaveVolume(), c.to);
        EXPECT_EQ(g_controllers, c.from == c.to ? 1 : c.to);
        auto plays = Plays();
        ASSERT_EQ(plays.size(), c.clicks ? 1u : 0u);
        if (c.clicks) {
            ASSERT_EQ(plays[0].bytes.size(), 80u);
            // The click sounds at the new volume: for 18724, 112 × 18724 / 65535 truncates to 31,
            // giving 159. At volume 0 it is still played, as bytes of 128.
            EXPECT_EQ(plays[0].bytes[0], 128 + 112 * c.to / 65535);
        }
    }
    // A sound holds the device: the volume steps, no click.
    Loaded a(Ffmpeg("a.wav", "pcm_u8", 1, 22050, 1));
    ASSERT_TRUE(a.Start());
    SetWaveVolume(10000);
    // Forgets the play of a itself, so that an empty list afterwards means no click.
    win32::HeadlessClearWavePlays();
    app.Command(kVolumeUp, 0);
    EXPECT_EQ(GetWaveVolume(), 18724);
    EXPECT_TRUE(Plays().empty());
    a.Stop();
    // TearDown leaves the click and the hook alone, and the hook would go on writing to
    // g_controllers in later tests.
    DeleteClickSound();
    SetControllersVolumeHook(nullptr);
}
