// Wave output in the shape of the multimedia services: devices, their capabilities and volume,
// handles opened without a callback, buffers written whole (one buffer may loop), reset and
// position. Any number of handles may be open at once; the device mixes them.
//
// Two audio backends, chosen by KV3_BACKEND as the display is (sdl when a display is
// reachable and the variable is unset): `sdl`, the real audio device, and `headless`, a sink
// that plays by the tick count and records what each handle played.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/export.h"
#include "platform/win32/types.h"
#include "platform/winmm/mmio.h"

namespace win32 {

struct WaveOutRecord;
using HWAVEOUT = WaveOutRecord*;
using DWORD_PTR = uintptr_t;

constexpr WORD WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

// The buffer header. The device sets WHDR_DONE in dwFlags from its own thread: read it with
// WaveHeaderDone.
struct WAVEHDR {
    char* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};

constexpr DWORD WHDR_DONE = 0x00000001;
constexpr DWORD WHDR_PREPARED = 0x00000002;
constexpr DWORD WHDR_BEGINLOOP = 0x00000004;
constexpr DWORD WHDR_ENDLOOP = 0x00000008;
constexpr DWORD WHDR_INQUEUE = 0x00000010;

inline bool WaveHeaderDone(WAVEHDR& header) {
    return (std::atomic_ref<DWORD>(header.dwFlags).load(std::memory_order_acquire) & WHDR_DONE) != 0;
}

struct WAVEOUTCAPS {
    WORD wMid;
    WORD wPid;
    UINT vDriverVersion;
    char szPname[32];
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
    DWORD dwSupport;
};

constexpr DWORD WAVECAPS_VOLUME = 0x0004;
constexpr DWORD WAVECAPS_LRVOLUME = 0x0008;
constexpr DWORD WAVECAPS_SYNC = 0x0010;

constexpr UINT TIME_MS = 0x0001;
constexpr UINT TIME_SAMPLES = 0x0002;
constexpr UINT TIME_BYTES = 0x0004;

struct MMTIME {
    UINT wType;
    union {
        DWORD ms;
        DWORD sample;
        DWORD cb;
    } u;
};

constexpr DWORD CALLBACK_NULL = 0x00000000;

constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

KV_API UINT waveOutGetNumDevs();
KV_API MMRESULT waveOutGetDevCaps(UINT device, WAVEOUTCAPS* caps, UINT size);
// Volume: low word left, high word right. `wave` is an open handle or a device id.
KV_API MMRESULT waveOutGetVolume(HWAVEOUT wave, DWORD* volume);
KV_API MMRESULT waveOutSetVolume(HWAVEOUT wave, DWORD volume);
// PCM only: 8-bit unsigned or 16-bit signed, 1 or 2 channels, 4,000 to 48,000 Hz. Only
// CALLBACK_NULL: the caller polls the done flag.
KV_API MMRESULT waveOutOpen(HWAVEOUT* wave, UINT device, const WAVEFORMATEX* format,
                            DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
KV_API MMRESULT waveOutClose(HWAVEOUT wave);
KV_API MMRESULT waveOutPrepareHeader(HWAVEOUT wave, WAVEHDR* header, UINT size);
KV_API MMRESULT waveOutUnprepareHeader(HWAVEOUT wave, WAVEHDR* header, UINT size);
// Buffers play in the order written. One marked WHDR_BEGINLOOP | WHDR_ENDLOOP plays dwLoops
// times without a gap.
KV_API MMRESULT waveOutWrite(HWAVEOUT wave, WAVEHDR* header, UINT size);
// Stops at once; every buffer written is marked done.
KV_API MMRESULT waveOutReset(HWAVEOUT wave);
// Played since the open or the last reset, in the unit asked for when the device answers in
// it, else in the device's own unit (wType says which).
KV_API MMRESULT waveOutGetPosition(HWAVEOUT wave, MMTIME* time, UINT size);

// Closes the audio device; the next call chooses the backend again (tests switch backends).
KV_API void WaveOutputShutdown();

// ---- Headless sink -----------------------------------------------------------------------

struct HeadlessWaveDevice {
    DWORD support = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
    DWORD volume = 0xFFFFFFFF;  // the device's volume when the run starts
    UINT timeFormat = TIME_BYTES;  // the unit its position is answered in
    bool stalls = false;  // takes buffers and never plays them
};

// What one handle played: its sample bytes, with the volume at the moment of playing applied
// (16-bit: s × v / 65535 toward 0; 8-bit: 128 + (s − 128) × v / 65535).
struct HeadlessWavePlay {
    UINT device;
    WAVEFORMATEX format;
    std::vector<uint8_t> bytes;
    bool closed;
};

// Sets the device table (no devices: an empty table). Default: one device as above.
KV_API void HeadlessSetWaveDevices(const std::vector<HeadlessWaveDevice>& devices);
// Every handle opened since the last clear, in the order opened.
KV_API std::vector<HeadlessWavePlay> HeadlessWavePlays();
KV_API void HeadlessClearWavePlays();

}  // namespace win32
