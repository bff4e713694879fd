// Lines in space drawn over the bodies: directions seen from the observer, their projection,
// segments clipped to the frame and hidden behind the disks of nearer bodies, and the pen.
#pragma once

#include <cstdint>

#include "sky/engine/engine.h"
#include "sky/engine/sky_maths.h"

namespace sky {

struct DirectionPoint {
    int16_t x, y, z;  // Q15 unit vector from the viewpoint
    double distance;  // au
};

struct ProjectedPoint {
    int32_t x, y;     // raster pixels
    double distance;  // au; negative on the hidden side of the projection
};

struct Occluder {
    int16_t body;           // BodyNumber - 1
    double nearDistance;    // distance minus drawn radius, au
    double tangentDistance; // distance to the limb, au
};
constexpr int kMaxOccluders = 46;

struct ClipRect {
    int32_t left, top, right, bottom;
};

// The ecliptic (J2000 of the frame's reduction) to the screen frame (S) and to the map frame of
// the Mercator and polar projections (E), with their Q15 forms.
//   reads   CentreAzimuth, CentreAltitude, MotionMode, Projection, ServerSettings
// Calls InitTransformationMatrix, MatMul and MatrixToQ15.
void BuildEclipticMatrices(int16_t s16[9], int16_t e16[9], double s[9], double e[9]);

// The direction and distance of a point seen from a viewpoint (both heliocentric ecliptic, au).
DirectionPoint MakeDirectionPoint(const double point[3], const double viewpoint[3]);

// Raster position of a direction in the frame's projection; the view centre in FixAngle.
ProjectedPoint ProjectDirectionPoint(DirectionPoint p, FixAngle viewLongitude, FixAngle viewLatitude,
                                     const int16_t s16[9], const int16_t e16[9]);

// A segment between two directions, in pieces of at most the angle whose Q15 cosine is cosLimit.
// Returns the visibility of the last piece.
int16_t DrawOverlaySegment(DirectionPoint a, DirectionPoint b, int16_t cosLimit, FixAngle viewLongitude,
                           FixAngle viewLatitude, const int16_t s16[9], const int16_t e16[9],
                           const Occluder* list, int16_t count);

// A projected segment clipped to a rectangle, with the parts over nearer disks left out.
// Returns 1 when some part lay inside the rectangle on the visible side.
int16_t DrawClippedSegment(ProjectedPoint p0, ProjectedPoint p1, ClipRect clip, const Occluder* list,
                           int16_t count);

// Decides a disk for a piece: 0 ends the scan of the list, else 1 with the radius to clip with.
using DiskRule = int (*)(const Occluder& occluder, const ProjectedPoint& a, const ProjectedPoint& b, int32_t* radius,
                         void* context);
// The parts of a segment that lie outside the disks of the list, by the pen; the rule null for
// the nearer bodies' whole disks.
void DrawAroundDisks(ProjectedPoint p0, ProjectedPoint p1, const Occluder* list, int16_t count, DiskRule rule,
                     void* context);

// 1 with the ends moved onto the box (edges included), 0 with the ends unchanged.
int16_t ClipSegmentToBox(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1, int32_t left, int32_t top,
                         int32_t right, int32_t bottom);
// The radius is the whole 32-bit screen radius of a body.
int16_t ClipSegmentToCircle(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1, const int32_t* centreX,
                            const int32_t* centreY, const int32_t* radius);

// The shown bodies nearer than 500 au whose disks (at least minRadius pixels) meet the frame,
// nearest first. Returns the count.
int16_t BuildOccluderList(int16_t minRadius, Occluder out[kMaxOccluders]);

void SetPenColour(const uint16_t rgb[3]);
void GetPenColour(uint16_t rgb[3]);
void SetPenColourChecked(const uint16_t rgb[3]);
void PenMoveTo(int16_t x, int16_t y);
void GetPenPosition(int32_t out[2]);
void PenLineTo(int16_t x, int16_t y);

}  // namespace sky
