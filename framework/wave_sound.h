// Wave sounds (RIFF WAVE files, PCM or IMA ADPCM, decoded whole when loaded) and the sound
// layer around them: the output device chosen at start-up, the output volume, and the one
// sound that holds the device.
#pragma once

#include <cstdint>

#include "framework/media.h"
#include "platform/winmm/wave_out.h"

namespace framework {

// The start-up device choice: the first device, from 0, whose capabilities can be read and
// which is not synchronous. Without one every sound loads silent.
bool SelectWaveDevice();
bool IsWaveDeviceBusy();
uint16_t GetWaveVolume();
// Both channels; a sound that holds the device changes at once.
void SetWaveVolume(uint16_t volume);

// The playback format, a PCM wave-format record.
struct PcmWaveFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
};

class WaveSound : public TimedMedia {
public:
    WaveSound() = default;
    explicit WaveSound(int32_t id) : TimedMedia(id) {}
    ~WaveSound() override;

    bool Load() override;
    void Unload() override;
    bool Draw(Port& port, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
              int32_t sourceY, HGLOBAL mask) override;
    bool Start() override;
    void Stop() override;
    void SetPosition(int32_t ms) override;
    int32_t GetPosition() override;
    int32_t GetDuration() override;
    bool IsPlaying() override;
    bool Poll() override;

    PcmWaveFormat format{};
    uint8_t* samples = nullptr;  // a locked global block
    uint32_t dataSize = 0;
    uint32_t startOffset = 0;  // where the next play begins
    win32::WAVEHDR* header = nullptr;  // a locked global block while playing
    win32::HWAVEOUT device = nullptr;

private:
    friend void PlaySync(WaveSound& sound);
    bool LoadSamples(win32::HMMIO mmio, const win32::MMCKINFO& data, const uint8_t* fmt, uint32_t fmtSize,
                     bool haveFact, uint32_t factCount);
    uint32_t PlayedBytes();
    int32_t BytesToMs(uint64_t bytes) const;
    void WaitUntilDone();
    void Release();
};

// Plays a sound once to its end before returning, then resumes the sound it interrupted.
void PlaySync(WaveSound& sound);

// One IMA ADPCM block: `n` samples per channel from `in` into 8-bit unsigned samples at `out`,
// interleaved by channel.
void DecodeImaAdpcm(uint8_t* out, const uint8_t* in, uint32_t n, uint32_t channels);

// The click-sound maker the sound layer installs.
TimedMedia* MakeWaveSound(int32_t id, const char* mediaPath);

}  // namespace framework
