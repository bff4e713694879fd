// The station views and screens in a frame window of the headless display: the engine open,
// module types written as shape files into the scratch folder, a station model holding them
// in its catalogue, and screenshots compared with golden pictures of the station tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/tests/controls_fixture.h"
#include "model_fixture.h"
#include "station/catalogue.h"
#include "station/render_library.h"
#include "tools/shapes/shape_writer.h"

namespace station_test {

using model_test::Mat;

class StationWindow : public controls_test::ControlWindow {
protected:
    void SetUp() override {
        ControlWindow::SetUp();
        ASSERT_TRUE(station::OpenRenderWare());
        model = new station::StationModel;
        model->tree = station::StationTree::CreateHolder();
    }
    void TearDown() override {
        delete window;  // its panes go before the station they show
        window = nullptr;
        delete model;
        for (station::ModuleDescriptor* d : descriptors) framework::FreePtr(d);
        station::CloseRenderWare();
        ControlWindow::TearDown();
    }

    // A module type of the scratch folder; its far model is a block of the same size when
    // `withFar`.
    station::ModuleDescriptor* Type(const std::string& name, const shapes::Module& module, bool withFar = false) {
        std::string text, error;
        EXPECT_TRUE(shapes::WriteModule(module, text, error)) << error;
        folder.Write(name + ".SHP", text);
        std::string farName;
        if (withFar) {
            shapes::Module far = module;
            for (shapes::Body& b : far.bodies) b.colour = {0.2, 0.4, 0.9};
            EXPECT_TRUE(shapes::WriteModule(far, text, error)) << error;
            farName = name + "_F.SHP";
            folder.Write(farName, text);
        }
        std::string root = win32::WindowsPath(folder.path()) + "\\";
        station::ModuleDescriptor* d = station::CreateModuleDescriptor(name.c_str(), (name + ".SHP").c_str(),
                                                                       farName.c_str(), "NONE", "", root.c_str());
        EXPECT_NE(d, nullptr);
        descriptors.push_back(d);
        return d;
    }
    // The catalogue of the model: one prototype for each type, unloaded.
    void Catalogue(const std::vector<station::ModuleDescriptor*>& types) {
        model->catalogue.reset(new station::ModuleInstance[types.size()]);
        model->moduleCount = static_cast<int32_t>(types.size());
        for (size_t i = 0; i < types.size(); ++i) model->catalogue[i].descriptor = types[i];
    }
    // A copy of prototype `type` in a new node under `parent` (the root without one), docked
    // by its port `ownPort` on the parent's port `parentPort`.
    station::StationNode* Dock(int type, station::StationNode* parent = nullptr, int ownPort = 0, int parentPort = 0) {
        station::StationNode* node = station::AddModuleNode(model->tree, parent);
        EXPECT_TRUE(model->catalogue[type].CopyTo(station::NodeModule(node)));
        if (parent) {
            EXPECT_TRUE(station::NodeModule(node)->AlignPorts(station::NodeModule(parent), ownPort, parentPort));
        }
        return node;
    }

    // The screen written as a PNG and compared with station/tests/golden/`name`.
    void ExpectScreenMatches(const std::string& name) {
        window->rootPane->Redraw(nullptr);
        window->Update();
        Pump();
        std::string golden = std::string(KV3_SOURCE_DIR) + "/station/tests/golden/" + name;
        std::string drawn = folder / "screen.png";
        ASSERT_TRUE(win32::WriteScreenPng(drawn.c_str()));
        testing_png::Rgb actual;
        ASSERT_TRUE(testing_png::ReadPng(drawn, actual));
        EXPECT_TRUE(testing_png::MatchesGolden(golden, actual));
    }

    station::StationModel* model = nullptr;
    std::vector<station::ModuleDescriptor*> descriptors;
};

// A module of one block `size` on a side, centred at its origin, with the given ports.
inline shapes::Module BlockModule(double size, std::vector<shapes::Port> ports) {
    shapes::Module m;
    shapes::Body b;
    b.size = {size, size, size};
    m.bodies.push_back(b);
    m.ports = std::move(ports);
    return m;
}

// The clump's own or joint transform as the tests' matrices.
inline Mat Transform(const RwClump* clump, bool joint = false) {
    RwMatrix4d* m = RwCreateMatrix();
    if (joint) RwGetClumpJointMatrix(clump, m);
    else RwGetClumpMatrix(clump, m);
    Mat r = model_test::FromEngine(m);
    RwDestroyMatrix(m);
    return r;
}

inline void ExpectMatNear(const Mat& got, const Mat& want, double tolerance = 1e-4) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "element " << i;
}

inline Mat Translation(double x, double y, double z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }
inline Mat Scale(double x, double y, double z) { return {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1}; }

// The top-level clumps of a scene.
inline std::vector<RwClump*> TopLevel(RwScene* scene) {
    std::vector<RwClump*> found;
    RwForAllClumpsInScene(
        scene,
        [](RwClump* c, void* data) -> RwClump* {
            if (!RwGetClumpParent(c)) static_cast<std::vector<RwClump*>*>(data)->push_back(c);
            return c;
        },
        &found);
    return found;
}

// Every marker (tag 1000) of a clump hierarchy, depth first.
inline std::vector<RwClump*> Markers(RwClump* root) {
    std::vector<RwClump*> found;
    if (!root) return found;
    if (RwGetClumpTag(root) == station::kPortMarkerTag) found.push_back(root);
    for (RwClump* c = RwGetFirstChildClump(root); c; c = RwGetNextClump(c)) {
        std::vector<RwClump*> below = Markers(c);
        found.insert(found.end(), below.begin(), below.end());
    }
    return found;
}

// The marker of port `slot` among the direct children of a module's main clump.
inline RwClump* MarkerOf(station::ModuleInstance* module, int slot) {
    for (RwClump* c = RwGetFirstChildClump(module->portSet.clump); c; c = RwGetNextClump(c))
        if (RwGetClumpTag(c) == station::kPortMarkerTag && station::ModuleOfClump(c) == module->portSet.ports[slot])
            return c;
    return nullptr;
}

}  // namespace station_test
