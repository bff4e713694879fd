/*
 * Keeps a camera of yaw, pitch and focal length, renders the 3D model through it into an offscreen
 * bitmap, and copies that bitmap to the window. Pointer positions are turned into view rays and
 * looked up in the model's hotspot map, which gives the cursor, the tooltip and up to three
 * actions for a click. A click starts the action list in RunActions, and Poll, called repeatedly,
 * advances turns, animations and tooltips and moves the list on. Layout has to succeed first,
 * because drawing, mouse handling and Poll do nothing while the bitmap is null.
 */
#include "station/vr_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/window.h"
#include "platform/win32/kernel.h"

namespace station {

using framework::Rect;

namespace {

constexpr double kPi = 3.141592653589;
constexpr double kTwoPi = 6.283185307178;
constexpr double kHalfPi = 1.5707963267945;
constexpr double kDegrees = kPi / 180;
constexpr uint32_t kTooltipDelay = 1000;
// A map can hold any 16-bit id, but ids outside this range never become the hovered hotspot,
// because IsHotspotEnabled refuses them.
constexpr int32_t kFirstHotspot = 1, kLastHotspot = 254;

// Copies the bytes instead of casting the pointer, so the value may sit at any alignment. The
// result is signed, which lets a negative column act as an end mark in At.
int16_t I16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// A hotspot map checked against its block: counts and rows that do not fit give no map.
struct HotspotMap {
    // With lastRow below firstRow, At returns 0 for every row until Read has filled the map.
    int32_t width = 0, height = 0, spansPerRow = 0, firstRow = 0, lastRow = -1, actionCount = 0;
    const uint8_t* actions = nullptr;
    const uint8_t* spans = nullptr;

    // On false some fields may already be overwritten, so the map may be queried only after true.
    // The pointers refer into the caller's block and last no longer than its lock.
    bool Read(const uint8_t* data, size_t size) {
        if (!data || size < 18) return false;
        width = I16(data + 6);
        height = I16(data + 8);
        spansPerRow = I16(data + 10);
        firstRow = I16(data + 12);
        lastRow = I16(data + 14);
        actionCount = I16(data + 16);
        if (width < 1 || height < 1 || spansPerRow < 0 || actionCount < 0) return false;
        const int64_t rows = std::max(0, lastRow - firstRow + 1);
        // 64-bit arithmetic is needed because the largest 16-bit counts give more than 12 billion
        // bytes. As an example, 2 actions and 10 rows of 4 spans need 18 + 48 + 240 = 306 bytes.
        const int64_t need = 18 + 24 * int64_t{actionCount} + 6 * int64_t{spansPerRow} * rows;
        if (need > static_cast<int64_t>(size)) return false;
        actions = data + 18;
        spans = actions + 24 * actionCount;
        return true;
    }
    // The index is not checked; it must lie between 0 and actionCount - 1.
    HotspotAction Action(int32_t i) const {
        HotspotAction a;
        std::memcpy(&a, actions + 24 * i, sizeof a);
        return a;
    }
    // The hotspot id at the cell, 0 for none.
    int32_t At(int32_t column, int32_t row) const {
        if (row < firstRow || row > lastRow) return 0;
        // Rows are stored from firstRow on, each with room for spansPerRow slots of first column,
        // last column and id.
        const uint8_t* slot = spans + 6 * static_cast<size_t>(spansPerRow) * (row - firstRow);
        for (int32_t i = 0; i < spansPerRow; ++i, slot += 6) {
            const int16_t first = I16(slot);
            // A negative first column ends a row that uses fewer slots than it has.
            if (first < 0) return 0;
            if (first <= column && column <= I16(slot + 2)) return I16(slot + 4);
        }
        return 0;
    }
};

}  // namespace

VRView::VRView(int32_t id, framework::Window* window, framework::CommandTarget* listener, int32_t x, int32_t y,
               int32_t width, int32_t height, int32_t cursorId)
    : Pane(id, window, listener, x, y, width, height, cursorId) {
    EnableAllHotspots();
}

VRView::~VRView() { delete dib; }

// Replaces the bitmap with one of the current pane size. On failure dib stays null, which the
// other methods take as the sign to do nothing.
bool VRView::Layout() {
    delete dib;
    dib = new framework::DibPort(0);
    if (!dib->Create(Width(), Height())) {
        delete dib;
        dib = nullptr;
        return false;
    }
    dib->SetPalette(&framework::mainColorTable);
    Render();
    return true;
}

// Only stores the pointer: nothing is redrawn here, and the destructor does not delete the media,
// so it must outlive its use by the view.
void VRView::SetModel(framework::Anim3DMedia* media) { model = media; }

// The return value becomes the cursor id, and an empty text means that no tooltip is scheduled.
int32_t VRView::GetHotspotText(int32_t, char* buffer, int32_t size) {
    if (buffer && size > 0) buffer[0] = '\0';
    return 1;
}

void VRView::HotspotClicked(int32_t) {}

// Starts from a reset view, so that repeated calls do not add up. The order of the rotations
// matters, and yaw and pitch are negated because the scene turns opposite to the camera.
void VRView::SetCameraMatrix() {
    if (!model) return;
    model->ResetView();
    model->RotateViewY(M_PI / 2);
    model->RotateViewZ(M_PI / 2);
    model->RotateViewY(-yaw);
    model->RotateViewX(-pitch);
}

// Gives a surface whose first row is the top one. For a bottom-up bitmap of 100 rows of 640 bytes,
// bits moves forward 63360 bytes and rowBytes becomes -640. Both callers use it between BeginDraw
// and EndDraw.
bool VRView::TopDownSurface(SurfaceDesc& surface) {
    if (!dib || !dib->GetSurfaceDesc(surface)) return false;
    if (surface.bottomUp) {
        surface.bits = static_cast<uint8_t*>(surface.bits) + static_cast<ptrdiff_t>(surface.height - 1) * surface.rowBytes;
        surface.rowBytes = -surface.rowBytes;
        surface.bottomUp = 0;
    }
    return true;
}

// Redraws the whole bitmap but not the window, so callers follow it with DrawToWindow or Redraw.
void VRView::Render() {
    if (!dib || !dib->BeginDraw()) return;
    SurfaceDesc surface{};
    if (TopDownSurface(surface)) {
        dib->Clear();
        if (model) {
            model->SetClock(framework::Ticks());
            model->NeedsUpdate();
            SetCameraMatrix();
            // Clear has wiped the previous picture, so parts that did not change must be drawn
            // again too.
            model->MarkAllDirty();
            model->DrawModel(surface, focal, nullptr);
        }
    }
    dib->EndDraw();
}

void VRView::Draw(framework::Port& target, const Rect& r) {
    if (!dib) return;
    // The tooltip is painted on the target after this copy and never into the bitmap, so
    // repainting from the bitmap is enough to remove it.
    dib->CopyTo(target, r.left, r.top, r.right - r.left, r.bottom - r.top, r.left, r.top);
    if (!tooltipShown) return;
    // TooltipBox also selects the font, so it has to run before the metrics and the text below.
    const Rect box = TooltipBox(target);
    target.FillRect(box, tooltipPaper);
    target.FillRect({box.left, box.top, box.right, box.top + 1}, edgeLight);
    target.FillRect({box.left, box.top, box.left + 1, box.bottom}, edgeLight);
    target.FillRect({box.left, box.bottom - 1, box.right, box.bottom}, edgeDark);
    target.FillRect({box.right - 1, box.top, box.right, box.bottom}, edgeDark);
    framework::FontMetrics metrics{};
    target.GetFontMetrics(metrics);
    const int32_t height = box.bottom - box.top;
    // As the box is ascent + descent + 2 high, this offset comes to ascent + 1: with 11 and 3 the
    // height is 16 and the offset (16 - 3 + 11) / 2 = 12.
    target.DrawText(box.left, box.top + (height - metrics.descent + metrics.ascent) / 2, tooltip,
                    static_cast<int32_t>(std::strlen(tooltip)), tooltipInk);
}

Rect VRView::TooltipBox(framework::Port& target) {
    target.SetFont(2, 0, 12);
    framework::FontMetrics metrics{};
    target.GetFontMetrics(metrics);
    const int32_t w = target.TextWidth(tooltip) + 2, h = metrics.ascent + metrics.descent + 2;
    int32_t left = pickX + 16;
    // Flips to the other side of the pointer when the right side has no room: in a 640 wide pane,
    // pickX 600 and w 100 would end at 716, so left becomes 484. The clamp to 0 comes last, so a
    // text that is too wide keeps its beginning visible.
    if (left + w > Width()) left = pickX - w - 16;
    left = std::max(left, 0);
    int32_t top = pickY;
    if (top + h > Height()) top = Height() - h;
    top = std::max(top, 0);
    return {left, top, left + w, top + h};
}

// Does not repaint; a caller that needs the tooltip gone from the screen at once must call Redraw.
void VRView::HideTooltip() {
    tooltipShown = false;
    tooltipPending = false;
}

// Finds the enabled hotspot under a pane position, loads its actions, and updates cursor and
// tooltip state. hoverHotspot is -1 when there is none.
void VRView::PickHotspot(int32_t x, int32_t y) {
    pickX = x;
    pickY = y;
    const int32_t previous = hoverHotspot;
    hoverHotspot = -1;
    win32::HGLOBAL mapBlock = model ? model->GetHotspotMap() : nullptr;
    if (!mapBlock) return;
    // The map points into this locked block, so there must be no return before UnlockHandle, and
    // actions are copied out rather than referenced.
    const auto* data = static_cast<const uint8_t*>(framework::LockHandle(mapBlock));
    HotspotMap map;
    if (map.Read(data, win32::GlobalSize(mapBlock))) {
        const double px = x - Width() / 2, py = y - Height() / 2, f = focal;
        const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
        // The ray through the pixel, with focal as the distance to the image plane, rotated by
        // pitch and then yaw; Y points up. It is not normalised, since atan2 needs only ratios.
        const double Y = f * sp - py * cp;
        const double X = f * cy * cp + py * cy * sp + px * sy;
        const double Z = f * sy * cp + py * sy * sp - px * cy;
        double a = kPi - std::atan2(Z, X);
        if (a < 0) a += kTwoPi;
        // The factor is 1 / (2 pi), so a full circle spans the map width. Looking at yaw 1 with
        // the pointer in the centre gives a = 2.14, which is column 340 of 1000.
        int32_t column = static_cast<int32_t>(map.width * a * 0.15915494309193554);
        // The factor is 2 / pi: straight up gives row 0, the horizon height / 2, and straight down
        // the full height, which the clamp below brings back to the last row.
        int32_t row = static_cast<int32_t>((1 - std::atan2(Y, std::sqrt(X * X + Z * Z)) * 0.6366197723677421) *
                                           (map.height / 2));
        column = std::clamp(column, 0, map.width - 1);
        row = std::clamp(row, 0, map.height - 1);
        const int32_t found = map.At(column, row);
        if (found && IsHotspotEnabled(found)) {
            hoverHotspot = found;
            // The running sequence keeps its own actions while the pointer roams.
            if (!actionRunning) {
                actionCount = 0;
                for (int32_t i = 0; i < map.actionCount; ++i) {
                    const HotspotAction action = map.Action(i);
                    if (action.hotspot != found) {
                        // A hotspot's actions must lie next to each other. With records for
                        // hotspots 7, 7, 5, 7, hotspot 7 gets the first two and the search stops.
                        if (actionCount) break;
                        continue;
                    }
                    actions[actionCount++] = action;
                    if (actionCount == 3) break;
                }
            }
        }
    }
    framework::UnlockHandle(mapBlock);

    const uint32_t now = framework::Ticks();
    if (hoverHotspot != -1 && !actionRunning) {
        // Text and cursor are fetched only on entering a different hotspot, not on each move
        // within it.
        if (hoverHotspot != previous) {
            cursorId = GetHotspotText(hoverHotspot, tooltip, sizeof tooltip);
            if (tooltip[0]) {
                tooltipPending = true;
                hoverTick = now;
            }
        }
        // Each pick restarts the delay, so the tooltip appears only after the pointer has rested.
        hoverTick = now;
        if (tooltipShown) {
            // tooltipPending stays set, unlike in HideTooltip, so the tooltip returns once the
            // pointer rests on the same hotspot again.
            tooltipShown = false;
            Redraw(nullptr);
        }
    } else {
        if (tooltipShown) {
            tooltipShown = false;
            Redraw(nullptr);
        }
        cursorId = kCursorArrow;
        tooltipPending = false;
    }
}

void VRView::OnMouseDown(framework::MouseEvent& event) {
    if (!dib) return;
    if (tooltipShown) {
        HideTooltip();
        Redraw(nullptr);
    }
    if (dragging) return;
    // Remembered so that OnMouseUp can require press and release over the same hotspot.
    pressHotspot = hoverHotspot;
    if (window) window->SetFocusPane(this);
    // Without tracking no drag begins, and OnMouseUp then ignores the release.
    if (framework::BeginPaneTracking(this)) {
        anchorX = event.x;
        anchorY = event.y;
        dragging = true;
        clickCandidate = true;
        pressTick = framework::Ticks();
    }
}

void VRView::OnMouseMove(framework::MouseEvent& event) {
    if (!dib) return;
    if (!dragging) {
        PickHotspot(event.x, event.y);
        return;
    }
    // The anchor stays at the press point, so the offset acts as a speed: each delivery turns the
    // camera again, even if the pointer is held still away from the anchor.
    const int32_t dx = event.x - anchorX, dy = event.y - anchorY;
    // The framework re-delivers a still pointer while tracking: only a pointer away from the
    // press point has moved.
    const bool moved = dx != 0 || dy != 0;
    // More than 5 pixels of travel ends the chance of a click at once; a smaller offset does so
    // only from 201 ticks after the press.
    if (dx < -5 || dx > 5 || dy < -5 || dy > 5 || (moved && framework::Ticks() - pressTick >= 201))
        clickCandidate = false;
    // Each delivery zooms by 3 percent, in with Ctrl and out with Alt, even with the pointer at
    // the anchor. A limit of 0 means no limit.
    if (event.modifiers & framework::kCtrl) {
        focal *= 1.03;
        if (maxFocal != 0 && focal > maxFocal) focal = maxFocal;
    } else if (event.modifiers & framework::kAlt) {
        focal *= 0.970873786407767;
        if (minFocal != 0 && focal < minFocal) focal = minFocal;
    } else if (dx == 0 && dy == 0) {
        return;
    }
    // Dividing by focal slows the turn as the view zooms in: dx 100 at focal 500 turns by 0.06
    // radians per delivery.
    yaw -= std::clamp(dx / focal * 0.3, -9999.0, 9999.0);
    pitch -= std::clamp(dy / focal * 0.3, -9999.0, 9999.0);
    if (pitch > kHalfPi) pitch = M_PI / 2;
    if (pitch < -kHalfPi) pitch = -M_PI / 2;
    // One correction is enough for steps below a full turn: yaw 0.02 less 0.06 becomes about 6.24.
    if (yaw > kTwoPi) yaw -= kTwoPi;
    if (yaw < 0) yaw += kTwoPi;
    if (std::abs(dy) <= std::abs(dx))
        cursorId = dx >= 0 ? kCursorRight : kCursorLeft;
    else
        cursorId = dy >= 0 ? kCursorDown : kCursorUp;
    Render();
    DrawToWindow(nullptr);
}

void VRView::OnMouseUp(framework::MouseEvent& event) {
    if (!dragging) return;
    framework::EndPaneTracking();
    // Clearing the hover first makes PickHotspot treat the hotspot as newly entered, so its cursor
    // replaces the drag arrow and its text is fetched again.
    hoverHotspot = -1;
    dragging = false;
    PickHotspot(event.x, event.y);
    if (hoverHotspot == pressHotspot && hoverHotspot != -1 && clickCandidate) {
        if (actionCount > 0) {
            actionIndex = 0;
            actionRunning = true;
            RunActions();
        } else {
            HotspotClicked(hoverHotspot);
        }
    }
    clickCandidate = false;
}

// Runs from actionIndex until an action has to be waited for, then returns with actionRunning
// still set. Poll detects the end, increments actionIndex and calls this again.
void VRView::RunActions() {
    if (!model) {
        actionRunning = false;
        return;
    }
    for (;;) {
        if (actionCount <= 0 || actionIndex < 0 || actionIndex >= actionCount) {
            actionRunning = false;
            // The hotspot clicked, wherever the pointer went meanwhile.
            HotspotClicked(actionCount > 0 ? actions[0].hotspot : hoverHotspot);
            return;
        }
        const HotspotAction& a = actions[actionIndex];
        switch (a.kind) {
            case kPlayAnimation:
                // waitKind tells Poll what to wait for: 0 for the animation in awaitedAnimation, 1
                // for a camera turn.
                waitKind = 0;
                awaitedAnimation = a.p1 - 1;
                ShowAnimation(static_cast<uint32_t>(awaitedAnimation), true);
                StartAnimation(static_cast<uint32_t>(awaitedAnimation));
                return;
            case kTurnTo:
                // p1 to p3 are degrees, p3 being the horizontal field of view: 90 degrees in a 640
                // wide pane gives focal 640 / (2 * 1) = 320. p4 is the time for a half turn.
                StartTurn(a.p1 * kDegrees, a.p2 * kDegrees, Width() / (2 * std::tan(a.p3 * kDegrees / 2)), a.p4);
                waitKind = 1;
                return;
            case kJumpToView: {
                // A jump ends the list: later actions do not run and HotspotClicked is not called.
                actionRunning = false;
                ViewRecord record;
                if (ReadRecord(a.p1 - 1, record) && ApplyRecord(record)) {
                    Render();
                    Redraw(nullptr);
                    if (window) {
                        window->SetTransition(4, 1000);
                        window->Update();
                    }
                }
                return;
            }
            // An unknown kind is skipped. As the last action it ends the list without
            // HotspotClicked, unlike a list that ends with an animation or a turn.
            default:
                if (actionIndex == actionCount - 1) {
                    actionRunning = false;
                    return;
                }
                ++actionIndex;
                break;
        }
    }
}

// Advances the clock, the running action and the tooltip delay, and copies only the changed area
// to the window. It returns false on every path.
bool VRView::Poll() {
    if (!dib || !model) return false;
    const uint32_t now = framework::Ticks();
    model->SetClock(now);
    bool changed = model->NeedsUpdate();
    bool finished = false;
    if (actionRunning) {
        if (waitKind == 0) {
            finished = !model->IsAnimationPlaying(static_cast<uint32_t>(awaitedAnimation));
        } else {
            changed = true;
            // The last step still sets the camera to the target, and it is drawn below before the
            // next action starts.
            finished = !StepTurn(now);
            SetCameraMatrix();
            model->MarkAllDirty();
        }
    }
    // The unsigned difference stays right when the tick counter wraps. Returning early loses no
    // finished action, since the next call tests for it again.
    if (hoverHotspot != -1 && now - hoverTick > kTooltipDelay && tooltipPending && !tooltipShown) {
        tooltipShown = true;
        Redraw(nullptr);
        return false;
    }
    if (changed && dib->BeginDraw()) {
        SurfaceDesc surface{};
        Rect box{0, 0, 0, 0};
        if (TopDownSurface(surface)) model->DrawModel(surface, focal, &box);
        dib->EndDraw();
        // An empty box means there is nothing to copy to the window.
        if (box.right <= box.left || box.top >= box.bottom) return false;
        DrawToWindow(&box);
    }
    if (finished) {
        ++actionIndex;
        RunActions();
    }
    return false;
}

// Prepares a turn along the shortest arc between two view directions, held as unit vectors with
// the third component up. StepTurn then needs only the target, a perpendicular vector in the same
// plane, and the angle.
void VRView::StartTurn(double targetYaw, double targetPitch, double targetFocal, int32_t timePer180) {
    const double C[3] = {std::cos(yaw) * std::cos(pitch), std::sin(yaw) * std::cos(pitch), std::sin(pitch)};
    const double T[3] = {std::cos(targetYaw) * std::cos(targetPitch), std::sin(targetYaw) * std::cos(targetPitch),
                         std::sin(targetPitch)};
    auto cross = [](const double* u, const double* v, double* out) {
        out[0] = u[1] * v[2] - u[2] * v[1];
        out[1] = u[2] * v[0] - u[0] * v[2];
        out[2] = u[0] * v[1] - u[1] * v[0];
    };
    double N[3];
    cross(C, T, N);
    double length = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
    // Equal or opposite directions have no cross product to define a plane. These are the x, y and
    // z axes crossed with T, and at least one of them is nonzero for a unit vector.
    const double fallbacks[3][3] = {{0, -T[2], T[1]}, {T[2], 0, -T[0]}, {-T[1], T[0], 0}};
    for (int i = 0; i < 3 && length < 1e-6; ++i) {
        std::memcpy(N, fallbacks[i], sizeof N);
        length = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
    }
    if (length > 0)
        for (double& n : N) n /= length;
    cross(T, N, turnBasis);
    std::memcpy(turnTarget, T, sizeof turnTarget);
    // Rounding can push the product of unit vectors just past 1, where acos would give NaN.
    const double dot = std::clamp(C[0] * T[0] + C[1] * T[1] + C[2] * T[2], -1.0, 1.0);
    turnAngle = std::acos(dot);
    // The factor is 1 / pi, so a quarter turn at 2000 per half turn takes about 1000 ticks.
    turnDuration = static_cast<int32_t>(turnAngle * 0.31830988618387107 * timePer180);
    // A negative time per half turn must not leave a turn that never ends.
    if (turnDuration <= 0) turnDuration = 500;
    turnStart = framework::Ticks();
    turnStartFocal = focal;
    turnTargetFocal = targetFocal;
}

// Sets the camera for the given time and returns false on the step that reaches the target.
bool VRView::StepTurn(uint32_t now) {
    const uint32_t elapsed = now - turnStart;
    double phase;
    bool going = elapsed < static_cast<uint32_t>(turnDuration);
    if (going) {
        const double s = static_cast<double>(elapsed) / turnDuration;
        // The phase runs from pi - turnAngle, where the formula below yields the starting
        // direction, to pi, where it yields the target exactly.
        phase = kPi - turnAngle * (1 - s);
        focal = s * turnTargetFocal + (1 - s) * turnStartFocal;
    } else {
        phase = kPi;
        focal = turnTargetFocal;
    }
    double D[3];
    for (int i = 0; i < 3; ++i) D[i] = turnBasis[i] * std::sin(phase) - turnTarget[i] * std::cos(phase);
    pitch = std::asin(std::clamp(D[2], -1.0, 1.0));
    // The result can be negative; picking uses only its sine and cosine, and the next drag brings
    // it back above 0.
    yaw = std::atan2(D[1], D[0]);
    return going;
}

void VRView::StartAnimation(uint32_t animation) {
    if (!model) return;
    // Brings the clock up to date so that the animation starts from now and not from the last
    // Poll.
    model->SetClock(framework::Ticks());
    model->StartAnimation(animation);
}
bool VRView::IsAnimationPlaying(uint32_t animation) { return model && model->IsAnimationPlaying(animation); }
void VRView::SetAnimationFrame(uint32_t animation, int32_t frame) {
    if (model) model->SetAnimationFrame(animation, frame);
}
int32_t VRView::GetAnimationFrame(uint32_t animation) { return model ? model->GetAnimationFrame(animation) : 0; }
void VRView::ShowAnimation(uint32_t animation, bool show) {
    if (model) model->SetAnimationVisible(animation, show ? 1 : 0);
}

bool VRView::IsHotspotEnabled(int32_t hotspotId) const {
    if (hotspotId < kFirstHotspot || hotspotId > kLastHotspot) return false;
    // One bit per id, 32 to a word: id 37 is bit 5 of word 1.
    return (enableBits[hotspotId >> 5] >> (hotspotId & 31)) & 1;
}

void VRView::EnableAllHotspots() {
    for (uint32_t& bits : enableBits) bits = 0xFFFFFFFFu;
}

void VRView::EnableHotspot(int32_t hotspotId, bool on) {
    if (hotspotId < kFirstHotspot || hotspotId > kLastHotspot) return;
    const uint32_t bit = 1u << (hotspotId & 31);
    if (on)
        enableBits[hotspotId >> 5] |= bit;
    else
        enableBits[hotspotId >> 5] &= ~bit;
    // Only the hotspot under the pointer needs its cursor and text changed now; others get theirs
    // at the next pick.
    if (hotspotId != hoverHotspot) return;
    if (!on) {
        cursorId = kCursorArrow;
        return;
    }
    cursorId = GetHotspotText(hotspotId, tooltip, sizeof tooltip);
    if (tooltip[0]) {
        tooltipPending = true;
        hoverTick = framework::Ticks();
    }
}

// n counts from 0. On false the output is left untouched.
bool VRView::ReadRecord(int32_t n, ViewRecord& out) const {
    if (!model || n < 0) return false;
    win32::HGLOBAL block = model->GetEntryBlock();
    // Integer division ignores an incomplete record at the end of the block.
    const uint32_t count = model->GetEntryBlockSize() / sizeof(ViewRecord);
    if (!block || static_cast<uint32_t>(n) >= count) return false;
    std::memcpy(&out, static_cast<const uint8_t*>(framework::LockHandle(block)) + n * sizeof(ViewRecord), sizeof out);
    framework::UnlockHandle(block);
    return true;
}

// Changes only the camera and the selected model, so the caller has to render. A rejected record
// leaves the camera as it was but still clears the tooltip and the hover.
bool VRView::ApplyRecord(const ViewRecord& record) {
    HideTooltip();
    hoverHotspot = -1;
    // A view of a node that the file does not hold is no view at all.
    if (!model || record.node < 1 || record.node > model->ModelCount()) return false;
    yaw = record.yaw;
    pitch = record.pitch;
    // Zoom is a fraction of the pane width, so a record shows the same horizontal field at any
    // size: 0.5 in a 640 wide pane is focal 320.
    focal = Width() * record.zoom;
    if (model->GetModelIndex() != record.node - 1) model->SelectModel(record.node - 1);
    // The scene has changed under a pointer that may be at rest, and the hover was cleared above.
    framework::SetMouseMovedFlag(true);
    return true;
}

// n counts from 0. Tooltip and hover are cleared even if there is no such record, and nothing is
// rendered here.
void VRView::GoToView(int32_t n) {
    HideTooltip();
    hoverHotspot = -1;
    ViewRecord record;
    if (ReadRecord(n, record)) ApplyRecord(record);
}

// The inverse of ApplyRecord. Nodes count from 1 while model indexes count from 0; without a
// current model the node is 1, and a pane without width gives zoom 0 instead of a division by
// zero.
void VRView::GetViewRecord(ViewRecord& out) const {
    const int32_t current = model ? model->GetModelIndex() : -1;
    out.node = static_cast<uint16_t>(current >= 0 ? current + 1 : 1);
    out.yaw = yaw;
    out.pitch = pitch;
    out.zoom = Width() > 0 ? focal / Width() : 0;
}

void VRView::SetViewRecord(const ViewRecord& record) { ApplyRecord(record); }

// Only stores the values; the current view is not adjusted here. A limit of 0 switches that limit
// off.
void VRView::SetLimits(double yawLimitIn, double pitchLimitIn, double minimumFocal, double maximumFocal) {
    yawLimit = yawLimitIn;
    pitchLimit = pitchLimitIn;
    minFocal = minimumFocal;
    maxFocal = maximumFocal;
}

// Focal is limited first because the half fields below depend on it. With width 800, focal 400 and
// yawLimit 1, the half field is 0.785, so yaw stays within 0.215 of 0.
void VRView::ApplyLimits() {
    if (maxFocal != 0 && focal > maxFocal) focal = maxFocal;
    if (minFocal != 0 && focal < minFocal) focal = minFocal;
    // Keeps the edge of the field `half` inside ±limit; a field wider than the range centres.
    auto limit = [](double angle, double half, double range) {
        if (angle <= 0 && angle < half - range) return half - range > 0 ? 0.0 : half - range;
        if (angle > 0 && angle > range - half) return range - half < 0 ? 0.0 : range - half;
        return angle;
    };
    if (pitchLimit != 0) pitch = limit(pitch, std::atan2(Height() / focal / 2, 1), pitchLimit);
    if (yawLimit != 0) {
        // Maps yaw to the range from -pi to pi, so that 6.2 counts as -0.083, just beside 0, and
        // not as far outside the limit.
        double y = std::remainder(yaw, kTwoPi);
        y = limit(y, std::atan2(Width() / focal / 2, 1), yawLimit);
        yaw = y < 0 ? y + kTwoPi : y;
    }
}

}  // namespace station
