// The station as an ordered tree: the root module is the one top-level node and every module
// docked to a module is a child of its node. The tree is generic: each node carries a payload
// of its own size that the tree copies in and never looks at.
#pragma once

#include <cstdint>

namespace station {

// A node block: this header, then the payload. The back link of the head of a child chain
// is the parent, of any other node its previous sibling; depths tell the two apart.
struct alignas(16) StationNode {
    StationNode* back;
    StationNode* next;
    StationNode* firstChild;
    uint16_t depth;
    int32_t expanded;  // read only by the visible walks
    uint16_t payloadSize;

    void* Payload() { return this + 1; }
};

// The holder of one tree. Every operation takes null holders and nodes and then does nothing.
struct StationTree {
    StationNode* first;

    static StationTree* CreateHolder();
    // After `node` at its depth; with no node, appended at the end of the top-level chain.
    // A null payload leaves the payload zeroed.
    static StationNode* AddSibling(StationTree* holder, StationNode* node, uint16_t size, const void* payload);
    // At the head of the parent's child chain; with no parent, as AddSibling without a node.
    static StationNode* AddChild(StationTree* holder, StationNode* parent, uint16_t size, const void* payload);
    // Unlinks the node and frees it with its whole subtree.
    static void Remove(StationTree* holder, StationNode* node);
    // Frees the chain that starts at `first` and, depth first, all their children.
    static void FreeSubtree(StationNode* first);
    static void Free(StationTree* holder);

    static StationNode* First(const StationTree* holder);
    // Pre-order successor over the whole tree.
    static StationNode* Next(const StationNode* node);
    // The n-th node (from 1) of the pre-order walk.
    static StationNode* Nth(const StationTree* holder, int32_t n);
    // The walk that enters a node's children only when it is expanded.
    static StationNode* NextVisible(const StationNode* node);
    static StationNode* NthVisible(const StationTree* holder, int32_t n);
    static int32_t Count(const StationTree* holder);
    // Pre-order successor that never climbs above `stopDepth`: the climb ends at a node of
    // that depth with its next sibling.
    static StationNode* NextWithin(const StationNode* node, uint16_t stopDepth);
    // The children of an expanded node with children; otherwise the nodes from this one to
    // the end of its own chain.
    static int32_t CountLevel(const StationNode* node);
};

}  // namespace station
