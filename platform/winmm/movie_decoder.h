// Movie files (QuickTime and AVI) decoded by FFmpeg, for the video devices and the movie
// library alike. The packets are read whole at open, so that a seek decodes on from the
// keyframe before its target without going back to the file; the sound track is decoded
// whole too, to 16-bit PCM, and plays through a wave-output handle of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/export.h"
#include "platform/win32/gdi.h"

namespace win32 {

class KV_API MovieDecoder {
public:
    MovieDecoder();
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    // A Linux path. False when FFmpeg cannot open the file, it has no video track or no frame
    // of it decodes; a file cut short opens with the frames it holds.
    bool Open(const char* linuxPath);
    bool IsOpen() const;

    int Width() const;
    int Height() const;
    int32_t FrameCount() const;
    // The container's duration, or the end of the last frame or sound when it gives none.
    int64_t DurationMs() const;
    int64_t FrameStartMs(int32_t frame) const;
    // The frame shown at `ms` (0 before the first, the last one from its start on).
    int32_t FrameAt(int64_t ms) const;

    // Decodes frame `frame` (clamped to the frames there are), on from the current one when
    // no keyframe lies between, else from the keyframe before it. Frames skipped on the way
    // are decoded but not converted. A frame that does not decode leaves the last good one.
    void ShowFrame(int32_t frame);
    int32_t CurrentFrame() const;
    // The current frame, 0x00RRGGBB, Width() a row, top-down.
    const uint32_t* Pixels() const;
    // The current frame scaled into `destination` (logical coordinates), through the clip.
    bool DrawFrame(HDC dc, const RECT& destination);

    // The sound track, from `ms` on; nothing without one.
    bool HasSound() const;
    void PlaySound(int64_t ms);
    void StopSound();
    // Low word left, high word right, as waveOutSetVolume takes it.
    void SetSoundVolume(DWORD volume);

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace win32
