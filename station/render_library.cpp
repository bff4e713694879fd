/*
 * A file-wide flag pairs RwOpen with RwClose: it is set only after RwOpen succeeds, so a failed
 * open can be tried again and a close without an open does nothing.
 */
#include "station/render_library.h"

#include <cstdint>
#include <string>

#include "framework/report.h"
#include "framework/settings.h"
#include "platform/renderware/rwl20.h"

namespace station {
namespace {
int16_t renderWareOpen = 0;
}  // namespace

bool OpenRenderWare() {
    if (renderWareOpen) return true;
    if (!RwOpen("MSWindows", nullptr)) {
        framework::ShowError(4000);
        return false;
    }
    renderWareOpen = 1;
    // No separator is added between cdPath and the folder.
    std::string textures = std::string(framework::cdPath) + "MEDIA\\SCRIPTS\\TEXTURE";
    RwSetShapePath(textures.c_str(), rwPOSTCONCAT);
    return true;
}

void CloseRenderWare() {
    if (renderWareOpen) RwClose();
    renderWareOpen = 0;
}

bool IsRenderWareOpen() { return renderWareOpen != 0; }

}  // namespace station
