/*
 * Tests the loading of the module catalogue and of a station. A test sets the media root, writes
 * its list files below it unless it uses the sample media, and then lets the model load them. The
 * model asks for colon-separated paths, which the resolver installed in SetUp turns into Windows
 * paths under that shared root. Results are read from the descriptors, the recorded commands and
 * picture calls, and the fixture's messages.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/settings.h"
#include "model_fixture.h"
#include "station/catalogue.h"
#include "station/module_list_source.h"
#include "station/station_services.h"

using namespace model_test;

namespace {

// The resolver is a plain function with no context argument, so the root it needs lives in this
// static, which keeps its value until it is assigned again.
std::string& MediaRoot() {  // Windows form, with a trailing backslash
    static std::string root;
    return root;
}

// ":A:B.LST" is the file A\B.LST under the media root, matched without regard to case.
bool Resolve(const char* mediaPath, char* out) {
    std::string relative = mediaPath[0] == ':' ? mediaPath + 1 : mediaPath;
    for (char& c : relative)
        if (c == ':') c = '\\';
    std::string path = MediaRoot() + relative;
    // The path is written out even when the file does not exist. snprintf cuts it to kPathSize
    // including the terminator, while the check below uses the uncut path.
    std::snprintf(out, framework::kPathSize, "%s", path.c_str());
    std::string linux = win32::LinuxPath(path.c_str());
    return !linux.empty() && std::filesystem::exists(linux);
}

struct Listener : framework::CommandTarget {
    std::vector<int32_t> commands;
    void Command(int32_t cmd, int32_t) override { commands.push_back(cmd); }
    void Notify(int32_t, framework::Pane*) override {}
};

struct Picture : station::LoadingPicture {
    std::string log;
    void Show() override { log += "show "; }
    void Hide() override { log += "hide "; }
};

class Catalogue : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        framework::SetMediaPathResolver(Resolve);
    }
    void TearDown() override {
        framework::SetMediaPathResolver(nullptr);
        // The model is freed here because, as a member, it would otherwise outlive
        // ModelTest::TearDown.
        model.reset();
        ModelTest::TearDown();
    }
    // The media root `extra` characters deeper than the scratch folder.
    void Root(size_t length = 0) {
        std::string root = win32::WindowsPath(folder.path()) + "\\";
        // The pad folder and its backslash make up the difference exactly: from a root of 40
        // characters, 226 needs 185 pad characters and one backslash. A length not above the
        // present size leaves the root as it is.
        if (length > root.size()) {
            std::string pad(length - root.size() - 1, 'p');
            std::filesystem::create_directories(folder / pad);
            root += pad + "\\";
        }
        MediaRoot() = root;
    }
    // Root must run first, as the file goes below MediaRoot(). Binary mode keeps the bare carriage
    // returns that end the rows.
    void Media(const std::string& name, const std::string& text) {
        std::string linux = win32::LinuxPath(MediaRoot().c_str()) + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(linux).parent_path());
        std::ofstream(linux, std::ios::binary) << text;
    }
    std::unique_ptr<station::StationModel> model = std::make_unique<station::StationModel>();
};

const std::string kCode32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";

TEST_F(Catalogue, ModuleTypesComeInRowPairs) {
    Root();
    // A code listed twice keeps its first name, so LAB is expected as Laboratory. The 32-character
    // code is expected to show as itself and not as Long.
    Media("MEDIA/SCRIPTS/NMS_EN.TXT", "# names\rHUB\tCentral hub\rLAB\tLaboratory\rLAB\tSecond name\r" + kCode32 +
                                          "\tLong\r");
    // A type is a row with its code, then a row that starts with a tab and holds the model, far
    // model, scene and script. EXTRA has no second row and so does not count, which leaves three
    // types.
    Media("MEDIA/SCRIPTS/MODULESN.LST", "HUB\r\tHUB.SHP\t\tNONE\tHUB.SCR\rLAB\r\tLAB.SHP\tLABFAR.SHP\tnone\tLAB.SCR\r" +
                                            kCode32 + "\r\tX.SHP\t\tVR.PVX\tX.SCR\rEXTRA\r");
    Listener listener;
    Picture picture;
    ASSERT_TRUE(model->LoadModuleCatalogue(&listener, &picture));
    EXPECT_TRUE(messages().empty()) << messages()[0];
    ASSERT_EQ(model->moduleCount, 3);
    const std::string listFolder = MediaRoot() + "MEDIA\\SCRIPTS\\";
    struct Expected {
        const char *name, *model, *far, *scene, *script;
    };
    const Expected expected[] = {
        {"Central hub", "HUB.SHP", "", "", "HUB.SCR"},
        {"Laboratory", "LAB.SHP", "LABFAR.SHP", "none", "LAB.SCR"},
        {kCode32.c_str(), "X.SHP", "", "VR.PVX", "X.SCR"},
    };
    for (int i = 0; i < 3; ++i) {
        const station::ModuleDescriptor* d = model->catalogue[i].descriptor;
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->displayName, expected[i].name) << i;
        EXPECT_EQ(d->modelFile, listFolder + expected[i].model) << i;
        EXPECT_EQ(d->farModelFile, expected[i].far[0] ? listFolder + expected[i].far : "") << i;
        EXPECT_STREQ(d->sceneFile, expected[i].scene) << i;
        EXPECT_STREQ(d->scriptFile, expected[i].script) << i;
        EXPECT_EQ(model->catalogue[i].portSet.clump, nullptr);  // prototypes load on first use
    }
    // NONE in capitals means no scene, while the lower-case none is kept as a file name and so
    // counts as a VR model.
    EXPECT_EQ(model->catalogue[0].HasVRModel(), false);
    EXPECT_EQ(model->catalogue[1].HasVRModel(), true);
    ASSERT_NE(model->tree, nullptr);
    EXPECT_EQ(model->tree->first, nullptr);
    EXPECT_EQ(listener.commands, std::vector<int32_t>{3600});
    EXPECT_EQ(picture.log, "show hide ");
    // A second load changes nothing.
    station::ModuleInstance* catalogue = model->catalogue.get();
    station::StationTree* tree = model->tree;
    ASSERT_TRUE(model->LoadModuleCatalogue(&listener, &picture));
    EXPECT_EQ(model->catalogue.get(), catalogue);
    EXPECT_EQ(model->tree, tree);
    EXPECT_EQ(model->moduleCount, 3);
    EXPECT_EQ(listener.commands.size(), 1u);
    EXPECT_EQ(picture.log, "show hide ");

    // The list of the catalogue: display names, or the code where the names file has none.
    struct Services : station::StationServices {
        station::StationModel* model;
        station::StationModel& Model() override { return *model; }
        int32_t ShowAlert(int32_t) override { return 0; }
        station::RenderView* WorkAreaView() override { return nullptr; }
        int32_t DisplayDepth() override { return 16; }
    } services;
    services.model = model.get();
    station::ModuleListSource source;
    char text[8] = "x";
    EXPECT_EQ(source.Count(), 0);  // no application
    EXPECT_STREQ(source.ItemText(0, text, sizeof text), "");
    station::SetServices(&services);
    EXPECT_TRUE(source.Open());
    EXPECT_EQ(source.Count(), 3);
    EXPECT_STREQ(source.ItemText(1, text, sizeof text), "Laborat");  // cut to the buffer
    EXPECT_STREQ(source.ItemText(2, text, 5), "ABCD");
    EXPECT_STREQ(source.ItemText(3, text, sizeof text), "");
    EXPECT_STREQ(source.ItemText(-1, text, sizeof text), "");
    // services is a local object, so the pointer to it must be taken back before it goes out of
    // scope.
    station::SetServices(nullptr);
}

TEST_F(Catalogue, AModelPathThatDoesNotFitLeavesItsModuleOut) {
    Root(226);  // the list folder then takes 240 characters
    const std::string listFolder = MediaRoot() + "MEDIA\\SCRIPTS\\";
    ASSERT_EQ(listFolder.size(), 240u);
    const std::string fits(19, 'F'), tooLong(20, 'L');  // 240 + 19 fills the field's 259 characters
    // A just fits with 259. B has a good model, but its far path comes to 260 and that drops the
    // whole module; C fails on the model itself; D shows that loading goes on after a failure.
    Media("MEDIA/SCRIPTS/MODULESN.LST", "A\r\t" + fits + "\r" + "B\r\tB.SHP\t" + tooLong + "\r" + "C\r\t" + tooLong +
                                            "\rD\r\tD.SHP\r");
    Listener listener;
    ASSERT_TRUE(model->LoadModuleCatalogue(&listener, nullptr));
    ASSERT_EQ(model->moduleCount, 2);
    EXPECT_EQ(model->catalogue[0].descriptor->modelFile, listFolder + fits);
    EXPECT_STREQ(model->catalogue[1].descriptor->displayName, "D");
    EXPECT_EQ(model->catalogue[2].descriptor, nullptr);
    // Without the display-name file: its own message, then 1005; codes stand as names.
    ASSERT_EQ(messages().size(), 4u);
    EXPECT_EQ(messages()[0], "Cannot find file: :MEDIA:SCRIPTS:NMS_EN.TXT");
    EXPECT_EQ(messages()[1], "Insufficent memory for operation");
    // The 46 characters of text and the 240 of the folder are cut to 255, so the file name is lost
    // and both failures read the same.
    const std::string failed = ("Failed to create module descriptor from file: " + listFolder).substr(0, 255);
    EXPECT_EQ(messages()[2], failed);
    EXPECT_EQ(messages()[3], failed);
    EXPECT_STREQ(model->catalogue[0].descriptor->displayName, "A");
}

}  // namespace

// The sample media beside the program: its catalogue loads every module type, and the default
// station reads, builds, saves and reads again.
TEST_F(Catalogue, TheSampleMediaCatalogueAndDefaultStation) {
    const std::string app = KV3_APP_DIR;
    ASSERT_TRUE(std::filesystem::exists(app + "/MEDIA/SCRIPTS/MODULESN.LST")) << "no sample media in " << app;
    MediaRoot() = win32::WindowsPath(app) + "\\";
    Listener listener;
    ASSERT_TRUE(model->LoadModuleCatalogue(&listener, nullptr));
    EXPECT_GE(model->moduleCount, 12);
    const std::string station = win32::WindowsPath(app + "/STATIONS/NEW_STATION.KVS");
    ASSERT_TRUE(model->LoadStation(station.c_str())) << (messages().empty() ? "" : messages()[0]);
    auto walked = [&] {
        int n = 0;
        for (station::StationNode* node = model->tree->first; node; node = station::StationTree::Next(node)) ++n;
        return n;
    };
    const int modules = walked();
    EXPECT_GE(modules, 6);
    EXPECT_LE(modules, 10);
    // The copy goes to the scratch folder, so the sample station is not written to.
    const std::string copy = folder / "COPY.KVS";
    ASSERT_TRUE(model->SaveStation(win32::WindowsPath(copy).c_str()));
    ASSERT_TRUE(model->LoadStation(win32::WindowsPath(copy).c_str()));
    // A load that added to the station already in the tree instead of replacing it would give
    // twice the count.
    EXPECT_EQ(walked(), modules);
}
