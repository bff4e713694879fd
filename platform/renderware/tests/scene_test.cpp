// Scenes: which clumps they hold, the visit of every clump, and who owns what.
#include <gtest/gtest.h>

#include <vector>

#include "platform/renderware/rwl20.h"

namespace {

RwClump* Tagged(int tag) {
    RwModelBegin();
    RwClumpBegin();
    RwTag(tag);
    RwClump* c = RwClumpEnd();
    RwModelEnd();
    return c;
}

struct Visit {
    std::vector<int> tags;
    int stopAt = 0;
};

RwClump* Record(RwClump* c, void* data) {
    auto* v = static_cast<Visit*>(data);
    v->tags.push_back(RwGetClumpTag(c));
    return RwGetClumpTag(c) == v->stopAt ? nullptr : c;
}

}  // namespace

TEST(Scene, VisitsEveryClumpAndItsChildrenDepthFirst) {
    RwScene* scene = RwCreateScene();
    RwClump* a = Tagged(1);
    RwClump* b = Tagged(5);
    RwAddChildToClump(a, Tagged(2));
    RwAddChildToClump(RwGetFirstChildClump(a), Tagged(3));
    RwAddChildToClump(a, Tagged(4));
    ASSERT_TRUE(RwAddClumpToScene(scene, a));
    ASSERT_TRUE(RwAddClumpToScene(scene, b));
    Visit all;
    RwForAllClumpsInScene(scene, Record, &all);
    EXPECT_EQ(all.tags, (std::vector<int>{1, 2, 3, 4, 5}));
    Visit some;
    some.stopAt = 3;
    RwForAllClumpsInScene(scene, Record, &some);
    EXPECT_EQ(some.tags, (std::vector<int>{1, 2, 3}));
    // Only top-level clumps join a scene.
    EXPECT_EQ(RwAddClumpToScene(scene, RwGetFirstChildClump(a)), nullptr);
    RwDestroyClump(a);  // leaves the scene as it goes
    Visit rest;
    RwForAllClumpsInScene(scene, Record, &rest);
    EXPECT_EQ(rest.tags, (std::vector<int>{5}));
    RwDestroyClump(b);
    RwDestroyScene(scene);
}

TEST(Scene, AClumpIsInOneSceneAndOutlivesIt) {
    RwScene* first = RwCreateScene();
    RwScene* second = RwCreateScene();
    RwClump* c = Tagged(7);
    RwAddClumpToScene(first, c);
    RwAddClumpToScene(second, c);  // moves
    Visit v;
    RwForAllClumpsInScene(first, Record, &v);
    EXPECT_TRUE(v.tags.empty());
    RwForAllClumpsInScene(second, Record, &v);
    EXPECT_EQ(v.tags, (std::vector<int>{7}));
    // Attaching a scene's clump to a parent takes it out of the scene.
    RwClump* parent = Tagged(8);
    RwAddChildToClump(parent, c);
    v.tags.clear();
    RwForAllClumpsInScene(second, Record, &v);
    EXPECT_TRUE(v.tags.empty());
    RwRemoveChildFromClump(c);
    RwAddClumpToScene(second, c);
    // The scene goes with its lights; its clumps stay with their owners.
    RwLight* light = RwCreateLight(rwDIRECTIONAL, 0, 0, -1, 1);
    ASSERT_TRUE(RwAddLightToScene(second, light));
    EXPECT_TRUE(RwDestroyScene(second));
    EXPECT_EQ(RwGetClumpTag(c), 7);
    EXPECT_EQ(RwRemoveClumpFromScene(c), nullptr);  // in no scene now
    EXPECT_TRUE(RwAddClumpToScene(first, c));
    RwDestroyClump(c);
    RwDestroyClump(parent);
    // A light removed from its scene is the caller's to destroy.
    RwLight* kept = RwCreateLight(rwDIRECTIONAL, 1, 0, 0, 0.5f);
    RwAddLightToScene(first, kept);
    EXPECT_EQ(RwRemoveLightFromScene(kept), kept);
    RwDestroyScene(first);
    EXPECT_TRUE(RwDestroyLight(kept));
    EXPECT_EQ(RwCreateLight(rwDIRECTIONAL, 0, 0, 0, 1), nullptr);
    EXPECT_EQ(RwCreateLight(2, 0, 0, 1, 1), nullptr);
}
