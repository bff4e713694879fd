// The orbit view's side of the sky library, per frame: the library's view follows the 3D
// camera (and learns of the station's orbit on the first frame of the run), and the sky is
// drawn straight into the camera's raster.
#pragma once

#include <cstdint>

#include "framework/window.h"
#include "platform/renderware/rwl20.h"

namespace station {

class RenderView;

#pragma pack(push, 1)
// The sky library's record of a user-defined object, as the program fills it for its station.
struct UserObjectRecord {
    char name[80];
    uint16_t objectType;
    uint16_t reserved82;
    char firstSettingsFile[13];
    char secondSettingsFile[13];
    uint16_t objectNumber;
    uint16_t codes[9];
    double dates[3];
    double radius;  // km
    double eccentricity;
    double inclination;  // radians
    double angles[3];
    int32_t epochDay;
    double epochFraction;
    uint16_t word214;
    double vector216[3];
    uint16_t words240[5];
    double double250;
    uint16_t word258;
    double double260;
    uint16_t words268[11];
};
#pragma pack(pop)
static_assert(sizeof(UserObjectRecord) == 290);
static_assert(__builtin_offsetof(UserObjectRecord, epochDay) == 202);
static_assert(__builtin_offsetof(UserObjectRecord, words268) == 268);

// The station on its circular orbit, the epoch `julianDate` (the sky's mode-1 date).
UserObjectRecord StationOrbitRecord(double julianDate);

// The sky library runs: started and not disposed since. The library cannot be asked; whoever
// starts it or disposes it after an error says so here.
bool SkyRunning();
void SkyLibraryStarted();
void SkyLibraryDisposed();

// The sky's view follows the camera; the first call of the run registers the station's orbit.
void SkySync(RwCamera* camera);
// 1 once the station's orbit was given to the sky library.
extern int16_t skySyncRegistered;

// One sky frame into the view's camera raster, inside the camera's update. A sky that does not
// run leaves the raster cleared, so that no earlier frame shows through.
void SkyDraw(framework::Window* window, framework::Port& port, RenderView* view);

}  // namespace station
