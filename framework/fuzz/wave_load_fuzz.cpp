// libFuzzer target: the input as a wave file, loaded as a wave sound, played a moment on the
// headless sink and unloaded. Seeds: a few short waves FFmpeg writes, e.g.
//   ffmpeg -f lavfi -i sine=sample_rate=8000:duration=0.1 -ac 2 -c:a adpcm_ima_wav -block_size 512 seed.wav
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/settings.h"
#include "framework/wave_sound.h"
#include "platform/win32/kernel.h"

namespace {

std::string ScratchPath() {
    static std::string path = "/tmp/wave-fuzz-" + std::to_string(getpid()) + ".wav";
    return path;
}

bool ScratchName(const char*, char* out) {
    std::strcpy(out, win32::WindowsPath(ScratchPath()).c_str());
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        setenv("KV3_BACKEND", "headless", 1);
        framework::SetMediaPathResolver(ScratchName);
        win32::SetSteppingClock(0, 7);
        return framework::SelectWaveDevice();
    }();
    if (!ready) return 0;
    FILE* out = std::fopen(ScratchPath().c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    framework::WaveSound sound(1);
    sound.SetName("fuzz.wav");
    if (sound.Load() && sound.Start()) {
        for (int i = 0; i < 4; ++i) sound.Poll();
        sound.SetPosition(sound.GetDuration() / 2);
        sound.Stop();
    }
    win32::HeadlessClearWavePlays();
    return 0;
}
