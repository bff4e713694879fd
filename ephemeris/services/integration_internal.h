// What the integrator, its force functions and the series with participating bodies share
// inside the library.
#pragma once

#include <cstdint>

#include "ephemeris/EPHEM32.h"
#include "framework/utility.h"

namespace ephemeris {

constexpr int kMaxNodes = 12;
constexpr int kCoefficients = 15;
constexpr double kAuKm = 149597870.66;

// The image of INTPARAM.DAT; degreeInUse is the degree of the current perturbation polynomial.
struct IntegratorParameters {
    int16_t nodeLimit;
    int16_t degreeInUse;
    double nodes[kMaxNodes];
    double forwardLeading[kMaxNodes][kMaxNodes];
    double forwardExpansion[kMaxNodes][kMaxNodes];
    double backwardLeading[kMaxNodes][kMaxNodes];
    double backwardExpansion[kMaxNodes][kMaxNodes];
};
extern IntegratorParameters* gParameters;

// Gravity-field blocks of bodies 1 to 11 (slot b - 1), allocated on first use.
extern framework::HGLOBAL gFieldBlocks[11];

// Extends the r^2 (S) and r^-3 (Q) series of the coordinate series x, y, z to coefficient n
// and writes coefficient n of (x Q, y Q, z Q) to w.
void InverseCubeSeries(int n, const double* x, const double* y, const double* z, double* S, double* Q,
                       double w[3]);
// Sets the coefficient step, the next step and their ratio from element 0's last coefficients.
void ChooseStepSize(int16_t adaptive, IntegrationData* d);

// Series of the object under the central body and the participating bodies (object type 7):
// coefficients 2 to N + 2, then the step choice.
void TaylorCoefficients(IntegrationData* d);

// Force functions: the acceleration (au/day^2) their force adds for a state relative to the
// central body (au, au/day, equator and equinox of J2000) at epochDay + time (ET).
void AtmosphericDrag(int32_t epochDay, double time, ForceModel* forces, const double state[6], double* ax,
                     double* ay, double* az);
void NonGravAcceleration(int32_t epochDay, double time, ForceModel* forces, const double state[6], double* ax,
                         double* ay, double* az);
void PerturbingAccelerations(int32_t epochDay, double time, ForceModel* forces, const double state[6], double* ax,
                             double* ay, double* az);
void GeopotentialForce(int32_t epochDay, double time, ForceModel* forces, const double state[6], double* ax,
                       double* ay, double* az);

// Reads the gravity-field file of forces->forceCentre into its block and prepares it for
// forces->fieldDegree. False when the body has no file, the block cannot be had, or the file
// is missing, short, or holds a count beyond the tables or too few coefficients for the degree.
bool LoadGravityField(const ForceModel& forces);

}  // namespace ephemeris
