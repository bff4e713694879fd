// Body positions of a frame: the server options of each projection, the observer, and the
// orientation of the close-orbit planet in the host camera's frame.
#include <cstring>

#include "sky/solar/solar_system.h"

namespace sky {

namespace {

struct Options {
    int16_t o0, surface, o2, o3, o4, o5, o6;  // surface -1: unchanged
};

// The first option is the servers' magnitudes option: the layer sizes its dots by magnitude in
// every projection, so the equatorial view computes them too rather than drawing stale ones.
Options ProjectionOptions(uint8_t projection, uint8_t motionMode) {
    if (projection == 1) return {1, -1, 1, 1, 0, 1, 0};
    if (projection == 2) return motionMode ? Options{1, 0, 0, 0, 0, 0, 0} : Options{1, -1, 1, 1, 0, 0, 0};
    return {1, -1, 0, 0, 1, 0, 0};
}

}  // namespace

void PrepareBodies() {
    ServerSettings& s = Sky->Server;
    const SkyViewPart& v = Sky->View;
    const Options o = ProjectionOptions(v.Projection, v.MotionMode);
    s.HorizonOption0 = o.o0;
    if (o.surface >= 0) s.SurfaceFlag = o.surface;
    s.HorizonOption2 = o.o2;
    s.HorizonOption3 = o.o3;
    s.HorizonOption4 = o.o4;
    s.HorizonOption5 = o.o5;
    s.HorizonOption6 = o.o6;
    // The motion mode wants frames while it runs.
    if (v.Projection == 2 && v.MotionMode) Sky->Flags.RedrawNeeded = 1;
    // Orbits are drawn in the mean frame without aberration.
    if (v.ShowPlanetOrbits || v.ShowSatelliteOrbits) s.HorizonOption2 = s.HorizonOption3 = s.HorizonOption4 = 0;
    double observer[3];
    if ((s.CentreType == 0 || s.CentreType == 1) && s.CentreObject != 0 && s.SurfaceFlag == 1) {
        equator(s.CentreObject, s.Latitude, s.Longitude, s.Height * kKmPerAu, observer);
        std::memcpy(s.ObserverVector, observer, sizeof observer);
    } else {
        if (!v.MotionMode) {
            const double spherical[3] = {s.Height, s.Longitude, s.Latitude};
            sfp(spherical, observer);
            std::memcpy(s.ObserverVector, observer, sizeof observer);
        }
        s.SurfaceFlag = 0;
    }
    planets_server_screen(s, PlanetsCoords);
}

void ComputeCloseOrbitOrientation(int16_t body, const ServerSettings& settings, ServerResult* record) {
    double B[9], rnb[9], T[9], G[9], GT[9], orientation[9];
    Fract P[9], Pt[9];
    PlanetographicalToEquator(0, body, settings.JDDay, settings.JDFraction, B, P);
    std::memcpy(record->bodyFrameMatrix, B, sizeof B);
    mtransFract(P, Pt, 3, 3);
    std::memcpy(rnb, settings.RNBMatrix, sizeof rnb);
    mprod(rnb, B, T, 3, 3, 3);
    mtrans(CameraLTM, G, 3, 3);
    mprod(G, T, GT, 3, 3, 3);
    mtrans(GT, orientation, 3, 3);
    std::memcpy(record->diskOrientation, orientation, sizeof orientation);
    double helio[3], e[9], v[3], sun[3], length;
    std::memcpy(helio, record->heliocentricPosition, sizeof helio);
    std::memcpy(e, settings.EquatorToEcliptic, sizeof e);
    mprod(helio, e, v, 1, 3, 3);
    if (settings.HorizonOption4) {
        double p[9], w[3];
        std::memcpy(p, settings.PrecessionMatrix, sizeof p);
        mprod(v, p, w, 1, 3, 3);
        std::memcpy(v, w, sizeof v);
    }
    for (double& c : v) c = -c;
    norm(v, sun, 3, &length);
    double direction[3] = {0, 0, 0};
    if (body != 11) {
        const Fract f[3] = {DoubleToFract(sun[0]), DoubleToFract(sun[1]), DoubleToFract(sun[2])};
        Fract inBody[3];
        mprodFract(Pt, f, inBody, 3, 3, 1);
        for (int k = 0; k < 3; ++k) direction[k] = FractToDouble(inBody[k]);
    }
    std::memcpy(record->diskSunDirection, direction, sizeof direction);
}

}  // namespace sky
