// Loading a minute of 22,050 Hz stereo IMA ADPCM (2.6 million samples) as a wave sound,
// against libavcodec decoding the same file, opening and reading included in both.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/settings.h"
#include "framework/wave_sound.h"
#include "platform/win32/kernel.h"
#include "testing/run_program.h"

namespace {

// The file is generated on the first call and later calls return the same path. The process number
// in the name keeps two runs at once from sharing a file.
const std::string& WaveFile() {
    static std::string path = [] {
        std::string file = "/tmp/kv3-wave-bench-" + std::to_string(getpid()) + ".wav";
        // The sine source is mono and is widened to two channels: 22,050 x 60 x 2 gives 2,646,000
        // samples.
        testing_support::RunProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=22050:duration=60", "-ac", "2", "-c:a",
                                     "adpcm_ima_wav", "-block_size", "1024", file},
                                    {});
        std::atexit([] { std::remove(WaveFile().c_str()); });
        return file;
    }();
    return path;
}

bool LinuxNames(const char* mediaPath, char* out) {
    std::string path = win32::WindowsPath(mediaPath);
    // A length equal to the limit is refused too, since the copy also writes the terminating zero.
    // Whether the file exists is not checked here.
    if (path.size() >= framework::kPathSize) return false;
    std::strcpy(out, path.c_str());
    return true;
}

void WaveSoundLoad(benchmark::State& state) {
    // The backend is chosen through the environment, so it is set before the wave device is
    // selected.
    setenv("KV3_BACKEND", "headless", 1);
    framework::SetMediaPathResolver(LinuxNames);
    framework::SelectWaveDevice();
    framework::WaveSound sound(1);
    // Asking for the path here makes the file before the loop, which keeps the run of ffmpeg out
    // of this timing.
    sound.SetName(WaveFile().c_str());
    for (auto _ : state) {
        if (!sound.Load()) state.SkipWithError("the wave does not load");
        benchmark::DoNotOptimize(sound.samples);
    }
    state.counters["samples"] = sound.dataSize;  // one byte each
}
BENCHMARK(WaveSoundLoad)->Unit(benchmark::kMillisecond);

void LibavcodecDecode(benchmark::State& state) {
    av_log_set_level(AV_LOG_QUIET);  // it reports each packet of several blocks
    int64_t samples = 0;
    for (auto _ : state) {
        // A null pointer makes avformat_open_input allocate the context itself. If opening fails
        // there is nothing to release, hence the plain return.
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, WaveFile().c_str(), nullptr, nullptr) < 0) {
            state.SkipWithError("libavformat cannot open the wave");
            return;
        }
        avformat_find_stream_info(format, nullptr);
        const AVCodecParameters* parameters = format->streams[0]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        // The decoder needs the stream's channel count and block size, so the parameters are
        // copied in before it is opened.
        avcodec_parameters_to_context(context, parameters);
        avcodec_open2(context, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        samples = 0;
        while (av_read_frame(format, packet) >= 0) {
            // One packet can yield several frames, so the decoder is drained before the next
            // packet is sent. nb_samples counts one channel: a frame of 1,017 stereo samples adds
            // 2,034.
            if (avcodec_send_packet(context, packet) == 0)
                while (avcodec_receive_frame(context, frame) == 0) samples += frame->nb_samples * frame->ch_layout.nb_channels;
            // The packet is reused, so its data is released before the next read fills it.
            av_packet_unref(packet);
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
        avformat_close_input(&format);
    }
    // The count is reset on each pass, so this is one decode of the file and can be set beside the
    // counter of the wave sound.
    state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(LibavcodecDecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
