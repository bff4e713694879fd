/*
 * Makes the sky library follow the 3D camera and has it paint into the camera's raster, one frame
 * at a time. SkyDraw is the frame's entry: it calls SkySync, which registers the orbit once and
 * then sends direction, roll and display settings, and after that it passes the raster's
 * description to the library. Both act only while SkyRunning holds, so whoever starts or disposes
 * the library must report it through SkyLibraryStarted or SkyLibraryDisposed.
 */
#include "station/sky_sync.h"

#include <cmath>
#include <cstring>

#include "ephemeris/EPHEM32.h"
#include "platform/win32/gdi.h"
#include "sky/VESTRA32.h"
#include "station/render_view.h"
#include "station/station_services.h"

namespace station {

int16_t skySyncRegistered = 0;

// The record is zeroed first, so fields not set below, such as the angles and both settings file
// names, reach the library as zero.
UserObjectRecord StationOrbitRecord(double julianDate) {
    UserObjectRecord r;
    std::memset(&r, 0, sizeof r);
    std::strcpy(r.name, "Space station");
    r.objectType = 6;
    r.reserved82 = 1;
    r.objectNumber = 1;
    const uint16_t codes[9] = {0, 0, 3, 1, 0, 1, 1, 1, 2};
    std::memcpy(r.codes, codes, sizeof codes);
    const double dates[3] = {2451545.0, 2447892.5, 2458850.0};
    std::memcpy(r.dates, dates, sizeof dates);
    r.radius = GetPlanetRadius(2) + 800.0;
    r.eccentricity = 0.0;
    // About a quarter of π, which is 45 degrees.
    r.inclination = 0.7853981633974475;
    r.epochDay = static_cast<int32_t>(julianDate);  // toward zero
    // The epoch travels as whole days plus the rest: 2451545.25 gives day 2451545 and fraction
    // 0.25.
    r.epochFraction = julianDate - static_cast<double>(r.epochDay);
    const double vector[3] = {0.0, 0.0, 1.0};
    std::memcpy(r.vector216, vector, sizeof vector);
    const uint16_t words[5] = {0, 3, 4, 4, 0};
    std::memcpy(r.words240, words, sizeof words);
    return r;
}

namespace {
bool skyDisposed = false;
}  // namespace

// Both tests are needed: skyDisposed starts out false, so before any start only the data pointer
// can say no.
bool SkyRunning() { return GetSkyDataPtr() != nullptr && !skyDisposed; }
void SkyLibraryStarted() { skyDisposed = false; }
void SkyLibraryDisposed() { skyDisposed = true; }

namespace {

void UnitVector(const RwV3d& v, double out[3]) {
    const double a[3] = {v.x, v.y, v.z};
    double length = 0;
    norm(a, out, 3, &length);
}

}  // namespace

void SkySync(RwCamera* camera) {
    if (!camera || !SkyRunning()) return;
    if (!skySyncRegistered) {
        const UserObjectRecord record = StationOrbitRecord(VestraGetJD(1));
        VestraStartIntegration(&record);  // without memory the sky goes on without the orbit
        // Set whatever the call above returned, so a registration that failed is not tried again
        // on later frames.
        skySyncRegistered = 1;
    }
    RwV3d at, right, up;
    RwGetCameraLookAt(camera, &at);
    RwGetCameraLookRight(camera, &right);
    RwGetCameraLookUp(camera, &up);
    double D[3], R[3], U[3];
    UnitVector(at, D);
    UnitVector(right, R);
    UnitVector(up, U);

    double spherical[3];
    psf(D, 1.0, spherical);
    VestraSetAzm(spherical[1]);
    VestraSetAlt(spherical[2]);
    VestraSetCameraDirectionVector(D);

    // The roll: the right vector against the east and north of the look-at direction.
    const double pole[3] = {0.0, 0.0, 1.0};
    double cross[3], E[3], N[3], length = 0;
    vprod(D, pole, cross);
    norm(cross, E, 3, &length);
    vprod(D, E, N);
    const double c = svprod(R, E, 3), s = svprod(R, N, 3);
    // With the camera's right vector equal to E, c is 1 and s is 0, and the roll is the identity.
    const double roll[9] = {c, s, 0.0, -s, c, 0.0, 0.0, 0.0, 1.0};
    VestraSetCameraMatrix(roll);

    VestraSetProjectionRF(4);
    VestraSetCenterType(4);
    VestraSetCloseOrbitPlanetNumber(3);
    VestraShowCloseOrbitView(1);
    VestraSetShowDeepSky(0);
    for (int16_t planet = 4; planet <= 9; ++planet) VestraShowPlanetMoons(planet, 0, 0);

    // Written row by row, the columns are right, up and the reversed look-at. R = (1,0,0), U =
    // (0,1,0), D = (0,0,-1) gives the identity.
    const double local[9] = {R[0], U[0], -D[0], R[1], U[1], -D[1], R[2], U[2], -D[2]};
    VestraSetCameraLTM(local);
}

void SkyDraw(framework::Window* window, framework::Port& port, RenderView* view) {
    if (!view || !view->camera) return;
    RwCamera* camera = view->camera;
    SkySync(camera);
    bool drawn = false;
    if (SkyRunning()) {
        RwInt32 x = 0, y = 0, width = 0, height = 0;
        RwGetCameraViewport(camera, &x, &y, &width, &height);
        const win32::RECT frame{x, y, x + width, y + height};
        RwRaster* raster = RwGetCameraRaster(camera);
        auto* dc = static_cast<win32::HDC>(RwGetCameraDeviceContext(camera));
        RasterDesc desc{};
        desc.width = RwGetRasterWidth(raster);
        desc.height = RwGetRasterHeight(raster);
        desc.stride = RwGetRasterStride(raster);
        desc.depth = RwGetRasterDepth(raster);
        desc.pixels = RwGetRasterPixels(raster);
        desc.dc = dc;
        VestraCreateRaster(window ? window->hwnd : nullptr, port.dc, &frame, &desc);
        // An error inside the frame disposes the library, and with it what it drew.
        drawn = SkyRunning();
        StationServices* services = Services();
        // At 8 bits the picture is fetched from the library's bitmap. It uses the raster's
        // coordinates, hence the same x and y for source and target.
        if (drawn && services && services->DisplayDepth() == 8) {
            if (win32::HBITMAP bitmap = VestraGetDDBitmap()) {
                if (win32::HDC memory = win32::CreateCompatibleDC(dc)) {
                    win32::HGDIOBJ old = win32::SelectObject(memory, bitmap);
                    win32::BitBlt(dc, x, y, width, height, memory, x, y, win32::SRCCOPY);
                    // The bitmap is taken out of the memory context before that is deleted; it is
                    // not deleted here.
                    win32::SelectObject(memory, old);
                    win32::DeleteDC(memory);
                }
            }
        }
    }
    // Also reached when the library was disposed during VestraCreateRaster.
    if (!drawn) RwClearCameraViewport(camera);
}

}  // namespace station
