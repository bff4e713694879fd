// Model block life and the animation exports.
#include "modelrender/model_block.h"

#include "modelrender/kx3dr.h"
#include "modelrender/texture_library.h"
#include "platform/win32/kernel.h"

namespace kx3d {

// Checks model blocks and runs their animations, with the animation state kept inside the block
// itself. Each export locks the block through ModelLock, which runs ModelFits before any record is
// touched, and does nothing if that fails. kx3dInitData ties a texture library to the block and
// kx3dShutData closes it again. In between, kx3dAnimStart stores a start time, kx3dAnimNeedUpdate
// lets FrameAt derive the frame from the clock, and kx3dGetFinishedAnim collects the ends that
// FrameAt has flagged.
bool ModelFits(const uint8_t* base, size_t size) {
    if (size < kHeaderBytes) return false;
    const uint64_t first = LoadU32(base);
    const int32_t vertexCount = LoadI32(base + 4);
    const int32_t recordCount = LoadI32(base + 8);
    if (vertexCount < 0 || recordCount < 1) return false;
    // Computed in 64 bits, so a huge vertex count cannot wrap round to a small size.
    if (kHeaderBytes + 24ull * static_cast<uint64_t>(vertexCount) > size) return false;
    if (first < kHeaderBytes) return false;
    uint64_t at = first;
    for (int32_t i = 0; i < recordCount; ++i) {
        if (at + kRecordHeaderBytes > size) return false;
        const uint8_t* r = base + at;
        const uint32_t recordSize = LoadU32(r);
        const int32_t n = LoadI32(r + 68);
        if (n < 1 || n > kMaxPolygonVertices) return false;
        const uint64_t needed = kRecordHeaderBytes + 4ull * static_cast<uint64_t>(n);
        // A record with 4 vertices needs 72 + 16 = 88 bytes. As the stored size is at least that,
        // the walk always moves forward, and ForEach can later follow the same sizes without
        // checks.
        if (recordSize < needed || at + needed > size) return false;
        for (int j = 0; j < n; ++j) {
            const int32_t index = LoadI32(r + 72 + 4 * j);
            if (index < 0 || index >= vertexCount) return false;
        }
        for (int j = 0; j < 3; ++j) {
            // These are positions in the record's own vertex list, so their limit is n and not
            // vertexCount.
            const int32_t slot = LoadI32(r + 32 + 12 * j);
            if (slot < 0 || slot >= n) return false;
        }
        at += recordSize;
    }
    return true;
}

ModelLock::ModelLock(win32::HGLOBAL model) : handle_(model) {
    base_ = static_cast<uint8_t*>(win32::GlobalLock(model));
    if (!base_) return;
    ok_ = ModelFits(base_, win32::GlobalSize(model));
}

ModelLock::~ModelLock() {
    // Tests base_ and not ok_: a block that was locked but failed the check must be unlocked too.
    if (base_) win32::GlobalUnlock(handle_);
}

// The id is the top byte of the flags, so an id above 255 matches nothing. The result points into
// the locked block and must not outlive this lock.
Record ModelLock::FindAnimation(uint32_t id) {
    Record found{nullptr};
    ForEach([&](Record& r) {
        if ((r.flags() & kAnimated) && r.animId() == id) {
            found = r;
            return false;
        }
        return true;
    });
    return found;
}

namespace {

// The frame a record shows when it starts or is re-based: its current one when valid.
int32_t ValidFrame(const Record& r) {
    const int32_t f = r.currentFrame();
    return f >= 1 && f <= r.frameCount() ? f : 1;
}

// Products and sums wrap as the 32-bit clock does.
uint32_t Wrap(int64_t frames, uint32_t duration, uint32_t clock) {
    // A negative frame count moves the start into the past: frame 3 at 100 per frame and clock
    // 5000 gives -2 frames and a start of 4800, from which a forward animation is at frame 3
    // again.
    return static_cast<uint32_t>(frames) * duration + clock;
}

// The frame a playing record shows at this clock; updates its flags as it ends or turns.
int32_t FrameAt(Record& r, uint32_t clock) {
    const int64_t n = r.frameCount();
    const uint32_t duration = r.frameDuration();
    uint32_t flags = r.flags();
    if (n < 1 || duration == 0) return r.currentFrame();  // nothing sound to step
    // The unsigned difference stays right when the clock has wrapped since the start.
    const uint64_t k = (clock - r.startTime()) / duration;
    int64_t f;
    // With 4 frames of 100 and a start of 1000, clock 1250 gives k = 2 and frame 3, or frame 2
    // backwards. The run counts as finished at 1300, as soon as its last frame comes up.
    if (!(flags & kLooping)) {
        f = static_cast<int64_t>(k) + 1;
        if (f >= n) {
            f = n;
            flags = (flags & ~kPlaying) | kFinished;
            // The end frame depends on the direction just run, so it is chosen before a ping-pong
            // turns round for its next start.
            if (flags & kBackwards) f = 1;
            if (flags & kPingPong) flags ^= kBackwards;
        } else if (flags & kBackwards) {
            f = n - f + 1;
        }
    } else if (flags & kPingPong) {
        if (n == 1) {
            f = 1;  // no period to run through
        } else {
            // One period leaves out the repeated end frames: for n = 4 it is 6 long, p runs from 1
            // to 6 and the frames are 1, 2, 3, 4, 3, 2.
            const int64_t p = static_cast<int64_t>(k % static_cast<uint64_t>(2 * n - 2)) + 1;
            if (p >= n) {
                flags |= kBackwards;
                f = 2 * n - p;
            } else {
                flags &= ~kBackwards;
                f = p;
            }
        }
    } else {
        // For n = 4 and k = 5 this gives frame 2, or 3 when running backwards.
        f = static_cast<int64_t>(k % static_cast<uint64_t>(n)) + 1;
        if (flags & kBackwards) f = n - f + 1;
    }
    r.setFlags(flags);
    return static_cast<int32_t>(f);
}

}  // namespace

}  // namespace kx3d

using namespace kx3d;

extern "C" {

uint16_t kx3dInitData(win32::HGLOBAL model, uint32_t clock, win32::HMMIO file, int32_t textureOffset) {
    ModelLock m(model);
    if (!m.ok()) return 0;
    // The new library is opened before the old one is closed, so a failure leaves the block and
    // its present library as they were.
    win32::HGLOBAL library = OpenTextureLibrary(file, textureOffset);
    if (!library) return 0;
    // A library this block still holds would be lost by overwriting its slot.
    if (win32::HGLOBAL old = LibraryForKey(m.librarySlot(), model)) {
        CloseTextureLibrary(old);
        ForgetKey(m.librarySlot());
    }
    const uint32_t key = RegisterLibrary(library, model);
    m.ForEach([&](Record& r) {
        uint32_t flags = r.flags() | kDirty;
        r.setFlags(flags);
        if ((flags & kAnimated) && (flags & kPlaying)) {
            const int32_t f = ValidFrame(r);
            r.setCurrentFrame(f);
            r.setStartTime(Wrap(1 - static_cast<int64_t>(f), r.frameDuration(), clock));
        }
        return true;
    });
    m.setLibrarySlot(key);
    return 1;
}

void kx3dShutData(win32::HGLOBAL model) {
    ModelLock m(model);
    if (!m.ok()) return;
    const uint32_t key = m.librarySlot();
    if (win32::HGLOBAL library = LibraryForKey(key, model)) {
        CloseTextureLibrary(library);
        ForgetKey(key);
    }
    m.setLibrarySlot(0);
}

void kx3dMarkAllDirty(win32::HGLOBAL model) {
    ModelLock m(model);
    if (!m.ok()) return;
    m.ForEach([](Record& r) {
        r.setFlags(r.flags() | kDirty);
        return true;
    });
}

uint16_t kx3dAnimNeedUpdate(win32::HGLOBAL model, uint32_t clock) {
    ModelLock m(model);
    if (!m.ok()) return 0;
    uint16_t changed = 0;
    m.ForEach([&](Record& r) {
        if (r.flags() & kPlaying) {
            const int32_t f = FrameAt(r, clock);
            if (f != r.currentFrame()) {
                r.setCurrentFrame(f);
                // The flags are read afresh because FrameAt may just have changed them.
                r.setFlags(r.flags() | kDirty);
                changed = 1;
            }
        }
        return true;
    });
    return changed;
}

void kx3dAnimStart(win32::HGLOBAL model, uint32_t id, uint32_t clock) {
    ModelLock m(model);
    if (!m.ok()) return;
    Record r = m.FindAnimation(id);
    if (!r.p) return;
    const int64_t n = r.frameCount();
    const uint32_t flags = r.flags();
    int64_t f = ValidFrame(r);
    // Only the checked frame is stored. A restart chosen below stays in f, so the next
    // kx3dAnimNeedUpdate sees a different frame and marks the record dirty.
    r.setCurrentFrame(static_cast<int32_t>(f));
    const bool backwards = (flags & kBackwards) != 0;
    // A ping-pong is left out: FrameAt has already turned it at its end, and it runs back from
    // there.
    if (!(flags & kPingPong)) {
        // An animation standing at its end starts over.
        if (backwards && f == 1) {
            f = n;
        } else if (!backwards && f == n) {
            f = 1;
        }
    }
    int64_t frames;
    // Chooses a start time at which FrameAt gives f again. Backwards with n = 4 and f = 3, a
    // single run uses -1, so k = 1 and 4 - 2 + 1 = 3; a plain loop uses -5, and 5 % 4 = 1 leads to
    // the same frame.
    if (backwards && !(flags & kLooping)) {
        frames = f - n;
    } else if (backwards) {
        frames = f - 2 * n;
    } else {
        frames = 1 - f;
    }
    r.setStartTime(Wrap(frames, r.frameDuration(), clock));
    r.setFlags(flags | kPlaying);
}

void kx3dAnimStop(win32::HGLOBAL model, uint32_t id) {
    ModelLock m(model);
    if (!m.ok()) return;
    Record r = m.FindAnimation(id);
    // The current frame stays as it is, and kx3dAnimStart works out a new start time from it.
    if (r.p) r.setFlags(r.flags() & ~kPlaying);
}

uint16_t kx3dAnimPlaying(win32::HGLOBAL model, uint32_t id) {
    ModelLock m(model);
    if (!m.ok()) return 0;
    Record r = m.FindAnimation(id);
    return r.p && (r.flags() & kPlaying) ? 1 : 0;
}

void kx3dAnimSetFrame(win32::HGLOBAL model, uint32_t id, int32_t frame) {
    ModelLock m(model);
    if (!m.ok()) return;
    Record r = m.FindAnimation(id);
    if (!r.p || frame < 1 || frame > r.frameCount()) return;
    // The start time is untouched, so a record that is playing follows the clock again at the next
    // update.
    r.setCurrentFrame(frame);
    r.setFlags(r.flags() | kDirty);
}

int32_t kx3dAnimGetFrame(win32::HGLOBAL model, uint32_t id) {
    ModelLock m(model);
    if (!m.ok()) return 0;
    Record r = m.FindAnimation(id);
    return r.p ? r.currentFrame() : 0;
}

void kx3dAnimVisible(win32::HGLOBAL model, uint32_t id, uint16_t show) {
    ModelLock m(model);
    if (!m.ok()) return;
    Record r = m.FindAnimation(id);
    if (!r.p) return;
    r.setFlags(show ? r.flags() | kVisible | kDirty : r.flags() & ~kVisible);
}

// Reports one finished animation per call, in record order, and clears its flag; callers repeat
// the call until it gives -1 to collect them all.
int32_t kx3dGetFinishedAnim(win32::HGLOBAL model) {
    ModelLock m(model);
    if (!m.ok()) return -1;
    int32_t id = -1;
    m.ForEach([&](Record& r) {
        if ((r.flags() & kAnimated) && (r.flags() & kFinished)) {
            r.setFlags(r.flags() & ~kFinished);
            id = static_cast<int32_t>(r.animId());
            return false;
        }
        return true;
    });
    return id;
}

}  // extern "C"
