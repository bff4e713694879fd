#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "station/module_view.h"
#include "station_window_fixture.h"

using namespace station_test;
using model_test::Mul;
using model_test::Pose;
using station::ModelView;
using station::ModuleView;

namespace {

class ModuleViews : public StationWindow {
protected:
    template <class View>
    View* AddView(int x = 0, int y = 0, int w = 400, int h = 400) {
        auto* view = Add(new View(1, window, nullptr, x, y, w, h, -1));
        EXPECT_TRUE(view->Layout());
        return view;
    }
    // A white block `size` on a side centred at the origin, owned by the test.
    RwClump* Block(RwReal size) {
        RwModelBegin();
        RwClumpBegin();
        RwSetSurfaceColor(1, 1, 1);
        RwBlock(size, size, size);
        RwClump* c = RwClumpEnd();
        RwModelEnd();
        owned.push_back(c);
        return c;
    }
    void TearDown() override {
        delete window;  // the views give the clumps back before they go
        window = nullptr;
        for (RwClump* c : owned) RwDestroyClump(c);
        StationWindow::TearDown();
    }
    // The model's origin `d` units in front of the reset camera (at (0, 0, 3)).
    static void PlaceAt(RwClump* clump, double d) {
        RwMatrix4d* m = RwCreateMatrix();
        model_test::ToEngine(Translation(0, 0, 3 - d), m);
        RwTransformClump(clump, m, rwREPLACE);
        RwDestroyMatrix(m);
    }
    static double OriginZ(RwClump* clump) {
        RwV3d o{};
        RwGetClumpOrigin(clump, &o);
        return o.z;
    }
    std::vector<RwClump*> owned;
};

// The reset camera's world transform: mirrored in X, 3 units up the Z axis.
const Mat kCamera = Mul(Scale(-1, 1, 1), Translation(0, 0, 3));

// A model of radius at most 3 is set 3 units in front of the camera, at the origin; a model of
// radius 10 at 10 units, (0, 0, -7); both then turned by 40 degrees about (1, -1, -1) through
// the world origin. Radii by hand: the farthest box corner from the top-level origin, plus the
// camera's near clipping distance 0.05.
TEST_F(ModuleViews, AModelIsPlacedInFrontOfTheCameraByItsRadius) {
    const Mat turn = Pose(1, -1, -1, 40, 0, 0, 0);

    // A unit block with a child unit block 2 to the side: the child's far corner (2.5, 0.5, 0.5).
    RwClump* small = Block(1);
    RwClump* child = Block(1);
    owned.pop_back();  // destroyed with its parent
    RwMatrix4d* m = RwCreateMatrix();
    model_test::ToEngine(Translation(2, 0, 0), m);
    RwTransformClump(child, m, rwREPLACE);
    RwDestroyMatrix(m);
    ASSERT_TRUE(RwAddChildToClump(small, child));

    const double side = 2 * 9.95 / std::sqrt(3.0);  // corners 9.95 from the centre
    RwClump* large = Block(static_cast<RwReal>(side));

    ModelView* view = AddView<ModelView>();
    struct Case {
        const char* name;
        RwClump* clump;
        double radius, distance;
    } const cases[] = {
        {"small", small, std::sqrt(2.5 * 2.5 + 0.5) + 0.05, 3},
        {"large", large, 10.0, 10.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(view->SetModel(k.clump));
        EXPECT_EQ(view->targetClump, k.clump);
        EXPECT_NEAR(view->modelRadius, k.radius, 1e-4);
        ExpectMatNear(Transform(k.clump), Mul(Mul(kCamera, Translation(0, 0, -k.distance)), turn));
        EXPECT_EQ(TopLevel(view->scene), std::vector<RwClump*>{k.clump});
    }
    // The small model was given back its own transform when the large one replaced it.
    ExpectMatNear(Transform(small), model_test::Identity());
}

// Zoom steps move the model by 1.01% of its distance per step along the view direction,
// except inwards while the camera is inside its radius and outwards beyond 50 units.
TEST_F(ModuleViews, ZoomingStopsAtTheModelAndFarAway) {
    ModelView* view = AddView<ModelView>();
    RwClump* large = Block(static_cast<RwReal>(2 * 9.95 / std::sqrt(3.0)));  // radius 10
    RwClump* small = Block(0.5f);
    struct Case {
        const char* name;
        RwClump* clump;
        double distance;
        int steps;
        double after;  // distance afterwards, by hand
    } const cases[] = {
        {"in, inside the radius", large, 5, -4, 5},
        {"in, outside the radius", large, 20, -4, 20 - 0.0101 * 4 * 20},
        {"out at 60", small, 60, 4, 60},
        {"out at 40", small, 40, 4, 40 + 0.0101 * 4 * 40},
        {"in at 40", small, 40, -4, 40 - 0.0101 * 4 * 40},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(view->SetModel(k.clump));
        PlaceAt(k.clump, k.distance);
        view->Command(station::kModelZoom, k.steps);
        EXPECT_NEAR(3 - OriginZ(k.clump), k.after, 1e-4);
    }
}

// A module's far model shows beyond 4.5 units from the camera, in the place and turn of the
// main model; a module without one keeps its main model.
TEST_F(ModuleViews, TheFarModelShowsBeyondFourAndAHalfUnits) {
    Catalogue({Type("FAR", BlockModule(0.5, {}), true), Type("NEAR", BlockModule(0.5, {}))});
    station::StationNode* withFar = Dock(0);
    station::ModuleInstance* module = station::NodeModule(withFar);
    station::ModuleInstance* single = &model->catalogue[1];
    ASSERT_TRUE(single->Load(single->descriptor));
    RwClump* main = module->portSet.clump;
    RwClump* far = module->farPortSet->clump;

    ModuleView* view = AddView<ModuleView>();
    EXPECT_EQ(view->cameraDistance, -1.0f);
    ASSERT_TRUE(view->SetModel(main));
    EXPECT_EQ(view->module, module);
    EXPECT_NEAR(view->cameraDistance, 3, 1e-5);
    struct Case {
        double distance;
        bool farShown;
    } const cases[] = {{4.5, false}, {4.51, true}, {4.5, false}, {-1, false}, {20, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.distance);
        if (k.distance < 0) {
            view->Command(station::kCameraMoveRight, 0);  // no change: stays with the main model
        } else {
            PlaceAt(view->targetClump, k.distance);
            RwMatrix4d* turn = RwCreateMatrix();
            RwRotateMatrix(turn, 0, 1, 0, 30, rwREPLACE);
            RwTransformClumpJoint(view->targetClump, turn, rwREPLACE);
            RwDestroyMatrix(turn);
            Mat transform = Transform(view->targetClump), joint = Transform(view->targetClump, true);
            view->Command(station::kCameraMoveRight, 0);
            ExpectMatNear(Transform(view->targetClump), transform);
            ExpectMatNear(Transform(view->targetClump, true), joint);
            EXPECT_NEAR(view->cameraDistance, k.distance, 1e-5);
        }
        EXPECT_EQ(view->targetClump, k.farShown ? far : main);
        EXPECT_EQ(TopLevel(view->scene), std::vector<RwClump*>{view->targetClump});
    }

    ASSERT_TRUE(view->SetModel(single->portSet.clump));
    PlaceAt(single->portSet.clump, 20);
    view->Command(station::kCameraMoveRight, 0);
    EXPECT_EQ(view->targetClump, single->portSet.clump);
    view->RemoveModel(view->targetClump);
    EXPECT_EQ(view->cameraDistance, -1.0f);
    EXPECT_EQ(view->module, nullptr);
    EXPECT_TRUE(TopLevel(view->scene).empty());
}

// A model turned by a drag and moved with Ctrl held gets the transforms it had when it was
// set back when it leaves the view.
TEST_F(ModuleViews, RemovingAModelGivesBackItsTransforms) {
    RwClump* clump = Block(1);
    const Mat own = Pose(0, 0, 1, 25, 0.5, -0.25, 2), joint = Pose(1, 1, 0, 60, 0, 0, 0);
    RwMatrix4d* m = RwCreateMatrix();
    model_test::ToEngine(own, m);
    RwTransformClump(clump, m, rwREPLACE);
    model_test::ToEngine(joint, m);
    RwTransformClumpJoint(clump, m, rwREPLACE);
    RwDestroyMatrix(m);

    ModelView* view = AddView<ModelView>(100, 40);
    ASSERT_TRUE(view->SetModel(clump));
    const Mat placed = Transform(clump);
    // A drag from the model's centre turns it; a Ctrl drag moves it.
    Press(300, 240);
    Move(330, 250);
    Release(330, 250);
    EXPECT_GT(std::abs(Transform(clump, true)[1] - joint[1]), 0.01);
    framework::MouseEvent down{300, 240, 0, 0, framework::kCtrl, 1}, move{300, 200, 0, 0, framework::kCtrl, 1},
        up{300, 200, 0, 0, framework::kCtrl, 0};
    window->MouseDown(down);
    window->MouseMove(move);
    window->MouseUp(up);
    EXPECT_NEAR(Transform(clump)[14], placed[14] - 0.02 * 40, 1e-4);  // away from the camera
    // 4 units towards the camera would put it inside the model: undone.
    framework::MouseEvent downAgain{300, 240, 0, 0, framework::kCtrl, 1}, closer{300, 440, 0, 0, framework::kCtrl, 1},
        upThere{300, 440, 0, 0, framework::kCtrl, 0};
    window->MouseDown(downAgain);
    window->MouseMove(closer);
    window->MouseUp(upThere);
    EXPECT_NEAR(Transform(clump)[14], placed[14] - 0.02 * 40, 1e-4);

    view->RemoveModel(clump);
    ExpectMatNear(Transform(clump), own);
    ExpectMatNear(Transform(clump, true), joint);
    EXPECT_EQ(view->targetClump, nullptr);
    EXPECT_EQ(view->modelRadius, 0.0f);
    EXPECT_TRUE(TopLevel(view->scene).empty());
}

// Of a station of two docked modules, only the markers of free ports that fit a port of code
// 1030 show: the same group of 32 codes above 1024, and opposite signs where a code carries
// the offset of 1000. Expected by hand from the codes.
TEST_F(ModuleViews, MarkingCompatiblePortsShowsExactlyTheFreeFittingOnes) {
    using shapes::Vec;
    auto port = [](int code, double x) { return model_test::Port(code, Vec{x, 0.6, 0}, Vec{0, 1, 0}); };
    Catalogue({Type("A", BlockModule(1, {model_test::Port(1030, Vec{0, 0.5, 0}, Vec{0, 1, 0}), port(1040, 0.3),
                                         port(-1050, -0.3), port(1100, 0.1), port(2030, -0.1), port(-2030, 0.4)})),
               Type("B", BlockModule(1, {model_test::Port(-1030, Vec{0, -0.5, 0}, Vec{0, -1, 0}), port(1045, 0.3),
                                         port(1200, -0.3)})),
               Type("P", BlockModule(1, {model_test::Port(1030, Vec{0, 0.5, 0}, Vec{0, 1, 0})}))});
    station::StationNode* a = Dock(0);
    station::StationNode* b = Dock(1, a, 0, 0);
    station::ModuleInstance* prototype = &model->catalogue[2];
    ASSERT_TRUE(prototype->Load(prototype->descriptor));

    ModuleView* view = AddView<ModuleView>();
    ASSERT_TRUE(view->SetModel(station::NodeModule(a)->portSet.clump));
    view->ShowPortMarkers();
    EXPECT_EQ(Markers(view->targetClump).size(), 9u);
    for (RwClump* k : Markers(view->targetClump)) EXPECT_EQ(RwGetClumpState(k), station::kClumpShown);

    view->MarkCompatiblePorts(MarkerOf(prototype, 0));
    const std::map<std::pair<station::StationNode*, int>, int> expected = {
        {{a, 0}, 1},  // docked
        {{a, 1}, 2}, {{a, 2}, 2},
        {{a, 3}, 1},  // group 2
        {{a, 4}, 1},  // offset, same sign
        {{a, 5}, 2},  // offset, opposite sign
        {{b, 0}, 1},  // docked
        {{b, 1}, 2},
        {{b, 2}, 1},  // group 5
    };
    for (const auto& [where, state] : expected) {
        RwClump* marker = MarkerOf(station::NodeModule(where.first), where.second);
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(RwGetClumpState(marker), state) << (where.first == a ? "A" : "B") << " port " << where.second;
    }
    view->HidePortMarkers();
    for (RwClump* k : Markers(view->targetClump)) EXPECT_EQ(RwGetClumpState(k), station::kClumpHidden);
}

// Freeing the shown module (a new station, the root removed) makes the view forget it and its
// picked clump, so that the next model never touches the freed clumps.
TEST_F(ModuleViews, AFreedModuleIsForgotten) {
    Catalogue({Type("A", BlockModule(1, {model_test::Port(1030, shapes::Vec{0, 0.5, 0}, shapes::Vec{0, 1, 0})}))});
    station::StationNode* root = Dock(0);
    ModuleView* view = AddView<ModuleView>();
    view->WatchStation(model);
    ASSERT_TRUE(view->SetModel(station::NodeModule(root)->portSet.clump));
    view->pickedClump = MarkerOf(station::NodeModule(root), 0);
    ASSERT_TRUE(model->FreeStationModules(root, 0));
    EXPECT_EQ(view->targetClump, nullptr);
    EXPECT_EQ(view->module, nullptr);
    EXPECT_EQ(view->pickedClump, nullptr);
    EXPECT_EQ(view->cameraDistance, -1.0f);
    EXPECT_EQ(view->modelRadius, 0.0f);
    EXPECT_TRUE(TopLevel(view->scene).empty());
    RwClump* next = Block(1);
    ASSERT_TRUE(view->SetModel(next));
    view->Command(station::kModelZoom, 2);
}

}  // namespace
