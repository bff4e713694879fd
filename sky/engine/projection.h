// Projection of Q15 directions to raster positions in the four projection kinds.
#pragma once

#include <cstdint>

#include "sky/engine/sky_maths.h"

namespace sky {

struct ScreenPoint {
    int32_t x, y;
};

// Set once a frame by the frame set-up.
extern double StarMatrixCopy[9];  // view x reduction: catalogue J2000 to the view
extern double PNMatrixCopy[9];    // reduction: catalogue J2000 to the map frame
extern int32_t PoleScreenY;
extern int16_t ObserverVelocityQ15[3];
extern int16_t StarEpochEights;
extern int16_t SunVectorQ8[3];

int32_t ProjectToScreen(FixAngle referenceLongitude, FixAngle referenceLatitude, int16_t mode, Q15Vector v,
                        Q15Vector properMotion, int16_t parallax, int32_t clip, ScreenPoint* out);
int32_t ProjectOrthographic(Q15Vector v, int32_t* x, int32_t* y, int32_t frontOnly, int32_t clip, int32_t starFrame);
int32_t ProjectMercator(FixAngle referenceLongitude, FixAngle referenceLatitude, Q15Vector v, int32_t* x, int32_t* y,
                        int32_t clip, int32_t useMatrix);
int32_t ProjectPolar(FixAngle referenceLongitude, FixAngle referenceLatitude, Q15Vector v, int32_t* x, int32_t* y,
                     int32_t clip, int32_t mode);
void ApplyStarCorrections(Q15Vector* v, Q15Vector properMotion, int16_t parallax);
void ApplyAberration(Q15Vector* v);
void ApplyStarCorrectionsPrecise(double v[3], Q15Vector properMotion, int16_t parallax);

}  // namespace sky
