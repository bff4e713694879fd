// What the station screens need of the station application, behind one seam: the application
// provides it in the program, a test provides its own.
#pragma once

#include <cstdint>

namespace station {

class RenderView;
class StationModel;

class StationServices {
public:
    virtual ~StationServices() = default;
    // The catalogue, the docking tree and the station path.
    virtual StationModel& Model() = 0;
    // Shows alert `number` modally; its result (0 when it could not be shown).
    virtual int32_t ShowAlert(int32_t number) = 0;
    // The work area's station-module view, whose camera and scene the orbit view draws
    // through; null before start-up made it.
    virtual RenderView* WorkAreaView() = 0;
    // 8 or 16, as the display device reported it at start-up.
    virtual int32_t DisplayDepth() = 0;
};

// Null until the application (or a test) installs itself.
StationServices* Services();
void SetServices(StationServices* services);

}  // namespace station
