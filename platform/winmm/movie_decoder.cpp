// FFmpeg behind the movie decoder: the container read once into packets, video frames
// converted to 32-bit colour as they are shown, the sound track decoded and resampled to
// 16-bit PCM at open.
#include "platform/winmm/movie_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#include "platform/win32/display_pixels.h"
#include "platform/winmm/wave_out.h"

namespace win32 {

namespace {

// Far beyond the media's movies; a damaged file does not take the memory.
constexpr size_t kMaxPacketBytes = size_t{1} << 29;
// Checked in Open before the picture buffer is sized: at the limit of 4096 by 4096 the 32-bit
// picture takes 64 MB, and a row's byte count stays far inside an int.
constexpr int kMaxSide = 4096;

// Kept whole: a palette travels beside the data.
struct Packet {
    // Owned by the State holding the list and freed in its destructor. Copying a Packet copies the
    // pointer alone, so two lists must not both free it.
    AVPacket* packet;
    // After Open these never decrease from one frame to the next, which the binary search in
    // FrameAt depends on.
    int64_t startMs;
    // Decoding can begin here without earlier frames. Open sets it on frame 0 whatever the
    // container says, so the walk back in ShowFrame has a place to end.
    bool key;
};

// Codecs that code frames as changes to the one before. FFmpeg's own writers mark every
// frame of some of them a keyframe: for these, when every frame is marked, only the first
// is trusted.
bool CodesChanges(AVCodecID id) {
    return id == AV_CODEC_ID_RPZA || id == AV_CODEC_ID_SMC || id == AV_CODEC_ID_QTRLE ||
           id == AV_CODEC_ID_MSVIDEO1 || id == AV_CODEC_ID_CINEPAK;
}

// The "no time" mark is passed through unscaled, since scaling would turn it into an
// ordinary-looking number that callers could no longer test for. With a base of 1/600, t = 300
// gives 500 ms.
int64_t ToMs(int64_t t, AVRational base) {
    return t == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(t, base, AVRational{1, 1000});
}

}  // namespace

// Everything that belongs to one open movie. A MovieDecoder without a State is closed, which the
// accessors answer with 0, -1, null or false.
struct MovieDecoder::State {
    int width = 0, height = 0;
    int64_t durationMs = 0;
    std::vector<Packet> frames;  // in decode order, which these codecs present in
    AVCodecContext* codec = nullptr;
    // The last frame that decoded, and the source for Convert. `received` is the scratch frame
    // that the codec writes into, swapped in here on success.
    AVFrame* frame = nullptr;
    AVFrame* received = nullptr;
    SwsContext* scaler = nullptr;
    int32_t current = -1;  // the frame the decoder stands at
    std::vector<uint32_t> pixels;
    DisplayPixels display;  // `pixels` for the display last drawn on
    int32_t converted = -1;  // the frame `display` holds

    // Interleaved samples, played in place: `header` points into this buffer, so it must not be
    // resized while the wave output holds the header.
    std::vector<int16_t> sound;
    int channels = 0, rate = 0;
    HWAVEOUT wave = nullptr;
    WAVEHDR header{};
    // Kept apart from the handle, which is opened at the first PlaySound: a volume set before that
    // is applied then.
    DWORD volume = 0xFFFFFFFF;

    // The wave output is stopped and gives up the header before anything is freed, because `sound`
    // and `header` go away right after this body. The FFmpeg calls accept null, so a State that
    // Open abandoned half built is released the same way.
    ~State() {
        for (Packet& p : frames) av_packet_free(&p.packet);
        if (wave) {
            waveOutReset(wave);
            waveOutUnprepareHeader(wave, &header, sizeof header);
            waveOutClose(wave);
        }
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_frame_free(&received);
        avcodec_free_context(&codec);
    }

    // Sends one packet; true when it gave a frame.
    bool Decode(int32_t index) {
        AVPacket* packet = frames[static_cast<size_t>(index)].packet;
        bool got = false;
        // A failed receive empties the frame it is given: the last good one is kept apart.
        if (avcodec_send_packet(codec, packet) >= 0) {
            // One packet may give no frame, one or several. The loop empties the codec so that it
            // accepts the next packet, and the last frame out is the one kept.
            while (avcodec_receive_frame(codec, received) >= 0) {
                // Moving a reference does not release what the destination held, so the old
                // picture is dropped first or it would leak.
                av_frame_unref(frame);
                av_frame_move_ref(frame, received);
                got = true;
            }
        }
        return got;
    }

    void Convert() {
        // `pixels` is sized once at open. A frame of another size would not fit it, so the
        // previous picture stays.
        if (frame->width != width || frame->height != height) return;
        // The cached context is reused while the parameters match and replaced when the frame's
        // pixel format changes. BGR0 bytes read as a little-endian 32-bit word are 0x00RRGGBB, the
        // layout that Pixels() promises.
        scaler = sws_getCachedContext(scaler, width, height, static_cast<AVPixelFormat>(frame->format), width, height,
                                      AV_PIX_FMT_BGR0, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!scaler) return;
        uint8_t* out[4] = {reinterpret_cast<uint8_t*>(pixels.data()), nullptr, nullptr, nullptr};
        int stride[4] = {width * 4, 0, 0, 0};
        sws_scale(scaler, frame->data, frame->linesize, 0, height, out, stride);
    }
};

// Both are defined here, where State is complete: the unique_ptr needs its full definition to
// delete it.
MovieDecoder::MovieDecoder() = default;
MovieDecoder::~MovieDecoder() = default;

namespace {

// The whole sound stream, decoded and resampled to 16-bit PCM of one or two channels.
void DecodeSound(AVFormatContext* format, int index, std::vector<int16_t>& out, int& channels, int& rate,
                 const std::vector<AVPacket*>& packets) {
    // The early returns before the output format is chosen leave `channels` and `rate` at the
    // zeros State starts with, and the movie then opens without sound.
    AVStream* stream = format->streams[index];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) return;
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    SwrContext* resampler = nullptr;
    AVFrame* frame = av_frame_alloc();
    if (!codec || !frame || avcodec_parameters_to_context(codec, stream->codecpar) < 0 ||
        avcodec_open2(codec, decoder, nullptr) < 0 || codec->ch_layout.nb_channels <= 0) {
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        return;
    }
    // A track with more than two channels is mixed down to stereo by the resampler; mono stays
    // mono.
    channels = std::min(codec->ch_layout.nb_channels, 2);
    // The output rate, which may differ from the track's: 96000 becomes 48000 and the resampler
    // makes up the difference.
    rate = std::clamp(codec->sample_rate, 4000, 48000);
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    if (swr_alloc_set_opts2(&resampler, &layout, AV_SAMPLE_FMT_S16, rate, &codec->ch_layout, codec->sample_fmt,
                            codec->sample_rate, 0, nullptr) < 0 ||
        swr_init(resampler) < 0) {
        swr_free(&resampler);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        // Zero again, so that Open takes the track as absent and does not divide by either value.
        channels = rate = 0;
        return;
    }
    // Appends one decoded frame to `out`, resampled; null asks the resampler for the samples it
    // still holds back.
    auto take = [&](const AVFrame* f) {
        // An upper bound in samples per channel. The buffer grows by that much and is cut back to
        // what was really written: room for 1100 in stereo adds 2200 values, and 1024 written
        // leaves 2048 of them. A failed conversion leaves none.
        int room = swr_get_out_samples(resampler, f ? f->nb_samples : 0);
        if (room <= 0) return;
        size_t at = out.size();
        out.resize(at + static_cast<size_t>(room) * channels);
        uint8_t* to = reinterpret_cast<uint8_t*>(out.data() + at);
        int n = swr_convert(resampler, &to, room, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr,
                            f ? f->nb_samples : 0);
        out.resize(at + static_cast<size_t>(std::max(n, 0)) * channels);
    };
    for (AVPacket* packet : packets) {
        // A packet the decoder refuses is skipped and the track goes on with the next one.
        if (avcodec_send_packet(codec, packet) < 0) continue;
        while (avcodec_receive_frame(codec, frame) >= 0) take(frame);
    }
    // The null packet ends the input and makes the decoder give up its delayed frames. Only after
    // these have passed through the resampler can its own remainder be taken, or the tail would be
    // out of order.
    avcodec_send_packet(codec, nullptr);
    while (avcodec_receive_frame(codec, frame) >= 0) take(frame);
    take(nullptr);
    swr_free(&resampler);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
}

}  // namespace

// The new movie is built in a local State and moved into `s_` near the end. The old one is closed
// first, so a failed Open leaves the decoder closed, not on the previous movie.
bool MovieDecoder::Open(const char* linuxPath) {
    s_.reset();
    if (!linuxPath) return false;
    av_log_set_level(AV_LOG_QUIET);  // a damaged movie fails quietly, as the media layer does
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, linuxPath, nullptr, nullptr) < 0) return false;
    auto state = std::make_unique<State>();
    std::vector<AVPacket*> soundPackets;
    bool ok = avformat_find_stream_info(format, nullptr) >= 0;
    int video = ok ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
    // Passing the video stream makes FFmpeg prefer a sound track that belongs with it. A negative
    // result means a silent movie, not a failure.
    int audio = ok ? av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0) : -1;
    const AVCodec* decoder = nullptr;
    if (video >= 0) {
        AVCodecParameters* par = format->streams[video]->codecpar;
        decoder = avcodec_find_decoder(par->codec_id);
        state->width = par->width;
        state->height = par->height;
        ok = decoder && par->width > 0 && par->height > 0 && par->width <= kMaxSide && par->height <= kMaxSide;
    } else {
        ok = false;
    }
    if (ok) {
        state->codec = avcodec_alloc_context3(decoder);
        state->frame = av_frame_alloc();
        state->received = av_frame_alloc();
        ok = state->codec && state->frame && state->received &&
             avcodec_parameters_to_context(state->codec, format->streams[video]->codecpar) >= 0;
        if (ok) {
            // One thread keeps frame threading off, which would hold pictures back by several
            // packets; Decode expects the frame of the packet just sent.
            state->codec->thread_count = 1;
            ok = avcodec_open2(state->codec, decoder, nullptr) >= 0;
        }
    }
    int64_t lastEnd = 0;
    if (ok) {
        AVRational base = format->streams[video]->time_base;
        size_t bytes = 0;
        AVPacket* packet = av_packet_alloc();
        // Ends at the end of the file, at a read error or at the byte limit; what was read until
        // then is kept. Packets of streams that are not used count towards the limit too.
        while (packet && bytes < kMaxPacketBytes && av_read_frame(format, packet) >= 0) {
            bytes += static_cast<size_t>(packet->size);
            if (packet->stream_index == video) {
                int64_t t = ToMs(packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts, base);
                // A packet without any time takes the start of the frame before it, or 0 when it
                // is the first.
                if (t == AV_NOPTS_VALUE) t = state->frames.empty() ? 0 : state->frames.back().startMs;
                lastEnd = std::max(lastEnd, t + std::max<int64_t>(ToMs(packet->duration, base), 0));
                // The list takes over the packet, so a fresh one is allocated for the next read;
                // if that fails, the loop ends.
                state->frames.push_back({packet, t, (packet->flags & AV_PKT_FLAG_KEY) != 0});
                packet = av_packet_alloc();
            } else if (packet->stream_index == audio) {
                soundPackets.push_back(packet);
                packet = av_packet_alloc();
            } else {
                av_packet_unref(packet);
            }
        }
        // The packet left over from the last, unsuccessful read.
        av_packet_free(&packet);
        ok = !state->frames.empty();
    }
    if (ok) {
        // A frame that lies before the one it follows is shown from that one's start: times
        // only go forward.
        for (size_t i = 1; i < state->frames.size(); ++i)
            state->frames[i].startMs = std::max(state->frames[i].startMs, state->frames[i - 1].startMs);
        bool allKey = std::all_of(state->frames.begin(), state->frames.end(), [](const Packet& p) { return p.key; });
        if (allKey && CodesChanges(decoder->id))
            for (size_t i = 1; i < state->frames.size(); ++i) state->frames[i].key = false;
        state->frames.front().key = true;  // whatever it says, decoding starts there
        // A movie that begins before zero is moved up as a whole: starts of -40, 0 and 40 become
        // 0, 40 and 80. A first start above zero is left as it is.
        int64_t first = state->frames.front().startMs;
        if (first < 0)
            for (Packet& p : state->frames) p.startMs -= first;
        if (audio >= 0) DecodeSound(format, audio, state->sound, state->channels, state->rate, soundPackets);
        // Values divided by channels give sample frames: 88200 values in stereo at 44100 Hz are
        // 1000 ms. A rate of 0 means no sound and skips both divisions.
        int64_t soundMs = state->rate ? static_cast<int64_t>(state->sound.size() / state->channels) * 1000 / state->rate : 0;
        state->durationMs = format->duration != AV_NOPTS_VALUE && format->duration > 0
                                ? av_rescale(format->duration, 1000, AV_TIME_BASE)
                                : std::max(lastEnd, soundMs);
        state->pixels.assign(static_cast<size_t>(state->width) * state->height, 0);
    }
    // Done on failure as well. The sound packets are of no use once decoded, while the video
    // packets live on in State, independent of the container closed next.
    for (AVPacket*& p : soundPackets) av_packet_free(&p);
    avformat_close_input(&format);
    if (!ok) return false;
    // Moved before the first ShowFrame, which works on `s_`.
    s_ = std::move(state);
    ShowFrame(0);
    // ShowFrame leaves `current` at -1 when the very first frame gives no picture; such a movie
    // counts as not opened.
    if (s_->current < 0) {
        s_.reset();
        return false;
    }
    return true;
}

bool MovieDecoder::IsOpen() const { return s_ != nullptr; }
int MovieDecoder::Width() const { return s_ ? s_->width : 0; }
int MovieDecoder::Height() const { return s_ ? s_->height : 0; }
int32_t MovieDecoder::FrameCount() const { return s_ ? static_cast<int32_t>(s_->frames.size()) : 0; }
int64_t MovieDecoder::DurationMs() const { return s_ ? s_->durationMs : 0; }
int32_t MovieDecoder::CurrentFrame() const { return s_ ? s_->current : -1; }
const uint32_t* MovieDecoder::Pixels() const { return s_ ? s_->pixels.data() : nullptr; }
bool MovieDecoder::HasSound() const { return s_ && !s_->sound.empty(); }

int64_t MovieDecoder::FrameStartMs(int32_t frame) const {
    if (!s_ || s_->frames.empty()) return 0;
    frame = std::clamp<int32_t>(frame, 0, FrameCount() - 1);
    return s_->frames[static_cast<size_t>(frame)].startMs;
}

// Finds the first frame starting after `ms` and steps back one. With starts 0, 100 and 200, 150
// gives frame 1 and 200 gives frame 2. Of frames sharing a start the last is returned.
int32_t MovieDecoder::FrameAt(int64_t ms) const {
    if (!s_ || s_->frames.empty()) return 0;
    auto after = std::upper_bound(s_->frames.begin(), s_->frames.end(), ms,
                                  [](int64_t t, const Packet& p) { return t < p.startMs; });
    return std::max<int32_t>(static_cast<int32_t>(after - s_->frames.begin()) - 1, 0);
}

void MovieDecoder::ShowFrame(int32_t target) {
    if (!s_) return;
    State& s = *s_;
    target = std::clamp<int32_t>(target, 0, FrameCount() - 1);
    if (target == s.current) return;
    int32_t key = target;
    while (key > 0 && !s.frames[static_cast<size_t>(key)].key) --key;
    // Goes on from the current frame only when moving forward with no later keyframe to jump to.
    // With keyframes at 0, 10 and 20 and frame 12 current, target 15 decodes 13 to 15, target 25
    // decodes 20 to 25, and target 11 goes back to 10.
    int32_t from = s.current >= 0 && s.current < target && key <= s.current ? s.current + 1 : key;
    // Starting at a keyframe, the codec must forget the pictures and state of wherever it stood.
    if (from == key) avcodec_flush_buffers(s.codec);
    bool got = false;
    // Each frame on the way is needed as the base of the next, but only the target's own result
    // decides whether the picture is replaced.
    for (int32_t i = from; i <= target; ++i) got = s.Decode(i);
    if (got) {
        s.Convert();
        s.converted = -1;
    }
    // The decoder stands at the target whether it gave a frame or not: a damaged frame is
    // not decoded again and again.
    if (got || s.current >= 0) s.current = target;
}

bool MovieDecoder::DrawFrame(HDC dc, const RECT& destination) {
    if (!s_ || s_->current < 0) return false;
    State& s = *s_;
    // Converted once per frame and display; a frame drawn again is a copy.
    if (s.converted != s.current || !DisplayPixelsFit(dc, s.display)) {
        ConvertToDisplay(dc, s.pixels.data(), s.width, s.height, s.width, s.display);
        s.converted = s.current;
    }
    return DrawDisplayPixels(dc, destination, s.display) != 0;
}

// The wave handle is opened on first use and kept until the State goes; each call queues one
// buffer reaching from `ms` to the end of the track.
void MovieDecoder::PlaySound(int64_t ms) {
    // There is a single header, so it must be out of the queue before it is cleared and filled
    // again.
    StopSound();
    if (!HasSound()) return;
    State& s = *s_;
    if (!s.wave) {
        // Bytes per sample frame: 4 in stereo, 2 in mono. At 44100 Hz in stereo that makes 176400
        // bytes a second.
        WORD align = static_cast<WORD>(s.channels * 2);
        WAVEFORMATEX format{WAVE_FORMAT_PCM, static_cast<WORD>(s.channels), static_cast<DWORD>(s.rate),
                            static_cast<DWORD>(s.rate) * align, align, 16, 0};
        if (waveOutOpen(&s.wave, 0, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
            s.wave = nullptr;
            return;
        }
        waveOutSetVolume(s.wave, s.volume);
    }
    size_t frames = s.sound.size() / static_cast<size_t>(s.channels);
    // The clamp starts negative times at 0 and keeps the product with the rate from overflowing.
    // At 22050 Hz, 1500 ms is sample frame 33075.
    size_t at = static_cast<size_t>(std::clamp<int64_t>(ms, 0, INT64_MAX / s.rate) * s.rate / 1000);
    if (at >= frames) return;
    s.header = {};
    // Offsets count whole sample frames, so the left and right channels cannot change places.
    s.header.lpData = reinterpret_cast<char*>(s.sound.data() + at * s.channels);
    s.header.dwBufferLength = static_cast<DWORD>((frames - at) * s.channels * 2);
    if (waveOutPrepareHeader(s.wave, &s.header, sizeof s.header) == MMSYSERR_NOERROR)
        waveOutWrite(s.wave, &s.header, sizeof s.header);
}

void MovieDecoder::StopSound() {
    if (!s_ || !s_->wave) return;
    // Brings the output up to now first: a sink that plays by the tick count stops where it
    // was last asked.
    MMTIME played{TIME_BYTES, {0}};
    waveOutGetPosition(s_->wave, &played, sizeof played);
    // The reset returns the queued buffer; a header still in the queue cannot be unprepared. The
    // handle stays open for the next PlaySound.
    waveOutReset(s_->wave);
    waveOutUnprepareHeader(s_->wave, &s_->header, sizeof s_->header);
}

// The volume belongs to the open movie: without one the call does nothing, and Open starts again
// from full volume.
void MovieDecoder::SetSoundVolume(DWORD volume) {
    if (!s_) return;
    s_->volume = volume;
    if (s_->wave) waveOutSetVolume(s_->wave, volume);
}

}  // namespace win32
