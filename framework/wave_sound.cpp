// Wave sounds: RIFF WAVE loading (PCM, and IMA ADPCM decoded in place) and play through wave
// output; the sound layer.
#include "framework/wave_sound.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/registry.h"
#include "framework/settings.h"
#include "framework/utility.h"

namespace framework {

using namespace win32;

namespace {

// Set last in SelectWaveDevice, so g_waveDevice means something only while this is true.
bool g_waveAvailable = false;
UINT g_waveDevice = 0;
uint16_t g_currentVolume = 0;
// The sound that holds the output device, or null. IsPlaying compares with it, so at most one
// sound plays at a time; Start sets it and Release clears it.
WaveSound* g_currentSound = nullptr;

constexpr WORD kFormatImaAdpcm = 17;
constexpr uint32_t kPcmFormatSize = 16;
constexpr uint32_t kImaFormatSize = 20;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(ReadI16(p, false)); }
uint32_t Le32(const uint8_t* p) { return static_cast<uint32_t>(ReadI32(p, false)); }

uint64_t RoundUp4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// The device takes the left channel in the low word and the right in the high word: 0x8000 becomes
// 0x80008000.
DWORD BothChannels(uint16_t volume) { return volume | (static_cast<DWORD>(volume) << 16); }

}  // namespace

// ---- The sound layer -----------------------------------------------------------------------

bool SelectWaveDevice() {
    g_waveAvailable = false;
    const UINT count = waveOutGetNumDevs();
    if (count == 0) return false;
    WAVEOUTCAPS caps;
    UINT id = 0;
    for (; id < count; ++id)
        if (waveOutGetDevCaps(id, &caps, sizeof caps) == MMSYSERR_NOERROR && !(caps.dwSupport & WAVECAPS_SYNC))
            break;
    if (id == count) return false;
    g_waveDevice = id;
    // Full volume stands when the device cannot report its own; otherwise the louder of its two
    // channels is taken.
    g_currentVolume = 65535;
    DWORD volume;
    if ((caps.dwSupport & WAVECAPS_VOLUME) &&
        waveOutGetVolume(reinterpret_cast<HWAVEOUT>(static_cast<uintptr_t>(id)), &volume) == MMSYSERR_NOERROR)
        g_currentVolume = static_cast<uint16_t>(std::max(volume & 0xFFFF, volume >> 16));
    g_waveAvailable = true;
    return true;
}

bool IsWaveDeviceBusy() { return g_waveAvailable && g_currentSound; }

uint16_t GetWaveVolume() { return g_currentVolume; }

void SetWaveVolume(uint16_t volume) {
    g_currentVolume = volume;
    // With no sound playing the value is only stored, and the next Start applies it to the device
    // it opens.
    if (g_currentSound && g_currentSound->device) waveOutSetVolume(g_currentSound->device, BothChannels(volume));
}

// Nothing is read here; the samples come with Load. The object is allocated with new and handed to
// the caller.
TimedMedia* MakeWaveSound(int32_t id, const char* mediaPath) {
    auto* sound = new WaveSound(id);
    sound->SetName(mediaPath);
    return sound;
}

// ---- WaveSound -----------------------------------------------------------------------------

WaveSound::~WaveSound() { Unload(); }

bool WaveSound::Draw(Port&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, HGLOBAL) { return true; }

bool WaveSound::Load() {
    Unload();
    // A sound without a name, or a machine without a usable device, loads successfully but has no
    // samples, and Start then returns false.
    if (!name[0] || !g_waveAvailable) return true;
    startOffset = 0;
    char path[kPathSize];
    if (!CallMediaPathResolver(name, path)) return false;
    HMMIO mmio = mmioOpen(path, nullptr, MMIO_READ | MMIO_ALLOCBUF);
    if (!mmio) return false;
    const LONG fileSize = mmioSeek(mmio, 0, FILE_END);
    mmioSeek(mmio, 0, FILE_BEGIN);

    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    // The RIFF chunk must end within the file. The sum is made in 64 bits, since a size near 2^32
    // would wrap and pass the test.
    bool ok = fileSize > 0 && mmioDescend(mmio, &riff, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR &&
              static_cast<int64_t>(riff.dwDataOffset) + riff.cksize <= fileSize;
    const int64_t riffEnd = static_cast<int64_t>(riff.dwDataOffset) + riff.cksize;
    std::vector<uint8_t> fmt;
    bool haveFmt = false, haveFact = false;
    uint32_t factCount = 0;
    MMCKINFO chunk{};
    while (ok && mmioDescend(mmio, &chunk, &riff, 0) == MMSYSERR_NOERROR) {
        if (static_cast<int64_t>(chunk.dwDataOffset) + chunk.cksize > riffEnd) {
            ok = false;
        } else if (chunk.ckid == mmioFOURCC('f', 'm', 't', ' ')) {
            const uint32_t size = chunk.cksize % 65536;
            fmt.assign(size, 0);
            // A second format chunk fails the load, as does one that is cut short.
            ok = !haveFmt && mmioRead(mmio, reinterpret_cast<char*>(fmt.data()), static_cast<LONG>(size)) ==
                                 static_cast<LONG>(size);
            haveFmt = true;
        } else if (chunk.ckid == mmioFOURCC('f', 'a', 'c', 't') && !haveFact) {
            uint8_t count[4];
            ok = chunk.cksize >= 4 && mmioRead(mmio, reinterpret_cast<char*>(count), 4) == 4;
            factCount = Le32(count);
            haveFact = true;
        } else if (chunk.ckid == mmioFOURCC('d', 'a', 't', 'a')) {
            // The format must come before the data, because LoadSamples needs it to check and size
            // the samples. The walk ends here, so later chunks are not looked at.
            ok = haveFmt && chunk.cksize > 0 &&
                 LoadSamples(mmio, chunk, fmt.data(), static_cast<uint32_t>(fmt.size()), haveFact, factCount);
            break;
        }
        // Moves to the end of the chunk however much of it was read, so unknown chunks are simply
        // passed over.
        if (ok && mmioAscend(mmio, &chunk, 0) != MMSYSERR_NOERROR) ok = false;
    }
    mmioClose(mmio, 0);
    // LoadSamples can fail after it has allocated the block; Unload frees it and leaves the sound
    // empty.
    if (!ok) Unload();
    return ok;
}

// The samples of a "data" chunk, at whose start the file stands, checked against the format.
bool WaveSound::LoadSamples(HMMIO mmio, const MMCKINFO& data, const uint8_t* fmt, uint32_t fmtSize,
                            bool haveFact, uint32_t factCount) {
    if (fmtSize < kPcmFormatSize) return false;
    const uint16_t tag = Le16(fmt), channels = Le16(fmt + 2), blockAlign = Le16(fmt + 12),
                   bits = Le16(fmt + 14);
    const uint32_t rate = Le32(fmt + 4);
    // The sizes and times worked out later divide by these values.
    if (channels == 0 || rate == 0 || bits == 0 || blockAlign == 0) return false;

    if (tag == WAVE_FORMAT_PCM) {
        if (blockAlign != channels * bits / 8) return false;
        // An incomplete frame at the end is dropped, and a "fact" count can only shorten the
        // sound, never extend it past the data.
        uint32_t frames = data.cksize / blockAlign;
        if (haveFact) frames = std::min(frames, factCount);
        const uint64_t size = static_cast<uint64_t>(frames) * blockAlign;
        if (size == 0) return true;
        samples = static_cast<uint8_t*>(AllocPtr(static_cast<uint32_t>(RoundUp4(size))));
        if (!samples) return false;
        dataSize = static_cast<uint32_t>(size);
        if (mmioRead(mmio, reinterpret_cast<char*>(samples), static_cast<LONG>(size)) != static_cast<LONG>(size))
            return false;
        format = {tag, channels, rate, Le32(fmt + 8), blockAlign, bits};
        return true;
    }
    if (tag != kFormatImaAdpcm) return false;

    // IMA ADPCM, decoded in place: the blocks the count needs are read into the end of the
    // sample block, which is made large enough that no block's output reaches the input of the
    // next (a small samples-per-block makes the output smaller than the input).
    if (fmtSize < kImaFormatSize || bits != 4 || channels > 2 || blockAlign < 4 * channels) return false;
    const uint32_t perBlock = Le16(fmt + 18);
    // A block starts with 4 bytes per channel that carry one sample, and each further byte holds
    // two. Mono blocks of 256 bytes hold (256 - 4) * 2 + 1 = 505 samples; stereo blocks of 512
    // hold 505 per channel.
    const uint32_t blockHolds = (blockAlign - 4u * channels) * 2 / channels + 1;
    if (perBlock == 0 || perBlock > blockHolds) return false;
    const uint32_t full = data.cksize / blockAlign, rest = data.cksize % blockAlign;
    uint64_t count = static_cast<uint64_t>(full) * perBlock;
    // A short last block counts only if its header is complete: 100 bytes of mono give at most 96
    // * 2 + 1 = 193 samples.
    if (rest >= 4u * channels) count += std::min(perBlock, (rest - 4u * channels) * 2 / channels + 1);
    if (haveFact) count = std::min<uint64_t>(count, factCount);
    // The decoded samples are 8-bit, so each takes one byte.
    const uint64_t size = count * channels;
    if (size == 0) return true;
    if (size > 0x7FFFFFF0) return false;

    const uint64_t blocks = (count + perBlock - 1) / perBlock;
    const uint64_t input = std::min<uint64_t>(data.cksize, blocks * blockAlign);
    const uint64_t out = static_cast<uint64_t>(perBlock) * channels;
    // The input must start this far in for each block's output to end before the next block's
    // input. Three mono blocks of 256 bytes and 505 samples give a lead of 2 * 249 = 498; total
    // becomes 1520 and the input starts at 752. The second block's output then ends at 1010, below
    // the third block's input at 1264.
    const uint64_t lead = out > blockAlign ? (blocks - 1) * (out - blockAlign) : 0;
    const uint64_t total = RoundUp4(std::max(RoundUp4(size) + 4u * channels, input + lead));
    if (total > 0x7FFFFFF0) return false;
    samples = static_cast<uint8_t*>(AllocPtr(static_cast<uint32_t>(total)));
    if (!samples) return false;
    dataSize = static_cast<uint32_t>(size);
    uint8_t* compressed = samples + (total - input);
    if (mmioRead(mmio, reinterpret_cast<char*>(compressed), static_cast<LONG>(input)) != static_cast<LONG>(input))
        return false;
    // Each block is decoded from a copy, zero-padded when the file's last block is short.
    std::vector<uint8_t> block(blockAlign);
    uint64_t left = count;
    for (uint64_t b = 0; b < blocks; ++b) {
        const uint64_t at = b * blockAlign;
        const uint64_t have = std::min<uint64_t>(blockAlign, input - at);
        // The spacing protects only the blocks still to come; a block's output may run over its
        // own input, hence the copy.
        std::memcpy(block.data(), compressed + at, have);
        std::fill(block.begin() + static_cast<ptrdiff_t>(have), block.end(), 0);
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, perBlock));
        DecodeImaAdpcm(samples + b * out, block.data(), n, channels);
        left -= n;
    }
    // Clears compressed bytes left behind the output. dataSize leaves this tail out of play.
    std::memset(samples + size, 0, total - size);
    // Describes the decoded samples, not the file, so playing and time conversion need no special
    // case for ADPCM.
    format = {WAVE_FORMAT_PCM, channels, rate, rate * channels, channels, 8};
    return true;
}

void WaveSound::Unload() {
    // The device reads straight from samples, so it must be stopped before they are freed. Stop
    // also writes startOffset, which is why that is cleared afterwards.
    if (IsPlaying()) Stop();
    if (samples) FreePtr(samples);
    samples = nullptr;
    dataSize = 0;
    startOffset = 0;
}

int32_t WaveSound::BytesToMs(uint64_t bytes) const {
    if (!samples || !format.bitsPerSample || !format.channels || !format.samplesPerSec) return 0;
    // Bytes become frames and then milliseconds: 88200 bytes of 16-bit stereo are 22050 frames, or
    // 500 ms at 44100 Hz.
    return static_cast<int32_t>((bytes * 8 / format.bitsPerSample / format.channels) * 1000 / format.samplesPerSec);
}

uint32_t WaveSound::PlayedBytes() {
    if (!IsPlaying() || !device || dataSize == 0) return startOffset;
    MMTIME time{};
    time.wType = TIME_BYTES;
    uint64_t bytes = 0;
    if (waveOutGetPosition(device, &time, sizeof time) == MMSYSERR_NOERROR) {
        const uint64_t frameBits = static_cast<uint64_t>(format.bitsPerSample) * format.channels;
        // A driver may answer in another unit than the one asked for and says so in wType.
        switch (time.wType) {
            case TIME_BYTES: bytes = time.u.cb; break;
            case TIME_SAMPLES: bytes = time.u.sample * frameBits / 8; break;
            case TIME_MS: bytes = (static_cast<uint64_t>(format.samplesPerSec) * time.u.ms / 1000) * frameBits / 8; break;
            default: break;
        }
    }
    // The device counts from where this play began and keeps counting through loops. With 1000
    // bytes of data and a start at 0, a count of 2500 means position 500.
    return static_cast<uint32_t>((bytes + startOffset) % dataSize);
}

bool WaveSound::Start() {
    if (!samples) return false;
    if (g_currentSound == this) return true;
    // Stop records where the other sound was, so a later Start resumes it there.
    if (g_currentSound) g_currentSound->Stop();
    const WAVEFORMATEX wave{format.formatTag,  format.channels,      format.samplesPerSec, format.avgBytesPerSec,
                            format.blockAlign, format.bitsPerSample, 0};
    if (waveOutOpen(&device, g_waveDevice, &wave, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        device = nullptr;
        return false;
    }
    waveOutSetVolume(device, BothChannels(g_currentVolume));
    header = static_cast<WAVEHDR*>(AllocPtr(sizeof(WAVEHDR)));
    if (!header) {
        waveOutClose(device);
        device = nullptr;
        return false;
    }
    header->lpData = reinterpret_cast<char*>(samples + startOffset);
    header->dwBufferLength = dataSize - startOffset;
    header->dwLoops = 0xFFFFFFFF;
    // The buffer holds only what follows startOffset, so a device loop from the middle would
    // repeat just the tail. Such a play runs out once, and Poll then restarts it from 0 with the
    // loop flags.
    header->dwFlags = loop && startOffset == 0 ? WHDR_BEGINLOOP | WHDR_ENDLOOP : 0;
    if (waveOutPrepareHeader(device, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR ||
        waveOutWrite(device, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        waveOutUnprepareHeader(device, header, sizeof(WAVEHDR));
        FreePtr(header);
        header = nullptr;
        waveOutClose(device);
        device = nullptr;
        return false;
    }
    // Set before registering, because Stop does nothing for a sound that is not the current one
    // and could not undo a failed registration.
    g_currentSound = this;
    if (!RegisterPlayingMedia(this)) {
        Stop();
        return false;
    }
    return true;
}

// Waits for the device to mark the buffer done, asking it for its position on each pass (the
// headless sink plays when asked). A device that never finishes is given the rest of the
// sound and one second more, then reset.
void WaveSound::WaitUntilDone() {
    const uint64_t limit = static_cast<uint64_t>(BytesToMs(dataSize - startOffset)) + 1000;
    const uint32_t begin = Ticks();
    MMTIME time{};
    while (!WaveHeaderDone(*header)) {
        time.wType = TIME_BYTES;
        waveOutGetPosition(device, &time, sizeof time);
        if (Ticks() - begin > limit) {
            // The reset marks the buffer done, so Release can unprepare it.
            waveOutReset(device);
            break;
        }
    }
}

// Gives the device back once the buffer is done.
void WaveSound::Release() {
    // The header must be unprepared while the device is open and before its memory is freed.
    waveOutUnprepareHeader(device, header, sizeof(WAVEHDR));
    FreePtr(header);
    header = nullptr;
    waveOutClose(device);
    device = nullptr;
    if (g_currentSound == this) g_currentSound = nullptr;
    UnregisterPlayingMedia(this);
}

void WaveSound::Stop() {
    if (g_currentSound != this) return;
    // Read before the reset, which sets the device's position back to zero.
    startOffset = PlayedBytes();
    waveOutReset(device);
    WaitUntilDone();
    Release();
}

void WaveSound::SetPosition(int32_t ms) {
    const bool wasPlaying = IsPlaying();
    if (wasPlaying) Stop();
    // Worked out after Stop, which would overwrite startOffset. Going through whole frames keeps
    // the offset on a frame boundary: 500 ms of 16-bit mono at 22050 Hz is 11025 frames, or 22050
    // bytes. Negative times become 0 and late ones the end.
    const uint64_t frames = static_cast<uint64_t>(std::max(ms, 0)) * format.samplesPerSec / 1000;
    startOffset = static_cast<uint32_t>(
        std::min<uint64_t>(frames * format.bitsPerSample * format.channels / 8, dataSize));
    if (wasPlaying) Start();
}

int32_t WaveSound::GetPosition() { return BytesToMs(PlayedBytes()); }

int32_t WaveSound::GetDuration() { return BytesToMs(dataSize); }

bool WaveSound::IsPlaying() { return g_currentSound == this; }

// True only when a sound without the loop flag has just played to its end; the device has been
// given back by then.
bool WaveSound::Poll() {
    if (g_currentSound != this) {
        UnregisterPlayingMedia(this);
        return false;
    }
    MMTIME time{};
    time.wType = TIME_BYTES;
    waveOutGetPosition(device, &time, sizeof time);
    if (!WaveHeaderDone(*header)) return false;
    if (loop) {
        SetPosition(0);
        return false;
    }
    Release();
    return true;
}

void PlaySync(WaveSound& sound) {
    if (!sound.samples) return;
    WaveSound* interrupted = g_currentSound;
    // Stopping first keeps the position of the interrupted sound for the restart at the end.
    if (interrupted) interrupted->Stop();
    // Once, whatever its loop flag: a looping buffer would never be done.
    const bool loop = sound.loop;
    sound.loop = false;
    const bool started = sound.Start();
    // Start has already put the choice into the header, so the flag can go back before the wait.
    sound.loop = loop;
    if (started) {
        sound.WaitUntilDone();
        sound.Release();
    }
    // A sound that interrupted itself has just been played and is not started again.
    if (interrupted && interrupted != &sound) interrupted->Start();
}

}  // namespace framework
