// The movie header of a QuickTime file ('mvhd' inside 'moov'): the time scale and the
// duration, which FFmpeg does not hand on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qtim {

struct MovieHeader {
    uint32_t timeScale = 0;  // units a second
    uint64_t duration = 0;   // in those units
};

// False when the atoms are cut short, overlap their parent or hold no movie header.
bool ReadMovieHeader(const uint8_t* data, size_t size, MovieHeader& out);
// The same from a file, reading only the atoms' headers and the movie header itself.
bool ReadMovieHeaderFile(const char* linuxPath, MovieHeader& out);

}  // namespace qtim
