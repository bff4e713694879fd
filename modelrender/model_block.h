// The model block: the "poly" chunk of a scene file, checked before every use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/win32/types.h"

namespace kx3d {

constexpr uint32_t kVisible = 0x1;
constexpr uint32_t kDirty = 0x2;
constexpr uint32_t kAnimated = 0x4;
constexpr uint32_t kPlaying = 0x10000;
constexpr uint32_t kFinished = 0x20000;
constexpr uint32_t kLooping = 0x40000;
constexpr uint32_t kPingPong = 0x80000;
constexpr uint32_t kBackwards = 0x100000;

constexpr int32_t kMaxPolygonVertices = 50;
constexpr size_t kHeaderBytes = 24;
constexpr size_t kRecordHeaderBytes = 72;
constexpr size_t kLibrarySlot = 20;

// The block's fields are little-endian and need not be aligned.
inline uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline int32_t LoadI32(const uint8_t* p) { return static_cast<int32_t>(LoadU32(p)); }
inline void StoreU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline double LoadF64(const uint8_t* p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

// One polygon record, addressed inside the locked block.
struct Record {
    uint8_t* p;
    uint32_t flags() const { return LoadU32(p + 4); }
    void setFlags(uint32_t f) { StoreU32(p + 4, f); }
    int32_t frameCount() const { return LoadI32(p + 8); }
    int32_t currentFrame() const { return LoadI32(p + 12); }
    void setCurrentFrame(int32_t f) { StoreU32(p + 12, static_cast<uint32_t>(f)); }
    int32_t frameHeight() const { return LoadI32(p + 16); }
    uint32_t frameDuration() const { return LoadU32(p + 20); }
    uint32_t startTime() const { return LoadU32(p + 24); }
    void setStartTime(uint32_t t) { StoreU32(p + 24, t); }
    int32_t textureId() const { return LoadI32(p + 28); }
    int32_t refSlot(int i) const { return LoadI32(p + 32 + 12 * i); }
    int32_t refU(int i) const { return LoadI32(p + 36 + 12 * i); }
    int32_t refV(int i) const { return LoadI32(p + 40 + 12 * i); }
    int32_t vertexCount() const { return LoadI32(p + 68); }
    int32_t vertex(int i) const { return LoadI32(p + 72 + 4 * i); }
    uint32_t animId() const { return flags() >> 24; }
};

// A locked, checked model block. Valid only while it lives; unlocks on destruction.
class ModelLock {
public:
    explicit ModelLock(win32::HGLOBAL model);
    ~ModelLock();
    ModelLock(const ModelLock&) = delete;
    ModelLock& operator=(const ModelLock&) = delete;

    // False when the block could not be locked or does not hold a sound model.
    bool ok() const { return ok_; }
    uint8_t* base() const { return base_; }
    int32_t vertexCount() const { return LoadI32(base_ + 4); }
    int32_t recordCount() const { return LoadI32(base_ + 8); }
    const uint8_t* vertices() const { return base_ + kHeaderBytes; }
    uint32_t librarySlot() const { return LoadU32(base_ + kLibrarySlot); }
    void setLibrarySlot(uint32_t key) { StoreU32(base_ + kLibrarySlot, key); }

    // Walks the records in order: f(Record&) for each.
    template <typename F>
    void ForEach(F f) {
        uint64_t at = LoadU32(base_);
        for (int32_t i = 0; i < recordCount(); ++i) {
            Record r{base_ + at};
            if (!f(r)) return;
            at += LoadU32(r.p);
        }
    }
    // The first animated record with this id, or a record with a null pointer.
    Record FindAnimation(uint32_t id);

private:
    win32::HGLOBAL handle_;
    uint8_t* base_ = nullptr;
    bool ok_ = false;
};

// Every offset, count and index of the block checked against its size.
bool ModelFits(const uint8_t* base, size_t size);

}  // namespace kx3d
