// Movable global memory blocks. A handle is a record that outlives every resize; the
// contents move on each resize, which makes stale pointers fail loudly under the sanitizers.
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/win32/kernel.h"

namespace win32 {

struct GlobalBlock {
    unsigned char* data;
    SIZE_T size;
    UINT lockCount;
    bool moveable;
    bool discardable;
};

namespace {

std::unordered_set<GlobalBlock*>& LiveBlocks() {
    static std::unordered_set<GlobalBlock*> blocks;
    return blocks;
}

std::unordered_map<const void*, GlobalBlock*>& BlockByData() {
    static std::unordered_map<const void*, GlobalBlock*> map;
    return map;
}

bool IsLive(HGLOBAL block) { return block && LiveBlocks().count(block) != 0; }

// Storage is never zero bytes long so that every block has a distinct address.
unsigned char* NewStorage(SIZE_T bytes) {
    return static_cast<unsigned char*>(std::calloc(bytes ? bytes : 1, 1));
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    unsigned char* data = NewStorage(bytes);
    if (!data) return nullptr;
    auto* block = new GlobalBlock{data, bytes, 0, (flags & GMEM_MOVEABLE) != 0,
                                  (flags & GMEM_DISCARDABLE) != 0};
    LiveBlocks().insert(block);
    BlockByData()[data] = block;
    return block;
}

HGLOBAL GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags) {
    if (!IsLive(block)) return nullptr;
    if (flags & GMEM_MODIFY) {
        block->discardable = (flags & GMEM_DISCARDABLE) != 0;
        if (flags & GMEM_MOVEABLE) block->moveable = true;
        return block;
    }
    unsigned char* data = NewStorage(bytes);
    if (!data) return nullptr;
    // New bytes are always zero, whether or not GMEM_ZEROINIT was asked for.
    std::memcpy(data, block->data, bytes < block->size ? bytes : block->size);
    BlockByData().erase(block->data);
    std::free(block->data);
    block->data = data;
    block->size = bytes;
    BlockByData()[data] = block;
    return block;
}

void* GlobalLock(HGLOBAL block) {
    if (!IsLive(block)) return nullptr;
    if (block->moveable && block->lockCount < GMEM_LOCKCOUNT) ++block->lockCount;
    return block->data;
}

BOOL GlobalUnlock(HGLOBAL block) {
    if (!IsLive(block) || block->lockCount == 0) return FALSE;
    --block->lockCount;
    return block->lockCount != 0;
}

HGLOBAL GlobalFree(HGLOBAL block) {
    if (!IsLive(block)) return block;
    LiveBlocks().erase(block);
    BlockByData().erase(block->data);
    std::free(block->data);
    delete block;
    return nullptr;
}

HGLOBAL GlobalHandle(const void* pointer) {
    auto& map = BlockByData();
    auto it = map.find(pointer);
    return it == map.end() ? nullptr : it->second;
}

SIZE_T GlobalSize(HGLOBAL block) { return IsLive(block) ? block->size : 0; }

UINT GlobalFlags(HGLOBAL block) {
    if (!IsLive(block)) return GMEM_INVALID_HANDLE;
    return block->lockCount | (block->discardable ? GMEM_DISCARDABLE : 0);
}

}  // namespace win32
