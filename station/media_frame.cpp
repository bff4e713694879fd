/*
 * Updates the window, if there is one, and then starts playback.
 */
#include "station/media_frame.h"

#include "framework/window.h"

namespace station {

bool MediaFrame::Activate() {
    if (window) window->Update();
    Start();
    return true;
}

}  // namespace station
