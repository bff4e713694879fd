// The view lock and centring on the selection: the release before a keyboard pan, the check
// that keeps the view flagged as centred on the selection, and centring and locking on it.
#include <cmath>
#include <cstring>

#include "sky/engine/selection.h"
#include "sky/solar/solar_system.h"

namespace sky {

namespace {

// Ties the view to an object and moves its centre onto the selection. ShowSelection swaps the
// marker and, if the saved options ask for it, calls CentreOnSelection, which clears the old lock,
// refreshes the object's information and then locks on it or moves the centre to it. The lock
// lives in Sky as an object number, a type and a state, with number 0xFFFF for none. Locked
// numbers count from zero, but the server's CentreObject counts from one.
constexpr double kFixPerRadian = 1877410.807305;

// True when the selection is the body the observer is on: number 2 matches centre object 3 if the
// kinds agree.
bool OwnCentreObject() {
    const ServerSettings& s = Sky->Server;
    return SelectionState.Kind == KindOfCentreType(s.CentreType) && SelectionState.Number + 1 == s.CentreObject;
}

void Lock(uint16_t type) {
    Sky->LockedObjectNumber = static_cast<uint16_t>(SelectionState.Number);
    Sky->LockedObjectType = type;
    // With saved option 2 on, the object is recorded but the state stays 0, and ReleaseLockForPan
    // then refuses to pan.
    Sky->LockState = Sky->Flags.SavedOptions[2] ? 0 : 1;
}

}  // namespace

// Kinds 2, 3 and 4 have no centre type, so they are not returned; an unknown type gives 0.
SelectionKind KindOfCentreType(int32_t type) {
    switch (type) {
        case 0:
        case 1: return 1;
        case 2: return 5;
        case 3: return 6;
        case 4: return 7;
        default: return 0;
    }
}

// Returns 1 when the pan may go on. A nonzero state is released first; a recorded object with
// state 0 beeps and blocks the pan; with neither there is nothing to release.
int32_t ReleaseLockForPan(int32_t) {
    if (Sky->LockState != 0) {
        Sky->LockedObjectNumber = 0xFFFF;
        Sky->LockState = 0;
        return 1;
    }
    if (Sky->LockedObjectNumber != 0xFFFF) {
        MessageBeep(0);
        return 0;
    }
    return 1;
}

// Returns 0 to stop the caller when this number is already the locked one, for the kinds that can
// be locked. Otherwise the answer is that of ReleaseLockForPan.
int32_t CheckLockBeforeSelect(int16_t kind, int32_t number, int32_t x) {
    if ((kind == 1 || kind == 5 || kind == 6 || kind == 7) && Sky->LockedObjectNumber == static_cast<uint16_t>(number))
        return 0;
    return ReleaseLockForPan(x);
}

int32_t SelectionFollowCheck() {
    const SelectionKind kind = SelectionState.Kind;
    if (kind <= 1) return 0;
    // Angles are in radians, so 1e-7 is about 0.02 arcseconds; a centre further off no longer
    // counts as being on the selection.
    if (std::fabs(Sky->CentreRA - SelectionState.RefinedRA) >= 1e-7 ||
        std::fabs(Sky->CentreDec - SelectionState.RefinedDec) >= 1e-7)
        return 0;
    const ServerSettings& s = Sky->Server;
    // True unless the observer is on one of centre objects 1 to 10 of type 0 or 1.
    const bool offPlanets = !(s.CentreType == 0 || s.CentreType == 1) || s.CentreObject == 0 || s.CentreObject == 11;
    const uint16_t aberration = Sky->Options.AberrationCorrection;
    if (kind == 2) {
        if (!Sky->Options.ProperMotionCorrection) return 0;
        // Returns the aberration option itself when it is set, so callers should test for nonzero,
        // not for 1.
        return aberration ? aberration : offPlanets ? 1 : 0;
    }
    if (kind == 3) return aberration ? aberration : offPlanets ? 1 : 0;
    return 1;
}

// Returns nonzero when a redraw is needed, and 0 when the kind is out of range or the lock check
// refuses.
int32_t CentreOnSelection(int32_t x) {
    const SelectionKind kind = SelectionState.Kind;
    if (kind < 1 || kind > 7) return 0;
    if (!CheckLockBeforeSelect(kind, SelectionState.Number, x)) return 0;
    const double ra0 = Sky->CentreRA, dec0 = Sky->CentreDec;
    // Cleared for all kinds; only the branches that call Lock set it again, so kinds 2, 3 and 4
    // end up unlocked.
    Sky->LockedObjectNumber = 0xFFFF;
    Sky->LockState = 0;
    FillObjectInfo();
    const ServerSettings& s = Sky->Server;
    bool unchanged = false;
    double ra = SelectionState.RefinedRA, dec = SelectionState.RefinedDec;
    switch (kind) {
        case 1: {
            // Without an information record this stays 0xFFFF, and adding one gives 65536, which
            // matches no 16-bit centre object.
            uint16_t own = 0xFFFF;
            if (SelectionState.Info.Data) std::memcpy(&own, SelectionState.Info.Data, sizeof own);
            if ((s.CentreType == 0 || s.CentreType == 1) && s.CentreObject != 0 && own + 1 == s.CentreObject)
                unchanged = true;
            else
                Lock(0);
            break;
        }
        case 4: {
            // The direction of the constellation's information record (72 bytes, the direction at 64).
            const int32_t n = SelectionState.Number;
            // The record must fit the table: number 87 needs 88 * 72 = 6336 bytes. If it does not,
            // the selection's refined position is used.
            if (!ConstellationInfo.Data || n < 0 || static_cast<uint32_t>(n + 1) * 72 > ConstellationInfo.Size) break;
            int16_t d[3];
            std::memcpy(d, static_cast<const uint8_t*>(ConstellationInfo.Data) + n * 72 + 64, sizeof d);
            FixAngle lon, lat;
            VectorToAnglesQ15({d[0], d[1], d[2]}, &lon, &lat);
            double u[3];
            AnglesToVector(u, lon / kFixPerRadian, lat / kFixPerRadian);
            DirectionToViewAngles(u[0], u[1], u[2], &ra, &dec);
            break;
        }
        case 5:
        case 6:
        case 7:
            if (OwnCentreObject()) {
                unchanged = true;
            } else {
                // Kinds 5, 6 and 7 become types 2, 3 and 4, the reverse of KindOfCentreType.
                Lock(static_cast<uint16_t>(kind - 3));
                if (kind != 7) ReadObjectDescription(static_cast<int16_t>(kind - 3), static_cast<int16_t>(SelectionState.Number));
            }
            break;
        default: break;
    }
    // For kind 1, or the body the observer is already on, the centre is left alone and only a
    // redraw is asked for.
    if (kind == 1 || unchanged) {
        Sky->Flags.RedrawNeeded = 1;
    } else {
        Sky->CentreRA = ra;
        Sky->CentreDec = dec;
        Sky->Flags.RedrawNeeded = ra != ra0 || dec != dec0;
        if (Sky->View.Projection == 1) {
            double h[9], b[9], r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, azimuth = 0, altitude = 0;
            std::memcpy(h, s.HorizonToPlanetographic, sizeof h);
            std::memcpy(b, s.PlanetographicToEquator, sizeof b);
            FromRAToAzm(0, h, b, r, ra, dec, &azimuth, &altitude);
            Sky->CentreAzimuth = azimuth;
            Sky->CentreAltitude = altitude;
        }
    }
    if (Sky->Flags.RedrawNeeded) SelectionState.CentringPending = SelectionFollowCheck();
    // The fixed-point copies must follow the angles on each path. A right angle gives about
    // 2949030.
    CentreRAFix = static_cast<int32_t>(Sky->CentreRA * kFixPerRadian);
    CentreDecFix = static_cast<int32_t>(Sky->CentreDec * kFixPerRadian);
    return Sky->Flags.RedrawNeeded;
}

int32_t ShowSelection(int16_t previousKind, int32_t previousNumber) {
    if (previousKind != 0 && SelectionState.Active) {
        const SelectionKind kind = SelectionState.Kind;
        const int32_t number = SelectionState.Number;
        // DrawSelectionMarker works from SelectionState, so the previous selection is put back
        // while its marker is drawn with 0, then the new one is restored.
        SelectionState.Kind = previousKind;
        SelectionState.Number = previousNumber;
        DrawSelectionMarker(0);
        SelectionState.Kind = kind;
        SelectionState.Number = number;
    }
    SelectionState.Active = 1;
    const uint32_t size = InfoRecordSize(SelectionState.Kind);
    if (size) AllocBlock(&SelectionState.Info, 66, size, 1);
    else FreeBlock(&SelectionState.Info);
    // Being inactive, a kind 4 selection is passed over by the marker step above at the next
    // change.
    if (SelectionState.Kind == 4) SelectionState.Active = 0;
    FillObjectInfo();
    SelectionState.CentringPending = 0;
    SelectionState.MarkerStale = 1;
    DrawSelectionMarker(1);
    int32_t moved = 0;
    if ((Sky->Flags.SavedOptions[1] || Sky->Flags.SavedOptions[2]) && Sky->View.MotionMode != 7)
        moved = CentreOnSelection(0);
    if (Sky->Flags.SavedOptions[0]) {
        IdentifiedKind = SelectionState.Kind;
        IdentifiedNumber = SelectionState.Number;
        if (moved) {
            // After centring, the object lies at the middle of the raster: a width of 1001 gives
            // 500.
            SelectionState.MarkerX = static_cast<int32_t>(RasterContext.Width >> 1);
            SelectionState.MarkerY = static_cast<int32_t>(RasterContext.Height >> 1);
        }
    }
    return 1;
}

int32_t CanCentreOnSelection() {
    if (Sky->View.MotionMode == 7) return 0;
    if (Sky->Server.CentreType != 5 && OwnCentreObject()) return 0;
    // A nonzero state or no recorded object allows centring. Past this point an object is held
    // with state 0, and only that same object is accepted.
    if (Sky->LockState != 0 || Sky->LockedObjectNumber == 0xFFFF) return 1;
    const SelectionKind kind = SelectionState.Kind;
    if (kind == 2 || kind == 3 || kind == 4) return 0;
    if (static_cast<uint16_t>(SelectionState.Number) != Sky->LockedObjectNumber) return 0;
    return kind == KindOfCentreType(Sky->LockedObjectType) ? 1 : 0;
}

void LockOnBody(int16_t body) {
    if (Sky->View.MotionMode == 7) return;
    // Locking again on the same body returns early, without a redraw and without touching the
    // state.
    if (Sky->LockedObjectType == 0 && Sky->LockedObjectNumber == static_cast<uint16_t>(body)) return;
    Sky->LockState = 1;
    Sky->LockedObjectNumber = static_cast<uint16_t>(body);
    Sky->LockedObjectType = 0;
    Sky->Flags.RedrawNeeded = 1;
}

}  // namespace sky
