// One 640 x 480 frame of each codec decoded, converted and drawn into the 16-bit and the
// 8-bit screen as a controller draws it, beside libavcodec's decode of the same frames plus
// sws_scale to 5-6-5: the anchor.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "platform/win32/gdi.h"
#include "platform/winmm/movie_decoder.h"
#include "testing/movie_files.h"
#include "testing/temp_folder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

using namespace win32;

constexpr int kWidth = 640, kHeight = 480;

struct Codec {
    const char* name;
    std::vector<std::string> options;
};

// The benchmarks' first argument indexes this table, so a new row is measured only once both
// registrations at the end reach its index.
const Codec kCodecs[] = {
    {"cinepak", {"-c:v", "cinepak"}},
    {"animation", {"-c:v", "qtrle"}},
    {"video", {"-c:v", "rpza", "-pix_fmt", "rgb555be"}},
    {"graphics", {"-c:v", "smc", "-pix_fmt", "pal8"}},
    {"photo_jpeg", {"-c:v", "mjpeg", "-vtag", "jpeg"}},
};

// Ten frames (Cinepak's encoder takes most of a second for one at this size).
const std::string& Movie(int codec) {
    // Each movie is encoded on the first request for its index and the path is kept for later
    // runs. The returned reference stays good because std::map does not move its elements when
    // others are added.
    static testing_support::TempFolder folder;
    static std::map<int, std::string> paths;
    auto& path = paths[codec];
    if (!path.empty()) return path;
    testing_support::MovieSpec spec{std::string(kCodecs[codec].name) + ".mov", kCodecs[codec].options, {}, kWidth,
                                    kHeight, 1};
    if (!testing_support::WriteMovie(folder.path(), spec)) std::abort();
    path = folder / spec.file;
    return path;
}

void DecodeConvertDraw(benchmark::State& state) {
    const int codec = static_cast<int>(state.range(0)), depth = static_cast<int>(state.range(1));
    // The mode is set before the screen DC is taken, so that the drawing goes to a screen of the
    // depth under test.
    SetScreenMode(kWidth, kHeight, depth);
    MovieDecoder movie;
    if (!movie.Open(Movie(codec).c_str())) std::abort();
    HDC screen = GetScreenDC();
    const RECT all{0, 0, kWidth, kHeight};
    int32_t frame = 0;
    for (auto _ : state) {
        // Starts at frame 1 and wraps to 0 after the last, so one step in each pass goes back to
        // the start of the movie.
        frame = (frame + 1) % movie.FrameCount();
        movie.ShowFrame(frame);
        movie.DrawFrame(screen, all);
    }
    DeleteDC(screen);
    state.SetLabel(std::string(kCodecs[codec].name) + (depth == 16 ? " 16-bit" : " 8-bit"));
}

void FfmpegDecodeScale(benchmark::State& state) {
    const int codec = static_cast<int>(state.range(0));
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, Movie(codec).c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0)
        std::abort();
    int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* decoder = avcodec_find_decoder(format->streams[video]->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(context, format->streams[video]->codecpar);
    // One thread keeps libavcodec from the delay of frame threading, where the first packets sent
    // give no picture yet.
    context->thread_count = 1;
    avcodec_open2(context, decoder, nullptr);
    std::vector<AVPacket*> packets;
    // Packets are read before the timing, which leaves file access out of the figure. Each one
    // kept belongs to the vector until the end, so every round allocates a fresh packet.
    for (AVPacket* p = av_packet_alloc(); av_read_frame(format, p) >= 0; p = av_packet_alloc()) {
        if (p->stream_index == video) packets.push_back(p);
        else av_packet_free(&p);
    }
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    std::vector<uint16_t> out(kWidth * kHeight);
    // 5-6-5 is a packed format: only the first plane is used, with a stride of 640 x 2 = 1,280
    // bytes.
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(out.data())};
    int strides[4] = {kWidth * 2};
    size_t next = 0;
    for (auto _ : state) {
        // Going from the last packet back to the first breaks the stream's order, so the decoder
        // drops its reference frames and buffered state before each pass.
        if (next == 0) avcodec_flush_buffers(context);
        avcodec_send_packet(context, packets[next]);
        next = (next + 1) % packets.size();
        if (avcodec_receive_frame(context, frame) < 0) continue;
        // The source pixel format is known only from a decoded frame, so the scaler is made inside
        // the loop; later calls with the same parameters get the same context back.
        scaler = sws_getCachedContext(scaler, kWidth, kHeight, static_cast<AVPixelFormat>(frame->format), kWidth,
                                      kHeight, AV_PIX_FMT_RGB565, SWS_BICUBIC, nullptr, nullptr, nullptr);
        sws_scale(scaler, frame->data, frame->linesize, 0, kHeight, planes, strides);
        benchmark::DoNotOptimize(out.data());
    }
    sws_freeContext(scaler);
    av_frame_free(&frame);
    for (AVPacket*& p : packets) av_packet_free(&p);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    state.SetLabel(std::string(kCodecs[codec].name) + " libavcodec + sws_scale");
}

}  // namespace

// Every codec at both depths, ten runs: the pair {1, 8} is labelled "animation 8-bit".
BENCHMARK(DecodeConvertDraw)->ArgsProduct({{0, 1, 2, 3, 4}, {16, 8}})->Unit(benchmark::kMillisecond);
BENCHMARK(FfmpegDecodeScale)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
