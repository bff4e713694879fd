// The movie library stand-in: movies and pictures over FFmpeg. Start-up checks that the
// demuxer and the classic decoders are there; entering the movie toolbox sets up the decoder
// state that every movie shares.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>

#include "platform/export.h"

namespace {

bool g_initialised = false;
AVPacket* g_packet = nullptr;
AVFrame* g_frame = nullptr;

}  // namespace

extern "C" {

// 0 success; 5 when FFmpeg lacks what the movies need.
KV_API int16_t QTInitialize() {
    if (!av_find_input_format("mov") || !av_find_input_format("avi")) return 5;
    const AVCodecID needed[] = {AV_CODEC_ID_CINEPAK, AV_CODEC_ID_QTRLE, AV_CODEC_ID_SMC,
                                AV_CODEC_ID_RPZA, AV_CODEC_ID_MJPEG, AV_CODEC_ID_ADPCM_IMA_QT, AV_CODEC_ID_PCM_U8};
    for (AVCodecID id : needed)
        if (!avcodec_find_decoder(id)) return 5;
    g_initialised = true;
    return 0;
}

KV_API int16_t QTEnterMovies() {
    if (!g_initialised) return -1;
    if (!g_packet) g_packet = av_packet_alloc();
    if (!g_frame) g_frame = av_frame_alloc();
    return g_packet && g_frame ? 0 : -1;
}

KV_API void QTExitMovies() {
    av_packet_free(&g_packet);
    av_frame_free(&g_frame);
}

KV_API void QTTerminate() {
    QTExitMovies();
    g_initialised = false;
}

}  // extern "C"
