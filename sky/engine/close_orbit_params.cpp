// Where and how large the close-orbit planet stands on the last frame, for the host's own model.
#include <climits>
#include <cmath>
#include <cstring>

#include "sky/engine/frame_bodies.h"
#include "sky/engine/sky_maths.h"

namespace sky {

namespace {

constexpr double kQuarterPi = 0.7853981633974475;

// Near the surface the radius grows without bound; it is held at the largest i32.
int32_t SaturatedRadius(double r) {
    if (r != r) return INT32_MAX;
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(r);
}

}  // namespace

// The close-orbit planet of the last frame.
//   out  planet (BodyNumber), radius (pixels; negative when not visible), centre (raster
//        pixels), the body record's orientation and the Sun's direction after it
// An apparent diameter above pi/4 takes the radius from the planet's radius (km), its distance
// (au) and the field of view across instead of the flat screen radius. Calls GetPlanetRadius.
void GetCloseOrbitParams(CloseOrbitParams* out) {
    const SkyState& sky = *Sky;
    const int32_t planet = static_cast<int16_t>(sky.View.CloseOrbitPlanet);
    out->planet = planet;
    if (planet <= 0) return;
    // A planet number beyond the bodies is never placed.
    if (planet > 46) {
        out->radius = -2;
        return;
    }
    const int i = planet - 1;
    const ScreenCoordRecord& screen = ScrPlnCrd[i];
    const ServerResult& body = PlanetsCoords[i];
    if (screen.radius < 0 || body.angularDiameter <= kQuarterPi) {
        out->radius = screen.radius;
    } else {
        double across = 0, down = 0;
        GetFieldOfView(&across, &down);
        out->radius = SaturatedRadius(GetPlanetRadius(static_cast<int16_t>(i)) * (ScreenWidth / 2) /
                                      std::tan(across / 2.0) /
                                      (std::cos(body.angularDiameter / 2.0) * (body.distance * kKmPerAu)));
    }
    out->x = screen.x;
    out->y = screen.y;
    double orientation[9];
    std::memcpy(orientation, body.diskOrientation, sizeof orientation);
    if (sky.View.ReferenceFrame == 3) {
        double c[9], turned[9];
        std::memcpy(c, sky.CameraMatrix, sizeof c);
        c[1] = -c[1];
        c[3] = -c[3];
        mprod(c, orientation, turned, 3, 3, 3);
        std::memcpy(orientation, turned, sizeof orientation);
    }
    std::memcpy(out->orientation, orientation, sizeof orientation);
    std::memcpy(out->sunDirection, body.diskSunDirection, sizeof out->sunDirection);
}

}  // namespace sky

extern "C" VESTRA32_API void VestraGetCloseOrbitParams(CloseOrbitParams* out) {
    if (out && sky::Sky) sky::GetCloseOrbitParams(out);
}
