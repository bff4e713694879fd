// The station in orbit: the computed sky behind, the Earth where the sky library places it,
// the station in front, seen through the work area's station-view camera. The sky's clock
// runs while the view is shown.
#pragma once

#include <cstdint>

#include "framework/anim3d_media.h"
#include "sky/VESTRA32.h"
#include "station/catalogue.h"
#include "station/render_view.h"

namespace station {

// Commands of the orbit view: 38000-38011 move the camera, 38012 resets it, 3600 says that
// another station was opened.
enum OrbitCommand : int32_t {
    kOrbitCameraFirst = 38000,
    kOrbitCameraLast = 38011,
    kOrbitCameraReset = 38012,
    kOrbitStationChanged = 3600,
};

struct OrbitCameraStep {
    int32_t viewCommand;
    int32_t argument;
};
// The station-view command behind an orbit camera command (38000-38011).
OrbitCameraStep OrbitCameraCommand(int32_t command);
// The command of a key with modifiers (framework::KeyModifiers); 0 for keys without one.
int32_t OrbitKeyCommand(int32_t virtualKey, int32_t modifiers);

constexpr int32_t kEarthSceneId = 1777;
constexpr double kEarthFocalLength = 800.0;

class OrbitView : public RenderView, public StationWatcher {
public:
    OrbitView(int32_t id, framework::Window* window, framework::CommandTarget* listener, int32_t x, int32_t y,
              int32_t width, int32_t height, int32_t cursorId);
    ~OrbitView() override;

    void Command(int32_t cmd, int32_t arg) override;
    bool Layout() override;
    void KeyDown(int32_t virtualKey, int32_t modifiers) override;
    bool IsPlaying() override { return true; }
    bool Poll() override;
    void Draw(framework::Port& port, const framework::Rect& rect) override;

    bool SetupCamera();
    bool BuildCameraBody(RwCamera* viewCamera);
    void PlaceCameraBody();
    void PlaceStation();
    void MoveCamera(int32_t command);
    // The shown station's clumps are going: it is forgotten, not given back.
    void ModuleFreeing(ModuleInstance* module) override;

    // The pose kept between visits goes (a station was loaded, or the program ends).
    static void ReleaseSavedPose();
    static RwMatrix4d* SavedPose();

    void* skyBackground = nullptr;
    framework::Anim3DMedia* earth = nullptr;
    bool earthLoaded = false;
    RwClump* cameraBody = nullptr;
    bool polled = false;
    int32_t lastStepTick = -1;
    RwMatrix4d* resetPose = nullptr;

private:
    RenderView* StationView() const;
    RwClump* StationClump() const;
    bool ShowStation(RenderView* view, RwClump* clump);
    void RemoveStation();
    void DrawEarth(RwCamera* viewCamera);
    void PlaceEarth(const CloseOrbitParams& params);

    // What showing the station changed in the station view, given back when it leaves.
    RwClump* shownClump_ = nullptr;
    RwMatrix4d* shownTransform_ = nullptr;
    RwMatrix4d* shownJoint_ = nullptr;
    bool watching_ = false;
    bool earthInView_ = false;
};

}  // namespace station
