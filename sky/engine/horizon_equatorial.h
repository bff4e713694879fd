// The orthographic projections (horizon and equatorial views): visible zones and the inverse mapping.
#pragma once

#include <cstdint>

#include "sky/engine/engine.h"

namespace sky {

// The layers of the pipelines that other parts of the library draw; each stays null, and its
// step is skipped, until that layer is built.
struct LayerHooks {
    void (*DrawHorizonRegion)();
    void (*FillHorizonRegion)(HDC dc);
    void (*DrawReferenceMarks)(FixAngle ra, FixAngle dec);
    void (*DrawDeepSky)(FixAngle ra, FixAngle dec, int16_t pass);
    void (*DrawConstellationBoundaries)(FixAngle ra, FixAngle dec);
    void (*DrawConstellationFigures)(FixAngle ra, FixAngle dec);
    void (*DrawConstellationNames)(FixAngle ra, FixAngle dec);
    void (*DrawCoordGrid)();
    void (*DrawMinorBodies)(int16_t layer, FixAngle ra, FixAngle dec);
    void (*DrawBodies)(FixAngle ra, FixAngle dec);
    // The printing job: its progress word, and whether the user has cancelled the page.
    void (*SetPrintProgress)(uint16_t key);
    int (*PrintCancelled)();
};
extern LayerHooks Layers;

void DrawHorizonEquatorialView(FixAngle ra, FixAngle dec);
void DrawDaylightSky();
// The step of the daylight colour tables for a Sun altitude in degrees; 16 is night.
int DaylightStep(double altitude);
int BuildZoneMapOrthographic(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t map[kZoneCount]);
void ScreenToSkyOrthographic(int16_t x, int16_t y, int16_t mode, double* longitude, double* latitude);

}  // namespace sky
