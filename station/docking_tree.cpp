/*
 * Keeps an ordered tree in which a single back link serves both to unlink a node and to climb to
 * its parent. Every insertion must therefore set the depth along with the links, since Parent and
 * Remove compare depths to tell a parent from a sibling. The walks hold no state of their own:
 * each step is worked out from the current node, so a node must not be removed before its
 * successor has been fetched.
 */
#include "station/docking_tree.h"

#include <cstring>

#include "framework/utility.h"

namespace station {
namespace {

StationNode* NewNode(uint16_t size, const void* payload) {
    // Header and payload share one block, so a single FreePtr releases both. Links, depth and the
    // expanded flag are not set here; the code counts on AllocPtr returning zeroed memory.
    auto* node = static_cast<StationNode*>(framework::AllocPtr(static_cast<uint32_t>(sizeof(StationNode) + size)));
    if (!node) return nullptr;
    node->payloadSize = size;
    if (payload) std::memcpy(node->Payload(), payload, size);
    return node;
}

StationNode* Parent(const StationNode* node) {
    // Siblings share a depth, so the first node behind with a different one is the parent. From
    // the top level the walk ends at null.
    StationNode* back = node->back;
    while (back && back->depth == node->depth) back = back->back;
    return back;
}

// The successor of a node whose children are not entered: its next sibling, or the next
// sibling of the nearest ancestor that has one, never climbing above `stopDepth` (-1: none).
StationNode* Climb(const StationNode* node, int32_t stopDepth) {
    while (node) {
        // If A has children B and C, and D is B's only child, climbing from D goes up to B and
        // returns C. At the stop depth the next link is returned even when null, which ends the
        // walk.
        if (node->next || node->depth == 0 || node->depth == stopDepth) return node->next;
        node = Parent(node);
    }
    return nullptr;
}

}  // namespace

StationTree* StationTree::CreateHolder() { return static_cast<StationTree*>(framework::AllocPtr(sizeof(StationTree))); }

StationNode* StationTree::AddSibling(StationTree* holder, StationNode* node, uint16_t size, const void* payload) {
    if (!holder) return nullptr;
    StationNode* added = NewNode(size, payload);
    if (!added) return nullptr;
    if (!node) {
        node = holder->first;
        while (node && node->next) node = node->next;
        if (!node) {
            // The first node of an empty tree keeps the zero depth and null back link it was
            // allocated with.
            holder->first = added;
            return added;
        }
    }
    added->depth = node->depth;
    added->back = node;
    added->next = node->next;
    if (node->next) node->next->back = added;
    node->next = added;
    return added;
}

StationNode* StationTree::AddChild(StationTree* holder, StationNode* parent, uint16_t size, const void* payload) {
    if (!holder) return nullptr;
    if (!parent) return AddSibling(holder, nullptr, size, payload);
    StationNode* added = NewNode(size, payload);
    if (!added) return nullptr;
    added->depth = static_cast<uint16_t>(parent->depth + 1);
    added->back = parent;
    added->next = parent->firstChild;
    // The old head's back link named the parent and must now name its new sibling. Otherwise
    // removing the old head would overwrite firstChild and lose the added node.
    if (added->next) added->next->back = added;
    parent->firstChild = added;
    return added;
}

void StationTree::Remove(StationTree* holder, StationNode* node) {
    if (!holder || !node) return;
    StationNode* back = node->back;
    // No back link means the first top-level node, a different depth means the head of a child
    // chain, and an equal depth means a previous sibling.
    if (!back)
        holder->first = node->next;
    else if (back->depth != node->depth)
        back->firstChild = node->next;
    else
        back->next = node->next;
    // The successor inherits the back link, so it names the parent when a head was removed.
    if (node->next) node->next->back = back;
    // Passing the node itself would also free the siblings after it.
    FreeSubtree(node->firstChild);
    framework::FreePtr(node);
}

void StationTree::FreeSubtree(StationNode* first) {
    while (first) {
        // The link is read before the block that holds it is freed.
        StationNode* next = first->next;
        FreeSubtree(first->firstChild);
        framework::FreePtr(first);
        first = next;
    }
}

void StationTree::Free(StationTree* holder) {
    if (!holder) return;
    while (holder->first) Remove(holder, holder->first);
    framework::FreePtr(holder);
}

StationNode* StationTree::First(const StationTree* holder) { return holder ? holder->first : nullptr; }

StationNode* StationTree::Next(const StationNode* node) {
    if (!node) return nullptr;
    return node->firstChild ? node->firstChild : Climb(node, -1);
}

StationNode* StationTree::NextVisible(const StationNode* node) {
    if (!node) return nullptr;
    return node->firstChild && node->expanded ? node->firstChild : Climb(node, -1);
}

StationNode* StationTree::NextWithin(const StationNode* node, uint16_t stopDepth) {
    if (!node) return nullptr;
    // With a stop depth of 3, a childless node of depth 3 without a next sibling gives null
    // instead of moving on to its parent's sibling.
    return node->firstChild ? node->firstChild : Climb(node, stopDepth);
}

StationNode* StationTree::Nth(const StationTree* holder, int32_t n) {
    if (n < 1) return nullptr;
    StationNode* node = First(holder);
    // Each call walks from the start, so fetching every node by number takes quadratic time.
    for (int32_t i = 1; i < n && node; ++i) node = Next(node);
    return node;
}

StationNode* StationTree::NthVisible(const StationTree* holder, int32_t n) {
    if (n < 1) return nullptr;
    StationNode* node = First(holder);
    for (int32_t i = 1; i < n && node; ++i) node = NextVisible(node);
    return node;
}

int32_t StationTree::Count(const StationTree* holder) {
    int32_t count = 0;
    // Nodes under a collapsed parent are not counted, so the result is the highest number
    // NthVisible can find.
    for (StationNode* node = First(holder); node; node = NextVisible(node)) ++count;
    return count;
}

int32_t StationTree::CountLevel(const StationNode* node) {
    if (!node) return 0;
    const StationNode* chain = node->firstChild && node->expanded ? node->firstChild : node;
    int32_t count = 0;
    for (; chain; chain = chain->next) ++count;
    return count;
}

}  // namespace station
