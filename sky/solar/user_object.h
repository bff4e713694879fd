// The user object: its description record, the integration of its orbit and the special-object
// list that shows it beside the bodies.
#pragma once

#include <cstdint>

#include "sky/engine/engine.h"
#include "sky/engine/frame_bodies.h"

namespace sky {

// The record of CATALOGS\UOO_DESC.DAT in the machine's byte order: distances in km when
// DistanceUnit is 1, else au; angles in degrees when AngleUnit is 0, else radians; dates are
// Julian dates in dynamical time.
#pragma pack(push, 1)
struct UserObjectRecord {
    char Name[80];
    int16_t ObjectType;
    int16_t Reserved82;
    char CentredSettings[13];  // view-settings file while the view is centred on the object
    char OtherSettings[13];
    int16_t Number;  // 1-based record number in UOO_DESC.DAT
    int16_t HasPrevious;
    int16_t HasNext;
    int16_t CentralBody;  // BodyNumber 1 to 10, 0 or 11 the Sun
    int16_t Frame;        // 0 ecliptic of Equinox, 1 equator of Equinox, 2 the central body's
    int16_t ElementType;  // 0 a,e  1 q,e  2 p,e  3 pericentre and apocentre heights
    int16_t SixthKind;    // 0 time of pericentre (JD), 1 mean anomaly
    int16_t DistanceUnit;
    int16_t AngleUnit;
    int16_t Reserved128;
    double Equinox;
    double ValidFrom;
    double ValidTo;
    double Distance;
    double Eccentricity;  // apocentre height for element type 3
    double Inclination;
    double Node;
    double Pericentre;
    double Sixth;
    int32_t EpochDay;
    double EpochFraction;
    int16_t NonGravitational;
    double NonGravA1;
    double NonGravA2;
    double StepFactor;  // tracking step in automatic mode, per integration step
    int16_t GravityField;
    int16_t FieldBody;
    int16_t FieldDegree;
    int16_t FieldOrder;
    int16_t RadiationPressure;
    double RadiationFactor;
    int16_t Drag;
    double Reserved260;
    int16_t Perturbers[11];  // BodyNumbers 1 to 11
};
#pragma pack(pop)
static_assert(sizeof(UserObjectRecord) == 290);
static_assert(__builtin_offsetof(UserObjectRecord, StepFactor) == 232);
static_assert(__builtin_offsetof(UserObjectRecord, Perturbers) == 268);

// The heliocentric state of a record's elements at its epoch, equator and equinox of J2000.
struct UserObjectStart {
    double position[3];  // au, relative to CentralBody
    double velocity[3];  // au/day
    double gm;           // of CentralBody, au^3/day^2
    double step;         // the integrator's first step, days
    int16_t centralBody; // 0 the Sun
    int16_t objectType;
};

// Converts a record's elements (any unit, type and frame) into the starting state; false when
// they describe no orbit (a distance not positive and finite, or a negative eccentricity).
// Calls GetPlanetGravity, GetPlanetRadius, kepler, nutation, precession, EquatorToEcliptical,
// PlanetographicalToEquator and PlanetEphemeris.
bool UserObjectElementsToState(const UserObjectRecord& record, UserObjectStart* start);

// The library's copy of the current record, or null.
UserObjectRecord* CurrentUserObjectRecord();

// Sets up the integration from CurrentUserObject; 0, changing nothing, when the record is
// unusable. Moves the sky's date to the epoch (UT unless TimeIsET).
int SetupUserObjectIntegration();
// A view-settings file by its full path: 1 when read and applied; 0, SkyState as it was, when not.
int ReadViewSettingsFile(const char* path);
// Reads the view-settings file the record names (centred: its first name) and sets up.
int LoadSpecialObjectSettings(int16_t centred);
// The settings-file path under SPOBSETS\WIN\ for a 13-byte name; false when the name is empty
// or names anything outside that folder.
bool SettingsFilePath(const char name[13], char path[32]);

int16_t LoadSpecialObjectTrack(int16_t kind, int32_t number);
int16_t RemoveSpecialObject(int16_t kind, int32_t number);
void DropUnkeptSpecialObjects();
void ClearSpecialObjects();
void UpdateSpecialObjectFlags();
void ComputeSpecialObjectPositions();

// Frame steps.
int16_t StepUserObjectIntegration();
void ObserverAtUserObject();
// The locked user object's apparent place; false when there is none to follow.
bool UserObjectPlace(double* ra, double* dec);

}  // namespace sky
