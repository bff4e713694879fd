// Movie files of any bytes: the movie header reader, then the decoder over the same bytes in
// a file, every frame shown either way.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/quicktime/movie_header.h"
#include "platform/winmm/movie_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qtim::MovieHeader header;
    qtim::ReadMovieHeader(data, size, header);
    static const std::string path = "/tmp/movie_fuzz_" + std::to_string(getpid()) + ".mov";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    win32::MovieDecoder movie;
    if (movie.Open(path.c_str())) {
        for (int32_t frame = 0; frame < movie.FrameCount(); ++frame) movie.ShowFrame(frame);
        for (int32_t frame = movie.FrameCount() - 1; frame >= 0; frame -= 3) movie.ShowFrame(frame);
    }
    std::remove(path.c_str());
    return 0;
}
