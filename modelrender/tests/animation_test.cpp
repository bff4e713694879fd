/*
 * Drives the animation clock on model blocks in memory and checks frame, playing flag, dirty flag
 * and finished report. The tests turn a small model from AnimatedModel into a global block, call
 * the kx3d functions on its handle, and read the state back by animation id or, through FlagsOf,
 * from the raw record bytes. The state lives in the block, so calls on one block build on each
 * other and their order matters. Clock values are passed in as arguments, which makes the results
 * repeatable.
 */
#include <gtest/gtest.h>

#include "modelrender/kx3dr.h"
#include "modelrender/tests/fixture.h"

using namespace scenewriter;

namespace {

// Frames run from 1 and an unknown id answers 0, so this value cannot collide with a real
// expectation.
constexpr int kSkip = -99;

// One polygon record with an animation; a texture is not needed for the clock.
Model AnimatedModel(uint32_t flags, int frames, uint32_t duration, int current = 1) {
    Model m;
    m.vertices = {{0, 0, -1}};
    Polygon p;
    // kPlaying is not among the fixed bits: the animation stands still until kx3dAnimStart unless
    // the caller passes that bit.
    p.flags = kVisible | kAnimated | flags;
    p.animId = 7;
    p.frameCount = frames;
    p.frameDuration = duration;
    // Stored as given, so a caller can also build a record whose frame lies beyond frameCount.
    p.currentFrame = current;
    p.frameHeight = 8;
    p.vertices = {0};
    m.polygons.push_back(p);
    return m;
}

// Works on a copy of the block's bytes. The first word holds the offset of record 0, and each
// record begins with its own size, followed by its flags at offset 4. Records are reached by
// adding up the sizes before them, so `record` must be below the block's record count.
uint32_t FlagsOf(win32::HGLOBAL block, int record = 0) {
    std::string b = fixture::Contents(block);
    uint32_t first, at, flags;
    std::memcpy(&first, b.data(), 4);
    at = first;
    for (int i = 0; i < record; ++i) {
        uint32_t size;
        std::memcpy(&size, b.data() + at, 4);
        at += size;
    }
    std::memcpy(&flags, b.data() + at + 4, 4);
    return flags;
}

// One call and what must hold right after it. A start leaves the frame number alone and the next
// update places it: started backwards at T, a 10-frame animation still shows 1, and an update at
// the same T gives 10.
struct Step {
    char op;          // S start, U update, P stop, F set frame, X finished report
    uint32_t clock;   // for S and U
    int arg;          // frame for F, id expected for X
    int frame;        // frame expected afterwards, kSkip for none
    int changed;      // for U: result expected, -1 for none
    int playing;      // -1 for none
};

struct Case {
    const char* name;
    uint32_t flags;
    int frames;
    uint32_t duration;
    std::vector<Step> steps;
};

// The frame follows from the whole periods since the start. At 100 ms a frame, T + 899 is 8
// periods, so frame 9; T + 900 is 9 periods, so frame 10, and a one-shot stops on reaching it
// rather than a period later.
const uint32_t T = 1000;
// W + 0x150 wraps to 0x50, but the unsigned difference from W is still 0x150 = 336 ms, three
// periods of 100 ms, hence frame 4. Comparing the two clock values directly would make time seem
// to run backwards.
const uint32_t W = 0xFFFFFF00u;  // shortly before the millisecond counter wraps

}  // namespace

// A ping-pong loop of n frames repeats after 2 (n - 1) steps, since both end frames show once.
// Four frames of 50 ms make a round of 6 steps or 300 ms, so T + 350 is step 7, the same as step
// 1, frame 2. For n = 1 that length is 0, which cannot serve as a divisor.
TEST(Animation, ClockTable) {
    const Case cases[] = {
        {"one-shot forward: frame 1 until T+99, frame 10 and finished from T+900",
         0, 10, 100,
         {{'S', T, 0, 1, -1, 1}, {'U', T + 99, 0, 1, 0, 1}, {'U', T + 100, 0, 2, 1, 1},
          {'U', T + 899, 0, 9, 1, 1}, {'X', 0, -1, kSkip, -1, -1}, {'U', T + 900, 0, 10, 1, 0},
          {'X', 0, 7, kSkip, -1, -1}, {'X', 0, -1, kSkip, -1, -1}}},
        {"one-shot forward: a late update still ends it", 0, 10, 100,
         {{'S', T, 0, 1, -1, 1}, {'U', T + 50000, 0, 10, 1, 0}, {'X', 0, 7, kSkip, -1, -1}}},
        {"one-shot backwards ends on frame 1", kBackwards, 10, 100,
         {{'S', T, 0, 1, -1, 1}, {'U', T, 0, 10, 1, 1}, {'U', T + 100, 0, 9, 1, 1},
          {'U', T + 899, 0, 2, 1, 1}, {'U', T + 900, 0, 1, 1, 0}, {'X', 0, 7, kSkip, -1, -1},
          // Without ping-pong it stays backwards and restarts from the end.
          {'S', T + 2000, 0, 1, -1, 1}, {'U', T + 2000, 0, 10, 1, 1}}},
        {"one-shot backwards with ping-pong runs forwards at the next start", kBackwards | kPingPong, 10, 100,
         {{'F', 0, 10, 10, -1, 0}, {'S', T, 0, 10, -1, 1}, {'U', T, 0, 10, 0, 1},
          {'U', T + 100, 0, 9, 1, 1}, {'U', T + 950, 0, 1, 1, 0},
          {'S', T + 2000, 0, 1, -1, 1}, {'U', T + 2000, 0, 1, 0, 1}, {'U', T + 2100, 0, 2, 1, 1}}},
        {"looping ping-pong of 4 frames: 1 2 3 4 3 2 1 2", kLooping | kPingPong, 4, 50,
         {{'S', T, 0, 1, -1, 1}, {'U', T + 50, 0, 2, 1, 1}, {'U', T + 100, 0, 3, 1, 1},
          {'U', T + 150, 0, 4, 1, 1}, {'U', T + 200, 0, 3, 1, 1}, {'U', T + 250, 0, 2, 1, 1},
          {'U', T + 300, 0, 1, 1, 1}, {'U', T + 349, 0, 1, 0, 1}, {'U', T + 350, 0, 2, 1, 1}}},
        {"looping forward wraps to frame 1", kLooping, 3, 100,
         {{'S', T, 0, 1, -1, 1}, {'U', T + 200, 0, 3, 1, 1}, {'U', T + 300, 0, 1, 1, 1},
          {'U', T + 10 * 300 + 100, 0, 2, 1, 1}}},
        {"looping backwards runs 3 2 1 3", kLooping | kBackwards, 3, 100,
         {{'S', T, 0, 1, -1, 1}, {'U', T, 0, 3, 1, 1}, {'U', T + 100, 0, 2, 1, 1},
          {'U', T + 200, 0, 1, 1, 1}, {'U', T + 300, 0, 3, 1, 1}}},
        {"a forward one-shot on its last frame restarts from frame 1", 0, 10, 100,
         {{'F', 0, 10, 10, -1, 0}, {'S', T, 0, 10, -1, 1}, {'U', T, 0, 1, 1, 1}}},
        {"stop keeps the frame; start resumes from it", 0, 10, 100,
         {{'S', T, 0, 1, -1, 1}, {'U', T + 250, 0, 3, 1, 1}, {'P', 0, 0, 3, -1, 0},
          {'U', T + 5000, 0, 3, 0, 0}, {'S', T + 6000, 0, 3, -1, 1}, {'U', T + 6000, 0, 3, 0, 1},
          {'U', T + 6100, 0, 4, 1, 1}}},
        {"set-frame outside 1 .. n changes nothing; inside returns to the clock", kLooping, 5, 100,
         {{'F', 0, 0, 1, -1, 0}, {'F', 0, 6, 1, -1, 0}, {'F', 0, 4, 4, -1, 0},
          {'S', T, 0, 4, -1, 1}, {'F', 0, 2, 2, -1, 1}, {'U', T + 10, 0, 4, 1, 1}}},
        {"the wrap of the millisecond counter", kLooping, 10, 100,
         {{'S', W, 0, 1, -1, 1}, {'U', W + 0x150u, 0, 4, 1, 1}, {'U', 0x3FFu, 0, 3, 1, 1}}},  // 0x100 + 0x3FF = 1279 ms: the 13th frame, 3
        {"no frame change, no update though time passed", kLooping, 10, 1000,
         {{'S', T, 0, 1, -1, 1}, {'U', T + 999, 0, 1, 0, 1}}},
        {"ping-pong loop of one frame stays on it", kLooping | kPingPong, 1, 10,
         {{'S', T, 0, 1, -1, 1}, {'U', T + 1000, 0, 1, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new block per case keeps the playing state and finished report of one case out of the
        // next; the steps within a case share it.
        win32::HGLOBAL block = fixture::Block(ModelBlockBytes(AnimatedModel(c.flags, c.frames, c.duration)));
        int line = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(line++);
            switch (s.op) {
                case 'S': kx3dAnimStart(block, 7, s.clock); break;
                case 'P': kx3dAnimStop(block, 7); break;
                case 'F': kx3dAnimSetFrame(block, 7, s.arg); break;
                case 'U': {
                    // The getters below take no clock and show what the last call stored, so the
                    // update has to come first.
                    uint16_t changed = kx3dAnimNeedUpdate(block, s.clock);
                    if (s.changed >= 0) {
                        EXPECT_EQ(changed, s.changed);
                    }
                    break;
                }
                // Reading the report uses it up: after a one-shot ends, the first call gives id 7
                // and the second -1.
                case 'X': EXPECT_EQ(kx3dGetFinishedAnim(block), s.arg); break;
            }
            if (s.frame != kSkip) {
                EXPECT_EQ(kx3dAnimGetFrame(block, 7), s.frame);
            }
            if (s.playing >= 0) {
                EXPECT_EQ(kx3dAnimPlaying(block, 7), s.playing);
            }
        }
        win32::GlobalFree(block);
    }
}

TEST(Animation, UnknownIdsChangeNothingAndAnswerNone) {
    win32::HGLOBAL block = fixture::Block(ModelBlockBytes(AnimatedModel(0, 10, 100)));
    // Comparing whole contents also catches a stray dirty or playing bit that the getters would
    // not show.
    const std::string before = fixture::Contents(block);
    kx3dAnimStart(block, 8, T);
    kx3dAnimStop(block, 8);
    kx3dAnimSetFrame(block, 8, 2);
    kx3dAnimVisible(block, 8, 0);
    kx3dAnimVisible(block, 8, 1);
    EXPECT_EQ(fixture::Contents(block), before);
    EXPECT_EQ(kx3dAnimPlaying(block, 8), 0);
    EXPECT_EQ(kx3dAnimGetFrame(block, 8), 0);
    EXPECT_EQ(kx3dGetFinishedAnim(block), -1);
    // Not a model block at all: nothing is touched.
    win32::HGLOBAL junk = fixture::Block(std::string(16, '\x7F'));
    // Read as a header, the junk's first word is 0x7F7F7F7F, a record offset far beyond its 16
    // bytes.
    kx3dAnimStart(junk, 0x7F, T);
    EXPECT_EQ(kx3dAnimNeedUpdate(junk, T), 0);
    EXPECT_EQ(kx3dAnimGetFrame(junk, 0x7F), 0);
    EXPECT_EQ(fixture::Contents(junk), std::string(16, '\x7F'));
    EXPECT_EQ(kx3dAnimGetFrame(nullptr, 7), 0);
    win32::GlobalFree(junk);
    win32::GlobalFree(block);
}

TEST(Animation, OnlyTheFirstRecordOfAnIdIsAddressedButEveryPlayingRecordAdvances) {
    Model m = AnimatedModel(kLooping, 4, 100);
    m.polygons.push_back(m.polygons[0]);                 // same id 7
    m.polygons.push_back(m.polygons[0]);
    m.polygons[2].animId = 9;
    // Set directly in the record, because a call with id 7 stops at record 0 and cannot reach this
    // one.
    m.polygons[1].flags |= kPlaying;                     // playing on its own
    win32::HGLOBAL block = fixture::Block(ModelBlockBytes(m));
    kx3dAnimStart(block, 7, 0);
    kx3dAnimVisible(block, 7, 0);
    // Hiding does not stop the animation: the playing bit from the start above survives.
    EXPECT_EQ(FlagsOf(block, 0) & (kVisible | kPlaying), kPlaying);
    EXPECT_EQ(FlagsOf(block, 1) & kVisible, kVisible);
    kx3dAnimStop(block, 7);
    EXPECT_EQ(FlagsOf(block, 0) & kPlaying, 0u);
    EXPECT_EQ(FlagsOf(block, 1) & kPlaying, kPlaying);
    // Record 1 starts at clock 0 by its file start time, and advances.
    EXPECT_EQ(kx3dAnimNeedUpdate(block, 250), 1);
    // Id 7 answers for record 0, which is stopped and stays on frame 1. Record 1's progress
    // therefore has to be read from its dirty flag.
    EXPECT_EQ(kx3dAnimGetFrame(block, 7), 1);
    EXPECT_EQ(FlagsOf(block, 1) & kDirty, kDirty);
    // Showing sets visible and dirty; hiding clears visible only.
    kx3dAnimVisible(block, 9, 0);
    EXPECT_EQ(FlagsOf(block, 2) & (kVisible | kDirty), 0u);
    kx3dAnimVisible(block, 9, 1);
    EXPECT_EQ(FlagsOf(block, 2) & (kVisible | kDirty), kVisible | kDirty);
    win32::GlobalFree(block);
}

TEST(Animation, InitialisationKeepsPlayingAnimationsOnTheirFrameOnTheNewClock) {
    Scene scene;
    Model m = AnimatedModel(kLooping | kPlaying, 6, 100, 4);
    m.polygons.push_back(AnimatedModel(kLooping | kPlaying, 6, 100, 9).polygons[0]);  // invalid frame
    m.polygons[1].animId = 8;
    m.textures.push_back(fixture::BlockTexture(0, 8, 8, 8, 8, {0xFFFFFF}));
    scene.models.push_back(m);
    fixture::OpenScene s(scene);
    ASSERT_EQ(s.Init(50000), 1);
    EXPECT_EQ(FlagsOf(s.block, 0) & kDirty, kDirty);
    EXPECT_EQ(kx3dAnimGetFrame(s.block, 7), 4);
    EXPECT_EQ(kx3dAnimGetFrame(s.block, 8), 1);
    // Frame 4 counts as having begun at 50000, so 99 ms later nothing is due and at 100 ms both
    // animations move one frame in the same call.
    EXPECT_EQ(kx3dAnimNeedUpdate(s.block, 50099), 0);
    EXPECT_EQ(kx3dAnimNeedUpdate(s.block, 50100), 1);
    EXPECT_EQ(kx3dAnimGetFrame(s.block, 7), 5);
    EXPECT_EQ(kx3dAnimGetFrame(s.block, 8), 2);
}
