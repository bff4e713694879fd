// The start-up steps of EPHEM32 that the sky library drives, in their fixed order. A step
// whose routine EPHEM32 does not export yet is null: start-up skips it and counts it, so
// that wiring it in later is one line in ephemeris_startup.cpp.
#pragma once

#include <cstdint>

namespace sky {

enum EphemerisStep : int {
    kLoadCoefficients,
    kLoadETUT,
    kLoadPlanetGlobals,
    kLoadGalSatCoefficients,
    kAllocGalSatCoefficients,
    kLoadMarSatCoefficients,
    kAllocMarSatCoefficients,
    kLoadPolynomialsInner,
    kLoadPolynomialsOuter,
    kEphemerisStepCount
};

struct StartupStep {
    const char* name;
    int (*run)();  // null: not available yet
    bool resultTested;  // a zero result fails the start-up with code 1
};

extern StartupStep EphemerisSteps[kEphemerisStepCount];

// The user object's integration record: made by InitIntegration, given its defaults, and
// released at disposal. Null while the services do not offer them.
extern void* (*InitIntegrationStep)();
extern void (*InitDefaultIntegrationDataStep)(void* record);
extern void (*IntegrationShutsStep)(void* record);

// Steps that the last start-up skipped because they are not available.
extern int SkippedStartupSteps;

}  // namespace sky
