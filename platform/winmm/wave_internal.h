// What the wave-output handles share with the audio backends.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/winmm/wave_out.h"

namespace win32 {

struct WaveOutRecord {
    UINT device = 0;
    WAVEFORMATEX format{};
    std::atomic<DWORD> volume{0xFFFFFFFF};
    // Buffers written and not yet done, under the backend's lock.
    std::deque<WAVEHDR*> queue;
    uint32_t offset = 0;      // bytes of the front buffer played in its current pass
    DWORD passesLeft = 0;     // passes of the front buffer still to play, this one included
    std::atomic<uint64_t> played{0};  // bytes since the open or the last reset
    // Headless: the tick and the byte count at which the current run of buffers began.
    DWORD anchorTick = 0;
    uint64_t anchorBytes = 0;
    size_t playIndex = SIZE_MAX;  // its record among the headless plays
    void* mixer = nullptr;        // the sdl backend's resampler
};

// Takes up to `max` bytes of the handle's buffers into `out`, in order and round a looping
// buffer, marking each finished buffer done; fewer when the buffers run out. Under the lock.
size_t PullWaveBytes(WaveOutRecord& wave, uint8_t* out, size_t max);

struct AudioBackend {
    UINT (*deviceCount)();  // opens the device on first use
    bool (*attach)(WaveOutRecord* wave);  // a handle opens
    void (*detach)(WaveOutRecord* wave);  // a handle closes
    void (*reset)(WaveOutRecord* wave);   // drops what it holds of the handle, under the lock
    void (*lock)();
    void (*unlock)();
    void (*shutdown)();
};

const AudioBackend* SdlAudioBackend();
// A short tone on the sdl device, over whatever plays.
void SdlAudioBeep();

}  // namespace win32
