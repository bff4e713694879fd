// The selected object: identification under a point, its information record, its marker on
// the window, the view lock around it, and the mouse and keyboard input that leads there.
#pragma once

#include <cstdint>

#include "sky/engine/engine.h"
#include "sky/engine/projection.h"

namespace sky {

// 0 nothing, 1 body, 2 star, 3 deep-sky object, 4 constellation, 5 asteroid, 6 comet, 7 user object.
using SelectionKind = int16_t;

struct SelectionStateRecord {
    int32_t MarkerInside;
    int32_t Active;
    int32_t MarkerStale;
    int32_t CentringPending;  // the view is centred on the selection
    int32_t MarkerX, MarkerY;
    SelectionKind Kind;
    int32_t Number;
    MemBlock Info;  // the ObjectInfoRecord
    double DisplayRA, DisplayDec;  // where the drawing code put the object (radians)
    double RefinedRA, RefinedDec;  // where the view centres on it
};

extern SelectionStateRecord SelectionState;
extern SelectionKind IdentifiedKind;
extern int32_t IdentifiedNumber;
extern void* BodyInfoPointer;
extern StarRecord SelectedStar;
extern DeepSkyRecord SelectedDeepSky;
extern int32_t IdentifyBusy;
extern int32_t PressX, PressY;          // raster coordinates
extern double PressRA, PressDec;        // degrees; PressRA -1000 off the sky
extern int32_t MouseUpSeen;

// The four description files, opened at start-up and kept open: stars, deep sky, asteroids, comets.
enum DescriptionFileIndex { kStarDescFile, kDeepSkyDescFile, kAsteroidDescFile, kCometDescFile };
extern DescriptionFile SelectionFiles[4];
void OpenSelectionFiles();
// Frees the information record, closes the files and clears the selection.
void ResetSelection();

uint32_t InfoRecordSize(SelectionKind kind);  // 0 for a constellation or no kind

// Identification.
void IdentifyAtPoint();
int32_t FindNearestObject(int32_t x, int32_t y);
// The select-by-number operation: makes (kind, number) the selection and fills its record.
int32_t SelectObject(SelectionKind kind, int32_t number);
// Degrees in the catalogue frame (mode 0) or the view's (1); 0 when the point is off the sky.
int32_t ScreenToSky(int32_t x, int32_t y, int16_t mode, double* ra, double* dec);

// Information.
void FillObjectInfo();
void DirectionToViewAngles(double x, double y, double z, double* ra, double* dec);
void StarApparentPlace(const uint8_t record[144], double* ra, double* dec);
void StarCataloguePlace(const int16_t vector[3], const int16_t motion[3], int16_t parallax, double* ra,
                        double* dec);
void DeepSkyCataloguePlace(const int16_t vector[3], double* ra, double* dec);
void DeepSkyApparentPlace(const uint8_t record[64], double* ra, double* dec);
void MinorBodyPlace(const MinorBodyScreenPlace* place, double* ra, double* dec);
// The observer's velocity over the speed of light; false when the observer is on no body 1 to 10.
bool ObserverVelocity(double beta[3]);

// Marker.
void DrawSelectionMarker(int32_t draw);
int32_t LocateSelectionMarker(const int16_t vector[3], const int16_t motion[3], int16_t parallax);

// Lock and centring.
int32_t ReleaseLockForPan(int32_t unused);
int32_t CheckLockBeforeSelect(int16_t kind, int32_t number, int32_t x);
int32_t SelectionFollowCheck();
int32_t CentreOnSelection(int32_t x);
int32_t ShowSelection(int16_t previousKind, int32_t previousNumber);
int32_t CanCentreOnSelection();
void LockOnBody(int16_t body);
// The selection kind of a CentreType or lock type: 0 or 1 body, 2 asteroid, 3 comet, 4 user object.
SelectionKind KindOfCentreType(int32_t type);
// The frame's part: the selection of the observer's own object loses its marker.
void SelectionAfterFrame();

// The device context and rectangle of the last copy of the raster to the window, where the
// marker is drawn.
extern HDC MarkerDC;
extern RECT LastCopiedRect;

// The origin of the raster in the host's window.
extern POINT RasterOrigin;

}  // namespace sky
