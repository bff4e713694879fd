// What the panorama tests share: the frame window of the headless display with media under a
// scratch folder, panorama rooms written as scene files, the test's own camera model to aim
// at a direction, and golden pictures of the screen.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "framework/anim3d_media.h"
#include "framework/tests/controls_fixture.h"
#include "station/vr_view.h"
#include "testing/golden.h"
#include "testing/panorama_room.h"
#include "tools/scenewriter/scene_writer.h"

namespace panorama_test {

using namespace framework;

// The cube room with faces 4 x 4 polygons, each face's texture chequered in two shades of
// its colour.
inline scenewriter::Model Room(const std::vector<uint32_t>& faceColours) {
    std::vector<scenewriter::Texture> textures;
    for (size_t f = 0; f < 6; ++f) {
        const uint32_t c = faceColours[f % faceColours.size()];
        const uint32_t dark = (c >> 1) & 0x7F7F7F;
        scenewriter::Texture t;
        t.width = t.height = 64;
        t.jpeg = scenewriter::EncodeJpeg(
            64, 64, scenewriter::BlockPicture(64, 64, 16, 16, {c, dark, c, dark, dark, c, dark, c, c, dark, c, dark, dark, c, dark, c}));
        textures.push_back(t);
    }
    return testing_support::CubeRoom(4, std::move(textures));
}

// A direction of the panorama: X, Y (up), Z as the view's ray is reckoned.
struct Direction {
    double x, y, z;
};

// The centre of a hotspot-map cell: columns run over 360 degrees of azimuth (measured from
// the -X axis towards -Z), rows over 180 degrees from straight up.
inline Direction CellCentre(double column, double row, int width, int height) {
    const double azimuth = (column + 0.5) / width * 2 * M_PI;
    const double elevation = (1 - (row + 0.5) / (height / 2)) * M_PI / 2;
    const double angle = M_PI - azimuth;  // atan2(z, x)
    return {std::cos(elevation) * std::cos(angle), std::sin(elevation), std::cos(elevation) * std::sin(angle)};
}

// Where a direction appears in a pane of width x height for a view looking at (yaw, pitch)
// with focal length f: forward, screen-down and screen-right are orthonormal.
inline std::pair<int32_t, int32_t> PixelOf(const Direction& d, double yaw, double pitch, double f, int32_t width,
                                           int32_t height) {
    const double F[3] = {std::cos(yaw) * std::cos(pitch), std::sin(pitch), std::sin(yaw) * std::cos(pitch)};
    const double D[3] = {std::cos(yaw) * std::sin(pitch), -std::cos(pitch), std::sin(yaw) * std::sin(pitch)};
    const double R[3] = {std::sin(yaw), 0, -std::cos(yaw)};
    auto dot = [&](const double* v) { return d.x * v[0] + d.y * v[1] + d.z * v[2]; };
    const double depth = dot(F);
    return {static_cast<int32_t>(std::lround(f * dot(R) / depth)) + width / 2,
            static_cast<int32_t>(std::lround(f * dot(D) / depth)) + height / 2};
}

// The frame window with media under the scratch folder and a place for the views.
class PanoramaWindow : public controls_test::ControlWindow {
protected:
    void TearDown() override {
        DeleteMedia();
        ControlWindow::TearDown();
    }
    void DeleteMedia() {
        for (Anim3DMedia* m : scenes) delete m;
        scenes.clear();
    }
    // The scene written as MEDIA/VRMODELS/`name` of the folder.
    void WriteScene(const std::string& name, const scenewriter::Scene& scene) {
        folder.Write("MEDIA/VRMODELS/" + name, scenewriter::SceneBytes(scene));
    }
    // A scene of the folder loaded into new media the fixture owns.
    Anim3DMedia* LoadScene(const std::string& name) {
        auto* m = new Anim3DMedia;
        scenes.push_back(m);
        m->SetName((":MEDIA:VRMODELS:" + name).c_str());
        EXPECT_TRUE(m->Load()) << name;
        return m;
    }
    // The screen, drawn and shown, against station/tests/golden/`name`.
    void ExpectScreenMatchesGolden(const std::string& name) {
        window->Update();
        Pump();
        const std::string golden = std::string(KV3_SOURCE_DIR) + "/station/tests/golden/" + name;
        const std::string drawn = folder / "screen.png";
        ASSERT_TRUE(win32::WriteScreenPng(drawn.c_str()));
        testing_png::Rgb actual, expected;
        ASSERT_TRUE(testing_png::ReadPng(drawn, actual));
        ASSERT_TRUE(testing_png::LoadGolden(golden, actual, expected));
        int differing = 0;
        for (size_t i = 0; i < actual.bytes.size(); i += 3) {
            int d = 0;
            for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(actual.bytes[i + c] - expected.bytes[i + c]));
            if (d > 16) ++differing;
        }
        EXPECT_LE(differing, actual.width * actual.height / 200) << differing << " pixels differ from " << golden;
    }
    // The screen's pixels as 0xRRGGBB.
    static std::vector<uint32_t> Screen() {
        std::vector<uint32_t> out(640 * 480);
        win32::ReadScreenRgb(out.data());
        return out;
    }
    void MouseAt(int32_t x, int32_t y, int32_t modifiers, bool held, int kind) {
        MouseEvent e{x, y, x, y, modifiers, held ? 1 : 0};
        if (kind == 0) window->MouseDown(e);
        if (kind == 1) window->MouseMove(e);
        if (kind == 2) window->MouseUp(e);
    }

    std::vector<Anim3DMedia*> scenes;
};

}  // namespace panorama_test
