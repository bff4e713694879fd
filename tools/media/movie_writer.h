// Movies through FFmpeg's encoders: QuickTime files and AVI files of the classic codecs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/media/image.h"

namespace media {

struct MovieSpec {
    std::string container;   // "mov" or "avi"
    std::string videoCodec;  // an FFmpeg encoder: cinepak, qtrle, mjpeg, msvideo1
    int width = 0, height = 0, framesPerSecond = 10, frames = 1;
    std::function<Image(int frame)> draw;
    std::string audioCodec;  // empty for none: pcm_u8, pcm_s16be, pcm_s16le, adpcm_ima_qt
    std::vector<int16_t> samples;
    int sampleRate = 22050;
};

// False with a reason when the file cannot be made.
bool WriteMovie(const std::string& path, const MovieSpec& spec, std::string& error);

}  // namespace media
