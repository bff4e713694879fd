/*
 * Loads module models from small shape texts and checks the clump tree and port table that come
 * out. Loading turns tagged child clumps into ports, then adds a hidden selection box and a hidden
 * marker for each port; data attached to the clumps leads back to the owning module or port.
 * Copies must get ports and markers of their own, and a failed load must leave nothing behind. The
 * instances are locals of the test bodies, so they are destroyed before the fixture's TearDown
 * closes the engine.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_fixture.h"
#include "station/module_instance.h"

using namespace model_test;
using station::ModuleInstance;
using station::ModulePort;
using station::PortSet;

namespace {

class Modules : public ModelTest {
protected:
    // Finds direct children with a tag, in the order the engine lists them. The tests match
    // markers to ports by that order, so marker i is expected to belong to port i.
    static std::vector<RwClump*> ChildrenTagged(RwClump* root, int tag) {
        std::vector<RwClump*> found;
        for (RwClump* c = RwGetFirstChildClump(root); c; c = RwGetNextClump(c))
            if (RwGetClumpTag(c) == tag) found.push_back(c);
        return found;
    }
};

// Tags 1024 and -1056 are ports at x 1 and -1, and 1010 is the child that sizes the selection box.
// Tag 5 is an ordinary child that loading must leave alone.
const char kTaggedChildren[] =
    "clumpbegin\n"
    "  block 2 1 1\n"
    "  clumpbegin\n    tag 1024\n    transform 1 0 0 0  0 1 0 0  0 0 1 0  1 0 0 1\n  clumpend\n"
    "  clumpbegin\n    tag -1056\n    transform 1 0 0 0  0 1 0 0  0 0 1 0  -1 0 0 1\n  clumpend\n"
    "  clumpbegin\n    tag 5\n    block 0.1 0.1 0.1\n  clumpend\n"
    "  clumpbegin\n    tag 1010\n    transform 1 0 0 0  0 1 0 0  0 0 1 0  1 2 3 1\n    block 0.4 0.6 0.8\n  clumpend\n"
    "clumpend\n";

TEST_F(Modules, PortClumpsBecomePortsAndTheBoxChildSizesTheSelectionBox) {
    WriteShape("m.txt", kTaggedChildren);
    ModuleInstance m;
    ASSERT_TRUE(m.Load(Type("m.txt")));
    RwClump* root = m.portSet.clump;
    EXPECT_EQ(RwGetClumpTag(root), station::kModuleRootTag);
    // The root's data leads to the module, while a marker's leads to its port, as checked further
    // down with the same function.
    EXPECT_EQ(station::ModuleOfClump(root), &m);
    ASSERT_NE(m.portSet.ports[0], nullptr);
    ASSERT_NE(m.portSet.ports[1], nullptr);
    EXPECT_EQ(m.portSet.ports[0]->code, 1024);
    EXPECT_EQ(m.portSet.ports[1]->code, -1056);
    for (int i = 2; i < station::kPortSlots; ++i) EXPECT_EQ(m.portSet.ports[i], nullptr);
    EXPECT_EQ(ChildrenTagged(root, 5).size(), 1u);
    // The port clumps are taken out of the model once their ports are made, unlike the child
    // tagged 5.
    EXPECT_TRUE(ChildrenTagged(root, 1024).empty());
    EXPECT_TRUE(ChildrenTagged(root, -1056).empty());
    // The box takes the tagged child's size at its origin, which is not its centre.
    std::vector<RwClump*> boxes = ChildrenTagged(root, station::kSelectionBoxTag);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(RwGetClumpState(boxes[0]), station::kClumpHidden);
    RwV3d low{}, high{};
    RwGetClumpWorldBBox(boxes[0], &low, &high);
    // The child sits at (1, 2, 3) with sides 0.4, 0.6 and 0.8, so half a side goes each way: x
    // runs from 1 - 0.2 to 1 + 0.2.
    const float expectedLow[3] = {0.8f, 1.7f, 2.6f}, expectedHigh[3] = {1.2f, 2.3f, 3.4f};
    const float gotLow[3] = {low.x, low.y, low.z}, gotHigh[3] = {high.x, high.y, high.z};
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(gotLow[a], expectedLow[a], 1e-5) << a;
        EXPECT_NEAR(gotHigh[a], expectedHigh[a], 1e-5) << a;
    }
    // A hidden marker at each port, whose block names that port.
    std::vector<RwClump*> markers = ChildrenTagged(root, station::kPortMarkerTag);
    ASSERT_EQ(markers.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(station::ModuleOfClump(markers[static_cast<size_t>(i)]), m.portSet.ports[i]);
        EXPECT_EQ(station::PortIndexOfClump(markers[static_cast<size_t>(i)]), i);
        EXPECT_EQ(RwGetClumpState(markers[static_cast<size_t>(i)]), station::kClumpHidden);
        RwV3d origin{};
        RwGetClumpOrigin(markers[static_cast<size_t>(i)], &origin);
        EXPECT_NEAR(origin.x, i == 0 ? 1 : -1, 1e-6);
        // Every port is turned to orientation 0: its X and Y axes negated against the clump's.
        EXPECT_EQ(m.portSet.ports[i]->orientation, 0);
        Mat frame = FromEngine(m.portSet.ports[i]->frame);
        // Elements 0, 5 and 10 are the diagonal. The port's own transform has no rotation, so -1,
        // -1, 1 is a half turn about Z.
        EXPECT_EQ(frame[0], -1);
        EXPECT_EQ(frame[5], -1);
        EXPECT_EQ(frame[10], 1);
    }
}

TEST_F(Modules, WithoutABoxChildTheRootSizesTheBoxAndAModelWithoutPortsLoads) {
    // The block is moved by 0.5, but the box takes just its size and runs from -1 to 1 in x.
    WriteShape("plain.txt", "clumpbegin\n  translate 0.5 0 0\n  block 2 1 4\nclumpend\n");
    ModuleInstance m;
    ASSERT_TRUE(m.Load(Type("plain.txt")));
    for (ModulePort* p : m.portSet.ports) EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(ChildrenTagged(m.portSet.clump, station::kPortMarkerTag).empty());
    std::vector<RwClump*> boxes = ChildrenTagged(m.portSet.clump, station::kSelectionBoxTag);
    ASSERT_EQ(boxes.size(), 1u);
    RwV3d low{}, high{};
    RwGetClumpWorldBBox(boxes[0], &low, &high);
    EXPECT_NEAR(high.x - low.x, 2, 1e-5);
    EXPECT_NEAR(high.y - low.y, 1, 1e-5);
    EXPECT_NEAR(high.z - low.z, 4, 1e-5);
    EXPECT_NEAR(low.x, -1, 1e-5);  // centred on the root's origin
    // The type names no far model, so no second port set is made.
    EXPECT_EQ(m.farPortSet, nullptr);
}

TEST_F(Modules, AModelWithMoreThanTwelvePortsIsRefused) {
    // Twelve fills the port table exactly and thirteen is the first count over it.
    for (int ports : {12, 13}) {
        std::string text = "clumpbegin\n  block 1 1 1\n";
        for (int i = 0; i < ports; ++i) text += "  clumpbegin\n    tag " + std::to_string(1024 + i) + "\n  clumpend\n";
        WriteShape("many.txt", text + "clumpend\n");
        PortSet set;
        EXPECT_EQ(set.LoadClump(win32::WindowsPath(folder / "many.txt").c_str()), ports == 12) << ports;
        // A refused load must also undo the ports it had already entered before the count was
        // exceeded.
        if (ports == 13) {
            EXPECT_EQ(set.clump, nullptr);
            for (ModulePort* p : set.ports) EXPECT_EQ(p, nullptr);
        }
    }
}

TEST_F(Modules, CopiesHaveMarkersOfTheirOwnPorts) {
    WriteShape("m.txt", kTaggedChildren);
    ModuleInstance prototype;
    // The same file serves as near and far model, so both port sets of a copy have two ports to
    // compare.
    ASSERT_TRUE(prototype.Load(Type("m.txt", "m.txt")));
    {
        // The inner scope destroys both copies before the prototype is checked again below.
        ModuleInstance first, second;
        ASSERT_TRUE(prototype.CopyTo(&first));
        ASSERT_TRUE(prototype.CopyTo(&second));
        for (ModuleInstance* copy : {&first, &second}) {
            EXPECT_EQ(station::ModuleOfClump(copy->portSet.clump), copy);
            EXPECT_EQ(station::ModuleOfClump(copy->farPortSet->clump), copy);
            for (PortSet* set : {&copy->portSet, copy->farPortSet}) {
                std::vector<RwClump*> markers = ChildrenTagged(set->clump, station::kPortMarkerTag);
                ASSERT_EQ(markers.size(), 2u);
                for (int i = 0; i < 2; ++i) {
                    EXPECT_EQ(station::ModuleOfClump(markers[static_cast<size_t>(i)]), set->ports[i]);
                    EXPECT_EQ(set->ports[i]->moduleClump, set->clump);
                }
            }
            // Ports of the far set are found as well as those of the near one. A port of another
            // instance gives -1, even though it has the same position in its own set.
            EXPECT_EQ(copy->PortIndex(copy->farPortSet->ports[1]), 1);
            EXPECT_EQ(copy->PortIndex(prototype.portSet.ports[1]), -1);
        }
        EXPECT_NE(first.portSet.ports[0], second.portSet.ports[0]);
    }
    // The prototype's markers keep their blocks after the copies are gone.
    std::vector<RwClump*> markers = ChildrenTagged(prototype.portSet.clump, station::kPortMarkerTag);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(station::ModuleOfClump(markers[1]), prototype.portSet.ports[1]);
    EXPECT_EQ(station::PortIndexOfClump(markers[1]), 1);
}

TEST_F(Modules, AFailedFarModelLoadLeavesNothingAndTheNextUseTriesAgain) {
    WriteShape("m.txt", kTaggedChildren);
    station::ModuleDescriptor* type = Type("m.txt", "far.txt");
    ModuleInstance prototype;
    // Sets the type without calling Load(), so CopyTo() has to load the models itself on first
    // use.
    prototype.descriptor = type;
    ModuleInstance copy;
    EXPECT_FALSE(prototype.CopyTo(&copy));
    // The near model could be loaded, but it is released again when the far one fails, so the
    // prototype is not left half loaded.
    EXPECT_EQ(prototype.portSet.clump, nullptr);
    EXPECT_EQ(prototype.farPortSet, nullptr);
    EXPECT_EQ(copy.portSet.clump, nullptr);
    EXPECT_FALSE(prototype.CopyTo(&copy));
    // Once the file exists the same two instances succeed, which shows that the earlier failures
    // are not remembered.
    WriteShape("far.txt", kTaggedChildren);
    ASSERT_TRUE(prototype.CopyTo(&copy));
    EXPECT_NE(copy.farPortSet, nullptr);
    EXPECT_EQ(copy.descriptor, type);
}

TEST_F(Modules, StateIsOneLittleEndianIntegerOfWhichSixteenBitsAreKept) {
    ModuleInstance m;
    m.state = -2;
    std::string path = win32::WindowsPath(folder / "state.bin");
    RwStream* out = RwOpenStream(path.c_str(), rwSTREAMWRITE);
    ASSERT_TRUE(m.WriteState(out));
    // Closing the stream finishes the file before its bytes are read back.
    RwCloseStream(out);
    // In two's complement -2 is FFFFFFFE, stored lowest byte first.
    EXPECT_EQ(folder.Read("state.bin"), std::string("\xFE\xFF\xFF\xFF", 4));
    // The bytes make 0x0001000A. Keeping the low sixteen bits leaves 0x000A, which is 10. The
    // length is given because the string contains zero bytes.
    folder.Write("state.bin", std::string("\x0A\x00\x01\x00", 4));  // 65,546
    RwStream* in = RwOpenStream(path.c_str(), rwSTREAMREAD);
    ASSERT_TRUE(m.ReadState(in));
    EXPECT_EQ(m.state, 10);
    // The four bytes are used up, so a second read must report failure.
    EXPECT_FALSE(m.ReadState(in));
    RwCloseStream(in);
}

}  // namespace
