#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "station/docking_tree.h"

using station::StationNode;
using station::StationTree;

namespace {

// A plain tree to walk independently: node i has its children in `children[i]`, in chain
// order; roots are the top-level chain.
struct PlainTree {
    std::vector<std::vector<int>> children;
    std::vector<int> roots;
    std::vector<int> PreOrder() const {
        std::vector<int> order;
        std::function<void(int)> visit = [&](int n) {
            order.push_back(n);
            for (int c : children[static_cast<size_t>(n)]) visit(c);
        };
        for (int r : roots) visit(r);
        return order;
    }
};

int Id(const StationNode* node) { return *static_cast<const int32_t*>(const_cast<StationNode*>(node)->Payload()); }

class Tree : public ::testing::Test {
protected:
    void SetUp() override { holder = StationTree::CreateHolder(); }
    void TearDown() override { StationTree::Free(holder); }

    // A node whose payload is its number; the plain tree mirrors the insertion.
    StationNode* Child(StationNode* parent, int parentId) {
        int32_t id = static_cast<int32_t>(plain.children.size());
        plain.children.emplace_back();
        StationNode* node = StationTree::AddChild(holder, parent, sizeof id, &id);
        if (parent)
            plain.children[static_cast<size_t>(parentId)].insert(plain.children[static_cast<size_t>(parentId)].begin(), id);
        else
            plain.roots.push_back(id);
        nodes.push_back(node);
        return node;
    }
    std::vector<int> Walk() const {
        std::vector<int> order;
        for (StationNode* n = StationTree::First(holder); n; n = StationTree::Next(n)) order.push_back(Id(n));
        return order;
    }

    StationTree* holder = nullptr;
    PlainTree plain;
    std::vector<StationNode*> nodes;
};

TEST_F(Tree, PreOrderWalkMatchesAPlainWalk) {
    StationNode* root = Child(nullptr, -1);
    StationNode* a = Child(root, 0);
    StationNode* b = Child(root, 0);
    StationNode* c = Child(root, 0);
    StationNode* deep = c;
    int deepId = 3;
    for (int i = 0; i < 4; ++i) {
        deep = Child(deep, deepId);
        deepId = Id(deep);
    }
    Child(b, 2);
    Child(b, 2);
    Child(a, 1);
    Child(nullptr, -1);
    EXPECT_EQ(Walk(), plain.PreOrder());
    // The child chain is C, B, A; the walk climbs out of the depth-4 only child to B.
    EXPECT_EQ(root->firstChild, c);
    EXPECT_EQ(c->next, b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(deep->depth, 5);
    EXPECT_EQ(StationTree::Next(deep), b);

    std::vector<int> order = plain.PreOrder();
    const int count = static_cast<int>(order.size());
    struct Case {
        int n;
        int expected;  // -1: null
    };
    const Case cases[] = {{0, -1}, {-3, -1}, {1, order[0]}, {2, order[1]}, {count, order.back()}, {count + 1, -1}};
    for (const Case& k : cases) {
        StationNode* node = StationTree::Nth(holder, k.n);
        EXPECT_EQ(node ? Id(node) : -1, k.expected) << k.n;
    }
    // Nothing is expanded: the visible walk is the top-level chain.
    EXPECT_EQ(StationTree::Count(holder), 2);
    root->expanded = 1;
    EXPECT_EQ(StationTree::Count(holder), 5);
    EXPECT_EQ(StationTree::CountLevel(root), 3);
    EXPECT_EQ(StationTree::CountLevel(b), 2);
    EXPECT_EQ(Id(StationTree::NthVisible(holder, 3)), 2);
}

TEST_F(Tree, NextWithinStaysBelowTheStopDepthAndNeverRevisits) {
    StationNode* root = Child(nullptr, -1);
    StationNode* a = Child(root, 0);
    StationNode* b = Child(root, 0);
    Child(a, 1);
    StationNode* bb = Child(b, 2);
    Child(bb, Id(bb));
    int top = Id(Child(nullptr, -1));
    // From B at depth 1: B's subtree, then its next sibling A with its subtree, then the end.
    std::vector<int> expected;
    std::vector<int> all = plain.PreOrder();
    bool in = false;
    for (int id : all) {
        if (id == Id(b)) in = true;
        if (id == top) break;  // the second top-level node lies above the stop depth
        if (in) expected.push_back(id);
    }
    std::vector<int> seen;
    for (StationNode* n = b; n; n = StationTree::NextWithin(n, 1)) {
        ASSERT_LT(seen.size(), all.size());
        seen.push_back(Id(n));
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(Tree, RemovingRepairsEveryLink) {
    StationNode* root = Child(nullptr, -1);
    StationNode* a = Child(root, 0);
    StationNode* b = Child(root, 0);
    StationNode* c = Child(root, 0);
    Child(c, 3);
    // The head child goes: B becomes the head with the parent as its back link.
    StationTree::Remove(holder, c);
    EXPECT_EQ(root->firstChild, b);
    EXPECT_EQ(b->back, root);
    EXPECT_EQ(b->next, a);
    // A middle of a chain, and the last top-level node after a sibling.
    StationNode* top2 = StationTree::AddSibling(holder, nullptr, 0, nullptr);
    StationNode* top3 = StationTree::AddSibling(holder, root, 0, nullptr);
    EXPECT_EQ(root->next, top3);
    EXPECT_EQ(top3->next, top2);
    EXPECT_EQ(top2->back, top3);
    StationTree::Remove(holder, top3);
    EXPECT_EQ(root->next, top2);
    EXPECT_EQ(top2->back, root);
    StationTree::Remove(holder, top2);
    StationTree::Remove(holder, root);
    EXPECT_EQ(StationTree::First(holder), nullptr);
    EXPECT_EQ(StationTree::Count(holder), 0);
    // A null payload is zeroed; null holders and nodes do nothing.
    StationNode* zero = StationTree::AddChild(holder, nullptr, 64, nullptr);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->depth, 0);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(static_cast<unsigned char*>(zero->Payload())[i], 0);
    EXPECT_EQ(StationTree::AddChild(nullptr, zero, 4, nullptr), nullptr);
    EXPECT_EQ(StationTree::Next(nullptr), nullptr);
    StationTree::Remove(nullptr, zero);
}

}  // namespace
