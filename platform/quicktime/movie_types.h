// The movie library's types as its callers see them: opaque but for the time record. The
// program's table of entry points uses these very types, so a call through it has the type
// of the function the library defined.
#pragma once

#include <cstdint>

namespace qtim {

struct MovieFile;
struct Movie;
struct MovieController;

// A time in the units of `scale` a second.
struct TimeRecord {
    int64_t value;
    int32_t scale;
    void* base;
};

}  // namespace qtim
