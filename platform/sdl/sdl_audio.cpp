// The real audio device behind wave output: one SDL device, 16-bit, 44,100 Hz stereo or what
// SDL grants. Each open handle is resampled to the device's format in the audio callback,
// scaled by its volume and mixed with the others.
#include <SDL.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/winmm/wave_internal.h"

namespace win32 {

namespace {

constexpr int kChunkFrames = 512;  // input frames fed to a resampler at a time

struct Device {
    SDL_AudioDeviceID id = 0;
    SDL_AudioSpec spec{};
    bool tried = false;
    std::vector<WaveOutRecord*> handles;  // under the device lock
    std::vector<int32_t> mix;
    std::vector<int16_t> converted;
    std::vector<uint8_t> input;
    int beepFrames = 0;  // of the tone still to play
    double beepPhase = 0;
} g_device;

// Fills `frames` device frames of `wave` into g_device.converted, scaled by its volume.
void Render(WaveOutRecord* wave, int frames) {
    auto* swr = static_cast<SwrContext*>(wave->mixer);
    const int channels = g_device.spec.channels;
    const int inBlock = wave->format.nBlockAlign;
    g_device.converted.assign(static_cast<size_t>(frames) * channels, 0);
    uint8_t* out = reinterpret_cast<uint8_t*>(g_device.converted.data());
    const uint8_t* none = g_device.input.data();
    // Output the resampler still holds, then feed it until the frames are full or the
    // buffers run out.
    int produced = swr_convert(swr, &out, frames, &none, 0);
    if (produced < 0) produced = 0;
    while (produced < frames) {
        size_t got = PullWaveBytes(*wave, g_device.input.data(), static_cast<size_t>(kChunkFrames) * inBlock);
        if (got == 0) break;
        uint8_t* at = out + static_cast<size_t>(produced) * channels * 2;
        const uint8_t* in = g_device.input.data();
        int n = swr_convert(swr, &at, frames - produced, &in, static_cast<int>(got / inBlock));
        if (n < 0) break;
        produced += n;
    }
    const DWORD volume = wave->volume.load(std::memory_order_relaxed);
    if (volume == 0xFFFFFFFF) return;
    const int64_t left = volume & 0xFFFF;
    const int64_t right = wave->format.nChannels == 1 ? left : volume >> 16;
    for (size_t i = 0; i < g_device.converted.size(); ++i) {
        int64_t v = (i % channels) & 1 ? right : left;
        g_device.converted[i] = static_cast<int16_t>(g_device.converted[i] * v / 65535);
    }
}

void Callback(void*, Uint8* stream, int length) {
    const int channels = g_device.spec.channels;
    const int frames = length / (2 * channels);
    g_device.mix.assign(static_cast<size_t>(frames) * channels, 0);
    for (WaveOutRecord* wave : g_device.handles) {
        if (wave->queue.empty()) continue;
        Render(wave, frames);
        for (size_t i = 0; i < g_device.mix.size(); ++i) g_device.mix[i] += g_device.converted[i];
    }
    // The beep: a short tone over whatever plays.
    for (int f = 0; f < frames && g_device.beepFrames > 0; ++f, --g_device.beepFrames) {
        int32_t s = static_cast<int32_t>(8000 * std::sin(g_device.beepPhase));
        g_device.beepPhase += 2 * M_PI * 880.0 / g_device.spec.freq;
        for (int c = 0; c < channels; ++c) g_device.mix[static_cast<size_t>(f) * channels + c] += s;
    }
    auto* out = reinterpret_cast<int16_t*>(stream);
    for (size_t i = 0; i < g_device.mix.size(); ++i)
        out[i] = static_cast<int16_t>(std::clamp<int32_t>(g_device.mix[i], -32768, 32767));
}

UINT DeviceCount() {
    if (g_device.id) return 1;
    if (g_device.tried) return 0;
    g_device.tried = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = Callback;
    g_device.id = SDL_OpenAudioDevice(nullptr, 0, &want, &g_device.spec,
                                      SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (!g_device.id) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;  // a machine without sound runs silent
    }
    g_device.input.resize(static_cast<size_t>(kChunkFrames) * 4);
    SDL_PauseAudioDevice(g_device.id, 0);
    return 1;
}

bool Attach(WaveOutRecord* wave) {
    AVChannelLayout in, out;
    av_channel_layout_default(&in, wave->format.nChannels);
    av_channel_layout_default(&out, g_device.spec.channels);
    SwrContext* swr = nullptr;
    int failed = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, g_device.spec.freq, &in,
                                     wave->format.wBitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16,
                                     static_cast<int>(wave->format.nSamplesPerSec), 0, nullptr);
    if (failed || swr_init(swr) < 0) {
        swr_free(&swr);
        return false;
    }
    wave->mixer = swr;
    SDL_LockAudioDevice(g_device.id);
    g_device.handles.push_back(wave);
    SDL_UnlockAudioDevice(g_device.id);
    return true;
}

void Detach(WaveOutRecord* wave) {
    SDL_LockAudioDevice(g_device.id);
    std::erase(g_device.handles, wave);
    SDL_UnlockAudioDevice(g_device.id);
    auto* swr = static_cast<SwrContext*>(wave->mixer);
    swr_free(&swr);
    wave->mixer = nullptr;
}

void Reset(WaveOutRecord* wave) { swr_init(static_cast<SwrContext*>(wave->mixer)); }

void Lock() { SDL_LockAudioDevice(g_device.id); }
void Unlock() { SDL_UnlockAudioDevice(g_device.id); }

void Shutdown() {
    if (g_device.id) {
        SDL_CloseAudioDevice(g_device.id);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    g_device = {};
}

const AudioBackend kSdlAudio = {DeviceCount, Attach, Detach, Reset, Lock, Unlock, Shutdown};

}  // namespace

const AudioBackend* SdlAudioBackend() { return &kSdlAudio; }

// A tenth of a second of tone, when the device is open.
void SdlAudioBeep() {
    if (!DeviceCount()) return;
    SDL_LockAudioDevice(g_device.id);
    g_device.beepFrames = g_device.spec.freq / 10;
    g_device.beepPhase = 0;
    SDL_UnlockAudioDevice(g_device.id);
}

}  // namespace win32
