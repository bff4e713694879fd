/*
 * Tests the reading and writing of station files through StationModel, checking exact bytes and
 * the module tree that results. FileOf turns a Desc into file bytes, Load writes bytes to the
 * scratch folder and reads them into the model, and Describe turns the tree back into a Desc.
 * Loading puts each child at the front of its parent's chain while saving follows the chain, so a
 * round trip reverses siblings and the expected values depend on it. The failure tests check what
 * remains: the same station after a refused file, none after a failed rebuild, the old file after
 * a failed save.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/files.h"
#include "engine_watch.h"
#include "model_fixture.h"
#include "station/catalogue.h"
#include "station/station_file.h"

using namespace model_test;
using station::ModuleInstance;
using station::StationNode;
using station::StationTree;

namespace {

// The file's items as the format lays them out.
struct Items {
    std::string bytes;
    // Appends the value as four bytes, lowest first; the cast to unsigned keeps the shifts well
    // defined for negative values, so -2 becomes FE FF FF FF.
    Items& Int(int32_t v) {
        auto u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>(u >> (8 * i));
        return *this;
    }
    // Text takes one 32-bit integer per character and ends with a zero integer, so "hub" fills 16
    // bytes. The cast to signed char fixes the sign extension whatever the compiler's plain char
    // is.
    Items& Str(const std::string& s) {
        for (char c : s) Int(static_cast<signed char>(c));
        return Int(0);
    }
    Items& Matrix() {  // the identity: 1.0f is 0x3F800000
        // Indices 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix.
        for (int i = 0; i < 16; ++i) Int(i % 5 == 0 ? 0x3F800000 : 0);
        return *this;
    }
};

// A station described plainly: a module type, its state, the ports of its link to the
// parent and its children in chain order.
struct Desc {
    std::string name;
    // -1 means no link, as for the root. These are full ints so that a test can write values
    // outside the range a module keeps, such as state 65546.
    int parentPort = -1, childPort = -1, state = 0;
    std::vector<Desc> children;
};

// Writes the children depth first between a begin and an end marker; a childless module gets
// neither. With `reversed` the siblings are turned round at each level, which gives the bytes
// expected after one load and save.
void WriteChildren(Items& out, const Desc& d, bool reversed) {
    if (d.children.empty()) return;
    out.Str("#BChild");
    std::vector<const Desc*> order;
    for (const Desc& c : d.children) order.push_back(&c);
    if (reversed) std::reverse(order.begin(), order.end());
    for (const Desc* c : order) {
        out.Str(c->name).Int(c->parentPort).Int(c->childPort).Int(c->state);
        WriteChildren(out, *c, reversed);
    }
    out.Str("#EChild");
}

std::string FileOf(const Desc& root, bool reversed = false) {
    Items out;
    // The root has no parent, so its name is followed by the state alone, without the two port
    // numbers a child has.
    out.Matrix().Str(root.name).Int(root.state);
    WriteChildren(out, root, reversed);
    // This last marker closes the station itself, so a root with children ends in two: one for its
    // child list and one here.
    out.Str("#EChild");
    return out.bytes;
}

class StationFiles : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        using shapes::Vec;
        shapes::Module hub;
        hub.bodies = {Block({0, 0, 0}, {1, 1, 1})};
        const Vec faces[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        // Each port sits at the centre of a face of the unit block, so the slots follow `faces`:
        // slot 0 is at x = 0.5 and slot 3 at y = -0.5.
        for (const Vec& f : faces) hub.ports.push_back(Port(1030, {f.x / 2, f.y / 2, f.z / 2}, f));
        shapes::Module lab;
        lab.bodies = {Block({0, 0, 0}, {2, 0.6, 0.6})};
        lab.ports = {Port(1040, {-1, 0, 0}, {-1, 0, 0}), Port(1040, {1, 0, 0}, {1, 0, 0})};
        shapes::Module panel;
        panel.bodies = {Block({0, 0, 0}, {0.2, 1, 1})};
        // Laboratory ports dock with the hub's and with each other, but a panel's is refused by
        // the hub, which the case "ports that do not fit" needs.
        panel.ports = {Port(1100, {-0.1, 0, 0}, {-1, 0, 0})};
        WriteModule("HUB.SHP", hub);
        WriteModule("LAB.SHP", lab);
        WriteModule("PANEL.SHP", panel);
        // The same shape under a name with a character above 127, for the tests of sign extension
        // and letter case.
        WriteModule("N\xC9UD.SHP", lab);
        const char* models[] = {"HUB.SHP", "LAB.SHP", "PANEL.SHP", "N\xC9UD.SHP"};
        model.catalogue.reset(new ModuleInstance[4]);
        // The count doubles as the index while filling, so the order of `models` fixes the numbers
        // the tests use: catalogue[0] is the hub and catalogue[1] the laboratory.
        for (const char* m : models) model.catalogue[model.moduleCount++].descriptor = Type(m);
        model.tree = StationTree::CreateHolder();
    }
    void TearDown() override {
        owner.reset();  // the station and prototypes go before the engine closes
        ModelTest::TearDown();
    }

    std::string Path(const std::string& name) { return win32::WindowsPath(folder / name); }
    bool Load(const std::string& bytes) {
        folder.Write("s.kvs", bytes);
        return model.LoadStation(Path("s.kvs").c_str());
    }
    // The tree as a description, each node's link found from its ports.
    Desc Describe(StationNode* node) {
        ModuleInstance* m = station::NodeModule(node);
        char name[256];
        framework::SplitPath(m->descriptor->modelFile, nullptr, nullptr, name, nullptr);
        Desc d{name, -1, -1, m->state, {}};
        for (StationNode* c = node->firstChild; c; c = c->next) {
            Desc child = Describe(c);
            ModuleInstance* cm = station::NodeModule(c);
            for (int i = 0; i < station::kPortSlots; ++i) {
                if (m->portSet.ports[i] && m->portSet.ports[i]->PartnerModule() == cm) child.parentPort = i;
                if (cm->portSet.ports[i] && cm->portSet.ports[i]->PartnerModule() == m) child.childPort = i;
            }
            d.children.push_back(child);
        }
        return d;
    }
    int Count() {
        int n = 0;
        for (StationNode* node = StationTree::First(model.tree); node; node = StationTree::Next(node)) ++n;
        return n;
    }

    // Held by pointer so that TearDown can destroy the model while the engine is still open; a
    // plain member would live until after TearDown. `model` refers into it and must be declared
    // after it.
    std::unique_ptr<station::StationModel> owner = std::make_unique<station::StationModel>();
    station::StationModel& model = *owner;
};

// Compares whole trees, since std::equal calls this operator again for the children. Sibling order
// and the letter case of names both count.
bool operator==(const Desc& a, const Desc& b) {
    return a.name == b.name && a.parentPort == b.parentPort && a.childPort == b.childPort && a.state == b.state &&
           a.children.size() == b.children.size() && std::equal(a.children.begin(), a.children.end(), b.children.begin());
}

TEST_F(StationFiles, AOneModuleStationIsMatrixNameStateAndEnd) {
    Items file;
    file.Matrix().Str("hub").Int(7).Str("#EChild");  // names match without regard to case
    ASSERT_TRUE(Load(file.bytes));
    StationNode* root = StationTree::First(model.tree);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->next, nullptr);
    EXPECT_EQ(root->firstChild, nullptr);
    EXPECT_EQ(station::NodeModule(root)->state, 7);
    // The loaded module must have a clump of its own, not share the prototype's.
    EXPECT_NE(station::NodeModule(root)->portSet.clump, model.catalogue[0].portSet.clump);
    // Saved again, byte for byte but for the name as the catalogue spells it.
    ASSERT_TRUE(model.SaveStation(Path("out.kvs").c_str()));
    EXPECT_EQ(folder.Read("out.kvs"), (Items{}.Matrix().Str("HUB").Int(7).Str("#EChild").bytes));
}

TEST_F(StationFiles, ChildrenAreStoredInChainOrderAndReadBackReversed) {
    StationNode* root = station::AddModuleNode(model.tree, nullptr);
    ASSERT_TRUE(model.catalogue[0].CopyTo(station::NodeModule(root)));
    ModuleInstance* hub = station::NodeModule(root);
    for (int k = 0; k < 2; ++k) {  // A on port 0, then B on port 3
        // A new node goes to the front of its parent's chain, so after both turns B stands before
        // A.
        StationNode* node = station::AddModuleNode(model.tree, root);
        ModuleInstance* lab = station::NodeModule(node);
        ASSERT_TRUE(model.catalogue[1].CopyTo(lab));
        ASSERT_TRUE(lab->AlignPorts(hub, k, k == 0 ? 0 : 3));
        lab->state = static_cast<int16_t>(11 + k);
    }
    ASSERT_TRUE(model.SaveStation(Path("ab.kvs").c_str()));
    Desc b{"LAB", 3, 1, 12, {}}, a{"LAB", 0, 0, 11, {}};
    // Saving follows the chain, hence B then A; loading puts each one in front again, and the next
    // check finds A then B.
    EXPECT_EQ(folder.Read("ab.kvs"), FileOf(Desc{"HUB", -1, -1, 0, {b, a}}));
    ASSERT_TRUE(model.LoadStation(Path("ab.kvs").c_str()));
    EXPECT_TRUE(Describe(StationTree::First(model.tree)) == (Desc{"HUB", -1, -1, 0, {a, b}}));
}

TEST_F(StationFiles, SavingAReadStationReversesEveryChildChain) {
    Desc root{"hub", -1, -1, 10,
              {Desc{"lab", 0, 0, 10, {Desc{"hub", 1, 2, 30, {Desc{"lab", 0, 0, -2, {}}, Desc{"Lab", 4, 1, 10, {}}}}}},
               Desc{"LAB", 1, 1, 10, {}}, Desc{"n\xE9ud", 5, 0, 65546, {}}}};
    ASSERT_TRUE(Load(FileOf(root)));
    EXPECT_EQ(Count(), 7);
    ASSERT_TRUE(model.SaveStation(Path("again.kvs").c_str()));
    std::string saved = folder.Read("again.kvs");
    // Names come back as the catalogue spells them; 65,546 keeps its low 16 bits.
    std::function<void(Desc&)> normalise = [&](Desc& d) {
        for (char& c : d.name) c = framework::ToUpper(c);
        // 65,546 is 65,536 + 10 and so becomes 10, while -2 stays -2.
        d.state = static_cast<int16_t>(d.state);
        for (Desc& c : d.children) normalise(c);
    };
    normalise(root);
    EXPECT_EQ(saved, FileOf(root, true));
    // Characters above 127 are written as negative integers.
    EXPECT_NE(saved.find(std::string("\xC9\xFF\xFF\xFF", 4)), std::string::npos);  // 0xC9 as -55
}

TEST_F(StationFiles, ABadFileIsRefusedAndLeavesTheStationAsItWas) {
    Desc good{"hub", -1, -1, 0,
              {Desc{"lab", 0, 0, 10, {Desc{"hub", 1, 2, 10, {}}}}, Desc{"lab", 1, 1, 10, {}}}};
    std::string bytes = FileOf(good);
    ASSERT_TRUE(Load(bytes));
    StationNode* first = StationTree::First(model.tree);
    Desc before = Describe(first);
    // Comparing the root's address as well as the description shows that the old nodes were kept,
    // not freed and rebuilt alike.
    auto unchanged = [&](const std::string& what) {
        EXPECT_EQ(StationTree::First(model.tree), first) << what;
        EXPECT_TRUE(Describe(StationTree::First(model.tree)) == before) << what;
    };
    // Tries each proper prefix, from the empty file to one that lacks only the last byte.
    for (size_t length = 0; length < bytes.size(); ++length) {
        EXPECT_FALSE(Load(bytes.substr(0, length))) << length;
        unchanged("cut at " + std::to_string(length));
    }
    struct Case {
        const char* what;
        Desc station;
    };
    const std::string longName(256, 'X');
    // Each case breaks one rule in an otherwise well-formed file. Child port 65,537 would become
    // 1, a real laboratory port, if it were cut to 16 bits before the range check. In the case of
    // the child's own port, the first laboratory's port 0 already holds its link to the hub.
    const Case cases[] = {
        {"parent port 12", {"hub", -1, -1, 0, {Desc{"lab", 12, 0, 0, {}}}}},
        {"parent port -1", {"hub", -1, -1, 0, {Desc{"lab", -1, 0, 0, {}}}}},
        {"child port 65,536 + 1", {"hub", -1, -1, 0, {Desc{"lab", 0, 65537, 0, {}}}}},
        {"an empty slot of the child", {"hub", -1, -1, 0, {Desc{"lab", 0, 2, 0, {}}}}},
        {"an empty slot of the parent", {"lab", -1, -1, 0, {Desc{"hub", 2, 0, 0, {}}}}},
        {"ports that do not fit", {"hub", -1, -1, 0, {Desc{"panel", 0, 0, 0, {}}}}},
        {"a parent port used twice", {"hub", -1, -1, 0, {Desc{"lab", 0, 0, 0, {}}, Desc{"lab", 0, 1, 0, {}}}}},
        {"the child's own port used again",
         {"hub", -1, -1, 0, {Desc{"lab", 0, 0, 0, {Desc{"lab", 0, 0, 0, {}}}}}}},
        {"a name too long", {"hub", -1, -1, 0, {Desc{longName, 0, 0, 0, {}}}}},
        {"an unknown root", {"nope", -1, -1, 0, {}}},
    };
    for (const Case& k : cases) {
        messages().clear();
        EXPECT_FALSE(Load(FileOf(k.station))) << k.what;
        unchanged(k.what);
        // These refusals are silent, the unknown root included; only an unknown child's name
        // brings up a message.
        EXPECT_TRUE(messages().empty()) << k.what;
    }
    // An unknown child's name is shown in upper case; 255 characters still read.
    for (const std::string& name : {std::string("nope"), std::string(255, 'y')}) {
        messages().clear();
        EXPECT_FALSE(Load(FileOf({"hub", -1, -1, 0, {Desc{name, 0, 0, 0, {}}}})));
        std::string upper = name;
        for (char& c : upper) c = framework::ToUpper(c);
        ASSERT_EQ(messages().size(), 1u);
        // The text is cut to 255 characters: the words before the name take 33, so of the 255
        // letters only 222 are shown.
        EXPECT_EQ(messages()[0], ("Failed to find module with name: " + upper).substr(0, 255));
        unchanged(name);
    }
    Items noEnd, empty, other;
    // `noEnd` closes the child list but not the station, `empty` opens a list that holds no child,
    // and `other` has a differently spelled marker where a list or an end should come.
    noEnd.Matrix().Str("HUB").Int(0).Str("#BChild").Str("LAB").Int(0).Int(0).Int(0).Str("#EChild");
    empty.Matrix().Str("HUB").Int(0).Str("#BChild").Str("#EChild").Str("#EChild");
    other.Matrix().Str("HUB").Int(0).Str("#BCHILD");
    for (const Items* bad : {&noEnd, &empty, &other}) {
        EXPECT_FALSE(Load(bad->bytes));
        unchanged("markers");
    }
}

TEST_F(StationFiles, AFailureWhileRebuildingFreesWhatWasBuilt) {
    ASSERT_TRUE(Load(FileOf({"lab", -1, -1, 0, {}})));
    // The hub's copy takes a matrix for each of its 6 ports, each laboratory 2: the 8th is
    // the first laboratory's second port.
    engine_watch::Reset();
    // Seven matrices succeed and the eighth fails, when the hub is already built and the first
    // laboratory half done.
    engine_watch::FailAfter(engine_watch::kMatrix, 7);
    EXPECT_FALSE(Load(FileOf({"hub", -1, -1, 0, {Desc{"lab", 0, 0, 0, {Desc{"lab", 1, 0, 0, {}}}}}})));
    // Unlike a refused file, a failure this late costs the old station too: the tree ends up
    // empty, with neither the old laboratory nor a partial hub.
    EXPECT_EQ(StationTree::First(model.tree), nullptr);
    engine_watch::Reset();
    EXPECT_TRUE(Load(FileOf({"hub", -1, -1, 0, {Desc{"lab", 0, 0, 0, {Desc{"lab", 1, 0, 0, {}}}}}})));
    EXPECT_EQ(Count(), 3);
}

// Records what it is told, with the state of the module's clump at that moment.
struct Watcher : station::StationWatcher {
    std::vector<std::string> told;
    void StationReplacing() override { told.push_back("replacing"); }
    void ModuleFreeing(ModuleInstance* m) override {
        // The clump's tag is read during the call, so " gone" would appear in the list if the
        // clump no longer carried the module root's tag.
        told.push_back(std::to_string(m->state) + (RwGetClumpTag(m->portSet.clump) == station::kModuleRootTag ? "" : " gone"));
    }
};

TEST_F(StationFiles, WatchersHearOfEachModuleBeforeItsClumpsGo) {
    ASSERT_TRUE(Load(FileOf({"hub", -1, -1, 1, {Desc{"lab", 0, 0, 2, {Desc{"hub", 1, 2, 3, {}}}}, Desc{"lab", 1, 1, 4, {}}}})));
    Watcher watcher;
    // Added after the first load, so the list holds only what the replacement causes.
    model.AddWatcher(&watcher);
    ASSERT_TRUE(Load(FileOf({"lab", -1, -1, 5, {}})));
    // The chain is the reverse of the file's; children go before their parents.
    EXPECT_EQ(watcher.told, (std::vector<std::string>{"replacing", "4", "3", "2", "1"}));
    watcher.told.clear();
    // A file that is refused must not even announce a replacement.
    EXPECT_FALSE(Load("bad"));
    EXPECT_TRUE(watcher.told.empty());
    // The watcher is local to this test and dies before TearDown destroys the model, so it has to
    // be taken off the list first.
    model.RemoveWatcher(&watcher);
}

TEST_F(StationFiles, AFailedSaveLeavesTheOldFileWhole) {
    folder.Write("old.kvs", "old station");
    StationNode* root = station::AddModuleNode(model.tree, nullptr);
    ASSERT_TRUE(model.catalogue[0].CopyTo(station::NodeModule(root)));
    // A child without its docking link cannot be written.
    StationNode* loose = station::AddModuleNode(model.tree, root);
    ASSERT_TRUE(model.catalogue[1].CopyTo(station::NodeModule(loose)));
    EXPECT_FALSE(model.SaveStation(Path("old.kvs").c_str()));
    EXPECT_EQ(folder.Read("old.kvs"), "old station");
    // A temporary or partial file left by the failed save would raise this count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 5);  // 4 shapes and the old file
    // With the unlinked child gone, the same save to the same path succeeds and replaces the old
    // contents.
    model.FreeStationModules(loose, 1);
    ASSERT_TRUE(model.SaveStation(Path("old.kvs").c_str()));
    EXPECT_EQ(folder.Read("old.kvs"), (Items{}.Matrix().Str("HUB").Int(0).Str("#EChild").bytes));
    // A tree without a root and a null tree are both refused.
    station::StationTree empty{};
    EXPECT_FALSE(station::SaveStationFile(&empty, Path("none.kvs").c_str()));
    EXPECT_FALSE(station::SaveStationFile(nullptr, Path("none.kvs").c_str()));
}

}  // namespace
