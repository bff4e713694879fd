// EPHEM32's start-up steps as this build of the astronomical library offers them.
#include "sky/engine/ephemeris_startup.h"

#include "ephemeris/EPHEM32.h"

namespace sky {

// Gives EPHEM32's routines the uniform signatures that the start-up table needs, so that they can
// be run one after another. A loader's nonzero result becomes 1, while the allocation and
// polynomial steps give 1 whatever happens. The integration routines get wrappers too, which hide
// the record's type behind a void pointer.
static int LoadCoefficients() { return load_coefficients() != 0; }
static int LoadETUT() { return load_ET_UT() != 0; }
static int LoadPlanetGlobals() { return load_planet_globals() != 0; }
static int LoadGalSatCoefficients() { return load_GalSatcoefficients() != 0; }
static int AllocGalSat() {
    AllocGalSatCoefficients();
    return 1;
}
static int LoadMarSatCoefficients() { return load_MarSatcoefficients() != 0; }
static int AllocMarSat() {
    AllocMarSatCoefficients();
    return 1;
}
// Without the polynomial files the theories serve: these steps never fail the start-up.
static int LoadInnerPolynomials() {
    load_polynomials_header(0);
    return 1;
}
static int LoadOuterPolynomials() {
    load_polynomials_header(1);
    return 1;
}

// The entries follow the order of the EphemerisStep enumerators, which serve as indices; an entry
// inserted in one place only would shift the steps after it.
StartupStep EphemerisSteps[kEphemerisStepCount] = {
    {"load_coefficients", LoadCoefficients, true},
    {"load_ET_UT", LoadETUT, true},
    {"load_planet_globals", LoadPlanetGlobals, true},
    {"load_GalSatcoefficients", LoadGalSatCoefficients, true},
    {"AllocGalSatCoefficients", AllocGalSat, false},
    {"load_MarSatcoefficients", LoadMarSatCoefficients, true},
    {"AllocMarSatCoefficients", AllocMarSat, false},
    {"load_polynomials_header(0)", LoadInnerPolynomials, false},
    {"load_polynomials_header(1)", LoadOuterPolynomials, false},
};

static void* StartIntegration() { return InitIntegration(); }
// The cast is unchecked, so the record has to be one that StartIntegration made.
static void DefaultIntegration(void* record) { InitDefaultIntegrationData(static_cast<IntegrationData*>(record)); }
static void EndIntegration(void* record) { IntegrationShuts(static_cast<IntegrationData*>(record)); }

void* (*InitIntegrationStep)() = StartIntegration;
void (*InitDefaultIntegrationDataStep)(void*) = DefaultIntegration;
void (*IntegrationShutsStep)(void*) = EndIntegration;

int SkippedStartupSteps = 0;

}  // namespace sky
