// The one place where the 3D engine is opened and closed.
#pragma once

namespace station {

// Opens the engine on the "MSWindows" device and adds the media's texture folder to its
// shape search path; an open engine is left as it is. Shows message 4000 on failure.
bool OpenRenderWare();
void CloseRenderWare();
bool IsRenderWareOpen();

}  // namespace station
