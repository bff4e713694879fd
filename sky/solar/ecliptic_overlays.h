// The ecliptic grid and axes: fixed points in the ecliptic around the Sun, seen from the observer.
#pragma once

#include <cstdint>

#include "sky/engine/engine.h"
#include "sky/solar/overlay_lines.h"

namespace sky {

// The points of an overlay, kept until their key changes.
struct EclipticPointCache {
    MemBlock Block;  // DirectionPoint records
    int16_t N;
    double Spacing;
    int16_t CentreType;
    int16_t CentreObject;
    double Viewpoint[3];
    int16_t Dirty;
};
extern EclipticPointCache EclipticGridCache, EclipticAxesCache;

// The caller's record of DrawAxesTriad: Block null and Dirty 1 before first use.
struct AxesTriadCache {
    MemBlock Block;
    int16_t N;
    double Spacing;
    double Viewpoint[3];
    double Origin[3];
    double Matrix[9];
    int16_t CentreType;
    int16_t CentreObject;
    int16_t Dirty;
};

// A square grid of 2n + 1 lines each way in the ecliptic plane, centred on the Sun.
//   viewLongitude, viewLatitude   the view centre (FixAngle)
//   n, spacing                    half-size in lines, line spacing (au)
// Calls BuildOccluderList, BuildEclipticMatrices, DrawOverlaySegment; ReportSkyError 1005
// when its point block cannot be had.
void DrawEclipticGrid(FixAngle viewLongitude, FixAngle viewLatitude, int16_t n, double spacing);
// The three axes of the heliocentric ecliptic frame, n spacings each way.
void DrawEclipticAxes(FixAngle viewLongitude, FixAngle viewLatitude, int16_t n, double spacing);
// Three axes turned by a matrix and placed at an origin (heliocentric ecliptic, au).
void DrawAxesTriad(FixAngle viewLongitude, FixAngle viewLatitude, int16_t n, double spacing, const double origin[3],
                   const double matrix[9], const uint16_t colour[3], int16_t show, AxesTriadCache* cache);
// Frees both caches' blocks and marks them dirty.
void FreeEclipticOverlays();

}  // namespace sky
