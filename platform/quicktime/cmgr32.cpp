// The component-manager stand-in: the movie library's codecs are FFmpeg's, registered with
// FFmpeg itself, so there is nothing to open but the library.
#include <cstdint>

#include "platform/export.h"

extern "C" {
KV_API int16_t CMInitialize() { return 0; }
KV_API void CMTerminate() {}
}
