// Orbit curves: the osculating conic of each body about its central body, sampled and cached,
// drawn over the sky after the bodies.
#pragma once

#include <cstdint>

#include "sky/engine/engine.h"

namespace sky {

struct OrbitPoint {
    int16_t Direction[3];  // Q15 unit vector from the viewpoint
    double Unit[3];
    double Distance;            // au
    double TrueAnomaly;         // radians, [0, 2π)
    double OffsetFromCentre[3]; // au, from the central body, ecliptic
};

struct OrbitTrackRecord {
    int16_t LastPoint;  // 0: no valid conic
    int16_t Reproject;
    int16_t WasVisible;
    OrbitPoint* Points;  // locked; its block is OrbitPointBlocks[index]
    double Viewpoint[3];
    int16_t CentreType;
    int16_t CentreObject;
    double CentralPosition[3];
    double SemiLatusRectum;
    double Eccentricity;
    int32_t EpochDay;
    double EpochFraction;
    double StartAnomaly;
    double PeriapsisAxis[3];
    double NormalAxis[3];
};
static_assert(sizeof(OrbitTrackRecord) == 160);

constexpr int kOrbitObjects = 66;  // the 46 bodies, then the 20 special-object slots
extern MemBlock OrbitTrackTable;
extern MemBlock OrbitPointBlocks[kOrbitObjects];
extern const int16_t CentralBodyTable[46];
extern const uint8_t BodyColourIndex[46];

OrbitTrackRecord* OrbitTracks();  // null before start-up
// Allocates the table and empties its records; 0 when it cannot be had.
int AllocOrbitTracks();
// Frees every record's points, then the table.
void FreeOrbitTracks();

// Draws the selected orbits; the view centre in FixAngle.
void DrawOrbits(FixAngle viewLongitude, FixAngle viewLatitude);
// Refreshes the conic and the points of one object when they are not valid. False when its
// point block cannot be had (reported, 1005).
bool ComputeOrbitTrack(int16_t index);

// The inner points a projected segment (dx, dy) of an orbit is refined with, one per 5 degrees
// it turns from the previous segment (dxPrev, dyPrev); none below 5 pixels.
int RefinementPoints(double dxPrev, double dyPrev, double dx, double dy);

}  // namespace sky
