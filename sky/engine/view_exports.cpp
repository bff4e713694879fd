// The exported getters and setters of the view state.
#include <cstring>

#include "sky/engine/engine.h"
#include "sky/engine/view_matrices.h"

using namespace sky;

namespace {

void Changed() {
    Sky->Flags.RedrawNeeded = 1;
    Sky->Flags.RecomputeNeeded = 1;
}

void CopyOut(double* out, const void* field, size_t count) {
    if (out) std::memcpy(out, field, count * sizeof(double));
}

}  // namespace

extern "C" {

uint16_t VestraGetCenterObject(void) { return static_cast<uint16_t>(Sky->Server.CentreObject); }
void VestraSetCenterObject(uint16_t value) {
    Sky->Server.CentreObject = static_cast<int16_t>(value);
    Changed();
}
uint16_t VestraGetCenterType(void) { return static_cast<uint16_t>(Sky->Server.CentreType); }
void VestraSetCenterType(uint16_t value) {
    Sky->Server.CentreType = static_cast<int16_t>(value);
    Changed();
}
uint16_t VestraGetSurfaceFlag(void) { return static_cast<uint16_t>(Sky->Server.SurfaceFlag); }
void VestraSetSurfaceFlag(uint16_t value) {
    Sky->Server.SurfaceFlag = static_cast<int16_t>(value);
    Changed();
}
double VestraGetObserverLongitude(void) { return Sky->Server.Longitude; }
void VestraSetObserverLongitude(double value) {
    Sky->Server.Longitude = value;
    Changed();
}
double VestraGetObserverLatitude(void) { return Sky->Server.Latitude; }
void VestraSetObserverLatitude(double value) {
    Sky->Server.Latitude = value;
    Changed();
}
double VestraGetObserverHeight(void) { return Sky->Server.Height; }
void VestraSetObserverHeight(double value) {
    Sky->Server.Height = value;
    Changed();
}
double VestraGetRA(void) { return Sky->CentreRA; }
void VestraSetRA(double value) {
    Sky->CentreRA = value;
    Changed();
}
double VestraGetDec(void) { return Sky->CentreDec; }
void VestraSetDec(double value) {
    Sky->CentreDec = value;
    Changed();
}
double VestraGetAzm(void) { return Sky->CentreAzimuth; }
void VestraSetAzm(double value) {
    Sky->CentreAzimuth = value;
    Changed();
}
double VestraGetAlt(void) { return Sky->CentreAltitude; }
void VestraSetAlt(double value) {
    Sky->CentreAltitude = value;
    Changed();
}
double VestraGetZoomFactor(void) {
    return ScreenWidth ? static_cast<double>(Sky->ZoomRadius) / ScreenWidth : 0.0;
}
void VestraSetZoomFactor(double factor) {
    // Out-of-range factors saturate instead of reaching an undefined conversion; each frame
    // brings the radius into its limits anyway.
    double radius = factor * ScreenWidth;
    Sky->ZoomRadius = !(radius > -2147483648.0) ? INT32_MIN : radius >= 2147483647.0 ? INT32_MAX
                                                                                      : static_cast<int32_t>(radius);
    Changed();
}
double VestraGetTimeZone(void) { return Sky->TimeZone; }
void VestraSetTimeZone(double value) {
    Sky->TimeZone = value;
    Changed();
}
int16_t VestraGetProjection(void) { return Sky->View.Projection; }
void VestraSetProjection(uint8_t value) {
    Sky->View.Projection = value;
    Changed();
}
int16_t VestraGetProjectionRF(void) { return Sky->View.ReferenceFrame; }
void VestraSetProjectionRF(int8_t value) {
    Sky->View.ReferenceFrame = value;
    Changed();
}
void VestraGetRNBMatrix(double out[9]) { CopyOut(out, Sky->Server.RNBMatrix, 9); }
void VestraSetCameraMatrix(const double m[9]) {
    if (m) std::memcpy(Sky->CameraMatrix, m, sizeof Sky->CameraMatrix);
}
void VestraSetShowStars(int8_t value) {
    // The star subset stays as the options set it.
    Sky->View.ShowStars = static_cast<uint16_t>(static_cast<int16_t>(value));
    Changed();
}
void VestraGetStarMtr(double out[9]) { CopyOut(out, Sky->StarMatrix, 9); }
void VestraGetPlanetMtr(double out[9]) { CopyOut(out, Sky->PlanetMatrix, 9); }
void VestraGetPNT(double out[9]) { CopyOut(out, Sky->PrecessionNutationMatrix, 9); }
void VestraGetEqEcMtr(double out[9]) { CopyOut(out, Sky->Server.EquatorToEcliptic, 9); }
void VestraGetRObs(double out[3]) { CopyOut(out, Sky->Server.ObserverVector, 3); }
void VestraSetCameraDirectionVector(const double v[3]) {
    if (v) std::memcpy(CameraDirection, v, sizeof CameraDirection);
}

}  // extern "C"
