// The bodies of the solar system in the sky: their positions, the body layer, its disks and
// trails, the special-object slots and the motion mode.
#pragma once

#include <cstdint>

#include "sky/engine/engine.h"
#include "sky/engine/frame_bodies.h"

namespace sky {

// ---- Body positions ---------------------------------------------------------------------

// Sets the server options of the projection, places the observer and computes the flagged
// bodies into records 0 to 45 of PlanetsCoords (drawing precision).
//   reads    Projection, MotionMode, the orbit switches; the observer fields of ServerSettings
//   writes   the seven option fields, ObserverVector (au, heliocentric ecliptic of date, or the
//            body-centred vector of a surface observer), SurfaceFlag, RedrawNeeded in motion mode
// Calls equator (height given in km), sfp and planets_server_screen.
void PrepareBodies();

// Orientation of the close-orbit planet in the host camera's frame.
//   body      BodyNumber
//   settings  the frame's ServerSettings (date UT, RNBMatrix, EquatorToEcliptic, PrecessionMatrix)
//   record    the body's record: bodyFrameMatrix, diskOrientation and diskSunDirection are written
//             (the Sun's direction in the body frame, a unit vector; zero for the Sun itself)
// Calls PlanetographicalToEquator, mprod, norm and the Fract conversions.
void ComputeCloseOrbitOrientation(int16_t body, const ServerSettings& settings, ServerResult* record);

// ---- Special-object slots -----------------------------------------------------------------

constexpr int kSpecialSlots = 20;
constexpr int16_t kAsteroidKind = 5, kCometKind = 6, kUserObjectKind = 7;

struct SpecialObjectSlot {
    int16_t Kind;
    int32_t ObjectNumber;
    int16_t Order;  // 0 free, else the slot's age (1 oldest)
    MemBlock Track;  // the object's description record
};
// The twenty slots, in the block that start-up allocates; null before start-up.
extern MemBlock SpecialObjectList;
SpecialObjectSlot* SpecialObjectSlots();
int AllocSpecialObjectList();
void FreeSpecialObjectList();  // with the slots' description records
int16_t HasSpecialObject(int16_t kind, int32_t number);
int16_t FindSpecialObject(int16_t kind, int32_t number, uint16_t* slot);

// ---- Disks ----------------------------------------------------------------------------------

// Positions and radius in 32 bits: bodies are placed without bounds in some projections.
struct PlanetDiskParams {
    double orientation[9];   // screen (x right, y up, z to the viewer) to the body frame
    double sunDirection[3];  // body frame; zero for the Sun
    int32_t radius;
    int32_t x, y;            // raster pixels, y down
    uint8_t phaseMode;
    uint32_t gridMode;
    uint32_t plainOnly;
    uint32_t ringsShown;
    uint8_t textureVariant;
    int16_t eclipseFlag;     // 255: an eclipse shadow falls on the body
    int16_t nightIndex;
};

// The shadow on a disk: axis direction, a point on the axis, penumbra and umbra radii.
struct EclipseShadow {
    double axis[3];
    double point[3];
    double penumbraRadius;
    double umbraRadius;
};

// One body: the far halves of its rings, its far axis stub, the disk, its grid and near stub,
// the near halves of its rings. The shadow is read when eclipseFlag is 255; its umbra radius
// is raised to 0.04 there.
void DrawPlanetWithRings(HDC dc, int bodyIndex, PlanetDiskParams* params, EclipseShadow* shadow);
void DrawPlanetDisk(HDC dc, int bodyIndex, PlanetDiskParams* params, EclipseShadow* shadow);
// A 256 x 256 picture, index 0 transparent, over the disk's square.
void DrawFlatImageDisk(const PlanetDiskParams* params, const uint8_t* image);
void DrawPlainDisk(HDC dc, int bodyIndex, const PlanetDiskParams* params);
// The RGB colour of a library palette entry, for GDI brushes and pens.
COLORREF PaletteColour(uint8_t index);
void DrawPhasePolygon(HDC dc, const PlanetDiskParams* params);
bool CircleInRect(int32_t x, int32_t y, int32_t r, int32_t width, int32_t height);
void ClipPolygonToRaster(POINT* points, int count);
void DrawPlanetAxis(int farPass, const PlanetDiskParams* params);
void DrawPlanetGrid(const PlanetDiskParams* params);
// One point of a grid line, point in Q14 screen units: draws from the remembered point while
// both are on the near side; returns the new pen state.
bool PlotGridPoint(uint8_t colour, const int32_t point[2], int32_t depth, bool penDown,
                   const PlanetDiskParams* params);
void DrawRingEllipse(HDC dc, int bodyIndex, int ringIndex, int farHalf, const PlanetDiskParams* params);
// May nudge the pole's screen x (orientation element 6) off 0 in the record.
void DrawTexturedRing(int bodyIndex, int ringIndex, int farHalf, PlanetDiskParams* params);

// ---- Body layer -----------------------------------------------------------------------------

struct BodyTrail {
    int16_t Count;
    MemBlock Block;  // three Q15 components a point
};
extern BodyTrail BodyTrails[kBodyTableSize];
extern int16_t TrailsValid;

void DrawBodies(FixAngle viewLongitude, FixAngle viewLatitude);

// ---- Asteroid and comet layers ------------------------------------------------------------

// kind 0 asteroids, 1 comets; the view centre as the pipelines pass it.
void DrawMinorBodies(int16_t kind, FixAngle viewLongitude, FixAngle viewLatitude);
// The comet name index, shared with the special-object list; empty until a layer or the list
// reads it.
extern MemBlock CometNameIndexBlock;
void FreeMinorBodyLayers();
// Reads and converts the comet name index when it is not in memory; locked afterwards.
bool LoadCometNameIndex();
void FreeBodyTrails();
// The brushes the dots keep between frames.
void FreeBodyBrushes();
// The step of the ecliptic grid for an observer at a distance from the Sun (au).
double EclipticGridStep(double sunDistance);

// ---- Motion mode ----------------------------------------------------------------------------

void SetupMotionMode();
void NormalizeVector3(double v[3]);

}  // namespace sky
