/*
 * Draws the station in orbit with the Earth behind it, borrowing the camera and scene of the
 * station services' work-area view. Layout puts the root module's clump into that scene and sets
 * the camera at a distance taken from the model's size. A small sphere clump follows the camera
 * and stands in for it in collision tests, so it must be placed again after each camera change.
 * Keys and commands become steps on the borrowed view, while Poll advances the sky clock and
 * redraws. Closing the view stores the camera pose for the next one.
 */
#include "station/orbit_view.h"

#include <cmath>
#include <cstring>

#include "ephemeris/EPHEM32.h"
#include "framework/ports.h"
#include "framework/window.h"
#include "platform/win32/kernel.h"
#include "platform/win32/user.h"
#include "sky/VESTRA32.h"
#include "station/catalogue.h"
#include "station/collision.h"
#include "station/command_arguments.h"
#include "station/sky_sync.h"
#include "station/station_services.h"

namespace station {

namespace {

// Not a member, so that it survives the view. The file owns it until ReleaseSavedPose destroys it;
// null makes the next Layout keep the default camera pose.
RwMatrix4d* savedPose = nullptr;

// Indexed by command number minus kOrbitCameraFirst, so the rows must stay in command order and
// the range must not exceed these 12.
constexpr OrbitCameraStep kCameraSteps[12] = {
    {kCameraOrbitTilt, 1}, {kCameraOrbitTilt, -1}, {kCameraOrbitPan, 1}, {kCameraOrbitPan, -1},
    {kCameraTilt, -1},     {kCameraTilt, 1},       {kCameraPan, -1},     {kCameraPan, 1},
    {kCameraRevolve, 1},   {kCameraRevolve, -1},   {kCameraZoom, -5},    {kCameraZoom, 5},
};

constexpr double kSkyStepDays = 1.1574074074074074e-06;  // 0.1 s
constexpr uint32_t kSkyStepMs = 100;
// Astronomical units in hundredths of a kilometre: the Earth model's unit is a hundredth of
// the planet's radius.
constexpr double kAuInModelUnits = 14959787066.0;

// Looked up on each call and not cached, so a replaced tree is noticed. Null without services, a
// tree or a first node.
ModuleInstance* RootModule() {
    StationServices* services = Services();
    if (!services) return nullptr;
    StationTree* tree = services->Model().tree;
    return tree && tree->first ? NodeModule(tree->first) : nullptr;
}

StationNode* RootNode() {
    StationServices* services = Services();
    StationTree* tree = services ? services->Model().tree : nullptr;
    return tree ? tree->first : nullptr;
}

RwClump* SetMarkerHidden(RwClump* clump, void*) {
    if (RwGetClumpTag(clump) == kPortMarkerTag) RwSetClumpState(clump, kClumpHidden);
    // Passes itself as the callback, so markers at any depth are reached; clumps with other tags
    // keep their state.
    RwForAllChildrenInClump(clump, SetMarkerHidden, nullptr);
    return clump;
}

void HidePortMarkers(ModuleInstance* module) {
    for (RwClump* clump : {module->portSet.clump, module->farPortSet ? module->farPortSet->clump : nullptr})
        if (clump) SetMarkerHidden(clump, nullptr);
}

struct RadiusWalk {
    RwClump* top;
    RwReal radius;
};

RwClump* ExtendRadius(RwClump* clump, void* data) {
    auto* walk = static_cast<RadiusWalk*>(data);
    RwV3d origin, low, high, d;
    RwGetClumpOrigin(walk->top, &origin);
    // A clump without a box adds nothing, but its children are still walked. Distances are taken
    // from the top clump's origin throughout.
    if (RwGetClumpWorldBBox(clump, &low, &high)) {
        for (const RwV3d* corner : {&low, &high}) {
            RwSubVector(corner, &origin, &d);
            walk->radius = std::fmax(walk->radius, std::sqrt(RwDotProduct(&d, &d)));
        }
    }
    RwForAllChildrenInClump(clump, ExtendRadius, data);
    return clump;
}

// The farthest bounding-box corner of the model's clumps from its origin, beyond the near
// clipping distance; 0 without a model.
RwReal ModelRadius(RenderView* view) {
    if (!view->targetClump) return 0.0f;
    RadiusWalk walk{RwGetClumpRoot(view->targetClump), 0.0f};
    ExtendRadius(view->targetClump, &walk);
    return walk.radius + RwGetCameraNearClipping(view->camera);
}

}  // namespace

OrbitCameraStep OrbitCameraCommand(int32_t command) {
    // A zero viewCommand means no step, which MoveCamera checks before it uses the result.
    if (command < kOrbitCameraFirst || command > kOrbitCameraLast) return {0, 0};
    return kCameraSteps[command - kOrbitCameraFirst];
}

int32_t OrbitKeyCommand(int32_t virtualKey, int32_t modifiers) {
    // Ctrl wins over Shift: Left gives 38007, Shift+Left 38003, and both Ctrl+Left and
    // Ctrl+Shift+Left 38008. The plus and minus keys ignore the modifiers.
    const int column = (modifiers & framework::kCtrl) ? 2 : (modifiers & framework::kShift) ? 1 : 0;
    switch (virtualKey) {
    case win32::VK_LEFT: return (const int32_t[]){38007, 38003, 38008}[column];
    case win32::VK_UP: return (const int32_t[]){38004, 38000, 38009}[column];
    case win32::VK_RIGHT: return (const int32_t[]){38006, 38002, 38009}[column];
    case win32::VK_DOWN: return (const int32_t[]){38005, 38001, 38008}[column];
    case win32::VK_ADD: return 38010;
    case win32::VK_SUBTRACT: return 38011;
    default: return 0;
    }
}

OrbitView::OrbitView(int32_t id, framework::Window* window, framework::CommandTarget* listener, int32_t x,
                     int32_t y, int32_t width, int32_t height, int32_t cursorId)
    : RenderView(id, window, listener, x, y, width, height, cursorId) {}

RwMatrix4d* OrbitView::SavedPose() { return savedPose; }

void OrbitView::ReleaseSavedPose() {
    if (savedPose) RwDestroyMatrix(savedPose);
    // Cleared so that Layout and the destructor see that a new matrix is needed.
    savedPose = nullptr;
}

RenderView* OrbitView::StationView() const {
    StationServices* services = Services();
    return services ? services->WorkAreaView() : nullptr;
}

RwClump* OrbitView::StationClump() const {
    ModuleInstance* root = RootModule();
    return root ? root->portSet.clump : nullptr;
}

// The station view's model: the clump in its scene as its target, its own transforms kept to
// be given back when it leaves.
bool OrbitView::ShowStation(RenderView* view, RwClump* clump) {
    // The earlier clump gets its transforms back now, before the matrices holding them are
    // overwritten below.
    if (shownClump_ && shownClump_ != clump) RemoveStation();
    // Another model in the borrowed view is just taken out; no transforms of it were saved here to
    // give back.
    if (view->targetClump && view->targetClump != clump) {
        RwRemoveClumpFromScene(view->targetClump);
        view->SetTarget(nullptr);
    }
    if (!RwAddClumpToScene(view->scene, clump)) return false;
    view->SetTarget(clump);
    if (!shownTransform_) shownTransform_ = RwCreateMatrix();
    if (!shownJoint_) shownJoint_ = RwCreateMatrix();
    // Undone completely on failure: shownClump_ may be set only when both matrices hold this
    // clump's transforms, since RemoveStation writes them back unchecked.
    if (!shownTransform_ || !shownJoint_ || !RwGetClumpMatrix(clump, shownTransform_) ||
        !RwGetClumpJointMatrix(clump, shownJoint_)) {
        RwRemoveClumpFromScene(clump);
        view->SetTarget(nullptr);
        return false;
    }
    shownClump_ = clump;
    return true;
}

void OrbitView::RemoveStation() {
    if (!shownClump_) return;
    RwTransformClump(shownClump_, shownTransform_, rwREPLACE);
    RwTransformClumpJoint(shownClump_, shownJoint_, rwREPLACE);
    RwRemoveClumpFromScene(shownClump_);
    // The view is shared, so its target is cleared only while it is still this clump.
    if (RenderView* view = StationView(); view && view->targetClump == shownClump_) view->SetTarget(nullptr);
    shownClump_ = nullptr;
}

void OrbitView::ModuleFreeing(ModuleInstance* module) {
    // Comparing the main clump is enough, as the far model is not shown here. The clump is about
    // to go, so its transforms are not given back.
    if (!module || !shownClump_ || module->portSet.clump != shownClump_) return;
    if (RenderView* view = StationView(); view && view->targetClump == shownClump_) view->SetTarget(nullptr);
    shownClump_ = nullptr;
}

bool OrbitView::Layout() {
    // Layout may run again, so the flag keeps the registration single; without services it is
    // tried at the next layout.
    if (!watching_) {
        if (StationServices* services = Services()) {
            services->Model().AddWatcher(this);
            watching_ = true;
        }
    }
    if (!earth) {
        earth = new framework::Anim3DMedia(kEarthSceneId);
        earth->SetName(":MEDIA:EARTH.PVX");
        earthLoaded = earth->Load();  // without it the view shows no Earth
        earth->ResetView();
    }
    // The camera and scene are the station view's; without them there is nothing to draw with.
    RenderView* view = StationView();
    if (!view || !view->camera || !view->scene) return false;
    // An empty station is no failure: the camera and Earth are set up all the same. With a
    // station, posing comes before SetupCamera, which measures the posed clumps' world boxes to
    // choose its distance.
    if (RwClump* clump = StationClump()) {
        if (!ShowStation(view, clump)) return false;
        HidePortMarkers(RootModule());
        PlaceStation();
    }
    if (!resetPose) resetPose = RwCreateMatrix();
    if (!resetPose || !SetupCamera()) return false;
    // A new matrix is not applied, so the camera stays where SetupCamera put it; the destructor
    // fills the matrix in. An existing one overrides the default pose.
    if (!savedPose)
        savedPose = RwCreateMatrix();
    else
        RwTransformCamera(view->camera, savedPose, rwREPLACE);
    // Needed even after SetupCamera, because the saved pose may have moved the camera away from
    // the sphere.
    PlaceCameraBody();
    Start();
    return true;
}

void OrbitView::PlaceStation() {
    RwClump* clump = StationClump();
    if (!clump) return;
    RwMatrix4d* m = RwPushScratchMatrix();
    if (!m) return;
    // Replaces the transform instead of adding to it, so repeated calls give the same pose: 90
    // degrees about y, then 90 about x.
    RwRotateMatrix(m, 0.0f, 1.0f, 0.0f, 90.0f, rwREPLACE);
    RwRotateMatrix(m, 1.0f, 0.0f, 0.0f, 90.0f, rwPOSTCONCAT);
    RwTransformClump(clump, m, rwREPLACE);
    RwPopScratchMatrix();
}

bool OrbitView::SetupCamera() {
    RenderView* view = StationView();
    if (!view || !view->camera) return false;
    RwCamera* c = view->camera;
    view->ResetCamera(c);
    RwSetCameraPosition(c, 0.0f, 0.0f, 0.0f);
    RwSetCameraLookAt(c, 0.0f, 0.0f, -1.0f);
    RwSetCameraLookUp(c, 0.0f, 0.0f, 1.0f);
    RwTiltCamera(c, 25.0f);
    RwPanCamera(c, -30.0f);
    // Backs off along the camera's own axis after the turns, so the view still points at the
    // origin: a radius of 10 gives 26 units.
    RwVCMoveCamera(c, 0.0f, 0.0f, -(ModelRadius(view) * 2.6f));
    // Recorded before any user step, as the pose that kOrbitCameraReset returns to.
    if (resetPose) RwGetCameraMatrix(c, resetPose);
    if (!cameraBody) return BuildCameraBody(c);
    return true;
}

bool OrbitView::BuildCameraBody(RwCamera* viewCamera) {
    RenderView* view = StationView();
    if (!view || !view->scene) return false;
    // The sphere's radius is the near clipping distance, so collision tests keep that much room
    // around the camera.
    const RwReal size = RwGetCameraNearClipping(viewCamera);
    RwMaterial* material = RwCreateMaterial();
    if (!material) return false;
    RwSetMaterialColor(material, 0.75f, 0.4f, 0.0f);
    RwSetMaterialSurface(material, 1.0f, 0.0f, 0.0f);
    RwClump* body = nullptr;
    if (RwModelBegin()) {
        if (RwClumpBegin()) {
            RwSetSurfaceMaterial(material);
            RwSetSurfaceLightSampling(2);
            RwSetSurfaceGeometrySampling(4);
            RwSetSurfaceTextureModes(0);
            RwSphere(size, 2);
            body = RwClumpEnd();
        }
        // Closes RwModelBegin even when the clump could not be begun.
        RwModelEnd();
    }
    RwDestroyMaterial(material);  // the polygons keep their own reference
    if (!body) return false;
    // Outside a scene the sphere has no other owner yet, so it is destroyed here. cameraBody stays
    // null and the next SetupCamera builds it again.
    if (!RwAddClumpToScene(view->scene, body)) {
        RwDestroyClump(body);
        return false;
    }
    cameraBody = body;
    PlaceCameraBody();
    return true;
}

void OrbitView::PlaceCameraBody() {
    RenderView* view = StationView();
    if (!cameraBody || !view || !view->camera) return;
    RwMatrix4d* m = RwPushScratchMatrix();
    if (!m) return;
    RwGetCameraMatrix(view->camera, m);
    RwTransformClump(cameraBody, m, rwREPLACE);
    RwPopScratchMatrix();
}

void OrbitView::MoveCamera(int32_t command) {
    RenderView* view = StationView();
    const OrbitCameraStep step = OrbitCameraCommand(command);
    if (!view || !step.viewCommand) return;
    view->Command(step.viewCommand, step.argument);
    PlaceCameraBody();
    // The step is made first and tested afterwards, with the sphere already moved. A zoom of 5
    // that hits is followed by one of -10. This path does not draw; the next redraw shows the
    // result.
    if (StationHitQuery(RootNode(), cameraBody)) {
        // Twice back: the camera ends one step on the other side of where it started.
        view->Command(step.viewCommand, -2 * step.argument);
        PlaceCameraBody();
        return;
    }
    DrawToWindow(nullptr);
}

void OrbitView::Command(int32_t cmd, int32_t) {
    RenderView* view = StationView();
    if (cmd == 0) {
        DrawToWindow(nullptr);
    } else if (cmd == kOrbitStationChanged) {
        RwClump* clump = StationClump();
        if (!clump || !view || !view->camera || !view->scene) return;
        if (ShowStation(view, clump)) HidePortMarkers(RootModule());
        PlaceStation();
        // The pose kept from the previous station is dropped, and the camera starts from the
        // default pose for the new model's size. The fresh matrix is filled by the destructor.
        ReleaseSavedPose();
        savedPose = RwCreateMatrix();
        SetupCamera();
        if (resetPose) view->Command(kCameraSetMatrix, CommandArgument(resetPose));
        PlaceCameraBody();
        DrawToWindow(nullptr);
    } else if (cmd >= kOrbitCameraFirst && cmd <= kOrbitCameraLast) {
        MoveCamera(cmd);
    } else if (cmd == kOrbitCameraReset) {
        if (!view || !resetPose) return;
        view->Command(kCameraSetMatrix, CommandArgument(resetPose));
        PlaceCameraBody();
        DrawToWindow(nullptr);
    }
}

void OrbitView::KeyDown(int32_t virtualKey, int32_t modifiers) {
    // Zero is held back because Command takes it as a request to redraw.
    if (int32_t command = OrbitKeyCommand(virtualKey, modifiers)) Command(command, 0);
}

bool OrbitView::Poll() {
    const uint32_t now = win32::GetTickCount();
    // The first call just sets the starting tick, so time before polling began does not count as a
    // step.
    if (!polled) {
        polled = true;
        lastStepTick = static_cast<int32_t>(now);
        return false;
    }
    // The unsigned difference survives the tick counter's wrap: from 0xFFFFFFF0 to 0x64 it is 116
    // ms, enough for a step.
    if (static_cast<int32_t>(now - static_cast<uint32_t>(lastStepTick)) >= static_cast<int32_t>(kSkyStepMs)) {
        // Counts on from now, not from the due time, so a poll 250 ms late makes one step of 0.1 s
        // and does not catch up.
        lastStepTick = static_cast<int32_t>(now);
        if (SkyRunning()) VestraSetJD(1, VestraGetJD(1) + kSkyStepDays);
        Command(0, 0);
    }
    return false;
}

// Places the Earth where the sky's close-orbit answer puts it; without a sky (a library error
// disposed it) the Earth keeps its last place.
void OrbitView::DrawEarth(RwCamera* viewCamera) {
    if (SkyRunning()) {
        CloseOrbitParams params{};
        VestraGetCloseOrbitParams(&params);
        // The planet number is 1-based and indexes a table in PlaceEarth, so it must be in range
        // before that call. Any other answer leaves the Earth undrawn.
        earthInView_ = params.radius > 0 && params.planet >= 1 && params.planet <= 46;
        if (earthInView_) PlaceEarth(params);
    }
    if (!earthInView_) return;
    // The surface describes the camera raster's own pixels, so the Earth goes straight into the
    // image that the scene is then rendered over.
    RwRaster* raster = RwGetCameraRaster(viewCamera);
    SurfaceDesc surface{};
    surface.width = RwGetRasterWidth(raster);
    surface.height = RwGetRasterHeight(raster);
    surface.rowBytes = RwGetRasterStride(raster);
    surface.bitsPerPixel = RwGetRasterDepth(raster);
    surface.colorTable = framework::mainColorTable.Entries();
    surface.bits = RwGetRasterPixels(raster);
    // The sky has been drawn into the raster before this, so the whole Earth image is drawn again.
    earth->MarkAllDirty();
    framework::Rect changed{};
    earth->DrawModel(surface, kEarthFocalLength, &changed);
}

void OrbitView::PlaceEarth(const CloseOrbitParams& params) {
    const int32_t n = params.planet;
    // The records are packed: their doubles are copied out before use.
    const ServerResult& body = VestraGetPlanetsCoords()[n - 1];
    double P[3], M[9], O[9], PM[3], v[3];
    std::memcpy(P, body.apparentVector, sizeof P);
    std::memcpy(M, body.bodyFrameMatrix, sizeof M);
    std::memcpy(O, params.orientation, sizeof O);
    // Row vector times matrix: the planet's vector goes through its body frame first and then
    // through the orbit's orientation.
    mprod(P, M, PM, 1, 3, 3);
    mprod(PM, O, v, 1, 3, 3);
    const double r = GetPlanetRadius(static_cast<int16_t>(n - 1));
    double view[12];
    for (int j = 0; j < 3; ++j) {
        // The rotation is transposed, so view[1] takes O[3]. The factor 100 matches a planet
        // radius of 100 model units.
        for (int k = 0; k < 3; ++k) view[4 * j + k] = O[3 * k + j] * 100.0;
        // Division by the radius scales the offset to the model: 0.0001 astronomical units with a
        // radius of 6378 km gives about 234.6 units, or 2.35 radii.
        view[4 * j + 3] = v[j] / r * kAuInModelUnits;
    }
    earth->SetView(view);
}

void OrbitView::Draw(framework::Port& port, const framework::Rect&) {
    RenderView* view = StationView();
    if (!view || !view->camera || !view->scene) return;
    RwCamera* c = view->camera;
    RwBeginCameraUpdate(c, window ? window->hwnd : nullptr);
    // Marks the whole viewport as changed, so that RwShowCameraImage also copies the sky and Earth
    // pixels, which RenderWare did not draw itself.
    RwInvalidateCameraViewport(c);
    // Back to front: the Earth covers the sky and the station covers both.
    SkyDraw(window, port, view);
    if (earth && earthLoaded) DrawEarth(c);
    RwRenderScene(view->scene);
    RwEndCameraUpdate(c);
    RwShowCameraImage(c, port.dc);
}

OrbitView::~OrbitView() {
    RenderView* view = StationView();
    if (watching_ && Services()) Services()->Model().RemoveWatcher(this);
    // Must run while shownTransform_ and shownJoint_ still exist, as it writes them back to the
    // clump.
    RemoveStation();
    if (cameraBody) {
        // The scene belongs to the station view, so the sphere is taken out of it before it is
        // destroyed.
        RwRemoveClumpFromScene(cameraBody);
        RwDestroyClump(cameraBody);
        cameraBody = nullptr;
    }
    // A station load may have released the saved pose without making a new one.
    if (!savedPose) savedPose = RwCreateMatrix();
    // The borrowed camera still has its last pose here; the next orbit view's Layout applies it.
    if (savedPose && view && view->camera) RwGetCameraMatrix(view->camera, savedPose);
    delete earth;
    if (resetPose) RwDestroyMatrix(resetPose);
    if (shownTransform_) RwDestroyMatrix(shownTransform_);
    if (shownJoint_) RwDestroyMatrix(shownJoint_);
    ForgetCommandArgument(resetPose);
}

}  // namespace station
