// The media generator's own writers, read back by other programs: ImageMagick for the PICT
// files, FFmpeg for the waves and the movies, the program's region-map loader for the maps.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "framework/bitmaps.h"
#include "framework/tests/media_fixture.h"
#include "platform/quicktime/pict_decoder.h"
#include "testing/pict_files.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"
#include "tools/media/image.h"
#include "tools/media/movie_writer.h"

namespace {

// These tests make small pictures, waves, region maps and movies with the media writers, then
// check them with independent readers. The picture, wave and movie tests each run once per entry
// of a case table, while the map test has one fixed example. Pictures must come back with every
// pixel equal, waves within a tolerance that depends on the format, and maps with the same region
// numbers. Movies are only probed: streams, codecs, sizes and packet counts are checked, not
// picture or sound content.
media::Image FromRgb(const testing_pict::Rgb& rgb) { return {rgb.width, rgb.height, rgb.pixels}; }

struct PictCase {
    const char* what;
    int width, height;
    // Chooses the source image and also the expected opcode: true means direct pixels (0x9A),
    // false indexed (0x98).
    bool manyColours;
    bool imageMagickReads = true;  // not pack type 1, which ImageMagick refuses
};

// Sizes about the writer's edges: rows under 8 bytes are stored unpacked, rows over 250 bytes
// carry two-byte counts, odd widths pad indexed rows.
const PictCase kPictCases[] = {
    {"indexed, one column", 1, 5, false},        {"indexed, odd width under 8 bytes", 7, 3, false},
    {"indexed, one-byte counts", 250, 4, false}, {"indexed, two-byte counts", 251, 4, false},
    {"direct, two columns, unpacked", 2, 6, true, false},         {"direct, one-byte counts", 62, 9, true},
    {"direct, two-byte counts", 640, 3, true},   {"direct, odd size", 181, 91, true},
};

class PictWriter : public ::testing::TestWithParam<PictCase> {};

TEST_P(PictWriter, ImageMagickReadsBackEveryPixel) {
    const PictCase& c = GetParam();
    testing_pict::Rgb image = c.manyColours ? testing_pict::Gradient(c.width, c.height)
                                            : testing_pict::Palette(c.width, c.height);
    // Adds 300 different colours, more than a 256-entry palette can hold. The largest, 299 * 40503
    // = 12110397, still fits in 24 bits, so no two values coincide.
    if (c.manyColours && c.width * c.height <= 256)  // too few pixels to need direct pixels otherwise
        for (int i = 0; i < 300; ++i) image.pixels.push_back(static_cast<uint32_t>(i * 40503));
    // The height follows the longer pixel list: the 2 by 6 case has 12 + 300 = 312 pixels and
    // becomes 2 by 156. From here on image.height, not c.height, is the true height.
    if (c.manyColours && c.width * c.height <= 256) image.height = static_cast<int>(image.pixels.size()) / c.width;
    // Drops pixels left over from an incomplete last row, so that the list is exactly width times
    // height.
    image.pixels.resize(size_t(image.width) * image.height);
    testing_support::TempFolder dir;
    std::string bytes = media::WritePict(FromRgb(image));
    std::string path = dir.Write("P.PIC", bytes);
    // Version 2 picture, opcode 0x98 (indexed) or 0x9A (direct) after the header.
    ASSERT_GT(bytes.size(), 512u + 40u + 4u);
    // The explicit length 4 is needed because the expected bytes begin with a zero, which would
    // otherwise end the string at once.
    EXPECT_EQ(bytes.substr(512 + 10, 4), std::string("\x00\x11\x02\xFF", 4));
    // The cast matters where char is signed: 0x9A would otherwise turn negative and never equal
    // the expected value.
    EXPECT_EQ(static_cast<uint8_t>(bytes[512 + 40 + 3]), c.manyColours ? 0x9A : 0x98);
    // The size check comes first because the loop indexes both lists by the same i. A failed
    // ASSERT leaves only this lambda, not the whole test. Every mismatch is counted, but only the
    // first three are printed.
    auto expectSame = [&](const std::vector<uint32_t>& back, const char* reader) {
        ASSERT_EQ(back.size(), image.pixels.size()) << reader;
        int wrong = 0;
        for (size_t i = 0; i < image.pixels.size(); ++i)
            if (back[i] != image.pixels[i] && ++wrong <= 3)
                ADD_FAILURE() << reader << ", pixel " << i << ": " << std::hex << back[i] << " not " << image.pixels[i];
        EXPECT_EQ(wrong, 0) << reader;
    };
    if (c.imageMagickReads) {
        testing_pict::Rgb back;
        ASSERT_TRUE(testing_pict::ReadWithImageMagick(path, image.width, image.height, back));
        expectSame(back.pixels, "ImageMagick");
    }
    qtim::PictImage decoded;
    // The decoder is given the picture data without the 512-byte file header, whereas ImageMagick
    // reads the whole file.
    ASSERT_TRUE(qtim::DecodePict(reinterpret_cast<const uint8_t*>(bytes.data()) + 512, bytes.size() - 512, decoded));
    // Height needs no check of its own: with the width right, the pixel count compared next
    // settles it.
    EXPECT_EQ(decoded.width, image.width);
    expectSame(decoded.pixels, "the program's decoder");
}

// Tests are named by index because the descriptions contain spaces and commas, which GoogleTest
// does not accept in names.
INSTANTIATE_TEST_SUITE_P(Sizes, PictWriter, ::testing::ValuesIn(kPictCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// FFmpeg's decoding of a wave file into 16-bit samples.
std::vector<int16_t> DecodeWithFfmpeg(const std::string& path) {
    // Asks for headerless mono samples on standard output, so that the output is nothing but
    // sample data.
    auto run = testing_support::RunProgram(
        {"ffmpeg", "-nostdin", "-loglevel", "error", "-i", path, "-f", "s16le", "-ac", "1", "-"}, {});
    std::vector<int16_t> out(run.output.size() / 2);
    // The bytes are copied as they are, which gives right values on a little-endian host, since
    // s16le is little-endian.
    std::memcpy(out.data(), run.output.data(), out.size() * 2);
    return out;
}

// Two slow sines whose sum stays within 15000 either way, so the conversion to 16 bits cannot
// overflow.
std::vector<int16_t> Tone(size_t n) {
    std::vector<int16_t> s(n);
    for (size_t k = 0; k < n; ++k)
        s[k] = static_cast<int16_t>(std::lround(12000 * std::sin(k * 0.02) + 3000 * std::sin(k * 0.11)));
    return s;
}

struct WaveCase {
    media::WaveFormat format;
    size_t samples;
    int tolerance;  // largest difference from the source, in 16-bit steps
};

// 16-bit PCM is exact; 8-bit PCM keeps the top byte; IMA ADPCM follows a smooth signal within
// a few percent of full scale. 505 samples fill one ADPCM block, 1011 need three.
const WaveCase kWaveCases[] = {
    {media::WaveFormat::kPcm16, 1001, 0},
    {media::WaveFormat::kPcm8, 1001, 256},
    {media::WaveFormat::kImaAdpcm, 505, 1200},
    {media::WaveFormat::kImaAdpcm, 1011, 1200},
};

class WaveWriter : public ::testing::TestWithParam<WaveCase> {};

TEST_P(WaveWriter, FfmpegDecodesTheSamples) {
    const WaveCase& c = GetParam();
    auto source = Tone(c.samples);
    testing_support::TempFolder dir;
    std::string path = dir.Write("S.WAV", media::WriteWave(source, 22050, c.format));
    auto decoded = DecodeWithFfmpeg(path);
    // Also stops the comparison loop from reading past the end when FFmpeg returns too little or
    // nothing.
    ASSERT_GE(decoded.size(), source.size());
    // IMA blocks are whole: the decoder may return the padding of the last block too.
    EXPECT_LT(decoded.size(), source.size() + 505);
    int worst = 0;
    // Only the source's length is compared, so padding is ignored. The subtraction is done in int
    // and cannot overflow.
    for (size_t k = 0; k < source.size(); ++k) worst = std::max(worst, std::abs(decoded[k] - source[k]));
    EXPECT_LE(worst, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Formats, WaveWriter, ::testing::ValuesIn(kWaveCases));

class RegionMaps : public media_fixture::MediaTest {};

// The bitmap of a region map, read by the program's loader: the worked example of the
// region-map format (rows from the top 0 3 3 0 and 3 3 0 5).
TEST_F(RegionMaps, TheProgramsLoaderFindsTheRegions) {
    media.Write("MAP.BMP", media::WriteRegionBmp(4, 2, {0, 3, 3, 0, 3, 3, 0, 5}));
    framework::RegionMap map(0);
    map.SetName(":MAP.BMP");
    ASSERT_TRUE(map.Load());
    // The two rows differ, so a map loaded upside down would fail.
    const int expected[2][4] = {{0, 3, 3, 0}, {3, 3, 0, 5}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(map.RegionAt(x, y), expected[y][x]) << x << ", " << y;
}

// The strings tell the writer what to produce; the ids are what FFmpeg must then report. An empty
// audio name stands for a movie without sound.
struct MovieCase {
    const char* container;
    const char* video;
    AVCodecID videoId;
    const char* audio;
    AVCodecID audioId;
};

const MovieCase kMovieCases[] = {
    {"mov", "qtrle", AV_CODEC_ID_QTRLE, "pcm_s16be", AV_CODEC_ID_PCM_S16BE},
    {"mov", "mjpeg", AV_CODEC_ID_MJPEG, "adpcm_ima_qt", AV_CODEC_ID_ADPCM_IMA_QT},
    {"mov", "cinepak", AV_CODEC_ID_CINEPAK, "pcm_u8", AV_CODEC_ID_PCM_U8},
    {"avi", "msvideo1", AV_CODEC_ID_MSVIDEO1, "pcm_u8", AV_CODEC_ID_PCM_U8},
    {"mov", "qtrle", AV_CODEC_ID_QTRLE, "", AV_CODEC_ID_NONE},
};

class MovieWriter : public ::testing::TestWithParam<MovieCase> {};

TEST_P(MovieWriter, FfmpegProbesItsStreams) {
    const MovieCase& c = GetParam();
    media::MovieSpec spec;
    spec.container = c.container;
    spec.videoCodec = c.video;
    spec.width = 64;
    spec.height = 48;
    spec.framesPerSecond = 10;
    spec.frames = 12;
    spec.draw = [&](int f) {
        media::Image image{64, 48, std::vector<uint32_t>(64 * 48, 0x204060)};
        // A white column moves five pixels per frame, from 0 to 55 over the twelve frames, so no
        // two frames are alike.
        for (int y = 0; y < 48; ++y) image.pixels[size_t(y) * 64 + (f * 5) % 64] = 0xFFFFFF;
        return image;
    };
    spec.audioCodec = c.audio;
    // 22050 * 12 / 10 = 26460 samples last 1.2 seconds, as long as twelve frames at ten per
    // second.
    spec.samples = Tone(22050 * 12 / 10);
    testing_support::TempFolder dir;
    std::string path = dir / (std::string("M.") + c.container);
    std::string error;
    ASSERT_TRUE(media::WriteMovie(path, spec, error)) << error;

    // Must start as null so that avformat_open_input allocates the context itself.
    AVFormatContext* format = nullptr;
    ASSERT_EQ(avformat_open_input(&format, path.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
    // FFmpeg has one demuxer for the whole QuickTime and MP4 family, and its name is this full
    // list.
    EXPECT_STREQ(format->iformat->name, c.container[0] == 'a' ? "avi" : "mov,mp4,m4a,3gp,3g2,mj2");
    int videoStreams = 0, audioStreams = 0, frames = 0;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVCodecParameters* p = format->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
            ++videoStreams;
            EXPECT_EQ(p->codec_id, c.videoId);
            EXPECT_EQ(p->width, 64);
            EXPECT_EQ(p->height, 48);
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
            ++audioStreams;
            EXPECT_EQ(p->codec_id, c.audioId);
            EXPECT_EQ(p->sample_rate, 22050);
        }
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        if (format->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) ++frames;
        // Releases the packet's data before the next read reuses the same packet.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    EXPECT_EQ(videoStreams, 1);
    EXPECT_EQ(audioStreams, c.audio[0] ? 1 : 0);
    // Each frame is expected as one video packet; a read that stops early shows up as a lower
    // count.
    EXPECT_EQ(frames, 12);
}

// The audio codec is part of the name because two cases share mov and qtrle, and test names must
// be unique.
INSTANTIATE_TEST_SUITE_P(Codecs, MovieWriter, ::testing::ValuesIn(kMovieCases),
                         [](const auto& info) { return std::string(info.param.container) + "_" + info.param.video +
                                                       (info.param.audio[0] ? std::string("_") + info.param.audio : ""); });

}  // namespace
