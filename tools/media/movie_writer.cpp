/*
 * Encodes drawn frames and optional mono sound into one movie file through FFmpeg. WriteMovie sets
 * up the container and encoders, opens the file and writes the header, then sends, for each
 * picture, the sound due by that picture's end and after it the picture itself. Both streams pass
 * through Drain, which turns encoder output into container packets. An Output holds the FFmpeg
 * objects that last for the whole movie, so that an early return releases them.
 */
#include "tools/media/movie_writer.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace media {
namespace {

// The two streams belong to `format` and are freed with it.
struct Output {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* scale = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Output() {
        sws_freeContext(scale);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        // The file handle is reached through the context, so it is closed first; it is null when a
        // failure came before avio_open.
        if (format && format->pb) avio_closep(&format->pb);
        avformat_free_context(format);
    }
};

// Sends one frame, or null to flush, and writes whatever packets the encoder then has ready. An
// encoder may hold frames back, so EAGAIN (it wants more input) and AVERROR_EOF (the flush is
// complete) both count as success.
bool Drain(Output& out, AVCodecContext* codec, AVStream* stream, const AVFrame* frame) {
    if (avcodec_send_frame(codec, frame) < 0) return false;
    while (true) {
        int r = avcodec_receive_packet(codec, out.packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        // Without a duration the last frame would have none, and readers would drop it.
        if (out.packet->duration == 0 && codec->codec_type == AVMEDIA_TYPE_VIDEO) out.packet->duration = 1;
        // The muxer may have changed the stream's time base when the header was written: at 10
        // frames a second, frame 3 becomes 3072 in a stream counting in 1/10240 s.
        av_packet_rescale_ts(out.packet, codec->time_base, stream->time_base);
        out.packet->stream_index = stream->index;
        if (av_interleaved_write_frame(out.format, out.packet) < 0) return false;
    }
}

AVPixelFormat PixelFormatOf(const AVCodec* codec) {
    if (std::strcmp(codec->name, "mjpeg") == 0) return AV_PIX_FMT_YUVJ420P;
    return codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_RGB24;
}

}  // namespace

bool WriteMovie(const std::string& path, const MovieSpec& spec, std::string& error) {
    av_log_set_level(AV_LOG_ERROR);
    Output out;
    auto fail = [&](const char* why) {
        error = std::string(why) + " (" + path + ")";
        return false;
    };
    if (avformat_alloc_output_context2(&out.format, nullptr, spec.container.c_str(), path.c_str()) < 0)
        return fail("no such container");
    // Bit-exact mode, here and in the encoders, keeps library version strings out of the file.
    out.format->flags |= AVFMT_FLAG_BITEXACT;

    const AVCodec* videoCodec = avcodec_find_encoder_by_name(spec.videoCodec.c_str());
    if (!videoCodec) return fail("no such video encoder");
    out.videoStream = avformat_new_stream(out.format, nullptr);
    out.video = avcodec_alloc_context3(videoCodec);
    out.video->width = spec.width;
    out.video->height = spec.height;
    out.video->time_base = {1, spec.framesPerSecond};
    out.video->framerate = {spec.framesPerSecond, 1};
    out.video->pix_fmt = PixelFormatOf(videoCodec);
    out.video->gop_size = spec.framesPerSecond;
    out.video->flags |= AV_CODEC_FLAG_BITEXACT;
    if (out.video->pix_fmt == AV_PIX_FMT_YUVJ420P) {
        out.video->flags |= AV_CODEC_FLAG_QSCALE;
        out.video->global_quality = FF_QP2LAMBDA * 6;
    }
    // Must be set before avcodec_open2, when the encoder puts its headers into the extradata that
    // is then copied to the stream.
    if (out.format->oformat->flags & AVFMT_GLOBALHEADER) out.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(out.video, videoCodec, nullptr) < 0) return fail("the video encoder does not open");
    avcodec_parameters_from_context(out.videoStream->codecpar, out.video);
    out.videoStream->time_base = out.video->time_base;

    if (!spec.audioCodec.empty()) {
        const AVCodec* audioCodec = avcodec_find_encoder_by_name(spec.audioCodec.c_str());
        if (!audioCodec) return fail("no such audio encoder");
        out.audioStream = avformat_new_stream(out.format, nullptr);
        out.audio = avcodec_alloc_context3(audioCodec);
        out.audio->sample_rate = spec.sampleRate;
        out.audio->sample_fmt = audioCodec->sample_fmts ? audioCodec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&out.audio->ch_layout, 1);
        out.audio->time_base = {1, spec.sampleRate};
        out.audio->flags |= AV_CODEC_FLAG_BITEXACT;
        if (avcodec_open2(out.audio, audioCodec, nullptr) < 0) return fail("the audio encoder does not open");
        avcodec_parameters_from_context(out.audioStream->codecpar, out.audio);
        out.audioStream->time_base = out.audio->time_base;
    }
    // Opened only after the encoders, so that a spec they refuse touches no file.
    if (avio_open(&out.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return fail("cannot write");
    if (avformat_write_header(out.format, nullptr) < 0) return fail("the container refuses its header");

    out.packet = av_packet_alloc();
    out.frame = av_frame_alloc();
    out.frame->format = out.video->pix_fmt;
    out.frame->width = spec.width;
    out.frame->height = spec.height;
    if (av_frame_get_buffer(out.frame, 0) < 0) return fail("no memory");
    out.scale = sws_getContext(spec.width, spec.height, AV_PIX_FMT_BGR0, spec.width, spec.height, out.video->pix_fmt,
                               SWS_POINT | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!out.scale) return fail("no pixel conversion");

    // Audio and video in turn, so that the container interleaves them.
    const int perFrame = out.audio && out.audio->frame_size > 0 ? out.audio->frame_size : 1024;
    size_t audioAt = 0;
    auto sendAudioUpTo = [&](double seconds) {
        if (!out.audio) return true;
        // Whole frames are sent, so sound may run ahead by less than one frame: at 22050 Hz and 10
        // pictures a second the first call wants 2205 samples and, in frames of 1024, sends 3072.
        size_t until = std::min(spec.samples.size(), static_cast<size_t>(seconds * spec.sampleRate));
        while (audioAt < until) {
            int n = static_cast<int>(std::min<size_t>(perFrame, spec.samples.size() - audioAt));
            if (out.audio->frame_size > 0 && n < perFrame &&
                !(out.audio->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
                n = perFrame;  // the last frame padded with silence
            AVFrame* a = av_frame_alloc();
            a->format = out.audio->sample_fmt;
            a->nb_samples = n;
            a->sample_rate = spec.sampleRate;
            av_channel_layout_copy(&a->ch_layout, &out.audio->ch_layout);
            if (av_frame_get_buffer(a, 0) < 0) return av_frame_free(&a), false;
            for (int k = 0; k < n; ++k) {
                int16_t s = audioAt + k < spec.samples.size() ? spec.samples[audioAt + k] : 0;
                // Unsigned 8-bit sound is centred on 128: -32768 becomes 0, silence 128 and 32767
                // becomes 255.
                if (a->format == AV_SAMPLE_FMT_U8) a->data[0][k] = static_cast<uint8_t>((s >> 8) + 128);
                else reinterpret_cast<int16_t*>(a->data[0])[k] = s;
            }
            a->pts = static_cast<int64_t>(audioAt);
            audioAt += static_cast<size_t>(n);
            bool ok = Drain(out, out.audio, out.audioStream, a);
            av_frame_free(&a);
            if (!ok) return false;
        }
        return true;
    };
    for (int f = 0; f < spec.frames; ++f) {
        if (!sendAudioUpTo(double(f + 1) / spec.framesPerSecond)) return fail("the audio encoder fails");
        Image image = spec.draw(f);
        // The scaler reads 4 * width * height bytes, so a smaller picture would be read past its
        // end.
        if (image.width != spec.width || image.height != spec.height) return fail("a frame of the wrong size");
        // The encoder may still refer to the last picture's buffer; if so, the frame gets a new
        // one before it is overwritten.
        if (av_frame_make_writable(out.frame) < 0) return fail("no memory");
        const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(image.pixels.data())};
        const int stride[1] = {4 * spec.width};
        sws_scale(out.scale, source, stride, 0, spec.height, out.frame->data, out.frame->linesize);
        out.frame->pts = f;
        if (out.video->pix_fmt == AV_PIX_FMT_YUVJ420P) out.frame->quality = out.video->global_quality;
        if (!Drain(out, out.video, out.videoStream, out.frame)) return fail("the video encoder fails");
    }
    // The huge time is cut to the sample count, so this sends the sound that outlasts the
    // pictures.
    if (!sendAudioUpTo(1e9)) return fail("the audio encoder fails");
    // Null frames make the encoders hand over what they held back, which must reach the container
    // before its trailer.
    if (!Drain(out, out.video, out.videoStream, nullptr)) return fail("the video encoder fails");
    if (out.audio && !Drain(out, out.audio, out.audioStream, nullptr)) return fail("the audio encoder fails");
    if (av_write_trailer(out.format) < 0) return fail("the container refuses its end");
    return true;
}

}  // namespace media
