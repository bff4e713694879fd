// Wave-output handles over the chosen audio backend, and the headless sink.
#include "platform/winmm/wave_out.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/kernel.h"
#include "platform/winmm/wave_internal.h"

namespace win32 {

namespace {

// State shared by the calls below, kept until changed because WaveOutputShutdown clears only the
// backend choice, not the headless table or the recorded plays. headlessVolumes runs parallel to
// headless, one entry per device, so the two must be replaced together. open owns its records:
// waveOutOpen allocates them and waveOutClose deletes them.
struct Output {
    bool chosen = false;
    const AudioBackend* backend = nullptr;  // none: the headless sink
    UINT sdlDevices = 0;
    std::vector<WaveOutRecord*> open;
    std::vector<HeadlessWaveDevice> headless{HeadlessWaveDevice{}};
    std::vector<DWORD> headlessVolumes{0xFFFFFFFF};
    std::vector<HeadlessWavePlay> plays;
} g_out;

// Runs once until WaveOutputShutdown clears chosen. A set KV3_BACKEND decides alone: "headless"
// gives the sink even when DISPLAY is set. The device count is read here once, so later calls see
// the same number.
void Choose() {
    if (g_out.chosen) return;
    g_out.chosen = true;
    const char* choice = std::getenv("KV3_BACKEND");
    bool wantSdl = choice ? std::strcmp(choice, "sdl") == 0
                          : (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"));
    g_out.backend = wantSdl ? SdlAudioBackend() : nullptr;
    g_out.sdlDevices = g_out.backend ? g_out.backend->deviceCount() : 0;
}

UINT DeviceCount() {
    Choose();
    return g_out.backend ? g_out.sdlDevices : static_cast<UINT>(g_out.headless.size());
}

// A device the headless table no longer holds supports nothing and answers in bytes.
DWORD Support(UINT device) {
    if (g_out.backend) return WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
    return device < g_out.headless.size() ? g_out.headless[device].support : 0;
}

UINT TimeFormat(UINT device) {
    if (g_out.backend || device >= g_out.headless.size()) return TIME_BYTES;
    return g_out.headless[device].timeFormat;
}

// A headless handle is advanced on the calling thread, so with no backend there is nothing to
// lock.
void Lock() {
    if (g_out.backend) g_out.backend->lock();
}
void Unlock() {
    if (g_out.backend) g_out.backend->unlock();
}

// Compares the pointer value without reading through it, so a closed handle or a small device id
// can be tested here. Callers must do this before they touch the record.
bool Valid(HWAVEOUT wave) {
    return wave && std::find(g_out.open.begin(), g_out.open.end(), wave) != g_out.open.end();
}

// Both bits change in one store, so a poller that sees WHDR_DONE also sees WHDR_INQUEUE gone. The
// release order pairs with the acquire load in WaveHeaderDone.
void MarkDone(WAVEHDR* header) {
    DWORD flags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    std::atomic_ref<DWORD>(header->dwFlags).store(flags, std::memory_order_release);
}

// The volume a channel plays at: low word left, high word right; mono takes the left.
DWORD ChannelVolume(DWORD volume, int channel) { return channel ? volume >> 16 : volume & 0xFFFF; }

// Scales samples in place, with channels alternating from the first byte, so the block must start
// on a whole frame. Half volume, 32768, turns a 16-bit 1000 into 500; an 8-bit 28 is 100 below the
// midpoint 128 and becomes 78.
void ApplyVolume(const WAVEFORMATEX& format, DWORD volume, uint8_t* bytes, size_t count) {
    if (volume == 0xFFFFFFFF) return;
    const int channels = format.nChannels;
    if (format.wBitsPerSample == 8) {
        for (size_t i = 0; i < count; ++i) {
            int64_t v = ChannelVolume(volume, static_cast<int>(i % channels));
            bytes[i] = static_cast<uint8_t>(128 + (static_cast<int64_t>(bytes[i]) - 128) * v / 65535);
        }
        return;
    }
    for (size_t i = 0; i + 1 < count; i += 2) {
        int64_t v = ChannelVolume(volume, static_cast<int>((i / 2) % channels));
        int16_t s;
        std::memcpy(&s, bytes + i, 2);
        s = static_cast<int16_t>(s * v / 65535);
        std::memcpy(bytes + i, &s, 2);
    }
}

// Plays a headless handle up to the tick count: the bytes due since its run of buffers began.
void Advance(WaveOutRecord* wave) {
    if (g_out.backend || wave->queue.empty()) return;
    if (wave->device < g_out.headless.size() && g_out.headless[wave->device].stalls) return;
    const WAVEFORMATEX& f = wave->format;
    // Subtracting in DWORD keeps the difference right when the tick count wraps past zero.
    uint64_t elapsed = static_cast<DWORD>(GetTickCount() - wave->anchorTick);
    // Due bytes are counted afresh from the anchor on each call, so rounding does not build up. At
    // 44,100 bytes per second, 15 ms gives 661 bytes, cut to 660 for a 2-byte frame.
    uint64_t due = elapsed * f.nAvgBytesPerSec / 1000;
    due -= due % f.nBlockAlign;
    uint64_t target = wave->anchorBytes + due;
    if (target <= wave->played) return;
    std::vector<uint8_t> taken(static_cast<size_t>(target - wave->played));
    // The pull stops short when the queue runs out, so n may be less than was due, and just those
    // n bytes are scaled and recorded.
    size_t n = PullWaveBytes(*wave, taken.data(), taken.size());
    ApplyVolume(f, wave->volume.load(), taken.data(), n);
    if (wave->playIndex < g_out.plays.size())
        g_out.plays[wave->playIndex].bytes.insert(g_out.plays[wave->playIndex].bytes.end(), taken.begin(),
                                                  taken.begin() + static_cast<ptrdiff_t>(n));
}

// Both loop flags must be on the same header for dwLoops to count. With both set, 3 means three
// plays in total, and 0 still means one.
DWORD Passes(const WAVEHDR* header) {
    bool loops = (header->dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP)) == (WHDR_BEGINLOOP | WHDR_ENDLOOP);
    return loops && header->dwLoops > 0 ? header->dwLoops : 1;
}

// The block-align test also keeps nBlockAlign above zero, which the divisions in Advance and
// waveOutGetPosition rely on. Stereo at 16 bits must give 2 * 16 / 8 = 4.
bool FormatSupported(const WAVEFORMATEX* f) {
    return f && f->wFormatTag == WAVE_FORMAT_PCM && (f->nChannels == 1 || f->nChannels == 2) &&
           (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) && f->nSamplesPerSec >= 4000 &&
           f->nSamplesPerSec <= 48000 && f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8;
}

}  // namespace

// Copies queued bytes in order, crossing from one buffer or loop pass to the next within a call,
// and returns how many it copied. It changes the queue that waveOutWrite and waveOutReset edit
// under Lock, so a pull from a device thread needs that same lock.
size_t PullWaveBytes(WaveOutRecord& wave, uint8_t* out, size_t max) {
    size_t done = 0;
    while (done < max && !wave.queue.empty()) {
        WAVEHDR* header = wave.queue.front();
        size_t take = std::min<size_t>(max - done, header->dwBufferLength - wave.offset);
        if (take) std::memcpy(out + done, header->lpData + wave.offset, take);
        done += take;
        wave.offset += static_cast<uint32_t>(take);
        // Bytes remain in this buffer, so the output is full; offset marks where the next pull
        // resumes.
        if (wave.offset < header->dwBufferLength) break;
        wave.offset = 0;
        // Another pass starts again at offset 0. An empty buffer is finished at once whatever its
        // loop count, since its passes would yield no bytes.
        if (--wave.passesLeft > 0 && header->dwBufferLength > 0) continue;
        wave.queue.pop_front();
        // The header leaves the queue before it is marked, because its owner may reuse or free it
        // as soon as WHDR_DONE shows.
        MarkDone(header);
        if (!wave.queue.empty()) wave.passesLeft = Passes(wave.queue.front());
    }
    wave.played.fetch_add(done, std::memory_order_relaxed);
    return done;
}

UINT waveOutGetNumDevs() { return DeviceCount(); }

MMRESULT waveOutGetDevCaps(UINT device, WAVEOUTCAPS* caps, UINT size) {
    if (device >= DeviceCount()) return MMSYSERR_BADDEVICEID;
    if (!caps || size < sizeof(WAVEOUTCAPS)) return MMSYSERR_INVALPARAM;
    *caps = {};
    std::string name = g_out.backend ? "Audio device" : "Headless sink " + std::to_string(device);
    // The struct was zeroed above, so copying at most 31 characters leaves the name terminated.
    std::strncpy(caps->szPname, name.c_str(), sizeof caps->szPname - 1);
    caps->dwFormats = 0x00000FFF;  // 11, 22 and 44 kHz, 8 and 16 bits, mono and stereo
    caps->wChannels = 2;
    caps->dwSupport = Support(device);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT wave, DWORD* volume) {
    if (!volume) return MMSYSERR_INVALPARAM;
    // An open handle is tried first; otherwise the pointer value is taken as a device id, so a
    // null handle means device 0.
    if (Valid(wave)) {
        if (!(Support(wave->device) & WAVECAPS_VOLUME)) return MMSYSERR_NOTSUPPORTED;
        *volume = wave->volume.load();
        return MMSYSERR_NOERROR;
    }
    UINT device = static_cast<UINT>(reinterpret_cast<uintptr_t>(wave));
    // The full pointer value is compared, not the UINT above, since narrowing could turn a stale
    // 64-bit handle into a small, valid-looking id.
    if (reinterpret_cast<uintptr_t>(wave) >= DeviceCount()) return MMSYSERR_INVALHANDLE;
    if (!(Support(device) & WAVECAPS_VOLUME)) return MMSYSERR_NOTSUPPORTED;
    *volume = g_out.backend ? 0xFFFFFFFF : g_out.headlessVolumes[device];
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT wave, DWORD volume) {
    const bool handle = Valid(wave);
    UINT device = handle ? wave->device : static_cast<UINT>(reinterpret_cast<uintptr_t>(wave));
    if (!handle && reinterpret_cast<uintptr_t>(wave) >= DeviceCount()) return MMSYSERR_INVALHANDLE;
    DWORD support = Support(device);
    if (!(support & WAVECAPS_VOLUME)) return MMSYSERR_NOTSUPPORTED;
    // Without separate channels the left level drives both sides: 0x1234ABCD becomes 0xABCDABCD.
    if (!(support & WAVECAPS_LRVOLUME)) volume = (volume & 0xFFFF) | (volume << 16);
    if (!handle) {
        if (!g_out.backend) g_out.headlessVolumes[device] = volume;
        return MMSYSERR_NOERROR;
    }
    Advance(wave);  // what played so far played at the old volume
    wave->volume.store(volume);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutOpen(HWAVEOUT* wave, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR, DWORD flags) {
    if (!wave) return MMSYSERR_INVALPARAM;
    *wave = nullptr;
    if (device >= DeviceCount()) return MMSYSERR_BADDEVICEID;
    if (flags != CALLBACK_NULL || callback) return MMSYSERR_INVALFLAG;
    if (!FormatSupported(format)) return WAVERR_BADFORMAT;
    auto* record = new WaveOutRecord;
    record->device = device;
    record->format = *format;
    record->format.cbSize = 0;
    record->format.nAvgBytesPerSec = format->nSamplesPerSec * format->nBlockAlign;  // files may say otherwise
    if (g_out.backend) {
        if (!g_out.backend->attach(record)) {
            delete record;
            return MMSYSERR_NOMEM;
        }
    } else {
        record->volume.store(g_out.headlessVolumes[device]);
        // The index is taken before the push, so it names the entry added on the next line.
        record->playIndex = g_out.plays.size();
        g_out.plays.push_back({device, record->format, {}, false});
    }
    g_out.open.push_back(record);
    *wave = record;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT wave) {
    if (!Valid(wave)) return MMSYSERR_INVALHANDLE;
    // Headless buffers whose time has passed are retired first, or they would count as still
    // playing.
    Advance(wave);
    Lock();
    bool busy = !wave->queue.empty();
    Unlock();
    if (busy) return WAVERR_STILLPLAYING;
    // The backend must let go of the record before it is deleted below.
    if (g_out.backend) g_out.backend->detach(wave);
    if (wave->playIndex < g_out.plays.size()) g_out.plays[wave->playIndex].closed = true;
    std::erase(g_out.open, wave);
    delete wave;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT wave, WAVEHDR* header, UINT size) {
    if (!Valid(wave)) return MMSYSERR_INVALHANDLE;
    if (!header || size < sizeof(WAVEHDR) || (!header->lpData && header->dwBufferLength))
        return MMSYSERR_INVALPARAM;
    // Keeps the loop flags the caller set and drops any old WHDR_DONE or WHDR_INQUEUE.
    header->dwFlags = (header->dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP)) | WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT wave, WAVEHDR* header, UINT size) {
    if (!Valid(wave)) return MMSYSERR_INVALHANDLE;
    if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    DWORD flags = std::atomic_ref<DWORD>(header->dwFlags).load();
    if (flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwFlags = flags & ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT wave, WAVEHDR* header, UINT size) {
    if (!Valid(wave)) return MMSYSERR_INVALHANDLE;
    if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    // Finishes what was due before the queue is tested for empty. Otherwise the new buffer would
    // join an old run and be charged for time that passed before it was written.
    Advance(wave);
    // Set before the header is queued: afterwards the device thread may mark it done, and this
    // write could wipe that out.
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    Lock();
    // An empty queue starts a new run. Anchoring at the bytes already played leaves idle time out:
    // after 8,000 bytes and a five-second pause, the position goes on from 8,000.
    if (wave->queue.empty()) {
        wave->offset = 0;
        wave->passesLeft = Passes(header);
        wave->anchorTick = g_out.backend ? 0 : GetTickCount();
        wave->anchorBytes = wave->played.load();
    }
    wave->queue.push_back(header);
    Unlock();
    return MMSYSERR_NOERROR;
}

// The headless sink stops where it was last asked for its position: what a caller saw played
// is all it played.
MMRESULT waveOutReset(HWAVEOUT wave) {
    if (!Valid(wave)) return MMSYSERR_INVALHANDLE;
    Lock();
    for (WAVEHDR* header : wave->queue) MarkDone(header);
    wave->queue.clear();
    // The anchors can stay as they are, because the next write finds an empty queue and sets them
    // again.
    wave->offset = 0;
    wave->played.store(0);
    if (g_out.backend) g_out.backend->reset(wave);
    Unlock();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetPosition(HWAVEOUT wave, MMTIME* time, UINT size) {
    if (!Valid(wave)) return MMSYSERR_INVALHANDLE;
    if (!time || size < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
    Advance(wave);
    const uint64_t bytes = wave->played.load();
    const UINT unit = TimeFormat(wave->device);
    // The caller's unit is overwritten with the device's own, so wType must be read back before
    // the union. For 16-bit stereo at 44,100 Hz, 88,200 bytes read as 22,050 samples or 500 ms.
    if (time->wType != unit) time->wType = unit;
    switch (unit) {
        case TIME_SAMPLES: time->u.sample = static_cast<DWORD>(bytes / wave->format.nBlockAlign); break;
        case TIME_MS: time->u.ms = static_cast<DWORD>(bytes * 1000 / wave->format.nAvgBytesPerSec); break;
        default: time->u.cb = static_cast<DWORD>(bytes); break;
    }
    return MMSYSERR_NOERROR;
}

void WaveOutputShutdown() {
    // Walks a copy because waveOutClose erases from g_out.open. The reset comes first, as a handle
    // with queued buffers would refuse to close.
    for (WaveOutRecord* wave : std::vector<WaveOutRecord*>(g_out.open)) {
        waveOutReset(wave);
        waveOutClose(wave);
    }
    if (g_out.backend) g_out.backend->shutdown();
    g_out.backend = nullptr;
    g_out.chosen = false;
}

// Handles already open keep their own volume; the new levels reach handles opened later.
void HeadlessSetWaveDevices(const std::vector<HeadlessWaveDevice>& devices) {
    g_out.headless = devices;
    g_out.headlessVolumes.clear();
    for (const HeadlessWaveDevice& device : devices) g_out.headlessVolumes.push_back(device.volume);
}

std::vector<HeadlessWavePlay> HeadlessWavePlays() { return g_out.plays; }

void HeadlessClearWavePlays() {
    g_out.plays.clear();
    // SIZE_MAX fails the bounds checks in Advance and waveOutClose, so handles still open play on
    // unrecorded instead of writing into a later handle's entry.
    for (WaveOutRecord* wave : g_out.open) wave->playIndex = SIZE_MAX;
}

}  // namespace win32
