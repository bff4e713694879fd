// Star labels: which stars get one, their texts, the name tables they need, and the per-frame
// object counters that thin them.
#pragma once

#include <cstdint>

#include "sky/engine/engine.h"

namespace sky {

// Five groups of three: stars, deep-sky objects, bodies, asteroids, comets; in each the
// objects drawn, then the drawn ones that passed their label filter.
extern uint32_t FrameCounters[15];
enum : int { kStarsDrawn = 0, kStarsLabelEligible = 1 };
extern uint16_t StarLabelLimits[8];

struct NameTableSet {
    uint16_t State;  // 0 never loaded, 1 loaded, 2 releasable
    uint16_t Mode;
    MemBlock Index;
    MemBlock PerMode;
};
extern NameTableSet StarNameTables;

void ResetFrameCounters();
void ComputeStarLabelLimits(int16_t pass);
int StarLabelEligible(const StarRecord* star);
void QueueStarLabel(const StarRecord* star, int32_t x, int32_t y);
// Fills the current label (group, the font the filter compares, style byte, colour number,
// anchor, rich-text flag and 52 bytes of text) and queues it; a full buffer refuses it.
void QueueLabel(uint8_t group, uint8_t filterFont, uint8_t style, uint8_t colour, int32_t x, int32_t y, bool rich,
                const char text[52]);
int PrepareNameTables(int16_t request, int16_t kind);
void FreeNameTables();

}  // namespace sky
