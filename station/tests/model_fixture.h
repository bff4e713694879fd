// What the station-model tests share: the engine open, a scratch folder for shape and
// station files, the message boxes shown, module types made from shape text, and plain
// 4 x 4 arithmetic of the tests' own to check the engine's placements against.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/report.h"
#include "framework/utility.h"
#include "platform/renderware/rwl20.h"
#include "platform/win32/kernel.h"
#include "station/catalogue.h"
#include "testing/temp_folder.h"
#include "tools/shapes/shape_writer.h"

namespace model_test {

using Mat = std::array<double, 16>;  // row vectors, rows X, Y, Z, translation

inline Mat Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

inline Mat Mul(const Mat& a, const Mat& b) {
    Mat r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r[4 * i + j] += a[4 * i + k] * b[4 * k + j];
    return r;
}

inline Mat FromEngine(const RwMatrix4d* m) {
    RwReal e[16];
    RwGetMatrixElements(m, e);
    Mat r;
    for (int i = 0; i < 16; ++i) r[i] = e[i];
    return r;
}

inline Mat World(const RwClump* clump) {
    RwMatrix4d* m = RwCreateMatrix();
    RwGetClumpLTM(clump, m);
    Mat r = FromEngine(m);
    RwDestroyMatrix(m);
    return r;
}

// A rotation of `degrees` about a unit axis, right-handed, then a translation.
inline Mat Pose(double ax, double ay, double az, double degrees, double tx, double ty, double tz) {
    double l = std::sqrt(ax * ax + ay * ay + az * az);
    ax /= l, ay /= l, az /= l;
    double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180), t = 1 - c;
    // Row-vector form: the transpose of the column-vector rotation.
    return {t * ax * ax + c,      t * ax * ay + s * az, t * ax * az - s * ay, 0,
            t * ax * ay - s * az, t * ay * ay + c,      t * ay * az + s * ax, 0,
            t * ax * az + s * ay, t * ay * az - s * ax, t * az * az + c,      0,
            tx,                   ty,                   tz,                   1};
}

inline void ToEngine(const Mat& m, RwMatrix4d* out) {
    RwReal e[16];
    for (int i = 0; i < 16; ++i) e[i] = static_cast<RwReal>(m[i]);
    RwSetMatrixElements(out, e);
}

inline std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
}

inline int Record(win32::HWND, const char* text, const char*, win32::UINT) {
    Messages().push_back(text);
    return win32::IDOK;
}

// A port for shapes::WriteModule: its clump's origin at `at`, +Y along `outward`.
inline shapes::Port Port(int code, shapes::Vec at, shapes::Vec outward) { return {code, at, outward}; }

// A unit cube body centred on `at` with sides `size`.
inline shapes::Body Block(shapes::Vec at, shapes::Vec size) {
    shapes::Body b;
    b.at = at;
    b.size = size;
    return b;
}

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        Messages().clear();
        framework::quitting = false;
        win32::SetMessageBoxHandler(Record);
        ASSERT_TRUE(RwOpen("MSWindows", nullptr));
    }
    void TearDown() override {
        for (station::ModuleDescriptor* d : descriptors) framework::FreePtr(d);
        RwClose();
        win32::SetMessageBoxHandler(nullptr);
    }

    // The shape text in the scratch folder; its Windows path.
    std::string WriteShape(const std::string& name, const std::string& text) {
        return win32::WindowsPath(folder.Write(name, text));
    }
    std::string WriteModule(const std::string& name, const shapes::Module& module) {
        std::string text, error;
        EXPECT_TRUE(shapes::WriteModule(module, text, error)) << error;
        return WriteShape(name, text);
    }
    // A module type of the scratch folder's model files (the far model may be empty).
    station::ModuleDescriptor* Type(const std::string& model, const std::string& farModel = "") {
        std::string root = win32::WindowsPath(folder.path()) + "\\";
        station::ModuleDescriptor* d =
            station::CreateModuleDescriptor("CODE", model.c_str(), farModel.c_str(), "NONE", "", root.c_str());
        EXPECT_NE(d, nullptr);
        descriptors.push_back(d);
        return d;
    }
    std::vector<std::string>& messages() { return Messages(); }

    testing_support::TempFolder folder;
    std::vector<station::ModuleDescriptor*> descriptors;
};

}  // namespace model_test
